// Deployed and incoming armies: replies, deletions, the new-army events the local player holds
// armies from, arrival timers on the manual clock, status words, unit totals, invasion sources
// and incoming commanders.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "game/model/ModelTestSupport.h"
#include "game/records/QVUnit.h"
#include "platform/KeyedArchive.h"
#include "platform/Log.h"

using platform::Value;
using namespace modeltest;

namespace {

// The text of one deployed army. The extra fields are spliced in just before the closing brace, so
// they must start with a comma. A key given again there follows the default one: the timer test
// sends delta_time_to_destination as 60 and then 1.5, and expects 1.5.
std::string army(std::int32_t id, const std::string& extra = "", const char* player = "1001") {
    return fmt::format(R"({{"_explicitType": "army.DeployedArmy", "army_id": {}, "town_id": 1, "player_id": "{}",
                           "delta_time_to_destination": 60{}}})",
                       id, player, extra);
}

// The army_id is 1 in each of these, so only the key tells two incoming armies apart. The source
// "2002" is a foreign player; passing "1001" makes the army the local player's own.
std::string incoming(const std::string& key, const std::string& extra = "", const char* source = "2002") {
    return fmt::format(R"({{"_explicitType": "army.IncomingArmy", "entity_id": "{}", "army_id": 1, "source": {{"id": "{}"}},
                           "destination_town": {{"town_id": 1}}{}}})",
                       key, source, extra);
}

class Armies : public ModelTest {
protected:
    // The watcher is registered before any reply is given, so it counts the new-army events of the
    // first one too.
    void SetUp() override {
        ModelTest::SetUp();
        QVBroadcaster::sharedInstance().addEventListener(&Watcher::onNewArmies, watcher, QVMsgNewArmiesDownloadedEvent::kType);
        // Units worth a tenth of their iron, marching at their table speed.
        auto props = std::make_shared<QVSharedGameProperties>();
        props->ironToValueRatio = 0.1f;
        props->unitTravelSpeedScalar = 1;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }

    // Hands one reply to both receivers, deployed armies first. The service type decides how
    // missing keys are read: 0 is an ordinary reply, kPlayerSync a full list. Text that does not
    // decode to a dictionary ends only this helper, and the calling test runs on with a recorded
    // failure.
    static void reply(const std::string& json, int serviceType) {
        const Value r = decode(json);
        ASSERT_TRUE(r.isDictionary()) << json;
        QVArmyCommon::notifyDataDownloaded(r, serviceType);
        QVIncomingArmy::notifyDataDownloaded(r, serviceType);
    }
    // Ids in the order the player holds them; the tests compare that order as well as the
    // contents.
    std::vector<std::int32_t> heldArmyIds() const {
        std::vector<std::int32_t> ids;
        for (const auto& a : localPlayer->deployedArmies()) ids.push_back(a->armyId());
        return ids;
    }
    // An allied army's key gets a "+", so an expected list shows which side an army was filed
    // under as well as its presence.
    std::vector<std::string> heldIncoming() const {
        std::vector<std::string> keys;
        for (const auto& a : localPlayer->incomingArmyList()) keys.push_back(a->key() + (a->isAlly ? "+" : ""));
        return keys;
    }

    // Counts the armies of each new-army event.
    struct Watcher : platform::Object {
        // One entry per event, holding its number of armies: {2} means a single event with two
        // armies, where two separate events would give {1, 1}.
        void onNewArmies(const std::shared_ptr<QVMsgNewArmiesDownloadedEvent>& e) { newArmyEvents.push_back(e->armies().size()); }
        std::vector<std::size_t> newArmyEvents;
    };
    std::shared_ptr<Watcher> watcher = std::make_shared<Watcher>();
};

}  // namespace

