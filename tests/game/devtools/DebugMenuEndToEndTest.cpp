// The developer's menu after a real log-in against the development server: opened by class name as
// the HUD's hidden button does, its super-size sends the admin methods one after the other in their
// order with escaped forms, under the blocking overlay, then a sync; the delayed syncs follow each
// tap by 5 s of the loop's clock; the user switcher numbers its grid down the columns and marks
// the override in use.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVGameRestart.h"
#include "game/core/QVUtilsCommon.h"
#include "game/devtools/QVDebugMenu.h"
#include "game/hud/QVHUD.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVConnectionManager.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKLabel.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/ui/TextField.h"
#include "services/RGServerResult.h"

using namespace logintest;

namespace {

// Each test gets the game around the menu: model, window, hooks, and a blocking overlay laid into
// the window. Tests which send requests call logIn() themselves; the user switcher test works
// without it.
class DebugMenuEndToEnd : public MenuWindowTest {
protected:
    // An ASSERT inside a helper leaves only the helper, so SetUp asks HasFatalFailure() before it
    // uses what the helper made.
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        platform::UserDefaults::resetStandard();
        QVGame::registerModelReceivers();
        QVUserInfo::registerClasses();
        QVUserInfo::installMetadataHandlers();
        qvRegisterScreenClasses();
        setUpWindow({"GameDialogs.json", "HUD.json", "DebugMenus.json", "WidgetsButtons.json"});
        ASSERT_FALSE(HasFatalFailure());
        window->makeKeyWindow();
        hooks_ = QVGameHooks::install(gameObject);
        overlay_ = QVBlockingViewController::blockingViewController();
        window->addSubview(overlay_->view());
        // Choosing a user ends in a game restart; counting the calls instead lets the test go on
        // with the same menu.
        qvGameRestartHandler() = [this] { ++restarts_; };
    }
    void TearDown() override {
        // The handler holds this fixture's pointer, so it is taken out before the fixture goes
        // away.
        qvGameRestartHandler() = {};
        while (overlay_ && overlay_->isBlocking()) overlay_->unblock();
        if (overlay_) overlay_->view()->removeFromSuperview();
        gameObject->useConnectionManager(nullptr);
        connection_.reset();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVMetadataHost::appStoreUrlSource() = {};
        tearDownWindow();
        hooks_.reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        // The user switcher test writes this key into the standard defaults; left there, it could
        // reach a later test.
        platform::UserDefaults::standard().removeObject("override_udid");
        platform::UserDefaults::resetStandard();
    }
    // Goes from the log-in to an idle connection manager. The manager is started only once the
    // game object's told count has risen and startup is marked complete, and the wait for IDLE
    // matters because it syncs only from that state.
    void logIn() {
        login_ = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        RGGameInformation::sharedInstance()->setIsStartupComplete(true);
        connection_ = QVConnectionManager::create(timers, platform::Reachability::create(true));
        gameObject->useConnectionManager(connection_);
        connection_->startWithDelegate(nullptr);
        ASSERT_TRUE(runUntil([&] { return connection_->state() == QVConnectionManager::IDLE; }));
    }
    // The menu as the HUD's debug button opens it: by class name.
    std::shared_ptr<QVDebugMenu> openMenu() {
        // Kept in a member so that the HUD outlives this call while its menu is open.
        hud_ = QVHUDViewController::create();
        hud_->view();
        hud_->didTapDebugMenuButton();
        settle();
        return shown<QVDebugMenu>();
    }
    // Recorded requests as "method body" of the admin methods, and where the first sync came.
    struct Sent {
        std::vector<qvdebug::AdminRequest> admin;
        // Positions in the list of recorded requests; -1 stands for none seen.
        long lastAdmin = -1, firstSyncAfter = -1;
    };
    // Walks the server's record in order, counting every request so that positions can be
    // compared. The first sync after an admin method is kept while lastAdmin goes on moving:
    // admin, sync, admin gives firstSyncAfter 1 and lastAdmin 2, so a sync sent too early shows as
    // the smaller number.
    Sent sent() {
        Sent s;
        long at = 0;
        for (const Value& r : requests()) {
            const std::string path = r["path"].stringValue();
            const std::string prefix = "/index.php/admin/";
            if (path.rfind(prefix, 0) == 0) {
                s.admin.push_back({path.substr(prefix.size()), r["body"].stringValue()});
                s.lastAdmin = at;
            } else if (path.find("json_gateway") != std::string::npos && r["body"].stringValue().find("\"method\":\"sync\"") != std::string::npos &&
                       s.firstSyncAfter < 0 && s.lastAdmin >= 0) {
                s.firstSyncAfter = at;
            }
            ++at;
        }
        return s;
    }
    int syncs() { return static_cast<int>(bodiesWith("json_gateway", "\"method\":\"sync\"").size()); }
    // Moves the clock and lets the loop run what has become due, so a timer's effects have begun
    // when it returns.
    void advance(double seconds) {
        game.env.clock->advance(seconds);
        game.env.loop->runUntilIdle();
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<QVBlockingViewController> overlay_;
    std::shared_ptr<QVLoginController> login_;
    std::shared_ptr<QVConnectionManager> connection_;
    std::shared_ptr<QVHUDViewController> hud_;
    int restarts_ = 0;
};

TEST_F(DebugMenuEndToEnd, SuperSizeSendsTheAdminMethodsInOrderThenSyncs) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    auto menu = openMenu();
    ASSERT_TRUE(menu) << "the HUD's debug button opens the menu by class name";
    ASSERT_TRUE(menu->superSizeMeButton && menu->superSizeMeLabel);
    ASSERT_TRUE(menu->playerIdLabel);
    EXPECT_EQ(menu->playerIdLabel->title().rfind("PLAYER ID: " + QVPlayer::localPlayer()->playerId(), 0), 0u);
    // Empties the server's record, so that the log-in's own requests do not count below.
    control("DELETE", "requests");

