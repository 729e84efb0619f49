// libFuzzer entry point over the keyed unarchiver: every input unarchives or is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/KeyedArchive.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Error error;
    platform::KeyedUnarchiver::unarchiveObjectWithData(std::string(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
