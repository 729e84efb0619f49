#pragma once
// The battle reports the server sends: the summary of a battle in the player's history, the
// summary of a guild mate's battle, the full report with both sides, the guild-war report, one
// side of a battle and the units an army lost to starvation. The queries read them from the
// local player's point of view.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/records/QVArmyModel.h"
#include "platform/Object.h"
#include "platform/Value.h"

// What a battle meant for the reader of its report: picks the title, the description line and
// the details' look. Worked out by the client from the report, never sent.
enum class QVBattleResult : std::int32_t {
    Unknown = 0,
    Starvation = 1,
    OutpostWon = 2,
    OutpostLost = 3,
    AttackSensorOrRange = 4,
    AttackCapital = 5,
    AttackBuilding = 6,
    BuildingDestroyed = 7,
    Scouting = 8,
    PatchRaid = 9,
    OccupationFailed = 10,
    OccupationBegun = 11,
    CaptureBattle = 12,
    Captured = 13,
    Invasion = 14,
    StrongholdFailed = 15,
    StrongholdConquered = 16,
};
constexpr std::int32_t qvWire(QVBattleResult result) { return static_cast<std::int32_t>(result); }

// The kind of a guild-war battle, from its report's "wd_battle_report_type" text; Normal for
// every other battle and for a text the client does not know.
enum class QVBattleType : std::int32_t { Normal = 0, Player = 1, Fortification = 2, Bunker = 3 };
constexpr std::int32_t qvWire(QVBattleType type) { return static_cast<std::int32_t>(type); }

// The side that won, as a report's "winner" numbers it; any other number is kept and is neither.
enum class QVBattleSide : std::int32_t { Attacker = 0, Defender = 1 };
constexpr QVBattleSide qvBattleSideFromWire(std::int32_t wire) { return static_cast<QVBattleSide>(wire); }

class QVCommanderModel;
class QVInvasion;
class QVLoot;
class QVUnit;

class QVMinimalBattleReport : public platform::Object {
    PLATFORM_CLASS(QVMinimalBattleReport)
public:
    static std::shared_ptr<QVMinimalBattleReport> create() { return platform::makeObject<QVMinimalBattleReport>(); }
    QVMinimalBattleReport();

    // Stores the id and stamps the record with the server time now; runs on the decoder thread,
    // so it reads only the timer manager's thread-safe clock.
    void setBattleReportId(std::int32_t id);
    std::int32_t battleReportId() const { return battleReportId_; }
    double instantiationTimestamp() const { return instantiationTimestamp_; }

    double battleTime() const;
    virtual double timeSinceBattle() const;
    std::string key() const;
    virtual std::string playerId() const;

    virtual std::string attackerPlayerName() const { return attackerPlayerName_; }
    virtual std::string attackerTownName() const { return attackerTownName_; }
    virtual std::string defenderPlayerName() const { return defenderPlayerName_; }
    virtual std::string defenderTownName() const { return defenderTownName_; }
    virtual std::string attackerGuildId() const { return attackerGuildId_; }
    virtual std::string defenderGuildId() const { return defenderGuildId_; }
    virtual platform::Dictionary attackerResourcesGained() const { return attackerResourcesGained_; }
    virtual std::vector<std::int32_t> lootIds() const { return lootIds_; }
    virtual std::string attackerPlayerId() const { return attackerPlayerId_; }
    virtual std::string defenderPlayerId() const;

    std::int32_t friendlyX() const;
    std::int32_t friendlyY() const;
    bool isInvasion() const;
    // The kind of battle, from the stored wire number.
    QVAttackType battleKind() const { return qvAttackTypeFromWire(attackType); }
    QVBattleSide winningSide() const { return qvBattleSideFromWire(winner); }
    bool isStrongholdBattle() const { return battleKind() == QVAttackType::AttackStronghold; }
    virtual bool activePlayerOrAllyIsAttacker() const;
    bool attackerIsAlly() const;
    virtual bool isAlliedReport() const { return false; }
    // Whether the local player's side (or, on an allied report, the guild's) won.
    bool activePlayerWon() const;
    QVBattleResult getBattleResult() const;
    virtual std::string getBattleDescription() const;
    std::string description() const override;

