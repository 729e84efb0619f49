/*
 * Lays out rows from heights given by the delegate or the defaults, and keeps cells only for rows
 * that cross the visible bounds. prepareLayoutIfNeeded builds a cached table of row and section
 * positions, which hit testing, scrolling and cell placement read. Each layout pass first returns
 * cells that left the screen to the reuse queues, then asks the data source for missing ones, then
 * places headers and footers. Selection and highlight are stored as index paths, so they outlast
 * the cells that show them. Changes that affect heights must clear layoutValid_ or the old
 * positions stay in use.
 */
#include "platform/ui/TableView.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"
#include "platform/ui/Renderer.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(TableView, ScrollView)

namespace {
// The fallback stands in only for a missing answer; a negative or non-finite height becomes 0,
// which keeps the row tops in ascending order for the binary searches.
double sane(std::optional<double> v, double fallback) {
    const double x = v.value_or(fallback);
    return std::isfinite(x) && x >= 0 ? x : 0;
}
}  // namespace

TableView::TableView(const Rect& frame) : ScrollView(frame) {}

void TableView::setDataSource(const std::shared_ptr<TableViewDataSource>& source) {
    dataSource_ = source;
    reloadData();
}

void TableView::setRowHeight(double height) {
    rowHeight_ = std::isfinite(height) && height >= 0 ? height : 0;
    layoutValid_ = false;
    setNeedsLayout();
}

void TableView::setSeparatorStyle(TableViewSeparatorStyle style) {
    separatorStyle_ = style;
    // The cached positions stay valid: a separator takes its point from the cell's frame, not from
    // the row's height.
    setNeedsLayout();
}

std::shared_ptr<TableViewCell> TableView::dequeueReusableCell(const std::string& reuseIdentifier) {
    auto q = queues_.find(reuseIdentifier);
    if (q == queues_.end() || q->second.empty()) return nullptr;
    auto cell = q->second.back();
    q->second.pop_back();
    // Lets updateVisible tell a reused cell from one the data source made.
    lastDequeued_ = cell.get();
    return cell;
}

int TableView::numberOfSections() {
    auto source = dataSource_.lock();
    return source ? std::max(0, source->numberOfSections(*this)) : 0;
}

int TableView::numberOfRowsInSection(int section) {
    auto source = dataSource_.lock();
    return source ? std::max(0, source->numberOfRowsInSection(*this, section)) : 0;
}

void TableView::enqueue(IndexPath path, const std::shared_ptr<TableViewCell>& cell) {
    cell->removeFromSuperview();
    // Clears the state left by the old row, so the next row to use this cell starts plain.
    cell->setHighlighted(false);
    cell->setSelected(false);
    queues_[cell->reuseIdentifier()].push_back(cell);
    if (auto* d = tableDelegate()) d->didEndDisplayingCell(*this, *cell, path);
}

void TableView::reloadData() {
    // Moved out first so that visible_ is already empty when enqueue calls the delegate.
    auto cells = std::move(visible_);
    visible_.clear();
    for (auto& [path, cell] : cells) enqueue(path, cell);
    for (auto* views : {&headers_, &footers_}) {
        for (auto& [section, view] : *views) view->removeFromSuperview();
        views->clear();
    }
    // After a reload the same path may name a different row, so neither mark is carried over.
    selected_.reset();
    highlighted_.reset();
    layoutValid_ = false;
    setNeedsLayout();
}

void TableView::frameOrTransformDidChange(Size oldSize, bool transformChanged) {
    ScrollView::frameOrTransformDidChange(oldSize, transformChanged);
    // A change of origin alone, as in scrolling, keeps the cached heights.
    if (bounds().size() != oldSize) layoutValid_ = false;
}

