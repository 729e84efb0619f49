#pragma once
// The application delegate: the launch sequence, the activation and background cycle with the
// restart after a long absence, the restart on request, remote-notification registration results
// and opened links. QVAppDelegate (in QVAppDelegate.h) gives it the window, scene view and game.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Application.h"
#include "platform/LocalNotifications.h"
#include "platform/Value.h"
#include "platform/Object.h"
#include "platform/ui/NavigationController.h"

class QVAppDelegateCommon : public platform::Object,
                            public platform::ApplicationDelegate,
                            public platform::RemoteNotificationsDelegate {
    PLATFORM_CLASS(QVAppDelegateCommon)
public:
    // Strictly longer away than this restarts the game on return.
    static constexpr double kRestartAfterSeconds = 180.0;

    // The application's delegate, or null before launch.
    static std::shared_ptr<QVAppDelegateCommon> sharedDelegate();
    static void setSharedDelegate(const std::shared_ptr<QVAppDelegateCommon>& delegate);
    // Asks the application's delegate to release the game object and create a new one.
    static void restartGame();

    // The base only logs; QVAppDelegate replaces the game object.
    virtual void restartGameInstance();
    virtual void createWindow() {}
    virtual void createGame() {}

    // The developer server picker shows unless the build talks to production or the environment
    // says SKIP_SERVER_SELECTOR=YES (any case).
    static bool willShowServerSelector(bool isProduction, const char* skipServerSelector);
    bool willShowServerSelector() const;
    void doneSelectingServer();
    void reportAppOpen();
    // Splits a URL query into its pairs (percent escapes decoded); pieces without "=" are skipped.
    static platform::Dictionary parseQueryString(const std::string& query);
    // An opened link: recorded for the attribution and ad-tracking clients.
    bool openURL(const std::string& url);

    // Remote notification registration.
    void applicationDidRegisterForRemoteNotifications(platform::Application& app, const platform::Bytes& deviceToken) override;
    void applicationDidFailToRegisterForRemoteNotifications(platform::Application& app, const platform::Error& error) override;

    // Application life cycle.
    void applicationDidFinishLaunching(platform::Application& app) override;
    void applicationDidBecomeActive(platform::Application& app) override;
    void applicationWillResignActive(platform::Application& app) override;
    void applicationDidEnterBackground(platform::Application& app) override;
    void applicationWillEnterForeground(platform::Application& app) override;
    void applicationWillTerminate(platform::Application& app) override;
    platform::InterfaceOrientationMask supportedInterfaceOrientations(platform::Application&) override { return 26; }

    std::optional<double> sleepDate() const { return sleepDate_; }
    int appOpenReports() const { return appOpenReports_; }

    // Crash reports: the pending one is uploaded as a "crash" log message, then dropped.
    void handleCrashReport();
    void purgeCrashReport();
    // The text form of the last report handled.
    const std::string& crashReport() const { return crashReport_; }
    // The upload's message for a pending report's bytes, with its text form; none when the bytes
    // are not a report.
    struct CrashUpload {
        std::string text;
        std::string message;
    };
    static std::optional<CrashUpload> crashUploadForReport(std::string_view bytes, const std::string& locale);
    // The crash-report service asks for no device identifier of ours.
    std::optional<std::string> customDeviceIdentifierForUpdateManager() const { return std::nullopt; }

    // The developer server picker's root while it shows.
    const std::shared_ptr<platform::ui::NavigationController>& serverPicker() const { return serverPicker_; }

protected:
    void installUncaughtExceptionHandler();
    std::shared_ptr<platform::ui::NavigationController> serverPicker_;
    std::optional<double> sleepDate_;
    int appOpenReports_ = 0;
    std::string crashReport_;
};
