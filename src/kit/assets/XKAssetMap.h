#pragma once
// The content server's asset index: asset path to checksum and image size, parsed from JSON
// through the object coding's streaming decoder.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Object.h"

struct XKAssetSize {
    float width = 0;
    float height = 0;
    bool isZero() const { return width == 0 && height == 0; }
    bool operator==(const XKAssetSize&) const = default;
};

class XKAssetInfo : public platform::Object {
    PLATFORM_CLASS(XKAssetInfo)
public:
    static std::shared_ptr<XKAssetInfo> create(std::string path);
    std::string path;
    std::optional<std::string> md5;
    XKAssetSize imageSize;
};

class XKAssetMap : public platform::Object {
    PLATFORM_CLASS(XKAssetMap)
public:
    // Parses the index text when given. Text that does not parse keeps the entries read before
    // the fault; the fault is logged and reported to the server ("FAILED_PARSE").
    static std::shared_ptr<XKAssetMap> create(const std::optional<std::string>& data, std::optional<std::string> assetDirectoryPrefix);

    std::shared_ptr<XKAssetInfo> assetInfoForPath(const std::string& path) const;
    std::optional<std::string> md5OfAsset(const std::string& path) const;
    XKAssetSize sizeOfAsset(const std::string& path) const;
    bool assetExistsInIndex(const std::string& path) const { return assetInfoForPath(path) != nullptr; }
    std::vector<std::string> allPathsInAssetIndex() const;
    std::size_t count() const { return assetLookupByPath_.size(); }

    const std::optional<std::string>& assetDirectoryPrefix() const { return assetDirectoryPrefix_; }
    bool usesPrefix() const { return usesPrefix_; }

    // The key an index member is stored under: the prefix joined in front unless already there.
    std::string storedKeyForName(const std::string& name) const;
    void storeEntry(std::shared_ptr<XKAssetInfo> info);
    void clearEntries() { assetLookupByPath_.clear(); }

    XKAssetMap() = default;

private:
    std::map<std::string, std::shared_ptr<XKAssetInfo>> assetLookupByPath_;
    std::optional<std::string> assetDirectoryPrefix_;
    bool usesPrefix_ = false;
};

// Joins b to a as path components ("a/b"); an empty side gives the other, and doubled or
// trailing separators are dropped as path normalisation drops them.
std::string xkJoinPath(const std::string& a, const std::string& b);
