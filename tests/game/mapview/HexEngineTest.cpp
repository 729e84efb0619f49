// The hex layer engine: which records are drawn and where, the premultiplied tint, one run per
// atlas, animation frames from the game time (and animations without usable frames), the chunk
// window's compile economy and dirty marks, including hexes of negative odd rows.
#include <gtest/gtest.h>

#include <map>
#include <utility>

#include "game/mapview/MapLayerTestSupport.h"
#include "game/mapview/QVHexRenderer.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Clock.h"
#include "scenegraph/GLFixture.h"
#include "scenegraph/SPQuad.h"

using maplayertest::atlas;
using maplayertest::LayerScope;
using maplayertest::region;

namespace {

// A layer drawing exactly the records a test gives, per hex; other hexes keep the block's default.
class RecordLayer : public QVHexRenderer {
public:
    // The layer is its own delegate, so the engine's tile queries come back to
    // fillOutTileInfoArray below. The texture and animation tables are built here, so a test sets
    // scope.textures and the animation data before create(). Records may follow later, as long as
    // they are in place before the chunk that holds them is compiled.
    static std::shared_ptr<RecordLayer> create(const std::vector<std::string>& textures, const std::vector<std::string>& animations = {},
                                               float width = 1024, float height = 768) {
        auto r = std::make_shared<RecordLayer>();
        r->initWithDelegate(r.get(), width, height, textures, animations, 0, 0, 0, 0);
        return r;
    }
    // The array is row-major and the block starts at hex `from`. With width 10 and from (-5, 3),
    // hex (-2, 4) is r = 1, c = 3 and goes to index 13. Every row starts at the same x, and
    // entries without a record are not written at all.
    void fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) override {
        for (std::int32_t r = 0; r < height; ++r)
            for (std::int32_t c = 0; c < width; ++c)
                if (auto it = records.find({from.x + c, from.y + r}); it != records.end()) array[r * width + c] = it->second;
    }
    // The -1 in the second field means no animation, so the texture index alone decides whether
    // the hex is drawn. White at alpha 1 leaves the image untinted.
    static QVHexTileInfo draw(std::int16_t texture, std::int32_t anchor = 1) { return {texture, -1, 0, 0xFFFFFF, 1, anchor}; }
    // The phase is a fraction of the whole cycle, not seconds: 0.25 starts a four-frame animation
    // one frame ahead.
    static QVHexTileInfo animate(std::int16_t animation, float phase = 0) { return {-1, animation, phase, 0xFFFFFF, 1, 1}; }

    // Returns null for a chunk outside the current window, so a test that doubts the window has to
    // assert the result before using it.
    std::shared_ptr<QVHexRendererSegment> segment(std::int32_t cx, std::int32_t cy) const {
        for (const auto& s : segments())
            if (s->chunkX() == cx && s->chunkY() == cy) return s;
        return nullptr;
    }
    // Each drawn hex adds six vertices, two triangles, so 0 means that no chunk in the window drew
    // anything.
    int totalVerts() const {
        int n = 0;
        for (const auto& s : segments()) n += s->numVerts();
        return n;
    }
    // Keyed by (x, y) in hex coordinates, not by chunk or by offset column.
    std::map<std::pair<int, int>, QVHexTileInfo> records;
};

// Six vertices with two coordinates each make 12 floats, so quad 2 starts at float 24. The result
// is a copy and can still be compared after a later compile has changed the segment. The quad must
// exist: nothing here checks it against numVerts().
std::array<float, 12> quadTexCoords(const QVHexRendererSegment& s, int quad) {
    std::array<float, 12> out{};
    std::copy(s.texCoords() + quad * 12, s.texCoords() + quad * 12 + 12, out.begin());
    return out;
}

class HexEngine : public ::testing::Test {
protected:
    // Tests hand over the address of a local value that is gone once the test body ends, so the
    // override must not outlive the test.
    void TearDown() override { QVHexRenderer::setAnimationDataForTesting(nullptr); }
    LayerScope scope;
};

}  // namespace

