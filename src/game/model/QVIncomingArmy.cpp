/*
 * Keeps one live object for each incoming army the server lists and matches it against later
 * replies. A reply enters at notifyDataDownloaded, which gathers its dictionaries by type for
 * applyLists; there each record becomes or updates an army through updateIncomingArmyWithModel,
 * and armies that dropped out of the lists are told so and removed. The record's setters turn raw
 * sub-dictionaries into typed parts. An army answers from the record it holds and caches its units
 * and source town until updateModel swaps in another record. The manager is shared, made on demand
 * and dropped by cleanup.
 */
#include "game/model/QVIncomingArmy.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <unordered_set>

#include "game/commands/QVArmyCommands.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVArmy.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUnit.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {
// The entries with a getter and setter pair are those whose raw dictionary must also be turned
// into a typed part; the setter does that as the value is stored. The others are bound to their
// fields directly.
void describeQVIncomingArmyModel(platform::ClassInfo& i) {
    using M = QVIncomingArmyModel;
    XK_PROPERTY(i, M, armyId);
    XK_PROPERTY(i, M, invasionArmyId);
    XK_PROPERTY(i, M, units);
    XK_PROPERTY(i, M, unitTypes);
    i.addProperty(xk::property("arrivalTimeDictionary", &M::arrivalTimeDictionaryValue, &M::setArrivalTimeDictionary));
    i.addProperty(xk::property("sourceTownDictionary", &M::sourceTownDictionaryValue, &M::setSourceTownDictionary));
    XK_PROPERTY(i, M, destinationTown);
    i.addProperty(xk::property("missionBuilding", &M::missionBuildingValue, &M::setMissionBuilding));
    XK_PROPERTY(i, M, source);
    i.addProperty(xk::property("commanderNameDictionary", &M::commanderNameDictionaryValue, &M::setCommanderNameDictionary));
    XK_PROPERTY(i, M, commanderLevel);
    XK_PROPERTY(i, M, commanderStats);
    XK_PROPERTY(i, M, commanderTraits);
    XK_PROPERTY(i, M, entityId);
    XK_PROPERTY(i, M, behavior);
    XK_PROPERTY(i, M, strongholdId);
}

// Entries of a raw sub-record: a missing number reads as 0, a missing or non-text text as none.
std::int32_t intOf(const Value& dictionary, const char* key) {
    const Value* v = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!v) return 0;
    if (auto i = v->as<std::int32_t>()) return *i;
    // Server numbers may come as doubles, so these are converted as well; a value that fits
    // neither case ends as 0.
    if (v->isDouble()) return qvSaturatingInt32(v->doubleValue());
    return 0;
}

double doubleOf(const Value& dictionary, const char* key) {
    const Value* v = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!v || !(v->isDouble() || v->isInteger())) return 0;
    return v->doubleValue();
}

std::optional<std::string> textOf(const Value& dictionary, const char* key) {
    const Value* v = dictionary.isDictionary() ? dictionary.find(key) : nullptr;
    if (!v || !v->isString()) return std::nullopt;
    return v->string();
}

// A missing location gives the default pair, and a location that is not a dictionary gives 0, 0
// because intOf checks each lookup. Callers can't tell either from a real hex at the origin.
QVHexPair hexOf(const Value& dictionary) {
    const Value* at = dictionary.isDictionary() ? dictionary.find("location") : nullptr;
    if (!at) return {};
    return {intOf(*at, "x"), intOf(*at, "y")};
}

// Hands out the owning pointer itself by reference, so that cleanup can empty it and manager() can
// fill it again. Code that must not create a manager tests this pointer instead of calling
// manager().
std::unique_ptr<QVIncomingArmyManager>& sharedManager() {
    static std::unique_ptr<QVIncomingArmyManager> manager;
    return manager;
}
}  // namespace

PLATFORM_CLASS_IMPL(QVIncomingArmyArrivalTime, platform::Object)
PLATFORM_CLASS_IMPL(QVIncomingArmySourceTown, platform::Object)
PLATFORM_CLASS_IMPL(QVIncomingArmyDestinationBuilding, platform::Object)
PLATFORM_CLASS_IMPL(QVIncomingArmyCommander, platform::Object)
PLATFORM_CLASS_IMPL_WITH(QVIncomingArmyModel, XKGameObject, describeQVIncomingArmyModel)
PLATFORM_CLASS_IMPL(QVIncomingArmy, platform::Object)

