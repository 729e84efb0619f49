/*
 * Loads battle definitions from a JSON file in the bundle and turns one unit's entry into typed
 * fields. A definition file is parsed under its lock on first use and then kept. The readers below
 * check the kind of each value, fall back to a default when it does not fit, and report the
 * problem through a process-wide set of texts already logged. Bad data therefore costs a warning
 * and a default value, not a failed load.
 */
#include "game/battle/QVBattleUnitDefinition.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <set>

#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVBattleUnitDefinition, platform::Object)

const platform::Value& QVBattleDefinitionFile::data() {
    // The lock is held through the parse, so threads that arrive together wait for one result. The
    // returned reference is used after the lock is gone, and stays valid because data_ is replaced
    // only after a reset().
    std::lock_guard lock(mutex_);
    if (data_) return *data_;
    auto text = platform::Bundle::main().contentsOfResource(fileName_);
    std::optional<platform::Value> value;
    if (!text) {
        platform::logWarning("Battle definitions: no %s in the bundle", fileName_.c_str());
    } else {
        platform::Error error;
        value = xkDecodeJsonValue(*text, &error);
        if (!value || !value->isDictionary()) {
            platform::logWarning("Battle definitions: %s is not a JSON object", fileName_.c_str());
            value.reset();
        }
    }
    // A failed load is stored as an empty dictionary too, so later calls neither retry the file
    // nor log again.
    data_ = std::make_unique<platform::Value>(value ? std::move(*value) : platform::Value(platform::Dictionary{}));
    return *data_;
}

void QVBattleDefinitionFile::reset() {
    std::lock_guard lock(mutex_);
    data_.reset();
}

namespace {
// The texts already logged, with the mutex that guards them.
struct Warnings {
    std::mutex mutex;
    std::set<std::string> seen;
};
Warnings& warnings() {
    static Warnings w;
    return w;
}
}  // namespace

void qvBattleWarnOnce(const std::string& text) {
    auto& w = warnings();
    {
        std::lock_guard lock(w.mutex);
        // insert() reports whether the text is new. The lock ends with this block, so the logging
        // itself runs outside it.
        if (!w.seen.insert(text).second) return;
    }
    platform::logWarning("%s", text.c_str());
}

void qvBattleForgetWarningsForTesting() {
    auto& w = warnings();
    std::lock_guard lock(w.mutex);
    w.seen.clear();
}

const platform::Value* qvBattleMember(const platform::Value& entry, const char* key, QVBattleValueKind kind,
                                      const std::string& owner) {
    const platform::Value* v = entry.find(key);
    // An explicit JSON null counts as absent and gives no warning.
    if (!v || v->isNull()) return nullptr;
    const bool fits = kind == QVBattleValueKind::Number   ? v->isNumber()
                      : kind == QVBattleValueKind::Bool   ? v->isBool()
                      : kind == QVBattleValueKind::String ? v->isString()
                                                          : v->isDictionary();
    if (fits) return v;
    // Indexed by the enum's value, so the order must follow QVBattleValueKind.
    static constexpr const char* kNames[] = {"a number", "a boolean", "a string", "an object"};
    qvBattleWarnOnce("Battle definitions: \"" + std::string(key) + "\" of " + owner + " is not " +
                     kNames[static_cast<int>(kind)]);
    return nullptr;
}

