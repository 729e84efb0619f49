/*
 * Asks the player to confirm an order that costs the immunity, and turns typed coordinates into a
 * camera move. The warning hands the answer to a weakly held delegate and refreshes its countdown
 * from the local player on the pre-render event. The go-to dialog filters keystrokes, joins its
 * two texts, parses them into player-facing coordinates, converts those to an axial hex and passes
 * the hex's plane point to the camera. Outlets and taps are bound by name in the describe
 * functions, and qvRegisterArmyOrderDialogs makes the classes and the warning available by name.
 */
#include "game/menus/QVArmyOrderDialogs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVTextLimits.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVTextField.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;

namespace {

// The tap names end in a colon, as for a handler with one argument, though the bound methods take
// none. A layout has to spell them the same way.
void describeImmunity(platform::ClassInfo& i) {
    using D = QVBreakingImmunityDialog;
    XK_PROPERTY(i, D, messageLabel);
    XK_PROPERTY(i, D, countdownLabel);
    i.addMethod("didTapContinueButton:", platform::bindMethod(&D::didTapContinueButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&D::didTapCancelButton));
    qvAddCloneMethod<D>(i);
}

void describeGoto(platform::ClassInfo& i) {
    using D = QVGotoLocationMenu;
    XK_PROPERTY(i, D, textFieldX);
    XK_PROPERTY(i, D, textFieldY);
    i.addMethod("didTapGoButton:", platform::bindMethod(&D::didTapGoButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&D::didTapCancelButton));
    qvAddCloneMethod<D>(i);
}

// Clamps before narrowing, since a plain cast would wrap: 3000000000 becomes 2147483647 instead of
// a negative number.
std::int32_t saturate(std::int64_t v) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

// A missing field reads as empty text, which the parser turns into 0.
std::string fieldText(const std::shared_ptr<QVTextField>& field) { return field ? field->text() : std::string(); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBreakingImmunityDialog, QVDialog, describeImmunity)
PLATFORM_CLASS_IMPL_WITH(QVGotoLocationMenu, XKDialog, describeGoto)

// --- immunity warning ------------------------------------------------------------------------------

std::shared_ptr<QVBreakingImmunityDialog> QVBreakingImmunityDialog::initWithDelegate(
    const std::shared_ptr<QVBreakingImmunityDialogProtocol>& delegate) {
    auto d = create();
    d->delegate_ = delegate;
    // Frames may arrive before the view is loaded; updateCountdown tolerates that.
    QVBroadcaster::sharedInstance().addEventListener(&QVBreakingImmunityDialog::onPreRender, d, QVMsgPreRenderEvent::kType);
    return d;
}

// Takes seconds but formats hours, so 5400 goes in as 1.5. The finite check is needed because
// infinity would pass through the max.
std::string QVBreakingImmunityDialog::countdownText(double secondsLeft) {
    // The home town's timer may already have run out while the dialog stays open.
    const double seconds = std::isfinite(secondsLeft) ? std::max(0.0, secondsLeft) : 0.0;
    return kit::localizeDynamicString("Time Left: %1$s", {Value(QVUtilsCommon::formattedStringFromHours(seconds / 3600))});
}

void QVBreakingImmunityDialog::viewDidLoad() {
    QVDialog::viewDidLoad();
    const auto self = sharedAs<QVBreakingImmunityDialog>();
    // Looks at direct subviews only, and leaves a button alone if the layout already gave it a
    // target.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptOutlet(*this, messageLabel);
    qvAdoptOutlet(*this, countdownLabel);
    if (messageLabel) messageLabel->setTitle(kit::translateString("Doing this will break your immunity!"));
    // Fills the countdown now, so the first frame does not show the label's configured text.
    updateCountdown();
}

void QVBreakingImmunityDialog::onPreRender(QVMsgPreRenderEvent&) { updateCountdown(); }

void QVBreakingImmunityDialog::updateCountdown() {
    if (!isViewLoaded() || !countdownLabel) return;
    // Without a local player the label shows no time left.
    const auto player = QVPlayerCommon::localPlayerCommon();
    countdownLabel->setTitle(countdownText(player ? player->secondsLeftForImmunity() : 0));
}

void QVBreakingImmunityDialog::didTapContinueButton() {
    // Holds the dialog through hide(), which may drop the last other reference while delegate_ is
    // still to be read.
    const auto self = sharedAs<QVBreakingImmunityDialog>();
    // Closed first: what the caller opens next shows over the map, not over this dialog.
    hide();
    if (const auto d = delegate()) d->breakingImmunityDialogContinue();
}

void QVBreakingImmunityDialog::didTapCancelButton() {
    const auto self = sharedAs<QVBreakingImmunityDialog>();
    hide();
    if (const auto d = delegate()) d->breakingImmunityDialogCancel();
}

// --- go to location --------------------------------------------------------------------------------

const platform::ClassInfo& QVGotoLocationMenu::viewClass() const { return QVDialogView::staticClassInfo(); }

void QVGotoLocationMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVGotoLocationMenu>();
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    // Either field may be missing from the layout. The starting "0" makes an untouched field a
    // valid coordinate.
    for (const auto& field : {textFieldX, textFieldY}) {
        if (!field) continue;
        qvAdoptOutlet(*this, field);
        qvFillEntry(*field);
        field->setText("0");
        field->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
    }
}

