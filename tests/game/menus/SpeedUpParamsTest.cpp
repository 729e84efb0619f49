// The speed-up parameters: which lines a timer offers, the request each line sends, the instant
// price, the cancels, guild help, and when the menu they belong to closes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <regex>

#include "../ui/GameUITestSupport.h"
#include "game/data/QVItemStaticObject.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/model/ModelTestSupport.h"
#include "game/records/QVItem.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/coding/XKEncoder.h"

using platform::Value;
using namespace modeltest;

namespace {

// Runs the speed-up parameters over a small model built from JSON and checks what they leave
// behind: the lines they offer, the commands queued in the main dispatch and the dialogs they
// open. The fixture loads one town, three buildings and an army for player 1001 and makes this
// player the local one, so a test sets the owned items and the guild by plain assignment. A test
// then sets the switches, picks an action number, makes parameters and compares the queue before
// and after a call. Where an outcome from the server matters, the test calls the finishing
// callback or applies another model update itself.
class OwningPlayer : public Player {
public:
    std::vector<std::shared_ptr<QVItem>> items() const override { return owned; }
    std::vector<std::shared_ptr<QVItem>> owned;
};

// Hears a completed speed-up, in order with the menu.
class Watcher2 : public XKDialog, public QVSpeedupDelegate {
public:
    // The log is borrowed, not owned, so the vector has to outlive the watcher. Two watchers can
    // share one log, and the name tells their entries apart.
    explicit Watcher2(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
    void speedupCompleted() override { log_->push_back(name_); }

private:
    std::vector<std::string>* log_;
    std::string name_;
};

const std::string kTown = R"({"_explicitType": "QVPlayerTownModel", "town_id": 1, "player_id": "1001", "type": 2, "radius": 2})";

// The extra text goes in just before the closing brace, so it must start with a comma or be empty.
// Empty leaves the building with no state and no timer, which is how a finished action is shown to
// the model.
std::string building(int id, int type, int x, const std::string& extra) {
    return R"({"_explicitType": "QVPlayerBuildingModel", "building_id": )" + std::to_string(id) + R"(, "building_type": )" +
           std::to_string(type) + R"(, "hex_x": )" + std::to_string(x) +
           R"(, "hex_y": 0, "town_id": 1, "player_id": "1001", "upgrade_rank": 1, "current_health": 1000, "max_health": 1000)" + extra +
           "}";
}

class SpeedUpParams : public ModelTest {
protected:
    SpeedUpParams() : ModelTest("speedup_rows.sql") {}
    void SetUp() override {
        ModelTest::SetUp();
        scaffold.setUp(env.loop);
        player = std::make_shared<OwningPlayer>();
        // Guild help is refused for a player with an empty guild, so the fixture starts with one
        // and the refusal test clears it.
        player->guild = "g1";
        QVPlayerCommon::setLocalPlayerCommon(player);
        switches(true, true);
        // 11 an upgrading iron mine, 12 a researching laboratory, 13 a training barracks.
        apply("{\"player_towns\": [" + kTown + "], \"player_buildings\": [" +
                  building(11, 12003, 1, R"(, "state": "upgrading", "delta_time_action_complete": 3601, "time_action_total_time": 7200)") +
                  ", " + building(12, 12002, 2, R"(, "tech_research": {"_explicitType": "QVQueuedTech", "tech_id": 1})") + ", " +
                  building(13, 12001, 3,
                           R"(, "unit_production_queue": [{"_explicitType": "QVUnitQueue", "queue_id": 4, "unit_id": 1, "amount": 10}])") +
                  "]}",
              qvservicetype::kLoadGame);
        army = QVArmyCommon::armyFromModel(record<QVArmyModel>(
            R"({"_explicitType": "army.DeployedArmy", "army_id": 10, "town_id": 1, "player_id": "1001", "behavior": 5,
                "delta_time_to_destination": 600, "delta_total_time_to_destination": 1200, "direction": 0,
                "units": [{"_explicitType": "units.PlayerUnit", "unit_id": 1, "amount": 3}]})"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // army without checking it again.
        ASSERT_TRUE(army);
    }
    // Undoes SetUp in reverse: the dialogs first, then the army, then the model underneath them.
    void TearDown() override {
        scaffold.tearDown();
        army.reset();
        ModelTest::TearDown();
    }
    // Publishes a new properties object on every call, so any property other than these two goes
    // back to its default instead of carrying over. It can be called again in the middle of a
    // test.
    static void switches(bool allied, bool inProgress) {
        auto props = QVSharedGameProperties::create();
        props->enableAlliedSpeedup = allied;
        props->enableInProgressSpeedup = inProgress;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    // The action is set by hand, not read from the building, so a test can ask for one the
    // building is not running. For example, onBuilding(11, 2) makes repair parameters for the mine
    // that is upgrading.
    std::shared_ptr<QVBuildingSpeedUpParams> onBuilding(int id, int action) {
        auto params = QVBuildingSpeedUpParams::initWithBuilding(QVBuilding::buildingForBuildingId(id));
        params->speedupAction = action;
        return params;
    }
    // Each line as "guild", "instant" or the item's id.
    static std::vector<std::string> lines(const std::shared_ptr<QVSpeedUpParams>& params) {
        std::vector<std::string> out;
        // Keeps the order of the slots, which the tests compare too. Any slot that is neither of
        // the two named types is taken for an item and must have its static object.
        for (const auto& slot : QVSpeedUpSlot::slotsForParams(params))
            out.push_back(slot->type == QVSpeedUpSlot::kGuildHelp       ? "guild"
                          : slot->type == QVSpeedUpSlot::kInstantFinish ? "instant"
                                                                        : std::to_string(slot->itemStaticObject->objectID));
        return out;
    }
    // "method params" of every command waiting to be sent, in order.
    static std::vector<std::string> waiting() {
        // Needs the params directly after the method and stops at the first closing bracket, so it
        // suits flat parameter lists only. A command that does not match is left out, and a test
        // would then see it as not sent.
        static const std::regex call(R"re("method":"([a-z_]+)","params":(\[[^\]]*\]))re");
        std::vector<std::string> out;
        for (const auto& dispatch : {ServiceManager::mainDispatch()})
            for (const auto& batch : dispatch->operations())
                for (const auto& c : batch->commands) {
                    const std::string record = XKJsonEncoder::jsonEncodedData(Value(c));
                    std::smatch m;
                    if (std::regex_search(record, m, call)) out.push_back(m[1].str() + " " + m[2].str());
                }
        return out;
    }
    // What the action sent, "" for nothing.
    static std::string sentBy(const std::function<void()>& action) {
        // Earlier commands may still be waiting, so the result comes from comparing counts: with
        // four before and five after, the fifth is returned. If an action sends two, the check
        // fails but the last one is still returned.
        const auto before = waiting().size();
        action();
        const auto after = waiting();
        EXPECT_LE(after.size(), before + 1) << "one request at most";
        return after.size() > before ? after.back() : std::string();
    }
    static std::shared_ptr<QVItemStaticObject> item(int id) { return XKStaticObject::lookupObjectById<QVItemStaticObject>(id); }

    gameuitest::DialogScaffold scaffold;
    std::shared_ptr<OwningPlayer> player;
    std::shared_ptr<QVArmyCommon> army;
};

}  // namespace

TEST_F(SpeedUpParams, TheLinesFollowTheSwitchesTheTimerKindAndTheStore) {
    // An owned item out of the store stays out.
    auto retired = QVItem::create();
    // Three of these are owned, yet 205 is in none of the expected lists below, so offering it
    // from the bag would show up as an extra line.
    retired->itemType = 205;
    retired->quantity = 3;
    player->owned = {retired};
    struct Case {
        const char* name;
        bool allied, inProgress;
        // A function rather than ready-made parameters, so that they are built after the loop has
        // set the switches of that case.
        std::function<std::shared_ptr<QVSpeedUpParams>()> params;
        // The order counts: guild help, then the instant line, then the items. Items are not
        // sorted by id, since 203 comes before 201 and 202.
        std::vector<std::string> lines;
    } cases[] = {
        {"absolute upgrade, both switches", true, true, [&] { return onBuilding(11, 4); }, {"guild", "instant", "203", "201", "202"}},
        {"absolute upgrade, no switches", false, false, [&] { return onBuilding(11, 4); }, {"203", "201", "202"}},
        {"absolute upgrade, in-progress only", false, true, [&] { return onBuilding(11, 4); }, {"instant", "203", "201", "202"}},
        {"percentage research: no instant line", true, true, [&] { return onBuilding(12, 6); }, {"guild", "206"}},
        {"typeless training", true, true, [&] { return onBuilding(13, 5); }, {"guild", "207"}},
        {"repair of a mine: its category only", false, false, [&] { return onBuilding(11, 2); }, {"203"}},
        {"army march", true, true, [&] { return QVArmySpeedUpParams::initWithArmy(army); }, {"guild", "instant", "208"}},
        {"base parameters", true, true, [] { return QVSpeedUpParams::create(); }, {"guild"}},
    };
    for (const auto& c : cases) {
        switches(c.allied, c.inProgress);
        EXPECT_EQ(lines(c.params()), c.lines) << c.name;
    }
}

TEST_F(SpeedUpParams, EachLineSendsItsRequestAndATypelessTimerSendsNothing) {
    auto upgrade = onBuilding(11, 4), research = onBuilding(12, 6), training = onBuilding(13, 5);
    auto march = QVArmySpeedUpParams::initWithArmy(army);
    EXPECT_TRUE(upgrade->isAbsoluteSpeedup());
    EXPECT_TRUE(research->isPercentageSpeedup());
    // This is what typeless means in the cases below: the timer is neither absolute nor
    // percentage.
    EXPECT_FALSE(training->isAbsoluteSpeedup() || training->isPercentageSpeedup());
    EXPECT_TRUE(march->isAbsoluteSpeedup());
    struct Case {
        const char* name;
        std::shared_ptr<QVSpeedUpParams> params;
        int item;  // 0: none
        std::int32_t slot;
        // A speedup carries the timer's type, the action's name, the building or army id and the
        // item id. In place of the item, a building's instant finish sends -1, while an army's
        // sends 0 with the type "none". Guild help sends the action number and the id, so the
        // mine's upgrade gives [4,11] and the march gives [7,10].
        std::string sent;
    } cases[] = {
        {"upgrade item", upgrade, 203, QVSpeedUpSlot::kItem, R"(speedup ["absolute","upgrade",11,203])"},
        {"upgrade instant", upgrade, 0, QVSpeedUpSlot::kInstantFinish, R"(speedup ["absolute","upgrade",11,-1])"},
        {"upgrade guild", upgrade, 0, QVSpeedUpSlot::kGuildHelp, "request_allied_speedup [4,11]"},
        {"research item", research, 206, QVSpeedUpSlot::kItem, R"(speedup ["percentage","research",12,206])"},
        {"research instant", research, 0, QVSpeedUpSlot::kInstantFinish, ""},
        {"research guild", research, 0, QVSpeedUpSlot::kGuildHelp, "request_allied_speedup [6,12]"},
        {"typeless item", training, 207, QVSpeedUpSlot::kItem, ""},
        {"typeless instant", training, 0, QVSpeedUpSlot::kInstantFinish, ""},
        {"typeless guild", training, 0, QVSpeedUpSlot::kGuildHelp, ""},
        {"army item", march, 208, QVSpeedUpSlot::kItem, R"(speedup ["absolute","armytravel",10,208])"},
        {"army instant", march, 0, QVSpeedUpSlot::kInstantFinish, R"(speedup ["none","armytravel",10,0])"},
        {"army guild", march, 0, QVSpeedUpSlot::kGuildHelp, "request_allied_speedup [7,10]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sentBy([&] { c.params->speedupWithItem(c.item ? item(c.item) : nullptr, c.slot); }), c.sent) << c.name;
}

TEST_F(SpeedUpParams, GuildHelpNeedsTheSwitchAndAGuild) {
    auto upgrade = onBuilding(11, 4);
    player->guild.clear();
    EXPECT_EQ(sentBy([&] { upgrade->requestAlliedSpeedup(); }), "");
    auto popup = std::dynamic_pointer_cast<QVErrorPopup>(scaffold.manager->openDialogWithType(QVErrorPopup::staticClassInfo()));
    ASSERT_TRUE(popup) << "the reason is shown";
    EXPECT_EQ(popup->errorString(), "NO_ALLIES_FOR_SPEEDUP_HELP");
    // Clears the first refusal's popup, so that the last check of this test can only see a dialog
    // opened by the second call.
    scaffold.manager->dismissAllDialogsWithAnimations(false);

    player->guild = "g1";
    // With the guild back, the switch alone causes the refusal, and this one is silent. The
    // parameters were made while the switch was on, so it has to be read when help is asked for.
    switches(false, true);
    EXPECT_EQ(sentBy([&] { upgrade->requestAlliedSpeedup(); }), "");
    EXPECT_FALSE(scaffold.manager->areDialogsOpen());
}

TEST_F(SpeedUpParams, InstantMinutesRoundUpAndSaturateAndFillsStayInTheBar) {
    // A started minute counts as a whole one: 61 s gives 2 and 60 s gives 1. The float and double
    // arguments are both tried.
    EXPECT_EQ(qvInstantSpeedupMinutes(61.0f), 2);
    EXPECT_EQ(qvInstantSpeedupMinutes(60.0f), 1);
    EXPECT_EQ(qvInstantSpeedupMinutes(61.0), 2);
    EXPECT_EQ(qvInstantSpeedupMinutes(60.0), 1);
    EXPECT_EQ(qvInstantSpeedupMinutes(0.0), 0);
    // Converting a value this large straight to a 32-bit integer is undefined in C++, so the
    // result has to be capped before the conversion. Infinity is capped the same way, and NaN
    // counts as 0 minutes.
    EXPECT_EQ(qvInstantSpeedupMinutes(1e300), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(qvInstantSpeedupMinutes(std::numeric_limits<float>::infinity()), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(qvInstantSpeedupMinutes(std::nan("")), 0);
    // The price goes by bands of minutes, not by a rate: 1 minute costs 5 and 61 minutes cost 10.
    // Zero minutes fall in no band and cost nothing.
    EXPECT_EQ(qvInstantSpeedupCost(1), 5);
    EXPECT_EQ(qvInstantSpeedupCost(61), 10);
    EXPECT_EQ(qvInstantSpeedupCost(0), 0) << "no band";

    // The arguments are the total and the time left, so this is (7200 - 5400) / 7200 = 0.25.
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(7200, 5400), 0.25f);
    // A total that is zero, negative or NaN cannot be divided by, and the bar is then shown full.
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(-5, 3), 1.0f);
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(std::nan(""), 3), 1.0f);
    // More time left than the total would give (100 - 300) / 100 = -2, which is held at 0. A
    // negative time left would give 1.5, which is held at 1.
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(100, 300), 0.0f);
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(100, -50), 1.0f);
    auto base = QVSpeedUpParams::create();
    EXPECT_FLOAT_EQ(qvSpeedUpProgress(base->timeTotal(), base->timeLeft()), 1.0f);

