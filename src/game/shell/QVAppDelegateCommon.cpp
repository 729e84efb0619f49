/*
 * Carries the application from launch to termination. Launching sets the marketing keys, loads the
 * archive resources, creates the window and reaches doneSelectingServer() either directly or
 * through the developer server picker; that step creates the game, logs and removes a pending
 * crash report and installs the handler for uncaught exceptions. Resigning activity stores a time
 * that the next activation compares, which may restart the game. The delegate is found through a
 * shared weak pointer, and restart requests from elsewhere come in through a handler that
 * setSharedDelegate() installs.
 */
#include "game/shell/QVAppDelegateCommon.h"

#include "game/core/QVGameRestart.h"

#include <cxxabi.h>

#include <cctype>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "game/commerce/QVGameMarketing.h"
#include "game/core/QVStartupTimeLogger.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVGameCommon.h"
#include "game/session/QVNotificationManager.h"
#include "game/shell/QVAppDelegateSupport.h"
#include "game/shell/QVLoginController.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/coding/XKArchive.h"
#include "kit/coding/XKEncoder.h"
#include "kit/serverpicker/GSPViewController.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Compression.h"
#include "platform/CrashReporter.h"
#include "platform/Encodings.h"
#include "platform/Locale.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/StringUtils.h"
#include "platform/ui/Window.h"
#include "qv/build_settings.h"

PLATFORM_CLASS_IMPL(QVAppDelegateCommon, platform::Object)

namespace {
// Weak, so that this global access point does not keep the delegate alive; once the delegate is
// gone sharedDelegate() gives null.
std::weak_ptr<QVAppDelegateCommon>& sharedAppDelegate() {
    static std::weak_ptr<QVAppDelegateCommon> d;
    return d;
}

std::terminate_handler gPreviousTerminate = nullptr;

// Uncaught exceptions: their text goes to the log (and the analytics client where one runs),
// then to the handler that was installed before.
std::string demangled(const char* name) {
    int status = 0;
    // With a null buffer the function allocates the result with malloc, hence the std::free below,
    // which also accepts the null of a failed call. "St13runtime_error" becomes
    // "std::runtime_error"; a name that cannot be read is used as it stands.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    std::string out = status == 0 && readable ? readable : name;
    std::free(readable);
    return out;
}

// Runs as the terminate handler. The type name comes from the exception in flight, the text from
// what() when it derives from std::exception. Other thrown types keep the text "unknown", and a
// terminate without an exception keeps both defaults.
[[noreturn]] void onUncaughtException() {
    std::string text = "unknown";
    std::string name = "exception";
    if (const std::type_info* type = abi::__cxa_current_exception_type()) name = demangled(type->name());
    // Rethrowing inside the handler is the way to get at the object again; the catch-all keeps a
    // foreign type from leaving this function, which would terminate a second time.
    if (auto e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            text = ex.what();
        } catch (...) {
        }
    }
    platform::logError("Uncaught: %s", text.c_str());
    // The abort that follows writes the crash report; it carries the exception.
    platform::CrashReporter::noteUncaughtException(name, text);
    // A terminate handler normally does not return. The abort covers the case without an earlier
    // handler, and keeps the promise of noreturn.
    if (gPreviousTerminate) gPreviousTerminate();
    std::abort();
}
}  // namespace

std::shared_ptr<QVAppDelegateCommon> QVAppDelegateCommon::sharedDelegate() { return sharedAppDelegate().lock(); }
// Also connects the restart handler of the core folder. The handler goes through restartGame(), so
// it looks the delegate up at the moment of the call and does nothing when there is none.
void QVAppDelegateCommon::setSharedDelegate(const std::shared_ptr<QVAppDelegateCommon>& d) {
    sharedAppDelegate() = d;
    qvGameRestartHandler() = [] { restartGame(); };
}

void QVAppDelegateCommon::restartGame() {
    if (auto d = sharedDelegate()) d->restartGameInstance();
}

void QVAppDelegateCommon::restartGameInstance() { platform::logInfo("RESTARTLOG: restartGame"); }

// Production wins over the environment. Otherwise "yes", "Yes" and "YES" skip the picker, while a
// null pointer counts as an empty text and, like "1", still shows it.
bool QVAppDelegateCommon::willShowServerSelector(bool isProduction, const char* skip) {
    if (isProduction) return false;
    return platform::uppercaseStringGetter(skip ? skip : "") != "YES";
}

bool QVAppDelegateCommon::willShowServerSelector() const {
    return willShowServerSelector(XKServerConfig::sharedInstance().isProduction(), std::getenv("SKIP_SERVER_SELECTOR"));
}

void QVAppDelegateCommon::applicationDidFinishLaunching(platform::Application&) {
    QVGameMarketing::setMarketingSDKGameKey(qv::build::kMarketingGameKey);
    QVGameMarketing::setMarketingSDKGameSecretKey(qv::build::kMarketingSecretKey);
    const auto& config = XKServerConfig::sharedInstance();
    // No analytics or attribution client runs on this platform; their keys are only noted.
    if (config.analyticsKey()) platform::logInfo("analytics: started");
    XKArchiveDescriptor::loadBundleResources();
    reportAppOpen();
    // The window has to exist before the picker, which is given the key window further down.
    createWindow();
    if (!willShowServerSelector()) {
        doneSelectingServer();
        return;
    }
    platform::logInfo("server picker: showing the server list of %s", config.gameKey().value_or("").c_str());
    // The delegate owns the picker and the picker owns this callback; a strong pointer here would
    // close the circle and neither would be released.
    std::weak_ptr<QVAppDelegateCommon> weak = std::static_pointer_cast<QVAppDelegateCommon>(shared_from_this());
    serverPicker_ = GSPViewController::serverSelection(
        [weak] {
            auto self = weak.lock();
            if (!self) return;
            // The picker's screen goes before the game's views come; the picker itself is let go
            // once its own call has returned.
            if (auto root = self->serverPicker_) {
                root->view()->removeFromSuperview();
                platform::MainLoop::main().post([root] {});
            }
            self->serverPicker_.reset();
            self->doneSelectingServer();
        },
        config.gameKey().value_or(""), platform::ui::Window::keyWindow());
}

