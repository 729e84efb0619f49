#pragma once
// src/game/records: the server's records as decoded (player, towns, armies, commanders, items, units,
// world and hexes, guild, event and lockbox records). Above core and data only.
//
// The server's record of the local player: identity (in the shared base), level, guild, account
// flags, resource amounts at the moment of the reply and a few counters. Plain data, replaced
// whole by the next record.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Value.h"
#include "services/RGPlayer.h"

// A double truncated toward zero into 32 bits, held at the edges (NaN as 0).
std::int32_t qvClampToInt32(double value);

class QVPlayerModel : public RGPlayer {
    PLATFORM_CLASS(QVPlayerModel)
public:
    static std::shared_ptr<QVPlayerModel> create() { return platform::makeObject<QVPlayerModel>(); }

    // Aliases of the base's identity strings.
    const std::string& playerId() const { return playerID(); }
    void setPlayerId(std::string v) { setPlayerID(std::move(v)); }
    const std::string& playerName() const { return username(); }
    void setPlayerName(std::string v) { setUsername(std::move(v)); }
    const std::string& friendId() const { return friendID(); }
    void setFriendId(std::string v) { setFriendID(std::move(v)); }

    std::string description() const override;

    std::string wdPlayerId;
    std::string wdGuildId;
    std::int32_t level = 0;
    std::int32_t levelUp = 0;
    std::int32_t experience = 0;
    double totalUnitValueKilled = 0;
    std::int32_t numberOfTowns = 0;
    std::string guildId;
    bool isBanned = false;
    bool isTestAccount = false;
    bool isMuted = false;
    bool isNPC = false;
    // None while the player still has the default name.
    const std::optional<std::string>& nextNameChangeTime() const { return nextNameChangeTime_; }
    std::string nextNameChangeTimeText() const { return nextNameChangeTime_.value_or(std::string()); }
    // An empty time (how a null arrives) means none.
    void setNextNameChangeTime(std::string time) {
        if (time.empty())
            nextNameChangeTime_.reset();
        else
            nextNameChangeTime_ = std::move(time);
    }
    void clearNextNameChangeTime() { nextNameChangeTime_.reset(); }

    // The dictionary as received, and the amounts read from it by resource type number (1 to 7;
    // slot 0 takes keys that are not numbers). Types missing from the dictionary keep their amount.
    const platform::Dictionary& resources() const { return resources_; }
    void setResources(platform::Dictionary resources);
    // The amount of one type; 0 for a type outside 0 to 7.
    std::int32_t resourceAmount(std::int32_t resourceType) const;

    std::int32_t homeHexX = 0;
    std::int32_t homeHexY = 0;
    std::int32_t netPowerRate = 0;
    std::int32_t unitStarvationDelta = 0;
    std::int32_t legacyMoney = 0;
    std::int8_t immunityType = 0;
    std::int32_t resourceAmounts[8] = {};

private:
    platform::Dictionary resources_;
    std::optional<std::string> nextNameChangeTime_;
};
