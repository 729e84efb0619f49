/*
 * Keeps the live buildings, fed by records from server replies, and answers questions about them
 * from the model and the static rows. notifyDataDownloaded gathers a reply's records, deletes
 * buildings that are gone and passes the rest to updateBuildingFromModel, which finds or creates
 * the building on a hex. A record that wins over the current model replaces it, then the timers
 * restart, then the delegates hear of it. One shared index finds buildings by hex and by id, and
 * must be kept in step when an id changes or a building is deleted.
 */
#include "game/model/QVBuilding.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "game/commands/QVArmyCommands.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVReplyRecords.h"
#include "game/session/QVGameCommon.h"
#include "kit/DynamicStrings.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVMetadataDelegate.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVBuildingCommon, platform::Object)
PLATFORM_CLASS_IMPL(QVBuilding, QVBuildingCommon)

namespace {
// Never destroyed, so that no building outlives it at exit whatever else holds the building.
std::unique_ptr<QVBuildingDictionary>& buildingIndex() {
    // Only this outer pointer lives forever; the dictionary inside goes with cleanup() and index()
    // makes a new one on demand.
    static auto* index = new std::unique_ptr<QVBuildingDictionary>();
    return *index;
}

void logMissingBuildingRow(std::int32_t buildingType, std::int32_t rank) {
    platform::logError("Error: can't find building static object: %d level: %d", buildingType, rank);
}
void logMissingResourceRow(std::int32_t resourceType, std::int32_t level) {
    platform::logError("Error: can't find resource static object: %d level: %d", resourceType, level);
}

// Without a local player the factor is 1, so rates come out unbuffed and not as zero.
float productionMultiplier(std::int32_t resourceType) {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->buffedResourceProductionMultiplierForResourceType(resourceType) : 1.0f;
}

// With no local player nothing counts as researched.
bool researched(std::int32_t techId) {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->hasResearchedTech(techId);
}
}  // namespace

// --- index ----------------------------------------------------------------------------------------

void QVBuildingDictionary::setObject(const std::shared_ptr<QVBuilding>& building, const std::string& key) {
    // The building goes in under both its id and its hex key, so its model must be set before it
    // is added.
    if (!building) return;
    mapByIds_.setObject(building, building->buildingId());
    mapByHexes_.setObject(building, key);
}

void QVBuildingDictionary::removeObjectForKey(const std::string& key) {
    auto building = mapByHexes_.objectForKey(key);
    if (!building) return;
    // Another building may have taken over the id in the meantime, so the id entry is removed only
    // while it still leads to this one.
    if (mapByIds_.objectForKey(building->buildingId()) == building) mapByIds_.removeObjectForKey(building->buildingId());
    mapByHexes_.removeObjectForKey(key);
}

void QVBuildingDictionary::reindexBuildingId(const std::shared_ptr<QVBuilding>& building, std::int32_t oldId, std::int32_t newId) {
    // The same guard as in removal. When an id goes from 0 to 57, entry 0 is dropped only if it is
    // this building, and 57 is set either way. The hex map needs no change.
    if (mapByIds_.objectForKey(oldId) == building) mapByIds_.removeObjectForKey(oldId);
    mapByIds_.setObject(building, newId);
}

void QVBuildingDictionary::cleanupDeletedEntries() {
    mapByIds_.cleanupDeletedEntries();
    mapByHexes_.cleanupDeletedEntries();
}

QVBuildingDictionary& QVBuilding::index() {
    auto& index = buildingIndex();
    if (!index) index = std::make_unique<QVBuildingDictionary>();
    return *index;
}

// Lookups after this find nothing until new records fill the dictionary that index() creates.
void QVBuilding::cleanup() { buildingIndex().reset(); }

std::shared_ptr<QVBuilding> QVBuilding::buildingForHexX(std::int32_t hexX, std::int32_t hexY) {
    return index().objectForKey(QVBuildingModel::keyFromHexX(hexX, hexY));
}

std::shared_ptr<QVBuilding> QVBuilding::buildingForBuildingId(std::int32_t buildingId) { return index().objectForBuildingId(buildingId); }

// --- records and delegates ------------------------------------------------------------------------

QVBuildingCommon::~QVBuildingCommon() { cancelTimers(); }

// Gives null for a QVBuildingCommon that is not a QVBuilding. The object must be owned by a
// shared_ptr, so this cannot be used in a constructor or destructor.
std::shared_ptr<QVBuilding> QVBuildingCommon::self() { return std::dynamic_pointer_cast<QVBuilding>(shared_from_this()); }

void QVBuildingCommon::tellDelegates(void (QVBuildingDelegate::*operation)(const std::shared_ptr<QVBuilding>&)) {
    delegates_.makeObjectsPerformSelector(operation, self());
}

