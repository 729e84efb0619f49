/*
 * Answers cost, time and limit questions from a read-only SQLite game database. Opening also runs
 * a trial query, and on failure yields an object without a connection, on which every lookup
 * answers nothing or false instead of failing. The integer lookups go through one helper that
 * hands each row to a callback, which copies the columns out. No key is set on the connection, so
 * the database must be readable without one.
 */
#include "GameData.h"

#include <sqlcipher/sqlite3.h>

#include <functional>
#include <vector>

namespace devserver {

// Owns the connection and must not be copied, or the handle would be closed twice. SQLite usually
// hands out a handle even when opening fails, so the destructor covers that case too.
struct GameData::Db {
    sqlite3* handle = nullptr;
    ~Db() {
        if (handle) sqlite3_close(handle);
    }
};

namespace {

using Row = std::function<void(sqlite3_stmt*)>;

// Runs one query with integer arguments; answers whether it ran.
bool query(sqlite3* db, const char* sql, const std::vector<long long>& args, const Row& row) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) return false;
    // SQL parameters count from 1, so args[0] fills the first question mark.
    for (std::size_t i = 0; i < args.size(); ++i) sqlite3_bind_int64(stmt, static_cast<int>(i + 1), args[i]);
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) row(stmt);
    sqlite3_finalize(stmt);
    // An error partway through answers false, although the callback has already seen the earlier
    // rows.
    return rc == SQLITE_DONE;
}

// Columns 0 to 4 of a cost query: iron, oil, titanium, uranium and money.
Costs costsFrom(sqlite3_stmt* s, int first) {
    static const char* const kIds[] = {"1", "2", "3", "4", "5"};
    Costs c;
    for (int i = 0; i < 5; ++i) {
        // NULL reads as 0, and zero costs are left out: 100, 0, 50, 0, 0 gives {"1": 100, "3":
        // 50}.
        const long long v = sqlite3_column_int64(s, first + i);
        if (v > 0) c[kIds[i]] = v;
    }
    return c;
}

}  // namespace

GameData GameData::open(const std::filesystem::path& file, std::string* error) {
    GameData data;
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
        if (error) *error = "no game data at " + file.string();
        return data;
    }
    auto db = std::make_shared<Db>();
    // SQLite reads the file lazily, so opening can succeed on a file that is no database. The
    // trial query exposes that, as well as a missing building_level table.
    if (sqlite3_open_v2(file.c_str(), &db->handle, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
        !query(db->handle, "SELECT count(*) FROM building_level", {}, [](sqlite3_stmt*) {})) {
        if (error) *error = "cannot read the game data " + file.string();
        return data;
    }
    data.db_ = std::move(db);
    return data;
}

// A level that is absent or not marked available gives nullopt, which callers can tell from a
// level that costs nothing.
std::optional<LevelRow> GameData::buildingLevel(long long buildingType, long long rank) const {
    if (!db_) return std::nullopt;
    std::optional<LevelRow> out;
    query(db_->handle,
          "SELECT iron_cost, oil_cost, titanium_cost, uranium_cost, money_cost, hours_to_upgrade FROM building_level "
          "WHERE building_id = ? AND upgrade_rank = ? AND is_available = 1",
          {buildingType, rank}, [&](sqlite3_stmt* s) {
              LevelRow r;
              r.costs = costsFrom(s, 0);
              // Hours may be fractional: 0.5 becomes 1800 seconds.
              r.seconds = sqlite3_column_double(s, 5) * 3600;
              out = r;
          });
    return out;
}

std::optional<long long> GameData::maxUpgradeRank(long long buildingType) const {
    if (!db_) return std::nullopt;
    std::optional<long long> out;
    query(db_->handle, "SELECT max_upgrade_rank FROM building WHERE id = ?", {buildingType},
          [&](sqlite3_stmt* s) { out = sqlite3_column_int64(s, 0); });
    return out;
}

// The argument is matched against the building's id; the answer is its building_type_id, a
// different number space.
std::optional<long long> GameData::buildingKind(long long buildingType) const {
    if (!db_) return std::nullopt;
    std::optional<long long> out;
    query(db_->handle, "SELECT building_type_id FROM building WHERE id = ?", {buildingType},
          [&](sqlite3_stmt* s) { out = sqlite3_column_int64(s, 0); });
    return out;
}

std::optional<UnitRow> GameData::unit(long long unitId) const {
    if (!db_) return std::nullopt;
    std::optional<UnitRow> out;
    query(db_->handle,
          "SELECT iron_cost, oil_cost, titanium_cost, uranium_cost, money_cost, seconds_to_train, move_speed FROM unit "
          "WHERE id = ? AND is_available = 1",
          {unitId}, [&](sqlite3_stmt* s) {
              UnitRow r;
              r.costs = costsFrom(s, 0);
              // Columns 5 and 6 follow the five costs, so the order of the SELECT list must not
              // change without these indexes.
              r.secondsToTrain = sqlite3_column_double(s, 5);
              r.moveSpeed = sqlite3_column_double(s, 6);
              out = r;
          });
    return out;
}

// An unavailable item gives nullopt, not a price of 0.
std::optional<long long> GameData::itemGoldCost(long long itemType) const {
    if (!db_) return std::nullopt;
    std::optional<long long> out;
    query(db_->handle, "SELECT gold_cost FROM item WHERE id = ? AND is_available = 1", {itemType},
          [&](sqlite3_stmt* s) { out = sqlite3_column_int64(s, 0); });
    return out;
}

// Prepares its own statement because the shared helper binds integers only. A failed query also
// answers false.
bool GameData::hasErrorKey(const std::string& key) const {
    if (!db_) return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_->handle, "SELECT 1 FROM error WHERE error_key = ?", -1, &stmt, nullptr) != SQLITE_OK) return false;
    // SQLITE_TRANSIENT makes SQLite take its own copy of the text; -1 means it runs up to the
    // terminating zero.
    sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    const bool found = sqlite3_step(stmt) == SQLITE_ROW;
    sqlite3_finalize(stmt);
    return found;
}

// The ids are those costsFrom writes, so a resource added there needs a key here, or it falls back
// to "BAD_REQUEST".
std::string insufficientKey(const std::string& resourceId) {
    static const std::map<std::string, std::string> kKeys = {{"1", "INSUFFICIENT_IRON"},     {"2", "INSUFFICIENT_OIL"},
                                                             {"3", "INSUFFICIENT_TITANIUM"}, {"4", "INSUFFICIENT_URANIUM"},
                                                             {"5", "INSUFFICIENT_MONEY"}};
    const auto it = kKeys.find(resourceId);
    return it == kKeys.end() ? "BAD_REQUEST" : it->second;
}

}  // namespace devserver
