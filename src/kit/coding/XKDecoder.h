#pragma once
// The streaming decoder of the object coding: it walks the bytes once and reports what it meets to
// a stack of delegates, which build typed objects or dynamic values as they go.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"

class XKDecoder;
namespace platform {
class ClassInfo;
}
class XKDecoderDelegate;
using XKDelegatePtr = std::shared_ptr<XKDecoderDelegate>;

// The exceptions the object coding raises: name() is "XKDecodingException" (malformed input) or
// "XKPropertyException" (a conversion a member cannot take); what() is the reason.
class XKCodingException : public std::runtime_error {
public:
    XKCodingException(std::string name, std::string reason) : std::runtime_error(std::move(reason)), name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    std::string reason() const { return what(); }

private:
    std::string name_;
};
struct XKDecodingException : XKCodingException {
    explicit XKDecodingException(std::string reason) : XKCodingException("XKDecodingException", std::move(reason)) {}
};
struct XKPropertyException : XKCodingException {
    explicit XKPropertyException(std::string reason) : XKCodingException("XKPropertyException", std::move(reason)) {}
};

// The key of a member, valid during one callback. An absent field has a null data() pointer.
struct XKPropertyKey {
    std::string_view name;          // mapped by the current delegate's keyNameForEncodedName
    std::string_view elementIndex;  // text between [ and ] at the end of the written name
    std::string_view className;     // after '#', or the object's mapped "_explicitType"
    std::string_view parentName;    // after ':'
    std::span<const std::string_view> flags;  // after each ','

    static bool present(std::string_view s) { return s.data() != nullptr; }
    bool hasName() const { return present(name); }
    bool hasClassName() const { return present(className) && !className.empty(); }
    static XKPropertyKey named(std::string_view n) {
        XKPropertyKey k;
        k.name = n;
        return k;
    }
};

// Decoder callbacks. Every operation has a default; objects, dictionaries and arrays answer them
// through the coding's own delegates (XKValueCoding.h).
class XKDecoderDelegate {
public:
    virtual ~XKDecoderDelegate() = default;

    // Root: the delegate for the root's members (default: the current delegate itself).
    virtual XKDelegatePtr decoderWillOpenRootObject(XKDecoder& d);
    virtual void didCloseRootObject(XKDecoder&, const XKDelegatePtr&) {}
    virtual XKDelegatePtr decoderWillOpenRootArray(XKDecoder& d);
    virtual void didCloseRootArray(XKDecoder&, const XKDelegatePtr&) {}

    // Nested: the delegate for the members or elements, or null to keep delivering to this one.
    virtual XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) { return nullptr; }
    virtual void didCloseObject(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) {}
    virtual void didOpenObjectForKey(XKDecoder&, const XKPropertyKey&) {}
    virtual void willCloseObjectForKey(XKDecoder&, const XKPropertyKey&) {}
    virtual XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) { return nullptr; }
    virtual void didCloseArray(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) {}
    virtual void didOpenArrayForKey(XKDecoder&, const XKPropertyKey&) {}
    virtual void willCloseArrayForKey(XKDecoder&, const XKPropertyKey&) {}

    // Values. Strings arrive as UTF-8.
    virtual void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) {}
    virtual void didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) {}
    virtual void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) {}
    virtual void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) {}
    // A variable reference ($a.b.c): `object` is the value reached by the leading segments (the
    // root for a single segment) and `name` the last segment, mapped by that value's naming.
    virtual void didParseVariableName(XKDecoder&, std::string_view, const platform::Value&, const XKPropertyKey&) {}

    virtual std::string_view nameForExplicitTypeName(std::string_view name);
    virtual std::string_view keyNameForEncodedName(std::string_view name) { return name; }
    virtual std::string_view encodedNameForKeyName(std::string_view name) { return name; }

    // Sent once after decoding to delegates that ask for it.
    virtual bool wantsAwakeFromDecoder() const { return false; }
    virtual void awakeFromDecoder(XKDecoder&) {}

    // The value this delegate stands for: a typed object, a dictionary, an array, or null.
    virtual platform::Value decodedValue() const { return {}; }
    // Hands the value over at the close of its object or array (may move it out).
    virtual platform::Value takeDecodedValue() { return decodedValue(); }
};

// The format-neutral base: delegate stack, position, line number and error reporting.
class XKDecoder {
public:
    static constexpr std::uint32_t kDefaultMaxDepth = 512;

    // The bytes must outlive the decoder.
    explicit XKDecoder(std::string_view data, XKDelegatePtr rootDelegate = nullptr);
    // Owns the bytes.
    explicit XKDecoder(std::string&& data, XKDelegatePtr rootDelegate = nullptr);
    virtual ~XKDecoder();
    XKDecoder(const XKDecoder&) = delete;
    XKDecoder& operator=(const XKDecoder&) = delete;

    // Reads a whole file; a file that cannot be read gives no data.
    static std::string readFile(const std::string& path);

    // Decodes once and answers the root delegate. Throws XKCodingException on bad input.
    XKDelegatePtr decode();