    tap(*menu->superSizeMeButton);
    EXPECT_TRUE(overlay_->isBlocking()) << "the overlay is up while the requests are out";
    EXPECT_EQ(menu->superSizeMeLabel->superview(), overlay_->view()) << "the label shows over the overlay";
    ASSERT_TRUE(runUntil([&] { return !overlay_->isBlocking(); }));
    EXPECT_FALSE(menu->superSizeMeLabel->superview()) << "the label is taken away at the end";
    ASSERT_TRUE(runUntil([&] { return sent().firstSyncAfter >= 0; })) << "a sync follows the last admin method";

    // The expected list comes from superSizeRequests(), whose order and values the DebugMenuForms
    // tests pin; here it is held against what reached the server.
    const auto expected = qvdebug::superSizeRequests(QVPlayer::localPlayer()->playerId(), QVPlayer::localPlayer()->playerName(), QVUserInfo::userId());
    const Sent s = sent();
    ASSERT_EQ(s.admin.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(s.admin[i].method, expected[i].method) << i;
        EXPECT_EQ(s.admin[i].body, expected[i].body) << i;
    }
    EXPECT_GT(s.firstSyncAfter, s.lastAdmin);
}

// Clock times from the first tap: the second tap is at 1.0, the check for silence at 4.9, the
// first sync due at 5.0 and seen at 5.1, the second due at 6.0 and seen at 6.1. One sync per tap
// means that a second tap neither restarts nor replaces the first one's wait.
TEST_F(DebugMenuEndToEnd, EachDelayedSyncFollowsItsTapByFiveSeconds) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    auto menu = openMenu();
    ASSERT_TRUE(menu && menu->playerSyncButton);
    control("DELETE", "requests");
    tap(*menu->playerSyncButton);
    advance(1.0);
    tap(*menu->playerSyncButton);
    advance(3.9);
    // The condition never holds, so the loop simply runs for 0.3 and a sync sent too early would
    // have time to arrive.
    game.env.loop->runUntil([] { return false; }, 0.3);
    EXPECT_EQ(syncs(), 0) << "nothing before 5 s";
    advance(0.2);
    EXPECT_EQ(waitForBodies(1, "json_gateway", "\"method\":\"sync\"").size(), 1u) << "the first tap's, 5 s on";
    // The manager syncs only when idle: the first sync's reply is in before the second is due.
    ASSERT_TRUE(runUntil([&] { return connection_->state() == QVConnectionManager::IDLE; }));
    advance(1.0);
    EXPECT_EQ(waitForBodies(2, "json_gateway", "\"method\":\"sync\"").size(), 2u) << "the second tap's";
}

