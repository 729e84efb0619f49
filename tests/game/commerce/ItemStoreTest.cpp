// The item store, its purchase dialog, the open-now dialog and the inventory over the game's tables:
// what is listed where, how a cell shows a sale, what one tap sends, and what an answer floats and
// opens.
#include <fmt/format.h>

#include <algorithm>

#include "game/commerce/QVInventory.h"
#include "game/commerce/QVItemStore.h"
#include "game/commerce/QVOpenNowMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVBoostMenus.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVSlider.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Keeps the names in the order played, so one comparison shows which sounds came and that none
// came twice.
struct Sounds : QVAbstractAudioClassProtocol {
    std::vector<std::string> played;
    void playFrameworkFriendlySound(const std::string& name) override { played.push_back(name); }
};

// Runs the menus over prepared table rows without a server. Requests stay in the dispatch queue,
// where sent() reads them, and a test plays the answer by calling the menu's serviceDidFinish
// method itself. Gold, inventory and clock are set by hand, so each answer arrives exactly when
// the test wants it.
class ItemStore : public mapmenutest::MapMenuTest {
protected:
    ItemStore() : MapMenuTest("item_store_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // The layouts are loaded before any menu is made, since the tests go on to read the
        // buttons, labels and images they describe.
        for (const char* file : {"ItemStores.json", "Stores.json", "Periphery.json", "Commanders.json", "BuildingMenus.json", "GameDialogs.json",
                                 "WidgetsButtons.json", "WidgetsControls.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterItemStore();
        QVUtilsCommon::Hooks hooks;
        // The hook reads the member at each call, so a test changes the player's gold by plain
        // assignment, even while a menu is open.
        hooks.gold = [this] { return gold; };
        QVUtilsCommon::setHooks(std::move(hooks));
        QVAbstractAudio::setAudioClass(sounds);
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // The sink writes into this fixture, so TearDown has to remove it before the fixture goes;
        // the same holds for the gold hook.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // The offers' time windows are judged against this moment. It also lies before the
        // lockbox's event, which a later test reaches by moving the clock.
        at(1'450'000'000);
        // Set-up may have queued commands of its own; without them sent() begins empty and can be
        // compared as a whole list.
        dropUnsentCommands();
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVAbstractAudio::setAudioClass(nullptr);
        QVUtilsCommon::setHooks({});
        MapMenuTest::TearDown();
    }
    // Writes each waiting command as service, method and JSON parameters, for example "items.items
    // buy [107,2]". Cancelled batches are left out. The list grows over a test, so later checks
    // look at back() or at the size.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // A dialog may still be among the active ones after it has closed, so isOpen() is asked as
    // well. Of several open ones the last in the list is returned, and null if there is none.
    template <class D>
    std::shared_ptr<D> shown() const {
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d); x && x->isOpen()) found = x;
        return found;
    }
    // The player's whole inventory, as a reply gives it: (item type, item id, quantity).
    static void hold(std::initializer_list<std::tuple<int, int, int>> items) {
        // The stacks go in through the same notification as a downloaded reply, so open menus
        // rebuild their lists as they would in play. The list given replaces the old one: a stack
        // left out is gone afterwards, which is how a test uses up a boost.
        std::string list;
        for (const auto& [type, id, quantity] : items)
            list += fmt::format(R"({}{{"_explicitType": "QVItem", "item_type": {}, "item_id": {}, "player_id": "1001", "quantity": {}}})",
                                list.empty() ? "" : ", ", type, id, quantity);
        QVPlayerCommon::notifyDataDownloaded(decode(R"({"player_items": [)" + list + "]}"), qvservicetype::kOrdinary);
    }
    // Makes a loose stack for a reply or a dialog. It is not put into the player's inventory;
    // hold() does that.
    static std::shared_ptr<QVItem> item(std::int32_t itemType, std::int32_t itemId, std::int32_t quantity) {
        auto i = QVItem::create();
        i->itemType = itemType;
        i->itemId = itemId;
        i->playerId = "1001";
        i->quantity = quantity;
        return i;
    }
    // Reads the table directly, so it also finds rows the store does not list at the moment, such
    // as 140.
    static std::shared_ptr<QVItemStaticObject> row(std::int32_t id) { return QVItemStaticObject::lookupObjectById<QVItemStaticObject>(id); }
    template <class T>
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<T>>& list) {
        std::vector<std::int32_t> out;
        for (const auto& i : list) out.push_back(static_cast<std::int32_t>(i->objectID));
        return out;
    }
    static std::vector<std::int32_t> types(const std::vector<std::shared_ptr<QVItem>>& list) {
        std::vector<std::int32_t> out;
        for (const auto& i : list) out.push_back(i->itemType);
        return out;
    }
    // Asks the menu for the cell as its grid would, so it works for any listed index, on screen or
    // not. Each call takes a cell anew with the state of that moment, which is why tests call it
    // again after a change.
    template <class C, class M>
    static std::shared_ptr<C> cell(M& menu, int i) {
        return std::dynamic_pointer_cast<C>(menu.cellForItem(*menu.collectionView->collectionView(), {0, i}));
    }
    // A missing id gives the list's size, one past the end, so a caller unsure of the id compares
    // the result with the size before asking for a cell.
    template <class M>
    static std::size_t indexOf(const M& menu, std::int32_t id) {
        const auto& items = menu.currentItems();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (static_cast<std::int32_t>(items[i]->objectID) == id) return i;
        return items.size();
    }
    // Looks at the view's own flag alone, and null counts as not visible. A view inside a hidden
    // parent still passes; shows() is the check for that.
    static bool visible(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden(); }
    // Whether the view shows in the cell: it and every view between it and the cell are shown.
    template <class V>
    static bool shows(const platform::ui::View& cell, const std::shared_ptr<V>& v) {
        const platform::ui::View* at = v.get();
        // The walk ends at the cell or, for a null view or one outside the cell, at null, and the
        // last comparison tells the two apart. The cell's own hidden flag is not looked at.
        for (; at && at != &cell; at = at->superview().get())
            if (at->isHidden()) return false;
        return at == &cell;
    }
    // An entry's value is a text for an activated boost and a number for spent gold; both come
    // back as a string. An index past the end throws.
    static std::string floatedText(const QVMsgAddHUDFloatingOverlayEvent& e, std::size_t i) {
        const auto& entry = e.entries().at(i);
        return entry["value"].isString() ? entry["value"].string() : std::to_string(entry["value"].intValue());
    }

