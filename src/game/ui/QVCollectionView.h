#pragma once
// The game's grid: cell classes registered by name from its configuration, flow-layout metrics as
// configuration keys, an outer delegate that only implements what it cares about (the rest falls
// back to those keys and the usual defaults), the keep-selected rule, a selection notice for the
// tutorial and a class-wide switch that stops every grid from scrolling. Its cells carry a pressed
// background, an enabled flag with a dark mask, and a class-wide rule that lets only one named
// cell be tapped.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"

// Posted with the tapped cell as object once a game cell has been selected.
inline constexpr const char* kQVCollectionViewSelectionMade = "QVCollectionViewSelectionMade";

class QVCollectionViewCell : public XKCollectionViewCell {
    PLATFORM_CLASS(QVCollectionViewCell)
public:
    // Made with the class's default configuration applied.
    static std::shared_ptr<QVCollectionViewCell> create() { return makeConfigured<QVCollectionViewCell>(); }
    template <class T>
    static std::shared_ptr<T> makeConfigured() {
        auto cell = make<T>();
        cell->applyDefaultConfiguration();
        return cell;
    }
    using XKCollectionViewCell::XKCollectionViewCell;

    // The cell's name for the tutorial; subclasses answer a fixed one.
    virtual std::string name() const { return {}; }

    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    // Enabled, and not shut out by the class-wide switch.
    bool clickable() const;
    // Shows or hides the mask as the flag and the class-wide switch say.
    void updateEnabledState();
    void setHighlighted(bool on) override;

    const std::shared_ptr<XKImageView>& backgroundImageView() const { return backgroundImageView_; }
    void setBackgroundImageView(std::shared_ptr<XKImageView> view);
    const std::shared_ptr<XKImageView>& backgroundImageViewDown() const { return backgroundImageViewDown_; }
    void setBackgroundImageViewDown(std::shared_ptr<XKImageView> view);
    const std::shared_ptr<XKImageView>& disabledMaskImageView() const { return disabledMaskImageView_; }
    void setDisabledMaskImageView(std::shared_ptr<XKImageView> view);

    void awakeFromConfiguration() override;
    using XKCollectionViewCell::awakeFromConfiguration;

    // The tutorial's switch: with it on, only an enabled cell named `exceptNamed` can be tapped
    // (none without a name). Open dialogs' cells refresh their masks at once.
    static void setAllDisabled(bool disabled, std::optional<std::string> exceptNamed);
    static bool allDisabled();

protected:
    void applyDefaultConfiguration();

private:
    bool enabled_ = false;
    std::shared_ptr<XKImageView> backgroundImageView_, backgroundImageViewDown_, disabledMaskImageView_;
};

