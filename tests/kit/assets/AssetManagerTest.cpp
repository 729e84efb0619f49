/*
 * Checks the asset manager end to end against a local server: obtaining the index, downloading
 * files, recording their checksums and answering callers. A typical test writes content, starts
 * the server, creates a manager, loads the index and then runs the event loop until a closure has
 * reported. Requests recorded by the server show what was really downloaded, while the caches
 * folder and the downloaded list show what was kept. Several tests create a second manager over
 * the same caches folder to see how stored state carries over a restart. Server faults and the
 * test clock stand in for bad networks.
 */
#include "AssetTestSupport.h"
#include "platform/PropertyList.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

using namespace assettest;
using platform::Error;

namespace {

const std::string kTutorial = "images/tutorial/tutorial.json";
const std::string kBadge = "images/ui/devserver_badge.png";

// Counts the calls as well as keeping the last values, so a test can wait for any answer and then
// check that there was exactly one.
struct DataResult {
    std::optional<std::string> data;
    std::optional<Error> error;
    bool failed = false;
    int calls = 0;
};

// Requests the data of a path and keeps what arrives.
std::shared_ptr<DataResult> requestData(XKAssetManager& manager, const std::string& path, bool returnIfOutOfDate = true) {
    auto result = std::make_shared<DataResult>();
    manager.assetForPath(
        path,
        [result](const std::string& data) {
            result->data = data;
            ++result->calls;
        },
        [result](const XKAssetOperationPtr&, const std::optional<Error>& error) {
            result->error = error;
            result->failed = true;
            ++result->calls;
        },
        returnIfOutOfDate);
    return result;
}

}  // namespace

// The index requests of the manager (the test's own carry no cache-busting query).
#define managerRequests(path) managerRequestsOf(*this, path)
static std::vector<Json> managerRequestsOf(AssetFixture& f, const std::string& path) {
    std::vector<Json> out;
    // Searching backwards from position 0 can match only at the very start, which makes this a
    // prefix test on the query.
    for (auto& r : f.recorded(path))
        if (r["query"].get<std::string>().rfind("cb=", 0) == 0) out.push_back(r);
    return out;
}

TEST_F(AssetFixture, TheIndexIsFetchedAndCachedSkippedWhenCurrentAndFetchedAgainWhenChanged) {
    startServer();
    const std::string indexPath = "/images/asset_index/iphone_index_1.json";
    // The text is fetched by the test itself, and its checksum is what the manager is told to
    // expect.
    const std::string first = indexText();
    {
        auto manager = makeManager();
        auto map = loadIndex(*manager);
        ASSERT_TRUE(map);
        EXPECT_TRUE(map->assetExistsInIndex(kTutorial));
        EXPECT_EQ(readText(caches() / "images/asset_index/iphone_index_1.json"), first);
        auto requests = managerRequests(indexPath);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0]["query"], "cb=" + XKAssetManager::md5ForData(first));
    }
    // Clears the recorded requests, so the emptiness check below sees just those of the next
    // manager.
    forget();
    {
        // The stored index matches the announced checksum (compared ignoring case): no request.
        auto manager = makeManager();
        std::string upper = XKAssetManager::md5ForData(first);
        // The cast to unsigned char is needed because toupper is undefined for negative values
        // other than EOF.
        for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // The checksum has to be set before the address: setting the address starts the index
        // lookup, which compares the stored file with the checksum known by then.
        manager->setAssetIndexMd5(upper);
        manager->setBaseCDNUrl(server->baseUrl());
        // The loop has not run since the address was set, so the stored index must become current
        // within that call.
        ASSERT_TRUE(manager->currentAssetMap());
        EXPECT_TRUE(manager->currentAssetMap()->assetExistsInIndex(kTutorial));
        EXPECT_TRUE(managerRequests(indexPath).empty());
        // Once the index is known a new address starts nothing.
        manager->setBaseCDNUrl(server->baseUrl());
    }
    // New content changes the file's checksum in the index and therefore the checksum of the index
    // itself. The restarted server then announces an index that no longer matches the stored one.
    writeText(fixtures() / "content/images/tutorial/tutorial.json", "{\"steps\": [\"changed\"]}");
    startServer();
    const std::string second = indexText();
    ASSERT_NE(first, second);
    auto manager = makeManager();
    auto map = loadIndex(*manager);
    ASSERT_TRUE(map);
    EXPECT_EQ(map->md5OfAsset(kTutorial), XKAssetManager::md5ForData("{\"steps\": [\"changed\"]}"));
    EXPECT_EQ(readText(caches() / "images/asset_index/iphone_index_1.json"), second);
    EXPECT_EQ(managerRequests(indexPath).size(), 1u);
}

