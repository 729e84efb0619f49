/*
 * Turns server replies into the state of the local player and answers questions about it. A reply
 * comes as a metadata broadcast: QVPlayer takes its own keys, then passes the event to
 * QVPlayerCommon for resources, world, guild, items, gear and techs. Towns and armies come by
 * separate broadcasts into maps and leave them through delegate calls. Level, name and guild id
 * are not stored here but read from the player record in RGGameInformation. The static handlers
 * act on the weakly held local player and do nothing until one is set.
 */
#include "game/model/QVPlayer.h"

#include <algorithm>
#include <limits>

#include "game/commands/QVItemCommands.h"
#include "game/commands/QVSocialCommands.h"
#include "game/core/QVPopupRequest.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/model/QVCommanderGear.h"
#include "game/model/QVGuild.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVOccupiedTownManager.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVBookmark.h"
#include "game/records/QVItem.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVPlayerEventRecords.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVTech.h"
#include "game/records/QVUnit.h"
#include "game/records/QVUserInfo.h"
#include "game/records/QVWorldReader.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVExternalServices.h"
#include "game/session/QVGameCommon.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEvent.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGPlayer.h"
#include "services/RGServerResult.h"
#include "services/XKServerCommand.h"

PLATFORM_CLASS_IMPL(QVPlayerCommon, platform::Object)
PLATFORM_CLASS_IMPL(QVPlayer, QVPlayerCommon)

namespace {
// A function-local static exists by the time it is first asked for, whatever the order of static
// initialisation. It is weak, so being the local player does not keep an object alive; once its
// owners let go, localPlayerCommon() returns null.
std::weak_ptr<QVPlayerCommon>& localPlayerSlot() {
    static std::weak_ptr<QVPlayerCommon> p;
    return p;
}
// These two flags belong to the process, not to a player object: making a new QVPlayer leaves them
// as they were.
bool gHasClickedJoinAllianceButton = false;
bool gXPromoRequested = false;

// The record under a key when it is a T.
template <class T>
std::shared_ptr<T> recordAt(const platform::Value& reply, const char* key) {
    // A missing key, a value that is not an object and an object of another class all give null. A
    // caller that must tell them apart has to look at the key itself.
    const platform::Value* v = reply.find(key);
    return v && v->isObject() ? std::dynamic_pointer_cast<T>(v->object()) : nullptr;
}

// The records of kind T in the list under a key; none when the key holds no list.
template <class T>
std::optional<std::vector<std::shared_ptr<T>>> recordsAt(const platform::Value& reply, const char* key) {
    const platform::Value* v = reply.find(key);
    // No list and an empty list differ. A reply with an empty "active_buffs" still calls
    // updateActiveBuffs, with no records; a reply without the key makes no such call.
    if (!v || !v->isArray()) return std::nullopt;
    std::vector<std::shared_ptr<T>> out;
    for (const auto& e : v->array()) {
        auto record = e.isObject() ? std::dynamic_pointer_cast<T>(e.object()) : nullptr;
        if (record)
            out.push_back(record);
        else
            platform::logWarning("QVPlayer: an entry of \"%s\" is not a record of its kind; skipped", key);
    }
    return out;
}

// Accepts a flag as a boolean, a number or text. True, 1, -3, "true" and "1" count as set; "TRUE",
// "yes", "0", null, lists and a missing key do not.
bool truthy(const platform::Value* v) {
    if (!v) return false;
    if (v->isBool()) return v->boolValue();
    if (v->isNumber()) return v->doubleValue() != 0;
    if (v->isString()) return v->string() == "true" || v->string() == "1";
    return false;
}

std::shared_ptr<QVSharedGameProperties> properties() { return QVSharedGameProperties::sharedInstance(); }
}  // namespace

// --- class operations and the reply -----------------------------------------------------------

std::shared_ptr<QVPlayerCommon> QVPlayerCommon::localPlayerCommon() { return localPlayerSlot().lock(); }
void QVPlayerCommon::setLocalPlayerCommon(const std::weak_ptr<QVPlayerCommon>& player) {
    // Two places must agree: the slot that localPlayer() reads and QVLocalPlayerFacts, which
    // answers localPlayerId(). Setting one alone would leave them describing different players.
    localPlayerSlot() = player;
    QVLocalPlayerFacts::setLocal(player);
}
// Null when no local player is set, and also when the one set is a QVPlayerCommon but not a
// QVPlayer.
std::shared_ptr<QVPlayer> QVPlayer::localPlayer() { return std::dynamic_pointer_cast<QVPlayer>(localPlayerCommon()); }

std::string QVPlayerCommon::localPlayerId() { return QVLocalPlayerFacts::localPlayerId(); }

QVPlayerCommon::QVPlayerCommon() = default;

void QVPlayerCommon::registerListeners() {
    auto self = sharedAs<QVPlayerCommon>();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    // A pointer to a virtual member calls the override of the actual object, so on a QVPlayer this
    // registration reaches QVPlayer::onMetadataDownloaded. Registering that override too would
    // process each reply twice.
    broadcaster.addEventListener(&QVPlayerCommon::onMetadataDownloaded, self, QVMsgMetadataDownloadedEvent::kType);
    broadcaster.addEventListener(&QVPlayerCommon::onNewDeployedArmiesDownloaded, self, QVMsgNewArmiesDownloadedEvent::kType);
    broadcaster.addEventListener(&QVPlayerCommon::onNewIncomingArmiesDownloaded, self, QVMsgNewIncomingArmiesDownloadedEvent::kType);
}

