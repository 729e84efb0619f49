#pragma once
// What the replay needs of a structure fought against (the fortification 9998, the bunker 9999):
// its art name, its effects and, per layout, its placard offset and hitbox, from the bundle's
// "buildings.json" (parsed once for the process).
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "game/battle/QVBattleUnitDefinition.h"
#include "platform/Object.h"
#include "platform/Value.h"

// The same three figures a unit type has per layout.
using QVBattleBuildingSettings = QVBattleUnitSettings;

class QVBattleBuildingDefinition : public platform::Object {
    PLATFORM_CLASS(QVBattleBuildingDefinition)
public:
    static std::shared_ptr<QVBattleBuildingDefinition> create() { return platform::makeObject<QVBattleBuildingDefinition>(); }
    // The parsed file; an empty dictionary when it is missing or unreadable. Read once.
    static const platform::Value& definitionData();
    // Forgets the parsed file, so that the next use reads the bundle again.
    static void resetForTesting();
    // A new definition (never null), built from the kept data each time.
    static std::shared_ptr<QVBattleBuildingDefinition> definitionWithType(std::int32_t type);
    void initWithType(std::int32_t type) { initWithType(type, definitionData()); }
    void initWithType(std::int32_t type, const platform::Value& data);

    std::int32_t type() const { return type_; }
    const std::string& name() const { return name_; }
    const platform::Value& events() const { return events_; }
    // Orientation (0 horizontal, 1 isometric) to its settings; only the layouts the file has.
    const std::map<std::int32_t, QVBattleBuildingSettings>& settings() const { return settings_; }
    std::string description() const override;

private:
    std::int32_t type_ = 0;
    std::string name_;
    platform::Value events_;
    std::map<std::int32_t, QVBattleBuildingSettings> settings_;
};