TEST_F(AssetFixture, AnAssetIsRequestedUnderTheDoubledPrefixAndStoredUnderItsPath) {
    startServer();
    auto manager = makeManager();
    auto map = loadIndex(*manager);
    auto got = requestData(*manager, kTutorial);
    ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
    const std::string expected = readText(fixtures() / "content" / kTutorial);
    EXPECT_EQ(got->data, expected);
    EXPECT_EQ(readText(caches() / kTutorial), expected);
    // The path already begins with "images/" and the server adds its own "/images/", so the
    // request goes to /images/images/tutorial/tutorial.json.
    auto requests = recorded("/images/" + kTutorial);
    ASSERT_EQ(requests.size(), 1u);
    // The file's checksum from the index serves as the cache-busting value, so changed content is
    // requested under a different URL.
    EXPECT_EQ(requests[0]["query"], "cb=" + *map->md5OfAsset(kTutorial));
    EXPECT_EQ(manager->downloadFileDictionary().at(kTutorial), *map->md5OfAsset(kTutorial));
    EXPECT_TRUE(fs::exists(caches() / "XKDownloadedList.plist"));

    // The copy is current now: the next request downloads nothing.
    forget();
    auto again = requestData(*manager, kTutorial);
    ASSERT_TRUE(loop->runUntil([&] { return again->calls > 0; }, 10));
    EXPECT_EQ(again->data, expected);
    EXPECT_TRUE(recorded("/images/" + kTutorial).empty());

    // A path the index does not list carries the missing-value text as its checksum.
    auto unlisted = requestData(*manager, "images/not/listed.json");
    ASSERT_TRUE(loop->runUntil([&] { return unlisted->calls > 0; }, 10));
    EXPECT_TRUE(unlisted->failed);
    auto missing = recorded("/images/images/not/listed.json");
    ASSERT_EQ(missing.size(), 1u);
    // This is the percent-encoded form of "(null)": the brackets become %28 and %29.
    EXPECT_EQ(missing[0]["query"], "cb=%28null%29");
    // A failed download must not enter the list, or the path would later count as current.
    EXPECT_FALSE(manager->downloadFileDictionary().count("images/not/listed.json"));
}

