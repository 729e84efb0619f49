// The guild war's model on scripted replies and a manual clock: the state and what it asks for,
// the last war's report once per war and player, the chat channels, the end of the war on the
// server's clock, the attack awaiting its report with the points frozen meanwhile, stamina, the
// info refresh, and the refill road that sends a refused attack again.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <string>
#include <vector>

#include "game/ConnectionManagerTestSupport.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDEnergyStoreMenu.h"
#include "game/events/QVWDPopups.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/model/ModelTestSupport.h"
#include "game/model/QVBattleReport.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDialog.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

namespace {

using platform::Value;
using modeltest::ModelTest;

// Both the device clock and the server time start here, and the end times and stamina stamps in
// the scripted replies are offsets from it, so moving it out of the event would silence the
// last-war request.
constexpr std::int64_t kNow = 1100000100;  // during the war's event (id 6)

// Everything the war tells its delegates, in order.
class Screen : public platform::Object, public QVWorldDominationWarDelegate {
public:
    // Each callback appends one short text, so a single list comparison checks which calls came,
    // in what order, and with which argument.
    void worldDominationWarChanged() override { heard.push_back("changed"); }
    void worldDominationWarTimerEnded() override { heard.push_back("timer ended"); }
    void worldDominationWarEnded() override { heard.push_back("ended"); }
    void worldDominationWarClosed() override { heard.push_back("closed"); }
    void worldDominationPointsChanged() override { heard.push_back("points"); }
    void worldDominationBattlePending() override { heard.push_back("pending"); }
    void worldDominationBattleOccurred(const std::shared_ptr<QVWDBattleReport>& r) override {
        // A null report is recorded as id -1 instead of being dereferenced, so a wrong call shows
        // up as a failed comparison and not as a crash.
        heard.push_back("occurred " + std::to_string(r ? r->battleReportId() : -1));
    }
    void worldDominationPendingBattleTimedout() override { heard.push_back("timed out"); }
    void worldDominationPendingBattleError(const std::string& code) override { heard.push_back("error " + code); }
    void worldDominationStateChanged(const std::string& state) override { heard.push_back("state " + state); }
    void worldDominationEnemyStandingDefenseLeaderChanged() override { heard.push_back("leaders"); }
    // Returns what was heard and leaves the list empty, so each expectation covers just the calls
    // since the previous take. A call to it without a check discards what the preparation steps
    // caused.
    std::vector<std::string> take() { return std::exchange(heard, {}); }
    std::vector<std::string> heard;
};

// Feeds the war decoded replies and service callbacks directly, then looks at three outputs: the
// delegate calls in screen, the commands queued on the two dispatches, and the model's own fields.
// No server is involved, so a test must itself call the success or error callback that a sent
// command would bring.
class WorldDominationWar : public ModelTest {
protected:
    WorldDominationWar() : ModelTest("war_rows.sql") {}
    void SetUp() override {
        ModelTest::SetUp();
        // The device clock is set first and the server's time after it. The two are separate, and
        // tests move them apart to show which one a calculation uses.
        env.clock->setWallTime(kNow);
        at(kNow);
        // The numbers in the tests rest on these values: a full stamina of 20, 6 points an hour
        // (one every ten minutes), and 30 seconds between info refreshes. The war sees later edits
        // to props, because the same object stays shared.
        props->wdInitialStamina = 20;
        props->wdStaminaRegenPerHour = 6;
        props->wdInfoSyncInterval = Value(30);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        setWDPlayerId("w1001");
        war = QVWorldDominationWar::create();
        localPlayer->setWorldDominationWar(war);
        war->addDelegate(screen);
        // The ids of reported wars live in the user defaults, which outlast a test. An id left
        // behind would suppress the report request that a later test expects.
        forgetLastWars();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logs.push_back(line); });
        // Tests compare the whole list of waiting commands, so anything queued during the set-up
        // has to go first.
        dropUnsentCommands();
    }
    void TearDown() override {
        // The sink's lambda holds this fixture's pointer, so it must be removed before the fixture
        // is destroyed. Dialogs sit in a shared manager and would otherwise be found by waiting()
        // in the next test.
        platform::setLogSink(nullptr);
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        forgetLastWars();
        ModelTest::TearDown();
    }
    static void forgetLastWars() {
        // These are the two local player ids the tests use. A test that plays as another id must
        // add it here, or its key stays in the defaults.
        for (const char* id : {"1001", "1002"}) platform::UserDefaults::standard().removeObject(std::string("last_war_ids:") + id);
    }
    // Changes the war id on the live player record, so a test can take the player in or out of the
    // war system between replies. An empty id means no war player.
    static void setWDPlayerId(const std::string& id) {
        auto record = std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player());
        ASSERT_TRUE(record);
        record->wdPlayerId = id;
    }
    // Hands the war a reply as the service layer would. The service type matters to the chat
    // channels; 0 is the ordinary reply.
    void reply(const std::string& json, int serviceType = 0) {
        const Value d = decode(json);
        ASSERT_TRUE(d.isDictionary()) << json;
        war->notifyDataDownloaded(d, serviceType);
    }
    // The requests waiting to be sent, as "<channel> <method> <params>".
    static std::vector<std::string> sent() {
        // Main-channel commands are listed before war-channel ones whatever order they were queued
        // in, so a list with both channels does not show their relative timing. Cancelled batches
        // are left out, since they will not be sent.
        std::vector<std::string> out;
        for (const auto& [channel, dispatch] : {std::pair{"call", ServiceManager::mainDispatch()}, std::pair{"wd_call", ServiceManager::worldDominationDispatch()}})
            for (const auto& batch : dispatch->operations())
                if (!batch->isCancelled())
                    for (const auto& c : batch->commands)
                        out.push_back(fmt::format("{} {} {}{}", channel, c->methodName, XKJsonEncoder::jsonEncodedData(c->parameters),
                                                  dynamic_cast<QVBlockingCommand*>(c.get()) ? "" : ""));
        return out;
    }
    static std::vector<std::string> takeSent() {
        // The list is copied before the queue is dropped, so the caller gets the commands and the
        // next check starts from none.
        auto out = sent();
        dropUnsentCommands();
        return out;
    }
    bool logged(const std::string& line) const { return std::find(logs.begin(), logs.end(), line) != logs.end(); }
    // A dialog shown while no parent view takes it: it waits in the manager's list.
    template <class D>
    static std::shared_ptr<D> waiting() {
        // Gives the first active dialog of the wanted type, or null. Tests that expect a second
        // popup not to appear must dismiss the first one beforehand.
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
            if (auto t = std::dynamic_pointer_cast<D>(d)) return t;
        return nullptr;
    }

    // The end time goes in as raw JSON, so a caller can pass a number, a quoted string or null.
    // The text in more lands after the closing brace of wd_war_info and therefore has to begin
    // with a comma. The player starts with 10 stamina stamped at kNow, which the stamina test
    // counts from.
    static std::string warInfo(const std::string& warId, const std::string& endTime, const std::string& more = {}) {
        return fmt::format(R"({{"wd_war_info": {{"_explicitType": "QVWorldDominationInfo", "war_id": "{}", "end_time": {},
            "enemies": [{{"_explicitType": "QVWDEnemyInfo", "wd_player_id": "w2002", "wd_player_name": "Rival", "wd_total_unit_value": 350}},
                        {{"_explicitType": "QVWDEnemyInfo", "wd_player_id": "w2003", "wd_player_name": "Raider", "wd_total_unit_value": 90}}],
            "player_guild": {{"_explicitType": "QVWorldDominationGuild", "name": "Devs", "wd_guild_battle_points": 10}},
            "enemy_guild": {{"_explicitType": "QVWorldDominationGuild", "name": "Wolves", "origin_world_name": "Far world",
                             "wd_guild_battle_points": 20}},
            "player": {{"_explicitType": "QVWorldDominationPlayer", "wd_player_id": "w1001", "base_stamina": 10,
                        "time_stamina_last_updated": {}}}}}{}}})",
                           warId, endTime, kNow, more);
    }
    // Returns a bare key and value without outer braces, so it can stand alone inside "{" and "}"
    // or follow other keys in one reply. The defaults describe a battle without failure, fought by
    // the local player w1001, with id 7.
    static std::string report(const char* type, const std::string& defender, const char* failure = "failure_wd_none",
                              const char* attacker = "w1001", int id = 7) {
        return fmt::format(R"("wd_battle_report": {{"_explicitType": "worlddom.battles.WDPlayerBattleReport", "id": {}, "failure_code": "{}",
            "wd_battle_report_type": "wd_battle_report_type_{}",
            "attacker": {{"_explicitType": "worlddom.battles.WDBattleParticipant", "player_id": "{}"}},
            "defender": {{"_explicitType": "worlddom.battles.WDBattleParticipant", "player_id": "{}"}}}})",
                           id, failure, type, attacker, defender);
    }

    std::shared_ptr<QVSharedGameProperties> props = QVSharedGameProperties::create();
    std::shared_ptr<QVWorldDominationWar> war;
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    std::vector<std::string> logs;
};

