// Placards, army markers and map effects: the placard layer's fade and placement, the town
// placard's look and text, the arrow band's vertices and repeats, markers on their routes, the
// effects' curves, and the overlay factory's placing of each in its layer.
#include <gtest/gtest.h>

#include <cmath>

#include "game/core/QVShellEvents.h"
#include "game/map/QVTile.h"
#include "game/mapview/MapViewTestSupport.h"
#include "game/mapview/QVIsoTile.h"
#include "game/mapview/QVMapEffects.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/mapview/QVMapMarkers.h"
#include "game/mapview/QVMapOverlays.h"
#include "game/mapview/QVPlacards.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVArmyModel.h"
#include "platform/Log.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SPTouch.h"

using mapviewtest::buildingJson;
using mapviewtest::townJson;

namespace {

// Advances whatever animates on the pre-render event by the given seconds, without touching the
// clock. The broadcaster is shared, so all live listeners get the event.
void preRender(double seconds) { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(seconds)); }
// Sends an event that has a type and no data, as the zoom messages do.
void broadcast(const char* type) { QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVEvent>(type)); }

// A deployed army whose origin the test sets (the live class reads it from the origin town).
struct TestArmy : QVArmyCommon {
    QVHexCoord origin;
    std::int32_t originHexX() const override { return origin.x; }
    std::int32_t originHexY() const override { return origin.y; }
};

// Sets up the layer context that placards, markers and effects ask for textures and the zoom
// state. The tests then drive these objects with broadcast events, with pre-render steps of a
// chosen length, or by direct calls, and compare the result with positions worked out from the
// camera.
class MapOverlays : public mapviewtest::MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        qvRegisterMapOverlayClasses();
        auto& ctx = QVMapLayerContext::current();
        // Reads the member at the time of the call, so a test can change the zoom state midway.
        // The closure holds this fixture, which is why TearDown resets the context.
        ctx.isZoomedOutPastInteractableLevel = [this] { return zoomedOut; };
        ctx.textureNamed = [](const std::string& name) -> std::shared_ptr<SPTexture> {
            // Plain textures of a known size stand in for the art: 40 x 20 points each.
            if (name.find("missing") != std::string::npos) return nullptr;
            // The fixed 40 x 20 size enters the expected positions below, for instance the 20
            // points taken off to centre an image.
            return SPTexture::textureWithWidth(40, 20, [](SPDrawingContext&) {});
        };
        // The pool is static and outlives a test. A placard left by an earlier one would change
        // the pool size and the reuse that the tests check.
        QVTownPlacard::clearPool();
    }
    void TearDown() override {
        QVTownPlacard::clearPool();
        QVMapLayerContext::reset();
        // Removes the fixed fraction the harvest test installs, so that it does not reach later
        // tests.
        QVFloatingProxyResourceIcon::setRandomFraction(nullptr);
        MapViewTest::TearDown();
    }
    // Where a hex's centre lies on the screen for the camera as it is now. Call it again after
    // moving the camera.
    QVCameraPoint hexScreen(std::int32_t x, std::int32_t y) const { return camera->worldToScreenPos(qvHexCenterWorld(x, y)); }

    bool zoomedOut = false;
};

// --- placard layer -----------------------------------------------------------------------------------

TEST_F(MapOverlays, PlacardLayerFadesInHalfASecondAndReversesFromTheReachedAlpha) {
    auto c = QVPlacardViewController::create();
    EXPECT_EQ(QVPlacardViewController::sharedInstance(), c);
    c->view();
    EXPECT_EQ(c->fadeState(), QVPlacardViewController::kShown);
    broadcast("qvMsgZoomedOutPastHexGridLevel");
    EXPECT_EQ(c->fadeState(), QVPlacardViewController::kFadingOut);
    // A full fade takes 0.5 s, so 0.1 s takes away 0.2.
    preRender(0.1);
    EXPECT_NEAR(c->animatingAlpha(), 0.8f, 1e-6);
    EXPECT_NEAR(c->view()->alpha(), 0.8, 1e-6);
    // Zooming back in midway fades in from 0.8, not from 0.
    broadcast("qvMsgZoomedInPastHexGridLevel");
    // 0.05 s adds 0.1 to the 0.8 already reached.
    preRender(0.05);
    EXPECT_NEAR(c->animatingAlpha(), 0.9f, 1e-6);
    // Far longer than the fade has left, so the alpha has to stop at exactly 1 and the state has
    // to settle.
    preRender(1.0);
    EXPECT_EQ(c->fadeState(), QVPlacardViewController::kShown);
    EXPECT_EQ(c->animatingAlpha(), 1.0f);
    broadcast("qvMsgZoomedOutPastHexGridLevel");
    // Two quarters of a second make up the whole fade, which must end in the hidden state with
    // alpha 0.
    preRender(0.25);
    preRender(0.25);
    EXPECT_EQ(c->fadeState(), QVPlacardViewController::kHidden);
    EXPECT_EQ(c->view()->alpha(), 0.0);

    // A scene made while zoomed out starts invisible; a newer controller is the shared one.
    zoomedOut = true;
    // No zoom event follows, so the hidden state can come only from the zoom query in the layer
    // context.
    auto later = QVPlacardViewController::create();
    later->view();
    EXPECT_EQ(later->fadeState(), QVPlacardViewController::kHidden);
    EXPECT_EQ(later->view()->alpha(), 0.0);
    EXPECT_EQ(QVPlacardViewController::sharedInstance(), later);
}

TEST_F(MapOverlays, PlacardWorldPointPerKindAndRadius) {
    struct Case {
        QVPlacard::Kind kind;
        float expectX, expectY, lift;
    };
    // The height of one hex row in world points, about 43.3. The centre of row 6 is at 259.8, and
    // a radius 1 placard stands two rows higher, at 173.2.
    const float row = 0.8660254037844386f * 50;
    // Hex (4, 6): centre at (700, 6 row). Town placards stand straight above the centre.
    const Case cases[] = {
        {QVPlacard::Kind::TownRadius0, 700, 5 * row, 30 + 15},
        {QVPlacard::Kind::TownRadius1, 700, 4 * row, 30},
        {QVPlacard::Kind::TownRadius2, 700, 3 * row, 30},
        {QVPlacard::Kind::Progress, 700, 4 * row, 10},
        {QVPlacard::Kind::Notice, 700, 6 * row - 57.735f / 2 - 10, 30},
    };
    for (const auto& c : cases) {
        const auto p = QVPlacard::worldPoint(c.kind, 4, 6);
        EXPECT_NEAR(p.x, c.expectX, 1e-3) << static_cast<int>(c.kind);
        EXPECT_NEAR(p.y, c.expectY, 1e-3) << static_cast<int>(c.kind);
        // The lift is how far a placard 30 points high rises above its world point: 45 for a
        // radius 0 town, a third of the height for a progress bar, the full height for the others.
        EXPECT_FLOAT_EQ(QVPlacard::verticalLift(c.kind, 30), c.lift);
    }
}

