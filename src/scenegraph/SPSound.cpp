/*
 * Loads sounds and plays them through channels. Little-endian PCM with at most two channels and 8
 * or 16 bits goes into an OpenAL buffer; everything else is handed to an audio player.
 * SPSound::play creates a channel, starts following it, plays it, and drops it again if it stays
 * silent. A channel holds its sound and the sound holds its followed channels, so that cycle has
 * to be broken: by the completion event, or by releaseAllChannels. OpenAL channels work out their
 * end from start and pause times on the main loop's clock, while player channels are told by the
 * player.
 */
#include "scenegraph/SPSound.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <fstream>
#include <iterator>

#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/SPAudioEngine.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(SPSound, platform::Object)
PLATFORM_CLASS_IMPL(SPALSound, SPSound)
PLATFORM_CLASS_IMPL(SPAVSound, SPSound)
PLATFORM_CLASS_IMPL(SPSoundChannel, SPEventDispatcher)
PLATFORM_CLASS_IMPL(SPALSoundChannel, SPSoundChannel)
PLATFORM_CLASS_IMPL(SPAVSoundChannel, SPSoundChannel)

namespace {
// Reads the main loop's clock, the same loop that later runs the completion timer.
double now() { return platform::MainLoop::main().clock()->now(); }

// Hexadecimal without a prefix, so 255 becomes "ff". The buffer has room for the 16 digits of a
// 64-bit value.
std::string hexCode(std::int64_t code) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lx", static_cast<unsigned long>(code));
    return buf;
}
}  // namespace

// ---- sound

namespace {
// Sounds that have followed a channel, so that the engine's stop can end every playback.
std::vector<std::weak_ptr<SPSound>>& soundsWithChannels() {
    static std::vector<std::weak_ptr<SPSound>> sounds;
    return sounds;
}
}  // namespace

void SPSound::releaseAllChannels() {
    // The list is taken out before any channel is stopped, so a sound registered meanwhile goes
    // into the fresh list and not into the one being walked.
    auto sounds = std::move(soundsWithChannels());
    soundsWithChannels().clear();
    for (const auto& weak : sounds) {
        if (auto sound = weak.lock()) {
            // Lets the sound register again when it next follows a channel.
            sound->registered_ = false;
            // A channel holds its sound: dropping the set ends the pair.
            auto channels = std::move(sound->playingChannels_);
            // The loop walks a local set, so a callback that changes playingChannels_ during stop
            // cannot disturb it. The channels are released when that local set goes out of scope.
            sound->playingChannels_.clear();
            for (const auto& channel : channels) channel->stop();
        }
    }
}

std::shared_ptr<SPSound> SPSound::initWithContentsOfFile(const std::string& path) {
    const auto full = SPUtils::absolutePathToFile(path, 1);
    if (!full) SPException::raise("FileNotFound", "file " + path + " not found");

    std::string reason;
    double duration = 0;
    int channels = 0, frequency = 0, bits = 0;
    std::vector<std::uint8_t> data;
    platform::Error error;
    auto file = platform::AudioFile::open(*full, &error);
    if (!file) {
        reason = "could not read audio file (" + hexCode(error.code) + ")";
    } else {
        const auto& format = file->format();
        duration = file->duration();
        // The checks run in order and the first failure gives the logged reason. A failure here is
        // no error for the caller, only a switch to the player.
        if (format.formatID != platform::AudioFormat::kLinearPCM || format.isFloat)
            reason = "sound file not linear PCM";
        else if (format.channelsPerFrame > 2)
            reason = "more than two channels in sound file";
        else if (format.bigEndian)
            reason = "sounds must be little-endian";
        else if (format.bitsPerChannel != 8 && format.bitsPerChannel != 16)
            reason = "only files with 8 or 16 bits per channel supported";
        // The samples are read only once the format is accepted; a failed read also falls back to
        // the player.
        if (reason.empty()) {
            if (auto bytes = file->readPCMData(&error))
                data = std::move(*bytes);
            else if (error.code == platform::AudioFile::kTooLargeError)
                reason = "could not allocate memory for sound data";
            else
                reason = "could not read sound data (" + hexCode(error.code) + ")";
        }
        channels = format.channelsPerFrame;
        frequency = static_cast<int>(format.sampleRate);
        bits = format.bitsPerChannel;
    }
    file.reset();

    if (!reason.empty()) {
        platform::logInfo("Sound '%s' will be played with AVAudioPlayer [Reason: %s]", path.c_str(), reason.c_str());
        // If the file could not be opened, duration is still 0 here. The original path is passed
        // on, and the other loader resolves it again.
        return SPAVSound::initWithContentsOfFile(path, duration);
    }
    return SPALSound::initWithData(data.data(), data.size(), channels, frequency, duration, bits);
}

