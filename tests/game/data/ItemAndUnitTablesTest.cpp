/*
 * Pins how item, unit, tech, buff, level and loot rows behave when read from a fixture of edge
 * cases: text turned into numbers, time windows, prices, and lists derived from many rows. The
 * ItemTables tests share a fixture with a started loader; they look rows up by id, set the clock
 * or the player where an answer depends on it, and ask the getters again. The last test does
 * without that fixture because it has to ask before the database is open. The expected numbers
 * come from the fixture's SQL, so the two have to change together.
 */
#include <gtest/gtest.h>

#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVUnitStaticObject.h"
#include "services/XKLocalizer.h"

using namespace gametables;

namespace {

using Items = QVItemStaticObject;

// Null when no row has the id, so callers that dereference the result straight away rely on the
// fixture having that row. After a reload it gives the new object, as
// CommanderListsFollowTheRowCache checks.
std::shared_ptr<Items> item(std::int32_t id) { return XKStaticObject::lookupObjectById<Items>(id); }

// Keeps the order of the rows, so comparing the result with a list of ids checks the sort as well
// as the contents.
std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<Items>>& rows) {
    std::vector<std::int32_t> out;
    for (const auto& r : rows) out.push_back(r->objectID);
    return out;
}

class ItemTables : public TablesTest {};

}  // namespace

TEST_F(ItemTables, CategoriesAndTheirNames) {
    auto teleport = item(1);
    ASSERT_TRUE(teleport);
    EXPECT_EQ(teleport->category(), 9) << "an outpost teleport is used as a player consumable";
    EXPECT_TRUE(teleport->isPlayerConsumable());
    EXPECT_TRUE(teleport->isCrate());
    EXPECT_FALSE(teleport->isOutpostTeleport());
    EXPECT_EQ(teleport->categoryName(), "outpostteleport");
    EXPECT_EQ(teleport->itemId, 1);
    EXPECT_TRUE(item(3)->isMilitary());
    EXPECT_FALSE(item(3)->isCrate());

    struct Conversion {
        std::string text;
        std::int32_t number;
    };
    for (const auto& c : std::vector<Conversion>{{"military", 1}, {"lockbox", 11}, {"outpostteleport", 9}, {"Military", 0},
                                                 {"", 0}, {"speedup", 4}})
        EXPECT_EQ(Items::categoryFromString(c.text), c.number) << c.text;
    // The two directions aren't inverses. "outpostteleport" goes to 9, but 9 comes back as
    // "playerconsumable" and it's 10 that comes back as "outpostteleport", so a category sent
    // through both may not survive.
    EXPECT_EQ(Items::stringFromCategory(10), "outpostteleport");
    EXPECT_EQ(Items::stringFromCategory(9), "playerconsumable");
    EXPECT_EQ(Items::stringFromCategory(12), "unknown");
    EXPECT_EQ(Items::stringFromCategory(-1), "unknown");
    EXPECT_EQ(Items::speedupActionFromString("armytravel"), 7);
    EXPECT_EQ(Items::speedupActionFromString("Research"), 0);
    EXPECT_EQ(Items::stringFromSpeedupAction(8), "none");
    EXPECT_EQ(Items::speedupTypeFromString("percentage"), 2);
    EXPECT_EQ(Items::stringFromSpeedupType(3), "none");

    auto& localizer = *XKLocalizer::sharedInstance();
    EXPECT_EQ(Items::getCategoryDisplayName("lockbox"), localizer.localizeString("ITEMS"));
    EXPECT_EQ(Items::getCategoryDisplayName("commanderconsumable"), localizer.localizeString("MILITARY"));
    EXPECT_EQ(Items::getCategoryDisplayName("LOCKBOX"), "???");
    EXPECT_EQ(Items::getStoreCategories(), (std::vector<std::string>{"special", "military", "speedup", "resource", "items"}));

    EXPECT_EQ(item(3)->description(), "{ 3\tmilitary\tOn sale }\n");
    EXPECT_EQ(item(3)->imagePath(), "images/Items/.png");
    EXPECT_LT(item(3)->displayCompare(*item(4)), 0);
    EXPECT_GT(item(2)->displayCompare(*item(1)), 0) << "equal order: by id";
    EXPECT_EQ(item(2)->displayCompare(*item(2)), 0);
    EXPECT_EQ(item(40)->itemDescription(), "Gives {amount} shields.") << "no loot row fills the amount";
    EXPECT_EQ(item(40)->nonlocalizedName(), "base");
}

