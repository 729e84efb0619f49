// Images (state pictures and their tints, stretch caps, scale factors, placeholders), buttons
// (derived actions, the touch area, holding, commands), grids, shadows, gradients and colours.
#include <cmath>
#include <limits>
#include <memory>

#include "KitTestSupport.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKImage.h"
#include "kit/ui/XKShadow.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/BackgroundDecoder.h"
#include "platform/ui/Keyboard.h"

using namespace kittest;
using platform::ui::Picture;
using platform::ui::PicturePtr;

namespace {

// w x h: the left half opaque red, the right half transparent.
PicturePtr halfRed(int w = 10, int h = 4) {
    // With the default size, columns 0 to 4 are red and 5 to 9 stay transparent. An odd width
    // rounds the red part down: 31 gives 15 red columns.
    auto img = std::make_shared<platform::Image>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) {
            // Four bytes per pixel, rows from the top without padding: p[0] is red and p[3] alpha.
            // Green and blue keep the value the new image gave them.
            std::uint8_t* p = &img->pixels()[(y * w + x) * 4];
            p[0] = 255, p[3] = 255;
        }
    return Picture::create(img);
}

// The result has red in the top byte and alpha in the lowest, so opaque red reads 0xFF0000FF.
std::uint32_t px(const PicturePtr& p, int x, int y) { return p->bitmap()->pixelAt(x, y); }

// The id is what ties the began, moved and ended touches of one finger together; a new press in
// these tests takes a new id where the button is reused.
platform::Touch touchAt(std::uint64_t id, platform::TouchPhase phase, double x, double y) {
    platform::Touch t;
    t.id = id, t.phase = phase, t.x = x, t.y = y;
    return t;
}

class ImageAndButton : public KitTest {};

}  // namespace

TEST_F(ImageAndButton, StatePicturesAndTintsOnOpaquePixelsOnly) {
    auto image = XKImage::imageWithPicture(halfRed());
    const PicturePtr base = image->imageForState(0);
    const PicturePtr lit = image->imageForState(kXKStateHighlighted);
    ASSERT_TRUE(lit);
    // Black at 40 % leaves 60 % of the red: 255 × 0.6 = 153, which is 0x99. A second such tint
    // gives 153 × 0.6 ≈ 92, or 0x5C, the value expected for state 5 below.
    EXPECT_EQ(px(lit, 1, 1), 0x990000FFu);  // red under 40 % black
    EXPECT_EQ(px(lit, 8, 1), 0u);           // transparent stays transparent
    // Compares pointers, not pixels: the second request has to return the picture made by the
    // first.
    EXPECT_EQ(image->imageForState(kXKStateHighlighted), lit);  // derived once
    // 5 without stored pictures: highlighted, then selected on top.
    EXPECT_EQ(px(image->imageForState(5), 1, 1), 0x5C0000FFu);
    // With a stored selected picture, 5 is that picture tinted once.
    auto selected = halfRed();
    image->setImageForState(selected, kXKStateSelected);
    // Without this, state 5 could still return the twice-tinted picture derived earlier, before
    // the selected one was stored.
    image->resetDrawnImages();
    EXPECT_EQ(image->imageForState(kXKStateSelected), selected);
    EXPECT_EQ(px(image->imageForState(5), 1, 1), 0x990000FFu);
    // Disabled: white 0.25 at half opacity.
    EXPECT_EQ(px(image->imageForState(kXKStateDisabled), 1, 1), 0x9F2020FFu);
    // The tints are made on copies, so the picture for state 0 is still the very one it started
    // with. The disabled value above is an even mix: red (255 + 64) / 2 ≈ 159 = 0x9F, green and
    // blue 64 / 2 = 32 = 0x20.
    EXPECT_EQ(image->imageForState(0), base);

    auto empty = XKImage::create();
    // With no picture to derive from, single and combined states alike give null instead of a
    // blank picture.
    for (unsigned s : {0u, 1u, 2u, 4u, 5u, 7u}) EXPECT_EQ(empty->imageForState(s), nullptr);
}

