// The local player's inventory, buffs and research, the resource simulation between replies and
// the goals.
#include <algorithm>
#include <cmath>
#include <limits>

#include "game/session/QVSocialNetworkAccount.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVStaticObject.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVGoal.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVItem.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVTech.h"
#include "game/records/QVUnit.h"
#include "game/session/QVExternalServices.h"
#include "kit/DynamicStrings.h"
#include "kit/QVLocalData.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
// Guards the fixed-size resource arrays: an index has to pass this before it is used to read or
// write them.
bool validResourceType(std::int32_t t) { return t >= 0 && t < QVPlayerCommon::kResourceTypes; }

// The static buff rows of the active buffs, in list order, that pass a test.
template <class Test>
std::vector<std::shared_ptr<QVBuffStaticObject>> buffRows(const std::optional<std::vector<std::shared_ptr<QVActiveBuff>>>& buffs,
                                                          Test test) {
    // Two active buffs with the same buffId put the same row in the list twice, so their ratios
    // add up. Null buffs and ids without a static row are skipped, and an unset list gives no
    // rows.
    std::vector<std::shared_ptr<QVBuffStaticObject>> rows;
    if (!buffs) return rows;
    for (const auto& buff : *buffs) {
        auto row = buff ? XKStaticObject::lookupObjectById<QVBuffStaticObject>(buff->buffId) : nullptr;
        if (row && test(*row)) rows.push_back(row);
    }
    return rows;
}

// floor(amount / cost) as a count, held at the 32-bit edges (NaN as 0).
std::int32_t affordable(float amount, float cost) { return qvClampToInt32(std::floor(amount / cost)); }
}  // namespace

// --- inventory ------------------------------------------------------------------------------------

void QVPlayerCommon::updateItems(const platform::Dictionary& items) {
    // The dictionary replaces the whole inventory: an item that is absent from it is gone
    // afterwards.
    inventory_.clear();
    for (const auto& [key, value] : items) {
        auto item = value.isObject() ? std::dynamic_pointer_cast<QVItem>(value.object()) : nullptr;
        // Stacks of zero or less are not stored, so a lookup gives null for a used-up item and
        // callers need no separate quantity test.
        if (item && item->quantity > 0) inventory_[key] = item;
    }
    // Delegates get the dictionary as it came, including entries that were left out of inventory_
    // above.
    tellDelegates(&QVPlayerCommonDelegate::itemsChanged, items);
}

std::vector<std::shared_ptr<QVItem>> QVPlayerCommon::items() const {
    std::vector<std::shared_ptr<QVItem>> out;
    for (const auto& [key, item] : inventory_) out.push_back(item);
    return out;
}

std::shared_ptr<QVItem> QVPlayerCommon::itemForItemType(std::int32_t itemType) const {
    // Finds the item only if updateItems stored it under the same key that QVItem::keyFor builds
    // from this player's id and the item type.
    auto it = inventory_.find(QVItem::keyFor(playerId(), itemType));
    return it == inventory_.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<QVItem>> QVPlayerCommon::itemsForItemCategory(std::int32_t category) const {
    std::vector<std::shared_ptr<QVItem>> out;
    for (const auto& [key, item] : inventory_)
        if (item->category() == category) out.push_back(item);
    return out;
}

std::vector<std::shared_ptr<QVItem>> QVPlayerCommon::itemsForItemCategory(std::int32_t category, std::int32_t itemType) const {
    std::vector<std::shared_ptr<QVItem>> out;
    for (const auto& [key, item] : inventory_)
        if (item->category() == category && item->itemType == itemType) out.push_back(item);
    return out;
}

// --- buffs and research -----------------------------------------------------------------------------

void QVPlayerCommon::updateActiveBuffs(const std::vector<std::shared_ptr<QVActiveBuff>>& buffs) {
    activeBuffs_ = buffs;
    // Has to come before the delegates are told, or one that asks for a multiplier in its callback
    // would get the value of the old buffs.
    invalidateBuffCaches();
    tellDelegates(&QVPlayerCommonDelegate::activeBuffsChanged);
}

// Counts active buffs with this id, so three running copies give 3. No list yet counts as 0.
std::int32_t QVPlayerCommon::quantityOfBuff(std::int32_t buffId) const {
    if (!activeBuffs_) return 0;
    return static_cast<std::int32_t>(
        std::count_if(activeBuffs_->begin(), activeBuffs_->end(), [&](const auto& b) { return b && b->buffId == buffId; }));
}

bool QVPlayerCommon::hasResearchedTech(std::int32_t techId) const { return techMap_.contains(techId); }

// Merges the techs into techMap_ and removes none, so a partial list is enough. Service type 1
// stores them without sound or alert.
void QVPlayerCommon::updatePlayerTechs(const std::vector<std::shared_ptr<QVTech>>& techs, int serviceType) {
    for (const auto& tech : techs) {
        if (!tech) continue;
        // This test must run before the tech is stored below; afterwards every tech would look
        // known and nothing would be announced. A repeated id in one list is announced once for
        // the same reason.
        if (serviceType != 1 && !techMap_.contains(tech->techId)) {
            QVAbstractAudio::playFrameworkFriendlySound(kResearchCompletedSound);
            QVAlertEvent::broadcastAlert(kit::translateString("Research completed"));
        }
        techMap_[tech->techId] = tech;
    }
    // Delegates and listeners are told on every call, even when the list was empty or held only
    // known techs.
    tellDelegates(&QVPlayerCommonDelegate::playerTechsChanged);
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kResearchCompletedEvent));
}

