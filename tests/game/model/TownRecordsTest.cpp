// Town and building records: keys, precedence, derived answers, texts, decoding; units, reserves
// and the world number.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/model/ModelTestSupport.h"
#include "game/records/QVUnit.h"
#include "game/records/QVWorld.h"
#include "game/records/QVWorldHex.h"

using platform::Value;
using namespace modeltest;

namespace {

// Uses ModelTest's set-up unchanged: every test starts with local player "1001" and no live
// objects from the test before.
class TownRecords : public ModelTest {};

// Any name other than the first three gives a stronghold, so a misspelt name would not be noticed.
// The result has the base type, and the tests call update through it as on a record whose class is
// not known.
std::shared_ptr<QVTownModel> townOf(const std::string& cls) {
    if (cls == "town") return QVTownModel::create();
    if (cls == "player") return QVPlayerTownModel::create();
    if (cls == "world") return QVWorldTownModel::create();
    return QVStrongholdModel::create();
}

// As with townOf, the last class is the fallback: every unlisted name gives a deleted building.
std::shared_ptr<QVBuildingModel> buildingOf(const std::string& cls) {
    if (cls == "plain") return QVBuildingModel::create();
    if (cls == "player") return QVPlayerBuildingModel::create();
    if (cls == "world") return QVWorldBuildingModel::create();
    return QVDeletedBuildingModel::create();
}

}  // namespace

TEST_F(TownRecords, Keys) {
    EXPECT_EQ(QVTownModel::keyFromHexX(12, -7), "12_-7");
    EXPECT_EQ(QVBuildingModel::keyFromHexX(-3, 5), "-3_5");
    EXPECT_EQ(QVTownModel::keyFromPlayerId("1001", 5), "1001_5");
    // Each character takes two bytes in UTF-8. Both long ids below have 140 characters, so only a
    // limit counted in bytes can tell them apart.
    std::string twoByteChars;
    for (int i = 0; i < 139; ++i) twoByteChars += "\xC3\xA9";  // 278 bytes
    struct Case {
        std::string playerId;
        std::string key;
    } cases[] = {
        {"", "BAD_KEY"},
        {twoByteChars + "a", twoByteChars + "a_5"},        // 279 bytes fit
        {twoByteChars + "\xC3\xA9", "BAD_KEY"},            // 280 bytes do not
    };
    for (const auto& c : cases) EXPECT_EQ(QVTownModel::keyFromPlayerId(c.playerId, 5), c.key) << c.playerId.size();

    auto town = QVPlayerTownModel::create();
    town->townId = 5;
    // The town id is set but the player id is still empty, and one missing part is enough to spoil
    // the key.
    EXPECT_EQ(town->key(), "BAD_KEY");
    EXPECT_EQ(QVBuildingModelCommon::create()->key(), "");
    auto building = QVPlayerBuildingModel::create();
    building->hexX = 4;
    building->hexY = -2;
    EXPECT_EQ(building->key(), "4_-2");
}

TEST_F(TownRecords, PrecedenceOfEveryHeldClassOverEveryNewcomer) {
    // Winner: 'n' the newcomer, 'h' the held record.
    const std::vector<std::string> classes = {"town", "player", "world", "stronghold"};
    // Each string has one letter per newcomer, in the order of classes. For a held "player",
    // "hnhh" means that only another player record replaces it, while a plain town, a world view
    // or a stronghold leaves it in place.
    const std::map<std::string, std::string> wins = {
        {"town", "nnnn"}, {"player", "hnhh"}, {"world", "nnnn"}, {"stronghold", "hhhn"}};
    for (const auto& held : classes) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
            // A fresh pair is made for each case because update can write to the records as well
            // as choose between them.
            auto h = townOf(held), n = townOf(classes[i]);
            auto winner = h->update(n);
            EXPECT_EQ(winner, wins.at(held)[i] == 'n' ? n : h) << held << " held, " << classes[i] << " arrives";
        }
    }
    const std::vector<std::string> buildingClasses = {"plain", "player", "world", "deleted"};
    // A held deletion gives way to every newcomer, whereas a held player building stays even when
    // a deleted one arrives.
    const std::map<std::string, std::string> buildingWins = {
        {"plain", "nnnn"}, {"player", "hnhh"}, {"world", "nnnn"}, {"deleted", "nnnn"}};
    for (const auto& held : buildingClasses) {
        for (std::size_t i = 0; i < buildingClasses.size(); ++i) {
            auto h = buildingOf(held), n = buildingOf(buildingClasses[i]);
            EXPECT_EQ(h->update(n), buildingWins.at(held)[i] == 'n' ? std::shared_ptr<QVBuildingModelCommon>(n) : h)
                << held << " held, " << buildingClasses[i] << " arrives";
        }
    }
}

