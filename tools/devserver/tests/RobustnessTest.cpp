/*
 * Sends the server input it must refuse, or handle with care, and checks that it still serves
 * afterwards. Wrong types and ranges travel in correctly signed batches, so they reach the command
 * handlers; broken HTTP goes through rawExchange(), because libcurl would not send it; the rest
 * uses http(). The test fixture starts a fresh server for each test, so gold and sequence numbers
 * begin anew.
 */
#include <openssl/evp.h>

#include "Harness.h"

using namespace devtest;

namespace {

// EVP_EncodeBlock writes 4 characters for each started group of 3 bytes plus a closing zero, which
// the extra 1 makes room for. It returns the length without that zero: 4 bytes need 4 * 2 + 1 = 9
// and give 8.
std::string base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(bytes.data()),
                                  static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// A redeem command whose receipt holds `receiptFields` and whose parameters are the amount,
// product and transaction id as JSON text.
std::string redeem(const std::string& receiptFields, const std::string& amount, const std::string& product, const std::string& id,
                   const std::string& seq) {
    // The receipt is quoted here as a string, while the other arguments go in as they are, so the
    // caller's quoting chooses the JSON type: a bare 500 is a number, a quoted one a string.
    return R"({"_explicitType":"Command","service":"iap.purchase","method":"redeem_ios","params":[")" + base64("{" + receiptFields + "}") +
           R"(",)" + amount + "," + product + "," + id + R"(,"2026-12-14 11:00:00"],"sequence_num":)" + seq + "}";
}

std::string batchOf(const std::string& commands) { return R"([{"_explicitType":"QVServerCommandSession"},[)" + commands + "]]"; }

}  // namespace

// Each batch carries input the handlers must refuse by type or range; every command in it gets
// an error reply of its own, nothing is credited, and the server answers the next batch.
TEST_F(DevServer, SignedBatchesOfWrongTypesOrRangesGetErrorRepliesAndTheServerStaysUp) {
    // The largest signed 64-bit integer. An accepted sequence number n is answered with n + 1,
    // which does not exist here, and adding this amount to the 250 gold on hand would overflow as
    // well.
    const std::string kMax = "9223372036854775807";
    struct Case {
        const char* name;
        std::string commands;
        std::vector<std::string> reasons;  // one per command
    };
    const Case cases[] = {
        {"a receipt id that is a number", redeem(R"("transaction_id":7,"product_id":"qv.gold.500")", "500", R"("qv.gold.500")", R"("7")", "1"),
         {"INVALID_RECEIPT"}},
        {"a receipt product that is a number", redeem(R"("transaction_id":"t-2","product_id":500)", "500", R"("qv.gold.500")", R"("t-2")", "2"),
         {"INVALID_RECEIPT"}},
        {"a product parameter that is a number", redeem(R"("transaction_id":"t-3","product_id":"qv.gold.500")", "500", "500", R"("t-3")", "3"),
         {"INVALID_RECEIPT"}},
        {"a transaction id parameter that is a number", redeem(R"("transaction_id":"4","product_id":"qv.gold.500")", "500", R"("qv.gold.500")", "4", "4"),
         {"INVALID_RECEIPT"}},
        {"sequence_num at INT64_MAX", R"({"service":"players.players","method":"sync","params":[],"sequence_num":)" + kMax + "}",
         {"BAD_SEQUENCE_NUM"}},
        {"sequence_num of 1e300", R"({"service":"players.players","method":"sync","params":[],"sequence_num":1e300})", {"BAD_SEQUENCE_NUM"}},
        {"two credits of INT64_MAX",
         redeem(R"("transaction_id":"big-1","product_id":"qv.gold.500")", kMax, R"("qv.gold.500")", R"("big-1")", "5") + "," +
             redeem(R"("transaction_id":"big-2","product_id":"qv.gold.500")", kMax, R"("qv.gold.500")", R"("big-2")", "6"),
         {"INVALID_AMOUNT", "INVALID_AMOUNT"}},
    };
    // Starts above the numbers 1 to 6 that the redeem cases use. The first follow-up sends 101 and
    // expects 102 back.
    int seq = 100;
    for (const auto& c : cases) {
        auto r = batch("call", batchOf(c.commands));
        ASSERT_EQ(r.status, 200) << c.name << ": " << r.body;
        const Json reply = r.json();
        ASSERT_EQ(reply["responses"].size(), c.reasons.size()) << c.name << ": " << r.body;
        for (std::size_t i = 0; i < c.reasons.size(); ++i) {
            const Json& value = reply["responses"][i]["return_value"];
            EXPECT_EQ(value["success"], false) << c.name << ": " << r.body;
            EXPECT_EQ(value["reason"], c.reasons[i]) << c.name << ": " << r.body;
        }
        EXPECT_EQ(reply["metadata"]["user_info"]["hard_currency"], 250) << c.name << ": nothing credited";
        auto next = batch("call", batchOf(R"({"service":"players.players","method":"sync","params":[],"sequence_num":)" + std::to_string(++seq) + "}"));
        ASSERT_EQ(next.status, 200) << "after " << c.name;
        EXPECT_EQ(next.json()["responses"][0]["status"], "OK") << "after " << c.name << ": " << next.body;
        EXPECT_EQ(next.json()["server_sequence_num"], seq + 1) << "after " << c.name;
    }
    // Nothing was credited, so a sound receipt of the same transaction still is.
    auto sound = batch("call", batchOf(redeem(R"("transaction_id":"big-1","product_id":"qv.gold.500")", "500", R"("qv.gold.500")", R"("big-1")",
                                              std::to_string(++seq))));
    // Transaction big-1 was refused above; success here shows that a refusal does not mark it as
    // used.
    EXPECT_EQ(sound.json()["responses"][0]["return_value"]["success"], true) << sound.body;
    EXPECT_EQ(sound.json()["metadata"]["user_info"]["hard_currency"], 250 + 500);
}

