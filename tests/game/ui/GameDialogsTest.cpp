// The game's dialog bases: context dialogs one at a time, the confirmation dialog's parameters
// and answers, the UI globals, and the error popup filled from the error table.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ui/Window.h"
#include "platform/Paths.h"
#include "support/TestPaths.h"
#include "scenegraph/QVBroadcaster.h"

using namespace gameuitest;
using platform::ui::View;

namespace {

// Opens dialogs through the dialog manager, presses their buttons and checks what is left: which
// dialogs are open, which views remain under the parent, and what the labels say. The GameDialogs
// tests take their layouts from the JSON below, loaded before each one, while the bundle test
// loads the shipped layouts instead. Most presses call the button's action directly; the last test
// sends touches through a window. TileMenu gives the context-dialog rule a subclass to work on,
// and Answers records what a confirmation tells its delegate. Popup action handlers are registered
// statically, so a test that adds them also has to take them away.
class TileMenu : public QVContextDialog {
    PLATFORM_CLASS(TileMenu)
public:
    static std::shared_ptr<TileMenu> create() { return std::make_shared<TileMenu>(); }
};
PLATFORM_CLASS_IMPL(TileMenu, QVContextDialog)

struct Answers : QVGenericConfirmationDialogDelegate {
    std::vector<std::string> log;
    void confirmed(bool yes) override {
        // Looks at the manager during the call. Any dialog still open adds " (open)", so a bare
        // "yes" shows that the confirmation was hidden before it answered.
        log.push_back(std::string(yes ? "yes" : "no") + (XKDialogManager::sharedDialogManager()->areDialogsOpen() ? " (open)" : ""));
    }
};

// A name after a colon is the layout to inherit from: the info layout lists just its label and
// still gets both buttons. Locations are two fractions of the parent followed by two offsets, so
// [0, 1, 40, -20] puts the yes button's left edge at 40, and a first value of 0.5 with no offset
// centres it. "CONFIGURED" is the title that shows when an error row brings none.
const char* kDialogConfigurations = R"({
  "QVGenericConfirmationDialog": {
    "titleLabel": {"_explicitType": "XKLabel", "name": "title"},
    "bodyLabel": {"_explicitType": "XKLabel", "name": "body"},
    "yesButton": {"_explicitType": "QVButton", "name": "yes", "sizesToFit": false, "size": [60, 20], "location": [0, 1, 40, -20]},
    "noButton": {"_explicitType": "QVButton", "name": "no", "sizesToFit": false, "size": [60, 20], "location": [1, 1, -40, -20]},
    "centeredYesButtonLocation": [0.5, 1, 0, -20]
  },
  "Generic Confirmation Dialog With Info:QVGenericConfirmationDialog": {
    "infoLabel": {"_explicitType": "XKLabel", "name": "info"}
  },
  "Custom Confirmation:QVGenericConfirmationDialog": {"name": "custom"},
  "QVErrorPopup": {
    "titleLabel": {"_explicitType": "XKLabel", "name": "title", "title": "CONFIGURED"},
    "closeButton": {"_explicitType": "XKButton", "name": "close"},
    "messageLabel": {"_explicitType": "XKFormattedLabel", "name": "message"},
    "confirmButton": {"_explicitType": "QVButton", "name": "confirm"}
  },
  "Named Menu": {"name": "named menu"}
})";

class GameDialogs : public GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        configurations(kDialogConfigurations);
    }
};

}  // namespace