// A damaged downloaded list (string lengths past their terminators) is moved aside and the list
// is seeded anew beside it.
TEST_F(AssetFixture, ADamagedDownloadedListIsMovedAside) {
    const std::string damaged = readText(fs::path(qvtest::testDataDir()) / "../platform/fixtures/damaged-preferences.bplist");
    ASSERT_FALSE(damaged.empty());
    writeText(caches() / "XKDownloadedList.plist", damaged);
    auto manager = makeManager();
    // Creating the manager is enough to trigger the move; no download or index is involved.
    const fs::path aside = qvtest::corruptCopyIn(caches());
    ASSERT_FALSE(aside.empty());
    // The damaged bytes are kept unchanged in the copy set aside.
    EXPECT_EQ(readText(aside), damaged);
    // The file under the original name must now parse as a dictionary again.
    auto stored = platform::PropertyList::parse(readText(caches() / "XKDownloadedList.plist"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isDictionary());
}

// A 200 whose body is not what the index promises is delivered but not recorded as current;
// once its consumer refuses it, its copy is deleted, so that even a request taking outdated
// copies fetches the file afresh rather than getting the refused bytes back. Dropping a recorded
// file makes the next request fetch it again too.
TEST_F(AssetFixture, OnlyABodyMatchingTheIndexChecksumIsRecorded) {
    startServer();
    auto manager = makeManager();
    auto map = loadIndex(*manager);
    // The server answers this path with a body whose checksum cannot match the index entry.
    fault({{"path", "/images/" + kTutorial}, {"kind", "garbage"}, {"body", "not the tutorial"}});
    auto bad = requestData(*manager, kTutorial);
    ASSERT_TRUE(loop->runUntil([&] { return bad->calls > 0; }, 10));
    ASSERT_TRUE(settle(*manager));
    EXPECT_FALSE(manager->downloadFileDictionary().count(kTutorial));
    // The file on disk is checked as well as the dictionary in memory, since the next start reads
    // the file.
    auto stored = platform::PropertyList::parse(readText(caches() / "XKDownloadedList.plist"));
    ASSERT_TRUE(stored);
    EXPECT_TRUE((*stored)[kTutorial].isNull());

    // The path was never recorded, yet dropping it must still delete the cached file. Otherwise
    // the next request, which accepts outdated copies, could be answered with the refused bytes.
    manager->dropDownloadedAsset(kTutorial);
    EXPECT_FALSE(std::filesystem::exists(caches() / kTutorial));
    forget();
    auto good = requestData(*manager, kTutorial);
    ASSERT_TRUE(loop->runUntil([&] { return good->calls > 0; }, 10));
    EXPECT_EQ(good->data, readText(fixtures() / "content" / kTutorial));
    EXPECT_EQ(recorded("/images/" + kTutorial).size(), 1u);
    EXPECT_EQ(manager->downloadFileDictionary().at(kTutorial), *map->md5OfAsset(kTutorial));

    // This time the file is recorded, so dropping it has to remove the entry from the list too.
    manager->dropDownloadedAsset(kTutorial);
    EXPECT_FALSE(manager->downloadFileDictionary().count(kTutorial));
    forget();
    auto again = requestData(*manager, kTutorial, false);
    ASSERT_TRUE(loop->runUntil([&] { return again->calls > 0; }, 10));
    EXPECT_EQ(recorded("/images/" + kTutorial).size(), 1u);
}

TEST_F(AssetFixture, AFailedRefreshLeavesTheEarlierCopyAndTheListUnchanged) {
    startServer();
    // Kept from the first index, because the second manager's index will hold a different checksum
    // for the same path.
    std::string oldMd5;
    {
        // The inner scope ends the first manager before the content changes, so the second one
        // starts from what was stored on disk.
        auto manager = makeManager();
        oldMd5 = *loadIndex(*manager)->md5OfAsset(kTutorial);
        auto got = requestData(*manager, kTutorial);
        ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
        ASSERT_TRUE(settle(*manager));
    }
    const std::string oldCopy = readText(caches() / kTutorial);
    writeText(fixtures() / "content/images/tutorial/tutorial.json", "{\"steps\": [2]}");
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);

    struct Case {
        const char* name;
        Json fault;
    };
    const Case cases[] = {
        {"status 500", {{"kind", "status"}, {"status", 500}}},
        {"connection dropped", {{"kind", "drop"}}},
        {"cut mid-body", {{"kind", "close_mid_body"}}},
    };
    // Each case fails the same refresh in a different way and must leave file, memory and stored
    // list as they were, so the cases can run one after another on one manager.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json f = c.fault;
        f["path"] = "/images/" + kTutorial;
        f["count"] = 3;  // the transport may retry a request whose reused connection died
        fault(f);
        // Passing false keeps the manager from answering with the old copy, so the failure of the
        // refresh reaches the caller.
        auto got = requestData(*manager, kTutorial, false);
        ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
        EXPECT_TRUE(got->failed);
        // Exactly one call is allowed, even if the transport tried several times.
        EXPECT_EQ(got->calls, 1);
        ASSERT_TRUE(settle(*manager));
        EXPECT_EQ(readText(caches() / kTutorial), oldCopy);
        EXPECT_EQ(manager->downloadFileDictionary().at(kTutorial), oldMd5);
        auto stored = platform::PropertyList::parse(readText(caches() / "XKDownloadedList.plist"));
        ASSERT_TRUE(stored);
        EXPECT_EQ((*stored)[kTutorial].stringValue(), oldMd5);
        // A fault is armed for three requests and a case may use fewer. Any left over would hit
        // the next case or the final fetch, which has to succeed.
        fetch("DELETE", server->baseUrl() + "__control/faults");
    }

    // Without a fault the refresh replaces the copy and records the new checksum.
    auto got = requestData(*manager, kTutorial, false);
    ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
    EXPECT_EQ(got->data, "{\"steps\": [2]}");
    EXPECT_EQ(manager->downloadFileDictionary().at(kTutorial), XKAssetManager::md5ForData("{\"steps\": [2]}"));
}

