/*
 * Shows an error to the player and runs the action tied to it when the player confirms. The
 * creator stores the key and arguments, the view's loading turns the key into a table row and
 * fills the labels, and a tap on the confirm button closes the popup before the row's action goes
 * to a handler. Handlers sit in one registry shared by every popup, so they are registered
 * separately from any single popup and must be in place before the tap.
 */
#include "game/ui/QVErrorPopup.h"

#include <cctype>
#include <map>

#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"

namespace {
void describeQVErrorPopup(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVErrorPopup, messageLabel);
    XK_PROPERTY(i, QVErrorPopup, confirmButton);
    i.addMethod("didTapConfirmButton:", platform::bindMethod(&QVErrorPopup::didTapConfirmButton));
}

// The function-local static is built on first use, so a handler can be registered even while other
// files' statics are still being initialised.
std::map<std::string, QVErrorPopup::ActionHandler>& handlers() {
    static std::map<std::string, QVErrorPopup::ActionHandler> registry;
    return registry;
}

}  // namespace

// Only text made of capitals, digits and underscores with at least one capital counts as a key, so
// "404" or a ready sentence comes back as it is.
std::string qvReadableErrorKey(const std::string& text) {
    const bool isKey = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") == std::string::npos &&
                       text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") != std::string::npos;
    if (!isKey) return text;
    std::string out;
    for (char c : text) {
        if (c == '_') {
            // Leading underscores add nothing and a run of them adds one space: "_NOT__READY_"
            // becomes "Not ready." once the trailing space is popped.
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += out.empty() ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + ".";
}

PLATFORM_CLASS_IMPL_WITH(QVErrorPopup, XKDialog, describeQVErrorPopup)

std::shared_ptr<QVErrorPopup> QVErrorPopup::createWithErrorString(const std::string& key,
                                                                  std::optional<std::vector<platform::Value>> args) {
    // viewDidLoad reads both fields, so they have to be set before the popup's view loads.
    auto popup = create();
    popup->errorString_ = key;
    popup->errorArgs_ = std::move(args);
    return popup;
}

void QVErrorPopup::registerPopupActionHandler(ActionHandler handler, const std::string& actionName) {
    // An empty handler is erased rather than stored, so a tap does not find an empty function,
    // whose call would throw.
    if (handler) handlers()[actionName] = std::move(handler);
    else handlers().erase(actionName);
}

void QVErrorPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    // The keyboard would cover the popup: the field being edited gives it up while this is read.
    auto& keyboard = platform::ui::Keyboard::shared();
    if (auto input = std::dynamic_pointer_cast<platform::ui::TextInputView>(keyboard.firstResponder())) input->resignFirstResponder();
    else keyboard.resignFirstResponder();
    qvAdoptOutlet(*this, messageLabel);
    qvAdoptOutlet(*this, confirmButton);
    // The key is bound as a value, never spliced into the query.
    error_ = QVErrorStaticObject::getErrorStaticObjectForErrorString(errorString_);
    if (error_) {
        // A row with only a title shows it in the message label, leaves the title label alone and
        // hides the close button, which leaves the confirm button as the way on.
        if (error_->message.empty()) {
            if (auto b = closeButton()) b->setHidden(true);
            setMessage(error_->title);
        } else {
            if (auto b = closeButton()) b->setHidden(false);
            if (titleLabel()) titleLabel()->setTitle(platform::uppercaseStringGetter(error_->title));
            setMessage(error_->message);
        }
        if (confirmButton) {
            confirmButton->setHidden(false);
            confirmButton->setTitle(error_->button);
        }
    } else {
        // A key the table lacks still reads as words under the layout's title, and OK closes it.
        platform::logWarning("QVErrorPopup: no error row for \"%s\"", errorString_.c_str());
        setMessage(qvReadableErrorKey(errorString_));
        if (confirmButton) {
            confirmButton->setHidden(false);
            confirmButton->setTitle(kit::translateString("OK"));
        }
    }
}

void QVErrorPopup::setMessage(const std::string& message) {
    if (!messageLabel) return;
    if (!errorArgs_) {
        messageLabel->setTitle(message);
        return;
    }
    // The text becomes a format here, so placeholders in a table message are filled from the
    // arguments; the label needs both calls.
    messageLabel->setTitleFormat(message);
    messageLabel->setTitleFormatArgs(errorArgs_);
}

void QVErrorPopup::didTapConfirmButton() {
    // Holds a reference until the end, because hiding may drop the last outside one while error_
    // is still needed below.
    auto self = sharedAs<QVErrorPopup>();
    hide();
    if (!error_ || error_->action.empty()) return;
    // With no slash, find gives npos and the whole action is the name; "shop/gold" gives "shop",
    // while "/gold" gives an empty name and stops here.
    const std::string name = error_->action.substr(0, error_->action.find('/'));
    if (name.empty()) return;
    auto it = handlers().find(name);
    if (it == handlers().end()) return;
    const ActionHandler handler = it->second;  // a handler may register again
    handler(error_->action);
}
