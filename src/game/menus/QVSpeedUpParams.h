#pragma once
// What the speed-up menu is handed: a parameter object that answers every question the menu asks
// about one running timer (a building's action, training or research, or an army's march) and
// carries out the player's choice (an item, finishing at once for gold, asking the guild, cancelling).
// The menu knows nothing of buildings or armies. Also the menu's lines (`QVSpeedUpSlot`) and the
// list of them for a timer, and the instant price of a remaining time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVBuildingCommands.h"
#include "game/model/QVArmy.h"
#include "game/model/QVBuildingDelegate.h"
#include "game/ui/QVDialog.h"
#include "platform/Object.h"

class QVBuilding;
class QVItemStaticObject;
class QVUnitQueue;

// Told when a speed-up of the timer it watches has succeeded.
struct QVSpeedupDelegate {
    virtual ~QVSpeedupDelegate() = default;
    virtual void speedupCompleted() = 0;
};

// Speed-up actions and the kinds of speed-up items, by their wire numbers.
namespace qvspeedup {
enum Action : std::int32_t { kNone = 0, kConstruct = 1, kRepair = 2, kDemolish = 3, kUpgrade = 4, kUnitTrain = 5, kResearch = 6, kArmyTravel = 7 };
enum Type : std::int32_t { kTypeNone = 0, kAbsolute = 1, kPercentage = 2 };
}  // namespace qvspeedup

// Whole minutes of a remaining time, rounded up; the menu divides in single precision, the cells in
// double. Saturating: a time beyond the 32-bit range of minutes holds at its edge, NaN gives 0.
std::int32_t qvInstantSpeedupMinutes(float seconds);
std::int32_t qvInstantSpeedupMinutes(double seconds);
// The gold price of finishing that many minutes at once: the first price band holding them, 0 without one.
std::int32_t qvInstantSpeedupCost(std::int32_t minutes);
// The share of a timer that has run, for a bar: full when the total is 0 or less (or not a number),
// always within [0, 1].
float qvSpeedUpProgress(double total, double left);

class QVSpeedUpParams : public platform::Object, public QVRequestAlliedSpeedupCommandProtocol {
    PLATFORM_CLASS(QVSpeedUpParams)
public:
    static std::shared_ptr<QVSpeedUpParams> create() { return platform::makeObject<QVSpeedUpParams>(); }

    // Set by the caller before the menu is made.
    std::int32_t speedupAction = qvspeedup::kNone;

    // Held weakly; it must answer QVSpeedupDelegate to be told.
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }
    std::shared_ptr<platform::Object> delegate() const { return delegate_.lock(); }
    // The menu showing these parameters sets itself here (held weakly); it is told of a completed
    // speed-up when it answers QVSpeedupDelegate.
    void setMenu(const std::shared_ptr<XKDialog>& menu) { menu_ = menu; }
    std::shared_ptr<XKDialog> menu() const { return menu_.lock(); }

    virtual double timeTotal() const { return 0; }
    virtual double timeLeft() const { return 0; }
    virtual bool isAbsoluteSpeedup() const { return false; }
    virtual bool isPercentageSpeedup() const { return true; }
    virtual bool shouldSetProgressBarWarning() const { return false; }
    virtual std::string itemImagePath() const { return {}; }
    virtual std::string itemLabelText() const { return {}; }
    virtual bool speedupItemApplies(const QVItemStaticObject& /*item*/) const { return false; }
    // The slot's item (none for the instant-finish and guild-help slots) and the slot's type.
    virtual void speedupWithItem(const std::shared_ptr<QVItemStaticObject>& /*item*/, std::int32_t /*slotType*/) {}
    virtual void cancelAction() {}
    virtual std::int32_t alliedSpeedupEntityId() const { return 0; }

    // Asks the guild for help, when the switch allows it and the player has a guild.
    void requestAlliedSpeedup();
    void serviceDidFinishRequestAlliedSpeedup(const platform::Value& reply) override;

protected:
    // The menu, then the delegate.
    void tellSpeedupCompleted();
    void hideMenu();

private:
    std::weak_ptr<platform::Object> delegate_;
    std::weak_ptr<XKDialog> menu_;
};

