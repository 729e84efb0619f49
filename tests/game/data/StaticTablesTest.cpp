/*
 * Starts the game data loader for each test and reads its tables back as typed row objects. The
 * tests look rows up by key, id or where clause, apply a world's deltas, substitute adjusted
 * copies and fill an item's text from loot and expansion rows. Timed events depend on a timer
 * manager as well, built on the environment's clock and set as the shared one for that test. The
 * row classes are registered before the loader starts.
 */
#include <gtest/gtest.h>

#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVLootStaticObject.h"
#include "game/shell/QVGame.h"
#include "game/data/QVStaticObject.h"
#include "kit/QVTimerManager.h"
#include "services/GameDataTestSupport.h"

using namespace gamedatatest;

namespace {

class StaticTables : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test reads rows from a loader
    // that did not start.
    void SetUp() override {
        qvRegisterStaticTables();
        ASSERT_TRUE(env.loader->start());
    }
    LoaderEnvironment env;
};

// A row class that substitutes an adjusted copy of itself.
class OverriddenRow : public QVStaticObject {
    PLATFORM_CLASS(OverriddenRow)
public:
    static std::shared_ptr<OverriddenRow> create() { return std::make_shared<OverriddenRow>(); }
    // Works on a copy, so the stored row keeps its own name and a second read does not add the
    // prefix again.
    std::shared_ptr<XKStaticObject> fillWithOverrides() override {
        auto c = std::static_pointer_cast<XKStaticObject>(copy());
        c->name = "adjusted " + name;
        return c;
    }
};

}  // namespace

PLATFORM_CLASS_IMPL(OverriddenRow, QVStaticObject)

TEST_F(StaticTables, ErrorTexts) {
    auto row = QVErrorStaticObject::getErrorStaticObjectForErrorString("LEAVE_GUILD_WARNING");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title, "Leave guild?");
    EXPECT_EQ(row->action, "leave_guild/1");
    EXPECT_EQ(row->actionItemId, "7");
    EXPECT_EQ(row->button, "Leave");
    EXPECT_EQ(row->icon, "warn");
    EXPECT_EQ(QVErrorStaticObject::getErrorStaticObjectForErrorString("LEAVE_GUILD_WARNING"), row) << "one query, one object";
    EXPECT_EQ(QVErrorStaticObject::getMessageForErrorString("BATTLE_FAILURE_MAX_TOWNS"), "You own as many towns as you can.");
    // An unknown key comes back as its own title and message, so a caller still gets text to show.
    EXPECT_EQ(QVErrorStaticObject::getTitleForErrorString("NO_SUCH_REASON"), "NO_SUCH_REASON");
    EXPECT_EQ(QVErrorStaticObject::getMessageForErrorString("NO_SUCH_REASON"), "NO_SUCH_REASON");
    // A key with a quote is quoted into the query, not spliced.
    EXPECT_EQ(QVErrorStaticObject::getTitleForErrorString("IT'S_QUOTED"), "Quoted");
    // Spliced in, this key's OR clause would hold for every row and some row's title would come
    // back. As one quoted value it matches nothing, so the key itself is the answer.
    EXPECT_EQ(QVErrorStaticObject::getTitleForErrorString("X' OR '1'='1"), "X' OR '1'='1");
    auto missingIcon = QVErrorStaticObject::getErrorStaticObjectForErrorString("BATTLE_FAILURE_MAX_TOWNS");
    EXPECT_EQ(missingIcon->icon, "") << "SQL NULL reads as empty";
}

