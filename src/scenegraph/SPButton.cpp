#include "scenegraph/SPButton.h"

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
    contents_->addChild(background_);
    addChild(contents_);
}

std::shared_ptr<SPButton> SPButton::buttonWithUpState(std::shared_ptr<SPTexture> upState,
                                                      std::shared_ptr<SPTexture> downState) {
    auto button = std::make_shared<SPButton>(std::move(upState), std::move(downState));
    button->addEventListener(&SPButton::onTouch, button, SPEventType::kTouch);
    return button;
}

std::shared_ptr<SPButton> SPButton::buttonWithUpState(std::shared_ptr<SPTexture> upState) {
    auto button = buttonWithUpState(upState, upState);
    button->scaleWhenDown_ = 0.9f;
    return button;
}

void SPButton::setUpState(std::shared_ptr<SPTexture> texture) {
    if (texture == upState_) return;
    upState_ = std::move(texture);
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
        contents_->setAlpha(alphaWhenDisabled_);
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
    const auto& touch = touches.front();
    switch (touch->phase()) {
        case SPTouchPhaseBegan:
            if (isDown_) return;
            background_->setTexture(downState_);
            contents_->setScaleX(scaleWhenDown_);
            contents_->setScaleY(scaleWhenDown_);
            contents_->setX((1.0f - scaleWhenDown_) * 0.5f * background_->width());
            contents_->setY((1.0f - scaleWhenDown_) * 0.5f * background_->height());
            isDown_ = true;
            break;
        case SPTouchPhaseMoved: {
            if (!isDown_) return;
            const SPRectangle b = boundsInSpace(nullptr);
            const float x = touch->globalX(), y = touch->globalY();
            if (x < b.x - kMaxDragDistance || y < b.y - kMaxDragDistance || x > b.x + b.width + kMaxDragDistance ||
                y > b.y + b.height + kMaxDragDistance)
                resetContents();
            break;
        }
        case SPTouchPhaseEnded:
            if (!isDown_) return;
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
