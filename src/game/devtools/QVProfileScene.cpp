/*
 * Runs a fixed list of timed steps, each a small function that acts on the scene. What a step
 * creates is kept in a member until a later step or the destructor lets go of it, so the steps
 * depend on their order. The camera drivers are separate objects that listen for the pre-render
 * event, keep their own clock from the frame times and reach the camera through the current world
 * host.
 */
#include "game/devtools/QVProfileScene.h"

#include <cmath>

#include "game/hud/QVHUD.h"
#include "game/map/QVCamera.h"
#include "game/map/QVDynamicMapDataSegment.h"
#include "game/map/QVMapDataSource.h"
#include "game/mapview/QVIsoNonScalingOverlays.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVPlacards.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVOverlayView.h"
#include "platform/ClassInfo.h"
#include "platform/LaunchOptions.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPQuad.h"

PLATFORM_CLASS_IMPL(QVProfileMapScroller, platform::Object)
PLATFORM_CLASS_IMPL(QVProfileMapZoomer, platform::Object)
PLATFORM_CLASS_IMPL(QVDataLoadTester, platform::Object)
PLATFORM_CLASS_IMPL(QVProfileScene, QVTestScene)

// --- camera drivers -------------------------------------------------------------------------------

std::shared_ptr<QVProfileMapScroller> QVProfileMapScroller::initWithCycleDuration(float cycleDuration, float radius) {
    auto s = std::make_shared<QVProfileMapScroller>();
    s->cycleDuration_ = cycleDuration;
    s->radius_ = radius;
    // Registration needs the shared pointer, which exists only after make_shared, so it is done
    // here and not in a constructor.
    QVBroadcaster::sharedInstance().addEventListener(&QVProfileMapScroller::onPreRender, s, QVMsgPreRenderEvent::kType);
    return s;
}

float QVProfileMapScroller::triangleWave(float t, float period, float minVal, float maxVal, float startPhase) {
    // e counts periods and only its fraction matters. With period 2, range 0.25 to 1 and phase
    // 0.5, t = 0.5 gives e = 0.75 and f = 1.5, folded to 0.5, so the result is 0.625.
    const float e = startPhase + t / period;
    float f = 2.0f * (e - std::floor(e));
    if (f > 1.0f) f = 2.0f - f;
    return minVal + f * (maxVal - minVal);
}

void QVProfileMapScroller::onPreRender(QVMsgPreRenderEvent& event) {
    // The angle uses the time before this frame, so the first frame is at (radius, 0). With a 15
    // second cycle, 3.75 seconds is a quarter turn. cycleDuration_ is a divisor and must not be
    // zero.
    const float angle = secondsElapsed_ * 6.28318f / cycleDuration_;
    // The host's camera is a callable that may be unset, so it is tested before it is called; its
    // result may be null as well.
    if (auto camera = QVIsoWorldHost::current().camera ? QVIsoWorldHost::current().camera() : nullptr)
        camera->moveCamera(QVPlanePoint{std::cos(angle) * radius_, std::sin(angle) * radius_});
    secondsElapsed_ += static_cast<float>(event.seconds());
}

std::shared_ptr<QVProfileMapZoomer> QVProfileMapZoomer::init() {
    auto z = std::make_shared<QVProfileMapZoomer>();
    QVBroadcaster::sharedInstance().addEventListener(&QVProfileMapZoomer::onPreRender, z, QVMsgPreRenderEvent::kType);
    return z;
}

void QVProfileMapZoomer::onPreRender(QVMsgPreRenderEvent& event) {
    // Starts at zoom 1, reaches 0.25 after one second and is back at 1 after two.
    const float zoom = QVProfileMapScroller::triangleWave(secondsElapsed_, 2.0f, 0.25f, 1.0f, 0.5f);
    if (auto camera = QVIsoWorldHost::current().camera ? QVIsoWorldHost::current().camera() : nullptr) camera->zoom(zoom);
    // The clock advances even on frames without a camera.
    secondsElapsed_ += static_cast<float>(event.seconds());
}

std::shared_ptr<QVDataLoadTester> QVDataLoadTester::initWithMapDataSource(const std::shared_ptr<QVMapDataSource>& source) {
    auto t = std::make_shared<QVDataLoadTester>();
    t->mapDataSource_ = source;
    QVBroadcaster::sharedInstance().addEventListener(&QVDataLoadTester::onPreRender, t, QVMsgPreRenderEvent::kType);
    return t;
}

void QVDataLoadTester::onPreRender(QVMsgPreRenderEvent& event) { advance(event.seconds()); }

void QVDataLoadTester::advance(double seconds) {
    // Moves 100 columns a second, so a 0.05 second frame steps 5 columns and the ones between are
    // not requested. The walk starts at (0, 0); after that a full row from -200 to 200 takes about
    // four seconds.
    currentX_ += static_cast<float>(100.0 * seconds);
    if (currentX_ > 200) {
        currentX_ = -200;
        currentY_ += 100;
        // Rows run 0, 100, 200, then wrap to -200, as 300 is past the limit.
        if (currentY_ > 200) currentY_ = -200;
    }
    if (mapDataSource_) mapDataSource_->getTileAtHex(static_cast<std::int32_t>(currentX_), currentY_);
}

// --- the scene ------------------------------------------------------------------------------------

void QVProfileScene::startPerformanceTestOnNextStartup() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kPerformanceTestKey, true);
    defaults.synchronize();
}