    // Stored members as the coding fills them; the computed ones above read these.
    std::string attackerPlayerName_, attackerTownName_, defenderPlayerName_, defenderTownName_;
    std::string attackerGuildId_, defenderGuildId_, attackerPlayerId_;
    platform::Dictionary attackerResourcesGained_;
    std::vector<std::int32_t> lootIds_;

    double deltaTimeBattleComplete = 0;
    std::int32_t townMorale = 0;
    bool isStarvation = false;
    // The wire's numbers; read them as battleKind() and winningSide().
    std::int32_t attackType = 0;
    std::int32_t winner = 0;
    std::int32_t resourcePatchType = 0;
    bool buildingDestroyed = false;
    std::int32_t buildingType = 0;  // the static building id
    std::int32_t attackerTownHexX = 0, attackerTownHexY = 0;
    std::int32_t hexX = 0, hexY = 0;
    std::int32_t uniqueId = 0;
    std::shared_ptr<QVInvasion> invasion;

protected:
    std::string buildingName() const;
    std::string resourceName() const;
    const char* descriptionFormat() const { return "Minimal Battle Report"; }

private:
    std::int32_t battleReportId_ = 0;
    double instantiationTimestamp_ = 0;
};

class QVMinimalGuildBattleReport : public QVMinimalBattleReport {
    PLATFORM_CLASS(QVMinimalGuildBattleReport)
public:
    static std::shared_ptr<QVMinimalGuildBattleReport> create() { return platform::makeObject<QVMinimalGuildBattleReport>(); }

    std::string defenderPlayerId() const override { return defenderPlayerIdValue; }
    std::string playerId() const override { return playerIdValue; }
    bool isAlliedReport() const override { return true; }

    std::string defenderPlayerIdValue;
    std::int32_t guildBattleReportId = 0;
    std::string playerIdValue;
};

class QVBattleParticipant : public platform::Object {
    PLATFORM_CLASS(QVBattleParticipant)
public:
    static std::shared_ptr<QVBattleParticipant> create() { return platform::makeObject<QVBattleParticipant>(); }

    // The "unit_stats" entry of a unit id, or nothing.
    std::optional<platform::Value> unitStatsForUnitId(std::int32_t unitId) const;
    bool hasFortificationValues() const {
        return wdFortificationInitialHealth != 0 || wdFortificationAttackDamage != 0 || wdFortificationIsDestroyed;
    }

    std::int32_t townHexX = 0, townHexY = 0;
    std::int32_t townId = 0;
    std::string townName;
    std::string playerId;
    std::string playerName;
    std::vector<std::shared_ptr<QVUnit>> units;
    std::vector<std::shared_ptr<QVUnit>> unitsRemaining;
    std::vector<std::shared_ptr<QVUnit>> unitsRevived;
    float unitsReviveRate = 0;
    std::vector<std::shared_ptr<QVUnit>> scoutUnits;
    std::vector<std::shared_ptr<QVLoot>> loot;
    std::vector<std::shared_ptr<QVCommanderModel>> commanders;
    platform::Dictionary xpGained;
    std::int32_t gearDamage = 0;
    std::int32_t gearHealth = 0;
    float unitValueLost = 0;
    platform::Dictionary resourcesGained;
    float resourcesGainedValue = 0;
    platform::Array alliedList;
    float stolenResourcesValue = 0;
    float reservoirValueLost = 0;
    bool hasRangeIncreasingBuilding = false;
    platform::Dictionary unitStats;  // empty when the report carries none
    std::string guildId;
    std::string guildName;
    std::int32_t attackPointsGained = 0;
    std::int32_t attackPointsDelta = 0;
    std::int32_t wdPlayerBattlePointsGained = 0;
    double wdFortificationInitialHealth = 0;
    double wdFortificationAttackDamage = 0;
    bool wdFortificationIsDestroyed = false;
};

class QVWDBattleParticipant : public QVBattleParticipant {
    PLATFORM_CLASS(QVWDBattleParticipant)
public:
    static std::shared_ptr<QVWDBattleParticipant> create() { return platform::makeObject<QVWDBattleParticipant>(); }
};

