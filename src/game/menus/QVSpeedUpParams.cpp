/*
 * Answers the speed-up menu's questions about one timer, its length, picture, caption and usable
 * items, and sends the requests to shorten or cancel it. One variant reads a building's action,
 * training or research, the other an army's march. slotsForParams() asks either variant which
 * lines to offer, and speedupWithItem() carries out the chosen one. Results travel back through
 * tellSpeedupCompleted() and hideMenu(). Since the menu owns the parameters, methods that may
 * bring it down first take a shared pointer to themselves.
 */
#include "game/menus/QVSpeedUpParams.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/hud/QVBaseHUD.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUnit.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/DynamicStrings.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"

using platform::Value;
using namespace qvspeedup;

PLATFORM_CLASS_IMPL(QVSpeedUpParams, platform::Object)
PLATFORM_CLASS_IMPL(QVBuildingSpeedUpParams, QVSpeedUpParams)
PLATFORM_CLASS_IMPL(QVArmySpeedUpParams, QVSpeedUpParams)
PLATFORM_CLASS_IMPL(QVSpeedUpSlot, platform::Object)

// --- shared figures --------------------------------------------------------------------------------

std::int32_t qvInstantSpeedupMinutes(float seconds) { return platform::saturatingInt32(std::ceil(seconds / 60.0f)); }

// A minute that has begun counts in full: 61 seconds give 2, 60 give 1 and 0 gives 0.
std::int32_t qvInstantSpeedupMinutes(double seconds) { return platform::saturatingInt32(std::ceil(seconds / 60.0)); }

std::int32_t qvInstantSpeedupCost(std::int32_t minutes) {
    auto row = QVInstantSpeedupCostStaticObject::lookupObjectByTime(minutes);
    // A time for which the lookup finds no row is priced at 0.
    return row ? row->goldCost : 0;
}

float qvSpeedUpProgress(double total, double left) {
    // A timer without a known length counts as done; a bar never fills past its ends.
    if (!(total > 0) || std::isnan(left)) return 1.0f;
    // With 200 seconds in total and 50 left the share is 0.75. If 250 were left it would be -0.25,
    // which the clamp raises to 0.
    const double share = (total - left) / total;
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

namespace {
// Read afresh at each call, so a change of the game properties takes effect without a restart of
// the menu.
bool alliedSpeedupEnabled() { return QVSharedGameProperties::current()->enableAlliedSpeedup; }
}  // namespace

// --- base ------------------------------------------------------------------------------------------

void QVSpeedUpParams::requestAlliedSpeedup() {
    if (!alliedSpeedupEnabled()) return;
    auto player = QVPlayerCommon::localPlayerCommon();
    // Help comes from the guild, so a player without one gets an error popup and no request is
    // sent.
    if (!player || !player->hasGuild()) {
        QVErrorPopup::createWithErrorString("NO_ALLIES_FOR_SPEEDUP_HELP")->show();
        return;
    }
    // The subclass supplies the id, a building's or an army's, so the same request serves both.
    // The reply comes back to this object as the delegate.
    QVRequestAlliedSpeedupCommand::requestAlliedSpeedupWithDelegate(shared_from_this(), static_cast<std::uint32_t>(speedupAction),
                                                                    alliedSpeedupEntityId());
}

void QVSpeedUpParams::serviceDidFinishRequestAlliedSpeedup(const Value&) {
    // Keep ourselves alive: dismissing the dialogs lets the menu, our owner, go.
    auto self = shared_from_this();
    // The menu is told first, while it is still there to redraw and show its price.
    tellSpeedupCompleted();
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    // The chat is opened after the dialogs are dismissed, or it would be swept away with them.
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(1, std::nullopt);
}

void QVSpeedUpParams::tellSpeedupCompleted() {
    // Either listener may let go of this object during its call, and the second one is still to be
    // told.
    auto self = shared_from_this();
    // The menu is held in a local for the length of the call, then asked whether it takes such
    // reports; one that does not is passed over.
    auto shown = menu();
    if (auto m = dynamic_cast<QVSpeedupDelegate*>(shown.get())) m->speedupCompleted();
    auto watcher = delegate();
    if (auto d = dynamic_cast<QVSpeedupDelegate*>(watcher.get())) d->speedupCompleted();
}

void QVSpeedUpParams::hideMenu() {
    // Hiding the menu may release the last owner of this object while the method still runs.
    auto self = shared_from_this();
    if (auto m = menu()) m->hide();
}

// --- building --------------------------------------------------------------------------------------

std::shared_ptr<QVBuildingSpeedUpParams> QVBuildingSpeedUpParams::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    // The object must exist under a shared pointer before it can be added as a delegate, so this
    // is done here and not in a constructor. The action is left for the caller to set. With a null
    // building the times are 0, which makes the menu close at its next frame.
    auto params = std::make_shared<QVBuildingSpeedUpParams>();
    params->building = building;
    if (building) building->addDelegate(params);
    return params;
}