// --- the record -----------------------------------------------------------------------------------

std::optional<std::string> QVIncomingArmyModel::sourcePlayerId() const { return textOf(source, "id"); }
std::optional<std::string> QVIncomingArmyModel::sourcePlayerName() const { return textOf(source, "name"); }
std::optional<std::string> QVIncomingArmyModel::destinationTownName() const { return textOf(destinationTown, "name"); }
std::int32_t QVIncomingArmyModel::destinationTownId() const { return intOf(destinationTown, "town_id"); }

// False when there is no local player or the record names no source player. applyLists uses it to
// leave the player's own armies out of the allies.
bool QVIncomingArmyModel::isPlayer() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    auto id = sourcePlayerId();
    return player && id && *id == player->playerId();
}

// Keeps the raw value for the property's getter and rebuilds the typed part from scratch. A value
// that is not a dictionary leaves arrivalTime null, so nothing of an earlier value survives. The
// total travel time is kept beside the countdown because invasionSourceTown needs the full length
// of the march, not what is left of it.
void QVIncomingArmyModel::setArrivalTimeDictionary(const Value& v) {
    arrivalTimeDictionary_ = v;
    arrivalTime.reset();
    if (!v.isDictionary()) return;
    arrivalTime = std::make_shared<QVIncomingArmyArrivalTime>();
    arrivalTime->arrivalTimer = QVStaticTimer::initWithTimeLeft(doubleOf(v, "delta_time_to_destination"));
    arrivalTime->deltaTotalTimeToDestination = doubleOf(v, "delta_total_time_to_destination");
}

// A missing name becomes an empty text here, while a missing dictionary leaves the whole part
// null.
void QVIncomingArmyModel::setSourceTownDictionary(const Value& v) {
    sourceTownDictionary_ = v;
    sourceTown.reset();
    if (!v.isDictionary()) return;
    sourceTown = std::make_shared<QVIncomingArmySourceTown>();
    sourceTown->hex = hexOf(v);
    sourceTown->name = textOf(v, "name").value_or("");
}

// The behavior stored here is the one QVIncomingArmy::behavior() reports.
void QVIncomingArmyModel::setMissionBuilding(const Value& v) {
    missionBuilding_ = v;
    destinationBuilding.reset();
    if (!v.isDictionary()) return;
    destinationBuilding = std::make_shared<QVIncomingArmyDestinationBuilding>();
    destinationBuilding->armyBehavior = intOf(v, "behavior");
    destinationBuilding->destinationBuildingType = intOf(v, "building");
    destinationBuilding->destinationHex = hexOf(v);
}

// The name stays optional on purpose of the reader: commander() treats a commander without a name
// differently from a record without a commander part.
void QVIncomingArmyModel::setCommanderNameDictionary(const Value& v) {
    commanderNameDictionary_ = v;
    commander.reset();
    if (!v.isDictionary()) return;
    commander = std::make_shared<QVIncomingArmyCommander>();
    commander->name = textOf(v, "name");
    commander->baseCacheKey = textOf(v, "base_cache_key");
}

// --- the live army --------------------------------------------------------------------------------

QVIncomingArmyManager& QVIncomingArmy::manager() {
    auto& m = sharedManager();
    if (!m) m = std::make_unique<QVIncomingArmyManager>();
    return *m;
}

// Drops the manager with its tables; the next call to manager() starts with an empty one.
void QVIncomingArmy::cleanup() { sharedManager().reset(); }

std::shared_ptr<QVIncomingArmy> QVIncomingArmy::incomingArmyFromModel(const std::shared_ptr<QVIncomingArmyModel>& model) {
    return manager().updateIncomingArmyWithModel(model);
}

