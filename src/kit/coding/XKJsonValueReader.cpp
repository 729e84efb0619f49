#include "kit/coding/XKJsonValueReader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "kit/coding/XKDecoder.h"
#include "kit/coding/XKJsonText.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"

using platform::Value;

namespace {

// Bytes that end a run of plain key text: the quote, the dividers and the line feed.
constexpr std::array<bool, 256> kKeyStops = [] {
    std::array<bool, 256> t{};
    for (unsigned char c : {'"', '#', ':', ',', '\n'}) t[c] = true;
    return t;
}();

// The same, and the NUL a refused name holds: the scan of the common plain name.
constexpr std::array<bool, 256> kPlainKeyStops = [] {
    std::array<bool, 256> t = kKeyStops;
    t[0] = true;
    return t;
}();

using xkjson::isCSpace;
using xkjson::trimTrailing;

// True when any of the eight bytes is a quote, a backslash or above 0x7f.
inline bool blockNeedsLook(std::uint64_t x) {
    constexpr std::uint64_t ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    const std::uint64_t q = x ^ (ones * '"'), s = x ^ (ones * '\\');
    return (((q - ones) & ~q) | ((s - ones) & ~s) | x) & highs;
}

// What a reader reuses from one document to the next on its thread: its scratch per depth keeps
// its room, so a reply does not grow the same vectors again.
struct ReaderState {
    std::string buffer;
    std::vector<std::uint32_t> objectRooms;  // per depth: the member count of the last object there
    std::deque<std::vector<Value>> elementLevels;
    bool busy = false;

    // Drops what a document left behind (values of a refused one) and the room of any scratch
    // that a very large document grew.
    void release() {
        static constexpr std::size_t kKeptRoom = 4096;
        for (auto& elements : elementLevels) {
            if (elements.capacity() > kKeptRoom) elements = {};
            else elements.clear();
        }
        if (buffer.capacity() > kKeptRoom) buffer = {};
    }
};

class Reader {
public:
    Reader(std::string_view json, const XKDecodeOptions& options, ReaderState& state)
        : p_(json.data()), end_(json.data() + json.size()), config_(options.useConfigurationSemantics),
          maxDepth_(options.maxDepth), filename_(options.filename), state_(state) {}

