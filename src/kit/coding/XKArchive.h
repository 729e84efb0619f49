#pragma once
// The lighter object coding for archive files: a pull tokenizer over JSON bytes, a writer, and
// per-class descriptors that say which JSON member feeds which declared property. Its two tables,
// the class map (short type names to class names) and the archive descriptors (per class, member
// names to property names), are read at launch from the bundle resources "ArchiveClassMap" and
// "ArchiveDescriptors". Reading errors are logged and reading goes on; nothing is raised.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/coding/XKCStringPool.h"
#include "kit/coding/XKGeometryTypes.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Value.h"

class XKJsonInputStream;
class XKJsonOutputStream;
class XKArchiveClassDescriptor;

// A member read ahead of its object's class.
struct XKKeyValueTuple {
    std::string key;
    platform::Value value;
};

class XKArchiveDescriptor {
public:
    virtual ~XKArchiveDescriptor() = default;
    const platform::ClassInfo* clientClass() const { return clientClass_; }

    // Loaders of the two bundle resources (class map first).
    static void loadClassMapData(std::string_view json);
    static void loadArchiveDescriptorData(std::string_view json);
    // Reads both resources from the main bundle.
    static void loadBundleResources();
    static XKCStringBiDictionary& classMap();
    static XKCStringDictionary<std::shared_ptr<XKArchiveClassDescriptor>>& archiveDescriptors();
    static XKCStringPool& sharedStringPool();

protected:
    const platform::ClassInfo* clientClass_ = nullptr;
};

class XKArchivePropertyDescriptor : public XKArchiveDescriptor {
public:
    using DecodeBlock = std::function<void(platform::Object&, XKJsonInputStream&)>;
    using EncodeBlock = std::function<void(const platform::Object&, XKJsonOutputStream&)>;
    using SetBlock = std::function<void(platform::Object&, const platform::Value&)>;

    // Nothing when the class declares no property of that name.
    static std::shared_ptr<XKArchivePropertyDescriptor> make(const platform::ClassInfo* cls, std::string_view propertyName,
                                                             std::string_view archiveName);

    const char* propertyName() const { return propertyName_; }
    const char* archiveName() const { return archiveName_; }
    char dataType() const { return property_->dataType(); }
    const XKPropertyDescriptor& property() const { return *property_; }
    const platform::ClassInfo* propertyClass() const;
    std::string description() const;

    // Writes ",", the member name, ":" and the value; answers whether it wrote a member.
    bool encodePropertyForObject(const platform::Object& object, XKJsonOutputStream& stream, bool isFirstProperty) const;
    void setValue(const platform::Value& value, platform::Object& object) const;
    void decodeValueForObject(platform::Object& object, XKJsonInputStream& stream) const;

    // For member types the descriptor does not read or write itself.
    DecodeBlock decodeBlock;
    EncodeBlock encodeBlock;
    SetBlock setBlock;

private:
    const char* propertyName_ = nullptr;
    const char* archiveName_ = nullptr;
    const XKPropertyDescriptor* property_ = nullptr;
};

class XKArchiveClassDescriptor : public XKArchiveDescriptor {
public:
    // The descriptor of a class, made on first request from its inherited entries alone.
    static std::shared_ptr<XKArchiveClassDescriptor> archiveClassDescriptorForClass(const platform::ClassInfo* cls);
    // Reads "ClassName": { member: property, ... } from the stream; null when there is no name.
    static std::shared_ptr<XKArchiveClassDescriptor> decodeClassDescriptor(XKJsonInputStream& stream);

    const char* className() const { return className_; }
    const std::vector<std::shared_ptr<XKArchivePropertyDescriptor>>& propertyDescriptors() const { return list_; }
    // The descriptor for a member name; a missing one is made from the member name turned into a
    // property name, when the class has that property.
    const XKArchivePropertyDescriptor* propertyDescriptorForKeyName(std::string_view memberName);
    void setTupleValue(const XKKeyValueTuple& tuple, platform::Object& object);
    // Reads one member (name, ":" and value) into the object; members without a property are skipped.
    void decodeValueForObject(platform::Object& object, XKJsonInputStream& stream);

    void decodePropertyDescriptorsFromJsonStream(XKJsonInputStream* stream);

private:
    void setClassName(std::string_view name);
    void add(std::shared_ptr<XKArchivePropertyDescriptor> d);

    const char* className_ = nullptr;
    std::mutex mutex_;
    std::vector<std::shared_ptr<XKArchivePropertyDescriptor>> list_;
    std::vector<std::pair<const char*, std::shared_ptr<XKArchivePropertyDescriptor>>> map_;
};