// Builds the sets that applyLists compares with the armies held. A section absent from the reply
// adds no dictionary, and a type with no dictionaries is passed over, so its armies stay. An empty
// dictionary is different: it says that nothing is listed.
void QVIncomingArmy::notifyDataDownloaded(const Value& reply, int /*serviceType*/) {
    if (!reply.isDictionary()) return;
    // The towns' lists and the invasion's together are the one full set of type 0, so that
    // neither deletes what the other lists.
    static const Value kEmpty{platform::Dictionary()};
    std::vector<const Value*> towns;
    if (const Value* incoming = reply.find("incoming"); incoming && incoming->isDictionary()) towns.push_back(incoming);
    if (const Value* invasion = reply.find("player_invasion"); invasion && invasion->isDictionary()) {
        const Value* inner = invasion->find("incoming");
        // An invasion section without a usable list still counts as an answer, so the empty
        // dictionary stands in for it and type 0 is compared. It is static because only its
        // address is stored.
        towns.push_back(inner && inner->isDictionary() ? inner : &kEmpty);
    }
    std::vector<const Value*> hills;
    if (const Value* h = reply.find("hills_incoming"); h && h->isDictionary()) hills.push_back(h);
    manager().applyLists({{0u, towns}, {1u, hills}});
}

// Handing in the same record again does nothing. For another one, the caches are dropped and the
// record is set before the delegates are told, so a delegate that asks for units or the source
// town gets values worked out from the new record.
void QVIncomingArmy::updateModel(const std::shared_ptr<QVIncomingArmyModel>& model) {
    if (!model || model == model_) return;
    units_.reset();
    slowestUnit_.reset();
    primaryUnit_.reset();
    sourceTown_.reset();
    model_ = model;
    delegates_.makeObjectsPerformSelector(&QVIncomingArmyDelegate::incomingArmyChanged, sharedAs<QVIncomingArmy>());
}

// The delegates hear first, while the manager still lists the army. The local pointer keeps the
// object alive once the manager lets go of it. The shared pointer is tested directly so that a
// deletion after cleanup doesn't create a new manager.
void QVIncomingArmy::onDeleted() {
    auto self = sharedAs<QVIncomingArmy>();
    delegates_.makeObjectsPerformSelector(&QVIncomingArmyDelegate::incomingArmyDeleted, self);
    if (auto& m = sharedManager()) m->removeIncomingArmy(self);
}

// Comes from the destination building, not from the record's own behavior field; 0 when there is
// no building part.
std::int32_t QVIncomingArmy::behavior() const {
    auto d = destinationBuilding();
    return d ? d->armyBehavior : 0;
}

// The stronghold text stands in only for a missing name; a name that is present but empty is
// returned as it is.
std::optional<std::string> QVIncomingArmy::destinationTownName() const {
    auto name = model_ ? model_->destinationTownName() : std::nullopt;
    if (!name && isAttackingStronghold()) return kit::translateString("STRONGHOLD");
    return name;
}

// The outer optional records that the answer was worked out, so a null town is cached too and not
// computed again until updateModel resets it.
std::shared_ptr<QVIncomingArmySourceTown> QVIncomingArmy::sourceTown() const {
    if (!sourceTown_) sourceTown_ = isInvasion() ? invasionSourceTown() : (model_ ? model_->sourceTown : nullptr);
    return *sourceTown_;
}

// An invasion's starting point is worked out backwards: speed times total travel time gives the
// distance, and the invasion id picks the direction from the destination. Without a source town in
// the record there is no result, though that town's own name and hex are not used.
std::shared_ptr<QVIncomingArmySourceTown> QVIncomingArmy::invasionSourceTown() const {
    if (!model_ || !model_->sourceTown) return nullptr;
    float speed = 0;
    // The army moves at the pace of its slowest unit. If its units are unknown, the slowest unit
    // of the static data is used; if that is missing too, speed stays 0 and the source falls on
    // the destination hex.
    if (auto slowest = slowestUnit()) {
        speed = slowest->travelMoveSpeed();
    } else if (auto row = QVUnitStaticObject::slowestUnit()) {
        speed = row->travelMoveSpeed();
    }
    const float total = model_->arrivalTime ? static_cast<float>(model_->arrivalTime->deltaTotalTimeToDestination) : 0.0f;
    const float distance = speed * total;
    // One of seven directions, a seventh of a turn apart; a negative id turns the other way.
    const float angle = static_cast<float>(model_->invasionArmyId % 7) * 0.8975979f;
    const QVHexPair target = model_->destinationBuilding ? model_->destinationBuilding->destinationHex : QVHexPair{};
    const QVPointF at = qv_hex_to_world_point(target.x, target.y);
    // For id 9, 9 % 7 is 2 and the angle about 1.795 radians; at a distance of 100 the offset from
    // the target is about (-22, 97) in world units, which is then turned back into a hex.
    const QVHexCoord hex = qv_world_point_to_hex(at.x + distance * std::cos(angle), at.y + distance * std::sin(angle));
    auto town = std::make_shared<QVIncomingArmySourceTown>();
    town->name = "Invasion Source Town";
    town->hex = {hex.x, hex.y};
    return town;
}

