// The crate dialogs over the game's tables: what a crate can give (groups, widths, the lockbox rule),
// opening an item crate (open another, buy and open, one request at a time) and the commander crate
// dialog's information, opening and result modes.
#include <fmt/format.h>

#include "game/commerce/QVCrateMenus.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVCommanderLootCell.h"
#include "game/records/QVItem.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// A delegate that the dialogs can only reach by its named methods, as the openers below the stores are.
class NamedDelegate : public platform::Object {
    // Gives the class the static class information that SetUp registers, with the methods that
    // describeNamedDelegate adds.
    PLATFORM_CLASS(NamedDelegate)
public:
    void itemCrateOpened() { ++items; }
    void commanderCrateOpened() { ++commanders; }
    int items = 0, commanders = 0;
};
// The dialogs look the methods up by these exact strings, colon included, although the bound
// functions take no argument. Under another spelling the counters would stay at 0.
void describeNamedDelegate(platform::ClassInfo& i) {
    i.addMethod("itemCrateOpened:", platform::bindMethod(&NamedDelegate::itemCrateOpened));
    i.addMethod("commanderCrateOpened:", platform::bindMethod(&NamedDelegate::commanderCrateOpened));
}
PLATFORM_CLASS_IMPL_WITH(NamedDelegate, platform::Object, describeNamedDelegate)

class CrateMenus : public mapmenutest::MapMenuTest {
protected:
    CrateMenus() : MapMenuTest("crate_rows.sql") {}
    // The base class goes first, because the index that takes the layouts comes from it.
    // Registering the crate menus lets the tests make them by name, and dropping unsent commands
    // lets them compare the complete list from sent().
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Stores.json", "Commanders.json", "BuildingMenus.json", "ArmyMenus.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterCrateMenus();
        platform::ClassRegistry::shared().registerClass(NamedDelegate::staticClassInfo());
        QVUtilsCommon::Hooks hooks;
        // Reads the member on each call, so a test can change the player's gold while a dialog is
        // open.
        hooks.gold = [this] { return gold; };
        hooks.alert = [this](const std::string&, const std::string& message, const std::string&) { alerts.push_back(message); };
        QVUtilsCommon::setHooks(std::move(hooks));
        dropUnsentCommands();
    }
    // The hooks capture this, so they are cleared before the fixture goes away.
    void TearDown() override {
        QVUtilsCommon::setHooks({});
        MapMenuTest::TearDown();
    }
    // Flattens the batches in the main dispatch into one line per command: service, method and
    // parameters as JSON, such as "items.items open_crate [41,1]". Cancelled batches are skipped.
    // The tests answer by calling the menus directly, so earlier requests stay listed and the
    // counts add up over a test.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Gives the last active dialog of the type, or null if there is none. Going on to the last
    // match matters when a commander crate's result dialog has the same class as the one that
    // opened it.
    template <class D>
    std::shared_ptr<D> shown() const {
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    // The player's stacks, as a reply gives them.
    static void hold(std::int32_t itemType, std::int32_t itemId, std::int32_t quantity) {
        // Doubled braces are fmt's escape for a literal brace; the single pairs take the type, the
        // id and the quantity. A quantity of 0 is how the tests say that a stack is used up.
        QVPlayerCommon::notifyDataDownloaded(
            decode(fmt::format(R"({{"player_items": [{{"_explicitType": "QVItem", "item_type": {}, "item_id": {}, "player_id": "1001", "quantity": {}}}]}})",
                               itemType, itemId, quantity)),
            qvservicetype::kOrdinary);
    }
    // A loose record for use in an answer. Unlike hold(), it does not change what the player owns.
    static std::shared_ptr<QVItem> item(std::int32_t itemType, std::int32_t itemId, std::int32_t quantity) {
        auto i = QVItem::create();
        i->itemType = itemType;
        i->itemId = itemId;
        i->playerId = "1001";
        i->quantity = quantity;
        return i;
    }
    static std::shared_ptr<QVItemStaticObject> row(std::int32_t id) { return QVItemStaticObject::lookupObjectById<QVItemStaticObject>(id); }
    static std::vector<std::int32_t> lootIds(const std::vector<std::shared_ptr<QVLootStaticObject>>& list) {
        std::vector<std::int32_t> ids;
        for (const auto& l : list) ids.push_back(static_cast<std::int32_t>(l->objectID));
        return ids;
    }
    // A missing view counts as not visible, so tests that expect a visible button also prove that
    // it exists. Only the view's own flag is read, not those of its parents.
    static bool visible(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden(); }
    template <class M>
    static std::shared_ptr<platform::ui::CollectionViewCell> cell(M& menu, int i) {
        return menu.cellForItem(*menu.collectionView->collectionView(), {0, i});
    }

    std::int32_t gold = 0;
    std::vector<std::string> alerts;
};

