/*
 * Drives the scene frame by frame: a pulse calls nextFrame, which advances the stage and hands
 * over to drawFrame for rendering, overlay, frame end and presentation. start and stop control the
 * pulse, and a change of rate or pace restarts it while it runs. Touch events take a separate path
 * from handleTouchEvent to processTouchEvent, which turns surface points into stage coordinates.
 * Standard exceptions from the stage are logged in nextFrame and processTouchEvent, so they do not
 * reach the pulse or the sender.
 */
#include "scenegraph/SPView.h"

#include <GLES/gl.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SceneTime.h"
#include "platform/gl/GLExt.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPStage.h"

namespace {
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
double mediaTime() { return platform::Clock::shared()->now(); }
}  // namespace

SPView::SPView(platform::gl::GLContext& context, float pointWidth, float pointHeight, platform::MainLoop& loop)
    : context_(context), pointWidth_(pointWidth), pointHeight_(pointHeight) {
    pulse_ = std::make_unique<platform::FramePulse>([this](double) { nextFrame(); }, loop);
    if (!context_.makeCurrent()) platform::logError("Could not create render context");
    platform::gl::oes::load();
    support_ = SPRenderSupport::create();
    createFramebuffer();
}

SPView::~SPView() {
    // The pulse's callback captures this, so it goes first, before the members that a frame uses
    // are destroyed.
    pulse_.reset();
    if (stage_) stage_->setNativeView(nullptr);
}

void SPView::setStage(std::shared_ptr<SPStage> stage) {
    if (stage == stage_) return;
    if (stage_) stage_->setNativeView(nullptr);
    stage_ = std::move(stage);
    if (stage_) stage_->setNativeView(this);
}

void SPView::setFrameRate(float rate) {
    if (!(rate > 0)) rate = 0;  // negative or NaN: no frames
    float stored = 0;
    if (rate > 0) {
        // Integer division finds the first whole rate not above the request: 45 gives 30 (n = 2),
        // 25 gives 20 (n = 3). For 0.5 the loop runs to n = 61 and stores 0.
        int n = 1;
        while (60 / n > rate) ++n;
        stored = static_cast<float>(60 / n);
    }
    frameRate_ = stored;
    // The pulse takes its rate in start(), so a running one is restarted; started_ is cleared
    // first because start() returns early otherwise. A new rate of 0 leaves it stopped.
    if (started_) {
        pulse_->stop();
        started_ = false;
        start();
    }
}

