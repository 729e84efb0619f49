// Text fields and text views fed the way the on-screen window feeds them: touches and SDL text,
// composition and key events go into the headless platform window's handleEvent.
#include <gtest/gtest.h>

#include <GLES/gl.h>
#include <SDL.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/NotificationCenter.h"
#include "platform/Window.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"

using namespace platform;
namespace pui = platform::ui;

namespace {

// One object stands in as delegate for both a field and a view. It logs callback names in order in
// `calls`, and each proposed edit with its range in `asked`, so a test can check order and content
// apart. The three flags are the answers it gives, and tests flip them midway.
struct TextRecorder : pui::TextFieldDelegate, pui::TextViewDelegate {
    std::vector<std::string> calls;
    std::vector<std::pair<pui::TextRange, std::string>> asked;
    bool allowChange = true, allowBegin = true, allowEnd = true;

    std::optional<bool> textFieldShouldBeginEditing(pui::TextField&) override {
        calls.push_back("shouldBegin");
        return allowBegin;
    }
    bool textFieldDidBeginEditing(pui::TextField&) override { return calls.push_back("didBegin"), true; }
    std::optional<bool> textFieldShouldEndEditing(pui::TextField&) override {
        calls.push_back("shouldEnd");
        return allowEnd;
    }
    bool textFieldDidEndEditing(pui::TextField&) override { return calls.push_back("didEnd"), true; }
    // The edit is noted before the answer is given, so refused edits are counted too. Nothing goes
    // into `calls`, which keeps the begin and end sequences free of typing.
    std::optional<bool> textFieldShouldChangeCharacters(pui::TextField&, pui::TextRange r, const std::string& s) override {
        asked.emplace_back(r, s);
        return allowChange;
    }
    std::optional<bool> textFieldShouldReturn(pui::TextField&) override {
        calls.push_back("shouldReturn");
        return true;
    }
    std::optional<bool> textViewShouldChangeText(pui::TextView&, pui::TextRange r, const std::string& s) override {
        asked.emplace_back(r, s);
        return allowChange;
    }
    bool textViewDidChange(pui::TextView&) override { return calls.push_back("didChange"), true; }
    bool textViewDidChangeSelection(pui::TextView&) override { return calls.push_back("selection"), true; }
};

class TextEntryTest : public ::testing::Test {
protected:
    // Time moves only when a test advances it. The order of these members matters: the loop is
    // built from the clock, and `loop` refers to what `loopOwner` holds.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::shared_ptr<MainLoop> loopOwner = std::make_shared<MainLoop>(clock);
    MainLoop& loop = *loopOwner;
    std::unique_ptr<Window> window;
    std::shared_ptr<pui::Window> ui;
    std::shared_ptr<pui::View> panel;  // moved off the origin
    std::shared_ptr<TextRecorder> recorder = std::make_shared<TextRecorder>();
    std::shared_ptr<Object> observer = std::make_shared<Object>();
    std::vector<std::shared_ptr<Object>> changes;

    // The keyboard is shared by the whole process, so it is reset before each test. The scale is
    // 1, which lets tests use one set of numbers for event positions, view points and the pixels
    // read back.
    void SetUp() override {
        MainLoop::setMain(loopOwner);  // the keyboard's slide runs on it
        pui::Keyboard::shared().reset();
        WindowOptions options;
        options.device = Device(DeviceKind::Phone, 1);
        options.headless = true;
        Error error;
        window = Window::create(options, loop, &error);
        ASSERT_TRUE(window) << error.localizedDescription();
        ui = pui::Window::create(window->interfaceSize(), 1);
        ui->makeKeyWindow();
        window->setTouchHandler([this](const TouchEvent& e) { ui->handleTouchEvent(e); });
        // The offset shows up mistakes between panel and window coordinates. The default field at
        // (60, 20) in the panel lies at (100, 50) in the window, which is the rectangle the ink
        // checks read.
        panel = pui::View::create({40, 30, 400, 200});
        ui->addSubview(panel);
        // The senders are kept as shared pointers, so a field that has announced a change stays
        // alive until the fixture goes.
        NotificationCenter::defaultCenter().addObserver(observer, pui::kTextFieldTextDidChangeNotification,
                                                        [this](const Notification& n) { changes.push_back(n.sender); });
    }
    // The observer's callback captures the fixture and has to go before the fixture does. The loop
    // is drained while it is still the main loop and the views still exist.
    void TearDown() override {
        NotificationCenter::defaultCenter().removeObserver(observer.get());
        pui::Keyboard::shared().reset();
        pui::Animator::shared().reset();
        loop.runUntilIdle();
        MainLoop::setMain(nullptr);
    }