TEST_F(Armies, DeployedArmiesFromReplyKeys) {
    // Single keys need the local owner and no invasion; list elements only no invasion.
    reply("{\"deployed_army\": " + army(1, "", "2002") + ", \"player_army\": " + army(2, R"(, "behavior": 10)") +
              ", \"player_deployed_army\": " + army(3) + ", \"player_deployed_armies\": [" + army(4, "", "2002") + ", " +
              army(5, R"(, "behavior": 10)") + "]}",
          0);
    // Army 1 has a foreign owner under a single key, and 2 and 5 are invasions by behavior 10, so
    // all three are dropped. Army 4 is foreign too but stays, because list elements are not
    // checked for their owner.
    EXPECT_EQ(heldArmyIds(), (std::vector<std::int32_t>{3, 4}));
    // Armies 3 and 4 came under different keys of the same reply, yet are announced together in
    // one event.
    EXPECT_EQ(watcher->newArmyEvents, (std::vector<std::size_t>{2}));
    EXPECT_EQ(game->tutorialEvents, (std::vector<std::string>{"ARMY_UPDATED", "ARMY_UPDATED"}));

    // Updates alone announce nothing; an ordinary reply without army keys deletes nothing.
    reply("{\"player_army\": " + army(3, R"(, "behavior": 5)") + "}", 0);
    reply("{}", 0);
    EXPECT_EQ(watcher->newArmyEvents.size(), 1u);
    // The second record of army 3 is found under the same id with its new behavior, while the
    // event count stays at the one from the first reply.
    EXPECT_EQ(QVArmyCommon::armyFromId(3)->behavior(), 5);
    EXPECT_EQ(heldArmyIds().size(), 2u);

    // A full list whose key holds no list deletes nothing; a full list without army keys deletes all.
    reply(R"({"player_deployed_armies": {"army_id": 3}})", qvservicetype::kPlayerSync);
    EXPECT_EQ(heldArmyIds().size(), 2u);
    // The same empty reply changed nothing under service type 0; here the player sync type makes
    // the absence of army keys mean that there are no armies.
    reply("{}", qvservicetype::kPlayerSync);
    EXPECT_TRUE(heldArmyIds().empty());
    EXPECT_FALSE(QVArmyCommon::armyFromId(3));
    EXPECT_EQ(game->tutorialEvents.back(), "ARMY_DELETED");
}

TEST_F(Armies, RecordWithoutTargetKeysStaysDeployed) {
    // Malformed, yet still the player's army: kept in the model and the deployed list.
    reply("{\"player_deployed_armies\": [" + army(8) + ", " + army(9, R"(, "target_hex_x": 0, "target_hex_y": 0)") + "]}",
          qvservicetype::kPlayerSync);
    EXPECT_EQ(heldArmyIds(), (std::vector<std::int32_t>{8, 9}));
    EXPECT_FALSE(QVArmyCommon::armyFromId(8)->hasTargetHex());
    // Coordinates of 0, 0 are a real target. Army 9 differs from army 8 only in having the keys,
    // so a test for non-zero values would break this.
    EXPECT_TRUE(QVArmyCommon::armyFromId(9)->hasTargetHex());
}

TEST_F(Armies, DeletionNoticesInEveryForm) {
    reply("{\"player_deployed_armies\": [" + army(42) + ", " + army(43) + ", " + army(44) + "]}", 0);
    ASSERT_EQ(heldArmyIds().size(), 3u);
    // The id may come as a plain number, inside a typed record or as a numeric string; each form
    // removes exactly the army it names.
    reply(R"({"deleted_army": 42})", 0);
    reply(R"({"deleted_army": {"_explicitType": "army.DeletedDeployedArmy", "army_id": 43}})", 0);
    reply(R"({"deleted_army": "44"})", 0);
    EXPECT_TRUE(heldArmyIds().empty());
    // Notices of armies that are not live, or of no army at all, change nothing.
    reply("{\"player_deployed_armies\": [" + army(45) + "]}", 0);
    // Army 45 is live, so a lenient parse would show: "45x" must not be read as 45, and a list
    // holding 45 is no notice either.
    reply(R"({"deleted_army": "45x"})", 0);
    reply(R"({"deleted_army": 7})", 0);
    reply(R"({"deleted_army": [45]})", 0);
    EXPECT_EQ(heldArmyIds(), (std::vector<std::int32_t>{45}));
}