// The current model decides: its update returns the record that wins, and getting the old one back
// means there is nothing to announce. Timers are rebuilt before the delegates are told, so they
// read remaining times that belong to the new model.
void QVBuildingCommon::updateModel(const std::shared_ptr<QVBuildingModelCommon>& model) {
    if (!model || model == model_) return;
    auto winner = model_ ? model_->update(model) : model;
    if (!winner || winner == model_) return;
    model_ = winner;
    updateTimers();
    tellDelegates(&QVBuildingDelegate::buildingChanged);
}

// Timers stop first, so none is left running for a building its delegates have let go.
void QVBuildingCommon::onDeleted() {
    cancelTimers();
    tellDelegates(&QVBuildingDelegate::buildingDeleted);
}

std::vector<std::shared_ptr<QVUnitQueue>> QVBuildingCommon::unitProductionQueue() const {
    return model_ ? model_->unitProductionQueue : std::vector<std::shared_ptr<QVUnitQueue>>{};
}

// Only factories and research buildings can be idle. The others answer false, which does not mean
// that they are busy.
bool QVBuildingCommon::isIdle() const {
    if (isFactory()) return !unitProductionInProgress();
    if (isResearch()) return !techResearch();
    return false;
}

// --- static rows ----------------------------------------------------------------------------------

std::shared_ptr<QVBuildingStaticObject> QVBuildingCommon::definition() const { return model_ ? model_->building() : definition_; }

// Rank 0 is answered with the row of level 1, so values read through this, such as unit slots,
// exist before the first rank is reached. The harvest methods below skip this mapping and look up
// the rank as it is.
std::shared_ptr<QVBuildingLevelStaticObject> QVBuildingCommon::level() const {
    const std::int32_t rank = upgradeRank();
    return buildingLevelAtRank(rank == 0 ? 1 : rank);
}

std::shared_ptr<QVBuildingLevelStaticObject> QVBuildingCommon::buildingLevelAtRank(std::int32_t rank) const {
    auto def = definition();
    return def ? def->buildingLevelAtRank(rank) : nullptr;
}

std::shared_ptr<QVBuildingTypeStaticObject> QVBuildingCommon::type() const { return model_ ? model_->buildingTypeStaticObject() : nullptr; }

// Each use defines one getter that fetches its row once and evaluates the expression with the name
// row in scope. Without a row the answer is an empty string, 0 or false, so callers cannot tell a
// missing row from a real zero.
#define QV_BUILDING_ROW_ANSWER(Type, name, rowOf, expr) \
    Type QVBuildingCommon::name() const {               \
        auto row = rowOf();                             \
        return row ? Type(expr) : Type();               \
    }
// The third argument picks the source of the row. Answers taken from level follow the upgrade
// rank, so they change when the building is upgraded.
QV_BUILDING_ROW_ANSWER(std::string, name, definition, row->displayName)
QV_BUILDING_ROW_ANSWER(std::string, imagePath, definition, row->imagePath())
QV_BUILDING_ROW_ANSWER(std::int32_t, buildingCategory, definition, row->buildingCategory)
QV_BUILDING_ROW_ANSWER(std::int32_t, maxUpgradeLevel, definition, row->maxUpgradeLevel)
QV_BUILDING_ROW_ANSWER(std::string, longDescription, definition, row->longDescription)
QV_BUILDING_ROW_ANSWER(std::string, baseCacheKey, definition, row->baseCacheKey)
QV_BUILDING_ROW_ANSWER(QVResourceType, resourceHarvested, definition, qvResourceTypeFromWire(row->resourceTypeId))
QV_BUILDING_ROW_ANSWER(bool, isDefense, type, row->isDefense())
QV_BUILDING_ROW_ANSWER(bool, isHarvesting, type, row->isHarvesting())
QV_BUILDING_ROW_ANSWER(bool, isStorage, type, row->isStorage())
QV_BUILDING_ROW_ANSWER(bool, isFactory, type, row->isFactory())
QV_BUILDING_ROW_ANSWER(bool, isResearch, type, row->isResearch())
QV_BUILDING_ROW_ANSWER(bool, isBattleDistance, type, row->isBattleDistance())
QV_BUILDING_ROW_ANSWER(bool, isSensorTower, type, row->isSensorTower())
QV_BUILDING_ROW_ANSWER(bool, isCommandCenter, type, row->isCapital())
QV_BUILDING_ROW_ANSWER(double, healthHourlyRegenRate, level, row->healthHourlyRegenRate)
QV_BUILDING_ROW_ANSWER(double, maxMoraleAmount, level, row->maxMoraleAmount)
QV_BUILDING_ROW_ANSWER(std::int32_t, battleStartDist, level, row->battleStartDist)
QV_BUILDING_ROW_ANSWER(std::int32_t, unitSlots, level, row->unitSlots)
QV_BUILDING_ROW_ANSWER(std::int32_t, ironStorageAmount, level, row->ironStorageAmount)
QV_BUILDING_ROW_ANSWER(std::int32_t, oilStorageAmount, level, row->oilStorageAmount)
QV_BUILDING_ROW_ANSWER(double, hoursToDemolish, level, row->hoursToDemolish())
QV_BUILDING_ROW_ANSWER(double, hoursToRepair, level, row->hoursToRepair())
QV_BUILDING_ROW_ANSWER(double, hoursToUpgrade, level, row->hoursToUpgrade())
#undef QV_BUILDING_ROW_ANSWER

