/*
 * Checks that battle report JSON decodes into the right records, that the texts, results and
 * battle rules worked out from those records are correct, and that the report store lists, prunes,
 * counts, announces and fetches them. JSON built by small helpers goes either through report()
 * into one record or through feed() into the store, and later tests decode the development
 * server's fixture files the same way. The fixture fixes the clock and the game properties, so
 * expected numbers can be worked out by hand. Popup queue, read marks, user info and command
 * presenter are shared state, which has to be put back. In the store tests each feed builds on the
 * list the previous one left, so their steps can't be reordered.
 */
#include <gtest/gtest.h>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/model/ModelTestSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBattleReportList.h"
#include "game/model/QVCaptureReport.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVInvasion.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUnit.h"
#include "game/records/QVUserInfo.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVLocalData.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKEncoder.h"
#include "platform/Paths.h"
#include "support/TestPaths.h"
#include "services/QVCommand.h"
#include "support/TempDir.h"

namespace {
using platform::Value;

// A full report as the server writes it, with the parts a test changes spliced in.
std::string fullReport(const std::string& extra = "", const std::string& attacker = R"("player_id": "1001")",
                       const std::string& defender = R"("player_id": "2002")") {
    // The tests splice in keys that already stand here, such as a second "attack_type", and rely
    // on the decoder taking the last of two equal keys. So extra must stay behind the fixed keys,
    // and attacker and defender behind the fixed names. extra brings its own leading comma, while
    // the two sides must not, because the text before them ends in one.
    return R"({"_explicitType": "battles.PlayerBattle", "id": 7, "unique_id": 99, "delta_time_battle_complete": -100,
               "attack_type": 5, "winner": 0, "building_id": 12001, "building_type_id": 1, "hex_x": 3, "hex_y": -5,
               "town_morale": 40, "player_id": "1001", "battle_rounds": 4,
               "attacker": {"_explicitType": "battles.BattleParticipant", "player_name": "Ann", "town_name": "Ashford",
                            "guild_id": "g1", )" +
           attacker + R"(},
               "defender": {"_explicitType": "battles.BattleParticipant", "player_name": "Bob", "town_name": "Brook",
                            )" +
           defender + "}" + extra + "}";
}

// Gives each test a store, read marks and game properties of its own. The local player is "1001"
// throughout, which is why the helpers put that id on the attacker's side unless a test says
// otherwise.
class BattleReports : public modeltest::ModelTest {
protected:
    void SetUp() override {
        // The base class is set up first and torn down last, so the steps here run inside what it
        // provides.
        ModelTest::SetUp();
        // Ages in the JSON are relative, so the clock must stand at a known second before anything
        // is decoded: a delta of -100 then gives a battle time of 1,699,999,900.
        at(1'700'000'000);
        // Only a raw pointer is handed over and the fixture stays the owner, so TearDown has to
        // withdraw it before the member is destroyed.
        QVLocalData::setUserDefaults(defaults.get());
        QVPopupManager::sharedInstance()->reset();
        props = QVSharedGameProperties::create();
        // Both caps lie well above the longest list fed here, which is 20 entries, so nothing is
        // pruned unless a test lowers a cap itself.
        props->maxStoredBattleReports = 50;
        props->maxStoredGuildBattleReports = 50;
        props->shortBattleRounds = 10;
        props->longDistanceBattle = 9;
        props->shortDistanceBattle = 3;
        props->shortBattleOffenderDeathPercent = 0.25;
        props->shortBattleDefenderDeathPercent = 0.5;
        props->invasionsPopupMaxReportAgeHours = 24;
        // Dividing by 1 and raising to the power of 1 change nothing, which leaves the commander
        // formulas simple enough to repeat in an expectation. commanderDamageHealthScalar is not
        // among them; the tests that depend on it set it themselves.
        for (float* f : {&props->commanderBonusPointsDivisor, &props->commanderDamageDivisor, &props->commanderDamageExponent,
                         &props->commanderHealthDivisor, &props->commanderHealthExponent, &props->commanderLeadershipDivisor,
                         &props->commanderLeadershipExponent, &props->commanderLeadershipSecondDivisor, &props->commanderGearDivisor})
            *f = 1;
        // Tests go on writing through props after this call and expect the store to follow, for
        // instance when they lower a cap. The shared properties must therefore be this very object
        // and not a copy.
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    // Undoes SetUp in reverse, since the popup queue and the defaults pointer would otherwise
    // outlive this test and reach the next one.
    void TearDown() override {
        QVPopupManager::sharedInstance()->reset();
        QVLocalData::setUserDefaults(nullptr);
        ModelTest::TearDown();
    }

    // A failed decode is recorded, but null is still returned, because gtest's ASSERT macros work
    // only in functions that return void. A test that can't go on with null asserts on the result
    // itself.
    template <class T = QVBattleReport>
    static std::shared_ptr<T> report(const std::string& json) {
        auto r = record<T>(json);
        EXPECT_TRUE(r) << json;
        return r;
    }

    // A player summary of the given id that ended `ago` seconds before now.
    static std::string summary(int id, double ago, const std::string& extra = "") {
        // The delta counts from now back to the end of the battle, hence the minus sign:
        // summary(1, 400) writes -400 and dates the battle at 1,699,999,600. An attack of type 6
        // won by side 0 with "1001" attacking is a win for the local player.
        return R"({"_explicitType": "battles.MinimalPlayerBattle", "id": )" + std::to_string(id) +
               R"(, "delta_time_battle_complete": )" + std::to_string(-ago) + R"(, "attack_type": 6, "winner": 0,
                  "attacker_player_id": "1001")" +
               extra + "}";
    }

    // gtest builds a new fixture object for each test, so no list or cache carries over. The
    // initializer runs with that object, before SetUp has set the clock or the properties.
    std::shared_ptr<QVBattleReportList> store = QVBattleReportList::create();
    // Hands the store a whole server reply, the way a finished command would. serviceType 0 is an
    // ordinary reply; the one other value used here, 3, makes the store empty its list first. The
    // ASSERT leaves only this helper, so a test carries on after malformed JSON with its list
    // unchanged.
    void feed(const std::string& reply, int serviceType = 0) {
        const Value v = decode(reply);
        ASSERT_TRUE(v.isDictionary()) << reply;
        store->takeDownloadedData(v, serviceType);
    }
    // Keeps the store's own order, so comparing the result checks the sorting as well as the
    // content.
    std::vector<std::int32_t> listedIds() const {
        std::vector<std::int32_t> ids;
        for (const auto& r : store->minimalPlayerBattles()) ids.push_back(r->battleReportId());
        return ids;
    }

    // Must stay declared above defaults: members are initialized in this order, and the path of
    // the preferences file is built from dir. On destruction the defaults go first, while the
    // directory still exists.
    qvtest::TempDir dir;
    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(dir / "prefs.plist");
    std::shared_ptr<QVSharedGameProperties> props;
};

// Gives almost every key a value of its own, so that a field filled from the wrong key shows up.
// The later half checks the getters that take names, loot and unit counts from the two sides.
TEST_F(BattleReports, AFullReportDecodesEveryKeyAndReadsItsSummaryFromTheSides) {
    auto r = report(fullReport(R"(, "report_level": 2, "delta_time_battle_start": -160, "is_occupied": true,
        "is_occupation_battle": true, "failure_code": 0, "resource_patch_id": 3, "resource_patch_level": 4,
        "resource_percent": 0.5, "building_level": 2, "building_current_health": 300, "stealable_amount": 77,
        "xp_earned": 12, "capacity": 500, "depletable_resource_left": 60, "is_long_battle": true,
        "building_destroyed": false, "is_starvation": false, "attacker_town_hex_x": 8, "attacker_town_hex_y": 9,
        "starvation": {"_explicitType": "battles.Starvation", "units": [], "units_lost": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 4}]})",
                               R"("player_id": "1001", "town_x": 11, "town_y": 12, "town_id": 5,
        "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 60}, {"_explicitType": "units.PlayerUnit", "unit_id": 4, "amount": 40}],
        "units_remaining": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 50}],
        "units_revived": [], "units_revive_rate": 0.5, "scout_units": [],
        "loot": [{"_explicitType": "loot.Loot", "id": 1, "loot_id": 1105, "loot_type": "item"},
                 {"_explicitType": "loot.Loot", "id": 2, "loot_id": 1200, "loot_type": "item"}],
        "player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 21, "commander_id": 1, "player_id": "1001", "level": 3, "tier": 1}],
        "player_commanders_xp_gained": {"21": 150}, "player_commander_gear_damage": 15, "player_commander_gear_health": 5,
        "unit_value_lost": 12.5, "resources_gained": {"1": 100, "3": 50}, "resources_gained_value": 20.5,
        "allied_list": [], "stolen_resources_value": 1.5, "reservoir_value_lost": 2.5,
        "has_range_increasing_building": false, "unit_stats": {"1002": {"attack_damage": 12, "health": 90}},
        "guild_name": "Ants", "attack_points_gained": 8, "attack_points_delta": 2,
        "resource_loot_value_lost": 3, "commander_xp_value_lost": 4)"));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->battleReportId(), 7);
    EXPECT_EQ(r->uniqueId, 99);
    // The key joins the report's player_id and its id. The id alone would not do, as two players
    // can hold reports with the same number.
    EXPECT_EQ(r->key(), "1001_7");
    EXPECT_DOUBLE_EQ(r->battleTime(), 1'700'000'000 - 100);
    EXPECT_DOUBLE_EQ(r->timeSinceBattle(), 100);
    // Moves the clock on by 30 seconds. The battle time was fixed when the record was made and
    // stays, while the age is measured against the present clock and grows from 100 to 130.
    advance(30);
    EXPECT_DOUBLE_EQ(r->battleTime(), 1'700'000'000 - 100) << "the record keeps its creation time";
    EXPECT_DOUBLE_EQ(r->timeSinceBattle(), 130);
    // Comes from building_id, 12001, and not from building_type_id, which is 1 in the same report.
    // The patch type below is likewise read from resource_patch_id.
    EXPECT_EQ(r->buildingType, 12001);
    EXPECT_EQ(r->resourcePatchType, 3);
    EXPECT_EQ(r->reportLevel, 2);
    EXPECT_DOUBLE_EQ(r->deltaTimeBattleStart, -160);
    EXPECT_TRUE(r->isOccupied);
    EXPECT_TRUE(r->isOccupationBattle);
    EXPECT_EQ(r->resourcePatchLevel, 4);
    EXPECT_FLOAT_EQ(r->resourcePercent, 0.5f);
    EXPECT_EQ(r->buildingLevel, 2);
    EXPECT_EQ(r->buildingCurrentHealth, 300);
    EXPECT_EQ(r->stealableAmount, 77);
    EXPECT_EQ(r->xpEarned, 12);
    EXPECT_EQ(r->capacity, 500);
    EXPECT_EQ(r->depletableResourceLeft, 60);
    EXPECT_TRUE(r->isLongBattle);
    // The report's own attacker_town_hex_x and y, 8 and 9, are separate from the side's town_x and
    // town_y, 11 and 12, which are checked further down.
    EXPECT_EQ(r->attackerTownHexX, 8);
    EXPECT_EQ(r->attackerTownHexY, 9);
    ASSERT_TRUE(r->starvation);
    ASSERT_EQ(r->starvation->unitsLost.size(), 1u);
    EXPECT_EQ(r->starvation->unitsLost[0]->amount, 4);

    const auto& a = *r->attacker;
    EXPECT_EQ(a.townHexX, 11);
    EXPECT_EQ(a.townHexY, 12);
    EXPECT_EQ(a.townId, 5);
    ASSERT_EQ(a.units.size(), 2u);
    EXPECT_EQ(a.units[1]->unitId, 4);
    ASSERT_EQ(a.commanders.size(), 1u);
    EXPECT_EQ(a.commanders[0]->commanderType, 1);
    // Experience is keyed by the commander's own id written as a string, here "21", and not by the
    // commander type, which is 1.
    EXPECT_EQ(a.xpGained.find("21")->intValue(), 150);
    EXPECT_EQ(a.gearDamage, 15);
    EXPECT_EQ(a.gearHealth, 5);
    EXPECT_FLOAT_EQ(a.unitsReviveRate, 0.5f);
    EXPECT_FLOAT_EQ(a.unitValueLost, 12.5f);
    EXPECT_FLOAT_EQ(a.resourcesGainedValue, 20.5f);
    EXPECT_FLOAT_EQ(a.stolenResourcesValue, 1.5f);
    EXPECT_FLOAT_EQ(a.reservoirValueLost, 2.5f);
    EXPECT_EQ(a.guildName, "Ants");
    EXPECT_EQ(a.attackPointsGained, 8);
    EXPECT_EQ(a.attackPointsDelta, 2);
    ASSERT_TRUE(a.unitStatsForUnitId(1002));
    EXPECT_EQ((*a.unitStatsForUnitId(1002))["health"].intValue(), 90);
    // Unit 1 fought in this battle but has no entry in unit_stats. The lookup then gives null, so
    // a caller has to test the result before reading from it.
    EXPECT_FALSE(a.unitStatsForUnitId(1));

    EXPECT_EQ(r->attackerPlayerName(), "Ann");
    EXPECT_EQ(r->attackerTownName(), "Ashford");
    EXPECT_EQ(r->attackerGuildId(), "g1");
    EXPECT_EQ(r->defenderPlayerName(), "Bob");
    EXPECT_EQ(r->defenderTownName(), "Brook");
    EXPECT_EQ(r->defenderPlayerId(), "2002");
    EXPECT_EQ(r->attackerResourcesGained().size(), 2u);
    // Takes loot_id, 1105 and 1200, from each entry in order, and not the entries' own ids 1 and
    // 2.
    EXPECT_EQ(r->lootIds(), (std::vector<std::int32_t>{1105, 1200}));
    EXPECT_FALSE(r->isAlliedReport());
    EXPECT_TRUE(r->activePlayerOrAllyIsAttacker());
    // The sum over all resource types gained: 100 of type 1 and 50 of type 3.
    EXPECT_FLOAT_EQ(r->getPlayerResourcesGainedAmount(), 150.0f);
    // Counts the units the side started with, 60 + 40, and not the 50 that remained.
    EXPECT_EQ(r->getPlayerUnitsAmount(), 100);
    EXPECT_EQ(r->getPlayerScouts().size(), 1u) << "unit 4 is a scout car";
    // Type 2 is the unit's class, not its id. Only unit 4 belongs to it, so the share is 40 of
    // 100.
    EXPECT_FLOAT_EQ(r->getPlayerUnitPercentageOfType(2), 0.4f);
    EXPECT_EQ(r->description(), "Battle Report : { id=7, key=1001_7, attacker=Ann, defender=Bob, attackType=5 }");
}

// The id is missing from the JSON, yet the delta of -5 must still be taken from the moment the
// record was made, which shows that the dating does not hang on the id having been read.
TEST_F(BattleReports, ARecordWithoutAnIdStillDatesFromItsCreation) {
    auto r = report<QVMinimalBattleReport>(R"({"_explicitType": "battles.MinimalPlayerBattle", "delta_time_battle_complete": -5})");
    EXPECT_DOUBLE_EQ(r->battleTime(), 1'700'000'000 - 5);
}

// Runs one report per row and checks result code, description and title together. The rows show
// the order of the decisions: starvation comes before the attack type, a destroyed building before
// the kind of building, and an attack type without a rule ends at code 0 with an empty
// description.
TEST_F(BattleReports, ResultCodesDescriptionsAndTitlesFollowTheTables) {
    struct Case {
        // Appended to the fixed report, where it overrides the defaults of attack type 5, winner
        // 0, building 12001 and morale 40. A row that leaves one of these out relies on that
        // default.
        const char* extra;
        // Decides the viewpoint. With "1001" attacking, the text speaks of Bob's town; with "2002"
        // attacking, it speaks of "your" town and the title turns around, so winner 0 reads
        // "DEFEAT!". An empty string stands for an attack without an attacking player.
        const char* attacker;
        const char* defender;
        // The wire number of the result. For attack type 9 it is 13 only if the attacker wins and
        // the morale is 0; a morale of 1 or a win of the defender gives 12.
        int code;
        // Positions read 1,-5 although the report has hex_x 3 and hex_y -5: the x shown to the
        // player is converted from the raw one, while y stays as it is. "{resource}" is filled in
        // by the loop below.
        const char* describe;
        const char* title;
    };
    const Case cases[] = {
        {R"(, "attack_type": 2, "winner": 0)", "1001", "2002", 2, "Battle to establish outpost at 1,-5", "SUCCESS!"},
        {R"(, "attack_type": 2, "winner": 1)", "1001", "2002", 3, "Battle to establish outpost at 1,-5", "DEFEAT!"},
        {R"(, "attack_type": 5, "building_destroyed": true)", "1001", "2002", 7, "Destroyed Bob's Barracks in Brook", "SUCCESS!"},
        {R"(, "attack_type": 5, "building_id": 12008)", "1001", "2002", 4, "Attack on Bob's Sensor tower in Brook", "SUCCESS!"},
        {R"(, "attack_type": 5, "building_id": 12007)", "2002", "1001", 4, "Ann's attack on your Artillery range in Brook", "DEFEAT!"},
        {R"(, "attack_type": 5, "building_id": 12005)", "1001", "2002", 5, "Attack on Bob's Headquarters in Brook", "SUCCESS!"},
        {R"(, "attack_type": 5, "building_id": 4242)", "1001", "2002", 6, "Raid on Bob's unknown in Brook", "SUCCESS!"},
        {R"(, "attack_type": 6, "resource_patch_id": 1)", "2002", "1001", 9, "Ann's raid on your {resource} patch in Brook", "DEFEAT!"},
        {R"(, "attack_type": 4, "winner": 1)", "1001", "2002", 10, "Occupation attempt failed in Bob's Brook", "DEFEAT!"},
        {R"(, "attack_type": 4, "winner": 0)", "2002", "1001", 11, "Ann's occupation begun in Brook", "DEFEAT!"},
        {R"(, "attack_type": 9, "winner": 0, "town_morale": 0)", "2002", "1001", 13, "Ann captured your Brook", "BASE CAPTURED!"},
        {R"(, "attack_type": 9, "winner": 0, "town_morale": 1)", "1001", "2002", 12, "Occupation battle in Bob's Brook", "SUCCESS!"},
        {R"(, "attack_type": 9, "winner": 1, "town_morale": 0)", "2002", "1001", 12, "Ann's capture battle in your Brook", "SUCCESS!"},
        {R"(, "attack_type": 8, "winner": 0)", "1001", "2002", 8, "Scout on Bob's Barracks in Brook", "SCOUTING SUCCESSFUL!"},
        {R"(, "attack_type": 8, "winner": 0)", "2002", "1001", 8, "Ann's scout on your Barracks in Brook", "YOU'VE BEEN SCOUTED!"},
        {R"(, "attack_type": 8, "winner": 1)", "2002", "1001", 8, "Ann's scout on your Barracks in Brook", "ENEMY SCOUT DENIED!"},
        {R"(, "attack_type": 11, "winner": 0)", "1001", "2002", 16, "Stronghold at 1,-5 conquered!", "SUCCESS!"},
        {R"(, "attack_type": 11, "winner": 1)", "1001", "2002", 15, "Attack on stronghold at 1,-5 failed!", "DEFEAT!"},
        {R"(, "attack_type": 11, "winner": 1)", "2002", "1001", 15, "", "DEFEAT!"},
        {R"(, "attack_type": 6)", "", "1001", 14, "Invasion attack in Brook", "DEFEAT!"},
        {R"(, "is_starvation": true)", "1001", "2002", 1, "Your units have run out of fuel", "UNKNOWN RESULT!"},
        {R"(, "attack_type": 3)", "1001", "2002", 0, "", "UNKNOWN RESULT!"},
        {R"(, "attack_type": 99)", "1001", "2002", 0, "", "UNKNOWN RESULT!"},
        {R"(, "attack_type": -1)", "2002", "1001", 0, "", "UNKNOWN RESULT!"},
    };
    // The rows are independent of each other, since each decodes a fresh report and nothing is fed
    // to the store.
    for (const auto& c : cases) {
        const std::string a = std::string(R"("player_id": ")") + c.attacker + "\"";
        const std::string d = std::string(R"("player_id": ")") + c.defender + "\"";
        // A row without an attacker still needs some key here, because the text before it ends in
        // a comma and an empty splice would break the JSON. town_id fills the gap and leaves
        // player_id out.
        auto r = report(fullReport(c.extra, c.attacker[0] ? a : R"("town_id": 1)", d));
        ASSERT_TRUE(r);
        // Names the row in the failure message; without it all rows would fail at the same source
        // lines.
        SCOPED_TRACE(c.extra + std::string(" attacker ") + c.attacker);
        EXPECT_EQ(qvWire(r->getBattleResult()), c.code);
        std::string describe = c.describe;
        // The placeholder is 10 characters long, which is the length replaced. Its row has patch
        // id 1, and the name expected for that is the one the game's own table gives for iron, so
        // the test does not depend on the wording.
        if (auto at = describe.find("{resource}"); at != std::string::npos)
            describe.replace(at, 10, QVResourceTypes::playerFacingResourceNameForType(QVResourceType::Iron).value_or(""));
        EXPECT_EQ(r->getBattleDescription(), describe);
        EXPECT_EQ(r->getBattleTitle(), c.title);
    }
}

// The localizer looks up the English format first and fills in the names afterwards. The order
// matters: a name put in before formatting could be taken for part of the format.
TEST_F(BattleReports, TextsGoThroughTheLocalizerWithNamesAsParameters) {
    translate({{"Raid on %1$s's %2$s in %3$s", "[%1$s|%2$s|%3$s]"}, {"SUCCESS!", "Yes!"}});
    // This player_name comes after the fixed "Bob" and replaces it. It is made of format
    // specifiers and has to come out unchanged in the text.
    auto r = report(fullReport("", R"("player_id": "1001")", R"("player_id": "2002", "player_name": "%d%@%1$s")"));
    EXPECT_EQ(r->getBattleDescription(), "[%d%@%1$s|Barracks|Brook]") << "a name is never read as a format";
    EXPECT_EQ(r->getBattleTitle(), "Yes!");
}

// The failure code is set on the decoded record, so this also shows that title and description are
// worked out when asked for and not at decoding.
TEST_F(BattleReports, FailureTextsComeFromTheErrorTable) {
    auto r = report(fullReport());
    EXPECT_EQ(r->getFailureDescription(), "");
    EXPECT_FALSE(r->hasFailed());
    // Codes 1, 5 and 10 have texts of their own, and 11 is one without, which must fall back to
    // the unknown text.
    for (int code : {1, 5, 10, 11}) {
        r->failureCode = code;
        EXPECT_TRUE(r->hasFailed());
        // A failure code takes the place of the usual verdict: this report has winner 0 with the
        // local player attacking and would otherwise read "SUCCESS!".
        EXPECT_EQ(r->getBattleTitle(), "FAILURE!");
        const char* key = code == 1 ? "BATTLE_FAILURE_INSUFFICIENT_ITEMS" : code == 5 ? "BATTLE_FAILURE_ALREADY_OWN_TARGET"
                          : code == 10 ? "BATTLE_FAILURE_ATTACKING_CC_UNDER_OCCUPATION" : "BATTLE_FAILURE_CODE_UNKNOWN";
        // Compares with the table's own title for the key, so the test fixes which key belongs to
        // a code and leaves the wording free.
        EXPECT_EQ(r->getFailureDescription(), QVErrorStaticObject::getTitleForErrorString(key)) << code;
    }
}

// Works through one report seen by its attacker: the estimate of what the enemy has left after
// reviving, then the shares, then the rules that depend on the tutorial, the attack type and the
// distance.
TEST_F(BattleReports, RevivesSharesFleeAndDistanceRules) {
    // Unit 1 stands twice in units_remaining, and the later entry counts: 2 remain of 11 and 9 are
    // lost. Were the two entries added up, 11 would remain and the estimate would be 11 instead of
    // 6.
    auto r = report(fullReport(R"(, "attack_type": 5, "town_morale": 30)", R"("player_id": "1001")",
                               R"("player_id": "2002", "units_revive_rate": 0.5,
        "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 11}, {"_explicitType": "units.PlayerUnit", "unit_id": 3, "amount": 1},
                  {"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 4}],
        "units_remaining": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 9}, {"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 2}])"));
    const auto& est = r->getEstimatedEnemyUnitsAfterRevive();
    // unit 1: 2 + floor(0.5 * 9) = 6; unit 3: 0 + floor(0.5) = 0, dropped; unit 2: floor(2) = 2.
    ASSERT_EQ(est.size(), 2u);
    EXPECT_EQ(est[0]->unitId, 1);
    EXPECT_EQ(est[0]->amount, 6);
    EXPECT_EQ(est[1]->amount, 2);
    EXPECT_EQ(&r->getEstimatedEnemyUnitsAfterRevive(), &est) << "kept once computed";
    // Built from the estimate and not from the starting units, so it says 6 Rifles, and unit 3,
    // dropped from the estimate, is not mentioned.
    EXPECT_EQ(r->shortDefenderEnemyDescription(), "Bob at 1,-5 has: 30 morale, 6 Rifles, 2 Snipers.");
    // Shares use the starting units, unlike the description above: 11 + 1 + 4 = 16, of which one,
    // unit 3, is of type 2.
    EXPECT_FLOAT_EQ(r->getEnemyUnitPercentageOfType(2), 1.0f / 16.0f);
    EXPECT_FLOAT_EQ(r->getPlayerUnitPercentageOfType(1), 0.0f) << "no units: share 0";

    // Until the tutorial is done units never flee.
    EXPECT_TRUE(r->unitsWillNotFlee());
    auto info = QVUserInfo::create();
    info->isTutorialComplete = true;
    // The user info is shared by the whole process, so the test takes it away again at its end.
    QVUserInfo::setSharedInstance(info);
    EXPECT_FALSE(r->unitsWillNotFlee());
    // Side 0 is the attacker and gets the offender's percentage from SetUp, 0.25; side 1 gets the
    // defender's, 0.5.
    EXPECT_DOUBLE_EQ(r->fleeDamageModifierForSide(0), 0.25);
    EXPECT_DOUBLE_EQ(r->fleeDamageModifierForSide(1), 0.5);
    // Attack type 8 is a scouting run. Its modifier is 1 for both sides, whatever the properties
    // say.
    r->attackType = 8;
    EXPECT_DOUBLE_EQ(r->fleeDamageModifierForSide(0), 1.0);
    EXPECT_DOUBLE_EQ(r->fleeDamageModifierForSide(1), 1.0);

    // shortBattleRounds is 10, and the tenth turn still belongs to the battle: it expires only at
    // turn 11.
    EXPECT_FALSE(r->isBattleExpiredAtTurn(10));
    EXPECT_TRUE(r->isBattleExpiredAtTurn(11));
    EXPECT_FLOAT_EQ(r->distance(), 3);
    // A range-increasing building on the defender's side is enough to move the fight from the
    // short distance of 3 to the long one of 9.
    r->defender->hasRangeIncreasingBuilding = true;
    EXPECT_TRUE(r->isLongDistanceBattle());
    EXPECT_FLOAT_EQ(r->distance(), 9);
    // isLongBattle is about duration and is separate from the long distance above. It lifts the
    // turn limit altogether.
    r->isLongBattle = true;
    EXPECT_FALSE(r->isBattleExpiredAtTurn(1000));
    QVUserInfo::setSharedInstance(nullptr);
}

// Two answers are compared that age differently: winningUnitsWillFlee() is worked out on each
// call, while the list of resource icons is computed once and kept in the record. That is why each
// new situation below needs a newly decoded report.
TEST_F(BattleReports, WinnersFleeWithTheResourceTypesTheyCarryOnlyPastTheTutorial) {
    // Covers the edges of the accepted types: 0 has a gain of nothing, 7 is the last type let
    // through, and 8 and -1 fall outside the range.
    const std::string gains = R"("player_id": "1001", "resources_gained": {"0": 0, "1": 300, "3": 12, "7": 5, "8": 9, "-1": 4})";
    auto info = QVUserInfo::create();
    QVUserInfo::setSharedInstance(info);
    auto during = report(fullReport("", gains));
    EXPECT_FALSE(during->winningUnitsWillFlee()) << "in the tutorial nobody flees";
    EXPECT_TRUE(during->attackerShouldGetTheseFloatingResourceIcons().empty());

    info->isTutorialComplete = true;
    // Decoded anew because the first report has already kept its empty list from the time of the
    // tutorial.
    auto past = report(fullReport("", gains));
    EXPECT_TRUE(past->winningUnitsWillFlee());
    // 0 and 8 and -1 are left out: a gain of nothing, and types outside 0 to 7.
    EXPECT_EQ(past->attackerShouldGetTheseFloatingResourceIcons(), (std::vector<std::int32_t>{1, 3, 7}));
    past->attackType = 2;  // an outpost: the losers die, nobody runs
    EXPECT_EQ(past->attackerShouldGetTheseFloatingResourceIcons(), (std::vector<std::int32_t>{1, 3, 7})) << "kept once worked out";
    // The changed attack type takes effect here at once, although the icon list asked for one line
    // earlier still shows the old answer.
    EXPECT_FALSE(past->winningUnitsWillFlee());
    auto outpost = report(fullReport(R"(, "attack_type": 2)", gains));
    EXPECT_TRUE(outpost->attackerShouldGetTheseFloatingResourceIcons().empty());
    EXPECT_TRUE(report(fullReport())->attackerShouldGetTheseFloatingResourceIcons().empty()) << "no gains";
    QVUserInfo::setSharedInstance(nullptr);
}

// A commander's boost depends on the share of units it leads, and here there are none. Both
// commanders must still get an entry, keyed by player id and commander id, with zeros in it.
TEST_F(BattleReports, CommanderBoostsWithoutUnitsAreZero) {
    auto r = report(fullReport("", R"("player_id": "1001", "player_commanders": [
        {"_explicitType": "commanders.PlayerCommander", "id": 21, "commander_id": 1, "player_id": "1001", "level": 3, "tier": 1},
        {"_explicitType": "commanders.PlayerCommander", "id": 22, "commander_id": 2, "player_id": "1001", "level": 1, "tier": 1}])"));
    const auto boosts = r->getPlayerCommanderBoosts();
    ASSERT_EQ(boosts.size(), 2u);
    for (const char* key : {"1001_21", "1001_22"}) {
        // find() gives a pointer, so its result is checked before the lines below dereference it.
        ASSERT_TRUE(boosts.find(key)) << key;
        EXPECT_EQ((*boosts.find(key))["damage"].intValue(), 0);
        EXPECT_EQ((*boosts.find(key))["health"].intValue(), 0);
    }
}

TEST_F(BattleReports, CommanderBoostsSplitTheUnitsByLeadership) {
    // Two identical commanders: the first leads what its leadership allows, the second the rest,
    // so their base boosts stand in the ratio of the units each leads.
    const auto commandersAt = [](int level) {
        std::string list;
        for (int id : {21, 22, 23})
            list += std::string(id > 21 ? "," : "") + R"({"_explicitType": "commanders.PlayerCommander", "commander_id": 3, "player_id": "1001", "tier": 1, "id": )" +
                    std::to_string(id) + R"(, "level": )" + std::to_string(level) + "}";
        return R"("player_commanders": [)" + list + "]";
    };
    // With a scalar of 1 the base boosts count in full, and SetUp leaves this property alone.
    props->commanderDamageHealthScalar = 1;
    auto stat = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(3, 1);
    ASSERT_TRUE(stat);
    // Looks for the lowest level below 50 at which a commander can lead at least two units. With
    // only one, l / 2 would be 0 and the second commander would have nothing to lead.
    int level = 1;
    while (level < 50 && stat->leadershipForBonusPoints(0, level) < 2) ++level;
    const int l = stat->leadershipForBonusPoints(0, level);
    ASSERT_GE(l, 2);
    // Enough for the first commander and half of a second. If l is 5, the total is 7: the first
    // leads 5, the second 2 and the third none.
    const int total = l + l / 2;
    auto r = report(fullReport("", R"("player_id": "1001", "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 9, "amount": )" +
                                       std::to_string(total) + "}], " + commandersAt(level)));
    const auto boosts = r->getPlayerCommanderBoosts();
    const int first = (*boosts.find("1001_21"))["damage"].intValue();
    const int second = (*boosts.find("1001_22"))["damage"].intValue();
    const int third = (*boosts.find("1001_23"))["damage"].intValue();
    const int d = stat->damageForBonusPoints(0, level, 1.0f);
    // Base damage times the share led times 100, rounded up. As an example, with d = 10 and l = 2
    // the total is 3, so the first gets 667 and the second 334. The casts to float keep the
    // division from being an integer one.
    EXPECT_EQ(first, static_cast<int>(std::ceil(static_cast<float>(d) * (static_cast<float>(l) / total) * 100.0f)));
    EXPECT_EQ(second, static_cast<int>(std::ceil(static_cast<float>(d) * (static_cast<float>(l / 2) / total) * 100.0f)));
    EXPECT_EQ(third, 0) << "nobody left to lead";
}

// Guild-war reports use the common record but replace several of its rules: failure is a string,
// units don't flee, the distance is 0, and the local player is recognized by the guild-war id
// instead of the ordinary one.
TEST_F(BattleReports, GuildWarReportsTypesTitlesPointsAndFortification) {
    auto w = report<QVWDBattleReport>(R"({"_explicitType": "worlddom.battles.WDPlayerBattleReport", "id": 3, "winner": 1,
        "failure_code": "failure_wd_none", "wd_battle_report_type": "wd_battle_report_type_fortification",
        "wd_attack_type": "wd_attack_type_power", "time_battle_start": "2023-11-14 22:00:00",
        "attacker": {"_explicitType": "worlddom.battles.WDBattleParticipant", "player_id": "w1", "wd_player_battle_points_gained": 40,
                     "units": [{"_explicitType": "worlddom.WDPlayerUnit", "unit_id": 1, "amount": 5, "max_amount": 9}]},
        "defender": {"_explicitType": "worlddom.battles.WDBattleParticipant", "player_id": "w2", "guild_name": "Foes", "wd_player_battle_points_gained": 7},
        "fortification": {"_explicitType": "worlddom.battles.WDBattleParticipant", "wd_fortification_initial_health": 5000.5,
                          "wd_fortification_attack_damage": 1200.25, "wd_fortification_is_destroyed": true}})");
    ASSERT_TRUE(w);
    EXPECT_EQ(w->failureCode, 0) << "the string code fills only the guild-war field";
    EXPECT_EQ(w->wdFailureCode, "failure_wd_none");
    EXPECT_FALSE(w->hasFailed());
    EXPECT_EQ(w->wdAttackType, "wd_attack_type_power");
    EXPECT_EQ(qvWire(w->wdBattleReportType()), 2);
    ASSERT_EQ(w->attacker->units.size(), 1u);
    EXPECT_EQ(w->attacker->units[0]->amount, 5);
    // The JSON has the fortification as an object beside the two sides, but its values are read
    // from the defender. The defender's own guild name and points are kept alongside, as the
    // checks on "Foes" and 7 further down show.
    EXPECT_DOUBLE_EQ(w->defender->wdFortificationInitialHealth, 5000.5);
    EXPECT_DOUBLE_EQ(w->defender->wdFortificationAttackDamage, 1200.25);
    EXPECT_TRUE(w->defender->wdFortificationIsDestroyed);
    EXPECT_TRUE(w->unitsWillNotFlee());
    EXPECT_DOUBLE_EQ(w->fleeDamageModifierForSide(0), 1.0);
    EXPECT_FLOAT_EQ(w->distance(), 0);
    EXPECT_FALSE(w->isLongDistanceBattle());
    EXPECT_FALSE(w->isAlliedReport());

    auto me = QVPlayerModel::create();
    me->setPlayerId("1001");
    // The sides of this report carry "w1" and "w2", so the local player can be matched only
    // through this id; "1001" appears nowhere in it.
    me->wdPlayerId = "w1";
    RGGameInformation::sharedInstance()->setPlayer(me);
    EXPECT_TRUE(w->activePlayerOrAllyIsAttacker());
    EXPECT_EQ(w->getPlayerAttackPointsGained(), 40) << "from the attacker even though the defender won";
    EXPECT_EQ(w->getEnemyAttackPointsGained(), 7);
    EXPECT_EQ(w->getBattleDescription(), "Attack on Alliance Foes's Energy Barrier");
    // The attacker lost, and a lost guild-war attack reads "FAILURE!" where an ordinary one reads
    // "DEFEAT!". It does not mean that hasFailed() is true.
    EXPECT_EQ(w->getBattleTitle(), "FAILURE!");
    w->winner = 0;
    EXPECT_EQ(w->getBattleTitle(), "SUCCESS!");

    w->setWdBattleReportTypeString("wd_battle_report_type_bunker");
    EXPECT_EQ(qvWire(w->wdBattleReportType()), 3);
    // A string that names no type sets the type back to 0 instead of keeping the previous one, and
    // the description is then empty.
    w->setWdBattleReportTypeString("");
    EXPECT_EQ(qvWire(w->wdBattleReportType()), 0);
    EXPECT_EQ(w->getBattleDescription(), "");
    // Both "failure_wd_none" and an empty string count as no failure; this code is neither of
    // them.
    w->wdFailureCode = "failure_wd_target_gone";
    EXPECT_TRUE(w->hasFailed());
    w->wdFailureCode.clear();
    EXPECT_FALSE(w->hasFailed());

    // Uses the game's own conversion for the expected value, so the test does not fix a time zone.
    // Read as UTC, the start lies 800 seconds before the clock's 22:13:20.
    const double start = QVTimerManager::ConvertDatetimeToDateFromString("2023-11-14 22:00:00")->unixTime();
    EXPECT_DOUBLE_EQ(w->timeSinceBattle(), 1'700'000'000 - start);
    w->timeBattleStart = "yesterday";
    EXPECT_DOUBLE_EQ(w->timeSinceBattle(), w->QVBattleReport::timeSinceBattle()) << "an unreadable start falls back";
}

// An entry without "_explicitType" can't be turned into a unit and is dropped, and the rest close
// up: unit 3 moves to index 1.
TEST_F(BattleReports, CaptureReportKeepsOnlyTypedEntries) {
    auto c = record<QVCaptureReport>(R"({"_explicitType": "battles.CaptureReport", "attacker_id": "1001", "attacker_name": "Ann",
        "attacker_units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 3}, {"unit_id": 2, "amount": 1},
                           {"_explicitType": "units.PlayerUnit", "unit_id": 3, "amount": 2}],
        "attacker_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 4, "player_id": "1001"}],
        "defender_id": "2002", "defender_name": "Bob", "defender_commanders": [], "defender_units": [],
        "defender_town_name": "Brook", "defender_town_id": 55, "defender_town_morale": 70,
        "allied_commanders": [], "allied_units": [], "time_to_next_occupy_battle": 5400})");
    ASSERT_TRUE(c);
    ASSERT_EQ(c->attackerUnits().size(), 2u);
    EXPECT_EQ(c->attackerUnits()[1]->unitId, 3);
    EXPECT_EQ(c->attackerCommanders().size(), 1u);
    EXPECT_EQ(c->defenderTownId, 55);
    EXPECT_EQ(c->defenderTownMorale, 70);
    EXPECT_EQ(c->timeToNextOccupyBattle, 5400);
    EXPECT_TRUE(c->activePlayerIsAttacker());
    // An empty attacker id must not match the local player, so a report without one is not taken
    // for the player's own attack.
    c->attackerId.clear();
    EXPECT_FALSE(c->activePlayerIsAttacker());
}

