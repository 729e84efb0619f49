// Commanders: replies, deletions and their two events, owners, derived stats, fusion and bonus
// points; traits, gear and loot entries.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/model/ModelTestSupport.h"
#include "game/model/QVCommanderGear.h"
#include "game/records/QVLoot.h"

using platform::Value;
using namespace modeltest;

namespace {

// The text in extra is spliced in right after "tier" with no separator, so it has to begin with a
// comma. It may repeat a key that is already there: the stats test passes "level" and "tier" again
// and relies on the later value winning. The doubled braces are fmt escapes for plain ones.
std::string commander(std::int32_t id, std::int32_t type, std::int32_t townId, std::int32_t armyId, const std::string& extra = "",
                      const char* player = "1001") {
    return fmt::format(R"({{"_explicitType": "commanders.PlayerCommander", "id": {}, "commander_id": {}, "player_id": "{}",
                           "town_id": {}, "army_id": {}, "level": 1, "tier": 1{}}})",
                       id, type, player, townId, armyId, extra);
}

const std::string kHome = R"({"_explicitType": "QVPlayerTownModel", "town_id": 3, "player_id": "1001", "type": 2, "radius": 2})";
const std::string kArmy7 = R"({"_explicitType": "army.DeployedArmy", "army_id": 7, "town_id": 3, "player_id": "1001",
                                "has_reached_destination": true})";

// The commander events of one test, in order, by type.
class CommanderEvents : public platform::Object {
public:
    // Registers one log for both event types. The handlers share a single list of names, which is
    // what lets a test check that deletions are announced first; the two vectors of events alone
    // could not show that.
    static std::shared_ptr<CommanderEvents> listen() {
        auto log = std::make_shared<CommanderEvents>();
        auto& b = QVBroadcaster::sharedInstance();
        b.addEventListener(&CommanderEvents::onDownloaded, log, QVMsgCommandersDownloadedEvent::kType);
        b.addEventListener(&CommanderEvents::onDeleted, log, QVMsgCommandersDeletedEvent::kType);
        return log;
    }
    void onDownloaded(const std::shared_ptr<QVMsgCommandersDownloadedEvent>& e) {
        order.push_back("downloaded");
        downloaded.push_back(e);
    }
    void onDeleted(const std::shared_ptr<QVMsgCommandersDeletedEvent>& e) {
        order.push_back("deleted");
        deleted.push_back(e);
    }
    // One entry per event of either type. A test that checks the order of a later reply has to
    // clear this first, since the log-in reply adds to it too.
    std::vector<std::string> order;
    std::vector<std::shared_ptr<QVMsgCommandersDownloadedEvent>> downloaded;
    std::vector<std::shared_ptr<QVMsgCommandersDeletedEvent>> deleted;
};

class Commanders : public ModelTest {
protected:
    // Made together with the fixture, so the log is already listening when the test body sends its
    // first reply.
    std::shared_ptr<CommanderEvents> events = CommanderEvents::listen();

    // A reply through towns, armies and commanders, in the fan-out's order.
    static void reply(const std::string& json, int serviceType) {
        // Text that does not decode to a dictionary ends this helper with a failure, but the
        // calling test goes on. Towns and armies go first because a commander is attached to an
        // owner that is already live; one that names an unknown town is left without an owner.
        const Value r = decode(json);
        ASSERT_TRUE(r.isDictionary()) << json;
        QVTown::notifyDataDownloaded(r, serviceType);
        QVArmyCommon::notifyDataDownloaded(r, serviceType);
        QVCommander::notifyDataDownloaded(r, serviceType);
    }
    // The lookup needs player id and commander id together, so this finds commanders of player
    // 1001 only.
    static std::shared_ptr<QVCommander> live(std::int32_t id) { return QVCommander::commanderWithId(id, "1001"); }
    // Live commanders made straight from records (held by the test).
    static std::shared_ptr<QVCommander> made(const std::string& json) {
        // Goes straight to the live object without a reply, so no full list is applied here and
        // nothing gets deleted. The result is null when the record is refused.
        return QVCommander::updateCommanderFromModel(record<QVCommanderModel>(json));
    }
};

}  // namespace

