/*
 * Sets up the surroundings a table test needs: SQL text joined from two files feeds a loader
 * environment, and SetUp registers the row classes, starts the loader and installs the timer
 * manager. The timer manager and the local player are global to the program, so TearDown clears
 * both. A test moves time with at() and has a player only after calling installPlayer().
 */
#pragma once
// The game's tables with the edge-case rows of a fixture, opened by a loader; a manual server
// clock; and a local player whose multipliers and inventory a test sets.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/data/QVErrorStaticObject.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVItem.h"
#include "kit/QVTimerManager.h"
#include "support/TestPaths.h"
#include "services/GameDataTestSupport.h"

namespace gametables {

// The game's tables (one source for every database) followed by a fixture of edge rows.
inline std::string tablesSql(const std::string& fixture) {
    const std::filesystem::path root(qvtest::sourceDir());
    std::string tables, rows;
    // A file that can't be read fails the test but doesn't stop it, so the loader may then run on
    // incomplete SQL; read this failure first.
    EXPECT_TRUE(platform::readFile(root / "tools/gamedata/game_tables.sql", tables));
    EXPECT_TRUE(platform::readFile(root / "tests/game/data/fixtures" / fixture, rows));
    return tables + "\n" + rows;
}

class TestPlayer : public QVPlayerCommon {
public:
    float buffedTrainingCostReductionMultiplier() const override { return training; }
    float buffedFuelConsumptionReductionMultiplier() const override { return fuel; }
    float buffedBuildingCostReductionMultiplier() const override { return buildingCost; }
    float buffedBuildingUpgradeTimeMultiplier() const override { return buildingTime; }
    float buffedResourceProductionMultiplierForResourceType(std::int32_t) const override { return production; }
    std::vector<std::shared_ptr<QVItem>> items() const override { return owned; }
    std::vector<std::shared_ptr<QVCommanderGearBoosts>> commandersGears() const override { return gears; }

    // At 1, each multiplier leaves the tables' own figures unchanged, so a test sets only the one
    // it's about.
    float training = 1, fuel = 1, buildingCost = 1, buildingTime = 1, production = 1;
    std::vector<std::shared_ptr<QVItem>> owned;
    std::vector<std::shared_ptr<QVCommanderGearBoosts>> gears;
};

class TablesTest : public ::testing::Test {
protected:
    explicit TablesTest(const std::string& fixture = "edge_rows.sql") : env(tablesSql(fixture)) {}
    void SetUp() override {
        qvRegisterStaticTables();
        ASSERT_TRUE(env.loader->start());
        QVTimerManager::setTimerManager(timers);
    }
    void TearDown() override {
        QVTimerManager::setTimerManager({});
        QVPlayerCommon::setLocalPlayerCommon({});
    }
    void at(std::int64_t unixSeconds) { timers->updateServerTime(unixSeconds); }
    std::shared_ptr<TestPlayer> installPlayer() {
        player = std::make_shared<TestPlayer>();
        QVPlayerCommon::setLocalPlayerCommon(player);
        return player;
    }

    gamedatatest::LoaderEnvironment env;
    // Declared after env because its initializer reads env.clock, and members are built in the
    // order they're declared.
    std::shared_ptr<QVTimerManager> timers = QVTimerManager::create(env.clock);
    std::shared_ptr<TestPlayer> player;
};

}  // namespace gametables
