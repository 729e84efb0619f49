// libFuzzer entry point over the client's JSON decoder: every input either decodes or raises the
// coding's own exception; what decodes is encoded and decoded again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "JsonPrinter.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});  // keep the run's output readable
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool config : {false, true}) {
        XKDecodeOptions options;
        options.useConfigurationSemantics = config;
        try {
            platform::Value v = xkDecodeJsonValue(text, options);
            std::string strict;
            jsondecode::appendStrictJson(strict, v);
            xkDecodeJsonValue(strict);
            xkDecodeJsonValue(XKJsonEncoder::jsonEncodedData(v));
        } catch (const XKCodingException&) {
        }
    }
    return 0;
}
