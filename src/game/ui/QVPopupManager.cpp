#include "game/ui/QVPopupManager.h"

#include <algorithm>

#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVPopupManager, platform::Object)

std::shared_ptr<QVPopupManager> QVPopupManager::sharedInstance() {
    static const auto manager = std::make_shared<QVPopupManager>();
    return manager;
}

void QVPopupManager::showPopupsOnStartup(std::vector<std::string> popupClasses) {
    platform::logInfo("QVPopupManager: %zu start-up popups offered", popupClasses.size());
    startup_ = std::move(popupClasses);
}

void QVPopupManager::showPopup(const std::string& popupClass, const platform::Value& data) {
    const bool queuedAlready = std::any_of(queued_.begin(), queued_.end(),
                                           [&](const auto& p) { return p.first == popupClass && p.second == data; });
    if (queuedAlready) return;
    platform::logInfo("QVPopupManager: %s queued", popupClass.c_str());
    queued_.emplace_back(popupClass, data);
}

void QVPopupManager::reset() {
    startup_.clear();
    queued_.clear();
}