    void pushDelegate(XKDelegatePtr d);
    XKDelegatePtr popDelegate();
    // The delegate that receives the next callback (shared by the stack), or null.
    XKDelegatePtr currentDelegate() const { return stack_.empty() ? nullptr : stack_.back(); }
    const XKDelegatePtr& rootDelegate() const { return root_; }
    std::string_view decodingData() const { return data_; }
    std::uint32_t position() const { return position_; }
    std::uint32_t lineNumber() const { return lineNumber_; }
    void setFilename(std::string f) { filename_ = std::move(f); }
    const std::string& filename() const { return filename_; }
    void* context() const { return context_; }
    void setContext(void* c) { context_ = c; }
    void setMaxDepth(std::uint32_t depth) { maxDepth_ = depth; }

    // Delegates for nested containers, reused once their object or array has been handed over.
    XKDelegatePtr makeDictionaryDelegate();
    XKDelegatePtr makeArrayDelegate(const platform::ClassInfo* elementClass = nullptr);

    // Raises XKDecodingException with "<message> : file <filename>, line <line>".
    [[noreturn]] void decodingError(const std::string& message) const;

protected:
    virtual void parseRoot() {}
    void setRootDelegate(XKDelegatePtr d) { root_ = std::move(d); }

    std::string owned_;
    std::string_view data_;
    const char* bytes_ = nullptr;
    std::uint32_t byteLength_ = 0;
    std::uint32_t position_ = 0;
    std::uint32_t lineNumber_ = 1;
    std::uint32_t depth_ = 0;
    std::uint32_t maxDepth_ = kDefaultMaxDepth;
    std::string filename_;
    void* context_ = nullptr;
    XKDelegatePtr root_;
    XKDecoderDelegate* current_ = nullptr;  // stack_.back(), without touching its count
    std::vector<XKDelegatePtr> stack_;
    std::vector<XKDelegatePtr> awaking_;
    std::vector<XKDelegatePtr> spareDictionaries_;
    std::vector<XKDelegatePtr> spareArrays_;
    void recycle(XKDelegatePtr& closed);
};

// The JSON dialect: comments, keys with name[index]#Class:parent,flags, a first "_explicitType"
// member, and (with configuration semantics) "$a.b.c" variable references.
class XKJsonDecoder : public XKDecoder {
public:
    explicit XKJsonDecoder(std::string_view data, XKDelegatePtr rootDelegate = nullptr);
    explicit XKJsonDecoder(std::string&& data, XKDelegatePtr rootDelegate = nullptr);

    // A decoder of a whole file, named in its error texts; a file that cannot be read gives no data.
    static std::unique_ptr<XKJsonDecoder> withContentsOfFile(const std::string& path, XKDelegatePtr rootDelegate = nullptr);

    bool useConfigurationSemantics() const { return useConfigurationSemantics_; }
    void setUseConfigurationSemantics(bool on) { useConfigurationSemantics_ = on; }

    // The key of the encrypted configuration files: 64 characters built at run time.
    static std::string getJsonAESKey();

    // Token values.
    static constexpr std::int32_t kTokenNone = 0;
    static constexpr std::int32_t kTokenEOF = 4;
    static constexpr std::int32_t kTokenString = '"';
    static constexpr std::int32_t kTokenNumber = '0';
    static constexpr std::int32_t kTokenFalse = ('f' << 24) | ('a' << 16) | ('l' << 8) | 's';
    static constexpr std::int32_t kTokenNull = ('n' << 24) | ('u' << 16) | ('l' << 8) | 'l';
    static constexpr std::int32_t kTokenTrue = ('t' << 24) | ('r' << 16) | ('u' << 8) | 'e';
    static constexpr std::int32_t kTokenBad = 255;
    static std::string tokenName(std::int32_t token);

protected:
    void parseRoot() override;

private:
    std::int32_t peekToken();
    std::int32_t nextToken();
    void expectToken(std::int32_t expected);
    void expectToken(std::int32_t expected, std::int32_t found);
    void parseObjectForKey(const XKPropertyKey& key, bool isRoot);
    void parseArrayForKey(const XKPropertyKey& key, bool isRoot);
    void parseKeyValuePair();
    void parseValueForKey(const XKPropertyKey& key);
    std::optional<std::string_view> parseExplicitType();
    void parseStringForKey(const XKPropertyKey& key);
    void parseVariableForKey(const XKPropertyKey& key);
    void parseNumberForKey(const XKPropertyKey& key);
    void enter();
    void leave() { --depth_; }

    std::int32_t currentToken_ = kTokenNone;
    bool useConfigurationSemantics_ = true;
    std::string buffer_;  // strings with escapes or repaired bytes
};

// Reads a number the way the dialect does: from a '-', '.' or digit, the longest prefix that forms
// a decimal or hexadecimal number, "inf", "infinity" or "nan" after the sign. Never reads past
// `end` and ignores the process locale. Answers the count of bytes read (0 when none).
std::size_t xkParseNumber(const char* begin, const char* end, double& out);
