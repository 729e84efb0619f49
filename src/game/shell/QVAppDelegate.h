#pragma once
// The game's application delegate: it makes the window's view layer and the scene view once, and
// the game object at launch and again after every restart.
#include <functional>
#include <memory>

#include "game/shell/QVAppDelegateCommon.h"
#include "platform/MainLoop.h"
#include "platform/Touch.h"

namespace platform {
class Window;
namespace ui {
class Window;
}
}  // namespace platform
class SPView;
class QVGame;
class QVMainView;

// The root view controller over the scene view: it starts and stops the scene view's frame pulse
// with the application's activity and passes rotations to the stage.
class QVViewController : public platform::Object {
    PLATFORM_CLASS(QVViewController)
public:
    // Raises "InvalidOperation" without a scene view: the controller exists only over one.
    static std::shared_ptr<QVViewController> initWithGameView(SPView* gameView, const platform::Rect& bounds);
    ~QVViewController() override;

    const std::shared_ptr<QVMainView>& view() const { return view_; }
    void onApplicationDidBecomeActive();
    void onApplicationWillResignActive();
    void didReceiveMemoryWarning();
    void willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation orientation, double duration);
    static bool shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation orientation);
    static platform::InterfaceOrientationMask supportedInterfaceOrientations() { return 24; }

private:
    SPView* gameView_ = nullptr;
    std::shared_ptr<QVMainView> view_;
};

class QVAppDelegate : public QVAppDelegateCommon {
    PLATFORM_CLASS(QVAppDelegate)
public:
    // The delay between releasing the game object and creating the next one.
    static constexpr double kRecreateDelay = 0.2;

    explicit QVAppDelegate(platform::Window& window, platform::MainLoop& loop = platform::MainLoop::main());
    ~QVAppDelegate() override;

    void createWindow() override;
    void createGame() override;
    // Releases the game object now and creates a new one 0.2 s later. A restart asked for while
    // one is pending is dropped, so that two requests never make two games.
    void restartGameInstance() override;

    SPView* gameView() const { return gameView_.get(); }
    const std::shared_ptr<platform::ui::Window>& uiWindow() const { return uiWindow_; }
    const std::shared_ptr<QVViewController>& viewController() const { return viewController_; }
    const std::shared_ptr<QVGame>& gameObject() const { return gameObject_; }
    bool isRestartPending() const { return restartPending_; }
    // Called after each frame has been drawn (stage and views), before it is shown.
    void setFrameObserver(std::function<void()> observer) { frameObserver_ = std::move(observer); }
    // Asked before each frame is drawn; a frame it refuses passes undrawn and still reaches the
    // frame observer. drawFrameNow() draws the current frame on demand.
    void setDrawFilter(std::function<bool()> filter);
    void drawFrameNow();
    // The game view's frames per second in a run with a frame step (SPView::setStepPace), now or
    // once the view is made.
    void setStepPace(double framesPerSecond);
    // The number of the frame being made, counted from 1 as the frame observer counts them; 0
    // without a window. Log lines carry it so that runs can match them to screenshots.
    static long currentFrame();

private:
    platform::Window& window_;
    platform::MainLoop& loop_;
    std::shared_ptr<platform::ui::Window> uiWindow_;
    std::unique_ptr<SPView> gameView_;
    std::shared_ptr<QVViewController> viewController_;
    std::shared_ptr<QVGame> gameObject_;
    bool restartPending_ = false;
    platform::TimerHandle restartTimer_;
    std::function<void()> frameObserver_;
    std::function<bool()> drawFilter_;
    bool frameDrawn_ = true;  // whether the frame being made was drawn
    double stepPace_ = 0;
};