void SPSound::play() {
    auto channel = createChannel();
    if (!channel) return;
    // Following comes before playing, so that the listener is in place when the channel completes.
    // The silence test has to come last, since a channel that has not been started is not playing
    // either.
    followChannel(channel);
    channel->play();
    forgetChannelIfSilent(channel);
}

bool SPSound::forgetChannelIfSilent(const std::shared_ptr<SPSoundChannel>& channel) {
    // A channel that cannot play (no player, no output) would never complete, and it holds this
    // sound: keeping it would keep both for ever.
    if (channel->isPlaying()) return false;
    channel->stop();
    playingChannels_.erase(channel);
    return true;
}

void SPSound::followChannel(const std::shared_ptr<SPSoundChannel>& channel) {
    if (!registered_) {
        auto& sounds = soundsWithChannels();
        // Removing expired entries on each registration keeps the list from growing with sounds
        // that are long gone.
        std::erase_if(sounds, [](const std::weak_ptr<SPSound>& s) { return s.expired(); });
        sounds.push_back(sharedAs<SPSound>());
        // Keeps a sound that plays many times down to one entry in the list, until
        // releaseAllChannels clears the flag.
        registered_ = true;
    }
    // Passes a shared pointer to this sound, so the sound must already be owned by a shared_ptr.
    channel->addEventListener(&SPSound::onSoundCompleted, sharedAs<SPSound>(), SPSoundEventType::kSoundCompleted);
    playingChannels_.insert(channel);
}

void SPSound::onSoundCompleted(SPEvent& event) {
    auto channel = std::dynamic_pointer_cast<SPSoundChannel>(event.target());
    auto self = sharedAs<SPSound>();  // the delegate may drop the last other holder
    if (channel) {
        // The channel is stopped and dropped before the delegate hears of it, so a delegate that
        // replays the sound starts with this channel already gone.
        channel->stop();
        playingChannels_.erase(channel);
    }
    if (auto delegate = completionDelegate()) delegate->onSoundCompleted(event, *this);
}

// ---- OpenAL sound