// A building's construction, repair, demolition or upgrade (actions 1 to 4), its factory's training
// (5) or its laboratory's research (6).
class QVBuildingSpeedUpParams : public QVSpeedUpParams,
                                public QVBuildingDelegate,
                                public QVGenericConfirmationDialogDelegate,
                                public QVSpeedUpBuildingCommandProtocol,
                                public QVCancelTrainUnitsCommandProtocol,
                                public QVCancelUpgradeBuildingCommandProtocol,
                                public QVCancelConstructBuildingCommandProtocol,
                                public QVCancelRepairBuildingCommandProtocol,
                                public QVCancelDemolishBuildingCommandProtocol,
                                public QVCancelResearchCommandProtocol {
    PLATFORM_CLASS(QVBuildingSpeedUpParams)
public:
    // Registers as the building's delegate.
    static std::shared_ptr<QVBuildingSpeedUpParams> initWithBuilding(const std::shared_ptr<QVBuilding>& building);

    std::shared_ptr<QVBuilding> building;
    // The queue entry whose training is shown; action 5 only.
    std::shared_ptr<QVUnitQueue> playerUnit;

    double timeTotal() const override;
    double timeLeft() const override;
    bool isAbsoluteSpeedup() const override;
    bool isPercentageSpeedup() const override;
    bool shouldSetProgressBarWarning() const override;
    std::string itemImagePath() const override;
    std::string itemLabelText() const override;
    bool speedupItemApplies(const QVItemStaticObject& item) const override;
    void speedupWithItem(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t slotType) override;
    void cancelAction() override;
    std::int32_t alliedSpeedupEntityId() const override;

    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;
    // The training cancel's confirmation.
    void confirmed(bool yes) override;

    void serviceDidFinishSpeedUpBuilding() override { tellSpeedupCompleted(); }
    void serviceDidFinishCancelTrainUnits() override { hideMenu(); }
    void serviceDidFinishCancelUpgradeBuilding() override { hideMenu(); }
    void serviceDidFinishCancelConstructBuilding() override { hideMenu(); }
    void serviceDidFinishCancelRepairBuilding() override { hideMenu(); }
    void serviceDidFinishCancelDemolishBuilding() override { hideMenu(); }
    void serviceDidFinishCancelResearch() override { hideMenu(); }

private:
    std::int32_t speedupType() const;
    // The shown queue entry while it is still the building's, else none.
    std::shared_ptr<QVUnitQueue> queuedEntry() const;
};

// A deployed army's march (action 7).
class QVArmySpeedUpParams : public QVSpeedUpParams,
                            public QVArmyDelegate,
                            public QVSpeedUpArmyCommandProtocol,
                            public QVSendArmyHomeCommandProtocol,
                            public QVSendAlliedStrongholdArmyHomeCommandProtocol {
    PLATFORM_CLASS(QVArmySpeedUpParams)
public:
    // Registers as the army's delegate.
    static std::shared_ptr<QVArmySpeedUpParams> initWithArmy(const std::shared_ptr<QVArmyCommon>& army);

    std::shared_ptr<QVArmyCommon> army;

    double timeTotal() const override;
    double timeLeft() const override;
    bool isAbsoluteSpeedup() const override;
    bool isPercentageSpeedup() const override;
    std::string itemImagePath() const override;
    std::string itemLabelText() const override;
    bool speedupItemApplies(const QVItemStaticObject& item) const override;
    void speedupWithItem(const std::shared_ptr<QVItemStaticObject>& item, std::int32_t slotType) override;
    void cancelAction() override;
    std::int32_t alliedSpeedupEntityId() const override;

    void armyDeleted(const std::shared_ptr<QVArmyCommon>& army) override;
    void serviceDidFinishSpeedUpArmy() override { tellSpeedupCompleted(); }
    void serviceDidFinishSendArmyHome() override { wentHome(); }
    void serviceDidFinishSendAlliedStrongholdArmyHome() override { wentHome(); }

private:
    std::int32_t speedupType() const;
    void wentHome();
};

// One line of the speed-up menu.
class QVSpeedUpSlot : public platform::Object {
    PLATFORM_CLASS(QVSpeedUpSlot)
public:
    enum Type : std::int32_t { kItem = 0, kInstantFinish = 1, kGuildHelp = 2 };
    static std::shared_ptr<QVSpeedUpSlot> create() { return platform::makeObject<QVSpeedUpSlot>(); }

    std::int32_t type = kItem;
    // Item slots only.
    std::shared_ptr<QVItemStaticObject> itemStaticObject;
    // Instant-finish slots only: their cell reads the remaining time (held weakly).
    std::weak_ptr<QVSpeedUpParams> params;

    // Guild help (with the guild switch), instant finish (absolute timers with the in-progress
    // switch), then the in-store items that apply, by display order and then id.
    static std::vector<std::shared_ptr<QVSpeedUpSlot>> slotsForParams(const std::shared_ptr<QVSpeedUpParams>& params);
};

// Registers the parameter and slot classes.
void qvRegisterSpeedUpParamsClasses();