TEST_F(MapOverlays, TownPlacardConfigurationPerRelation) {
    // The cases differ by owner: the local player is 1001, 2002 is another player, and 0 is the
    // owner of the computer's town and of the stronghold. The last town adds a guild name, which
    // changes the expanded layout but not the collapsed one.
    mapData({townJson(1, 0, 0, "1001"), townJson(2, 10, 0, "2002"), townJson(3, 20, 0, "0", "QVWorldTownModel", R"(, "is_npc": true)"),
             townJson(4, 30, 0, "0", "QVStrongholdModel"), townJson(5, 40, 0, "2002", "QVWorldTownModel", R"(, "guild_name": "Red")")},
            {});
    struct Case {
        std::int32_t x;
        const char* collapsed;
        const char* expanded;
    };
    const Case cases[] = {
        {0, "Player Town Placard Collapsed", "Player Town Placard Expanded No Guild"},
        {10, "Enemy Town Placard Collapsed", "Enemy Town Placard Expanded No Guild"},
        {20, "NPC Town Placard Collapsed", "NPC Town Placard Expanded"},
        {30, "NPC Stronghold Placard Collapsed", "NPC Stronghold Placard Expanded"},
        {40, "Enemy Town Placard Collapsed", "Enemy Town Placard Expanded Guild"},
    };
    for (const auto& c : cases) {
        const auto town = QVTown::townForHexX(c.x, 0);
        ASSERT_TRUE(town) << c.x;
        EXPECT_EQ(QVTownPlacard::configurationNameForTown(*town, true), c.collapsed);
        EXPECT_EQ(QVTownPlacard::configurationNameForTown(*town, false), c.expanded);
        // The name alone would not show that such a layout exists, so it is also looked up among
        // the configurations.
        EXPECT_TRUE(QVTownPlacard::configurationNamed(c.collapsed)) << c.collapsed;
        EXPECT_TRUE(QVTownPlacard::configurationNamed(c.expanded)) << c.expanded;
    }
}

TEST_F(MapOverlays, EveryTextOfATownPlacardLiesOnItsPlate) {
    // Makes the owner of town 6 a fellow guild member, while town 5 and the stronghold's occupier
    // belong to another guild. The text is thus checked for both relations.
    localPlayer->guild = "g1";
    mapData({townJson(1, 0, 0, "1001"), townJson(2, 10, 0, "2002"), townJson(3, 20, 0, "0", "QVWorldTownModel", R"(, "is_npc": true)"),
             townJson(4, 30, 0, "0", "QVStrongholdModel", R"(, "koh_occupying_guild_name": "Red", "koh_occupying_guild_id": "g2")"),
             townJson(5, 40, 0, "2002", "QVWorldTownModel", R"(, "guild_name": "Red", "guild_id": "g2")"),
             townJson(6, 50, 0, "4004", "QVWorldTownModel", R"(, "guild_name": "Wolves", "guild_id": "g1")")},
            {buildingJson(11, 12005, 0, 0, "1001", 1), buildingJson(21, 12005, 10, 0, "2002", 2), buildingJson(41, 12005, 40, 0, "2002", 5),
             buildingJson(61, 12005, 50, 0, "4004", 6)});
    auto c = QVPlacardViewController::create();
    for (const std::int32_t x : {0, 10, 20, 30, 40, 50}) {
        auto p = c->addTownPlacard(tile(x, 0));
        ASSERT_TRUE(p) << x;
        for (const bool expanded : {false, true}) {
            // Selecting the hex expands the placard and selecting nothing collapses it, so the
            // loop measures both layouts through the same event the map uses.
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgSelectedTileChangedEvent::initWithTile(expanded ? tile(x, 0) : nullptr));
            // Read after the selection, because the plate's size depends on the layout.
            const auto size = p->frame();
            for (const auto& label : {p->nameLabel, p->baseLabel, p->guildLabel}) {
                // A layout need not have all three labels. Missing or hidden ones cannot stick
                // out, so they are skipped.
                if (!label || label->isHidden()) continue;
                const auto f = label->frame();
                // Label frames are relative to the plate, so the bounds are 0 and the plate's
                // width and height; its own x and y play no part.
                EXPECT_TRUE(f.x >= 0 && f.y >= 0 && f.x + f.width <= size.width && f.y + f.height <= size.height)
                    << p->configuration()->name() << ": " << label->title() << " at " << f.x << "," << f.y << " "
                    << f.width << "x" << f.height << " on a plate of " << size.width << "x" << size.height;
            }
        }
        // Returns the placard to the pool, so the next town may get the same object and its layout
        // is checked after reuse as well.
        c->removeTownPlacard(p);
    }
}

