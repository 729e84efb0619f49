// Deployed armies, incoming armies and commanders of a real log-in against the development
// server, through the game's own reply fan-out; then send-home, fuse and sync replies given
// through the server's control interface.
#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <cmath>

#include "game/ModelLoginTestSupport.h"
#include "game/commands/QVArmyCommands.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/core/QVShellEvents.h"
#include "game/model/QVArmy.h"
#include "game/model/QVCommander.h"
#include "game/model/QVCommanderCommands.h"
#include "game/model/QVIncomingArmy.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVPopupManager.h"

using namespace logintest;

namespace {

class Observer : public platform::Object,
                 public QVSendArmyHomeCommandProtocol,
                 public QVFuseCommandersCommandProtocol,
                 public QVPlayerSyncCommandProtocol {
public:
    void serviceDidFinishSendArmyHome() override { ++sentHome; }
    void serviceDidFinishFuseCommandersWithCommander(const std::shared_ptr<QVCommander>&) override { ++fused; }
    void serviceDidFinishPlayerSync() override { ++synced; }
    void onCommandersDeleted(const std::shared_ptr<QVMsgCommandersDeletedEvent>&) { commanderEvents.push_back("deleted"); }
    void onCommandersDownloaded(const std::shared_ptr<QVMsgCommandersDownloadedEvent>&) { commanderEvents.push_back("downloaded"); }
    int sentHome = 0, fused = 0, synced = 0;
    std::vector<std::string> commanderEvents;
};

class ArmiesEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel();
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
    }
    void TearDown() override {
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
};

}  // namespace