TEST_F(HexEngine, DrawsARecordOnlyForATextureInRangeOrAnAnimation) {
    scope.textures = {{"a", atlas(1, 100, 50)}, {"b", atlas(2, 100, 50)}};
    struct Case {
        std::int16_t texture;
        bool drawn;
    };
    // With two textures the valid indices are 0 and 1. The other cases are the first index past
    // the end, the largest 16-bit value and two negatives. Each case gets a fresh layer, so no
    // vertices carry over.
    for (const Case c : {Case{0, true}, Case{1, true}, Case{2, false}, Case{32767, false}, Case{-1, false}, Case{-2, false}}) {
        auto layer = RecordLayer::create({"a", "b"});
        layer->records[{0, 0}] = RecordLayer::draw(c.texture);
        layer->compile();
        EXPECT_EQ(layer->totalVerts(), c.drawn ? 6 : 0) << "texture " << c.texture;
    }
}

TEST_F(HexEngine, PlacesTheImageOnItsHexByAnchor) {
    scope.textures = {{"wide", atlas(1, 100, 80)}};
    auto layer = RecordLayer::create({"wide"});
    layer->records[{3, 2}] = RecordLayer::draw(0, 1);
    layer->records[{3, 4}] = RecordLayer::draw(0, 3);
    layer->compile();
    const auto s = layer->segment(0, 0);
    ASSERT_TRUE(s);
    ASSERT_EQ(s->numVerts(), 12);
    // Hex (3, 2): box corner (350, 57.735...); anchor 1 stands the image on the box's bottom.
    const float* v = s->vertexCoords();
    // Box corner y (57.735) plus box height (57.735) minus image height (80) puts the image's top
    // at about 35.47. The image is taller than the box, so it sticks out above it.
    const float top1 = static_cast<float>((0.8660254 * 2 - 0.57735) * 50.0) + 57.735f - 80;
    // Two triangles in the order top left, top right, bottom left, then top right, bottom left,
    // bottom right.
    const float expected1[12] = {350, top1, 450, top1, 350, top1 + 80, 450, top1, 350, top1 + 80, 450, top1 + 80};
    for (int i = 0; i < 12; ++i) EXPECT_NEAR(v[i], expected1[i], 1e-3) << i;
    // Hex (3, 4) with anchor 3: half a hex right and 43.30127 lower than anchor 1 would put it.
    const SPPoint corner = QVHexRenderer::hexBoxCorner(3, 4);
    // x = (3 + 4 / 2) * 100 - 50 = 450: each row shifts its hexes half a hex to the right.
    EXPECT_NEAR(corner.x, 450, 1e-3);
    // Floats 12 and 13 are the top left vertex of the second quad. Row 2 is drawn before row 4, so
    // that quad belongs to hex (3, 4).
    EXPECT_NEAR(v[12], corner.x + 50, 1e-3);
    EXPECT_NEAR(v[13], corner.y + 57.735f - 80 + 43.30127f, 1e-3);
}

TEST_F(HexEngine, TintIsPremultipliedByAlphaAndTruncated) {
    scope.textures = {{"a", atlas(1, 10, 10)}};
    auto layer = RecordLayer::create({"a"});
    // Red 0x80 * 0.5 = 0x40 and green 0x40 * 0.5 = 0x20 come out whole. Blue and alpha (255 * 0.5
    // = 127.5) leave a half, which tells truncation from rounding.
    layer->records[{0, 0}] = {0, -1, 0, 0x804021, 0.5f, 0};
    layer->compile();
    const auto s = layer->segment(0, 0);
    ASSERT_EQ(s->numVerts(), 6);
    // Read byte by byte, because the order in memory must be red, green, blue, alpha.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s->colors());
    for (int v = 0; v < 6; ++v) {
        EXPECT_EQ(bytes[v * 4 + 0], 0x40);
        EXPECT_EQ(bytes[v * 4 + 1], 0x20);
        EXPECT_EQ(bytes[v * 4 + 2], 0x10);  // 0x21 * 0.5 = 16.5
        EXPECT_EQ(bytes[v * 4 + 3], 127);
    }
}

