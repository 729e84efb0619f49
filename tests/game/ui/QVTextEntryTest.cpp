// The game's text inputs: padding, the settings forced after configuration, the events passed to
// the menu, the tutorial's switch, and typing through the client's window into a configured field.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVTextView.h"
#include "kit/ui/XKTextEntryDialogs.h"
#include "platform/ui/AlertView.h"
#include "support/TestPaths.h"
#include "platform/Window.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

using namespace gameuitest;
using platform::Rect;
namespace pui = platform::ui;

namespace {

// Stands in for the game's menu and writes down each event it is handed, in order, so a test can
// compare the whole log at once. Text fields may begin editing, while text views are refused.
// Whether typed characters are let in depends on allowChange.
class Menu : public platform::Object, public QVTextFieldDelegate, public pui::TextViewDelegate {
public:
    std::vector<std::string> log;
    // The answer to every change request. A refused request is still logged, so it shows up as a
    // "change" entry with no "didChange" after it.
    bool allowChange = true;
    // Runs after "didChange" has been logged, so anything it sets off in the field lands later in
    // the log. An empty function is skipped.
    std::function<void(pui::TextField&)> onChange;

    // push_back returns nothing, so the comma lets one statement log the call and then give the
    // answer.
    std::optional<bool> textFieldShouldBeginEditing(pui::TextField&) override { return log.push_back("shouldBegin"), true; }
    std::optional<bool> textFieldShouldChangeCharacters(pui::TextField&, pui::TextRange, const std::string& s) override {
        log.push_back("change " + s);
        return allowChange;
    }
    bool textFieldDidChange(pui::TextField& f) override {
        log.push_back("didChange " + f.text());
        if (onChange) onChange(f);
        return true;
    }
    std::optional<bool> textViewShouldBeginEditing(pui::TextView&) override { return log.push_back("view shouldBegin"), false; }
    bool textViewDidBeginEditing(pui::TextView&) override { return log.push_back("view didBegin"), true; }
};

class QVTextEntry : public GameUITest {
protected:
    // The keyboard, its observer and the typing switch are shared by the whole process. They are
    // put back here so that a test that stops halfway can't leave typing off or a keyboard up for
    // the next one.
    void TearDown() override {
        pui::Keyboard::shared().reset();
        QVKeyboardObserver::sharedInstance()->reset();
        QVTextField::setAllDisabled(false);
        GameUITest::TearDown();
    }
    // Makes a bare widget, then applies the named configuration to it. The name is looked up at
    // the moment of the call, so the configurations must be in place first.
    template <class T>
    std::shared_ptr<T> configured(const std::string& name) {
        auto widget = T::create();
        xkSetConfiguration(widget, XKConfiguration::configurationNamed(name));
        return widget;
    }
    // Owned by the fixture, so it outlives the widgets that are local to a test body.
    std::shared_ptr<Menu> menu = std::make_shared<Menu>();
};

}  // namespace

TEST_F(QVTextEntry, PaddingIsTopRightBottomLeftAtTheSizeOfTheMoment) {
    // For "Uneven" in a 200 by 40 widget, the left value 4 and the top value 1 give the origin,
    // the width is 200 - 4 - 2 = 194 and the height 40 - 1 - 3 = 36. "Short" has two values where
    // four are needed, so it counts as no padding and the wrapper fills the widget.
    configurations(R"({"Padded": {"size": [200, 40], "padding": [4, 10, 4, 10]},
                       "Uneven": {"size": [200, 40], "padding": [1, 2, 3, 4]},
                       "Short": {"size": [200, 40], "padding": [4, 10]}})");
    const struct {
        const char* name;
        Rect wrapper;
    } cases[] = {{"Padded", {10, 4, 180, 32}}, {"Uneven", {4, 1, 194, 36}}, {"Short", {0, 0, 200, 40}}};
    for (const auto& c : cases) {
        auto field = configured<QVTextField>(c.name);
        ASSERT_TRUE(field->wrapperView()) << c.name;
        EXPECT_EQ(field->wrapperView()->frame(), c.wrapper) << c.name;
        // The text keeps the wrapper's margin from its sides.
        EXPECT_EQ(field->textField()->frame(), (Rect{12, 0, c.wrapper.width - 24, c.wrapper.height})) << c.name;
    }
    // A later resize keeps the wrapper as it was; the widget's picture follows.
    auto field = configured<QVTextField>("Padded");
    field->setSize({300, 60});
    // Padding worked out again for the new size would give {10, 4, 280, 52}.
    EXPECT_EQ(field->wrapperView()->frame(), (Rect{10, 4, 180, 32}));
    EXPECT_EQ(field->innerView()->frame().width, 300);
}

