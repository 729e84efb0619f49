/*
 * Registers the fields of a lockbox result with the class system, so that they can be reached by
 * property name.
 */
#include "game/records/QVLockboxResult.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeQVLockboxResult(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVLockboxResult, rewardId);
    XK_PROPERTY(i, QVLockboxResult, rewardQuantity);
    XK_PROPERTY(i, QVLockboxResult, didOpen);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLockboxResult, platform::Object, describeQVLockboxResult)
