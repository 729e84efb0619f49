// Scrolling lists on a manual clock: drags past the slop, flings and bounces with their delegate
// calls in order, a child's touch taken over by a drag, the flow layout, cell reuse and selection
// of the grid, and the list's rows, floating headers and selection.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/MainLoop.h"
#include "platform/ui/UI.h"

using namespace platform;
using namespace platform::ui;

namespace {

// The previous position equals the current one, so the touch carries no movement of its own; a
// drag has to be worked out by comparing one event with the next.
Touch touch(std::uint64_t id, TouchPhase phase, double x, double y) {
    Touch t;
    t.id = id, t.phase = phase, t.x = t.previousX = x, t.y = t.previousY = y;
    return t;
}
TouchEvent event(const Touch& t) {
    TouchEvent e;
    e.changed = {t};
    e.all = {t};
    return e;
}

// Names every delegate call, with the offset at the time.
class Calls : public CollectionViewDelegate {
public:
    std::vector<std::string> log;
    // When set, it replaces the resting point the scroll view proposes at the end of a drag.
    std::optional<Point> newTarget;
    // Left empty, the choice is the grid's own, and it selects; false refuses the selection.
    std::optional<bool> select;
    void note(ScrollView& v, const std::string& what) {
        // The number of scroll calls depends on how many clock steps a motion takes. Merging
        // neighbours keeps the expected logs independent of that, while a scroll after a different
        // call is still logged anew.
        if (what == "scroll" && !log.empty() && log.back() == "scroll") return;  // runs of moves as one
        log.push_back(what);
        (void)v;
    }
    void scrollViewDidScroll(ScrollView& v) override { note(v, "scroll"); }
    void scrollViewWillBeginDragging(ScrollView& v) override { note(v, "willBeginDragging"); }
    // The target is both input and output: it arrives holding the proposed resting point, and what
    // is written there is where the content comes to rest. A positive velocity means a growing
    // offset, that is, a finger moving up.
    void scrollViewWillEndDragging(ScrollView& v, Point velocity, Point* target) override {
        note(v, velocity.y > 0 ? "willEndDragging+" : velocity.y < 0 ? "willEndDragging-" : "willEndDragging0");
        if (newTarget) *target = *newTarget;
    }
    void scrollViewDidEndDragging(ScrollView& v, bool decelerate) override {
        note(v, decelerate ? "didEndDragging decelerate" : "didEndDragging");
    }
    void scrollViewWillBeginDecelerating(ScrollView& v) override { note(v, "willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(ScrollView& v) override { note(v, "didEndDecelerating"); }
    void scrollViewDidEndScrollingAnimation(ScrollView& v) override { note(v, "didEndScrollingAnimation"); }
    std::optional<bool> collectionViewShouldSelectItem(CollectionView& v, IndexPath p) override {
        note(v, "shouldSelect " + std::to_string(p.item));
        return select;
    }
    void collectionViewDidSelectItem(CollectionView& v, IndexPath p) override { note(v, "didSelect " + std::to_string(p.item)); }
    void collectionViewDidHighlightItem(CollectionView& v, IndexPath p) override { note(v, "highlight " + std::to_string(p.item)); }
    void collectionViewDidUnhighlightItem(CollectionView& v, IndexPath p) override { note(v, "unhighlight " + std::to_string(p.item)); }
};

// Takes its touches and passes none on, as a button does.
class Grabber : public View {
public:
    using View::View;
    std::vector<std::string> log;
    void touchesBegan(const std::vector<Touch>&, const TouchEvent&) override { log.push_back("began"); }
    void touchesMoved(const std::vector<Touch>&, const TouchEvent&) override { log.push_back("moved"); }
    void touchesEnded(const std::vector<Touch>&, const TouchEvent&) override { log.push_back("ended"); }
    void touchesCancelled(const std::vector<Touch>&, const TouchEvent&) override { log.push_back("cancelled"); }
};

// Gives each test a window driven by one finger, with a manual clock behind the motion. Touch
// points are in window coordinates, while offsets and child frames are in the scroll view's
// content.
class Scrolling : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<ManualClock>();
        loop_ = std::make_shared<MainLoop>(clock_);
        MainLoop::setMain(loop_);
        window_ = Window::create({480, 320});
    }
    // The window and its views go first, then the loop runs what they left queued while it is
    // still the main loop.
    void TearDown() override {
        window_.reset();
        loop_->runUntilIdle();
        MainLoop::setMain(nullptr);
    }
    void advance(double seconds) {
        clock_->advance(seconds);
        loop_->runUntilIdle();
    }
    // Runs the motion on until it rests (a bounded number of clock steps).
    void settle() {
        // 400 steps of 1/60 s come to about 6.7 s. A motion that did not rest by then would fail
        // the checks that follow instead of hanging the test.
        for (int i = 0; i < 400; ++i) advance(1.0 / 60);
    }
    void down(double x, double y) { window_->handleTouchEvent(event(touch(1, TouchPhase::Began, x, y))); }
    // Time passes before each move, so speed follows from distance: 50 points in 0.02 s are 2,500
    // points a second.
    void move(double x, double y) {
        advance(0.02);
        window_->handleTouchEvent(event(touch(1, TouchPhase::Moved, x, y)));
    }
    void up(double x, double y) {
        advance(0.02);
        window_->handleTouchEvent(event(touch(1, TouchPhase::Ended, x, y)));
    }
    // A scroll view over most of the window, 1,000 points of content down.
    std::shared_ptr<ScrollView> tall() {
        auto v = ScrollView::create({40, 20, 200, 200});
        // With 1,000 points of content in a 200-point view, the largest resting offset is 800.
        v->setContentSize({200, 1000});
        window_->addSubview(v);
        v->setDelegate(calls_);
        return v;
    }

