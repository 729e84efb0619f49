// The view tree drawn headless over a "scene" (the framebuffer cleared blue): the pixels that
// matter, and the GL state left as it was found.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <array>
#include <cstdint>
#include <memory>

#include "platform/MainLoop.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/UI.h"
#include "HeadlessViewTest.h"

using namespace platform;
using namespace platform::ui;

namespace {

using headlessview::kScene;
using headlessview::RGBA;

class ViewDrawing : public headlessview::HeadlessViewTest {};

void expectNear(const RGBA& got, const RGBA& want, int tolerance = 2) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "channel " << i;
}

}  // namespace

TEST_F(ViewDrawing, BackgroundAlphaAndHidden) {
    auto red = View::create({10, 10, 100, 50});
    red->setBackgroundColor({1, 0, 0, 1});
    auto half = View::create({200, 10, 100, 50});
    half->setBackgroundColor({1, 0, 0, 1});
    half->setAlpha(0.5);
    auto fadedParent = View::create({10, 100, 100, 100});
    fadedParent->setAlpha(0.5);
    auto child = View::create({0, 0, 50, 50});
    child->setBackgroundColor({0, 1, 0, 1});
    fadedParent->addSubview(child);
    auto hidden = View::create({300, 100, 50, 50});
    hidden->setBackgroundColor({1, 1, 1, 1});
    hidden->setHidden(true);
    auto hiddenChild = View::create({0, 0, 10, 10});
    hiddenChild->setBackgroundColor({1, 1, 1, 1});
    hidden->addSubview(hiddenChild);
    for (auto& v : {red, half, fadedParent, hidden}) window_->addSubview(v);

    drawFrame();
    expectNear(at(50, 30), {255, 0, 0, 255});
    expectNear(at(9, 30), kScene);    // just outside
    expectNear(at(110, 30), kScene);
    expectNear(at(250, 30), {128, 0, 127, 255});  // half red over blue
    expectNear(at(20, 120), {0, 128, 127, 255});  // alpha passes down the tree
    expectNear(at(305, 105), kScene);             // hidden, with its children
}

TEST_F(ViewDrawing, ClippingToBoundsIncludingTurnedAndNested) {
    auto clipper = View::create({100, 100, 100, 100});
    clipper->setClipsToBounds(true);
    auto big = View::create({-50, -50, 300, 300});
    big->setBackgroundColor({0, 1, 0, 1});
    clipper->addSubview(big);
    auto loose = View::create({300, 100, 50, 50});
    auto spill = View::create({0, 0, 100, 100});
    spill->setBackgroundColor({1, 0, 0, 1});
    loose->addSubview(spill);
    window_->addSubview(clipper);
    window_->addSubview(loose);

    // A turned clip (the stencil, not a rectangle of the screen) with a nested clip inside it.
    auto turned = View::create({20, 220, 60, 60});
    turned->setTransform(AffineTransform::rotation(0.7853981633974483));
    turned->setClipsToBounds(true);
    auto inner = View::create({0, 0, 30, 30});
    inner->setClipsToBounds(true);
    auto fill = View::create({-100, -100, 300, 300});
    fill->setBackgroundColor({1, 1, 0, 1});
    inner->addSubview(fill);
    turned->addSubview(inner);
    window_->addSubview(turned);
    // Drawn after the clipped views: clipping must not leak to what follows.
    auto after = View::create({400, 250, 20, 20});
    after->setBackgroundColor({1, 1, 1, 1});
    window_->addSubview(after);

    drawFrame();
    expectNear(at(150, 150), {0, 255, 0, 255});
    expectNear(at(95, 150), kScene);   // the child outside its clipping parent
    expectNear(at(210, 150), kScene);
    expectNear(at(340, 140), {255, 0, 0, 255});  // without clipping it spills
    // The turned square's centre is (50, 250); its corner region at (25, 225) is outside the
    // diamond; the inner clip is the top-left quarter of the square in its own space, which
    // turned by 45 degrees lies straight above the centre.
    expectNear(at(50, 238), {255, 255, 0, 255});
    expectNear(at(24, 224), kScene);
    expectNear(at(50, 262), kScene);  // inside the turned square, outside the inner clip
    expectNear(at(410, 260), {255, 255, 255, 255});
}