TEST_F(DevServer, MalformedRequestsGetErrorRepliesAndTheServerStaysUp) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* reply;  // expected start of the reply; "" for a closed connection
    };
    // The announced 999999999999 bytes are refused from the header alone, as no body follows. The
    // body cut short sends 2 of its 100 bytes, and rawExchange()'s half-close tells the server
    // that no more will come.
    const Case cases[] = {
        {"not HTTP", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
        {"binary junk", std::string("\x00\x01\x02\xff\xfe\r\n\r\n", 8), "HTTP/1.1 400"},
        {"bad content length", "POST /x HTTP/1.1\r\nHost: a\r\nContent-Length: abc\r\n\r\n", "HTTP/1.1 400"},
        {"bad chunk", "POST /x HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "HTTP/1.1 400"},
        {"huge header", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + std::string(64 * 1024, 'a') + "\r\n\r\n",
         "HTTP/1.1 431"},
        {"huge body announced",
         "POST /index.php/json_gateway?svc=BatchController.call HTTP/1.1\r\nHost: a\r\nContent-Length: "
         "999999999999\r\n\r\n",
         "HTTP/1.1 413"},
        {"body cut short",
         "POST /index.php/json_gateway?svc=BatchController.call HTTP/1.1\r\nHost: a\r\nContent-Length: 100\r\n\r\n[{",
         ""},
        {"upgrade without handshake keys", "GET /websocket HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\n\r\n",
         "HTTP/1.1 4"},
    };
    for (const auto& c : cases) {
        auto reply = rawExchange(port(), c.bytes);
        // Any reply starts with an empty text, so a case that expects none needs a check of its
        // own.
        if (*c.reply)
            EXPECT_TRUE(reply.starts_with(c.reply)) << c.name << ": " << reply.substr(0, 80);
        else
            EXPECT_TRUE(reply.empty()) << c.name << ": " << reply.substr(0, 80);
        EXPECT_EQ(http("GET", url("images/tutorial/tutorial.json")).status, 200) << "after " << c.name;
    }
}

// The body is 2 MiB against the 1 MiB limit from SetUp and carries no signature. CURLE_OK matters:
// the reply has to arrive in full although the upload is too long, whereas a reset connection
// would surface as a curl error.
TEST_F(DevServer, OversizedBodyIsRefusedWith413) {
    auto r = http("POST", url("index.php/json_gateway?svc=BatchController.call"), std::string(2 << 20, '['));
    EXPECT_EQ(r.code, CURLE_OK);
    EXPECT_EQ(r.status, 413);
    EXPECT_EQ(r.json().value("status", ""), "REQUEST_TOO_LARGE");
}

TEST_F(DevServer, ExpectContinueIsAnsweredBeforeTheBody) {
    // The 9 announced bytes are never sent, so the interim reply has to come from the headers
    // alone. The sending side stays open, as a client waiting for that reply would keep it.
    auto reply = rawExchange(port(),
                             "POST /index.php/logger/log_simple_message HTTP/1.1\r\nHost: a\r\n"
                             "Expect: 100-continue\r\nContent-Length: 9\r\n\r\n",
                             false);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 100 Continue\r\n\r\n")) << reply;

    HttpOptions o;
    o.headers = {"Expect: 100-continue"};
    auto r = http("POST", url("index.php/logger/log_simple_message"), "message=" + std::string(4096, 'x'), o);
    EXPECT_EQ(r.status, 200);
    // The interim reply came: without it curl sends the body unasked after a second, and the
    // only status line is the final one.
    EXPECT_EQ(r.statusLines, (std::vector<std::string>{"HTTP/1.1 100 Continue", "HTTP/1.1 200 OK"}));
}

TEST_F(DevServer, SlowClientIsDisconnected) {
    // Half a request line and then silence: the server gives up after its read timeout.
    auto reply = rawExchange(port(), "GET /images/tut", false);
    // Half-closing would have signalled an end of input. With the side left open, the 300 ms read
    // timeout from SetUp has to end the connection, well within rawExchange()'s two seconds.
    EXPECT_TRUE(reply.empty());
    EXPECT_EQ(http("GET", url("images/tutorial/tutorial.json")).status, 200);
}

TEST_F(DevServer, KeepAliveConnectionsServeSeveralRequests) {
    const std::string one = "GET /images/tutorial/tutorial.json HTTP/1.1\r\nHost: a\r\n\r\n";
    // All three requests leave in one go, so the server must keep what it read past the first.
    // Connection: close on the last one lets the server end the exchange after its reply.
    auto reply = rawExchange(port(), one + one + "GET /nope HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    std::size_t count = 0;
    for (auto at = reply.find("HTTP/1.1 "); at != std::string::npos; at = reply.find("HTTP/1.1 ", at + 1)) ++count;
    EXPECT_EQ(count, 3u);
    EXPECT_NE(reply.find("HTTP/1.1 404"), std::string::npos);
}
