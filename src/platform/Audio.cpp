/*
 * Keeps the process's audio session state, opens OpenAL devices and contexts, reads sound files
 * through libsndfile and streams sounds to OpenAL sources. A player's bytes pass through
 * MemoryReader into libsndfile, come out as 16-bit slices in queueSlice() and are queued by
 * fillQueue(); a main-loop timer runs pump(), which refills the queue and notices the end. A
 * counter raised whenever a context is created or destroyed ties OpenAL names to their context, so
 * contexts have to go through createContext() and destroyContext(). A context must be current
 * before a player is created. Session interruptions reach the players through NotificationCenter.
 */
#include "platform/Audio.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace platform {

// ---- session

struct AudioSession::State {
    // Guards the fields below. It is not recursive, so no session method may be called while it is
    // held.
    mutable std::mutex mutex;
    bool initialized = false, active = false;
    std::uint32_t category = 0;
    // While nonzero, initialize(), setCategory() and setActive() return this code and change
    // nothing; the getters and the interruption calls ignore it.
    int failure = 0;
    InterruptionListener listener;
};

AudioSession& AudioSession::shared() {
    static AudioSession session;
    return session;
}

AudioSession::State& AudioSession::state() const {
    static State s;
    return s;
}

int AudioSession::initialize(InterruptionListener listener) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.failure) return s.failure;
    s.initialized = true;
    s.listener = std::move(listener);
    return 0;
}

int AudioSession::setCategory(std::uint32_t category) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.failure) return s.failure;
    s.category = category;
    return 0;
}

int AudioSession::setActive(bool active) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    if (s.failure) return s.failure;
    s.active = active;
    return 0;
}

bool AudioSession::isInitialized() const {
    std::lock_guard lock(state().mutex);
    return state().initialized;
}

std::uint32_t AudioSession::category() const {
    std::lock_guard lock(state().mutex);
    return state().category;
}

bool AudioSession::isActive() const {
    std::lock_guard lock(state().mutex);
    return state().active;
}

namespace {
// Must be called without the session mutex held, since both the listener and the notification's
// observers may call back into the session. An empty listener is skipped, but the notification is
// still posted.
void deliverInterruption(AudioSession::InterruptionListener listener, int stateValue) {
    if (listener) listener(stateValue);
    Dictionary info;
    info.set(AudioSession::kStateKey, Value(static_cast<long long>(stateValue)));
    NotificationCenter::defaultCenter().post(AudioSession::kInterruptionNotification, nullptr, std::move(info));
}
}  // namespace

void AudioSession::beginInterruption() {
    // The listener is copied under the lock and called after its release, so it may use the
    // session or even replace itself through initialize().
    InterruptionListener listener;
    {
        std::lock_guard lock(state().mutex);
        listener = state().listener;
    }
    deliverInterruption(listener, 1);
}

void AudioSession::endInterruption() {
    InterruptionListener listener;
    {
        std::lock_guard lock(state().mutex);
        listener = state().listener;
    }
    deliverInterruption(listener, 0);
}

void AudioSession::setFailureForTesting(int code) {
    std::lock_guard lock(state().mutex);
    state().failure = code;
}

void AudioSession::resetForTesting() {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.initialized = s.active = false;
    s.category = 0;
    s.failure = 0;
    s.listener = nullptr;
}

// ---- output

