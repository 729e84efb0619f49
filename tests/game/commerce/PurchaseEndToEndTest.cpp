// A purchase after a real log-in against the development server, started as a store row starts it,
// over the local store: the product check and the redemption the server gets, the blocking
// spinner by pixels while the redemption is held at the server and gone once it is answered, the
// gold credited in the model; a failed payment's alert tapped away through the window.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <regex>
#include <string>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/core/QVUtilsCommon.h"
#include "game/records/QVUserInfo.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/ui/QVBlockingViewController.h"
#include "kit/coding/XKEncoder.h"
#include "platform/Encodings.h"
#include "platform/Store.h"
#include "platform/ui/AlertView.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"

using namespace logintest;
using Json = nlohmann::json;

namespace {

class PurchaseEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        // The server stamps its replies with the real time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        QVUserInfo::registerClasses();
        QVUserInfo::installMetadataHandlers();
        setUpWindow({"GameDialogs.json"});
        ASSERT_FALSE(HasFatalFailure());
        window->makeKeyWindow();
        // As the game sets itself up: its alerts and presenter, and the blocking layer over all others.
        hooks_ = QVGameHooks::install(gameObject);
        overlay_ = QVBlockingViewController::blockingViewController();
        QVCommandHost::blockingOverlay() = overlay_;
        window->addSubview(overlay_->view());
    }
    void TearDown() override {
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        while (overlay_ && overlay_->isBlocking()) overlay_->unblock();
        if (overlay_) overlay_->view()->removeFromSuperview();
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVMetadataHost::appStoreUrlSource() = {};
        tearDownWindow();
        hooks_.reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }

    // The one command of that method among the gateway's recorded batches, as JSON.
    Json sentCommand(const std::string& method) {
        Json found;
        for (const auto& body : bodiesWith("json_gateway", "\"method\":\"" + method + "\"")) {
            const Json batch = Json::parse(body, nullptr, false);
            if (!batch.is_array() || batch.empty() || !batch.back().is_array()) continue;
            for (const auto& c : batch.back())
                if (c.value("method", "") == method) found = c;
        }
        return found;
    }
    int held() {
        const Value v = control("GET", "held");
        return v.isDictionary() ? static_cast<int>(v["held"].intValue()) : -1;
    }
    // The bright pixels of the spinner's place, the middle of the screen.
    int spinnerPixels() {
        const auto pixels = draw();
        int n = 0;
        for (int y = kHeight / 2 - 20; y < kHeight / 2 + 20; ++y)
            for (int x = kWidth / 2 - 20; x < kWidth / 2 + 20; ++x) {
                const RGB c = at(pixels, x, y);
                n += std::max({c.r, c.g, c.b}) > 150 ? 1 : 0;
            }
        return n;
    }
    std::int64_t gold() const {
        const auto info = QVUserInfo::sharedInstance();
        return info ? info->hardCurrency : -1;
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<QVBlockingViewController> overlay_;
};

}  // namespace

TEST_F(PurchaseEndToEnd, APurchaseIsCheckedRedeemedWithTheSpinnerUpAndCreditedAndAFailedOneSaysOops) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    const std::int64_t before = gold();
    ASSERT_GE(before, 0);
    EXPECT_EQ(spinnerPixels(), 0) << "nothing blocks before the purchase";

    control("DELETE", "requests");
    control("POST", "faults", R"({"command": "iap.purchase.redeem_ios", "kind": "stall"})");
    QVGame::buyProduct("qv.gold.1000");
    ASSERT_TRUE(runUntil([&] { return held() == 1; })) << "the redemption reaches the server";

    const Json check = sentCommand("check_can_buy_iap_item");
    EXPECT_EQ(check["params"], Json::array({"qv.gold.1000"})) << check.dump();
    const Json redeem = sentCommand("redeem_ios");
    ASSERT_TRUE(redeem["params"].is_array() && redeem["params"].size() == 6u) << redeem.dump();
    const Json& p = redeem["params"];
    const std::string date = p[4].is_string() ? p[4].get<std::string>() : std::string();
    EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"))) << date;
    // The store's receipt for that very transaction.
    const std::string id = platform::LocalStore::shared()->ledger().at(0).first;
    EXPECT_EQ(p[0], platform::base64String(R"({"product_id":"qv.gold.1000","purchase_date":")" + date +
                                          R"(","store":"local","transaction_id":")" + id + R"("})"));
    EXPECT_EQ(p[1], 1150);
    EXPECT_EQ(p[2], "qv.gold.1000");
    EXPECT_EQ(p[3], id);
    EXPECT_EQ(p[5], (Json{{"success", true}, {"can_buy", true}})) << "the product check's reply";

    EXPECT_TRUE(overlay_->isBlocking());
    EXPECT_GT(spinnerPixels(), 20) << "the spinner while the server holds the redemption";
    EXPECT_EQ(gold(), before);

    control("POST", "release");
    ASSERT_TRUE(runUntil([&] { return !overlay_->isBlocking() && platform::PaymentQueue::defaultQueue().transactions().empty(); }));
    EXPECT_EQ(spinnerPixels(), 0) << "gone once redeemed";
    EXPECT_EQ(gold(), before + 1150);

    // A payment the store refuses: "Oops!", dismissed by a tap on its button.
    ASSERT_TRUE(platform::LocalStore::shared()->setControl(platform::Dictionary{{"default", platform::Value("failed_other")}}));
    QVGame::buyProduct("qv.gold.1000");
    ASSERT_TRUE(runUntil([&] { return window->visibleAlert() != nullptr; }));
    auto alert = window->visibleAlert();
    EXPECT_EQ(alert->title(), "Oops!");
    EXPECT_EQ(alert->message(), "Your transaction didn't go through.  Please try again!");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    tap(*alert->buttonView(0));
    EXPECT_FALSE(window->visibleAlert());
    EXPECT_TRUE(platform::PaymentQueue::defaultQueue().transactions().empty()) << "the failure is finished";
    EXPECT_FALSE(overlay_->isBlocking());
    EXPECT_EQ(gold(), before + 1150);
}
