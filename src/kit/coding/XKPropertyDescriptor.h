#pragma once
// Typed property descriptors: one per declared member of a class, declared next to the class with
// xk::property(...). A descriptor knows the member's type letter and kind, calls its typed accessors
// and converts every kind of JSON value into the member's type, or refuses with XKPropertyException.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKEncoder.h"
#include "platform/ClassInfo.h"
#include "platform/Object.h"
#include "platform/Value.h"

class XKPropertyDescriptor : public platform::PropertyInfo {
public:
    enum class Kind { Base, Object, Array, Number, Wrapped };
    using ClassRef = const platform::ClassInfo& (*)();

    XKPropertyDescriptor(std::string name, char dataType, Kind kind, std::string typeName);

    const std::string& name() const override { return name_; }
    const char* propertyName() const { return pooledName_; }
    char dataType() const { return dataType_; }
    Kind kind() const { return kind_; }
    const std::string& typeName() const { return typeName_; }
    // The declared class of an object member ("NSString", "NSDate", a registered class's name), or
    // empty for a member of any kind of value.
    const std::string& propClassName() const { return propClassName_; }
    const platform::ClassInfo* propClass() const { return propClass_ ? &propClass_() : nullptr; }
    const platform::ClassInfo* elementClass() const { return elementClass_ ? &elementClass_() : nullptr; }
    bool isArray() const { return kind_ == Kind::Array; }
    bool isReadOnly() const { return readOnly_; }
    bool hasAdder() const { return hasAdder_; }

    // Value operations; the base refuses each with XKPropertyException.
    virtual platform::Value objectValueForOwner(const platform::Object& owner) const;
    virtual void setObjectValue(platform::Object& owner, const platform::Value& value) const;
    virtual platform::Value arrayValueForOwner(const platform::Object& owner) const;
    virtual void setArrayValue(platform::Object& owner, const platform::Value& array) const;
    virtual void setStringValue(platform::Object& owner, std::string_view s, const XKPropertyKey& key) const;
    virtual double numberValueForOwner(const platform::Object& owner) const;
    virtual void setNumberValue(platform::Object& owner, double v, const XKPropertyKey& key) const;
    virtual bool booleanValueForOwner(const platform::Object& owner) const;
    virtual void setBooleanValue(platform::Object& owner, bool b, const XKPropertyKey& key) const;
    virtual void setNullValue(platform::Object& owner, const XKPropertyKey& key) const;
    virtual void setValueFromObject(platform::Object& owner, const platform::Value& object, std::string_view keyName) const;
    virtual std::string stringValueForOwner(const platform::Object& owner) const;
    // Exact integer reads of number members (no detour through double).
    virtual std::int64_t int64ValueForOwner(const platform::Object& owner) const;
    virtual std::uint64_t uint64ValueForOwner(const platform::Object& owner) const;

    // The member's value as a dynamic value (null when absent).
    virtual platform::Value valueForOwner(const platform::Object& owner) const { return objectValueForOwner(owner); }

    // Wrapped members (geometry, paths, timing curves): the delegate that reads a JSON object or
    // array value for the owner and hands what it collected to the member's setter when it closes.
    virtual XKDelegatePtr wrapperForOwner(platform::Object& owner, const XKPropertyKey& key) const;

    // Writes the member with its wire name, by type letter.
    virtual void encodePropertyWithEncoder(XKEncoder& encoder, const platform::Object& owner) const;

    // Point, size and rectangle members as their floats (x, y; width, height; x, y, width, height).
    // False or nothing for other members, and for members that cannot be set or read.
    virtual bool setGeometryFloats(platform::Object&, const std::vector<float>&) const { return false; }
    virtual std::optional<std::vector<float>> geometryFloatsForOwner(const platform::Object&) const { return std::nullopt; }

    // A fresh element or value for a nested JSON object of this member: the key's class, else the
    // member's class (or its element class), else a dictionary. Only registered classes are made.
    platform::Value createObjectValueForKey(const XKPropertyKey& key) const;

protected:
    [[noreturn]] void raise(const char* what, const platform::Object& owner) const;
    std::string wireName(const platform::Object& owner) const;
    // The owner's "<name>ForString:" named method, looked up once.
    const platform::ClassInfo::Method* enumMethod(const platform::Object& owner) const;