TEST_F(ViewDrawing, LabelGlyphsStayInsideTheFrame) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        open(scale);
        auto label = Label::create({100, 100, 200, 40});
        label->setText("Loading");
        label->setFont(Font::named("SomeBold", 18));
        label->setTextColor({1, 1, 1, 1});
        window_->addSubview(label);
        drawFrame();
        const int inside = countDiffering({100, 100, 200, 40}, kScene);
        EXPECT_GT(inside, 100);
        EXPECT_EQ(countDiffering({60, 60, 280, 40}, kScene), 0);   // above
        EXPECT_EQ(countDiffering({60, 140, 280, 40}, kScene), 0);  // below
        // Left-aligned: the right half of a wide label is empty.
        EXPECT_GT(countDiffering({100, 100, 60, 40}, kScene), 0);
        EXPECT_EQ(countDiffering({250, 100, 50, 40}, kScene), 0);

        // Right alignment moves the glyphs; a longer text is cut at the frame.
        label->setTextAlignment(TextAlignment::Right);
        drawFrame();
        EXPECT_EQ(countDiffering({100, 100, 60, 40}, kScene), 0);
        EXPECT_GT(countDiffering({250, 100, 50, 40}, kScene), 0);
        label->setTextAlignment(TextAlignment::Left);
        label->setText("A text far too long to fit into the two hundred points of this label");
        drawFrame();
        EXPECT_GT(countDiffering({100, 100, 200, 40}, kScene), inside);
        EXPECT_EQ(countDiffering({300, 90, 100, 60}, kScene), 0);
    }
}

TEST_F(ViewDrawing, LabelWrapsIntoLinesWhenAllowed) {
    const TextStyle one{Font::systemFont(14), {1, 1, 1, 1}, TextAlignment::Left, 1};
    TextStyle many = one;
    many.numberOfLines = 0;
    const std::string text = "Cannot connect to server. You must have access to the internet to use this application.";
    EXPECT_EQ(breakLines(text, one, 238, 1).size(), 1u);
    const auto lines = breakLines(text, many, 238, 1);
    EXPECT_GE(lines.size(), 2u);
    for (const auto& line : lines) EXPECT_LE(measureText(line, one, 1e9, 1).width, 238);
    TextStyle two = many;
    two.numberOfLines = 2;
    EXPECT_EQ(breakLines(text, two, 100, 1).size(), 2u);
    EXPECT_EQ(breakLines("a\nb", many, 238, 1).size(), 2u);
    EXPECT_EQ(measureText("", many, 238, 1).height, 0);
    // A long text costs its length, not its length squared, in a label of any line count.
    std::string book;
    for (int i = 0; i < 20000; ++i) book += "word ";
    EXPECT_GT(breakLines(book, many, 238, 2).size(), 1000u);
    EXPECT_FALSE(renderText(book, one, {200, 20}, 2).empty());
    // Bytes that are not UTF-8 are drawn as something, never a crash.
    EXPECT_GT(measureText("\xff\xfe ok", one, 238, 1).width, 0);
}

TEST_F(ViewDrawing, ImageViewContentModes) {
    // 2x2: red, green / blue, white.
    auto image = std::make_shared<Image>(2, 2);
    const std::uint8_t px[] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::copy(std::begin(px), std::end(px), image->pixels().begin());
    auto fill = ImageView::create({0, 0, 100, 100});
    fill->setImage(image);
    auto fit = ImageView::create({200, 0, 200, 100});
    fit->setImage(image);
    fit->setContentMode(ContentMode::ScaleAspectFit);
    window_->addSubview(fill);
    window_->addSubview(fit);
    drawFrame();
    expectNear(at(10, 10), {255, 0, 0, 255});
    expectNear(at(90, 10), {0, 255, 0, 255});
    expectNear(at(10, 90), {0, 0, 255, 255});
    expectNear(at(90, 90), {255, 255, 255, 255});
    expectNear(at(210, 50), kScene);  // letterboxed
    expectNear(at(260, 10), {255, 0, 0, 255});
    expectNear(at(390, 50), kScene);

    // A new image replaces the texture; no image draws nothing.
    auto green = std::make_shared<Image>(1, 1);
    green->pixels() = {0, 255, 0, 255};
    fill->setImage(green);
    fit->setImage(nullptr);
    drawFrame();
    expectNear(at(25, 25), {0, 255, 0, 255});
    expectNear(at(260, 10), kScene);
}

TEST_F(ViewDrawing, LeavesTheSceneGLStateAsItFoundIt) {
    auto label = Label::create({0, 0, 100, 30});
    label->setText("x");
    auto clip = View::create({0, 50, 50, 50});
    clip->setClipsToBounds(true);
    clip->addSubview(label);
    window_->addSubview(clip);

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glEnable(GL_TEXTURE_2D);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glDisable(GL_BLEND);
    glEnableClientState(GL_COLOR_ARRAY);
    glViewport(1, 2, 30, 40);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrthof(0, 7, 9, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(3, 4, 0);
    glColor4f(0.25f, 0.5f, 0.75f, 1);
    GLfloat projectionBefore[16], modelviewBefore[16];
    glGetFloatv(GL_PROJECTION_MATRIX, projectionBefore);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelviewBefore);

    window_->draw(*context_);

    GLint value = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &value);
    EXPECT_EQ(static_cast<GLuint>(value), texture);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_STENCIL_TEST));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[3], 40);
    glGetIntegerv(GL_MATRIX_MODE, &value);
    EXPECT_EQ(value, GL_MODELVIEW);
    GLfloat projection[16], modelview[16], color[4];
    glGetFloatv(GL_PROJECTION_MATRIX, projection);
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
    glGetFloatv(GL_CURRENT_COLOR, color);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(projection[i], projectionBefore[i]);
        EXPECT_EQ(modelview[i], modelviewBefore[i]);
    }
    EXPECT_FLOAT_EQ(color[1], 0.5f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glDeleteTextures(1, &texture);
}

