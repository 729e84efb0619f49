/*
 * Checks commander stats, the look-ups between commander tables, archive round trips and gear. A
 * stat is computed from three sources: the base values of a tier row, the divisors and exponents
 * in the shared game properties, and the gears of the installed player. The stats test therefore
 * sets up all three itself, while the other tests read stored rows. The shared properties outlive
 * a test, so the fixture resets them after each one.
 */
#include <gtest/gtest.h>

#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "platform/KeyedArchive.h"

using namespace gametables;

namespace {

// Carries fixed boosts for the player's gears list, so that the multipliers can be tested without
// any gear rows.
struct Gear : QVCommanderGearBoosts {
    Gear(std::int32_t d, std::int32_t h, std::int32_t l) : damage(d), health(h), leadership(l) {}
    std::int32_t damageBoost() const override { return damage; }
    std::int32_t healthBoost() const override { return health; }
    std::int32_t leadershipBoost() const override { return leadership; }
    std::int32_t damage, health, leadership;
};

class CommanderTables : public TablesTest {
protected:
    void TearDown() override {
        // The properties are shared by the whole process; left in place, one test's divisors would
        // change the results of the next.
        QVSharedGameProperties::resetSharedInstance();
        TablesTest::TearDown();
    }
    // Bonus-point divisor 10, exponents 2, stat divisors 100, leadership second divisor 4.
    std::shared_ptr<QVSharedGameProperties> tuning() {
        // The returned object is the one handed to the shared instance, so a test can change a
        // divisor through it later and the next calculation sees the change.
        auto p = QVSharedGameProperties::create();
        p->commanderBonusPointsDivisor = 10;
        p->commanderDamageExponent = p->commanderHealthExponent = p->commanderLeadershipExponent = 2;
        p->commanderDamageDivisor = p->commanderHealthDivisor = p->commanderLeadershipDivisor = 100;
        p->commanderLeadershipSecondDivisor = 4;
        p->commanderGearDivisor = 100;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(p);
        return p;
    }
};

std::shared_ptr<QVCommanderTierStatStaticObject> tierRow(std::int32_t base) {
    auto row = QVCommanderTierStatStaticObject::create();
    // One base for all three stats keeps the expected numbers equal, apart from leadership, which
    // is divided once more.
    row->baseDamage = row->baseHealth = row->baseLeadership = base;
    return row;
}

}  // namespace

