// The ground under the map: the one terrain quad that tiles the world from (0, 0) and reaches past
// every screen edge, and the seeded brushes and shrubs: fixed positions per world cell, the same
// nodes rebuilt when the camera comes back, and a whole new grid after a long jump.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "game/mapview/MapLayerTestSupport.h"
#include "game/mapview/QVIsoBrushes.h"
#include "game/mapview/QVIsoTerrain.h"
#include "mapdata/QVHexMath.h"
#include "platform/Bundle.h"
#include "platform/Compression.h"
#include "scenegraph/GLFixture.h"
#include "support/TempDir.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPQuad.h"

#include <cstring>
#include <fstream>

using maplayertest::atlas;
using maplayertest::LayerScope;

namespace {

struct Placed {
    float x, y;
    const SPTexture* texture;
};

std::vector<Placed> placedImages(const SPDisplayObjectContainer& node) {
    std::vector<Placed> out;
    for (const auto& child : node.children()) {
        const auto* image = dynamic_cast<const SPImage*>(child.get());
        if (image) out.push_back({image->x(), image->y(), image->texture().get()});
    }
    return out;
}

std::vector<std::pair<float, float>> positions(const SPDisplayObjectContainer& node) {
    std::vector<std::pair<float, float>> out;
    for (const auto& p : placedImages(node)) out.emplace_back(p.x, p.y);
    return out;
}

class Ground : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"grass1", "grass2", "darkpatch"}) scope.textures[name] = atlas(1, 200, 100);
        for (const char* name : {"grass_sparse1", "grass_sparse2", "darkpatch_sparse"}) scope.textures[name] = atlas(1, 80, 40);
        for (const auto& name : QVShrubs::textureNames()) scope.textures[name] = atlas(2, 60, 40);
    }
    void TearDown() override { QVIsoBrushNode::setCoinForTesting(nullptr); }
    // Puts the screen's top-left corner at a world pixel.
    void showTopLeftAt(float wx, float wy) {
        scope.cameraX = (wx + scope.screenWidth / 2 / scope.zoom) / 100.0f;
        scope.cameraY = (wy + scope.screenHeight / 2 / scope.zoom) / 50.0f;
    }
    LayerScope scope;
};

}  // namespace

TEST_F(Ground, TerrainQuadReachesPastTheScreenAndTilesFromTheWorldOrigin) {
    auto texture = atlas(9, 256, 128);
    auto terrain = QVIsoTerrain::initWithTexture(texture, 1024, 768);
    EXPECT_TRUE(texture->repeat());
    for (float zoom : {1.0f, 0.5f, 0.25f}) {
        for (auto [cx, cy] : std::vector<std::pair<float, float>>{{0, 0}, {-37.3f, 12.9f}, {1234.5f, -987.25f}}) {
            scope.zoom = zoom, scope.cameraX = cx, scope.cameraY = cy;
            terrain->update();
            const auto& image = *terrain->image();
            const QVPointF a = QVMapLayerContext::current().screenToWorld(-200, -200);
            const QVPointF b = QVMapLayerContext::current().screenToWorld(1024 + 200, 768 + 200);
            const SPRectangle r = image.bounds();
            EXPECT_NEAR(r.x, a.x, 1e-2);
            EXPECT_NEAR(r.y, a.y, 1e-2);
            EXPECT_NEAR(r.x + r.width, b.x, 0.05);
            EXPECT_NEAR(r.y + r.height, b.y, 0.05);
            // The texture coordinate of a world point differs from point / period by a whole number.
            const SPPoint tl = image.texCoordsOfVertex(0), br = image.texCoordsOfVertex(3);
            const double du = tl.x - a.x / 256.0, dv = tl.y - a.y / 128.0;
            EXPECT_NEAR(du, std::round(du), 1e-3) << zoom;
            EXPECT_NEAR(dv, std::round(dv), 1e-3) << zoom;
            EXPECT_GE(tl.x, 0.0f);
            EXPECT_LT(tl.x, 1.0f);
            EXPECT_NEAR(br.x - tl.x, (b.x - a.x) / 256.0, 1e-3);
            EXPECT_NEAR(br.y - tl.y, (b.y - a.y) / 128.0, 1e-3);
        }
    }
}

