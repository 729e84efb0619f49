/*
 * Turns image names and relative paths into file paths under the caches folder or the bundle, and
 * into sizes taken from the asset index. create fixes the folders, prefixes and bundle index once;
 * cache paths and sizes instead go through indexMap, which asks the manager for its map on each
 * call. A size request by name runs through the variant search and imagePathToCachePath before its
 * key is looked up. One shared instance, guarded by a mutex, is built on first request unless
 * another was set before.
 */
#include "kit/assets/XKImageLookup.h"

#include <mutex>

#include "kit/assets/XKAssetManager.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Paths.h"
#include "platform/StringUtils.h"

PLATFORM_CLASS_IMPL(XKImageLookup, platform::Object)

namespace {
// Not recursive, and held while sharedImageLookup runs create: code reached from create must not
// ask for the shared lookup, or the thread would lock it twice.
std::mutex gSharedMutex;
std::shared_ptr<XKImageLookup> gShared;
}  // namespace

std::shared_ptr<XKImageLookup> XKImageLookup::sharedImageLookup() {
    std::lock_guard lock(gSharedMutex);
    if (!gShared) gShared = create();
    return gShared;
}

// Null makes the next sharedImageLookup build a default one; holders of the old instance keep it.
void XKImageLookup::setSharedImageLookup(std::shared_ptr<XKImageLookup> lookup) {
    std::lock_guard lock(gSharedMutex);
    gShared = std::move(lookup);
}

const std::vector<std::string>& XKImageLookup::supportedExtensions() {
    static const std::vector<std::string> extensions{".png", ".jpg", ".jpeg"};
    return extensions;
}

std::shared_ptr<XKImageLookup> XKImageLookup::create(Sources sources, std::optional<std::filesystem::path> bundleMapPath) {
    auto lookup = std::make_shared<XKImageLookup>();
    if (!sources.manager) sources.manager = XKAssetManager::defaultAssetManager();
    // The second pointer shares ownership of the manager while pointing at its settings, which
    // keeps them alive as long as this lookup.
    lookup->settings_ = sources.settings ? sources.settings
                                         : std::shared_ptr<const XKAssetSettings>(sources.manager, &sources.manager->settings());
    std::filesystem::path bundleRoot = sources.bundleResourcePath.value_or(sources.manager->mainBundlePath());
    // The build draws the main bundle's pictures, with their index, into the folder behind its
    // root: the pictures are found where the index lies.
    if (!sources.bundleResourcePath && !bundleMapPath && bundleRoot == platform::Bundle::main().root())
        if (auto index = platform::Bundle::main().pathForResource("XKAssetMap", "json")) bundleRoot = index->parent_path();
    std::string text;
    const auto mapPath = bundleMapPath.value_or(bundleRoot / "XKAssetMap.json");
    std::optional<std::string> data;
    if (platform::readFile(mapPath, text)) data = std::move(text);
    const auto bundlePrefix = lookup->settings_->bundleAssetPrefix();
    lookup->bundledAssetMap_ = XKAssetMap::create(data, bundlePrefix);
    lookup->cachePath_ = sources.cachePath.value_or(sources.manager->cachesPath()).string();
    lookup->cachePrefix_ = lookup->settings_->cacheAssetPrefix();
    lookup->bundlePath_ = bundlePrefix ? xkJoinPath(bundleRoot.string(), *bundlePrefix) : bundleRoot.string();
    lookup->sources_ = std::move(sources);
    return lookup;
}

std::shared_ptr<XKAssetMap> XKImageLookup::indexMap() const { return sources_.manager->possiblyOldAssetMap(); }

std::optional<std::string> XKImageLookup::filePathForImagePath(const std::string& imagePath, int location) const {
    if (location == Cache) return filePathAtPathInCache(imagePath);
    if (location == Bundle) return filePathAtPathInBundle(imagePath);
    return std::nullopt;
}

std::string XKImageLookup::appendUIImagesIfNeeded(const std::string& imagePath) const {
    if (imagePath.find('/') != std::string::npos) return imagePath;
    return xkJoinPath(xkJoinPath(cachePrefix_, "uiimages"), imagePath);
}