TEST_F(WorldDominationWar, StateChangesAloneAreToldAndReadyFetchesTheInfoOnce) {
    EXPECT_FALSE(war->state());
    reply(R"({"wd_war_state": "wd_state_pending"})");
    // The same state again is no change, so the three replies together produce one call.
    reply(R"({"wd_war_state": "wd_state_pending"})");
    reply(R"({"wd_war_state": 3})");  // not a string: absent
    EXPECT_EQ(screen->take(), std::vector<std::string>{"state wd_state_pending"});
    EXPECT_TRUE(sent().empty());

    reply(R"({"wd_war_state": "wd_state_ready"})");
    EXPECT_EQ(screen->take(), std::vector<std::string>{"state wd_state_ready"});
    EXPECT_EQ(takeSent(), std::vector<std::string>{"wd_call get_war_info []"});
    // The fetch hangs on the change to ready, not on the value, so repeating it sends nothing.
    reply(R"({"wd_war_state": "wd_state_ready"})");
    EXPECT_TRUE(sent().empty());

    // Without a war player id nothing is asked for.
    for (const char* id : {"", "w1001"}) {
        setWDPlayerId(id);
        // The state has to leave ready first; otherwise the next reply would be no change and the
        // count would be 0 for both ids.
        reply(R"({"wd_war_state": "wd_state_not_in_war"})");
        reply(R"({"wd_war_state": "wd_state_ready"})");
        EXPECT_EQ(takeSent().size(), std::string(id).empty() ? 0u : 1u) << "'" << id << "'";
    }

    // The uplink's end is the one local change; the close asks the server again.
    screen->take();
    // Sets the state on the spot and tells the delegates "ended", without the "state ..." call
    // that a reply brings.
    war->endWar();
    EXPECT_EQ(*war->state(), "wd_state_post_war");
    // Closing tells the delegates and asks for the state on the main channel, so the next state
    // comes from the server.
    war->closeWar();
    EXPECT_EQ(screen->take(), (std::vector<std::string>{"ended", "closed"}));
    EXPECT_EQ(takeSent(), std::vector<std::string>{"call get_war_state []"});
    war->startWar();
    EXPECT_EQ(takeSent(), std::vector<std::string>{"call declare_war []"});
    // A second registration is a second entry.
    war->addDelegate(screen);
    // Delegates are not checked for duplicates, so one registered twice hears "ended" twice.
    war->endWar();
    EXPECT_EQ(screen->take(), (std::vector<std::string>{"ended", "ended"}));
}

