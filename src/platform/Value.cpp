#include "platform/Value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <new>
#include <stdexcept>

#include "platform/ClassInfo.h"
#include "platform/Object.h"

namespace platform {

Value::Value(unsigned long i) {
    if (i > static_cast<unsigned long>(std::numeric_limits<std::int64_t>::max()))
        v_ = static_cast<std::uint64_t>(i);
    else
        v_ = static_cast<std::int64_t>(i);
}
Value::Value(unsigned long long i) {
    if (i > static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
        v_ = static_cast<std::uint64_t>(i);
    else
        v_ = static_cast<std::int64_t>(i);
}
Value::Value(Bytes b) : v_(std::make_shared<Bytes>(std::move(b))) {}
Value::Value(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
Value::Value(Dictionary d) : v_(std::make_shared<Dictionary>(std::move(d))) {}

namespace {
// The room a shared dictionary node is asked for behind itself, and where it was placed. Set just
// around one allocate_shared call on this thread.
struct TrailingRoom {
    std::size_t bytes = 0;
    void* at = nullptr;
};
thread_local TrailingRoom trailingRoom;

// Allocates the node, then the asked-for room behind it, in one block.
template <class T>
struct NodeWithRoomAllocator {
    using value_type = T;
    NodeWithRoomAllocator() = default;
    template <class U>
    NodeWithRoomAllocator(const NodeWithRoomAllocator<U>&) {}
    T* allocate(std::size_t n) {
        constexpr std::size_t align = alignof(Dictionary::Entry);
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__ && align <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        const std::size_t node = (n * sizeof(T) + align - 1) / align * align;
        char* block = static_cast<char*>(::operator new(node + trailingRoom.bytes));
        trailingRoom.at = block + node;
        return reinterpret_cast<T*>(block);
    }
    void deallocate(T* p, std::size_t) { ::operator delete(static_cast<void*>(p)); }
    template <class U>
    bool operator==(const NodeWithRoomAllocator<U>&) const {
        return true;
    }
};
}  // namespace

Value Value::dictionaryWithRoom(std::size_t n) {
    if (n == 0 || n > std::numeric_limits<std::uint32_t>::max()) return Value(Dictionary());
    trailingRoom = {n * sizeof(Dictionary::Entry), nullptr};
    auto node = std::allocate_shared<Dictionary>(NodeWithRoomAllocator<Dictionary>());
    node->entries_ = static_cast<Dictionary::Entry*>(trailingRoom.at);
    node->room_ = static_cast<std::uint32_t>(n);
    node->ownsEntries_ = false;
    Value out;
    out.v_ = std::move(node);
    return out;
}
Value::Value(std::shared_ptr<Object> o) {
    if (o) v_ = std::move(o);
}

const char* Value::kindName(Kind k) {
    switch (k) {
        case Kind::Null: return "null";
        case Kind::Bool: return "bool";
        case Kind::Integer: return "integer";
        case Kind::Double: return "double";
        case Kind::String: return "string";
        case Kind::Bytes: return "bytes";
        case Kind::Date: return "date";
        case Kind::Array: return "array";
        case Kind::Dictionary: return "dictionary";
        case Kind::Object: return "object";
    }
    return "?";
}

std::string Value::stringValue(std::string fallback) const {
    if (auto* s = std::get_if<std::string>(&v_)) return *s;
    return fallback;
}

Array& Value::mutableArray() {
    auto* p = std::get_if<std::shared_ptr<Array>>(&v_);
    if (!p) {
        v_ = std::make_shared<Array>();
        p = std::get_if<std::shared_ptr<Array>>(&v_);
    } else if (p->use_count() > 1) {
        *p = std::make_shared<Array>(**p);
    }
    return **p;
}

Dictionary& Value::mutableDictionary() {
    auto* p = std::get_if<std::shared_ptr<Dictionary>>(&v_);
    if (!p) {
        v_ = std::make_shared<Dictionary>();
        p = std::get_if<std::shared_ptr<Dictionary>>(&v_);
    } else if (p->use_count() > 1) {
        *p = std::make_shared<Dictionary>(**p);
    }
    return **p;
}

const Value* Value::find(std::string_view key) const {
    if (auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return (*d)->find(key);
    return nullptr;
}

const Value& Value::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : null();
}

const Value& Value::operator[](std::size_t index) const {
    if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) {
        if (index < (*a)->size()) return (**a)[index];
    }
    return null();
}

std::size_t Value::size() const {
    switch (kind()) {
        case Kind::Array: return array().size();
        case Kind::Dictionary: return dictionary().size();
        case Kind::Bytes: return bytes().size();
        default: return 0;
    }
}

const Value& Value::null() {
    static const Value n;
    return n;
}

bool Value::operator==(const Value& other) const {
    if (isNumber() && other.isNumber()) {
        if (isInteger() && other.isInteger()) return v_ == other.v_;
        return doubleValue() == other.doubleValue();
    }
    if (kind() != other.kind()) return false;
    switch (kind()) {
        case Kind::Null: return true;
        case Kind::Bool: return std::get<bool>(v_) == std::get<bool>(other.v_);
        case Kind::String: return string() == other.string();
        case Kind::Bytes: return bytes() == other.bytes();
        case Kind::Date: return std::get<Date>(v_) == std::get<Date>(other.v_);
        case Kind::Array: return array() == other.array();
        case Kind::Dictionary: return dictionary() == other.dictionary();
        case Kind::Object: return object() == other.object();
        default: return false;
    }
}

namespace {
void appendQuoted(std::string& out, const std::string& s) {
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

std::string integerText(const Value& v) {
    if (auto i = v.as<std::int64_t>()) return std::to_string(*i);
    return std::to_string(v.as<std::uint64_t>().value_or(0));
}

void describe(const Value& v, std::string& out) {
    switch (v.kind()) {
        case Value::Kind::Null: out += "null"; break;
        case Value::Kind::Bool: out += v.boolValue() ? "true" : "false"; break;
        case Value::Kind::Integer: out += integerText(v); break;
        case Value::Kind::Double: {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%.17g", v.doubleValue());
            out += buf;
            break;
        }
        case Value::Kind::String: appendQuoted(out, v.string()); break;
        case Value::Kind::Bytes: out += "<" + std::to_string(v.bytes().size()) + " bytes>"; break;
        case Value::Kind::Date: {
            char buf[48];
            std::snprintf(buf, sizeof buf, "<date %.3f>", v.as<Date>()->sinceReferenceDate);
            out += buf;
            break;
        }
        case Value::Kind::Array: {
            out += '[';
            bool first = true;
            for (const auto& e : v.array()) {
                if (!first) out += ',';
                first = false;
                describe(e, out);
            }
            out += ']';
            break;
        }
        case Value::Kind::Dictionary: {
            out += '{';
            bool first = true;
            for (const auto& [k, e] : v.dictionary()) {
                if (!first) out += ',';
                first = false;
                appendQuoted(out, k);
                out += ':';
                describe(e, out);
            }
            out += '}';
            break;
        }
        case Value::Kind::Object: out += "<" + v.object()->description() + ">"; break;
    }
}
}  // namespace

namespace {
bool isPlainText(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!(std::isalnum(c) || c == '_' || c == '.' || c >= 0x80)) return false;
    return true;
}

void appendText(const Value& v, std::string& out, int depth) {
    const std::string indent(static_cast<std::size_t>(depth + 1) * 4, ' ');
    const std::string closing(static_cast<std::size_t>(depth) * 4, ' ');
    auto nested = [&](const Value& e) {
        if (e.isString() && !isPlainText(e.string()))
            appendQuoted(out, e.string());
        else
            appendText(e, out, depth + 1);
    };
    switch (v.kind()) {
        case Value::Kind::Null: out += "<null>"; break;
        case Value::Kind::Bool: out += v.boolValue() ? "1" : "0"; break;
        case Value::Kind::Integer: out += integerText(v); break;
        case Value::Kind::Double: {
            // The shortest text that reads back to the same double.
            const double d = v.doubleValue();
            char buf[40];
            for (int precision = 1; precision <= 17; ++precision) {
                std::snprintf(buf, sizeof buf, "%.*g", precision, d);
                if (std::strtod(buf, nullptr) == d) break;
            }
            out += buf;
            break;
        }
        case Value::Kind::String: out += v.string(); break;
        case Value::Kind::Bytes: {
            static const char* hex = "0123456789abcdef";
            out += '<';
            const auto& b = v.bytes();
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (i && i % 4 == 0) out += ' ';
                out += hex[b[i] >> 4];
                out += hex[b[i] & 15];
            }
            out += '>';
            break;
        }
        case Value::Kind::Date: {
            const double unix = v.as<Date>()->unixTime();
            std::time_t t = static_cast<std::time_t>(std::floor(unix));
            std::tm tm{};
            gmtime_r(&t, &tm);
            char buf[40];
            std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S +0000", &tm);
            out += buf;
            break;
        }
        case Value::Kind::Array: {
            out += "(\n";
            const auto& a = v.array();
            for (std::size_t i = 0; i < a.size(); ++i) {
                out += indent;
                nested(a[i]);
                out += i + 1 < a.size() ? ",\n" : "\n";
            }
            out += closing + ")";
            break;
        }
        case Value::Kind::Dictionary: {
            out += "{\n";
            for (const auto& [k, e] : v.dictionary()) {
                out += indent;
                if (isPlainText(k))
                    out += k;
                else
                    appendQuoted(out, k);
                out += " = ";
                nested(e);
                out += ";\n";
            }
            out += closing + "}";
            break;
        }
        case Value::Kind::Object: out += v.object() ? v.object()->description() : "<null>"; break;
    }
}
}  // namespace

std::string Value::description() const {
    std::string out;
    appendText(*this, out, 0);
    return out;
}

std::string Value::debugDescription() const {
    std::string out;
    describe(*this, out);
    return out;
}

// --- Dictionary ----------------------------------------------------------------------------

Dictionary::Dictionary(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) set(e.first, e.second);
}

