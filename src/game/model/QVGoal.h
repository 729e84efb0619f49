#pragma once
// One active goal as the server sends it, joined with its static row and its requirement row: what
// the local player reads of it (completion, activity, rewards, priority, read state, the completion
// key, the show-me pointer) and the class-wide unread and unclaimed counters.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/records/QVCheckedRecord.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVGoalStaticObject;
class QVGoalRequirementStaticObject;

// Told when a goal has been read (the counters changed).
class QVGoalDelegate {
public:
    virtual ~QVGoalDelegate() = default;
    virtual void hasReadChanged() = 0;
};

class QVGoalRequirement : public platform::Object {
    PLATFORM_CLASS(QVGoalRequirement)
public:
    static std::shared_ptr<QVGoalRequirement> create() { return platform::makeObject<QVGoalRequirement>(); }

    std::int32_t numCompleted = 0;
    std::int32_t numRequired = 0;
    bool claimReward = false;  // the requirement is fulfilled
    std::string type;
    std::string descriptionString;
};

class QVGoal : public platform::Object, public QVCheckedRecord {
    PLATFORM_CLASS(QVGoal)
public:
    static std::shared_ptr<QVGoal> create() { return platform::makeObject<QVGoal>(); }
    static platform::Value keyFromGoalId(std::int32_t goalId) { return platform::Value(goalId); }
    platform::Value key() const { return keyFromGoalId(goalId); }

    bool isRegular() const { return type == 0; }
    bool isLimited() const { return type == 1; }
    bool isPersonal() const { return type == 2; }
    // Server time against the goal's dates.
    double timeIntervalSinceGoalStart() const;
    double timeIntervalToGoalEnd() const;  // negative while the goal runs
    bool isExpired() const { return timeIntervalToGoalEnd() >= 0; }
    bool isActiveNow() const;
    std::int32_t deltaLimitedTimeLeft() const;
    // Every requirement fulfilled; a goal without requirements is complete.
    bool requirementsMet() const;

    // The static row, looked up on first use (a missing row is asked for again).
    std::shared_ptr<QVGoalStaticObject> definition() const;
    // The goal's requirement row, looked up on first use.
    std::shared_ptr<QVGoalRequirementStaticObject> goalRequirementStaticObject() const;
    // What the show-me pointer does for this goal, from its requirement row; 0 for none.
    std::uint32_t showMeType() const;
    std::int32_t showMeTargetId() const;
    std::int32_t showMeLevel() const;
    std::int32_t showMeDistanceFromCenter() const;
    bool showMeIsNpc() const;
    bool showMeIsExperimental() const;
    float showMeZoom() const;
    std::string showMeText() const;
    // From the definition row.
    std::string displayCategory() const;
    std::int32_t chainStep() const;
    std::string limitedText() const;
    std::string limitedTitleText() const;
    std::string tickerText() const;
    double unlockDate() const;

    // "money", "xp", "power" (the food reward), "oil", "iron", "titanium", "uranium".
    platform::Dictionary resourceReward() const;
    // Item id (text) → quantity; an empty text gives an empty dictionary, a text that is not a
    // JSON object gives none (and is read again next time).
    std::optional<platform::Dictionary> itemReward() const;
    std::int32_t amountRequired() const;
    std::int32_t amountCompleted() const;
    // The very goal the local player recommends.
    bool isRecommended() const;
    std::string imagePath() const { return "images/Goals/" + icon + ".png"; }
    std::string imagePathLarge() const { return "images/Goals/" + icon + "Large.png"; }
    std::string debugDescription() const;
    std::int32_t recommendedPriority() const;
    std::string fbstreamAction() const;
    std::string fbstreamObjectId() const;
    std::string fbstreamObjectType() const;
    std::string displayName() const;

    // Local keys: the goal has been read; its completion growl has been shown.
    std::string goalDataObjectKey() const;
    std::string localDataKey() const;
    bool isUnread() const;
    void hasBeenViewed();

    // Held weakly; told by hasBeenViewed.
    static void addDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Counts over the local player's active goals.
    static void updateUnreadGoals();
    static std::int32_t unreadGoals();
    static std::int32_t unclaimedRewards();

    std::int32_t goalId = 0;
    std::int32_t type = 0;  // 0 regular, 1 limited-time, 2 personal
    std::vector<std::shared_ptr<QVGoalRequirement>> requirements;
    std::string icon;
    std::int32_t displayOrder = 0;
    double startDate = 0;  // Unix seconds, server clock
    double endDate = 0;
    std::int32_t chainId = 0;
    std::int32_t moneyReward = 0, xpReward = 0, foodReward = 0, oilReward = 0, ironReward = 0, titaniumReward = 0, uraniumReward = 0;
    std::string itemRewardJson;
    std::int32_t unlockLevel = 0;  // carried; activity reads the definition's


private:
    mutable std::shared_ptr<QVGoalStaticObject> definition_;
    mutable std::shared_ptr<QVGoalRequirementStaticObject> requirementRow_;
    mutable std::optional<platform::Dictionary> itemReward_;
};
