// The map view: its layer stack, the world-space container under the camera, the tap's selection,
// events and sound, and the menu each kind of hex opens.
#include "game/mapview/MapViewTestSupport.h"

#include "game/mapview/QVCameraController.h"
#include "platform/Log.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPLayerCache.h"
#include "scenegraph/SPStage.h"

namespace {

using mapviewtest::TapEvents;

class IsoWorld : public mapviewtest::MapViewTest {
protected:
    void SetUp() override {
        // The base SetUp has to come first: it installs the camera and the other host hooks the
        // view works with.
        MapViewTest::SetUp();
        view = QVIsoWorld::initWithWidth(1024, 768);
    }
    void TearDown() override {
        // The view goes before the base class takes down the host hooks, the reverse of the order
        // in SetUp.
        view.reset();
        MapViewTest::TearDown();
    }
    std::shared_ptr<QVIsoWorld> view;
};

TEST_F(IsoWorld, TheLayersStackInOrderAndTheContainerFollowsTheCamera) {
    // Set before the view joins the stage, because that is the moment the camera is placed.
    homeTown = QVHexCoord{4, 2};
    auto stage = SPStage::create(1024, 768);
    stage->addChild(view);
    // In drawing order, the ground's three layers in one cached group and the props in another.
    std::vector<std::shared_ptr<SPDisplayObject>> drawn;
    // The loop flattens the container's children into one list and notes the size of each cached
    // group on the way. This checks the drawing order of the layers separately from the way they
    // are grouped.
    std::vector<std::size_t> cachedGroupSizes;
    for (const auto& child : view->worldSpaceView()->children()) {
        if (auto* group = dynamic_cast<SPLayerCache*>(child.get())) {
            cachedGroupSizes.push_back(group->numChildren());
            drawn.insert(drawn.end(), group->children().begin(), group->children().end());
        } else {
            drawn.push_back(child);
        }
    }
    ASSERT_EQ(drawn.size(), static_cast<std::size_t>(QVIsoWorld::kLayerCount));
    // The layer enum is the drawing order, so a layer inserted into one must be inserted at the
    // same place in the other.
    for (int i = 0; i < QVIsoWorld::kLayerCount; ++i) EXPECT_EQ(drawn[i], view->layer(static_cast<QVIsoWorld::Layer>(i))) << i;
    // Three ground layers in the first group and the props alone in the second.
    EXPECT_EQ(cachedGroupSizes, (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(view->layer(QVIsoWorld::kTerrain)->parent(), view->worldSpaceView()->childAtIndex(0).get());
    // The three ground layers take up one child instead of three, so later children sit two places
    // below their enum value.
    EXPECT_EQ(view->layer(QVIsoWorld::kProps)->parent(), view->worldSpaceView()->childAtIndex(QVIsoWorld::kProps - 2).get());
    EXPECT_EQ(view->layer(QVIsoWorld::kSelectedTile), view->selectedTileImage());
    EXPECT_EQ(view->layer(QVIsoWorld::kTownAttackGlow), view->townAttackGlowLayer());
    EXPECT_FALSE(view->selectedTileImage()->visible());

    EXPECT_FLOAT_EQ(camera->cameraPos().x, 4 + 0.5f * 2) << "the camera starts on the home town";
    camera->setZoom(0.5f);
    // The container does not move when the camera does; it copies position and scale on this
    // event. Its position is the screen point of the world's origin, so children can be placed in
    // plain world coordinates.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    const QVCameraPoint origin = camera->worldToScreenPos({0, 0});
    EXPECT_FLOAT_EQ(view->worldSpaceView()->x(), origin.x);
    EXPECT_FLOAT_EQ(view->worldSpaceView()->y(), origin.y);
    EXPECT_FLOAT_EQ(view->worldSpaceView()->scaleX(), 0.5f);
    EXPECT_FLOAT_EQ(view->worldSpaceView()->scaleY(), 0.5f);
}

TEST_F(IsoWorld, APositionSavedBeforeABattleWinsOverTheHomeTown) {
    // Both sources are present, so the test shows which one wins.
    homeTown = QVHexCoord{4, 2};
    camera->moveCamera({-7, 3});
    camera->setZoom(0.7f);
    camera->saveCameraPosition();
    // Moves the camera off the saved place, so that finding -7 again can come from the restore
    // alone.
    camera->moveCamera({0, 0});
    auto stage = SPStage::create(1024, 768);
    stage->addChild(view);
    EXPECT_EQ(camera->cameraPos().x, -7);
    EXPECT_EQ(camera->zoom(), 0.7f);
    // Added again: the touch listener is not doubled, and without a save the home town wins.
    view->removeFromParent();
    stage->addChild(view);
    // The save was used up by the first restore, so the home town decides: 4 + 0.5 · 2 = 5.
    EXPECT_FLOAT_EQ(camera->cameraPos().x, 5);
}

TEST_F(IsoWorld, TappingAHexSelectsItAndTappingItAgainDeselects) {
    auto events = TapEvents::listen();
    // The default zoom of 1.0 is above the interactable level, so the tap selects instead of
    // zooming.
    view->selectTileAtHexX(3, -2);
    ASSERT_TRUE(view->isTileSelected());
    EXPECT_EQ(view->selectedHexCoord(), (QVHexCoord{3, -2}));
    EXPECT_TRUE(view->selectedTileImage()->visible());
    const QVCameraPoint corner = QVIsoWorld::hexBoxCorner(3, -2);
    // Half a hex is taken off to get from the centre to the left side of the box: (3 - 1 - 0.5) ·
    // 100 = 150. The top is (-1.732 - 0.577) · 50 ≈ -115.5.
    EXPECT_FLOAT_EQ(view->selectedTileImage()->x(), (3 + 0.5f * -2 - 0.5f) * 100);
    EXPECT_FLOAT_EQ(view->selectedTileImage()->y(), corner.y);
    EXPECT_NEAR(corner.y, (0.8660254 * -2 - 0.57735) * 50, 1e-3);

    EXPECT_EQ(dismissals, 1) << "a new selection closes the open context dialogs first";
    view->selectTileAtHexX(3, -2);
    EXPECT_FALSE(view->isTileSelected());
    EXPECT_FALSE(view->selectedTileImage()->visible());
    EXPECT_EQ(dismissals, 2) << "the second tap closes the context dialogs";

    // Each tap gives a pair, tapped first and then changed. The tapped event carries the hex under
    // the finger, while the changed event carries the new selection, which is null once the second
    // tap has cleared it.
    ASSERT_EQ(events->seen.size(), 4u);
    const std::vector<std::string> order = {"qvMsgTileTapped", "qvMsgSelectedTileChanged", "qvMsgTileTapped", "qvMsgSelectedTileChanged"};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(events->seen[i].type, order[i]);
    EXPECT_EQ(events->seen[1].tile, tile(3, -2));
    EXPECT_EQ(events->seen[2].tile, tile(3, -2));
    EXPECT_EQ(events->seen[3].tile, nullptr);
    EXPECT_EQ(sounds->played, (std::vector<std::string>{"unit_amount_decrement.caf", "unit_amount_decrement.caf"}));
}

TEST_F(IsoWorld, ATapOutsideTheWorldStillPostsBothEventsAndClicks) {
    auto events = TapEvents::listen();
    // The world's radius is 40, so x = 500 is well outside. The fixture still makes a tile for it,
    // and the tapped event carries that tile although it cannot be selected.
    view->selectTileAtHexX(500, 0);
    EXPECT_FALSE(view->isTileSelected());
    EXPECT_EQ(dismissals, 0) << "nothing was selected, so nothing is dismissed";
    ASSERT_EQ(events->seen.size(), 2u);
    EXPECT_EQ(events->seen[0].tile, tile(500, 0));
    EXPECT_EQ(events->seen[1].tile, nullptr);
    EXPECT_EQ(sounds->played.size(), 1u);

    // Now there is a selection to lose, so the outside tap dismisses the dialogs where the first
    // one did not.
    view->selectTileAtHexX(1, 1);
    view->selectTileAtHexX(500, 0);
    EXPECT_FALSE(view->isTileSelected()) << "an outside tap clears the selection";
    EXPECT_EQ(dismissals, 2) << "once as (1, 1) was selected, once as the outside tap cleared it";
}

TEST_F(IsoWorld, ZoomedOutAtTheLevelATapOnlyZoomsInAndARefusedHexDoesNothing) {
    auto events = TapEvents::listen();
    // Exactly at the interactable level, which still counts as zoomed out.
    camera->setZoom(0.5f);
    view->selectTileAtHexX(6, 2);
    // The tap has been spent on starting the zoom: no selection, event or sound may follow from
    // it.
    EXPECT_TRUE(camera->isSmoothZoomActive());
    EXPECT_FALSE(view->isTileSelected());
    EXPECT_TRUE(events->seen.empty());
    EXPECT_TRUE(sounds->played.empty());
    while (camera->isSmoothZoomActive()) camera->advanceZoom(0.25);
    EXPECT_NEAR(camera->zoom(), 0.8f, 1e-5) << "the tap zoom level";
    EXPECT_NEAR(camera->cameraPos().x, 6 + 0.5f * 2, 1e-3) << "the tapped hex comes to the screen centre";

    // The zoom is now 0.8, above the level, so the refusal is what stops this tap and not another
    // zoom.
    refused = QVHexCoord{1, 1};
    view->selectTileAtHexX(1, 1);
    EXPECT_FALSE(view->isTileSelected());
    EXPECT_TRUE(events->seen.empty());
}

TEST_F(IsoWorld, AnEmptyHexNearTheEdgeMovesTheCameraBeforeItsMenuOpens) {
    // With the camera at the origin a hex's screen point is (512 + 100·(x + y/2), 384 + 43.3·y):
    // row 5 lies 167.5 points above the bottom (within 200, not 120), row 9 below it, row -8 within
    // 60 of the top; x + y/2 = 4 is 112 from the right edge, -9 off the left.
    struct Case {
        // The tablet flag changes how close to the bottom a hex may lie. Row 5, 167.5 points above
        // it, moves the camera on a tablet and not on a phone, which is why (-3, 5) appears with
        // both. On the right, (3, 0) has 212 points to spare and stays put, while (4, 0) has 112
        // and moves.
        bool tablet;
        std::int32_t x, y;
        bool moves;
    };
    const std::vector<Case> cases = {{true, -3, 5, true}, {false, -3, 5, false}, {true, 0, 0, false}, {false, -4, 9, true},
                                      {false, 3, 0, false}, {false, 4, 0, true},  {false, -9, 0, true}, {false, 4, -8, true}};
    for (const auto& c : cases) {
        tablet = c.tablet;
        // A teleport also zeroes the velocity, so motion from the previous case cannot be taken
        // for this one's.
        camera->teleportCamera({0, 0});
        view->selectTileAtHexX(c.x, c.y);
        ASSERT_TRUE(view->isTileSelected());
        // The move shows as a velocity, because the position would change just with the frames and
        // none is dispatched here.
        const bool moved = camera->cameraVelocity().x != 0 || camera->cameraVelocity().y != 0;
        EXPECT_EQ(moved, c.moves) << c.tablet << " " << c.x << "," << c.y;
        // Leaves nothing selected, so the following case starts like the first.
        view->deselectTile();
    }
    EXPECT_EQ(unavailable.size(), cases.size()) << "the menu opens either way";
    EXPECT_EQ(unavailableNames().front(), "QVEstablishOutpostMenu");
}

TEST_F(IsoWorld, EachRowOfTheMenuTableOpensItsClass) {
    setLocalPlayerId("1001");
    // One town of the player's, one foreign town and a stronghold, with one building of each type
    // on the player's hexes. The menu follows from the building type where the player owns one.
    mapviewtest::MapViewTest::mapData(
        {mapviewtest::townJson(1, 0, 0, "1001"), mapviewtest::townJson(2, 10, 0, "2002"),
         mapviewtest::townJson(3, 20, 0, "0", "QVStrongholdModel")},
        {mapviewtest::buildingJson(11, 12005, 0, 0, "1001", 1), mapviewtest::buildingJson(12, 12001, 1, 0, "1001", 1),
         mapviewtest::buildingJson(13, 12002, 2, 0, "1001", 1), mapviewtest::buildingJson(14, 12008, 3, 0, "1001", 1),
         mapviewtest::buildingJson(15, 12003, 4, 0, "1001", 1), mapviewtest::buildingJson(16, 12004, 5, 0, "1001", 1),
         mapviewtest::buildingJson(17, 12007, 6, 0, "1001", 1), mapviewtest::buildingJson(18, 12006, 7, 0, "1001", 1),
         mapviewtest::buildingJson(21, 12005, 10, 0, "2002", 2)});
    const auto ownTown = QVTown::townForHexX(0, 0);
    const auto otherTown = QVTown::townForHexX(10, 0);
    ASSERT_TRUE(ownTown && otherTown && QVTown::townForHexX(20, 0));

    // Looking up a town by hex finds it on its own centre. For other hexes of its territory the
    // town is set by hand, on a fresh tile with the wanted terrain and resource.
    auto withTown = [&](std::int32_t x, std::int32_t y, std::int32_t terrain, QVTileResource r, std::shared_ptr<QVTown> town) {
        auto t = setTile(x, y, terrain, r);
        t->setTown(town);
        return t;
    };
    withTown(20, 0, 0, {}, QVTown::townForHexX(20, 0));
    withTown(8, 1, 0, {}, ownTown);
    // Three hexes of the same foreign town that differ in content: a resource opens the tile menu,
    // plain ground the resource info, and terrain 3 no menu.
    withTown(11, 1, 0, {QVResourceType::Oil, 1, false}, otherTown);
    withTown(12, 1, 0, {}, otherTown);
    withTown(13, 1, 3, {}, otherTown);
    setTile(30, 0, 0, {QVResourceType::Titanium, 2, false});
    // Terrain 5 outside a town, and below it a tile still loading: both can be selected but open
    // no menu.
    setTile(31, 0, 5);
    setTile(32, 0, 0)->setIsLoading(true);

    // The initializer tells what the menu is built from, a tile, a building or a resource. Null
    // and "" lead to the same check in the loop: no registered menu may open.
    struct Row {
        std::int32_t x, y;
        const char* menu;  // null: no menu; "" the context dialogs close
        const char* initializer = nullptr;
    };
    const std::vector<Row> rows = {
        {20, 0, "QVHoldoutContextMenu", "initWithTile:"},
        {10, 0, "QVTileContextMenu", "initWithTile:"},
        {1, 0, "QVFactoryMenu", "initWithBuilding:"},
        {0, 0, "QVCommandCenterMenu", "initWithTile:"},
        {2, 0, "QVResearchLabMenu", "initWithBuilding:"},
        {3, 0, "QVSensorTowerMenu", "initWithBuilding:"},
        {4, 0, "QVResourceBuildingMenu", "initWithBuilding:"},
        {5, 0, "QVResourceBuildingMenu", "initWithBuilding:"},
        {6, 0, "QVResourceBuildingMenu", "initWithBuilding:"},
        {7, 0, nullptr},
        {8, 1, "QVBuildContextMenu", "initWithTile:"},
        {11, 1, "QVTileContextMenu", "initWithTile:"},
        {12, 1, "QVResourceInfoMenu", "initWithResource:hexX:hexY:"},
        {32, 0, ""},
        {13, 1, ""},
        {31, 0, ""},
        {30, 0, "QVResourceInfoMenu", "initWithResource:hexX:hexY:"},
        {-1, 1, "QVEstablishOutpostMenu", "initWithTile:"},
    };
    std::vector<QVMapMenuRequest> opened;
    // QVEstablishOutpostMenu is left out on purpose, so its requests go to the unavailable
    // observer and the loop checks them there.
    for (const char* cls : {"QVHoldoutContextMenu", "QVTileContextMenu", "QVFactoryMenu", "QVCommandCenterMenu", "QVResearchLabMenu",
                            "QVSensorTowerMenu", "QVResourceBuildingMenu", "QVBuildContextMenu", "QVResourceInfoMenu"})
        QVMapMenuOpener::registerMenu(cls, [&](const QVMapMenuRequest& r) { opened.push_back(r); });
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.x << "," << row.y);
        opened.clear();
        // `unavailable` grows over the whole test and is not cleared per row, so the outpost row
        // compares against this count.
        const auto asked = unavailable.size();
        const int dismissedBefore = dismissals;
        // Clears the previous row's selection. The count of dismissals was taken before this call,
        // so the expected single one also shows that deselectTile adds none of its own.
        view->deselectTile();
        view->selectTileAtHexX(row.x, row.y);
        ASSERT_TRUE(view->isTileSelected());
        // Every selection closes the context dialogs once, before its own menu (if any) opens.
        EXPECT_EQ(dismissals, dismissedBefore + 1);
        if (!row.menu || !*row.menu) {
            EXPECT_TRUE(opened.empty());
        } else if (std::string(row.menu) == "QVEstablishOutpostMenu") {
            EXPECT_TRUE(opened.empty());
            ASSERT_EQ(unavailable.size(), asked + 1);
            EXPECT_EQ(unavailableNames().back(), row.menu);
        } else {
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].menuClass, row.menu);
            EXPECT_EQ(opened[0].initializer, row.initializer);
            EXPECT_EQ(opened[0].tile, tile(row.x, row.y));
        }
    }
    // The resource info menu of a town hex without a resource gets the empty record; of an open
    // hex, the hex's own.
    view->deselectTile();
    // The loop's last row is the outpost, which leaves `opened` empty, so this tap's request is
    // the one entry. The checks in the loop do not cover the resource the request carries.
    view->selectTileAtHexX(30, 0);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].resource, (QVTileResource{QVResourceType::Titanium, 2, false}));
}

