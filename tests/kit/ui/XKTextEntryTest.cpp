// The kit's text entry: the wrappers' answers to their controls, the multi-line popup and the
// name-change dialog with the rule for a player's name.
#include <memory>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/config/XKPlayer.h"
#include "kit/ui/XKTextEntryDialogs.h"
#include "kit/ui/XKTextField.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Window.h"

using namespace kittest;
namespace pui = platform::ui;

namespace {

// One object plays all four delegates and writes into a single log, so a test can check the order
// of calls across them as well as the calls that must not happen.
class Listener : public XKTextFieldDelegate,
                 public XKTextViewDelegate,
                 public XKNameChangeDelegate,
                 public XKMultilineTextEntryPopupDelegate {
public:
    std::vector<std::string> log;
    std::optional<bool> textFieldShouldChangeCharacters(pui::TextField&, pui::TextRange, const std::string& s) override {
        log.push_back("change " + s);
        return true;
    }
    // Logs first, then answers false through the comma operator. The text field test relies on
    // that answer: the keyboard goes down even though the delegate said no.
    std::optional<bool> textFieldShouldReturn(pui::TextField&) override { return log.push_back("return"), false; }
    bool textViewDidBeginEditing(pui::TextView&) override { return log.push_back("began"), true; }
    void onNameChangeConfirm(const std::string& name) override { log.push_back("name " + name); }
    void onTextEntryComplete(const std::string& text) override { log.push_back("text " + text); }
};

class XKTextEntryTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        device(platform::DeviceKind::Phone);
        // Keyboard, animator and dialog manager are shared objects that outlive a test. The
        // keyboard is cleared before the window exists, and the manager gets its parent last, once
        // there is a key window for dialogs to appear in.
        pui::Keyboard::shared().reset();
        window_ = pui::Window::create({480, 320});
        window_->makeKeyWindow();
        manager_ = XKDialogManager::sharedDialogManager();
        manager_->setParentView(window_);
    }
    void TearDown() override {
        // Dialogs are dismissed while the manager still has its parent, and without animations, so
        // nothing is left running when the animator is reset.
        manager_->dismissAllDialogsWithAnimations(false);
        manager_->setParentView(nullptr);
        pui::Keyboard::shared().reset();
        pui::Animator::shared().reset();
        KitTest::TearDown();
    }
    std::shared_ptr<pui::Window> window_;
    std::shared_ptr<XKDialogManager> manager_;
    std::shared_ptr<Listener> listener_ = std::make_shared<Listener>();
};

}  // namespace