TEST_F(CrateMenus, TheLootListTakesEachGroupOnceInOrderAndWidensTheLastRowBeforeAnotherGroup) {
    const auto mixed = row(130);
    ASSERT_TRUE(mixed);
    // Group 72 occurs twice in the crate's row but is listed once, and the result is in ascending
    // order rather than in the row's.
    EXPECT_EQ(qvcrates::lootGroupIds(*mixed, true), (std::vector<std::int32_t>{71, 72})) << "groups 72, 71, 72";
    const auto list = qvcrates::lootList(*mixed, true);
    EXPECT_EQ(lootIds(list), (std::vector<std::int32_t>{711, 712, 713, 721, 722, 723}));
    // Row 713 is the last of group 71 with group 72 after it, so it gets 374. Row 723 ends the
    // list with no group to follow and keeps 295.
    EXPECT_EQ(qvcrates::rowWidths(list), (std::vector<float>{295, 295, 374, 295, 295, 295}));

    const auto lockbox = row(131);
    ASSERT_TRUE(lockbox && lockbox->isLockbox());
    EXPECT_TRUE(qvcrates::lootList(*lockbox, true).empty()) << "no lockbox table row, and its loot_table row does not count";
    // With the rule off, the same crate falls back to its loot_table row and gives the three rows
    // of group 71.
    EXPECT_EQ(lootIds(qvcrates::lootList(*lockbox, false)), (std::vector<std::int32_t>{711, 712, 713})) << "without the lockbox rule";

    // Data texts are values: a percent sign or a brace stays as it is.
    EXPECT_EQ(qvcrates::replaceAmount("{amount} of {amount}", 500), "500 of 500");
    // Without its closing brace "{amount" is no placeholder, so the 3 appears nowhere.
    EXPECT_EQ(qvcrates::replaceAmount("%d%s {amount", 3), "%d%s {amount");
}

TEST_F(CrateMenus, TheInformationDialogListsTheRowsInItsLayoutAndNothingCanBeSelected) {
    struct Case {
        std::int32_t crate;
        const char* configuration;
        std::size_t rows;
    };
    // Crate 131 is the lockbox whose list is empty: the dialog must still open, in the wide layout
    // and with no rows.
    for (const auto& c : {Case{130, "Item Crate Info Panel Wide", 6}, Case{131, "Item Crate Info Panel Wide", 0},
                          Case{103, "Item Crate Info Panel Normal", 1}}) {
        SCOPED_TRACE(c.crate);
        auto menu = std::dynamic_pointer_cast<QVItemCrateInfoMenu>(qvMakeMenuNamed("QVItemCrateInfoMenu"));
        ASSERT_TRUE(menu);
        // Goes through the method name, as a caller would that knows the menu only by its
        // registered name. The row is cast to Object first so that it can travel in a Value.
        platform::callMethod(*menu, "initWithItem:", {Value(std::static_pointer_cast<platform::Object>(row(c.crate)))});
        menu->show();
        ASSERT_TRUE(menu->collectionView);
        EXPECT_EQ(menu->configurationName(), c.configuration);
        ASSERT_EQ(menu->numberOfItemsInSection(*menu->collectionView->collectionView(), 0), static_cast<int>(c.rows));
        menu->hide();
    }

    auto menu = QVItemCrateInfoMenu::initWithItem(row(130));
    menu->show();
    auto& grid = *menu->collectionView->collectionView();
    platform::ui::CollectionViewFlowLayout layout;
    // Item 2 is row 713, the widened one. Only the width comes from the list of widths; the height
    // stays that of the collection view's cell.
    const auto size = menu->collectionViewLayoutSizeForItem(grid, layout, {0, 2});
    ASSERT_TRUE(size);
    EXPECT_EQ(size->width, 374);
    EXPECT_EQ(size->height, menu->collectionView->cellSize.height);
    // The optional holds false, which is an explicit refusal and not the same as an empty
    // optional.
    EXPECT_EQ(menu->collectionViewShouldSelectItem(grid, {0, 0}), std::optional<bool>(false));

    // Row 711 gives 500 of item 102, whose description holds "{amount}".
    auto first = std::dynamic_pointer_cast<QVItemLootCell>(cell(*menu, 0));
    ASSERT_TRUE(first && first->itemSpecialtyLabel && first->itemQuantityLabel && first->rarityLabel);
    EXPECT_EQ(first->itemSpecialtyLabel->title(), "Gives 500 iron.");
    EXPECT_EQ(first->itemQuantityLabel->title(), "x500");
    EXPECT_EQ(first->rarityLabel->title(), QVLootStaticObject::nameFromRarity("Common"));
    // A cell configured again builds its views afresh rather than piling them up.
    const std::size_t views = first->contentView()->subviews().size();
    // Item 5 is row 723, while the cell was built for row 711, so the title checks below also show
    // that none of the old texts remain.
    first->configureWithLootStaticObject(menu->lootItems[5], 1);
    EXPECT_EQ(first->contentView()->subviews().size(), views);
    EXPECT_EQ(first->rarityLabel->title(), "???") << "a rarity outside the four";
    EXPECT_EQ(first->itemQuantityLabel->title(), "x4");
}

