// The goals list: which goals it shows and in which sections, what a row shows of its goal, the
// claim's single request and its floating text, the end of a limited goal, and the badge.
#include <algorithm>

#include "game/goals/QVGoalDetailMenu.h"
#include "game/goals/QVGoalsMenu.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "kit/QVTimerManager.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Takes the place of the audio class and records the names of the sounds asked for, in order,
// without playing them.
struct Sounds : QVAbstractAudioClassProtocol {
    std::vector<std::string> played;
    void playFrameworkFriendlySound(const std::string& name) override { played.push_back(name); }
};

// Counts what a cell tells its owner, so a test can require exactly one call, or none.
struct CellDelegate : platform::Object, QVGoalCellDelegate {
    int claimed = 0, expired = 0;
    void goalCellDidClaimReward() override { ++claimed; }
    void goalCellDidExpire() override { ++expired; }
};

// Tests the goals menu without a server: replies are written as JSON and handed straight to the
// local player, and requests are read from the command queue before they leave. Log lines, sounds
// and floating overlay events are recorded in the fixture's members.
class GoalsMenu : public mapmenutest::MapMenuTest {
protected:
    // The base class goes first, because the lines below use the `index` it provides. The
    // recorders follow, and the command queue is emptied last.
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Rewards.json", "HUD.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterGoalsMenus();
        QVResourceTypes::registerResourceName("money", "Money", QVResourceType::Money);
        XKLog::sharedLog();
        // The sink captures this fixture, so TearDown has to remove it before `logLines` is
        // destroyed.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        QVAbstractAudio::setAudioClass(sounds);
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // Leaves the queue empty, so sent() reports just what the test itself caused.
        dropUnsentCommands();
    }
    // The audio class and the log sink are global and refer to this fixture's recorders, so they
    // are cleared before the base class tears down the rest.
    void TearDown() override {
        QVAbstractAudio::setAudioClass(nullptr);
        platform::setLogSink(nullptr);
        MapMenuTest::TearDown();
    }
    // Server time in Unix seconds, the unit of a goal's start_date and end_date. Tests build their
    // dates relative to it.
    static double now() { return QVTimerManager::timerManager()->serverTime().unixTime(); }
    // One goal of a reply: complete or at `done` of `required`, with extra wire fields.
    static std::string goal(int id, int order, bool complete, const std::string& extra = "", int required = 1, int done = 0) {
        // For example, goal(2, 2, false, "", 10, 3) writes 3 completed of 10 required with
        // claim_reward false. When `complete` is true, `done` is ignored and the completed number
        // equals the required one.
        return R"({"_explicitType": "QVGoal", "goal_id": )" + std::to_string(id) + R"(, "display_order": )" + std::to_string(order) +
               (extra.empty() ? "" : ", " + extra) + R"(, "requirements": [{"_explicitType": "QVGoalRequirement", "num_required": )" +
               std::to_string(required) + R"(, "num_completed": )" + std::to_string(complete ? required : done) +
               R"(, "claim_reward": )" + (complete ? "true" : "false") + "}]}";
    }
    // Wraps the goals in a reply and gives it to the player the way a sync would. A later call
    // replaces the earlier list, which the tests use to move from one state to the next.
    void goals(std::initializer_list<std::string> list) {
        std::string json = R"({"goals": {"active_goals": [)";
        bool first = true;
        for (const auto& g : list) {
            json += (first ? "" : ", ") + g;
            first = false;
        }
        localPlayer->updateGoals(decode(json + "]}}"), 1);
    }
    // Gives the player's own goal object, not a copy, so tests can compare it by pointer with what
    // a cell holds. Null when the id is not active.
    std::shared_ptr<QVGoal> playerGoal(int id) const {
        for (const auto& g : localPlayer->activeGoals())
            if (g->goalId == id) return g;
        return nullptr;
    }
    // Writes each queued command as "service method parameters", for example "goals.goals
    // claim_reward [1]". Batches that were cancelled are passed over.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Reduces a label's formatted runs to text, with "[image]" standing for a picture, so the
    // order of icons and amounts can be compared at once.
    static std::vector<std::string> runTexts(const XKLabel& label) {
        std::vector<std::string> out;
        for (const auto& r : label.formatRuns()) out.push_back(dynamic_cast<XKImageRun*>(r.get()) ? "[image]" : r->text());
        return out;
    }
    // Makes a row on its own, outside a table. The delegate is set before the goal, so whatever
    // filling the row sets off would already be counted.
    std::shared_ptr<QVGoalCell> cellFor(int id) {
        auto cell = QVGoalCell::create();
        cell->setDelegate(delegate);
        cell->setGoal(playerGoal(id));
        return cell;
    }
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> logLines;
    std::shared_ptr<Sounds> sounds = std::make_shared<Sounds>();
    std::shared_ptr<CellDelegate> delegate = std::make_shared<CellDelegate>();
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

