/*
 * Turns named JSON snippets into settings on live objects. An index maps each configuration name
 * to the file listing it, and the file is read and decrypted the first time a lookup needs it.
 * Reading keeps each configuration as raw JSON text; decoding happens when it is applied, parents
 * first, through a delegate that records the objects reached so they can be woken afterwards. The
 * same index class parses both index listings and configuration files, with parsingConfigs_
 * choosing between the two. Lookups by name go through one shared index, which must be set up
 * before an overlay from the caches folder can be laid over it.
 */
#include "kit/config/XKConfiguration.h"

#include <algorithm>
#include <mutex>

#include "kit/coding/XKValueCoding.h"
#include "platform/Bundle.h"
#include "platform/Crypto.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "qv/build_paths.h"

namespace fs = std::filesystem;
using platform::ObjectPtr;
using platform::Value;

PLATFORM_CLASS_IMPL(XKConfiguration, platform::Object)
PLATFORM_CLASS_IMPL(XKConfigurationFile, platform::Object)
PLATFORM_CLASS_IMPL(XKConfigurationIndex, platform::Object)

// --- the encrypted form ----------------------------------------------------------------------------

namespace xkconfig {
namespace {
constexpr std::size_t kIvSize = 16;
constexpr std::size_t kTagSize = 32;
// Two keys from the one configuration key, so the cipher and the MAC never share one.
platform::crypto::Bytes subkey(std::string_view key, std::string_view purpose) {
    // Hashing the key first gives the HMAC a 32-byte key whatever the length of the configuration
    // key. The purpose text is the HMAC message, so changing either purpose string yields
    // different subkeys and files already written no longer decrypt.
    return platform::crypto::hmac(platform::crypto::Digest::SHA256, platform::crypto::sha256(key), purpose);
}
platform::crypto::Bytes tagOf(std::string_view key, std::string_view ivAndCiphertext) {
    return platform::crypto::hmac(platform::crypto::Digest::SHA256, subkey(key, "qvclient configuration mac"), ivAndCiphertext);
}
bool sameBytes(std::string_view a, const platform::crypto::Bytes& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;  // every byte compared, whatever the first difference
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i]) ^ b[i];
    return diff == 0;
}
}  // namespace

// The result is laid out as IV, ciphertext, tag, and decrypt cuts it by those fixed sizes. A fresh
// random IV makes two encryptions of the same text differ. A cipher failure gives an empty string,
// which callers must tell from a result; decrypt rejects it as too short.
std::string encrypt(std::string_view plain, std::string_view key) {
    auto iv = platform::crypto::randomBytes(kIvSize);
    auto sealed = platform::crypto::aesCbcEncrypt(subkey(key, "qvclient configuration cipher"), iv, plain);
    if (!sealed) return {};
    std::string out(iv.begin(), iv.end());
    out.append(sealed->begin(), sealed->end());
    // The tag is computed while out holds the IV and the ciphertext, so a change to either one is
    // noticed. Appending has to come after, since decrypt recomputes the tag over everything
    // before the last 32 bytes.
    const auto tag = tagOf(key, out);
    out.append(tag.begin(), tag.end());
    return out;
}
std::string encrypt(std::string_view plain) { return encrypt(plain, XKJsonDecoder::getJsonAESKey()); }

std::optional<std::string> decrypt(std::string_view data, std::string_view key) {
    // The smallest accepted input is 64 bytes: 16 of IV, one 16-byte block and 32 of tag. An
    // 80-byte input leaves 80 - 16 - 32 = 32 bytes, two whole blocks, and goes on; a 70-byte one
    // leaves 22 and is turned away. This also keeps the substr offsets below within range.
    if (data.size() < 2 * kIvSize + kTagSize || (data.size() - kIvSize - kTagSize) % 16 != 0) return std::nullopt;
    // The tag is checked first: a file under another key or a damaged one is never deciphered.
    const std::string_view body = data.substr(0, data.size() - kTagSize);
    if (!sameBytes(data.substr(body.size()), tagOf(key, body))) return std::nullopt;
    auto opened = platform::crypto::aesCbcDecrypt(subkey(key, "qvclient configuration cipher"), body.substr(0, kIvSize),
                                                  body.substr(kIvSize));
    if (!opened) return std::nullopt;
    return std::string(opened->begin(), opened->end());
}
std::optional<std::string> decrypt(std::string_view data) { return decrypt(data, XKJsonDecoder::getJsonAESKey()); }
}  // namespace xkconfig