TEST_F(MapOverlays, TownPlacardTextsSelectionAndPool) {
    translate({{"Player %1$s", "Player %1$s"}, {"IMMUNE", "IMMUNE"}});
    // An owner called "%@ %n" must come out as written, never as a format.
    mapData({townJson(2, 10, 0, "2002", "QVWorldTownModel", R"(, "player_name": "%@ %n", "delta_immune_until": 3600, "player_level": 7)"),
             townJson(3, 20, 0, "3003")},
            {buildingJson(21, 12005, 10, 0, "2002", 2), buildingJson(31, 12005, 20, 0, "3003", 3)});
    auto c = QVPlacardViewController::create();
    auto a = c->addTownPlacard(tile(10, 0));
    auto b = c->addTownPlacard(tile(20, 0));
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->nameLabel && a->levelLabel);
    EXPECT_EQ(a->nameLabel->title(), "%@ %n (IMMUNE)");
    EXPECT_EQ(a->levelLabel->title(), "7");
    // This town comes without a player name, so the title falls back to the translated "Player
    // %1$s" filled with the owner's id.
    EXPECT_EQ(b->nameLabel->title(), "Player 3003");
    EXPECT_TRUE(a->isCollapsed());
    EXPECT_EQ(a->configuration()->name(), "Enemy Town Placard Collapsed");
    EXPECT_EQ(a->superview(), c->view());

    // Selecting the hex expands its placard; another hex or none collapses it.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgSelectedTileChangedEvent::initWithTile(tile(10, 0)));
    EXPECT_FALSE(a->isCollapsed());
    EXPECT_TRUE(b->isCollapsed());
    EXPECT_EQ(a->configuration()->name(), "Enemy Town Placard Expanded No Guild");
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgSelectedTileChangedEvent::initWithTile(nullptr));
    EXPECT_TRUE(a->isCollapsed());

    // Removed placards wait in the pool; reuse listens for selections through its first
    // registration only, and the reused placard shows its new town.
    c->removeTownPlacard(a);
    // A pooled placard lets go of both its parent view and its town, so it neither shows nor
    // refers to the old town while it waits.
    EXPECT_FALSE(a->superview());
    EXPECT_FALSE(a->town());
    EXPECT_EQ(QVTownPlacard::poolSize(), 1u);
    auto again = c->addTownPlacard(tile(10, 0));
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->selectionRegistrations(), 1);
    EXPECT_EQ(again->nameLabel->title(), "%@ %n (IMMUNE)");
    // Selecting again shows that the single registration still works for the reused placard.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgSelectedTileChangedEvent::initWithTile(tile(10, 0)));
    EXPECT_FALSE(again->isCollapsed());
}

TEST_F(MapOverlays, TownPlacardStandsOverItsTownAndTakesANewTownAtPlacement) {
    mapData({townJson(2, 10, 4, "2002", "QVWorldTownModel", R"(, "radius": 1)")}, {buildingJson(21, 12005, 10, 4, "2002", 2)});
    auto c = QVPlacardViewController::create();
    c->view()->setFrame({0, 0, 1024, 768});
    // A camera off the whole points puts the town between pixels.
    camera->moveCameraIgnoringBounds({0.3f, 0.45f});
    auto p = c->addTownPlacard(tile(10, 4));
    const platform::Rect f = p->frame();
    // Hex (11, 2) lies two rows straight above (10, 4): a centre's x is x + y / 2, which gives 12
    // for both. That is the anchor of a radius 1 town's placard.
    const QVCameraPoint s = camera->worldToScreenPos(qvHexCenterWorld(11, 2));
    // Guards the premise of the test. On a whole point, rounding down would change nothing and a
    // placard that creeps would go unnoticed.
    ASSERT_NE(s.y, std::floor(s.y));
    // Centred on the anchor with its bottom edge there, then rounded down to whole points on both
    // axes.
    EXPECT_EQ(p->location().offset.horizontal, std::floor(s.x - f.width / 2));
    EXPECT_EQ(p->location().offset.vertical, std::floor(s.y - f.height));
    // Placed again every frame, it stays where it is at its configured size, never creeping up.
    for (int frame = 0; frame < 30; ++frame) p->updateLocation();
    EXPECT_EQ(p->frame(), f);
    EXPECT_EQ(f.height, 36);
    EXPECT_EQ(f.y, std::floor(s.y - 36));
    // Captured: the hex's town changes under the placard and the next placement shows it.
    mapData({townJson(2, 10, 4, "1001", "QVWorldTownModel", R"(, "radius": 1)")}, {});
    // The placard reads the town from its tile when it is placed, so the tile is given the town
    // looked up after the new data.
    tile(10, 4)->setTown(QVTown::townForHexX(10, 4));
    p->updateLocation();
    EXPECT_EQ(p->configuration()->name(), "Player Town Placard Collapsed");
}

TEST_F(MapOverlays, TheTownPreviewShowsTheOutpostPlacardOverItsHexUntilItHidesOrTheMapGoes) {
    auto c = QVPlacardViewController::create();
    c->view()->setFrame({0, 0, 1024, 768});
    auto map = QVIsoWorld::initWithWidth(1024, 768);
    EXPECT_FALSE(map->buildOutpostPlacard()) << "made by the first preview";
    // The first preview creates the placard, puts it into the shared placard layer and fills in
    // the unit count of the tile.
    map->showTownPreview(tile(2, 1));
    const auto placard = map->buildOutpostPlacard();
    ASSERT_TRUE(placard);
    EXPECT_EQ(placard->superview(), c->view());
    EXPECT_FALSE(placard->isHidden());
    ASSERT_TRUE(placard->unitsLabel);
    EXPECT_EQ(placard->unitsLabel->title(), std::to_string(tile(2, 1)->npcUnitsTotalCount()));
    // Over the hex: centred, its bottom half a hex side and 10 points above the centre.
    const auto placed = [&](std::int32_t x, std::int32_t y) {
        const QVCameraPoint s = hexScreen(x, y);
        const platform::Rect f = placard->frame();
        EXPECT_NEAR(f.x + f.width / 2, s.x, 1) << x << "," << y;
        // Half a hex side of 57.735 plus 10 is 38.87 world points, scaled by the zoom. The
        // tolerance of one point leaves room for rounding to whole points.
        EXPECT_NEAR(f.y + f.height, s.y - (57.735 / 2 + 10) * camera->zoom(), 1) << x << "," << y;
    };
    placed(2, 1);
    // It follows the camera every frame.
    camera->moveCameraIgnoringBounds({1.5f, 0.5f});
    // Moving the camera does not place the placard by itself; the next pre-render event does.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    placed(2, 1);
    map->hideTownPreview();
    EXPECT_TRUE(placard->isHidden());
    // One placard, moved to the next previewed hex.
    map->showTownPreview(tile(-3, 2));
    // The same object serves the next hex and has to become visible again after being hidden.
    EXPECT_EQ(map->buildOutpostPlacard(), placard);
    EXPECT_FALSE(placard->isHidden());
    EXPECT_EQ(placard->tile(), tile(-3, 2));
    placed(-3, 2);
    // The local placard pointer outlives the map, which makes it possible to check that the
    // placard left its parent view.
    map.reset();
    EXPECT_FALSE(placard->superview()) << "the map takes its placard out of the layer";
}