TEST_F(HexEngine, ConsecutiveQuadsOnOneAtlasShareARunWhateverTheirSubTexture) {
    auto sheetA = atlas(7), sheetB = atlas(8);
    scope.textures = {{"a1", region(sheetA, 0, 0, 64, 32)}, {"a2", region(sheetA, 64, 0, 64, 32)}, {"b1", region(sheetB, 0, 0, 64, 32)}};
    auto layer = RecordLayer::create({"a1", "a2", "b1"});
    for (auto [x, texture] : std::vector<std::pair<int, std::int16_t>>{{0, 0}, {1, 1}, {2, 2}, {3, 0}, {4, 1}})
        layer->records[{x, 0}] = RecordLayer::draw(texture);
    layer->compile();
    const auto s = layer->segment(0, 0);
    // Five quads on sheets A A B A A make three runs. The last two do not join the first run
    // although the atlas is the same, since a run is one unbroken stretch of vertices.
    ASSERT_EQ(s->numTextureSwitches(), 3);
    const auto* runs = s->textureSwitches();
    EXPECT_EQ(layer->tables().atlasOf(runs[0].texture), 7u);
    EXPECT_EQ(runs[0].firstVertex, 0);
    EXPECT_EQ(runs[0].numVertices, 12);
    EXPECT_EQ(layer->tables().atlasOf(runs[1].texture), 8u);
    EXPECT_EQ(runs[1].numVertices, 6);
    EXPECT_EQ(layer->tables().atlasOf(runs[2].texture), 7u);
    // Three quads of six vertices come before this run.
    EXPECT_EQ(runs[2].firstVertex, 18);
    EXPECT_EQ(runs[2].numVertices, 12);
    // Each quad keeps its own sub-texture's coordinates inside the shared atlas.
    EXPECT_NE(quadTexCoords(*s, 0), quadTexCoords(*s, 1));
    EXPECT_EQ(quadTexCoords(*s, 0), layer->tables().texCoordsPerTexture[0]);
}

TEST_F(HexEngine, AnimationFrameFollowsTheElapsedTimeAndPhase) {
    const auto data = xkDecodeJsonValue(R"({"Spin": {"duration": 2, "frames": ["f0", "f1", "f2", "f3"]}})");
    QVHexRenderer::setAnimationDataForTesting(&data);
    auto sheet = atlas(3);
    scope.textures = {{"base", region(sheet, 0, 0, 32, 32)}};
    for (int k = 0; k < 4; ++k) scope.textures["f" + std::to_string(k)] = region(sheet, 32.0f * (k + 1), 0, 32, 32);
    auto layer = RecordLayer::create({"base"}, {"Spin"});
    ASSERT_EQ(layer->tables().numTextures(), 5) << "frames appended after the layer's textures";
    layer->records[{0, 0}] = RecordLayer::animate(0, 0.0f);
    layer->records[{1, 0}] = RecordLayer::animate(0, 0.25f);
    // Texture 0 is "base", so frame k sits at table index 1 + k.
    const auto frameCoords = [&](int frame) { return layer->tables().texCoordsPerTexture[static_cast<std::size_t>(1 + frame)]; };

    // 1.0 s of a 2 s cycle is 0.5, which is frame 2 of 4. The second hex adds its phase: 0.5 +
    // 0.25 = 0.75, frame 3.
    scope.time = 1.0;
    layer->compile();
    auto s = layer->segment(0, 0);
    ASSERT_EQ(s->numAnimations(), 2);
    EXPECT_EQ(quadTexCoords(*s, 0), frameCoords(2));
    EXPECT_EQ(quadTexCoords(*s, 1), frameCoords(3));
    // Later frames swap coordinates without recompiling.
    const auto compiles = QVHexRenderer::compileCount();
    // 1.5 s is 0.75 of the cycle, frame 3. With the phase the second hex reaches 1.0, which wraps
    // round to frame 0.
    scope.time = 1.5;
    layer->compile();
    EXPECT_EQ(quadTexCoords(*s, 0), frameCoords(3));
    EXPECT_EQ(quadTexCoords(*s, 1), frameCoords(0));
    // The same segment now holds new coordinates while the counter stands still, so the swap
    // happened in place.
    EXPECT_EQ(QVHexRenderer::compileCount(), compiles);
}

