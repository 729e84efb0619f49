// The widget sample menu end to end: the client's window (headless), its GL context and the main
// loop on a manual clock in process; the menu made from the bundle's configuration; touches and
// typing injected as SDL events through the window's input; state and pixels checked per frame.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <SDL.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVSlider.h"
#include "kit/ui/XKButtonBar.h"
#include "game/ui/QVTableView.h"
#include "game/ui/QVTextField.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/Window.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"

using namespace gameuitest;
using platform::ui::IndexPath;
using platform::ui::View;

namespace {

using RGBA = std::array<int, 4>;

// The tutorial names cells: the sample's cells by their item.
class SampleCell : public QVCollectionViewCell {
    // Pairs with PLATFORM_CLASS_IMPL below. The class info it gives is what the registry and the
    // grid are handed in SetUp, and what cellForItem asks for when it takes a cell.
    PLATFORM_CLASS(SampleCell)
public:
    static std::shared_ptr<SampleCell> create() { return makeConfigured<SampleCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    // Written anew each time a cell is handed out, since a reused cell would otherwise keep the
    // name of its former item. setAllDisabled picks out its one exception by this name.
    std::string cellName;
    std::string name() const override { return cellName; }
};
PLATFORM_CLASS_IMPL(SampleCell, QVCollectionViewCell)

// 60 cells (from item 30 on with a blue mark) and 1,000 rows; the scroll calls it hears.
class SampleData : public XKCollectionViewDataSource, public XKCollectionViewDelegate,
                   public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
public:
    // Borrowed from the fixture, which owns the grid. It must be set before the grid gets this
    // object as its data source, because cellForItem uses it without a check.
    QVCollectionView* grid = nullptr;
    // Holds each run of equal calls once; see note.
    std::vector<std::string> scrollCalls;
    std::vector<std::string> selected;
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return 60; }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView&, IndexPath p) override {
        // The class must have been registered with the grid before. If what comes back is not a
        // SampleCell, the answer is null.
        auto cell = std::dynamic_pointer_cast<SampleCell>(grid->dequeueReusableCellWithClass(SampleCell::staticClassInfo(), p));
        if (!cell) return nullptr;
        cell->cellName = "cell" + std::to_string(p.item);
        // A 40-point mark in the corner, over the cell's background.
        if (cell->contentView()->subviews().empty()) cell->contentView()->addSubview(View::create({0, 0, 40, 40}));
        // The colour is set on every call, not just when the mark is made. A cell that served item
        // 35 and then comes back for item 5 would otherwise still be blue. The mark itself is
        // added once, while the content view is empty, so marks don't pile up on reuse.
        cell->contentView()->subviews().front()->setBackgroundColor(p.item >= 30 ? platform::Color{0, 0, 1, 1}
                                                                                 : platform::Color{0, 0, 0, 0});
        return cell;
    }
    void collectionViewDidSelectItem(platform::ui::CollectionView&, IndexPath p) override {
        selected.push_back("cell" + std::to_string(p.item));
    }
    // Drops a call equal to the one just before it. A drag sends as many didScroll calls as there
    // are moves, and folding them keeps the expected list independent of the number of frames. A
    // didScroll after some other call is written down again.
    void note(const char* what) {
        if (!scrollCalls.empty() && scrollCalls.back() == what) return;
        scrollCalls.push_back(what);
    }
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { note("willBeginDragging"); }
    void scrollViewDidScroll(platform::ui::ScrollView&) override { note("didScroll"); }
    void scrollViewDidEndDragging(platform::ui::ScrollView&, bool d) override { note(d ? "didEndDragging decelerate" : "didEndDragging"); }
    void scrollViewWillBeginDecelerating(platform::ui::ScrollView&) override { note("willBeginDecelerating"); }
    void scrollViewDidEndDecelerating(platform::ui::ScrollView&) override { note("didEndDecelerating"); }

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return 1000; }
    // The cast holds because this object is given to the fixture's QVTableView and to no other
    // table. Rows get the height the table was configured with.
    std::optional<double> heightForRow(platform::ui::TableView& t, IndexPath) override { return static_cast<QVTableView&>(t).rowHeight; }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& t, IndexPath p) override {
        // Takes a used cell if there is one and makes a new one if not, which is what the test's
        // limit on cellsSeen relies on. The tag is set either way, as a reused cell carries the
        // tag of its old row.
        auto cell = t.dequeueReusableCell("row");
        if (!cell) cell = QVTableViewCell::create("row");
        cell->setTag(p.row());
        return cell;
    }
};