class QVBattleStarvation : public platform::Object {
    PLATFORM_CLASS(QVBattleStarvation)
public:
    static std::shared_ptr<QVBattleStarvation> create() { return platform::makeObject<QVBattleStarvation>(); }

    std::vector<std::shared_ptr<QVUnit>> units;
    std::vector<std::shared_ptr<QVUnit>> unitsLost;
};

class QVBattleReport : public QVMinimalBattleReport {
    PLATFORM_CLASS(QVBattleReport)
public:
    static std::shared_ptr<QVBattleReport> create() { return platform::makeObject<QVBattleReport>(); }

    // The built-in sample report of the developer tools' test battle.
    static std::shared_ptr<QVBattleReport> jsonTestResult();

    std::string playerId() const override { return playerIdValue; }
    std::string attackerPlayerName() const override;
    std::string attackerTownName() const override;
    std::string defenderPlayerName() const override;
    std::string defenderTownName() const override;
    std::string attackerGuildId() const override;
    std::string defenderGuildId() const override;
    platform::Dictionary attackerResourcesGained() const override;
    std::vector<std::int32_t> lootIds() const override;
    std::string attackerPlayerId() const override;
    std::string defenderPlayerId() const override;
    bool isAlliedReport() const override;
    std::string description() const override;

    virtual bool hasFailed() const { return failureCode != 0; }
    virtual std::string getBattleTitle() const;
    std::string getFailureDescription() const;

    // The two sides from the local player's point of view.
    std::shared_ptr<QVBattleParticipant> getPlayerBattleParticipant() const;
    std::shared_ptr<QVBattleParticipant> getEnemyBattleParticipant() const;
    std::string getEnemyName() const;
    std::string getEnemyGuildName() const;
    std::string getEnemyPlayerId() const;
    float getPlayerUnitReviveRate() const;
    float getEnemyUnitReviveRate() const;
    float getPlayerUnitValueLost() const;
    float getEnemyUnitValueLost() const;
    virtual std::int32_t getPlayerAttackPointsGained() const;
    virtual std::int32_t getEnemyAttackPointsGained() const;
    std::int32_t getPlayerAttackPointsDelta() const;
    std::int32_t getEnemyAttackPointsDelta() const;
    bool hasAttackPointsDelta() const;
    std::vector<std::shared_ptr<QVCommanderModel>> getPlayerCommanders() const;
    std::vector<std::shared_ptr<QVCommanderModel>> getEnemyCommanders() const;
    std::vector<std::shared_ptr<QVUnit>> getPlayerUnits() const;
    std::vector<std::shared_ptr<QVUnit>> getEnemyUnits() const;
    std::vector<std::shared_ptr<QVUnit>> getPlayerUnitsRemaining() const;
    std::vector<std::shared_ptr<QVUnit>> getEnemyUnitsRemaining() const;
    std::vector<std::shared_ptr<QVUnit>> getEnemyScoutedUnits() const;
    std::vector<std::shared_ptr<QVUnit>> getPlayerScouts() const;
    std::vector<std::shared_ptr<QVUnit>> getEnemyScouts() const;
    std::int32_t getPlayerUnitsAmount() const;
    std::int32_t getEnemyUnitsAmount() const;
    float getPlayerUnitPercentageOfType(std::int32_t unitTypeId) const;
    float getEnemyUnitPercentageOfType(std::int32_t unitTypeId) const;
    const std::vector<std::shared_ptr<QVUnit>>& getEstimatedEnemyUnitsAfterRevive() const;
    float getPlayerResourcesGainedAmount() const;
    float getEnemyResourcesLostValue() const;
    // Commander key to {"damage", "health"} in percent.
    platform::Dictionary getPlayerCommanderBoosts() const;
    const std::string& shortDefenderEnemyDescription() const;

