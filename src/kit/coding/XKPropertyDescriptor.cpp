/*
 * Moves one member's value between an object, dynamic values and an encoder. The base class
 * answers most reads and writes by throwing an exception that names the class and key, so a
 * subclass overrides just the conversions its member supports. Encoding picks the encoder call
 * from the member's kind and type letter, then reads the value back through those same virtual
 * getters. The wire name and the enum method are looked up on first use and cached in atomics,
 * which lets const calls fill them. The xk helpers hold the loose number, string and date
 * conversions, and the property for object pointers is built on them.
 */
#include "kit/coding/XKPropertyDescriptor.h"

#include <charconv>
#include <cstdio>

#include "kit/XKDateFormatter.h"
#include "kit/coding/XKCStringPool.h"
#include "kit/coding/XKClassDescriptor.h"
#include "kit/coding/XKValueCoding.h"

using platform::Value;

// The pool is given name_, not the parameter, which has been moved from by then. This relies on
// name_ being declared before pooledName_, as members initialise in declaration order.
XKPropertyDescriptor::XKPropertyDescriptor(std::string name, char dataType, Kind kind, std::string typeName)
    : name_(std::move(name)),
      pooledName_(XKCStringPool::sharedStringPool().addString(name_)),
      dataType_(dataType),
      kind_(kind),
      typeName_(std::move(typeName)) {}

// The format must hold exactly two %s, filled with the class name first and the key second. It
// does not return, which is why the value-returning defaults below end without a return statement.
// A text longer than 511 characters is cut to fit the buffer.
void XKPropertyDescriptor::raise(const char* what, const platform::Object& owner) const {
    char buf[512];
    std::snprintf(buf, sizeof buf, what, owner.className().c_str(), name_.c_str());
    throw XKPropertyException(buf);
}

Value XKPropertyDescriptor::objectValueForOwner(const platform::Object& o) const {
    raise("Bad type conversion to object requested for class %s, key %s", o);
}
void XKPropertyDescriptor::setObjectValue(platform::Object& o, const Value&) const {
    raise("Bad type conversion from object requested for class %s, key %s", o);
}
Value XKPropertyDescriptor::arrayValueForOwner(const platform::Object& o) const {
    raise("Bad type conversion to array requested for class %s, key %s", o);
}
void XKPropertyDescriptor::setArrayValue(platform::Object& o, const Value&) const {
    raise("Bad type conversion from object requested for class %s, key %s", o);
}
void XKPropertyDescriptor::setStringValue(platform::Object& o, std::string_view, const XKPropertyKey&) const {
    raise("Bad type conversion from string requested for class %s, key %s", o);
}
std::string XKPropertyDescriptor::stringValueForOwner(const platform::Object& o) const {
    raise("Bad type conversion to string requested for class %s, key %s", o);
}
// Only the Wrapped kind treats a missing wrapper as an error. For other kinds a null pointer tells
// the caller that there is no wrapper.
XKDelegatePtr XKPropertyDescriptor::wrapperForOwner(platform::Object&, const XKPropertyKey&) const {
    // A structure member whose type has no wrapper cannot take a value.
    if (kind_ == Kind::Wrapped) throw XKPropertyException("Unable to find wrapper class for type " + typeName_);
    return nullptr;
}
double XKPropertyDescriptor::numberValueForOwner(const platform::Object& o) const {
    raise("Bad type conversion to number requested for class %s, key %s", o);
}
// The default goes through a double, which holds every integer only up to 2^53: 9007199254740993
// would come back as 9007199254740992. A descriptor that needs all 64 bits must override this and
// the unsigned reading.
std::int64_t XKPropertyDescriptor::int64ValueForOwner(const platform::Object& o) const {
    return xk::saturate<std::int64_t>(numberValueForOwner(o));
}
std::uint64_t XKPropertyDescriptor::uint64ValueForOwner(const platform::Object& o) const {
    return xk::saturate<std::uint64_t>(numberValueForOwner(o));
}
void XKPropertyDescriptor::setNumberValue(platform::Object& o, double, const XKPropertyKey&) const {
    raise("Bad type conversion from number requested for class %s, key %s", o);
}
bool XKPropertyDescriptor::booleanValueForOwner(const platform::Object& o) const {
    raise("Bad type conversion to boolean requested for class %s, key %s", o);
}
void XKPropertyDescriptor::setBooleanValue(platform::Object& o, bool, const XKPropertyKey&) const {
    raise("Bad type conversion from boolean requested for class %s, key %s", o);
}
void XKPropertyDescriptor::setNullValue(platform::Object& o, const XKPropertyKey&) const {
    raise("Bad type conversion from null requested for class %s, key %s", o);
}
// The message carries a text of the whole source object: its own description when it is an object,
// the debug form for other values.
void XKPropertyDescriptor::setValueFromObject(platform::Object& o, const Value& object, std::string_view keyName) const {
    std::string objectText = object.isObject() ? object.object()->description() : object.debugDescription();
    throw XKPropertyException("Bad type conversion from object " + objectText + ", key " + std::string(keyName) +
                              " requested for class " + o.className() + ", key " + name_);
}

