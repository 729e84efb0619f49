// The gold store after a real log-in against the development server, over the local store: with a
// 20 % gold sale answered, the store the HUD's add-gold button opens lists the starter
// bundle under the sale's key; its buy button, tapped through the window, checks and redeems that
// key with the bundle's amount once, reports the sale's price to the ad tracking and floats the
// purchase with its sound and its gold drawn. After the log-in the offer list makes the game ask for
// the limited-time offer once; it shows the starter bundle's group as tabs, and the second tab's
// bundle is checked, bought after the offer hid, redeemed once and floated. The developer's gold
// edits the account at the server and syncs.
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
#include "game/hud/QVHUD.h"
#include "game/ui/QVMainView.h"
#include "game/records/QVUserInfo.h"
#include "services/RGServerResult.h"
#include "game/session/QVExternalServices.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/session/QVConnectionManager.h"
#include "game/core/QVShellEvents.h"
#include "game/commands/QVItemCommands.h"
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
        setUpWindow({"GameDialogs.json", "HUD.json", "Stores.json", "Chat.json", "Periphery.json", "BuildingMenus.json", "WidgetsButtons.json"});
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

    // Green pixels (a gain's run) in the window's box.
    static int greenIn(const std::vector<std::uint8_t>& pixels, int left, int top, int right, int bottom) {
        int n = 0;
        for (int y = std::max(top, 0); y < std::min(bottom, kHeight); ++y)
            for (int x = std::max(left, 0); x < std::min(right, kWidth); ++x) {
                const RGB c = at(pixels, x, y);
                n += c.g > 120 && c.g > c.r + 60 && c.g > c.b + 60 ? 1 : 0;
            }
        return n;
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<QVBlockingViewController> overlay_;
    // Listeners that live with the test: what they heard.
    std::shared_ptr<int> token_ = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated_;
    int lists_ = 0;
};

TEST_F(GoldStoreEndToEnd, TheStarterBundleIsBoughtUnderTheSaleKeyAndRedeemedOnce) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    const double now = qvrow::serverNow();
    giveReply("start.game", "get_sales_info",
              R"({"sale_info": {"discount": 20, "start_date": )" + std::to_string(static_cast<std::int64_t>(now) - 60) +
                  R"(, "end_date": )" + std::to_string(static_cast<std::int64_t>(now) + 3600) + "}}");
    control("DELETE", "requests");

    // The HUD's add-gold button, tapped through the window: the HUD beneath the dialogs' layer, which
    // passes the touches no dialog takes, as the world map shows them.
    auto hud = QVHUDViewController::create();
    window->insertSubviewBelow(hud->view(), parent.get());
    hud->view()->setFrame({0, 0, kWidth, kHeight});
    hud->view()->layoutIfNeeded();
    auto dialogs = QVMainView::create({0, 0, kWidth, kHeight});
    window->insertSubviewBelow(dialogs, overlay_->view().get());
    XKDialogManager::sharedDialogManager()->setParentView(dialogs);
    parent->removeFromSuperview();
    ASSERT_TRUE(hud->addGoldButton);
    draw();
    tap(*hud->addGoldButton);
    std::shared_ptr<QVGoldStoreMenu> store;
    ASSERT_TRUE(runUntil([&] { return (store = shown<QVGoldStoreMenu>()) != nullptr; }));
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

    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>>& floated = floated_;
    QVBroadcaster::sharedInstance().addEventListener(
        [this](const std::shared_ptr<QVEvent>& e) {
            if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated_.push_back(f);
        },
        token_, QVMsgAddHUDFloatingOverlayEvent::kType);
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
    // The bundle's gold rises in green over the middle of the screen, as the overlay layer draws the
    // event (this run has no overlay layer: the event's own proxy is put in the window).
    ASSERT_EQ(floated.size(), 1u);
    const int box[] = {kWidth / 2 - 120, kHeight / 2 - 60, kWidth / 2 + 120, kHeight / 2 + 60};
    const int before = greenIn(draw(), box[0], box[1], box[2], box[3]);
    auto proxy = QVFloatingDialogProxy::initWithHUDEvent(floated[0]);
    window->addSubview(proxy);
    proxy->updateHUDPosition();
    EXPECT_GT(greenIn(draw(), box[0], box[1], box[2], box[3]), before + 20) << "the gold gained is drawn";
    proxy->removeFromSuperview();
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