// Ratios are added, not compounded: 0.2 and 0.1 give 1.3, where multiplying would give 1.32. No
// rows give the neutral 1.0.
float QVPlayerCommon::multiplierForBuffStaticObjects(const std::vector<std::shared_ptr<QVBuffStaticObject>>& rows) {
    double sum = 0;
    for (const auto& row : rows) sum += row->ratioIncrease();
    return static_cast<float>(sum + 1.0);
}

float QVPlayerCommon::buffedMultiplierForEffectType(std::int32_t effectType) const {
    if (effectType < 0 || effectType >= kEffectTypes) return 1.0f;
    // Zero marks a slot that has not been worked out. It can serve as the mark because a player
    // without matching buffs gets 1.0; a true result of zero would merely be worked out again on
    // each call.
    float& cached = cachedBuffs_[effectType];
    if (cached == 0) cached = multiplierForBuffStaticObjects(buffRows(activeBuffs_, [&](const auto& r) { return r.effectType == effectType; }));
    return cached;
}

float QVPlayerCommon::buffedResourceProductionMultiplierForResourceType(std::int32_t resourceType) const {
    if (!validResourceType(resourceType)) return 1.0f;
    // Same scheme as cachedBuffs_, with one slot per resource type. Only rows of effect type 9
    // that apply to this resource are summed.
    float& cached = cachedResourceProductionBuffs_[resourceType];
    if (cached == 0)
        cached = multiplierForBuffStaticObjects(
            buffRows(activeBuffs_, [&](const auto& r) { return r.effectType == 9 && r.appliesToResource(resourceType); }));
    return cached;
}

// The cache is keyed by unit id alone, so each effect type needs a cache of its own. Passing one
// cache with two effect types would hand back the first type's multiplier for the second.
float QVPlayerCommon::buffedMultiplierForUnit(std::optional<std::map<std::int32_t, float>>& cache, std::int32_t effectType,
                                              std::int32_t unitId) const {
    if (!cache) cache.emplace();
    if (auto it = cache->find(unitId); it != cache->end()) return it->second;
    const float m = multiplierForBuffStaticObjects(
        buffRows(activeBuffs_, [&](const auto& r) { return r.effectType == effectType && r.appliesToUnitId(unitId); }));
    (*cache)[unitId] = m;
    return m;
}

float QVPlayerCommon::buffedDamageMultiplierWithoutTechsForUnitId(std::int32_t unitId) const {
    return buffedMultiplierForUnit(damageBuffsPerUnit_, 1, unitId);
}
float QVPlayerCommon::buffedHealthMultiplierWithoutTechsForUnitId(std::int32_t unitId) const {
    return buffedMultiplierForUnit(healthBuffsPerUnit_, 2, unitId);
}

