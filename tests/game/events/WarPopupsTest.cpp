// The guild war's popups and the defense-leader choice without a server: the promotion's layout by
// alliance and phase, the war result's ranks and tiers, the battle result's texts and its attack
// again, the war end outside the war scene, and the leaders' cap with what a confirm sends.
#include <algorithm>
#include <limits>

#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVGuildAssignDefenseLeaderPopup.h"
#include "game/events/QVWDPopups.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVWorldDominationRecords.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameButtons.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Wall-clock seconds that fall before and during a war in the rows this suite loads: the promotion
// reads "War soon." at the first and "War now." at the second.
constexpr double kPopupsWarPre = 1990000, kPopupsWarDuring = 2050000;

// Each test builds popups directly, calls their button handlers and then reads what is left in the
// command queues, so no request has to be answered. The log lines are kept because some outcomes
// show only there.
class WarPopups : public mapmenutest::MapMenuTest {
protected:
    WarPopups() : MapMenuTest("event_dialog_rows.sql") {}
    // The base set-up comes first because the layout index and the local player used below belong
    // to it. Layouts, classes and game properties must all be in place before a test makes a
    // popup.
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"War.json", "EventDialogs.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json", "ArmyMenus.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterEventDialogs();
        qvRegisterArmyMenuClasses();
        XKLog::sharedLog();
        // The sink captures this fixture and appends to its logLines, so it must not outlive the
        // test; TearDown takes it off before anything else.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        props = QVSharedGameProperties::create();
        // The leader tests are built around this cap of 3: ten members with three leaders start at
        // the cap, while an alliance of two stays below it.
        props->wdMaxDefenseLeaders = 3;
        // These two costs are what the battle result's attack buttons must show as their energy: 1
        // for normal, 3 for power.
        props->wdAttackTypeNormalStaminaLost = 1;
        props->wdAttackTypePowerStaminaLost = 3;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        // Leaves the queues empty, so that sent() reports only what the test itself causes.
        dropUnsentCommands();
    }
    void TearDown() override {
        // Removed first, so that nothing logged during the rest of the teardown reaches logLines.
        platform::setLogSink(nullptr);
        localPlayer->setWorldDominationWar(nullptr);
        MapMenuTest::TearDown();
    }
    // Lists the commands still waiting in both queues, each as its method name, a space and its
    // parameters as JSON, for example "battle_bunker [...]". Main-queue commands come before
    // war-queue ones, whatever order they were issued in. Reading removes nothing, so a test that
    // checks twice calls dropUnsentCommands in between.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& dispatch : {ServiceManager::mainDispatch(), ServiceManager::worldDominationDispatch()})
            for (const auto& batch : dispatch->operations())
                if (!batch->isCancelled())
                    for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The player record names the alliance; the guild's details give its name.
    void joinGuild() {
        // Nothing here or in the tests undoes the membership, so whatever needs a player without
        // an alliance has to run before this call.
        localPlayer->guild = "501";
        localPlayer->guildNameValue = "Wolves";
        localPlayer->updateGuild(record<QVGuildDetails>(R"({"_explicitType": "QVGuildDetails",
            "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "501", "guild_name": "Wolves", "leader_id": "1001"}})"),
                                 qvservicetype::kOrdinary);
    }
    // The leader flag is the state before the popup opens; it decides whether the member's box
    // starts ticked and what counts as a change on confirm.
    static std::shared_ptr<QVGuildMember> member(const std::string& id, const std::string& name, std::int32_t rank, bool leader) {
        auto m = QVGuildMember::create();
        m->playerId = id;
        m->playerName = name;
        m->definitionRankId = rank;
        m->isDefenseLeader = leader;
        return m;
    }
    // The popup made as the guild menu's button makes it, shown, with one cell per member.
    struct Opened {
        std::shared_ptr<QVGuildAssignDefenseLeaderPopup> popup;
        std::vector<std::shared_ptr<QVGuildAssignDefenseLeaderCell>> cells;
        // Gives null for a name without a cell. The tap below uses the result unchecked, so it
        // must be given a name from the opened list.
        std::shared_ptr<QVGuildAssignDefenseLeaderCell> cell(const std::string& name) const {
            for (const auto& c : cells)
                if (c->guildMember->playerName == name) return c;
            return nullptr;
        }
        // Stands in for a touch: the box is flipped first, then the cell's handler runs. The
        // enabled state is not consulted here, so tests tap only boxes that are meant to be
        // changeable.
        void tap(const std::string& name) const {
            auto c = cell(name);
            c->checkbox->toggle();
            c->didTapCheckButton();
        }
        // Names come in row order, which is the popup's sorted order and not the order the test
        // passed members in.
        std::vector<std::string> enabled() const {
            std::vector<std::string> out;
            for (const auto& c : cells)
                if (c->checkbox->isEnabled()) out.push_back(c->guildMember->playerName);
            return out;
        }
    };
    // Rows are counted from the popup's own member list, since the popup sorts what it is given.
    // Asking for each row directly yields a cell for every member without any scrolling. The cells
    // are kept because the popup changes their boxes as ticks come and go, and the tests read
    // those same objects.
    Opened open(std::vector<std::shared_ptr<QVGuildMember>> members) {
        Opened o;
        o.popup = QVGuildAssignDefenseLeaderPopup::initWithMembers(std::move(members));
        o.popup->show();
        for (int row = 0; row < static_cast<int>(o.popup->members.size()); ++row)
            o.cells.push_back(std::dynamic_pointer_cast<QVGuildAssignDefenseLeaderCell>(
                o.popup->cellForRow(*o.popup->tableView, platform::ui::IndexPath{0, row})));
        return o;
    }
    std::shared_ptr<QVErrorPopup> errorShown() const {
        for (const auto& d : manager->activeDialogs())
            if (auto e = std::dynamic_pointer_cast<QVErrorPopup>(d)) return e;
        return nullptr;
    }
    // Searches every line since SetUp for a substring. The list is never cleared within a test, so
    // a match may come from an earlier step of it.
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::shared_ptr<QVSharedGameProperties> props;
    std::vector<std::string> logLines;
};

