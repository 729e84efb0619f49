#pragma once
// What the text dialogs share: their entries laid out, and the length rule: a change is taken only when it stays inside the text,
// splits no character and leaves at most `limit` UTF-16 code units.
#include <cstddef>
#include <string>

#include "platform/ui/TextInput.h"

class QVTextEntryWidget;

// Lays a configured entry's wrapper and inner control over the whole entry less its padding: a
// wrapper made by the configuration is sized before the entry is.
void qvFillEntry(QVTextEntryWidget& entry);

bool qvTextChangeFits(const std::string& text, platform::ui::TextRange range, const std::string& replacement, std::size_t limit);