double QVBuildingSpeedUpParams::timeTotal() const {
    if (!building) return 0;
    // Training and research run on clocks of their own beside the building's action, so each is
    // read from its own pair of methods.
    switch (speedupAction) {
        case kUnitTrain: return building->unitProductionTotalTime();
        case kResearch: return building->researchTotalTime();
        default: return building->actionTotalTime();
    }
}

double QVBuildingSpeedUpParams::timeLeft() const {
    if (!building) return 0;
    // The cases must match those of timeTotal(), or the bar would set the time left of one timer
    // against the length of another.
    switch (speedupAction) {
        case kUnitTrain: return building->secondsUntilUnitProductionComplete();
        case kResearch: return building->secondsUntilResearchComplete();
        default: return building->secondsUntilActionComplete();
    }
}

std::int32_t QVBuildingSpeedUpParams::speedupType() const {
    // Without a building the type is "none", so the timer is neither absolute nor percentage and
    // no instant finish is offered.
    return building ? QVItemStaticObject::speedUpTypeForSpeedupAction(speedupAction, building->buildingCategory()) : kTypeNone;
}

bool QVBuildingSpeedUpParams::isAbsoluteSpeedup() const { return speedupType() == kAbsolute; }
bool QVBuildingSpeedUpParams::isPercentageSpeedup() const { return speedupType() == kPercentage; }
bool QVBuildingSpeedUpParams::shouldSetProgressBarWarning() const { return building && building->destroyed(); }

std::shared_ptr<QVUnitQueue> QVBuildingSpeedUpParams::queuedEntry() const {
    if (!building || !playerUnit) return nullptr;
    // The entry is matched by its queue id and not by its address, so it is still found if the
    // queue holds new objects. Once the entry has left the queue the result is null.
    for (const auto& entry : building->unitProductionQueue())
        if (entry && entry->queueId == playerUnit->queueId) return entry;
    return nullptr;
}

std::string QVBuildingSpeedUpParams::itemImagePath() const {
    if (!building) return {};
    switch (speedupAction) {
        case kUnitTrain: {
            // Nothing once the production is over (or with no entry shown).
            auto current = building->currentUnitProduction();
            // The picture is that of the unit in production; the queue is searched just to learn
            // whether the shown entry still stands.
            return current && queuedEntry() ? current->imagePath() : std::string();
        }
        case kResearch: {
            auto research = building->techResearch();
            // Each step may come up empty, no research running or an id without a row, and the
            // picture path is then blank.
            auto tech = research ? XKStaticObject::lookupObjectById<QVTechStaticObject>(research->techId) : nullptr;
            return tech ? tech->imagePath() : std::string();
        }
        default: return building->imagePath();
    }
}

