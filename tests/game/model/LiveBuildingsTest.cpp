// Live buildings: replies, deletions, the index, own towns claiming their buildings, timers on the
// manual clock, the tutorial's construction event, resource patches and the production, storage,
// health and research rules.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/ModelTestSupport.h"
#include "platform/Log.h"

using platform::Value;
using namespace modeltest;

namespace {

// Makes one building record of rank 1. The extra text has to begin with a comma, and it may repeat
// "upgrade_rank", in which case the later value counts. Since player, class and town come last, a
// caller that needs another town has to spell out the other two as well.
std::string building(std::int32_t id, std::int32_t type, std::int32_t x, std::int32_t y, const std::string& extra = "",
                     const char* player = "1001", const char* cls = "QVPlayerBuildingModel", std::int32_t townId = 1) {
    return fmt::format(R"({{"_explicitType": "{}", "building_id": {}, "building_type": {}, "hex_x": {}, "hex_y": {}, "town_id": {},
                           "player_id": "{}", "upgrade_rank": 1{}}})",
                       cls, id, type, x, y, townId, player, extra);
}

// A patch names no building, only its hex. The building standing on the same hex is the one it
// gets linked to.
std::string patch(std::int32_t x, std::int32_t y, std::int32_t type, std::int32_t level, double reservoir, double pool, double poolSize) {
    return fmt::format(R"({{"_explicitType": "QVResource", "hex_x": {}, "hex_y": {}, "resource_type": {}, "patch_level": {},
                           "current_reservoir_size": {}, "pool_amount": {}, "pool_size": {}}})",
                       x, y, type, level, reservoir, pool, poolSize);
}

// Town 1 matches the default town of building(), so records made without a town id belong here.
const std::string kLiveHome = R"({"_explicitType": "QVPlayerTownModel", "town_id": 1, "player_id": "1001", "type": 2, "radius": 2})";

class LiveBuildings : public ModelTest {
protected:
    std::shared_ptr<EventLog> events = EventLog::listen();

    // The home town with the given buildings, as a log-in reply.
    void load(const std::string& buildings, const std::string& extra = "") {
        // The extra text follows the building list inside the same object, so it too has to begin
        // with a comma.
        apply("{\"player_towns\": [" + kLiveHome + "], \"player_buildings\": [" + buildings + "]" + extra + "}", qvservicetype::kLoadGame);
    }
    // Looks up the live index by hex and gives null when nothing stands there, so the tests also
    // use it to prove a deletion.
    std::shared_ptr<QVBuilding> at(std::int32_t x, std::int32_t y) { return QVBuilding::buildingForHexX(x, y); }
};

}  // namespace

TEST_F(LiveBuildings, OwnTownsClaimTheirBuildings) {
    load(building(11, 12005, 0, 0) + ", " + building(12, 12003, 1, 0) + ", " + building(13, 12001, 5, 5, "", "1001", "QVPlayerBuildingModel", 2));
    auto home = localPlayer->hometown();
    ASSERT_TRUE(home);
    EXPECT_EQ(home->buildings().size(), 2u) << "the building of town 2 stays out";
    ASSERT_TRUE(home->commandCenter());
    EXPECT_EQ(home->commandCenter()->buildingId(), 11);
    EXPECT_EQ(home->maxDeployedArmySize(), 100);
    EXPECT_TRUE(home->commandCenter()->isHeadquarters());
    // The player's list follows the buildings its towns have claimed. Building 13 carries player
    // id 1001 too, but its town 2 is not live, so it is not counted.
    EXPECT_EQ(localPlayer->buildings().size(), 2u);
    EXPECT_EQ(localPlayer->buildingCountForBuildingType(12003), 1);
    ASSERT_EQ(events->buildingsDownloaded.size(), 1u);
    // The event reports all the records of the reply, including the building that no town claimed.
    EXPECT_EQ(events->buildingsDownloaded[0]->buildings().size(), 3u);

    // Deletions: by a deletion record, by a demolition notice, by a demolished record.
    auto watcher = std::make_shared<Watcher>();
    // Added after the log-in reply, so the count below holds only what the deletion causes.
    home->addDelegate(watcher);
    apply(R"({"deleted_building": {"_explicitType": "QVDeletedBuildingModel", "building_id": 12, "hex_x": 1, "hex_y": 0}})",
          qvservicetype::kOrdinary);
    EXPECT_FALSE(at(1, 0));
    EXPECT_EQ(home->buildings().size(), 1u);
    EXPECT_EQ(watcher->buildingsChanges, 1);
    // The notice gives only a hex. Looking for the building by its id afterwards shows that it has
    // left that index as well, and that deletion also works for a building no town holds.
    apply(R"({"demolished_building": {"hex_x": 5, "hex_y": 5}})", qvservicetype::kOrdinary);
    EXPECT_FALSE(QVBuilding::buildingForBuildingId(13));
    apply("{\"player_building\": " + building(11, 12005, 0, 0, R"(, "state": "demolished")") + "}", qvservicetype::kOrdinary);
    EXPECT_FALSE(at(0, 0));
    // The town must drop its command center along with the building, or it would go on handing out
    // a deleted one.
    EXPECT_FALSE(home->commandCenter());
    apply("{\"player_building\": " + building(14, 12004, 7, 7, R"(, "state": "demolished")") + "}", qvservicetype::kOrdinary);
    EXPECT_FALSE(at(7, 7)) << "a demolished record never makes a building";
}

