/*
 * Covers the parts that turn names into index entries, files and sizes, together with the plain
 * HTTP operation. The index tests feed small JSON texts straight to the map and check prefixes,
 * escapes and broken input. The manager and image lookup tests prepare files in the bundle and
 * caches folders and then check which side answers. Those files and settings have to be in place
 * before the manager is created, since it reads them on creation.
 */
#include "AssetTestSupport.h"
#include "kit/assets/XKHTTPRequestOperation.h"
#include "kit/assets/XKImageLookup.h"
#include "support/LoopbackHttpServer.h"

using namespace assettest;
using platform::Device;
using platform::DeviceKind;

TEST(XKAssetMap, LookupsFindEscapedSlashesPrefixedKeysAndNothingElse) {
    // In the raw string the backslash reaches the parser, where \/ is a JSON escape for a plain
    // slash. The lookup therefore has to succeed with the unescaped path.
    auto escaped = XKAssetMap::create(std::string(R"({"images\/a.png": {"md5": "abc", "imageSize": [3, 4, 5]}})"), std::string(""));
    EXPECT_FALSE(escaped->usesPrefix());
    // Numbers are assigned to width and height in turn: 3 and 4 give 3x4, and the 5 then replaces
    // the width, leaving 5x4.
    EXPECT_EQ(escaped->md5OfAsset("images/a.png"), "abc");
    // A third number sets the width again.
    EXPECT_EQ(escaped->sizeOfAsset("images/a.png"), (XKAssetSize{5, 4}));

    // With the prefix "p", matching works both ways: "p/x.png" finds the bare key "x.png", and
    // "y.png" finds the key "p/y.png".
    auto prefixed = XKAssetMap::create(std::string(R"({"x.png": {"md5": "1"}, "p/y.png": {"imageSize": [1, 2]}})"), std::string("p"));
    EXPECT_TRUE(prefixed->usesPrefix());
    EXPECT_TRUE(prefixed->assetExistsInIndex("x.png"));
    EXPECT_TRUE(prefixed->assetExistsInIndex("p/x.png"));
    EXPECT_TRUE(prefixed->assetExistsInIndex("y.png"));
    EXPECT_FALSE(prefixed->md5OfAsset("y.png"));  // an entry without a checksum
    EXPECT_FALSE(prefixed->md5OfAsset("z.png"));
    // An unknown path gives the default size and no error, so callers cannot tell it from an entry
    // without a size.
    EXPECT_EQ(prefixed->sizeOfAsset("z.png"), XKAssetSize{});
    // Absent text produces a usable empty map, not a null pointer.
    EXPECT_EQ(XKAssetMap::create(std::nullopt, std::nullopt)->count(), 0u);
}