TEST_F(WorldDominationWar, TheLastWarsReportIsAskedOncePerWarAndPlayer) {
    // Of these four replies just the first asks: the second repeats a recorded war, -1 names no
    // war and the text "42" is ignored. The number 42 afterwards still asks, which shows that the
    // text was not recorded either.
    reply(R"({"last_war_id": 41})");
    reply(R"({"last_war_id": 41})");
    reply(R"({"last_war_id": -1})");
    reply(R"({"last_war_id": "42"})");  // not a number: absent
    EXPECT_EQ(takeSent(), std::vector<std::string>{R"(call get_last_war_report ["6"])"});
    reply(R"({"last_war_id": 42})");
    EXPECT_EQ(takeSent().size(), 1u) << "another war";

    // Another player on this device has a key of its own.
    setLocalPlayerId("1002");
    setWDPlayerId("w1002");
    // War 42 was already asked for by player 1001. That it is asked for again shows the record is
    // kept per player, and the first player's key still reads 42 afterwards.
    reply(R"({"last_war_id": 42})");
    EXPECT_EQ(takeSent().size(), 1u);
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey("last_war_ids:1001")->intValue(), 42);

    // Outside the war's event nothing is asked; the key still records the war.
    at(kNow + 2 * 86400);
    // Recording the war and asking for its report are separate steps: two days on, 43 is written
    // to the key although no request goes out.
    reply(R"({"last_war_id": 43})");
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(platform::UserDefaults::standard().objectForKey("last_war_ids:1002")->intValue(), 43);

    // The answer opens the result popup, made by name, with the result.
    qvRegisterEventDialogs();
    // The dialogs must be registered before the callback, because the popup is created from its
    // name.
    auto result = QVWorldDominationWarResult::create();
    war->serviceDidFinishWorldDominationGetWarResult(result);
    auto popup = waiting<QVWDWarResultPopup>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->result, result);
}

