/*
 * Lists the five QVItem fields in the class information that PLATFORM_CLASS_IMPL_WITH attaches to
 * the class, each under its member name.
 */
#include "game/model/QVItem.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeItem(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVItem, itemType);
    XK_PROPERTY(i, QVItem, playerId);
    XK_PROPERTY(i, QVItem, itemId);
    XK_PROPERTY(i, QVItem, quantity);
    XK_PROPERTY(i, QVItem, consecutiveDays);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVItem, platform::Object, describeItem)
