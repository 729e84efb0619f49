/*
 * Keeps the sort field and direction of a report list and shows them on the column buttons. A tap
 * ends in didChangeSortingField, which changes the stored state, then repaints the buttons and
 * last calls sortingOrderChanged, so a subclass re-sorts with the new state already in place.
 */
#include "game/reports/QVReportsTab.h"

#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVGameButtons.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"

namespace {
void describeQVReportsTab(platform::ClassInfo& i) {
    using T = QVReportsTab;
    XK_PROPERTY(i, T, actionButton);
    XK_PROPERTY(i, T, fromButton);
    XK_PROPERTY(i, T, toButton);
    XK_PROPERTY(i, T, timeButton);
    i.addMethod("didTapActionButton:", platform::bindMethod(&T::didTapActionButton));
    i.addMethod("didTapFromButton:", platform::bindMethod(&T::didTapFromButton));
    i.addMethod("didTapToButton:", platform::bindMethod(&T::didTapToButton));
    i.addMethod("didTapTimeRemainingButton:", platform::bindMethod(&T::didTapTimeRemainingButton));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVReportsTab, XKViewController, describeQVReportsTab)

void QVReportsTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVReportsTab>(), {actionButton, fromButton, toButton, timeButton});
    updateSortingUI();
}

void QVReportsTab::didChangeSortingField(std::int32_t field) {
    if (field == sortingField_) {
        sortingDescending_ = !sortingDescending_;
    } else {
        sortingField_ = field;
        sortingDescending_ = false;
    }
    updateSortingUI();
    sortingOrderChanged();
}

void QVReportsTab::updateSortingUI() {
    const std::shared_ptr<QVMultiImageButton> buttons[] = {actionButton, fromButton, toButton, timeButton};
    if (sortingField_ < kSortByAction || sortingField_ > kSortByTime) return;
    // Fields count from 1 and the array from 0, hence f - 1. Sorting by field 3 descending gives
    // buttons[2] image 1 and the other three image 2.
    for (int f = kSortByAction; f <= kSortByTime; ++f)
        if (const auto& b = buttons[f - 1]) b->setMultiImage(f == sortingField_ ? (sortingDescending_ ? 1 : 0) : 2);
}
