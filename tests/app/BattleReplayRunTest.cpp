// The battle replay end to end: qvclient logs in to its development server, fetches report 42 in
// full and replays it at a fixed frame time. Its end lines match the battle simulator's final
// snapshot of the same report, and its screenshots show the sides, a volley, the turned-back
// attackers running under their loot icons, and the map. Every simulated attack launches its
// volleys, and on each device profile the battle fits the screen with each count by its stack.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "HeadlessClient.h"
#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

namespace fs = std::filesystem;

namespace {


// The fixture game data's unit rows as the simulator reads them.
const fs::path kUnitRowsFile = fs::path(qvtest::devserverFixturesDir()) / ".." / ".." / "battlesim" / "fixtures" / "unit_rows.json";

// A shot every eight frames over the whole replay: enough for each state, and few enough PNGs that a
// loaded machine still finishes the run well inside the guard.
constexpr int kShotEvery = 8, kShots = 80;

std::string readText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct EndLine {
    int state = 0;
    std::string health, afterFlee;
    int units = 0;
};

struct Centroid {
    int count = 0;
    double x = 0, y = 0;
};

// The pixels left of column `right` that `match` picks, and their mean position.
template <class Match>
Centroid pixelsWhere(const qvtest::Screenshot& s, Match match, unsigned right) {
    Centroid c;
    double sx = 0, sy = 0;
    for (unsigned y = 0; y < s.height; ++y)
        for (unsigned x = 0; x < std::min(right, s.width); ++x) {
            const unsigned char* p = s.at(x, y);
            if (match(p[0], p[1], p[2])) ++c.count, sx += x, sy += y;
        }
    if (c.count) c.x = sx / c.count, c.y = sy / c.count;
    return c;
}
// Pixels of one flat colour (within a small tolerance).
Centroid colourAt(const qvtest::Screenshot& s, int r, int g, int b, unsigned right = ~0u) {
    return pixelsWhere(s, [&](int pr, int pg, int pb) { return std::abs(pr - r) < 12 && std::abs(pg - g) < 12 && std::abs(pb - b) < 12; },
                       right);
}
Centroid own(const qvtest::Screenshot& s) { return colourAt(s, 40, 110, 255); }
Centroid enemy(const qvtest::Screenshot& s) { return colourAt(s, 235, 40, 40); }
Centroid projectile(const qvtest::Screenshot& s) { return colourAt(s, 255, 230, 0); }
// A stack's neutral body and the purple plate on its front edge, in the attackers' (left) half.
Centroid bodies(const qvtest::Screenshot& s) { return colourAt(s, 118, 124, 96, s.width / 2); }
Centroid frontPlates(const qvtest::Screenshot& s) { return colourAt(s, 200, 60, 220, s.width / 2); }
// Report 42's loot icons (iron brown, uranium green), also while they fade over the ground.
Centroid lootIcons(const qvtest::Screenshot& s) {
    return pixelsWhere(
        s,
        [](int r, int g, int b) { return (r > g + 50 && g > b + 15 && r > 140 && r < 200) || (g > r + 30 && g > b + 100); },
        s.width / 2);
}
// Positive while the attackers face the enemy (east), negative once they have turned back.
double facing(const qvtest::Screenshot& s) { return frontPlates(s).x - bodies(s).x; }

// The battle simulator's trace of a fixture report, run with the fixture game's unit rows and
// battle properties as the client has them after its log-in; empty when the run failed.
std::string simulatorTrace(const qvtest::HeadlessClient& client, int reportId) {
    const auto reports = nlohmann::json::parse(readText(fs::path(qvtest::devserverFixturesDir()) / "commands" / "battles.battle.get_battle_reports.json"));
    const auto load = nlohmann::json::parse(readText(fs::path(qvtest::devserverFixturesDir()) / "commands" / "start.game.load.json"));
    nlohmann::json report;
    for (const auto& r : reports["battle_reports"])
        if (r["id"] == reportId) report = r;
    if (!report.is_object()) return {};
    nlohmann::json input = {{"report", report}, {"unit_rows", nlohmann::json::parse(readText(kUnitRowsFile))}, {"local_player_id", "1001"},
                            {"tutorial_complete", true}};
    nlohmann::json props = nlohmann::json::object();
    for (const char* key : {"short_distance_battle", "long_distance_battle", "short_battle_rounds", "short_battle_offender_death_percent",
                            "short_battle_defender_death_percent"})
        props[key] = load["shared_game_properties"][key];
    input["shared_game_properties"] = props;
    const std::string name = "battle" + std::to_string(reportId);
    std::ofstream(client.path(name + ".json")) << input.dump();
    const std::string sim = std::string("'") + qvtest::battlesimPath() + "' '" + client.path(name + ".json").string() + "' '" +
                            client.path(name + ".trace").string() + "'";
    if (std::system(sim.c_str()) != 0) return {};
    return readText(client.path(name + ".trace"));
}

// One shot of one stack at one target in one turn: "<unit>_<side>" at "<unit or building>_<side>".
struct Volley {
    int turn;
    std::string from, to;
    bool operator<(const Volley& o) const { return std::tie(turn, from, to) < std::tie(o.turn, o.from, o.to); }
};

// The simulation's attacks, each with its damage.
std::map<Volley, std::string> simulatedAttacks(const std::string& trace) {
    std::map<Volley, std::string> out;
    std::istringstream in(trace);
    int turn = -1;
    std::string from;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        if (w.empty()) continue;
        if (w[0] == "turn" && w.size() == 2) turn = std::stoi(w[1]);
        // act unitId side targets; hit side unitId buildingType targetType damage afterFlee
        if (w[0] == "act" && w.size() == 4) from = w[1] + "_" + w[2];
        if (w[0] == "hit" && w.size() == 7) out[{turn, from, (w[4] == "0" ? w[2] : w[3]) + "_" + w[1]}] = w[5];
    }
    return out;
}