    // What the gold hook answers. It starts at 0, so a test that buys something must raise it
    // first.
    std::int32_t gold = 0;
    std::shared_ptr<Sounds> sounds = std::make_shared<Sounds>();
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    std::vector<std::string> logLines;
};

TEST(ItemStoreArithmetic, PricesQuantitiesAndSaleLooks) {
    using namespace qvitemstore;
    struct Afford {
        std::int64_t gold, price;
        std::int32_t pieces, sliderTop;
    };
    // 250 / 100 rounds down to 2. 50,000 pieces are affordable at 1, but the slider stops at 100.
    // A price of 0 or below gives 0 instead of a division. 8,000,000,000 / 2 is four billion,
    // which does not fit 32 bits and is held at 2147483647.
    for (const auto& c : {Afford{250, 100, 2, 2}, Afford{50'000, 1, 50'000, 100}, Afford{99, 100, 0, 0}, Afford{250, 0, 0, 0},
                          Afford{250, -5, 0, 0}, Afford{8'000'000'000, 2, 2147483647, 100}}) {
        SCOPED_TRACE(fmt::format("{} at {}", c.gold, c.price));
        EXPECT_EQ(affordableCount(c.gold, c.price), c.pieces);
        EXPECT_EQ(sliderMaximum(c.gold, c.price), c.sliderTop);
    }
    struct Sale {
        std::int32_t base, sale, percent;
        Strike strike;
    };
    // The percentage is the saving over the base: 50 of 200 is 25, 51 of 150 is 34, 300 of 1500 is
    // 20. A base of 0 gives 0 rather than a division, and a dearer "sale" goes negative. The
    // strike follows the sale price alone: 10 and 99 are narrow, 150 wide, 1000 and 1200 wide and
    // shifted.
    for (const auto& c : {Sale{200, 150, 25, Strike::Wide}, Sale{150, 99, 34, Strike::Narrow}, Sale{1500, 1200, 20, Strike::WideShifted},
                          Sale{0, 10, 0, Strike::Narrow}, Sale{100, 1000, -900, Strike::WideShifted}}) {
        SCOPED_TRACE(fmt::format("{} of {}", c.sale, c.base));
        EXPECT_EQ(salePercent(c.base, c.sale), c.percent);
        EXPECT_EQ(strikeFor(c.sale), c.strike);
    }
    // The amount is padded with zeros to three places, which is enough for the slider's top of
    // 100.
    EXPECT_EQ(amountText(7), "007");
    EXPECT_EQ(amountText(100), "100");
    EXPECT_EQ(costText(5, 7), "35");
    EXPECT_EQ(totalCost(2'000'000'000, 100), 200'000'000'000) << "summed in 64 bits";
    EXPECT_EQ(costText(2'000'000'000, 100), "2147483647") << "the label saturates";
    // The category's first letter is raised and set into a fixed pattern; the tab buttons reach
    // their handlers by this name.
    EXPECT_EQ(tabAction("military"), "didTapMilitaryTabButton:");
}

TEST_F(ItemStore, TheStoreListsWhatIsOnOfferNowUnderItsCategoryAndTheSpecialOnesTwice) {
    auto store = std::dynamic_pointer_cast<QVItemStoreMenu>(qvMakeMenuNamed("QVItemStoreMenu"));
    ASSERT_TRUE(store);
    store->show();
    const auto& lists = store->itemsPerCategory;
    ASSERT_TRUE(lists.count("military"));
    const auto military = ids(lists.at("military"));
    for (const std::int32_t gone : {140, 141, 142})
        EXPECT_EQ(std::count(military.begin(), military.end(), gone), 0) << gone << ": out of its window, expired or without a price";
    EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [](const auto& l) { return l.find("item 142 (free_item) has no gold price") != std::string::npos; }));
    EXPECT_EQ(military.front(), 101) << "display order";
    // Item 116 is listed once for its own category and once more for being special, and as the two
    // are the same list it stands there twice.
    EXPECT_EQ(ids(lists.at("special")), (std::vector<std::int32_t>{116, 116})) << "its own category is special too";
    EXPECT_EQ(store->selectedCategory, "special") << "the first tab";
    // The index counts from 0 and matches the button bar, so buttons()[2] below is the same tab.
    EXPECT_EQ(store->indexFromCategory.at("speedup"), 2);

    // The tabs act through the action their names give.
    ASSERT_TRUE(store->buttonBar);
    ASSERT_EQ(store->buttonBar->buttons().size(), 5u);
    auto speedup = store->buttonBar->buttons()[2];
    EXPECT_EQ(speedup->name(), "speedup Tab");
    EXPECT_EQ(speedup->action(), "didTapSpeedupTabButton:");
    // Sending the button's action goes by the action's name, so this fails if the name and the
    // handler do not match, which a direct selectCategory would not show.
    speedup->sendActionToTarget();
    EXPECT_EQ(store->selectedCategory, "speedup");
    EXPECT_EQ(store->buttonBar->selectedIndex(), 2);
    EXPECT_EQ(ids(store->currentItems()), (std::vector<std::int32_t>{104, 105, 106}));
    const auto position = [&](std::int64_t id) {
        return qvitemstore::positionOf(store->currentItems(), [id](const QVItemStaticObject& i) { return i.objectID == id; });
    };
    // 106 is the third of 104, 105 and 106, hence index 2.
    EXPECT_EQ(position(106), 2u);
    EXPECT_EQ(position(999), 0u) << "an id not listed scrolls to the first item";
    ASSERT_TRUE(store->collectionView->emptyText);
    EXPECT_TRUE(store->collectionView->emptyText->isHidden());
    // An unknown category is accepted as an empty list: the empty text appears, and the bar falls
    // back to its first tab because there is none to mark.
    store->selectCategory("nothing here");
    EXPECT_TRUE(store->currentItems().empty());
    EXPECT_FALSE(store->collectionView->emptyText->isHidden());
    EXPECT_EQ(store->buttonBar->selectedIndex(), 0) << "a category without a tab";
    store->scrollToItemId(104, true, false);  // an empty list scrolls nowhere

    // Bought or used items redraw the quantities; the tab stays.
    store->selectCategory("resource");
    // The pack is found by its item type, 102; the 7 is the id of the player's stack and plays no
    // part in the "x3" shown on the cell.
    hold({{102, 7, 3}});
    EXPECT_EQ(store->selectedCategory, "resource");
    auto pack = cell<QVItemStoreCell>(*store, 0);
    ASSERT_TRUE(pack && pack->itemQuantityLabel);
    EXPECT_EQ(pack->name(), "iron_pack");
    EXPECT_EQ(pack->itemQuantityLabel->title(), "x3");
    EXPECT_TRUE(visible(pack->itemQuantityBackground));
}

// One cell goes through three states: on sale, plain and limited. Grids hand the same cell from
// item to item, so whatever the sale state hides, shows or moves has to be put back by the next
// item set.
TEST_F(ItemStore, ASaleCellStrikesThePriceByTheSalePriceAndAReusedCellStartsPlain) {
    auto store = QVItemStoreMenu::initWithInitialCategory("military");
    store->show();
    // The strike image expected, and how far the wide one is moved: 0 unless the sale price calls
    // for the shifted form, where it is 5.
    struct Case {
        std::int32_t id;
        const char* percent;
        bool wide;
        double strikeX;
    };
    for (const auto& c : {Case{143, "25% OFF", true, 0}, Case{144, "34% OFF", false, 0}, Case{145, "20% OFF", true, 5}}) {
        SCOPED_TRACE(c.id);
        const std::size_t at = indexOf(*store, c.id);
        ASSERT_LT(at, store->currentItems().size());
        auto sale = cell<QVItemStoreCell>(*store, static_cast<int>(at));
        ASSERT_TRUE(sale && sale->saleLabel && sale->goldImage && sale->itemCostLabel);
        EXPECT_EQ(sale->saleLabel->title(), c.percent);
        EXPECT_TRUE(visible(sale->saleBackground));
        EXPECT_TRUE(visible(sale->itemSaleCostLabel));
        // Gold image and price move left together by 40 while a sale price is shown, and both are
        // at 0 again for a plain item. Moving just one would pull the coin away from its number.
        EXPECT_EQ(sale->goldImage->transform().tx, -40);
        EXPECT_EQ(sale->itemCostLabel->transform().tx, -40);
        EXPECT_EQ(visible(sale->saleStrikeWideImage), c.wide);
        EXPECT_EQ(visible(sale->saleStrikeImage), !c.wide);
        EXPECT_EQ(sale->saleStrikeWideImage->transform().tx, c.strikeX);
        // The same cell given a plain item.
        sale->setItemStaticObject(row(110));  // the energy ration, not on sale
        EXPECT_EQ(sale->goldImage->transform().tx, 0);
        EXPECT_FALSE(visible(sale->saleStrikeWideImage) || visible(sale->saleStrikeImage) || visible(sale->saleBackground));
        // The label's own flag would not be enough here, as it may be hidden through its
        // background; shows() checks the parents too.
        EXPECT_FALSE(shows(*sale, sale->saleLabel)) << "no percentage without a sale";
        EXPECT_EQ(sale->saleLabel->title(), "");
        EXPECT_FALSE(shows(*sale, sale->limitedLabel));
        // And a limited one: the badge with its text in it, no percentage.
        sale->setItemStaticObject(row(140));
        ASSERT_TRUE(sale->limitedLabel);
        // The text sits inside the badge, so hiding the background takes the word "LIMITED" with
        // it.
        EXPECT_EQ(sale->limitedLabel->superview(), sale->limitedSaleBackground);
        EXPECT_TRUE(shows(*sale, sale->limitedLabel));
        EXPECT_EQ(sale->limitedLabel->title(), "LIMITED");
        EXPECT_FALSE(shows(*sale, sale->saleLabel));
    }
    // A name is a value, never a format.
    auto shifted = cell<QVItemStoreCell>(*store, static_cast<int>(indexOf(*store, 145)));
    EXPECT_EQ(shifted->itemNameLabel->title(), "SHIFTED \"SALE\" %D");

    // A commander crate has the info button, and its name moves aside for it.
    auto crate = cell<QVItemStoreCell>(*store, static_cast<int>(indexOf(*store, 103)));
    ASSERT_TRUE(crate && crate->itemInfoButton);
    EXPECT_TRUE(visible(crate->itemInfoButton));
    // The name of an item with an info button takes the prepared offset nameLocationOffset.
    EXPECT_EQ(crate->itemNameLabel->location().offset.horizontal, crate->nameLocationOffset.offset.horizontal);
    crate->didTapItemInfoButton();
    EXPECT_TRUE(shown<QVCommanderCrateInfoMenu>());
    auto boost = cell<QVItemStoreCell>(*store, static_cast<int>(indexOf(*store, 101)));
    EXPECT_FALSE(visible(boost->itemInfoButton));
    // The boost has no info button and its name stands elsewhere. Without this check the test
    // would also pass if every name were moved.
    EXPECT_NE(boost->itemNameLabel->location().offset.horizontal, crate->nameLocationOffset.offset.horizontal);
}

// Follows the purchase dialog from tap to answer: the gold check at the tap, the slider's range,
// the single request, and the three endings, which are an offer to open, a refusal, and an offer
// to use.
TEST_F(ItemStore, ATapBuysWhatTheGoldAffordsWithOneRequestAndFloatsTheGoldSpent) {
    auto store = QVItemStoreMenu::initWithInitialCategory("items");
    store->show();
    const auto crateAt = static_cast<int>(indexOf(*store, 107));  // 100 gold

    // One gold short of the crate's price of 100, so the tap must end in the error popup with no
    // purchase dialog behind it.
    gold = 99;
    store->collectionViewDidSelectItem(*store->collectionView->collectionView(), {0, crateAt});
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "NOT_ENOUGH_GOLD");
    EXPECT_FALSE(shown<QVItemPurchaseMenu>());
    popup->hide();

    gold = 250;
    store->collectionViewDidSelectItem(*store->collectionView->collectionView(), {0, crateAt});
    auto buy = shown<QVItemPurchaseMenu>();
    ASSERT_TRUE(buy && buy->amountSlider && buy->amountLabel && buy->costsLabel && buy->purchaseButton);
    EXPECT_EQ(buy->parentDialog.lock(), store);
    EXPECT_EQ(buy->amountSlider->minimumValue(), 1);
    // 250 gold at 100 each affords two whole pieces; the remaining 50 do not count.
    EXPECT_EQ(buy->amountSlider->maximumValue(), 2);
    buy->amountSlider->setValue(2);
    // The dialog is told of the change by hand, as no control event is sent here. Label and cost
    // then follow: "002", and 2 times 100 is 200.
    buy->onAmountChanged();
    EXPECT_EQ(buy->amountLabel->title(), "002");
    EXPECT_EQ(buy->costsLabel->title(), "200");

    // Two taps before the answer: one request, with the slider's quantity.
    buy->didTapPurchaseButton();
    buy->didTapPurchaseButton();
    // The parameters are the item type and the quantity. The dialog stays open with its button
    // disabled until the answer comes.
    EXPECT_EQ(sent(), (std::vector<std::string>{"items.items buy [107,2]"}));
    EXPECT_FALSE(buy->purchaseButton->isEnabled());
    buy->amountSlider->setValue(1);  // moved after the tap
    buy->onAmountChanged();
    // The answer names a stack of 2. The gold floated must come from the quantity noted at the
    // tap, 2 times 100, although the slider now stands at 1.
    buy->serviceDidFinishPurchaseItemWithResult(item(107, 90, 2));
    EXPECT_FALSE(buy->isOpen());
    ASSERT_EQ(floated.size(), 1u);
    ASSERT_EQ(floated[0]->entries().size(), 1u);
    EXPECT_EQ(floated[0]->entries()[0]["format"].intValue(), 1);
    // The event carries the cost as a positive number; the minus sign seen on the screen is added
    // when the floating dialog is drawn.
    EXPECT_EQ(floated[0]->entries()[0]["value"].intValue(), 200) << "the quantity sent, not the slider's now";
    EXPECT_EQ(floated[0]->targetView(), buy->centerOfDialog);
    auto openNow = shown<QVOpenNowMenu>();
    ASSERT_TRUE(openNow);
    EXPECT_EQ(openNow->item->itemType, 107);

    // A refused purchase closes the dialog and floats and opens nothing.
    openNow->hide();
    // The float of the successful purchase is cleared, as the refusal is judged by the list
    // staying empty.
    floated.clear();
    auto again = QVItemPurchaseMenu::initWithItemStaticObject(row(113));
    again->show();
    again->didTapPurchaseButton();
    again->serviceDidFinishPurchaseItemWithError("NOT_ENOUGH_GOLD");
    EXPECT_FALSE(again->isOpen());
    EXPECT_TRUE(floated.empty());
    EXPECT_FALSE(shown<QVOpenNowMenu>() || shown<QVUseNowMenu>());
    // A bought consumable is offered for use.
    auto consumable = QVItemPurchaseMenu::initWithItemStaticObject(row(113));
    consumable->show();
    consumable->didTapPurchaseButton();
    consumable->serviceDidFinishPurchaseItemWithResult(item(113, 91, 1));
    // The kind of item chooses the follow-up: the crate led to the open-now dialog, this
    // consumable leads to the use-now one.
    EXPECT_TRUE(shown<QVUseNowMenu>());
}

TEST_F(ItemStore, TheErrorPopupActionOpensTheStoreOnItsCategoryAtTheNamedItem) {
    // An action needs all three parts, the store, a category and an item name, divided by slashes.
    // With one or two of them no store is opened.
    for (const char* action : {"item_store", "item_store/speedup"}) {
        QVItemStoreMenu::handleErrorPopupAction(action);
        EXPECT_FALSE(shown<QVItemStoreMenu>()) << action;
    }
    QVItemStoreMenu::handleErrorPopupAction("item_store/speedup/speedup_training");
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->selectedCategory, "speedup");
    // The first store is closed so that shown() below can find only the one opened by the second
    // action.
    store->hide();
    // A name that is no item, quoting included, leaves the store on its category.
    QVItemStoreMenu::handleErrorPopupAction("item_store/military/x\" or name = \"attack_boost");
    store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->selectedCategory, "military");
}