Dictionary::Dictionary(const Dictionary& other) : index_(other.index_), erased_(other.erased_), erasedCount_(other.erasedCount_) {
    if (!other.count_) return;
    entries_ = static_cast<Entry*>(::operator new(other.count_ * sizeof(Entry)));
    room_ = other.count_;
    ownsEntries_ = true;
    try {
        for (; count_ < other.count_; ++count_) new (entries_ + count_) Entry(other.entries_[count_]);
    } catch (...) {
        releaseEntries();
        throw;
    }
}

Dictionary& Dictionary::operator=(const Dictionary& other) {
    if (this != &other) *this = Dictionary(other);
    return *this;
}

// Entries in room inside the other's node stay with that node: they move one by one to a block of
// our own, and only that allocation's failure ends the process here.
Dictionary& Dictionary::operator=(Dictionary&& other) noexcept {
    if (this == &other) return *this;
    releaseEntries();
    if (other.ownsEntries_) {
        entries_ = std::exchange(other.entries_, nullptr);
        count_ = std::exchange(other.count_, 0);
        room_ = std::exchange(other.room_, 0);
        ownsEntries_ = std::exchange(other.ownsEntries_, false);
    } else if (other.count_) {
        relocate(other.count_);
        for (; count_ < other.count_; ++count_) new (entries_ + count_) Entry(std::move(other.entries_[count_]));
    }
    index_ = std::move(other.index_);
    erased_ = std::move(other.erased_);
    erasedCount_ = other.erasedCount_;
    other.clear();
    return *this;
}

