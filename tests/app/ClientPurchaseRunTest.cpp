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

// The id of the store's first charge, else of its first queued transaction; empty when neither.
std::string firstTransaction(const HeadlessClient& client) {
    const Json ledger = file(client, "LocalStore/ledger.json");
    if (ledger.is_array() && !ledger.empty() && ledger[0].is_object() && ledger[0].value("id", Json()).is_string()) return ledger[0]["id"];
    const Json queue = file(client, "LocalStore/queue.json");
    if (queue.is_object() && queue.value("transactions", Json()).is_array() && !queue["transactions"].empty() &&
        queue["transactions"][0].value("id", Json()).is_string())
        return queue["transactions"][0]["id"];
    return {};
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
    std::string id;
    ASSERT_TRUE(client.waitFor([&] {
        const Json iap = credited(server);
        id = firstTransaction(client);
        return !id.empty() && iap.is_object() && iap.contains(id) && iap[id]["credits"] == 1 &&
               file(client, "LocalStore/queue.json")["transactions"].empty();
    })) << client.err();
    client.stop();
    expectSettled(server, client, 1150);

    // A relaunch has nothing left to redeem.
    ASSERT_TRUE(client.start(server));
    ASSERT_TRUE(client.waitForLog("proceedToLoadGame")) << client.err();
    client.stop();
    EXPECT_EQ(credited(server)[id]["calls"], 1);
}

namespace {

// A point's server, client folders and the id its purchase got (known once the first launch ended).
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
// One server for all; the ids of the stores' transactions never meet.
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
             const Json ledger = file(r.client, "LocalStore/ledger.json");
             EXPECT_TRUE(ledger.is_discarded() || ledger.empty()) << "not charged before the relaunch";
             fs::remove(library(r) / "LocalStore" / "control.json");
         },
         1},
        {"step journalled, neither file written", nothing, "after-journal", nullptr,
         [library](const PointRun& r) {
             EXPECT_FALSE(fs::exists(library(r) / "LocalStore" / "ledger.json"));
             EXPECT_NE(HeadlessClient::readText(library(r) / "LocalStore" / "journal.json").find(r.id), std::string::npos);
             EXPECT_FALSE(credited(r.server).contains(r.id));
         },
         1},
        {"charged in the ledger, queue not yet written", nothing, "between-writes", nullptr,
         [library, chargedOnly](const PointRun& r) {
             chargedOnly(r);
             EXPECT_FALSE(fs::exists(library(r) / "LocalStore" / "queue.json")) << "the queue holds no transaction";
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

    int n = 0;
    for (const auto& point : points) {
        SCOPED_TRACE(point.name);
        ++n;
        qvtest::devServerControl(server, "DELETE", "requests");
        qvtest::devServerControl(server, "DELETE", "faults");
        HeadlessClient client("point" + std::to_string(n));
        PointRun run{server, client, {}};
        const std::string& id = run.id;
        fs::create_directories(client.path("data") / "Library" / "LocalStore");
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
        // The journal of a step not yet written names its transaction too.
        run.id = firstTransaction(client);
        if (run.id.empty()) {
            const Json journal = file(client, "LocalStore/journal.json");
            if (journal.is_object() && journal["ledger"].is_array() && !journal["ledger"].empty()) run.id = journal["ledger"][0]["id"];
        }
        ASSERT_FALSE(id.empty()) << "the purchase got an id";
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

namespace {

// The HUD's add-gold button and, in the gold store it opens, the buy button of its first row (the
// pile of 500 gold).
constexpr const char* kAddGoldButton = "455,17";
constexpr const char* kFirstBuyButton = "417,87";

}  // namespace

// Two installs, each with its own data folder, buy once each by taps against one server: the ids
// of their stores never meet, so both purchases are credited.
TEST(ClientPurchaseRun, TwoInstallsAgainstOneServerAreBothCredited) {
    qvtest::DevServerProcess server;
    ASSERT_TRUE(server.running()) << server.error();
    HeadlessClient first("first"), second("second");
    for (HeadlessClient* client : {&first, &second}) {
        ASSERT_TRUE(client->start(server, std::string("--frame-step 0.0333333 --after-log 'HIDE RADAR' --tap-at 30:") + kAddGoldButton +
                                              " --after-log 'Showing dialog: QVGoldStoreMenu' --tap-at 30:" + kFirstBuyButton));
        std::string id;
        ASSERT_TRUE(client->waitFor([&] {
            id = firstTransaction(*client);
            const Json iap = credited(server);
            return !id.empty() && iap.contains(id) && iap[id]["credits"] == 1 && !queueHoldsUnfinished(*client);
        })) << client->log();
        EXPECT_EQ(client->stop(), 0) << client->err();
    }
    const std::string a = firstTransaction(first), b = firstTransaction(second);
    EXPECT_NE(a, b);
    const Json iap = credited(server);
    EXPECT_EQ(iap.size(), 2u) << iap.dump();
    for (const std::string& id : {a, b}) {
        EXPECT_EQ(iap[id]["credits"], 1) << id;
        EXPECT_EQ(iap[id]["amount"], 500) << id;
    }
}

// The store files that once stopped the client at every start, in a data folder: the client starts,
// says what it did, and the charge a file held is credited once.
TEST(ClientPurchaseRun, DamagedStoreFilesAreMendedAndTheirChargeCreditedOnce) {
    const fs::path fixtures = fs::path(qvtest::testsDir()) / "platform" / "fixtures" / "store";
    const struct {
        std::vector<std::pair<const char*, const char*>> files;  // store file, fixture
        const char* held;
    } cases[] = {
        {{{"queue.json", "store-queue-truncated-with-charge.json"},
          {"ledger.json", "store-ledger-with-charge.json"},
          {"catalogue.json", "store-catalogue-locale-number.json"}},
         "local-101"},
        {{{"queue.json", "store-queue-quantity-string.json"}, {"ledger.json", "store-ledger-id-number.json"}}, "local-101"},
        {{{"queue.json", "store-queue-next-id-string.json"}}, nullptr},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files[0].second);
        qvtest::DevServerProcess server;  // each case's charge has the same id
        ASSERT_TRUE(server.running()) << server.error();
        HeadlessClient client("case" + std::to_string(++n));
        const fs::path store = client.path("data") / "Library" / "LocalStore";
        fs::create_directories(store);
        for (const auto& [name, fixture] : c.files) fs::copy_file(fixtures / fixture, store / name);
        ASSERT_TRUE(client.start(server));
        ASSERT_TRUE(client.waitFor([&] {
            const Json iap = credited(server);
            return client.log().find("proceedToLoadGame") != std::string::npos &&
                   (!c.held || (iap.contains(c.held) && !queueHoldsUnfinished(client)));
        })) << client.err();
        EXPECT_EQ(client.stop(), 0) << client.err();
        EXPECT_NE((client.log() + client.err()).find("moved aside"), std::string::npos) << "says what it did";
        EXPECT_TRUE(fs::exists(store / (std::string(c.files[0].first) + ".damaged-1")));
        const Json iap = credited(server);
        if (c.held) {
            EXPECT_EQ(iap[c.held]["credits"], 1);
            EXPECT_EQ(iap.size(), 1u) << iap.dump();
        } else {
            EXPECT_TRUE(iap.empty()) << iap.dump();
        }
    }
}
