/*
 * Walks a value tree and writes it as JSON text appended to one growing string. xkEncodeValue
 * picks a form by the value's kind, and for containers it calls back into the encoder's keyed
 * encodeObject, which writes the separator and key and then re-enters xkEncodeValue for the child.
 * Typed objects take a side path through xkEncodeObject, which lets them write themselves or uses
 * their class descriptor. The xkjson functions produce the number and string text. Separators
 * depend on a single first-item flag shared by all nesting levels, so opens, closes and prefixes
 * must be called in document order.
 */
#include "kit/coding/XKEncoder.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "kit/XKDateFormatter.h"
#include "kit/coding/XKClassDescriptor.h"

using platform::Value;

// Appends to whatever is already there, so a second call on the same encoder adds its text
// straight after the first. The result refers to the encoder's own buffer: it changes with later
// writes and must not outlive the encoder.
const std::string& XKEncoder::encodeRootObject(const Value& value) {
    xkEncodeValue(*this, value);
    return encodedData_;
}

void xkEncodeObject(XKEncoder& encoder, const platform::Object& object) {
    // An object that encodes itself takes over completely: no braces, type name or properties are
    // added here, so its encodeWithEncoder must write one whole value.
    if (const auto* self = dynamic_cast<const XKEncoding*>(&object)) {
        self->encodeWithEncoder(encoder);
        return;
    }
    XKClassDescriptor* desc = XKClassDescriptor::classDescriptorForClass(&object.classInfo());
    encoder.openObject();
    // The type must go out before any property, because the decoder recognises it only as the
    // first member. A class with a null encoded name writes no type member.
    if (const char* type = desc->encodedClassName()) encoder.encodeExplicitTypeName(type);
    desc->encodePropertiesWithEncoder(encoder, object);
    encoder.closeObject();
}

void xkEncodeValue(XKEncoder& encoder, const Value& value) {
    switch (value.kind()) {
        case Value::Kind::Null: encoder.encodeKeyword("null"); return;
        case Value::Kind::Bool: encoder.encodeBoolean(value.boolValue()); return;
        case Value::Kind::Integer:
            // Signed is tried first; a value that yields no int64 goes out as unsigned, and as 0
            // if it yields neither.
            if (auto i = value.as<std::int64_t>()) encoder.encodeLongLong(*i);
            else encoder.encodeUnsignedLongLong(value.as<std::uint64_t>().value_or(0));
            return;
        case Value::Kind::Double: encoder.encodeDouble(value.doubleValue()); return;
        case Value::Kind::String: encoder.encodeUTF8String(value.string()); return;
        case Value::Kind::Bytes: encoder.encodeKeyword("null"); return;  // no JSON form
        case Value::Kind::Date:
            encoder.encodeUTF8String(XKDateFormatter::iso8601DateFormatter().stringFromDate(*value.as<platform::Date>()));
            return;
        case Value::Kind::Array: {
            encoder.openArray();
            // The default key has a null name, so elements get commas but no key text.
            const XKPropertyKey element;
            for (const auto& e : value.array()) encoder.encodeObject(e, element);
            encoder.closeArray();
            return;
        }
        case Value::Kind::Dictionary: {
            encoder.openObject();
            for (const auto& [k, v] : value.dictionary()) encoder.encodeObject(v, XKPropertyKey::named(k));
            encoder.closeObject();
            return;
        }
        case Value::Kind::Object: xkEncodeObject(encoder, *value.object()); return;
    }
}

// --- text forms ------------------------------------------------------------------------------

namespace xkjson {

void appendDouble(std::string& out, double v) {
    // JSON has no spelling for infinity or NaN, so this test has to come before the conversion.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    // to_chars rounds as "%.3f" does, without depending on the process locale.
    char buf[512];
    // Three decimals are always written: 2 becomes 2.000 and 0.0001 becomes 0.000, so finer detail
    // is lost. The largest double needs 309 integer digits plus sign, point and decimals, which
    // fits the buffer, so the error code is not examined.
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 3);
    out.append(buf, r.ptr);
}

namespace {
constexpr char kHex[] = "0123456789ABCDEF";

void appendUnit(std::string& out, std::uint32_t u) {
    switch (u) {
        case '"': out += "\\\""; return;
        case '\\': out += "\\\\"; return;
        case '/': out += "\\/"; return;
        case 0x08: out += "\\b"; return;
        case 0x09: out += "\\t"; return;
        case 0x0A: out += "\\n"; return;
        case 0x0C: out += "\\f"; return;
        case 0x0D: out += "\\r"; return;
        default: break;
    }
    if (u < 0x80) {
        out += static_cast<char>(u);
        return;
    }
    char buf[6] = {'\\', 'u', kHex[(u >> 12) & 0xF], kHex[(u >> 8) & 0xF], kHex[(u >> 4) & 0xF], kHex[u & 0xF]};
    out.append(buf, 6);
}

void appendCodePoint(std::string& out, std::uint32_t cp) {
    if (cp >= 0x10000) {
        cp -= 0x10000;
        appendUnit(out, 0xD800 + (cp >> 10));
        appendUnit(out, 0xDC00 + (cp & 0x3FF));
    } else {
        appendUnit(out, cp);
    }
}
}  // namespace

