// The local player: the record's resources, the resource simulation and training limits, buffs
// and research, inventory, town expansion, guild and world, goals, the level-up flags, immunity,
// resource type names and the sync disabler.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include <fmt/format.h>

#include "game/ConnectionManagerTestSupport.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/ModelTestSupport.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/model/QVGoal.h"
#include "game/model/QVGuild.h"
#include "game/model/QVSyncDisabler.h"
#include "game/records/QVItem.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUnit.h"
#include "game/session/QVExternalServices.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVLocalData.h"
#include "kit/ui/XKImage.h"
#include "platform/Bundle.h"
#include "platform/Image.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVAbstractAudio.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using platform::Value;
using namespace modeltest;

// Sets the simulation's inputs directly.
class QVPlayerTestAccess {
public:
    // Puts base, rate and cap in place for one type without a reply or any buildings. The
    // simulation then works from these three numbers and the time passed since this call.
    static void set(QVPlayerCommon& p, std::int32_t type, float base, float rate, float cap) {
        p.baseResourceAmounts_[type] = base;
        p.resourceRates_[type] = rate;
        p.resourceCap_[type] = cap;
        // There is one base time for all types, so setting a second resource also restarts the
        // growth of the first. Tests that set two in a row use a rate of 0, which leaves the
        // amounts exact whatever the time.
        p.baseResourceTime_ = QVPlayerCommon::clientNow();
    }
};

namespace {

// A local player whose units a test sets (the power they consume).
class UnitsPlayer : public QVPlayer {
public:
    // Whatever reads the player's units through this call, such as the hourly power drain and the
    // unit totals, sees the list the test filled in. No unit records have to be downloaded.
    std::vector<std::shared_ptr<QVUnit>> units() const override { return unitList; }
    void initPlayerForTesting() { initPlayer(); }
    std::vector<std::shared_ptr<QVUnit>> unitList;
};

// Takes three roles at once: player delegate, audio class and broadcaster listener. It only notes
// what it was told, so a test can check that something was announced and also that nothing was.
class Recorder : public platform::Object, public QVPlayerDelegate, public QVAbstractAudioClassProtocol {
public:
    void playFrameworkFriendlySound(const std::string& name) override { sounds.push_back(name); }
    // Each call overwrites the last one, so this holds the most recent dictionary and not a
    // history.
    void itemsChanged(const platform::Dictionary& items) override { lastItems = items; }
    // A null guild is recorded too; that is how leaving a guild shows up in the list.
    void guildChanged(const std::shared_ptr<QVGuild>& guild) override { guilds.push_back(guild); }
    void goalsChanged() override { ++goalChanges; }
    void worldChanged() override { ++worldChanges; }
    void onAlert(const std::shared_ptr<QVAlertEvent>& e) { alerts.push_back(e->message()); }
    void onEvent(const std::shared_ptr<QVEvent>& e) { events.push_back(e->eventType()); }

    std::vector<std::string> sounds, alerts, events;
    platform::Dictionary lastItems;
    std::vector<std::shared_ptr<QVGuild>> guilds;
    int goalChanges = 0, worldChanges = 0;
};

// Gives each test a fresh local player with no record, a recorder on every outgoing channel and
// user defaults in a temporary folder. Tests then feed JSON replies through reply() and read the
// results from the player.
class LocalPlayer : public ModelTest {
protected:
    LocalPlayer() : ModelTest("player_rows.sql") {}

    void SetUp() override {
        ModelTest::SetUp();
        player = std::make_shared<UnitsPlayer>();
        player->initPlayerForTesting();
        // The download handlers called in reply() are static, so they find the player under test
        // through this registration.
        QVPlayerCommon::setLocalPlayerCommon(player);
        recorder = std::make_shared<Recorder>();
        player->addDelegate(recorder);
        // The recorder doubles as the audio class, so no sound is played and the file names can be
        // compared.
        QVAbstractAudio::setAudioClass(recorder);
        auto& b = QVBroadcaster::sharedInstance();
        b.addEventListener(&Recorder::onAlert, recorder, QVAlertEvent::kType);
        for (const char* type : {QVPlayerCommon::kResearchCompletedEvent, QVPlayerCommon::kWorldChangedEvent})
            b.addEventListener(&Recorder::onEvent, recorder, type);
        // The popup manager is a singleton and the external services keep a call list; both start
        // empty here, because tests check the whole queue or the whole list.
        QVPopupManager::sharedInstance()->reset();
        QVExternalServices::resetForTesting();
        QVLocalData::setUserDefaults(&defaults);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    // The local data and the audio class are detached first, as both were given objects that
    // belong to this fixture and end with it.
    void TearDown() override {
        QVLocalData::setUserDefaults(nullptr);
        QVAbstractAudio::setAudioClass(nullptr);
        QVPopupManager::sharedInstance()->reset();
        auto& standard = platform::UserDefaults::standard();
        // These two flags live in the standard user defaults, which outlast the fixture. Left in
        // place, they would make a later test believe the level reports had already been sent.
        standard.removeObject("AdTrackerLevelFiveSent");
        standard.removeObject("AdTrackerLevelTenSent");
        ModelTest::TearDown();
    }

    // Runs one server reply through both layers, the common player's handler first and the local
    // player's second. The service type tells them which call the reply answers, for example a
    // game load or an ordinary one. A failed ASSERT in here leaves only this function, not the
    // calling test.
    static void reply(const std::string& json, int serviceType) {
        const Value d = decode(json);
        ASSERT_TRUE(d.isDictionary()) << json;
        QVPlayerCommon::notifyDataDownloaded(d, serviceType);
        QVPlayer::notifyDataDownloaded(d, serviceType);
    }
    // The extra text goes straight behind the player id, so it has to begin with a comma or be
    // empty.
    static std::string record(const std::string& extra) {
        return R"({"_explicitType": "QVPlayerModel", "player_id": "1001")" + extra + "}";
    }
    // Every buff starts at time 0 and lasts one hour, so by any present-day clock it has long run
    // out. An id given twice becomes two entries, and no ids at all gives a valid empty list.
    static std::string buffs(std::initializer_list<int> ids) {
        std::string out;
        for (int id : ids)
            out += fmt::format(R"({}{{"_explicitType": "QVActiveBuff", "buff_id": {}, "start_time": 0, "duration_hours": 1}})",
                               out.empty() ? "" : ", ", id);
        return R"({"active_buffs": [)" + out + "]}";
    }
    static std::string tech(int id) { return fmt::format(R"({{"_explicitType": "QVTech", "tech_id": {}, "player_id": "1001"}})", id); }
    // Builds a goal with a single requirement. Its num_completed is never sent; the complete flag
    // goes into claim_reward, and that alone makes the requirement count as met. The end date is
    // in seconds on the server clock, as from serverNow().
    static std::string goal(int id, int type, bool complete, double endDate = 0) {
        return fmt::format(R"({{"_explicitType": "QVGoal", "goal_id": {}, "type": {}, "end_date": {}, "requirements": [
                             {{"_explicitType": "QVGoalRequirement", "num_required": 1, "claim_reward": {}}}]}})",
                           id, type, endDate, complete ? "true" : "false");
    }
    // Wraps the goals the way a reply carries them, as active_goals inside goals. Each reply
    // replaces the former list, so a goal left out is no longer active.
    static std::string goals(const std::vector<std::string>& list) {
        std::string out;
        for (const auto& g : list) out += (out.empty() ? "" : ", ") + g;
        return R"({"goals": {"active_goals": [)" + out + "]}}";
    }
    // Goal dates are judged by the server clock, so tests derive them from this and not from the
    // system time.
    double serverNow() const { return timers->serverTime().unixTime(); }

    // Has to stay above the defaults: members are built in the order of declaration, and the next
    // one needs the folder's path.
    qvtest::TempDir dir;
    platform::UserDefaults defaults{dir / "prefs.plist"};
    std::shared_ptr<UnitsPlayer> player;
    std::shared_ptr<Recorder> recorder;
    // SetUp hands this same object to the shared game properties, so a test can change a field
    // later and the player sees it.
    std::shared_ptr<QVSharedGameProperties> props = QVSharedGameProperties::create();
};

}  // namespace

