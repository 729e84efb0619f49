// Button bars: layouts of visible buttons, selection by disabling, renumbering, and the sorting
// bar's arrows and delegate calls, with taps delivered through a window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/ui/XKButtonBar.h"
#include "platform/Log.h"
#include "platform/ui/Window.h"

namespace {

using platform::Rect;
using platform::Touch;
using platform::TouchEvent;
using platform::TouchPhase;

// A picture that matters only for its size and for being a distinct object.
platform::ui::PicturePtr blank(int w, int h) {
    return platform::ui::Picture::create(std::make_shared<const platform::Image>(platform::Image(w, h)));
}

class ButtonBarTest : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window_ = platform::ui::Window::create({480, 320});
        // Collects each logged line. The sink writes to the fixture through the captured pointer,
        // so TearDown removes it before anything else.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log_.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        window_.reset();
        KitTest::TearDown();
    }
    // Works for plain and sorting buttons alike. The button starts at the origin without a parent;
    // the bar positions it during layout.
    template <class B>
    std::shared_ptr<B> button(const std::string& name, double w, double h) {
        auto b = B::create();
        b->setName(name);
        b->setFrameDirect({0, 0, w, h});
        return b;
    }
    // A tap at the middle of a view, through the window.
    void tap(const platform::ui::View& view) {
        const Rect f = view.frame();
        // A frame is in its superview's coordinates, so the superview does the conversion. The
        // view must therefore be in a bar within the window, and the bar must be laid out first,
        // or the buttons would still lie on top of each other.
        const auto p = view.superview()->convertToWindow({f.x + f.width / 2, f.y + f.height / 2});
        // Both phases of one tap share an id, and the next tap gets a new one, so separate taps
        // are not taken for one touch.
        ++touchId_;
        for (TouchPhase phase : {TouchPhase::Began, TouchPhase::Ended}) {
            Touch t;
            t.id = touchId_;
            t.phase = phase;
            t.x = p.x, t.y = p.y;
            TouchEvent e;
            e.changed = {t};
            e.all = {t};
            window_->handleTouchEvent(e);
        }
    }
    // Looks for the text anywhere in any line kept since the log was last cleared.
    bool logged(const std::string& text) const {
        int n = 0;
        for (const auto& l : log_) n += l.find(text) != std::string::npos;
        return n > 0;
    }
    std::shared_ptr<platform::ui::Window> window_;
    std::vector<std::string> log_;
    std::uint64_t touchId_ = 0;
};

// Takes any container of pointers to views, which lets it serve lists of different button types.
std::vector<Rect> framesOf(const auto& buttons) {
    std::vector<Rect> frames;
    for (const auto& b : buttons) frames.push_back(b->frame());
    return frames;
}

