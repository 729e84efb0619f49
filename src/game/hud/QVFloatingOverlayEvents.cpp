/*
 * Supplies runtime class information for two overlay events derived from QVEvent.
 */
#include "game/hud/QVFloatingOverlayEvents.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVMsgAddHUDFloatingOverlayEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgAddMapFloatingOverlayEvent, QVEvent)