// Checks the way out as well as the way in: a unit made in code must write its type name, because
// a decoder given an entry without one leaves it out, as the capture report test shows.
TEST_F(BattleReports, UnitsKeepTheirOwnWireName) {
    const std::string json = XKJsonEncoder::jsonEncodedData(Value(QVUnit::initWithUnitId(1, 2)));
    EXPECT_NE(json.find("units.PlayerUnit"), std::string::npos) << json;
}

// --- the store -------------------------------------------------------------------------------

struct ReportsListener : QVBattleReportListDelegate {
    // Counts calls instead of keeping a flag, so a test can tell one notice for a whole batch from
    // one notice per report.
    void playerBattleReportsChanged() override { ++player; }
    void alliedBattleReportsChanged() override { ++allied; }
    int player = 0, allied = 0;
};

// One list goes through all the steps. It is sorted by battle time, newest first, then by id, and
// is cut to the cap after each reply has been merged in.
TEST_F(BattleReports, StoreTakesSummariesInPrunesAndReplacesByKey) {
    auto listener = std::make_shared<ReportsListener>();
    store->addDelegate(listener);
    // A reply without any report key must not disturb the delegates.
    feed(R"({"something_else": 1})");
    EXPECT_EQ(listener->player, 0);

    props->maxStoredBattleReports = 3;
    // Sent oldest first to prove the sorting. With a cap of 3, report 1, which is 400 seconds old,
    // falls out, and the badge counts only the three that stay.
    feed("{\"battle_reports\": [" + summary(1, 400) + "," + summary(2, 300) + "," + summary(3, 200) + "," + summary(4, 100) + "]}");
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{4, 3, 2}));
    EXPECT_EQ(listener->player, 1);
    EXPECT_EQ(store->unreadReports(), 3);

    // A single report under "battle_report" is taken in like a list. Report 3 is now 50 seconds
    // old instead of 200 and moves to the front.
    feed("{\"battle_report\": " + summary(3, 50) + "}");
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{3, 4, 2})) << "same key replaces; the list does not grow";

    // Reports 4, 5 and 6 are all 100 seconds old. Merged, the order is 3, 6, 5, 4, 2, and the cap
    // of 3 cuts off the last two, so the tie rule decides that 4 goes.
    feed("{\"battle_reports\": [" + summary(5, 100) + "," + summary(6, 100) + "]}");
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{3, 6, 5})) << "equal times: higher id first";

    props->maxStoredBattleReports = -2;
    feed("{\"battle_reports\": [" + summary(7, 10) + "]}");
    EXPECT_TRUE(listedIds().empty()) << "a negative cap keeps nothing";

    // The negative cap emptied the list, so report 8 stands alone even though the cap is high
    // again: pruned reports don't come back.
    props->maxStoredBattleReports = 50;
    feed("{\"battle_reports\": [" + summary(8, 10) + ", 5, {\"x\": 1}]}");
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{8})) << "wrong kinds are skipped, the rest kept";
    feed("{\"battle_reports\": [" + summary(9, 10) + "]}", 3);
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{9})) << "the finish-tutorial reply empties first";
}

