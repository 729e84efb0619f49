// The install report and the ads glue after a real log-in against the development server: the
// report an activation sends is recorded there and its token checks out with the shared secret;
// the gold store's watch-video row, tapped through the window, plays the local client's video and
// the finished ad asks the server for one sync, changing no gold here.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVAdsCells.h"
#include "game/commerce/QVAdsManager.h"
#include "game/commerce/QVGameMarketing.h"
#include "game/commerce/QVGoldStore.h"
#include "game/commerce/marketing/TazlinMarketing.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVConnectionManager.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVPopupManager.h"
#include "kit/XKSession.h"
#include "platform/Encodings.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "qv/build_settings.h"
#include "services/RGServerResult.h"

using namespace logintest;
using Json = nlohmann::json;

namespace {

// Runs the install report and a rewarded video through a logged-in game and checks what the
// development server recorded. Each test calls logIn first, which waits for the log-in and then
// for the connection manager to become idle. The recorded requests are cleared just before the
// step under test, so the counts belong to that step alone. The report arrives as a
// percent-encoded form field, which the decoder here turns back into JSON so that the token can be
// computed again. Much of the state is process-wide, so the fixture resets it on both sides of a
// test.
std::string percentDecode(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size()) {
            out.push_back(static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

class MarketingAdsEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        // Server replies carry real time, so the game's clock is set to the system's before the
        // log-in.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        // The marketing client remembers in the user defaults that it has run. A leftover value
        // would make the first report say that this is not its first run.
        platform::UserDefaults::resetStandard();
        QVGame::registerModelReceivers();
        QVUserInfo::registerClasses();
        QVUserInfo::installMetadataHandlers();
        qvRegisterScreenClasses();
        // Cleared before the log-in, so that a started ads client later in the test can be
        // credited to that log-in.
        QVAdsManager::sharedInstance()->resetForTesting();
        setUpWindow({"GameDialogs.json", "HUD.json", "Stores.json", "Periphery.json", "WidgetsButtons.json"});
        ASSERT_FALSE(HasFatalFailure());
        window->makeKeyWindow();
        hooks_ = QVGameHooks::install(gameObject);
    }
    void TearDown() override {
        TazlinMarketing::terminate();
        QVAdsManager::sharedInstance()->resetForTesting();
        // The game object lets go of the connection manager before the fixture drops its own
        // reference.
        gameObject->useConnectionManager(nullptr);
        connection_.reset();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        // These hooks are static and outlive the fixture, so they are emptied before the window
        // and the model go.
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVMetadataHost::appStoreUrlSource() = {};
        tearDownWindow();
        hooks_.reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        // Removes the run mark that an accepted report leaves behind, so the next test starts as a
        // first run.
        platform::UserDefaults::resetStandard();
    }
    // A failed ASSERT in here returns from this helper only, so callers check HasFatalFailure
    // before going on. The connection manager is started after the log-in has been reported and
    // startup is marked complete.
    void logIn() {
        login_ = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        RGGameInformation::sharedInstance()->setIsStartupComplete(true);
        connection_ = QVConnectionManager::create(timers, platform::Reachability::create(true));
        gameObject->useConnectionManager(connection_);
        connection_->startWithDelegate(nullptr);
        ASSERT_TRUE(runUntil([&] { return connection_->state() == QVConnectionManager::IDLE; }));
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<QVLoginController> login_;
    std::shared_ptr<QVConnectionManager> connection_;
};

TEST_F(MarketingAdsEndToEnd, AnActivationsReportIsRecordedWithAValidToken) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    // The log-in has sent requests of its own; clearing the record lets the test demand exactly
    // one report.
    control("DELETE", "requests");
    // As the application shell does: the build's keys at process entry, the client at activation.
    QVGameMarketing::setMarketingSDKGameKey(qv::build::kMarketingGameKey);
    QVGameMarketing::setMarketingSDKGameSecretKey(qv::build::kMarketingSecretKey);
    QVGameMarketing::initializeMarketingSDK();
    // Only a 200 marks the client as run: the server accepted the token.
    ASSERT_TRUE(runUntil([] { return TazlinMarketing::hasRun(); })) << "the server answered 200";
    const auto reports = bodiesWith("index.php/ostrivel/marketing");
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_EQ(reports[0].rfind("data=", 0), 0u);
    // The 5 skips "data=". Parsing without exceptions turns a malformed body into a value that is
    // no object, so the next check can print the body instead of the test ending in a throw.
    const Json envelope = Json::parse(percentDecode(reports[0].substr(5)), nullptr, false);
    ASSERT_TRUE(envelope.is_object()) << reports[0];
    // The payload is a string holding JSON, not a nested object. The token covers that exact text,
    // so it is hashed as received; writing the parsed JSON out again could change its bytes.
    const std::string payloadText = envelope["payload"].get<std::string>();
    EXPECT_EQ(envelope["token"], platform::stringSHA256(payloadText + qv::build::kMarketingSecretKey));
    const Json payload = Json::parse(payloadText);
    EXPECT_EQ(payload["game_public_key"], qv::build::kMarketingGameKey);
    EXPECT_EQ(payload["is_sdk_first_run"], true);
    EXPECT_EQ(payload["tazlin_device_id"], XKSession::sharedSession().velmoroUuid());

    // The next activation reports the client's first run as over.
    TazlinMarketing::terminate();
    // Terminating drops the client but not its stored run mark, and the keys given to
    // QVGameMarketing are not set again.
    QVGameMarketing::initializeMarketingSDK();
    // The search text is the escaped form of is_sdk_first_run\":false; the backslash is there
    // because the payload is a string inside the envelope. The first report is still on record, so
    // two bodies are awaited.
    EXPECT_FALSE(waitForBodies(2, "index.php/ostrivel/marketing", "is_sdk_first_run%5C%22%3Afalse").empty());
}

TEST_F(MarketingAdsEndToEnd, TheWatchVideoRowAsksTheServerForOneSync) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    auto ads = QVAdsManager::sharedInstance();
    ASSERT_TRUE(ads->initialized()) << "the log-in starts the ads client";
    // The campaign arrives some time after the client has started, and the store row depends on
    // it.
    ASSERT_TRUE(runUntil([&] { return ads->campaignInfo() && ads->campaignInfo()->campaignAvailable(); }));
    auto props = QVSharedGameProperties::sharedInstance();
    ASSERT_TRUE(props);
    props->enableOfferwall = true;
    props->offerwallUnlockLevel = 1;