TEST_F(WorldDominationWar, TheWarsEndRunsOnTheServersClockAndOnlyFromANumber) {
    // The device's clock an hour off either way gives the same end.
    for (const double deviceOffset : {0.0, 3600.0, -3600.0}) {
        // With the device at kNow, an hour ahead or an hour behind, the end at kNow + 7200 must
        // still be 7200 seconds away. Using the device clock would give 3600 or 10800 in the last
        // two rounds.
        env.clock->setWallTime(kNow + deviceOffset);
        at(kNow);
        reply(warInfo("war-1", std::to_string(kNow + 7200)));
        ASSERT_TRUE(war->warEndTimer());
        EXPECT_DOUBLE_EQ(war->warTimeleft(), 7200) << deviceOffset;
    }
    // A new info replaces the running timer.
    const auto first = war->warEndTimer();
    // A quoted number is accepted like a bare one, so this starts a 60 second timer.
    reply(warInfo("war-1", "\"" + std::to_string(kNow + 60) + "\""));
    EXPECT_NE(war->warEndTimer(), first);
    // The replaced timer must also leave the scheduler, or it would still fire at the old war end.
    EXPECT_EQ(std::count(timers->events().begin(), timers->events().end(), first), 0);
    screen->take();
    advance(59);
    EXPECT_TRUE(screen->take().empty());
    EXPECT_FALSE(war->isWarOver());
    // 59 and 1.01 make 60.01 seconds, just past the end; the step before stopped a second short.
    advance(1.01);
    EXPECT_EQ(screen->take(), std::vector<std::string>{"timer ended"});
    EXPECT_TRUE(war->isWarOver());

    // An end in the past, or not a number at all, starts no timer.
    for (const std::string& end : {std::to_string(kNow - 1), std::string("\"soon\""), std::string("\"\""), std::string("null")}) {
        // Time goes back to kNow, so kNow - 1 lies one second in the past. Without a timer the
        // time left is 0 and yet the war does not count as over, so 0 alone must not be read as
        // the end.
        at(kNow);
        reply(warInfo("war-1", end));
        EXPECT_FALSE(war->warEndTimer()) << end;
        EXPECT_EQ(war->warTimeleft(), 0) << end;
        EXPECT_FALSE(war->isWarOver()) << end;
    }
    EXPECT_TRUE(logged("World domination: the war's end time \"soon\" is not a number; no end timer"));
}

TEST_F(WorldDominationWar, ChatChannelsFollowANewWarOnlyOnOrdinaryAndSyncReplies) {
    // The rows depend on each other: each one is judged against the war left by the row before. A
    // new war renews the channels for types 0 and 2, but not for 1 and 3, so war-4 arrives with no
    // new subscription.
    struct Step {
        std::string reply;
        int serviceType;
        int refreshes;
    } steps[] = {
        {warInfo("war-1", "0"), 1, 0},  // the load-game reply
        {warInfo("war-1", "0"), 0, 0},  // the same war
        {warInfo("war-2", "0"), 0, 1},
        {warInfo("war-3", "0"), 2, 1},
        {warInfo("war-4", "0"), 3, 0},
        {R"({"unrelated": 1})", 0, 0},  // the player still has a war player id: kept
    };
    struct ChatGame : QVGameCommon {
        void use(std::shared_ptr<QVConnectionManager> m) { connectionManager_ = std::move(m); }
    };
    auto chatGame = std::make_shared<ChatGame>();
    QVGameCommon::setSharedInstance(chatGame);
    // Each call gets a fresh connection manager brought to idle. The starting count is read after
    // that, so subscriptions made on the way to idle are not counted, and the manager is taken out
    // of the game before cm goes out of scope.
    auto count = [&](const std::string& json, int serviceType) {
        cmtest::Env cm;
        cm.make();
        cm.toIdle();
        chatGame->use(cm.manager);
        const int before = cm.commands->subscribes;
        reply(json, serviceType);
        chatGame->use(nullptr);
        return cm.commands->subscribes - before;
    };
    for (const auto& step : steps) EXPECT_EQ(count(step.reply, step.serviceType), step.refreshes) << step.reply << " type " << step.serviceType;
    ASSERT_TRUE(war->worldDominationInfo());
    screen->take();
    // Out of the war system the info goes, with the channels, whatever the reply's type.
    setWDPlayerId("");
    EXPECT_EQ(count(R"({"unrelated": 1})", 1), 1);
    EXPECT_FALSE(war->worldDominationInfo());
    EXPECT_EQ(screen->take(), std::vector<std::string>{"changed"});
    EXPECT_EQ(count(R"({"unrelated": 1})", 0), 0) << "nothing left to clear";
    // The shared instance is put back, because the fixture's own game is expected there by
    // whatever runs next.
    QVGameCommon::setSharedInstance(game);
}

