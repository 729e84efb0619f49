#pragma once
// The direct reader behind xkDecodeJsonValue: one pass from the bytes to dynamic values, without
// the delegate stack. It answers exactly what the delegate-driven decoder answers for the same
// bytes, or nothing where it would read them differently (bad input, typed objects, variables,
// members merged into earlier ones): the caller then decodes with the full decoder, which also
// words the error.
#include <optional>
#include <string_view>

#include "platform/Value.h"

struct XKDecodeOptions;

std::optional<platform::Value> xkReadJsonValueDirectly(std::string_view json, const XKDecodeOptions& options);

// Said once per class name: a configuration names a class no registered class has.
void xkNoteUnknownConfigurationClass(std::string_view className, const std::string& filename);