namespace AudioOutput {
namespace {
std::atomic<bool> gLoopback{false};
// Read both when a loopback device is opened and when its context attributes are built, so it has
// to stay the same between the two for the format that was checked to be the one requested.
std::atomic<int> gLoopbackRate{44100};

struct LoopbackFunctions {
    LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
    LPALCISRENDERFORMATSUPPORTEDSOFT supported = nullptr;
    LPALCRENDERSAMPLESSOFT render = nullptr;
    bool available() const { return open && supported && render; }
};

// Looks the extension's entry points up once, on first use, and keeps the answer for the life of
// the process. Without the extension the pointers stay null and available() is false.
const LoopbackFunctions& loopbackFunctions() {
    static const LoopbackFunctions functions = [] {
        LoopbackFunctions f;
        if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return f;
        f.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        f.supported =
            reinterpret_cast<LPALCISRENDERFORMATSUPPORTEDSOFT>(alcGetProcAddress(nullptr, "alcIsRenderFormatSupportedSOFT"));
        f.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
        return f;
    }();
    return functions;
}

std::mutex gLoopbackDevicesMutex;
// Callers hold gLoopbackDevicesMutex for as long as they use the returned list.
std::vector<ALCdevice*>& loopbackDevices() {
    static std::vector<ALCdevice*> devices;
    return devices;
}

// Takes gLoopbackDevicesMutex itself, so calling it with that mutex held would deadlock.
bool isLoopbackDevice(ALCdevice* device) {
    std::lock_guard lock(gLoopbackDevicesMutex);
    auto& list = loopbackDevices();
    return std::find(list.begin(), list.end(), device) != list.end();
}
}  // namespace

// Returns null on failure. With loopback on, it never falls back to the real device: a missing
// extension or an unsupported format is a failure, and the device is listed only after passing the
// format check.
ALCdevice* openDefaultDevice() {
    if (!gLoopback) return alcOpenDevice(nullptr);
    const auto& f = loopbackFunctions();
    if (!f.available()) return nullptr;
    ALCdevice* device = f.open(nullptr);
    if (!device) return nullptr;
    if (!f.supported(device, gLoopbackRate, ALC_MONO_SOFT, ALC_FLOAT_SOFT)) {
        alcCloseDevice(device);
        return nullptr;
    }
    std::lock_guard lock(gLoopbackDevicesMutex);
    // Closed devices are not removed; a later device may reuse the address, and it is a loopback
    // device again only while loopback is on, which is what the list answers.
    loopbackDevices().push_back(device);
    return device;
}

std::vector<int> contextAttributes(ALCdevice* device) {
    // The lone 0 is the terminator, so an ordinary device gets an empty attribute list with the
    // system's defaults.
    if (!isLoopbackDevice(device)) return {0};
    return {ALC_FORMAT_CHANNELS_SOFT, ALC_MONO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_FLOAT_SOFT, ALC_FREQUENCY,
            gLoopbackRate.load(), 0};
}

namespace {
// Starts at 1 so that a player's initial generation_ of 0 never matches. Creating a context makes
// it 2, destroying that one 3 and creating the next 4, so names recorded under 2 stay stale from
// then on.
std::atomic<std::uint64_t> gGeneration{1};
}

// A failed creation leaves the counter alone, so names of the existing generation remain valid. A
// successful one makes names from any earlier context stale, even if that context has not been
// destroyed.
ALCcontext* createContext(ALCdevice* device) {
    const auto attributes = contextAttributes(device);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (context) ++gGeneration;
    return context;
}

void destroyContext(ALCcontext* context) {
    if (!context) return;
    // Raised before the context goes, so its names already count as stale while it is being torn
    // down.
    ++gGeneration;
    alcDestroyContext(context);
}

std::uint64_t contextGeneration() { return gGeneration; }

bool isCurrentGeneration(std::uint64_t generation) {
    return generation == gGeneration && alcGetCurrentContext() != nullptr;
}

// Switching loopback off also forgets the devices opened so far: renderLoopback() then returns
// nothing for them, even if they are still open.
void setLoopbackForTesting(bool enabled, int sampleRate) {
    gLoopback = enabled;
    gLoopbackRate = sampleRate;
    if (!enabled) {
        std::lock_guard lock(gLoopbackDevicesMutex);
        loopbackDevices().clear();
    }
}

bool loopbackEnabled() { return gLoopback; }
int loopbackSampleRate() { return gLoopbackRate; }

std::vector<float> renderLoopback(ALCdevice* device, int frames) {
    if (!device || frames <= 0 || !isLoopbackDevice(device)) return {};
    std::vector<float> samples(static_cast<std::size_t>(frames));
    // The pointer cannot be null here, because a device enters the list only after available() has
    // held. One frame is one float, as the format is mono.
    loopbackFunctions().render(device, samples.data(), frames);
    return samples;
}
}  // namespace AudioOutput

