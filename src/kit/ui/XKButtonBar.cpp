/*
 * Places buttons in a row, gives the bar the row's size and keeps one selected index that taps
 * change. A tap's will-send notification reaches the observer set up by adoptButton, which passes
 * the button's tag to the virtual setSelectedIndex; tags therefore have to match places in the
 * bar's list. Layout places what laidOutButtons answers and then applies the index again. In the
 * sorting bar, selecting a button also advances its direction and calls its weakly held delegate.
 */
#include "kit/ui/XKButtonBar.h"

#include <algorithm>
#include <cmath>

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"

namespace {
void describeRow(platform::ClassInfo& i) {
    using R = XKButtonRowView;
    i.addProperty(xk::makeProperty<R, int>("selectedIndex", [](const R& b) { return b.selectedIndex(); },
                                           [](R& b, int v) { b.setSelectedIndex(v); }));
    i.addProperty(xk::makeProperty<R, bool>("hasFixedButtonWidth", [](const R& b) { return b.hasFixedButtonWidth(); },
                                            [](R& b, bool v) { b.setHasFixedButtonWidth(v); }));
    i.addProperty(xk::makeProperty<R, float>("minButtonWidth", [](const R& b) { return b.minButtonWidth(); },
                                             [](R& b, float v) { b.setMinButtonWidth(v); }));
    i.addProperty(xk::makeProperty<R, float>("buttonMargin", [](const R& b) { return b.buttonMargin(); },
                                             [](R& b, float v) { b.setButtonMargin(v); }));
    i.addProperty(xk::makeProperty<R, std::shared_ptr<platform::Object>>(
        "delegate", [](const R& b) { return b.delegate(); }, [](R& b, std::shared_ptr<platform::Object> d) { b.setDelegate(d); }));
}

// The elements of the button lists are made as the adders' types.
void describeButtonBar(platform::ClassInfo& i) { i.addProperty(xk::adderProperty("buttons", &XKButtonBar::addButton)); }
void describeSortingBar(platform::ClassInfo& i) { i.addProperty(xk::adderProperty("buttonsArray", &XKSortingButtonBar::addButton)); }

void describeSortingButton(platform::ClassInfo& i) {
    using B = XKSortingButton;
    i.addProperty(xk::makeProperty<B, int>("sortingButtonState", [](const B& b) { return b.sortingButtonState(); },
                                           [](B& b, int s) { b.setSortingButtonState(s); }));
    i.addProperty(xk::makeProperty<B, std::shared_ptr<XKImageView>>(
        "sortingArrowImageView", [](const B& b) { return b.sortingArrowImageView(); },
        [](B& b, std::shared_ptr<XKImageView> v) { b.setSortingArrowImageView(std::move(v)); }));
    i.addProperty(xk::makeProperty<B, std::shared_ptr<XKImage>>(
        "sortingArrowUpImage", [](const B& b) { return b.sortingArrowUpImage(); },
        [](B& b, std::shared_ptr<XKImage> image) { b.setSortingArrowUpImage(std::move(image)); }));
    // A plain field, unlike the up image: a new picture appears with the next
    // setSortingButtonState.
    XK_PROPERTY(i, B, sortingArrowDownImage);
}

// A NaN or infinite value would spread through the running x to the later buttons and the bar's
// size.
float finiteOrZero(float v) { return std::isfinite(v) ? v : 0; }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKButtonRowView, XKView, describeRow)
PLATFORM_CLASS_IMPL_WITH(XKButtonBar, XKButtonRowView, describeButtonBar)
PLATFORM_CLASS_IMPL_WITH(XKSortingButtonBar, XKButtonRowView, describeSortingBar)
PLATFORM_CLASS_IMPL_WITH(XKSortingButton, XKButton, describeSortingButton)

CGSize xkLayoutButtonRow(const std::vector<XKButton*>& buttons, bool fixedWidth, float minWidth, float margin) {
    // An empty row would otherwise come out minus one margin wide, since the end takes off the
    // margin after the last button.
    if (buttons.empty()) return {};
    double widest = 0, tallest = 0;
    for (const XKButton* b : buttons) {
        const platform::Rect f = b->frame();
        widest = std::max(widest, f.width);
        tallest = std::max(tallest, f.height);
    }
    // Widths 40 and 70 with a minimum of 50 and a margin of 10: fixed, both get 70 at x 0 and 80,
    // 150 in all; otherwise they get 50 and 70 at 0 and 60, 130 in all.
    const double common = std::max<double>(widest, minWidth);
    double x = 0;
    for (XKButton* b : buttons) {
        const platform::Rect f = b->frame();
        const double w = fixedWidth ? common : std::max<double>(f.width, minWidth);
        // Heights 30 and 44 give y 14 and 0, so both end at 44.
        b->setFrame({x, tallest - f.height, w, f.height});
        x += w + margin;
    }
    return {static_cast<float>(x - margin), static_cast<float>(tallest)};
}