namespace {
// Both failures give nullopt, so callers treat a missing file and an undecipherable one alike; the
// log tells them apart, a warning for the first and an error for the second.
std::optional<std::string> readEncrypted(const fs::path& path) {
    std::string data;
    if (!platform::readFile(path, data)) {
        platform::logWarning("Configuration file %s cannot be read", path.string().c_str());
        return std::nullopt;
    }
    auto plain = xkconfig::decrypt(data);
    if (!plain) platform::logError("Configuration file %s does not decrypt", path.string().c_str());
    return plain;
}

// The object must already be held by a shared_ptr. The returned pointer shares that ownership, and
// it is null when the object's class is no decoder delegate.
XKDelegatePtr delegateOf(platform::Object& o) { return std::dynamic_pointer_cast<XKDecoderDelegate>(o.shared_from_this()); }

// --- applying ----------------------------------------------------------------------------------------

// Stands between the decoder and the coding's delegates while a configuration is applied: records
// every object the decoding touches and applies the parents that nested keys name.
class ApplyingDelegate final : public XKDecoderDelegate {
public:
    // The object is recorded as soon as its delegate is wrapped, before its contents are decoded,
    // so a holder enters the set ahead of what it holds. The set is kept by reference and must
    // outlive every delegate made during the decoding.
    ApplyingDelegate(XKDelegatePtr inner, XKConfigurationObjectSet& set) : inner_(std::move(inner)), set_(set) {
        Value v = inner_->decodedValue();
        if (v.isObject()) set_.add(v.object());
    }
    // The inner delegates know nothing of the wrapping, so the closing callbacks hand them back
    // the child they created themselves. One layer is enough to peel, because wrap does not wrap
    // an ApplyingDelegate again.
    static const XKDelegatePtr& unwrap(const XKDelegatePtr& d) {
        if (auto* a = dynamic_cast<ApplyingDelegate*>(d.get())) return a->inner_;
        return d;
    }

    XKDelegatePtr decoderWillOpenRootObject(XKDecoder& d) override { return wrap(d, inner_->decoderWillOpenRootObject(d)); }
    void didCloseRootObject(XKDecoder& d, const XKDelegatePtr& c) override { inner_->didCloseRootObject(d, unwrap(c)); }
    XKDelegatePtr decoderWillOpenRootArray(XKDecoder& d) override { return wrap(d, inner_->decoderWillOpenRootArray(d)); }
    void didCloseRootArray(XKDecoder& d, const XKDelegatePtr& c) override { inner_->didCloseRootArray(d, unwrap(c)); }

    // A key that names a parent has that parent applied to the new child here, before the child's
    // delegate is handed to the decoder. The child's own keys come later and so override the
    // inherited values. An unknown parent name is an error that throws, with the owner's class and
    // the property in the message.
    XKDelegatePtr willOpenObjectForKey(XKDecoder& d, const XKPropertyKey& key) override {
        XKDelegatePtr child = inner_->willOpenObjectForKey(d, key);
        if (child && XKPropertyKey::present(key.parentName) && !key.parentName.empty()) {
            Value made = child->decodedValue();
            if (made.isObject() && made.object()) {
                auto parent = XKConfiguration::configurationNamed(key.parentName);
                if (!parent) {
                    Value owner = inner_->decodedValue();
                    std::string ownerName = owner.isObject() && owner.object() ? owner.object()->className() : "(null)";
                    throw XKPropertyException("Unknown configuration " + std::string(key.parentName) + " requested for property " +
                                              ownerName + "." + std::string(key.name));
                }
                xkSetConfigurationWithObjectSet(made.object(), parent, set_);
            }
        }
        return wrap(d, std::move(child));
    }
    void didCloseObject(XKDecoder& d, const XKDelegatePtr& c, const XKPropertyKey& k) override { inner_->didCloseObject(d, unwrap(c), k); }
    void didOpenObjectForKey(XKDecoder& d, const XKPropertyKey& k) override { inner_->didOpenObjectForKey(d, k); }
    void willCloseObjectForKey(XKDecoder& d, const XKPropertyKey& k) override { inner_->willCloseObjectForKey(d, k); }
    XKDelegatePtr willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) override { return wrap(d, inner_->willOpenArrayForKey(d, k)); }
    void didCloseArray(XKDecoder& d, const XKDelegatePtr& c, const XKPropertyKey& k) override { inner_->didCloseArray(d, unwrap(c), k); }
    void didOpenArrayForKey(XKDecoder& d, const XKPropertyKey& k) override { inner_->didOpenArrayForKey(d, k); }
    void willCloseArrayForKey(XKDecoder& d, const XKPropertyKey& k) override { inner_->willCloseArrayForKey(d, k); }
    void didParseStringValue(XKDecoder& d, std::string_view s, const XKPropertyKey& k) override { inner_->didParseStringValue(d, s, k); }
    void didParseNumberValue(XKDecoder& d, double v, const XKPropertyKey& k) override { inner_->didParseNumberValue(d, v, k); }
    void didParseBooleanValue(XKDecoder& d, bool b, const XKPropertyKey& k) override { inner_->didParseBooleanValue(d, b, k); }
    void didParseNullValueForKey(XKDecoder& d, const XKPropertyKey& k) override { inner_->didParseNullValueForKey(d, k); }
    void didParseVariableName(XKDecoder& d, std::string_view n, const Value& o, const XKPropertyKey& k) override {
        inner_->didParseVariableName(d, n, o, k);
    }
    std::string_view nameForExplicitTypeName(std::string_view n) override { return inner_->nameForExplicitTypeName(n); }
    std::string_view keyNameForEncodedName(std::string_view n) override { return inner_->keyNameForEncodedName(n); }
    std::string_view encodedNameForKeyName(std::string_view n) override { return inner_->encodedNameForKeyName(n); }
    bool wantsAwakeFromDecoder() const override { return inner_->wantsAwakeFromDecoder(); }
    void awakeFromDecoder(XKDecoder& d) override { inner_->awakeFromDecoder(d); }
    Value decodedValue() const override { return inner_->decodedValue(); }
    Value takeDecodedValue() override { return inner_->takeDecodedValue(); }

private:
    XKDelegatePtr wrap(XKDecoder& d, XKDelegatePtr child) {
        if (!child) return nullptr;
        // The same delegate going on (sinks, adders, wrappers) needs no second stand-in.
        if (child == d.currentDelegate() || child == inner_) return d.currentDelegate();
        if (dynamic_cast<ApplyingDelegate*>(child.get())) return child;
        return std::make_shared<ApplyingDelegate>(std::move(child), set_);
    }
    XKDelegatePtr inner_;
    XKConfigurationObjectSet& set_;
};