void appendQuotedUTF8(std::string& out, std::string_view s) {
    out += '"';
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* e = p + s.size();
    while (p < e) {
        // Runs of printable ASCII that need no escape go out in one piece.
        const auto* run = p;
        while (p < e && *p >= 0x20 && *p < 0x80 && *p != '"' && *p != '\\' && *p != '/') ++p;
        if (p != run) out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p - run));
        if (p >= e) break;
        const unsigned c = *p;
        if (c < 0x80) {
            // A string ends at its first zero unit.
            if (c == 0) break;
            appendUnit(out, c);
            ++p;
            continue;
        }
        // These defaults stand unless a branch below accepts a full sequence. A bad sequence
        // therefore consumes one byte per replacement character: E2 82 followed by A gives two
        // U+FFFD and then A, so the valid byte after the damage is kept.
        std::uint32_t cp = 0xFFFD;
        std::size_t n = 1;
        // Checks the end before reading, so a sequence cut off at the end of the input is treated
        // as ill-formed instead of being read past.
        auto cont = [&](std::size_t i) { return p + i < e && (p[i] & 0xC0) == 0x80; };
        if (c >= 0xC2 && c <= 0xDF && cont(1)) {
            cp = ((c & 0x1F) << 6) | (p[1] & 0x3F);
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
            std::uint32_t v = ((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            // Rejects overlong forms and encoded surrogates, which the byte pattern alone lets
            // through. E2 82 AC passes as 0x20AC.
            if (v >= 0x800 && (v < 0xD800 || v > 0xDFFF)) {
                cp = v;
                n = 3;
            }
        } else if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
            std::uint32_t v = ((c & 0x07) << 18) | ((p[1] & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            if (v >= 0x10000 && v <= 0x10FFFF) {
                cp = v;
                n = 4;
            }
        }
        appendCodePoint(out, cp);
        p += n;
    }
    out += '"';
}

void appendQuotedUTF16(std::string& out, std::u16string_view units) {
    out += '"';
    // Units are written one at a time with no pairing, since UTF-16 input already carries its
    // surrogates split.
    for (char16_t u : units) {
        if (u == 0) break;
        appendUnit(out, u);
    }
    out += '"';
}

}  // namespace xkjson

// --- XKJsonEncoder ---------------------------------------------------------------------------

std::string XKJsonEncoder::jsonEncodedData(const Value& value) {
    XKJsonEncoder encoder;
    // The return type is a string by value, so the text is copied out before the local encoder and
    // its buffer are destroyed.
    return encoder.encodeRootObject(value);
}

void XKJsonEncoder::indent() {
    for (int i = 0; i < indentLevel_; ++i) encodedData_ += "    ";
}

void XKJsonEncoder::encodeToken(char token) {
    if (!prettyPrint_) {
        encodedData_ += token;
        return;
    }
    switch (token) {
        case ',':
            encodedData_ += ",\n";
            indent();
            break;
        case ':': encodedData_ += " : "; break;
        case '{': case '[':
            encodedData_ += token;
            encodedData_ += '\n';
            ++indentLevel_;
            indent();
            break;
        // The level drops before indenting so the closing bracket lines up with the line that
        // opened it. The level is tracked only while pretty printing, so that mode must not change
        // while a container is open.
        case '}': case ']':
            encodedData_ += '\n';
            --indentLevel_;
            indent();
            encodedData_ += token;
            break;
        default: encodedData_ += token; break;
    }
}

void XKJsonEncoder::encodePrefixForKey(const XKPropertyKey& key) {
    if (isFirstItem_) isFirstItem_ = false;
    else encodeToken(',');
    // The test is on the name's pointer, not its length, so a present but empty key still writes a
    // pair of quotes and a colon.
    if (key.hasName()) {
        encodeKey(key);
        encodeToken(':');
    }
}

void XKJsonEncoder::openObject() {
    isFirstItem_ = true;
    encodeToken('{');
}
void XKJsonEncoder::closeObject() {
    // Needed for empty containers, where no item has cleared the flag. In [[],1] the inner open
    // sets it again; without this reset the 1 would count as a first item and lose its comma.
    isFirstItem_ = false;
    encodeToken('}');
}
void XKJsonEncoder::openArray() {
    isFirstItem_ = true;
    encodeToken('[');
}
void XKJsonEncoder::closeArray() {
    isFirstItem_ = false;
    encodeToken(']');
}

