// libFuzzer entry point over the property-list reader: every input is read or refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/Log.h"
#include "platform/PropertyList.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Error error;
    platform::PropertyList::parse(std::string(reinterpret_cast<const char*>(data), size), &error);
    return 0;
}