// Parent chains are walked with the names being applied, so a chain that loops ends.
thread_local std::vector<const XKConfiguration*> gApplying;
}  // namespace

// Applies one configuration with its ancestors to the object and adds what it touches to the set,
// without waking anything; waking is left to xkApplyConfiguration, once the whole tree is decoded.
// It calls itself for parents and is called again from ApplyingDelegate for nested keys.
void xkSetConfigurationWithObjectSet(const ObjectPtr& object, const XKConfigurationPtr& configuration, XKConfigurationObjectSet& set) {
    if (!object || !configuration) return;
    // If A inherits from B and B from A, applying A pushes A, then B, then meets A again and stops
    // there; B's JSON is still applied, then A's. The entry stays during decoding as well, so a
    // nested key naming a configuration already in progress is cut in the same way.
    if (std::find(gApplying.begin(), gApplying.end(), configuration.get()) != gApplying.end()) {
        platform::logError("Configuration %s inherits from itself; the loop is cut", configuration->name().c_str());
        return;
    }
    gApplying.push_back(configuration.get());
    // The pop sits in a destructor so that an exception from the decoding, such as an unknown
    // parent name, still leaves the thread's list balanced. An entry left behind would make later
    // uses of that configuration look like loops.
    struct Pop {
        ~Pop() { gApplying.pop_back(); }
    } pop;
    set.add(object);
    // Parents go first so that this configuration's values land on top: with a parent giving 10
    // and this one giving 20 for the same key, 20 is set last. A configuration without JSON of its
    // own still passes on what it inherits.
    if (auto parent = configuration->parentConfig()) xkSetConfigurationWithObjectSet(object, parent, set);
    if (configuration->jsonData().empty()) return;
    // An object that is itself a decoder delegate receives its keys directly; for other objects a
    // delegate is made around the value.
    auto inner = delegateOf(*object);
    if (!inner) inner = xkDelegateForValue(Value(object), false);
    auto root = std::make_shared<ApplyingDelegate>(inner, set);
    XKJsonDecoder decoder(std::string_view(configuration->jsonData()), root);
    decoder.setContext(configuration.get());
    decoder.setFilename(configuration->name());
    decoder.decode();
}

// Decoding is finished for the whole tree before the first wake call. In the first round each
// configurable object receives the configuration given here, even if a nested key applied another
// one to it. With objects met as cell, button, label, that round runs in this order and the second
// runs label, button, cell.
void xkApplyConfiguration(const ObjectPtr& object, const XKConfigurationPtr& configuration) {
    if (!object || !configuration) return;
    XKConfigurationObjectSet set;
    xkSetConfigurationWithObjectSet(object, configuration, set);
    const auto& objects = set.objects();
    for (const auto& o : objects)
        if (auto* c = dynamic_cast<XKConfigurable*>(o.get())) c->awakeFromConfiguration(configuration);
    // Every touched object finishes its set-up alike, whether it is the root or was built inside
    // another's layout (a button in a cell, a label in a dialog): the innermost first, so that a
    // widget is whole before the one holding it wakes, and the root (the first met) last.
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        if (auto* c = dynamic_cast<XKConfigurable*>(it->get())) c->awakeFromConfiguration();
}

