// The tutorial's engine and overlay: the step file's rules (targets, directions, numbers), the
// pointer's clamps and placements, the resume point, deferred advances, canned replies and their
// order, the input lock, the misses, the finish and its refusal, the start scene's retry.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "game/core/QVGameRestart.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/tutorial/QVTutorial.h"
#include "game/tutorial/QVTutorialViewController.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVViewLookup.h"
#include "kit/ui/XKView.h"
#include "kit/XKSession.h"
#include "kit/coding/XKEncoder.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"
#include "services/XKMockedResponse.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;
using P = platform::ui::Point;

// --- the step file's rules and the pointer's geometry ------------------------------------------------

TEST(TutorialRules, TargetsDirectionsAndNumbersReadAsTheStepFileMeansThem) {
    // "sideways" is a word that names no direction and number is not a string at all. Both cases
    // fall back to code 1 when there is a target, just as a missing direction does.
    const Value left("left"), up("up"), down("down"), sideways("sideways"), number(2);
    struct Row {
        // Null stands for a step without a direction key, which differs from a key with an
        // unusable value.
        const Value* direction;
        bool target;
        std::int32_t code;
    } rows[] = {{&left, true, 0}, {nullptr, true, 1}, {&up, true, 2}, {&down, true, 3}, {&sideways, true, 1}, {&number, true, 1}, {&down, false, 4}};
    // Codes 0 to 3 depend on the direction only while the step has a target. In the last row
    // "down" without a target gives 4, so the target test takes precedence over the word.
    for (const auto& r : rows) EXPECT_EQ(QVTutorial::arrowDirectionCode(r.direction, r.target), r.code);

    using H = std::optional<std::pair<std::int32_t, std::int32_t>>;
    // The text must split into exactly three parts with "MapHex" first. Each number is read
    // leniently: " -2" skips its leading space and "7abc" stops at the letter, giving (-2, 7), but
    // "x" has no digits and fails the whole name. A number too large for 32 bits is held at
    // INT32_MAX instead of wrapping.
    const std::pair<const char*, H> hexes[] = {{"MapHex.1.1", H({1, 1})},      {"MapHex. -2.7abc", H({-2, 7})}, {"MapHex.3.x", std::nullopt},
                                               {"MapHex.1.2.3", std::nullopt}, {"Hex.1.2", std::nullopt},        {"MapHex.1", std::nullopt},
                                               {"MapHex.99999999999.0", H({INT32_MAX, 0})}};
    for (const auto& [text, want] : hexes) EXPECT_EQ(QVTutorial::hexTarget(text), want) << text;

    // Fractions are cut off, not rounded (2.7 gives 2), and 1e12 is held at the 32-bit maximum. A
    // numeric string is not parsed: "3" gives 0, the same as a missing value.
    const Value frac(2.7), huge(1e12), text("3");
    EXPECT_EQ(QVTutorial::integerValue(&frac), 2);
    EXPECT_EQ(QVTutorial::integerValue(&huge), INT32_MAX);
    EXPECT_EQ(QVTutorial::integerValue(&text), 0);
    EXPECT_EQ(QVTutorial::integerValue(nullptr), 0);

    // Old step names are translated to the cell names the views carry now. A name without a
    // translation comes back unchanged, so current names pass through as well.
    EXPECT_EQ(QVTutorial::backwardsCompatibilityArrowTargetMap("Factory"), "QVBuildingStoreCell_Factory_SE");
    EXPECT_EQ(QVTutorial::backwardsCompatibilityArrowTargetMap("Jeep"), "QVTrainUnitsCell_Jeep");
    EXPECT_EQ(QVTutorial::backwardsCompatibilityArrowTargetMap("menu"), "menu");
}

