// The game's grid and list: configured cell classes, the outer delegate answering only what it
// implements, masked cells, the selection notice, the tutorial's class-wide switches over open
// dialogs, and the list's configuration, pressed rows and headers that scroll away.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Window.h"

using namespace gameuitest;
using platform::Rect;
using platform::Touch;
using platform::TouchPhase;
using platform::ui::IndexPath;
using platform::ui::View;

namespace {

// A cell named by its data source, as the tutorial names cells.
class NamedCell : public QVCollectionViewCell {
    // Makes the class known by its name, so the fixture can register it and the "NamedCell" string
    // in the grid's configuration can resolve to it.
    PLATFORM_CLASS(NamedCell)
public:
    static std::shared_ptr<NamedCell> create() { return makeConfigured<NamedCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    // Rewritten each time the data source hands the cell out, so a reused cell does not keep the
    // name of its previous item.
    std::string cellName;
    // Overrides the cell's own notion of its name. The class-wide disable switch is given "cell1"
    // as its exception and spares the cell that answers with that name.
    std::string name() const override { return cellName; }
};
PLATFORM_CLASS_IMPL(NamedCell, QVCollectionViewCell)

const char* kConfigurations = R"({
  "NamedCell": {
    "enabled": true,
    "backgroundImageView": {"_explicitType": "XKImageView", "name": "up", "frame": [0, 0, 50, 50]},
    "backgroundImageViewDown": {"_explicitType": "XKImageView", "name": "down", "frame": [0, 0, 50, 50]}
  },
  "Grid Menu": {
    "view": {"sizesToFit": false, "size": [480, 320], "subviews": [
      {"_explicitType": "QVCollectionView", "name": "grid", "frame": [0, 0, 200, 200],
       "collectionViewCells": ["NamedCell", "NoSuchCell", "QVButton", "XKCollectionViewCell"],
       "cellSize": [50, 50], "minimumInterimSpacing": 10, "minimumLineSpacingForSection": 10,
       "insetForSection": [5, 5, 5, 5], "contentInset": [1, 2, 3, 4], "alwaysBounceVertical": true}
    ]}
  },
  "QVTableView": {"rowHeight": 30, "separatorStyle": "singleLineEtched"}
})";

// Only what it cares about: the selection, and whether a cell of the grid was there.
class SelectionOnly : public XKCollectionViewDelegate {
public:
    std::vector<std::string> log;
    std::shared_ptr<QVCollectionView> grid;
    void collectionViewDidSelectItem(platform::ui::CollectionView& v, IndexPath p) override {
        // Records the selection state at the moment of the call, not only the item. "didSelect 3
        // (selected)" therefore proves that the delegate ran before the grid deselected the item.
        log.push_back("didSelect " + std::to_string(p.item) +
                      (v.indexPathsForSelectedItems().empty() ? " (deselected)" : " (selected)"));
    }
};

class Cells : public XKCollectionViewDataSource {
public:
    // Not owned, and dereferenced without a check in cellForItem, so it must be set before the
    // data source is attached and the first layout asks for cells.
    QVCollectionView* grid = nullptr;
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return 60; }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, IndexPath p) override {
        // Dequeues through the outer grid rather than the inner view passed in. The cast yields
        // null for a cell of another class, and that null is returned without naming anything.
        auto cell = std::dynamic_pointer_cast<NamedCell>(grid->dequeueReusableCellWithClass(NamedCell::staticClassInfo(), p));
        if (cell) cell->cellName = "cell" + std::to_string(p.item);
        return cell;
    }
};

// A grid that answers the delegate's questions itself and is its own outer delegate.
class SelfDelegatingGrid : public QVCollectionView {
public:
    using QVCollectionView::QVCollectionView;
    int selections = 0;
    void collectionViewDidSelectItem(platform::ui::CollectionView& v, IndexPath p) override {
        // Counts, then still runs the base handler, because the test also expects the selection
        // notice for the tapped cell and not just the count.
        ++selections;
        QVCollectionView::collectionViewDidSelectItem(v, p);
    }
};

// The id is the same for every touch, so an Ended event is matched to the Began event that came
// before it.
Touch touch(TouchPhase phase, double x, double y) {
    Touch t;
    t.id = 7, t.phase = phase, t.x = x, t.y = y;
    return t;
}

