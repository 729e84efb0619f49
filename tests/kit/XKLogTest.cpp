/*
 * Exercises the log's two independent outputs: lines in rolling files, chosen by level, and
 * records posted to a server, chosen by a flag. A fixture wires the log to a temporary folder,
 * fixed device data, a simulated network state and a local HTTP server, so whole request bodies
 * can be compared. File contents are read after a flush, and uploads are counted only once the
 * main loop has seen them finish. Further tests cover held records, file rolling, cutting text at
 * character borders, blocked folders, several threads and the shared log.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <sstream>
#include <thread>
#include <vector>

#include "kit/XKLog.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

struct FixedIdentity : XKLogIdentitySource {
    std::optional<std::string> primaryID() const override { return "UUID-1"; }
};
struct FixedDevice : XKLogDeviceSource {
    std::optional<std::string> platformString() const override { return "iPhone5,2"; }
    std::optional<std::string> osVersion() const override { return "6.1.4"; }
    std::optional<std::string> clientVersion() const override { return "2.3.0"; }
    std::optional<std::string> clientBuild() const override { return "1234"; }
};

std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// UTF-16 code units of UTF-8 text.
std::size_t utf16Length(const std::string& s) {
    // Each byte that is not a continuation byte starts a character and counts one. Lead bytes from
    // 0xF0 start four-byte characters, which need two units in UTF-16. So the two bytes of "é"
    // give 1, and F0 9D 84 9E gives 2.
    std::size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) != 0x80) ++n;
        if (c >= 0xF0) ++n;
    }
    return n;
}

// The tail expected on each record. Values the sources do not supply, such as the MAC address,
// appear as "(null)".
const std::string kFields =
    ",app_uuid=UUID-1,mac_address=(null),connection=WIFI,device=iPhone5,2,os_version=iOS 6.1.4,client_version=2.3.0,"
    "client_build=1234,client_data_version=(null)";

struct XKLogFixture : ::testing::Test {
    qvtest::TempDir dir;
    std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    std::shared_ptr<Reachability> network = Reachability::create(true);
    qvtest::LoopbackHttpServer server;
    // Guards console, which the log may fill from a thread other than the test's own.
    std::mutex consoleMutex;
    std::vector<std::string> console;  // the lines that reached the console
    // Must stay the last member: make() uses the folder, loop and network above it, and the
    // console callback uses the mutex and the list. Being last, the log is also destroyed before
    // them.
    std::shared_ptr<XKLog> log = make();

    std::shared_ptr<XKLog> make(std::size_t maxFileSize = XKLog::kDefaultMaxFileSize) {
        XKLog::Options o;
        o.directory = dir / "Logs";
        o.maxFileSize = maxFileSize;
        o.loop = loop;
        o.reachability = network;
        o.console = [this](const std::string& line) {
            std::lock_guard lock(consoleMutex);
            console.push_back(line);
        };
        // The options are complete before creation. Identity and device sources are attached
        // afterwards, and before anything is logged.
        auto l = XKLog::create(o);
        l->setIdentitySource(std::make_shared<FixedIdentity>());
        l->setDeviceSource(std::make_shared<FixedDevice>());
        return l;
    }
    // Every upload sent so far, once the worker is done with them.
    std::vector<qvtest::RecordedRequest> uploads() {
        // The loop has to run for the pending count to reach zero. EXPECT is used because ASSERT
        // cannot appear in a function that returns a value.
        EXPECT_TRUE(loop->runUntil([&] { return log->pendingUploadCount() == 0; }, 10));
        return server.requests();
    }
    std::string files() {
        // Flushing first matters for levels below error, whose lines may not be in the file when
        // the log call returns.
        log->flush();
        return log->logFilesContentWithMaxSize(100u << 20);
    }
};

}  // namespace

TEST_F(XKLogFixture, LevelDecidesTheFileLineAndSendToServerTheUpload) {
    log->setServerURL(server.url("/"));
    log->log("disk {} failed", 1, false, "misc", 3);
    // Error lines are in the file when the call returns.
    EXPECT_NE(readAll(dir / "Logs" / "qvclient.log").find("ERROR disk 3 failed\n"), std::string::npos);
    // Levels 1, 2 and 4 give ERROR, WARNING and INFO lines. Levels 7, 5 and 9 give none, so a
    // record at those levels leaves a trace only if its flag asks for an upload.
    log->log("application_finished_launching", 7, true, "GAME_START");
    log->log("HTTP failed, request: {} error {}", 2, true, "XKSERVER_CONNECTION_FAIL", "r1", 102);
    log->log("odd level", 5, true, "misc");
    log->log("just info {:.1f}", 4, false, std::nullopt, 2.5);
    log->log("never here", 9, false, "misc");
    // A null text must produce nothing, even with the upload flag set; the exact comparisons of
    // the console and the bodies below would show a stray entry.
    log->logv(nullptr, 1, true, nullptr, "misc", fmt::make_format_args());
    int n = 3;
    // Two placeholders and one argument cannot be formatted, so the text is logged as it stands.
    log->logv("bad {} {}", 4, false, nullptr, "misc", fmt::make_format_args(n));

    const std::string text = files();
    for (const char* line : {"ERROR disk 3 failed\n", "WARNING HTTP failed, request: r1 error 102\n", "INFO just info 2.5\n",
                             "INFO bad {} {}\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line;
    for (const char* absent : {"application_finished_launching", "odd level", "never here"})
        EXPECT_EQ(text.find(absent), std::string::npos) << absent;
    // Errors and warnings also reach the console; information stays in the file.
    EXPECT_EQ(console, (std::vector<std::string>{"[ERROR] disk 3 failed", "[WARNING] HTTP failed, request: r1 error 102"}));

    // Uploads may arrive in any order, so the bodies are compared as a set.
    std::set<std::string> bodies;
    for (const auto& r : uploads()) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/index.php/logger/log_simple_message");
        bodies.insert(r.body);
    }
    EXPECT_EQ(bodies, (std::set<std::string>{
                          "message=message=application_finished_launching,message_type=GAME_START" + kFields,
                          "message=message=HTTP failed, request: r1 error 102,message_type=XKSERVER_CONNECTION_FAIL" + kFields,
                          "message=message=odd level,message_type=misc" + kFields,
                      }));
}

TEST_F(XKLogFixture, LoggerSendsTheExactRecordUnescapedWithExtraDataInOrder) {
    // The static logger writes through the shared log, so the fixture's log is installed for the
    // length of the calls.
    XKLog::setShared(log);
    log->setServerURL(server.url("/"));
    // The percent signs and braces look like format directives and the ampersand like a form
    // separator. All must arrive unchanged.
    XKLogger::logMessage("50% done %@ %d {} {:>3} a&b=c", "TUTORIAL",
                         Dictionary{{"first_launch", 1}, {"user_id", "abc"}, {"ratio", 0.5}});
    // Waiting here fixes the order of the two requests and makes sure the first is sent while the
    // network still counts as WIFI.
    ASSERT_TRUE(server.waitForRequests(1));
    // This changes only the reported state. The local server stays within reach, so the next
    // record is still delivered, marked NoConnection.
    network->setReachable(false);
    XKLogger::logMessage("finish_tutorial", std::nullopt);
    XKLog::setShared(nullptr);

    auto got = uploads();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].body, "message=message=50% done %@ %d {} {:>3} a&b=c,message_type=TUTORIAL" + kFields +
                               ",first_launch=1,user_id=abc,ratio=0.5");
    std::string offline = kFields;
    // Replaces the four letters of WIFI and leaves the rest of the expected tail alone.
    offline.replace(offline.find("WIFI"), 4, "NoConnection");
    EXPECT_EQ(got[1].body, "message=message=finish_tutorial,message_type=(null)" + offline);
    // Messages sent through the logger go to the server and leave no line in the files.
    EXPECT_EQ(files(), "");
}

TEST_F(XKLogFixture, RecordsWaitForTheServerAddressKeepingTheNewestHundred) {
    // With room for 100, the 105 records push out numbers 0 to 4. Record 5 is then the oldest one
    // kept.
    for (int i = 0; i < 105; ++i) log->log("record {}", 7, true, "misc", i);
    EXPECT_EQ(log->heldRecordCount(), XKLog::kMaxHeldRecords);
    EXPECT_EQ(log->pendingUploadCount(), 0u);
    EXPECT_TRUE(server.requests().empty());

    // Naming the server releases the held records at once. The path in the address is kept as a
    // prefix of the request target.
    log->setServerURL(server.url("/base/"));
    EXPECT_EQ(log->heldRecordCount(), 0u);
    ASSERT_TRUE(server.waitForRequests(100));
    std::set<std::string> messages;
    for (const auto& r : uploads()) {
        EXPECT_EQ(r.target, "/base/index.php/logger/log_simple_message");
        // Cuts each body at its first comma, which leaves the message with its number.
        messages.insert(r.body.substr(0, r.body.find(',')));
    }
    EXPECT_EQ(messages.size(), 100u);
    EXPECT_FALSE(messages.count("message=message=record 4"));
    EXPECT_TRUE(messages.count("message=message=record 5"));
    EXPECT_TRUE(messages.count("message=message=record 104"));
}

TEST_F(XKLogFixture, FilesRollPast64KBKeepingTwoArchivesAndEachLaunchStartsAFile) {
    const std::string pad(90, 'x');
    // Each line has over 100 bytes, so 3000 lines exceed 300,000 bytes. Three files of 65,536
    // bytes hold at most 196,608, which forces the oldest lines out.
    for (int i = 0; i < 3000; ++i) log->log("line {:05} {}", 4, false, std::nullopt, i, pad);
    const std::string text = files();
    const auto logs = dir / "Logs";
    EXPECT_TRUE(std::filesystem::exists(logs / "qvclient.2.log"));
    EXPECT_FALSE(std::filesystem::exists(logs / "qvclient.3.log"));
    for (const char* name : {"qvclient.log", "qvclient.1.log", "qvclient.2.log"}) {
        EXPECT_LE(std::filesystem::file_size(logs / name), 65536u) << name;
    }
    // An archive should be nearly full, which shows that a file is not rolled long before its
    // limit.
    EXPECT_GT(std::filesystem::file_size(logs / "qvclient.1.log"), 60000u);
    // Oldest first, without gaps, ending with the last line written.
    EXPECT_TRUE(text.ends_with("line 02999 " + pad + "\n"));
    // Stays -1 until a line has been seen, since the first surviving number is not known in
    // advance.
    int previous = -1;
    for (std::size_t pos = text.find("line "); pos != std::string::npos; pos = text.find("line ", pos + 1)) {
        // Skips the five characters of "line " and reads the five padded digits. Consecutive
        // numbers across the whole text prove that nothing was lost or swapped at a file border.
        const int number = std::stoi(text.substr(pos + 5, 5));
        if (previous >= 0) {
            EXPECT_EQ(number, previous + 1);
        }
        previous = number;
    }
    EXPECT_LT(text.find("line "), text.size());
    EXPECT_GT(std::stoi(text.substr(text.find("line ") + 5, 5)), 0);  // the oldest lines are gone

    // The next launch moves the current file aside before writing.
    const std::string current = readAll(logs / "qvclient.log");
    // Dropped first on purpose: assigning directly would create the new log while the old one
    // still existed.
    log.reset();
    log = make();
    // Creating a log moves the old file away but makes no new one until a line is written.
    EXPECT_FALSE(std::filesystem::exists(logs / "qvclient.log"));
    EXPECT_EQ(readAll(logs / "qvclient.1.log"), current);
    // An error line, so it can be read back without a flush.
    log->log("second launch", 1, false, std::nullopt);
    EXPECT_NE(readAll(logs / "qvclient.log").find("second launch"), std::string::npos);
}

TEST_F(XKLogFixture, ReadBackKeepsTheLastCharactersWithoutSplittingOne) {
    log->log("first {}", 4, false, std::nullopt, std::string(200, 'a'));
    // Counted from the end in UTF-16 units, the line break is 1, Z brings it to 2, the musical
    // sign to 4 and "é" to 5. Limits of 2 and 4 therefore fall on character borders, but 3 falls
    // inside the sign. The Z also ends the hex escape, as it is not a hex digit.
    log->log("last é\xF0\x9D\x84\x9EZ", 4, false, std::nullopt);
    log->flush();
    for (std::size_t limit : {std::size_t{2}, std::size_t{4}, std::size_t{10}, std::size_t{150}}) {
        const std::string tail = log->logFilesContentWithMaxSize(limit);
        EXPECT_EQ(utf16Length(tail), limit) << tail;
        EXPECT_TRUE(tail.ends_with("Z\n"));
    }
    // The two units of the last-but-one character are not split: one unit fewer.
    EXPECT_EQ(log->logFilesContentWithMaxSize(3), "Z\n");
    EXPECT_EQ(log->logFilesContentWithMaxSize(0), "");
}

TEST_F(XKLogFixture, FailedWritesHugeMessagesAndManyThreadsStaySound) {
    // The log folder cannot exist: a file stands in its place.
    {
        XKLog::Options o;
        o.directory = dir / "blocked" / "Logs";
        // The unnamed stream creates the file and closes it at the end of this statement, so the
        // folder is already blocked when the log is made.
        std::ofstream(dir / "blocked") << "not a folder";
        auto broken = XKLog::create(o);
        broken->log("lost {}", 1, false, std::nullopt, 1);
        broken->log("lost {}", 2, false, std::nullopt, 2);
        broken->flush();
        // Neither the error nor the warning can be stored, and reading back gives empty text
        // instead of failing.
        EXPECT_EQ(broken->logFilesContentWithMaxSize(1000), "");
    }

    // A huge message is cut in its file line.
    log->log("{}", 4, false, std::nullopt, std::string(5u << 20, 'm'));
    std::string text = files();
    // The message alone has 5,242,880 bytes. The line keeps a small part of it and names the full
    // size.
    EXPECT_LT(text.size(), 20000u);
    EXPECT_NE(text.find("[cut, 5242880 bytes]"), std::string::npos);

    // Lines from several threads stay whole and in each thread's order.
    log = make(4u << 20);
    // The new log set the earlier lines aside, and its limit of 4 MiB keeps the threads' lines,
    // well under 1 MiB in total, in a single file.
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            // Numbers 0, 50, 100 and so on are errors and the rest warnings. Errors must be in the
            // file on return, yet must not overtake the same thread's earlier warnings.
            for (int i = 0; i < 300; ++i) log->log("T{} #{:03} {}", i % 50 == 0 ? 1 : 2, false, std::nullopt, t, i, std::string(100, 'a' + t));
        });
    for (auto& th : threads) th.join();
    log->flush();
    text = readAll(dir / "Logs" / "qvclient.log");
    std::vector<int> next(6, 0);
    std::istringstream lines(text);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        // From the space before T, the thread digit is 2 places on and the three-digit number
        // starts 5 places on.
        auto pos = line.find(" T");
        ASSERT_NE(pos, std::string::npos) << line;
        const int t = line[pos + 2] - '0';
        ASSERT_TRUE(t >= 0 && t < 6) << line;
        // Holds the number expected next from each thread. Threads may interleave freely, but
        // within one thread a gap or a swap fails here.
        EXPECT_EQ(std::stoi(line.substr(pos + 5, 3)), next[t]++) << line;
        EXPECT_TRUE(line.ends_with(" " + std::string(100, 'a' + t))) << line;
        ++count;
    }
    // Six threads with 300 lines each.
    EXPECT_EQ(count, 1800);
}

TEST(XKLogShared, TakesOverThePlatformDiagnostics) {
    qvtest::TempDir dir;
    const auto previousDataDir = Paths::dataDir();
    Paths::setDataDir(dir.path());
    // Drops a shared log left from earlier, so that the next request builds one under the
    // temporary folder.
    XKLog::setShared(nullptr);
    XKLog& shared = XKLog::sharedLog();
    EXPECT_EQ(&shared, &XKLog::sharedLog());
    EXPECT_EQ(shared.directory(), Paths::caches() / "Logs");
    // Printf-style text from the platform's own log functions must end up in the shared log's file
    // with the matching level.
    platform::logError("platform error %d", 5);
    platform::logInfo("platform info");
    shared.flush();
    const std::string text = shared.logFilesContentWithMaxSize(10000);
    EXPECT_NE(text.find("ERROR platform error 5\n"), std::string::npos);
    EXPECT_NE(text.find("INFO platform info\n"), std::string::npos);
    // The sink is cleared before the shared log is dropped, so later platform messages are no
    // longer directed to it.
    platform::setLogSink({});
    XKLog::setShared(nullptr);
    Paths::setDataDir(previousDataDir);
}
