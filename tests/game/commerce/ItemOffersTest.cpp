// The start-up offers of items on sale and of one limited item over the game's tables: which items
// they offer, how a sale cell shows its price, what the buy button sends once, and what its answer
// floats and opens.
#include <fmt/format.h>

#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVItemSalePopup.h"
#include "game/commerce/QVItemStore.h"
#include "game/commerce/QVLimitedItemMenu.h"
#include "game/commerce/QVOpenNowMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVCommanderLootCell.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Checks the two start-up offers, items on sale and the limited item, against table rows at a
// fixed time, with no server. Both follow one pattern: a static method picks the items, eventId
// names the offer by its end time, and showPopupWithData opens it or does nothing. From there a
// test calls the button and answer methods itself and reads the queued commands, the floated
// events and the dialogs now open. The time has to be set before the items are picked, because it
// decides which windows are open.
class ItemOffers : public mapmenutest::MapMenuTest {
protected:
    ItemOffers() : MapMenuTest("item_offer_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // The popups find their views by layout, and without a window these files have to be
        // loaded by hand.
        for (const char* file : {"ItemStores.json", "Stores.json", "Commanders.json", "BuildingMenus.json", "GameDialogs.json", "WidgetsButtons.json",
                                 "WidgetsControls.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterItemSalePopup();
        qvRegisterLimitedItemMenus();
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // This time lies inside the windows the tests expect to be open. Tests that need another
        // moment set it again themselves.
        at(1'450'000'000);
        dropUnsentCommands();
    }
    // Lists the queued commands as text, leaving out cancelled batches. Reading does not empty the
    // queue, so a test sees all it has sent since SetUp.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    template <class D>
    std::shared_ptr<D> shown() const {
        // Closed dialogs may still be listed, so only an open one counts; the last match wins.
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d); x && x->isOpen()) found = x;
        return found;
    }
    // Fetches the item from the loaded tables by id, so a test can build an offer from chosen
    // items whatever the sale windows say.
    static std::shared_ptr<QVItemStaticObject> row(std::int32_t id) { return QVItemStaticObject::lookupObjectById<QVItemStaticObject>(id); }
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<QVItemStaticObject>>& list) {
        std::vector<std::int32_t> out;
        for (const auto& i : list) out.push_back(static_cast<std::int32_t>(i->objectID));
        return out;
    }
    // Makes the item a purchase answer would bring. The type is the id in the item tables and
    // decides what happens next, while 77 is merely the id of this one copy.
    static std::shared_ptr<QVItem> bought(std::int32_t itemType) {
        auto i = QVItem::create();
        i->itemType = itemType;
        i->itemId = 77;
        i->playerId = "1001";
        i->quantity = 1;
        return i;
    }
    // Covers a part that was never laid out as well as a hidden one. It looks at the view's own
    // flag and not at the views around it.
    static bool visible(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden(); }

    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
};