// Prefers the dictionary of unit id to amount and falls back to the bare list of types. An empty
// dictionary or list is cached as an empty result, but a record with neither form is not cached
// and is looked at again on the next call.
std::vector<std::shared_ptr<QVUnit>> QVIncomingArmy::units() const {
    if (units_) return *units_;
    if (!model_) return {};
    std::vector<std::shared_ptr<QVUnit>> out;
    if (model_->units.isDictionary()) {
        for (const auto& [id, amount] : model_->units.dictionary()) {
            char* end = nullptr;
            // Dictionary keys are text, so "12" becomes 12; a key that doesn't start with a number
            // becomes id 0.
            const long long unitId = std::strtoll(id.c_str(), &end, 10);
            const std::int32_t n = amount.as<std::int32_t>().value_or(amount.isDouble() ? qvSaturatingInt32(amount.doubleValue()) : 0);
            out.push_back(QVUnit::initWithUnitId(qvClampToInt32(unitId), n));
        }
    } else if (model_->unitTypes.isArray()) {
        // Only the types are known here, so each unit carries the amount -1 instead of a count.
        for (const auto& id : model_->unitTypes.array())
            out.push_back(QVUnit::initWithUnitId(id.as<std::int32_t>().value_or(0), -1));
    } else {
        return {};
    }
    units_ = out;
    return out;
}

std::int32_t QVIncomingArmy::unitTotalCount() const { return qvUnitTotalCount(units()); }
std::int32_t QVIncomingArmy::unitTotalValue() const { return qvUnitTotalValue(units()); }

std::shared_ptr<QVUnit> QVIncomingArmy::primaryUnit() const {
    if (!primaryUnit_) primaryUnit_ = qvPrimaryUnit(units());
    return *primaryUnit_;
}

// The strict comparison keeps the first of equally slow units. Without units the result is null,
// which is cached as well and makes invasionSourceTown use the static data.
std::shared_ptr<QVUnit> QVIncomingArmy::slowestUnit() const {
    if (slowestUnit_) return *slowestUnit_;
    std::shared_ptr<QVUnit> slowest;
    for (const auto& u : units())
        if (!slowest || u->travelMoveSpeed() < slowest->travelMoveSpeed()) slowest = u;
    slowestUnit_ = slowest;
    return slowest;
}

// An army without arrival data counts as arrived.
bool QVIncomingArmy::hasReachedDestination() const {
    auto arrival = arrivalTime();
    return !arrival || arrival->secondsUntilArrival() <= 0;
}

// Turns hex axes into flat coordinates: each step in y moves half a hex in x and about 0.866 (half
// the square root of 3) in y. Hex (2, 4) gives about (4, 3.46).
QVPointF QVIncomingArmy::closestNaturalHexPosition() const {
    return {static_cast<float>(currentHexX + 0.5 * currentHexY), static_cast<float>(0.8660254037844386 * currentHexY)};
}

std::optional<QVHexPair> QVIncomingArmy::destinationBuildingHex() const {
    auto d = destinationBuilding();
    if (!d) return std::nullopt;
    return d->destinationHex;
}

