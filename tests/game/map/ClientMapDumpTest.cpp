#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "game/map/QVClientMapDump.h"
#include "game/records/QVWorldReader.h"
#include "kit/JSONValue.h"
#include "support/TestPaths.h"

namespace {

const std::string kFixtures = std::string(qvtest::testDataDir()) + "/../mapdata/fixtures/";

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::shared_ptr<QVWorld> fixture(const std::string& name) {
    platform::Error error;
    auto world = qvWorldFromValue(JSONValue(readFile(kFixtures + name + ".json")).value_or(platform::Value()), &error);
    EXPECT_TRUE(world) << error.localizedDescription();
    return world;
}

std::string dump(const QVWorld& world, int* segments = nullptr) {
    QVMapData data(convertWorldToCPlusPlus(world));
    std::string out;
    int count = 0;
    qvWriteClientMapDump(world, data, [&](std::string_view s) { out.append(s); return true; }, [&] { ++count; });
    if (segments) *segments = count;
    return out;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string sha256(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha256(), nullptr);
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(hex[digest[i] >> 4]);
        out.push_back(hex[digest[i] & 15]);
    }
    return out;
}

// The line of hex (x, y) in a dump whose segments are laid out from segment (s0, s0).
std::string hexLine(const std::vector<std::string>& all, size_t headerLines, int32_t s0, int32_t segmentsPerRow, int32_t x,
                    int32_t y) {
    const int32_t sx = qv_floor_div(x, 100) - s0, sy = qv_floor_div(y, 100) - s0;
    const int32_t lx = qv_positive_mod(x, 100), ly = qv_positive_mod(y, 100);
    const size_t i = headerLines + static_cast<size_t>((sy * segmentsPerRow + sx) * 10000 + ly * 100 + lx);
    return i < all.size() ? all[i] : std::string();
}

}  // namespace

TEST(ClientMapDump, FixtureHeaders) {
    struct Case {
        const char* name;
        const char* header;
    } cases[] = {
        {"small", "150\n12345\n777\n0.05,1,0.0,80.0,1001,i\n0.10,2,40.0,140.0,1002,o\n"},
        // 0.045 is stored as a float just above 0.045: it prints 0.05; 12.25 prints 12.2 (ties to even).
        {"one_torus", "250\n987654321\n-31337\n0.05,1,12.2,200.0,5150,o\n0,1,0,0,1,1,6,60.0,160.0\n"},
        {"many_tori",
         "500\n-2024\n424242\n0.03,1,0.0,150.0,11,i\n0.03,1,0.0,150.0,12,o\n0.02,2,100.0,300.0,13,i\n"
         "0.02,2,100.0,300.0,14,o\n0.01,3,250.0,420.5,15,t\n0.01,3,250.0,420.5,16,u\n0.25,4,380.0,600.0,17,i\n"
         "0.25,4,380.0,600.0,18,o\n0.00,1,0.0,600.0,-19,0\n3,2,4,2,1,0,90,40.5,140.0\n4,3,1,4,0,1,260,180.0,330.0\n"
         "2,1,1,6,1,0,400,360.0,480.0\n0,0,5,0,1,1,50,470.0,520.0\n"},
    };
    for (const auto& c : cases) {
        auto world = fixture(c.name);
        ASSERT_TRUE(world);
        EXPECT_EQ(qvClientMapDumpHeader(*world), c.header) << c.name;
    }
}

