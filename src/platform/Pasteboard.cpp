/*
 * Keeps named pasteboards and a key-value store as property-list dictionaries in files.
 * Pasteboards live in one process-wide map under its own mutex, so lookups of the same file share
 * one object, which guards its items with a second mutex. The file is read when a pasteboard
 * enters the map; after that memory answers, and a persistent pasteboard rewrites its whole file
 * at each change. The key-value store holds only a path and goes back to the file at every call.
 */
#include "platform/Pasteboard.h"

#include <cstdlib>
#include <map>

#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StateFiles.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::mutex& registryMutex() {
    static std::mutex m;
    return m;
}
// Keyed by the pasteboard's file path, so that tests moving the folder see other pasteboards.
std::map<fs::path, std::shared_ptr<Pasteboard>>& registry() {
    static std::map<fs::path, std::shared_ptr<Pasteboard>> r;
    return r;
}

// An absent file simply gives no dictionary; one that cannot be read or parsed, or that holds
// another kind of value, is also passed to moveFileAside with the reason.
std::optional<Dictionary> readDictionary(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    std::string data;
    Error err;
    std::optional<Value> parsed;
    if (readFile(file, data)) parsed = PropertyList::parse(data, &err);
    if (parsed && parsed->isDictionary()) return parsed->dictionary();
    moveFileAside(file, parsed ? "not a dictionary" : err.localizedDescription());
    return std::nullopt;
}

bool writeDictionary(const fs::path& file, const Dictionary& d) {
    auto text = PropertyList::serialize(Value(d), PropertyListFormat::XML);
    return text && writeFileAtomically(file, *text);
}

}  // namespace

fs::path Pasteboard::defaultDirectory() {
    if (const char* dir = std::getenv("QV_PASTEBOARD_DIR"); dir && *dir) return dir;
    return Paths::userStateDir() / "pasteboards";
}

Pasteboard::Pasteboard(std::string name, fs::path file, Dictionary items, bool persistent)
    : name_(std::move(name)), file_(std::move(file)), items_(std::move(items)), persistent_(persistent) {}

std::shared_ptr<Pasteboard> Pasteboard::withName(const std::string& name, bool create) {
    if (name.find('/') != std::string::npos || !isSafeRelativePath(name)) return nullptr;
    const fs::path file = defaultDirectory() / (name + ".plist");
    // Held from lookup to insertion, file read included, so two threads asking for one name cannot
    // build two pasteboards.
    std::lock_guard lock(registryMutex());
    auto& r = registry();
    if (auto it = r.find(file); it != r.end()) return it->second;
    std::shared_ptr<Pasteboard> board;
    // Only persistent pasteboards are written, so one found on disk starts persistent; a created
    // one stays in memory until setPersistent(true).
    if (auto items = readDictionary(file)) {
        board = std::make_shared<Pasteboard>(name, file, std::move(*items), true);
    } else if (create) {
        board = std::make_shared<Pasteboard>(name, file, Dictionary{}, false);
    } else {
        return nullptr;
    }
    r[file] = board;
    return board;
}

// Callers that still hold a pasteboard keep it, but the next withName builds another object from
// the file.
void Pasteboard::resetProcessState() {
    std::lock_guard lock(registryMutex());
    registry().clear();
}

bool Pasteboard::isPersistent() const {
    std::lock_guard lock(mutex_);
    return persistent_;
}

void Pasteboard::setPersistent(bool persistent) {
    std::lock_guard lock(mutex_);
    persistent_ = persistent;
    if (persistent_) {
        writeLocked();
    } else {
        std::error_code ec;
        fs::remove(file_, ec);
    }
}

std::optional<Bytes> Pasteboard::dataForType(const std::string& type) const {
    std::lock_guard lock(mutex_);
    return items_.get<Bytes>(type);
}

void Pasteboard::setData(const Bytes& data, const std::string& type) {
    std::lock_guard lock(mutex_);
    items_.set(type, data);
    if (persistent_) writeLocked();
}

// Callers already hold mutex_, and std::mutex must not be locked twice by one thread, so no lock
// is taken here.
void Pasteboard::writeLocked() const {
    if (!writeDictionary(file_, items_)) logError("pasteboard %s could not be written", name_.c_str());
}

fs::path CloudKeyValueStore::defaultFile() {
    if (const char* file = std::getenv("QV_CLOUD_STORE_FILE"); file && *file) return file;
    return Paths::userStateDir() / "cloud-store.plist";
}

Dictionary CloudKeyValueStore::load() const { return readDictionary(file_).value_or(Dictionary{}); }

std::optional<Value> CloudKeyValueStore::objectForKey(const std::string& key) const {
    Dictionary d = load();
    if (const Value* v = d.find(key)) return *v;
    return std::nullopt;
}

std::string CloudKeyValueStore::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    return v ? v->as<std::string>().value_or("") : "";
}

bool CloudKeyValueStore::setObject(const std::string& key, const Value& value) {
    // Static because standard() makes a new store each time: a mutex per store would not stop two
    // threads from loading the same dictionary and losing one change.
    static std::mutex writeMutex;
    std::lock_guard lock(writeMutex);
    Dictionary d = load();
    // Null means removal, since a property list cannot hold null.
    if (value.isNull()) {
        d.erase(key);
    } else {
        d.set(key, value);
    }
    return writeDictionary(file_, d);
}

}  // namespace platform
