/*
 * Implements a configurable grid and its cells. The grid is the inner view's delegate and holds
 * the caller's delegate weakly: questions are passed to that outer delegate, after the cell's own
 * veto in the case of selection, and a missing answer falls back to the configuration fields or a
 * fixed default. Events are passed on. Two static switches, for tapping cells and for scrolling,
 * are shared by the whole process; setting one stores it and then walks the open dialogs' view
 * trees so that existing views catch up. Cells combine the tap switch with their own flag.
 */
#include "game/ui/QVCollectionView.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

namespace {
using platform::ui::IndexPath;

// No value in exceptNamed means that no cell is exempt. Both fields are replaced together, so a
// name from an earlier lock does not linger.
struct CellSwitch {
    bool allDisabled = false;
    std::optional<std::string> exceptNamed;
};
CellSwitch& cellSwitch() {
    static CellSwitch s;
    return s;
}
bool& scrollSwitch() {
    static bool disabled = false;
    return disabled;
}

// Every open dialog's view, as the tutorial's switches refresh them.
template <class F>
void forEachActiveDialogView(F&& fn) {
    // Dialogs whose view is not loaded are skipped; cells made later read the switch for
    // themselves when they awake from their configuration.
    const auto dialogs = XKDialogManager::sharedDialogManager()->activeDialogs();
    for (const auto& dialog : dialogs)
        if (dialog && dialog->isViewLoaded()) fn(*dialog->view());
}

platform::Size toSize(const CGSize& s) { return {s.width, s.height}; }

// These keys go through the setters and not straight to the fields, because a setter also attaches
// the image to the cell or refreshes the mask.
void describeQVCollectionViewCell(platform::ClassInfo& i) {
    using C = QVCollectionViewCell;
    i.addProperty(xk::makeProperty<C, bool>("enabled", [](const C& c) { return c.enabled(); },
                                            [](C& c, bool on) { c.setEnabled(on); }));
    i.addProperty(xk::makeProperty<C, std::shared_ptr<XKImageView>>(
        "backgroundImageView", [](const C& c) { return c.backgroundImageView(); },
        [](C& c, std::shared_ptr<XKImageView> v) { c.setBackgroundImageView(std::move(v)); }));
    i.addProperty(xk::makeProperty<C, std::shared_ptr<XKImageView>>(
        "backgroundImageViewDown", [](const C& c) { return c.backgroundImageViewDown(); },
        [](C& c, std::shared_ptr<XKImageView> v) { c.setBackgroundImageViewDown(std::move(v)); }));
    i.addProperty(xk::makeProperty<C, std::shared_ptr<XKImageView>>(
        "disabledMaskImageView", [](const C& c) { return c.disabledMaskImageView(); },
        [](C& c, std::shared_ptr<XKImageView> v) { c.setDisabledMaskImageView(std::move(v)); }));
}

void describeCollection(platform::ClassInfo& i) {
    using C = QVCollectionView;
    XK_PROPERTY(i, C, collectionViewCells);
    i.addProperty(xk::wrappedProperty("cellSize", &C::cellSize));
    XK_PROPERTY(i, C, minimumInterimSpacing);
    XK_PROPERTY(i, C, minimumLineSpacingForSection);
    i.addProperty(xk::wrappedProperty("insetForSection", &C::insetForSection));
    i.addProperty(xk::wrappedProperty("referenceSizeForHeaderInSection", &C::referenceSizeForHeaderInSection));
    i.addProperty(xk::wrappedProperty("referenceSizeForFooterInSection", &C::referenceSizeForFooterInSection));
    XK_PROPERTY(i, C, keepItemSelected);
    XK_PROPERTY(i, C, emptyText);
    // Takes the accessors as member pointers, so loading a flag runs the setter, which stores the
    // value and hands it to the inner view. Writing the field alone would leave the inner view
    // unchanged.
    auto flag = [&i](const char* key, bool (C::*get)() const, void (C::*set)(bool)) {
        i.addProperty(xk::makeProperty<C, bool>(key, [get](const C& c) { return (c.*get)(); },
                                                [set](C& c, bool on) { (c.*set)(on); }));
    };
    flag("showsHorizontalScrollIndicator", &C::showsHorizontalScrollIndicator, &C::setShowsHorizontalScrollIndicator);
    flag("showsVerticalScrollIndicator", &C::showsVerticalScrollIndicator, &C::setShowsVerticalScrollIndicator);
    flag("alwaysBounceHorizontal", &C::alwaysBounceHorizontal, &C::setAlwaysBounceHorizontal);
    flag("alwaysBounceVertical", &C::alwaysBounceVertical, &C::setAlwaysBounceVertical);
    i.addProperty(xk::wrappedProperty("contentInset", &C::setContentInset));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCollectionViewCell, XKCollectionViewCell, describeQVCollectionViewCell)
PLATFORM_CLASS_IMPL_WITH(QVCollectionView, XKCollectionView, describeCollection)

// --- cell ---

void QVCollectionViewCell::applyDefaultConfiguration() {
    // shared_from_this needs an owning shared_ptr, so this cannot run from a constructor;
    // makeConfigured calls it once the cell has been made. Without a default configuration the
    // cell stays as it is.
    if (auto configuration = defaultConfiguration()) xkSetConfiguration(shared_from_this(), configuration);
}

// enabled_ starts out false, so a cell refuses taps until its configuration or its owner turns it
// on.
void QVCollectionViewCell::setEnabled(bool on) {
    enabled_ = on;
    updateEnabledState();
}

// The cell's own flag is tested first, so being named does not open a disabled cell. With the
// switch on and exceptNamed "Sword", an enabled cell named "Sword" gives true and one named
// "Shield" gives false.
bool QVCollectionViewCell::clickable() const {
    if (!enabled_) return false;
    const CellSwitch& s = cellSwitch();
    if (!s.allDisabled) return true;
    if (!s.exceptNamed) return false;
    return name() == *s.exceptNamed;
}

void QVCollectionViewCell::updateEnabledState() {
    // Without a mask there is nothing to refresh yet; the mask setter calls here again as soon as
    // one arrives.
    if (!disabledMaskImageView_) return;
    // The mask shows exactly when a tap would be refused.
    disabledMaskImageView_->setHidden(clickable());
}

void QVCollectionViewCell::setHighlighted(bool on) {
    XKCollectionViewCell::setHighlighted(on);
    // The swap needs both images: hiding a lone normal background during a press would leave the
    // cell with no background at all.
    if (!backgroundImageView_ || !backgroundImageViewDown_) return;
    backgroundImageView_->setHidden(on);
    backgroundImageViewDown_->setHidden(!on);
}

void QVCollectionViewCell::setBackgroundImageView(std::shared_ptr<XKImageView> view) {
    // The old image is detached first, or a replacement would leave both in the cell. Index 0 then
    // puts the new one behind the other subviews, and passing null just clears the background.
    if (backgroundImageView_) backgroundImageView_->removeFromSuperview();
    backgroundImageView_ = std::move(view);
    if (backgroundImageView_) insertSubview(backgroundImageView_, 0);
}

void QVCollectionViewCell::setBackgroundImageViewDown(std::shared_ptr<XKImageView> view) {
    if (backgroundImageViewDown_) backgroundImageViewDown_->removeFromSuperview();
    backgroundImageViewDown_ = std::move(view);
    if (!backgroundImageViewDown_) return;
    // Over the normal background, under the content; shown only while pressed.
    insertSubviewAbove(backgroundImageViewDown_, backgroundImageView_.get());
    // The pressed image is hidden only when there is a normal background to show in its place. On
    // its own it keeps the visibility it came with, in line with setHighlighted, which also acts
    // only on a pair.
    if (backgroundImageView_) backgroundImageViewDown_->setHidden(!isHighlighted());
}

void QVCollectionViewCell::setDisabledMaskImageView(std::shared_ptr<XKImageView> view) {
    if (disabledMaskImageView_) disabledMaskImageView_->removeFromSuperview();
    disabledMaskImageView_ = std::move(view);
    // Added at the end, so the mask covers the subviews present at this moment. The refresh after
    // it is needed because a new mask may arrive visible on a cell that can be tapped.
    if (disabledMaskImageView_) addSubview(disabledMaskImageView_);
    updateEnabledState();
}

void QVCollectionViewCell::awakeFromConfiguration() {
    XKCollectionViewCell::awakeFromConfiguration();
    // A mask that is already set is kept. Otherwise a half-transparent black one is made with the
    // background's frame; without a background it starts with an empty frame.
    if (!disabledMaskImageView_) {
        auto mask = XKImageView::create();
        mask->setFrameDirect(backgroundImageView_ ? backgroundImageView_->frame() : platform::Rect{});
        mask->setBackgroundColor({0, 0, 0, 0.5});
        setDisabledMaskImageView(mask);
    }
    // A mask made just above was refreshed by its setter; this call serves the one that was
    // already there.
    updateEnabledState();
}

void QVCollectionViewCell::setAllDisabled(bool disabled, std::optional<std::string> exceptNamed) {
    // The switch must be stored before the walk, since each cell reads it through clickable(). A
    // cell outside the open dialogs keeps its old mask for now, but a grid still refuses its
    // selection, because clickable() is asked again at each tap.
    cellSwitch() = {disabled, std::move(exceptNamed)};
    forEachActiveDialogView([](platform::ui::View& v) { qvUpdateCollectionViewEnabledStateRecursively(v); });
}

bool QVCollectionViewCell::allDisabled() { return cellSwitch().allDisabled; }

void qvUpdateCollectionViewEnabledStateRecursively(platform::ui::View& view) {
    if (auto* cell = dynamic_cast<QVCollectionViewCell*>(&view)) cell->updateEnabledState();
    // The walk goes on below a matching cell too, so game cells nested inside it are reached. The
    // list is copied, so a change to the subviews during the walk does not disturb the loop.
    const auto children = view.subviews();
    for (const auto& child : children) qvUpdateCollectionViewEnabledStateRecursively(*child);
}

// --- grid ---

QVCollectionView::QVCollectionView(const Rect& frame) : XKCollectionView(frame) {
    collectionView()->setOwnerDelegate(this);
    // Brings the inner view in line with the indicator fields, which start out false.
    collectionView()->setShowsHorizontalScrollIndicator(false);
    collectionView()->setShowsVerticalScrollIndicator(false);
    // A grid under construction is in no dialog's view tree, so the walk in
    // setScrollDisabledForAll cannot reach it; it has to read the switch itself.
    if (scrollSwitch()) setScrollEnabled(false);
}

// The inner view was given a bare pointer to this grid. Clearing it keeps an inner view that
// outlives the grid from calling a destroyed object.
QVCollectionView::~QVCollectionView() { collectionView()->setOwnerDelegate(nullptr); }

void QVCollectionView::setDelegate(const std::shared_ptr<XKCollectionViewDelegate>& delegate) {
    // The caller's delegate is only stored here. Handing it to the inner view directly would
    // bypass the configured fallbacks and the clickable() check.
    outer_ = delegate;
    collectionView()->setOwnerDelegate(this);
}

std::shared_ptr<XKCollectionViewDelegate> QVCollectionView::outer() const {
    auto d = outer_.lock();
    // A grid set as its own delegate counts as having none; otherwise each forwarding method would
    // call itself without end. The cast selects the delegate base, whose address can differ from
    // the grid's own.
    if (d.get() == static_cast<const XKCollectionViewDelegate*>(this)) return nullptr;
    return d;
}

// Null when the inner view gives no cell for the path or the cell is of another class, so callers
// test the result.
std::shared_ptr<QVCollectionViewCell> QVCollectionView::gameCell(IndexPath path) const {
    return std::dynamic_pointer_cast<QVCollectionViewCell>(collectionView()->cellForItem(path));
}

// This setter and those after it keep a copy because the getters answer from the fields. A value
// set on the inner view alone would not show up in them.
void QVCollectionView::setShowsHorizontalScrollIndicator(bool on) {
    showsHorizontal_ = on;
    collectionView()->setShowsHorizontalScrollIndicator(on);
}
void QVCollectionView::setShowsVerticalScrollIndicator(bool on) {
    showsVertical_ = on;
    collectionView()->setShowsVerticalScrollIndicator(on);
}
void QVCollectionView::setAlwaysBounceHorizontal(bool on) {
    bounceHorizontal_ = on;
    collectionView()->setAlwaysBounceHorizontal(on);
}
void QVCollectionView::setAlwaysBounceVertical(bool on) {
    bounceVertical_ = on;
    collectionView()->setAlwaysBounceVertical(on);
}
void QVCollectionView::setContentInset(const UIEdgeInsets& inset) {
    contentInset_ = inset;
    collectionView()->setContentInset({inset.top, inset.left, inset.bottom, inset.right});
}

void QVCollectionView::awakeFromConfiguration() {
    XKCollectionView::awakeFromConfiguration();
    auto& registry = platform::ClassRegistry::shared();
    // Each class is registered under its own name. Names that are unknown, or whose class does not
    // derive from QVCollectionViewCell, are passed over without a message, so a misspelt entry
    // goes unreported here.
    for (const std::string& name : collectionViewCells) {
        const platform::ClassInfo* cls = registry.find(name);
        if (cls && cls->isSubclassOf(QVCollectionViewCell::staticClassInfo())) registerClass(*cls, cls->name());
    }
}

void QVCollectionView::setScrollDisabledForAll(bool disabled) {
    // Stored first, because the walk reads the value back through scrollDisabledForAll().
    scrollSwitch() = disabled;
    forEachActiveDialogView([](platform::ui::View& v) { qvUpdateCollectionViewScrollEnabledStateRecursively(v); });
}

bool QVCollectionView::scrollDisabledForAll() { return scrollSwitch(); }

void qvUpdateCollectionViewScrollEnabledStateRecursively(platform::ui::View& view) {
    // Scrolling follows the switch alone and no earlier setting is remembered: turning the switch
    // off enables scrolling in each grid the walk reaches.
    if (auto* grid = dynamic_cast<QVCollectionView*>(&view)) grid->setScrollEnabled(!QVCollectionView::scrollDisabledForAll());
    const auto children = view.subviews();
    for (const auto& child : children) qvUpdateCollectionViewScrollEnabledStateRecursively(*child);
}

// --- what the inner view asks ---

std::optional<bool> QVCollectionView::collectionViewShouldSelectItem(CV& v, IndexPath p) {
    // The cell's refusal comes first and the outer delegate cannot overrule it. Where there is no
    // game cell at the path, the delegate decides, and without its answer the tap is allowed.
    if (auto cell = gameCell(p); cell && !cell->clickable()) return false;
    // The inner test asks whether the optional holds a value, not whether that value is true: a
    // delegate's false is returned as false, and only an empty answer reaches the default. The
    // other questions below work the same way.
    if (auto d = outer())
        if (auto answer = d->collectionViewShouldSelectItem(v, p)) return answer;
    return true;
}

void QVCollectionView::collectionViewDidSelectItem(CV& v, IndexPath p) {
    auto self = sharedAs<QVCollectionView>();  // the delegate may close the menu
    if (auto d = outer()) d->collectionViewDidSelectItem(v, p);
    // Comes after the delegate, which therefore still finds the item selected.
    if (!keepItemSelected) collectionView()->deselectItem(p, false);
    // The cell is looked up after the delegate has run, so if that call left no game cell at the
    // path, no notice goes out. Observers of the notice find the delegate's work done.
    if (auto cell = gameCell(p)) platform::NotificationCenter::defaultCenter().post(kQVCollectionViewSelectionMade, cell);
}

// clickable() is not consulted here, so a cell that refuses selection can still show its pressed
// look unless the delegate says no.
std::optional<bool> QVCollectionView::collectionViewShouldHighlightItem(CV& v, IndexPath p) {
    if (auto d = outer())
        if (auto answer = d->collectionViewShouldHighlightItem(v, p)) return answer;
    return true;
}
void QVCollectionView::collectionViewDidHighlightItem(CV& v, IndexPath p) {
    if (auto d = outer()) d->collectionViewDidHighlightItem(v, p);
}
void QVCollectionView::collectionViewDidUnhighlightItem(CV& v, IndexPath p) {
    if (auto d = outer()) d->collectionViewDidUnhighlightItem(v, p);
}
std::optional<bool> QVCollectionView::collectionViewShouldDeselectItem(CV& v, IndexPath p) {
    if (auto d = outer())
        if (auto answer = d->collectionViewShouldDeselectItem(v, p)) return answer;
    // Unlike selecting and highlighting, deselecting is refused unless the delegate allows it.
    return false;
}
void QVCollectionView::collectionViewDidDeselectItem(CV& v, IndexPath p) {
    if (auto d = outer()) d->collectionViewDidDeselectItem(v, p);
}
void QVCollectionView::collectionViewDidEndDisplayingCell(CV& v, platform::ui::CollectionViewCell& c, IndexPath p) {
    if (auto d = outer()) d->collectionViewDidEndDisplayingCell(v, c, p);
}
void QVCollectionView::collectionViewDidEndDisplayingSupplementaryView(CV& v, View& s, const std::string& kind, IndexPath p) {
    if (auto d = outer()) d->collectionViewDidEndDisplayingSupplementaryView(v, s, kind, p);
}
// Item menus are off by default, and so is each action in the next method, so a menu with working
// entries needs a delegate that says yes to both.
std::optional<bool> QVCollectionView::collectionViewShouldShowMenuForItem(CV& v, IndexPath p) {
    if (auto d = outer())
        if (auto answer = d->collectionViewShouldShowMenuForItem(v, p)) return answer;
    return false;
}
std::optional<bool> QVCollectionView::collectionViewCanPerformAction(CV& v, const std::string& a, IndexPath p, Object* s) {
    if (auto d = outer())
        if (auto answer = d->collectionViewCanPerformAction(v, a, p, s)) return answer;
    return false;
}
void QVCollectionView::collectionViewPerformAction(CV& v, const std::string& a, IndexPath p, Object* s) {
    if (auto d = outer()) d->collectionViewPerformAction(v, a, p, s);
}

// The delegate may size items one by one. Without its answer they all get the configured cellSize,
// which is zero until it is set.
std::optional<platform::Size> QVCollectionView::collectionViewLayoutSizeForItem(CV& v, Layout& l, IndexPath p) {
    if (auto d = outer())
        if (auto answer = d->collectionViewLayoutSizeForItem(v, l, p)) return answer;
    return toSize(cellSize);
}
// This and the following metrics are asked for per section, but the configuration holds one value
// for the whole grid. Sections can differ only through a delegate that looks at the index.
std::optional<double> QVCollectionView::collectionViewLayoutInteritemSpacing(CV& v, Layout& l, int s) {
    if (auto d = outer())
        if (auto answer = d->collectionViewLayoutInteritemSpacing(v, l, s)) return answer;
    return minimumInterimSpacing;
}
std::optional<double> QVCollectionView::collectionViewLayoutLineSpacing(CV& v, Layout& l, int s) {
    if (auto d = outer())
        if (auto answer = d->collectionViewLayoutLineSpacing(v, l, s)) return answer;
    return minimumLineSpacingForSection;
}
std::optional<platform::ui::EdgeInsets> QVCollectionView::collectionViewLayoutInset(CV& v, Layout& l, int s) {
    if (auto d = outer())
        if (auto answer = d->collectionViewLayoutInset(v, l, s)) return answer;
    // Converts between two inset types by position, in the order top, left, bottom, right. A
    // swapped pair would still compile and would shift the content.
    const UIEdgeInsets& i = insetForSection;
    return platform::ui::EdgeInsets{i.top, i.left, i.bottom, i.right};
}
std::optional<platform::Size> QVCollectionView::collectionViewLayoutHeaderSize(CV& v, Layout& l, int s) {
    if (auto d = outer())
        if (auto answer = d->collectionViewLayoutHeaderSize(v, l, s)) return answer;
    return toSize(referenceSizeForHeaderInSection);
}
std::optional<platform::Size> QVCollectionView::collectionViewLayoutFooterSize(CV& v, Layout& l, int s) {
    if (auto d = outer())
        if (auto answer = d->collectionViewLayoutFooterSize(v, l, s)) return answer;
    return toSize(referenceSizeForFooterInSection);
}

// The scroll events have no fallback: with no outer delegate, or one already destroyed, they are
// dropped. outer() returns a shared pointer, so the delegate stays alive until the call is over.
void QVCollectionView::scrollViewDidScroll(SV& v) {
    if (auto d = outer()) d->scrollViewDidScroll(v);
}
void QVCollectionView::scrollViewDidZoom(SV& v) {
    if (auto d = outer()) d->scrollViewDidZoom(v);
}
void QVCollectionView::scrollViewWillBeginDragging(SV& v) {
    if (auto d = outer()) d->scrollViewWillBeginDragging(v);
}
void QVCollectionView::scrollViewWillEndDragging(SV& v, platform::ui::Point velocity, platform::ui::Point* target) {
    // target is passed on as the same pointer, so a delegate that writes through it changes the
    // caller's own value.
    if (auto d = outer()) d->scrollViewWillEndDragging(v, velocity, target);
}
void QVCollectionView::scrollViewDidEndDragging(SV& v, bool decelerate) {
    if (auto d = outer()) d->scrollViewDidEndDragging(v, decelerate);
}
void QVCollectionView::scrollViewWillBeginDecelerating(SV& v) {
    if (auto d = outer()) d->scrollViewWillBeginDecelerating(v);
}
void QVCollectionView::scrollViewDidEndDecelerating(SV& v) {
    if (auto d = outer()) d->scrollViewDidEndDecelerating(v);
}
void QVCollectionView::scrollViewDidEndScrollingAnimation(SV& v) {
    if (auto d = outer()) d->scrollViewDidEndScrollingAnimation(v);
}
void QVCollectionView::scrollViewWillBeginZooming(SV& v, View* z) {
    if (auto d = outer()) d->scrollViewWillBeginZooming(v, z);
}
void QVCollectionView::scrollViewDidEndZooming(SV& v, View* z, double scale) {
    if (auto d = outer()) d->scrollViewDidEndZooming(v, z, scale);
}
void QVCollectionView::scrollViewDidScrollToTop(SV& v) {
    if (auto d = outer()) d->scrollViewDidScrollToTop(v);
}
std::optional<std::shared_ptr<platform::ui::View>> QVCollectionView::viewForZoomingInScrollView(SV& v) {
    if (auto d = outer())
        if (auto answer = d->viewForZoomingInScrollView(v)) return answer;
    // This is a filled optional that holds a null view, which differs from an empty one: it
    // answers that there is no view to zoom. A delegate can give that same answer above, and it is
    // returned as it stands.
    return std::shared_ptr<View>();
}
std::optional<bool> QVCollectionView::scrollViewShouldScrollToTop(SV& v) {
    if (auto d = outer())
        if (auto answer = d->scrollViewShouldScrollToTop(v)) return answer;
    return true;
}
