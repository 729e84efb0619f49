/*
 * Checks over HTTP which content paths the running server answers, with which bytes and which
 * status. The asset index is the reference for most tests: they fetch it first, then request the
 * paths it lists and compare MD5 sums with its entries. The remaining tests cover refused paths,
 * the server list and a gateway request with a tag in front.
 */
#include "Harness.h"
#include "Util.h"

using namespace devtest;

TEST_F(DevServer, AssetIndexIsServedAtEveryDeviceNamePlainAndGzipped) {
    // Parsing with exceptions off turns bad text into a discarded value, so the assertion fails
    // and prints the body instead of throwing.
    const std::string plain = http("GET", url("images/asset_index/iphone_index_1.json")).body;
    ASSERT_TRUE(Json::parse(plain, nullptr, false).is_object()) << plain;
    for (const char* name : {"ipad3_index_1", "ipad_index_1", "iphone5_index_1", "iphone_index_1", "default_1",
                             "default_full"}) {
        for (const std::string prefix : {"images/", ""}) {
            const std::string path = prefix + "asset_index/" + name + ".json";
            // The "cb" query must not change which file is found.
            auto r = http("GET", url(path + "?cb=0123"));
            EXPECT_EQ(r.status, 200) << path;
            EXPECT_EQ(r.body, plain) << path;
            auto gz = http("GET", url(path + ".gz"));
            ASSERT_GT(gz.body.size(), 2u) << path;
            // These two bytes open every gzip stream, so the body must arrive still compressed.
            EXPECT_EQ(gz.body.substr(0, 2), "\x1f\x8b") << path;
            // A failed or oversized inflate becomes "", which cannot equal plain, already known to
            // hold a JSON object.
            EXPECT_EQ(devserver::gunzip(gz.body, 1 << 20).value_or(""), plain) << path;
        }
    }
}

TEST_F(DevServer, EveryIndexedFileIsServedWithTheIndexedChecksum) {
    auto index = http("GET", url("images/asset_index/iphone_index_1.json")).json();
    ASSERT_TRUE(index.is_object());
    // Also guards the loop below, which would pass without checking anything if the index were
    // empty.
    ASSERT_TRUE(index.contains("images/tutorial/tutorial.json"));
    EXPECT_EQ(index["images/ui/devserver_badge.png"]["imageSize"], Json::array({16, 16}));
    for (auto it = index.begin(); it != index.end(); ++it) {
        // Each key is the path to request, and its checksum doubles as the "cb" value.
        auto r = http("GET", url(it.key() + "?cb=" + it.value()["md5"].get<std::string>()));
        EXPECT_EQ(r.status, 200) << it.key();
        EXPECT_EQ(devserver::md5Hex(r.body), it.value()["md5"]) << it.key();
    }
}

TEST_F(DevServer, TheServerAssetPrefixInFrontOfAnAssetPathFindsTheSameFile) {
    auto index = http("GET", url("images/asset_index/iphone_index_1.json")).json();
    for (const char* path : {"images/tutorial/tutorial.json", "images/ui/devserver_badge.png"}) {
        // Asks for "images/images/tutorial/tutorial.json", whose sum must match the index entry
        // without the extra prefix.
        auto r = http("GET", url(std::string("images/") + path + "?cb=x"));
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(devserver::md5Hex(r.body), index[path]["md5"]) << path;
    }
    // The database's file name is not fixed here, so it is looked up by its folder; rfind at
    // position 0 is a starts-with test.
    std::string db;
    for (auto it = index.begin(); it != index.end(); ++it)
        if (it.key().rfind("sqlite/", 0) == 0) db = it.key();
    ASSERT_FALSE(db.empty());
    EXPECT_EQ(http("GET", url("images/" + db)).status, 200);
    EXPECT_EQ(http("GET", url("images/images/no_such_file.png")).status, 404);
    // Dot segments are refused behind the doubled prefix too, with 400 and not the 404 of a
    // missing file.
    EXPECT_EQ(http("GET", url("images/images/../metadata.json")).status, 400);
}

TEST_F(DevServer, ContentPathsOutsideTheFixturesAreRefused) {
    struct Case {
        const char* path;
        long status;
    };
    // 400 stands for a malformed path (dot segments, an empty segment, a zero byte) and 404 for a
    // well-formed one that is not served. The "%2e%2e" case shows that escaped dots are caught as
    // well.
    const Case cases[] = {
        {"images/no_such_file.png", 404},
        {"images/../metadata.json", 400},
        {"images/%2e%2e/%2e%2e/metadata.json", 400},
        {"sqlite/../../CMakeLists.txt", 400},
        {"images//tutorial/tutorial.json", 400},
        {"images/tutorial/tutorial.json%00.png", 400},
        {"metadata.json", 404},
    };
    for (const auto& c : cases) {
        auto r = http("GET", url(c.path));
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_TRUE(r.json().is_object()) << c.path << ": " << r.body;
    }
    // The path is one that GET serves, so the 405 comes from the method alone.
    EXPECT_EQ(http("POST", url("images/tutorial/tutorial.json"), "x").status, 405);
}

TEST_F(DevServer, ServerListOfAGameNamesThisServerAndTheGatewayAnswersUnderItsTag) {
    auto r = http("GET", url("servers/qv/.json"));
    ASSERT_EQ(r.status, 200) << r.body;
    auto list = r.json();
    ASSERT_TRUE(list.is_array());
    // Stays null when no entry has the name, which the assertion after the loop catches.
    Json self;
    for (const auto& entry : list)
        if (entry["name"] == "qa-local-devserver") self = entry;
    ASSERT_TRUE(self.is_object()) << r.body;
    // The port is known only at run time, so the entry cannot be a fixed text.
    EXPECT_EQ(self["ip_address"], "127.0.0.1:" + std::to_string(port()));
    EXPECT_EQ(http("GET", url("servers/nogame/.json")).status, 404);
    // A ".." in the game's place counts as an unknown game, hence 404 where content paths give
    // 400.
    EXPECT_EQ(http("GET", url("servers/../.json")).status, 404);

    // The tag in front of the gateway is recorded as sent.
    auto reply = http("GET", url("local/index.php/config?kt=1"));
    EXPECT_EQ(reply.status, 200) << reply.body;
    EXPECT_FALSE(recorded("/local/index.php/config").empty());
}
