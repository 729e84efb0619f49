#pragma once
// The shared base of the player record: the three identity strings. The game's record class
// derives from it; the metadata handler keeps the latest one in the game information.
#include <memory>
#include <string>

#include "platform/Object.h"

class RGPlayer : public platform::Object {
    PLATFORM_CLASS(RGPlayer)
public:
    static std::shared_ptr<RGPlayer> create() { return platform::makeObject<RGPlayer>(); }

    const std::string& playerID() const { return playerID_; }
    void setPlayerID(std::string v) { playerID_ = std::move(v); }
    const std::string& friendID() const { return friendID_; }
    void setFriendID(std::string v) { friendID_ = std::move(v); }
    const std::string& username() const { return username_; }
    void setUsername(std::string v) { username_ = std::move(v); }

    std::string description() const override;

private:
    std::string playerID_, friendID_, username_;
};