TEST_F(ImageAndButton, StretchCapsScaleFactorAndFrames) {
    auto image = XKImage::imageWithPicture(halfRed(31, 10));
    image->setImageStretch(XKImage::Horizontal);
    // The default cap is half the width rounded down, 31 / 2 = 15, and the axis that does not
    // stretch reports 0.
    EXPECT_EQ(image->image()->leftCapWidth(), 15);
    EXPECT_EQ(image->image()->topCapHeight(), 0);
    image->setTopCapHeight(3);  // stored; no vertical stretch
    EXPECT_EQ(image->image()->topCapHeight(), 0);
    image->setImageStretch(XKImage::Both);
    // The 3 set while the image stretched horizontally takes effect now, so changing the stretch
    // mode does not discard a cap.
    EXPECT_EQ(image->image()->topCapHeight(), 3);
    // A cap that is not a number counts as 0 and does not reach the picture.
    image->setLeftCapWidth(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(image->image()->leftCapWidth(), 0);

    struct Case {
        platform::DeviceKind kind;
        int scale;
        float stored;
        float width;  // points, of a 200-pixel picture
    };
    // Each case sets a scale factor of 2, and the device decides what is kept. The width is 200
    // pixels divided by the kept factor: 200 / 2 = 100, 200 / 1 = 200 and 200 / 0.5 = 400.
    const Case cases[] = {{platform::DeviceKind::Phone, 1, 2, 100},
                          {platform::DeviceKind::Tablet, 1, 1, 200},
                          {platform::DeviceKind::Tablet, 2, 0.5f, 400}};
    for (const Case& c : cases) {
        // Has to come before the image is made and scaled, since the factor that is kept depends
        // on the current device.
        device(c.kind, c.scale);
        auto scaled = XKImage::imageWithPicture(halfRed(200, 100));
        scaled->setScaleFactor(2);
        EXPECT_FLOAT_EQ(scaled->scaleFactor(), c.stored);
        EXPECT_FLOAT_EQ(scaled->size().width, c.width);
    }

    auto framed = XKImage::imageWithPicture(halfRed(40, 20));
    // The insets run top, left, bottom, right, so the content is 40 - 2 - 4 = 34 wide.
    // imageFrameForRect goes the other way: it takes the content's rectangle and adds the insets
    // back, giving 40 again.
    framed->setContentInsets({1, 2, 3, 4});
    EXPECT_EQ(framed->contentSize().width, 34);
    EXPECT_EQ(framed->imageFrameForRect({{10, 10}, {34, 16}}).size.width, 40);
    // With the ratio locked, the 40 by 20 picture keeps its 2:1 shape, so in a rectangle 100 wide
    // its height is 50 rather than 100.
    framed->aspectRatioLocked = true;
    const CGRect fit = framed->imageFrameForRect({{50, 50}, {100, 100}});
    EXPECT_EQ(fit.origin.y, 25);
    EXPECT_EQ(fit.size.height, 50);

    // Opaque strips the alpha channel.
    auto opaque = XKImage::imageWithPicture(halfRed());
    opaque->setOpaque(true);
    // This pixel lies in the transparent half, so its alpha byte changes from 0 to 0xFF.
    EXPECT_EQ(px(opaque->image(), 8, 1) & 0xFF, 0xFFu);
    EXPECT_FALSE(opaque->hasAlpha());
}

TEST_F(ImageAndButton, NamedPlaceholdersWithinTheDecodersLimits) {
    EXPECT_TRUE(XKUIImage::createTempImageWithSize(64, 32));
    EXPECT_EQ(XKUIImage::createTempImageWithSize(64, 32)->pixelAt(3, 3), 0u);
    // Empty, oversized and not-a-number sizes are all refused with a null result, so a caller has
    // to check before using the placeholder.
    EXPECT_FALSE(XKUIImage::createTempImageWithSize(0, 0));
    EXPECT_FALSE(XKUIImage::createTempImageWithSize(1e9f, 32));
    EXPECT_FALSE(XKUIImage::createTempImageWithSize(std::numeric_limits<float>::quiet_NaN(), 32));
    // A configuration of an image's name describes it entirely.
    configurations(R"({"DescribedImage": {"imageStretch": "both", "aspectRatioLocked": true}})");
    auto described = XKImage::initWithName("DescribedImage");
    EXPECT_EQ(described->imageStretch(), XKImage::Both);
    EXPECT_TRUE(described->aspectRatioLocked);
    // The stretch and the lock come from the configuration alone. It names no picture, so the
    // image exists without one and callers have to cope with null.
    EXPECT_EQ(described->image(), nullptr);
}

TEST_F(ImageAndButton, AsyncDecodeReachesTheImageOnTheLoop) {
    auto image = XKImage::imageUsingAsyncDecompressionForPicture(halfRed());
    EXPECT_EQ(image->image(), nullptr);
    EXPECT_TRUE(image->currentlyDownloadingReplacementImage());
    // Both steps are needed, in this order: drain() lets the background decoding finish, and the
    // loop then delivers the result. Running the loop first could find nothing to deliver yet.
    platform::ui::BackgroundDecoder::shared().drain();
    loop_->runUntilIdle();
    ASSERT_TRUE(image->image());
    EXPECT_EQ(px(image->image(), 1, 1), 0xFF0000FFu);
    // A decode for an image that died is dropped.
    { auto dead = XKImage::imageUsingAsyncDecompressionForPicture(halfRed()); }
    platform::ui::BackgroundDecoder::shared().drain();
    EXPECT_NO_FATAL_FAILURE(loop_->runUntilIdle());
}

TEST_F(ImageAndButton, ButtonActionsAndTheTouchArea) {
    // Spaces and underscores both separate words; each later word gets a capital and the final
    // colon stays. That is how a button's name becomes the method name its target is asked for.
    EXPECT_EQ(xkStandardizedKey("didTap close Button:"), "didTapCloseButton:");
    EXPECT_EQ(xkStandardizedKey("didTap buy_teleport Button:"), "didTapBuyTeleportButton:");
    EXPECT_EQ(xkStandardizedKey("didTap buy teleport Button:"), "didTapBuyTeleportButton:");

    auto target = ButtonTarget::create();
    recordButtonNotifications(target);
    auto button = XKButton::create();
    button->setFrame({0, 0, 100, 40});
    button->setTarget(target);
    button->setName("ok");
    const platform::TouchEvent e;
    struct Case {
        const char* what;
        double endX;
        bool sends;
    };
    // The touch area reaches beyond the 100-point width: x = 119 is 19 points outside and still
    // counts, while 121 is past the margin.
    const Case cases[] = {{"inside", 50, true}, {"left by less than the margin", 119, true}, {"21 points outside", 121, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same target and button serve all cases, so the events of the case before have to go
        // first.
        target->events.clear();
        button->touchesBegan({touchAt(1, platform::TouchPhase::Began, 50, 20)}, e);
        EXPECT_TRUE(button->isHighlighted());
        button->touchesMoved({touchAt(1, platform::TouchPhase::Moved, c.endX, 20)}, e);
        // Leaving the touch area drops the highlight during the move, before the finger is lifted,
        // and the touch then ends without an action.
        EXPECT_EQ(button->isHighlighted(), c.sends);
        button->touchesEnded({touchAt(1, platform::TouchPhase::Ended, c.endX, 20)}, e);
        EXPECT_FALSE(button->isHighlighted());
        if (c.sends)
            EXPECT_EQ(target->events, (std::vector<std::string>{kXKButtonWillSendActionToTarget, "tap ok",
                                                                 kXKButtonDidSendActionToTarget}));
        else
            EXPECT_TRUE(target->events.empty());
    }

    // A rename changes the derived action; an unknown action is logged, never called.
    target->events.clear();
    // The target has no method for this name. The two notifications are still posted around the
    // attempt, with no tap between them.
    button->setName("missing");
    button->sendActionToTarget();
    EXPECT_EQ(target->events, (std::vector<std::string>{kXKButtonWillSendActionToTarget, kXKButtonDidSendActionToTarget}));

    // Disabled with sendActionWhileDisabled: no highlight, no hold, the tap still goes.
    target->events.clear();
    button->setName("ok");
    button->setEnabled(false);
    button->sendActionWhileDisabled = true;
    button->touchesBegan({touchAt(2, platform::TouchPhase::Began, 50, 20)}, e);
    EXPECT_FALSE(button->isHighlighted());
    button->touchesEnded({touchAt(2, platform::TouchPhase::Ended, 50, 20)}, e);
    // Three events are the full sequence: the will-send notification, the tap and the did-send
    // notification.
    EXPECT_EQ(target->events.size(), 3u);
    // The default notification centre outlives this test, so the target is taken out before it is
    // destroyed.
    platform::NotificationCenter::defaultCenter().removeObserver(target.get());
}

TEST_F(ImageAndButton, AButtonThatCannotActDrawsFadedUnlessItHasItsOwnLook) {
    struct Case {
        const char* what;
        bool ownDisabledLook, actsWhileDisabled;
        double layoutAlpha;
        bool fades;
    };
    // Fading is the fallback for a disabled button that shows its state in no other way. A
    // disabled look, an action that still works or an alpha below 1 from the layout each switch it
    // off.
    for (const Case& c : {Case{"plain", false, false, 1, true}, Case{"with a disabled look of its own", true, false, 1, false},
                          Case{"still answering a tap", false, true, 1, false}, Case{"half transparent by its layout", false, false, 0.5, false}}) {
        auto button = XKButton::create();
        if (c.ownDisabledLook) button->setConfigurationForState(XKConfiguration::create("Greyed", R"({"backgroundColor": 8421504})"), kXKStateDisabled);
        button->sendActionWhileDisabled = c.actsWhileDisabled;
        // Set before disabling, because this is the alpha that has to come back when the button is
        // enabled again.
        button->setAlpha(c.layoutAlpha);
        button->setEnabled(false);
        if (c.fades) {
            EXPECT_LT(button->alpha(), 0.5) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(button->alpha(), c.layoutAlpha) << c.what;
        }
        button->setEnabled(true);
        EXPECT_DOUBLE_EQ(button->alpha(), c.layoutAlpha) << c.what << ": enabled again";
    }
    // A touch on a button leaves the keyboard up; one on a plain view does not.
    auto button = XKButton::create();
    auto plain = XKView::create();
    EXPECT_TRUE(platform::ui::Keyboard::keepsUpForTouchOn(button.get()));
    EXPECT_TRUE(platform::ui::Keyboard::keepsUpForTouchOn(button->label().get())) << "its title is part of it";
    EXPECT_FALSE(platform::ui::Keyboard::keepsUpForTouchOn(plain.get()));
}

TEST_F(ImageAndButton, TheTitleIsAKitLabelNamedAfterTheButton) {
    configurations(R"({"Titled": {"_explicitType": "XKButton", "name": "buy", "size": [120, 40],
                                  "label": {"fontColor": 16711680, "cacheKey": "buy"}, "title": "Buy"},
                       "Untitled": {"_explicitType": "XKButton", "name": "close", "size": [120, 40]}})");
    auto titled = initWithConfigurationNamed<XKButton>("Titled");
    ASSERT_TRUE(titled);
    ASSERT_TRUE(titled->label());
    EXPECT_EQ(titled->label()->superview().get(), titled.get());
    EXPECT_EQ(titled->label()->title(), "Buy");
    EXPECT_EQ(titled->title(), "Buy");
    EXPECT_EQ(titled->label()->name(), "buy");
    // The label key configures the button's own label.
    ASSERT_TRUE(titled->label()->fontColor());
    // 16711680 is 0xFF0000, pure red. The loose bound leaves room for a red channel slightly below
    // 1.
    EXPECT_GT(titled->label()->fontColor()->red, 0.9);
    EXPECT_EQ(titled->label()->fontColor()->green, 0);
    // The label's fetch key follows the button's state.
    const std::string before = titled->label()->cacheFetchKey();
    // The state number is part of the fetch key, as the " 1 {" below shows, so a title drawn for
    // one state is not fetched for another.
    titled->setState(1);
    EXPECT_NE(titled->label()->cacheFetchKey(), before);
    EXPECT_NE(titled->label()->cacheFetchKey().find(" 1 {"), std::string::npos) << titled->label()->cacheFetchKey();

    // Untitled, the label shows the button's name; a rename reaches the label.
    auto untitled = initWithConfigurationNamed<XKButton>("Untitled");
    ASSERT_TRUE(untitled);
    EXPECT_EQ(untitled->title(), "close");
    untitled->setName("cancel");
    EXPECT_EQ(untitled->label()->name(), "cancel");
    EXPECT_EQ(untitled->title(), "cancel");
    // The rename reaches three places at once: the label's name, the title that falls back on it
    // and the derived tap action.
    EXPECT_EQ(untitled->action(), "didTapCancelButton:");
}

