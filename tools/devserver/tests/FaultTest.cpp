#include "Harness.h"
#include "Util.h"

using namespace devtest;

namespace {
const std::string kAsset = "images/tutorial/tutorial.json";
}

TEST_F(DevServer, BodyFaultsChangeTheNextRepliesOfTheirPathOnly) {
    const std::string normal = http("GET", url(kAsset)).body;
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
        EXPECT_EQ(http("GET", url("images/asset_index/iphone_index_1.json")).status, 200);
        c.check(http("GET", url(kAsset)));
        c.check(http("GET", url(kAsset + "?cb=1")));
        EXPECT_EQ(http("GET", url(kAsset)).body, normal);
    }
}

TEST_F(DevServer, ConnectionFaultsAreSeenByAPlainClient) {
    setFault({{"path", "/" + kAsset}, {"kind", "drop"}});
    EXPECT_EQ(http("GET", url(kAsset)).code, CURLE_GOT_NOTHING);

    setFault({{"path", "/" + kAsset}, {"kind", "close_mid_body"}});
    auto cut = http("GET", url(kAsset));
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

    EXPECT_EQ(http("GET", url(kAsset)).status, 200);
}

TEST_F(DevServer, FaultsCanBeClearedAndBadFaultsAreRefused) {
    EXPECT_EQ(control("POST", "faults", {{"path", "/x"}, {"kind", "explode"}}).status, 400);
    EXPECT_EQ(control("POST", "faults", {{"kind", "drop"}}).status, 400);
    EXPECT_EQ(control("POST", "faults", Json::array()).status, 400);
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
