/*
 * Lets the player write to support by mail and shows the client and data versions in an about
 * panel. The support dialog joins the typed text to its metadata string and hands both to a mail
 * composer, naming itself as the composer's delegate. The outcome returns to the dialog, which
 * closes at once or, after a sent mail, when the alert's button is tapped. The composer class also
 * builds a framed block of labelled lines on the player, device, client and game data. The about
 * panel reads the same bundle, data directory and commit hash as those lines.
 */
#include "game/menus/QVSupportMenus.h"

#include <array>

#include "game/core/QVGitEmbed.h"
#include "game/core/QVUtilsCommon.h"
#include "game/menus/QVTextLimits.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUserInfo.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTextView.h"
#include "kit/UIDeviceHardware.h"
#include "kit/XKSession.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "services/RGServerResult.h"
#include "services/XKGameDataLoader.h"

namespace pui = platform::ui;

namespace {
// The quoted action names are plain strings, so renaming a method in C++ leaves them unchanged;
// whatever looks the action up must use the exact text, including the trailing colon.
void describeSupport(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVContactSupportDialog, textView);
    XK_PROPERTY(i, QVContactSupportDialog, chatInput);
    XK_PROPERTY(i, QVContactSupportDialog, sendButton);
    XK_PROPERTY(i, QVContactSupportDialog, cancelButton);
    i.addMethod("didTapSendButton:", platform::bindMethod(&QVContactSupportDialog::didTapSendButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&QVContactSupportDialog::didTapCancelButton));
}
void describeAbout(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVAboutMenu, clientVersionLabel);
    XK_PROPERTY(i, QVAboutMenu, dataVersionLabel);
    XK_PROPERTY(i, QVAboutMenu, buildLabel);
}

// Ends with its own newline, which emailStringFromArray relies on.
std::string line(const char* label, const std::string& value) { return std::string(label) + ": " + value + "\n"; }

// Empty when there is no loader or it has no active directory, so callers can use the result
// without a check.
std::string activeDataDirectory() {
    auto loader = XKGameDataLoader::sharedInstance();
    return loader && loader->activeDirectory() ? *loader->activeDirectory() : std::string();
}
}  // namespace

PLATFORM_CLASS_IMPL(RGEmailViewController, platform::ui::MailComposeViewController)
PLATFORM_CLASS_IMPL_WITH(QVContactSupportDialog, XKDialog, describeSupport)
PLATFORM_CLASS_IMPL_WITH(QVAboutMenu, XKDialog, describeAbout)

// --- the composer --------------------------------------------------------------------------------

void RGEmailViewController::showEmailView(const std::string& subject, const std::string& message, const std::string& toEmail,
                                          const std::weak_ptr<pui::MailComposeViewControllerDelegate>& delegate) {
    // Leaves before anything is set or presented, so no result reaches the delegate and the
    // calling dialog stays open with its text.
    if (!canSendMail()) {
        platform::logInfo("RGEmailViewController: this device cannot send mail");
        return;
    }
    setMailComposeDelegate(delegate);
    setToRecipients({toEmail});
    setMessageBody(message, false);
    setSubject(subject);
    presentModally(true);
}

// Read from the app's info dictionary; a missing key or a value that isn't a string gives an empty
// string.
std::string RGEmailViewController::supportAddress() {
    const platform::Value* v = platform::Bundle::main().infoDictionary().find(kSupportAddressKey);
    return v && v->isString() ? v->string() : std::string();
}

// Counts the thresholds reached, each one inclusive: 0.99 gives 0, 100 passes 1 and 100 and gives
// 2, and 100000 or more gives 8. Adding a threshold shifts the tier of everyone at or above it.
int RGEmailViewController::spendingTier(double usdSpent) {
    static constexpr std::array<double, 8> kThresholds = {1, 100, 500, 1000, 5000, 10000, 50000, 100000};
    int tier = 0;
    for (double t : kThresholds)
        if (usdSpent >= t) ++tier;
    return tier;
}

std::string RGEmailViewController::dashes() { return std::string(50, '-') + "\n"; }

// Joins the lines with no separator, so each entry must bring its own newline or it runs into the
// next; the closing dashes would likewise land on the last line's end.
std::string RGEmailViewController::emailStringFromArray(const std::vector<std::string>& lines) {
    std::string out = dashes();
    for (const auto& l : lines) out += l;
    return out + dashes();
}

// The order here is the order in the mail. Values are read at the time of the call, so the
// timestamp tells when the block was built, not when the mail was sent.
std::vector<std::string> RGEmailViewController::defaultEmailInfoArray() {
    return {timeStampString(),   playerIdString(),    allianceIdString(),      deviceIdString(),
            deviceString(),      statusString(),      clientString(),          clientVersionString(),
            clientBuildString(), gameDataVersionString(), gameDataHashString()};
}

