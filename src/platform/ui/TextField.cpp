/*
 * Fills in the hooks of the shared text input for a one-line field: questions and notices about
 * editing go to the delegate, while text area, font size and border follow the public settings.
 * With no delegate, or one that gives no answer, editing goes ahead. The settings are read at each
 * call, so a changed one takes effect the next time the base class lays out or draws.
 */
#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(TextField, TextInputView)

TextField::TextField(const Rect& frame) : TextInputView(frame) {}

bool TextField::shouldBeginEditing() {
    // The locked pointer keeps the delegate alive for the whole call, even if its owner drops it
    // meanwhile.
    auto d = delegate();
    return !d || d->textFieldShouldBeginEditing(*this).value_or(true);
}

void TextField::didBeginEditing() {
    if (auto d = delegate()) d->textFieldDidBeginEditing(*this);
}

bool TextField::shouldEndEditing() {
    auto d = delegate();
    return !d || d->textFieldShouldEndEditing(*this).value_or(true);
}

void TextField::didEndEditing() {
    if (auto d = delegate()) d->textFieldDidEndEditing(*this);
}

bool TextField::shouldChangeText(TextRange range, const std::string& replacement) {
    auto d = delegate();
    return !d || d->textFieldShouldChangeCharacters(*this, range, replacement).value_or(true);
}

// Reached from replace() once the new text is stored; setText() posts nothing.
void TextField::textDidChange() {
    NotificationCenter::defaultCenter().post(kTextFieldTextDidChangeNotification, sharedAs<TextField>());
}

// The delegate's answer is dropped, so ending editing is left to the delegate.
void TextField::returnKeyPressed() {
    if (auto d = delegate()) d->textFieldShouldReturn(*this);
}

Rect TextField::textRect() const {
    const Rect& b = bounds();
    const double inset = borderStyle == kTextBorderRoundedRect ? 7 : borderStyle == kTextBorderNone ? 0 : 3;
    // A rounded field 100 points wide leaves 86 for text; one narrower than 14 leaves 0, not a
    // negative width.
    return {b.x + inset, b.y, std::max(0.0, b.width - 2 * inset), b.height};
}

Font TextField::drawingFont(double scale) {
    const Font f = font();
    if (!adjustsFontSizeToFitWidth || text().empty()) return f;
    TextStyle style;
    style.font = f;
    const double needed = measureText(text(), style, 1e6, scale).width;
    const double available = textRect().width;
    if (!(needed > available) || !(available > 0)) return f;
    const double smallest = minimumFontSize > 0 ? minimumFontSize : 1;
    // Width is taken as proportional to size: 17-point text needing 200 points in 100 gets 8.5, or
    // 10 when that is the minimum.
    return f.withSize(std::max(smallest, f.pointSize * available / needed));
}

int TextField::verticalPlacement() const {
    return contentVerticalAlignment == kContentVerticalTop ? 1 : contentVerticalAlignment == kContentVerticalBottom ? 2 : 0;
}

void TextField::drawBackground(Renderer& renderer, double alpha) {
    const Rect& b = bounds();
    const Color edge = borderStyle == kTextBorderLine ? Color{0, 0, 0, 1} : Color{0.55, 0.55, 0.55, 1};
    switch (borderStyle) {
        case kTextBorderRoundedRect:
            renderer.fillRoundedRect(b, 5, edge, alpha);
            // Covers all but a one-point ring of the edge colour, which becomes the border.
            renderer.fillRoundedRect({b.x + 1, b.y + 1, b.width - 2, b.height - 2}, 4, {1, 1, 1, 1}, alpha);
            break;
        case kTextBorderLine:
        case kTextBorderBezel:
            renderer.fillRect({b.x, b.y, b.width, 1}, edge, alpha);
            renderer.fillRect({b.x, b.y + b.height - 1, b.width, 1}, edge, alpha);
            renderer.fillRect({b.x, b.y, 1, b.height}, edge, alpha);
            renderer.fillRect({b.x + b.width - 1, b.y, 1, b.height}, edge, alpha);
            break;
        default:
            break;
    }
}

}  // namespace platform::ui
