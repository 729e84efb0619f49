/*
 * Keeps one live town per player-and-town key, found by that key or by hex, and updates it in
 * place as server records arrive. notifyDataDownloaded drives this: it gathers records from a
 * reply, deletes abandoned or unlisted towns, passes the rest to updateTownFromModel, then applies
 * stronghold holders and reserves and broadcasts the result. Each town joins its current record
 * with buildings and commanders claimed from broadcast events, and tells its delegates about
 * changes. Its order methods turn armies and a target into commands. A change of position has to
 * reach the index too, which updateModel sees to.
 */
#include "game/model/QVTown.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "game/commands/QVArmyCommands.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/model/QVGuild.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVReplyRecords.h"
#include "game/session/QVGameCommon.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVMetadataDelegate.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVTownCommon, platform::Object)
PLATFORM_CLASS_IMPL(QVTown, QVTownCommon)

namespace {
// Never destroyed, so that no town outlives it at exit whatever else holds the town.
std::unique_ptr<QVTownDictionary>& townIndex() {
    static auto* index = new std::unique_ptr<QVTownDictionary>();
    return *index;
}

std::string hexKeyOf(const QVTown& town) { return QVTownModel::keyFromHexX(town.hexX(), town.hexY()); }
}  // namespace

// --- index ----------------------------------------------------------------------------------------

void QVTownDictionary::setObject(const std::shared_ptr<QVTown>& town, const std::string& key) {
    if (!town) return;
    // The hex key comes from the town's current position, so the town needs its record before it
    // is added.
    const std::string hex = hexKeyOf(*town);
    // A hex holds one town. If town A is indexed at a hex and town B is set there, A loses its id
    // entry here and its hex entry when B overwrites it below. For the same town set again, the id
    // entry removed here is put straight back.
    if (auto there = mapByHexes_.objectForKey(hex)) {
        const std::string thereKey = there->key();
        // The id entry goes only if it still leads to this very object; another object may have
        // taken over the key.
        if (mapByIds_.objectForKey(thereKey) == there) mapByIds_.removeObjectForKey(thereKey);
    }
    mapByIds_.setObject(town, key);
    mapByHexes_.setObject(town, hex);
}

void QVTownDictionary::removeObjectForKey(const std::string& key) {
    auto town = mapByIds_.objectForKey(key);
    if (!town) return;
    mapByIds_.removeObjectForKey(key);
    const std::string hex = hexKeyOf(*town);
    // Another town may have been placed on this hex since, and its entry has to stay.
    if (mapByHexes_.objectForKey(hex) == town) mapByHexes_.removeObjectForKey(hex);
}

// Call this after the town has its new position: setObject works out the new hex itself, while the
// old one must be passed in because the town no longer knows it.
void QVTownDictionary::moveTown(const std::shared_ptr<QVTown>& town, const std::string& oldHex) {
    // Leaves the old hex alone if a different town has already moved in there.
    if (mapByHexes_.objectForKey(oldHex) == town) mapByHexes_.removeObjectForKey(oldHex);
    setObject(town, town->key());
}

void QVTownDictionary::cleanupDeletedEntries() {
    mapByIds_.cleanupDeletedEntries();
    mapByHexes_.cleanupDeletedEntries();
}

QVTownDictionary& QVTown::index() {
    auto& index = townIndex();
    // Built on demand, so a lookup after cleanup() starts again with an empty index.
    if (!index) index = std::make_unique<QVTownDictionary>();
    return *index;
}

void QVTown::cleanup() { townIndex().reset(); }

std::shared_ptr<QVTown> QVTown::townForTownId(std::int32_t townId, const std::string& playerId) {
    // Both ids go into the key, so a town id is only looked up together with its player.
    return index().objectForKey(QVTownModel::keyFromPlayerId(playerId, townId));
}

std::shared_ptr<QVTown> QVTown::townForHexX(std::int32_t hexX, std::int32_t hexY) { return index().objectForHexX(hexX, hexY); }