TEST_F(ImageAndButton, TapCommandsReplaceTheActionUnlessTheySayNotTo) {
    auto target = ButtonTarget::create();
    auto button = XKButton::create();
    button->setTarget(target);
    button->setName("ok");
    // The command hides the button itself, which makes its effect visible, while the empty event
    // list shows that the derived action was skipped.
    button->tapCommand = "hide?target=self";
    button->sendActionToTarget();
    EXPECT_TRUE(button->isHidden());
    EXPECT_TRUE(target->events.empty());
    // Makes the button visible again; otherwise the second isHidden() check would pass even if the
    // second command did nothing.
    button->show();
    button->tapCommand = "hide?target=self&override=false";
    button->sendActionToTarget();
    EXPECT_TRUE(button->isHidden());
    // There are no notifications in the list because this test does not register the target for
    // them.
    EXPECT_EQ(target->events, (std::vector<std::string>{"tap ok"}));
}

TEST_F(ImageAndButton, ImageViewFollowsOnlyItsCurrentImage) {
    auto view = XKImageView::create();
    auto first = XKImage::imageUsingAsyncDecompressionForPicture(halfRed());
    view->setImage(first);
    // The image has no picture yet, so the view shows a spinner until the decode arrives.
    ASSERT_TRUE(view->spinner());
    EXPECT_TRUE(view->spinner()->isAnimating());
    auto second = XKImage::imageUsingAsyncDecompressionForPicture(halfRed(20, 8));
    view->setImage(second);
    // The old image's news is not this view's any more.
    platform::NotificationCenter::defaultCenter().post(kImageUpdatedNotification, first);
    EXPECT_EQ(view->image(), second);
    // Both decodes finish here. The size of 20 by 8 expected below is the second picture's, so the
    // first one's 10 by 4 had no effect on the view.
    platform::ui::BackgroundDecoder::shared().drain();
    loop_->runUntilIdle();
    // The decoded picture arrived through the delegate: shown, sized to it, spinner stopped.
    EXPECT_EQ(view->frame().size(), (platform::Size{20, 8}));
    EXPECT_TRUE(view->innerView()->picture());
    EXPECT_FALSE(view->spinner()->isAnimating());

    // While kit animations play, a spinner waits for the next one to finish.
    auto spinner = XKActivityIndicatorView::create();
    // Raises the count by hand to stand for a running animation. The matching finish below brings
    // it back to zero, and that is what starts the waiting spinner.
    XKAnimationCounter::animationStarted();
    spinner->startAnimatingWhenIdle();
    EXPECT_FALSE(spinner->isAnimating());
    EXPECT_TRUE(spinner->isWaiting());
    XKAnimationCounter::animationFinished();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isWaiting());
    // The counter is shared by the whole process, so a count left above zero would hold up
    // spinners in later tests.
    EXPECT_EQ(XKAnimationCounter::count(), 0);
}