    std::string name_;
    const char* pooledName_;
    char dataType_;
    Kind kind_;
    std::string typeName_;
    std::string propClassName_;
    ClassRef propClass_ = nullptr;
    ClassRef elementClass_ = nullptr;
    bool readOnly_ = false;
    bool hasAdder_ = false;
    mutable std::atomic<const char*> encodedName_{nullptr};
    mutable std::atomic<int> enumState_{0};  // 0 unknown, 1 none, 2 found
    mutable std::atomic<const platform::ClassInfo::Method*> enumMethod_{nullptr};
};

// --- conversions -----------------------------------------------------------------------------
namespace xk {

// The double of a text the way a string's doubleValue reads it: leading blanks, then the longest
// decimal prefix; 0 when there is none.
double decimalPrefixValue(std::string_view s);

// A double into an integer type, toward zero, saturating at the type's limits (NaN gives 0).
template <class T>
T saturate(double v) {
    if constexpr (std::is_same_v<T, bool>) {
        return saturate<std::int32_t>(v) != 0;
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(v);
    } else {
        if (std::isnan(v)) return 0;
        using L = std::numeric_limits<T>;
        if (v <= static_cast<double>(L::min())) return L::min();
        if (v >= std::ldexp(1.0, L::digits)) return L::max();
        return static_cast<T>(v);
    }
}

template <class T> struct NumberLetter;
template <> struct NumberLetter<bool> { static constexpr char value = 'B'; };
template <> struct NumberLetter<signed char> { static constexpr char value = 'c'; };
template <> struct NumberLetter<char> { static constexpr char value = 'c'; };
template <> struct NumberLetter<unsigned char> { static constexpr char value = 'C'; };
template <> struct NumberLetter<short> { static constexpr char value = 's'; };
template <> struct NumberLetter<unsigned short> { static constexpr char value = 'S'; };
template <> struct NumberLetter<int> { static constexpr char value = 'i'; };
template <> struct NumberLetter<unsigned> { static constexpr char value = 'I'; };
template <> struct NumberLetter<long> { static constexpr char value = 'q'; };
template <> struct NumberLetter<unsigned long> { static constexpr char value = 'Q'; };
template <> struct NumberLetter<long long> { static constexpr char value = 'q'; };
template <> struct NumberLetter<unsigned long long> { static constexpr char value = 'Q'; };
template <> struct NumberLetter<float> { static constexpr char value = 'f'; };
template <> struct NumberLetter<double> { static constexpr char value = 'd'; };

const char* numberTypeName(char letter);
// The largest value of a type letter, for the text "infinity".
double infinityForLetter(char letter);

// Object members: how a type reads from and turns into dynamic values.
template <class T, class = void>
struct ObjectTraits;

template <>
struct ObjectTraits<std::string> {
    static const char* className() { return "NSString"; }
    static platform::Value toValue(const std::string& s) { return platform::Value(s); }
    static bool fromValue(const platform::Value& v, std::string& out);
    static std::optional<std::string> fromString(std::string_view s, const std::string*) { return std::string(s); }
    static std::optional<std::string> fromNumber(double v);
    static std::optional<std::string> fromBool(bool b) { return std::string(b ? "true" : "false"); }
    static std::string nil() { return {}; }
};

template <>
struct ObjectTraits<std::optional<platform::Date>> {
    static const char* className() { return "NSDate"; }
    static platform::Value toValue(const std::optional<platform::Date>& d) { return d ? platform::Value(*d) : platform::Value(); }
    static bool fromValue(const platform::Value& v, std::optional<platform::Date>& out);
    static std::optional<std::optional<platform::Date>> fromString(std::string_view s, const std::optional<platform::Date>*);
    static std::optional<std::optional<platform::Date>> fromNumber(double) { return std::nullopt; }
    static std::optional<std::optional<platform::Date>> fromBool(bool) { return std::nullopt; }
    static std::optional<platform::Date> nil() { return std::nullopt; }
};

template <>
struct ObjectTraits<platform::Value> {
    static const char* className() { return ""; }
    static platform::Value toValue(const platform::Value& v) { return v; }
    static bool fromValue(const platform::Value& v, platform::Value& out) {
        out = v;
        return true;
    }
    static std::optional<platform::Value> fromString(std::string_view s, const platform::Value*) { return platform::Value(s); }
    static std::optional<platform::Value> fromNumber(double v) { return platform::Value(v); }
    static std::optional<platform::Value> fromBool(bool b) { return platform::Value(b); }
    static platform::Value nil() { return {}; }
};

template <>
struct ObjectTraits<platform::Dictionary> {
    static const char* className() { return "NSDictionary"; }
    static platform::Value toValue(const platform::Dictionary& d) { return platform::Value(d); }
    static bool fromValue(const platform::Value& v, platform::Dictionary& out) {
        if (!v.isDictionary()) return false;
        out = v.dictionary();
        return true;
    }
    static std::optional<platform::Dictionary> fromString(std::string_view, const platform::Dictionary*) { return std::nullopt; }
    static std::optional<platform::Dictionary> fromNumber(double) { return std::nullopt; }
    static std::optional<platform::Dictionary> fromBool(bool) { return std::nullopt; }
    static platform::Dictionary nil() { return {}; }
};

// A typed object member. A class can take a string (configurations, names) through a static
// createInstanceWithString and, when it already holds a value, through applyString.
template <class X>
struct ObjectTraits<std::shared_ptr<X>, std::enable_if_t<std::is_base_of_v<platform::Object, X>>> {
    static const char* className() { return nullptr; }  // from the class information
    static platform::Value toValue(const std::shared_ptr<X>& p) { return p ? platform::Value(p) : platform::Value(); }
    static bool fromValue(const platform::Value& v, std::shared_ptr<X>& out) {
        if (v.isNull()) {
            out = nullptr;
            return true;
        }
        auto p = v.as<std::shared_ptr<X>>();
        if (!p) return false;
        out = *p;
        return true;
    }
    static std::optional<std::shared_ptr<X>> fromString(std::string_view s, const std::shared_ptr<X>* current) {
        if constexpr (requires(X& x) { x.applyString(s); }) {
            if (current && *current) {
                auto r = (*current)->applyString(s);
                if constexpr (std::is_void_v<decltype(r)>) return *current;
                else return std::static_pointer_cast<X>(r);
            }
        }
        if constexpr (requires { X::createInstanceWithString(s); }) {
            return std::static_pointer_cast<X>(X::createInstanceWithString(s));
        }
        return std::nullopt;
    }
    static std::optional<std::shared_ptr<X>> fromNumber(double) { return std::nullopt; }
    static std::optional<std::shared_ptr<X>> fromBool(bool) { return std::nullopt; }
    static std::shared_ptr<X> nil() { return nullptr; }
};

// Members holding an object of a class are kept and passed as a platform::Object, so that one
// descriptor serves them all; the class only decides which values and texts it accepts.
template <class T>
struct IsObjectPointer : std::false_type {};
template <class X>
struct IsObjectPointer<std::shared_ptr<X>> : std::bool_constant<std::is_base_of_v<platform::Object, X>> {};
template <class T>
using Held = std::conditional_t<IsObjectPointer<T>::value, std::shared_ptr<platform::Object>, T>;

// A held value handed to a member of type P (an object as its own class; it was read from, or
// checked for, that class).
template <class P, class A>
decltype(auto) passAs(A&& a) {
    if constexpr (IsObjectPointer<P>::value && !std::is_same_v<std::remove_cvref_t<A>, P>) {
        return std::static_pointer_cast<typename P::element_type>(std::forward<A>(a));
    } else {
        return std::forward<A>(a);
    }
}

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {
    using element = E;
};

// Elements of array members.
template <class E>
struct ElementTraits {
    static bool fromValue(const platform::Value& v, E& out) {
        if constexpr (std::is_arithmetic_v<E>) {
            if (v.isBool()) {
                out = static_cast<E>(v.boolValue() ? 1 : 0);
                return true;
            }
            if (!v.isNumber()) return false;
            if (v.isInteger()) out = static_cast<E>(saturate<E>(static_cast<double>(v.intValue())));
            else out = saturate<E>(v.doubleValue());
            if constexpr (std::is_integral_v<E> && !std::is_same_v<E, bool>) {
                if (v.isInteger()) {
                    auto exact = v.as<E>();
                    if (exact) out = *exact;
                }
            }
            return true;
        } else {
            return ObjectTraits<E>::fromValue(v, out);
        }
    }
    static platform::Value toValue(const E& e) {
        if constexpr (std::is_arithmetic_v<E>) return platform::Value(e);
        else return ObjectTraits<E>::toValue(e);
    }
    static const platform::ClassInfo& (*classRef())() {
        if constexpr (requires { E::element_type::staticClassInfo(); }) return &E::element_type::staticClassInfo;
        else return nullptr;
    }
};

template <class C>
const C& ownerAs(const platform::Object& o) { return static_cast<const C&>(o); }
template <class C>
C& ownerAs(platform::Object& o) { return static_cast<C&>(o); }

// --- accessors -------------------------------------------------------------------------------
// A member's getter, setter or adder, held without its owner's class. The descriptors below are
// made once per member type and shared by every class with such a member; what an owner class adds
// is one small function that casts the owner and calls what was captured.
namespace detail {

// What an accessor captured: a small trivially copyable value (a member pointer, a lambda without
// captures or with a few plain ones) in place, anything else on the heap.
class Capture {
public:
    Capture() = default;
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    Capture(Capture&& o) noexcept : drop_(std::exchange(o.drop_, nullptr)) { std::memcpy(bytes_, o.bytes_, sizeof bytes_); }
    Capture& operator=(Capture&& o) noexcept {
        if (this != &o) {
            reset();
            std::memcpy(bytes_, o.bytes_, sizeof bytes_);
            drop_ = std::exchange(o.drop_, nullptr);
        }
        return *this;
    }
    ~Capture() { reset(); }