// Approves typing but for one character.
class Veto : public platform::Object, public QVTextFieldDelegate {
public:
    std::optional<bool> textFieldShouldBeginEditing(platform::ui::TextField&) override { return true; }
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange,
                                                        const std::string& s) override {
        // Compares the whole inserted string, so "#" by itself is refused, while a longer string
        // that contains it would pass.
        return s != "#";
    }
};

// Puts the real parts together: SDL events go into window_, which turns them into touches for ui_,
// which finds the view under them in the menu. Time moves only when a test calls advance. For
// pixels, frame draws the views and keeps a copy that at and count read.
class WidgetSampleMenu : public GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        // The cell class and the device are set before the menu is made, so that its widgets are
        // built with both in place.
        platform::ClassRegistry::shared().registerClass(SampleCell::staticClassInfo());
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Tablet, 1));
        auto bundled = XKConfigurationIndex::createWithEncryptedIndexFile(std::filesystem::path(qvtest::binaryDir()) / "bundle" /
                                                                          XKConfigurationIndex::kFolder / "ConfigIndex.jsonc");
        // A fatal failure in SetUp skips the test body, but TearDown still runs, so the members
        // may be empty there.
        ASSERT_TRUE(bundled);
        XKConfigurationIndex::setSharedIndex(bundled);
        platform::WindowOptions options;
        options.device = platform::Device::current();
        options.headless = true;
        platform::Error error;
        window_ = platform::Window::create(options, *env.loop, &error);
        ASSERT_TRUE(window_) << error.localizedDescription();
        ui_ = platform::ui::Window::create(window_->interfaceSize(), 1);
        ui_->makeKeyWindow();
        // The handler reads ui_ when a touch comes, so events may be sent only while ui_ is set.
        window_->setTouchHandler([this](const platform::TouchEvent& e) { ui_->handleTouchEvent(e); });
        parent_->setFrameDirect({0, 0, window_->interfaceSize().width, window_->interfaceSize().height});
        ui_->addSubview(parent_);
        // A plain object that serves as the handle for taking the callback away again in TearDown.
        observer_ = std::make_shared<platform::Object>();
        platform::NotificationCenter::defaultCenter().addObserver(observer_, kQVCollectionViewSelectionMade,
                                                                  [this](const platform::Notification& n) {
                                                                      auto cell = std::dynamic_pointer_cast<SampleCell>(n.sender);
                                                                      // A notice from any other kind of sender is kept as
                                                                      // "?", so it spoils the comparison and doesn't go
                                                                      // unseen.
                                                                      notices_.push_back(cell ? cell->cellName : "?");
                                                                  });

        menu_ = QVGenericMenu::createWithConfigurationName("WidgetSampleMenu");
        menu_->show();
        for (int i = 0; i < 10; ++i) advance(0.1);  // the did-show animation
        grid_ = find<QVCollectionView>("grid");
        // The empty name matches any name, so this is the first table found in the menu.
        table_ = find<QVTableView>("");
        field_ = find<QVTextField>("field");
        ASSERT_TRUE(grid_ && table_ && field_);
        // The order matters from here on: the data source needs its grid pointer and the grid
        // needs the cell class before setDataSource, after which cells can be asked for.
        data_->grid = grid_.get();
        grid_->registerClass(SampleCell::staticClassInfo(), "SampleCell");
        grid_->setDataSource(data_);
        grid_->setDelegate(data_);
        // This form of shared_ptr shares ownership with data_ but points at its TableViewDelegate
        // part, which says outright which of the object's several bases is meant.
        table_->setDelegate(std::shared_ptr<platform::ui::TableViewDelegate>(data_, data_.get()));
        table_->setDataSource(data_);
    }
    void TearDown() override {
        // The callback captures the fixture, so it has to be gone before the fixture is.
        platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
        // Clears the switch and its exception, both static, which the grid test leaves on.
        QVCollectionViewCell::setAllDisabled(false, std::nullopt);
        platform::ui::Keyboard::shared().reset();
        QVKeyboardObserver::sharedInstance()->reset();
        // The widgets are let go first, then the UI window, and the platform window last, since
        // its context is the one they are drawn with.
        menu_.reset();
        grid_.reset();
        table_.reset();
        field_.reset();
        ui_.reset();
        window_.reset();
        GameUITest::TearDown();
    }

    // Searches below the menu's view; the view itself is not a candidate.
    template <class T>
    std::shared_ptr<T> find(const std::string& name) const { return findIn<T>(name, *menu_->view()); }
    template <class T>
    std::shared_ptr<T> findIn(const std::string& name, const View& in) const {
        // Goes depth first and returns the first match, looking at a view before its children. A
        // view of the right type that is no XKView has no name to compare and is taken as it is.
        // One with another name is passed over, but its children are still searched. The result is
        // null when nothing fits.
        for (const auto& v : in.subviews()) {
            if (auto t = std::dynamic_pointer_cast<T>(v)) {
                auto kit = std::dynamic_pointer_cast<XKView>(v);
                if (!kit || kit->name() == name || name.empty()) return t;
            }
            if (auto deeper = findIn<T>(name, *v)) return deeper;
        }
        return nullptr;
    }

    // The context must be current before the GL calls. The pixels are a snapshot, so a test has to
    // call this again after a change before it counts colours.
    void frame() {
        window_->makeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui_->draw(window_->context());
        pixels_ = window_->readPixels();
    }
    RGBA at(double x, double y) const {
        // Rows follow one another with four bytes to a pixel. In a drawable 1024 wide, the point
        // (10, 2) starts at byte (2 * 1024 + 10) * 4 = 8232. Fractions are cut off, and the point
        // must lie inside the drawable.
        const int w = window_->drawableWidth();
        const std::size_t i = (std::size_t(y) * w + std::size_t(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    // Pixels of a colour within a window rectangle, sampled every other point.
    int count(const platform::Rect& r, const RGBA& colour) const {
        // Every other point in both directions gives a quarter of the pixels, so a 40 by 40 area
        // has 400 samples at most. Each colour part may be off by up to 7, and alpha is ignored.
        int n = 0;
        for (double y = r.y; y < r.y + r.height; y += 2)
            for (double x = r.x; x < r.x + r.width; x += 2) {
                const RGBA p = at(x, y);
                if (std::abs(p[0] - colour[0]) < 8 && std::abs(p[1] - colour[1]) < 8 && std::abs(p[2] - colour[2]) < 8) ++n;
            }
        return n;
    }
    void mouse(Uint32 type, platform::ui::Point p) {
        SDL_Event e{};
        e.type = type;
        // SDL keeps motion and button data in different members of the event, so the position has
        // to go into the one that fits the type. The left button is marked as held during a move,
        // which makes it a drag.
        if (type == SDL_MOUSEMOTION) {
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = int(p.x), e.motion.y = int(p.y);
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(p.x), e.button.y = int(p.y);
        }
        window_->handleEvent(e);
        env.loop->runUntilIdle();
    }
    void tap(platform::ui::Point p) {
        mouse(SDL_MOUSEBUTTONDOWN, p);
        mouse(SDL_MOUSEBUTTONUP, p);
    }
    // A content point of the grid in the window.
    platform::ui::Point gridPoint(double x, double y) const { return grid_->collectionView()->convertToWindow({x, y}); }
    platform::Rect gridRect() const {
        // Measured from the outer widget and not from its scrolling content, so the rectangle
        // stays valid after the grid has scrolled.
        const auto o = grid_->convertToWindow({0, 0});
        return {o.x, o.y, grid_->bounds().width, grid_->bounds().height};
    }

    std::unique_ptr<platform::Window> window_;
    std::shared_ptr<platform::ui::Window> ui_;
    std::shared_ptr<QVGenericMenu> menu_;
    std::shared_ptr<QVCollectionView> grid_;
    std::shared_ptr<QVTableView> table_;
    std::shared_ptr<QVTextField> field_;
    std::shared_ptr<SampleData> data_ = std::make_shared<SampleData>();
    std::shared_ptr<platform::Object> observer_;
    std::vector<std::string> notices_;
    std::vector<std::uint8_t> pixels_;
};

// kMark is the opaque blue that SampleData paints from item 30 on. The other two are the
// backgrounds expected of a cell at rest and of one held down.
const RGBA kCell{48, 176, 59, 255}, kPressed{204, 51, 51, 255}, kMark{0, 0, 255, 255};

TEST_F(WidgetSampleMenu, GridDragsDeceleratesAndSelects) {
    frame();
    const platform::Rect area = gridRect();
    EXPECT_GT(count(area, kCell), 500);
    EXPECT_EQ(count(area, kMark), 0) << "the marked cells start out of sight";

    // A drag to the left past the slop, released moving: the grid glides on and stops.
    mouse(SDL_MOUSEBUTTONDOWN, gridPoint(400, 150));
    // Time advances before each move, so the finger has a speed: 40 points in 0.02 seconds is
    // 2,000 points a second. The window position is worked out again at every step, and as the
    // content scrolls along, the finger gets further left than the steps alone would take it. No
    // time passes between the last move and the release, so the speed is not lost.
    for (double x = 380; x >= 100; x -= 40) {
        advance(0.02);
        mouse(SDL_MOUSEMOTION, gridPoint(x, 150));
    }
    mouse(SDL_MOUSEBUTTONUP, gridPoint(100, 150));
    const double released = grid_->collectionView()->contentOffset().x;
    EXPECT_TRUE(grid_->collectionView()->isDecelerating());
    // At most 300 steps of a thirtieth of a second, or ten seconds. A glide that doesn't end then
    // fails the checks below and doesn't hang the test.
    for (int i = 0; i < 300 && grid_->collectionView()->isDecelerating(); ++i) advance(1.0 / 30);
    EXPECT_GT(grid_->collectionView()->contentOffset().x, released);
    // didScroll stands here twice because other calls come between the drag and the glide.
    EXPECT_EQ(data_->scrollCalls, (std::vector<std::string>{"willBeginDragging", "didScroll", "didEndDragging decelerate",
                                                            "willBeginDecelerating", "didScroll", "didEndDecelerating"}));
    frame();
    EXPECT_GT(count(area, kMark), 300) << "later cells come into sight";

    // A tap on a cell: the notice names it and the grid lets the selection go.
    auto cell = grid_->visibleCells().front();
    auto path = grid_->indexPathForCell(*cell);
    ASSERT_TRUE(path);
    const auto f = cell->frame();
    // A cell's frame is in content coordinates, so its centre goes through gridPoint to take the
    // scroll offset into account.
    const auto centre = gridPoint(f.x + f.width / 2, f.y + f.height / 2);
    mouse(SDL_MOUSEBUTTONDOWN, centre);
    // Drawn between press and release, as the pressed look is there only while the finger is down.
    frame();
    EXPECT_GT(count({centre.x - 20, centre.y - 20, 40, 40}, kPressed), 300) << "pressed background while down";
    EXPECT_EQ(count({centre.x - 20, centre.y - 20, 40, 40}, kCell), 0);
    mouse(SDL_MOUSEBUTTONUP, centre);
    const std::string name = "cell" + std::to_string(path->item);
    EXPECT_EQ(notices_, (std::vector<std::string>{name}));
    EXPECT_EQ(data_->selected, (std::vector<std::string>{name}));
    EXPECT_TRUE(grid_->collectionView()->indexPathsForSelectedItems().empty());

    // All cells disabled but one name: only that cell reacts.
    auto other = grid_->visibleCells().back();
    auto otherPath = grid_->indexPathForCell(*other);
    // The second cell must be a different one, or the two taps below would prove nothing.
    ASSERT_TRUE(otherPath && *otherPath != *path);
    QVCollectionViewCell::setAllDisabled(true, name);
    notices_.clear();
    const auto of = other->frame();
    // The disabled cell is tapped first. If it reacted, its name would stand before the expected
    // one in the list.
    tap(gridPoint(of.x + of.width / 2, of.y + of.height / 2));
    tap(centre);
    EXPECT_EQ(notices_, (std::vector<std::string>{name}));
}

TEST_F(WidgetSampleMenu, ListTextFieldAndSiblings) {
    // The list shows its rows and keeps only the visible ones alive while scrolled.
    frame();
    const auto rows = table_->visibleCells().size();
    EXPECT_GE(rows, 5u);
    for (double y = 0; y < 3000; y += 250) {
        table_->setContentOffset({0, y});
        // Layout is forced at each of the twelve offsets, so the rows for that position are really
        // asked for and the ones left behind can be reused.
        ui_->layoutIfNeeded();
    }
    // Were cells not reused, the count would grow with every stretch of new rows.
    EXPECT_LE(table_->cellsSeen(), rows + 2);

    // A tap on the text field raises the keyboard stand-in; the field and the small widgets stand
    // above the keys, so the menu stays where it is.
    auto veto = std::make_shared<Veto>();
    field_->setDelegate(veto);
    const double menuY = menu_->view()->frame().y;
    const auto fieldCentre = field_->convertToWindow({field_->bounds().width / 2, field_->bounds().height / 2});
    tap(fieldCentre);
    ASSERT_TRUE(field_->textField()->isFirstResponder());
    EXPECT_TRUE(platform::ui::Keyboard::shared().isVisible());
    // One second for any move with the keyboard to play out, so an unchanged position means that
    // the menu really stayed.
    for (int i = 0; i < 10; ++i) advance(0.1);
    EXPECT_EQ(menu_->view()->frame().y, menuY);
    const double keysTop = platform::ui::Keyboard::frameForCurrentDevice().y;
    for (const char* name : {"field", "check3", "progress", "bar"}) {
        auto part = findIn<XKView>(name, *menu_->view());
        ASSERT_TRUE(part) << name;
        // y grows downwards, so a part is clear of the keys when its bottom edge has the smaller
        // value.
        EXPECT_LT(part->convertToWindow({0, part->bounds().height}).y, keysTop) << name;
    }

    auto type = [&](const char* text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        std::strncpy(t.text.text, text, sizeof t.text.text - 1);
        window_->handleEvent(t);
        env.loop->runUntilIdle();
    };
    type("A");
    type("b");
    type("#");  // vetoed by the menu
    type("1");
    EXPECT_EQ(field_->text(), "Ab1");
    frame();
    const auto fo = field_->convertToWindow({0, 0});
    // The samples looked for are black, the colour of the typed text.
    EXPECT_GT(count({fo.x, fo.y, field_->bounds().width, field_->bounds().height}, RGBA{0, 0, 0, 255}), 20)
        << "typed glyphs are drawn";

    // The three checkboxes as one radio group: a tap on the second picks it alone.
    std::vector<std::shared_ptr<QVCheckbox>> boxes;
    for (const char* name : {"check1", "check2", "check3"}) boxes.push_back(find<QVCheckbox>(name));
    ASSERT_TRUE(boxes[0] && boxes[1] && boxes[2]);
    // The group is made before the tap, so the tap already goes through it. The index it reports
    // counts from 0.
    auto group = QVRadioButtonField::initWithCheckBoxes(boxes);
    tap(boxes[1]->convertToWindow({boxes[1]->bounds().width / 2, boxes[1]->bounds().height / 2}));
    EXPECT_EQ(group->checkboxIndexSelected(), 1);
    EXPECT_EQ((std::vector<bool>{boxes[0]->checked(), boxes[1]->checked(), boxes[2]->checked()}),
              (std::vector<bool>{false, true, false}));
    // Each box draws the kit's button picture (green, a light green rim), the checked one its yellow
    // mark over it, and no caption: the boxes stand apart, their names unwritten.
    frame();
    const RGBA kBoxFill{30, 120, 50, 255}, kBoxRim{120, 220, 120, 255}, kMarkYellow{255, 210, 0, 255};
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto o = boxes[i]->convertToWindow({0, 0});
        const platform::Rect box{o.x, o.y, boxes[i]->bounds().width, boxes[i]->bounds().height};
        EXPECT_EQ(box.width, 56) << i;
        EXPECT_GT(count(box, kBoxFill), 40) << i;
        // The strip is 56 wide and 4 high, which makes 28 by 2, or 56 samples, of which more than
        // 10 must have the rim's colour.
        EXPECT_GT(count({box.x, box.y, box.width, 4}, kBoxRim), 10) << i;
        EXPECT_EQ(count(box, RGBA{0, 0, 0, 255}), 0) << i << ": no caption";
        if (i == 1)
            EXPECT_GT(count(box, kMarkYellow), 100) << "the checked box shows its mark";
        else
            EXPECT_EQ(count(box, kMarkYellow), 0) << i;
    }
    EXPECT_TRUE(find<QVProgressBar>("progress"));
}

TEST_F(WidgetSampleMenu, SliderTakesThumbDragsAndBarSelectsByTap) {
    auto slider = find<QVSlider>("slider");
    auto bar = find<XKButtonBar>("bar");
    ASSERT_TRUE(slider && bar);
    frame();
    // A tap far along the track does nothing; a drag that starts on the thumb moves the value.
    const double before = slider->value();
    // 20 points from the right end at half height, away from where the thumb is.
    const auto track = slider->convertToWindow({slider->bounds().width - 20, slider->bounds().height / 2});
    tap(track);
    EXPECT_EQ(slider->value(), before);
    ASSERT_TRUE(slider->slider());
    const auto thumb = slider->slider()->thumbRect();
    // The thumb's rectangle belongs to the inner slider, so that view does the conversion and not
    // the widget around it.
    const auto from = slider->slider()->convertToWindow({thumb.x + thumb.width / 2, thumb.y + thumb.height / 2});
    mouse(SDL_MOUSEBUTTONDOWN, from);
    // Ten moves of 20 points at an unchanged height. The check afterwards asks just that the value
    // has risen, not by how much.
    for (double dx = 20; dx <= 200; dx += 20) mouse(SDL_MOUSEMOTION, {from.x + dx, from.y});
    mouse(SDL_MOUSEBUTTONUP, {from.x + 200, from.y});
    EXPECT_GT(slider->value(), before);

    // Fatal on a wrong count, because the third button is reached by index right after.
    ASSERT_EQ(bar->buttons().size(), 3u);
    const auto& third = bar->buttons()[2];
    tap(third->convertToWindow({third->bounds().width / 2, third->bounds().height / 2}));
    EXPECT_EQ(bar->selectedIndex(), 2);
}

}  // namespace