class CollectionAndTable : public GameUITest {
protected:
    // The base fixture comes first. The cell class is registered before any menu is built from the
    // configuration, and parent_ is put in a window so that layout and touches sent to the window
    // reach the views under it.
    void SetUp() override {
        GameUITest::SetUp();
        platform::ClassRegistry::shared().registerClass(NamedCell::staticClassInfo());
        configurations(kConfigurations);
        window_ = platform::ui::Window::create({480, 320});
        window_->addSubview(parent_);
        // Serves only as the observer's identity, which TearDown passes back to remove the
        // callback.
        notices_ = std::make_shared<platform::Object>();
        platform::NotificationCenter::defaultCenter().addObserver(
            notices_, kQVCollectionViewSelectionMade,
            [this](const platform::Notification& n) {
                // The notice's sender is the selected cell. Any other sender is logged as "?", so
                // it fails the comparison with the expected names instead of passing unnoticed.
                auto cell = std::dynamic_pointer_cast<NamedCell>(n.sender);
                noticed_.push_back(cell ? cell->cellName : "?");
            });
    }
    // The callback captures this, so it has to be removed before the fixture dies. The two
    // switches are class-wide and would carry over into later tests, so they are reset here, which
    // also covers a test that left early on a failed ASSERT.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(notices_.get());
        QVCollectionViewCell::setAllDisabled(false, std::nullopt);
        QVCollectionView::setScrollDisabledForAll(false);
        window_.reset();
        GameUITest::TearDown();
    }
    // Opens the grid menu and fills its grid.
    std::shared_ptr<QVCollectionView> openGrid() {
        // Order matters: the menu is shown and its animation run out, the data source gets its
        // grid pointer, and only then is it attached. The closing layout pass creates the cells
        // that the tests look up and tap. Returns null if the menu has no grid among its direct
        // subviews, which callers must check.
        menu_ = QVGenericMenu::createWithConfigurationName("Grid Menu");
        menu_->show();
        settleAnimations();
        std::shared_ptr<QVCollectionView> grid;
        for (const auto& v : menu_->view()->subviews())
            if (auto g = std::dynamic_pointer_cast<QVCollectionView>(v)) grid = g;
        if (!grid) return nullptr;
        cells_->grid = grid.get();
        grid->setDataSource(cells_);
        window_->layoutIfNeeded();
        return grid;
    }
    void settleAnimations() {
        // Five steps of 0.1 advance the clock by 0.5 in all, in small increments rather than one
        // jump.
        for (int i = 0; i < 5; ++i) advance(0.1);
    }
    // A tap at a point of the grid's content.
    void tap(const QVCollectionView& grid, double x, double y) {
        // Callers give content coordinates, the same space as the layout's item frames. Converting
        // them to window coordinates accounts for the grid's position, content inset and scroll
        // offset.
        const auto p = grid.collectionView()->convertToWindow({x, y});
        window_->handleTouchEvent({{touch(TouchPhase::Began, p.x, p.y)}, {touch(TouchPhase::Began, p.x, p.y)}, 0});
        window_->handleTouchEvent({{touch(TouchPhase::Ended, p.x, p.y)}, {touch(TouchPhase::Ended, p.x, p.y)}, 0});
    }
    // Looks in section 0 and returns null when the grid has no cell there or it is not a
    // NamedCell.
    std::shared_ptr<NamedCell> cell(const QVCollectionView& grid, int item) const {
        return std::dynamic_pointer_cast<NamedCell>(grid.cellForItemAtIndexPath({0, item}));
    }

    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<QVGenericMenu> menu_;
    std::shared_ptr<Cells> cells_ = std::make_shared<Cells>();
    std::shared_ptr<platform::Object> notices_;
    std::vector<std::string> noticed_;
};

