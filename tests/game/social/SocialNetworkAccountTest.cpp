// The social-network account after a real log-in against the development server, over the local
// stand-in client: which token goes to the server and how (claim or exchange), what the server's
// answers do, the client's errors, goal posts and the two popups; then, through the touch path,
// sharing a commander (log-in, claim, "+50", the picture) and logging out from the settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVPopupRequest.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVSettingsMenu.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVFacebookAccount.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUserInfo.h"
#include "game/shell/QVGame.h"
#include "game/social/QVFacebookManager.h"
#include "game/social/QVSocialNetworkClient.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/ui/XKDynamicLabel.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"

using namespace logintest;
using platform::Value;

namespace {

// Counts the account's events and keeps the floating texts asked of the HUD.
class AccountEvents : public platform::Object {
public:
    void onLogin(QVEvent&) { ++logins; }
    void onLogout(QVEvent&) { ++logouts; }
    void onFloat(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& e) { floats.push_back(e); }
    int logins = 0, logouts = 0;
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floats;
};

// "yyyy-MM-dd HH:mm:ss" of a Unix time, in the zone the client reads it in.
std::string serverDate(double unixSeconds) {
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    localtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
    return text;
}

class SocialNetworkAccount : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        qvRegisterFacebookClasses();
        QVResourceTypes::registerResourceName("gold", "Gold", QVResourceType::Gold);
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "Commanders.json", "Menus.json", "SocialNetwork.json", "HUD.json", "WidgetsButtons.json",
                     "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        control("DELETE", "metadata");
        QVLocalSocialNetworkClient::local().resetForTesting();
        platform::UserDefaults::standard().removeObject(QVFacebookManager::kPostEnabledKey);
        if (auto info = QVUserInfo::sharedInstance()) info->facebookRewardDate.clear();
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        ASSERT_TRUE(props()->enableFacebookConnect) << "from the load reply";
        ASSERT_EQ(props()->facebookConnectGoldReward, 50);
        ASSERT_EQ(props()->facebookTokenRefreshDays, 7);
        manager = QVFacebookManager::init();
        QVSocialNetworkAccount::setShared(manager);
        auto& b = QVBroadcaster::sharedInstance();
        b.addEventListener(&AccountEvents::onLogin, events, "qvMsgFbLogin");
        b.addEventListener(&AccountEvents::onLogout, events, "qvMsgFbLogout");
        b.addEventListener(&AccountEvents::onFloat, events, QVMsgAddHUDFloatingOverlayEvent::kType);
        QVPopupRequest::handler() = [this](const std::string& popupClass, const Value&) { queued.push_back(popupClass); };
        control("DELETE", "requests");
    }
    void TearDown() override {
        QVPopupRequest::handler() = nullptr;
        QVSocialNetworkAccount::setShared(nullptr);
        manager.reset();
        QVLocalSocialNetworkClient::local().resetForTesting();
        if (auto info = QVUserInfo::sharedInstance()) info->facebookRewardDate.clear();
        control("DELETE", "metadata");
        control("DELETE", "replies");
        tearDownWindow();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    static std::shared_ptr<QVSharedGameProperties> props() { return QVSharedGameProperties::sharedInstance(); }
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    static double now() { return platform::MainLoop::main().clock()->wallTime(); }
    static Value accountReply(const std::string& token, const std::string& validUntil) {
        auto a = QVFacebookAccount::create();
        a->accessToken = token;
        a->accessTokenValidUntil = validUntil;
        return Value(platform::Dictionary{{"facebook_account", Value(std::static_pointer_cast<platform::Object>(a))}});
    }
    // The player claimed the connect reward once (the user record every reply's metadata carries).
    static void giveRewardDate() {
        auto info = QVUserInfo::sharedInstance();
        if (!info) {
            info = QVUserInfo::create();
            QVUserInfo::setSharedInstance(info);
        }
        info->facebookRewardDate = "2026-01-01 10:00:00";
    }

    std::shared_ptr<QVFacebookManager> manager;
    std::shared_ptr<AccountEvents> events = std::make_shared<AccountEvents>();
    std::vector<std::string> queued;
};