// Sums in double so that long buffers do not lose small samples to float rounding. For {0.6, 0.8}
// the squares add up to 1, the mean is 0.5 and the result is about 0.707.
double rootMeanSquare(const std::vector<float>& samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

// ---- libsndfile over files and bytes

namespace {
// Lets libsndfile read a byte vector as if it were a file, with each callback receiving the reader
// as `self`. It shares ownership of the bytes, which must not be null, and keeps position within 0
// and their size.
struct MemoryReader {
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    sf_count_t position = 0;

    static sf_count_t length(void* self) { return static_cast<sf_count_t>(static_cast<MemoryReader*>(self)->bytes->size()); }
    static sf_count_t seek(sf_count_t offset, int whence, void* self) {
        auto* r = static_cast<MemoryReader*>(self);
        const auto size = static_cast<sf_count_t>(r->bytes->size());
        sf_count_t target = offset;
        if (whence == SEEK_CUR) target = r->position + offset;
        if (whence == SEEK_END) target = size + offset;
        // A target equal to the size is allowed and means end of data. Anything outside the range
        // fails without moving the position.
        if (target < 0 || target > size) return -1;
        r->position = target;
        return target;
    }
    static sf_count_t read(void* ptr, sf_count_t count, void* self) {
        auto* r = static_cast<MemoryReader*>(self);
        const auto size = static_cast<sf_count_t>(r->bytes->size());
        // Cuts the request down to what is left: with 100 bytes, position 90 and a count of 20, it
        // reads 10. At the end it returns 0, which libsndfile takes as end of file.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - r->position));
        if (n > 0) std::memcpy(ptr, r->bytes->data() + r->position, static_cast<std::size_t>(n));
        r->position += n;
        return n;
    }
    // The data is read-only; the callback exists because SF_VIRTUAL_IO has a slot for it.
    static sf_count_t write(const void*, sf_count_t, void*) { return 0; }
    static sf_count_t tell(void* self) { return static_cast<MemoryReader*>(self)->position; }
};

SF_VIRTUAL_IO gMemoryIO{MemoryReader::length, MemoryReader::seek, MemoryReader::read, MemoryReader::write,
                        MemoryReader::tell};

// The byte order of the file's samples. libsndfile knows whether its raw data needs swapping on
// this machine; failing that, the format's endian bits decide, 0 meaning the container's default.
bool samplesAreBigEndian(SNDFILE* file, const SF_INFO& info) {
    const int swap = sf_command(file, SFC_RAW_DATA_NEEDS_ENDSWAP, nullptr, 0);
    constexpr bool hostIsBig = std::endian::native == std::endian::big;
    if (swap == SF_TRUE) return !hostIsBig;
    switch (info.format & SF_FORMAT_ENDMASK) {
        case SF_ENDIAN_LITTLE: return false;
        case SF_ENDIAN_BIG: return true;
        case SF_ENDIAN_CPU: return hostIsBig;
        default: break;
    }
    // Only formats with no explicit endian bits get this far. No swap needed means the data is in
    // host order; the container's usual order is used only if the command gave neither answer.
    if (swap == SF_FALSE) return hostIsBig;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_AIFF || major == SF_FORMAT_CAF;
}

// Starts from 'cmpr' and switches to linear PCM for the integer and float sample types. For other
// encodings bitsPerChannel stays 0, which makes dataByteCount() 0 too.
AudioFormat formatOf(SNDFILE* file, const SF_INFO& info) {
    AudioFormat f;
    f.sampleRate = info.samplerate;
    f.channelsPerFrame = info.channels;
    f.formatID = fourCharCode("cmpr");
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: f.formatID = AudioFormat::kLinearPCM, f.bitsPerChannel = 8; break;
        case SF_FORMAT_PCM_16: f.formatID = AudioFormat::kLinearPCM, f.bitsPerChannel = 16; break;
        case SF_FORMAT_PCM_24: f.formatID = AudioFormat::kLinearPCM, f.bitsPerChannel = 24; break;
        case SF_FORMAT_PCM_32: f.formatID = AudioFormat::kLinearPCM, f.bitsPerChannel = 32; break;
        case SF_FORMAT_FLOAT: f.formatID = AudioFormat::kLinearPCM, f.isFloat = true, f.bitsPerChannel = 32; break;
        case SF_FORMAT_DOUBLE: f.formatID = AudioFormat::kLinearPCM, f.isFloat = true, f.bitsPerChannel = 64; break;
        default: break;
    }
    // Single-byte samples have no byte order, so 8-bit data keeps bigEndian false.
    if (f.formatID == AudioFormat::kLinearPCM && f.bitsPerChannel > 8) f.bigEndian = samplesAreBigEndian(file, info);
    return f;
}

// A null file asks libsndfile about the last failed open. A short read can happen with no
// libsndfile error set, so code 0 becomes -1 to keep the Error from looking like success.
Error soundFileError(SNDFILE* file, const std::string& what) {
    const int code = sf_error(file);
    return Error::withDescription("AudioFile", code ? code : -1, what + ": " + sf_strerror(file));
}
}  // namespace

