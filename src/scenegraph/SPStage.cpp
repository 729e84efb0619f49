/*
 * Runs the root of the display tree: time goes to the juggler and then to "enterFrame" listeners,
 * touches go to the touch processor, and drawing clears the screen before the children render. The
 * class shares a list of live stages, kept up by constructor and destructor, and one record of
 * scale settings. Changing high-resolution support or the explicit factor pushes a new scale to
 * the native view of each listed stage, while contentScaleFactor works out the texture scale
 * afresh on each call.
 */
#include "scenegraph/SPStage.h"

#include <algorithm>
#include <vector>

#include "scenegraph/SPException.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPTween.h"
#include "scenegraph/SPView.h"

PLATFORM_CLASS_IMPL(SPStage, SPDisplayObjectContainer)

namespace {
// Raw pointers in order of construction. The list owns nothing, so a stage has to take itself out
// when it dies.
std::vector<SPStage*>& registry() {
    static std::vector<SPStage*> stages;
    return stages;
}
struct ScaleSettings {
    bool supportHigh = false;
    bool doubleOnPad = false;
    // -1 means no explicit factor, and the screen scale is used instead.
    float explicitFactor = -1;
    float screenScale = 1;
    bool isPad = false;
};
ScaleSettings& settings() {
    static ScaleSettings s;
    return s;
}
}  // namespace

std::shared_ptr<SPStage> SPStage::create(float width, float height) {
    return std::make_shared<SPStage>(width, height);
}

SPStage::SPStage(float width, float height)
    : width_(width), height_(height), touchProcessor_(SPTouchProcessor::create(this)), juggler_(SPJuggler::create()) {
    registry().push_back(this);
}

SPStage::~SPStage() {
    // The processor was given a raw pointer to this stage and is handed out by touchProcessor(),
    // so it may outlive the stage and has to let go of it here.
    if (touchProcessor_) touchProcessor_->setRoot(nullptr);
    auto& r = registry();
    r.erase(std::remove(r.begin(), r.end(), this), r.end());
}

void SPStage::setNativeView(SPView* view) {
    nativeView_ = view;
    updateNativeViews();
}

void SPStage::advanceTime(double seconds) {
    juggler_->advanceTime(seconds);
    broadcastEvent(SPEnterFrameEvent::create(SPEventType::kEnterFrame, seconds, false));
}

void SPStage::processTouches(const SPTouchSet& touches) {
    if (touchProcessor_) touchProcessor_->processTouches(touches);
}

float SPStage::frameRate() const { return nativeView_ ? nativeView_->frameRate() : 0.0f; }
void SPStage::setFrameRate(float rate) {
    if (nativeView_) nativeView_->setFrameRate(rate);
}

// Children win over the stage. On a 320 x 480 stage with nothing at the point, (10, 10) returns
// the stage itself and (400, 10) returns null.
SPDisplayObject* SPStage::hitTestPoint(const SPPoint& p, bool forTouch) {
    if (forTouch && (!visible() || !touchable())) return nullptr;
    if (SPDisplayObject* hit = SPDisplayObjectContainer::hitTestPoint(p, forTouch)) return hit;
    return SPRectangle(0, 0, width_, height_).containsPoint(p) ? this : nullptr;
}

void SPStage::render(SPRenderSupport& support) {
    SPRenderSupport::clearWithColor(color_, 1.0f);
    SPRenderSupport::setupOrthographicRendering(0, width_, height_, 0);
    support.setModelViewMatrix(SPMatrix());
    SPDisplayObjectContainer::render(support);
    support.flush();
}

void SPStage::setX(float) { SPException::raise("InvalidOperation", "cannot set x-coordinate of stage"); }
void SPStage::setY(float) { SPException::raise("InvalidOperation", "cannot set y-coordinate of stage"); }
void SPStage::setPivotX(float) { SPException::raise("InvalidOperation", "cannot set pivot coordinates of stage"); }
void SPStage::setPivotY(float) { SPException::raise("InvalidOperation", "cannot set pivot coordinates of stage"); }
void SPStage::setScaleX(float) { SPException::raise("InvalidOperation", "cannot scale stage"); }
void SPStage::setScaleY(float) { SPException::raise("InvalidOperation", "cannot scale stage"); }
void SPStage::setRotation(float) { SPException::raise("InvalidOperation", "cannot rotate stage"); }
void SPStage::setWidth(float) { SPException::raise("InvalidOperation", "cannot set width of stage"); }
void SPStage::setHeight(float) { SPException::raise("InvalidOperation", "cannot set height of stage"); }

// With A built before B, destroying A makes B the main stage.
SPStage* SPStage::mainStage() { return registry().empty() ? nullptr : registry().front(); }

void SPStage::updateNativeViews() {
    const auto& s = settings();
    const float factor = s.explicitFactor != -1 ? s.explicitFactor : (s.supportHigh ? s.screenScale : 1.0f);
    for (SPStage* stage : registry())
        if (stage->nativeView_) stage->nativeView_->setContentScaleFactor(factor);
}

// Screen scale 2 on a pad with doubling gives 4. An explicit factor replaces that result and is
// not doubled.
float SPStage::contentScaleFactor() {
    const auto& s = settings();
    if (!s.supportHigh) return 1.0f;
    if (s.explicitFactor != -1) return s.explicitFactor;
    return s.doubleOnPad && s.isPad ? s.screenScale * 2 : s.screenScale;
}

void SPStage::setSupportHighResolutions(bool support, bool doubleOnPad) {
    auto& s = settings();
    // Doubling counts only together with support, so (false, true) is stored as (false, false).
    const bool dbl = support && doubleOnPad;
    if (s.supportHigh == support && s.doubleOnPad == dbl) return;
    s.supportHigh = support;
    s.doubleOnPad = dbl;
    updateNativeViews();
}

bool SPStage::supportHighResolutions() { return settings().supportHigh; }
bool SPStage::doubleResolutionsOnPad() { return settings().doubleOnPad; }

void SPStage::setContentScaleFactor(float factor) {
    auto& s = settings();
    if (s.explicitFactor == factor) return;
    s.explicitFactor = factor;
    updateNativeViews();
}

void SPStage::setScreen(float screenScale, bool isPad) {
    auto& s = settings();
    // A zero or negative scale becomes 1. Views keep their factor until updateNativeViews next
    // runs.
    s.screenScale = screenScale > 0 ? screenScale : 1.0f;
    s.isPad = isPad;
}

bool SPStage::screenIsPad() { return settings().isPad; }