TEST_F(TownRecords, AWorldViewPassesItsLeagueTierToTheFullRecord) {
    auto world = QVWorldTownModel::create();
    world->leagueTier = 3;
    auto full = QVPlayerTownModel::create();
    // The call has two effects: it returns the newcomer as the winner and writes the old view's
    // tier 3 into it.
    EXPECT_EQ(world->update(full), full);
    EXPECT_EQ(full->leagueTier, 3);

    // The tier is left at its default of 0, so the newcomer's own 2 must not be overwritten.
    auto untiered = QVWorldTownModel::create();
    auto other = QVPlayerTownModel::create();
    other->leagueTier = 2;
    untiered->update(other);
    EXPECT_EQ(other->leagueTier, 2) << "tier 0 passes nothing";
}

TEST_F(TownRecords, RelationsToTheLocalPlayer) {
    localPlayer->guild = "g1";
    // One town is changed step by step, so later checks also see the fields set earlier. It is
    // still an NPC when it becomes an ally, for example.
    auto town = QVPlayerTownModel::create();
    town->playerId = "1001";
    EXPECT_TRUE(town->isActivePlayer());
    EXPECT_FALSE(town->isEnemyPlayer());
    town->playerId = "2002";
    EXPECT_TRUE(town->isEnemyPlayer());
    town->isNPC = true;
    // The owner is still "2002", so the NPC flag alone turns the answer round.
    EXPECT_FALSE(town->isEnemyPlayer());
    town->guildId = "g1";
    EXPECT_TRUE(town->isAllyPlayer());
    town->occupiedPlayerId = "1001";
    EXPECT_TRUE(town->isOccupiedByActivePlayer());
    EXPECT_EQ(town->status(), "in occupation");

    // Both ids are now empty and would compare equal, so the ally test has to rule out the empty
    // id itself.
    localPlayer->guild = "";
    town->guildId = "";
    EXPECT_FALSE(town->isAllyPlayer()) << "an empty guild is never an ally, not even of a player without one";

    // A stronghold that no guild holds is neither allied nor enemy, so one answer is not simply
    // the opposite of the other.
    struct Case {
        const char* holder;
        bool allied, enemy;
    } cases[] = {{"g1", true, false}, {"g2", false, true}, {"", false, false}};
    localPlayer->guild = "g1";
    for (const auto& c : cases) {
        auto hill = QVStrongholdModel::create();
        hill->kohOccupyingGuildId = c.holder;
        EXPECT_EQ(hill->isAlliedStronghold(), c.allied) << c.holder;
        EXPECT_EQ(hill->isEnemyStronghold(), c.enemy) << c.holder;
        EXPECT_FALSE(QVWorldTownModel::create()->isStronghold());
    }

    // The new town's player id is empty too, so comparing it with an absent player's empty id
    // would wrongly match.
    setLocalPlayerId("");
    auto unowned = QVPlayerTownModel::create();
    EXPECT_FALSE(unowned->isActivePlayer()) << "no id matches before the player record arrives";
}

