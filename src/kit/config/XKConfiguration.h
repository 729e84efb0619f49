#pragma once
// Named configurations: JSON objects of property values, stored encrypted in the bundle folder
// "UIConfigurationsEncrypted" and listed by the index "ConfigIndex". A configuration may inherit
// from a parent (applied first), name the class it makes, and be cached as one shared instance.
// Applying decodes its text through the object coding onto an object.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/coding/XKDecoder.h"
#include "platform/ClassInfo.h"
#include "platform/Object.h"

class XKConfiguration;
class XKConfigurationFile;
class XKConfigurationIndex;
using XKConfigurationPtr = std::shared_ptr<XKConfiguration>;

// The encrypted form of configuration files: a random 16-byte IV, then AES-256-CBC (PKCS#7) of
// the JSON under the run-time configuration key.
namespace xkconfig {
std::string encrypt(std::string_view plain);
// Nothing for data that is too short, damaged or made under another key.
std::optional<std::string> decrypt(std::string_view data);
std::optional<std::string> decrypt(std::string_view data, std::string_view key);
std::string encrypt(std::string_view plain, std::string_view key);
}  // namespace xkconfig

// The objects a configuration application touched, in the order met, each once.
class XKConfigurationObjectSet {
public:
    void add(const platform::ObjectPtr& o) {
        if (o && seen_.insert(o.get()).second) objects_.push_back(o);
    }
    const std::vector<platform::ObjectPtr>& objects() const { return objects_; }

private:
    std::vector<platform::ObjectPtr> objects_;
    std::unordered_set<const platform::Object*> seen_;
};

// What objects that take configurations may override. Objects that are not configurable take
// configurations too, with the default behaviour and without the awake hooks.
class XKConfigurable {
public:
    virtual ~XKConfigurable() = default;
    // Applies the configuration (nothing for none). Views that keep their configuration override it.
    virtual void setConfiguration(const XKConfigurationPtr& configuration);
    virtual XKConfigurationPtr configuration() const { return nullptr; }
    // After an application: each touched object with the caller's configuration, then each
    // touched object without (nested ones first, the root last).
    virtual void awakeFromConfiguration(const XKConfigurationPtr&) {}
    virtual void awakeFromConfiguration() {}
    // The class's default configuration (named like the class up to a '$', else the parent's).
    virtual XKConfigurationPtr defaultConfiguration() const;

    std::string configurationName() const;
    void setConfigurationName(std::string_view name);
};

// Applies a configuration: parents first, then awake calls. Calls the object's own
// setConfiguration when it is configurable.
void xkSetConfiguration(const platform::ObjectPtr& object, const XKConfigurationPtr& configuration);
// The default application, without the object's override.
void xkApplyConfiguration(const platform::ObjectPtr& object, const XKConfigurationPtr& configuration);
// The recursive step: parents, then the configuration's own text; touched objects go to the set.
void xkSetConfigurationWithObjectSet(const platform::ObjectPtr& object, const XKConfigurationPtr& configuration,
                                     XKConfigurationObjectSet& set);
// Applies the named configuration (nothing when no configuration has that name).
void xkApplyString(const platform::ObjectPtr& object, std::string_view name);
// A new instance of a registered class with the configuration applied, or its cached instance.
platform::ObjectPtr xkCreateInstanceWithConfiguration(const platform::ClassInfo& cls, const XKConfigurationPtr& configuration);
// A new instance from a configuration name: the configuration's instance when one exists, else a
// plain instance. Only registered classes are made.
platform::ObjectPtr xkCreateInstanceWithString(const platform::ClassInfo& cls, std::string_view name);
// The configuration named like the class (cut at its first '$'), else its parent class's.
XKConfigurationPtr xkDefaultClassConfiguration(const platform::ClassInfo& cls);

// A configurable class that also takes configuration names as string values of its members.
template <class T>
class XKConfigurableClass : public XKConfigurable {
public:
    static std::shared_ptr<T> createInstanceWithString(std::string_view name) {
        return std::dynamic_pointer_cast<T>(xkCreateInstanceWithString(T::staticClassInfo(), name));
    }
    std::shared_ptr<T> applyString(std::string_view name) {
        auto self = std::static_pointer_cast<T>(static_cast<T*>(this)->shared_from_this());
        xkApplyString(self, name);
        return self;
    }
};

