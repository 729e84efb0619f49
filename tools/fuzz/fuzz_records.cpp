// libFuzzer entry point over typed server records: a reply is decoded with the world's record
// classes registered (members found by their wire names, nested records made from their explicit
// types), and into a world record directly; what decodes is encoded again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "game/records/QVWorld.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::setLogSink([](platform::LogLevel, const std::string&) {});
    auto& registry = platform::ClassRegistry::shared();
    for (const platform::ClassInfo* c : {&QVWorld::staticClassInfo(), &QVTorusModel::staticClassInfo(),
                                         &QVResourceLayerModel::staticClassInfo(), &QVResourceRowModel::staticClassInfo()})
        registry.registerClass(*c);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    platform::Error error;
    if (auto value = xkDecodeJsonValue(text, &error)) XKJsonEncoder::jsonEncodedData(*value);
    try {
        auto world = QVWorld::create();
        xkDecodeJsonInto(text, world);
        XKJsonEncoder::jsonEncodedData(platform::Value(platform::ObjectPtr(world)));
    } catch (const XKCodingException&) {
    }
    return 0;
}
