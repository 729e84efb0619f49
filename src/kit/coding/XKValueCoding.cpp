/*
 * Builds values from decoder events through a stack of delegates, one kind each for typed objects,
 * dictionaries and arrays. When a nested object or array opens, the current delegate picks the
 * child that will collect it; when it closes, the parent takes the child's value with
 * takeDecodedValue and stores it. Typed objects are written through their class descriptor as
 * events arrive, while dictionaries and arrays collect a Value that is handed over at the end. The
 * entry points at the bottom set up a JSON decoder and start this exchange. The configuration
 * handler is shared by the whole process and guarded by a mutex.
 */
#include "kit/coding/XKValueCoding.h"

#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKJsonValueReader.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include <mutex>
#include <set>
#include <string>

#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::Value;

namespace {
std::mutex& configurationMutex() {
    // Deliberately never deleted, like the slot below, so decoding during static destruction still
    // finds a live mutex and handler.
    static std::mutex* m = new std::mutex();
    return *m;
}
XKConfigurationHandler& configurationSlot() {
    static XKConfigurationHandler* h = new XKConfigurationHandler();
    return *h;
}
// Offers an object to the installed handler, provided its key carries a non-empty parent name. The
// created flag separates a new instance (true) from one the owner already held (false).
void applyConfiguration(const platform::ObjectPtr& object, const XKPropertyKey& key, bool created) {
    if (!object || !XKPropertyKey::present(key.parentName) || key.parentName.empty()) return;
    XKConfigurationHandler handler;
    {
        // The handler is copied under the lock and called after it is released. Calling it while
        // locked would deadlock a handler that decodes further objects or installs another
        // handler.
        std::lock_guard lock(configurationMutex());
        handler = configurationSlot();
    }
    if (handler) handler(object, key.parentName, key, created);
}

// A class a configuration names that no registered class has would otherwise just leave its part
// of the screen out: said once per name. Server data names classes the client may not mirror yet.
void noteUnknownClass(const XKDecoder& d, std::string_view className) {
    const auto* json = dynamic_cast<const XKJsonDecoder*>(&d);
    // Plain server data passes through here silently; the warning is limited to JSON decoders with
    // configuration semantics.
    if (!json || !json->useConfigurationSemantics() || className.empty()) return;
    if (platform::ClassRegistry::shared().find(std::string(className))) return;
    xkNoteUnknownConfigurationClass(className, d.filename());
}

bool sameObject(const Value& a, const Value& b) { return a.isObject() && b.isObject() && a.object() == b.object(); }
}  // namespace

// The set of reported names lasts for the whole process, so a name met in two files is logged with
// the first file only. The precision argument in the format is needed because a string_view need
// not end in a zero byte.
void xkNoteUnknownConfigurationClass(std::string_view className, const std::string& filename) {
    static std::mutex mutex;
    static std::set<std::string, std::less<>> reported;
    std::lock_guard lock(mutex);
    if (reported.insert(std::string(className)).second)
        platform::logWarning("Configuration names the unknown class %.*s (%s)", static_cast<int>(className.size()),
                             className.data(), filename.empty() ? "no file" : filename.c_str());
}

void xkSetConfigurationHandler(XKConfigurationHandler handler) {
    std::lock_guard lock(configurationMutex());
    configurationSlot() = std::move(handler);
}

// Null covers an empty name, an unregistered class and a class whose create() yields nothing;
// callers fall back to a dictionary in each case.
platform::ObjectPtr xkCreateRegisteredInstance(std::string_view className) {
    if (className.empty()) return nullptr;
    const platform::ClassInfo* info = platform::ClassRegistry::shared().find(std::string(className));
    return info ? info->create() : nullptr;
}

