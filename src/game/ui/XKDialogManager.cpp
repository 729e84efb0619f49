/*
 * Keeps a dialog's place on screen and the shared manager's list of active dialogs in step.
 * Showing registers the dialog first, then attaches it to the parent view if that is still alive;
 * dismissing detaches it, then unregisters it. Hiding only detaches, so the list still owns the
 * dialog.
 */
#include "game/ui/XKDialogManager.h"

#include <algorithm>

#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(XKDialog, platform::ui::View)
PLATFORM_CLASS_IMPL(XKDialogManager, platform::Object)

void XKDialog::show() {
    auto manager = XKDialogManager::sharedDialogManager();
    auto self = std::static_pointer_cast<XKDialog>(shared_from_this());
    manager->dialogWillShow(self);
    if (auto parent = manager->parentView()) parent->addSubview(self);
}

void XKDialog::hide() { removeFromSuperview(); }

void XKDialog::dismiss() {
    // The active list may hold the last reference, so this one keeps the dialog alive until the
    // method returns.
    auto keep = shared_from_this();
    removeFromSuperview();
    XKDialogManager::sharedDialogManager()->dialogDidDismiss(*this);
}

std::shared_ptr<XKDialogManager> XKDialogManager::sharedDialogManager() {
    static const auto manager = std::make_shared<XKDialogManager>();
    return manager;
}

void XKDialogManager::dialogWillShow(const std::shared_ptr<XKDialog>& dialog) {
    // Showing again after hide() adds no second entry.
    if (std::find(active_.begin(), active_.end(), dialog) == active_.end()) active_.push_back(dialog);
}

void XKDialogManager::dialogDidDismiss(const XKDialog& dialog) {
    std::erase_if(active_, [&](const auto& d) { return d.get() == &dialog; });
}

void XKDialogManager::dismissAllDialogs() {
    // Each dismissal erases from active_, so the loop walks a copy.
    const auto dialogs = active_;
    for (const auto& d : dialogs) d->dismiss();
    active_.clear();
}
