#pragma once
// Dialogs and the dialog manager as the shell uses them: the parent view every dialog shows in,
// the list of active dialogs, hiding and showing them again, closing all of them.
#include <memory>
#include <vector>

#include "platform/Object.h"
#include "platform/ui/View.h"

class XKDialog : public platform::ui::View {
    PLATFORM_CLASS(XKDialog)
public:
    static std::shared_ptr<XKDialog> create() { return std::make_shared<XKDialog>(); }
    // Adds the dialog to the manager's parent view and its active list.
    virtual void show();
    // Takes the dialog off the screen; it stays active.
    virtual void hide();
    // Takes it off the screen and out of the active list.
    virtual void dismiss();
    bool isOpen() const { return superview() != nullptr; }
};

class XKDialogManager : public platform::Object {
    PLATFORM_CLASS(XKDialogManager)
public:
    static std::shared_ptr<XKDialogManager> sharedDialogManager();

    std::shared_ptr<platform::ui::View> parentView() const { return parentView_.lock(); }
    void setParentView(const std::shared_ptr<platform::ui::View>& view) { parentView_ = view; }
    const std::vector<std::shared_ptr<XKDialog>>& activeDialogs() const { return active_; }
    void dismissAllDialogs();

    void dialogWillShow(const std::shared_ptr<XKDialog>& dialog);
    void dialogDidDismiss(const XKDialog& dialog);

private:
    std::weak_ptr<platform::ui::View> parentView_;
    std::vector<std::shared_ptr<XKDialog>> active_;
};
