// The goals' show-me pointer on its own: the map choices, the arrow's screen bounds and side, the
// pointer's life from a hex or a named view to the press that ends it, and what a goal's type does.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/goals/QVGoalShowMe.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/model/QVGoal.h"
#include "game/model/QVTown.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVViewLookup.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKView.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "support/TestPaths.h"

namespace {

using qvgoalshowme::Building;
using qvgoalshowme::Tile;
using Hex = std::optional<QVHexCoord>;

// A hex that chooseEmptyTownHex accepts: owned, inside the bounds, without a building and on
// terrain 0. Resource 0 means plain ground, another value a patch of that type. The values are
// positional, so they have to follow the order of Tile's fields.
Tile emptyTile(int x, int y, int resource = 0) { return {{x, y}, resource, true, true, false, 0}; }

// The choice prefers a patch of the wanted type in any town over plain ground met earlier. Wanting
// type 2, the plain hex (5, 5) of the first town loses to the patch (7, 7) of the second. Without
// such a patch the first plain hex is taken, and a patch of another type is not used as a
// substitute.
TEST(GoalShowMeChoices, EmptyHexesAreOwnedOpenGroundWithoutABuildingThePatchOfTheTypeFirst) {
    auto built = emptyTile(1, 0), rough = emptyTile(2, 0), foreign = emptyTile(3, 0), outside = emptyTile(4, 0);
    built.hasBuilding = true;
    rough.terrain = 3;
    foreign.ownedByActivePlayer = false;
    outside.insideBounds = false;
    // Each of these hexes fails on a single field, so a check that gets lost makes one of them the
    // answer in the first case.
    const std::vector<Tile> unusable = {built, rough, foreign, outside};
    struct Case {
        const char* what;
        // The outer list is the order of the towns, the inner one the order of hexes within a
        // town. Both orders decide the result.
        std::vector<std::vector<Tile>> towns;
        std::int32_t resource;
        Hex chosen;
    } cases[] = {
        {"nothing but unusable hexes", {unusable}, 0, std::nullopt},
        {"the first plain hex, town by town", {unusable, {emptyTile(5, 5), emptyTile(6, 6)}}, 0, QVHexCoord{5, 5}},
        {"a patch of the type before any plain hex", {{emptyTile(5, 5)}, {emptyTile(7, 7, 2)}}, 2, QVHexCoord{7, 7}},
        {"a plain hex when no patch of the type is free", {{emptyTile(7, 7, 3), emptyTile(5, 5)}}, 2, QVHexCoord{5, 5}},
        {"a patch of another type is never plain", {{emptyTile(7, 7, 3)}}, 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(qvgoalshowme::chooseEmptyTownHex(c.towns, c.resource), c.chosen) << c.what;
}

// The rank is a ceiling. The exact rank is looked for through the towns before a lower one is
// accepted: for rank 3, a rank 2 building in the first town loses to a rank 3 building in the
// second. Ranks 4 and 5 do not qualify, even when nothing else is there.
TEST(GoalShowMeChoices, ABuildingAtTheRankFirstThenBelowItHighestPatchFirst) {
    // The x coordinate serves as the building's identity in the expected result. Patch level and
    // the busy flag default to values that do not affect the choice.
    const auto b = [](int x, int type, int rank, int patch = 0, bool busy = false) {
        Building f;
        f.hex = {x, 0};
        f.buildingType = type;
        f.upgradeRank = rank;
        f.patchLevel = patch;
        f.actionInProgress = busy;
        return f;
    };
    struct Case {
        const char* what;
        std::vector<std::vector<Building>> towns;
        std::int32_t type, rank;
        Hex chosen;
    } cases[] = {
        {"only higher ranks fail", {{b(1, 7, 4), b(2, 7, 5)}}, 7, 3, std::nullopt},
        {"a lower rank is taken", {{b(1, 7, 4), b(2, 7, 2)}}, 7, 3, QVHexCoord{2, 0}},
        {"the rank itself in a later town wins over a lower one before it", {{b(1, 7, 2)}, {b(2, 7, 3)}}, 7, 3, QVHexCoord{2, 0}},
        {"type 0 takes any type", {{b(1, 9, 3)}}, 0, 3, QVHexCoord{1, 0}},
        {"another type is not taken", {{b(1, 9, 3)}}, 7, 3, std::nullopt},
        {"a building at work is skipped", {{b(1, 7, 3, 0, true), b(2, 7, 3)}}, 7, 3, QVHexCoord{2, 0}},
        {"the higher patch first within a town", {{b(1, 7, 3, 1), b(2, 7, 3, 4)}}, 7, 3, QVHexCoord{2, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(qvgoalshowme::chooseBuilding(c.towns, c.type, c.rank), c.chosen) << c.what;
}

// The list is walked in order and the best factory so far is kept. An idle home factory stays once
// found, while an idle one elsewhere gives way to a later idle one. Busy factories compete by free
// slots only while no idle one is known: slots 1, 4, 4 choose the second, since a tie keeps the
// earlier one.
TEST(GoalShowMeChoices, AnIdleFactoryWinsUnlessAnIdleHomeFactoryCameFirst) {
    // The default rank equals the 3 that the loop below asks for, so a case sets a rank only to
    // fall under it. Rank 2 is refused even for an idle factory at home.
    const auto f = [](int x, bool idle, bool home, int rank = 3, int slots = 0) {
        Building b;
        b.hex = {x, 0};
        b.idle = idle;
        b.inHomeTown = home;
        b.upgradeRank = rank;
        b.freeUnitSlots = slots;
        return b;
    };
    struct Case {
        const char* what;
        std::vector<Building> factories;
        Hex chosen;
    } cases[] = {
        {"none", {}, std::nullopt},
        {"below the rank never", {f(1, true, true, 2)}, std::nullopt},
        {"a busy one when nothing else", {f(1, false, true)}, QVHexCoord{1, 0}},
        {"an idle one elsewhere over a busy home one found first", {f(1, false, true), f(2, true, false)}, QVHexCoord{2, 0}},
        {"an idle home one stays over idle ones after it", {f(1, true, true), f(2, true, false), f(3, true, true)}, QVHexCoord{1, 0}},
        {"a later idle one replaces an idle one elsewhere", {f(1, true, false), f(2, true, false)}, QVHexCoord{2, 0}},
        {"between busy ones the most free slots", {f(1, false, true, 3, 1), f(2, false, false, 3, 4), f(3, false, false, 3, 4)}, QVHexCoord{2, 0}},
        {"a busy one never replaces an idle one", {f(1, true, false), f(2, false, true, 3, 9)}, QVHexCoord{1, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(qvgoalshowme::chooseIdleFactory(c.factories, 3), c.chosen) << c.what;
}

TEST(GoalShowMeChoices, TheArrowsScreenBoundsItsSideAndTheWayFromTheCentre) {
    const float w = 480, h = 320;
    // The limits come in pairs, the last position that still shows the arrow and the first that
    // hides it. With a height of 320, y = 350 is shown and 351 is not; at the top -40 is shown and
    // -41 is not. The left limit is 30 and the right one is the width itself.
    struct Case {
        double x, y;
        bool shown;
    } points[] = {{100, h + 20, true}, {100, h + 30, true}, {100, h + 31, false}, {100, -40, true}, {100, -41, false},
                  {30, 100, true},     {29, 100, false},    {w, 100, true},       {w + 1, 100, false}};
    for (const auto& p : points) EXPECT_EQ(qvgoalshowme::hexArrowShown({p.x, p.y}, w, h), p.shown) << p.x << "," << p.y;

    // The first argument is the middle of the pointer's view, the second the middle of the entry.
    // An entry exactly in the middle counts as lying on the right, as the third check shows.
    EXPECT_EQ(qvgoalshowme::sideDirection(240, 100), 1) << "an entry left of the middle: the arrow on its right, pointing left";
    EXPECT_EQ(qvgoalshowme::sideDirection(240, 300), 2);
    EXPECT_EQ(qvgoalshowme::sideDirection(240, 240), 2);

    // Placement beside a 100 x 40 target at (200, 100) of a 20 x 10 arrow, at the bounce's middle.
    const platform::Rect r{200, 100, 100, 40};
    // Traced for the 20 x 10 arrow with a gap of 5: direction 1 gives x = 200 + 100 + 5 = 305,
    // direction 2 gives 200 - 20 - 5 = 175, and both centre y at 100 + (40 - 10) / 2 = 115.
    // Direction 3 goes below at 100 + 40 + 5 = 145 and 4 above at 100 - 10 - 5 = 85. Direction 0
    // is placed like 4.
    struct Place {
        std::int32_t direction;
        double x, y;
    } places[] = {{1, 305, 115}, {2, 175, 115}, {3, 240, 145}, {4, 240, 85}, {0, 240, 85}};
    for (const auto& p : places) {
        const auto at = QVGoalShowMeArrow::placement(r, p.direction, 20, 10, 0, 0.4, 10);
        EXPECT_DOUBLE_EQ(at.x, p.x) << p.direction;
        EXPECT_DOUBLE_EQ(at.y, p.y) << p.direction;
    }

    // A home town at the centre gives no direction to follow, so the result stays at the centre.
    // Otherwise the direction is kept and the distance becomes the second argument: (100, 0) with
    // 30 gives (30, 0).
    EXPECT_EQ(qvgoalshowme::hexTowardsHome({0, 0}, 50), (QVHexCoord{0, 0})) << "a home town at the centre";
    EXPECT_EQ(qvgoalshowme::hexTowardsHome({100, 0}, 30), (QVHexCoord{30, 0}));
    EXPECT_EQ(qvgoalshowme::hexTowardsHome({0, -100}, 30), (QVHexCoord{0, -30}));
}

// --- the pointer ------------------------------------------------------------------------------------

class CameraGame : public mapmenutest::RecordingGame {
public:
    // Fills the inherited camera_, which the tests read back through game->camera().
    void useCamera(std::shared_ptr<QVCamera> c) { camera_ = std::move(c); }
};

// The pointer is tested without a window or a running frame loop. Named views hang under hudView,
// the pointer's view lies beside it in the same parent, and frame() sends the event on which the
// arrow is placed. Hints arrive as alert events and are collected in alerts. Several global hooks
// point into the fixture while a test runs, and TearDown takes them out again.
class GoalShowMePointer : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"GoalShowMe.json", "GameDialogs.json", "WidgetsButtons.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        // Camera, HUD view, manager and pointer share the size 480 x 320. The expected sides and
        // screen limits in the tests rest on it, so a change here has to be made in each of them.
        game->useCamera(QVCamera::initWithScreenWidth(480, 320));
        QVGameCommon::setSharedInstance(game);
        hudView->setFrameDirect({0, 0, 480, 320});
        parent->addSubview(hudView);
        QVUtilsCommon::Hooks hooks;
        // Dismisses without animation, so a dialog is already closed when the call returns and a
        // test can check isOpen() at once.
        hooks.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false); };
        QVUtilsCommon::setHooks(hooks);
        // Offers hudView as the HUD's view, which is how the views added by namedView() can be
        // found by name.
        qvHUDViewSource() = [this] { return std::static_pointer_cast<platform::ui::View>(hudView); };
        QVGoalShowMeHost::current().worldShown = [] { return true; };
        showMe = QVGoalShowMeManager::initWithScreenWidth(480, 320);
        pointer = showMe->goalShowMeViewController();
        parent->addSubview(pointer->view());
        pointer->view()->setFrame({0, 0, 480, 320});
        // Keeps the alerts in the order they were sent, so a test can check that no hint came as
        // well as what a hint said.
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto a = std::dynamic_pointer_cast<QVAlertEvent>(e)) alerts.push_back(a);
            },
            alertToken, QVAlertEvent::kType);
    }
    void TearDown() override {
        // The view source and worldShown are global and outlive the fixture. The source captures
        // this, so it must be gone before hudView is destroyed.
        qvHUDViewSource() = nullptr;
        QVUtilsCommon::setHooks({});
        hudView->removeFromSuperview();
        QVGoalShowMeHost::current().worldShown = nullptr;
        pointer->view()->removeFromSuperview();
        MapMenuTest::TearDown();
    }
    // Stands in for one drawn frame of a thirtieth of a second. After pointing at something, a
    // test calls it before it looks at the arrow.
    void frame() { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30)); }
    std::shared_ptr<XKView> namedView(const std::string& name, platform::Rect frame) {
        auto v = XKView::create();
        v->setName(name);
        hudView->addSubview(v);
        // Set after the view has its parent and checked right away, because the arrow's side is
        // derived from this frame.
        v->setFrameDirect(frame);
        EXPECT_EQ(v->frame(), frame) << name;
        return v;
    }
    // Only the id is set. What the goal asks for is looked up by that id, so 4242 finds no row and
    // counts as type 0.
    static std::shared_ptr<QVGoal> goal(std::int32_t id) {
        auto g = QVGoal::create();
        g->goalId = id;
        return g;
    }