    template <class F>
    static constexpr bool kInPlace = sizeof(F) <= 2 * sizeof(void*) && alignof(F) <= alignof(void*) &&
                                     std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>;

    template <class F>
    void hold(F f) {
        reset();
        if constexpr (kInPlace<F>) {
            ::new (static_cast<void*>(bytes_)) F(std::move(f));
        } else {
            ::new (static_cast<void*>(bytes_)) F*(new F(std::move(f)));
            drop_ = [](void* p) { delete static_cast<F*>(p); };
        }
    }
    template <class F>
    const F& get() const {
        if constexpr (kInPlace<F>) return *std::launder(reinterpret_cast<const F*>(bytes_));
        else return **std::launder(reinterpret_cast<F* const*>(bytes_));
    }

private:
    void reset() {
        if (drop_) drop_(*std::launder(reinterpret_cast<void**>(bytes_)));
        drop_ = nullptr;
    }
    alignas(void*) unsigned char bytes_[2 * sizeof(void*)] = {};
    void (*drop_)(void*) = nullptr;
};

template <class F> struct IsFunction : std::false_type {};
template <class S> struct IsFunction<std::function<S>> : std::true_type {};

// A null pointer or an empty function stands for "no accessor" (a read-only member, no adder).
template <class F>
bool isUnset(const F& f) {
    if constexpr (std::is_pointer_v<F> || std::is_member_pointer_v<F> || IsFunction<F>::value) return !f;
    else return false;
}

}  // namespace detail

template <class Sig>
class Accessor;

// Called with the owner first: Accessor<T(const platform::Object&)> reads a member,
// Accessor<void(platform::Object&, T)> writes one.
template <class R, class O, class... A>
class Accessor<R(O&, A...)> {
public:
    using Call = R (*)(const detail::Capture&, O&, A...);
    Accessor() = default;
    Accessor(std::nullptr_t) {}
    Accessor(Call call, detail::Capture capture) : call_(call), capture_(std::move(capture)) {}

