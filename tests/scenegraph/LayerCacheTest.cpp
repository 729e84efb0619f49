#include <GLES/gl.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "GLFixture.h"
#include "scenegraph/SPLayerCache.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

namespace {
constexpr int kTile = 16;

// A layer of translucent quads that reports what the test tells it to.
struct ReportingLayer : SPSprite, SPCacheableLayer {
    std::vector<SPRectangle> changed, live;
    int drawnAreas = 0;
    void collectChanges(std::vector<SPRectangle>& c, std::vector<SPRectangle>& l) override {
        c.insert(c.end(), changed.begin(), changed.end());
        l.insert(l.end(), live.begin(), live.end());
        changed.clear();
    }
    void willDrawArea(const SPRectangle&) override { ++drawnAreas; }
};

std::shared_ptr<SPQuad> quad(float x, float y, float w, float h, std::uint32_t color, float alpha) {
    auto q = SPQuad::create(w, h, color);
    q->setX(x), q->setY(y);
    q->setAlpha(alpha);
    return q;
}

class LayerCache : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        stage->setColor(0x204060);
        layer = std::make_shared<ReportingLayer>();
        // Straight-alpha quads (they blend by source alpha), overlapping across tile borders.
        red = quad(5, 7, 40, 30, 0xff0000, 0.6f);
        layer->addChild(red);
        layer->addChild(quad(20, 12, 30, 40, 0x00ff00, 0.5f));
        // Premultiplied texels, half covered.
        auto texture = SPTexture::textureWithWidth(8, 8, 1, 0, [](SPDrawingContext& c) { c.fillRect({0, 0, 8, 4}, 0xffff00, 0.7f); });
        texture->setFilter(SPTextureFilterNone);
        auto image = SPImage::create(texture);
        image->setX(30), image->setY(34), image->setScaleX(3), image->setScaleY(3);
        layer->addChild(image);
        cache = SPLayerCache::create(false, kTile);
        cache->addChild(layer);
        stage->addChild(cache);
    }
    void TearDown() override {
        SPLayerCache::setEnabled(true);
        GLFixture::TearDown();
    }

    std::vector<std::uint8_t> frame() {
        render();
        return context().readPixels();
    }
    // Frames until the cache has every visible tile (a state, not a frame count: the bound only
    // stops a broken cache from looping).
    std::vector<std::uint8_t> settled() {
        for (int i = 0; i < 100; ++i) {
            auto pixels = frame();
            const auto& last = cache->lastFrame();
            if (!last.direct && last.tilesDirect == 0 && last.tilesDrawn == 0) return pixels;
        }
        ADD_FAILURE() << "the cache never settled";
        return {};
    }
    std::vector<std::uint8_t> direct() {
        SPLayerCache::setEnabled(false);
        auto pixels = frame();
        SPLayerCache::setEnabled(true);
        return pixels;
    }
    // The largest difference of a colour channel between two pictures (the surface's alpha is
    // never shown).
    static int largestDifference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
        if (a.size() != b.size() || a.empty()) return 256;
        int most = 0;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (i % 4 != 3) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
        return most;
    }

    std::shared_ptr<ReportingLayer> layer;
    std::shared_ptr<SPQuad> red;
    std::shared_ptr<SPLayerCache> cache;
};
}  // namespace

TEST_F(LayerCache, TilesShowWhatTheLayersDrawFromTheFirstFrameOn) {
    // 8-bit rounding of blends into a tile first may differ by a step.
    constexpr int kRounding = 2;
    for (float x : {0.0f, -37.0f, 9.0f}) {
        cache->setX(x), cache->setY(x / 3);
        cache->invalidate();
        const auto expected = direct();
        // The first frame draws a few tiles and the rest directly; both agree with the layers.
        frame();  // the group's first frame only learns its scale
        // The first frame with tiles draws every visible one, and one of the ring around.
        const auto first = frame();
        EXPECT_EQ(cache->lastFrame().tilesDirect, 0) << x;
        EXPECT_EQ(cache->lastFrame().tilesDrawn, cache->lastFrame().tilesShown + SPLayerCache::kTilesPerFrame) << x;
        EXPECT_GE(cache->lastFrame().tilesShown, 16) << x;
        EXPECT_LE(largestDifference(first, expected), kRounding) << x;
        EXPECT_LE(largestDifference(settled(), expected), kRounding) << x;
    }
}

TEST_F(LayerCache, AGroupBetweenPixelsIsDrawnAtTheNearestWholePixel) {
    cache->setX(3.4f), cache->setY(-6.6f);
    const auto cached = settled();
    cache->setX(3), cache->setY(-7);
    EXPECT_LE(largestDifference(cached, direct()), 2);
}

