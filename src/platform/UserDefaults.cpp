/*
 * Settings live in two dictionaries: values_, loaded from the file and saved back whole on each
 * change, and defaults_, which fills in for absent keys and stays in memory. The typed getters all
 * go through objectForKey() and convert what it finds. Setters and removal all go through
 * setObject(), which checks the value, changes values_ and saves while holding mutex_. A separate
 * mutex guards the creation and dropping of the standard store.
 */
#include "platform/UserDefaults.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"

namespace platform {

namespace fs = std::filesystem;

namespace {
std::mutex& standardMutex() {
    static std::mutex m;
    return m;
}
std::unique_ptr<UserDefaults>& standardSlot() {
    static std::unique_ptr<UserDefaults> p;
    return p;
}
}  // namespace

UserDefaults& UserDefaults::standard() {
    std::lock_guard lock(standardMutex());
    auto& slot = standardSlot();
    // Created on first use, and again after resetStandard(). That reset destroys the object, so a
    // reference obtained earlier must not be used past it.
    if (!slot) slot = std::make_unique<UserDefaults>(Paths::preferences() / "qvclient.plist");
    return *slot;
}

void UserDefaults::resetStandard() {
    std::lock_guard lock(standardMutex());
    standardSlot().reset();
}

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file)) { load(); }

// Runs only from the constructor, before another thread can reach the object, hence no lock. A
// missing file is the normal first start and leaves the store empty.
void UserDefaults::load() {
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::string data;
    Error err;
    std::optional<Value> parsed;
    if (readFile(file_, data)) parsed = PropertyList::parse(data, &err);
    // A failed read, a failed parse and a root that is not a dictionary all fall through to the
    // move below.
    if (parsed && parsed->isDictionary()) {
        values_ = parsed->dictionary();
        return;
    }
    // Keep the unreadable file for inspection; start empty.
    auto stamp = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    fs::path aside = file_;
    aside += ".corrupt-" + std::to_string(stamp);
    fs::rename(file_, aside, ec);
    movedAside_ = ec ? fs::path() : aside;
    logError("UserDefaults: %s could not be read (%s); moved aside to %s", file_.c_str(),
             parsed ? "not a dictionary" : err.localizedDescription().c_str(), ec ? "(move failed)" : aside.c_str());
}

std::optional<Value> UserDefaults::objectForKey(const std::string& key) const {
    std::lock_guard lock(mutex_);
    // A stored value hides a default with the same key. The result is a copy, so it stays valid
    // after the lock is released.
    if (const Value* v = values_.find(key)) return *v;
    if (const Value* v = defaults_.find(key)) return *v;
    return std::nullopt;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return false;
    if (auto b = v->as<bool>()) return *b;
    if (auto d = v->as<double>()) return *d != 0;
    if (auto s = v->as<std::string>()) return *s == "YES" || *s == "yes" || *s == "true" || *s == "1";
    return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto b = v->as<bool>()) return *b ? 1 : 0;
    // strtoll reads the leading number and ignores the rest: "12 points" gives 12, and text
    // without a number gives 0.
    if (auto s = v->as<std::string>()) return std::strtoll(s->c_str(), nullptr, 10);
    return v->intValue();
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return 0;
    if (auto b = v->as<bool>()) return *b ? 1 : 0;
    if (auto s = v->as<std::string>()) return std::strtod(s->c_str(), nullptr);
    return v->doubleValue();
}

std::string UserDefaults::stringForKey(const std::string& key) const {
    auto v = objectForKey(key);
    if (!v) return {};
    if (v->isString()) return v->string();
    if (v->isInteger()) return std::to_string(v->intValue());
    if (v->isDouble()) {
        char buf[32];
        // 17 significant digits are enough to read the same double back, though 0.1 comes out as
        // "0.10000000000000001". The longest result is 24 characters, well within the buffer.
        std::snprintf(buf, sizeof buf, "%.17g", v->doubleValue());
        return buf;
    }
    return {};
}

// True means the value was accepted in memory. A failed write is only logged here; synchronize()
// is the call that returns it.
bool UserDefaults::setObject(const std::string& key, Value value, Error* error) {
    if (!value.isNull()) {
        // Kept in memory, such a value would make every later save fail.
        Error why;
        // A trial run whose output is discarded. It touches only the argument, so it can run
        // before the lock is taken.
        if (!PropertyList::serialize(value, PropertyListFormat::Binary, &why)) {
            logError("UserDefaults: refused the value for \"%s\": %s", key.c_str(), why.localizedDescription().c_str());
            if (error) *error = why;
            return false;
        }
    }
    std::lock_guard lock(mutex_);
    if (value.isNull())
        values_.erase(key);
    else
        values_.set(key, std::move(value));
    // Saving under the same lock keeps file writes in the order of the changes.
    saveLocked();
    return true;
}

void UserDefaults::removeObject(const std::string& key) { setObject(key, Value()); }

void UserDefaults::registerDefaults(const Dictionary& defaults) {
    std::lock_guard lock(mutex_);
    // Merges into earlier defaults, with the later registration winning for a repeated key.
    for (const auto& [k, v] : defaults) defaults_.set(k, v);
}

Dictionary UserDefaults::dictionaryRepresentation() const {
    std::lock_guard lock(mutex_);
    Dictionary out = defaults_;
    // Stored values go in second so that they override the defaults, matching objectForKey().
    for (const auto& [k, v] : values_) out.set(k, v);
    return out;
}

bool UserDefaults::synchronize() {
    std::lock_guard lock(mutex_);
    return saveLocked();
}

// The caller must hold mutex_. It is not recursive, so calling a public method that locks it from
// here would deadlock.
bool UserDefaults::saveLocked() {
    Error err;
    auto data = PropertyList::serialize(Value(values_), PropertyListFormat::XML, &err);
    if (!data) {
        logError("UserDefaults: cannot serialize: %s", err.localizedDescription().c_str());
        return false;
    }
    if (!writeFileAtomically(file_, *data)) {
        logError("UserDefaults: cannot write %s", file_.c_str());
        return false;
    }
    return true;
}

}  // namespace platform