void TableView::prepareLayoutIfNeeded() {
    if (layoutValid_) return;
    // Set before the delegate and data source are called, so a call back into rectForRow or
    // similar returns here instead of recursing.
    layoutValid_ = true;
    sections_.clear();
    auto* d = tableDelegate();
    double y = 0;
    const int count = numberOfSections();
    for (int s = 0; s < count; ++s) {
        SectionLayout l;
        l.top = y;
        l.headerHeight = sane(d ? d->heightForHeaderInSection(*this, s) : std::nullopt, sectionHeaderHeight);
        y += l.headerHeight;
        l.rowsTop = y;
        const int rows = numberOfRowsInSection(s);
        // One extra entry holds the rows' end, so a row's height is the next top minus its own. A
        // header of 20 and three rows of 44 give 20, 64, 108, 152.
        l.rowTops.reserve(rows + 1);
        for (int r = 0; r < rows; ++r) {
            l.rowTops.push_back(y);
            y += sane(d ? d->heightForRow(*this, {s, r}) : std::nullopt, rowHeight_);
        }
        l.rowTops.push_back(y);
        l.footerHeight = sane(d ? d->heightForFooterInSection(*this, s) : std::nullopt, sectionFooterHeight);
        y += l.footerHeight;
        l.bottom = y;
        sections_.push_back(std::move(l));
    }
    setContentSize({bounds().width, y});
    // Needs the finished table: a selected path that no longer names a row is dropped.
    if (selected_ && !rectForRow(*selected_)) selected_.reset();
}

std::optional<Rect> TableView::rectForRow(IndexPath path) {
    prepareLayoutIfNeeded();
    if (path.section < 0 || path.section >= static_cast<int>(sections_.size())) return std::nullopt;
    const auto& tops = sections_[path.section].rowTops;
    // The last entry is the end mark, not a row: four tops mean rows 0 to 2.
    if (path.row() < 0 || path.row() + 1 >= static_cast<int>(tops.size())) return std::nullopt;
    return Rect{0, tops[path.row()], bounds().width, tops[path.row() + 1] - tops[path.row()]};
}

std::optional<IndexPath> TableView::indexPathForRowAtPoint(Point p) {
    prepareLayoutIfNeeded();
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const auto& tops = sections_[s].rowTops;
        // Skips sections without rows and points on a header or footer; only y counts, x is
        // ignored.
        if (tops.size() < 2 || p.y < tops.front() || p.y >= tops.back()) continue;
        // Finds the first top below the point, then steps back one. With tops 20, 64, 108, 152, a
        // y of 70 finds 108 at index 2, giving row 1; a y of exactly 64 also belongs to row 1.
        const auto it = std::upper_bound(tops.begin(), tops.end(), p.y);
        return IndexPath{s, static_cast<int>(it - tops.begin()) - 1};
    }
    return std::nullopt;
}

void TableView::layoutSubviews() {
    prepareLayoutIfNeeded();
    updateVisible();
    ScrollView::layoutSubviews();
}