// --- any town -------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVUnit>> QVTownCommon::getPlayerUnits() const {
    auto r = reserves();
    return r ? r->units() : std::vector<std::shared_ptr<QVUnit>>{};
}

std::vector<std::shared_ptr<QVUnit>> QVTownCommon::getAlliedUnits() const {
    std::vector<std::shared_ptr<QVUnit>> out;
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return out;
    for (const auto& army : player->incomingArmies()) {
        // Only allied armies that have already arrived at this town count as units standing in it;
        // those still marching are left out.
        if (!army || !army->isAllied() || !army->hasReachedDestination() || army->destinationTownId() != townId()) continue;
        auto units = army->units();
        out.insert(out.end(), units.begin(), units.end());
    }
    return out;
}

std::vector<std::shared_ptr<QVUnit>> QVTownCommon::getTotalUnits() const {
    // The town's own units come first, followed by the allied ones.
    auto out = getPlayerUnits();
    auto allied = getAlliedUnits();
    out.insert(out.end(), allied.begin(), allied.end());
    return out;
}

QVPointF QVTownCommon::naturalWorldPoint() const {
    // Hex coordinates are slanted: each step in y shifts half a hex along x, and rows lie half the
    // square root of 3 apart. Hex (2, 4) lands at x 4.0 and y about 3.46.
    return {static_cast<float>(hexX() + 0.5 * hexY()), static_cast<float>(0.8660254037844386 * hexY())};
}

std::vector<std::shared_ptr<QVTownCommon>> QVTownCommon::sortTowns(const std::vector<std::shared_ptr<QVTownCommon>>& towns) {
    auto sorted = towns;
    // Home bases first (among themselves in their given order), then the rest by name.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) {
        // A null town counts as not a home base and has an empty name, so it sorts ahead of the
        // named towns in the second group.
        const bool homeA = a && a->isHometown(), homeB = b && b->isHometown();
        if (homeA != homeB) return homeA;
        // Two home bases must compare as equal both ways; that is what lets the stable sort keep
        // their given order.
        if (homeA) return false;
        return (a ? a->displayName() : std::string()) < (b ? b->displayName() : std::string());
    });
    return sorted;
}

std::vector<std::shared_ptr<QVTownCommon>> QVTownCommon::sortTownsByDistance(const std::vector<std::shared_ptr<QVTownCommon>>& towns,
                                                                              QVHexCoord fromHex) {
    std::vector<std::pair<std::int32_t, std::shared_ptr<QVTownCommon>>> keyed;
    keyed.reserve(towns.size());
    for (const auto& t : towns) {
        // The distance is worked out once per town and not in every comparison. Null entries get 0
        // and so sort among the nearest.
        const float d = t ? qv_hex_distance(t->hexX(), t->hexY(), fromHex.x, fromHex.y) : 0.0f;
        // The sort key is a whole number, so towns whose distances convert to the same integer
        // keep their given order.
        keyed.emplace_back(qvSaturatingInt32(d), t);
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::shared_ptr<QVTownCommon>> sorted;
    sorted.reserve(keyed.size());
    for (auto& [d, t] : keyed) sorted.push_back(std::move(t));
    return sorted;
}

// --- the live town --------------------------------------------------------------------------------

QVTown::~QVTown() = default;

// Updates the existing live town when the key is known, so pointers held elsewhere see the new
// record; otherwise creates one. Returns null for a null or refused record, which callers must
// check.
std::shared_ptr<QVTown> QVTown::updateTownFromModel(const std::shared_ptr<QVTownModel>& model) {
    if (!model) return nullptr;
    const std::string key = model->key();
    if (key == QVTownModel::kBadKey) {
        // Every such record would share one key and so one live town.
        platform::logWarning("QVTown: town %d refused: its record has no usable player id", model->townId);
        return nullptr;
    }
    auto& idx = index();
    if (auto town = idx.objectForKey(key)) {
        town->updateModel(model);
        return town;
    }
    auto town = std::make_shared<QVTown>();
    // The record goes in before the town is indexed, because the index derives the hex from it.
    town->initWithModel(model);
    idx.setObject(town, key);
    return town;
}

void QVTown::initWithModel(const std::shared_ptr<QVTownModel>& model) {
    updateModel(model);
    // An own town collects its buildings; so may a town made before the local player was known.
    if (isActivePlayer() || QVPlayerCommon::localPlayerId().empty()) {
        // Subscribing early costs nothing in correctness: both handlers check isActivePlayer again
        // on each event, so a town that turns out to belong to someone else ignores them.
        auto& broadcaster = QVBroadcaster::sharedInstance();
        broadcaster.addEventListener(&QVTown::onBuildingsDownloaded, sharedAs<QVTown>(), QVMsgBuildingsDownloadedEvent::kType);
        broadcaster.addEventListener(&QVTown::onCommandersDownloaded, sharedAs<QVTown>(), QVMsgCommandersDownloadedEvent::kType);
    }
}

// --- commanders -----------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVCommander>> QVTown::commanders() const {
    std::vector<std::shared_ptr<QVCommander>> out;
    out.reserve(commanders_.size());
    for (const auto& [key, c] : commanders_) out.push_back(c);
    return out;
}

