/*
 * Builds town and building records from map hexes, derives their keys and their relation to the
 * local player, and decides which of two records for one key survives. The factories copy a hex
 * into a fresh record; update(), called on the record already held, answers with the one to keep,
 * sometimes after moving values into the newcomer. Ownership answers depend on QVLocalPlayerFacts
 * at the moment of the call and are not stored. Building rows come from the static tables through
 * two class-wide maps, emptied when the static row cache changes generation.
 */
#include "game/records/QVTownModel.h"

#include <unordered_map>

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVLocalPlayerFacts.h"
#include "game/records/QVWorldHex.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "services/XKLocalizer.h"

namespace {
// Lists the town fields reachable by name. fromWorldHex and keepsEarlierOccupation are not among
// them: copyFromWorldHex and update() set those two.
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

// The second argument names the parent class. Kinds registered without a describe function add no
// properties of their own; the update() casts below still tell them apart by type.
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
    // QVWorldTownModel::update() tests this mark to know that the record's empty occupation,
    // morale and building lists mean "not told" rather than "none".
    fromWorldHex = true;
    hexX = hex.hexX;
    hexY = hex.hexY;
    townId = hex.townId;
    type = hex.townRadius;
    radius = hex.townRadius;
    deltaImmuneUntil = hex.deltaImmuneUntil;
    isNPC = hex.isNPC();
    displayName = hex.townName;
    guildId = hex.guildId;
    guildName = hex.guildName;
    // key() is built from playerId, so a computer player's town is keyed by its npcPlayerId.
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
    // Must follow copyFromWorldHex, which sets isNPC from the hex's own answer; for a stronghold
    // the flag depends solely on whether a guild owns it. playerId keeps the value chosen by
    // ownerOf().
    t->isNPC = hex.guildId.empty();
    if (hex.townName.empty()) t->displayName = kit::translateString("Stronghold");
    t->kohOccupyingGuildId = hex.kohOccupyingGuildId;
    t->setKohOccupyingGuildName(hex.kohOccupyingGuildName);
    return t;
}

// A hex tells a building's place, type, owner and whether it is destroyed. State, health, rank and
// production stay at their defaults, so a zero there is no measurement.
std::shared_ptr<QVWorldBuildingModel> QVWorldBuildingModel::initWithWorldHex(const QVWorldHex& hex) {
    auto b = std::make_shared<QVWorldBuildingModel>();
    b->hexX = hex.hexX;
    b->hexY = hex.hexY;
    b->buildingId = hex.buildingId;
    b->buildingType = hex.buildingType;
    b->townId = hex.townId;
    b->playerId = ownerOf(hex);
    b->destroyed = hex.destroyed;
    return b;
}

// Marks a building as gone. Its key() comes from the hex position, so it equals the key of the
// building that stood there. buildingType stays 0, so the row lookups say nothing about what was
// deleted.
std::shared_ptr<QVDeletedBuildingModel> QVDeletedBuildingModel::initWithBuildingId(std::int32_t buildingId, std::int32_t hexX,
                                                                                   std::int32_t hexY, std::string playerId) {
    auto b = create();
    b->buildingId = buildingId;
    b->hexX = hexX;
    b->hexY = hexY;
    b->playerId = std::move(playerId);
    return b;
}

// --- keys and derived answers ---------------------------------------------------------------------

std::string QVTownModel::keyFromPlayerId(const std::string& playerId, std::int32_t townId) {
    // Towns without a usable player id share this one key whatever their townId, so it cannot tell
    // them apart. A normal key for player "p7" and town 3 is "p7_3".
    if (playerId.empty() || playerId.size() > 279) return kBadKey;
    return playerId + "_" + std::to_string(townId);
}

std::string QVTownModel::keyFromHexX(std::int32_t hexX, std::int32_t hexY) {
    // The separator keeps positions apart: 1, 23 gives "1_23" and 12, 3 gives "12_3".
    return std::to_string(hexX) + "_" + std::to_string(hexY);
}

namespace {
// Before the player record arrives no id is the local player's.
bool isLocalPlayerId(const std::string& playerId) {
    const std::string local = QVLocalPlayerFacts::localPlayerId();
    // Without the empty test, a record with no owner would count as the local player's before
    // log-in, since both ids would be empty.
    return !local.empty() && playerId == local;
}
}  // namespace