// A server token is handed back only when it runs out within the refresh days: one second later it
// is used as it is; a date that does not parse counts as due.
TEST_F(SocialNetworkAccount, AServerTokenGoesBackOnlyWithinTheRefreshDays) {
    struct Case {
        std::string token, validUntil;
        bool submitted;
    };
    const double refresh = 7 * 86400.0;
    const std::vector<Case> cases{{"beyond", serverDate(now() + refresh + 1), false},
                                  {"at-the-edge", serverDate(now() + refresh), true},
                                  {"unreadable", "soon", true}};
    std::size_t claimed = 0;
    for (const auto& c : cases) {
        manager->close();
        QVFacebookManager::notifyDataDownloaded(accountReply(c.token, c.validUntil), 0);
        ASSERT_TRUE(runUntil([&] { return manager->isLoggedIn(); })) << c.token;
        EXPECT_EQ(manager->facebookAccount->accessToken, c.token);
        if (c.submitted) {
            const auto claims = waitForBodies(++claimed, "json_gateway", "\"method\":\"claim_login_reward\"");
            ASSERT_EQ(claims.size(), claimed) << c.token;
            EXPECT_NE(claims.back().find(R"("params":[")" + c.token + R"("])"), std::string::npos) << claims.back();
        }
    }
    // Sent in order: the later claims went out, the token beyond the window never did.
    EXPECT_TRUE(bodiesWith("json_gateway", "\"beyond\"").empty());
    EXPECT_EQ(bodiesWith("json_gateway", "claim_login_reward").size(), 2u);

    // While logged in a record opens nothing more.
    QVFacebookManager::notifyDataDownloaded(accountReply("another", serverDate(now())), 0);
    EXPECT_EQ(manager->facebookAccount->accessToken, "unreadable");

    // Logged out, a reply saying the player has an account asks for the record, whose token opens
    // the session (far from its expiry, it is used as it is).
    manager->close();
    QVPlayer::notifyDataDownloaded(Value(platform::Dictionary{{"has_facebook_account", Value(true)}}), 0);
    ASSERT_EQ(sent("get_facebook_account").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return manager->isLoggedIn(); }));
    EXPECT_EQ(manager->activeSession()->accessToken(), "server-token-1");
    EXPECT_EQ(bodiesWith("json_gateway", "claim_login_reward").size(), 2u);
}

// Without a reward date a log-in claims the connect reward (the plus amount floats); with one it
// exchanges the token, asking for the user's data only while no record is held.
TEST_F(SocialNetworkAccount, ALogInClaimsTheRewardOnceThenExchangesTheToken) {
    manager->login();
    manager->login();  // opening: nothing more
    const auto claims = sent("claim_login_reward");
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_NE(claims[0].find(R"("params":["local-token-1"])"), std::string::npos) << claims[0];
    EXPECT_EQ(QVLocalSocialNetworkClient::local().loginDialogsShown(), 1);
    ASSERT_TRUE(runUntil([&] { return events->logins == 1 && !events->floats.empty(); }));
    const auto& entries = events->floats[0]->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].find("format")->intValue(), 2);
    EXPECT_EQ(entries[0].find("value")->intValue(), 50);
    EXPECT_FALSE(events->floats[0]->targetView());
    manager->login();
    EXPECT_EQ(QVLocalSocialNetworkClient::local().loginDialogsShown(), 1) << "logged in: nothing";

    giveRewardDate();
    manager->close();
    manager->login();
    auto exchanges = sent("get_long_term_token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_NE(exchanges[0].find(R"("params":["local-token-2",true])"), std::string::npos) << exchanges[0];
    ASSERT_TRUE(runUntil([&] { return events->logins == 2; }));
    EXPECT_EQ(events->floats.size(), 1u) << "no reward for an exchange";

    control("DELETE", "requests");
    manager->close();
    manager->facebookAccount = QVFacebookAccount::create();
    manager->login();
    exchanges = sent("get_long_term_token");
    ASSERT_EQ(exchanges.size(), 1u);
    EXPECT_NE(exchanges[0].find(R"("params":["local-token-3",false])"), std::string::npos) << exchanges[0];
}

// A refused claim logs the link out; the server's logout closes the session and drops the record;
// a logout while logged out sends nothing.
TEST_F(SocialNetworkAccount, ARefusedClaimLogsOutAndTheLogoutClosesTheSession) {
    manager->logout();
    control("POST", "replies", R"({"service": "facebook.facebook", "method": "claim_login_reward",
        "reply": {"success": false, "reason": "FACEBOOK_TOKEN_INVALID"}})");
    manager->facebookAccount = QVFacebookAccount::create();
    manager->login();
    ASSERT_EQ(sent("claim_login_reward").size(), 1u);
    ASSERT_EQ(sent("logout").size(), 1u) << "only the one after the refusal";
    ASSERT_TRUE(runUntil([&] { return events->logouts == 1; }));
    EXPECT_FALSE(manager->isLoggedIn());
    EXPECT_FALSE(manager->facebookAccount);
    EXPECT_FALSE(manager->activeSession());
    EXPECT_EQ(events->logins, 0);
}