TEST_F(AssetFixture, ABodyThatDoesNotInflateIsAFailureAndWritesNothing) {
    // The bytes begin like a gzip stream, so inflation is attempted and then fails on the text.
    // The length of 4 is needed because the fourth byte is zero and would otherwise end the string
    // early.
    const std::string broken = std::string("\x1f\x8b\x08\x00", 4) + "this is not deflate data";
    writeText(fixtures() / "content/images/test/broken.json", broken);
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);
    auto got = requestData(*manager, "images/test/broken.json");
    ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
    ASSERT_TRUE(got->failed);
    ASSERT_TRUE(got->error);
    // Domain and code together show that the error comes from inflating and not from the transfer,
    // which succeeded.
    EXPECT_EQ(got->error->domain, XKAssetDownloadOperation::kErrorDomain);
    EXPECT_EQ(got->error->code, XKAssetDownloadOperation::InflateFailed);
    EXPECT_FALSE(fs::exists(caches() / "images/test/broken.json"));
    EXPECT_FALSE(manager->downloadFileDictionary().count("images/test/broken.json"));

    // A gzip body that does inflate is stored inflated.
    fault({{"path", "/images/" + kTutorial}, {"kind", "gzip"}, {"encoding_header", false}});
    auto plain = requestData(*manager, kTutorial);
    ASSERT_TRUE(loop->runUntil([&] { return plain->calls > 0; }, 10));
    EXPECT_EQ(plain->data, readText(fixtures() / "content" / kTutorial));
    EXPECT_EQ(readText(caches() / kTutorial), readText(fixtures() / "content" / kTutorial));
}

