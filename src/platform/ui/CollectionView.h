#pragma once
// A scrolling grid: a flow layout places items in lines (rows when scrolling vertically, columns
// when scrolling horizontally), per section with its insets, spacings and header and footer room.
// Cells come from the data source and go back to a reuse queue keyed by string as they scroll
// out of sight, so only the visible ones live. A tap highlights the item while the finger is
// down and selects it on release; a drag unhighlights it.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/ui/ScrollView.h"

namespace platform::ui {

struct IndexPath {
    int section = 0;
    int item = 0;
    int row() const { return item; }
    auto operator<=>(const IndexPath&) const = default;
};

// One item of a grid: its content view over an optional background view, highlighted and
// selected states for subclasses to show.
class CollectionViewCell : public View {
    PLATFORM_CLASS(CollectionViewCell)
public:
    static std::shared_ptr<CollectionViewCell> create(const Rect& frame = {}) { return make<CollectionViewCell>(frame); }
    explicit CollectionViewCell(const Rect& frame = {});

    const std::string& reuseIdentifier() const { return reuseIdentifier_; }
    // Fills the cell, over the background view.
    const std::shared_ptr<View>& contentView() const { return contentView_; }
    // A clear view filling the cell at first; null removes it.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);

    bool isHighlighted() const { return highlighted_; }
    virtual void setHighlighted(bool on) { highlighted_ = on; }
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool on) { selected_ = on; }
    // Called when the cell leaves the reuse queue for another item.
    virtual void prepareForReuse() {}

    void layoutSubviews() override;

private:
    friend class CollectionView;
    std::string reuseIdentifier_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> backgroundView_;
    bool highlighted_ = false;
    bool selected_ = false;
};

class CollectionView;
class CollectionViewFlowLayout;

enum class ScrollDirection { Vertical = 0, Horizontal = 1 };

// Where scrolling to an item puts it.
enum class ScrollPosition { None, Top, CenteredVertically, Bottom, Left, CenteredHorizontally, Right };