std::int32_t QVBuildingCommon::speedupType() {
    // Only a non-zero answer is kept. Zero can also mean that the row was not found yet, so it is
    // looked up again next time.
    if (speedupType_ == 0) {
        auto row = type();
        speedupType_ = row ? row->speedupType() : 0;
    }
    return speedupType_;
}

std::int32_t QVBuildingCommon::freeUnitSlots() const {
    // With 4 slots and 1 queued entry the answer is 3. Nothing clamps it, so a queue longer than
    // the level allows gives a negative number.
    return unitSlots() - static_cast<std::int32_t>(model_ ? model_->unitProductionQueue.size() : 0);
}

std::shared_ptr<QVUnitQueue> QVBuildingCommon::currentUnitProduction() const {
    // Relies on inProduction() being true only with a model and a queue that is not empty, since
    // front() on an empty vector is undefined.
    return inProduction() ? model_->unitProductionQueue.front() : nullptr;
}

std::string QVBuildingCommon::techResearchDisplayName() const {
    auto tech = techResearch();
    auto row = tech ? XKStaticObject::lookupObjectById<QVTechStaticObject>(tech->techId) : nullptr;
    return row ? row->displayName : std::string();
}

std::string QVBuildingCommon::advanceWarningTime() const {
    auto row = level();
    // Dividing by 60 turns the row's value into hours, so 90 becomes 1.5. A missing row gives the
    // text for zero hours.
    return QVUtilsCommon::formattedStringFromHours(row ? row->sensorTimeRadius / 60.0 : 0.0);
}

std::string QVBuildingCommon::imageName() const {
    // The order decides: a construction site wins over a destroyed building, but only for the
    // active player's buildings.
    if (isActivePlayer() && isConstructing()) return "construction_site";
    if (destroyed()) return "destroyed_building";
    const std::string key = baseCacheKey();
    return key.empty() ? "not_found" : key;
}

std::string QVBuildingCommon::currentActionDisplayName() const {
    // The first matching state wins, and its name in upper case is the translation key, so
    // upgrading looks up UPGRADING. No match gives an empty string.
    for (const char* state : {"demolished", "demolishing", "constructing", "upgrading", "repairing"}) {
        if (!stateIs(state)) continue;
        return kit::translateString(platform::uppercaseStringGetter(state));
    }
    return "";
}

// Upgrading is tested first, and 0 means that none of the four actions is running.
std::int32_t QVBuildingCommon::speedupAction() const {
    if (isUpgrading()) return 4;
    if (isConstructing()) return 1;
    if (isRepairing()) return 2;
    if (isDemolishing()) return 3;
    return 0;
}

// --- timers ---------------------------------------------------------------------------------------

void QVBuildingCommon::cancelTimers() {
    // The pointers are cleared even when the manager is gone, so no later check sees a dead timer.
    // The destructor calls this too, so it must not ask for a shared pointer to this building.
    auto manager = QVTimerManager::timerManager();
    for (auto* timer : {&actionTimer_, &unitProductionTimer_, &researchTimer_, &healthRegenTimer_}) {
        if (*timer && manager) manager->cancelTimerEvent(*timer);
        timer->reset();
    }
}

// Starts over from the model's remaining seconds, so a new record does not leave an old timer
// running beside the new one. A building that is not the active player's ends up with no timers.
void QVBuildingCommon::updateTimers() {
    cancelTimers();
    if (!isActivePlayer()) return;
    auto manager = QVTimerManager::timerManager();
    if (!manager) return;
    // The manager is given a weak pointer, so this pointer does not keep the building alive while
    // a timer runs.
    std::weak_ptr<QVTimerManagerProtocol> delegate = std::static_pointer_cast<QVTimerManagerProtocol>(sharedAs<QVBuildingCommon>());
    auto add = [&](double seconds) { return manager->addEventByTimeIntervalMinimumDuration(seconds, delegate, kMinimumTimerDuration); };
    // A destroyed building's upgrade is left out here, and secondsUntilActionComplete has to make
    // the same exception.
    if ((isUpgrading() && !destroyed()) || isConstructing() || isDemolishing() || isRepairing())
        actionTimer_ = add(model_->deltaTimeActionComplete);
    if (inProduction()) unitProductionTimer_ = add(model_->deltaUnitProductionEndTime);
    if (techResearch()) researchTimer_ = add(model_->deltaTechProductionEndTime);
    // No regeneration, no healing time: the building stays damaged until a record says otherwise.
    if (isDamaged() && deltaHealingEndTime() > 0) healthRegenTimer_ = add(deltaHealingEndTime());
}

