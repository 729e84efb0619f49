#pragma once
// What the replay needs of a unit type beyond the numbers that decide a fight: its place in its
// side's formation, its count placard, where shots hit it, its shots per turn and its effects, per
// layout, from the bundle's "units.json" (parsed once for the process).
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

struct QVBattlePoint {
    float x = 0, y = 0;
    bool operator==(const QVBattlePoint&) const = default;
};

struct QVBattleRect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const QVBattleRect&) const = default;
};

struct QVBattleUnitSettings {
    QVBattlePoint placement;  // floored: x the formation row, y the order within it
    QVBattlePoint placardOffset;
    QVBattleRect hitbox;
    bool operator==(const QVBattleUnitSettings&) const = default;

    // One layout's object of a battle definition file; `owner` names the entry in log lines
    // ("units.json 3"). Missing values read 0; a short array or a value of the wrong kind is
    // logged once per process.
    static QVBattleUnitSettings fromValue(const platform::Value& settings, const std::string& owner);
};

// A JSON object file of the bundle, parsed on first use and kept; a missing or unreadable file
// reads as an empty object (logged). Thread-safe.
class QVBattleDefinitionFile {
public:
    explicit QVBattleDefinitionFile(std::string fileName) : fileName_(std::move(fileName)) {}
    const platform::Value& data();
    // The next use reads the bundle again (tests; no reference handed out may be in use).
    void reset();

private:
    std::string fileName_;
    std::mutex mutex_;
    std::unique_ptr<platform::Value> data_;
};

// Logs a warning the first time this process meets the text.
void qvBattleWarnOnce(const std::string& text);
// Forgets the warnings given so far (tests).
void qvBattleForgetWarningsForTesting();
enum class QVBattleValueKind { Number, Bool, String, Object };
// The entry's member `key` when it is of that kind; none when it is absent or of another kind (the
// latter logged once, naming `owner`).
const platform::Value* qvBattleMember(const platform::Value& entry, const char* key, QVBattleValueKind kind,
                                      const std::string& owner);
// Fills `settings` from a definition file's "settings" object: "horizontal" is the horizontal
// layout, any other key the isometric one.
void qvBattleReadLayouts(const platform::Value* all, const std::string& owner,
                         std::map<std::int32_t, QVBattleUnitSettings>& settings);

class QVBattleUnitDefinition : public platform::Object {
    PLATFORM_CLASS(QVBattleUnitDefinition)
public:
    static constexpr std::int32_t kHorizontal = 0;
    static constexpr std::int32_t kIsometric = 1;

    static std::shared_ptr<QVBattleUnitDefinition> create() { return platform::makeObject<QVBattleUnitDefinition>(); }
    // The parsed file; an empty dictionary when it is missing or unreadable. Thread-safe.
    static const platform::Value& definitionData();
    // Forgets the parsed file, so that the next use reads the bundle again.
    static void resetForTesting();
    // A new definition (never null); an id without an entry gives an empty one.
    static std::shared_ptr<QVBattleUnitDefinition> definitionWithUnitId(std::int32_t unitId);
    void initWithUnitId(std::int32_t unitId) { initWithUnitId(unitId, definitionData()); }
    // The same from a parsed file of the same form.
    void initWithUnitId(std::int32_t unitId, const platform::Value& data);

    std::int32_t unitId() const { return unitId_; }
    const std::string& name() const { return name_; }
    std::int32_t attacksPerTurn() const { return attacksPerTurn_; }
    const platform::Value& events() const { return events_; }
    // Orientation (kHorizontal, kIsometric) to its settings; only the layouts the file has.
    const std::map<std::int32_t, QVBattleUnitSettings>& settings() const { return settings_; }
    std::string description() const override;

private:
    std::int32_t unitId_ = 0;
    std::string name_;
    std::int32_t attacksPerTurn_ = 0;
    platform::Value events_;
    std::map<std::int32_t, QVBattleUnitSettings> settings_;
};