TEST_F(MapOverlays, PlacardViewLetsTapsThroughToTheMap) {
    auto c = QVPlacardViewController::create();
    auto view = std::dynamic_pointer_cast<QVPlacardView>(c->view());
    ASSERT_TRUE(view);
    view->setFrame({0, 0, 400, 300});
    // A new progress placard does not take touches. The point (20, 20) lies on it, yet the view
    // reports the point as outside, and so the touch can go on to the map.
    auto placard = QVProgressPlacard::initWithTile(tile(1, 1));
    placard->setFrameDirect({10, 10, 100, 40});
    view->addSubview(placard);
    EXPECT_FALSE(view->pointInside({20, 20}));
    EXPECT_FALSE(view->hitTest({20, 20}));
    // An interactive subview would take the touch.
    placard->setUserInteractionEnabled(true);
    EXPECT_TRUE(view->pointInside({20, 20}));
    EXPECT_EQ(view->hitTest({20, 20}), placard);
    // Even with an interactive subview, a point beside it is not claimed: the view never returns
    // itself for an empty place.
    EXPECT_FALSE(view->hitTest({200, 200}));
}

TEST_F(MapOverlays, ProgressPlacardSwitchesItsBarOnlyOnAChange) {
    auto p = QVProgressPlacard::initWithTile(tile(1, 1));
    ASSERT_TRUE(p->progressBar);
    // A new placard already counts as suspended, so the setSuspended(true) that follows has
    // nothing to change.
    EXPECT_FALSE(p->isNormal());
    p->setSuspended(true);
    EXPECT_FALSE(p->isNormal());
    p->setSuspended(false);
    EXPECT_TRUE(p->isNormal());
    p->setSuspended(true);
    EXPECT_FALSE(p->isNormal());
    EXPECT_EQ(p->progressBar->configuration()->name(), QVProgressPlacard::kSuspendedBar);
    // Out-of-range input is brought into 0 to 1: 1.5 becomes 1, and NaN becomes 0, so it never
    // reaches the bar's width.
    p->setProgress(1.5f);
    EXPECT_EQ(p->progressBar->percent(), 1.0f);
    p->setProgress(std::nanf(""));
    EXPECT_EQ(p->progressBar->percent(), 0.0f);
}

// A countdown or build bar over a town's centre stacks right under the town's placard, collapsed or
// expanded, for every radius and zoom: the placard's base-name line, its lowest, stays uncovered.
// Over any other hex the bar keeps its own place.
TEST_F(MapOverlays, AProgressPlacardOverATownsCentreStandsUnderTheTownPlacardAtEveryZoom) {
    mapData({townJson(1, 0, 0, "2002", "QVWorldTownModel", R"(, "radius": 0)"), townJson(2, 10, 4, "2002", "QVWorldTownModel", R"(, "radius": 1)"),
             townJson(3, 20, 8, "2002")},
            {});
    auto c = QVPlacardViewController::create();
    c->view()->setFrame({0, 0, 1024, 768});
    // Off the whole points, so the two placards have to agree on their rounding to end up exactly
    // under one another.
    camera->moveCameraIgnoringBounds({10.3f, 3.45f});
    for (const float zoom : {0.3f, 1.0f, 2.5f}) {
        camera->setZoom(zoom);
        for (const QVHexCoord hex : {QVHexCoord{0, 0}, QVHexCoord{10, 4}, QVHexCoord{20, 8}}) {
            SCOPED_TRACE(::testing::Message() << "zoom " << zoom << ", town at " << hex.x << "," << hex.y);
            auto town = c->addTownPlacard(tile(hex.x, hex.y));
            auto bar = QVProgressPlacard::initWithTile(tile(hex.x, hex.y));
            c->addPlacard(bar);
            for (const bool expanded : {false, true}) {
                if (expanded) town->expand();
                // The town placard is placed before the bar, so both frames compared below belong
                // to this pass and to the current layout.
                town->updateLocation();
                bar->updateLocation();
                const platform::Rect t = town->frame(), b = bar->frame();
                EXPECT_EQ(b.y, t.y + t.height + QVPlacard::kStackGap) << "expanded " << expanded;
                // Both share one centre line, although their widths may differ.
                EXPECT_EQ(b.x + b.width / 2, t.x + t.width / 2);
            }
            // Both go before the next round, so no placard of an earlier hex or zoom stands in the
            // layer.
            c->removeTownPlacard(town);
            bar->removeFromSuperview();
        }
    }
    // Off the centre: a third of the bar above the point two rows up, as before.
    camera->setZoom(1);
    // Hex (11, 4) is next to the town's centre at (10, 4). Being close to a town is not enough for
    // stacking: the bar must stand over the centre itself.
    auto bar = QVProgressPlacard::initWithTile(tile(11, 4));
    bar->updateLocation();
    // (12, 2) is straight above (11, 4), since 12 + 1 and 11 + 2 are both 13.
    const QVCameraPoint s = camera->worldToScreenPos(qvHexCenterWorld(12, 2));
    EXPECT_EQ(bar->location().offset.vertical, std::floor(s.y - bar->frame().height / 3));
}

// --- arrow band --------------------------------------------------------------------------------------

TEST_F(MapOverlays, BandRepeatsEverySeventeenPointsWithTheLeftoverFraction) {
    struct Case {
        std::int32_t distance, loops;
        float leftover;
    };
    // The repeat count rounds up and the leftover is the remainder as a share of 17. For 35 that
    // is 3 repeats and 1/17; 34 divides evenly into 2. A distance of 0 gives no repeats at all.
    const Case cases[] = {{34, 2, 0}, {35, 3, 1.0f / 17}, {0, 0, 0}, {16, 1, 16.0f / 17}};
    auto line = QVLine::create();
    for (const auto& c : cases) {
        line->updateWithEndPoint(30, 40, c.distance, 0.5f);
        EXPECT_EQ(line->numLoops(), c.loops) << c.distance;
        EXPECT_FLOAT_EQ(line->startUV(), c.leftover) << c.distance;
        // u runs from p × (loops − leftover) at the marker to the loop count at the end.
        const auto& uv = line->textureCoords();
        EXPECT_FLOAT_EQ(uv[0], 0.5f * (c.loops - c.leftover));
        EXPECT_FLOAT_EQ(uv[2], static_cast<float>(c.loops));
    }
}

