#pragma once
// One stack of the player's inventory as the server sends it; what kind of item it is comes from
// its static item row.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"

class QVItemStaticObject;

class QVDailyRewardStaticObject;

class QVItem : public platform::Object {
    PLATFORM_CLASS(QVItem)
public:
    static std::shared_ptr<QVItem> create() { return platform::makeObject<QVItem>(); }
    // The items a day of the daily reward gives, in the row's order; rows naming an unknown item or
    // a count that is not a number are left out.
    static std::vector<std::shared_ptr<QVItem>> dailyRewards(const QVDailyRewardStaticObject& row);
    // The inventory key: one stack per player and kind of item.
    static std::string keyFor(const std::string& playerId, std::int32_t itemType) { return playerId + "_" + std::to_string(itemType); }
    std::string key() const { return keyFor(playerId, itemType); }

    // The row of itemType, looked up on first use and kept (a missing row is asked for again).
    std::shared_ptr<QVItemStaticObject> definition() const;
    // The row's answers; empty, 0 or false without a row.
    std::string displayName() const;
    std::string itemDescription() const;
    std::int32_t category() const;
    std::string categoryName() const;
    std::string imagePath() const;
    bool isBuff() const;
    bool isCrate() const;
    bool isLockbox() const;
    bool isSpeedup() const;
    bool isResource() const;
    bool isMilitary() const;
    bool isCommanderCrate() const;
    bool isCommanderConsumable() const;
    bool isItemCrate() const;
    bool isItemsCategory() const;
    bool isBaseConsumable() const;
    bool isPlayerConsumable() const;
    bool inStore() const;
    bool inGuildStore() const;
    bool isGuildDonatable() const;
    std::int32_t goldCost() const;
    // The rows' order for the inventory menu; items without a row keep their place.
    int displayCompare(const QVItem& other) const;
    std::string description() const override;

    std::int32_t itemType = 0;  // the static item row's id
    std::string playerId;
    std::int32_t itemId = 0;  // the server's id of this inventory entry
    std::int32_t quantity = 0;
    std::int32_t consecutiveDays = 0;  // daily-reward items: the day of the log-in streak

private:
    mutable std::shared_ptr<QVItemStaticObject> definition_;
};
