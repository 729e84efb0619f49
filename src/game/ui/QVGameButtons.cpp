/*
 * Gives the game's button subclasses their behaviour and exposes their configurable parts as named
 * properties. The price and checkmark setters accept their values in either order, since each
 * stores its value and applies it once the other part is there. A touch on a checkbox ends either
 * in its own toggle or in its radio group, which stores the selected index and pushes the checked
 * states back through setChecked. A box whose group has been released falls back to toggling on
 * its own.
 */
#include "game/ui/QVGameButtons.h"

#include <algorithm>

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "platform/ClassInfo.h"

namespace {
// The three images are plain fields without setters, so storing one does not change the picture
// shown until setMultiImage picks it.
void describeMultiImage(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVMultiImageButton, image1);
    XK_PROPERTY(i, QVMultiImageButton, image2);
    XK_PROPERTY(i, QVMultiImageButton, image3);
}
void describeBuy(platform::ClassInfo& i) {
    i.addProperty(xk::property("priceLabel", &QVBuyButton::priceLabel, &QVBuyButton::setPriceLabel));
    i.addProperty(xk::property("price", &QVBuyButton::price, &QVBuyButton::setPrice));
}
void describeQVTabButton(platform::ClassInfo& i) { i.addProperty(xk::property("tabIndex", &QVTabButton::tabIndex, &QVTabButton::setTabIndex)); }
void describeCheckbox(platform::ClassInfo& i) {
    i.addProperty(xk::property("checkmarkImageView", &QVCheckbox::checkmarkImageView, &QVCheckbox::setCheckmarkImageView));
    i.addProperty(xk::property("checked", &QVCheckbox::checked, &QVCheckbox::setChecked));
}
void noSetup(platform::ClassInfo&) {}

// An outlet the configuration made becomes the button's subview.
void adopt(platform::ui::View& owner, const std::shared_ptr<platform::ui::View>& child) {
    // A child that already has a parent stays where it is, so a part placed elsewhere in the menu
    // is not pulled into the button.
    if (child && !child->superview()) owner.addSubview(child);
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVMultiImageButton, QVButton, describeMultiImage)
PLATFORM_CLASS_IMPL_WITH(QVBuyButton, QVButton, describeBuy)
PLATFORM_CLASS_IMPL_WITH(QVSpinnerButton, QVButton, noSetup)
PLATFORM_CLASS_IMPL_WITH(QVTabButton, QVButton, describeQVTabButton)
PLATFORM_CLASS_IMPL_WITH(QVCheckbox, QVButton, describeCheckbox)

const platform::ClassInfo& QVRadioButtonField::staticClassInfo() {
    static const platform::ClassInfo info("QVRadioButtonField", &platform::Object::staticClassInfo(), nullptr);
    return info;
}

// --- three images ---

void QVMultiImageButton::setMultiImage(int which) {
    const std::shared_ptr<XKImage>* images[] = {&image1, &image2, &image3};
    if (which < 0 || which > 2) return;
    setImage(*images[which]);
}

// --- price ---

void QVBuyButton::setPriceLabel(std::shared_ptr<XKFormattedLabel> label) {
    priceLabel_ = std::move(label);
    adopt(*this, priceLabel_);
    // A label configured after the price still shows it.
    if (hasPrice_) setPrice(price_);
}

void QVBuyButton::setPrice(float price) {
    price_ = price;
    // hasPrice_ tells a price of 0 from no price at all. After setPrice(0), a label set later is
    // formatted with 0; without any setPrice call, setPriceLabel leaves the label's title alone.
    hasPrice_ = true;
    if (priceLabel_) priceLabel_->setTitleFormatArgs(std::vector<platform::Value>{platform::Value(static_cast<double>(price))});
}

// --- spinner ---

QVSpinnerButton::QVSpinnerButton(const Rect& frame) : QVButton(frame) {
    setSizesToFit(false);
    loadingSpinner_ = XKActivityIndicatorView::create(platform::ui::ActivityIndicatorStyle::White);
    loadingSpinner_->setHidden(true);
    addSubview(loadingSpinner_);
}

