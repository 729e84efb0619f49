/*
 * Works out a goal's state from its own fields and its static rows: whether it is active, how long
 * it has left, its progress, rewards and read status. The static rows are looked up on first use
 * and then kept by the goal, and a missing row yields 0, false or empty text. Dates are compared
 * with server time where it is available. The unread and unclaimed counts are shared by all goals
 * and change only when updateUnreadGoals() counts the local player's active goals again.
 */
#include "game/model/QVGoal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVPlayer.h"
#include "kit/QVLocalData.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/XKWeakCollections.h"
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
    // Anything but a list would read as no requirements, a goal complete at once: it is noted.
    i.addProperty(xk::makeProperty<QVGoal, platform::Value>(
        "requirements",
        [](const QVGoal& g) {
            platform::Array out;
            for (const auto& r : g.requirements) out.emplace_back(std::static_pointer_cast<platform::Object>(r));
            return platform::Value(std::move(out));
        },
        [](QVGoal& g, platform::Value v) {
            // Cleared before the check, so a null or malformed value leaves no old requirements
            // behind.
            g.requirements.clear();
            if (!v.isArray()) {
                // Null is taken as an empty list without a note; any other value that is not a
                // list is noted.
                if (!v.isNull()) g.noteMalformed("requirements");
                return;
            }
            // Elements that are not goal requirements are dropped, so the goal can end up with
            // fewer than the list held.
            for (const auto& e : v.array())
                if (auto r = e.isObject() ? std::dynamic_pointer_cast<QVGoalRequirement>(e.object()) : nullptr) g.requirements.push_back(r);
        }));
    XK_PROPERTY(i, QVGoal, icon);
    XK_PROPERTY(i, QVGoal, displayOrder);
    XK_PROPERTY(i, QVGoal, startDate);
    XK_PROPERTY(i, QVGoal, endDate);
    XK_PROPERTY(i, QVGoal, chainId);
    XK_PROPERTY(i, QVGoal, moneyReward);
    XK_PROPERTY(i, QVGoal, xpReward);
    XK_PROPERTY(i, QVGoal, foodReward);
    XK_PROPERTY(i, QVGoal, oilReward);
    XK_PROPERTY(i, QVGoal, ironReward);
    XK_PROPERTY(i, QVGoal, titaniumReward);
    XK_PROPERTY(i, QVGoal, uraniumReward);
    XK_PROPERTY(i, QVGoal, itemRewardJson);
    XK_PROPERTY(i, QVGoal, unlockLevel);
}

// Falls back to the device's clock while there is no timer manager, so results before and after
// its creation can differ.
double serverNow() {
    if (auto timers = QVTimerManager::timerManager()) return timers->serverTime().unixTime();
    return platform::Clock::shared()->wallTime();
}

XKWeakArray<platform::Object>& goalDelegates() {
    // Allocated once and never deleted, so the list stays usable even while other statics are
    // being destroyed at exit.
    static XKWeakArray<platform::Object>* d = new XKWeakArray<platform::Object>;
    return *d;
}

// Clamps instead of wrapping: 2147483648 becomes 2147483647, not a negative number.
std::int32_t saturated(std::int64_t v) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); }

std::int32_t gUnreadGoals = 0;
std::int32_t gUnclaimedRewards = 0;
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGoalRequirement, platform::Object, describeRequirement)
PLATFORM_CLASS_IMPL_WITH(QVGoal, platform::Object, describeGoal)

double QVGoal::timeIntervalSinceGoalStart() const { return serverNow() - startDate; }
// Negative while the goal still runs and positive once it is over. With the time at 1000 and
// endDate at 1600 the result is -600.
double QVGoal::timeIntervalToGoalEnd() const { return serverNow() - endDate; }

bool QVGoal::isActiveNow() const {
    // A regular goal is active whatever its dates and whatever the player's level.
    if (isRegular()) return true;
    auto row = definition();
    // Without a static row the unlock level is 0, and without a player the level is 0, so neither
    // alone makes this check fail for a goal that unlocks at 0.
    const std::int32_t unlockLevel = row ? row->unlockLevel : 0;
    auto player = QVPlayerCommon::localPlayerCommon();
    const std::int32_t level = player ? player->currentLevel() : 0;
    if (level < unlockLevel) return false;
    // A limited goal whose start lies before the row's unlock date is not active, even if its end
    // is still ahead.
    if (isLimited() && startDate < (row ? row->unlockDate : 0)) return false;
    // An interval that does not compare counts as ended.
    return timeIntervalToGoalEnd() <= 0;
}