TEST_F(CrateMenus, OpeningOpensOnceAtATimeAndTheLastCrateOffersToBuyAnotherAtItsGoldCost) {
    // One stack, id 41, with two crates of type 107: enough for one further opening before the buy
    // button has to take over.
    hold(107, 41, 2);
    auto delegate = std::make_shared<NamedDelegate>();
    // Made by name as the inventory and the gifts make it.
    auto menu = std::dynamic_pointer_cast<QVOpenItemCrateMenu>(qvMakeMenuNamed("QVOpenItemCrateMenu"));
    ASSERT_TRUE(menu);
    platform::callMethod(*menu, "initWithCrate:delegate:",
                         {Value(std::static_pointer_cast<platform::Object>(localPlayer->itemForItemType(107))), Value(std::static_pointer_cast<platform::Object>(delegate))});
    menu->show();
    EXPECT_EQ(sent(), (std::vector<std::string>{"items.items open_crate [41,1]"}));
    ASSERT_TRUE(menu->openMoreButton && menu->openBuyButton && menu->youOwnLabel);
    EXPECT_FALSE(visible(menu->openMoreButton)) << "hidden while waiting";
    EXPECT_FALSE(visible(menu->openBuyButton));
    // Calls the handler directly, so the hidden button is not what stops the second request: the
    // menu itself has to refuse while it waits.
    menu->didTapOpenMoreButton();
    EXPECT_EQ(sent().size(), 1u) << "no second request while one is in flight";

    // The server takes one crate and gives two items.
    hold(107, 41, 1);
    // The player's stack was lowered to 1 before this answer, because the label and the choice of
    // button follow what the player holds at this moment, not the items in the answer.
    menu->serviceDidFinishOpenItemCrate(Value(platform::Array{Value(std::static_pointer_cast<platform::Object>(item(102, 50, 500))),
                                                              Value(std::static_pointer_cast<platform::Object>(item(104, 51, 3)))}));
    EXPECT_EQ(delegate->items, 1);
    // Two items select the Multiple layout; the single item of the next answer selects Single.
    EXPECT_EQ(menu->configurationName(), "Open Item Crate Menu Multiple");
    EXPECT_EQ(menu->numberOfItemsInSection(*menu->collectionView->collectionView(), 0), 2);
    EXPECT_EQ(menu->youOwnLabel->title(), "YOU OWN: 1");
    EXPECT_TRUE(visible(menu->openMoreButton));
    EXPECT_FALSE(visible(menu->openBuyButton));
    // Two taps in one frame: one request.
    menu->didTapOpenMoreButton();
    menu->didTapOpenMoreButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"items.items open_crate [41,1]", "items.items open_crate [41,1]"}));

    // The last crate: only the buy button, at the crate's gold cost.
    hold(107, 41, 0);
    // The stack is at 0 now, so there is nothing left to open and the dialog turns to the price of
    // a new crate.
    menu->serviceDidFinishOpenItemCrate(Value(platform::Array{Value(std::static_pointer_cast<platform::Object>(item(108, 52, 1)))}));
    EXPECT_EQ(menu->configurationName(), "Open Item Crate Menu Single");
    EXPECT_FALSE(visible(menu->openMoreButton));
    ASSERT_TRUE(visible(menu->openBuyButton));
    EXPECT_EQ(menu->openBuyButton->price(), 100);
    EXPECT_EQ(menu->youOwnLabel->title(), "YOU OWN: 0");
    // Adopted once: switching layouts left no second copy of a view behind.
    EXPECT_EQ(std::count(menu->view()->subviews().begin(), menu->view()->subviews().end(), menu->openBuyButton), 1);

    // One short of the price of 100. The exact amount is tried next and must be enough.
    gold = 99;
    menu->didTapOpenBuyButton();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "NOT_ENOUGH_GOLD");
    EXPECT_EQ(sent().size(), 2u) << "nothing sent without the gold";
    popup->hide();

    gold = 100;
    menu->didTapOpenBuyButton();
    menu->didTapOpenBuyButton();
    // Buying names the item type, 107, whereas opening names the stack's id. The two taps before
    // this add one request, which makes three in all.
    EXPECT_EQ(sent().back(), "items.items buy [107,1]");
    EXPECT_EQ(sent().size(), 3u);
    hold(107, 77, 1);
    // The purchase answer leads straight to an opening without another tap. It must use id 77 from
    // the bought item, not the used-up stack 41.
    menu->serviceDidFinishPurchaseItemWithResult(item(107, 77, 1));
    EXPECT_EQ(sent().back(), "items.items open_crate [77,1]");
    // The dialog is waiting again, so the button stays hidden although the player holds a crate.
    EXPECT_FALSE(visible(menu->openMoreButton));
    // The opening is refused: the bought crate is still held and can be opened again.
    menu->serviceDidFinishOpenItemCrateWithError("SERVER_ERROR");
    EXPECT_TRUE(visible(menu->openMoreButton));
    EXPECT_FALSE(visible(menu->openBuyButton));
    menu->didTapOpenMoreButton();
    EXPECT_EQ(sent().back(), "items.items open_crate [77,1]");

    // An answer with no items raises an alert and leaves the delegate's count at 2, from the two
    // openings that gave something.
    menu->serviceDidFinishOpenItemCrate(Value(platform::Array{}));
    EXPECT_EQ(alerts, (std::vector<std::string>{"Item crate gave zero results?"}));
    EXPECT_EQ(delegate->items, 2) << "an empty opening tells nobody";
}

