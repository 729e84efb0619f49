/*
 * Ties the window, the scene view and the game object together. createWindow builds the views,
 * their callbacks and the view controller, and has to run before createGame, which hangs the
 * controller's view in the window and gives the scene view its stage. From then on the scene view
 * drives the frames and the frame-end handler counts them, while application notifications start
 * and stop it. A restart drops the game and lets a timer call createGame again.
 */
#include "game/shell/QVAppDelegate.h"

#include "game/commerce/QVGameMarketing.h"
#include "game/commerce/marketing/TazlinMarketing.h"
#include "game/core/QVRunningFrame.h"

#include "game/shell/QVGame.h"
#include "game/shell/QVGameView.h"
#include "game/ui/QVMainView.h"
#include "platform/Application.h"
#include "platform/ClassInfo.h"
#include "platform/Device.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "platform/SceneTime.h"
#include "platform/Window.h"
#include "platform/ui/Window.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPGeometry.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPView.h"

PLATFORM_CLASS_IMPL(QVViewController, platform::Object)
PLATFORM_CLASS_IMPL(QVAppDelegate, QVAppDelegateCommon)

namespace {

// The scene view shows the portrait device screen; on a landscape surface it is turned the way
// the player would hold the device.
float surfaceRotationFor(platform::InterfaceOrientation o) {
    // In degrees; every orientation but the two landscape ones leaves the scene unturned.
    switch (o) {
        case platform::InterfaceOrientation::LandscapeRight: return 90;
        case platform::InterfaceOrientation::LandscapeLeft: return -90;
        default: return 0;
    }
}
}  // namespace

// --- root view controller -------------------------------------------------------------------------

std::shared_ptr<QVViewController> QVViewController::initWithGameView(SPView* gameView, const platform::Rect& bounds) {
    if (!gameView) SPException::raise("InvalidOperation", "QVViewController needs the scene view");
    auto c = std::make_shared<QVViewController>();
    // The scene view stays the caller's, so it has to outlive the controller's use of it.
    c->gameView_ = gameView;
    c->view_ = QVMainView::create(bounds);
    auto& center = platform::NotificationCenter::defaultCenter();
    // The handlers hold the controller weakly; a strong capture would keep it alive through its
    // own registrations, and the destructor that removes them would not run.
    std::weak_ptr<QVViewController> weak = c;
    center.addObserver(c, platform::Application::kDidBecomeActiveNotification, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->onApplicationDidBecomeActive();
    });
    center.addObserver(c, platform::Application::kWillResignActiveNotification, [weak](const platform::Notification&) {
        if (auto s = weak.lock()) s->onApplicationWillResignActive();
    });
    return c;
}

QVViewController::~QVViewController() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// Runs at each activation, not just the first: frames resume and the marketing start-up is called
// again, the counterpart of the stop and terminate on resigning active.
void QVViewController::onApplicationDidBecomeActive() {
    gameView_->start();
    QVGameMarketing::initializeMarketingSDK();
}

void QVViewController::onApplicationWillResignActive() {
    gameView_->stop();
    TazlinMarketing::terminate();
}

void QVViewController::didReceiveMemoryWarning() { platform::logInfo("memory warning"); }

bool QVViewController::shouldAutorotateToInterfaceOrientation(platform::InterfaceOrientation o) {
    return o == platform::InterfaceOrientation::LandscapeLeft || o == platform::InterfaceOrientation::LandscapeRight;
}

void QVViewController::willAnimateRotationToInterfaceOrientation(platform::InterfaceOrientation o, double duration) {
    gameView_->setSurfaceRotation(surfaceRotationFor(o));
    // During a restart there is no stage, so only the surface is turned; the new game reads the
    // orientation when it is created.
    if (auto stage = std::dynamic_pointer_cast<QVGameView>(gameView_->stage())) stage->rotateToInterfaceOrientation(o, duration);
}

// --- application delegate -------------------------------------------------------------------------

QVAppDelegate::QVAppDelegate(platform::Window& window, platform::MainLoop& loop) : window_(window), loop_(loop) {}

long QVAppDelegate::currentFrame() { return qvRunningFrame(); }

QVAppDelegate::~QVAppDelegate() {
    // The timer is cancelled first so that no pending restart can build a game during teardown.
    // The game then goes while the scene view still exists, and the view is stopped before its
    // stage is taken away.
    qvSetRunningFrame(0);
    restartTimer_.cancel();
    gameObject_.reset();
    if (gameView_) {
        gameView_->stop();
        gameView_->setStage(nullptr);
    }
    // The stepped setting belongs to the whole process, so it would otherwise outlast this
    // delegate.
    platform::SceneTime::setStepped(false);
}

