/*
 * Edits, lays out and draws text for the view that holds the keyboard. The text is stored as
 * UTF-8, while selections are counted in UTF-16 units, so each edit or hit test converts between
 * the two. User edits pass through replace(), which asks the subclass before changing anything and
 * notifies it afterwards. Drawing, caret placement and hit testing share one cached layout, which
 * layout() rebuilds when something it depends on differs. Text still being composed is kept apart
 * from the stored text and is only spliced into the drawn copy.
 */
#include "platform/ui/TextInput.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "platform/ui/Keyboard.h"

namespace platform::ui {

namespace {
const Color kPlaceholderColor{0.7, 0.7, 0.7, 1};
const Color kSelectionColor{0.25, 0.45, 1.0, 0.35};
constexpr double kCaretWidth = 2;

// True for the second and later bytes of a UTF-8 character: in é, bytes C3 A9, A9 masks to 80 and
// C3 does not. Stepping past such bytes keeps an offset from splitting a character.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

// One cached result of layout(). The line ranges are byte offsets into this text, not into text_,
// and the two differ while marked text or a placeholder is shown. lines, lineWidths and textures
// run in parallel, one entry per line.
struct TextInputView::Layout {
    std::string text;  // what is drawn: the text with the marked text at the caret, or the placeholder
    Font font;
    Color color;
    double width = 0, scale = 0;
    bool placeholder = false;
    std::unique_ptr<Typesetter> typesetter;
    std::vector<Line> lines;
    std::vector<double> lineWidths;
    double lineHeight = 0;
    std::vector<std::shared_ptr<Texture>> textures;  // per line, made when drawn
};

PLATFORM_CLASS_IMPL(TextInputView, View)

TextInputView::TextInputView(const Rect& frame) : View(frame) {
    setClipsToBounds(true);
    setUserInteractionEnabled(true);
}

// Goes straight to the keyboard, without asking or telling the subclass: its part of the object is
// already destroyed here, so its overrides can no longer be reached.
TextInputView::~TextInputView() {
    // A responder that goes takes its keyboard with it.
    if (editing_) Keyboard::shared().resignFirstResponder(this);
}

// Sets the text without asking shouldChangeText() or calling textDidChange(), and puts the caret
// at the end.
void TextInputView::setText(const std::string& text) {
    text_ = text;
    selection_ = {length16(), 0};
    anchor_ = selection_.location;
}

// Nothing has to be invalidated, because layout() compares fonts at its next call.
void TextInputView::setFont(const Font& font) { font_ = font; }

// Using the scale of the last layout lets key and touch handling reuse what was drawn; 1 serves
// until there is one.
double TextInputView::layoutScale() const { return layout_ ? layout_->scale : 1; }

std::size_t TextInputView::length16() const { return utf16Length(text_); }

// Clamps the range to the text and widens it to whole characters. It does not call
// selectionDidChange(), unlike moveSelection().
void TextInputView::setSelectedRange(TextRange range) {
    const std::size_t n = length16();
    const std::size_t start = utf16Length(std::string_view(text_).substr(0, utf8OffsetForUtf16(text_, std::min(range.location, n))));
    // Limiting the length first keeps a huge one, meaning up to the end, from overflowing the sum:
    // location 3 with the largest length in a 5-unit text ends at 5.
    std::size_t end = std::min(range.location + std::min(range.length, n), n);
    end = std::max(end, start);
    // An end inside a surrogate pair takes the whole character.
    const std::size_t endByte = utf8OffsetForUtf16(text_, end);
    std::size_t snapped = utf16Length(std::string_view(text_).substr(0, endByte));
    // In "a😀b" the range {1, 1} ends between the two units of the emoji; the byte offset falls
    // back to 1, and stepping on gives {1, 2}.
    if (snapped < end) snapped = nextBoundary(snapped);
    selection_ = {start, snapped - start};
    anchor_ = selection_.location;
}

// The hook runs only on a real change. Callers set anchor_ themselves, since only they know which
// end stays fixed.
void TextInputView::moveSelection(TextRange range) {
    if (range == selection_) return;
    selection_ = range;
    selectionDidChange();
}

// Steps back by one code point and returns UTF-16 units: in "aé", 2 becomes 1, and before an emoji
// the step is two units.
std::size_t TextInputView::previousBoundary(std::size_t unit) const {
    if (unit == 0) return 0;
    std::size_t b = utf8OffsetForUtf16(text_, unit);
    // A unit inside a surrogate pair goes to the start of that character, not to the one before
    // it.
    if (utf16Length(std::string_view(text_).substr(0, b)) < unit) return utf16Length(std::string_view(text_).substr(0, b));
    do {
        --b;
    } while (b > 0 && isContinuation(text_[b]));
    return utf16Length(std::string_view(text_).substr(0, b));
}

std::size_t TextInputView::nextBoundary(std::size_t unit) const {
    std::size_t b = utf8OffsetForUtf16(text_, unit);
    if (b >= text_.size()) return length16();
    do {
        ++b;
    } while (b < text_.size() && isContinuation(text_[b]));
    return utf16Length(std::string_view(text_).substr(0, b));
}

bool TextInputView::isFirstResponder() const { return Keyboard::shared().firstResponder().get() == this; }

// Both this view and the text input now holding the keyboard can refuse. The keyboard changes
// hands only after both agree, so a refusal leaves this view as it was.
bool TextInputView::becomeFirstResponder() {
    if (isFirstResponder()) return true;
    if (!shouldBeginEditing()) return false;
    auto& keyboard = Keyboard::shared();
    if (auto other = std::dynamic_pointer_cast<TextInputView>(keyboard.firstResponder())) {
        if (!other->resignFirstResponder()) return false;
    }
    keyboard.becomeFirstResponder(sharedAs<View>());
    editing_ = true;
    // Editing starts with the caret at the end, whatever was selected before.
    selection_ = {length16(), 0};
    anchor_ = selection_.location;
    didBeginEditing();
    return true;
}

// Returns whether editing may end. A view that is not editing, or is already being asked, answers
// true without doing anything.
bool TextInputView::resignFirstResponder() {
    // A delegate may give up the keyboard while it is asked whether editing may end.
    if (!editing_ || resigning_) return true;
    resigning_ = true;
    const bool mayEnd = shouldEndEditing();
    resigning_ = false;
    // The subclass may have ended editing by another route while it was asked; going on would
    // report the end twice.
    if (!mayEnd || !editing_) return mayEnd;
    // Cleared before the calls below, so that a nested resign from them returns at once. Marked
    // text is discarded, not added to the text.
    editing_ = false;
    marked_.clear();
    Keyboard::shared().resignFirstResponder(this);
    didEndEditing();
    return true;
}

// The one path for user edits: clamp, ask, replace, move the caret behind the new text, notify. It
// returns false, with nothing changed here, when the subclass refuses.
bool TextInputView::replace(TextRange range, const std::string& replacement) {
    const std::size_t n = length16();
    // Clamped before asking, so the subclass sees a range within the text: {4, 9} in 6 units
    // becomes {4, 2}.
    range.location = std::min(range.location, n);
    range.length = std::min(range.length, n - range.location);
    if (!shouldChangeText(range, replacement)) return false;
    // The delegate may have changed the text while it was asked.
    const std::size_t from = utf8OffsetForUtf16(text_, range.location);
    // If the text shrank during the question, the end must still not fall before the start, or the
    // unsigned difference would wrap.
    const std::size_t to = std::max(from, utf8OffsetForUtf16(text_, range.end()));
    text_.replace(from, to - from, replacement);
    selection_ = {utf16Length(std::string_view(text_).substr(0, from + replacement.size())), 0};
    anchor_ = selection_.location;
    textDidChange();
    selectionDidChange();
    return true;
}

// Ends any composition. Empty text stops there, so it does not delete the selection.
void TextInputView::insertText(const std::string& text) {
    marked_.clear();
    if (text.empty()) return;
    replace(selection_, text);
}

void TextInputView::setMarkedText(const std::string& text) { marked_ = text; }

// Removes the selection, or else the one code point before the caret; at the start of the text it
// does nothing and the subclass is not asked.
void TextInputView::deleteBackward() {
    if (selection_.length > 0) {
        replace(selection_, {});
    } else if (selection_.location > 0) {
        const std::size_t prev = previousBoundary(selection_.location);
        replace({prev, selection_.location - prev}, {});
    }
}

void TextInputView::deleteForward() {
    if (selection_.length > 0) {
        replace(selection_, {});
    } else if (selection_.location < length16()) {
        const std::size_t next = nextBoundary(selection_.location);
        replace({selection_.location, next - selection_.location}, {});
    }
}

void TextInputView::paste() {
    const std::string text = Keyboard::pasteboardText();
    if (!text.empty()) replace(selection_, text);
}

void TextInputView::handleKey(EditingKey key, bool extend) {
    // The end that moves, opposite the anchor. With the anchor at 5, extending left twice gives
    // {4, 1} and then {3, 2}; extending right then shrinks it again.
    const std::size_t active = selection_.location == anchor_ ? selection_.end() : selection_.location;
    auto moveTo = [&](std::size_t unit) {
        if (extend) {
            moveSelection({std::min(anchor_, unit), std::max(anchor_, unit) - std::min(anchor_, unit)});
        } else {
            anchor_ = unit;
            moveSelection({unit, 0});
        }
    };
    if (extend && selection_.length == 0) anchor_ = selection_.location;
    switch (key) {
        case EditingKey::Backspace: deleteBackward(); break;
        case EditingKey::Delete: deleteForward(); break;
        case EditingKey::Paste: paste(); break;
        case EditingKey::Return:
            if (!(enablesReturnKeyAutomatically && text_.empty())) returnKeyPressed();
            break;
        case EditingKey::Left:
            // Without extending, a selection first collapses to its near edge; only a bare caret
            // moves by a character.
            moveTo(!extend && selection_.length > 0 ? selection_.location : previousBoundary(active));
            break;
        case EditingKey::Right:
            moveTo(!extend && selection_.length > 0 ? selection_.end() : nextBoundary(active));
            break;
        case EditingKey::Up:
        case EditingKey::Down:
            if (isMultiline()) {
                moveVertically(key == EditingKey::Up ? -1 : 1, extend);
            } else {
                moveTo(key == EditingKey::Up ? 0 : length16());
            }
            break;
        case EditingKey::Home:
        case EditingKey::End: {
            if (!isMultiline()) {
                moveTo(key == EditingKey::Home ? 0 : length16());
                break;
            }
            const Layout& l = layout(layoutScale());
            const std::size_t byte = utf8OffsetForUtf16(text_, active);
            for (const Line& line : l.lines)
                if (byte >= line.start && byte <= line.end) {
                    // line.end leaves out the newline, so End stops in front of it and stays on
                    // the same line.
                    const std::size_t b = key == EditingKey::Home ? line.start : line.end;
                    moveTo(utf16Length(std::string_view(text_).substr(0, b)));
                    break;
                }
            break;
        }
    }
}

void TextInputView::moveVertically(int lines, bool extend) {
    const Rect caret = caretRect();
    const Layout& l = layout(layoutScale());
    // Aims at the middle of the neighbouring row: with rows 20 high and the caret at y 40, up
    // looks at 30 and down at 70. caretIndexAt() clamps past the first and last rows.
    const std::size_t unit = caretIndexAt({caret.x, caret.y + l.lineHeight * (lines + 0.5)});
    if (extend) {
        moveSelection({std::min(anchor_, unit), std::max(anchor_, unit) - std::min(anchor_, unit)});
    } else {
        anchor_ = unit;
        moveSelection({unit, 0});
    }
}

void TextInputView::touchesBegan(const std::vector<Touch>&, const TouchEvent&) {}

void TextInputView::touchesEnded(const std::vector<Touch>& touches, const TouchEvent&) {
    if (touches.empty()) return;
    const Point p = locationOf(touches.front());
    if (!pointInside(p)) return;
    // The first tap only starts editing, with the caret at the end; later taps place it.
    if (!isFirstResponder()) {
        becomeFirstResponder();
        return;
    }
    const std::size_t unit = caretIndexAt(p);
    anchor_ = unit;
    moveSelection({unit, 0});
}

// Returns the cached layout when text, font, colour, width, scale and placeholder state all match,
// and otherwise builds a new one. A rebuild replaces layout_, so a reference from an earlier call
// must not be used after it.
TextInputView::Layout& TextInputView::layout(double scale) {
    std::string shown = text_;
    bool placeholder = false;
    if (!marked_.empty()) {
        // Marked text goes in at the start of the selection; text_ itself stays untouched.
        shown.insert(utf8OffsetForUtf16(text_, selection_.location), marked_);
    } else if (text_.empty()) {
        shown = placeholderText();
        placeholder = !shown.empty();
    }
    const Font font = drawingFont(scale);
    const Rect r = textRect();
    const Color color = placeholder ? kPlaceholderColor : textColor_;
    if (layout_ && layout_->text == shown && layout_->font == font && layout_->color == color && layout_->width == r.width &&
        layout_->scale == scale && layout_->placeholder == placeholder)
        return *layout_;
    auto l = std::make_shared<Layout>();
    l->text = shown;
    l->font = font;
    l->color = color;
    l->width = r.width;
    l->scale = scale;
    l->placeholder = placeholder;
    TextAttributes attributes;
    attributes.font = font;
    l->typesetter = std::make_unique<Typesetter>(AttributedString(shown, attributes), scale);
    const std::size_t n = shown.size();
    for (std::size_t start = 0;;) {
        if (start >= n) {
            // Empty text still needs a line to hold the caret, and so does the place after a final
            // newline: "ab\n" gives {0, 2} and {3, 3}.
            if (l->lines.empty() || shown[n - 1] == '\n') l->lines.push_back({n, n});
            break;
        }
        std::size_t end = isMultiline() ? l->typesetter->suggestLineBreak(start, std::max(1.0, r.width)) : n;
        // A break that makes no progress would loop forever, so the rest of the text goes on this
        // line.
        if (end <= start) end = n;
        std::size_t contentEnd = end;
        if (isMultiline() && shown[contentEnd - 1] == '\n') --contentEnd;
        l->lines.push_back({start, contentEnd});
        start = end;
    }
    for (const Line& line : l->lines) l->lineWidths.push_back(l->typesetter->offsetOf(line.start, line.end));
    l->lineHeight = font.ascent() + font.descent() + font.leading();
    // The height must be positive because caretIndexAt() divides by it. With no metrics, 17 points
    // give 21.
    if (!(l->lineHeight > 0)) l->lineHeight = std::ceil(font.pointSize * 1.2);
    l->textures.resize(l->lines.size());
    layout_ = std::move(l);
    return *layout_;
}

namespace {
// The share of a line's free width put on its left: a 60-point line in 100 starts at 0, 20 or 40.
double flushFor(int alignment) { return alignment == 1 ? 0.5 : alignment == 2 ? 1.0 : 0.0; }
}  // namespace

// Gives the caret in the view's coordinates, less the current scroll, at the moving end of the
// selection or behind any marked text.
Rect TextInputView::caretRect() {
    const Layout& l = layout(layoutScale());
    const Rect r = textRect();
    const double flush = flushFor(textAlignment_);
    if (l.placeholder) return {r.x + flush * (r.width - kCaretWidth) - scrollX_, r.y - scrollY_, kCaretWidth, l.lineHeight};
    std::size_t byte = utf8OffsetForUtf16(text_, selection_.location == anchor_ ? selection_.end() : selection_.location);
    if (!marked_.empty()) byte = utf8OffsetForUtf16(text_, selection_.location) + marked_.size();
    // Finds the last line starting at or before the byte, so a caret at a wrap shows at the start
    // of the lower line.
    std::size_t i = 0;
    while (i + 1 < l.lines.size() && l.lines[i + 1].start <= byte) ++i;
    const Line& line = l.lines[i];
    const double x = r.x + flush * (r.width - l.lineWidths[i]) + l.typesetter->offsetOf(line.start, std::min(byte, line.end));
    double y = r.y + l.lineHeight * static_cast<double>(i);
    if (!isMultiline()) {
        const int v = verticalPlacement();
        y = v == 1 ? r.y : v == 2 ? r.y + r.height - l.lineHeight : r.y + (r.height - l.lineHeight) / 2;
    }
    return {x - scrollX_, y - scrollY_, kCaretWidth, l.lineHeight};
}

// Finds the character boundary closest to a point, adding back the scroll that caretRect() takes
// off. Over a placeholder the answer is 0.
std::size_t TextInputView::caretIndexAt(Point p) {
    const Layout& l = layout(layoutScale());
    if (l.placeholder || text_.empty()) return 0;
    const Rect r = textRect();
    std::size_t i = 0;
    if (isMultiline()) {
        const double row = std::floor((p.y + scrollY_ - r.y) / l.lineHeight);
        // Tested as a double first, since converting a negative one to an unsigned type is
        // undefined.
        i = row <= 0 ? 0 : std::min(static_cast<std::size_t>(row), l.lines.size() - 1);
    }
    const Line& line = l.lines[i];
    const double x0 = r.x + flushFor(textAlignment_) * (r.width - l.lineWidths[i]) - scrollX_;
    std::size_t best = line.start;
    double bestDistance = std::abs(p.x - x0);
    for (std::size_t b = line.start; b < line.end;) {
        do {
            ++b;
        } while (b < line.end && isContinuation(l.text[b]));
        const double d = std::abs(p.x - (x0 + l.typesetter->offsetOf(line.start, b)));
        // With boundaries at 0, 10 and 20, x 14 picks 10; on a tie the earlier one stays.
        if (d < bestDistance) bestDistance = d, best = b;
    }
    // The drawn text can be longer than text_ while marked text is shown, hence the limit.
    return utf16Length(std::string_view(text_).substr(0, std::min(best, text_.size())));
}

void TextInputView::drawContent(Renderer& renderer, double alpha) {
    drawBackground(renderer, alpha);
    const double scale = renderer.scale();
    const Rect r = textRect();
    // Fixes layoutScale() to this renderer's scale, so the caret calls below use the same layout.
    layout(scale);
    // Keep the caret in sight: the text scrolls under a narrow field or a short view.
    scrollX_ = scrollY_ = 0;
    // Measured with no scroll, the caret shows how far it overshoots: a right edge at 132 in an
    // area ending at 100 scrolls by 32.
    if (editing_ && scrollsToCaret()) {
        const Rect caret = caretRect();
        if (!isMultiline() && caret.x + caret.width > r.x + r.width) scrollX_ = caret.x + caret.width - (r.x + r.width);
        if (isMultiline() && caret.y + caret.height > r.y + r.height) scrollY_ = caret.y + caret.height - (r.y + r.height);
    }
    Layout& l = layout(scale);
    const double flush = flushFor(textAlignment_);
    // Asked again because the scroll has changed; a one-line text also takes its y from this.
    const Rect caret = caretRect();
    const std::size_t selFrom = utf8OffsetForUtf16(text_, selection_.location);
    const std::size_t selTo = utf8OffsetForUtf16(text_, selection_.end());
    for (std::size_t i = 0; i < l.lines.size(); ++i) {
        const Line& line = l.lines[i];
        const double x = r.x + flush * (r.width - l.lineWidths[i]) - scrollX_;
        const double y = isMultiline() ? r.y + l.lineHeight * static_cast<double>(i) - scrollY_ : caret.y;
        // Left out during composition, when byte offsets into text_ no longer match the drawn
        // lines. Filled before the text, so it lies beneath the glyphs.
        if (editing_ && !l.placeholder && marked_.empty() && selTo > selFrom) {
            const std::size_t a = std::max(selFrom, line.start), b = std::min(selTo, line.end);
            if (b > a) {
                const double xa = l.typesetter->offsetOf(line.start, a), xb = l.typesetter->offsetOf(line.start, b);
                renderer.fillRect({x + xa, y, xb - xa, l.lineHeight}, kSelectionColor, alpha);
            }
        }
        if (line.end <= line.start) continue;
        auto& texture = l.textures[i];
        // Textures belong to one renderer, so one made by another is built anew.
        if (!texture || !renderer.owns(*texture)) {
            TextStyle style;
            style.font = l.font;
            style.color = l.color;
            style.numberOfLines = 1;
            const Image image = renderText(l.text.substr(line.start, line.end - line.start), style,
                                           {std::ceil(l.lineWidths[i]) + 1, std::ceil(l.lineHeight)}, scale);
            texture = image.empty() ? nullptr : renderer.makeTexture(image);
        }
        if (texture)
            renderer.drawTexture(*texture, {x, y, texture->pixelWidth() / scale, texture->pixelHeight() / scale}, alpha);
    }
    // A caret is drawn only when nothing is selected.
    if (editing_ && isFirstResponder() && selection_.length == 0) renderer.fillRect(caret, textColor_, alpha);
}

}  // namespace platform::ui