    std::shared_ptr<CameraGame> game = std::make_shared<CameraGame>();
    std::shared_ptr<XKView> hudView = XKView::create();
    std::shared_ptr<QVGoalShowMeManager> showMe;
    std::shared_ptr<QVGoalShowMeViewController> pointer;
    std::shared_ptr<int> alertToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVAlertEvent>> alerts;
};

TEST_F(GoalShowMePointer, AHexGetsTheArrowAboveItUntilAButtonIsAboutToActOrTheMapIsTapped) {
    const auto camera = game->camera();
    ASSERT_TRUE(pointer->arrow);
    const QVHexCoord hex{3, -2};
    // Worked out anew on each call, because the result changes whenever the camera moves.
    const auto at = [&] {
        const auto world = qv_hex_to_world_pixels(hex.x, hex.y);
        return camera->worldToScreenPos({world.x, world.y});
    };
    // The camera is moved in plane points, while worldToScreenPos above takes world pixels. The
    // two conversions must not be swapped, or the hex would not lie where the camera looks.
    const auto plane = qv_hex_to_world_point(hex.x, hex.y);
    camera->moveCamera({plane.x, plane.y});
    // The second round also shows that the pointer can be used again after it was ended once.
    for (const char* ender : {"button", "tile"}) {
        pointer->pointToHex(hex, QVGoalShowMeManager::kMapDirection);
        frame();
        ASSERT_FALSE(pointer->arrow->isHidden()) << ender;
        EXPECT_EQ(pointer->arrow->direction, 4);
        const auto f = pointer->arrow->frame();
        const auto p = at();
        EXPECT_NEAR(f.x + f.width / 2, p.x, 0.5) << "centred over the hex";
        EXPECT_LE(f.y + f.height, p.y + 0.5) << "above it, pointing down";
        if (std::string(ender) == "button") {
            // This is the notification sent before the button acts, so the arrow is already gone
            // when the action runs.
            platform::NotificationCenter::defaultCenter().post(kXKButtonWillSendActionToTarget, XKView::create());
        } else {
            // A null tile is enough here, since the tap itself ends the pointing.
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgTileTappedEvent::initWithTile(nullptr));
        }
        // Checked before the next frame, so the end has to take effect at once. The frame sent
        // afterwards must not bring the arrow back.
        EXPECT_FALSE(pointer->pointingToHex()) << ender;
        EXPECT_TRUE(pointer->arrow->isHidden()) << ender;
        frame();
        EXPECT_TRUE(pointer->arrow->isHidden()) << ender;
    }

    // Far off the screen's bottom the arrow waits hidden.
    camera->moveCamera({plane.x, plane.y - 40});
    pointer->pointToHex(hex, QVGoalShowMeManager::kMapDirection);
    frame();
    // Makes sure the scene is what the test needs: the hex lies beyond the lower limit of 350 on a
    // screen 320 high.
    ASSERT_GT(at().y, 320 + 31);
    EXPECT_TRUE(pointer->arrow->isHidden());
    // Hidden is not the same as ended. The target is kept, so the arrow can appear once the map is
    // scrolled to the hex.
    EXPECT_TRUE(pointer->pointingToHex());
}

