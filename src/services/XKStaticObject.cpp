/*
 * Turns database rows into shared objects and answers repeated requests from memory. Lists and id
 * look-ups first consult the presets given to setAllObjects, then the caches, and last the game
 * data database. Both kinds of query build their objects through rowObject, so a row met by
 * several queries yields one object until the cache is cleared. Presets and caches have separate
 * locks, which are never nested here, and neither is held while a query is started.
 */
#include "services/XKStaticObject.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/Log.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataLoader.h"

PLATFORM_CLASS_IMPL(XKStaticObject, XKGameObject)

namespace {

// Row objects by "(Class,id)", where-clause results by SQL text, and id look-ups by SQL text
// (null for a row that does not exist). The two kinds of query result are kept apart: a tail
// reading "where id=5" must not meet the single object an id look-up caches.
struct ObjectAndQueryCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<XKStaticObject>> rows;
    std::unordered_map<std::string, XKStaticObject::Rows> queries;
    std::unordered_map<std::string, std::shared_ptr<XKStaticObject>> lookups;
    // Atomic so that cacheGeneration can read it without the mutex. A holder of cached objects can
    // compare it with an earlier value to learn that a clear took place.
    std::atomic<std::uint64_t> generation{0};
};

ObjectAndQueryCache& cache() {
    static ObjectAndQueryCache c;
    return c;
}

struct Presets {
    std::mutex mutex;
    std::unordered_map<std::string, XKStaticObject::Rows> lists;
    std::unordered_map<std::string, std::unordered_map<std::int32_t, std::shared_ptr<XKStaticObject>>> maps;
};

Presets& presets() {
    static Presets p;
    return p;
}

// A class named Foo with id 5 gives "(Foo,5)", so equal ids of different classes do not collide.
std::string rowKey(const platform::ClassInfo& cls, std::int64_t id) { return "(" + cls.name() + "," + std::to_string(id) + ")"; }

std::shared_ptr<XKStaticObject> cachedRow(const std::string& key) {
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.rows.find(key);
    return it == c.rows.end() ? nullptr : it->second;
}

// The cached object of a row, or a new one made from the row and cached.
std::shared_ptr<XKStaticObject> rowObject(const platform::ClassInfo& cls, const platform::Dictionary& row) {
    const std::string key = rowKey(cls, xkrow::integer(row, "id"));
    if (auto existing = cachedRow(key)) return existing;
    auto made = std::dynamic_pointer_cast<XKStaticObject>(cls.create());
    // A class that does not create an XKStaticObject gives null. The list query leaves such a row
    // out.
    if (!made) return nullptr;
    made->initWithDictionary(row);
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // The object is built outside the lock, so another thread may have stored the same row
    // meanwhile. emplace then keeps the earlier object and returns it, and this one is dropped.
    return c.rows.emplace(key, made).first->second;
}

}  // namespace

XKStaticObject::Rows XKStaticObject::getAllObjectsByClass(const platform::ClassInfo& cls) {
    {
        auto& p = presets();
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.lists.find(cls.name());
        // An empty preset list counts as no preset and falls through to the database.
        if (it != p.lists.end() && !it->second.empty()) return it->second;
    }
    return getAllObjectsByClassWithWhereClause(cls, "");
}

XKStaticObject::Rows XKStaticObject::getAllObjectsByClassWithWhereClause(const platform::ClassInfo& cls, const std::string& tail) {
    const std::string table = XKGameDataLoader::tableNameFromClassType(cls);
    // The tail is appended as it stands and the full text is the cache key. Two spellings of one
    // condition therefore run and are cached separately, though they share their row objects.
    const std::string sql = "SELECT * from " + (table.empty() ? std::string() : xkSqlIdentifier(table)) + " " + tail;
    {
        auto& c = cache();
        // The lock must end with this block: rowObject takes the same non-recursive mutex during
        // the query, and would deadlock if it were still held.
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.queries.find(sql);
        if (it != c.queries.end()) return it->second;
    }
    Rows rows;
    auto queue = XKGameDataLoader::sharedInstance()->gameDataDatabaseQueue();
    // Nothing is cached on this path, so a later call tries again once a queue exists.
    if (!queue) return rows;
    if (table.empty()) {
        platform::logError("QUERY:%s FAILED WITH ERROR:%s", sql.c_str(), ("no table for class " + cls.name()).c_str());
        return rows;
    }
    bool ok = false;
    const bool ran = queue->inDatabase([&](XKDatabase& db) {
        ok = db.query(sql, [&](const platform::Dictionary& row) {
            if (auto obj = rowObject(cls, row)) rows.push_back(std::move(obj));
            return true;
        });
        if (!ok) platform::logError("QUERY:%s FAILED WITH ERROR:%s", sql.c_str(), db.lastErrorMessage().c_str());
    });
    // Rows gathered before a failure are discarded and not cached. A successful query with no rows
    // is cached as an empty list.
    if (!ran || !ok) return {};
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.queries[sql] = rows;
    return rows;
}