void QVSpinnerButton::startAnimating() {
    setEnabled(false);
    // The spinner is centred again at each start, because the button may have changed size since
    // the last one. A 20 by 20 spinner in a 100 by 40 button lands at (40, 10).
    const Rect b = bounds(), s = loadingSpinner_->frame();
    loadingSpinner_->setFrame(xkIntegralRect({(b.width - s.width) / 2, (b.height - s.height) / 2, s.width, s.height}));
    loadingSpinner_->setHidden(false);
    loadingSpinner_->startAnimating();
}

void QVSpinnerButton::stopAnimating() {
    setEnabled(true);
    loadingSpinner_->stopAnimating();
    loadingSpinner_->setHidden(true);
}

// --- checkbox ---

std::shared_ptr<QVCheckbox> QVCheckbox::create() {
    auto box = make<QVCheckbox>();
    if (auto c = box->defaultConfiguration()) xkSetConfiguration(box, c);
    return box;
}

void QVCheckbox::setChecked(bool checked) {
    checked_ = checked;
    showCheckmark();
}

void QVCheckbox::setCheckmarkImageView(std::shared_ptr<XKImageView> view) {
    // A mark given in code replaces the one the class's configuration made.
    if (checkmarkImageView_ && checkmarkImageView_ != view) checkmarkImageView_->removeFromSuperview();
    checkmarkImageView_ = std::move(view);
    adopt(*this, checkmarkImageView_);
    // A new mark arrives with its own hidden state, so it is brought in line with checked_ at
    // once.
    showCheckmark();
}

void QVCheckbox::showCheckmark() {
    if (checkmarkImageView_) checkmarkImageView_->setHidden(!checked_);
}

void QVCheckbox::layoutSubviews() {
    QVButton::layoutSubviews();
    showCheckmark();
}

void QVCheckbox::touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) {
    auto self = sharedAs<QVCheckbox>();  // the action may release it
    // Only a touch that ends on the box changes it: one let go elsewhere sends no action either,
    // and the menu would not learn of the change.
    const bool onTheBox = !touches.empty() && platform::ui::rectContains(hitTestBounds(), locationOf(touches.front()));
    if (onTheBox && isEnabled()) {
        if (auto field = radioButtonField()) {
            // A checked box in a group ignores the touch: tapping it again cannot clear it, only
            // selecting another box does.
            if (!checked_) field->selectCheckbox(*this);
        } else {
            toggle();
        }
    }
    // The base class comes last, so that an action sent from there already reads the new checked
    // state.
    QVButton::touchesEnded(touches, event);
}

// --- radio group ---

std::shared_ptr<QVRadioButtonField> QVRadioButtonField::initWithCheckBoxes(std::vector<std::shared_ptr<QVCheckbox>> checkboxes) {
    auto field = std::make_shared<QVRadioButtonField>();
    field->checkboxes_ = std::move(checkboxes);
    for (const auto& box : field->checkboxes_)
        if (box) box->setRadioButtonField(field);
    // selected_ starts at 0, so this checks the first box and clears the others, whatever state
    // they came in. Null entries are skipped but keep their place in the numbering.
    field->updateCheckboxes();
    return field;
}

void QVRadioButtonField::updateCheckboxes() {
    // The position is compared as a signed number, so a selected_ of -1 matches no box and clears
    // them all.
    for (std::size_t i = 0; i < checkboxes_.size(); ++i)
        if (checkboxes_[i]) checkboxes_[i]->setChecked(static_cast<std::int64_t>(i) == selected_);
}

void QVRadioButtonField::selectCheckbox(const QVCheckbox& checkbox) {
    // Boxes are matched by address, and the position found is the index to select: the third box
    // gives 2.
    const auto it = std::find_if(checkboxes_.begin(), checkboxes_.end(), [&](const auto& b) { return b.get() == &checkbox; });
    if (it != checkboxes_.end()) selectCheckboxIndex(static_cast<std::int32_t>(it - checkboxes_.begin()));
}

void QVRadioButtonField::selectCheckboxIndex(std::int32_t index) {
    // The index is stored as given, without a range check. With three boxes, index 5 leaves none
    // checked and checkboxIndexSelected() then returns 5.
    selected_ = index;
    updateCheckboxes();
}
