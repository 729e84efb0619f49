/*
 * Connects the views of two text dialogs to their delegates. Each setter stores a view, adds it to
 * the dialog and, for buttons and the name field, makes the dialog the target or delegate. Typing
 * in the name field then arrives at textFieldShouldChangeCharacters(), which applies the name
 * rule, and a tap on a button passes the text on. The name dialog also listens for name-changed
 * notifications to refresh the old name it shows. The dialogs hold their delegates weakly, so a
 * delegate that has gone is simply not called.
 */
#include "kit/ui/XKTextEntryDialogs.h"

#include <string_view>

#include "kit/config/XKPlayer.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/StringUtils.h"
#include "platform/ui/AlertView.h"

namespace pui = platform::ui;

namespace {
constexpr int kAutocorrectionNo = 1;
constexpr int kKeyboardASCIICapable = 1;
constexpr std::string_view kNameCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz -@'";

// An explicit ASCII test that does not depend on the locale and accepts negative char values,
// which std::isspace does not.
bool isWhitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Adds a configured member to the dialog's view, as the dialog's own members are.
void addToView(XKDialog& dialog, const std::shared_ptr<platform::ui::View>& member) {
    if (!member) return;
    // The superview check keeps a member that already sits in the dialog's view from being added
    // again.
    if (auto v = dialog.view(); v && member->superview() != v) v->addSubview(member);
}

void describePopup(platform::ClassInfo& i) {
    using P = XKMultilineTextEntryPopup;
    // The properties go through the public setters, so a view assigned by name is also added to
    // the dialog and connected.
    i.addProperty(xk::makeProperty<P, std::shared_ptr<XKTextView>>(
        "textView", [](const P& p) { return p.textView(); }, [](P& p, std::shared_ptr<XKTextView> v) { p.setTextView(std::move(v)); }));
    i.addProperty(xk::makeProperty<P, std::shared_ptr<XKButton>>(
        "okButton", [](const P& p) { return p.okButton(); }, [](P& p, std::shared_ptr<XKButton> b) { p.setOkButton(std::move(b)); }));
    i.addMethod("didTapOkButton:", platform::bindMethod(&P::didTapOkButton));
}

void describeNameChange(platform::ClassInfo& i) {
    using N = XKNameChange;
    i.addProperty(xk::makeProperty<N, std::shared_ptr<XKTextField>>(
        "changedNameTextField", [](const N& n) { return n.changedNameTextField(); },
        [](N& n, std::shared_ptr<XKTextField> f) { n.setChangedNameTextField(std::move(f)); }));
    i.addProperty(xk::makeProperty<N, std::shared_ptr<XKLabel>>(
        "oldNameLabel", [](const N& n) { return n.oldNameLabel(); }, [](N& n, std::shared_ptr<XKLabel> l) { n.setOldNameLabel(std::move(l)); }));
    i.addProperty(xk::makeProperty<N, std::shared_ptr<XKButton>>(
        "confirmNameChangeButton", [](const N& n) { return n.confirmNameChangeButton(); },
        [](N& n, std::shared_ptr<XKButton> b) { n.setConfirmNameChangeButton(std::move(b)); }));
    i.addProperty(xk::makeProperty<N, std::shared_ptr<XKTextRun>>(
        "textRunNameChangeCost", [](const N& n) { return n.textRunNameChangeCost(); },
        [](N& n, std::shared_ptr<XKTextRun> r) { n.setTextRunNameChangeCost(std::move(r)); }));
    i.addMethod("didTapConfirmNameChangeButton:", platform::bindMethod(&N::didTapConfirmNameChangeButton));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKMultilineTextEntryPopup, XKDialog, describePopup)
PLATFORM_CLASS_IMPL_WITH(XKNameChange, XKDialog, describeNameChange)

// --- multi-line entry popup ----------------------------------------------------------------------

void XKMultilineTextEntryPopup::setTextView(std::shared_ptr<XKTextView> view) {
    textView_ = std::move(view);
    addToView(*this, textView_);
}

void XKMultilineTextEntryPopup::setOkButton(std::shared_ptr<XKButton> button) {
    okButton_ = std::move(button);
    if (!okButton_) return;
    addToView(*this, okButton_);
    // sharedAs() needs the dialog to be owned by a shared_ptr already, so this setter cannot be
    // used from a constructor.
    okButton_->setTarget(sharedAs<XKMultilineTextEntryPopup>());
}

void XKMultilineTextEntryPopup::didTapOkButton() {
    // Without a text view the delegate receives an empty string; it has to cope with empty text in
    // either case, as nothing is checked here.
    if (auto d = delegate()) d->onTextEntryComplete(textView_ ? textView_->text() : std::string());
}

// --- name change ---------------------------------------------------------------------------------

std::shared_ptr<XKNameChange> XKNameChange::create() {
    auto dialog = std::make_shared<XKNameChange>();
    // Registering needs a shared_ptr to the dialog, which does not exist yet inside the
    // constructor. A dialog built without create() does not follow name changes.
    dialog->observeNameChanges();
    return dialog;
}

// Removal goes by raw pointer because shared_from_this() no longer works once destruction has
// begun.
XKNameChange::~XKNameChange() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

void XKNameChange::observeNameChanges() {
    // The handler captures a weak pointer; a shared one stored in the handler would keep the
    // dialog alive.
    std::weak_ptr<XKNameChange> weak = sharedAs<XKNameChange>();
    platform::NotificationCenter::defaultCenter().addObserver(
        shared_from_this(), XKPlayer::kNameChangedNotification, [weak](const platform::Notification& n) {
            auto self = weak.lock();
            // The new name travels in the user info.
            const platform::Value* name = n.userInfo.find("name");
            // A notification with no name, or with one that is not a string, leaves the label as
            // it was.
            if (self && name && name->isString()) self->setOldName(name->stringValue());
        });
}

void XKNameChange::setChangedNameTextField(std::shared_ptr<XKTextField> field) {
    field_ = std::move(field);
    if (!field_) return;
    addToView(*this, field_);
    field_->setDelegate(sharedAs<XKNameChange>());
    field_->setAutocorrectionType(kAutocorrectionNo);
    field_->setKeyboardType(kKeyboardASCIICapable);
    // Kept last: taking focus can start editing, and by then the delegate and keyboard settings
    // should be in place.
    field_->becomeFirstResponder();
}

void XKNameChange::setOldNameLabel(std::shared_ptr<XKLabel> label) {
    oldNameLabel_ = std::move(label);
    addToView(*this, oldNameLabel_);
}

void XKNameChange::setConfirmNameChangeButton(std::shared_ptr<XKButton> button) {
    confirmButton_ = std::move(button);
    if (!confirmButton_) return;
    addToView(*this, confirmButton_);
    confirmButton_->setTarget(sharedAs<XKNameChange>());
}

// The name goes straight to the label and is not stored, so a label set afterwards does not
// receive it.
void XKNameChange::setOldName(const std::string& name) {
    if (oldNameLabel_) oldNameLabel_->setTitle(name);
}

void XKNameChange::setCostOfNameChange(const std::string& cost) {
    if (costRun_) costRun_->setText(cost);
}

void XKNameChange::didTapConfirmNameChangeButton() {
    const std::string name = field_ ? field_->text() : std::string();
    if (name.empty()) {
        pui::AlertView::create("Invalid name", "You have to enter a name", {}, "OK")->show();
        return;
    }
    // The delegate hears of the name before the dialog hides, and the dialog hides even when no
    // delegate is left.
    if (auto d = delegate()) d->onNameChangeConfirm(name);
    hide();
}

bool XKNameChange::textFieldDidBeginEditing(pui::TextField&) {
    if (confirmButton_) {
        confirmButton_->setEnabled(true);
        confirmButton_->setHighlighted(false);
    }
    return true;
}

std::optional<bool> XKNameChange::textFieldShouldChangeCharacters(pui::TextField& field, pui::TextRange range,
                                                                  const std::string& replacement) {
    // The rule works on a copy because it may rewrite the text even while refusing the edit. The
    // field is written only when the copy differs, so a plain refusal does not reset it.
    std::string text = field.text();
    const bool allowed = shouldChangeName(text, range, replacement);
    if (text != field.text()) field.setText(text);
    return allowed;
}

bool XKNameChange::shouldChangeName(std::string& text, pui::TextRange range, const std::string& replacement) {
    // Lengths in UTF-16 units; the range is taken to whole characters.
    const std::size_t length = platform::utf16Length(text);
    // Both ends are clamped to the length, so a range reaching past the text is cut instead of
    // indexing beyond it.
    const std::size_t from = platform::utf8OffsetForUtf16(text, std::min(range.location, length));
    std::size_t to = platform::utf8OffsetForUtf16(text, std::min(range.end(), length));
    // Reached when the range ends inside a character of two UTF-16 units and the offset fell
    // before it. With "a" plus such a character of four bytes and an end of 2, the offset moves
    // from 1 over the continuation bytes to 5, so the character is replaced whole.
    if (platform::utf16Length(std::string_view(text).substr(0, to)) < std::min(range.end(), length)) {
        do {
            ++to;
        } while (to < text.size() && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80);
    }
    const std::size_t replaced = platform::utf16Length(std::string_view(text).substr(from, to - from));
    // The replaced part belongs to the text, so the unsigned subtraction cannot wrap. In a full
    // name of 20, swapping 3 units for 3 passes, while inserting 1 gives 21 and is refused.
    if (length - replaced + platform::utf16Length(replacement) > kMaximumNameLength) return false;
    if (text.empty() && replacement == " ") return false;
    if (from > 0 && !replacement.empty() && isWhitespace(replacement[0]) && isWhitespace(text[from - 1])) {
        // The result stays within the limit, because the check above already allowed for a
        // replacement of at least one unit. Returning false stops the field from applying the edit
        // again on top of the rewritten text.
        text.replace(from, to - from, " ");
        return false;
    }
    // Any character outside the set refuses the whole replacement (bytes of other characters are
    // never in the set).
    return replacement.find_first_not_of(kNameCharacters) == std::string::npos;
}
