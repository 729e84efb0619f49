/*
 * Keeps the player's saved army compositions in one map for the whole process and mirrors that map
 * to an archive file. Saving an army builds a template from its living units, puts it in the
 * slot's place and rewrites the entire file; loading replaces the map by what the file holds. Both
 * paths register the record classes first, because the archive rebuilds objects by class. The
 * record types encode and decode themselves, and the decoding side checks the type of each value
 * it reads.
 */
#include "game/model/QVArmyTemplates.h"

#include <mutex>

#include "game/records/QVUnit.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/StateFiles.h"

using platform::Value;

PLATFORM_CLASS_IMPL(QVUnitTemplate, platform::Object)
PLATFORM_CLASS_IMPL(QVArmyTemplate, platform::Object)

namespace {
constexpr const char* kRootKey = "armyTemplates";

// An unset optional means nothing was loaded or saved yet, while an empty map means a load found
// no templates. getArmyTemplates hands this difference on to its callers.
std::optional<QVArmyTemplates::Templates>& templates() {
    static std::optional<QVArmyTemplates::Templates> t;
    return t;
}

// The archive makes again only registered classes.
void registerTemplateClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass(QVUnitTemplate::staticClassInfo());
        platform::ClassRegistry::shared().registerClass(QVArmyTemplate::staticClassInfo());
    });
}

// Accepts a number stored as an integer or as a double. A double beyond the 32-bit range
// saturates, and a value that is neither kind becomes 0.
std::int32_t numberOf(const Value& v) {
    if (auto i = v.as<std::int32_t>()) return *i;
    if (v.isDouble()) return qvSaturatingInt32(v.doubleValue());
    return 0;
}

// The slot map of an archive's root, or none when the root is not what we write.
std::optional<QVArmyTemplates::Templates> templatesOfRoot(const Value& root) {
    if (!root.isDictionary()) return std::nullopt;
    QVArmyTemplates::Templates out;
    const Value* all = root.find(kRootKey);
    // A root without the entry is valid and gives an empty map: saveArmyTemplates writes such a
    // root when no templates were ever set.
    if (!all) return out;
    if (!all->isDictionary()) return std::nullopt;
    for (const auto& [slot, value] : all->dictionary()) {
        auto t = value.isObject() ? std::dynamic_pointer_cast<QVArmyTemplate>(value.object()) : nullptr;
        // One slot of the wrong type rejects the whole archive, so the caller moves the file aside
        // rather than loading part of it.
        if (!t) return std::nullopt;
        // The template's own index decides the slot; the text key of the entry is not read back.
        out[t->index] = t;
    }
    return out;
}
}  // namespace

// --- records --------------------------------------------------------------------------------------

std::string QVUnitTemplate::description() const {
    return "{\nunitId: " + std::to_string(unitId) + "\namount: " + std::to_string(amount) + "\n}";
}

void QVUnitTemplate::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeObject("amount", Value(amount));
    coder.encodeObject("unitId", Value(unitId));
}

void QVUnitTemplate::initWithCoder(const platform::KeyedUnarchiver& coder) {
    amount = numberOf(coder.decodeObject("amount"));
    unitId = numberOf(coder.decodeObject("unitId"));
}

std::string QVArmyTemplate::description() const {
    return "{\nname: " + name + "\nindex: " + std::to_string(index) + "\n#units:" + std::to_string(units.size()) + "\n}";
}

void QVArmyTemplate::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt("index", index);
    platform::Array list;
    for (const auto& u : units) list.push_back(Value(u));
    coder.encodeObject("units", Value(std::move(list)));
    coder.encodeObject("name", Value(name));
}

void QVArmyTemplate::initWithCoder(const platform::KeyedUnarchiver& coder) {
    index = qvClampToInt32(coder.decodeInt("index"));
    // Decoding replaces the list. Without this, units already held by the object would stay in
    // front of the decoded ones.
    units.clear();
    const Value list = coder.decodeObject("units");
    if (list.isArray())
        for (const auto& v : list.array())
            if (auto u = v.isObject() ? std::dynamic_pointer_cast<QVUnitTemplate>(v.object()) : nullptr) units.push_back(u);
    const Value n = coder.decodeObject("name");
    name = n.isString() ? n.string() : std::string();
}

// --- the store ------------------------------------------------------------------------------------

std::filesystem::path QVArmyTemplates::pathForArmyTemplatesFile() { return platform::Paths::documents() / "ArmyTemplates.archive"; }

const std::optional<QVArmyTemplates::Templates>& QVArmyTemplates::getArmyTemplates() { return templates(); }

void QVArmyTemplates::resetForTesting() { templates().reset(); }

void QVArmyTemplates::saveArmyAsTemplate(const std::vector<std::shared_ptr<QVUnit>>& units, const std::string& name, std::int32_t index) {
    auto t = std::make_shared<QVArmyTemplate>();
    t->name = name;
    t->index = index;
    for (const auto& u : units) {
        if (!u || u->amount <= 0) continue;
        auto unit = std::make_shared<QVUnitTemplate>();
        unit->unitId = u->unitId;
        unit->amount = u->amount;
        t->units.push_back(unit);
    }
    // Returns before touching the map or the file, so an army without living units leaves the
    // slot's earlier template in place.
    if (t->units.empty()) return;
    auto& all = templates();
    if (!all) all.emplace();
    (*all)[index] = t;
    saveArmyTemplates();
}

void QVArmyTemplates::saveArmyTemplates() {
    registerTemplateClasses();
    platform::Dictionary root;
    if (const auto& all = templates()) {
        platform::Dictionary slots;
        // Archive dictionaries are keyed by text, so slot 3 is stored under "3".
        for (const auto& [index, t] : *all) slots.set(std::to_string(index), Value(t));
        root.set(kRootKey, Value(std::move(slots)));
    }
    platform::Error error;
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(std::move(root)), &error);
    const auto path = pathForArmyTemplatesFile();
    // The checks run in order and stop at the first failure: no write is tried without encoded
    // data and an existing folder.
    if (!data || !platform::Paths::ensureDir(path.parent_path()) || !platform::writeFileAtomically(path, *data))
        platform::logWarning("QVArmyTemplates: could not write %s", path.string().c_str());
}

void QVArmyTemplates::loadArmyTemplates() {
    registerTemplateClasses();
    const auto path = pathForArmyTemplatesFile();
    // Set before any file access, so each early return below leaves an empty map, which reads as
    // loaded without templates.
    templates().emplace();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return;
    std::string data;
    std::optional<Templates> read;
    if (platform::readFile(path, data))
        if (auto root = platform::KeyedUnarchiver::unarchiveObjectWithData(data)) read = templatesOfRoot(*root);
    // Reached when the file could not be read, could not be decoded or held an unexpected
    // structure; these three cases share one recovery path.
    if (!read) {
        // Kept for recovery; the next save starts a new file.
        platform::moveFileAside(path, "army templates cannot be read");
        return;
    }
    templates() = std::move(*read);
}
