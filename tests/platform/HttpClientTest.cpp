/*
 * Runs the HTTP client against servers on the loopback interface and checks responses, size caps,
 * timeouts, cancellation, teardown and the TLS hook; one further test covers reachability
 * notifications. Completions are delivered through a MainLoop, so nothing arrives until a test
 * turns that loop. The loop runs on a ManualClock, so a timeout passes only when the test advances
 * it, while waiting for real network traffic is bounded by real time. Tests that advance the clock
 * first wait until the server has seen the requests, or make sure no completion may run at all.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "platform/HttpClient.h"
#include "platform/NotificationCenter.h"
#include "platform/Reachability.h"
#include "support/LoopbackHttpServer.h"
#include "support/LoopbackTlsServer.h"
#include "support/TempDir.h"

using namespace platform;
using qvtest::LoopbackHttpServer;
using qvtest::ScriptedReply;

namespace {

std::string gzip(const std::string& data) {
    z_stream z{};
    // Window bits of 31 are 15 for the largest window plus 16, which makes zlib write a gzip
    // header and trailer.
    deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY);
    // Sized from zlib's upper bound, so the single deflate call with Z_FINISH can complete. The
    // string is cut to the bytes really written afterwards.
    std::string out(deflateBound(&z, data.size()) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// A stall of 0 means no stall limit: the timeout test below keeps such a request silent for 119
// seconds without an error.
HttpRequest get(std::string url, double timeout = 60, double stall = 0) {
    HttpRequest r;
    r.url = std::move(url);
    r.timeout = timeout;
    r.stallTimeout = stall;
    return r;
}

// The server takes the request and does not answer, which keeps a transfer in flight for as long
// as a test needs.
ScriptedReply silence() {
    ScriptedReply r;
    r.silent = true;
    return r;
}

// Members are destroyed in reverse order, so the client ends before the fixture releases the loop
// and the clock.
struct HttpFixture : ::testing::Test {
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(clock);
    HttpClient client;

    // Sends and turns the loop until the completion ran (bounded by real time).
    HttpResult fetch(HttpRequest request) {
        std::optional<HttpResult> result;
        client.send(std::move(request), [&](HttpResult r) { result = std::move(r); }, loop);
        EXPECT_TRUE(loop->runUntil([&] { return result.has_value(); }, 60));
        // If nothing arrived, the expectation above has already failed the test, and an empty
        // result keeps the caller from reading an empty optional.
        return result ? *result : HttpResult{};
    }
    // Gives 0 when there is no error, so comparing with an HttpErrorCode also checks that an error
    // is present.
    static std::int64_t code(const HttpResult& r) { return r.error ? r.error->code : 0; }
};

}  // namespace

TEST_F(HttpFixture, PostSendsHeadersInOrderAndReturnsTheWholeResponse) {
    LoopbackHttpServer server([](const qvtest::RecordedRequest& req) {
        return ScriptedReply{201, {{"X-B", "2"}, {"X-A", "1"}}, "echo:" + req.body};
    });
    HttpRequest req;
    req.method = "POST";
    req.url = server.url("/index.php/json_gateway?svc=BatchController.call");
    // The caller sets Accept-Encoding itself; the count below checks that the client does not add
    // a second one.
    req.headers = {{"content-type", "application/json"}, {"User-Agent", "qv/1.0"}, {"Accept-Encoding", "gzip"},
                   {"X-Signature", "abc"}, {"X-Timestamp", "123"}};
    req.body = std::string(3000, 'x') + "&a=b,c";
    auto r = fetch(req);
    ASSERT_TRUE(r.ok()) << r.error->debugDescription();
    EXPECT_EQ(r.response->status, 201);
    EXPECT_EQ(r.response->body, "echo:" + req.body);
    // The server sent "X-A", so finding it as "x-a" shows that the lookup ignores case. The list
    // itself keeps the order in which the headers were sent.
    ASSERT_NE(r.response->header("x-a"), nullptr);
    EXPECT_EQ(*r.response->header("x-a"), "1");
    EXPECT_EQ(r.response->headers[0].first, "X-B");

    ASSERT_EQ(server.requests().size(), 1u);
    // Copied into a named variable because the reference below points into it and must stay valid
    // to the end of the test.
    const auto all = server.requests();
    const auto& got = all[0];
    EXPECT_EQ(got.method, "POST");
    EXPECT_EQ(got.target, "/index.php/json_gateway?svc=BatchController.call");
    EXPECT_EQ(got.body, req.body);
    std::vector<std::string> ours;
    int acceptEncodings = 0;
    for (const auto& [k, v] : got.headers) {
        if (k == "Expect") ADD_FAILURE() << "no 100-continue round trip expected";
        if (k == "Accept-Encoding") ++acceptEncodings;
        // Collects our own headers in the order they arrived and passes over those the client
        // adds. The comparison after the loop thus checks presence, order and spelling at once.
        for (const auto& [name, value] : req.headers)
            if (k == name) {
                EXPECT_EQ(v, value);
                ours.push_back(k);
            }
    }
    EXPECT_EQ(ours, (std::vector<std::string>{"content-type", "User-Agent", "Accept-Encoding", "X-Signature", "X-Timestamp"}));
    EXPECT_EQ(acceptEncodings, 1);
}

TEST_F(HttpFixture, ErrorStatusIsAResponseAndBadRequestsAndRefusedConnectionsAreErrors) {
    LoopbackHttpServer server([](const qvtest::RecordedRequest&) { return ScriptedReply{404, {}, "missing"}; });
    auto r = fetch(get(server.url("/nothing")));
    // A 404 is a complete HTTP exchange: ok() means that a response arrived, not that its status
    // is a success.
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.response->status, 404);
    EXPECT_EQ(r.response->body, "missing");

    auto refused = fetch(get("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error->domain, kHttpErrorDomain);
    EXPECT_EQ(code(refused), static_cast<std::int64_t>(HttpErrorCode::CannotConnect));

    // A header carrying a line break would smuggle a second header: refused before sending.
    HttpRequest bad = get(server.url("/"));
    bad.headers = {{"X-Name", "a\r\nX-Evil: 1"}};
    EXPECT_EQ(code(fetch(bad)), static_cast<std::int64_t>(HttpErrorCode::InvalidRequest));
    EXPECT_EQ(code(fetch(get("ftp://127.0.0.1/x"))), static_cast<std::int64_t>(HttpErrorCode::InvalidRequest));
    // Only the 404 request reached the server; the malformed header and the ftp address were both
    // stopped before anything was sent.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(HttpFixture, SizeCapAppliesToTheDecodedBodyInMemoryAndInFiles) {
    const std::string plain(10000, 'a');
    const std::string packed = gzip(plain);
    // The packed body is far below every cap used here. "/gz" with a cap of 5000 can therefore
    // fail only if the cap counts the 10000 decoded bytes.
    ASSERT_LT(packed.size(), 200u);
    LoopbackHttpServer server([&](const qvtest::RecordedRequest& req) {
        if (req.target == "/gz") return ScriptedReply{200, {{"Content-Encoding", "gzip"}}, packed};
        return ScriptedReply{200, {}, plain};
    });
    qvtest::TempDir dir;
    // A cap equal to the body size passes and one byte less fails, in memory as well as in a file.
    struct Case {
        const char* path;
        std::size_t cap;
        bool toFile;
        bool ok;
    } cases[] = {
        {"/plain", 10000, false, true}, {"/plain", 9999, false, false}, {"/gz", 10000, false, true},
        {"/gz", 5000, false, false},    {"/gz", 10000, true, true},     {"/plain", 9999, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " cap " + std::to_string(c.cap) + (c.toFile ? " file" : ""));
        HttpRequest req = get(server.url(c.path));
        req.headers = {{"Accept-Encoding", "gzip"}};  // our own header still gets the body decoded
        req.maxResponseSize = c.cap;
        auto file = dir / "sub.bin";
        // A file left by the previous round would spoil the count at the end of this one.
        std::filesystem::remove(file);
        if (c.toFile) req.downloadFile = file;
        auto r = fetch(req);
        EXPECT_EQ(r.ok(), c.ok);
        if (c.ok) {
            ASSERT_TRUE(r.response);
            if (c.toFile) {
                // A body written to a file is not kept in memory as well.
                EXPECT_TRUE(r.response->body.empty());
                std::ifstream in(file, std::ios::binary);
                std::stringstream ss;
                ss << in.rdbuf();
                EXPECT_EQ(ss.str(), plain);
            } else {
                EXPECT_EQ(r.response->body, plain);
            }
        } else {
            EXPECT_EQ(code(r), static_cast<std::int64_t>(HttpErrorCode::TooLarge));
        }
        // Nothing half-written is left behind.
        std::size_t files = 0;
        for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
        // Counts everything in the directory, so a temporary file under another name would be
        // noticed too. One file is expected only after a successful download to disk.
        EXPECT_EQ(files, c.toFile && c.ok ? 1u : 0u);
    }
}

TEST_F(HttpFixture, StallAndTotalTimeoutsFollowTheLoopClock) {
    LoopbackHttpServer server([](const qvtest::RecordedRequest&) { return silence(); });
    // Both requests get 120 seconds in total, but only the first also has a stall limit of 30, so
    // silence must end them at different times and with different codes.
    std::optional<HttpResult> stalled, timedOut;
    client.send(get(server.url("/a"), 120, 30),
                [&](HttpResult r) { stalled = std::move(r); }, loop);
    client.send(get(server.url("/b"), 120), [&](HttpResult r) { timedOut = std::move(r); }, loop);
    // Both transfers must be under way before the clock moves, so that the whole advance counts
    // towards their limits.
    ASSERT_TRUE(server.waitForRequests(2));

    // 29.5 seconds are still inside the limit, and the next 0.5 reach exactly 30, where the stall
    // fires. The later steps do the same for the total: 30 + 89 = 119 is too early and 120 is due.
    clock->advance(29.5);
    loop->runUntilIdle();
    EXPECT_FALSE(stalled || timedOut);
    clock->advance(0.5);
    loop->runUntilIdle();
    ASSERT_TRUE(stalled);
    EXPECT_EQ(code(*stalled), static_cast<std::int64_t>(HttpErrorCode::Stalled));
    EXPECT_FALSE(timedOut);

    clock->advance(89);
    loop->runUntilIdle();
    EXPECT_FALSE(timedOut);
    clock->advance(1);
    loop->runUntilIdle();
    ASSERT_TRUE(timedOut);
    EXPECT_EQ(code(*timedOut), static_cast<std::int64_t>(HttpErrorCode::TimedOut));
    // The workers drop both transfers.
    EXPECT_TRUE(loop->runUntil([&] { return client.pendingCount() == 0; }, 10));
}

TEST_F(HttpFixture, CancelledTransferNeverCompletes) {
    LoopbackHttpServer server([](const qvtest::RecordedRequest&) { return silence(); });
    int calls = 0;
    auto task = client.send(get(server.url("/"), 10), [&](HttpResult) { ++calls; }, loop);
    // Makes sure that the cancel hits a transfer in flight and not one still waiting to start.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(task.isFinished());
    task.cancel();
    // The handle is finished as soon as cancel returns, while the worker may still need a moment
    // to drop the transfer. That is why pendingCount is waited for separately.
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(loop->runUntil([&] { return client.pendingCount() == 0; }, 10));
    // Goes well past the 10-second timeout, which must not report a cancelled request either.
    clock->advance(60);
    loop->runUntilIdle();
    EXPECT_EQ(calls, 0);

    // Cancelled at once, while queued or just started.
    auto early = client.send(get(server.url("/late")), [&](HttpResult) { ++calls; }, loop);
    early.cancel();
    EXPECT_TRUE(loop->runUntil([&] { return client.pendingCount() == 0; }, 10));
    loop->runUntilIdle();
    EXPECT_EQ(calls, 0);
}

TEST(HttpClientTeardown, CompletionsAlreadyHandedToTheLoopAreDropped) {
    // The loop is not turned until the client is gone, so both completions are still queued when
    // the destructor runs.
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    auto client = std::make_unique<HttpClient>();
    int calls = 0;
    client->send(get(""), [&](HttpResult) { ++calls; }, loop);  // refused at once, on the loop
    client->send(get("http://127.0.0.1:" + std::to_string(LoopbackHttpServer::closedPort()) + "/"),
                 [&](HttpResult) { ++calls; }, loop);
    // The refused connection's result is posted before the destructor's join returns.
    while (client->pendingCount() != 0) std::this_thread::yield();
    // The results are already in the loop's queue at this point. The completions must be dropped
    // there, since their owner no longer exists.
    client.reset();
    loop->runUntilIdle();
    EXPECT_EQ(calls, 0);
}

// Cancels from a second thread while the client is being destroyed, with 4 requests in each of 20
// rounds to vary the timing. No completion may run, every handle must end up finished and every
// completion must be released.
TEST(HttpClientTeardown, CancelRacingTheDestructorIsSafe) {
    LoopbackHttpServer server([](const qvtest::RecordedRequest&) { return silence(); });
    auto clock = std::make_shared<ManualClock>();
    auto loop = std::make_shared<MainLoop>(clock);
    int calls = 0;
    // Held by every completion: gone once each completion has been released.
    auto token = std::make_shared<int>(0);
    // Watches the token without keeping it alive, so it expires once the last completion holding a
    // copy is gone.
    const std::weak_ptr<int> held = token;
    std::vector<HttpTask> all;
    for (int round = 0; round < 20; ++round) {
        auto client = std::make_unique<HttpClient>();
        std::vector<HttpTask> tasks;
        for (int i = 0; i < 4; ++i)
            tasks.push_back(client->send(get(server.url("/"), 5), [&calls, token](HttpResult) { ++calls; }, loop));
        // Holds the second thread back until just before the destructor starts, so that the two
        // overlap.
        std::atomic<bool> go{false};
        std::thread canceller([&] {
            while (!go) std::this_thread::yield();
            for (auto& t : tasks) t.cancel();
        });
        go = true;
        client.reset();
        // The thread refers to tasks and go, which live only for this round, so it must be joined
        // before the round ends.
        canceller.join();
        // Handles are kept beyond their client on purpose: they must still answer isFinished after
        // it is gone.
        all.insert(all.end(), tasks.begin(), tasks.end());
    }
    // The test's own reference has to go first, or the token could not expire even with every
    // completion released.
    token.reset();
    // Well beyond the 5-second timeouts, so any timer left behind in the loop would fire now.
    clock->advance(60);
    loop->runUntilIdle();
    EXPECT_EQ(calls, 0) << "no completion runs after a cancel or the client's end";
    for (const auto& t : all) EXPECT_TRUE(t.isFinished());
    EXPECT_TRUE(held.expired()) << "every completion was released";
}

TEST(Reachability, SettersNotifyOnlyOnChange) {
    // Starts out reachable, so the first setReachable(true) below changes nothing and must not
    // notify.
    auto r = Reachability::create(true);
    auto observer = std::make_shared<Object>();
    std::vector<std::string> seen;
    NotificationCenter::defaultCenter().addObserver(
        observer, Reachability::kChangedNotification,
        [&](const Notification& n) { seen.push_back(n.userInfo["reachable"].boolValue() ? "up:" + n.userInfo["connection"].stringValue() : "down"); },
        r);
    EXPECT_EQ(r->connectionKind(), "WIFI");
    r->setReachable(true);
    r->setReachable(false);
    EXPECT_FALSE(r->isReachable());
    // The kind is empty while unreachable and is "WIFI" again once the connection returns, as the
    // last notification shows.
    EXPECT_EQ(r->connectionKind(), "");
    r->setReachable(false);
    r->setReachable(true);
    // Four calls but two changes: repeating the current state adds no entry.
    EXPECT_EQ(seen, (std::vector<std::string>{"down", "up:WIFI"}));
    // The default center outlives this test and the callback refers to a local vector, so the
    // observer must be removed.
    NotificationCenter::defaultCenter().removeObserver(observer.get());
}

// --- TLS hook --------------------------------------------------------------------------------

TEST(HttpTls, TheHookSeesThePeerChainAndCanRefuseIt) {
    // The authority signs the server's certificate and is known only to this test, so a client
    // accepts the server only when it is given the authority's certificate.
    auto authority = qvtest::TestCertificate::authority("qv test authority");
    auto leaf = qvtest::TestCertificate::server("127.0.0.1", *authority);
    qvtest::LoopbackTlsServer server(leaf, {});
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    // The hook fills the list and the test body reads it, possibly from different threads, so both
    // take this lock.
    std::mutex seenMutex;
    std::vector<TlsPeerChain> seen;
    HttpClient::Options options;
    options.extraTrustedCertificatesPem = authority->pem();
    options.tlsVerifier = [&](const TlsPeerChain& chain) {
        std::lock_guard lock(seenMutex);
        seen.push_back(chain);
        return true;
    };
    HttpClient client(options);
    // Does the same as the fixture's fetch, but for a client built with its own options.
    auto fetch = [&](HttpRequest req) {
        std::optional<HttpResult> result;
        client.send(std::move(req), [&](HttpResult r) { result = std::move(r); }, loop);
        EXPECT_TRUE(loop->runUntil([&] { return result.has_value(); }, 60));
        return result ? *result : HttpResult{};
    };

    auto accepted = fetch(get(server.url()));
    ASSERT_TRUE(accepted.ok()) << accepted.error->debugDescription();
    EXPECT_EQ(accepted.response->body, "secure");
    {
        std::lock_guard lock(seenMutex);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].host, "127.0.0.1");
        // Trusted only because of the extra certificate in the options; the last part of this test
        // shows the refusal without it.
        EXPECT_TRUE(seen[0].systemTrusted);
        ASSERT_FALSE(seen[0].certificates.empty());
        // The server's own certificate comes first in the chain and is compared in its DER form.
        EXPECT_EQ(seen[0].certificates[0], leaf->der());
    }

    // A per-request hook replaces the client's and refuses the very same server.
    HttpRequest pinned = get(server.url());
    pinned.tlsVerifier = [](const TlsPeerChain&) { return false; };
    auto refused = fetch(pinned);
    ASSERT_FALSE(refused.ok());
    // A refusal by the hook has its own code, which callers can tell apart from a failed
    // connection.
    EXPECT_EQ(refused.error->code, static_cast<std::int64_t>(HttpErrorCode::TlsRefused));

    // Without the private certificate the system verification refuses, whatever the hook says.
    HttpClient::Options noExtraTrust;
    noExtraTrust.tlsVerifier = [](const TlsPeerChain&) { return true; };
    HttpClient plain(noExtraTrust);
    std::optional<HttpResult> untrusted;
    plain.send(get(server.url()), [&](HttpResult r) { untrusted = std::move(r); }, loop);
    ASSERT_TRUE(loop->runUntil([&] { return untrusted.has_value(); }, 60));
    EXPECT_FALSE(untrusted->ok());
    // Of the three attempts only the first was answered: both refusals ended the connection before
    // the server could reply to a request.
    EXPECT_EQ(server.answered(), 1);
}
