#pragma once
// Helpers the row classes share: typed column readers, JSON cells, server time, and lists derived
// from rows that are built again whenever the row cache is emptied.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Value.h"
#include "services/XKStaticObject.h"

namespace qvrow {

std::int32_t int32(const platform::Dictionary& row, std::string_view column);
float real32(const platform::Dictionary& row, std::string_view column);
// The column's text, or nothing when the cell is absent or NULL.
std::optional<std::string> optionalText(const platform::Dictionary& row, std::string_view column);

// A JSON cell parsed; nothing for an absent, empty or invalid text or another kind.
std::optional<platform::Dictionary> jsonDictionary(const std::string& text);
std::optional<platform::Array> jsonArray(const std::string& text);

// The server's Unix time now, read from the timer manager at every call (without one, the
// shared clock's wall time, so a test's manual clock rules here too).
double serverNow();

// The first row an SQL tail selects, or null.
template <class T>
std::shared_ptr<T> firstRow(const std::string& tail) {
    auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<T>(tail);
    return rows.empty() ? nullptr : rows.front();
}

// A float converted to a 32-bit integer: NaN gives 0, out-of-range values saturate.
std::int32_t saturatedInt(double value);

// The text between the first and last character, split at ", " ("[a, b]" gives "a", "b"; a text
// of two characters or less gives one empty entry).
std::vector<std::string> bracketList(const std::string& text);

}  // namespace qvrow

template <class T>
bool qvIsEmptyDerived(const T& value) {
    if constexpr (requires { value.empty(); }) return value.empty();
    else return !value;
}

// A value derived from rows, built on first use and again after the row cache was emptied. An
// empty build (no database open yet) is never kept.
template <class T>
class QVRowDerived {
public:
    template <class Build>
    const T& get(Build build) {
        const std::uint64_t generation = XKStaticObject::cacheGeneration();
        if (!built_ || generation != generation_ || qvIsEmptyDerived(value_)) {
            value_ = build();
            generation_ = generation;
            built_ = true;
        }
        return value_;
    }

private:
    bool built_ = false;
    std::uint64_t generation_ = 0;
    T value_{};
};
