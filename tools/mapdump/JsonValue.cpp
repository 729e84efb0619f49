/*
 * Parses JSON text with nlohmann's order-keeping type and copies the tree into platform::Value by
 * recursion. An exception from the parse or the copy becomes an empty result, with its text in the
 * error if the caller passed one.
 */
#include "JsonValue.h"

#include <nlohmann/json.hpp>

namespace {

using ordered = nlohmann::ordered_json;

platform::Value toValue(const ordered& j) {
    switch (j.type()) {
        case ordered::value_t::boolean: return platform::Value(j.get<bool>());
        case ordered::value_t::number_integer: return platform::Value(j.get<std::int64_t>());
        case ordered::value_t::number_unsigned: {
            auto u = j.get<std::uint64_t>();
            // The parser gives non-negative integers as unsigned, so 5 passes here and becomes a
            // signed 5. Above INT64_MAX the number turns into a double and may lose its low
            // digits: 18446744073709551615 becomes 18446744073709551616.
            if (u > static_cast<std::uint64_t>(INT64_MAX)) return platform::Value(static_cast<double>(u));
            return platform::Value(static_cast<std::int64_t>(u));
        }
        case ordered::value_t::number_float: return platform::Value(j.get<double>());
        case ordered::value_t::string: return platform::Value(j.get<std::string>());
        case ordered::value_t::array: {
            platform::Array a;
            a.reserve(j.size());
            for (const auto& e : j) a.push_back(toValue(e));
            return platform::Value(std::move(a));
        }
        case ordered::value_t::object: {
            platform::Dictionary d;
            for (const auto& [k, v] : j.items()) d.set(k, toValue(v));
            return platform::Value(std::move(d));
        }
        default: return platform::Value();
    }
}

}  // namespace

std::optional<platform::Value> mapdumpParseJson(const std::string& text, platform::Error* error) {
    try {
        return toValue(ordered::parse(text));
    } catch (const std::exception& e) {
        if (error) *error = platform::Error::withDescription("JSONParse", 1, e.what());
        return std::nullopt;
    }
}
