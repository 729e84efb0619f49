/*
 * Implements the class macro of QVEvent, with platform::Object as base.
 */
#include "scenegraph/QVEvent.h"

PLATFORM_CLASS_IMPL(QVEvent, platform::Object)
