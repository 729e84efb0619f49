#pragma once
// The input-blocking overlay: while anything holds a block, a screen-sized layer with a spinning
// indicator lies over every other layer and takes every touch. Blocks are counted, so nested
// blocking work shows one overlay. The command road reaches it as its blocking overlay.
#include <cstdint>
#include <memory>

#include "game/ui/QVOverlayView.h"
#include "platform/Object.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "services/QVCommand.h"

class QVBlockingViewController : public platform::Object, public QVBlockingOverlay {
    PLATFORM_CLASS(QVBlockingViewController)
public:
    // The process-wide controller (created on the main thread at first use).
    static std::shared_ptr<QVBlockingViewController> blockingViewController();
    static std::shared_ptr<QVBlockingViewController> create();
    QVBlockingViewController();

    // The layer the game puts on top of all others; it lets touches through while nothing blocks.
    const std::shared_ptr<QVOverlayView>& view() const { return view_; }

    void block() override;
    // An unblock without a block is ignored: the count never goes below zero.
    void unblock() override;

    std::int32_t blockCount() const { return blockCount_; }
    bool isBlocking() const { return blockCount_ > 0; }
    const std::shared_ptr<platform::ui::ActivityIndicatorView>& activityIndicator() const { return indicator_; }

private:
    std::shared_ptr<QVOverlayView> view_;
    std::shared_ptr<platform::ui::View> blocker_;
    std::shared_ptr<platform::ui::ActivityIndicatorView> indicator_;
    std::int32_t blockCount_ = 0;
};
