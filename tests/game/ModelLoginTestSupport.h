#pragma once
// A log-in test whose replies reach the live model: towns, buildings and the local player, on a
// timer manager of the test's clock, with the development server's given replies cleared around it.
#include <functional>
#include <memory>
#include <string>

#include "game/LoginTestSupport.h"
#include "game/model/QVArmy.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVCommander.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"

namespace logintest {

class ModelLoginTest : public LoginTest {
protected:
    // `beforePlayer` runs once the timer manager is in place, before the player is made.
    void setUpModel(const std::function<void()>& beforePlayer = {}) {
        LoginTest::SetUp();
        qvRegisterStaticTables();
        resetModel();
        timers = QVTimerManager::create(game.env.clock);
        QVTimerManager::setTimerManager(timers);
        if (beforePlayer) beforePlayer();
        player = QVPlayer::create();
        QVPlayerCommon::setLocalPlayerCommon(player);
        QVServicesCommon::setClassesForNotifyDataDownloaded(
            {&QVTown::notifyDataDownloaded, &QVBuilding::notifyDataDownloaded, &QVPlayerCommon::notifyDataDownloaded});
        control("DELETE", "replies");
    }
    // `afterLogin` runs once the log-in test is torn down, before the player goes.
    void tearDownModel(const std::function<void()>& afterLogin = {}) {
        control("DELETE", "replies");
        LoginTest::TearDown();
        if (afterLogin) afterLogin();
        QVPlayerCommon::setLocalPlayerCommon({});
        player.reset();
        QVTimerManager::setTimerManager({});
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        resetModel();
    }
    void SetUp() override { setUpModel(); }
    void TearDown() override { tearDownModel(); }

    // The next call of service.method answers `reply` (a JSON value).
    void giveReply(const std::string& service, const std::string& method, const std::string& reply) {
        control("POST", "replies", R"({"service": ")" + service + R"(", "method": ")" + method + R"(", "reply": )" + reply + "}");
    }

    std::shared_ptr<QVTimerManager> timers;
    std::shared_ptr<QVPlayer> player;

private:
    static void resetModel() {
        QVCommander::cleanup();
        QVBuilding::cleanup();
        QVIncomingArmy::cleanup();
        QVArmyCommon::cleanup();
        QVTown::cleanup();
        QVBuildingModelCommon::resetRowCaches();
    }
};

}  // namespace logintest