TEST_F(AssetFixture, AnIndexThatBreaksOffKeepsItsFirstEntriesAndIsReported) {
    // The log sends its reports to this server, so the test can read what was reported.
    qvtest::LoopbackHttpServer logServer;
    log->setServerURL(logServer.url("/"));
    // The text stops inside the third entry, after two complete ones that must survive.
    auto map = XKAssetMap::create(std::string(R"({"a.png": {"md5": "1"}, "b.png": {"md5": "2"}, "c.png": {"md)"), std::string(""));
    EXPECT_EQ(map->md5OfAsset("a.png"), "1");
    EXPECT_EQ(map->md5OfAsset("b.png"), "2");
    // The report travels over HTTP, so the body can be read only after the request has arrived.
    ASSERT_TRUE(logServer.waitForRequests(1));
    const std::string body = logServer.requests().at(0).body;
    EXPECT_NE(body.find("Failed to parse Asset Map with data "), std::string::npos) << body;
    EXPECT_NE(body.find("FAILED_PARSE"), std::string::npos) << body;
}

TEST_F(AssetFixture, TheIndexNameFollowsTheDeviceAndTheSettings) {
    struct Case {
        Device device;
        platform::Dictionary settings;
        const char* expected;
    };
    // The tablet rows differ only in the second device value, which turns ipad into ipad3. The
    // later rows show that switching off device-specific names gives "default", and that an empty
    // server prefix removes the leading "images/".
    const Case cases[] = {
        {Device(DeviceKind::Tablet, 2), {}, "images/asset_index/ipad3_index_1.json"},
        {Device(DeviceKind::Tablet, 2), {{"is_using_compressed_asset_map", true}}, "images/asset_index/ipad3_index_1.json.gz"},
        {Device(DeviceKind::Tablet, 1), {}, "images/asset_index/ipad_index_1.json"},
        {Device(DeviceKind::TallPhone, 2), {}, "images/asset_index/iphone5_index_1.json"},
        {Device(DeviceKind::Phone, 2), {}, "images/asset_index/iphone_index_1.json"},
        {Device(DeviceKind::Phone, 1), {{"device_specific_asset_map", false}}, "images/asset_index/default_1.json"},
        {Device(DeviceKind::Phone, 1), {{"device_specific_asset_map", false}, {"server_asset_prefix", ""}}, "asset_index/default_1.json"},
    };
    for (const auto& c : cases) {
        // The settings are replaced before each manager is created, so no row inherits values from
        // the one before.
        settingsValues = c.settings;
        auto manager = makeManager(c.device);
        EXPECT_EQ(manager->determineAssetMapPath(true), c.expected);
    }
    settingsValues = {{"device_specific_asset_map", false}};
    auto manager = makeManager();
    // The override replaces the file name only; the server prefix is still put in front of it.
    manager->setOverrideAssetMapPath("asset_index/default_full.json");
    EXPECT_EQ(manager->determineAssetMapPath(true), "images/asset_index/default_full.json");
}

TEST_F(AssetFixture, AFirstStartSeedsTheListFromTheBundleIndexAndLookupsPreferTheCache) {
    // The entry for images/c.png has no checksum and must be left out of the seeded list, which is
    // why two of the three entries are expected below.
    writeText(bundle() / "XKAssetMap.json", R"({"images\/b.png": {"md5": "b1"}, "images/c.png": {}, "images/both.png": {"md5": "x"}})");
    writeText(bundle() / "images/b.png", "bundle b");
    writeText(bundle() / "images/both.png", "bundle both");
    // The same path exists in both folders with different text, so the returned text tells which
    // copy was used.
    writeText(caches() / "images/both.png", "cache both");
    writeText(caches() / "images/cached_only.png", "cache only");
    settingsValues = {};  // no index in use: the stored one (none here) becomes current
    auto manager = makeManager();
    EXPECT_EQ(manager->downloadFileDictionary(), (std::map<std::string, std::string>{{"images/b.png", "b1"}, {"images/both.png", "x"}}));
    EXPECT_TRUE(fs::exists(caches() / "XKDownloadedList.plist"));
    // Before the index is known any cached copy wins.
    EXPECT_EQ(manager->localAssetForPath("images/both.png"), "cache both");
    EXPECT_EQ(manager->localAssetForPath("images/cached_only.png"), "cache only");
    // With an index that lists neither, the cached copy is ignored and the bundle answers.
    manager->setBaseCDNUrl("http://127.0.0.1:1/");
    ASSERT_TRUE(manager->currentAssetMap());
    EXPECT_EQ(manager->localAssetForPath("images/both.png"), "bundle both");
    // This file exists only in the cache, so once the index does not list it nothing is left to
    // answer.
    EXPECT_FALSE(manager->localAssetForPath("images/cached_only.png"));
    EXPECT_EQ(manager->localAssetForPath("images/b.png"), "bundle b");
}

TEST_F(AssetFixture, TheImageLookupFindsUIImagesAndTheirSizes) {
    writeText(bundle() / "XKAssetMap.json", R"({"icon.png": {"md5": "1", "imageSize": [8, 9]}})");
    // Both spellings of the icon path are listed. The size expected below comes from the one with
    // the "images/" prefix, as the other has none.
    writeText(caches() / "images/asset_index/iphone_index_1.json",
              R"({"uiimages/icon.png": {"md5": "2"}, "images/uiimages/icon.png": {"md5": "3", "imageSize": [10, 20]},
                  "images/uiimages/photo.jpg": {"imageSize": [30, 40]}})");
    auto manager = makeManager();
    struct Search : XKDeviceVariantImageSearch {
        fs::path bundle;
        std::optional<std::string> deviceAdjustedImagePath(const std::string& name) const override {
            return (bundle / name).string();
        }
    };
    auto search = std::make_shared<Search>();
    search->bundle = bundle();
    XKImageLookup::Sources sources;
    sources.manager = manager;
    sources.variantSearch = search;
    auto lookup = XKImageLookup::create(sources);
    // No such file was written in this test, so the path is derived from the index entry and is no
    // proof that the file is there.
    EXPECT_EQ(lookup->filePathForImagePath("icon.png", XKImageLookup::Cache), (caches() / "uiimages/icon.png").string());
    EXPECT_EQ(lookup->filePathForImagePath("icon.png", XKImageLookup::Bundle), (bundle() / "icon.png").string());
    // The value 2 is neither of the two locations used above, and the lookup answers with nothing.
    EXPECT_FALSE(lookup->filePathForImagePath("icon.png", 2));
    EXPECT_FALSE(lookup->filePathForImagePath("other.png", XKImageLookup::Cache));
    EXPECT_EQ(lookup->imagePathToCachePath("icon.png"), "images/uiimages/icon.png");
    // The bundle index says 8x9 for the same icon; the size from the stored index takes
    // precedence.
    EXPECT_EQ(lookup->sizeOfAsset("icon.png"), (XKAssetSize{10, 20}));
    // The name has no extension, and the lookup still finds the entry ending in .jpg.
    EXPECT_EQ(lookup->sizeOfAsset("images/uiimages/photo", false), (XKAssetSize{30, 40}));

    // The suffix is everything after the tilde, including the file extension.
    EXPECT_EQ(xkDeviceSuffix("a~ipad.png"), "ipad.png");
    // Deleting cuts from the tilde to the end, so the extension is lost as well: "a~ipad.png"
    // becomes "a".
    EXPECT_EQ(xkStringByDeletingDeviceSuffix("a~ipad.png"), "a");
    EXPECT_EQ(xkStringByDeletingScaleSuffix("b@2x"), "b");
    EXPECT_EQ(xkScaleSuffix("b"), "");
    // The function adds the @ sign itself; callers pass the bare "2x".
    EXPECT_EQ(xkStringByAppendingScaleSuffix("b", "2x"), "b@2x");
}

