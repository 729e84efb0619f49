#pragma once
// The old text form of property lists: { key = value; }, ( a, b ), "quoted" or bare strings,
// <hex data>, and // or /* */ comments. Development project files are written in it.
#include <optional>
#include <string_view>

#include "platform/Error.h"
#include "platform/Value.h"

std::optional<platform::Value> xkParseTextPropertyList(std::string_view text, platform::Error* error = nullptr);