std::int32_t QVGoal::deltaLimitedTimeLeft() const {
    const double toEnd = timeIntervalToGoalEnd();
    // The second test is needed because a regular goal is active even after its end date. Written
    // as a negation, it also catches a value that does not compare.
    if (!isActiveNow() || !(toEnd <= 0)) return 0;
    const double left = -toEnd;
    // Converting a double beyond the 32-bit range is undefined, hence the cap. Fractions are cut
    // off: 59.9 seconds left gives 59.
    return left >= 2147483647.0 ? 2147483647 : static_cast<std::int32_t>(left);
}

std::shared_ptr<QVGoalRequirementStaticObject> QVGoal::goalRequirementStaticObject() const {
    // Only a found row is kept; after a failed lookup the next call tries again.
    if (!requirementRow_) requirementRow_ = QVGoalRequirementStaticObject::lookupGoalRequirementByGoalId(goalId);
    return requirementRow_;
}

std::uint32_t QVGoal::showMeType() const {
    auto row = goalRequirementStaticObject();
    // The 0 for a missing row looks the same as a row that holds 0, which is true of the other
    // numeric getters here as well.
    return row ? row->showMeType : 0;
}
std::int32_t QVGoal::showMeTargetId() const {
    auto row = goalRequirementStaticObject();
    return row ? row->showMeTargetId : 0;
}
std::int32_t QVGoal::showMeLevel() const {
    auto row = goalRequirementStaticObject();
    return row ? row->showMeLevel : 0;
}
std::int32_t QVGoal::showMeDistanceFromCenter() const {
    auto row = goalRequirementStaticObject();
    return row ? row->showMeDistanceFromCenter : 0;
}
bool QVGoal::showMeIsNpc() const {
    auto row = goalRequirementStaticObject();
    return row && row->showMeIsNpc;
}
bool QVGoal::showMeIsExperimental() const {
    auto row = goalRequirementStaticObject();
    return row && row->showMeIsExperimental;
}
float QVGoal::showMeZoom() const {
    auto row = goalRequirementStaticObject();
    return row ? row->showMeZoom : 0.0f;
}
std::string QVGoal::showMeText() const {
    auto row = goalRequirementStaticObject();
    return row ? row->showMeText : std::string();
}

std::string QVGoal::displayCategory() const {
    auto row = definition();
    return row ? row->displayCategory : std::string();
}
std::int32_t QVGoal::chainStep() const {
    auto row = definition();
    return row ? row->chainStep : 0;
}
std::string QVGoal::limitedText() const {
    auto row = definition();
    return row ? row->limitedText : std::string();
}
std::string QVGoal::limitedTitleText() const {
    auto row = definition();
    return row ? row->limitedTitleText : std::string();
}
std::string QVGoal::tickerText() const {
    auto row = definition();
    return row ? row->tickerText : std::string();
}
double QVGoal::unlockDate() const {
    auto row = definition();
    return row ? row->unlockDate : 0;
}

platform::Dictionary QVGoal::resourceReward() const {
    using platform::Value;
    // All seven keys are present even when the amount is 0. The food amount is filed under
    // "power", so a lookup by "food" finds nothing.
    return platform::Dictionary{{"money", Value(moneyReward)},       {"xp", Value(xpReward)},     {"power", Value(foodReward)},
                                {"oil", Value(oilReward)},           {"iron", Value(ironReward)}, {"titanium", Value(titaniumReward)},
                                {"uranium", Value(uraniumReward)}};
}

std::optional<platform::Dictionary> QVGoal::itemReward() const {
    // Once a result is stored, itemRewardJson is not read again by this method.
    if (itemReward_) return itemReward_;
    if (itemRewardJson.empty()) return itemReward_ = platform::Dictionary{};
    platform::Error error;
    const auto parsed = xkDecodeJsonValue(itemRewardJson, &error);
    // Unreadable text, or JSON that is not a dictionary, gives nullopt, which callers can tell
    // apart from the empty dictionary of a goal without item rewards. The failure is not stored,
    // so each call parses again.
    if (!parsed || !parsed->isDictionary()) return std::nullopt;
    return itemReward_ = parsed->dictionary();
}