TEST_F(Ground, BrushImagesStandWhereTheirSeedPutsThem) {
    // The grass brush of world cell (3, -2); the coin picks textures, never positions.
    const std::int32_t seed = qv_hash_coords(3, -2, 54321);
    const auto build = [&] {
        return QVIsoBrushNode::initWithSeed(seed, scope.textures["grass1"], scope.textures["grass2"], scope.textures["grass_sparse1"],
                                            scope.textures["grass_sparse2"], 100, 1, 8, 2, 5, 0.75f);
    };
    QVIsoBrushNode::setCoinForTesting([] { return true; });
    const auto heads = build();
    QVIsoBrushNode::setCoinForTesting([] { return false; });
    const auto tails = build();
    EXPECT_TRUE(heads->isCompiled());
    EXPECT_EQ(positions(*heads), positions(*tails));
    std::set<const SPTexture*> headTextures, tailTextures;
    for (const auto& p : placedImages(*heads)) headTextures.insert(p.texture);
    for (const auto& p : placedImages(*tails)) tailTextures.insert(p.texture);
    EXPECT_TRUE(headTextures.count(scope.textures["grass1"].get()));
    EXPECT_FALSE(headTextures.count(scope.textures["grass2"].get()));
    EXPECT_TRUE(tailTextures.count(scope.textures["grass2"].get()));

    const std::vector<std::pair<float, float>> golden = {
        // Rows of dense images (R = 140, S = 65 for 200 x 100 textures; offset (68, 73)) ...
        {-2, 40.5}, {138, 40.5}, {-72, 105.5}, {68, 105.5}, {208, 105.5}, {-142, 170.5}, {-2, 170.5}, {-212, 235.5},
        {-72, 235.5}, {-142, 300.5}, {-2, 300.5},
        // ... one notch on the right of row 3, then the edge images in row order.
        {21.333332f, 235.5}, {-94.653069f, 74.748863f}, {261.055817f, 84.299461f}, {269.887848f, 120.686440f},
        {31.431549f, 199.053879f}, {-260.578796f, 212.100281f}, {-242.538910f, 264.744019f}, {-209.148590f, 309.681427f},
        {59.806602f, 285.242401f}};
    const auto actual = positions(*heads);
    ASSERT_EQ(actual.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i) {
        EXPECT_NEAR(actual[i].first, golden[i].first, 1e-3) << i;
        EXPECT_NEAR(actual[i].second, golden[i].second, 1e-3) << i;
    }
}

TEST_F(Ground, AOneRowBrushHasNoNotchesAndUpToFourEdges) {
    auto dense = scope.textures["grass1"], sparse = scope.textures["grass_sparse1"];
    for (std::int32_t seed : {1, 77, 4242, 99991}) {
        // Every edge test passes on the only row; a chance of 1 keeps every edge draw.
        auto node = QVIsoBrushNode::initWithSeed(seed, dense, dense, sparse, sparse, 100, 1, 1, 2, 5, 1.0f);
        int sparseCount = 0, denseCount = 0;
        for (const auto& p : placedImages(*node)) ++(p.texture == sparse.get() ? sparseCount : denseCount);
        EXPECT_EQ(sparseCount, 4) << seed;
        EXPECT_GE(denseCount, 2);
        EXPECT_LE(denseCount, 5);
    }
}

