/*
 * Checks how a button answers touches and lays out its caption, and how a movie clip turns elapsed
 * time into frames. The button tests share a fixture that places a button on the stage and sends
 * hand-made touch events to its background image, while a counter on the triggered event tells
 * whether a press went through. The movie clip tests step a clip by explicit times, so the
 * expected frame, time and completion count can be worked out by hand.
 */
#include <functional>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "scenegraph/SPButton.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPMovieClip.h"
#include "scenegraph/SPTextField.h"
#include "scenegraph/SPTouch.h"

namespace {
using sgtest::raised;
using sgtest::EventCounter;
// Tests tell button states and clip frames apart by comparing texture pointers, so the picture
// does not matter. The size does: it sets the size of the button.
std::shared_ptr<SPTexture> solid(float w, float h) { return SPTexture::textureWithWidth(w, h, nullptr); }

// A 100 x 40 button at (50, 60) inside a parent moved to (10, 20): stage bounds (60, 80, 100, 40).
class ButtonTest : public GLFixture {
protected:
    void SetUp() override {
        // The stage used below is inherited from the base fixture, so its set-up goes first.
        GLFixture::SetUp();
        parent = SPSprite::create();
        parent->setX(10);
        parent->setY(20);
        stage->addChild(parent);
        button = SPButton::buttonWithUpState(solid(100, 40));
        button->setX(50);
        button->setY(60);
        parent->addChild(button);
        button->addEventListener(&EventCounter::on, triggered, SPButton::kTriggered);
    }
    void touch(int phase, float x, float y) {
        auto t = SPTouch::create();
        t->setPhase(phase);
        t->setGlobalX(x);
        t->setGlobalY(y);
        // Time must move on with each call: a touch event that repeats a timestamp does not run
        // the listeners again, so a release straight after a press would be lost.
        t->setTimestamp(++time);
        auto target = button->contents()->childAtIndex(0);
        t->setTarget(target);
        // Dispatching on the image itself skips the stage's hit test. A touch therefore arrives
        // even when its coordinates lie outside the button, which has to judge the distance on its
        // own.
        target->dispatchEvent(SPTouchEvent::create(SPEventType::kTouch, {t}));
    }
    std::shared_ptr<SPSprite> parent;
    std::shared_ptr<SPButton> button;
    std::shared_ptr<EventCounter> triggered = std::make_shared<EventCounter>();
    double time = 0;
};
}  // namespace

TEST_F(ButtonTest, APressShrinksAboutTheCentreAndAReleaseNearbyTriggers) {
    touch(SPTouchPhaseBegan, 100, 100);
    EXPECT_TRUE(button->isDown());
    // Without a down state the pressed contents shrink to 0.9. They move by half of the lost size
    // to keep the centre in place: 100 * 0.1 / 2 = 5 across and 40 * 0.1 / 2 = 2 down.
    EXPECT_FLOAT_EQ(button->contents()->scaleX(), 0.9f);
    EXPECT_FLOAT_EQ(button->contents()->x(), 5);
    EXPECT_FLOAT_EQ(button->contents()->y(), 2);
    // 30 points right of the bounds is still close enough.
    touch(SPTouchPhaseMoved, 190, 100);
    EXPECT_TRUE(button->isDown());
    touch(SPTouchPhaseEnded, 190, 100);
    EXPECT_EQ(triggered->count, 1);
    EXPECT_FALSE(button->isDown());
    EXPECT_FLOAT_EQ(button->contents()->scaleX(), 1);
    EXPECT_FLOAT_EQ(button->contents()->x(), 0);

    // 50 points below resets the press; its end does not trigger.
    touch(SPTouchPhaseBegan, 100, 100);
    touch(SPTouchPhaseMoved, 100, 170);
    EXPECT_FALSE(button->isDown());
    touch(SPTouchPhaseEnded, 100, 170);
    EXPECT_EQ(triggered->count, 1);
}

