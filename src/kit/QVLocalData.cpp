/*
 * Keeps three dictionaries in user defaults and holds no copy of them in memory. Each getter loads
 * its dictionary afresh, and each setter loads it, changes one part and writes the whole back
 * through store(). All access goes through defaults(), so replacing the defaults object redirects
 * every method at once.
 */
#include "kit/QVLocalData.h"

#include <atomic>

using namespace platform;

namespace {

// Not owned: an installed object must outlive its use here, or be reset with null first.
std::atomic<UserDefaults*> gDefaults{nullptr};

UserDefaults& defaults() {
    UserDefaults* d = gDefaults.load();
    return d ? *d : UserDefaults::standard();
}

// An absent entry and one that is not a dictionary both read as empty, so callers need no error
// path.
Dictionary dictionaryAt(const char* key) {
    auto v = defaults().objectForKey(key);
    return v ? v->as<Dictionary>().value_or(Dictionary{}) : Dictionary{};
}

void store(const char* key, const Dictionary& d) {
    defaults().setObject(key, Value(d));
    defaults().synchronize();
}

}  // namespace

void QVLocalData::setUserDefaults(UserDefaults* d) { gDefaults.store(d); }

void QVLocalData::readData(const std::string& key) {
    Dictionary viewed = localViewedData();
    // An item already marked costs no write or synchronisation.
    if (viewed.get<std::string>(key) == "viewed") return;
    viewed.set(key, "viewed");
    store(kViewedKey, viewed);
}

void QVLocalData::readDataWithKeys(const std::vector<std::string>& keys) {
    Dictionary viewed = localViewedData();
    // The whole batch is marked in memory and stored once, rather than once per key.
    for (const std::string& key : keys) viewed.set(key, "viewed");
    store(kViewedKey, viewed);
}

// Tests only that the key is present, whatever value is stored under it.
bool QVLocalData::hasDataBeenRead(const std::string& key) { return localViewedData().contains(key); }
Dictionary QVLocalData::localViewedData() { return dictionaryAt(kViewedKey); }

// A key never stamped reads as 0, the same as one stamped with 0.
double QVLocalData::timestampForKey(const std::string& key) { return localTimestampData().get<double>(key).value_or(0); }

void QVLocalData::setTimestamp(double timestamp, const std::string& key) {
    Dictionary stamps = localTimestampData();
    stamps.set(key, timestamp);
    store(kTimestampsKey, stamps);
}

Dictionary QVLocalData::localTimestampData() { return dictionaryAt(kTimestampsKey); }

std::optional<Value> QVLocalData::valueForKey(const std::string& key) {
    Dictionary values = localValueData();
    if (const Value* v = values.find(key)) return *v;
    return std::nullopt;
}

void QVLocalData::setValue(const Value& value, const std::string& key) {
    Dictionary values = localValueData();
    if (value.isNull()) {
        values.erase(key);
    } else {
        values.set(key, value);
    }
    store(kValuesKey, values);
}

Dictionary QVLocalData::localValueData() { return dictionaryAt(kValuesKey); }