TEST_F(ItemOffers, TheSaleOffersTheFirstThreeFoundByTheirEndAndGoesToTheStoreAtTheFirst) {
    // Found in table order: the attack boosts (ending past 2100), then 150 and 151; 153 and 154 end
    // sooner but are never weighed.
    EXPECT_EQ(ids(QVItemSalePopup::itemsOnSaleInOrderOfExpireTime()), (std::vector<std::int32_t>{151, 150, 101}));
    EXPECT_TRUE(QVItemSalePopup::shouldShowLoginPopup());
    // The id is the end time of the first sale in the sorted list: 1,449,000,000 plus 900 hours,
    // which is 1,452,240,000.
    EXPECT_EQ(QVItemSalePopup::eventId(), fmt::format("{}", 1449000000 + 900 * 3600));

    QVItemSalePopup::showPopupWithData(Value());
    auto popup = shown<QVItemSalePopup>();
    ASSERT_TRUE(popup && popup->collectionView && popup->timeWidget && popup->timeWidget->timeLabel);
    // Three items take the inset meant for many, which the next line compares.
    EXPECT_EQ(popup->numberOfItemsInSection(*popup->collectionView->collectionView(), 0), 3);
    EXPECT_EQ(popup->collectionView->contentInset().left, popup->edgeInsetsMany.left);
    // The first sale's time left, refreshed each frame.
    at(1'450'000'000 + 3600);
    // No frame loop runs here, so the event that refreshes the countdown is sent by hand.
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create("qvMsgPrePreRender"));
    // From 1,452,240,000 back to 1,450,003,600 leaves 2,236,400 seconds, a little under 26 days.
    EXPECT_EQ(popup->timeWidget->timeLabel->title(), QVUtilsCommon::extendedFormattedStringFromSeconds(1449000000 + 900 * 3600 - 1'450'003'600));

    // The store opens on the first item's category, scrolled to it.
    popup->didTapGoToStoreButton();
    EXPECT_FALSE(popup->isOpen());
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store);
    // Item 151 ends first and heads the list, so its category is the one selected.
    EXPECT_EQ(store->selectedCategory, "resource");

    // One item: the narrow inset; none: nothing shown and no event.
    auto one = QVItemSalePopup::initWithItems({row(152)});
    one->show();
    EXPECT_EQ(one->collectionView->contentInset().left, one->edgeInsetsOne.left);
}

TEST_F(ItemOffers, ASaleCellShowsThePriceStruckAndTheShareOff) {
    // Items handed in directly keep the given order, so cell 0 is 152, cell 1 is 101 and cell 2 is
    // 103.
    auto popup = QVItemSalePopup::initWithItems({row(152), row(101), row(103)});
    popup->show();
    const auto cell = [&](int i) {
        return std::dynamic_pointer_cast<QVItemSaleCell>(popup->cellForItem(*popup->collectionView->collectionView(), {0, i}));
    };
    // 199 of 250: 20 % off, the wide strike in place.
    auto c = cell(0);
    ASSERT_TRUE(c && c->saleLabel && c->goldImage && c->itemCostLabel && c->itemSaleCostLabel);
    // 51 off 250 is 20.4 percent, shown as a whole 20.
    EXPECT_EQ(c->saleLabel->title(), "20% OFF");
    EXPECT_EQ(c->itemCostLabel->title(), "250");
    EXPECT_EQ(c->itemSaleCostLabel->title(), "199");
    // The gold image and the old price move left by the same 40, which keeps them together. The
    // wide strike is already placed for that position and stays at 0.
    EXPECT_EQ(c->goldImage->transform().tx, -40);
    EXPECT_EQ(c->itemCostLabel->transform().tx, -40);
    EXPECT_TRUE(visible(c->saleStrikeWideImage));
    EXPECT_FALSE(visible(c->saleStrikeImage));
    EXPECT_EQ(c->saleStrikeWideImage->transform().tx, 0);
    EXPECT_FALSE(visible(c->itemInfoButton));
    // Kept from a cell without an info button, to compare with the crate's name further down.
    const double wideName = c->itemNameLabel->frame().width;
    // 40 of 50: the narrow strike.
    c = cell(1);
    // The old price of 50 takes the narrow strike where 250 took the wide one. The two must swap,
    // or both lines would be drawn.
    EXPECT_TRUE(visible(c->saleStrikeImage));
    EXPECT_FALSE(visible(c->saleStrikeWideImage));
    EXPECT_EQ(c->saleLabel->title(), "20% OFF");
    // A commander crate (not on sale here, at its base price): the info button and the narrow name.
    c = cell(2);
    EXPECT_TRUE(visible(c->itemInfoButton));
    EXPECT_EQ(c->itemNameLabel->title(), "COMMANDER CRATE");
    EXPECT_LT(c->itemNameLabel->frame().width, wideName) << "room for the info button";
}

TEST_F(ItemOffers, TheLimitedItemIsTheOneEndingFirstAndIsBoughtOncePerTap) {
    // 160 and 161 end together: the first in table order.
    auto first = QVLimitedItemMenu::firstLimitedItemAvailableNow();
    ASSERT_TRUE(first);
    // A tie on the end time keeps the item found first, so the later row must not replace it.
    EXPECT_EQ(first->objectID, 160);
    // 500 hours after 1,449,000,000, which is 1,450,800,000.
    EXPECT_EQ(QVLimitedItemMenu::eventId(), fmt::format("{}", 1449000000 + 500 * 3600));

    QVLimitedItemMenu::showPopupWithData(Value());
    auto menu = shown<QVLimitedItemMenu>();
    ASSERT_TRUE(menu && menu->buyNowButton);
    EXPECT_FLOAT_EQ(menu->buyNowButton->price(), 20);
    menu->didTapBuyNowButton();
    // Ignored, because the first purchase is still waiting for its answer.
    menu->didTapBuyNowButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"items.items buy [160,1]"}) << "two taps, one purchase";

    // The answer floats the price over the dialog, closes it and offers to open the bought pack.
    menu->serviceDidFinishPurchaseItemWithResult(bought(160));
    EXPECT_FALSE(menu->isOpen());
    ASSERT_EQ(floated.size(), 1u);
    // Only the price floats, with no second entry for an activation, because a bought pack has yet
    // to be opened.
    ASSERT_EQ(floated[0]->entries().size(), 1u);
    EXPECT_EQ(floated[0]->entries()[0]["value"].intValue(), 20);
    // Format 1 marks an amount that was spent.
    EXPECT_EQ(floated[0]->entries()[0]["format"].intValue(), 1);
    auto openNow = shown<QVOpenNowMenu>();
    ASSERT_TRUE(openNow);
    // The follow-up dialog has to carry the item from the answer, as that is the copy the player
    // now owns.
    EXPECT_EQ(openNow->item->itemType, 160);
}