// The client's errors: a cancelled dialog only logs; another error shows the client's message, or
// the general one; a refused stored log-in asks for a new one; goal posts go to the game's path.
TEST_F(SocialNetworkAccount, ClientErrorsShowTheirMessageAndARefusedLogInQueuesTheRelogin) {
    auto& client = QVLocalSocialNetworkClient::local();
    client.queueOutcome(QVLocalSocialNetworkClient::Outcome::Cancelled);
    manager->login();
    ASSERT_TRUE(runUntil([&] { return logged("user cancelled login"); }));
    EXPECT_FALSE(shown<QVErrorPopup>());

    client.queueOutcome(QVLocalSocialNetworkClient::Outcome::OtherError);
    manager->login();
    ASSERT_TRUE(runUntil([&] { return shown<QVErrorPopup>() != nullptr; }));
    EXPECT_EQ(shown<QVErrorPopup>()->errorString(), "Error. Please try again later.");
    shown<QVErrorPopup>()->hide();
    QVSocialNetworkError told;
    told.shouldNotifyUser = true;
    told.userMessage = "%@ %n";
    manager->handleFBError(told);
    EXPECT_EQ(shown<QVErrorPopup>()->errorString(), "Error. %@ %n") << "the message as a value";
    shown<QVErrorPopup>()->hide();
    settle();

    manager->close();
    client.queueOutcome(QVLocalSocialNetworkClient::Outcome::ReopenSession);
    QVFacebookManager::notifyDataDownloaded(accountReply("stale", serverDate(now() + 30 * 86400.0)), 0);
    ASSERT_TRUE(runUntil([&] { return std::count(queued.begin(), queued.end(), "QVFacebookReloginPopup") == 1; }));
    EXPECT_EQ(std::count(queued.begin(), queued.end(), "QVFacebookReloginPopup"), 1);

    // Logged in: the first goal post writes the switch and posts.
    manager->close();
    manager->login();
    ASSERT_TRUE(runUntil([&] { return manager->isLoggedIn(); }));
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(QVFacebookManager::kPostEnabledKey));
    manager->postGoalCompletedWithAction("conquer", "goal-7", "goal");
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey(QVFacebookManager::kPostEnabledKey));
    ASSERT_EQ(client.posts().size(), 1u);
    EXPECT_EQ(client.posts()[0].graphPath, "me/korvane:conquer");
    EXPECT_EQ(client.posts()[0].object, (platform::Dictionary{{"goal", Value("goal-7")}}));
    manager->testPost();
    ASSERT_EQ(client.posts().size(), 2u);
    EXPECT_EQ(client.posts()[1].graphPath, "me/korvane:complete");
    EXPECT_EQ(client.posts()[1].object, (platform::Dictionary{{"goal", Value(QVFacebookManager::applicationId())}}));
    EXPECT_FALSE(QVFacebookManager::applicationId().empty()) << "from the bundle";
    client.queueOutcome(QVLocalSocialNetworkClient::Outcome::ReopenSession);
    manager->postGoalCompletedWithAction("conquer", "goal-8", "goal");
    ASSERT_TRUE(runUntil([&] { return std::count(queued.begin(), queued.end(), "QVFacebookReloginPopup") == 2; }));
    platform::UserDefaults::standard().setBool(QVFacebookManager::kPostEnabledKey, false);
    manager->postGoalCompletedWithAction("conquer", "goal-9", "goal");
    EXPECT_EQ(client.posts().size(), 2u) << "switched off";
}

