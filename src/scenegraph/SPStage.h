#pragma once
// The root container: a fixed logical size, the juggler advanced every frame, the "enterFrame"
// broadcast, touches, and the class-wide content scale settings every texture load uses.
#include <memory>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPTouch.h"

class SPJuggler;
class SPView;

class SPStage : public SPDisplayObjectContainer {
    PLATFORM_CLASS(SPStage)
public:
    static std::shared_ptr<SPStage> create(float width = 320, float height = 480);
    SPStage(float width, float height);
    ~SPStage() override;

    float stageWidth() const { return width_; }
    float stageHeight() const { return height_; }
    std::uint32_t color() const { return color_; }
    void setColor(std::uint32_t c) { color_ = c; }
    const std::shared_ptr<SPJuggler>& juggler() const { return juggler_; }
    const std::shared_ptr<SPTouchProcessor>& touchProcessor() const { return touchProcessor_; }
    SPView* nativeView() const { return nativeView_; }
    void setNativeView(SPView* view);

    // Advances the juggler, then broadcasts "enterFrame".
    virtual void advanceTime(double seconds);
    void processTouches(const SPTouchSet& touches);
    float frameRate() const;
    void setFrameRate(float rate);

    SPDisplayObject* hitTestPoint(const SPPoint& localPoint, bool forTouch) override;
    void render(SPRenderSupport& support) override;

    // The stage sits at the origin, unscaled and unrotated; these raise "InvalidOperation".
    void setX(float) override;
    void setY(float) override;
    void setPivotX(float) override;
    void setPivotY(float) override;
    void setScaleX(float) override;
    void setScaleY(float) override;
    void setRotation(float) override;
    void setWidth(float) override;
    void setHeight(float) override;

    // The first live stage.
    static SPStage* mainStage();
    static void updateNativeViews();

    // Content scale: texture pixels per point.
    static float contentScaleFactor();
    static void setSupportHighResolutions(bool support, bool doubleOnPad = false);
    static bool supportHighResolutions();
    static bool doubleResolutionsOnPad();
    static void setContentScaleFactor(float factor);
    // The platform screen the factor is computed from (tests and the window set it).
    static void setScreen(float screenScale, bool isPad);
    static bool screenIsPad();

private:
    float width_, height_;
    std::uint32_t color_ = 0;
    std::shared_ptr<SPTouchProcessor> touchProcessor_;
    std::shared_ptr<SPJuggler> juggler_;
    SPView* nativeView_ = nullptr;
};