TEST_F(ItemOffers, OnlyCratesAndResourcesBoughtAreOfferedForOpening) {
    // The type of the bought item alone decides, so the offer shown is item 160 in every case.
    struct Case {
        std::int32_t itemType;
        bool opens;
    } cases[] = {{103, true}, {107, true}, {102, true}, {116, false}, {104, false}};
    for (const auto& c : cases) {
        // Adds the item type to a failure message, since every case runs through the same lines.
        SCOPED_TRACE(c.itemType);
        auto menu = QVLimitedItemMenu::initWithItem(row(160));
        menu->show();
        // The answer is handed over without a tap first; the method does not depend on a purchase
        // being under way.
        menu->serviceDidFinishPurchaseItemWithResult(bought(c.itemType));
        auto openNow = shown<QVOpenNowMenu>();
        EXPECT_EQ(openNow != nullptr, c.opens);
        // A dialog left open would be found by the next case and make a type that opens nothing
        // look as if it did.
        if (openNow) openNow->hideWithAnimation(false);
    }
    // A refused purchase closes the offer and opens nothing.
    auto menu = QVLimitedItemMenu::initWithItem(row(160));
    menu->show();
    menu->didTapBuyNowButton();
    // A refusal closes this offer, unlike the guild store, which stays open for another try.
    menu->serviceDidFinishPurchaseItemWithError("NOT_ENOUGH_GOLD");
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(shown<QVOpenNowMenu>());
}

TEST_F(ItemOffers, TheLimitedCratesContentsShowCommandersInTheirOwnCells) {
    auto menu = QVLimitedItemMenu::initWithItem(row(161));
    menu->show();
    // The cells at rows 0 and 1 are asked for below, so the test must stop unless both exist. Two
    // entries also call for the inset made for two.
    ASSERT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->collectionView->contentInset().left, menu->edgeInsetsTwo.left);
    auto commander = std::dynamic_pointer_cast<QVCommanderLootCell>(menu->cellForItem(*menu->collectionView->collectionView(), {0, 0}));
    ASSERT_TRUE(commander);
    // Laid out as the limited offer's commander, not as the crate dialogs' default one.
    ASSERT_TRUE(commander->commanderImageView && commander->nameLabel);
    // A cell with the default layout, made only for comparison. If the offer used that layout too,
    // both images would be equally wide.
    const auto plain = QVCommanderLootCell::create();
    EXPECT_NE(commander->commanderImageView->frame().width, plain->commanderImageView->frame().width);
    EXPECT_FALSE(commander->nameLabel->title().empty()) << "the commander of the loot row";
    // The second entry is not a commander and gets the ordinary loot cell, so the kind of cell is
    // chosen for each entry.
    EXPECT_TRUE(std::dynamic_pointer_cast<QVItemLootCell>(menu->cellForItem(*menu->collectionView->collectionView(), {0, 1})));
}

TEST_F(ItemOffers, WithoutOffersNothingIsShown) {
    at(1'300'000'000);  // before every sale and limited window
    EXPECT_TRUE(QVItemSalePopup::itemsOnSaleInOrderOfExpireTime().empty());
    EXPECT_FALSE(QVItemSalePopup::shouldShowLoginPopup());
    // With nothing on offer there is no end time to name, so a fixed word is returned instead of a
    // number.
    EXPECT_EQ(QVItemSalePopup::eventId(), "none");
    EXPECT_FALSE(QVLimitedItemMenu::firstLimitedItemAvailableNow());
    EXPECT_EQ(QVLimitedItemMenu::eventId(), "none");
    // Both calls have to cope with an empty choice themselves, since they are made here without
    // asking first whether anything is on offer.
    QVItemSalePopup::showPopupWithData(Value());
    QVLimitedItemMenu::showPopupWithData(Value());
    // Looks at all dialogs and not just the two types, so an empty popup of any kind would be
    // noticed.
    EXPECT_TRUE(manager->activeDialogs().empty());
}

}  // namespace
