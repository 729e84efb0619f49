/*
 * Keeps an amount field and a slider in step. Edits run through didChange, where a positive number
 * goes to takeTypedAmount, which caps it, rewrites the text, moves the slider and then calls the
 * dialog back. The field and slider are references to the dialog's pointers, so they are checked
 * for null at each use and the dialog must outlive this object.
 */
#include "game/ui/QVUnitAmountInput.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "platform/Numeric.h"
#include "platform/ui/TextField.h"

// Reads as far as the number goes: "12ab" gives 12, while "ab" and "" leave end at begin and give
// 0.
float QVUnitAmountInput::textFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const float v = std::strtof(begin, &end);
    return end == begin || std::isnan(v) ? 0.0f : v;
}

bool QVUnitAmountInput::acceptsReplacement(const std::string& replacement) {
    // An empty replacement, which is a deletion, passes too.
    return replacement.find_first_not_of("0123456789") == std::string::npos;
}

std::string QVUnitAmountInput::text() const { return field_ && field_->textField() ? field_->textField()->text() : std::string(); }

void QVUnitAmountInput::setText(const std::string& text) {
    if (field_ && field_->textField()) field_->textField()->setText(text);
}

void QVUnitAmountInput::takeTypedAmount() {
    float v = textFloat(text());
    if (!(v > 0)) v = 1;
    // The cap follows the minimum, so it wins: with a maximum of 120, 250 becomes 120, and an
    // empty field gives 1. Without a slider the cap is 1.
    v = std::min(v, slider_ ? slider_->maximumValue() : 1.0f);
    valid_ = true;
    const std::string shown = std::to_string(platform::saturatingInt32(std::floor(static_cast<double>(v))));
    // The field has no undo: the text is set to the amount taken.
    if (text() != shown) setText(shown);
    if (slider_) slider_->setValue(v);
    // Called last, because the callback reads the slider.
    if (amountChanged_) amountChanged_();
}

void QVUnitAmountInput::didChange() {
    if (textFloat(text()) > 0)
        takeTypedAmount();
    else
        valid_ = false;
}

void QVUnitAmountInput::didBeginEditing() {
    if (text() == "0") {
        setText("1");
        takeTypedAmount();
    }
}

void QVUnitAmountInput::didEndEditing() {
    if (!(textFloat(text()) > 0)) {
        setText("1");
        takeTypedAmount();
    }
}

void QVUnitAmountInput::endEditing() {
    if (field_ && field_->textField() && field_->textField()->isFirstResponder()) field_->textField()->resignFirstResponder();
}
