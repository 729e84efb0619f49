#pragma once
// The value the kit's JSON decoder reads from a string's UTF-8 bytes; empty (with the reason in
// the log) when the text is not a document the decoder accepts.
#include <optional>
#include <string_view>

#include "platform/Value.h"

std::optional<platform::Value> JSONValue(std::string_view text);
