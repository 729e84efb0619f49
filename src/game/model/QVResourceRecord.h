#pragma once
// A resource patch on the world map. The class is registered and sent as "QVResource"; its C++
// name differs only because the world generator's resource value already holds that name.
#include <cstdint>
#include <memory>
#include <optional>

#include "platform/Object.h"
#include "platform/Value.h"

class QVWorldHex;

class QVResourceCommon : public platform::Object {
    PLATFORM_CLASS(QVResourceCommon)
public:
    static std::shared_ptr<QVResourceCommon> create() { return std::make_shared<QVResourceCommon>(); }
public:
    std::int32_t resourceType = 0;
    std::int32_t patchLevel = 0;
};

class QVResourceRecord : public QVResourceCommon {
    PLATFORM_CLASS(QVResourceRecord)
public:
    static std::shared_ptr<QVResourceRecord> create() { return std::make_shared<QVResourceRecord>(); }
public:
    static std::shared_ptr<QVResourceRecord> initWithWorldHex(const QVWorldHex& hex);

    std::optional<platform::Date> lastUpdateTime;
    float harvestRate = 0;
    std::weak_ptr<platform::Object> building;
    std::int32_t hexX = 0;
    std::int32_t hexY = 0;
    double poolSize = 0;
    double poolAmount = 0;
    double currentReservoirSize = 0;
    double maxReservoirSize = 0;
};