void TableView::updateVisible() {
    // The data source and delegate are called during the pass; a nested pass would change visible_
    // while it is being walked.
    if (updating_) return;
    updating_ = true;
    const Rect visible = bounds();
    const double top = visible.y, bottom = visible.y + visible.height;
    const double cut = separatorThickness();
    for (auto it = visible_.begin(); it != visible_.end();) {
        auto rect = rectForRow(it->first);
        if (rect && rect->y < bottom && rect->y + rect->height > top) {
            it->second->setFrame({0, rect->y, visible.width, std::max(0.0, rect->height - cut)});
            ++it;
            continue;
        }
        // Path and cell are copied because the erase destroys the map entry. This loop runs before
        // new cells are requested, so those leaving can be dequeued for rows coming in.
        auto path = it->first;
        auto cell = it->second;
        it = visible_.erase(it);
        enqueue(path, cell);
    }
    auto source = dataSource_.lock();
    for (int s = 0; source && s < static_cast<int>(sections_.size()); ++s) {
        const SectionLayout& l = sections_[s];
        if (l.bottom <= top || l.top >= bottom || l.rowTops.size() < 2) continue;
        // The first row on screen, then on down.
        int r = std::max(0, static_cast<int>(std::upper_bound(l.rowTops.begin(), l.rowTops.end(), top) - l.rowTops.begin()) - 1);
        // When the visible top lies above the rows, the search gives -1 and the max makes it 0.
        // With tops 0, 44, 88, 132 and a visible top of 50, r starts at 1.
        for (; r + 1 < static_cast<int>(l.rowTops.size()) && l.rowTops[r] < bottom; ++r) {
            const IndexPath path{s, r};
            const double h = l.rowTops[r + 1] - l.rowTops[r];
            if (visible_.count(path) || l.rowTops[r] + h <= top) continue;
            // Cleared before each request so that a dequeue made for an earlier row isn't taken
            // for this one.
            lastDequeued_ = nullptr;
            auto cell = source->cellForRow(*this, path);
            // The row stays out of visible_, so the next pass asks for it again.
            if (!cell) continue;
            if (cell.get() != lastDequeued_) ++cellsSeen_;  // made by the data source, not reused
            cell->setFrame({0, l.rowTops[r], visible.width, std::max(0.0, h - cut)});
            // Restores the marks from the stored paths, since a cell may come from the queue with
            // them cleared.
            cell->setSelected(selected_ == path);
            cell->setHighlighted(highlighted_ == path);
            // Index 0 puts the cell behind the other subviews, headers and footers included.
            insertSubview(cell, 0);
            visible_[path] = cell;
        }
    }
    placeSupplementary(headers_, true, visible);
    placeSupplementary(footers_, false, visible);
    updating_ = false;
}

void TableView::placeSupplementary(std::map<int, std::shared_ptr<View>>& views, bool header, const Rect& visible) {
    auto* d = tableDelegate();
    const double top = visible.y, bottom = visible.y + visible.height;
    const bool floats = header ? allowsHeaderViewsToFloat() : allowsFooterViewsToFloat();
    std::map<int, std::shared_ptr<View>> kept;
    for (int s = 0; s < static_cast<int>(sections_.size()); ++s) {
        const SectionLayout& l = sections_[s];
        const double h = header ? l.headerHeight : l.footerHeight;
        double y = header ? l.top : l.bottom - l.footerHeight;
        // Follows the visible top but stops at the section's end. For a section from 0 to 300 with
        // a header of 20, a visible top of 100 puts it at 100, and 290 holds it at 280, so it
        // slides out with its section.
        if (floats && header) y = std::max(y, std::min(top, l.bottom - h));
        // The mirror case: with the same section and a footer of 20, a visible bottom of 200 puts
        // the footer at 180; it is held at or below the section's top.
        if (floats && !header) y = std::min(y, std::max(bottom - h, l.top));
        if (h <= 0 || y >= bottom || y + h <= top) continue;
        std::shared_ptr<View> view;
        // The delegate is asked only when no view is held for the section, so one view serves
        // while it stays on screen.
        if (auto it = views.find(s); it != views.end()) view = it->second;
        else if (d) view = header ? d->viewForHeaderInSection(*this, s) : d->viewForFooterInSection(*this, s);
        if (!view) continue;
        view->setFrame({0, y, visible.width, h});
        if (view->superview().get() != this) addSubview(view);
        bringSubviewToFront(view);  // over the rows that scroll under it
        kept[s] = view;
    }
    for (auto& [s, view] : views)
        if (!kept.count(s)) view->removeFromSuperview();
    // Views that went off screen are let go, not queued; the delegate is asked again when the
    // section returns.
    views = std::move(kept);
}

std::shared_ptr<View> TableView::headerView(int section) const {
    auto it = headers_.find(section);
    return it == headers_.end() ? nullptr : it->second;
}

void TableView::drawContent(Renderer& renderer, double alpha) {
    ScrollView::drawContent(renderer, alpha);
    if (separatorStyle_ == TableViewSeparatorStyle::None) return;
    for (const auto& [path, cell] : visible_) {
        const Rect f = cell->frame();
        // Fills the point that updateVisible cut from the cell: a row at 44 with a height of 44
        // has a cell 43 high and its line at 87.
        renderer.fillRect({0, f.y + f.height, f.width, 1}, separatorColor, alpha);
    }
}

