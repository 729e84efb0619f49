// The item store and the inventory after a real log-in against the development server, drawn
// headless with the bundle's layouts: from the main menu into the store, seven speed-ups bought with
// the slider and their gold floated, a crate bought and offered for opening; then the inventory
// opens a crate and uses a boost. Taps go through the window's touch path; waits are on recorded
// requests and states.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVInventory.h"
#include "game/commerce/QVItemStore.h"
#include "game/commerce/QVOpenNowMenu.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVBaseHUD.h"
#include "game/records/QVItem.h"
#include "game/records/QVUserInfo.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVSlider.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/ui/Slider.h"
#include "scenegraph/QVBroadcaster.h"

using namespace logintest;
using Json = nlohmann::json;

namespace {

// The player's inventory after a purchase: the log-in's stacks with the bought one.
std::string inventoryWith(const std::string& bought) {
    // The argument is pasted in as the array's last element after a comma, so it must be one
    // complete JSON object; an empty string would leave a trailing comma and a text that does not
    // parse.
    return R"([{"_explicitType": "QVItem", "item_type": 113, "item_id": 5, "player_id": "1001", "quantity": 3},
               {"_explicitType": "QVItem", "item_type": 108, "item_id": 10, "player_id": "1001", "quantity": 1},
               {"_explicitType": "QVItem", "item_type": 101, "item_id": 13, "player_id": "1001", "quantity": 3},
               {"_explicitType": "QVItem", "item_type": 102, "item_id": 14, "player_id": "1001", "quantity": 5}, )" +
           bought + "]";
}

// Builds the metadata body the tests post before a purchase, so the gold read after the answer is
// the new balance. Server and test must agree on the sum by hand: 250 less 7 times 5 gives
// goldOf(215).
std::string goldOf(int gold) {
    return R"({"user_info": {"_explicitType": "QVUserInfo", "is_tutorial_complete": true, "is_spender": false, "hard_currency": )" +
           std::to_string(gold) + R"(, "usd_spent": 0.0}})";
}