TEST_F(TownRecords, WorldHexesAndTranslatedNames) {
    // Each translation differs from its key, so a text that skipped the lookup would show up as a
    // mismatch.
    translate({{"Stronghold", "Fortress"}, {"Renegade Army", "Renegades"}, {"Base %1$d", "Camp %1$d"}, {"Destroyed %1$s", "Ruined %1$s"},
               {"Homebase", "Home"}});
    QVWorldHex hex;
    hex.hexX = 3;
    hex.hexY = 4;
    hex.townId = 8;
    hex.townRadius = 2;
    // Both ids are set on purpose: the town must take the NPC's id as its owner and be marked as
    // an NPC.
    hex.npcPlayerId = "npc7";
    hex.playerId = "p9";
    hex.leagueTier = 4;
    auto town = QVWorldTownModel::initWithWorldHex(hex);
    EXPECT_EQ(town->type, 2);
    EXPECT_EQ(town->radius, 2);
    EXPECT_EQ(town->playerId, "npc7");
    EXPECT_TRUE(town->isNPC);
    // Without a display name the text is built from the "Base %1$d" pattern and the town id, which
    // gives "Camp 8".
    EXPECT_EQ(town->localizedDisplayName(), "Camp 8");
    // A display name is itself used as a translation key, so "Homebase" comes out as "Home".
    town->displayName = "Homebase";
    EXPECT_EQ(town->localizedDisplayName(), "Home");

    auto hill = QVStrongholdModel::initWithWorldHex(hex);
    EXPECT_EQ(hill->displayName, "Fortress");
    EXPECT_EQ(hill->kohOccupyingGuildName, "Renegades");
    EXPECT_TRUE(hill->isNPC) << "no guild id";
    // A guild id is enough to clear the flag, although the hex still names an NPC player.
    // Strongholds thus follow the guild where towns follow the NPC id.
    hex.guildId = "g";
    EXPECT_FALSE(QVStrongholdModel::initWithWorldHex(hex)->isNPC);

    EXPECT_EQ(town->description(), "{\nTown id 8\ntype 2\nlocation: 3, 4\n}\n");

    auto mine = QVPlayerBuildingModel::create();
    mine->buildingType = 12003;
    mine->buildingId = 77;
    mine->state = "upgrading";
    mine->upgradeRank = 2;
    mine->resourceExtractionRate = 40;
    EXPECT_EQ(mine->description(),
              "{\nBuilding type 12003\nBuilding name Iron mine\nBuilding Id 77\nstate: upgrading\nlevel: 2\nextracion rate: 40\n}\n");
    EXPECT_EQ(mine->shortDescription(), "Iron mine");
    // Destruction wraps the building's name in the translated "Destroyed %1$s" pattern.
    mine->destroyed = true;
    EXPECT_EQ(mine->shortDescription(), "Ruined Iron mine");
    ASSERT_TRUE(mine->buildingTypeStaticObject());
    EXPECT_TRUE(mine->buildingTypeStaticObject()->isHarvesting());
    const auto kept = mine->building();
    // This failed lookup by another record comes between two reads of the same row, to show that
    // it does not push the kept row out.
    EXPECT_EQ(QVPlayerBuildingModel::create()->building(), nullptr) << "type 0 has no row";
    EXPECT_EQ(mine->building(), kept) << "kept class-wide";
    XKStaticObject::clearObjectAndQueryCache();
    ASSERT_TRUE(mine->building());
    EXPECT_NE(mine->building(), kept) << "read again once the row cache was emptied";
    // The answer must follow the changed type: no row has 404, and the row kept for the old type
    // must not be returned.
    mine->buildingType = 404;
    EXPECT_FALSE(mine->building());
}

TEST_F(TownRecords, TypedRecordsDecodeWithTheirNestedRecords) {
    Value reply = decode(R"({
        "town": {"_explicitType": "QVPlayerTownModel", "town_id": 1, "player_id": "1001", "is_npc": true, "type": 2},
        "lab": {"_explicitType": "QVPlayerBuildingModel", "building_id": 9, "building_type": 12002,
                "tech_research": {"_explicitType": "QVQueuedTech", "tech_id": 2},
                "unit_production_queue": [{"_explicitType": "QVUnitQueue", "queue_id": 4, "unit_id": 1, "amount": 10}]},
        "reserves": {"_explicitType": "QVReserves", "town_id": 1, "player_id": "1001",
                     "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 5},
                               {"_explicitType": "units.PlayerUnit", "unit_id": 2, "amount": 0}]},
        "player": {"_explicitType": "QVPlayerModel", "player_id": "1001", "player_name": "Ann", "is_npc": true, "immunity_type": 2}
    })");
    auto town = reply["town"].as<std::shared_ptr<QVPlayerTownModel>>().value_or(nullptr);
    ASSERT_TRUE(town) << reply.debugDescription();
    EXPECT_TRUE(town->isNPC);

    auto lab = reply["lab"].as<std::shared_ptr<QVPlayerBuildingModel>>().value_or(nullptr);
    ASSERT_TRUE(lab);
    ASSERT_TRUE(lab->techResearch);
    EXPECT_EQ(lab->techResearch->techId, 2);
    ASSERT_EQ(lab->unitProductionQueue.size(), 1u);
    ASSERT_TRUE(lab->unitProductionQueue[0]);
    EXPECT_EQ(lab->unitProductionQueue[0]->queueId, 4);
    EXPECT_EQ(lab->unitProductionQueue[0]->amount, 10);

    auto reserves = reply["reserves"].as<std::shared_ptr<QVReserves>>().value_or(nullptr);
    ASSERT_TRUE(reserves);
    // storedUnits keeps the list as received, with the entry of amount 0, while units leaves that
    // entry out. The total is therefore 5 from a single unit.
    ASSERT_EQ(reserves->storedUnits().size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVUnit>(reserves->storedUnits()[0]));
    EXPECT_EQ(reserves->units().size(), 1u);
    EXPECT_EQ(reserves->unitTotalCount(), 5);

    auto player = reply["player"].as<std::shared_ptr<QVPlayerModel>>().value_or(nullptr);
    ASSERT_TRUE(player);
    EXPECT_EQ(player->playerID(), "1001");
    EXPECT_EQ(player->username(), "Ann");
    EXPECT_TRUE(player->isNPC);
    EXPECT_EQ(player->immunityType, 2);
    EXPECT_TRUE(RGGameInformation::isPlayerRecord(reply["player"]));
}

