#include <AL/al.h>
#include <gtest/gtest.h>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "platform/Application.h"
#include "platform/Audio.h"
#include "platform/NotificationCenter.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/QVSoundBundle.h"
#include "scenegraph/SPAudioEngine.h"
#include "scenegraph/SPMovieClip.h"
#include "scenegraph/SPSound.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/XKSound.h"
#include "support/TempDir.h"
#include "support/ToneFiles.h"

namespace {
constexpr int kRate = 8000;
constexpr int kLittleCaf = SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE;
constexpr int kBigAifc = SF_FORMAT_AIFF | SF_FORMAT_PCM_16;

// A bundle of our own, a loopback output that renders only when asked, a main loop on a manual
// clock, a user-defaults file of our own and the log's lines; all put back afterwards.
class SoundTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        platform::MainLoop::setMain(loop);
        platform::AudioOutput::setLoopbackForTesting(true, kRate);
        SPAudioEngine::resetForTesting();
        platform::Bundle::setMainRoot(dir.path());
        platform::Paths::setDataDir(dir / "data");
        platform::UserDefaults::resetStandard();
        QVMedia::resetForTesting();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVAbstractAudio::setAudioClass(nullptr);
        QVMedia::resetForTesting();
        SPAudioEngine::resetForTesting();
        platform::AudioOutput::setLoopbackForTesting(false);
        platform::Bundle::resetMain();
        platform::UserDefaults::resetStandard();
        platform::MainLoop::setMain(nullptr);
        GLFixture::TearDown();
    }

    void tone(const std::string& name, int format, double seconds = 1.0, int channels = 1) {
        std::filesystem::create_directories((dir / name).parent_path());
        ASSERT_TRUE(qvtest::writeTone(dir / name, format, seconds, kRate, channels)) << name;
    }
    void advance(double seconds) {
        clock->advance(seconds);
        loop->runUntilIdle();
    }
    double rms(double seconds = 0.1) {
        return platform::rootMeanSquare(platform::AudioOutput::renderLoopback(SPAudioEngine::device(), int(seconds * kRate)));
    }
    int count(const std::string& text) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(text) != std::string::npos;
        return n;
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Counts "soundCompleted" of a channel.
    std::shared_ptr<sgtest::EventCounter> countCompletions(const std::shared_ptr<SPSoundChannel>& channel) {
        auto counter = std::make_shared<sgtest::EventCounter>();
        channel->addEventListener(&sgtest::EventCounter::on, counter, SPSoundEventType::kSoundCompleted);
        counters.push_back(counter);
        return counter;
    }

    qvtest::TempDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<sgtest::EventCounter>> counters;
};

struct CompletionCounter : SPSoundCompletionDelegate {
    int count = 0;
    void onSoundCompleted(SPEvent&, SPSound&) override { ++count; }
};

