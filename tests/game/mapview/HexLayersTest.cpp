// The hex layers' records: props per terrain and resource, the loading marks, the grid's default
// visibility and fade, the prop layer without a map data source, and the overlay layer's slots
// for hexes of negative odd rows.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "game/core/QVShellEvents.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/map/QVTile.h"
#include "game/mapview/MapLayerTestSupport.h"
#include "game/mapview/QVHexLayers.h"
#include "game/mapview/QVHexTiles.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using maplayertest::atlas;
using maplayertest::LayerScope;

namespace {

// Checks the records that the prop, loading and grid layers give single hexes, and the slots the
// overlay layer hands to its updater. A LayerScope plays the map: a test sets tiles and flags
// there, creates a layer and either reads a record through recordAt or drives the layer with
// events on the shared broadcaster, as the grid and overlay tests do. The report flag, animation
// data, building table and user defaults outlive a test, so the fixture or the test itself resets
// them.
class HexLayers : public ::testing::Test {
protected:
    void SetUp() override {
        for (const auto& name : QVPropRenderer::propTextureNames()) scope.textures[name] = atlas(1, 100, 60);
        for (const char* name : {"hex_light", "hex_loading", "hex_outofbounds"}) scope.textures[name] = atlas(2, 100, 58);
        // The missing-source report is made once per process, so an earlier test that set it off
        // would otherwise hide it here.
        QVPropRenderer::resetWorldInfoMissingReportForTesting();
    }
    void TearDown() override {
        QVPropRenderer::resetWorldInfoMissingReportForTesting();
        QVHexRenderer::setAnimationDataForTesting(nullptr);
        XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {});
    }
    // The record a layer gives one hex.
    static QVHexTileInfo recordAt(QVHexRenderer& layer, int x, int y) {
        QVHexTileInfo info{7, 7, 7, 7, 7, 7};  // anything: the layer must write every field it relies on
        layer.fillOutTileInfoArray(&info, 1, 1, {x, y});
        return info;
    }
    LayerScope scope;
};

}  // namespace

TEST_F(HexLayers, PropsFollowTerrainAndResource) {
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    struct Case {
        int terrain, resource;
        std::int16_t heads, tails;  // texture when the hex's coin is heads or tails
        int anchor;
    };
    // A resource decides before the terrain: resource 4 on terrain 1 gives 11 whatever the coin
    // says, and resource 5 gives nothing although terrain 1 has props of its own. Terrain 3 uses
    // anchor 3 for its rocks, but the anchor is 1 when resource 3 covers it.
    const Case cases[] = {
        {1, 0, 0, 1, 1},    {3, 0, 2, 3, 3},    {6, 0, 4, 5, 1},    {7, 0, 6, 7, 1},    {2, 0, -1, -1, 1},
        {4, 0, -1, -1, 1},  {5, 0, -1, -1, 1},  {0, 0, -1, -1, 1},  {8, 0, -1, -1, 1},  {2, 1, 9, 9, 1},
        {2, 2, 8, 8, 1},    {3, 3, 10, 10, 1},  {1, 4, 11, 11, 1},  {1, 5, -1, -1, 1},  {6, 9, -1, -1, 1},
    };
    for (const Case& c : cases) {
        std::set<bool> coinsSeen;
        for (int x = -6; x <= 6; ++x) {
            // C++ keeps the sign of x in the remainder, so y runs from -3 to 1: x = -5 gives -2 -
            // 1 = -3 and x = 5 gives 2 - 1 = 1. The coin is thus tried on negative and positive
            // rows.
            const int y = x % 3 - 1;
            scope.setTile(x, y, c.terrain, {qvResourceTypeFromWire(c.resource), 1, false});
            const bool heads = QVPropRenderer::coinFlipForHexX(x, y);
            coinsSeen.insert(heads);
            const auto info = recordAt(*props, x, y);
            EXPECT_EQ(info.texture, heads ? c.heads : c.tails) << "terrain " << c.terrain << " resource " << c.resource << " at " << x;
            EXPECT_EQ(info.animation, -1);
            EXPECT_EQ(info.anchor, c.anchor) << "terrain " << c.terrain;
            EXPECT_EQ(info.color, 0xFFFFFFu);
            EXPECT_EQ(info.alpha, 1.0f);
            EXPECT_EQ(recordAt(*props, x, y).texture, info.texture) << "the same on every call";
        }
        // Without both sides in the sample, one of the two texture columns would go unchecked.
        EXPECT_EQ(coinsSeen.size(), 2u) << "both rocks (or trees) appear";
    }
    // The two-row rocks are the ones terrain 3 chooses.
    EXPECT_EQ(QVPropRenderer::propTextureNames()[2], "rock1_1x2x1");
    EXPECT_EQ(QVPropRenderer::propTextureNames()[3], "rock2_1x2x1");
}

