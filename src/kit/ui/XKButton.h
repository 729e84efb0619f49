#pragma once
// The kit's button: an image view with a title label, a target and an action named after the
// button ("close" sends didTapCloseButton: to its target), an optional repeating hold action, a
// touch area 20 points wider than the button on every side, and an optional configured command.
// Every tap is announced before and after. XKButtonGridView lays buttons out in equal cells.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/MainLoop.h"

inline constexpr const char* kXKButtonWillSendActionToTarget = "XKButtonWillSendActionToTarget";
inline constexpr const char* kXKButtonDidSendActionToTarget = "XKButtonDidSendActionToTarget";
inline constexpr const char* kXKButtonWillSendHoldActionToTarget = "XKButtonWillSendHoldActionToTarget";
inline constexpr const char* kXKButtonDidSendHoldActionToTarget = "XKButtonDidSendHoldActionToTarget";

// The standardized key of a text: words split at spaces, underscores and "$", the first kept, the
// first letter of every later word capitalised ("didTap buy_teleport Button:" gives
// "didTapBuyTeleportButton:").
std::string xkStandardizedKey(const std::string& text);

class XKButton : public XKImageView {
    PLATFORM_CLASS(XKButton)
public:
    static std::shared_ptr<XKButton> create() { return make<XKButton>(); }
    explicit XKButton(const Rect& frame = {});
    ~XKButton() override;

    // The title label, a kit label over the button's bounds.
    const std::shared_ptr<XKLabel>& label() const { return label_; }
    void setLabel(std::shared_ptr<XKLabel> label);
    // The label's title (its name while untitled).
    const std::string& title() const { return label_->title(); }
    void setTitle(const std::string& title) { label_->setTitle(title); }
    void setLocalizableTitle(const std::string& key) { label_->setLocalizableTitle(key); }
    bool showsLabel() const { return !label_->isHidden(); }
    void setShowsLabel(bool on) { label_->setHidden(!on); }

    // The button's name is its label's name. Setting a different name forgets the derived tap
    // action (not a derived hold action).
    void setName(const std::string& name) override;

    std::shared_ptr<platform::Object> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<platform::Object>& target) { target_ = target; }
    // The stored action, else "didTap<Name>Button:" (none without a name).
    std::string action();
    void setAction(const std::string& action) { action_ = action; }
    // The stored hold action, else "didHold<Name>Button:" when the target offers it.
    std::string holdAction();
    void setHoldAction(const std::string& action) { holdAction_ = action; }
    double holdRepeatInterval = 1.0;
    bool sendActionWhileDisabled = false;
    bool highlightable = true;
    float hitTestMargin = 20.0f;
    Rect hitTestBounds() const;
    std::string tapCommand;

    virtual void sendActionToTarget();
    void sendHoldActionToTarget();
    void startHolding();
    void stopHolding();
    bool isHolding() const { return holdTimer_.isActive(); }

    void setState(unsigned state) override;
    bool pointInside(Point p) const override;
    void touchesBegan(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    void touchesMoved(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    void touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    void touchesCancelled(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    void layoutSubviews() override;

private:
    bool mayAct() { return isEnabled() || sendActionWhileDisabled; }
    void perform(const std::string& method);
    std::shared_ptr<XKLabel> label_;
    std::weak_ptr<platform::Object> target_;
    std::string action_, holdAction_;
    platform::TimerHandle holdTimer_;
    bool hasSentHoldAction_ = false;
};

// A button that only does what its base does; configurations may name it.
class XKDebugButton : public XKButton {
    PLATFORM_CLASS(XKDebugButton)
public:
    static std::shared_ptr<XKDebugButton> create() { return make<XKDebugButton>(); }
    using XKButton::XKButton;
};

class XKButtonGridView : public XKView {
    PLATFORM_CLASS(XKButtonGridView)
public:
    static std::shared_ptr<XKButtonGridView> create() { return make<XKButtonGridView>(); }
    using XKView::XKView;

    unsigned rows() const { return rows_; }
    void setRows(unsigned rows);
    unsigned columns() const { return columns_; }
    void setColumns(unsigned columns);
    const std::vector<std::shared_ptr<XKButton>>& buttons() const { return buttons_; }
    void addButton(std::shared_ptr<XKButton> button);
    std::shared_ptr<platform::Object> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<platform::Object>& target);
    std::string defaultButtonConfiguration;
    void layoutSubviews() override;

private:
    unsigned rows_ = 0, columns_ = 0;
    std::vector<std::shared_ptr<XKButton>> buttons_;
    std::weak_ptr<platform::Object> target_;
};