TEST_F(IsoWorld, AMenuWithNoMakerIsLoggedByName) {
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    QVMapMenuRequest r;
    r.menuClass = "QVEstablishOutpostMenu";
    // The return value tells the caller that nothing opened. The request is also logged and handed
    // to the observer.
    EXPECT_FALSE(QVMapMenuOpener::open(r));
    // The sink writes into a local vector, so it is removed before the assertion below, which
    // would leave the test early on failure.
    platform::setLogSink(nullptr);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find("menu not available: QVEstablishOutpostMenu"), std::string::npos) << lines.back();
    EXPECT_EQ(unavailableNames(), (std::vector<std::string>{"QVEstablishOutpostMenu"}));
}

TEST_F(IsoWorld, TheTownPreviewShowsTheBuildableHexesAroundTheSelection) {
    // The selected hex (2, 1) is the centre, and the offsets noted below count from it. Hexes not
    // set here come from the fixture as terrain 0, which is buildable.
    setTile(2, 1, 0);
    setTile(2, 0, 3);   // (0, -1): rock
    setTile(3, 0, 8);   // (1, -1): buildable 8
    setTile(1, 2, 1);   // (-1, 1)
    view->selectTileAtHexX(2, 1);
    view->showTownPreview(tile(2, 1));
    const auto& preview = view->townPreviewSprite();
    EXPECT_TRUE(preview->visible());
    // Placed by the centre of the hex, without the half hex that the selection image takes off: (2
    // + 0.5) · 100 = 250.
    EXPECT_FLOAT_EQ(preview->x(), (2 + 0.5f) * 100);
    // Seven entries, one for the hex itself and six for its neighbours. The two false ones match
    // the two neighbours of terrain 3 and terrain 1; terrain 8 counts as buildable like 0.
    const std::vector<bool> shown = {true, false, true, true, true, false, true};
    for (std::size_t k = 0; k < 7; ++k) EXPECT_EQ(preview->childAtIndex(k)->visible(), shown[k]) << k;
    EXPECT_FLOAT_EQ(preview->alpha(), 0.5f);
    view->selectTileAtHexX(4, 4);
    EXPECT_FALSE(preview->visible()) << "a new selection hides the preview";
}

}  // namespace