TEST_F(Commanders, RecordsDecodeOwnIdAndDefinitionApart) {
    auto c = record<QVCommanderModel>(commander(21, 3, 0, 0, R"(, "xp": 350, "bonus_points": 7, "max_bonus_points": 120)"));
    ASSERT_TRUE(c);
    // "id" is the commander's own number and "commander_id" picks its definition. 21 and 3 differ,
    // so mixing up the two fields would show.
    EXPECT_EQ(c->commanderId, 21);
    EXPECT_EQ(c->commanderType, 3);
    EXPECT_EQ(c->xp, 350);
    // The key joins the player id and the commander's own id with an underscore: "1001" and 21
    // give "1001_21". The definition, 3, plays no part in it.
    EXPECT_EQ(c->key(), "1001_21");
    EXPECT_EQ(c->name(), "Sergeant Cole");
    EXPECT_EQ(QVCommanderModel::keyFromPlayerId("", 4), "BAD_KEY");
    // An overlong player id gives the same fixed key as an empty one. It is not cut short, which
    // could make two players' keys equal.
    EXPECT_EQ(QVCommanderModel::keyFromPlayerId(std::string(280, 'p'), 4), "BAD_KEY");
}

TEST_F(Commanders, FullListsReplaceAndDeletionsComeBeforeTheDownloadedEvent) {
    reply("{\"player_towns\": [" + kHome + "], \"player_commanders\": [" + commander(1, 1, 3, 0) + ", " + commander(2, 1, 3, 0) + "]}",
          qvservicetype::kLoadGame);
    // Both commanders stay held until the end of the test. The later checks that live() returns
    // null therefore prove that they were removed from the lookup, and not just that the last
    // pointer to them went away.
    auto first = live(1), second = live(2);
    ASSERT_TRUE(first && second);
    // One reply makes one event for the whole list, not one per commander.
    ASSERT_EQ(events->downloaded.size(), 1u);
    EXPECT_EQ(events->downloaded[0]->commanders().size(), 2u);

    // An ordinary reply without commanders deletes nothing; a list that is no list deletes nothing.
    reply("{}", 0);
    reply(R"({"player_commanders": "unreadable"})", qvservicetype::kPlayerSync);
    EXPECT_TRUE(live(1) && live(2));

    // Only deletions: the deleted event, then a downloaded event with no commanders.
    events->order.clear();
    // The deletion record carries just the id and the player id, the two parts of the key.
    reply(R"({"deleted_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 2, "player_id": "1001"}]})", 0);
    EXPECT_EQ(events->order, (std::vector<std::string>{"deleted", "downloaded"}));
    EXPECT_FALSE(live(2));
    ASSERT_EQ(events->deleted.back()->commanders().size(), 1u);
    // The downloaded event is sent even with nothing in it, so a listener has to cope with an
    // empty list.
    EXPECT_TRUE(events->downloaded.back()->commanders().empty());

    // A load-game reply without commanders deletes every live commander.
    reply("{\"player_towns\": [" + kHome + "]}", qvservicetype::kLoadGame);
    EXPECT_FALSE(live(1));
    // Deleting a commander also takes it out of its owner's list; otherwise the town would go on
    // showing commanders that no lookup finds.
    EXPECT_TRUE(localPlayer->hometown()->commanders().empty());
}

TEST_F(Commanders, RecordsWithoutAPlayerIdAreRefused) {
    // The key for an empty player id is the constant BAD_KEY, which holds no commander id, so two
    // records like these would collide under it.
    auto one = made(commander(1, 1, 0, 0, "", ""));
    auto two = made(commander(2, 1, 0, 0, "", ""));
    EXPECT_FALSE(one);
    EXPECT_FALSE(two);
}

TEST_F(Commanders, TownsComeBeforeArmiesAsOwners) {
    // The town and the army have to be live before the commander reply below, because that reply
    // names army 7 by id alone.
    reply("{\"player_towns\": [" + kHome + "], \"player_deployed_armies\": [" + kArmy7 + "]}", qvservicetype::kLoadGame);
    auto home = localPlayer->hometown();
    auto army = QVArmyCommon::armyFromId(7);
    ASSERT_TRUE(home && army);

    // A town id of 0 means no town, which leaves army 7 as the owner. The link is checked from
    // both ends, since commander and army each know the other.
    reply("{\"player_commander\": " + commander(1, 1, 0, 7) + "}", 0);
    auto c = live(1);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->owner(), army);
    EXPECT_EQ(army->commander(), c);

    // Moving to town 3 releases the army.
    reply("{\"player_commander\": " + commander(1, 1, 3, 7) + "}", 0);
    // The record still names army 7 as well as town 3. With both present the town wins, and the
    // army must let go of the commander.
    EXPECT_EQ(c->owner(), home);
    EXPECT_FALSE(army->commander());
    ASSERT_EQ(home->commanders().size(), 1u);
    EXPECT_EQ(c->originTownName(), home->displayName());

    // A town that is not live yet releases the old owner; deleting the commander releases it too.
    reply("{\"player_commander\": " + commander(1, 1, 99, 0) + "}", 0);
    EXPECT_FALSE(c->owner());
    EXPECT_TRUE(home->commanders().empty());
    EXPECT_EQ(c->originTownName(), "");
}

