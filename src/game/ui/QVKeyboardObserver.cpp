/*
 * Sends keyboard notifications to a list of unowned delegates through moveViewForNotification. It
 * starts an animation whose body makes the will-calls and whose completion makes the did-calls,
 * both through eachDelegate. The visible flag links the two: its old value decides whether a
 * will-call is due, its value at completion which did-call goes out. QVKeyboardOffset is the
 * receiving side, saving a view's frame on the way up and restoring it on the way down.
 */
#include "game/ui/QVKeyboardObserver.h"

#include <algorithm>

#include "platform/ClassInfo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"

namespace {
void describeQVView(platform::ClassInfo& i) {
    // A reference cast from one base to the other: an object of another class throws
    // std::bad_cast.
    qvDescribeKeyboardOffset(i, [](platform::Object& o) -> QVKeyboardOffsetMember& { return dynamic_cast<QVView&>(o); });
}
void describeImageView(platform::ClassInfo& i) {
    qvDescribeKeyboardOffset(i, [](platform::Object& o) -> QVKeyboardOffsetMember& { return dynamic_cast<QVImageView&>(o); });
}
}  // namespace

PLATFORM_CLASS_IMPL(QVKeyboardObserver, platform::Object)
PLATFORM_CLASS_IMPL_WITH(QVView, XKView, describeQVView)
PLATFORM_CLASS_IMPL_WITH(QVImageView, XKImageView, describeImageView)

void qvDescribeKeyboardOffset(platform::ClassInfo& info, QVKeyboardOffsetMember& (*member)(platform::Object&)) {
    info.addProperty(xk::makeWrappedProperty<platform::Object, CGPoint>(
        "offsetWithKeyboard", [member](platform::Object& o, const CGPoint& p) { member(o).setOffsetWithKeyboard(p); },
        [member](const platform::Object& o) { return member(const_cast<platform::Object&>(o)).offsetWithKeyboard(); }));
}

std::shared_ptr<QVKeyboardObserver> QVKeyboardObserver::sharedInstance() {
    // Never destroyed: a dialog still open at exit leaves it from its destructor, which runs
    // after a static made later than the dialog's owner would be gone.
    static const auto* observer = new std::shared_ptr<QVKeyboardObserver>([] {
        auto o = std::make_shared<QVKeyboardObserver>();
        std::weak_ptr<QVKeyboardObserver> weak = o;
        auto& center = platform::NotificationCenter::defaultCenter();
        center.addObserver(o, platform::ui::kKeyboardWillShowNotification, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillShow(n);
        });
        center.addObserver(o, platform::ui::kKeyboardWillHideNotification, [weak](const platform::Notification& n) {
            if (auto self = weak.lock()) self->keyboardWillHide(n);
        });
        return o;
    }());
    return *observer;
}

QVKeyboardObserver::~QVKeyboardObserver() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void QVKeyboardObserver::addDelegate(QVKeyboardObserverProtocol* delegate) {
    // Null and repeated delegates are ignored, so one removal is enough to end the calls.
    if (delegate && !isDelegate(delegate)) delegates_.push_back(delegate);
}

void QVKeyboardObserver::removeDelegate(QVKeyboardObserverProtocol* delegate) { std::erase(delegates_, delegate); }

bool QVKeyboardObserver::isDelegate(QVKeyboardObserverProtocol* d) const {
    return std::find(delegates_.begin(), delegates_.end(), d) != delegates_.end();
}

template <class F>
void QVKeyboardObserver::eachDelegate(F&& f) {
    // Over a copy: a delegate may go (or make another) while being told.
    const auto delegates = delegates_;
    // Asking the live list before each call skips a delegate removed by an earlier one, whose
    // pointer may already dangle. One added meanwhile waits for the next event.
    for (auto* d : delegates)
        if (isDelegate(d)) f(*d);
}

void QVKeyboardObserver::moveViewForNotification(const platform::Notification& notification, bool up) {
    notification_ = notification;
    const platform::Value* curveValue = notification.userInfo.find(platform::ui::kKeyboardAnimationCurveUserInfoKey);
    const platform::Value* durationValue = notification.userInfo.find(platform::ui::kKeyboardAnimationDurationUserInfoKey);
    const std::int64_t curve = curveValue ? curveValue->intValue(-1) : -1;
    const double duration = durationValue ? durationValue->doubleValue(0) : 0;
    // Curves 0 to 3 move up to bit 16, so 2 becomes 131072; a missing curve or another number,
    // such as 7, gives no options.
    const unsigned options = curve >= 0 && curve <= 3 ? static_cast<unsigned>(curve) << 16 : 0;
    const bool wasVisible = keyboardIsVisible_;
    std::weak_ptr<QVKeyboardObserver> weak = sharedAs<QVKeyboardObserver>();
    platform::ui::Animator::shared().animate(
        duration, 0, options,
        [&] {
            // A second show while the keyboard is up makes no will-call; otherwise goUp would save
            // the already moved frame as the original.
            if (up && !wasVisible) eachDelegate([&](QVKeyboardObserverProtocol& d) { d.keyboardWillGoUp(notification); });
            else if (!up && wasVisible) eachDelegate([&](QVKeyboardObserverProtocol& d) { d.keyboardWillGoDown(notification); });
        },
        [weak](bool finished) {
            auto self = weak.lock();
            if (!self || !finished) return;
            // Notification and flag are read when the animation ends, not when it began, so the
            // did-call reflects the latest change.
            const platform::Notification n = self->notification_;
            if (self->keyboardIsVisible_) self->eachDelegate([&](QVKeyboardObserverProtocol& d) { d.keyboardDidGoUp(n); });
            else self->eachDelegate([&](QVKeyboardObserverProtocol& d) { d.keyboardDidGoDown(n); });
        });
    keyboardIsVisible_ = up;
}

void QVKeyboardOffset::goUp(platform::ui::View& view) {
    didMove = true;
    // A frame at y 300 with an offset of y -120 moves to y 180 and keeps its size.
    originalFrame = view.frame();
    view.setFrame({originalFrame.x + offsetWithKeyboard.x, originalFrame.y + offsetWithKeyboard.y, originalFrame.width,
                   originalFrame.height});
}

void QVKeyboardOffset::goDown(platform::ui::View& view) const {
    // Restores the saved frame instead of subtracting the offset, so changing the offset while the
    // keyboard is up cannot misplace the view.
    if (didMove) view.setFrame(originalFrame);
}