void QVTown::onCommandersDownloaded(const std::shared_ptr<QVMsgCommandersDownloadedEvent>& event) {
    if (!event || !isActivePlayer()) return;
    auto self = sharedAs<QVTown>();
    for (const auto& c : event->commanders()) {
        if (!c || c->townId() != townId()) continue;
        // Stored by key, so a commander downloaded again replaces the earlier object. The owner is
        // set before the delegates hear of it, and they are told once per matching commander, not
        // once per event.
        commanders_[c->key()] = c;
        c->setOwner(self);
        invokeCommandersChangedDelegates();
    }
}

void QVTown::takeOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) {
    if (!commander) return;
    // Only this town's map changes here; unlike the download handler, this does not call setOwner
    // on the commander.
    commanders_[commander->key()] = commander;
    invokeCommandersChangedDelegates();
}

void QVTown::releaseOwnershipOfCommander(const std::shared_ptr<QVCommander>& commander) {
    if (!commander) return;
    // Erasing a key that is not held does nothing, but the delegates are notified all the same.
    commanders_.erase(commander->key());
    invokeCommandersChangedDelegates();
}

void QVTown::invokeCommandersChangedDelegates() {
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::commandersChanged);
    commanderContainerDelegates_.makeObjectsPerformSelector(&QVCommanderContainerDelegate::commandersChanged);
}

void QVTown::updateModel(const std::shared_ptr<QVTownModel>& model) {
    if (!model || model == model_) return;
    // The present record decides what to make of the new one and returns the record to use. If
    // that is itself or null, the town stays as it was and nobody is notified.
    auto winner = model_ ? model_->update(model) : model;
    if (!winner || winner == model_) return;
    const bool moved = model_ && (model_->hexX != winner->hexX || model_->hexY != winner->hexY);
    // Must be read before model_ is replaced, since afterwards the town reports its new hex.
    const std::string oldHex = hexKeyOf(*this);
    model_ = winner;
    // A teleported town is found at its new hex.
    if (moved) {
        auto self = sharedAs<QVTown>();
        // Only a town the index already holds under its key is moved. Otherwise moveTown, which
        // ends in setObject, would bring a deleted town back into the index.
        if (index().objectForKey(key()) == self) index().moveTown(self, oldHex);
    }
    // Timers are renewed before the delegates run, so a listener that reads them sees values
    // matching the new record.
    updateTimers();
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::townChanged, sharedAs<QVTown>());
}

void QVTown::updateReserves(const std::shared_ptr<QVReserves>& reserves) {
    reserves_ = reserves;
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::townChanged, sharedAs<QVTown>());
}