TEST_F(CrateMenus, TheCommanderCrateInformationNeverOffersButtonsAndItsInsetFollowsTheRowCount) {
    struct Case {
        std::int32_t crate;
        int count;
        float insetTop;
    };
    // One and two rows share a top inset of 66, so the top alone cannot tell them apart; the whole
    // inset is compared further down. Five rows use 8.
    for (const auto& c : {Case{103, 1, 66}, Case{133, 2, 66}, Case{134, 5, 8}}) {
        SCOPED_TRACE(c.crate);
        auto menu = std::dynamic_pointer_cast<QVCommanderCrateInfoMenu>(qvMakeMenuNamed("QVCommanderCrateInfoMenu"));
        ASSERT_TRUE(menu);
        platform::callMethod(*menu, "initWithItem:title:crate:openedWithInfoButton:",
                             {Value(std::static_pointer_cast<platform::Object>(row(c.crate))), Value("AVAILABLE COMMANDERS"),
                              Value(std::static_pointer_cast<platform::Object>(item(c.crate, 9, 1))), Value(true)});
        menu->show();
        // The crate passed to the initialiser is dropped, which leaves the dialog with nothing to
        // open or buy, hence the hidden buttons.
        EXPECT_FALSE(menu->crate) << "the crate is not kept";
        EXPECT_EQ(menu->configurationName(), "Available Commander Crate Menu");
        ASSERT_EQ(menu->numberOfItemsInSection(*menu->collectionView->collectionView(), 0), c.count);
        EXPECT_FALSE(visible(menu->openMoreButton));
        EXPECT_FALSE(visible(menu->openBuyButton));
        EXPECT_EQ(menu->collectionView->contentInset().top, c.insetTop);
        EXPECT_EQ(menu->title(), "AVAILABLE COMMANDERS");
        if (c.crate == 134) {
            EXPECT_EQ(menu->collectionView->contentInset(), menu->edgeInsetsMany);
            auto commander = std::dynamic_pointer_cast<QVCommanderLootCell>(cell(*menu, 0));
            ASSERT_TRUE(commander && commander->nameLabel);
            EXPECT_FALSE(commander->nameLabel->title().empty());
            // The last of the five rows gives an item rather than a commander. It still gets a
            // commander cell, whose name has to be blank.
            auto other = std::dynamic_pointer_cast<QVCommanderLootCell>(cell(*menu, 4));
            ASSERT_TRUE(other && other->nameLabel);
            EXPECT_EQ(other->nameLabel->title(), "") << "an item row fills no commander";
        } else {
            EXPECT_EQ(menu->collectionView->contentInset(), c.count == 1 ? menu->edgeInsetsOne : menu->edgeInsetsTwo);
        }
        menu->hide();
    }
}

