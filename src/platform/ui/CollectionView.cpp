/*
 * Lays items out in a scrolling grid and keeps cells alive only while their frames meet the
 * visible area. Changes to the data, layout or size just clear a valid flag; the next layout pass
 * has the flow layout recompute item frames from the data source and delegate, then sets the
 * content size. Cells that left the visible area are queued before the data source is asked for
 * new ones, so it can reuse them. Selection and highlight are stored by index path in the
 * collection view, not in the cells, so they outlive a cell's reuse. Touches pass from highlight
 * to selection, with the delegate able to refuse either.
 */
#include "platform/ui/CollectionView.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(CollectionViewCell, View)
PLATFORM_CLASS_IMPL(CollectionViewFlowLayout, Object)
PLATFORM_CLASS_IMPL(CollectionView, ScrollView)

namespace {
// Strict comparisons, so rectangles that merely share an edge do not meet: an item spanning y 0 to
// 50 is out of sight once the visible area starts at y 50.
bool intersects(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
// Replaces NaN, infinite and negative values. One NaN size would otherwise spread through the
// running cursor to the frames that follow it.
double finiteOr(double v, double fallback) { return std::isfinite(v) && v >= 0 ? v : fallback; }
Size sane(Size s) { return {finiteOr(s.width, 0), finiteOr(s.height, 0)}; }
}  // namespace

// --- cell ---

CollectionViewCell::CollectionViewCell(const Rect& frame) : View(frame) {
    // The background goes in first, so that the content view lies over it.
    backgroundView_ = View::create({0, 0, frame.width, frame.height});
    addSubview(backgroundView_);
    contentView_ = View::create({0, 0, frame.width, frame.height});
    addSubview(contentView_);
}

// Null leaves the cell without a background, which is why layoutSubviews checks for one. A new
// view goes in at index 0 to stay under the content view.
void CollectionViewCell::setBackgroundView(const std::shared_ptr<View>& view) {
    removeOwnSubview(backgroundView_);
    backgroundView_ = view;
    if (view) {
        view->setFrame({0, 0, bounds().width, bounds().height});
        insertSubview(view, 0);
    }
}

void CollectionViewCell::layoutSubviews() {
    const Rect b{0, 0, bounds().width, bounds().height};
    if (backgroundView_) backgroundView_->setFrame(b);
    contentView_->setFrame(b);
}

// --- flow layout ---

std::optional<Rect> CollectionViewFlowLayout::frameForItem(IndexPath path) const {
    // Paths can come from callers or from a selection older than the current data, so both indexes
    // are checked. The answer reflects the last prepare, not what the data source would say now;
    // before the first prepare there are no frames.
    if (path.section < 0 || path.section >= static_cast<int>(frames_.size())) return std::nullopt;
    const auto& items = frames_[path.section];
    if (path.item < 0 || path.item >= static_cast<int>(items.size())) return std::nullopt;
    return items[path.item];
}

// Walks the sections with one cursor along the scroll direction: header, leading inset, lines of
// items, trailing inset, footer. Each section's frames are stored when it is finished, so a
// delegate asking for frames during this call sees just the sections before the current one.
void CollectionViewFlowLayout::prepare(CollectionView& view) {
    frames_.clear();
    CollectionViewDelegate* d = view.collectionDelegate();
    const bool vertical = scrollDirection == ScrollDirection::Vertical;
    // Work in (along the lines, across the lines): a vertical grid fills rows across its width.
    const Size bounds = view.bounds().size();
    const EdgeInsets ci = view.contentInset();
    // The content inset is taken off here, so the content plus its insets fills the view exactly
    // in this direction.
    const double across = vertical ? bounds.width - ci.left - ci.right : bounds.height - ci.top - ci.bottom;
    double cursor = 0;  // position along the scroll direction
    const int sections = view.numberOfSections();
    for (int s = 0; s < sections; ++s) {
        std::vector<Rect> items;
        // The delegate's answer for the section wins; with no delegate or no answer, the layout's
        // own field is used. The metrics below follow the same rule.
        const EdgeInsets inset = d ? d->collectionViewLayoutInset(view, *this, s).value_or(sectionInset) : sectionInset;
        const double interitem = finiteOr(
            d ? d->collectionViewLayoutInteritemSpacing(view, *this, s).value_or(minimumInteritemSpacing) : minimumInteritemSpacing, 0);
        const double lineSpacing =
            finiteOr(d ? d->collectionViewLayoutLineSpacing(view, *this, s).value_or(minimumLineSpacing) : minimumLineSpacing, 0);
        const Size header = sane(d ? d->collectionViewLayoutHeaderSize(view, *this, s).value_or(headerReferenceSize)
                                   : headerReferenceSize);
        const Size footer = sane(d ? d->collectionViewLayoutFooterSize(view, *this, s).value_or(footerReferenceSize)
                                   : footerReferenceSize);
        cursor += vertical ? header.height : header.width;
        cursor += vertical ? inset.top : inset.left;
        const double lineStart = vertical ? inset.left : inset.top;
        const double lineEnd = across - (vertical ? inset.right : inset.bottom);
        const int count = view.numberOfItemsInSection(s);
        double pos = lineStart;   // across the line
        double lineDepth = 0;     // the line's extent along the scroll direction
        // Index of the open line's first item. The line holds something exactly when items.size()
        // is greater than this.
        std::size_t lineFirst = 0;
        auto closeLine = [&] {
            // Items sit in the middle of their line.
            for (std::size_t i = lineFirst; i < items.size(); ++i) {
                Rect& r = items[i];
                if (vertical)
                    r.y = cursor + (lineDepth - r.height) / 2;
                else
                    r.x = cursor + (lineDepth - r.width) / 2;
            }
            cursor += lineDepth;
            lineFirst = items.size();
            lineDepth = 0;
            pos = lineStart;
        };
        for (int i = 0; i < count; ++i) {
            const Size size = sane(d ? d->collectionViewLayoutSizeForItem(view, *this, {s, i}).value_or(itemSize) : itemSize);
            // From here w is the extent along the line and h the depth along the scroll direction,
            // whichever way the grid scrolls.
            const double w = vertical ? size.width : size.height;
            const double h = vertical ? size.height : size.width;
            // An item too wide for the line still gets a line of its own, since an empty line is
            // never closed here. With 320 across, side insets of 10, items 100 wide and spacing
            // 10, items start at 10 and 120; a third at 230 would end at 330, past 310, so it
            // wraps.
            if (items.size() > lineFirst && pos + w > lineEnd) {
                closeLine();
                // Line spacing is added only when another line follows, so none trails the last
                // line of a section.
                cursor += lineSpacing;
            }
            // The coordinate along the scroll direction stays 0 until closeLine, because the
            // line's depth is known only once all its items are placed.
            items.push_back(vertical ? Rect{pos, 0, size.width, size.height} : Rect{0, pos, size.width, size.height});
            pos += w + interitem;
            lineDepth = std::max(lineDepth, h);
        }
        if (items.size() > lineFirst) closeLine();
        cursor += vertical ? inset.bottom : inset.right;
        cursor += vertical ? footer.height : footer.width;
        // A section without items still stores an empty list, which keeps the indexes of frames_
        // equal to section numbers.
        frames_.push_back(std::move(items));
    }
    contentSize_ = vertical ? Size{std::max(0.0, across), cursor} : Size{cursor, std::max(0.0, across)};
}

// --- collection view ---

CollectionView::CollectionView(const Rect& frame, std::shared_ptr<CollectionViewFlowLayout> layout)
    : ScrollView(frame), layout_(layout ? std::move(layout) : CollectionViewFlowLayout::create()) {}

// The frame is bounds(), whose origin moves with scrolling; layoutSubviews sets it again so the
// view appears to stand still.
void CollectionView::setBackgroundView(const std::shared_ptr<View>& view) {
    removeOwnSubview(backgroundView_);
    backgroundView_ = view;
    if (view) {
        view->setFrame(bounds());
        insertSubview(view, 0);
    }
}

// Null is ignored, so layout_ is never null, as the rest of the class assumes. Existing cells keep
// their frames until the next layout pass. Editing the fields of a layout already in place does
// not clear the valid flag; reloadData does.
void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewFlowLayout> layout) {
    if (!layout) return;
    layout_ = std::move(layout);
    layoutValid_ = false;
    setNeedsLayout();
}

