#pragma once
// Player-facing texts built from format keys with numbered placeholders ("%1$d", "%2$s"). The
// key is translated through a lookup that the localizer installs (a key without translation
// stands for itself), then its placeholders are filled with the values in order.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/Value.h"

namespace kit {

using StringLookup = std::function<std::optional<std::string>(const std::string& key)>;

// Installs the translation lookup; null removes it. Thread-safe.
void setStringLookup(StringLookup lookup);
// The translation of the key, or the key itself.
std::string translateString(const std::string& key);

// printf-style conversions (d i u x X o f e g c s @ and %%), positional ("%2$s") or in order,
// with flags, width and precision; a value of another kind is converted (numbers to text, text
// to numbers), a missing one reads as empty or 0.
std::string fillPlaceholders(const std::string& format, const std::vector<platform::Value>& values);

// translateString, then fillPlaceholders.
std::string localizeDynamicString(const std::string& key, const std::vector<platform::Value>& values);

}  // namespace kit
