/*
 * Decodes JSON text through the kit's decoder and logs the decoder's error as a warning when no
 * value results.
 */
#include "kit/JSONValue.h"

#include "kit/coding/XKValueCoding.h"
#include "platform/Log.h"

std::optional<platform::Value> JSONValue(std::string_view text) {
    platform::Error error;
    auto value = xkDecodeJsonValue(text, &error);
    if (!value) platform::logWarning("JSONValue: %s", error.localizedDescription().c_str());
    return value;
}