TEST_F(HexLayers, PerformanceRunsPutABuildingImageOnOpenGround) {
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    scope.performanceRun = true;
    for (int terrain : {0, 8, 9}) {
        scope.setTile(3, -5, terrain);
        const auto info = recordAt(*props, 3, -5);
        // Building images follow the 12 props, so the pick starts at index 12. Its seed comes from
        // the coordinates, which lets the test recompute the same draw.
        EXPECT_EQ(info.texture, 12 + qv_seeded_random_int(0, 10, qv_hash_coords(3, -5, 398574))) << terrain;
        EXPECT_EQ(info.anchor, 1);
    }
    scope.setTile(3, -5, 2);
    EXPECT_EQ(recordAt(*props, 3, -5).texture, -1);
}

TEST_F(HexLayers, PropsOnlyOnLoadedHexesInsideTheWorld) {
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    scope.setTile(0, 0, 1, {}, /*loading=*/true);
    scope.setTile(1, 0, 1, {}, false, /*inside=*/false);
    // The control: the same terrain, loaded and inside, does draw, so the two -1 results come from
    // the flags. The coin may choose 0 or 1, hence the loose check.
    scope.setTile(2, 0, 1, {}, false, true);
    EXPECT_EQ(recordAt(*props, 0, 0).texture, -1);
    EXPECT_EQ(recordAt(*props, 1, 0).texture, -1);
    EXPECT_GE(recordAt(*props, 2, 0).texture, 0);
}

TEST_F(HexLayers, PropLayerWithoutDataSourceDrawsNothingAndSaysSoOnce) {
    scope.hasSource = false;
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    const auto info = recordAt(*props, 0, 0);
    EXPECT_EQ(info.texture, -1);
    EXPECT_EQ(info.animation, -1);
    props->compile();
    for (const auto& s : props->segments()) EXPECT_EQ(s->numVerts(), 0);
    ASSERT_EQ(scope.reports.size(), 1u);
    EXPECT_EQ(scope.reports[0], "world_info_missing|world_info_missing|Error: world info not available.");
    // A new layer stays silent too, so the flag belongs to the process and not to the instance.
    QVPropRenderer::initWithWidth(1024, 768)->compile();
    EXPECT_EQ(scope.reports.size(), 1u) << "once per process";
}

TEST_F(HexLayers, BuildingImagesFollowTheTableAndTheirAnimations) {
    // Images are numbered after the 12 props in row order: cc 12, cc_ruin 13, cc again 14, mine
    // 15, then the three shared ones 16 to 18. The second cc overwrites the first in the map, but
    // both places count.
    auto row = QVBuildingStaticObject::create();
    row->baseCacheKey = "cc";
    row->destroyedBaseCacheKey = "cc_ruin";
    row->baseCacheKeyWithPatch = "cc";
    auto second = QVBuildingStaticObject::create();
    second->baseCacheKey = "mine";
    XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {row, second});
    const auto data = xkDecodeJsonValue(
        R"({"cc_Idle": {"duration": 1, "frames": ["cc_f1", "cc_f2"]}, "mine_Active": {"duration": 2, "frames": ["mine_f1"]}})");
    QVHexRenderer::setAnimationDataForTesting(&data);
    auto props = QVPropRenderer::initWithWidth(1024, 768);
    // Listed twice, "cc" maps to its last place.
    const std::map<std::string, std::int32_t> expected{{"cc", 14},          {"cc_ruin", 13},         {"mine", 15},
                                                       {"construction_site", 16}, {"destroyed_building", 17}, {"not_found", 18}};
    EXPECT_EQ(props->cacheKeyToTextureIndexMap(), expected);
    // Idle and active animations share one numbering, so mine gets 1 although it is the sole
    // active one.
    EXPECT_EQ(props->idleAnimations(), (std::map<std::string, std::int32_t>{{"cc", 0}}));
    EXPECT_EQ(props->activeAnimations(), (std::map<std::string, std::int32_t>{{"mine", 1}}));
    // 12 props, 7 building images, then the frames.
    EXPECT_EQ(props->tables().numTextures(), 12 + 7 + 3);
}

TEST_F(HexLayers, LoadingMarksOutsideTheWorldAndOnLoadingHexes) {
    auto loading = QVLoadingTilesRenderer::initWithWidth(1024, 768);
    scope.setTile(0, 0, 2, {}, false, /*inside=*/false);
    scope.setTile(1, 0, 2, {}, /*loading=*/true);
    scope.setTile(2, 0, 2, {}, false);
    const auto outside = recordAt(*loading, 0, 0), pending = recordAt(*loading, 1, 0), loaded = recordAt(*loading, 2, 0);
    EXPECT_EQ(outside.texture, 1);
    EXPECT_EQ(outside.anchor, 0);
    EXPECT_EQ(pending.texture, 0);
    EXPECT_EQ(pending.anchor, 2);
    EXPECT_EQ(loaded.texture, -1);
}

