#include <GLES/gl.h>

#include <cmath>

#include "GLFixture.h"
#include "scenegraph/SPCompiledSprite.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPRenderTexture.h"
#include "scenegraph/SPTextField.h"
#include "scenegraph/SPTexture.h"

namespace {
// A 4 x 4 point texture: left half red, right half blue, at scale 1.
std::shared_ptr<SPTexture> twoColourTexture() {
    auto t = SPTexture::textureWithWidth(4, 4, 1, 0, [](SPDrawingContext& c) {
        c.fillRect({0, 0, 2, 4}, 0xff0000);
        c.fillRect({2, 0, 2, 4}, 0x0000ff);
    });
    t->setFilter(SPTextureFilterNone);
    return t;
}

// Draws a 4 x 4 square with its own GL calls in local coordinates.
struct RawSquare : SPDisplayObject {
    SPRectangle boundsInSpace(const SPDisplayObject*) const override { return {0, 0, 4, 4}; }
    void render(SPRenderSupport& support) override {
        support.bindTexture(nullptr);
        const GLfloat v[] = {0, 0, 4, 0, 0, 4, 4, 4};
        glColor4f(0, 1, 0, 1);
        glEnableClientState(GL_VERTEX_ARRAY);
        glVertexPointer(2, GL_FLOAT, 0, v);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
        support.countDrawCalls();
    }
};
}  // namespace

TEST(SPRenderSupport, ColourConversion) {
    EXPECT_EQ(SPRenderSupport::convertColor(0xff8000, 0.5f, true), 0x7F00407Fu);   // bytes 127, 64, 0, 127
    EXPECT_EQ(SPRenderSupport::convertColor(0xff8000, 0.5f, false), 0x7F0080FFu);  // bytes 255, 128, 0, 127
}

TEST_F(GLFixture, QuadColourAlphaAndInvisibleSubtrees) {
    stage->setColor(0x000000);
    auto q = SPQuad::create(16, 16, 0xff0000);
    q->setX(8), q->setY(8);
    q->setAlpha(0.5f);
    stage->addChild(q);
    auto hidden = SPSprite::create();
    hidden->addChild(SPQuad::create(64, 64, 0x00ff00));
    hidden->setVisible(false);
    stage->addChild(hidden);
    render();
    EXPECT_NEAR(channel(pixel(12, 12), 0), 127, 2);
    EXPECT_EQ(channel(pixel(12, 12), 1), 0);
    EXPECT_EQ(pixel(4, 4) >> 8, 0u);
    EXPECT_EQ(pixel(30, 30) >> 8, 0u);

    q->setColor(0x00ff00, 3);
    EXPECT_THROW(q->setColor(0, 4), SPException);
    EXPECT_EQ(q->colorOfVertex(3), 0x00ff00u);
}

TEST_F(GLFixture, ImageTexelsNestedAlphaAndFrames) {
    auto tex = twoColourTexture();
    auto image = SPImage::create(tex);
    EXPECT_FLOAT_EQ(image->width(), 4);
    image->setScaleX(8), image->setScaleY(8);
    auto holder = SPSprite::create();
    holder->addChild(image);
    stage->addChild(holder);
    render();
    EXPECT_EQ(pixel(4, 4), 0xFF0000FFu);
    EXPECT_EQ(pixel(28, 4), 0x0000FFFFu);
    EXPECT_EQ(pixel(40, 4) >> 8, 0u);

    holder->setAlpha(0.5f);
    image->setAlpha(0.5f);
    render();
    EXPECT_NEAR(channel(pixel(4, 4), 0), 64, 2);
    EXPECT_FLOAT_EQ(image->alpha(), 0.5f);

    // A trimmed texture of 16 x 24 inside an untrimmed 20 x 30 image, offset by (2, 3).
    holder->setAlpha(1), image->setAlpha(1);
    auto solid = SPTexture::textureWithWidth(16, 24, 1, 0, [](SPDrawingContext& c) { c.fillRect({0, 0, 16, 24}, 0xffffff); });
    solid->setFrame(SPRectangle(-2, -3, 20, 30));
    auto framed = SPImage::create(solid);
    EXPECT_FLOAT_EQ(framed->width(), 20);
    EXPECT_FLOAT_EQ(framed->height(), 30);
    holder->removeAllChildren();
    holder->addChild(framed);
    render();
    EXPECT_EQ(pixel(1, 1) >> 8, 0u);
    EXPECT_EQ(pixel(2, 3), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(17, 26), 0xFFFFFFFFu);
    EXPECT_EQ(pixel(18, 27) >> 8, 0u);
}