TEST(TutorialPointer, AHexOffScreenShowsTheHandAtTheClampedEdgeAndOnScreenTheArrow) {
    constexpr float w = 480, h = 320;
    struct Row {
        P point;
        bool hand;
        P at;
        // Which way the hand points, as the rows pair it: 0 at the right edge, 1 at the left, 2 at
        // the bottom and 3 at the top.
        std::int32_t direction;
    } rows[] = {
        {{10, 20}, true, {50, 30}, 1},              // both clamps: the x clamp wins
        {{w + 1, 100}, true, {w - 50, 100}, 0},     // just past the right edge
        {{w, 100}, false, {}, 0},                   // on the edge: the arrow
        {{200, 10}, true, {200, 10}, 3},            // above
        {{200, h - 59}, true, {200, h - 75}, 2},    // below
        {{200, 160}, false, {}, 0},
    };
    for (const auto& r : rows) {
        const auto p = QVTutorialViewController::hexPointer(r.point, w, h);
        EXPECT_EQ(p.handShown, r.hand) << r.point.x << "," << r.point.y;
        // With the hand hidden the remaining fields of the row are only filler, so they are not
        // compared.
        if (!r.hand) continue;
        EXPECT_EQ(p.hand, r.at) << r.point.x << "," << r.point.y;
        EXPECT_EQ(p.handDirection, r.direction) << r.point.x << "," << r.point.y;
    }
    // The returned point has its own clamp, separate from the hand's: x goes from 10 to 30 and y
    // from 20 to 30, while the hand for the same hex stands at x = 50.
    EXPECT_EQ(QVTutorialViewController::hexPointer({10, 20}, w, h).point, (P{30, 30}));

    // At t = 0 the bounce is half way: b = 25, c = -25 for a distance of 50.
    const platform::Rect target{100, 200, 40, 20};
    // The target spans x 100 to 140 and y 200 to 220. The arrow starts at the right edge plus the
    // bounce, 140 + 25 = 165, and its height of 60 is centred on the middle, 210 - 30 = 180.
    EXPECT_EQ(QVTutorialArrow::placement(target, 0, 80, 60, 0, 0.4, 50), (P{165, 180}));  // right of it
    // On this side the arrow's own width comes off too: 100 - 80 - 25 = -5. The result may be
    // negative, as placement does not clamp to the screen.
    EXPECT_EQ(QVTutorialArrow::placement(target, 1, 80, 60, 0, 0.4, 50), (P{-5, 180}));   // left of it
    // For the vertical directions the axes swap: x is centred, 120 - 30 = 90, and y is the bottom
    // edge plus the bounce, 220 + 25 = 245.
    EXPECT_EQ(QVTutorialArrow::placement(target, 2, 60, 80, 0, 0.4, 50), (P{90, 245}));   // below it
    EXPECT_EQ(QVTutorialArrow::placement(target, 3, 60, 80, 0, 0.4, 50), (P{90, 95}));    // above it
    // An unknown direction code is placed like 3, above the target.
    EXPECT_EQ(QVTutorialArrow::placement(target, 7, 60, 80, 0, 0.4, 50), (P{90, 95}));

    // The hand's swipe: 0.6 s out of a 0.6 s cycle, mirrored only to the right.
    auto hand = QVTutorialHand::create();
    // The swipe is linear in time. At 0.3 s of 0.6 s the hand has covered half of 130, and
    // direction 0 turns the 65 into -65. At 0.15 s it has covered a quarter, 32.5, which direction
    // 3 applies to y with its sign kept.
    hand->setAnimateDistance(130, 0, 0.6f, 0, 0);
    hand->setDirection(0);
    EXPECT_NEAR(hand->swipeOffset(0.3, nullptr).x, -65, 1e-3);
    hand->setDirection(3);
    EXPECT_NEAR(hand->swipeOffset(0.15, nullptr).y, 32.5, 1e-3);
    // This cycle has a wait of 0.5 s, a swipe of 1 s, a hold of 0.5 s and a last second out of
    // sight. So 0.25 s falls in the wait, with no offset, and 2.5 s lies past 0.5 + 1 + 0.5 = 2,
    // where the offset stays at the full 100 and the hand is reported hidden.
    hand->setAnimateDistance(100, 0.5f, 1, 0.5f, 1);
    bool hidden = false;
    EXPECT_EQ(hand->swipeOffset(0.25, &hidden).y, 0);
    EXPECT_FALSE(hidden);
    EXPECT_EQ(hand->swipeOffset(2.5, &hidden).y, 100);
    EXPECT_TRUE(hidden);
}

// --- the engine over a small game ---------------------------------------------------------------------

