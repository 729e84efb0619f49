/*
 * Folds a bundle's named factors into one gain and writes it to playing channels. enable only
 * edits the map, so its change reaches them at the next updateVolume, while setVolumeIfSoundType
 * applies its own at once.
 */
#include "scenegraph/QVSoundBundle.h"

#include "platform/ClassInfo.h"
#include "scenegraph/SPSound.h"

PLATFORM_CLASS_IMPL(QVSoundBundle, platform::Object)

void QVSoundBundle::enable(bool enabled) {
    if (enabled)
        volumeModifiers_.erase("disabled");
    else
        volumeModifiers_["disabled"] = 0;
}

float QVSoundBundle::volume() const {
    float v = 1.0f;
    // Factors 0.5 and 0.8 give 0.4, and a single 0 silences the bundle.
    for (const auto& [name, factor] : volumeModifiers_) v *= factor;
    return v;
}

void QVSoundBundle::updateVolume() {
    const float v = volume();
    if (sound_) {
        // A copy: setting a volume runs no callbacks, but the set belongs to the sound.
        const auto channels = sound_->playingChannels();
        for (const auto& channel : channels) channel->setVolume(v);
    }
    for (const auto& channel : loopChannels_) channel->setVolume(v);
}

void QVSoundBundle::setVolumeIfSoundType(float v, const std::string& type) {
    auto it = volumeModifiers_.find(type);
    if (it == volumeModifiers_.end()) return;
    it->second = v;
    updateVolume();
}
