#include "game/shell/QVAppDelegateCommon.h"

#include <cctype>
#include <cstdlib>
#include <exception>

#include "game/data/QVSharedGameProperties.h"
#include "game/shell/QVAppDelegateSupport.h"
#include "game/shell/QVGameCommon.h"
#include "game/shell/QVLoginController.h"
#include "game/shell/QVNotificationManager.h"
#include "game/shell/QVStartupTimeLogger.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/coding/XKArchive.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVAppDelegateCommon, platform::Object)

namespace {
std::weak_ptr<QVAppDelegateCommon>& sharedAppDelegate() {
    static std::weak_ptr<QVAppDelegateCommon> d;
    return d;
}

std::terminate_handler gPreviousTerminate = nullptr;

// Uncaught exceptions: their text goes to the log (and the analytics client where one runs),
// then to the handler that was installed before.
[[noreturn]] void onUncaughtException() {
    std::string text = "unknown";
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = ex.what();
        } catch (...) {
        }
    }
    platform::logError("Uncaught: %s", text.c_str());
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}
}  // namespace

std::shared_ptr<QVAppDelegateCommon> QVAppDelegateCommon::sharedDelegate() { return sharedAppDelegate().lock(); }
void QVAppDelegateCommon::setSharedDelegate(const std::shared_ptr<QVAppDelegateCommon>& d) { sharedAppDelegate() = d; }

void QVAppDelegateCommon::restartGame() {
    if (auto d = sharedDelegate()) d->restartGameInstance();
}

void QVAppDelegateCommon::restartGameInstance() { platform::logInfo("RESTARTLOG: restartGame"); }

bool QVAppDelegateCommon::willShowServerSelector(bool isProduction, const char* skip) {
    if (isProduction) return false;
    std::string value = skip ? skip : "";
    for (char& c : value) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return value != "YES";
}

bool QVAppDelegateCommon::willShowServerSelector() const {
    return willShowServerSelector(XKServerConfig::sharedInstance().isProduction(), std::getenv("SKIP_SERVER_SELECTOR"));
}

void QVAppDelegateCommon::applicationDidFinishLaunching(platform::Application&) {
    const auto& config = XKServerConfig::sharedInstance();
    // No analytics or attribution client runs on this platform; their keys are only noted.
    if (config.analyticsKey()) platform::logInfo("analytics: started");
    XKArchiveDescriptor::loadBundleResources();
    reportAppOpen();
    createWindow();
    if (willShowServerSelector()) {
        // The developer server picker is not part of this build: the configured server is used.
        platform::logInfo("server picker: not available, using %s", config.baseServerURL().value_or("(none)").c_str());
    }
    doneSelectingServer();
}

void QVAppDelegateCommon::doneSelectingServer() {
    createGame();
    XKLogger::logMessage("application_finished_launching", "GAME_START");
    QVStartupTimeLogger::sharedInstance()->logStartupTimeForEvent("application_finished_launching");
    installUncaughtExceptionHandler();
    if (auto game = QVGameCommon::sharedInstance(); game && game->notificationManager()) {
        game->notificationManager()->registerForRemoteNotifications();
        game->notificationManager()->resetLocalNotifications();
    }
}

void QVAppDelegateCommon::installUncaughtExceptionHandler() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    gPreviousTerminate = std::set_terminate(onUncaughtException);
}

void QVAppDelegateCommon::reportAppOpen() {
    ++appOpenReports_;
    platform::logInfo("ad tracking: app open, event \"login\"");
}

platform::Dictionary QVAppDelegateCommon::parseQueryString(const std::string& query) {
    return QVAppDelegateSupport::parseQueryString(query);
}

bool QVAppDelegateCommon::openURL(const std::string& url) {
    const auto q = url.find('?');
    const auto params = parseQueryString(q == std::string::npos ? std::string() : url.substr(q + 1));
    if (const platform::Value* id = params.find("deep_link_id"))
        platform::logInfo("ad tracking: event \"DeepLinkLaunch\" %s", id->stringValue().c_str());
    platform::logInfo("opened link %s", url.c_str());
    return true;
}

void QVAppDelegateCommon::applicationDidRegisterForRemoteNotifications(platform::Application&, const platform::Bytes& deviceToken) {
    const std::string token = QVAppDelegateSupport::pushTokenFromData(deviceToken);
    platform::logInfo("Got push notification token: %s", token.c_str());
    if (auto game = QVGameCommon::sharedInstance(); game && game->loginController())
        game->loginController()->setRemoteNotificationToken(token);
}

void QVAppDelegateCommon::applicationDidFailToRegisterForRemoteNotifications(platform::Application&, const platform::Error& error) {
    platform::logInfo(
        "(This is expected for simulator or for when using a wildcard provisioning profile) Failed to get push "
        "notification token, error: %s",
        error.localizedDescription().c_str());
}

void QVAppDelegateCommon::applicationDidBecomeActive(platform::Application&) {
    platform::LocalNotifications::shared()->setApplicationIconBadgeNumber(0);
    const double now = platform::Clock::shared()->now();
    if (sleepDate_ && now - *sleepDate_ > kRestartAfterSeconds) restartGameInstance();
}

void QVAppDelegateCommon::applicationWillResignActive(platform::Application&) { sleepDate_ = platform::Clock::shared()->now(); }

void QVAppDelegateCommon::applicationDidEnterBackground(platform::Application&) {
    if (auto game = QVGameCommon::sharedInstance(); game && game->notificationManager())
        game->notificationManager()->registerLocalNotifications();
}

void QVAppDelegateCommon::applicationWillEnterForeground(platform::Application&) {
    if (QVSharedGameProperties::current()->enableAppirater) platform::logInfo("app rating: entered foreground");
    reportAppOpen();
}

void QVAppDelegateCommon::applicationWillTerminate(platform::Application&) {
    if (QVSharedGameProperties::current()->enableFacebookConnect) platform::logInfo("social network: logged out");
}