// Questions answered with an optional fall back to the view's defaults when unanswered: selection
// and highlighting true, deselecting, menus and actions false, layout metrics the flow layout's own.
class CollectionViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<bool> collectionViewShouldSelectItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual void collectionViewDidSelectItem(CollectionView&, IndexPath) {}
    virtual std::optional<bool> collectionViewShouldHighlightItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual void collectionViewDidHighlightItem(CollectionView&, IndexPath) {}
    virtual void collectionViewDidUnhighlightItem(CollectionView&, IndexPath) {}
    virtual std::optional<bool> collectionViewShouldDeselectItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual void collectionViewDidDeselectItem(CollectionView&, IndexPath) {}
    virtual void collectionViewDidEndDisplayingCell(CollectionView&, CollectionViewCell&, IndexPath) {}
    virtual void collectionViewDidEndDisplayingSupplementaryView(CollectionView&, View&, const std::string& /*kind*/,
                                                                 IndexPath) {}
    // Menus on items are not offered here; these exist so wrappers can pass them on.
    virtual std::optional<bool> collectionViewShouldShowMenuForItem(CollectionView&, IndexPath) { return std::nullopt; }
    virtual std::optional<bool> collectionViewCanPerformAction(CollectionView&, const std::string& /*action*/, IndexPath,
                                                               Object* /*sender*/) {
        return std::nullopt;
    }
    virtual void collectionViewPerformAction(CollectionView&, const std::string& /*action*/, IndexPath, Object* /*sender*/) {}

    // Flow-layout metrics.
    virtual std::optional<Size> collectionViewLayoutSizeForItem(CollectionView&, CollectionViewFlowLayout&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> collectionViewLayoutInteritemSpacing(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<double> collectionViewLayoutLineSpacing(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<EdgeInsets> collectionViewLayoutInset(CollectionView&, CollectionViewFlowLayout&, int) { return std::nullopt; }
    virtual std::optional<Size> collectionViewLayoutHeaderSize(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
    virtual std::optional<Size> collectionViewLayoutFooterSize(CollectionView&, CollectionViewFlowLayout&, int) {
        return std::nullopt;
    }
};

class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItemsInSection(CollectionView&, int section) = 0;
    // Usually a dequeued cell; null leaves the item empty.
    virtual std::shared_ptr<CollectionViewCell> cellForItem(CollectionView&, IndexPath) = 0;
};

class CollectionViewFlowLayout : public Object {
    PLATFORM_CLASS(CollectionViewFlowLayout)
public:
    static std::shared_ptr<CollectionViewFlowLayout> create() { return platform::makeObject<CollectionViewFlowLayout>(); }

    ScrollDirection scrollDirection = ScrollDirection::Vertical;
    Size itemSize{50, 50};
    double minimumInteritemSpacing = 10;
    double minimumLineSpacing = 10;
    EdgeInsets sectionInset;
    Size headerReferenceSize, footerReferenceSize;

    // Lays every item out for the view's current size and items, asking its delegate.
    void prepare(CollectionView& view);
    Size contentSize() const { return contentSize_; }
    // Item frames in content space, by section then item.
    const std::vector<std::vector<Rect>>& itemFrames() const { return frames_; }
    std::optional<Rect> frameForItem(IndexPath path) const;

private:
    Size contentSize_;
    std::vector<std::vector<Rect>> frames_;
};

class CollectionView : public ScrollView {
    PLATFORM_CLASS(CollectionView)
public:
    using CellFactory = std::function<std::shared_ptr<CollectionViewCell>(const Rect&)>;

    static std::shared_ptr<CollectionView> create(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout) {
        return make<CollectionView>(frame, std::move(layout));
    }
    CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout);

    // Behind the cells, filling the visible area; it does not scroll.
    const std::shared_ptr<View>& backgroundView() const { return backgroundView_; }
    void setBackgroundView(const std::shared_ptr<View>& view);

    const std::shared_ptr<CollectionViewFlowLayout>& collectionViewLayout() const { return layout_; }
    void setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout);

    // Held weakly, or (owner) not retained: see ScrollView.
    void setDataSource(const std::shared_ptr<CollectionViewDataSource>& source);
    void setOwnerDataSource(CollectionViewDataSource* source);
    CollectionViewDataSource* dataSource() const;
    CollectionViewDelegate* collectionDelegate() const { return dynamic_cast<CollectionViewDelegate*>(delegate()); }

    // Cells of a registered class are made for an identifier whose queue is empty. A class that
    // cannot be made as a cell registers nothing.
    void registerClass(const ClassInfo& cls, const std::string& reuseIdentifier);
    void registerFactory(CellFactory factory, const std::string& reuseIdentifier);
    bool isRegistered(const std::string& reuseIdentifier) const { return factories_.count(reuseIdentifier) != 0; }
    // A queued cell, else a new one of the registered class; null (with a log line) for an
    // identifier nothing was registered under.
    std::shared_ptr<CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier, IndexPath path);
    // Cells ever made, for checks.
    std::size_t cellsCreated() const { return cellsCreated_; }

    int numberOfSections();
    int numberOfItemsInSection(int section);
    void reloadData();
    void reloadSections(const std::set<int>& sections);
    void reloadItems(const std::vector<IndexPath>& paths);

    std::vector<std::shared_ptr<CollectionViewCell>> visibleCells() const;
    std::vector<IndexPath> indexPathsForVisibleItems() const;
    // The visible cell of an item, or null.
    std::shared_ptr<CollectionViewCell> cellForItem(IndexPath path) const;
    std::optional<IndexPath> indexPathForCell(const CollectionViewCell& cell) const;
    std::optional<IndexPath> indexPathForItemAtPoint(Point p);

    void scrollToItem(IndexPath path, ScrollPosition position, bool animated);
    // Selection from code: the delegate is not asked or told.
    void selectItem(std::optional<IndexPath> path, bool animated, ScrollPosition position);
    void deselectItem(IndexPath path, bool animated);
    std::vector<IndexPath> indexPathsForSelectedItems() const { return {selected_.begin(), selected_.end()}; }
    bool allowsSelection = true;
    bool allowsMultipleSelection = false;

    void layoutSubviews() override;

protected:
    void frameOrTransformDidChange(Size oldSize, bool transformChanged) override;
    void trackingTouchBegan(Point p) override;
    void trackingTouchBecameDrag() override;
    void trackingTouchEndedWithoutDrag(Point p) override;
    void trackingTouchCancelled() override;

private:
    void prepareLayoutIfNeeded();
    void updateVisibleCells();
    void enqueue(IndexPath path, const std::shared_ptr<CollectionViewCell>& cell);
    void unhighlight();
    void userSelect(IndexPath path);

    std::shared_ptr<CollectionViewFlowLayout> layout_;
    std::shared_ptr<View> backgroundView_;
    std::weak_ptr<CollectionViewDataSource> dataSource_;
    CollectionViewDataSource* ownerDataSource_ = nullptr;
    std::map<std::string, CellFactory> factories_;
    std::map<std::string, std::vector<std::shared_ptr<CollectionViewCell>>> queues_;
    std::map<IndexPath, std::shared_ptr<CollectionViewCell>> visible_;
    std::set<IndexPath> selected_;
    std::optional<IndexPath> highlighted_;
    bool layoutValid_ = false;
    bool updating_ = false;
    std::size_t cellsCreated_ = 0;
};

}  // namespace platform::ui
