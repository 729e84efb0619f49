#pragma once
// The sounds scenes start, reached through whatever audio engine the game installs. With none
// installed nothing plays.
#include <memory>
#include <string>

struct QVSceneAudio {
    virtual ~QVSceneAudio() = default;
    // A sound looped on its own channel.
    virtual void playLoopSound(const std::string& /*fileName*/) {}
    virtual void playMusic(const std::string& /*fileName*/) {}

    static std::shared_ptr<QVSceneAudio> shared();
    static void setShared(std::shared_ptr<QVSceneAudio> audio);
};
