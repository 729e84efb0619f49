/*
 * Watches for a space typed while the field holds exactly "/r" and replaces that text with "/w "
 * and the last sender's name, then lets the base class decide on the edit.
 */
#include "game/ui/QVChatTextField.h"

#include "game/session/QVChatManager.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVChatTextField, QVTextField)

std::optional<bool> QVChatTextField::textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                                     const std::string& replacement) {
    if (field.text() == "/r" && replacement == " ") {
        auto manager = QVChatManager::sharedInstance();
        // Without a manager, a received message or a sender name the text stays as typed.
        auto last = manager ? manager->chatInbox()->lastMessageReceived() : nullptr;
        if (last && last->senderName && !last->senderName->empty()) field.setText("/w " + *last->senderName);
    }
    return QVTextField::textFieldShouldChangeCharacters(field, range, replacement);
}
