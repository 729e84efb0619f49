/*
 * The code keeps one updatable object per map hex over a replaceable server record. A record
 * enters through the static updateBuildingFromModel, which finds or creates the building in the
 * index and passes the record to updateModel. Plain readers then take their values straight from
 * the stored record, while progress and remaining time come from the timers set for it. The base
 * class holds the record, definition, timers and delegates; the derived class adds the map
 * position, the resource and the commands. The base reaches the resource through virtual calls, so
 * its calculations work without knowing the derived type.
 */
#pragma once
// The live building: one object per building hex wrapping the building's current record. It
// answers what the building is doing and how long that takes, computes production, storage,
// healing and research between server updates, and sends the building's commands. Only the
// local player's buildings run timers; every other building is a passive view of the map.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/commands/QVBuildingCommands.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/model/QVBuildingDelegate.h"
#include "game/model/QVResourceRecord.h"
#include "game/records/QVTownModel.h"
#include "game/records/QVUnit.h"
#include "kit/QVTimerManager.h"
#include "mapdata/QVHexMath.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"

// Declaring the names is enough here, because the signatures use them only behind shared pointers
// and references. QVBuilding has to be named before the index, which stores it, and before the
// delegate operation type that takes it as a parameter.
class QVBuilding;
class QVTown;
class QVBuildingStaticObject;
class QVBuildingLevelStaticObject;
class QVBuildingTypeStaticObject;
class QVTechStaticObject;
class QVUnitStaticObject;

// The weak index of buildings, by building id and by hex.
class QVBuildingDictionary {
public:
    // An entry of another building at the same hex or id is overwritten.
    void setObject(const std::shared_ptr<QVBuilding>& building, const std::string& key);
    // The result is a shared pointer, so a building that is found stays alive for as long as the
    // caller holds it, even though the index itself keeps no share in it.
    std::shared_ptr<QVBuilding> objectForKey(const std::string& key) { return mapByHexes_.objectForKey(key); }
    std::shared_ptr<QVBuilding> objectForBuildingId(std::int32_t buildingId) { return mapByIds_.objectForKey(buildingId); }
    void removeObjectForKey(const std::string& key);
    // Moves the building's id entry to a new id (a record brought a new id at its hex).
    void reindexBuildingId(const std::shared_ptr<QVBuilding>& building, std::int32_t oldId, std::int32_t newId);
    void cleanupDeletedEntries();

private:
    // Both maps refer to the same buildings under different keys. Whatever adds, removes or
    // renumbers a building has to keep the two in step, or a lookup by id and one by hex would
    // give different answers.
    XKWeakDictionary<std::int32_t, QVBuilding> mapByIds_;
    XKWeakDictionary<std::string, QVBuilding> mapByHexes_;
};

// Holds what can be worked out from the record and the static rows alone. It is also the receiver
// of its own timers, through QVTimerManagerProtocol.
class QVBuildingCommon : public platform::Object, public QVTimerManagerProtocol {
    PLATFORM_CLASS(QVBuildingCommon)
public:
    // Timers of own buildings deliver no sooner than this after they were set.
    static constexpr double kMinimumTimerDuration = 3.0;

    ~QVBuildingCommon() override;

    // Returns a reference to the member, not a copy. Code that needs the old record after
    // updateModel has to copy the shared pointer first, since the reference will then show the new
    // one.
    const std::shared_ptr<QVBuildingModelCommon>& model() const { return model_; }
    // Takes the record (the winner of precedence); the delegates hear of a change only.
    virtual void updateModel(const std::shared_ptr<QVBuildingModelCommon>& model);
    // Cancels the timers and tells the delegates.
    virtual void onDeleted();
    // The call is virtual, so on a QVBuilding it runs that class's onDeleted and not just the one
    // declared here.
    void forceDelete() { onDeleted(); }
    void setDefinition(std::shared_ptr<QVBuildingStaticObject> definition) { definition_ = std::move(definition); }

