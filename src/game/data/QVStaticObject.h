#pragma once
// src/game/data: the static game data, the rows of the game-data database and the shared properties,
// and what those rows ask of the local player (QVLocalPlayerFacts). Above core only.
//
// Static rows whose objects may be adjusted per object before callers see them.
#include <memory>
#include <vector>

#include "services/XKStaticObject.h"

class QVStaticObject : public XKStaticObject {
    PLATFORM_CLASS(QVStaticObject)
public:
    static std::shared_ptr<QVStaticObject> create() { return platform::makeObject<QVStaticObject>(); }

    // The object callers see for this row: itself unless a subclass substitutes an adjusted copy.
    virtual std::shared_ptr<XKStaticObject> fillWithOverrides() { return sharedAs<XKStaticObject>(); }
    static Rows arrayWithOverrides(const Rows& rows);

    template <class T>
    static std::vector<std::shared_ptr<T>> getAllObjectsByClass() {
        return castRows<T>(arrayWithOverrides(XKStaticObject::getAllObjectsByClass(T::staticClassInfo())));
    }
    template <class T>
    static std::vector<std::shared_ptr<T>> getAllObjectsByClassWithWhereClause(const std::string& tail) {
        return castRows<T>(arrayWithOverrides(XKStaticObject::getAllObjectsByClassWithWhereClause(T::staticClassInfo(), tail)));
    }
    template <class T>
    static std::shared_ptr<T> lookupObjectById(std::int32_t id) {
        auto row = std::dynamic_pointer_cast<QVStaticObject>(XKStaticObject::lookupObjectById(T::staticClassInfo(), id));
        return row ? std::dynamic_pointer_cast<T>(row->fillWithOverrides()) : nullptr;
    }
};