// --- armies ---------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVArmyCommon>> QVPlayerCommon::deployedArmies() const {
    // The result is a copy with its own references, so a caller can go on walking it while
    // armyDeleted erases from the map.
    std::vector<std::shared_ptr<QVArmyCommon>> out;
    out.reserve(deployedArmiesMap_.size());
    for (const auto& [key, army] : deployedArmiesMap_) out.push_back(army);
    return out;
}

std::vector<std::shared_ptr<QVIncomingArmy>> QVPlayerCommon::incomingArmyList() const {
    std::vector<std::shared_ptr<QVIncomingArmy>> out;
    out.reserve(incomingArmiesMap_.size());
    for (const auto& [key, army] : incomingArmiesMap_) out.push_back(army);
    return out;
}

std::vector<std::shared_ptr<QVIncomingArmyView>> QVPlayerCommon::incomingArmies() const {
    // The same objects as incomingArmyList(), seen through the narrow view that towns and
    // buildings read. The pointers share ownership with the map.
    std::vector<std::shared_ptr<QVIncomingArmyView>> out;
    for (const auto& army : incomingArmyList()) out.push_back(army);
    return out;
}

void QVPlayerCommon::onNewDeployedArmiesDownloaded(const std::shared_ptr<QVMsgNewArmiesDownloadedEvent>& event) {
    if (!event) return;
    auto self = sharedAs<QVPlayerCommon>();
    for (const auto& army : event->armies()) {
        if (!army) continue;
        // Stored before the delegates are told, so one that asks for deployedArmies() in its
        // callback already finds the army. A new object with a known id takes the place of the old
        // one.
        deployedArmiesMap_[army->armyId()] = army;
        army->addDelegate(self);
        tellDelegates(&QVPlayerCommonDelegate::deployedArmyAdded, army);
    }
}

void QVPlayerCommon::onNewIncomingArmiesDownloaded(const std::shared_ptr<QVMsgNewIncomingArmiesDownloadedEvent>& event) {
    if (!event) return;
    auto self = sharedAs<QVPlayerCommon>();
    for (const auto& army : event->armies()) {
        if (!army) continue;
        // This map keeps the army alive: the incoming-army manager indexes its armies weakly, so
        // without a strong holder a new army would vanish.
        incomingArmiesMap_[army->key()] = army;
        army->addDelegate(self);
        tellDelegates(&QVPlayerCommonDelegate::incomingArmyAdded, army);
    }
}

void QVPlayerCommon::armyDeleted(const std::shared_ptr<QVArmyCommon>& army) {
    if (!army) return;
    army->removeDelegate(sharedAs<QVPlayerCommon>());
    auto it = deployedArmiesMap_.find(army->armyId());
    // The entry goes only if it still holds this very object. When army 7 has been replaced by a
    // new object with id 7, a late delete of the old one must not take the new one out.
    if (it != deployedArmiesMap_.end() && it->second == army) deployedArmiesMap_.erase(it);
}

void QVPlayerCommon::incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& army) {
    if (!army) return;
    army->removeDelegate(sharedAs<QVPlayerCommon>());
    auto it = incomingArmiesMap_.find(army->key());
    // The same identity test as in armyDeleted, here on the army's text key.
    if (it != incomingArmiesMap_.end() && it->second == army) incomingArmiesMap_.erase(it);
}

std::vector<std::shared_ptr<QVCommander>> QVPlayerCommon::getCommandersInArmy() const {
    std::vector<std::shared_ptr<QVCommander>> out;
    // An army without a commander adds nothing, so the result can be shorter than the list of
    // armies.
    for (const auto& [key, army] : deployedArmiesMap_)
        if (army->commander()) out.push_back(army->commander());
    return out;
}

std::vector<std::shared_ptr<QVCommander>> QVPlayerCommon::commanders() const {
    // Commanders in towns come first, then those leading deployed armies. The lists are joined
    // without a check for duplicates.
    auto out = getCommandersInTown();
    auto led = getCommandersInArmy();
    out.insert(out.end(), led.begin(), led.end());
    return out;
}

void QVPlayerCommon::onMetadataDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto metadata = std::dynamic_pointer_cast<QVMsgMetadataDownloadedEvent>(event);
    if (!metadata) return;
    // The service type is 1 for the reply to an authenticate call and 0 for other metadata.
    // updateGuild depends on it to decide whether the chat channels are refreshed.
    QVPlayerCommon::notifyDataDownloaded(metadata->dict, metadata->isAuthenticateCall ? 1 : 0);
}