TEST_F(GameDialogs, OneContextDialogAtATimeAndTheHUDIsToldEachTime) {
    int dismissals = 0;
    // Only the object the listener is registered with; its number is never used. The count itself
    // is in dismissals, which the listener changes by reference.
    auto counter = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener(
        [&dismissals](const std::shared_ptr<QVEvent>&) { ++dismissals; }, counter, QVContextDialog::kDismissContextDialogsEvent);
    auto plain = QVDialog::create();
    plain->show();
    auto first = TileMenu::create(), second = TileMenu::create();
    // Showing a context dialog sends the dismissal event itself, even with no other context dialog
    // open, so the first show already counts 1. The static call further down makes the third.
    first->show();
    EXPECT_EQ(dismissals, 1);
    EXPECT_TRUE(first->isOpen());
    second->show();
    EXPECT_EQ(dismissals, 2);
    EXPECT_FALSE(first->isOpen()) << "the same class closes too";
    EXPECT_TRUE(second->isOpen());
    EXPECT_TRUE(plain->isOpen()) << "other dialogs stay";
    // A context dialog wants no backdrop; the plain dialog's lies under the newest dialog.
    ASSERT_EQ(parent_->subviews().size(), 3u);
    // The order of the children matters: the backing view lies above the plain dialog and below
    // the newest one. The closed first menu has left no view behind.
    EXPECT_EQ(parent_->subviews()[0], plain->view());
    EXPECT_EQ(parent_->subviews()[1], manager_->backingView());
    EXPECT_EQ(parent_->subviews()[2], second->view());
    QVContextDialog::dismissContextDialogs();
    EXPECT_FALSE(second->isOpen());
    EXPECT_EQ(dismissals, 3);
    auto alone = TileMenu::create();
    // The plain dialog has to go first. As long as it is open it wants the backing view, and the
    // parent would hold more than the menu.
    plain->hide();
    alone->show();
    EXPECT_EQ(parent_->subviews(), (std::vector<std::shared_ptr<View>>{alone->view()})) << "no backing view for context dialogs alone";
}

TEST_F(GameDialogs, ConfirmationParametersChooseLayoutTextsAndForm) {
    struct Case {
        const char* what;
        platform::Dictionary params;
        const char* configuration;
        bool noShown;
    };
    // The layout is chosen in a fixed order: a configuration_name if given, else the info layout
    // when there is an info_text, else the class's own. The no button depends only on whether
    // no_text is present.
    const Case cases[] = {
        {"plain", {{"title_text", "Sure?"}, {"body_text", "Really"}, {"yes_text", "Yes"}, {"no_text", "No"}},
         "QVGenericConfirmationDialog", true},
        {"info selects the info layout", {{"info_text", "Costs 5 gold"}, {"yes_text", "Yes"}, {"no_text", "No"}},
         "Generic Confirmation Dialog With Info", true},
        {"a named layout wins over info", {{"configuration_name", "Custom Confirmation"}, {"info_text", "x"}, {"no_text", "No"}},
         "Custom Confirmation", true},
        {"no no_text: one centred button", {{"yes_text", "OK"}}, "QVGenericConfirmationDialog", false},
    };
    for (const Case& c : cases) {
        auto d = QVGenericConfirmationDialog::createWithParams(c.params);
        d->show();
        ASSERT_TRUE(d->configuration()) << c.what;
        // A layout that inherits reports its own name, the part before the colon.
        EXPECT_EQ(d->configuration()->name(), c.configuration) << c.what;
        ASSERT_TRUE(d->yesButton && d->noButton) << c.what;
        // The buttons configured are the ones on screen, under the dialog's shown view.
        auto onScreen = [&](std::shared_ptr<View> v) {
            while (v && v != parent_) v = v->superview();
            // The walk up stops at the parent or, for a view that is not attached, at null, so
            // only a button really under the parent passes.
            return v == parent_;
        };
        EXPECT_TRUE(onScreen(d->yesButton)) << c.what;
        EXPECT_EQ(d->noButton->isHidden(), !c.noShown) << c.what;
        const auto yesAt = d->yesButton->frame();
        // With two buttons the yes button keeps its configured place, left edge at 40. Alone it
        // moves to the centred location, so its middle is compared with half the dialog's width.
        if (c.noShown) {
            EXPECT_EQ(d->noButton->title(), "No") << c.what;
            EXPECT_DOUBLE_EQ(yesAt.x, 40) << c.what;
        } else {
            EXPECT_DOUBLE_EQ(yesAt.x + yesAt.width / 2, d->view()->bounds().width / 2) << "centred";
            EXPECT_EQ(d->yesButton->title(), "OK");
        }
        // find() gives null for a missing key. The custom case does pass an info_text, but its
        // layout has no info label, so the second half of the condition skips it.
        if (const auto* info = c.params.find("info_text"); info && d->infoLabel) {
            EXPECT_EQ(d->infoLabel->title(), info->string());
        }
        // Closed before the next case, so each one starts with no other confirmation open.
        d->hide();
    }
    auto titled = QVGenericConfirmationDialog::createWithParams({{"title_text", "Sure?"}, {"body_text", "Really"}});
    titled->show();
    EXPECT_EQ(titled->titleLabel()->title(), "Sure?");
    EXPECT_EQ(titled->bodyLabel->title(), "Really");
    EXPECT_EQ(titled->titleLabel()->superview(), titled->view());
}

