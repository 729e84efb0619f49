/*
 * Checks buildings, their types, levels and resources against rows of the shared test tables. The
 * helpers fetch a row by id through XKStaticObject, and each test compares what the row's methods
 * compute with numbers worked out by hand. Rates, costs and times also depend on the installed
 * player, so the tests that need one set its factors before calling those methods.
 */
#include <gtest/gtest.h>

#include "game/data/GameTablesTestSupport.h"
#include "game/data/QVBuildingStaticObject.h"

using namespace gametables;

namespace {

class BuildingTables : public TablesTest {};

std::shared_ptr<QVBuildingStaticObject> building(std::int32_t id) {
    return XKStaticObject::lookupObjectById<QVBuildingStaticObject>(id);
}
std::shared_ptr<QVBuildingLevelStaticObject> level(std::int32_t id) {
    return XKStaticObject::lookupObjectById<QVBuildingLevelStaticObject>(id);
}
std::shared_ptr<QVBuildingTypeStaticObject> category(std::int32_t id) {
    return XKStaticObject::lookupObjectById<QVBuildingTypeStaticObject>(id);
}

}  // namespace

TEST_F(BuildingTables, OutputRates) {
    auto refinery = building(1);  // titanium; rank 1 makes 2.5 (1.0 destroyed) per patch unit
    // Stops the test here when the row is missing, because the pointer is dereferenced further
    // down.
    ASSERT_TRUE(refinery);
    auto p = installPlayer();
    // The player's factor multiplies each rate: an intact rank 1 building gives 1.1 x 2.5 x 4 =
    // 11, a destroyed one 1.1 x 1.0 x 4 = 4.4.
    p->production = 1.1f;
    // For type 0 the patch level passed in plays no part: level 7 is asked for, yet the rate is
    // that of level 0, 1.1 x 2.5 x 2 = 5.5. Each missing row gives 0, not an error.
    struct Case {
        std::int32_t rank, type, patchLevel;
        bool destroyed;
        float rate;
    } cases[] = {
        {1, 3, 2, false, 11.0f},  // 1.1 x (2.5 x 4)
        {1, 3, 2, true, 4.4f},
        {1, 0, 7, false, 5.5f},   // own type at patch level 0 (rate 2)
        {1, 4, 2, false, 0},      // not what it produces
        {1, 3, 1, false, 0},      // no patch row
        {9, 3, 2, false, 0},      // no level row
        {2, 3, 2, false, 22.0f},  // two rank-2 rows: the first
    };
    // 1.1f has no exact binary value, so the products are compared within a small tolerance.
    for (const auto& c : cases)
        EXPECT_NEAR(QVBuildingStaticObject::getOutputRateForBuilding(refinery.get(), c.rank, c.type, c.patchLevel, c.destroyed),
                    c.rate, 1e-5)
            << c.rank << " " << c.type << " " << c.patchLevel << " " << c.destroyed;
    // A null building is accepted and makes nothing. The destroyed argument can be left out.
    EXPECT_EQ(QVBuildingStaticObject::getOutputRateForBuilding(nullptr, 1, 3, 2), 0);
    EXPECT_FALSE(refinery->buildingLevelAtRank(9));
    EXPECT_EQ(refinery->buildingLevelAtRank(2)->objectID, 2);
    EXPECT_EQ(refinery->description(), "{ 1\t1\t3\tRefinery }\n");
    EXPECT_EQ(refinery->imagePath(), "images/Buildings/refinery_Store.png");
    // Comparing shared pointers compares addresses, so the building must hand out the very object
    // that the look-up by id returns.
    EXPECT_EQ(refinery->buildingTypeStaticObject(), category(1));
}

TEST_F(BuildingTables, CategoriesAndSpeedups) {
    EXPECT_TRUE(category(1)->isFactory());
    EXPECT_FALSE(category(2)->isFactory()) << "\"Unit\" differs in case";
    EXPECT_TRUE(category(3)->isCapital());
    EXPECT_TRUE(category(9)->isSensorTower());
    EXPECT_FALSE(category(9)->isCapital());
    EXPECT_TRUE(qvIsCapitalBuilding(3));
    EXPECT_FALSE(qvIsCapitalBuilding(1));
    EXPECT_FALSE(qvIsCapitalBuilding(404));
    auto d = category(3)->dictionary();
    EXPECT_FALSE(d.find("is_available")->boolValue(true));
    EXPECT_EQ(d.find("max_ownable_base")->intValue(), 1);

    EXPECT_EQ(category(1)->speedupType(), 1);  // absolute item 10
    EXPECT_EQ(category(2)->speedupType(), 3);  // absolute item 10 and percentage item 13
    EXPECT_EQ(category(9)->speedupType(), 0);
}

