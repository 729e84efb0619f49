// The gold store over the game's tables: prices in dollars and on sale, the gift and contents lines
// of its cells, the rows (sale twins under the sale's key, the free-gold rows by their conditions)
// and what a buy button and a redemption do.
#include "game/commerce/QVAdsManager.h"
#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVGoldStore.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/XKCommerceProduct.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/hud/QVHUDPanels.h"
#include "game/session/QVChatLinks.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKDynamicLabel.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "game/social/QVHyperlinkActions.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Store.h"
#include "platform/ui/Animation.h"
#include "services/QVCommand.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

class GoldStore : public mapmenutest::MapMenuTest {
protected:
    GoldStore() : MapMenuTest("store_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Stores.json", "Chat.json", "Periphery.json", "BuildingMenus.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterCrateMenus();
        qvRegisterGoldStore();
        qvRegisterChatLinks();
        QVCommerceBundle::resetForTesting();
        QVCommerceProductManager::resetForTesting();
        // A log-in earlier in the process may have left a video campaign.
        QVAdsManager::sharedInstance()->resetForTesting();
        // Purchases keep their quantities on disk and pay through the local store: both in the test's folder.
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(std::make_shared<platform::LocalStore>(dir / "LocalStore"));
        QVUtilsCommon::Hooks hooks;
        hooks.alert = [this](const std::string& title, const std::string& message, const std::string& button) {
            alerts.push_back(title + "|" + message + "|" + button);
        };
        QVUtilsCommon::setHooks(std::move(hooks));
        at(1'000'000);
        dropUnsentCommands();
    }
    void TearDown() override {
        // A shown dialog's show animation holds the dialog until the animation completes; resetting
        // the animator drops that completion, and a store kept so would go on listening for frames
        // in the next test. Let the animations end and their completions run.
        env.clock->advance(1);
        platform::ui::Animator::shared().tick();
        platform::MainLoop::main().runUntilIdle();
        QVUtilsCommon::setHooks({});
        QVCommerceBundle::resetForTesting();
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        platform::Paths::setDataDir(previousDataDir);
        MapMenuTest::TearDown();
    }
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    static std::shared_ptr<XKCommerceProduct> product(std::int32_t id) { return XKStaticObject::lookupObjectById<XKCommerceProduct>(id); }
    static void liveBundles() {
        QVCommerceBundle::updateAvailableBundles(xkDecodeJsonValue(R"([{"commerce_product_id": 96, "commerce_bundle_id": 60, "last_unlocked": 999000},
                                                                      {"commerce_product_id": 97, "commerce_bundle_id": 61, "last_unlocked": 999000}])")
                                                     .array());
    }
    static void sale(float percent) { QVCommerceProductManager::sharedInstance()->setSaleDiscount(percent, 1'000'000 - 60, 1'000'000 + 3600); }
    static std::vector<std::string> keys(const QVGoldStoreMenu& store) {
        std::vector<std::string> out;
        for (const auto& r : store.commerceProducts) out.push_back(r.product ? r.product->appStoreKey() : r.kind);
        return out;
    }
    static std::string runsText(const XKLabel& label) {
        std::string text;
        for (const auto& run : label.formatRuns()) text += run->text();
        return text;
    }

    qvtest::TempDir dir;
    std::filesystem::path previousDataDir;
    std::vector<std::string> alerts;
};

