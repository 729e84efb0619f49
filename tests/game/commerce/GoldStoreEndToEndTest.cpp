// The gold store after a real log-in against the development server, over the local store: with a
// 20 % gold sale answered, the store opened as the HUD's add-gold button opens it lists the starter
// bundle under the sale's key; its buy button, tapped through the window, checks and redeems that
// key with the bundle's amount once, reports the sale's price to the ad tracking and floats the
// purchase with its sound. The limited-time offer shows the starter bundle's group as tabs; the second
// tab's bundle is checked, bought after the offer hid, redeemed once and floated.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVGoldStore.h"
#include "game/commerce/QVLimitedTimeBundleMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVRowSupport.h"
#include "game/data/XKCommerceProduct.h"
#include "game/hud/QVBaseHUD.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVExternalServices.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Store.h"

using namespace logintest;
using Json = nlohmann::json;

namespace {

class GoldStoreEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        QVUserInfo::registerClasses();
        QVUserInfo::installMetadataHandlers();
        // Every screen class, so that the layouts' tables and buttons are made as the game makes them.
        qvRegisterScreenClasses();
        setUpWindow({"GameDialogs.json", "Stores.json", "Chat.json", "Periphery.json", "BuildingMenus.json", "WidgetsButtons.json"});
        ASSERT_FALSE(HasFatalFailure());
        window->makeKeyWindow();
        hooks_ = QVGameHooks::install(gameObject);
        overlay_ = QVBlockingViewController::blockingViewController();
        QVCommandHost::blockingOverlay() = overlay_;
        window->addSubview(overlay_->view());
        QVAbstractAudio::setAudioClass(sounds);
    }
    void TearDown() override {
        QVAbstractAudio::setAudioClass(nullptr);
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        QVCommerceBundle::resetForTesting();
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
    static int rowOf(const QVGoldStoreMenu& store, const std::string& key) {
        for (std::size_t i = 0; i < store.commerceProducts.size(); ++i)
            if (store.commerceProducts[i].product && store.commerceProducts[i].product->appStoreKey() == key) return static_cast<int>(i);
        return -1;
    }
    std::int64_t gold() const {
        const auto info = QVUserInfo::sharedInstance();
        return info ? info->hardCurrency : -1;
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<QVBlockingViewController> overlay_;
};

TEST_F(GoldStoreEndToEnd, TheStarterBundleIsBoughtUnderTheSaleKeyAndRedeemedOnce) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    const double now = qvrow::serverNow();
    giveReply("start.game", "get_sales_info",
              R"({"sale_info": {"discount": 20, "start_date": )" + std::to_string(static_cast<std::int64_t>(now) - 60) +
                  R"(, "end_date": )" + std::to_string(static_cast<std::int64_t>(now) + 3600) + "}}");
    control("DELETE", "requests");

    // As the HUD's add-gold button opens it.
    auto store = std::dynamic_pointer_cast<QVGoldStoreMenu>(qvShowMenuNamed("QVGoldStoreMenu"));
    ASSERT_TRUE(store);
    const std::string key = "qv.bundle.starter.sale.20";
    ASSERT_TRUE(runUntil([&] { return rowOf(*store, key) >= 0; })) << "the sale and the bundles answered";
    settle();
    const int row = rowOf(*store, key);
    store->tableView->scrollToRow({0, row}, platform::ui::ScrollPosition::Top, false);
    settle();
    draw();
    auto cell = std::dynamic_pointer_cast<QVGoldStoreBundleCell>(store->tableView->cellForRow({0, row}));
    ASSERT_TRUE(cell && cell->buyButton && cell->usdSaleCostLabel)
        << "row " << row << " of " << store->commerceProducts.size() << ", visible " << store->tableView->visibleCells().size() << ", loaded " << store->isViewLoaded() << ", in window "
        << (store->isViewLoaded() && store->view()->window() != nullptr) << ", table " << store->tableView->frame().width << "x"
        << store->tableView->frame().height << ", open " << store->isOpen();
    EXPECT_TRUE(cell->usdSaleCostLabel->isHidden()) << "the starter bundle cannot be on sale: its own price";
    EXPECT_EQ(cell->usdCostLabel->title(), "$4.99");

    QVExternalServices::resetForTesting();
    tap(*cell->buyButton);
    ASSERT_TRUE(runUntil([&] { return !sentCommand("redeem_ios").is_null() && platform::PaymentQueue::defaultQueue().transactions().empty(); }));
    EXPECT_EQ(sentCommand("check_can_buy_iap_item")["params"], Json::array({key}));
    const Json redeem = sentCommand("redeem_ios");
    ASSERT_TRUE(redeem["params"].is_array() && redeem["params"].size() == 6u) << redeem.dump();
    EXPECT_EQ(redeem["params"][1], 500);
    EXPECT_EQ(redeem["params"][2], key);
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"redeem_ios\"").size(), 1u) << "credited once";
    ASSERT_TRUE(runUntil([&] { return sounds->count("purchase_hard_currency.aifc") == 1; })) << "the purchase floated";
    EXPECT_FALSE(store->willPurchaseBundle) << "cleared by the redemption";
    // The ad tracking reports the sale's price: 5 dollars less 20 %.
    const auto calls = QVExternalServices::recentCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "ad tracker sale 4"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "attribution revenue 400.0"), 1);
}