// Windows are open strictly between their ends, by the server clock at each call.
TEST_F(ItemTables, LimitedWindowsAndSales) {
    auto limited = item(2);  // from 1000 for one hour; expires after 5000
    // The window runs from 1000 to 1000 + 3600 = 4600 with both ends shut out, so 1000 and 4600
    // themselves are unavailable. The time left counts to the end even before the start (4600 -
    // 999 = 3601) and stops at 0 rather than going negative: 5000 gives 0, not -400. Expiry is a
    // separate date and also strict: at 5000 the item hasn't expired, at 5001 it has.
    struct Case {
        std::int64_t now;
        bool available;
        double left;
        bool expired;
    } cases[] = {
        {999, false, 3601, false}, {1000, false, 3600, false}, {1001, true, 3599, false},
        {4599, true, 1, false},    {4600, false, 0, false},    {5000, false, 0, false}, {5001, false, 0, true},
    };
    for (const auto& c : cases) {
        at(c.now);
        EXPECT_EQ(limited->isLimitedItemAvailableNow(), c.available) << c.now;
        EXPECT_DOUBLE_EQ(limited->limitedTimeLeft(), c.left) << c.now;
        EXPECT_EQ(limited->isExpired(), c.expired) << c.now;
    }
    EXPECT_DOUBLE_EQ(limited->limitedTimeExpireDate(), 4600);
    at(999999999999);
    EXPECT_FALSE(item(1)->isExpired()) << "expiration 0 never expires";

    // 700 000 hours are 2 520 000 000 seconds, past 32 bits.
    auto longOne = item(4);
    // Later than 2147483647, the largest signed 32-bit value, so the clock is tested past that
    // limit as well. The window began at 3920000000 - 2520000000 = 1400000000 and is still open.
    at(3000000000);
    EXPECT_TRUE(longOne->isLimitedItemAvailableNow());
    EXPECT_DOUBLE_EQ(longOne->limitedTimeExpireDate(), 3920000000.0);
    EXPECT_EQ(longOne->goldCost(), 1);
    EXPECT_DOUBLE_EQ(longOne->saleTimeExpireDate(), 3920000000.0);

    auto onSale = item(3);  // sales: 30 gold from 1000, 20 gold from 1500, two hours each
    // The first sale runs from 1000 to 8200, the second from 1500 to 8700. At 1600 the first has
    // 8200 - 1600 = 6600 seconds left. At 8200 it has just closed, so the second takes over with
    // 8700 - 8200 = 500. Outside both, the item costs its full 100, and the time left and the end
    // are both 0.
    struct SaleCase {
        std::int64_t now;
        std::int32_t gold;
        double left;
        double expires;
    } sales[] = {
        {1000, 100, 0, 0},       // the opening second is outside
        {1600, 30, 6600, 8200},  // both run: the first row prices it
        {8200, 20, 500, 8700},
        {8700, 100, 0, 0},
    };
    for (const auto& c : sales) {
        at(c.now);
        EXPECT_EQ(onSale->goldCost(), c.gold) << c.now;
        EXPECT_EQ(onSale->isOnSaleNow(), c.gold != 100) << c.now;
        EXPECT_DOUBLE_EQ(onSale->saleTimeLeft(), c.left) << c.now;
        EXPECT_DOUBLE_EQ(onSale->saleTimeExpireDate(), c.expires) << c.now;
    }
}

