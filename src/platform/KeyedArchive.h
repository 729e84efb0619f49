#pragma once
// Keyed archives: objects write their members under keys and read them back by key. An archive is
// a binary property list; an object inside it is a dictionary naming its class under "$class", and
// only registered classes that take keyed coding are made again when it is read.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

namespace platform {

class KeyedArchiver;
class KeyedUnarchiver;

// What an object implements to go into a keyed archive.
class KeyedCoding {
public:
    virtual ~KeyedCoding() = default;
    virtual void encodeWithCoder(KeyedArchiver& coder) const = 0;
    virtual void initWithCoder(const KeyedUnarchiver& coder) = 0;
};

class KeyedArchiver {
public:
    static constexpr const char* kClassKey = "$class";

    void encodeInt(const std::string& key, std::int64_t value) { values_.set(key, Value(static_cast<long long>(value))); }
    void encodeBool(const std::string& key, bool value) { values_.set(key, Value(value)); }
    void encodeDouble(const std::string& key, double value) { values_.set(key, Value(value)); }
    // Values as they are; objects that take keyed coding as nested archives; null leaves the key out.
    void encodeObject(const std::string& key, const Value& value);

    const Dictionary& values() const { return values_; }

    // The archive of a root value (an object, or arrays and dictionaries of them); empty with an
    // error when something in it cannot be archived.
    static std::optional<std::string> archivedDataWithRootObject(const Value& root, Error* error = nullptr);

private:
    Dictionary values_;
};

class KeyedUnarchiver {
public:
    explicit KeyedUnarchiver(Dictionary values) : values_(std::move(values)) {}

    bool containsValueForKey(const std::string& key) const { return values_.contains(key); }
    // 0, false or 0.0 when the key is absent or holds another kind.
    std::int64_t decodeInt(const std::string& key) const;
    bool decodeBool(const std::string& key) const;
    double decodeDouble(const std::string& key) const;
    // Nested archives come back as objects of their registered class; null when absent.
    Value decodeObject(const std::string& key) const;

    // The root value of an archive; empty with an error for data that is no archive.
    static std::optional<Value> unarchiveObjectWithData(const std::string& data, Error* error = nullptr);

private:
    Dictionary values_;
};

}  // namespace platform