TEST_F(ImageAndButton, FrameAccessors) {
    auto v = platform::ui::View::create({10, 20, 100, 50});
    // Setting an edge or a middle moves the view and keeps its size: 300 - 100 = 200 for x, then
    // 100 - 50 / 2 = 75 for y. Setting the width keeps the origin instead.
    xkframe::setFrameMaxX(v.get(), 300);
    EXPECT_EQ(v->frame().x, 200);
    xkframe::setFrameMidY(v.get(), 100);
    EXPECT_EQ(v->frame().y, 75);
    xkframe::setFrameWidth(v.get(), 40);
    EXPECT_EQ(v->frame(), (platform::Rect{200, 75, 40, 50}));
    // A null view reads as 0 and ignores being set, so callers need no check of their own.
    EXPECT_EQ(xkframe::frameMaxY(nullptr), 0);
    xkframe::setFrameX(nullptr, 5);  // nothing to set
}

TEST_F(ImageAndButton, HoldingRepeatsAndSwallowsTheTap) {
    auto target = ButtonTarget::create();
    auto button = XKButton::create();
    button->setFrame({0, 0, 100, 40});
    button->setTarget(target);
    button->setName("repeat");
    const platform::TouchEvent e;
    button->touchesBegan({touchAt(1, platform::TouchPhase::Began, 50, 20)}, e);
    EXPECT_TRUE(button->isHolding());
    for (int i = 0; i < 2; ++i) {
        // Time comes from the test clock. Each pass moves it one second and lets the loop fire the
        // hold timer, giving one hold event per pass.
        clock_->advance(1.0);
        loop_->runUntilIdle();
    }
    button->touchesEnded({touchAt(1, platform::TouchPhase::Ended, 50, 20)}, e);
    // The release adds no "tap repeat": once a hold has fired, lifting the finger no longer counts
    // as a tap.
    EXPECT_EQ(target->events, (std::vector<std::string>{"hold repeat", "hold repeat"}));
    EXPECT_FALSE(button->isHolding());
    // A quick tap sends the tap action.
    target->events.clear();
    button->touchesBegan({touchAt(2, platform::TouchPhase::Began, 50, 20)}, e);
    // The clock has not moved since the touch began, so no hold fired and the release counts as a
    // tap.
    button->touchesEnded({touchAt(2, platform::TouchPhase::Ended, 50, 20)}, e);
    EXPECT_EQ(target->events, (std::vector<std::string>{"tap repeat"}));
    // A hold action derived before a rename stays; "ok" has no hold method and never holds.
    button->setName("ok");
    EXPECT_EQ(button->holdAction(), "didHoldRepeatButton:");
    auto ok = XKButton::create();
    ok->setTarget(target);
    ok->setName("ok");
    // A hold action is derived just when the target has a method for it; otherwise it stays empty.
    // This needs a fresh button, as the renamed one still has its earlier hold action.
    EXPECT_EQ(ok->holdAction(), "");
}

