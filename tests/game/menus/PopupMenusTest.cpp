// The renaming, support, about and log-in popup dialogs laid out from their shipped
// configurations, over the game's tables, a local player record and stand-in platform services.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/menus/QVNameDialogs.h"
#include "game/menus/QVSupportMenus.h"
#include "game/menus/QVTextLimits.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVUserInfo.h"
#include "game/commerce/QVGoldStore.h"
#include "game/commerce/QVItemStore.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVLoginPopups.h"
#include "game/ui/GameUITestSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVTextView.h"
#include "kit/XKLog.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKTextEntryDialogs.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/URLOpener.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"
#include "services/RGServerResult.h"

namespace pui = platform::ui;

namespace {

// Collects log lines for as long as it lives. The sink holds a pointer to this object, so use it
// as a local and do not copy it: the sink would go on writing to the first object, and the copy's
// end would switch it off.
struct LogLines {
    LogLines() {
        // The kit's log takes the platform's lines over when it is first made (a missing image
        // makes it): make it now, so it cannot replace this sink halfway.
        XKLog::sharedLog();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    // Takes the sink away before lines is destroyed, since a later log line would otherwise be
    // written into a dead vector.
    ~LogLines() { platform::setLogSink(nullptr); }
    // Looks for the text anywhere in a line, so tests need not know what the log puts around it.
    bool has(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

class PopupMenus : public gameuitest::GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        QVColor::registerNames();
        qvRegisterMenuPopupClasses();
        // The layouts are read from the bundle in the source tree, so a change to the shipped
        // configuration can break these tests. A file that cannot be read stops the set-up at
        // once.
        for (const char* file : {"GameDialogs.json", "PopupMenus.json"}) {
            std::string json;
            ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file, json));
            configurations(json);
        }
        // A phone screen lying on its side, the same 480 by 320 as in the keyboard test. The tests
        // look for alerts in this window.
        window_ = pui::Window::create({480, 320});
        window_->makeKeyWindow();
        installPlayer();
        // The id 1001 and the name Commander return in many expected texts below: the rename
        // field, the diagnostic block and the filled web addresses.
        record_ = QVPlayerModel::create();
        record_->setPlayerId("1001");
        record_->setPlayerName("Commander");
        RGGameInformation::sharedInstance()->setPlayer(record_);
        properties_ = QVSharedGameProperties::create();
        // The shared instance is this very object, so a test can change a field on properties_ and
        // the menus it makes afterwards see the new value.
        QVSharedGameProperties::sharedGamePropertiesDownloaded(properties_);
    }
    void TearDown() override {
        // Everything undone here is global and would outlive the test: the mail backend, the popup
        // classes, the link dialog hook, the URL handler and the shared records. Any new test that
        // sets another global has to clear it here or at its own end.
        pui::MailComposeViewController::setBackend(nullptr);
        for (const char* name : {"QVLoginPopupMenu", "QVGameNewsPopup", "QVXPromoPopup"}) QVPopupManager::unregisterPopupClass(name);
        QVLoginControllerHooks::shared().showGameCenterAlertDialog = nullptr;
        platform::URLOpener::setHandler(nullptr);
        QVSharedGameProperties::resetSharedInstance();
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVUserInfo::setSharedInstance(nullptr);
        QVUserInfo::setUserId("");
        // The window goes before the base fixture takes down its own part.
        window_.reset();
        GameUITest::TearDown();
    }
    // Shows the dialog without animation, so that a test can check its state straight after the
    // call, and hands it back to allow creation and display in one expression.
    template <class D>
    std::shared_ptr<D> shown(std::shared_ptr<D> dialog) {
        dialog->showWithAnimation(false);
        return dialog;
    }
    std::shared_ptr<pui::Window> window_;
    std::shared_ptr<QVPlayerModel> record_;
    std::shared_ptr<QVSharedGameProperties> properties_;
};

// --- lengths ---------------------------------------------------------------------------------------