// Only types 0 to 7 hold an amount. Fractions are cut off, so 1500.9 gives 1500, and 1e12 is held
// at the largest 32-bit integer. A negative amount such as -20 is kept. The keys 8 and -1 are
// outside the range and answer 0.
TEST(PlayerRecord, ResourcesAreReadByTypeNumberAndHeldInRange) {
    // The "_explicitType" in the JSON names a record class, so the classes are registered before
    // anything is decoded.
    qvRegisterRecordClasses();
    auto record = xkDecodeJsonValue(R"({"_explicitType": "QVPlayerModel", "player_id": "1001", "player_name": "Ann",
        "resources": {"2": 1500.9, "6": -20, "8": 5, "-1": 7, "iron": 3, "4": 1e12, "3": -1e12},
        "next_name_change_time": null})").as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr);
    // A decode that yields no player model was turned into null above, so it fails here and not at
    // the first access below.
    ASSERT_TRUE(record);
    EXPECT_EQ(record->playerID(), "1001");
    EXPECT_EQ(record->username(), "Ann");
    // The dictionary itself keeps all seven entries as sent, including those whose keys fit no
    // type; only resourceAmount() filters them.
    EXPECT_EQ(record->resources().size(), 7u);
    // Type 0 answers 3 because the key "iron" is not a number and reads as 0, so its amount lands
    // there. Types 1, 5 and 7 were not sent and stay at 0.
    const std::pair<int, std::int32_t> expected[] = {{0, 3},  {1, 0},  {2, 1500}, {3, std::numeric_limits<std::int32_t>::min()},
                                                     {4, std::numeric_limits<std::int32_t>::max()}, {5, 0}, {6, -20}, {7, 0},
                                                     {8, 0},  {100, 0}, {-1, 0}};
    for (const auto& [type, amount] : expected) EXPECT_EQ(record->resourceAmount(type), amount) << "type " << type;
    // A null date is read as having no time at all, not as time 0.
    EXPECT_FALSE(record->nextNameChangeTime().has_value());

    // A later dictionary keeps the amounts of the types it leaves out.
    platform::Dictionary more;
    more.set("1", Value(12.0));
    record->setResources(more);
    EXPECT_EQ(record->resourceAmount(1), 12);
    EXPECT_EQ(record->resourceAmount(2), 1500);
}

// Text is read up to where the number ends: " 12.75" skips the space and is cut to 12, "1e3" is
// 1000 and "7 units" is 7. Text with no number at its start, such as "lots", gives 0 and does not
// fail the record.
TEST(PlayerRecord, AmountsSentAsTextReadAsTheirNumber) {
    qvRegisterRecordClasses();
    auto record = xkDecodeJsonValue(R"({"_explicitType": "QVPlayerModel", "player_id": "1001",
        "resources": {"1": "500", "2": " 12.75", "3": "-40", "4": "1e3", "5": "7 units", "6": "lots", "7": ""}})")
                      .as<std::shared_ptr<QVPlayerModel>>()
                      .value_or(nullptr);
    ASSERT_TRUE(record);
    const std::pair<int, std::int32_t> expected[] = {{1, 500}, {2, 12}, {3, -40}, {4, 1000}, {5, 7}, {6, 0}, {7, 0}};
    for (const auto& [type, amount] : expected) EXPECT_EQ(record->resourceAmount(type), amount) << "type " << type;
}

// The player object stores none of these values itself. It looks them up in the record held by the
// shared game information, so replacing that record is enough to change every answer.
TEST_F(LocalPlayer, TheModelAnswersThroughTheGameInformationsRecord) {
    auto m = record(R"(, "level": 7, "experience": 2500, "guild_id": "g1", "next_name_change_time": "2026-01-01 00:00:00")");
    RGGameInformation::sharedInstance()->setPlayer(decode(m).as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr));
    EXPECT_EQ(player->currentLevel(), 7);
    EXPECT_TRUE(player->hasGuild());
    // The record carries a next name change time and no name, and the name still does not count as
    // the default one.
    EXPECT_FALSE(player->isDefaultName());
    // Level 7 starts at 100 * 7 * 6 / 2 experience and needs 700 more.
    EXPECT_EQ(player->expSinceLastLevelUp(), 400);
    // The step grows with the level, 100 times 7 here. With 2500 experience and a start of 2100,
    // 400 of these 700 are done.
    EXPECT_EQ(player->expIncrement(), 700);
}