// The weak and the unretained source exclude each other: setting one clears the other. The reload
// then drops cells and selection that belonged to the previous source.
void CollectionView::setDataSource(const std::shared_ptr<CollectionViewDataSource>& source) {
    dataSource_ = source;
    ownerDataSource_ = nullptr;
    reloadData();
}

void CollectionView::setOwnerDataSource(CollectionViewDataSource* source) {
    ownerDataSource_ = source;
    dataSource_.reset();
    reloadData();
}

// The returned pointer does not keep a weakly held source alive, so use it at once and do not
// store it. It is null when the source is gone.
CollectionViewDataSource* CollectionView::dataSource() const {
    if (ownerDataSource_) return ownerDataSource_;
    return dataSource_.lock().get();
}

void CollectionView::registerClass(const ClassInfo& cls, const std::string& reuseIdentifier) {
    if (!cls.isSubclassOf(CollectionViewCell::staticClassInfo())) return;
    // The factory keeps this pointer, so the class info must live as long as the registration.
    const ClassInfo* info = &cls;
    registerFactory(
        [info](const Rect& frame) {
            // A failed cast gives null, which dequeueReusableCell logs and passes on.
            auto cell = std::dynamic_pointer_cast<CollectionViewCell>(info->create());
            if (cell) cell->setFrame(frame);
            return cell;
        },
        reuseIdentifier);
}