TEST_F(GoalShowMePointer, AViewFoundByNameGetsTheArrowOnItsInnerSideAndAnyPressChoiceOrScrollRemovesIt) {
    // The entries' middles are at 20 + 40 = 60 and 380 + 40 = 420, on either side of the pointer's
    // middle at 240. That gives direction 1 for the left one and 2 for the right one.
    auto left = namedView("Left Entry", {20, 100, 80, 40});
    auto right = namedView("Right Entry", {380, 100, 80, 40});
    struct Case {
        const char* name;
        std::shared_ptr<XKView> view;
        std::int32_t direction;
        const char* ender;
    } cases[] = {
        {"Left Entry", left, 1, kXKButtonDidSendActionToTarget},
        {"Right Entry", right, 2, kQVCollectionViewSelectionMade},
        {"Left Entry", left, 1, "QVCollectionViewWillBeginDragging"},
    };
    for (const auto& c : cases) {
        // kSideDirection leaves the side open; it becomes 1 or 2 from the place of the view that
        // was found.
        pointer->pointToViewNamed(c.name, QVGoalShowMeManager::kSideDirection);
        EXPECT_EQ(pointer->arrowTarget(), c.view) << "looked up at once";
        frame();
        ASSERT_FALSE(pointer->arrow->isHidden()) << c.name;
        EXPECT_EQ(pointer->arrow->direction, c.direction) << c.name;
        // From any sender at all.
        platform::NotificationCenter::defaultCenter().post(c.ender, XKView::create());
        EXPECT_FALSE(pointer->arrowTarget()) << c.ender;
        EXPECT_TRUE(pointer->arrow->isHidden()) << c.ender;
    }
    // Nothing pointed at: a press changes nothing and the observations are gone.
    platform::NotificationCenter::defaultCenter().post(kXKButtonDidSendActionToTarget, XKView::create());
    EXPECT_FALSE(pointer->arrowTarget());
}