std::int32_t QVGoal::amountRequired() const {
    // Summed in 64 bits and clamped at the end: two requirements of 2000000000 each give
    // 2147483647.
    std::int64_t sum = 0;
    for (const auto& r : requirements)
        if (r) sum += r->numRequired;
    return saturated(sum);
}

std::int32_t QVGoal::amountCompleted() const {
    std::int64_t sum = 0;
    for (const auto& r : requirements)
        if (r) sum += r->numCompleted;
    return saturated(sum);
}

bool QVGoal::isRecommended() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    // Compares the object itself, not the id, so another object with the same goalId does not
    // count as recommended.
    return player && player->recommendedGoal().get() == this;
}

std::string QVGoal::debugDescription() const {
    auto row = definition();
    char text[1024];
    // The size limit cuts a long text short but still ends it properly. The row is held in a
    // local, which keeps the name's pointer valid during the call.
    std::snprintf(text, sizeof text,
                  "\n{\nname:%s\ngoalId:%d\ntype:%d\nchainId:%d\nchainStep:%d\nisActiveNow:%d\nisUnread:%d\nrequirementsMet:%d\nisExpired:%d"
                  "\nunlockDate:%f\nstartDate:%f\nendDate:%f\ndeltaLimitedTimeLeft:%d\ntimeIntervalSinceGoalStart:%f\ntimeIntervalToGoalEnd:%f}\n",
                  row ? row->name.c_str() : "(null)", goalId, type, chainId, chainStep(), isActiveNow() ? 1 : 0, isUnread() ? 1 : 0,
                  requirementsMet() ? 1 : 0, isExpired() ? 1 : 0, unlockDate(), startDate, endDate, deltaLimitedTimeLeft(),
                  timeIntervalSinceGoalStart(), timeIntervalToGoalEnd());
    return text;
}

bool QVGoal::requirementsMet() const {
    // Goes by each requirement's claimReward flag, not by its counts, so numCompleted reaching
    // numRequired is not enough. A goal without requirements counts as met.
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
    // The row's displayName is used only when the shared properties exist and enable it; otherwise
    // the plain name is shown.
    return properties && properties->enableGoalDisplayName ? row->displayName : row->name;
}

std::string QVGoal::goalDataObjectKey() const {
    // The player id keeps the read state of several players on one device apart. Player "42" and
    // goal 7 give "42_goals_7".
    return QVPlayerCommon::localPlayerId() + "_goals_" + std::to_string(goalId);
}
std::string QVGoal::localDataKey() const {
    return QVPlayerCommon::localPlayerId() + "_GOAL_COMPLETED_" + std::to_string(goalId);
}
bool QVGoal::isUnread() const { return !QVLocalData::hasDataBeenRead(goalDataObjectKey()); }

void QVGoal::hasBeenViewed() {
    // The order matters: the goal is marked as read, then the counts are renewed, then the
    // delegates are told, so a delegate that asks for unreadGoals() gets the new number.
    QVLocalData::readData(goalDataObjectKey());
    updateUnreadGoals();
    goalDelegates().makeObjectsPerformSelector(&QVGoalDelegate::hasReadChanged);
}

void QVGoal::addDelegate(const std::shared_ptr<platform::Object>& delegate) { goalDelegates().addObject(delegate); }

void QVGoal::updateUnreadGoals() {
    // Reset before the player check, so without a local player both counts read 0 instead of
    // keeping old values.
    gUnreadGoals = 0;
    gUnclaimedRewards = 0;
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    for (const auto& goal : player->activeGoals()) {
        gUnreadGoals += goal->isUnread() ? 1 : 0;
        // Counted whether or not the goal is unread, so one goal can raise both counts.
        gUnclaimedRewards += goal->requirementsMet() ? 1 : 0;
    }
}
// Returns the last count without renewing it; call updateUnreadGoals() first after goals have
// changed.
std::int32_t QVGoal::unreadGoals() { return gUnreadGoals; }
std::int32_t QVGoal::unclaimedRewards() { return gUnclaimedRewards; }