TEST_F(Armies, ArrivalTimerFiresNoSoonerThanThreeSeconds) {
    reply("{\"player_deployed_armies\": [" + army(1, R"(, "delta_time_to_destination": 1.5)") + ", " +
              army(2, R"(, "has_reached_destination": true)") + "]}",
          0);
    auto marching = QVArmyCommon::armyFromId(1), arrived = QVArmyCommon::armyFromId(2);
    EXPECT_DOUBLE_EQ(marching->secondsUntilArrival(), 1.5);
    ASSERT_TRUE(marching->arrivalDate());
    // The record still carries the default 60 seconds; having reached the destination overrides
    // them, and no arrival date is set.
    EXPECT_EQ(arrived->secondsUntilArrival(), 0);
    EXPECT_FALSE(arrived->arrivalDate());
    // Building the two armies has already sent tutorial events; they are cleared so that the
    // checks below see only what the timer sends.
    game->tutorialEvents.clear();
    // This is past the 1.5 s march but short of the 3 s minimum. The time left stops at 0 instead
    // of going negative, and the timer is still pending.
    advance(2.95);
    EXPECT_TRUE(marching->timer()) << "not before 3.0 s";
    EXPECT_EQ(marching->secondsUntilArrival(), 0);
    EXPECT_TRUE(game->tutorialEvents.empty());
    // 2.95 + 0.1 = 3.05 s, just over the minimum, so the timer fires once and is let go.
    advance(0.1);
    EXPECT_FALSE(marching->timer());
    EXPECT_EQ(game->tutorialEvents, (std::vector<std::string>{"ARMY_UPDATING"}));
}

TEST_F(Armies, StatusWordsAndUnits) {
    // A key without an entry comes back as it is. "REDIRECTED:" with its colon is left out here,
    // which is why the second case expects it untranslated.
    translate({{"RETURNING", "Returning"}, {"REINFORCE", "Reinforce"}, {"STATIONED", "Stationed"}, {"ATTACK", "Attack"},
               {"REDIRECTED", "Redirected"}, {"TRAVELING TO STRONGHOLD", "To the stronghold"}, {"ATTACK STRONGHOLD", "Storm"},
               {"RETURNING:", "Back in:"}, {"ARRIVING", "Arriving"}});
    struct Case {
        std::string fields, words, arrival;
    };
    // Direction comes before behavior: the first case has behavior 11 yet reads as returning.
    // Arrival changes the behavior word to "Stationed" for both 3 and 11, but leaves the arrival
    // wording alone.
    for (const auto& c : std::vector<Case>{{R"(, "direction": 1, "behavior": 11)", "Returning", "Back in:"},
                                           {R"(, "direction": 2)", "Redirected", "REDIRECTED:"},
                                           {R"(, "behavior": 3)", "Reinforce", "Arriving"},
                                           {R"(, "behavior": 3, "has_reached_destination": true)", "Stationed", "Arriving"},
                                           {R"(, "behavior": 11, "has_reached_destination": true)", "Stationed", "Arriving"},
                                           {R"(, "behavior": 11)", "To the stronghold", "Arriving"},
                                           {R"(, "behavior": 6)", "Attack", "Arriving"}}) {
        auto a = QVArmyCommon::armyFromModel(record<QVArmyModel>(army(1, c.fields)));
        EXPECT_EQ(a->getBehaviorString(), c.words) << c.fields;
        EXPECT_EQ(a->getDeployedArrivalStatusString(), c.arrival) << c.fields;
    }
    // Wire values 12 and -1 have no word and give an empty string, not a fallback text.
    EXPECT_EQ(QVArmyCommon::getBehaviorStringFromBehavior(qvAttackTypeFromWire(12)), "");
    EXPECT_EQ(QVArmyCommon::getBehaviorStringFromBehavior(qvAttackTypeFromWire(-1)), "");
    // Asked by type alone, the attack wording is given; the marching army with behavior 11 above
    // gets the traveling wording instead.
    EXPECT_EQ(QVArmyCommon::getBehaviorStringFromBehavior(QVAttackType::AttackStronghold), "Storm");

    auto unit = [](std::int32_t id, std::int32_t amount) {
        return fmt::format(R"({{"_explicitType": "units.PlayerUnit", "unit_id": {}, "amount": {}}})", id, amount);
    };
    auto a = QVArmyCommon::armyFromModel(
        record<QVArmyModel>(army(2, ", \"units\": [" + unit(1, 5) + ", " + unit(2, 9) + ", " + unit(3, 9) + "]")));
    ASSERT_TRUE(a->primaryUnit());
    EXPECT_EQ(a->primaryUnit()->unitId, 3) << "the later of equal amounts";
    // Two entries of the same unit are added up under one key: 3 + 4 = 7 for unit "7".
    auto b = QVArmyCommon::armyFromModel(record<QVArmyModel>(army(3, ", \"units\": [" + unit(7, 3) + ", " + unit(7, 4) + "]")));
    EXPECT_EQ(b->unitCounts(), (std::map<std::string, std::int32_t>{{"7", 7}}));
    EXPECT_EQ(b->unitTotalCount(), 7);
    auto c = QVArmyCommon::armyFromModel(record<QVArmyModel>(army(4, ", \"units\": [" + unit(9, 0) + "]")));
    EXPECT_EQ(c->primaryUnit()->unitId, 9) << "an amount of 0 qualifies";
    // Grenadiers are worth 99 each; the sum is held at the 32-bit edge.
    auto d = QVArmyCommon::armyFromModel(record<QVArmyModel>(army(5, ", \"units\": [" + unit(9, 2000000000) + ", " + unit(9, 2) + "]")));
    // 2,000,000,002 units at 99 each make 198,000,000,198, far above INT32_MAX (2,147,483,647), so
    // the value is capped. The count itself still fits and must come out exact.
    EXPECT_EQ(d->unitTotalValue(), INT32_MAX);
    EXPECT_EQ(d->unitTotalCount(), 2000000002);
}