TEST(TextLimits, CountUtf16UnitsRefuseRangesOutsideTheTextAndNeverSplitACharacter) {
    // One unit short of the limit of 32 used below, so a single letter still fits and two do not.
    const std::string thirtyOne(31, 'a');
    const std::string emoji = "\xF0\x9F\x98\x80";  // two UTF-16 units
    // The range counts UTF-16 units. The new length is the old one less the range plus the
    // replacement: 32 - 5 + 3 = 30 fits, 31 - 0 + 2 = 33 does not. A range must also end inside
    // the text, so {2, 5} on "abc" fails even though it would only delete. In "a" plus the emoji,
    // unit 2 is the emoji's second half, so a range that starts there is refused.
    struct Case {
        std::string text;
        pui::TextRange range;
        std::string replacement;
        bool fits;
    } cases[] = {
        {thirtyOne, {31, 0}, "b", true},                    // the 32nd
        {thirtyOne + "b", {32, 0}, "c", false},             // the 33rd
        {thirtyOne + "b", {0, 5}, "xyz", true},             // a selection replaced
        {thirtyOne, {0, 0}, "xy", false},                   // a paste past the limit is refused whole
        {thirtyOne, {31, 0}, emoji, false},                 // 33 units, though 32 characters
        {std::string(30, 'a'), {30, 0}, emoji, true},
        {"abc", {2, 5}, "", false},                         // outside the text
        {"abc", {9, 0}, "x", false},
        {"a" + emoji, {2, 1}, "", false},                   // half a character
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvTextChangeFits(c.text, c.range, c.replacement, 32), c.fits)
            << c.text << " [" << c.range.location << "," << c.range.length << ") <- " << c.replacement;
}

// --- renaming --------------------------------------------------------------------------------------

TEST_F(PopupMenus, CooldownTextIsSingularOnlyForOneDayAndNoneWithoutACooldown) {
    EXPECT_EQ(QVChangeNameDialog::cooldownText(1), "You can only change your name once a day.");
    // Zero and negative values both mean that there is no cooldown to tell the player about.
    EXPECT_EQ(QVChangeNameDialog::cooldownText(0), "");
    EXPECT_EQ(QVChangeNameDialog::cooldownText(-3), "");
    EXPECT_EQ(QVChangeNameDialog::cooldownText(2), "You can only change your name once every 2 days.");
    // Set before the dialog is made, so that its label can pick the value up.
    properties_->nameChangeCooldownDays = 1;
    auto dialog = shown(QVChangeNameDialog::initWithDelegate(nullptr));
    ASSERT_TRUE(dialog->infoLabel);
    EXPECT_EQ(dialog->infoLabel->title(), "You can only change your name once a day.");
}

// Counts successful renames only, since the protocol method takes no argument. A refusal must
// leave the count alone.
struct NameWatcher : QVChangeNameProtocol {
    void didChangeName() override { ++changes; }
    int changes = 0;
};

TEST_F(PopupMenus, TheEntryShowsTheNameIsEmptiedWhenEditingBeginsAndStopsAtThirtyTwoUnits) {
    auto watcher = std::make_shared<NameWatcher>();
    auto dialog = shown(QVChangeNameDialog::initWithDelegate(watcher));
    ASSERT_TRUE(dialog->textField && dialog->textField->textField() && dialog->changeButton);
    // The inner platform field, which is driven as the keyboard would drive it, so the limit is
    // tested through real edits.
    auto& field = *dialog->textField->textField();
    EXPECT_EQ(field.text(), "Commander");
    EXPECT_EQ(field.autocorrectionType, 1);
    EXPECT_EQ(dialog->changeButton->action(), "didTapChangeButton:");

    // Gaining focus is what starts the editing. Until then the field shows the name from the
    // player record.
    ASSERT_TRUE(field.becomeFirstResponder());
    EXPECT_EQ(field.text(), "") << "the old name is cleared";
    field.insertText(std::string(32, 'n'));
    // The field is exactly full at this point, so the insertion is dropped and the length stays at
    // 32.
    field.insertText("x");
    EXPECT_EQ(platform::utf16Length(field.text()), 32u) << "the 33rd is refused";
    // Replacing 4 units by 4 keeps the total at 32. A check that looked only at the current length
    // would wrongly refuse this.
    field.setSelectedRange({0, 4});
    field.insertText("ABCD");
    EXPECT_EQ(field.text().substr(0, 5), "ABCDn") << "a selection is replaced within the limit";

    // The service's answers are called directly, so no request has to be made. The refusal comes
    // first, and the count of 1 after the success shows that it told the watcher nothing.
    dialog->serviceDidFinishUpdatePlayerNameWithError("NAME_TAKEN");
    EXPECT_TRUE(dialog->isOpen()) << "a refusal keeps the typed text open";
    dialog->serviceDidFinishUpdatePlayerName();
    EXPECT_EQ(watcher->changes, 1);
    EXPECT_FALSE(dialog->isOpen());
}