TEST_F(HexEngine, EachAnimatedQuadIsALiveAreaOfItsOwn) {
    // A cached group draws the live areas every frame: two animations apart must not make the
    // hexes between them live too.
    const auto data = xkDecodeJsonValue(R"({"Spin": {"duration": 2, "frames": ["f0", "f1"]}})");
    QVHexRenderer::setAnimationDataForTesting(&data);
    auto sheet = atlas(3);
    scope.textures = {{"base", region(sheet, 0, 0, 32, 32)}, {"f0", region(sheet, 32, 0, 32, 32)}, {"f1", region(sheet, 64, 0, 32, 32)}};
    auto layer = RecordLayer::create({"base"}, {"Spin"});
    layer->records[{0, 0}] = RecordLayer::animate(0, 0.0f);
    // A still image between the two animations: it must not become part of a live area.
    layer->records[{2, 0}] = RecordLayer::draw(0);
    layer->records[{4, 0}] = RecordLayer::animate(0, 0.5f);
    std::vector<SPRectangle> changed, live;
    // No compile() comes first, so collectChanges has to find the animated quads by itself.
    layer->collectChanges(changed, live);
    ASSERT_EQ(live.size(), 2u);
    // Sorted by x, so the test does not depend on the order in which the areas are reported. Both
    // names refer to elements of `live`, which must stay unchanged while they are used.
    const auto [left, right] = std::minmax(live[0], live[1], [](const SPRectangle& a, const SPRectangle& b) { return a.x < b.x; });
    EXPECT_GT(left.width, 0);
    EXPECT_LT(left.x + left.width, right.x);
}

TEST_F(HexEngine, TheDefaultClockIsTheTimerManagersGameTime) {
    const auto data = xkDecodeJsonValue(R"({"Spin": {"duration": 2, "frames": ["f0", "f1", "f2", "f3"]}})");
    QVHexRenderer::setAnimationDataForTesting(&data);
    auto sheet = atlas(3);
    for (int k = 0; k < 4; ++k) scope.textures["f" + std::to_string(k)] = region(sheet, 32.0f * k, 0, 32, 32);
    auto timers = QVTimerManager::create(std::make_shared<platform::ManualClock>());
    QVTimerManager::setTimerManager(timers);
    {
        // LayerScope puts its own clock into the context. This block resets the context to get the
        // default clock back, then restores everything else, such as the textures and the camera.
        QVMapLayerContext saved = QVMapLayerContext::current();
        QVMapLayerContext::reset();
        saved.elapsedGameTime = QVMapLayerContext::current().elapsedGameTime;
        QVMapLayerContext::current() = saved;
    }
    auto layer = RecordLayer::create({}, {"Spin"});
    layer->records[{0, 0}] = RecordLayer::animate(0);
    // One second of the 2 s cycle is frame 2. The layer has no textures of its own, so the frames
    // start at table index 0 and frame 2 is entry 2.
    timers->advanceTime(1.0);
    layer->compile();
    EXPECT_EQ(quadTexCoords(*layer->segment(0, 0), 0), layer->tables().texCoordsPerTexture[2]);
    // The manager is global and would otherwise still be set for the tests that follow.
    QVTimerManager::setTimerManager({});
}

TEST_F(HexEngine, AnimationsWithoutUsableFramesDrawLikeThePlaceholder) {
    const auto data = xkDecodeJsonValue(
        R"({"NoFrames": {"duration": 1, "frames": []}, "NoTime": {"duration": 0, "frames": ["f1", "f2"]},
            "Real": {"duration": 1, "frames": ["f1", "f2"]}})");
    QVHexRenderer::setAnimationDataForTesting(&data);
    auto sheet = atlas(4);
    scope.textures = {{"base", region(sheet, 0, 0, 32, 32)}, {"f1", region(sheet, 32, 0, 32, 32)}, {"f2", region(sheet, 64, 0, 32, 32)}};
    // Missing names get a placeholder each, so the names after them keep their indices.
    auto layer = RecordLayer::create({"base"}, {"Missing", "AlsoMissing", "NoFrames", "NoTime", "Real"});
    // One definition per name, in the order given: "Real" must stay at index 4 for records that
    // refer to it by number.
    const auto& defs = layer->tables().animationDefinitions;
    ASSERT_EQ(defs.size(), 5u);
    EXPECT_EQ(defs[0].numFrames, 1);
    EXPECT_EQ(defs[1].numFrames, 1);
    EXPECT_EQ(defs[4].numFrames, 2);
    // Only the four unusable animations are drawn; "Real" is checked through its frame count
    // alone.
    for (std::int16_t a = 0; a < 4; ++a) layer->records[{a, 0}] = RecordLayer::animate(a);
    for (double t : {0.0, 0.3, 0.7, 12.25}) {
        scope.time = t;
        layer->compile();
        const auto s = layer->segment(0, 0);
        ASSERT_EQ(s->numVerts(), 24);
        // Texture 0 at every time: a placeholder does not move, whatever the clock says.
        for (int q = 0; q < 4; ++q) EXPECT_EQ(quadTexCoords(*s, q), layer->tables().texCoordsPerTexture[0]) << "quad " << q << " at " << t;
    }
}

