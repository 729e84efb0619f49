// The local player of a real log-in against the development server, then a player sync that
// levels up and completes research, and a goals reply, given through the server's control
// interface.
#include <gtest/gtest.h>

#include <algorithm>

#include "game/ModelLoginTestSupport.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVGuild.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVItem.h"
#include "game/records/QVPlayerModel.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVLocalData.h"
#include "scenegraph/QVAbstractAudio.h"

using namespace logintest;

namespace {

// Takes three roles at once: delegate of the player sync, audio class and listener for alerts.
// Sounds and alert texts are only written down, in the order they come, so a test can compare
// exactly what a reply set off.
class Observer : public platform::Object, public QVPlayerSyncCommandProtocol, public QVAbstractAudioClassProtocol {
public:
    void serviceDidFinishPlayerSync() override { ++synced; }
    void playFrameworkFriendlySound(const std::string& name) override { sounds.push_back(name); }
    void onAlert(const std::shared_ptr<QVAlertEvent>& e) { alerts.push_back(e->message()); }
    int synced = 0;
    std::vector<std::string> sounds, alerts;
};

class LocalPlayerEndToEnd : public ModelLoginTest {
protected:
    // The clock is installed by the callback while setUpModel runs. The receivers of replies, the
    // audio class, the popups and the user defaults are shared by the process, so they are set for
    // each test.
    void SetUp() override {
        setUpModel([this] { clock = std::make_unique<platform::ScopedClock>(game.env.clock); });
        // These are the receivers each downloaded reply is handed to; towns and buildings are
        // listed ahead of the players.
        QVServicesCommon::setClassesForNotifyDataDownloaded({&QVTown::notifyDataDownloaded, &QVBuilding::notifyDataDownloaded,
                                                             &QVPlayerCommon::notifyDataDownloaded, &QVPlayer::notifyDataDownloaded});
        QVAbstractAudio::setAudioClass(observer);
        QVBroadcaster::sharedInstance().addEventListener(&Observer::onAlert, observer, QVAlertEvent::kType);
        QVPopupManager::sharedInstance()->reset();
        QVLocalData::setUserDefaults(&defaults);
    }
    void TearDown() override {
        tearDownModel([this] {
            // `defaults` is a member of this fixture, so the shared pointer to it must be cleared
            // before the fixture is destroyed.
            QVLocalData::setUserDefaults(nullptr);
            QVAbstractAudio::setAudioClass(nullptr);
            QVPopupManager::sharedInstance()->reset();
        });
        // The clock goes last, after the model has been taken down.
        clock.reset();
    }

    // Sets the server's answer first, then sends a sync and runs until it finishes. Comparing with
    // the count from before makes it wait for this sync and not be satisfied by an earlier one.
    void sync(const std::string& reply) {
        giveReply("players.players", "sync", reply);
        const int before = observer->synced;
        QVPlayerSyncCommand::playerSyncWithDelegate(observer);
        ASSERT_TRUE(runUntil([&] { return observer->synced > before; }));
    }
    // Lists techs with ids from 101 upwards, so techs(11) gives 101 to 111.
    static std::string techs(int count) {
        std::string out;
        for (int id = 101; id < 101 + count; ++id)
            out += (out.empty() ? "" : ", ") + std::string(R"({"_explicitType": "QVTech", "player_id": "1001", "tech_id": )") +
                   std::to_string(id) + "}";
        return "[" + out + "]";
    }

    std::unique_ptr<platform::ScopedClock> clock;
    std::shared_ptr<Observer> observer = std::make_shared<Observer>();
    platform::UserDefaults defaults{temp / "prefs.plist"};
};

}  // namespace