TEST_F(Armies, NoArmyIsTheLocalPlayersBeforeThePlayerRecord) {
    struct Case {
        const char* local;
        const char* owner;
        bool own;
    };
    // The second row has an owner but no local id yet. The first has two empty ids, which are
    // equal and still must not make the army the player's own.
    for (const Case& c : std::vector<Case>{{"", "", false}, {"", "1001", false}, {"1001", "1001", true}, {"1001", "2002", false}}) {
        setLocalPlayerId(c.local);
        auto a = QVArmyCommon::armyFromModel(record<QVArmyModel>(army(7, "", c.owner)));
        EXPECT_EQ(a->isActivePlayer(), c.own) << "local \"" << c.local << "\", owner \"" << c.owner << "\"";
    }
}

TEST_F(Armies, ArchivedRecordsKeepTheirUnitsAlone) {
    auto model = record<QVArmyModel>(army(
        8, R"(, "behavior": 5, "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 6}], "target_town_id": 4)"));
    ASSERT_TRUE(model);
    auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(model));
    ASSERT_TRUE(data);
    auto back = platform::KeyedUnarchiver::unarchiveObjectWithData(*data);
    ASSERT_TRUE(back);
    auto copy = back->as<std::shared_ptr<QVArmyModel>>().value_or(nullptr);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->units.size(), 1u);
    auto unit = copy->units[0].as<std::shared_ptr<QVUnit>>().value_or(nullptr);
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->unitId, 2);
    EXPECT_EQ(unit->amount, 6);
    // The source record had army id 8, behavior 5 and target town 4; after the round trip they are
    // back at 0, and only the unit list survives.
    EXPECT_EQ(copy->armyId, 0);
    EXPECT_EQ(copy->behavior, 0);
    EXPECT_EQ(copy->targetTownId, 0);
}

TEST_F(Armies, IncomingListsPerType) {
    reply("{\"incoming\": {\"enemies\": [" + incoming("a") + ", " + incoming("b") + "], \"allies\": [" +
              incoming("mine", "", "1001") + ", " + incoming("b") + ", " + incoming("c") + "]}, \"hills_incoming\": {\"enemies\": [" +
              incoming("h", R"(, "behavior": 11)") + "]}}",
          0);
    // "b" is listed among the enemies and again among the allies, and ends up once, as an ally.
    // "mine" has the local player's id as its source and is left out.
    EXPECT_EQ(heldIncoming(), (std::vector<std::string>{"a", "b+", "c+", "h"})) << "own allies are skipped; the last list wins";
    EXPECT_EQ(QVIncomingArmy::manager().incomingArmiesWithType(1).size(), 1u);

    // "incoming" and the invasion's list together are the full set of type 0.
    reply("{\"incoming\": {\"enemies\": [" + incoming("a") + "]}, \"player_invasion\": {\"incoming\": {\"enemies\": [" +
              incoming("inv", R"(, "behavior": 10)") + "]}}}",
          0);
    // "b" and "c" are missing from both lists of type 0 and go. "h" stays because this reply says
    // nothing about type 1.
    EXPECT_EQ(heldIncoming(), (std::vector<std::string>{"a", "h", "inv"}));

    // An army whose type changes is filed anew, not deleted by its old type's list.
    reply("{\"incoming\": {\"enemies\": [" + incoming("a") + ", " + incoming("inv") + ", " + incoming("h") + "]}, \"hills_incoming\": {}}", 0);
    EXPECT_EQ(heldIncoming(), (std::vector<std::string>{"a", "h", "inv"}));
    EXPECT_TRUE(QVIncomingArmy::manager().incomingArmiesWithType(1).empty());
    EXPECT_EQ(QVIncomingArmy::manager().incomingArmiesWithType(0).size(), 3u);

    // The invasion alone, without its inner list, empties type 0.
    reply(R"({"player_invasion": {}})", 0);
    EXPECT_TRUE(heldIncoming().empty());
}