TEST_F(LiveBuildings, AnOwnTownMadeBeforeThePlayerWasKnownStillClaimsItsBuildings) {
    // With no local player id the town cannot be recognised as the player's own when it is made.
    setLocalPlayerId("");
    apply("{\"player_towns\": [" + kLiveHome + "]}", qvservicetype::kOrdinary);
    auto town = QVTown::townForTownId(1, "1001");
    ASSERT_TRUE(town);
    setLocalPlayerId("1001");
    // No second town record arrives, so the town has to be recognised as an own one when the
    // building comes in. A decision made once, when the town was created, would leave the building
    // unclaimed.
    apply("{\"player_buildings\": [" + building(11, 12005, 0, 0) + "]}", qvservicetype::kOrdinary);
    EXPECT_EQ(town->buildings().size(), 1u);
}

TEST_F(LiveBuildings, AFullListDeletesTheBuildingsItLeavesOutButNotWhenItCannotBeRead) {
    load(building(11, 12005, 0, 0) + ", " + building(12, 12003, 1, 0));
    // A dictionary in place of the list must not pass for an empty full list, which would delete
    // both buildings.
    apply("{\"player_towns\": [" + kLiveHome + "], \"player_buildings\": {\"not\": \"a list\"}}", qvservicetype::kPlayerSync);
    EXPECT_EQ(localPlayer->buildings().size(), 2u);
    // The town goes along because a sync's town list is a full list as well. Building 12 is left
    // out and so deleted, while 11 stays.
    apply("{\"player_towns\": [" + kLiveHome + "], \"player_buildings\": [" + building(11, 12005, 0, 0) + "]}", qvservicetype::kPlayerSync);
    EXPECT_EQ(localPlayer->buildings().size(), 1u);
    EXPECT_FALSE(at(1, 0));
}

TEST_F(LiveBuildings, PrecedenceAsTheDelegatesAndTheTutorialSeeIt) {
    load(building(11, 12004, 2, 2, R"(, "state": "constructing", "delta_time_action_complete": 60)"));
    auto b = at(2, 2);
    auto watcher = std::make_shared<Watcher>();
    b->addDelegate(watcher);
    // Kept to compare pointers: the building must go on holding this very record, not an equal
    // copy.
    auto held = b->model();

    // The map's poorer view changes nothing: no delegate call, no construction event.
    apply("{\"world_buildings\": [" + building(11, 12004, 2, 2, "", "1001", "QVWorldBuildingModel") + "]}", qvservicetype::kGetMapData);
    EXPECT_EQ(b->model(), held);
    EXPECT_EQ(watcher->buildingChanges, 0);
    EXPECT_TRUE(game->tutorialEvents.empty());

    // Still constructing, only with less time left. The delegates hear of it, but the tutorial
    // does not.
    apply("{\"player_building\": " + building(11, 12004, 2, 2, R"(, "state": "constructing", "delta_time_action_complete": 30)") + "}",
          qvservicetype::kOrdinary);
    EXPECT_EQ(watcher->buildingChanges, 1);
    EXPECT_TRUE(game->tutorialEvents.empty());

    // The state is gone after "constructing", and this change is what counts as a finished
    // construction.
    apply("{\"player_building\": " + building(11, 12004, 2, 2) + "}", qvservicetype::kOrdinary);
    EXPECT_EQ(watcher->buildingChanges, 2);
    EXPECT_EQ(game->tutorialEvents, std::vector<std::string>{"BUILDING_CONSTRUCTED"});

    // A new id at the hex updates the same building, which is then found under the new id.
    apply("{\"player_building\": " + building(21, 12004, 2, 2) + "}", qvservicetype::kOrdinary);
    EXPECT_EQ(at(2, 2), b);
    EXPECT_EQ(QVBuilding::buildingForBuildingId(21), b);
    // The old id has to leave the index when the new one enters, or both would find the same
    // building.
    EXPECT_FALSE(QVBuilding::buildingForBuildingId(11));
}