// Only forgets the timer; the model keeps its state until a new record arrives. Pointers are
// compared, so a timer that updateTimers has already replaced matches nothing and is ignored.
void QVBuildingCommon::timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) {
    if (!timer) return;
    for (auto* held : {&unitProductionTimer_, &researchTimer_, &healthRegenTimer_, &actionTimer_}) {
        if (*held == timer) {
            held->reset();
            return;
        }
    }
}

// A running action reads its timer, a suspended one returns the model's stored time, which does
// not count down, and anything else gives 0.
double QVBuildingCommon::secondsUntilActionComplete() const {
    if (actionInProgress()) {
        // A destroyed building's upgrade runs no timer: the received time stands.
        if (destroyed() && isUpgrading()) return model_->deltaTimeActionComplete;
        return secondsLeft(actionTimer_);
    }
    if (actionSuspended()) return model_->suspendedDeltaTimeActionComplete;
    return 0;
}

// --- health ---------------------------------------------------------------------------------------

double QVBuildingCommon::deltaHealingEndTime() const {
    // Seconds until full health. With 400 of 1000 and 1200 an hour, the missing 600 points at one
    // third of a point a second take 1800 s. Zero health gives 0, so a building with none left
    // gets no healing timer.
    const double current = currentHealth(), max = maxHealth(), regen = healthHourlyRegenRate();
    if (current == 0 || current == max || regen <= 0 || current > max) return 0;
    return (max - current) / (regen / 3600.0);
}

// Works backwards from the healing timer, because the model's health stays at the last record's
// value. With a maximum of 1000, 1200 an hour and 900 s left, 1000 - 300 gives 700. The clamp
// covers a timer so long that the result would fall below zero.
double QVBuildingCommon::getSimulatedHealthAmount() const {
    if (!isDamaged()) return currentHealth();
    const double max = maxHealth();
    const double health = max - healthHourlyRegenRate() / 3600.0 * secondsUntilHealingComplete();
    return std::clamp(health, 0.0, max);
}

// --- harvest --------------------------------------------------------------------------------------

float QVBuildingCommon::currentResourceHarvestRate() const {
    // Leaving before the row lookup also means that a rank without a row is not logged as an error
    // for these buildings.
    if (isDemolished() || isConstructing()) return 0;
    auto def = definition();
    const std::int32_t rank = upgradeRank();
    auto levelRow = def ? def->buildingLevelAtRank(rank) : nullptr;
    if (!levelRow) {
        logMissingBuildingRow(buildingType(), rank);
        return 0;
    }
    auto patch = resource();
    auto pool = reservoir();
    // An empty pool stops the output only when the patch is of a kind that can run out.
    if (patch && patch->isDepletable() && pool && pool->isDepleted()) return 0;
    const std::int32_t harvested = def->resourceTypeId;
    // Money and power come from the building alone; the rule applies the production buff.
    if (const QVResourceType kind = qvResourceTypeFromWire(harvested); kind == QVResourceType::Money || kind == QVResourceType::Power)
        return QVBuildingStaticObject::getOutputRateForBuilding(def.get(), rank, 0, 0, destroyed());
    // No resource type in the row means there is nothing to harvest. That is no error, so nothing
    // is logged.
    if (harvested == 0) return 0;
    // The patch's own type goes before the one in the row, and a patch type of 0 counts as unset.
    // Without a patch the row for level 0 is looked up.
    const std::int32_t resourceType = patch && patch->resourceType != 0 ? patch->resourceType : harvested;
    const std::int32_t patchLevel = patch ? patch->patchLevel : 0;
    auto resourceLevel = QVResourceLevelStaticObject::resourceLevelWithType(resourceType, patchLevel);
    if (!resourceLevel) {
        logMissingResourceRow(harvested, patchLevel);
        return 0;
    }
    float base = static_cast<float>(destroyed() ? levelRow->destroyedOutputRate : levelRow->outputRate);
    // The percent is a fraction, with 1.0 for full. A missing pool reads as 0, so a building
    // without one gets the reduced rate too.
    if ((pool ? pool->percent() : 0.0) != 1.0) base *= QVSharedGameProperties::current()->notFullResourcePatchOutputScale;
    // With a level rate of 10, a pool that is not full and a scale of 0.5, the base is 5. A
    // resource rate of 2 makes it 10, and a buff of 1.2 makes it 12.
    return productionMultiplier(resourceType) * (resourceLevel->outputRate * base);
}