TEST_F(PopupMenus, TheForcedVariantTakesItsOwnLayoutAndClosesOnSuccess) {
    auto dialog = shown(QVShouldChangeNameDialog::create());
    // This name selects the layout, so it has to match the entry in the configuration files loaded
    // by the set-up.
    EXPECT_EQ(dialog->configurationName(), "Should Change Name Dialog");
    ASSERT_TRUE(dialog->info2Label && dialog->textField);
    EXPECT_EQ(dialog->info2Label->superview(), dialog->view());
    EXPECT_EQ(dialog->textField->textField()->text(), "Commander");
    // On the phone the layout is scaled to half like every dialog; it is compact, so that it stands
    // above the keyboard.
    const auto frame = dialog->view()->frame();
    EXPECT_EQ(frame.width, 320);
    EXPECT_EQ(frame.height, 156);
    // This variant was made without a delegate, so closing must not depend on having someone to
    // tell.
    dialog->serviceDidFinishUpdatePlayerName();
    EXPECT_FALSE(dialog->isOpen());
}

// --- text entry over the keyboard -------------------------------------------------------------------

namespace {
// A view's rectangle in window coordinates. Two opposite corners are converted and then put in
// order, so the size comes out positive even if the conversion turns or flips the axes.
platform::Rect rootRectOf(const pui::View& v) {
    const auto b = v.bounds();
    const auto a = v.convertToWindow({b.x, b.y}), z = v.convertToWindow({b.x + b.width, b.y + b.height});
    return {std::min(a.x, z.x), std::min(a.y, z.y), std::abs(z.x - a.x), std::abs(z.y - a.y)};
}
// Counts as overlap only if more than one point is shared in both directions. Edges that touch, or
// that run into each other by a point or less through rounding, pass: 0 to 100 against 99 to 200
// shares 1 and is no overlap.
bool overlaps(const platform::Rect& a, const platform::Rect& b) {
    return std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x) > 1 && std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y) > 1;
}
// Searches depth first, the view itself before its children, and returns null if there is no
// input. The pointer is owned by the view tree, so it is good only while the dialog lives.
pui::TextInputView* firstInput(pui::View& v) {
    if (auto* input = dynamic_cast<pui::TextInputView*>(&v)) return input;
    for (const auto& sub : v.subviews())
        if (auto* found = firstInput(*sub)) return found;
    return nullptr;
}
// What the player reads, taps or types into, as shown.
void shownParts(const pui::View& v, std::vector<const pui::View*>& out) {
    // A hidden or nearly transparent view takes its whole subtree with it, since its children
    // cannot be seen either.
    if (v.isHidden() || v.alpha() <= 0.01) return;
    // The search goes on below a part that was added, so a label inside a button is listed as well
    // and checked on its own.
    if (dynamic_cast<const XKLabel*>(&v) || dynamic_cast<const XKButton*>(&v) || dynamic_cast<const pui::TextInputView*>(&v)) out.push_back(&v);
    for (const auto& sub : v.subviews()) shownParts(*sub, out);
}
}  // namespace