// --- what the bars share ---

XKButtonRowView::~XKButtonRowView() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void XKButtonRowView::setHasFixedButtonWidth(bool on) {
    hasFixedButtonWidth_ = on;
    setNeedsLayout();
}

void XKButtonRowView::setMinButtonWidth(float width) {
    minButtonWidth_ = finiteOrZero(width);
    setNeedsLayout();
}

void XKButtonRowView::setButtonMargin(float margin) {
    buttonMargin_ = finiteOrZero(margin);
    setNeedsLayout();
}

void XKButtonRowView::layoutSubviews() {
    XKView::layoutSubviews();
    setSize(xkLayoutButtonRow(laidOutButtons(), hasFixedButtonWidth_, minButtonWidth_, buttonMargin_));
    // Brings into effect an index stored before its button was added, since adding asks for a
    // layout. The index counts the bar's whole list, not just the buttons laid out.
    setSelectedIndex(selectedIndex_);
}

void XKButtonRowView::adoptButton(const std::shared_ptr<XKButton>& button, std::size_t index) {
    button->setTag(static_cast<int>(index));
    addSubview(button);
    setNeedsLayout();
    // The notification centre keeps the callback, so strong pointers in it would keep the bar
    // alive while registered, and the destructor that unregisters would not run.
    std::weak_ptr<XKButtonRowView> weak = sharedAs<XKButtonRowView>();
    std::weak_ptr<XKButton> weakButton = button;
    platform::NotificationCenter::defaultCenter().addObserver(
        sharedAs<XKButtonRowView>(), kXKButtonWillSendActionToTarget,
        [weak, weakButton](const platform::Notification&) {
            auto self = weak.lock();
            auto tapped = weakButton.lock();
            // The tag is read at the time of the tap, so the numbers removeButton gives out anew
            // apply.
            if (self && tapped) self->setSelectedIndex(tapped->tag());
        },
        button);
}

// Takes away the registrations for showing and hiding as well as those for taps.
void XKButtonRowView::stopObservingButtons() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

// --- the plain bar ---

void XKButtonBar::addButton(std::shared_ptr<XKButton> button) {
    if (!button) return;
    buttons_.push_back(button);
    adoptButton(button, buttons_.size() - 1);
    std::weak_ptr<XKButtonBar> weak = sharedAs<XKButtonBar>();
    // Only visible buttons are laid out, so showing or hiding one has to open or close its gap.
    for (const char* name : {kXKViewDidShowNotification, kXKViewDidHideNotification}) {
        platform::NotificationCenter::defaultCenter().addObserver(
            sharedAs<XKButtonBar>(), name,
            [weak](const platform::Notification&) {
                if (auto self = weak.lock()) self->setNeedsLayout();
            },
            button);
    }
}

void XKButtonBar::removeButton(const std::shared_ptr<XKButton>& button) {
    auto it = std::find(buttons_.begin(), buttons_.end(), button);
    if (it == buttons_.end()) return;
    auto keep = button;
    button->removeFromSuperview();
    buttons_.erase(it);
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const char* name : {kXKButtonWillSendActionToTarget, kXKViewDidShowNotification, kXKViewDidHideNotification})
        center.removeObserver(this, name, button.get());
    // Tags have to equal list places: when the middle one of 0, 1, 2 goes, the last becomes 1. The
    // selected index keeps its value and then means whichever button has moved there.
    for (std::size_t k = 0; k < buttons_.size(); ++k) buttons_[k]->setTag(static_cast<int>(k));
    setNeedsLayout();
}

// The list is already empty when the first button leaves the bar. The selected index stays and
// applies to buttons added later.
void XKButtonBar::removeAllButtons() { releaseButtons(buttons_); }

void XKButtonBar::setSelectedIndex(int index) {
    XKButtonRowView::setSelectedIndex(index);
    const auto buttons = buttons_;  // a state change may run configuration code
    for (const auto& b : buttons) b->setEnabled(true);
    // On a tap this runs from the will-send notification, so the button is disabled before its
    // target is called; the call still goes through because perform does not ask whether the
    // button is enabled. An index of -1 or past the end leaves all enabled.
    if (index >= 0 && static_cast<std::size_t>(index) < buttons.size()) buttons[static_cast<std::size_t>(index)]->setEnabled(false);
}

