// The guild store after a real log-in against the development server, drawn headless with the
// bundle's layouts and tapped through the window's touch path: the guild menu's boosts panel opens
// the store, a tap on the attack boost sends one "item_buy" [101, 1], its costs and activation float
// up, and the bank and the prices are redrawn from the reply.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVGuildStore.h"
#include "game/commerce/QVItemStore.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMainMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVResourceTypes.h"
#include "game/shell/QVGame.h"
#include "game/social/QVGuildMenu.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/QVLocalData.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVMetadataDelegate.h"

using namespace logintest;
using Json = nlohmann::json;

namespace {

// Takes one purchase through the running client: log-in, main menu, guild menu, boosts panel and
// store, each reached by a tap on the drawn window. SetUp builds the model before the window and
// registers the menus before a tap can open one; openGuildMenu then does the log-in. The test
// holds the server's reply, so it can look at the time between tap and answer, and releases it to
// see the redraw. Floating overlay events gather in one list that the listener fills and the test
// reads. TearDown takes the window down while the model still stands.
class GuildStoreEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A failed ASSERT inside a helper returns from that helper alone, so SetUp has to ask for
        // itself whether to go on.
        ASSERT_FALSE(HasFatalFailure());
        // The game's clock starts from the machine's real time here, not from a fixed test time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        // A plain pointer to the fixture's own store, a file in the temporary directory. The
        // fixture keeps ownership, which is why TearDown sets it back to null.
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterChatLinks();
        qvRegisterGuildMenus();
        qvRegisterItemStore();
        useGameErrorPopupsAndRecordSounds();
        // The names the game registers at start.
        for (const auto& [name, type] : std::vector<std::pair<const char*, std::int32_t>>{
                 {"iron", 1}, {"oil", 2}, {"titanium", 3}, {"uranium", 4}, {"money", 5}, {"power", 6}})
            QVResourceTypes::registerResourceName(name, name, qvResourceTypeFromWire(type));
        setUpWindow({"GameDialogs.json", "Menus.json", "Guild.json", "HUD.json", "ItemStores.json", "BuildingMenus.json", "Chat.json",
                     "ChatScreens.json", "WidgetsButtons.json", "WidgetsControls.json", "WidgetsScroll.json", "WidgetsText.json"});
        ASSERT_FALSE(HasFatalFailure());
        // The events themselves are kept, so their entries can be read later, after the game has
        // dealt with them. The cast leaves null for an event of another class, and that is
        // skipped.
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken_, QVMsgAddHUDFloatingOverlayEvent::kType);
    }
    // The hooks and shared instances outlive a test, so each one set during it is emptied here.
    // The user defaults go last: the object behind the pointer is a member and is destroyed right
    // after this.
    void TearDown() override {
        tearDownWindow();
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVMetadataHost::appStoreUrlSource() = {};
        QVGame::setSharedInstanceForTesting({});
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }
    // Logs in, opens the main menu and taps its alliance button; the loaded guild menu.
    std::shared_ptr<QVGuildMenu> openGuildMenu() {
        // Held in a local, so the log-in controller lives until this method returns.
        auto login = startLogin();
        // The menus are opened only once the game object has been told of the log-in. A null
        // return stands for a failed step, since ASSERT cannot be used in a method that returns a
        // value; the caller asserts on the menu.
        if (!runUntil([&] { return gameObject->told > 0; })) return nullptr;
        auto main = QVMainMenu::create();
        main->show();
        settle();
        auto alliance = named(*main->view(), "alliance");
        if (!alliance) return nullptr;
        tap(*alliance);
        std::shared_ptr<QVGuildMenu> menu;
        // Every poll looks the menu up again and stores it, and isLoading is asked only when one
        // was found. Waiting for the load to end matters because the tabs are tapped straight
        // after.
        if (!runUntil([&] { return (menu = shown<QVGuildMenu>()) && !menu->isLoading(); })) return nullptr;
        settle();
        return menu;
    }
    // What a floated entry reads on the screen.
    static std::string floatedText(const platform::Value& entry) {
        // Builds the dialog that would show the entry and joins the text runs of its label,
        // passing over runs that are not text. A label without text runs gives its plain title
        // instead, and without a dialog or label the result is empty.
        auto dialog = QVFloatingDialog::initWithPosition({0, 0}, entry, 1);
        std::string text;
        if (dialog && dialog->dialogLabel)
            for (const auto& run : dialog->dialogLabel->formatRuns())
                if (auto t = std::dynamic_pointer_cast<XKTextRun>(run)) text += t->text();
        return text.empty() && dialog && dialog->dialogLabel ? dialog->dialogLabel->title() : text;
    }

    // The path uses the base class's temp directory, which is ready by then because base members
    // are built before these.
    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
    std::shared_ptr<int> floatToken_ = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

