/*
 * Shows one dimmed, touch-taking layer with a spinner while at least one caller holds a block. The
 * first block sizes the parts to the screen and attaches the dimming view to the overlay; the
 * unblock that brings the count back to zero detaches it, so each block needs one unblock of its
 * own.
 */
#include "game/ui/QVBlockingViewController.h"

#include "kit/UIDeviceHardware.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVBlockingViewController, platform::Object)

std::shared_ptr<QVBlockingViewController> QVBlockingViewController::blockingViewController() {
    static const auto shared = create();
    return shared;
}

std::shared_ptr<QVBlockingViewController> QVBlockingViewController::create() {
    return std::make_shared<QVBlockingViewController>();
}

QVBlockingViewController::QVBlockingViewController()
    : view_(QVOverlayView::create(QVDeviceInformation::screenBounds())),
      blocker_(platform::ui::View::create()),
      indicator_(platform::ui::ActivityIndicatorView::create(platform::ui::ActivityIndicatorStyle::WhiteLarge)) {
    blocker_->setBackgroundColor({0, 0, 0, 0.4});
    blocker_->setUserInteractionEnabled(true);
    blocker_->addSubview(indicator_);
}

void QVBlockingViewController::block() {
    // Only the step from 0 to 1 puts the layer up: for block, block, unblock the count runs 1, 2,
    // 1 and the layer stays.
    if (++blockCount_ != 1) return;
    // The screen as it is now: the layer spans it whatever it was made with.
    const platform::Rect screen = QVDeviceInformation::screenBounds();
    view_->setFrame(screen);
    // The blocker is a child of view_, so its frame starts at 0,0 whatever origin the screen
    // rectangle has.
    blocker_->setFrame({0, 0, screen.width, screen.height});
    indicator_->setCenter({screen.width / 2, screen.height / 2});
    view_->addSubview(blocker_);
    indicator_->startAnimating();
}

void QVBlockingViewController::unblock() {
    if (blockCount_ <= 0) {
        platform::logWarning("QVBlockingViewController: unblock without a block, ignored");
        return;
    }
    if (--blockCount_ != 0) return;
    blocker_->removeFromSuperview();
    indicator_->stopAnimating();
}