class XKConfiguration : public platform::Object, public XKDecoderDelegate {
    PLATFORM_CLASS(XKConfiguration)
public:
    static XKConfigurationPtr create() { return platform::makeObject<XKConfiguration>(); }
    static XKConfigurationPtr create(std::string name, std::string jsonData);

    // The configuration of the shared index, or nothing.
    static XKConfigurationPtr configurationNamed(std::string_view name);
    // A member typed as a configuration holds the configuration itself.
    static XKConfigurationPtr createInstanceWithConfiguration(const XKConfigurationPtr& c) { return c; }
    static XKConfigurationPtr createInstanceWithString(std::string_view name) { return configurationNamed(name); }
    XKConfigurationPtr applyString(std::string_view name) const { return configurationNamed(name); }

    const std::string& name() const { return name_; }
    void setName(std::string n) { name_ = std::move(n); }
    const std::string& jsonData() const { return jsonData_; }
    void setJsonData(std::string d) { jsonData_ = std::move(d); }
    const std::string& parentName() const { return parentName_; }
    void setParentName(std::string n) { parentName_ = std::move(n); }
    XKConfigurationPtr parentConfig() const;
    // The own class name, else the parent's (recursively).
    std::string requestedClassName() const;
    void setRequestedClassName(std::string n) { requestedClassName_ = std::move(n); }
    const platform::ClassInfo* requestedClass() const;
    std::shared_ptr<XKConfigurationFile> configurationFile() const { return file_.lock(); }
    void setConfigurationFile(const std::shared_ptr<XKConfigurationFile>& f) { file_ = f; }

    bool cached() const { return flags_ & 1; }
    void setCached(bool on) { flags_ = on ? (flags_ | 1) : (flags_ & ~1u); }
    bool localized() const { return flags_ & 2; }
    void setLocalized(bool on) { flags_ = on ? (flags_ | 2) : (flags_ & ~2u); }
    bool verified() const { return flags_ & 4; }
    void setVerified(bool on) { flags_ = on ? (flags_ | 4) : (flags_ & ~4u); }
    const platform::ObjectPtr& cachedValue() const { return cachedValue_; }
    void setCachedValue(platform::ObjectPtr v) { cachedValue_ = std::move(v); }

    std::string description() const override;

    // Reading a configuration file: the object's text is kept, not decoded.
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    void didOpenObjectForKey(XKDecoder& d, const XKPropertyKey&) override;
    void willCloseObjectForKey(XKDecoder& d, const XKPropertyKey& key) override;

private:
    unsigned flags_ = 0;
    platform::ObjectPtr cachedValue_;
    std::string requestedClassName_;
    std::string jsonData_;
    std::string name_;
    std::string parentName_;
    std::weak_ptr<XKConfigurationFile> file_;
    std::uint32_t decoderStartPosition_ = 0;
};

// One configuration file as the index lists it.
class XKConfigurationFile : public platform::Object, public XKDecoderDelegate {
    PLATFORM_CLASS(XKConfigurationFile)
public:
    static std::shared_ptr<XKConfigurationFile> create(std::string path, XKConfigurationIndex* index);
    const std::string& path() const { return path_; }
    // The file name without folder and extension.
    std::string name() const;
    bool isInCache() const { return isInCache_; }
    void setInCache(bool on) { isInCache_ = on; }
    bool isLoaded() const { return loaded_; }
    // The configurations read from the plain JSON file at path (tools); read once on demand.
    const std::vector<XKConfigurationPtr>& configurations();
    void loadConfigurations();
    std::string description() const override;

    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseObject(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;

private:
    std::string path_;
    XKConfigurationIndex* index_ = nullptr;
    std::vector<XKConfigurationPtr> configurations_;
    bool loaded_ = false;
    bool isInCache_ = false;
};

class XKConfigurationIndex : public platform::Object, public XKDecoderDelegate {
    PLATFORM_CLASS(XKConfigurationIndex)
public:
    static constexpr const char* kFolder = "UIConfigurationsEncrypted";
    static constexpr const char* kIndexName = "ConfigIndex";
    static constexpr const char* kExtension = "jsonc";

