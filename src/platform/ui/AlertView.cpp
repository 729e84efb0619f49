/*
 * Builds a modal alert from plain views, stacks its parts in a centred box and reports which
 * button was tapped. create() makes the box and labels before the buttons, because addButton() and
 * setAlertViewStyle() put their views into that box. show() lays everything out and hands the
 * alert to the key window. A touch ending on a button comes back through buttonTapped(), which
 * dismisses the alert, then tells the delegate, then runs the button's closure.
 */
#include "platform/ui/AlertView.h"

#include <algorithm>

#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/TalkingToDelegates.h"
#include "platform/ui/Window.h"

namespace platform::ui {

namespace {
constexpr double kBoxWidth = 270, kPadding = 16, kButtonHeight = 44, kTextFieldHeight = 30;
const Color kDim{0, 0, 0, 0.4};
const Color kBox{0.12, 0.15, 0.21, 0.96};
const Color kButton{0.2, 0.25, 0.34, 1};
const Color kButtonHighlighted{0.34, 0.42, 0.56, 1};
const Color kText{1, 1, 1, 1};
}  // namespace

// A button of an alert: highlighted while a touch is down on it, tapped when the touch ends on it.
class AlertButton : public View {
public:
    // The alert owns its buttons, so the way back is weak; a shared pointer would keep both alive
    // for ever.
    AlertButton(std::weak_ptr<AlertView> alert, int index) : alert_(std::move(alert)), index_(index) {
        setBackgroundColor(kButton);
    }
    std::shared_ptr<Label> label = Label::create();

