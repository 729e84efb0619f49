#pragma once
// The local player's deployed armies: one live object per army key wrapping the army's current
// record, with its arrival timer, status words, unit totals, commander and commands. The index
// here holds them weakly; the local player holds them strongly.
#include <cstdint>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVArmyCommands.h"
#include "game/model/QVCommander.h"
#include "game/records/QVArmyModel.h"
#include "kit/QVTimerManager.h"
#include "mapdata/QVHexMath.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"
#include "scenegraph/QVEvent.h"

class QVArmy;
class QVArmyCommon;
class QVMsgCommandersDownloadedEvent;
class QVTown;
class QVUnit;

// Every operation is optional.
struct QVArmyDelegate {
    virtual ~QVArmyDelegate() = default;
    virtual void armyChanged(const std::shared_ptr<QVArmyCommon>& /*army*/) {}
    virtual void armyDeleted(const std::shared_ptr<QVArmyCommon>& /*army*/) {}
};

// The live armies a reply created, in the reply's order.
class QVMsgNewArmiesDownloadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgNewArmiesDownloadedEvent)
public:
    static constexpr const char* kType = "qvMsgNewDeployedArmiesDownloaded";
    explicit QVMsgNewArmiesDownloadedEvent(std::vector<std::shared_ptr<QVArmyCommon>> armies)
        : QVEvent(kType), armies_(std::move(armies)) {}
    const std::vector<std::shared_ptr<QVArmyCommon>>& armies() const { return armies_; }

private:
    std::vector<std::shared_ptr<QVArmyCommon>> armies_;
};