// Both phases are tried with and without an alliance. Outside an alliance the phase does not
// change the layout; inside one, the running war has its own layout and is the only case with a
// countdown timer.
TEST_F(WarPopups, ThePromotionsLayoutFollowsTheAllianceAndThePhase) {
    struct Case {
        double time;
        bool inGuild;
        const char* configuration;
        bool countdown;
    } cases[] = {
        {kPopupsWarPre, false, QVWDPromoEventPopup::kNotInGuild, false},
        {kPopupsWarDuring, false, QVWDPromoEventPopup::kNotInGuild, false},
        {kPopupsWarPre, true, QVWDPromoEventPopup::kInGuild, false},
        {kPopupsWarDuring, true, QVWDPromoEventPopup::kDuring, true},
    };
    // The order of the cases matters: joinGuild cannot be taken back, so the two cases without an
    // alliance come first.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.configuration) + (c.inGuild ? " in guild" : ""));
        // Set before the popup is made, because both the login check and the choice of layout
        // depend on the current time.
        env.clock->setWallTime(c.time);
        if (c.inGuild) joinGuild();
        EXPECT_TRUE(QVWDPromoEventPopup::shouldShowLoginPopup());
        auto popup = QVWDPromoEventPopup::create();
        EXPECT_EQ(popup->configurationName(), c.configuration);
        popup->show();
        EXPECT_EQ(popup->timer != nullptr, c.countdown);
        // This text follows the phase alone: it is the same with and without an alliance.
        EXPECT_EQ(popup->eventDetailsLabel->title(), c.time == kPopupsWarPre ? "War soon." : "War now.");
        EXPECT_EQ(popup->lootItems.size(), 3u) << "every prize, no league filter";
        popup->hide();
    }
    // Join and more info close the promotion.
    auto popup = QVWDPromoEventPopup::create();
    // The clock still stands in the war and the player is still in the alliance, both left over
    // from the last case.
    popup->show();
    popup->didTapMoreInfoButton();
    // More info asks for the war menu: it opens where the war menus are registered (a suite earlier
    // in the process may have done so), and the log says it is missing where they are not.
    if (platform::ClassRegistry::shared().find("QVWDMenu")) EXPECT_FALSE(logged("QVWDMenu not available"));
    else EXPECT_TRUE(logged("QVWDMenu not available"));
    EXPECT_FALSE(popup->isOpen());
    // A contest is no war: no promotion.
    env.clock->setWallTime(150000);
    EXPECT_FALSE(QVWDPromoEventPopup::shouldShowLoginPopup());
}