// The list and the cache of full reports are kept apart. A full report enters both, but the cap
// trims only the list.
TEST_F(BattleReports, AFullReportInAReplyIsListedAndStaysCachedWhenPruned) {
    props->maxStoredBattleReports = 1;
    feed("{\"battle_reports\": [" + fullReport() + "]}");
    ASSERT_EQ(store->fullPlayerBattleReportsMap().size(), 1u);
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{7}));
    EXPECT_EQ(store->unreadReports(), 1);
    // Report 8 is one second old and report 7 a hundred, so with a cap of 1 the full report leaves
    // the list while the cache still holds it.
    feed("{\"battle_reports\": [" + summary(8, 1) + "]}");
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{8}));
    EXPECT_EQ(store->fullPlayerBattleReportsMap().size(), 1u);
}

TEST_F(BattleReports, ReadAllAndUnreadCounts) {
    feed("{\"battle_reports\": [" + summary(1, 10) + "," + summary(2, 20) + "]}");
    EXPECT_EQ(store->unreadReports(), 2);
    store->readAllReports();
    EXPECT_EQ(store->unreadReports(), 0);
    // The mark is made of the local player's id, a word for the kind of mark and the report's key,
    // "1001_1". The player's id in front keeps the marks of several players on one device apart.
    EXPECT_TRUE(QVLocalData::hasDataBeenRead("1001_REPORTS_1001_1"));
    // The marks belong to single reports and not to the list as a whole, so a report arriving
    // after readAllReports() counts as unread again.
    feed("{\"battle_reports\": [" + summary(3, 5) + "]}");
    EXPECT_EQ(store->unreadReports(), 1);
}

