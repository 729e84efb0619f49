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
    const platform::Value* entry = data.find(std::to_string(type));
    if (!entry || !entry->isDictionary()) return;
    name_ = (*entry)["name"].stringValue();
    if (const platform::Value* events = entry->find("events")) events_ = *events;
    qvBattleReadLayouts(entry->find("settings"), "buildings.json " + std::to_string(type), settings_);
}

std::string QVBattleBuildingDefinition::description() const { return "[" + std::to_string(type_) + "] : " + name_; }