    // The frame is in panel coordinates. The white background is what lets `inkPixels` count only
    // what is drawn on top of it.
    std::shared_ptr<pui::TextField> field(const Rect& frame = {60, 20, 200, 30}) {
        auto f = pui::TextField::create(frame);
        f->setBackgroundColor({1, 1, 1, 1});
        panel->addSubview(f);
        return f;
    }
    // A tap at a window point, through the window's input.
    void tap(double x, double y) {
        // Touches are delivered by the main loop, so the field has not seen the tap until
        // `runUntilIdle` has run. The release reuses the press event, which keeps both at the same
        // point.
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = SDL_BUTTON_LEFT;
        e.button.x = int(x), e.button.y = int(y);
        window->handleEvent(e);
        clock->advance(0.05);
        e.type = SDL_MOUSEBUTTONUP;
        window->handleEvent(e);
        loop.runUntilIdle();
    }
    void type(const char* text) {
        // The event starts zeroed and the copy leaves the last byte alone, so the text is always
        // terminated; longer text is cut. Text and keys act inside `handleEvent`, so tests read
        // the result without running the loop.
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        window->handleEvent(e);
    }
    void compose(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTEDITING;
        std::strncpy(e.edit.text, text, sizeof e.edit.text - 1);
        window->handleEvent(e);
    }
    // Only the press is sent, with no matching key-up, so each call is one editing step.
    void key(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = sym;
        e.key.keysym.mod = mod;
        window->handleEvent(e);
    }
    // Ink (pixels that are not white) within a window rectangle after one frame over white views.
    int inkPixels(const Rect& r) {
        window->makeCurrent();
        // The clear colour is not white, so the rectangle asked about should lie wholly within
        // white views.
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui->draw(window->context());
        const auto pixels = window->readPixels();
        const int w = window->drawableWidth();
        int n = 0;
        for (int y = int(r.y); y < int(r.y + r.height); ++y)
            for (int x = int(r.x); x < int(r.x + r.width); ++x) {
                const std::size_t i = (std::size_t(y) * w + x) * 4;
                // Only the first of the pixel's four bytes is looked at. The threshold lets
                // near-white pass: 219 counts as ink, 220 does not.
                if (pixels[i] < 220) ++n;
            }
        return n;
    }
};

}  // namespace