void CollectionView::registerFactory(CellFactory factory, const std::string& reuseIdentifier) {
    // Registering an identifier again replaces its factory, but cells already queued under it are
    // still handed out first.
    factories_[reuseIdentifier] = std::move(factory);
}

std::shared_ptr<CollectionViewCell> CollectionView::dequeueReusableCell(const std::string& reuseIdentifier,
                                                                        IndexPath path) {
    // Uses the frame from the last prepared layout. A path with no frame gets the layout's item
    // size at the origin, or an empty rectangle if that width is not positive.
    const Rect frame = layout_->frameForItem(path).value_or(layout_->itemSize.width > 0 ? Rect{0, 0, layout_->itemSize.width, layout_->itemSize.height} : Rect{});
    if (auto q = queues_.find(reuseIdentifier); q != queues_.end() && !q->second.empty()) {
        auto cell = q->second.back();
        q->second.pop_back();
        // The frame is set before prepareForReuse, so an override already sees the new size.
        cell->setFrame(frame);
        cell->prepareForReuse();
        return cell;
    }
    auto f = factories_.find(reuseIdentifier);
    if (f == factories_.end()) {
        logError("CollectionView: no cell class registered for \"%s\"", reuseIdentifier.c_str());
        return nullptr;
    }
    auto cell = f->second(frame);
    if (!cell) {
        logError("CollectionView: could not make a cell for \"%s\"", reuseIdentifier.c_str());
        return nullptr;
    }
    // enqueue files the cell by this identifier, so it must match the one the cell was made for.
    cell->reuseIdentifier_ = reuseIdentifier;
    ++cellsCreated_;
    return cell;
}

int CollectionView::numberOfSections() {
    auto* source = dataSource();
    // The source is asked afresh on each call; no source or a negative count gives 0.
    return source ? std::max(0, source->numberOfSections(*this)) : 0;
}