TEST_F(LiveBuildings, OwnTimersCountDownAndFireNoSoonerThanThreeSeconds) {
    // The four cases are an own upgrade with half a second left, an own ruin, another player's
    // repair and another player's suspended upgrade.
    load(building(11, 12004, 2, 2, R"(, "state": "upgrading", "delta_time_action_complete": 0.5)") + ", " +
         building(12, 12001, 3, 3, R"(, "destroyed": true, "state": "upgrading", "delta_time_action_complete": 77)") + ", " +
         building(13, 12004, 4, 4, R"(, "state": "repairing", "delta_time_action_complete": 50)", "2002", "QVPlayerBuildingModel", 8) + ", " +
         building(14, 12004, 5, 5, R"(, "suspended_state": "upgrading", "suspended_delta_time_action_complete": 40)", "2002",
                  "QVPlayerBuildingModel", 8));
    auto own = at(2, 2);
    EXPECT_DOUBLE_EQ(own->secondsUntilActionComplete(), 0.5);
    advance(0.25);
    EXPECT_DOUBLE_EQ(own->secondsUntilActionComplete(), 0.25);
    // This brings the clock to 2.95 s, well past the half second of the upgrade. The time left
    // stops at 0 and does not turn negative.
    advance(2.7);
    EXPECT_DOUBLE_EQ(own->secondsUntilActionComplete(), 0);
    EXPECT_TRUE(own->actionTimer()) << "not delivered before 3 s (2.95 s)";
    // At 3.05 s the three-second minimum is over and the timer is delivered.
    advance(0.1);
    EXPECT_FALSE(own->actionTimer()) << "delivered in the first frame past 3 s";
    // The state changes only with a new record from the server, so code that reads it may still
    // see an upgrade after the timer has gone.
    EXPECT_TRUE(own->isUpgrading()) << "a completion only clears the timer";

    auto ruin = at(3, 3);
    EXPECT_FALSE(ruin->actionTimer());
    // Without a timer the ruin reports the 77 s of its record unchanged, although more than 3 s
    // have passed.
    EXPECT_DOUBLE_EQ(ruin->secondsUntilActionComplete(), 77);

    EXPECT_FALSE(at(4, 4)->actionTimer()) << "another player's building runs no timer";
    EXPECT_DOUBLE_EQ(at(4, 4)->secondsUntilActionComplete(), 0);
    // The suspended time is reported even for another player's building, while the running repair
    // above gives 0. The 40 s do not shrink with the clock.
    EXPECT_DOUBLE_EQ(at(5, 5)->secondsUntilActionComplete(), 40);
}

TEST_F(LiveBuildings, ActionNamesAndNumbers) {
    // Only two of the words get a translation. The others come back as their keys, which is why
    // the table expects "CONSTRUCTING" and "REPAIRING" in capitals.
    translate({{"UPGRADING", "Upgrading"}, {"DEMOLISHING", "Demolishing"}});
    struct Case {
        const char* state;
        const char* name;
        std::int32_t action;
    } cases[] = {{"upgrading", "Upgrading", 4}, {"constructing", "CONSTRUCTING", 1}, {"repairing", "REPAIRING", 2},
                 {"demolishing", "Demolishing", 3}, {"", "", 0}, {"idle", "", 0}};
    for (const auto& c : cases) {
        auto r = QVPlayerBuildingModel::create();
        r->playerId = "2002";
        r->hexX = 40;
        r->state = c.state;
        // Set in every case, so the last two rows also prove that a suspended action gives neither
        // a name nor a number while the state itself is empty or unknown.
        r->suspendedState = "upgrading";
        auto b = QVBuilding::updateBuildingFromModel(r);
        EXPECT_EQ(b->currentActionDisplayName(), c.name) << c.state;
        EXPECT_EQ(b->speedupAction(), c.action) << c.state;
    }
}