// Each reply is searched for finished invasion waves, and only the newest that qualifies is shown.
// A separate mark, different from the read mark, remembers which results have been dealt with.
TEST_F(BattleReports, InvasionResultsPopUpOnceForTheNewestRecentOne) {
    // The status decides the outcome: 1 is a wave still in progress, 2 a won one and 3 a lost one.
    const auto invasion = [](int id, int wave, int status) {
        return R"(, "attacker_player_id": null, "invasion": {"status": )" + std::to_string(status) + R"(, "invasion_id": )" +
               std::to_string(id) + R"(, "wave_id": )" + std::to_string(wave) + "}";
    };
    const auto invasionSummary = [&](int reportId, double ago, int id, int wave, int status) {
        return R"({"_explicitType": "battles.MinimalPlayerBattle", "id": )" + std::to_string(reportId) +
               R"(, "delta_time_battle_complete": )" + std::to_string(-ago) + invasion(id, wave, status) + "}";
    };
    auto& popups = *QVPopupManager::sharedInstance();

    // 30 hours are 108,000 seconds, against a limit of 24 hours or 86,400 seconds.
    feed("{\"battle_reports\": [" + invasionSummary(1, 30 * 3600, 4, 2, 2) + "]}");
    EXPECT_TRUE(popups.runtimePopupsQueued().empty()) << "30 hours is past the 24-hour limit";
    EXPECT_TRUE(QVLocalData::hasDataBeenRead("1001_INVASION_REPORTS_1001_1")) << "marked announced all the same";

    // A limit of 0 switches the age check off, so report 2 is announced although it is as old as
    // report 1 was. Report 1 does not come back, since it was marked above.
    props->invasionsPopupMaxReportAgeHours = 0;
    feed("{\"battle_reports\": [" + invasionSummary(2, 30 * 3600, 4, 3, 2) + "," + invasionSummary(3, 60, 5, 1, 1) + "]}");
    ASSERT_EQ(popups.runtimePopupsQueued().size(), 1u);
    EXPECT_EQ(popups.runtimePopupsQueued()[0].popupClass, "QVInvasionsAttackResultMenu");
    EXPECT_EQ(popups.runtimePopupsQueued()[0].data["waveId"].intValue(), 3) << "the in-progress wave is not announced";

    // Empties the queue so that the next count starts from zero. The marks are kept elsewhere and
    // stay.
    popups.reset();
    // Report 4 ended two hours ago and report 5 one hour ago, so the dialog shows wave 2, the won
    // one.
    feed("{\"battle_reports\": [" + invasionSummary(4, 7200, 6, 1, 3) + "," + invasionSummary(5, 3600, 6, 2, 2) + "]}");
    ASSERT_EQ(popups.runtimePopupsQueued().size(), 1u) << "two results, one dialog";
    EXPECT_EQ(popups.runtimePopupsQueued()[0].data["invasionId"].intValue(), 6);
    EXPECT_EQ(popups.runtimePopupsQueued()[0].data["waveId"].intValue(), 2);
    EXPECT_TRUE(popups.runtimePopupsQueued()[0].data["victory"].boolValue());
    popups.reset();
    // Reading the reports must not announce anything either: report 4, which had no dialog of its
    // own, stays silent.
    store->readAllReports();
    EXPECT_TRUE(popups.runtimePopupsQueued().empty()) << "each result is announced once";

    // A won wave qualifies without its ids; a lost one needs both.
    feed("{\"battle_reports\": [" + invasionSummary(6, 60, 0, 0, 2) + "]}");
    ASSERT_EQ(popups.runtimePopupsQueued().size(), 1u);
    EXPECT_EQ(popups.runtimePopupsQueued()[0].data["invasionId"].intValue(), 0);
    popups.reset();
    // The same wave id of 0 that a won wave may have disqualifies a lost one, because 0 counts as
    // a missing id.
    feed("{\"battle_reports\": [" + invasionSummary(7, 60, 4, 0, 3) + "]}");
    EXPECT_TRUE(popups.runtimePopupsQueued().empty()) << "a lost wave without its wave id";
}