int CollectionView::numberOfItemsInSection(int section) {
    auto* source = dataSource();
    return source ? std::max(0, source->numberOfItemsInSection(*this, section)) : 0;
}

// Callers take the cell out of visible_ first, so a delegate looking the path up during the call
// finds nothing. States are cleared before queueing, so the next item does not inherit them, and
// the delegate is told last.
void CollectionView::enqueue(IndexPath path, const std::shared_ptr<CollectionViewCell>& cell) {
    cell->removeFromSuperview();
    cell->setHighlighted(false);
    cell->setSelected(false);
    queues_[cell->reuseIdentifier()].push_back(cell);
    if (auto* d = collectionDelegate()) d->collectionViewDidEndDisplayingCell(*this, *cell, path);
}

void CollectionView::reloadData() {
    // The map is emptied before any cell is queued, since enqueue calls the delegate, which may
    // look at the visible cells. Highlight and selection are then dropped without telling the
    // delegate, and new cells wait for the next layout pass.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells) enqueue(path, cell);
    highlighted_.reset();
    selected_.clear();
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::reloadSections(const std::set<int>& sections) {
    // Paths are gathered first because reloadItems erases from visible_. Even with no visible cell
    // in these sections, the layout is recomputed and item counts are asked again.
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_)
        if (sections.count(path.section)) paths.push_back(path);
    reloadItems(paths);
}

// Unlike reloadData, this keeps the selection; updateVisibleCells puts it back on the replacement
// cells. Paths without a visible cell need no queueing.
void CollectionView::reloadItems(const std::vector<IndexPath>& paths) {
    for (const IndexPath& path : paths) {
        auto it = visible_.find(path);
        if (it == visible_.end()) continue;
        auto cell = it->second;
        visible_.erase(it);
        enqueue(path, cell);
    }
    layoutValid_ = false;
    setNeedsLayout();
}

void CollectionView::frameOrTransformDidChange(Size oldSize, bool transformChanged) {
    ScrollView::frameOrTransformDidChange(oldSize, transformChanged);
    // Line breaks depend on the size, so a mere move keeps the layout.
    if (bounds().size() != oldSize) layoutValid_ = false;
}

void CollectionView::prepareLayoutIfNeeded() {
    if (layoutValid_) return;
    // Set before prepare, so delegate or data source calls that come back here return instead of
    // recursing. A reload made during prepare clears the flag again, and that request survives for
    // the next pass.
    layoutValid_ = true;
    layout_->prepare(*this);
    setContentSize(layout_->contentSize());
    // Items that went away take their selection with them.
    for (auto it = selected_.begin(); it != selected_.end();)
        it = layout_->frameForItem(*it) ? std::next(it) : selected_.erase(it);
}

void CollectionView::layoutSubviews() {
    // Frames must be current before cells are matched to them. Cells are inserted at index 0,
    // which puts them under the background, so the background is sent to the back afterwards.
    prepareLayoutIfNeeded();
    updateVisibleCells();
    if (backgroundView_) {
        backgroundView_->setFrame(bounds());
        sendSubviewToBack(backgroundView_);
    }
    ScrollView::layoutSubviews();
}