// Every dialog with a text entry, edited on the phone and on the tablet: the whole dialog stands on
// the screen above the keys (the game's dialogs move up, the kit's stand at the top), and the text
// keeps off the sides of the box drawn behind it.
TEST_F(PopupMenus, TextEntryDialogsStandAboveTheKeysWithTheirTextInsideItsBox) {
    // The fixture loads only two layout files. The text widgets' file is added here, because this
    // test measures where the text lies within its box.
    std::string json;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/WidgetsText.json", json));
    configurations(json);
    // Functions and not finished dialogs, because each one has to be made anew after the device
    // has been switched.
    const std::pair<const char*, std::function<std::shared_ptr<XKDialog>()>> dialogs[] = {
        {"QVChangeNameDialog", [] { return QVChangeNameDialog::initWithDelegate(std::make_shared<NameWatcher>()); }},
        {"QVShouldChangeNameDialog", [] { return QVShouldChangeNameDialog::create(); }},
        {"QVContactSupportDialog", [] { return QVContactSupportDialog::create(); }},
        {"XKNameChange", [] { return XKNameChange::create(); }},
        {"XKMultilineTextEntryPopup", [] { return XKMultilineTextEntryPopup::create(); }},
    };
    for (const auto kind : {platform::DeviceKind::Phone, platform::DeviceKind::Tablet}) {
        // The device must change before the window, the keyboard frame and the dialogs are made.
        // The keyboard's frame is asked for the current device, and a dialog made earlier would
        // carry the other device's layout.
        platform::Device::setCurrent(platform::Device(kind, 1));
        const platform::Rect screen = kind == platform::DeviceKind::Tablet ? platform::Rect{0, 0, 1024, 768} : platform::Rect{0, 0, 480, 320};
        window_ = pui::Window::create({screen.width, screen.height});
        window_->makeKeyWindow();
        // The dialogs' parent view is made as large as the new screen, so that they are placed on
        // the tablet's 1024 by 768 and not within the phone's area.
        parent_->setFrameDirect(screen);
        const platform::Rect keys = pui::Keyboard::frameForCurrentDevice();
        for (const auto& [name, make] : dialogs) {
            const std::string where = std::string(name) + (kind == platform::DeviceKind::Tablet ? " on the tablet" : " on the phone");
            auto dialog = shown(make());
            auto* input = firstInput(*dialog->view());
            ASSERT_TRUE(input) << where;
            // A dialog may already have taken the focus when it was shown. Only if it has not is
            // the input asked to take it.
            ASSERT_TRUE(input->isFirstResponder() || input->becomeFirstResponder()) << where;
            ASSERT_TRUE(pui::Keyboard::shared().isVisible()) << where;

            // Measured only now, with the keyboard up, because a dialog that moves out of its way
            // does so when editing begins.
            const platform::Rect whole = rootRectOf(*dialog->view());
            EXPECT_GE(whole.y, 0) << where;
            EXPECT_LE(whole.y + whole.height, keys.y) << where;
            std::vector<const pui::View*> parts;
            shownParts(*dialog->view(), parts);
            // Without a minimum, a dialog whose parts were all hidden would pass the loop below
            // with nothing to check.
            EXPECT_GE(parts.size(), 3u) << where;
            // The parts are checked one by one as well, since a label or button can reach beyond
            // the dialog's own frame.
            for (const auto* part : parts) EXPECT_FALSE(overlaps(rootRectOf(*part), keys)) << where << ": " << part->description();

            // Climbs from the input to the nearest ancestor with a background that is not fully
            // clear. That is the box the player sees, and the text must stay 4 points or more
            // inside its left and right edges.
            auto box = input->superview();
            while (box && !(box->backgroundColor().alpha > 0)) box = box->superview();
            ASSERT_TRUE(box) << where;
            const platform::Rect text = rootRectOf(*input), frame = rootRectOf(*box);
            EXPECT_GE(text.x - frame.x, 4) << where;
            EXPECT_GE(frame.x + frame.width - (text.x + text.width), 4) << where;

            // Giving up the focus has to put the keyboard away, which also gives the next dialog a
            // clean start.
            input->resignFirstResponder();
            EXPECT_FALSE(pui::Keyboard::shared().isVisible()) << where;
            dialog->hideWithAnimation(false);
        }
    }
    // The keyboard is one shared object, so its state would otherwise reach the tests that follow.
    pui::Keyboard::shared().reset();
}

// --- support ---------------------------------------------------------------------------------------

TEST_F(PopupMenus, SpendingTiers) {
    // The pairs sit on the edges of the tiers: a tier starts at its own amount, so 99.99 is still
    // in tier 1 while 100 is in tier 2. Tier 8 starts at 100000 and is the last one reached here,
    // even for 1e9.
    const std::pair<double, int> cases[] = {{0, 0}, {0.5, 0}, {1, 1}, {99.99, 1}, {100, 2}, {5000, 5}, {99999, 7}, {100000, 8}, {1e9, 8}};
    for (auto [spent, tier] : cases) EXPECT_EQ(RGEmailViewController::spendingTier(spent), tier) << spent;
    auto info = QVUserInfo::create();
    info->usdSpent = 100;
    QVUserInfo::setSharedInstance(info);
    // A spending of 100 gives tier 2, which appears as the last digit of the status. The
    // diagnostic test shares no user info and therefore sees 200.
    EXPECT_EQ(RGEmailViewController::statusString(), "Status: 202\n");
}

TEST_F(PopupMenus, TheDiagnosticBlockIsElevenLinesBetweenTwoRules) {
    // Fifty dashes and a line break make 51 characters, which is the length cut from each end of
    // the block below.
    const std::string rule = std::string(50, '-') + "\n";
    std::string block = RGEmailViewController::emailStringFromArray(RGEmailViewController::defaultEmailInfoArray());
    ASSERT_EQ(block.substr(0, 51), rule);
    ASSERT_EQ(block.substr(block.size() - 51), rule);
    const std::string inner = block.substr(51, block.size() - 102);
    std::vector<std::string> lines;
    // Each line is taken up to its line break, so text after the last break would not be counted.
    // An entry without its own break would run into the next and make the total wrong.
    for (std::size_t at = 0, end; (end = inner.find('\n', at)) != std::string::npos; at = end + 1) lines.push_back(inner.substr(at, end - at));
    ASSERT_EQ(lines.size(), 11u) << block;
    const char* starts[] = {"Timestamp: ", "Player ID: 1001", "Alliance ID: n/a", "Device ID: ", "Device: ", "Status: 200",
                            "Client: Korvane iOS", "Client Version: ", "Client Build: ", "Game Data Version: ", "Game Data Hash: "};
    // rfind with position 0 matches only at the very start of the line. The values after the
    // labels differ by machine, so just the fixed beginnings are compared, and with them the order
    // of the lines.
    for (std::size_t i = 0; i < 11; ++i) EXPECT_EQ(lines[i].rfind(starts[i], 0), 0u) << lines[i];
    // Changed after the block was built: the alliance line is read from the player record at each
    // call, and an empty guild id gives n/a.
    record_->guildId = "g7";
    EXPECT_EQ(RGEmailViewController::allianceIdString(), "Alliance ID: g7\n");
}

