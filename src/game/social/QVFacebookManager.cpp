/*
 * Keeps one social-network session in step with the game server. A token comes either from a
 * server reply through notifyDataDownloaded or from the client's dialog through login, and each
 * path puts a new session in session_ before opening it. submitToken then sends the token on, and
 * the server's answers return through the serviceDidFinish callbacks, which broadcast qvMsgFbLogin
 * or qvMsgFbLogout. The reward date of the user info splits the work: without one the log-in popup
 * is due and a token claims the reward, with one the relog-in popup is due and a token is
 * exchanged. Both popups hide on qvMsgFbLogin.
 */
#include "game/social/QVFacebookManager.h"

#include <mutex>

#include "game/core/QVPopupRequest.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVFacebookAccount.h"
#include "game/records/QVUserInfo.h"
#include "game/social/QVSocialNetworkClient.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEvent.h"

using platform::Value;

namespace {

// The manager publishes nothing by name; the class macro below takes a describe function all the
// same.
void describeManager(platform::ClassInfo&) {}

void describeQVFacebookLoginPopup(platform::ClassInfo& i) {
    using P = QVFacebookLoginPopup;
    XK_PROPERTY(i, P, freeGoldLabel);
    i.addMethod("didTapLoginButton:", platform::bindMethod(&P::didTapLoginButton));
    qvAddCloneMethod<P>(i);
}

void describeReloginPopup(platform::ClassInfo& i) {
    using P = QVFacebookReloginPopup;
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&P::didTapConfirmButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&P::didTapCancelButton));
    qvAddCloneMethod<P>(i);
}

// Built on first use and kept for the program's life, so the returned reference stays valid.
// Session creation, the stored token and the permission request share this one list.
const std::vector<std::string>& publishPermissions() {
    static const std::vector<std::string> p{QVFacebookManager::kPublishPermission};
    return p;
}

// Game properties that are not there yet read as the feature being off.
bool featureOn() {
    auto props = QVSharedGameProperties::current();
    return props && props->enableFacebookConnect;
}

// Only tests that the text is non-empty; the date itself is not parsed. A missing user info gives
// the same answer as a player without a reward, so submitToken would then choose the claim.
bool hasRewardDate() {
    auto info = QVUserInfo::sharedInstance();
    return info && !info->facebookRewardDate.empty();
}

void post(const char* type) { QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVEvent>(type)); }

double nowOnTheLoop() { return platform::MainLoop::main().clock()->wallTime(); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVFacebookManager, platform::Object, describeManager)
PLATFORM_CLASS_IMPL_WITH(QVFacebookLoginPopup, XKDialog, describeQVFacebookLoginPopup)
PLATFORM_CLASS_IMPL_WITH(QVFacebookReloginPopup, XKDialog, describeReloginPopup)

// --- manager ----------------------------------------------------------------------------------------

std::shared_ptr<QVFacebookManager> QVFacebookManager::init() {
    auto m = std::make_shared<QVFacebookManager>();
    // session_ is still null here, so this only leaves the manager in the same state a finished
    // log-out does, and the network client is not called.
    m->close();
    return m;
}

std::shared_ptr<QVFacebookManager> QVFacebookManager::facebookManager() {
    // The installed account is kept by its interface. The cast gives null when there is none or
    // when it is of another class, so callers test the result before use.
    return std::dynamic_pointer_cast<QVFacebookManager>(QVSocialNetworkAccount::shared());
}

bool QVFacebookManager::isPostToFacebookEnabled() {
    auto& defaults = platform::UserDefaults::standard();
    // The default is written only when the key is absent. boolForKey alone returns a plain bool
    // and cannot tell a missing key from a stored NO, so a player's own NO survives this step.
    if (!defaults.objectForKey(kPostEnabledKey)) defaults.setBool(kPostEnabledKey, true);
    return defaults.boolForKey(kPostEnabledKey);
}

std::string QVFacebookManager::applicationId() {
    // A missing entry or one that is not a string gives an empty id, which createSession passes on
    // as it is.
    const Value* id = platform::Bundle::main().infoDictionary().find("FacebookAppID");
    return id && id->isString() ? id->string() : std::string();
}

void QVFacebookManager::notifyDataDownloaded(const Value& reply, int) {
    auto manager = facebookManager();
    if (!manager || !featureOn() || manager->isLoggedIn()) return;
    // Only a missing session or one still in Created lets the server's token through. A closed or
    // failed session therefore stops later replies from trying the token again; login() starts
    // anew from those states, and close() does so by dropping the session.
    if (manager->session_ && manager->session_->state() != QVSocialSessionState::Created) return;
    const Value* record = reply.isDictionary() ? reply.find("facebook_account") : nullptr;
    // The reply must already hold a decoded account object. A plain dictionary under the same key
    // ends as null and is ignored.
    auto account = record && record->isObject() ? std::dynamic_pointer_cast<QVFacebookAccount>(record->object()) : nullptr;
    if (!account || account->accessToken.empty()) return;
    manager->openWithFacebookAccount(account);
}