std::string QVBuildingSpeedUpParams::itemLabelText() const {
    if (!building) return {};
    switch (speedupAction) {
        case kUnitTrain: {
            auto current = building->currentUnitProduction();
            if (!current || !queuedEntry()) return {};
            // An amount of 1 takes the singular name, 2 or more the plural.
            const std::string name = current->amount < 2 ? current->displayName() : current->plural();
            if (name.empty()) return {};
            // The name is a value of the text, never read as a format.
            return kit::localizeDynamicString("Training %1$d %2$s", {Value(current->amount), Value(name)});
        }
        case kResearch: {
            auto research = building->techResearch();
            auto tech = research ? XKStaticObject::lookupObjectById<QVTechStaticObject>(research->techId) : nullptr;
            return tech ? tech->displayName : std::string();
        }
        default: return building->name();
    }
}

bool QVBuildingSpeedUpParams::speedupItemApplies(const QVItemStaticObject& item) const {
    // Both tables are keyed by the id as text, so item 12 is looked up as "12".
    const std::string key = std::to_string(item.objectID);
    const auto& actions = QVItemStaticObject::speedUpActionTypes();
    auto listed = actions.find(key);
    const std::string actionName = QVItemStaticObject::stringFromSpeedupAction(speedupAction);
    // The item must be listed for this very action; a missing key and an unlisted action are
    // refused alike.
    if (listed == actions.end() || std::find(listed->second.begin(), listed->second.end(), actionName) == listed->second.end())
        return false;
    // The actions from construct to upgrade also depend on the kind of building; the others are
    // decided by the action alone. The test rests on the numeric order of these constants, so an
    // action placed between them would fall under the category check as well.
    if (speedupAction < kConstruct || speedupAction > kUpgrade) return true;
    if (!building) return false;
    const auto& categories = QVItemStaticObject::speedUpBuildingCategories();
    auto served = categories.find(key);
    // For a building action an item without a category list serves no building at all, rather than
    // all of them.
    if (served == categories.end()) return false;
    const std::string category = std::to_string(building->buildingCategory());
    return std::find(served->second.begin(), served->second.end(), category) != served->second.end();
}

void QVBuildingSpeedUpParams::speedupWithItem(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t slotType) {
    if (!building) return;
    const std::int32_t type = speedupType();
    if (type != kAbsolute && type != kPercentage) return;  // a timer the items give no type: nothing at all
    // The building gets this object as the delegate for its reply.
    auto self = sharedAs<QVBuildingSpeedUpParams>();
    switch (slotType) {
        case QVSpeedUpSlot::kItem:
            // The item's own type is sent along, not the type worked out for the timer.
            if (item) building->speedUpWithDelegate(self, item->speedupType, speedupAction, item->objectID);
            break;
        case QVSpeedUpSlot::kInstantFinish:
            // An instant finish has no item, so -1 goes in the place of the item id. On a
            // percentage timer this line does nothing.
            if (type == kAbsolute) building->speedUpWithDelegate(self, kAbsolute, speedupAction, -1);
            break;
        case QVSpeedUpSlot::kGuildHelp: requestAlliedSpeedup(); break;
        default: break;
    }
}

void QVBuildingSpeedUpParams::cancelAction() {
    if (!building) return;
    auto self = sharedAs<QVBuildingSpeedUpParams>();
    switch (speedupAction) {
        case kUnitTrain: {
            // Training is the one action that is confirmed by the player first, as the entry may
            // be gone already and its name and amount go into the question. The other actions are
            // cancelled straight away.
            auto entry = queuedEntry();
            if (!entry) {
                platform::logInfo("Speed-up: no queued training to cancel");
                return;
            }
            platform::Dictionary params{{"title_text", Value(kit::translateString("Are you sure you want to cancel training?"))},
                                        {"body_text", Value(entry->nameAmtString())},
                                        {"yes_text", Value(kit::translateString("YES"))},
                                        {"no_text", Value(kit::translateString("NO"))}};
            // The answer returns through confirmed(), with this object as the dialog's delegate.
            QVGenericConfirmationDialog::createWithParams(std::move(params), self)->show();
            break;
        }
        case kUpgrade: building->cancelUpgradeWithDelegate(self); break;
        case kConstruct: building->cancelConstructWithDelegate(self); break;
        case kRepair: building->cancelRepairWithDelegate(self); break;
        case kDemolish: building->cancelDemolishWithDelegate(self); break;
        case kResearch: building->cancelResearchWithDelegate(self); break;
        default: break;
    }
}

