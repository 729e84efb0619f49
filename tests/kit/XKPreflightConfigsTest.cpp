/*
 * Feeds replies to the preflight configuration and checks the server clock it derives from them.
 * An accepted reply stores the server's time together with the device's arrival time, and the
 * current server time is the first plus whatever the device clock has gained since. Most tests
 * call the handler directly with made-up results and a manual clock, and the last one sends a real
 * request to a local server. The date conversions read the shared instance, so a test that changes
 * it must set its start times back to zero.
 */
#include <gtest/gtest.h>

#include "kit/XKGlobalStorageManager.h"
#include "kit/XKLog.h"
#include "kit/XKPreflightConfigs.h"
#include "kit/XKSession.h"
#include "kit/XKUUID.h"
#include "kit/XKVelmoroKitSettings.h"
#include "platform/Clock.h"
#include "platform/Paths.h"
#include "platform/Pasteboard.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

// Builds a result with a response and no transport error, so the status and the body alone decide
// how it is handled.
HttpResult reply(const std::string& body, long status = 200) {
    HttpResult r;
    r.response = HttpResponse{};
    r.response->status = status;
    r.response->body = body;
    return r;
}

struct ClockFixture : ::testing::Test {
    // The wall clock starts at 400 and moves only when a test advances it, which makes the sums
    // below exact.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(0.0, 400.0);
    ScopedClock scoped{clock};
    XKPreflightConfigs configs;
    // Both closures append here, so a test can check which one ran, and that it ran once.
    std::vector<std::string> outcomes;
    XKPreflightConfigs::SuccessBlock success = [this] { outcomes.push_back("success"); };
    XKPreflightConfigs::FailureBlock failure = [this](const Error& e) { outcomes.push_back("failure:" + e.domain); };
};

}  // namespace

TEST_F(ClockFixture, WithoutAPreflightTheServerClockIsTheDeviceClock) {
    // No start time is stored in the shared instance at this point, so server and device times are
    // equal, fractions included.
    clock->setWallTime(1.8e9 + 0.25);
    EXPECT_EQ(XKServerTime::currentServerTime(), Date::fromUnix(1.8e9 + 0.25));
    const Date d = Date::fromUnix(1.8e9 + 100);
    EXPECT_EQ(XKServerTime::toServerTime(d), d);
    EXPECT_EQ(XKServerTime::toLocalTime(d), d);
}

TEST_F(ClockFixture, AGoodReplyMovesTheServerClockAndTheConversionsFollowIt) {
    configs.handleResult(reply(R"({"server_time": 1000, "respond_to_time_change": 1})"), success, failure, false);
    // The reply put server time 1000 at device time 400. At 410 the result is 1000 + 10.
    clock->advance(10);
    EXPECT_EQ(configs.currentServerEpochTimeInterval(), 1010);
    EXPECT_TRUE(configs.shouldRespondToTimeChange());
    EXPECT_EQ(outcomes, std::vector<std::string>{"success"});

    // The shared instance drives the date conversions: server = device + 600 here.
    XKPreflightConfigs& shared = XKPreflightConfigs::sharedInstance();
    // Arrives at device time 410, so the exact difference is 600.5, and device time 420 converts
    // to 1020.5.
    shared.handleResult(reply(R"({"server_time": 1010.5})"), success, failure, true);
    EXPECT_EQ(XKServerTime::currentServerTime(), Date::fromUnix(1010.5));
    EXPECT_EQ(XKServerTime::toServerTime(Date::fromUnix(420)), Date::fromUnix(1020.5));
    EXPECT_EQ(XKServerTime::toLocalTime(Date::fromUnix(1020.5)), Date::fromUnix(420));
    // Sets the shared instance back to its state without a preflight, which other tests in the
    // process rely on.
    shared.setServerStartEpochTimeInterval(0);
    shared.setClientStartTime(0);
}