TEST_F(LiveBuildings, PatchesEstimateWhatIsLeft) {
    localPlayer->production = 0.4f;  // 0.4 x 2.5 x 60: 60 per hour
    // No building stands on the second patch, at 9, 9. It is there to show that such a patch does
    // no harm to the one that is linked.
    load(building(11, 12009, 6, 6), ", \"player_resources\": [" + patch(6, 6, 3, 1, 100, 50, 50) + ", " + patch(9, 9, 3, 1, 1, 1, 1) + "]");
    auto mine = at(6, 6);
    auto p = mine->resource();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->building(), mine);
    EXPECT_NEAR(p->harvestRate, 60, 1e-3);
    struct Step {
        double seconds, left;
        // The seconds add up from row to row. The patch starts with 100 + 50 = 150; after 1800 s
        // at 60 per hour 30 are gone, and after 9000 s, or 2.5 hours, all 150.
        bool depleted;
    } steps[] = {{0, 150, false}, {1800, 120, false}, {7200, 0, true}};
    for (const auto& s : steps) {
        advance(s.seconds);
        EXPECT_NEAR(p->amountLeft(), s.left, 1e-2) << s.seconds;
        EXPECT_EQ(p->isDepleted(), s.depleted) << s.seconds;
    }
    EXPECT_EQ(mine->currentResourceHarvestRate(), 0) << "a depleted titanium patch yields nothing";
    EXPECT_EQ(mine->efficiency(), 0);

    // A patch whose building is gone keeps what it received and stops counting.
    auto second = QVResourceRecord::create();
    second->resourceType = 3;
    second->patchLevel = 1;
    second->currentReservoirSize = 30;
    second->poolAmount = 10;
    second->poolSize = 40;
    load(building(12, 12009, 7, 7));
    // Attaching the patch by hand gives it the building's harvest rate, so it starts to count down
    // from here.
    at(7, 7)->setResource(second);
    advance(600);
    const double before = second->amountLeft();
    // The amount harvested so far must be kept when the rate drops to 0. Otherwise the estimate
    // would jump back to what the record began with.
    at(7, 7)->onDeleted();
    EXPECT_EQ(second->harvestRate, 0);
    advance(3600);
    EXPECT_DOUBLE_EQ(second->amountLeft(), before);

    struct Fill {
        std::int32_t type;
        double reservoir, pool, poolSize, percent;
    } fills[] = {{3, 0, 5, 50, 1.0}, {3, 10, 25, 50, 0.5}, {1, 0, 25, 50, 0.5}, {1, 0, 0, 0, 1.0}};
    for (const auto& f : fills) {
        auto r = QVResourceRecord::create();
        r->resourceType = f.type;
        r->patchLevel = 1;
        r->currentReservoirSize = f.reservoir;
        r->poolAmount = f.pool;
        r->poolSize = f.poolSize;
        EXPECT_DOUBLE_EQ(r->percent(), f.percent) << f.type << " " << f.reservoir << " " << f.poolSize;
        if (f.type == 1) {
            EXPECT_EQ(r->amountLeft(), 0) << "a patch that does not run dry has nothing left to count";
        }
    }
}

TEST_F(LiveBuildings, ProductionRules) {
    auto props = QVSharedGameProperties::create();
    // Halves the output of a patch that is not full. The two iron mines below differ only in how
    // full their patches are, so this is what sets them apart.
    props->notFullResourcePatchOutputScale = 0.5f;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    localPlayer->production = 2;
    load(building(11, 12005, 0, 0) + ", " + building(12, 12003, 1, 0) + ", " + building(13, 12003, 2, 0),
         ", \"player_resources\": [" + patch(0, 0, 1, 2, 0, 10, 10) + ", " + patch(1, 0, 1, 1, 0, 25, 50) + ", " +
             patch(2, 0, 1, 1, 0, 50, 50) + "]");
    // Money: the building's own rule, with the production buff applied once, whatever patch.
    EXPECT_FLOAT_EQ(at(0, 0)->currentResourceHarvestRate(), 2 * 2.5f * 1);
    // Iron mines on level-1 iron (120 per patch unit): at 50 % fill the scale applies, at 100 % not.
    EXPECT_FLOAT_EQ(at(1, 0)->currentResourceHarvestRate(), 2 * (120 * (2.5f * 0.5f)));
    EXPECT_FLOAT_EQ(at(2, 0)->currentResourceHarvestRate(), 2 * (120 * 2.5f));
    // The maximum leaves out the player's production buff: 300, where the current rate is 600.
    EXPECT_FLOAT_EQ(at(2, 0)->maxResourceHarvestRate(), 120 * 2.5f);
}