TEST_F(BattleReports, TheWindowSpansFiveEitherSideByKey) {
    std::string list;
    // Higher ids are younger, from 999 seconds for report 1 down to 980 for report 20, so the
    // sorted list runs from 20 to 1 and index 10 holds report 10.
    for (int i = 1; i <= 20; ++i) list += (i > 1 ? "," : "") + summary(i, 1000 - i);
    feed("{\"battle_reports\": [" + list + "]}");
    const auto sorted = store->minimalPlayerBattles();
    ASSERT_EQ(sorted.size(), 20u);
    const auto ids = [](const QVBattleReportList::Reports& reports) {
        std::vector<std::int32_t> out;
        for (const auto& r : reports) out.push_back(r->battleReportId());
        return out;
    };
    // At the head of the list there is nothing newer, and the window is simply shorter: the report
    // and the five after it, not shifted to make up eleven.
    EXPECT_EQ(ids(store->minimalBattleReportsSurroundingMinimalReport(sorted[0])), (std::vector<std::int32_t>{20, 19, 18, 17, 16, 15}));
    EXPECT_EQ(ids(store->minimalBattleReportsSurroundingMinimalReport(sorted[10])),
              (std::vector<std::int32_t>{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5}));
    // A report the store does not list has no place to build a window around, and the result is
    // empty.
    EXPECT_TRUE(store->minimalBattleReportsSurroundingMinimalReport(report<QVMinimalBattleReport>(summary(77, 1))).empty());
}

