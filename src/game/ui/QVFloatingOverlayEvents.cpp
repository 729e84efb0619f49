/*
 * Runs the two layers of floating texts, one over the map and one over the HUD, each fed by its
 * own add event from the shared broadcaster. An event is turned into a proxy, and the proxy
 * becomes a subview of the layer; a null proxy ends the path with nothing added. The map layer
 * also lists its proxies, because it has to move them before each frame and drop them once
 * finished.
 */
#include "game/ui/QVFloatingOverlayEvents.h"

#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVOverlayView.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "platform/ClassInfo.h"
#include "platform/ui/Animation.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVMsgAddHUDFloatingOverlayEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgAddMapFloatingOverlayEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMapFloatingOverlayViewController, XKViewController)
PLATFORM_CLASS_IMPL(QVHUDFloatingOverlayViewController, XKViewController)

// --- map layer --------------------------------------------------------------------------------------

std::shared_ptr<QVMapFloatingOverlayViewController> QVMapFloatingOverlayViewController::create() {
    auto c = std::make_shared<QVMapFloatingOverlayViewController>();
    auto& bus = QVBroadcaster::sharedInstance();
    // The two zoom messages are matched by literal name, so the strings must stay equal to the
    // type their sender uses.
    bus.addEventListener(&QVMapFloatingOverlayViewController::onZoomedOutPastHexGridLevel, c, "qvMsgZoomedOutPastHexGridLevel");
    bus.addEventListener(&QVMapFloatingOverlayViewController::onZoomedInPastHexGridLevel, c, "qvMsgZoomedInPastHexGridLevel");
    bus.addEventListener(&QVMapFloatingOverlayViewController::onPreRender, c, QVMsgPreRenderEvent::kType);
    bus.addEventListener(&QVMapFloatingOverlayViewController::onAddFloatingEntry, c, QVMsgAddMapFloatingOverlayEvent::kType);
    return c;
}

const platform::ClassInfo& QVMapFloatingOverlayViewController::viewClass() const { return QVOverlayView::staticClassInfo(); }

void QVMapFloatingOverlayViewController::onAddFloatingEntry(const std::shared_ptr<QVMsgAddMapFloatingOverlayEvent>& event) {
    auto proxy = QVFloatingDialogProxy::initWithMapEvent(event);
    if (!proxy) return;
    view()->addSubview(proxy);
    floatingDialogs_.push_back(proxy);
}

void QVMapFloatingOverlayViewController::onPreRender(QVEvent&) {
    // A finished proxy has already left the view.
    std::erase_if(floatingDialogs_, [](const auto& p) {
        // Finished is tested first, so an ended proxy is dropped without another position update.
        if (p->isFinished()) return true;
        p->updateMapPosition();
        return false;
    });
}

// Only the alpha changes. While the layer is faded out, onPreRender still moves its texts and new
// entries are still added, so they are in place when fadeIn shows it again.
void QVMapFloatingOverlayViewController::fadeOut() {
    auto v = view();
    platform::ui::Animator::shared().animate(kFadeSeconds, 0, 0, [&] { v->setAlpha(0); });
}

void QVMapFloatingOverlayViewController::fadeIn() {
    auto v = view();
    platform::ui::Animator::shared().animate(kFadeSeconds, 0, 0, [&] { v->setAlpha(1); });
}

// --- HUD layer --------------------------------------------------------------------------------------

std::shared_ptr<QVHUDFloatingOverlayViewController> QVHUDFloatingOverlayViewController::create() {
    auto c = std::make_shared<QVHUDFloatingOverlayViewController>();
    QVBroadcaster::sharedInstance().addEventListener(&QVHUDFloatingOverlayViewController::onAddFloatingEntry, c,
                                                     QVMsgAddHUDFloatingOverlayEvent::kType);
    return c;
}

const platform::ClassInfo& QVHUDFloatingOverlayViewController::viewClass() const { return QVOverlayView::staticClassInfo(); }

void QVHUDFloatingOverlayViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*view());
}

void QVHUDFloatingOverlayViewController::onAddFloatingEntry(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& event) {
    auto proxy = QVFloatingDialogProxy::initWithHUDEvent(event);
    if (!proxy) return;
    view()->addSubview(proxy);
    // The proxy is placed once it has joined the layer. This controller does it only here: it has
    // no pre-render listener like the map layer's.
    proxy->updateHUDPosition();
}