class TutorialGame : public mapmenutest::RecordingGame {
public:
    // Fills the inherited members directly, so that the tutorial, which reaches its overlay layer
    // and input blocker through the shared game, works on the very objects the test inspects.
    void useLayers(std::shared_ptr<QVOverlayView> layer, std::shared_ptr<QVBlockingViewController> blocking) {
        tutorialOverlayView_ = std::move(layer);
        blockingViewController_ = std::move(blocking);
    }
};

// Runs a real tutorial over a small game. Step files and canned replies come from an in-memory
// map, frames are dispatched by hand, and commands are read from the dispatch queue instead of a
// server. A test normally adds its views first, calls start() with the step list, then alternates
// requests or events with frame(), since advances take effect only there.
class Tutorial : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Tutorial.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterTutorialClasses();
        layer = QVOverlayView::create({0, 0, 480, 320});
        blocking = QVBlockingViewController::create();
        game = std::make_shared<TutorialGame>();
        game->useLayers(layer, blocking);
        // The layers are set before the game becomes the shared one, so a lookup through the
        // shared instance never meets a game without them.
        QVGameCommon::setSharedInstance(game);
        // The lookup reads the map at the time of the call, so a test can add or replace files
        // after SetUp. A path that is not in the map counts as a missing file. The lambda holds
        // this, which is why TearDown has to remove it.
        XKMockedResponse::setAssetLookup([this](const std::string& path) -> std::optional<std::string> {
            const auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return it->second;
        });
        files["canned/sync_a.json"] = R"({"response": {"success": true, "from": "a"}})";
        files["canned/sync_b.json"] = R"({"response": {"success": true, "from": "b"}})";
        auto& defaults = platform::UserDefaults::standard();
        // The resume point lives in the standard user defaults, which outlast a single test. A
        // leftover pair of keys could make the next tutorial start in the middle.
        defaults.removeObject(QVTutorial::kPlayerKey);
        defaults.removeObject(QVTutorial::kStepKey);
        // sent() lists what is waiting in the queue, so commands left from the set-up would spoil
        // the exact comparisons.
        dropUnsentCommands();
    }
    void TearDown() override {
        // The tutorial goes first, while the lookup, the host hooks and the shared game it works
        // with are still in place.
        tutorial.reset();
        XKMockedResponse::setAssetLookup(nullptr);
        // Tests install hooks that capture their own local variables by reference. They are
        // emptied here, as is the restart handler, so that no later test calls into variables that
        // are gone.
        QVTutorialHost::current() = {};
        qvGameRestartHandler() = {};
        MapMenuTest::TearDown();
    }
    // The step text has to be in the map before the tutorial is created and started. If an earlier
    // tutorial is still held, the new one is built before the assignment releases the old, so a
    // test that needs a clean hand-over resets the member first.
    std::shared_ptr<QVTutorial> start(const std::string& steps) {
        files[QVTutorial::kStepFile] = steps;
        tutorial = QVTutorial::initWithScreenWidth(480, 320);
        tutorial->start();
        return tutorial;
    }
    // Dispatches the pre-render event on which the tutorial carries out pending advances and looks
    // for its target again. Tests that wait for a timer use advance() instead.
    static void frame() { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30)); }
    // Flattens the queued batches into lines such as "profile.profile finish_tutorial []", in
    // queue order and without cancelled batches. Reading removes nothing, so commands pile up over
    // a test until dropUnsentCommands() is called.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Asks the canned replies directly, without sending anything; null means that none matches.
    // The default parameters are an empty array, which is how a command without parameters looks.
    static std::shared_ptr<XKMockedResponse> answering(const std::string& service, const std::string& method, Value params = Value(platform::Array{})) {
        auto cmd = std::make_shared<XKCommand>();
        cmd->serviceName = service;
        cmd->methodName = method;
        cmd->parameters = std::move(params);
        return XKMockedResponse::mockedResponseForCommand(*cmd);
    }
    // The canned files differ only in their "from" field, so this tells which one answered; "none"
    // marks the absence of a reply.
    static std::string from(const std::shared_ptr<XKMockedResponse>& m) { return m ? m->response["from"].stringValue() : "none"; }
    // The step data may not be an array after a bad file, and the index may lie outside it, so
    // both are checked before indexing. The test for a negative index must come before the cast,
    // which would turn -1 into a huge number.
    std::string activeName() const {
        const Value* s = tutorial->tutorialData().isArray() && tutorial->activeTutorialStep() >= 0 &&
                                 static_cast<std::size_t>(tutorial->activeTutorialStep()) < tutorial->tutorialData().array().size()
                             ? &tutorial->tutorialData().array()[static_cast<std::size_t>(tutorial->activeTutorialStep())]
                             : nullptr;
        return s ? (*s)["name"].stringValue() : "(none)";
    }
    // Puts the button into the overlay layer at once, where the tutorial's search by name can find
    // it. Names need not be unique, and the order of adding decides which of two is found first.
    std::shared_ptr<QVButton> button(const std::string& name) {
        auto b = QVButton::create();
        b->setName(name);
        layer->addSubview(b);
        return b;
    }

    // Contents by asset path, for the step file as well as the canned replies.
    std::map<std::string, std::string> files;
    std::shared_ptr<QVOverlayView> layer;
    std::shared_ptr<QVBlockingViewController> blocking;
    std::shared_ptr<TutorialGame> game;
    // Kept as a member so that a test can release the tutorial midway and check what it leaves
    // behind.
    std::shared_ptr<QVTutorial> tutorial;
};