class XKJsonStream {
public:
    virtual ~XKJsonStream() = default;
};

class XKJsonInputStream : public XKJsonStream {
public:
    static constexpr std::int32_t kTokenEOF = 4;
    static constexpr std::int32_t kTokenString = 34;
    static constexpr std::int32_t kTokenNumber = 48;
    static constexpr std::int32_t kTokenTrue = 256;
    static constexpr std::int32_t kTokenFalse = 257;
    static constexpr std::int32_t kTokenNull = 258;
    static constexpr std::int32_t kTokenBad = 255;
    static std::string tokenName(std::int32_t token);

    explicit XKJsonInputStream(std::string data);

    std::uint32_t position() const { return position_; }
    std::uint32_t lineNumber() const { return lineNumber_; }
    std::string_view bytes() const { return data_; }
    std::uint32_t seek(std::uint32_t position);

    std::int32_t nextToken();
    std::int32_t peekToken();
    std::int32_t decodeToken(std::int32_t expected);
    std::int32_t expectToken(std::int32_t expected, std::int32_t found);

    // Values: objects named by a first or later "_explicitType" (registered classes only),
    // dictionaries, arrays, strings, numbers (doubles), booleans, null. Nothing is a null Value.
    platform::Value decodeRootObject();
    platform::Value decodeValue();
    platform::Value decodeObject() { return decodeObjectForProperty(nullptr); }
    platform::Value decodeObjectForProperty(const XKArchivePropertyDescriptor* descriptor);
    platform::Value decodeArray(const platform::ClassInfo* elementClass = nullptr);
    platform::Value decodeDictionary();
    platform::Value decodeString();
    platform::Value decodeNumber();
    platform::Value decodeNull();
    // A string value (null gives an empty text); escapes decoded, ill-formed bytes as U+FFFD.
    std::string decodeStringWithBuffer();
    // The bytes between quotes, raw; empty after an error.
    std::string_view decodeKey();
    double decodeDouble();
    float decodeFloat();
    std::int32_t decodeInt();
    std::uint32_t decodeUnsignedInt();
    std::int64_t decodeLongLong();
    std::uint64_t decodeUnsignedLongLong();
    // [x,y], [width,height] and [[x,y],[width,height]].
    CGPoint decodeCGPoint();
    CGSize decodeCGSize();
    CGRect decodeCGRect();

    void decodeCStringBiDictionary(XKCStringBiDictionary& into);

    // Logs "<message> : line <n>, position <p>, looks like <next ten bytes>" and reading goes on.
    void decodingError(const std::string& message);
    std::string nBytesAfterPosition(std::size_t count, std::uint32_t position) const;
    // MD5 of the bytes from start to end followed by the salt, as 32 upper-case hex digits.
    std::string md5StringWithSalt(std::string_view salt, std::uint32_t start, std::uint32_t end) const;

    // Errors reported so far (also logged).
    std::size_t errorCount() const { return errorCount_; }

private:
    platform::Value readObjectBody(const platform::ClassInfo* cls, std::vector<XKKeyValueTuple> pending, bool opened, bool closed);
    void skipValue() { (void)decodeValue(); }
    bool enter();

    std::string data_;
    std::uint32_t position_ = 0;
    std::uint32_t lineNumber_ = 1;
    std::uint32_t depth_ = 0;
    std::size_t errorCount_ = 0;
};

class XKJsonOutputStream : public XKJsonStream {
public:
    const std::string& outputData() const { return out_; }
    bool prettyPrint() const { return prettyPrint_; }
    void setPrettyPrint(bool on) { prettyPrint_ = on; }

    void encodeToken(char token);
    void encodeKey(std::string_view key);  // between quotes, unescaped
    void encodeKeyword(std::string_view word);
    void encodeDouble(double v);
    void encodeFloat(float v) { encodeDouble(static_cast<double>(v)); }
    void encodeInteger(std::int32_t v);
    void encodeUnsignedInteger(std::uint32_t v);
    void encodeLongLong(std::int64_t v);
    void encodeUnsignedLongLong(std::uint64_t v);
    void encodeUnicodeString(std::string_view utf8);
    void encodeCGPoint(const CGPoint& p);
    void encodeCGSize(const CGSize& s);
    void encodeCGRect(const CGRect& r);
    // Objects with "_explicitType" (their nearest mapped class) and their archive members; arrays,
    // dictionaries, strings, numbers in their own text form (booleans 1 or 0), null, dates.
    void encodeObject(const platform::Value& value);
    void indent();

private:
    void encodeTypedObject(const platform::Object& object);
    std::string out_;
    int indentLevel_ = 0;
    bool prettyPrint_ = false;
};
