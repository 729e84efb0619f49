#include "game/shell/QVGameCommon.h"

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVGameCommon, platform::Object)

namespace {
std::weak_ptr<QVGameCommon>& sharedGame() {
    static std::weak_ptr<QVGameCommon> game;
    return game;
}
}  // namespace

std::shared_ptr<QVGameCommon> QVGameCommon::sharedInstance() { return sharedGame().lock(); }
void QVGameCommon::setSharedInstance(const std::shared_ptr<QVGameCommon>& game) { sharedGame() = game; }

QVGameCommon::QVGameCommon() = default;
QVGameCommon::~QVGameCommon() = default;

bool QVGameCommon::isFirstRun() { return false; }
void QVGameCommon::setFirstRunForTesting(bool) {}
float QVGameCommon::FPS() const { return 0; }
bool QVGameCommon::isStartupComplete() const { return false; }
bool QVGameCommon::isTutorialComplete() const { return true; }

void QVGameCommon::initWithRootView(const std::shared_ptr<platform::ui::View>&, platform::InterfaceOrientation) {
    sharedGame() = std::static_pointer_cast<QVGameCommon>(shared_from_this());
}
void QVGameCommon::releaseCommon() {}
void QVGameCommon::start() {}
void QVGameCommon::advanceTime(double) {}
void QVGameCommon::handlePlayerSyncStateChange() {}
void QVGameCommon::playerSyncDisablePush() {}
void QVGameCommon::playerSyncDisablePop() {}
void QVGameCommon::enablePlayerSync() {}
void QVGameCommon::connectionManagerDidReceiveUplinkServerMessage(const platform::Value&) {}
void QVGameCommon::connectionManagerDidReceiveUplinkServiceResult(const platform::Value&) {}
void QVGameCommon::connectionManagerDidReceiveUplinkServerObject(const platform::Value&) {}
