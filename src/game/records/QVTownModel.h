#pragma once
// Server records of towns and buildings: plain data, decoded from typed replies or built from the
// hexes of a map-data reply.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/records/QVUnit.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVWorldHex;
class QVBuildingStaticObject;
class QVBuildingTypeStaticObject;

class QVTownModel : public platform::Object {
    PLATFORM_CLASS(QVTownModel)
public:
    static std::shared_ptr<QVTownModel> create() { return platform::makeObject<QVTownModel>(); }
public:
    std::int32_t townId = 0;
    std::string playerId;
    std::string playerName;
    std::int32_t playerLevel = 0;
    std::string guildId;
    std::string guildName;
    std::string kohOccupyingGuildId;
    std::string kohOccupyingGuildName;
    platform::Array buildings;
    std::int32_t type = 0;
    std::string occupiedPlayerId;
    platform::Array occupiedPlayerDeployedArmies;
    double deltaOccupiedNextBattleTime = 0;
    double deltaOccupiedTotalNextBattleTime = 0;
    std::int32_t hexX = 0;
    std::int32_t hexY = 0;
    double morale = 0;
    std::int32_t radius = 0;
    bool isNPC = false;
    std::string displayName;
    std::int32_t deltaImmuneUntil = 0;
    platform::Array npcBuildings;
    std::int32_t leagueTier = 0;
    // Built from a map hex, which carries no occupation, morale or building lists.
    bool fromWorldHex = false;
    // Set when this record took the occupation of the record it replaced: the countdown to the
    // next battle runs on rather than starting again from the old reply's value.
    bool keepsEarlierOccupation = false;

    static constexpr const char* kBadKey = "BAD_KEY";
    // "player_town": a missing (empty) player id, or one past 279 bytes of UTF-8, gives "BAD_KEY".
    static std::string keyFromPlayerId(const std::string& playerId, std::int32_t townId);
    static std::string keyFromHexX(std::int32_t hexX, std::int32_t hexY);
    std::string key() const { return keyFromPlayerId(playerId, townId); }

    bool isActivePlayer() const;
    bool isEnemyPlayer() const { return !isActivePlayer() && !isNPC; }
    bool isAllyPlayer() const;
    virtual bool isStronghold() const { return false; }
    bool isAlliedStronghold() const;
    bool isEnemyStronghold() const;
    bool isOccupied() const { return !occupiedPlayerId.empty(); }
    bool isOccupiedByActivePlayer() const;
    bool isActivePlayerTownOccupied() const { return isOccupied() && isActivePlayer(); }
    bool isImmune() const { return deltaImmuneUntil > 0; }
    std::string status() const { return isOccupied() ? "in occupation" : "normal"; }
    // The stored name translated, else "Base %1$d" of the town id.
    std::string localizedDisplayName() const;
    std::string description() const override;
    static void uiStringsLocalization();

    // Which of the held record (the receiver) and a newcomer for the same key to hold from now on.
    virtual std::shared_ptr<QVTownModel> update(const std::shared_ptr<QVTownModel>& newcomer);

protected:
    void copyFromWorldHex(const QVWorldHex& hex);
};

class QVPlayerTownModel : public QVTownModel {
    PLATFORM_CLASS(QVPlayerTownModel)
public:
    static std::shared_ptr<QVPlayerTownModel> create() { return platform::makeObject<QVPlayerTownModel>(); }
    std::shared_ptr<QVTownModel> update(const std::shared_ptr<QVTownModel>& newcomer) override;
};

class QVWorldTownModel : public QVTownModel {
    PLATFORM_CLASS(QVWorldTownModel)
public:
    static std::shared_ptr<QVWorldTownModel> create() { return platform::makeObject<QVWorldTownModel>(); }
public:
    static std::shared_ptr<QVWorldTownModel> initWithWorldHex(const QVWorldHex& hex);
    std::shared_ptr<QVTownModel> update(const std::shared_ptr<QVTownModel>& newcomer) override;
};