TEST_F(PopupMenus, SendingHandsTheTypedTextAndTheBlockToTheComposer) {
    auto dialog = shown(QVContactSupportDialog::create());
    dialog->setSubject(QVContactSupportDialog::kIssueReportSubject);
    dialog->setMetadataString("BLOCK");
    ASSERT_TRUE(dialog->textView && dialog->textView->textView() && dialog->sendButton);
    auto& text = *dialog->textView->textView();
    ASSERT_TRUE(text.becomeFirstResponder());

    // Without a mail account nothing happens.
    text.insertText("  It crashed \n");
    dialog->didTapSendButton();
    // No mail backend is set yet, and the dialog has to stay open so that the player's text is not
    // lost.
    EXPECT_TRUE(dialog->isOpen());

    auto backend = std::make_shared<pui::RecordingMailComposeBackend>();
    pui::MailComposeViewController::setBackend(backend);
    // Spaces, tabs and line breaks alone count as no message, although a backend is there now.
    text.setText(" \n\t ");
    dialog->didTapSendButton();
    EXPECT_TRUE(backend->presented.empty()) << "blanks only send nothing";

    text.setText("  It crashed \n");
    dialog->didTapSendButton();
    ASSERT_EQ(backend->presented.size(), 1u);
    const auto& mail = *backend->presented.front();
    EXPECT_EQ(mail.toRecipients(), std::vector<std::string>{RGEmailViewController::supportAddress()});
    EXPECT_EQ(mail.subject(), "Korvane Issue Report");
    // Two line breaks separate the text from the block. The third one in a row is the break the
    // player typed, which shows that the blank check does not trim what is sent.
    EXPECT_EQ(mail.messageBody(), "  It crashed \n\n\nBLOCK") << "the text exactly as typed";
    EXPECT_FALSE(mail.isHTML());

    backend->finishLast(pui::MailComposeResult::Sent);
    EXPECT_EQ(backend->dismissals, 1);
    auto alert = window_->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Our support team has been notified of the issue. Thank you!");
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "OK");
    EXPECT_TRUE(dialog->isOpen());
    // The alert's answer is passed to the dialog by hand, as the alert would report it. Only this
    // closes the dialog, so the player gets to read the thanks first.
    dialog->alertViewClickedButtonAtIndex(*alert, 0);
    EXPECT_FALSE(dialog->isOpen());
}

TEST_F(PopupMenus, AnyOtherEndOfTheComposerClosesTheDialogAtOnce) {
    for (auto result : {pui::MailComposeResult::Cancelled, pui::MailComposeResult::Failed, pui::MailComposeResult::Saved}) {
        // A new backend for each result, so that every round starts with nothing presented and
        // expects exactly one composer.
        auto backend = std::make_shared<pui::RecordingMailComposeBackend>();
        pui::MailComposeViewController::setBackend(backend);
        auto dialog = shown(QVContactSupportDialog::create());
        dialog->textView->textView()->setText("help");
        dialog->didTapSendButton();
        ASSERT_EQ(backend->presented.size(), 1u);
        backend->finishLast(result);
        EXPECT_FALSE(dialog->isOpen()) << static_cast<int>(result);
        EXPECT_FALSE(window_->visibleAlert());
    }
}

TEST_F(PopupMenus, TheDescriptionStopsAtFiveThousandUnits) {
    auto dialog = shown(QVContactSupportDialog::create());
    auto& text = *dialog->textView->textView();
    ASSERT_TRUE(text.becomeFirstResponder());
    // One unit short of the limit. The paste of two would make 5001 and is refused whole, not cut
    // to fit, while a single b still brings it to 5000. The c after it is dropped, so the text
    // ends in b.
    text.insertText(std::string(4999, 'a'));
    text.insertText("bc");
    EXPECT_EQ(text.text().size(), 4999u) << "a paste past the limit is refused whole";
    text.insertText("b");
    text.insertText("c");
    EXPECT_EQ(text.text().size(), 5000u);
    EXPECT_EQ(text.text().back(), 'b');
}

