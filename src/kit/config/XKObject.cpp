/*
 * Defines the class record of XKObject, with platform::Object as its base.
 */
#include "kit/config/XKObject.h"

PLATFORM_CLASS_IMPL(XKObject, platform::Object)