    // f called with the owner as a C: a callable, or a pointer to one of C's member functions;
    // P is the member's own type where a held object is handed to f.
    template <class C, class P = R, class F>
    static Accessor of(F f) {
        if constexpr (std::is_null_pointer_v<F>) {
            return {};
        } else {
            if (detail::isUnset(f)) return {};
            detail::Capture c;
            c.hold(std::move(f));
            return {&callAs<C, P, F>, std::move(c)};
        }
    }

    explicit operator bool() const { return call_ != nullptr; }
    R operator()(O& owner, A... a) const {
        if (!call_) throw std::bad_function_call();
        return call_(capture_, owner, std::forward<A>(a)...);
    }

private:
    template <class C, class P, class F>
    static R callAs(const detail::Capture& c, O& owner, A... a) {
        const F& f = c.get<F>();
        if constexpr (std::is_member_function_pointer_v<F>) return (ownerAs<C>(owner).*f)(passAs<P>(std::forward<A>(a))...);
        else return f(ownerAs<C>(owner), passAs<P>(std::forward<A>(a))...);
    }

    Call call_ = nullptr;
    detail::Capture capture_;
};

template <class T>
using MemberGetter = Accessor<T(const platform::Object&)>;
template <class T>
using MemberSetter = Accessor<void(platform::Object&, T)>;

namespace detail {

// A data member found without its owner's class: the per-class part is fieldOf alone.
template <class T>
struct Field {
    T& (*at)(platform::Object&, const Field&);
    unsigned char member[sizeof(int platform::Object::*)];
};

template <class C, class T>
T& fieldOf(platform::Object& o, const Field<T>& f) {
    T C::*m;
    static_assert(sizeof m == sizeof f.member);
    std::memcpy(&m, f.member, sizeof m);
    return ownerAs<C>(o).*m;
}

template <class T>
struct FieldAccess {
    template <class C>
    static Field<T> of(T C::*m) {
        Field<T> f{&fieldOf<C, T>, {}};
        static_assert(sizeof m == sizeof f.member);
        std::memcpy(f.member, &m, sizeof m);
        return f;
    }
    static MemberGetter<Held<T>> getter(const Field<T>& f) { return {&read, captured(f)}; }
    template <class V = Held<T>>
    static Accessor<void(platform::Object&, V)> setter(const Field<T>& f) {
        return {&write<V>, captured(f)};
    }

private:
    static Capture captured(const Field<T>& f) {
        Capture c;
        c.hold(f);
        return c;
    }
    // Only finds the member; nothing is written through it.
    static Held<T> read(const Capture& c, const platform::Object& o) {
        const auto& f = c.get<Field<T>>();
        return f.at(const_cast<platform::Object&>(o), f);
    }
    template <class V>
    static void write(const Capture& c, platform::Object& o, V v) {
        const auto& f = c.get<Field<T>>();
        f.at(o, f) = passAs<T>(std::forward<V>(v));
    }
};

}  // namespace detail

// --- number members --------------------------------------------------------------------------
template <class T>
class NumberProperty final : public XKPropertyDescriptor {
public:
    using Getter = MemberGetter<T>;
    using Setter = MemberSetter<T>;
    NumberProperty(std::string name, Getter g, Setter s)
        : XKPropertyDescriptor(std::move(name), NumberLetter<T>::value, Kind::Number, numberTypeName(NumberLetter<T>::value)),
          get_(std::move(g)), set_(std::move(s)) {
        readOnly_ = !set_;
    }

