/*
 * Stores names once as zero-terminated copies that stay in place, and converts names between wire
 * spelling and property spelling. The pool hands out pointers into fixed blocks; the two-way map
 * keeps a forward and a reverse dictionary over one pool, so both directions share the same
 * pointers. The key-name functions look in one such map first, compute on a miss and store the
 * pair for both directions. The two standardizing functions work apart from it, with plain string
 * caches under one mutex.
 */
#include "kit/coding/XKCStringPool.h"

#include <cctype>
#include <cstring>

// The first block is made here because allocate uses blocks_.back() and inserts before it, so the
// vector must not be empty.
XKCStringPool::XKCStringPool() {
    blocks_.reserve(4);
    blocks_.push_back(std::make_unique<char[]>(kBlockSize));
}

XKCStringPool::~XKCStringPool() = default;

XKCStringPool& XKCStringPool::sharedStringPool() {
    static XKCStringPool* pool = new XKCStringPool();  // lives until the process ends
    return *pool;
}

// Callers hold the exclusive lock. blocks_.back() is the block being filled and
// currentPoolLocation_ its first free byte. Growing the vector moves only the owning pointers, not
// the characters, so names handed out earlier stay valid.
char* XKCStringPool::allocate(std::size_t n) {
    if (n > kBlockSize) {
        // A long text gets a block of its own; the current block keeps filling.
        auto big = std::make_unique<char[]>(n);
        char* p = big.get();
        // Goes in before the last block so that back() still matches currentPoolLocation_.
        blocks_.insert(blocks_.end() - 1, std::move(big));
        return p;
    }
    // A text is kept whole in one block: with 4090 bytes used, 6 are left, so a request for 10
    // opens a new block and leaves the location at 10.
    if (kBlockSize - currentPoolLocation_ < n) {
        blocks_.push_back(std::make_unique<char[]>(kBlockSize));
        currentPoolLocation_ = 0;
    }
    char* p = blocks_.back().get() + currentPoolLocation_;
    currentPoolLocation_ += n;
    return p;
}

const char* XKCStringPool::addString(const char* s) { return s ? addString(std::string_view(s)) : nullptr; }

// A name already pooled is found under the shared lock; only a new one takes the exclusive lock. A
// null pointer gives null, but an empty text is pooled like any other.
const char* XKCStringPool::addString(std::string_view s) {
    if (s.data() == nullptr) return nullptr;
    {
        std::shared_lock lock(mutex_);
        auto it = lookup_.find(s);
        if (it != lookup_.end()) return it->data();
    }
    std::unique_lock lock(mutex_);
    // Looked up again because another thread may have added the name between the two locks;
    // otherwise equal names could get two addresses.
    auto it = lookup_.find(s);
    if (it != lookup_.end()) return it->data();
    char* copy = allocate(s.size() + 1);
    std::memcpy(copy, s.data(), s.size());
    copy[s.size()] = '\0';
    // The set must hold a view of the pooled copy, since the bytes of s belong to the caller and
    // may go away.
    lookup_.insert(std::string_view(copy, s.size()));
    return copy;
}

const char* XKCStringPool::addBufferedString(XKBufferedString s) {
    if (!s.data) return nullptr;
    return addString(std::string_view(s.data, s.length));
}

const char* XKCStringPool::pooledStringForString(std::string_view s) const {
    if (s.data() == nullptr) return nullptr;
    std::shared_lock lock(mutex_);
    auto it = lookup_.find(s);
    return it == lookup_.end() ? nullptr : it->data();
}

std::size_t XKCStringPool::blockCount() const {
    std::shared_lock lock(mutex_);
    return blocks_.size();
}

// --- XKCStringBiDictionary -------------------------------------------------------------------

XKCStringBiDictionary::XKCStringBiDictionary(XKCStringPool* keyPool)
    : forward_(keyPool), reverse_(&forward_.keyPool()) {}

// Both texts are pooled before the reverse entry is written, so neither dictionary keeps the
// caller's bytes. Value "maxHp" under key "max_hp" can then be found from either side.
void XKCStringBiDictionary::setValue(std::string_view value, std::string_view key) {
    const char* v = keyPool().addString(value);
    const char* k = forward_.setValue(v, key);
    reverse_.setValue(k, v);
}

const char* XKCStringBiDictionary::valueForCStringKey(std::string_view key) const {
    return forward_.valueForKey(key).value_or(nullptr);
}

const char* XKCStringBiDictionary::cStringKeyForValue(std::string_view value) const {
    return reverse_.valueForKey(value).value_or(nullptr);
}

