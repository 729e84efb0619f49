/*
 * Turns touches on an image into a pressed look and a "triggered" event, with an optional caption
 * on top. The background and caption sit in an inner contents sprite, and the press effect moves
 * and scales that sprite, leaving the button's own position and scale to its owner. The isDown_
 * flag links the touch phases: a began phase sets it, and release, cancellation, wandering too far
 * or disabling clears it through one reset. The factories also register the touch listener, which
 * the constructor alone does not.
 */
#include "scenegraph/SPButton.h"

#include "scenegraph/SPTextField.h"
#include "scenegraph/SPTouch.h"

PLATFORM_CLASS_IMPL(SPButton, SPDisplayObjectContainer)

namespace {
// How far outside its bounds a pressed touch may wander before the press is abandoned.
constexpr float kMaxDragDistance = 40.0f;
}  // namespace

SPButton::SPButton(std::shared_ptr<SPTexture> upState, std::shared_ptr<SPTexture> downState)
    : upState_(std::move(upState)), downState_(std::move(downState)) {
    contents_ = SPSprite::create();
    background_ = SPImage::create(upState_);
    // The caption box starts as the up texture's full size; replacing the texture later does not
    // change it.
    textBounds_ = {0, 0, upState_ ? upState_->width() : 0, upState_ ? upState_->height() : 0};
    contents_->addChild(background_);
    addChild(contents_);
}

std::shared_ptr<SPButton> SPButton::buttonWithUpState(std::shared_ptr<SPTexture> upState,
                                                      std::shared_ptr<SPTexture> downState) {
    auto button = std::make_shared<SPButton>(std::move(upState), std::move(downState));
    // Registered here because the call takes the button's shared pointer, which does not exist yet
    // inside the constructor.
    button->addEventListener(&SPButton::onTouch, button, SPEventType::kTouch);
    return button;
}

std::shared_ptr<SPButton> SPButton::buttonWithUpState(std::shared_ptr<SPTexture> upState) {
    // Both states show the same texture, so the shrinking is what makes a press visible.
    auto button = buttonWithUpState(upState, upState);
    button->scaleWhenDown_ = 0.9f;
    return button;
}

std::shared_ptr<SPButton> SPButton::buttonWithUpState(std::shared_ptr<SPTexture> upState, const std::string& text) {
    auto button = buttonWithUpState(std::move(upState));
    button->setText(text);
    return button;
}

void SPButton::setWidth(float width) {
    // Only the background is resized, not the whole button, so the caption gets a larger or
    // smaller box instead of stretched letters.
    background_->setWidth(width);
    placeTextField();
}

void SPButton::setHeight(float height) {
    background_->setHeight(height);
    placeTextField();
}

void SPButton::createTextField() {
    if (textField_) return;
    textField_ = SPTextField::textFieldWithText("");
    textField_->setHAlign(SPHAlignCenter);
    textField_->setVAlign(SPVAlignCenter);
    // Keeps the caption from becoming a touch target of its own above the background.
    textField_->setTouchable(false);
    contents_->addChild(textField_);
    placeTextField();
}

void SPButton::placeTextField() {
    if (!textField_) return;
    // The caption follows the background's size, so a resized button keeps it centred.
    const SPRectangle bounds = textBounds();
    textField_->setX(bounds.x);
    textField_->setY(bounds.y);
    textField_->setWidth(bounds.width);
    textField_->setHeight(bounds.height);
}

std::string SPButton::text() const { return textField_ ? textField_->text() : std::string(); }
void SPButton::setText(const std::string& text) {
    createTextField();
    textField_->setText(text);
}
std::string SPButton::fontName() const { return textField_ ? textField_->fontName() : SPTextField::kDefaultFontName; }
void SPButton::setFontName(const std::string& fontName) {
    createTextField();
    textField_->setFontName(fontName);
}
float SPButton::fontSize() const { return textField_ ? textField_->fontSize() : SPTextField::kDefaultFontSize; }
void SPButton::setFontSize(float fontSize) {
    createTextField();
    textField_->setFontSize(fontSize);
}
std::uint32_t SPButton::fontColor() const { return textField_ ? textField_->color() : 0; }
void SPButton::setFontColor(std::uint32_t color) {
    createTextField();
    textField_->setColor(color);
}