TEST_F(CrateMenus, OpeningACommanderCrateHandsOverToItsResultAndTheLastCrateOffersOnlyToBuy) {
    // A single crate, so the first opening already leads to the last-crate state.
    hold(103, 60, 1);
    auto delegate = std::make_shared<NamedDelegate>();
    auto opening = std::dynamic_pointer_cast<QVCommanderCrateInfoMenu>(qvMakeMenuNamed("QVCommanderCrateInfoMenu"));
    ASSERT_TRUE(opening);
    platform::callMethod(*opening, "initAndOpenCrate:delegate:",
                         {Value(std::static_pointer_cast<platform::Object>(localPlayer->itemForItemType(103))), Value(std::static_pointer_cast<platform::Object>(delegate))});
    opening->show();
    EXPECT_EQ(sent(), (std::vector<std::string>{"commanders.commanders open_crate [60,1]"})) << "always the first town";
    EXPECT_FALSE(visible(opening->openMoreButton));
    EXPECT_FALSE(visible(opening->openBuyButton));

    hold(103, 60, 0);
    // The stack is emptied first, so that the result dialog finds no crate left. Here an empty
    // answer still counts as an opening: the delegate is told and the result is shown, unlike in
    // the item crate dialog.
    opening->serviceDidFinishOpenCommanderCrate({});
    EXPECT_EQ(delegate->commanders, 1);
    EXPECT_FALSE(opening->isOpen());
    auto result = shown<QVCommanderCrateInfoMenu>();
    // Both dialogs have the same class, so comparing the pointers is what proves that a new one
    // took over.
    ASSERT_TRUE(result && result != opening);
    EXPECT_EQ(result->configurationName(), "Single Commander Crate Menu");
    EXPECT_TRUE(result->isLastCrate);
    EXPECT_FALSE(visible(result->openMoreButton));
    ASSERT_TRUE(visible(result->openBuyButton));
    EXPECT_EQ(result->openBuyButton->price(), 200);

    // One short of the price of 200, so the popup appears and the list of requests keeps its
    // single entry.
    gold = 199;
    result->didTapOpenBuyButton();
    ASSERT_TRUE(shown<QVErrorPopup>());
    EXPECT_EQ(sent().size(), 1u);
    shown<QVErrorPopup>()->hide();
    gold = 500;
    // The second tap comes before any answer and must not buy a second crate.
    result->didTapOpenBuyButton();
    result->didTapOpenBuyButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{"commanders.commanders open_crate [60,1]", "items.items buy [103,1]"}));
    hold(103, 61, 1);
    // As with item crates, the bought stack is opened at once, by its own id 61 instead of the old
    // 60.
    result->serviceDidFinishPurchaseItemWithResult(item(103, 61, 1));
    EXPECT_EQ(sent().back(), "commanders.commanders open_crate [61,1]");
    // Differs from the item crate dialog, which offers its button again after a refusal.
    result->serviceDidFinishOpenCommanderCrateWithError("SERVER_ERROR");
    EXPECT_FALSE(result->isOpen()) << "a refused opening closes the dialog";
}

}  // namespace