// The replay's launches by turn, from its log: each shot's damage in the order fired.
std::map<Volley, std::vector<std::string>> replayedLaunches(const std::string& log) {
    std::map<Volley, std::vector<std::string>> out;
    const std::regex line(R"(Battle view: (state 4|turn (\d+)|launch (\S+) at (\S+) damage (\S+)) at frame)");
    int turn = -1;
    for (std::sregex_iterator it(log.begin(), log.end(), line), end; it != end; ++it) {
        const auto& m = *it;
        if (m[1] == "state 4") turn = 0;
        else if (m[2].matched) turn = std::stoi(m[2]);
        else out[{turn, m[3], m[4]}].push_back(m[5]);
    }
    return out;
}

// Shots a turn per unit type, as the bundle's unit definitions give them.
int attacksPerTurn(const std::string& stackKey) {
    static const auto units = nlohmann::json::parse(readText(fs::path(qvtest::sourceDir()) / "bundle" / "units.json"), nullptr, true, true);
    const std::string unit = stackKey.substr(0, stackKey.find('_'));
    return units.contains(unit) ? units[unit].value("attacksPerTurn", 1) : 1;
}

// Each simulated attack's volleys in the replay's log, in its turn, as many as the unit fires a turn.
void expectEveryAttackLaunched(const std::string& trace, const std::string& log) {
    const auto attacks = simulatedAttacks(trace);
    ASSERT_FALSE(attacks.empty());
    const auto launches = replayedLaunches(log);
    for (const auto& [volley, damage] : attacks) {
        const std::string what = "turn " + std::to_string(volley.turn) + ": " + volley.from + " at " + volley.to;
        auto it = launches.find(volley);
        ASSERT_NE(it, launches.end()) << what << " launched nothing";
        // Each shot's line names the attack's damage (only the last shot hands it over).
        EXPECT_EQ(it->second, std::vector<std::string>(static_cast<std::size_t>(attacksPerTurn(volley.from)), damage)) << what;
    }
    for (const auto& [volley, shots] : launches)
        EXPECT_TRUE(attacks.count(volley)) << "turn " << volley.turn << ": " << volley.from << " at " << volley.to << " is not simulated";
}