void QVPlayerCommon::notifyDataDownloaded(const platform::Value& d, int serviceType) {
    // Being static, this acts on the registered local player. Most keys are applied only when
    // present, so a partial reply leaves the state it does not mention standing.
    auto p = localPlayerCommon();
    if (!p || !d.isDictionary()) return;
    p->updateResources(d);
    if (const platform::Value* info = d.find("world_info")) {
        // Typed, or the plain dictionary the world reader takes.
        std::shared_ptr<QVWorld> world = info->isObject() ? std::dynamic_pointer_cast<QVWorld>(info->object()) : nullptr;
        // The dictionary reader runs only when there was no typed record. If it refuses the
        // dictionary, the reason is logged and the current world stays.
        if (!world && info->isDictionary()) {
            platform::Error error;
            world = qvWorldFromValue(*info, &error);
            if (!world) platform::logWarning("QVPlayer: world_info refused: %s", error.localizedDescription().c_str());
        }
        if (world) p->updateWorld(world);
    }
    p->updateGoals(d, serviceType);
    // Presence is tested apart from the value. A "player_guild" that is null passes null on and so
    // ends the current membership, while a reply without the key leaves the guild alone.
    if (d.contains("player_guild")) p->updateGuild(recordAt<QVGuildDetails>(d, "player_guild"), serviceType);
    if (auto resources = recordAt<QVGuildResources>(d, "guild_resources")) p->updateGuildResources(resources);
    if (auto reward = recordAt<QVRandomTimedReward>(d, "player_random_timed_reward")) p->setRandomTimedReward(reward);
    // A missing key keeps the old flag; a key that holds null, 0 or false clears it.
    if (const platform::Value* rare = d.find("has_rare_random_timed_reward")) p->setHasRareRandomTimedReward(truthy(rare));
    if (const platform::Value* list = d.find("player_items"); list && list->isArray()) {
        // updateItems takes a dictionary by item key, so the list is rekeyed first. An empty list
        // still calls it, with an empty dictionary; a missing key does not.
        platform::Dictionary items;
        for (const auto& e : list->array()) {
            auto item = e.isObject() ? std::dynamic_pointer_cast<QVItem>(e.object()) : nullptr;
            if (item)
                items.set(item->key(), e);
            else
                platform::logWarning("QVPlayer: an entry of \"player_items\" is not an item; skipped");
        }
        p->updateItems(items);
    }
    // A reply may carry one gear, a list, or both. The single one goes in first, so a list entry
    // with the same key replaces it.
    if (auto gear = recordAt<QVCommanderGear>(d, "player_commander_gear")) p->updateCommanderGear({gear});
    if (auto gears = recordsAt<QVCommanderGear>(d, "player_commander_gears")) p->updateCommanderGear(*gears);
    if (auto buffs = recordsAt<QVActiveBuff>(d, "active_buffs")) p->updateActiveBuffs(*buffs);
    if (auto techs = recordsAt<QVTech>(d, "player_techs")) p->updatePlayerTechs(*techs, serviceType);
    if (auto lockbox = recordAt<QVPlayerLockboxEvent>(d, "player_lockbox_event")) {
        // Set before the broadcast, so a listener that reads the current lockbox event gets the
        // new one.
        p->setCurrentLockboxEvent(lockbox);
        QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kLockboxChangedEvent));
    }
    // Done last, so the rate is worked out after this reply's resources, world, gear, buffs and
    // techs have been taken in.
    p->recalculateResourceSimulationRate();
}

// --- the record ---------------------------------------------------------------------------------

std::shared_ptr<QVPlayerModel> QVPlayerCommon::model() const {
    // Looked up on each call instead of being cached, so a record replaced by a later reply is
    // seen at once. Null when there is no player record or it is not a QVPlayerModel.
    return std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player());
}

// Defines a getter that falls back to a value-initialised result without a record: before the
// first one arrives, currentLevel() is 0, isBanned() is false and playerName() is empty. The
// expression refers to the record as m, so that name must stay.
#define QV_MODEL_READ(Type, name, expr) \
    Type QVPlayerCommon::name() const {  \
        auto m = model();                \
        return m ? (expr) : Type{};      \
    }
QV_MODEL_READ(std::string, playerId, m->playerId())
QV_MODEL_READ(std::string, playerName, m->playerName())
QV_MODEL_READ(std::string, wdPlayerId, m->wdPlayerId)
QV_MODEL_READ(std::string, wdGuildId, m->wdGuildId)

namespace {
// Every batch's session names the player's war id once the player record has one. Read on the
// batch's thread: the record comes from the game information under its lock and is replaced, not
// changed, by later replies.
const bool gWarIdInSessions = [] {
    // Installed while this file's static variables are initialised, so no player object has to
    // exist and no setup call is needed. The lambda looks up the record at the time of each call
    // and so follows later changes of player.
    QVServerCommandDispatch::wdPlayerIdSource() = []() -> std::optional<std::string> {
        auto m = std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player());
        // An empty war id counts as none: the dispatcher gets nullopt, not an empty string.
        if (!m || m->wdPlayerId.empty()) return std::nullopt;
        return m->wdPlayerId;
    };
    return true;
}();
}  // namespace
QV_MODEL_READ(std::int32_t, currentLevel, m->level)
QV_MODEL_READ(std::int32_t, experience, m->experience)
QV_MODEL_READ(std::int32_t, numberOfTowns, m->numberOfTowns)
QV_MODEL_READ(double, totalUnitValueKilled, m->totalUnitValueKilled)
QV_MODEL_READ(bool, isBanned, m->isBanned)
QV_MODEL_READ(bool, isTestAccount, m->isTestAccount)
QV_MODEL_READ(bool, isMuted, m->isMuted)
QV_MODEL_READ(bool, isNPC, m->isNPC)
QV_MODEL_READ(std::string, guildId, m->guildId)
#undef QV_MODEL_READ

bool QVPlayerCommon::isDefaultName() const {
    auto m = model();
    // A name counts as the default one while the record has no next name-change time. Without a
    // record the answer is false, so a player still loading does not pass for an unnamed one.
    return m && !m->nextNameChangeTime().has_value();
}
bool QVPlayerCommon::hasGuild() const { return !guildId().empty(); }