namespace {
// An unknown unit gives type 0. In techBuffPercentOfType that matches just the entry that applies
// to all types, so such a unit still gets the general bonus.
std::int32_t unitTypeOf(std::int32_t unitId) {
    auto row = QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId);
    return row ? row->unitTypeId : 0;
}
}  // namespace

// Active buffs and techs multiply each other, unlike buffs among themselves: a buff multiplier of
// 1.2 and a tech bonus of 0.5 give 1.2 * 1.5 = 1.8.
float QVPlayerCommon::buffedDamageMultiplierForUnitId(std::int32_t unitId) const {
    const double tech = techBuffPercentOfType("damage", unitTypeOf(unitId));
    return static_cast<float>(static_cast<double>(buffedDamageMultiplierWithoutTechsForUnitId(unitId)) * (tech + 1.0));
}
float QVPlayerCommon::buffedHealthMultiplierForUnitId(std::int32_t unitId) const {
    const double tech = techBuffPercentOfType("health", unitTypeOf(unitId));
    return static_cast<float>(static_cast<double>(buffedHealthMultiplierWithoutTechsForUnitId(unitId)) * (tech + 1.0));
}
// Capacity depends on techs alone; active buffs play no part here.
float QVPlayerCommon::buffedCapacityMultiplierForUnitId(std::int32_t unitId) const {
    return techBuffPercentOfType("capacity", unitTypeOf(unitId)) + 1.0f;
}

// Builds category, then unit type, then the best bonus among researched techs. Bonuses of the same
// category and type do not add up: 0.1 and 0.25 leave 0.25.
void QVPlayerCommon::fillUnitTypeBuffMap() const {
    for (const auto& row : XKStaticObject::getAllObjectsByClass<QVTechStaticObject>()) {
        const char* category = nullptr;
        switch (row->techCategory) {
        case 1: category = "damage"; break;
        case 2: category = "health"; break;
        case 3: category = "building_damage"; break;
        case 4: category = "capacity"; break;
        default: continue;
        }
        auto& byType = unitTypeBuffMap_[category];
        if (hasResearchedTech(row->objectID)) {
            // A new entry starts at 0 and is only ever raised, so running the fill again over the
            // same techs changes nothing.
            float& best = byType[std::to_string(row->typeId)];
            if (best < row->buffPercent) best = row->buffPercent;
        }
    }
}

float QVPlayerCommon::techBuffPercentOfType(const std::string& category, std::int32_t unitTypeId) const {
    // Refilled on every lookup, so a tech that updatePlayerTechs has just stored counts at once.
    // This is why the tech bonus stays out of the per-unit caches, which are dropped only when the
    // active buffs change.
    fillUnitTypeBuffMap();
    auto it = unitTypeBuffMap_.find(category);
    if (it == unitTypeBuffMap_.end()) return 0;
    // An entry for unit type 0 applies to every type and wins over the type's own.
    if (auto all = it->second.find("0"); all != it->second.end()) return all->second;
    auto own = it->second.find(std::to_string(unitTypeId));
    return own == it->second.end() ? 0 : own->second;
}

// Any further cache derived from activeBuffs_ has to be cleared here too. The arrays go back to
// their zero mark, while the per-unit maps are dropped and created again on demand.
void QVPlayerCommon::invalidateBuffCaches() {
    std::fill(std::begin(cachedBuffs_), std::end(cachedBuffs_), 0.0f);
    std::fill(std::begin(cachedResourceProductionBuffs_), std::end(cachedResourceProductionBuffs_), 0.0f);
    damageBuffsPerUnit_.reset();
    healthBuffsPerUnit_.reset();
}

// --- resources between replies ------------------------------------------------------------------------

double QVPlayerCommon::clientNow() { return platform::Clock::shared()->wallTime(); }

void QVPlayerCommon::updateResources(const platform::Value& reply) {
    const platform::Value* v = reply.find("player");
    auto record = v && v->isObject() ? std::dynamic_pointer_cast<QVPlayerModel>(v->object()) : nullptr;
    // A reply without a player record keeps the former amounts together with their time, so the
    // simulation carries on from the old baseline.
    if (!record) return;
    for (std::int32_t t = 0; t < kResourceTypes; ++t) baseResourceAmounts_[t] = static_cast<float>(record->resourceAmount(t));
    // Amounts and time form a pair: getSimulatedResourceAmount counts the hours from this moment,
    // so setting one without the other would credit production twice or lose some.
    baseResourceTime_ = clientNow();
}