TEST_F(ButtonBarTest, LaysOutVisibleButtonsOnOneBottomEdge) {
    // With a fixed width every button is 80 wide, so x goes 0, 87, 174 and the bar measures 3 x 80
    // + 2 x 7 = 254. With own widths, 60 is raised to the minimum of 70, giving 70 + 80 + 70 + 14
    // = 234. The 20-high button gets y = 10 to share the bottom edge of the 30-high ones. With the
    // middle one hidden the others stay 80 wide: 80 + 7 + 80 = 167.
    struct Case {
        const char* what;
        bool fixed;
        float minWidth, margin;
        std::vector<bool> hidden;
        std::vector<Rect> frames;  // of the visible buttons
        Rect bar;
    } cases[] = {
        {"fixed, margin 7", true, 0, 7, {false, false, false}, {{0, 0, 80, 30}, {87, 0, 80, 30}, {174, 10, 80, 20}}, {5, 6, 254, 30}},
        {"middle hidden", true, 0, 7, {false, true, false}, {{0, 0, 80, 30}, {87, 10, 80, 20}}, {5, 6, 167, 30}},
        {"own widths, minimum 70", false, 70, 7, {false, false, false}, {{0, 0, 70, 30}, {77, 0, 80, 30}, {164, 10, 70, 20}}, {5, 6, 234, 30}},
        {"none visible", true, 0, 7, {true, true, true}, {}, {5, 6, 0, 0}},
    };
    for (const Case& c : cases) {
        auto bar = XKButtonBar::create();
        window_->addSubview(bar);
        // Layout replaces the 1 x 1 size but keeps the origin, which is why each expected bar
        // starts at 5, 6.
        bar->setFrame({5, 6, 1, 1});
        bar->setHasFixedButtonWidth(c.fixed);
        bar->setMinButtonWidth(c.minWidth);
        bar->setButtonMargin(c.margin);
        const double widths[] = {60, 80, 70}, heights[] = {30, 30, 20};
        for (int k = 0; k < 3; ++k) bar->addButton(button<XKButton>("b" + std::to_string(k), widths[k], heights[k]));
        bar->layoutIfNeeded();
        bar->layoutIfNeeded();  // settles after the bar's own size change
        // Hiding re-lays the bar out.
        for (int k = 0; k < 3; ++k)
            if (c.hidden[k]) bar->buttons()[k]->hide();
        // The passes above left the bar settled, so a pending layout here can come only from
        // hide(). The cases that hide nothing must leave the flag clear.
        EXPECT_EQ(bar->needsLayout(), (c.hidden != std::vector<bool>{false, false, false})) << c.what;
        bar->layoutIfNeeded();
        std::vector<Rect> visible;
        for (const auto& b : bar->buttons())
            if (!b->isHidden()) visible.push_back(b->frame());
        EXPECT_EQ(visible, c.frames) << c.what;
        EXPECT_EQ(bar->frame(), c.bar) << c.what;
        bar->removeFromSuperview();
    }
}

TEST_F(ButtonBarTest, SelectionDisablesOneButtonAndTapsSelectByTag) {
    auto bar = XKButtonBar::create();
    window_->addSubview(bar);
    bar->setButtonMargin(7);
    for (int k = 0; k < 3; ++k) bar->addButton(button<XKButton>("tab" + std::to_string(k), 60, 30));
    // Needed before the taps, which aim at the frames that layout assigns.
    bar->layoutIfNeeded();
    auto enabled = [&] {
        std::vector<bool> e;
        for (const auto& b : bar->buttons()) e.push_back(b->isEnabled());
        return e;
    };

    // Selection shows only in the enabled flags: the selected button is disabled, which is also
    // what keeps a second tap on it from doing anything.
    bar->setSelectedIndex(1);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, false, true}));
    bar->setSelectedIndex(5);  // outside the list: every button enabled
    EXPECT_EQ(bar->selectedIndex(), 5);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, true}));

    tap(*bar->buttons()[2]);
    EXPECT_EQ(bar->selectedIndex(), 2);
    EXPECT_EQ(enabled(), (std::vector<bool>{true, true, false}));
    tap(*bar->buttons()[2]);  // the selected tab cannot be pressed again
    EXPECT_EQ(bar->selectedIndex(), 2);

    // Removing the first renumbers the rest; the new first tab selects index 0.
    auto first = bar->buttons()[0];
    // Tags double as indexes, because a tap selects by the button's tag. Removal must renumber
    // them, or the later buttons would select the wrong place.
    bar->removeButton(first);
    ASSERT_EQ(bar->buttons().size(), 2u);
    EXPECT_EQ(bar->buttons()[0]->tag(), 0);
    EXPECT_EQ(bar->buttons()[1]->tag(), 1);
    EXPECT_EQ(first->superview(), nullptr);
    bar->layoutIfNeeded();
    tap(*bar->buttons()[0]);
    EXPECT_EQ(bar->selectedIndex(), 0);
    EXPECT_EQ(enabled(), (std::vector<bool>{false, true}));
    // A removed button no longer selects.
    first->sendActionToTarget();
    EXPECT_EQ(bar->selectedIndex(), 0);

    bar->removeAllButtons();
    bar->layoutIfNeeded();
    EXPECT_TRUE(bar->subviews().empty());
    EXPECT_EQ(bar->frame().width, 0);
}