// Replaces session_ without touching the earlier one. Callbacks that captured the earlier session
// go on using that one, not the new one.
void QVFacebookManager::createSession() {
    session_ = std::make_shared<QVSocialNetworkSession>(applicationId(), publishPermissions());
}

// Tells whether the session on the device is open, which it can be before the server has accepted
// the token.
bool QVFacebookManager::isLoggedIn() const { return session_ && session_->isOpen(); }

void QVFacebookManager::login() {
    // No session counts as Created, so the first log-in and one after a log-out take the same
    // branch. In states other than the three tested below a repeated tap does nothing, which keeps
    // a second dialog from opening over a running one.
    const auto state = session_ ? session_->state() : QVSocialSessionState::Created;
    if (state == QVSocialSessionState::Created || state == QVSocialSessionState::ClosedLoginFailed || state == QVSocialSessionState::Closed)
        openWithLogin();
}

void QVFacebookManager::openWithLogin() {
    createSession();
    auto self = sharedAs<QVFacebookManager>();
    // The callback reads the token from this captured session, because session_ may have been
    // replaced or reset by the time the dialog is answered. The captured self keeps the manager
    // alive until then.
    auto session = session_;
    QVSocialNetworkClient::shared().openWithLoginDialog(session, [self, session](QVSocialSessionState state,
                                                                                 const std::optional<QVSocialNetworkError>& error) {
        // Closed is neither a log-in nor a failure to report, so it is sorted out before the error
        // is looked at.
        if (state == QVSocialSessionState::Closed) return;
        if (error) self->handleFBError(*error);
        else self->submitToken(session->accessToken());
    });
}

void QVFacebookManager::openWithFacebookAccount(const std::shared_ptr<QVFacebookAccount>& account) {
    // Kept for submitToken, which tells the server whether the manager already holds an account
    // record.
    facebookAccount = account;
    createSession();
    // A date that does not parse counts as due, so the server gets to refresh it.
    const auto expiry = QVTimerManager::ConvertDatetimeToDateFromString(account->accessTokenValidUntil);
    // The client needs some date, so an unreadable one becomes Unix time 0. The callback captures
    // the optional itself and can still tell the two cases apart.
    QVSocialTokenData token{account->accessToken, publishPermissions(), expiry.value_or(platform::Date::fromUnix(0))};
    auto self = sharedAs<QVFacebookManager>();
    auto session = session_;
    QVSocialNetworkClient::shared().openFromToken(session, token, [self, session, expiry](QVSocialSessionState state,
                                                                                         const std::optional<QVSocialNetworkError>& error) {
        if (state == QVSocialSessionState::Closed) return;
        if (error) {
            // Only a refusal that asks for a new session brings up the relog-in popup. Other
            // errors of this automatic opening end without a message, unlike those of the dialog,
            // which go through handleFBError.
            if (error->category == QVSocialErrorCategory::ReopenSession) self->showReloginPopup();
            return;
        }
        auto props = QVSharedGameProperties::current();
        const double refreshSeconds = 86400.0 * (props ? props->facebookTokenRefreshDays : 0);
        // The token is sent again only when its remaining life is within the refresh window. With
        // 7 refresh days the window is 604800 seconds: a token with 5 days left (432000) is
        // submitted, one with 10 days left (864000) is not. Without game properties the window is
        // 0, so only an expired or undated token goes out.
        if (!expiry || expiry->unixTime() - nowOnTheLoop() <= refreshSeconds) self->submitToken(session->accessToken());
    });
}

// Chooses the server command by the reward date: no date claims the reward, a date exchanges the
// token. The last argument of the exchange is true when no account record is held, as after a
// log-out. The manager is the delegate, so the answer arrives in the matching serviceDidFinish
// method.
void QVFacebookManager::submitToken(const std::string& token) {
    auto self = sharedAs<QVFacebookManager>();
    if (!hasRewardDate())
        QVFacebookClaimLoginRewardCommand::facebookClaimLoginRewardWithDelegate(self, token);
    else
        QVFacebookExchangeTokenCommand::facebookExchangeTokenWithDelegate(self, token, facebookAccount == nullptr);
}

void QVFacebookManager::serviceDidFinishFacebookExchangeToken() { post("qvMsgFbLogin"); }