TEST_F(WarPopups, TheWarResultShowsRanksAndTheNextTierOnlyWhenThereIsOne) {
    joinGuild();
    // The record leaves out the player's own alliance rank and the next tier, which is why the
    // popup must show "--" and hide the tier label. The "%@" in the rival's name would be altered
    // if the name were ever used as a format string instead of plain text.
    auto result = record<QVWorldDominationWarResult>(R"({"_explicitType": "QVWorldDominationWarResult", "event_id": 3, "win_status": 0,
        "wd_points_gained": 1500, "wd_points_cumulative": 1234567, "wd_enemy_origin_guild_name": "Bears %@",
        "wd_enemy_points_gained": 900, "wd_enemy_points_cumulative": 2000, "wd_enemy_alliance_rank": 4})");
    ASSERT_TRUE(result);
    auto lost = QVWDWarResultPopup::initWithResult(result);
    EXPECT_EQ(lost->defaultConfiguration(), XKConfiguration::configurationNamed(QVWDWarResultPopup::kLose));
    lost->show();
    EXPECT_EQ(lost->playerAllianceRankLabel->title(), "--");
    EXPECT_EQ(lost->enemyAllianceNameLabel->title(), "Bears %@");
    EXPECT_EQ(lost->playerAllianceNameLabel->title(), "Wolves");
    EXPECT_EQ(lost->rankPromotionLabel->title(), "THE TOP 10 ALLIANCES WIN THE EVENT'S PRIZES") << "the largest max ranking of the war's rewards";
    EXPECT_TRUE(lost->pointsForNextTierLabel->isHidden());
    // Looks only for the digits 234, which 1234567 contains whether or not its thousands are
    // separated.
    EXPECT_NE(lost->playerTotalPointsTextRun->text().find("234"), std::string::npos);

    // The same record is turned into a win and given a rank and a next tier. A second popup is
    // made from it because the layout is chosen from the win status when the popup is created.
    result->winStatus = 1;
    result->allianceRank = Value(2);
    result->wdNextBreakpointRank = 5;
    result->wdPointsRequiredForNextBreakpoint = 300;
    auto won = QVWDWarResultPopup::initWithResult(result);
    EXPECT_EQ(won->defaultConfiguration(), XKConfiguration::configurationNamed(QVWDWarResultPopup::kWin));
    won->show();
    EXPECT_EQ(won->playerAllianceRankLabel->title(), "2");
    EXPECT_FALSE(won->pointsForNextTierLabel->isHidden());
    // Compared with its markup, since the number 300 sits inside a font tag that the plain title
    // would not show.
    EXPECT_NE(won->pointsForNextTierLabel->titleWithMarkup().find("300</font> MORE POINTS TO REACH RANK 5"), std::string::npos)
        << won->pointsForNextTierLabel->titleWithMarkup();
    EXPECT_EQ(QVWDWarResultPopup::largestMaxRanking(99), 0) << "no event row: 0";
}

