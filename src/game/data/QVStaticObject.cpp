/*
 * Swaps each QVStaticObject row for what its fillWithOverrides returns; other rows pass through
 * unchanged, and the order stays.
 */
#include "game/data/QVStaticObject.h"

PLATFORM_CLASS_IMPL(QVStaticObject, XKStaticObject)

XKStaticObject::Rows QVStaticObject::arrayWithOverrides(const Rows& rows) {
    Rows out;
    out.reserve(rows.size());
    for (const auto& r : rows) {
        auto q = std::dynamic_pointer_cast<QVStaticObject>(r);
        out.push_back(q ? q->fillWithOverrides() : r);
    }
    return out;
}
