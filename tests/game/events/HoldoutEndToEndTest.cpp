// The holdout after a real log-in against the development server, in the holdout's week, drawn
// headless with the bundle's layouts and tapped through the window's touch path: a stronghold above
// the alliance's league is refused, the alliance's own stronghold shows its stationed armies, one
// of which is sent home, and the armies marching on it by origin; the HUD's button opens the
// ranking, and the locations list the strongholds and take the map to one.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/ScreensEndToEndTestSupport.h"
#include "game/commands/QVMapCommands.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVHoldoutMenus.h"
#include "game/hud/QVHUD.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

// A second of the holdout's week in 2012.
constexpr long long kInHoldoutWindow = 1340300000;

// Army 31 stationed at the alliance's stronghold (hill 1) and an ally's army there; two enemies
// and an invasion on their way to it; the alliance in the silver league (tier 2) of the holdout.
const std::string kSync = R"({
  "player_deployed_armies": [
    {"_explicitType": "army.DeployedArmy", "army_id": 31, "town_id": 1, "player_id": "1001", "target_player_id": "hill1",
     "target_hex_x": -30, "target_hex_y": -20, "behavior": 11, "has_reached_destination": true,
     "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 3}]}],
  "hills_incoming": {
    "allies": [
      {"_explicitType": "army.IncomingArmy", "entity_id": "ally_4004_32", "army_id": 32, "behavior": 11, "stronghold_id": "hill1",
       "destination_town": {"name": "Summit", "town_id": 961}, "source": {"id": "4004", "name": "Ally"}}],
    "enemies": [
      {"_explicitType": "army.IncomingArmy", "entity_id": "enemy_2002_41", "army_id": 41, "behavior": 11, "stronghold_id": "hill1",
       "destination_town": {"name": "Summit", "town_id": 961}, "source": {"id": "2002", "name": "Rival"},
       "arrival_time": {"delta_time_to_destination": 300.0, "delta_total_time_to_destination": 600.0},
       "source_town": {"name": "Rival Base", "location": {"x": 5, "y": 3}}},
      {"_explicitType": "army.IncomingArmy", "entity_id": "enemy_3003_42", "army_id": 42, "behavior": 11, "stronghold_id": "hill1",
       "destination_town": {"name": "Summit", "town_id": 961}, "source": {"id": "3003", "name": "Raider"},
       "arrival_time": {"delta_time_to_destination": 900.0, "delta_total_time_to_destination": 900.0},
       "source_town": {"name": "Raider Camp", "location": {"x": -2, "y": -3}}},
      {"_explicitType": "army.IncomingArmy", "entity_id": "invasion_43", "army_id": 43, "invasion_army_id": 43, "behavior": 10,
       "stronghold_id": "hill1", "destination_town": {"name": "Summit", "town_id": 961}, "source": {"id": "invaders", "name": "Horde"},
       "arrival_time": {"delta_time_to_destination": 400.0, "delta_total_time_to_destination": 400.0}}]},
  "leaderboard_info": {"_explicitType": "QVLeaderboardInfo", "leaderboard_id": 9, "league_tier": 2, "seconds_left": 86400}
})";

// The live towns are indexed weakly: with no map view to own them, the test keeps the replies' towns.
struct TownKeeper : platform::Object {
    std::vector<std::shared_ptr<QVMsgTownsDownloadedEvent>> held;
    void onTowns(const std::shared_ptr<QVMsgTownsDownloadedEvent>& e) { held.push_back(e); }
};