TEST_F(AssetFixture, ThePlainRequestOperationFinishesWithItsResponseItsErrorOrItsCancellation) {
    startServer();
    struct Outcome {
        std::optional<std::string> body;
        std::optional<platform::Error> error;
    };
    auto run = [&](const std::string& path, bool cancel) {
        // Shared with both closures, which the operation may still hold after this helper has
        // returned.
        auto outcome = std::make_shared<Outcome>();
        auto op = XKHTTPRequestOperation::create(path, server->baseUrl() + "images", http, loop);
        op->setCompletionBlockWithSuccess([outcome](const auto&, const std::string& body) { outcome->body = body; },
                                          [outcome](const auto&, const platform::Error& e) { outcome->error = e; });
        op->start();
        // The cancellation comes right after the start, before the loop has had a turn to deliver
        // a response.
        if (cancel) op->cancel();
        EXPECT_TRUE(loop->runUntil([&] { return op->isFinished(); }, 10));
        // The operation may count as finished before its closure has run, so the loop is emptied
        // before the outcome is copied.
        loop->runUntilIdle();
        return *outcome;
    };
    auto ok = run("images/tutorial/tutorial.json", false);
    EXPECT_EQ(ok.body, readText(fixtures() / "content/images/tutorial/tutorial.json"));
    auto missing = run("images/none.json", false);
    ASSERT_TRUE(missing.error);
    // For an HTTP failure the error code is the status code of the response.
    EXPECT_EQ(missing.error->code, 404);
    auto cancelled = run("images/tutorial/tutorial.json", true);
    ASSERT_TRUE(cancelled.error);
    // A cancelled operation still reports, through the failure closure and with its own code, so a
    // caller waiting for an answer is not left hanging.
    EXPECT_EQ(cancelled.error->code, XKHTTPRequestOperation::kCancelledCode);
    EXPECT_FALSE(cancelled.body);
}