// "a" and "b" carry can_start, the mark of a step that saves itself as the resume point when it
// becomes active; "c" has none.
constexpr const char* kThree = R"([{"name": "a", "can_start": true}, {"name": "b", "can_start": true}, {"name": "c"}])";

TEST_F(Tutorial, StartResumesAtTheSavedStepOfThisPlayerSetUpAgainElseAtTheFirst) {
    const std::string me = XKSession::sharedSession().velmoroUuid();
    struct Row {
        std::optional<std::string> player, step;
        std::string expected;
        bool keysAfter;
    } rows[] = {{std::nullopt, std::nullopt, "a", true},     // nothing saved; "a" saves itself
                {me, std::string("b"), "b", true},           // resumed, and "b" saved again
                {me, std::string("gone"), "a", true},        // a name the file lacks
                {std::string("someone else"), std::string("b"), "a", true}};
    for (const auto& r : rows) {
        auto& defaults = platform::UserDefaults::standard();
        // An unset optional leaves its key absent, so the first row runs as on a fresh install.
        if (r.player) defaults.setObject(QVTutorial::kPlayerKey, Value(*r.player));
        if (r.step) defaults.setObject(QVTutorial::kStepKey, Value(*r.step));
        start(kThree);
        EXPECT_EQ(activeName(), r.expected) << r.step.value_or("-");
        EXPECT_TRUE(tutorial->isActive());
        // Whatever was saved before, the step now active has written its own pair. In the last row
        // this replaces the other player's entry, so the old "b" cannot come back later.
        EXPECT_EQ(defaults.objectForKey(QVTutorial::kPlayerKey).value_or(Value()), Value(me));
        EXPECT_EQ(defaults.objectForKey(QVTutorial::kStepKey).value_or(Value()), Value(r.expected));
        // Released and wiped before the next row, which would otherwise find the pair this one has
        // just saved.
        tutorial.reset();
        defaults.removeObject(QVTutorial::kPlayerKey);
        defaults.removeObject(QVTutorial::kStepKey);
    }
}

TEST_F(Tutorial, AnEmptyOrMalformedFileFinishesAndTellsTheServer) {
    // Three ways to have no steps: an empty list, text that is not JSON, and valid JSON whose top
    // level is an object instead of a list.
    for (const char* file : {"[]", "{not json", R"({"steps": []})"}) {
        // Each round queues its own finish_tutorial; without this the second round would see two.
        dropUnsentCommands();
        start(file);
        EXPECT_FALSE(tutorial->isActive()) << file;
        EXPECT_EQ(sent(), std::vector<std::string>{"profile.profile finish_tutorial []"}) << file;
        EXPECT_TRUE(layer->subviews().empty()) << "the overlay went with it";
    }
}