TEST_F(GameDialogs, ConfirmationHidesBeforeTheDelegateAnswers) {
    auto answers = std::make_shared<Answers>();
    auto yes = QVGenericConfirmationDialog::createWithParams({{"yes_text", "Yes"}, {"no_text", "No"}}, answers);
    yes->show();
    // The configured buttons send their actions to the dialog by name.
    yes->yesButton->sendActionToTarget();
    auto no = QVGenericConfirmationDialog::createWithParams({{"yes_text", "Yes"}, {"no_text", "No"}}, answers);
    no->show();
    no->noButton->sendActionToTarget();
    // Neither entry ends in " (open)", so both dialogs were already hidden when the delegate was
    // called.
    EXPECT_EQ(answers->log, (std::vector<std::string>{"yes", "no"}));
    // No delegate is passed here. The answer then goes nowhere, but the dialog still has to close.
    auto silent = QVGenericConfirmationDialog::createWithParams({{"yes_text", "Yes"}});
    silent->show();
    silent->didTapYesButton();
    EXPECT_FALSE(silent->isOpen());
}

TEST_F(GameDialogs, GlobalsMakeOnlyRegisteredDialogsAndNameLongRangeUnits) {
    auto globals = QVUIGlobals::sharedInstance();
    // The dialog is made from its class name at run time. An unknown name, or a registered class
    // that is not a dialog, gives null, and the check after these two calls makes sure that
    // nothing was opened on the way.
    EXPECT_EQ(globals->showDialog("NoSuchDialog"), nullptr);
    EXPECT_EQ(globals->showDialog("QVUIGlobals"), nullptr) << "registered, but not a dialog";
    EXPECT_FALSE(manager_->areDialogsOpen());
    auto menu = std::dynamic_pointer_cast<QVGenericMenu>(globals->showDialogWithConfigurationName("QVGenericMenu", "Named Menu"));
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menu->isOpen());
    EXPECT_EQ(menu->configuration()->name(), "Named Menu");
    // The menu was opened with a layout other than its class's own, and its clone has to remember
    // that name or it would come up with the wrong layout.
    EXPECT_EQ(menu->debugCloneDialog()->defaultConfigurationName(), "Named Menu");
    // Two long-range units in query order.
    EXPECT_EQ(globals->longRangeUnitNames(), "Snipers, and Mortars");
    // Reached from a dialog by key path, as configured commands do.
    auto viaKeyPath = platform::callMethod(*menu->global(), "longRangeUnitNames");
    ASSERT_TRUE(viaKeyPath);
    EXPECT_EQ(viaKeyPath->stringValue(), "Snipers, and Mortars");
}