TEST_F(LiveBuildings, HealthStorageTrainingAndResearch) {
    auto props = QVSharedGameProperties::create();
    props->destroyedBuildingTrainingTimeScale = 1.5f;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    localPlayer->training = 0.8f;
    load(building(11, 12009, 0, 0, R"(, "current_health": 40, "max_health": 100)") + ", " +
         building(12, 12006, 1, 0, R"(, "current_health": 40, "max_health": 100)") + ", " +
         building(13, 12006, 2, 0, R"(, "current_health": 0, "max_health": 100)") + ", " +
         building(14, 12001, 3, 0) + ", " + building(15, 12002, 4, 0, R"(, "upgrade_rank": 2)") + ", " +
         building(16, 12004, 5, 0) + ", " + building(17, 12004, 6, 0, R"(, "destroyed": true)") + ", " +
         building(18, 12004, 7, 0, R"(, "state": "constructing")"));

    auto healing = at(0, 0);
    // 60 health points are missing and take 3600 s, which is one point a minute.
    EXPECT_DOUBLE_EQ(healing->deltaHealingEndTime(), 3600);
    advance(1800);
    // Half an hour adds 30 to the 40 of the record. The record itself is not updated; the value is
    // worked out from the clock.
    EXPECT_NEAR(healing->getSimulatedHealthAmount(), 70, 1e-9);
    EXPECT_DOUBLE_EQ(at(1, 0)->deltaHealingEndTime(), 0) << "no regeneration: no healing time";
    EXPECT_DOUBLE_EQ(at(1, 0)->secondsUntilHealingComplete(), 0);
    EXPECT_TRUE(at(1, 0)->isDamaged());
    // Health 0 does not count as damaged, and such a building gets no healing time either.
    EXPECT_FALSE(at(2, 0)->isDamaged());
    EXPECT_DOUBLE_EQ(at(2, 0)->deltaHealingEndTime(), 0);

    auto rifleman = XKStaticObject::lookupObjectById<QVUnitStaticObject>(1);
    ASSERT_TRUE(rifleman);
    auto barracks = at(3, 0);
    // Ten units take 240 s. With the player's training factor of 0.8 that comes from 300 s, or 30
    // s per unit.
    EXPECT_NEAR(barracks->secondsToTrainUnits(*rifleman, 10), 240, 1e-4);
    EXPECT_TRUE(barracks->isUnitUnlocked(1));
    EXPECT_FALSE(barracks->isUnitUnlocked(2)) << "needs rank 2 and a tech";
    EXPECT_FALSE(at(4, 0)->isUnitUnlocked(1)) << "not a factory";

    // Building 15 replaces the default rank with 2, enough for techs 1 and 2 but not for tech 3.
    auto lab = at(4, 0);
    EXPECT_TRUE(lab->isTechReadyForResearch(1)) << "no tree rows, rank suffices, not researched";
    EXPECT_FALSE(lab->isTechReadyForResearch(2)) << "needs tech 1";
    // Gives a prerequisite that has not been researched yet, so the answer changes as the player's
    // list of techs grows.
    ASSERT_TRUE(lab->getRequiredTechResearch(2));
    EXPECT_EQ(lab->getRequiredTechResearch(2)->objectID, 1);
    localPlayer->researchedTechs = {1};
    ASSERT_TRUE(lab->getRequiredTechResearch(3));
    EXPECT_EQ(lab->getRequiredTechResearch(3)->objectID, 2) << "two prerequisites, one met: the other";
    EXPECT_TRUE(lab->isTechReadyForResearch(2));
    EXPECT_FALSE(lab->isTechReadyForResearch(1)) << "already researched";
    EXPECT_FALSE(lab->isTechReadyForResearch(3)) << "rank 3 needed";

    // An intact store holds the full 10000, a destroyed one half of it, and one under construction
    // nothing.
    EXPECT_FLOAT_EQ(at(5, 0)->resourceStorageAmount(), 10000);
    EXPECT_FLOAT_EQ(at(6, 0)->resourceStorageAmount(), 5000);
    EXPECT_FLOAT_EQ(at(7, 0)->resourceStorageAmount(), 0);
    auto destroyedBarracks = at(6, 0);
    // 240 s × 1.5 for a destroyed building. This one is of type 12004, not 12001 like the one
    // above, and the time differs only by that scale.
    EXPECT_NEAR(destroyedBarracks->secondsToTrainUnits(*rifleman, 10), 360, 1e-4);
}

