/*
 * Implements the class macros of both events, with QVEvent as base.
 */
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVMsgPreRenderEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgPrepareForBattleEvent, QVEvent)