// Takes a snapshot of rates and caps for the simulation. A change to the buildings has no effect
// on simulated amounts until this runs again.
void QVPlayerCommon::recalculateResourceSimulationRate() { getResourceRates(resourceRates_, resourceCap_); }

// The common player has no production or storage; QVPlayer adds that of its buildings on top of
// these zeros.
void QVPlayerCommon::getResourceRates(float rates[kResourceTypes], float caps[kResourceTypes]) const {
    std::fill(rates, rates + kResourceTypes, 0.0f);
    std::fill(caps, caps + kResourceTypes, 0.0f);
}

void QVPlayer::getResourceRates(float rates[kResourceTypes], float caps[kResourceTypes]) const {
    // Clears both arrays first. The loop below only adds, so without this a second run into the
    // same members would double every rate and cap.
    QVPlayerCommon::getResourceRates(rates, caps);
    for (const auto& b : buildings()) {
        const std::int32_t harvested = qvWire(b->resourceHarvested());
        // The harvested type is used as an array index, so one out of range is logged and skipped.
        // The building's storage still counts towards the caps below.
        if (validResourceType(harvested))
            rates[harvested] += b->currentResourceHarvestRate();
        else
            platform::logWarning("QVPlayer: building %d harvests resource type %d; its rate is left out", b->buildingId(), harvested);
        // Storage adds up over the buildings: two that hold 500 and 300 of a type give a cap of
        // 800.
        for (std::int32_t j = 0; j < kResourceTypes; ++j) caps[j] += b->resourceStorageAmountForType(j, b->upgradeRank());
    }
}

float QVPlayerCommon::baseResourceAmount(std::int32_t t) const { return validResourceType(t) ? baseResourceAmounts_[t] : 0; }

// Extends the last known amount by the net hourly rate. With a base of 100, a rate of 60 and half
// an hour gone the result is 130, or 120 if the cap is 120.
float QVPlayerCommon::getSimulatedResourceAmount(std::int32_t t) const {
    if (!validResourceType(t)) return 0;
    const float base = baseResourceAmounts_[t];
    const float cap = resourceCap_[t];
    const float consumption = t == 6 ? getUnitsPowerConsumptionRate() : 0.0f;
    // Units draw on type 6 only. It is draining when they use more than the buildings produce, and
    // only then can an amount above the cap fall.
    const bool draining = t == 6 && resourceRates_[6] < consumption;
    // A stock above the cap is kept as it is, neither growing nor cut: a base of 1500 with a cap
    // of 1000 stays 1500.
    if (!draining && base > cap) return base;
    const float rate = resourceRates_[t] - consumption;
    // Both the difference and the divisor are negative, so the hours come out positive: 1800
    // seconds after the baseline gives -1800 / -3600 = 0.5. Without a baseline time no hours pass
    // and the base amount stands.
    const double hours = baseResourceTime_ ? (*baseResourceTime_ - clientNow()) / -3600.0 : 0.0;
    const float amount = static_cast<float>(static_cast<double>(base) + static_cast<double>(rate) * hours);
    // Lets an overfull stock run down step by step, where the clamp below would drop it to the cap
    // at once. Base 1500, cap 1000, rate 100 and consumption 300 give 1300 after one hour.
    if (draining && base > cap) return std::max(amount, 0.0f);
    return std::max(0.0f, std::min(amount, cap));
}

float QVPlayerCommon::getUnitsPowerConsumptionRate() const {
    // Summed anew from the units on each call, whereas the production rates are a snapshot, so a
    // change in the units shows up at once.
    float sum = 0;
    for (const auto& u : units()) sum += u->powerConsumed();
    return sum;
}

float QVPlayerCommon::getMaxResourceAmount(std::int32_t t) const { return validResourceType(t) ? resourceCap_[t] : 0; }
float QVPlayerCommon::getResourceOutputRate(std::int32_t t) const { return validResourceType(t) ? resourceRates_[t] : 0; }