TEST_F(GoalShowMePointer, TheEmptyHexRoadWalksTheHomeTownsTilesMovesTheCameraAndPointsThere) {
    ownTowns(1);  // the home town at (0, -20), radius 1
    auto home = QVTown::townForHexX(0, -20);
    ASSERT_TRUE(home);
    // The centre and its six neighbours, which make up a town of radius 1. In these coordinates
    // (1, 1) and (-1, -1) are not neighbours of the centre and are left out.
    for (const auto& [dx, dy] : std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, -1}, {-1, 1}}) {
        // The first hex of the walk is rough ground.
        auto t = QVTile::initWithHexX(dx, -20 + dy, 0, {}, world.get());
        t->setTown(home);
        game->tiles[{dx, -20 + dy}] = t;
    }
    // The order of the walk belongs to getTiles, so the test asks for it instead of assuming it,
    // and then spoils whichever hex comes first.
    const auto walk = home->getTiles();
    ASSERT_EQ(walk.size(), 7u);
    const QVHexCoord rough = walk[0]->hexCoord(), chosen = walk[1]->hexCoord();
    auto roughTile = QVTile::initWithHexX(rough.x, rough.y, 3, {}, world.get());
    roughTile->setTown(home);
    // Replaces the open tile under the same key. The walk above still holds the old one, so only
    // its coordinates are used from here on.
    game->tiles[{rough.x, rough.y}] = roughTile;

    showMe->showEmptyTownHex(0);
    EXPECT_TRUE(pointer->pointingToHex());
    // Resource 0 asks for plain ground; the first hex is refused for its terrain, so the second
    // one of the walk is the answer.
    EXPECT_EQ(pointer->hexTarget(), chosen);
    const auto plane = qv_hex_to_world_point(chosen.x, chosen.y);
    // The camera is on the hex as soon as the call returns, without a frame in between.
    EXPECT_FLOAT_EQ(game->camera()->cameraPos().x, plane.x);
    EXPECT_FLOAT_EQ(game->camera()->cameraPos().y, plane.y);
    EXPECT_EQ(pointer->arrowDirection(), 4);
}