TEST_F(Tutorial, AdvancesWaitForTheNextFrameAndTheLastRequestWins) {
    start(R"([{"name": "a"}, {"name": "b"}, {"name": "c"}, {"name": "d"}])");
    ASSERT_EQ(activeName(), "a");
    tutorial->advanceStep();
    // There is one pending request, not a queue: the jump to "c" replaces the plain advance to
    // "b". Carrying out both would not end on the same step by the same path.
    tutorial->advanceToStepNamed("c");
    EXPECT_EQ(activeName(), "a") << "nothing before the frame";
    frame();
    EXPECT_EQ(activeName(), "c");
    frame();
    EXPECT_EQ(activeName(), "c") << "one advance per request";
    // A jump to a name that lies only behind ends the tutorial.
    tutorial->advanceToStepNamed("a");
    // The search for a name runs forward from the active step. From "c" only "d" lies ahead, so
    // "a" is not found and the tutorial finishes instead of going back.
    frame();
    EXPECT_FALSE(tutorial->isActive());
    EXPECT_EQ(sent(), std::vector<std::string>{"profile.profile finish_tutorial []"});
}

TEST_F(Tutorial, GlobalRepliesStayInForceAndAnswerBeforeAStepsOwnUntilAnEmptyListClearsThem) {
    start(R"([
      {"name": "s0", "global_mocked_responses": [{"call": "players.players.sync", "params": "any", "file": "canned/sync_a.json"},
                                                 {"call": "iap.purchase.redeem_ios", "params": "any", "file": "canned/sync_a.json"}]},
      {"name": "s1", "step_specific_mocked_responses": [{"call": "players.players.sync", "params": "any", "file": "canned/sync_b.json"},
                                                        {"call": "towns.towns.get", "params": [4], "file": "canned/sync_b.json"},
                                                        {"call": "towns.towns.list", "params": 7, "file": "canned/sync_b.json"}]},
      {"name": "s2"}, {"name": "s3"}, {"name": "s4"}, {"name": "s5"},
      {"name": "s6", "global_mocked_responses": []},
      {"name": "s7"}])");
    EXPECT_EQ(from(answering("players.players", "sync")), "a");
    // The step file lists this call with "any" parameters, yet no reply is given: the refusal
    // depends on the call itself, not on a failed match.
    EXPECT_EQ(answering("iap.purchase", "redeem_ios"), nullptr) << "a canned redemption is refused";
    tutorial->advanceStep();
    frame();
    EXPECT_EQ(from(answering("players.players", "sync")), "a") << "the global one answers first";
    EXPECT_EQ(from(answering("towns.towns", "get", Value(platform::Array{Value(4)}))), "b");
    EXPECT_EQ(answering("towns.towns", "get", Value(platform::Array{Value(5)})), nullptr) << "parameters match exactly";
    EXPECT_EQ(from(answering("towns.towns", "list")), "b") << "other params: commands without parameters";
    EXPECT_EQ(answering("towns.towns", "list", Value(platform::Array{Value(7)})), nullptr);
    // From "s1" four advances lead to "s5". The steps between have no global list, and a missing
    // list leaves the replies alone; only the empty list of "s6" clears them.
    for (int i = 0; i < 4; ++i) {
        tutorial->advanceStep();
        frame();
    }
    EXPECT_EQ(activeName(), "s5");
    EXPECT_EQ(from(answering("players.players", "sync")), "a") << "five steps on";
    EXPECT_EQ(answering("towns.towns", "get", Value(platform::Array{Value(4)})), nullptr) << "the step's own went with it";
    tutorial->advanceStep();
    frame();
    EXPECT_EQ(answering("players.players", "sync"), nullptr);
    // Released mid-tutorial (a restart): nothing canned is left answering, no timer waits.
    tutorial->advanceToStepNamed("s0");
    // Released with a jump still pending and before any frame, so the request dies with the
    // tutorial.
    tutorial.reset();
    start(R"([{"name": "t", "global_mocked_responses": [{"call": "players.players.sync", "params": "any", "file": "canned/sync_a.json"}],
               "uplink_timer": {"action": "start", "delta": 2.7, "mocked_responses": []}}])");
    ASSERT_TRUE(tutorial->uplinkTimer());
    EXPECT_NEAR(tutorial->uplinkTimer()->totalDuration(), 2.0, 1e-6) << "whole seconds of \"delta\"";
    // A weak pointer, so the test itself does not keep the timer alive. Three seconds exceed its
    // duration of two, so a timer still held elsewhere would have had its chance to run.
    const std::weak_ptr<QVTimer> timer = tutorial->uplinkTimer();
    tutorial.reset();
    EXPECT_EQ(answering("players.players", "sync"), nullptr);
    advance(3);
    EXPECT_TRUE(timer.expired());
}