TEST_F(AssetFixture, PathsThatLeaveTheCachesFolderAreRefused) {
    auto index = Json::parse(readText(fixtures() / "asset_index.json"));
    // The unsafe names are put into the index so that their refusal cannot be explained by a
    // missing entry.
    index["../escaped.json"] = {{"md5", "0"}, {"imageSize", {0, 0}}};
    index["/tmp/absolute.json"] = {{"md5", "0"}, {"imageSize", {0, 0}}};
    writeText(fixtures() / "asset_index.json", index.dump());
    startServer();
    auto manager = makeManager();
    auto map = loadIndex(*manager);
    ASSERT_TRUE(map->assetExistsInIndex("../escaped.json"));
    // The relative paths all end up above the caches folder: "images/a/../../../x" goes two levels
    // down and three up. The last two are not listed in the index, so the check cannot depend on
    // it.
    for (const std::string path : {"../escaped.json", "/tmp/absolute.json", "images/../../escaped.json", "images/a/../../../x"}) {
        SCOPED_TRACE(path);
        auto got = requestData(*manager, path);
        ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
        ASSERT_TRUE(got->error);
        EXPECT_EQ(got->error->code, XKAssetManagerErrorUnsafePath);
        // Reading a local copy has to refuse the path as well, not just the download.
        EXPECT_FALSE(manager->localAssetForPath(path));
    }
    // The refusal happens before anything is queued.
    EXPECT_EQ(manager->pendingDownloadCount(), 0u);
    EXPECT_FALSE(fs::exists(dir.path() / "escaped.json"));
    EXPECT_TRUE(recorded("/images/../escaped.json").empty());

    // The download operation refuses such a name by itself too.
    std::optional<Error> error;
    // The operation is built directly here, bypassing the manager and its check, so the error must
    // come from the operation's own.
    auto op = XKAssetDownloadOperation::createWithImagePath("../x.json", server->baseUrl(), "0", caches(), {http, loop});
    op->setCompletionBlockWithSuccess(nullptr, [&](const auto&, const Error& e) { error = e; });
    op->start();
    ASSERT_TRUE(loop->runUntil([&] { return error.has_value(); }, 10));
    EXPECT_EQ(error->code, XKAssetDownloadOperation::UnsafePath);
}

TEST_F(AssetFixture, OneDownloadPerPathAndAHigherPriorityTakesOverAWaitingOne) {
    startServer();
    auto manager = makeManager();
    std::vector<std::string> calls;
    auto success = [&](const char* who) {
        // The label is captured by value because the returned closure outlives this call; the list
        // is captured by reference and belongs to the test.
        return [&calls, who](const XKAssetOperationPtr&, const XKAssetResponse& r) {
            calls.push_back(who);
            EXPECT_FALSE(r.localFilePath.empty());
        };
    };
    bool failureCalled = false;
    // The queues wait for the index, held back here by the server.
    fault({{"path", "/images/asset_index/iphone_index_1.json"}, {"kind", "delay"}, {"delay_ms", 1500}});
    manager->setAssetIndexMd5(XKAssetManager::md5ForData(indexText()));
    // From here the index request is pending, and until it is answered the asset operations stay
    // queued. That gives the test time to compare and replace them.
    manager->setBaseCDNUrl(server->baseUrl());
    // Both requests share one waiting operation.
    manager->queueAsset(kTutorial, XKAssetPriority::Low, success("low-1"), nullptr);
    auto waiting = manager->operationForPath(kTutorial);
    manager->queueAsset(kTutorial, XKAssetPriority::Low, success("low-2"),
                        [&](const XKAssetOperationPtr&, const Error&) { failureCalled = true; });
    EXPECT_EQ(manager->operationForPath(kTutorial), waiting);
    // A caller with no copy at all takes it over; the waiting one is cancelled and says nothing.
    manager->queueAsset(kTutorial, XKAssetPriority::VeryHigh, success("high"), nullptr);
    auto taken = manager->operationForPath(kTutorial);
    EXPECT_NE(taken, waiting);
    // The caller of the cancelled operation is still served: its closures move on to the new one,
    // as the order of calls below shows.
    EXPECT_TRUE(waiting->isCancelled());
    // The priority VeryHigh maps to these two values on the operation.
    EXPECT_EQ(taken->queuePriority(), 8);
    EXPECT_EQ(taken->threadPriority(), 0.9);

    // Two image requests for a missing image: one download serves both.
    int images = 0;
    for (int i = 0; i < 2; ++i)
        manager->imageForPath(kBadge, [&](std::shared_ptr<const platform::Image> image) {
            EXPECT_EQ(image->width(), 16);
            ++images;
        }, nullptr);

    ASSERT_TRUE(loop->runUntil([&] { return calls.size() == 3 && images == 2; }, 10)) << calls.size() << " " << images;
    // The low closures come first because they were attached earlier; taking over the download
    // does not reorder them.
    EXPECT_EQ(calls, (std::vector<std::string>{"low-1", "low-2", "high"}));
    // Cancelling the waiting operation must not reach its callers as a failure, since their
    // download goes on under another operation.
    EXPECT_FALSE(failureCalled);
    // Three callers and two operations still lead to a single request, because the cancelled
    // operation never started.
    EXPECT_EQ(recorded("/images/" + kTutorial).size(), 1u);
    EXPECT_EQ(recorded("/images/" + kBadge).size(), 1u);

    // A low request for a path whose download is running only attaches its closures.
    fault({{"path", "/images/images/test/slow.json"}, {"kind", "delay"}, {"delay_ms", 300}});
    writeText(caches() / "unused", "");
    std::vector<std::string> order;
    manager->queueAsset("images/test/slow.json", XKAssetPriority::VeryHigh, nullptr,
                        [&](const XKAssetOperationPtr&, const Error&) { order.push_back("high"); });
    // The second request has to arrive after the download has started; while it still waited, a
    // different rule would apply.
    ASSERT_TRUE(loop->runUntil([&] { return manager->operationForPath("images/test/slow.json")->isExecuting(); }, 10));
    auto running = manager->operationForPath("images/test/slow.json");
    manager->queueAsset("images/test/slow.json", XKAssetPriority::Low, nullptr,
                        [&](const XKAssetOperationPtr&, const Error&) { order.push_back("low"); });
    // The same operation object stays in charge, so attaching a closure neither restarts nor
    // replaces it.
    EXPECT_EQ(manager->operationForPath("images/test/slow.json"), running);
    ASSERT_TRUE(loop->runUntil([&] { return order.size() == 2; }, 10));
    EXPECT_EQ(order, (std::vector<std::string>{"high", "low"}));
    EXPECT_EQ(recorded("/images/images/test/slow.json").size(), 1u);
}