TEST_F(WorldDominationWar, RepliesFillTheCurrentWarKeyByKey) {
    // With no info, nothing of the war's details lands anywhere.
    reply(R"({"wd_points": {"wd_points_gained": 5}, "wd_guild_defense_leaders": {"w2002": true}})");
    EXPECT_TRUE(screen->take().empty());

    reply(warInfo("war-1", "0"));
    // This pointer is read again after later replies and shows their values, so the details are
    // written into the current info rather than into a new one.
    auto info = war->worldDominationInfo();
    ASSERT_TRUE(info && info->player && info->enemyGuild && info->playerGuild);
    EXPECT_EQ(info->enemyGuild->displayName(), "Wolves (Far world)");
    // Traced through: 1e12 exceeds a 32-bit integer and is held at 2147483647, 33.9 is cut to 33,
    // all four leaders are counted but two stand, and the unit entry 5 is dropped while the other
    // is kept.
    reply(R"({"wd_points": {"wd_points_gained": 1e12, "enemy_wd_points_gained": 33.9},
              "wd_guild_defense_leaders": {"w2002": true, "w2003": false, "w2004": 1, "w2005": "yes"},
              "wd_enemy_info": {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "w2003", "wd_player_name": "Renamed", "wd_total_unit_value": 12},
              "wd_player_units": {"wd_player_units": [{"_explicitType": "worlddom.WDPlayerUnit", "unit_id": 2, "amount": 7}, 5]},
              "wd_player_stamina": {"wd_player_stamina": 4, "wd_player_stamina_updated": 1100000000},
              "wd_guild_fortification": {"_explicitType": "QVWorldDominationGuildFortification", "level": 4, "current_health": 10}})");
    // The list spans both replies since the last take, the war info and the details. Points come
    // before leaders in it.
    EXPECT_EQ(screen->take(), (std::vector<std::string>{"changed", "points", "leaders"}));
    EXPECT_EQ(info->playerGuild->wdGuildBattlePoints, std::numeric_limits<std::int32_t>::max()) << "held at the edge";
    EXPECT_EQ(info->enemyGuild->wdGuildBattlePoints, 33) << "a total, not an increment";
    EXPECT_EQ(info->enemyGuild->numDefenseLeaders(), 4);
    EXPECT_EQ(info->enemyGuild->numDefenseLeadersStanding(), 2) << "only true values stand";
    ASSERT_EQ(info->enemies.size(), 2u);
    EXPECT_EQ(info->enemies[1]->wdTotalUnitValue.intValue(), 12);
    EXPECT_EQ(info->enemies[1]->wdPlayerName, "Raider") << "only the unit value is copied";
    EXPECT_EQ(info->enemies[0]->wdTotalUnitValue.intValue(), 350);
    ASSERT_EQ(info->playerUnits.size(), 1u) << "the entry that is no unit is left out";
    EXPECT_EQ(info->playerUnits[0]->amount, 7);
    EXPECT_EQ(info->player->baseStamina, 4);
    EXPECT_DOUBLE_EQ(info->player->timeStaminaLastUpdated, 1100000000);
    // The fortification in the reply is the rival's, although its key does not say so.
    ASSERT_TRUE(info->enemyFortification);
    EXPECT_EQ(info->enemyFortification->level, 4);

    // An unknown enemy is not added; a new war player record replaces the old.
    reply(R"({"wd_enemy_info": {"_explicitType": "QVWDEnemyInfo", "wd_player_id": "w9", "wd_total_unit_value": 1},
              "wd_player": {"_explicitType": "QVWorldDominationPlayer", "base_stamina": 19}})");
    EXPECT_EQ(info->enemies.size(), 2u);
    EXPECT_EQ(info->player->baseStamina, 19);
}