    auto upgrade = onBuilding(11, 4);
    EXPECT_EQ(qvInstantSpeedupCost(qvInstantSpeedupMinutes(static_cast<float>(upgrade->timeLeft()))), 10) << "3601 s: 61 minutes";
}

TEST_F(SpeedUpParams, CancelsGoAtOnceButTrainingAsksFirstAndNeedsItsEntry) {
    EXPECT_EQ(sentBy([&] { onBuilding(11, 4)->cancelAction(); }), "cancel_upgrade_building [11]");
    EXPECT_EQ(sentBy([&] { onBuilding(12, 6)->cancelAction(); }), "cancel_research [12]");
    EXPECT_EQ(sentBy([&] { QVArmySpeedUpParams::initWithArmy(army)->cancelAction(); }), "send_army_home [10]");

    // Training without its queue entry: no question, nothing sent, no picture or caption.
    auto training = onBuilding(13, 5);
    EXPECT_EQ(sentBy([&] { training->cancelAction(); }), "");
    // Sending nothing is also what happens while a question is open, so this check is what tells
    // the two apart.
    EXPECT_FALSE(scaffold.manager->areDialogsOpen());
    EXPECT_EQ(training->itemImagePath(), "");
    EXPECT_EQ(training->itemLabelText(), "");

    // The parameters do not look the entry up themselves, although building 13 has one in the
    // model. It has queue id 4 and amount 10, which return in the caption, the question and the
    // request.
    training->playerUnit = QVBuilding::buildingForBuildingId(13)->unitProductionQueue().front();
    // The second text is translated to something different from its key, so the dialog's title
    // below shows that it went through the translation.
    translate({{"Training %1$d %2$s", "Training %1$d %2$s"}, {"Are you sure you want to cancel training?", "Cancel training?"}});
    EXPECT_EQ(training->itemLabelText(), "Training 10 Riflemen");
    EXPECT_EQ(sentBy([&] { training->cancelAction(); }), "") << "asked first";
    auto question = std::dynamic_pointer_cast<QVGenericConfirmationDialog>(
        scaffold.manager->openDialogWithType(QVGenericConfirmationDialog::staticClassInfo()));
    ASSERT_TRUE(question);
    EXPECT_EQ(question->params().find("title_text")->stringValue(), "Cancel training?");
    EXPECT_EQ(question->params().find("body_text")->stringValue(), "RIFLEMAN x10");
    EXPECT_EQ(question->params().find("yes_text")->stringValue(), "YES");
    EXPECT_EQ(question->params().find("no_text")->stringValue(), "NO");
    // Answers in the dialog's place. A no sends nothing, and a yes sends the building's id
    // followed by the queue entry's id.
    EXPECT_EQ(sentBy([&] { training->confirmed(false); }), "");
    EXPECT_EQ(sentBy([&] { training->confirmed(true); }), "cancel_units_training [13,4]");
}

TEST_F(SpeedUpParams, TheMenuClosesWhenTheActionEndsAndOtherDelegatesStillHearTheChange) {
    std::vector<std::string> log;
    auto upgrade = onBuilding(11, 4);
    auto menu = std::make_shared<Watcher2>(&log, "menu");
    auto watcher = std::make_shared<Watcher2>(&log, "delegate");
    upgrade->setMenu(menu);
    upgrade->setDelegate(watcher);
    // Called directly in place of a server reply. The menu must hear of it before the delegate,
    // and the shared log records that order.
    upgrade->serviceDidFinishSpeedUpBuilding();
    EXPECT_EQ(log, (std::vector<std::string>{"menu", "delegate"}));

    // Shown only now, because the checks below watch whether a dialog is open.
    menu->show();
    ASSERT_TRUE(scaffold.manager->areDialogsOpen());
    auto other = std::make_shared<Watcher>();
    // Added to the building itself rather than to the parameters, so it counts the same model
    // changes that decide when the menu closes.
    QVBuilding::buildingForBuildingId(11)->addDelegate(other);
    // Still upgrading: the menu stays.
    apply("{\"player_buildings\": [" + building(11, 12003, 1, R"(, "state": "upgrading", "delta_time_action_complete": 60, "time_action_total_time": 7200)") + "]}",
          qvservicetype::kOrdinary);
    EXPECT_TRUE(scaffold.manager->areDialogsOpen());
    EXPECT_EQ(other->buildingChanges, 1);
    // Done: the menu closes while the building tells its delegates, and every one still hears it once.
    apply("{\"player_buildings\": [" + building(11, 12003, 1, "") + "]}", qvservicetype::kOrdinary);
    EXPECT_FALSE(scaffold.manager->areDialogsOpen());
    // Each update must add exactly one: 1 after the first and 2 now. Still 1 would mean that
    // closing the menu during the round made the building pass over this delegate, and 3 that it
    // was told twice.
    EXPECT_EQ(other->buildingChanges, 2);
}