// A configurable object gets the chance to take the configuration through its own
// setConfiguration. An override has to reach xkApplyConfiguration itself if the JSON is to be
// decoded, as the base version does.
void xkSetConfiguration(const ObjectPtr& object, const XKConfigurationPtr& configuration) {
    if (!object || !configuration) return;
    if (auto* c = dynamic_cast<XKConfigurable*>(object.get())) c->setConfiguration(configuration);
    else xkApplyConfiguration(object, configuration);
}

void xkApplyString(const ObjectPtr& object, std::string_view name) {
    xkSetConfiguration(object, XKConfiguration::configurationNamed(name));
}

ObjectPtr xkCreateInstanceWithConfiguration(const platform::ClassInfo& cls, const XKConfigurationPtr& configuration) {
    // A configuration marked as cached yields one shared object: the first call builds, configures
    // and stores it, and later calls return that same object without looking at cls. Changes made
    // to it are seen by every holder.
    if (configuration && configuration->cachedValue()) return configuration->cachedValue();
    // A class that the registry does not know gives null rather than an instance. With a null
    // configuration the instance is still made, just left unconfigured.
    if (!platform::ClassRegistry::shared().find(cls.name())) return nullptr;
    ObjectPtr made = cls.create();
    if (!made) return nullptr;
    xkSetConfiguration(made, configuration);
    if (configuration && configuration->cached()) configuration->setCachedValue(made);
    return made;
}

// An unknown name is no failure here: the caller gets a plain instance of a registered class, with
// nothing applied.
ObjectPtr xkCreateInstanceWithString(const platform::ClassInfo& cls, std::string_view name) {
    auto configuration = XKConfiguration::configurationNamed(name);
    if (configuration) return xkCreateInstanceWithConfiguration(cls, configuration);
    if (!platform::ClassRegistry::shared().find(cls.name())) return nullptr;
    return cls.create();
}

// Walks from the class up through its parents, so the nearest class with a configuration of its
// own name wins. A name is cut at its first '$', so "Row$Wide" looks for "Row"; without one, find
// gives npos and the whole name is used.
XKConfigurationPtr xkDefaultClassConfiguration(const platform::ClassInfo& cls) {
    for (const platform::ClassInfo* c = &cls; c; c = c->parent()) {
        const std::string& n = c->name();
        if (auto found = XKConfiguration::configurationNamed(std::string_view(n).substr(0, n.find('$')))) return found;
    }
    return nullptr;
}

void XKConfigurable::setConfiguration(const XKConfigurationPtr& configuration) {
    // XKConfigurable is a mix-in without ownership of its own, so the cast crosses to the platform
    // object to get a shared pointer. On something that is not a platform object the call does
    // nothing.
    auto* self = dynamic_cast<platform::Object*>(this);
    if (self) xkApplyConfiguration(self->shared_from_this(), configuration);
}

XKConfigurationPtr XKConfigurable::defaultConfiguration() const {
    auto* self = dynamic_cast<const platform::Object*>(this);
    return self ? xkDefaultClassConfiguration(self->classInfo()) : nullptr;
}

std::string XKConfigurable::configurationName() const {
    auto c = configuration();
    return c ? c->name() : std::string();
}

// An unknown name passes a null configuration on, which the base setConfiguration ignores, leaving
// earlier settings in place; overrides have to cope with null too.
void XKConfigurable::setConfigurationName(std::string_view name) { setConfiguration(XKConfiguration::configurationNamed(name)); }

// --- XKConfiguration -----------------------------------------------------------------------------

XKConfigurationPtr XKConfiguration::create(std::string name, std::string jsonData) {
    auto c = create();
    c->name_ = std::move(name);
    c->jsonData_ = std::move(jsonData);
    return c;
}

XKConfigurationPtr XKConfiguration::configurationNamed(std::string_view name) {
    auto index = XKConfigurationIndex::sharedIndex();
    return index ? index->configurationNamed(name) : nullptr;
}

// The parent is looked up by name at each call rather than stored, so a parent that was read again
// is picked up, and the device variant of its name is preferred. The lookup can trigger a file
// read.
XKConfigurationPtr XKConfiguration::parentConfig() const {
    if (parentName_.empty()) return nullptr;
    return configurationNamed(parentName_);
}