// A list of incoming armies of another type reads as empty, with a line naming it.
TEST_F(Armies, AnIncomingListOfAnotherTypeIsLogged) {
    std::vector<std::string> logLines;
    // The sink refers to a local vector, so it has to be taken out again before the test ends. The
    // checks inside the loop are non-fatal, so that last line is reached.
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
    for (const char* field : {"enemies", "allies"})
        for (const char* value : {R"("three armies")", "3", R"({"army_id": 1})"}) {
            SCOPED_TRACE(std::string(field) + " " + value);
            // Without this, a line logged for an earlier value of the same field could satisfy the
            // check.
            logLines.clear();
            reply(std::string(R"({"incoming": {")") + field + R"(": )" + value + "}}", 0);
            const std::string named = std::string("\"") + field + "\" is ";
            EXPECT_TRUE(std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) {
                return l.find(named) != std::string::npos && l.find("not a list") != std::string::npos;
            }));
        }
    platform::setLogSink(nullptr);
}

TEST_F(Armies, IncomingUnitsTotalsAndSpeeds) {
    auto make = [](const std::string& extra) {
        // The key is made from a hash of the extra fields, so that different cases get different
        // keys.
        return QVIncomingArmy::incomingArmyFromModel(record<QVIncomingArmyModel>(incoming("x" + std::to_string(std::hash<std::string>{}(extra)), extra)));
    };
    auto known = make(R"(, "units": {"12": 30, "7": 5})");
    ASSERT_EQ(known->units().size(), 2u);
    EXPECT_EQ(known->units()[0]->unitId, 12);
    EXPECT_EQ(known->units()[0]->amount, 30);
    EXPECT_EQ(known->units()[1]->unitId, 7);
    EXPECT_EQ(known->units()[1]->amount, 5);
    auto kinds = make(R"(, "unit_types": [3, 4])");
    ASSERT_EQ(kinds->units().size(), 2u);
    // With only the kinds known, each amount is -1. The total simply adds these, hence -2 for two
    // kinds, and no unit can be picked as primary.
    EXPECT_EQ(kinds->units()[1]->amount, -1);
    EXPECT_EQ(kinds->unitTotalCount(), -2);
    EXPECT_FALSE(kinds->primaryUnit()) << "no amount is known";
    EXPECT_TRUE(make("")->units().empty());
    // Riflemen march at 4, snipers at 3, tanks at 2.
    EXPECT_EQ(make(R"(, "units": {"1": 1, "2": 1})")->slowestUnit()->unitId, 2);
    auto tie = make(R"(, "unit_types": [3, 3])");
    // Among equally slow units the first is taken, unlike primaryUnit(), which takes the later of
    // equals. Both have id 3, so the pointers are compared.
    EXPECT_EQ(tie->slowestUnit(), tie->units()[0]);
}