class HoldoutEndToEnd : public ScreensEndToEndTest {
protected:
    void SetUp() override {
        // A go-to closes every dialog.
        setUpLoggedIn({"GameDialogs.json", "Holdout.json", "MapMenus.json", "ReportsArmies.json", "Reports.json", "Leaderboards.json", "EventDialogs.json",
                     "HUD.json", "WidgetsButtons.json", "WidgetsScroll.json", "WidgetsControls.json", "WidgetsText.json", "Guild.json",
                       "Chat.json"},
                      true);
        ASSERT_FALSE(HasFatalFailure());
        QVIsoWorldHost::current().camera = [this] { return camera; };
    }
    void TearDown() override {
        QVIsoWorldHost::current().camera = nullptr;
        tearDownLoggedIn();
    }
    // The strongholds' hexes and the sync that stations the armies, in the holdout's week.
    void enterHoldout() {
        QVBroadcaster::sharedInstance().addEventListener(&TownKeeper::onTowns, keeper, QVMsgTownsDownloadedEvent::kType);
        control("POST", "metadata", fmt::format(R"({{"server_time": {}}})", kInHoldoutWindow));
        // A few times over: a sync of the game's own in between would otherwise answer with the fixture's armies.
        control("POST", "replies", R"({"service": "players.players", "method": "sync", "count": 3, "reply": )" + kSync + "}");
        QVGetMapDataCommand::getMapDataWithDelegate(nullptr, -32, -22, 12, 4);
        QVBlockingPlayerSyncCommand::playerSyncWithDelegate(nullptr);
        ASSERT_TRUE(runUntil([&] {
            return QVTown::townForHexX(-22, -20) && player->currentLeagueTier() == 2 && player->deployedArmies().size() == 1;
        }));
        auto event = QVEventLeaderboardStaticObject::getActiveEvent();
        ASSERT_TRUE(event && event->isHoldout() && event->isDuringEvent());
    }
    std::shared_ptr<QVTile> strongholdTile(std::int32_t x, std::int32_t y) {
        auto tile = QVTile::initWithHexX(x, y, 0, {}, player->world().get());
        tile->setIsLoading(false);
        tile->setTown(QVTown::townForHexX(x, y));
        // The map holds its tiles; menus only watch them.
        tiles.push_back(tile);
        return tile;
    }
    std::vector<std::shared_ptr<QVTile>> tiles;
    std::shared_ptr<TownKeeper> keeper = std::make_shared<TownKeeper>();
    std::shared_ptr<QVCamera> camera = QVCamera::initWithScreenWidth(kWidth, kHeight);
};