TEST_F(WorldDominationWar, StaminaRegeneratesOnTheServersClockUpToTheFull) {
    reply(warInfo("war-1", "0"));
    auto player = war->worldDominationInfo()->player;
    ASSERT_TRUE(player);
    // The device's clock is not the server's.
    env.clock->setWallTime(kNow + 86400);
    at(kNow + 25 * 60);
    EXPECT_EQ(player->stamina(), 12) << "floor(10 + 2.5)";
    // 400 hours would add 2400 points, so the cap decides the result. An hour before the stamp the
    // same formula gives 10 - 6 = 4.
    at(kNow + 400 * 3600);
    EXPECT_EQ(player->stamina(), 20) << "held at the full stamina";
    at(kNow - 3600);
    EXPECT_EQ(player->stamina(), 4) << "no lower bound";
}

TEST_F(WorldDominationWar, AnAttackWaitsForItsOwnReportWithThePointsFrozen) {
    reply(warInfo("war-1", "0"));
    screen->take();
    // The true asks for a power attack. The points freeze as soon as the attack is sent; the
    // delegates hear "pending", and the timer starts, when the success callback comes.
    war->attackPlayerWithWDPlayerId("w2002", true);
    EXPECT_EQ(takeSent(), std::vector<std::string>{R"(wd_call battle_player ["w2002","wd_attack_type_power"])"});
    EXPECT_TRUE(war->freezePoints());
    war->serviceDidFinishWorldDominationBattlePlayer();
    EXPECT_EQ(screen->take(), std::vector<std::string>{"pending"});
    ASSERT_TRUE(war->pendingBattleTimer());

    // Points are stored, not told; another defender's report, a defence, another kind: not this one.
    reply(R"({"wd_points": {"wd_points_gained": 50, "enemy_wd_points_gained": 20}, )" + report("player", "w2003") + "}");
    reply("{" + report("player", "w2002", "failure_wd_none", "w2002") + "}");
    reply("{" + report("fortification", "w2002") + "}");
    EXPECT_TRUE(screen->take().empty());
    EXPECT_EQ(war->worldDominationInfo()->playerGuild->wdGuildBattlePoints, 50);
    EXPECT_EQ(war->battleType(), QVBattleType::Player);

    // Its own report: the replay starts, the points stay frozen until it ends.
    reply("{" + report("player", "w2002", "failure_wd_none", "w1001", 9) + "}");
    // The matching report clears the battle type and the timer but leaves the points frozen, so
    // the score cannot give away the result during the replay.
    EXPECT_EQ(screen->take(), std::vector<std::string>{"occurred 9"});
    EXPECT_EQ(war->battleType(), std::nullopt);
    EXPECT_FALSE(war->pendingBattleTimer());
    EXPECT_TRUE(war->freezePoints());
    reply(R"({"wd_points": {"wd_points_gained": 60}})");
    EXPECT_TRUE(screen->take().empty());
    // The end of the replay thaws the points and sends a single "points" call for the change held
    // back. From then on a new total is told at once.
    war->battleSimulationOver();
    EXPECT_EQ(screen->take(), std::vector<std::string>{"points"});
    reply(R"({"wd_points": {"wd_points_gained": 61}})");
    EXPECT_EQ(screen->take(), std::vector<std::string>{"points"});

    // A report for another defender leaves the battle pending until the 25 seconds are over.
    war->attackPlayerWithWDPlayerId("w2002", false);
    takeSent();
    war->serviceDidFinishWorldDominationBattlePlayer();
    reply("{" + report("player", "w2003") + "}");
    // 24.9 seconds is short of the limit and 25.1 is past it. The timeout then clears the battle
    // type and the pending player and thaws the points without waiting for a replay.
    advance(24.9);
    EXPECT_EQ(screen->take(), std::vector<std::string>{"pending"});
    advance(0.2);
    EXPECT_EQ(screen->take(), std::vector<std::string>{"timed out"});
    EXPECT_EQ(war->battleType(), std::nullopt);
    EXPECT_FALSE(war->freezePoints());
    EXPECT_EQ(war->pendingBattlePlayerId(), "");

    // A failure-coded report ends the battle with its error and thaws the points.
    war->attackGuildFortificationWithPowerAttack(false);
    EXPECT_EQ(takeSent(), std::vector<std::string>{R"(wd_call battle_fortification ["wd_attack_type_normal"])"});
    war->serviceDidFinishWorldDominationBattleFortification();
    // A failure code means there is no replay to wait for, so the points thaw right here and not
    // in battleSimulationOver.
    reply("{" + report("fortification", "w2002", "failure_wd_wall_down") + "}");
    EXPECT_EQ(screen->take(), (std::vector<std::string>{"pending", "error failure_wd_wall_down"}));
    EXPECT_FALSE(war->freezePoints());
    EXPECT_FALSE(war->pendingBattleTimer());
}