// One pass over both numbers; a comma switches to the second. A minus counts wherever it stands in
// its part and a repeated one does not cancel it, so "1-2,--3" gives (-12, -3). A part without
// digits is 0.
QVHexCoord QVGotoLocationMenu::friendlyCoordinatesFromText(const std::string& text) {
    std::int64_t value[2] = {0, 0};
    bool negative[2] = {false, false};
    int part = 0;
    // Capping after each digit also bounds the next step to 2^40 * 10 + 9, which fits easily in 64
    // bits however long the run of digits.
    constexpr std::int64_t kCap = std::int64_t{1} << 40;  // far past the 32-bit range: held there below
    for (const char c : text) {
        if (c == ',') part = 1;
        else if (c == '-') negative[part] = true;
        else if (c >= '0' && c <= '9') value[part] = std::min(kCap, value[part] * 10 + (c - '0'));
        // Blanks and anything else are skipped.
    }
    return {saturate(negative[0] ? -value[0] : value[0]), saturate(negative[1] ? -value[1] : value[1])};
}

// For example (10, 7) gives (7, 7) and (10, -7) gives (13, -7), as 7 / 2 is 3 and -7 / 2 is -3.
QVHexCoord QVGotoLocationMenu::hexFromFriendly(QVHexCoord friendly) {
    // (x - y / 2, y), the division truncating toward zero, in 64 bits.
    return {saturate(static_cast<std::int64_t>(friendly.x) - friendly.y / 2), friendly.y};
}

// The comma put between the texts is what the parser splits on. The dialog closes even when there
// is no game or camera to move.
void QVGotoLocationMenu::didTapGoButton() {
    const QVHexCoord at = friendlyCoordinatesFromText(fieldText(textFieldX) + "," + fieldText(textFieldY));
    platform::logInfo("GOTO LOCATION : %d  %d ", at.x, at.y);
    const QVHexCoord hex = hexFromFriendly(at);
    const auto game = QVGameCommon::sharedInstance();
    if (game && game->camera()) game->camera()->moveCamera(qvPlanePointOfHex(hex.x, hex.y));
    hide();
}

void QVGotoLocationMenu::didTapCancelButton() { hide(); }

// Judges the inserted text, not the resulting one: a deletion passes as an empty replacement, and
// a minus is accepted at any position because the parser copes with it.
std::optional<bool> QVGotoLocationMenu::textFieldShouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange,
                                                                        const std::string& replacement) {
    return replacement.find_first_not_of("-0123456789") == std::string::npos;
}

// Clears the placeholder so that typing 5 gives "5" and not "05"; textFieldDidEndEditing puts the
// "0" back if nothing was entered.
bool QVGotoLocationMenu::textFieldDidBeginEditing(platform::ui::TextField& field) {
    if (field.text() == "0") field.setText("");
    return true;
}

bool QVGotoLocationMenu::textFieldDidEndEditing(platform::ui::TextField& field) {
    if (field.text().empty()) field.setText("0");
    return true;
}

// Return just ends the entry in this field; the camera moves on the Go button.
std::optional<bool> QVGotoLocationMenu::textFieldShouldReturn(platform::ui::TextField& field) {
    field.resignFirstResponder();
    return true;
}

void qvRegisterArmyOrderDialogs() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVBreakingImmunityDialog::staticClassInfo());
        r.registerClass(QVGotoLocationMenu::staticClassInfo());
    });
    // The tile and establish-outpost menus ask before an order that ends the immunity.
    QVMapMenuOpener::registerMenu("QVBreakingImmunityDialog", [](const QVMapMenuRequest& req) {
        // A delegate that is gone or of another type becomes null; the dialog still opens, and its
        // buttons then merely close it.
        const auto delegate = std::dynamic_pointer_cast<QVBreakingImmunityDialogProtocol>(req.delegate.lock());
        QVBreakingImmunityDialog::initWithDelegate(delegate)->show();
    });
}