TEST_F(Tutorial, OnlyThePointedControlSkipAndDoneActWhileItRunsAndAllActAfterwards) {
    // The buttons exist before the start because the first step looks up its target and sets the
    // lock at once. "Skip" and "TutorialEnabledButton" are exempt by name.
    auto go = button("go"), other = button("other"), skip = button("Skip"), done = button("TutorialEnabledButton");
    start(R"([{"name": "a", "arrow_target": "go", "message": {"text": "x"}}, {"name": "b", "arrow_target": "MapHex.2.2"}])");
    ASSERT_EQ(tutorial->tutorialViewController()->arrowTarget(), go);
    EXPECT_TRUE(go->isEnabled());
    EXPECT_FALSE(other->isEnabled());
    EXPECT_TRUE(skip->isEnabled());
    EXPECT_TRUE(done->isEnabled());
    // The pointed button's action completes the step, on the next frame.
    platform::NotificationCenter::defaultCenter().post(kXKButtonDidSendActionToTarget, go);
    EXPECT_EQ(activeName(), "a");
    frame();
    EXPECT_EQ(activeName(), "b");
    // The lock is worked out anew for each step, so the previous target loses its exemption. Taps
    // on the map are checked separately, by the hex's coordinates.
    EXPECT_FALSE(go->isEnabled()) << "a hex step locks every control";
    EXPECT_TRUE(tutorial->allowedToTapHex(2, 2));
    EXPECT_FALSE(tutorial->allowedToTapHex(2, 3));
    tutorial->finishTutorial();
    for (const auto& b : {go, other, skip, done}) EXPECT_TRUE(b->isEnabled()) << b->name();
}

TEST_F(Tutorial, TheEleventhMissAlertsAndFinishesButMissesWaitWhileBlockedOrSwitching) {
    start(R"([{"name": "a", "arrow_target": "nowhere"}, {"name": "b"}])");
    auto controller = tutorial->tutorialViewController();
    EXPECT_EQ(controller->failedFindArrowTargetCount(), 1) << "looked up at once";
    // Neither a blocked screen nor a pending scene switch counts as a miss, so the 40 frames below
    // leave the count at 1. Nine free frames then bring it to 10, still tolerated, and the next
    // one to 11, which finishes the tutorial.
    blocking->block();
    for (int i = 0; i < 20; ++i) frame();
    blocking->unblock();
    bool switching = true;
    // The hook reads the local by reference, so changing the variable below is enough to end the
    // switch.
    QVTutorialHost::current().sceneSwitchPending = [&] { return switching; };
    for (int i = 0; i < 20; ++i) frame();
    EXPECT_TRUE(tutorial->isActive());
    EXPECT_EQ(controller->failedFindArrowTargetCount(), 1);
    switching = false;
    for (int i = 0; i < 9; ++i) frame();
    EXPECT_TRUE(tutorial->isActive()) << "ten misses";
    frame();
    EXPECT_FALSE(tutorial->isActive()) << "the eleventh";
    EXPECT_EQ(sent(), std::vector<std::string>{"profile.profile finish_tutorial []"});
}

TEST_F(Tutorial, AnEarlierStepsCompletionEventAlsoAdvancesALaterStep) {
    start(R"([{"name": "a", "skip_step_condition": "FIRST"}, {"name": "b", "skip_step_condition": "SECOND"}, {"name": "c"}, {"name": "d"}])");
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create("FIRST"));
    frame();
    ASSERT_EQ(activeName(), "b");
    // Step "b" waits for "SECOND", which is never sent here. "FIRST" still advances it, because a
    // step's listener is not dropped when the step ends.
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create("FIRST"));
    frame();
    EXPECT_EQ(activeName(), "c");
}

