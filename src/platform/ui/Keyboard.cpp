#include "platform/ui/Keyboard.h"

#include <algorithm>

#include "platform/Device.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"

namespace platform::ui {

Keyboard& Keyboard::shared() {
    static Keyboard keyboard;
    return keyboard;
}

Rect Keyboard::frameForCurrentDevice() {
    const Device device = Device::current();
    // The interface is landscape whichever way the profile states the screen.
    const Size screen = device.screenSize();
    const double width = std::max(screen.width, screen.height), windowHeight = std::min(screen.width, screen.height);
    const double height = device.kind() == DeviceKind::Tablet ? 352 : 162;
    return {0, windowHeight - height, width, height};
}

const std::shared_ptr<View>& Keyboard::panel() {
    if (!panel_) {
        panel_ = View::create();
        panel_->setBackgroundColor({0.2, 0.2, 0.22, 1});
        panel_->setUserInteractionEnabled(true);
    }
    return panel_;
}

void Keyboard::post(const char* name) const {
    const Rect f = frameForCurrentDevice();
    Dictionary frame{{"x", f.x}, {"y", f.y}, {"width", f.width}, {"height", f.height}};
    Dictionary info{{kKeyboardFrameEndUserInfoKey, Value(std::move(frame))},
                    {kKeyboardAnimationDurationUserInfoKey, kAnimationDuration},
                    {kKeyboardAnimationCurveUserInfoKey, kAnimationCurve}};
    NotificationCenter::defaultCenter().post(name, nullptr, std::move(info));
}

void Keyboard::becomeFirstResponder(const std::shared_ptr<View>& responder) {
    if (!responder) return;
    responder_ = responder;
    if (visible_) return;
    visible_ = true;
    const Rect f = frameForCurrentDevice();
    auto p = panel();
    p->setFrame({f.x, f.y + f.height, f.width, f.height});
    if (auto window = Window::keyWindow()) window->addSubview(p);
    post(kKeyboardWillShowNotification);
    Animator::shared().animate(kAnimationDuration, 0, kAnimationCurveEaseInOut, [&] { p->setFrame(f); },
                               [this](bool) {
                                   if (visible_) post(kKeyboardDidShowNotification);
                               });
}

void Keyboard::resignFirstResponder(const View* responder) {
    if (!visible_) return;
    auto current = responder_.lock();
    if (responder && current.get() != responder) return;
    responder_.reset();
    visible_ = false;
    const Rect f = frameForCurrentDevice();
    auto p = panel();
    post(kKeyboardWillHideNotification);
    Animator::shared().animate(kAnimationDuration, 0, kAnimationCurveEaseInOut,
                               [&] { p->setFrame({f.x, f.y + f.height, f.width, f.height}); },
                               [this, p](bool) {
                                   if (visible_) return;  // shown again meanwhile
                                   p->removeFromSuperview();
                                   post(kKeyboardDidHideNotification);
                               });
}

void Keyboard::reset() {
    responder_.reset();
    visible_ = false;
    if (panel_) panel_->removeFromSuperview();
}

}  // namespace platform::ui