TEST_F(GuildStoreEndToEnd, TheGuildBoostsPanelBuysAnAttackBoostFromTheBank) {
    auto menu = openGuildMenu();
    ASSERT_TRUE(menu && menu->generalTabButton);
    tap(*menu->generalTabButton);
    settle();
    auto general = std::dynamic_pointer_cast<QVGuildGeneralTab>(menu->selectedTab);
    ASSERT_TRUE(general && general->boostsPanel && general->scrollView);
    // The panel sits below the bank: scrolled into view.
    general->scrollView->setContentOffset({0, general->boostsPanel->frame().y}, false);
    // The layout has to settle at the new offset before the button is looked up, as the tap goes
    // to where the button is on the screen.
    settle();
    auto buy = named(*general->boostsPanel, "buyBoosts");
    ASSERT_TRUE(buy);
    tap(*buy);
    settle();
    auto store = shown<QVGuildStoreMenu>();
    ASSERT_TRUE(store && store->collectionView && store->oilLabel);
    EXPECT_EQ(store->oilLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(22000, false)) << "the guild's bank";

    std::shared_ptr<QVGuildStoreCell> boost;
    // Only cells on the screen are searched, so the boost must be in view without scrolling. The
    // name picks the cell, whatever its position.
    for (const auto& c : store->collectionView->collectionView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVGuildStoreCell>(c); cell && cell->name() == "attack_boost") boost = cell;
    ASSERT_TRUE(boost);
    // Clears what the server has recorded so far, so the count of purchases below starts from
    // nothing.
    control("DELETE", "requests");
    // The reply to the next item_buy is held back once. Without this a quick answer could arrive
    // between the two taps, and the second would then rightly be a new purchase.
    control("POST", "faults", R"({"command": "guilds.guilds.item_buy", "kind": "hold_reply", "count": 1})");
    tap(*boost);
    tap(*boost);
    // Waits until the request is at the server and its reply is held. Checking the floats any
    // earlier would prove nothing, as the purchase might not have gone out yet.
    ASSERT_TRUE(runUntil([&] { return control("GET", "held")["held"].intValue() == 1; }));
    EXPECT_TRUE(floated.empty()) << "nothing floats before the answer";
    control("POST", "release");
    // The store plays this sound when it handles the answer, so its first playing shows that the
    // purchase has been processed.
    ASSERT_TRUE(runUntil([&] { return sounds->count("use_boost.aifc") == 1; }));

    std::size_t commands = 0;
    // A body is an array whose last element is the list of commands. Parsing without exceptions
    // gives a discarded value for a bad body, which is not an array and is skipped. Commands are
    // counted one by one, since two purchases could also travel in one batch.
    for (const auto& body : bodiesWith("json_gateway", R"("method":"item_buy")")) {
        const Json batch = Json::parse(body, nullptr, false);
        if (!batch.is_array() || batch.empty() || !batch.back().is_array()) continue;
        for (const auto& c : batch.back())
            if (c.value("method", "") == "item_buy") {
                ++commands;
                EXPECT_EQ(c["params"], Json::array({101, 1}));
            }
    }
    EXPECT_EQ(commands, 1u) << "one request for two taps";

    // Has to stop the test on a mismatch, because the first event is read next.
    ASSERT_EQ(floated.size(), 1u);
    std::vector<std::string> texts;
    for (const auto& e : floated[0]->entries()) texts.push_back(floatedText(e));
    EXPECT_EQ(texts, (std::vector<std::string>{"-500", "-200", "-1,000", "-1,000", "ATTACK BOOST ACTIVATED!"})) << "money, power, oil, iron, the boost";
    settle();
    // 22,000 oil before, less the 1,000 that floated, leaves 21,000. The label changes because the
    // answer rebuilds the store.
    EXPECT_EQ(store->oilLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(21000, false)) << "the reply's bank";
    EXPECT_EQ(store->moneyLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(97500, false));
    // The reply's buffs count the boost: its next price applies.
    EXPECT_EQ(player->quantityOfBuff(1), 1);
    std::shared_ptr<QVGuildStoreCell> again;
    // Searched for again after the redraw, because the cell found before the purchase need not be
    // the one that now shows the boost.
    for (const auto& c : store->collectionView->collectionView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVGuildStoreCell>(c); cell && cell->name() == "attack_boost") again = cell;
    ASSERT_TRUE(again && again->resourceView && again->resourceView->labelByIndex(0));
    // The first purchase took 1,000 iron. With one attack buff active the price row for a count of
    // one applies, and it asks 2,000.
    EXPECT_EQ(again->resourceView->labelByIndex(0)->title(), QVUtilsCommon::formattedStringFromResourceAmount(2000, false)) << "iron";
}

}  // namespace