XKDelegatePtr xkDelegateForValue(const Value& value, bool pending) {
    switch (value.kind()) {
        case Value::Kind::Object: {
            // An object that is itself a decoder delegate receives its events directly instead of
            // through a descriptor. The cast shares ownership with the value, so the object stays
            // alive while it is on the stack.
            if (auto self = std::dynamic_pointer_cast<XKDecoderDelegate>(value.object())) return self;
            return std::make_shared<XKObjectDelegate>(value.object(), pending);
        }
        case Value::Kind::Dictionary: return std::make_shared<XKDictionaryDelegate>(value.dictionary());
        case Value::Kind::Array: return std::make_shared<XKArrayDelegate>(value.array());
        // Scalars and null have no members to fill, so they get no delegate.
        default: return nullptr;
    }
}

// Without a class name or class, the decoder chooses the dictionary delegate, so a decoder can
// supply its own kind. Otherwise the overload below creates the instance.
XKDelegatePtr xkCreateObjectDelegate(XKDecoder& decoder, const XKPropertyKey& key, const platform::ClassInfo* cls) {
    if (!key.hasClassName() && !cls) return decoder.makeDictionaryDelegate();
    if (key.hasClassName()) noteUnknownClass(decoder, key.className);
    return xkCreateObjectDelegate(key, cls);
}

// The key's class name takes precedence over cls. If that name is not registered, cls is not
// tried: the object is decoded as a plain dictionary. A cls that cannot create an instance is an
// error instead, reported by exception.
XKDelegatePtr xkCreateObjectDelegate(const XKPropertyKey& key, const platform::ClassInfo* cls) {
    platform::ObjectPtr made;
    if (key.hasClassName()) {
        made = xkCreateRegisteredInstance(key.className);
    } else if (cls) {
        made = cls->create();
        if (!made)
            throw XKPropertyException("Nil object created for key " + std::string(key.name) + ", class " + cls->name());
    }
    if (made) {
        // The handler runs before the delegate is returned, hence before members are decoded, so
        // values in the data overwrite what the handler set.
        applyConfiguration(made, key, true);
        return xkDelegateForValue(Value(made), true);
    }
    return std::make_shared<XKDictionaryDelegate>();
}

// The root has no key, so the configuration handler is not run for it, and an unknown class name
// quietly gives a dictionary.
XKDelegatePtr xkCreateRootObjectDelegate(std::string_view className) {
    if (auto made = xkCreateRegisteredInstance(className)) return xkDelegateForValue(Value(made), true);
    return std::make_shared<XKDictionaryDelegate>();
}

XKDelegatePtr xkCreateArrayDelegate() { return std::make_shared<XKArrayDelegate>(); }

// Translates one segment of a variable path into the key name used by the scope. Delegate objects
// use their own mapping, other objects that of their class descriptor; for other scopes,
// dictionaries included, the segment is returned unchanged and still views the caller's text.
std::string_view xkVariableKeyName(const Value& scope, std::string_view segment) {
    if (scope.isObject()) {
        if (auto* d = dynamic_cast<XKDecoderDelegate*>(scope.object().get())) return d->keyNameForEncodedName(segment);
        return XKClassDescriptor::classDescriptorForClass(&scope.object()->classInfo())->sharedKeyNameForEncodedName(segment);
    }
    return segment;
}

// Looks one key up in a scope. With a dictionary holding a = 5, the name "a" gives 5, "b" gives
// null and an empty name gives the whole dictionary. Scalars and arrays have no named members and
// give null.
Value xkVariableValue(const Value& scope, std::string_view keyName) {
    if (keyName.empty()) return scope;
    switch (scope.kind()) {
        case Value::Kind::Dictionary: {
            const Value* v = scope.dictionary().find(keyName);
            return v ? *v : Value();
        }
        case Value::Kind::Object: {
            auto* desc = XKClassDescriptor::classDescriptorForClass(&scope.object()->classInfo());
            const XKPropertyDescriptor* p = desc->propertyDescriptorForKeyName(keyName);
            return p ? p->objectValueForOwner(*scope.object()) : Value();
        }
        default: return Value();
    }
}

// --- typed objects ---------------------------------------------------------------------------