void QVTown::updateStrongholdHolder(const std::string& guildId, const std::string& guildName) {
    // Holder details live only in stronghold records; for any other town the call does nothing.
    // The record is edited in place, bypassing updateModel, so the delegates have to be told here.
    auto record = std::dynamic_pointer_cast<QVStrongholdModel>(model_);
    if (!record) return;
    record->kohOccupyingGuildId = guildId;
    record->setKohOccupyingGuildName(guildName);
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::townChanged, sharedAs<QVTown>());
}

void QVTown::updateTimers() {
    // Saved before the reset below. When the record keeps the earlier occupation, the running
    // timer carries on instead of starting again from the record's interval.
    const auto running = model_ && model_->keepsEarlierOccupation ? occupyTimer_ : nullptr;
    occupyTimer_.reset();
    immuneTimer_.reset();
    if (!model_) return;
    // The occupation timer is kept only when the local player is the occupier or the owner. It
    // takes precedence: the return leaves the immunity timer empty, so at most one of the two
    // runs.
    if (model_->isOccupied() && (model_->isOccupiedByActivePlayer() || model_->isActivePlayer())) {
        occupyTimer_ = running ? running : QVTimer::initWithTimeInterval(model_->deltaOccupiedNextBattleTime);
        return;
    }
    if (model_->isImmune() && model_->isActivePlayer()) immuneTimer_ = QVTimer::initWithTimeInterval(model_->deltaImmuneUntil);
}

void QVTown::onDeleted() {
    // Holds the town alive to the end of the call, even if a delegate or the index lets go of it.
    auto self = sharedAs<QVTown>();
    // Works on a copy because a building's deletion can come back through buildingDeleted, which
    // erases from buildings_ and would upset a loop over the map itself.
    std::vector<std::shared_ptr<QVBuilding>> own;
    for (const auto& [key, building] : buildings_) own.push_back(building);
    for (const auto& building : own) building->forceDelete();
    // Delegates are told before the index entry is removed, so they can still look the town up
    // while handling the deletion.
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::townDeleted, self);
    auto& idx = index();
    // A different object may now stand under this key, and it must not be removed in place of this
    // one.
    if (idx.objectForKey(key()) == self) idx.removeObjectForKey(key());
}

std::string QVTown::guildId() const {
    // Id and name both come from the player's guild, so leaving it clears both at once.
    if (isActivePlayer()) {
        auto player = QVPlayerCommon::localPlayerCommon();
        return player && player->guild() ? player->guild()->guildId() : std::string();
    }
    return model_ ? model_->guildId : std::string();
}

std::string QVTown::guildName() const {
    if (isActivePlayer()) {
        auto player = QVPlayerCommon::localPlayerCommon();
        return player && player->guild() ? player->guild()->name() : std::string();
    }
    return model_ ? model_->guildName : std::string();
}

std::int32_t QVTown::leagueTier() const {
    if (isActivePlayer()) {
        auto player = QVPlayerCommon::localPlayerCommon();
        // The player's current leaderboard is preferred for an own town; without an entry the tier
        // falls back to the one in the town's record. The guild getters have no such fallback.
        if (auto entry = player ? player->currentLeagueLeaderboard() : nullptr) return entry->leagueTier;
    }
    return model_ ? model_->leagueTier : 0;
}

std::vector<std::shared_ptr<QVBuilding>> QVTown::buildings() const {
    std::vector<std::shared_ptr<QVBuilding>> out;
    out.reserve(buildings_.size());
    for (const auto& [key, building] : buildings_) out.push_back(building);
    return out;
}

double QVTown::maxMoraleAmount() const {
    auto cc = commandCenter();
    // A town without a known command centre has a maximum of 0.
    return cc ? cc->maxMoraleAmount() : 0.0;
}

std::int32_t QVTown::maxDeployedArmySize() const {
    auto cc = commandCenter();
    // The limit belongs to the command centre's level at its current rank; if either the building
    // or that level row is missing, the answer is 0.
    auto level = cc ? cc->buildingLevelAtCurrentRank() : nullptr;
    return level ? level->maxDeployedArmySize : 0;
}