struct AudioFile::Handle {
    SNDFILE* file = nullptr;
    // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
    // reading.
    SF_INFO info{};
    ~Handle() {
        if (file) sf_close(file);
    }
};

std::unique_ptr<AudioFile> AudioFile::open(const std::string& path, Error* error) {
    auto handle = std::make_unique<Handle>();
    handle->file = sf_open(path.c_str(), SFM_READ, &handle->info);
    if (!handle->file) {
        if (error) *error = soundFileError(nullptr, "could not open " + path);
        return nullptr;
    }
    std::unique_ptr<AudioFile> f(new AudioFile);
    f->format_ = formatOf(handle->file, handle->info);
    f->frames_ = handle->info.frames;
    f->handle_ = std::move(handle);
    return f;
}

// Defined here rather than in the header because unique_ptr needs the complete Handle to delete
// it.
AudioFile::~AudioFile() = default;

double AudioFile::duration() const {
    return format_.sampleRate > 0 ? static_cast<double>(frames_) / format_.sampleRate : 0;
}

// Measures the file's own sample size, so it can differ from what readPCMData() returns: 1000
// stereo frames of 24-bit audio count 6000 bytes here, but are delivered as 4000 bytes of 16-bit
// samples.
std::uint64_t AudioFile::dataByteCount() const {
    return static_cast<std::uint64_t>(frames_) * static_cast<std::uint64_t>(format_.channelsPerFrame) *
           static_cast<std::uint64_t>(std::max(format_.bitsPerChannel, 0) / 8);
}