namespace {
QVBattleDefinitionFile& unitsFile() {
    static QVBattleDefinitionFile file("units.json");
    return file;
}

// The numbers of an array member, padded with 0 to `count`; a short array or a value of the
// wrong kind is logged.
std::vector<float> numbers(const platform::Value& settings, const char* key, std::size_t count, const std::string& owner) {
    std::vector<float> out(count, 0.0f);
    const platform::Value* a = settings.find(key);
    if (!a) return out;
    if (!a->isArray()) {
        qvBattleWarnOnce("Battle definitions: \"" + std::string(key) + "\" of " + owner + " is not an array");
        return out;
    }
    if (a->size() < count)
        qvBattleWarnOnce("Battle definitions: \"" + std::string(key) + "\" of " + owner + " has " + std::to_string(a->size()) +
                         " of " + std::to_string(count) + " numbers");
    // Numbers beyond `count` are ignored, and a bad element keeps its 0 without shifting the
    // others. A "hitbox" of [10, "a", 30] gives 10, 0, 30, 0 and two warnings, one for the length
    // and one for the text.
    for (std::size_t i = 0; i < count && i < a->size(); ++i) {
        if ((*a)[i].isNumber()) {
            out[i] = static_cast<float>((*a)[i].doubleValue());
        } else {
            qvBattleWarnOnce("Battle definitions: \"" + std::string(key) + "\" of " + owner + " holds a value that is not a number");
        }
    }
    return out;
}
}  // namespace

QVBattleUnitSettings QVBattleUnitSettings::fromValue(const platform::Value& s, const std::string& owner) {
    QVBattleUnitSettings out;
    const auto placement = numbers(s, "placement", 2, owner);
    const auto placard = numbers(s, "placardOffset", 2, owner);
    const auto hitbox = numbers(s, "hitbox", 4, owner);
    // floor rounds towards minus infinity: 1.7 becomes 1 and -0.5 becomes -1.
    out.placement = {std::floor(placement[0]), std::floor(placement[1])};
    out.placardOffset = {placard[0], placard[1]};
    out.hitbox = {hitbox[0], hitbox[1], hitbox[2], hitbox[3]};
    return out;
}

void qvBattleReadLayouts(const platform::Value* all, const std::string& owner,
                         std::map<std::int32_t, QVBattleUnitSettings>& settings) {
    if (!all) return;
    if (!all->isDictionary()) {
        qvBattleWarnOnce("Battle definitions: \"settings\" of " + owner + " is not an object");
        return;
    }
    for (const auto& [key, s] : all->dictionary()) {
        if (!s.isDictionary()) {
            qvBattleWarnOnce("Battle definitions: settings \"" + key + "\" of " + owner + " is not an object");
            continue;
        }
        // Two keys other than "horizontal" share the isometric slot, and the one met later
        // replaces the earlier.
        settings[key == "horizontal" ? QVBattleUnitDefinition::kHorizontal : QVBattleUnitDefinition::kIsometric] =
            QVBattleUnitSettings::fromValue(s, owner);
    }
}

const platform::Value& QVBattleUnitDefinition::definitionData() { return unitsFile().data(); }

void QVBattleUnitDefinition::resetForTesting() { unitsFile().reset(); }

std::shared_ptr<QVBattleUnitDefinition> QVBattleUnitDefinition::definitionWithUnitId(std::int32_t unitId) {
    auto d = create();
    d->initWithUnitId(unitId);
    return d;
}

void QVBattleUnitDefinition::initWithUnitId(std::int32_t unitId, const platform::Value& data) {
    // Set before the entry is looked up, so that a definition without an entry still knows its id.
    unitId_ = unitId;
    const platform::Value* entry = data.find(std::to_string(unitId));
    if (!entry || !entry->isDictionary()) return;
    const std::string owner = "units.json " + std::to_string(unitId);
    using Kind = QVBattleValueKind;
    if (const auto* v = qvBattleMember(*entry, "name", Kind::String, owner)) name_ = v->string();
    // The number is clamped before it is narrowed: 3000000000 becomes 2147483647 instead of
    // wrapping to a negative count.
    if (const auto* v = qvBattleMember(*entry, "attacksPerTurn", Kind::Number, owner))
        attacksPerTurn_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(v->intValue(), INT32_MIN, INT32_MAX));
    if (const auto* v = qvBattleMember(*entry, "events", Kind::Object, owner)) events_ = *v;
    // Passed on unchecked, since qvBattleReadLayouts handles both an absent member and one of the
    // wrong kind.
    qvBattleReadLayouts(entry->find("settings"), owner, settings_);
}

std::string QVBattleUnitDefinition::description() const { return "[" + std::to_string(unitId_) + "] : " + name_; }
