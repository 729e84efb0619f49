// libFuzzer entry point over the asset index: every text gives a map (empty when refused) whose
// entries can be looked up.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/XKLog.h"
#include "kit/assets/XKAssetMap.h"
#include "platform/Log.h"

// A refused index is reported to the kit log, which is not part of this target.
void XKLogger::logMessage(std::string_view, std::optional<std::string_view>) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto map = XKAssetMap::create(std::string(reinterpret_cast<const char*>(data), size), std::string("images/"));
    for (const auto& path : map->allPathsInAssetIndex()) map->md5OfAsset(path);
    return 0;
}
