// libFuzzer entry point over the configuration expressions: every text parses to something that
// evaluates, against a context it may assign into, and describes itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/config/XKExpression.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;  // past the parser's length bound, which a longer text only repeats
    XKExpression expression(std::string(reinterpret_cast<const char*>(data), size));
    platform::Value context(platform::Dictionary{
        {"level", platform::Value(7)}, {"v", platform::Value(1000)}, {"name", platform::Value("abc")},
        {"town", platform::Value(platform::Dictionary{{"power", platform::Value(150)}})}});
    expression.floatValueWithContext(context);
    expression.boolValueWithContext(context);
    expression.integerValueWithContext(context);
    expression.description();
    return 0;
}
