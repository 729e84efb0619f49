// The guild store over the game's tables: which boosts are listed at the count of their buff, what a
// cell's costs show, what one tap sends, what a purchase floats and how the store rebuilds after it;
// and the guild boosts panel opening it by name as its delegate.
#include <fmt/format.h>

#include "game/commerce/QVGuildStore.h"
#include "game/commerce/QVItemStore.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/model/QVRecordClasses.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Drives the guild store without a server or a window. A test puts a bank and active buffs into
// the local player in the form of replies, calls the store's tap and answer methods directly, and
// then reads the queued commands, the floated events, the sounds and the listed items. The small
// recorders here stand at the store's outgoing ends and count or collect what reaches them. Order
// matters: the buffs have to reach the player before the answer method runs, because the store
// rebuilds its list from them.
struct Sounds : QVAbstractAudioClassProtocol {
    std::vector<std::string> played;
    void playFrameworkFriendlySound(const std::string& name) override { played.push_back(name); }
};

// Takes the place of whoever opened the store and counts the purchases reported to it. The test
// keeps its own reference, so the count can be read afterwards.
struct Listener : platform::Object, QVGuildStoreMenuDelegate {
    int purchases = 0;
    void guildStoreMenuDidPurchase() override { ++purchases; }
};

// Stands behind the boosts panel, one step further from the store than Listener: its count rises
// only if the panel forwards the purchase.
struct PanelOwner : QVBoostsPanelDelegate {
    int refreshes = 0;
    void boostsPanelStoreDidPurchase() override { ++refreshes; }
};