TEST_F(ItemTables, SpeedupMaps) {
    const auto& actions = Items::speedUpActionTypes();
    EXPECT_EQ(actions.size(), 4u);
    EXPECT_EQ(actions.at("10"), (std::vector<std::string>{"construct", "repair"}));
    EXPECT_EQ(actions.at("12"), (std::vector<std::string>{"unittrain"}));
    const auto& categories = Items::speedUpBuildingCategories();
    EXPECT_EQ(categories.at("10"), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(categories.at("11"), (std::vector<std::string>{""})) << "\"[]\" keeps one empty entry";
    EXPECT_EQ(categories.count("12"), 0u);
    EXPECT_EQ(&Items::speedUpActionTypes(), &actions) << "the same map on every call";

    // Category 0 asks without naming a building category, so {1, 0} finds type 1 and {6, 0} finds
    // type 2. A category that is named has to be listed by an item with that action: {1, 2}
    // succeeds and {1, 3} gives 0. A type of 0 means that nothing was found.
    struct Case {
        std::int32_t action, category, type;
    } cases[] = {
        {1, 1, 1}, {1, 2, 1}, {1, 3, 0}, {1, 0, 1},
        {2, 1, 1}, {2, 2, 2},  // two items serve repair of category 2: the later id wins
        {6, 0, 2}, {6, 5, 0},  // research lists only the empty entry
        {5, 0, 0}, {5, 1, 0},  // training names no categories: nothing to look up
        {7, 0, 0}, {9, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Items::speedUpTypeForSpeedupAction(c.action, c.category), c.type) << c.action << " " << c.category;
    EXPECT_EQ(Items::speedUpTypeForSpeedupAction(1), 1);
}

TEST_F(ItemTables, CommanderListsFollowTheRowCache) {
    EXPECT_EQ(ids(Items::cmdrXPBoosts()), (std::vector<std::int32_t>{21, 20}));
    EXPECT_EQ(ids(Items::cmdrEnergyBoosts()), (std::vector<std::int32_t>{21}));
    EXPECT_EQ(ids(Items::cmdrStarBoosts()), (std::vector<std::int32_t>{22}));
    EXPECT_EQ(ids(Items::baseConsumableItems()), (std::vector<std::int32_t>{40}));
    // Holding the old row keeps its memory in use, so the fresh row can't land at the same
    // address; without that, the pointer comparison below could fail by chance.
    auto before = Items::cmdrXPBoosts().front();
    // Replacing the rows (here by a world's deltas) empties the row cache; the lists follow.
    env.loader->applyDeltasForWorldId(7);
    auto after = Items::cmdrXPBoosts().front();
    EXPECT_NE(after, before);
    EXPECT_EQ(after, item(21));
}

TEST_F(ItemTables, PossessionNeedsAnAvailableItem) {
    EXPECT_FALSE(item(31)->isPossessedOrInStore()) << "no local player";
    auto p = installPlayer();
    // Type 32 is owned with quantity 0, which doesn't count as having it. Type 31 comes twice, as
    // 2 and 9, so one type may be spread over several records. Type 30 shows that owning some
    // doesn't help an unavailable item.
    for (auto [type, quantity] : {std::pair{30, 5}, {31, 2}, {32, 0}, {31, 9}}) {
        auto owned = QVItem::create();
        owned->itemType = type;
        owned->quantity = quantity;
        p->owned.push_back(owned);
    }
    EXPECT_FALSE(item(30)->isPossessedOrInStore()) << "unavailable, though owned and in the store";
    EXPECT_TRUE(item(31)->isPossessedOrInStore());
    EXPECT_FALSE(item(32)->isPossessedOrInStore());
    EXPECT_TRUE(item(1)->isPossessedOrInStore()) << "in the store";
    EXPECT_FALSE(item(20)->isPossessedOrInStore());
}

TEST_F(ItemTables, PriceTables) {
    // A band includes its upper end: 60 minutes still costs 5, and 61 already falls in the next
    // one, which reaches to 120. Gold 0 stands for no row found, as for 0 minutes, a negative
    // time, or 201, beyond the last band.
    struct Band {
        std::int32_t minutes, gold;
    } bands[] = {{60, 5}, {61, 10}, {110, 10}, {150, 99}, {1, 5}, {0, 0}, {201, 0}, {-5, 0}};
    for (const auto& b : bands) {
        auto row = QVInstantSpeedupCostStaticObject::lookupObjectByTime(b.minutes);
        EXPECT_EQ(row ? row->goldCost : 0, b.gold) << b.minutes;
    }
    EXPECT_EQ(QVInstantSpeedupCostStaticObject::lookupObjectByTime(61)->dictionary().find("max_cost")->intValue(), 120);

    EXPECT_TRUE(QVItemQuantityPriceStaticObject::isItemAvailableAtQuantity(101, 4));
    EXPECT_FALSE(QVItemQuantityPriceStaticObject::isItemAvailableAtQuantity(101, 5));
    auto prices = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemQuantityPriceStaticObject>("order by current_quantity");
    ASSERT_EQ(prices.size(), 5u);
    auto needs = prices[0]->itemRequirement();
    ASSERT_TRUE(needs);
    EXPECT_EQ(needs->find("611")->intValue(), 2);
    for (std::size_t i = 1; i < 5; ++i) EXPECT_FALSE(prices[i]->itemRequirement()) << "a list, bad JSON, NULL, empty: row " << i;
    EXPECT_DOUBLE_EQ(prices[0]->dictionary().find("iron_cost")->doubleValue(), 10);

    at(1600);
    auto sale = XKStaticObject::lookupObjectById<QVItemSaleStaticObject>(1);
    EXPECT_EQ(sale->dictionary().find("sale_gold_cost")->intValue(), 30);
}

TEST_F(ItemTables, UnitsWithBuffsAndTuning) {
    auto heavy = QVStaticObject::lookupObjectById<QVUnitStaticObject>(1);
    ASSERT_TRUE(heavy);
    EXPECT_FLOAT_EQ(heavy->ironCost(), 105) << "no player: multiplier 1";
    auto p = installPlayer();
    p->training = 0.9f;
    p->fuel = 0.5f;
    EXPECT_FLOAT_EQ(heavy->ironCost(), 94.5f) << "unrounded";
    EXPECT_FLOAT_EQ(heavy->oilCost(), 9);
    EXPECT_FLOAT_EQ(heavy->powerCost(), 18);
    EXPECT_FLOAT_EQ(heavy->powerConsumed(), 1);
    EXPECT_EQ(heavy->displayName, "Heavy");

    EXPECT_EQ(heavy->payload, "{}");
    EXPECT_EQ(heavy->explosionOffset, "[]");
    // An empty container and a null one mean different things: "{}" and "[]" parse to empty ones,
    // while text that isn't JSON, or JSON of the wrong kind, leaves null. Code that reads these
    // members has to test the pointer first.
    ASSERT_TRUE(heavy->payloadAsDictionary && heavy->explosionOffsetAsArray);
    EXPECT_TRUE(heavy->payloadAsDictionary->empty());
    EXPECT_TRUE(heavy->explosionOffsetAsArray->empty());
    EXPECT_FALSE(heavy->launchFramesAsArray) << "not JSON";
    auto light = QVStaticObject::lookupObjectById<QVUnitStaticObject>(2);
    EXPECT_EQ(light->launchFramesAsArray->size(), 2u);
    EXPECT_EQ(light->payloadAsDictionary->find("a")->intValue(), 1);
    auto odd = QVStaticObject::lookupObjectById<QVUnitStaticObject>(3);
    EXPECT_FALSE(odd->explosionOffsetAsArray) << "an object where a list belongs";
    EXPECT_FALSE(odd->payloadAsDictionary) << "a list where an object belongs";

    EXPECT_EQ(QVUnitStaticObject::slowestUnit(), heavy);
    EXPECT_EQ(QVUnitStaticObject::fastestUnit(), light);
    EXPECT_EQ(QVUnitStaticObject::unitTypesAmount(), 2);
    // The first flag means attacking and the second walking; both together give AttackWalk and
    // neither gives Idle. The frame is multiplied by ten and padded to four digits, so 3 becomes
    // 0030 and 12 becomes 0120.
    EXPECT_EQ(heavy->textureNameForAttack(false, true, 3), "heavy_E_Walk_0030");
    EXPECT_EQ(heavy->textureNameForAttack(true, true, 0), "heavy_E_AttackWalk_0000");
    EXPECT_EQ(heavy->textureNameForAttack(true, false, 12), "heavy_E_Attack_0120");
    EXPECT_EQ(heavy->textureNameForAttack(false, false, 1), "heavy_E_Idle_0010");
    EXPECT_EQ(heavy->textureNameForShadow(), "heavy_E_Shadow");
    EXPECT_EQ(heavy->imagePath(), "images/Units/heavy.png");

    auto properties = QVSharedGameProperties::create();
    properties->unitTravelSpeedScalar = 2;
    properties->ironToValueRatio = 0.5f;
    properties->oilToValueRatio = 0.25f;
    properties->powerToValueRatio = 1.5f;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(properties);
    EXPECT_FLOAT_EQ(heavy->travelMoveSpeed(), 3);
    // That is 52.5 + 2.5 + 30 = 85. The player installed above still has a training multiplier of
    // 0.9, so a value built on the buffed costs would come out at 76.5.
    EXPECT_FLOAT_EQ(heavy->unitValue(), 105 * 0.5f + 10 * 0.25f + 20 * 1.5f) << "raw costs, not buffed";
    // The shared properties are global and TearDown doesn't touch them, so without this the scalar
    // and the ratios would carry over into later tests.
    QVSharedGameProperties::resetSharedInstance();

    // Three units of types 2, 2 and 0 count one type.
    std::vector<std::shared_ptr<XKStaticObject>> preset;
    for (std::int32_t type : {2, 2, 0}) {
        auto u = QVUnitStaticObject::create();
        u->unitTypeId = type;
        preset.push_back(u);
    }
    XKStaticObject::setAllObjects(QVUnitStaticObject::staticClassInfo(), preset);
    EXPECT_EQ(QVUnitStaticObject::unitTypesAmount(), 1);
    XKStaticObject::setAllObjects(QVUnitStaticObject::staticClassInfo(), {});
}

TEST_F(ItemTables, BuffsAndTheirRequirements) {
    auto buff = [](std::int32_t id) { return XKStaticObject::lookupObjectById<QVBuffStaticObject>(id); };
    struct Case {
        std::int32_t id;
        double ratio;
        std::int32_t effect;
        bool guild, permanent;
    } cases[] = {
        {1, 0.15, 2, true, false},
        {2, -0.15, 0, false, true},  // unknown effect; "Guild" is not "guild"; no duration
        {3, -0.15, 11, false, true},  // "percentincrease" is not "PercentIncrease"
        {4, -0.15, 9, false, false},  // no value type
    };
    // A value type that is wrongly cased or absent, as in buffs 3 and 4, gives -0.15 where buff 1
    // gives 0.15. The size stays right and only the sign turns, with no error to show it.
    for (const auto& c : cases) {
        auto b = buff(c.id);
        ASSERT_TRUE(b) << c.id;
        EXPECT_DOUBLE_EQ(b->ratioIncrease(), c.ratio) << c.id;
        EXPECT_EQ(b->effectType, c.effect) << c.id;
        EXPECT_EQ(b->isGuildBuff, c.guild) << c.id;
        EXPECT_EQ(b->isPermanentBuff, c.permanent) << c.id;
    }
    // Buff 4: unit type 3 and iron.
    EXPECT_TRUE(buff(4)->appliesToUnitId(1));
    EXPECT_FALSE(buff(4)->appliesToUnitId(2));
    EXPECT_FALSE(buff(4)->appliesToUnitId(99)) << "no unit row: type 0";
    EXPECT_TRUE(buff(4)->appliesToResource(1));
    EXPECT_FALSE(buff(4)->appliesToResource(2));
    // Buff 1: unit 2, and a requirement of an unknown kind that holds for everything.
    EXPECT_TRUE(buff(1)->appliesToUnitId(2));
    EXPECT_FALSE(buff(1)->appliesToUnitId(1));
    EXPECT_TRUE(buff(1)->appliesToResource(5));
    EXPECT_TRUE(buff(3)->appliesToUnitId(1) && buff(3)->appliesToResource(7)) << "no requirements";

    auto tree = XKStaticObject::lookupObjectById<QVTechTreeStaticObject>(3);
    ASSERT_TRUE(tree);
    auto d = tree->dictionary();
    EXPECT_EQ(d.find("tech_id")->intValue(), 3);
    EXPECT_EQ(d.find("dependent_tech_id")->intValue(), 2);
    auto tech = XKStaticObject::lookupObjectById<QVTechStaticObject>(2);
    EXPECT_EQ(tech->typeId, 2);
    EXPECT_FLOAT_EQ(tech->buffPercent, 0.15f);
    EXPECT_EQ(tech->imagePath(), "images/Techs/armor_plating.png");
    EXPECT_EQ(tech->key().intValue(), 2);

    EXPECT_EQ(QVPlayerLevelStaticObject::maxLevel(), 50) << "rows out of order";
    EXPECT_EQ(XKStaticObject::lookupObjectById<QVPlayerLevelStaticObject>(50)->dictionary().find("exp_total")->intValue(), 122500);
}

TEST_F(ItemTables, LootRarityAndSources) {
    auto& localizer = *XKLocalizer::sharedInstance();
    EXPECT_EQ(QVLootStaticObject::nameFromRarity("Rare"), localizer.localizeString("RARE"));
    EXPECT_EQ(QVLootStaticObject::nameFromRarity("rare"), "???");
    EXPECT_EQ(QVLootStaticObject::nameFromRarity(""), "???");
    EXPECT_EQ(QVLootStaticObject::colorFromRarity(""), (platform::Color{1, 1, 1, 1}));
    // Each channel is the byte divided by 256, not 255: 0xF1 is 241, and 241 / 256 = 0.94140625.
    // Such fractions are exact in binary, so EXPECT_EQ needs no tolerance.
    EXPECT_EQ(QVLootStaticObject::colorFromRarity("Rare"), (platform::Color{0xF1 / 256.0, 0xC4 / 256.0, 0x28 / 256.0, 1}));
    EXPECT_EQ(QVLootStaticObject::colorFromRarity("Common"), (platform::Color{0x77 / 256.0, 0xD3 / 256.0, 0x3F / 256.0, 1}));

    EXPECT_TRUE(QVLootStaticObject::getAllWithLootGroupId(999).empty());
    auto prizes = QVLootStaticObject::getAllWithLootGroupId(41);
    ASSERT_EQ(prizes.size(), 4u);
    EXPECT_EQ(prizes[3]->rarity(), "Epic");
    EXPECT_EQ(prizes[0]->dictionary().find("loot_type")->string(), "item");

    auto sources = QVLootTableStaticObject::getAllFromSourceItem(*item(3));
    ASSERT_EQ(sources.size(), 2u);
    EXPECT_TRUE(sources[0]->attackerMinLevel) << "7 read as a flag";
    // Kept in a variable because find returns a pointer that is used in later statements; the
    // chained calls elsewhere get by without one since a temporary lasts to the end of its full
    // expression.
    const auto written = sources[0]->dictionary();
    const platform::Value* flag = written.find("attacker_min_level");
    ASSERT_TRUE(flag && flag->isBool());
    EXPECT_TRUE(flag->boolValue());

    auto lockbox = Items::create();
    lockbox->itemId = 610;
    auto table = lockbox->lockboxLootTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->lootGroupId, 41) << "the row without tokens";
    auto group = XKStaticObject::lookupObjectById<QVLootGroupStaticObject>(43);
    ASSERT_TRUE(group);
    EXPECT_TRUE(group->probabilityDivisor);
    EXPECT_TRUE(group->dictionary().find("probability_divisor")->isBool());
}

// Lists and maps asked for before a database is open are built once one is.
TEST(ItemTablesBeforeOpening, DerivedValuesWaitForTheDatabase) {
    qvRegisterStaticTables();
    // Building the environment doesn't open the database; start() further down does. That gap is
    // why this is a plain TEST: the fixture's SetUp would already have started the loader.
    gamedatatest::LoaderEnvironment env(tablesSql("edge_rows.sql"));
    // Drops rows and lists left by earlier tests, which could otherwise answer the calls below
    // without a database.
    XKStaticObject::clearObjectAndQueryCache();
    EXPECT_TRUE(Items::speedUpActionTypes().empty());
    EXPECT_TRUE(Items::cmdrStarBoosts().empty());
    EXPECT_EQ(Items::speedUpTypeForSpeedupAction(1, 1), 0);
    EXPECT_FALSE(QVUnitStaticObject::slowestUnit());
    EXPECT_EQ(QVPlayerLevelStaticObject::maxLevel(), 0);
    // The empty answers given above must not have been remembered: from here on the same calls
    // have to return the real ones.
    ASSERT_TRUE(env.loader->start());
    EXPECT_EQ(Items::speedUpActionTypes().size(), 4u);
    EXPECT_EQ(ids(Items::cmdrStarBoosts()), (std::vector<std::int32_t>{22}));
    EXPECT_EQ(Items::speedUpTypeForSpeedupAction(1, 1), 1);
}