void QVBuildingSpeedUpParams::confirmed(bool yes) {
    if (!yes || !building) return;
    // The entry may have finished while the question was open.
    auto entry = queuedEntry();
    if (!entry) return;
    // The queue id comes from the entry just found, so the request names one that is still in the
    // queue.
    building->cancelTrainUnitsWithDelegate(sharedAs<QVBuildingSpeedUpParams>(), building->buildingId(), entry->queueId);
}

std::int32_t QVBuildingSpeedUpParams::alliedSpeedupEntityId() const { return building ? building->buildingId() : 0; }

void QVBuildingSpeedUpParams::buildingChanged(const std::shared_ptr<QVBuilding>&) {
    if (!building) return;
    // A change of the building closes the menu when the watched action or research has ended.
    // Training is not tested here; the menu's update() closes it when no time is left.
    const bool over = (speedupAction >= kConstruct && speedupAction <= kUpgrade && !building->actionInProgress()) ||
                      (speedupAction == kResearch && !building->researchInProgress());
    if (over) hideMenu();
}

// With the building gone there is no timer left to shorten.
void QVBuildingSpeedUpParams::buildingDeleted(const std::shared_ptr<QVBuilding>&) { hideMenu(); }

// --- army ------------------------------------------------------------------------------------------

std::shared_ptr<QVArmySpeedUpParams> QVArmySpeedUpParams::initWithArmy(const std::shared_ptr<QVArmyCommon>& army) {
    auto params = std::make_shared<QVArmySpeedUpParams>();
    // An army has just the one action, so it is set here and the caller need not choose it as with
    // a building.
    params->speedupAction = kArmyTravel;
    params->army = army;
    if (army) army->addDelegate(params);
    return params;
}

// Without an army both times are 0, which closes the menu at its next frame.
double QVArmySpeedUpParams::timeTotal() const { return army ? army->deltaTotalTimeToDestination() : 0; }
double QVArmySpeedUpParams::timeLeft() const { return army ? army->secondsUntilArrival() : 0; }
// The lookup asks for a building category as well; a march has none, so 0 is passed.
std::int32_t QVArmySpeedUpParams::speedupType() const { return QVItemStaticObject::speedUpTypeForSpeedupAction(kArmyTravel, 0); }
bool QVArmySpeedUpParams::isAbsoluteSpeedup() const { return speedupType() == kAbsolute; }
bool QVArmySpeedUpParams::isPercentageSpeedup() const { return speedupType() == kPercentage; }

std::string QVArmySpeedUpParams::itemImagePath() const {
    auto unit = army ? army->primaryUnit() : nullptr;
    return unit ? unit->imagePath() : std::string();
}

std::string QVArmySpeedUpParams::itemLabelText() const { return kit::translateString("Deployed Army"); }

bool QVArmySpeedUpParams::speedupItemApplies(const QVItemStaticObject& item) const {
    const auto& actions = QVItemStaticObject::speedUpActionTypes();
    auto listed = actions.find(std::to_string(item.objectID));
    const std::string actionName = QVItemStaticObject::stringFromSpeedupAction(speedupAction);
    // The listing for the march is enough; there is no building category to check as for
    // construction.
    return listed != actions.end() && std::find(listed->second.begin(), listed->second.end(), actionName) != listed->second.end();
}