TEST_F(Commanders, StatsComeFromTheTablesAndSortOrderFromLevelExperienceAndName) {
    // Level 3 of commander type 2, tier 2: level rows total 100·x·(x-1), tier rows of the game.
    auto c = made(commander(1, 2, 0, 0, R"(, "level": 3, "tier": 2, "xp": 700)"));
    ASSERT_TRUE(c);
    // By the formula level 3 starts at 100·3·2 = 600 experience, so 700 is 100 past it.
    EXPECT_EQ(c->xpSinceLastLevelUp(), 100);
    EXPECT_EQ(c->xpForThisLevel(), 600);
    EXPECT_EQ(c->maxLevel(), 20);
    EXPECT_EQ(c->maxEnergy(), 100);
    EXPECT_FALSE(c->isMaxTier());
    EXPECT_EQ(c->imagePath(), "images/Commanders/captain_vale.png");
    auto top = made(commander(2, 2, 0, 0, R"(, "tier": 3)"));
    EXPECT_TRUE(top->isMaxTier());
    // No definition has type 77. The commander is still made, and the values from the tables come
    // out as 0.
    auto noRow = made(commander(3, 77, 0, 0));
    EXPECT_EQ(noRow->maxLevel(), 0);
    EXPECT_EQ(noRow->damage(), 0);

    auto a = made(commander(10, 1, 0, 0));  // General Hart
    auto b = made(commander(11, 3, 0, 0));  // Sergeant Cole
    // Both are level 1 with no experience given, so the name decides: General Hart sorts before
    // Sergeant Cole. A result of -1 puts the first argument first.
    EXPECT_EQ(QVCommander::commanderCompare(a, b), -1);
    EXPECT_EQ(QVCommander::commanderCompare(b, a), 1);
    EXPECT_EQ(QVCommander::commanderCompare(c, a), -1) << "the higher level first";
}

TEST_F(Commanders, FusionCandidates) {
    auto a = made(commander(1, 1, 0, 0));
    auto b = made(commander(2, 1, 0, 0));
    auto lone = made(commander(3, 2, 0, 0));
    auto top = made(commander(4, 1, 0, 0, R"(, "tier": 3)"));
    // Commanders a and b share type 1 and tier 1. The lone one is the only type 2, and the top one
    // has type 1 but tier 3, so neither has a partner. Without a chosen commander the result is
    // every one that has a partner, in the order of the input.
    EXPECT_EQ(QVCommander::findCommandersForFusion({a, lone, b, top}, nullptr), (std::vector<std::shared_ptr<QVCommander>>{a, b}));
    // With a chosen commander the result is its possible partners, without the commander itself.
    EXPECT_EQ(QVCommander::findCommandersForFusion({a, lone, b, top}, a), (std::vector<std::shared_ptr<QVCommander>>{b}));
}

TEST_F(Commanders, BonusPointsWhenSacrificedAndRoundedUpToTen) {
    auto props = std::make_shared<QVSharedGameProperties>();
    props->commanderEnhanceBonusPointsMaxLevel = 10;
    props->commanderEnhanceBonusPointsCurrentLevel = 5;
    props->commanderEnhanceBonusPointsScalar = 0.5f;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    // Type 1 at tier 2 has max level 20.
    auto c = made(commander(1, 1, 0, 0, R"(, "level": 3, "tier": 2, "bonus_points": 7)"));
    // The parts are 10 × 20 for the maximum level, 5 × 3 for the current level and 0.5 × 7 = 3.5
    // for the bonus points, which counts as 4. The sum of 219 is then rounded up to the next ten.
    EXPECT_EQ(c->bonusPointsWhenSacrificed(), 220);  // 200 + 15 + 4 = 219
    // Multiples of ten stay as they are, and a negative number gives 0 instead of a negative
    // multiple.
    for (auto [n, up] : std::vector<std::pair<int, int>>{{0, 0}, {1, 10}, {10, 10}, {11, 20}, {-5, 0}})
        EXPECT_EQ(QVCommander::roundUpBonusPointsToTen(n), up) << n;
}

