/*
 * Fills town and building records by two routes: property tables describe the fields for a typed
 * reply, and the initWithWorldHex factories build a record from one map hex. The town factories
 * share copyFromWorldHex, after which the stronghold one overrides part of the result; buildings
 * copy their few fields directly. All the hex routes pick the owner through ownerOf, so a computer
 * player's id takes precedence over the hex's playerId. Fields that a hex does not supply keep
 * their defaults from the header.
 */
#include "game/model/QVTownModel.h"

#include "game/map/QVWorldHex.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
// Covers every field of QVTownModel; a field added to the class needs its own line here to become
// a described property. The subclasses add no fields, so they bring no table of their own.
void describeTown(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVTownModel, townId);
    XK_PROPERTY(i, QVTownModel, playerId);
    XK_PROPERTY(i, QVTownModel, playerName);
    XK_PROPERTY(i, QVTownModel, playerLevel);
    XK_PROPERTY(i, QVTownModel, guildId);
    XK_PROPERTY(i, QVTownModel, guildName);
    XK_PROPERTY(i, QVTownModel, kohOccupyingGuildId);
    XK_PROPERTY(i, QVTownModel, kohOccupyingGuildName);
    XK_PROPERTY(i, QVTownModel, buildings);
    XK_PROPERTY(i, QVTownModel, type);
    XK_PROPERTY(i, QVTownModel, occupiedPlayerId);
    XK_PROPERTY(i, QVTownModel, occupiedPlayerDeployedArmies);
    XK_PROPERTY(i, QVTownModel, deltaOccupiedNextBattleTime);
    XK_PROPERTY(i, QVTownModel, deltaOccupiedTotalNextBattleTime);
    XK_PROPERTY(i, QVTownModel, hexX);
    XK_PROPERTY(i, QVTownModel, hexY);
    XK_PROPERTY(i, QVTownModel, morale);
    XK_PROPERTY(i, QVTownModel, radius);
    XK_PROPERTY(i, QVTownModel, isNPC);
    XK_PROPERTY(i, QVTownModel, displayName);
    XK_PROPERTY(i, QVTownModel, deltaImmuneUntil);
    XK_PROPERTY(i, QVTownModel, npcBuildings);
    XK_PROPERTY(i, QVTownModel, leagueTier);
}

// The hex position is missing here because it is declared one class lower, in QVBuildingModel, and
// described by describeBuilding.
void describeBuildingCommon(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVBuildingModelCommon, playerId);
    XK_PROPERTY(i, QVBuildingModelCommon, buildingId);
    XK_PROPERTY(i, QVBuildingModelCommon, buildingType);
    XK_PROPERTY(i, QVBuildingModelCommon, townId);
    XK_PROPERTY(i, QVBuildingModelCommon, state);
    XK_PROPERTY(i, QVBuildingModelCommon, suspendedState);
    XK_PROPERTY(i, QVBuildingModelCommon, timeCreated);
    XK_PROPERTY(i, QVBuildingModelCommon, timeUpdated);
    XK_PROPERTY(i, QVBuildingModelCommon, resourceExtractionRate);
    XK_PROPERTY(i, QVBuildingModelCommon, deltaTimeActionComplete);
    XK_PROPERTY(i, QVBuildingModelCommon, timeActionTotalTime);
    XK_PROPERTY(i, QVBuildingModelCommon, suspendedDeltaTimeActionComplete);
    XK_PROPERTY(i, QVBuildingModelCommon, unitProductionQueue);
    XK_PROPERTY(i, QVBuildingModelCommon, scaleFactor);
    XK_PROPERTY(i, QVBuildingModelCommon, deltaUnitProductionEndTime);
    XK_PROPERTY(i, QVBuildingModelCommon, unitProductionTotalTime);
    XK_PROPERTY(i, QVBuildingModelCommon, deltaTechProductionEndTime);
    XK_PROPERTY(i, QVBuildingModelCommon, techProductionTotalTime);
    XK_PROPERTY(i, QVBuildingModelCommon, upgradeRank);
    XK_PROPERTY(i, QVBuildingModelCommon, destroyed);
    XK_PROPERTY(i, QVBuildingModelCommon, currentHealth);
    XK_PROPERTY(i, QVBuildingModelCommon, maxHealth);
    XK_PROPERTY(i, QVBuildingModelCommon, techResearch);
}