std::optional<std::vector<std::uint8_t>> AudioFile::readPCMData(Error* error) {
    // A header may claim any length: refuse what no sound effect needs rather than fail to allocate.
    constexpr std::int64_t kMaxSamples = std::int64_t(1) << 27;
    // Dividing the limit instead of multiplying the frames keeps a huge claimed length from
    // overflowing. For stereo the most accepted is 67108864 frames.
    if (frames_ < 0 || format_.channelsPerFrame < 1 || frames_ > kMaxSamples / format_.channelsPerFrame) {
        if (error) *error = Error::withDescription("AudioFile", kTooLargeError, "the sound data is too large");
        return std::nullopt;
    }
    const auto samples = static_cast<std::size_t>(frames_) * static_cast<std::size_t>(format_.channelsPerFrame);
    std::vector<short> decoded(samples);
    // Rewinds first, so the method can be called repeatedly and returns the whole sound each time.
    // Fewer frames than the header promised count as an error, not as a shorter sound.
    if (sf_seek(handle_->file, 0, SEEK_SET) < 0 ||
        sf_readf_short(handle_->file, decoded.data(), frames_) != frames_) {
        if (error) *error = soundFileError(handle_->file, "short read");
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    if (format_.bitsPerChannel == 8) {
        bytes.resize(samples);
        // Keeps the high byte and shifts it from signed to unsigned, as OpenAL's 8-bit formats
        // expect: -32768 becomes 0, silence becomes 128 and 32512 becomes 255.
        for (std::size_t i = 0; i < samples; ++i)
            bytes[i] = static_cast<std::uint8_t>((decoded[i] >> 8) + 128);
    } else {
        bytes.resize(samples * sizeof(short));
        std::memcpy(bytes.data(), decoded.data(), bytes.size());
    }
    return bytes;
}

// ---- player

struct AudioPlayer::Decoder {
    // libsndfile keeps a pointer to this member, so a Decoder must stay at one address while its
    // file is open; moving the unique_ptr that owns it is fine. The destructor closes the file
    // before the reader goes away.
    MemoryReader reader;
    SNDFILE* file = nullptr;
    SF_INFO info{};
    ~Decoder() {
        if (file) sf_close(file);
    }
};

PLATFORM_CLASS_IMPL(AudioPlayer, Object)

namespace {
// Four slices of 8192 frames hold about 0.74 s at 44100 Hz, or half that at rate 2. The queue has
// to outlast the gap between two pumps, or playback stops until the next one.
constexpr int kBufferCount = 4;
constexpr int kSliceFrames = 8192;
constexpr double kPumpInterval = 0.05;

bool haveContext() { return alcGetCurrentContext() != nullptr; }
}  // namespace

AudioPlayer::AudioPlayer() = default;

AudioPlayer::~AudioPlayer() {
    timer_.cancel();
    startTimer_.cancel();
    NotificationCenter::defaultCenter().removeObserver(this);
    // Names from another generation are left alone, as the same numbers may now belong to someone
    // else's source or buffers in a newer context.
    if (source_ && AudioOutput::isCurrentGeneration(generation_)) {
        alSourceStop(source_);
        // OpenAL refuses to delete buffers that are still queued and to detach them from a playing
        // source, hence the order: stop, detach, delete.
        alSourcei(source_, AL_BUFFER, 0);
        alDeleteSources(1, &source_);
        if (!buffers_.empty()) alDeleteBuffers(static_cast<ALsizei>(buffers_.size()), buffers_.data());
    }
}

std::shared_ptr<AudioPlayer> AudioPlayer::createWithData(std::shared_ptr<const std::vector<std::uint8_t>> data,
                                                         Error* error) {
    // Null data is treated as empty, so it fails in open() with an ordinary error instead of a
    // null dereference in the reader.
    if (!data) data = std::make_shared<std::vector<std::uint8_t>>();
    auto player = std::make_shared<AudioPlayer>();
    player->data_ = std::move(data);
    if (!player->open(error)) return nullptr;
    // The observer holds the player weakly; a strong capture would keep it alive for as long as it
    // stayed registered. Registration comes after open() succeeds, so a rejected player is never
    // observed.
    std::weak_ptr<AudioPlayer> weak = player;
    NotificationCenter::defaultCenter().addObserver(player, AudioSession::kInterruptionNotification,
                                                    [weak](const Notification& n) {
                                                        auto self = weak.lock();
                                                        const Value* state = n.userInfo.find(AudioSession::kStateKey);
                                                        if (self && state) self->onInterruption(state->intValue() == 1);
                                                    });
    return player;
}

// Loads the whole file into memory, as the player decodes from bytes for its entire life. Whether
// the contents are a sound is left for open() to decide.
std::shared_ptr<AudioPlayer> AudioPlayer::createWithContentsOfFile(const std::string& path, Error* error) {
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        if (error) *error = Error::withDescription(kErrorDomain, 2, "could not open " + path);
        return nullptr;
    }
    std::uint8_t chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) bytes->insert(bytes->end(), chunk, chunk + n);
    std::fclose(f);
    return createWithData(std::move(bytes), error);
}

// Sets decoder_ only once every check has passed. The sample rate check is what lets duration()
// and currentTime() divide by it freely.
bool AudioPlayer::open(Error* error) {
    auto decoder = std::make_unique<Decoder>();
    decoder->reader.bytes = data_;
    decoder->file = sf_open_virtual(&gMemoryIO, SFM_READ, &decoder->info, &decoder->reader);
    if (!decoder->file) {
        if (error)
            *error = Error::withDescription(kErrorDomain, sf_error(nullptr),
                                            std::string("the data is not a sound libsndfile reads (") +
                                                sf_strerror(nullptr) + ")");
        return false;
    }
    if (decoder->info.channels < 1 || decoder->info.samplerate < 1) {
        if (error) *error = Error::withDescription(kErrorDomain, 1, "the sound has no channels or no sample rate");
        return false;
    }
    if (!haveContext()) {
        if (error) *error = Error::withDescription(kErrorDomain, 3, "no audio output is open");
        return false;
    }
    decoder_ = std::move(decoder);
    return true;
}

