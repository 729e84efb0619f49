/*
 * Runs the account transfer against a scripted loopback server, and once against the development
 * server, checking what the delegate hears and which identifiers are stored. Each call passes a
 * device and a kit identifier. The first pair is only remembered, an unchanged pair sends nothing,
 * and a changed pair is sent together with the old one. The stored pair moves on only after
 * success, so a failed transfer is attempted again by the next call.
 */
#include <gtest/gtest.h>

#include "kit/XKAutoAccountXfer.h"
#include "platform/MainLoop.h"
#include "qv/build_settings.h"
#include "support/DevServerProcess.h"
#include "support/LoopbackHttpServer.h"
#include "support/TempDir.h"

using namespace platform;

namespace {

struct XferRecorder : XKAutoAccountXferDelegate {
    std::vector<std::string> calls;
    void onAutoAccountXferComplete() override { calls.push_back("complete"); }
    void onAutoAccountXferFail() override { calls.push_back("fail"); }
    void onAutoAccountXferNotNecessary() override { calls.push_back("not necessary"); }
};

// Member order matters: options() reads http, loop and defaults, so they and delegate must be
// built before transfer. The answer likewise precedes the server that reads it.
struct TransferFixture : ::testing::Test {
    qvtest::TempDir dir;
    UserDefaults defaults{dir / "prefs.plist"};
    std::shared_ptr<MainLoop> loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    std::shared_ptr<HttpClient> http = std::make_shared<HttpClient>();
    std::shared_ptr<XferRecorder> delegate = std::make_shared<XferRecorder>();
    qvtest::ScriptedReply answer{200, {}, "ok"};
    // Reads answer at each request, so a test can change the reply without restarting the server.
    qvtest::LoopbackHttpServer server{[this](const qvtest::RecordedRequest&) { return answer; }};
    std::shared_ptr<XKAutoAccountXfer> transfer = XKAutoAccountXfer::create(delegate, options());

    XKAutoAccountXfer::Options options() {
        XKAutoAccountXfer::Options o;
        o.http = http;
        o.loop = loop;
        o.defaults = &defaults;
        o.salt = "salt";
        return o;
    }
    // Runs one call to its end and answers what the delegate heard.
    std::string call(const std::string& device, const std::string& kit, const std::string& base) {
        // Old entries would satisfy the wait below before the new call had finished.
        delegate->calls.clear();
        transfer->transferAccountForUdidIfNecessary(device, kit, base);
        // The result arrives through the main loop, so the loop is run until the delegate has
        // heard something or the limit of 10 is reached.
        EXPECT_TRUE(loop->runUntil([&] { return !delegate->calls.empty(); }, 10));
        return delegate->calls.empty() ? "" : delegate->calls.back();
    }
};

}  // namespace

TEST_F(TransferFixture, OnlyAChangeOfIdentifiersAsksTheServerOnceWithTheSaltedDigest) {
    EXPECT_EQ(call("dev1", "kit1", server.url("/")), "not necessary");  // the first call only remembers
    EXPECT_EQ(transfer->storediPhoneUdid(), "dev1");
    EXPECT_EQ(transfer->storedvelmoroUdid(), "kit1");
    EXPECT_EQ(call("dev1", "kit1", server.url("/")), "not necessary");
    EXPECT_TRUE(server.requests().empty());

    // This base address has no trailing slash, unlike the others, and the target must still come
    // out with a single one. Its path lists the new pair, then the old pair, then the digest.
    EXPECT_EQ(call("dev2", "kit2", server.url("")), "complete");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target,
              "/index.php/services/BatchController/transfer_device/dev2/kit2/dev1/kit1/960004f00d33fc460a92e043d06511cf");
    EXPECT_EQ(transfer->storediPhoneUdid(), "dev2");
    // A second UserDefaults reads the file anew, so this passes only if the value has reached the
    // disk.
    EXPECT_EQ(UserDefaults(dir / "prefs.plist").stringForKey("xkudid"), "kit2");  // synchronised at once
    EXPECT_EQ(call("dev2", "kit2", server.url("/")), "not necessary");

    // Identifiers that are not plain path text stay one component each.
    EXPECT_EQ(XKAutoAccountXfer::requestURL("http://h/qv/", "a/b", "c d", "e", "f", "0f"),
              "http://h/qv/index.php/services/BatchController/transfer_device/a%2Fb/c%20d/e/f/0f");
}

// The stored kit1 must survive every failure; otherwise the following row would see no change and
// report that nothing was necessary.
TEST_F(TransferFixture, RefusalsAndTransportFailuresAreFailuresAndAreTriedAgain) {
    call("dev1", "kit1", server.url("/"));
    struct Case {
        const char* what;
        int status;
        bool closedPort;
    };
    const Case cases[] = {{"server error", 500, false}, {"refused digest", 403, false}, {"nobody listening", 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        answer = {c.status, {}, "no"};
        const std::string base =
            c.closedPort ? "http://127.0.0.1:" + std::to_string(qvtest::LoopbackHttpServer::closedPort()) + "/" : server.url("/");
        EXPECT_EQ(call("dev1", "kit9", base), "fail");
        EXPECT_EQ(transfer->storedvelmoroUdid(), "kit1");
    }
    answer = {200, {}, ""};
    EXPECT_EQ(call("dev1", "kit9", server.url("/")), "complete");
    EXPECT_EQ(transfer->storedvelmoroUdid(), "kit9");
    // The status 500, the status 403 and the final success reached this server; the attempt on the
    // closed port did not.
    EXPECT_EQ(server.requests().size(), 3u);
}

// Against the development server, which checks the digest with the build's shared salt.
TEST_F(TransferFixture, TheDevelopmentServerAcceptsTheBuildSaltAndRefusesAnother) {
    qvtest::DevServerProcess devserver;
    ASSERT_TRUE(devserver.running()) << devserver.error();
    // The new transfer object shares the fixture's defaults, so identifiers stored under one salt
    // are still known after switching to another.
    auto withSalt = [&](const std::string& salt) {
        XKAutoAccountXfer::Options o = options();
        o.salt = salt;
        return XKAutoAccountXfer::create(delegate, o);
    };
    transfer = withSalt(qv::build::kTransferSalt);
    EXPECT_EQ(call("dev1", "kit1", devserver.baseUrl()), "not necessary");
    EXPECT_EQ(call("dev2", "kit2", devserver.baseUrl()), "complete");
    transfer = withSalt("not-the-salt");
    // The identifiers differ from the stored pair, so a request is really made and the failure
    // comes from the digest.
    EXPECT_EQ(call("dev3", "kit3", devserver.baseUrl()), "fail");
    EXPECT_EQ(transfer->storediPhoneUdid(), "dev2");  // a refusal keeps the old identifiers
}