TEST_F(HexLayers, GridIsHiddenUntilTurnedOnAndFadesAtTheZoomLevel) {
    auto& defaults = platform::UserDefaults::standard();
    // Standard defaults persist beyond a test, so the key is removed to reach the first-use path.
    defaults.removeObject(QVHexBackgroundRenderer::kVisibleKey);
    auto grid = QVHexBackgroundRenderer::initWithWidth(1024, 768);
    auto& bus = QVBroadcaster::sharedInstance();
    bus.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_FALSE(grid->visible());
    ASSERT_TRUE(defaults.objectForKey(QVHexBackgroundRenderer::kVisibleKey));
    EXPECT_FALSE(defaults.boolForKey(QVHexBackgroundRenderer::kVisibleKey)) << "NO is written";

    defaults.setBool(QVHexBackgroundRenderer::kVisibleKey, true);
    auto shown = QVHexBackgroundRenderer::initWithWidth(1024, 768);
    // Hidden by hand, so that turning visible at the next pre-render event shows the stored YES
    // being applied there.
    shown->setVisible(false);
    bus.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_TRUE(shown->visible());
    auto record = recordAt(*shown, 0, 0);
    EXPECT_EQ(record.texture, 0);
    EXPECT_EQ(record.anchor, 0);

    // Zooming out past the level fades it out over 0.5 s, recompiling on the way; zooming in fades back.
    shown->compile();
    bus.dispatchEvent(QVEvent::create("qvMsgZoomedOutPastHexGridLevel"));
    // The fade runs at 1 / 0.5 = 2 per second, so 0.25 s takes alpha from 1 to 0.5 and the next
    // 0.25 s takes it to 0.
    bus.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.25));
    EXPECT_NEAR(shown->hexGridAlpha(), 0.5f, 1e-6);
    for (const auto& s : shown->segments()) EXPECT_TRUE(s->needsRedraw());
    EXPECT_NEAR(recordAt(*shown, 0, 0).alpha, 0.5f, 1e-6);
    bus.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.25));
    EXPECT_EQ(shown->hexGridAlpha(), 0.0f);
    // A target of -1 means no fade is running, the condition under which the zoomedOut flag below
    // acts at once.
    EXPECT_EQ(shown->targetHexGridAlpha(), -1);
    EXPECT_EQ(recordAt(*shown, 0, 0).texture, -1) << "nothing drawn at alpha 0";
    bus.dispatchEvent(QVEvent::create("qvMsgZoomedInPastHexGridLevel"));
    // 0.6 s is 0.1 s more than the fade needs; alpha has to stop at exactly 1.
    bus.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.6));
    EXPECT_EQ(shown->hexGridAlpha(), 1.0f);

    // Already zoomed out with no fade running: straight to 0.
    scope.zoomedOut = true;
    bus.dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_EQ(shown->hexGridAlpha(), 0.0f);
    defaults.removeObject(QVHexBackgroundRenderer::kVisibleKey);
}

TEST_F(HexLayers, EveryHexOfANegativeOddRowGetsExactlyOneOverlaySlot) {
    std::map<std::pair<int, int>, int> calls;
    std::map<const void*, std::pair<int, int>> slotOwner;
    bool sharedSlot = false;
    // The updater gets the slot by reference, so its address identifies it: emplace keeps the
    // first hex seen at an address, and a different hex arriving there later sets sharedSlot. It
    // captures locals of this test and has to be removed before they go out of scope.
    QVHexTiles::setIsoTileUpdater([&](std::shared_ptr<QVIsoTile>& slot, QVTile& tile, const std::shared_ptr<SPSprite>& parent) {
        ++calls[{tile.hexX(), tile.hexY()}];
        auto [it, fresh] = slotOwner.emplace(&slot, std::make_pair(tile.hexX(), tile.hexY()));
        if (!fresh && it->second != std::make_pair(tile.hexX(), tile.hexY())) sharedSlot = true;
        EXPECT_TRUE(parent);
    });
    auto tiles = QVHexTiles::initWithWidth(1024, 768);
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    EXPECT_GT(tiles->numChildren(), 0u);
    EXPECT_FALSE(sharedSlot);
    for (const auto& [hex, n] : calls) EXPECT_EQ(n, 1) << hex.first << "," << hex.second;
    // The hexes on screen, row by row: their axial x shifts by half the row.
    for (int y : {-1, -3, -9, -11, 1, 0}) {
        for (int column = -5; column <= 5; ++column) {
            // Division truncates toward zero, so row -3 shifts by -1 and column 0 becomes x = 1,
            // while row -1 does not shift at all.
            const int x = column - y / 2;
            // The subscript adds a missing hex with 0, so a hex the layer skipped fails here
            // instead of passing unseen.
            EXPECT_EQ(calls[std::make_pair(x, y)], 1) << x << "," << y;
        }
    }

    // A change of one row reaches each of its hexes once more.
    calls.clear();
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgTilesChangedEvent::initWithTopLeft({-6, -1}, {6, -1}));
    for (int x = -6; x <= 6; ++x) EXPECT_EQ(calls[std::make_pair(x, -1)], 1) << x;
    for (const auto& [hex, n] : calls) EXPECT_EQ(hex.second, -1);
    QVHexTiles::setIsoTileUpdater(nullptr);
}