void XKJsonEncoder::encodeExplicitTypeName(std::string_view name) {
    // Writes no comma itself, so it must directly follow openObject. Clearing the flag makes the
    // first property after it start with a comma.
    isFirstItem_ = false;
    encodeToken('"');
    encodedData_ += "_explicitType";
    encodeToken('"');
    encodeToken(':');
    encodeToken('"');
    encodedData_ += name;
    encodeToken('"');
}

void XKJsonEncoder::encodeKey(const XKPropertyKey& key) {
    // Names are identifiers and go out as they are; a dictionary key holding a quote, a backslash
    // or a control byte is escaped so that the text stays JSON.
    bool plain = true;
    // The unsigned cast matters where char is signed: bytes of non-ASCII names would be negative
    // there and be mistaken for control bytes. Such names go out as raw UTF-8, unlike string
    // values.
    for (char c : key.name) plain = plain && c != '"' && c != '\\' && static_cast<unsigned char>(c) >= 0x20;
    if (!plain) {
        xkjson::appendQuotedUTF8(encodedData_, key.name);
        return;
    }
    encodedData_ += '"';
    encodedData_ += key.name;
    // The class is joined to the name inside the quotes: name items with class Foo gives
    // "items#Foo", the form the decoder splits at the '#'.
    if (key.hasClassName()) {
        encodedData_ += '#';
        encodedData_ += key.className;
    }
    encodedData_ += '"';
}

void XKJsonEncoder::encodeObject(const Value& v, const XKPropertyKey& key) {
    // The prefix must come before the value, because opening a nested container sets the
    // first-item flag again.
    encodePrefixForKey(key);
    xkEncodeValue(*this, v);
}
void XKJsonEncoder::encodeArray(const Value& v, const XKPropertyKey& key) { encodeObject(v, key); }
// This and the keyed overloads below pair the prefix with their bare form. The bare forms write
// neither comma nor key, so inside a container the keyed ones keep the text well separated.
void XKJsonEncoder::encodeDouble(double v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeDouble(v);
}
void XKJsonEncoder::encodeFloat(float v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeFloat(v);
}
void XKJsonEncoder::encodeInteger(std::int32_t v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeInteger(v);
}
void XKJsonEncoder::encodeUnsignedInteger(std::uint32_t v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeUnsignedInteger(v);
}
void XKJsonEncoder::encodeLongLong(std::int64_t v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeLongLong(v);
}
void XKJsonEncoder::encodeUnsignedLongLong(std::uint64_t v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeUnsignedLongLong(v);
}
void XKJsonEncoder::encodeUTF8String(std::string_view v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeUTF8String(v);
}
void XKJsonEncoder::encodeUnicodeString(std::u16string_view v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeUnicodeString(v);
}
void XKJsonEncoder::encodeBoolean(bool v, const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeBoolean(v);
}
void XKJsonEncoder::encodeNull(const XKPropertyKey& key) {
    encodePrefixForKey(key);
    encodeNull();
}

void XKJsonEncoder::encodeObject(const Value& v) { xkEncodeValue(*this, v); }
void XKJsonEncoder::encodeDouble(double v) { xkjson::appendDouble(encodedData_, v); }
// Widening a float is exact, and the three-decimal form hides its binary tail: 0.1f is written
// 0.100.
void XKJsonEncoder::encodeFloat(float v) { encodeDouble(static_cast<double>(v)); }
void XKJsonEncoder::encodeInteger(std::int32_t v) {
    char buf[16];
    // to_chars adds no terminator, so the returned end pointer marks the length. An int32 needs at
    // most 11 characters, and the 64-bit forms below at most 20.
    encodedData_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonEncoder::encodeUnsignedInteger(std::uint32_t v) {
    char buf[16];
    encodedData_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonEncoder::encodeLongLong(std::int64_t v) {
    char buf[24];
    encodedData_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonEncoder::encodeUnsignedLongLong(std::uint64_t v) {
    char buf[24];
    encodedData_.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
}
void XKJsonEncoder::encodeUTF8String(std::string_view v) { xkjson::appendQuotedUTF8(encodedData_, v); }
void XKJsonEncoder::encodeUnicodeString(std::u16string_view v) { xkjson::appendQuotedUTF16(encodedData_, v); }
void XKJsonEncoder::encodeBoolean(bool v) { encodedData_ += v ? "true" : "false"; }
void XKJsonEncoder::encodeNull() { encodedData_ += "null"; }
// The text goes out unquoted and unescaped with no separator, so the caller must pass a complete
// JSON literal.
void XKJsonEncoder::encodeKeyword(std::string_view v) { encodedData_ += v; }
