/*
 * Keeps dictionaries and strings in the standard keychain as binary property lists. Writing turns
 * a string into a dictionary and the dictionary into bytes, then updates or adds the item; reading
 * goes the same way back. A step that fails hands false or an empty optional up to its caller. The
 * class holds no state of its own.
 */
#include "kit/XKKeychainWrapper.h"

#include "platform/Log.h"
#include "platform/PropertyList.h"

using namespace platform;

namespace {
// A null error means the caller does not want the reason.
void fail(Error* error, std::int64_t code) {
    if (error) *error = Error(XKKeychainWrapper::kErrorDomain, code);
}
}  // namespace

std::optional<Bytes> XKKeychainWrapper::dataFromDictionary(const Dictionary& d) {
    Error err;
    auto data = PropertyList::serialize(Value(d), PropertyListFormat::Binary, &err);
    if (!data) {
        logError("Failed to convert dictionary to nsdata in keychainwrapper, error = %s. dictionary = %s.",
                 err.localizedDescription().c_str(), Value(d).debugDescription().c_str());
        return std::nullopt;
    }
    return Bytes(data->begin(), data->end());
}

std::optional<Dictionary> XKKeychainWrapper::dictionaryFromData(const Bytes& data) {
    Error err;
    auto parsed = PropertyList::parse(std::string(data.begin(), data.end()), &err);
    // A readable list whose root is not a dictionary, such as an array, is refused too; err is not
    // set in that case, so the log line names it itself.
    if (!parsed || !parsed->isDictionary()) {
        logError("Failed to convert data to dictionary in keychain wrapper, error = %s. data = %s.",
                 parsed ? "not a dictionary" : err.localizedDescription().c_str(), Value(data).debugDescription().c_str());
        return std::nullopt;
    }
    return parsed->dictionary();
}

bool XKKeychainWrapper::setString(const std::string& value, const std::string& key, Error* error) {
    // Storing "abc" gives {"abc": "abc"}, so stringForKey can take the first entry's value without
    // knowing its key.
    return setDictionary(Dictionary{{value, value}}, key, error);
}

std::optional<std::string> XKKeychainWrapper::stringForKey(const std::string& key, Error* error) {
    auto d = dictionaryForKey(key, error);
    if (!d || d->empty()) return std::nullopt;
    return d->begin()->second.as<std::string>();
}

bool XKKeychainWrapper::setDictionary(const Dictionary& value, const std::string& key, Error* error) {
    auto data = dataFromDictionary(value);
    if (!data) {
        fail(error, kKeychainDecode);
        return false;
    }
    Keychain keychain = Keychain::standard();
    // Update goes first so that an existing item is overwritten. Add runs only after one of the
    // two statuses below, and its status then decides the result.
    std::int64_t status = keychain.update(key, key, *data);
    if (status == kKeychainItemNotFound || status == kKeychainDecode) status = keychain.add(key, key, *data);
    if (status != kKeychainSuccess) {
        fail(error, status);
        return false;
    }
    return true;
}

std::optional<Dictionary> XKKeychainWrapper::dictionaryForKey(const std::string& key, Error* error) {
    auto data = dataForKey(key, error);
    if (!data) return std::nullopt;
    return dictionaryFromData(*data);
}

std::optional<Bytes> XKKeychainWrapper::dataForKey(const std::string& key, Error* error) {
    Bytes data;
    const std::int64_t status = Keychain::standard().copyData(key, key, data);
    // The error stays untouched, which lets a caller tell a missing item from a failed read.
    if (status == kKeychainItemNotFound) return std::nullopt;
    if (status != kKeychainSuccess) {
        fail(error, status);
        return std::nullopt;
    }
    if (data.empty()) {
        fail(error, -1);
        return std::nullopt;
    }
    return data;
}