// The scarcest resource decides: enough oil for 10 and enough iron for 5 gives 5. Costs of zero
// are skipped, which also avoids dividing by zero, and if none of the listed costs is above zero
// the result is the largest 32-bit integer.
std::int32_t QVPlayerCommon::getMaxUnitTrainAmount(const QVUnitStaticObject& unit) const {
    std::int32_t most = std::numeric_limits<std::int32_t>::max();
    const std::pair<std::int32_t, float> costs[] = {{2, unit.oilCost()}, {1, unit.ironCost()}, {4, unit.uraniumCost()}, {3, unit.titaniumCost()}};
    for (const auto& [type, cost] : costs)
        if (cost > 0) most = std::min(most, affordable(getSimulatedResourceAmount(type), cost));
    return most;
}

// Returns the reason for the first resource that cannot pay for a single unit, or nothing if none
// falls short. The order of the table decides which reason is given when several are short, with
// gold first.
std::optional<std::string> QVPlayerCommon::insufficientResourcesToTrain(const QVUnitStaticObject& unit) const {
    const std::tuple<float, std::int32_t, const char*> checks[] = {
        {static_cast<float>(unit.goldCost), 7, "NOT_ENOUGH_GOLD"}, {unit.titaniumCost(), 3, "INSUFFICIENT_TITANIUM"},
        {unit.uraniumCost(), 4, "INSUFFICIENT_URANIUM"},          {unit.ironCost(), 1, "INSUFFICIENT_IRON"},
        {unit.oilCost(), 2, "INSUFFICIENT_OIL"},                  {unit.moneyCost(), 5, "INSUFFICIENT_MONEY"}};
    for (const auto& [cost, type, reason] : checks)
        if (cost > 0 && affordable(getSimulatedResourceAmount(type), cost) == 0) return std::string(reason);
    return std::nullopt;
}

// --- goals ------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVGoal>> QVPlayerCommon::activeGoals() const {
    std::vector<std::shared_ptr<QVGoal>> out;
    for (const auto& [key, goal] : activeGoals_) out.push_back(goal);
    return out;
}

// Having opened the goals menu silences this until updateGoals clears the flag for a new or newly
// completed goal.
bool QVPlayerCommon::newGoalsAvailable() const {
    if (userHasViewedGoalsSinceLastGoalAdded_) return false;
    for (const auto& [key, g] : activeGoals_)
        if (g->isUnread() || g->requirementsMet()) return true;
    return false;
}

bool QVPlayerCommon::hasUnreadLimitedGoals() const {
    if (userHasViewedGoalsSinceLastGoalAdded_) return false;
    for (const auto& [key, g] : activeGoals_)
        if (g->isLimited() && !g->isExpired() && g->isUnread()) return true;
    return false;
}

// Asks whether such goals exist, not whether they are news, so the viewed flag plays no part here.
bool QVPlayerCommon::hasLimitedGoals() const {
    for (const auto& [key, g] : activeGoals_)
        if (g->isLimited() && !g->isExpired()) return true;
    return false;
}

bool QVPlayerCommon::hasUnreadPersonalGoals() const {
    if (userHasViewedGoalsSinceLastGoalAdded_) return false;
    for (const auto& [key, g] : activeGoals_)
        if (g->isPersonal() && !g->isExpired() && g->isUnread()) return true;
    return false;
}

bool QVPlayerCommon::hasPersonalGoals() const {
    for (const auto& [key, g] : activeGoals_)
        if (g->isPersonal() && !g->isExpired()) return true;
    return false;
}

// Picks the limited or personal goal with the least time left. On a tie the earlier one in the
// list stays, and null means that no goal qualifies.
std::shared_ptr<QVGoal> QVPlayerCommon::getPrimaryLimitedGoalForPopup() const {
    std::shared_ptr<QVGoal> best;
    for (const auto& [key, g] : activeGoals_) {
        if (!(g->isLimited() || g->isPersonal()) || !g->isActiveNow() || g->isExpired()) continue;
        auto row = g->definition();
        // A goal without a static definition is not suppressed and can still be chosen.
        if (row && row->suppressLimitedLoginPopup) continue;
        if (!best || g->deltaLimitedTimeLeft() < best->deltaLimitedTimeLeft()) best = g;
    }
    return best;
}