    platform::Value valueForOwner(const platform::Object& o) const override { return platform::Value(get_(o)); }
    double numberValueForOwner(const platform::Object& o) const override { return static_cast<double>(get_(o)); }
    std::int64_t int64ValueForOwner(const platform::Object& o) const override {
        T v = get_(o);
        if constexpr (std::is_floating_point_v<T>) return saturate<std::int64_t>(v);
        else if constexpr (std::is_unsigned_v<T> && sizeof(T) == 8) return v > static_cast<T>(INT64_MAX) ? INT64_MAX : static_cast<std::int64_t>(v);
        else return static_cast<std::int64_t>(v);
    }
    std::uint64_t uint64ValueForOwner(const platform::Object& o) const override {
        T v = get_(o);
        if constexpr (std::is_floating_point_v<T>) return saturate<std::uint64_t>(v);
        else if constexpr (std::is_signed_v<T>) return v < 0 ? 0 : static_cast<std::uint64_t>(v);
        else return static_cast<std::uint64_t>(v);
    }
    bool booleanValueForOwner(const platform::Object& o) const override { return get_(o) != 0; }
    std::string stringValueForOwner(const platform::Object& o) const override;

    void setNumberValue(platform::Object& o, double v, const XKPropertyKey&) const override {
        if (set_) set_(o, saturate<T>(v));
    }
    void setBooleanValue(platform::Object& o, bool b, const XKPropertyKey&) const override {
        if (set_) set_(o, static_cast<T>(b ? 1 : 0));
    }
    void setNullValue(platform::Object& o, const XKPropertyKey&) const override {
        if (set_) set_(o, static_cast<T>(0));
    }
    void setStringValue(platform::Object& o, std::string_view s, const XKPropertyKey& key) const override {
        if (const auto* m = enumMethod(o)) {
            platform::Value r = (*m)(o, {platform::Value(s)});
            setNumberValue(o, r.doubleValue(), key);
            return;
        }
        double v = decimalPrefixValue(s);
        if (v == 0 && s == "infinity") v = infinityForLetter(dataType_);
        setNumberValue(o, v, key);
    }

private:
    Getter get_;
    Setter set_;
};

// --- object members --------------------------------------------------------------------------
template <class T>
class ObjectProperty final : public XKPropertyDescriptor {
public:
    using Getter = MemberGetter<T>;
    using Setter = MemberSetter<T>;
    ObjectProperty(std::string name, Getter g, Setter s)
        : XKPropertyDescriptor(std::move(name), '@', Kind::Object, "id"), get_(std::move(g)), set_(std::move(s)) {
        readOnly_ = !set_;
        if constexpr (requires { T::element_type::staticClassInfo(); }) {
            propClass_ = &T::element_type::staticClassInfo;
        } else {
            propClassName_ = ObjectTraits<T>::className();
        }
    }