// Holds what the tests share after a log-in: the installed game hooks and the list of floated
// overlay events. The helpers read the server's recorded requests and the cells on screen, so a
// test checks what was sent and what was drawn rather than calling handlers itself.
class ItemStoreEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A failed ASSERT inside setUpModel leaves just that function, so the failure is asked for
        // here; otherwise the set-up would go on with a half-built model. The same check follows
        // setUpWindow.
        ASSERT_FALSE(HasFatalFailure());
        // The game clock is put on the machine's present time before the log-in begins.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        QVUserInfo::registerClasses();
        QVUserInfo::installMetadataHandlers();
        qvRegisterScreenClasses();
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "ItemStores.json", "Stores.json", "Menus.json", "Periphery.json", "Commanders.json", "BuildingMenus.json",
                     "HUD.json", "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        hooks_ = QVGameHooks::install(gameObject);
        auto login = startLogin();
        // The rest of the set-up and both tests need the logged-in player, so nothing goes on
        // until the game object has been told at least once.
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken_, QVMsgAddHUDFloatingOverlayEvent::kType);
        // Drops what the log-in itself sent. The tests count recorded requests, and the count of
        // one "buy" holds only from an empty record.
        control("DELETE", "requests");
    }
    // The posted metadata is deleted from the server so that a balance such as 115 does not reach
    // the next test. The window goes before the hooks are released, and the popup manager is reset
    // as part of taking down the model.
    void TearDown() override {
        control("DELETE", "metadata");
        QVUtilsCommon::setHooks({});
        tearDownWindow();
        hooks_.reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // The one command of that method among the gateway's recorded batches.
    Json sentCommand(const std::string& method) {
        // Stays a null Json when nothing matches, which is what the wait on "open_crate" tests
        // with is_null(). With several matches the last one wins.
        Json found;
        for (const auto& body : bodiesWith("json_gateway", "\"method\":\"" + method + "\"")) {
            // Parsing without exceptions turns a malformed body into a discarded value, which is
            // not an array and is skipped by the next check. The commands are the array in the
            // batch's last element; whatever precedes it is ignored.
            const Json batch = Json::parse(body, nullptr, false);
            if (!batch.is_array() || batch.empty() || !batch.back().is_array()) continue;
            for (const auto& c : batch.back())
                if (c.value("method", "") == method) found = c;
        }
        return found;
    }
    // Looks through the visible cells alone, so an item scrolled out of view gives null just as a
    // missing one does. A cell of another class with the same name is passed over.
    template <class C>
    static std::shared_ptr<C> cellNamed(const QVCollectionView& grid, const std::string& name) {
        for (const auto& c : grid.collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<C>(c); cell && cell->name() == name) return cell;
        return nullptr;
    }
    static std::shared_ptr<XKButton> tab(const XKButtonBar& bar, const std::string& category) {
        for (const auto& b : bar.buttons())
            if (b->name() == category + " Tab") return b;
        return nullptr;
    }
    // What a floated entry reads on the screen.
    static std::string floatedText(const platform::Value& entry) {
        // A real floating dialog is built from the entry, so the text is the one a player would
        // read, with sign and capitals, and not the raw value in the event.
        auto dialog = QVFloatingDialog::initWithPosition({0, 0}, entry, 1);
        std::string text;
        if (dialog && dialog->dialogLabel)
            for (const auto& run : dialog->dialogLabel->formatRuns())
                if (auto t = std::dynamic_pointer_cast<XKTextRun>(run)) text += t->text();
        // A label without text runs falls back to its plain title; without a dialog or label the
        // result is the empty string.
        return text.empty() && dialog && dialog->dialogLabel ? dialog->dialogLabel->title() : text;
    }
    // Bought through the purchase dialog of a store cell: N pieces, the reply's stack and gold.
    std::shared_ptr<QVItemPurchaseMenu> openPurchase(QVItemStoreMenu& store, const std::string& category, const std::string& itemName) {
        // ASSERT needs a function returning void, so a missing tab or cell is reported with EXPECT
        // and answered with null. Callers have to check the result, which is also null when the
        // tap opened no purchase dialog.
        auto button = tab(*store.buttonBar, category);
        EXPECT_TRUE(button) << category;
        if (!button) return nullptr;
        tap(*button);
        settle();
        auto cell = cellNamed<QVItemStoreCell>(*store.collectionView, itemName);
        EXPECT_TRUE(cell) << itemName;
        if (!cell) return nullptr;
        tap(*cell);
        settle();
        return shown<QVItemPurchaseMenu>();
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<int> floatToken_ = std::make_shared<int>(0);
    // Filled by the listener in order of arrival. A test that looks at entry 0 for a second
    // purchase has to clear it first.
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

TEST_F(ItemStoreEndToEnd, TheMainMenuLeadsToTheStoreWhereSevenSpeedUpsAndACrateAreBought) {
    // Every sum below starts from this balance: 250 / 5 gives the slider's 50, 250 - 35 leaves
    // 215, 215 / 100 rounds down to 2, and 215 - 100 leaves 115.
    ASSERT_EQ(QVUtilsCommon::gold(), 250);
    auto mainMenu = qvShowMenuNamed("QVMainMenu");
    ASSERT_TRUE(mainMenu);
    settle();
    auto storeButton = named(*mainMenu->view(), "itemStore");
    ASSERT_TRUE(storeButton);
    tap(*storeButton);
    settle();
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store && store->buttonBar && store->collectionView);
    EXPECT_FALSE(mainMenu->isOpen());

    // Seven 5-gold speed-ups, the slider's amount as it shows it.
    auto buy = openPurchase(*store, "speedup", "speedup_5m");
    ASSERT_TRUE(buy && buy->amountSlider && buy->amountSlider->slider());
    EXPECT_EQ(buy->amountSlider->maximumValue(), 50) << "250 gold at 5";
    buy->amountSlider->slider()->setValue(7);
    // Setting the value is followed by the control event a drag would send, and that is what
    // brings the labels up to date: 7 pads to "007" and 7 times 5 costs 35.
    buy->amountSlider->slider()->sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
    EXPECT_EQ(buy->amountLabel->title(), "007");
    EXPECT_EQ(buy->costsLabel->title(), "35");
    // The reply and the new balance must be in place before the tap, since the request may be
    // answered at once. "player_item" is the stack bought, "player_items" the whole inventory
    // after it.
    giveReply("items.items", "buy",
              R"({"player_item": {"_explicitType": "QVItem", "item_type": 104, "item_id": 40, "player_id": "1001", "quantity": 7},
                  "player_items": )" + inventoryWith(R"({"_explicitType": "QVItem", "item_type": 104, "item_id": 40, "player_id": "1001", "quantity": 7})") + "}");
    control("POST", "metadata", goldOf(215));
    tap(*buy->purchaseButton);
    // The second tap comes before the test waits for any answer, so the button has to refuse it by
    // itself.
    tap(*buy->purchaseButton);
    ASSERT_TRUE(runUntil([&] { return !floated.empty(); }));
    // The purchase names the item by its type, 104, followed by the quantity.
    EXPECT_EQ(sentCommand("buy")["params"], Json::array({104, 7}));
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"buy\"").size(), 1u) << "one request for two taps";
    ASSERT_EQ(floated[0]->entries().size(), 1u);
    EXPECT_EQ(floatedText(floated[0]->entries()[0]), "-35");
    ASSERT_TRUE(player->itemForItemType(104));
    EXPECT_EQ(player->itemForItemType(104)->quantity, 7);
    EXPECT_EQ(QVUtilsCommon::gold(), 215);
    settle();
    EXPECT_FALSE(buy->isOpen());
    EXPECT_FALSE(shown<QVOpenNowMenu>()) << "a speed-up is not opened";

    // A crate: one piece, then the offer to open it now.
    control("DELETE", "requests");
    // With requests and floats both emptied, the crate's purchase is again the first of each, and
    // floated[0] is its own "-100".
    floated.clear();
    auto crate = openPurchase(*store, "items", "item_crate");
    ASSERT_TRUE(crate);
    EXPECT_EQ(crate->amountSlider->maximumValue(), 2) << "215 gold at 100";
    giveReply("items.items", "buy",
              R"({"player_item": {"_explicitType": "QVItem", "item_type": 107, "item_id": 11, "player_id": "1001", "quantity": 3},
                  "player_items": )" + inventoryWith(R"({"_explicitType": "QVItem", "item_type": 107, "item_id": 11, "player_id": "1001", "quantity": 3})") + "}");
    control("POST", "metadata", goldOf(115));
    tap(*crate->purchaseButton);
    ASSERT_TRUE(runUntil([&] { return shown<QVOpenNowMenu>() != nullptr; }));
    // The slider was left alone this time, so the quantity is its starting value of 1.
    EXPECT_EQ(sentCommand("buy")["params"], Json::array({107, 1}));
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_EQ(floatedText(floated[0]->entries()[0]), "-100");
    auto openNow = shown<QVOpenNowMenu>();
    settle();
    ASSERT_TRUE(openNow->numOwnedLabel);
    // The 3 is the size of the stack in the reply, not the single piece bought.
    EXPECT_EQ(openNow->numOwnedLabel->title(), "You own: 3");
}

