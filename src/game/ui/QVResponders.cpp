/*
 * Ends the current edit only when the first responder lies within the given view, so an edit going
 * on elsewhere on the screen is left alone.
 */
#include "game/ui/QVResponders.h"

#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"

void qvResignFirstResponderWithin(platform::ui::View& root) {
    auto& keyboard = platform::ui::Keyboard::shared();
    const auto responder = keyboard.firstResponder();
    if (!responder || !responder->isDescendantOf(root)) return;
    if (const auto field = std::dynamic_pointer_cast<platform::ui::TextInputView>(responder))
        field->resignFirstResponder();
    else
        keyboard.resignFirstResponder(responder.get());
}