TEST_F(ButtonBarTest, ConfiguredBarMakesKitButtonsAndSelects) {
    // The entries name no class, so the bar has to choose the button type itself. The starting
    // selection comes from the configuration too.
    configurations(R"({"TestBar": {"hasFixedButtonWidth": true, "buttonMargin": 7, "selectedIndex": 1, "buttons": [
        {"name": "a", "sizesToFit": false, "size": [60, 30]},
        {"name": "b", "sizesToFit": false, "size": [80, 30]}]}})");
    auto bar = std::dynamic_pointer_cast<XKButtonBar>(xkCreateInstanceWithString(XKButtonBar::staticClassInfo(), "TestBar"));
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->buttons().size(), 2u);
    EXPECT_EQ(bar->buttons()[1]->className(), "XKButton");
    EXPECT_EQ(bar->buttons()[1]->tag(), 1);
    window_->addSubview(bar);
    bar->layoutIfNeeded();
    // The fixed width raises the 60-wide button to 80, so the bar is 80 + 7 + 80 = 167 wide.
    EXPECT_EQ(bar->frame().width, 167);
    EXPECT_TRUE(bar->buttons()[0]->isEnabled());
    EXPECT_FALSE(bar->buttons()[1]->isEnabled());
    tap(*bar->buttons()[0]);
    EXPECT_EQ(bar->selectedIndex(), 0);
}

// The sorting bar's buttons with arrows of 8 x 6 and a delegate that records its calls.
class Sorter : public XKSortingButtonDelegate {
public:
    // Records the tag and direction as text, so a test can compare the whole sequence of calls,
    // repeats included.
    void sortDataForSortingButton(XKSortingButton& button, bool ascending) override {
        calls.push_back(std::to_string(button.tag()) + (ascending ? " ascending" : " descending"));
    }
    std::vector<std::string> calls;
};

class SortingBarTest : public ButtonBarTest {
protected:
    // Three columns of 60 x 30, 80 x 30 and 70 x 40 report to the same recorder. Repeated calls
    // stack bars at the same place in one window.
    std::shared_ptr<XKSortingButtonBar> makeBar(float margin, float minWidth, bool fixed) {
        auto bar = XKSortingButtonBar::create();
        window_->addSubview(bar);
        bar->setButtonMargin(margin);
        bar->setMinButtonWidth(minWidth);
        bar->setHasFixedButtonWidth(fixed);
        const double sizes[][2] = {{60, 30}, {80, 30}, {70, 40}};
        for (int k = 0; k < 3; ++k) {
            auto b = button<XKSortingButton>("col" + std::to_string(k), sizes[k][0], sizes[k][1]);
            // The up and down pictures are equal in size but separate objects, because arrows()
            // tells them apart by pointer.
            b->setSortingArrowUpImage(XKImage::imageWithPicture(blank(8, 6)));
            b->sortingArrowDownImage = XKImage::imageWithPicture(blank(8, 6));
            b->setDelegate(sorter_);
            bar->addButton(b);
        }
        bar->layoutIfNeeded();
        return bar;
    }
    // "-", "down" or "up" per button.
    std::vector<std::string> arrows(const XKSortingButtonBar& bar) const {
        std::vector<std::string> out;
        for (const auto& b : bar.buttonsArray()) {
            // No image reads "-", the button's own up image reads "up", and whatever else is set
            // reads "down".
            auto image = b->sortingArrowImageView()->image();
            out.push_back(!image ? "-" : image == b->sortingArrowUpImage() ? "up" : "down");
        }
        return out;
    }
    std::shared_ptr<Sorter> sorter_ = std::make_shared<Sorter>();
};

