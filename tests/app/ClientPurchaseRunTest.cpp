// Purchases through real client processes against the development server: a product bought after
// log-in is credited once and leaves nothing behind; a client killed right after the store charged
// is credited at its next launch, with the quantity it started, and only once.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "HeadlessClient.h"
#include "kit/coding/XKEncoder.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

namespace fs = std::filesystem;
using qvtest::HeadlessClient;
using Json = nlohmann::json;

namespace {

Json credited(const qvtest::DevServerProcess& server) {
    const auto reply = qvtest::devServerControl(server, "GET", "iap");
    return Json::parse(reply.isNull() ? std::string("{}") : XKJsonEncoder::jsonEncodedData(reply), nullptr, false);
}

Json file(const HeadlessClient& client, const std::string& relative) {
    return Json::parse(HeadlessClient::readText(client.path("data") / "Library" / relative), nullptr, false);
}

bool emptyFolder(const fs::path& dir) {
    std::error_code ec;
    return !fs::exists(dir, ec) || fs::is_empty(dir, ec);
}

// Every charge of the ledger credited exactly once with its quantity; the queue and the receipts empty.
void expectSettled(const qvtest::DevServerProcess& server, const HeadlessClient& client, long long quantity) {
    const Json ledger = file(client, "LocalStore/ledger.json");
    ASSERT_TRUE(ledger.is_array());
    ASSERT_EQ(ledger.size(), 1u);
    const std::string id = ledger[0]["id"];
    const Json iap = credited(server);
    ASSERT_TRUE(iap.contains(id)) << iap.dump();
    EXPECT_EQ(iap[id]["credits"], 1);
    EXPECT_EQ(iap[id]["amount"], quantity);
    EXPECT_EQ(iap.size(), 1u) << "no credit for another id";
    EXPECT_TRUE(file(client, "LocalStore/queue.json")["transactions"].empty());
    EXPECT_TRUE(emptyFolder(client.path("data") / "Library" / "Receipts"));
}

}  // namespace

TEST(ClientPurchaseRun, AProductBoughtAfterLogInIsCreditedOnceAndLeavesNothingBehind) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    HeadlessClient client;
    ASSERT_TRUE(client.start(server, "--buy qv.gold.1000"));
    ASSERT_TRUE(client.waitFor([&] {
        const Json iap = credited(server);
        return iap.is_object() && iap.contains("local-1") && iap["local-1"]["credits"] == 1 &&
               file(client, "LocalStore/queue.json")["transactions"].empty();
    })) << client.err();
    client.stop();
    expectSettled(server, client, 1150);

    // A relaunch has nothing left to redeem.
    ASSERT_TRUE(client.start(server));
    ASSERT_TRUE(client.waitForLog("proceedToLoadGame")) << client.err();
    client.stop();
    EXPECT_EQ(credited(server)["local-1"]["calls"], 1);
}

TEST(ClientPurchaseRun, AClientKilledRightAfterTheChargeIsCreditedAtItsNextLaunch) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    HeadlessClient client;
    ASSERT_TRUE(client.start(server, "--buy qv.gold.1000", "SKIP_SERVER_SELECTOR=yes SKIP_LOGIN_POPUPS=yes QV_KILL_POINT=after-charge"));
    // The client ends itself at the kill point: waiting on anything else ends with it.
    EXPECT_FALSE(client.waitFor([] { return false; }));
    const Json ledger = file(client, "LocalStore/ledger.json");
    ASSERT_TRUE(ledger.is_array() && ledger.size() == 1u) << "charged before the kill";
    EXPECT_TRUE(credited(server).empty()) << "nothing redeemed yet";

    ASSERT_TRUE(client.start(server));
    ASSERT_TRUE(client.waitFor([&] {
        const Json iap = credited(server);
        return iap.is_object() && iap.contains("local-1") && file(client, "LocalStore/queue.json")["transactions"].empty();
    })) << client.err();
    client.stop();
    expectSettled(server, client, 1150);
}
