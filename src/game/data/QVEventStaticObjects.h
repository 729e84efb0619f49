#pragma once
// Rows of the timed event tables: lockbox events, loot events and the loot events' popups. An
// event runs strictly between its start and its end by the server clock; when several run, the
// one that ends first is the current one.
#include <cstdint>
#include <memory>
#include <string>

#include "services/XKStaticObject.h"

// The time operations both event tables share.
class QVTimedEventRow : public XKStaticObject {
    PLATFORM_CLASS(QVTimedEventRow)
public:
    static std::shared_ptr<QVTimedEventRow> create() { return platform::makeObject<QVTimedEventRow>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The server's Unix time now (the timer manager's server clock; the system clock without one).
    static double now();
    bool isActiveNow() const;
    // Seconds left, never below zero; before the start it is more than the whole length.
    double timeLeft() const;
    double expireTime() const;

    double startDate = 0;      // Unix seconds
    double durationHours = 0;  // may be fractional

protected:
    // The running row of `rows` that ends first; the earliest listed among equal ends.
    template <class T>
    static std::shared_ptr<T> firstToEnd(const std::vector<std::shared_ptr<T>>& rows) {
        std::shared_ptr<T> best;
        for (const auto& r : rows)
            if (r->isActiveNow() && (!best || r->expireTime() < best->expireTime())) best = r;
        return best;
    }
};

class QVLockboxEventStaticObject : public QVTimedEventRow {
    PLATFORM_CLASS(QVLockboxEventStaticObject)
public:
    static std::shared_ptr<QVLockboxEventStaticObject> create() { return platform::makeObject<QVLockboxEventStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    // The lockbox event running now, or null.
    static std::shared_ptr<QVLockboxEventStaticObject> activeEvent();

    std::int32_t noviceLockpickKitMoneyCostPerLevel = 0;
    std::int32_t noviceLockpickKitGoldCost = 0;
    std::int32_t expertLockpickKitMoneyCostPerLevel = 0;
    std::int32_t expertLockpickKitGoldCost = 0;
    std::int32_t masterLockpickKitMoneyCostPerLevel = 0;
    std::int32_t masterLockpickKitGoldCost = 0;
    std::int32_t lockboxId = 0;  // the item type of the event's lockbox
    bool isLockboxCooldownCostPerHour = false;
    std::int32_t lockboxCooldownGoldCost = 0;
    std::int32_t tokenId = 0;
    std::string welcomeHeader1;
    std::string welcomeDescription1;
    std::string helpDescription;
    std::string descriptionString;
};

class QVLootEventPopupStaticObject;

class QVLootEventStaticObject : public QVTimedEventRow {
    PLATFORM_CLASS(QVLootEventStaticObject)
public:
    static std::shared_ptr<QVLootEventStaticObject> create() { return platform::makeObject<QVLootEventStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // The available loot event running now, or null.
    static std::shared_ptr<QVLootEventStaticObject> activeEvent();
    // This event's popup row, or null.
    std::shared_ptr<QVLootEventPopupStaticObject> popupConfig() const;

    std::int32_t eventId = 0;
};

class QVLootEventPopupStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVLootEventPopupStaticObject)
public:
    static std::shared_ptr<QVLootEventPopupStaticObject> create() { return platform::makeObject<QVLootEventPopupStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    std::int32_t eventId = 0;
    std::string baseCacheKey;
    std::string popupTitle;
    std::string popupSubtitle;
    std::string popupDescription;
    std::string button;
    std::string itemRewardJson;  // a JSON array of item ids
    std::string action;          // "gold_store", or "item_store/<item name>"
};