std::vector<std::shared_ptr<QVUnit>> QVTown::availableUnits() const { return getPlayerUnits(); }

std::int32_t QVTown::getUnitAmountForUnitType(std::int32_t unitId) const {
    // Summed in 64 bits and clamped at the end: stacks of 2,000,000,000 and 1,000,000,000 give
    // 2,147,483,647 instead of overflowing.
    std::int64_t sum = 0;
    for (const auto& u : getPlayerUnits())
        if (u->unitId == unitId) sum += u->amount;
    return qvClampToInt32(sum);
}

bool QVTown::hasIncomingArmy() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return false;
    for (const auto& army : player->incomingArmies()) {
        if (!army || army->isAllied()) continue;
        // An army without an arrival time still counts as incoming; it is passed over only when it
        // has a time and has reached its destination.
        if (army->hasArrivalTime() && army->hasReachedDestination()) continue;
        if (army->destinationTownId() == townId()) return isStronghold() == army->isAttackingStronghold();
    }
    return false;
}

std::vector<std::shared_ptr<QVMapTile>> QVTown::getTiles() const {
    auto game = QVGameCommon::sharedInstance();
    auto source = game ? game->mapTileSource() : nullptr;
    return source ? getTiles(*source) : std::vector<std::shared_ptr<QVMapTile>>{};
}

std::vector<std::shared_ptr<QVMapTile>> QVTown::getTiles(QVMapTileSource& source) const {
    std::int32_t r = radius();
    // The scan below visits (2r + 1) squared offsets, so the cap bounds the work whatever radius
    // the record carries.
    if (r > kMaxTileRadius) {
        platform::logWarning("QVTown: town %s has radius %d; its tiles stop at %d", key().c_str(), r, kMaxTileRadius);
        r = kMaxTileRadius;
    }
    std::vector<std::shared_ptr<QVMapTile>> tiles;
    for (std::int32_t dx = -r; dx <= r; ++dx) {
        for (std::int32_t dy = -r; dy <= r; ++dy) {
            // The loops cover a square, and this trims it to the hexes within r steps. For r = 1
            // there are 9 offsets, of which (1, 1) and (-1, -1) are two steps away, leaving 7.
            if (qv_hex_step_distance(0, 0, dx, dy) > r) continue;
            // Added in 64 bits because a town near the edge of the 32-bit range would overflow.
            // Coordinates that do not fit are skipped, not wrapped round to the far side of the
            // map.
            const std::int64_t x = static_cast<std::int64_t>(hexX()) + dx, y = static_cast<std::int64_t>(hexY()) + dy;
            if (x < std::numeric_limits<std::int32_t>::min() || x > std::numeric_limits<std::int32_t>::max() ||
                y < std::numeric_limits<std::int32_t>::min() || y > std::numeric_limits<std::int32_t>::max())
                continue;
            // Hexes for which the source has no tile are left out, so the result can be shorter
            // than the area.
            if (auto tile = source.getTileAtHexX(static_cast<std::int32_t>(x), static_cast<std::int32_t>(y))) tiles.push_back(std::move(tile));
        }
    }
    return tiles;
}

// --- orders ---------------------------------------------------------------------------------------

namespace {
QVArmyTarget targetOf(const std::shared_ptr<QVBuilding>& building) {
    // No building gives a default target; the command is still sent with it.
    if (!building) return {};
    return {building->playerId(), building->townId(), building->buildingId()};
}
}  // namespace

void QVTown::attackBuilding(const std::shared_ptr<QVBuilding>& building, const platform::Array& armies,
                            std::optional<std::int32_t> commanderId, const std::shared_ptr<platform::Object>& delegate) {
    // Shares its command with attackCommandCenter; the last argument is what tells the two orders
    // apart.
    QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(delegate, targetOf(building), townId(), armies, commanderId, false);
}