TEST_F(TextEntryTest, TapRaisesKeyboardAndTypedTextEditsThroughTheWindow) {
    auto f = field();
    EXPECT_EQ(inkPixels({100, 50, 200, 30}), 0);
    tap(150, 65);  // window point inside the field (panel at 40, 30)
    ASSERT_TRUE(f->isFirstResponder());
    EXPECT_TRUE(pui::Keyboard::shared().isVisible());
    EXPECT_TRUE(pui::Keyboard::shared().isTextInputActive());

    // The caret is ink too, so its pixels are the baseline that the glyphs have to exceed.
    const int caretOnly = inkPixels({100, 50, 200, 30});
    EXPECT_GT(caretOnly, 0);
    type("Ab1");
    EXPECT_EQ(f->text(), "Ab1");
    EXPECT_GT(inkPixels({100, 50, 200, 30}), caretOnly + 40);  // glyphs, drawn in the moved panel
    // The caret goes from 3 to 1, so "x" lands between "A" and "b" and leaves the caret at 2.
    // Backspace then removes the "x" before it, and delete removes the "b" after it.
    key(SDLK_LEFT);
    key(SDLK_LEFT);
    type("x");
    EXPECT_EQ(f->text(), "Axb1");
    key(SDLK_BACKSPACE);
    key(SDLK_DELETE);
    EXPECT_EQ(f->text(), "A1");
    // Shift extends the selection; typing replaces it; home and end move to the ends.
    key(SDLK_HOME);
    key(SDLK_RIGHT, KMOD_LSHIFT);
    key(SDLK_RIGHT, KMOD_LSHIFT);
    EXPECT_EQ(f->selectedRange(), (pui::TextRange{0, 2}));
    type("Z");
    EXPECT_EQ(f->text(), "Z");
    key(SDLK_END);
    // Composition shows but is not text until committed.
    compose("q");
    EXPECT_EQ(f->text(), "Z");
    EXPECT_EQ(f->markedText(), "q");
    type("q");
    EXPECT_EQ(f->text(), "Zq");
    EXPECT_TRUE(f->markedText().empty());
    // Every user change was announced with the field; text set in code is not.
    EXPECT_EQ(changes.size(), 6u);
    EXPECT_EQ(changes.back().get(), f.get());
    f->setText("set");
    // Still six: "Ab1" counts once as a single text event, then "x", the backspace, the delete,
    // "Z" and the committed "q". Caret moves and the composition add nothing.
    EXPECT_EQ(changes.size(), 6u);
}

TEST_F(TextEntryTest, DelegateIsAskedEveryChangeInUtf16Units) {
    auto f = field();
    f->setDelegate(recorder);
    f->setText("a\xF0\x9F\x98\x80"
               "b");  // a, a character outside the basic plane (two units), b
    ASSERT_TRUE(f->becomeFirstResponder());
    // The text is 1 + 2 + 1 = 4 units long with the caret at the end. The first backspace takes
    // unit 3; the second finds the pair before it and takes units 1 and 2 together.
    key(SDLK_BACKSPACE);
    key(SDLK_BACKSPACE);
    EXPECT_EQ(f->text(), "a");
    ASSERT_EQ(recorder->asked.size(), 2u);
    EXPECT_EQ(recorder->asked[0].first, (pui::TextRange{3, 1}));
    EXPECT_EQ(recorder->asked[1].first, (pui::TextRange{1, 2}));  // the whole character, never half

    // A paste is one change, asked whole; a refusal keeps the text.
    pui::Keyboard::setPasteboardText("x.y z");
    recorder->allowChange = false;
    key(SDLK_v, KMOD_LCTRL);
    type("Q");
    EXPECT_EQ(f->text(), "a");
    // Refused edits are still asked, so the paste and the "Q" follow the two backspaces. The
    // change notifications stay at two, because nothing was altered.
    ASSERT_EQ(recorder->asked.size(), 4u);
    EXPECT_EQ(recorder->asked[2], (std::pair<pui::TextRange, std::string>{{1, 0}, "x.y z"}));
    EXPECT_EQ(changes.size(), 2u);
    recorder->allowChange = true;
    key(SDLK_v, KMOD_LCTRL);
    EXPECT_EQ(f->text(), "ax.y z");
    // A selection given inside a pair takes the whole character.
    f->setText("\xF0\x9F\x98\x80");
    // Unit 1 is the second half of the pair, so the start moves back to 0 and the length grows to
    // 2.
    f->setSelectedRange({1, 1});
    EXPECT_EQ(f->selectedRange(), (pui::TextRange{0, 2}));
}