TEST_F(LayerCache, ReportedChangesAreDrawnAgainAndLiveAreasEveryFrame) {
    settled();
    const int drawnBefore = layer->drawnAreas;
    // A change the layer does not report stays unseen: the tiles are what is drawn.
    red->setColor(0x0000ff);
    const auto stale = frame();
    EXPECT_EQ(layer->drawnAreas, drawnBefore);

    // Reported: its tiles are drawn again (nine of them), the others kept.
    layer->changed.push_back(red->bounds());
    const auto redrawn = settled();
    EXPECT_EQ(layer->drawnAreas - drawnBefore, 9);
    EXPECT_GT(largestDifference(stale, redrawn), 50);
    EXPECT_LE(largestDifference(redrawn, direct()), 2);

    // Whatever a layer reports, only the kept tiles count: an area without a place or with a
    // negative size is none, a vast or endless one takes every tile.
    settled();
    const int kept = static_cast<int>(cache->lastFrame().tilesKept);
    for (const SPRectangle& none : {SPRectangle{NAN, 0, 10, 10}, SPRectangle{0, 0, -5, 10}, SPRectangle{0, 0, NAN, 10}}) {
        const int drawn = layer->drawnAreas;
        layer->changed.push_back(none);
        settled();
        EXPECT_EQ(layer->drawnAreas, drawn);
    }
    for (const SPRectangle& all : {SPRectangle{-1e30f, -1e30f, 2e30f, 2e30f}, SPRectangle{0, 0, INFINITY, 10}}) {
        const int drawn = layer->drawnAreas;
        layer->changed.push_back(all);
        settled();
        EXPECT_EQ(layer->drawnAreas - drawn, kept);
    }

    // Live: drawn directly each frame, whatever it shows.
    settled();
    layer->live.push_back(red->bounds());
    frame();
    EXPECT_EQ(cache->lastFrame().tilesDirect, 9);
    red->setColor(0xffffff);
    const auto live = frame();
    EXPECT_LE(largestDifference(live, direct()), 2);
}

TEST_F(LayerCache, GroupsTheTilesCannotStandForAreDrawnDirectly) {
    settled();
    // A new scale: drawn directly while it changes, then tile by tile at the new scale.
    cache->setScaleX(1.5f), cache->setScaleY(1.5f);
    frame();
    EXPECT_TRUE(cache->lastFrame().direct);
    EXPECT_EQ(cache->lastFrame().tilesDrawn, 0);
    frame();
    EXPECT_FALSE(cache->lastFrame().direct);
    EXPECT_EQ(cache->lastFrame().tilesDirect, 0);
    const auto scaled = settled();
    EXPECT_LE(largestDifference(scaled, direct()), 2);

    // Turned, stretched, faded or holding a layer that cannot report: drawn as a plain sprite.
    const auto plainly = [&] {
        frame();
        return cache->lastFrame().direct && cache->lastFrame().tilesKept == 0;
    };
    cache->setScaleX(1.5f), cache->setScaleY(2.0f);
    EXPECT_TRUE(plainly());
    cache->setScaleY(1.5f), cache->setRotation(0.3f);
    EXPECT_TRUE(plainly());
    cache->setRotation(0), cache->setAlpha(0.5f);
    EXPECT_TRUE(plainly());
    cache->setAlpha(1);
    auto silent = quad(0, 0, 8, 8, 0xffffff, 1);
    cache->addChild(silent);
    EXPECT_TRUE(plainly());
    // Hidden, it draws nothing: the group goes back to its tiles once its layers hold still.
    silent->setVisible(false);
    frame();
    frame();
    EXPECT_FALSE(cache->lastFrame().direct);
}

TEST_F(LayerCache, AnOpaqueGroupsTilesReplaceWhatLiesUnder) {
    auto ground = SPLayerCache::create(true, kTile);
    auto groundLayer = std::make_shared<ReportingLayer>();
    groundLayer->addChild(quad(-10, -10, 100, 100, 0x808000, 1));
    groundLayer->addChild(quad(10, 10, 20, 20, 0x0000ff, 0.5f));
    ground->addChild(groundLayer);
    stage->addChild(ground, 0);
    ground->setX(5);
    for (int i = 0; i < 100 && (ground->lastFrame().direct || ground->lastFrame().tilesDirect > 0 || ground->lastFrame().tilesDrawn > 0); ++i) frame();
    const auto cached = settled();
    EXPECT_EQ(ground->lastFrame().tilesDirect, 0);
    EXPECT_LE(largestDifference(cached, direct()), 2);
}

TEST_F(LayerCache, AQuarterTurnOfTheProjectionTurnedBackByTheSceneKeepsTheTiles) {
    // The device's portrait stage on a landscape surface: the projection turns a quarter (either
    // way, as the device is held) and the scene holding the group turns back, so the group stands
    // upright on the surface.
    auto scene = SPSprite::create();
    stage->removeChild(cache.get());
    scene->addChild(cache);
    stage->addChild(scene);
    cache->setX(-3);
    const auto upright = direct();
    for (const float degrees : {90.0f, -90.0f}) {
        view->setSurfaceRotation(degrees);
        scene->setRotation(static_cast<float>(M_PI / 2) * (degrees > 0 ? 1 : -1));
        scene->setX(degrees > 0 ? kSize : 0), scene->setY(degrees > 0 ? 0 : kSize);
        cache->invalidate();
        const auto cached = settled();
        EXPECT_FALSE(cache->lastFrame().direct) << degrees;
        // Three pixels to the left, the group shows a column of tiles more.
        EXPECT_EQ(cache->lastFrame().tilesShown, (kSize / kTile + 1) * (kSize / kTile)) << degrees;
        EXPECT_EQ(cache->lastFrame().tilesDirect, 0) << degrees;
        const auto expected = direct();
        EXPECT_LE(largestDifference(cached, expected), 2) << degrees;
        // The layers stand where they stand unturned.
        EXPECT_LE(largestDifference(expected, upright), 2) << degrees;
    }
}