TEST_F(GoldStoreEndToEnd, TheLimitedOfferShowsItsGroupsTabsAndBuysTheBundleOfTheTabTapped) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
    ASSERT_TRUE(runUntil([] { return QVCommerceBundle::hasLimitedTimeBundleAvailable(); }));
    // As the game queues it once the list names a bundle that runs out: the starter bundle.
    const auto starter = QVCommerceBundle::getFirstExpiringCommerceBundle();
    ASSERT_EQ(starter->appStoreKey(), "qv.bundle.starter");
    QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown() = false;
    const auto* descriptor = QVPopupManager::popupClassNamed("QVLimitedTimeBundleMenu");
    ASSERT_TRUE(descriptor);
    descriptor->showPopupWithData(platform::Value(std::static_pointer_cast<platform::Object>(starter)));
    settle();
    auto menu = shown<QVLimitedTimeBundleMenu>();
    ASSERT_TRUE(menu && menu->multiTabMiddleButton && menu->buyButton && menu->buyButton->priceLabel());
    ASSERT_EQ(menu->commerceBundles.size(), 3u) << "the starter bundle's group";
    EXPECT_EQ(menu->selectedIndex, 2) << "the starter bundle is the group's third";

    // The second tab: the arsenal bundle and its price.
    tap(*menu->multiTabMiddleButton);
    settle();
    ASSERT_EQ(menu->selectedCommerceBundle->appStoreKey(), "qv.bundle.arsenal");
    EXPECT_EQ(menu->buyButton->priceLabel()->title(), "BUY FOR $19.99");
    std::string subtitle;
    for (const auto& run : menu->subtitleLabel->formatRuns()) subtitle += run->text();
    EXPECT_EQ(subtitle, "EVERYTHING FOR WAR AT $19.99!");

    control("DELETE", "requests");
    tap(*menu->buyButton);
    ASSERT_TRUE(runUntil([&] { return !sentCommand("redeem_ios").is_null() && platform::PaymentQueue::defaultQueue().transactions().empty(); }))
        << "check " << sentCommand("check_can_buy_iap_item").dump() << ", open " << menu->isOpen() << ", transactions "
        << platform::PaymentQueue::defaultQueue().transactions().size();
    EXPECT_FALSE(menu->isOpen()) << "hidden once the check passed";
    EXPECT_EQ(sentCommand("check_can_buy_iap_item")["params"], Json::array({"qv.bundle.arsenal"}));
    const Json redeem = sentCommand("redeem_ios");
    ASSERT_TRUE(redeem["params"].is_array() && redeem["params"].size() == 6u) << redeem.dump();
    EXPECT_EQ(redeem["params"][1], 2000);
    EXPECT_EQ(redeem["params"][2], "qv.bundle.arsenal");
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"redeem_ios\"").size(), 1u) << "credited once";
    ASSERT_TRUE(runUntil([&] { return sounds->count("purchase_hard_currency.aifc") == 1; })) << "the bundle floated after the offer hid";
}

}  // namespace