// There are three outcomes: no commander part gives the unknown commander, a part without a name
// gives null, and a named one gives a filled commander. Callers must therefore allow for null.
std::shared_ptr<QVIncomingCommander> QVIncomingArmy::commander() const {
    auto sub = model_ ? model_->commander : nullptr;
    if (!sub) return QVIncomingCommander::unknownCommander();
    if (!sub->name) return nullptr;
    auto c = std::make_shared<QVIncomingCommander>();
    c->nameValue = *sub->name;
    c->currentLevelValue = model_->commanderLevel;
    const Value& stats = model_->commanderStats;
    c->maxLevelValue = intOf(stats, "max_level");
    c->damageValue = intOf(stats, "base_damage");
    c->healthValue = intOf(stats, "base_health");
    c->leadershipValue = intOf(stats, "base_leadership");
    if (model_->commanderTraits.isArray())
        for (const auto& t : model_->commanderTraits.array())
            if (t.isString()) c->traitDescriptionsValue.push_back(t.string());
    // Level 0, also what a record without a level may hold, is reported as not known. Stats count
    // as known once a dictionary is there, even if some of its entries are missing and read as 0.
    c->levelKnownValue = model_->commanderLevel != 0;
    c->statsKnownValue = stats.isDictionary();
    if (sub->baseCacheKey) c->imagePathValue = "images/Commanders/" + *sub->baseCacheKey + ".png";
    return c;
}

// The order of the checks decides. An arrived reinforcement or capture is settled first, so an
// enemy capture that has reached a stronghold reads OCCUPYING, not ATTACKING STRONGHOLD. Whatever
// is neither that nor bound for a stronghold gets the general text for its attack type.
std::string QVIncomingArmy::getBehaviorString() const {
    const QVAttackType type = qvAttackTypeFromWire(behavior());
    const bool arrived = hasReachedDestination();
    if ((type == QVAttackType::Reinforce || type == QVAttackType::Capture) && arrived) return kit::translateString(isAlly ? "STATIONED" : "OCCUPYING");
    if (isAttackingStronghold() && arrived) return kit::translateString(isAlly ? "STATIONED" : "ATTACKING STRONGHOLD");
    if (isAttackingStronghold()) return kit::translateString(isAlly ? "TRAVELING TO STRONGHOLD" : "ATTACKING STRONGHOLD");
    return QVArmyCommon::getBehaviorStringFromBehavior(type);
}

// Passes no delegate, so the caller gets no answer through one; an unknown source player is sent
// as an empty id.
void QVIncomingArmy::sendAlliedArmyHome() {
    QVSendAlliedArmyHomeCommand::sendAlliedArmyHomeWithDelegate(nullptr, sourcePlayerId().value_or(""), armyId());
}

// --- the manager ----------------------------------------------------------------------------------

std::shared_ptr<QVIncomingArmy> QVIncomingArmyManager::updateIncomingArmyWithModel(const std::shared_ptr<QVIncomingArmyModel>& model) {
    if (!model) return nullptr;
    const std::string key = model->key();
    // An army already held is updated in place, so its delegates and the pointers others keep to
    // it stay valid across replies.
    if (auto army = all_.objectForKey(key)) {
        army->updateModel(model);
        // An army whose type changed is found under its new type.
        auto filed = filedType_.find(key);
        if (filed != filedType_.end() && filed->second != model->type()) {
            byType_[filed->second].removeObjectForKey(key);
            byType_[model->type()].setObject(army, key);
            filed->second = model->type();
        }
        return army;
    }
    auto army = std::make_shared<QVIncomingArmy>();
    army->updateModel(model);
    all_.setObject(army, key);
    byType_[model->type()].setObject(army, key);
    // filedType_ remembers which type table holds the army. The record can't tell that later,
    // because a newer record may carry another type.
    filedType_[key] = model->type();
    return army;
}

void QVIncomingArmyManager::removeIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    if (!army) return;
    const std::string key = army->key();
    // Only the very object filed under the key is removed, so a stale army can't push out another
    // one that has taken its key.
    if (all_.objectForKey(key) != army) return;
    all_.removeObjectForKey(key);
    if (auto filed = filedType_.find(key); filed != filedType_.end()) {
        byType_[filed->second].removeObjectForKey(key);
        filedType_.erase(filed);
    }
}

std::vector<std::shared_ptr<QVIncomingArmy>> QVIncomingArmyManager::incomingArmiesWithType(std::uint32_t type) const {
    // Uses find because indexing would add an empty table for an unknown type, which a const
    // method can't do.
    auto it = byType_.find(type);
    return it == byType_.end() ? std::vector<std::shared_ptr<QVIncomingArmy>>{} : it->second.allValues();
}