TEST_F(Ground, BrushGridKeepsMovesAndRebuildsByCell) {
    auto brushes = QVIsoBrushes::initWithWidth(1024 / 0.25f, 768 / 0.25f);
    ASSERT_EQ(brushes->nodesWidth(), 8);
    ASSERT_EQ(brushes->nodesHeight(), 8);
    showTopLeftAt(10, 10);
    brushes->update();
    EXPECT_EQ(brushes->worldX(), 0);
    const auto first = brushes->grassNodes()->getAllItems();
    const auto firstColumnLook = positions(static_cast<SPDisplayObjectContainer&>(*brushes->grassNodes()->getItemAtColumn(0, 3)));

    // One cell right: seven columns move over, one column is new; the containers carry the origin.
    showTopLeftAt(800 + 10, 10);
    brushes->update();
    EXPECT_EQ(brushes->worldX(), 1);
    EXPECT_EQ(brushes->grassContainer()->x(), 800.0f);
    for (int j = 0; j < 7; ++j)
        for (int i = 0; i < 8; ++i) EXPECT_EQ(brushes->grassNodes()->getItemAtColumn(j, i), first[static_cast<std::size_t>((j + 1) * 8 + i)]);
    EXPECT_EQ(brushes->grassContainer()->numChildren(), 64u);
    EXPECT_EQ(brushes->dirtContainer()->numChildren(), 64u);

    // Back again: cell column 0 is built anew, the same way.
    showTopLeftAt(10, 10);
    brushes->update();
    EXPECT_EQ(brushes->worldX(), 0);
    const auto& rebuilt = *brushes->grassNodes()->getItemAtColumn(0, 3);
    EXPECT_NE(&rebuilt, first[3].get());
    EXPECT_EQ(positions(static_cast<const SPDisplayObjectContainer&>(rebuilt)), firstColumnLook);
    EXPECT_EQ(rebuilt.x(), -530.0f);
    EXPECT_EQ(rebuilt.y(), 3 * 600.0f - 530.0f);

    // A jump further than the grid replaces every node.
    const auto before = brushes->dirtNodes()->getAllItems();
    showTopLeftAt(-20 * 800 + 5, 30 * 600 + 5);
    brushes->update();
    EXPECT_EQ(std::make_pair(brushes->worldX(), brushes->worldY()), std::make_pair(-20, 30));
    for (const auto& node : brushes->dirtNodes()->getAllItems()) EXPECT_EQ(std::count(before.begin(), before.end(), node), 0);
    EXPECT_EQ(brushes->dirtContainer()->numChildren(), 64u);
    EXPECT_EQ(brushes->dirtContainer()->y(), 30 * 600.0f);
}

// Outside a cached group nobody collects what the grid replaced: the notes stay bounded, and the
// next collection reports the whole layer instead of the dropped cells.
TEST_F(Ground, CellNotesNobodyCollectsStayBoundedAndThenReportTheWholeLayer) {
    auto brushes = QVIsoBrushes::initWithWidth(1024 / 0.25f, 768 / 0.25f);
    std::vector<SPRectangle> changed, live;
    showTopLeftAt(10, 10);
    brushes->update();
    brushes->collectChanges(changed, live);
    changed.clear();
    // Each jump past the grid replaces all 128 nodes: 256 notes.
    for (int jump = 1; jump <= 40; ++jump) {
        showTopLeftAt((jump % 2 ? 30 : -30) * 800.0f * jump + 5, 5);
        brushes->update();
    }
    brushes->collectChanges(changed, live);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(std::isinf(changed[0].width) && std::isinf(changed[0].height));
    EXPECT_TRUE(live.empty());

    // Collected, it notes cells again: one column in, one out.
    changed.clear();
    showTopLeftAt(-30 * 800.0f * 40 + 800 + 5, 5);
    brushes->update();
    brushes->collectChanges(changed, live);
    EXPECT_EQ(changed.size(), 32u);
    for (const auto& r : changed) EXPECT_TRUE(std::isfinite(r.width) && std::isfinite(r.height));
}