bool QVTownModel::isActivePlayer() const { return isLocalPlayerId(playerId); }
// The empty test keeps two players without a guild from counting as allies. The local player's own
// town also answers true when it carries the local guild's id.
bool QVTownModel::isAllyPlayer() const { return !guildId.empty() && guildId == QVLocalPlayerFacts::localGuildId(); }
bool QVTownModel::isAlliedStronghold() const {
    return isStronghold() && !kohOccupyingGuildId.empty() && kohOccupyingGuildId == QVLocalPlayerFacts::localGuildId();
}
// Not the plain opposite of isAlliedStronghold(): a stronghold that no guild occupies is neither.
// With no local guild id, an occupied one counts as enemy.
bool QVTownModel::isEnemyStronghold() const {
    return isStronghold() && !kohOccupyingGuildId.empty() && kohOccupyingGuildId != QVLocalPlayerFacts::localGuildId();
}
bool QVTownModel::isOccupiedByActivePlayer() const {
    return isLocalPlayerId(occupiedPlayerId);
}

std::string QVTownModel::localizedDisplayName() const {
    if (!displayName.empty()) return kit::translateString(displayName);
    return kit::localizeDynamicString("Base %1$d", {platform::Value(townId)});
}

std::string QVTownModel::description() const {
    return "{\nTown id " + std::to_string(townId) + "\ntype " + std::to_string(type) + "\nlocation: " + std::to_string(hexX) +
           ", " + std::to_string(hexY) + "\n}\n";
}

void QVTownModel::uiStringsLocalization() {
    auto localizer = XKLocalizer::sharedInstance();
    for (const char* name : {"Homebase", "Outpost Alpha", "Outpost Bravo", "Outpost Charlie", "Outpost Delta", "Outpost Echo",
                             "Outpost Foxtrot", "Outpost Romeo", "Outpost Tango", "Outpost Victor", "Renegade Outpost", "Stronghold"})
        (void)localizer->localizeString(name);
}

void QVStrongholdModel::setKohOccupyingGuildName(std::string name) {
    // After this call the name is no longer empty, so test kohOccupyingGuildId, not the name, to
    // learn whether a guild holds the stronghold.
    kohOccupyingGuildName = name.empty() ? kit::translateString("Renegade Army") : std::move(name);
}

// --- precedence -----------------------------------------------------------------------------------

std::shared_ptr<QVTownModel> QVTownModel::update(const std::shared_ptr<QVTownModel>& newcomer) { return newcomer; }

// A player record gives way only to another player record. A map view, or a null newcomer, fails
// the cast and the held record stays, so a map reply cannot wipe its fuller data.
std::shared_ptr<QVTownModel> QVPlayerTownModel::update(const std::shared_ptr<QVTownModel>& newcomer) {
    if (dynamic_cast<QVPlayerTownModel*>(newcomer.get())) return newcomer;
    return sharedAs<QVTownModel>();
}

// The same rule for strongholds: an ordinary town record for the same key does not displace one.
std::shared_ptr<QVTownModel> QVStrongholdModel::update(const std::shared_ptr<QVTownModel>& newcomer) {
    if (dynamic_cast<QVStrongholdModel*>(newcomer.get())) return newcomer;
    return sharedAs<QVTownModel>();
}

// The newcomer wins here, but is changed in place first. A world record not built from a hex skips
// the second step and brings its own occupation, which is how an occupation can end. Because the
// values are copied into each map view in turn, they survive any number of map replies. A null
// newcomer passes through both tests and is returned.
std::shared_ptr<QVTownModel> QVWorldTownModel::update(const std::shared_ptr<QVTownModel>& newcomer) {
    // A full record replacing the map's view keeps the league tier the map reported.
    if (leagueTier != 0 && dynamic_cast<QVPlayerTownModel*>(newcomer.get())) newcomer->leagueTier = leagueTier;
    // The map's view of a town replacing a full record keeps what a map hex cannot say: without
    // it a map reply would end every occupation the log-in reported.
    if (newcomer && newcomer->fromWorldHex && dynamic_cast<QVWorldTownModel*>(newcomer.get())) {
        newcomer->occupiedPlayerId = occupiedPlayerId;
        newcomer->occupiedPlayerDeployedArmies = occupiedPlayerDeployedArmies;
        newcomer->deltaOccupiedNextBattleTime = deltaOccupiedNextBattleTime;
        newcomer->deltaOccupiedTotalNextBattleTime = deltaOccupiedTotalNextBattleTime;
        // Stays false when the held record had no occupation, as there is then no countdown to
        // carry on.
        newcomer->keepsEarlierOccupation = isOccupied();
        newcomer->morale = morale;
        newcomer->buildings = buildings;
        newcomer->npcBuildings = npcBuildings;
    }
    return newcomer;
}

