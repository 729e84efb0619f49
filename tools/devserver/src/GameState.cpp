/*
 * Keeps a separate game state for each player identity, so that orders have lasting effects on top
 * of the fixtures' canned answers. logIn() seeds a player from the fixtures, order() checks and
 * carries out the orders modelled here, and decorate() and decorateMetadata() write the player's
 * state into replies. The code reads no clock: callers pass now, and advance() first brings the
 * player up to that moment. Running actions are stored as absolute end times, which
 * publicBuilding() and publicArmy() turn into the remaining seconds that replies carry. Successful
 * orders and gold credits save the whole state through persist().
 */
#include "GameState.h"

#include <cmath>

#include "Util.h"

namespace devserver {

namespace {

// These keys sit inside the building, queue and army records, next to the fields that replies
// carry. Points in time are on the same clock as now, and lengths are in seconds. They are saved
// with the state but must not reach a reply, so a new one also has to be erased in
// publicBuilding() or publicArmy().
constexpr const char* kEndsAt = "_ends_at";
constexpr const char* kStartedAt = "_started_at";
constexpr const char* kQueueEndsAt = "_queue_ends_at";  // when the queue's first entry is done
constexpr const char* kSeconds = "_seconds";             // a queue entry's whole training time
constexpr const char* kArrivesAt = "_arrives_at";        // an army's arrival at its target
constexpr const char* kTravel = "_travel";               // an army's travel time each way
// Amounts are held far below the overflow of any sum of them.
constexpr long long kMaxAmount = 1'000'000'000'000LL;

// A stored amount plus a change, held at kMaxAmount; a state file may hold any number.
long long cappedSum(long long held, long long change) {
    // The cap works only at the top: 999,999,999,990 plus 20 gives 1,000,000,000,000, while a sum
    // that stays in range below the cap is returned as it is. If the addition itself overflows,
    // the sign of the change tells which end was passed, giving the cap or 0.
    long long sum = 0;
    if (__builtin_add_overflow(held, change, &sum)) return change > 0 ? kMaxAmount : 0;
    return std::min(kMaxAmount, sum);
}

// Reads a number leniently: 12.9 becomes 12, while null, strings and booleans give nullopt, which
// callers turn into a default or a refusal.
std::optional<long long> integer(const Json& v) {
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // Converting a double that does not fit a long long is undefined, so the range is checked
        // first. Within 9e15 a double still holds whole numbers exactly, and NaN fails both
        // comparisons.
        if (d > -9e15 && d < 9e15) return static_cast<long long>(d);
    }
    return std::nullopt;
}

// The order's arguments, however deeply the client wrapped them in one list.
Json argumentsOf(Json params) {
    while (params.is_array() && params.size() == 1 && params[0].is_array()) params = Json(params[0]);
    // By now [[[7, 2]]] has become [7, 2], while [7] was left alone because its one element is not
    // an array. Parameters that are no array at all become an empty list, so argument() finds
    // nothing at any position.
    return params.is_array() ? params : Json::array();
}

// A missing argument and one that is not a number look the same to the caller: both give nullopt.
std::optional<long long> argument(const Json& args, std::size_t i) { return i < args.size() ? integer(args[i]) : std::nullopt; }

// The contains() check comes first because operator[] on a const object requires the key to exist.
// The pointer refers into j, so it must not outlive j or a change that removes the entry. A key
// holding null still gives a pointer, so callers check the type as well.
const Json* member(const Json& j, const char* key) { return j.is_object() && j.contains(key) ? &j[key] : nullptr; }

}  // namespace

GameState::GameState(const Fixtures& fixtures, GameData data) : fixtures_(fixtures), data_(std::move(data)) {}

// The keys are tried in the order listed, and the first that holds a non-empty string wins; a
// number or an empty string is passed over.
std::string GameState::identityOf(const Json& head) {
    for (const char* key : {"udid", "iphone_udid", "app_uuid"})
        if (const Json* v = member(head, key); v && v->is_string() && !v->get_ref<const std::string&>().empty()) return v->get<std::string>();
    // An empty identity means no player: logIn() creates none for it.
    return {};
}