TEST_F(CollectionAndTable, ConfiguredGridRegistersOnlyGameCellClassesAndAppliesItsKeys) {
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto inner = grid->collectionView();
    EXPECT_TRUE(inner->isRegistered("NamedCell"));
    // Three different reasons for refusal: a name with no class behind it, a class that is not a
    // cell, and the kit's own cell class rather than a game one.
    for (const char* refused : {"NoSuchCell", "QVButton", "XKCollectionViewCell"}) EXPECT_FALSE(inner->isRegistered(refused)) << refused;
    // Items are the configured size with the configured spacing and insets (the kit grid scrolls
    // horizontally, so lines are columns): 200 - 1 - 3 high holds three items per column.
    EXPECT_EQ(inner->collectionViewLayout()->frameForItem({0, 4}), (Rect{65, 65, 50, 50}));
    // Four different values, so swapped edges would show.
    EXPECT_EQ(inner->contentInset(), (platform::ui::EdgeInsets{1, 2, 3, 4}));
    EXPECT_TRUE(inner->alwaysBounceVertical());
    EXPECT_FALSE(inner->showsVerticalScrollIndicator());
    // An unknown direction name falls back to 0 instead of failing.
    EXPECT_EQ(XKCollectionViewFlowLayout::scrollDirectionForString("diagonal"), 0);
    EXPECT_EQ(XKCollectionViewFlowLayout::scrollDirectionForString("horizontal"), 1);
    // Cells come configured and enabled, the mask made for them and hidden.
    auto first = cell(*grid, 0);
    ASSERT_TRUE(first && first->disabledMaskImageView());
    EXPECT_TRUE(first->disabledMaskImageView()->isHidden());
    EXPECT_EQ(first->disabledMaskImageView()->frame(), (Rect{0, 0, 50, 50}));
    EXPECT_EQ(first->disabledMaskImageView().get(), first->subviews().back().get()) << "on top";
}

TEST_F(CollectionAndTable, DelegateAnsweringOnlySelectionGetsDefaultsDeselectionAndTheNotice) {
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto delegate = std::make_shared<SelectionOnly>();
    grid->setDelegate(delegate);
    EXPECT_EQ(grid->delegate(), delegate.get());
    // The second column starts at x = 5 + 50 + 10 = 65 and its first item at y = 5, so (70, 10)
    // lands in item 3, as each column holds three.
    tap(*grid, 70, 10);  // item 3: the second column's first
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"didSelect 3 (selected)"}));
    EXPECT_TRUE(grid->collectionView()->indexPathsForSelectedItems().empty()) << "deselected after the delegate";
    EXPECT_EQ(noticed_, (std::vector<std::string>{"cell3"}));

    // Turns off the automatic deselection, so item 0 stays selected after its tap and the log and
    // notices each grow to two entries.
    grid->keepItemSelected = true;
    tap(*grid, 10, 10);
    EXPECT_EQ(grid->collectionView()->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 0}}));

    // A disabled cell: pressed background while down, then no selection, call or notice.
    auto masked = cell(*grid, 1);
    masked->setEnabled(false);
    EXPECT_FALSE(masked->disabledMaskImageView()->isHidden());
    const auto p = grid->collectionView()->convertToWindow({10, 70});
    // Sends only the Began half of a tap, so the pressed look can be inspected before the finger
    // lifts.
    window_->handleTouchEvent({{touch(TouchPhase::Began, p.x, p.y)}, {touch(TouchPhase::Began, p.x, p.y)}, 0});
    EXPECT_TRUE(masked->backgroundImageView()->isHidden());
    EXPECT_FALSE(masked->backgroundImageViewDown()->isHidden());
    window_->handleTouchEvent({{touch(TouchPhase::Ended, p.x, p.y)}, {touch(TouchPhase::Ended, p.x, p.y)}, 0});
    EXPECT_FALSE(masked->backgroundImageView()->isHidden());
    // Still the two earlier taps, on items 3 and 0; the disabled cell added nothing.
    EXPECT_EQ(delegate->log.size(), 2u);
    EXPECT_EQ(noticed_.size(), 2u);
    // Pressing a disabled cell also leaves the earlier selection in place.
    EXPECT_EQ(grid->collectionView()->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 0}}));
}