Dictionary::~Dictionary() { releaseEntries(); }

void Dictionary::releaseEntries() noexcept {
    std::destroy_n(entries_, count_);
    if (ownsEntries_) ::operator delete(static_cast<void*>(entries_));
    entries_ = nullptr;
    count_ = room_ = 0;
    ownsEntries_ = false;
}

void Dictionary::relocate(std::size_t room) {
    if (room > std::numeric_limits<std::uint32_t>::max()) throw std::length_error("Dictionary too large");
    auto* moved = static_cast<Entry*>(::operator new(room * sizeof(Entry)));
    for (std::uint32_t i = 0; i < count_; ++i) {
        new (moved + i) Entry(std::move(entries_[i]));
        entries_[i].~Entry();
    }
    if (ownsEntries_) ::operator delete(static_cast<void*>(entries_));
    entries_ = moved;
    room_ = static_cast<std::uint32_t>(room);
    ownsEntries_ = true;
}

void Dictionary::reserve(std::size_t n) {
    if (n > room_) relocate(n);
}

std::size_t Dictionary::positionOf(std::string_view key) const {
    if (!index_.empty()) {
        const std::size_t mask = index_.size() - 1;
        for (std::size_t slot = hashKey(key) & mask;; slot = (slot + 1) & mask) {
            const std::uint32_t at = index_[slot];
            if (at == 0) return count_;
            if (entries_[at - 1].first == key) return at - 1;
        }
    }
    // Keys of one dictionary often share a length; their first bytes mostly tell them apart, so
    // the byte compare is left for the likely match.
    for (std::size_t i = 0; i < count_; ++i) {
        const std::string& k = entries_[i].first;
        if (k.size() != key.size() || (!key.empty() && k[0] != key[0])) continue;
        if (std::memcmp(k.data(), key.data(), key.size()) == 0 && !(erasedCount_ && erased_[i])) return i;
    }
    return count_;
}

