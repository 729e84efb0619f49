#pragma once
// Base of every static row class: one class per game-data table, one shared object per row.
// Rows are read through cached queries on the game-data loader's database queue; every query
// that meets a row returns the same object until the cache is emptied (the database is closed,
// reopened or its per-world rows applied).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kit/XKGameObject.h"
#include "platform/ClassInfo.h"

class XKStaticObject : public XKGameObject {
    PLATFORM_CLASS(XKStaticObject)
public:
    static std::shared_ptr<XKStaticObject> create() { return platform::makeObject<XKStaticObject>(); }
    using Rows = std::vector<std::shared_ptr<XKStaticObject>>;

    // All rows of a row class's table (the preset list when one was set).
    static Rows getAllObjectsByClass(const platform::ClassInfo& cls);
    // The rows an SQL tail ("where level = 3 order by id") selects, in the database's order. Text
    // values put into a tail go through xkSqlQuoted. A failing query is logged, gives an empty
    // result and is not cached.
    static Rows getAllObjectsByClassWithWhereClause(const platform::ClassInfo& cls, const std::string& tail);
    // The row with that id, or null (also for id 0 and while no database is open).
    static std::shared_ptr<XKStaticObject> lookupObjectById(const platform::ClassInfo& cls, std::int32_t id);
    // Presets a class's rows (list and id map); reads then never reach the database.
    static void setAllObjects(const platform::ClassInfo& cls, const Rows& rows);

    // Typed forms for a row class T.
    template <class T>
    static std::vector<std::shared_ptr<T>> getAllObjectsByClass() {
        return castRows<T>(getAllObjectsByClass(T::staticClassInfo()));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> getAllObjectsByClassWithWhereClause(const std::string& tail) {
        return castRows<T>(getAllObjectsByClassWithWhereClause(T::staticClassInfo(), tail));
    }
    template <class T>
    static std::shared_ptr<T> lookupObjectById(std::int32_t id) {
        return std::dynamic_pointer_cast<T>(lookupObjectById(T::staticClassInfo(), id));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> castRows(const Rows& rows) {
        std::vector<std::shared_ptr<T>> out;
        out.reserve(rows.size());
        for (const auto& r : rows)
            if (auto t = std::dynamic_pointer_cast<T>(r)) out.push_back(std::move(t));
        return out;
    }

    // Empties the row-object and query cache (the preset lists stay).
    static void clearObjectAndQueryCache();
    // Counts the emptyings, so values derived from rows know when to build again.
    static std::uint64_t cacheGeneration();
    // Entries in the cache: rows, where-clause results and id look-ups.
    static std::size_t cachedEntryCount();
};
