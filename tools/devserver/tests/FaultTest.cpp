/*
 * Breaks the development server's replies on purpose and checks what a client then sees. Each
 * fault is armed through the control endpoints for a path or a command, and the next matching
 * request meets it; further requests check that normal service is back. Path faults alter, cut or
 * delay a reply, while the last test holds a signed purchase batch open. There the request waits
 * on another thread, and the test thread polls the control endpoints to learn when it is held and
 * whether its transaction was credited.
 */
#include <openssl/evp.h>

#include <chrono>
#include <future>
#include <thread>

#include "Harness.h"
#include "Util.h"

using namespace devtest;

namespace {
const std::string kAsset = "images/tutorial/tutorial.json";
}

TEST_F(DevServer, BodyFaultsChangeTheNextRepliesOfTheirPathOnly) {
    const std::string normal = http("GET", url(kAsset)).body;
    // The gzip cases turn a failed gunzip into "" with value_or, so an empty normal body would let
    // them pass without unpacking anything.
    ASSERT_FALSE(normal.empty());
    struct Case {
        const char* name;
        Json fault;
        std::function<void(const HttpResult&)> check;
    };
    const Case cases[] = {
        {"error status",
         {{"kind", "status"}, {"status", 503}},
         [](const HttpResult& r) {
             EXPECT_EQ(r.status, 503);
             EXPECT_TRUE(r.json().is_object()) << r.body;
         }},
        {"garbage body",
         {{"kind", "garbage"}},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_NE(r.body, normal);
             EXPECT_TRUE(Json::parse(r.body, nullptr, false).is_discarded());
         }},
        {"chosen body",
         {{"kind", "status"}, {"status", 500}, {"body", R"({"status":"GAME_DOWN"})"}},
         [](const HttpResult& r) {
             EXPECT_EQ(r.status, 500);
             EXPECT_EQ(r.body, R"({"status":"GAME_DOWN"})");
         }},
        {"gzip with header",
         {{"kind", "gzip"}},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.headers.count("content-encoding"), 1u);
             // 1f 8b are the two bytes that open a gzip stream. They are visible because http
             // leaves the body packed unless decodeGzip is set.
             EXPECT_EQ(r.body.substr(0, 2), "\x1f\x8b");
             EXPECT_EQ(devserver::gunzip(r.body, 1 << 20).value_or(""), normal);
         }},
        {"gzip without header",
         {{"kind", "gzip"}, {"encoding_header", false}},
         [&](const HttpResult& r) {
             EXPECT_EQ(r.headers.count("content-encoding"), 0u);
             EXPECT_EQ(devserver::gunzip(r.body, 1 << 20).value_or(""), normal);
         }},
        {"gzip bomb",
         {{"kind", "gzip_bomb"}, {"inflated_mb", 8}},
         [](const HttpResult& r) {
             EXPECT_EQ(r.status, 200);
             EXPECT_LT(r.body.size(), 64u * 1024);
             // The second argument caps the unpacked size. The body unpacks to 8 MB, so a cap of 4
             // MB must give nothing, while 16 MB lets it through with exactly 8 << 20 = 8388608
             // bytes.
             EXPECT_FALSE(devserver::gunzip(r.body, 4u << 20));
             auto all = devserver::gunzip(r.body, 16u << 20);
             ASSERT_TRUE(all);
             EXPECT_EQ(all->size(), 8u << 20);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Json fault = c.fault;
        fault["path"] = "/" + kAsset;
        fault["count"] = 2;
        setFault(fault);
        // A request for another path must neither meet the fault nor use up one of its two turns.
        // The next two requests take them, the second showing that a query does not hide the path,
        // and the third gets the normal body again.
        EXPECT_EQ(http("GET", url("images/asset_index/iphone_index_1.json")).status, 200);
        c.check(http("GET", url(kAsset)));
        c.check(http("GET", url(kAsset + "?cb=1")));
        EXPECT_EQ(http("GET", url(kAsset)).body, normal);
    }
}