TEST_F(CommanderTables, StatsFromBonusPointsLevelAndGear) {
    auto p = tuning();
    auto row = tierRow(10);
    EXPECT_EQ(row->gearDamageMultiplier(), 1.0f) << "no player";
    auto player = installPlayer();
    EXPECT_EQ(row->gearDamageMultiplier(), 1.0f) << "no gear";
    // x is the base plus bonus points over their divisor: 10 + 20 / 10 = 12. The power term is 12
    // squared / 100 = 1.44. The level, 3, multiplies the sum, and 43.32 is rounded up to 44.
    EXPECT_EQ(row->damageForBonusPoints(20, 3), 44);  // x 12, 12 + 1.44 + 1 = 14.44, x 3 = 43.32
    EXPECT_EQ(row->healthForBonusPoints(20, 3), 44);
    EXPECT_EQ(row->leadershipForBonusPoints(20, 3), 11);  // 43.32 / 4
    // Boosts are added up before the division: damage is 1 + (10 + 20) / 100 = 1.3, health 1 + 5 /
    // 100 = 1.05. The multiplier applies to the whole stat, so 43.32 x 1.3 = 56.316, which rounds
    // up to 57.
    player->gears = {std::make_shared<Gear>(10, 0, 1), std::make_shared<Gear>(20, 5, 0)};
    EXPECT_FLOAT_EQ(row->gearDamageMultiplier(), 1.3f);
    EXPECT_FLOAT_EQ(row->gearHealthMultiplier(), 1.05f);
    EXPECT_FLOAT_EQ(row->gearLeadershipMultiplier(), 1.01f);
    EXPECT_EQ(row->damageForBonusPoints(20, 3), 57);

    // A whole v stays; anything above rounds up.
    p->commanderDamageExponent = 1;
    // With exponent and divisor both 1 the power term is x itself, so the result is exactly 42 and
    // shows that a whole number is not pushed up. The third argument replaces the gear multiplier:
    // 42 x 1.0001 = 42.0042 gives 43.
    p->commanderDamageDivisor = 1;
    EXPECT_EQ(row->damageForBonusPoints(0, 2, 1), 42);  // 2 x (10 + 10 + 1)
    EXPECT_EQ(row->damageForBonusPoints(0, 2, 1.0001f), 43);

    // Divisors the server never sent, and huge values, give defined numbers.
    p->commanderBonusPointsDivisor = 0;
    // Converting NaN, infinity or an out-of-range float to an integer is undefined in C++, so
    // these cases have to be settled before the conversion.
    EXPECT_EQ(row->damageForBonusPoints(0, 2, 1), 0) << "0 / 0 is NaN: 0";
    EXPECT_EQ(row->damageForBonusPoints(5, 2, 1), INT32_MAX) << "infinity saturates";
    // Put back so that the exponent alone causes the overflow: 10 to the power 40 is far beyond 32
    // bits. A negative level turns the sign, and the result stops at the lower limit instead.
    p->commanderBonusPointsDivisor = 10;
    p->commanderDamageExponent = 40;
    EXPECT_EQ(row->damageForBonusPoints(0, 2, 1), INT32_MAX);
    EXPECT_EQ(row->damageForBonusPoints(0, -2, 1), INT32_MIN);
    // The health boosts add up to 5, and 5 / 0 is infinity as a float; unlike the stats, the
    // multiplier is not limited.
    p->commanderGearDivisor = 0;
    EXPECT_EQ(row->gearHealthMultiplier(), std::numeric_limits<float>::infinity());
    player->gears.clear();
    EXPECT_EQ(row->gearHealthMultiplier(), 1.0f) << "no gear: 1, divisor or not";
}

TEST_F(CommanderTables, RowsTraitsAndReadyMadeCommanders) {
    auto vale = XKStaticObject::lookupObjectById<QVCommanderStaticObject>(2);
    ASSERT_TRUE(vale);
    EXPECT_TRUE(vale->unlockLevel) << "5 read as a flag";
    auto written = vale->dictionary();
    // The column holds 5, but it is written back as a boolean, so the original number does not
    // survive a round trip.
    ASSERT_TRUE(written.find("unlock_level")->isBool());
    EXPECT_EQ(written.find("base_cache_key")->string(), "captain_vale");
    EXPECT_EQ(vale->imagePath(), "images/Commanders/captain_vale.png");
    auto level7 = vale->commanderLevelAtRank(7);
    ASSERT_TRUE(level7);
    EXPECT_EQ(level7, XKStaticObject::lookupObjectById<QVCommanderStaticObject>(1)->commanderLevelAtRank(7)) << "one table for all";
    EXPECT_EQ(level7->expTotal, 4200);
    // A rank without a row gives an empty pointer, which callers have to check.
    EXPECT_FALSE(vale->commanderLevelAtRank(31));

    // The arguments are the commander's id and the tier, in that order; swapped, they would still
    // compile.
    auto tier = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(2, 3);
    ASSERT_TRUE(tier);
    EXPECT_EQ(tier->baseDamage, 32);
    EXPECT_EQ(tier->commanderStaticObject(), vale);
    auto traits = tier->traitsForBonusPoints(40);
    ASSERT_TRUE(traits);
    // Because empty slots are left out, an index in the list is not a slot number: the third
    // slot's trait sits at index 1.
    ASSERT_EQ(traits->size(), 2u) << "the empty slot 2 is skipped";
    EXPECT_EQ((*traits)[0]->name, "First");
    EXPECT_EQ((*traits)[1]->name, "Third");
    EXPECT_EQ((*traits)[1]->key, "speed0");
    EXPECT_EQ((*traits)[1]->bonusPoints, 40);
    EXPECT_EQ((*traits)[1]->maxBonusPoints, 80);
    EXPECT_FALSE(QVCommanderTierStatStaticObject::lookupObjectByCommanderType(3, 1)->traitsForBonusPoints(0))
        << "no traits row: nothing, not an empty list";

    auto veteran = XKStaticObject::lookupObjectById<QVCommanderWithStatsStaticObject>(900);
    ASSERT_TRUE(veteran);
    EXPECT_EQ(veteran->commanderTierStatStaticObject(), QVCommanderTierStatStaticObject::lookupObjectByCommanderType(1, 3));
    EXPECT_EQ(veteran->commanderStaticObject()->name, "General Hart");
    EXPECT_EQ(veteran->dictionary().find("bonus_points_min")->intValue(), 60);
}

