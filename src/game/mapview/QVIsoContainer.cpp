/*
 * Orders children so that one with a larger y comes later, over others.
 */
#include "game/mapview/QVIsoContainer.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVIsoContainer, SPSprite)

void QVIsoContainer::updateZOrder() {
    sortChildren([](const SPDisplayObject& a, const SPDisplayObject& b) { return a.y() < b.y() ? -1 : (a.y() > b.y() ? 1 : 0); });
}
