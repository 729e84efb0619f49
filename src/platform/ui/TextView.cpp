/*
 * Passes the text input's hooks on to a weakly held delegate, with a yes where a question finds no
 * delegate or gets no answer. Each hook holds the delegate in a local pointer, so it stays alive
 * until the call returns.
 */
#include "platform/ui/TextView.h"

#include <algorithm>

#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(TextView, TextInputView)

TextView::TextView(const Rect& frame) : TextInputView(frame) {}

bool TextView::shouldBeginEditing() {
    auto d = delegate();
    return !d || d->textViewShouldBeginEditing(*this).value_or(true);
}

void TextView::didBeginEditing() {
    if (auto d = delegate()) d->textViewDidBeginEditing(*this);
}

bool TextView::shouldEndEditing() {
    auto d = delegate();
    return !d || d->textViewShouldEndEditing(*this).value_or(true);
}

void TextView::didEndEditing() {
    if (auto d = delegate()) d->textViewDidEndEditing(*this);
}

bool TextView::shouldChangeText(TextRange range, const std::string& replacement) {
    auto d = delegate();
    return !d || d->textViewShouldChangeText(*this, range, replacement).value_or(true);
}

void TextView::textDidChange() {
    if (auto d = delegate()) d->textViewDidChange(*this);
    // Observers hear of the change after the delegate. The view must be owned by a shared pointer
    // here.
    NotificationCenter::defaultCenter().post(kTextViewTextDidChangeNotification, sharedAs<TextView>());
}

void TextView::selectionDidChange() {
    if (auto d = delegate()) d->textViewDidChangeSelection(*this);
}

// Going through insertText treats the line feed as typed text.
void TextView::returnKeyPressed() { insertText("\n"); }

Rect TextView::textRect() const {
    // A small margin, as the text sits inside a scrolling view.
    const Rect& b = bounds();
    // Bounds 100 by 50 leave 92 by 42; a side under 8 gives 0, not a negative length.
    return {b.x + 4, b.y + 4, std::max(0.0, b.width - 8), std::max(0.0, b.height - 8)};
}

}  // namespace platform::ui