// Rates are per hour. Oil: 1000 plus half an hour at 3600 is 2800; after two hours it would be
// 8200 and is held at 5000. Power has the units' use taken from its rate: 50 minus 200 is -150 an
// hour, so 100 falls to 50 in 20 minutes and would reach -50 in an hour, held at 0.
TEST_F(LocalPlayer, SimulatedResourcesGrowToTheCapAndPowerDrains) {
    // Units of row 30 burn one power an hour each.
    struct Case {
        const char* what;
        std::int32_t type;
        // A base above the cap is not cut down to it. Such a resource just stops growing, while
        // power may still drain from up there: 1500 minus half an hour at 600 is 1200.
        float base, rate, cap;
        std::int32_t units;
        double minutes;
        float expected;
    } cases[] = {
        {"oil grows", 2, 1000, 3600, 5000, 0, 30, 2800},
        {"oil stops at the cap", 2, 1000, 3600, 5000, 0, 120, 5000},
        {"above the cap stays", 1, 6000, 3600, 5000, 0, 120, 6000},
        {"power falls", 6, 100, 50, 1000, 200, 20, 50},
        {"power never below 0", 6, 100, 50, 1000, 200, 60, 0},
        {"power above the cap drains", 6, 1500, 0, 1000, 600, 30, 1200},
    };
    for (const auto& c : cases) {
        // Replaced for every case, as the count is also 0 in the oil and iron cases and must not
        // carry over from a power case.
        player->unitList = {QVUnit::initWithUnitId(30, c.units)};
        // Also restarts the base time, so only the minutes advanced next count for this case,
        // although the clock itself runs on through all of them.
        QVPlayerTestAccess::set(*player, c.type, c.base, c.rate, c.cap);
        env.clock->advance(c.minutes * 60);
        EXPECT_FLOAT_EQ(player->getSimulatedResourceAmount(c.type), c.expected) << c.what;
    }
    // Types outside the tables are answered with 0 and not looked up.
    EXPECT_EQ(player->getSimulatedResourceAmount(8), 0);
    EXPECT_EQ(player->getSimulatedResourceAmount(-1), 0);
    EXPECT_EQ(player->getMaxResourceAmount(99), 0);
}

// Checks every type from 0 to 7 on a player that has no record, no units and no simulation inputs,
// the state between start-up and the log-in reply.
TEST_F(LocalPlayer, BeforeTheFirstReplyEverythingIsZero) {
    for (std::int32_t t = 0; t < 8; ++t) {
        EXPECT_EQ(player->getSimulatedResourceAmount(t), 0);
        EXPECT_EQ(player->getResourceOutputRate(t), 0);
        EXPECT_EQ(player->getMaxResourceAmount(t), 0);
    }
}