// Builds a new player from three fixture sources: the metadata for resources and gold, the sync
// reply for buildings, and the load reply for items and reserves. A part that is missing or of the
// wrong type leaves the Player default in place. The fixtures' remaining times are then tied to
// now.
GameState::Player GameState::seed(long long now) const {
    Player p;
    if (const Json* player = member(fixtures_.metadata, "player"))
        if (const Json* r = member(*player, "resources"); r && r->is_object())
            for (auto it = r->begin(); it != r->end(); ++it)
                if (auto n = integer(it.value())) p.resources[it.key()] = *n;
    if (const Json* info = member(fixtures_.metadata, "user_info"))
        if (const Json* g = member(*info, "hard_currency")) p.gold = integer(*g).value_or(0);
    if (const Json* sync = fixtures_.commandReply("players.players", "sync"))
        if (const Json* b = member(*sync, "player_buildings"); b && b->is_array()) p.buildings = *b;
    if (const Json* load = fixtures_.commandReply("start.game", "load")) {
        if (const Json* items = member(*load, "player_items"); items && items->is_array()) p.items = *items;
        if (const Json* r = member(*load, "player_town_reserves"); r && r->is_array()) p.reserves = *r;
    }
    // An upgrade the fixtures show running ends on this clock.
    for (auto& b : p.buildings) {
        if (!b.is_object() || b.value("state", std::string()) != "upgrading") continue;
        // With now 1000, 40 seconds left and a total of 100, the upgrade ends at 1040 and started
        // at 940. Without a total, the time left stands in for it, so the upgrade counts as
        // started now.
        const long long left = member(b, "delta_time_action_complete") ? integer(b["delta_time_action_complete"]).value_or(0) : 0;
        const long long total = member(b, "time_action_total_time") ? integer(b["time_action_total_time"]).value_or(left) : left;
        b[kEndsAt] = now + left;
        b[kStartedAt] = now + left - total;
    }
    // So does a training queue: its first entry as the fixture tells, the rest at the game data's pace.
    for (auto& b : p.buildings) {
        if (!b.is_object() || !member(b, "unit_production_queue") || !b["unit_production_queue"].is_array() || b["unit_production_queue"].empty())
            continue;
        bool first = true;
        for (auto& entry : b["unit_production_queue"]) {
            if (!entry.is_object()) continue;
            // Five units of 30 seconds each make an entry of 150 seconds. A unit the game data
            // does not know takes 0 seconds, so advance() delivers it as soon as its turn comes.
            const auto unit = data_.unit(integer(entry.value("unit_id", Json(0))).value_or(0));
            const long long amount = integer(entry.value("amount", Json(0))).value_or(0);
            entry[kSeconds] = unit ? static_cast<long long>(unit->secondsToTrain) * amount : 0;
            // Only the first entry is already in training, so the fixture's total replaces the
            // computed time for that one alone.
            if (first && member(b, "unit_production_total_time")) entry[kSeconds] = integer(b["unit_production_total_time"]).value_or(0);
            first = false;
        }
        // Only the first entry gets an end time; later ones keep just their length, and advance()
        // chains them. With no remaining time in the fixture the entry is due at once.
        b[kQueueEndsAt] = now + (member(b, "delta_unit_production_end_time") ? integer(b["delta_unit_production_end_time"]).value_or(0) : 0);
    }
    return p;
}

void GameState::logIn(const std::string& identity, long long now) {
    // A known player keeps the state it has, so logging in again does not reset anything.
    if (identity.empty() || players_.contains(identity)) return;
    players_.emplace(identity, seed(now));
    persist();
}

