#pragma once
// Interned names of the object coding: wire keys, property names and class names are pooled once
// and then compared and stored as stable C strings that live until the process ends.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "kit/coding/XKDecoder.h"

// A text slice that is not zero-terminated.
struct XKBufferedString {
    const char* data = nullptr;
    std::uint32_t length = 0;
};

// The hash of every C-string keyed map of the coding (5381, times 33, xor each signed byte).
struct XKCStringHash {
    std::size_t operator()(std::string_view s) const noexcept {
        std::uint32_t h = 5381;
        for (char c : s) h = (h * 33u) ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(c)));
        return h;
    }
};

// Process-wide string interning. Look-ups and additions may run on any thread.
class XKCStringPool {
public:
    static constexpr std::size_t kBlockSize = 4096;

    XKCStringPool();
    ~XKCStringPool();
    XKCStringPool(const XKCStringPool&) = delete;
    XKCStringPool& operator=(const XKCStringPool&) = delete;

    static XKCStringPool& sharedStringPool();

    // The pooled copy of s (an equal string already pooled is returned); null gives null.
    const char* addString(const char* s);
    const char* addString(std::string_view s);
    const char* addBufferedString(XKBufferedString s);
    // The pooled copy or null, without adding.
    const char* pooledStringForString(std::string_view s) const;

    std::size_t blockCount() const;

private:
    char* allocate(std::size_t n);

    mutable std::shared_mutex mutex_;
    std::unordered_set<std::string_view, XKCStringHash> lookup_;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t currentPoolLocation_ = 0;
};

// A map keyed by pooled C strings. Values are copied in and out; every operation takes the map's
// own lock, so one map may be read and filled from several threads.
template <class V>
class XKCStringDictionary {
public:
    explicit XKCStringDictionary(XKCStringPool* keyPool = nullptr)
        : ownPool_(keyPool ? nullptr : std::make_unique<XKCStringPool>()), pool_(keyPool ? keyPool : ownPool_.get()) {}

    // Stores value under the pooled copy of key, replacing an existing entry; answers the pooled key.
    const char* setValue(V value, std::string_view key) {
        const char* k = pool_->addString(key);
        std::unique_lock lock(mutex_);
        auto [it, inserted] = map_.try_emplace(std::string_view(k), value);
        if (!inserted) it->second = std::move(value);
        else order_.push_back(k);
        return k;
    }
    // The value stored under key, or nothing.
    std::optional<V> valueForKey(std::string_view key) const {
        std::shared_lock lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return std::nullopt;
        return it->second;
    }
    void removeValueForKey(std::string_view key) {
        std::unique_lock lock(mutex_);
        auto it = map_.find(key);
        if (it == map_.end()) return;
        const char* k = it->first.data();
        map_.erase(it);
        std::erase(order_, k);
    }
    std::size_t count() const {
        std::shared_lock lock(mutex_);
        return map_.size();
    }
    // Keys and values in insertion order.
    std::vector<std::pair<const char*, V>> entries() const {
        std::shared_lock lock(mutex_);
        std::vector<std::pair<const char*, V>> out;
        out.reserve(order_.size());
        for (const char* k : order_) out.emplace_back(k, map_.at(std::string_view(k)));
        return out;
    }
    XKCStringPool& keyPool() const { return *pool_; }

private:
    std::unique_ptr<XKCStringPool> ownPool_;
    XKCStringPool* pool_;
    mutable std::shared_mutex mutex_;
    std::unordered_map<std::string_view, V, XKCStringHash> map_;
    std::vector<const char*> order_;
};

// Two-way map of pooled C strings. Pairing key a with value x and then key b with x makes x
// answer b. Decoding a flat JSON object of strings into it fills it.
class XKCStringBiDictionary : public XKDecoderDelegate {
public:
    explicit XKCStringBiDictionary(XKCStringPool* keyPool = nullptr);

    void setValue(std::string_view value, std::string_view key);
    void setCStringKey(std::string_view key, std::string_view value) { setValue(value, key); }
    const char* valueForCStringKey(std::string_view key) const;
    const char* cStringKeyForValue(std::string_view value) const;
    std::size_t count() const { return forward_.count(); }
    std::vector<std::pair<const char*, const char*>> entries() const { return forward_.entries(); }
    XKCStringPool& keyPool() const { return forward_.keyPool(); }

    // Decoder delegate: string members fill the map, anything else is refused.
    void didParseStringValue(XKDecoder&, std::string_view value, const XKPropertyKey& key) override;
    XKDelegatePtr willOpenObjectForKey(XKDecoder&, const XKPropertyKey&) override;
    XKDelegatePtr willOpenArrayForKey(XKDecoder&, const XKPropertyKey&) override;
    XKDelegatePtr decoderWillOpenRootArray(XKDecoder&) override;
    void didParseNumberValue(XKDecoder&, double, const XKPropertyKey&) override;
    void didParseBooleanValue(XKDecoder&, bool, const XKPropertyKey&) override;
    void didParseNullValueForKey(XKDecoder&, const XKPropertyKey&) override;
    void didParseVariableName(XKDecoder&, std::string_view, const platform::Value&, const XKPropertyKey&) override;
    std::string_view nameForExplicitTypeName(std::string_view name) override { return name; }
    std::string_view keyNameForEncodedName(std::string_view name) override { return name; }

private:
    XKCStringDictionary<const char*> forward_;
    XKCStringDictionary<const char*> reverse_;
};

// Wire name (snake_case) to property name (camelCase) and back, through one shared cache in which
// whichever conversion ran first fixes the pair. Results are pooled; null gives null.
const char* xk_key_name_for_encoded_name(const char* encodedName);
const char* xk_encoded_name_for_key_name(const char* keyName);
std::string_view xk_key_name_for_encoded_name(std::string_view encodedName);
std::string_view xk_encoded_name_for_key_name(std::string_view keyName);

// Phrase to camelCase ("didTap buy now Button:" gives "didTapBuyNowButton:") and camelCase to
// snake_case ("maxHPValue" gives "max_hp_value"), both cached for the process.
std::string xkStandardizedKey(std::string_view phrase);
std::string xkStandardizedArchiveKey(std::string_view name);

bool xk_cstring_has_prefix(const char* s, const char* prefix);
bool xk_cstring_has_suffix(const char* s, const char* suffix);
// Copies s without as many leading bytes as prefix has and trailing bytes as suffix has.
char* xk_cstring_strip_affixes(const char* s, const char* prefix, const char* suffix, char* buffer);
// prefix + name with its first byte upper-cased + suffix ("add", "button", ":" gives "addButton:").
std::string xk_selector_for_property(const char* name, const char* prefix, const char* suffix);
