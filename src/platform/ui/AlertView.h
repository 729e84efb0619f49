#pragma once
// A modal alert: a title, a message and buttons over a dimmed window. While shown it takes every
// touch; a tap on a button dismisses it and tells the delegate (and the button's closure) which
// button it was. Buttons count from 0: the cancel button first when there is one, then the others
// in the order given. Alerts shown while another is up wait beneath it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace platform::ui {

class AlertView;

// Plain: title, message and buttons; PlainTextInput adds one text field under the message.
enum class AlertViewStyle { Default = 0, PlainTextInput = 1 };

struct AlertViewDelegate {
    virtual ~AlertViewDelegate() = default;
    virtual void alertViewClickedButtonAtIndex(AlertView& /*alert*/, int /*buttonIndex*/) {}
};

class AlertView : public View {
    PLATFORM_CLASS(AlertView)
public:
    // An empty cancel title means no cancel button. The delegate is held weakly and called when
    // it is an AlertViewDelegate.
    static std::shared_ptr<AlertView> create(const std::string& title, const std::string& message,
                                             std::weak_ptr<Object> delegate = {},
                                             const std::string& cancelButtonTitle = {},
                                             const std::vector<std::string>& otherButtonTitles = {});
    AlertView();

    const std::string& title() const { return title_; }
    void setTitle(const std::string& title) { title_ = title; }
    const std::string& message() const { return message_; }
    void setMessage(const std::string& message) { message_ = message; }
    const std::weak_ptr<Object>& delegate() const { return delegate_; }
    void setDelegate(std::weak_ptr<Object> delegate) { delegate_ = std::move(delegate); }

    AlertViewStyle alertViewStyle() const { return style_; }
    // PlainTextInput makes the text field (kept when the style changes back).
    void setAlertViewStyle(AlertViewStyle style);
    // The text field of a PlainTextInput alert (index 0), else null.
    std::shared_ptr<TextField> textFieldAtIndex(int index) const;

    // Adds a button after the others; its closure (may be empty) runs when it is tapped. Returns
    // its index.
    int addButton(const std::string& title, std::function<void()> action = {});
    int cancelButtonIndex() const { return cancelIndex_; }
    int numberOfButtons() const { return static_cast<int>(buttons_.size()); }
    std::string buttonTitleAtIndex(int index) const;

    // Shows it in the key window; logged and ignored without one.
    void show();
    // Takes it off the screen without telling the delegate.
    void dismissWithClickedButtonIndex(int index);
    // Shown and on top, taking touches.
    bool isVisible() const;

    // The view of a button (for layout checks and hit tests), or null.
    std::shared_ptr<View> buttonView(int index) const;

    void touchesBegan(const std::vector<Touch>&, const TouchEvent&) override {}
    void touchesMoved(const std::vector<Touch>&, const TouchEvent&) override {}
    void touchesEnded(const std::vector<Touch>&, const TouchEvent&) override {}
    void touchesCancelled(const std::vector<Touch>&, const TouchEvent&) override {}

private:
    friend class AlertButton;
    void init();
    void layout(double scale);
    void buttonTapped(int index);

    struct Button {
        std::string title;
        std::function<void()> action;
        std::shared_ptr<View> view;
    };
    std::string title_, message_;
    std::weak_ptr<Object> delegate_;
    std::vector<Button> buttons_;
    int cancelIndex_ = -1;
    AlertViewStyle style_ = AlertViewStyle::Default;
    std::shared_ptr<TextField> textField_;
    std::shared_ptr<View> box_;
    std::shared_ptr<Label> titleLabel_, messageLabel_;
};

}  // namespace platform::ui