    std::shared_ptr<ManualClock> clock_;
    std::shared_ptr<MainLoop> loop_;
    std::shared_ptr<Window> window_;
    std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
};

TEST_F(Scrolling, FlingDragsPastTheSlopThenDeceleratesWithTheCallsInOrder) {
    auto v = tall();
    down(100, 200);
    move(100, 195);  // within the slop: nothing moves
    EXPECT_EQ(v->contentOffset().y, 0);
    EXPECT_TRUE(calls_->log.empty());
    move(100, 185);  // past it: the drag starts here, without jumping by the slop
    EXPECT_TRUE(v->isDragging());
    EXPECT_EQ(v->contentOffset().y, 0);
    move(100, 135);
    EXPECT_EQ(v->contentOffset().y, 50);
    EXPECT_FALSE(v->verticalIndicator()->isHidden());
    up(100, 85);
    // Taken after the release, so the later comparison shows movement made by the glide alone.
    const double released = v->contentOffset().y;
    EXPECT_TRUE(v->isDecelerating());
    advance(0.2);
    EXPECT_GT(v->contentOffset().y, released);
    settle();
    EXPECT_FALSE(v->isDecelerating());
    EXPECT_TRUE(v->verticalIndicator()->isHidden());
    // 50 points per 0.02 s is 2,500 points a second: it glides about 1,250 points, held at the end.
    EXPECT_EQ(v->contentOffset().y, 800);
    EXPECT_EQ(calls_->log, (std::vector<std::string>{"willBeginDragging", "scroll", "willEndDragging+",
                                                     "didEndDragging decelerate", "willBeginDecelerating", "scroll",
                                                     "didEndDecelerating"}));
}

TEST_F(Scrolling, DraggedPastAnEdgeItFollowsByHalfAndPullsBack) {
    auto v = tall();
    down(100, 100);
    move(100, 120);
    // The 20-point move before it only started the drag; these 40 points count by half beyond the
    // edge, giving -20.
    move(100, 160);  // 40 points down past the top
    EXPECT_EQ(v->contentOffset().y, -20);
    // Sent directly instead of through up(), so no time passes between the last move and the
    // release.
    window_->handleTouchEvent(event(touch(1, TouchPhase::Ended, 100, 160)));
    EXPECT_EQ(calls_->log.back(), "willBeginDecelerating");
    settle();
    EXPECT_EQ(v->contentOffset().y, 0);
    EXPECT_EQ(calls_->log.back(), "didEndDecelerating");

    // Without bouncing the content stops at the edge.
    v->setBounces(false);
    down(100, 100);
    move(100, 120);
    move(100, 160);
    EXPECT_EQ(v->contentOffset().y, 0);
}

TEST_F(Scrolling, TheDelegateMovesTheRestingPointAndAnimatedScrollsEndWithTheirCall) {
    auto v = tall();
    calls_->newTarget = Point{0, 300};
    down(100, 200);
    move(100, 180);
    move(100, 150);
    up(100, 150);
    settle();
    EXPECT_EQ(v->contentOffset().y, 300);

    calls_->log.clear();
    v->setContentOffset({0, 100}, true);
    // Long enough to have left 300, too short to have reached 100, so the offset must lie between
    // the two.
    advance(0.1);
    EXPECT_GT(v->contentOffset().y, 100);
    EXPECT_LT(v->contentOffset().y, 300);
    settle();
    EXPECT_EQ(v->contentOffset().y, 100);
    // A scroll started in code reports its own end call and none of the dragging or decelerating
    // ones.
    EXPECT_EQ(calls_->log, (std::vector<std::string>{"scroll", "didEndScrollingAnimation"}));
}

TEST_F(Scrolling, ADragTakesOverAChildsTouchAndATapLeavesIt) {
    auto v = tall();
    // Fills the top of the content, so it covers window y 20 to 80 and a touch at y 40 lands on
    // it.
    auto button = View::make<Grabber>(Rect{0, 0, 200, 60});
    v->addSubview(button);
    down(100, 40);
    up(100, 40);
    EXPECT_EQ(button->log, (std::vector<std::string>{"began", "ended"}));

    button->log.clear();
    down(100, 40);
    // Five points stay within the slop, so the button still gets this move. The next one makes 30
    // in total: the drag takes over and the button is sent a cancel instead of a move.
    move(100, 35);
    move(100, 10);
    EXPECT_EQ(button->log, (std::vector<std::string>{"began", "moved", "cancelled"}));
    EXPECT_TRUE(v->isDragging());
    move(100, 0);
    up(100, 0);
    EXPECT_EQ(button->log.size(), 3u);  // the rest of the touch belongs to the scroll view
    EXPECT_EQ(calls_->log.front(), "willBeginDragging");
    EXPECT_GT(v->contentOffset().y, 0);

    // Switched off, or along an axis it cannot scroll, the child keeps its touch.
    settle();
    // Brings the button back under the touch point after the glide.
    v->setContentOffset({0, 0});
    // The flag picks the reason. On false, scrolling is off and the finger moves vertically; on
    // true, scrolling is on but the finger moves sideways, where 200 points of content in a
    // 200-point view leave nothing to scroll.
    for (bool horizontal : {false, true}) {
        button->log.clear();
        v->setScrollEnabled(horizontal);
        down(100, 40);
        if (horizontal) move(160, 40); else move(100, 10);
        up(100, 10);
        EXPECT_EQ(button->log, (std::vector<std::string>{"began", "moved", "ended"})) << horizontal;
    }
}

// --- the grid ---

class Tile : public CollectionViewCell {
    // Provides the staticClassInfo that the tests hand to registerClass, from which the grid makes
    // cells by identifier.
    PLATFORM_CLASS(Tile)
public:
    static std::shared_ptr<Tile> create() { return make<Tile>(); }
    using CollectionViewCell::CollectionViewCell;
};
PLATFORM_CLASS_IMPL(Tile, CollectionViewCell)

// A cell that wants no background says so while it is being made, before anything owns it.
class PlainTile : public CollectionViewCell {
    PLATFORM_CLASS(PlainTile)
public:
    static std::shared_ptr<PlainTile> create() { return make<PlainTile>(); }
    explicit PlainTile(const Rect& frame = {}) : CollectionViewCell(frame) { setBackgroundView(nullptr); }
};
PLATFORM_CLASS_IMPL(PlainTile, CollectionViewCell)

class Items : public CollectionViewDataSource {
public:
    std::vector<int> counts{60};
    int numberOfSections(CollectionView&) override { return static_cast<int>(counts.size()); }
    // The index is not checked: the grid must ask only for sections below the count returned
    // above.
    int numberOfItemsInSection(CollectionView&, int s) override { return counts[s]; }
    std::shared_ptr<CollectionViewCell> cellForItem(CollectionView& v, IndexPath p) override {
        auto cell = v.dequeueReusableCell("Tile", p);
        // Set on every request, because a reused cell still carries the tag of the item it showed
        // before.
        if (cell) cell->setTag(p.item);
        return cell;
    }
};

class Metrics : public Calls {
public:
    // No value means the layout's own item size applies; just item 1 differs.
    std::optional<Size> collectionViewLayoutSizeForItem(CollectionView&, CollectionViewFlowLayout&, IndexPath p) override {
        if (p.item == 1) return Size{30, 70};
        return std::nullopt;
    }
    // The header has a height but no width, so it takes up 25 points in a vertical layout and
    // nothing in a horizontal one.
    std::optional<Size> collectionViewLayoutHeaderSize(CollectionView&, CollectionViewFlowLayout&, int s) override {
        return s == 1 ? Size{0, 25} : Size{};
    }
};

TEST(CollectionCells, ABackgroundDroppedWhileTheCellIsMadeLeavesNoEmptyViewBehind) {
    auto cell = PlainTile::create();
    ASSERT_EQ(cell->subviews().size(), 1u);
    EXPECT_EQ(cell->subviews()[0], cell->contentView());
    EXPECT_EQ(cell->contentView()->superview(), cell);
    // A later background goes under the content and is replaced cleanly.
    auto first = View::create(), second = View::create();
    cell->setBackgroundView(first);
    cell->setBackgroundView(second);
    ASSERT_EQ(cell->subviews().size(), 2u);
    // The first subview is drawn lowest, so index 0 puts the background beneath the content.
    EXPECT_EQ(cell->subviews()[0], second);
    EXPECT_FALSE(first->superview());
}

TEST_F(Scrolling, FlowLayoutPlacesItemsInLinesBothWays) {
    // Horizontal case: a column of 50 + 10 + 70 + 10 + 50 is exactly the 190 available, so three
    // items still fit. Item 1 is centred at 5 + (50 - 30) / 2 = 15, and the next column starts at
    // 65. Section 0 is 120 wide, which puts section 1's item at 125. An empty section still takes
    // its two insets, hence a content height of 10.
    struct Case {
        ScrollDirection direction;
        std::vector<int> counts;
        std::vector<std::vector<Rect>> frames;
        Size content;
    };
    // 200 x 200 view, 50 x 50 items, spacing 10 between items and lines, section inset 5 all round;
    // item 1 is 30 x 70 and sits in the middle of its line; section 1 has a 25-point header.
    const std::vector<Case> cases{
        {ScrollDirection::Vertical, {4, 1},
         {{{5, 15, 50, 50}, {65, 5, 30, 70}, {105, 15, 50, 50}, {5, 85, 50, 50}}, {{5, 170, 50, 50}}},
         {200, 225}},
        // Lines are columns here: item 1 is 70 along its column and 30 across it.
        {ScrollDirection::Horizontal, {4, 1},
         {{{5, 5, 50, 50}, {15, 65, 30, 70}, {5, 145, 50, 50}, {65, 5, 50, 50}}, {{125, 5, 50, 50}}},
         {180, 200}},
        {ScrollDirection::Vertical, {0}, {{}}, {200, 10}},
    };
    for (const Case& c : cases) {
        auto layout = CollectionViewFlowLayout::create();
        layout->scrollDirection = c.direction;
        layout->sectionInset = {5, 5, 5, 5};
        auto grid = CollectionView::create({0, 0, 200, 200}, layout);
        auto items = std::make_shared<Items>();
        items->counts = c.counts;
        auto metrics = std::make_shared<Metrics>();
        grid->setDelegate(metrics);
        grid->setDataSource(items);
        // Called directly because this grid is in no window, so no layout pass is run for it.
        layout->prepare(*grid);
        EXPECT_EQ(layout->itemFrames().size(), c.frames.size());
        // Bounded by both sizes: a wrong section count has already been reported above and must
        // not turn into a read past the end.
        for (std::size_t s = 0; s < c.frames.size() && s < layout->itemFrames().size(); ++s)
            EXPECT_EQ(layout->itemFrames()[s], c.frames[s]) << static_cast<int>(c.direction) << " section " << s;
        EXPECT_EQ(layout->contentSize(), c.content);
    }
}

TEST_F(Scrolling, GridKeepsOnlyVisibleCellsAliveAndReusesThem) {
    auto layout = CollectionViewFlowLayout::create();
    auto grid = CollectionView::create({0, 0, 200, 200}, layout);
    window_->addSubview(grid);
    auto items = std::make_shared<Items>();
    grid->registerClass(Tile::staticClassInfo(), "Tile");
    grid->registerClass(View::staticClassInfo(), "Plain");  // not a cell: nothing registered
    EXPECT_FALSE(grid->isRegistered("Plain"));
    EXPECT_EQ(grid->dequeueReusableCell("Plain", {}), nullptr);
    grid->setDataSource(items);
    window_->layoutIfNeeded();
    // Three items of 50 with 10 between fit a line of 200; lines 60 apart: 4 lines show.
    EXPECT_EQ(grid->visibleCells().size(), 12u);
    // 60 items in threes make 20 lines; the last has no spacing after it.
    EXPECT_EQ(grid->contentSize().height, 20 * 60 - 10);
    const std::size_t first = grid->cellsCreated();
    for (double y = 0; y <= 1000; y += 50) {
        grid->setContentOffset({0, y});
        window_->layoutIfNeeded();
        EXPECT_LE(grid->visibleCells().size(), 15u);
    }
    // Allows one more line of three beyond the first twelve, enough for the fifth line; the rest
    // of the scroll must run on reused cells.
    EXPECT_LE(grid->cellsCreated(), first + 3);
    auto last = grid->cellForItem({0, 59});
    ASSERT_TRUE(last);
    // Shows that the cell was filled again for its new item.
    EXPECT_EQ(last->tag(), 59);
    EXPECT_EQ(grid->indexPathForCell(*last), (IndexPath{0, 59}));
    EXPECT_EQ(grid->cellForItem({0, 0}), nullptr);

    // Scrolling to an item puts it in view; a reload asks for the cells again.
    grid->scrollToItem({0, 3}, ScrollPosition::Top, false);
    // Item 3 opens the second line, which starts at 60.
    EXPECT_EQ(grid->contentOffset().y, 60);
    window_->layoutIfNeeded();
    items->counts = {2};
    grid->reloadData();
    window_->layoutIfNeeded();
    // The offset stays at 60 after the reload, while the two remaining items end at 50.
    EXPECT_EQ(grid->visibleCells().size(), 0u);  // the offset is beyond the two left
    grid->setContentOffset({0, 0});
    window_->layoutIfNeeded();
    EXPECT_EQ(grid->visibleCells().size(), 2u);
}

TEST_F(Scrolling, GridTapsHighlightWhileDownAndSelectOnRelease) {
    auto grid = CollectionView::create({0, 0, 200, 200}, CollectionViewFlowLayout::create());
    window_->addSubview(grid);
    auto items = std::make_shared<Items>();
    grid->registerClass(Tile::staticClassInfo(), "Tile");
    grid->setDataSource(items);
    grid->setDelegate(calls_);
    window_->layoutIfNeeded();

    down(85, 25);  // item 1
    EXPECT_TRUE(grid->cellForItem({0, 1})->isHighlighted());
    up(85, 25);
    EXPECT_FALSE(grid->cellForItem({0, 1})->isHighlighted());
    EXPECT_TRUE(grid->cellForItem({0, 1})->isSelected());
    // The highlight is taken off before the delegate is asked about the selection.
    EXPECT_EQ(calls_->log, (std::vector<std::string>{"highlight 1", "unhighlight 1", "shouldSelect 1", "didSelect 1"}));

    // A refused selection leaves the old one; a drag unhighlights without selecting.
    calls_->log.clear();
    calls_->select = false;
    down(25, 25);
    up(25, 25);
    // Item 0 was refused, so item 1 from the first tap is still the selected one.
    EXPECT_EQ(grid->indexPathsForSelectedItems(), (std::vector<IndexPath>{{0, 1}}));
    calls_->log.clear();
    calls_->select.reset();
    // Item 3 lies at x 0 to 50, y 60 to 110. The 25-point move starts a drag, so the highlight
    // goes and no selection is asked for. The log stops at the start of the glide because the
    // clock is not run any further.
    down(25, 85);
    move(25, 60);
    up(25, 40);
    EXPECT_EQ(calls_->log, (std::vector<std::string>{"highlight 3", "unhighlight 3", "willBeginDragging", "scroll",
                                                     "willEndDragging+", "didEndDragging decelerate",
                                                     "willBeginDecelerating"}));
}

// --- the list ---

class Rows : public TableViewDataSource, public TableViewDelegate {
public:
    int rows = 100;
    std::vector<std::string> selected;
    int numberOfSections(TableView&) override { return 2; }
    int numberOfRowsInSection(TableView&, int) override { return rows; }
    std::shared_ptr<TableViewCell> cellForRow(TableView& t, IndexPath p) override {
        auto cell = t.dequeueReusableCell("row");
        // The list returns null when it has no spare cell, so the data source creates one, under
        // the same identifier so that it can be reused later.
        if (!cell) cell = TableViewCell::create(TableViewCellStyle::Default, "row");
        // Section and row in one number: row 99 of section 1 becomes 1099. This stays unique while
        // a section has at most 1,000 rows.
        cell->setTag(p.section * 1000 + p.row());
        return cell;
    }
    std::optional<double> heightForHeaderInSection(TableView&, int) override { return 20.0; }
    std::shared_ptr<View> viewForHeaderInSection(TableView&, int s) override {
        auto v = View::create();
        v->setTag(-1 - s);
        return v;
    }
    void didSelectRow(TableView&, IndexPath p) override {
        selected.push_back(std::to_string(p.section) + "/" + std::to_string(p.row()));
    }
};

class PlainHeaders : public TableView {
public:
    using TableView::TableView;
    bool allowsHeaderViewsToFloat() const override { return false; }
};

TEST_F(Scrolling, ListReusesRowsFloatsHeadersUnlessToldAndSelectsByTap) {
    for (bool floating : {true, false}) {
        // Both kinds run through the same checks; they differ in whether the header stays pinned
        // once the list is scrolled.
        auto table = floating ? TableView::create({0, 0, 200, 200}) : View::make<PlainHeaders>(Rect{0, 0, 200, 200});
        window_->addSubview(table);
        auto rows = std::make_shared<Rows>();
        table->setRowHeight(40);
        // Shares ownership with rows but points at its delegate base, so the delegate lives
        // exactly as long as the one Rows object.
        table->setDelegate(std::shared_ptr<TableViewDelegate>(rows, rows.get()));
        table->setDataSource(rows);
        window_->layoutIfNeeded();
        EXPECT_EQ(table->contentSize().height, 2 * (20 + 100 * 40));
        // Rows start at 20, 60, 100, 140 and 180; the fifth shows only its upper 20 points.
        EXPECT_EQ(table->visibleCells().size(), 5u);  // 20 of header and 180 of rows
        EXPECT_EQ(table->cellForRow({0, 0})->frame(), (Rect{0, 20, 200, 39}));  // a line under it
        // A tap selects its row.
        down(50, 70);
        up(50, 70);
        EXPECT_EQ(rows->selected, (std::vector<std::string>{"0/1"}));
        EXPECT_TRUE(table->cellForRow({0, 1})->isSelected());

        // Section 0 reaches down to 4,020, so at 1,000 its rows fill the view while its header's
        // own place, at the very top, is out of sight.
        table->setContentOffset({0, 1000});
        window_->layoutIfNeeded();
        auto header = table->headerView(0);
        if (floating) {
            ASSERT_TRUE(header);
            EXPECT_EQ(header->frame().y, 1000);  // pinned to the top
        } else {
            EXPECT_EQ(header, nullptr);  // scrolled away with its rows
        }
        // 37 does not divide the 40-point row height, so rows cross the edges at ever different
        // positions, and the run passes from one section into the other.
        for (double y = 1000; y < 8000; y += 37) {
            table->setContentOffset({0, y});
            window_->layoutIfNeeded();
        }
        // At most six rows of 40 can touch a 200-point view, so the limit leaves one to spare for
        // thousands of points of scrolling.
        EXPECT_LE(table->cellsSeen(), 7u);
        EXPECT_EQ(table->cellForRow({1, 99})->tag(), 1099);
        // Otherwise the first table would still be in the window, at the same place, when the
        // second round taps.
        table->removeFromSuperview();
    }
}

}  // namespace
