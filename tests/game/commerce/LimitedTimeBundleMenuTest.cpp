// The limited-time bundle offer over the game's tables: a group's tabs by display order, its prices
// in the tab texts and the subtitle, the contents cells, the popup's start-up entry, and a buy that
// checks once and buys the bundle tapped; the floating texts of a bought bundle and product.
#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVCommerceReceipt.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVGoldStore.h"
#include "game/commerce/QVLimitedTimeBundleMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/XKCommerceProduct.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/session/QVChatLinks.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKLabel.h"
#include "platform/Paths.h"
#include "platform/Store.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Gives each test three available bundles of one group, a local store in a temporary directory and
// a clean set of commerce singletons. The tests then drive the menu by calling its tap handlers
// directly.
class LimitedBundle : public mapmenutest::MapMenuTest {
protected:
    LimitedBundle() : MapMenuTest("store_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // The menus are laid out from the configurations in the source tree, so these have to be
        // loaded before a test shows one.
        for (const char* file : {"Stores.json", "Chat.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterCrateMenus();
        qvRegisterGoldStore();
        previousDataDir = platform::Paths::dataDir();
        platform::Paths::setDataDir(dir.path());
        // Reset here as well as in TearDown, so a test does not depend on what ran earlier in the
        // process.
        QVCommerceBundle::resetForTesting();
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(std::make_shared<platform::LocalStore>(dir / "LocalStore"));
        QVUtilsCommon::Hooks hooks;
        hooks.alert = [this](const std::string& title, const std::string&, const std::string&) { alerts.push_back(title); };
        QVUtilsCommon::setHooks(std::move(hooks));
        at(1'000'000);
        // Listed out of display order: 98 (3), 99 (1), 100 (2); 98 is the one that runs out.
        QVCommerceBundle::updateAvailableBundles(xkDecodeJsonValue(R"([{"commerce_product_id": 98, "commerce_bundle_id": 62, "last_unlocked": 999000},
                                                                      {"commerce_product_id": 99, "commerce_bundle_id": 63, "last_unlocked": 999000},
                                                                      {"commerce_product_id": 100, "commerce_bundle_id": 64, "last_unlocked": 999000}])")
                                                     .array());
        // Commands queued during set-up would otherwise turn up in sent(), whose list the buying
        // test compares exactly.
        dropUnsentCommands();
    }
    void TearDown() override {
        // The hook captures this fixture, so it is cleared before the fixture goes.
        QVUtilsCommon::setHooks({});
        QVCommerceBundle::resetForTesting();
        QVCommerceProductManager::resetForTesting();
        QVCommerceReceipt::resetForTesting();
        platform::PaymentQueue::defaultQueue().reset();
        platform::LocalStore::setShared(nullptr);
        platform::Paths::setDataDir(previousDataDir);
        MapMenuTest::TearDown();
    }
    // Lists the commands of the batches that are not cancelled, in order, each as its method name,
    // a space and its parameters in JSON, such as check_can_buy_iap_item ["qv.test.big"].
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Puts a bar after each run, so the boundaries between formats can be compared too: "NOW
    // |$1.99|" is two runs, with the price in its own.
    static std::string runsText(const XKLabel& label) {
        std::string text;
        for (const auto& run : label.formatRuns()) text += run->text() + "|";
        return text;
    }
    // A missing view counts as hidden, so a false result does not prove that the view exists.
    static bool shown(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden(); }
    // Opens the offer on bundle 98, which is listed first in SetUp but comes last by display
    // order. The tests therefore start on the third tab, with "qv.test.big" at $4.99.
    std::shared_ptr<QVLimitedTimeBundleMenu> shownMenu() {
        auto menu = QVLimitedTimeBundleMenu::initWithCommerceBundle(QVCommerceBundle::commerceBundleWithCommerceProductId(98));
        menu->show();
        return menu;
    }

    qvtest::TempDir dir;
    std::filesystem::path previousDataDir;
    std::vector<std::string> alerts;
};

// Checks the sorted group and the tab it opens on, then changes tabs and sees the selected bundle,
// subtitle, price and visible tab views move together.
TEST_F(LimitedBundle, TheGroupsTabsFollowTheDisplayOrderAndShowTheSelectedBundlesPrice) {
    auto menu = shownMenu();
    ASSERT_EQ(menu->commerceBundles.size(), 3u);
    std::vector<std::int32_t> order;
    for (const auto& b : menu->commerceBundles) order.push_back(b->commerceProductId);
    EXPECT_EQ(order, (std::vector<std::int32_t>{99, 100, 98})) << "display orders 1, 2, 3";
    // It opens on the given bundle's own tab.
    EXPECT_EQ(menu->selectedIndex, 2);
    EXPECT_EQ(menu->selectedCommerceBundle->commerceProductId, 98);
    ASSERT_TRUE(menu->multiTabFirstLabel && menu->multiTabMiddleButton && menu->multiTabLastLabel && menu->subtitleLabel && menu->buyButton);
    // Tab texts: "{price}" filled; no tab text is the price alone.
    EXPECT_EQ(menu->multiTabFirstLabel->title(), "$0.99");
    EXPECT_EQ(menu->multiTabMiddleLabel->title(), "mid $1.99");
    EXPECT_EQ(menu->multiTabLastLabel->title(), "big $4.99");
    EXPECT_EQ(menu->title(), "BIG OFFER");
    // The price is filled in as a run of its own, while a placeholder without a value stays in the
    // text with its braces.
    EXPECT_EQ(runsText(*menu->subtitleLabel), "ONLY |$4.99| TODAY|!| |{UNKNOWN}|");
    EXPECT_EQ(menu->tabTextLabel->title(), "BIG {PRICE}");
    EXPECT_FLOAT_EQ(menu->buyButton->price(), 4.99f);
    // The active tab shows its label, the others their buttons.
    EXPECT_TRUE(shown(menu->multiTabFirstButton) && shown(menu->multiTabMiddleButton));
    EXPECT_FALSE(shown(menu->multiTabLastButton));
    EXPECT_TRUE(shown(menu->multiTabLastLabel));
    EXPECT_FALSE(shown(menu->multiTabFirstLabel) || shown(menu->multiTabMiddleLabel));

    // The middle tab is index 1, bundle 100, so its price and subtitle must replace those of 98.
    menu->didTapMiddleTabButton();
    EXPECT_EQ(menu->selectedCommerceBundle->commerceProductId, 100);
    EXPECT_EQ(runsText(*menu->subtitleLabel), "NOW |$1.99|");
    EXPECT_FLOAT_EQ(menu->buyButton->price(), 1.99f);
    EXPECT_TRUE(shown(menu->multiTabMiddleLabel) && shown(menu->multiTabFirstButton) && shown(menu->multiTabLastButton));
    EXPECT_FALSE(shown(menu->multiTabMiddleButton));
    // An index beyond the list is brought back to the last tab, so 7 with three tabs selects 2 and
    // the selected bundle is always one of the group.
    menu->selectTab(7);
    EXPECT_EQ(menu->selectedIndex, 2) << "past the last tab: the last";
    EXPECT_EQ(menu->selectedCommerceBundle->commerceProductId, 98);
}

TEST_F(LimitedBundle, ContentsCellsShowAmountsFromOneAndInfoButtonsForCrates) {
    auto menu = shownMenu();
    ASSERT_TRUE(menu->collectionView);
    // The cells are requested from the menu itself, as the collection view would do, so nothing
    // has to be drawn or scrolled.
    auto& cv = *menu->collectionView->collectionView();
    ASSERT_EQ(menu->numberOfItemsInSection(cv, 0), 3);
    // Asks the menu afresh on each call, so the cell belongs to the tab selected at that moment;
    // the commander crate below relies on this. A cell of another type comes back null.
    auto cell = [&](int i) { return std::dynamic_pointer_cast<QVLimitedTimeBundleCell>(menu->cellForItem(cv, {0, i})); };
    struct Row {
        int index;
        const char* name;
        const char* amount;  // null: no amount shown
        bool info;
    };
    // One row for each kind of cell: a crate, with an amount and an info button; an item with an
    // amount only; and the boost, whose amount is 0 and so is not shown, since amounts appear from
    // one upwards.
    for (const auto& r : {Row{0, "ITEM CRATE", "x1", true}, Row{1, "5 MINUTE SPEED-UP", "x3", false}, Row{2, "ATTACK BOOST", nullptr, false}}) {
        SCOPED_TRACE(r.name);
        auto c = cell(r.index);
        ASSERT_TRUE(c && c->nameLabel && c->amountLabel && c->itemInfoButton);
        EXPECT_EQ(c->nameLabel->title(), r.name);
        EXPECT_EQ(shown(c->amountLabel), r.amount != nullptr);
        // The background follows the label, so no empty plate is left behind when the amount is
        // hidden.
        EXPECT_EQ(shown(c->amountBackground), r.amount != nullptr);
        if (r.amount) {
            EXPECT_EQ(c->amountLabel->title(), r.amount);
        }
        EXPECT_EQ(shown(c->itemInfoButton), r.info);
        // The name moves aside for the info button.
        EXPECT_EQ(c->nameLabel->location().offset, (r.info ? c->nameLocationOffset : c->nameLocation).offset);
    }
    // The two positions must differ, or the check in the loop would pass even if the name never
    // moved.
    EXPECT_NE(cell(0)->nameLocation.offset, cell(0)->nameLocationOffset.offset);

    // The crate's info opens its contents; a commander crate its commanders.
    cell(0)->didTapItemInfoButton();
    menu->didTapFirstTabButton();
    // The middle tab is bundle 100, whose first item is a commander crate, so the same cell index
    // now leads to the other info menu.
    menu->didTapMiddleTabButton();
    auto commander = cell(0);
    ASSERT_TRUE(commander && shown(commander->itemInfoButton));
    commander->didTapItemInfoButton();
    // Taken after both taps, so exactly one info menu of each kind shows that each crate opened
    // its own and that the second did not close the first.
    const auto open = manager->activeDialogs();
    EXPECT_EQ(std::count_if(open.begin(), open.end(), [](const auto& d) { return std::dynamic_pointer_cast<QVItemCrateInfoMenu>(d) != nullptr; }), 1);
    EXPECT_EQ(std::count_if(open.begin(), open.end(), [](const auto& d) { return std::dynamic_pointer_cast<QVCommanderCrateInfoMenu>(d) != nullptr; }), 1);
}

// Goes through the popup manager's descriptor, the way the start-up list opens the menu, first
// without a bundle and then with one.
TEST_F(LimitedBundle, ThePopupShowsOnlyWithABundleAndMarksItselfShown) {
    const auto* descriptor = QVPopupManager::popupClassNamed("QVLimitedTimeBundleMenu");
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->popupName, "limited_bundle");
    EXPECT_TRUE(descriptor->shouldShowLoginPopup());
    // The function returns a reference to a flag shared by the process, which an earlier test may
    // have set, so it starts from false here.
    QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown() = false;
    // An empty value opens nothing and leaves the flag alone, so the offer is not counted as shown
    // when the player saw nothing.
    descriptor->showPopupWithData(Value());
    EXPECT_TRUE(manager->activeDialogs().empty()) << "the start-up list's entry has no bundle";
    EXPECT_FALSE(QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown());
    descriptor->showPopupWithData(Value(std::static_pointer_cast<platform::Object>(QVCommerceBundle::commerceBundleWithCommerceProductId(99))));
    ASSERT_EQ(manager->activeDialogs().size(), 1u);
    EXPECT_TRUE(QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown());
    auto single = std::dynamic_pointer_cast<QVLimitedTimeBundleMenu>(manager->activeDialogs().front());
    ASSERT_TRUE(single);
    // One bundle was passed, yet the menu gathers its whole group; 99 has display order 1, so the
    // menu opens on tab 0.
    EXPECT_EQ(single->commerceBundles.size(), 3u);
    EXPECT_EQ(single->selectedIndex, 0);

