/*
 * Builds a structure's replay data by picking one type's entry out of the parsed "buildings.json"
 * and copying its name, events and per-layout settings into a new object.
 */
#include "game/battle/QVBattleBuildingDefinition.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVBattleBuildingDefinition, platform::Object)

namespace {
QVBattleDefinitionFile& buildingsFile() {
    static QVBattleDefinitionFile file("buildings.json");
    return file;
}
}  // namespace

const platform::Value& QVBattleBuildingDefinition::definitionData() { return buildingsFile().data(); }

void QVBattleBuildingDefinition::resetForTesting() { buildingsFile().reset(); }

std::shared_ptr<QVBattleBuildingDefinition> QVBattleBuildingDefinition::definitionWithType(std::int32_t type) {
    auto d = create();
    d->initWithType(type);
    return d;
}

void QVBattleBuildingDefinition::initWithType(std::int32_t type, const platform::Value& data) {
    type_ = type;
    // Entries are keyed by the type number as decimal text, so type 9998 is looked up under
    // "9998". When the entry is absent or no dictionary, the type is still set and the other
    // members keep the values they had.
    const platform::Value* entry = data.find(std::to_string(type));
    if (!entry || !entry->isDictionary()) return;
    const std::string owner = "buildings.json " + std::to_string(type);
    if (const auto* v = qvBattleMember(*entry, "name", QVBattleValueKind::String, owner)) name_ = v->string();
    if (const auto* v = qvBattleMember(*entry, "events", QVBattleValueKind::Object, owner)) events_ = *v;
    qvBattleReadLayouts(entry->find("settings"), owner, settings_);
}

std::string QVBattleBuildingDefinition::description() const { return "[" + std::to_string(type_) + "] : " + name_; }
