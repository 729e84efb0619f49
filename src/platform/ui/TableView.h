#pragma once
// A plain list: sections of rows one under another, each section with an optional header and
// footer view. Only the visible rows have cells; the others wait in reuse queues keyed by string.
// Headers stay pinned at the top (footers at the bottom) while their section is on screen, unless
// a subclass says they scroll with their rows. A separator line is drawn under each row.
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"
#include "platform/ui/TableViewCell.h"

namespace platform::ui {

class TableView;

enum class TableViewSeparatorStyle { None = 0, SingleLine = 1, SingleLineEtched = 2 };

class TableViewDelegate : public ScrollViewDelegate {
public:
    virtual std::optional<double> heightForRow(TableView&, IndexPath) { return std::nullopt; }
    virtual std::optional<double> heightForHeaderInSection(TableView&, int) { return std::nullopt; }
    virtual std::optional<double> heightForFooterInSection(TableView&, int) { return std::nullopt; }
    virtual std::shared_ptr<View> viewForHeaderInSection(TableView&, int) { return nullptr; }
    virtual std::shared_ptr<View> viewForFooterInSection(TableView&, int) { return nullptr; }
    virtual std::optional<bool> shouldHighlightRow(TableView&, IndexPath) { return std::nullopt; }
    virtual void didSelectRow(TableView&, IndexPath) {}
    virtual void didDeselectRow(TableView&, IndexPath) {}
    virtual void didEndDisplayingCell(TableView&, TableViewCell&, IndexPath) {}
};

class TableViewDataSource {
public:
    virtual ~TableViewDataSource() = default;
    virtual int numberOfSections(TableView&) { return 1; }
    virtual int numberOfRowsInSection(TableView&, int section) = 0;
    // Usually a dequeued cell, else a new one; null leaves the row empty.
    virtual std::shared_ptr<TableViewCell> cellForRow(TableView&, IndexPath) = 0;
};

class TableView : public ScrollView {
    PLATFORM_CLASS(TableView)
public:
    static std::shared_ptr<TableView> create(const Rect& frame = {}) { return make<TableView>(frame); }
    explicit TableView(const Rect& frame = {});

    // Held weakly (see ScrollView for delegates).
    void setDataSource(const std::shared_ptr<TableViewDataSource>& source);
    TableViewDataSource* dataSource() const { return dataSource_.lock().get(); }
    TableViewDelegate* tableDelegate() const { return dynamic_cast<TableViewDelegate*>(delegate()); }

    // Used when the delegate answers no height.
    double rowHeight() const { return rowHeight_; }
    void setRowHeight(double height);
    double sectionHeaderHeight = 0, sectionFooterHeight = 0;
    TableViewSeparatorStyle separatorStyle() const { return separatorStyle_; }
    void setSeparatorStyle(TableViewSeparatorStyle style);
    Color separatorColor{0.88, 0.88, 0.88, 1};
    bool allowsSelection = true;

    // Whether section headers (footers) stay pinned while their section is on screen.
    virtual bool allowsHeaderViewsToFloat() const { return true; }
    virtual bool allowsFooterViewsToFloat() const { return true; }

    // A queued cell of that identifier, or null: the caller then makes one.
    std::shared_ptr<TableViewCell> dequeueReusableCell(const std::string& reuseIdentifier);

    int numberOfSections();
    int numberOfRowsInSection(int section);
    void reloadData();
    std::vector<std::shared_ptr<TableViewCell>> visibleCells() const;
    std::shared_ptr<TableViewCell> cellForRow(IndexPath path) const;
    std::optional<IndexPath> indexPathForRowAtPoint(Point p);
    std::optional<Rect> rectForRow(IndexPath path);
    // The header view on screen for a section, or null.
    std::shared_ptr<View> headerView(int section) const;

    void scrollToRow(IndexPath path, ScrollPosition position, bool animated);
    void selectRow(std::optional<IndexPath> path, bool animated, ScrollPosition position);
    void deselectRow(IndexPath path, bool animated);
    std::optional<IndexPath> indexPathForSelectedRow() const { return selected_; }

    // Cells the data source made rather than took from the queue, for checks.
    std::size_t cellsSeen() const { return cellsSeen_; }

    void layoutSubviews() override;

protected:
    void frameOrTransformDidChange(Size oldSize, bool transformChanged) override;
    void trackingTouchBegan(Point p) override;
    void trackingTouchBecameDrag() override;
    void trackingTouchEndedWithoutDrag(Point p) override;
    void trackingTouchCancelled() override;
    void drawContent(Renderer& renderer, double alpha) override;

private:
    struct SectionLayout {
        double top = 0, headerHeight = 0, rowsTop = 0, footerHeight = 0, bottom = 0;
        std::vector<double> rowTops;  // one past the last row: the rows' end
    };
    void prepareLayoutIfNeeded();
    void updateVisible();
    void placeSupplementary(std::map<int, std::shared_ptr<View>>& views, bool header, const Rect& visible);
    void enqueue(IndexPath path, const std::shared_ptr<TableViewCell>& cell);
    void unhighlight();
    double separatorThickness() const { return separatorStyle_ == TableViewSeparatorStyle::None ? 0 : 1; }

    std::weak_ptr<TableViewDataSource> dataSource_;
    double rowHeight_ = 44;
    TableViewSeparatorStyle separatorStyle_ = TableViewSeparatorStyle::SingleLine;
    std::vector<SectionLayout> sections_;
    bool layoutValid_ = false;
    bool updating_ = false;
    std::map<std::string, std::vector<std::shared_ptr<TableViewCell>>> queues_;
    std::map<IndexPath, std::shared_ptr<TableViewCell>> visible_;
    std::map<int, std::shared_ptr<View>> headers_, footers_;
    std::optional<IndexPath> selected_, highlighted_;
    std::size_t cellsSeen_ = 0;
    const TableViewCell* lastDequeued_ = nullptr;
};

}  // namespace platform::ui
