#pragma once
// The coding's delegates: what typed objects, dictionaries, arrays and the null sink do with each
// decoder report, and the entry points that decode JSON into dynamic values or typed objects.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/coding/XKDecoder.h"
#include "platform/Error.h"
#include "platform/Object.h"
#include "platform/Value.h"

class XKClassDescriptor;

// A typed object as a delegate: members go through its class descriptor to its properties.
// A class that derives from XKDecoderDelegate as well answers for itself instead.
class XKObjectDelegate : public XKDecoderDelegate {
public:
    explicit XKObjectDelegate(platform::ObjectPtr object, bool pending = false);
    const platform::ObjectPtr& object() const { return object_; }
    // True when the object was made for a member and is set on its owner at the close.
    bool pending() const { return pending_; }

    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseObject(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseArray(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;
    void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) override;
    void didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) override;
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) override;
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) override;
    void didParseVariableName(XKDecoder&, std::string_view, const platform::Value&, const XKPropertyKey&) override;
    std::string_view keyNameForEncodedName(std::string_view name) override;
    std::string_view encodedNameForKeyName(std::string_view name) override;
    platform::Value decodedValue() const override { return platform::Value(object_); }

private:
    XKClassDescriptor* descriptor();
    platform::ObjectPtr object_;
    XKClassDescriptor* descriptor_ = nullptr;
    bool pending_;
};

// A dictionary being decoded. Keys stay wire names; a null member is kept as a null entry in
// server data and leaves no entry in a configuration; a late
// "_explicitType" turns the dictionary into an instance of the class it names.
class XKDictionaryDelegate : public XKDecoderDelegate {
public:
    XKDictionaryDelegate() = default;  // the dictionary is made at the first member
    explicit XKDictionaryDelegate(platform::Dictionary initial)
        : value_(std::move(initial)), dict_(&value_.mutableDictionary()) {}
    const platform::Dictionary& dictionary() { return dict(); }
    bool isEmptied() const { return dict_ == nullptr && value_.isNull(); }

    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseObject(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseArray(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;
    void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) override;
    void didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) override;
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) override;
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) override;
    void didParseVariableName(XKDecoder&, std::string_view, const platform::Value&, const XKPropertyKey&) override;
    // A copy, so that value_ stays unshared and dict_ valid.
    platform::Value decodedValue() const override { return dict_ ? platform::Value(*dict_) : platform::Value(platform::Dictionary()); }
    platform::Value takeDecodedValue() override;

private:
    void store(std::string_view name, platform::Value v);
    platform::Dictionary& dict() {
        if (!dict_) {
            dict_ = &value_.mutableDictionary();
            dict_->reserve(8);
        }
        return *dict_;
    }
    platform::Value value_;
    platform::Dictionary* dict_ = nullptr;
};

// An array collecting its elements.
class XKArrayDelegate : public XKDecoderDelegate {
public:
    XKArrayDelegate() = default;  // the array is made at the first element
    // Elements without a class of their own become `elementClass` when given (typed arrays).
    explicit XKArrayDelegate(platform::Array initial, const platform::ClassInfo* elementClass = nullptr) : elementClass_(elementClass) {
        if (!initial.empty()) {
            value_ = platform::Value(std::move(initial));
            array_ = &value_.mutableArray();
        }
    }
    const platform::Array& array() { return arr(); }
    bool isEmptied() const { return array_ == nullptr && value_.isNull(); }
    void reset(const platform::ClassInfo* elementClass) { elementClass_ = elementClass; }

    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseObject(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseArray(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;
    void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) override;
    void didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) override;
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) override;
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) override;
    void didParseVariableName(XKDecoder&, std::string_view, const platform::Value&, const XKPropertyKey&) override;
    platform::Value decodedValue() const override { return array_ ? platform::Value(*array_) : platform::Value(platform::Array()); }
    platform::Value takeDecodedValue() override;

private:
    platform::Array& arr() {
        if (!array_) {
            array_ = &value_.mutableArray();
            array_->reserve(4);
        }
        return *array_;
    }
    platform::Value value_;
    platform::Array* array_ = nullptr;
    const platform::ClassInfo* elementClass_ = nullptr;
};

// Reads and drops a whole subtree.
class XKNullDelegate : public XKDecoderDelegate {
public:
    XKDelegatePtr willOpenObjectForKey(XKDecoder& d, const XKPropertyKey&) override { return d.currentDelegate(); }
    XKDelegatePtr willOpenArrayForKey(XKDecoder& d, const XKPropertyKey&) override { return d.currentDelegate(); }
};

// The delegate that fills a value in place: a typed object (itself when it is a delegate), a
// dictionary or an array (copies); null for other kinds.
XKDelegatePtr xkDelegateForValue(const platform::Value& value, bool pending = false);
// The delegate of a new object for a member: the key's class when it names a registered class that
// can be made, else `cls`, else a dictionary. Never makes a class that is not registered.
XKDelegatePtr xkCreateObjectDelegate(const XKPropertyKey& key, const platform::ClassInfo* cls);
XKDelegatePtr xkCreateObjectDelegate(XKDecoder& decoder, const XKPropertyKey& key, const platform::ClassInfo* cls);
// The root delegates the decoder makes when it was given none.
XKDelegatePtr xkCreateRootObjectDelegate(std::string_view className);
XKDelegatePtr xkCreateArrayDelegate();

// Variable references: the key name of a segment within a value, and the value under it.
std::string_view xkVariableKeyName(const platform::Value& scope, std::string_view segment);
platform::Value xkVariableValue(const platform::Value& scope, std::string_view keyName);

// Members written name:Parent take the named configuration: the configuration layer installs the
// handler, which applies it to the object made (created) or already held for the member, and throws
// XKPropertyException for a name it does not know. Without a handler parent names are not used.
using XKConfigurationHandler =
    std::function<void(const platform::ObjectPtr& object, std::string_view parentName, const XKPropertyKey& key, bool created)>;
void xkSetConfigurationHandler(XKConfigurationHandler handler);

// A registered class made by name (only registered, creatable classes).
platform::ObjectPtr xkCreateRegisteredInstance(std::string_view className);

struct XKDecodeOptions {
    bool useConfigurationSemantics = false;  // server data is read without variables
    std::uint32_t maxDepth = XKDecoder::kDefaultMaxDepth;
    std::string filename;
};

// Decodes JSON into dynamic values (objects named by a registered "_explicitType" become typed
// objects). Throws XKCodingException on bad input.
platform::Value xkDecodeJsonValue(std::string_view json, const XKDecodeOptions& options = {});
// The same, reporting bad input as an error object in the domain "XKDecodingException" or
// "XKPropertyException", with the reason as its description.
std::optional<platform::Value> xkDecodeJsonValue(std::string_view json, platform::Error* error, const XKDecodeOptions& options = {});
// Decodes a JSON object into an existing typed object (members present change, others stay).
void xkDecodeJsonInto(std::string_view json, const platform::ObjectPtr& object, const XKDecodeOptions& options = {});