TEST_F(GameDialogs, ErrorPopupRows) {
    struct Case {
        const char* key;
        const char* title;    // the title label's text
        const char* message;  // the message label's text
        bool closeShown, confirmShown;
        const char* confirmTitle;
    };
    // A field the row leaves out falls back to the layout, as in ONLY_A_TITLE, which has a message
    // but shows the configured title. For a key without a row, the words are lowercased, joined by
    // single spaces, started with a capital and closed with a full stop: CAN__T_2 becomes "Can t
    // 2.", its double underscore giving one space. The last key is not of that form and is shown
    // unchanged. A quote inside a key is an ordinary character, so IT'S_QUOTED finds its row.
    const Case cases[] = {
        {"BATTLE_FAILURE_MAX_TOWNS", "TOO MANY TOWNS", "You hold all the towns you may.", true, true, "OK"},
        {"ONLY_A_TITLE", "CONFIGURED", "Just the title", false, true, "Fine"},
        // Without a row: the key in words (any other text as it is), the layout's title and OK.
        {"NO_SUCH_ROW", "CONFIGURED", "No such row.", true, true, "OK"},
        {"CAN__T_2", "CONFIGURED", "Can t 2.", true, true, "OK"},
        {"IT'S_QUOTED", "QUOTED", "Found by its quote.", true, true, "Go"},
        {"x' OR '1'='1", "CONFIGURED", "x' OR '1'='1", true, true, "OK"},
    };
    for (const Case& c : cases) {
        auto popup = QVErrorPopup::createWithErrorString(c.key);
        popup->show();
        // Later lines read through all three pointers, so a layout that lacks one of them stops
        // the test here with the key in the message.
        ASSERT_TRUE(popup->messageLabel && popup->confirmButton && popup->closeButton()) << c.key;
        EXPECT_EQ(popup->titleLabel()->title(), c.title) << c.key;
        EXPECT_EQ(popup->messageLabel->title(), c.message) << c.key;
        EXPECT_EQ(popup->closeButton()->isHidden(), !c.closeShown) << c.key;
        EXPECT_EQ(popup->confirmButton->isHidden(), !c.confirmShown) << c.key;
        if (c.confirmShown) {
            EXPECT_EQ(popup->confirmButton->title(), c.confirmTitle) << c.key;
        }
        EXPECT_EQ(popup->messageLabel->superview(), popup->view()) << c.key;
        // Each popup is closed before the next key, so the rows don't pile up on the parent.
        popup->hide();
    }
    // The values fill the places in the row's text in order: 3 first, then "iron".
    auto formatted = QVErrorPopup::createWithErrorString("NEED_MORE", std::vector<platform::Value>{3, "iron"});
    formatted->show();
    EXPECT_EQ(formatted->messageLabel->title(), "You need 3 more iron.");
}

TEST_F(GameDialogs, ErrorPopupConfirmRunsTheRegisteredAction) {
    std::vector<std::string> ran;
    // Handlers are found by the part of the action before the slash but receive all of it.
    // "item_store/boosts" therefore reaches the item_store handler and is logged whole.
    QVErrorPopup::registerPopupActionHandler([&](const std::string& a) { ran.push_back("gold " + a); }, "gold_store");
    QVErrorPopup::registerPopupActionHandler([&](const std::string& a) { ran.push_back("item " + a); }, "item_store");
    // ONLY_A_TITLE leads to no handler. Its confirm button just closes the popup, which is why
    // three presses leave two entries.
    for (const char* key : {"BATTLE_FAILURE_MAX_TOWNS", "IT'S_QUOTED", "ONLY_A_TITLE"}) {
        auto popup = QVErrorPopup::createWithErrorString(key);
        popup->show();
        popup->confirmButton->sendActionToTarget();
        EXPECT_FALSE(popup->isOpen()) << key;
    }
    // The close button only closes.
    auto closed = QVErrorPopup::createWithErrorString("BATTLE_FAILURE_MAX_TOWNS");
    closed->show();
    // Uses a key whose confirm button does run an action, so a second "gold gold_store" in the log
    // would show that closing had triggered it.
    closed->closeButton()->sendActionToTarget();
    EXPECT_FALSE(closed->isOpen());
    // The lambdas refer to the local vector ran, and the registrations outlive this function. They
    // must be replaced with null before it returns, or a later popup could call into a vector that
    // is gone.
    QVErrorPopup::registerPopupActionHandler(nullptr, "gold_store");
    QVErrorPopup::registerPopupActionHandler(nullptr, "item_store");
    EXPECT_EQ(ran, (std::vector<std::string>{"gold gold_store", "item item_store/boosts"}));
}