// The class is asked once and the answer kept for the life of the descriptor, so later calls get
// the cached name whatever owner they pass. The cached pointer comes from the string pool, not
// from the view the class descriptor returned. Threads that race here each do the lookup and store
// their result.
std::string XKPropertyDescriptor::wireName(const platform::Object& owner) const {
    if (const char* cached = encodedName_.load(std::memory_order_acquire)) return cached;
    auto* desc = XKClassDescriptor::classDescriptorForClass(&owner.classInfo());
    std::string_view wire = desc->sharedEncodedNameForKeyName(pooledName_);
    const char* pooled = XKCStringPool::sharedStringPool().addString(wire);
    encodedName_.store(pooled, std::memory_order_release);
    return pooled;
}

// Looks for a method named after the member, so a member "mode" asks for "modeForString:". The
// state is 0 before the lookup, 1 when there is no such method and 2 when there is one, so a
// failed lookup is remembered too.
const platform::ClassInfo::Method* XKPropertyDescriptor::enumMethod(const platform::Object& owner) const {
    int state = enumState_.load(std::memory_order_acquire);
    if (state == 0) {
        const auto* m = owner.classInfo().findMethod(name_ + "ForString:");
        // The pointer is stored before the state. A thread that reads state 2 with acquire is then
        // certain to see the pointer; in the other order it could read a null one.
        enumMethod_.store(m, std::memory_order_release);
        enumState_.store(m ? 2 : 1, std::memory_order_release);
        return m;
    }
    return state == 2 ? enumMethod_.load(std::memory_order_acquire) : nullptr;
}

void XKPropertyDescriptor::encodePropertyWithEncoder(XKEncoder& encoder, const platform::Object& owner) const {
    const std::string wire = wireName(owner);
    const XKPropertyKey key = XKPropertyKey::named(wire);
    switch (kind_) {
        case Kind::Number:
            switch (dataType_) {
                // One-byte members are flags on the wire, whatever their width in memory.
                case 'B': case 'c': case 'C': encoder.encodeBoolean(booleanValueForOwner(owner), key); return;
                // The letters l and L are sent as 32-bit integers like i and s; only q and Q take
                // the 64-bit calls.
                case 'i': case 's': case 'l':
                    encoder.encodeInteger(xk::saturate<std::int32_t>(numberValueForOwner(owner)), key);
                    return;
                case 'I': case 'S': case 'L':
                    encoder.encodeUnsignedInteger(xk::saturate<std::uint32_t>(numberValueForOwner(owner)), key);
                    return;
                case 'q': encoder.encodeLongLong(int64ValueForOwner(owner), key); return;
                case 'Q': encoder.encodeUnsignedLongLong(uint64ValueForOwner(owner), key); return;
                case 'f': encoder.encodeFloat(static_cast<float>(numberValueForOwner(owner)), key); return;
                default: encoder.encodeDouble(numberValueForOwner(owner), key); return;
            }
        case Kind::Object: {
            Value v = objectValueForOwner(owner);
            // A null is not encoded at all, so the key is absent from the output rather than
            // present with a null.
            if (!v.isNull()) encoder.encodeObject(v, key);
            return;
        }
        case Kind::Array: {
            Value v = arrayValueForOwner(owner);
            if (!v.isNull()) encoder.encodeObject(v, key);
            return;
        }
        default: {
            char buf[512];
            std::snprintf(buf, sizeof buf, "Unable to encode property %s.%s", owner.className().c_str(), name_.c_str());
            throw XKPropertyException(buf);
        }
    }
}

