#pragma once
// Builds a world record from the server's world object, decoded into a platform::Value: wire
// names in snake_case map to the record's properties, and values convert to each property's type
// the way the object coding converts them.
#include <memory>
#include <optional>
#include <string>

#include "game/records/QVWorld.h"
#include "platform/Error.h"
#include "platform/Value.h"

// The property name of a wire name: underscore runs are dropped and the following character
// upper-cased (user_id gives userId); leading underscores and the first character stay.
std::string qvPropertyNameForWireName(const std::string& wireName);

// The world, or null with *error set when a value cannot convert to its property.
std::shared_ptr<QVWorld> qvWorldFromValue(const platform::Value& value, platform::Error* error);
