/*
 * Draws a developer overlay whose three labels come from a configuration and are refreshed by the
 * pre-render event. create() applies the configuration before it starts listening, and onPreRender
 * then writes the connection line on each event and the frame rate and memory lines on every 30th.
 * The frame count is shared by all instances of the view.
 */
#include "game/devtools/QVDebugInfoView.h"

#include <cstdio>

#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Color.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

// Not a member, so two overlays listening at the same time would both advance it.
long g_frameCounter = 0;

// A configured label becomes the overlay's own subview, else it is never drawn.
template <std::shared_ptr<XKLabel> QVDebugInfoView::*Member>
void addLabel(platform::ClassInfo& i, const char* name) {
    i.addProperty(xk::makeProperty<QVDebugInfoView, std::shared_ptr<XKLabel>>(
        name, [](const QVDebugInfoView& v) { return v.*Member; },
        [](QVDebugInfoView& v, std::shared_ptr<XKLabel> label) {
            auto& slot = v.*Member;
            // Setting the same label again must not detach and re-attach it.
            if (slot == label) return;
            // The old label is detached only if it sits directly in this view; one placed in
            // another container is left there.
            if (slot && slot->superview().get() == &v) slot->removeFromSuperview();
            slot = std::move(label);
            // A label that already has a parent keeps it, so a nested layout is not flattened.
            if (slot && !slot->superview()) v.addSubview(slot);
        }));
}

void describeQVDebugInfoView(platform::ClassInfo& i) {
    addLabel<&QVDebugInfoView::fpsLabel>(i, "fpsLabel");
    addLabel<&QVDebugInfoView::memoryLabel>(i, "memoryLabel");
    addLabel<&QVDebugInfoView::connectionLabel>(i, "connectionLabel");
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVDebugInfoView, XKImageView, describeQVDebugInfoView)

std::shared_ptr<QVDebugInfoView> QVDebugInfoView::create() {
    auto v = make<QVDebugInfoView>();
    if (auto c = XKConfiguration::configurationNamed("QVDebugInfoView")) xkSetConfiguration(v, c);
    QVBroadcaster::sharedInstance().addEventListener(&QVDebugInfoView::onPreRender, v, QVMsgPreRenderEvent::kType);
    return v;
}

void QVDebugInfoView::resetFrameCounter() { g_frameCounter = 0; }

void QVDebugInfoView::onPreRender(const std::shared_ptr<QVEvent>&) {
    auto game = QVGameCommon::sharedInstance();
    if (++g_frameCounter % kRefreshEveryFrames == 0) {
        if (fpsLabel) {
            char text[64];
            std::snprintf(text, sizeof text, "%.02f FPS", game ? static_cast<double>(game->FPS()) : 0.0);
            fpsLabel->setTitle(std::string(text));
        }
        checkMemoryUsage();
    }
    // Each link is checked, since events can arrive while there is no game object or connection
    // manager.
    if (connectionLabel && game && game->connectionManager()) connectionLabel->setTitle(game->connectionManager()->statusMessage());
}

// Sampling during layout lets the memory line fill without waiting for the 30th frame.
void QVDebugInfoView::layoutSubviews() {
    XKImageView::layoutSubviews();
    checkMemoryUsage();
}

void QVDebugInfoView::checkMemoryUsage() { showMemorySample(QVUtilsCommon::checkMemoryUsage()); }

void QVDebugInfoView::showMemorySample(const QVUtilsCommon::MemoryUsage& sample) {
    if (!sample.logged || !memoryLabel) return;
    char text[128];
    // Bytes are divided by 1e6, so 250000000 bytes read as 250.0 MB, and the change carries its
    // sign.
    std::snprintf(text, sizeof text, "MEMORY USED %7.1f (%+5.0f), FREE %7.1f MB", static_cast<double>(sample.used) / 1e6,
                  static_cast<double>(sample.change) / 1e6, static_cast<double>(sample.free) / 1e6);
    memoryLabel->setTitle(std::string(text));
    memoryLabel->setFontColor(sample.change < 1 ? platform::Color{0, 1, 0, 1} : platform::Color{1, 0, 0, 1});
}