TEST_F(SortingBarTest, LayoutMatchesTheColumnWidths) {
    auto free = makeBar(4, 70, false);
    // The first button is raised from 60 to the minimum of 70, so x goes 0, 70 + 4 = 74, 74 + 80 +
    // 4 = 158, and the width is 158 + 70 = 228. The tallest is 40, so the 30-high buttons sit at y
    // = 10.
    EXPECT_EQ(framesOf(free->buttonsArray()), (std::vector<Rect>{{0, 10, 70, 30}, {74, 10, 80, 30}, {158, 0, 70, 40}}));
    EXPECT_EQ(free->frame().width, 228);
    EXPECT_EQ(free->frame().height, 40);
    auto fixed = makeBar(4, 70, true);
    // Each column takes the widest width, 80, which beats the minimum of 70: 3 x 80 + 2 x 4 = 248.
    EXPECT_EQ(framesOf(fixed->buttonsArray()), (std::vector<Rect>{{0, 10, 80, 30}, {84, 10, 80, 30}, {168, 0, 80, 40}}));
    EXPECT_EQ(fixed->frame().width, 248);
    // The arrow sits 5 points from the right edge, centred.
    EXPECT_EQ(fixed->buttonsArray()[2]->sortingArrowImageView()->frame(), (Rect{67, 17, 8, 6}));

    fixed->removeAllButtons();
    fixed->layoutIfNeeded();
    EXPECT_EQ(fixed->frame().width, 0);
    EXPECT_EQ(fixed->frame().height, 0);
    // With nothing selected, neither layout nor removal asks for a sort.
    EXPECT_TRUE(sorter_->calls.empty());
}

TEST_F(SortingBarTest, TapsAlternateTheDirectionAndClearOtherColumns) {
    auto bar = makeBar(4, 0, false);
    tap(*bar->buttonsArray()[1]);
    EXPECT_EQ(arrows(*bar), (std::vector<std::string>{"-", "down", "-"}));
    tap(*bar->buttonsArray()[1]);
    EXPECT_EQ(arrows(*bar), (std::vector<std::string>{"-", "up", "-"}));
    // A sorting button is marked selected rather than disabled, so it can be tapped again to turn
    // the direction round.
    EXPECT_TRUE(bar->buttonsArray()[1]->isSelected());
    tap(*bar->buttonsArray()[0]);
    EXPECT_EQ(arrows(*bar), (std::vector<std::string>{"down", "-", "-"}));
    EXPECT_FALSE(bar->buttonsArray()[1]->isSelected());
    EXPECT_EQ(sorter_->calls, (std::vector<std::string>{"1 descending", "1 ascending", "0 descending"}));

    // A layout pass re-selects, which advances the selected column again.
    bar->setNeedsLayout();
    // This reaches the delegate as well, so a layout with a column selected also triggers a sort.
    bar->layoutIfNeeded();
    EXPECT_EQ(arrows(*bar), (std::vector<std::string>{"up", "-", "-"}));
    EXPECT_EQ(sorter_->calls.back(), "0 ascending");

    // An index outside the list clears the arrows and the selection together.
    bar->setSelectedIndex(5);
    EXPECT_EQ(arrows(*bar), (std::vector<std::string>{"-", "-", "-"}));
    for (const auto& b : bar->buttonsArray()) EXPECT_FALSE(b->isSelected());
}

TEST_F(SortingBarTest, UnknownStateIsLoggedAndStays) {
    auto bar = makeBar(0, 0, false);
    auto& b = *bar->buttonsArray()[2];
    b.setSortingButtonState(2);
    b.setSortingButtonState(3);
    EXPECT_TRUE(logged("XKSortingButton: error"));
    EXPECT_EQ(b.sortingArrowImageView()->image(), nullptr);
    // Cleared so that the next match can come only from the tap.
    log_.clear();
    // A copy, not a reference, so a call added by the tap would show up in the comparison.
    const auto calls = sorter_->calls;
    tap(b);
    EXPECT_TRUE(logged("XKSortingButton: error"));
    EXPECT_EQ(b.sortingButtonState(), 3);
    EXPECT_TRUE(b.isSelected());
    EXPECT_EQ(sorter_->calls, calls);
}

}  // namespace