    auto store = QVGoldStoreMenu::init();
    store->show();
    settle();
    // The store's own requests (sales, bundles) rebuild its rows when their replies come in: the row
    // is looked up afresh until it stands, and tapped before the loop turns again.
    std::shared_ptr<QVWatchVideoCell> cell;
    ASSERT_TRUE(runUntil([&] {
        int row = -1;
        for (std::size_t i = 0; i < store->commerceProducts.size(); ++i)
            if (store->commerceProducts[i].kind == QVGoldStoreMenu::kWatchVideo) row = static_cast<int>(i);
        if (row < 0) return false;
        // A table hands out cells for visible rows, so the row is scrolled into view and laid out
        // before its cell is requested.
        store->tableView->scrollToRow({0, row}, platform::ui::ScrollPosition::Top, false);
        store->tableView->layoutIfNeeded();
        cell = std::dynamic_pointer_cast<QVWatchVideoCell>(store->tableView->cellForRow({0, row}));
        return cell && cell->packageNameLabel;
    })) << "a campaign is available: the watch-video row is listed";

    const auto goldBefore = QVUtilsCommon::gold();
    // Stays -1 if the finish event never comes, so the later comparison fails in that case too.
    // The gold is read inside the event, before a reply to the sync could change it.
    std::int64_t goldAtFinish = -1;
    auto token = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener([&](const std::shared_ptr<QVEvent>&) { goldAtFinish = QVUtilsCommon::gold(); }, token,
                                                     QVMsgAdsDidFinishWatchAdEvent::kType);
    // Earlier syncs must not count as the one the finished ad asks for.
    control("DELETE", "requests");
    tap(*cell);
    ASSERT_FALSE(waitForBodies(1, "json_gateway", "\"method\":\"sync\"").empty()) << "the finished ad asks for a sync";
    EXPECT_EQ(goldAtFinish, goldBefore) << "the glue credits nothing itself";
    // The loop runs on until nothing is left to do, so a second sync sent a little later would
    // show up in the count.
    game.env.loop->runUntilIdle();
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"sync\"").size(), 1u);
    store->hide();
}

}  // namespace
