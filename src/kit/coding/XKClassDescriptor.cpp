/*
 * Keeps descriptors for runtime classes, linked to their parents', and uses them to translate
 * class and property names between wire and program spelling and to write mapped properties. Two
 * tables come from bundle resources, each loaded on first use. A property name is looked up in the
 * class's own section, then in its ancestors', and only then goes through the general conversion
 * rule. Descriptors and tables are not freed, so pointers to them can be kept.
 */
#include "kit/coding/XKClassDescriptor.h"

#include "platform/Bundle.h"
#include "platform/Log.h"

namespace {

// mutex guards byClass, while creation lets one thread at a time make descriptors. creation is
// recursive because making a descriptor asks for the parent's on the same thread.
struct DescriptorTable {
    std::shared_mutex mutex;
    std::recursive_mutex creation;
    std::unordered_map<const platform::ClassInfo*, XKClassDescriptor*> byClass;
};
DescriptorTable& table() {
    static DescriptorTable* t = new DescriptorTable();  // descriptors live until the process ends
    return *t;
}

std::once_flag classMapOnce, propertyMapOnce;

// The loaders fill the maps through the storage functions. Going through classMap() or
// propertyMap() there would enter the same call_once from inside itself.
XKCStringBiDictionary& classMapStorage() {
    static XKCStringBiDictionary* m = new XKCStringBiDictionary(&XKCStringPool::sharedStringPool());
    return *m;
}
XKCStringDictionary<std::shared_ptr<XKCStringBiDictionary>>& propertyMapStorage() {
    static auto* m = new XKCStringDictionary<std::shared_ptr<XKCStringBiDictionary>>(&XKCStringPool::sharedStringPool());
    return *m;
}

// Root delegate of the "ArchiveDescriptors" document: one object of class names, each an object
// of wire name -> property name.
class PropertyMapLoader : public XKDecoderDelegate {
public:
    // A class name that appears twice gets the same map, so its sections merge. The returned map
    // is itself the delegate for the nested object and takes in its string members.
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override {
        auto& maps = propertyMapStorage();
        if (auto existing = maps.valueForKey(key.name)) return *existing;
        auto m = std::make_shared<XKCStringBiDictionary>(&XKCStringPool::sharedStringPool());
        maps.setValue(m, key.name);
        return m;
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder& d, const XKPropertyKey&) override { refuse(d, "array"); }
    XKDelegatePtr decoderWillOpenRootArray(XKDecoder& d) override { refuse(d, "array"); }
    void didParseStringValue(XKDecoder& d, std::string_view, const XKPropertyKey&) override { refuse(d, "string"); }
    void didParseNumberValue(XKDecoder& d, double, const XKPropertyKey&) override { refuse(d, "number"); }
    void didParseBooleanValue(XKDecoder& d, bool, const XKPropertyKey&) override { refuse(d, "boolean"); }
    void didParseNullValueForKey(XKDecoder& d, const XKPropertyKey&) override { refuse(d, "null"); }
    void didParseVariableName(XKDecoder& d, std::string_view, const platform::Value&, const XKPropertyKey&) override {
        refuse(d, "variable reference");
    }
    std::string_view nameForExplicitTypeName(std::string_view name) override { return name; }
    std::string_view keyNameForEncodedName(std::string_view name) override { return name; }

private:
    // Marked noreturn so that the overrides answering a delegate can end with this call; it
    // depends on decodingError not returning.
    [[noreturn]] static void refuse(XKDecoder& d, const char* what) {
        d.decodingError(std::string("Unexpected ") + what + " in XKClassDescriptor propertyMap");
    }
};

// A missing resource is passed over and adds nothing to its map.
void loadResource(const char* name, void (*load)(std::string_view)) {
    auto text = platform::Bundle::main().contentsOfResource(name, "json");
    if (text) load(*text);
}

}  // namespace

XKCStringBiDictionary& XKClassDescriptor::classMap() {
    std::call_once(classMapOnce, [] { loadResource("ArchiveClassMap", &XKClassDescriptor::loadClassMap); });
    return classMapStorage();
}

XKCStringDictionary<std::shared_ptr<XKCStringBiDictionary>>& XKClassDescriptor::propertyMap() {
    std::call_once(propertyMapOnce, [] { loadResource("ArchiveDescriptors", &XKClassDescriptor::loadPropertyMap); });
    return propertyMapStorage();
}

void XKClassDescriptor::loadClassMap(std::string_view json) {
    XKCStringBiDictionary* m = &classMapStorage();
    // The map outlives the decoder; the decoder only needs a shared handle to push it.
    XKJsonDecoder decoder(json, XKDelegatePtr(XKDelegatePtr(), m));
    decoder.setFilename("ArchiveClassMap.json");
    decoder.decode();
}

void XKClassDescriptor::loadPropertyMap(std::string_view json) {
    XKJsonDecoder decoder(json, std::make_shared<PropertyMapLoader>());
    decoder.setFilename("ArchiveDescriptors.json");
    decoder.decode();
}

// An unmapped name is pooled, so the returned view does not depend on the caller's bytes.
std::string_view XKClassDescriptor::sharedClassNameForEncodedClassName(std::string_view encoded) {
    if (const char* mapped = classMap().valueForCStringKey(encoded)) return mapped;
    return XKCStringPool::sharedStringPool().addString(encoded);
}

const char* XKClassDescriptor::sharedEncodedClassNameForClassName(std::string_view className) {
    return classMap().cStringKeyForValue(className);
}

