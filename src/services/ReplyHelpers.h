#pragma once
// Small readers of reply dictionaries and the lower-case MD5 the road compares digests with.
#include <cstdint>
#include <string>
#include <string_view>

#include "kit/md5_generator.h"
#include "platform/Value.h"

std::string qvMd5(std::string_view text);

// Typed look-ups every reply reader uses.
namespace qvdict {
// The member when it is of the kind asked for, else null.
const platform::Value* objectForKeyIfKind(const platform::Value& dict, std::string_view key, platform::Value::Kind kind);
std::int64_t integerForKey(const platform::Value& dict, std::string_view key);
platform::Dictionary subtractDictionary(const platform::Dictionary& dict, const platform::Dictionary& other);
void safelySetObject(platform::Dictionary& dict, const platform::Value& value, const std::string& key);
// Each element under its own key (a dictionary's "key" member, or an object's named method "key");
// a later element with the same key replaces an earlier one, elements without a key are skipped.
platform::Dictionary dictionaryWithValuesAndKeysFromArray(const platform::Array& elements);
}  // namespace qvdict