// Applies what has fallen due up to now, however long ago that was. It has to run before a player
// is read or changed, or finished upgrades would still block their building and trained units
// would be missing from the reserves. A second call with the same now finds nothing more to do.
void GameState::advance(Player& p, long long now) const {
    for (auto& b : p.buildings) {
        // Queue entries done by now deliver their units, and the next starts where the last ended.
        while (b.is_object() && b.contains(kQueueEndsAt) && integer(b[kQueueEndsAt]).value_or(0) <= now) {
            // With a first entry ending at 100, a second of 30 seconds and now at 140, the loop
            // delivers the first, moves the end to 130, and delivers the second in the same call.
            Json& queue = b["unit_production_queue"];
            // operator[] adds a null where the key is missing, so this test also catches a
            // building with an end time but no queue. Its leftover timer fields are dropped.
            if (!queue.is_array() || queue.empty()) {
                for (const char* key : {kQueueEndsAt, "delta_unit_production_end_time", "unit_production_total_time"}) b.erase(key);
                break;
            }
            // The entry is delivered before the erase below, since deliver() reads it by
            // reference.
            deliver(p, integer(b.value("town_id", Json(0))).value_or(0), queue[0]);
            // The next entry is timed from the end of the last one and not from now, so late calls
            // do not stretch the queue. An end time that is not a number counts as due, and only
            // then does now serve as the start.
            const long long ended = integer(b[kQueueEndsAt]).value_or(now);
            queue.erase(queue.begin());
            if (queue.empty()) {
                for (const char* key : {kQueueEndsAt, "delta_unit_production_end_time", "unit_production_total_time"}) b.erase(key);
                // The queue is erased last because the local reference points into it; it must not
                // be used after this line.
                b.erase("unit_production_queue");
            } else {
                b[kQueueEndsAt] = ended + integer(queue[0].value(kSeconds, Json(0))).value_or(0);
            }
        }
    }
    // An army turns home at its target, and its units join the reserves once home again.
    for (auto it = p.armies.begin(); it != p.armies.end();) {
        Json& a = *it;
        // One arrival time and one travel time describe the whole trip. Arriving at 100 with 60
        // seconds of travel, the army turns at 100 and is home at 160. Both checks run in the same
        // pass, so an army last looked at before 100 can turn and come home in one call.
        const long long arrives = integer(a.value(kArrivesAt, Json(0))).value_or(0), travel = integer(a.value(kTravel, Json(0))).value_or(0);
        if (a.value("direction", 0) == 0 && arrives <= now) {
            a["direction"] = 1;
            a["is_returning_home"] = true;
        }
        if (a.value("direction", 0) == 1 && arrives + travel <= now) {
            for (const auto& u : a.value("units", Json::array())) deliver(p, integer(a.value("town_id", Json(0))).value_or(0), u);
            // erase() already returns the next army, so continue must skip the increment below.
            it = p.armies.erase(it);
            continue;
        }
        ++it;
    }
    for (auto& b : p.buildings) {
        // Training is timed under a different key, so this pass concerns only the building's own
        // action. An action that is not an upgrade ends the same way but leaves the rank alone.
        if (!b.is_object() || !b.contains(kEndsAt)) continue;
        if (integer(b[kEndsAt]).value_or(0) > now) continue;
        if (b.value("state", std::string()) == "upgrading")
            b["upgrade_rank"] = integer(b.value("upgrade_rank", Json(0))).value_or(0) + 1;
        // Removing the end time is what frees the building for another upgrade, and it also keeps
        // the rank from rising again on the next call.
        for (const char* key : {kEndsAt, kStartedAt, "state", "delta_time_action_complete", "time_action_total_time"}) b.erase(key);
    }
}

// Adds one batch of units to a town's reserves, creating the town's record or the unit's stack if
// there is none. Finished training and returning armies both come through here.
void GameState::deliver(Player& p, long long townId, const Json& entry) const {
    const Json unitId = entry.value("unit_id", Json(0));
    const long long amount = integer(entry.value("amount", Json(0))).value_or(0);
    Json* town = nullptr;
    for (auto& r : p.reserves)
        if (r.is_object() && integer(r.value("town_id", Json())) == townId) town = &r;
    if (!town) {
        p.reserves.push_back({{"_explicitType", "QVReserves"}, {"town_id", townId}, {"player_id", "1001"}, {"units", Json::array()}});
        // The pointer is taken after the push, because growing the array can move its elements.
        town = &p.reserves.back();
    }
    Json& units = (*town)["units"];
    if (!units.is_array()) units = Json::array();
    for (auto& u : units)
        if (u.is_object() && u.value("unit_id", Json()) == unitId) {
            // The amount joins the existing stack, so a second delivery of the same unit raises
            // its count instead of adding another line.
            u["amount"] = cappedSum(integer(u.value("amount", Json(0))).value_or(0), amount);
            return;
        }
    units.push_back({{"_explicitType", "units.PlayerUnit"}, {"unit_id", unitId}, {"amount", amount}});
}

// Works on a copy, so the stored record keeps its absolute times. A building ending at 1040 that
// started at 940 is reported at 1000 with 40 seconds left of 100. Lists and order replies should
// pass buildings through here.
Json GameState::publicBuilding(const Json& building, long long now) const {
    Json out = building;
    if (out.is_object() && out.contains(kQueueEndsAt)) {
        // An end time already passed is reported as 0 and not as a negative remainder.
        out["delta_unit_production_end_time"] = std::max(0LL, integer(out[kQueueEndsAt]).value_or(now) - now);
        if (member(out, "unit_production_queue") && out["unit_production_queue"].is_array() && !out["unit_production_queue"].empty())
            out["unit_production_total_time"] = out["unit_production_queue"][0].value(kSeconds, Json(0));
        out.erase(kQueueEndsAt);
    }
    // This must follow the block above, which still reads the first entry's length. It runs
    // whether or not an end time is set, so the private length is removed from queues without one
    // too.
    if (member(out, "unit_production_queue") && out["unit_production_queue"].is_array())
        for (auto& entry : out["unit_production_queue"])
            if (entry.is_object()) entry.erase(kSeconds);
    if (out.is_object() && out.contains(kEndsAt)) {
        // Without a start time the action counts as started now, which makes the total equal to
        // the time left.
        const long long ends = integer(out[kEndsAt]).value_or(now), started = integer(out.value(kStartedAt, Json(now))).value_or(now);
        out["delta_time_action_complete"] = std::max(0LL, ends - now);
        out["time_action_total_time"] = std::max(0LL, ends - started);
        out.erase(kEndsAt);
        out.erase(kStartedAt);
    }
    return out;
}

