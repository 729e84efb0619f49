// Registration of the kit's view classes, so configurations can make them by name.
#include <mutex>

#include "kit/ui/XKAnimation.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKBouncingTutorialArrow.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKShadow.h"
#include "kit/ui/XKTextEntryDialogs.h"
#include "kit/ui/XKTextField.h"
#include "kit/ui/XKView.h"
#include "platform/ClassInfo.h"

// Hands the class infos of the kit's views and their helpers, such as fonts, shadows, text runs
// and layouts, to the shared class registry, together with the platform's two text controls. The
// whole job sits in one call_once, so it may be requested from several places or threads: the
// first caller does the work, and callers arriving meanwhile wait until it has finished. Code that
// makes these classes by name through the registry has to run after this function has returned.
void xkRegisterUIKitClasses() {
    static std::once_flag once;
    // If the lambda throws, the flag stays unset and the next caller starts again from the first
    // class. A normal return sets it for the life of the process.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        // The lists hold addresses because a braced list cannot hold references. A new kit class
        // needs its staticClassInfo added to one of these lists; the grouping is for reading, as
        // each loop makes the same registerClass call.
        for (const platform::ClassInfo* info :
             {&XKView::staticClassInfo(), &XKModalView::staticClassInfo(), &XKEventGrabberView::staticClassInfo(),
              &XKHappyView::staticClassInfo(), &WTFView::staticClassInfo(), &XKUnlockedImageView::staticClassInfo(),
              &XKViewController::staticClassInfo(), &XKImage::staticClassInfo(), &XKImageView::staticClassInfo(),
              &XKActivityIndicatorView::staticClassInfo(), &XKButton::staticClassInfo(), &XKDebugButton::staticClassInfo(),
              &XKButtonGridView::staticClassInfo(), &XKShadow::staticClassInfo(), &XKInnerShadow::staticClassInfo(),
              &XKGradient::staticClassInfo(), &XKThresholdGradient::staticClassInfo(), &XKWrapperView::staticClassInfo(),
              &XKLayoutView::staticClassInfo(), &XKXKProgressBar::staticClassInfo(),
              &XKTableViewCell::staticClassInfo(), &XKFont::staticClassInfo(), &XKLabel::staticClassInfo(), &XKHappyLabel::staticClassInfo(),
              &XKFormatRun::staticClassInfo(), &XKTextRun::staticClassInfo(), &XKImageRun::staticClassInfo(),
              &XKFormattedText::staticClassInfo(), &XKDynamicLabel::staticClassInfo(), &XKMarkedupLabel::staticClassInfo(),
              &XKFormattedLabel::staticClassInfo(), &XKDialogView::staticClassInfo(), &XKDialog::staticClassInfo(),
              &XKMenuDialog::staticClassInfo()})
            r.registerClass(*info);
        // Grids.
        for (const platform::ClassInfo* info : {&XKCollectionView::staticClassInfo(), &XKCollectionViewCell::staticClassInfo(),
                                                &XKCollectionViewFlowLayout::staticClassInfo()})
            r.registerClass(*info);
        // Button bars and tutorial arrows.
        for (const platform::ClassInfo* info :
             {&XKButtonBar::staticClassInfo(), &XKSortingButtonBar::staticClassInfo(), &XKSortingButton::staticClassInfo(),
              &XKBouncingTutorialArrow::staticClassInfo(), &XKBouncingTutorialArrowUp::staticClassInfo(),
              &XKBouncingTutorialArrowDown::staticClassInfo(), &XKBouncingTutorialArrowLeft::staticClassInfo(),
              &XKBouncingTutorialArrowRight::staticClassInfo()})
            r.registerClass(*info);
        // Picture and waiting views.
        for (const platform::ClassInfo* info : {&XKAsyncImageView::staticClassInfo(), &XKBatchImageView::staticClassInfo(),
                                                &XKLoadingView::staticClassInfo(), &XKTestDialog::staticClassInfo()})
            r.registerClass(*info);
        // Text entry: the platform's controls, so configurations may name them, and the kit's.
        for (const platform::ClassInfo* info :
             {&platform::ui::TextField::staticClassInfo(), &platform::ui::TextView::staticClassInfo(),
              &XKTextField::staticClassInfo(), &XKTextView::staticClassInfo(),
              &XKMultilineTextEntryPopup::staticClassInfo(), &XKNameChange::staticClassInfo()})
            r.registerClass(*info);
        // Runs inside the same call_once, so a caller that gets past this function finds the
        // animation classes registered as well.
        xkRegisterAnimationClasses();
    });
}