TEST_F(TownRecords, UnitsReservesAndTheWorldNumber) {
    // The ratio goes in before any unit is valued, since value reads the shared properties.
    // TearDown resets them for the next test.
    auto props = QVSharedGameProperties::create();
    props->ironToValueRatio = 0.1f;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);

    auto grenadier = QVUnit::initWithUnitId(9, 10);
    // Ten units at 9.99 each make 99.9, and only that product is truncated. Truncating each unit
    // first would give 90.
    EXPECT_EQ(grenadier->value(), 99) << "99.9 truncated";
    EXPECT_FLOAT_EQ(grenadier->powerConsumed(), 15.0f);
    EXPECT_EQ(grenadier->displayName(), "Grenadier");
    EXPECT_EQ(grenadier->nameAmtString(), "GRENADIER x10");
    EXPECT_EQ(grenadier->description(), "{\nunitId: 9\nname:Grenadier\namount: 10\n}");
    // An id with no row is worth 0 and does not fail.
    EXPECT_EQ(QVUnit::initWithUnitId(404, 1)->value(), 0);

    // A dictionary equals the unit when type, id and amount all match. An object equals it only by
    // identity, so a second unit with the same id and amount is not equal.
    struct Equal {
        Value other;
        bool equal;
    } cases[] = {
        {Value(platform::Dictionary{{"_explicitType", Value("units.PlayerUnit")}, {"unit_id", Value(9)}, {"amount", Value(10)}}), true},
        {Value(platform::Dictionary{{"_explicitType", Value("units.Other")}, {"unit_id", Value(9)}, {"amount", Value(10)}}), false},
        {Value(platform::Dictionary{{"_explicitType", Value("units.PlayerUnit")}, {"unit_id", Value(9)}, {"amount", Value(11)}}), false},
        {Value(std::static_pointer_cast<platform::Object>(grenadier)), true},
        {Value(std::static_pointer_cast<platform::Object>(QVUnit::initWithUnitId(9, 10))), false},
    };
    for (const auto& c : cases) EXPECT_EQ(grenadier->isEqual(c.other), c.equal) << c.other.debugDescription();

    auto reserves = QVReserves::create();
    // units drops the entry of amount 0 but does not merge entries, so the two of id 1 remain
    // separate. unitCounts does merge them: 3 + 4 = 7 under "1".
    reserves->setUnits({QVUnit::initWithUnitId(1, 3), QVUnit::initWithUnitId(1, 4), QVUnit::initWithUnitId(2, 0)});
    EXPECT_EQ(reserves->units().size(), 2u);
    EXPECT_EQ(reserves->unitCounts(), (std::map<std::string, std::int32_t>{{"1", 7}}));
    EXPECT_EQ(reserves->unitTotalCount(), 7);

    // Sums past the 32-bit range hold at its edge.
    auto many = QVReserves::create();
    // The amounts add up to 4,000,000,000, above the limit of 2,147,483,647, and would wrap in
    // plain 32-bit arithmetic.
    many->setUnits({QVUnit::initWithUnitId(9, 2000000000), QVUnit::initWithUnitId(9, 2000000000)});
    EXPECT_EQ(many->unitTotalCount(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(many->unitTotalValue(), std::numeric_limits<std::int32_t>::max());
    // Converting NaN or an out-of-range double straight to an integer is undefined in C++, so each
    // case needs an answer of its own.
    EXPECT_EQ(qvSaturatingInt32(std::nan("")), 0);
    EXPECT_EQ(qvSaturatingInt32(1e20), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(qvSaturatingInt32(-1e20), std::numeric_limits<std::int32_t>::min());

    // The number comes from names of exactly two words; one word or three give -1. A second word
    // that is not a number gives 0, and one too large stops at the 32-bit maximum.
    struct Name {
        const char* name;
        std::int32_t number;
    } names[] = {{"word 12", 12}, {"word", -1}, {"a b 12", -1}, {"word x", 0}, {"word 99999999999", 2147483647}};
    for (const auto& n : names) {
        auto world = QVWorld::create();
        world->setName(n.name);
        EXPECT_EQ(world->number, n.number) << n.name;
    }
}
