#pragma once
// Members of structure types (points, sizes, rects, ...) are decoded through a value wrapper: a
// decoder delegate that collects the structure from a JSON array, object or string, then hands it
// to the member's setter. Wrappers are registered by the structure's type name; a member whose type
// has no wrapper refuses its first look-up.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKPropertyDescriptor.h"

// The base refuses every value; structure wrappers accept what they can read.
class XKCTypePropertyWrapper : public XKDecoderDelegate {
public:
    explicit XKCTypePropertyWrapper(std::string typeName) : typeName_(std::move(typeName)) {}
    const std::string& typeName() const { return typeName_; }

    // The structure read from a text; the base refuses.
    virtual void setStringValue(std::string_view text, const platform::Object& owner);

    XKDelegatePtr decoderWillOpenRootObject(XKDecoder&) override;
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    XKDelegatePtr decoderWillOpenRootArray(XKDecoder&) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) override;
    void didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) override;
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) override;
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) override;

private:
    std::string typeName_;
};

// A wrapper that collects a T. An array value fills the structure's fields from the first.
template <class T>
class XKStructPropertyWrapper : public XKCTypePropertyWrapper {
public:
    using XKCTypePropertyWrapper::XKCTypePropertyWrapper;
    T value{};
    std::uint32_t elementCounter = 0;
    void didOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override { elementCounter = 0; }
    void willCloseArrayForKey(XKDecoder&, const XKPropertyKey&) override {}
};

using XKPropertyWrapperFactory = std::function<std::shared_ptr<XKCTypePropertyWrapper>()>;
// Registers the wrapper of a structure type name (at start-up, before decoding).
void xkRegisterPropertyWrapper(const std::string& typeName, XKPropertyWrapperFactory factory);
// The wrapper factory of a type name, or null.
XKPropertyWrapperFactory xkPropertyWrapperFactory(const std::string& typeName);

namespace xk {

// A structure member: xk::wrappedProperty("frame", &View::frame, "CGRect").
template <class C, class T>
class WrappedProperty final : public XKPropertyDescriptor {
public:
    WrappedProperty(std::string name, std::string typeName, std::function<T(const C&)> g, std::function<void(C&, T)> s)
        : XKPropertyDescriptor(std::move(name), '{', Kind::Wrapped, std::move(typeName)), get_(std::move(g)), set_(std::move(s)) {
        readOnly_ = !set_;
    }
    std::shared_ptr<XKCTypePropertyWrapper> makeWrapper() const override {
        auto factory = xkPropertyWrapperFactory(typeName_);
        if (!factory) throw XKPropertyException("Unable to find wrapper class for type " + typeName_);
        return factory();
    }
    void setWrappedValue(platform::Object& o, XKCTypePropertyWrapper& w) const override {
        auto* typed = dynamic_cast<XKStructPropertyWrapper<T>*>(&w);
        if (!typed) throw XKPropertyException("Unable to set value for wrapped type " + typeName_ + ", owner " + o.description());
        if (set_) set_(ownerAs<C>(o), typed->value);
    }
    void setStringValue(platform::Object& o, std::string_view s, const XKPropertyKey&) const override {
        auto w = makeWrapper();
        w->setStringValue(s, o);
        setWrappedValue(o, *w);
    }

private:
    std::function<T(const C&)> get_;
    std::function<void(C&, T)> set_;
};

template <class C, class T>
std::shared_ptr<const XKPropertyDescriptor> wrappedProperty(std::string name, T C::*field, std::string typeName) {
    return std::make_shared<WrappedProperty<C, T>>(std::move(name), std::move(typeName), [field](const C& c) { return c.*field; },
                                                   [field](C& c, T v) { c.*field = std::move(v); });
}

}  // namespace xk