// Makes the source and its buffers on first use, and again after the context has been replaced.
// Old names are simply overwritten, because they belong to a context that is no longer the current
// generation.
bool AudioPlayer::ensureSource() {
    if (live()) return true;
    if (!haveContext()) return false;
    // Clears any error left by earlier OpenAL calls, which would otherwise be taken for a failure
    // of alGenSources.
    alGetError();
    alGenSources(1, &source_);
    if (alGetError() != AL_NO_ERROR) {
        source_ = 0;
        return false;
    }
    generation_ = AudioOutput::contextGeneration();
    buffers_.resize(kBufferCount);
    alGenBuffers(kBufferCount, buffers_.data());
    if (alGetError() != AL_NO_ERROR) {
        alDeleteSources(1, &source_);
        source_ = 0;
        buffers_.clear();
        return false;
    }
    // The setters store their values even without a source, so a new source gets them here.
    alSourcef(source_, AL_GAIN, volume_);
    alSourcef(source_, AL_PITCH, rate_);
    alSource3f(source_, AL_POSITION, pan_, 0, 0);
    return true;
}

bool AudioPlayer::prepareToPlay() {
    if (!ensureSource()) return false;
    fillQueue();
    return true;
}

// Decodes the next slice into `buffer` and queues it; false at the end of the data (after the
// loops) or on a decode error.
bool AudioPlayer::queueSlice(unsigned buffer) {
    const int channels = decoder_->info.channels;
    std::vector<short> samples(static_cast<std::size_t>(kSliceFrames) * channels);
    sf_count_t got = sf_readf_short(decoder_->file, samples.data(), kSliceFrames);
    // Nothing read can mean the end or a failure, and only sf_error() tells them apart. The
    // failure is just flagged here; pump() reports it to the delegate.
    if (got <= 0 && sf_error(decoder_->file) != SF_ERR_NO_ERROR) {
        decodeFailed_ = true;
        return false;
    }
    if (got <= 0) {
        // With loops at 2, the count goes 2, 1, 0 over the first two ends and the third end stops,
        // giving three plays. A negative count is never lowered, so it loops for ever.
        if (loopsLeft_ == 0) return false;
        if (loopsLeft_ > 0) --loopsLeft_;
        if (sf_seek(decoder_->file, 0, SEEK_SET) < 0) return false;
        got = sf_readf_short(decoder_->file, samples.data(), kSliceFrames);
        // A sound that yields nothing even from its start ends here, which keeps an empty endless
        // loop from spinning.
        if (got <= 0) return false;
    }
    // The decoder now stands just past the slice, so stepping back by its length gives the slice's
    // first frame. For a 10000-frame sound, the second slice has 1808 frames and starts at 10000 -
    // 1808 = 8192.
    const std::int64_t startFrame = sf_seek(decoder_->file, 0, SEEK_CUR) - got;
    std::vector<short> out;
    const short* pcm = samples.data();
    ALenum format = AL_FORMAT_MONO16;
    if (channels >= 2) {
        format = AL_FORMAT_STEREO16;
        // OpenAL's core formats stop at stereo, so only the first two channels of each frame are
        // kept and the rest are dropped.
        if (channels > 2) {
            out.resize(static_cast<std::size_t>(got) * 2);
            for (sf_count_t i = 0; i < got; ++i) {
                out[i * 2] = samples[i * channels];
                out[i * 2 + 1] = samples[i * channels + 1];
            }
            pcm = out.data();
        }
    }
    const int outChannels = channels >= 2 ? 2 : 1;
    // OpenAL copies the samples during this call, so the local vectors may go out of scope
    // afterwards.
    alBufferData(buffer, format, pcm, static_cast<ALsizei>(got * outChannels * sizeof(short)), decoder_->info.samplerate);
    alSourceQueueBuffers(source_, 1, &buffer);
    queuedFrames_.push_back(startFrame);
    return true;
}

// Takes back the played buffers and fills them with the next slices. Once the data has ended it
// leaves the queue untouched, so played buffers stay queued and pump() can recognise the end by
// comparing the two counts.
void AudioPlayer::fillQueue() {
    if (!live() || ended_) return;
    ALint processed = 0;
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    std::vector<unsigned> free;
    for (ALint i = 0; i < processed; ++i) {
        unsigned b = 0;
        alSourceUnqueueBuffers(source_, 1, &b);
        // Buffers leave the source oldest first, so dropping the front entry keeps queuedFrames_
        // in step with the OpenAL queue.
        if (!queuedFrames_.empty()) queuedFrames_.erase(queuedFrames_.begin());
        free.push_back(b);
    }
    ALint queued = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    if (queued == 0 && free.empty()) free = buffers_;  // nothing queued yet
    for (unsigned b : free) {
        if (!queueSlice(b)) {
            ended_ = true;
            break;
        }
    }
}