TEST_F(AssetFixture, AStalledIndexRequestEndsAndTheWaitingCallersGoOn) {
    startServer();
    // The delay is ten minutes, far longer than the waits below, so the answer cannot come from
    // the server.
    fault({{"path", "/images/asset_index/iphone_index_1.json"}, {"kind", "delay"}, {"delay_ms", 600000}});
    auto manager = makeManager();
    int waited = 0;
    // The closure is registered before the address is known and has to be held until an index is
    // available. It expects a map object even when the index could not be fetched.
    manager->getAssetMap([&](const std::shared_ptr<XKAssetMap>& map) {
        EXPECT_TRUE(map);
        ++waited;
    });
    manager->setAssetIndexMd5("0123");
    manager->setBaseCDNUrl(server->baseUrl());
    // The clock may move only once the request has reached the server; advanced earlier, it would
    // not count against that request.
    ASSERT_TRUE(loop->runUntil([&] { return !recorded("/images/asset_index/iphone_index_1.json").empty(); }, 10));
    EXPECT_EQ(waited, 0);
    // This moves the test clock and takes no real time. It is enough to end the stalled request
    // and release the waiting caller.
    clock->advance(31);
    ASSERT_TRUE(loop->runUntil([&] { return waited == 1; }, 10));
    // No stored index: the current index is empty, and later callers are answered at once.
    EXPECT_EQ(manager->currentAssetMap()->count(), 0u);
    // The second count follows without a turn of the loop, so the closure must have run inside the
    // call.
    manager->getAssetMap([&](const std::shared_ptr<XKAssetMap>&) { ++waited; });
    EXPECT_EQ(waited, 2);
}