    // Rules the simulation and the replay read (also from the simulation's worker thread).
    bool isScouting() const { return battleKind() == QVAttackType::Scout; }
    virtual bool unitsWillNotFlee() const;
    // The same rules with the tutorial flag given (the battle reads it before its run starts).
    virtual bool unitsWillNotFleeWithTutorialComplete(bool tutorialComplete) const;
    // Whether the winners turn and leave the field at the end of the replay.
    virtual bool winningUnitsWillFlee() const;
    // Resource types 0 to 7 the attacker carries off, in ascending order; empty when nobody flees.
    // Worked out on first use and kept.
    const std::vector<std::int32_t>& attackerShouldGetTheseFloatingResourceIcons() const;
    double fleeDamageModifierForSide(std::int32_t side) const;
    double fleeDamageModifierForSide(std::int32_t side, bool tutorialComplete) const;
    virtual bool isLongDistanceBattle() const;
    virtual float distance() const;
    virtual float maxDistance() const;
    std::int32_t battleLength() const;
    bool isBattleExpiredAtTurn(std::int32_t turn) const;

    std::int32_t reportLevel = 0;
    double deltaTimeBattleStart = 0;
    bool isOccupied = false;
    bool isOccupationBattle = false;
    std::int32_t failureCode = 0;
    std::int32_t resourcePatchLevel = 0;
    float resourcePercent = 0;
    std::int32_t buildingLevel = 0;
    std::int32_t buildingCurrentHealth = 0;
    std::int32_t stealableAmount = 0;
    std::shared_ptr<QVBattleParticipant> attacker;
    std::shared_ptr<QVBattleParticipant> defender;
    std::shared_ptr<QVBattleStarvation> starvation;
    std::int32_t xpEarned = 0;
    std::int32_t capacity = 0;
    std::int32_t depletableResourceLeft = 0;
    std::string playerIdValue;
    bool isLongBattle = false;

private:
    static float unitShareOfType(const std::shared_ptr<QVBattleParticipant>& side, std::int32_t unitTypeId);

    mutable std::optional<std::vector<std::shared_ptr<QVUnit>>> estimatedEnemyUnits_;
    mutable std::optional<std::string> shortDefenderEnemyDescription_;
    mutable std::optional<std::vector<std::int32_t>> floatingResourceIcons_;
};

class QVWDBattleReport : public QVBattleReport {
    PLATFORM_CLASS(QVWDBattleReport)
public:
    static std::shared_ptr<QVWDBattleReport> create() { return platform::makeObject<QVWDBattleReport>(); }

    // The built-in sample player battle of the developer tools' test battle.
    static std::shared_ptr<QVWDBattleReport> jsonTestResultWorldDominationPlayer();

    void setWdBattleReportTypeString(std::string text);
    const std::string& wdBattleReportTypeString() const { return wdBattleReportTypeString_; }
    QVBattleType wdBattleReportType() const { return wdBattleReportType_; }

    // The fortification's values arrive in their own participant; the simulation reads them from
    // the defender, so they are copied there when the defender has none.
    void setDefender(std::shared_ptr<QVBattleParticipant> participant);
    std::shared_ptr<QVBattleParticipant> defenderValue() const { return defender; }
    void setFortification(std::shared_ptr<QVBattleParticipant> participant);
    std::shared_ptr<QVBattleParticipant> fortificationValue() const { return fortification; }

    bool activePlayerOrAllyIsAttacker() const override;
    bool isAlliedReport() const override { return false; }
    std::int32_t getPlayerAttackPointsGained() const override;
    std::int32_t getEnemyAttackPointsGained() const override;
    bool hasFailed() const override;
    std::string getBattleTitle() const override;
    std::string getBattleDescription() const override;
    double timeSinceBattle() const override;
    bool isLongDistanceBattle() const override { return false; }
    float distance() const override { return 0; }
    float maxDistance() const override { return 0; }
    bool unitsWillNotFlee() const override { return true; }
    bool unitsWillNotFleeWithTutorialComplete(bool) const override { return true; }
    bool winningUnitsWillFlee() const override { return false; }

    std::string wdFailureCode;  // empty when the report carries none
    std::string wdAttackType;
    std::string timeBattleStart;
    std::shared_ptr<QVBattleParticipant> fortification;
    std::shared_ptr<QVBattleParticipant> bunker;

private:
    void copyFortificationIntoDefender();

    std::string wdBattleReportTypeString_;
    QVBattleType wdBattleReportType_ = QVBattleType::Normal;
};