TEST_F(GoldStore, PricesLoseACentAndTheSalePriceFollowsTheBonus) {
    struct Row {
        double cost;
        std::int32_t bonus;
        const char *plain, *onSale;
    };
    for (const auto& r : {Row{1, 50, "$0.99", "$0.49"}, Row{5, 20, "$4.99", "$3.99"}, Row{10, 0, "$9.99", "$9.99"}}) {
        SCOPED_TRACE(r.cost);
        EXPECT_EQ(qvgoldstore::usdText(r.cost), r.plain);
        EXPECT_EQ(qvgoldstore::saleUsdText(r.cost, r.bonus), r.onSale);
    }
    EXPECT_TRUE(qvgoldstore::onSale(true, false));
    EXPECT_FALSE(qvgoldstore::onSale(true, true)) << "cantBeOnSale";
    EXPECT_FALSE(qvgoldstore::onSale(false, false));
    // Only an object has entries.
    for (const auto& [text, n] : std::vector<std::pair<std::string, std::size_t>>{
             {"", 0}, {"{}", 0}, {"[1, 2]", 0}, {"5", 0}, {"{broken", 0}, {R"({"103": 1})", 1}, {R"({"1": 1, "2": 2})", 2}})
        EXPECT_EQ(qvgoldstore::jsonObjectEntries(text), n) << text;
    EXPECT_EQ(qvgoldstore::firstGiftItemId(R"({"103": 1})"), 103);
    EXPECT_EQ(qvgoldstore::firstGiftItemId(R"({"x": 1})"), 0);
    EXPECT_EQ(qvgoldstore::firstGiftItemId(R"({"99999999999": 1})"), 0);
    // The developer's account edit: the gold sum held within the server's 32 bits.
    EXPECT_EQ(qvgoldstore::updateUserBody(500, 1000000, "u7"),
              "hard_currency=1000500&is_tutorial_complete=1&user_id=u7&is_tutorial_complete=1&update_user_reason=");
    EXPECT_EQ(qvgoldstore::updateUserBody(2147483000, 1000000, "u7").substr(0, 24), "hard_currency=2147483647");
}

TEST_F(GoldStore, TheRowsListAvailableProductsInOrderAndASaleTwinsThemUnderTheSaleKey) {
    auto props = QVSharedGameProperties::create();
    props->userSaleSuffix = ".sale";
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    auto store = QVGoldStoreMenu::init();
    EXPECT_EQ(keys(*store), (std::vector<std::string>{"qv.gold.500", "qv.gold.1000"})) << "no live bundles";
    EXPECT_EQ(sent(), (std::vector<std::string>{"start.game get_sales_info null"})) << "bundles off: only the sales";

    liveBundles();
    sale(20);
    store->refreshProducts();
    EXPECT_EQ(keys(*store), (std::vector<std::string>{"qv.gold.500.sale.20", "qv.gold.1000.sale.20", "qv.test.gift.sale.20", "qv.test.crates.sale.20"}));
    EXPECT_EQ(store->commerceProducts[1].product->actualAmount(), 1150) << "the bonus is carried";
    EXPECT_TRUE(QVGoldStoreMenu::isCommerceProductOneGiftBundle(*product(96)));
    EXPECT_FALSE(QVGoldStoreMenu::isCommerceProductOneGiftBundle(*product(97)));
    EXPECT_FALSE(QVGoldStoreMenu::isCommerceProductOneGiftBundle(*product(4))) << "an item as well as the gift";

    // The offer wall from its level on; no campaign, so no video row.
    props->enableOfferwall = true;
    props->offerwallUnlockLevel = 99;
    store->refreshProducts();
    EXPECT_EQ(store->commerceProducts.size(), 4u);
    props->offerwallUnlockLevel = localPlayer->currentLevel();
    store->refreshProducts();
    EXPECT_EQ(keys(*store).back(), "offerwall");
    QVSharedGameProperties::resetSharedInstance();
}