float QVBuildingCommon::maxResourceHarvestRate() const {
    auto def = definition();
    const std::int32_t rank = upgradeRank();
    auto levelRow = def ? def->buildingLevelAtRank(rank) : nullptr;
    if (!levelRow) {
        logMissingBuildingRow(buildingType(), rank);
        return 0;
    }
    auto patch = resource();
    if (patch && patch->resourceType != 0) {
        auto resourceLevel = QVResourceLevelStaticObject::resourceLevelWithType(def->resourceTypeId, patch->patchLevel);
        if (!resourceLevel) {
            logMissingResourceRow(def->resourceTypeId, patch->patchLevel);
            return 0;
        }
        // Damage, pool level and the player's buff do not enter here. A level rate of 10 and a
        // resource rate of 2 give 20.
        return static_cast<float>(levelRow->outputRate) * resourceLevel->outputRate;
    }
    return isHarvesting() ? QVBuildingStaticObject::getOutputRateForBuilding(def.get(), rank, 0, 0) : 0.0f;
}

// With the figures from the two methods above, 12 / 20 gives 0.6. The buff counts in the current
// rate but not in the patch maximum, so a full pool gives 24 / 20 = 1.2, and callers must expect
// values above 1. A maximum of zero gives 0 and avoids the division.
float QVBuildingCommon::efficiency() const {
    const float max = maxResourceHarvestRate();
    return max > 0 ? currentResourceHarvestRate() / max : 0.0f;
}

// The rank is the caller's choice and not the building's own, so a level not yet reached can be
// previewed. A missing patch goes in as type 0 and level 0.
float QVBuildingCommon::getOutputRateAtRank(std::int32_t rank) const {
    auto patch = resource();
    return QVBuildingStaticObject::getOutputRateForBuilding(definition().get(), rank, patch ? patch->resourceType : 0,
                                                           patch ? patch->patchLevel : 0);
}

// The amount gathered in reservoirRefillTime at the undamaged rate: a time of 8 with rates 10 and
// 2 gives 160. If either row is missing the answer is 0, without a log.
float QVBuildingCommon::reservoirSize() const {
    auto def = definition();
    auto levelRow = def ? def->buildingLevelAtRank(upgradeRank()) : nullptr;
    auto patch = resource();
    const std::int32_t type = patch && patch->resourceType != 0 ? patch->resourceType : qvWire(resourceHarvested());
    auto resourceLevel = QVResourceLevelStaticObject::resourceLevelWithType(type, patch ? patch->patchLevel : 0);
    if (!levelRow || !resourceLevel) return 0;
    return QVSharedGameProperties::current()->reservoirRefillTime * (static_cast<float>(levelRow->outputRate) * resourceLevel->outputRate);
}

// Read from the level 1 row, so running out is treated as a trait of the resource type and not of
// the patch level.
bool QVBuildingCommon::harvestsDepletableResource() const {
    if (!isHarvesting()) return false;
    auto row = QVResourceLevelStaticObject::resourceLevelWithType(qvWire(resourceHarvested()), 1);
    return row && row->isDepletable;
}

// A missing pool counts as depleted only when the resource is one that can run out; for other
// resources it is normal and the answer is false.
bool QVBuildingCommon::resourceIsDepleted() const {
    auto pool = reservoir();
    return pool ? pool->isDepleted() : harvestsDepletableResource();
}

double QVBuildingCommon::resourceStealableAmount() const {
    auto pool = reservoir();
    return pool ? pool->stealableAmount() : 0.0;
}

// --- storage, training and research ---------------------------------------------------------------

float QVBuildingCommon::resourceStorageAmountForType(std::int32_t resourceType, std::int32_t rank) const {
    // The rank comes from the caller, so the storage of another level can be asked for. A
    // destroyed building reads its own separate amount from the row.
    if (isDemolished() || isConstructing()) return 0;
    auto levelRow = buildingLevelAtRank(rank);
    if (!levelRow) {
        logMissingBuildingRow(buildingType(), rank);
        return 0;
    }
    return static_cast<float>(destroyed() ? levelRow->destroyedStorageAmountForResource(resourceType)
                                          : levelRow->storageAmountForResource(resourceType));
}

// For 10 units of 30 s the base is 300 s. A player multiplier of 0.8 makes it 240, and a destroyed
// building with a scale of 2 makes that 480. The amount is widened to double before multiplying,
// so a large order cannot overflow an int.
double QVBuildingCommon::secondsToTrainUnits(const QVUnitStaticObject& unit, std::int32_t amount) const {
    const double scale = destroyed() ? QVSharedGameProperties::current()->destroyedBuildingTrainingTimeScale : 1.0;
    auto player = QVPlayerCommon::localPlayerCommon();
    const double multiplier = player ? player->buffedUnitTrainingTimeMultiplier() : 1.0;
    return scale * multiplier * (static_cast<double>(amount) * unit.secondsToTrain);
}

// The row holds hours and the result is in seconds, so 2 hours give 7200. Unlike training, no
// player multiplier is applied.
double QVBuildingCommon::secondsToResearchTech(const QVTechStaticObject& tech) const {
    const double scale = destroyed() ? QVSharedGameProperties::current()->destroyedBuildingResearchTimeScale : 1.0;
    return scale * (static_cast<double>(tech.hoursToResearch) * 3600.0);
}