TEST_F(DevServer, ConnectionFaultsAreSeenByAPlainClient) {
    setFault({{"path", "/" + kAsset}, {"kind", "drop"}});
    // curl reports this code when the connection closes before a single byte of a reply.
    EXPECT_EQ(http("GET", url(kAsset)).code, CURLE_GOT_NOTHING);

    setFault({{"path", "/" + kAsset}, {"kind", "close_mid_body"}});
    auto cut = http("GET", url(kAsset));
    // curl reports this code when fewer body bytes arrive than the headers announced.
    EXPECT_EQ(cut.code, CURLE_PARTIAL_FILE);

    // A prefix pattern covers the whole gateway, whatever the query.
    setFault({{"path", "/index.php/*"}, {"kind", "delay"}, {"delay_ms", 250}});
    auto slow = http("GET", url("index.php/config?kt=1"));
    EXPECT_EQ(slow.status, 200);
    EXPECT_GE(slow.seconds, 0.25);

    setFault({{"path", "/" + kAsset}, {"kind", "delay"}, {"delay_ms", 5000}});
    HttpOptions impatient;
    impatient.timeoutMs = 100;
    EXPECT_EQ(http("GET", url(kAsset), {}, impatient).code, CURLE_OPERATION_TIMEDOUT);

    // The client above hung up while the server was still delaying its reply; the server must go
    // on serving afterwards.
    EXPECT_EQ(http("GET", url(kAsset)).status, 200);
}

TEST_F(DevServer, FaultsCanBeClearedAndBadFaultsAreRefused) {
    EXPECT_EQ(control("POST", "faults", {{"path", "/x"}, {"kind", "explode"}}).status, 400);
    EXPECT_EQ(control("POST", "faults", {{"kind", "drop"}}).status, 400);
    EXPECT_EQ(control("POST", "faults", Json::array()).status, 400);
    // Numbers out of any range, or not numbers, are refused rather than converted.
    EXPECT_EQ(control("POST", "faults", {{"path", "/x"}, {"kind", "drop"}, {"count", 1e300}}).status, 400);
    EXPECT_EQ(control("POST", "faults", {{"path", "/x"}, {"kind", "delay"}, {"delay_ms", "soon"}}).status, 400);
    EXPECT_EQ(control("POST", "timestamp-check", {{"max_skew_seconds", -1e300}}).status, 400);
    // Armed for five requests, so the 200 below comes from the DELETE and not from a fault that
    // ran out.
    setFault({{"path", "/" + kAsset}, {"kind", "drop"}, {"count", 5}});
    EXPECT_EQ(control("DELETE", "faults").status, 200);
    EXPECT_EQ(http("GET", url(kAsset)).status, 200);
}

TEST_F(DevServer, GzipFaultOnTheGatewayDecodesToTheNormalReply) {
    const std::string body = R"([{},[{"service":"players.players","method":"sync","params":[],"sequence_num":1}]])";
    setFault({{"path", "/index.php/json_gateway"}, {"kind", "gzip"}});
    HttpOptions o;
    o.decodeGzip = true;
    const std::string ts = nowStamp();
    o.headers = {"X-Timestamp: " + ts, "X-Signature: " + sign(ts, "call", body)};
    auto r = http("POST", url("index.php/json_gateway?svc=BatchController.call"), body, o);
    EXPECT_EQ(r.headers["content-encoding"], "gzip");
    EXPECT_EQ(r.json()["status"], "OK") << r.body;
}

