// The loot event's announcement without a server: which event it announces, its items and their
// centring inset, its layout, the crate cells' info buttons, and where its button leads.
#include "game/commerce/QVGoldStore.h"
#include "game/commerce/QVItemStore.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/events/QVLootEventMenu.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/ui/QVButton.h"
#include "kit/ui/XKLabel.h"
#include "support/TestPaths.h"

namespace {

// Both loot events run from 100000: the first for 100 hours, the second (the announced one) for 50.
constexpr double kBothRun = 150000;

// Sets the clock where both loot events run, so the tests can see which one the menu picks. The
// menus under test and the two stores its button can open are registered here, since the tests
// look for them among the manager's dialogs.
class LootEventMenu : public mapmenutest::MapMenuTest {
protected:
    LootEventMenu() : MapMenuTest("boards_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Leaderboards.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json", "ItemStores.json", "Stores.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterLootEventMenu();
        qvRegisterItemStore();
        qvRegisterGoldStore();
        // At 150000 neither event is over: the short one ends at 100000 + 50 * 3600 = 280000 and
        // the long one at 100000 + 100 * 3600 = 460000.
        env.clock->setWallTime(kBothRun);
    }
    // Returns the first active dialog that casts to D, or null, so one call serves both to expect
    // a menu and to expect its absence.
    template <class D>
    std::shared_ptr<D> shownDialog() const {
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) return x;
        return nullptr;
    }
};

// Event 12 ends at 280000, before event 11 at 460000, so it is the one announced.
TEST_F(LootEventMenu, TheEventEndingFirstIsAnnouncedWithItsKnownItemsCentred) {
    ASSERT_TRUE(QVLootEventMenu::shouldShowLoginPopup());
    auto menu = QVLootEventMenu::create();
    ASSERT_TRUE(menu->lootEvent && menu->popup);
    EXPECT_EQ(menu->lootEvent->eventId, 12);
    menu->show();
    EXPECT_EQ(menu->configurationName(), QVLootEventMenu::kWithCommanders);
    ASSERT_EQ(menu->items.size(), 2u) << "the id without an item row is skipped";
    EXPECT_EQ(menu->items[0]->objectID, 107);
    EXPECT_EQ(menu->items[1]->objectID, 103);
    EXPECT_EQ(menu->collectionView->contentInset().left, 56.f);
    EXPECT_EQ(menu->title(), "Short week");
    EXPECT_EQ(menu->subTitleLabel->title(), "More in every crate");
    EXPECT_FALSE(menu->timeWidget->timeLabel->title().empty());

    // Fewer items need a wider inset to sit in the middle: 204 for one and 56 for two, 148 less.
    // The same step again would give -92 for three, where the inset is 4 instead; an empty list
    // gets 4 too.
    EXPECT_EQ(qvlootevent::leftInset(1), 204.f);
    EXPECT_EQ(qvlootevent::leftInset(3), 4.f);
    EXPECT_EQ(qvlootevent::leftInset(0), 4.f);
    EXPECT_TRUE(qvlootevent::itemsFromJson("{\"107\": 1}").empty()) << "not a list";

    // Crates have an info button, other items none.
    auto cell = QVLootEventCell::create();
    cell->setItemStaticObject(menu->items[0]);
    EXPECT_FALSE(cell->infoButton->isHidden());
    // The same cell is given a second item on purpose: a reused cell has to hide the button its
    // previous item showed.
    cell->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(102));
    EXPECT_TRUE(cell->infoButton->isHidden());
}

// The text is cut at its slashes and the first part picks the kind. Parts left out come back as
// empty strings, and an unknown first part gives None with no category or item.
TEST_F(LootEventMenu, ActionsSplitIntoTheStoreTheCategoryAndTheItem) {
    struct Case {
        const char* action;
        qvlootevent::Action::Kind kind;
        const char *category, *item;
    } cases[] = {
        {"item_store/military/attack_boost", qvlootevent::Action::ItemStore, "military", "attack_boost"},
        {"item_store/item_crate", qvlootevent::Action::ItemStore, "item_crate", ""},
        {"item_store", qvlootevent::Action::ItemStore, "", ""},
        {"gold_store", qvlootevent::Action::GoldStore, "", ""},
        {"news/today", qvlootevent::Action::None, "", ""},
        {"", qvlootevent::Action::None, "", ""},
    };
    for (const auto& c : cases) {
        const auto a = qvlootevent::parseAction(c.action);
        EXPECT_EQ(a.kind, c.kind) << c.action;
        EXPECT_EQ(a.category, c.category) << c.action;
        EXPECT_EQ(a.itemName, c.item) << c.action;
    }
}

TEST_F(LootEventMenu, ConfirmingHidesThenOpensTheStoreEvenForAShortAction) {
    auto menu = QVLootEventMenu::create();
    menu->show();
    menu->didTapOkayButton();
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(shownDialog<QVItemStoreMenu>()) << "two parts: the store, unscrolled";

    // Clears the item store opened above; left open, it would fail the last expectation, that the
    // gold store's button opens no item store.
    manager->dismissAllDialogsWithAnimations(false);
    // Once the short event is over the long one is announced; its button leads to the gold store.
    env.clock->setWallTime(100000 + 50 * 3600 + 1);
    // The clock now stands at 280001, one second after the short event's end. The menu is created
    // after the change because it holds its event from creation on.
    auto other = QVLootEventMenu::create();
    EXPECT_EQ(other->lootEvent->eventId, 11);
    other->show();
    EXPECT_EQ(other->collectionView->contentInset().left, 204.f);
    other->didTapOkayButton();
    EXPECT_TRUE(shownDialog<QVGoldStoreMenu>());
    EXPECT_FALSE(shownDialog<QVItemStoreMenu>());
}

}  // namespace
