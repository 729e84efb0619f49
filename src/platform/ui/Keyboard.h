#pragma once
// The on-screen keyboard's stand-in. Typing comes from the real keyboard; what the game sees is
// the panel that a phone's keyboard would be: when a view becomes first responder a plain,
// touch-swallowing panel rises over the bottom of the landscape window (162 points high on phones,
// 352 on tablets) and the default notification centre gets will-show, then did-show once it is
// up; resigning posts will-hide, then did-hide. Every notification carries the keyboard's end
// frame, its animation duration (0.25 s) and curve (0). Main thread only.
#include <memory>

#include "platform/Geometry.h"
#include "platform/ui/View.h"

namespace platform::ui {

inline constexpr const char* kKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* kKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* kKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* kKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
// userInfo keys: the frame as a dictionary of "x", "y", "width", "height"; seconds; an integer.
inline constexpr const char* kKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* kKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";
inline constexpr const char* kKeyboardAnimationCurveUserInfoKey = "UIKeyboardAnimationCurveUserInfoKey";

class Keyboard {
public:
    static Keyboard& shared();
    static constexpr double kAnimationDuration = 0.25;
    static constexpr int kAnimationCurve = 0;

    // The keyboard's frame in window points while shown (bottom of the landscape screen).
    static Rect frameForCurrentDevice();

    // Makes the view first responder, showing the keyboard when none was up.
    void becomeFirstResponder(const std::shared_ptr<View>& responder);
    // Hides the keyboard when that view (any view for null) is first responder.
    void resignFirstResponder(const View* responder = nullptr);
    std::shared_ptr<View> firstResponder() const { return responder_.lock(); }
    bool isVisible() const { return visible_; }
    // The panel standing in for the keys (in the key window while shown).
    const std::shared_ptr<View>& panel();

    // Tests: hides at once without notifications.
    void reset();

private:
    Keyboard() = default;
    void post(const char* name) const;
    std::weak_ptr<View> responder_;
    std::shared_ptr<View> panel_;
    bool visible_ = false;
};

}  // namespace platform::ui
