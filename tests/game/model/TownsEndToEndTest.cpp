// The towns and buildings of a real log-in against the development server, then the building,
// sync and abandon commands with replies given through the server's control interface.
#include <gtest/gtest.h>

#include "game/ModelLoginTestSupport.h"
#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVPlayerModel.h"

using namespace logintest;

namespace {

// One object serves as the delegate of the buildings and of the three commands, and counts what it
// hears. The counters are not reset, so a wait for a second answer must compare with the count so
// far, as the second sync does with synced > 1.
class TownsObserver : public platform::Object, public QVBuildingDelegate, public QVUpgradeBuildingCommandProtocol,
                 public QVPlayerSyncCommandProtocol, public QVSendArmyBuildOutpostCommandProtocol {
public:
    void buildingChanged(const std::shared_ptr<QVBuilding>&) override { ++changes; }
    void serviceDidFinishUpgradeBuilding() override { ++upgraded; }
    void serviceDidFinishPlayerSync() override { ++synced; }
    void serviceDidFinishSendArmyBuildOutpost() override { ++outposts; }
    // Success and error count alike, so the wait for the outpost order ends whichever way the
    // server answers. The test judges that order by the request body, not by the outcome.
    void serviceDidFinishSendArmyBuildOutpostWithError(const std::string&) override { ++outposts; }
    int changes = 0, upgraded = 0, synced = 0, outposts = 0;
};

// A tile with neither town nor building. Its hex 5, -3 comes back as the last two parameters of
// the outpost order, and attackType is a plain field so that one tile can serve both orders.
struct EmptyHex : QVMapTile {
    std::shared_ptr<QVTown> town() const override { return nullptr; }
    std::shared_ptr<QVBuilding> building() const override { return nullptr; }
    QVHexCoord hexCoord() const override { return {5, -3}; }
    QVAttackType getAttackType() const override { return attackType; }
    QVAttackType attackType = QVAttackType::BuildOutpost;
};

// Writes one building record of town 1 and player 1001 at rank 1. The extra text goes in just
// before the closing brace, so it must be empty or begin with a comma, as the upgrade reply's ",
// "state": ..." does.
std::string building(std::int32_t id, std::int32_t type, std::int32_t x, std::int32_t y, const std::string& extra = "") {
    return "{\"_explicitType\": \"QVPlayerBuildingModel\", \"building_id\": " + std::to_string(id) + ", \"building_type\": " +
           std::to_string(type) + ", \"town_id\": 1, \"player_id\": \"1001\", \"hex_x\": " + std::to_string(x) +
           ", \"hex_y\": " + std::to_string(y) + ", \"upgrade_rank\": 1" + extra + "}";
}

const std::string kHome = R"({"_explicitType": "QVPlayerTownModel", "town_id": 1, "player_id": "1001", "type": 2, "radius": 2,
                               "hex_x": 0, "hex_y": 0})";
// Six buildings on the hexes that the test looks up in the home town. The log-in gives that town
// eight, so a sync with this list takes its count from 8 to 6.
const std::string kHomeBuildings = building(12005, 12005, 0, 0) + ", " + building(12006, 12003, 1, 0) + ", " +
                                   building(12007, 12004, 0, 1) + ", " + building(12008, 12001, -1, 0) + ", " +
                                   building(12009, 12002, 0, -1) + ", " + building(12010, 12006, -1, 1);

class TownsEndToEnd : public ModelLoginTest {};

}  // namespace