std::vector<XKButton*> XKButtonBar::laidOutButtons() const {
    std::vector<XKButton*> visible;
    for (const auto& b : buttons_)
        if (!b->isHidden()) visible.push_back(b.get());
    return visible;
}

// --- sorting buttons ---

XKSortingButton::XKSortingButton(const Rect& frame) : XKButton(frame) {
    arrowView_ = XKImageView::create();
    arrowView_->setUserInteractionEnabled(false);
    addSubview(arrowView_);
}

void XKSortingButton::setSortingArrowImageView(std::shared_ptr<XKImageView> view) {
    if (view == arrowView_) return;
    if (arrowView_) arrowView_->removeFromSuperview();
    arrowView_ = std::move(view);
    // Null is allowed and leaves the button without an arrow; a view set later gets the picture
    // for the state kept meanwhile.
    if (!arrowView_) return;
    addSubview(arrowView_);
    setSortingButtonState(sortingState_);
    placeArrow();
}

void XKSortingButton::setSortingArrowUpImage(std::shared_ptr<XKImage> image) {
    upImage_ = std::move(image);
    setSortingButtonState(sortingState_);
    placeArrow();
}

void XKSortingButton::setSortingButtonState(int state) {
    // Stored first, even for an unknown state or without a view, because the image setters apply
    // it again.
    sortingState_ = state;
    std::shared_ptr<XKImage> arrow;
    if (state == Descending) arrow = sortingArrowDownImage;
    else if (state == Ascending) arrow = upImage_;
    else if (state != Unsorted) platform::logError("XKSortingButton: error");
    if (!arrowView_) return;
    arrowView_->setImage(arrow);
    placeArrow();  // a picture may have resized the view
}

void XKSortingButton::setNewSortingButtonStateForSortingButton(XKSortingButton& button) {
    int next;
    switch (button.sortingState_) {
        case Unsorted:
        case Ascending: next = Descending; break;
        case Descending: next = Ascending; break;
        // An unknown state stays as it is and the delegate is not asked.
        default: platform::logError("XKSortingButton: error"); return;
    }
    auto keep = button.sharedAs<XKSortingButton>();  // the delegate may drop the button
    // Comes before the delegate call, so the delegate finds the new state when it sorts.
    button.setSortingButtonState(next);
    if (auto delegate = button.delegate()) delegate->sortDataForSortingButton(button, next == Ascending);
}

void XKSortingButton::frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) {
    XKButton::frameOrTransformDidChange(oldSize, transformChanged);
    // The arrow is placed from the right edge and the height, so it has to follow a resize.
    placeArrow();
}

void XKSortingButton::placeArrow() {
    if (!arrowView_) return;
    const CGSize arrow = upImage_ ? upImage_->size() : CGSize{};
    const Rect b = bounds();
    // A 10 x 6 arrow in a 120 x 44 button lands at x 105, y 19. The up image gives the size for
    // both directions; without one the view is 0 x 0.
    arrowView_->setFrame({b.width - arrow.width - 5, (b.height - arrow.height) / 2, arrow.width, arrow.height});
}

// --- the sorting bar ---

void XKSortingButtonBar::addButton(std::shared_ptr<XKSortingButton> button) {
    if (!button) return;
    buttons_.push_back(button);
    // Showing and hiding are not observed here, because this bar lays out hidden buttons too.
    adoptButton(button, buttons_.size() - 1);
}

void XKSortingButtonBar::removeAllButtons() { releaseButtons(buttons_); }

void XKSortingButtonBar::setSelectedIndex(int index) {
    XKButtonRowView::setSelectedIndex(index);
    const auto buttons = buttons_;  // the sorting delegate may change the bar
    for (std::size_t k = 0; k < buttons.size(); ++k) {
        auto& b = *buttons[k];
        // An index of -1 matches no button: all end unselected and unsorted, and no delegate is
        // called.
        if (index >= 0 && k == static_cast<std::size_t>(index)) {
            // The delegate sorts inside this call, part way through the loop: buttons before this
            // one are already unsorted, later ones still have their earlier state.
            XKSortingButton::setNewSortingButtonStateForSortingButton(b);
            b.setSelected(true);
        } else {
            b.setSelected(false);
            b.setSortingButtonState(XKSortingButton::Unsorted);
        }
    }
}

std::vector<XKButton*> XKSortingButtonBar::laidOutButtons() const {
    std::vector<XKButton*> all;
    // Hidden buttons keep their place and width in the row.
    for (const auto& b : buttons_) all.push_back(b.get());
    return all;
}
