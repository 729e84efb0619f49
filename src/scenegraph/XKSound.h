#pragma once
// A named ".mp3" sound of the application bundle on a compressed-audio player of its own, for
// key-frame sounds of the kit's animations.
#include <memory>
#include <string>

#include "platform/Audio.h"

class XKSound : public platform::Object {
    PLATFORM_CLASS(XKSound)
public:
    static std::shared_ptr<XKSound> create() { return platform::makeObject<XKSound>(); }
    ~XKSound() override;

    const std::string& name() const { return name_; }
    // A new name loads "<name>.mp3" from the bundle; a sound that cannot be played leaves no player.
    void setName(const std::string& name);

    void play();
    void pause();
    void stop();
    void prepareToPlay();
    // Starts `seconds` from now on the player's clock.
    void playAtTime(double seconds);
    float volume() const;
    void setVolume(float volume);
    float rate() const;
    void setRate(float rate);
    float pan() const;
    void setPan(float pan);
    // Never set by the operations above; kept for callers that read it.
    bool isPlaying() const { return playing_; }
    bool hasPlayer() const { return player_ != nullptr; }

private:
    std::shared_ptr<platform::AudioPlayer> player_;
    std::string name_;
    bool playing_ = false;
};
