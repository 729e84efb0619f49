#include <cstdlib>
#include <fstream>

#include "Fixtures.h"
#include "Harness.h"
#include "Util.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

using namespace devtest;

TEST(DevServerProcess, StartsOnItsOwnPortAndStopsAtDestruction) {
    std::string base;
    {
        qvtest::DevServerProcess a;
        qvtest::DevServerProcess b;
        ASSERT_TRUE(a.running()) << a.error();
        ASSERT_TRUE(b.running()) << b.error();
        EXPECT_NE(a.port(), b.port());
        base = a.baseUrl();
        EXPECT_EQ(http("GET", base + "images/tutorial/tutorial.json").status, 200);
        EXPECT_EQ(http("GET", b.baseUrl() + "__control/uplink").status, 200);
    }
    EXPECT_EQ(http("GET", base + "images/tutorial/tutorial.json").code, CURLE_COULDNT_CONNECT);
}

TEST(DevServerProcess, ReportsAFixtureFolderItCannotRead) {
    qvtest::TempDir empty;
    qvtest::DevServerProcess bad({"--fixtures", empty.path().string()});
    EXPECT_FALSE(bad.running());
    EXPECT_FALSE(bad.error().empty());
}

// Runs only under the CTest fixture, which starts one server and names its address in a file.
TEST(CTestFixture, ServerNamedInTheAddressFileAnswers) {
    const char* file = std::getenv("QV_DEVSERVER_ADDRESS_FILE");
    if (!file) GTEST_SKIP() << "only under the devserver CTest fixture";
    std::ifstream in(file);
    std::string base;
    std::getline(in, base);
    ASSERT_EQ(base.rfind("http://127.0.0.1:", 0), 0u) << base;
    EXPECT_EQ(http("GET", base + "images/tutorial/tutorial.json").status, 200);
}

// A fixture nested deeper than a request body may be is refused at load with a message, before
// building a reply could walk it off the stack.
TEST(DevServerFixtures, DeeplyNestedFilesAreRefused) {
    qvtest::TempDir dir;
    std::filesystem::copy(fixturesDir(), dir.path(), std::filesystem::copy_options::recursive);
    std::string error;
    ASSERT_TRUE(devserver::Fixtures::load(dir.path(), &error)) << error;
    std::ofstream(dir / "metadata.json", std::ios::trunc) << std::string(100000, '[') << std::string(100000, ']');
    EXPECT_FALSE(devserver::Fixtures::load(dir.path(), &error));
    EXPECT_NE(error.find("nested more than 256 deep in"), std::string::npos) << error;
    // Nesting within the limit still loads.
    std::ofstream(dir / "metadata.json", std::ios::trunc) << "{\"a\": " << std::string(200, '[') << std::string(200, ']') << "}";
    EXPECT_TRUE(devserver::Fixtures::load(dir.path(), &error)) << error;
}

// What the build makes (databases, league shields) is served from the build tree beside the
// written fixtures; a made file wins over a stale copy of the same path in the fixture folder.
TEST(DevServerFixtures, MadeFilesAreServedBesideTheWrittenOnes) {
    qvtest::TempDir written, made;
    std::filesystem::copy(fixturesDir(), written.path(), std::filesystem::copy_options::recursive);
    auto put = [](const std::filesystem::path& file, const std::string& text) {
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    };
    put(made / "content/images/Event/shieldsmall_test.png", "made shield");
    put(written / "content/images/Event/shieldsmall_test.png", "stale shield");
    put(made / "sqlite/qv_29990101_1/GameDataProvider_en-US.db", "made database");
    std::string error;
    auto f = devserver::Fixtures::load(written.path(), &error, made.path());
    ASSERT_TRUE(f) << error;
    EXPECT_EQ(f->fileForAsset("images/Event/shieldsmall_test.png"), made / "content/images/Event/shieldsmall_test.png");
    EXPECT_EQ(f->fileForAsset("images/tutorial/tutorial.json"), written / "content/images/tutorial/tutorial.json");
    EXPECT_EQ(f->fileForAsset("sqlite/qv_29990101_1/GameDataProvider_en-US.db"),
              made / "sqlite/qv_29990101_1/GameDataProvider_en-US.db");
    EXPECT_FALSE(f->fileForAsset("images/Event/none.png"));
    EXPECT_EQ(f->staticDataVersion, "qv_29990101_1") << "the newest version of either folder";
    auto index = Json::parse(f->assetIndexText);
    EXPECT_EQ(index["images/Event/shieldsmall_test.png"]["md5"], devserver::md5Hex("made shield"));
    EXPECT_EQ(index["sqlite/qv_29990101_1/GameDataProvider_en-US.db"]["md5"], devserver::md5Hex("made database"));
    EXPECT_TRUE(index.contains("images/tutorial/tutorial.json"));
}

// The running server finds the build's shields and databases, none of which is in the source tree.
TEST_F(DevServer, TheBuildsShieldsAndDatabasesAreServedFromTheBuildTree) {
    auto index = http("GET", url("images/asset_index/iphone_index_1.json")).json();
    int shields = 0, databases = 0;
    for (auto it = index.begin(); it != index.end(); ++it) {
        const std::string& path = it.key();
        const bool shield = path.rfind("images/Event/shieldsmall_", 0) == 0, database = path.rfind("sqlite/", 0) == 0;
        if (!shield && !database) continue;
        (shield ? shields : databases) += 1;
        const std::string underFixtures = database ? path : "content/" + path;
        EXPECT_FALSE(std::filesystem::exists(fixturesDir() + "/" + underFixtures)) << path << " was written into the source tree";
        EXPECT_TRUE(std::filesystem::exists(generatedDir() + "/" + underFixtures)) << path;
        auto r = http("GET", url(path));
        EXPECT_EQ(r.status, 200) << path;
        EXPECT_EQ(devserver::md5Hex(r.body), it.value()["md5"]) << path;
    }
    EXPECT_GT(shields, 0);
    EXPECT_GT(databases, 0);
}