    platform::Value objectValueForOwner(const platform::Object& o) const override { return ObjectTraits<T>::toValue(get_(o)); }
    platform::Value arrayValueForOwner(const platform::Object& o) const override { return objectValueForOwner(o); }
    void setObjectValue(platform::Object& o, const platform::Value& v) const override {
        if (!set_) return;
        T t = ObjectTraits<T>::nil();
        if (ObjectTraits<T>::fromValue(v, t)) set_(o, std::move(t));
    }
    void setArrayValue(platform::Object& o, const platform::Value& v) const override { setObjectValue(o, v); }
    void setStringValue(platform::Object& o, std::string_view s, const XKPropertyKey&) const override {
        T current = get_(o);
        auto made = ObjectTraits<T>::fromString(s, &current);
        if (!made) raise("Bad type conversion from string requested for class %s, key %s", o);
        if (set_) set_(o, std::move(*made));
    }
    void setNumberValue(platform::Object& o, double v, const XKPropertyKey&) const override {
        auto made = ObjectTraits<T>::fromNumber(v);
        if (made && set_) set_(o, std::move(*made));
    }
    void setBooleanValue(platform::Object& o, bool b, const XKPropertyKey&) const override {
        auto made = ObjectTraits<T>::fromBool(b);
        if (made && set_) set_(o, std::move(*made));
    }
    void setNullValue(platform::Object& o, const XKPropertyKey&) const override {
        if (set_) set_(o, ObjectTraits<T>::nil());
    }
    double numberValueForOwner(const platform::Object& o) const override;
    bool booleanValueForOwner(const platform::Object& o) const override { return numberValueForOwner(o) != 0; }
    std::string stringValueForOwner(const platform::Object& o) const override;
    void setValueFromObject(platform::Object& o, const platform::Value& object, std::string_view keyName) const override;

private:
    Getter get_;
    Setter set_;
};

// --- array members ---------------------------------------------------------------------------
template <class V>
class ArrayProperty final : public XKPropertyDescriptor {
public:
    using E = std::conditional_t<std::is_same_v<V, platform::Array>, platform::Value, typename IsVector<V>::element>;
    using Getter = MemberGetter<V>;
    using Setter = MemberSetter<V>;
    using Adder = MemberSetter<E>;
    ArrayProperty(std::string name, Getter g, Setter s, Adder a)
        : XKPropertyDescriptor(std::move(name), '@', Kind::Array, "id"), get_(std::move(g)), set_(std::move(s)), add_(std::move(a)) {
        readOnly_ = !set_;
        hasAdder_ = static_cast<bool>(add_);
        propClassName_ = "NSArray";
        if constexpr (!std::is_same_v<E, platform::Value>) elementClass_ = ElementTraits<E>::classRef();
    }

