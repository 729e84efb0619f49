#include "game/model/QVGoal.h"

#include <cmath>

#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVPlayer.h"
#include "kit/QVLocalData.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"

namespace {
void describeRequirement(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGoalRequirement, numCompleted);
    XK_PROPERTY(i, QVGoalRequirement, numRequired);
    XK_PROPERTY(i, QVGoalRequirement, claimReward);
    XK_PROPERTY(i, QVGoalRequirement, type);
    XK_PROPERTY(i, QVGoalRequirement, descriptionString);
}
void describeGoal(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGoal, goalId);
    XK_PROPERTY(i, QVGoal, type);
    XK_PROPERTY(i, QVGoal, requirements);
    XK_PROPERTY(i, QVGoal, icon);
    XK_PROPERTY(i, QVGoal, displayOrder);
    XK_PROPERTY(i, QVGoal, startDate);
    XK_PROPERTY(i, QVGoal, endDate);
    XK_PROPERTY(i, QVGoal, chainId);
}

double serverNow() {
    if (auto timers = QVTimerManager::timerManager()) return timers->serverTime().unixTime();
    return platform::Clock::shared()->wallTime();
}

std::int32_t gUnreadGoals = 0;
std::int32_t gUnclaimedRewards = 0;
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGoalRequirement, platform::Object, describeRequirement)
PLATFORM_CLASS_IMPL_WITH(QVGoal, platform::Object, describeGoal)

double QVGoal::timeIntervalSinceGoalStart() const { return serverNow() - startDate; }
double QVGoal::timeIntervalToGoalEnd() const { return serverNow() - endDate; }

bool QVGoal::isActiveNow() const {
    if (isRegular()) return true;
    auto row = definition();
    const std::int32_t unlockLevel = row ? row->unlockLevel : 0;
    auto player = QVPlayerCommon::localPlayerCommon();
    const std::int32_t level = player ? player->currentLevel() : 0;
    if (level < unlockLevel) return false;
    if (isLimited() && startDate < (row ? row->unlockDate : 0)) return false;
    // An interval that does not compare counts as ended.
    return timeIntervalToGoalEnd() <= 0;
}

std::int32_t QVGoal::deltaLimitedTimeLeft() const {
    const double toEnd = timeIntervalToGoalEnd();
    if (!isActiveNow() || !(toEnd <= 0)) return 0;
    const double left = -toEnd;
    return left >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(left);
}

std::uint32_t QVGoal::showMeType() const {
    auto row = QVGoalRequirementStaticObject::lookupGoalRequirementByGoalId(goalId);
    return row ? row->showMeType : 0;
}

bool QVGoal::requirementsMet() const {
    for (const auto& r : requirements)
        if (r && !r->claimReward) return false;
    return true;
}

std::shared_ptr<QVGoalStaticObject> QVGoal::definition() const {
    if (!definition_) definition_ = XKStaticObject::lookupObjectById<QVGoalStaticObject>(goalId);
    return definition_;
}

std::int32_t QVGoal::recommendedPriority() const {
    auto row = definition();
    return row ? row->recommendedPriority : 0;
}
std::string QVGoal::fbstreamAction() const {
    auto row = definition();
    return row ? row->fbstreamAction : std::string();
}
std::string QVGoal::fbstreamObjectId() const {
    auto row = definition();
    return row ? row->fbstreamObjectId : std::string();
}
std::string QVGoal::fbstreamObjectType() const {
    auto row = definition();
    return row ? row->fbstreamObjectType : std::string();
}
std::string QVGoal::displayName() const {
    auto row = definition();
    if (!row) return {};
    auto properties = QVSharedGameProperties::sharedInstance();
    return properties && properties->enableGoalDisplayName ? row->displayName : row->name;
}

std::string QVGoal::goalDataObjectKey() const {
    return QVPlayerCommon::localPlayerId() + "_goals_" + std::to_string(goalId);
}
std::string QVGoal::localDataKey() const {
    return QVPlayerCommon::localPlayerId() + "_GOAL_COMPLETED_" + std::to_string(goalId);
}
bool QVGoal::isUnread() const { return !QVLocalData::hasDataBeenRead(goalDataObjectKey()); }

void QVGoal::hasBeenViewed() {
    QVLocalData::readData(goalDataObjectKey());
    updateUnreadGoals();
}

void QVGoal::updateUnreadGoals() {
    gUnreadGoals = 0;
    gUnclaimedRewards = 0;
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    for (const auto& goal : player->activeGoals()) {
        gUnreadGoals += goal->isUnread() ? 1 : 0;
        gUnclaimedRewards += goal->requirementsMet() ? 1 : 0;
    }
}
std::int32_t QVGoal::unreadGoals() { return gUnreadGoals; }
std::int32_t QVGoal::unclaimedRewards() { return gUnclaimedRewards; }
