/*
 * Hands out a single shared object, made on the first call and kept until the program ends.
 */
#include "game/core/QVJSONOverrideManager.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVJSONOverrideManager, platform::Object)

std::shared_ptr<QVJSONOverrideManager> QVJSONOverrideManager::sharedInstance() {
    static const std::shared_ptr<QVJSONOverrideManager> instance = std::make_shared<QVJSONOverrideManager>();
    return instance;
}