    bool readRoot(Value& out) {
        if (!skip() || p_ == end_) return false;
        if (*p_ == '{') {
            if (!readObject(out)) return false;
        } else if (*p_ == '[') {
            if (!readArray(out, {})) return false;
        } else {
            return false;
        }
        return skip() && p_ == end_;
    }

private:
    // Past spaces and comments; false on a malformed comment. Compact JSON has none, so the first
    // byte decides most calls.
    [[gnu::always_inline]] bool skip() {
        if (p_ < end_ && static_cast<unsigned char>(*p_) > ' ' && *p_ != '/') [[likely]]
            return true;
        return skipSlow();
    }
    [[gnu::noinline]] bool skipSlow() {
        for (;;) {
            while (p_ < end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\t' || *p_ == '\r' || *p_ == '\f')) ++p_;
            if (p_ == end_ || *p_ != '/') return true;
            if (end_ - p_ < 2) return false;
            if (p_[1] == '/') {
                const void* nl = std::memchr(p_ + 2, '\n', static_cast<std::size_t>(end_ - p_ - 2));
                p_ = nl ? static_cast<const char*>(nl) + 1 : end_;
            } else if (p_[1] == '*') {
                p_ += 2;
                for (;;) {
                    const void* star = std::memchr(p_, '*', static_cast<std::size_t>(end_ - p_));
                    if (!star) return false;
                    p_ = static_cast<const char*>(star);
                    if (end_ - p_ < 2) return false;
                    if (p_[1] == '/') break;
                    ++p_;
                }
                p_ += 2;
            } else {
                return false;
            }
        }
    }

    bool enter() { return ++depth_ <= maxDepth_; }

    // A class the key names that a registered class has makes a typed object: not read here. A
    // configuration names the same class member after member, so the last answer is kept apart.
    bool namesRegisteredClass(std::string_view className) {
        if (className == lastClassName_) return lastClassRegistered_;
        auto found = registered_.find(className);
        if (found == registered_.end()) {
            const bool known = platform::ClassRegistry::shared().find(std::string(className)) != nullptr;
            found = registered_.emplace(className, known).first;
        }
        lastClassName_ = className;
        lastClassRegistered_ = found->second;
        return found->second;
    }
    // An object under a typed key: a plain dictionary when no registered class has the name.
    bool mayOpenTypedObject(std::string_view className) {
        if (className.empty()) return true;
        if (namesRegisteredClass(className)) return false;
        if (config_) xkNoteUnknownConfigurationClass(className, filename_);
        return true;
    }

    // At the opening quote; the text, pointing into the input or into state_.buffer.
    bool readString(std::string_view& out) {
        const char* start = ++p_;
        const char* p = start;
        const char* segStart = p;
        bool buffered = false;
        for (;;) {
#if defined(__SSE2__)
            while (end_ - p >= 16) {
                const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const __m128i stops = _mm_or_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('"')), _mm_cmpeq_epi8(x, _mm_set1_epi8('\\')));
                // The sign bits give the bytes above 0x7f.
                const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(stops, x)));
                if (mask) {
                    p += __builtin_ctz(mask);
                    break;
                }
                p += 16;
            }
#endif
            while (end_ - p >= 8) {
                std::uint64_t block;
                std::memcpy(&block, p, 8);
                if (blockNeedsLook(block)) break;
                p += 8;
            }
            while (p < end_) {
                const unsigned char c = static_cast<unsigned char>(*p);
                if (c == '"' || c == '\\' || c >= 0x80) break;
                ++p;
            }
            if (p >= end_) return false;
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') break;
            if (c >= 0x80) {
                const std::size_t n = xkjson::utf8Sequence(reinterpret_cast<const unsigned char*>(p), reinterpret_cast<const unsigned char*>(end_));
                if (n) {
                    p += n;
                } else {
                    if (!buffered) state_.buffer.clear(), buffered = true;
                    state_.buffer.append(segStart, p);
                    state_.buffer += xkjson::kReplacement;
                    segStart = ++p;
                }
                continue;
            }
            if (!buffered) state_.buffer.clear(), buffered = true;
            state_.buffer.append(segStart, p);
            if (end_ - p < 2) return false;
            const char e = p[1];
            p += 2;
            switch (e) {
                case 'b': state_.buffer += '\b'; break;
                case 'f': state_.buffer += '\f'; break;
                case 'n': state_.buffer += '\n'; break;
                case 'r': state_.buffer += '\r'; break;
                case 't': state_.buffer += '\t'; break;
                case 'u': {
                    int unit = readUnit(p);
                    if (unit < 0) return false;
                    p += 4;
                    int low = -1;
                    if (unit >= 0xD800 && unit <= 0xDBFF && end_ - p >= 6 && p[0] == '\\' && p[1] == 'u') low = readUnit(p + 2);
                    bool paired = false;
                    platform::appendUtf8(state_.buffer, xkjson::escapedCodePoint(unit, low, paired));
                    if (paired) p += 6;
                    break;
                }
                default:
                    if (static_cast<unsigned char>(e) >= 0x80) p -= 1;  // checked as text of its own
                    else state_.buffer += e;
                    break;
            }
            segStart = p;
        }
        if (buffered) {
            state_.buffer.append(segStart, p);
            out = state_.buffer;
        } else {
            out = std::string_view(start, static_cast<std::size_t>(p - start));
        }
        p_ = p + 1;
        return true;
    }
    // Four hex digits at p: their value, -1 when one is no hex digit, -2 past the end.
    int readUnit(const char* p) const {
        if (end_ - p < 4) return -2;
        int v = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = platform::hexDigitValue(p[i]);
            if (h < 0) return -1;
            v = v * 16 + h;
        }
        return v;
    }

    // At the opening quote of a member name: its name (the written name before any "[index]") and
    // the class it names after '#'.
    bool readKey(std::string_view& name, std::string_view& type) {
        const char* segStart = ++p_;
        const char* p = p_;
        while (p < end_ && !kPlainKeyStops[static_cast<unsigned char>(*p)]) ++p;
        if (p < end_ && *p == '\0') return false;  // a refused member
        if (p < end_ && *p == '"') {
            name = trimTrailing(segStart, p);
            type = {};
        } else {
            enum Seg { Name, Type, Other } seg = Name;
            std::string_view segName, segType;
            auto finish = [&](const char* to) {
                const std::string_view s = trimTrailing(segStart, to);
                if (seg == Name) segName = s;
                else if (seg == Type) segType = s;
                else if (s.find('\0') != std::string_view::npos) return false;  // a refused member
                return true;
            };
            for (;;) {
                while (p < end_ && !kKeyStops[static_cast<unsigned char>(*p)]) ++p;
                if (p >= end_) return false;
                const char c = *p;
                if (c == '"') break;
                if (c == '#' || c == ':' || c == ',') {
                    if (!finish(p)) return false;
                    seg = c == '#' ? Type : Other;
                    ++p;
                    while (p < end_ && isCSpace(*p)) ++p;
                    segStart = p;
                    continue;
                }
                ++p;  // a line feed
            }
            if (!finish(p)) return false;
            name = segName;
            type = segType;
            // Names holding a NUL are refused and their values skipped.
            if (name.find('\0') != std::string_view::npos || type.find('\0') != std::string_view::npos) return false;
        }
        p_ = p + 1;
        if (!name.empty() && name.back() == ']') {
            const std::size_t open = name.rfind('[');
            if (open != std::string_view::npos) name = name.substr(0, open);
        }
        // A first "_explicitType" names the object's class, a later one turns the members so far
        // into an instance.
        return name != "_explicitType";
    }

    // Most numbers are short plain integers or decimals: those are read here, the rest by the full
    // reading. A decimal of at most 19 digits whose digits a double holds exactly is the digits
    // divided by a power of ten a double holds exactly, one correctly rounded division, as the full
    // reading makes it.
    bool readNumber(double& out) {
        const char* p = p_ + (*p_ == '-');
        const char* const digits = p;
        std::uint64_t mantissa = 0;
        while (p < end_ && p - digits < 19 && static_cast<unsigned char>(*p - '0') < 10)
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
        if (p != digits && p < end_ && *p == '.') {
            const char* const point = p++;
            const char* const limit = digits + 19 + 1;  // 19 digits and the point
            while (p < end_ && p < limit && static_cast<unsigned char>(*p - '0') < 10)
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(*p++ - '0');
            const auto fraction = static_cast<std::size_t>(p - point - 1);
            if (fraction > 0 && mantissa <= (std::uint64_t{1} << 53) &&
                (p == end_ || !(static_cast<unsigned char>(*p - '0') < 10 || (*p | 0x20) == 'e'))) {
                static constexpr double kExact[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10,
                                                    1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19};
                const double value = static_cast<double>(mantissa) / kExact[fraction];
                out = *p_ == '-' ? -value : value;
                p_ = p;
                return true;
            }
        } else if (p != digits && (p == end_ || !(static_cast<unsigned char>(*p - '0') < 10 || (*p | 0x20) == 'e' || (*p | 0x20) == 'x'))) {
            // Not when more digits, a fraction, an exponent or a hexadecimal "0x" follow.
            const double value = static_cast<double>(mantissa);
            out = *p_ == '-' ? -value : value;
            p_ = p;
            return true;
        }
        const std::size_t n = xkParseNumber(p_, end_, out);
        if (n == 0) return false;
        p_ += n;
        return true;
    }

    bool readLiteral(const char* word, std::size_t n) {
        if (static_cast<std::size_t>(end_ - p_) < n || std::memcmp(p_, word, n) != 0) return false;
        p_ += n;
        return true;
    }

    // One member of the object being read: its name, and the value already under that name (looked
    // up once, before the value is read).
    struct Member {
        platform::Dictionary& dict;
        Value* existing;
        std::string_view name;

        // A repeated name takes the later value in the earlier place.
        template <class... Args>
        void put(Args&&... args) {
            if (existing) *existing = Value(std::forward<Args>(args)...);
            else dict.emplaceAbsent(name, std::forward<Args>(args)...);
        }
        // The slot a container value is read into, in place.
        Value& slot() { return existing ? *existing : dict.emplaceAbsent(name); }
        // A configuration's null takes the member out.
        void remove() {
            if (existing) dict.erase(name);
        }
    };

    // Room for the members of an object opening at this depth: as many as the last object there
    // had, as server data repeats its shapes, so most dictionaries are made in one block of the
    // right size. Room that an object leaves well unused is not kept (see readObject).
    std::uint32_t objectRoom() {
        auto& rooms = state_.objectRooms;
        if (rooms.size() <= depth_) rooms.resize(depth_ + 1, kFirstObjectRoom);
        return rooms[depth_];
    }
    static constexpr std::uint32_t kFirstObjectRoom = 4;

    std::vector<Value>& arrayLevel() {
        auto& levels = state_.elementLevels;
        while (levels.size() <= depth_) levels.emplace_back();
        auto& scratch = levels[depth_];
        scratch.clear();
        return scratch;
    }

    // At '{': a fresh dictionary.
    bool readObject(Value& out) {
        if (!enter()) return false;
        ++p_;
        if (!skip() || p_ == end_) return false;
        if (*p_ == '}') {
            ++p_;
            --depth_;
            out = Value(platform::Dictionary());
            return true;
        }
        const std::uint32_t room = objectRoom();
        Value dictionary = Value::dictionaryWithRoom(room);
        platform::Dictionary& dict = dictionary.mutableDictionary();
        for (;;) {
            if (*p_ != '"') return false;
            std::string_view name, type;
            if (!readKey(name, type)) return false;
            if (!skip() || p_ == end_ || *p_ != ':') return false;
            ++p_;
            if (!skip() || p_ == end_) return false;
            Member member{dict, dict.find(name), name};
            if (!readMember(member, type)) return false;
            if (!skip() || p_ == end_) return false;
            const char c = *p_++;
            if (c == '}') break;
            if (c != ',' || !skip() || p_ == end_) return false;
        }
        const std::size_t size = dict.size();
        // Far fewer members than foreseen: they move to a block of their size.
        if (size * 2 + kFirstObjectRoom < room) out = Value(std::move(dict));
        else out = std::move(dictionary);
        state_.objectRooms[depth_] = static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
        --depth_;
        return true;
    }

    bool readMember(Member& member, std::string_view type) {
        switch (*p_) {
            case '"': {
                if (config_ && p_ + 1 < end_ && p_[1] == '$') return false;  // a variable
                std::string_view text;
                if (!readString(text)) return false;
                member.put(text);
                return true;
            }
            case '{': {
                // An untyped object fills a dictionary or object already under the name.
                if (type.empty()) {
                    if (member.existing && (member.existing->isDictionary() || member.existing->isObject())) return false;
                } else if (!mayOpenTypedObject(type)) {
                    return false;
                }
                return readObject(member.slot());
            }
            case '[':
                // An array already under the name takes the new elements after its own.
                if (member.existing && member.existing->isArray()) return false;
                return readArray(member.slot(), type);
            case 't':
                if (!readLiteral("true", 4)) return false;
                member.put(true);
                return true;
            case 'f':
                if (!readLiteral("false", 5)) return false;
                member.put(false);
                return true;
            case 'n':
                if (!readLiteral("null", 4)) return false;
                // Server data keeps a null member; in a configuration a null takes the member out.
                if (config_) member.remove();
                else member.put();
                return true;
            case '-': case '.': case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9': {
                double number = 0;
                if (!readNumber(number)) return false;
                member.put(number);
                return true;
            }
            default: return false;
        }
    }

    // At '['. Objects among the elements (at any depth of nested arrays) are made for the
    // member's key, so its class name applies to them.
    bool readArray(Value& out, std::string_view type) {
        if (!enter()) return false;
        ++p_;
        if (!skip() || p_ == end_) return false;
        if (*p_ == ']') {
            ++p_;
            --depth_;
            out = Value(platform::Array());
            return true;
        }
        std::vector<Value>& array = arrayLevel();
        for (;;) {
            switch (*p_) {
                case '"': {
                    if (config_ && p_ + 1 < end_ && p_[1] == '$') return false;
                    std::string_view text;
                    if (!readString(text)) return false;
                    array.emplace_back(text);
                    break;
                }
                case '{': {
                    if (!mayOpenTypedObject(type)) return false;
                    Value child;
                    if (!readObject(child)) return false;
                    array.push_back(std::move(child));
                    break;
                }
                case '[': {
                    Value child;
                    if (!readArray(child, type)) return false;
                    array.push_back(std::move(child));
                    break;
                }
                case 't':
                    if (!readLiteral("true", 4)) return false;
                    array.emplace_back(true);
                    break;
                case 'f':
                    if (!readLiteral("false", 5)) return false;
                    array.emplace_back(false);
                    break;
                case 'n':
                    if (!readLiteral("null", 4)) return false;
                    array.emplace_back();
                    break;
                case '-': case '.': case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9': {
                    double number = 0;
                    if (!readNumber(number)) return false;
                    array.emplace_back(number);
                    break;
                }
                default: return false;
            }
            if (!skip() || p_ == end_) return false;
            const char c = *p_++;
            if (c == ']') break;
            if (c != ',' || !skip() || p_ == end_) return false;
        }
        out = Value(platform::Array(std::make_move_iterator(array.begin()), std::make_move_iterator(array.end())));
        --depth_;
        return true;
    }

    const char* p_;
    const char* end_;
    const bool config_;
    const std::uint32_t maxDepth_;
    const std::string& filename_;
    std::uint32_t depth_ = 0;
    std::unordered_map<std::string_view, bool> registered_;
    std::string_view lastClassName_;
    bool lastClassRegistered_ = false;
    ReaderState& state_;
};

}  // namespace

std::optional<Value> xkReadJsonValueDirectly(std::string_view json, const XKDecodeOptions& options) {
    if (json.empty() || json.size() > std::numeric_limits<std::uint32_t>::max() - 16) return std::nullopt;
    thread_local ReaderState shared;
    // A decode inside a decode (a log sink that reads JSON) gets scratch of its own.
    std::optional<ReaderState> own;
    ReaderState& state = shared.busy ? own.emplace() : shared;
    struct Claim {
        ReaderState& state;
        explicit Claim(ReaderState& s) : state(s) { state.busy = true; }
        ~Claim() {
            state.release();
            state.busy = false;
        }
    } claim(state);
    Reader reader(json, options, state);
    Value out;
    if (!reader.readRoot(out)) return std::nullopt;
    return out;
}
