#pragma once
// src/game/battle: battle simulation, replay and the battle scene. Above mapview.
//
// Re-runs one full battle report as a deterministic turn simulation for the replay: one stack per
// unit entry of each side, movement and simultaneous attacks until a side is gone or the turn
// limit is reached, a snapshot after every turn. Everything the run reads beyond the report
// (static rows, shared properties, the local player's id, the flee factors) is taken before it
// starts, on the calling thread, so that the worker thread touches nothing shared.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/battle/QVBattleModel.h"
#include "game/model/QVBattleReport.h"
#include "platform/Object.h"

// Told on the main thread when an asynchronous run has finished.
struct QVBattleProtocol {
    virtual ~QVBattleProtocol() = default;
    virtual void battleDidRun() = 0;
};

// What a run reads besides the report, resolved before it starts.
struct QVBattleSetup {
    // Where the client stops a battle that would never end.
    static constexpr std::int32_t kClientTurnCap = 10000;

    using RowLookup = std::function<std::shared_ptr<QVUnitStaticObject>(const QVUnit&)>;
    // From the report's rules, the shared game properties in force and the static rows (by
    // default each unit entry's own row). An empty local id is no id.
    static QVBattleSetup resolve(const QVBattleReport& report, const std::string& localPlayerId, bool tutorialComplete,
                                 const RowLookup& rows = {});
    // The game's own: the local player, the tutorial flag of the game object. Main thread.
    static QVBattleSetup fromGame(const QVBattleReport& report);

    QVBattleType type = QVBattleType::Normal;
    bool isWorldDomination = false;
    float distance = 0;
    double fleeFactor[2] = {1.0, 1.0};
    bool isLongBattle = false;
    std::int32_t shortBattleRounds = 0;
    float flusteredPenaltyCoefficient = 0;
    std::string localPlayerId;
    std::map<std::int32_t, QVBattleUnitRow> rows;
    std::int32_t turnCap = kClientTurnCap;
};

class QVBattle : public platform::Object {
    PLATFORM_CLASS(QVBattle)
public:
    enum class EndReason { NotRun, Complete, Capped, Undefined };

    // Resolves the setup from the game (main thread).
    static std::shared_ptr<QVBattle> create(std::shared_ptr<QVBattleReport> report);
    static std::shared_ptr<QVBattle> create(std::shared_ptr<QVBattleReport> report, QVBattleSetup setup);
    QVBattle() = default;

    static QVBattleType getBattleType(const QVBattleReport& report);

    // Runs synchronously; false (and nothing run) when the battle has run or is running.
    bool run();
    // Runs on a new thread and tells the delegate on the main loop; false when refused.
    bool runAsyncWithDelegate(std::shared_ptr<QVBattleProtocol> delegate);

    const std::shared_ptr<QVBattleReport>& report() const { return report_; }
    const QVBattleSetup& setup() const { return setup_; }
    QVBattleType type() const { return setup_.type; }
    std::int32_t turn() const { return turn_; }
    const std::vector<std::shared_ptr<QVBattleUnitModel>>& units() const { return units_; }
    const std::vector<QVBattleBuildingModel>& buildings() const { return buildings_; }
    const std::vector<QVBattleTurn>& turns() const { return turns_; }
    const std::shared_ptr<const QVBattleSnapshot>& initialSnapshot() const { return initialSnapshot_; }
    EndReason endReason() const { return endReason_; }
    // The conversion that stopped an undefined run.
    const std::string& undefinedWhat() const { return undefinedWhat_; }
    // Whether the stacks, buildings and initial snapshot were made before the run stopped.
    bool creationFinished() const { return initialSnapshot_ != nullptr; }
    bool hasDelegate() const { return delegate_ != nullptr; }

    // The steps of a run.
    std::vector<std::shared_ptr<QVBattleUnitModel>> createUnits();
    std::vector<QVBattleBuildingModel> createBuildings() const;
    std::int32_t getNextUniqueId() { return nextUniqueId_++; }
    double rangeForUnit(const QVBattleUnitModel& unit) const;
    std::vector<QVBattleUnitModel*> victimListForUnit(const QVBattleUnitModel& unit);
    double damageOutputForUnit(const QVBattleUnitModel& unit) const;
    std::vector<QVBattleAttackTarget> attackTargetsForUnit(const QVBattleUnitModel& unit);
    double distanceTraveledForUnit(const QVBattleUnitModel& unit) const;
    double getBlockingPosition(const QVBattleUnitModel& unit) const;
    double getNextPositionForUnit(const QVBattleUnitModel& unit) const;
    void incrementTurn();
    std::int32_t numberOfLivingSides() const;
    QVBattleUnitModel* modelMatchingUnitId(std::int32_t unitId, std::int32_t side) const;
    std::vector<QVBattleUnitModel*> livingUnits() const;

private:
    bool claimRun();
    void runClaimed();
    void runTurns();
    void runBuildingTurn();
    bool isExpiredAtTurn(std::int32_t turn) const;
    bool hasEnemyInRange(const QVBattleUnitModel& unit);
    void rankEnemies(const QVBattleUnitModel& unit);
    void didRunAsync();

    std::int32_t nextUniqueId_ = 1;
    std::int32_t turn_ = -1;
    std::shared_ptr<QVBattleReport> report_;
    QVBattleSetup setup_;
    std::vector<std::shared_ptr<QVBattleUnitModel>> units_;
    std::vector<QVBattleBuildingModel> buildings_;
    std::vector<QVBattleTurn> turns_;
    std::shared_ptr<const QVBattleSnapshot> initialSnapshot_;
    EndReason endReason_ = EndReason::NotRun;
    std::string undefinedWhat_;
    std::atomic<bool> started_{false};
    std::shared_ptr<QVBattleProtocol> delegate_;
    std::vector<QVBattleAttackPriorityParameters> rankings_;  // reused from ranking to ranking
};