std::string RGEmailViewController::timeStampString() {
    return line("Timestamp", QVUtilsCommon::stringFromDate(platform::Date::fromUnix(platform::Clock::shared()->wallTime())));
}
std::string RGEmailViewController::playerIdString() { return line("Player ID", QVPlayerCommon::localPlayerId()); }
// Gives "n/a" both without a local player and for a player who has no guild.
std::string RGEmailViewController::allianceIdString() {
    auto p = QVPlayerCommon::localPlayerCommon();
    return line("Alliance ID", p && p->hasGuild() ? p->guildId() : std::string("n/a"));
}
std::string RGEmailViewController::deviceIdString() { return line("Device ID", XKSession::sharedSession().velmoroUuid()); }
std::string RGEmailViewController::deviceString() { return line("Device", UIDeviceHardware::platformString()); }
// The tier is written straight after the digits 20: 750 spent passes 1, 100 and 500, so the line
// reads "Status: 203". Without user info the spending counts as 0, giving 200.
std::string RGEmailViewController::statusString() {
    auto info = QVUserInfo::sharedInstance();
    return line("Status", "20" + std::to_string(spendingTier(info ? info->usdSpent : 0)));
}
std::string RGEmailViewController::clientString() { return "Client: Korvane iOS\n"; }
std::string RGEmailViewController::clientVersionString() { return line("Client Version", platform::Bundle::main().shortVersion()); }
// The part after the last dot is the count of memory warnings, not part of the build version:
// build 412 with 3 warnings reads "Client Build: 412.3".
std::string RGEmailViewController::clientBuildString() {
    return "Client Build: " + platform::Bundle::main().buildVersion() + "." +
           std::to_string(RGGameInformation::sharedInstance()->countMemoryWarnings()) + "\n";
}
// The value is the active data directory, not a separate version number.
std::string RGEmailViewController::gameDataVersionString() { return line("Game Data Version", activeDataDirectory()); }
std::string RGEmailViewController::gameDataHashString() { return line("Game Data Hash", QVGitEmbed::latestGitCommitSHA().value_or("")); }

// --- the support dialog --------------------------------------------------------------------------

const platform::ClassInfo& QVContactSupportDialog::viewClass() const { return QVDialogView::staticClassInfo(); }

void QVContactSupportDialog::viewDidLoad() {
    XKDialog::viewDidLoad();
    // The outlets have different types, so each is converted to a plain view pointer to share one
    // list.
    for (const std::shared_ptr<pui::View>& v : {std::shared_ptr<pui::View>(chatInput), std::shared_ptr<pui::View>(textView),
                                                std::shared_ptr<pui::View>(sendButton), std::shared_ptr<pui::View>(cancelButton)})
        qvAdoptOutlet(*this, v);
    if (textView) {
        qvFillEntry(*textView);
        // The delegate is set on the wrapping text view, while the edits are checked against the
        // inner one in textViewShouldChangeText.
        textView->setDelegate(std::static_pointer_cast<pui::TextViewDelegate>(sharedAs<QVContactSupportDialog>()));
        if (auto& inner = textView->textView()) inner->returnKeyType = 0;  // the return key breaks the line
    }
}

// Only the dialog's own inner text view is limited; edits in another view pass. The limit covers
// what the player types, since the metadata is appended later, on sending.
std::optional<bool> QVContactSupportDialog::textViewShouldChangeText(pui::TextView& view, pui::TextRange range, const std::string& replacement) {
    if (!textView || textView->textView().get() != &view) return true;
    return qvTextChangeFits(view.text(), range, replacement, kMaxTextLength);
}

void QVContactSupportDialog::didTapSendButton() {
    const std::string text = textView && textView->textView() ? textView->textView()->text() : std::string();
    // A message of nothing but spaces, tabs and line breaks is ignored and the dialog stays open.
    if (text.find_first_not_of(" \t\n\r") == std::string::npos) return;
    // Held in a member, not a local, so the dialog's reference to the composer outlasts this call;
    // a further tap replaces it with a new one.
    emailViewController_ = RGEmailViewController::create();
    emailViewController_->showEmailView(subject_, text + "\n\n" + metadataString_, RGEmailViewController::supportAddress(),
                                        std::static_pointer_cast<pui::MailComposeViewControllerDelegate>(sharedAs<QVContactSupportDialog>()));
}

void QVContactSupportDialog::didTapCancelButton() { hide(); }

void QVContactSupportDialog::mailComposeControllerDidFinish(pui::MailComposeViewController& controller, pui::MailComposeResult result,
                                                            const std::optional<platform::Error>&) {
    // A strong reference keeps the dialog alive to the end of this method, through the dismissal
    // and hiding; it also serves as the alert's delegate.
    auto self = sharedAs<QVContactSupportDialog>();
    controller.dismissModally(true);
    // Every outcome but Sent, a failure included, closes the dialog without a message. After Sent
    // the dialog stays up behind the alert, and alertViewClickedButtonAtIndex closes it.
    if (result != pui::MailComposeResult::Sent) {
        hide();
        return;
    }
    auto alert = pui::AlertView::create("", kSentMessage, self, "OK");
    alert->show();
}

// The index is ignored because the alert offers just the one button.
void QVContactSupportDialog::alertViewClickedButtonAtIndex(pui::AlertView&, int) { hide(); }

// --- about ---------------------------------------------------------------------------------------

void QVAboutMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const auto& label : {clientVersionLabel, dataVersionLabel, buildLabel}) qvAdoptOutlet(*this, label);
    // Version and build are joined by a comma, as in "1.2,345", without the memory warning count
    // that the mail's build line carries.
    if (clientVersionLabel) clientVersionLabel->setTitle(platform::Bundle::main().shortVersion() + "," + platform::Bundle::main().buildVersion());
    if (dataVersionLabel) dataVersionLabel->setTitle(activeDataDirectory());
    // Without a commit hash the label is set to empty text, replacing whatever it held before.
    if (buildLabel) buildLabel->setTitle(QVGitEmbed::latestGitCommitSHA().value_or(""));
}
