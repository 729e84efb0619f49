// The layer model of the view layer: anchor point, autoresizing, the layout pass, drawRect content
// cached as a texture, rounded corners, nine-slice pictures, the CPU bitmap context, the
// background decoder, the cost-limited cache, move hooks, sibling inserts, exclusive touch and the
// view controller's lazy view.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/UI.h"
#include "HeadlessViewTest.h"

using namespace platform;
using namespace platform::ui;

namespace {

using headlessview::kScene;
using headlessview::RGBA;

void expectNearPixel(const RGBA& got, const RGBA& want, int tolerance = 3) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

RGBA pixelOf(const Image& image, int x, int y) {
    const std::uint32_t p = image.pixelAt(x, y);
    return {int(p >> 24), int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

class Headless : public headlessview::HeadlessViewTest {};

// Draws a red square in its top-left quarter and counts its drawRect calls.
class QuarterView : public View {
public:
    explicit QuarterView(const Rect& f) : View(f) { setDrawsOwnContent(true); }
    void drawRect(BitmapContext& c, const Rect& r) override {
        ++draws;
        c.fillRect({r.x, r.y, r.width / 2, r.height / 2}, {1, 0, 0, 1});
    }
    int draws = 0;
};

class LayoutCounter : public View {
public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    int layouts = 0;
};

class MoveRecorder : public View {
public:
    using View::View;
    void willMoveToSuperview(View* to) override { log.push_back(to ? "will" : "will-off"); }
    void didMoveToSuperview() override { log.push_back(superview() ? "did" : "did-off"); }
    std::vector<std::string> log;
};

class Grabber : public View {
public:
    using View::View;
    void touchesBegan(const std::vector<Touch>& t, const TouchEvent&) override { began += int(t.size()); }
    int began = 0;
};

TouchEvent down(std::uint64_t id, double x, double y) {
    Touch t;
    t.id = id;
    t.phase = TouchPhase::Began;
    t.x = x, t.y = y;
    TouchEvent e;
    e.changed = {t};
    e.all = {t};
    return e;
}

}  // namespace

TEST(ViewLayer, AnchorPointPlacesTheLayerAboutItsPosition) {
    auto v = View::create({100, 50, 40, 20});
    EXPECT_EQ(v->position(), (Point{120, 60}));
    v->setAnchorPoint({0, 0});
    v->setPosition({100, 50});
    EXPECT_EQ(v->frame(), (Rect{100, 50, 40, 20}));
    // Turned a quarter about its top-left corner: it hangs to the left of the position.
    v->setTransform(AffineTransform::rotation(M_PI / 2));
    const Rect f = v->frame();
    EXPECT_NEAR(f.x, 80, 1e-9);
    EXPECT_NEAR(f.y, 50, 1e-9);
    EXPECT_NEAR(f.width, 20, 1e-9);
    EXPECT_NEAR(f.height, 40, 1e-9);
}

TEST(ViewLayer, AutoresizingMasks) {
    struct Case {
        unsigned mask;
        Rect start;
        Rect expected;  // after the parent goes from 480 x 320 to 1024 x 768
    };
    const Case cases[] = {
        {kAutoresizingNone, {400, 0, 60, 40}, {400, 0, 60, 40}},
        {kFlexibleLeftMargin, {400, 0, 60, 40}, {944, 0, 60, 40}},  // keeps its right margin
        {kFlexibleWidth, {10, 10, 460, 40}, {10, 10, 1004, 40}},
        {kFlexibleLeftMargin | kFlexibleRightMargin, {200, 0, 80, 40}, {472, 0, 80, 40}},  // stays centred
        {kFlexibleTopMargin | kFlexibleHeight, {0, 100, 10, 100}, {0, 324, 10, 324}},  // shared by length
        {kFlexibleBottomMargin, {0, 100, 10, 100}, {0, 100, 10, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        auto parent = View::create({0, 0, 480, 320});
        auto child = View::create(c.start);
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame({0, 0, 1024, 768});
        EXPECT_EQ(child->frame(), c.expected);
    }
    auto parent = View::create({0, 0, 480, 320});
    parent->setAutoresizesSubviews(false);
    auto child = View::create({0, 0, 10, 10});
    child->setAutoresizingMask(kFlexibleWidth);
    parent->addSubview(child);
    parent->setFrame({0, 0, 100, 100});
    EXPECT_EQ(child->frame(), (Rect{0, 0, 10, 10}));
}

TEST_F(Headless, OneLayoutPassPerFrameBeforeDrawing) {
    auto v = View::make<LayoutCounter>(Rect{0, 0, 100, 100});
    auto child = View::make<LayoutCounter>(Rect{0, 0, 10, 10});
    v->addSubview(child);
    window_->addSubview(v);
    drawFrame();
    EXPECT_EQ(v->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    drawFrame();
    EXPECT_EQ(v->layouts, 1);  // nothing asked
    v->setNeedsLayout();
    v->setNeedsLayout();
    v->setFrame({0, 0, 120, 100});  // a size change asks too
    drawFrame();
    EXPECT_EQ(v->layouts, 2);
    EXPECT_EQ(child->layouts, 1);
}

TEST_F(Headless, DrawRectContentIsCachedAndFollowsItsParents) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        // Drawn before and after the custom view, under a moved, turned and scaled parent.
        auto before = View::create({0, 0, 480, 320});
        before->setBackgroundColor({0, 1, 0, 1});
        auto parent = View::create({200, 100, 100, 100});
        parent->setTransform(AffineTransform::scale(2, 2).rotated(0));  // scaled about its centre
        auto custom = View::make<QuarterView>(Rect{30, 30, 40, 40});
        parent->addSubview(custom);
        auto after = View::create({400, 10, 20, 20});
        after->setBackgroundColor({1, 1, 1, 1});
        window_->addSubview(before);
        window_->addSubview(parent);
        window_->addSubview(after);
        drawFrame();
        // The parent's centre (250, 150); the custom view spans 30..70 of the parent, so
        // 230..270 scaled by 2 about 250: 210..290. Its red quarter is 210..250.
        expectNearPixel(at(220, 120), {255, 0, 0, 255});
        expectNearPixel(at(260, 160), {0, 255, 0, 255});  // the transparent rest
        expectNearPixel(at(205, 120), {0, 255, 0, 255});
        expectNearPixel(at(410, 20), {255, 255, 255, 255});
        drawFrame();
        EXPECT_EQ(custom->draws, 1);
        custom->setNeedsDisplay();
        drawFrame();
        EXPECT_EQ(custom->draws, 2);

        // Turned a quarter clockwise: the red quarter moves to the top right.
        parent->setTransform(AffineTransform::rotation(M_PI / 2).scaled(2, 2));
        drawFrame();
        expectNearPixel(at(280, 120), {255, 0, 0, 255});
        expectNearPixel(at(220, 120), {0, 255, 0, 255});
        EXPECT_EQ(custom->draws, 2);
    }
}

TEST_F(Headless, RoundedCornersOnBackgroundAndClip) {
    auto rounded = View::create({100, 100, 100, 100});
    rounded->setBackgroundColor({1, 0, 0, 1});
    rounded->setCornerRadius(30);
    auto clipper = View::create({250, 100, 100, 100});
    clipper->setCornerRadius(30);
    clipper->setClipsToBounds(true);
    auto fill = View::create({-10, -10, 200, 200});
    fill->setBackgroundColor({0, 1, 0, 1});
    clipper->addSubview(fill);
    window_->addSubview(rounded);
    window_->addSubview(clipper);
    drawFrame();
    expectNearPixel(at(150, 150), {255, 0, 0, 255});
    expectNearPixel(at(150, 101), {255, 0, 0, 255});  // the straight edge
    expectNearPixel(at(102, 102), kScene);            // cut off the corner
    expectNearPixel(at(197, 197), kScene);
    expectNearPixel(at(300, 150), {0, 255, 0, 255});
    expectNearPixel(at(252, 252 - 150 + 100), kScene);
    expectNearPixel(at(347, 102), kScene);
}

TEST_F(Headless, StretchablePictureKeepsItsBorder) {
    // 20 x 20: a 4-point white border round a red centre, caps of 10.
    auto bitmap = std::make_shared<Image>(20, 20);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool border = x < 4 || y < 4 || x >= 16 || y >= 16;
            std::uint8_t* p = &bitmap->pixels()[(y * 20 + x) * 4];
            p[0] = 255, p[1] = border ? 255 : 0, p[2] = border ? 255 : 0, p[3] = 255;
        }
    auto view = ImageView::create({100, 100, 200, 100});
    view->setPicture(Picture::create(bitmap, 10, 10));
    window_->addSubview(view);
    drawFrame();
    expectNearPixel(at(101, 150), {255, 255, 255, 255});  // left border, as thick as in the picture
    expectNearPixel(at(103, 150), {255, 255, 255, 255});
    expectNearPixel(at(298, 150), {255, 255, 255, 255});
    expectNearPixel(at(200, 101), {255, 255, 255, 255});
    expectNearPixel(at(200, 198), {255, 255, 255, 255});
    expectNearPixel(at(200, 150), {255, 0, 0, 255});  // the centre stretched
    expectNearPixel(at(106, 106), {255, 0, 0, 255});
}

TEST(BitmapContext, FillsTintsAndRedraws) {
    BitmapContext c({10, 10}, 2);
    ASSERT_EQ(c.pixelWidth(), 20);
    c.fillRect({0, 0, 5, 10}, {0, 0, 1, 1});  // the left half opaque blue, the right half empty
    c.setBlendMode(BitmapContext::BlendMode::SourceAtop);
    c.fillRect({0, 0, 10, 10}, {0, 0, 0, 0.4});  // a tint lands only on what is there
    const Image& img = c.image();
    expectNearPixel(pixelOf(img, 2, 2), {0, 0, 153, 255});
    expectNearPixel(pixelOf(img, 15, 2), {0, 0, 0, 0});

    // A path with rounded corners, anti-aliased at its edge; through a transform.
    BitmapContext r({20, 20}, 1);
    r.translate(5, 5);
    r.fillRoundedRect({0, 0, 10, 10}, 4, {1, 1, 1, 1});
    expectNearPixel(pixelOf(r.image(), 10, 10), {255, 255, 255, 255});
    expectNearPixel(pixelOf(r.image(), 5, 5), {0, 0, 0, 0}, 40);  // the cut corner
    expectNearPixel(pixelOf(r.image(), 4, 10), {0, 0, 0, 0});
    const RGBA edge = pixelOf(r.image(), 6, 6);  // partly covered
    EXPECT_GT(edge[3], 0);
    EXPECT_LT(edge[3], 255);

    // An opaque redraw of a half-transparent picture: no transparent pixel is left.
    Image half(4, 4);
    for (std::size_t i = 0; i < half.pixels().size(); i += 4) half.pixels()[i] = 128, half.pixels()[i + 3] = 128;
    BitmapContext o({4, 4}, 1, true);
    o.drawImage(half, {0, 0, 4, 4});
    const Image opaque = o.takeImage();
    expectNearPixel(pixelOf(opaque, 1, 1), {128, 0, 0, 255});

    // Clipped to a path; not-a-number geometry fills nothing.
    BitmapContext clip({10, 10}, 1);
    Path left;
    left.addRect({0, 0, 5, 10});
    clip.clipToPath(left);
    clip.fillRect({0, 0, 10, 10}, {1, 0, 0, 1});
    clip.fillRect({std::nan(""), 0, 10, 10}, {0, 1, 0, 1});
    expectNearPixel(pixelOf(clip.image(), 2, 2), {255, 0, 0, 255});
    expectNearPixel(pixelOf(clip.image(), 7, 2), {0, 0, 0, 0});
}

// A picture drawn on the pixel grid lands pixel for pixel; off the grid it blends neighbours; under a
// rotation it fills its own turned outline and nothing else of its bounding box.
TEST(BitmapContext, DrawsPicturesOnAndOffThePixelGrid) {
    Image src(6, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            auto* p = &src.pixels()[(static_cast<std::size_t>(y) * 6 + x) * 4];
            p[0] = static_cast<std::uint8_t>(40 * x), p[1] = static_cast<std::uint8_t>(60 * y), p[2] = 7, p[3] = 255;
        }
    BitmapContext grid({10, 10}, 2);
    grid.drawImage(src, {2, 3, 3, 2});  // device pixels (4, 6) to (10, 10), one per source pixel
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(pixelOf(grid.image(), 4 + x, 6 + y), (RGBA{static_cast<std::uint8_t>(40 * x), static_cast<std::uint8_t>(60 * y), 7, 255}))
                << x << "," << y;
    EXPECT_EQ(pixelOf(grid.image(), 3, 6), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(pixelOf(grid.image(), 10, 9), (RGBA{0, 0, 0, 0}));

    BitmapContext half({8, 4}, 1);
    half.drawImage(src, {0.5, 0, 6, 4});  // each pixel's centre halfway between two source pixels
    EXPECT_EQ(pixelOf(half.image(), 2, 1), (RGBA{60, 60, 7, 255}));
    EXPECT_EQ(pixelOf(half.image(), 4, 2), (RGBA{140, 120, 7, 255}));

    Image red(4, 4);
    for (std::size_t i = 0; i < red.pixels().size(); i += 4) red.pixels()[i] = 255, red.pixels()[i + 3] = 255;
    BitmapContext turned({20, 20}, 1);
    turned.translate(10, 10);
    turned.concat(AffineTransform::rotation(std::acos(-1.0) / 4));
    turned.drawImage(red, {-5, -5, 10, 10});
    EXPECT_EQ(pixelOf(turned.image(), 10, 10), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(turned.image(), 10, 5), (RGBA{255, 0, 0, 255}));  // towards a turned corner
    EXPECT_EQ(pixelOf(turned.image(), 4, 4), (RGBA{0, 0, 0, 0}));      // in the box, outside the outline
}

// A picture's clear texels keep what is under them, except in copy mode, which puts the picture in
// place of the destination; a picture whose edges fall between pixels covers the edge pixels by the
// share of their samples inside, as a fill of the same rectangle does, under a flip too.
TEST(BitmapContext, ClearTexelsAndEdgesBetweenPixels) {
    Image halfBlue(4, 4);  // left half clear, right half opaque blue
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x) {
            auto* p = &halfBlue.pixels()[(static_cast<std::size_t>(y) * 4 + x) * 4];
            p[2] = 255, p[3] = 255;
        }
    BitmapContext over({8, 8}, 1);
    over.fillRect({0, 0, 8, 8}, {1, 0, 0, 1});
    over.drawImage(halfBlue, {0, 0, 4, 4});
    EXPECT_EQ(pixelOf(over.image(), 1, 1), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(over.image(), 3, 1), (RGBA{0, 0, 255, 255}));
    over.setBlendMode(BitmapContext::BlendMode::SourceAtop);
    over.drawImage(halfBlue, {4, 0, 4, 4});
    EXPECT_EQ(pixelOf(over.image(), 5, 1), (RGBA{255, 0, 0, 255}));
    EXPECT_EQ(pixelOf(over.image(), 7, 1), (RGBA{0, 0, 255, 255}));
    over.setBlendMode(BitmapContext::BlendMode::Copy);
    over.drawImage(halfBlue, {0, 4, 4, 4});
    EXPECT_EQ(pixelOf(over.image(), 1, 5), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(pixelOf(over.image(), 3, 5), (RGBA{0, 0, 255, 255}));
    EXPECT_EQ(pixelOf(over.image(), 5, 5), (RGBA{255, 0, 0, 255}));  // outside the copied rectangle

    Image white(2, 2);
    std::fill(white.pixels().begin(), white.pixels().end(), std::uint8_t{255});
    for (const bool flipped : {false, true}) {
        BitmapContext picture({8, 8}, 1), fill({8, 8}, 1);
        for (BitmapContext* c : {&picture, &fill})
            if (flipped) c->translate(8, 0), c->scaleBy(-1, 1);
        const Rect r{1.5, 1.25, 4, 4};  // flipped: device columns 2.5 to 6.5
        picture.drawImage(white, r);
        fill.fillRect(r, {1, 1, 1, 1});
        // Two of the edge column's four sample columns, three of the top row's four sample rows.
        const int edge = flipped ? 6 : 1;
        EXPECT_EQ(pixelOf(picture.image(), edge, 3), (RGBA{128, 128, 128, 128})) << flipped;
        EXPECT_EQ(pixelOf(picture.image(), edge, 1), (RGBA{96, 96, 96, 96})) << flipped;
        EXPECT_EQ(pixelOf(picture.image(), 4, 1), (RGBA{191, 191, 191, 191})) << flipped;
        EXPECT_EQ(pixelOf(picture.image(), 4, 3), (RGBA{255, 255, 255, 255})) << flipped;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) EXPECT_EQ(pixelOf(picture.image(), x, y), pixelOf(fill.image(), x, y)) << x << "," << y;
    }
}

TEST(BackgroundDecoder, ResultsReachLiveOwnersOnTheLoop) {
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    struct Owner {
        int got = -1;
    };
    auto live = std::make_shared<Owner>();
    auto dead = std::make_shared<Owner>();
    std::weak_ptr<Owner> deadRef = dead;
    auto& decoder = BackgroundDecoder::shared();
    decoder.run<Owner, int>([] { return 7; }, loop, std::weak_ptr<Owner>(live), [](Owner& o, int v) { o.got = v; });
    decoder.run<Owner, int>([] { return 8; }, loop, deadRef, [](Owner& o, int v) { o.got = v; });
    dead.reset();
    decoder.drain();
    EXPECT_EQ(live->got, -1);  // not before the loop runs
    loop->runUntilIdle();
    EXPECT_EQ(live->got, 7);
    EXPECT_EQ(BackgroundDecoder::decode({1, 2, 3}, 1), nullptr);
}

TEST(ViewCache, EvictsTheLeastRecentlyUsedPastItsCostLimit) {
    Cache<std::string, int> cache(100);
    cache.setObject("a", 1, 40);
    cache.setObject("b", 2, 40);
    EXPECT_EQ(cache.object("a"), 1);  // a is now the most recent
    cache.setObject("c", 3, 40);
    EXPECT_EQ(cache.object("b"), 0);
    EXPECT_EQ(cache.object("a"), 1);
    EXPECT_EQ(cache.totalCost(), 80u);
    cache.setObject("huge", 4, 101);
    EXPECT_EQ(cache.object("huge"), 0);
    cache.setTotalCostLimit(40);
    EXPECT_EQ(cache.count(), 1u);
}

TEST(ViewTree, MoveHooksAndInsertingBesideSiblings) {
    auto parent = View::create();
    auto a = View::create(), b = View::create();
    auto moved = View::make<MoveRecorder>();
    parent->addSubview(a);
    parent->addSubview(b);
    parent->insertSubviewBelow(moved, b.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{a, moved, b}));
    parent->insertSubviewAbove(moved, b.get());  // a move among siblings is no move of parent
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{a, b, moved}));
    parent->insertSubviewBelow(moved, a.get());
    EXPECT_EQ(parent->subviews(), (std::vector<ViewPtr>{moved, a, b}));
    moved->removeFromSuperview();
    EXPECT_EQ(moved->log, (std::vector<std::string>{"will", "did", "will-off", "did-off"}));
}