TEST_F(ViewDrawing, ActivityIndicatorSpinsOnSceneTime) {
    // Scene time is the main loop's clock while frames are not stepped.
    auto clock = std::make_shared<ManualClock>();
    MainLoop::setMain(std::make_shared<MainLoop>(clock));
    auto spinner = ActivityIndicatorView::create(ActivityIndicatorStyle::WhiteLarge);
    spinner->setCenter({240, 160});
    window_->addSubview(spinner);

    drawFrame();
    EXPECT_EQ(countDiffering(spinner->frame(), kScene), 0);  // stopped: nothing shown

    spinner->startAnimating();
    EXPECT_EQ(spinner->leadingSpoke(), 0);
    drawFrame();
    const RGBA top = at(240, 145), right = at(255, 160);
    EXPECT_GT(top[0], right[0]);  // the spoke pointing up leads
    clock->advance(0.25);         // a quarter turn
    EXPECT_EQ(spinner->leadingSpoke(), 3);
    drawFrame();
    EXPECT_GT(at(255, 160)[0], at(240, 145)[0]);
    clock->advance(0.75);
    EXPECT_EQ(spinner->leadingSpoke(), 0);

    spinner->stopAnimating();
    spinner->setHidesWhenStopped(false);
    drawFrame();
    EXPECT_GT(countDiffering(spinner->frame(), kScene), 0);

    // Placed as a point (a frame of no size), or in a frame larger than itself, it spins at its
    // style's size around the frame's centre.
    const Rect before = spinner->frame();
    spinner->setFrame({100, 80, 0, 0});
    drawFrame();
    EXPECT_EQ(countDiffering(before, kScene), 0);  // nothing at the old place
    EXPECT_GT(countDiffering({100 - 18, 80 - 18, 36, 36}, kScene), 40);
    spinner->setFrame({300, 60, 120, 120});
    drawFrame();
    EXPECT_GT(countDiffering({360 - 18, 120 - 18, 36, 36}, kScene), 40);
    EXPECT_EQ(countDiffering({300, 60, 120, 30}, kScene), 0);  // its frame's top quarter stays clear
    MainLoop::setMain(nullptr);
}

namespace {
TEST_F(ViewDrawing, AnimatedViewIsDrawnAtItsPresentationValues) {
    auto clock = std::make_shared<ManualClock>();
    auto loop = std::make_shared<MainLoop>(clock);
    MainLoop::setMain(loop);
    // A moved and scaled parent (green) with the animated view and a white one drawn after it.
    auto parent = View::create({100, 80, 200, 100});
    parent->setBackgroundColor({0, 1, 0, 1});
    parent->setTransform(AffineTransform::scale(2, 2));
    auto moving = View::create({0, 0, 20, 20});
    moving->setBackgroundColor({1, 0, 0, 1});
    moving->setCenter({90, 40});
    moving->setAlpha(0);
    auto after = View::create({0, 0, 10, 10});
    after->setBackgroundColor({1, 1, 1, 1});
    parent->addSubview(moving);
    parent->addSubview(after);
    window_->addSubview(parent);

    Animator::shared().animate(2, 0, kAnimationCurveLinear, [&] {
        moving->setCenter({130, 60});
        moving->setAlpha(1);
    });
    clock->advance(1);
    drawFrame();
    // Halfway: centre (110, 50) in the parent, drawn at (220, 130), half transparent over green.
    expectNear(at(220, 130), {128, 128, 0, 255}, 3);
    expectNear(at(236, 146), {128, 128, 0, 255}, 3);
    expectNear(at(250, 150), {0, 255, 0, 255});  // inside the model frame, not drawn there yet
    expectNear(at(10, 40), {255, 255, 255, 255});
    clock->advance(1);
    drawFrame();  // ended: the model is drawn
    expectNear(at(260, 150), {255, 0, 0, 255});
    EXPECT_FALSE(moving->hasAnimations());
    Animator::shared().reset();
    loop->runUntilIdle();
    MainLoop::setMain(nullptr);
}
}  // namespace