// Looks in the table, then takes the creation lock and looks again, since another thread may have
// made the descriptor meanwhile. The parent's descriptor is made first by recursion, which ends at
// a class without a parent. The table's mutex is not held during the recursion, because it cannot
// be locked twice by one thread.
XKClassDescriptor* XKClassDescriptor::classDescriptorForClass(const platform::ClassInfo* info) {
    if (!info) return nullptr;
    auto& t = table();
    {
        std::shared_lock lock(t.mutex);
        auto it = t.byClass.find(info);
        if (it != t.byClass.end()) return it->second;
    }
    std::lock_guard creation(t.creation);
    {
        std::shared_lock lock(t.mutex);
        auto it = t.byClass.find(info);
        if (it != t.byClass.end()) return it->second;
    }
    XKClassDescriptor* made = nullptr;
    const std::string& name = info->name();
    // In "Account$Observed" the dollar is at index 7, so "Account" is looked up and both classes
    // map to one descriptor. Without a registered base the class gets a descriptor of its own. The
    // test against info prevents endless recursion.
    if (auto dollar = name.find('$'); dollar != std::string::npos) {
        // Derived classes made at run time (name$suffix) share their base class's descriptor.
        if (const auto* base = platform::ClassRegistry::shared().find(name.substr(0, dollar)); base && base != info)
            made = classDescriptorForClass(base);
    }
    if (!made) made = new XKClassDescriptor(info, classDescriptorForClass(info->parent()));
    std::unique_lock lock(t.mutex);
    t.byClass.emplace(info, made);
    return made;
}

XKClassDescriptor::XKClassDescriptor(const platform::ClassInfo* info, XKClassDescriptor* super)
    : info_(info), super_(super), className_(XKCStringPool::sharedStringPool().addString(info->name())) {}

namespace {
std::atomic<XKClassDescriptor::DynamicPropertyProvider> gDynamicPropertyProvider{nullptr};
}  // namespace

// Install the provider before the names it serves are first looked up: a descriptor remembers a
// miss and does not ask again.
void XKClassDescriptor::setDynamicPropertyProvider(DynamicPropertyProvider provider) { gDynamicPropertyProvider.store(provider); }

const XKPropertyDescriptor* XKClassDescriptor::propertyDescriptorForKeyName(std::string_view keyName) {
    if (!keyName.data()) return nullptr;
    {
        std::shared_lock lock(mutex_);
        auto it = properties_.find(keyName);
        if (it != properties_.end()) return it->second;
    }
    // A property of another descriptor type counts as not found and goes to the provider.
    const auto* found = dynamic_cast<const XKPropertyDescriptor*>(info_->findProperty(std::string(keyName)));
    if (!found)
        if (auto provider = gDynamicPropertyProvider.load()) found = provider(*info_, keyName);
    std::unique_lock lock(mutex_);
    properties_.emplace(std::string(keyName), found);  // misses are remembered too
    return found;
}

// The answer, null included, is settled by the first call. The raw pointer relies on the table
// keeping its shared pointer to the map.
XKCStringBiDictionary* XKClassDescriptor::classPropertyMap() {
    std::call_once(classPropertyMapOnce_, [this] {
        auto m = propertyMap().valueForKey(className_);
        classPropertyMap_ = m ? m->get() : nullptr;
    });
    return classPropertyMap_;
}

// The nearest class wins, so a subclass can map a wire name differently from its parent. A null
// view means that no section has the name; callers test data(), not emptiness.
std::string_view XKClassDescriptor::ownKeyNameForEncodedName(std::string_view encoded) {
    for (XKClassDescriptor* c = this; c; c = c->super_)
        if (auto* m = c->classPropertyMap())
            if (const char* v = m->valueForCStringKey(encoded)) return v;
    return {};
}

std::string_view XKClassDescriptor::ownEncodedNameForKeyName(std::string_view keyName) {
    for (XKClassDescriptor* c = this; c; c = c->super_)
        if (auto* m = c->classPropertyMap())
            if (const char* v = m->cStringKeyForValue(keyName)) return v;
    return {};
}

// A section's spelling goes before the general rule, under which "max_hp" becomes "maxHp".
std::string_view XKClassDescriptor::sharedKeyNameForEncodedName(std::string_view encoded) {
    if (!encoded.data()) return {};
    std::string_view v = ownKeyNameForEncodedName(encoded);
    return v.data() ? v : xk_key_name_for_encoded_name(encoded);
}

std::string_view XKClassDescriptor::sharedEncodedNameForKeyName(std::string_view keyName) {
    if (!keyName.data()) return {};
    std::string_view v = ownEncodedNameForKeyName(keyName);
    return v.data() ? v : xk_encoded_name_for_key_name(keyName);
}

// A class without an entry takes the name of its nearest mapped ancestor, or null when there is
// none. This is worked out once per descriptor.
const char* XKClassDescriptor::encodedClassName() {
    std::call_once(encodedClassNameOnce_, [this] {
        for (XKClassDescriptor* c = this; c && !encodedClassName_; c = c->super_)
            encodedClassName_ = classMap().cStringKeyForValue(c->className_);
    });
    return encodedClassName_;
}

// Ancestors write first, then this class's section in the order its entries were added. An entry
// whose property cannot be resolved is skipped, and a class without a section adds nothing to what
// its ancestors wrote.
void XKClassDescriptor::encodePropertiesWithEncoder(XKEncoder& encoder, const platform::Object& owner) {
    if (super_) super_->encodePropertiesWithEncoder(encoder, owner);
    XKCStringBiDictionary* m = classPropertyMap();
    if (!m) return;
    for (const auto& [wire, property] : m->entries()) {
        if (const XKPropertyDescriptor* p = propertyDescriptorForKeyName(property)) p->encodePropertyWithEncoder(encoder, owner);
    }
}