// An array member's delegate is made for the class of its elements, any other member's for the
// member's own class. With no delegate the result is a null value.
Value XKPropertyDescriptor::createObjectValueForKey(const XKPropertyKey& key) const {
    XKDelegatePtr d = xkCreateObjectDelegate(key, kind_ == Kind::Array ? elementClass() : propClass());
    return d ? d->takeDecodedValue() : Value();
}

namespace xk {

// Reads the number a text starts with and ignores the rest. For " 12.5e3px" the blank is skipped,
// the scan stops at "p" and "12.5e3" gives 12500. The scan itself decides where the number ends,
// so "0x10" hands over just "0" and gives 0.
double decimalPrefixValue(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r' || s[i] == '\f' || s[i] == '\v')) ++i;
    std::size_t start = i;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on both sides of the point count together, so ".5" and "5." are numbers while "-" and
    // "." give 0.
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        // The exponent is scanned with a second index and taken only if it has a digit. In "3em"
        // the end stays before the "e" and the result is 3.
        std::size_t j = i + 1;
        if (j < s.size() && (s[j] == '-' || s[j] == '+')) ++j;
        if (j < s.size() && s[j] >= '0' && s[j] <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    double v = 0;
    xkParseNumber(s.data() + start, s.data() + i, v);
    return v;
}

const char* numberTypeName(char letter) {
    switch (letter) {
        case 'c': case 'C': return "Char";
        case 'B': return "bool";
        case 'q': case 'Q': return "LongLong";
        case 'f': return "Float";
        case 'd': return "Double";
        default: return "Integer";
    }
}

// The value standing for infinity in a member of each type: the type's largest value for most
// integer letters, a real infinity for letters not listed. For q and Q it is 2^63 and 2^64, one
// above the largest integer, because a double cannot hold 9223372036854775807 or
// 18446744073709551615 exactly.
double infinityForLetter(char letter) {
    switch (letter) {
        case 'C': return 255;
        case 'I': case 'L': return 4294967295.0;
        case 'Q': return 18446744073709551616.0;
        case 'S': return 65535;
        case 'c': return 127;
        case 'i': case 'l': return 2147483647;
        case 'q': return 9223372036854775808.0;
        case 's': return 32767;
        default: return std::numeric_limits<double>::infinity();
    }
}

// Writes six decimals without an exponent, so 0.5 becomes "0.500000" and 3 becomes "3.000000". The
// largest double needs 309 digits before the point, so 400 bytes are enough. to_chars writes no
// terminating NUL, hence the string is built from the end pointer.
std::string formatNumberForString(double v, char) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[400];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6).ptr);
}

// A null counts as a successful conversion to the empty string. Other values that are not strings
// return false and leave out untouched.
bool ObjectTraits<std::string>::fromValue(const Value& v, std::string& out) {
    if (v.isNull()) {
        out.clear();
        return true;
    }
    if (!v.isString()) return false;
    out = v.string();
    return true;
}

std::optional<std::string> ObjectTraits<std::string>::fromNumber(double v) { return formatNumberForString(v, 'd'); }

bool ObjectTraits<std::optional<platform::Date>>::fromValue(const Value& v, std::optional<platform::Date>& out) {
    if (v.isNull()) {
        out.reset();
        return true;
    }
    if (auto d = v.as<platform::Date>()) {
        out = *d;
        return true;
    }
    // A string counts as converted whatever the formatter makes of it; false is kept for values of
    // other kinds.
    if (v.isString()) {
        out = XKDateFormatter::iso8601DateFormatter().dateFromString(v.string());
        return true;
    }
    return false;
}

// The outer optional says that the conversion was made, the inner one whether there is a date.
std::optional<std::optional<platform::Date>> ObjectTraits<std::optional<platform::Date>>::fromString(
    std::string_view s, const std::optional<platform::Date>*) {
    return XKDateFormatter::iso8601DateFormatter().dateFromString(s);
}

// Never fails: a string gives its leading number, so "12abc" is 12, and nulls and other kinds give
// 0.
double numberOfValue(const Value& v) {
    if (v.isNumber()) return v.doubleValue();
    if (v.isBool()) return v.boolValue() ? 1 : 0;
    if (v.isString()) return decimalPrefixValue(v.string());
    return 0;
}

