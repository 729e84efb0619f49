#pragma once
// Geometric and animation members written as short JSON values in configurations: a point as
// [x, y], a location as "top left", a timing curve as "easeInOut", a path as {"m": [0, 0], "l": [..]}.
// A wrapped member hands its value to a wrapper (a decoder delegate) that collects the numbers and
// names into a plain structure and then calls the member's setter with it. Nothing is written back.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKGeometryTypes.h"
#include "kit/coding/XKPropertyDescriptor.h"

struct UIEdgeInsets {
    float top = 0, left = 0, bottom = 0, right = 0;
    bool operator==(const UIEdgeInsets&) const = default;
};
struct XKOffset {
    float horizontal = 0, vertical = 0;
    bool operator==(const XKOffset&) const = default;
};
// Anchor and placement in units of the placed object's own size (0 left or top, 1 right or bottom).
struct XKGraphicLocation {
    CGPoint anchor;
    CGPoint placement;
    XKOffset offset;
};
// The control points of a cubic timing curve from (0, 0) to (1, 1).
struct XKTimingCurvePoints {
    float x1 = 0, y1 = 0, x2 = 1, y2 = 1;
    bool operator==(const XKTimingCurvePoints&) const = default;
};
// A timing function of the animation layer, made from its control points.
struct XKTimingFunction {
    XKTimingCurvePoints points;
    static XKTimingFunction functionWithControlPoints(float x1, float y1, float x2, float y2) { return {{x1, y1, x2, y2}}; }
    bool operator==(const XKTimingFunction&) const = default;
};
// A path of figures: moves, lines, cubic curves and closes.
struct XKPath {
    enum class Op { Move, Line, Curve, Close };
    struct Element {
        Op op;
        float v[6];
    };
    std::vector<Element> elements;
    void moveTo(float x, float y) { elements.push_back({Op::Move, {x, y, 0, 0, 0, 0}}); }
    void addLineTo(float x, float y) { elements.push_back({Op::Line, {x, y, 0, 0, 0, 0}}); }
    void addCurveTo(float c1x, float c1y, float c2x, float c2y, float x, float y) {
        elements.push_back({Op::Curve, {c1x, c1y, c2x, c2y, x, y}});
    }
    void closeSubpath() { elements.push_back({Op::Close, {0, 0, 0, 0, 0, 0}}); }
};
using XKPathRef = std::shared_ptr<const XKPath>;

// The named points of locations ("top left", ..., "center"); not-a-number for other names.
CGPoint xkLocationPointNamed(std::string_view name);
// The named timing curves ("ease", "linear", ...); nothing for other names.
std::optional<XKTimingCurvePoints> xkTimingCurveNamed(std::string_view name);

// --- wrappers ------------------------------------------------------------------------------------

// Base of every wrapper: follows the nesting of the value and reports its outermost close.
class XKCTypePropertyWrapper : public XKDecoderDelegate {
public:
    XKDelegatePtr willOpenObjectForKey(XKDecoder& d, const XKPropertyKey&) override { return d.currentDelegate(); }
    XKDelegatePtr willOpenArrayForKey(XKDecoder& d, const XKPropertyKey&) override { return d.currentDelegate(); }
    void didOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override;
    void willCloseObjectForKey(XKDecoder&, const XKPropertyKey& key) override;
    void didOpenArrayForKey(XKDecoder&, const XKPropertyKey& key) override;
    void willCloseArrayForKey(XKDecoder&, const XKPropertyKey& key) override;
    void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey& key) override;
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey& key) override;
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) override {}

protected:
    virtual void openedObject(const XKPropertyKey&, int /*depth*/) {}
    virtual void closedObject(const XKPropertyKey&, int /*depth*/) {}
    virtual void openedArray(const XKPropertyKey&, int /*depth*/) {}
    virtual void closedArray(const XKPropertyKey&, int /*depth*/) {}
    virtual void parsedString(std::string_view s, const XKPropertyKey& key);
    // The whole value has been read: hand it to the setter.
    virtual void complete() = 0;
    int depth_ = 0;
};

// Fixed structures of floats, filled in order and starting over after the last field.
class XKStructPropertyWrapper : public XKCTypePropertyWrapper {
public:
    void didParseNumberValue(XKDecoder&, double v, const XKPropertyKey&) override;
    unsigned elementCounter() const { return elementCounter_; }

protected:
    void openedArray(const XKPropertyKey&, int) override { elementCounter_ = 0; }
    virtual float* fields() = 0;
    virtual unsigned fieldCount() const = 0;
    unsigned elementCounter_ = 0;
};