Json GameState::refuse(const std::string& key) const {
    // A key the game data does not list would show the client nothing it can explain.
    return {{"success", false}, {"reason", data_.hasErrorKey(key) ? key : std::string("BAD_REQUEST")}};
}

// Returns the refusal key of the first resource that falls short, in the order of the ids, or
// nullopt when the costs can be paid. Holding exactly the amount is enough, and a resource the
// player has no entry for counts as 0. Nothing is deducted here.
std::optional<std::string> GameState::shortfall(const Player& p, const Costs& costs) const {
    for (const auto& [id, amount] : costs) {
        const long long held = p.resources.contains(id) ? integer(p.resources[id]).value_or(0) : 0;
        if (held < amount) return insufficientKey(id);
    }
    return std::nullopt;
}

// Returns nullopt for an order this state does not handle, and a reply with success true or false
// for one it does.
std::optional<Json> GameState::order(const std::string& identity, const std::string& service, const std::string& method,
                                     const Json& params, long long now) {
    auto it = players_.find(identity);
    // Without the game data nothing can be checked: the fixtures answer.
    if (it == players_.end() || !data_.loaded()) return std::nullopt;
    Player& p = it->second;
    // Finished work is settled before the checks, so an upgrade that ended a moment ago no longer
    // blocks a new one and returned units can be sent again.
    advance(p, now);
    std::optional<Json> reply;
    if (service == "buildings.buildings" && method == "upgrade_building") reply = upgrade(p, params, now);
    if (service == "buildings.buildings" && method == "cancel_upgrade_building") reply = cancelUpgrade(p, params, now);
    if (service == "items.items" && method == "buy") reply = buyItem(p, params);
    if (service == "buildings.buildings" && method == "train_units") reply = train(p, params, now);
    if (service == "army.army" && method == "send_army_to_attack") reply = sendArmy(p, params, now);
    // A refused order is not written. What advance() changed is not lost by that: the saved
    // absolute times lead the next advance() after a load to the same result.
    if (reply && reply->value("success", false)) persist();
    return reply;
}

// The first argument is the building's id. The checks all come before the first deduction, so a
// refusal leaves resources and building as they were.
Json GameState::upgrade(Player& p, const Json& params, long long now) {
    const Json args = argumentsOf(params);
    const auto id = argument(args, 0);
    Json* building = nullptr;
    for (auto& b : p.buildings)
        if (id && b.is_object() && integer(b.value("building_id", Json())) == id) building = &b;
    if (!building) return refuse("BAD_REQUEST");
    // One action at a time, and none on a destroyed building.
    if (building->contains(kEndsAt) || building->value("destroyed", false)) return refuse("BAD_REQUEST");
    const long long type = integer(building->value("building_type", Json())).value_or(0);
    const long long rank = integer(building->value("upgrade_rank", Json())).value_or(0);
    const auto maxRank = data_.maxUpgradeRank(type);
    // Costs and time belong to the rank being reached: a building at rank 3 pays what the row for
    // rank 4 says. The rank must be below the maximum and that row must exist.
    const auto next = data_.buildingLevel(type, rank + 1);
    if (!maxRank || rank >= *maxRank || !next) return refuse("BAD_REQUEST");
    if (auto key = shortfall(p, next->costs)) return refuse(*key);
    // shortfall() has just shown that each amount is covered, so no resource goes below zero here.
    for (const auto& [res, amount] : next->costs) p.resources[res] = integer(p.resources[res]).value_or(0) - amount;
    const long long seconds = static_cast<long long>(next->seconds);
    (*building)["state"] = "upgrading";
    (*building)[kStartedAt] = now;
    (*building)[kEndsAt] = now + seconds;
    return {{"success", true}, {"player_building", publicBuilding(*building, now)}};
}

// order() has already run advance(), so an upgrade whose time is up is complete by now and can no
// longer be cancelled.
std::optional<Json> GameState::cancelUpgrade(Player& p, const Json& params, long long now) {
    const auto id = argument(argumentsOf(params), 0);
    for (auto& b : p.buildings) {
        if (!id || !b.is_object() || integer(b.value("building_id", Json())) != id) continue;
        // Only an upgrade this state runs; anything else the fixtures answer.
        if (!b.contains(kEndsAt) || b.value("state", std::string()) != "upgrading") return std::nullopt;
        // The rank only rises on completion, so during the upgrade rank + 1 still names the row
        // that upgrade() charged for. If the game data has no such row, nothing is paid back but
        // the upgrade still ends.
        const long long type = integer(b.value("building_type", Json())).value_or(0);
        const long long rank = integer(b.value("upgrade_rank", Json())).value_or(0);
        // What the upgrade took comes back whole.
        if (const auto next = data_.buildingLevel(type, rank + 1))
            for (const auto& [res, amount] : next->costs)
                p.resources[res] = cappedSum(integer(p.resources.value(res, Json(0))).value_or(0), amount);
        for (const char* key : {kEndsAt, kStartedAt, "state", "delta_time_action_complete", "time_action_total_time"}) b.erase(key);
        return Json{{"success", true}, {"player_building", publicBuilding(b, now)}};
    }
    return std::nullopt;
}