XKObjectDelegate::XKObjectDelegate(platform::ObjectPtr object, bool pending) : object_(std::move(object)), pending_(pending) {}

XKClassDescriptor* XKObjectDelegate::descriptor() {
    // Looked up on first use and then reused, since nearly every event needs it. object_ must not
    // be null here.
    if (!descriptor_) descriptor_ = XKClassDescriptor::classDescriptorForClass(&object_->classInfo());
    return descriptor_;
}

std::string_view XKObjectDelegate::keyNameForEncodedName(std::string_view name) {
    return descriptor()->sharedKeyNameForEncodedName(name);
}
std::string_view XKObjectDelegate::encodedNameForKeyName(std::string_view name) {
    return descriptor()->sharedEncodedNameForKeyName(name);
}

// Chooses who collects an object member. A null result means the class has no such member. Wrapped
// structures go to their wrapper, a current object or dictionary is reused where possible, and
// otherwise a new instance is made.
XKDelegatePtr XKObjectDelegate::willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& key) {
    const XKPropertyDescriptor* p = descriptor()->propertyDescriptorForKeyName(key.name);
    if (!p) return nullptr;
    if (key.hasClassName()) noteUnknownClass(d, key.className);
    if (p->kind() == XKPropertyDescriptor::Kind::Wrapped) return p->wrapperForOwner(*object_, key);
    Value current = p->objectValueForOwner(*object_);
    // A current object wins even when the key names a class: it is kept and updated, so other
    // references to it see the new values.
    if (current.isObject()) {  // filled in place
        applyConfiguration(current.object(), key, false);
        return xkDelegateForValue(current, false);
    }
    // A class name in the key asks for a typed instance, so the current dictionary is then passed
    // over.
    if (current.isDictionary() && !key.hasClassName()) return xkDelegateForValue(current, true);
    // For an array member the class to create is that of its elements, because with an adder the
    // owner itself receives the elements.
    const platform::ClassInfo* cls = p->kind() == XKPropertyDescriptor::Kind::Array ? p->elementClass() : p->propClass();
    return xkCreateObjectDelegate(key, cls);
}

void XKObjectDelegate::didCloseObject(XKDecoder&, const XKDelegatePtr& child, const XKPropertyKey& key) {
    if (!child) return;
    const XKPropertyDescriptor* p = descriptor()->propertyDescriptorForKeyName(key.name);
    if (!p || p->kind() == XKPropertyDescriptor::Kind::Wrapped) return;  // the wrapper has set it
    Value v = child->takeDecodedValue();
    // An object filled in place is already the member's value; setting it again would run the
    // setter for no change. The test is identity, not equality.
    if (p->kind() == XKPropertyDescriptor::Kind::Object && sameObject(v, p->objectValueForOwner(*object_))) return;
    p->setObjectValue(*object_, v);
}

// Chooses who collects an array member; null means the member cannot take an array.
XKDelegatePtr XKObjectDelegate::willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& key) {
    const XKPropertyDescriptor* p = descriptor()->propertyDescriptorForKeyName(key.name);
    if (!p) return nullptr;
    switch (p->kind()) {
        case XKPropertyDescriptor::Kind::Wrapped: return p->wrapperForOwner(*object_, key);
        case XKPropertyDescriptor::Kind::Array: {
            // With an adder, the current delegate stays in charge and elements are delivered to it
            // one by one. didCloseArray recognises this by the handler being this delegate, and
            // then sets nothing.
            if (p->hasAdder()) return d.currentDelegate();
            Value current = p->arrayValueForOwner(*object_);
            // The new delegate is given the member's current elements and appends decoded ones
            // with push_back; didCloseArray then sets the array as a whole.
            return std::make_shared<XKArrayDelegate>(current.isArray() ? current.array() : platform::Array{}, p->elementClass());
        }
        case XKPropertyDescriptor::Kind::Object:
            // A member of any kind of value takes the array whole.
            if (p->propClassName().empty() && !p->propClass()) return std::make_shared<XKArrayDelegate>();
            return nullptr;
        default: return nullptr;
    }
}