void QVFacebookManager::serviceDidFinishFacebookClaimLoginReward() {
    // The log-in is announced before the gold overlay is queued, so the open log-in popup is told
    // to hide first.
    post("qvMsgFbLogin");
    auto props = QVSharedGameProperties::current();
    const auto entries = QVFloatingDialog::standardEntryArrayWithFormat(
        2, platform::Dictionary{{"gold", Value(props ? props->facebookConnectGoldReward : 0)}});
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(nullptr, entries));
}

// A token the server turns down ends the whole link: the session is open at this point, so
// logout() goes on to ask the server.
void QVFacebookManager::serviceDidFinishFacebookExchangeTokenWithError(const std::string&) { logout(); }
void QVFacebookManager::serviceDidFinishFacebookClaimLoginRewardWithError(const std::string&) { logout(); }

// Only sends the request. The session stays open until serviceDidFinishFacebookLogout closes it,
// and the error callback does nothing, so a failed request leaves the player logged in.
void QVFacebookManager::logout() {
    if (!isLoggedIn()) return;
    QVFacebookLogoutCommand::facebookLogoutWithDelegate(sharedAs<QVFacebookManager>());
}

void QVFacebookManager::serviceDidFinishFacebookLogout() {
    // The session and the account record go before the event is posted, so listeners already see
    // isLoggedIn() as false. Dropping the record also makes the next exchange report that none is
    // held.
    close();
    facebookAccount.reset();
    post("qvMsgFbLogout");
}

void QVFacebookManager::close() {
    // The client needs the session to clear its token, so this call has to come before the pointer
    // is reset. Without a session the method does nothing more than the reset.
    if (session_) QVSocialNetworkClient::shared().closeAndClearToken(session_);
    session_.reset();
}

// Asks for the popup by its class name, the string that qvRegisterFacebookClasses puts first in
// the descriptor, and not by kPopupName.
void QVFacebookManager::showReloginPopup() { QVPopupRequest::show("QVFacebookReloginPopup"); }

void QVFacebookManager::handleFBError(const QVSocialNetworkError& error) {
    std::string message;
    // An error marked for the user wins over its category, so even a cancellation is shown when it
    // carries that mark. An unmarked cancellation is only logged, and the rest get the general
    // text, as in "Error. Please try again later."
    if (error.shouldNotifyUser) {
        message = error.userMessage;
    } else if (error.category == QVSocialErrorCategory::UserCancelled) {
        platform::logInfo("user cancelled login");
        return;
    } else {
        message = kit::translateString("Please try again later.");
    }
    // An error can be marked for the user and still have no text; no popup is shown then.
    if (message.empty()) return;
    QVErrorPopup::createWithErrorString("Error. " + message)->show();
}

void QVFacebookManager::postGoalCompletedWithAction(const std::string& action, const std::string& objectId, const std::string& objectType) {
    if (!isLoggedIn() || !isPostToFacebookEnabled()) return;
    auto self = sharedAs<QVFacebookManager>();
    // The action is put under the game's namespace: "complete" gives "me/korvane:complete". The
    // object type is the key of the payload, so type "goal" sends {"goal": objectId}.
    const std::string path = std::string("me/") + kAppNamespace + ":" + action;
    QVSocialNetworkClient::shared().postGraphObject(session_, path, platform::Dictionary{{objectType, Value(objectId)}},
                                                    [self](const std::optional<QVSocialNetworkError>& error) {
                                                        if (error && error->category == QVSocialErrorCategory::ReopenSession)
                                                            self->showReloginPopup();
                                                    });
}

void QVFacebookManager::testPost() {
    if (!isLoggedIn()) return;
    // Uses the application's own id as the object. The post still passes the player's posting
    // setting, so nothing is sent while that is off.
    postGoalCompletedWithAction("complete", applicationId(), "goal");
}

void QVFacebookManager::verifyPublishPermissionsWithCompletionBlock(std::function<void(bool)> completion) {
    // With the permission already held the completion runs before this method returns; otherwise
    // it may run later, so callers must be ready for both.
    if (session_ && session_->hasPermission(kPublishPermission)) {
        completion(true);
        return;
    }
    requestPublishPermissionsWithCompletionBlock(std::move(completion));
}

void QVFacebookManager::requestPublishPermissionsWithCompletionBlock(std::function<void(bool)> completion) {
    // Without a session there is nothing to ask on, and the completion still gets its answer at
    // once.
    if (!session_) {
        completion(false);
        return;
    }
    auto self = sharedAs<QVFacebookManager>();
    auto session = session_;
    QVSocialNetworkClient::shared().requestPublishPermissions(
        session, publishPermissions(), [self, session, completion = std::move(completion)](const std::optional<QVSocialNetworkError>& error) {
            if (error) {
                self->handleFBError(*error);
                completion(false);
                return;
            }
            // A request without an error does not prove a grant, so the permission is read again
            // from the session that was asked.
            completion(session->hasPermission(kPublishPermission));
        });
}

