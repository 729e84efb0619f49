#pragma once
// The chat input: typing a space after "/r" turns the input into a whisper to the player who
// last whispered to this one.
#include <memory>

#include "game/ui/QVTextField.h"

class QVChatTextField : public QVTextField {
    PLATFORM_CLASS(QVChatTextField)
public:
    static std::shared_ptr<QVChatTextField> create() { return make<QVChatTextField>(); }
    using QVTextField::QVTextField;
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
};