TEST_F(WorldDominationWar, AReportInsideTheAttacksOwnReplyLeavesNothingPending) {
    // As the command hands its reply to the model before its success callback.
    for (const char* kind : {"player", "fortification", "bunker"}) {
        if (std::string(kind) == "player") war->attackPlayerWithWDPlayerId("w2002", false);
        else if (std::string(kind) == "fortification") war->attackGuildFortificationWithPowerAttack(true);
        else war->attackGuildBunkerWithPowerAttack(true);
        // The report ends the battle before the success callback arrives. That callback must then
        // not announce "pending" or start a timer, since no further report would come to stop it.
        reply("{" + report(kind, "w2002") + "}");
        if (std::string(kind) == "player") war->serviceDidFinishWorldDominationBattlePlayer();
        else if (std::string(kind) == "fortification") war->serviceDidFinishWorldDominationBattleFortification();
        else war->serviceDidFinishWorldDominationBattleBunker();
        EXPECT_EQ(screen->take(), std::vector<std::string>{"occurred 7"}) << kind;
        EXPECT_FALSE(war->pendingBattleTimer()) << kind;
        // Thaws the points before the next kind of attack; the take that follows discards the
        // resulting "points" call.
        war->battleSimulationOver();
        screen->take();
    }
    // 30 seconds is past the 25 second limit, so a timer left by one of the three attacks would
    // show up here.
    advance(30);
    EXPECT_TRUE(screen->take().empty()) << "no timeout after the replay";
}

TEST_F(WorldDominationWar, ARefusedAttackReleasesEverythingAndTheRefillSendsItAgain) {
    // Out of stamina: the energy store opens on the war; nothing is pending or frozen meanwhile.
    qvRegisterEventDialogs();
    war->attackPlayerWithWDPlayerId("w2002", true);
    // This error both releases the attack and opens the store, while the target and attack type
    // stay in attackInfo for the refill.
    war->serviceDidFinishWorldDominationBattlePlayerWithError("NOT_ENOUGH_STAMINA_TO_ATTACK");
    auto store = waiting<QVWDEnergyStoreMenu>();
    ASSERT_TRUE(store);
    EXPECT_TRUE(store->isOutOfEnergy);
    EXPECT_EQ(store->delegate.lock(), war) << "the war attacks again after the refill";
    store->hide();
    EXPECT_EQ(war->battleType(), std::nullopt);
    EXPECT_FALSE(war->freezePoints());
    ASSERT_TRUE(war->attackInfo());
    EXPECT_EQ(war->attackInfo()->playerId, "w2002");
    takeSent();
    // The refill repeats the stored attack with the same target and type, and the battle is
    // pending on w2002 again.
    war->didRefillStamina();
    EXPECT_EQ(takeSent(), std::vector<std::string>{R"(wd_call battle_player ["w2002","wd_attack_type_power"])"});
    EXPECT_EQ(war->battleType(), QVBattleType::Player);
    EXPECT_EQ(war->pendingBattlePlayerId(), "w2002");

    // A refused bunker attack: nothing pending, unfrozen, no late pending on a stray success.
    war->attackGuildBunkerWithPowerAttack(false);
    war->serviceDidFinishWorldDominationBattleBunkerWithError("WD_BUNKER_NOT_EXPOSED");
    EXPECT_EQ(war->battleType(), std::nullopt);
    EXPECT_FALSE(war->freezePoints());
    EXPECT_FALSE(war->pendingBattleTimer());
    logs.clear();
    war->checkErrorStringForOutOfStamina("WD_BUNKER_NOT_EXPOSED");
    EXPECT_TRUE(logs.empty()) << "other reasons open nothing";
    takeSent();
    // The bunker attack has replaced the stored one, so the refill repeats the latest attack and
    // not the earlier one on w2002.
    war->didRefillStamina();
    EXPECT_EQ(takeSent(), std::vector<std::string>{R"(wd_call battle_bunker ["wd_attack_type_normal"])"});
    screen->take();
    war->serviceDidFinishWorldDominationBattleBunkerWithError("X");
    // The refusal has already cleared the battle type, so a success that follows has nothing to
    // wait for.
    war->serviceDidFinishWorldDominationBattleBunker();
    EXPECT_TRUE(screen->take().empty()) << "a success after the refusal announces nothing";
}