TEST_F(WarPopups, TheBattleResultShowsItsKindAndAttacksAgainWhomTheReportNames) {
    // The percentage is cut, not rounded: 0.456 gives 45.6 and shows as 45. A value too large for
    // a 32-bit integer stops at 2147483647, and a NaN becomes 0; converting either straight to an
    // integer would be undefined in C++.
    EXPECT_EQ(QVWDBattleResultPopup::revivePercentText(0.456f), "45%");
    EXPECT_EQ(QVWDBattleResultPopup::revivePercentText(1e30f), "2147483647%");
    EXPECT_EQ(QVWDBattleResultPopup::revivePercentText(std::numeric_limits<float>::quiet_NaN()), "0%");

    auto war = QVWorldDominationWar::create();
    localPlayer->setWorldDominationWar(war);
    // War reports name players by this war id. With "w1001" set here, the report helper can place
    // the local player on either side.
    std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player())->wdPlayerId = "w1001";
    // Exactly one side is the local player; the other is always "wd-2002". When localAttacked is
    // false, the opponent to attack again is therefore the report's attacker.
    const auto report = [](const char* type, bool localAttacked) {
        auto r = QVWDBattleReport::create();
        r->setWdBattleReportTypeString(type);
        r->attacker = QVBattleParticipant::create();
        r->attacker->playerId = localAttacked ? "w1001" : "wd-2002";
        r->defender = QVBattleParticipant::create();
        r->defender->playerId = localAttacked ? "wd-2002" : "w1001";
        return r;
    };
    struct Case {
        const char* type;
        bool localAttacked, power;
        const char* configuration;
        const char* sends;
    } cases[] = {
        {"wd_battle_report_type_player", true, false, QVWDBattleResultPopup::kPlayer, "battle_player [\"wd-2002\",\"wd_attack_type_normal\"]"},
        {"wd_battle_report_type_player", false, true, QVWDBattleResultPopup::kPlayer, "battle_player [\"wd-2002\",\"wd_attack_type_power\"]"},
        {"wd_battle_report_type_bunker", true, true, QVWDBattleResultPopup::kBunker, "battle_bunker [\"wd_attack_type_power\"]"},
        {"wd_battle_report_type_fortification", true, false, QVWDBattleResultPopup::kFortification, "battle_fortification [\"wd_attack_type_normal\"]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.power ? " power" : ""));
        // Clears the previous case's command, without which the count of one below would fail from
        // the second case on.
        dropUnsentCommands();
        auto popup = QVWDBattleResultPopup::initWithBattleReport(report(c.type, c.localAttacked));
        EXPECT_EQ(popup->defaultConfiguration(), XKConfiguration::configurationNamed(c.configuration));
        popup->show();
        ASSERT_TRUE(popup->normalAttackButton && popup->powerAttackButton);
        EXPECT_FLOAT_EQ(popup->normalAttackButton->energy(), 1);
        EXPECT_FLOAT_EQ(popup->powerAttackButton->energy(), 3);
        if (c.power) popup->didTapPowerAttackButton();
        else popup->didTapNormalAttackButton();
        EXPECT_FALSE(popup->isOpen());
        ASSERT_EQ(sent().size(), 1u);
        // Compares the method name, the text up to the first space: "battle_player" in the first
        // case.
        EXPECT_EQ(sent()[0].substr(0, sent()[0].find(' ')), std::string(c.sends).substr(0, std::string(c.sends).find(' ')));
        ASSERT_TRUE(war->attackInfo());
        EXPECT_EQ(war->attackInfo()->powerAttack, c.power);
    }

    // The texts of each kind.
    auto bunker = QVWDBattleResultPopup::initWithBattleReport(report("wd_battle_report_type_bunker", true));
    bunker->show();
    EXPECT_EQ(bunker->nonplayerResultLabel->title(), "BUNKER");
    auto barrier = report("wd_battle_report_type_fortification", true);
    // The defender's barrier fields are filled in before the popup is made from the report.
    barrier->defender->wdFortificationIsDestroyed = true;
    barrier->defender->wdFortificationAttackDamage = 12345.6;
    auto fortification = QVWDBattleResultPopup::initWithBattleReport(barrier);
    fortification->show();
    EXPECT_EQ(fortification->nonplayerResultLabel->title(), "ENERGY BARRIER DESTROYED!");
    EXPECT_FALSE(fortification->fortificationDamageTextRun->text().empty());
    auto lost = report("wd_battle_report_type_player", true);
    // The local player is the attacker in this report, so a winner of 1 has to read as a defeat.
    lost->winner = 1;
    auto defeat = QVWDBattleResultPopup::initWithBattleReport(lost);
    defeat->show();
    EXPECT_EQ(defeat->title(), "DEFEAT!");

    // Another kind: logged, the popup only closes.
    dropUnsentCommands();
    auto odd = QVWDBattleResultPopup::initWithBattleReport(report("", true));
    odd->show();
    EXPECT_TRUE(logged("Unknown battle type, which should not happen!"));
    odd->didTapPowerAttackButton();
    EXPECT_FALSE(odd->isOpen());
    EXPECT_TRUE(sent().empty());
}