TEST(BattleReplayRun, Report42EndsAsTheSimulatorSaysAndShowsSidesVolleyRetreatAndMap) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;

    // Screenshots every few frames from the simulation's end on; the log says which frame was which.
    std::string flags = "--device tablet --frame-step 0.0333333 --watch-battle 42 --after-log 'simulation of report 42 done'";
    for (int i = 1; i <= kShots; ++i)
        flags += " --screenshot-at " + std::to_string(i * kShotEvery) + ":'" + client.path("s" + std::to_string(i) + ".png").string() + "'";
    const auto map = client.path("map.png");
    flags += " --after-log 'Battle view: state 6' --screenshot-at 20:'" + map.string() + "'";
    ASSERT_TRUE(client.start(server, flags));
    // A long run under the sanitizers with 80 screenshots: the limit is only a guard against a hang,
    // kept under the test runner's own five minutes.
    ASSERT_TRUE(client.waitFor([&] { return fs::exists(map); }, std::chrono::seconds(280))) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const std::string log = client.log();

    // The simulator's run of the same report.
    const std::string traceText = simulatorTrace(client, 42);
    ASSERT_FALSE(traceText.empty());
    expectEveryAttackLaunched(traceText, log);
    std::vector<std::vector<std::string>> finalUnits;
    {
        std::istringstream trace(traceText);
        for (std::string line; std::getline(trace, line);) {
            if (line.rfind("snap", 0) == 0) finalUnits.clear();
            if (line.rfind("u ", 0) != 0) continue;
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string x; words >> x;) w.push_back(x);
            finalUnits.push_back(w);
        }
    }
    ASSERT_EQ(finalUnits.size(), 20u) << "ten types a side";

    std::map<std::string, EndLine> ends;
    const std::regex endLine(R"(Battle stack (\d+_\d): state (\d) health (\S+) after-flee (\S+) units (-?\d+) )");
    for (std::sregex_iterator it(log.begin(), log.end(), endLine), end; it != end; ++it)
        ends[(*it)[1]] = {std::stoi((*it)[2]), (*it)[3], (*it)[4], std::stoi((*it)[5])};
    int alive = 0;
    for (const auto& u : finalUnits) {
        // u side faction unitId health afterFlee perUnit position roundUp unitsLeft alive
        const std::string key = u[3] + "_" + u[1];
        if (u[10] == "1") {
            ++alive;
            ASSERT_TRUE(ends.count(key)) << key << " is alive at the end\n" << log;
            EXPECT_EQ(ends[key].health, u[4]) << key;
            EXPECT_EQ(ends[key].afterFlee, u[5]) << key;
            EXPECT_EQ(std::to_string(ends[key].units), u[9]) << key;
        } else if (ends.count(key)) {
            EXPECT_EQ(ends[key].state, 5) << key << " is dead: gone, or running";
        } else {
            EXPECT_NE(log.find("Battle view: stack " + key + " destroyed"), std::string::npos) << key;
        }
    }
    EXPECT_GT(alive, 0);
    // Past the tutorial the winners leave the field: every stack still there runs.
    for (const auto& [key, e] : ends) EXPECT_EQ(e.state, 5) << key;

    // Which screenshot shows which state: frames of the state changes after the simulation's end.
    std::map<int, long> stateFrame;
    long doneFrame = 0;
    std::smatch m;
    {
        const std::regex done(R"(simulation of report 42 done, \d+ turns, at frame (\d+))");
        ASSERT_TRUE(std::regex_search(log, m, done)) << log;
        doneFrame = std::stol(m[1]);
        const std::regex state(R"(Battle view: state (\d) at frame (\d+))");
        for (std::sregex_iterator it(log.begin(), log.end(), state), end; it != end; ++it)
            if (std::stol((*it)[2]) >= doneFrame) stateFrame[std::stoi((*it)[1])] = std::stol((*it)[2]);
    }
    ASSERT_TRUE(stateFrame.count(4) && stateFrame.count(5) && stateFrame.count(6)) << log;
    // Shot i was taken at frame doneFrame + i * kShotEvery, or one later: the anchor is seen on
    // the log's thread. Shots within two frames of a state change are left out.
    const auto shotsIn = [&](long from, long to) {
        std::vector<int> out;
        for (int i = 1; i <= kShots; ++i) {
            const long f = doneFrame + static_cast<long>(i) * kShotEvery;
            if (f >= from + 2 && f + 1 <= to - 2 && fs::exists(client.path("s" + std::to_string(i) + ".png"))) out.push_back(i);
        }
        return out;
    };
    const auto shot = [&](int i) { return qvtest::Screenshot::read(client.path("s" + std::to_string(i) + ".png")); };

    const auto turns = shotsIn(stateFrame[4], stateFrame[5]);
    ASSERT_GE(turns.size(), 4u);
    bool sidesSeen = false, volleySeen = false;
    double attackersInTurn = 0;
    for (int i : turns) {
        const auto s = shot(i);
        ASSERT_TRUE(s);
        const Centroid a = own(*s), d = enemy(*s), p = projectile(*s);
        if (a.count > 50 && d.count > 50 && a.x < s->width / 2.0 && d.x > s->width / 2.0) sidesSeen = true, attackersInTurn = a.x;
        if (a.count > 50 && d.count > 50 && p.count > 4 && p.x > a.x && p.x < d.x) volleySeen = true;
    }
    EXPECT_TRUE(sidesSeen) << "the attackers' colour on the left, the defenders' on the right";
    EXPECT_TRUE(volleySeen) << "a projectile between the sides";

    // The outro: the winners are still on the field, on their own side, turned back (their front
    // plates now west of their bodies) and further back than in the last turn, and their loot
    // icons rise above them.
    const auto outro = shotsIn(stateFrame[5], stateFrame[6]);
    ASSERT_FALSE(outro.empty());
    const auto lastTurn = shot(turns.back());
    const auto last = shot(outro.back());
    ASSERT_TRUE(lastTurn && last);
    const Centroid retreat = own(*last);
    EXPECT_GT(retreat.count, 50);
    EXPECT_LT(retreat.x, last->width / 2.0);
    EXPECT_GT(attackersInTurn, 0);
    ASSERT_GT(frontPlates(*lastTurn).count, 50);
    ASSERT_GT(frontPlates(*last).count, 50);
    EXPECT_GT(facing(*lastTurn), 3) << "facing the enemy in the last turn";
    EXPECT_LT(facing(*last), -3) << "turned back in the outro";
    EXPECT_LT(retreat.x, own(*lastTurn).x - 10) << "and running back";
    bool iconsAbove = false;
    for (int i : outro) {
        const auto s = shot(i);
        ASSERT_TRUE(s);
        const Centroid icons = lootIcons(*s), plates = frontPlates(*s);
        if (icons.count > 50 && icons.y < plates.y - 30 && std::abs(icons.x - plates.x) < 80) iconsAbove = true;
    }
    EXPECT_TRUE(iconsAbove) << "the loot icons over the running attackers";

    // The last frame is the map again: no battle colours left.
    const auto after = qvtest::Screenshot::read(map);
    ASSERT_TRUE(after);
    EXPECT_LT(own(*after).count, 20);
    EXPECT_GT(after->brightness(0, 0, after->width, after->height), 4);
}