TEST_F(Tutorial, ASliderTargetCompletesOnlyAtExactlyItsValue) {
    auto slider = QVSlider::create();
    slider->setSlider(QVUISlider::create());
    slider->setName("amount");
    slider->setMinimumValue(0);
    slider->setMaximumValue(1);
    layer->addSubview(slider);
    auto other = QVSlider::create();
    other->setSlider(QVUISlider::create());
    other->setName("other");
    other->setMaximumValue(1);
    layer->addSubview(other);
    start(R"([{"name": "a", "arrow_target": "amount", "slider_target": 0.5}, {"name": "b"}])");
    ASSERT_EQ(tutorial->tutorialViewController()->arrowTarget(), slider);
    // The value is compared for equality, with no tolerance, so 0.49 does nothing. The wanted 0.5
    // has an exact binary form, so float and double agree on it.
    slider->setValue(0.49f);
    slider->slider()->sendActionsForControlEvents(platform::ui::kControlEventTouchUpInside);
    frame();
    EXPECT_EQ(activeName(), "a");
    // Another slider reaching the value completes it too (the game's sliders tell the tutorial).
    other->setValue(0.5f);
    // Reports the end of the input directly, where the first slider went through its inner
    // control's touch event. Only the value is tested, not which slider it came from.
    other->sliderUserInputDone();
    frame();
    EXPECT_EQ(activeName(), "b");
}

TEST_F(Tutorial, ARefusedFinishRestartsTheGameOnceItsErrorPopupHasClosed) {
    int restarts = 0;
    qvGameRestartHandler() = [&] { ++restarts; };
    start(kThree);
    tutorial->finishTutorial();
    // The popup is open before the refusal arrives, so the restart has something to wait for. Five
    // frames pass without one; after the popup is dismissed, two frames bring exactly one.
    auto popup = QVErrorPopup::createWithErrorString("UNKNOWN");
    popup->show();
    tutorial->serviceDidFinishFinishTutorialWithError("NOT_ALLOWED");
    for (int i = 0; i < 5; ++i) frame();
    EXPECT_EQ(restarts, 0);
    manager->dismissAllDialogsWithAnimations(false);
    frame();
    frame();
    EXPECT_EQ(restarts, 1);
}

TEST_F(Tutorial, TheStartScenesFailedSyncIsSentAgainFiveSecondsLater) {
    // The scene gets its tutorial through this static hook. The fixture does not reset it, so the
    // test empties it itself at the end.
    QVStartTutorialScene::tutorialSource() = [this] { return tutorial; };
    auto scene = QVStartTutorialScene::create();
    scene->initWithWidth(480, 320, Value());
    EXPECT_EQ(sent(), std::vector<std::string>{"players.players sync []"});
    // Removes the first sync from the queue, so that whatever sent() lists afterwards is the
    // repeat.
    dropUnsentCommands();
    scene->serviceDidFinishPlayerSyncWithError("TIMEOUT");
    // 4.9 s is just short of the delay, and the further 0.2 s makes 5.1, just past it.
    advance(4.9);
    EXPECT_TRUE(sent().empty());
    advance(0.2);
    EXPECT_EQ(sent(), std::vector<std::string>{"players.players sync []"});
    QVStartTutorialScene::tutorialSource() = {};
}

TEST_F(Tutorial, AViewIsFoundByItsNameUnderANamedParentAndDumpedByName) {
    auto panel = XKView::create();
    panel->setName("panel");
    auto inside = button("go");
    // button() has already put it into the layer; it is taken out so that the panel is its only
    // parent and "go" lies one level deeper there.
    inside->removeFromSuperview();
    panel->addSubview(inside);
    // Added before the panel, so the layer's first subview is this one and the plain search stops
    // here. Swapping the two additions would change the result.
    auto loose = button("go");
    layer->addSubview(panel);
    auto dotted = button("a.b.c");
    EXPECT_EQ(qvFindTopmostViewNamed("go"), loose) << "depth first: the earlier subview";
    EXPECT_EQ(qvFindTopmostViewNamed("go", std::string("panel")), inside);
    EXPECT_EQ(qvFindTopmostViewNamed("go", std::string("nothing")), nullptr);
    // The overlay's rule: one full stop names a parent, two are part of the name.
    start(R"([{"name": "s", "arrow_target": "panel.go"}, {"name": "t", "arrow_target": "a.b.c"}])");
    EXPECT_EQ(tutorial->tutorialViewController()->arrowTarget(), inside);
    tutorial->advanceStep();
    frame();
    EXPECT_EQ(tutorial->tutorialViewController()->arrowTarget(), dotted);
    auto top = XKView::create(), child = XKView::create();
    top->setName("top");
    child->setName("child");
    top->addSubview(child);
    child->addSubview(platform::ui::View::create());
    // Each level indents by four spaces, so starting at level 1 gives 4, 8 and 12. A view without
    // a name is printed as (unnamed), without quotes.
    EXPECT_EQ(qvPrintViewsAtLevel(*top, 1), "    \"top\"\n        \"child\"\n            (unnamed)\n");
}

