#pragma once
// One playback of the media facade: the sound, named volume modifiers ("sound", "music",
// "disabled", and the emitters' "distance_modifier") whose product is the playback volume, and
// the looped channels started for it.
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/Object.h"

class SPSound;
class SPSoundChannel;

class QVSoundBundle : public platform::Object {
    PLATFORM_CLASS(QVSoundBundle)
public:
    static std::shared_ptr<QVSoundBundle> create() { return platform::makeObject<QVSoundBundle>(); }

    // Off sets the "disabled" modifier to 0; on removes it.
    void enable(bool enabled);
    // The product of the modifiers (1 without any).
    float volume() const;
    // Every playing channel of the sound (other bundles' playbacks of it too) and every loop
    // channel of this bundle take volume().
    void updateVolume();
    // Only when the bundle has that modifier: set it to v and updateVolume.
    void setVolumeIfSoundType(float v, const std::string& type);

    const std::shared_ptr<SPSound>& sound() const { return sound_; }
    void setSound(std::shared_ptr<SPSound> sound) { sound_ = std::move(sound); }
    std::map<std::string, float>& volumeModifiers() { return volumeModifiers_; }
    const std::map<std::string, float>& volumeModifiers() const { return volumeModifiers_; }
    std::set<std::shared_ptr<SPSoundChannel>>& loopChannels() { return loopChannels_; }

private:
    std::shared_ptr<SPSound> sound_;
    std::map<std::string, float> volumeModifiers_;
    std::set<std::shared_ptr<SPSoundChannel>> loopChannels_;
};