// The maximum is the smallest number of whole units that any one cost allows. With 950 oil and 120
// iron, oil would pay for 9 halftracks and iron for 2, so the answer is 2.
TEST_F(LocalPlayer, TrainingIsLimitedByTheScarcestResourceAndRefusedInOrder) {
    auto halftrack = QVStaticObject::lookupObjectById<QVUnitStaticObject>(30);  // 100 oil, 50 iron
    auto mercenary = QVStaticObject::lookupObjectById<QVUnitStaticObject>(31);  // 250 money
    ASSERT_TRUE(halftrack && mercenary);
    QVPlayerTestAccess::set(*player, 2, 950, 0, 10000);
    QVPlayerTestAccess::set(*player, 1, 120, 0, 10000);
    EXPECT_EQ(player->getMaxUnitTrainAmount(*halftrack), 2);
    // No value means training is allowed; otherwise the result is the code of the resource that
    // falls short.
    EXPECT_EQ(player->insufficientResourcesToTrain(*halftrack), std::nullopt);
    // 40 iron is less than the 50 for a single unit, so the maximum drops to 0 and iron is named,
    // although there is plenty of oil.
    QVPlayerTestAccess::set(*player, 1, 40, 0, 10000);
    EXPECT_EQ(player->getMaxUnitTrainAmount(*halftrack), 0);
    EXPECT_EQ(player->insufficientResourcesToTrain(*halftrack), "INSUFFICIENT_IRON");

    QVPlayerTestAccess::set(*player, 5, 100, 0, 10000);
    // The mercenary costs only money, and money does not enter the maximum. With no other cost to
    // limit it, the result is the largest integer. The refusal check does look at money, so
    // callers need both answers before they train.
    EXPECT_EQ(player->getMaxUnitTrainAmount(*mercenary), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(player->insufficientResourcesToTrain(*mercenary), "INSUFFICIENT_MONEY");

    // An amount far beyond the integer range is held at the edge, not converted out of range.
    QVPlayerTestAccess::set(*player, 2, 1e30f, 0, 1e30f);
    QVPlayerTestAccess::set(*player, 1, 1e30f, 0, 1e30f);
    // At 1e30 each, dividing by 100 or 50 still leaves far more than an int can hold.
    EXPECT_EQ(player->getMaxUnitTrainAmount(*halftrack), std::numeric_limits<std::int32_t>::max());
}

TEST_F(LocalPlayer, ANewRecordIsTheNewBaseAndRatesFollowEveryReply) {
    // Here the record comes inside a reply, not through setPlayer(), so its resources become the
    // new base of the simulation.
    reply(R"({"player": )" + record(R"(, "resources": {"1": 1000, "2": 800})") + "}", 0);
    EXPECT_EQ(player->baseResourceAmount(1), 1000);
    EXPECT_EQ(player->getSimulatedResourceAmount(1), 1000) << "no buildings: above the cap of 0, the base stays";
    // A reply without a record keeps the base.
    reply(R"({"unrelated": 1})", 0);
    EXPECT_EQ(player->baseResourceAmount(2), 800);
}

// The bonuses of all active buffs of one effect are added up on top of 1. A cost reduction pulls
// the other way, so 0.8 means a fifth off the price. Production buffs are tied to one resource,
// which is why type 1 gains and type 2 stays at 1.
TEST_F(LocalPlayer, BuffMultipliersSumTheActiveBuffsUntilTheNextList) {
    // Asked once before any list arrives, so that the 1.35 below also shows that the earlier
    // answer is not reused after a new list.
    EXPECT_FLOAT_EQ(player->buffedTravelSpeedMultiplier(), 1.0f);
    reply(buffs({3, 12, 13, 9, 9}), 0);
    EXPECT_FLOAT_EQ(player->buffedTravelSpeedMultiplier(), 1.35f);
    EXPECT_FLOAT_EQ(player->buffedBuildingCostReductionMultiplier(), 0.8f);
    EXPECT_FLOAT_EQ(player->buffedResourceProductionMultiplierForResourceType(1), 1.5f);
    EXPECT_FLOAT_EQ(player->buffedResourceProductionMultiplierForResourceType(2), 1.0f);
    // The two entries of buff 9 are counted separately, not merged by id.
    EXPECT_EQ(player->quantityOfBuff(9), 2);
    // Types outside the tables answer 1 without touching the caches.
    EXPECT_FLOAT_EQ(player->buffedMultiplierForEffectType(12), 1.0f);
    EXPECT_FLOAT_EQ(player->buffedMultiplierForEffectType(-1), 1.0f);
    EXPECT_FLOAT_EQ(player->buffedResourceProductionMultiplierForResourceType(8), 1.0f);
    // Expired long ago, the buffs still count; the next list replaces them.
    at(2000000000);
    EXPECT_FLOAT_EQ(player->buffedTravelSpeedMultiplier(), 1.35f);
    // An empty list is still a new list: it clears every buff and brings all multipliers back to
    // 1.
    reply(buffs({}), 0);
    EXPECT_FLOAT_EQ(player->buffedTravelSpeedMultiplier(), 1.0f);
    EXPECT_FLOAT_EQ(player->buffedResourceProductionMultiplierForResourceType(1), 1.0f);
}

// The load reply fills in research the player already had, so it plays no sound and shows no
// alert. The completed event is still sent, once for the reply and not once for each of the four
// techs.
TEST_F(LocalPlayer, ResearchRaisesUnitMultipliersAndOnlyNewTechsOutsideTheLoadAnnounce) {
    reply(R"({"player_techs": [)" + tech(3) + ", " + tech(4) + ", " + tech(5) + ", " + tech(6) + "]}", qvservicetype::kLoadGame);
    EXPECT_TRUE(recorder->sounds.empty());
    EXPECT_TRUE(recorder->alerts.empty());
    EXPECT_EQ(recorder->events, std::vector<std::string>{QVPlayerCommon::kResearchCompletedEvent});
    EXPECT_FLOAT_EQ(player->techBuffPercentOfType("damage", 3), 0.10f);
    // The buff arrives after the research, and the unit multipliers below are asked with both in
    // place. Nothing here touches health, so that one stays at 1.
    reply(buffs({14}), 0);
    EXPECT_FLOAT_EQ(player->buffedDamageMultiplierForUnitId(30), 1.32f);
    EXPECT_FLOAT_EQ(player->buffedHealthMultiplierForUnitId(30), 1.0f);
    // The all-units capacity research wins over the type's own larger one.
    EXPECT_FLOAT_EQ(player->buffedCapacityMultiplierForUnitId(30), 1.2f);

    // Tech 4 is already known and tech 1 is new, so this reply gives one sound and one alert. The
    // next one repeats tech 1 and gives neither.
    reply(R"({"player_techs": [)" + tech(4) + ", " + tech(1) + "]}", qvservicetype::kOrdinary);
    reply(R"({"player_techs": [)" + tech(1) + "]}", qvservicetype::kOrdinary);
    EXPECT_EQ(recorder->sounds, std::vector<std::string>{"complete_research.aifc"});
    EXPECT_EQ(recorder->alerts, std::vector<std::string>{"Research completed"});
    // The event goes out for each of the three replies with a tech list, even the last, which
    // brought nothing new. Listeners can't take it as proof of a new tech.
    EXPECT_EQ(recorder->events.size(), 3u);
    EXPECT_TRUE(player->hasResearchedTech(1));
}

// For an item type sent twice the later entry wins, so 1 and then 3 gives 3 and not 4. A stack of
// 0 is dropped from the inventory.
TEST_F(LocalPlayer, InventoryKeepsStacksAboveZeroAndTellsTheWholeList) {
    auto item = [](int type, int quantity) {
        return fmt::format(R"({{"_explicitType": "QVItem", "item_type": {}, "player_id": "1001", "quantity": {}}})", type, quantity);
    };
    reply(R"({"player_items": [)" + item(502, 0) + ", " + item(501, 1) + ", " + item(501, 3) + "]}", 0);
    ASSERT_EQ(player->items().size(), 1u);
    EXPECT_EQ(player->itemForItemType(501)->quantity, 3);
    EXPECT_FALSE(player->itemForItemType(502));
    // The delegates get the list as it was sent, with the empty stack still in it, so they can see
    // that an item ran out. Its keys join player id and item type, and the two entries for 501
    // share one key, hence a size of 2.
    EXPECT_TRUE(recorder->lastItems.contains("1001_502"));
    EXPECT_EQ(recorder->lastItems.size(), 2u);

    // A kind without a static row answers empty.
    auto unknown = QVItem::create();
    unknown->itemType = 99999;
    EXPECT_FALSE(unknown->definition());
    EXPECT_FALSE(unknown->isBuff());
    EXPECT_EQ(unknown->displayName(), "");

    // A reply without the key leaves the inventory alone, while an empty list, as in the next one,
    // clears it.
    reply(R"({"unrelated": 1})", 0);
    EXPECT_EQ(player->items().size(), 1u);
    reply(R"({"player_items": []})", 0);
    EXPECT_TRUE(player->items().empty());
}

TEST_F(LocalPlayer, TownExpansionStopsAtTheFirstRowWhoseItemIsMissing) {
    // With one town owned, the search for further expansions starts at the second.
    RGGameInformation::sharedInstance()->setPlayer(decode(record(R"(, "number_of_towns": 1)")).as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr));
    ASSERT_TRUE(player->highestPossibleTownExpansion());
    // Town 2 can be founded at once, but the row after it asks for an item the player lacks, so
    // the search ends there and maxBases() gives the same 2.
    EXPECT_EQ(player->highestPossibleTownExpansion()->townNumber, 2);
    EXPECT_EQ(player->maxBases(), 2);
    reply(R"({"player_items": [{"_explicitType": "QVItem", "item_type": 501, "player_id": "1001", "quantity": 1}]})", 0);
    // One item of type 501 opens the row that stopped the search before, which now gets as far as
    // town 4.
    EXPECT_EQ(player->maxBases(), 4);
}

// The three possible replies: a guild, an explicit null and no key at all. Null means the player
// has left, whereas a missing key says nothing about the guild.
TEST_F(LocalPlayer, GuildRepliesKeepUpdateOrDropTheGuild) {
    auto details = [](const char* id) {
        return fmt::format(R"({{"_explicitType": "QVGuildDetails", "guild_summary": {{"_explicitType": "QVGuildSummary",
                              "guild_id": "{}", "guild_name": "Wolves", "leader_id": "1001"}}}})", id);
    };
    reply(R"({"player_guild": )" + details("g1") + "}", 1);
    ASSERT_TRUE(player->guild());
    // Kept to compare the object itself: after a second reply for the same guild id, pointers held
    // elsewhere have to stay good.
    auto first = player->guild();
    EXPECT_EQ(player->guildName(), "Wolves");
    EXPECT_TRUE(player->isGuildLeader());
    reply(R"({"player_guild": )" + details("g1") + "}", 0);
    EXPECT_EQ(player->guild(), first) << "updated in place";
    reply(R"({"player_guild": null})", 0);
    EXPECT_FALSE(player->guild());
    // The delegates were told three times: on joining, on the update of the same guild and on
    // leaving, the last with null.
    ASSERT_EQ(recorder->guilds.size(), 3u);
    EXPECT_FALSE(recorder->guilds.back());
    // Without the key nothing changes.
    reply(R"({"unrelated": 1})", 0);
    EXPECT_EQ(recorder->guilds.size(), 3u);
}

