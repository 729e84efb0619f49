/*
 * Drives the background loader against the fixture's local server, with a manager, network state
 * and clock owned by the test. The test loads the asset index first, then follows one list of
 * paths through batches, timed pauses and completion. Progress and completion closures write to
 * locals, so each wait runs the event loop until those locals change.
 */
#include "AssetTestSupport.h"
#include "kit/assets/XKAssetBackgroundLoader.h"

using namespace assettest;

TEST_F(AssetFixture, TheBackgroundLoaderFetchesInBatchesWithPausesAndSkipsFailures) {
    std::vector<std::string> paths;
    for (int i = 0; i < 11; ++i) {
        paths.push_back("images/bg/" + std::to_string(i) + ".json");
        writeText(fixtures() / "content" / paths.back(), std::to_string(i));
    }
    paths.push_back("images/bg/missing.json");
    std::vector<std::string> given = paths;
    // The list now holds 13 entries but 12 distinct paths, and that is why the progress total
    // below is 12.
    given.insert(given.begin() + 3, paths[0]);  // a repeat is fetched once, at its first place
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);

    XKAssetBackgroundLoader::Sources sources;
    sources.manager = manager;
    sources.reachability = network;
    sources.loop = loop;
    sources.deviceType = 16;
    auto loader = XKAssetBackgroundLoader::createWithOverrides(10, 0, 0, 0, 0, sources);
    ASSERT_TRUE(loader->userIsOnHighEndDevice());
    ASSERT_EQ(loader->currentBatchSize(), 5u);
    // The loop further down relies on these two values: batches of 5 and a pause of one second.
    ASSERT_EQ(loader->currentTimeIntervalBetweenBatches(), 1.0);

    std::vector<std::size_t> counts;
    std::optional<std::vector<std::string>> loaded;
    loader->load(given, [&](const std::vector<std::string>& done) { loaded = done; },
                 [&](const std::string&, std::size_t finished, std::size_t total) {
                     EXPECT_EQ(total, 12u);
                     counts.push_back(finished);
                 });
    // Twelve paths in batches of 5 fall into 5, 5 and 2. The loop covers the two full batches, and
    // its second clock step releases the last two paths.
    for (std::size_t batchEnd : {5u, 10u}) {
        ASSERT_TRUE(loop->runUntil([&] { return counts.size() == batchEnd; }, 10));
        loop->runUntilIdle();
        EXPECT_EQ(counts.size(), batchEnd);  // the next batch waits for the pause
        clock->advance(1.0);
    }
    ASSERT_TRUE(loop->runUntil([&] { return loaded.has_value(); }, 10));
    std::vector<std::size_t> expected;
    // The missing file counts as finished too, so the counts run up to 12 while the completion
    // list holds 11.
    for (std::size_t i = 1; i <= 12; ++i) expected.push_back(i);
    // Sorting makes the check independent of the order in which progress calls arrive.
    std::sort(counts.begin(), counts.end());
    EXPECT_EQ(counts, expected);
    EXPECT_EQ(loaded->size(), 11u);
    EXPECT_EQ(std::count(loaded->begin(), loaded->end(), "images/bg/missing.json"), 0);
    EXPECT_TRUE(loader->isFinished());
    EXPECT_EQ(recorded("/images/images/bg/0.json").size(), 1u);

    std::optional<std::vector<std::string>> empty;
    // With nothing to fetch, completion runs inside load itself: the assertion follows without a
    // turn of the loop. The progress closure may be null here.
    loader->load(std::vector<std::string>{}, [&](const std::vector<std::string>& done) { empty = done; }, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}