TEST_F(QVTextEntry, ConfigurationIsAppliedThenTheFieldsOwnSettingsWin) {
    // The return key and both content alignments are given values that differ from the field's
    // own, so the checks below can tell which side won. The remaining keys have no such rule and
    // must come through as configured.
    configurations(R"({"Configured": {"size": [200, 40], "returnKeyType": "Next", "keyboardType": "NumberPad",
                                      "textVerticalAlignment": "bottom", "textHorizontalAlignment": "right",
                                      "text": "hello", "fontColor": 16711680, "localizablePlaceholder": "no_such_key",
                                      "font": {"name": "Helvetica-Bold", "pointSize": 20}},
                       "Plain": {"size": [200, 40], "returnKeyType": "Send", "textAlignment": "justified"}})");
    auto field = configured<QVTextField>("Configured");
    const auto& inner = field->textField();
    ASSERT_TRUE(inner);
    EXPECT_EQ(field->returnKeyType(), pui::kReturnKeyDone);
    EXPECT_EQ(inner->contentVerticalAlignment, pui::kContentVerticalCenter);
    EXPECT_EQ(inner->contentHorizontalAlignment, pui::kContentHorizontalLeft);
    EXPECT_EQ(inner->borderStyle, pui::kTextBorderNone);
    EXPECT_FALSE(inner->enablesReturnKeyAutomatically);
    EXPECT_EQ(field->keyboardType(), 4);
    // The configured "right" does reach the text alignment, although the content alignment checked
    // above stays left.
    EXPECT_EQ(inner->textAlignment(), 2);
    EXPECT_EQ(field->text(), "hello");
    EXPECT_EQ(inner->textColor(), field->fontColor());
    // 16711680 is 0xFF0000, so the red part should be close to 1.
    EXPECT_GT(inner->textColor().red, 0.9);
    EXPECT_EQ(inner->font().pointSize, 20);
    // A key with no translation is shown as it stands.
    EXPECT_EQ(inner->placeholder(), "no_such_key");
    EXPECT_EQ(inner->delegate(), nullptr) << "no menu yet, so the field has no delegate";

    // The text view keeps configured values in place of its defaults.
    auto view = configured<QVTextView>("Plain");
    // "Send" arrives as 7, where a view without configuration has the Done key, as the last check
    // of this test shows.
    EXPECT_EQ(view->textView()->returnKeyType, 7);
    EXPECT_EQ(view->textView()->textAlignment(), 3);
    EXPECT_FALSE(view->textView()->enablesReturnKeyAutomatically);
    EXPECT_EQ(QVTextView::create()->returnKeyType(), pui::kReturnKeyDone);
}

TEST_F(QVTextEntry, FieldEventsReachTheMenuAndTheSwitchStopsTyping) {
    configurations(R"({"Field": {"size": [200, 40]}})");
    auto field = configured<QVTextField>("Field");
    auto other = configured<QVTextField>("Field");
    field->setDelegate(menu);
    other->setDelegate(menu);
    auto& inner = *field->textField();

    // The switch is static and works on every field at once. It has to be looked at before the
    // menu is asked, or the log would already hold "shouldBegin".
    QVTextField::setAllDisabled(true);
    EXPECT_FALSE(inner.becomeFirstResponder());
    EXPECT_TRUE(menu->log.empty()) << "the menu is not asked while typing is off";
    QVTextField::setAllDisabled(false);
    ASSERT_TRUE(inner.becomeFirstResponder());
    inner.insertText("a");
    menu->allowChange = false;
    inner.insertText("b");
    menu->allowChange = true;
    // A change the menu makes while told of one is not reported again.
    menu->onChange = [](pui::TextField& f) { f.insertText("!"); };
    // Typing "c" logs "change c", the text becomes "ac" and "didChange ac" follows. The handler
    // then inserts "!", which the menu is still asked about, but no second "didChange" comes, so
    // the handler isn't entered again without end.
    inner.insertText("c");
    EXPECT_EQ(inner.text(), "ac!");
    EXPECT_EQ(menu->log, (std::vector<std::string>{"shouldBegin", "change a", "didChange a", "change b", "change c", "didChange ac",
                                                   "change !"}));
    // A widget that is its own menu answers the defaults.
    field->setDelegate(field);
    // Passing the question on to a delegate that is the widget itself would call the same method
    // over and over. The call has to return, and with the answer true.
    EXPECT_TRUE(field->textFieldShouldChangeCharacters(inner, {0, 0}, "x").value());
}

TEST_F(QVTextEntry, TextViewHandlesOnlyItsOwnViewAndShowsThePlaceholderWhileEmpty) {
    configurations(R"({"View": {"size": [300, 120], "placeholderLabel": {"_explicitType": "XKLabel"},
                                "placeholder": "Say something"}})");
    auto widget = configured<QVTextView>("View");
    widget->setDelegate(menu);
    // This view doesn't belong to the widget. Asking about it gives the default answer, true,
    // although the menu would have said false.
    auto foreign = pui::TextView::create();
    EXPECT_TRUE(widget->textViewShouldBeginEditing(*foreign).value());
    EXPECT_TRUE(menu->log.empty());
    EXPECT_EQ(widget->placeholder(), "Say something");

    // The editing events are called by hand here, because the menu's refusal keeps the view from
    // becoming first responder by itself.
    widget->textViewDidBeginEditing(*widget->textView());
    EXPECT_TRUE(widget->placeholderLabel()->isHidden());
    widget->setText("");  // setting text leaves the placeholder alone
    EXPECT_TRUE(widget->placeholderLabel()->isHidden());
    // The text is still empty when editing ends, so the placeholder comes back.
    widget->textViewDidEndEditing(*widget->textView());
    EXPECT_FALSE(widget->placeholderLabel()->isHidden());
    EXPECT_FALSE(widget->textView()->becomeFirstResponder()) << "the menu refuses";
    EXPECT_EQ(menu->log, (std::vector<std::string>{"view didBegin", "view shouldBegin"}));
}