TEST_F(XKTextEntryTest, NameRule) {
    const std::string twenty(20, 'a');
    const std::string e = "\xC3\xA9";  // é: two bytes, one unit
    std::string e10;
    for (int i = 0; i < 10; ++i) e10 += e;
    // Ranges are a start and a length in UTF-16 units, and the limit is 20 units after the edit:
    // 20 - 5 + 5 = 20 passes, 20 - 5 + 6 = 21 doesn't. In the last row the text is 21 units long
    // and the range covers half of a pair. Widened to the pair it gives 21 - 2 + 1 = 20, where the
    // range as given would give 21.
    const struct {
        std::string text;
        pui::TextRange range;
        std::string replacement;
        bool allowed;
        std::string after;  // the text once the rule ran
    } cases[] = {
        {twenty, {20, 0}, "a", false, twenty},
        {twenty, {0, 5}, "bbbbb", true, twenty},
        {twenty, {0, 5}, "bbbbbb", false, twenty},
        {"", {0, 0}, " ", false, ""},
        {"", {0, 0}, "J", true, ""},
        {"Jo", {2, 0}, "hn O'Neil-2@x", true, "Jo"},
        {"Jo", {2, 0}, "hn.Smith", false, "Jo"},        // a paste is judged whole
        {"Jo", {2, 0}, "\xC3\xABl", false, "Jo"},       // an accented letter
        {"Jo ", {3, 0}, "\t", false, "Jo  "},           // whitespace after whitespace: one space, set directly
        {"a", {1, 0}, " ", true, "a"},
        // Lengths count UTF-16 units, not bytes.
        {e10 + std::string(9, 'a'), {19, 0}, "a", true, e10 + std::string(9, 'a')},
        {e10 + std::string(10, 'a'), {20, 0}, "a", false, e10 + std::string(10, 'a')},
        // A range ending inside a character takes all of it.
        {std::string(19, 'a') + "\xF0\x9F\x98\x80", {19, 1}, "b", true, std::string(19, 'a') + "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        // The rule may write to the text it is given, as the tab row shows, so it works on a copy.
        // An accepted edit leaves the text alone, because applying it is the field's job.
        std::string text = c.text;
        EXPECT_EQ(XKNameChange::shouldChangeName(text, c.range, c.replacement), c.allowed) << c.text << " + " << c.replacement;
        EXPECT_EQ(text, c.after) << c.text << " + " << c.replacement;
    }
}

TEST_F(XKTextEntryTest, NameChangeDialogConfirmsOrShowsTheAlert) {
    auto dialog = XKNameChange::create();
    dialog->view();
    auto button = XKButton::create();
    button->setName("confirmNameChange");
    // Starts disabled so that the later check proves something: the dialog itself must enable the
    // button when editing begins.
    button->setEnabled(false);
    dialog->setConfirmNameChangeButton(button);
    dialog->setOldNameLabel(XKLabel::create());
    auto field = XKTextField::create({0, 0, 200, 30});
    dialog->setChangedNameTextField(field);
    dialog->setDelegate(listener_);
    dialog->show();
    // The field takes the keyboard as it is given, typed in ASCII without corrections.
    EXPECT_TRUE(field->textField()->isFirstResponder());
    EXPECT_EQ(field->keyboardType(), 1);
    EXPECT_EQ(field->autocorrectionType(), 1);
    EXPECT_TRUE(button->isEnabled()) << "editing began";

    // Typing goes through the rule.
    field->textField()->insertText("Ann");
    field->textField()->insertText(".");
    EXPECT_EQ(field->text(), "Ann");

    auto player = XKPlayer::create();
    // Nobody hands the player to the dialog. It picks up the new name on its own while it is open
    // and puts it into the label for the old name.
    player->changeUsername("Old Ann");
    EXPECT_EQ(dialog->oldNameLabel()->title(), "Old Ann");

    field->setText("");
    // The action is called by its registered name, as a tap on the button would do. An empty name
    // must lead to the alert and leave the dialog open for another try.
    platform::callMethod(*dialog, "didTapConfirmNameChangeButton:");
    auto alert = window_->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Invalid name");
    EXPECT_EQ(alert->message(), "You have to enter a name");
    EXPECT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_TRUE(dialog->isOpen());
    alert->dismissWithClickedButtonIndex(0);

    field->setText("Ann");
    platform::callMethod(*dialog, "didTapConfirmNameChangeButton:");
    // The log holds this one entry, so neither the typing nor the attempt with an empty name
    // reached the delegate.
    EXPECT_EQ(listener_->log, (std::vector<std::string>{"name Ann"}));
    EXPECT_FALSE(dialog->isOpen());
}

TEST_F(XKTextEntryTest, TextFieldNeedsAnApprovingDelegateAndReturnLowersTheKeyboard) {
    auto field = XKTextField::create({0, 0, 200, 30});
    window_->addSubview(field);
    auto& inner = *field->textField();
    EXPECT_TRUE(inner.adjustsFontSizeToFitWidth);
    EXPECT_EQ(inner.returnKeyType, pui::kReturnKeyDone);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Typing needs a yes from a delegate, so without one the character is dropped. The log below
    // starts with the second attempt for that reason.
    inner.insertText("x");
    EXPECT_EQ(field->text(), "") << "no delegate: no typing";

    field->setDelegate(listener_);
    inner.insertText("x");
    inner.handleKey(pui::EditingKey::Return, false);
    EXPECT_EQ(field->text(), "x");
    EXPECT_FALSE(inner.isFirstResponder());
    EXPECT_FALSE(pui::Keyboard::shared().isVisible());
    EXPECT_EQ(listener_->log, (std::vector<std::string>{"change x", "return"}));
}

TEST_F(XKTextEntryTest, TappingIntoATextViewWithoutDelegateEmptiesIt) {
    auto view = XKTextView::create({0, 0, 200, 100});
    view->setText("draft");
    ASSERT_TRUE(view->textView()->becomeFirstResponder());
    EXPECT_EQ(view->text(), "");
    // Editing has to end first. The step being tested happens when editing begins, and a view that
    // is still first responder wouldn't begin again.
    view->textView()->resignFirstResponder();

    view->setDelegate(listener_);
    view->setText("draft");
    view->textView()->becomeFirstResponder();
    // The delegate's answer of true to the start of editing is what preserves the draft this time.
    EXPECT_EQ(view->text(), "draft");
    view->textView()->insertText("!");  // no opinion: allowed
    EXPECT_EQ(view->text(), "draft!");

    // The popup hands the text on and stays open.
    auto popup = XKMultilineTextEntryPopup::create();
    popup->view();
    popup->setTextView(view);
    popup->setDelegate(listener_);
    popup->show();
    platform::callMethod(*popup, "didTapOkButton:");
    // The log is compared as a whole: editing began once with the delegate in place, and the popup
    // delivered the text including the typed character.
    EXPECT_EQ(listener_->log, (std::vector<std::string>{"began", "text draft!"}));
    EXPECT_TRUE(popup->isOpen());
}