template <class T, unsigned N>
class XKFixedStructPropertyWrapper : public XKStructPropertyWrapper {
public:
    using Setter = std::function<void(const T&)>;
    explicit XKFixedStructPropertyWrapper(Setter s) : setter_(std::move(s)) {}
    const T& value() const { return value_; }
    void* dataPointer() { return &value_; }

protected:
    float* fields() override { return reinterpret_cast<float*>(&value_); }
    unsigned fieldCount() const override { return N; }
    void complete() override {
        if (setter_) setter_(value_);
    }
    T value_{};
    Setter setter_;
};
static_assert(sizeof(CGRect) == 4 * sizeof(float) && sizeof(UIEdgeInsets) == 4 * sizeof(float));

class XKCGPointPropertyWrapper : public XKFixedStructPropertyWrapper<CGPoint, 2> {
    using XKFixedStructPropertyWrapper::XKFixedStructPropertyWrapper;
};
class XKCGSizePropertyWrapper : public XKFixedStructPropertyWrapper<CGSize, 2> {
    using XKFixedStructPropertyWrapper::XKFixedStructPropertyWrapper;
};
class XKCGRectPropertyWrapper : public XKFixedStructPropertyWrapper<CGRect, 4> {
    using XKFixedStructPropertyWrapper::XKFixedStructPropertyWrapper;
};
class XKUIEdgeInsetsPropertyWrapper : public XKFixedStructPropertyWrapper<UIEdgeInsets, 4> {
    using XKFixedStructPropertyWrapper::XKFixedStructPropertyWrapper;
};
class XKOffsetPropertyWrapper : public XKFixedStructPropertyWrapper<XKOffset, 2> {
    using XKFixedStructPropertyWrapper::XKFixedStructPropertyWrapper;
};

// A path object: each member an array of numbers whose name's first letter says what to add.
class XKCGPathPropertyWrapper : public XKStructPropertyWrapper {
public:
    using Setter = std::function<void(const XKPathRef&)>;
    explicit XKCGPathPropertyWrapper(Setter s) : setter_(std::move(s)) {}
    void didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) override;

protected:
    void openedObject(const XKPropertyKey&, int depth) override;
    void closedObject(const XKPropertyKey&, int depth) override;
    void openedArray(const XKPropertyKey&, int depth) override;
    void closedArray(const XKPropertyKey& key, int depth) override;
    float* fields() override { return elements_; }
    unsigned fieldCount() const override { return 6; }
    void complete() override;

private:
    std::shared_ptr<XKPath> path_;
    float elements_[6] = {};
    Setter setter_;
};

// A location: one name, or an array of up to six numbers where names may stand for points.
class XKGraphicLocationPropertyWrapper : public XKStructPropertyWrapper {
public:
    using Setter = std::function<void(const XKGraphicLocation&)>;
    explicit XKGraphicLocationPropertyWrapper(Setter s) : setter_(std::move(s)) {}
    void didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) override;
    void setStringValue(std::string_view name);
    void clearValues();
    const XKGraphicLocation& graphicLocation() const { return location_; }

protected:
    void openedArray(const XKPropertyKey&, int depth) override;
    void parsedString(std::string_view s, const XKPropertyKey& key) override;
    float* fields() override { return numbers_; }
    unsigned fieldCount() const override { return 6; }
    void complete() override;

private:
    bool hasArrayWrapper_ = false;
    XKGraphicLocation location_;
    float numbers_[6] = {};
    Setter setter_;
};

// A timing curve: a name, four control-point numbers, or a name and a scale.
class XKCAMediaTimingFunctionPropertyWrapper : public XKCTypePropertyWrapper {
public:
    using Setter = std::function<void(const XKTimingFunction&)>;
    explicit XKCAMediaTimingFunctionPropertyWrapper(Setter s) : setter_(std::move(s)) {}
    void didParseNumberValue(XKDecoder&, double v, const XKPropertyKey& key) override;
    void setStringValue(std::string_view name);
    void clearValues();
    const XKTimingCurvePoints& points() const { return points_; }

protected:
    void openedArray(const XKPropertyKey&, int depth) override;
    void parsedString(std::string_view s, const XKPropertyKey& key) override;
    void complete() override;

private:
    unsigned elementCounter_ = 0;
    bool hasArrayWrapper_ = false;
    bool hasNamedCurve_ = false;
    XKTimingCurvePoints points_;
    Setter setter_;
};

// --- wrapped members -----------------------------------------------------------------------------