std::shared_ptr<QVPlayerLevelStaticObject> QVPlayerCommon::level() const {
    return XKStaticObject::lookupObjectById<QVPlayerLevelStaticObject>(currentLevel());
}
std::int32_t QVPlayerCommon::expSinceLastLevelUp() const {
    auto row = level();
    // Experience is a running total, from which the level row's expTotal is taken off: 1250 points
    // at a level with expTotal 1000 give 250. If the level has no row, the whole total is
    // returned.
    return experience() - (row ? row->expTotal : 0);
}
std::int32_t QVPlayerCommon::expIncrement() const {
    auto row = level();
    return row ? row->expIncrement : 0;
}

// --- guild and world ------------------------------------------------------------------------------

std::string QVPlayerCommon::guildName() const { return guild_ ? guild_->name() : std::string(); }
std::shared_ptr<QVGuildMember> QVPlayerCommon::guildMember() const { return guild_ ? guild_->getMemberById(playerId()) : nullptr; }
bool QVPlayerCommon::isGuildLeader() const { return guild_ && guild_->leaderId() == playerId(); }

void QVPlayerCommon::updateGuild(const std::shared_ptr<QVGuildDetails>& details, int serviceType) {
    // Optionals make joining and leaving count as changes too: going from no guild to guild "12",
    // or back, differs, while new details for guild "12" do not.
    const std::optional<std::string> before = guild_ ? std::optional(guild_->guildId()) : std::nullopt;
    // With a guild held, new details go into the existing QVGuild, so others holding that object
    // see them; null details drop it. Without one, details create it and null does nothing.
    if (guild_) {
        if (details)
            guild_->updateDetails(details);
        else
            guild_.reset();
    } else if (details) {
        guild_ = QVGuild::initWithDetails(details);
    }
    const std::optional<std::string> after = guild_ ? std::optional(guild_->guildId()) : std::nullopt;
    // The chat channels are refreshed only when the guild id has changed and the service type is 0
    // or 2. An authenticate reply, type 1, skips this even if the guild differs.
    if ((serviceType == 0 || serviceType == 2) && before != after) {
        auto game = QVGameCommon::sharedInstance();
        if (game && game->connectionManager()) game->connectionManager()->updateChatChannels();
    }
    // Sent on each call, changed or not; after leaving a guild the delegates receive null.
    tellDelegates(&QVPlayerCommonDelegate::guildChanged, guild_);
}

void QVPlayerCommon::updateGuildResources(const std::shared_ptr<QVGuildResources>& resources) {
    if (guild_) guild_->updateResources(resources);
    // The delegates get the resources even when there is no guild object to store them in.
    tellDelegates(&QVPlayerCommonDelegate::guildResourcesChanged, resources);
}

void QVPlayerCommon::updateWorld(const std::shared_ptr<QVWorld>& world) {
    // 0 stands for no world, so the first world with a non-zero id counts as a change. The record
    // is replaced in either case, but an update with the same id sends no notice.
    const std::int32_t previous = world_ ? world_->worldId : 0;
    world_ = world;
    if (world && world->worldId != previous) {
        tellDelegates(&QVPlayerCommonDelegate::worldChanged);
        QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kWorldChangedEvent));
    }
}

// --- commander gear -------------------------------------------------------------------------------

void QVPlayerCommon::updateCommanderGear(const std::vector<std::shared_ptr<QVCommanderGear>>& gears) {
    for (const auto& gear : gears) {
        if (!gear) continue;
        const platform::Value key = gear->key();
        // The gear is kept as a sequence of pairs searched by equality. Replacing a match in place
        // keeps its position, so commandersGears() returns known gear in the same order from reply
        // to reply.
        auto it = std::find_if(commanderGearMap_.begin(), commanderGearMap_.end(), [&](const auto& e) { return e.first == key; });
        if (it != commanderGearMap_.end())
            it->second = gear;
        else
            commanderGearMap_.emplace_back(key, gear);
    }
    // One notice covers the whole batch. Gear that the batch does not name stays in the map.
    tellDelegates(&QVPlayerCommonDelegate::commanderGearChanged);
}

std::optional<std::int32_t> QVPlayerCommon::heldItemQuantity(std::int32_t itemType) const {
    // The first entry of the type decides; quantities of several entries are not added. An entry
    // with quantity 0 gives 0, which differs from nullopt for no entry.
    for (const auto& item : items())
        if (item && item->itemType == itemType) return item->quantity;
    return std::nullopt;
}

std::vector<std::shared_ptr<QVCommanderGearBoosts>> QVPlayerCommon::commandersGears() const {
    std::vector<std::shared_ptr<QVCommanderGearBoosts>> out;
    for (const auto& [key, gear] : commanderGearMap_) out.push_back(gear);
    return out;
}

std::int32_t QVPlayerCommon::levelOrRankForCommanderGearId(std::int32_t gearId) const {
    const platform::Value key = QVCommanderGear::keyFromCommanderGearId(gearId);
    for (const auto& [k, gear] : commanderGearMap_)
        if (k == key) return gear->levelOrRank();
    // Gear the player does not have counts as level 0.
    return 0;
}

// --- units, towns and town expansion ---------------------------------------------------------------