// The goals are chosen so that each rule decides at least one: order within a section, the end
// date, the unlock level, and completion. Goal 4 and goal 90 must not be listed.
TEST_F(GoalsMenu, TheListGroupsByFirstGoalLeavesTheRecommendedOnTopAndKeepsOnlyRunningOrClaimableGoals) {
    // Began two hours ago and ended a minute ago. It is given to an incomplete goal, 90, and a
    // complete one, 91, so completion alone decides which of them stays.
    const std::string past = "\"type\": 1, \"start_date\": " + std::to_string(now() - 7200) + ", \"end_date\": " + std::to_string(now() - 60);
    const std::string running = "\"type\": 1, \"start_date\": " + std::to_string(now() - 60) + ", \"end_date\": " + std::to_string(now() + 3600);
    // Rows 1 to 3 are "Getting started", 4 "Social" (unlocked at level 3, above the player's); 90s have no row.
    goals({goal(2, 30, false), goal(4, 5, false, "\"type\": 1, \"end_date\": " + std::to_string(now() + 3600)), goal(1, 10, true),
           goal(90, 20, false, past), goal(91, 20, true, past), goal(92, 40, false, running), goal(3, 10, false)});
    auto menu = QVGoalsMenu::init();
    menu->show();
    // Taken from the player instead of being written down, so the test does not depend on which
    // goal is picked.
    const auto recommended = localPlayer->recommendedGoal();
    ASSERT_TRUE(recommended);
    EXPECT_EQ(menu->recommendedGoal, recommended);

    std::vector<std::vector<int>> ids;
    for (const auto& section : menu->goalsData) {
        ids.push_back({});
        for (const auto& g : section) ids.back().push_back(g->goalId);
    }
    // The limited goal before its level and the incomplete one past its end are left out; the
    // complete one past its end stays to be claimed. Equal orders keep the player's order.
    std::vector<std::vector<int>> want = {{1, 3, 2}, {91, 92}};
    // Removes the recommended goal from the expected lists wherever it is. If it were goal 2, {1,
    // 3, 2} would become {1, 3}.
    for (auto& s : want) std::erase(s, recommended->goalId);
    // "Social" is absent because goal 4, its one goal here, is left out. Goals without a row share
    // the section titled with a single space.
    EXPECT_EQ(menu->sections, (std::vector<std::string>{"Getting started", " "}));
    // In the first section goals 1 and 3 both have order 10 and keep the order they were given in,
    // and goal 2 follows with 30. In the second, 91 has order 20 and 92 has 40. The section
    // starting at 10 comes before the one starting at 20.
    EXPECT_EQ(ids, want);

    auto& table = *menu->tableView;
    auto& top = *menu->recommendedView;
    EXPECT_EQ(menu->numberOfSections(table), 2);
    EXPECT_EQ(menu->numberOfSections(top), 1);
    EXPECT_EQ(menu->numberOfRowsInSection(top, 0), 1);
    EXPECT_EQ(menu->heightForHeaderInSection(table, 0), 37);
    // One menu object serves both tables and tells them apart by the table passed in; the
    // recommended one has a single row and no header.
    EXPECT_EQ(menu->heightForHeaderInSection(top, 0), 0);
    auto header = std::dynamic_pointer_cast<QVGoalSectionHeader>(menu->viewForHeaderInSection(table, 0));
    ASSERT_TRUE(header && header->headerLabel);
    EXPECT_EQ(header->headerLabel->title(), "GETTING STARTED");
    EXPECT_EQ(menu->titleForHeaderInSection(table, 0), "Getting started");
    EXPECT_EQ(menu->tableView->tag(), QVGoalsMenu::kGoalTableTag);
    EXPECT_EQ(menu->recommendedView->tag(), QVGoalsMenu::kRecommendedTableTag);

    // An incomplete row asks for the goal's details; a complete one is claimed with its button.
    qvRegisterGoalDetailMenu();
    // Gives the id of the goal in an open detail dialog, or 0 when there is none. No goal in this
    // test has the id 0.
    const auto detailShown = [&]() -> std::int32_t {
        for (const auto& d : manager->activeDialogs())
            if (auto m = std::dynamic_pointer_cast<QVGoalDetailMenu>(d); m && m->goal()) return m->goal()->goalId;
        return 0;
    };
    // Index paths are section first, then row: {1, 0} is goal 91, complete, which opens nothing,
    // and {1, 1} is goal 92, still incomplete, which opens its details.
    menu->didSelectRow(table, {1, 0});
    EXPECT_EQ(detailShown(), 0);
    menu->didSelectRow(table, {1, 1});
    EXPECT_NE(detailShown(), 0) << "the incomplete goal in full";

    // Without a recommended goal: the top row hidden, the limited background.
    goals({goal(1, 1, true)});
    // An empty list clears the player's goals, so nothing is left to recommend.
    localPlayer->updateGoals(decode(R"({"goals": {"active_goals": []}})"), 1);
    menu->refreshView();
    EXPECT_FALSE(menu->recommendedGoal);
    // The top table still hands out a cell without a goal, so it must be hidden instead of being
    // left off.
    auto topCell = menu->cellForRow(top, {0, 0});
    EXPECT_TRUE(topCell->isHidden());
    const auto limited = XKConfiguration::configurationNamed("Recommended Background Limited");
    ASSERT_TRUE(limited);
    EXPECT_EQ(menu->recommendedBackground->configuration(), limited);
}