TEST_F(AssetFixture, ABatchReportsEveryPathOnceAndCompletesWithBothLists) {
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);
    // The tutorial is made current first, so the batch mixes one file already present, one to
    // download and one that cannot be found.
    auto first = requestData(*manager, kTutorial);
    ASSERT_TRUE(loop->runUntil([&] { return first->calls > 0; }, 10));
    ASSERT_TRUE(settle(*manager));

    std::vector<std::pair<std::string, std::size_t>> progress;
    std::optional<std::pair<std::vector<std::string>, std::vector<std::string>>> done;
    manager->updateAssetsForPaths(
        {kTutorial, kBadge, "images/not/there.png"},
        [&](const std::vector<std::string>& ok, const std::vector<std::string>& failed) { done.emplace(ok, failed); },
        [&](const std::string& path, std::size_t finished, std::size_t total) {
            EXPECT_EQ(total, 3u);
            progress.emplace_back(path, finished);
        });
    ASSERT_TRUE(loop->runUntil([&] { return done.has_value(); }, 10));
    ASSERT_EQ(progress.size(), 3u);
    // The running count has to rise by one per report, from 1 to 3; the order of the paths is left
    // open.
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(progress[i].second, i + 1);
    EXPECT_EQ(done->first.size(), 2u);
    EXPECT_EQ(done->second, std::vector<std::string>{"images/not/there.png"});

    bool emptyDone = false;
    // An empty batch completes before the call returns, with two empty lists and no need for a
    // progress closure.
    manager->updateAssetsForPaths({}, [&](const auto& ok, const auto& failed) { emptyDone = ok.empty() && failed.empty(); }, nullptr);
    EXPECT_TRUE(emptyDone);
}

TEST_F(AssetFixture, AnOutdatedCopyIsDeliveredAtOnceOrAfterItsRefresh) {
    startServer();
    {
        // The first manager downloads the version that becomes outdated when the content changes
        // below.
        auto manager = makeManager();
        loadIndex(*manager);
        auto got = requestData(*manager, kTutorial);
        ASSERT_TRUE(loop->runUntil([&] { return got->calls > 0; }, 10));
        ASSERT_TRUE(settle(*manager));
    }
    const std::string oldCopy = readText(caches() / kTutorial);
    writeText(fixtures() / "content/images/tutorial/tutorial.json", "{\"v\": 3}");
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);
    // The flag alone decides here: the same cached file is returned when outdated copies are
    // accepted and withheld when they are not.
    EXPECT_EQ(manager->localAssetForPath(kTutorial, true), oldCopy);
    EXPECT_FALSE(manager->localAssetForPath(kTutorial, false));

    auto stale = requestData(*manager, kTutorial, true);
    ASSERT_TRUE(loop->runUntil([&] { return stale->calls > 0; }, 10));
    // The caller gets the old bytes although the index already promises new ones.
    EXPECT_EQ(stale->data, oldCopy);
    ASSERT_TRUE(settle(*manager));
    // The refresh continues after the old copy was delivered, but its result is not sent to the
    // same caller a second time.
    EXPECT_EQ(stale->calls, 1);
    // After the refresh the cached file is current, so even a caller that accepts outdated copies
    // receives the new content.
    auto fresh = requestData(*manager, kTutorial, true);
    ASSERT_TRUE(loop->runUntil([&] { return fresh->calls > 0; }, 10));
    EXPECT_EQ(fresh->data, "{\"v\": 3}");
}

TEST_F(AssetFixture, AnImageThatDoesNotDecodeGivesTheSizeError) {
    // The download itself succeeds, and the failure arises only when the bytes are decoded as an
    // image.
    writeText(fixtures() / "content/images/test/not_an_image.png", "plain text");
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);
    std::optional<Error> error;
    manager->imageForPath("images/test/not_an_image.png", [](auto) { ADD_FAILURE() << "decoded"; },
                          [&](const XKAssetOperationPtr&, const std::optional<Error>& e) { error = e; });
    ASSERT_TRUE(loop->runUntil([&] { return error.has_value(); }, 10));
    EXPECT_EQ(error->domain, XKAssetManagerErrorDomain);
    EXPECT_EQ(error->code, 1000);
    // An image that was not decoded counts as zero by zero, and the message prints both sides with
    // six decimals.
    EXPECT_EQ(error->localizedDescription(), "Invalid size for image: 0.000000x0.000000.");
}