    platform::Value objectValueForOwner(const platform::Object&) const override { return {}; }
    platform::Value valueForOwner(const platform::Object& o) const override { return arrayValueForOwner(o); }
    platform::Value arrayValueForOwner(const platform::Object& o) const override {
        if (!get_) return {};
        platform::Array out;
        for (const auto& e : get_(o)) {
            if constexpr (std::is_same_v<E, platform::Value>) out.push_back(e);
            else out.push_back(ElementTraits<E>::toValue(e));
        }
        return platform::Value(std::move(out));
    }
    // One element: through the adder when there is one.
    void setObjectValue(platform::Object& o, const platform::Value& v) const override {
        if (!add_) return;
        E e{};
        bool ok;
        if constexpr (std::is_same_v<E, platform::Value>) {
            e = v;
            ok = true;
        } else {
            ok = ElementTraits<E>::fromValue(v, e);
        }
        if (ok) add_(o, std::move(e));
    }
    void setArrayValue(platform::Object& o, const platform::Value& v) const override {
        if (!set_) return;
        if (v.isNull()) {
            set_(o, V{});
            return;
        }
        if (!v.isArray()) return;
        V out;
        for (const auto& item : v.array()) {
            if constexpr (std::is_same_v<E, platform::Value>) {
                out.push_back(item);
            } else {
                E e{};
                if (ElementTraits<E>::fromValue(item, e)) out.push_back(std::move(e));
            }
        }
        set_(o, std::move(out));
    }
    void setStringValue(platform::Object& o, std::string_view s, const XKPropertyKey&) const override {
        setObjectValue(o, platform::Value(s));
    }
    void setNumberValue(platform::Object& o, double v, const XKPropertyKey&) const override { setObjectValue(o, platform::Value(v)); }
    void setBooleanValue(platform::Object& o, bool b, const XKPropertyKey&) const override { setObjectValue(o, platform::Value(b)); }
    void setNullValue(platform::Object& o, const XKPropertyKey&) const override {
        if (set_) set_(o, V{});
    }
    void setValueFromObject(platform::Object& o, const platform::Value& object, std::string_view keyName) const override;

private:
    Getter get_;
    Setter set_;
    Adder add_;
};

// --- declaring members -----------------------------------------------------------------------

// What an object member's class decides: its class information, and which values and texts give
// an object of it.
struct ObjectClassHooks {
    XKPropertyDescriptor::ClassRef classRef;
    bool (*fromValue)(const platform::Value& v, std::shared_ptr<platform::Object>& out);
    std::optional<std::shared_ptr<platform::Object>> (*fromString)(std::string_view s, const std::shared_ptr<platform::Object>& current);
};

template <class X>
struct ObjectClassHooksOf {
    using Traits = ObjectTraits<std::shared_ptr<X>>;
    static bool fromValue(const platform::Value& v, std::shared_ptr<platform::Object>& out) {
        std::shared_ptr<X> t = Traits::nil();
        if (!Traits::fromValue(v, t)) return false;
        out = std::move(t);
        return true;
    }
    static std::optional<std::shared_ptr<platform::Object>> fromString(std::string_view s, const std::shared_ptr<platform::Object>& current) {
        std::shared_ptr<X> held = std::static_pointer_cast<X>(current);
        auto made = Traits::fromString(s, &held);
        if (!made) return std::nullopt;
        return std::shared_ptr<platform::Object>(std::move(*made));
    }
    static constexpr ObjectClassHooks kHooks{&X::staticClassInfo, &fromValue, &fromString};
};

// The descriptor of every object member (XKPropertyDescriptor.cpp).
std::shared_ptr<const XKPropertyDescriptor> objectPointerProperty(std::string name, const ObjectClassHooks& hooks,
                                                                  MemberGetter<std::shared_ptr<platform::Object>> g,
                                                                  MemberSetter<std::shared_ptr<platform::Object>> s);

namespace detail {
// The descriptor of a member of type T; made once per member type whatever the owner.
template <class T>
std::shared_ptr<const XKPropertyDescriptor> memberProperty(std::string name, MemberGetter<Held<T>> g, MemberSetter<Held<T>> s) {
    if constexpr (IsObjectPointer<T>::value) {
        return objectPointerProperty(std::move(name), ObjectClassHooksOf<typename T::element_type>::kHooks, std::move(g), std::move(s));
    } else if constexpr (std::is_arithmetic_v<T>) {
        return std::make_shared<NumberProperty<T>>(std::move(name), std::move(g), std::move(s));
    } else if constexpr (IsVector<T>::value || std::is_same_v<T, platform::Array>) {
        return std::make_shared<ArrayProperty<T>>(std::move(name), std::move(g), std::move(s), nullptr);
    } else {
        return std::make_shared<ObjectProperty<T>>(std::move(name), std::move(g), std::move(s));
    }
}
template <class V>
std::shared_ptr<const XKPropertyDescriptor> arrayMemberProperty(std::string name, MemberGetter<V> g, MemberSetter<V> s,
                                                                typename ArrayProperty<V>::Adder a) {
    return std::make_shared<ArrayProperty<V>>(std::move(name), std::move(g), std::move(s), std::move(a));
}

// The member types most classes declare: their descriptors and field accessors are compiled once,
// in XKPropertyDescriptor.cpp, instead of in every source that declares such a member.
#define XK_COMMON_MEMBER_TYPES(X)                                                                      \
    X(bool) X(int) X(unsigned) X(long) X(unsigned long) X(long long) X(float) X(double) X(std::string) \
    X(platform::Value) X(platform::Dictionary) X(platform::Array) X(std::optional<platform::Date>)
#define XK_MEMBER_TYPE_INSTANCES(T)                                                                                \
    extern template std::shared_ptr<const XKPropertyDescriptor> memberProperty<T>(std::string, MemberGetter<T>, MemberSetter<T>); \
    extern template struct FieldAccess<T>;                                                                            \
    extern template MemberSetter<T> FieldAccess<T>::setter<T>(const Field<T>&);
XK_COMMON_MEMBER_TYPES(XK_MEMBER_TYPE_INSTANCES)
#undef XK_MEMBER_TYPE_INSTANCES
}  // namespace detail

// A member with a getter and a setter called with the owner as a C (lambdas, functions; the setter
// may be nullptr): xk::makeProperty<Town, int>("level", [](const Town& t) { ... }, [](Town& t, int v) { ... }).
template <class C, class T, class G, class S>
std::shared_ptr<const XKPropertyDescriptor> makeProperty(std::string name, G g, S s) {
    return detail::memberProperty<T>(std::move(name), MemberGetter<Held<T>>::template of<C>(std::move(g)),
                                     MemberSetter<Held<T>>::template of<C, T>(std::move(s)));
}

// A member read and written directly: xk::property("level", &Town::level).
template <class C, class T>
std::shared_ptr<const XKPropertyDescriptor> property(std::string name, T C::*field) {
    const auto f = detail::FieldAccess<T>::of(field);
    return detail::memberProperty<T>(std::move(name), detail::FieldAccess<T>::getter(f), detail::FieldAccess<T>::setter(f));
}

// A member with accessors: xk::property("level", &Town::level, &Town::setLevel).
template <class C, class T, class S>
std::shared_ptr<const XKPropertyDescriptor> property(std::string name, T (C::*getter)() const, void (C::*setter)(S)) {
    using V = std::remove_cvref_t<T>;
    return detail::memberProperty<V>(std::move(name), MemberGetter<Held<V>>::template of<C>(getter),
                                     MemberSetter<Held<V>>::template of<C, V>(setter));
}

// A member without a setter: never set by decoding, still encoded.
template <class C, class T>
std::shared_ptr<const XKPropertyDescriptor> readonlyProperty(std::string name, T (C::*getter)() const) {
    using V = std::remove_cvref_t<T>;
    return detail::memberProperty<V>(std::move(name), MemberGetter<Held<V>>::template of<C>(getter), nullptr);
}

// An array member whose elements arrive one by one through an adder (addButton for "buttons");
// the whole-array setter is then not used by decoding.
template <class C, class E, class A>
std::shared_ptr<const XKPropertyDescriptor> arrayProperty(std::string name, std::vector<E> C::*field, void (C::*adder)(A)) {
    using V = std::vector<E>;
    const auto f = detail::FieldAccess<V>::of(field);
    return detail::arrayMemberProperty<V>(std::move(name), detail::FieldAccess<V>::getter(f), detail::FieldAccess<V>::setter(f),
                                          MemberSetter<E>::template of<C>(adder));
}

// An array member that only has an adder: elements are added, nothing is read or encoded.
template <class C, class E>
std::shared_ptr<const XKPropertyDescriptor> adderProperty(std::string name, void (C::*adder)(E)) {
    using V = std::vector<std::remove_cvref_t<E>>;
    return detail::arrayMemberProperty<V>(std::move(name), nullptr, nullptr,
                                          MemberSetter<std::remove_cvref_t<E>>::template of<C>(adder));
}

}  // namespace xk