namespace {
// Each row pairs the tech with one dependentTechId, which the callers below treat as a
// prerequisite: the tech that has to be researched first. A tech without rows has none.
std::vector<std::shared_ptr<QVTechTreeStaticObject>> treeRowsOf(std::int32_t techId) {
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVTechTreeStaticObject>("where tech_id=" + std::to_string(techId));
}
}  // namespace

// The tech must exist, the building's rank must reach its minimum, all its prerequisites must be
// done and it must not be researched already. A tech with no tree rows passes the loop untouched.
bool QVBuildingCommon::isTechReadyForResearch(std::int32_t techId) const {
    auto tech = XKStaticObject::lookupObjectById<QVTechStaticObject>(techId);
    if (!tech || upgradeRank() < tech->minBuildingLevel) return false;
    for (const auto& row : treeRowsOf(techId))
        if (!researched(row->dependentTechId)) return false;
    return !researched(techId);
}

// Looks one step down only: it returns the first direct prerequisite that is missing, even if that
// one lacks prerequisites of its own. Null can mean already researched, nothing missing or no row
// found, so it does not prove that research can start.
std::shared_ptr<QVTechStaticObject> QVBuildingCommon::getRequiredTechResearch(std::int32_t techId) const {
    if (researched(techId)) return nullptr;
    for (const auto& row : treeRowsOf(techId))
        if (!researched(row->dependentTechId)) return XKStaticObject::lookupObjectById<QVTechStaticObject>(row->dependentTechId);
    return nullptr;
}

// A building that is not a factory unlocks no unit, whatever its rank. A requiredTechId of 0 means
// that the rank alone decides.
bool QVBuildingCommon::isUnitUnlocked(std::int32_t unitId) const {
    if (!isFactory()) return false;
    auto unit = QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId);
    if (!unit) return false;
    return upgradeRank() >= unit->buildingRankRequired && (unit->requiredTechId == 0 || researched(unit->requiredTechId));
}

// --- the live building ----------------------------------------------------------------------------

std::shared_ptr<QVBuilding> QVBuilding::updateBuildingFromModel(const std::shared_ptr<QVBuildingModel>& model) {
    if (!model) return nullptr;
    // Buildings are matched by hex and not by id, so a record with a new id on a known hex updates
    // the building already there. That building is returned even when its old model won.
    const std::string key = model->key();
    auto& idx = index();
    if (auto building = idx.objectForKey(key)) {
        building->updateModel(model);
        return building;
    }
    auto building = std::make_shared<QVBuilding>();
    // The model goes in before the index entry, because setObject reads the building's id. As
    // there was no model before, this first update cannot raise the construction event.
    building->updateModel(model);
    idx.setObject(building, key);
    return building;
}

// Finds the winner itself so that it can compare the states before the change, then lets the base
// run update again on that winner. The update must therefore pick the same record twice, or the
// model stays as it was.
void QVBuilding::updateModel(const std::shared_ptr<QVBuildingModelCommon>& model) {
    if (!model || model == model_) return;
    auto winner = model_ ? model_->update(model) : model;
    if (!winner || winner == model_) return;
    // Only a record that wins and leaves construction means the building is done.
    if (model_ && model_->state == "constructing" && winner->state != "constructing") {
        if (auto game = QVGameCommon::sharedInstance()) game->dispatchTutorialEvent("BUILDING_CONSTRUCTED");
    }
    // The id and the index test are taken before the base swaps the model, as the old id is gone
    // afterwards. A building that is not in the index under its own hex is not reindexed, so a
    // loose object cannot take over an id.
    const std::int32_t oldId = buildingId();
    const bool indexed = model_ && index().objectForKey(key()) == sharedAs<QVBuilding>();
    QVBuildingCommon::updateModel(winner);
    if (indexed && buildingId() != oldId) index().reindexBuildingId(sharedAs<QVBuilding>(), oldId, buildingId());
}

void QVBuilding::onDeleted() {
    // This pointer keeps the building alive while others let go of it. Delegates are told before
    // the index entry is removed, so a lookup by hex from their callback can still find the
    // building.
    auto self = sharedAs<QVBuilding>();
    QVBuildingCommon::onDeleted();
    auto& idx = index();
    // If a newer building already holds this hex, its entry is left alone.
    if (idx.objectForKey(key()) == self) idx.removeObjectForKey(key());
}

std::shared_ptr<QVTown> QVBuilding::town() const { return QVTown::townForTownId(townId(), playerId()); }

// With no model, or one that is not a QVBuildingModel, the answer is 0, which callers cannot tell
// from a real coordinate.
std::int32_t QVBuilding::hexX() const {
    auto* m = dynamic_cast<const QVBuildingModel*>(model_.get());
    return m ? m->hexX : 0;
}

std::int32_t QVBuilding::hexY() const {
    auto* m = dynamic_cast<const QVBuildingModel*>(model_.get());
    return m ? m->hexY : 0;
}

