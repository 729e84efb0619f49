#pragma once
// Rows of the small feature tables: daily log-in rewards, start-up popup rules, news popups,
// guild ranks with their permissions, and the sale rules of purchasable bundles.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "services/XKStaticObject.h"


class QVDailyRewardStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVDailyRewardStaticObject)
public:
    static std::shared_ptr<QVDailyRewardStaticObject> create() { return platform::makeObject<QVDailyRewardStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;
    std::string description() const override;

    // New inventory items for this day's rewards; ids the item table lacks, keys that are not
    // integers and counts that are not numbers are left out.

    std::string itemRewardJson;
    std::int32_t day = 0;
    bool isAvailable = false;
};

class QVLoginPopupConfigStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVLoginPopupConfigStaticObject)
public:
    static std::shared_ptr<QVLoginPopupConfigStaticObject> create() { return platform::makeObject<QVLoginPopupConfigStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    std::string type;
    bool contributesToLimit = false;
    std::int32_t minLevel = 0, displayOrder = 0, priority = 0;
    double cooldownHours = 0;
};

class QVGameNewsStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVGameNewsStaticObject)
public:
    static std::shared_ptr<QVGameNewsStaticObject> create() { return platform::makeObject<QVGameNewsStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;
    platform::Dictionary dictionary() const override;

    // The window [start, end], both ends inclusive, by the server clock.
    double endTime() const;
    bool isActive() const;
    static std::shared_ptr<QVGameNewsStaticObject> getCurrentGameNews();

    std::string title, subtitle, body, button;
    double startTime = 0;
    std::int32_t durationHours = 0;
    std::string action;
};

class QVGuildRankStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVGuildRankStaticObject)
public:
    static std::shared_ptr<QVGuildRankStaticObject> create() { return platform::makeObject<QVGuildRankStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    bool isLeader() const { return rankId == 1; }
    // Each tag is looked for anywhere in the permissions text.
    bool isAllowedToChangeRanks() const { return allows("change_rank"); }
    bool isAllowedToDismissMembers() const { return allows("remove_member"); }
    bool isAllowedToAcceptJoinRequests() const { return allows("accept_join_request"); }
    bool isAllowedToDeleteMessages() const { return allows("update_wall"); }
    bool isAllowedToDeclareWarInWD() const { return allows("declare_war"); }
    bool isAllowedToSendStrongholdArmyHome() const { return allows("send_stronghold_army_home"); }

    // The rank with the highest rank order (rebuilt after the rows are replaced).
    static std::shared_ptr<QVGuildRankStaticObject> lowestRank();

    std::int32_t rankId = 0, rankOrder = 0;
    std::string rankTag, rankDescription, permissions;
    bool hasPermissions = false;
    bool isDefault = false;

private:
    bool allows(const char* tag) const { return hasPermissions && permissions.find(tag) != std::string::npos; }
};

class QVCommerceBundleStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVCommerceBundleStaticObject)
public:
    static std::shared_ptr<QVCommerceBundleStaticObject> create() { return platform::makeObject<QVCommerceBundleStaticObject>(); }
    void initWithDictionary(const platform::Dictionary& row) override;

    static std::vector<std::shared_ptr<QVCommerceBundleStaticObject>> getAllObjectsByGroupId(std::int32_t groupId);

    std::int32_t commerceProductId = 0, minUserAge = 0, maxUserAge = 0, minLevel = 0, maxLevel = 0;
    std::int32_t purchaseCooldownDays = 0, maxPerWorldPurchasable = 0, unlockCooldownDays = 0, spendCooldownDays = 0;
    std::int32_t maxGlobalPurchasable = 0;
    bool allowSpenders = false;
    double unlockDurationHours = 0;
    bool isAvailable = false, allowNonSpenders = false;
    double unlockDate = 0;
    bool expireNotificationEnabled = false;
    std::string expireNotificationText;
    double expireNotificationRemainingHours = 0;
};