// Connected areas (eight neighbours) of the pixels `match` picks, of at least `minCount` pixels.
struct Blob {
    int count = 0;
    unsigned left = ~0u, top = ~0u, right = 0, bottom = 0;
    double x = 0, y = 0;
};
// Thin runs (a line or a column of blended edge pixels) are left out: `minSide` is the least width
// and height.
template <class Match>
std::vector<Blob> blobsWhere(const qvtest::Screenshot& s, Match match, int minCount, int minSide) {
    std::vector<char> seen(static_cast<std::size_t>(s.width) * s.height, 0);
    const auto picked = [&](unsigned x, unsigned y) {
        const unsigned char* p = s.at(x, y);
        return match(p[0], p[1], p[2]);
    };
    std::vector<Blob> out;
    std::vector<std::pair<unsigned, unsigned>> todo;
    for (unsigned y0 = 0; y0 < s.height; ++y0)
        for (unsigned x0 = 0; x0 < s.width; ++x0) {
            if (seen[y0 * s.width + x0] || !picked(x0, y0)) continue;
            Blob b;
            double sx = 0, sy = 0;
            seen[y0 * s.width + x0] = 1;
            todo.assign(1, {x0, y0});
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                ++b.count, sx += x, sy += y;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x), b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const long nx = static_cast<long>(x) + dx, ny = static_cast<long>(y) + dy;
                        if (nx < 0 || ny < 0 || nx >= static_cast<long>(s.width) || ny >= static_cast<long>(s.height)) continue;
                        const std::size_t i = static_cast<std::size_t>(ny) * s.width + static_cast<std::size_t>(nx);
                        if (seen[i] || !picked(static_cast<unsigned>(nx), static_cast<unsigned>(ny))) continue;
                        seen[i] = 1;
                        todo.push_back({static_cast<unsigned>(nx), static_cast<unsigned>(ny)});
                    }
            }
            if (b.count < minCount || static_cast<int>(b.right - b.left) + 1 < minSide || static_cast<int>(b.bottom - b.top) + 1 < minSide) continue;
            b.x = sx / b.count, b.y = sy / b.count;
            out.push_back(b);
        }
    return out;
}
// The least pixels (at scale 1) of a stack's body and of a count's plate on the smallest screen;
// stray ground pixels of the same colours come in ones and twos.
constexpr int kBodyPixels = 12, kPlacardPixels = 30;
bool near(int r, int g, int b, int R, int G, int B) { return std::abs(r - R) < 12 && std::abs(g - G) < 12 && std::abs(b - B) < 12; }
bool isBody(int r, int g, int b) { return near(r, g, b, 118, 124, 96); }
// The count placards' plates: the own arrow blue, the enemy's red.
bool isPlacard(int r, int g, int b) { return near(r, g, b, 40, 110, 255) || near(r, g, b, 235, 40, 40); }