std::string XKConfiguration::requestedClassName() const {
    if (!requestedClassName_.empty()) return requestedClassName_;
    // A bounded walk: a parent chain that loops answers nothing.
    const XKConfiguration* c = this;
    // Keeps the current ancestor alive while c points into it, since the index may be its only
    // other owner.
    XKConfigurationPtr hold;
    for (int depth = 0; depth < 64; ++depth) {
        hold = c->parentConfig();
        if (!hold) return {};
        if (!hold->requestedClassName_.empty()) return hold->requestedClassName_;
        c = hold.get();
    }
    return {};
}

const platform::ClassInfo* XKConfiguration::requestedClass() const {
    std::string n = requestedClassName();
    // Null covers both a configuration with no class in its chain and a class name that is not
    // registered.
    return n.empty() ? nullptr : platform::ClassRegistry::shared().find(n);
}

std::string XKConfiguration::description() const {
    std::string s = platform::Object::description() + " " + name_;
    if (!parentName_.empty()) s += ":" + parentName_;
    std::string cls = requestedClassName();
    if (!cls.empty()) s += "#" + cls;
    return s + " " + jsonData_;
}

// Nested objects and arrays are swallowed while a file is read, because their text is captured as
// a whole from the decoder's input. They are interpreted later, against the object the
// configuration is applied to.
XKDelegatePtr XKConfiguration::willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) { return std::make_shared<XKNullDelegate>(); }
XKDelegatePtr XKConfiguration::willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) { return std::make_shared<XKNullDelegate>(); }

void XKConfiguration::didOpenObjectForKey(XKDecoder& d, const XKPropertyKey&) {
    // The decoder stands on the object's opening brace.
    decoderStartPosition_ = d.position();
}

void XKConfiguration::willCloseObjectForKey(XKDecoder& d, const XKPropertyKey& key) {
    std::string_view data = d.decodingData();
    // The end is clamped to the input, and the text is taken only if it is not empty: a start of
    // 10 and an end of 25 copy 15 characters. The copy lets the configuration outlive the
    // decoder's buffer.
    std::uint32_t end = std::min<std::uint32_t>(d.position(), static_cast<std::uint32_t>(data.size()));
    if (end > decoderStartPosition_) jsonData_.assign(data.substr(decoderStartPosition_, end - decoderStartPosition_));
    // The name is filled in here, before the enclosing delegate's didCloseObject files the
    // configuration under it. The class and parent come from the same key.
    name_ = key.hasName() ? std::string(key.name) : std::string();
    requestedClassName_ = XKPropertyKey::present(key.className) ? std::string(key.className) : std::string();
    parentName_ = XKPropertyKey::present(key.parentName) ? std::string(key.parentName) : std::string();
    // Only the first letter of a flag counts, and unknown letters are ignored. Flags are switched
    // on here and not off.
    for (std::string_view f : key.flags) {
        if (f.empty()) continue;
        switch (f.front()) {
            case 'v': setVerified(true); break;
            case 'l': setLocalized(true); break;
            case 'c': setCached(true); break;
            default: break;
        }
    }
}

// --- XKConfigurationFile ---------------------------------------------------------------------------

std::shared_ptr<XKConfigurationFile> XKConfigurationFile::create(std::string path, XKConfigurationIndex* index) {
    auto f = std::make_shared<XKConfigurationFile>();
    f->path_ = std::move(path);
    // The index is a plain, non-owning pointer and may be null. When given, it must outlive the
    // loading of this file, which registers and removes configurations through it.
    f->index_ = index;
    return f;
}

// The stem drops just the last extension, so "buttons.json" gives "buttons" and "a.b.json" gives
// "a.b". The index compares these names with its listing keys.
std::string XKConfigurationFile::name() const { return fs::path(path_).stem().string(); }

std::string XKConfigurationFile::description() const {
    char buf[64];
    std::snprintf(buf, sizeof buf, "<%s: %p> ", className().c_str(), static_cast<const void*>(this));
    return buf + name();
}

const std::vector<XKConfigurationPtr>& XKConfigurationFile::configurations() {
    if (!loaded_) loadConfigurations();
    return configurations_;
}

void XKConfigurationFile::loadConfigurations() {
    // A reload first withdraws what the previous load registered, so names that have gone from the
    // file do not linger in the index. An entry that another file has since replaced is left
    // alone.
    for (const auto& c : configurations_)
        if (index_) index_->removeConfiguration(c);
    configurations_.clear();
    // Set before reading, so a file that cannot be read counts as loaded and empty, and
    // configurations() does not retry it. Calling this method directly reads again. The file is
    // read as plain JSON, not in the encrypted form.
    loaded_ = true;
    std::string data;
    if (!platform::readFile(path_, data)) return;
    XKJsonDecoder decoder(std::move(data), delegateOf(*this));
    decoder.setFilename(path_);
    decoder.decode();
}