TEST_F(Armies, InvasionSourceFromDirectionAndMarch) {
    // Tanks march at 2 plane units a second: 25 s make 50 units.
    auto source = [](std::int32_t invasionArmyId) {
        // The distance comes from the total march time of 25 s; the remaining 10 s would give only
        // 20 units.
        auto a = QVIncomingArmy::incomingArmyFromModel(record<QVIncomingArmyModel>(incoming(
            "inv" + std::to_string(invasionArmyId),
            fmt::format(R"(, "behavior": 10, "invasion_army_id": {}, "units": {{"3": 4}}, "source_town": {{"name": "x"}},
                           "mission": {{"behavior": 10, "location": {{"x": 4, "y": 2}}}},
                           "arrival_time": {{"delta_time_to_destination": 10, "delta_total_time_to_destination": 25}})",
                        invasionArmyId))));
        return a->sourceTown();
    };
    auto straight = source(7);
    ASSERT_TRUE(straight);
    EXPECT_EQ(straight->name, "Invasion Source Town");
    // 7 % 7 is 0, so the angle is 0 and the source lies straight along x: 4 + 50 = 54, with y
    // unchanged. The name sent, "x", is replaced by a fixed one.
    EXPECT_EQ(straight->hex, (QVHexPair{54, 2}));
    // One seventh of a turn: the hex holds the point 50 units away at that angle.
    for (std::int32_t id : {8, -6}) {
        auto turned = source(id);
        const float angle = (id % 7) * 0.8975979f;
        const QVPointF start = qv_hex_to_world_point(4, 2);
        const QVPointF want{start.x + 50 * std::cos(angle), start.y + 50 * std::sin(angle)};
        const QVPointF got = qv_hex_to_world_point(turned->hex.x, turned->hex.y);
        // The source is rounded to a whole hex, so it can miss the exact point by up to about a
        // hex's corner distance.
        EXPECT_LT(std::hypot(got.x - want.x, got.y - want.y), 0.6f) << id;
    }
    // Without a source town there is none.
    auto none = QVIncomingArmy::incomingArmyFromModel(record<QVIncomingArmyModel>(incoming("n", R"(, "behavior": 10)")));
    EXPECT_FALSE(none->sourceTown());
}

TEST_F(Armies, IncomingStatusWordsAndCommanders) {
    translate({{"STATIONED", "Stationed"}, {"OCCUPYING", "Occupying"}});
    reply("{\"incoming\": {\"enemies\": [" + incoming("foe", R"(, "mission": {"behavior": 4})") + "], \"allies\": [" +
              incoming("friend", R"(, "mission": {"behavior": 4})") + "]}}",
          0);
    auto foe = QVIncomingArmy::manager().incomingArmyForKey("foe");
    auto friendly = QVIncomingArmy::manager().incomingArmyForKey("friend");
    EXPECT_TRUE(foe->hasReachedDestination()) << "without an arrival time";
    // Both armies have mission behavior 4 and count as arrived; only the side differs, giving
    // "Occupying" for an enemy and "Stationed" for an ally.
    EXPECT_EQ(foe->getBehaviorString(), "Occupying");
    EXPECT_EQ(friendly->getBehaviorString(), "Stationed");

    auto commander = [](const std::string& extra) {
        return QVIncomingArmy::incomingArmyFromModel(record<QVIncomingArmyModel>(incoming("c" + std::to_string(extra.size()), extra)))
            ->commander();
    };
    // No commander field gives a placeholder marked unknown, whereas a commander record without a
    // name gives no commander at all.
    EXPECT_TRUE(commander("")->commanderUnknown());
    EXPECT_FALSE(commander(R"(, "commander": {"base_cache_key": "k"})"));
    auto named = commander(R"(, "commander": {"name": "Vex"}, "commander_level": 4)");
    EXPECT_EQ(named->name(), "Vex");
    EXPECT_TRUE(named->levelKnown());
    EXPECT_FALSE(named->statsKnown());
    // Unknown stats read as 0, so statsKnown() is needed to tell them from real zeros. The image
    // path is empty because no cache key was sent.
    EXPECT_EQ(named->damage(), 0);
    EXPECT_EQ(named->imagePath(), "");
    auto full = commander(R"(, "commander": {"name": "Vex", "base_cache_key": "vex"}, "commander_stats": {"max_level": 20,
                              "base_damage": 30, "base_health": 40, "base_leadership": 50}, "commander_traits": ["Fast"])");
    EXPECT_TRUE(full->statsKnown());
    // A maximum level among the stats does not make the current level known; that takes
    // "commander_level".
    EXPECT_FALSE(full->levelKnown());
    EXPECT_EQ(full->maxLevel(), 20);
    EXPECT_EQ(full->leadership(), 50);
    EXPECT_EQ(full->traitDescriptions(), (std::vector<std::string>{"Fast"}));
    // The path is built from the cache key "vex", not from the name "Vex".
    EXPECT_EQ(full->imagePath(), "images/Commanders/vex.png");
}
