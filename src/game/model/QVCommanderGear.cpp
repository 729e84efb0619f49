/*
 * Derives a gear piece's boosts and text from static rows chosen by its id, rank and level. Each
 * getter goes through the same two row lookups, trying the rank row before the level row, and
 * nothing is cached, so a changed rank or level shows at the next call.
 */
#include "game/model/QVCommanderGear.h"

#include "game/data/QVCommanderStaticObjects.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeGear(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVCommanderGear, commanderGearId);
    XK_PROPERTY(i, QVCommanderGear, upgradeType);
    XK_PROPERTY(i, QVCommanderGear, level);
    XK_PROPERTY(i, QVCommanderGear, rank);
}

// The rank row's value when there is one, else the level row's, else 0.
template <class Read>
std::int32_t boost(const QVCommanderGear& gear, Read read) {
    // Rank and level boosts do not add up: a rank row worth 40 and a level row worth 25 give 40.
    // The reader is a generic lambda, so both row types need fields of the same name.
    if (auto r = gear.commanderGearRank()) return read(*r);
    if (auto l = gear.commanderGearLevel()) return read(*l);
    return 0;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderGear, platform::Object, describeGear)

std::shared_ptr<QVCommanderGearStaticObject> QVCommanderGear::commanderGearStaticObject() const {
    return XKStaticObject::lookupObjectById<QVCommanderGearStaticObject>(commanderGearId);
}

std::shared_ptr<QVCommanderGearRankStaticObject> QVCommanderGear::commanderGearRank() const {
    if (rank == 0) return nullptr;
    auto gear = commanderGearStaticObject();
    return gear ? gear->commanderGearRankWithRank(rank) : nullptr;
}

std::shared_ptr<QVCommanderGearLevelStaticObject> QVCommanderGear::commanderGearLevel() const {
    if (level == 0) return nullptr;
    auto gear = commanderGearStaticObject();
    return gear ? gear->commanderGearLevelWithLevel(level) : nullptr;
}

std::int32_t QVCommanderGear::damageBoost() const {
    return boost(*this, [](const auto& row) { return row.damageBoost; });
}

std::int32_t QVCommanderGear::healthBoost() const {
    return boost(*this, [](const auto& row) { return row.healthBoost; });
}

std::int32_t QVCommanderGear::leadershipBoost() const {
    return boost(*this, [](const auto& row) { return row.leadershipBoost; });
}

std::string QVCommanderGear::description() const {
    if (auto r = commanderGearRank()) return r->description();
    if (auto l = commanderGearLevel()) return l->description();
    // Also reached when the level or rank is above 0 but its row cannot be found.
    if (auto gear = commanderGearStaticObject()) return gear->name + " not owned";
    return "???";
}