void QVTown::attackCommandCenter(const std::shared_ptr<QVBuilding>& building, const platform::Array& armies,
                                 std::optional<std::int32_t> commanderId, const std::shared_ptr<platform::Object>& delegate) {
    QVSendArmyToAttackCommand::sendArmyToAttackWithDelegate(delegate, targetOf(building), townId(), armies, commanderId, true);
}

void QVTown::attackStronghold(const std::shared_ptr<QVBuilding>& building, const platform::Array& armies,
                              std::optional<std::int32_t> commanderId, const std::shared_ptr<platform::Object>& delegate) {
    QVSendArmyToAttackStrongholdCommand::sendArmyToAttackStrongholdWithDelegate(delegate, targetOf(building), townId(), armies, commanderId);
}

void QVTown::buildOutpostAtHex(QVHexCoord hex, const platform::Array& armies, std::optional<std::int32_t> commanderId,
                               const std::shared_ptr<platform::Object>& delegate) {
    QVSendArmyBuildOutpostCommand::sendArmyBuildOutpostWithDelegate(delegate, townId(), armies, hex.x, hex.y, commanderId);
}

void QVTown::sendToTown(const std::shared_ptr<QVTown>& town, const platform::Array& armies, std::optional<std::int32_t> commanderId,
                        const std::shared_ptr<platform::Object>& delegate) {
    // A null destination is sent as town id 0.
    QVSendArmyToTownCommand::sendArmyToTownWithDelegate(delegate, town ? town->townId() : 0, townId(), armies, commanderId);
}

void QVTown::reinforceTown(const std::shared_ptr<QVTown>& town, const platform::Array& armies, std::optional<std::int32_t> commanderId,
                           const std::shared_ptr<platform::Object>& delegate) {
    // The target's player id goes along with its town id, because a reinforced town may belong to
    // another player.
    QVSendArmyToReinforceCommand::sendArmyToReinforceWithDelegate(delegate, town ? town->playerId() : std::string(),
                                                                  town ? town->townId() : 0, townId(), armies, commanderId);
}

void QVTown::abandon() {
    // Nothing is removed at this point. The town is deleted when a reply carrying abandoned_town
    // reaches notifyDataDownloaded.
    platform::logInfo("abandonTown for townId : %d", townId());
    QVAbandonTownCommand::abandonTownWithDelegate(nullptr, sharedAs<QVTown>());
}

void QVTown::sendArmies(const platform::Array& armies, std::optional<std::int32_t> commanderId, const std::shared_ptr<QVMapTile>& tile,
                        const std::shared_ptr<platform::Object>& delegate) {
    // The tile decides which order is given. A null tile counts as None and, like any type not
    // listed, sends no command and leaves the delegate uncalled.
    switch (tile ? tile->getAttackType() : QVAttackType::None) {
        case QVAttackType::Move: sendToTown(tile->town(), armies, commanderId, delegate); break;
        case QVAttackType::BuildOutpost: buildOutpostAtHex(tile->hexCoord(), armies, commanderId, delegate); break;
        case QVAttackType::Reinforce: reinforceTown(tile->town(), armies, commanderId, delegate); break;
        case QVAttackType::Capture:
        case QVAttackType::Attack:
        case QVAttackType::AttackPatch: attackBuilding(tile->building(), armies, commanderId, delegate); break;
        default: break;
    }
}

// --- buildings ------------------------------------------------------------------------------------

void QVTown::onBuildingsDownloaded(const std::shared_ptr<QVEvent>& event) {
    auto downloaded = std::dynamic_pointer_cast<QVMsgBuildingsDownloadedEvent>(event);
    if (!downloaded || !isActivePlayer()) return;
    for (const auto& building : downloaded->buildings()) {
        // Buildings whose key is already held are skipped, so a repeated download neither
        // registers this town as delegate again nor notifies anyone.
        if (!building || !building->isActivePlayer() || building->townId() != townId() || buildings_.contains(building->key())) continue;
        claimBuilding(building);
    }
}

