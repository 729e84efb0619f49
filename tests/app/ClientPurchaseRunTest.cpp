// Purchases through real client processes against the development server: a product bought after
// log-in is credited once and leaves nothing behind; a client killed anywhere on the purchase road
// is credited at its next launch, with the quantity it started, and only once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "HeadlessClient.h"
#include "kit/coding/XKEncoder.h"
#include "support/TestPaths.h"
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

namespace {

// A point's server, client folders and the id its purchase gets.
struct PointRun {
    const qvtest::DevServerProcess& server;
    const HeadlessClient& client;
    std::string id;
};

// One place on the purchase road where the first launch dies.
struct CrashPoint {
    const char* name;
    // Before the first launch: faults, replies, store control.
    std::function<void(const PointRun&)> arrange;
    const char* killPoint;  // QV_KILL_POINT: the client ends itself there; else the test kills it
    // Reached when the test should kill the first launch (unused with a kill point).
    std::function<bool(const PointRun&)> reached;
    // After the first launch ended: what must hold, and what to do before the relaunch.
    std::function<void(const PointRun&)> between;
    int relaunchCalls;  // redeem calls of the charge once settled: 2 when the first run's was credited
};

void post(const qvtest::DevServerProcess& server, const std::string& what, const Json& body) {
    qvtest::devServerControl(server, "POST", what, body.dump());
}

bool redeemSent(const qvtest::DevServerProcess& server) {
    const auto reply = qvtest::devServerControl(server, "GET", "requests?path=/index.php/json_gateway");
    return XKJsonEncoder::jsonEncodedData(reply).find("redeem_ios") != std::string::npos;
}

int held(const qvtest::DevServerProcess& server) {
    const Json j = Json::parse(XKJsonEncoder::jsonEncodedData(qvtest::devServerControl(server, "GET", "held")), nullptr, false);
    return j.is_object() ? j.value("held", -1) : -1;
}

Json queueFile(const HeadlessClient& client) { return file(client, "LocalStore/queue.json"); }

bool queueHoldsUnfinished(const HeadlessClient& client) {
    const Json q = queueFile(client);
    return q.is_object() && q.contains("transactions") && q["transactions"].is_array() && !q["transactions"].empty();
}

}  // namespace