TEST(ViewTouches, ExclusiveTouchKeepsOtherViewsOut) {
    auto window = Window::create({480, 320});
    auto exclusive = View::make<Grabber>(Rect{0, 0, 100, 100});
    exclusive->setExclusiveTouch(true);
    auto other = View::make<Grabber>(Rect{200, 0, 100, 100});
    window->addSubview(exclusive);
    window->addSubview(other);
    window->handleTouchEvent(down(1, 50, 50));
    window->handleTouchEvent(down(2, 250, 50));  // while the exclusive view tracks
    EXPECT_EQ(exclusive->began, 1);
    EXPECT_EQ(other->began, 0);

    auto window2 = Window::create({480, 320});
    auto first = View::make<Grabber>(Rect{0, 0, 100, 100});
    auto late = View::make<Grabber>(Rect{200, 0, 100, 100});
    late->setExclusiveTouch(true);
    window2->addSubview(first);
    window2->addSubview(late);
    window2->handleTouchEvent(down(1, 50, 50));
    window2->handleTouchEvent(down(2, 250, 50));  // the exclusive view while another tracks
    EXPECT_EQ(late->began, 0);
}

TEST(ViewController, LoadsItsViewLazilyAndLetsItGo) {
    struct Controller : ViewController {
        std::vector<std::string> log;
        void loadView() override {
            log.push_back("load");
            setView(View::create({0, 0, 10, 10}));
        }
        void viewDidLoad() override {
            log.push_back("didLoad");
            EXPECT_TRUE(view());  // no second load from inside
        }
        void viewDidUnload() override { log.push_back("unload"); }
    };
    auto c = std::make_shared<Controller>();
    EXPECT_FALSE(c->isViewLoaded());
    auto parent = View::create();
    parent->addSubview(c->view());
    EXPECT_EQ(c->view(), parent->subviews().front());
    c->unloadView();
    EXPECT_TRUE(parent->subviews().empty());
    c->view();
    EXPECT_EQ(c->log, (std::vector<std::string>{"load", "didLoad", "unload", "load", "didLoad"}));
}