namespace {

TEST_F(GoldStoreEndToEnd, AfterTheLogInTheOfferListBringsTheLimitedOfferOnce) {
    QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown() = false;
    QVLimitedTimeBundleMenu::offeredByTheGame() = false;
    // The game object hears the offered bundles as the game wires it.
    auto offerer = std::make_shared<QVGame>();
    auto& broadcaster = QVBroadcaster::sharedInstance();
    broadcaster.addEventListener(&QVGame::onAvailableBundlesUpdated, offerer, QVMsgAvailableBundlesUpdatedEvent::kType);
    broadcaster.addEventListener([this](const std::shared_ptr<QVEvent>&) { ++lists_; }, token_, QVMsgAvailableBundlesUpdatedEvent::kType);
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    // The log-in's start-up popups, then the offer list the game asks for once the player is in.
    QVPopupManager::sharedInstance()->showPopupsOnStartup(QVGame::startupPopupClasses());
    QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
    std::shared_ptr<QVLimitedTimeBundleMenu> offer;
    ASSERT_TRUE(runUntil([&] {
        draw();
        if ((offer = shown<QVLimitedTimeBundleMenu>())) return true;
        // The log-in's other popups, closed as the player closes them.
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        return false;
    })) << [&] {
        std::string said;
        for (const auto& l : lines)
            if (l.find("QVPopupManager") != std::string::npos) said += l + "\n";
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) said += "open: " + d->className() + "\n";
        return said + "lists " + std::to_string(lists_);
    }();
    settle();
    ASSERT_TRUE(offer->selectedCommerceBundle && offer->noThanksButton && offer->buyButton);
    EXPECT_EQ(offer->selectedCommerceBundle->appStoreKey(), "qv.bundle.starter") << "the first bundle to run out";
    EXPECT_TRUE(drawsColour(draw(), *offer->buyButton, 0xFFFFFF)) << "its price is drawn on the buy button";

    // Later lists, with the offer open and after it closed, bring no second one.
    QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
    ASSERT_TRUE(runUntil([&] { return lists_ == 2; }));
    tap(*offer->noThanksButton);
    ASSERT_TRUE(runUntil([&] { return !offer->isOpen(); }));
    settle();
    QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
    ASSERT_TRUE(runUntil([&] { return lists_ == 3; }));
    draw();
    EXPECT_FALSE(shown<QVLimitedTimeBundleMenu>());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("QVLimitedTimeBundleMenu queued") != std::string::npos; }), 1);
    offerer.reset();
}

TEST_F(GoldStoreEndToEnd, TheDevelopersGoldEditsTheAccountAtTheServerThenSyncs) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    // A connection manager that syncs when asked.
    RGGameInformation::sharedInstance()->setIsStartupComplete(true);
    auto connection = QVConnectionManager::create(timers, platform::Reachability::create(true));
    gameObject->useConnectionManager(connection);
    connection->startWithDelegate(nullptr);
    ASSERT_TRUE(runUntil([&] { return connection->state() == QVConnectionManager::IDLE; }));
    auto store = QVGoldStoreMenu::init();
    control("DELETE", "requests");

    const std::int64_t expected = static_cast<std::int64_t>(QVUtilsCommon::gold()) + 1000000;
    store->didTapFreeGoldButton();
    EXPECT_TRUE(overlay_->isBlocking()) << "the overlay is up until the server answered";
    ASSERT_TRUE(runUntil([&] { return !overlay_->isBlocking(); }));
    const auto edits = bodiesWith("index.php/admin/update_user");
    ASSERT_EQ(edits.size(), 1u);
    EXPECT_EQ(edits[0], "hard_currency=" + std::to_string(expected) + "&is_tutorial_complete=1&user_id=" + QVUserInfo::userId() +
                            "&is_tutorial_complete=1&update_user_reason=");
    EXPECT_FALSE(waitForBodies(1, "json_gateway", "\"method\":\"sync\"").empty()) << "then a sync";
    gameObject->useConnectionManager(nullptr);
    connection.reset();
    RGGameInformation::sharedInstance()->setIsStartupComplete(false);
}

}  // namespace