// all_ is cleaned first, since the type entries are then pruned by whether it still holds their
// key.
void QVIncomingArmyManager::cleanupDeletedEntries() {
    all_.cleanupDeletedEntries();
    for (auto& [type, armies] : byType_) armies.cleanupDeletedEntries();
    std::erase_if(filedType_, [this](const auto& entry) { return !all_.objectForKey(entry.first); });
}

// The dictionary is taken as the full set for the type: armies of that type which it leaves out
// are deleted, all of them if it lists none.
void QVIncomingArmyManager::updateWithDictionary(const Value& dictionary, std::uint32_t type) { applyLists({{type, {&dictionary}}}); }

// Works in stages: note what was held, read every list, then delete and announce per type.
// Deletion has to wait until all types are read, because an army missing from one list may appear
// in another.
void QVIncomingArmyManager::applyLists(const std::vector<std::pair<std::uint32_t, std::vector<const Value*>>>& lists) {
    struct Pass {
        std::uint32_t type;
        std::vector<std::shared_ptr<QVIncomingArmy>> old, collected;
    };
    std::vector<Pass> passes;
    for (const auto& [type, dictionaries] : lists) {
        if (dictionaries.empty()) continue;
        // Copied before any record is taken, since taking records files armies into the same
        // tables. The copy also lets onDeleted remove entries while the old armies are being
        // walked.
        passes.push_back({type, byType_[type].allValues(), {}});
    }
    std::unordered_set<std::string> listedAnywhere, existing;
    // The keys held before this reply; an army collected below whose key is not among them is a
    // newcomer.
    for (const auto& key : all_.allKeys()) existing.insert(key);
    for (std::size_t p = 0, d = 0; p < lists.size(); ++p) {
        if (lists[p].second.empty()) continue;
        // Types without dictionaries have no pass, so d counts passes separately from p. With
        // lists {empty, hills}, hills is at p = 1 but uses passes[0].
        Pass& pass = passes[d++];
        for (const Value* dictionary : lists[p].second) {
            auto take = [&](const char* key, bool ally) {
                const Value* list = dictionary->find(key);
                if (list && !list->isArray() && !list->isNull())
                    platform::logWarning("QVIncomingArmy: \"%s\" is %s, not a list; read as empty", key, Value::kindName(list->kind()));
                if (!list || !list->isArray()) return;
                for (const auto& element : list->array()) {
                    auto record = element.isObject() ? std::dynamic_pointer_cast<QVIncomingArmyModel>(element.object()) : nullptr;
                    if (!record) {
                        platform::logWarning("QVIncomingArmy: an entry of \"%s\" is not an incoming army; skipped", key);
                        continue;
                    }
                    // The player's own army is left uncollected, so it is neither created nor kept
                    // alive by this entry.
                    if (ally && record->isPlayer()) continue;
                    auto army = QVIncomingArmy::incomingArmyFromModel(record);
                    army->isAlly = ally;
                    pass.collected.push_back(army);
                    listedAnywhere.insert(army->key());
                }
            };
            take("enemies", false);
            // Allies are read after enemies, so an army named in both lists ends up marked as an
            // ally.
            take("allies", true);
        }
    }
    for (auto& pass : passes) {
        // An army held under type 0 that now comes only in the type 1 list is missing from kept
        // but present in listedAnywhere, so it survives; one in neither set is deleted.
        std::unordered_set<std::string> kept;
        for (const auto& a : pass.collected) kept.insert(a->key());
        for (const auto& a : pass.old) {
            // An army listed under another type in this reply was filed anew, not deleted.
            if (!kept.contains(a->key()) && !listedAnywhere.contains(a->key())) a->onDeleted();
        }
        std::vector<std::shared_ptr<QVIncomingArmy>> newcomers;
        std::unordered_set<std::string> announced;
        // An army can be collected twice, for instance from a town's list and the invasion's; the
        // announced set puts it among this pass's newcomers once.
        for (const auto& a : pass.collected)
            if (!existing.contains(a->key()) && announced.insert(a->key()).second) newcomers.push_back(a);
        if (!newcomers.empty()) {
            // Sent after this pass's deletions, so listeners that look up armies no longer find
            // the ones it removed. No event goes out when nothing is new.
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgNewIncomingArmiesDownloadedEvent::initWithArmies(std::move(newcomers)));
            cleanupDeletedEntries();
        }
    }
}