TEST_F(GLFixture, BatchesConsecutiveQuadsOfOneTextureAndCachesBinds) {
    auto tex = twoColourTexture();
    for (int i = 0; i < 10; ++i) {
        auto img = SPImage::create(tex);
        img->setX(static_cast<float>(i * 5));
        stage->addChild(img);
    }
    render();
    EXPECT_EQ(view->lastFrameStats().drawCalls, 1);
    EXPECT_EQ(pixel(45, 1), 0xFF0000FFu);  // the tenth image
    // A plain quad in the middle splits the batch: images, quad, images.
    stage->addChild(SPQuad::create(2, 2, 0x00ff00), 5);
    render();
    EXPECT_EQ(view->lastFrameStats().drawCalls, 3);
    // A drawable of its own flushes what is batched and finds its matrix loaded.
    auto raw = std::make_shared<RawSquare>();
    raw->setX(50), raw->setY(50);
    stage->addChild(raw);
    render();
    EXPECT_EQ(view->lastFrameStats().drawCalls, 4);
    EXPECT_EQ(pixel(52, 52), 0x00FF00FFu);

    SPRenderSupport support;
    const auto before = support.textureBinds();
    support.bindTexture(tex.get());
    support.bindTexture(tex.get());
    EXPECT_EQ(support.textureBinds() - before, 1u);
}

TEST_F(GLFixture, ATextureMadeWhileDrawingLeavesTheBatchedQuadsTextured) {
    // A text field makes its texture on its first draw, after images whose quads wait in the batch.
    auto tex = twoColourTexture();
    for (int i = 0; i < 2; ++i) {
        auto img = SPImage::create(tex);
        img->setScaleX(4), img->setScaleY(4);
        img->setX(static_cast<float>(i * 20));
        stage->addChild(img);
    }
    auto field = SPTextField::textFieldWithWidth(20, 16, "+", "Helvetica", 10, 0xffffff);
    field->setY(40);
    stage->addChild(field);
    auto after = SPImage::create(tex);
    after->setScaleX(4), after->setScaleY(4);
    after->setY(20);
    stage->addChild(after);
    render();
    EXPECT_EQ(pixel(2, 2), 0xFF0000FFu) << "batched before the text";
    EXPECT_EQ(pixel(34, 2), 0x0000FFFFu);
    EXPECT_EQ(pixel(2, 22), 0xFF0000FFu) << "drawn after it";
}

