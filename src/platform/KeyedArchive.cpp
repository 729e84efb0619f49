/*
 * Turns a tree of values and objects into a binary property list and back. Encoding recurses
 * through encodeValue, which hands each object a fresh KeyedArchiver to write its members into and
 * keeps the result as a dictionary tagged with the class name. Decoding parses the data, checks
 * the archiver marker and rebuilds from the inside out, so an object receives members that are
 * already decoded. An object that cannot be archived fails the whole archive when it sits in the
 * root's own collections; as a member of another object it is logged and left out by encodeObject.
 */
#include "platform/KeyedArchive.h"

#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Object.h"
#include "platform/PropertyList.h"

namespace platform {

namespace {
constexpr const char* kDomain = "KeyedArchiveErrorDomain";
constexpr const char* kRootKey = "root";
constexpr const char* kArchiverKey = "$archiver";
constexpr const char* kArchiverName = "qvclient.KeyedArchive";
constexpr int kMaxDepth = 256;

// Values with objects replaced by their nested archives; nulls inside collections dropped (a
// property list cannot hold them). False when an object cannot be archived.
bool encodeValue(const Value& in, Value& out, int depth, std::string& why) {
    // The root has depth 0, so a value 256 levels down still passes and one at 257 is refused.
    if (depth > kMaxDepth) {
        why = "nesting too deep";
        return false;
    }
    switch (in.kind()) {
        case Value::Kind::Object: {
            const auto* coding = dynamic_cast<const KeyedCoding*>(in.object().get());
            if (!coding) {
                why = in.object()->className() + " does not take keyed coding";
                return false;
            }
            KeyedArchiver nested;
            coding->encodeWithCoder(nested);
            Dictionary d = nested.values();
            // The name shares the dictionary with the members, so "$class" cannot serve as a
            // member key: decodeValue holds it back from the object.
            d.set(KeyedArchiver::kClassKey, Value(in.object()->className()));
            out = Value(std::move(d));
            return true;
        }
        case Value::Kind::Array: {
            Array a;
            for (const auto& e : in.array()) {
                // Later elements move down: [a, null, b] is archived as [a, b].
                if (e.isNull()) continue;
                Value v;
                if (!encodeValue(e, v, depth + 1, why)) return false;
                a.push_back(std::move(v));
            }
            out = Value(std::move(a));
            return true;
        }
        case Value::Kind::Dictionary: {
            Dictionary d;
            for (const auto& [k, e] : in.dictionary()) {
                if (e.isNull()) continue;
                Value v;
                if (!encodeValue(e, v, depth + 1, why)) return false;
                d.set(k, std::move(v));
            }
            out = Value(std::move(d));
            return true;
        }
        default:
            // Null takes this path too, which is how archivedDataWithRootObject comes to see a
            // null root.
            out = in;
            return true;
    }
}

// Reverses encodeValue. Excess depth or a class that cannot be made gives null in that place, and
// the rest of the tree is still read. A dictionary whose "$class" is missing or not a string stays
// an ordinary dictionary.
Value decodeValue(const Value& in, int depth) {
    if (depth > kMaxDepth) return Value();
    if (in.isArray()) {
        Array a;
        for (const auto& e : in.array()) a.push_back(decodeValue(e, depth + 1));
        return Value(std::move(a));
    }
    if (!in.isDictionary()) return in;
    const Dictionary& d = in.dictionary();
    if (auto cls = d.get<std::string>(KeyedArchiver::kClassKey)) {
        // Only registered classes that take keyed coding are made from an archive.
        auto object = ClassRegistry::shared().create(*cls);
        // Casting a null pointer gives null, so a name the registry makes nothing for ends in the
        // same branch as a class without keyed coding.
        auto* coding = dynamic_cast<KeyedCoding*>(object.get());
        if (!coding) {
            logWarning("KeyedUnarchiver: class %s cannot be read from an archive", cls->c_str());
            return Value();
        }
        Dictionary members;
        for (const auto& [k, v] : d)
            if (k != KeyedArchiver::kClassKey) members.set(k, decodeValue(v, depth + 1));
        // The unarchiver is a temporary that ends with this statement, so initWithCoder must copy
        // what it needs and keep no reference to the coder.
        coding->initWithCoder(KeyedUnarchiver(std::move(members)));
        return Value(object);
    }
    Dictionary out;
    for (const auto& [k, v] : d) out.set(k, decodeValue(v, depth + 1));
    return Value(std::move(out));
}
}  // namespace

void KeyedArchiver::encodeObject(const std::string& key, const Value& value) {
    if (value.isNull()) {
        values_.erase(key);
        return;
    }
    Value encoded;
    std::string why;
    if (encodeValue(value, encoded, 0, why))
        values_.set(key, std::move(encoded));
    else
        logError("KeyedArchiver: %s left out: %s", key.c_str(), why.c_str());
}

std::optional<std::string> KeyedArchiver::archivedDataWithRootObject(const Value& root, Error* error) {
    Value encoded;
    std::string why;
    if (!encodeValue(root, encoded, 0, why)) {
        if (error) *error = Error::withDescription(kDomain, 1, why);
        return std::nullopt;
    }
    Dictionary archive{{kArchiverKey, Value(kArchiverName)}};
    // A property list cannot hold null, so a null root is archived as the marker alone.
    if (!encoded.isNull()) archive.set(kRootKey, std::move(encoded));
    return PropertyList::serialize(Value(std::move(archive)), PropertyListFormat::Binary, error);
}

std::int64_t KeyedUnarchiver::decodeInt(const std::string& key) const { return values_.get<std::int64_t>(key).value_or(0); }
bool KeyedUnarchiver::decodeBool(const std::string& key) const { return values_.get<bool>(key).value_or(false); }
double KeyedUnarchiver::decodeDouble(const std::string& key) const { return values_.get<double>(key).value_or(0.0); }

Value KeyedUnarchiver::decodeObject(const std::string& key) const {
    const Value* v = values_.find(key);
    return v ? *v : Value();
}

// An empty optional means the data was refused. A root whose class cannot be made is no error: the
// optional then holds a null value and the only trace is the logged warning.
std::optional<Value> KeyedUnarchiver::unarchiveObjectWithData(const std::string& data, Error* error) {
    auto parsed = PropertyList::parse(data, error);
    if (!parsed) return std::nullopt;
    if (!parsed->isDictionary() || (*parsed)[kArchiverKey] != Value(kArchiverName)) {
        if (error) *error = Error::withDescription(kDomain, 2, "not a keyed archive");
        return std::nullopt;
    }
    return decodeValue((*parsed)[kRootKey], 0);
}

}  // namespace platform