TEST_F(PopupMenus, AboutShowsVersionDataVersionAndBuild) {
    auto about = shown(QVAboutMenu::create());
    ASSERT_TRUE(about->clientVersionLabel && about->dataVersionLabel && about->buildLabel);
    // The client version label joins the short version and the build version with a comma. The
    // other two labels are only checked to exist.
    EXPECT_EQ(about->clientVersionLabel->title(),
              platform::Bundle::main().shortVersion() + "," + platform::Bundle::main().buildVersion());
}

// --- log-in popups ---------------------------------------------------------------------------------

TEST_F(PopupMenus, TheWebPageAddressIsFilledWithEncodedValues) {
    // This must come before the address is set further down, since an empty address both keeps the
    // popup away and gives the event id "none".
    EXPECT_FALSE(QVLoginPopupMenu::shouldShowLoginPopup()) << "no address, no popup";
    EXPECT_EQ(QVLoginPopupMenu::eventId(), "none");
    auto world = std::make_shared<QVWorld>();
    world->worldId = 3;
    player->setWorldCommon(world);
    // The space, ampersand and equals sign would break a query string if copied as they are. They
    // have to appear as %20, %26 and %3D.
    QVUserInfo::setUserId("u 9&x=1");
    // The player's placeholder stands here twice, to show that every occurrence is replaced and
    // not just the first.
    const std::string all = "https://h/p?p=$PLAYER_ID&u=$USER_ID&w=$WORLD_ID&g=$GUILD_ID&again=$PLAYER_ID";
    struct Case {
        std::string guild, address, filled;
    } cases[] = {
        {"", "https://h/static.html", "https://h/static.html"},
        {"", all, "https://h/p?p=1001&u=u%209%26x%3D1&w=3&g=NULL&again=1001"},
        {"g/1#a", all, "https://h/p?p=1001&u=u%209%26x%3D1&w=3&g=g%2F1%23a&again=1001"},
    };
    for (const auto& c : cases) {
        // The empty guild id is written as NULL, and a real one is encoded like the user id: g/1#a
        // becomes g%2F1%23a. An address without placeholders comes through unchanged.
        record_->guildId = c.guild;
        EXPECT_EQ(QVLoginPopupMenu::filledAddress(c.address), c.filled);
    }
    properties_->loginPopupUrl = all;
    EXPECT_TRUE(QVLoginPopupMenu::shouldShowLoginPopup());
    // The key holds the address with its placeholders unfilled, so it depends on the configured
    // address and not on who is logged in.
    EXPECT_EQ(QVPopupManager::lastSeenKeyForClass("QVLoginPopupMenu"),
              "QVLoginPopupMenu_popup_last_seen_time_with_event_id_" + all) << "a new address starts a fresh cooldown";
    // Takes the test's world off the inherited player again, so that it does not stay behind.
    player->setWorldCommon(nullptr);
}

TEST_F(PopupMenus, TheWebPageLoadsItsAddressAndHidesTheLoadingViewOnFailure) {
    properties_->loginPopupUrl = "https://h/news?p=$PLAYER_ID";
    // Made before the popup, because the address is logged while the popup is being shown.
    LogLines log;
    auto popup = shown(QVLoginPopupMenu::create());
    ASSERT_TRUE(popup->webView);
    EXPECT_EQ(popup->webView->requestedURL(), "https://h/news?p=1001");
    EXPECT_TRUE(log.has("https://h/news?p=1001"));
    // Lets the pending load run to its end, which here is a failure. The loading view is first
    // made when the load starts, so it can be checked only after this.
    env.loop->runUntilIdle();
    ASSERT_TRUE(popup->spinnerView) << "the first load start shows the loading view";
    EXPECT_TRUE(popup->spinnerView->isHidden()) << "the failure hides it";
    EXPECT_EQ(popup->spinnerView->frame(), popup->webView->frame());
    // A failed page does not close the popup. That is left to the player's tap on the button.
    EXPECT_TRUE(popup->isOpen());
    popup->didTapOkayButton();
    EXPECT_FALSE(popup->isOpen());
}

