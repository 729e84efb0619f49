/*
 * Declares two families of records, one for towns and one for buildings, whose public fields are
 * written directly and never checked here. Most of the derived classes add no data and differ only
 * in class, which tells where a record came from or what it stands for; QVBuildingModel is the
 * exception, adding a hex position. Records seen on the map also have an initWithWorldHex factory.
 * Numbers start at 0, flags at false and strings empty, so a value that was not supplied looks the
 * same as a real zero.
 */
#pragma once
// Server records of towns and buildings: plain data, decoded from typed replies or built from the
// hexes of a map-data reply.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class QVWorldHex;

class QVTownModel : public platform::Object {
    PLATFORM_CLASS(QVTownModel)
public:
    // Static, so it cannot adapt to the derived class. Each subclass hides it with its own create;
    // without that, QVWorldTownModel::create() would return a plain QVTownModel.
    static std::shared_ptr<QVTownModel> create() { return std::make_shared<QVTownModel>(); }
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
    // Neither hex factory fills the occupation fields, so an empty id on a map-built record does
    // not prove that the town is unoccupied.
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

protected:
    // Overwrites only the fields a hex supplies and leaves the others as they were. It is meant
    // for a newly made record, and subclass adjustments must come after it or they are lost.
    void copyFromWorldHex(const QVWorldHex& hex);
};

class QVPlayerTownModel : public QVTownModel {
    PLATFORM_CLASS(QVPlayerTownModel)
public:
    static std::shared_ptr<QVPlayerTownModel> create() { return std::make_shared<QVPlayerTownModel>(); }
};

class QVWorldTownModel : public QVTownModel {
    PLATFORM_CLASS(QVWorldTownModel)
public:
    static std::shared_ptr<QVWorldTownModel> create() { return std::make_shared<QVWorldTownModel>(); }
public:
    static std::shared_ptr<QVWorldTownModel> initWithWorldHex(const QVWorldHex& hex);
};

class QVStrongholdModel : public QVTownModel {
    PLATFORM_CLASS(QVStrongholdModel)
public:
    static std::shared_ptr<QVStrongholdModel> create() { return std::make_shared<QVStrongholdModel>(); }
public:
    static std::shared_ptr<QVStrongholdModel> initWithWorldHex(const QVWorldHex& hex);
};

class QVBuildingModelCommon : public platform::Object {
    PLATFORM_CLASS(QVBuildingModelCommon)
public:
    static std::shared_ptr<QVBuildingModelCommon> create() { return std::make_shared<QVBuildingModelCommon>(); }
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
    platform::Array unitProductionQueue;
    double scaleFactor = 0;
    double deltaUnitProductionEndTime = 0;
    double unitProductionTotalTime = 0;
    double deltaTechProductionEndTime = 0;
    double techProductionTotalTime = 0;
    std::int32_t upgradeRank = 0;
    bool destroyed = false;
    // A double beside an integer maximum, so dividing the two keeps the fraction: 50 of 200 gives
    // 0.25. The maximum defaults to 0, so check it before dividing.
    double currentHealth = 0;
    std::int32_t maxHealth = 0;
    // A generic value, unlike the typed fields around it, so its kind must be checked before it is
    // read.
    platform::Value techResearch;
};

class QVBuildingModel : public QVBuildingModelCommon {
    PLATFORM_CLASS(QVBuildingModel)
public:
    static std::shared_ptr<QVBuildingModel> create() { return std::make_shared<QVBuildingModel>(); }
public:
    std::int32_t hexX = 0;
    std::int32_t hexY = 0;
};

class QVPlayerBuildingModel : public QVBuildingModel {
    PLATFORM_CLASS(QVPlayerBuildingModel)
public:
    static std::shared_ptr<QVPlayerBuildingModel> create() { return std::make_shared<QVPlayerBuildingModel>(); }
};

class QVWorldBuildingModel : public QVBuildingModel {
    PLATFORM_CLASS(QVWorldBuildingModel)
public:
    static std::shared_ptr<QVWorldBuildingModel> create() { return std::make_shared<QVWorldBuildingModel>(); }
public:
    static std::shared_ptr<QVWorldBuildingModel> initWithWorldHex(const QVWorldHex& hex);
};

// Has the same fields as a live building record, so only its class marks it as a deletion.
class QVDeletedBuildingModel : public QVBuildingModel {
    PLATFORM_CLASS(QVDeletedBuildingModel)
public:
    static std::shared_ptr<QVDeletedBuildingModel> create() { return std::make_shared<QVDeletedBuildingModel>(); }
};