    void touchesBegan(const std::vector<Touch>& touches, const TouchEvent&) override { track(touches.front()); }
    void touchesMoved(const std::vector<Touch>& touches, const TouchEvent&) override { track(touches.front()); }
    void touchesEnded(const std::vector<Touch>& touches, const TouchEvent&) override {
        const bool inside = pointInside(locationOf(touches.front()));
        // The highlight goes before the inside test, so a touch released outside the button resets
        // it too.
        setBackgroundColor(kButton);
        if (!inside) return;
        if (auto alert = alert_.lock()) alert->buttonTapped(index_);
    }
    void touchesCancelled(const std::vector<Touch>&, const TouchEvent&) override { setBackgroundColor(kButton); }

private:
    // Runs for the first touch and again on its moves, so sliding off a button clears the
    // highlight and sliding back restores it.
    void track(const Touch& touch) {
        setBackgroundColor(pointInside(locationOf(touch)) ? kButtonHighlighted : kButton);
    }
    std::weak_ptr<AlertView> alert_;
    int index_;
};

PLATFORM_CLASS_IMPL(AlertView, View)

std::shared_ptr<AlertView> AlertView::create(const std::string& title, const std::string& message,
                                             std::weak_ptr<Object> delegate, const std::string& cancelButtonTitle,
                                             const std::vector<std::string>& otherButtonTitles) {
    auto alert = std::make_shared<AlertView>();
    // Kept out of the constructor: the buttons added next ask for a shared pointer to the alert,
    // which exists only once make_shared has returned.
    alert->init();
    alert->title_ = title;
    alert->message_ = message;
    alert->delegate_ = std::move(delegate);
    // Added before the others, so a cancel button made here has index 0; without one cancelIndex_
    // stays -1.
    if (!cancelButtonTitle.empty()) alert->cancelIndex_ = alert->addButton(cancelButtonTitle);
    for (const auto& other : otherButtonTitles) alert->addButton(other);
    return alert;
}

AlertView::AlertView() = default;

void AlertView::init() {
    setBackgroundColor(kDim);
    box_ = View::create();
    box_->setBackgroundColor(kBox);
    box_->setClipsToBounds(true);
    addSubview(box_);
    titleLabel_ = Label::create();
    titleLabel_->setFont(Font::boldSystemFont(17));
    messageLabel_ = Label::create();
    messageLabel_->setFont(Font::systemFont(14));
    for (auto& label : {titleLabel_, messageLabel_}) {
        label->setTextColor(kText);
        label->setTextAlignment(TextAlignment::Center);
        // Zero lines means no limit, so long text wraps and layout() gives the label the measured
        // height.
        label->setNumberOfLines(0);
        box_->addSubview(label);
    }
}

void AlertView::setAlertViewStyle(AlertViewStyle style) {
    style_ = style;
    // The field is made once and kept with its text. Whether it shows, and where, is settled in
    // layout(), so choose the style before show().
    if (style == AlertViewStyle::PlainTextInput && !textField_) {
        textField_ = TextField::create();
        textField_->setBackgroundColor(Color{1, 1, 1, 1});
        box_->addSubview(textField_);
    }
}

std::shared_ptr<TextField> AlertView::textFieldAtIndex(int index) const {
    return index == 0 && style_ == AlertViewStyle::PlainTextInput ? textField_ : nullptr;
}

int AlertView::addButton(const std::string& title, std::function<void()> action) {
    // The index is the position in buttons_. Nothing here removes a button, so an index once
    // handed out stays valid.
    const int index = static_cast<int>(buttons_.size());
    auto button = std::make_shared<AlertButton>(std::weak_ptr<AlertView>(sharedAs<AlertView>()), index);
    button->label->setText(title);
    button->label->setTextColor(kText);
    button->label->setTextAlignment(TextAlignment::Center);
    button->addSubview(button->label);
    box_->addSubview(button);
    buttons_.push_back({title, std::move(action), button});
    return index;
}

std::string AlertView::buttonTitleAtIndex(int index) const {
    if (index < 0 || index >= numberOfButtons()) return {};
    return buttons_[static_cast<std::size_t>(index)].title;
}

std::shared_ptr<View> AlertView::buttonView(int index) const {
    if (index < 0 || index >= numberOfButtons()) return nullptr;
    return buttons_[static_cast<std::size_t>(index)].view;
}

void AlertView::show() {
    auto window = Window::keyWindow();
    if (!window) {
        logWarning("alert \"%s\" not shown: there is no window", title_.c_str());
        return;
    }
    if (this->window()) return;  // already up or waiting
    // Text is measured at the window's scale, so the layout waits until a window is known.
    layout(window->scale());
    window->presentAlert(sharedAs<AlertView>());
}

// The index is ignored: this only takes the alert down, and buttonTapped() does the reporting.
void AlertView::dismissWithClickedButtonIndex(int) {
    if (auto window = this->window()) window->removeAlert(*this);
}

bool AlertView::isVisible() const {
    auto window = this->window();
    // An alert waiting beneath another has a window but is not the visible one, so this is false
    // for it.
    return window && window->visibleAlert().get() == this;
}

// Runs y down the box from top to bottom; its final value is the box height. On a 480 x 320 screen
// with a title 20 high, no message and two buttons: 16 + 20 + 6 + 10 + 44 = 96, so the box is 270
// x 96 at (105, 112).
void AlertView::layout(double scale) {
    auto window = Window::keyWindow();
    const Size screen = window ? window->bounds().size() : Size{480, 320};
    setFrame(Rect{0, 0, screen.width, screen.height});
    const double boxWidth = std::min(kBoxWidth, std::max(0.0, screen.width - 20));
    const double textWidth = std::max(0.0, boxWidth - 2 * kPadding);
    double y = kPadding;
    for (auto* entry : {&titleLabel_, &messageLabel_}) {
        auto& label = *entry;
        label->setText(label == titleLabel_ ? title_ : message_);
        // Empty text takes no height and, below, no gap either.
        const Size size = label->text().empty() ? Size{} : measureText(label->text(), label->style(), textWidth, scale);
        label->setFrame(Rect{kPadding, y, textWidth, size.height});
        if (size.height > 0) y += size.height + 6;
    }
    if (textField_) {
        const bool shown = style_ == AlertViewStyle::PlainTextInput;
        textField_->setHidden(!shown);
        if (shown) {
            textField_->setFrame(Rect{kPadding, y, textWidth, kTextFieldHeight});
            y += kTextFieldHeight + 6;
        }
    }
    // The last item already added a gap of 6, so this brings the space above the buttons to 16.
    y += kPadding - 6;
    const int n = numberOfButtons();
    // Two buttons share a row in index order; otherwise one a row with the cancel button last.
    std::vector<int> order;
    // With cancel at 0, three buttons give the order 1, 2, 0, while two give 0, 1. A lone cancel
    // button is added by the line after the loop.
    for (int i = 0; i < n; ++i)
        if (i != cancelIndex_ || n == 2) order.push_back(i);
    if (cancelIndex_ >= 0 && n != 2) order.push_back(cancelIndex_);
    for (std::size_t k = 0; k < order.size(); ++k) {
        const Button& button = buttons_[static_cast<std::size_t>(order[k])];
        Rect frame = n == 2 ? Rect{boxWidth / 2 * static_cast<double>(k), y, boxWidth / 2, kButtonHeight}
                            : Rect{0, y, boxWidth, kButtonHeight};
        // A hairline between buttons.
        frame.x += 0.5, frame.y += 0.5, frame.width -= 1, frame.height -= 1;
        button.view->setFrame(frame);
        auto* view = static_cast<AlertButton*>(button.view.get());
        view->label->setFrame(Rect{4, 0, frame.width - 8, frame.height});
        view->label->setFont(order[k] == cancelIndex_ ? Font::boldSystemFont(16) : Font::systemFont(16));
        // Two buttons share one row, so y moves on once, after the second.
        if (n != 2 || k == 1) y += kButtonHeight;
    }
    box_->setFrame(Rect{(screen.width - boxWidth) / 2, (screen.height - y) / 2, boxWidth, y});
}

void AlertView::buttonTapped(int index) {
    // Dismissal may drop the last other reference, so this one keeps the alert alive through the
    // callbacks.
    auto keep = sharedAs<AlertView>();
    if (!isVisible()) return;  // a tap racing a dismissal
    dismissWithClickedButtonIndex(index);
    communicateToDelegate(delegate_, &AlertViewDelegate::alertViewClickedButtonAtIndex, *this, index);
    if (index >= 0 && index < numberOfButtons()) {
        // A copy, since the closure may add buttons and so move the storage of buttons_ while it
        // runs.
        auto action = buttons_[static_cast<std::size_t>(index)].action;
        if (action) action();
    }
}

}  // namespace platform::ui