TEST_F(Tutorial, MessagesTimersAndThePointerFollowTheStepAndTheMapAndTheFinishDropsTheResumePoint) {
    // The faulty values are deliberate: a location needs three elements, and a reply list that is
    // not an array counts as empty without keeping the timer from starting.
    start(R"([
      {"name": "a", "can_start": true, "arrow_target": "MapHex.0.0", "message": {"text": "hi", "location": ["bottom right", 7]},
       "uplink_timer": {"action": "start", "delta": 5, "mocked_responses": "not a list"}},
      {"name": "b", "message": {"text": "there", "location": ["top right", -10, 12]}, "uplink_timer": {"action": "stop"}},
      {"name": "c"}])");
    auto controller = tutorial->tutorialViewController();
    const auto box = controller->messageBox->location();
    EXPECT_EQ(box.anchor.x, 0);
    EXPECT_EQ(box.anchor.y, 0);
    EXPECT_EQ(box.offset.horizontal, 0) << "a location of two elements: top left, no offset";
    EXPECT_TRUE(tutorial->uplinkTimer());
    EXPECT_TRUE(tutorial->uplinkMockedResponses().empty());
    // While the start scene shows (no map) neither arrow nor hand is drawn, the step set up all the same.
    bool world = false;
    QVTutorialHost::current().worldShown = [&] { return world; };
    frame();
    EXPECT_TRUE(controller->arrow->isHidden());
    EXPECT_TRUE(controller->hand->isHidden());
    world = true;
    frame();
    // Whether the arrow or the hand appears depends on where the hex lies on the screen, so the
    // test asks only that one of them is visible.
    EXPECT_FALSE(controller->arrow->isHidden() && controller->hand->isHidden()) << "the map is up: the pointer shows";

    tutorial->advanceStep();
    frame();
    EXPECT_FALSE(tutorial->uplinkTimer()) << "another action only stops the timer";
    EXPECT_EQ(controller->messageBox->location().anchor.x, 1);
    EXPECT_EQ(controller->messageBox->location().offset.horizontal, -10);
    EXPECT_FALSE(controller->view()->isHidden());
    tutorial->advanceStep();
    frame();
    EXPECT_TRUE(controller->view()->isHidden()) << "no message: the overlay hides";
    // Hidden is not enough for a step without a message: the overlay also gives up touches, so it
    // cannot take them from the game below.
    EXPECT_FALSE(controller->view()->isUserInteractionEnabled());

    auto& defaults = platform::UserDefaults::standard();
    // Makes sure there is something to drop. The key comes from "a", and the later steps without
    // can_start left it in place; only the server's acceptance of the finish removes it.
    ASSERT_TRUE(defaults.objectForKey(QVTutorial::kStepKey));
    tutorial->serviceDidFinishTutorial();
    EXPECT_FALSE(defaults.objectForKey(QVTutorial::kStepKey));
    EXPECT_FALSE(defaults.objectForKey(QVTutorial::kPlayerKey));
}

TEST_F(Tutorial, TheIntroAndOutroEventsShowTheirMenus) {
    start(kThree);
    // The menus are opened by the events themselves, whatever step is active; here the tutorial
    // stays on "a" throughout.
    for (const auto& [event, config] : {std::pair{"OPEN_TUTORIAL_INTRO", "Start Tutorial Dialog"}, {"OPEN_TUTORIAL_OUTRO", "Tutorial Outro"}}) {
        QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(event));
        std::shared_ptr<QVGenericMenu> menu;
        for (const auto& d : manager->activeDialogs())
            if (auto m = std::dynamic_pointer_cast<QVGenericMenu>(d)) menu = m;
        ASSERT_TRUE(menu) << event;
        EXPECT_EQ(menu->defaultConfigurationName(), config);
        // Closed before the next round, so that the search among the active dialogs meets only the
        // menu its own event opened.
        manager->dismissAllDialogsWithAnimations(false);
    }
}

}  // namespace