XKDelegatePtr XKConfigurationFile::willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) {
    // The new configuration serves as the delegate for its own JSON object, and returns in
    // didCloseObject once it has recorded its text and name.
    auto c = XKConfiguration::create();
    c->setConfigurationFile(std::static_pointer_cast<XKConfigurationFile>(shared_from_this()));
    return c;
}

void XKConfigurationFile::didCloseObject(XKDecoder&, const XKDelegatePtr& child, const XKPropertyKey&) {
    auto c = std::dynamic_pointer_cast<XKConfiguration>(child);
    if (!c) return;
    configurations_.push_back(c);
    if (index_) index_->addConfiguration(c);
}

// --- XKConfigurationIndex --------------------------------------------------------------------------

namespace {
std::mutex& configurationMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<XKConfigurationIndex>& configurationSlot() {
    static std::shared_ptr<XKConfigurationIndex> s;
    return s;
}
}  // namespace

std::shared_ptr<XKConfigurationIndex> XKConfigurationIndex::sharedIndex() {
    // The lock covers the shared pointer, not the maps of the index behind it. The first call also
    // builds the index under this lock, and std::mutex is not recursive, so nothing reached from
    // create() may call sharedIndex().
    std::lock_guard lock(configurationMutex());
    if (!configurationSlot()) configurationSlot() = create();
    return configurationSlot();
}

void XKConfigurationIndex::setSharedIndex(std::shared_ptr<XKConfigurationIndex> index) {
    std::lock_guard lock(configurationMutex());
    configurationSlot() = std::move(index);
}

std::shared_ptr<XKConfigurationIndex> XKConfigurationIndex::createEmpty() { return std::make_shared<XKConfigurationIndex>(); }

std::shared_ptr<XKConfigurationIndex> XKConfigurationIndex::create() {
    // The build writes the encrypted files into <build>/bundle; a packaged bundle carries them itself.
    auto path = platform::Bundle::main().pathForResource(kIndexName, kExtension, kFolder);
    if (!path) path = platform::Bundle(fs::path(qv::build::kBinaryDir) / "bundle").pathForResource(kIndexName, kExtension, kFolder);
    if (!path) {
        platform::logError("No configuration index %s/%s.%s in the bundle", kFolder, kIndexName, kExtension);
        return createEmpty();
    }
    return createWithEncryptedIndexFile(*path);
}

std::shared_ptr<XKConfigurationIndex> XKConfigurationIndex::createWithEncryptedIndexFile(const fs::path& path) {
    auto index = createEmpty();
    // Both folders start out equal. An overlay later moves indexFolder_, while resourceFolder_
    // stays the place for files that are not in the cache.
    index->indexFolder_ = index->resourceFolder_ = path.parent_path();
    if (auto plain = readEncrypted(path)) index->readIndexData(*plain);
    return index;
}

std::shared_ptr<XKConfigurationIndex> XKConfigurationIndex::createWithIndexData(std::string_view data, const fs::path& folder) {
    auto index = createEmpty();
    index->indexFolder_ = index->resourceFolder_ = folder;
    index->readIndexData(data);
    return index;
}

std::shared_ptr<XKConfigurationIndex> XKConfigurationIndex::createWithIndexFile(const fs::path& path) {
    auto index = createEmpty();
    index->indexFolder_ = index->resourceFolder_ = path.parent_path();
    std::string data;
    if (platform::readFile(path, data)) index->readIndexData(data);
    return index;
}

void XKConfigurationIndex::readIndexData(std::string_view data) {
    if (!data.empty()) {
        try {
            XKJsonDecoder decoder(std::string(data), delegateOf(*this));
            decoder.setFilename(kIndexName);
            decoder.decode();
        } catch (const XKCodingException& e) {
            // A damaged index contributes nothing; the game keeps running without configurations.
            platform::logError("Configuration index refused: %s", e.what());
        }
    }
    // The listing state is cleared even after a refused index. configFiles_ has gathered the files
    // listed in this pass; they are marked as coming from the resource folder and the list is
    // emptied, while the name maps keep them alive.
    listingFile_.reset();
    configurationsLoaded();
    for (const auto& f : configFiles_) f->setInCache(false);
    configFiles_.clear();
}

XKDelegatePtr XKConfigurationIndex::willOpenArrayForKey(XKDecoder& d, const XKPropertyKey& key) {
    // In an index such as {"buttons": ["Play", "Stop"]} the array's key is a file name and its
    // strings are the configurations inside that file. Returning the current delegate lets this
    // index receive those strings. While configuration files are parsed, arrays are ignored
    // instead.
    if (parsingConfigs_ || !key.hasName()) return std::make_shared<XKNullDelegate>();
    listingName_ = std::string(key.name);
    listingFile_ = XKConfigurationFile::create((indexFolder_ / (listingName_ + ".json")).string(), this);
    configFiles_.push_back(listingFile_);
    return d.currentDelegate();
}