namespace {

// A redeem batch for the local store's receipt of transaction `id` of the 1,000 gold pack.
std::string redeemBatch(const std::string& id, int seq) {
    const std::string receipt = R"({"product_id":"qv.gold.1000","purchase_date":"2026-12-14 11:00:00","store":"local","transaction_id":")" +
                                id + R"("})";
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock also
    // writes a closing NUL. For 100 bytes that is 4 * 34 + 1 = 137; the returned length, 136,
    // leaves out the NUL, and the resize cuts it off.
    std::string encoded(4 * ((receipt.size() + 2) / 3) + 1, '\0');
    encoded.resize(static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                                            reinterpret_cast<const unsigned char*>(receipt.data()),
                                                            static_cast<int>(receipt.size()))));
    return R"([{},[{"service":"iap.purchase","method":"redeem_ios","params":[")" + encoded + R"(",1150,"qv.gold.1000",")" + id +
           R"(","2026-12-14 11:00:00"],"sequence_num":)" + std::to_string(seq) + "}]]";
}

}  // namespace

TEST_F(DevServer, StalledAndHeldRepliesWaitForTheReleaseAndDieWithTheirConnection) {
    auto send = [&](const std::string& body, long timeoutMs) {
        HttpOptions o;
        o.timeoutMs = timeoutMs;
        const std::string ts = nowStamp();
        o.headers = {"X-Timestamp: " + ts, "X-Signature: " + sign(ts, "call", body)};
        // The thread outlives this call, so body and o are captured by copy. The fixture is
        // captured as a pointer, so the request must end before the test does; the future sees to
        // that, as its destructor waits.
        return std::async(std::launch::async, [=, this] { return http("POST", url("index.php/json_gateway?svc=BatchController.call"), body, o); });
    };
    auto iap = [&] { return control("GET", "iap").json(); };
    auto held = [&] { return control("GET", "held").json()["held"].get<int>(); };
    auto until = [](const std::function<bool()>& reached) {
        // Polls for up to 400 * 25 ms = 10 s, then asks once more so that the result is the latest
        // state.
        for (int i = 0; i < 400 && !reached(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return reached();
    };
    const std::string sync = R"([{},[{"service":"players.players","method":"sync","params":[],"sequence_num":1}]])";

    struct Case {
        const char* kind;
        // Tells the two kinds apart: a stall waits before the command is carried out, so no
        // transaction is recorded yet, while hold_reply carries it out and keeps back only the
        // answer.
        bool creditedWhileHeld;
    } cases[] = {{"stall", false}, {"hold_reply", true}};
    int seq = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // A transaction is credited once, so each kind needs ids of its own.
        const std::string id = std::string("local-") + c.kind;
        setFault({{"command", "iap.purchase.redeem_ios"}, {"kind", c.kind}});
        // A batch without the command is not held.
        EXPECT_EQ(send(sync, 10000).get().json()["status"], "OK");
        auto waiting = send(redeemBatch(id, ++seq), 20000);
        ASSERT_TRUE(until([&] { return held() == 1; }));
        EXPECT_EQ(iap().contains(id), c.creditedWhileHeld);
        EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        EXPECT_EQ(control("POST", "release").json()["released"], 1);
        const auto reply = waiting.get();
        EXPECT_EQ(reply.json()["responses"][0]["return_value"]["success"], true) << reply.body;
        EXPECT_EQ(iap()[id]["credits"], 1);
        EXPECT_EQ(iap()[id]["calls"], 1);

        // The client gives up first: nothing is left to release, and a stalled request stays unhandled.
        const std::string gone = id + "-gone";
        setFault({{"command", "iap.purchase.redeem_ios"}, {"kind", c.kind}});
        auto abandoned = send(redeemBatch(gone, ++seq), 300);
        EXPECT_EQ(abandoned.get().code, CURLE_OPERATION_TIMEDOUT);
        // The server notices the closed connection some time after the client gives up, hence the
        // polling.
        ASSERT_TRUE(until([&] { return held() == 0; }));
        EXPECT_EQ(control("POST", "release").json()["released"], 0);
        EXPECT_EQ(iap().contains(gone), c.creditedWhileHeld);
    }
    EXPECT_EQ(control("POST", "faults", {{"kind", "stall"}, {"command", ""}}).status, 400);
}