void XKObjectDelegate::didCloseArray(XKDecoder&, const XKDelegatePtr& handler, const XKPropertyKey& key) {
    // Besides the adder case, this stops the delegate from taking a value out of itself.
    if (!handler || handler.get() == this) return;
    const XKPropertyDescriptor* p = descriptor()->propertyDescriptorForKeyName(key.name);
    if (p && p->kind() != XKPropertyDescriptor::Kind::Wrapped) p->setArrayValue(*object_, handler->takeDecodedValue());
}

// Scalar events leave conversion to the member's descriptor. Names the class does not have are
// ignored, so data may carry members this class lacks.
void XKObjectDelegate::didParseStringValue(XKDecoder&, std::string_view s, const XKPropertyKey& key) {
    if (const auto* p = descriptor()->propertyDescriptorForKeyName(key.name)) p->setStringValue(*object_, s, key);
}
void XKObjectDelegate::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) {
    if (const auto* p = descriptor()->propertyDescriptorForKeyName(key.name)) p->setNumberValue(*object_, v, key);
}
void XKObjectDelegate::didParseBooleanValue(XKDecoder&, bool b, const XKPropertyKey& key) {
    if (const auto* p = descriptor()->propertyDescriptorForKeyName(key.name)) p->setBooleanValue(*object_, b, key);
}
void XKObjectDelegate::didParseNullValueForKey(XKDecoder&, const XKPropertyKey& key) {
    if (const auto* p = descriptor()->propertyDescriptorForKeyName(key.name)) p->setNullValue(*object_, key);
}
// The descriptor receives the scope object and the name, and does the look-up itself, unlike the
// dictionary and array delegates, which call xkVariableValue.
void XKObjectDelegate::didParseVariableName(XKDecoder&, std::string_view name, const Value& object, const XKPropertyKey& key) {
    if (const auto* p = descriptor()->propertyDescriptorForKeyName(key.name)) p->setValueFromObject(*object_, object, name);
}

// --- dictionaries ----------------------------------------------------------------------------

void XKDictionaryDelegate::store(std::string_view name, Value v) {
    // Storing null removes the key, so a variable that resolves to null also removes an earlier
    // member. Code that must keep a null has to call set directly.
    if (v.isNull()) dict().erase(name);
    else dict().set(std::string(name), std::move(v));
}

// Hands the dictionary over once; the delegate is left empty.
Value XKDictionaryDelegate::takeDecodedValue() {
    // With no dictionary held, the result is an empty dictionary rather than null. The difference
    // matters to a parent dictionary, whose store() would erase the key on null.
    if (!dict_) return Value(platform::Dictionary());
    Value out = std::move(value_);
    value_ = Value();
    dict_ = nullptr;
    return out;
}

XKDelegatePtr XKDictionaryDelegate::willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& key) {
    // Without a class name, a repeated key merges into the object or dictionary already there.
    // With {"a": {"x": 1}} stored, a later "a": {"y": 2} adds to the same member. A class name
    // starts a fresh value, which replaces the old one on closing.
    if (!key.hasClassName()) {
        if (const Value* existing = dict().find(key.name)) {
            if (existing->isObject() || existing->isDictionary()) return xkDelegateForValue(*existing, false);
        }
    }
    return xkCreateObjectDelegate(d, key, nullptr);
}

void XKDictionaryDelegate::didCloseObject(XKDecoder&, const XKDelegatePtr& child, const XKPropertyKey& key) {
    if (child) store(key.name, child->takeDecodedValue());
}

XKDelegatePtr XKDictionaryDelegate::willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& key) {
    // A repeated array key continues from the elements already stored; didCloseArray then writes
    // the result back under the same key.
    if (const Value* existing = dict().find(key.name); existing && existing->isArray())
        return std::make_shared<XKArrayDelegate>(existing->array());
    return d.makeArrayDelegate();
}