TEST_F(BuildingTables, LevelCostsStorageAndLabels) {
    auto rank1 = level(1);
    ASSERT_TRUE(rank1);
    auto p = installPlayer();
    // The factors are set after the row was fetched, so the cost and time methods have to apply
    // them when called, not when the row is read.
    p->buildingCost = 0.9f;
    p->buildingTime = 0.5f;
    EXPECT_FLOAT_EQ(rank1->ironCost(), 900);
    EXPECT_FLOAT_EQ(rank1->ironSellCost(), 90);
    EXPECT_EQ(rank1->goldCost, 7);
    EXPECT_DOUBLE_EQ(rank1->hoursToUpgrade(), 1);
    EXPECT_DOUBLE_EQ(rank1->hoursToRepair(), 2);
    EXPECT_DOUBLE_EQ(rank1->hoursToDemolish(), 3);
    EXPECT_DOUBLE_EQ(rank1->sensorTimeRadius, 90) << "an integer column";

    // Each amount has its own set of types: type 5 stores 70 and protects 40 but keeps nothing
    // when destroyed, while type 6 drops from 600 to 300. Types 0 and 7 give 0 everywhere.
    struct Case {
        std::int32_t type;
        float cost;
        std::int32_t storage, destroyed, protectedAmount;
    } cases[] = {
        {0, 0, 0, 0, 0},       {1, 900, 900, 0, 0}, {2, 9, 0, 0, 0}, {5, 0, 70, 0, 40},
        {6, 0, 600, 300, 30},  // power has storage but no cost look-up
        {7, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(rank1->costForResource(c.type), c.cost) << c.type;
        EXPECT_EQ(rank1->storageAmountForResource(c.type), c.storage) << c.type;
        EXPECT_EQ(rank1->destroyedStorageAmountForResource(c.type), c.destroyed) << c.type;
        EXPECT_EQ(rank1->protectedAmountForResource(c.type), c.protectedAmount) << c.type;
    }
    // The look-up by type leaves power out, so its sell price has to be read through
    // powerSellCost, which does return one.
    EXPECT_FLOAT_EQ(rank1->sellCostForResource(6), 0);
    EXPECT_FLOAT_EQ(rank1->powerSellCost(), 4.5f);

    EXPECT_EQ(rank1->unitsUnlockedLabel(), "Heavy");
    EXPECT_EQ(level(2)->unitsUnlockedLabel(), "Light, Odd");
    // At most three names are written out, and "..." stands for the rest. With two names, as for
    // level 2, nothing is added.
    EXPECT_EQ(rank1->techUnlockedLabel(), "Alpha, Bravo, Charlie, ...");
    EXPECT_EQ(level(2)->techUnlockedLabel(), "Delta, Echo");
    EXPECT_EQ(QVBuildingLevelStaticObject::buildingLevelsForBuildingType(1).size(), 3u);
    // A type without levels gives an empty list, so callers can loop over it unchecked.
    EXPECT_TRUE(QVBuildingLevelStaticObject::buildingLevelsForBuildingType(12001).empty());
    EXPECT_EQ(rank1->buildingTypeStaticObject(), category(1));
}

TEST_F(BuildingTables, ResourceTypes) {
    auto titanium = XKStaticObject::lookupObjectById<QVResourceStaticObject>(3);
    ASSERT_TRUE(titanium);
    EXPECT_EQ(titanium->displayName, "") << "only display_name fills it";
    EXPECT_EQ(titanium->name, "titanium");
    // This is the 4 in the rate 1.1 x (2.5 x 4) of the OutputRates test. The missing row at patch
    // level 1 is what makes the rate 0 there.
    EXPECT_FLOAT_EQ(titanium->resourceLevelAtPatchLevel(2)->outputRate, 4);
    EXPECT_FALSE(titanium->resourceLevelAtPatchLevel(1));
    auto uranium = XKStaticObject::lookupObjectById<QVResourceStaticObject>(4);
    EXPECT_EQ(uranium->resourceLevelAtPatchLevel(1)->displayName, "first");
}