std::shared_ptr<XKStaticObject> XKStaticObject::lookupObjectById(const platform::ClassInfo& cls, std::int32_t id) {
    // Zero means no object, even if a preset row carries that id.
    if (id == 0) return nullptr;
    {
        auto& p = presets();
        std::lock_guard<std::mutex> lock(p.mutex);
        auto it = p.maps.find(cls.name());
        if (it != p.maps.end()) {
            auto found = it->second.find(id);
            if (found != it->second.end()) return found->second;
        }
    }
    const std::string key = rowKey(cls, id);
    // A row already loaded by any list query of this class is found here, without running SQL.
    if (auto existing = cachedRow(key)) return existing;
    const std::string table = XKGameDataLoader::tableNameFromClassType(cls);
    if (table.empty()) return nullptr;
    const std::string sql = "SELECT * from " + xkSqlIdentifier(table) + " where id=" + std::to_string(id);
    {
        auto& c = cache();
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.lookups.find(sql);
        if (it != c.lookups.end()) return it->second;
    }
    auto queue = XKGameDataLoader::sharedInstance()->gameDataDatabaseQueue();
    if (!queue) return nullptr;
    std::optional<platform::Dictionary> found;
    // Starts false, so a callback that never runs counts as a failure and not as a missing row.
    bool ok = false;
    queue->inDatabase([&](XKDatabase& db) {
        ok = db.query(sql, [&](const platform::Dictionary& row) {
            found = row;
            // Stops after the first row, which is all an id look-up needs.
            return false;
        });
        if (!ok) platform::logError("QUERY:%s FAILED WITH ERROR:%s", sql.c_str(), db.lastErrorMessage().c_str());
    });
    // A failed query is not remembered as a missing row.
    if (!ok) return nullptr;
    std::shared_ptr<XKStaticObject> obj = found ? rowObject(cls, *found) : nullptr;
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Null is stored too, so repeated look-ups of an absent id skip the database until the cache
    // is cleared.
    c.lookups[sql] = obj;
    return obj;
}

void XKStaticObject::setAllObjects(const platform::ClassInfo& cls, const Rows& rows) {
    auto& p = presets();
    std::lock_guard<std::mutex> lock(p.mutex);
    // The list is kept exactly as given, including nulls and duplicates. The map skips nulls, and
    // for a repeated id the last row wins.
    p.lists[cls.name()] = rows;
    auto& map = p.maps[cls.name()];
    // Without this, ids from an earlier preset that are absent from the new rows would still be
    // found.
    map.clear();
    for (const auto& r : rows)
        if (r) map[r->objectID] = r;
}

// Presets are left in place. Objects that callers hold stay alive, but the next load of the same
// row makes a new object, so pointers from before and after a clear differ.
void XKStaticObject::clearObjectAndQueryCache() {
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    c.rows.clear();
    c.queries.clear();
    c.lookups.clear();
    c.generation.fetch_add(1);
}

std::uint64_t XKStaticObject::cacheGeneration() { return cache().generation.load(); }

std::size_t XKStaticObject::cachedEntryCount() {
    auto& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Counts entries, not distinct objects: one id look-up that reads its row from the database
    // adds two, one in rows and one in lookups.
    return c.rows.size() + c.queries.size() + c.lookups.size();
}