// Two conditions have to hold for a refresh: the service type is 0 or 2, and the guild id differs
// from the one before. Going from a guild to none counts as a difference.
TEST_F(LocalPlayer, ChatChannelsRefreshOnlyForSyncAndLoadRepliesThatChangeTheGuild) {
    auto details = [](const char* id) {
        return fmt::format(R"({{"player_guild": {{"_explicitType": "QVGuildDetails", "guild_summary": {{"_explicitType": "QVGuildSummary",
                              "guild_id": "{}", "guild_name": "Wolves", "leader_id": "1001"}}}}}})", id);
    };
    // All steps run on the same player, so each one starts from the guild the former left behind,
    // and their order matters. The g3 step changes the guild without a refresh, and the null after
    // it then counts as leaving g3.
    struct Step {
        std::string reply;
        int serviceType;
        int refreshes;
    } steps[] = {
        {details("g1"), 1, 0},                // joined, but through the log-in call
        {details("g1"), 0, 0},                // the same guild
        {details("g2"), 2, 1},                // another guild
        {details("g3"), 3, 0},                // another guild, another service type
        {R"({"player_guild": null})", 0, 1},  // left it
        {R"({"player_guild": null})", 2, 0},  // no guild before or after: the same
        {R"({"unrelated": 1})", 0, 0},
    };
    // The game object's connection manager, idle: a refresh asks for a new uplink token.
    struct ChatGame : QVGameCommon {
        // Lets each step put its own connection manager into the shared game object and take it
        // out again.
        void use(std::shared_ptr<QVConnectionManager> m) { connectionManager_ = std::move(m); }
    };
    auto chatGame = std::make_shared<ChatGame>();
    // Takes the place of the fixture's game while the steps run; the last line of the test puts
    // that one back before TearDown.
    QVGameCommon::setSharedInstance(chatGame);
    for (const auto& step : steps) {
        // A new environment for every step, hiding the fixture's member of the same name, so no
        // step inherits a refresh that is still under way.
        cmtest::Env env;
        env.make();
        env.toIdle();
        chatGame->use(env.manager);
        // Read after the manager has become idle, so that subscriptions made while connecting are
        // not counted as refreshes.
        const int before = env.commands->subscribes;
        reply(step.reply, step.serviceType);
        EXPECT_EQ(env.commands->subscribes - before, step.refreshes) << step.reply << " type " << step.serviceType;
        // The environment ends with this pass of the loop, so the game object lets go of its
        // manager first.
        chatGame->use(nullptr);
    }
    EXPECT_FALSE(player->guild());
    QVGameCommon::setSharedInstance(game);
}

TEST_F(LocalPlayer, TheWorldChangeIsAnnouncedOnlyForANewWorldId) {
    // Builds a new world object on each call. The second one with id 7 is thus a different object,
    // which shows that ids are compared and not pointers.
    auto world = [](std::int32_t id) {
        auto w = std::make_shared<QVWorld>();
        w->worldId = id;
        platform::Dictionary d;
        d.set("world_info", Value(w));
        return Value(std::move(d));
    };
    // Only the common handler is called, as the world is dealt with there. The first 7 is a change
    // from having no world, the second is none, and 8 is the second change.
    QVPlayerCommon::notifyDataDownloaded(world(7), 0);
    QVPlayerCommon::notifyDataDownloaded(world(7), 0);
    QVPlayerCommon::notifyDataDownloaded(world(8), 0);
    // Each change is told twice over, to the player's delegates and through the broadcaster, and
    // both counts have to agree.
    EXPECT_EQ(recorder->worldChanges, 2);
    EXPECT_EQ(std::count(recorder->events.begin(), recorder->events.end(), QVPlayerCommon::kWorldChangedEvent), 2);
    EXPECT_EQ(player->world()->worldId, 8);
}

// A priority of 0 means not recommended, so goal 12 is passed over in spite of the lowest number.
// Goals 13 and 14 tie at 2, and the one listed first is taken.
TEST_F(LocalPlayer, GoalCompletionGrowlsOnceAndTheRecommendedGoalHasTheLowestPriority) {
    at(1900000000);
    // The growl expected below contains the goal's display name, "Goal twelve".
    props->enableGoalDisplayName = true;
    RGGameInformation::sharedInstance()->setPlayer(decode(record(R"(, "level": 1)")).as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr));
    // Goals 11 to 14 have priorities 3, 0, 2, 2.
    reply(goals({goal(11, 0, false), goal(12, 0, false), goal(13, 0, false), goal(14, 0, false)}), qvservicetype::kLoadGame);
    ASSERT_TRUE(player->recommendedGoal());
    EXPECT_EQ(player->recommendedGoal()->goalId, 13);
    EXPECT_TRUE(player->newGoalsAvailable());
    player->userOpenedGoalsMenu();
    player->userOpenedGoalsMenu();
    EXPECT_EQ(recorder->goalChanges, 2) << "the reply and the first opening";
    EXPECT_FALSE(player->newGoalsAvailable());

    // Complete in the load-game reply: no growl.
    reply(goals({goal(11, 0, true)}), qvservicetype::kLoadGame);
    EXPECT_TRUE(recorder->alerts.empty());
    // Goal 12 goes from open to complete, back to open and to complete again. The first completion
    // growls; the second is silent, because a goal already announced is remembered even after it
    // was open again.
    reply(goals({goal(12, 0, false)}), qvservicetype::kOrdinary);
    reply(goals({goal(12, 0, true)}), qvservicetype::kOrdinary);
    reply(goals({goal(12, 0, false)}), qvservicetype::kOrdinary);
    reply(goals({goal(12, 0, true)}), qvservicetype::kOrdinary);
    EXPECT_EQ(recorder->alerts, std::vector<std::string>{"Goal completed: Goal twelve"});

    // Limited goals: the one with the least time left, never a suppressed one.
    const double now = serverNow();
    // Goal 17 has only 60 seconds left and would be first, but it is suppressed. Of the other two,
    // 16 with 600 seconds comes before 15 with 3600.
    reply(goals({goal(15, 1, false, now + 3600), goal(16, 1, false, now + 600), goal(17, 1, false, now + 60)}), 0);
    ASSERT_TRUE(player->getPrimaryLimitedGoalForPopup());
    EXPECT_EQ(player->getPrimaryLimitedGoalForPopup()->goalId, 16);
    // "goals" without "active_goals" empties the list and keeps the recommendation.
    auto recommended = player->recommendedGoal();
    reply(R"({"goals": {}})", 0);
    EXPECT_TRUE(player->activeGoals().empty());
    // The very same object as before, so a recommendation can outlive the list it was picked from.
    EXPECT_EQ(player->recommendedGoal(), recommended);
}