class QVStrongholdModel : public QVTownModel {
    PLATFORM_CLASS(QVStrongholdModel)
public:
    static std::shared_ptr<QVStrongholdModel> create() { return platform::makeObject<QVStrongholdModel>(); }
public:
    static std::shared_ptr<QVStrongholdModel> initWithWorldHex(const QVWorldHex& hex);
    bool isStronghold() const override { return true; }
    // A missing name is stored as the translation of "Renegade Army".
    void setKohOccupyingGuildName(std::string name);
    std::shared_ptr<QVTownModel> update(const std::shared_ptr<QVTownModel>& newcomer) override;
};

class QVBuildingModelCommon : public platform::Object {
    PLATFORM_CLASS(QVBuildingModelCommon)
public:
    static std::shared_ptr<QVBuildingModelCommon> create() { return platform::makeObject<QVBuildingModelCommon>(); }
public:
    std::string playerId;
    std::int32_t buildingId = 0;
    std::int32_t buildingType = 0;
    std::int32_t townId = 0;
    std::string state;
    std::string suspendedState;
    std::string timeCreated;
    std::string timeUpdated;
    std::int32_t resourceExtractionRate = 0;
    double deltaTimeActionComplete = 0;
    double timeActionTotalTime = 0;
    double suspendedDeltaTimeActionComplete = 0;
    std::vector<std::shared_ptr<QVUnitQueue>> unitProductionQueue;
    double scaleFactor = 0;
    double deltaUnitProductionEndTime = 0;
    double unitProductionTotalTime = 0;
    double deltaTechProductionEndTime = 0;
    double techProductionTotalTime = 0;
    std::int32_t upgradeRank = 0;
    bool destroyed = false;
    double currentHealth = 0;
    std::int32_t maxHealth = 0;
    std::shared_ptr<QVQueuedTech> techResearch;

    // The building row of the type and its category row, kept class-wide once found (a missing
    // row is asked for again) until the static row cache is emptied.
    std::shared_ptr<QVBuildingStaticObject> building() const;
    std::shared_ptr<QVBuildingTypeStaticObject> buildingTypeStaticObject() const;
    // Forgets the kept rows.
    static void resetRowCaches();

    virtual std::string key() const { return {}; }
    bool isActivePlayer() const;
    std::string description() const override;
    std::string shortDescription() const;
    virtual std::shared_ptr<QVBuildingModelCommon> update(const std::shared_ptr<QVBuildingModelCommon>& newcomer) { return newcomer; }
};

class QVBuildingModel : public QVBuildingModelCommon {
    PLATFORM_CLASS(QVBuildingModel)
public:
    static std::shared_ptr<QVBuildingModel> create() { return platform::makeObject<QVBuildingModel>(); }
public:
    std::int32_t hexX = 0;
    std::int32_t hexY = 0;

    static std::string keyFromHexX(std::int32_t hexX, std::int32_t hexY) { return QVTownModel::keyFromHexX(hexX, hexY); }
    std::string key() const override { return keyFromHexX(hexX, hexY); }
};

class QVPlayerBuildingModel : public QVBuildingModel {
    PLATFORM_CLASS(QVPlayerBuildingModel)
public:
    static std::shared_ptr<QVPlayerBuildingModel> create() { return platform::makeObject<QVPlayerBuildingModel>(); }
    std::shared_ptr<QVBuildingModelCommon> update(const std::shared_ptr<QVBuildingModelCommon>& newcomer) override;
};

class QVWorldBuildingModel : public QVBuildingModel {
    PLATFORM_CLASS(QVWorldBuildingModel)
public:
    static std::shared_ptr<QVWorldBuildingModel> create() { return platform::makeObject<QVWorldBuildingModel>(); }
public:
    static std::shared_ptr<QVWorldBuildingModel> initWithWorldHex(const QVWorldHex& hex);
};

class QVDeletedBuildingModel : public QVBuildingModel {
    PLATFORM_CLASS(QVDeletedBuildingModel)
public:
    static std::shared_ptr<QVDeletedBuildingModel> create() { return platform::makeObject<QVDeletedBuildingModel>(); }
    static std::shared_ptr<QVDeletedBuildingModel> initWithBuildingId(std::int32_t buildingId, std::int32_t hexX, std::int32_t hexY,
                                                                      std::string playerId);
};
