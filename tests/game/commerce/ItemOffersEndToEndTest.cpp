// The sale offer after a real log-in against the development server, drawn headless with the
// bundle's layouts: offered at start-up with the attack boosts on sale and their time left, its
// store button taps through the window's touch path to the item store on the boosts' tab.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVItemSalePopup.h"
#include "game/commerce/QVItemStore.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

// Follows the sale offer from log-in to the item store through drawn frames and taps. SetUp builds
// the model and then the window, starts the log-in and waits until the game object has heard of
// it, so the test begins with a logged-in player. The test then raises the level, asks for the
// start-up offers and clears others away until the sale is on the screen. Its store button has to
// close the offer and open the store scrolled to the item.
class ItemOffersEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        qvRegisterScreenClasses();
        setUpWindow({"GameDialogs.json", "ItemStores.json", "Stores.json", "Menus.json", "Commanders.json", "BuildingMenus.json", "HUD.json",
                     "WidgetsButtons.json", "WidgetsControls.json"});
        // Building the window can fail as well, and a log-in without it would only hide the first
        // error.
        ASSERT_FALSE(HasFatalFailure());
        login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    void TearDown() override {
        // The level hook belongs to a shared instance, so it is removed before anything else is
        // taken down and cannot reach the next test.
        QVPopupManager::sharedInstance()->currentLevel = nullptr;
        tearDownWindow();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // A member and not a local, so the controller lives as long as the test that runs after SetUp.
    std::shared_ptr<QVLoginController> login;
};

TEST_F(ItemOffersEndToEnd, TheSaleOfferedAtStartUpTakesThePlayerToTheStoreAtTheItem) {
    // The development server offers the sale from level 5; the fixture player is at 3.
    QVPopupManager::sharedInstance()->currentLevel = [] { return 5; };
    QVPopupManager::sharedInstance()->showPopupsOnStartup(QVGame::startupPopupClasses());
    std::shared_ptr<QVItemSalePopup> popup;
    // Each poll draws a frame so the dialogs can move on, then looks for the sale. Any other open
    // dialog is hidden without animation, so that it does not stay in front.
    ASSERT_TRUE(runUntil([&] {
        draw();
        popup = shown<QVItemSalePopup>();
        // The other start-up offers go out of the way.
        if (!popup)
            for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs()) d->hideWithAnimation(false);
        return popup != nullptr;
    }));
    settle();
    // Stops the test if the list is empty, as its first item is read next.
    ASSERT_EQ(popup->items.size(), 1u);
    EXPECT_EQ(popup->items[0]->objectID, 101) << "the attack boosts are on sale";
    std::shared_ptr<QVItemSaleCell> cell;
    for (const auto& c : popup->collectionView->collectionView()->visibleCells())
        if (auto sale = std::dynamic_pointer_cast<QVItemSaleCell>(c)) cell = sale;
    ASSERT_TRUE(cell && cell->saleLabel && cell->saleBackground && cell->itemSaleCostLabel);
    // The price of 40 is a fifth below a base price of 50.
    EXPECT_EQ(cell->saleLabel->title(), "20% OFF");
    EXPECT_EQ(cell->itemSaleCostLabel->title(), "40");
    ASSERT_TRUE(popup->timeWidget && popup->timeWidget->timeLabel);
    EXPECT_FALSE(popup->timeWidget->timeLabel->title().empty()) << "the sale's time left";
    // One frame serves all three colour checks. They show that the parts are really painted, which
    // a correct title alone does not.
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *cell->saleBackground, 0xCC3333)) << "the sale's badge";
    EXPECT_TRUE(drawsColour(pixels, *cell->itemSaleCostLabel, 0x80FF00)) << "the sale price";
    EXPECT_TRUE(drawsColour(pixels, *popup->timeWidget->timeLabel, 0xFFFFFF)) << "the countdown on screen";

    ASSERT_TRUE(popup->goToStoreButton);
    tap(*popup->goToStoreButton);
    settle();
    // The offer has to be gone, so that it does not lie over the store it opened.
    EXPECT_FALSE(popup->isOpen());
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->selectedCategory, "military");
    bool boostsInView = false;
    // The visible cells hold only what is within the view, so finding item 101 among them proves
    // the scroll position and not merely that the store lists it.
    for (const auto& c : store->collectionView->collectionView()->visibleCells())
        if (auto s = std::dynamic_pointer_cast<QVItemStoreCell>(c); s && s->itemStaticObject() && s->itemStaticObject()->objectID == 101) boostsInView = true;
    EXPECT_TRUE(boostsInView) << "the store is scrolled to the item on sale";
}

}  // namespace
