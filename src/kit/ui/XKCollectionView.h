/*
 * Calls on the wrapper go straight to the inner collection view, which keeps the state: delegate,
 * data source, background, selection and registered cell classes. The wrapper itself holds just
 * the two shared pointers, to that view and to the flow layout it was built with. Cells are served
 * in a fixed order: register a class under an identifier, then dequeue with the same identifier
 * from the data source. Using the class name as the identifier lets the class-based dequeue find
 * it.
 */
#pragma once
// The kit's grid: a kit view (placed and sized by layout configurations like any other) holding a
// platform collection view with a flow layout, whose operations it passes through. Its cells are
// configurable and its flow layout takes its scroll direction as a string.
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kit/ui/XKView.h"
#include "platform/ui/CollectionView.h"

// The platform's grid protocols under the kit's names.
using XKCollectionViewDelegate = platform::ui::CollectionViewDelegate;
using XKCollectionViewDataSource = platform::ui::CollectionViewDataSource;

class XKCollectionViewFlowLayout : public platform::ui::CollectionViewFlowLayout {
    PLATFORM_CLASS(XKCollectionViewFlowLayout)
public:
    static std::shared_ptr<XKCollectionViewFlowLayout> create() { return platform::makeObject<XKCollectionViewFlowLayout>(); }
    // "vertical" 0, "horizontal" 1, anything else 0.
    static int scrollDirectionForString(std::string_view s);
};

// The second base takes the cell class itself as its template argument, so a class derived from
// this one still shares the XKConfigurableClass base made for XKCollectionViewCell.
class XKCollectionViewCell : public platform::ui::CollectionViewCell, public XKConfigurableClass<XKCollectionViewCell> {
    PLATFORM_CLASS(XKCollectionViewCell)
public:
    static std::shared_ptr<XKCollectionViewCell> create() { return make<XKCollectionViewCell>(); }
    // Without the platform's default background view.
    explicit XKCollectionViewCell(const platform::Rect& frame = {});
    // Each cell class is queued under its own class name.
    std::string reuseIdentifierOfClass() const { return classInfo().name(); }
    // Configurations add their views to the content view.
    void addSubviewObject(const platform::ObjectPtr& object);
};

class XKCollectionView : public XKView {
    PLATFORM_CLASS(XKCollectionView)
public:
    static std::shared_ptr<XKCollectionView> create() { return make<XKCollectionView>(); }
    explicit XKCollectionView(const Rect& frame = {});
    ~XKCollectionView() override;

    const std::shared_ptr<platform::ui::CollectionView>& collectionView() const { return collectionView_; }
    // The flow layout made by the constructor. The setter below doesn't touch this pointer, so
    // after a layout change collectionViewLayout() is the one that tells which layout is in use.
    const std::shared_ptr<XKCollectionViewFlowLayout>& layout() const { return layout_; }
    std::shared_ptr<platform::ui::CollectionViewFlowLayout> collectionViewLayout() const {
        return collectionView_->collectionViewLayout();
    }
    // Replaces the inner view's layout only. Settings made on the earlier layout, such as its
    // horizontal direction, aren't copied to the new one here.
    void setCollectionViewLayout(std::shared_ptr<platform::ui::CollectionViewFlowLayout> layout) {
        collectionView_->setCollectionViewLayout(std::move(layout));
    }
    // The inner view's delegate and data source (held weakly).
    virtual void setDelegate(const std::shared_ptr<XKCollectionViewDelegate>& delegate) { collectionView_->setDelegate(delegate); }
    // Virtual together with the setter, so a subclass that puts its own delegate in between must
    // override both to keep them in step. The plain pointer doesn't keep the delegate alive; the
    // caller needs an owner for it.
    virtual XKCollectionViewDelegate* delegate() const { return collectionView_->collectionDelegate(); }
    void setDataSource(const std::shared_ptr<XKCollectionViewDataSource>& source) { collectionView_->setDataSource(source); }
    // A plain pointer as well: whoever sets the source has to own it for as long as the grid
    // should use it.
    XKCollectionViewDataSource* dataSource() const { return collectionView_->dataSource(); }
    // This is the grid's background, lying inside the inner view, not a subview of the wrapper.
    std::shared_ptr<View> backgroundView() const { return collectionView_->backgroundView(); }
    void setBackgroundView(std::shared_ptr<View> view) { collectionView_->setBackgroundView(view); }
    bool scrollEnabled() const { return collectionView_->isScrollEnabled(); }
    void setScrollEnabled(bool on) { collectionView_->setScrollEnabled(on); }

    void reloadData() { collectionView_->reloadData(); }
    void reloadSections(const std::set<int>& sections) { collectionView_->reloadSections(sections); }
    void reloadItemsAtIndexPaths(const std::vector<platform::ui::IndexPath>& paths) { collectionView_->reloadItems(paths); }
    // The identifier must be the one used later to dequeue. For dequeueReusableCellWithClass that
    // means registering with cls.name(), which is also what reuseIdentifierOfClass() returns for a
    // cell of that class.
    void registerClass(const platform::ClassInfo& cls, const std::string& reuseIdentifier) {
        collectionView_->registerClass(cls, reuseIdentifier);
    }
    std::shared_ptr<platform::ui::CollectionViewCell> dequeueReusableCell(const std::string& reuseIdentifier,
                                                                          platform::ui::IndexPath path) {
        return collectionView_->dequeueReusableCell(reuseIdentifier, path);
    }
    // Dequeues with the class's own name.
    std::shared_ptr<platform::ui::CollectionViewCell> dequeueReusableCellWithClass(const platform::ClassInfo& cls,
                                                                                   platform::ui::IndexPath path) {
        return collectionView_->dequeueReusableCell(cls.name(), path);
    }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItemAtIndexPath(platform::ui::IndexPath path) const {
        return collectionView_->cellForItem(path);
    }
    void scrollToItemAtIndexPath(platform::ui::IndexPath path, platform::ui::ScrollPosition position, bool animated) {
        collectionView_->scrollToItem(path, position, animated);
    }
    // The path is optional here, unlike in deselectItemAtIndexPath, and an empty one is passed on
    // unchanged.
    void selectItemAtIndexPath(std::optional<platform::ui::IndexPath> path, bool animated, platform::ui::ScrollPosition position) {
        collectionView_->selectItem(path, animated, position);
    }
    void deselectItemAtIndexPath(platform::ui::IndexPath path, bool animated) { collectionView_->deselectItem(path, animated); }
    std::vector<std::shared_ptr<platform::ui::CollectionViewCell>> visibleCells() const { return collectionView_->visibleCells(); }

protected:
    // Keeps the inner view at the wrapper's size; an override in a subclass has to call this one
    // or the grid keeps its old frame.
    void frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) override;

private:
    // Declared before the view because the constructor builds the view from it; members are
    // destroyed in reverse, so the view's pointer is released first.
    std::shared_ptr<XKCollectionViewFlowLayout> layout_;
    std::shared_ptr<platform::ui::CollectionView> collectionView_;
};