void SPView::setFrameStep(double seconds) { frameStep_ = std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

void SPView::setStepPace(double framesPerSecond) {
    stepPace_ = std::isfinite(framesPerSecond) && framesPerSecond > 0 ? framesPerSecond : 0;
    if (started_) {
        pulse_->stop();
        started_ = false;
        start();
    }
}

void SPView::start() {
    if (started_ || frameRate_ <= 0) return;
    // Time spent stopped is not counted: the first frame measures from here.
    lastFrameTimestamp_ = mediaTime();
    // Without a step pace the pulse runs at 60 divided by the whole interval, which may differ
    // from frameRate_: a stored 7 has interval 8 and pulses at 7.5.
    pulse_->setFramesPerSecond(frameStep_ > 0 && stepPace_ > 0 ? stepPace_ : 60.0 / frameInterval());
    pulse_->start();
    started_ = true;
}

void SPView::stop() {
    if (!started_) return;
    nextFrame();
    pulse_->stop();
    started_ = false;
}

void SPView::nextFrame() {
    const double now = mediaTime();
    const double passed = frameStep_ > 0 ? frameStep_ : now - lastFrameTimestamp_;
    // Updated in stepped frames too, and before anything can throw, so no later frame gets the
    // same time twice.
    lastFrameTimestamp_ = now;
    // The view layer's animations and on-screen timers move with the frame too (when stepped).
    if (frameStep_ > 0) platform::SceneTime::advance(frameStep_);
    try {
        const double t0 = steadySeconds();
        if (stage_) stage_->advanceTime(passed);
        stats_.advanceSeconds = steadySeconds() - t0;
        if (!drawFilter_ || drawFilter_()) drawFrame(true);
        else if (frameEnd_) frameEnd_();
    } catch (const SPException& e) {
        platform::logError("scene graph: %s: %s", e.name().c_str(), e.what());
    } catch (const std::exception& e) {
        platform::logError("scene graph: %s", e.what());
    }
}

void SPView::renderStage() { drawFrame(false); }

void SPView::drawFrame(bool endsFrame) {
    if (!framebufferReady_) return;
    const double t0 = steadySeconds();
    context_.makeCurrent();
    if (const unsigned fb = context_.defaultFramebuffer()) platform::gl::oes::bindFramebuffer(GL_FRAMEBUFFER_OES, fb);
    glViewport(0, 0, width_, height_);
    support_->reset();
    // The rotation is set on the class, not on support_, so it goes back to 0 after the flush and
    // the overlay does not inherit it.
    SPRenderSupport::setProjectionRotation(surfaceRotation_);
    if (stage_) stage_->render(*support_);
    support_->flush();
    SPRenderSupport::setProjectionRotation(0);
    if (overlay_) overlay_();
    if (endsFrame && frameEnd_) frameEnd_();
    const double t1 = steadySeconds();
    context_.present();
    stats_.drawCalls = support_->drawCalls();
    stats_.renderSeconds = t1 - t0;
    stats_.presentSeconds = steadySeconds() - t1;
}

void SPView::createFramebuffer() {
    width_ = context_.pixelWidth();
    height_ = context_.pixelHeight();
    framebufferReady_ = width_ > 0 && height_ > 0;
    if (!framebufferReady_) platform::logError("failed to create framebuffer: %x", 0u);
}

void SPView::destroyFramebuffer() { framebufferReady_ = false; }

void SPView::layoutSubviews() {
    destroyFramebuffer();
    createFramebuffer();
    renderStage();
}

void SPView::setContentScaleFactor(float factor) {
    contentScale_ = factor;
    layoutSubviews();
}

void SPView::handleTouchEvent(const platform::TouchEvent& event) {
    for (const auto& t : event.changed)
        if (t.phase == platform::TouchPhase::Cancelled) return touchesCancelled(event);
    processTouchEvent(event);
}

void SPView::touchesCancelled(const platform::TouchEvent& event) {
    // processTouchEvent drops an event with the last one's timestamp; moving that back lets a
    // cancellation with the same time through.
    lastTouchTimestamp_ -= 0.0001;
    processTouchEvent(event);
}

// With 90 degrees and a width of 320, surface point (100, 50) becomes (270, 100); with -90 and a
// height of 480 it becomes (50, 380).
std::pair<float, float> SPView::viewPoint(double x, double y) const {
    // The surface shows the view turned by surfaceRotation_; touches arrive in surface points.
    if (surfaceRotation_ == 90) return {pointWidth_ - static_cast<float>(y), static_cast<float>(x)};
    if (surfaceRotation_ == -90) return {static_cast<float>(y), pointHeight_ - static_cast<float>(x)};
    return {static_cast<float>(x), static_cast<float>(y)};
}

void SPView::processTouchEvent(const platform::TouchEvent& event) {
    if (!started_ || !stage_ || event.timestamp == lastTouchTimestamp_) return;
    // Stage units per point: a stage 320 wide in a view of 640 points gives 0.5, so x = 200 lands
    // at 100.
    const float sx = pointWidth_ > 0 ? stage_->stageWidth() / pointWidth_ : 1.0f;
    const float sy = pointHeight_ > 0 ? stage_->stageHeight() / pointHeight_ : 1.0f;
    // Strictly increasing, so that a display object never takes a new delivery for one it saw.
    const double now = std::max(mediaTime(), lastTouchProcessing_ + 1e-6);
    lastTouchProcessing_ = now;
    SPTouchSet touches;
    for (const auto& t : event.all.empty() ? event.changed : event.all) {
        auto touch = SPTouch::create();
        touch->setTimestamp(now);
        const auto [x, y] = viewPoint(t.x, t.y);
        const auto [px, py] = viewPoint(t.previousX, t.previousY);
        touch->setGlobalX(sx * x);
        touch->setGlobalY(sy * y);
        touch->setPreviousGlobalX(sx * px);
        touch->setPreviousGlobalY(sy * py);
        touch->setTapCount(t.tapCount);
        touch->setPhase(static_cast<int>(t.phase));
        touches.push_back(std::move(touch));
    }
    try {
        stage_->processTouches(touches);
    } catch (const std::exception& e) {
        platform::logError("scene graph touch: %s", e.what());
    }
    lastTouchTimestamp_ = event.timestamp;
}
