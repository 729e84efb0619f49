#pragma once
// Reads JSON text into a platform::Value (objects keep their member order).
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/Value.h"

std::optional<platform::Value> mapdumpParseJson(const std::string& text, platform::Error* error);
