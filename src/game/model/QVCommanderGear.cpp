#include "game/model/QVCommanderGear.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeGear(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVCommanderGear, commanderGearId);
    XK_PROPERTY(i, QVCommanderGear, upgradeType);
    XK_PROPERTY(i, QVCommanderGear, level);
    XK_PROPERTY(i, QVCommanderGear, rank);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommanderGear, platform::Object, describeGear)