// Both uses name the stack by its item id, unlike a purchase, which goes by item type: 11 is the
// crate's stack and 5 the production boost's.
TEST_F(ItemStoreEndToEnd, TheInventoryOpensACrateAndUsesABoost) {
    auto store = std::dynamic_pointer_cast<QVItemStoreMenu>(qvShowMenuNamed("QVItemStoreMenu"));
    ASSERT_TRUE(store && store->inventoryButton);
    settle();
    tap(*store->inventoryButton);
    settle();
    auto inventory = shown<QVInventoryMenu>();
    ASSERT_TRUE(inventory && inventory->buttonBar);
    EXPECT_FALSE(store->isOpen());
    auto items = tab(*inventory->buttonBar, "items");
    ASSERT_TRUE(items);
    tap(*items);
    settle();

    // Inventory cells carry the display name, "Item crate", where store cells carry the table's
    // name, "item_crate".
    auto crate = cellNamed<QVInventoryCell>(*inventory->collectionView, "Item crate");
    ASSERT_TRUE(crate && crate->useButton);
    EXPECT_EQ(crate->useButton->title(), "OPEN");
    tap(*crate->useButton);
    // The tap returns before the request is recorded, so the test runs the game until the command
    // turns up.
    ASSERT_TRUE(runUntil([&] { return !sentCommand("open_crate").is_null(); }));
    EXPECT_EQ(sentCommand("open_crate")["params"], Json::array({11, 1}));
    auto opened = shown<QVOpenItemCrateMenu>();
    ASSERT_TRUE(opened);
    // The crate's dialog is hidden after its answer has come in, so the boost is tapped with no
    // open request behind it.
    ASSERT_TRUE(runUntil([&] { return !opened->waitingForResponse; }));
    opened->hide();
    settle();

    auto boost = cellNamed<QVInventoryCell>(*inventory->collectionView, "Production boost");
    ASSERT_TRUE(boost && boost->useButton);
    EXPECT_EQ(boost->useButton->title(), "USE");
    tap(*boost->useButton);
    // The sound belongs to the handling of the answer, so waiting for it also covers the request
    // and the floated text checked next.
    ASSERT_TRUE(runUntil([&] { return sounds->count("use_boost.aifc") == 1; }));
    EXPECT_EQ(sentCommand("grant_buff")["params"], Json::array({5}));
    ASSERT_FALSE(floated.empty());
    // The capitals come from the dialog: the event's own value reads "Production boost
    // ACTIVATED!".
    EXPECT_EQ(floatedText(floated.back()->entries()[0]), "PRODUCTION BOOST ACTIVATED!");
}

}  // namespace
