#pragma once
// Sounds and their playbacks. A sound is loaded once and played any number of times at once; each
// playback is a channel with its own volume, loop flag and "soundCompleted" event. Little-endian
// PCM of one or two channels at 8 or 16 bits goes into an OpenAL buffer; any other file is kept
// as it is and played through the compressed-audio player.
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/Audio.h"
#include "platform/MainLoop.h"
#include "scenegraph/SPEvent.h"

class SPSound;
class SPSoundChannel;

namespace SPSoundEventType {
inline constexpr const char* kSoundCompleted = "soundCompleted";
}

class SPSoundCompletionDelegate {
public:
    virtual ~SPSoundCompletionDelegate() = default;
    virtual void onSoundCompleted(SPEvent& event, SPSound& sound) = 0;
};

class SPSound : public platform::Object {
    PLATFORM_CLASS(SPSound)
public:
    // An OpenAL sound or a compressed-audio one, or none when audio cannot be set up (logged).
    // A file the bundle lacks raises "FileNotFound".
    static std::shared_ptr<SPSound> initWithContentsOfFile(const std::string& path);
    static std::shared_ptr<SPSound> soundWithContentsOfFile(const std::string& path) { return initWithContentsOfFile(path); }

    // A new channel, followed until it completes; nothing when none could be made.
    void play();
    void onSoundCompleted(SPEvent& event);
    // Keeps the channel in playingChannels until its "soundCompleted".
    void followChannel(const std::shared_ptr<SPSoundChannel>& channel);
    // Every sound stops and drops its playing channels (the engine is stopping: no playback
    // outlives its device, and a channel never completing would keep itself and its sound).
    static void releaseAllChannels();
    // Drops a followed channel that did not start playing; true when it was dropped.
    bool forgetChannelIfSilent(const std::shared_ptr<SPSoundChannel>& channel);

    virtual std::shared_ptr<SPSoundChannel> createChannel() = 0;
    virtual double duration() const = 0;

    const std::set<std::shared_ptr<SPSoundChannel>>& playingChannels() const { return playingChannels_; }
    std::shared_ptr<SPSoundCompletionDelegate> completionDelegate() const { return completionDelegate_.lock(); }
    void setCompletionDelegate(const std::shared_ptr<SPSoundCompletionDelegate>& d) { completionDelegate_ = d; }

protected:
    SPSound() = default;

private:
    std::set<std::shared_ptr<SPSoundChannel>> playingChannels_;
    std::weak_ptr<SPSoundCompletionDelegate> completionDelegate_;
    bool registered_ = false;
};

class SPALSound : public SPSound {
    PLATFORM_CLASS(SPALSound)
public:
    // None when there is no OpenAL context or the buffer cannot be filled (logged).
    static std::shared_ptr<SPALSound> initWithData(const void* data, std::size_t size, int channels, int frequency,
                                                   double duration, int bitsPerChannel = 16);
    SPALSound() = default;
    ~SPALSound() override;

    std::shared_ptr<SPSoundChannel> createChannel() override;
    double duration() const override { return duration_; }
    unsigned bufferID() const { return bufferID_; }
    int bitsPerChannel() const { return bits_; }
    int channels() const { return channels_; }

private:
    unsigned bufferID_ = 0;
    std::uint64_t generation_ = 0;
    double duration_ = 0;
    int bits_ = 16, channels_ = 1;
};

class SPAVSound : public SPSound {
    PLATFORM_CLASS(SPAVSound)
public:
    static std::shared_ptr<SPAVSound> initWithContentsOfFile(const std::string& path, double duration);
    SPAVSound() = default;

    // A new player on the sound's bytes; none on an error (logged).
    std::shared_ptr<platform::AudioPlayer> createPlayer();
    std::shared_ptr<SPSoundChannel> createChannel() override;
    double duration() const override { return duration_; }

private:
    std::shared_ptr<const std::vector<std::uint8_t>> soundData_;
    double duration_ = 0;
};

class SPSoundChannel : public SPEventDispatcher {
    PLATFORM_CLASS(SPSoundChannel)
public:
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
    virtual bool isPaused() const = 0;
    virtual bool isStopped() const = 0;
    virtual bool loop() const = 0;
    virtual void setLoop(bool loop) = 0;
    virtual float volume() const = 0;
    virtual void setVolume(float volume) = 0;
    virtual double duration() const = 0;

protected:
    SPSoundChannel() = default;
};

class SPALSoundChannel : public SPSoundChannel {
    PLATFORM_CLASS(SPALSoundChannel)
public:
    // None when no source can be made (logged).
    static std::shared_ptr<SPALSoundChannel> initWithSound(const std::shared_ptr<SPALSound>& sound);
    SPALSoundChannel() = default;
    ~SPALSoundChannel() override;

    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    bool isPaused() const override;
    bool isStopped() const override;
    bool loop() const override { return loop_; }
    void setLoop(bool loop) override;
    float volume() const override { return volume_; }
    void setVolume(float volume) override;
    double duration() const override;

    void scheduleSoundCompletedEvent();
    void revokeSoundCompletedEvent();
    void dispatchSoundCompletedEvent();
    void onInterruptionBegan();
    void onInterruptionEnded();
    unsigned sourceID() const { return sourceID_; }

private:
    int sourceState() const;
    // The source belongs to the context that is current.
    bool live() const { return platform::AudioOutput::isCurrentGeneration(generation_); }
    std::shared_ptr<SPALSound> sound_;
    unsigned sourceID_ = 0;
    std::uint64_t generation_ = 0;
    float volume_ = 1.0f;
    bool loop_ = false, interrupted_ = false;
    double startMoment_ = 0, pauseMoment_ = 0;
    platform::TimerHandle completion_;
};

class SPAVSoundChannel : public SPSoundChannel, public platform::AudioPlayerDelegate {
    PLATFORM_CLASS(SPAVSoundChannel)
public:
    // Without a player (logged by the sound) the channel does nothing.
    static std::shared_ptr<SPAVSoundChannel> initWithSound(const std::shared_ptr<SPAVSound>& sound);
    SPAVSoundChannel() = default;
    ~SPAVSoundChannel() override;

    void play() override;
    void pause() override;
    void stop() override;
    bool isPlaying() const override;
    bool isPaused() const override;
    bool isStopped() const override;
    bool loop() const override;
    void setLoop(bool loop) override;
    float volume() const override { return volume_; }
    void setVolume(float volume) override;
    double duration() const override;
    const std::shared_ptr<platform::AudioPlayer>& player() const { return player_; }

    void onMasterVolumeChanged();
    void audioPlayerDidFinishPlaying(platform::AudioPlayer& player, bool successfully) override;
    void audioPlayerDecodeErrorDidOccur(platform::AudioPlayer& player, const platform::Error& error) override;
    void audioPlayerBeginInterruption(platform::AudioPlayer& player) override;
    void audioPlayerEndInterruption(platform::AudioPlayer& player) override;

private:
    std::shared_ptr<SPAVSound> sound_;
    std::shared_ptr<platform::AudioPlayer> player_;
    bool paused_ = false;
    float volume_ = 1.0f;
};