TEST_F(HexEngine, TooManyAnimationNamesDefineNone) {
    // An unknown name normally gets a placeholder definition, so a count of 0 comes from the
    // length of the list and not from "x" being missing.
    std::vector<std::string> names(101, "x");
    auto layer = RecordLayer::create({}, names);
    EXPECT_EQ(layer->tables().numAnimationDefinitions(), 0);
}

TEST_F(HexEngine, EachHexIsDrawnByTheChunkOfItsOffsetCoordinates) {
    scope.textures = {{"a", atlas(1, 10, 10)}};
    // Both divisions round down, also below zero. Hex (10, -1) has floor(-1 / 2) = -1, so its
    // column is 9 and its chunk (0, -1); rounding towards zero would give column 10 and chunk 1.
    // Hex (-5, 3) has column -4, chunk -1.
    struct Case {
        int x, y, cx, cy;
    };
    // Chunk (floor((x + floor(y/2)) / 10), floor(y / 10)).
    for (const Case c : {Case{0, 0, 0, 0}, Case{9, 0, 0, 0}, Case{10, 0, 1, 0}, Case{-1, -1, -1, -1}, Case{5, -1, 0, -1},
                         Case{10, -1, 0, -1}, Case{-5, 3, -1, 0}, Case{-2, 9, 0, 0}, Case{3, 10, 0, 1}}) {
        // The camera looks at the hex.
        scope.cameraX = static_cast<float>(c.x + 0.5 * c.y);
        scope.cameraY = static_cast<float>(0.8660254 * c.y);
        auto layer = RecordLayer::create({"a"});
        layer->records[{c.x, c.y}] = RecordLayer::draw(0);
        layer->compile();
        // Every chunk in the window is checked, so a hex drawn twice by neighbouring chunks fails
        // as well.
        for (const auto& s : layer->segments()) {
            const bool holder = s->chunkX() == c.cx && s->chunkY() == c.cy;
            EXPECT_EQ(s->numVerts(), holder ? 6 : 0) << "hex " << c.x << "," << c.y << " chunk " << s->chunkX() << "," << s->chunkY();
        }
        // Without this the loop above would also pass if the expected chunk were not in the window
        // at all.
        ASSERT_TRUE(layer->segment(c.cx, c.cy)) << "in the window: " << c.x << "," << c.y;
    }
}

TEST_F(HexEngine, ADirtyHexMarksExactlyTheChunkThatDrawsIt) {
    scope.textures = {{"a", atlas(1, 10, 10)}};
    auto layer = RecordLayer::create({"a"});
    // Clears the marks of the new chunks, so that the marks counted below come from
    // markRectangleAsDirty alone.
    layer->compile();
    struct Case {
        int x, y, cx, cy;
    };
    // Hex (9, -3) has floor(-3 / 2) = -2, so its column is 7 and its chunk (0, -1).
    for (const Case c : {Case{0, 0, 0, 0}, Case{10, -1, 0, -1}, Case{-5, 1, -1, 0}, Case{9, -3, 0, -1}}) {
        // Both corners are inclusive: the same hex twice is a rectangle of one hex.
        layer->markRectangleAsDirty({c.x, c.y}, {c.x, c.y});
        int dirty = 0;
        for (const auto& s : layer->segments()) {
            if (!s->needsRedraw()) continue;
            ++dirty;
            EXPECT_EQ(std::make_pair(s->chunkX(), s->chunkY()), std::make_pair(c.cx, c.cy)) << c.x << "," << c.y;
        }
        EXPECT_EQ(dirty, 1) << c.x << "," << c.y;
        // Compiling clears the mark, so the next case starts again from none.
        layer->compile();
    }
    // A hex far outside the window marks nothing.
    layer->markRectangleAsDirty({5000, 5000}, {5000, 5000});
    for (const auto& s : layer->segments()) EXPECT_FALSE(s->needsRedraw());
}