void QVArmySpeedUpParams::speedupWithItem(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t slotType) {
    if (!army) return;
    // Unlike the building's version, no speed-up type is required before the choice is acted on.
    auto self = sharedAs<QVArmySpeedUpParams>();
    switch (slotType) {
        case QVSpeedUpSlot::kItem:
            if (item) army->speedUpWithDelegate(self, item->speedupType, item->objectID);
            break;
        // The army's form of finishing at once: type "none" and item 0.
        case QVSpeedUpSlot::kInstantFinish: army->speedUpWithDelegate(self, kTypeNone, 0); break;
        case QVSpeedUpSlot::kGuildHelp: requestAlliedSpeedup(); break;
        default: break;
    }
}

void QVArmySpeedUpParams::cancelAction() {
    // Cancelling a march means sending the army home, without a question; wentHome() then closes
    // the menu.
    if (army) army->sendHomeWithDelegate(sharedAs<QVArmySpeedUpParams>());
}

std::int32_t QVArmySpeedUpParams::alliedSpeedupEntityId() const { return army ? army->armyId() : 0; }

void QVArmySpeedUpParams::armyDeleted(const std::shared_ptr<QVArmyCommon>&) { hideMenu(); }

void QVArmySpeedUpParams::wentHome() {
    // The sound is played before the menu goes, as hiding it may release this object's owner.
    QVUtilsCommon::playRandomSendArmySound();
    hideMenu();
}

// --- slots -----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVSpeedUpSlot>> QVSpeedUpSlot::slotsForParams(const std::shared_ptr<QVSpeedUpParams>& params) {
    std::vector<std::shared_ptr<QVSpeedUpSlot>> items;
    if (!params) return items;
    for (const auto& [key, actions] : QVItemStaticObject::speedUpActionTypes()) {
        std::int32_t id = 0;
        try {
            // A key that does not begin with a number, or whose number is too large, throws and is
            // passed over, so one bad key does not cost the rest of the list.
            id = std::stoi(key);
        } catch (...) {
            continue;
        }
        auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(id);
        // An item out of the store is never offered, even to a player who owns some.
        if (!row || !row->inStore || !params->speedupItemApplies(*row)) continue;
        auto slot = create();
        slot->type = kItem;
        // The item is set on each slot added in this loop; the sort below relies on it.
        slot->itemStaticObject = row;
        items.push_back(std::move(slot));
    }
    // Lines follow the display order, and equal ones the item id, so the list does not depend on
    // the order of the table's text keys. Items 7, 9 and 4 with orders 2, 1 and 1 come out as 4,
    // 9, 7.
    std::stable_sort(items.begin(), items.end(), [](const auto& a, const auto& b) {
        const auto& x = *a->itemStaticObject;
        const auto& y = *b->itemStaticObject;
        return x.displayOrder != y.displayOrder ? x.displayOrder < y.displayOrder : x.objectID < y.objectID;
    });
    const auto props = QVSharedGameProperties::current();
    // Added after the sort, because the comparison reads the item of each slot and this slot has
    // none.
    if (params->isAbsoluteSpeedup() && props->enableInProgressSpeedup) {
        auto slot = create();
        slot->type = kInstantFinish;
        // The cell needs the parameters to recount the price as time runs.
        slot->params = params;
        items.insert(items.begin(), std::move(slot));
    }
    if (props->enableAlliedSpeedup) {
        auto slot = create();
        slot->type = kGuildHelp;
        // Put in front last, so the finished list reads guild help, instant finish, then the
        // items; with either switched off the rest move up.
        items.insert(items.begin(), std::move(slot));
    }
    return items;
}

void qvRegisterSpeedUpParamsClasses() {
    // The function may be called again with each registration of the menu, but the classes are
    // entered once.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVSpeedUpParams::staticClassInfo(), &QVBuildingSpeedUpParams::staticClassInfo(),
                                                &QVArmySpeedUpParams::staticClassInfo(), &QVSpeedUpSlot::staticClassInfo()})
            r.registerClass(*info);
    });
}