    // With the list emptied, bundle 98, the one that runs out, is gone and the login popup has no
    // reason to show.
    QVCommerceBundle::updateAvailableBundles({});
    EXPECT_FALSE(descriptor->shouldShowLoginPopup()) << "no bundle runs out";
}

// Buying takes two steps: a tap sends a check to the server, and only its answer starts the
// purchase. The test gives that answer by calling the product manager's service methods itself.
TEST_F(LimitedBundle, BuyingChecksOnceAndBuysTheTappedBundleAfterHiding) {
    auto menu = shownMenu();
    ASSERT_TRUE(platform::PaymentQueue::canMakePayments());
    menu->didTapBuyButton();
    menu->didTapBuyButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(check_can_buy_iap_item ["qv.test.big"])"})) << "one check while one is out";
    // Another tab before the answer: the tapped bundle is still the one bought.
    menu->didTapFirstTabButton();
    // An answer without an error counts as permission, even with an empty dictionary.
    QVCommerceProductManager::sharedInstance()->serviceDidFinishValidatingIAPProductId(Value(platform::Dictionary{}));
    EXPECT_FALSE(menu->isOpen());
    // The persisted amounts tell which bundle was bought: 900 for the one tapped and 0 for
    // "qv.test.small", so changing tabs during the check did not redirect the purchase.
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.test.big"), 900u);
    EXPECT_EQ(QVCommerceReceipt::productAmountForProduct("qv.test.small"), 0u);

    // A refused check: the alert, the dialog stays, and the next tap checks again.
    auto again = shownMenu();
    // Empties the list again, so the count of 2 at the end is one check for each tap on this menu.
    dropUnsentCommands();
    again->didTapBuyButton();
    // The refusal must also end the check that is out; otherwise the next tap would be ignored
    // like the second tap above.
    QVCommerceProductManager::sharedInstance()->serviceDidFinishValidatingIAPProductIdWithError("IAP_REFUSED");
    EXPECT_EQ(alerts, (std::vector<std::string>{"In-App Purchase Unavailable"}));
    EXPECT_TRUE(again->isOpen());
    again->didTapBuyButton();
    EXPECT_EQ(sent().size(), 2u);
}