TEST_F(HexEngine, MovingInsideAChunkKeepsTheWindowAndCompilesNothing) {
    scope.textures = {{"a", atlas(1, 10, 10)}};
    auto layer = RecordLayer::create({"a"});
    layer->compile();
    // A reference to the live window, whose getters follow later moves, while `before` below keeps
    // the old values.
    const auto& window = *layer->chunks();
    const auto before = std::make_tuple(window.topLeftSegmentIndexX(), window.topLeftSegmentIndexY(), window.segmentsWidth(),
                                        window.segmentsHeight());
    // The counter is shared by all hex renderers, so only differences from this value mean
    // anything.
    auto compiles = QVHexRenderer::compileCount();
    // A copy that shares ownership: chunks that leave the window stay alive, so a new one cannot
    // get an old address and pass as reused.
    const auto kept = layer->segments();

    scope.cameraX += 0.3f;  // 30 world pixels
    scope.cameraY += 0.2f;
    layer->compile();
    EXPECT_EQ(std::make_tuple(window.topLeftSegmentIndexX(), window.topLeftSegmentIndexY(), window.segmentsWidth(),
                              window.segmentsHeight()),
              before);
    EXPECT_EQ(QVHexRenderer::compileCount(), compiles);

    // A move of one chunk to the right compiles only the column that came in.
    scope.cameraX += 10.0f;
    layer->compile();
    EXPECT_EQ(window.topLeftSegmentIndexX(), std::get<0>(before) + 1);
    // The 30 pixel move compiled nothing, so the whole difference belongs to this step: one chunk
    // for each row of the window.
    EXPECT_EQ(QVHexRenderer::compileCount() - compiles, static_cast<std::uint64_t>(window.segmentsHeight()));
    int reused = 0;
    for (const auto& s : layer->segments()) reused += std::count(kept.begin(), kept.end(), s) > 0;
    // Every column but the new one keeps its very same segment objects, not just equal ones.
    EXPECT_EQ(reused, window.segmentsHeight() * (window.segmentsWidth() - 1));
}

// Drawn for real: the layer sits under a moved, turned and scaled parent, between a quad drawn
// before it and one drawn after it that overlaps it.
class HexLayerPixels : public GLFixture {
protected:
    LayerScope scope;
};

TEST_F(HexLayerPixels, DrawsUnderItsParentsTransformBetweenItsNeighbours) {
    scope.screenWidth = scope.screenHeight = kSize;
    // Black appears in none of the expected pixels, so a spot that nothing has drawn on cannot
    // pass for one of the quads.
    stage->setColor(0x000000);
    scope.textures = {{"g", SPTexture::textureWithWidth(20, 20, [](SPDrawingContext& c) { c.fillRect({0, 0, 20, 20}, 0x00FF00); })}};
    stage->addChild(SPQuad::create(kSize, kSize, 0xFF0000));
    auto parent = SPSprite::create();
    parent->setX(10), parent->setY(32);
    parent->setScaleX(0.25f), parent->setScaleY(0.25f);
    parent->setRotation(static_cast<float>(M_PI / 2));
    auto layer = RecordLayer::create({"g"}, {}, kSize, kSize);
    // Hex (1, 0), centred (anchor 2): world pixels (90, -10) to (110, 10), off the parent's origin.
    layer->records[{1, 0}] = {0, -1, 0, 0xFFFFFF, 1, 2};
    // Children are drawn in the order they are added: the red quad, this parent with the layer,
    // then the blue quad.
    parent->addChild(layer);
    stage->addChild(parent);
    // Blue covers x 11 to 19 and y 50 to 64, green x 7.5 to 12.5 and y 54.5 to 59.5. They overlap
    // only from x = 11, which leaves green visible on the left.
    auto after = SPQuad::create(8, 14, 0x0000FF);
    after->setX(11), after->setY(50);
    stage->addChild(after);
    render();
    // (100, 0) scaled to (25, 0), turned a quarter to (0, 25), moved to (10, 57); 5 x 5 points.
    EXPECT_EQ(pixel(9, 57), 0x00FF00FFu);
    // Near the top left corner of the green square, so its size and place are checked as well as
    // its middle.
    EXPECT_EQ(pixel(8, 55), 0x00FF00FFu);
    EXPECT_EQ(pixel(12, 57), 0x0000FFFFu) << "the quad after the layer covers it";
    EXPECT_EQ(pixel(9, 50), 0xFF0000FFu) << "the quad before it shows around it";
    // Far from both small shapes: the red quad must still be whole here after the layer has drawn.
    EXPECT_EQ(pixel(40, 10), 0xFF0000FFu);
}
