#pragma once
// The scene view: renders its stage into a GL ES 1.1 context on a frame pulse and turns platform
// touches into scene-graph touches. The window (or a headless context) supplies the context and
// delivers the touch events.
#include <functional>
#include <memory>
#include <utility>

#include "platform/MainLoop.h"
#include "platform/Touch.h"
#include "platform/gl/GLContext.h"

class SPRenderSupport;
class SPStage;

class SPView {
public:
    // pointWidth and pointHeight: the view's bounds in points, which touches are given in.
    SPView(platform::gl::GLContext& context, float pointWidth, float pointHeight,
           platform::MainLoop& loop = platform::MainLoop::main());
    ~SPView();
    SPView(const SPView&) = delete;
    SPView& operator=(const SPView&) = delete;

    const std::shared_ptr<SPStage>& stage() const { return stage_; }
    void setStage(std::shared_ptr<SPStage> stage);

    // Frames per second, rounded down to 60/n; a negative rate counts as 0, and at 0 start()
    // does nothing.
    void setFrameRate(float rate);
    float frameRate() const { return frameRate_; }
    int frameInterval() const { return frameRate_ > 0 ? static_cast<int>(60 / static_cast<int>(frameRate_)) : 0; }
    void start();
    // Advances and renders one last frame, then stops the pulse.
    void stop();
    bool isStarted() const { return started_; }

    // One frame: advance the stage by the time since the last frame (not clamped), or by exactly
    // the frame step when one is set, then render unless the draw filter says no, then end it.
    void nextFrame();
    // Seconds every frame advances the stage by, whatever time passed (headless runs for tests),
    // and scene time too when it is stepped (SceneTime); 0, or anything not above 0 and finite,
    // goes back to the time that passed.
    void setFrameStep(double seconds);
    double frameStep() const { return frameStep_; }
    // Frames per second of a stepped run, in place of the frame rate's: a test that waits on
    // states rather than on the wall clock need not idle at the display's pace. 0 (or anything
    // not above 0 and finite) goes back to the frame rate.
    void setStepPace(double framesPerSecond);
    double stepPace() const { return stepPace_; }
    // Draws the stage and the overlay and shows them, outside the frame sequence: it ends no frame.
    void renderStage();
    void layoutSubviews();
    void createFramebuffer();
    void destroyFramebuffer();

    // Touches from the window; a delivery with a cancelled touch counts as a cancellation.
    void handleTouchEvent(const platform::TouchEvent& event);
    void touchesCancelled(const platform::TouchEvent& event);
    void processTouchEvent(const platform::TouchEvent& event);

    // Drawn after the stage in every frame, before the frame is shown: the view layer over the scene.
    void setOverlayRenderer(std::function<void()> renderer) { overlay_ = std::move(renderer); }
    // Called at the end of every frame: after a drawn frame's overlay, before it is shown, and
    // after an undrawn frame's advance.
    void setFrameEndHandler(std::function<void()> handler) { frameEnd_ = std::move(handler); }
    // Asked before each frame is drawn; false leaves it undrawn, though it still advances and
    // ends. Headless runs that look at only some frames draw just those (renderStage on demand).
    void setDrawFilter(std::function<bool()> filter) { drawFilter_ = std::move(filter); }

    // The view as shown on its surface: 0, or 90 / -90 degrees counter-clockwise for a portrait
    // view on a landscape surface. Touches arrive in surface points and are turned back.
    void setSurfaceRotation(float degrees) { surfaceRotation_ = degrees; }
    float surfaceRotation() const { return surfaceRotation_; }
    std::pair<float, float> viewPoint(double surfaceX, double surfaceY) const;

    void setContentScaleFactor(float factor);
    float contentScaleFactor() const { return contentScale_; }
    float pointWidth() const { return pointWidth_; }
    float pointHeight() const { return pointHeight_; }
    SPRenderSupport& renderSupport() { return *support_; }

    // Figures of the last frame, for the frame-rate meter and benchmarks.
    struct FrameStats {
        int drawCalls = 0;
        double advanceSeconds = 0;  // juggler and enterFrame
        double renderSeconds = 0;   // traversal, batching and GL submission
        double presentSeconds = 0;  // waiting for the GL to finish
    };
    const FrameStats& lastFrameStats() const { return stats_; }

private:
    platform::gl::GLContext& context_;
    float pointWidth_, pointHeight_;
    std::shared_ptr<SPRenderSupport> support_;
    std::shared_ptr<SPStage> stage_;
    float frameRate_ = 30;
    bool started_ = false;
    bool framebufferReady_ = false;
    int width_ = 0, height_ = 0;
    float contentScale_ = 1;
    float surfaceRotation_ = 0;
    double lastFrameTimestamp_ = 0;
    double frameStep_ = 0;
    double stepPace_ = 0;
    double lastTouchTimestamp_ = 0;
    double lastTouchProcessing_ = 0;
    FrameStats stats_;
    std::unique_ptr<platform::FramePulse> pulse_;
    std::function<void()> overlay_;
    std::function<void()> frameEnd_;
    std::function<bool()> drawFilter_;

    void drawFrame(bool endsFrame);
};
