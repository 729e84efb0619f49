// The connection manager and the uplink against the development server: the token from the
// subscribe command, the socket's subscription, heartbeats, pushed content in every frame kind,
// a dropped connection and its reconnection on the manual clock, an unauthorized subscription and
// a kicked-out session.
#include <gtest/gtest.h>

#include "game/ConnectionManagerTestSupport.h"
#include "kit/JSONValue.h"
#include "services/CommandTestEnv.h"
#include "services/GameCommandTestSupport.h"
#include "services/QVMetadataDelegate.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"

using platform::Value;
using CM = QVConnectionManager;

namespace {

struct Starter : QVConnectionManagerStartProtocol {
    int started = 0;
    void connectionManagerDidStart() override { ++started; }
};

struct Listener : QVConnectionManagerUplinkProtocol {
    std::vector<std::string> chats;
    void connectionManagerDidReceiveUplinkChatMessage(const Value& m) override { chats.push_back(m.find("text") ? m.find("text")->stringValue() : "?"); }
};

struct Alerts : QVConnectionAlertPresenter {
    std::vector<std::string> titles;
    void showAlert(const std::string& t, const std::string&, const std::string&) override { titles.push_back(t); }
};

// The one environment of every command test in this program: the service manager's dispatchers
// are made once, on the main loop of that time, so a second environment's loop would never see
// their replies.
cmdtest::CommandEnv& sharedEnv() { return cmdtest::GameEnv::shared(); }

struct UplinkEndToEnd : ::testing::Test {
    cmdtest::CommandEnv& env = sharedEnv();
    qvtest::DevServerProcess server;
    std::shared_ptr<QVTimerManager> timers = QVTimerManager::create(env.clock);
    std::shared_ptr<platform::Reachability> reach = platform::Reachability::create(true);
    std::shared_ptr<cmtest::Properties> props = std::make_shared<cmtest::Properties>();
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>();
    std::shared_ptr<CM> manager;

    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        // The shared environment is made once; other cases may have installed their own since.
        platform::MainLoop::setMain(env.loop);
        XKServerCommandSettings::setShared(env.settings);
        XKServerCommandBatch::setHttpClient(env.http.get());
        env.setServer(server.baseUrl());
        QVMetadataDelegate::sharedInstance();
        props->exponential = true;
        QVConnectionManagerHost::gameProperties() = props;
        QVConnectionManagerHost::alertPresenter() = alerts;
        RGGameInformation::sharedInstance()->setIsStartupComplete(true);
        manager = CM::create(timers, reach);
    }
    void TearDown() override {
        manager.reset();
        env.loop->runUntilIdle();
        QVConnectionManagerHost::gameProperties().reset();
        QVConnectionManagerHost::alertPresenter().reset();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
    }

    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }
    bool reachState(CM::State s) { return env.runUntil([&] { return manager->state() == s; }); }
    void advance(double seconds) {
        env.clock->advance(seconds);
        timers->updateTimers();
        env.loop->runUntilIdle();
    }
    int heartbeatsRecorded() {
        Value list = control("GET", "requests?path=/websocket");
        const Value* requests = list.isDictionary() ? list.find("requests") : &list;
        int n = 0;
        if (requests && requests->isArray())
            for (const auto& r : requests->array())
                if (r.find("body") && r.find("body")->stringValue().find("\"heartbeat\"") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(UplinkEndToEnd, SubscribesBeatsRoutesPushesAndReconnectsAfterADrop) {
    auto starter = std::make_shared<Starter>();
    auto listener = std::make_shared<Listener>();
    manager->addUplinkDelegate(listener);
    std::vector<std::string> mapSyncs;
    manager->registerUplinkServerMessage("MAP_SYNC", [&](const std::optional<Value>& d) {
        mapSyncs.push_back(d && d->find("x") ? d->find("x")->stringValue() : "none");
    });

    manager->startWithDelegate(starter);
    ASSERT_TRUE(reachState(CM::IDLE)) << CM::stateName(manager->state());
    EXPECT_EQ(starter->started, 1);
    EXPECT_TRUE(manager->uplinkClient()->connected());
    EXPECT_EQ(control("GET", "uplink").find("subscribed")->intValue(), 1);

    // Heartbeats at the shared property's interval.
    EXPECT_EQ(heartbeatsRecorded(), 0);
    advance(30);
    EXPECT_TRUE(env.runUntil([&] { return heartbeatsRecorded() == 1; }));

    // A server message reaches its handler; a gzip chat line reaches the delegate.
    control("POST", "uplink/push", R"({"type":"server_message","payload":[{"message":"MAP_SYNC","data":{"x":"3"}}]})");
    EXPECT_TRUE(env.runUntil([&] { return mapSyncs.size() == 1; }));
    EXPECT_EQ(mapSyncs, std::vector<std::string>{"3"});
    control("POST", "uplink/push", R"({"message":{"type":"talvo.message","payload":{"text":"zipped"}},"frame":"gzip"})");
    EXPECT_TRUE(env.runUntil([&] { return listener->chats.size() == 1; }));

    // A gzip bomb is refused; the channel stays up and the next message arrives.
    control("POST", "uplink/push", R"({"message":{"type":"talvo.message","payload":{"text":"bomb"}},"frame":"gzip_bomb","inflated_mb":16})");
    control("POST", "uplink/push", R"({"message":{"type":"talvo.message","payload":{"text":"after"}},"frame":"text"})");
    EXPECT_TRUE(env.runUntil([&] { return listener->chats.size() == 2; }));
    EXPECT_EQ(listener->chats, (std::vector<std::string>{"zipped", "after"}));
    EXPECT_EQ(manager->state(), CM::IDLE);

    // The server drops the socket: the first exponential delay is half the 5-second base.
    control("POST", "uplink/close");
    ASSERT_TRUE(reachState(CM::WAITING_FOR_UPLINK));
    EXPECT_EQ(manager->lastError(), CM::UPLINK_CLOSED);
    ASSERT_TRUE(manager->reconnectionTimer());
    EXPECT_DOUBLE_EQ(manager->reconnectionTimer()->secondsUntilCompletion(), 2.5);
    advance(2.4);
    EXPECT_EQ(manager->state(), CM::WAITING_FOR_UPLINK);
    advance(0.11);
    ASSERT_TRUE(reachState(CM::IDLE)) << CM::stateName(manager->state());
    EXPECT_EQ(manager->reconnectionAttempts(), 0);
    EXPECT_TRUE(env.runUntil([&] { return control("GET", "uplink").find("subscribed")->intValue() == 1; }));
}

TEST_F(UplinkEndToEnd, AnUnauthorizedSubscriptionReconnectsWithAFreshToken) {
    const Value info = *JSONValue(R"({"id":"dev-uplink-1","token":"stale","stream":{"hostname":"127.0.0.1","port":)" +
                                  std::to_string(server.port()) + "}}");
    manager->startWithDelegate(nullptr, info);
    ASSERT_TRUE(reachState(CM::WAITING_FOR_UPLINK)) << CM::stateName(manager->state());
    EXPECT_EQ(manager->lastError(), CM::UPLINK_UNAUTHORIZED);
    EXPECT_FALSE(manager->uplinkClient()->connected());
    advance(2.51);
    ASSERT_TRUE(reachState(CM::IDLE)) << CM::stateName(manager->state());
    EXPECT_EQ(control("GET", "uplink").find("subscribed")->intValue(), 1);
}

TEST_F(UplinkEndToEnd, DisconnectedMeansKickedOutForGood) {
    manager->startWithDelegate(nullptr);
    ASSERT_TRUE(reachState(CM::IDLE));
    control("POST", "uplink/disconnect", R"({"payload":{"reason":"other device"}})");
    ASSERT_TRUE(reachState(CM::KICKED_OUT));
    EXPECT_EQ(alerts->titles, std::vector<std::string>{"Login Error!"});
    EXPECT_TRUE(env.runUntil([&] { return control("GET", "uplink").find("open")->intValue() == 0; }));
    // Nothing moves it on but the restart.
    manager->onApplicationWillResignActive();
    manager->onApplicationDidBecomeActive();
    advance(60);
    EXPECT_EQ(manager->state(), CM::KICKED_OUT);
}

}  // namespace
