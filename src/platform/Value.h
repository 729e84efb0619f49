#pragma once
// Dynamic values for replies, user info and parameters. Absent and null stay distinct, bool and
// number stay distinct, dictionaries keep insertion order. Typed reads return empty on a wrong kind.
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <iterator>
#include <vector>

namespace platform {

class Object;
class Value;
class Dictionary;
using Array = std::vector<Value>;
using Bytes = std::vector<std::uint8_t>;

// Seconds since 2001-01-01 00:00:00 UTC.
struct Date {
    static constexpr double kUnixOffset = 978307200.0;
    double sinceReferenceDate = 0;

    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - kUnixOffset}; }
    double unixTime() const { return sinceReferenceDate + kUnixOffset; }
    bool operator==(const Date&) const = default;
    auto operator<=>(const Date&) const = default;
};

class Value {
public:
    enum class Kind { Null, Bool, Integer, Double, String, Bytes, Date, Array, Dictionary, Object };

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(long long i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned i) : v_(static_cast<std::int64_t>(i)) {}
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d) : v_(d) {}
    Value(float f) : v_(static_cast<double>(f)) {}
    Value(const char* s) : v_(std::in_place_type<std::string>, s ? s : "") {}
    Value(std::string s) : v_(std::move(s)) {}
    Value(std::string_view s) : v_(std::in_place_type<std::string>, s) {}
    Value(Bytes b);
    Value(Date d) : v_(d) {}
    Value(Array a);
    Value(Dictionary d);
    // An empty dictionary with room for n entries in its shared node's own allocation: where the
    // size is known up front (a decoder), one block instead of two.
    static Value dictionaryWithRoom(std::size_t n);
    Value(std::shared_ptr<Object> o);
    template <class T, std::enable_if_t<std::is_base_of_v<Object, T>, int> = 0>
    Value(std::shared_ptr<T> o) : Value(std::static_pointer_cast<Object>(std::move(o))) {}

    // Unsigned numbers above the signed range keep their own slot and read as integers.
    Kind kind() const { return v_.index() == kUnsignedSlot ? Kind::Integer : static_cast<Kind>(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Integer || kind() == Kind::Double; }
    bool isInteger() const { return kind() == Kind::Integer; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isDate() const { return kind() == Kind::Date; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isDictionary() const { return kind() == Kind::Dictionary; }
    bool isObject() const { return kind() == Kind::Object; }
    static const char* kindName(Kind k);

    // Typed reads. Numbers: integers and doubles both read as double; a double reads as an
    // integer when it is finite and inside the target's range (truncated toward zero).
    template <class T>
    std::optional<T> as() const;

    // Reads with a fallback for absent or wrong-kind values.
    bool boolValue(bool fallback = false) const { return as<bool>().value_or(fallback); }
    std::int64_t intValue(std::int64_t fallback = 0) const { return as<std::int64_t>().value_or(fallback); }
    double doubleValue(double fallback = 0) const { return as<double>().value_or(fallback); }
    std::string stringValue(std::string fallback = {}) const;

    // Direct references; they throw std::bad_variant_access on a wrong kind.
    const std::string& string() const { return std::get<std::string>(v_); }
    const Bytes& bytes() const { return *std::get<std::shared_ptr<Bytes>>(v_); }
    const Array& array() const { return *std::get<std::shared_ptr<Array>>(v_); }
    const Dictionary& dictionary() const { return *std::get<std::shared_ptr<Dictionary>>(v_); }
    const std::shared_ptr<Object>& object() const { return std::get<std::shared_ptr<Object>>(v_); }
    // Mutable access copies a shared container first (copy on write).
    Array& mutableArray();
    Dictionary& mutableDictionary();

    // Dictionary members: null pointer when absent or when this is not a dictionary.
    const Value* find(std::string_view key) const;
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    template <class T>
    std::optional<T> get(std::string_view key) const {
        const Value* v = find(key);
        return v ? v->as<T>() : std::nullopt;
    }
    // Member or element, or a shared null value when absent.
    const Value& operator[](std::string_view key) const;
    const Value& operator[](const char* key) const { return (*this)[std::string_view(key)]; }
    const Value& operator[](std::size_t index) const;
    const Value& operator[](int index) const { return index < 0 ? null() : (*this)[static_cast<std::size_t>(index)]; }
    // Element count of an array or dictionary, byte count of bytes, 0 otherwise.
    std::size_t size() const;

    static const Value& null();

    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // A readable one-line rendering for logs and test failures.
    std::string debugDescription() const;
    // The value's text form where a record carries values as text (the log upload): strings as
    // they are, integers in decimal, doubles in their shortest exact form, bools as 1 or 0, null
    // as <null>, dates as "yyyy-MM-dd HH:mm:ss +0000" (UTC), bytes as <0a1b2c3d 4e>, arrays as
    // "(\n    a,\n    b\n)" and dictionaries as "{\n    k = v;\n}", nested ones indented further
    // and their strings quoted unless plain; objects give their description().
    std::string description() const;

private:
    std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<Bytes>, Date,
                 std::shared_ptr<Array>, std::shared_ptr<Dictionary>, std::shared_ptr<Object>, std::uint64_t>
        v_;
    static constexpr std::size_t kUnsignedSlot = 10;
};

// Insertion-ordered string-keyed map. Setting an existing key replaces its value in place.
class Dictionary {
public:
    using Entry = std::pair<std::string, Value>;
    // Walks the entries in insertion order, passing over erased ones.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Entry;
        using difference_type = std::ptrdiff_t;
        using pointer = const Entry*;
        using reference = const Entry&;
        const_iterator() = default;
        reference operator*() const { return entries_[at_]; }
        pointer operator->() const { return &entries_[at_]; }
        const_iterator& operator++() {
            ++at_;
            skipErased();
            return *this;
        }
        const_iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

    private:
        friend class Dictionary;
        const_iterator(const Entry* entries, const std::uint8_t* erased, std::size_t at, std::size_t size)
            : entries_(entries), erased_(erased), at_(at), size_(size) {
            skipErased();
        }
        void skipErased() {
            while (erased_ && at_ < size_ && erased_[at_]) ++at_;
        }
        const Entry* entries_ = nullptr;
        const std::uint8_t* erased_ = nullptr;  // null when nothing is erased
        std::size_t at_ = 0, size_ = 0;
    };

    Dictionary() = default;
    Dictionary(std::initializer_list<Entry> entries);
    Dictionary(const Dictionary& other);
    Dictionary& operator=(const Dictionary& other);
    // A moved-from dictionary is empty, erased marks included.
    Dictionary(Dictionary&& other) noexcept { *this = std::move(other); }
    Dictionary& operator=(Dictionary&& other) noexcept;
    ~Dictionary();

    std::size_t size() const { return count_ - erasedCount_; }
    bool empty() const { return size() == 0; }
    const_iterator begin() const { return {entries_, erasedOrNull(), 0, count_}; }
    const_iterator end() const { return {entries_, erasedOrNull(), count_, count_}; }

    const Value* find(std::string_view key) const;
    Value* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    template <class T>
    std::optional<T> get(std::string_view key) const {
        const Value* v = find(key);
        return v ? v->as<T>() : std::nullopt;
    }
    const Value& operator[](std::string_view key) const;

    void set(std::string key, Value value);
    // Value slot for key, appended as null when absent.
    Value& at(std::string_view key);
    bool erase(std::string_view key);
    void clear();
    // Room for n entries without reallocating (decoders size a dictionary once).
    void reserve(std::size_t n);
    // Appends a member whose key the caller knows is absent (a decoder that has already merged
    // repeated names), without the lookup set() makes.
    void appendAbsent(std::string_view key, Value&& value);
    // The same with the value made in place from args; returns it.
    template <class... Args>
    Value& emplaceAbsent(std::string_view key, Args&&... args) {
        if (count_ == room_) relocate(room_ ? std::size_t{room_} * 2 : 1);
        Entry* entry = new (entries_ + count_)
            Entry(std::piecewise_construct, std::forward_as_tuple(key), std::forward_as_tuple(std::forward<Args>(args)...));
        ++count_;
        if (erasedCount_ || !index_.empty() || count_ > kIndexThreshold) noteAppended();
        return entry->second;
    }
    std::vector<std::string> keys() const;

    bool operator==(const Dictionary& other) const;

private:
    friend class Value;
    static constexpr std::size_t kIndexThreshold = 12;
    void append(std::string&& key, Value&& value);
    // Keeps the erased marks and the index in step with an entry just appended.
    void noteAppended();
    // Moves the entries into a heap block with room for n (n >= count_).
    void relocate(std::size_t room);
    // Destroys the entries and gives back a heap block; the dictionary is left without room.
    void releaseEntries() noexcept;
    void rebuildIndex();
    void indexEntry(std::size_t position);
    void unindexEntry(std::size_t position);
    std::size_t positionOf(std::string_view key) const;  // count_ when absent
    const std::uint8_t* erasedOrNull() const { return erasedCount_ ? erased_.data() : nullptr; }
    // Drops erased entries for good, once they are many.
    void compact();
    static std::size_t hashKey(std::string_view key) { return std::hash<std::string_view>()(key); }

    // The entries in insertion order. Their block is the dictionary's own heap block, or, for a
    // dictionary a decoder sized once, room behind the dictionary in its shared node's allocation
    // (not freed here; outgrowing it moves the entries to the heap).
    Entry* entries_ = nullptr;
    std::uint32_t count_ = 0, room_ = 0;
    bool ownsEntries_ = false;
    // Open-addressed positions (entry position + 1, 0 for a free slot) once a dictionary is large.
    // Positions stay valid when the entries grow, so the index needs no rebuild then.
    std::vector<std::uint32_t> index_;
    // Erasing marks an entry (and takes it out of the index) instead of moving every later one;
    // erased entries are dropped together when they are half of the vector.
    std::vector<std::uint8_t> erased_;  // one flag per entry while any is erased, else empty
    std::size_t erasedCount_ = 0;
};

// Test frameworks and logs print values through their description.
inline void PrintTo(const Value& v, std::ostream* os) { *os << v.debugDescription(); }

// --- typed reads ---------------------------------------------------------------------------
namespace detail {
template <class T>
struct is_shared_ptr : std::false_type {};
template <class T>
struct is_shared_ptr<std::shared_ptr<T>> : std::true_type {
    using element = T;
};
}  // namespace detail

template <class T>
std::optional<T> Value::as() const {
    if constexpr (std::is_same_v<T, bool>) {
        if (auto* b = std::get_if<bool>(&v_)) return *b;
        return std::nullopt;
    } else if constexpr (std::is_floating_point_v<T>) {
        if (auto* d = std::get_if<double>(&v_)) return static_cast<T>(*d);
        if (auto* i = std::get_if<std::int64_t>(&v_)) return static_cast<T>(*i);
        if (auto* u = std::get_if<std::uint64_t>(&v_)) return static_cast<T>(*u);
        return std::nullopt;
    } else if constexpr (std::is_integral_v<T>) {
        using L = std::numeric_limits<T>;
        if (auto* i = std::get_if<std::int64_t>(&v_)) {
            if constexpr (std::is_signed_v<T>) {
                if (*i < static_cast<std::int64_t>(L::min()) || *i > static_cast<std::int64_t>(L::max())) return std::nullopt;
            } else {
                if (*i < 0 || static_cast<std::uint64_t>(*i) > static_cast<std::uint64_t>(L::max())) return std::nullopt;
            }
            return static_cast<T>(*i);
        }
        if (auto* u = std::get_if<std::uint64_t>(&v_)) {
            if (*u > static_cast<std::uint64_t>(L::max())) return std::nullopt;
            return static_cast<T>(*u);
        }
        if (auto* d = std::get_if<double>(&v_)) {
            // Range check in double space; the bounds are exact powers of two.
            const double lo = std::is_signed_v<T> ? -std::ldexp(1.0, L::digits) : 0.0;
            const double hi = std::ldexp(1.0, L::digits);
            // lo - 1 rounds to lo for 64-bit types, so lo itself is let in explicitly.
            if (!((*d >= lo || *d > lo - 1.0) && *d < hi)) return std::nullopt;
            return static_cast<T>(*d);
        }
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (auto* s = std::get_if<std::string>(&v_)) return *s;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, Bytes>) {
        if (auto* b = std::get_if<std::shared_ptr<Bytes>>(&v_)) return **b;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, Date>) {
        if (auto* d = std::get_if<Date>(&v_)) return *d;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, Array>) {
        if (auto* a = std::get_if<std::shared_ptr<Array>>(&v_)) return **a;
        return std::nullopt;
    } else if constexpr (std::is_same_v<T, Dictionary>) {
        if (auto* d = std::get_if<std::shared_ptr<Dictionary>>(&v_)) return **d;
        return std::nullopt;
    } else if constexpr (detail::is_shared_ptr<T>::value) {
        using E = typename detail::is_shared_ptr<T>::element;
        if (auto* o = std::get_if<std::shared_ptr<Object>>(&v_)) {
            if constexpr (std::is_same_v<E, Object>) {
                return *o;
            } else {
                if (auto p = std::dynamic_pointer_cast<E>(*o)) return p;
            }
        }
        return std::nullopt;
    } else {
        static_assert(sizeof(T) == 0, "unsupported Value::as type");
    }
}

}  // namespace platform