const Value* Dictionary::find(std::string_view key) const {
    const std::size_t at = positionOf(key);
    return at < count_ ? &entries_[at].second : nullptr;
}

Value* Dictionary::find(std::string_view key) {
    return const_cast<Value*>(static_cast<const Dictionary*>(this)->find(key));
}

const Value& Dictionary::operator[](std::string_view key) const {
    const Value* v = find(key);
    return v ? *v : Value::null();
}

void Dictionary::set(std::string key, Value value) {
    if (Value* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    append(std::move(key), std::move(value));
}

void Dictionary::appendAbsent(std::string_view key, Value&& value) { emplaceAbsent(key, std::move(value)); }

void Dictionary::append(std::string&& key, Value&& value) {
    if (count_ == room_) relocate(room_ ? std::size_t{room_} * 2 : 1);
    new (entries_ + count_) Entry(std::move(key), std::move(value));
    ++count_;
    noteAppended();
}

void Dictionary::noteAppended() {
    if (erasedCount_) erased_.push_back(0);
    if (!index_.empty() && std::size_t{count_} * 2 <= index_.size()) {
        indexEntry(count_ - 1);
    } else if (count_ > kIndexThreshold) {
        rebuildIndex();
    }
}

Value& Dictionary::at(std::string_view key) {
    if (Value* existing = find(key)) return *existing;
    set(std::string(key), Value());
    return entries_[count_ - 1].second;
}

bool Dictionary::erase(std::string_view key) {
    const std::size_t position = positionOf(key);
    if (position == count_) return false;
    if (!index_.empty()) unindexEntry(position);
    if (position + 1 == count_) {
        entries_[--count_].~Entry();
        if (erasedCount_) erased_.pop_back();
    } else {
        if (!erasedCount_) erased_.assign(count_, 0);
        erased_[position] = 1;
        ++erasedCount_;
        entries_[position] = Entry();  // the value is released now
    }
    if (erasedCount_ * 2 > count_ || size() <= kIndexThreshold) compact();
    return true;
}

void Dictionary::compact() {
    if (erasedCount_) {
        std::size_t kept = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            if (erased_[i]) continue;
            if (kept != i) entries_[kept] = std::move(entries_[i]);  // never onto itself: that empties a string
            ++kept;
        }
        std::destroy(entries_ + kept, entries_ + count_);
        count_ = static_cast<std::uint32_t>(kept);
        erased_.clear();
        erasedCount_ = 0;
    }
    rebuildIndex();
}

// Removes one position from the index without rehashing the rest: the slot is freed by
// shifting its probe run back. Positions of other entries do not change.
void Dictionary::unindexEntry(std::size_t position) {
    const std::size_t mask = index_.size() - 1;
    const auto marker = static_cast<std::uint32_t>(position + 1);
    std::size_t hole = hashKey(entries_[position].first) & mask;
    while (index_[hole] != marker) hole = (hole + 1) & mask;
    index_[hole] = 0;
    for (std::size_t j = (hole + 1) & mask; index_[j] != 0; j = (j + 1) & mask) {
        const std::size_t home = hashKey(entries_[index_[j] - 1].first) & mask;
        // The entry at j may fill the hole unless its home lies cyclically in (hole, j].
        const bool homeBetween = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
        if (!homeBetween) {
            index_[hole] = index_[j];
            index_[j] = 0;
            hole = j;
        }
    }
}

void Dictionary::clear() {
    std::destroy_n(entries_, count_);
    count_ = 0;
    index_.clear();
    erased_.clear();
    erasedCount_ = 0;
}

std::vector<std::string> Dictionary::keys() const {
    std::vector<std::string> out;
    out.reserve(size());
    for (const auto& e : *this) out.push_back(e.first);
    return out;
}

bool Dictionary::operator==(const Dictionary& other) const {
    if (size() != other.size()) return false;
    for (const auto& [k, v] : *this) {
        const Value* o = other.find(k);
        if (!o || *o != v) return false;
    }
    return true;
}

void Dictionary::indexEntry(std::size_t position) {
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hashKey(entries_[position].first) & mask;
    while (index_[slot] != 0) slot = (slot + 1) & mask;
    index_[slot] = static_cast<std::uint32_t>(position + 1);
}

void Dictionary::rebuildIndex() {
    index_.clear();
    if (count_ <= kIndexThreshold) return;
    std::size_t slots = 32;
    while (slots < std::size_t{count_} * 4) slots *= 2;  // at most half full until the next rebuild
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < count_; ++i)
        if (!(erasedCount_ && erased_[i])) indexEntry(i);
}

}  // namespace platform