TEST_F(PopupMenus, NewsIsOfferedOnlyInsideItsWindowBothEndsIncluded) {
    // The tables' first row runs from 1300000000 for 24 hours; the second starts at 1400000000.
    at(1300000000 + 24 * 3600);
    ASSERT_TRUE(QVGameNewsPopup::shouldShowLoginPopup());
    auto popup = shown(QVGameNewsPopup::create());
    EXPECT_EQ(popup->title(), "Old news");
    ASSERT_TRUE(popup->subtitleLabel && popup->actionButton && popup->bodyLabel);
    EXPECT_EQ(popup->subtitleLabel->title(), "Long gone");
    EXPECT_EQ(popup->actionButton->title(), "OK");
    // The body must have given its scroll area some height. The exact figure depends on the font's
    // measurements, so it is left open.
    EXPECT_GT(popup->bodyScrollView->contentSize().height, 0);
    popup->hideWithAnimation(false);
    at(1300000000 + 24 * 3600 + 1);
    EXPECT_FALSE(QVGameNewsPopup::shouldShowLoginPopup());
    at(1400000000);
    EXPECT_TRUE(QVGameNewsPopup::shouldShowLoginPopup());
}

TEST_F(PopupMenus, NewsActionsOpenTheirStoreByNameOrOnlyClose) {
    // The first second of the window, so a news popup can be made in every round of the loop.
    at(1300000000);
    // The actions find the stores through their registration, so both must be registered before
    // the first tap, or the loop's check for "not available" could not hold.
    qvRegisterGoldStore();
    qvRegisterItemStore();
    struct Case {
        std::string action, logged;
    } cases[] = {
        {"gold_store", ""},
        {"item_store/military/Attack \"Boost\"", ""},
        {"item_store/attack_boost", ""},
        {"somewhere/else", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        LogLines log;
        auto popup = shown(QVGameNewsPopup::create());
        ASSERT_TRUE(popup->gameNewsStaticObject);
        // The action is replaced on the popup's own news object after it is shown, which works
        // because the action is read only at the tap. One table row can thus serve every case.
        popup->gameNewsStaticObject->action = c.action;
        popup->didTapActionButton();
        EXPECT_FALSE(popup->isOpen()) << c.action;
        if (c.logged.empty()) EXPECT_FALSE(log.has("not available")) << c.action;
        else EXPECT_TRUE(log.has(c.logged)) << c.action;
    }
    // Read after the loop, since the stores opened by the actions outlive the news popups that
    // opened them.
    const auto open = XKDialogManager::sharedDialogManager()->activeDialogs();
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [](const auto& d) { return std::dynamic_pointer_cast<QVGoldStoreMenu>(d) != nullptr; }))
        << "the gold store opened";
    // The part after the first slash is the category, here military from the second case. Another
    // case opens the item store too, so it is enough that one open store has this category.
    EXPECT_TRUE(std::any_of(open.begin(), open.end(), [](const auto& d) {
        const auto store = std::dynamic_pointer_cast<QVItemStoreMenu>(d);
        return store && store->selectedCategory == "military";
    })) << "the item store opened on its category";
}

TEST_F(PopupMenus, APromotionTapOpensItsLinkOrClosesWithoutOne) {
    std::vector<std::string> opened;
    // Catches the links so that nothing is really opened. The closure refers to a local list, and
    // the fixture clears the handler when the test ends.
    platform::URLOpener::setHandler([&](const std::string& url) { opened.push_back(url); });
    std::vector<std::string> asked;
    XKAsyncImageView::setLoader([&](const std::string& path, XKAsyncImageView::Success, XKAsyncImageView::Failure) { asked.push_back(path); });
    // Touches are handed out by the window, so the dialogs' parent has to be inside it for the
    // taps below to reach a view.
    window_->addSubview(parent_);
    // Down and up at the middle of a view, through the window's touch path.
    auto tap = [&](const pui::View& view) {
        const auto b = view.bounds();
        const auto at = view.convertToWindow({b.width / 2, b.height / 2});
        for (auto phase : {platform::TouchPhase::Began, platform::TouchPhase::Ended}) {
            platform::Touch t;
            // Both phases use the same touch id, so they count as one finger, and the previous
            // position equals the current one, so the touch is a tap and not a drag.
            t.id = 3, t.phase = phase, t.x = at.x, t.y = at.y, t.previousX = at.x, t.previousY = at.y;
            window_->handleTouchEvent({{t}, {t}, 0});
        }
    };
    const std::string picture = "http://127.0.0.1:8080/images/xpromo/promo.png";
    platform::Dictionary withLink{{"link_url", platform::Value("https://example.com/game")}, {"high_res_img_url", platform::Value(picture)}};
    auto popup = shown(QVXPromoPopup::initWithXPromoDetails(platform::Value(withLink)));
    ASSERT_TRUE(popup->invisibleButton && popup->promoImage && popup->closeButton());
    EXPECT_EQ(asked, std::vector<std::string>{picture}) << "the whole address, as the server gave it";
    EXPECT_EQ(popup->invisibleButton->title(), "") << "the button over the picture shows no text";
    // The panel opens the link and stays; the close button lies above the panel's button.
    tap(*popup->invisibleButton);
    EXPECT_EQ(opened, std::vector<std::string>{"https://example.com/game"});
    EXPECT_TRUE(popup->isOpen());
    // The tap goes through the window, so it lands on whatever is on top. If the panel's button
    // covered the close button, the link would open a second time and the popup would stay.
    tap(*popup->closeButton());
    EXPECT_FALSE(popup->isOpen());
    EXPECT_EQ(opened.size(), 1u) << "the close button opens nothing";

    // An absent link and an empty one have to behave alike: the tap closes the popup and opens
    // nothing, so the list keeps its single entry.
    for (const platform::Value& details : {platform::Value(platform::Dictionary{}),
                                           platform::Value(platform::Dictionary{{"link_url", platform::Value("")}})}) {
        auto bare = shown(QVXPromoPopup::initWithXPromoDetails(details));
        tap(*bare->invisibleButton);
        EXPECT_FALSE(bare->isOpen());
    }
    EXPECT_EQ(opened.size(), 1u);
    // The loader refers to a list local to this test, so it must be removed before that list is
    // gone.
    XKAsyncImageView::setLoader(nullptr);
    // The parent view belongs to the base fixture and is taken out of the window again before
    // either is torn down.
    parent_->removeFromSuperview();
}