std::string stringOfValue(const Value& v) {
    switch (v.kind()) {
        case Value::Kind::String: return v.string();
        case Value::Kind::Null: return {};
        case Value::Kind::Object: return v.object()->description();
        default: return v.debugDescription();
    }
}

Value valueOfObjectForKeyName(const Value& object, std::string_view keyName) { return xkVariableValue(object, keyName); }

}  // namespace xk

namespace xk {

namespace {

using platform::Object;
using platform::ObjectPtr;

// An object member of any registered class: the class's hooks check and make its objects.
class ObjectPointerProperty final : public XKPropertyDescriptor {
public:
    using Getter = MemberGetter<ObjectPtr>;
    using Setter = MemberSetter<ObjectPtr>;
    // The hooks are kept by reference and must outlive the property. An empty setter marks the
    // member read-only, and the writing methods test it before they call it.
    ObjectPointerProperty(std::string name, const ObjectClassHooks& hooks, Getter g, Setter s)
        : XKPropertyDescriptor(std::move(name), '@', Kind::Object, "id"), hooks_(hooks), get_(std::move(g)), set_(std::move(s)) {
        readOnly_ = !set_;
        propClass_ = hooks_.classRef;
    }

    Value objectValueForOwner(const Object& o) const override {
        ObjectPtr p = get_(o);
        return p ? Value(std::move(p)) : Value();
    }
    Value arrayValueForOwner(const Object& o) const override { return objectValueForOwner(o); }
    void setObjectValue(Object& o, const Value& v) const override {
        if (!set_) return;
        ObjectPtr t;
        // A value the hooks refuse leaves the member as it was, without an exception.
        if (hooks_.fromValue(v, t)) set_(o, std::move(t));
    }
    void setArrayValue(Object& o, const Value& v) const override { setObjectValue(o, v); }
    void setStringValue(Object& o, std::string_view s, const XKPropertyKey&) const override {
        ObjectPtr current = get_(o);
        // The hooks also receive the current object. The conversion runs before the setter is
        // tested, so a bad string raises even on a read-only member.
        auto made = hooks_.fromString(s, current);
        if (!made) raise("Bad type conversion from string requested for class %s, key %s", o);
        if (set_) set_(o, std::move(*made));
    }
    // Numbers and booleans make no object.
    void setNumberValue(Object&, double, const XKPropertyKey&) const override {}
    void setBooleanValue(Object&, bool, const XKPropertyKey&) const override {}
    void setNullValue(Object& o, const XKPropertyKey&) const override {
        if (set_) set_(o, nullptr);
    }
    double numberValueForOwner(const Object& o) const override { return numberOfValue(objectValueForOwner(o)); }
    // Follows the numeric reading, not whether the member is set: a non-null object whose value is
    // no number, boolean or string reads as false.
    bool booleanValueForOwner(const Object& o) const override { return numberValueForOwner(o) != 0; }
    std::string stringValueForOwner(const Object& o) const override { return stringOfValue(objectValueForOwner(o)); }
    void setValueFromObject(Object& o, const Value& object, std::string_view keyName) const override {
        setObjectValue(o, valueOfObjectForKeyName(object, keyName));
    }

private:
    const ObjectClassHooks& hooks_;
    Getter get_;
    Setter set_;
};

}  // namespace

namespace detail {
// Explicitly instantiates the property factory and field access for a member type, so their code
// is emitted in this translation unit for each type in the list below.
#define XK_MEMBER_TYPE_INSTANCES(T)                                                                         \
    template std::shared_ptr<const XKPropertyDescriptor> memberProperty<T>(std::string, MemberGetter<T>, MemberSetter<T>); \
    template struct FieldAccess<T>;                                                                            \
    template MemberSetter<T> FieldAccess<T>::setter<T>(const Field<T>&);
XK_COMMON_MEMBER_TYPES(XK_MEMBER_TYPE_INSTANCES)
#undef XK_MEMBER_TYPE_INSTANCES
}  // namespace detail

std::shared_ptr<const XKPropertyDescriptor> objectPointerProperty(std::string name, const ObjectClassHooks& hooks,
                                                                  MemberGetter<ObjectPtr> g, MemberSetter<ObjectPtr> s) {
    return std::make_shared<ObjectPointerProperty>(std::move(name), hooks, std::move(g), std::move(s));
}

}  // namespace xk
