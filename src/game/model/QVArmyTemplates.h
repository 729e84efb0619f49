#pragma once
// Saved army compositions: up to one template per slot, kept on the device in one keyed archive
// ("ArmyTemplates.archive" in Documents, root entry "armyTemplates") and in one class-wide map.
// Nothing is sent to the server. Main thread only.
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/KeyedArchive.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVUnit;

class QVUnitTemplate : public platform::Object, public platform::KeyedCoding {
    PLATFORM_CLASS(QVUnitTemplate)
public:
    static std::shared_ptr<QVUnitTemplate> create() { return platform::makeObject<QVUnitTemplate>(); }
    platform::Value key() const { return platform::Value(unitId); }
    std::string description() const override;
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    std::int32_t unitId = 0;
    std::int32_t amount = 0;
};

class QVArmyTemplate : public platform::Object, public platform::KeyedCoding {
    PLATFORM_CLASS(QVArmyTemplate)
public:
    static std::shared_ptr<QVArmyTemplate> create() { return platform::makeObject<QVArmyTemplate>(); }
    std::string description() const override;
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    void initWithCoder(const platform::KeyedUnarchiver& coder) override;

    std::int32_t index = 0;
    std::string name;
    std::vector<std::shared_ptr<QVUnitTemplate>> units;
};

class QVArmyTemplates {
public:
    using Templates = std::map<std::int32_t, std::shared_ptr<QVArmyTemplate>>;

    static std::filesystem::path pathForArmyTemplatesFile();
    // Stores the units whose amount is above 0 as the template of that slot and writes the file;
    // a list with none changes nothing.
    static void saveArmyAsTemplate(const std::vector<std::shared_ptr<QVUnit>>& units, const std::string& name, std::int32_t index);
    // Writes the templates atomically; a failed write is logged and the templates stay in memory.
    static void saveArmyTemplates();
    // Replaces the templates by the file's; a missing file gives none, and an unreadable one is
    // moved aside and gives none.
    static void loadArmyTemplates();
    // None before the first load or save.
    static const std::optional<Templates>& getArmyTemplates();
    // Forgets the templates in memory (tests; a new process starts so).
    static void resetForTesting();
};