class GoalReader : public platform::Object, public QVGoalDelegate {
public:
    void hasReadChanged() override { ++changes; }
    int changes = 0;
};

// Takes goals built directly from JSON through their dates, requirements, rewards and texts, and
// links them to the player only at the end, for the recommendation.
TEST_F(LocalPlayer, GoalsReadTheirRowsRewardsAndTimesOnTheServerClock) {
    // This moment is also the unlock date of goal row 18, so the cases below can start a goal one
    // second before it or exactly on it.
    at(1900000000);
    RGGameInformation::sharedInstance()->setPlayer(decode(record(R"(, "level": 10)")).as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr));
    // Makes a goal that belongs to no player. The extra fields follow the end date directly and
    // must start with a comma.
    const auto make = [](int id, int type, double start, double end, const std::string& extra = {}) {
        return decode(fmt::format(R"({{"_explicitType": "QVGoal", "goal_id": {}, "type": {}, "start_date": {}, "end_date": {}{}}})", id, type,
                                  start, end, extra))
            .as<std::shared_ptr<QVGoal>>()
            .value_or(nullptr);
    };
    const double now = serverNow();
    const struct {
        const char* what;
        int id, type;
        double start, end;
        // A regular goal, type 0, stays active after its end date; a limited one, type 1, ends
        // with it. A limited goal must also have started no earlier than its row's unlock date, a
        // check that personal goals, type 2, skip.
        bool active;
        // Whole seconds until the end, cut down from 90.9 to 90 and never negative. A goal held
        // back by its unlock date reports 0 even though its end is still 100 seconds away.
        std::int32_t left;
    } cases[] = {
        {"regular, ended", 11, 0, now - 100, now - 10, true, 0},
        {"regular, running", 11, 0, now - 100, now + 90.9, true, 90},
        {"limited, started before its unlock date", 18, 1, 1899999999, now + 100, false, 0},
        {"limited, started on its unlock date", 18, 1, 1900000000, now + 100, true, 100},
        {"personal, started before the unlock date", 18, 2, 1899999999, now + 100, true, 100},
        {"limited, ended", 15, 1, now - 100, now - 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto g = make(c.id, c.type, c.start, c.end);
        ASSERT_TRUE(g);
        EXPECT_EQ(g->isActiveNow(), c.active);
        EXPECT_EQ(g->deltaLimitedTimeLeft(), c.left);
    }

    // Without requirements a goal is met at once; the sums saturate.
    auto g = make(1, 0, now, now + 60, R"(, "icon": "barracks", "money_reward": 500, "food_reward": 100, "item_reward_json": "[1, 2]",
        "requirements": [{"_explicitType": "QVGoalRequirement", "num_required": 2147483647, "num_completed": 5, "claim_reward": true},
                         {"_explicitType": "QVGoalRequirement", "num_required": 9, "num_completed": 1, "claim_reward": true}])");
    ASSERT_TRUE(g);
    EXPECT_TRUE(make(2, 0, now, now)->requirementsMet());
    EXPECT_EQ(make(2, 0, now, now)->amountRequired(), 0);
    // Both requirements are far from their numbers, 5 of 2147483647 and 1 of 9, yet they count as
    // met because claim_reward is set.
    EXPECT_TRUE(g->requirementsMet());
    // 2147483647 plus 9 would overflow, so the sum stays at the largest integer. The completed
    // sum, 5 plus 1, is the plain 6.
    EXPECT_EQ(g->amountRequired(), 2147483647);
    EXPECT_EQ(g->amountCompleted(), 6);
    EXPECT_EQ(g->resourceReward()["money"].intValue(), 500);
    EXPECT_EQ(g->resourceReward()["power"].intValue(), 100) << "power is the food reward";
    // The dictionary has an entry for every kind of reward, also for those the goal does not give,
    // so callers can read any of them without checking first.
    EXPECT_EQ(g->resourceReward().size(), 7u);
    EXPECT_FALSE(g->itemReward()) << "an array is no item reward";
    g->itemRewardJson = R"({"104": 1})";
    ASSERT_TRUE(g->itemReward()) << "read again while it was none";
    EXPECT_EQ((*g->itemReward())["104"].intValue(), 1);
    // After the first successful read a new text has no effect on this goal. Code that changes
    // itemRewardJson has to do so before itemReward() has returned a dictionary.
    g->itemRewardJson = "";
    EXPECT_EQ(g->itemReward()->size(), 1u) << "kept once it was a dictionary";
    EXPECT_TRUE(make(2, 0, now, now)->itemReward()->empty()) << "no text: an empty dictionary";

    // The requirement row's show-me pointer, the definition's texts, the pictures.
    EXPECT_EQ(g->showMeType(), 1u) << "showemptytownhex";
    EXPECT_EQ(g->showMeTargetId(), 12001);
    EXPECT_EQ(g->showMeText(), "Build here");
    EXPECT_FLOAT_EQ(g->showMeZoom(), 1.0f);
    // The icon field is a bare name. Folder and ending are added here, with "Large" placed before
    // the ending for the big picture.
    EXPECT_EQ(g->imagePath(), "images/Goals/barracks.png");
    EXPECT_EQ(g->imagePathLarge(), "images/Goals/barracksLarge.png");
    auto later = make(18, 1, now, now + 60);
    // These texts come from the static row of goal 18, as the JSON for this goal holds only its
    // id, type and dates.
    EXPECT_EQ(later->displayCategory(), "Events");
    EXPECT_EQ(later->limitedTitleText(), "Limited title");
    EXPECT_EQ(later->tickerText(), "Ticker");
    EXPECT_EQ(later->chainStep(), 1);
    // Searches for a part only, so the description may contain more before and after these lines.
    // The goal starts now, which is its unlock date, and therefore shows as active.
    EXPECT_NE(later->debugDescription().find("\nname:g18\ngoalId:18\ntype:1\nchainId:0\nchainStep:1\nisActiveNow:1"), std::string::npos)
        << later->debugDescription();

    // Reading a goal tells the goal delegates; only the player's own recommendation is recommended.
    auto reader = std::make_shared<GoalReader>();
    QVGoal::addDelegate(reader);
    // Viewing has two effects: the goal is no longer unread, and the delegates registered for all
    // goals are told.
    g->hasBeenViewed();
    EXPECT_EQ(reader->changes, 1);
    EXPECT_FALSE(g->isUnread());
    reply(goals({goal(13, 0, false)}), qvservicetype::kOrdinary);
    ASSERT_TRUE(player->recommendedGoal());
    EXPECT_TRUE(player->recommendedGoal()->isRecommended());
    EXPECT_FALSE(make(13, 0, now, now)->isRecommended()) << "the same goal id in another object";
}

