// libFuzzer entry point over the world-record reader: a JSON record is read or refused, and a read
// world generates the segment at the origin.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/records/QVWorld.h"
#include "game/records/QVWorldReader.h"
#include "kit/coding/XKValueCoding.h"
#include "mapdata/QVMapData.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::Error error;
    auto value = xkDecodeJsonValue(std::string_view(reinterpret_cast<const char*>(data), size), &error);
    if (!value) return 0;
    auto world = qvWorldFromValue(*value, &error);
    if (!world) return 0;
    QVMapData map(convertWorldToCPlusPlus(*world));
    map.segmentAt(0, 0);
    return 0;
}
