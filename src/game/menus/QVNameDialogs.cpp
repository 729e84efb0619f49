/*
 * Runs a rename from typing to the server's answer. The text field reports to the dialog, which
 * empties it when editing starts and checks each edit against the length limit. The change button
 * sends the text as a command with the dialog as its delegate: success starts a sync, tells the
 * opener and hides the dialog, while an error leaves it open. The forced variant reuses all of
 * this with one more label and its own layout.
 */
#include "game/menus/QVNameDialogs.h"

#include "game/data/QVSharedGameProperties.h"
#include "game/menus/QVTextLimits.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVTextField.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {
void describeChangeName(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVChangeNameDialog, textField);
    XK_PROPERTY(i, QVChangeNameDialog, infoLabel);
    XK_PROPERTY(i, QVChangeNameDialog, changeButton);
    i.addMethod("didTapChangeButton:", platform::bindMethod(&QVChangeNameDialog::didTapChangeButton));
}
void describeShouldChangeName(platform::ClassInfo& i) { XK_PROPERTY(i, QVShouldChangeNameDialog, info2Label); }
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVChangeNameDialog, QVDialog, describeChangeName)
PLATFORM_CLASS_IMPL_WITH(QVShouldChangeNameDialog, QVChangeNameDialog, describeShouldChangeName)

std::shared_ptr<QVChangeNameDialog> QVChangeNameDialog::initWithDelegate(std::shared_ptr<QVChangeNameProtocol> delegate) {
    auto d = create();
    d->delegate_ = std::move(delegate);
    return d;
}

std::string QVChangeNameDialog::cooldownText(std::int32_t days) {
    // Without a cooldown there is no limit to tell of ("once every 0 days" would be false).
    if (days <= 0) return {};
    // One day has its own sentence; 7, for example, goes into the numbered one as "every 7 days".
    if (days == 1) return kit::translateString("You can only change your name once a day.");
    return kit::localizeDynamicString("You can only change your name once every %1$d days.", {platform::Value(days)});
}

void QVChangeNameDialog::viewDidLoad() {
    QVDialog::viewDidLoad();
    qvAdoptOutlet(*this, textField);
    qvAdoptOutlet(*this, infoLabel);
    qvAdoptOutlet(*this, changeButton);
    if (textField) {
        qvFillEntry(*textField);
        // The present name shows only until editing starts, which clears the field. A tap on the
        // change button before that sends the present name.
        if (auto p = QVPlayerCommon::localPlayerCommon(); p && textField->textField()) textField->textField()->setText(p->playerName());
        textField->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(sharedAs<QVChangeNameDialog>()));
        if (auto& inner = textField->textField()) {
            inner->autocorrectionType = 1;  // no autocorrection
            inner->returnKeyType = platform::ui::kReturnKeyDone;
        }
    }
    if (infoLabel) {
        // With a cool-down of 0 the text is empty, and the label is hidden rather than left blank.
        const std::string text = cooldownText(QVSharedGameProperties::current()->nameChangeCooldownDays);
        infoLabel->setTitle(text);
        infoLabel->setHidden(text.empty());
    }
}

bool QVChangeNameDialog::textFieldDidBeginEditing(platform::ui::TextField& field) {
    // The new name is typed from scratch.
    field.setText("");
    return true;
}

std::optional<bool> QVChangeNameDialog::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                        const std::string& replacement) {
    return qvTextChangeFits(field.text(), range, replacement, kMaxNameLength);
}

// The Done key only ends editing; the name is sent by the change button alone.
std::optional<bool> QVChangeNameDialog::textFieldShouldReturn(platform::ui::TextField& field) {
    field.resignFirstResponder();
    return false;
}

void QVChangeNameDialog::didTapChangeButton() {
    const std::string name = textField && textField->textField() ? textField->textField()->text() : std::string();
    QVUpdatePlayerNameCommand::updatePlayerNameWithDelegate(sharedAs<QVChangeNameDialog>(), name);
}

void QVChangeNameDialog::serviceDidFinishUpdatePlayerName() {
    // This reference keeps the dialog alive to the end of the method, even if the delegate or
    // hide() drops the last other one.
    auto self = sharedAs<QVChangeNameDialog>();
    if (auto game = QVGameCommon::sharedInstance(); game && game->connectionManager()) game->connectionManager()->syncNowWithDelegate(nullptr);
    // A dialog made through create() has no delegate, so null is a normal case here.
    if (delegate_) delegate_->didChangeName();
    hide();
}

// The command layer's error popup shows the reason; the dialog stays open with the typed text.
void QVChangeNameDialog::serviceDidFinishUpdatePlayerNameWithError(const std::string&) {}

std::shared_ptr<QVChangeNameDialog> QVChangeNameDialog::debugCloneDialog() const {
    // The method is not virtual, so the forced variant is recognised by its runtime type. Without
    // this test its clone would be a plain rename dialog.
    if (dynamic_cast<const QVShouldChangeNameDialog*>(this)) return QVShouldChangeNameDialog::create();
    return initWithDelegate(delegate_);
}

// The layout switch sizes the dialog's view, so it comes before the device's scaling: sized after
// it, the view would keep the scaling over the full-size layout and run off a phone's screen.
void QVShouldChangeNameDialog::viewWillScale() {
    QVChangeNameDialog::viewWillScale();
    setConfigurationName(kConfigurationName);
}

void QVShouldChangeNameDialog::viewDidLoad() {
    QVChangeNameDialog::viewDidLoad();
    qvAdoptOutlet(*this, info2Label);
}
