/*
 * Appends a platform::Value to the caller's string as JSON text, with no spaces or line breaks of
 * its own. appendStrictJson picks the form by the value's kind and calls itself for the elements
 * of arrays and dictionaries. Strings, dates and dictionary keys go through appendString, which
 * adds the quotes, the escapes and the UTF-8 check. Objects are the exception: their text comes
 * from XKJsonEncoder and is added as it stands.
 */
#pragma once
// Strict JSON (RFC 8259) of a dynamic value: numbers as the shortest text that reads back the same
// double (not-finite numbers, which JSON cannot hold, as null), strings as UTF-8 with the required
// escapes and ill-formed bytes replaced by U+FFFD.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

#include "kit/XKDateFormatter.h"
#include "kit/coding/XKEncoder.h"
#include "platform/Value.h"

namespace jsondecode {

inline void appendString(std::string& out, std::string_view s) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = p + s.size();
    // The bounds test comes first, so a sequence cut off by the end of the string counts as
    // ill-formed and nothing is read past e.
    auto cont = [&](const unsigned char* q, std::size_t i) { return q + i < e && (q[i] & 0xC0) == 0x80; };
    while (p < e) {
        const unsigned c = *p;
        if (c < 0x80) {
            switch (c) {
                case '"': out += "\\\""; break;
                case '\\': out += "\\\\"; break;
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\b': out += "\\b"; break;
                case '\f': out += "\\f"; break;
                default:
                    if (c < 0x20) {
                        char buf[8];
                        std::snprintf(buf, sizeof buf, "\\u%04x", c);
                        out += buf;
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            ++p;
            continue;
        }
        // n becomes the length of a well-formed sequence and stays 0 otherwise. The narrower
        // second-byte ranges after E0, ED, F0 and F4 shut out overlong forms, surrogates and code
        // points above U+10FFFF.
        std::size_t n = 0;
        if (c >= 0xC2 && c <= 0xDF && cont(p, 1)) n = 2;
        else if (c == 0xE0 && p + 1 < e && p[1] >= 0xA0 && p[1] <= 0xBF && cont(p, 2)) n = 3;
        else if (((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) && cont(p, 1) && cont(p, 2)) n = 3;
        else if (c == 0xED && p + 1 < e && p[1] >= 0x80 && p[1] <= 0x9F && cont(p, 2)) n = 3;
        else if (c == 0xF0 && p + 1 < e && p[1] >= 0x90 && p[1] <= 0xBF && cont(p, 2) && cont(p, 3)) n = 4;
        else if (c >= 0xF1 && c <= 0xF3 && cont(p, 1) && cont(p, 2) && cont(p, 3)) n = 4;
        else if (c == 0xF4 && p + 1 < e && p[1] >= 0x80 && p[1] <= 0x8F && cont(p, 2) && cont(p, 3)) n = 4;
        if (n) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
        } else {
            // Only one byte is skipped, so a good character right after a bad byte survives. The
            // surrogate ED A0 80 therefore gives three replacement characters.
            out += "\xEF\xBF\xBD";
            ++p;
        }
    }
    out += '"';
}

inline void appendStrictJson(std::string& out, const platform::Value& v) {
    using K = platform::Value::Kind;
    switch (v.kind()) {
        case K::Null: out += "null"; break;
        case K::Bool: out += v.boolValue() ? "true" : "false"; break;
        case K::Integer: out += std::to_string(v.intValue()); break;
        case K::Double: {
            double d = v.doubleValue();
            if (!std::isfinite(d)) {
                out += "null";
                break;
            }
            // The shortest form of a double needs at most 24 characters, as in
            // -2.2250738585072014e-308, so the buffer cannot run out and the error code is not
            // looked at.
            char buf[32];
            out.append(buf, std::to_chars(buf, buf + sizeof buf, d).ptr);
            break;
        }
        case K::String: appendString(out, v.string()); break;
        case K::Bytes: out += "null"; break;
        case K::Date: appendString(out, XKDateFormatter::iso8601DateFormatter().stringFromDate(*v.as<platform::Date>())); break;
        case K::Array: {
            out += '[';
            bool first = true;
            for (const auto& e : v.array()) {
                if (!first) out += ',';
                first = false;
                appendStrictJson(out, e);
            }
            out += ']';
            break;
        }
        case K::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : v.dictionary()) {
                if (!first) out += ',';
                first = false;
                appendString(out, k);
                out += ':';
                appendStrictJson(out, e);
            }
            out += '}';
            break;
        }
        case K::Object: out += XKJsonEncoder::jsonEncodedData(v); break;
    }
}

}  // namespace jsondecode