TEST_F(SoundTest, LittleEndianPCMGoesToOpenALAndEverythingElseToThePlayer) {
    struct Case {
        const char* name;
        int format, channels;
        const char* reason;  // empty: an OpenAL sound
        int bits;
    };
    const Case cases[] = {
        {"mono16.caf", kLittleCaf, 1, "", 16},
        {"mono8.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_S8, 1, "", 8},
        {"stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, "", 16},
        {"big.aifc", kBigAifc, 1, "sounds must be little-endian", 0},
        {"ulaw.caf", SF_FORMAT_CAF | SF_FORMAT_ULAW, 1, "sound file not linear PCM", 0},
        {"float.caf", SF_FORMAT_CAF | SF_FORMAT_FLOAT, 1, "sound file not linear PCM", 0},
        {"deep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, "only files with 8 or 16 bits per channel supported", 0},
        {"surround.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 3, "more than two channels in sound file", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tone(c.name, c.format, 0.5, c.channels);
        lines.clear();
        auto sound = SPSound::initWithContentsOfFile(c.name);
        ASSERT_TRUE(sound);
        EXPECT_DOUBLE_EQ(sound->duration(), 0.5);
        if (*c.reason == 0) {
            auto al = std::dynamic_pointer_cast<SPALSound>(sound);
            ASSERT_TRUE(al);
            EXPECT_EQ(al->bitsPerChannel(), c.bits);
            EXPECT_EQ(al->channels(), c.channels);
            EXPECT_TRUE(lines.empty()) << lines.front();
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<SPAVSound>(sound));
            EXPECT_TRUE(logged(std::string("Sound '") + c.name + "' will be played with AVAudioPlayer [Reason: " + c.reason + "]"));
        }
    }
    EXPECT_EQ(sgtest::raised([] { SPSound::initWithContentsOfFile("absent.caf"); }), "FileNotFound: file absent.caf not found");

    // A cut-off file is refused by the reader and left to the player, which refuses it too.
    tone("cut.caf", kLittleCaf, 1.0);
    std::filesystem::resize_file(dir / "cut.caf", std::filesystem::file_size(dir / "cut.caf") / 2);
    lines.clear();
    auto cut = SPSound::initWithContentsOfFile("cut.caf");
    ASSERT_TRUE(std::dynamic_pointer_cast<SPAVSound>(cut));
    EXPECT_TRUE(logged("Sound 'cut.caf' will be played with AVAudioPlayer [Reason: could not read audio file ("));
    EXPECT_TRUE(cut->createChannel());
    EXPECT_TRUE(logged("Could not create AVAudioPlayer: "));

    // An IMA4 CAF, which nothing here reads, goes to the player, which cannot open it: the
    // channel does nothing.
    qvtest::writeIma4Caf(dir / "ima4.caf");
    lines.clear();
    auto junk = SPSound::initWithContentsOfFile("ima4.caf");
    ASSERT_TRUE(std::dynamic_pointer_cast<SPAVSound>(junk));
    EXPECT_TRUE(logged("[Reason: could not read audio file ("));
    auto channel = junk->createChannel();
    ASSERT_TRUE(channel);
    EXPECT_TRUE(logged("Could not create AVAudioPlayer: "));
    channel->setLoop(true);
    channel->play();
    EXPECT_TRUE(channel->isStopped());
    EXPECT_FALSE(channel->loop());
    EXPECT_EQ(channel->duration(), 0);
    // Played, such a channel is dropped at once rather than kept waiting for a completion that
    // never comes (it would keep itself and its sound for ever).
    junk->play();
    EXPECT_TRUE(junk->playingChannels().empty());
    EXPECT_TRUE(QVMedia::playSound("ima4.caf"));
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("ima4.caf"), 0);
}

TEST_F(SoundTest, OpenALCompletionsFollowTheClockThroughPausesAndInterruptions) {
    tone("one.caf", kLittleCaf, 1.0);
    auto sound = SPSound::initWithContentsOfFile("one.caf");
    ASSERT_TRUE(sound);

    // Paused at 0.3 s and resumed 5 s later: complete 0.7 s after the resume.
    auto channel = sound->createChannel();
    auto heard = countCompletions(channel);
    channel->play();
    EXPECT_TRUE(channel->isPlaying());
    advance(0.3);
    channel->pause();
    EXPECT_TRUE(channel->isPaused());
    advance(5);
    channel->play();
    advance(0.69);
    EXPECT_EQ(heard->count, 0);
    advance(0.02);
    EXPECT_EQ(heard->count, 1);

    // An interruption of 2 s shifts the completion by its length.
    auto interrupted = sound->createChannel();
    auto heardInterrupted = countCompletions(interrupted);
    interrupted->play();
    advance(0.2);
    platform::AudioSession::shared().beginInterruption();
    EXPECT_FALSE(platform::AudioSession::shared().isActive());
    advance(2);
    platform::AudioSession::shared().endInterruption();
    EXPECT_TRUE(platform::AudioSession::shared().isActive());
    advance(0.79);
    EXPECT_EQ(heardInterrupted->count, 0);
    advance(0.02);
    EXPECT_EQ(heardInterrupted->count, 1);

    // A loop never completes; stop and play start it over, a whole duration again.
    auto looping = sound->createChannel();
    auto heardLoop = countCompletions(looping);
    looping->setLoop(true);
    looping->play();
    advance(3.5);
    EXPECT_EQ(heardLoop->count, 0);
    looping->stop();
    looping->setLoop(false);
    looping->play();
    advance(0.99);
    EXPECT_EQ(heardLoop->count, 0);
    advance(0.02);
    EXPECT_EQ(heardLoop->count, 1);
}

TEST_F(SoundTest, EachPlayIsAChannelUntilItCompletesAndADeadChannelCompletesNothing) {
    tone("one.caf", kLittleCaf, 1.0);
    auto sound = SPSound::initWithContentsOfFile("one.caf");
    auto delegate = std::make_shared<CompletionCounter>();
    sound->setCompletionDelegate(delegate);
    sound->play();
    advance(0.5);
    sound->play();
    sound->play();
    EXPECT_EQ(sound->playingChannels().size(), 3u);
    advance(0.51);
    EXPECT_EQ(sound->playingChannels().size(), 2u);
    EXPECT_EQ(delegate->count, 1);
    advance(0.5);
    EXPECT_TRUE(sound->playingChannels().empty());
    EXPECT_EQ(delegate->count, 3);

    // A channel that dies while its completion is pending takes the completion with it.
    auto channel = sound->createChannel();
    channel->play();
    EXPECT_GT(loop->nextTimerDelay(), 0);
    channel.reset();
    EXPECT_LT(loop->nextTimerDelay(), 0);
}

TEST_F(SoundTest, TheEngineStartsOnceAndSurvivesAMissingDeviceOrSession) {
    SPAudioEngine::start(platform::fourCharCode("ambi"));
    ASSERT_TRUE(SPAudioEngine::isRunning());
    ALCdevice* device = SPAudioEngine::device();
    SPAudioEngine::start(platform::fourCharCode("solo"));
    EXPECT_EQ(SPAudioEngine::device(), device);
    EXPECT_EQ(platform::AudioSession::shared().category(), platform::fourCharCode("ambi"));
    SPAudioEngine::setMasterVolume(0.5f);
    float gain = 0;
    alGetListenerf(AL_GAIN, &gain);
    EXPECT_EQ(gain, 0.5f);
    SPAudioEngine::stop();
    EXPECT_FALSE(SPAudioEngine::isRunning());

    // No device: tried once for all the sounds that follow, each sound whose file is there said
    // once to be silent rather than missing; a missing file is still missing.
    SPAudioEngine::resetForTesting();
    platform::AudioOutput::setLoopbackForTesting(true, 1);  // a rate no device renders at
    tone("fx.caf", kLittleCaf, 0.5);
    tone("other.caf", kLittleCaf, 0.5);
    tone("music.aifc", kBigAifc, 0.5);
    lines.clear();
    QVMedia::initSound();
    EXPECT_FALSE(QVMedia::playSound("fx.caf"));
    EXPECT_FALSE(QVMedia::playSound("fx.caf"));
    EXPECT_FALSE(QVMedia::playSound("other.caf"));
    EXPECT_FALSE(QVMedia::playMusic("music.aifc"));
    EXPECT_FALSE(QVMedia::playSound("nothing.caf"));
    EXPECT_EQ(count("Could not"), 1);
    EXPECT_EQ(count("Could not open default OpenAL device"), 1);
    EXPECT_EQ(count("Sound fx.caf not played: no audio output device"), 1);
    EXPECT_EQ(count("Sound music.aifc not played: no audio output device"), 1);
    EXPECT_EQ(count("doesn't exist"), 1);
    EXPECT_TRUE(logged("Tried to play sound that doesn't exist: nothing.caf"));
    // Becoming active on launch is no reason to try again; becoming active after resigning is,
    // and the device that is there now plays.
    platform::AudioOutput::setLoopbackForTesting(true, kRate);
    auto& center = platform::NotificationCenter::defaultCenter();
    center.post(platform::Application::kDidBecomeActiveNotification);
    EXPECT_FALSE(QVMedia::playSound("fx.caf"));
    EXPECT_EQ(count("Could not open default OpenAL device"), 1);
    center.post(platform::Application::kWillResignActiveNotification);
    center.post(platform::Application::kDidBecomeActiveNotification);
    EXPECT_TRUE(QVMedia::playSound("fx.caf"));
    EXPECT_TRUE(SPAudioEngine::isRunning());
    EXPECT_EQ(count("Could not"), 1);
    QVMedia::resetForTesting();

    // A session that cannot start: logged, and the next start tries again.
    SPAudioEngine::resetForTesting();
    platform::AudioSession::shared().setFailureForTesting(0x21);
    SPAudioEngine::start();
    EXPECT_FALSE(SPAudioEngine::isRunning());
    EXPECT_TRUE(logged("Could not initialize audio session: 21"));
    platform::AudioSession::shared().setFailureForTesting(0);
    SPAudioEngine::start();
    EXPECT_TRUE(SPAudioEngine::isRunning());
}

TEST_F(SoundTest, WhatTheLoopbackHearsFollowsVolumesAndTheSoundSwitch) {
    tone("fx/boom.caf", kLittleCaf, 0.25);
    tone("hum.caf", kLittleCaf, 0.25);
    tone("music.aifc", kBigAifc, 0.25);
    QVMedia::initSound();
    EXPECT_EQ(QVMedia::preloadedSounds().count("fx/boom.caf"), 1u);

    // A CAF effect is heard; at 0.5 its level halves.
    ASSERT_TRUE(QVMedia::playSound("fx/boom.caf"));
    const double full = rms(0.2);
    EXPECT_NEAR(full, 0.5 / std::sqrt(2.0), 0.03);
    rms(0.1);  // played out
    EXPECT_LT(rms(0.1), 0.001);
    advance(0.3);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("fx/boom.caf"), 0);
    ASSERT_TRUE(QVMedia::playSoundWithVolume("fx/boom.caf", 0.5f));
    EXPECT_NEAR(rms(0.2) / full, 0.5, 0.03);
    rms(0.1);
    advance(0.3);

    // An AIFC plays through the player.
    auto music = QVMedia::playMusic("music.aifc");
    ASSERT_TRUE(music);
    auto channel = std::dynamic_pointer_cast<SPAVSoundChannel>(*music->sound()->playingChannels().begin());
    ASSERT_TRUE(channel && channel->player());
    EXPECT_NEAR(rms(0.1) / full, 0.75, 0.05);
    // The master volume scales it once.
    SPAudioEngine::setMasterVolume(0.5f);
    EXPECT_EQ(channel->volume(), 0.75f);
    rms(0.02);
    EXPECT_NEAR(rms(0.05) / full, 0.375, 0.03);
    SPAudioEngine::setMasterVolume(1.0f);
    rms(0.15);
    advance(0.1);

    // Sound off silences every effect and loop at once; on brings them back.
    QVMedia::playLoopSound("hum.caf");
    QVMedia::playSound("fx/boom.caf");
    EXPECT_NEAR(rms(0.1) / full, 2, 0.1);  // two tones in phase
    QVMedia::enableSound(false);
    rms(0.02);  // the mixer ramps a gain change over one render
    EXPECT_LT(rms(0.05), 0.001);
    QVMedia::enableSound(true);
    rms(0.02);
    EXPECT_GT(rms(0.05), full);
    EXPECT_FALSE(logged("Could not"));
}

TEST_F(SoundTest, SettingsAndModifiersDecideEachBundlesVolume) {
    tone("a.caf", kLittleCaf, 1.0);
    tone("loop.caf", kLittleCaf, 1.0);
    tone("theme.aifc", kBigAifc, 1.0);
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(QVMedia::kSoundEnabledKey, false);

    // An absent music key is stored as on and plays at 0.75; the stored sound key is off.
    auto music = QVMedia::playMusic("theme.aifc");
    ASSERT_TRUE(music);
    EXPECT_TRUE(defaults.boolForKey(QVMedia::kMusicEnabledKey));
    EXPECT_EQ(music->volume(), 0.75f);
    EXPECT_EQ(QVMedia::soundVolume(), 0.0f);
    QVMedia::enableSound(true);

    auto loopBundle = QVMedia::playLoopSound("loop.caf");
    auto quiet = QVMedia::playSoundWithVolume("a.caf", 0.5f);
    auto loud = QVMedia::playSound("a.caf");
    ASSERT_TRUE(loopBundle && quiet && loud);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("a.caf"), 2);
    // A later playSound sets every "sound" modifier back to the sound volume; a sound's channels
    // all take the volume of the bundle updated last.
    EXPECT_EQ(quiet->volumeModifiers().at("sound"), 1.0f);
    for (const auto& channel : loud->sound()->playingChannels()) EXPECT_EQ(channel->volume(), 1.0f);

    QVMedia::enableSound(false);
    EXPECT_EQ(loopBundle->volume(), 0.0f);
    EXPECT_EQ(QVMedia::loopedChannel("loop.caf")->volume(), 0.0f);
    for (const auto& channel : loud->sound()->playingChannels()) EXPECT_EQ(channel->volume(), 0.0f);
    EXPECT_EQ(music->volume(), 0.75f);
    QVMedia::enableSound(true);
    EXPECT_EQ(QVMedia::loopedChannel("loop.caf")->volume(), 1.0f);
    loud->enable(false);
    loud->updateVolume();
    EXPECT_EQ(loud->volume(), 0.0f);

    // Effects leave as they complete; the loop stays.
    advance(1.01);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("a.caf"), 0);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("loop.caf"), 1);

    lines.clear();
    EXPECT_FALSE(QVMedia::playLoopSound("nothing.aifc"));
    EXPECT_FALSE(QVMedia::playSound("nothing.caf"));
    EXPECT_TRUE(logged("Tried to play sound that doesn't exist: nothing.aifc"));
    EXPECT_TRUE(logged("Tried to play sound that doesn't exist: nothing.caf"));
}