TEST_F(GoldStore, TheCellsShowTheGiftAndTheContentsAndTheBuyButtonChecksTheTappedProduct) {
    liveBundles();
    auto store = QVGoldStoreMenu::init();
    store->show();
    ASSERT_TRUE(store->tableView);
    auto& table = *store->tableView;
    ASSERT_EQ(store->numberOfRowsInSection(table, 0), 4);
    // The sale banner and its percentage only during a sale.
    ASSERT_TRUE(store->saleBurst && store->percentOffLabel);
    EXPECT_TRUE(store->saleBurst->isHidden());
    EXPECT_TRUE(store->percentOffLabel->isHidden());
    sale(20);
    store->refreshProducts();
    EXPECT_FALSE(store->saleBurst->isHidden());
    EXPECT_FALSE(store->percentOffLabel->isHidden());
    EXPECT_EQ(store->percentOffLabel->title(), "20% OFF") << "the sale lowers the price, it adds no gold";
    // Over: the sale ended an hour ago.
    QVCommerceProductManager::sharedInstance()->setSaleDiscount(20, 1'000'000 - 7200, 1'000'000 - 3600);
    store->refreshProducts();
    EXPECT_TRUE(store->percentOffLabel->isHidden());

    // The one-gift bundle: a gold cell whose gift is a link to the commander crate.
    auto gift = std::dynamic_pointer_cast<QVGoldStoreItemCell>(store->cellForRow(table, {0, 2}));
    ASSERT_TRUE(gift && gift->giftLabel && gift->usdCostLabel);
    EXPECT_FALSE(gift->giftLabel->isHidden());
    EXPECT_EQ(runsText(*gift->giftLabel), "Commander crate");
    EXPECT_EQ(gift->usdCostLabel->title(), "$0.99");
    EXPECT_TRUE(gift->usdSaleCostLabel->isHidden());
    auto plain = std::dynamic_pointer_cast<QVGoldStoreItemCell>(store->cellForRow(table, {0, 0}));
    ASSERT_TRUE(plain);
    EXPECT_TRUE(plain->giftLabel->isHidden()) << "a gold pack has no gift";

    // The bundle: heading, the crate without a quantity, then x3 speed-ups; icons one spacing apart.
    auto bundle = std::dynamic_pointer_cast<QVGoldStoreBundleCell>(store->cellForRow(table, {0, 3}));
    ASSERT_TRUE(bundle && bundle->bundleDescriptionLabel && bundle->commerceBundle);
    EXPECT_EQ(bundle->bundleDescriptionText(), "BUNDLE INCLUDES:  Item crate, x3 5 minute speed-up.");
    EXPECT_EQ(runsText(*bundle->bundleDescriptionLabel), "BUNDLE INCLUDES:  Item crate, x3 5 minute speed-up.");
    ASSERT_EQ(bundle->icons().size(), 2u);
    EXPECT_EQ(bundle->icons()[1]->frame().x - bundle->icons()[0]->frame().x, bundle->bundleIconsSpacing);
    EXPECT_GT(bundle->bundleIconsSpacing, 0);
    EXPECT_FALSE(bundle->limitedImageView->isHidden()) << "a 48-hour bundle";

    // Tapping the crate's run opens its information; other text does nothing.
    for (const auto& run : bundle->bundleDescriptionLabel->formatRuns()) bundle->formatRunWasTapped(*run);
    const auto open = manager->activeDialogs();
    EXPECT_EQ(std::count_if(open.begin(), open.end(), [](const auto& d) { return std::dynamic_pointer_cast<QVItemCrateInfoMenu>(d) != nullptr; }), 1);

    // The buy button: the store is told, then the tapped product is checked. Until the answer no
    // tap sends anything or changes the record: not the same button, another cell, nor a row.
    ASSERT_TRUE(platform::PaymentQueue::canMakePayments());
    dropUnsentCommands();
    bundle->didTapBuyButton();
    bundle->didTapBuyButton();
    gift->didTapBuyButton();
    store->didSelectRow(table, {0, 0});
    EXPECT_EQ(store->willPurchaseBundle, bundle->commerceBundle);
    EXPECT_FALSE(store->willPurchaseItem);
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(iap.purchase check_can_buy_iap_item ["qv.test.crates"])"}));
    // The cell is given another product before the answer: the tapped one is bought.
    bundle->setCommerceProduct(product(96));
    QVCommerceProductManager::sharedInstance()->serviceDidFinishValidatingIAPProductId(Value(platform::Dictionary{}));
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.test.crates"), 300u);
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.test.gift"), 0u);

    // Answered: the next tap checks again; a refusal alerts and lets the tap after it check.
    dropUnsentCommands();
    gift->didTapBuyButton();
    EXPECT_EQ(store->willPurchaseItem, gift->commerceProduct());
    EXPECT_FALSE(store->willPurchaseBundle);
    QVCommerceProductManager::sharedInstance()->serviceDidFinishValidatingIAPProductIdWithError("IAP_REFUSED");
    EXPECT_EQ(alerts, (std::vector<std::string>{"In-App Purchase Unavailable|Please check that you're connected to a network and enable In-App "
                                                "Purchases under\n Settings > General > Restrictions.|OK"}));
    EXPECT_EQ(store->willPurchaseItem, gift->commerceProduct()) << "the record stays until a redemption's outcome";
    gift->didTapBuyButton();
    EXPECT_EQ(sent(), (std::vector<std::string>(2, R"(iap.purchase check_can_buy_iap_item ["qv.test.gift"])")));
    // Another caller's check takes the manager's answers: the store's check is no longer out.
    QVCommerceProductManager::sharedInstance()->validatePurchases("qv.other", [] {}, [] {});
    EXPECT_FALSE(qvgoldstore::purchaseCheckOutstanding());

    // A redemption's error clears the record.
    store->rustgateDidFinishRedeemingTransactionError("ALREADY_REDEEMED");
    EXPECT_FALSE(store->willPurchaseItem);
    EXPECT_FALSE(store->willPurchaseBundle);
}