// Notes the length of each list received, which shows both how often a caller was answered and
// with how many summaries.
struct ListWaiter : QVAlliedBattleReportListRequestDelegate {
    void minimalAlliedReportsReceived(const std::vector<std::shared_ptr<QVMinimalBattleReport>>& reports) override {
        received.push_back(reports.size());
    }
    void minimalAlliedReportsRequestFailed() override { ++failed; }
    std::vector<std::size_t> received;
    int failed = 0;
};

// Allied summaries arrive in two ways with different rules. The list fetch takes all of them,
// while summaries in an ordinary reply are added only after that fetch and only if they are not
// the local player's own.
TEST_F(BattleReports, AlliedSummariesWaitForTheListAndSkipThePlayersOwn) {
    // The local player has to be in "g1", the attacker's guild in every summary below, for these
    // battles to be those of the player's own side.
    localPlayer->guild = "g1";
    const auto guildSummary = [](int id, const char* owner, const char* defender) {
        return R"({"_explicitType": "battles.MinimalGuildBattle", "id": )" + std::to_string(id) + R"(, "guild_battle_report_id": )" +
               std::to_string(100 + id) + R"(, "player_id": ")" + owner + R"(", "defender_player_id": ")" + defender +
               R"(", "attacker_player_id": ")" + owner + R"(", "attacker_guild_id": "g1"})";
    };
    auto listener = std::make_shared<ReportsListener>();
    store->addDelegate(listener);
    // The list has not been fetched yet, so the summary must not make a list of one that looks
    // complete. The delegates are told all the same.
    feed("{\"guild_battle_reports\": [" + guildSummary(1, "3003", "4004") + "]}");
    EXPECT_FALSE(store->sortedMinimalAlliedBattles()) << "never fetched";
    EXPECT_EQ(listener->allied, 1);

    auto waiter = std::make_shared<ListWaiter>();
    // Two summaries share id 1 but have different owners, and the third belongs to the local
    // player. All three must be kept, which works only if entries are told apart by owner and id
    // together.
    const Value reply = decode("[" + guildSummary(1, "3003", "4004") + "," + guildSummary(1, "5005", "4004") + "," +
                               guildSummary(2, "1001", "4004") + "]");
    store->serviceDidFinishRequestAlliedBattleReportList(reply);
    ASSERT_TRUE(store->sortedMinimalAlliedBattles());
    EXPECT_EQ(store->sortedMinimalAlliedBattles()->size(), 3u) << "the list fetch inserts every summary";
    // The list is already there, so the waiter is answered within this call and no reply has to
    // arrive first.
    store->requestMinimalAlliedBattlesWithDelegate(waiter);
    EXPECT_EQ(waiter->received, (std::vector<std::size_t>{3}));

    feed("{\"guild_battle_report\": " + guildSummary(9, "1001", "4004") + "}");
    EXPECT_EQ(store->sortedMinimalAlliedBattles()->size(), 3u) << "the player's own battle is not an allied one";
    // The same id 9 as before, now owned by a guild mate: it was the owner and not the id that
    // kept the first one out.
    feed("{\"guild_battle_report\": " + guildSummary(9, "3003", "4004") + "}");
    EXPECT_EQ(store->sortedMinimalAlliedBattles()->size(), 4u);

    // Two guild mates' reports of the same id: the window finds each by its key.
    const auto allied = *store->sortedMinimalAlliedBattles();
    for (const auto& r : allied) {
        if (r->battleReportId() != 1) continue;
        const auto window = store->minimalBattleReportsSurroundingMinimalReport(r);
        // The list has four entries, fewer than five on either side of any of them, so each window
        // is the whole list. An empty one would mean the key was not found.
        EXPECT_EQ(window.size(), 4u) << r->key();
    }
}
}  // namespace