// A board becomes the current league only if it is the active event's, has a tier above 0 and has
// time left. Rewards are handled apart from that, so a board that is turned down can still queue
// its reward popup.
TEST_F(LocalPlayer, LeaderboardRepliesQueueRewardsAndTakeOnlyAPlacedLeagueOfTheActiveEvent) {
    at(1900000000);
    // The event running at the set time. Its id is taken from the object, so the test does not
    // depend on the number in the row.
    auto active = QVEventLeaderboardStaticObject::getActiveEvent();
    ASSERT_TRUE(active);
    int changes = 0;
    auto token = std::make_shared<int>(0);
    // The token is the listener's owner, as the recorder is in SetUp. The callback counts into a
    // local variable by reference, so it must not be called once the test has returned.
    QVBroadcaster::sharedInstance().addEventListener([&changes](const std::shared_ptr<QVEvent>&) { ++changes; }, token,
                                                     QVPlayer::kLeagueLeaderboardChangedEvent);
    const auto info = [](int id, double left, int tier, bool reward) {
        return fmt::format(R"({{"_explicitType": "QVLeaderboardInfo", "leaderboard_id": {}, "seconds_left": {}, "league_tier": {}{}}})", id, left,
                           tier, reward ? R"(, "rewards": {"_explicitType": "QVPlayerLeaderboardReward", "ranking": 3})" : "");
    };
    // Another board, an unplaced tier, no time left: none is the league; the page's reward is queued.
    reply(fmt::format(R"({{"leaderboard_infos": [{}, {}], "leaderboard_info": {}}})", info(active->objectID + 100, 60, 2, false),
                      info(active->objectID, 60, 0, false), info(active->objectID, 0, 2, true)),
          qvservicetype::kOrdinary);
    // Each of the three boards fails a different condition, so there is no league and no change
    // event either.
    EXPECT_FALSE(player->currentLeagueLeaderboard());
    EXPECT_EQ(changes, 0);
    const auto queued = QVPopupManager::sharedInstance()->runtimePopupsQueued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].popupClass, "QVLeaderboardEventRewardMenu");

    // The same board with a placed tier and 60 seconds left meets all three conditions, and the
    // change is announced once.
    reply(fmt::format(R"({{"leaderboard_info": {}}})", info(active->objectID, 60, 2, false)), qvservicetype::kOrdinary);
    ASSERT_TRUE(player->currentLeagueLeaderboard());
    EXPECT_EQ(player->currentLeagueLeaderboard()->leagueTier, 2);
    EXPECT_EQ(changes, 1);
}

TEST_F(LocalPlayer, LevelUpsQueueThePopupAndRefreshBundlesAtMostOncePerMinute) {
    props->enableIapBundles = true;
    reply(R"({"did_player_level_up": true})", 0);
    EXPECT_TRUE(player->didLevelUp());
    // The timer object stands for one refresh. A second refresh makes a new timer, so comparing
    // pointers shows whether one was started.
    auto timer = player->debounceGetAvailableBundlesTimer();
    ASSERT_TRUE(timer);
    advance(10);
    reply(R"({"did_player_level_up": true})", 0);
    EXPECT_EQ(player->debounceGetAvailableBundlesTimer(), timer) << "within a minute: no new refresh";
    advance(60);
    // By now 70 seconds have passed since the first refresh, so a new one is allowed.
    reply(R"({"did_player_level_up": true})", 0);
    EXPECT_NE(player->debounceGetAvailableBundlesTimer(), timer);
    reply(R"({"unrelated": 1})", 0);
    // The flag belongs to the latest reply only: one that does not mention a level-up clears it.
    EXPECT_FALSE(player->didLevelUp());
    ASSERT_FALSE(QVPopupManager::sharedInstance()->runtimePopupsQueued().empty());
    EXPECT_EQ(QVPopupManager::sharedInstance()->runtimePopupsQueued().front().popupClass, "QVLevelUpMenu");
}

// A player who is already at level 10 has passed both marks, so one reply sends everything and the
// second adds nothing. What was sent is remembered in user defaults, not in the player object.
TEST_F(LocalPlayer, LevelFiveAndTenAreReportedOncePerInstallation) {
    RGGameInformation::sharedInstance()->setPlayer(decode(record(R"(, "level": 10)")).as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr));
    reply(R"({"unrelated": 1})", 0);
    reply(R"({"unrelated": 1})", 0);
    EXPECT_EQ(QVExternalServices::recentCalls(),
              (std::vector<std::string>{"ad tracker level_5_complete ", "attribution k2m9dv", "attribution r7pa3n"}));
}

TEST_F(LocalPlayer, FoundingAnOutpostBreaksImmunityFromTheMaximumTownCount) {
    // The limit is compared with the towns the player already has. With two, a third may be
    // founded and immunity stays; with three, the next one breaks it.
    props->newPlayerImmunityMaxTowns = 3;
    // The third argument is the town type. The x positions lie ten apart, and the immunity time is
    // given relative to now, so the player is immune as soon as the towns are applied.
    auto town = [](int id, int x, int type) {
        return fmt::format(R"({{"_explicitType": "QVPlayerTownModel", "town_id": {}, "player_id": "1001", "hex_x": {}, "hex_y": 0,
                              "type": {}, "radius": 1, "delta_immune_until": 900}})", id, x, type);
    };
    apply(R"({"player_towns": [)" + town(1, 0, 2) + ", " + town(2, 10, 1) + "]}", qvservicetype::kLoadGame);
    ASSERT_TRUE(player->isImmune());
    auto npcTile = std::make_shared<Tile>();
    EXPECT_FALSE(player->actionWillBreakImmunity(QVAttackType::BuildOutpost, nullptr));
    // Capturing ends immunity whatever the limit says: it does so here with two towns, where
    // founding an outpost does not.
    EXPECT_TRUE(player->actionWillBreakImmunity(QVAttackType::Capture, nullptr));
    apply(R"({"player_towns": [)" + town(1, 0, 2) + ", " + town(2, 10, 1) + ", " + town(3, 20, 1) + "]}", qvservicetype::kLoadGame);
    EXPECT_TRUE(player->actionWillBreakImmunity(QVAttackType::BuildOutpost, nullptr));
    RGGameInformation::sharedInstance()->setPlayer(decode(record(R"(, "immunity_type": 2)")).as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr));
    // The player still has three towns; only the record's immunity type has changed, and under
    // type 2 founding an outpost no longer breaks it.
    EXPECT_FALSE(player->actionWillBreakImmunity(QVAttackType::BuildOutpost, nullptr));
}