    // Accepts any platform object, because tellDelegates picks out those that answer an operation.
    // The list is weak: registering doesn't keep a delegate alive, so its owner must.
    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.removeObject(delegate); }

    // --- read through the record ---
    std::int32_t buildingId() const { return model_ ? model_->buildingId : 0; }
    // Without a record these readers give 0, false, null or an empty string. A caller that must
    // tell a missing record from a real zero has to check model().
    std::int32_t buildingType() const { return model_ ? model_->buildingType : 0; }
    std::string playerId() const { return model_ ? model_->playerId : std::string(); }
    std::string key() const { return model_ ? model_->key() : std::string(); }
    std::int32_t townId() const { return model_ ? model_->townId : 0; }
    std::int32_t upgradeRank() const { return model_ ? model_->upgradeRank : 0; }
    std::string upgradeRankString() const { return std::to_string(upgradeRank()); }
    double currentHealth() const { return model_ ? model_->currentHealth : 0; }
    std::int32_t maxHealth() const { return model_ ? model_->maxHealth : 0; }
    // A flag of its own in the record, separate from the "demolished" state that isDemolished()
    // tests.
    bool destroyed() const { return model_ && model_->destroyed; }
    bool isActivePlayer() const { return model_ && model_->isActivePlayer(); }
    std::shared_ptr<QVQueuedTech> techResearch() const { return model_ ? model_->techResearch : nullptr; }
    std::vector<std::shared_ptr<QVUnitQueue>> unitProductionQueue() const;
    std::string description() const override { return model_ ? model_->description() : std::string(); }
    std::string shortDescription() const { return model_ ? model_->shortDescription() : std::string(); }
    // The delta and total times are the record's figures as they stand and don't count down
    // between updates. For the time left now, use the secondsUntil methods.
    double deltaTimeActionComplete() const { return model_ ? model_->deltaTimeActionComplete : 0; }
    double suspendedDeltaTimeActionComplete() const { return model_ ? model_->suspendedDeltaTimeActionComplete : 0; }
    double deltaTechProductionEndTime() const { return model_ ? model_->deltaTechProductionEndTime : 0; }
    double deltaUnitProductionTime() const { return model_ ? model_->deltaUnitProductionEndTime : 0; }
    double actionTotalTime() const { return model_ ? model_->timeActionTotalTime : 0; }
    double unitProductionTotalTime() const { return model_ ? model_->unitProductionTotalTime : 0; }
    double researchTotalTime() const { return model_ ? model_->techProductionTotalTime : 0; }

    // --- situation ---
    bool isConstructing() const { return stateIs("constructing"); }
    // These queries compare the one state string of the record, so at most one of them is true at
    // a time.
    bool isUpgrading() const { return stateIs("upgrading"); }
    bool isRepairing() const { return stateIs("repairing"); }
    bool isDemolishing() const { return stateIs("demolishing"); }
    bool isDemolished() const { return stateIs("demolished"); }
    // "demolished" is left out on purpose of the test: it is an end state, so such a building
    // counts as having no action in progress.
    bool actionInProgress() const { return isConstructing() || isUpgrading() || isRepairing() || isDemolishing(); }
    // Any non-empty suspended state counts. It is kept beside the current state, so this answer
    // doesn't depend on actionInProgress().
    bool actionSuspended() const { return model_ && !model_->suspendedState.empty(); }
    // Both bounds are strict. With a maximum of 100, a health of 40 or 99.5 is damaged, while 0
    // and 100 are not. It reads the health in the record, not the simulated amount.
    bool isDamaged() const { return currentHealth() > 0 && currentHealth() < maxHealth(); }
    // Goes by the queue in the record, whereas unitProductionInProgress() goes by the timer. For
    // another player's building, which runs no timers, the queue can be filled while the timer
    // test stays false.
    bool inProduction() const { return model_ && !model_->unitProductionQueue.empty(); }
    bool unitProductionInProgress() const { return unitProductionTimer_ != nullptr; }
    bool researchInProgress() const { return researchTimer_ != nullptr; }
    bool isIdle() const;

    // --- static rows ---
    std::shared_ptr<QVBuildingStaticObject> definition() const;
    // The row at the record's rank, rank 0 read as 1.
    std::shared_ptr<QVBuildingLevelStaticObject> level() const;
    std::shared_ptr<QVBuildingLevelStaticObject> buildingLevelAtRank(std::int32_t rank) const;
    // Passes the rank on unchanged, so a rank of 0 arrives as 0, unlike in level().
    std::shared_ptr<QVBuildingLevelStaticObject> buildingLevelAtCurrentRank() const { return buildingLevelAtRank(upgradeRank()); }
    std::shared_ptr<QVBuildingTypeStaticObject> type() const;
    std::string name() const;
    std::string imagePath() const;
    std::int32_t buildingCategory() const;
    std::int32_t maxUpgradeLevel() const;
    std::string longDescription() const;
    std::string baseCacheKey() const;
    QVResourceType resourceHarvested() const;
    bool isDefense() const;
    bool isHarvesting() const;
    bool isStorage() const;
    bool isFactory() const;
    bool isResearch() const;
    bool isBattleDistance() const;
    bool isSensorTower() const;
    bool isCommandCenter() const;
    // Read once from the type row and kept; 0 is asked for again.
    std::int32_t speedupType();
    double healthHourlyRegenRate() const;
    double maxMoraleAmount() const;
    std::int32_t battleStartDist() const;
    std::int32_t unitSlots() const;
    std::int32_t ironStorageAmount() const;
    std::int32_t oilStorageAmount() const;
    double hoursToDemolish() const;
    double hoursToRepair() const;
    double hoursToUpgrade() const;
    std::int32_t freeUnitSlots() const;
    std::shared_ptr<QVUnitQueue> currentUnitProduction() const;
    std::string techResearchDisplayName() const;
    std::string advanceWarningTime() const;
    std::string imageName() const;
    std::string currentActionDisplayName() const;
    std::int32_t speedupAction() const;

    // --- timers ---
    void updateTimers();
    void cancelTimers();
    // One callback serves all the building's timers, and the argument tells which of them has
    // finished.
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;
    double secondsUntilActionComplete() const;
    // Gives 0 when there is no timer, so 0 alone doesn't show that production has just finished;
    // unitProductionInProgress() tells whether a timer is held. The same holds for the research
    // and healing times below.
    double secondsUntilUnitProductionComplete() const { return secondsLeft(unitProductionTimer_); }
    double secondsUntilResearchComplete() const { return secondsLeft(researchTimer_); }
    double secondsUntilHealingComplete() const { return secondsLeft(healthRegenTimer_); }
    // True at 4.9 seconds left, false at exactly 5. With no research timer the time left reads as
    // 0, which also passes, so pair it with researchInProgress() where that matters.
    bool researchAlmostComplete() const { return secondsUntilResearchComplete() < 5; }
    const std::shared_ptr<QVTimer>& actionTimer() const { return actionTimer_; }

    // --- production, storage, health and research ---
    virtual std::shared_ptr<QVResourceRecord> resource() const { return nullptr; }
    // Null here; QVBuilding overrides this and resource(). Code in this class must therefore allow
    // for a building without either.
    virtual std::shared_ptr<QVReservoir> reservoir() const { return nullptr; }
    double deltaHealingEndTime() const;
    double getSimulatedHealthAmount() const;
    float currentResourceHarvestRate() const;
    float maxResourceHarvestRate() const;
    float efficiency() const;
    float getOutputRateAtRank(std::int32_t rank) const;
    float reservoirSize() const;
    bool harvestsDepletableResource() const;
    bool resourceIsDepleted() const;
    double resourceStealableAmount() const;
    float resourceStorageAmountForType(std::int32_t resourceType, std::int32_t rank) const;
    // Fixed to resource type 1 at the current rank. For another type or rank, call
    // resourceStorageAmountForType directly.
    float resourceStorageAmount() const { return resourceStorageAmountForType(1, upgradeRank()); }
    double secondsToTrainUnits(const QVUnitStaticObject& unit, std::int32_t amount) const;
    double secondsToResearchTech(const QVTechStaticObject& tech) const;
    bool isTechReadyForResearch(std::int32_t techId) const;
    std::shared_ptr<QVTechStaticObject> getRequiredTechResearch(std::int32_t techId) const;
    bool isUnitUnlocked(std::int32_t unitId) const;

