#pragma once
// One descriptor per class: how its members are named on the wire, which class name it carries in
// "_explicitType", and which property descriptor handles each member. The two bundle resources
// "ArchiveClassMap" (wire class name -> class name) and "ArchiveDescriptors" (per class, wire name
// -> property name) tune the naming; everything else comes from the declared properties.
#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kit/coding/XKCStringPool.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

class XKClassDescriptor {
public:
    // The descriptor of a class, made on first request and kept for the process; null for null.
    static XKClassDescriptor* classDescriptorForClass(const platform::ClassInfo* info);

    // The class map (read from the bundle on first use) and the per-class property maps.
    static XKCStringBiDictionary& classMap();
    static XKCStringDictionary<std::shared_ptr<XKCStringBiDictionary>>& propertyMap();
    static XKCStringPool& sharedStringPool() { return XKCStringPool::sharedStringPool(); }
    // Reads map documents (the resources' format) into the shared maps, adding to what is there.
    // Throws XKDecodingException on malformed documents.
    static void loadClassMap(std::string_view json);
    static void loadPropertyMap(std::string_view json);

    // The class name the class map gives a wire name, else the same text (pooled).
    static std::string_view sharedClassNameForEncodedClassName(std::string_view encoded);
    // The wire name paired with a class name, or null.
    static const char* sharedEncodedClassNameForClassName(std::string_view className);
    static std::string_view proxyClassNameForClassName(std::string_view className) {
        return sharedClassNameForEncodedClassName(className);
    }
    static void setProxyClassName(std::string_view proxy, std::string_view className) { classMap().setValue(proxy, className); }

    const platform::ClassInfo& clientClass() const { return *info_; }
    const char* className() const { return className_; }
    XKClassDescriptor* superclassDescriptor() const { return super_; }

    // Members a class answers without declaring them (implicit actions such as willShowAnimation):
    // asked when no declared property has the name. Set at start-up, before decoding.
    using DynamicPropertyProvider = const XKPropertyDescriptor* (*)(const platform::ClassInfo& cls, std::string_view keyName);
    static void setDynamicPropertyProvider(DynamicPropertyProvider provider);

    // The property descriptor for a key name, or null when the class has no such member.
    const XKPropertyDescriptor* propertyDescriptorForKeyName(std::string_view keyName);
    XKCStringBiDictionary* classPropertyMap();

    // Wire name -> key name: the property maps up the class chain, else snake_case to camelCase.
    std::string_view sharedKeyNameForEncodedName(std::string_view encoded);
    // Key name -> wire name: the mirror.
    std::string_view sharedEncodedNameForKeyName(std::string_view keyName);
    // The wire class name for "_explicitType": this class's, else its nearest mapped ancestor's.
    const char* encodedClassName();

    // Superclass members first, then each member this class's property map names, in its order.
    void encodePropertiesWithEncoder(XKEncoder& encoder, const platform::Object& owner);

private:
    explicit XKClassDescriptor(const platform::ClassInfo* info, XKClassDescriptor* super);
    std::string_view ownKeyNameForEncodedName(std::string_view encoded);
    std::string_view ownEncodedNameForKeyName(std::string_view keyName);

    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return XKCStringHash()(s); }
    };

    const platform::ClassInfo* info_;
    XKClassDescriptor* super_;
    const char* className_;
    std::shared_mutex mutex_;
    std::unordered_map<std::string, const XKPropertyDescriptor*, Hash, std::equal_to<>> properties_;
    std::once_flag classPropertyMapOnce_;
    XKCStringBiDictionary* classPropertyMap_ = nullptr;
    std::once_flag encodedClassNameOnce_;
    const char* encodedClassName_ = nullptr;
};