std::shared_ptr<SPALSound> SPALSound::initWithData(const void* data, std::size_t size, int channels, int frequency,
                                                   double duration, int bitsPerChannel) {
    // Starting the engine is what should provide the context tested next; without one the sound
    // comes back null.
    SPAudioEngine::start();
    if (!alcGetCurrentContext()) {
        platform::logError("Could not get current OpenAL context");
        return nullptr;
    }
    // Clears any error left by earlier calls, which would otherwise be blamed on the buffer. The
    // same is done before a source is created.
    alGetError();
    unsigned buffer = 0;
    alGenBuffers(1, &buffer);
    if (ALenum e = alGetError(); e != AL_NO_ERROR) {
        platform::logError("Could not allocate OpenAL buffer (%x)", static_cast<unsigned>(e));
        return nullptr;
    }
    const bool mono = channels < 2;
    // Only the value 8 selects an 8-bit format, and any other is taken as 16. Fewer than two
    // channels count as mono.
    const ALenum format = bitsPerChannel == 8 ? (mono ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                                              : (mono ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
    // OpenAL copies the samples, so the caller may free its data once this returns.
    alBufferData(buffer, format, data, static_cast<ALsizei>(size), frequency);
    if (ALenum e = alGetError(); e != AL_NO_ERROR) {
        platform::logError("Could not fill OpenAL buffer (%x)", static_cast<unsigned>(e));
        alDeleteBuffers(1, &buffer);
        return nullptr;
    }
    auto sound = std::make_shared<SPALSound>();
    sound->bufferID_ = buffer;
    // Records which context the buffer belongs to, so that the destructor does not delete a name
    // in a later context where it may mean another buffer.
    sound->generation_ = platform::AudioOutput::contextGeneration();
    sound->duration_ = duration;
    sound->bits_ = bitsPerChannel == 8 ? 8 : 16;
    sound->channels_ = mono ? 1 : 2;
    return sound;
}

SPALSound::~SPALSound() {
    // Names of a context that is gone went with it.
    if (bufferID_ && platform::AudioOutput::isCurrentGeneration(generation_)) alDeleteBuffers(1, &bufferID_);
}

std::shared_ptr<SPSoundChannel> SPALSound::createChannel() {
    return SPALSoundChannel::initWithSound(sharedAs<SPALSound>());
}

// ---- compressed-audio sound

std::shared_ptr<SPAVSound> SPAVSound::initWithContentsOfFile(const std::string& path, double duration) {
    // Our player plays through the engine's output.
    SPAudioEngine::start();
    const auto full = SPUtils::absolutePathToFile(path, 1);
    if (!full) SPException::raise("FileNotFound", "file " + path + " not found");
    std::ifstream in(*full, std::ios::binary);
    // The whole file stays in memory in its compressed form, and each player is created from these
    // same bytes, so playing again does not read the file.
    auto bytes = std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
    auto sound = std::make_shared<SPAVSound>();
    sound->soundData_ = std::move(bytes);
    sound->duration_ = duration;
    return sound;
}

std::shared_ptr<platform::AudioPlayer> SPAVSound::createPlayer() {
    platform::Error error;
    auto player = platform::AudioPlayer::createWithData(soundData_, &error);
    // A null player is passed on. The channel built around it never reports playing, so
    // SPSound::play drops it at once.
    if (!player) platform::logError("Could not create AVAudioPlayer: %s", error.localizedDescription().c_str());
    return player;
}

std::shared_ptr<SPSoundChannel> SPAVSound::createChannel() {
    return SPAVSoundChannel::initWithSound(sharedAs<SPAVSound>());
}

// ---- OpenAL channel

std::shared_ptr<SPALSoundChannel> SPALSoundChannel::initWithSound(const std::shared_ptr<SPALSound>& sound) {
    if (!sound || !alcGetCurrentContext()) {
        platform::logError("Could not create OpenAL source (%x)", static_cast<unsigned>(AL_INVALID_OPERATION));
        return nullptr;
    }
    alGetError();
    unsigned source = 0;
    alGenSources(1, &source);
    alSourcei(source, AL_BUFFER, static_cast<ALint>(sound->bufferID()));
    // One check covers both calls above. If no source was created, source is still 0, which
    // alIsSource rejects, so nothing is deleted.
    if (ALenum e = alGetError(); e != AL_NO_ERROR) {
        platform::logError("Could not create OpenAL source (%x)", static_cast<unsigned>(e));
        if (alIsSource(source)) alDeleteSources(1, &source);
        return nullptr;
    }
    auto channel = std::make_shared<SPALSoundChannel>();
    channel->sound_ = sound;
    channel->sourceID_ = source;
    channel->generation_ = platform::AudioOutput::contextGeneration();
    // The observers hold the channel weakly: a strong pointer would keep it alive, and the
    // destructor that removes them would never run.
    std::weak_ptr<SPALSoundChannel> weak = channel;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(channel, SPAudioEngine::kInterruptionBegan, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->onInterruptionBegan();
    });
    center.addObserver(channel, SPAudioEngine::kInterruptionEnded, [weak](const platform::Notification&) {
        if (auto self = weak.lock()) self->onInterruptionEnded();
    });
    return channel;
}

SPALSoundChannel::~SPALSoundChannel() {
    // A completion still pending must not outlive the channel.
    completion_.cancel();
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (sourceID_ && live()) {
        alSourceStop(sourceID_);
        // Detaches the buffer while sound_ still holds the sound. OpenAL refuses to delete a
        // buffer that is attached to a source, and the sound may be destroyed right after this
        // body.
        alSourcei(sourceID_, AL_BUFFER, 0);
        alDeleteSources(1, &sourceID_);
    }
}

int SPALSoundChannel::sourceState() const {
    // Without a live context the state reads as initial, so isPlaying, isPaused and isStopped are
    // all false. A source that was never played gives the same answers.
    ALint state = AL_INITIAL;
    if (live()) alGetSourcei(sourceID_, AL_SOURCE_STATE, &state);
    return state;
}

void SPALSoundChannel::play() {
    if (isPlaying()) return;
    const double t = now();
    // A pause moment of 0 means the channel is not paused, so this is a fresh start.
    if (pauseMoment_ == 0) {
        startMoment_ = t;
    } else {
        // Moves the start forward by the length of the pause, so that now minus start is the time
        // really played. Started at 10, paused at 13 and resumed at 20, the start becomes 17; a 5
        // second sound then has 5 - (20 - 17) = 2 seconds left.
        startMoment_ += t - pauseMoment_;
        pauseMoment_ = 0;
    }
    scheduleSoundCompletedEvent();
    if (live()) alSourcePlay(sourceID_);
}

void SPALSoundChannel::pause() {
    if (!isPlaying()) return;
    // The timer runs on the main loop, not on the source, so it would announce completion during
    // the pause if left in place.
    revokeSoundCompletedEvent();
    pauseMoment_ = now();
    if (live()) alSourcePause(sourceID_);
}

void SPALSoundChannel::stop() {
    revokeSoundCompletedEvent();
    // Both moments go back to 0, so the next play counts as a fresh start and not as a resume.
    startMoment_ = pauseMoment_ = 0;
    if (live()) alSourceStop(sourceID_);
}

bool SPALSoundChannel::isPlaying() const { return sourceState() == AL_PLAYING; }
bool SPALSoundChannel::isPaused() const { return sourceState() == AL_PAUSED; }
bool SPALSoundChannel::isStopped() const { return sourceState() == AL_STOPPED; }

void SPALSoundChannel::setLoop(bool loop) {
    if (loop == loop_) return;
    loop_ = loop;
    if (live()) alSourcei(sourceID_, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
}

void SPALSoundChannel::setVolume(float volume) {
    if (volume == volume_) return;
    volume_ = volume;
    if (live()) alSourcef(sourceID_, AL_GAIN, volume);
}

double SPALSoundChannel::duration() const { return sound_->duration(); }

void SPALSoundChannel::scheduleSoundCompletedEvent() {
    if (startMoment_ == 0) return;
    const double remaining = sound_->duration() - (now() - startMoment_);
    revokeSoundCompletedEvent();
    // Happens when a looping sound is resumed after its first pass: 8 seconds into a 5 second
    // sound leaves -3, and no completion is scheduled.
    if (remaining < 0) return;
    std::weak_ptr<SPALSoundChannel> weak = sharedAs<SPALSoundChannel>();
    completion_ = platform::MainLoop::main().after(remaining, [weak] {
        if (auto self = weak.lock()) self->dispatchSoundCompletedEvent();
    });
}

void SPALSoundChannel::revokeSoundCompletedEvent() { completion_.cancel(); }

void SPALSoundChannel::dispatchSoundCompletedEvent() {
    // Looping is looked at when the timer fires, not when it is set, so a loop switched on during
    // playback still suppresses the event.
    if (loop_) return;
    dispatchEvent(SPEvent::create(SPSoundEventType::kSoundCompleted));
}

void SPALSoundChannel::onInterruptionBegan() {
    if (!isPlaying()) return;
    revokeSoundCompletedEvent();
    // Marks only channels that were playing, so one that was already paused keeps its pause moment
    // when the interruption ends. Only the timing is handled here; the source itself is not
    // touched.
    interrupted_ = true;
    pauseMoment_ = now();
}

void SPALSoundChannel::onInterruptionEnded() {
    if (!interrupted_) return;
    // The same shift as on resuming in play: the length of the interruption does not count as
    // played time.
    startMoment_ += now() - pauseMoment_;
    pauseMoment_ = 0;
    interrupted_ = false;
    scheduleSoundCompletedEvent();
}

// ---- compressed-audio channel

std::shared_ptr<SPAVSoundChannel> SPAVSoundChannel::initWithSound(const std::shared_ptr<SPAVSound>& sound) {
    // Unlike the OpenAL version this returns a channel even without a player; the methods below
    // then do nothing or report silence.
    auto channel = std::make_shared<SPAVSoundChannel>();
    channel->sound_ = sound;
    channel->player_ = sound ? sound->createPlayer() : nullptr;
    if (channel->player_) {
        channel->player_->setDelegate(std::static_pointer_cast<platform::AudioPlayerDelegate>(channel));
        channel->player_->prepareToPlay();
    }
    std::weak_ptr<SPAVSoundChannel> weak = channel;
    platform::NotificationCenter::defaultCenter().addObserver(
        channel, SPAudioEngine::kMasterVolumeChanged, [weak](const platform::Notification&) {
            if (auto self = weak.lock()) self->onMasterVolumeChanged();
        });
    return channel;
}

SPAVSoundChannel::~SPAVSoundChannel() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The player may be held elsewhere, so it must not go on calling a channel that is gone.
    if (player_) player_->setDelegate({});
}

void SPAVSoundChannel::play() {
    paused_ = false;
    if (player_) player_->play();
}

void SPAVSoundChannel::pause() {
    paused_ = true;
    if (player_) player_->pause();
}

void SPAVSoundChannel::stop() {
    paused_ = false;
    if (!player_) return;
    player_->stop();
    // Rewinds, so that the next play starts at the beginning; pause leaves the position alone.
    player_->setCurrentTime(0);
}

bool SPAVSoundChannel::isPlaying() const { return player_ && player_->isPlaying(); }
// The player only tells playing from not playing, so paused_ separates a pause from a stop.
// Exactly one of the three states holds at a time, and a sound that ends by itself counts as
// stopped.
bool SPAVSoundChannel::isPaused() const { return paused_ && !isPlaying(); }
bool SPAVSoundChannel::isStopped() const { return !paused_ && !isPlaying(); }
bool SPAVSoundChannel::loop() const { return player_ && player_->numberOfLoops() < 0; }

void SPAVSoundChannel::setLoop(bool loop) {
    // A negative loop count means endless repetition, and loop() reads it back from the player.
    // Without a player the setting is not kept.
    if (player_) player_->setNumberOfLoops(loop ? -1 : 0);
}

void SPAVSoundChannel::setVolume(float volume) {
    volume_ = volume;
    // Our player plays through the engine's OpenAL context, whose listener gain is already the
    // master volume: scaling here too would apply it twice.
    if (player_) player_->setVolume(volume);
}

double SPAVSoundChannel::duration() const { return player_ ? player_->duration() : 0; }

// Applies the channel's own volume again, without mixing in the master volume.
void SPAVSoundChannel::onMasterVolumeChanged() { setVolume(volume_); }

void SPAVSoundChannel::audioPlayerDidFinishPlaying(platform::AudioPlayer&, bool) {
    // Sent whatever the success flag says. For a followed channel this leads to
    // SPSound::onSoundCompleted, which stops the channel and lets it go.
    dispatchEvent(SPEvent::create(SPSoundEventType::kSoundCompleted));
}

void SPAVSoundChannel::audioPlayerDecodeErrorDidOccur(platform::AudioPlayer&, const platform::Error& error) {
    platform::logError("Error during sound decoding: %s", error.localizedDescription().c_str());
}

// Both interruption handlers act on the player directly and leave paused_ alone, so an interrupted
// channel reports stopped rather than paused.
void SPAVSoundChannel::audioPlayerBeginInterruption(platform::AudioPlayer& player) { player.pause(); }
void SPAVSoundChannel::audioPlayerEndInterruption(platform::AudioPlayer& player) { player.play(); }