namespace {
using platform::Value;

// Reads one of the development server's canned replies from the source tree, so the server and the
// records are tested against the same data. A missing file is recorded as a failure and decoding
// goes on with empty text, as a function with a return value can't use ASSERT.
Value fixtureReply(const std::string& name) {
    std::string text;
    EXPECT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "tools/devserver/fixtures/commands" / name, text)) << name;
    return xkDecodeJsonValue(text);
}

// Gives null both for an index past the end and for an element of another kind, so one check on
// the result covers a short list and a wrong type.
template <class T>
std::shared_ptr<T> element(const Value& list, std::size_t i) {
    return list.array().size() > i ? list.array()[i].as<std::shared_ptr<T>>().value_or(nullptr) : nullptr;
}

// Here the indexes are positions in the fixture files and not in the sorted list, so reordering a
// fixture breaks the checks even if its content is unchanged.
TEST_F(BattleReports, DevelopmentServerRepliesDecodeIntoTheRecords) {
    const Value load = fixtureReply("start.game.load.json");
    store->takeDownloadedData(load, 0);
    EXPECT_EQ(listedIds(), (std::vector<std::int32_t>{17, 11, 12, 13, 14, 15, 16, 18, 42, 43, 44, 45, 46}));
    auto capture = element<QVMinimalBattleReport>(load["battle_reports"], 1);
    ASSERT_TRUE(capture);
    EXPECT_EQ(qvWire(capture->getBattleResult()), 13);
    EXPECT_EQ(element<QVMinimalBattleReport>(load["battle_reports"], 0)->friendlyX(), 1);
    EXPECT_EQ(qvWire(element<QVMinimalBattleReport>(load["battle_reports"], 2)->getBattleResult()), 1);
    auto invasion = element<QVMinimalBattleReport>(load["battle_reports"], 6);
    EXPECT_EQ(qvWire(invasion->getBattleResult()), 14);
    ASSERT_TRUE(invasion->invasion);
    EXPECT_EQ(invasion->invasion->invasionId, 4);
    EXPECT_EQ(invasion->invasion->waveId, 2);
    // Loading the log-in reply queues the invasion dialog as a side effect of taking in the
    // reports, and it must be a single one.
    ASSERT_EQ(QVPopupManager::sharedInstance()->runtimePopupsQueued().size(), 1u);

    const Value full = fixtureReply("battles.battle.get_battle_reports.json");
    auto raid = element<QVBattleReport>(full["battle_reports"], 0);
    ASSERT_TRUE(raid);
    EXPECT_EQ(raid->battleReportId(), 14);
    EXPECT_EQ(qvWire(raid->getBattleResult()), 9);
    EXPECT_EQ(raid->attacker->units.size(), 2u);
    EXPECT_EQ(raid->attacker->unitsRemaining.size(), 2u);
    EXPECT_TRUE(raid->attacker->unitStatsForUnitId(1));
    EXPECT_EQ(raid->getPlayerCommanders().size(), 1u);
    EXPECT_EQ(raid->lootIds(), (std::vector<std::int32_t>{101}));
    EXPECT_FLOAT_EQ(raid->getPlayerResourcesGainedAmount(), 100.0f);
    EXPECT_FLOAT_EQ(raid->getEnemyUnitReviveRate(), 0.5f);
    auto starved = element<QVBattleReport>(full["battle_reports"], 1);
    ASSERT_TRUE(starved && starved->starvation);
    EXPECT_EQ(starved->starvation->unitsLost.size(), 1u);
    EXPECT_FALSE(starved->isAlliedReport());
    // The replay's reports: ten unit types a side won by the attacker with gains, and an outpost.
    auto army = element<QVBattleReport>(full["battle_reports"], 2), outpost = element<QVBattleReport>(full["battle_reports"], 3);
    ASSERT_TRUE(army && outpost);
    EXPECT_EQ(army->battleReportId(), 42);
    EXPECT_EQ(army->reportLevel, 2);
    EXPECT_EQ(army->attacker->units.size(), 10u);
    EXPECT_EQ(army->defender->units.size(), 10u);
    EXPECT_EQ(army->attackerResourcesGained().size(), 3u);
    EXPECT_EQ(outpost->attackType, 2);
    EXPECT_TRUE(outpost->unitsWillNotFlee()) << "an outpost's losers die where they stand";

    auto guild = element<QVBattleReport>(fixtureReply("battles.battle.get_guild_battle_reports.json")["guild_battle_reports"], 0);
    ASSERT_TRUE(guild);
    EXPECT_TRUE(guild->isAlliedReport());
    EXPECT_EQ(guild->key(), "3003_31");

    const Value all = fixtureReply("battles.battle.get_all_guild_battles.json")["guild_battle_reports"];
    ASSERT_EQ(all.array().size(), 3u);
    // The player's own battle is part of this list and has to decode like the others; leaving it
    // out is the store's business, and only for ordinary replies.
    auto own = element<QVMinimalGuildBattleReport>(all, 2);
    ASSERT_TRUE(own);
    EXPECT_EQ(own->guildBattleReportId, 133);
    EXPECT_EQ(own->playerId(), "1001");

    auto cap = fixtureReply("battles.battle.get_capture_details.json")["capture_report"].as<std::shared_ptr<QVCaptureReport>>().value_or(nullptr);
    ASSERT_TRUE(cap);
    EXPECT_EQ(cap->attackerUnits().size(), 3u);
    EXPECT_EQ(cap->attackerCommanders().size(), 1u);
    EXPECT_EQ(cap->alliedUnits().size(), 1u);
    EXPECT_EQ(cap->defenderTownName, "Raider Camp");
    EXPECT_EQ(cap->timeToNextOccupyBattle, 1800);

    const Value wd = fixtureReply("worlddom.worlddom.get_wd_battle_reports.json")["wd_battle_reports"];
    for (int i = 0; i < 3; ++i) {
        auto w = element<QVWDBattleReport>(wd, static_cast<std::size_t>(i));
        ASSERT_TRUE(w) << i;
        // The fixture holds one report of each type in the order of their numbers, so index 1 is
        // the type 2 report whose fortification is read below.
        EXPECT_EQ(qvWire(w->wdBattleReportType()), i + 1);
        EXPECT_FALSE(w->hasFailed());
        EXPECT_EQ(w->attacker->units.size(), 1u);
    }
    auto fortification = element<QVWDBattleReport>(wd, 1);
    EXPECT_DOUBLE_EQ(fortification->defender->wdFortificationInitialHealth, 5000.0);
    EXPECT_DOUBLE_EQ(fortification->defender->wdFortificationAttackDamage, 1250.0);
}

