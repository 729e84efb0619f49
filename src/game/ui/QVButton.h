#pragma once
// The button every game menu uses: a click sound after the action, configurable replacement
// actions, and a class-wide switch with which the tutorial disables every button but the ones
// it names.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/XKButton.h"
#include "platform/Value.h"

class QVButton : public XKButton {
    PLATFORM_CLASS(QVButton)
public:
    static std::shared_ptr<QVButton> create() { return make<QVButton>(); }
    using XKButton::XKButton;
    ~QVButton() override;

    // A sound file played after the button has sent its action ("" or none: silent).
    std::string onClickSound;
    // When an array: replaces target and action. Each element: {"target": object, "action":
    // method name, "params": up to two arguments}.
    platform::Value overrideActions;

    void sendActionToTarget() override;
    bool isEnabled() const override;
    void setState(unsigned state) override;
    void awakeFromConfiguration() override;

    // Stores the switch and the exempt names, then re-applies the state of every top-level view's
    // tree so the looks follow.
    static void setAllDisabled(bool disabled, std::vector<std::string> exceptNamed);
    static bool allDisabled();

private:
    bool isExempt() const;
    void runOverrideActions();
    void buttonDidSend();
    bool observing_ = false;
};

// Re-applies every kit view's own state down the tree (its look follows the class-wide switches).
void qvUpdateStateRecursively(platform::ui::View& view);