// Every test starts at the same point: time 1,450,000,000, a player in a guild, a bank of 22,000
// oil, 15,000 iron and 98,000 money, no active buff and no queued command. The rows of the named
// SQL file decide the items and prices that the expectations rely on.
class GuildStore : public mapmenutest::MapMenuTest {
protected:
    GuildStore() : MapMenuTest("guild_store_rows.sql") {}
    void SetUp() override {
        MapMenuTest::SetUp();
        // No window loads the layouts here, so the ones the store, its cells and the panel are
        // built from are read by hand.
        for (const char* file : {"ItemStores.json", "HUD.json", "BuildingMenus.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterItemStore();
        qvRegisterRecordClasses();
        // The names the game registers at start.
        for (const auto& [name, type] : std::vector<std::pair<const char*, std::int32_t>>{
                 {"iron", 1}, {"oil", 2}, {"titanium", 3}, {"uranium", 4}, {"money", 5}, {"power", 6}})
            QVResourceTypes::registerResourceName(name, name, qvResourceTypeFromWire(type));
        // The audio class is shared by the whole process, so TearDown has to take the recorder out
        // again.
        QVAbstractAudio::setAudioClass(sounds);
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // Fixes the time at the start time that buffs() writes. With 24 hours to run, those buffs
        // last until 1,450,086,400 and stay active through a whole test.
        at(1'450'000'000);
        toPlayer(R"({"player_guild": {"_explicitType": "QVGuildDetails",
                       "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "501", "guild_name": "Wolves", "leader_id": "1001"}}})");
        bank(22000, 15000, 98000);
        // Sends an empty list, so every boost starts at a count of zero and shows its first price.
        buffs({});
        // Comes last, so that whatever the steps above queued does not turn up in sent().
        dropUnsentCommands();
    }
    void TearDown() override {
        QVAbstractAudio::setAudioClass(nullptr);
        MapMenuTest::TearDown();
    }
    // A reply through the local player, as the fan-out hands it over.
    static void toPlayer(const std::string& json) { QVPlayerCommon::notifyDataDownloaded(decode(json), qvservicetype::kOrdinary); }
    // The arguments are oil, iron and money, written as resource ids 2, 1 and 5. The doubled
    // braces are literal ones for the formatter.
    static void bank(int oil, int iron, int money) {
        toPlayer(fmt::format(R"({{"guild_resources": {{"_explicitType": "QVGuildResources", "resources_amounts": [
                    {{"resource_type": "resource", "resource_id": 2, "quantity": {}}},
                    {{"resource_type": "resource", "resource_id": 1, "quantity": {}}},
                    {{"resource_type": "resource", "resource_id": 5, "quantity": {}}}]}}}})",
                             oil, iron, money));
    }
    // The active buffs, as a reply's fan-out sets them.
    static void buffs(std::initializer_list<int> ids) {
        // An id given twice becomes two active buffs, which is how a count of two is made:
        // buffs({2, 2}). The comma is written only once the list holds something, so the JSON
        // stays valid for no ids as well.
        std::string list;
        for (int id : ids)
            list += fmt::format(R"({}{{"_explicitType": "QVActiveBuff", "buff_id": {}, "start_time": 1450000000, "duration_hours": 24}})",
                                list.empty() ? "" : ", ", id);
        toPlayer(R"({"active_buffs": [)" + list + "]}");
    }
    // Reads the commands still queued, in order, each as service, method and parameters, such as
    // "guilds.guilds item_buy [150,1]". Nothing is taken out, so the list grows over a test and
    // later checks look at its end or its total. Cancelled batches are left out.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // A dialog can still be in the manager's list after it has closed, so isOpen is asked too.
    // With several of one type the last in the list wins; with none the result is null.
    template <class D>
    std::shared_ptr<D> shown() const {
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d); x && x->isOpen()) found = x;
        return found;
    }
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<QVItemStaticObject>>& list) {
        std::vector<std::int32_t> out;
        for (const auto& i : list) out.push_back(i->itemId);
        return out;
    }
    // Asks the menu for the cell as the collection view would, with the item's place in the
    // selected category as the row. An item outside that category gives null, so the right tab has
    // to be selected first.
    static std::shared_ptr<QVGuildStoreCell> cell(QVGuildStoreMenu& menu, std::int32_t id) {
        const auto& items = menu.currentItems();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->itemId == id)
                return std::dynamic_pointer_cast<QVGuildStoreCell>(menu.cellForItem(*menu.collectionView->collectionView(), {0, static_cast<int>(i)}));
        return nullptr;
    }
    // Calls the selection handler without a touch. It returns at once, because the handler may
    // change the list being walked. An unlisted item is recorded as a failure, but the test goes
    // on.
    static void tapItem(QVGuildStoreMenu& menu, std::int32_t id) {
        const auto& items = menu.currentItems();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i]->itemId == id) return menu.collectionViewDidSelectItem(*menu.collectionView->collectionView(), {0, static_cast<int>(i)});
        ADD_FAILURE() << "item " << id << " is not listed";
    }
    // A floated entry as text: its value, signed by its format.
    static std::vector<std::string> texts(const QVMsgAddHUDFloatingOverlayEvent& e) {
        // A string value is taken as it is. A number gets a minus when its format is 1, so value
        // 1500 with format 1 reads "-1500", without the grouping a player would see.
        std::vector<std::string> out;
        for (const auto& entry : e.entries()) {
            const auto& v = entry["value"];
            out.push_back(v.isString() ? v.string() : (entry["format"].intValue() == 1 ? "-" : "") + std::to_string(v.intValue()));
        }
        return out;
    }
    static std::string compact(double amount) { return QVUtilsCommon::formattedStringFromResourceAmount(amount, false); }

    std::shared_ptr<Sounds> sounds = std::make_shared<Sounds>();
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
};

