/*
 * Turns a format and a list of values into display text in two separate ways. fillPlaceholders
 * scans the format once and hands each conversion to snprintf, after coercing the value to the
 * type that conversion needs. localizeDynamicString translates the key first and then substitutes
 * numbered placeholders by plain text search, so snprintf never sees the translated text. The
 * mutable state they share is the translation lookup, which a mutex guards.
 */
#include "kit/DynamicStrings.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kit {

namespace {
std::mutex& lookupMutex() {
    // A function-local static is built on first use, so a lookup can be installed even while other
    // statics are still being initialised.
    static std::mutex m;
    return m;
}
StringLookup& lookupSlot() {
    static StringLookup lookup;
    return lookup;
}

// "%g" keeps six significant digits, so 0.1234567 becomes "0.123457"; parameterText below keeps
// the full precision instead.
std::string numberText(const platform::Value& v) {
    if (v.isInteger()) return std::to_string(v.intValue());
    if (v.isDouble()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g", v.doubleValue());
        return buf;
    }
    return {};
}

std::string textOf(const platform::Value& v) {
    if (v.isString()) return v.string();
    if (v.isNumber()) return numberText(v);
    if (v.isBool()) return v.boolValue() ? "1" : "0";
    if (v.isNull()) return {};
    return v.debugDescription();
}

long long integerOf(const platform::Value& v) {
    if (v.isInteger()) return v.intValue();
    if (v.isDouble()) {
        const double d = v.doubleValue();
        // NaN is the one value unequal to itself. It and the two limits, set just inside the
        // 64-bit range, are handled first because casting a double that does not fit is undefined.
        if (!(d == d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return static_cast<long long>(d);
    }
    if (v.isBool()) return v.boolValue() ? 1 : 0;
    // Parsing stops at the first character that is no digit: "12abc" gives 12 and "abc" gives 0.
    if (v.isString()) return std::strtoll(v.string().c_str(), nullptr, 10);
    return 0;
}

double doubleOf(const platform::Value& v) {
    if (v.isNumber()) return v.doubleValue();
    if (v.isBool()) return v.boolValue() ? 1 : 0;
    if (v.isString()) return std::strtod(v.string().c_str(), nullptr);
    return 0;
}

template <class T>
std::string printf1(const std::string& spec, T value) {
    // The first call only measures and the second writes. The spec must hold exactly one
    // conversion, and it must match T. The count leaves out the terminator, hence the size + 1
    // below.
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, spec.c_str(), value);
    return out;
}
}  // namespace

void setStringLookup(StringLookup lookup) {
    std::lock_guard lock(lookupMutex());
    lookupSlot() = std::move(lookup);
}

std::string translateString(const std::string& key) {
    StringLookup lookup;
    {
        // The lookup is copied out and called without the lock, so a slow one blocks nobody and
        // one that calls setStringLookup cannot deadlock.
        std::lock_guard lock(lookupMutex());
        lookup = lookupSlot();
    }
    if (lookup) {
        if (auto text = lookup(key)) return *text;
    }
    return key;
}

std::string fillPlaceholders(const std::string& format, const std::vector<platform::Value>& values) {
    static const platform::Value missing;
    std::string out;
    std::size_t next = 0;  // the next value for placeholders without a position
    for (std::size_t i = 0; i < format.size();) {
        if (format[i] != '%') {
            out += format[i++];
            continue;
        }
        std::size_t j = i + 1;
        if (j < format.size() && format[j] == '%') {
            out += '%';
            i = j + 1;
            continue;
        }
        // Optional "N$" position.
        std::size_t k = j;
        while (k < format.size() && format[k] >= '0' && format[k] <= '9') ++k;
        std::size_t index = next;
        bool positional = false;
        // Only a following "$" makes the digits a position. In "%5d" j has not moved, so the 5 is
        // read again below as the width.
        if (k > j && k < format.size() && format[k] == '$') {
            index = static_cast<std::size_t>(std::strtoul(format.substr(j, k - j).c_str(), nullptr, 10));
            // Positions count from 1, so "%2$s" reads index 1. Position 0 is sent past the end and
            // reads as missing.
            index = index > 0 ? index - 1 : values.size();
            positional = true;
            j = k + 1;
        }
        // Flags, width, precision; length modifiers are dropped (we pass fixed types).
        std::string spec = "%";
        while (j < format.size() && std::string_view("-+ 0#").find(format[j]) != std::string_view::npos) spec += format[j++];
        while (j < format.size() && ((format[j] >= '0' && format[j] <= '9') || format[j] == '.')) spec += format[j++];
        while (j < format.size() && std::string_view("hlqLzjt").find(format[j]) != std::string_view::npos) ++j;
        if (j >= format.size()) {
            out.append(format, i, std::string::npos);  // a stray "%" at the end stays as it is
            break;
        }
        const char conv = format[j];
        const platform::Value& v = index < values.size() ? values[index] : missing;
        switch (conv) {
            // The length is put back to match what integerOf returns: "%-5hd" is printed with
            // "%-5lld".
            case 'd': case 'i': out += printf1(spec + "lld", integerOf(v)); break;
            case 'u': case 'x': case 'X': case 'o':
                out += printf1(spec + "ll" + conv, static_cast<unsigned long long>(integerOf(v)));
                break;
            case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': out += printf1(spec + conv, doubleOf(v)); break;
            case 'c': out += printf1(spec + "c", static_cast<int>(integerOf(v))); break;
            case 's': case '@': out += printf1(spec + "s", textOf(v).c_str()); break;
            default:
                // An unknown conversion uses up no value: "%y %d" with the single value 7 gives
                // "%y 7".
                out.append(format, i, j + 1 - i);  // unknown conversion: left as written
                i = j + 1;
                continue;
        }
        // Positional placeholders leave the running counter alone, so "%2$s %s" with a and b gives
        // "b a".
        if (!positional) ++next;
        i = j + 1;
    }
    return out;
}

std::string parameterText(const platform::Value& v) {
    if (v.isString()) return v.string();
    if (v.isInteger()) return std::to_string(v.intValue());
    if (v.isDouble()) {
        char buf[32];
        // Without a precision, to_chars writes the shortest text that reads back as the same
        // double, at most 24 characters, so the buffer suffices. It adds no terminator; r.ptr
        // marks the end.
        const auto r = std::to_chars(buf, buf + sizeof buf, v.doubleValue());
        return std::string(buf, r.ptr);
    }
    if (v.isBool()) return v.boolValue() ? "1" : "0";
    return {};
}

namespace {
void replaceEvery(std::string& text, const std::string& from, const std::string& to) {
    // The search resumes after the inserted text, so a replacement that contains the pattern is
    // not matched again: "%%%%" becomes "%%". The pattern must not be empty.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}
}  // namespace

std::string localizeDynamicString(const std::string& key, const std::vector<platform::Value>& values) {
    std::string text = translateString(key);
    replaceEvery(text, "%%", "%");
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::string value = parameterText(values[i]);
        // The "$" closes the number, so value 1 does not match inside "%10$d".
        const std::string number = "%" + std::to_string(i + 1) + "$";
        replaceEvery(text, number + "d", value);
        replaceEvery(text, number + "s", value);
    }
    return text;
}

}  // namespace kit