TEST_F(GoldStore, AnExpiredBundleTheServerStillListsIsRefreshedOnce) {
    auto props = QVSharedGameProperties::create();
    props->enableIapBundles = true;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    liveBundles();
    auto store = QVGoldStoreMenu::init();
    dropUnsentCommands();
    auto frames = [](int n) {
        for (int i = 0; i < n; ++i) QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    };
    auto refreshes = [] {
        const auto all = sent();
        return std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.find("get_available_bundles") != std::string::npos; });
    };
    frames(3);
    EXPECT_EQ(refreshes(), 0) << "48 hours left";
    // The 48-hour bundle runs out: one request while it is out.
    at(999'000 + 48 * 3600 + 1);
    frames(3);
    EXPECT_EQ(refreshes(), 1);
    EXPECT_TRUE(store->availableBundlesRequested);
    // The answer still lists it: no request per round trip.
    liveBundles();
    store->serviceDidFinishGetAvailableBundles({}, {});
    EXPECT_FALSE(store->availableBundlesRequested);
    frames(3);
    EXPECT_EQ(refreshes(), 1);
    QVSharedGameProperties::resetSharedInstance();
}

TEST_F(GoldStore, TheSalePopupWantsToShowOnlyDuringASaleKeyedByItsStartAndCountsDown) {
    EXPECT_FALSE(QVGoldSalePopup::shouldShowLoginPopup());
    EXPECT_EQ(QVGoldSalePopup::eventId(), "none");
    sale(12.5f);
    EXPECT_TRUE(QVGoldSalePopup::shouldShowLoginPopup());
    EXPECT_EQ(QVGoldSalePopup::eventId(), "999940");
    EXPECT_EQ(QVGoldSalePopup::salePercent(0.125f), 13) << "half away from zero";
    EXPECT_EQ(QVGoldSalePopup::salePercent(-0.125f), -13);
    const auto* descriptor = QVPopupManager::popupClassNamed("QVGoldSalePopup");
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->popupName, "gold_sale");

    auto popup = QVGoldSalePopup::init();
    popup->show();
    ASSERT_TRUE(popup->timeWidget && popup->timeWidget->timeLabel && popup->salePercentLabel);
    EXPECT_EQ(popup->salePercentLabel->title(), "13% OFF EVERY GOLD PACK");
    const std::string before = popup->timeWidget->timeLabel->title();
    at(1'000'000 + 600);
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVEvent>("qvMsgPrePreRender"));
    EXPECT_NE(popup->timeWidget->timeLabel->title(), before) << "counted down";
}

}  // namespace