    // The process-wide index, read from the bundle on first use; tests install their own.
    static std::shared_ptr<XKConfigurationIndex> sharedIndex();
    static void setSharedIndex(std::shared_ptr<XKConfigurationIndex> index);

    // An index read from the bundle: the main bundle's folder, else the build tree's generated one.
    static std::shared_ptr<XKConfigurationIndex> create();
    // An index read from an encrypted index file; configuration files are read from its folder.
    static std::shared_ptr<XKConfigurationIndex> createWithEncryptedIndexFile(const std::filesystem::path& path);
    // An index of decrypted data, whose files are read from `folder`.
    static std::shared_ptr<XKConfigurationIndex> createWithIndexData(std::string_view data, const std::filesystem::path& folder);
    // An index read from a plain index file.
    static std::shared_ptr<XKConfigurationIndex> createWithIndexFile(const std::filesystem::path& path);
    // An empty index (configurations added from data).
    static std::shared_ptr<XKConfigurationIndex> createEmpty();

    // Lookup with the device's variant first ("~ipad" on a tablet, "~iphone5" on a tall phone).
    XKConfigurationPtr configurationNamed(std::string_view name);
    std::shared_ptr<XKConfigurationFile> fileForConfigurationName(std::string_view name) const;
    std::string resourceNameForConfigurationName(std::string_view name) const;

    void loadConfigurationsFromResource(const std::string& fileName);
    void loadConfigurationsFromURL(const std::filesystem::path& encryptedFile);
    void loadConfigurationsFromFile(const std::filesystem::path& plainFile);
    // Decodes a configuration file's JSON. Throws XKDecodingException on malformed JSON.
    void loadConfigurationsFromData(std::string_view json);

    void addConfiguration(const XKConfigurationPtr& c);
    void removeConfiguration(const XKConfigurationPtr& c);
    void addConfigurationFile(const std::shared_ptr<XKConfigurationFile>& f);
    void removeConfigurationFile(const std::shared_ptr<XKConfigurationFile>& f);
    void configurationsLoaded();
    std::vector<std::string> allConfigs() const;
    const std::vector<std::shared_ptr<XKConfigurationFile>>& configFiles() const { return configFiles_; }
    bool isLoaded(std::string_view name) const { return configs_.count(std::string(name)) != 0; }
    // How many times a configuration file was read (diagnostics and tests).
    unsigned fileReads() const { return fileReads_; }

    // The caches overlay: an encrypted index and files under Library/Caches/<folder>.
    void setCacheIndexDir(const std::string& folder);
    void indexConfigurationsAtPath(const std::filesystem::path& path);

    // Decoding the index and configuration files.
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    void didParseStringValue(XKDecoder&, std::string_view, const XKPropertyKey&) override;
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    void didCloseObject(XKDecoder&, const XKDelegatePtr&, const XKPropertyKey&) override;

private:
    void readIndexData(std::string_view data);
    XKConfigurationPtr lookUp(const std::string& name) const;
    std::string deviceVariant(std::string_view name) const;

    std::unordered_map<std::string, std::shared_ptr<XKConfigurationFile>> configFileMap_;
    std::unordered_map<std::string, std::shared_ptr<XKConfigurationFile>> configFileLookUpMap_;
    std::vector<std::shared_ptr<XKConfigurationFile>> configFiles_;
    std::unordered_map<std::string, XKConfigurationPtr> configs_;
    // Names a file was read for and did not hold; forgotten when an index lists them again.
    std::unordered_set<std::string> missing_;
    std::string cacheIndexDir_;
    std::weak_ptr<XKConfigurationFile> currentLoadingConfigFile_;
    std::shared_ptr<XKConfigurationFile> listingFile_;  // the file whose array the index is reading
    std::string listingName_;
    std::filesystem::path indexFolder_;     // where the index lists its files (plain paths)
    std::filesystem::path resourceFolder_;  // where the encrypted files are read
    bool parsingConfigs_ = false;
    unsigned fileReads_ = 0;
};