QVPointF QVBuilding::naturalWorldPoint() const {
    // Places hexes on a flat plane with neighbours at distance 1: a step in hexY moves x by half a
    // unit and y by sqrt(3)/2. Hex (2, 4) gives x = 2 + 2 = 4 and y = 3.46.
    return {static_cast<float>(hexX() + 0.5 * hexY()), static_cast<float>(0.8660254037844386 * hexY())};
}

// Links both ways, so the record is given its building as well. Null clears only this side, and
// the earlier record is not told.
void QVBuilding::setResource(const std::shared_ptr<QVResourceRecord>& resource) {
    resource_ = resource;
    if (resource) resource->setBuilding(sharedAs<QVBuilding>());
}

std::int32_t QVBuilding::getUnitAmountInTownForUnitType(std::int32_t unitId) const {
    auto t = town();
    return t ? t->getUnitAmountForUnitType(unitId) : 0;
}

std::shared_ptr<QVDeletedBuildingModel> QVBuilding::deletedBuildingModel() const {
    return QVDeletedBuildingModel::initWithBuildingId(buildingId(), hexX(), hexY(), playerId());
}

bool QVBuilding::hasIncomingArmy() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return false;
    const QVHexPair here{hexX(), hexY()};
    for (const auto& army : player->incomingArmies()) {
        // Allied armies and those that have already arrived do not count as incoming.
        if (!army || army->isAllied() || army->hasReachedDestination()) continue;
        if (army->destinationBuildingHex().value_or(QVHexPair{}) == here) return true;
    }
    return false;
}

// A harvester of a limited resource is active until its record is depleted, and without a record
// it counts as active. Harvesters of other resources answer false even while they produce.
bool QVBuilding::isActive() const {
    if (isFactory()) return unitProductionInProgress();
    if (isResearch()) return researchInProgress();
    if (isHarvesting() && qvIsLimitedResource(resourceHarvested())) return !(resource_ && resource_->isDepleted());
    return false;
}

bool QVBuilding::isHeadquarters() const {
    auto def = definition();
    // Being a command center is not enough; the definition must also have this building type.
    return isCommandCenter() && def && def->buildingType == 12005;
}

// --- commands -------------------------------------------------------------------------------------

void QVBuilding::trainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t unitId, std::int32_t amount) {
    // This method and the ones below only send a command and change no member themselves. The
    // building's state changes when a record reaches updateModel.
    QVTrainUnitsCommand::trainUnitsWithDelegate(delegate, buildingId(), unitId, amount);
}
void QVBuilding::trainUnitsInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t unitId,
                                               std::int32_t amount) {
    QVTrainUnitsInstantCommand::trainUnitsInstantWithDelegate(delegate, buildingId(), unitId, amount);
}
void QVBuilding::cancelTrainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId,
                                              std::int32_t queueId) {
    // The building id comes from the caller; this building's own id is not used.
    QVCancelTrainUnitsCommand::cancelTrainUnitsWithDelegate(delegate, buildingId, queueId);
}
void QVBuilding::cancelConstructWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    // Passes the building itself where the other commands here pass an id.
    QVCancelConstructBuildingCommand::cancelConstructBuildingWithDelegate(delegate, sharedAs<QVBuilding>());
}
void QVBuilding::upgradeWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVUpgradeBuildingCommand::upgradeBuildingWithDelegate(delegate, buildingId());
}
void QVBuilding::upgradeInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVUpgradeBuildingInstantCommand::upgradeBuildingInstantWithDelegate(delegate, buildingId());
}
void QVBuilding::cancelUpgradeWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVCancelUpgradeBuildingCommand::cancelUpgradeBuildingWithDelegate(delegate, buildingId());
}
void QVBuilding::repairWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVRepairBuildingCommand::repairBuildingWithDelegate(delegate, buildingId());
}
void QVBuilding::cancelRepairWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVCancelRepairBuildingCommand::cancelRepairBuildingWithDelegate(delegate, buildingId());
}
void QVBuilding::demolishWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVDemolishBuildingCommand::demolishBuildingWithDelegate(delegate, buildingId());
}
void QVBuilding::cancelDemolishWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVCancelDemolishBuildingCommand::cancelDemolishBuildingWithDelegate(delegate, buildingId());
}
void QVBuilding::startResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t techId) {
    // The tech id goes before the building id, the reverse of the training commands. Both are
    // plain integers, so a swap would compile.
    QVStartResearchCommand::startResearchWithDelegate(delegate, techId, buildingId());
}
void QVBuilding::cancelResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    QVCancelResearchCommand::cancelResearchWithDelegate(delegate, buildingId());
}
void QVBuilding::speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType,
                                     std::int32_t speedupAction, std::int32_t itemId) {
    QVSpeedUpBuildingCommand::speedUpWithDelegate(delegate, speedupType, speedupAction, buildingId(), itemId);
}

// --- replies --------------------------------------------------------------------------------------