std::optional<std::string> XKImageLookup::filePathAtPathInCache(const std::string& imagePath) const {
    const std::string path = appendUIImagesIfNeeded(imagePath);
    if (!platform::isSafeRelativePath(path)) return std::nullopt;
    auto map = indexMap();
    // The index decides, not the disk: a returned path means the asset is listed, not that its
    // file was looked for.
    if (!map || !map->assetExistsInIndex(path)) return std::nullopt;
    // Keeps the prefix from going in twice: with prefix assets, assets/ui/a.png and ui/a.png both
    // end up as assets/ui/a.png below the caches folder.
    if (path.starts_with(cachePrefix_ + "/")) return xkJoinPath(cachePath_, path);
    return xkJoinPath(xkJoinPath(cachePath_, cachePrefix_), path);
}

std::optional<std::string> XKImageLookup::filePathAtPathInBundle(const std::string& imagePath) const {
    if (!platform::isSafeRelativePath(imagePath) || !bundledAssetMap_->assetExistsInIndex(imagePath)) return std::nullopt;
    return xkJoinPath(bundlePath_, imagePath);
}

std::string XKImageLookup::imagePathToCachePath(const std::string& imageName) const {
    const std::string marker(platform::lastPathComponent(bundlePath_));
    std::optional<std::string> file;
    if (sources_.variantSearch) file = sources_.variantSearch->deviceAdjustedImagePath(imageName);
    if (!file) return "";
    const std::string serverPrefix = settings_->serverAssetPrefix();
    std::string result;
    bool appending = false;
    std::size_t at = 0;
    while (at <= file->size()) {
        auto end = file->find('/', at);
        // For the last part end is the size, so at becomes size + 1 and the loop stops.
        if (end == std::string::npos) end = file->size();
        const std::string part = file->substr(at, end - at);
        at = end + 1;
        if (part.empty()) continue;
        if (part == "uiimages" || part == marker) {
            if (appending && part == marker) result = xkJoinPath(result, part);
            result = xkJoinPath(xkJoinPath(result, serverPrefix), "uiimages");
            appending = true;
            continue;
        }
        if (appending) result = xkJoinPath(result, part);
    }
    return result;
}

XKAssetSize XKImageLookup::sizeOfAsset(const std::string& name, bool withBundlePathConversion) const {
    auto map = indexMap();
    if (!map) return {};
    const std::string key = withBundlePathConversion ? imagePathToCachePath(name) : name;
    XKAssetSize size = map->sizeOfAsset(key);
    if (!size.isZero()) return size;
    // After a miss on the plain key, btn is tried as btn.png, btn.jpg and btn.jpeg; a size with a
    // zero side does not count.
    for (const auto& ext : supportedExtensions()) {
        size = map->sizeOfAsset(key + ext);
        if (size.width != 0 && size.height != 0) return size;
    }
    return {};
}

std::string XKImageLookup::removeCachedManagerPrefix(const std::string& path) const {
    // The extra character cut off is the slash after the prefix. A path equal to the prefix has
    // none, and substr would throw there.
    if (!cachePrefix_.empty() && path.starts_with(cachePrefix_)) return path.size() > cachePrefix_.size() ? path.substr(cachePrefix_.size() + 1) : "";
    return path;
}

std::string xkDeviceSuffix(const std::string& s) {
    // The extension is not split off first: btn~ipad gives ipad, but btn~ipad.png gives ipad.png.
    auto at = s.rfind('~');
    return at == std::string::npos ? "" : s.substr(at + 1);
}
std::string xkStringByDeletingDeviceSuffix(const std::string& s) {
    auto at = s.rfind('~');
    return at == std::string::npos ? s : s.substr(0, at);
}
std::string xkStringByAppendingDeviceSuffix(const std::string& s, const std::string& suffix) { return s + "~" + suffix; }
std::string xkScaleSuffix(const std::string& s) {
    auto at = s.rfind('@');
    return at == std::string::npos ? "" : s.substr(at + 1);
}
std::string xkStringByDeletingScaleSuffix(const std::string& s) {
    auto at = s.rfind('@');
    // Cuts to the end, so a device suffix behind the scale goes too: btn@2x~ipad becomes btn.
    return at == std::string::npos ? s : s.substr(0, at);
}
std::string xkStringByAppendingScaleSuffix(const std::string& s, const std::string& suffix) { return s + "@" + suffix; }