// Every count stands level with its own stack, beside it and pointing at it, at its own size on
// screen: the stack body nearest to each placard spans the placard's middle, and no two placards
// run into one.
void expectEachCountBesideItsStack(const qvtest::Screenshot& s, int scale, const std::string& what) {
    const auto bodies = blobsWhere(s, isBody, kBodyPixels * scale * scale, 3 * scale);
    const auto placards = blobsWhere(s, isPlacard, kPlacardPixels * scale * scale, 3 * scale);
    ASSERT_GE(bodies.size(), 2u) << what;
    EXPECT_EQ(placards.size(), bodies.size()) << what << ": one count for each stack";
    for (const Blob& p : placards) {
        const Blob* nearest = nullptr;
        double best = 0;
        for (const Blob& b : bodies) {
            const double d = std::hypot(b.x - p.x, b.y - p.y);
            if (!nearest || d < best) nearest = &b, best = d;
        }
        ASSERT_TRUE(nearest);
        EXPECT_GE(p.y, nearest->top) << what << ": the count at (" << p.x << ", " << p.y << ") stands above the stack nearest to it";
        EXPECT_LE(p.y, nearest->bottom) << what << ": the count at (" << p.x << ", " << p.y << ") stands below the stack nearest to it";
        // Its plate keeps its 16 points at every battle zoom.
        EXPECT_NEAR(static_cast<double>(p.bottom - p.top + 1) / scale, 16, 1.5) << what << ": the count at (" << p.x << ", " << p.y << ")";
        // The tip's quarter of the plate holds the fewest of its pixels: it must be the stack's side.
        const unsigned quarter = (p.right - p.left + 1) / 4;
        int leftEnd = 0, rightEnd = 0;
        for (unsigned y = p.top; y <= p.bottom; ++y)
            for (unsigned i = 0; i < quarter; ++i) {
                const unsigned char* l = s.at(p.left + i, y);
                const unsigned char* r = s.at(p.right - i, y);
                leftEnd += isPlacard(l[0], l[1], l[2]) ? 1 : 0;
                rightEnd += isPlacard(r[0], r[1], r[2]) ? 1 : 0;
            }
        EXPECT_EQ(leftEnd < rightEnd, nearest->x < p.x) << what << ": the count at (" << p.x << ", " << p.y << ") points away from its stack";
    }
}

struct Profile {
    const char* device;
    int scale;
    std::string name() const { return device + std::to_string(scale); }
};
void PrintTo(const Profile& p, std::ostream* out) { *out << p.name(); }