TEST_F(AssetFixture, TheImmediateQueueIsFiveWideOnWifiAndOneOtherwise) {
    auto manager = makeManager();
    EXPECT_EQ(manager->immediateQueueWidth(), 5u);
    EXPECT_EQ(manager->backgroundQueueWidth(), 1u);
    network->setReachable(false);
    // The change of network state reaches the manager through the loop, so the width is read only
    // after the loop has run.
    loop->runUntilIdle();
    EXPECT_EQ(manager->immediateQueueWidth(), 1u);
    network->setReachable(true);
    loop->runUntilIdle();
    EXPECT_EQ(manager->immediateQueueWidth(), 5u);
    // The override takes effect at once and wins over the width of 5 that Wi-Fi would give.
    manager->setOverrideMaxConcurrentImmediateDownloadCount(3);
    EXPECT_EQ(manager->immediateQueueWidth(), 3u);
}

TEST_F(AssetFixture, ASequentialFetchCollectsEveryPathOrStopsAtTheFirstFailure) {
    startServer();
    auto manager = makeManager();
    loadIndex(*manager);
    std::optional<std::map<std::string, std::string>> data;
    // The collected data is keyed by asset path, so the lookup below uses the same path as the
    // request.
    manager->assetsForPaths({kTutorial, kBadge}, [&](const auto& got, const auto&) { data = got; }, nullptr, false, true);
    ASSERT_TRUE(loop->runUntil([&] { return data.has_value(); }, 10));
    EXPECT_EQ(data->size(), 2u);
    EXPECT_EQ(data->at(kTutorial), readText(fixtures() / "content" / kTutorial));

    bool failed = false;
    // The missing file stands first, so a fetch that went on to the tutorial and completed would
    // trip the success closure.
    manager->assetsForPaths({"images/none.png", kTutorial}, [&](const auto&, const auto&) { ADD_FAILURE() << "completed"; },
                            [&](const XKAssetOperationPtr&, const std::optional<Error>&) { failed = true; }, true, true);
    ASSERT_TRUE(loop->runUntil([&] { return failed; }, 10));
    // Runs whatever is still queued while the captured locals exist, so a wrongly delivered
    // completion would be noticed here.
    loop->runUntilIdle();
}

TEST_F(AssetFixture, TheLogInReplyGivesTheIndexNameTheChecksumAndThenTheAddress) {
    startServer();
    // The reply gives no CDN address, so the manager has to fall back on the base server address.
    struct Reply : XKAssetServerMetadata {
        std::string base, md5;
        std::optional<std::string> cdnURL() const override { return std::nullopt; }
        std::optional<std::string> assetIndexMd5() const override { return md5; }
        std::optional<std::string> baseServerURL() const override { return base; }
    } reply;
    reply.base = server->baseUrl();
    reply.md5 = XKAssetManager::md5ForData(indexText());
    // Changed before the manager is created. With device-specific names off, the index name no
    // longer depends on the fixture's device.
    settingsValues.set("device_specific_asset_map", false);
    auto manager = makeManager();
    // One call has to supply all three: index name, checksum and address. The address must come
    // last because it starts the fetch, which needs the other two.
    manager->applyServerMetadata(reply);
    ASSERT_TRUE(loop->runUntil([&] { return manager->currentAssetMap() != nullptr; }, 10));
    EXPECT_TRUE(manager->currentAssetMap()->assetExistsInIndex(kTutorial));
    // The name ends in "full", unlike the default_1.json that the settings alone would give, so it
    // was set by the reply.
    auto requests = recorded("/images/asset_index/default_full.json");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["query"], "cb=" + reply.md5);
}