TEST_F(HoldoutEndToEnd, AStrongholdAboveTheLeagueIsRefusedAndTheOwnOneSendsAnArmyHome) {
    enterHoldout();
    ASSERT_FALSE(HasFatalFailure());

    // Hill 3 is of tier 3, above the silver alliance: the refusal names why, and nothing is sent.
    auto foothill = QVHoldoutContextMenu::initWithTile(strongholdTile(-22, -20));
    foothill->show();
    settle();
    ASSERT_FALSE(foothill->attackButton->isHidden());
    tap(*foothill->attackButton);
    settle();
    auto refusal = shown<QVHoldoutLeagueTooLowMenu>();
    ASSERT_TRUE(refusal && refusal->errorLabel);
    EXPECT_EQ(refusal->leagueError, 2);
    EXPECT_EQ(refusal->errorLabel->title(),
              "You can only attack or control a stronghold that's in your league or a higher league. Find a higher-league stronghold to attack.");
    EXPECT_TRUE(drawsColour(draw(), *refusal->errorLabel, 0xFFFFFF)) << "the refusal's text is drawn";
    EXPECT_TRUE(bodiesWith("json_gateway", "send_army_to_attack_hill").empty());
    auto okay = named(*refusal->view(), "okay");
    ASSERT_TRUE(okay);
    tap(*okay);
    settle();

    // Hill 1 is the alliance's: View opens the holdout dialog on its stationed armies.
    auto summit = QVHoldoutContextMenu::initWithTile(strongholdTile(-30, -20));
    summit->show();
    settle();
    ASSERT_FALSE(summit->viewButton->isHidden());
    tap(*summit->viewButton);
    settle();
    auto menu = shown<QVHoldoutMainMenu>();
    ASSERT_TRUE(menu);
    auto allies = std::dynamic_pointer_cast<QVHoldoutAlliesTab>(menu->selectedTab());
    ASSERT_TRUE(allies && allies->tableView);
    ASSERT_EQ(allies->slots.size(), 2u);
    allies->tableView->layoutIfNeeded();
    auto own = std::dynamic_pointer_cast<QVHoldoutAlliesCell>(allies->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(own && own->sendHomeButton);
    EXPECT_EQ(own->slot()->armyId, 31);
    tap(*own->sendHomeButton);
    settle();
    auto question = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(question && question->yesButton);
    tap(*question->yesButton);
    const auto sentHome = asked(1, "send_army_home");
    ASSERT_EQ(sentHome.size(), 1u);
    EXPECT_NE(sentHome[0].find(R"("params":[31])"), std::string::npos) << sentHome[0];
    ASSERT_TRUE(runUntil([&] { return allies->slots.size() == 1; })) << "the army on its way home leaves the list";

    // The armies marching on it, by origin: Raider before Rival, and the invasion's army is no attack on the hill.
    ASSERT_TRUE(menu->incomingTabButton);
    tap(*menu->incomingTabButton);
    settle();
    auto incoming = std::dynamic_pointer_cast<QVHoldoutIncomingTab>(menu->selectedTab());
    ASSERT_TRUE(incoming);
    auto order = [&] {
        std::vector<std::int32_t> ids;
        for (const auto& a : incoming->incomingArmies) ids.push_back(a->armyId());
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<std::int32_t>{41, 42})) << "soonest first";
    ASSERT_TRUE(incoming->fromButton);
    tap(*incoming->fromButton);
    EXPECT_EQ(order(), (std::vector<std::int32_t>{42, 41}));
    tap(*incoming->fromButton);
    EXPECT_EQ(order(), (std::vector<std::int32_t>{41, 42}));
}

TEST_F(HoldoutEndToEnd, TheHUDButtonOpensTheRankingAndTheLocationsTakeTheMapThere) {
    enterHoldout();
    ASSERT_FALSE(HasFatalFailure());
    auto hud = QVHUDViewController::create();
    hud->view();
    hud->didTapHoldoutButton();
    settle();
    auto menu = shown<QVHoldoutMainMenu>();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(menu->selectedTab());
    EXPECT_EQ(menu->selectedTab()->className(), "QVHoldoutRankingTab");
    EXPECT_FALSE(asked(1, "get_leaderboard_info").empty());

    ASSERT_TRUE(menu->locationsTabButton);
    tap(*menu->locationsTabButton);
    settle();
    auto locations = std::dynamic_pointer_cast<QVHoldoutLocationsTab>(menu->selectedTab());
    ASSERT_TRUE(locations);
    const auto hills = asked(1, "get_hills");
    ASSERT_EQ(hills.size(), 1u);
    const auto world = player->world();
    EXPECT_NE(hills[0].find(fmt::format(R"("params":[9,{}])", world ? world->worldId : 0)), std::string::npos) << hills[0];
    ASSERT_TRUE(runUntil([&] { return locations->blockingView->isHidden(); }));
    ASSERT_EQ(locations->slots.size(), 2u) << "tiers 1 and 2 for the silver alliance";
    locations->tableView->layoutIfNeeded();
    auto row = std::dynamic_pointer_cast<QVHoldoutLocationsCell>(locations->tableView->cellForRow({0, 0}));
    ASSERT_TRUE(row && row->goToBaseButton);
    EXPECT_EQ(row->locationLabel->title(), "-40,-20");
    tap(*row->goToBaseButton);
    settle();
    EXPECT_FALSE(shown<QVHoldoutMainMenu>()) << "the dialogs are gone";
    const auto at = camera->cameraPos();
    EXPECT_NEAR(at.x, -30 + 0.5 * -20, 1.0);
    EXPECT_NEAR(at.y, 0.8660254037844386 * -20, 1.0);
}

}  // namespace
