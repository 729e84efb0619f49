/*
 * Opens and closes the OpenAL device and context and keeps them in step with the platform's audio
 * session. start activates the session first and only then opens OpenAL; stop releases the
 * channels, the context and the device and then deactivates the session. The state is one static
 * Engine record, in which a set device means running. Interruptions detach and reattach the
 * context without closing it, and they and master volume changes are announced as notifications.
 */
#include "scenegraph/SPAudioEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include "platform/Application.h"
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
    // A device that could not be opened is not asked again on every sound: only once the
    // application has resigned and become active again (a headset plugged in meanwhile).
    bool deviceFailed = false;
    bool retryWhenActive = false;
    std::shared_ptr<platform::Object> lifecycleObserver;
};

Engine& engine() {
    static Engine e;
    return e;
}

void interruptionListener(int state) {
    if (state == 1) SPAudioEngine::beginInterruption();
    if (state == 0) SPAudioEngine::endInterruption();
}

void observeLifecycle() {
    auto& e = engine();
    if (e.lifecycleObserver) return;
    e.lifecycleObserver = std::make_shared<platform::Object>();
    auto& center = platform::NotificationCenter::defaultCenter();
    // Resigning arms the retry only if the device had failed, and becoming active then clears the
    // failure; an activation with no resigning before it changes nothing. Neither opens the
    // device, which waits for the next start.
    center.addObserver(e.lifecycleObserver, platform::Application::kWillResignActiveNotification,
                       [](const platform::Notification&) { engine().retryWhenActive = engine().deviceFailed; });
    center.addObserver(e.lifecycleObserver, platform::Application::kDidBecomeActiveNotification, [](const platform::Notification&) {
        auto& e = engine();
        if (e.retryWhenActive) e.deviceFailed = false;
        e.retryWhenActive = false;
    });
}
}  // namespace

void SPAudioEngine::start(std::uint32_t category) {
    auto& e = engine();
    if (e.device || e.deviceFailed) return;
    observeLifecycle();
    // Only an OpenAL failure blocks later starts. A session failure leaves deviceFailed unset, so
    // the next start tries the session again.
    if (initAudioSession(category) && !initOpenAL()) e.deviceFailed = true;
}

void SPAudioEngine::start() { start(platform::fourCharCode("solo")); }

void SPAudioEngine::stop() {
    auto& e = engine();
    SPSound::releaseAllChannels();
    // Only an engine that ran touches OpenAL: a process that never played keeps it unloaded.
    if (e.context) alcMakeContextCurrent(nullptr);
    // The context is destroyed before the device is closed, because alcCloseDevice fails while a
    // device still has contexts.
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
        // Set only on success, so a failed initialize is repeated at the next start; stop leaves
        // it set, and a restart then skips initialize.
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
        platform::logError("Could not open default OpenAL device: sounds are silent until the application is active again");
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
    // Stored only after every step succeeded, and the branches above undo what they opened, so
    // device and context are either both set or both null.
    e.device = device;
    e.context = context;
    // A new context has a listener gain of 1, so a volume set before start, say 0.5, takes effect
    // here.
    alListenerf(AL_GAIN, e.masterVolume);
    return true;
}

void SPAudioEngine::beginInterruption() {
    // Posted before the context is detached, just as endInterruption posts after attaching it
    // again. The device stays stored, so isRunning remains true during an interruption.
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

bool SPAudioEngine::deviceUnavailable() { return engine().deviceFailed; }

ALCdevice* SPAudioEngine::device() { return engine().device; }

void SPAudioEngine::resetForTesting() {
    stop();
    engine().sessionInitialized = false;
    engine().masterVolume = 1.0f;
    engine().deviceFailed = engine().retryWhenActive = false;
    // Without an observer the next start registers the two lifecycle handlers again.
    engine().lifecycleObserver.reset();
    platform::AudioSession::shared().resetForTesting();
}