void XKDictionaryDelegate::didCloseArray(XKDecoder&, const XKDelegatePtr& handler, const XKPropertyKey& key) {
    if (handler) store(key.name, handler->takeDecodedValue());
}

void XKDictionaryDelegate::didParseStringValue(XKDecoder& d, std::string_view s, const XKPropertyKey& key) {
    if (key.name != "_explicitType") {
        store(key.name, Value(s));
        return;
    }
    // A late "_explicitType": the members so far move into an instance of the named class, which
    // takes the rest. Names of no registered class leave the dictionary as it is.
    const std::string_view className = XKClassDescriptor::sharedClassNameForEncodedClassName(s);
    // The type entry itself is not stored as a member, whether or not the class is found.
    auto made = xkCreateRegisteredInstance(className);
    if (!made) {
        noteUnknownClass(d, className);
        return;
    }
    auto* desc = XKClassDescriptor::classDescriptorForClass(&made->classInfo());
    // The dictionary is keyed by the names in the data, so each one is translated before its
    // descriptor is found. Members the class does not have are dropped. For example, {"x": 3}
    // becomes setNumberValue with 3 on the member that "x" maps to.
    for (const auto& [wire, v] : dict()) {
        const XKPropertyDescriptor* p = desc->propertyDescriptorForKeyName(desc->sharedKeyNameForEncodedName(wire));
        if (!p) continue;
        XKPropertyKey k = XKPropertyKey::named(p->name());
        switch (v.kind()) {
            case Value::Kind::String: p->setStringValue(*made, v.string(), k); break;
            case Value::Kind::Integer:
            case Value::Kind::Double: p->setNumberValue(*made, v.doubleValue(), k); break;
            // Booleans pass through the number setter here, true as 1 and false as 0.
            case Value::Kind::Bool: p->setNumberValue(*made, v.boolValue() ? 1 : 0, k); break;
            case Value::Kind::Array:
                // Only an array member without an adder is set as a whole array; other members
                // receive the array as an ordinary value.
                if (p->kind() == XKPropertyDescriptor::Kind::Array && !p->hasAdder()) p->setArrayValue(*made, v);
                else p->setObjectValue(*made, v);
                break;
            case Value::Kind::Null: p->setNullValue(*made, k); break;
            default: p->setObjectValue(*made, v); break;
        }
    }
    // The swap is made only when this delegate is on top of the stack, because popDelegate removes
    // whatever is there. From then on the typed delegate receives the remaining members, and the
    // parent takes the instance from it on closing.
    if (d.currentDelegate().get() == this) {
        // The stack may hold the last reference to this delegate. keepAlive preserves it until the
        // replacement is pushed; no member of this delegate may be used after the block ends.
        XKDelegatePtr keepAlive = d.popDelegate();
        d.pushDelegate(xkDelegateForValue(Value(made), true));
    }
}

void XKDictionaryDelegate::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) { store(key.name, Value(v)); }
void XKDictionaryDelegate::didParseBooleanValue(XKDecoder&, bool b, const XKPropertyKey& key) { store(key.name, Value(b)); }
// Server data keeps a null member: a reply's null ("player_guild": null) says the value is gone,
// which an absent key does not. In a configuration a null takes the member out.
void XKDictionaryDelegate::didParseNullValueForKey(XKDecoder& d, const XKPropertyKey& key) {
    // Calls set and erase directly because store() would remove the key in both cases. A decoder
    // that is not a JSON decoder keeps the null.
    const auto* json = dynamic_cast<const XKJsonDecoder*>(&d);
    if (json && json->useConfigurationSemantics())
        dict().erase(key.name);
    else
        dict().set(std::string(key.name), Value());
}
void XKDictionaryDelegate::didParseVariableName(XKDecoder&, std::string_view name, const Value& object, const XKPropertyKey& key) {
    store(key.name, xkVariableValue(object, name));
}

// --- arrays ----------------------------------------------------------------------------------