TEST_F(SoundTest, TheThemeRestartsThirtySecondsAfterItEndsOrAtOnceWithMusicOff) {
    tone(QVMedia::kThemeMusic, kBigAifc, 0.25);
    auto endTheme = [&] {
        rms(0.3);
        advance(0.05);  // the player notices the end
    };
    ASSERT_TRUE(QVMedia::playMusic(QVMedia::kThemeMusic));
    endTheme();
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName(QVMedia::kThemeMusic), 0);
    EXPECT_TRUE(QVMedia::musicRestartPending());
    advance(29.8);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName(QVMedia::kThemeMusic), 0);
    advance(0.2);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName(QVMedia::kThemeMusic), 1);

    // playMusic meanwhile cancels the pending restart.
    endTheme();
    EXPECT_TRUE(QVMedia::musicRestartPending());
    QVMedia::playMusic(QVMedia::kThemeMusic);
    EXPECT_FALSE(QVMedia::musicRestartPending());

    // With music off the theme starts again at once, silently.
    QVMedia::enableMusic(false);
    endTheme();
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName(QVMedia::kThemeMusic), 1);
    EXPECT_LT(rms(0.1), 0.001);
}

TEST_F(SoundTest, TheFacadeIsTheUIsAudioClassAndClipsPlayTheirFramesSounds) {
    tone("claim_reward.aifc", kBigAifc, 1.0);
    tone("step.caf", kLittleCaf, 1.0);
    QVAbstractAudio::setAudioClass(nullptr);
    QVAbstractAudio::playFrameworkFriendlySound("claim_reward.aifc");  // nothing registered yet
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("claim_reward.aifc"), 0);
    QVMedia::initSound();
    QVAbstractAudio::playFrameworkFriendlySound("claim_reward.aifc");
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("claim_reward.aifc"), 1);

    auto texture = SPTexture::textureWithWidth(8, 8, nullptr);
    auto clip = SPMovieClip::movieWithFrames({texture, texture, texture}, 10);
    auto step = QVMedia::soundFromName("step.caf");
    clip->setSound(step, 1);
    EXPECT_EQ(clip->soundAtIndex(1), step);
    EXPECT_EQ(clip->soundAtIndex(2), nullptr);
    clip->insertFrame(texture, 0);  // the sound moves with its frame
    EXPECT_EQ(clip->soundAtIndex(2), step);
    clip->advanceTime(0.15);  // frame 1: no sound
    EXPECT_TRUE(step->playingChannels().empty());
    clip->advanceTime(0.1);  // frame 2
    EXPECT_EQ(step->playingChannels().size(), 1u);
    clip->setSound(nullptr, 2);
    EXPECT_EQ(clip->soundAtIndex(2), nullptr);
    EXPECT_EQ(sgtest::raised([&] { clip->soundAtIndex(4); }), "IndexOutOfBounds: invalid frame index");
}

TEST_F(SoundTest, KeyFrameSoundsPlayTheBundlesMp3ThroughThePlayer) {
    tone("key.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, 1.0);
    auto sound = XKSound::create();
    sound->setName("key");
    ASSERT_TRUE(sound->hasPlayer());
    sound->setVolume(0.5f);
    EXPECT_EQ(sound->volume(), 0.5f);
    sound->play();
    rms(0.1);  // the decoder's start-up delay
    EXPECT_GT(rms(0.2), 0.1);
    sound->stop();
    rms(0.02);
    EXPECT_LT(rms(0.05), 0.001);
    EXPECT_FALSE(sound->isPlaying());  // nothing sets it

    // A name without a file leaves no player; every operation does nothing.
    sound->setName("absent");
    EXPECT_FALSE(sound->hasPlayer());
    sound->play();
    sound->playAtTime(1);
    EXPECT_EQ(sound->volume(), 0.0f);
}

}  // namespace