// Every point: started with --buy, ended at the point, relaunched without it on the same folders.
// One server for all; each point's store numbers its transactions from its own hundred.
TEST(ClientPurchaseRun, AClientEndedAnywhereOnThePurchaseRoadIsCreditedOnceAtItsNextLaunch) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    const std::string env = "SKIP_SERVER_SELECTOR=yes SKIP_LOGIN_POPUPS=yes";
    const auto nothing = [](const PointRun&) {};
    const auto withFault = [](const char* kind) {
        return [kind](const PointRun& r) { post(r.server, "faults", {{"command", "iap.purchase.redeem_ios"}, {"kind", kind}}); };
    };
    const auto isHeld = [](const PointRun& r) { return held(r.server) == 1; };
    const auto chargedOnly = [](const PointRun& r) {
        const Json ledger = file(r.client, "LocalStore/ledger.json");
        EXPECT_TRUE(ledger.is_array() && ledger.size() == 1u) << "charged before the end";
        EXPECT_FALSE(credited(r.server).contains(r.id)) << "nothing redeemed yet";
    };
    const auto library = [](const PointRun& r) { return r.client.path("data") / "Library"; };

    const CrashPoint points[] = {
        {"paid, delivery delayed",
         [library](const PointRun& r) { std::ofstream(library(r) / "LocalStore" / "control.json") << R"({"default": "delayed"})"; },
         nullptr, [](const PointRun& r) { return queueHoldsUnfinished(r.client); },
         [library](const PointRun& r) {
             EXPECT_FALSE(fs::exists(library(r) / "LocalStore" / "ledger.json")) << "not charged before the relaunch";
             fs::remove(library(r) / "LocalStore" / "control.json");
         },
         1},
        {"charged", nothing, "after-charge", nullptr, chargedOnly, 1},
        {"receipt written, redeem stalled", withFault("stall"), nullptr, isHeld,
         [library](const PointRun& r) {
             // The client's connection went with it: the stalled redeem is dropped, never handled.
             EXPECT_EQ(held(r.server), 0);
             EXPECT_TRUE(fs::exists(library(r) / "Receipts" / (r.id + ".receipt")));
             EXPECT_FALSE(credited(r.server).contains(r.id));
         },
         1},
        {"credited, reply held", withFault("hold_reply"), nullptr, isHeld,
         [](const PointRun& r) {
             EXPECT_EQ(held(r.server), 0);
             EXPECT_EQ(credited(r.server)[r.id]["credits"], 1);
         },
         2},
        {"receipt removed, transaction not finished", nothing, "before-finish", nullptr,
         [](const PointRun& r) {
             EXPECT_EQ(credited(r.server)[r.id]["credits"], 1);
             EXPECT_TRUE(queueHoldsUnfinished(r.client));
         },
         2},
        {"network given up at once",
         [](const PointRun& r) {
             std::ifstream in(std::string(qvtest::sourceDir()) + "/tools/devserver/fixtures/commands/start.game.load.json");
             Json load = Json::parse(in, nullptr, false);
             ASSERT_TRUE(load.is_object());
             load["shared_game_properties"]["iap_network_failure_retries"] = 1;
             post(r.server, "replies", {{"service", "start.game"}, {"method", "load"}, {"reply", load}});
         },
         nullptr, [](const PointRun& r) { return r.client.log().find("Max attempts to reach network, giving up") != std::string::npos; },
         [](const PointRun& r) {
             EXPECT_FALSE(redeemSent(r.server)) << "nothing sent";
             EXPECT_TRUE(queueHoldsUnfinished(r.client));
         },
         1},
        {"quantities lost", nothing, "after-charge", nullptr,
         [library, chargedOnly](const PointRun& r) {
             chargedOnly(r);
             ASSERT_TRUE(fs::remove(library(r) / "Products" / "ProductAmounts.json"));
         },
         1},
    };

    int hundred = 0;
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        ++hundred;
        qvtest::devServerControl(server, "DELETE", "requests");
        qvtest::devServerControl(server, "DELETE", "faults");
        HeadlessClient client("point" + std::to_string(hundred));
        const PointRun run{server, client, "local-" + std::to_string(hundred * 100 + 1)};
        const std::string& id = run.id;
        fs::create_directories(client.path("data") / "Library" / "LocalStore");
        std::ofstream(client.path("data") / "Library" / "LocalStore" / "queue.json")
            << Json({{"next_id", hundred * 100 + 1}, {"transactions", Json::array()}}).dump();
        const Json before = credited(server);
        point.arrange(run);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());

        if (point.killPoint) {
            ASSERT_TRUE(client.start(server, "--buy qv.gold.1000", env + " QV_KILL_POINT=" + point.killPoint));
            EXPECT_TRUE(client.waitForEndBySignal(SIGKILL)) << client.err();
        } else {
            ASSERT_TRUE(client.start(server, "--buy qv.gold.1000", env));
            ASSERT_TRUE(client.waitFor([&] { return point.reached(run); })) << client.err();
            EXPECT_TRUE(client.kill());
        }
        point.between(run);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        EXPECT_EQ(Json::parse(XKJsonEncoder::jsonEncodedData(qvtest::devServerControl(server, "POST", "release")))["released"], 0);

        ASSERT_TRUE(client.start(server, "", env));
        // The queue empties once the relaunch has redeemed (or been told it was redeemed before).
        ASSERT_TRUE(client.waitFor([&] {
            return credited(server).contains(id) && !queueHoldsUnfinished(client) && emptyFolder(client.path("data") / "Library" / "Receipts");
        })) << client.err();
        EXPECT_EQ(client.stop(), 0) << client.err();

        // Every charge credited exactly once with the quantity started, and nothing else credited.
        const Json ledger = file(client, "LocalStore/ledger.json");
        ASSERT_TRUE(ledger.is_array());
        ASSERT_EQ(ledger.size(), 1u);
        EXPECT_EQ(ledger[0]["id"], id);
        const Json iap = credited(server);
        EXPECT_EQ(iap[id]["credits"], 1);
        EXPECT_EQ(iap[id]["amount"], 1150);
        EXPECT_EQ(iap[id]["calls"], point.relaunchCalls);
        std::set<std::string> changed;
        for (auto it = iap.begin(); it != iap.end(); ++it)
            if (!before.contains(it.key()) || before[it.key()] != it.value()) changed.insert(it.key());
        EXPECT_EQ(changed, std::set<std::string>{id}) << iap.dump();
    }
}
