#include "game/records/QVInvasion.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeInvasion(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVInvasion, status);
    XK_PROPERTY(i, QVInvasion, invasionId);
    XK_PROPERTY(i, QVInvasion, waveId);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVInvasion, platform::Object, describeInvasion)