void QVBuilding::removeDemolishedBuildingsFrom(std::vector<std::shared_ptr<QVBuildingModel>>& records) {
    // Deletes the buildings of demolished player records and takes those records out of the list;
    // left in, they would make updateBuildingFromModel create the buildings anew. Records of other
    // types stay, whatever their state.
    std::erase_if(records, [](const std::shared_ptr<QVBuildingModel>& record) {
        if (!dynamic_cast<QVPlayerBuildingModel*>(record.get()) || record->state != "demolished") return false;
        if (auto building = buildingForHexX(record->hexX, record->hexY)) building->onDeleted();
        return true;
    });
}

namespace {
// Runs after the building records are applied, so a patch finds a building that is new in the same
// reply. A patch on a hex without a known building is skipped and not kept for later.
void applyPatches(const Value& reply) {
    const Value* v = reply.find("player_resources");
    if (!v || !v->isArray()) return;
    for (const auto& e : v->array()) {
        auto patch = e.isObject() ? std::dynamic_pointer_cast<QVResourceRecord>(e.object()) : nullptr;
        if (!patch) continue;
        if (auto building = QVBuilding::buildingForHexX(patch->hexX, patch->hexY)) building->setResource(patch);
    }
}

// Two reply forms lead to the same deletion: a dictionary with a hex, or a deletion record object.
// The dictionary needs both coordinates, and with only one of them nothing is deleted.
void applyDeletions(const Value& reply) {
    if (const Value* demolished = reply.find("demolished_building"); demolished && demolished->isDictionary()) {
        auto hx = qvreply::intEntry(*demolished, "hex_x"), hy = qvreply::intEntry(*demolished, "hex_y");
        if (hx && hy) {
            if (auto building = QVBuilding::buildingForHexX(*hx, *hy)) building->onDeleted();
        }
    }
    if (const Value* gone = reply.find("deleted_building"); gone && gone->isObject()) {
        if (auto record = std::dynamic_pointer_cast<QVDeletedBuildingModel>(gone->object()))
            if (auto building = QVBuilding::buildingForHexX(record->hexX, record->hexY)) building->onDeleted();
    }
}
}  // namespace

void QVBuilding::notifyDataDownloaded(const Value& reply, int serviceType) {
    if (!reply.isDictionary()) return;
    std::vector<std::shared_ptr<QVBuildingModel>> gathered;
    // Turns false when one of the lists cannot be read and then blocks the deletion by absence
    // below, where buildings missing from an unread list would be taken for gone.
    bool listsReadable = true;
    qvreply::takeOne<QVWorldBuildingModel>(reply, "world_building", gathered);
    // Unlike &&, this operator evaluates its right side even after a failure, so the later lists
    // are still gathered.
    listsReadable &= qvreply::takeList(reply, "world_buildings", gathered, "QVBuilding");
    qvreply::takeOne<QVPlayerBuildingModel>(reply, "player_building", gathered);
    listsReadable &= qvreply::takeList(reply, "player_buildings", gathered, "QVBuilding");
    qvreply::takeOne<QVPlayerBuildingModel>(reply, "target_building", gathered);
    listsReadable &= qvreply::takeList(reply, "target_buildings", gathered, "QVBuilding");
    // Comes before the comparison and the updates, so a demolished record neither counts as listed
    // nor creates a building.
    removeDemolishedBuildingsFrom(gathered);

    const bool fullList = qvreply::isFullList(serviceType);
    if (fullList && !listsReadable) {
        platform::logWarning("QVBuilding: a full building list that cannot be read deletes nothing");
    } else if (fullList) {
        // A full list is taken as everything the local player has, so a building it leaves out is
        // deleted. Other replies delete only what they name.
        std::unordered_set<std::string> listed;
        for (const auto& record : gathered) listed.insert(record->key());
        if (auto player = QVPlayer::localPlayer()) {
            for (const auto& building : player->buildings())
                if (!listed.contains(building->key())) building->onDeleted();
        }
    }

    std::vector<std::shared_ptr<QVBuilding>> updated;
    updated.reserve(gathered.size());
    for (const auto& record : gathered)
        if (auto building = updateBuildingFromModel(record)) updated.push_back(building);
    applyPatches(reply);

    if (!updated.empty()) {
        // The corner is read only from map replies; for others the event gets a default pair and
        // mapData false.
        const bool mapData = serviceType == qvservicetype::kGetMapData;
        const QVHexPair topLeft = mapData ? qvreply::topLeft(reply) : QVHexPair{};
        // The list is moved into the event and must not be read afterwards. Patches are already
        // attached by now, so listeners see the buildings with their resources.
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgBuildingsDownloadedEvent::initWithBuildings(std::move(updated), mapData, topLeft));
        index().cleanupDeletedEntries();
    }
    // Comes last, so a building both updated and deleted in one reply ends up deleted. Listeners
    // may already have received it in the event above.
    applyDeletions(reply);
}