TEST_F(ButtonTest, DisabledButtonsFadeAndIgnoreTouchesAndStatesSwapWhileShown) {
    button->setEnabled(false);
    EXPECT_FLOAT_EQ(button->contents()->alpha(), 0.5f);
    touch(SPTouchPhaseBegan, 100, 100);
    touch(SPTouchPhaseEnded, 100, 100);
    EXPECT_EQ(triggered->count, 0);
    EXPECT_FALSE(button->isDown());
    button->setEnabled(true);
    EXPECT_FLOAT_EQ(button->contents()->alpha(), 1);

    auto two = SPButton::buttonWithUpState(solid(10, 10), solid(10, 10));
    // A button with its own down texture keeps its size when pressed, as the texture already shows
    // the press.
    EXPECT_FLOAT_EQ(two->scaleWhenDown(), 1.0f);
    auto background = std::static_pointer_cast<SPImage>(button->contents()->childAtIndex(0));
    auto down = solid(100, 40);
    button->setDownState(down);
    // Setting a down state leaves the shown texture alone until the button is pressed.
    EXPECT_NE(background->texture(), down);
    touch(SPTouchPhaseBegan, 100, 100);
    EXPECT_EQ(background->texture(), down);
    auto up = solid(100, 40);
    // Replacing the up state during a press must not disturb the down texture on screen. The new
    // one appears once the press is over, here through a cancel, which resets the button without
    // triggering.
    button->setUpState(up);
    EXPECT_EQ(background->texture(), down);
    touch(SPTouchPhaseCancelled, 100, 100);
    EXPECT_EQ(background->texture(), up);
    EXPECT_EQ(triggered->count, 0);
}

TEST_F(ButtonTest, TheCaptionIsACentredFieldThatFollowsTheBackgroundsSize) {
    EXPECT_EQ(button->text(), "");
    EXPECT_EQ(button->fontName(), "Helvetica");
    EXPECT_FLOAT_EQ(button->fontSize(), 14);
    EXPECT_EQ(button->fontColor(), 0u);
    EXPECT_FALSE(button->textField());

    button->setFontColor(0xff0000);  // any caption setting makes the field
    const auto& field = button->textField();
    ASSERT_TRUE(field);
    EXPECT_EQ(field->parent(), button->contents().get());
    // An untouchable caption lets touches fall through to the background, so the text does not
    // block the button.
    EXPECT_FALSE(field->touchable());
    EXPECT_EQ(field->hAlign(), SPHAlignCenter);
    EXPECT_EQ(field->vAlign(), SPVAlignCenter);
    button->setText("OK");
    EXPECT_EQ(field->text(), "OK");
    EXPECT_EQ(field->color(), 0xff0000u);
    EXPECT_FLOAT_EQ(field->width(), 100);
    EXPECT_FLOAT_EQ(field->height(), 40);

    // Twice as wide: the caption's rectangle scales with the background.
    button->setWidth(200);
    EXPECT_FLOAT_EQ(button->textBounds().width, 200);
    EXPECT_FLOAT_EQ(field->width(), 200);
    button->setTextBounds({20, 5, 100, 30});
    EXPECT_FLOAT_EQ(button->textBounds().x, 20);
    EXPECT_FLOAT_EQ(button->textBounds().width, 100);
    EXPECT_FLOAT_EQ(field->x(), 20);
    EXPECT_FLOAT_EQ(field->y(), 5);
    // Going from 200 to 100 wide scales the caption's rectangle by 0.5: x from 20 to 10 and width
    // from 100 to 50.
    button->setWidth(100);
    EXPECT_FLOAT_EQ(field->x(), 10);
    EXPECT_FLOAT_EQ(field->width(), 50);

    auto captioned = SPButton::buttonWithUpState(solid(80, 30), "Go");
    EXPECT_EQ(captioned->text(), "Go");
    EXPECT_FLOAT_EQ(captioned->scaleWhenDown(), 0.9f);
}

