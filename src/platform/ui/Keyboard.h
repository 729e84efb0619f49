#pragma once
// The on-screen keyboard's stand-in. Typing comes from the real keyboard; what the game sees is
// the panel that a phone's keyboard would be: when a view becomes first responder a plain,
// touch-swallowing panel rises over the bottom of the landscape window (162 points high on phones,
// 352 on tablets) and the default notification centre gets will-show, then did-show once it is
// up; resigning posts will-hide, then did-hide. Every notification carries the keyboard's end
// frame, its animation duration (0.25 s) and curve (0). While a view is first responder, SDL's
// text input is on and the window's text, composition and editing-key events reach that view.
// Main thread only.
#include <memory>
#include <string>

#include "platform/ClassInfo.h"
#include "platform/Geometry.h"
#include "platform/ui/View.h"

union SDL_Event;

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

    // Text input is on (SDL's too, when its video is up) while a view is first responder.
    bool isTextInputActive() const { return textInput_; }
    // A text, composition or key event from the window: typed text goes to the first responder
    // that edits text; backspace, delete, return, the arrows, home and end edit or move its caret
    // (shift extends the selection) and Ctrl+V pastes. True when the event was taken.
    bool handleEvent(const SDL_Event& event);

    // The text a paste inserts: the desktop clipboard while SDL's video is up, else this
    // process's own.
    static std::string pasteboardText();
    static void setPasteboardText(const std::string& text);

    // Views of these classes (and of their subclasses) keep the keyboard up when a touch begins on
    // them, as a text input does; a touch beginning anywhere else lowers it and does nothing more.
    static void keepUpForTouchesOn(const ClassInfo& viewClass);
    static bool keepsUpForTouchOn(const View* touched);

    // Tests: hides at once without notifications.
    void reset();

private:
    Keyboard() = default;
    void post(const char* name) const;
    void setTextInput(bool on);
    // Puts the responder's accessory bar (if any) along the top of the panel, dropping the last one.
    void showAccessoryOf(const std::shared_ptr<View>& responder);
    std::weak_ptr<View> responder_;
    std::weak_ptr<View> accessory_;
    std::shared_ptr<View> panel_;
    bool visible_ = false;
    bool textInput_ = false;
};

}  // namespace platform::ui
