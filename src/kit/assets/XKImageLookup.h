#pragma once
// Where a UI image lies (caches folder or bundle) and its size by the asset index, without
// reading the image; plus the suffix operations on asset paths ("~ipad", "@2x").
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/assets/XKAssetMap.h"
#include "kit/assets/XKAssetSettings.h"
#include "platform/Object.h"

class XKAssetManager;

// The UI kit's device-variant search: the full file path of the best variant of an image name
// (in the caches folder, then in the bundle), or none.
struct XKDeviceVariantImageSearch {
    virtual ~XKDeviceVariantImageSearch() = default;
    virtual std::optional<std::string> deviceAdjustedImagePath(const std::string& imageName) const = 0;
};

class XKImageLookup : public platform::Object {
    PLATFORM_CLASS(XKImageLookup)
public:
    enum Location { Bundle = 0, Cache = 1 };

    struct Sources {
        std::shared_ptr<XKAssetManager> manager;  // default: the default asset manager
        std::shared_ptr<const XKAssetSettings> settings;  // default: the manager's
        std::shared_ptr<const XKDeviceVariantImageSearch> variantSearch;  // none: no variant is found
        std::optional<std::filesystem::path> bundleResourcePath;  // default: the manager's bundle
        std::optional<std::filesystem::path> cachePath;           // default: the manager's caches
    };

    static std::shared_ptr<XKImageLookup> sharedImageLookup();
    static void setSharedImageLookup(std::shared_ptr<XKImageLookup> lookup);
    static const std::vector<std::string>& supportedExtensions();

    // Reads the bundle index from the file (the bundle's "XKAssetMap.json" by default).
    static std::shared_ptr<XKImageLookup> create(Sources sources = {}, std::optional<std::filesystem::path> bundleMapPath = std::nullopt);

    std::optional<std::string> filePathForImagePath(const std::string& imagePath, int location) const;
    std::optional<std::string> filePathAtPathInCache(const std::string& imagePath) const;
    std::optional<std::string> filePathAtPathInBundle(const std::string& imagePath) const;
    std::string appendUIImagesIfNeeded(const std::string& imagePath) const;
    std::string imagePathToLookupPath(const std::string& path) const { return path; }
    std::string imagePathToCachePath(const std::string& imageName) const;
    XKAssetSize sizeOfAsset(const std::string& imageName) const { return sizeOfAsset(imageName, true); }
    XKAssetSize sizeOfAsset(const std::string& imageNameOrPath, bool withBundlePathConversion) const;
    std::string removeCachedManagerPrefix(const std::string& path) const;

    const std::string& bundlePath() const { return bundlePath_; }
    const std::string& cachePath() const { return cachePath_; }
    const std::string& cachePrefix() const { return cachePrefix_; }
    const std::shared_ptr<XKAssetMap>& bundledAssetMap() const { return bundledAssetMap_; }

    XKImageLookup() = default;

private:
    std::shared_ptr<XKAssetMap> indexMap() const;
    Sources sources_;
    std::shared_ptr<const XKAssetSettings> settings_;
    std::string bundlePath_, cachePath_, cachePrefix_;
    std::shared_ptr<XKAssetMap> bundledAssetMap_;
};

// Suffixes of asset paths, found from the end (the last occurrence counts).
std::string xkDeviceSuffix(const std::string& s);
std::string xkStringByDeletingDeviceSuffix(const std::string& s);
std::string xkStringByAppendingDeviceSuffix(const std::string& s, const std::string& suffix);
std::string xkScaleSuffix(const std::string& s);
std::string xkStringByDeletingScaleSuffix(const std::string& s);
std::string xkStringByAppendingScaleSuffix(const std::string& s, const std::string& suffix);
