/*
 * Registers the tech record's two fields with its class info, so they can be reached by name.
 */
#include "game/records/QVTech.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeTech(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVTech, techId);
    XK_PROPERTY(i, QVTech, playerId);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTech, platform::Object, describeTech)