class QVArmyCommon : public platform::Object,
                     public QVTimerManagerProtocol,
                     public QVCommanderDelegate,
                     public QVCommanderOwnerDelegate {
    PLATFORM_CLASS(QVArmyCommon)
public:
    static constexpr double kMinimumTimerDuration = 3.0;
    using Factory = std::shared_ptr<QVArmyCommon> (*)();

    // The class armyFromModel creates (QVArmy registers itself at start-up).
    static void registerArmyClass(Factory factory);
    // The live army of the record's key, updated with it, or a new one indexed under it.
    static std::shared_ptr<QVArmyCommon> armyFromModel(const std::shared_ptr<QVArmyModel>& model);
    static std::shared_ptr<QVArmyCommon> armyFromId(std::int32_t armyId);
    // Applies a reply's deployed armies and deletion notices.
    static void notifyDataDownloaded(const platform::Value& dictionary, int serviceType);
    static void cleanup();
    // The translated word of a behaviour number; "" for a number outside 0 to 11.
    static std::string getBehaviorStringFromBehavior(QVAttackType behavior);

    ~QVArmyCommon() override;

    const std::shared_ptr<QVArmyModel>& model() const { return model_; }
    // Stores a new record, restarts the arrival timer and tells the delegates.
    void updateModel(const std::shared_ptr<QVArmyModel>& model);
    // Tells the tutorial and the delegates, and leaves the index.
    void onDeleted();
    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }
    void removeDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.removeObject(delegate); }
    void cancelTimers();
    void updateTimers();
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;
    const std::shared_ptr<QVTimer>& timer() const { return timer_; }

    // Read through the record.
    bool hasReachedDestination() const { return model_ && model_->hasReachedDestination; }
    std::int32_t behavior() const { return model_ ? model_->behavior : 0; }
    QVAttackType attackType() const { return qvAttackTypeFromWire(behavior()); }
    std::int32_t townId() const { return model_ ? model_->townId : 0; }
    std::int32_t armyId() const { return model_ ? model_->armyId : 0; }
    std::string playerId() const { return model_ ? model_->playerId : std::string(); }
    std::string targetPlayerId() const { return model_ ? model_->targetPlayerId : std::string(); }
    std::int32_t targetTownId() const { return model_ ? model_->targetTownId : 0; }
    std::int32_t targetHexX() const { return model_ ? model_->targetHexX : 0; }
    std::int32_t targetHexY() const { return model_ ? model_->targetHexY : 0; }
    // False for a malformed record that names no target hex: such an army has no march to draw.
    bool hasTargetHex() const { return model_ && model_->hasTargetHex(); }
    std::int32_t direction() const { return model_ ? model_->direction : 0; }
    double deltaTimeToDestination() const { return model_ ? model_->deltaTimeToDestination : 0; }
    double deltaTotalTimeToDestination() const { return model_ ? model_->deltaTotalTimeToDestination : 0; }
    double deltaOriginalTimeToDestination() const { return model_ ? model_->deltaOriginalTimeToDestination : 0; }
    platform::Value key() const { return model_ ? model_->key() : platform::Value(); }
    std::string targetPlayerName() const { return model_ ? model_->targetPlayerName : std::string(); }
    std::int32_t targetBuildingType() const { return model_ ? model_->targetBuildingType : 0; }
    bool isInvasion() const { return model_ && model_->isInvasion(); }
    bool isAttackingStronghold() const { return model_ && model_->isAttackingStronghold(); }
    // The record's unit entries that are units, in order.
    std::vector<std::shared_ptr<QVUnit>> units() const;

    std::string targetTownName() const;
    bool isActivePlayer() const;
    bool isAlly() const { return false; }
    bool isEnemy() const { return !isActivePlayer() && !isAlly(); }
    bool isMovingToTarget() const { return direction() == 0; }
    bool isReturningHome() const { return (model_ && model_->isReturningHome) || direction() == 1; }
    bool isRedirectedToHomebase() const { return direction() == 2; }
    QVPointF closestNaturalHexPosition() const;
    std::int32_t targetFriendlyX() const { return qv_hex_to_friendly(targetHexX(), targetHexY()).x; }
    std::int32_t targetFriendlyY() const { return qv_hex_to_friendly(targetHexX(), targetHexY()).y; }
    std::string getTargetFriendlyHexString() const;
    double secondsUntilArrival() const;
    // The timer's completion date; none without a timer.
    std::optional<platform::Date> arrivalDate() const;
    std::map<std::string, std::int32_t> unitCounts() const;
    // Sums in 64 bits, held at the 32-bit edge.
    std::int32_t unitTotalCount() const;
    std::int32_t unitTotalValue() const;
    // The largest amount, the later entry on ties; null without units.
    std::shared_ptr<QVUnit> primaryUnit() const;
    std::string getBehaviorString() const;
    std::string getDeployedArrivalStatusString() const;

    // What QVArmy fills in.
    virtual std::int32_t originHexX() const { return 0; }
    virtual std::int32_t originHexY() const { return 0; }
    virtual std::string originTownName() const { return {}; }
    std::string commanderOwnerOriginTownName() const override { return {}; }
    virtual double occupiedTownOccupyTimeLeft() const { return 0; }
    virtual double occupiedTownDeltaOccupiedTotalNextBattleTime() const { return 0; }

    void speedUpWithDelegate(const std::shared_ptr<platform::Object>& delegate, std::int32_t speedupType, std::int32_t itemId);
    void sendHomeWithDelegate(const std::shared_ptr<platform::Object>& delegate);

    const std::shared_ptr<QVCommander>& commander() const { return commander_; }
    void takeOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) override { commander_ = commander; }
    void releaseOwnershipOfCommander(const std::shared_ptr<QVCommander>&) override { commander_.reset(); }
    // Own armies claim the commanders that lead them.
    void onCommandersDownloaded(const std::shared_ptr<QVMsgCommandersDownloadedEvent>& event);
    void commanderChanged(const std::shared_ptr<QVCommander>&) override {}
    void commanderDeleted(const std::shared_ptr<QVCommander>&) override {}

    std::int32_t currentHexX = 0, currentHexY = 0;

private:
    void initWithModel(const std::shared_ptr<QVArmyModel>& model);

    std::shared_ptr<QVTimer> timer_;
    XKWeakArray<platform::Object> delegates_;
    std::shared_ptr<QVArmyModel> model_;
    std::shared_ptr<QVCommander> commander_;
};

class QVArmy : public QVArmyCommon {
    PLATFORM_CLASS(QVArmy)
public:
    static std::shared_ptr<QVArmyCommon> make() { return platform::makeObject<QVArmy>(); }
    // Makes QVArmy the class armyFromModel creates; done once at start-up.
    static void registerAsArmyClass();

    std::shared_ptr<QVTown> originTown() const;
    std::shared_ptr<QVTown> targetTown() const;
    std::int32_t originHexX() const override;
    std::int32_t originHexY() const override;
    std::string originTownName() const override;
    double occupiedTownOccupyTimeLeft() const override;
    double occupiedTownDeltaOccupiedTotalNextBattleTime() const override;
    std::string commanderOwnerOriginTownName() const override { return originTownName(); }
};