void XKCStringBiDictionary::didParseStringValue(XKDecoder&, std::string_view value, const XKPropertyKey& key) {
    if (key.name.data()) setValue(value, key.name);
}
// This and the refusals below that answer a delegate have no return statement, so they rely on
// decodingError not returning.
XKDelegatePtr XKCStringBiDictionary::willOpenObjectForKey(XKDecoder& d, const XKPropertyKey&) {
    d.decodingError("Unexpected object in XKCStringBiDictionary");
}
XKDelegatePtr XKCStringBiDictionary::willOpenArrayForKey(XKDecoder& d, const XKPropertyKey&) {
    d.decodingError("Unexpected array in XKCStringBiDictionary");
}
XKDelegatePtr XKCStringBiDictionary::decoderWillOpenRootArray(XKDecoder& d) {
    d.decodingError("Unexpected array in XKCStringBiDictionary");
}
void XKCStringBiDictionary::didParseNumberValue(XKDecoder& d, double, const XKPropertyKey&) {
    d.decodingError("Unexpected number in XKCStringBiDictionary");
}
void XKCStringBiDictionary::didParseBooleanValue(XKDecoder& d, bool, const XKPropertyKey&) {
    d.decodingError("Unexpected boolean in XKCStringBiDictionary");
}
void XKCStringBiDictionary::didParseNullValueForKey(XKDecoder& d, const XKPropertyKey&) {
    d.decodingError("Unexpected null in XKCStringBiDictionary");
}
void XKCStringBiDictionary::didParseVariableName(XKDecoder& d, std::string_view, const platform::Value&,
                                                 const XKPropertyKey&) {
    d.decodingError("Unexpected variable reference in XKCStringBiDictionary");
}

// --- key names -------------------------------------------------------------------------------

namespace {
// (wire name -> property name), with its own pool.
XKCStringBiDictionary& keyNameCache() {
    static XKCStringBiDictionary* cache = new XKCStringBiDictionary();
    return *cache;
}
}  // namespace

