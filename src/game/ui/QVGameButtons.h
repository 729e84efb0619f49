#pragma once
// The game button's small subclasses: a three-image toggle, a price label, a spinner shown while
// waiting, a tab index, and a checkbox that may belong to a radio group.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/ui/QVButton.h"
#include "kit/ui/XKDynamicLabel.h"

class QVRadioButtonField;

class QVMultiImageButton : public QVButton {
    PLATFORM_CLASS(QVMultiImageButton)
public:
    static std::shared_ptr<QVMultiImageButton> create() { return make<QVMultiImageButton>(); }
    using QVButton::QVButton;
    std::shared_ptr<XKImage> image1, image2, image3;
    // 0, 1, 2 show image1, image2, image3; anything else keeps the current image.
    void setMultiImage(int which);
};

class QVBuyButton : public QVButton {
    PLATFORM_CLASS(QVBuyButton)
public:
    static std::shared_ptr<QVBuyButton> create() { return make<QVBuyButton>(); }
    using QVButton::QVButton;
    const std::shared_ptr<XKFormattedLabel>& priceLabel() const { return priceLabel_; }
    void setPriceLabel(std::shared_ptr<XKFormattedLabel> label);
    float price() const { return price_; }
    // The label fills its configured format with the price.
    void setPrice(float price);

private:
    std::shared_ptr<XKFormattedLabel> priceLabel_;
    float price_ = 0;
    bool hasPrice_ = false;
};

class QVSpinnerButton : public QVButton {
    PLATFORM_CLASS(QVSpinnerButton)
public:
    static std::shared_ptr<QVSpinnerButton> create() { return make<QVSpinnerButton>(); }
    explicit QVSpinnerButton(const Rect& frame = {});
    const std::shared_ptr<XKActivityIndicatorView>& loadingSpinner() const { return loadingSpinner_; }
    // Disables the button and turns the spinner in its middle.
    void startAnimating();
    // Enables the button and hides the spinner.
    void stopAnimating();

private:
    std::shared_ptr<XKActivityIndicatorView> loadingSpinner_;
};

class QVTabButton : public QVButton {
    PLATFORM_CLASS(QVTabButton)
public:
    static std::shared_ptr<QVTabButton> create() { return make<QVTabButton>(); }
    using QVButton::QVButton;
    std::int32_t tabIndex() const { return tabIndex_; }
    void setTabIndex(std::int32_t index) { tabIndex_ = index; }

private:
    std::int32_t tabIndex_ = 0;
};

class QVCheckbox : public QVButton {
    PLATFORM_CLASS(QVCheckbox)
public:
    // Made with the configuration named after its class (its picture, size and check mark), which
    // a configuration naming the class then adds to.
    static std::shared_ptr<QVCheckbox> create();
    using QVButton::QVButton;
    bool checked() const { return checked_; }
    // The checkmark shows exactly while checked.
    void setChecked(bool checked);
    void toggle() { setChecked(!checked_); }
    const std::shared_ptr<XKImageView>& checkmarkImageView() const { return checkmarkImageView_; }
    void setCheckmarkImageView(std::shared_ptr<XKImageView> view);
    std::shared_ptr<QVRadioButtonField> radioButtonField() const { return radioButtonField_.lock(); }
    void setRadioButtonField(const std::shared_ptr<QVRadioButtonField>& field) { radioButtonField_ = field; }

    void layoutSubviews() override;
    // A touch ending on an enabled checkbox toggles it, or in a radio group selects it; then the
    // button's action is sent.
    void touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;

private:
    void showCheckmark();
    bool checked_ = false;
    std::shared_ptr<XKImageView> checkmarkImageView_;
    std::weak_ptr<QVRadioButtonField> radioButtonField_;
};

// Checkboxes of which exactly the selected one is checked. The menu holds the group; the
// checkboxes point back to it weakly.
class QVRadioButtonField : public platform::Object {
    PLATFORM_CLASS(QVRadioButtonField)
public:
    static std::shared_ptr<QVRadioButtonField> initWithCheckBoxes(std::vector<std::shared_ptr<QVCheckbox>> checkboxes);
    const std::vector<std::shared_ptr<QVCheckbox>>& checkboxes() const { return checkboxes_; }
    std::int32_t checkboxIndexSelected() const { return selected_; }
    void updateCheckboxes();
    // A checkbox not in the group changes nothing.
    void selectCheckbox(const QVCheckbox& checkbox);
    // An index outside the group leaves every checkbox unchecked.
    void selectCheckboxIndex(std::int32_t index);

private:
    std::vector<std::shared_ptr<QVCheckbox>> checkboxes_;
    std::int32_t selected_ = 0;
};