void QVPlayerCommon::userOpenedGoalsMenu() {
    // Opening the menu again changes nothing, so the delegates are not told a second time.
    if (userHasViewedGoalsSinceLastGoalAdded_) return;
    userHasViewedGoalsSinceLastGoalAdded_ = true;
    tellDelegates(&QVPlayerCommonDelegate::goalsChanged);
}

void QVPlayerCommon::updateGoals(const platform::Value& reply, int serviceType) {
    const platform::Value* goals = reply.find("goals");
    if (!goals || !goals->isDictionary()) return;
    const platform::Value* list = goals->find("active_goals");
    const bool hasList = list && list->isArray();
    // The recommendation is chosen afresh from the new list; otherwise a goal that has since gone
    // could keep its place through a better priority.
    if (hasList) recommendedGoal_.reset();
    // Looks in the goals of the previous update. activeGoals_ must stay untouched until the loop
    // is done, since finding new and newly completed goals rests on comparing the two.
    auto stored = [&](const platform::Value& key) -> std::shared_ptr<QVGoal> {
        for (const auto& [k, g] : activeGoals_)
            if (k == key) return g;
        return nullptr;
    };
    std::vector<std::pair<platform::Value, std::shared_ptr<QVGoal>>> next;
    if (hasList) {
        for (const auto& e : list->array()) {
            auto goal = e.isObject() ? std::dynamic_pointer_cast<QVGoal>(e.object()) : nullptr;
            if (!goal) {
                platform::logWarning("QVPlayer: an entry of \"active_goals\" is not a goal; skipped");
                continue;
            }
            if (!goal->wellFormed()) {
                // Read as it came it would count as complete and offer its reward.
                platform::logWarning("QVPlayer: goal %d left out: its \"%s\" is malformed", goal->goalId, goal->malformedText().c_str());
                continue;
            }
            auto before = stored(goal->key());
            if (goal->requirementsMet() && serviceType != 1) {
                // Announces only the step from unmet, or unknown, to met. A goal that was already
                // met last time passes quietly.
                if (!before || !before->requirementsMet()) {
                    showGrowlNotificationIfNeededWithGoal(goal);
                    userHasViewedGoalsSinceLastGoalAdded_ = false;
                    auto props = QVSharedGameProperties::sharedInstance();
                    if (props && props->enableFacebookConnect && !goal->fbstreamAction().empty() && !goal->fbstreamObjectId().empty())
                        if (auto account = QVSocialNetworkAccount::shared())
                            account->postGoalCompletedWithAction(goal->fbstreamAction(), goal->fbstreamObjectId(), goal->fbstreamObjectType());
                }
                if (recommendedGoal_ && recommendedGoal_->goalId == goal->goalId) recommendedGoal_.reset();
            }
            if (!before) userHasViewedGoalsSinceLastGoalAdded_ = false;
            const std::int32_t priority = goal->recommendedPriority();
            // The lowest priority number from 1 up wins: 2 replaces 3, and an equal number leaves
            // the earlier goal in place. Goals below 1 or not active now are not recommended.
            if ((!recommendedGoal_ || priority < recommendedGoal_->recommendedPriority()) && goal->isActiveNow() && priority >= 1)
                recommendedGoal_ = goal;
            // One goal per key: a repeated key keeps the later goal.
            auto same = std::find_if(next.begin(), next.end(), [&](const auto& entry) { return entry.first == goal->key(); });
            if (same != next.end())
                same->second = goal;
            else
                next.emplace_back(goal->key(), goal);
        }
    }
    // Swapped in before the delegates are told, so that they read the new goals.
    activeGoals_ = std::move(next);
    tellDelegates(&QVPlayerCommonDelegate::goalsChanged);
    QVGoal::updateUnreadGoals();
}

void QVPlayerCommon::showGrowlNotificationIfNeededWithGoal(const std::shared_ptr<QVGoal>& goal) {
    if (!goal) return;
    const std::string key = goal->localDataKey();
    // The read mark limits the alert to one per key, even when updateGoals takes the goal for
    // newly completed again, as after a reply that left it out.
    if (QVLocalData::hasDataBeenRead(key)) return;
    QVAlertEvent::broadcastAlert(kit::localizeDynamicString("Goal completed: %1$s", {platform::Value(goal->displayName())}));
    QVLocalData::readData(key);
}