bool QVProfileScene::shouldStartPerformanceTestOnStartup() {
    return platform::UserDefaults::standard().boolForKey(kPerformanceTestKey) || platform::LaunchOptions::current().performanceTest;
}

QVProfileScene::~QVProfileScene() {
    // These views hang in the game's overlay, not in the scene, so they would stay on screen if
    // the scene did not take them out itself.
    if (placards_ && placards_->isViewLoaded()) placards_->view()->removeFromSuperview();
    if (hud_ && hud_->isViewLoaded()) hud_->view()->removeFromSuperview();
}

void QVProfileScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    // The flag is cleared before the base class sets up the run, so a run that is cut short does
    // not start again at the next launch.
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kPerformanceTestKey, false);
    defaults.synchronize();
    QVTestScene::initWithWidth(width, height, parameters);
}

void QVProfileScene::holdImage(const char* textureName) { heldImage_ = QVMedia::imageWithTextureNamed(textureName); }

std::shared_ptr<QVCamera> QVProfileScene::camera() {
    const auto& host = QVIsoWorldHost::current();
    return host.camera ? host.camera() : nullptr;
}

void QVProfileScene::populateSteps() {
    // The closures are handed to addStepNamed, so a strong pointer in them could keep the scene
    // alive through its own steps. sharedAs needs a scene already owned by a shared pointer, which
    // rules out calling this from a constructor.
    std::weak_ptr<QVProfileScene> weak = sharedAs<QVProfileScene>();
    // Each step's closure acts on the scene while it lives.
    const auto step = [this, weak](const char* name, float seconds, void (*action)(QVProfileScene&)) {
        // action is a plain function pointer, so the step functions below cannot capture anything;
        // they get the scene as their argument.
        addStepNamed(name, seconds, [weak, action] {
            if (auto self = weak.lock()) action(*self);
        });
    };
    // Drops only the scene's reference; the image goes once nobody else holds one.
    const auto release = [](QVProfileScene& s) { s.heldImage_.reset(); };
    const auto nothing = [](QVProfileScene&) {};

    step("Load map atlas", 1, [](QVProfileScene& s) { s.holdImage("uraniumpatch"); });
    step("Unload map atlas", 1, release);
    step("Load desert atlas", 1, [](QVProfileScene& s) { s.holdImage("desert"); });
    step("Unload desert atlas", 1, release);
    step("Load grass atlas", 1, [](QVProfileScene& s) { s.holdImage("grass1"); });
    step("Unload grass atlas", 1, release);
    step("Load battle atlas", 1, [](QVProfileScene& s) { s.holdImage("missile"); });
    step("Unload battle atlas", 1, release);
    step("Load unit atlas", 1, [](QVProfileScene& s) { s.holdImage("ArmoredTransport_E_AttackWalk_0000"); });
    step("Unload unit atlas", 1, release);
    step("Create world", 2, [](QVProfileScene& s) {
        // From here on every map segment answers itself with an empty reply: generated terrain only.
        QVDynamicMapDataSegment::offline() = true;
        // Built after the offline switch, so segments requested during construction are answered
        // locally too.
        s.isoWorld_ = QVIsoWorld::initWithWidth(s.width(), s.height());
        s.nonScalingOverlays_ = QVIsoNonScalingOverlays::create();
        s.addChild(s.isoWorld_);
        s.addChild(s.nonScalingOverlays_);
        s.placards_ = QVPlacardViewController::create();
        auto game = QVGameCommon::sharedInstance();
        if (game && game->overlayView()) game->overlayView()->addSubview(s.placards_->view());
    });
    step("Show HUD", 2, [](QVProfileScene& s) {
        s.hud_ = QVHUDViewController::create();
        auto game = QVGameCommon::sharedInstance();
        if (game && game->overlayView()) game->overlayView()->addSubview(s.hud_->view());
    });
    step("Play Music", 2, [](QVProfileScene&) { QVMedia::playLoopSound(kAmbienceSound); });
    // The 20 seconds cover ten full zoom waves.
    step("Start Zooming", 20, [](QVProfileScene& s) { s.zoomer_ = QVProfileMapZoomer::init(); });
    step("Stop Zooming", 2, [](QVProfileScene& s) { s.zoomer_.reset(); });
    // The zoomer can stop anywhere in its wave, so the zoom is set explicitly. The start has its
    // own step, which keeps it out of the figures for the steady scrolling that follows.
    step("Start Scrolling zoomed out", 3, [](QVProfileScene& s) {
        if (auto c = camera()) c->zoom(0.25f);
        s.scroller_ = QVProfileMapScroller::initWithCycleDuration(15, 70);
    });
    step("Scrolling zoomed out", 20, nothing);
    step("Stop Scrolling zoomed out", 2, [](QVProfileScene& s) { s.scroller_.reset(); });
    step("Sitting still zoomed out", 5, nothing);
    step("Transition", 3, [](QVProfileScene&) {
        if (auto c = camera()) c->zoom(1.0f);
    });
    step("Sitting still zoomed in", 5, nothing);
    // A new scroller starts its clock at zero, so this run follows the same path as the zoomed out
    // one and the two can be compared.
    step("Start Scrolling zoomed in", 3, [](QVProfileScene& s) { s.scroller_ = QVProfileMapScroller::initWithCycleDuration(15, 70); });
    step("Scrolling zoomed in", 20, nothing);
    step("Stop Scrolling zoomed in", 2, [](QVProfileScene& s) { s.scroller_.reset(); });
}