TEST_F(LocalPlayer, LeagueTierIsZeroWithoutGuildOrEntry) {
    EXPECT_EQ(player->currentLeagueTier(), 0);
    auto info = std::make_shared<QVLeaderboardInfo>();
    info->leagueTier = 4;
    // Set directly and not through a reply, so no active event is needed. The tier then comes from
    // this entry although the player still has no guild.
    player->setCurrentLeagueLeaderboard(info);
    EXPECT_EQ(player->currentLeagueTier(), 4);
    EXPECT_EQ(player->currentOrDefaultLeagueTier(), 4);
}

// One stack alone is worth 2000000000 times 50, far beyond 32 bits, and the two counts together
// make 4000000000. Value, total and count per unit each have to stop at the edge and not wrap to a
// negative number.
TEST_F(LocalPlayer, TotalUnitValueIsHeldAtTheIntegerEdge) {
    props->ironToValueRatio = 1;  // 50 iron: a value of 50
    player->unitList = {QVUnit::initWithUnitId(30, 2000000000), QVUnit::initWithUnitId(30, 2000000000)};
    EXPECT_EQ(player->totalUnitValue(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(player->totalUnits(), std::numeric_limits<std::int32_t>::max());
    // Counts are keyed by the unit id as text, and both stacks share the key "30", so adding them
    // up has to be held as well.
    EXPECT_EQ(player->unitCounts().at("30"), std::numeric_limits<std::int32_t>::max());
}

// Image names are built from the registered names, which is why registration comes first. "power"
// becomes "iconPower": a prefix plus the name with its first letter raised.
TEST(ResourceTypes, IconAndPathNames) {
    const std::pair<const char*, int> names[] = {{"iron", 1}, {"oil", 2}, {"power", 6}, {"gold", 7}};
    for (const auto& [name, type] : names) QVResourceTypes::registerResourceName(name, name, qvResourceTypeFromWire(type));
    EXPECT_EQ(QVResourceTypes::resourceIconImageName(QVResourceType::Power), "iconPower");
    EXPECT_EQ(QVResourceTypes::resourceIconImageName(QVResourceType::None), "none");
    // A number outside the known types is treated like no resource, so the caller gets a usable
    // name and not an error.
    EXPECT_EQ(QVResourceTypes::resourceIconImageName(qvResourceTypeFromWire(8)), "none");
    EXPECT_EQ(QVResourceTypes::floatyIconFilenameForResource(QVResourceType::Iron), "iconIronProduction");
    EXPECT_EQ(QVResourceTypes::resourceImagePath(QVResourceType::Oil), "images/Buildings/oilpatch_Store.png");
    EXPECT_EQ(QVResourceTypes::resourceImagePath(qvResourceTypeFromWire(9)), "images/Buildings/none");
    EXPECT_EQ(QVResourceTypes::resourceTypeForName("gold"), QVResourceType::Gold);
    // An unregistered name gives None, so callers have to check for it if they need a real
    // resource.
    EXPECT_EQ(QVResourceTypes::resourceTypeForName("mithril"), QVResourceType::None);
    EXPECT_EQ(qvStringWithCapitalizedFirstLetter(""), "");
    // The first letter takes two bytes in UTF-8. Only a plain ASCII letter is raised, so the text
    // comes back unchanged and the character is not damaged.
    EXPECT_EQ(qvStringWithCapitalizedFirstLetter("\xC3\xA9tain"), "\xC3\xA9tain");
}

// Uses a temporary folder as the main bundle, so the test decides which icons exist, which are
// missing and which can't be read.
TEST(ResourceTypes, IconImagesComeFromTheBundlesPngFiles) {
    const std::pair<const char*, int> names[] = {{"iron", 1}, {"oil", 2}, {"power", 6}};
    for (const auto& [name, type] : names) QVResourceTypes::registerResourceName(name, name, qvResourceTypeFromWire(type));
    qvtest::TempDir bundle;
    const auto source = std::filesystem::path(qvtest::bundleDir()) / "questionMarkGrey.png";
    const auto original = platform::Image::load(source);
    ASSERT_TRUE(original);
    // One real picture under both iron names. Comparing sizes with the original then shows that
    // the file was really loaded.
    for (const char* file : {"iconIron.png", "iconIronProduction.png"}) std::filesystem::copy_file(source, bundle / file);
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before the icon is loaded.
    std::ofstream(bundle / "iconPower.png") << "not a picture";
    platform::Bundle::setMainRoot(bundle.path());

    for (const auto& icon : {QVResourceTypes::resourceIconImage(QVResourceType::Iron), QVResourceTypes::floatyResourceIconImage(QVResourceType::Iron)}) {
        ASSERT_TRUE(icon && icon->image());
        EXPECT_EQ(icon->image()->bitmap()->pixelWidth(), original->pixelWidth());
        EXPECT_EQ(icon->image()->bitmap()->pixelHeight(), original->pixelHeight());
    }
    // Missing (oil, type 0 answers "none") or unreadable (power): an image without a picture.
    for (const auto& icon : {QVResourceTypes::resourceIconImage(QVResourceType::Oil), QVResourceTypes::resourceIconImage(QVResourceType::None),
                             QVResourceTypes::resourceIconImage(QVResourceType::Power), QVResourceTypes::floatyResourceIconImage(QVResourceType::Power)}) {
        // The image object is never null, even when the file is missing or broken. Callers have to
        // look at its image() to learn whether there is something to draw.
        ASSERT_TRUE(icon);
        EXPECT_FALSE(icon->image());
    }
    // Puts the normal main bundle back while the temporary folder still exists, so later tests
    // don't look for files in a deleted place.
    platform::Bundle::resetMain();
}

// A guard raises both counters, for player and map, when it is built and lowers them when its
// scope ends. Counting makes nesting work: 2 inside, 1 after the inner guard, 0 after the outer.
// With a simple flag the inner guard would switch syncing back on too early.
TEST(SyncDisabler, NestedGuardsKeepBothSynchronisationsSuspended) {
    struct Game : QVGameCommon {
        // Counts the map side in the same way as the game object counts the player side, so the
        // two can be checked together.
        void mapSyncDisablePush() override { ++mapDisabled; }
        void mapSyncDisablePop() override { --mapDisabled; }
        int mapDisabled = 0;
    };
    auto game = std::make_shared<Game>();
    QVGameCommon::setSharedInstance(game);
    {
        QVSyncDisabler outer;
        {
            QVSyncDisabler inner;
            EXPECT_EQ(game->playerSyncDisabledRefCount(), 2);
        }
        EXPECT_EQ(game->playerSyncDisabledRefCount(), 1);
        EXPECT_EQ(game->mapDisabled, 1);
    }
    EXPECT_EQ(game->playerSyncDisabledRefCount(), 0);
    EXPECT_EQ(game->mapDisabled, 0);
    // Takes the local game out of the shared slot, so that later tests don't start with it.
    QVGameCommon::setSharedInstance(nullptr);
}