// The arguments are the building's id, the unit's id and the amount, in that order. The whole
// batch is paid for up front and becomes one queue entry.
Json GameState::train(Player& p, const Json& params, long long now) {
    const Json args = argumentsOf(params);
    const auto id = argument(args, 0), unitId = argument(args, 1), amount = argument(args, 2);
    Json* building = nullptr;
    for (auto& b : p.buildings)
        if (id && b.is_object() && integer(b.value("building_id", Json())) == id) building = &b;
    // A building type the game data does not know has an empty kind, which also differs from 1, so
    // it is refused as well.
    if (!building || building->value("destroyed", false) ||
        data_.buildingKind(integer(building->value("building_type", Json())).value_or(0)) != 1)
        return refuse("BAD_REQUEST");
    const auto unit = unitId ? data_.unit(*unitId) : std::nullopt;
    if (!unit) return refuse("BAD_REQUEST");
    // The upper limit also keeps the products below, of cost and of time, within bounds for
    // ordinary game data.
    if (!amount || *amount < 1 || *amount > 100000) return refuse("INVALID_TRAIN_UNIT_AMOUNT");
    Costs costs;
    // Costs are multiplied before the check, so five units at 20 iron need 100 iron at once.
    for (const auto& [res, each] : unit->costs) costs[res] = each * *amount;
    if (auto key = shortfall(p, costs)) return refuse(*key);
    for (const auto& [res, cost] : costs) p.resources[res] = integer(p.resources[res]).value_or(0) - cost;
    Json& queue = (*building)["unit_production_queue"];
    if (!queue.is_array()) queue = Json::array();
    long long queueId = 1;
    // A new entry gets one more than the highest id still in the queue: after 3 and 7 comes 8, and
    // an empty queue starts at 1.
    for (const auto& entry : queue) queueId = std::max(queueId, integer(entry.value("queue_id", Json(0))).value_or(0) + 1);
    // The time per unit is cut to whole seconds before multiplying, as in seed(): four units of
    // 2.5 seconds take 8 seconds, not 10.
    const long long seconds = static_cast<long long>(unit->secondsToTrain) * *amount;
    queue.push_back({{"_explicitType", "QVUnitQueue"}, {"queue_id", queueId}, {"unit_id", *unitId}, {"amount", *amount}, {kSeconds, seconds}});
    // Only an entry that finds the queue empty starts the clock. Setting the end time for later
    // ones would push back the entry already in training; advance() starts them in turn.
    if (queue.size() == 1) (*building)[kQueueEndsAt] = now + seconds;
    return {{"success", true}, {"player_building", publicBuilding(*building, now)}};
}

Json GameState::publicArmy(const Json& army, long long now) const {
    Json out = army;
    const long long arrives = integer(army.value(kArrivesAt, Json(now))).value_or(now), travel = integer(army.value(kTravel, Json(0))).value_or(0);
    // On the way out the countdown runs to the target, on the way back to the home town. Arriving
    // at 1060 with 60 seconds of travel, an army seen at 1090 on its return has 30 seconds left.
    const long long end = army.value("direction", 0) == 1 ? arrives + travel : arrives;
    out["delta_time_to_destination"] = std::max(0LL, end - now);
    out["delta_total_time_to_destination"] = travel;
    out.erase(kArrivesAt);
    out.erase(kTravel);
    return out;
}