void XKConfigurationIndex::didParseStringValue(XKDecoder&, std::string_view s, const XKPropertyKey& key) {
    if (parsingConfigs_ || !listingFile_ || key.name != listingName_) return;
    std::string name(s);
    // A later listing of the same name replaces the earlier one, which is how an overlay takes
    // precedence. Forgetting the name in missing_ gives it another chance to be loaded after an
    // earlier failed lookup.
    configFileMap_[name] = listingFile_;
    configFileLookUpMap_[listingName_] = listingFile_;
    missing_.erase(name);
    // Configurations read from a file of this name are read again from the newly listed file.
    const std::string& fileName = listingName_;
    // Configurations already in memory would otherwise be found first and hide the new file.
    // Comparing the file pointers spares those that belong to the listing in progress.
    for (auto it = configs_.begin(); it != configs_.end();) {
        auto f = it->second->configurationFile();
        if (f && f->name() == fileName && f != listingFile_) it = configs_.erase(it);
        else ++it;
    }
}

XKDelegatePtr XKConfigurationIndex::willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) {
    if (!parsingConfigs_) return std::make_shared<XKNullDelegate>();
    auto c = XKConfiguration::create();
    // The link to the file lets a later listing find and drop this configuration. It is null when
    // JSON is loaded without going through a listed resource.
    c->setConfigurationFile(currentLoadingConfigFile_.lock());
    return c;
}

void XKConfigurationIndex::didCloseObject(XKDecoder&, const XKDelegatePtr& child, const XKPropertyKey&) {
    if (!parsingConfigs_) return;
    if (auto c = std::dynamic_pointer_cast<XKConfiguration>(child)) addConfiguration(c);
}

void XKConfigurationIndex::addConfiguration(const XKConfigurationPtr& c) {
    // A duplicate name replaces the earlier configuration, so the last one read wins.
    if (c) configs_[c->name()] = c;
}

void XKConfigurationIndex::removeConfiguration(const XKConfigurationPtr& c) {
    if (!c) return;
    auto it = configs_.find(c->name());
    // The pointer comparison matters: another configuration may have taken the name meanwhile, and
    // it must survive the removal of the old one.
    if (it != configs_.end() && it->second == c) configs_.erase(it);
}

void XKConfigurationIndex::addConfigurationFile(const std::shared_ptr<XKConfigurationFile>& f) {
    if (!f) return;
    // Asking for the configurations loads the file if that has not happened yet, and a file
    // created with this index then registers them here as well.
    for (const auto& c : f->configurations()) configFileMap_[c->name()] = f;
    configFiles_.push_back(f);
}

void XKConfigurationIndex::removeConfigurationFile(const std::shared_ptr<XKConfigurationFile>& f) {
    if (!f) return;
    for (const auto& c : f->configurations()) {
        removeConfiguration(c);
        auto it = configFileMap_.find(c->name());
        // Names that have since been mapped to another file keep that mapping.
        if (it != configFileMap_.end() && it->second == f) configFileMap_.erase(it);
    }
    std::erase(configFiles_, f);
}

void XKConfigurationIndex::configurationsLoaded() {
    std::sort(configFiles_.begin(), configFiles_.end(), [](const auto& a, const auto& b) { return a->name() < b->name(); });
}

std::vector<std::string> XKConfigurationIndex::allConfigs() const {
    std::vector<std::string> names;
    // These are the names listed in the index, whether or not their files have been read.
    for (const auto& [n, f] : configFileMap_) names.push_back(n);
    std::sort(names.begin(), names.end());
    return names;
}

std::shared_ptr<XKConfigurationFile> XKConfigurationIndex::fileForConfigurationName(std::string_view name) const {
    auto it = configFileMap_.find(std::string(name));
    return it == configFileMap_.end() ? nullptr : it->second;
}

std::string XKConfigurationIndex::resourceNameForConfigurationName(std::string_view name) const {
    auto f = fileForConfigurationName(name);
    return f ? f->name() : std::string();
}

std::string XKConfigurationIndex::deviceVariant(std::string_view name) const {
    // On a tablet "Menu" becomes "Menu~ipad". An empty answer means the device has no variant, and
    // configurationNamed then skips that lookup.
    switch (platform::Device::current().kind()) {
        case platform::DeviceKind::Tablet: return std::string(name) + "~ipad";
        case platform::DeviceKind::TallPhone: return std::string(name) + "~iphone5";
        default: return {};
    }
}

XKConfigurationPtr XKConfigurationIndex::lookUp(const std::string& name) const {
    auto it = configs_.find(name);
    return it == configs_.end() ? nullptr : it->second;
}