TEST_F(CollectionAndTable, GridThatIsItsOwnDelegateIsNotCalledBack) {
    // Built directly rather than from the menu's configuration, so the cell class and item size
    // have to be set by hand before the data source is attached.
    auto grid = View::make<SelfDelegatingGrid>(Rect{0, 0, 200, 200});
    parent_->addSubview(grid);
    grid->registerClass(NamedCell::staticClassInfo(), "NamedCell");
    grid->cellSize = {50, 50};
    cells_->grid = grid.get();
    grid->setDataSource(cells_);
    // Shares ownership with the grid while pointing at its delegate side, so the outer delegate
    // and the grid are the same object.
    grid->setDelegate(std::shared_ptr<XKCollectionViewDelegate>(grid, grid.get()));
    window_->layoutIfNeeded();
    tap(*grid, 10, 10);
    EXPECT_EQ(grid->selections, 1);  // once, from the inner view, never again through the outer
    EXPECT_EQ(noticed_, (std::vector<std::string>{"cell0"}));
}

TEST_F(CollectionAndTable, TutorialSwitchesRefreshOpenDialogsAndRoundTrip) {
    auto grid = openGrid();
    ASSERT_TRUE(grid);
    auto delegate = std::make_shared<SelectionOnly>();
    grid->setDelegate(delegate);
    struct Case {
        bool disabled;
        std::optional<std::string> except;
        std::vector<bool> masked;  // cells 0, 1, 2
        std::vector<std::string> noticed;  // after tapping each of them
    };
    // The cases run in order on one open grid, and each call replaces the state left by the one
    // before. The last case must bring back cells that the second disabled entirely.
    const std::vector<Case> cases{
        {true, "cell1", {true, false, true}, {"cell1"}},
        {true, std::nullopt, {true, true, true}, {}},
        {false, std::nullopt, {false, false, false}, {"cell0", "cell1", "cell2"}},
    };
    for (const Case& c : cases) {
        QVCollectionViewCell::setAllDisabled(c.disabled, c.except);
        noticed_.clear();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(cell(*grid, i)->disabledMaskImageView()->isHidden(), !c.masked[i]) << i;
            // Taps at y = 10, 70 and 130 fall in the first column's items, which start at 5, 65
            // and 125.
            tap(*grid, 10, 10 + 60 * i);
        }
        EXPECT_EQ(noticed_, c.noticed) << c.except.value_or("-");
    }

    QVCollectionView::setScrollDisabledForAll(true);
    // The grid was already open when the switch changed, so this checks that existing grids are
    // updated, while the next line checks new ones.
    EXPECT_FALSE(grid->scrollEnabled());
    EXPECT_FALSE(QVCollectionView::create()->scrollEnabled()) << "made while the switch is on";
    QVCollectionView::setScrollDisabledForAll(false);
    EXPECT_TRUE(grid->scrollEnabled());
}

TEST_F(CollectionAndTable, TableTakesItsConfigurationPressesRowsAndLetsHeadersScrollAway) {
    auto table = QVTableView::create();
    EXPECT_EQ(table->rowHeight, 30);
    EXPECT_EQ(table->separatorStyle(), platform::ui::TableViewSeparatorStyle::SingleLineEtched);
    EXPECT_EQ(QVTableView::separatorStyleForString("singleLineEtched"), 2);
    // An unknown style name falls back to 0, as with the scroll direction.
    EXPECT_EQ(QVTableView::separatorStyleForString("dotted"), 0);
    EXPECT_FALSE(table->allowsHeaderViewsToFloat());
    EXPECT_FALSE(table->allowsFooterViewsToFloat());

    auto row = QVTableViewCell::create("row");
    row->awakeFromNib();  // the normal background
    // The row is not pressed at this point, so the pressed background must be hidden as soon as it
    // is set. Highlighting then swaps the two images and clearing it swaps them back.
    row->setBackgroundImageViewDown(XKImageView::create());
    EXPECT_TRUE(row->backgroundImageViewDown()->isHidden());
    row->setHighlighted(true);
    EXPECT_TRUE(row->backgroundImageView()->isHidden());
    EXPECT_FALSE(row->backgroundImageViewDown()->isHidden());
    row->setHighlighted(false);
    EXPECT_FALSE(row->backgroundImageView()->isHidden());
    EXPECT_TRUE(row->backgroundImageViewDown()->isHidden());
}

}  // namespace