// A configured field in a view that moves with the keyboard, fed through the client's window.
TEST_F(QVTextEntry, TapAndTypeThroughTheWindow) {
    configurations(R"({"Field": {"size": [200, 40], "padding": [4, 10, 4, 10]}})");
    platform::WindowOptions options;
    options.device = platform::Device::current();
    options.headless = true;
    platform::Error error;
    auto window = platform::Window::create(options, *env.loop, &error);
    ASSERT_TRUE(window) << error.localizedDescription();
    auto ui = pui::Window::create(window->interfaceSize(), 1);
    ui->makeKeyWindow();
    window->setTouchHandler([&](const platform::TouchEvent& e) { ui->handleTouchEvent(e); });
    // The field covers x 60 to 260 and y 230 to 270 in the window, from the menu view's origin
    // (40, 200) plus its own (20, 30). The click at (100, 250) is therefore at (40, 20) inside it,
    // well within the padding.
    auto menuView = QVView::create();
    menuView->setFrame({40, 200, 300, 100});
    menuView->setOffsetWithKeyboard({0, -120});
    ui->addSubview(menuView);
    auto field = configured<QVTextField>("Field");
    field->setFrame({20, 30, 200, 40});
    menuView->addSubview(field);
    field->setDelegate(menu);

    // The loop is run until idle after each event, so whatever the event queued has been done
    // before the next check.
    auto send = [&](SDL_Event e) {
        window->handleEvent(e);
        env.loop->runUntilIdle();
    };
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = 100, e.button.y = 250;
    send(e);
    // The same event is used again, so button and position stay those of the press.
    e.type = SDL_MOUSEBUTTONUP;
    send(e);
    ASSERT_TRUE(field->textField()->isFirstResponder());
    EXPECT_TRUE(pui::Keyboard::shared().isVisible());
    // The menu view has moved from 200 up by the configured 120.
    EXPECT_EQ(menuView->frame().y, 80);

    auto type = [&](const char* text) {
        SDL_Event t{};
        t.type = SDL_TEXTINPUT;
        // The event starts out zeroed and the last byte is left alone, so the text stays
        // terminated even if it were too long.
        std::strncpy(t.text.text, text, sizeof t.text.text - 1);
        send(t);
    };
    type("A");
    type("b");
    menu->allowChange = false;
    type("#");
    menu->allowChange = true;
    type("1");
    EXPECT_EQ(field->text(), "Ab1");
    // The touch handler holds ui by reference, so no more events may be sent to the window after
    // this.
    ui.reset();
}

// The bundle's configurations make working widgets and dialogs.
TEST_F(QVTextEntry, ShippedConfigurations) {
    // Replaces the shared index, so the names below are looked up in the bundle's own files and
    // not in configurations written in the test.
    XKConfigurationIndex::setSharedIndex(XKConfigurationIndex::createWithEncryptedIndexFile(
        std::filesystem::path(qvtest::binaryDir()) / "bundle" / XKConfigurationIndex::kFolder / "ConfigIndex.jsonc"));
    auto field = configured<QVTextField>("QVTextField");
    ASSERT_TRUE(field->textField());
    EXPECT_EQ(field->wrapperView()->wrappedView(), field->textField()) << "the configured field is the inner one";
    EXPECT_EQ(field->textField()->font().pointSize, 28);
    auto view = configured<QVTextView>("QVTextView");
    ASSERT_TRUE(view->textView() && view->placeholderLabel());
    EXPECT_EQ(view->wrapperView()->wrappedView(), view->textView());

    auto window = pui::Window::create({480, 320});
    window->makeKeyWindow();
    auto dialog = XKNameChange::create();
    dialog->show();
    ASSERT_TRUE(dialog->changedNameTextField() && dialog->confirmNameChangeButton());
    EXPECT_TRUE(dialog->changedNameTextField()->textField()->isFirstResponder());
    // Nothing has been typed, so confirming must raise an alert in the key window and not accept
    // the name.
    dialog->confirmNameChangeButton()->sendActionToTarget();
    ASSERT_TRUE(window->visibleAlert());
    EXPECT_EQ(window->visibleAlert()->title(), "Invalid name");
    // Without animation the dialog doesn't depend on the loop being advanced to go away.
    dialog->hideWithAnimation(false);

    auto popup = XKMultilineTextEntryPopup::create();
    // The popup's view is asked for directly, so its parts can be checked without showing it.
    popup->view();
    ASSERT_TRUE(popup->textView() && popup->okButton());
    EXPECT_EQ(popup->okButton()->action(), "didTapOkButton:");
}