TEST_F(MapOverlays, BandVerticesSpanSixPointsAcrossTheRemainingRoute) {
    auto line = QVLine::create();
    // The end point is relative to the marker, so the band runs from (0, 0) to (30, 40).
    line->updateWithEndPoint(30, 40, 100, 0.5f);
    // Remaining route 50: the half width 3 across (30, 40) is (-2.4, 1.8).
    const auto& v = line->vertexCoords();
    // Two triangles of three x, y pairs: marker minus, end minus, marker plus, then end minus, end
    // plus, marker plus. The minus side subtracts the perpendicular, so its end corner is (30 +
    // 2.4, 40 − 1.8).
    const float expect[12] = {2.4f, -1.8f, 32.4f, 38.2f, -2.4f, 1.8f, 32.4f, 38.2f, 27.6f, 41.8f, -2.4f, 1.8f};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(v[i], expect[i], 1e-5) << i;
    const auto& uv = line->textureCoords();
    EXPECT_EQ(uv[1], 1);   // minus side
    EXPECT_EQ(uv[5], 0);   // plus side
    EXPECT_EQ(uv[9], 0);
    // The perpendicular is kept until recalculated.
    line->updateWithEndPoint(0, 10, 100, 0.0f);
    EXPECT_NEAR(line->perpendicularVector()[0], -2.4f, 1e-6);
    line->recalculate();
    line->updateWithEndPoint(0, 10, 10, 0.0f);
    EXPECT_NEAR(line->perpendicularVector()[0], -3.0f, 1e-6);
    EXPECT_NEAR(line->boundsInSpace(nullptr).width, 0, 0);

    // The arrows scroll 0.7 repeats a second, wrapped below 1, and reach the vertices.
    line->advance(1.0);
    EXPECT_NEAR(line->animationOffset(), 0.7f, 1e-6);
    // 0.7 + 0.35 = 1.05, which wraps to 0.05. The arrows repeat, so the wrap cannot be seen, and
    // the offset stays small.
    line->advance(0.5);
    EXPECT_NEAR(line->animationOffset(), 0.05f, 1e-5);
    // The offset enters the coordinates when the band is updated: 34 points make 2 repeats, less
    // 0.05.
    line->updateWithEndPoint(0, 10, 34, 0.0f);
    EXPECT_NEAR(line->textureCoords()[2], 2 - 0.05f, 1e-5);
}

// --- markers -----------------------------------------------------------------------------------------