// The bundle's own layouts: the error popup as the player sees it and the confirmation with its
// info text, with the dialogs' fade-in configured.
using GameBundleLayouts = GameUITest;

TEST_F(GameBundleLayouts, ErrorPopupAndConfirmationLayOut) {
    std::string json;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/GameDialogs.json", json));
    configurations(json);
    auto popup = QVErrorPopup::createWithErrorString("BATTLE_FAILURE_MAX_TOWNS");
    popup->show();
    // The action under this name is there right after show(), without any time passing. The popup
    // can be confirmed while it is still fading: the press below closes it at once.
    EXPECT_TRUE(popup->implicitActionForName("didShowAnimation")) << "fades in";
    const auto panel = popup->view()->frame();
    EXPECT_DOUBLE_EQ(panel.x + panel.width / 2, 240) << "centred on the 480 x 320 screen";
    EXPECT_DOUBLE_EQ(panel.y + panel.height / 2, 160);
    EXPECT_EQ(popup->titleLabel()->title(), "TOO MANY TOWNS");
    EXPECT_EQ(popup->messageLabel->title(), "You hold all the towns you may.");
    const auto confirm = popup->confirmButton->frame();
    EXPECT_GT(confirm.y, popup->messageLabel->frame().y) << "the button sits under the message";
    // The layout has to point the button at its own popup, otherwise the action sent next would
    // not close it.
    EXPECT_EQ(popup->confirmButton->target(), popup);
    popup->confirmButton->sendActionToTarget();
    EXPECT_FALSE(popup->isOpen());
    // An info_text without a configuration_name picks the info layout, so this checks that the
    // bundle has one and that it brings the label.
    auto confirmation = QVGenericConfirmationDialog::createWithParams({{"body_text", "Sure?"}, {"info_text", "Costs 5"}, {"yes_text", "OK"}});
    confirmation->show();
    ASSERT_TRUE(confirmation->infoLabel);
    EXPECT_EQ(confirmation->infoLabel->superview(), confirmation->view());
    confirmation->hide();
}

TEST_F(GameDialogs, ATapOnTheConfirmButtonThroughTheWindowClosesThePopup) {
    auto window = platform::ui::Window::create({480, 320});
    // The fixture's parent view is put into a window so that hit testing and touches can reach the
    // dialogs shown in it.
    window->addSubview(parent_);
    auto popup = QVErrorPopup::createWithErrorString("BATTLE_FAILURE_MAX_TOWNS");
    popup->show();
    auto button = popup->confirmButton;
    // The test layout gives this button no size, so it gets a frame large enough to hit. The touch
    // goes to its middle, 50 across and 20 down in its own bounds, converted to window points.
    button->setFrame({100, 150, 100, 40});
    const auto b = button->bounds();
    const auto at = button->convertToWindow({b.width / 2, b.height / 2});
    // Makes sure that nothing, such as the dimming view, lies over the button. Without this a
    // failure below could come from the place of the tap as well as from the button.
    ASSERT_EQ(window->hitTestWindow(at), button);
    auto touch = [&](platform::TouchPhase phase) {
        platform::Touch t;
        t.id = 1, t.phase = phase, t.x = at.x, t.y = at.y, t.previousX = at.x, t.previousY = at.y;
        window->handleTouchEvent({{t}, {t}, 0});
    };
    // Pressing alone must do nothing; the action goes out on release. Both touches share an id and
    // a place, so they count as one tap.
    touch(platform::TouchPhase::Began);
    EXPECT_TRUE(popup->isOpen());
    touch(platform::TouchPhase::Ended);
    EXPECT_FALSE(popup->isOpen());
    EXPECT_TRUE(parent_->subviews().empty()) << "the panel and the dimming are gone";
    // The parent belongs to the fixture and outlives this local window, so it is taken out before
    // the window goes away.
    parent_->removeFromSuperview();
}