// Declares a directly read and written member inside a class's set-up hook:
// PLATFORM_CLASS_IMPL_WITH(Town, platform::Object, [](platform::ClassInfo& i) { XK_PROPERTY(i, Town, level); })
#define XK_PROPERTY(info, Cls, field) (info).addProperty(::xk::property(#field, &Cls::field))

// Object-kind helpers that need the value coding (defined in XKPropertyDescriptor.cpp).
namespace xk {
double numberOfValue(const platform::Value& v);
std::string stringOfValue(const platform::Value& v);
platform::Value valueOfObjectForKeyName(const platform::Value& object, std::string_view keyName);
std::string formatNumberForString(double v, char letter);
}  // namespace xk

template <class T>
double xk::ObjectProperty<T>::numberValueForOwner(const platform::Object& o) const {
    return numberOfValue(objectValueForOwner(o));
}
template <class T>
std::string xk::ObjectProperty<T>::stringValueForOwner(const platform::Object& o) const {
    return stringOfValue(objectValueForOwner(o));
}
template <class T>
void xk::ObjectProperty<T>::setValueFromObject(platform::Object& o, const platform::Value& object, std::string_view keyName) const {
    setObjectValue(o, valueOfObjectForKeyName(object, keyName));
}
template <class V>
void xk::ArrayProperty<V>::setValueFromObject(platform::Object& o, const platform::Value& object, std::string_view keyName) const {
    setObjectValue(o, valueOfObjectForKeyName(object, keyName));
}
template <class T>
std::string xk::NumberProperty<T>::stringValueForOwner(const platform::Object& o) const {
    return formatNumberForString(numberValueForOwner(o), dataType_);
}