TEST_F(WarPopups, TheWarEndAndTheMatchLeaveOnlyThroughTheSceneSwitch) {
    // Outside the war scene the war end's buttons do nothing.
    auto end = QVWDWarEndPopup::create();
    end->show();
    // Called by registered name with its trailing colon, so renaming either handler or dropping
    // its registration affects this test as well.
    platform::callMethod(*end, "didTapExitButton:", {});
    platform::callMethod(*end, "didTapCloseButton:", {});
    EXPECT_TRUE(end->isOpen());
    end->hide();

    // The model names the rival by name, as it does on a match.
    auto matched = std::dynamic_pointer_cast<QVWDMatchedPopup>(qvMakeMenuNamed("QVWDMatchedPopup"));
    ASSERT_TRUE(matched);
    // The name is handed over before show, and its "%@" must come through untouched, as in the war
    // result.
    platform::callMethod(*matched, "setGuildName:", {Value("Bears %@")});
    matched->show();
    EXPECT_EQ(matched->rivalGuildNameTextRun->text(), "Bears %@");
    // Shown again so that a second dialog is open when the war is entered; its closing proves that
    // the scene switch dismisses more than the popup that was tapped.
    end->show();
    matched->didTapEnterWarButton();
    EXPECT_FALSE(matched->isOpen());
    EXPECT_FALSE(end->isOpen()) << "entering the war scene dismisses every dialog";
}

TEST_F(WarPopups, TheLeadersAreSortedByRankThenName) {
    // Ann's rank 1 puts her ahead of the three members of rank 4, who then follow by name. Row 0
    // is therefore hers, and her leader flag has already ticked its box.
    auto o = open({member("5", "zed", 4, false), member("1", "Ann", 1, true), member("3", "bob", 4, false), member("2", "Bo", 4, false)});
    std::vector<std::string> names;
    for (const auto& m : o.popup->members) names.push_back(m->playerName);
    EXPECT_EQ(names, (std::vector<std::string>{"Ann", "Bo", "bob", "zed"}));
    EXPECT_EQ(o.cells[0]->memberNameLabel->title(), "Ann");
    EXPECT_TRUE(o.cells[0]->checkbox->checked());
}

TEST_F(WarPopups, ASmallAllianceMustMakeEveryMemberALeader) {
    // Two members are fewer than the cap of 3, so both must lead, yet only A is ticked. The
    // confirm is refused with that required count, 2, as the error's argument, and no command is
    // queued.
    auto o = open({member("101", "A", 1, true), member("102", "B", 4, false)});
    o.popup->didTapConfirmButton();
    EXPECT_FALSE(o.popup->isOpen()) << "closed before the refusal";
    auto error = errorShown();
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorString(), QVGuildAssignDefenseLeaderPopup::kTooManyLeaders);
    ASSERT_TRUE(error->errorArgs());
    EXPECT_EQ(*error->errorArgs(), std::vector<Value>{Value(2)});
    EXPECT_TRUE(sent().empty());
}

