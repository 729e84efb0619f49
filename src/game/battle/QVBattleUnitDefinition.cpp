#include "game/battle/QVBattleUnitDefinition.h"

#include <cmath>

#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVBattleUnitDefinition, platform::Object)

const platform::Value& QVBattleUnitDefinition::definitionData() {
    // A function-local static: parsed once, safely from any thread.
    static const platform::Value data = [] {
        auto text = platform::Bundle::main().contentsOfResource("units", "json");
        if (!text) {
            platform::logWarning("Battle units: no units.json in the bundle");
            return platform::Value(platform::Dictionary{});
        }
        platform::Error error;
        auto value = xkDecodeJsonValue(*text, &error);
        if (!value || !value->isDictionary()) {
            platform::logWarning("Battle units: units.json is not a JSON object");
            return platform::Value(platform::Dictionary{});
        }
        return *value;
    }();
    return data;
}

std::shared_ptr<QVBattleUnitDefinition> QVBattleUnitDefinition::definitionWithUnitId(std::int32_t unitId) {
    auto d = create();
    d->initWithUnitId(unitId);
    return d;
}

namespace {
// Element i of an array member as a float; a missing member or element reads 0, and a short
// array is logged.
float element(const platform::Value& settings, const char* key, std::size_t i, std::size_t count, std::int32_t unitId) {
    const platform::Value* a = settings.find(key);
    if (!a || !a->isArray()) return 0;
    if (a->size() < count) {
        if (i == 0) platform::logWarning("Battle units: \"%s\" of unit %d has %zu of %zu numbers", key, unitId, a->size(), count);
        if (i >= a->size()) return 0;
    }
    return static_cast<float>((*a)[i].doubleValue());
}
}  // namespace

void QVBattleUnitDefinition::initWithUnitId(std::int32_t unitId, const platform::Value& data) {
    unitId_ = unitId;
    const platform::Value* entry = data.find(std::to_string(unitId));
    if (!entry || !entry->isDictionary()) return;
    name_ = (*entry)["name"].stringValue();
    attacksPerTurn_ = static_cast<std::int32_t>((*entry)["attacksPerTurn"].intValue());
    if (const platform::Value* events = entry->find("events")) events_ = *events;
    const platform::Value* all = entry->find("settings");
    if (!all || !all->isDictionary()) return;
    for (const auto& [key, s] : all->dictionary()) {
        if (!s.isDictionary()) continue;
        QVBattleUnitSettings out;
        out.placement = {std::floor(element(s, "placement", 0, 2, unitId)), std::floor(element(s, "placement", 1, 2, unitId))};
        out.placardOffset = {element(s, "placardOffset", 0, 2, unitId), element(s, "placardOffset", 1, 2, unitId)};
        out.hitbox = {element(s, "hitbox", 0, 4, unitId), element(s, "hitbox", 1, 4, unitId), element(s, "hitbox", 2, 4, unitId),
                      element(s, "hitbox", 3, 4, unitId)};
        settings_[key == "horizontal" ? kHorizontal : kIsometric] = out;
    }
}

std::string QVBattleUnitDefinition::description() const { return "[" + std::to_string(unitId_) + "] : " + name_; }