// Leading underscores and the character after them are copied unchanged; from there on underscores
// are dropped and the character after them is upper-cased. So "_max_hp" gives "_maxHp", "a__b"
// gives "aB", and a trailing underscore vanishes.
std::string_view xk_key_name_for_encoded_name(std::string_view encoded) {
    if (!encoded.data()) return {};
    auto& cache = keyNameCache();
    if (const char* hit = cache.valueForCStringKey(encoded)) return hit;
    std::string out;
    out.reserve(encoded.size());
    std::size_t i = 0;
    while (i < encoded.size() && encoded[i] == '_') out += encoded[i++];
    if (i < encoded.size()) out += encoded[i++];
    bool upper = false;
    for (; i < encoded.size(); ++i) {
        char c = encoded[i];
        if (c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    cache.setValue(out, encoded);
    // Read back from the map because out is local: the returned view must point at the pooled
    // copy.
    const char* stored = cache.valueForCStringKey(encoded);
    return stored ? std::string_view(stored) : std::string_view();
}

// One underscore goes before a whole run of capitals: "maxHp" gives "max_hp", but "maxHPValue"
// gives "max_hpvalue". The inner capitals are lost, so the stored pair matters: looking up
// "max_hpvalue" afterwards answers "maxHPValue", not the computed "maxHpvalue".
std::string_view xk_encoded_name_for_key_name(std::string_view keyName) {
    if (!keyName.data()) return {};
    auto& cache = keyNameCache();
    if (const char* hit = cache.cStringKeyForValue(keyName)) return hit;
    std::string out;
    out.reserve(keyName.size() + 4);
    bool inRun = false;
    for (char c : keyName) {
        if (std::isupper(static_cast<unsigned char>(c))) {
            if (!inRun) out += '_';
            out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    cache.setValue(keyName, out);
    const char* stored = cache.cStringKeyForValue(keyName);
    return stored ? std::string_view(stored) : std::string_view();
}

const char* xk_key_name_for_encoded_name(const char* encoded) {
    return encoded ? xk_key_name_for_encoded_name(std::string_view(encoded)).data() : nullptr;
}
const char* xk_encoded_name_for_key_name(const char* keyName) {
    return keyName ? xk_encoded_name_for_key_name(std::string_view(keyName)).data() : nullptr;
}

namespace {
struct StandardizationCache {
    std::mutex mutex;
    std::unordered_map<std::string, std::string> keyFor;      // phrase -> camelCase
    std::unordered_map<std::string, std::string> archiveFor;  // camelCase -> snake_case
};
StandardizationCache& standardizationCache() {
    static StandardizationCache* c = new StandardizationCache();
    return *c;
}
}  // namespace

// Splits at spaces and underscores, keeps the first word's case and upper-cases the first byte of
// later words: "buy_now item" gives "buyNowItem". The lock is free during the work; two threads
// may both compute a phrase, but they reach the same text and emplace keeps the first.
std::string xkStandardizedKey(std::string_view phrase) {
    auto& c = standardizationCache();
    {
        std::lock_guard lock(c.mutex);
        auto it = c.keyFor.find(std::string(phrase));
        if (it != c.keyFor.end()) return it->second;
    }
    std::string out;
    bool first = true;
    std::size_t i = 0;
    while (i < phrase.size()) {
        while (i < phrase.size() && (phrase[i] == ' ' || phrase[i] == '_' || std::isspace(static_cast<unsigned char>(phrase[i])))) ++i;
        std::size_t start = i;
        while (i < phrase.size() && phrase[i] != ' ' && phrase[i] != '_') ++i;
        if (i == start) continue;
        std::string word(phrase.substr(start, i - start));
        if (!first) word[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(word[0])));
        out += word;
        first = false;
    }
    std::lock_guard lock(c.mutex);
    c.keyFor.emplace(std::string(phrase), out);
    return out;
}

// Unlike xk_encoded_name_for_key_name, this splits inside a run of capitals. In "maxHPValue" the
// run is "HPV", followed by "a": "HP" becomes "_hp" and "V" starts "_v", giving "max_hp_value". A
// digit also counts as following text, so "maxHP2" gives "max_h_p2".
std::string xkStandardizedArchiveKey(std::string_view name) {
    auto& c = standardizationCache();
    {
        std::lock_guard lock(c.mutex);
        auto it = c.archiveFor.find(std::string(name));
        if (it != c.archiveFor.end()) return it->second;
    }
    auto isUpper = [](char ch) { return std::isupper(static_cast<unsigned char>(ch)) != 0; };
    auto lower = [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); };
    std::string out;
    std::size_t i = 0;
    while (i < name.size() && !isUpper(name[i])) out += name[i++];
    while (i < name.size()) {
        std::size_t runStart = i;
        while (i < name.size() && isUpper(name[i])) ++i;
        std::size_t runLen = i - runStart;
        // In a run of two or more capitals followed by lower-case text, the last capital starts a word.
        if (runLen >= 2 && i < name.size()) {
            out += '_';
            for (std::size_t j = runStart; j < i - 1; ++j) out += lower(name[j]);
            out += '_';
            out += lower(name[i - 1]);
        } else if (runLen >= 2) {
            // A run that ends the name has its last capital set apart too: "userID" gives
            // "user_i_d".
            out += '_';
            for (std::size_t j = runStart; j < i; ++j) {
                if (j > runStart && j == i - 1) out += '_';
                out += lower(name[j]);
            }
        } else {
            out += '_';
            out += lower(name[runStart]);
        }
        while (i < name.size() && !isUpper(name[i])) out += name[i++];
    }
    std::lock_guard lock(c.mutex);
    c.archiveFor.emplace(std::string(name), out);
    return out;
}

// An s shorter than prefix is no match, as strncmp stops at its end. An empty prefix matches,
// whereas the suffix test below refuses an empty suffix.
bool xk_cstring_has_prefix(const char* s, const char* prefix) {
    if (!s || !prefix) return false;
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

bool xk_cstring_has_suffix(const char* s, const char* suffix) {
    if (!s || !suffix || !*suffix) return false;
    std::size_t n = std::strlen(s), m = std::strlen(suffix);
    return m <= n && std::memcmp(s + n - m, suffix, m) == 0;
}

// Goes by lengths alone and does not compare the affixes with s. For "setName:", "set" and ":" the
// length is 8 - 3 - 1 = 4, giving "Name"; an s shorter than both affixes together gives an empty
// text. s must not be null, and buffer needs room for the result and its zero byte.
char* xk_cstring_strip_affixes(const char* s, const char* prefix, const char* suffix, char* buffer) {
    std::size_t n = std::strlen(s);
    std::size_t p = prefix ? std::strlen(prefix) : 0, q = suffix ? std::strlen(suffix) : 0;
    std::size_t len = n >= p + q ? n - p - q : 0;
    if (len) std::memcpy(buffer, s + p, len);
    buffer[len] = '\0';
    return buffer;
}

// The name is upper-cased only when prefix is not null: "button" with a null prefix and suffix ":"
// gives "button:". A null name counts as empty.
std::string xk_selector_for_property(const char* name, const char* prefix, const char* suffix) {
    std::string out;
    if (prefix) {
        out = prefix;
        std::string n(name ? name : "");
        if (!n.empty()) n[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(n[0])));
        out += n;
    } else {
        out = name ? name : "";
    }
    if (suffix) out += suffix;
    return out;
}