// The arguments are the home town, the list of units, the target player, the target town and the
// target building. Places, units and amounts are all checked before any reserve is touched, so a
// refused army costs nothing.
Json GameState::sendArmy(Player& p, const Json& params, long long now) {
    const Json args = argumentsOf(params);
    const auto fromTown = argument(args, 0), targetTown = argument(args, 3), targetBuilding = argument(args, 4);
    const Json units = args.size() > 1 && args[1].is_array() ? args[1] : Json::array();
    // Where it leaves from: the player's town; where it goes: the target building's hex, else the town's.
    std::optional<std::pair<long long, long long>> from, to;
    if (const Json* sync = fixtures_.commandReply("players.players", "sync"))
        for (const auto& t : sync->value("player_towns", Json::array()))
            if (fromTown && integer(t.value("town_id", Json())) == fromTown)
                from = {integer(t.value("hex_x", Json(0))).value_or(0), integer(t.value("hex_y", Json(0))).value_or(0)};
    // The building is looked for first, and the first match is kept, so the town's hex serves only
    // when no hex carries the building's id.
    for (const char* key : {"building_id", "town_id"}) {
        const auto wanted = std::string(key) == "building_id" ? targetBuilding : targetTown;
        for (const auto& h : fixtures_.mapHexes)
            if (!to && wanted && h.is_object() && integer(h.value(key, Json())) == wanted)
                to = {integer(h.value("hex_x", Json(0))).value_or(0), integer(h.value("hex_y", Json(0))).value_or(0)};
    }
    if (!from || !to) return refuse("BAD_REQUEST");
    // The units, all from the town's reserves; the slowest sets the pace.
    Json* reserve = nullptr;
    for (auto& r : p.reserves)
        if (r.is_object() && integer(r.value("town_id", Json())) == fromTown) reserve = &r;
    // Amounts are added up per unit before they are compared with the reserves. If unit 7 is
    // listed with 5 and again with 3, 8 must be there; checked line by line, 5 in reserve would
    // pass for both.
    std::map<long long, long long> wanted;
    double speed = 0;
    for (const auto& u : units) {
        const auto id = u.is_object() ? integer(u.value("unit_id", Json())) : std::nullopt;
        const auto amount = u.is_object() ? integer(u.value("amount", Json())) : std::nullopt;
        if (!id || !amount || *amount < 0 || *amount > kMaxAmount) return refuse("BAD_REQUEST");
        if (*amount == 0) continue;
        const auto row = data_.unit(*id);
        // The speed divides the distance later on, so it must be above zero; written this way, the
        // test turns down NaN too.
        if (!row || !(row->moveSpeed > 0)) return refuse("BAD_REQUEST");
        // A speed of 0 means that no unit has been counted yet, so the first one sets it and later
        // ones can only lower it.
        speed = speed > 0 ? std::min(speed, row->moveSpeed) : row->moveSpeed;
        wanted[*id] += *amount;
    }
    if (wanted.empty()) return refuse("BAD_REQUEST");
    for (const auto& [id, amount] : wanted) {
        long long held = 0;
        // With no reserve record for the town, held stays 0 and the order is refused, because
        // amounts of 0 were left out above. The code below can therefore use the reserve pointer
        // without another check.
        if (reserve)
            for (const auto& u : reserve->value("units", Json::array()))
                if (integer(u.value("unit_id", Json())) == id) held += integer(u.value("amount", Json(0))).value_or(0);
        if (held < amount) return refuse("NO_RESERVES_IN_TOWN");
    }
    Json sent = Json::array();
    for (const auto& [id, amount] : wanted) {
        for (auto& u : (*reserve)["units"])
            if (integer(u.value("unit_id", Json())) == id) u["amount"] = integer(u["amount"]).value_or(0) - amount;
        sent.push_back({{"_explicitType", "units.PlayerUnit"}, {"unit_id", id}, {"amount", amount}});
    }
    // The create-army menu's travel time: whole hexes of distance over the slowest unit's speed.
    const long long dx = to->first - from->first, dy = to->second - from->second;
    // This is the straight-line distance on slanted hex axes. With dx 3 and dy 5 the sum is 25 + 8
    // * 3 = 49, so the distance is 7 hexes, and at half a hex a second the trip takes 14 seconds.
    const double hexes = std::trunc(std::sqrt(static_cast<double>(dy * dy + (dy + dx) * dx)));
    // At least one second, so a target on the same hex still gives a trip with a length.
    const long long travel = std::max(1LL, static_cast<long long>(hexes / speed));
    Json army = {{"_explicitType", "army.DeployedArmy"},
                 {"army_id", p.nextArmyId++},
                 {"town_id", *fromTown},
                 {"player_id", "1001"},
                 {"target_player_id", args.size() > 2 ? args[2] : Json()},
                 {"target_town_id", targetTown.value_or(0)},
                 {"target_hex_x", to->first},
                 {"target_hex_y", to->second},
                 {"behavior", 5},
                 {"direction", 0},
                 {"has_reached_destination", false},
                 {"units", sent},
                 {kArrivesAt, now + travel},
                 {kTravel, travel}};
    // The stored army keeps its absolute arrival and travel times for advance(), while the reply
    // gets the version from publicArmy() without them.
    p.armies.push_back(army);
    return {{"success", true}, {"player_army", publicArmy(army, now)}};
}