class QVCollectionView : public XKCollectionView, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVCollectionView)
public:
    static std::shared_ptr<QVCollectionView> create() { return make<QVCollectionView>(); }
    explicit QVCollectionView(const Rect& frame = {});
    ~QVCollectionView() override;

    // Configuration.
    std::vector<std::string> collectionViewCells;
    CGSize cellSize{};
    float minimumInterimSpacing = 0;
    float minimumLineSpacingForSection = 0;
    UIEdgeInsets insetForSection{};
    CGSize referenceSizeForHeaderInSection{};
    CGSize referenceSizeForFooterInSection{};
    bool keepItemSelected = false;
    // Shown by the owning menu when it has nothing to list; only held here.
    std::shared_ptr<XKLabel> emptyText;
    bool showsHorizontalScrollIndicator() const { return showsHorizontal_; }
    void setShowsHorizontalScrollIndicator(bool on);
    bool showsVerticalScrollIndicator() const { return showsVertical_; }
    void setShowsVerticalScrollIndicator(bool on);
    bool alwaysBounceHorizontal() const { return bounceHorizontal_; }
    void setAlwaysBounceHorizontal(bool on);
    bool alwaysBounceVertical() const { return bounceVertical_; }
    void setAlwaysBounceVertical(bool on);
    const UIEdgeInsets& contentInset() const { return contentInset_; }
    void setContentInset(const UIEdgeInsets& inset);

    // The outer delegate (held weakly); the grid itself stays the inner view's delegate.
    void setDelegate(const std::shared_ptr<XKCollectionViewDelegate>& delegate) override;
    XKCollectionViewDelegate* delegate() const override { return outer_.lock().get(); }
    std::optional<platform::ui::IndexPath> indexPathForCell(const platform::ui::CollectionViewCell& cell) const {
        return collectionView()->indexPathForCell(cell);
    }

    // Registers the configured cell classes (made alone or as a member of a larger configuration).
    void awakeFromConfiguration() override;
    using XKCollectionView::awakeFromConfiguration;

    // The tutorial's switch: every grid of the open dialogs stops (or resumes) scrolling; grids
    // made while it is on start without scrolling.
    static void setScrollDisabledForAll(bool disabled);
    static bool scrollDisabledForAll();

    // What the inner view asks, passed to the outer delegate when it answers.
    using IndexPath = platform::ui::IndexPath;
    using CV = platform::ui::CollectionView;
    using Layout = platform::ui::CollectionViewFlowLayout;
    using SV = platform::ui::ScrollView;
    std::optional<bool> collectionViewShouldSelectItem(CV&, IndexPath) override;
    void collectionViewDidSelectItem(CV&, IndexPath) override;
    std::optional<bool> collectionViewShouldHighlightItem(CV&, IndexPath) override;
    void collectionViewDidHighlightItem(CV&, IndexPath) override;
    void collectionViewDidUnhighlightItem(CV&, IndexPath) override;
    std::optional<bool> collectionViewShouldDeselectItem(CV&, IndexPath) override;
    void collectionViewDidDeselectItem(CV&, IndexPath) override;
    void collectionViewDidEndDisplayingCell(CV&, platform::ui::CollectionViewCell&, IndexPath) override;
    void collectionViewDidEndDisplayingSupplementaryView(CV&, View&, const std::string&, IndexPath) override;
    std::optional<bool> collectionViewShouldShowMenuForItem(CV&, IndexPath) override;
    std::optional<bool> collectionViewCanPerformAction(CV&, const std::string&, IndexPath, Object*) override;
    void collectionViewPerformAction(CV&, const std::string&, IndexPath, Object*) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(CV&, Layout&, IndexPath) override;
    std::optional<double> collectionViewLayoutInteritemSpacing(CV&, Layout&, int) override;
    std::optional<double> collectionViewLayoutLineSpacing(CV&, Layout&, int) override;
    std::optional<platform::ui::EdgeInsets> collectionViewLayoutInset(CV&, Layout&, int) override;
    std::optional<platform::Size> collectionViewLayoutHeaderSize(CV&, Layout&, int) override;
    std::optional<platform::Size> collectionViewLayoutFooterSize(CV&, Layout&, int) override;
    void scrollViewDidScroll(SV&) override;
    void scrollViewDidZoom(SV&) override;
    void scrollViewWillBeginDragging(SV&) override;
    void scrollViewWillEndDragging(SV&, platform::ui::Point velocity, platform::ui::Point* target) override;
    void scrollViewDidEndDragging(SV&, bool decelerate) override;
    void scrollViewWillBeginDecelerating(SV&) override;
    void scrollViewDidEndDecelerating(SV&) override;
    void scrollViewDidEndScrollingAnimation(SV&) override;
    void scrollViewWillBeginZooming(SV&, View*) override;
    void scrollViewDidEndZooming(SV&, View*, double) override;
    void scrollViewDidScrollToTop(SV&) override;
    std::optional<std::shared_ptr<View>> viewForZoomingInScrollView(SV&) override;
    std::optional<bool> scrollViewShouldScrollToTop(SV&) override;

private:
    // The outer delegate, unless it is this grid.
    std::shared_ptr<XKCollectionViewDelegate> outer() const;
    std::shared_ptr<QVCollectionViewCell> gameCell(IndexPath path) const;

    std::weak_ptr<XKCollectionViewDelegate> outer_;
    bool showsHorizontal_ = false, showsVertical_ = false, bounceHorizontal_ = false, bounceVertical_ = false;
    UIEdgeInsets contentInset_{};
};

// Refreshes the masks of every game cell in a view tree.
void qvUpdateCollectionViewEnabledStateRecursively(platform::ui::View& view);
// Sets every game grid in a view tree to scroll unless the class-wide switch is on.
void qvUpdateCollectionViewScrollEnabledStateRecursively(platform::ui::View& view);
