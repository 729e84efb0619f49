/*
 * Keeps one process-wide table from structure type name to wrapper factory, and supplies the
 * refusals of the base wrapper. WrappedProperty::makeWrapper looks a factory up here and runs the
 * returned copy after the lock is released, so a factory may itself use the registry. A structure
 * wrapper accepts just the value kinds it overrides; the rest end in an XKPropertyException.
 */
#include "kit/coding/XKPropertyWrapper.h"

#include <mutex>
#include <unordered_map>

namespace {
struct WrapperRegistry {
    std::mutex mutex;
    std::unordered_map<std::string, XKPropertyWrapperFactory> factories;
};
WrapperRegistry& registry() {
    // Allocated on first use and never deleted, so registration works from static initialisers and
    // look-up still works during static destruction.
    static WrapperRegistry* r = new WrapperRegistry();
    return *r;
}
[[noreturn]] void refuse(const char* what) { throw XKPropertyException(std::string(what) + " conversion requested for unknown property type"); }
}  // namespace

void xkRegisterPropertyWrapper(const std::string& typeName, XKPropertyWrapperFactory factory) {
    std::lock_guard lock(registry().mutex);
    // Registering a name again replaces its earlier factory.
    registry().factories[typeName] = std::move(factory);
}

XKPropertyWrapperFactory xkPropertyWrapperFactory(const std::string& typeName) {
    std::lock_guard lock(registry().mutex);
    auto it = registry().factories.find(typeName);
    // An unknown name gives an empty function, which the caller must test before calling.
    return it == registry().factories.end() ? nullptr : it->second;
}

void XKCTypePropertyWrapper::setStringValue(std::string_view text, const platform::Object& owner) {
    throw XKPropertyException("Unable to set value " + std::string(text) + " for wrapped type " + typeName_ + ", owner " +
                              owner.description());
}

// refuse() is [[noreturn]], so these bodies need no return value.
XKDelegatePtr XKCTypePropertyWrapper::decoderWillOpenRootObject(XKDecoder&) { refuse("Object"); }
XKDelegatePtr XKCTypePropertyWrapper::willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) { refuse("Object"); }
XKDelegatePtr XKCTypePropertyWrapper::decoderWillOpenRootArray(XKDecoder&) { refuse("Array"); }
XKDelegatePtr XKCTypePropertyWrapper::willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) { refuse("Array"); }
void XKCTypePropertyWrapper::didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) { refuse("String"); }
void XKCTypePropertyWrapper::didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) { refuse("Number"); }
void XKCTypePropertyWrapper::didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) { refuse("Boolean"); }
void XKCTypePropertyWrapper::didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) { refuse("Null"); }