// item_reward_json is itself JSON text inside a string, so it is parsed a second time. The goals
// cover a full reward, plain progress, bad keys and amounts, text that is no object, and no
// reward.
TEST_F(GoalsMenu, ARowShowsProgressOrItsRewardsAndTheLabelOnlyWithSomethingAfterReward) {
    goals({goal(1, 1, true, R"("money_reward": 500, "xp_reward": 100, "item_reward_json": "{\"104\": 3, \"102\": 1}")"),
           goal(2, 2, false, "", 10, 3), goal(3, 3, false, "", 1, 0),
           goal(90, 4, true, R"("item_reward_json": "{\"abc\": 1, \"999\": 4, \"102\": 1e12, \"104\": 2}")"),
           goal(91, 5, true, R"("item_reward_json": "[104, 2]")"), goal(92, 6, true)});
    auto full = cellFor(1);
    ASSERT_TRUE(full->rewardsLabel && full->progressLabel && full->claimRewardButton);
    EXPECT_FALSE(full->rewardsLabel->isHidden());
    EXPECT_FALSE(full->claimRewardButton->isHidden());
    EXPECT_EQ(runTexts(*full->rewardsLabel), (std::vector<std::string>{"REWARD:", "[image]", "x500", "[image]", "x100", " x3 5 minute speed-up"}))
        << "money before experience; only the first item is written";
    // The four are money, experience, item 104 and item 102, although the label writes just the
    // first item, "x3" of 104.
    EXPECT_EQ(full->floatingTextEntries.size(), 4u) << "money, experience and both items rise when claimed";

    auto progress = cellFor(2);
    EXPECT_FALSE(progress->progressLabel->isHidden());
    EXPECT_EQ(progress->progressLabel->title(), "PROGRESS: 3/10");
    EXPECT_TRUE(progress->claimRewardButton->isHidden());
    EXPECT_TRUE(progress->rewardsLabel->isHidden());
    EXPECT_TRUE(cellFor(3)->progressLabel->isHidden()) << "one requirement of one shows no progress";

    // Keys that are no item ids are skipped, quantities saturate.
    auto items = cellFor(90);
    EXPECT_EQ(runTexts(*items->rewardsLabel), (std::vector<std::string>{"REWARD:", " x2147483647 Iron pack"}));
    // Items 102 and 104 give the two entries, while "abc" and 999 give none. The amount 1e12 is
    // cut to 2147483647, the largest 32-bit signed number, and 102 is written because it is the
    // first usable key in the text.
    EXPECT_EQ(items->floatingTextEntries.size(), 2u);
    EXPECT_TRUE(logged("item reward key \"abc\""));
    // A text that is no object, or nothing at all: nothing follows "REWARD:", no label.
    EXPECT_TRUE(cellFor(91)->rewardsLabel->isHidden());
    EXPECT_TRUE(cellFor(92)->rewardsLabel->isHidden());
}

// Goal 1 gives money and an item, goal 3 money alone. The entries therefore differ, and floating
// the wrong goal's reward would be noticed.
TEST_F(GoalsMenu, AClaimSendsOnceAndFloatsTheClaimedGoalEvenWhenTheCellWasRefilled) {
    goals({goal(1, 1, true, R"("money_reward": 500, "item_reward_json": "{\"104\": 1}")"), goal(3, 2, true, R"("money_reward": 7)")});
    auto cell = cellFor(1);
    cell->didTapClaimRewardButton();
    cell->didTapClaimRewardButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"goals.goals claim_reward [1]"}) << "two taps, one request";

    // The reply's goals arrive first and the list puts the next goal in this cell.
    const auto claimedEntries = qvgoals::claimEntries(*playerGoal(1));
    // Goal 1's entries were taken before this line, because from here on the cell holds goal 3
    // while the claim for goal 1 is still open.
    cell->setGoal(playerGoal(3));
    // The reply handlers are called directly, since no server answers in this fixture.
    cell->serviceDidFinishClaimReward();
    ASSERT_EQ(floated.size(), 1u);
    EXPECT_EQ(floated[0]->entries(), claimedEntries);
    EXPECT_EQ(floated[0]->targetView(), cell->claimRewardButton);
    EXPECT_EQ(sounds->played, std::vector<std::string>{"claim_reward.aifc"});
    EXPECT_EQ(delegate->claimed, 1);

    // A refusal floats nothing and leaves the row; the next tap may claim again.
    dropUnsentCommands();
    cell->didTapClaimRewardButton();
    // The error handler ends the pending claim, which is what lets the next tap send again.
    cell->serviceDidFinishClaimRewardWithError("GOAL_NOT_COMPLETE");
    EXPECT_EQ(floated.size(), 1u);
    EXPECT_EQ(delegate->claimed, 1);
    EXPECT_EQ(cell->goal(), playerGoal(3));
    cell->didTapClaimRewardButton();
    // The queue was emptied before the refused claim, so the two are that claim and the one tapped
    // after it.
    EXPECT_EQ(sent().size(), 2u);
}

// Goal 90 ends while its row is on show; goal 91 is complete and had already ended when listed.
// The first must report its end once, the second not at all.
TEST_F(GoalsMenu, ALimitedRowCountsDownAndTellsItsEndOnceWhileAGoalListedPastItsEndTellsNothing) {
    const double end = now() + 100;
    goals({goal(90, 1, false, "\"type\": 1, \"end_date\": " + std::to_string(end)),
           goal(91, 2, true, "\"type\": 1, \"end_date\": " + std::to_string(now() - 10))});
    auto cell = cellFor(90);
    ASSERT_TRUE(cell->limitedTimeLeftLabel);
    // The countdown moves on the pre-render event, so advancing the clock changes nothing on the
    // row until a frame is sent.
    auto frame = [] { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.016)); };
    // Refreshing again does not add listeners.
    cell->refreshView();
    cell->refreshView();
    advance(40);
    frame();
    // 40 of the 100 seconds have passed, which leaves 60, shown as one minute.
    EXPECT_EQ(cell->limitedTimeLeftLabel->title(), "00 : 01 : 00");
    EXPECT_EQ(delegate->expired, 0);
    // Takes the clock to 140 seconds, 40 past the end. Two frames follow, so a row that went on
    // reporting would count 2.
    advance(100);
    frame();
    frame();
    EXPECT_EQ(delegate->expired, 1) << "once, when the goal ends";
    EXPECT_TRUE(cell->callOutLimitedTimeImageView->isHidden());

    auto late = cellFor(91);
    EXPECT_EQ(late->limitedTimeLeftLabel->title(), "COMPLETED!");
    frame();
    EXPECT_EQ(delegate->expired, 1) << "a complete goal past its end is listed to be claimed, not reloaded";
}

// The badge hides itself when no reward is waiting. Of the last three goals, 1 and 3 are complete
// and 2 is not, so it reads "2".
TEST_F(GoalsMenu, TheBadgeCountsUnclaimedRewards) {
    auto badge = QVGoalBadgeView::create();
    // The badge is made without a layout here, so its label has to be given to it before the first
    // refresh.
    badge->setBadgeLabel(XKLabel::create());
    goals({goal(2, 1, false)});
    badge->refreshView();
    EXPECT_TRUE(badge->isHidden());
    goals({goal(1, 1, true), goal(3, 2, true), goal(2, 3, false)});
    badge->refreshView();
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->badgeLabel()->title(), "2");
}

}  // namespace
