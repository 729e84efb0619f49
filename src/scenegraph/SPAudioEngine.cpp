#include "scenegraph/SPAudioEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "platform/Audio.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/SPSound.h"

namespace {
struct Engine {
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    bool sessionInitialized = false;
    float masterVolume = 1.0f;
};

Engine& engine() {
    static Engine e;
    return e;
}

void interruptionListener(int state) {
    if (state == 1) SPAudioEngine::beginInterruption();
    if (state == 0) SPAudioEngine::endInterruption();
}
}  // namespace

void SPAudioEngine::start(std::uint32_t category) {
    if (engine().device) return;
    if (initAudioSession(category)) initOpenAL();
}

void SPAudioEngine::start() { start(platform::fourCharCode("solo")); }

void SPAudioEngine::stop() {
    auto& e = engine();
    SPSound::releaseAllChannels();
    // Only an engine that ran touches OpenAL: a process that never played keeps it unloaded.
    if (e.context) alcMakeContextCurrent(nullptr);
    platform::AudioOutput::destroyContext(e.context);
    if (e.device) alcCloseDevice(e.device);
    e.context = nullptr;
    e.device = nullptr;
    platform::AudioSession::shared().setActive(false);
}

bool SPAudioEngine::initAudioSession(std::uint32_t category) {
    auto& session = platform::AudioSession::shared();
    auto& e = engine();
    if (!e.sessionInitialized) {
        if (int code = session.initialize(interruptionListener)) {
            platform::logError("Could not initialize audio session: %x", static_cast<unsigned>(code));
            return false;
        }
        e.sessionInitialized = true;
    }
    session.setCategory(category);
    if (int code = session.setActive(true)) {
        platform::logError("Could not activate audio session: %x", static_cast<unsigned>(code));
        return false;
    }
    return true;
}

bool SPAudioEngine::initOpenAL() {
    auto& e = engine();
    alGetError();
    ALCdevice* device = platform::AudioOutput::openDefaultDevice();
    if (!device) {
        platform::logError("Could not open default OpenAL device");
        return false;
    }
    ALCcontext* context = platform::AudioOutput::createContext(device);
    if (!context) {
        platform::logError("Could not create OpenAL context for default device");
        alcCloseDevice(device);
        return false;
    }
    if (!alcMakeContextCurrent(context)) {
        platform::logError("Could not set current OpenAL context");
        platform::AudioOutput::destroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    e.device = device;
    e.context = context;
    alListenerf(AL_GAIN, e.masterVolume);
    return true;
}

void SPAudioEngine::beginInterruption() {
    postNotification(kInterruptionBegan, nullptr);
    if (engine().context) alcMakeContextCurrent(nullptr);
    platform::AudioSession::shared().setActive(false);
}

void SPAudioEngine::endInterruption() {
    auto& e = engine();
    platform::AudioSession::shared().setActive(true);
    if (e.context) {
        alcMakeContextCurrent(e.context);
        alcProcessContext(e.context);
    }
    postNotification(kInterruptionEnded, nullptr);
}

float SPAudioEngine::masterVolume() { return engine().masterVolume; }

void SPAudioEngine::setMasterVolume(float volume) {
    engine().masterVolume = volume;
    if (alcGetCurrentContext()) alListenerf(AL_GAIN, volume);
    postNotification(kMasterVolumeChanged, nullptr);
}

void SPAudioEngine::postNotification(const std::string& name, const std::shared_ptr<platform::Object>& object) {
    platform::NotificationCenter::defaultCenter().post(name, object);
}

bool SPAudioEngine::isRunning() { return engine().device != nullptr; }

ALCdevice* SPAudioEngine::device() { return engine().device; }

void SPAudioEngine::resetForTesting() {
    stop();
    engine().sessionInitialized = false;
    engine().masterVolume = 1.0f;
    platform::AudioSession::shared().resetForTesting();
}