// Only another player building replaces this one. A map view does not, and neither does a
// QVDeletedBuildingModel, which is a sibling class; removing a held player building takes more
// than offering that record to update().
std::shared_ptr<QVBuildingModelCommon> QVPlayerBuildingModel::update(const std::shared_ptr<QVBuildingModelCommon>& newcomer) {
    if (dynamic_cast<QVPlayerBuildingModel*>(newcomer.get())) return newcomer;
    return sharedAs<QVBuildingModelCommon>();
}

// --- building rows --------------------------------------------------------------------------------

namespace {
// Main thread only, as every record reader. Kept while the same rows are in use: when the row
// cache is emptied (another database was opened) they are looked up again.
struct RowCaches {
    std::unordered_map<std::int32_t, std::shared_ptr<QVBuildingStaticObject>> buildings;
    // Keyed by building type, not by category, although the rows are category rows.
    std::unordered_map<std::int32_t, std::shared_ptr<QVBuildingTypeStaticObject>> types;
    std::uint64_t generation = 0;
};
// The generation is compared on each access, so go through this function rather than keeping rows
// or iterators from the maps. Clearing empties the maps but does not destroy them, so a reference
// to a map stays valid when a nested call clears it.
RowCaches& rowCaches() {
    static RowCaches caches;
    if (caches.generation != XKStaticObject::cacheGeneration()) {
        caches.buildings.clear();
        caches.types.clear();
        caches.generation = XKStaticObject::cacheGeneration();
    }
    return caches;
}
std::unordered_map<std::int32_t, std::shared_ptr<QVBuildingStaticObject>>& buildingRows() { return rowCaches().buildings; }
std::unordered_map<std::int32_t, std::shared_ptr<QVBuildingTypeStaticObject>>& buildingTypeRows() { return rowCaches().types; }
}  // namespace

std::shared_ptr<QVBuildingStaticObject> QVBuildingModelCommon::building() const {
    auto& rows = buildingRows();
    if (auto it = rows.find(buildingType); it != rows.end()) return it->second;
    auto row = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(buildingType);
    if (row) rows.emplace(buildingType, row);
    return row;
}

// Takes two steps: the building row gives the category, and the category gives the row. For
// building type 12 whose row has category 3, row 3 is looked up and stored under 12, so the next
// call skips both lookups. Without a building row the answer is null and nothing is stored.
std::shared_ptr<QVBuildingTypeStaticObject> QVBuildingModelCommon::buildingTypeStaticObject() const {
    auto& rows = buildingTypeRows();
    if (auto it = rows.find(buildingType); it != rows.end()) return it->second;
    auto b = building();
    auto row = b ? XKStaticObject::lookupObjectById<QVBuildingTypeStaticObject>(b->buildingCategory) : nullptr;
    if (row) rows.emplace(buildingType, row);
    return row;
}

// Rows already handed out live on through their shared pointers; only later calls look them up
// again.
void QVBuildingModelCommon::resetRowCaches() {
    buildingRows().clear();
    buildingTypeRows().clear();
}

bool QVBuildingModelCommon::isActivePlayer() const { return isLocalPlayerId(playerId); }

std::string QVBuildingModelCommon::description() const {
    auto row = building();
    return "{\nBuilding type " + std::to_string(buildingType) + "\nBuilding name " + (row ? row->name : std::string("(null)")) +
           "\nBuilding Id " + std::to_string(buildingId) + "\nstate: " + (state.empty() ? std::string("(null)") : state) +
           "\nlevel: " + std::to_string(upgradeRank) + "\nextracion rate: " + std::to_string(resourceExtractionRate) + "\n}\n";
}

std::string QVBuildingModelCommon::shortDescription() const {
    auto row = building();
    const std::string name = row ? row->displayName : std::string();
    // When the row is missing the name is empty, and the text is formatted around that empty name.
    if (destroyed) return kit::localizeDynamicString("Destroyed %1$s", {platform::Value(name)});
    return name;
}
