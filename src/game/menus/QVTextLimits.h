#pragma once
// The length rule the text dialogs share: a change is taken only when it stays inside the text,
// splits no character and leaves at most `limit` UTF-16 code units.
#include <cstddef>
#include <string>

#include "platform/ui/TextInput.h"

bool qvTextChangeFits(const std::string& text, platform::ui::TextRange range, const std::string& replacement, std::size_t limit);
