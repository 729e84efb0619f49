// The war menu after a real log-in against the development server, in the alliance war's week,
// drawn headless with the bundle's layouts and tapped through the window's touch path: the leader's
// main tab declares war, and the defenses tab lists the alliance's fortifications, highest first,
// with the bank's concrete, and upgrades one.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "game/ScreensEndToEndTestSupport.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVWDBuildingsTab.h"
#include "game/events/QVWDMenu.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVBaseHUD.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

// A second of the alliance war's week in 2012.
constexpr long long kInWarWindow = 1350300000;

// The war's state, with the player as the alliance's leader and the bank's concrete.
const std::string kLeaderState = R"({"wd_war_state": "wd_state_not_in_war",
    "player_guild": {"_explicitType": "QVGuildDetails",
      "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "501", "guild_name": "Wolves", "leader_id": "1001"},
      "members": [{"_explicitType": "QVGuildMember", "player_id": "1001", "player_name": "Commander", "definition_rank_id": 1}],
      "resources": {"_explicitType": "QVGuildResources", "items": [{"resource_id": 620, "quantity": 75}]}}})";

class WarMenuEndToEnd : public ScreensEndToEndTest {
protected:
    void SetUp() override {
        setUpLoggedIn({"GameDialogs.json", "WarMenus.json", "Leaderboards.json", "EventDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json",
                       "WidgetsControls.json", "Guild.json", "Chat.json"});
    }
    void TearDown() override { tearDownLoggedIn(); }
    template <class T>
    static std::shared_ptr<T> tabOf(const QVWDMenu& menu) {
        return std::dynamic_pointer_cast<T>(menu.selectedTab());
    }
};

TEST_F(WarMenuEndToEnd, TheLeaderDeclaresWarAndUpgradesAFortification) {
    auto war = player->worldDominationWar();
    ASSERT_TRUE(war);
    // From the next reply on the server's time is in the war's week; the two state requests (this
    // one and the menu's) name the player the alliance's leader.
    control("POST", "metadata", fmt::format(R"({{"server_time": {}}})", kInWarWindow));
    control("POST", "replies", R"({"service": "worlddom.worlddom", "method": "get_war_state", "count": 2, "reply": )" + kLeaderState + "}");
    war->refreshState();
    ASSERT_TRUE(runUntil([&] { return war->state().has_value(); }));
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    ASSERT_TRUE(event && event->isWorldDomination() && event->isDuringEvent());

    auto menu = std::dynamic_pointer_cast<QVWDMenu>(qvShowMenuNamed("QVWDMenu"));
    ASSERT_TRUE(menu);
    settle();
    ASSERT_EQ(asked(2, "get_war_state").size(), 2u);
    auto main = tabOf<QVWDMainTab>(*menu);
    ASSERT_TRUE(main && main->declareWarButton);
    ASSERT_TRUE(runUntil([&] { return main->appliedConfiguration() == QVWDMainTab::kLeader; }));
    settle();
    ASSERT_FALSE(main->declareWarButton->isHidden());
    tap(*main->declareWarButton);
    const auto declared = asked(1, "declare_war");
    ASSERT_EQ(declared.size(), 1u);
    EXPECT_NE(declared[0].find(R"("params":[])"), std::string::npos) << declared[0];
    EXPECT_TRUE(bodiesWith("BatchController.wd_call", R"("method":"declare_war")").empty()) << "on the main channel";

    // The defenses: a level-3 fortification and two of level 1, the bank's 75 concrete.
    ASSERT_TRUE(menu->buildingsTabButton);
    tap(*menu->buildingsTabButton);
    settle();
    auto tab = tabOf<QVWDBuildingsTab>(*menu);
    ASSERT_TRUE(tab && tab->tableView);
    ASSERT_EQ(asked(1, "get_fortifications").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return tab->guildFortifications.size() == 3; }));
    settle();
    EXPECT_TRUE(tab->blockingView->isHidden());
    EXPECT_EQ(tab->guildFortifications[0]->level, 3);
    EXPECT_EQ(tab->concreteCountLabel->title(), "75");
    EXPECT_EQ(tab->buyWallConcreteCostLabel->title(), "5");
    tab->tableView->layoutIfNeeded();
    auto top = std::dynamic_pointer_cast<QVWDFortificationCell>(tab->tableView->cellForRow({0, 0}));
    auto lower = std::dynamic_pointer_cast<QVWDFortificationCell>(tab->tableView->cellForRow({0, 1}));
    ASSERT_TRUE(top && lower && lower->upgradeButton);
    EXPECT_TRUE(top->upgradeButton->isHidden()) << "the highest level has no upgrade";
    EXPECT_EQ(lower->upgradeAmountLabel->title(), "15");

    // Upgrading a level-1 fortification: its level goes to the server, the answer is the new list.
    tap(*lower->upgradeButton);
    const auto upgraded = asked(1, "upgrade_fortification");
    ASSERT_EQ(upgraded.size(), 1u);
    EXPECT_NE(upgraded[0].find(R"("params":[1])"), std::string::npos) << upgraded[0];
    ASSERT_TRUE(runUntil([&] { return tab->guildFortifications.size() == 3 && tab->guildFortifications[1]->level == 2; }));
    EXPECT_FALSE(tab->requestInFlight());
}

}  // namespace
