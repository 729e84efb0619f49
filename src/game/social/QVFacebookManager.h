#pragma once
// The player's social-network account: the manager opens the device client's session (from the
// token the game server keeps, or through the client's log-in dialog), hands each fresh token to
// the server (claiming the one-time connect reward the first time, exchanging it for a long-term
// token afterwards), logs the link out, posts goal completions and shares pictures. Two popups ask
// for a log-in and for a new one after a stored log-in was refused. The game makes the manager at
// its start only when the feature is switched on.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVSocialCommands.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "kit/ui/XKDialog.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVEvent;
class QVFacebookAccount;
class QVSocialNetworkSession;
class XKDynamicLabel;
struct QVSocialNetworkError;

class QVFacebookManager : public platform::Object,
                          public QVSocialNetworkAccount,
                          public QVFacebookExchangeTokenCommandProtocol,
                          public QVFacebookClaimLoginRewardCommandProtocol,
                          public QVFacebookLogoutCommandProtocol {
    PLATFORM_CLASS(QVFacebookManager)
public:
    static constexpr const char* kAppNamespace = "korvane";
    static constexpr const char* kPublishPermission = "publish_actions";
    static constexpr const char* kPostEnabledKey = "post_to_facebook_enabled";

    // A new manager, without a session.
    static std::shared_ptr<QVFacebookManager> init();
    // The installed manager, or null while the feature is off.
    static std::shared_ptr<QVFacebookManager> facebookManager();
    // The reply hook: a server token opens a session while none is open.
    static void notifyDataDownloaded(const platform::Value& reply, int serviceType);
    // Whether goal completions may be posted (written YES when absent).
    static bool isPostToFacebookEnabled();
    // The application's id on the social network ("FacebookAppID" of the bundle).
    static std::string applicationId();

    std::shared_ptr<QVFacebookAccount> facebookAccount;
    const std::shared_ptr<QVSocialNetworkSession>& activeSession() const { return session_; }

    void createSession();
    void openWithFacebookAccount(const std::shared_ptr<QVFacebookAccount>& account);
    void openWithLogin();
    void close();
    void submitToken(const std::string& token);
    void showReloginPopup();
    void handleFBError(const QVSocialNetworkError& error);
    void verifyPublishPermissionsWithCompletionBlock(std::function<void(bool)> completion);
    void requestPublishPermissionsWithCompletionBlock(std::function<void(bool)> completion);

    // QVSocialNetworkAccount
    bool isLoggedIn() const override;
    void login() override;
    void logout() override;
    void testPost() override;
    void shareImage(const platform::ImagePtr& image) override;
    void postGoalCompletedWithAction(const std::string& action, const std::string& objectId, const std::string& objectType) override;

    void serviceDidFinishFacebookExchangeToken() override;
    void serviceDidFinishFacebookExchangeTokenWithError(const std::string& reason) override;
    void serviceDidFinishFacebookClaimLoginReward() override;
    void serviceDidFinishFacebookClaimLoginRewardWithError(const std::string& reason) override;
    void serviceDidFinishFacebookLogout() override;
    void serviceDidFinishFacebookLogoutWithError(const std::string&) override {}

private:
    std::shared_ptr<QVSocialNetworkSession> session_;
};

class QVFacebookLoginPopup : public XKDialog {
    PLATFORM_CLASS(QVFacebookLoginPopup)
public:
    static constexpr const char* kPopupName = "fb_login";
    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);
    static std::shared_ptr<QVFacebookLoginPopup> create() { return platform::makeObject<QVFacebookLoginPopup>(); }
    std::shared_ptr<QVFacebookLoginPopup> debugCloneDialog() const { return create(); }

    void didTapLoginButton();
    void onFacebookDidLogin(QVEvent&) { hide(); }

    std::shared_ptr<XKDynamicLabel> freeGoldLabel;

protected:
    void viewDidLoad() override;
};

class QVFacebookReloginPopup : public XKDialog {
    PLATFORM_CLASS(QVFacebookReloginPopup)
public:
    static constexpr const char* kPopupName = "fb_relogin";
    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);
    static std::shared_ptr<QVFacebookReloginPopup> create();
    std::shared_ptr<QVFacebookReloginPopup> debugCloneDialog() const { return create(); }

    void didTapConfirmButton();
    void didTapCancelButton() { hide(); }
    void onFacebookDidLogin(QVEvent&) { hide(); }

protected:
    void viewDidLoad() override;
};

// Registers the manager and the two popups (classes and popup descriptors).
void qvRegisterFacebookClasses();