void AudioPlayer::startTimer() {
    timer_.cancel();
    std::weak_ptr<AudioPlayer> weak = weakPlayer();
    timer_ = MainLoop::main().every(kPumpInterval, [weak] {
        // Holding `self` during the pump keeps the player alive even if a delegate callback
        // releases the last other reference.
        if (auto self = weak.lock()) self->pump();
    });
}

bool AudioPlayer::play() {
    if (!decoder_ || !ensureSource()) return false;
    // Starting now replaces a start scheduled by playAtTime(), even when the player is already
    // playing.
    startTimer_.cancel();
    if (playing_) return true;
    if (ended_ && queuedFrames_.empty()) {
        // Played out: start over.
        sf_seek(decoder_->file, 0, SEEK_SET);
        ended_ = false;
    }
    // Reloads the loop count only for a fresh start. After prepareToPlay() or a pause, queued
    // slices may already have used up some loops, and resetting the count would play extra ones.
    if (!playing_ && queuedFrames_.empty()) loopsLeft_ = loops_;
    // The queue has to be filled before alSourcePlay, since a source with nothing queued goes
    // straight to stopped.
    fillQueue();
    playing_ = true;
    interrupted_ = false;
    alSourcePlay(source_);
    startTimer();
    return true;
}

// A time already reached plays at once. Otherwise true means only that the start is scheduled; a
// later call replaces it, and play(), pause() or stop() cancels it.
bool AudioPlayer::playAtTime(double time) {
    if (!decoder_) return false;
    const double delay = time - deviceCurrentTime();
    if (delay <= 0) return play();
    startTimer_.cancel();
    std::weak_ptr<AudioPlayer> weak = weakPlayer();
    startTimer_ = MainLoop::main().after(delay, [weak] {
        if (auto self = weak.lock()) self->play();
    });
    return true;
}

// Keeps the queue and the loop count, so play() continues from the same sample. A scheduled start
// is cancelled even if nothing is playing yet.
void AudioPlayer::pause() {
    startTimer_.cancel();
    if (!playing_) return;
    playing_ = false;
    timer_.cancel();
    if (live()) alSourcePause(source_);
}

// Unlike pause(), this discards the queued slices, so the next play() decodes again and starts
// with the full loop count.
void AudioPlayer::stop() {
    startTimer_.cancel();
    playing_ = false;
    timer_.cancel();
    if (live()) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);  // unqueues every buffer
    }
    queuedFrames_.clear();
    // Keeps the position, as the platform's player does; setCurrentTime(0) rewinds.
    ended_ = false;
}

// Out-of-range values are clamped rather than refused, so 1.5 becomes 1. Without a live source the
// value waits for ensureSource(), as it does for pan and rate.
void AudioPlayer::setVolume(float volume) {
    volume_ = std::clamp(volume, 0.0f, 1.0f);
    if (live()) alSourcef(source_, AL_GAIN, volume_);
}

void AudioPlayer::setPan(float pan) {
    pan_ = std::clamp(pan, -1.0f, 1.0f);
    if (live()) alSource3f(source_, AL_POSITION, pan_, 0, 0);
}

void AudioPlayer::setRate(float rate) {
    rate_ = std::clamp(rate, 0.5f, 2.0f);
    if (live()) alSourcef(source_, AL_PITCH, rate_);
}

double AudioPlayer::duration() const {
    if (!decoder_) return 0;
    return static_cast<double>(decoder_->info.frames) / decoder_->info.samplerate;
}