SPRectangle SPButton::textBounds() const {
    // With a stored width of 100 and a background scale of 1.5, the caption box is 150 wide.
    const float sx = background_->scaleX(), sy = background_->scaleY();
    return {textBounds_.x * sx, textBounds_.y * sy, textBounds_.width * sx, textBounds_.height * sy};
}

void SPButton::setTextBounds(const SPRectangle& bounds) {
    const float sx = background_->scaleX(), sy = background_->scaleY();
    // Divides by the current scale, the inverse of textBounds(), so the rectangle reads back as
    // given and still follows later resizing.
    textBounds_ = {bounds.x / sx, bounds.y / sy, bounds.width / sx, bounds.height / sy};
    placeTextField();
}

void SPButton::setUpState(std::shared_ptr<SPTexture> texture) {
    if (texture == upState_) return;
    upState_ = std::move(texture);
    // While pressed, the down texture stays on show; resetContents() picks up the new up texture
    // on release.
    if (!isDown_) background_->setTexture(upState_);
}

void SPButton::setDownState(std::shared_ptr<SPTexture> texture) {
    if (texture == downState_) return;
    downState_ = std::move(texture);
    if (isDown_) background_->setTexture(downState_);
}

void SPButton::setEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) {
        contents_->setAlpha(1.0f);
    } else {
        // The disabled alpha is read only here, so a value set while the button is already
        // disabled shows at the next setEnabled(false).
        contents_->setAlpha(alphaWhenDisabled_);
        // Also abandons a press in progress, so its release cannot trigger the button.
        resetContents();
    }
}

void SPButton::resetContents() {
    isDown_ = false;
    background_->setTexture(upState_);
    contents_->setX(0);
    contents_->setY(0);
    contents_->setScaleX(1.0f);
    contents_->setScaleY(1.0f);
}

void SPButton::onTouch(SPTouchEvent& event) {
    if (!enabled_) return;
    const auto touches = event.touchesWithTarget(this);
    if (touches.empty()) return;
    // Only the first touch on the button counts; further fingers are ignored.
    const auto& touch = touches.front();
    switch (touch->phase()) {
        case SPTouchPhaseBegan:
            if (isDown_) return;
            background_->setTexture(downState_);
            contents_->setScaleX(scaleWhenDown_);
            contents_->setScaleY(scaleWhenDown_);
            // Half of the lost size goes on each side, which keeps the centre in place: a width of
            // 100 at scale 0.9 shifts by 5.
            contents_->setX((1.0f - scaleWhenDown_) * 0.5f * background_->width());
            contents_->setY((1.0f - scaleWhenDown_) * 0.5f * background_->height());
            isDown_ = true;
            break;
        case SPTouchPhaseMoved: {
            if (!isDown_) return;
            const SPRectangle b = boundsInSpace(nullptr);
            const float x = touch->globalX(), y = touch->globalY();
            // Bounds from 100 to 200 accept a touch from 60 to 240. Beyond that the press ends,
            // and dragging back does not resume it, since only a new began phase sets isDown_.
            if (x < b.x - kMaxDragDistance || y < b.y - kMaxDragDistance || x > b.x + b.width + kMaxDragDistance ||
                y > b.y + b.height + kMaxDragDistance)
                resetContents();
            break;
        }
        case SPTouchPhaseEnded:
            if (!isDown_) return;
            // Reset before the event goes out, so listeners find the button already released.
            resetContents();
            dispatchEvent(SPEvent::create(kTriggered));
            break;
        case SPTouchPhaseCancelled:
            if (isDown_) resetContents();
            break;
        default:
            break;
    }
}