// The arguments are the item type and the amount, which counts as 1 when left out. Nothing here
// takes time, so the item is there as soon as the gold is paid.
Json GameState::buyItem(Player& p, const Json& params) {
    const Json args = argumentsOf(params);
    const auto type = argument(args, 0);
    const auto amount = argument(args, 1).value_or(1);
    const auto price = type ? data_.itemGoldCost(*type) : std::nullopt;
    if (!price || amount < 1 || amount > 10000) return refuse("BAD_REQUEST");
    const long long cost = *price * amount;
    if (cost > p.gold) return refuse("NOT_ENOUGH_GOLD");
    p.gold -= cost;
    Json* stack = nullptr;
    long long nextId = 1;
    // The loop goes on after finding the stack because it also looks for the highest item id,
    // which a new stack must exceed.
    for (auto& item : p.items) {
        if (!item.is_object()) continue;
        nextId = std::max(nextId, integer(item.value("item_id", Json(0))).value_or(0) + 1);
        if (integer(item.value("item_type", Json())) == type) stack = &item;
    }
    if (!stack) {
        // A new stack starts at 0 so that the line below can add the bought amount in the same way
        // for new and existing stacks.
        p.items.push_back({{"_explicitType", "QVItem"}, {"item_type", *type}, {"item_id", nextId}, {"player_id", "1001"}, {"quantity", 0}});
        stack = &p.items.back();
    }
    (*stack)["quantity"] = cappedSum(integer((*stack)["quantity"]).value_or(0), amount);
    return {{"success", true}, {"player_item", *stack}, {"gold", p.gold}};
}

// Changes a finished reply in place, according to the method that was called. An unknown identity
// or a reply that is not an object is left as it came.
void GameState::decorate(const std::string& identity, const std::string& method, const Json& params, Json& reply, long long now) {
    auto it = players_.find(identity);
    if (it == players_.end() || !reply.is_object()) return;
    Player& p = it->second;
    advance(p, now);
    // A founded guild carries the name, tag and description it was founded with, and the player's
    // guild is then that one (or none after leaving) whenever it is loaded.
    const bool accepted = reply.value("success", true) == true;
    // A reply without a success field counts as accepted; only one that says otherwise keeps the
    // guild and the wall unchanged.
    if (method == "create_guild" && accepted && member(reply, "player_guild") && reply["player_guild"].is_object()) {
        const Json args = argumentsOf(params);
        Json& summary = reply["player_guild"]["guild_summary"];
        if (summary.is_object()) {
            const char* const keys[] = {"guild_name", "tag", "description"};
            for (std::size_t i = 0; i < 3; ++i)
                if (i < args.size() && args[i].is_string()) summary[keys[i]] = args[i];
        }
        p.guild = reply["player_guild"];
        persist();
    }
    if (method == "leave_guild" && accepted && member(reply, "player_guild") && reply["player_guild"].is_null()) {
        // A stored null is not the same as no stored guild. With null, load_player_guild answers
        // that the player has none; with nothing stored, the reply keeps the guild it came with.
        p.guild = Json();
        persist();
    }
    if (method == "load_player_guild" && p.guild) reply["player_guild"] = *p.guild;
    // The guild wall: a post is the player's own line on top, a deletion takes the post off.
    if (accepted && member(reply, "posts") && reply["posts"].is_array() &&
        (method == "get_guild_wall_posts" || method == "add_guild_wall_post" || method == "delete_guild_wall_post")) {
        const Json args = argumentsOf(params);
        // The wall starts from the first accepted wall reply and is the player's own from then on;
        // the posts in later replies are replaced by it.
        if (!p.wall) {
            Json seed = reply["posts"];
            // The fixture's answer to a post carries its own canned line on top.
            if (method == "add_guild_wall_post" && !seed.empty()) seed.erase(seed.begin());
            p.wall = seed;
        }
        if (method == "add_guild_wall_post" && !args.empty() && args[0].is_string()) {
            long long id = 1;
            // Ids continue from the highest on the wall, so a new post does not share one with a
            // post still there.
            for (const auto& post : *p.wall) id = std::max(id, integer(post.value("message_id", Json(0))).value_or(0) + 1);
            std::string name = "Commander";
            if (const Json* player = member(fixtures_.metadata, "player"))
                if (const Json* n = member(*player, "player_name"); n && n->is_string()) name = n->get<std::string>();
            p.wall->insert(p.wall->begin(), Json{{"_explicitType", "QVGuildWallMessage"}, {"message_id", id}, {"poster_id", "1001"},
                                                 {"poster_username", name}, {"message", args[0]}, {"time_created", now}});
        }
        if (method == "delete_guild_wall_post")
            if (const auto id = argument(args, 0))
                for (auto post = p.wall->begin(); post != p.wall->end(); ++post)
                    if (integer(post->value("message_id", Json())) == id) {
                        // Erasing invalidates the iterator, so the loop has to end here.
                        p.wall->erase(post);
                        break;
                    }
        reply["posts"] = *p.wall;
        // Reading the wall at most fills it from the reply, so only a post or a deletion is worth
        // a write.
        if (method != "get_guild_wall_posts") persist();
    }
    // The log-in's and the sync's lists are the state's; other replies are the fixtures' answers to
    // orders the state does not model, and keep their records.
    const bool lists = method == "load" || method == "sync";
    // The list is replaced only where the reply already has one, and each building goes through
    // publicBuilding() so that times are counted from now.
    if (const Json* list = member(reply, "player_buildings"); lists && list && list->is_array()) {
        Json out = Json::array();
        for (const auto& b : p.buildings) out.push_back(publicBuilding(b, now));
        reply["player_buildings"] = std::move(out);
    }
    if (const Json* items = member(reply, "player_items"); lists && items && items->is_array()) reply["player_items"] = p.items;
    // The state's armies march beside the fixture's.
    if (const Json* list = member(reply, "player_deployed_armies"); lists && list && list->is_array())
        for (const auto& a : p.armies) reply["player_deployed_armies"].push_back(publicArmy(a, now));
    // The sync carries the towns' reserves as well, so trained units show without a new log-in.
    if (lists && (member(reply, "player_town_reserves") || member(reply, "player_buildings"))) reply["player_town_reserves"] = p.reserves;
}