TEST_F(GoalShowMePointer, AGoalClosesTheDialogsThenActsByTypeAndHintsUnlessItsTypeIsZero) {
    auto props = QVSharedGameProperties::create();
    // A value that differs from the 4 seconds seen elsewhere, so the duration checked at the end
    // can come only from these properties.
    props->showMeGoalGrowlTextSeconds = 6.5;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    auto open = QVErrorPopup::createWithErrorString("SERVER_ERROR");
    open->show();
    ASSERT_TRUE(open->isOpen());

    // Even a goal that leads nowhere clears the way first: the dialog closes, and the selection
    // and the preview are dropped once each.
    showMe->showMeGoal(goal(4242));  // no requirement row: type 0
    EXPECT_FALSE(open->isOpen());
    EXPECT_EQ(game->deselections, 1);
    EXPECT_EQ(game->previewHides, 1);
    EXPECT_TRUE(alerts.empty()) << "type 0 shows no hint";

    // Goal 1 wants an empty hex near a barracks' patch; the player has no town.
    showMe->showMeGoal(goal(1));
    EXPECT_EQ(game->deselections, 2);
    std::shared_ptr<QVErrorPopup> refusal;
    // The popup opened at the start is closed by now, so the one found here was opened by the
    // second goal; its error string confirms it.
    for (const auto& d : manager->activeDialogs())
        if (auto p = std::dynamic_pointer_cast<QVErrorPopup>(d)) refusal = p;
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->errorString(), "SHOW_ME_CANNOT_FIND_EMPTY_HEX");
    // The hint is sent although no hex was found, so a refusal does not hold it back. One alert
    // after two goals also shows that the first sent none.
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->alertType(), 1u);
    EXPECT_EQ(alerts[0]->message(), "Build here");
    EXPECT_DOUBLE_EQ(alerts[0]->duration(), 6.5);
}

}  // namespace
