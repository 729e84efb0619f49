// Crates after a real log-in against the development server, drawn headless with the bundle's
// layouts: a crate link lists what the item crate can give, and an item crate opened as the
// inventory opens it is opened again to the last, then bought and opened. Taps go through the
// window's touch path; waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/records/QVItem.h"
#include "game/shell/QVGame.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKDynamicLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

class CratesEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        qvRegisterCrateMenus();
        useGameErrorPopupsAndRecordSounds();
        QVUtilsCommon::Hooks hooks;
        hooks.gold = [this] { return gold; };
        QVUtilsCommon::setHooks(std::move(hooks));
        setUpWindow({"GameDialogs.json", "Stores.json", "Commanders.json", "BuildingMenus.json", "ArmyMenus.json", "HUD.json",
                     "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    void TearDown() override {
        QVUtilsCommon::setHooks({});
        tearDownWindow();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    std::vector<std::string> calls(std::size_t n, const std::string& method) { return waitForBodies(n, "json_gateway", "\"method\":\"" + method + "\""); }
    // An opening that takes one crate of the stack and gives items.
    void answerOpening(std::int32_t crateId, std::int32_t left, const std::string& items) {
        giveReply("items.items", "open_crate",
                  R"({"player_items": [{"_explicitType": "QVItem", "item_type": 107, "item_id": )" + std::to_string(crateId) +
                      R"(, "player_id": "1001", "quantity": )" + std::to_string(left) + R"(}], "new_player_items": [)" + items + "]}");
    }
    static bool visible(const std::shared_ptr<platform::ui::View>& v) { return v && !v->isHidden() && v->superview(); }

    std::int32_t gold = 0;
};

TEST_F(CratesEndToEnd, ACrateLinkListsTheCrateAndAnOpenedCrateIsOpenedToTheLastThenBoughtAndOpened) {
    // The chat's crate link: the item crate draws from two groups.
    QVShowCrateInfoLinkAction("@opencrate:107").execute();
    settle();
    auto info = shown<QVItemCrateInfoMenu>();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->lootItems.size(), 4u);
    EXPECT_EQ(info->rowWidths, (std::vector<float>{295, 374, 295, 295}));
    EXPECT_EQ(info->configurationName(), "Item Crate Info Panel Wide");
    info->hide();
    settle();

    // Opened as the inventory opens it: by name, with the player's stack of two.
    const auto stack = player->itemForItemType(107);
    ASSERT_TRUE(stack);
    ASSERT_EQ(stack->quantity, 2);
    answerOpening(11, 1, R"({"_explicitType": "QVItem", "item_type": 102, "item_id": 30, "player_id": "1001", "quantity": 10},
                            {"_explicitType": "QVItem", "item_type": 108, "item_id": 10, "player_id": "1001", "quantity": 2})");
    auto menu = std::dynamic_pointer_cast<QVOpenItemCrateMenu>(qvMakeMenuNamed("QVOpenItemCrateMenu"));
    ASSERT_TRUE(menu);
    platform::callMethod(*menu, "initWithCrate:delegate:", {platform::Value(std::static_pointer_cast<platform::Object>(stack)), platform::Value()});
    menu->show();
    EXPECT_NE(calls(1, "open_crate").at(0).find(R"("params":[11,1])"), std::string::npos);
    ASSERT_TRUE(runUntil([&] { return !menu->waitingForResponse; }));
    settle();
    EXPECT_EQ(menu->lootItems.size(), 2u);
    EXPECT_EQ(menu->youOwnLabel->title(), "YOU OWN: 1");
    ASSERT_TRUE(visible(menu->openMoreButton));
    EXPECT_FALSE(visible(menu->openBuyButton));

    // Open more, down to the last crate: only the buy button is left, at the crate's price.
    answerOpening(11, 0, R"({"_explicitType": "QVItem", "item_type": 104, "item_id": 31, "player_id": "1001", "quantity": 3})");
    tap(*menu->openMoreButton);
    EXPECT_NE(calls(2, "open_crate").at(1).find(R"("params":[11,1])"), std::string::npos);
    ASSERT_TRUE(runUntil([&] { return !menu->waitingForResponse; }));
    settle();
    EXPECT_EQ(menu->lootItems.size(), 1u);
    EXPECT_FALSE(visible(menu->openMoreButton));
    ASSERT_TRUE(visible(menu->openBuyButton));
    EXPECT_EQ(menu->openBuyButton->price(), 100);

    // Buy and open: the bought crate is a new stack, and it is that one that is opened.
    gold = 500;
    giveReply("items.items", "buy", R"({"player_item": {"_explicitType": "QVItem", "item_type": 107, "player_id": "1001", "item_id": 90, "quantity": 1}})");
    answerOpening(90, 0, R"({"_explicitType": "QVItem", "item_type": 112, "item_id": 32, "player_id": "1001", "quantity": 1})");
    tap(*menu->openBuyButton);
    EXPECT_NE(calls(1, "buy").at(0).find(R"("params":[107,1])"), std::string::npos);
    EXPECT_NE(calls(3, "open_crate").at(2).find(R"("params":[90,1])"), std::string::npos);
    ASSERT_TRUE(runUntil([&] { return !menu->waitingForResponse && !menu->lootItems.empty(); }));
    EXPECT_EQ(menu->lootItems.at(0)->itemType, 112);
    EXPECT_TRUE(menu->isOpen());
}

}  // namespace
