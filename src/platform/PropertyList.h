#pragma once
// Property lists (XML and binary) to and from Value, through libplist. Dates count from
// 2001-01-01; integers, reals, booleans, strings, data, arrays and dictionaries map one to one.
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

namespace platform {

enum class PropertyListFormat { XML, Binary };

class PropertyList {
public:
    // Parses XML or binary (detected from the data); an error for anything else.
    static std::optional<Value> parse(const std::string& data, Error* error = nullptr);
    // Typed objects and nulls cannot be stored: they give an error.
    static std::optional<std::string> serialize(const Value& value, PropertyListFormat format, Error* error = nullptr);
};

}  // namespace platform
