#pragma once
// Writers of the object coding. Values, dictionaries, arrays and typed objects describe themselves
// to an encoder (xkEncodeValue); XKJsonEncoder turns that into compact JSON.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/coding/XKDecoder.h"
#include "platform/Object.h"
#include "platform/Value.h"

class XKEncoder {
public:
    XKEncoder() = default;
    virtual ~XKEncoder() = default;
    XKEncoder(const XKEncoder&) = delete;
    XKEncoder& operator=(const XKEncoder&) = delete;

    const std::string& encodedData() const { return encodedData_; }
    // Encodes one root value and answers the bytes written so far.
    const std::string& encodeRootObject(const platform::Value& value);

    virtual void openObject() {}
    virtual void closeObject() {}
    virtual void openArray() {}
    virtual void closeArray() {}
    virtual void encodeExplicitTypeName(std::string_view) {}
    virtual void encodeKey(const XKPropertyKey&) {}

    // Keyed values; a key without a name (array elements) writes no key.
    virtual void encodeObject(const platform::Value&, const XKPropertyKey&) {}
    virtual void encodeArray(const platform::Value&, const XKPropertyKey&) {}
    virtual void encodeDouble(double, const XKPropertyKey&) {}
    virtual void encodeFloat(float, const XKPropertyKey&) {}
    virtual void encodeInteger(std::int32_t, const XKPropertyKey&) {}
    virtual void encodeUnsignedInteger(std::uint32_t, const XKPropertyKey&) {}
    virtual void encodeLongLong(std::int64_t, const XKPropertyKey&) {}
    virtual void encodeUnsignedLongLong(std::uint64_t, const XKPropertyKey&) {}
    virtual void encodeUTF8String(std::string_view, const XKPropertyKey&) {}
    virtual void encodeUnicodeString(std::u16string_view, const XKPropertyKey&) {}
    virtual void encodeBoolean(bool, const XKPropertyKey&) {}
    virtual void encodeNull(const XKPropertyKey&) {}

    // Bare values.
    virtual void encodeObject(const platform::Value&) {}
    virtual void encodeDouble(double) {}
    virtual void encodeFloat(float) {}
    virtual void encodeInteger(std::int32_t) {}
    virtual void encodeUnsignedInteger(std::uint32_t) {}
    virtual void encodeLongLong(std::int64_t) {}
    virtual void encodeUnsignedLongLong(std::uint64_t) {}
    virtual void encodeUTF8String(std::string_view) {}
    virtual void encodeUnicodeString(std::u16string_view) {}
    virtual void encodeBoolean(bool) {}
    virtual void encodeNull() {}
    virtual void encodeKeyword(std::string_view) {}

protected:
    std::string encodedData_;
};

// A typed object that writes itself in its own way instead of through its class descriptor.
class XKEncoding {
public:
    virtual ~XKEncoding() = default;
    virtual void encodeWithEncoder(XKEncoder& encoder) const = 0;
};

// How each kind of value writes itself: null as the keyword, booleans, integers (64-bit), doubles,
// strings, dates (through the shared date formatter), arrays, dictionaries in their order, and
// typed objects as "_explicitType" first and then the properties their class's map names.
void xkEncodeValue(XKEncoder& encoder, const platform::Value& value);
void xkEncodeObject(XKEncoder& encoder, const platform::Object& object);

class XKJsonEncoder : public XKEncoder {
public:
    // The compact JSON of a value.
    static std::string jsonEncodedData(const platform::Value& value);

    void openObject() override;
    void closeObject() override;
    void openArray() override;
    void closeArray() override;
    void encodeExplicitTypeName(std::string_view name) override;
    void encodeKey(const XKPropertyKey& key) override;

    void encodeObject(const platform::Value& v, const XKPropertyKey& key) override;
    void encodeArray(const platform::Value& v, const XKPropertyKey& key) override;
    void encodeDouble(double v, const XKPropertyKey& key) override;
    void encodeFloat(float v, const XKPropertyKey& key) override;
    void encodeInteger(std::int32_t v, const XKPropertyKey& key) override;
    void encodeUnsignedInteger(std::uint32_t v, const XKPropertyKey& key) override;
    void encodeLongLong(std::int64_t v, const XKPropertyKey& key) override;
    void encodeUnsignedLongLong(std::uint64_t v, const XKPropertyKey& key) override;
    void encodeUTF8String(std::string_view v, const XKPropertyKey& key) override;
    void encodeUnicodeString(std::u16string_view v, const XKPropertyKey& key) override;
    void encodeBoolean(bool v, const XKPropertyKey& key) override;
    void encodeNull(const XKPropertyKey& key) override;

    void encodeObject(const platform::Value& v) override;
    void encodeDouble(double v) override;
    void encodeFloat(float v) override;
    void encodeInteger(std::int32_t v) override;
    void encodeUnsignedInteger(std::uint32_t v) override;
    void encodeLongLong(std::int64_t v) override;
    void encodeUnsignedLongLong(std::uint64_t v) override;
    void encodeUTF8String(std::string_view v) override;
    void encodeUnicodeString(std::u16string_view v) override;
    void encodeBoolean(bool v) override;
    void encodeNull() override;
    void encodeKeyword(std::string_view v) override;

    void encodeToken(char token);
    void encodePrefixForKey(const XKPropertyKey& key);
    void indent();

    // Off in every text the client writes; the archive stream shares the layout.
    void setPrettyPrint(bool on) { prettyPrint_ = on; }

private:
    int indentLevel_ = 0;
    bool isFirstItem_ = false;
    bool prettyPrint_ = false;
};

// Shared text forms of the JSON writers.
namespace xkjson {
// "%.3f"; a value that is not finite is written null, which every reader accepts.
void appendDouble(std::string& out, double v);
// A quoted string: " \ / and the control escapes b t n f r, other units below 0x80 raw, every unit
// from 0x80 up as \uXXXX with upper-case digits. Ill-formed UTF-8 is written as U+FFFD.
void appendQuotedUTF8(std::string& out, std::string_view utf8);
void appendQuotedUTF16(std::string& out, std::u16string_view units);
}  // namespace xkjson
