#pragma once
// One active goal as the server sends it, joined with its static row: what the local player reads
// of it (completion, activity, priority, read state, the completion key) and the class-wide
// unread and unclaimed counters. The goal menus and the show-me pointers arrive with the goals UI.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Object.h"
#include "platform/Value.h"

class QVGoalStaticObject;

class QVGoalRequirement : public platform::Object {
    PLATFORM_CLASS(QVGoalRequirement)
public:
    static std::shared_ptr<QVGoalRequirement> create() { return std::make_shared<QVGoalRequirement>(); }

    std::int32_t numCompleted = 0;
    std::int32_t numRequired = 0;
    bool claimReward = false;  // the requirement is fulfilled
    std::string type;
    std::string descriptionString;
};

class QVGoal : public platform::Object {
    PLATFORM_CLASS(QVGoal)
public:
    static std::shared_ptr<QVGoal> create() { return std::make_shared<QVGoal>(); }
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
    // What the show-me pointer does for this goal, from its requirement row; 0 for none.
    std::uint32_t showMeType() const;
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

private:
    mutable std::shared_ptr<QVGoalStaticObject> definition_;
};