TEST_F(Ground, ShrubsStandAtTheirCellsSeededPlaces) {
    auto shrubs = QVShrubs::initWithWidth(1024 / 0.25f, 768 / 0.25f);
    const auto check = [&] {
        for (int j = 0; j < shrubs->nodesWidth(); ++j) {
            for (int i = 0; i < shrubs->nodesHeight(); ++i) {
                const int X = shrubs->worldX() + j, Y = shrubs->worldY() + i;
                const auto node = std::dynamic_pointer_cast<SPImage>(shrubs->shrubNodes()->getItemAtColumn(j, i));
                ASSERT_TRUE(node);
                const SPPoint at = QVShrubs::positionForCell(X, Y);
                EXPECT_EQ(node->x(), at.x);
                EXPECT_EQ(node->y(), at.y);
                const float jx = at.x - (X * 400.0f - 530.0f), jy = at.y - (Y * 300.0f - 530.0f);
                EXPECT_TRUE(jx >= 0 && jx <= 100 && jy >= 0 && jy <= 100) << jx << "," << jy;
                const int index = qv_seeded_random_int(0, 7, qv_hash_coords(X, Y, 6596455));
                EXPECT_EQ(node->texture(), scope.textures[QVShrubs::textureNames()[static_cast<std::size_t>(index)]]);
            }
        }
        EXPECT_EQ(shrubs->shrubContainer()->numChildren(), static_cast<std::size_t>(shrubs->nodesWidth() * shrubs->nodesHeight()));
    };
    check();
    for (auto [x, y] : std::vector<std::pair<float, float>>{{410, -5}, {-1999, 650}, {0, 0}, {40000, 40000}}) {
        showTopLeftAt(x, y);
        shrubs->update();
        EXPECT_EQ(shrubs->worldX(), static_cast<int>(std::floor(x / 400)));
        EXPECT_EQ(shrubs->worldY(), static_cast<int>(std::floor(y / 300)));
        check();
    }
}

// The terrain file as the player sees it: a legacy PVR header (type 0x12, 8-bit RGBA) gzipped,
// repeating every 8 points across the screen from world pixel 0.
class TerrainPixels : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        platform::Bundle::setMainRoot(dir.path());
    }
    void TearDown() override {
        platform::Bundle::resetMain();
        GLFixture::TearDown();
    }
    void writeTerrain() {
        std::vector<std::uint8_t> file(52, 0);
        const auto put = [&](int off, std::uint32_t v) { std::memcpy(file.data() + off, &v, 4); };
        put(0, 52), put(4, 8), put(8, 8), put(16, 0x12), put(20, 8 * 8 * 4), put(40, 0xFF);
        std::memcpy(file.data() + 44, "PVR!", 4);
        put(48, 1);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const bool red = x < 4;
                file.insert(file.end(), {std::uint8_t(red ? 255 : 0), 0, std::uint8_t(red ? 0 : 255), 255});
            }
        const auto gz = platform::compression::deflate(platform::ByteView(file.data(), file.size()));
        ASSERT_TRUE(gz);
        std::ofstream(dir.path() / QVIsoTerrain::kTextureFile, std::ios::binary)
            .write(reinterpret_cast<const char*>(gz->data()), static_cast<std::streamsize>(gz->size()));
    }
    qvtest::TempDir dir;
    LayerScope scope;
};

TEST_F(TerrainPixels, TheTerrainFileRepeatsAcrossTheScreen) {
    writeTerrain();
    scope.screenWidth = scope.screenHeight = kSize;
    // Screen points are world pixels: the camera's centre is world pixel (32, 32).
    scope.cameraX = 0.32f, scope.cameraY = 0.64f;
    auto terrain = QVIsoTerrain::initWithWidth(kSize, kSize);
    ASSERT_TRUE(terrain->image());
    stage->addChild(terrain);
    terrain->update();
    render();
    for (int x : {1, 2, 9, 17, 33, 58}) EXPECT_EQ(pixel(x, 20), 0xFF0000FFu) << x;
    for (int x : {5, 6, 14, 30, 62}) EXPECT_EQ(pixel(x, 20), 0x0000FFFFu) << x;

    // A missing file leaves the ground empty, nothing worse.
    std::filesystem::remove(dir.path() / QVIsoTerrain::kTextureFile);
    QVMedia::clearTextureCacheForTesting();
    auto none = QVIsoTerrain::initWithWidth(kSize, kSize);
    EXPECT_FALSE(none->image());
    none->update();
}