protected:
    // Without a record no state matches, which makes the situation queries built on this false
    // rather than an error.
    bool stateIs(const char* state) const { return model_ && model_->state == state; }
    static double secondsLeft(const std::shared_ptr<QVTimer>& timer) { return timer ? timer->secondsUntilCompletion() : 0; }
    // Delegates are handed a QVBuilding, but the code that tells them lives in this base class, so
    // it needs itself as a shared pointer of the derived type.
    std::shared_ptr<QVBuilding> self();
    // Tells every delegate that answers the operation.
    void tellDelegates(void (QVBuildingDelegate::*operation)(const std::shared_ptr<QVBuilding>&));

    std::shared_ptr<QVBuildingStaticObject> definition_;
    std::shared_ptr<QVBuildingModelCommon> model_;
    XKWeakArray<platform::Object> delegates_;
    // For unit production and research, a held pointer is itself the sign that work is in
    // progress. Code that ends or cancels one has to reset the pointer, or the progress queries
    // would go on answering true.
    std::shared_ptr<QVTimer> actionTimer_, unitProductionTimer_, researchTimer_, healthRegenTimer_;
    // 0 doubles as the mark for "not read yet", which is why speedupType() can't be const.
    std::int32_t speedupType_ = 0;
};

// The index refers to buildings weakly, so whoever obtains one from the static functions must hold
// the shared pointer to keep it alive.
class QVBuilding : public QVBuildingCommon, public QVCancellableBuilding {
    PLATFORM_CLASS(QVBuilding)
public:
    // The live building at the record's hex, updated with it, or a new one indexed there.
    static std::shared_ptr<QVBuilding> updateBuildingFromModel(const std::shared_ptr<QVBuildingModel>& model);
    static std::shared_ptr<QVBuilding> buildingForHexX(std::int32_t hexX, std::int32_t hexY);
    static std::shared_ptr<QVBuilding> buildingForBuildingId(std::int32_t buildingId);
    // Takes demolished player buildings out of the list and deletes their live buildings.
    static void removeDemolishedBuildingsFrom(std::vector<std::shared_ptr<QVBuildingModel>>& records);
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    static void cleanup();
    // Hands out the index by reference, so a change made through it is seen by later lookups.
    static QVBuildingDictionary& index();