double AudioPlayer::currentTime() const {
    if (!decoder_) return 0;
    std::int64_t frame;
    if (!queuedFrames_.empty() && live()) {
        ALint offset = 0;
        alGetSourcei(source_, AL_SAMPLE_OFFSET, &offset);
        // The offset counts from the start of the whole queue, played buffers included, so the
        // oldest slice's start frame is its base.
        frame = queuedFrames_.front() + offset;
    } else {
        frame = sf_seek(decoder_->file, 0, SEEK_CUR);
    }
    // Wraps positions that run into the next loop: in a 10000-frame sound, a front slice at 8192
    // plus an offset of 2000 gives 10192, which is frame 192 of the new pass. The test avoids a
    // modulo by zero.
    if (decoder_->info.frames > 0) frame %= decoder_->info.frames;
    return static_cast<double>(std::max<std::int64_t>(frame, 0)) / decoder_->info.samplerate;
}

void AudioPlayer::setCurrentTime(double seconds) {
    if (!decoder_) return;
    const bool wasPlaying = playing_;
    if (live()) {
        alSourceStop(source_);
        alSourcei(source_, AL_BUFFER, 0);
    }
    // What was queued belongs to the old position, so it is dropped along with the end mark. This
    // also makes play() below reload the loop count.
    queuedFrames_.clear();
    ended_ = false;
    // Negative times go to the start and times past the end to the end; 2.5 seconds at 44100 Hz is
    // frame 110250.
    const auto frame = std::clamp<sf_count_t>(static_cast<sf_count_t>(std::max(seconds, 0.0) * decoder_->info.samplerate),
                                              0, decoder_->info.frames);
    sf_seek(decoder_->file, frame, SEEK_SET);
    if (wasPlaying) {
        // Without this, play() would see a player already running and return before refilling and
        // restarting the source.
        playing_ = false;
        play();
    }
}

double AudioPlayer::deviceCurrentTime() const { return MainLoop::main().clock()->now(); }

void AudioPlayer::pump() {
    if (!playing_ || !live()) return;
    // Refilling comes before the state check, so a source that stopped for lack of data has
    // something to play again by the time it is examined.
    fillQueue();
    // The flag may also come from the fill in play() or prepareToPlay(), in which case the first
    // pump reports it. Slices still queued are cut off.
    if (decodeFailed_) {
        decodeFailed_ = false;
        playing_ = false;
        timer_.cancel();
        alSourceStop(source_);
        const auto description = std::string("the sound data could not be decoded (") + sf_strerror(decoder_->file) + ")";
        if (auto delegate = delegate_.lock())
            delegate->audioPlayerDecodeErrorDidOccur(*this, Error::withDescription(kErrorDomain, 4, description));
        return;
    }
    ALint state = AL_STOPPED;
    alGetSourcei(source_, AL_SOURCE_STATE, &state);
    if (state == AL_PLAYING) return;
    ALint queued = 0, processed = 0;
    alGetSourcei(source_, AL_BUFFERS_QUEUED, &queued);
    alGetSourcei(source_, AL_BUFFERS_PROCESSED, &processed);
    // The end counts only when no data is left to decode and every queued buffer has been played;
    // ended_ alone can be set while several slices are still to be heard.
    if (ended_ && queued == processed) {
        finish(true);
    } else if (queued > processed) {
        alSourcePlay(source_);  // the queue ran dry before a refill: go on
    }
}

// Rewinds and clears all playback state before telling the delegate, so the callback can call
// play() and get a fresh start with the full loop count.
void AudioPlayer::finish(bool successfully) {
    playing_ = false;
    timer_.cancel();
    alSourceStop(source_);
    alSourcei(source_, AL_BUFFER, 0);
    queuedFrames_.clear();
    sf_seek(decoder_->file, 0, SEEK_SET);
    ended_ = false;
    if (auto delegate = delegate_.lock()) delegate->audioPlayerDidFinishPlaying(*this, successfully);
}

// Only informs the delegate; pausing and resuming are left to it. The end is passed on only if the
// beginning found this player playing and play() has not been called to start it again since,
// because that clears interrupted_.
void AudioPlayer::onInterruption(bool began) {
    auto delegate = delegate_.lock();
    if (began) {
        if (!playing_) return;
        interrupted_ = true;
        if (delegate) delegate->audioPlayerBeginInterruption(*this);
    } else if (interrupted_) {
        interrupted_ = false;
        if (delegate) delegate->audioPlayerEndInterruption(*this);
    }
}

}  // namespace platform
