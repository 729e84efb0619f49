#pragma once
// Filters over lists and sets: by a predicate, by class, and by the value found through a key
// path. A key path is a projection (a member pointer or any callable) for typed elements, or a
// dotted path of dictionary keys for dynamic values.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/Value.h"

namespace platform {

template <class Container, class Pred>
auto filter(const Container& items, Pred pred) {
    std::vector<typename Container::value_type> out;
    for (const auto& item : items) {
        if (pred(item)) out.push_back(item);
    }
    return out;
}

template <class Container, class Fn>
auto map(const Container& items, Fn fn) {
    std::vector<std::decay_t<std::invoke_result_t<Fn, const typename Container::value_type&>>> out;
    out.reserve(items.size());
    for (const auto& item : items) out.push_back(fn(item));
    return out;
}

// The elements that are a U or derive from it, in order.
template <class U, class T>
std::vector<std::shared_ptr<U>> arrayWithObjectsOfClass(const std::vector<std::shared_ptr<T>>& items) {
    std::vector<std::shared_ptr<U>> out;
    for (const auto& item : items) {
        if (auto u = std::dynamic_pointer_cast<U>(item)) out.push_back(std::move(u));
    }
    return out;
}

// The element, or nothing when the index is not below the count.
template <class T>
std::optional<T> objectIfExistsAtIndex(const std::vector<T>& items, std::size_t index) {
    if (index >= items.size()) return std::nullopt;
    return items[index];
}

namespace detail {
// The value at a dotted key path of a dynamic value; null when a step is missing.
inline const Value& valueForKeyPath(const Value& v, std::string_view path) {
    const Value* cur = &v;
    while (true) {
        const std::size_t dot = path.find('.');
        const Value* next = cur->find(path.substr(0, dot));
        if (!next) return Value::null();
        cur = next;
        if (dot == std::string_view::npos) return *cur;
        path.remove_prefix(dot + 1);
    }
}

template <class T, class Proj, class V>
bool matchesValue(const T& item, const Proj& proj, const V& value) {
    if constexpr (std::is_same_v<T, Value> && std::is_convertible_v<Proj, std::string_view>) {
        const Value& found = valueForKeyPath(item, proj);
        return !found.isNull() && found == Value(value);
    } else {
        decltype(auto) found = std::invoke(proj, item);
        using F = std::decay_t<decltype(found)>;
        if constexpr (std::is_same_v<F, Value>) {
            return !found.isNull() && found == Value(value);
        } else if constexpr (std::is_pointer_v<F> || is_shared_ptr<F>::value) {
            return found != nullptr && found == value;
        } else if constexpr (requires { found.has_value(); *found; }) {
            return found.has_value() && *found == value;
        } else {
            return found == value;
        }
    }
}
}  // namespace detail

// The first element whose value at the key path equals `value`; a null value never matches.
template <class Container, class V, class Proj>
std::optional<typename Container::value_type> firstObjectWithValue(const Container& items, const V& value, const Proj& keyPath) {
    for (const auto& item : items) {
        if (detail::matchesValue(item, keyPath, value)) return item;
    }
    return std::nullopt;
}

template <class Container, class V, class Proj>
std::vector<typename Container::value_type> filteredArrayWithValue(const Container& items, const V& value, const Proj& keyPath) {
    return filter(items, [&](const auto& item) { return detail::matchesValue(item, keyPath, value); });
}

// Set forms: any one matching element, and a set of all of them.
template <class Set, class V, class Proj>
std::optional<typename Set::value_type> anyObjectWithValue(const Set& items, const V& value, const Proj& keyPath) {
    return firstObjectWithValue(items, value, keyPath);
}

template <class Set, class V, class Proj>
Set filteredSetWithValue(const Set& items, const V& value, const Proj& keyPath) {
    Set out;
    for (const auto& item : items) {
        if (detail::matchesValue(item, keyPath, value)) out.insert(item);
    }
    return out;
}

}  // namespace platform