TEST_F(MapOverlays, OwnMarkerStandsAtItsShareOfTheRoute) {
    // Gives the player the town at (−6, 2) to which the redirected march in the last case has to
    // head.
    apply(R"({"player_towns": [{"_explicitType": "QVPlayerTownModel", "town_id": 9, "player_id": "1001", "type": 2, "hex_x": -6, "hex_y": 2}]})",
          qvservicetype::kLoadGame);
    struct Case {
        const char* fields;
        QVHexCoord from, to;
    };
    // Origin (2, 2), target (12, 6); 60 of 100 s left: p = 0.4.
    const Case cases[] = {
        {"", {2, 2}, {12, 6}},
        {R"(, "direction": 1)", {12, 6}, {2, 2}},  // coming home: from the target back to the origin
        {R"(, "direction": 2)", {2, 2}, {-6, 2}},  // redirected to the home base
    };
    for (const auto& c : cases) {
        auto army = std::make_shared<TestArmy>();
        army->origin = {2, 2};
        army->updateModel(record<QVArmyModel>(std::string(R"({"_explicitType": "army.DeployedArmy", "army_id": 5, "player_id": "1001",
              "target_hex_x": 12, "target_hex_y": 6, "delta_time_to_destination": 60, "delta_total_time_to_destination": 100)") + c.fields + "}"));
        auto marker = QVIsoArmy::initWithArmy(army);
        ASSERT_NEAR(marker->percentDone(), 0.4f, 1e-6) << c.fields;
        // Markers are placed on the pre-render event. Zero seconds place this one without moving
        // the march on from 0.4.
        preRender(0);
        const QVCameraPoint a = hexScreen(c.from.x, c.from.y), b = hexScreen(c.to.x, c.to.y);
        EXPECT_NEAR(marker->x(), a.x + 0.4f * (b.x - a.x), 1e-3) << c.fields;
        EXPECT_NEAR(marker->y(), a.y + 0.4f * (b.y - a.y), 1e-3) << c.fields;
        // The band ends where the march does.
        const auto& v = marker->line()->vertexCoords();
        // Elements 2 and 8 are the x of the band's two far corners. Their mean is the end of the
        // centre line, and it is relative to the marker, so the marker's position is added.
        EXPECT_NEAR((v[2] + v[8]) / 2 + marker->x(), b.x, 1e-2) << c.fields;
        EXPECT_NEAR((v[3] + v[9]) / 2 + marker->y(), b.y, 1e-2) << c.fields;
        // The army's current hex is the one under the marker.
        const QVCameraPoint w = camera->screenToWorldPos({marker->x(), marker->y()});
        // World points go back to hex units by 1/100 across and 1/50 down.
        const QVHexCoord under = qv_world_point_to_hex(w.x / 100, w.y * 0.02f);
        EXPECT_EQ(QVHexCoord(army->currentHexX, army->currentHexY), under);
    }
}

TEST_F(MapOverlays, ArmyWithoutTargetKeysDrawsNoMarchButTheOriginHexIsATarget) {
    std::vector<std::string> lines;
    // The sink collects log lines in a local list, so it has to be removed before the test ends.
    platform::setLogSink([&](platform::LogLevel, const std::string& l) { lines.push_back(l); });
    struct Case {
        const char* target;
        bool drawn;
    };
    // (0,0) is a real hex; a record missing either key names no target at all.
    const Case cases[] = {{R"("target_hex_x": 0, "target_hex_y": 0, )", true},
                          {R"("target_hex_x": 4, )", false},
                          {"", false}};
    for (const auto& c : cases) {
        // Starts each case with an empty list, so a message from the case before cannot count for
        // this one.
        lines.clear();
        auto army = std::make_shared<TestArmy>();
        army->origin = {6, 2};
        army->updateModel(record<QVArmyModel>(std::string(R"({"_explicitType": "army.DeployedArmy", "army_id": 7, "player_id": "1001", )") +
                                              c.target + R"("delta_time_to_destination": 50, "delta_total_time_to_destination": 100})"));
        auto marker = QVIsoArmy::initWithArmy(army);
        preRender(0);
        EXPECT_EQ(marker->visible(), c.drawn) << c.target;
        EXPECT_EQ(army->hasTargetHex(), c.drawn) << c.target;
        // A march without a target has to be reported with the army's id, and a valid one must not
        // be.
        const bool logged = !lines.empty() && lines.back().find("army 7") != std::string::npos;
        EXPECT_EQ(logged, !c.drawn) << c.target;
        if (c.drawn) {
            const QVCameraPoint a = hexScreen(6, 2), b = hexScreen(0, 0);
            // 50 of 100 seconds are left, so the marker stands halfway between the two hexes.
            EXPECT_NEAR(marker->x(), (a.x + b.x) / 2, 1e-3);
            EXPECT_NEAR(marker->y(), (a.y + b.y) / 2, 1e-3);
        } else {
            // Nothing placed, no band toward (0,0).
            EXPECT_EQ(marker->x(), 0.0f);
            // Vertices that are still zero show that the band was never updated, which would
            // otherwise draw it toward a hex nobody named.
            for (float v : marker->line()->vertexCoords()) EXPECT_EQ(v, 0.0f);
        }
    }
    platform::setLogSink(nullptr);
}

TEST_F(MapOverlays, MarchWithoutDurationArrivesAndNeverPutsNaNIntoTheBand) {
    auto army = std::make_shared<TestArmy>();
    army->updateModel(record<QVArmyModel>(R"({"_explicitType": "army.DeployedArmy", "army_id": 6, "player_id": "1001",
          "target_hex_x": 4, "target_hex_y": 0, "delta_time_to_destination": 5, "delta_total_time_to_destination": 0})"));
    auto marker = QVIsoArmy::initWithArmy(army);
    // 5 s left of a total of 0 would be a division by zero; the march counts as finished instead.
    EXPECT_EQ(marker->percentDone(), 1.0f);
    preRender(0);
    EXPECT_NEAR(marker->x(), hexScreen(4, 0).x, 1e-3);
    // At the target the remaining route has no length, so its direction cannot be found by
    // dividing by it. The band's numbers have to stay finite all the same.
    for (float v : marker->line()->vertexCoords()) EXPECT_TRUE(std::isfinite(v));
    for (float v : marker->line()->textureCoords()) EXPECT_TRUE(std::isfinite(v));

    // Incoming: no duration is hidden from the start; no route draws nothing.
    auto incoming = [](const std::string& extra) {
        // The length of the extra text goes into the entity id. The three texts used below differ
        // in length, so the incoming armies have different ids.
        return QVIncomingArmy::incomingArmyFromModel(record<QVIncomingArmyModel>(
            R"({"_explicitType": "army.IncomingArmy", "entity_id": "in)" + std::to_string(extra.size()) +
            R"(", "army_id": 1, "source": {"id": "2002"}, "destination_town": {"town_id": 1})" + extra + "}"));
    };
    const std::string route = R"(, "source_town": {"location": {"x": 0, "y": 0}}, "mission": {"location": {"x": 6, "y": 0}})";
    auto zero = QVIsoIncomingArmy::initWithArmy(incoming(route + R"(, "arrival_time": {"delta_time_to_destination": 5, "delta_total_time_to_destination": 0})"));
    EXPECT_FALSE(zero->visible());
    // The hidden marker still gets a frame, and its band must not pick up a NaN from the missing
    // duration either.
    preRender(0);
    for (float v : zero->line()->vertexCoords()) EXPECT_TRUE(std::isfinite(v));
    // Has times but neither source nor mission location, so there is no route and neither a band
    // nor an emblem is made.
    auto bare = QVIsoIncomingArmy::initWithArmy(incoming(R"(, "arrival_time": {"delta_time_to_destination": 5, "delta_total_time_to_destination": 10})"));
    EXPECT_FALSE(bare->line());
    EXPECT_FALSE(bare->emblem());
    auto half = QVIsoIncomingArmy::initWithArmy(incoming(route + R"(, "arrival_time": {"delta_time_to_destination": 5, "delta_total_time_to_destination": 10})"));
    EXPECT_TRUE(half->visible());
    preRender(0);
    EXPECT_NEAR(half->x(), (hexScreen(0, 0).x + hexScreen(6, 0).x) / 2, 1e-3);
}

TEST_F(MapOverlays, MarkerTapsAskForTheInfoMenuOfTheTappedArmy) {
    const auto tap = [](const std::shared_ptr<SPDisplayObject>& marker) {
        // A single touch in its ended phase, sent straight to the marker, is enough for a tap. No
        // stage and no earlier press are needed.
        auto touch = SPTouch::create();
        touch->setTarget(marker);
        touch->setPhase(SPTouchPhaseEnded);
        touch->setTimestamp(1);
        marker->dispatchEvent(SPTouchEvent::create(SPEventType::kTouch, {touch}));
    };
    auto army = std::make_shared<TestArmy>();
    army->updateModel(record<QVArmyModel>(R"({"_explicitType": "army.DeployedArmy", "army_id": 5, "player_id": "1001",
          "target_hex_x": 4, "target_hex_y": 0, "delta_time_to_destination": 60, "delta_total_time_to_destination": 100})"));
    tap(QVIsoArmy::initWithArmy(army));
    auto incoming = QVIncomingArmy::incomingArmyFromModel(record<QVIncomingArmyModel>(
        R"({"_explicitType": "army.IncomingArmy", "entity_id": "raid", "army_id": 1, "source": {"id": "2002"},
            "destination_town": {"town_id": 1}, "source_town": {"location": {"x": 0, "y": 0}}, "mission": {"location": {"x": 6, "y": 0}},
            "arrival_time": {"delta_time_to_destination": 5, "delta_total_time_to_destination": 10}})"));
    tap(QVIsoIncomingArmy::initWithArmy(incoming));

    const auto& asked = unavailable;
    // Exactly two requests, one for each tap. The base fixture collects the menus that have no
    // maker, so no menu is really built.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].menuClass, "QVDeployedArmyInfoMenu");
    EXPECT_EQ(asked[0].deployedArmy, army);
    EXPECT_EQ(asked[1].menuClass, "QVIncomingArmyInfoMenu");
    EXPECT_EQ(asked[1].incomingArmy, incoming);
}