// Replays `report` on a device profile, with the turns photographed. Every attack of every simulated
// turn shows: its stack fires all its volleys at the target, also in turns where no stack moves
// (report 14's last turns, the long-range fight of 43). The profile frames the whole battle on its
// screen, and every count stands by its own stack. With `everyFrame` false only the photographed
// frames are drawn: the run on the phone draws them all, under the sanitizers too.
void replayOnProfile(int report, Profile profile, bool checkVolleys, bool everyFrame = true) {
    SCOPED_TRACE(std::to_string(report) + " on " + profile.name());
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    qvtest::HeadlessClient client;
    const std::string id = std::to_string(report);
    std::string flags = std::string("--device ") + profile.device + " --scale " + std::to_string(profile.scale) +
                        " --frame-step 0.0333333 --watch-battle " + id + " --after-log 'Battle view: state 4'";
    client.drawEveryFrame = everyFrame;
    for (int i = 1; i <= 4; ++i)
        flags += " --screenshot-at " + std::to_string(i * 6) + ":'" + client.path("t" + std::to_string(i) + ".png").string() + "'";
    const auto done = client.path("done.png");
    flags += " --after-log 'Battle view: state 6' --screenshot-at 1:'" + done.string() + "'";
    ASSERT_TRUE(client.start(server, flags));
    ASSERT_TRUE(client.waitFor([&] { return fs::exists(done); }, std::chrono::seconds(280))) << client.log();
    ASSERT_EQ(client.stop(), 0) << client.err();
    const std::string log = client.log();

    if (checkVolleys) expectEveryAttackLaunched(simulatorTrace(client, report), log);

    // The turns' pictures, kept beside the screens' for a look: the stacks' bodies stand inside
    // the screen, off its edges.
    const fs::path keep = fs::path(qvtest::screensDir()) / profile.name();
    fs::create_directories(keep);
    for (int i = 1; i <= 4; ++i) {
        const auto shot = client.path("t" + std::to_string(i) + ".png");
        fs::copy_file(shot, keep / ("BattleReplay" + id + "-" + std::to_string(i) + ".png"), fs::copy_options::overwrite_existing);
        const auto s = qvtest::Screenshot::read(shot);
        ASSERT_TRUE(s) << i;
        const int margin = 4 * profile.scale;
        unsigned left = s->width, right = 0, top = s->height, bottom = 0;
        for (const Blob& b : blobsWhere(*s, isBody, kBodyPixels * profile.scale * profile.scale, 3 * profile.scale))
            left = std::min(left, b.left), right = std::max(right, b.right), top = std::min(top, b.top), bottom = std::max(bottom, b.bottom);
        ASSERT_LT(left, right) << "shot " << i << " shows stacks";
        EXPECT_GT(left, margin) << "shot " << i;
        EXPECT_LT(right + margin, s->width) << "shot " << i;
        EXPECT_GT(top, margin) << "shot " << i;
        EXPECT_LT(bottom + margin, s->height) << "shot " << i;
        if (i == 1) expectEachCountBesideItsStack(*s, profile.scale, "shot 1");
    }
}

TEST(BattleReplayRun, EveryAttackLaunchesItsVolleysOnThePhoneAndTheTallPhone) {
    replayOnProfile(14, {"phone", 1}, true);
    replayOnProfile(43, {"tall", 1}, true);
}

// Report 42's twenty stacks on each device profile, its volleys checked too. Past the phone, the
// profiles differ in where things land, which the pictures show: their other frames go undrawn.
class BattleReplayOnProfile : public ::testing::TestWithParam<Profile> {};

TEST_P(BattleReplayOnProfile, TwentyStacksFitTheScreenEachCountStandsByItsStackAndEveryAttackFires) {
    const Profile profile = GetParam();
    replayOnProfile(42, profile, true, std::string(profile.device) == "phone" && profile.scale == 1);
}

INSTANTIATE_TEST_SUITE_P(Profiles, BattleReplayOnProfile,
                         ::testing::Values(Profile{"phone", 1}, Profile{"phone", 2}, Profile{"tall", 1}, Profile{"tall", 2},
                                           Profile{"tablet", 1}, Profile{"tablet", 2}),
                         [](const ::testing::TestParamInfo<Profile>& info) { return info.param.name(); });

}  // namespace