TEST_F(LocalPlayerEndToEnd, LogInFillsThePlayerAndLaterRepliesChangeIt) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    ASSERT_NE(std::find(steps.begin(), steps.end(), "qvMsgPostLogin"), steps.end());

    // The record, the inventory without the empty stack, the buffs and research of the log-in.
    ASSERT_TRUE(player->model());
    EXPECT_EQ(player->playerId(), "1001");
    EXPECT_EQ(player->currentLevel(), 3);
    EXPECT_TRUE(player->isDefaultName());
    EXPECT_TRUE(player->hasGuild());
    ASSERT_EQ(player->items().size(), 11u) << "with the lockboxes and their tokens";
    EXPECT_EQ(player->itemForItemType(501)->quantity, 2);
    EXPECT_EQ(player->itemForItemType(107)->quantity, 2) << "the item crates";
    EXPECT_EQ(player->itemForItemType(121)->quantity, 2) << "the morale flags";
    EXPECT_EQ(player->itemForItemType(113)->quantity, 3) << "the production boosts";
    // Buffs are added, not multiplied: 1 + 0.25 + 0.10 = 1.35, where multiplying would give 1.375.
    EXPECT_FLOAT_EQ(player->buffedTravelSpeedMultiplier(), 1.35f) << "travel buffs of 0.25 and 0.10";
    EXPECT_FLOAT_EQ(player->buffedResourceProductionMultiplierForResourceType(1), 1.25f);
    EXPECT_FLOAT_EQ(player->buffedResourceProductionMultiplierForResourceType(2), 1.0f);
    EXPECT_TRUE(player->hasResearchedTech(110));
    EXPECT_EQ(player->levelOrRankForCommanderGearId(4), 3);
    ASSERT_TRUE(player->guild());
    EXPECT_EQ(player->guildName(), "Wolves");
    ASSERT_TRUE(player->currentLockboxEvent());
    EXPECT_EQ(player->activeGoals().size(), 5u);
    // Research and goals that arrive with the log-in are the starting state, not news, so they
    // cause no sound and no alert.
    EXPECT_TRUE(observer->sounds.empty());
    EXPECT_TRUE(observer->alerts.empty());

    // Rates and caps are the fixture buildings' sums: the iron mine harvests, the buildings store.
    float ironRate = 0, ironCap = 0;
    // The rate counts only buildings that harvest iron, while the cap counts every building at its
    // present rank.
    for (const auto& b : player->buildings()) {
        if (b->resourceHarvested() == QVResourceType::Iron) ironRate += b->currentResourceHarvestRate();
        ironCap += b->resourceStorageAmountForType(1, b->upgradeRank());
    }
    // Without this, a fixture with no iron mine would let the next comparison pass as 0 against 0.
    EXPECT_GT(ironRate, 0);
    EXPECT_FLOAT_EQ(player->getResourceOutputRate(1), ironRate);
    EXPECT_FLOAT_EQ(player->getMaxResourceAmount(1), ironCap);
    game.env.clock->advance(1800);
    // The rate is per hour and 1800 seconds are half of one, so half the rate is added to the 1000
    // in stock, up to the cap. With a rate of 600 and a cap of 1200, 1300 becomes 1200. A stock
    // already above the cap stays as it is.
    const float expected = 1000 > ironCap ? 1000 : std::min(1000 + ironRate / 2, ironCap);
    EXPECT_FLOAT_EQ(player->getSimulatedResourceAmount(1), expected);

    // A sync with a new record, one new tech and a level-up.
    control("DELETE", "requests");
    // The recorded requests were cleared just before, so the bundle request counted below belongs
    // to this sync. Of the techs 101 to 111 only one is new, hence a single sound and a single
    // alert.
    sync(R"({"player": {"_explicitType": "QVPlayerModel", "player_id": "1001", "level": 4, "resources": {"1": 300}},
             "did_player_level_up": true, "player_techs": )" + techs(11) + "}");
    EXPECT_FLOAT_EQ(player->baseResourceAmount(1), 300);
    EXPECT_EQ(observer->sounds, std::vector<std::string>{"complete_research.aifc"});
    EXPECT_EQ(observer->alerts, std::vector<std::string>{"Research completed"});
    // Queued behind the promotion the log-in announced.
    const auto queued = QVPopupManager::sharedInstance()->runtimePopupsQueued();
    ASSERT_FALSE(queued.empty());
    EXPECT_EQ(queued.back().popupClass, "QVLevelUpMenu");
    EXPECT_EQ(waitForBodies(1, "json_gateway", "get_available_bundles").size(), 1u);

    // A second level-up ten seconds later refreshes no bundles.
    game.env.clock->advance(10);
    // The game clock and the timers are moved separately, so both get the same ten seconds.
    timers->advanceTime(10);
    sync(R"({"did_player_level_up": true})");
    // No request is expected, so there is nothing to wait for. Running the loop until it is idle
    // gives an unwanted one the chance to show up before the count.
    game.env.loop->runUntilIdle();
    EXPECT_EQ(bodiesWith("json_gateway", "get_available_bundles").size(), 1u);

    // Goals completing the second one: the growl once.
    auto goal = [](int id, bool complete) {
        return R"({"_explicitType": "QVGoal", "type": 0, "goal_id": )" + std::to_string(id) +
               R"(, "requirements": [{"_explicitType": "QVGoalRequirement", "num_required": 1, "claim_reward": )" +
               (complete ? "true" : "false") + "}]}";
    };
    // Both goals arrive as complete, yet only one new alert may follow.
    giveReply("goals.goals", "get_goals", R"({"goals": {"active_goals": [)" + goal(1, true) + ", " + goal(2, true) + "]}}");
    player->getGoals();
    // The research alert is already in the list, so the goal's alert is the second.
    ASSERT_TRUE(runUntil([&] { return observer->alerts.size() > 1; }));
    EXPECT_EQ(observer->alerts.back(), "Goal completed: Train riflemen");
    EXPECT_EQ(observer->alerts.size(), 2u);

    // A null guild from the server drops the guild.
    sync(R"({"player_guild": null})");
    EXPECT_FALSE(player->guild());
}