// The phases share one logged-in player and build on each other: the upgrade needs the log-in's
// buildings, the first sync leaves one town, and abandoning that town leaves none. A phase can't
// be moved without changing the counts after it.
TEST_F(TownsEndToEnd, LogInBuildsTheTownsAndCommandsChangeThem) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    ASSERT_EQ(steps, (std::vector<std::string>{"loading scene", "qvMsgDataInitiallyDownloaded", QVLoadGameCommand::kGameLoadedEvent,
                                                "qvMsgPostLogin", "done"}));

    // The log-in: the player record, two towns with their buildings, the patch and the reserves.
    EXPECT_TRUE(std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player()));
    EXPECT_EQ(QVPlayerCommon::localPlayerId(), "1001");
    ASSERT_EQ(player->towns().size(), 2u);
    auto home = player->hometown();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->townId(), 1);
    EXPECT_EQ(home->buildings().size(), 8u);
    ASSERT_TRUE(home->commandCenter());
    EXPECT_EQ(home->commandCenter()->buildingId(), 12005);
    auto outpost = QVTown::townForTownId(2, "1001");
    ASSERT_TRUE(outpost);
    EXPECT_EQ(outpost->buildings().size(), 1u);
    EXPECT_TRUE(outpost->commandCenter());
    auto mine = QVBuilding::buildingForHexX(1, 0);
    ASSERT_TRUE(mine && mine->resource());
    EXPECT_EQ(mine->resource()->resourceType, 1);
    // The resource must lead back to the very object that the hex lookup gave, not to an equal
    // copy.
    EXPECT_EQ(mine->resource()->building(), mine);
    ASSERT_TRUE(home->reserves());
    EXPECT_EQ(home->reserves()->unitTotalCount(), 5);
    auto factory = QVBuilding::buildingForHexX(-1, 0);
    ASSERT_TRUE(factory->currentUnitProduction());
    EXPECT_EQ(factory->currentUnitProduction()->queueId, 1);
    EXPECT_TRUE(factory->unitProductionInProgress());
    ASSERT_TRUE(QVBuilding::buildingForHexX(0, -1)->techResearch());
    EXPECT_EQ(QVBuilding::buildingForHexX(0, -1)->techResearch()->techId, 1);
    auto warehouse = QVBuilding::buildingForHexX(0, 1);
    // No command has been sent yet, so this upgrade and its timer come from the log-in's data.
    EXPECT_TRUE(warehouse->isUpgrading());
    EXPECT_TRUE(warehouse->actionTimer());
    EXPECT_TRUE(QVBuilding::buildingForHexX(-1, 1)->isDamaged());

    // An upgrade whose reply brings the building's new record: its delegate hears once.
    auto observer = std::make_shared<TownsObserver>();
    // The same object under another name, not a new lookup. The isUpgrading check below thus shows
    // that the reply changed the existing building in place.
    auto barracks = factory;
    barracks->addDelegate(observer);
    // The warehouse is observed too, although the reply doesn't name it. If it also reported a
    // change, the count below would be 2 instead of 1.
    warehouse->addDelegate(observer);
    giveReply("buildings.buildings", "upgrade_building",
              "{\"player_building\": " + building(12008, 12001, -1, 0, R"(, "state": "upgrading", "delta_time_action_complete": 900)") + "}");
    // Earlier requests are dropped so that the count of one upgrade_building body covers this
    // command alone.
    control("DELETE", "requests");
    barracks->upgradeWithDelegate(observer);
    ASSERT_TRUE(runUntil([&] { return observer->upgraded > 0; }));
    EXPECT_EQ(observer->changes, 1);
    EXPECT_TRUE(barracks->isUpgrading());
    auto sent = bodiesWith("json_gateway", "upgrade_building");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("params":[12008])"), std::string::npos) << sent[0];

    // A sync without the outpost deletes it with its building.
    giveReply("players.players", "sync", "{\"player_towns\": [" + kHome + "], \"player_buildings\": [" + kHomeBuildings + "]}");
    QVPlayerSyncCommand::playerSyncWithDelegate(observer);
    ASSERT_TRUE(runUntil([&] { return observer->synced > 0; }));
    EXPECT_EQ(player->towns().size(), 1u);
    // The static lookups are asked as well as the player's list, since a deleted town or building
    // must be gone from both.
    EXPECT_FALSE(QVTown::townForTownId(2, "1001"));
    EXPECT_FALSE(QVBuilding::buildingForHexX(12, -7));
    EXPECT_EQ(home->buildings().size(), 6u);

    // A sync whose town list is no list deletes nothing.
    giveReply("players.players", "sync", R"({"player_towns": "unreadable", "player_buildings": "unreadable"})");
    QVPlayerSyncCommand::playerSyncWithDelegate(observer);
    ASSERT_TRUE(runUntil([&] { return observer->synced > 1; }));
    EXPECT_EQ(player->towns().size(), 1u);
    EXPECT_EQ(home->buildings().size(), 6u);

    // Armies go by the tile's attack type: an empty hex founds an outpost, type 0 sends nothing.
    control("DELETE", "requests");
    auto tile = std::make_shared<EmptyHex>();
    tile->attackType = QVAttackType::None;
    // The order that must send nothing goes first. The wait after the second order then covers
    // both, and a request from this one would make the count of send_army bodies 2.
    home->sendArmies({}, std::nullopt, tile, observer);
    tile->attackType = QVAttackType::BuildOutpost;
    home->sendArmies({}, std::nullopt, tile, observer);
    ASSERT_TRUE(runUntil([&] { return observer->outposts > 0; }));
    auto orders = bodiesWith("json_gateway", "send_army");
    ASSERT_EQ(orders.size(), 1u);
    // The parameters are town 1, an empty list of units, and the tile's hex 5, -3.
    EXPECT_NE(orders[0].find(R"("method":"send_army_to_build_outpost","params":[1,[],5,-3])"), std::string::npos) << orders[0];

    // Abandoning deletes the town.
    control("DELETE", "requests");
    home->abandon();
    // The first sync left one town, so the list is empty as soon as the home town is deleted.
    ASSERT_TRUE(runUntil([&] { return player->towns().empty(); }));
    EXPECT_FALSE(QVTown::townForTownId(1, "1001"));
    EXPECT_EQ(bodiesWith("json_gateway", "abandon_town").size(), 1u);
}
