#include "game/model/QVResourceRecord.h"

#include "game/map/QVWorldHex.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"

namespace {
void describeResourceCommon(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVResourceCommon, resourceType);
    XK_PROPERTY(i, QVResourceCommon, patchLevel);
}
void describeResource(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVResourceRecord, lastUpdateTime);
    XK_PROPERTY(i, QVResourceRecord, harvestRate);
    XK_PROPERTY(i, QVResourceRecord, hexX);
    XK_PROPERTY(i, QVResourceRecord, hexY);
    XK_PROPERTY(i, QVResourceRecord, poolSize);
    XK_PROPERTY(i, QVResourceRecord, poolAmount);
    XK_PROPERTY(i, QVResourceRecord, currentReservoirSize);
    XK_PROPERTY(i, QVResourceRecord, maxReservoirSize);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVResourceCommon, platform::Object, describeResourceCommon)
const platform::ClassInfo& QVResourceRecord::staticClassInfo() {
    static const platform::ClassInfo info = [] {
        platform::ClassInfo i("QVResource", &QVResourceCommon::staticClassInfo(), platform::detail::factoryFor<QVResourceRecord>());
        describeResource(i);
        return i;
    }();
    return info;
}

std::shared_ptr<QVResourceRecord> QVResourceRecord::initWithWorldHex(const QVWorldHex& hex) {
    auto r = std::make_shared<QVResourceRecord>();
    r->hexX = hex.hexX;
    r->hexY = hex.hexY;
    r->resourceType = hex.resourceType;
    r->patchLevel = hex.patchLevel;
    r->lastUpdateTime = platform::Date{platform::Clock::shared()->referenceTime()};
    r->harvestRate = 0;
    return r;
}