// Listens for the overlay events that the floating dialog sends and compares their texts for a
// bundle, a product, a product with an unusable gift and a menu already hidden.
TEST_F(LimitedBundle, BoughtBundlesAndProductsFloatTheirGoldAndItems) {
    std::vector<std::string> floated;
    auto token = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener(
        [&](const std::shared_ptr<QVEvent>& e) {
            auto hud = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e);
            // The listener ignores an event that is not a HUD overlay, so floated holds one line
            // for each overlay.
            if (!hud) return;
            std::string line;
            // Joins an event's values with a semicolon after each, numbers written as text, and
            // skips entries without a value.
            for (const auto& entry : hud->entries())
                if (const Value* v = entry.find("value")) line += (v->isString() ? v->string() : std::to_string(v->intValue())) + ";";
            floated.push_back(line);
        },
        token, QVMsgAddHUDFloatingOverlayEvent::kType);
    QVFloatingDialog::showCommerceBundle(*QVCommerceBundle::commerceBundleWithCommerceProductId(98));
    // A product floats its gift's first item only, not the items of its bundle.
    auto product = XKStaticObject::lookupObjectById<XKCommerceProduct>(96);
    ASSERT_TRUE(product);
    QVFloatingDialog::showCommerceProduct(*product);
    // Valid JSON, but its element is a number instead of an object, so there is no item to name.
    // The overlay is still sent, which is why three lines are expected.
    product->guildGiftBundleJson = "[103]";
    QVFloatingDialog::showCommerceProduct(*product);
    ASSERT_EQ(floated.size(), 3u);
    // The count decides the wording: 3 gives "speed-ups", while 1 and 0 leave the name as it is.
    // Unlike the contents cell, the floating text does show the 0.
    EXPECT_NE(floated[0].find("1 Item crate;3 5 minute speed-ups;0 Attack boost;"), std::string::npos) << floated[0];
    EXPECT_NE(floated[1].find("1 Commander crate;"), std::string::npos) << floated[1];
    EXPECT_EQ(floated[2].find("crate"), std::string::npos) << "a gift that is not an object names nothing: " << floated[2];

    // A redemption that ends after the offer hid still floats the bundle it bought.
    auto menu = shownMenu();
    menu->hide();
    floated.clear();
    // No transaction is passed, so the text must come from the bundle the menu still remembers,
    // 98, whose first item is the crate.
    menu->rustgateDidFinishRedeemingTransaction(nullptr);
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_NE(floated[0].find("1 Item crate;"), std::string::npos);
}

}  // namespace