// --- effects -----------------------------------------------------------------------------------------

TEST_F(MapOverlays, ShieldGlowAndReticleCurves) {
    mapData({townJson(1, 0, 0, "1001"), townJson(2, 10, 0, "2002", "QVWorldTownModel", R"(, "radius": 1)")}, {});
    // The own shield dims to 0.25 at 0.5 a second when zoomed in; others stay at 0.6.
    auto own = QVTownShield::initWithTown(QVTown::townForHexX(0, 0));
    auto other = QVTownShield::initWithTown(QVTown::townForHexX(10, 0));
    // Zoomed in from the start, the own shield begins at its dimmed alpha without fading down to
    // it.
    EXPECT_FLOAT_EQ(own->alpha(), 0.25f);
    EXPECT_FLOAT_EQ(own->scaleX(), 1.163f);
    EXPECT_FLOAT_EQ(own->y(), -20);
    EXPECT_FLOAT_EQ(other->scaleX(), 0.698f);
    broadcast("qvMsgZoomedOutPastHexGridLevel");
    preRender(0.5);
    // 0.25 + 0.5 × 0.5 s = 0.5. The next half second would reach 0.75 and stops at 0.6.
    EXPECT_NEAR(own->alpha(), 0.5f, 1e-6);
    preRender(0.5);
    EXPECT_NEAR(own->alpha(), 0.6f, 1e-6);
    broadcast("qvMsgZoomedInPastHexGridLevel");
    // Ten seconds would take the alpha far below zero; it stops at 0.25, while the other player's
    // shield does not react to the zoom.
    preRender(10);
    EXPECT_NEAR(own->alpha(), 0.25f, 1e-6);
    EXPECT_NEAR(other->alpha(), 0.6f, 1e-6);

    // The glow pulses between 0.5 and 0.7, 1.7 s each way.
    auto glow = QVTownAttackGlow::initWithTown(QVTown::townForHexX(10, 0));
    EXPECT_FLOAT_EQ(glow->alpha(), 0.5f);
    // The 40-point texture is enlarged 2.32 times, so half its width is 46.4: 950 − 46.4 + 48 =
    // 951.6.
    EXPECT_NEAR(glow->x(), (10 - 0.5) * 100 - 2.32 * 40 / 2 + 48, 1e-3);
    // The short step turns the glow to fading in. Anything it adds to the alpha, at most 0.2 ×
    // 0.01 / 1.7 = 0.0012, lies within the tolerance of the next check.
    glow->step(0.01);
    EXPECT_TRUE(glow->isFadingIn());
    // Half of the 1.7 s covers half of the range of 0.2, hence 0.6.
    glow->step(0.85);
    EXPECT_NEAR(glow->alpha(), 0.6f, 2e-3);
    // Slightly more than the rest of the fade, so the alpha stops at 0.7 and the direction turns
    // round.
    glow->step(0.9);
    EXPECT_FLOAT_EQ(glow->alpha(), 0.7f);
    EXPECT_FALSE(glow->isFadingIn());

    // The reticle is smallest (0.7) at its brightest and 0.9 at its dimmest; the ring stays centred.
    auto reticle = QVTargetReticle::init();
    EXPECT_FLOAT_EQ(reticle->alpha(), 0.5f);
    EXPECT_FLOAT_EQ(reticle->reticleScale(), 0.9f);
    // At scale 0.9 the 40-point ring is 36 wide. Shifting it by (40 − 36) / 2 = 2 keeps it
    // centred.
    EXPECT_FLOAT_EQ(reticle->reticle()->x(), (40 - 0.9f * 40) / 2);
    // The first step only turns the direction. Had it also moved the alpha, by 0.3 × 0.01 / 1.7 =
    // 0.0018, the check after the next step would fail its tolerance of 0.001.
    reticle->step(0.01);
    reticle->step(1.0);
    // One second of 1.7 covers 10/17 of each range: 0.3 × 10/17 = 3/17 for the alpha and 0.2 ×
    // 10/17 = 2/17 for the scale, which shrinks as the alpha grows.
    EXPECT_NEAR(reticle->alpha(), 0.5f + 3.0f / 17, 1e-3);
    EXPECT_NEAR(reticle->reticleScale(), 0.9f - 2.0f / 17, 1e-3);
    reticle->step(1.0);
    EXPECT_FLOAT_EQ(reticle->alpha(), 0.8f);
    EXPECT_FLOAT_EQ(reticle->reticleScale(), 0.7f);
    EXPECT_FALSE(reticle->isFadingIn());
    // Only the ring changes its size; the middle of the reticle keeps scale 1.
    EXPECT_EQ(reticle->center()->scaleX(), 1.0f);
}

TEST_F(MapOverlays, HarvestIconStartsNoTimerWithoutAnInterval) {
    auto props = QVSharedGameProperties::create();
    // A zero interval would make a repeating timer fire without end, so the icon must not start
    // one.
    props->resourceHarvestInterval = platform::Value(0.0);
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    auto icon = QVFloatingProxyResourceIcon::initWithTile(tile(3, 3));
    EXPECT_FALSE(icon->timer());
    EXPECT_TRUE(timers->events().empty());

    // With an interval: the first float after a random share of it, then once per interval.
    props->resourceHarvestInterval = platform::Value(10.0);
    // Fixes the random share, which makes the first delay 0.25 × 10 = 2.5 s.
    QVFloatingProxyResourceIcon::setRandomFraction([] { return 0.25; });
    auto ticking = QVFloatingProxyResourceIcon::initWithTile(tile(3, 3));
    ASSERT_TRUE(ticking->timer());
    EXPECT_NEAR(ticking->timer()->secondsUntilCompletion(), 2.5, 1e-6);
    EXPECT_TRUE(ticking->isHidden());
    // Just past the 2.5 s. The icon shows and a new timer runs for the full interval; the
    // tolerance of 0.2 leaves room for the overrun of 0.1.
    advance(2.6);
    EXPECT_FALSE(ticking->isHidden());
    ASSERT_TRUE(ticking->timer());
    EXPECT_NEAR(ticking->timer()->secondsUntilCompletion(), 10, 0.2);
}

}  // namespace

