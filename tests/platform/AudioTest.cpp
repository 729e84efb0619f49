/*
 * Checks sound file reading and playback with short tones written to a temporary directory. The
 * reader tests compare the reported format, length and samples with what was written. The player
 * tests use a loopback OpenAL device, which renders into a buffer on request, so sound advances
 * only as the test renders it. Callbacks that go through the main loop need a separate pump of
 * that loop, which runs on a manual clock. Rendering and pumping are thus two independent steps,
 * and their order decides what a test observes.
 */
#include <AL/al.h>
#include <AL/alc.h>
#include <gtest/gtest.h>

#include "platform/Audio.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/NotificationCenter.h"
#include "support/TempDir.h"
#include "support/ToneFiles.h"

namespace {
using platform::AudioFile;
using platform::AudioFormat;
namespace AudioOutput = platform::AudioOutput;
using platform::AudioPlayer;

TEST(AudioFile, FormatAndByteOrderComeFromTheReader) {
    qvtest::TempDir dir;
    struct Case {
        const char* name;
        int format;
        bool linear, bigEndian;
        int bits;
    };
    const Case cases[] = {
        {"le.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, true, false, 16},
        {"default.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, true, true, 16},  // CAF's default is big
        {"be.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true, true, 16},
        {"sowt.aifc", SF_FORMAT_AIFF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, true, false, 16},
        {"u8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, true, false, 8},
        {"s24.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, true, false, 24},
        {"ulaw.caf", SF_FORMAT_CAF | SF_FORMAT_ULAW, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qvtest::writeTone(dir / c.name, c.format, 0.5));
        platform::Error error;
        auto file = AudioFile::open((dir / c.name).string(), &error);
        ASSERT_TRUE(file) << error.localizedDescription();
        EXPECT_EQ(file->format().formatID == AudioFormat::kLinearPCM, c.linear);
        EXPECT_EQ(file->format().bigEndian, c.bigEndian);
        // The bit depth is compared for linear PCM only; the 0 in the u-law row is a filler that
        // is not checked.
        if (c.linear) {
            EXPECT_EQ(file->format().bitsPerChannel, c.bits);
        }
        EXPECT_EQ(file->format().channelsPerFrame, 1);
        EXPECT_DOUBLE_EQ(file->duration(), 0.5);
    }
    // 8-bit samples come out unsigned, centred on 128, as OpenAL takes them.
    auto u8 = AudioFile::open((dir / "u8.wav").string());
    auto bytes = u8->readPCMData();
    ASSERT_TRUE(bytes);
    // Half a second of mono sound at one byte a sample: 4000 bytes means 8000 samples a second.
    ASSERT_EQ(bytes->size(), 4000u);
    EXPECT_NEAR((*bytes)[0], 128, 1);
    // A half-scale tone peaks near 128 + 64 = 192, so 180 leaves some room while silence, flat at
    // 128, fails.
    EXPECT_GT(*std::max_element(bytes->begin(), bytes->end()), 180);

    platform::Error error;
    qvtest::writeJunk(dir / "junk.caf");
    EXPECT_FALSE(AudioFile::open((dir / "junk.caf").string(), &error));
    EXPECT_NE(error.code, 0);
    EXPECT_FALSE(AudioFile::open((dir / "missing.caf").string()));
}

struct AudioRecorder : platform::AudioPlayerDelegate {
    // A failed finish counts 100, so a total of 1 can only mean a single successful one; a success
    // and a failure would give 101.
    void audioPlayerDidFinishPlaying(AudioPlayer&, bool ok) override { finished += ok ? 1 : 100; }
    void audioPlayerDecodeErrorDidOccur(AudioPlayer&, const platform::Error&) override { ++decodeErrors; }
    void audioPlayerBeginInterruption(AudioPlayer&) override { interruptions.push_back("begin"); }
    void audioPlayerEndInterruption(AudioPlayer&) override { interruptions.push_back("end"); }
    int finished = 0, decodeErrors = 0;
    std::vector<std::string> interruptions;
};

// A loopback OpenAL context and a main loop on a manual clock, both put back afterwards.
class AudioPlayerTest : public ::testing::Test {
protected:
    // Tones are written and rendered at this same rate, so a number of seconds maps directly to
    // frames in both.
    static constexpr int kRate = 8000;

    void SetUp() override {
        platform::MainLoop::setMain(loop);
        // Loopback has to be on before the device is opened, since rendering on request needs a
        // loopback device.
        AudioOutput::setLoopbackForTesting(true, kRate);
        device = AudioOutput::openDefaultDevice();
        ASSERT_TRUE(device);
        context = AudioOutput::createContext(device);
        ASSERT_TRUE(context);
        alcMakeContextCurrent(context);
    }
    // Runs in reverse order of setup. The player goes while its context is still current, the
    // context is released before it is destroyed, and the device closes last because OpenAL
    // refuses to close one that still has contexts. It also runs when an assertion in SetUp fails,
    // hence the null check on the device.
    void TearDown() override {
        player.reset();
        alcMakeContextCurrent(nullptr);
        AudioOutput::destroyContext(context);
        if (device) alcCloseDevice(device);
        AudioOutput::setLoopbackForTesting(false);
        platform::MainLoop::setMain(nullptr);
    }

    // Measuring also moves playback forward: rmsOf(0.2) consumes 1600 frames, and the next call
    // continues from there.
    double rmsOf(double seconds) { return platform::rootMeanSquare(AudioOutput::renderLoopback(device, int(seconds * kRate))); }
    void pump() {
        clock->advance(0.05);
        loop->runUntilIdle();
    }
    // The file has no extension, so its type must be found from its content. Expectations are used
    // because fatal assertions cannot appear in a function that returns a value; on failure the
    // result is null and callers must check it.
    std::shared_ptr<AudioPlayer> playerFor(int format, double seconds) {
        EXPECT_TRUE(qvtest::writeTone(dir / "tone", format, seconds, kRate));
        platform::Error error;
        auto p = AudioPlayer::createWithContentsOfFile((dir / "tone").string(), &error);
        EXPECT_TRUE(p) << error.localizedDescription();
        if (p) p->setDelegate(recorder);
        return p;
    }

    qvtest::TempDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    std::shared_ptr<AudioPlayer> player;
    std::shared_ptr<AudioRecorder> recorder = std::make_shared<AudioRecorder>();
};

TEST_F(AudioPlayerTest, PlaysBigEndianPCMWithItsLoopsVolumeAndTimes) {
    player = playerFor(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 0.25);
    ASSERT_TRUE(player);
    EXPECT_DOUBLE_EQ(player->duration(), 0.25);
    // One loop means one repeat, so the quarter-second tone plays twice, 0.5 s in total.
    player->setNumberOfLoops(1);
    ASSERT_TRUE(player->play());
    EXPECT_TRUE(player->isPlaying());
    const double first = rmsOf(0.2);
    // A sine of amplitude 0.5 has an RMS of 0.5 / √2, about 0.354.
    EXPECT_NEAR(first, 0.5 / std::sqrt(2.0), 0.05);
    EXPECT_NEAR(player->currentTime(), 0.2, 0.01);
    EXPECT_GT(rmsOf(0.3), 0.3);  // the rest of the first pass and the second
    // All 0.5 s have been rendered by now (0.2 + 0.3), yet the finish is reported only once the
    // main loop runs.
    EXPECT_EQ(recorder->finished, 0);
    pump();
    EXPECT_EQ(recorder->finished, 1);
    EXPECT_LT(rmsOf(0.1), 0.01);  // played out: two passes, then silence
    EXPECT_FALSE(player->isPlaying());

    // Played again at half volume, the level halves.
    player->setVolume(0.5f);
    player->setNumberOfLoops(0);
    ASSERT_TRUE(player->play());
    EXPECT_NEAR(rmsOf(0.2), first / 2, 0.02);
    player->stop();
    // Only 0.2 s of the 0.25 s pass had been rendered, so the silence comes from the stop and not
    // from the end of the tone.
    EXPECT_LT(rmsOf(0.05), 0.01);
}

TEST_F(AudioPlayerTest, InterruptionsReachTheDelegateOfAPlayingPlayer) {
    player = playerFor(SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.5);
    ASSERT_TRUE(player);
    auto& session = platform::AudioSession::shared();
    // The session is shared by the whole process, so it is reset before and after to keep state
    // and the forced failure out of other tests.
    session.resetForTesting();
    std::vector<int> heard;
    ASSERT_EQ(session.initialize([&](int state) { heard.push_back(state); }), 0);
    session.beginInterruption();  // not playing: the player stays out of it
    session.endInterruption();
    player->play();
    session.beginInterruption();
    session.endInterruption();
    // The session's own handler hears 1 for a beginning and 0 for an end in both rounds, while the
    // delegate hears only the round during playback.
    EXPECT_EQ(heard, (std::vector<int>{1, 0, 1, 0}));
    EXPECT_EQ(recorder->interruptions, (std::vector<std::string>{"begin", "end"}));
    session.setFailureForTesting(0x21);
    EXPECT_EQ(session.setActive(true), 0x21);
    session.resetForTesting();
}

TEST(AudioPlayer, DataNoReaderTakesOrNoOutputGivesAnError) {
    platform::Error error;
    auto junk = std::make_shared<std::vector<std::uint8_t>>(64, 0x5a);
    EXPECT_FALSE(AudioPlayer::createWithData(junk, &error));
    EXPECT_NE(error.localizedDescription().find("not a sound"), std::string::npos) << error.localizedDescription();

    qvtest::TempDir dir;
    ASSERT_TRUE(qvtest::writeTone(dir / "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 0.1));
    // A precondition for the next check: with no current context, a readable file must still fail,
    // and the error must name the output, not the data.
    ASSERT_EQ(alcGetCurrentContext(), nullptr);
    EXPECT_FALSE(AudioPlayer::createWithContentsOfFile((dir / "t.wav").string(), &error));
    EXPECT_EQ(error.localizedDescription(), "no audio output is open");
}

}  // namespace
