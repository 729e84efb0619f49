/*
 * Registers the buff's id, start time and duration with its class info, so generic code can reach
 * them by name.
 */
#include "game/model/QVActiveBuff.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeBuff(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVActiveBuff, buffId);
    XK_PROPERTY(i, QVActiveBuff, startTime);
    XK_PROPERTY(i, QVActiveBuff, durationHours);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVActiveBuff, platform::Object, describeBuff)
