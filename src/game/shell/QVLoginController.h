#pragma once
// The log-in: turns a freshly created game object into a logged-in game. It shows the loading
// scene, sends the load-game request, applies the reply's global settings (shared game properties,
// asset checksums, content-server address, language), has the static game data of the announced
// version downloaded and opened, brings the tutorial assets up to date, applies the reply to the
// model and hands it to the game object. It also owns the push-token upload, the game-centre
// sign-in with its device-to-account link, and the language choice. One belongs to each game
// object; a restart makes a new one, so every counter and flag starts afresh. Main thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVLoadGameCommand.h"
#include "game/commands/QVSocialCommands.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/AlertView.h"
#include "services/XKGameDataLoader.h"

// The game object's side of the log-in.
struct QVLoginControllerDelegate {
    virtual ~QVLoginControllerDelegate() = default;
    virtual void loginControllerDoneWithLoadGameResult(const platform::Value& result) = 0;
};

// What the game-centre link dialog calls back.
struct QVGameCenterAlertDialogProtocol {
    virtual ~QVGameCenterAlertDialogProtocol() = default;
    virtual void gameCenterAlertDialogOk(std::int32_t /*alertType*/) {}
    virtual void gameCenterAlertDialogCancel() {}
};

class QVLoginController;

// The pieces of later parts the log-in reaches; each does nothing until it is installed.
struct QVLoginControllerHooks {
    // The app-rating prompt: the application launched (always true here), and the store id.
    std::function<void(bool launched, const std::string& storeId)> appRatingAppLaunched;
    // The rewarded-video and offer-wall client, set up after log-in.
    std::function<void()> initializeAdsManager;
    // The link dialog (type 0 to 2, the player's alias); it answers through the protocol above.
    std::function<void(const std::shared_ptr<QVGameCenterAlertDialogProtocol>& delegate, std::int32_t alertType,
                       const std::string& accountName)>
        showGameCenterAlertDialog;

    static QVLoginControllerHooks& shared();
};

class QVLoginController : public platform::Object,
                          public XKGameDataLoaderDelegate,
                          public QVLoadGameCommandProtocol,
                          public QVCheckLinkDeviceToAccountCommandProtocol,
                          public QVLinkDeviceToAccountCommandProtocol,
                          public platform::ui::AlertViewDelegate,
                          public QVGameCenterAlertDialogProtocol {
    PLATFORM_CLASS(QVLoginController)
public:
    static constexpr const char* kFallbackLocalization = "en-US";
    static constexpr double kProceedDelayAfterFailedData = 0.2;

    static std::shared_ptr<QVLoginController> create() { return platform::makeObject<QVLoginController>(); }
    ~QVLoginController() override;

    void loginWithDelegate(const std::shared_ptr<QVLoginControllerDelegate>& delegate);

    // --- load-game answers ---------------------------------------------------------------------
    void serviceDidFinishLoadGameWithResult(const platform::Value& result, const std::shared_ptr<QVLoadGameCommand>& command) override;
    // The older path's dictionary: "command" (the load command) and "result".
    void serviceDidFinishLoadGameWithResult(const platform::Value& result) override;
    void serviceDidFinishLoadGameWithError(const std::string& message) override;

    // --- game-data loader answers (any thread; the work runs in a later turn of the main loop) -
    void loadFinished() override;
    void loadFailedWithError(const platform::Error& error) override;
    void loadFinishedMainThread();
    void loadFailedMainThreadWithError(const platform::Error& error);

    void proceedToLoadGame();
    void retryLogin();
    void showError(const std::string& error);

    // "Failed to connect": its one button, "Retry", is index 0.
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;

    // --- class operations ----------------------------------------------------------------------
    // The best locale of a space-separated list for the user's preferred languages.
    static std::string bestFitLanguageAndCountryCodeFromAvailableLanguages(const std::string& availableLanguages);
    // The compressed-encrypted database's pass phrase when the server enables that form.
    static std::optional<std::string> cerodPW();
    static void updateServerUrlForWorldId(std::int32_t worldId);

    // --- game centre ---------------------------------------------------------------------------
    void authenticateToGameCenter();
    void checkLocalPlayer();
    void showAuthenticationDialogWhenReasonable(const std::shared_ptr<platform::Object>& viewController);
    void gameCenterAlertDialogOk(std::int32_t alertType) override;
    void gameCenterAlertDialogCancel() override;
    void serviceDidFinishCheckLinkDeviceToAccount(const platform::Value& reply) override;
    void serviceDidFinishCheckLinkDeviceToAccountWithError(const std::string& reason) override;
    void serviceDidFinishLinkDeviceToAccount() override;
    void serviceDidFinishLinkDeviceToAccountWithError(const std::string& reason) override;

    // --- push token ----------------------------------------------------------------------------
    void setRemoteNotificationToken(const std::optional<std::string>& token);
    void sendRemoteNotificationTokenToServer();

    // --- state ---------------------------------------------------------------------------------
    std::shared_ptr<QVLoginControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVLoginControllerDelegate>& delegate) { delegate_ = delegate; }
    const std::shared_ptr<QVLoadGameCommand>& loginCommand() const { return loginCommand_; }
    const platform::Value& result() const { return result_; }
    std::int32_t numRetryLogins() const { return numRetryLogins_; }
    bool loggedIn() const { return loggedIn_; }
    bool triedFallback() const { return triedFallback_; }
    void setTriedFallback(bool v) { triedFallback_ = v; }
    bool restartGameAfterAccountLinked() const { return restartGameAfterAccountLinked_; }
    const std::optional<std::string>& remoteNotificationToken() const { return remoteNotificationToken_; }
    const std::shared_ptr<platform::ui::AlertView>& alertView() const { return alertView_; }

private:
    void loadStaticData(const std::string& version, const std::string& baseURL, const std::string& localization);

    std::shared_ptr<QVLoadGameCommand> loginCommand_;
    platform::Value result_;
    std::int32_t numRetryLogins_ = 0;
    std::weak_ptr<QVLoginControllerDelegate> delegate_;
    std::shared_ptr<platform::ui::AlertView> alertView_;
    bool loggedIn_ = false;
    std::optional<std::string> remoteNotificationToken_;
    bool restartGameAfterAccountLinked_ = false;
    bool triedFallback_ = false;
};
