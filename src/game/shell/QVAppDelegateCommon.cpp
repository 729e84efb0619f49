#include "game/shell/QVAppDelegateCommon.h"

#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVAppDelegateCommon, platform::Object)

namespace {
std::weak_ptr<QVAppDelegateCommon>& sharedAppDelegate() {
    static std::weak_ptr<QVAppDelegateCommon> d;
    return d;
}
}  // namespace

std::shared_ptr<QVAppDelegateCommon> QVAppDelegateCommon::sharedDelegate() { return sharedAppDelegate().lock(); }
void QVAppDelegateCommon::setSharedDelegate(const std::shared_ptr<QVAppDelegateCommon>& d) { sharedAppDelegate() = d; }

void QVAppDelegateCommon::restartGame() {
    if (auto d = sharedDelegate()) d->restartGameInstance();
}

void QVAppDelegateCommon::restartGameInstance() { platform::logInfo("RESTARTLOG: restartGame"); }