TEST_F(ArmiesEndToEnd, LogInBuildsArmiesAndCommandersAndRepliesChangeThem) {
    // The server counts the march's hour from its log-in, in whole seconds of real time, while
    // the test's clock stands still: what is left is the hour less at most the log-in's real time.
    const auto loginStart = std::chrono::steady_clock::now();
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    ASSERT_EQ(steps.back(), "done");
    const double loginSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - loginStart).count();

    // Deployed armies: 9 stationed without a timer, 10 counting down, 11 and 12 occupying.
    ASSERT_EQ(player->deployedArmies().size(), 4u);
    auto stationed = QVArmyCommon::armyFromId(9), marching = QVArmyCommon::armyFromId(10);
    ASSERT_TRUE(stationed && marching);
    EXPECT_EQ(stationed->getBehaviorString(), "STATIONED");
    EXPECT_FALSE(stationed->timer());
    ASSERT_TRUE(marching->timer());
    // An hour from the log-in, a third of its march already behind it.
    EXPECT_GE(marching->secondsUntilArrival(), 3600 - std::ceil(loginSeconds) - 1);
    EXPECT_LE(marching->secondsUntilArrival(), 3600);
    EXPECT_EQ(marching->deltaTotalTimeToDestination(), 5400);

    // Commanders: 7, 9 and three more (11 to 13) in the home base, 8 leading army 10.
    auto home = player->hometown();
    ASSERT_TRUE(home);
    auto seven = QVCommander::commanderWithId(7, "1001"), eight = QVCommander::commanderWithId(8, "1001"),
         nine = QVCommander::commanderWithId(9, "1001");
    ASSERT_TRUE(seven && eight && nine);
    EXPECT_EQ(seven->commanderType(), 3);
    EXPECT_EQ(seven->owner(), home);
    EXPECT_EQ(eight->owner(), marching);
    const auto idsOf = [](const std::vector<std::shared_ptr<QVCommander>>& list) {
        std::vector<std::int32_t> ids;
        for (const auto& c : list) ids.push_back(c ? c->commanderId() : -1);
        return ids;
    };
    auto inHome = idsOf(home->commanders());
    std::sort(inHome.begin(), inHome.end());
    EXPECT_EQ(inHome, (std::vector<std::int32_t>{7, 9, 11, 12, 13}));
    EXPECT_EQ(marching->commander(), eight);
    const auto all = idsOf(player->commanders());
    ASSERT_EQ(all.size(), 6u);
    EXPECT_EQ(all.back(), 8) << "the town's, then the army's";
    EXPECT_TRUE(std::dynamic_pointer_cast<QVArmy>(marching)) << "the registered army class";
    EXPECT_EQ(marching->originTownName(), home->displayName());
    EXPECT_EQ(eight->originTownName(), home->displayName());
    EXPECT_EQ(player->units().size(), 5u) << "the reserve entry above 0, then one of each army";

    // Incoming: type 0 holds the hostile armies (one unidentified, one invasion) and the ally (not
    // the player's own), type 1 one.
    auto& manager = QVIncomingArmy::manager();
    ASSERT_EQ(manager.incomingArmiesWithType(0).size(), 4u);
    EXPECT_EQ(manager.incomingArmiesWithType(1).size(), 1u);
    auto enemy = manager.incomingArmyForKey("enemy_2002_31"), ally = manager.incomingArmyForKey("ally_3003_4");
    ASSERT_TRUE(enemy && ally);
    EXPECT_FALSE(enemy->isAlly);
    EXPECT_TRUE(ally->isAlly);
    EXPECT_FALSE(manager.incomingArmyForKey("ally_1001_5"));
    EXPECT_EQ(enemy->behavior(), 5);
    // Its 300 s count down on the real clock from the reply: what is left depends on the time
    // since the log-in began, not on how fast the machine is.
    const double sinceLogin = std::chrono::duration<double>(std::chrono::steady_clock::now() - loginStart).count();
    EXPECT_GE(enemy->arrivalTime()->secondsUntilArrival(), 300 - sinceLogin - 0.01);
    EXPECT_LE(enemy->arrivalTime()->secondsUntilArrival(), 300);
    EXPECT_EQ(player->incomingArmies().size(), 5u);
    EXPECT_TRUE(home->hasIncomingArmy());

    // Sending army 9 home: the reply's deletion notice removes it.
    giveReply("army.army", "send_army_home", R"({"deleted_army": 9})");
    control("DELETE", "requests");
    stationed->sendHomeWithDelegate(observer);
    ASSERT_TRUE(runUntil([&] { return observer->sentHome > 0; }));
    EXPECT_FALSE(QVArmyCommon::armyFromId(9));
    EXPECT_EQ(player->deployedArmies().size(), 3u);
    auto sent = bodiesWith("json_gateway", "send_army_home");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("params":[9])"), std::string::npos) << sent[0];

    // The allied army goes home by its sender and id; army 10 speeds up by its id.
    ally->sendAlliedArmyHome();
    marching->speedUpWithDelegate(observer, 1, 101);
    auto allyHome = waitForBodies(1, "json_gateway", "send_allied_army_home");
    ASSERT_EQ(allyHome.size(), 1u);
    EXPECT_NE(allyHome[0].find(R"("method":"send_allied_army_home","params":["3003",4])"), std::string::npos) << allyHome[0];
    auto speedUp = waitForBodies(1, "json_gateway", "armytravel");
    ASSERT_EQ(speedUp.size(), 1u);
    EXPECT_NE(speedUp[0].find(R"("armytravel",10,101])"), std::string::npos) << speedUp[0];

    // Fusing 7 with 8: 8 is gone, with the deleted event before the downloaded one.
    auto& b = QVBroadcaster::sharedInstance();
    b.addEventListener(&Observer::onCommandersDeleted, observer, QVMsgCommandersDeletedEvent::kType);
    b.addEventListener(&Observer::onCommandersDownloaded, observer, QVMsgCommandersDownloadedEvent::kType);
    giveReply("commanders.commanders", "fuse",
              R"({"fused_player_commander": {"_explicitType": "commanders.PlayerCommander", "id": 7, "commander_id": 3, "level": 3,
                  "tier": 1, "player_id": "1001", "town_id": 1},
                  "player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 7, "commander_id": 3, "level": 3,
                  "tier": 1, "player_id": "1001", "town_id": 1}]})");
    eight.reset();
    QVFuseCommandersCommand::fuseCommandersWithDelegate(observer, 7, 8);
    ASSERT_TRUE(runUntil([&] { return observer->fused > 0; }));
    EXPECT_EQ(observer->commanderEvents, (std::vector<std::string>{"deleted", "downloaded"}));
    EXPECT_FALSE(QVCommander::commanderWithId(8, "1001"));
    EXPECT_FALSE(marching->commander());
    EXPECT_EQ(seven->currentLevel(), 3);

    // A player sync without armies or commanders deletes them all.
    giveReply("players.players", "sync", "{}");
    QVPlayerSyncCommand::playerSyncWithDelegate(observer);
    ASSERT_TRUE(runUntil([&] { return observer->synced > 0; }));
    EXPECT_TRUE(player->deployedArmies().empty());
    EXPECT_FALSE(QVCommander::commanderWithId(7, "1001"));
    EXPECT_FALSE(seven->owner());
}