void CollectionView::updateVisibleCells() {
    if (updating_) return;  // a data source that lays the view out again is answered once
    updating_ = true;
    const Rect visible = bounds();
    const auto& frames = layout_->itemFrames();
    // Cells scrolled out go back to their queues first, so the new ones can take them.
    for (auto it = visible_.begin(); it != visible_.end();) {
        auto frame = layout_->frameForItem(it->first);
        if (frame && intersects(*frame, visible)) {
            it->second->setFrame(*frame);
            ++it;
            continue;
        }
        // Path and cell are copied because erasing destroys the map entry that holds them.
        auto path = it->first;
        auto cell = it->second;
        it = visible_.erase(it);
        enqueue(path, cell);
    }
    auto* source = dataSource();
    // With no source, cells out of sight are still queued above but no new ones are made.
    for (int s = 0; source && s < static_cast<int>(frames.size()); ++s) {
        for (int i = 0; i < static_cast<int>(frames[s].size()); ++i) {
            const IndexPath path{s, i};
            if (!intersects(frames[s][i], visible) || visible_.count(path)) continue;
            // The data source usually calls dequeueReusableCell here and so receives a cell queued
            // just above.
            auto cell = source->cellForItem(*this, path);
            if (!cell) continue;
            // The cell need not have come from the queue, so its frame is set here as well. Its
            // states come from the stored paths, since queueing cleared them.
            cell->setFrame(frames[s][i]);
            cell->setSelected(selected_.count(path) != 0);
            cell->setHighlighted(highlighted_ == path);
            insertSubview(cell, 0);
            visible_[path] = cell;
        }
    }
    updating_ = false;
}