TEST_F(CommanderTables, KeyedArchivesKeepEveryColumn) {
    auto tier = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(2, 3);
    platform::KeyedArchiver out;
    tier->encodeWithCoder(out);
    platform::KeyedUnarchiver in(out.values());
    auto back = QVCommanderTierStatStaticObject::create();
    back->initWithCoder(in);
    // The copy is a new object, so the dictionaries are compared, not the pointers. A column left
    // out of either encoding or decoding would come back with its default and differ wherever the
    // row holds something else.
    EXPECT_EQ(back->dictionary(), tier->dictionary());

    auto vale = XKStaticObject::lookupObjectById<QVCommanderStaticObject>(2);
    platform::KeyedArchiver out2;
    vale->encodeWithCoder(out2);
    // Equal dictionaries would not show how the archive itself stores the flag, so its type is
    // checked separately.
    EXPECT_TRUE(out2.values().find("unlock_level")->isBool());
    platform::KeyedUnarchiver in2(out2.values());
    auto vale2 = QVCommanderStaticObject::create();
    vale2->initWithCoder(in2);
    EXPECT_EQ(vale2->dictionary(), vale->dictionary());
}

TEST_F(CommanderTables, Gear) {
    auto gear = [](std::int32_t id) { return XKStaticObject::lookupObjectById<QVCommanderGearStaticObject>(id); };
    // Having rank rows is not enough: gear 2 has them, but they start at rank 2.
    EXPECT_FALSE(gear(1)->isExperimental()) << "no rank rows";
    EXPECT_FALSE(gear(2)->isExperimental()) << "ranks from 2";
    EXPECT_TRUE(gear(3)->isExperimental());
    EXPECT_EQ(gear(3)->commanderGearRankWithRank(2)->numRanksLost, 1);
    EXPECT_EQ(gear(3)->commanderGearRankWithRank(2)->description(), "Gear: Ranked\nrank: 2");
    // The path is built from the name without looking whether the picture exists; only image()
    // falls back to another picture.
    EXPECT_EQ(gear(1)->imagePath(), "images/Gears/no_such_picture.png");

    // The argument is any SQL tail, not just a condition. Without the ordering SQL promises no row
    // order, and the indexes below rely on it: index 2 is level 3.
    auto levels = XKStaticObject::getAllObjectsByClassWithWhereClause<QVCommanderGearLevelStaticObject>("order by level");
    ASSERT_EQ(levels.size(), 4u);
    // items() returns a value only for a JSON object with at least one entry. A list, an empty
    // object and unreadable text all give nothing.
    EXPECT_FALSE(levels[0]->items()) << "a list";
    EXPECT_FALSE(levels[1]->items()) << "empty";
    ASSERT_TRUE(levels[2]->items());
    EXPECT_EQ(levels[2]->items()->size(), 1u);
    EXPECT_EQ(levels[2]->items()->find("17")->intValue(), 3);
    EXPECT_FALSE(levels[3]->items()) << "bad JSON";
    EXPECT_EQ(levels[2]->description(), "Gear: Plain\nlevel: 3");
    EXPECT_EQ(levels[2]->commanderGear(), gear(1));
    EXPECT_FALSE(gear(1)->commanderGearLevelWithLevel(5));
    // This is the row whose items text is bad JSON; its other columns still read normally.
    EXPECT_EQ(gear(1)->commanderGearLevelWithLevel(4)->damageBoost, 20);

    // Pictures come from the bundle; a missing one is the question mark.
    const auto questionMark = gear(3)->image();
    EXPECT_GT(questionMark.width(), 0);
    const auto missing = gear(1)->image();
    EXPECT_EQ(missing.width(), questionMark.width());
    EXPECT_GT(gear(2)->image().width(), 0) << "no base name at all";
}