// Overwrites just the resources and the gold and leaves the other metadata as it is. The two keep
// flags each leave one of these untouched.
void GameState::decorateMetadata(const std::string& identity, Json& metadata, bool keepPlayer, bool keepGold, long long now) {
    auto it = players_.find(identity);
    if (it == players_.end() || !metadata.is_object()) return;
    Player& p = it->second;
    advance(p, now);
    if (!keepPlayer && metadata.contains("player") && metadata["player"].is_object()) metadata["player"]["resources"] = p.resources;
    if (!keepGold && metadata.contains("user_info") && metadata["user_info"].is_object()) metadata["user_info"]["hard_currency"] = p.gold;
}

bool GameState::creditGold(const std::string& identity, long long amount) {
    auto it = players_.find(identity);
    if (it == players_.end()) return false;
    // A negative amount counts as 0, so a credit cannot take gold away, and the sum stops at the
    // cap.
    it->second.gold = cappedSum(it->second.gold, std::max(0LL, amount));
    persist();
    return true;
}

// Records are saved with their private timers, so after load() running upgrades, queues and armies
// go on by the clock, including the time in between.
Json GameState::save() const {
    Json players = Json::object();
    for (const auto& [identity, p] : players_) {
        players[identity] = {{"resources", p.resources}, {"gold", p.gold},     {"buildings", p.buildings},       {"items", p.items},
                             {"reserves", p.reserves},   {"armies", p.armies}, {"next_army_id", p.nextArmyId}};
        // The guild and the wall are written only once set, so a missing key still means that the
        // fixtures' answer applies.
        if (p.guild) players[identity]["guild"] = *p.guild;
        if (p.wall) players[identity]["wall"] = *p.wall;
    }
    return {{"players", players}};
}

// Each part is checked by itself, so a missing or malformed one falls back to its default without
// losing the rest of the player. Nothing is advanced here; the next order or reply catches up.
void GameState::load(const Json& saved) {
    const Json* players = member(saved, "players");
    if (!players || !players->is_object()) return;
    for (auto it = players->begin(); it != players->end(); ++it) {
        const Json& v = it.value();
        Player p;
        if (const Json* r = member(v, "resources"); r && r->is_object()) p.resources = *r;
        if (const Json* g = member(v, "gold")) p.gold = integer(*g).value_or(0);
        if (const Json* b = member(v, "buildings"); b && b->is_array()) p.buildings = *b;
        if (const Json* i = member(v, "items"); i && i->is_array()) p.items = *i;
        if (const Json* r = member(v, "reserves"); r && r->is_array()) p.reserves = *r;
        if (const Json* a = member(v, "armies"); a && a->is_array()) p.armies = *a;
        if (const Json* n = member(v, "next_army_id")) p.nextArmyId = integer(*n).value_or(p.nextArmyId);
        // No type check here, because null is a valid value: it records that the player left the
        // guild.
        if (const Json* g = member(v, "guild")) p.guild = *g;
        if (const Json* w = member(v, "wall"); w && w->is_array()) p.wall = *w;
        // A player already in memory under this identity is replaced, while others stay.
        players_[it.key()] = std::move(p);
    }
}

// Without a file the state lives in memory only, and that counts as success. Otherwise the whole
// state is written each time, not just the player who changed.
bool GameState::persist() const {
    return file_.empty() || writeFileAtomically(file_.string(), save().dump(1));
}

}  // namespace devserver