Value XKArrayDelegate::takeDecodedValue() {
    // As with dictionaries, an array with nothing in it is returned as an empty array, not as
    // null.
    if (!array_) return Value(platform::Array());
    Value out = std::move(value_);
    value_ = Value();
    array_ = nullptr;
    return out;
}

XKDelegatePtr XKArrayDelegate::willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& key) {
    // The element class applies to objects whose key names no class of its own; with neither, an
    // element becomes a dictionary.
    return xkCreateObjectDelegate(d, key, elementClass_);
}
void XKArrayDelegate::didCloseObject(XKDecoder&, const XKDelegatePtr& child, const XKPropertyKey&) {
    if (child) arr().push_back(child->takeDecodedValue());
}
// elementClass_ is not passed on, so it covers direct elements and not objects inside nested
// arrays.
XKDelegatePtr XKArrayDelegate::willOpenArrayForKey(XKDecoder& d, const XKPropertyKey&) { return d.makeArrayDelegate(); }
void XKArrayDelegate::didCloseArray(XKDecoder&, const XKDelegatePtr& handler, const XKPropertyKey&) {
    if (handler) arr().push_back(handler->takeDecodedValue());
}
void XKArrayDelegate::didParseStringValue(XKDecoder&, std::string_view s, const XKPropertyKey&) { arr().emplace_back(s); }
void XKArrayDelegate::didParseNumberValue(XKDecoder&, double v, const XKPropertyKey&) { arr().emplace_back(v); }
void XKArrayDelegate::didParseBooleanValue(XKDecoder&, bool b, const XKPropertyKey&) { arr().emplace_back(b); }
// A null keeps its place, so positions match the data: [1, null, 3] gives three elements with null
// at index 1.
void XKArrayDelegate::didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) { arr().emplace_back(); }
void XKArrayDelegate::didParseVariableName(XKDecoder&, std::string_view name, const Value& object, const XKPropertyKey&) {
    // A name that cannot be resolved still adds an element, a null one.
    arr().push_back(xkVariableValue(object, name));
}

// --- entry points ----------------------------------------------------------------------------

namespace {
// Must run before decode(), which works under these settings. An empty filename leaves the
// decoder's own in place.
void configure(XKJsonDecoder& d, const XKDecodeOptions& o) {
    d.setUseConfigurationSemantics(o.useConfigurationSemantics);
    d.setMaxDepth(o.maxDepth);
    if (!o.filename.empty()) d.setFilename(o.filename);
}
}  // namespace

Value xkDecodeJsonValue(std::string_view json, const XKDecodeOptions& options) {
    // The direct reader may decline by returning an empty optional; the text is then decoded from
    // the start through delegates. Both routes get the same options.
    if (auto direct = xkReadJsonValueDirectly(json, options)) return std::move(*direct);
    XKJsonDecoder decoder(json);
    configure(decoder, options);
    XKDelegatePtr root = decoder.decode();
    // A decode that yields no root delegate gives a null value, not an error.
    return root ? root->takeDecodedValue() : Value();
}

// The non-throwing form. An empty optional means failure, while a decoded JSON null is a present
// optional holding a null value. Exceptions other than XKCodingException still reach the caller,
// and error is left untouched on success.
std::optional<Value> xkDecodeJsonValue(std::string_view json, platform::Error* error, const XKDecodeOptions& options) {
    try {
        return xkDecodeJsonValue(json, options);
    } catch (const XKCodingException& e) {
        if (error) *error = platform::Error::withDescription(e.name(), 1, e.reason());
        return std::nullopt;
    }
}

// Members are written to the caller's object as they are parsed, so an exception part way leaves
// the earlier ones changed. Coding exceptions are not caught here.
void xkDecodeJsonInto(std::string_view json, const platform::ObjectPtr& object, const XKDecodeOptions& options) {
    XKJsonDecoder decoder(json, xkDelegateForValue(Value(object), false));
    configure(decoder, options);
    decoder.decode();
}
