#include <cstdlib>
#include <fstream>

#include "Fixtures.h"
#include "Harness.h"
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