// Reached once the server is settled, with or without the picker. The game is created first
// because the notification steps at the end ask the shared game for its manager.
void QVAppDelegateCommon::doneSelectingServer() {
    createGame();
    XKLogger::logMessage("application_finished_launching", "GAME_START");
    QVStartupTimeLogger::sharedInstance()->logStartupTimeForEvent("application_finished_launching");
    auto& reporter = platform::CrashReporter::shared();
    if (reporter.hasPendingCrashReport()) handleCrashReport();
    // There is no crash-report or beta-update service here: reports go through the game's log.
    const auto& config = XKServerConfig::sharedInstance();
    platform::logInfo("crash-report service: not available (beta %s, live %s)", config.crashReportBetaIdentifier().value_or("none").c_str(),
                      config.crashReportLiveIdentifier().value_or("none").c_str());
    // Comes after handleCrashReport(), which still has to load the pending report. It also runs
    // when that report was unreadable, so that the same bytes are not tried again at the next
    // launch.
    purgeCrashReport();
    installUncaughtExceptionHandler();
    if (auto game = QVGameCommon::sharedInstance(); game && game->notificationManager()) {
        game->notificationManager()->registerForRemoteNotifications();
        game->notificationManager()->resetLocalNotifications();
    }
}

// Builds the message as the base64 of the bzip2-packed text, followed by ",locale=",
// ",crashed_build_num=" and ",exception=". Base64 has no comma, so the first one ends the packed
// text; the exception comes last because its JSON may hold commas itself.
std::optional<QVAppDelegateCommon::CrashUpload> QVAppDelegateCommon::crashUploadForReport(std::string_view bytes, const std::string& locale) {
    auto report = platform::parseCrashReport(bytes);
    if (!report) return std::nullopt;
    CrashUpload upload;
    upload.text = platform::formatCrashReport(*report);
    // The output buffer is sized for bzip2's worst case, so a short or incompressible text still
    // gives a whole stream.
    auto packed = platform::compression::bzip2Compress(upload.text, 9);
    if (!packed) return std::nullopt;
    // Stays "<null>" when the report has neither name nor reason; with one of them the other is
    // written as an empty string.
    std::string exception = "<null>";
    if (report->exceptionName || report->exceptionReason) {
        platform::Dictionary info;
        info.set("name", platform::Value(report->exceptionName.value_or("")));
        info.set("reason", platform::Value(report->exceptionReason.value_or("")));
        exception = XKJsonEncoder::jsonEncodedData(platform::Value(std::move(info)));
    }
    upload.message = platform::base64Encoding(*packed) + ",locale=" + (locale.empty() ? std::string("unknown") : locale) +
                     ",crashed_build_num=" + report->appVersion + ",exception=" + exception;
    return upload;
}

// Uses the first preferred language as the locale; without one the empty string becomes "unknown"
// in the message. The stored text changes only when a readable report was found.
void QVAppDelegateCommon::handleCrashReport() {
    auto bytes = platform::CrashReporter::shared().loadPendingCrashReport();
    if (!bytes) return;
    const auto languages = platform::preferredLanguages();
    auto upload = crashUploadForReport(*bytes, languages.empty() ? std::string() : languages.front());
    if (!upload) {
        platform::logWarning("crash report: the pending report is not readable; dropped");
        return;
    }
    crashReport_ = upload->text;
    XKLogger::logMessage(upload->message, "crash");
}

void QVAppDelegateCommon::purgeCrashReport() {
    if (!platform::CrashReporter::shared().purgePendingCrashReport()) platform::logWarning("crash report: the pending report could not be removed");
}

void QVAppDelegateCommon::installUncaughtExceptionHandler() {
    static bool installed = false;
    // A second installation would save onUncaughtException itself as the previous handler, and it
    // would then call itself without end.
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
    // For a link ending in "?deep_link_id=42" the query passed on is "deep_link_id=42". Without a
    // "?" the query is empty and gives no pairs. The link counts as handled either way.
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
    // The token is handed on only while a game with a log-in controller exists; otherwise it is
    // just logged.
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
    // No time is stored before the first resignation, so the activation at launch does not
    // restart. Having left at 1000, a return at 1180 keeps the game and one at 1180.5 restarts it.
    if (sleepDate_ && now - *sleepDate_ > kRestartAfterSeconds) restartGameInstance();
}

void QVAppDelegateCommon::applicationWillResignActive(platform::Application&) { sleepDate_ = platform::Clock::shared()->now(); }

void QVAppDelegateCommon::applicationDidEnterBackground(platform::Application&) {
    if (auto game = QVGameCommon::sharedInstance(); game && game->notificationManager())
        game->notificationManager()->registerLocalNotifications();
}

void QVAppDelegateCommon::applicationWillEnterForeground(platform::Application&) {
    if (QVSharedGameProperties::current()->enableAppirater) platform::logInfo("app rating: entered foreground");
    // The launch reports an opening too, so the count covers launches and returns to the
    // foreground.
    reportAppOpen();
}

void QVAppDelegateCommon::applicationWillTerminate(platform::Application&) {
    if (QVSharedGameProperties::current()->enableFacebookConnect) platform::logInfo("social network: logged out");
}