TEST_F(GuildStore, BoostsAreListedWhileAPriceRowExistsForTheirCountAndTheTabsActByName) {
    // Created by its name, as the boosts panel's route to the store needs, so this also covers the
    // registration.
    auto menu = std::dynamic_pointer_cast<QVGuildStoreMenu>(qvMakeMenuNamed("QVGuildStoreMenu"));
    ASSERT_TRUE(menu);
    menu->show();
    // No buff is active, so each boost is looked up at a count of zero.
    EXPECT_EQ(ids(menu->itemsPerCategory.at("military")), (std::vector<std::int32_t>{101, 150, 152}))
        << "display order; the limited offer without a buff is out of its window, the limited boost has a price row";
    EXPECT_EQ(ids(menu->itemsPerCategory.at("resource")), (std::vector<std::int32_t>{102}));
    EXPECT_EQ(menu->selectedCategory, "military") << "the first tab";

    ASSERT_TRUE(menu->buttonBar);
    ASSERT_EQ(menu->buttonBar->buttons().size(), 2u);
    auto resource = menu->buttonBar->buttons()[1];
    EXPECT_EQ(resource->name(), "resource Tab");
    EXPECT_EQ(resource->action(), "didTapResourceTabButton:");
    // Runs the action by the name stored in the button. If the name and the menu's method did not
    // match, the category would stay "military".
    resource->sendActionToTarget();
    EXPECT_EQ(menu->selectedCategory, "resource");
    EXPECT_EQ(menu->buttonBar->selectedIndex(), 1);
    // The resource tab lists item 102, so the text for an empty list must stay hidden.
    EXPECT_TRUE(menu->collectionView->emptyText->isHidden());

    // The bank, compact; the store does not follow it while open.
    EXPECT_EQ(menu->oilLabel->title(), compact(22000));
    EXPECT_EQ(menu->ironLabel->title(), compact(15000));
    EXPECT_EQ(menu->moneyLabel->title(), compact(98000));
    // The player's bank is now 1, 2 and 3, yet the labels keep their old amounts until
    // setResources reads it again.
    bank(1, 2, 3);
    EXPECT_EQ(menu->oilLabel->title(), compact(22000));
    menu->setResources();
    EXPECT_EQ(menu->moneyLabel->title(), compact(3));
}

TEST_F(GuildStore, ACellShowsItsRoundedCostsAndNoneWithoutAPriceRow) {
    // To the nearest whole number: neither cut off, which would give 1499 here, nor always raised,
    // which would give 1500 on the next line.
    EXPECT_EQ(qvguildstore::roundedCost(1499.6), 1500);
    EXPECT_EQ(qvguildstore::roundedCost(1499.4), 1499);
    auto menu = QVGuildStoreMenu::init();
    menu->show();
    auto shield = cell(*menu, 150);
    ASSERT_TRUE(shield && shield->resourceView && shield->itemNameLabel);
    EXPECT_EQ(shield->name(), "guild_shield");
    EXPECT_EQ(shield->itemNameLabel->title(), "GUILD SHIELD");
    // Costs of zero take no slot, so the oil sits at index 0 rather than at a place fixed for its
    // type.
    ASSERT_EQ(shield->resourceView->entriesUsed(), 1) << "only the oil is above 0";
    EXPECT_EQ(shield->resourceView->labelByIndex(0)->title(), compact(1500));

    // The same cell given the iron pack, which has no price row: no costs, not the shield's.
    shield->setItemStaticObject(QVItemStaticObject::lookupObjectById<QVItemStaticObject>(102));
    EXPECT_EQ(shield->resourceView->entriesUsed(), 0);
}

