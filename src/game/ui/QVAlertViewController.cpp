/*
 * Runs the alert strip as a chain of timers over a queue. A broadcast alert is queued, and if the
 * strip is hidden it is shown at once; a timer of the alert's duration then calls processQueue,
 * which swaps in the next alert or slides the strip away. The queue, the current alert and the
 * hidden flag are shared by these steps, and one pending processQueue timer keeps the chain going.
 * Instances come from create, since the listener and the timers need a shared pointer to the
 * controller.
 */
#include "game/ui/QVAlertViewController.h"

#include <cmath>

#include "game/ui/QVColor.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/SceneTime.h"
#include "platform/ui/Animation.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
void describeQVAlertViewController(platform::ClassInfo& i) {
    using C = QVAlertViewController;
    XK_PROPERTY(i, C, currentAlertLabel);
    XK_PROPERTY(i, C, nextAlertLabel);
    XK_PROPERTY(i, C, backgroundAlpha);
    XK_PROPERTY(i, C, animationDuration);
}
constexpr std::uint32_t kGoalAlert = 1;
}  // namespace

PLATFORM_CLASS_IMPL(QVAlertView, QVOverlayView)
PLATFORM_CLASS_IMPL_WITH(QVAlertViewController, XKViewController, describeQVAlertViewController)

std::shared_ptr<QVAlertViewController> QVAlertViewController::create() {
    auto c = std::make_shared<QVAlertViewController>();
    const auto v = c->view();  // loads and lays out the strip
    // Matches the initial isHidden_ of true: a strip 40 high starts at y = -40, just above the top
    // edge. The height is known only once the view is loaded.
    c->setYPosition(static_cast<float>(-v->frame().height));
    QVBroadcaster::sharedInstance().addEventListener(&QVAlertViewController::onReceiveAlert, c, QVAlertEvent::kType);
    return c;
}

QVAlertViewController::~QVAlertViewController() {
    for (auto& t : timers_) t.cancel();
}

void QVAlertViewController::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto v = view();
    XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*v);
    v->setUserInteractionEnabled(false);
    // The labels come as the controller's own keys, not as subviews: without this the strip
    // would slide in empty. Clipped, so the text waiting above or leaving below stays unseen.
    for (const auto& label : {currentAlertLabel, nextAlertLabel})
        if (label && label->superview() != v) v->addSubview(label);
    v->setClipsToBounds(true);
    // Only the alpha is replaced; the colour set on the view stays.
    platform::Color bg = v->backgroundColor();
    bg.alpha = backgroundAlpha;
    v->setBackgroundColor(bg);
}

void QVAlertViewController::onReceiveAlert(const std::shared_ptr<QVAlertEvent>& event) { queueAlert(event); }

void QVAlertViewController::queueAlert(const std::shared_ptr<QVAlertEvent>& alert) {
    if (!alert) return;
    // A strip that is already down needs no start, because its pending timer will find the new
    // entry. Starting it again would run two timer chains at once.
    if (pushAlert(alert) && isHidden_) showCurrentAlert();
}

bool QVAlertViewController::pushAlert(const std::shared_ptr<QVAlertEvent>& alert) {
    if (alert->alertType() == kGoalAlert) {
        // current_ stays set until processQueue finds the queue empty or another alert is popped,
        // so a goal alert is also refused while one is on screen.
        if ((current_ && current_->alertType() == kGoalAlert) || goalAlertQueued_) return false;
        goalAlertQueued_ = true;
    }
    queue_.push_back(alert);
    return true;
}

std::shared_ptr<QVAlertEvent> QVAlertViewController::popAlert() {
    if (queue_.empty()) return nullptr;
    current_ = queue_.front();
    queue_.pop_front();
    if (current_->alertType() == kGoalAlert) goalAlertQueued_ = false;
    return current_;
}

// Zero is kept, while -1, NaN and infinity all give the default.
double QVAlertViewController::durationOf(const QVAlertEvent& alert) const {
    const double d = alert.duration();
    // A broken duration would stall the queue for ever (or end it at once).
    if (!std::isfinite(d) || d < 0) {
        platform::logWarning("QVAlertViewController: alert duration %f replaced by %.1f s", d, QVAlertEvent::kDefaultDuration);
        return QVAlertEvent::kDefaultDuration;
    }
    return d;
}

