#pragma once
// The scene graph's audio engine: the audio session and one OpenAL device and context, audio
// interruptions and a master volume. Class operations only.
#include <AL/alc.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"


class SPAudioEngine {
public:
    SPAudioEngine() = delete;

    static constexpr const char* kInterruptionBegan = "audioInterruptionBegan";
    static constexpr const char* kInterruptionEnded = "audioInterruptionEnded";
    static constexpr const char* kMasterVolumeChanged = "masterVolumeChanged";

    // Session category, then OpenAL on the default device; nothing when the engine runs, nor
    // after the device failed to open, until the application resigns and becomes active again.
    static void start(std::uint32_t category);
    // start with the solo-ambient category.
    static void start();
    static void stop();
    static bool initAudioSession(std::uint32_t category);
    static bool initOpenAL();

    static void beginInterruption();
    static void endInterruption();

    static float masterVolume();
    static void setMasterVolume(float volume);
    static void postNotification(const std::string& name, const std::shared_ptr<platform::Object>& object);

    static bool isRunning();
    // The last try to open the device failed and it is not tried again yet.
    static bool deviceUnavailable();
    // The open device (tests render a loopback device through it).
    static ALCdevice* device();
    // Stops the engine and forgets the session and the master volume.
    static void resetForTesting();
};