TEST_F(StaticTables, ResourceLevelsAndTownExpansion) {
    auto oil2 = QVResourceLevelStaticObject::resourceLevelWithType(1, 2);
    ASSERT_NE(oil2, nullptr);
    EXPECT_EQ(oil2->objectID, 11);
    EXPECT_EQ(oil2->displayName, "Oil field II");
    EXPECT_FLOAT_EQ(oil2->outputRate, 240.25f);
    EXPECT_TRUE(oil2->isDepletable);
    EXPECT_FLOAT_EQ(oil2->totalAmount, 5000);
    EXPECT_TRUE(oil2->isAvailable);
    EXPECT_EQ(QVResourceLevelStaticObject::resourceLevelWithType(9, 9), nullptr);
    auto broken = XKStaticObject::lookupObjectById<QVResourceLevelStaticObject>(13);
    ASSERT_NE(broken, nullptr);
    EXPECT_EQ(broken->resourceType, 0) << "-1 reads as 0";
    EXPECT_EQ(broken->outputRate, 0);
    EXPECT_FALSE(broken->isDepletable);

    // The clause is passed with its own "where" and names a column of the table.
    auto towns = XKStaticObject::getAllObjectsByClassWithWhereClause<QVTownExpansionStaticObject>("where num_towns = 3");
    ASSERT_EQ(towns.size(), 1u);
    EXPECT_EQ(towns[0]->requiredItemID, 501);
    EXPECT_EQ(towns[0]->quantityOfRequiredItem, 1);
    EXPECT_FLOAT_EQ(towns[0]->resourcePackMultiplier, 1.5f);
    EXPECT_EQ(towns[0]->name, "Third town");
    EXPECT_EQ(XKStaticObject::getAllObjectsByClass<QVTownExpansionStaticObject>().size(), 3u);
}

TEST_F(StaticTables, WorldDeltasReachTheRowClasses) {
    // Read once before the deltas, so that the second lookup also shows that a row object kept
    // from the first one is not handed out again.
    EXPECT_FLOAT_EQ(QVResourceLevelStaticObject::resourceLevelWithType(1, 1)->outputRate, 120.5f);
    env.loader->applyDeltasForWorldId(7);
    EXPECT_FLOAT_EQ(QVResourceLevelStaticObject::resourceLevelWithType(1, 1)->outputRate, 999.0f);
    EXPECT_EQ(QVErrorStaticObject::getMessageForErrorString("BATTLE_FAILURE_MAX_TOWNS"), "It's the limit of world 7.");
}

TEST_F(StaticTables, OverridesApplyToEveryRead) {
    XKGameDataLoader::registerTableName("town_expansion_override_test", OverriddenRow::staticClassInfo());
    XKStaticObject::setAllObjects(OverriddenRow::staticClassInfo(), {});
    auto base = OverriddenRow::create();
    base->objectID = 5;
    base->setName("row");
    XKStaticObject::setAllObjects(OverriddenRow::staticClassInfo(), {base});
    // Both the list read and the lookup by id, called through QVStaticObject, hand out the row's
    // fillWithOverrides() result.
    auto all = QVStaticObject::getAllObjectsByClass<OverriddenRow>();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name, "adjusted row");
    EXPECT_EQ(QVStaticObject::lookupObjectById<OverriddenRow>(5)->name, "adjusted row");
    EXPECT_EQ(base->name, "row");
}