// These samples are built into the record classes, so the test needs no fixture and fails if a
// change to the decoding leaves them behind.
TEST_F(BattleReports, BuiltInSamplesDecode) {
    auto sample = QVBattleReport::jsonTestResult();
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->attacker->units.size(), 16u);
    EXPECT_EQ(sample->defender->units.size(), 16u);
    EXPECT_EQ(qvWire(sample->getBattleResult()), 6);
    auto wd = QVWDBattleReport::jsonTestResultWorldDominationPlayer();
    ASSERT_TRUE(wd);
    EXPECT_EQ(qvWire(wd->wdBattleReportType()), 1);
}
}  // namespace

namespace {
// Keeps the ids received apart from the failures, so a test can tell a wrong answer from no
// answer.
struct ReportWaiter : QVPlayerBattleReportRequestDelegate {
    void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) override { received.push_back(report->battleReportId()); }
    void playerBattleReportRequestFailed() override { ++failed; }
    std::vector<std::int32_t> received;
    int failed = 0;
};

// Takes the place of the game's presenter and records the reason of each error popup instead of
// showing it.
struct Popups : QVCommandPresenter {
    void showErrorPopup(const std::string& reason) override { shown.push_back(reason); }
    std::vector<std::string> shown;
};

// Each fetch has a serial number, counted from 1, and a reply is accepted only for the latest
// serial still waiting. Replies are handed to the store directly, which lets the test deliver them
// late, wrong or twice.
TEST_F(BattleReports, EachFetchReplyAnswersOnlyItsOwnRequest) {
    auto popups = std::make_shared<Popups>();
    // A copy of the shared presenter, not a reference, so it survives the assignment on the next
    // line and can be put back at the end.
    const auto previous = QVCommandHost::presenter();
    QVCommandHost::presenter() = popups;
    feed("{\"battle_reports\": [" + summary(7, 20) + "," + summary(8, 10) + "]}");
    const auto list = store->minimalPlayerBattles();
    auto first = std::make_shared<ReportWaiter>(), second = std::make_shared<ReportWaiter>();
    // Report 8 is the newer one and stands at index 0, so this asks for report 7 and the next line
    // for report 8.
    store->requestFullPlayerBattleReportForMinimalReport(list[1], first);   // serial 1
    store->requestFullPlayerBattleReportForMinimalReport(list[0], second);  // serial 2
    EXPECT_EQ(first->failed, 1) << "the replaced caller hears at once";

    const Value reply = decode("[" + fullReport() + "]");  // report 7
    // The reply does hold report 7, but the request with serial 1 has been replaced. It must
    // neither reach its old caller nor fail the second one.
    store->serviceDidFinishRequestBattleReports(1, reply);
    EXPECT_TRUE(second->received.empty()) << "a stale reply answers nobody";
    EXPECT_EQ(second->failed, 0);
    // The right serial with the wrong content: the request is over, and its caller hears of a
    // failure instead of getting report 7.
    store->serviceDidFinishRequestBattleReports(2, reply);
    EXPECT_EQ(second->failed, 1) << "report 8 is not in the reply";
    store->serviceDidFinishRequestBattleReports(2, reply);
    EXPECT_EQ(second->failed, 1) << "answered once";

    auto third = std::make_shared<ReportWaiter>();
    // Fails within the call, since a report that is not listed has no window to ask the server
    // for.
    store->requestFullPlayerBattleReportForMinimalReport(report<QVMinimalBattleReport>(summary(99, 1)), third);
    EXPECT_EQ(third->failed, 1) << "not in the list";
    // One popup is for report 8, missing from its reply, and one for the unlisted report 99.
    EXPECT_EQ(popups->shown, (std::vector<std::string>{"BATTLE_REPORT_NOT_FOUND", "BATTLE_REPORT_NOT_FOUND"}))
        << "the replaced caller gets no popup";
    QVCommandHost::presenter() = previous;
}
}  // namespace

TEST_F(BattleReports, EqualTraitPercentsCountOnceForTheFirstCommander) {
    // Two commanders of one type share their traits at the same percent. With no base boost (scalar
    // 0) only the traits show: the enemy's half infantry, half vehicles give 5 % × ½ + 5 % × ½.
    props->commanderDamageHealthScalar = 0;
    const auto commander = [](int id) {
        return R"({"_explicitType": "commanders.PlayerCommander", "commander_id": 1, "player_id": "1001", "tier": 1, "level": 1, "id": )" +
               std::to_string(id) + "}";
    };
    const std::string enemy = R"("player_id": "2002", "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 50},
                                                               {"_explicitType": "units.PlayerUnit", "unit_id": 3, "amount": 50}])";
    // Runs both orders so that the result can't come from comparing ids: with 22 listed first, it
    // is 22 that gets the trait boost.
    for (const auto& [first, second] : {std::pair{21, 22}, std::pair{22, 21}}) {
        auto r = report(fullReport("", R"("player_id": "1001", "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 10}],
            "player_commanders": [)" + commander(first) + "," + commander(second) + "]", enemy));
        const auto boosts = r->getPlayerCommanderBoosts();
        const Value kept = *boosts.find("1001_" + std::to_string(first)), other = *boosts.find("1001_" + std::to_string(second));
        // Half of 5 and half of 5 make 5. Were the equal traits counted for both commanders, the
        // second would not stand at 0 below.
        EXPECT_EQ(kept["health"].intValue(), 5) << first << " listed first";
        EXPECT_EQ(kept["damage"].intValue(), 0) << first;
        EXPECT_EQ(other["health"].intValue(), 0) << second << " listed second";
        EXPECT_EQ(other["damage"].intValue(), 0) << second;
    }
}
