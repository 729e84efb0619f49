#pragma once
// The class that plays the UI's sounds. The game registers the media facade at start-up; buttons,
// menus and popups play through it without naming the media class. With none registered nothing
// plays.
#include <memory>
#include <mutex>
#include <string>

class QVAbstractAudioClassProtocol {
public:
    virtual ~QVAbstractAudioClassProtocol() = default;
    // One sound effect by file name with its extension ("claim_reward.aifc").
    virtual void playFrameworkFriendlySound(const std::string& fileName) = 0;
};

class QVAbstractAudio {
public:
    static std::shared_ptr<QVAbstractAudioClassProtocol> audioClass();
    static void setAudioClass(std::shared_ptr<QVAbstractAudioClassProtocol> audioClass);
    // Plays through the registered class, when there is one.
    static void playFrameworkFriendlySound(const std::string& fileName);
};