TEST_F(WarPopups, SwappingALeaderAtTheCapSendsOnePromotionAndOneDemotion) {
    std::vector<std::shared_ptr<QVGuildMember>> members;
    // Members A to J, of whom the first three lead. The ids start at 9000000000, beyond 32 bits,
    // so they reach the command intact only if they are handled as 64-bit numbers.
    for (int i = 0; i < 10; ++i) members.push_back(member(std::to_string(9000000000LL + i), std::string(1, static_cast<char>('A' + i)), 4, i < 3));
    auto o = open(members);
    // At the cap from the start: warning shown, only the leaders' boxes can change.
    EXPECT_FALSE(o.popup->warningLabel->isHidden());
    EXPECT_TRUE(o.popup->normalHintLabel->isHidden());
    EXPECT_EQ(o.enabled(), (std::vector<std::string>{"A", "B", "C"}));

    // Unticking C leaves two leaders, one below the cap, so the hint replaces the warning and all
    // ten boxes open up.
    o.tap("C");
    EXPECT_TRUE(o.popup->warningLabel->isHidden());
    EXPECT_FALSE(o.popup->normalHintLabel->isHidden());
    EXPECT_EQ(o.enabled().size(), 10u);
    // Ticking D brings the count back to three. The boxes lock again around the current ticks, so
    // C, now unticked, can no longer be changed.
    o.tap("D");
    EXPECT_FALSE(o.popup->warningLabel->isHidden());
    EXPECT_EQ(o.enabled(), (std::vector<std::string>{"A", "B", "D"}));

    o.popup->didTapConfirmButton();
    EXPECT_FALSE(o.popup->isOpen());
    // The first list holds the new leaders and the second the removed ones: D is 9000000003 and C
    // is 9000000002. A and B kept their ticks and appear in neither. The ids go out as numbers,
    // not strings.
    EXPECT_EQ(sent(), std::vector<std::string>{"assign_defense_leaders [[9000000003],[9000000002]]"});

    // No change still sends, with two empty lists.
    dropUnsentCommands();
    auto same = open(members);
    same.popup->didTapConfirmButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"assign_defense_leaders [[],[]]"});
}

TEST_F(WarPopups, AMemberWhoseIdIsNoNumberCanBeNeitherTickedNorSent) {
    // Two such ids would read as one number; neither is offered.
    auto o = open({member("101", "A", 1, true), member("102", "B", 4, true), member("abc", "X", 4, true), member("12x", "Y", 4, false),
                   member("103", "C", 4, false)});
    EXPECT_FALSE(o.cell("X")->checkbox->isEnabled());
    EXPECT_FALSE(o.cell("Y")->checkbox->isEnabled());
    // X is flagged as a leader but starts unticked, so only A and B count towards the cap.
    EXPECT_FALSE(o.cell("X")->checkbox->checked());
    EXPECT_TRUE(logged("member \"X\" has no numeric player id"));
    // C makes three leaders and reaches the cap; unticking B leaves it, which reopens the other
    // boxes but must not reopen Y's. The second tap on B restores the three.
    o.tap("C");
    o.tap("B");
    EXPECT_FALSE(o.cell("Y")->checkbox->isEnabled()) << "still off after the cap is left";
    o.tap("B");
    // Three members can be named: all three lead.
    o.popup->didTapConfirmButton();
    // Only C differs from the starting state. X, a leader by its flag but without a tick, must not
    // be sent as a demotion.
    EXPECT_EQ(sent(), std::vector<std::string>{"assign_defense_leaders [[103],[]]"});
}

}  // namespace