namespace {

struct Army : QVIncomingArmyView {
    bool isAllied() const override { return allied; }
    bool hasArrivalTime() const override { return arrivalKnown; }
    bool hasReachedDestination() const override { return arrived; }
    std::int32_t destinationTownId() const override { return townId; }
    bool isAttackingStronghold() const override { return stronghold; }
    std::optional<QVHexPair> destinationBuildingHex() const override { return hex; }
    // Each call builds a new unit, so callers share nothing with the army or with one another.
    std::vector<std::shared_ptr<QVUnit>> units() const override { return {QVUnit::initWithUnitId(1, 4)}; }
    bool allied = false, arrivalKnown = true, arrived = false, stronghold = false;
    std::int32_t townId = 1;
    std::optional<QVHexPair> hex;
};

}  // namespace

TEST_F(LiveBuildings, IncomingArmiesAndAlliedUnits) {
    load(building(11, 12005, 0, 0) + ", " + building(12, 12003, 2, 3));
    auto home = localPlayer->hometown();
    auto mine = at(2, 3);
    auto enemy = std::make_shared<Army>();
    // The hex of building 12. The army threatens that building and the town it stands in, but not
    // the town's other building.
    enemy->hex = QVHexPair{2, 3};
    localPlayer->incoming = {enemy};
    EXPECT_TRUE(home->hasIncomingArmy());
    EXPECT_TRUE(mine->hasIncomingArmy());
    EXPECT_FALSE(at(0, 0)->hasIncomingArmy());
    enemy->stronghold = true;
    EXPECT_FALSE(home->hasIncomingArmy()) << "an army for a stronghold does not threaten a town";
    enemy->stronghold = false;
    // Once an army has arrived it is no longer incoming, neither for the town nor for the
    // building.
    enemy->arrived = true;
    EXPECT_FALSE(home->hasIncomingArmy());
    EXPECT_FALSE(mine->hasIncomingArmy());

    auto ally = std::make_shared<Army>();
    ally->allied = true;
    ally->arrived = true;
    // The same army is listed twice. Each entry brings its own 4 units, and they stay two entries
    // instead of being merged into one of 8.
    localPlayer->incoming = {ally, ally};
    // Allied armies are no threat; once arrived, their units count for the town instead.
    EXPECT_FALSE(home->hasIncomingArmy());
    EXPECT_EQ(home->getAlliedUnits().size(), 2u);
    EXPECT_EQ(home->getTotalUnits().size(), 2u) << "no reserves of its own";
}

TEST_F(LiveBuildings, MissingRowsAreLoggedAndYieldNothing) {
    std::vector<std::string> errors;
    // Has to be in place before the replies, and it writes into a local vector, so it must not
    // outlive this test.
    platform::setLogSink([&](platform::LogLevel level, const std::string& line) {
        if (level == platform::LogLevel::Error) errors.push_back(line);
    });
    // Rank 7 has no building row and patch level 9 has no resource row. Each of the two buildings
    // thus lacks a different one of the rows its rate is worked out from.
    load(building(11, 12003, 0, 0, R"(, "upgrade_rank": 7)") + ", " + building(12, 12003, 1, 0),
         ", \"player_resources\": [" + patch(1, 0, 1, 9, 0, 1, 1) + "]");
    EXPECT_EQ(at(0, 0)->currentResourceHarvestRate(), 0);
    EXPECT_EQ(at(1, 0)->currentResourceHarvestRate(), 0);
    EXPECT_EQ(at(0, 0)->resourceStorageAmountForType(1, 7), 0);
    // The sink is taken out before the first ASSERT. A failing ASSERT leaves the function at once,
    // and the sink would then go on writing into a vector that no longer exists.
    platform::setLogSink(nullptr);
    // Three calls above miss a row and each is logged. Other steps may log errors too, so this is
    // only a lower limit.
    ASSERT_GE(errors.size(), 3u);
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Error: can't find building static object: 12003 level: 7"), errors.end());
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Error: can't find resource static object: 1 level: 9"), errors.end());
}
