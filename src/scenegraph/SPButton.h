#pragma once
// A pressable image: it shrinks about its centre while pressed and reports "triggered" when a touch
// that began on it ends on it (or near it).
#include <memory>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

class SPTouchEvent;

class SPButton : public SPDisplayObjectContainer {
    PLATFORM_CLASS(SPButton)
public:
    static constexpr const char* kTriggered = "triggered";

    // Two textures: no shrinking when pressed; one texture: shrinks to 0.9; none: an empty texture.
    static std::shared_ptr<SPButton> buttonWithUpState(std::shared_ptr<SPTexture> upState,
                                                       std::shared_ptr<SPTexture> downState);
    static std::shared_ptr<SPButton> buttonWithUpState(std::shared_ptr<SPTexture> upState);
    static std::shared_ptr<SPButton> create() { return buttonWithUpState(SPTexture::emptyTexture()); }
    SPButton(std::shared_ptr<SPTexture> upState, std::shared_ptr<SPTexture> downState);

    const std::shared_ptr<SPTexture>& upState() const { return upState_; }
    const std::shared_ptr<SPTexture>& downState() const { return downState_; }
    void setUpState(std::shared_ptr<SPTexture> texture);
    void setDownState(std::shared_ptr<SPTexture> texture);
    float scaleWhenDown() const { return scaleWhenDown_; }
    void setScaleWhenDown(float scale) { scaleWhenDown_ = scale; }
    float alphaWhenDisabled() const { return alphaWhenDisabled_; }
    void setAlphaWhenDisabled(float alpha) { alphaWhenDisabled_ = alpha; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isDown() const { return isDown_; }
    const std::shared_ptr<SPSprite>& contents() const { return contents_; }

    float backgroundWidth() const { return background_->width(); }
    float backgroundHeight() const { return background_->height(); }
    void setWidth(float width) override { background_->setWidth(width); }
    void setHeight(float height) override { background_->setHeight(height); }

    void onTouch(SPTouchEvent& event);

private:
    void resetContents();

    std::shared_ptr<SPTexture> upState_, downState_;
    std::shared_ptr<SPSprite> contents_;
    std::shared_ptr<SPImage> background_;
    float scaleWhenDown_ = 1.0f, alphaWhenDisabled_ = 0.5f;
    bool enabled_ = true, isDown_ = false;
};
