#pragma once
// The amount field beside a unit slider, as the training and dismissal dialogs share it: digits
// only; a typed amount is capped at the slider's maximum and moved onto the slider; an empty or
// non-positive field is invalid while it is edited and takes 1 when the edit ends.
#include <functional>
#include <memory>
#include <string>

class QVSlider;
class QVTextField;

class QVUnitAmountInput {
public:
    // `field` and `slider` are the dialog's own members, filled by its layout after this is made;
    // `amountChanged` recomputes the dialog's selection from the slider.
    QVUnitAmountInput(const std::shared_ptr<QVTextField>& field, const std::shared_ptr<QVSlider>& slider,
                      std::function<void()> amountChanged, bool valid)
        : field_(field), slider_(slider), amountChanged_(std::move(amountChanged)), valid_(valid) {}
    QVUnitAmountInput(const QVUnitAmountInput&) = delete;
    QVUnitAmountInput& operator=(const QVUnitAmountInput&) = delete;

    // The leading number of a text (0 without one), as the field's value.
    static float textFloat(const std::string& text);
    static bool acceptsReplacement(const std::string& replacement);

    std::string text() const;
    void setText(const std::string& text);
    bool valid() const { return valid_; }
    void setValid(bool valid) { valid_ = valid; }

    // Takes the typed amount: at least 1, at most the slider's maximum; the field shows what was taken.
    void takeTypedAmount();
    void didChange();
    void didBeginEditing();
    void didEndEditing();
    void endEditing();

private:
    const std::shared_ptr<QVTextField>& field_;
    const std::shared_ptr<QVSlider>& slider_;
    std::function<void()> amountChanged_;
    bool valid_;
};