std::vector<std::shared_ptr<TableViewCell>> TableView::visibleCells() const {
    std::vector<std::shared_ptr<TableViewCell>> cells;
    for (const auto& [path, cell] : visible_) cells.push_back(cell);
    return cells;
}

std::shared_ptr<TableViewCell> TableView::cellForRow(IndexPath path) const {
    auto it = visible_.find(path);
    return it == visible_.end() ? nullptr : it->second;
}

void TableView::scrollToRow(IndexPath path, ScrollPosition position, bool animated) {
    auto rect = rectForRow(path);
    if (!rect) return;
    const Rect b = bounds();
    Point offset = contentOffset();
    switch (position) {
        case ScrollPosition::Top: offset.y = rect->y; break;
        case ScrollPosition::CenteredVertically: offset.y = rect->y + rect->height / 2 - b.height / 2; break;
        case ScrollPosition::Bottom: offset.y = rect->y + rect->height - b.height; break;
        default:
            // Moves just enough to show the row. In a view 400 high at offset 0, a row from 440 to
            // 484 scrolls to 84; a row already in full view causes no move.
            if (rect->y < offset.y) offset.y = rect->y;
            else if (rect->y + rect->height > offset.y + b.height) offset.y = rect->y + rect->height - b.height;
    }
    // Rows near either end can't reach the wanted place without scrolling past the content, so the
    // offset stops at the limit.
    offset.y = std::clamp(offset.y, minimumContentOffset().y, maximumContentOffset().y);
    setContentOffset(offset, animated);
}

void TableView::selectRow(std::optional<IndexPath> path, bool animated, ScrollPosition position) {
    // Runs before the path is checked, so null or a path without a row just clears the old
    // selection.
    if (selected_ && selected_ != path) deselectRow(*selected_, false);
    if (!path || !rectForRow(*path)) return;
    selected_ = path;
    // A row off screen has no cell yet; updateVisible marks it when one is placed.
    if (auto cell = cellForRow(*path)) cell->setSelected(true);
    if (position != ScrollPosition::None) scrollToRow(*path, position, animated);
}

void TableView::deselectRow(IndexPath path, bool) {
    if (selected_ == path) selected_.reset();
    if (auto cell = cellForRow(path)) cell->setSelected(false);
}

void TableView::trackingTouchBegan(Point p) {
    if (!allowsSelection) return;
    auto path = indexPathForRowAtPoint(p);
    if (!path) return;
    // No answer from the delegate counts as yes. A refusal also prevents selection, because the
    // touch's end works from highlighted_.
    if (auto* d = tableDelegate(); d && !d->shouldHighlightRow(*this, *path).value_or(true)) return;
    highlighted_ = path;
    if (auto cell = cellForRow(*path)) cell->setHighlighted(true);
}

void TableView::unhighlight() {
    if (!highlighted_) return;
    if (auto cell = cellForRow(*highlighted_)) cell->setHighlighted(false);
    highlighted_.reset();
}

void TableView::trackingTouchBecameDrag() { unhighlight(); }
void TableView::trackingTouchCancelled() { unhighlight(); }

void TableView::trackingTouchEndedWithoutDrag(Point p) {
    // Copied because unhighlight clears it.
    const auto path = highlighted_;
    unhighlight();
    // The touch must end on the row where it began.
    if (!path || indexPathForRowAtPoint(p) != path) return;
    auto self = sharedAs<TableView>();  // the delegate may drop the view
    // Selected before the delegate hears of it, so indexPathForSelectedRow() already gives this
    // row there. Calling selectRow from code doesn't reach didSelectRow.
    selectRow(path, false, ScrollPosition::None);
    if (auto* d = tableDelegate()) d->didSelectRow(*this, *path);
}

}  // namespace platform::ui