void describeBuilding(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVBuildingModel, hexX);
    XK_PROPERTY(i, QVBuildingModel, hexY);
}

// The owner of a hex: its computer player when it has one.
std::string ownerOf(const QVWorldHex& hex) { return hex.isNPC() ? hex.npcPlayerId : hex.playerId; }
}  // namespace

// The second name in each registration is the direct parent and has to agree with the class
// declaration in the header.
PLATFORM_CLASS_IMPL_WITH(QVTownModel, platform::Object, describeTown)
PLATFORM_CLASS_IMPL(QVPlayerTownModel, QVTownModel)
PLATFORM_CLASS_IMPL(QVWorldTownModel, QVTownModel)
PLATFORM_CLASS_IMPL(QVStrongholdModel, QVTownModel)
PLATFORM_CLASS_IMPL_WITH(QVBuildingModelCommon, platform::Object, describeBuildingCommon)
PLATFORM_CLASS_IMPL_WITH(QVBuildingModel, QVBuildingModelCommon, describeBuilding)
PLATFORM_CLASS_IMPL(QVPlayerBuildingModel, QVBuildingModel)
PLATFORM_CLASS_IMPL(QVWorldBuildingModel, QVBuildingModel)
PLATFORM_CLASS_IMPL(QVDeletedBuildingModel, QVBuildingModel)

void QVTownModel::copyFromWorldHex(const QVWorldHex& hex) {
    // Morale, the occupation fields and the building arrays are not touched, so on a fresh record
    // morale stays 0 and the arrays stay empty.
    hexX = hex.hexX;
    hexY = hex.hexY;
    townId = hex.townId;
    // Type and radius both come from the hex's town radius: a radius of 2 gives type 2, the value
    // QVTown::isHometown tests for.
    type = hex.townRadius;
    radius = hex.townRadius;
    deltaImmuneUntil = hex.deltaImmuneUntil;
    isNPC = hex.isNPC();
    displayName = hex.townName;
    guildId = hex.guildId;
    guildName = hex.guildName;
    // Only the id switches to the computer player; playerName below is the hex's own in either
    // case.
    playerId = ownerOf(hex);
    playerName = hex.playerName;
    playerLevel = hex.playerLevel;
    leagueTier = hex.leagueTier;
}

std::shared_ptr<QVWorldTownModel> QVWorldTownModel::initWithWorldHex(const QVWorldHex& hex) {
    auto t = std::make_shared<QVWorldTownModel>();
    t->copyFromWorldHex(hex);
    return t;
}

std::shared_ptr<QVStrongholdModel> QVStrongholdModel::initWithWorldHex(const QVWorldHex& hex) {
    auto t = std::make_shared<QVStrongholdModel>();
    t->copyFromWorldHex(hex);
    // Has to follow copyFromWorldHex, which sets isNPC from the hex. For a stronghold the guild
    // decides instead: an empty guildId makes it NPC even when hex.isNPC() is false. The playerId
    // already chosen by ownerOf is not revisited.
    t->isNPC = hex.guildId.empty();
    // The translated fallback name comes with the string tables; the key stands in until then.
    if (hex.townName.empty()) t->displayName = "Stronghold";
    // The occupying guild is copied for strongholds only; a QVWorldTownModel built from the same
    // hex leaves both fields empty.
    t->kohOccupyingGuildId = hex.kohOccupyingGuildId;
    t->kohOccupyingGuildName = hex.kohOccupyingGuildName;
    return t;
}

std::shared_ptr<QVWorldBuildingModel> QVWorldBuildingModel::initWithWorldHex(const QVWorldHex& hex) {
    auto b = std::make_shared<QVWorldBuildingModel>();
    b->hexX = hex.hexX;
    b->hexY = hex.hexY;
    b->buildingId = hex.buildingId;
    b->buildingType = hex.buildingType;
    b->townId = hex.townId;
    b->playerId = ownerOf(hex);
    // Health is not copied, so currentHealth and maxHealth are both 0 on an intact building too;
    // read this flag, not the health, to tell whether it was destroyed.
    b->destroyed = hex.destroyed;
    return b;
}
