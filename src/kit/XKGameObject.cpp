#include "kit/XKGameObject.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(XKGameObject, platform::Object)
