/*
 * Keeps one process-wide audio object behind a mutex and forwards sound requests to whichever
 * object is registered at that moment.
 */
#include "scenegraph/QVAbstractAudio.h"

namespace {
struct Registered {
    std::mutex mutex;
    std::shared_ptr<QVAbstractAudioClassProtocol> audioClass;
};

Registered& registered() {
    static Registered instance;
    return instance;
}
}  // namespace

std::shared_ptr<QVAbstractAudioClassProtocol> QVAbstractAudio::audioClass() {
    std::lock_guard lock(registered().mutex);
    return registered().audioClass;
}

void QVAbstractAudio::setAudioClass(std::shared_ptr<QVAbstractAudioClassProtocol> audioClass) {
    std::lock_guard lock(registered().mutex);
    registered().audioClass = std::move(audioClass);
}

void QVAbstractAudio::playFrameworkFriendlySound(const std::string& fileName) {
    // The pointer is copied under the lock and the sound plays after its release, so replacing the
    // class meanwhile cannot destroy the object in use.
    if (auto audio = audioClass()) audio->playFrameworkFriendlySound(fileName);
}