std::vector<std::shared_ptr<CollectionViewCell>> CollectionView::visibleCells() const {
    std::vector<std::shared_ptr<CollectionViewCell>> cells;
    // The map is sorted by path, so cells come out by section, then item.
    for (const auto& [path, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const {
    std::vector<IndexPath> paths;
    for (const auto& [path, cell] : visible_) paths.push_back(path);
    return paths;
}

std::shared_ptr<CollectionViewCell> CollectionView::cellForItem(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

std::optional<IndexPath> CollectionView::indexPathForCell(const CollectionViewCell& cell) const {
    for (const auto& [path, c] : visible_)
        if (c.get() == &cell) return path;
    return std::nullopt;
}

std::optional<IndexPath> CollectionView::indexPathForItemAtPoint(Point p) {
    // After a reload the frames may be stale, so they are refreshed before the search. The point
    // is in content space, and where frames overlap the lowest path wins.
    prepareLayoutIfNeeded();
    const auto& frames = layout_->itemFrames();
    for (int s = 0; s < static_cast<int>(frames.size()); ++s)
        for (int i = 0; i < static_cast<int>(frames[s].size()); ++i)
            if (rectContains(frames[s][i], p)) return IndexPath{s, i};
    return std::nullopt;
}

void CollectionView::scrollToItem(IndexPath path, ScrollPosition position, bool animated) {
    prepareLayoutIfNeeded();
    auto frame = layout_->frameForItem(path);
    if (!frame) return;
    const Rect b = bounds();
    // Starts from the current offset, so a position along one axis leaves the other alone.
    Point offset = contentOffset();
    switch (position) {
        case ScrollPosition::Top: offset.y = frame->y; break;
        // For an item at y 500, 50 high, in a view 400 high: centred gives 500 + 25 - 200 = 325,
        // and Bottom below gives 500 + 50 - 400 = 150.
        case ScrollPosition::CenteredVertically: offset.y = frame->y + frame->height / 2 - b.height / 2; break;
        case ScrollPosition::Bottom: offset.y = frame->y + frame->height - b.height; break;
        case ScrollPosition::Left: offset.x = frame->x; break;
        case ScrollPosition::CenteredHorizontally: offset.x = frame->x + frame->width / 2 - b.width / 2; break;
        case ScrollPosition::Right: offset.x = frame->x + frame->width - b.width; break;
        case ScrollPosition::None:
            // Just into view, along the scroll direction.
            if (layout_->scrollDirection == ScrollDirection::Vertical) {
                // An item already fully in view changes nothing. With offset 100 and height 400,
                // an item from 480 to 530 ends past 500, so the offset becomes 130.
                if (frame->y < offset.y) offset.y = frame->y;
                else if (frame->y + frame->height > offset.y + b.height) offset.y = frame->y + frame->height - b.height;
            } else {
                if (frame->x < offset.x) offset.x = frame->x;
                else if (frame->x + frame->width > offset.x + b.width) offset.x = frame->x + frame->width - b.width;
            }
            break;
    }
    const Point lo = minimumContentOffset(), hi = maximumContentOffset();
    // Items near the ends cannot reach the requested position: a wanted offset of 325 with a
    // maximum of 300 gives 300.
    offset = {std::clamp(offset.x, lo.x, hi.x), std::clamp(offset.y, lo.y, hi.y)};
    setContentOffset(offset, animated);
}

void CollectionView::selectItem(std::optional<IndexPath> path, bool animated, ScrollPosition position) {
    // The loop runs over a copy because deselectItem erases from selected_. A null path therefore
    // clears a single selection, but changes nothing when multiple selection is allowed.
    if (!allowsMultipleSelection)
        for (const IndexPath& other : std::vector<IndexPath>(selected_.begin(), selected_.end()))
            if (other != path) deselectItem(other, false);
    if (!path) return;
    // Recorded even when the item has no visible cell; the cell gets the state when it appears. A
    // path the layout does not know is dropped when the layout is next prepared.
    selected_.insert(*path);
    if (auto cell = cellForItem(*path)) cell->setSelected(true);
    // None means no scrolling here, whereas scrollToItem takes it as just bringing the item into
    // view.
    if (position != ScrollPosition::None) scrollToItem(*path, position, animated);
}

void CollectionView::deselectItem(IndexPath path, bool) {
    selected_.erase(path);
    if (auto cell = cellForItem(path)) cell->setSelected(false);
}

// --- taps ---

void CollectionView::trackingTouchBegan(Point p) {
    if (!allowsSelection) return;
    auto path = indexPathForItemAtPoint(p);
    if (!path) return;
    auto* d = collectionDelegate();
    // No answer counts as yes. A refusal leaves highlighted_ empty, so releasing the touch will
    // not select the item either.
    if (d && !d->collectionViewShouldHighlightItem(*this, *path).value_or(true)) return;
    highlighted_ = path;
    if (auto cell = cellForItem(*path)) cell->setHighlighted(true);
    // The delegate is fetched again, as the calls above may have replaced it.
    if ((d = collectionDelegate())) d->collectionViewDidHighlightItem(*this, *path);
}

void CollectionView::unhighlight() {
    if (!highlighted_) return;
    const IndexPath path = *highlighted_;
    // Cleared before the cell and delegate are told, so a nested or repeated call does nothing and
    // the delegate hears of it once.
    highlighted_.reset();
    if (auto cell = cellForItem(path)) cell->setHighlighted(false);
    if (auto* d = collectionDelegate()) d->collectionViewDidUnhighlightItem(*this, path);
}

void CollectionView::trackingTouchBecameDrag() { unhighlight(); }
void CollectionView::trackingTouchCancelled() { unhighlight(); }

void CollectionView::trackingTouchEndedWithoutDrag(Point p) {
    // Copied before unhighlight clears it. After a drag it is already empty, so nothing is
    // selected.
    const auto path = highlighted_;
    unhighlight();
    // Released over the item it went down on.
    if (path && indexPathForItemAtPoint(p) == path) userSelect(*path);
}

void CollectionView::userSelect(IndexPath path) {
    auto self = sharedAs<CollectionView>();  // the delegate may drop the view
    auto* d = collectionDelegate();
    // With multiple selection a tap on a selected item toggles it off. With single selection the
    // tap goes through the select path again and the delegate is told once more.
    if (allowsMultipleSelection && selected_.count(path)) {
        if (d && !d->collectionViewShouldDeselectItem(*this, path).value_or(true)) return;
        deselectItem(path, false);
        if ((d = collectionDelegate())) d->collectionViewDidDeselectItem(*this, path);
        return;
    }
    if (d && !d->collectionViewShouldSelectItem(*this, path).value_or(true)) return;
    // In single selection this also deselects the previous item, without a deselect message to the
    // delegate.
    selectItem(path, false, ScrollPosition::None);
    if ((d = collectionDelegate())) d->collectionViewDidSelectItem(*this, path);
}

}  // namespace platform::ui
