#include "platform/PropertyList.h"

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <unordered_set>
#include <utility>

namespace platform {

namespace {
constexpr const char* kDomain = "PropertyListErrorDomain";

struct PlistFree {
    void operator()(plist_t p) const {
        if (p) plist_free(p);
    }
};
using PlistPtr = std::unique_ptr<void, PlistFree>;

constexpr int kMaxDepth = 512;

// A property-list date is a double count of seconds, but the library's date accessors pass
// 32-bit seconds (1933 to 2069 only). Dates go through the binary form instead, where a date
// is its 8-byte big-endian double: a one-object binary list is made or read here.
constexpr unsigned char kDateMarker = 0x33;
// 0001-01-01T00:00:00Z and 10000-01-01T00:00:00Z, in seconds from 2001-01-01T00:00:00Z.
constexpr double kFirstStorableDate = -63113904000.0;
constexpr double kPastLastStorableDate = 252423993600.0;

plist_t dateNode(double seconds) {
    unsigned char bin[50] = {'b', 'p', 'l', 'i', 's', 't', '0', '0', kDateMarker};
    std::uint64_t bits = 0;
    std::memcpy(&bits, &seconds, sizeof bits);
    for (int i = 0; i < 8; ++i) bin[9 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
    bin[17] = 8;  // offset table: the one object starts at 8
    unsigned char* trailer = bin + 18;
    trailer[6] = 1;   // offset size
    trailer[7] = 1;   // object reference size
    trailer[15] = 1;  // one object; the top object is 0
    trailer[31] = 17; // where the offset table starts
    plist_t node = nullptr;
    plist_from_bin(reinterpret_cast<const char*>(bin), sizeof bin, &node);
    if (node && plist_get_node_type(node) != PLIST_DATE) {
        plist_free(node);
        node = nullptr;
    }
    return node;
}

std::optional<double> dateSeconds(plist_t node) {
    char* bin = nullptr;
    uint32_t length = 0;
    plist_to_bin(node, &bin, &length);
    std::unique_ptr<char, decltype(&std::free)> holder(bin, &std::free);
    const auto* b = reinterpret_cast<const unsigned char*>(bin);
    if (!b || length < 8 + 9 + 32) return std::nullopt;
    const unsigned char* trailer = b + length - 32;
    auto readBig = [&](const unsigned char* p, int size) {
        std::uint64_t out = 0;
        for (int i = 0; i < size; ++i) out = out << 8 | p[i];
        return out;
    };
    const int offsetSize = trailer[6];
    const std::uint64_t top = readBig(trailer + 16, 8);
    const std::uint64_t table = readBig(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table + (top + 1) * offsetSize > length - 32) return std::nullopt;
    const std::uint64_t at = readBig(b + table + top * offsetSize, offsetSize);
    if (at + 9 > length || b[at] != kDateMarker) return std::nullopt;
    const std::uint64_t bits = readBig(b + at + 1, 8);
    double seconds = 0;
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

std::optional<Value> toValue(plist_t node, int depth) {
    if (depth > kMaxDepth) return std::nullopt;
    switch (plist_get_node_type(node)) {
        case PLIST_BOOLEAN: {
            uint8_t b = 0;
            plist_get_bool_val(node, &b);
            return Value(b != 0);
        }
        case PLIST_UINT: {
            uint64_t u = 0;
            plist_get_uint_val(node, &u);
            // libplist 2.2 stores negative integers as their two's-complement bit pattern.
            return Value(static_cast<long long>(static_cast<int64_t>(u)));
        }
        case PLIST_REAL: {
            double d = 0;
            plist_get_real_val(node, &d);
            return Value(d);
        }
        case PLIST_STRING: {
            // Read by pointer: the copying getter asserts (and aborts) when a damaged file
            // stores a length that runs past the string's terminator. Up to that terminator is
            // what a write of ours could have stored.
            uint64_t len = 0;
            const char* s = plist_get_string_ptr(node, &len);
            if (!s) return Value(std::string());
            return Value(std::string(s, ::strnlen(s, static_cast<std::size_t>(len))));
        }
        case PLIST_DATA: {
            char* d = nullptr;
            uint64_t len = 0;
            plist_get_data_val(node, &d, &len);
            Bytes bytes(reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + len);
            std::free(d);
            return Value(std::move(bytes));
        }
        case PLIST_DATE: {
            auto seconds = dateSeconds(node);
            if (!seconds) return std::nullopt;
            return Value(Date{*seconds});
        }
        case PLIST_ARRAY: {
            Array a;
            uint32_t n = plist_array_get_size(node);
            a.reserve(n);
            for (uint32_t i = 0; i < n; ++i) {
                auto v = toValue(plist_array_get_item(node, i), depth + 1);
                if (!v) return std::nullopt;
                a.push_back(std::move(*v));
            }
            return Value(std::move(a));
        }
        case PLIST_DICT: {
            Dictionary d;
            plist_dict_iter it = nullptr;
            plist_dict_new_iter(node, &it);
            for (;;) {
                char* key = nullptr;
                plist_t item = nullptr;
                plist_dict_next_item(node, it, &key, &item);
                if (!item) {
                    std::free(key);
                    break;
                }
                auto v = toValue(item, depth + 1);
                if (!v) {
                    std::free(key);
                    std::free(it);
                    return std::nullopt;
                }
                d.set(key ? key : "", std::move(*v));
                std::free(key);
            }
            std::free(it);
            return Value(std::move(d));
        }
        default:
            return std::nullopt;
    }
}

plist_t fromValue(const Value& v, std::string& why, int depth) {
    if (depth > kMaxDepth) {
        why = "nesting too deep";
        return nullptr;
    }
    switch (v.kind()) {
        case Value::Kind::Bool: return plist_new_bool(v.boolValue());
        case Value::Kind::Integer: return plist_new_uint(v.as<std::uint64_t>().value_or(static_cast<uint64_t>(v.intValue())));
        case Value::Kind::Double: return plist_new_real(v.doubleValue());
        case Value::Kind::String: return plist_new_string(v.string().c_str());
        case Value::Kind::Bytes:
            return plist_new_data(reinterpret_cast<const char*>(v.bytes().data()), v.bytes().size());
        case Value::Kind::Date: {
            // The text form holds four-digit years: a date outside them would be read back as
            // another date, so it is refused in every form, as the archive refuses it.
            const double seconds = v.as<Date>()->sinceReferenceDate;
            if (!(seconds >= kFirstStorableDate && seconds < kPastLastStorableDate)) {
                why = "the date lies outside the years 1 to 9999";
                return nullptr;
            }
            plist_t date = dateNode(seconds);
            if (!date) why = "the date cannot be stored";
            return date;
        }
        case Value::Kind::Array: {
            plist_t a = plist_new_array();
            for (const auto& e : v.array()) {
                plist_t item = fromValue(e, why, depth + 1);
                if (!item) {
                    plist_free(a);
                    return nullptr;
                }
                plist_array_append_item(a, item);
            }
            return a;
        }
        case Value::Kind::Dictionary: {
            plist_t d = plist_new_dict();
            for (const auto& [k, e] : v.dictionary()) {
                plist_t item = fromValue(e, why, depth + 1);
                if (!item) {
                    plist_free(d);
                    return nullptr;
                }
                plist_dict_set_item(d, k.c_str(), item);
            }
            return d;
        }
        case Value::Kind::Null: why = "null cannot be stored in a property list"; return nullptr;
        case Value::Kind::Object: why = "objects cannot be stored in a property list"; return nullptr;
    }
    return nullptr;
}

// Big-endian unsigned integer of `size` bytes at `at`; nullopt past the end or beyond 8 bytes.
std::optional<uint64_t> readBE(const std::string& data, uint64_t at, uint64_t size) {
    if (size == 0 || size > 8 || at > data.size() || data.size() - at < size) return std::nullopt;
    uint64_t v = 0;
    for (uint64_t i = 0; i < size; ++i) v = (v << 8) | static_cast<unsigned char>(data[at + i]);
    return v;
}

// Where an object's items start and how many there are ("count" nibble, or an integer after it).
// `at` lies inside the data; the start answered never lies past its end.
std::optional<std::pair<uint64_t, uint64_t>> objectCount(const std::string& data, uint64_t at) {
    const unsigned marker = static_cast<unsigned char>(data[at]);
    if ((marker & 0xF) != 0xF) return std::pair<uint64_t, uint64_t>{at + 1, marker & 0xF};
    if (at + 1 >= data.size()) return std::nullopt;
    const unsigned intMarker = static_cast<unsigned char>(data[at + 1]);
    if ((intMarker & 0xF0) != 0x10) return std::nullopt;
    const uint64_t bytes = uint64_t{1} << (intMarker & 0xF);
    auto n = readBE(data, at + 2, bytes);
    if (!n) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{at + 2 + bytes, *n};
}

// True when `count` items of `unit` bytes from `start` end at or before `end`. Every offset and
// count read from the file goes through this before it is used: a damaged one may point anywhere.
bool fitsBefore(uint64_t start, uint64_t count, uint64_t unit, uint64_t end) {
    return start <= end && unit != 0 && count <= (end - start) / unit;
}

// True when a dictionary key of a binary property list holds a NUL: the library aborts on such a
// key when it is read (its stored length runs past the terminator). Anything else malformed is
// left for the library to refuse. Each dictionary and each key is looked at once, however many
// references share it, so the scan stays linear in the file's size.
bool binaryKeyHoldsNul(const std::string& data) {
    if (data.size() < 40) return false;
    const uint64_t trailer = data.size() - 32;
    const uint64_t offsetSize = static_cast<unsigned char>(data[trailer + 6]);
    const uint64_t refSize = static_cast<unsigned char>(data[trailer + 7]);
    const auto count = readBE(data, trailer + 8, 8);
    const auto table = readBE(data, trailer + 24, 8);
    if (!count || !table || offsetSize == 0 || offsetSize > 8 || refSize == 0 || refSize > 8) return false;
    if (!fitsBefore(*table, *count, offsetSize, trailer)) return false;
    auto objectAt = [&](uint64_t index) -> std::optional<uint64_t> {
        if (index >= *count) return std::nullopt;
        auto at = readBE(data, *table + index * offsetSize, offsetSize);
        if (!at || *at >= trailer) return std::nullopt;
        return at;
    };
    std::unordered_set<uint64_t> seen;  // offsets of the dictionaries and keys already scanned
    for (uint64_t i = 0; i < *count; ++i) {
        const auto dict = objectAt(i);
        if (!dict || (static_cast<unsigned char>(data[*dict]) >> 4) != 0xD || !seen.insert(*dict).second) continue;
        const auto entries = objectCount(data, *dict);
        if (!entries || !fitsBefore(entries->first, entries->second, refSize, trailer)) continue;
        for (uint64_t k = 0; k < entries->second; ++k) {
            const auto ref = readBE(data, entries->first + k * refSize, refSize);
            const auto key = ref ? objectAt(*ref) : std::nullopt;
            if (!key) continue;
            const unsigned type = static_cast<unsigned char>(data[*key]) >> 4;
            if ((type != 0x5 && type != 0x6) || !seen.insert(*key).second) continue;
            const auto chars = objectCount(data, *key);
            const uint64_t unit = type == 0x5 ? 1 : 2;
            if (!chars || !fitsBefore(chars->first, chars->second, unit, data.size())) continue;
            for (uint64_t c = 0; c < chars->second; ++c) {
                const uint64_t at = chars->first + c * unit;
                if (data[at] == 0 && (unit == 1 || data[at + 1] == 0)) return true;
            }
        }
    }
    return false;
}

void setError(Error* error, int code, const std::string& text) {
    if (error) *error = Error::withDescription(kDomain, code, text);
}
}  // namespace

std::optional<Value> PropertyList::parse(const std::string& data, Error* error) {
    plist_t root = nullptr;
    if (data.size() >= 8 && data.compare(0, 6, "bplist") == 0) {
        if (binaryKeyHoldsNul(data)) {
            setError(error, 1, "a key of the property list holds a NUL");
            return std::nullopt;
        }
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &root);
    } else if (data.find("<plist") != std::string::npos || data.find("<?xml") != std::string::npos) {
        plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &root);
    }
    PlistPtr holder(root);
    if (!root) {
        setError(error, 1, "not a property list");
        return std::nullopt;
    }
    auto v = toValue(root, 0);
    if (!v) setError(error, 2, "property list holds an unsupported or too deeply nested value");
    return v;
}

std::optional<std::string> PropertyList::serialize(const Value& value, PropertyListFormat format, Error* error) {
    std::string why;
    PlistPtr root(fromValue(value, why, 0));
    if (!root) {
        setError(error, 3, why);
        return std::nullopt;
    }
    char* out = nullptr;
    uint32_t len = 0;
    if (format == PropertyListFormat::XML)
        plist_to_xml(root.get(), &out, &len);
    else
        plist_to_bin(root.get(), &out, &len);
    if (!out) {
        setError(error, 4, "property list could not be written");
        return std::nullopt;
    }
    std::string s(out, len);
    std::free(out);
    return s;
}

}  // namespace platform