// Events run strictly between start and end by the server clock; the current one ends first.
TEST_F(StaticTables, TimedEventsRunStrictlyInsideTheirWindow) {
    auto timers = QVTimerManager::create(env.clock);
    // The event calls take no time argument and go by this shared manager, so at() sets the moment
    // they answer for.
    QVTimerManager::setTimerManager(timers);
    auto at = [&](std::int64_t unixSeconds) { timers->updateServerTime(unixSeconds); };
    const auto lockboxes = XKStaticObject::getAllObjectsByClass<QVLockboxEventStaticObject>();
    ASSERT_EQ(lockboxes.size(), 3u);
    const auto& twoDays = lockboxes[0];
    const auto& tenHours = lockboxes[1];
    const auto& never = lockboxes[2];
    EXPECT_EQ(twoDays->lockboxId, 610);
    EXPECT_TRUE(twoDays->isLockboxCooldownCostPerHour);
    EXPECT_EQ(twoDays->tokenId, 611);
    EXPECT_EQ(tenHours->descriptionString, "Short event");

    struct Case {
        std::int64_t now;
        bool twoDaysRuns;
        // End minus now, also before the start: at 1699999999 it is 1700172800 - 1699999999 =
        // 172801. From the end on it stays 0 and does not go negative.
        double twoDaysLeft;
        std::int32_t current;  // lockbox id of the current event, 0 for none
    } cases[] = {
        {1699999999, false, 172801, 0},
        {1700000000, false, 172800, 0},  // the start second itself is outside
        {1700000001, true, 172799, 610},
        {1700060000, true, 112800, 612},  // the short one started later but ends first
        {1700086000, true, 86800, 610},   // the short one's end second
        {1700172800, false, 0, 0},
        {1800000000, false, 0, 0},
    };
    for (const auto& c : cases) {
        at(c.now);
        EXPECT_EQ(twoDays->isActiveNow(), c.twoDaysRuns) << c.now;
        EXPECT_DOUBLE_EQ(twoDays->timeLeft(), c.twoDaysLeft) << c.now;
        auto current = QVLockboxEventStaticObject::activeEvent();
        EXPECT_EQ(current ? current->lockboxId : 0, c.current) << c.now;
        EXPECT_FALSE(never->isActiveNow());
    }
    // The start second 1700000000 plus 48 hours, which are 172800 s.
    EXPECT_DOUBLE_EQ(twoDays->expireTime(), 1700172800);
    at(1700000001);
    EXPECT_DOUBLE_EQ(never->timeLeft(), 0);

    // Loot events: only available rows count, and fractional hours are kept.
    at(1700000001);
    auto loot = QVLootEventStaticObject::activeEvent();
    ASSERT_TRUE(loot);
    EXPECT_EQ(loot->eventId, 8);
    // 1.5 hours are 5400 s after a start at 1700000000. Cut to whole hours the event would end at
    // 1700003600.
    EXPECT_DOUBLE_EQ(loot->expireTime(), 1700005400);
    auto popup = loot->popupConfig();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->action, "item_store/Crate");
    EXPECT_EQ(popup->itemRewardJson, "[305, 306]");
    EXPECT_EQ(loot->dictionary().find("duration_hours")->doubleValue(), 1.5);
    // The end second is already outside the window, as for the lockboxes.
    at(1700005400);
    EXPECT_FALSE(QVLootEventStaticObject::activeEvent());
    // The manager is shared state, so it is cleared before the next test builds its own
    // environment.
    QVTimerManager::setTimerManager({});
}

// An item text's "{amount}": the item's first loot row's quantity times the player's town
// expansion multiplier, truncated.
TEST_F(StaticTables, ItemTextsTakeTheirAmountFromLootAndTownExpansion) {
    // SetUp has registered the classes already; the second call has to leave the loaded rows in
    // place, the three expansions among them.
    qvRegisterStaticTables();
    const auto expansions = XKStaticObject::getAllObjectsByClass<QVTownExpansionStaticObject>();
    ASSERT_EQ(expansions.size(), 3u);
    const auto& oneAndAHalf = expansions[1];
    ASSERT_FLOAT_EQ(oneAndAHalf->resourcePackMultiplier, 1.5f);
    const auto attack = XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootTableStaticObject>("where source_id=0");
    ASSERT_EQ(attack.size(), 1u);
    EXPECT_TRUE(attack[0]->attackerMinLevel);
    EXPECT_EQ(attack[0]->attackerMaxLevel, 30);
    EXPECT_EQ(attack[0]->buildingType, "barracks");

    // A text is changed only when it has the placeholder and an amount can be worked out; with no
    // expansion, no loot-table row or an empty loot group it comes back as it was. For item 305 a
    // quantity of 3 gives 3 x 1.5 = 4.5, cut to 4, and both placeholders in the first text take
    // it.
    struct Case {
        std::int32_t item;
        std::shared_ptr<QVTownExpansionStaticObject> expansion;
        const char* text;
        const char* expected;
    } cases[] = {
        {305, oneAndAHalf, "Gives {amount} oil, {amount} in all.", "Gives 4 oil, 4 in all."},
        {305, expansions[2], "{amount}", "6"},
        {305, nullptr, "Gives {amount} oil.", "Gives {amount} oil."},       // no expansion known yet
        {306, oneAndAHalf, "Gives {amount} oil.", "Gives {amount} oil."},   // its loot group is empty
        {999, oneAndAHalf, "Gives {amount} oil.", "Gives {amount} oil."},   // no loot-table row
        {307, oneAndAHalf, "{amount}", "2147483647"},                       // held at the integer edge
        {305, oneAndAHalf, "No placeholder", "No placeholder"},
    };
    for (const auto& c : cases) EXPECT_EQ(QVGame::resolveItemDescription(c.text, c.item, c.expansion), c.expected) << c.item;
}