TEST_F(DebugMenuEndToEnd, TheUserSwitcherNumbersItsGridDownTheColumnsAndStoresTheChoice) {
    // Set before the menu is made, so that it opens with button 5 as the current one.
    platform::UserDefaults::standard().setString("override_udid", "5");
    auto switcher = std::dynamic_pointer_cast<QVDebugSwitchUserMenu>(qvShowMenuNamed("QVDebugSwitchUserMenu"));
    ASSERT_TRUE(switcher);
    settle();
    const auto rows = static_cast<int>(switcher->buttonGridRows);
    const auto& buttons = switcher->userButtons();
    ASSERT_EQ(static_cast<int>(buttons.size()), static_cast<int>(switcher->buttonGridCols) * rows);
    // With a single row, button 2 would stand in the next column and the checks below would not
    // hold.
    ASSERT_GE(rows, 2);
    // Button 2 is under button 1; button rows + 1 starts the next column.
    const auto byNumber = [&](int n) { return buttons[static_cast<std::size_t>(n - 1)]; };
    EXPECT_EQ(byNumber(1)->tag(), 1);
    EXPECT_EQ(byNumber(2)->frame().x, byNumber(1)->frame().x);
    EXPECT_GT(byNumber(2)->frame().y, byNumber(1)->frame().y);
    EXPECT_GT(byNumber(rows + 1)->frame().x, byNumber(1)->frame().x);
    EXPECT_EQ(byNumber(rows + 1)->frame().y, byNumber(1)->frame().y);
    // Exactly one numbered button carries the current look, the one whose number is the stored
    // override; the default user's button must not carry it while an override is set.
    for (const auto& b : buttons)
        EXPECT_EQ(b->configurationName(), b->tag() == 5 ? QVDebugSwitchUserMenu::kCurrentButtonConfiguration : QVDebugSwitchUserMenu::kButtonConfiguration)
            << b->tag();
    EXPECT_NE(switcher->defaultUserButton->configurationName(), QVDebugSwitchUserMenu::kCurrentButtonConfiguration);
    ASSERT_TRUE(switcher->infoLabel);
    EXPECT_EQ(switcher->infoLabel->title(), "Your current user is : User 5");

    // The typed id: an empty entry changes nothing, another is stored and restarts the game.
    switcher->didTapCustomUserButton();
    ASSERT_TRUE(switcher->customAlert());
    settle();
    ASSERT_TRUE(switcher->customAlert()->buttonView(0));
    tap(*switcher->customAlert()->buttonView(0));
    EXPECT_EQ(restarts_, 0);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("override_udid"), "5");
    switcher->didTapCustomUserButton();
    switcher->customAlert()->textFieldAtIndex(0)->setText("77");
    settle();
    tap(*switcher->customAlert()->buttonView(0));
    // restarts_ is a running total from here: typed id 1, numbered button 2, default user 3.
    EXPECT_EQ(restarts_, 1);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("override_udid"), "77");

    // A numbered button, then the default user.
    tap(*byNumber(3));
    EXPECT_EQ(restarts_, 2);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey("override_udid"), "3");
    switcher->didTapDefaultUserButton();
    EXPECT_EQ(restarts_, 3);
    // Choosing the default user removes the key; it does not store an empty or zero id.
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey("override_udid"));
}

}  // namespace