TEST_F(WorldDominationWar, TheInfoRefreshRunsAnIntervalAfterEachAnswerWhileEnabled) {
    // Switching on schedules the first refresh a full interval later: nothing at 29.9 seconds, one
    // request at 30.1.
    war->setSyncEnabled(true);
    EXPECT_TRUE(sent().empty()) << "not at once";
    advance(29.9);
    EXPECT_TRUE(sent().empty());
    advance(0.2);
    EXPECT_EQ(takeSent(), std::vector<std::string>{"wd_call get_war_info []"});
    // The timer is not repeating. The answer, an error included, schedules the next one, so
    // requests do not pile up behind a slow reply and a failure does not stop the refresh.
    EXPECT_FALSE(war->syncTimer()) << "until the answer";
    war->serviceDidFinishWorldDominationGetWarInfoWithError("BAD_RESPONSE");
    advance(30.1);
    EXPECT_EQ(takeSent().size(), 1u);
    war->serviceDidFinishWorldDominationGetWarInfo(nullptr);
    ASSERT_TRUE(war->syncTimer());

    // Off, the scheduled refresh goes; an interval of 0 schedules none even when on.
    war->setSyncEnabled(false);
    EXPECT_FALSE(war->syncTimer());
    advance(60);
    EXPECT_TRUE(sent().empty());
    // An interval of 0 is checked when scheduling, both on switching on and after an answer.
    props->wdInfoSyncInterval = Value(0);
    war->setSyncEnabled(true);
    EXPECT_FALSE(war->syncTimer());
    war->serviceDidFinishWorldDominationGetWarInfo(nullptr);
    EXPECT_FALSE(war->syncTimer());

    // Without a war player id the timer asks nothing.
    props->wdInfoSyncInterval = Value(5);
    war->serviceDidFinishWorldDominationGetWarInfo(nullptr);
    // The id is taken away after the timer was set, so it is checked when the timer fires. With no
    // request there is no answer, and therefore no new timer.
    setWDPlayerId("");
    advance(5.1);
    EXPECT_FALSE(war->syncTimer());
    EXPECT_TRUE(sent().empty());
}

TEST_F(WorldDominationWar, TheMatchedPopupFollowsTheNextInfoAfterTheUplinksMatch) {
    qvRegisterEventDialogs();
    // An info without the uplink's match behind it opens no popup.
    war->serviceDidFinishWorldDominationGetWarInfo(nullptr);
    EXPECT_FALSE(waiting<QVWDMatchedPopup>());
    war->setUplinkMatched(true);
    // The reply fills the war's info first, and the success callback then opens the popup from it.
    // Opening clears the flag, so a later refresh shows nothing.
    reply(warInfo("war-1", "0"));
    war->serviceDidFinishWorldDominationGetWarInfo(war->worldDominationInfo());
    auto matched = waiting<QVWDMatchedPopup>();
    ASSERT_TRUE(matched);
    EXPECT_EQ(matched->guildName, "Wolves") << "the rival's name";
    EXPECT_FALSE(war->uplinkMatched());
    // The first popup has to go, or waiting() would find it again and hide whether a second one
    // was made.
    XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
    war->serviceDidFinishWorldDominationGetWarInfo(war->worldDominationInfo());
    EXPECT_FALSE(waiting<QVWDMatchedPopup>()) << "once";
}

}  // namespace