// The popups: the log-in offer while the reward was never claimed, the relog-in only with a reward
// date while logged out; both close when a log-in goes through, neither asks with the feature off.
TEST_F(SocialNetworkAccount, ThePopupsAskOnlyWhenTheyShouldAndCloseOnALogIn) {
    EXPECT_TRUE(QVFacebookLoginPopup::shouldShowLoginPopup());
    EXPECT_FALSE(QVFacebookReloginPopup::shouldShowLoginPopup());
    auto popup = QVFacebookLoginPopup::create();
    popup->show();
    settle();
    ASSERT_TRUE(popup->freeGoldLabel);
    EXPECT_EQ(popup->freeGoldLabel->title(), "50 FREE GOLD!");
    auto login = named(*popup->view(), "login");
    ASSERT_TRUE(login);
    tap(*login);
    ASSERT_EQ(sent("claim_login_reward").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return !popup->isOpen(); }));

    giveRewardDate();
    EXPECT_FALSE(QVFacebookLoginPopup::shouldShowLoginPopup());
    EXPECT_FALSE(QVFacebookReloginPopup::shouldShowLoginPopup()) << "logged in";
    manager->close();
    EXPECT_TRUE(QVFacebookReloginPopup::shouldShowLoginPopup());
    auto relogin = QVFacebookReloginPopup::create();
    relogin->show();
    settle();
    tap(*named(*relogin->view(), "confirm"));
    ASSERT_EQ(sent("get_long_term_token").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return !relogin->isOpen(); }));

    props()->enableFacebookConnect = false;
    manager->close();
    EXPECT_FALSE(QVFacebookLoginPopup::shouldShowLoginPopup());
    EXPECT_FALSE(QVFacebookReloginPopup::shouldShowLoginPopup());
    QVFacebookManager::notifyDataDownloaded(accountReply("ignored", "soon"), 0);
    EXPECT_FALSE(manager->facebookAccount) << "records are ignored with the feature off";
    props()->enableFacebookConnect = true;
}

// Sharing a commander: logged out, the share button logs in (the claim floats "+50"); logged in it
// asks, then keeps one picture with the overlay down again. The settings then log out.
TEST_F(SocialNetworkAccount, SharingACommanderLogsInThenPostsItsPictureAndTheSettingsLogOut) {
    auto commander = QVCommander::commanderWithId(12, "1001");
    ASSERT_TRUE(commander);
    auto menu = QVManageCommanderMenu::initWithCommander(commander, nullptr);
    menu->show();
    settle();
    ASSERT_FALSE(menu->shareFacebookButton->isHidden());
    tap(*menu->shareFacebookButton);
    const auto claims = sent("claim_login_reward");
    ASSERT_EQ(claims.size(), 1u);
    EXPECT_NE(claims[0].find(R"("params":["local-token-1"])"), std::string::npos) << claims[0];
    ASSERT_TRUE(runUntil([&] { return !events->floats.empty(); }));
    ASSERT_EQ(events->floats[0]->entries().size(), 1u);
    EXPECT_EQ(events->floats[0]->entries()[0].find("value")->intValue(), 50);
    EXPECT_FALSE(shown<QVGenericConfirmationDialog>()) << "the log-in only";

    auto blocking = QVBlockingViewController::blockingViewController();
    ASSERT_TRUE(blocking);
    const auto blocks = blocking->blockCount();
    tap(*menu->shareFacebookButton);
    settle();
    auto confirm = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(confirm);
    tap(*confirm->yesButton);
    auto& client = QVLocalSocialNetworkClient::local();
    ASSERT_TRUE(runUntil([&] {
        game.env.clock->advance(0.25);  // the second picture is taken a second later on the loop's clock
        return client.photos().size() == 1 && blocking->blockCount() == blocks;
    }));
    EXPECT_GT(client.photos()[0].pixelWidth, 0);
    settle();
    auto done = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(done);
    EXPECT_EQ(done->params().find("body_text")->string(), "Successfully posted to facebook");
    done->hide();
    menu->hide();
    settle();

    auto settings = QVSettingsMenu::create();
    settings->show();
    settle();
    ASSERT_FALSE(settings->facebookButton->isHidden());
    EXPECT_EQ(settings->facebookButton->title(), "LOG OUT OF FACEBOOK");
    control("DELETE", "requests");
    tap(*settings->facebookButton);
    settle();
    auto ask = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(ask);
    EXPECT_EQ(ask->params().find("body_text")->string(), "Log out of Facebook?");
    tap(*ask->yesButton);
    ASSERT_EQ(sent("logout").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return events->logouts == 1; }));
    EXPECT_EQ(settings->facebookButton->title(), "LOG IN TO FACEBOOK");
    EXPECT_FALSE(manager->isLoggedIn());
}

}  // namespace