TEST_F(TextEntryTest, BeginEndAndReturnAreAskedOfTheDelegate) {
    auto f = field();
    // This field lies at (100, 130) in the window, so a tap at (150, 145) hits it. It has no
    // delegate, so its own begin leaves nothing in the recorder.
    auto g = field({60, 100, 200, 30});
    f->setDelegate(recorder);
    recorder->allowBegin = false;
    tap(150, 65);
    EXPECT_FALSE(f->isFirstResponder());
    EXPECT_FALSE(pui::Keyboard::shared().isVisible());

    recorder->allowBegin = true;
    tap(150, 65);
    ASSERT_TRUE(f->isFirstResponder());
    key(SDLK_RETURN);  // the return key waits for text when it says so
    f->enablesReturnKeyAutomatically = true;
    f->setText("");
    // With no text the return key is disabled, so the delegate is not asked. This is why
    // `shouldReturn` appears once below although return was pressed twice.
    key(SDLK_RETURN);
    // Another field takes the keyboard only once this one may end.
    recorder->allowEnd = false;
    tap(150, 145);
    EXPECT_TRUE(f->isFirstResponder());
    recorder->allowEnd = true;
    tap(150, 145);
    EXPECT_TRUE(g->isFirstResponder());
    EXPECT_FALSE(f->isEditing());
    // The first `shouldBegin` is the refused tap and has no `didBegin` after it. Likewise the
    // first `shouldEnd` is the refused move to the other field and has no `didEnd`.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"shouldBegin", "shouldBegin", "didBegin", "shouldReturn", "shouldEnd",
                                                         "shouldEnd", "didEnd"}));
    EXPECT_TRUE(pui::Keyboard::shared().isVisible());
}

TEST_F(TextEntryTest, ResponderThatGoesLowersTheKeyboard) {
    auto f = field();
    ASSERT_TRUE(f->becomeFirstResponder());
    // Both holds on the field are dropped here, the panel's and the test's. Nothing was typed
    // before, so `changes` does not keep it alive either. The keyboard has to be down at once, as
    // the loop is not run.
    f->removeFromSuperview();
    f.reset();
    EXPECT_FALSE(pui::Keyboard::shared().isVisible());
    EXPECT_FALSE(pui::Keyboard::shared().isTextInputActive());
    type("lost");  // nobody takes it
}

TEST_F(TextEntryTest, PlaceholderShrinkToFitAndKeptSettings) {
    auto f = field();
    f->setPlaceholder("Name");
    // The field is not the first responder, so no caret is expected and the ink comes from the
    // placeholder.
    EXPECT_GT(inkPixels({100, 50, 200, 30}), 0) << "placeholder shows while empty";
    f->setText("A rather long name that overflows");
    f->setFont(pui::Font::systemFont(17));
    // The field is 200 wide, so a caret beyond that means the text overflows. The two settings
    // below are plain assignments, and the next `caretRect` must already take them into account.
    EXPECT_GT(f->caretRect().x, 200);
    f->adjustsFontSizeToFitWidth = true;
    f->minimumFontSize = 4;
    EXPECT_LE(f->caretRect().x, 200);
    // Traits are kept as given, whatever the stand-in shows.
    f->keyboardType = 4;
    f->returnKeyType = pui::kReturnKeyDone;
    f->borderStyle = pui::kTextBorderRoundedRect;
    EXPECT_EQ(f->keyboardType, 4);
    EXPECT_GT(inkPixels({100, 50, 200, 30}), 0);
}

TEST_F(TextEntryTest, TextViewWrapsTakesReturnAndReportsChanges) {
    auto v = pui::TextView::create({20, 20, 200, 120});
    panel->addSubview(v);
    v->setDelegate(recorder);
    ASSERT_TRUE(v->becomeFirstResponder());
    type("one");
    const double firstLine = v->caretRect().y;
    key(SDLK_RETURN);
    type("two");
    EXPECT_EQ(v->text(), "one\ntwo");
    EXPECT_GT(v->caretRect().y, firstLine);
    // The caret goes from offset 7, the end of "two", to the same column on the line above. That
    // is offset 3, just before the line break.
    key(SDLK_UP);
    EXPECT_EQ(v->caretRect().y, firstLine);
    EXPECT_EQ(v->selectedRange(), (pui::TextRange{3, 0}));
    ASSERT_EQ(recorder->asked.size(), 3u);
    EXPECT_EQ(recorder->asked[1], (std::pair<pui::TextRange, std::string>{{3, 0}, "\n"}));
    // Each of the three edits gives a change followed by a selection report. The last, lone
    // "selection" is the up key, which moves the caret without changing text.
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"didChange", "selection", "didChange", "selection", "didChange",
                                                         "selection", "selection"}));
}