TEST_F(ItemStore, TheInventoryListsHeldItemsByTheirStoreCategoryWithTheirUseAndInfoButtons) {
    // Each entry is item type, item id and quantity. 108 is held with a quantity of 0, to show
    // that an empty stack is not listed.
    hold({{101, 1, 2}, {102, 2, 3}, {113, 3, 1}, {115, 4, 1}, {610, 5, 4}, {107, 6, 1}, {108, 7, 0}});
    auto menu = std::dynamic_pointer_cast<QVInventoryMenu>(qvMakeMenuNamed("QVInventoryMenu"));
    ASSERT_TRUE(menu);
    menu->show();
    EXPECT_EQ(menu->selectedCategory, "military");
    // The order is the tables' display order and not the order received, where 107 came after 610.
    EXPECT_EQ(types(menu->itemsPerCategory.at("items")), (std::vector<std::int32_t>{107, 113, 115, 610})) << "display order; none of 0 held";
    EXPECT_TRUE(menu->itemsPerCategory.count("speedup") && menu->itemsPerCategory.at("speedup").empty());
    EXPECT_TRUE(menu->itemsPerCategory.count("baseconsumable")) << "an empty list for every category";

    menu->selectCategory("speedup");
    EXPECT_FALSE(menu->collectionView->emptyText->isHidden());

    struct Case {
        std::int32_t type;
        const char* category;
        const char* use;  // "" hidden
        bool info;
    };
    // The pack and the crate are opened, the consumable 113 is used, and 101 offers no button at
    // all. Crate and lockbox have the info button; the lockbox has no use button yet, since its
    // event has not begun at this clock.
    for (const auto& c : {Case{102, "resource", "OPEN", false}, Case{113, "items", "USE", false}, Case{101, "military", "", false},
                          Case{107, "items", "OPEN", true}, Case{610, "items", "", true}}) {
        SCOPED_TRACE(c.type);
        menu->selectCategory(c.category);
        const auto& items = menu->currentItems();
        // The position is the distance from the list's start. An item not found would give the
        // list's size.
        const auto at = std::find_if(items.begin(), items.end(), [&](const auto& i) { return i->itemType == c.type; }) - items.begin();
        auto inventoryCell = cell<QVInventoryCell>(*menu, static_cast<int>(at));
        ASSERT_TRUE(inventoryCell && inventoryCell->useButton && inventoryCell->infoButton);
        EXPECT_EQ(inventoryCell->name(), inventoryCell->item()->displayName());
        // Compares the first character: an empty string begins with its terminating zero, which
        // stands for a hidden button.
        EXPECT_EQ(visible(inventoryCell->useButton), *c.use != 0);
        if (*c.use) {
            EXPECT_EQ(inventoryCell->useButton->title(), c.use);
        }
        EXPECT_EQ(visible(inventoryCell->infoButton), c.info);
    }
    // The lockbox opens only while its event runs.
    at(1'500'000'000 + 3600);
    // The menu is still on "items" from the last case, where the lockbox is fourth, index 3. The
    // cell is asked for again after the clock has moved, since the buttons are decided when a cell
    // is filled.
    auto lockbox = cell<QVInventoryCell>(*menu, 3);
    ASSERT_EQ(lockbox->item()->itemType, 610);
    EXPECT_TRUE(visible(lockbox->useButton));
    EXPECT_EQ(lockbox->useButton->title(), "OPEN");
}

// A cell can be given another item while its request is under way. The test pins down that the
// waiting state and the name to float belong to the tap and not to the item the cell shows when
// the answer comes.
TEST_F(ItemStore, AnInventoryUseSendsOneRequestAndFloatsTheItemTappedEvenAfterTheListsWereRebuilt) {
    hold({{113, 3, 1}, {115, 4, 2}, {102, 2, 2}});
    auto menu = QVInventoryMenu::initWithInitialCategory("items");
    menu->show();
    ASSERT_EQ(types(menu->currentItems()), (std::vector<std::int32_t>{113, 115}));
    auto boost = cell<QVInventoryCell>(*menu, 0);
    boost->didTapUseButton();
    boost->didTapUseButton();
    // The boost is sent by the id of its stack, 3, not by its type, 113.
    EXPECT_EQ(sent(), (std::vector<std::string>{"items.items grant_buff [3]"}));
    EXPECT_FALSE(boost->useButton->isEnabled());

    // The reply reaches the model first: the boost is used up, and the cell now shows the tome.
    hold({{115, 4, 2}, {102, 2, 2}});
    ASSERT_EQ(types(menu->currentItems()), (std::vector<std::int32_t>{115}));
    // The grid would refill the cell like this after the rebuild. The button has to stay disabled,
    // or a tap would send a second request before the first is answered.
    boost->setItem(menu->currentItems()[0]);
    EXPECT_FALSE(boost->useButton->isEnabled()) << "still waiting";
    boost->serviceDidFinishGrantBuff();
    ASSERT_EQ(floated.size(), 1u);
    // The cell holds the tome by now, so the right name proves that the item was remembered at the
    // tap.
    EXPECT_EQ(floatedText(*floated[0], 0), "Production boost ACTIVATED!");
    // There is no target view, unlike a purchase, which floats its gold over the centre of its
    // dialog.
    EXPECT_FALSE(floated[0]->targetView());
    EXPECT_EQ(sounds->played, (std::vector<std::string>{"use_boost.aifc"}));
    EXPECT_TRUE(boost->useButton->isEnabled());

    boost->didTapUseButton();
    // The same cell now sends for the tome's stack, 4, through another service: the item decides
    // between granting a buff, consuming, and opening a resource pack.
    EXPECT_EQ(sent().back(), "players.players consume_item [4]") << "a consumable without a buff";
    // A failed request must free the button as well, or the item could not be tried again from
    // this cell.
    boost->serviceDidFinishConsumePlayerItemWithError("SERVER_ERROR");
    EXPECT_TRUE(boost->useButton->isEnabled());

    menu->selectCategory("resource");
    auto pack = cell<QVInventoryCell>(*menu, 0);
    pack->didTapUseButton();
    EXPECT_EQ(sent().back(), "resourcepacks.resourcepacks open_resource_pack [2]");
}

TEST_F(ItemStore, TheInventoryRedrawsItsGoldOnlyWhenItChanges) {
    gold = 250;
    auto menu = QVInventoryMenu::init();
    menu->show();
    EXPECT_EQ(menu->displayedGoldAmount, 250);
    // Showing the menu may already have drawn the gold, so the count is taken afterwards and the
    // checks compare with it rather than with a fixed number.
    const auto redraws = menu->goldRedraws;
    // The menu looks at the gold on each pre-render event. Three frames with the same 250 must
    // leave the count as it was.
    for (int i = 0; i < 3; ++i) QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_EQ(menu->goldRedraws, redraws);
    gold = 200;
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    // The drop from 250 to 200 is noticed on the next frame and drawn once.
    EXPECT_EQ(menu->goldRedraws, redraws + 1);
    EXPECT_EQ(menu->goldWidget->title(), QVUtilsCommon::goldAsString());
}

// Packs keep the dialog open and are counted down one answer at a time; a crate closes it at the
// tap and carries on in the crate's own dialog.
TEST_F(ItemStore, OpenNowOpensOnePackAtATimeAndClosesAfterTheLast) {
    // The stack is a loose one with no inventory reply behind it, so the number shown has to come
    // from the dialog's own counting.
    auto menu = QVOpenNowMenu::initWithItem(item(102, 2, 2));
    menu->show();
    ASSERT_TRUE(menu->numOwnedLabel);
    EXPECT_EQ(menu->numOwnedLabel->title(), "You own: 2");
    menu->didTapOpenButton();
    menu->didTapOpenButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"resourcepacks.resourcepacks open_resource_pack [2]"}));
    // The answer takes the count from 2 to 1 and lets the button act again; the second tap before
    // it had sent nothing.
    menu->serviceDidFinishOpenResourcePack();
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->numOwnedLabel->title(), "You own: 1");
    menu->didTapOpenButton();
    EXPECT_EQ(sent().size(), 2u);
    // The last pack brings the count to 0, and with nothing left to open the dialog closes itself.
    menu->serviceDidFinishOpenResourcePack();
    EXPECT_FALSE(menu->isOpen());

    auto crate = QVOpenNowMenu::initWithItem(item(107, 6, 1));
    crate->show();
    crate->didTapOpenButton();
    // No answer has been given at this point: for a crate the dialog closes with the tap itself.
    EXPECT_FALSE(crate->isOpen());
    EXPECT_TRUE(shown<QVOpenItemCrateMenu>());
    // A crate is sent with the id of its stack, 6, and the number to open, 1; a pack is sent with
    // its id alone.
    EXPECT_EQ(sent().back(), "items.items open_crate [6,1]");
}

}  // namespace