TEST(ClientMapDump, OneTorusWorld) {
    auto world = fixture("one_torus");
    ASSERT_TRUE(world);
    int segments = 0;
    const std::string text = dump(*world, &segments);
    EXPECT_EQ(segments, 36);  // radius 250: x and y at -250, -150, ..., 250 give segments -3 .. 2
    const auto all = lines(text);
    ASSERT_EQ(all.size(), 5u + 360000u);
    EXPECT_EQ(all[5], "-300,-300,0,0,1,0");  // segment (-3, -3) first, rows of hexes in increasing y
    EXPECT_EQ(all[5 + 1].substr(0, 10), "-299,-300,");
    EXPECT_EQ(all[5 + 100].substr(0, 10), "-300,-299,");
    EXPECT_EQ(all[5 + 10000].substr(0, 10), "-200,-300,");  // then segment (-2, -3)
    EXPECT_EQ(all.back().substr(0, 8), "299,299,");

    // Six towns on radius 60 at the axis hexes; slot 1 (offset (1, 0)) carries iron level 3, slot
    // 4 (offset (-1, 0)) uranium level 5, slot 6 (offset (0, 1)) a row of weight 0, so nothing.
    const int32_t towns[6][2] = {{60, 0}, {0, 60}, {-60, 60}, {-60, 0}, {0, -60}, {60, -60}};
    for (const auto& t : towns) {
        auto at = [&](int32_t dx, int32_t dy) {
            return hexLine(all, 5, -3, 6, t[0] + dx, t[1] + dy);
        };
        auto prefix = [&](int32_t dx, int32_t dy) {
            return std::to_string(t[0] + dx) + "," + std::to_string(t[1] + dy) + ",";
        };
        EXPECT_EQ(at(0, 0), prefix(0, 0) + "0,0,1,1");
        EXPECT_EQ(at(1, 0), prefix(1, 0) + "i,3,1,1");
        EXPECT_EQ(at(-1, 0), prefix(-1, 0) + "u,5,1,1");
        EXPECT_EQ(at(0, 1), prefix(0, 1) + "0,0,1,1");
        for (const auto& o : {QVHexCoord{1, -1}, {0, -1}, {-1, 1}}) EXPECT_EQ(at(o.x, o.y).substr(prefix(o.x, o.y).size()), "0,0,1,1");
    }
    // Inside means closer to hex (0, 0) than 250 * sqrt(3) / 2 = 216.506.
    EXPECT_EQ(hexLine(all, 5, -3, 6, 216, 0).back(), '1');
    EXPECT_EQ(hexLine(all, 5, -3, 6, 217, 0).back(), '0');
    EXPECT_EQ(hexLine(all, 5, -3, 6, -216, 0).back(), '1');
    // Oil only on plain hexes: every "o" line is buildable.
    for (size_t i = 5; i < all.size(); ++i) {
        if (all[i].find(",o,") != std::string::npos) {
            ASSERT_EQ(all[i][all[i].size() - 3], '1') << all[i];
        }
    }
}

TEST(ClientMapDump, FixtureDumpsMatchTheirDigests) {
    for (const char* name : {"small", "one_torus", "many_tori"}) {
        auto world = fixture(name);
        ASSERT_TRUE(world);
        std::string expected = readFile(kFixtures + name + ".sha256");
        expected = expected.substr(0, 64);
        EXPECT_EQ(sha256(dump(*world)), expected) << name;
    }
}

TEST(ClientMapDump, RadiusLimits) {
    auto world = QVWorld::create();
    struct Case {
        int32_t radius;
        int segments;
    } cases[] = {{-5, 0}, {INT32_MIN, 0}, {0, 1}, {50, 4}, {120, 9}};
    for (const auto& c : cases) {
        world->radius = c.radius;
        int segments = -1;
        const std::string text = dump(*world, &segments);
        EXPECT_EQ(segments, c.segments) << c.radius;
    }
    // Radius 120 leaves out hexes 100..120 (segment 1): the loop visits -120, -20 and 80 only.
    world->radius = 120;
    const auto all = lines(dump(*world));
    EXPECT_EQ(all[3], "-200,-200,0,0,1,0");
    EXPECT_EQ(all.back().substr(0, 6), "99,99,");

    // At the 32-bit limit the loop neither wraps nor runs backwards: its second step is 100 on.
    // (The first row of segments lies at -21474837 * 100, which wraps as hex coordinates do.)
    world->radius = INT32_MAX;
    QVMapData data(convertWorldToCPlusPlus(*world));
    std::vector<std::string> writes;
    EXPECT_FALSE(qvWriteClientMapDump(*world, data, [&](std::string_view s) {
        writes.emplace_back(s.substr(0, 24));
        return writes.size() < 3;
    }));
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[2].substr(0, 23), "-2147483600,2147483596,");
}