TEST_F(GuildStore, ATapBuysOnceAndThePurchaseFloatsItsCostsAndRebuildsOnTheFirstTab) {
    auto menu = QVGuildStoreMenu::init();
    auto listener = std::make_shared<Listener>();
    // Set before the store is shown, so the listener is in place for the first answer.
    menu->setDelegate(listener);
    menu->show();
    tapItem(*menu, 150);
    tapItem(*menu, 150);
    // The second tap is dropped while the first purchase has no answer, so a double tap cannot pay
    // twice.
    EXPECT_EQ(sent(), (std::vector<std::string>{"guilds.guilds item_buy [150,1]"})) << "one request until the answer";

    // The answer reaches the model first: one shield buff is active now.
    menu->selectCategory("resource");
    // Also moves the player's count for the shield from zero to one before the store is told, so
    // the rebuild finds the next price row.
    buffs({2});
    // The count is already one here, and the row for one asks for a token. The 1,500 that floats
    // therefore has to be the price kept from the moment of the tap, not one looked up again at
    // the answer.
    menu->serviceDidFinishItemBuy();
    EXPECT_EQ(listener->purchases, 1);
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_EQ(texts(*floated[0]), (std::vector<std::string>{"-1500", "Guild shield ACTIVATED!"}));
    EXPECT_EQ(floated[0]->targetView(), menu->view());
    EXPECT_EQ(sounds->played, (std::vector<std::string>{"use_boost.aifc"}));
    // The resource tab was selected just before the answer, so this shows a real return and not a
    // tab left alone.
    EXPECT_EQ(menu->selectedCategory, "military") << "back on the first tab";
    EXPECT_EQ(ids(menu->currentItems()), (std::vector<std::int32_t>{101, 150, 152})) << "its row for one active applies";
    ASSERT_EQ(cell(*menu, 150)->resourceView->entriesUsed(), 1) << "the required token";

    // The second: only items are spent (one the game does not know is left out), and with two
    // active it has no row left.
    tapItem(*menu, 150);
    // The token price was kept at the tap, with one shield active. At two no row exists, so the
    // shield still floats its cost but is gone from the rebuilt list.
    buffs({2, 2});
    menu->serviceDidFinishItemBuy();
    ASSERT_EQ(floated.size(), 2u);
    EXPECT_EQ(texts(*floated[1]), (std::vector<std::string>{"-2 Lockbox tokens", "Guild shield ACTIVATED!"}));
    EXPECT_EQ(ids(menu->currentItems()), (std::vector<std::int32_t>{101, 152}));

    // An item without a price row floats only its activation, never the last selection's costs.
    menu->selectCategory("resource");
    tapItem(*menu, 102);
    // The tap has to replace the kept price even when there is none. Otherwise the shield's two
    // tokens would float for the iron pack.
    EXPECT_FALSE(menu->selectedItemQuantityPrice);
    menu->serviceDidFinishItemBuy();
    ASSERT_EQ(floated.size(), 3u);
    EXPECT_EQ(texts(*floated[2]), (std::vector<std::string>{"Iron pack ACTIVATED!"}));

    // A refusal leaves the store as it was and lets the next tap go out.
    menu->selectCategory("resource");
    tapItem(*menu, 102);
    // The refusal has to end the waiting state just as an answer does, or each later tap in this
    // store would be ignored.
    menu->serviceDidFinishItemBuyWithError("NOT_ENOUGH_RESOURCES");
    EXPECT_EQ(floated.size(), 3u);
    // No rebuild takes place, since that would have gone back to "military".
    EXPECT_EQ(menu->selectedCategory, "resource");
    tapItem(*menu, 102);
    EXPECT_EQ(sent().back(), "guilds.guilds item_buy [102,1]");
    // Two accepted taps on the shield and three on the iron pack. The dropped double tap is not
    // among them.
    EXPECT_EQ(sent().size(), 5u);
}

TEST_F(GuildStore, TheGuildBoostsPanelOpensTheStoreAsItsDelegate) {
    auto owner = std::make_shared<PanelOwner>();
    auto panel = QVBoostsPanel::create();
    panel->delegate = owner;
    // Decides which store the buy button opens: the guild store here, the item store when it is
    // false.
    panel->setIsGuild(true);
    panel->didTapBuyBoostsButton();
    auto store = shown<QVGuildStoreMenu>();
    ASSERT_TRUE(store);
    // The panel puts itself, not its owner, in as the delegate. A purchase thus goes from the
    // store to the panel and from there to the owner.
    EXPECT_EQ(store->delegate(), panel);
    tapItem(*store, 101);
    EXPECT_EQ(sent(), (std::vector<std::string>{"guilds.guilds item_buy [101,1]"}));
    // The answer is given without changing the buffs, because only the forwarding is of interest
    // here.
    store->serviceDidFinishItemBuy();
    EXPECT_EQ(owner->refreshes, 1) << "the panel passes the purchase on";
}

}  // namespace

namespace {

// The player's own boosts panel sends the player to the item store's "items" tab, where boosts sell.
TEST_F(GuildStore, ThePlayersBoostsPanelOpensTheItemStoreOnItsItemsTab) {
    auto panel = QVBoostsPanel::create();
    panel->setIsGuild(false);
    panel->didTapBuyBoostsButton();
    auto store = shown<QVItemStoreMenu>();
    ASSERT_TRUE(store);
    // Ties the category number 6 to the tab's name, and the next line pins that name, so a change
    // to either one shows up.
    EXPECT_EQ(store->selectedCategory, QVItemStaticObject::stringFromCategory(6));
    EXPECT_EQ(store->selectedCategory, "items");
}

}  // namespace