TEST_F(ClockFixture, UnusableRepliesFailWithAGenericErrorAndMoveOnlyTheArrivalTime) {
    // Gives the clock a known good start before the refused replies.
    configs.handleResult(reply(R"({"server_time": 1000})"), success, failure, false);
    struct Case {
        const char* body;
        bool onlyTime;
        std::vector<std::string> outcome;
    };
    // The first three bodies hold the time as text, an array instead of an object, and JSON that
    // breaks off. The last is sound but is handled with the time-only flag, so its time counts and
    // its other setting is ignored.
    const Case cases[] = {
        {R"({"server_time": "1000"})", false, {"failure:Generic Error"}},
        {R"([1000])", false, {"failure:Generic Error"}},
        {R"({"server_time": )", false, {"failure:Generic Error"}},
        {R"({"server_time": 2000, "respond_to_time_change": 1})", true, {"success"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        outcomes.clear();
        // Moving the clock for each case makes the arrival time differ, so the check below notices
        // if it was not updated.
        clock->advance(5);
        configs.handleResult(reply(c.body), success, failure, c.onlyTime);
        EXPECT_EQ(outcomes, c.outcome);
        EXPECT_EQ(configs.clientStartTime(), clock->wallTime());
    }
    EXPECT_EQ(configs.serverStartEpochTimeInterval(), 2000);
    EXPECT_FALSE(configs.shouldRespondToTimeChange());  // only the time was wanted

    // The flag is a number read as a boolean; a JSON boolean counts as well.
    for (const char* flag : {"true", "1", "false", "0", "true"}) {
        SCOPED_TRACE(flag);
        configs.handleResult(reply(std::string(R"({"server_time": 2000, "respond_to_time_change": )") + flag + "}"), success,
                             failure, false);
        // The expected value comes from the first character: t or 1 means on.
        EXPECT_EQ(configs.shouldRespondToTimeChange(), flag[0] == 't' || flag[0] == '1');
    }

    // A good reply with no success closure still ends in the failure closure.
    outcomes.clear();
    // The time is stored before the closures are considered, so it moves to 3000 even though the
    // outcome is a failure.
    configs.handleResult(reply(R"({"server_time": 3000})"), nullptr, failure, false);
    EXPECT_EQ(configs.serverStartEpochTimeInterval(), 3000);
    EXPECT_EQ(outcomes, std::vector<std::string>{"failure:Generic Error"});

    // Transport failures and error statuses pass their own error on and keep the clock.
    outcomes.clear();
    HttpResult down;
    down.error = Error(kHttpErrorDomain, static_cast<std::int64_t>(HttpErrorCode::CannotConnect));
    configs.handleResult(down, success, failure, false);
    // The body alone would be usable; status 503 is what refuses it, and the clock stays at 3000
    // instead of 9.
    configs.handleResult(reply("{\"server_time\": 9}", 503), success, failure, false);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"failure:platform.http", "failure:platform.http"}));
    EXPECT_EQ(configs.serverStartEpochTimeInterval(), 3000);
}

TEST(XKPreflightConfigsFetch, AsksTheMetadataServerWithTheDeviceTime) {
    qvtest::TempDir dir;
    Paths::setDataDir(dir / "data");
    Paths::setUserStateDir(dir / "state");
    XKLog::Options logOptions;
    logOptions.directory = dir / "Logs";
    // A log in the temporary folder keeps this test's messages out of the real one.
    XKLog::setShared(XKLog::create(logOptions));
    qvtest::LoopbackHttpServer server([](const qvtest::RecordedRequest&) {
        return qvtest::ScriptedReply{200, {}, R"({"server_time": 1234.5})"};
    });
    auto clock = std::make_shared<ManualClock>(0.0, 1700000000.25);
    ScopedClock scoped(clock);
    auto loop = std::make_shared<MainLoop>(clock);
    auto http = std::make_shared<HttpClient>();

    XKPreflightConfigs configs;
    configs.setHttpClient(http);
    configs.setLoop(loop);
    std::vector<std::string> outcomes;
    auto failure = [&](const Error& e) { outcomes.push_back("failure:" + e.domain); };
    // With no address known the failure closure runs before the call returns, so the check needs
    // no loop.
    configs.fetchConfigsFromServer([&] { outcomes.push_back("success"); }, failure);
    EXPECT_EQ(outcomes, std::vector<std::string>{"failure:Generic Error"});  // no server named yet

    outcomes.clear();
    XKVelmoroKitSettings::sharedSettings().setMetadata(Dictionary{{"server_url", server.url("/")}});
    configs.fetchConfigsFromServer([&] { outcomes.push_back("success"); }, failure);
    // The answer is delivered through the main loop, which has to be run until an outcome appears.
    ASSERT_TRUE(loop->runUntil([&] { return !outcomes.empty(); }, 10));
    EXPECT_EQ(outcomes, std::vector<std::string>{"success"});
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    // The device time is written with six decimals, so 1700000000.25 becomes 1700000000.250000.
    EXPECT_EQ(server.requests()[0].target, "/index.php/config?kt=1700000000.250000");
    // The manual clock has not moved since the reply, so nothing is added to the server's time.
    EXPECT_EQ(configs.currentServerEpochTimeInterval(), 1234.5);

    // Shared objects and process-wide state are dropped first and the folders set back last, so
    // that nothing made for this test's folders carries over.
    http.reset();
    XKVelmoroKitSettings::resetShared();
    XKSession::resetShared();
    XKGlobalStorageManager::resetShared();
    XKUUID::resetProcessState();
    Pasteboard::resetProcessState();
    XKLog::setShared(nullptr);
    Paths::setDataDir({});
    Paths::setUserStateDir({});
}