void QVAppDelegate::createWindow() {
    const platform::Size interface = window_.interfaceSize();
    const double scale = window_.device().scale();
    uiWindow_ = platform::ui::Window::create(interface, scale);
    uiWindow_->makeKeyWindow();

    SPStage::setSupportHighResolutions(true, false);
    SPStage::setScreen(static_cast<float>(scale), window_.device().kind() == platform::DeviceKind::Tablet);
    const platform::Rect screen = platform::Screen::bounds();
    gameView_ = std::make_unique<SPView>(window_.context(), static_cast<float>(screen.width), static_cast<float>(screen.height), loop_);
    gameView_->setContentScaleFactor(static_cast<float>(scale));
    gameView_->setFrameRate(30.0f);
    // Only a headless window takes its frame step from the launch options.
    if (window_.isHeadless()) gameView_->setFrameStep(platform::LaunchOptions::current().frameStep);
    gameView_->setStepPace(stepPace_);
    // With a frame step, every animation follows the frames, not the wall clock.
    platform::SceneTime::setStepped(gameView_->frameStep() > 0);
    gameView_->setSurfaceRotation(surfaceRotationFor(platform::Application::shared()->interfaceOrientation()));

    // Frames count from 1; the destructor puts back 0.
    qvSetRunningFrame(1);
    gameView_->setOverlayRenderer([this] { uiWindow_->draw(window_.context()); });
    gameView_->setFrameEndHandler([this] {
        // An undrawn frame still ends the views' animations and lays them out.
        if (!frameDrawn_) uiWindow_->advance();
        // Back to "drawn" for the next frame; the draw filter below overwrites it when it is
        // asked.
        frameDrawn_ = true;
        // Raised before the observer runs: after the first frame the observer already reads 2.
        qvSetRunningFrame(qvRunningFrame() + 1);
        if (frameObserver_) frameObserver_();
    });
    // The assignment is meant: the answer goes to the scene view and is also remembered for the
    // frame-end handler. Without a filter each frame is drawn.
    gameView_->setDrawFilter([this] { return frameDrawn_ = !drawFilter_ || drawFilter_(); });
    // Touches reach the interface window first, and those it lets through go on to the scene.
    window_.setTouchHandler([this](const platform::TouchEvent& e) { uiWindow_->handleTouchEvent(e); });
    uiWindow_->setPassThroughHandler([this](const platform::TouchEvent& e) { gameView_->handleTouchEvent(e); });

    viewController_ = QVViewController::initWithGameView(gameView_.get(), {0, 0, interface.width, interface.height});
}

void QVAppDelegate::setDrawFilter(std::function<bool()> filter) { drawFilter_ = std::move(filter); }

void QVAppDelegate::setStepPace(double framesPerSecond) {
    // Kept as well as passed on, because the pace may be set before the scene view exists;
    // createWindow applies it then.
    stepPace_ = framesPerSecond;
    if (gameView_) gameView_->setStepPace(framesPerSecond);
}

void QVAppDelegate::drawFrameNow() {
    if (gameView_) gameView_->renderStage();
}

void QVAppDelegate::createGame() {
    uiWindow_->addSubview(viewController_->view());
    uiWindow_->makeKeyWindow();
    const auto orientation = platform::Application::shared()->interfaceOrientation();
    const platform::Rect screen = platform::Screen::bounds();
    // Released before the new game is made. The assignment alone would build the new one while
    // this reference still held the old.
    gameObject_.reset();
    gameObject_ = QVGame::initWithRootView(viewController_->view(), static_cast<float>(screen.width),
                                           static_cast<float>(screen.height), orientation);
    gameView_->setStage(gameObject_->gameView());
}

void QVAppDelegate::restartGameInstance() {
    platform::logInfo("RESTARTLOG: restartGame");
    // Further requests during the wait are only logged, so one timer and one new game come of
    // them.
    if (restartPending_) {
        platform::logInfo("RESTARTLOG: a restart is already pending");
        return;
    }
    restartPending_ = true;
    gameObject_.reset();
    if (gameView_) gameView_->setStage(nullptr);
    // Weak, so the timer doesn't prolong the delegate's life. shared_from_this() needs the
    // delegate to be owned by a shared_ptr.
    std::weak_ptr<QVAppDelegate> weak = std::static_pointer_cast<QVAppDelegate>(shared_from_this());
    restartTimer_ = loop_.after(kRecreateDelay, [weak] {
        auto self = weak.lock();
        if (!self) return;
        // Cleared before the game is built, so a restart asked for during creation is taken up and
        // not dismissed as pending.
        self->restartPending_ = false;
        self->createGame();
    });
}