TEST_F(GLFixture, NestingDeeperThanTheDriverMatrixStack) {
    std::shared_ptr<SPDisplayObjectContainer> node = stage;
    for (int i = 0; i < 40; ++i) {
        auto next = SPSprite::create();
        next->setX(1);
        node->addChild(next);
        node = next;
    }
    auto raw = std::make_shared<RawSquare>();
    raw->setY(10);
    node->addChild(raw);
    node->addChild(SPQuad::create(4, 4, 0xff0000));
    render();
    EXPECT_EQ(pixel(41, 11), 0x00FF00FFu);
    EXPECT_EQ(pixel(41, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel(38, 1) >> 8, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLFixture, RenderTextureDrawnBack) {
    auto rt = SPRenderTexture::create(16, 16, 0xff0000ff, 1);  // opaque blue
    auto q = SPQuad::create(8, 16, 0xffff00);
    rt->bundleDrawCalls([&] {
        rt->drawObject(*q);
        q->setX(100);  // off the texture
        rt->drawObject(*q);
    });
    EXPECT_EQ(rt->framebufferBinds(), 2);  // creation's clear, then the bundle once
    auto image = SPImage::create(rt);
    image->setX(10), image->setY(10);
    stage->addChild(image);
    render();
    EXPECT_EQ(pixel(12, 12), 0xFFFF00FFu);
    EXPECT_EQ(pixel(22, 24), 0x0000FFFFu);
    EXPECT_EQ(pixel(5, 5) >> 8, 0u);
}

TEST_F(GLFixture, CompiledSpriteRunsColoursAndFailures) {
    auto tex = twoColourTexture();
    auto cs = SPCompiledSprite::create();
    for (int i = 0; i < 3; ++i) {
        auto img = SPImage::create(tex);
        img->setX(static_cast<float>(i * 4));
        cs->addChild(img);
    }
    auto q = SPQuad::create(4, 4, 0x00ff00);
    q->setY(10);
    cs->addChild(q);
    auto gone = SPQuad::create(4, 4, 0xffffff);
    gone->setY(20);
    gone->setAlpha(0);
    cs->addChild(gone);
    ASSERT_TRUE(cs->compile());
    ASSERT_EQ(cs->runs().size(), 3u);
    EXPECT_EQ(cs->runs()[0].second, 0);
    EXPECT_EQ(cs->runs()[1].first, tex);
    EXPECT_EQ(cs->runs()[1].second, 12);
    EXPECT_EQ(cs->runs()[2].first, nullptr);
    EXPECT_EQ(cs->runs()[2].second, 4);
    EXPECT_EQ(SPCompiledSprite::indicesForQuads(2),
              (std::vector<std::uint16_t>{0, 0, 1, 2, 3, 3, 4, 4, 5, 6, 7, 7}));

    stage->addChild(cs);
    render();
    EXPECT_EQ(pixel(1, 1), 0xFF0000FFu);
    EXPECT_EQ(pixel(11, 1), 0x0000FFFFu);
    EXPECT_EQ(pixel(1, 11), 0x00FF00FFu);
    EXPECT_EQ(pixel(1, 21) >> 8, 0u);
    gone->setAlpha(1);  // left out until the next compile
    const int uploads = cs->colorUploads();
    render();
    EXPECT_EQ(pixel(1, 21) >> 8, 0u);
    EXPECT_EQ(cs->colorUploads(), uploads);
    cs->setAlpha(0.5f);
    render();
    EXPECT_EQ(cs->colorUploads(), uploads + 1);
    EXPECT_NEAR(channel(pixel(1, 11), 1), 127, 2);

    cs->addChild(std::make_shared<RawSquare>());
    cs->setAlpha(0.75f);
    EXPECT_FALSE(cs->compile());
    EXPECT_FLOAT_EQ(cs->alpha(), 0.75f);
    EXPECT_FALSE(cs->isCompiled());
}

TEST_F(GLFixture, CompiledSpriteDrawsMoreQuadsThanSixteenBitIndicesReach) {
    auto cs = SPCompiledSprite::create();
    // 20,000 quads (80,000 vertices); the last one is the only one that shows.
    for (int i = 0; i < 20000; ++i) {
        auto q = SPQuad::create(1, 1, 0x0000ff);
        q->setX(-10);
        cs->addChild(q);
    }
    auto last = SPQuad::create(4, 4, 0xff00ff);
    last->setX(30), last->setY(30);
    cs->addChild(last);
    stage->addChild(cs);
    render();
    EXPECT_EQ(pixel(31, 31), 0xFF00FFFFu);
    EXPECT_EQ(pixel(2, 2) >> 8, 0u);
    EXPECT_EQ(view->lastFrameStats().drawCalls, 2);
}

// A compiled sprite off the origin inside a moved, turned and scaled parent, between other
// drawables: it lands where its transformation puts it, over what comes before it (a plain quad,
// or an image of a render texture still in the batch) and under what comes after it.
TEST_F(GLFixture, CompiledSpriteDrawsInPlaceAndInOrderUnderATransformedParent) {
    for (const bool imageBefore : {false, true}) {
        SCOPED_TRACE(imageBefore ? "render-texture image before" : "plain quad before");
        stage->removeAllChildren();
        stage->setColor(0x000000);
        // Before: blue over (16..32, 12..28).
        std::shared_ptr<SPDisplayObject> before;
        if (imageBefore)
            before = SPImage::create(SPRenderTexture::create(16, 16, 0xff0000ff, 1));
        else
            before = SPQuad::create(16, 16, 0x0000ff);
        before->setX(16), before->setY(12);
        stage->addChild(before);
        // The compiled sprite at (4, 2) in a parent scaled by 2, turned a quarter and moved to
        // (32, 8): its red 4 x 4 quad covers (20..28, 16..24) on the stage.
        auto parent = SPSprite::create();
        parent->setScaleX(2), parent->setScaleY(2);
        parent->setRotation(static_cast<float>(M_PI / 2));
        parent->setX(32), parent->setY(8);
        auto cs = SPCompiledSprite::create();
        cs->addChild(SPQuad::create(4, 4, 0xff0000));
        cs->setX(4), cs->setY(2);
        parent->addChild(cs);
        stage->addChild(parent);
        // After: green over (24..32, 16..24).
        auto after = SPQuad::create(8, 8, 0x00ff00);
        after->setX(24), after->setY(16);
        stage->addChild(after);
        render();
        EXPECT_EQ(pixel(18, 14), 0x0000FFFFu);  // before, uncovered
        EXPECT_EQ(pixel(21, 17), 0xFF0000FFu);  // the compiled sprite over it
        EXPECT_EQ(pixel(23, 22), 0xFF0000FFu);
        EXPECT_EQ(pixel(26, 20), 0x00FF00FFu);  // after, over it
        EXPECT_EQ(pixel(2, 2) >> 8, 0u);        // nothing at the origin
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

// Compiled sprites wholly off the stage issue no draw; one across its edge still draws the part
// that shows, also when a moved and scaled parent brings it there.
TEST_F(GLFixture, CompiledSpritesOffTheStageDrawNothingAndOnesAcrossItsEdgeDrawTheirPart) {
    stage->setColor(0x000000);
    auto parent = SPSprite::create();
    parent->setScaleX(2), parent->setScaleY(2);
    parent->setX(-8), parent->setY(4);
    stage->addChild(parent);
    const auto add = [&](float x, float y, std::uint32_t colour) {
        auto cs = SPCompiledSprite::create();
        cs->addChild(SPQuad::create(4, 4, colour));
        cs->setX(x), cs->setY(y);
        parent->addChild(cs);
    };
    add(-20, 0, 0x0000ff);               // (-48..-40, 4..12): left of the stage
    add(0, static_cast<float>(kSize), 0x0000ff);  // below it
    add(2, 0, 0xff0000);                 // (-4..4, 4..12): across the left edge
    add(10, 2, 0x00ff00);                // (12..20, 8..16): inside
    render();
    EXPECT_EQ(view->lastFrameStats().drawCalls, 2);
    EXPECT_EQ(pixel(1, 6), 0xFF0000FFu);
    EXPECT_EQ(pixel(14, 10), 0x00FF00FFu);
    EXPECT_EQ(pixel(6, 6) >> 8, 0u);
}

// A mipmapped texture drawn unshrunk samples its first level only (cheaper for the software
// rasteriser); drawn shrunk, its mipmaps still show, whatever drew before it and whether the draw
// is batched or compiled. The texture's columns 1 and 2 of every four are white: shrunk to a
// quarter its second mipmap level is grey, where its first level, sampled, would be white.
TEST_F(GLFixture, ShrunkDrawsSampleMipmapsAndUnshrunkOnesTheFirstLevel) {
    auto stripes = SPTexture::textureWithWidth(16, 16, [](SPDrawingContext& c) {
        c.fillRect({0, 0, 16, 16}, 0x000000);
        for (int x = 1; x < 16; x += 4) c.fillRect({static_cast<float>(x), 0, 2, 16}, 0xffffff);
    });
    const auto image = [&](float scale, float x, float y) {
        auto i = SPImage::create(stripes);
        i->setScaleX(scale), i->setScaleY(scale), i->setX(x), i->setY(y);
        return i;
    };
    const auto grey = [&](int x, int y) { return std::abs(channel(pixel(x, y), 0) - 128) <= 16; };
    const auto white = [&](int x, int y) { return channel(pixel(x, y), 0) == 255; };

    struct Case {
        const char* name;
        bool compiled;
    };
    for (const Case& c : {Case{"batched", false}, Case{"compiled", true}}) {
        SCOPED_TRACE(c.name);
        stage->removeAllChildren();
        const auto container = [&] { return c.compiled ? std::static_pointer_cast<SPSprite>(SPCompiledSprite::create()) : SPSprite::create(); };
        auto doubled = container();
        doubled->addChild(image(2, 0, 0));                 // 32 x 32, white at x 2 to 5
        doubled->addChild(SPQuad::create(1, 1, 0x00ff00));  // ends the batch of the doubled one
        auto shrunk = container();
        shrunk->addChild(image(0.25f, 40, 40));  // 4 x 4
        auto deep = container();                 // doubled under a parent shrunk to an eighth
        deep->setScaleX(0.125f), deep->setScaleY(0.125f), deep->setX(48), deep->setY(40);
        deep->addChild(image(2, 0, 0));
        // One batch, or one compiled run, for both: the shrunk quad keeps it on the mipmaps.
        auto mixed = container();
        mixed->addChild(image(1, 0, 40));
        mixed->addChild(image(0.25f, 20, 40));
        for (const auto& s : {doubled, shrunk, deep, mixed}) stage->addChild(s);
        render();
        EXPECT_TRUE(white(3, 10));
        EXPECT_EQ(channel(pixel(7, 10), 0), 0);
        EXPECT_TRUE(grey(41, 41)) << std::hex << pixel(41, 41);
        EXPECT_TRUE(grey(49, 41)) << std::hex << pixel(49, 41);
        EXPECT_TRUE(white(1, 41));
        EXPECT_EQ(channel(pixel(3, 41), 0), 0);
        EXPECT_TRUE(grey(21, 41)) << std::hex << pixel(21, 41);
    }
}