void QVTown::claimBuilding(const std::shared_ptr<QVBuilding>& building) {
    buildings_[building->key()] = building;
    // From here on the building reports to buildingChanged and buildingDeleted, which pass the
    // news on to the town's own delegates.
    building->addDelegate(sharedAs<platform::Object>());
    // Set before the delegates are told, so they can already ask for values that depend on the
    // command centre.
    if (building->isCommandCenter()) commandCenter_ = building;
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::buildingsChanged);
}

void QVTown::buildingChanged(const std::shared_ptr<QVBuilding>&) { delegates_.makeObjectsPerformSelector(&QVTownDelegate::buildingsChanged); }

void QVTown::buildingDeleted(const std::shared_ptr<QVBuilding>& building) {
    if (!building) return;
    building->removeDelegate(sharedAs<platform::Object>());
    // Compares the object as well as the key, so a newer building stored under the same key
    // survives the deletion of the old one.
    if (auto it = buildings_.find(building->key()); it != buildings_.end() && it->second == building) buildings_.erase(it);
    // A deleted capital is no longer the town's command centre, whoever still holds it.
    if (commandCenter_.lock() == building) commandCenter_.reset();
    delegates_.makeObjectsPerformSelector(&QVTownDelegate::buildingsChanged);
}

// --- replies --------------------------------------------------------------------------------------

namespace {
using qvreply::intEntry;

std::string stringEntry(const Value& d, const char* key) {
    // A missing key, a value that is not a string or a container that is not a dictionary all give
    // an empty string.
    const Value* v = d.isDictionary() ? d.find(key) : nullptr;
    return v && v->isString() ? v->string() : std::string();
}

void applyStrongholdHolders(const Value& reply, std::vector<std::shared_ptr<QVTown>>& updated,
                            std::unordered_set<std::string>& updatedKeys) {
    const Value* holders = reply.find("hills");
    // "strongholds" is consulted only when "hills" is absent or not an array; the two are not
    // merged.
    if (!holders || !holders->isArray()) holders = reply.find("strongholds");
    if (!holders || !holders->isArray()) return;
    for (const auto& entry : holders->array()) {
        auto x = intEntry(entry, "hex_x"), y = intEntry(entry, "hex_y");
        if (!x || !y) continue;
        auto town = QVTown::townForHexX(*x, *y);
        // Updates only strongholds that are already live. An entry for an unknown hex or an
        // ordinary town is dropped, and no town is created from it.
        if (!town || !std::dynamic_pointer_cast<QVStrongholdModel>(town->model())) continue;
        town->updateStrongholdHolder(stringEntry(entry, "guild_id"), stringEntry(entry, "guild_name"));
        // The insert succeeds only for a key not seen before, so a stronghold already updated by
        // its own record in this reply is not listed a second time.
        if (updatedKeys.insert(town->key()).second) updated.push_back(town);
    }
}

void applyReserves(const Value& reply) {
    const Value* v = reply.find("player_town_reserves");
    if (!v) return;
    std::vector<std::shared_ptr<QVReserves>> all;
    // The entry may be a list or a single object. Elements that are not reserves are skipped
    // without giving up the others.
    if (v->isArray()) {
        for (const auto& e : v->array())
            if (auto r = e.isObject() ? std::dynamic_pointer_cast<QVReserves>(e.object()) : nullptr) all.push_back(r);
    } else if (auto r = v->isObject() ? std::dynamic_pointer_cast<QVReserves>(v->object()) : nullptr) {
        all.push_back(r);
    }
    for (const auto& r : all)
        if (auto town = QVTown::townForTownId(r->townId, r->playerId)) town->updateReserves(r);
}
}  // namespace

