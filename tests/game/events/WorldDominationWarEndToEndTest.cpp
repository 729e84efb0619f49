// The guild war after a real log-in against the development server, driven by the uplink as the
// game registers its handlers: a pushed match asks for the war's state on the main channel, the
// ready state fetches the war's info on the war's own channel, the info and its end reach the
// model and the matched popup is asked for; the pushed end of the war puts it after the war, and
// pushed changed goals are fetched.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/ModelLoginTestSupport.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDPopups.h"
#include "game/events/QVWorldDominationWar.h"
#include "kit/ui/XKDialog.h"
#include "game/model/QVGoal.h"
#include "game/session/QVConnectionManager.h"
#include "game/shell/QVGame.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Reachability.h"

using namespace logintest;

namespace {

struct UplinkProperties : QVUplinkGameProperties {};

// A game object without layers that answers the uplink through the test's connection manager.
class UplinkGame : public QVGame {
public:
    void use(std::shared_ptr<QVConnectionManager> manager) { connectionManager_ = std::move(manager); }
};

class WorldDominationWarEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel([this] { clock = std::make_unique<platform::ScopedClock>(game.env.clock); });
        ASSERT_FALSE(HasFatalFailure());
        QVServicesCommon::setClassesForNotifyDataDownloaded(
            {&QVTown::notifyDataDownloaded, &QVBuilding::notifyDataDownloaded, &QVPlayerCommon::notifyDataDownloaded, &QVPlayer::notifyDataDownloaded});
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVGame::setSharedInstanceForTesting({});
        uplinkGame.reset();
        connection.reset();
        game.env.loop->runUntilIdle();
        QVConnectionManagerHost::gameProperties().reset();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        tearDownModel();
        clock.reset();
    }
    bool logged(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    void push(const std::string& message) {
        control("POST", "uplink/push", R"({"type": "server_message", "payload": [{"message": ")" + message + R"("}]})");
    }

    std::unique_ptr<platform::ScopedClock> clock;
    std::shared_ptr<UplinkProperties> properties = std::make_shared<UplinkProperties>();
    std::shared_ptr<QVConnectionManager> connection;
    std::shared_ptr<UplinkGame> uplinkGame;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(WorldDominationWarEndToEnd, AMatchPushedOverTheUplinkBringsTheWarAndItsEnd) {
    qvRegisterEventDialogs();
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    auto war = player->worldDominationWar();
    ASSERT_TRUE(war);
    ASSERT_EQ(player->wdPlayerId(), "w1001");

    // The uplink with the game's handlers on it.
    QVConnectionManagerHost::gameProperties() = properties;
    RGGameInformation::sharedInstance()->setIsStartupComplete(true);
    connection = QVConnectionManager::create(timers, platform::Reachability::create(true));
    gameObject->useConnectionManager(connection);
    uplinkGame = std::make_shared<UplinkGame>();
    uplinkGame->use(connection);
    QVGame::setSharedInstanceForTesting(uplinkGame);
    QVGame::registerUplinkHandlers();
    connection->startWithDelegate(nullptr);
    ASSERT_TRUE(runUntil([&] {
        const Value u = control("GET", "uplink");
        return u.find("subscribed") && u.find("subscribed")->intValue() == 1;
    }));
    control("DELETE", "requests");

    push("WD_GUILD_MATCH_FOUND");
    ASSERT_TRUE(runUntil([&] { return war->worldDominationInfo() && !war->uplinkMatched(); }));
    EXPECT_TRUE(logged("Found WD match"));
    EXPECT_EQ(bodiesWith("BatchController.call", R"("method":"get_war_state")").size(), 1u);
    EXPECT_EQ(bodiesWith("BatchController.wd_call", R"("method":"get_war_state")").size(), 0u);
    EXPECT_EQ(bodiesWith("BatchController.wd_call", R"("method":"get_war_info")").size(), 1u);
    EXPECT_EQ(bodiesWith("BatchController.call", R"("method":"get_war_info")").size(), 0u);
    // The war requests name the player's war id in their session.
    const auto warInfo = bodiesWith("BatchController.wd_call", R"("method":"get_war_info")");
    ASSERT_EQ(warInfo.size(), 1u);
    EXPECT_NE(warInfo[0].find(R"("wd_player_id":"w1001")"), std::string::npos) << warInfo[0];
    ASSERT_TRUE(war->state());
    EXPECT_EQ(*war->state(), "wd_state_ready");

    const auto info = war->worldDominationInfo();
    EXPECT_EQ(info->warId, "war-1");
    ASSERT_TRUE(info->enemyGuild);
    EXPECT_EQ(info->enemyGuild->name, "Ravens");
    ASSERT_TRUE(info->player);
    EXPECT_EQ(info->player->baseStamina, 8);
    EXPECT_EQ(info->playerUnits.size(), 2u);
    // Two hours from the server's time of the reply, whatever the device's clock says.
    ASSERT_TRUE(war->warEndTimer());
    EXPECT_NEAR(war->warTimeleft(), 7200, 120);
    std::shared_ptr<QVWDMatchedPopup> matched;
    for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
        if (auto m = std::dynamic_pointer_cast<QVWDMatchedPopup>(d)) matched = m;
    ASSERT_TRUE(matched) << "the matched popup was asked for";
    EXPECT_EQ(matched->guildName, "Ravens");
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);

    // A new war renews the uplink's channels: a new subscription, after which the uplink is up.
    ASSERT_TRUE(runUntil([&] {
        const Value u = control("GET", "uplink");
        return connection->state() == QVConnectionManager::IDLE && u.find("subscribed") && u.find("subscribed")->intValue() == 1 &&
               !bodiesWith("json_gateway", R"("method":"subscribe")").empty();
    }));
    push("WD_STATE_WAR_END");
    ASSERT_TRUE(runUntil([&] { return war->state() && *war->state() == "wd_state_post_war"; }));
    EXPECT_TRUE(logged("War ended!"));

    // Changed goals pushed the same way: the goals are fetched and their counters move (3 of 10 at
    // log-in, 7 in the server's goals).
    const auto secondGoal = [&]() -> std::shared_ptr<QVGoal> {
        for (const auto& g : player->activeGoals())
            if (g->goalId == 2) return g;
        return nullptr;
    };
    ASSERT_TRUE(secondGoal());
    EXPECT_EQ(secondGoal()->amountCompleted(), 3);
    push("UPDATE_GOALS");
    ASSERT_TRUE(runUntil([&] { return secondGoal() && secondGoal()->amountCompleted() == 7; }));
    EXPECT_EQ(secondGoal()->amountRequired(), 10);
    EXPECT_EQ(bodiesWith("json_gateway", R"("method":"get_goals")").size(), 1u);
}