std::int32_t QVPlayerCommon::totalUnits() const {
    // Summed in 64 bits and clamped at the end, so a total too large for the result does not wrap
    // to a negative number. Two stacks of 2,000,000,000 make 4,000,000,000 and return
    // 2,147,483,647.
    std::int64_t n = 0;
    for (const auto& u : units()) n += u->amount;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

std::int32_t QVPlayerCommon::totalUnitValue() const {
    std::int64_t n = 0;
    // The cast must come before the multiplication: 100,000 units worth 50,000 each make
    // 5,000,000,000, which a 32-bit product could not hold even though the sum can.
    for (const auto& u : units()) n += static_cast<std::int64_t>(u->amount) * u->value();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

std::map<std::string, std::int32_t> QVPlayerCommon::unitCounts() const {
    // Stacks of the same unit are added across towns and armies: 30 in a town and 20 marching give
    // 50 under that id. Clamping waits until the sums are complete, so the order of the stacks has
    // no effect.
    std::map<std::string, std::int64_t> sums;
    for (const auto& u : units()) sums[std::to_string(u->unitId)] += u->amount;
    std::map<std::string, std::int32_t> out;
    for (const auto& [id, n] : sums) out[id] = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    return out;
}

std::shared_ptr<QVBuilding> QVPlayerCommon::getResearchLab() const {
    for (const auto& b : buildings())
        if (b->isResearch()) return b;
    return nullptr;
}

std::vector<std::shared_ptr<QVBookmark>> QVPlayerCommon::playerTownBookmarks() const {
    std::vector<std::shared_ptr<QVBookmark>> out;
    for (const auto& t : towns()) out.push_back(QVBookmark::initWithHexX(t->hexX(), t->hexY(), t->displayName()));
    return out;
}

std::shared_ptr<QVTownExpansionStaticObject> QVPlayerCommon::highestPossibleTownExpansion() const {
    // Finds how far the player could expand with the items held now. It starts at the row for the
    // current town count and climbs while the next row's item demand is met. With rows for 1 to 4
    // towns, two towns owned, row 3 free and row 4 asking for 10 items of which 6 are held, the
    // answer is row 3.
    auto sorted = XKStaticObject::getAllObjectsByClass<QVTownExpansionStaticObject>();
    // The climb below relies on ascending town numbers.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a->townNumber < b->townNumber; });
    if (sorted.empty()) return nullptr;
    auto matching = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTownExpansionStaticObject>(
        "where num_towns = " + std::to_string(numberOfTowns()));
    // If no row matches the town count, the climb starts from the lowest row. The empty-table
    // check above is what makes front() valid here.
    auto start = matching.empty() ? sorted.front() : matching.front();
    // The climb begins at the row after the start. Index 1 fits the case where the start is the
    // lowest row.
    std::size_t candidate = 1;
    if (auto at = std::find(sorted.begin(), sorted.end(), start); at != sorted.end()) candidate = (at - sorted.begin()) + 1;
    auto answer = start;
    for (std::size_t i = candidate; i < sorted.size(); ++i) {
        const auto& row = sorted[i];
        if (row->requiredItemID != 0) {
            auto held = itemForItemType(row->requiredItemID);
            // The first unmet row ends the climb, even if a later one would be met. Demands are
            // tested one at a time and not added up, so 10 held items pass a row asking for 5 and
            // then one asking for 10.
            if (!held || held->quantity < row->quantityOfRequiredItem) break;
        }
        answer = row;
    }
    return answer;
}

std::int32_t QVPlayerCommon::maxBases() const {
    auto row = highestPossibleTownExpansion();
    return row ? row->townNumber : 0;
}

bool QVPlayerCommon::playerMeetsTownRequirements() const {
    // Looks at just the row for one more town: with 3 towns held, the row where num_towns is 4. If
    // the table has no such row, no further town is possible. The count comes from the loaded
    // towns, while highestPossibleTownExpansion uses the record's numberOfTowns.
    auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTownExpansionStaticObject>(
        "where num_towns = " + std::to_string(towns().size() + 1));
    if (rows.empty()) return false;
    const auto& row = rows.front();
    if (row->requiredItemID == 0) return true;
    // The first entry of the required type settles the answer; further entries of that type are
    // not counted in.
    for (const auto& item : items())
        if (item->itemType == row->requiredItemID) return item->quantity >= row->quantityOfRequiredItem;
    return false;
}

// --- rewards, events and flags ------------------------------------------------------------------------

double QVPlayerCommon::secondsLeftForRandomTimedReward() const {
    if (!randomTimedReward_) return 0;
    auto timers = QVTimerManager::timerManager();
    // Server time is preferred, so a device clock set wrong does not shift the countdown; the
    // device clock serves when there is no timer manager. A reward ready at 1000 has 60 seconds
    // left at 940, and at 1005 the result is 0, not -5.
    const double now = timers ? timers->serverTime().unixTime() : platform::Clock::shared()->wallTime();
    const double left = randomTimedReward_->rewardReadyTime - now;
    return left > 0 ? left : 0.0;
}

bool QVPlayerCommon::hasClickedJoinAllianceButton() { return gHasClickedJoinAllianceButton; }
void QVPlayerCommon::setHasClickedJoinAllianceButton(bool v) { gHasClickedJoinAllianceButton = v; }

bool QVPlayerCommon::shouldShowReferFriend() const {
    auto props = properties();
    if (!props) return false;
    auto info = QVUserInfo::sharedInstance();
    // Without user info the player counts as a non-spender, so the spender restriction does not
    // apply.
    const bool spender = info && info->isSpender;
    if (spender && props->onlyShowReferFriendToNonspenders) return false;
    return props->enableKInvite;
}

void QVPlayerCommon::serviceDidFinishHelpAlliedSpeedup(const platform::Value& reward) {
    QVExternalServices::showLoot(reward["loot"].debugDescription(), reward["resources"].debugDescription());
}

void QVPlayerCommon::getGoals() { QVGoalGetGoalsCommand::getGoalsWithDelegate(nullptr); }

// --- QVPlayer: towns ----------------------------------------------------------------------------------

std::shared_ptr<QVPlayer> QVPlayer::create() {
    auto p = std::make_shared<QVPlayer>();
    // A separate step after construction, because initPlayer hands the broadcaster a shared
    // pointer to this object, and none exists while the constructor runs. A player made without
    // this step hears no broadcasts.
    p->initPlayer();
    return p;
}

QVPlayer::WorldDominationWarHooks& QVPlayer::worldDominationWarHooks() {
    // The hooks start out empty and last for the process. initPlayer reads the create hook once,
    // so installing it after a player was made gives that player no war object.
    static WorldDominationWarHooks hooks;
    return hooks;
}

void QVPlayer::initPlayer() {
    occupiedTownManager_ = QVOccupiedTownManager::create();
    if (const auto& make = worldDominationWarHooks().create) worldDominationWar_ = make();
    auto self = sharedAs<QVPlayer>();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    // The metadata listener is this class's override, which runs both parts in order.
    registerListeners();
    broadcaster.addEventListener(&QVPlayer::onGameLoaded, self, "qvMsgGameLoaded");
    broadcaster.addEventListener(&QVPlayer::onTownsDownloaded, self, QVMsgTownsDownloadedEvent::kType);
}

std::vector<std::shared_ptr<QVTown>> QVPlayer::towns() const {
    std::vector<std::shared_ptr<QVTown>> out;
    out.reserve(townsMap_.size());
    for (const auto& [key, town] : townsMap_) out.push_back(town);
    return out;
}

std::shared_ptr<QVTown> QVPlayer::hometown() const {
    // Null until the home town has been downloaded. The immunity getters below then answer false
    // or 0.
    for (const auto& [key, town] : townsMap_)
        if (town->isHometown()) return town;
    return nullptr;
}

std::vector<std::shared_ptr<QVBuilding>> QVPlayer::buildings() const {
    std::vector<std::shared_ptr<QVBuilding>> out;
    for (const auto& [key, town] : townsMap_) {
        auto own = town->buildings();
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

std::vector<std::shared_ptr<QVUnit>> QVPlayer::units() const {
    // Town reserves come first, then deployed armies. Stacks are not merged, so one unit id can
    // occur several times; unitCounts() does the adding.
    std::vector<std::shared_ptr<QVUnit>> out;
    for (const auto& [key, town] : townsMap_)
        if (auto reserves = town->reserves()) {
            auto own = reserves->units();
            out.insert(out.end(), own.begin(), own.end());
        }
    for (const auto& [key, army] : deployedArmiesMap_) {
        auto marching = army->units();
        out.insert(out.end(), marching.begin(), marching.end());
    }
    return out;
}

std::vector<std::shared_ptr<QVCommander>> QVPlayer::getCommandersInTown() const {
    std::vector<std::shared_ptr<QVCommander>> out;
    for (const auto& [key, town] : townsMap_) {
        auto own = town->commanders();
        out.insert(out.end(), own.begin(), own.end());
    }
    return out;
}

std::int32_t QVPlayer::maxCommanders() const {
    // Each building can add capacity, whatever its type and town. One without a level row at its
    // present rank adds nothing.
    std::int64_t n = 0;
    for (const auto& b : buildings())
        if (auto row = b->buildingLevelAtCurrentRank()) n += row->maxCommanders;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

std::int32_t QVPlayer::protectedResourceAmount() const {
    // The protected amounts of buildings in all loaded towns are added into one figure for the
    // player, not one per town.
    std::int64_t n = 0;
    for (const auto& b : buildings())
        if (auto row = b->buildingLevelAtCurrentRank()) n += row->oilProtectedAmount;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

std::int32_t QVPlayer::buildingCountForBuildingType(std::int32_t buildingType) const {
    std::int32_t n = 0;
    for (const auto& b : buildings()) n += b->buildingType() == buildingType ? 1 : 0;
    return n;
}

std::int32_t QVPlayer::netPowerRate() const {
    auto m = model();
    return m ? m->netPowerRate : 0;
}
std::int32_t QVPlayer::unitStarvationDelta() const {
    auto m = model();
    return m ? m->unitStarvationDelta : 0;
}
std::int32_t QVPlayer::immunityType() const {
    auto m = model();
    return m ? m->immunityType : 0;
}
bool QVPlayer::isImmune() const {
    auto home = hometown();
    return home && home->isImmune();
}
std::int32_t QVPlayer::deltaImmuneUntil() const {
    auto home = hometown();
    return home ? home->deltaImmuneUntil() : 0;
}
double QVPlayer::secondsLeftForImmunity() const {
    auto home = hometown();
    return home ? home->immuneTimeLeft() : 0.0;
}

bool QVPlayer::actionWillBreakImmunity(QVAttackType actionType, const std::shared_ptr<QVMapTile>& tile) const {
    if (!isImmune()) return false;
    switch (actionType) {
    case QVAttackType::BuildOutpost: {
        auto props = properties();
        const std::int32_t maxTowns = props ? props->newPlayerImmunityMaxTowns : 0;
        // An outpost ends the immunity once the town count has reached the limit: with a limit of
        // 3, building with 2 towns is harmless and with 3 it is not. Immunity type 2 is exempt.
        // Without properties the limit is 0, which every count reaches.
        return static_cast<std::int64_t>(towns().size()) >= maxTowns && immunityType() != 2;
    }
    case QVAttackType::Capture:
    case QVAttackType::AttackStronghold:
        // These two end the immunity whatever the target, so the tile is not looked at.
        return true;
    case QVAttackType::Attack:
    case QVAttackType::AttackPatch: {
        auto town = tile ? tile->town() : nullptr;
        // Only a town known to be an NPC's leaves the immunity intact. A null tile, or one without
        // a town, counts as breaking it.
        return !(town && town->isNPC());
    }
    default:
        return false;
    }
}

void QVPlayer::onTownsDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto downloaded = std::dynamic_pointer_cast<QVMsgTownsDownloadedEvent>(event);
    if (!downloaded) return;
    for (const auto& town : downloaded->towns()) {
        // Keeps the local player's own towns. One already in the map is skipped, so the delegate
        // is not registered again and townAdded is not repeated; later changes come through
        // townChanged.
        if (!town || !town->isActivePlayer() || townsMap_.contains(town->key())) continue;
        townsMap_[town->key()] = town;
        town->addDelegate(sharedAs<platform::Object>());
        tellDelegates(&QVPlayerDelegate::townAdded, town);
    }
}

void QVPlayer::townChanged(const std::shared_ptr<QVTown>& town) { tellDelegates(&QVPlayerDelegate::townChanged, town); }

void QVPlayer::townDeleted(const std::shared_ptr<QVTown>& town) {
    if (!town) return;
    town->removeDelegate(sharedAs<platform::Object>());
    townsMap_.erase(town->key());
    // Told after the town has left the map, so towns() and hometown() no longer include it during
    // the callback.
    tellDelegates(&QVPlayerDelegate::townDeleted, town);
}

// --- QVPlayer: the reply ------------------------------------------------------------------------------

void QVPlayer::onMetadataDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto metadata = std::dynamic_pointer_cast<QVMsgMetadataDownloadedEvent>(event);
    if (!metadata) return;
    QVPlayer::notifyDataDownloaded(metadata->dict, metadata->isAuthenticateCall ? 1 : 0);
    // The common part runs second, so QVPlayer's handling of a reply, its popups included, comes
    // before resources, goals and items are updated from it.
    QVPlayerCommon::onMetadataDownloaded(event);
}

void QVPlayer::notifyDataDownloaded(const platform::Value& d, int serviceType) {
    auto p = localPlayer();
    if (!p || !d.isDictionary()) return;
    p->updateLevelUp(d);
    auto props = properties();
    if (const platform::Value* daily = d.find("player_has_daily_reward")) {
        p->hasDailyRewards_ = truthy(daily);
        // The menu opens only for a waiting reward and while it is not marked as shown, so later
        // replies with the same flag do not bring it up again.
        if (p->hasDailyRewards_ && !QVRewardMenuFlags::dailyRewardMenuShown()) QVPopupRequest::show("QVDailyRewardMenu");
    }
    // With Facebook connect switched off the key is ignored and the stored flag keeps its value.
    // When it is on, the account command is sent only if the reply reports an account and this
    // device is not logged in to one.
    if (props && props->enableFacebookConnect) {
        if (const platform::Value* account = d.find("has_facebook_account")) {
            p->hasFacebookAccount_ = truthy(account);
            if (p->hasFacebookAccount_ && !QVSocialNetworkAccount::sharedIsLoggedIn()) QVFacebookAccountCommand::facebookAccountWithDelegate(nullptr);
        }
    }
    if (props && props->enableKInvite && truthy(d.find("has_kinvite_reward"))) QVPopupRequest::show("QVInviteFriendCompeteMenu");
    // Null counts as missing here and keeps the old flag, whereas a null "player_has_daily_reward"
    // clears its flag.
    if (const platform::Value* gifts = d.find("has_guild_gifts"); gifts && !gifts->isNull()) {
        p->hasGuildGifts_ = truthy(gifts);
        if (p->hasGuildGifts_ && !QVRewardMenuFlags::guildGiftMenuShown()) QVPopupRequest::show("QVGuildGiftsMenu");
    }
    // The process flag is set along with the request, not when the answer comes, so replies
    // arriving in between do not ask again. The details return through
    // serviceDidFinishGetXPromoDetails.
    if (truthy(d.find("has_xpromo")) && !gXPromoRequested) {
        QVGetXPromoDetailsCommand::getXPromoDetailsWithDelegate(p);
        gXPromoRequested = true;
    }

    std::vector<std::shared_ptr<QVLeaderboardInfo>> infos;
    if (auto list = recordsAt<QVLeaderboardInfo>(d, "leaderboard_infos")) infos = *list;
    // The single record joins the end of the list, so both forms go through the same loop and the
    // single one is handled last.
    if (auto one = recordAt<QVLeaderboardInfo>(d, "leaderboard_info")) infos.push_back(one);
    if (!infos.empty()) {
        auto active = QVEventLeaderboardStaticObject::getActiveEvent();
        const std::int32_t activeId = active ? active->objectID : 0;
        for (const auto& info : infos) {
            // Rewards are shown for each info that has them, including one whose event is no
            // longer the active one.
            if (info->rewards) QVPopupRequest::show("QVLeaderboardEventRewardMenu", platform::Value(info));
            // To become the current leaderboard an info must belong to the active event, have time
            // left and carry a tier above 0. If several qualify, the last one stays, and each
            // sends its own broadcast.
            if (info->leaderboardId == activeId && info->secondsLeft > 0 && info->leagueTier > 0) {
                p->setCurrentLeagueLeaderboard(info);
                QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(kLeagueLeaderboardChangedEvent));
            }
        }
    }
    sendLevelUpTrackingEvents();
    // The war object is reached only through hooks, so this code needs nothing of its inner
    // workings. It is null when no create hook was set as the player was made, hence the double
    // check.
    if (p->worldDominationWar_ && worldDominationWarHooks().notifyDataDownloaded)
        worldDominationWarHooks().notifyDataDownloaded(*p->worldDominationWar_, d, serviceType);
}

void QVPlayer::updateLevelUp(const platform::Value& d) {
    // Assigned on each reply, so one without the key clears it: the flag speaks for the latest
    // reply only.
    didLevelUp_ = truthy(d.find("did_player_level_up"));
    if (!didLevelUp_) return;
    QVPopupRequest::show("QVLevelUpMenu");
    auto props = properties();
    if (!props || !props->enableIapBundles) return;
    // While the timer from an earlier level-up is running, a further level-up still opens its menu
    // but does not ask for the bundles again.
    if (debounceGetAvailableBundlesTimer_ && !debounceGetAvailableBundlesTimer_->isComplete()) return;
    auto timers = QVTimerManager::timerManager();
    if (!timers) {
        platform::logWarning("QVPlayer: no timer manager; the bundles are not refreshed");
        return;
    }
    // The timer's callback is empty; it only measures the quiet period. The request is posted
    // right away, at the first level-up, not when the period ends.
    debounceGetAvailableBundlesTimer_ = timers->addEventByTimeInterval(kBundlesDebounceSeconds, {});
    platform::MainLoop::main().post([] { getAvailableBundles(); });
}

void QVPlayer::getAvailableBundles() { QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr); }

void QVPlayer::sendLevelUpTrackingEvents() {
    auto p = localPlayer();
    if (!p) return;
    auto& defaults = platform::UserDefaults::standard();
    // Runs on each reply, with saved flags to stop repeats. The keys name no player, so a second
    // player on the same installation sends nothing for a level already reported.
    const std::int32_t level = p->currentLevel();
    if (level >= 5 && !defaults.boolForKey("AdTrackerLevelFiveSent")) {
        // The flag is saved before the events go out. If the app dies in between, an event is lost
        // rather than sent twice.
        defaults.setBool("AdTrackerLevelFiveSent", true);
        defaults.synchronize();
        QVExternalServices::adTrackerEvent("level_5_complete", "");
        QVExternalServices::attributionEvent("k2m9dv");
    }
    // Tested independently of level 5, so a player first seen at level 12 sends both sets of
    // events in one pass.
    if (level >= 10 && !defaults.boolForKey("AdTrackerLevelTenSent")) {
        defaults.setBool("AdTrackerLevelTenSent", true);
        defaults.synchronize();
        QVExternalServices::attributionEvent("r7pa3n");
    }
}

std::int32_t QVPlayer::currentLeagueTier() const {
    if (auto info = currentLeagueLeaderboard()) return info->leagueTier;
    // Without a current leaderboard, a guild member gets the active event's default tier and a
    // player without a guild gets 0. currentOrDefaultLeagueTier leaves out the guild test.
    return hasGuild() ? getCurrentDefaultLeagueTier() : 0;
}

std::int32_t QVPlayer::currentOrDefaultLeagueTier() const {
    if (auto info = currentLeagueLeaderboard()) return info->leagueTier;
    return getCurrentDefaultLeagueTier();
}

std::int32_t QVPlayer::getCurrentDefaultLeagueTier() {
    auto active = QVEventLeaderboardStaticObject::getActiveEvent();
    // 0 means no tier, either because no event is active or because its league has no default row.
    if (!active) return 0;
    auto league = QVEventLeagueStaticObject::getDefaultEventLeagueStaticObjectWithLeagueId(active->leagueId);
    return league ? league->tier : 0;
}

void QVPlayer::serviceDidFinishGetXPromoDetails(const platform::Value& details) {
    // Null details open nothing, and the request flag stays set, so the next reply does not ask
    // again.
    if (!details.isNull()) QVPopupRequest::show("QVXPromoPopup", details);
}

std::optional<std::string> QVPlayer::resourceString(const std::string& name) {
    // Names must match exactly, so "Oil" gives nullopt, as does a call without a local player.
    static const std::map<std::string, std::int32_t> kTypes = {{"iron", 1}, {"oil", 2}, {"uranium", 4}};
    auto it = kTypes.find(name);
    auto p = localPlayer();
    if (it == kTypes.end() || !p) return std::nullopt;
    // Uses the simulated amount, not the one last sent by the server, and limits it to 32 bits:
    // 3,000,000,000 prints as 2147483647.
    return std::to_string(qvClampToInt32(p->getSimulatedResourceAmount(it->second)));
}

bool QVPlayer::xPromoRequested() { return gXPromoRequested; }
// Clears the process-wide flag, so the next reply with "has_xpromo" sends the request again.
void QVPlayer::resetXPromoRequestedForTesting() { gXPromoRequested = false; }
