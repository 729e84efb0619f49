#include "game/menus/QVTextLimits.h"

#include <algorithm>

#include "game/ui/QVTextEntryWidget.h"
#include "kit/ui/XKKitViews.h"
#include "platform/StringUtils.h"

namespace {
// A UTF-16 position that falls between the two halves of a surrogate pair.
bool splitsCharacter(const std::string& text, std::size_t units) {
    const std::size_t byte = platform::utf8OffsetForUtf16(text, units);
    return platform::utf16Length(std::string_view(text).substr(0, byte)) != units;
}
}  // namespace

bool qvTextChangeFits(const std::string& text, platform::ui::TextRange range, const std::string& replacement, std::size_t limit) {
    const std::size_t length = platform::utf16Length(text);
    if (range.location > length || range.length > length - range.location) return false;
    if (splitsCharacter(text, range.location) || splitsCharacter(text, range.end())) return false;
    return length - range.length + platform::utf16Length(replacement) <= limit;
}

void qvFillEntry(QVTextEntryWidget& entry) {
    const auto& wrapper = entry.wrapperView();
    if (!wrapper) return;
    // A configured padding (top, right, bottom, left) stays between the box and the text.
    platform::Rect area = entry.bounds();
    if (const auto& p = entry.padding(); p.size() == 4)
        area = {area.x + p[3], area.y + p[0], std::max(0.0, area.width - p[1] - p[3]), std::max(0.0, area.height - p[0] - p[2])};
    wrapper->setFrame(area);
}