TEST_F(ImageAndButton, GridPlacesButtonsInEqualCells) {
    auto grid = XKButtonGridView::create();
    grid->setFrame({0, 0, 300, 100});
    grid->setColumns(3);
    grid->setRows(2);
    auto target = ButtonTarget::create();
    // Set on the grid before any button is added; the buttons take it over, as the check on the
    // fifth one shows.
    grid->setTarget(target);
    for (int k = 0; k < 5; ++k) {
        auto b = XKButton::create();
        b->setFrame({0, 0, 40, 30});
        grid->addButton(b);
    }
    grid->layoutSubviews();
    // Cells are 300 / 3 = 100 by 100 / 2 = 50 and fill row by row. Index 4 is the middle cell of
    // the second row, centred at (150, 75), so a 40 by 30 button starts at (130, 60). Buttons keep
    // their size.
    EXPECT_EQ(grid->buttons()[4]->frame(), (platform::Rect{130, 60, 40, 30}));
    EXPECT_EQ(grid->buttons()[4]->target(), target);
    auto empty = XKButtonGridView::create();
    auto b = XKButton::create();
    b->setFrame({1, 2, 40, 30});
    empty->addButton(b);
    empty->layoutSubviews();  // zero rows or columns: nothing placed
    EXPECT_EQ(b->frame(), (platform::Rect{1, 2, 40, 30}));
}

