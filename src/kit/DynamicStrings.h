#pragma once
// Player-facing texts built from format keys with numbered placeholders ("%1$d", "%2$s"). The
// key is translated through a lookup that the localizer installs (a key without translation
// stands for itself), then its numbered placeholders are filled with the values.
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

// The text of a parameter: a string itself, a number its shortest decimal text, a boolean 1 or 0,
// anything else (null among them) empty.
std::string parameterText(const platform::Value& value);

// The translation of the key with every "%%" made "%", then for each value i (from 1) every
// "%i$d" and "%i$s" replaced by its text. Other conversions and numbers past the values stay
// as written; nothing is read as a C format.
std::string localizeDynamicString(const std::string& key, const std::vector<platform::Value>& values);

}  // namespace kit
