/*
 * Turns the JSON text of an asset index into a lookup table and answers checksum, size and
 * existence queries from it. A streaming decoder drives two delegates: the root one empties the
 * map and stores an entry for each member object, and the entry one then fills that same shared
 * entry as its members arrive. Keys are stored with the directory prefix in front, and lookups add
 * the prefix when it is missing, so callers may pass paths with or without it. The prefix must
 * therefore be set before decoding begins.
 */
#include "kit/assets/XKAssetMap.h"

#include "kit/XKLog.h"
#include "kit/coding/XKDecoder.h"
#include "platform/ClassInfo.h"
#include "platform/Compression.h"
#include "platform/Encodings.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(XKAssetInfo, platform::Object)
PLATFORM_CLASS_IMPL(XKAssetMap, platform::Object)

std::string xkJoinPath(const std::string& a, const std::string& b) {
    std::string joined = a.empty() ? b : (b.empty() ? a : a + "/" + b);
    std::string out;
    out.reserve(joined.size());
    for (char c : joined) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

std::shared_ptr<XKAssetInfo> XKAssetInfo::create(std::string path) {
    auto info = std::make_shared<XKAssetInfo>();
    info->path = std::move(path);
    return info;
}

namespace {

// Receives one entry's members: "md5" and the "imageSize" pair (width, height, width, ...).
class EntryDelegate : public XKDecoderDelegate, public std::enable_shared_from_this<EntryDelegate> {
public:
    explicit EntryDelegate(std::shared_ptr<XKAssetInfo> info) : info_(std::move(info)) {}

    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override {
        return std::make_shared<XKDecoderDelegate>();  // nested objects are not part of an entry
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey& key) override {
        if (key.name == "imageSize") {
            inSize_ = true;
            sizeIndex_ = 0;
            // Staying the delegate for this array brings its numbers back to this object; other
            // arrays go to a plain delegate, so their values never touch the entry.
            return shared_from_this();
        }
        return std::make_shared<XKDecoderDelegate>();
    }
    void willCloseArrayForKey(XKDecoder&, const XKPropertyKey& key) override {
        if (key.name == "imageSize") inSize_ = false;
    }
    void didParseStringValue(XKDecoder&, std::string_view value, const XKPropertyKey& key) override {
        if (!inSize_ && key.name == "md5") info_->md5 = std::string(value);
    }
    void didParseNumberValue(XKDecoder&, double value, const XKPropertyKey& key) override {
        if (!inSize_ || key.name != "imageSize") return;
        // Even positions are widths and odd ones heights, and later pairs overwrite earlier ones:
        // 64, 32, 128, 96 ends as 128 by 96.
        if (sizeIndex_++ % 2 == 0) info_->imageSize.width = static_cast<float>(value);
        else info_->imageSize.height = static_cast<float>(value);
    }

private:
    std::shared_ptr<XKAssetInfo> info_;
    bool inSize_ = false;
    unsigned sizeIndex_ = 0;
};

class RootDelegate : public XKDecoderDelegate, public std::enable_shared_from_this<RootDelegate> {
public:
    explicit RootDelegate(XKAssetMap& map) : map_(map) {}
    XKDelegatePtr decoderWillOpenRootObject(XKDecoder&) override {
        map_.clearEntries();
        return shared_from_this();
    }
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey& key) override {
        auto info = XKAssetInfo::create(map_.storedKeyForName(std::string(key.name)));
        // Stored before its members are read, so text that breaks off inside an entry still leaves
        // that entry with whatever was parsed.
        map_.storeEntry(info);
        return std::make_shared<EntryDelegate>(std::move(info));
    }
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override {
        return std::make_shared<XKDecoderDelegate>();
    }

private:
    XKAssetMap& map_;
};

void reportParseFailure(const std::string& text, const std::string& reason) {
    platform::logError("Error in parsing asset index, exception:%s", reason.c_str());
    // The text goes to the server compressed; whatever size bzip2 gives is sent in full.
    auto packed = platform::compression::bzip2Compress(text, 9);
    // If compression yields nothing, the report still goes out, without the data.
    const std::string encoded = packed ? platform::base64Encoding(*packed) : std::string();
    XKLogger::logMessage("Failed to parse Asset Map with data " + encoded, "FAILED_PARSE");
}

}  // namespace

std::shared_ptr<XKAssetMap> XKAssetMap::create(const std::optional<std::string>& data, std::optional<std::string> prefix) {
    auto map = std::make_shared<XKAssetMap>();
    // Must come before decoding, because the root delegate builds each key through
    // storedKeyForName().
    map->assetDirectoryPrefix_ = std::move(prefix);
    if (data) {
        try {
            XKJsonDecoder decoder(std::string_view(*data), std::make_shared<RootDelegate>(*map));
            decoder.decode();
        } catch (const std::exception& e) {
            reportParseFailure(*data, e.what());
        }
    }
    // An empty prefix counts as none. A true value also guarantees that the optional holds a
    // string, which assetInfoForPath() relies on when it dereferences it.
    map->usesPrefix_ = map->assetDirectoryPrefix_ && !map->assetDirectoryPrefix_->empty();
    return map;
}

std::string XKAssetMap::storedKeyForName(const std::string& name) const {
    // With prefix "images", "a.png" becomes "images/a.png" while "images/a.png" stays as it is.
    // Every name starts with an empty prefix, so that one changes nothing.
    if (assetDirectoryPrefix_ && !name.starts_with(*assetDirectoryPrefix_)) return xkJoinPath(*assetDirectoryPrefix_, name);
    return name;
}

// The entry must not be null. A second entry with the same path replaces the first.
void XKAssetMap::storeEntry(std::shared_ptr<XKAssetInfo> info) {
    std::string key = info->path;
    assetLookupByPath_[key] = std::move(info);
}

std::shared_ptr<XKAssetInfo> XKAssetMap::assetInfoForPath(const std::string& path) const {
    std::string key = path;
    if (usesPrefix_ && !path.starts_with(*assetDirectoryPrefix_)) key = *assetDirectoryPrefix_ + "/" + path;
    if (auto it = assetLookupByPath_.find(key); it != assetLookupByPath_.end()) return it->second;
    // Writers that escape slashes give keys with "\/".
    std::string escaped;
    // The second try turns "images/a.png" into "images\/a.png"; the plain form is tried first and
    // wins if both exist.
    for (char c : key) {
        if (c == '/') escaped += "\\/";
        else escaped.push_back(c);
    }
    if (auto it = assetLookupByPath_.find(escaped); it != assetLookupByPath_.end()) return it->second;
    return nullptr;
}

std::optional<std::string> XKAssetMap::md5OfAsset(const std::string& path) const {
    auto info = assetInfoForPath(path);
    // An unknown path and an entry without a checksum both give nullopt; assetExistsInIndex()
    // tells them apart.
    return info ? info->md5 : std::nullopt;
}

XKAssetSize XKAssetMap::sizeOfAsset(const std::string& path) const {
    auto info = assetInfoForPath(path);
    return info ? info->imageSize : XKAssetSize{};
}

std::vector<std::string> XKAssetMap::allPathsInAssetIndex() const {
    std::vector<std::string> out;
    out.reserve(assetLookupByPath_.size());
    // The paths come out in the map's sorted order and as stored, prefix included.
    for (const auto& [key, info] : assetLookupByPath_) out.push_back(key);
    return out;
}