namespace xk {

template <class T> struct WrapperFor;
template <> struct WrapperFor<CGPoint> { using type = XKCGPointPropertyWrapper; static constexpr const char* name = "CGPoint"; };
template <> struct WrapperFor<CGSize> { using type = XKCGSizePropertyWrapper; static constexpr const char* name = "CGSize"; };
template <> struct WrapperFor<CGRect> { using type = XKCGRectPropertyWrapper; static constexpr const char* name = "CGRect"; };
template <> struct WrapperFor<UIEdgeInsets> { using type = XKUIEdgeInsetsPropertyWrapper; static constexpr const char* name = "UIEdgeInsets"; };
template <> struct WrapperFor<XKOffset> { using type = XKOffsetPropertyWrapper; static constexpr const char* name = "XKOffset"; };
template <> struct WrapperFor<XKPathRef> { using type = XKCGPathPropertyWrapper; static constexpr const char* name = "CGPathRef"; };
template <> struct WrapperFor<XKGraphicLocation> { using type = XKGraphicLocationPropertyWrapper; static constexpr const char* name = "XKGraphicLocation"; };
template <> struct WrapperFor<XKTimingFunction> { using type = XKCAMediaTimingFunctionPropertyWrapper; static constexpr const char* name = "CAMediaTimingFunction"; };

template <class T>
class WrappedProperty final : public XKPropertyDescriptor {
public:
    using Setter = Accessor<void(platform::Object&, const T&)>;
    using Getter = MemberGetter<T>;
    WrappedProperty(std::string name, Setter s, Getter g = nullptr)
        : XKPropertyDescriptor(std::move(name), '{', Kind::Wrapped, WrapperFor<T>::name), set_(std::move(s)), get_(std::move(g)) {}

    // Points, sizes and rectangles are plain runs of floats.
    static constexpr bool kFloats = std::is_same_v<T, CGPoint> || std::is_same_v<T, CGSize> || std::is_same_v<T, CGRect>;
    bool setGeometryFloats(platform::Object& owner, const std::vector<float>& values) const override {
        if constexpr (kFloats) {
            T v;
            if (!set_ || values.size() != xkGeometryFloats(v).size()) return false;
            xkGeometryFromFloats(values, v);
            set_(owner, v);
            return true;
        } else {
            return false;
        }
    }
    std::optional<std::vector<float>> geometryFloatsForOwner(const platform::Object& owner) const override {
        if constexpr (kFloats) {
            if (!get_) return std::nullopt;
            return xkGeometryFloats(get_(owner));
        } else {
            return std::nullopt;
        }
    }

    XKDelegatePtr wrapperForOwner(platform::Object& owner, const XKPropertyKey&) const override {
        return std::make_shared<typename WrapperFor<T>::type>(setterFor(owner));
    }
    // Locations and timing curves also take one name.
    void setStringValue(platform::Object& owner, std::string_view s, const XKPropertyKey& key) const override {
        if constexpr (requires(typename WrapperFor<T>::type& w) { w.setStringValue(s); }) {
            typename WrapperFor<T>::type w(setterFor(owner));
            w.setStringValue(s);
        } else {
            XKPropertyDescriptor::setStringValue(owner, s, key);
        }
    }
    platform::Value objectValueForOwner(const platform::Object&) const override { return {}; }
    void encodePropertyWithEncoder(XKEncoder&, const platform::Object&) const override {}

private:
    std::function<void(const T&)> setterFor(platform::Object& owner) const {
        // The wrapper lives only while its owner's member is decoded.
        platform::Object* raw = &owner;
        return [this, raw](const T& v) { set_(*raw, v); };
    }
    Setter set_;
    Getter get_;
};

namespace detail {
// Made once per member type whatever the owner.
template <class T>
std::shared_ptr<const XKPropertyDescriptor> wrappedMemberProperty(std::string name, typename WrappedProperty<T>::Setter s,
                                                                 MemberGetter<T> g) {
    return std::make_shared<WrappedProperty<T>>(std::move(name), std::move(s), std::move(g));
}
}  // namespace detail

// A wrapped member with a setter and optionally a getter called with the owner as a C:
// xk::makeWrappedProperty<View, CGRect>("frame", [](View& v, const CGRect& r) { ... }).
template <class C, class T, class S, class G = std::nullptr_t>
std::shared_ptr<const XKPropertyDescriptor> makeWrappedProperty(std::string name, S set, G get = nullptr) {
    return detail::wrappedMemberProperty<T>(std::move(name), WrappedProperty<T>::Setter::template of<C>(std::move(set)),
                                            MemberGetter<T>::template of<C>(std::move(get)));
}

// A wrapped member read and written directly: xk::wrappedProperty("frame", &View::frame).
template <class C, class T>
std::shared_ptr<const XKPropertyDescriptor> wrappedProperty(std::string name, T C::*field) {
    const auto f = detail::FieldAccess<T>::of(field);
    return detail::wrappedMemberProperty<T>(std::move(name), detail::FieldAccess<T>::template setter<const T&>(f),
                                            detail::FieldAccess<T>::getter(f));
}
// With a setter: xk::wrappedProperty("frame", &View::setFrame).
template <class C, class T>
std::shared_ptr<const XKPropertyDescriptor> wrappedProperty(std::string name, void (C::*setter)(T)) {
    using V = std::remove_cvref_t<T>;
    return detail::wrappedMemberProperty<V>(std::move(name), WrappedProperty<V>::Setter::template of<C>(setter), nullptr);
}

}  // namespace xk