void QVFacebookManager::shareImage(const platform::ImagePtr& image) {
    auto self = sharedAs<QVFacebookManager>();
    verifyPublishPermissionsWithCompletionBlock([self, image](bool granted) {
        // The session is tested again because a log-out may have dropped it while the permission
        // dialog was open.
        if (!granted || !self->session_) return;
        auto blocking = QVBlockingViewController::blockingViewController();
        if (blocking) blocking->block();
        QVSocialNetworkClient::shared().uploadPhoto(self->session_, image, [blocking](const std::optional<QVSocialNetworkError>& error) {
            // Unblocks before the outcome is looked at, so success and failure both give the
            // screen back. The captured pointer makes sure it is the same controller that was
            // blocked.
            if (blocking) blocking->unblock();
            if (error) {
                QVErrorPopup::createWithErrorString("FACEBOOK_POST_ERROR")->show();
                return;
            }
            QVGenericConfirmationDialog::createWithParams(
                platform::Dictionary{{"body_text", Value(kit::translateString("Successfully posted to facebook"))},
                                     {"yes_text", Value(kit::translateString("OK"))}})
                ->show();
        });
    });
}

// --- log-in popup -------------------------------------------------------------------------------------

bool QVFacebookLoginPopup::shouldShowLoginPopup() { return featureOn() && !hasRewardDate(); }

void QVFacebookLoginPopup::showPopupWithData(const Value&) { create()->show(); }

// The base class loads first, because the controls are adopted from its view. The gold figure is
// set as the label's parameter and reads 0 without game properties. The listener added last is
// what closes the popup after a log-in.
void QVFacebookLoginPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVFacebookLoginPopup>();
    qvAdoptControls(*view(), self, {freeGoldLabel});
    targetButtons(*view(), self);
    auto props = QVSharedGameProperties::current();
    if (freeGoldLabel) freeGoldLabel->setTitleParameter1(Value(props ? props->facebookConnectGoldReward : 0));
    QVBroadcaster::sharedInstance().addEventListener(&QVFacebookLoginPopup::onFacebookDidLogin, self, "qvMsgFbLogin");
}

// The popup stays open after the tap and hides only on qvMsgFbLogin, so a cancelled or failed
// log-in leaves it there for another try.
void QVFacebookLoginPopup::didTapLoginButton() {
    if (auto manager = QVFacebookManager::facebookManager()) manager->login();
}

// --- relog-in popup -----------------------------------------------------------------------------------

std::shared_ptr<QVFacebookReloginPopup> QVFacebookReloginPopup::create() {
    auto p = std::make_shared<QVFacebookReloginPopup>();
    // Subscribes at creation, not in viewDidLoad as the log-in popup does, so a log-in reported
    // before the view loads reaches it too.
    QVBroadcaster::sharedInstance().addEventListener(&QVFacebookReloginPopup::onFacebookDidLogin, p, "qvMsgFbLogin");
    return p;
}

// Needs a reward date where the log-in popup needs its absence, so the two are not due at the same
// time.
bool QVFacebookReloginPopup::shouldShowLoginPopup() {
    return featureOn() && hasRewardDate() && !QVSocialNetworkAccount::sharedIsLoggedIn();
}

void QVFacebookReloginPopup::showPopupWithData(const Value&) { create()->show(); }

void QVFacebookReloginPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    targetButtons(*view(), sharedAs<QVFacebookReloginPopup>());
}

void QVFacebookReloginPopup::didTapConfirmButton() {
    // A stored log-in that was refused may leave the session failed or closed; login() accepts
    // both states and opens a new one.
    if (auto manager = QVFacebookManager::facebookManager()) manager->login();
}

// Classes are registered once per process, while the popup descriptors are handed over on each
// call. The last field of a descriptor is the test for whether the popup is due.
void qvRegisterFacebookClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVFacebookManager::staticClassInfo(), &QVFacebookLoginPopup::staticClassInfo(), &QVFacebookReloginPopup::staticClassInfo()})
            r.registerClass(*info);
    });
    QVPopupManager::registerPopupClass({"QVFacebookLoginPopup", QVFacebookLoginPopup::kPopupName, &QVFacebookLoginPopup::showPopupWithData,
                                        nullptr, &QVFacebookLoginPopup::shouldShowLoginPopup});
    QVPopupManager::registerPopupClass({"QVFacebookReloginPopup", QVFacebookReloginPopup::kPopupName,
                                        &QVFacebookReloginPopup::showPopupWithData, nullptr, &QVFacebookReloginPopup::shouldShowLoginPopup});
}