TEST_F(ImageAndButton, ShadowsAndGradients) {
    XKShadow s;
    s.distance = 10;
    // At the default angle the offset points straight left. In general it is (-distance × cos,
    // distance × sin), so 45 degrees at distance 10 gives about (-7.07, 7.07) and 90 degrees
    // points straight down.
    EXPECT_FLOAT_EQ(s.offset().horizontal, -10);
    s.angle = 45;
    EXPECT_NEAR(s.offset().horizontal, -7.07, 0.01);
    EXPECT_NEAR(s.offset().vertical, 7.07, 0.01);
    s.angle = 90, s.distance = 4;
    EXPECT_NEAR(s.offset().horizontal, 0, 1e-6);
    EXPECT_FLOAT_EQ(s.offset().vertical, 4);
    s.size = 6;
    EXPECT_EQ(s.strokeWidth(), 0);
    EXPECT_EQ(s.blurRadius(), 6);
    // Spread trades blur for stroke. At 0 the whole size of 6 is blur; at 1 the blur is gone and
    // the stroke is 2 × 6 = 12 wide.
    s.spread = 1;
    EXPECT_EQ(s.strokeWidth(), 12);
    EXPECT_EQ(s.blurRadius(), 0);
    EXPECT_EQ(s.colorRef(), (platform::Color{0, 0, 0, 1}));
    XKShadow m;  // offset (−3, 2): angle with cos = 3/d, sin = 2/d
    m.distance = std::sqrt(13.0f);
    m.angle = static_cast<float>(std::atan2(2.0, 3.0) * 180 / M_PI);
    m.size = 5;
    EXPECT_NEAR(m.margin(), 7, 1e-5);
    EXPECT_FALSE(XKInnerShadow().shouldFill);

    XKGradient plain;
    XKThresholdGradient threshold;
    EXPECT_DOUBLE_EQ(plain.interpolate(0.5), 0.5);
    // The plain gradient is linear, whereas this one is a steep step: almost nothing at 0.3,
    // mostly done at 0.5 and practically finished by 0.6.
    EXPECT_NEAR(threshold.interpolate(0.5), 0.88, 0.005);
    EXPECT_LT(threshold.interpolate(0.3), 0.03);
    EXPECT_GT(threshold.interpolate(0.6), 0.99);
    platform::ui::BitmapContext c({10, 100}, 1);
    // A gradient without colours reports false, so a caller can tell that the context was left as
    // it was.
    EXPECT_FALSE(plain.drawGradientInRect({{0, 0}, {10, 100}}, c));  // no colours: nothing drawn
    threshold.startColor = platform::Color{1, 1, 1, 1};
    threshold.endColor = platform::Color{0, 0, 0, 1};
    EXPECT_TRUE(threshold.drawGradientInRect({{0, 0}, {10, 100}}, c));
    EXPECT_GT(c.image().pixelAt(5, 20) >> 24, 245u);   // nearly white at the top
    EXPECT_LT(c.image().pixelAt(5, 70) >> 24, 5u);     // nearly black below 60 %
    // The pattern's bounds grow by one point on each side: x goes from 10 to 9 and the width from
    // 20 to 22.
    plain.gradientPatternWithColor({1, 0, 0, 1}, {{10, 10}, {20, 20}});
    EXPECT_EQ(plain.patternBounds.origin.x, 9);
    EXPECT_EQ(plain.patternBounds.size.width, 22);
}