TEST_F(Commanders, TraitPercentsAndTexts) {
    auto trait = [](std::int32_t max, std::int32_t increment, std::int32_t bp) {
        return QVCommanderTrait::initWithCommanderId(1, bp, max, "Infantry deal $% more", "damage", 1, 5, increment, 10, true);
    };
    // The values fit one percent for every 1000 / (4 + 1) = 200 bonus points on top of the
    // starting 5: 200 points give 6 and 999 give 5 + 4 = 9. At the cap of 1000 the final 10 comes
    // on top: 5 + 5 + 10 = 20.
    for (auto [bp, percent] : std::vector<std::pair<int, float>>{{0, 5}, {200, 6}, {999, 9}, {1000, 20}}) {
        EXPECT_EQ(trait(1000, 4, bp)->percentBoost, percent) << bp;
    }
    EXPECT_EQ(trait(1000, 4, 1000)->descriptionString, "Infantry deal 20% more");
    EXPECT_EQ(trait(1000, 4, 0)->key, "damage1");
    // Without a positive step the percent stays at its start (plus the final one at the cap).
    EXPECT_EQ(trait(0, 4, 0)->percentBoost, 15);
    // An increment of -1 makes the divisor 0, so there is no step to count. Half way to the cap
    // the percent is still 5, and at the cap only the final 10 is added.
    EXPECT_EQ(trait(1000, -1, 500)->percentBoost, 5);
    EXPECT_EQ(trait(1000, -1, 1000)->percentBoost, 15);
    // -100 lies below the cap of -50, so the final percent is not added. With a cap of 0, as
    // above, 0 points already reach it.
    EXPECT_EQ(trait(-50, 4, -100)->percentBoost, 5);

    // A live commander's trait texts come from the trait row at its bonus points.
    auto c = made(commander(1, 2, 0, 0, R"(, "bonus_points": 80)"));
    EXPECT_EQ(c->traitDescriptions(), (std::vector<std::string>{"Vehicles deal 31% more damage"}));
}

TEST_F(Commanders, GearBoostsFromRankElseLevel) {
    auto gear = [](std::int32_t id, std::int32_t level, std::int32_t rank) {
        auto g = QVCommanderGear::create();
        g->commanderGearId = id;
        g->level = level;
        g->rank = rank;
        return g;
    };
    // Helmet: level rows boost damage 5·level, rank rows 10·rank.
    EXPECT_EQ(gear(1, 3, 0)->damageBoost(), 15);
    EXPECT_EQ(gear(1, 3, 2)->damageBoost(), 20);
    EXPECT_EQ(gear(1, 3, 2)->healthBoost(), 20);
    EXPECT_EQ(gear(2, 2, 0)->leadershipBoost(), 4);
    // Level 0 and rank 0 mean the gear is not owned, so there is no row and no boost.
    EXPECT_EQ(gear(1, 0, 0)->damageBoost(), 0);
    EXPECT_EQ(gear(1, 3, 2)->description(), gear(1, 3, 2)->commanderGearRank()->description());
    EXPECT_EQ(gear(1, 3, 0)->description(), gear(1, 3, 0)->commanderGearLevel()->description());
    // With neither level nor rank the text falls back on the gear's name, and for an id without a
    // definition on question marks.
    EXPECT_EQ(gear(2, 0, 0)->description(), "Field boots not owned");
    EXPECT_EQ(gear(99, 0, 0)->description(), "???");
    EXPECT_EQ(gear(1, 3, 2)->levelOrRank(), 2);
}

TEST_F(Commanders, LootEntriesDecodeTheItemIdFromLootId) {
    auto loot = record<QVLoot>(R"({"_explicitType": "loot.Loot", "id": 10046, "loot_id": 1105, "loot_type": "item",
                                   "loot_group_id": 3, "quantity": 2, "loot_weight": 40, "tag": "Rare", "is_available": true})");
    ASSERT_TRUE(loot);
    EXPECT_EQ(loot->key(), "10046_1105");
    // The names cross over here: lootType is the number from "loot_id", while the text in
    // "loot_type" ends up in lootCategory.
    EXPECT_EQ(loot->lootType, 1105);
    EXPECT_EQ(loot->lootCategory, "item");
    EXPECT_EQ(loot->lootGroupId, 3);
    EXPECT_EQ(loot->quantity, 2);
    EXPECT_EQ(loot->lootWeight, 40);
    EXPECT_EQ(loot->tag, "Rare");
    EXPECT_TRUE(loot->isAvailable);
    // There is no item row for 1105. The lookup then gives null and the display name is empty, so
    // callers must check the pointer before using it.
    EXPECT_FALSE(loot->itemStaticObject());
    EXPECT_EQ(loot->displayName(), "");
    loot->lootType = 101;
    ASSERT_TRUE(loot->itemStaticObject()) << "a missing row is looked up again";
    EXPECT_EQ(loot->displayName(), loot->itemStaticObject()->displayName);
}