void QVAlertViewController::after(double seconds, void (QVAlertViewController::*step)()) {
    // Finished handles are dropped here, or the list would grow with each alert shown.
    std::erase_if(timers_, [](const platform::TimerHandle& t) { return !t.isActive(); });
    // The weak pointer keeps a waiting timer from holding the controller alive.
    std::weak_ptr<QVAlertViewController> weak = sharedAs<QVAlertViewController>();
    timers_.push_back(platform::SceneTime::loop().after(seconds, [weak, step] {
        if (auto self = weak.lock()) ((*self).*step)();
    }));
}

void QVAlertViewController::slideTo(float y) {
    // The strip's arrival is logged: a notice that never came down (or never left) shows in the log.
    const bool down = y >= 0;
    platform::ui::Animator::shared().animate(animationDuration, 0, platform::ui::kAnimationCurveEaseInOut,
                                             [&] { setYPosition(y); }, [down](bool finished) {
                                                 if (finished) platform::logInfo("Alert strip %s", down ? "down" : "up");
                                             });
}

void QVAlertViewController::showCurrentAlert() {
    if (!isHidden_) return;
    auto alert = popAlert();
    if (!alert) return;
    if (currentAlertLabel) {
        currentAlertLabel->setTitle(alert->message());
        currentAlertLabel->setFontColor(textColorFromAlertType(alert->alertType()));
    }
    slideTo(0);
    // The time runs from the start of the slide: with a 0.25 s animation, a 3 s alert stands still
    // for about 2.75 s.
    after(durationOf(*alert), &QVAlertViewController::processQueue);
    isHidden_ = false;
}

void QVAlertViewController::processQueue() {
    if (!queue_.empty()) {
        if (isHidden_) showCurrentAlert();
        else showNextAlert();
        return;
    }
    // Cleared so that a later goal alert is accepted again.
    current_.reset();
    hide();
}

void QVAlertViewController::hide() {
    if (isHidden_) return;
    slideTo(static_cast<float>(-view()->frame().height));
    // Set as the slide up begins, so an alert arriving during it brings the strip straight back
    // down.
    isHidden_ = true;
}

void QVAlertViewController::showNextAlert() {
    auto alert = popAlert();
    if (!alert) return;
    if (nextAlertLabel) {
        nextAlertLabel->setTitle(alert->message());
        nextAlertLabel->setFontColor(textColorFromAlertType(alert->alertType()));
    }
    if (currentAlertLabel) currentAlertLabel->setTitle(std::string());
    if (currentAlertLabel && nextAlertLabel) {
        const platform::Rect target = currentAlertLabel->frame();
        platform::ui::Animator::shared().animate(animationDuration, 0, platform::ui::kAnimationCurveEaseInOut, [&] {
            nextAlertLabel->setFrame(target);
            // With labels 40 high and the current one at y = 0, the next label moves to 0 while
            // the emptied one moves to 40, below the strip's visible part.
            currentAlertLabel->setFrame({0, target.height, target.width, target.height});
        });
    }
    after(animationDuration, &QVAlertViewController::resetAlertTexts);
    after(durationOf(*alert), &QVAlertViewController::processQueue);
}

// Ends the swap by trading roles back: the current label takes over the text, colour and place of
// the next one, which returns above the strip at y = -40 for a height of 40. The following
// showNextAlert reads its target from the current label's frame, which is right again only after
// this.
void QVAlertViewController::resetAlertTexts() {
    if (!currentAlertLabel || !nextAlertLabel) return;
    currentAlertLabel->setTitle(nextAlertLabel->title());
    currentAlertLabel->setFontColor(nextAlertLabel->fontColor());
    currentAlertLabel->setFrame(nextAlertLabel->frame());
    const platform::Rect n = nextAlertLabel->frame();
    nextAlertLabel->setFrame({0, -n.height, n.width, n.height});
}

void QVAlertViewController::setYPosition(float y) {
    auto v = view();
    const platform::Rect f = v->frame();
    v->setFrame({0, y, f.width, f.height});
}

platform::Color QVAlertViewController::textColorFromAlertType(std::uint32_t type) {
    if (type == 0) return {1, 1, 1, 1};
    return *QVColor::yellowPrimaryColor();
}