namespace {

TEST_F(MapOverlays, TeleportPreviewTintsBuildingsThatCannotLand) {
    // The outpost at (0, 0) with its command centre and a harvester one hex right; the destination
    // (20, 0): the harvester would land on (21, 0).
    apply(R"({"player_towns": [{"_explicitType": "QVPlayerTownModel", "town_id": 4, "player_id": "1001", "type": 1, "radius": 1, "hex_x": 0, "hex_y": 0}],
              "player_buildings": [)" + buildingJson(41, 12005, 0, 0, "1001", 4) + ", " + buildingJson(42, 12003, 1, 0, "1001", 4) + "]}",
          qvservicetype::kLoadGame);
    const auto outpost = QVTown::townForHexX(0, 0);
    ASSERT_TRUE(outpost);
    ASSERT_EQ(outpost->buildings().size(), 2u);
    // Asked of the building instead of being written out, so the cases follow whatever building
    // type 12003 harvests.
    const QVResourceType harvested = QVBuilding::buildingForHexX(1, 0)->resourceHarvested();
    struct Case {
        const char* what;
        std::int32_t terrain;
        QVTileResource resource;
        bool red;
    };
    // Open ground has no resource, so whether a harvester may stand there depends on its resource
    // being a limited one. The third case picks whichever of iron and oil is not harvested, so it
    // stays a mismatch for either.
    const Case cases[] = {
        {"open ground", 0, {}, qvIsLimitedResource(harvested)},
        {"rough terrain", 2, {}, true},
        {"another resource", 0, {harvested == QVResourceType::Iron ? QVResourceType::Oil : QVResourceType::Iron, 1, false}, true},
        {"its own resource", 0, {harvested, 1, false}, false},
    };
    for (const auto& c : cases) {
        // The centre's hex is open ground in all the cases, so the result depends on the
        // harvester's hex alone.
        setTile(20, 0, 0);
        setTile(21, 0, c.terrain, c.resource);
        auto preview = QVTeleportOutpostPreview::initWithTile(tile(20, 0), outpost);
        ASSERT_EQ(preview->numChildren(), 2u) << c.what;
        // Sorted by row and column: the harvester, right of the centre, comes second.
        auto image = std::dynamic_pointer_cast<SPImage>(preview->childAtIndex(1));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->color() == QVTeleportOutpostPreview::kBlockedTint, c.red) << c.what;
        EXPECT_FLOAT_EQ(image->alpha(), 0.75f);
        EXPECT_NEAR(image->x(), 100 - 20, 1e-3) << "one hex right of the centre, less half the 40-point image";
        // The image is 20 points high, so its lower edge lies 28.87 below the centre, half a hex
        // side.
        EXPECT_NEAR(image->y(), -20 + 28.8675f, 1e-3);
    }
    // A neighbour hex of another town turns the building red.
    mapData({townJson(7, 21, 0, "2002")}, {});
    // The same ground as in the case that was allowed above, so the red tint can come only from
    // the other player's town.
    setTile(21, 0, 0, {harvested, 1, false});
    auto preview = QVTeleportOutpostPreview::initWithTile(tile(20, 0), outpost);
    EXPECT_EQ(std::dynamic_pointer_cast<SPImage>(preview->childAtIndex(1))->color(), QVTeleportOutpostPreview::kBlockedTint);
}

TEST_F(MapOverlays, FactoryPutsEachOverlayInItsLayer) {
    // Each town's data calls for certain overlays: the immunity of the first asks for a shield,
    // and the second is held by the local player with a battle ahead, which asks for a standing
    // army and a progress bar.
    mapData({townJson(1, 0, 0, "1001", "QVWorldTownModel", R"(, "delta_immune_until": 3600)"),
             townJson(3, 20, 0, "3003", "QVWorldTownModel", R"(, "occupied_player_id": "1001", "delta_occupied_total_next_battle_time": 100)")},
            {buildingJson(11, 12005, 0, 0, "1001", 1), buildingJson(31, 12005, 20, 0, "3003", 3)});
    auto world = QVIsoWorld::initWithWidth(1024, 768);
    auto placards = QVPlacardViewController::create();
    auto markers = QVIsoNonScalingOverlays::create();
    auto floating = XKView::create();
    // Installed before the tiles are made, because a tile creates its overlays while it is being
    // initialised and they need their layers by then.
    qvInstallMapOverlays({placards, world, markers, floating});
    auto own = QVIsoTile::initWithModel(tile(0, 0));
    auto occupied = QVIsoTile::initWithModel(tile(20, 0));
    EXPECT_TRUE(QVIsoOverlayFactory::current().recorded.empty());
    // A town placard in the placard layer, the shield on the hex's own sprite.
    ASSERT_TRUE(own->overlay(QVIsoOverlayKind::TownPlacard));
    ASSERT_EQ(placards->view()->subviews().size(), 3u) << "two town placards and the occupied base's progress";
    ASSERT_TRUE(own->overlay(QVIsoOverlayKind::TownShield));
    EXPECT_TRUE(dynamic_cast<QVTownShield*>(own->childAtIndex(0).get()));
    // The occupied base: its tank in the marker layer, its progress placard filled.
    ASSERT_TRUE(occupied->overlay(QVIsoOverlayKind::StandingArmy));
    ASSERT_EQ(markers->numChildren(), 1u);
    EXPECT_TRUE(dynamic_cast<QVIsoStandingArmy*>(markers->childAtIndex(0).get()));
    // The occupied tile was made last, and its progress placard is the last subview of the layer.
    auto progress = std::dynamic_pointer_cast<QVProgressPlacard>(placards->view()->subviews().back());
    ASSERT_TRUE(progress);
    EXPECT_TRUE(progress->isNormal()) << "another player's base the player holds";
    // Switched off, the town placard returns to the pool and the tank leaves.
    occupied->clearView();
    EXPECT_EQ(markers->numChildren(), 0u);
    EXPECT_EQ(QVTownPlacard::poolSize(), 1u);
    EXPECT_EQ(placards->view()->subviews().size(), 1u);
}

}  // namespace
