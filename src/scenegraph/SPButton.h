#pragma once
// A pressable image: it shrinks about its centre while pressed and reports "triggered" when a touch
// that began on it ends on it (or near it).
#include <cstdint>
#include <memory>
#include <string>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

class SPTextField;
class SPTouchEvent;

class SPButton : public SPDisplayObjectContainer {
    PLATFORM_CLASS(SPButton)
public:
    static constexpr const char* kTriggered = "triggered";

    // Two textures: no shrinking when pressed; one texture: shrinks to 0.9; none: an empty texture.
    static std::shared_ptr<SPButton> buttonWithUpState(std::shared_ptr<SPTexture> upState,
                                                       std::shared_ptr<SPTexture> downState);
    static std::shared_ptr<SPButton> buttonWithUpState(std::shared_ptr<SPTexture> upState);
    static std::shared_ptr<SPButton> buttonWithUpState(std::shared_ptr<SPTexture> upState, const std::string& text);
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
    void setWidth(float width) override;
    void setHeight(float height) override;

    // The caption: a centred text field made by the first caption setting. Without one: "",
    // "Helvetica", 14 and black.
    std::string text() const;
    void setText(const std::string& text);
    std::string fontName() const;
    void setFontName(const std::string& fontName);
    float fontSize() const;
    void setFontSize(float fontSize);
    std::uint32_t fontColor() const;
    void setFontColor(std::uint32_t color);
    // The caption's rectangle in the button, following the background's scale.
    SPRectangle textBounds() const;
    void setTextBounds(const SPRectangle& bounds);
    const std::shared_ptr<SPTextField>& textField() const { return textField_; }

    void onTouch(SPTouchEvent& event);

private:
    void resetContents();
    void createTextField();
    void placeTextField();

    std::shared_ptr<SPTexture> upState_, downState_;
    std::shared_ptr<SPSprite> contents_;
    std::shared_ptr<SPImage> background_;
    std::shared_ptr<SPTextField> textField_;
    SPRectangle textBounds_;  // in the background's unscaled space
    float scaleWhenDown_ = 1.0f, alphaWhenDisabled_ = 0.5f;
    bool enabled_ = true, isDown_ = false;
};