    // An object made this way has no record and no resource, and nothing here enters it in the
    // index. Use updateBuildingFromModel to get a building that lookups can find.
    QVBuilding() = default;

    // Keeps the base's parameter type, though the factory takes a QVBuildingModel; with a narrower
    // type it would not override, and calls through the base would miss it.
    void updateModel(const std::shared_ptr<QVBuildingModelCommon>& model) override;
    void onDeleted() override;

    std::shared_ptr<QVTown> town() const;
    std::int32_t hexX() const;
    std::int32_t hexY() const;
    QVHexCoord hexCoord() const { return {hexX(), hexY()}; }
    QVPointF naturalWorldPoint() const;
    std::shared_ptr<QVResourceRecord> resource() const override { return resource_; }
    // The same object as resource(), seen as a reservoir, so a change made through one is visible
    // through the other.
    std::shared_ptr<QVReservoir> reservoir() const override { return resource_; }
    void setResource(const std::shared_ptr<QVResourceRecord>& resource);
    std::int32_t getUnitAmountInTownForUnitType(std::int32_t unitId) const;
    // The base's reader isn't virtual, so this override serves the QVCancellableBuilding side. The
    // qualified name is needed: a plain buildingId() would call itself without end.
    std::int32_t buildingId() const override { return QVBuildingCommon::buildingId(); }
    std::shared_ptr<QVDeletedBuildingModel> deletedBuildingModel() const override;
    bool hasIncomingArmy() const;
    bool isActive() const;
    bool isHeadquarters() const;

    // Commands; the delegate receives the command's callbacks.
    void trainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t unitId, std::int32_t amount);
    void trainUnitsInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t unitId, std::int32_t amount);
    // Unlike the other cancel commands it takes a building id and a queue id, since a building can
    // have several entries queued and the delegate alone wouldn't say which to cancel.
    void cancelTrainUnitsWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t buildingId, std::int32_t queueId);
    void cancelConstructWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void upgradeWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void upgradeInstantWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void cancelUpgradeWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void repairWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void cancelRepairWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void demolishWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void cancelDemolishWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    void startResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t techId);
    void cancelResearchWithDelegate(const std::shared_ptr<platform::Object>& delegate);
    // Type and action come from the caller and have no defaults; speedupType() and speedupAction()
    // supply this building's own values.
    void speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t speedupAction,
                             std::int32_t itemId);

private:
    // Null until a resource is set, and both resource() and reservoir() then return null.
    std::shared_ptr<QVResourceRecord> resource_;
};