TEST_F(GLFixture, MovieClipFramesFollowTheirDurationsAndLoopWithTheCarry) {
    std::vector<std::shared_ptr<SPTexture>> frames = {solid(8, 8), solid(8, 8), solid(8, 8)};
    for (bool loop : {false, true}) {
        auto clip = SPMovieClip::movieWithFrames(frames, 10);
        clip->setLoop(loop);
        auto completed = std::make_shared<EventCounter>();
        clip->addEventListener(&EventCounter::on, completed, SPMovieClip::kMovieCompleted);
        // At 10 frames per second each frame lasts 0.1, so 0.25 falls in the third one, which
        // covers 0.2 to 0.3.
        clip->advanceTime(0.25);
        EXPECT_EQ(clip->currentFrame(), 2);
        EXPECT_EQ(clip->texture(), frames[2]);
        // The time would now be 0.35, past the total of 0.3. A looping clip carries the extra 0.05
        // into the next round; the other holds its last frame and stops.
        clip->advanceTime(0.1);
        EXPECT_EQ(completed->count, 1);
        if (loop) {
            EXPECT_EQ(clip->currentFrame(), 0);
            EXPECT_NEAR(clip->currentTime(), 0.05, 1e-9);
            EXPECT_TRUE(clip->isPlaying());
        } else {
            EXPECT_EQ(clip->currentFrame(), 2);
            EXPECT_FALSE(clip->isPlaying());
            // A finished clip ignores further time, so completion is not reported twice.
            clip->advanceTime(1);
            EXPECT_EQ(completed->count, 1);
        }
    }

    auto clip = SPMovieClip::movieWithFrames(frames, 10);
    clip->advanceTime(0.15);
    // Changing the rate keeps the relative position: doubling it halves the frame durations, the
    // total and the current time, 0.15 becoming 0.075.
    clip->setFps(20);
    EXPECT_NEAR(clip->currentTime(), 0.075, 1e-6);
    EXPECT_NEAR(clip->durationAtIndex(1), 0.05, 1e-6);
    EXPECT_NEAR(clip->duration(), 0.15, 1e-6);
    EXPECT_FLOAT_EQ(clip->fps(), 20);
    // A huge step of a looping clip ends at once.
    clip->advanceTime(1e12);
    // Stopping also rewinds to the first frame, and time no longer counts afterwards.
    clip->stop();
    EXPECT_EQ(clip->currentFrame(), 0);
    EXPECT_EQ(clip->currentTime(), 0);
    clip->advanceTime(0.1);
    EXPECT_EQ(clip->currentFrame(), 0);
}

TEST_F(GLFixture, MovieClipIndexChecksStopAtTheLastFrameExceptForInsertion) {
    auto a = solid(8, 8), b = solid(8, 8), c = solid(8, 8);
    EXPECT_EQ(raised([] { SPMovieClip::movieWithFrames({}, 10); }), "InvalidOperation: empty texture array");
    auto clip = SPMovieClip::movieWithFrame(a, 10);
    EXPECT_EQ(clip->addFrame(b, 0.5), 1);
    // Index 2 equals the number of frames, which insertion accepts as appending. The new frame
    // gets the default 0.1, so the total is 0.1 + 0.5 + 0.1 = 0.7.
    clip->insertFrame(c, 2);
    EXPECT_EQ(clip->frameAtIndex(2), c);
    EXPECT_NEAR(clip->duration(), 0.7, 1e-9);
    // With three frames the last valid index is 2, so 3 is refused, but insertion would still take
    // 3 and fails from 4 on.
    for (auto op : std::vector<std::function<void()>>{
             [&] { clip->frameAtIndex(3); }, [&] { clip->removeFrameAtIndex(3); }, [&] { clip->setFrame(a, 3); },
             [&] { clip->setDuration(1, 3); }, [&] { clip->durationAtIndex(-1); }, [&] { clip->insertFrame(a, 4); },
             [&] { clip->setCurrentFrame(3); }})
        EXPECT_EQ(raised(op), "IndexOutOfBounds: invalid frame index");
    clip->setDuration(0.25, 1);
    // Durations move along with their frames: b with 0.25 and c with 0.1 remain, 0.35 together.
    clip->removeFrameAtIndex(0);
    EXPECT_EQ(clip->numFrames(), 2);
    EXPECT_NEAR(clip->duration(), 0.35, 1e-9);
    // Jumping to a frame sets the time to that frame's start, here the 0.25 taken by the frame
    // before it.
    clip->setCurrentFrame(1);
    EXPECT_NEAR(clip->currentTime(), 0.25, 1e-9);
    EXPECT_EQ(clip->texture(), c);
}