TEST_F(ImageAndButton, ColoursByWebValueAndByName) {
    const platform::Color money = XKColorExtensions::greenMoneyColor();
    EXPECT_DOUBLE_EQ(money.red, 0);
    // Channels are divided by 256, not 255, so a full channel is 255 / 256 and does not quite
    // reach 1.
    EXPECT_DOUBLE_EQ(money.green, 204 / 256.0);
    EXPECT_DOUBLE_EQ(money.blue, 61 / 256.0);
    // Going back is not an exact inverse: 255 / 256 × 255 is about 254, so white returns as
    // 0xFEFEFE. Code that compares web values has to allow for this.
    EXPECT_EQ(XKColorExtensions::webColor(XKColorExtensions::colorWithWebColor(0xFFFFFF)), 0xFEFEFEu);
    EXPECT_EQ(XKColorExtensions::webColor({0.5, 0.5, 0.5, 1}), 0x808080u);
    EXPECT_EQ(XKColorExtensions::colorWithString("legendary"), XKColorExtensions::colorWithWebColor(0xCE5757));
    // Numeric text is read as decimal: "255" is 0x0000FF, blue, and "16711680" is 0xFF0000, red.
    // Hexadecimal digits such as "FF0000" are not understood and give black, as does a negative
    // number.
    EXPECT_DOUBLE_EQ(XKColorExtensions::colorWithString("255").blue, 255 / 256.0);
    EXPECT_DOUBLE_EQ(XKColorExtensions::colorWithString("16711680").red, 255 / 256.0);
    EXPECT_EQ(XKColorExtensions::colorWithString("FF0000"), XKColorExtensions::colorWithWebColor(0));
    EXPECT_EQ(XKColorExtensions::colorWithDouble(-5), XKColorExtensions::colorWithWebColor(0));
    EXPECT_EQ(XKColorExtensions::rarityColorLookup().size(), 18u);
    // Table keys are written in capitals, with spaces and signs as part of the name, so a direct
    // lookup needs the exact text.
    EXPECT_EQ(XKColorExtensions::rarityColorLookup().at("SUPER RARE +"), XKColorExtensions::superRareColor());

    // A lower-case name is accepted here, as "legendary" is above.
    EXPECT_EQ(XKColorExtensions::colorWithString("rare"), XKColorExtensions::rareColor());
}
