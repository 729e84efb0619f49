#pragma once
// Sound below the scene graph: the audio session stand-in, the output device (the default OpenAL
// device, or a loopback device that tests render by hand), the audio-file reader (libsndfile) and
// the compressed-audio player, which decodes any file libsndfile reads into a streamed OpenAL
// source and reports on the main loop.
#include <AL/alc.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"


namespace platform {

constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (std::uint32_t(std::uint8_t(code[0])) << 24) | (std::uint32_t(std::uint8_t(code[1])) << 16) |
           (std::uint32_t(std::uint8_t(code[2])) << 8) | std::uint32_t(std::uint8_t(code[3]));
}

// The process's audio session: a category ('ambi' mixes with other audio, 'solo' takes the output
// alone), activation and interruptions. Nothing outside the process interrupts us here, so tests
// drive interruptions; the listener given at initialisation hears them first, then the players.
class AudioSession {
public:
    // 1 when an interruption begins, 0 when it ends.
    using InterruptionListener = std::function<void(int state)>;
    static constexpr const char* kInterruptionNotification = "AudioSessionInterruptionNotification";
    static constexpr const char* kStateKey = "state";

    static AudioSession& shared();

    // 0 on success, else an error code.
    int initialize(InterruptionListener listener);
    int setCategory(std::uint32_t category);
    int setActive(bool active);

    bool isInitialized() const;
    std::uint32_t category() const;
    bool isActive() const;

    void beginInterruption();
    void endInterruption();
    // Makes every later call answer this error code (0 clears it).
    void setFailureForTesting(int code);
    void resetForTesting();

private:
    AudioSession() = default;
    struct State;
    State& state() const;
};

// Where OpenAL renders. By default the system's default device; once tests switch to loopback,
// devices opened afterwards are loopback devices that render only when asked (mono float).
namespace AudioOutput {
ALCdevice* openDefaultDevice();
// Context attributes the device needs (loopback devices need their render format), 0-terminated.
std::vector<int> contextAttributes(ALCdevice* device);
// Contexts are made and destroyed here, so that OpenAL names can tell whether the context they
// were made in still stands: each context is one generation.
ALCcontext* createContext(ALCdevice* device);
void destroyContext(ALCcontext* context);
std::uint64_t contextGeneration();
// A context is current and it is that generation's.
bool isCurrentGeneration(std::uint64_t generation);
void setLoopbackForTesting(bool enabled, int sampleRate = 44100);
bool loopbackEnabled();
int loopbackSampleRate();
// Renders `frames` mono float samples from a loopback device; empty for any other device.
std::vector<float> renderLoopback(ALCdevice* device, int frames);
}  // namespace AudioOutput

// Root mean square of samples (0 for none).
double rootMeanSquare(const std::vector<float>& samples);

// What an audio file holds, as the scene graph's loader asks for it.
struct AudioFormat {
    static constexpr std::uint32_t kLinearPCM = fourCharCode("lpcm");
    double sampleRate = 0;
    std::uint32_t formatID = 0;  // kLinearPCM, or another code for compressed data
    bool bigEndian = false;
    bool isFloat = false;
    int channelsPerFrame = 0;
    int bitsPerChannel = 0;
};

// An audio file opened read-only through libsndfile.
class AudioFile {
public:
    static std::unique_ptr<AudioFile> open(const std::string& path, Error* error = nullptr);
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    const AudioFormat& format() const { return format_; }
    double duration() const;
    std::int64_t frames() const { return frames_; }
    // Byte count of the sample data in the file's own sample size.
    std::uint64_t dataByteCount() const;
    // The samples as OpenAL takes them: 16-bit signed in host order, or 8-bit unsigned. More
    // than 2^27 samples fail with kTooLargeError.
    static constexpr std::int64_t kTooLargeError = 12;
    std::optional<std::vector<std::uint8_t>> readPCMData(Error* error = nullptr);

private:
    AudioFile() = default;
    struct Handle;
    std::unique_ptr<Handle> handle_;
    AudioFormat format_;
    std::int64_t frames_ = 0;
};

class AudioPlayer;

// Told on the main loop; held weakly by the player.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& player, bool successfully) = 0;
    virtual void audioPlayerDecodeErrorDidOccur(AudioPlayer& player, const Error& error) = 0;
    virtual void audioPlayerBeginInterruption(AudioPlayer&) {}
    virtual void audioPlayerEndInterruption(AudioPlayer&) {}
};

// Plays one file's bytes: decoded in slices into a queue of OpenAL buffers on a source of the
// current context, refilled from a timer of the main loop. Needs a current OpenAL context.
class AudioPlayer : public Object {
    PLATFORM_CLASS(AudioPlayer)
public:
    static constexpr const char* kErrorDomain = "AudioPlayer";
    static std::shared_ptr<AudioPlayer> createWithData(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                                       Error* error = nullptr);
    static std::shared_ptr<AudioPlayer> createWithContentsOfFile(const std::string& path, Error* error = nullptr);
    AudioPlayer();
    ~AudioPlayer() override;

    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { delegate_ = std::move(delegate); }

    bool prepareToPlay();
    bool play();
    // Starts when the device clock reaches `time` (deviceCurrentTime() + delay).
    bool playAtTime(double time);
    void pause();
    void stop();
    bool isPlaying() const { return playing_; }

    // −1 loops for ever; n plays n + 1 times.
    int numberOfLoops() const { return loops_; }
    void setNumberOfLoops(int loops) { loops_ = loopsLeft_ = loops; }
    float volume() const { return volume_; }
    void setVolume(float volume);
    float pan() const { return pan_; }
    void setPan(float pan);
    float rate() const { return rate_; }
    void setRate(float rate);
    double duration() const;
    double currentTime() const;
    void setCurrentTime(double seconds);
    // The main loop's clock.
    double deviceCurrentTime() const;

    // Refills the queue and notices the end; the player's timer runs it.
    void pump();

private:
    bool open(Error* error);
    bool ensureSource();
    bool live() const { return source_ && AudioOutput::isCurrentGeneration(generation_); }
    void fillQueue();
    bool queueSlice(unsigned buffer);
    void startTimer();
    void finish(bool successfully);
    void onInterruption(bool began);
    std::weak_ptr<AudioPlayer> weakPlayer() { return std::static_pointer_cast<AudioPlayer>(shared_from_this()); }

    struct Decoder;
    std::shared_ptr<const std::vector<std::uint8_t>> data_;
    std::unique_ptr<Decoder> decoder_;
    std::weak_ptr<AudioPlayerDelegate> delegate_;
    unsigned source_ = 0;
    std::uint64_t generation_ = 0;
    std::vector<unsigned> buffers_;
    TimerHandle timer_, startTimer_;
    int loops_ = 0, loopsLeft_ = 0;
    float volume_ = 1, pan_ = 0, rate_ = 1;
    bool playing_ = false, ended_ = false, decodeFailed_ = false, interrupted_ = false;
    std::int64_t framesQueuedBefore_ = 0;  // frames of buffers already played out
    std::vector<std::int64_t> queuedFrames_;  // frames in each queued buffer, oldest first
    std::int64_t startFrame_ = 0;
};

}  // namespace platform
