/*
 * Fills the shared class registry with the UI classes in a single guarded pass. The kit's view and
 * configuration classes go in first, then this folder's classes, list by list. The lists are all
 * handled alike; their grouping is only for the reader.
 */
#include "game/ui/QVGameUI.h"

#include <mutex>

#include "game/ui/QVAlertViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVChatTextField.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVModalDialog.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVRandomTimedRewardButton.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTableView.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVTextView.h"
#include "kit/config/XKCommandCenter.h"
#include "platform/ClassInfo.h"

void qvRegisterGameUIClasses() {
    // A caller that arrives while another thread is registering waits until that pass is done, so
    // a normal return means the classes are in the registry. If the pass threw, the flag would
    // stay unset and the next call would start again from the top. Nothing called inside may call
    // this function again, since call_once cannot be re-entered on the same flag.
    static std::once_flag once;
    std::call_once(once, [] {
        xkRegisterUIKitClasses();
        // The configuration classes bring the implicit actions (the dialogs' did-show animations).
        xkRegisterConfigurationClasses();
        auto& r = platform::ClassRegistry::shared();
        // The lists hold pointers because an initializer list cannot hold references. This pass
        // registers just the game classes named in these lists, so a new class that relies on it
        // must be added to one of them.
        for (const platform::ClassInfo* info :
             {&QVView::staticClassInfo(), &QVImageView::staticClassInfo(), &QVDialogView::staticClassInfo(),
              &QVDialog::staticClassInfo(), &QVEmptyLowerBarPanelView::staticClassInfo(), &QVEmptyLowerBarPanel::staticClassInfo(),
              &QVEmptyLowerBarTallPanel::staticClassInfo(), &QVContextDialog::staticClassInfo(), &QVGenericMenu::staticClassInfo(),
              &QVGenericConfirmationDialog::staticClassInfo(), &QVUIGlobals::staticClassInfo(), &QVErrorPopup::staticClassInfo(),
              &QVButton::staticClassInfo(), &QVOverlayView::staticClassInfo(), &QVBlockingView::staticClassInfo(),
              &QVAlertView::staticClassInfo(), &QVAlertViewController::staticClassInfo(), &QVFloatingDialog::staticClassInfo(),
              &QVFloatingDialogProxy::staticClassInfo(), &QVChatTextField::staticClassInfo(),
              &QVRandomTimedRewardButton::staticClassInfo()})
            r.registerClass(*info);
        // Sliders.
        for (const platform::ClassInfo* info : {&QVSlider::staticClassInfo(), &QVUISlider::staticClassInfo()})
            r.registerClass(*info);
        // Grids and lists.
        for (const platform::ClassInfo* info : {&QVCollectionView::staticClassInfo(), &QVCollectionViewCell::staticClassInfo(),
                                                &QVTableView::staticClassInfo(), &QVTableViewCell::staticClassInfo()})
            r.registerClass(*info);
        // Game buttons and widgets.
        for (const platform::ClassInfo* info :
             {&QVMultiImageButton::staticClassInfo(), &QVBuyButton::staticClassInfo(), &QVSpinnerButton::staticClassInfo(),
              &QVTabButton::staticClassInfo(), &QVCheckbox::staticClassInfo(), &QVProgressBar::staticClassInfo(),
              &QVGoldWidget::staticClassInfo(), &QVFactionContainer::staticClassInfo(), &QVHeader::staticClassInfo(),
              &QVBadgeView::staticClassInfo(), &QVModalDialog::staticClassInfo()})
            r.registerClass(*info);
        // Text entry.
        for (const platform::ClassInfo* info : {&QVTextField::staticClassInfo(), &QVTextView::staticClassInfo()})
            r.registerClass(*info);
    });
}
