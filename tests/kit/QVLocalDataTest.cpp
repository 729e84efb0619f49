/*
 * Covers the small persistent store for viewed marks, timestamps and loose values. The store is
 * reached through static calls that work on whichever defaults object was last installed, so the
 * fixture installs one backed by a temporary file. A restart is imitated by replacing that object
 * with a new one on the same file, which shows what really reached the disk.
 */
#include <gtest/gtest.h>

#include "kit/QVLocalData.h"
#include "support/TempDir.h"

using namespace platform;

namespace {
// The directory is declared before the defaults, so it exists when they are created and outlives
// them. The destructor body runs before members are destroyed, which clears the static pointer
// while its target is still alive.
struct LocalDataFixture : ::testing::Test {
    qvtest::TempDir dir;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(dir / "prefs.plist");
    LocalDataFixture() { QVLocalData::setUserDefaults(defaults.get()); }
    ~LocalDataFixture() override { QVLocalData::setUserDefaults(nullptr); }
    void restart() {
        // The new object is built before the old one is destroyed. From then until the next line
        // the static pointer refers to a deleted object, so nothing may use the store in between.
        defaults = std::make_unique<UserDefaults>(dir / "prefs.plist");
        QVLocalData::setUserDefaults(defaults.get());
    }
};
}  // namespace

TEST_F(LocalDataFixture, ViewedMarksSurviveARestartAndAreWrittenOnce) {
    EXPECT_FALSE(QVLocalData::hasDataBeenRead("goal_12"));
    QVLocalData::readData("goal_12");
    QVLocalData::readDataWithKeys({"report_1", "report_2"});
    restart();
    EXPECT_TRUE(QVLocalData::hasDataBeenRead("goal_12"));
    EXPECT_TRUE(QVLocalData::hasDataBeenRead("report_2"));
    EXPECT_EQ(QVLocalData::localViewedData(),
              (Dictionary{{"goal_12", "viewed"}, {"report_1", "viewed"}, {"report_2", "viewed"}}));

    // Marking an item again writes nothing: the removed file does not come back.
    std::filesystem::remove(dir / "prefs.plist");
    QVLocalData::readData("goal_12");
    EXPECT_FALSE(std::filesystem::exists(dir / "prefs.plist"));
    // Any value in the viewed dictionary counts as viewed, and is marked properly when read.
    defaults->setObject(QVLocalData::kViewedKey, Value(Dictionary{{"odd", 1}}));
    EXPECT_TRUE(QVLocalData::hasDataBeenRead("odd"));
    QVLocalData::readData("odd");
    EXPECT_EQ(QVLocalData::localViewedData()["odd"], Value("viewed"));
}

TEST_F(LocalDataFixture, TimestampsAndValuesReadEmptyUntilSetAndNullRemoves) {
    EXPECT_EQ(QVLocalData::timestampForKey("inbox_p1"), 0);
    QVLocalData::setTimestamp(1234.5, "inbox_p1");
    EXPECT_FALSE(QVLocalData::valueForKey("invasion_defending_town_id"));
    QVLocalData::setValue(Value(42), "invasion_defending_town_id");
    QVLocalData::setValue(Value("x"), "qv_local_notification_random_timed_reward_count");
    restart();
    EXPECT_EQ(QVLocalData::timestampForKey("inbox_p1"), 1234.5);
    EXPECT_EQ(QVLocalData::valueForKey("invasion_defending_town_id"), Value(42));
    QVLocalData::setValue(Value(), "invasion_defending_town_id");
    EXPECT_FALSE(QVLocalData::valueForKey("invasion_defending_town_id"));
    // Two values were set and one removed by the null, so the entry itself is gone rather than
    // kept as null.
    EXPECT_EQ(QVLocalData::localValueData().size(), 1u);
    EXPECT_EQ(QVLocalData::localTimestampData().size(), 1u);

    // A dictionary of the wrong kind in the defaults reads as empty and is replaced on write.
    defaults->setObject(QVLocalData::kTimestampsKey, Value("garbage"));
    EXPECT_EQ(QVLocalData::timestampForKey("inbox_p1"), 0);
    // The write has to start from an empty dictionary, because the stored string cannot take a
    // member.
    QVLocalData::setTimestamp(1, "inbox_p2");
    EXPECT_EQ(QVLocalData::timestampForKey("inbox_p2"), 1);
}
