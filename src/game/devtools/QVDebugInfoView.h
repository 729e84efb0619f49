#pragma once
// The developer overlay: the frame rate and memory use, refreshed every 30th frame, and the
// connection manager's status line, refreshed every frame. Laid out from the configuration named
// after the class; the game object shows it only when the client runs with --debug-overlay.
#include <memory>
#include <string>

#include "game/core/QVUtilsCommon.h"
#include "kit/ui/XKImageView.h"
#include "scenegraph/QVEvent.h"

class XKLabel;

class QVDebugInfoView : public XKImageView {
    PLATFORM_CLASS(QVDebugInfoView)
public:
    static constexpr int kRefreshEveryFrames = 30;
    // Configured and listening for "qvMsgPreRender".
    static std::shared_ptr<QVDebugInfoView> create();
    using XKImageView::XKImageView;

    void onPreRender(const std::shared_ptr<QVEvent>& event);
    void layoutSubviews() override;
    // Takes a memory sample and shows it.
    void checkMemoryUsage();
    // A flagged sample replaces the memory line, green when memory went down or stayed, red when
    // it grew; an unflagged one leaves the line as it is.
    void showMemorySample(const QVUtilsCommon::MemoryUsage& sample);
    // Restarts the shared frame count (tests).
    static void resetFrameCounter();

    std::shared_ptr<XKLabel> fpsLabel, memoryLabel, connectionLabel;
};