// The order matters: gather records, delete, update, then apply the details that need live towns,
// and broadcast last so that listeners see the finished state.
void QVTown::notifyDataDownloaded(const Value& reply, int serviceType) {
    if (!reply.isDictionary()) return;
    std::vector<std::shared_ptr<QVTownModel>> gathered;
    // Turns false when one of the lists cannot be read and stays false; the full-list deletion
    // below depends on it.
    bool listsReadable = true;
    qvreply::takeOne<QVWorldTownModel>(reply, "world_town", gathered);
    listsReadable &= qvreply::takeList(reply, "world_towns", gathered, "QVTown");
    qvreply::takeOne<QVStrongholdModel>(reply, "world_stronghold", gathered);
    listsReadable &= qvreply::takeList(reply, "world_strongholds", gathered, "QVTown");
    qvreply::takeOne<QVPlayerTownModel>(reply, "player_town", gathered);
    listsReadable &= qvreply::takeList(reply, "player_towns", gathered, "QVTown");
    qvreply::takeOne<QVPlayerTownModel>(reply, "target_town", gathered);
    listsReadable &= qvreply::takeList(reply, "target_towns", gathered, "QVTown");

    std::vector<std::shared_ptr<QVTown>> deleted;
    if (const Value* abandoned = reply.find("abandoned_town"); abandoned && abandoned->isDictionary()) {
        auto townId = intEntry(*abandoned, "town_id");
        // Without a town id, or with a town that is not live, nothing is deleted.
        auto town = townId ? townForTownId(*townId, stringEntry(*abandoned, "player_id")) : nullptr;
        if (town) {
            // The list keeps the town alive after the index lets it go, so that the final event
            // can still carry it.
            deleted.push_back(town);
            town->onDeleted();
            if (auto game = QVGameCommon::sharedInstance()) game->syncMapNow();
        }
    }

    const bool fullList = qvreply::isFullList(serviceType);
    // Towns missing from an unreadable list would look as if they were gone, so the deletion is
    // skipped. The records that could be gathered are still applied below.
    if (fullList && !listsReadable) {
        platform::logWarning("QVTown: a full town list that cannot be read deletes nothing");
    } else if (fullList) {
        std::unordered_set<std::string> listed;
        for (const auto& record : gathered) listed.insert(record->key());
        if (auto player = QVPlayer::localPlayer()) {
            for (const auto& town : player->towns()) {
                // A full list is authoritative for the local player: holding towns 1, 2 and 3 and
                // receiving 1 and 3 deletes town 2.
                if (listed.contains(town->key())) continue;
                deleted.push_back(town);
                town->onDeleted();
            }
        }
    }

    std::vector<std::shared_ptr<QVTown>> updated;
    std::unordered_set<std::string> updatedKeys;
    updated.reserve(gathered.size());
    for (const auto& record : gathered) {
        auto town = updateTownFromModel(record);
        // Refused records return null and do not appear in the events.
        if (!town) continue;
        updated.push_back(town);
        updatedKeys.insert(town->key());
    }
    // Runs after the updates so that a stronghold first seen in this reply can already be found by
    // its hex; the same goes for the reserves, which are matched by town and player id.
    applyStrongholdHolders(reply, updated, updatedKeys);
    applyReserves(reply);

    auto& broadcaster = QVBroadcaster::sharedInstance();
    if (!updated.empty()) {
        const bool mapData = serviceType == qvservicetype::kGetMapData;
        // The corner is read only for map replies; other replies pass a default pair.
        const QVHexPair topLeft = mapData ? qvreply::topLeft(reply) : QVHexPair{};
        broadcaster.dispatchEvent(QVMsgTownsDownloadedEvent::initWithTowns(updated, mapData, topLeft));
        index().cleanupDeletedEntries();
    }
    if (!updated.empty() || !deleted.empty()) {
        // The download event carried only updated towns. This one also covers the deleted ones,
        // appended at the end, and is sent even when the reply did nothing but delete.
        updated.insert(updated.end(), deleted.begin(), deleted.end());
        broadcaster.dispatchEvent(QVMsgTownsChangedEvent::initWithTowns(std::move(updated)));
    }
}