XKConfigurationPtr XKConfigurationIndex::configurationNamed(std::string_view nameView) {
    const std::string name(nameView);
    // The variant is tried before the plain name, both in memory and after loading. The file is
    // found through the plain name alone, so a variant is loaded on demand only when it sits in
    // the same file as its plain form.
    const std::string variant = deviceVariant(name);
    if (!variant.empty())
        if (auto c = lookUp(variant)) return c;
    if (auto c = lookUp(name)) return c;
    const std::string file = resourceNameForConfigurationName(name);
    // An unlisted name ends here without a file read. One read brings in all configurations of a
    // file, so the other names listed with it are then answered from memory.
    if (file.empty() || missing_.count(name)) return nullptr;
    loadConfigurationsFromResource(file);
    if (!variant.empty())
        if (auto c = lookUp(variant)) return c;
    if (auto c = lookUp(name)) return c;
    missing_.insert(name);  // the file does not hold it: not read again for this name
    return nullptr;
}

void XKConfigurationIndex::loadConfigurationsFromResource(const std::string& fileName) {
    auto it = configFileLookUpMap_.find(fileName);
    std::shared_ptr<XKConfigurationFile> file = it == configFileLookUpMap_.end() ? nullptr : it->second;
    // Must be set before parsing, since willOpenObjectForKey takes each new configuration's file
    // from it.
    currentLoadingConfigFile_ = file;
    fs::path path = file && file->isInCache()
                        ? platform::Paths::caches() / cacheIndexDir_ / (fileName + "." + kExtension)
                        : resourceFolder_ / (fileName + "." + kExtension);
    // The file name comes from the index text, so it is tested before anything is opened. A
    // refused name loads nothing, and configurationNamed then notes the requested configuration as
    // missing.
    if (!platform::isSafeRelativePath(fileName + "." + kExtension)) {
        platform::logError("Configuration file name %s refused", fileName.c_str());
        return;
    }
    loadConfigurationsFromURL(path);
    currentLoadingConfigFile_.reset();
}

void XKConfigurationIndex::loadConfigurationsFromURL(const fs::path& encryptedFile) {
    // Counts attempts, including files that cannot be read or decrypted.
    ++fileReads_;
    auto plain = readEncrypted(encryptedFile);
    if (!plain) return;
    try {
        loadConfigurationsFromData(*plain);
    } catch (const XKCodingException& e) {
        // What was read before the fault stays; the rest of the file contributes nothing.
        platform::logError("Configuration file %s refused: %s", encryptedFile.string().c_str(), e.what());
    }
}

// Takes plain JSON and catches nothing, so a decoding exception reaches the caller, unlike in
// loadConfigurationsFromURL.
void XKConfigurationIndex::loadConfigurationsFromFile(const fs::path& plainFile) {
    ++fileReads_;
    std::string data;
    if (platform::readFile(plainFile, data)) loadConfigurationsFromData(data);
}

void XKConfigurationIndex::loadConfigurationsFromData(std::string_view json) {
    // Switches the delegate methods from listing to loading: objects become configurations and
    // arrays are ignored. The destructor resets the flag even when decoding throws; left on, it
    // would make the next index read skip its arrays.
    parsingConfigs_ = true;
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clear{parsingConfigs_};
    XKJsonDecoder decoder(std::string(json), delegateOf(*this));
    decoder.decode();
}

void XKConfigurationIndex::setCacheIndexDir(const std::string& folder) {
    // Kept for later, because loadConfigurationsFromResource builds the paths of cached files from
    // it. Calling indexConfigurationsAtPath directly therefore needs a folder that agrees with
    // this value.
    cacheIndexDir_ = folder;
    if (!platform::isSafeRelativePath(folder)) return;
    indexConfigurationsAtPath(platform::Paths::caches() / folder / (std::string(kIndexName) + "." + kExtension));
}

void XKConfigurationIndex::indexConfigurationsAtPath(const fs::path& path) {
    auto plain = readEncrypted(path);
    // An overlay that is absent or does not decrypt changes nothing, and the existing listings
    // stay in force.
    if (!plain) return;
    indexFolder_ = path.parent_path();
    // Emptied first so that the list holds just the files this overlay names when they are marked
    // below.
    configFiles_.clear();
    try {
        XKJsonDecoder decoder(std::string(*plain), delegateOf(*this));
        decoder.decode();
    } catch (const XKCodingException& e) {
        platform::logError("Configuration overlay index refused: %s", e.what());
    }
    listingFile_.reset();
    // Runs after a refused overlay too: arrays read before the fault have already replaced their
    // listings, so their files must be sought in the cache folder.
    for (const auto& f : configFiles_) f->setInCache(true);
    configFiles_.clear();
}