// Keeps the types in the order of the OK taps, so the test can see that each dialog reports the
// type it was made with. Cancelling reports no type and is only counted.
struct LinkAnswers : QVGameCenterAlertDialogProtocol {
    void gameCenterAlertDialogOk(std::int32_t type) override { oks.push_back(type); }
    void gameCenterAlertDialogCancel() override { ++cancels; }
    std::vector<std::int32_t> oks;
    int cancels = 0;
};

TEST_F(PopupMenus, TheGameCenterAlertPerType) {
    auto answers = std::make_shared<LinkAnswers>();
    // Types 1 and 2 share this message and differ only in their warning and its colour, so those
    // are what tell the player whether progress is lost.
    const std::string switchText = "An existing game was found for Ann.\nDo you want to switch to that game on this device?";
    // A null colour means that no warning is expected. The label must still exist in that case,
    // but hidden.
    struct Case {
        std::int32_t type;
        std::string message, warning;
        std::shared_ptr<const platform::Color> colour;
    } cases[] = {
        {0, "Do you want to link the current game to Ann's account for this device?", "", nullptr},
        {1, switchText, "Note: progress in current session won't be lost.", QVColor::lightBluePrimaryColor()},
        {2, switchText, "Warning: all progress in the current session will be lost.", QVColor::redSecondaryColor()},
    };
    for (const auto& c : cases) {
        auto alert = shown(QVGameCenterAlertDialog::initWithDelegate(answers, c.type, "Ann"));
        ASSERT_TRUE(alert->messageLabel && alert->warningLabel);
        EXPECT_EQ(alert->messageLabel->title(), c.message);
        EXPECT_EQ(alert->warningLabel->isHidden(), c.colour == nullptr) << c.type;
        if (c.colour) {
            EXPECT_EQ(alert->warningLabel->title(), c.warning);
            EXPECT_EQ(alert->warningLabel->fontColor(), *c.colour);
        }
        alert->didTapOkButton();
        EXPECT_FALSE(alert->isOpen());
    }
    EXPECT_EQ(answers->oks, (std::vector<std::int32_t>{0, 1, 2}));
    // A fresh dialog, since those in the loop were closed by their OK button.
    auto alert = shown(QVGameCenterAlertDialog::initWithDelegate(answers, 0, "Ann"));
    alert->didTapCancelButton();
    EXPECT_EQ(answers->cancels, 1);
    EXPECT_FALSE(alert->isOpen());

    // The log-in controller's link dialog is this one.
    ASSERT_TRUE(QVLoginControllerHooks::shared().showGameCenterAlertDialog);
    // The hook makes and shows the dialog itself and returns nothing the test uses, so the dialog
    // manager is asked whether one of this class is open.
    QVLoginControllerHooks::shared().showGameCenterAlertDialog(answers, 1, "Ann");
    EXPECT_TRUE(manager_->isDialogOpenOfType(QVGameCenterAlertDialog::staticClassInfo()));
}

}  // namespace
