#pragma once
// The performance benchmark: run instead of the game after log-in when armed (the user default
// "performance_test_on_next_startup", cleared when the scene is made, or --performance-test). Its
// steps load and drop each texture atlas, build the world map with its overlays and the HUD, play
// the ambience, then zoom and circle the camera, each step reported with its memory and frame rates.
// The camera drivers and the map-data walker run on the pre-render event.
#include <cstdint>
#include <memory>

#include "game/devtools/QVTestScene.h"
#include "platform/Object.h"

class QVCamera;
class QVHUDViewController;
class QVIsoNonScalingOverlays;
class QVIsoWorld;
class QVMapDataSource;
class QVMsgPreRenderEvent;
class QVPlacardViewController;
class SPImage;

// Circles the camera about the world's origin once per cycle.
class QVProfileMapScroller : public platform::Object {
    PLATFORM_CLASS(QVProfileMapScroller)
public:
    static std::shared_ptr<QVProfileMapScroller> initWithCycleDuration(float cycleDuration, float radius);
    // A wave between minVal and maxVal with the given period; startPhase 0.5 starts at maxVal.
    static float triangleWave(float t, float period, float minVal, float maxVal, float startPhase);
    void onPreRender(QVMsgPreRenderEvent& event);

    float cycleDuration() const { return cycleDuration_; }
    float radius() const { return radius_; }
    float secondsElapsed() const { return secondsElapsed_; }

private:
    float cycleDuration_ = 0, radius_ = 0, secondsElapsed_ = 0;
};

// Zooms the camera in and out between the farthest and the nearest zoom every two seconds.
class QVProfileMapZoomer : public platform::Object {
    PLATFORM_CLASS(QVProfileMapZoomer)
public:
    static std::shared_ptr<QVProfileMapZoomer> init();
    void onPreRender(QVMsgPreRenderEvent& event);
    float secondsElapsed() const { return secondsElapsed_; }

private:
    float secondsElapsed_ = 0;
};

// Walks the map data source row by row over (-200..200, -200..200), one tile request a frame, so
// the source loads segment after segment.
class QVDataLoadTester : public platform::Object {
    PLATFORM_CLASS(QVDataLoadTester)
public:
    static std::shared_ptr<QVDataLoadTester> initWithMapDataSource(const std::shared_ptr<QVMapDataSource>& source);
    void onPreRender(QVMsgPreRenderEvent& event);
    // One frame's move and request (the event's work).
    void advance(double seconds);
    float currentX() const { return currentX_; }
    std::int32_t currentY() const { return currentY_; }

private:
    std::shared_ptr<QVMapDataSource> mapDataSource_;
    float currentX_ = 0;
    std::int32_t currentY_ = 0;
};

class QVProfileScene : public QVTestScene {
    PLATFORM_CLASS(QVProfileScene)
public:
    static constexpr const char* kPerformanceTestKey = "performance_test_on_next_startup";
    static constexpr const char* kAmbienceSound = "ambiance.aifc";

    ~QVProfileScene() override;
    // Clears the user default, so an arming runs once.
    void initWithWidth(float width, float height, const platform::Value& parameters) override;
    void populateSteps() override;

    static void startPerformanceTestOnNextStartup();
    // The user default, or the --performance-test flag.
    static bool shouldStartPerformanceTestOnStartup();

    const std::shared_ptr<SPImage>& heldImage() const { return heldImage_; }
    const std::shared_ptr<QVIsoWorld>& isoWorld() const { return isoWorld_; }
    const std::shared_ptr<QVIsoNonScalingOverlays>& nonScalingOverlays() const { return nonScalingOverlays_; }
    const std::shared_ptr<QVHUDViewController>& hud() const { return hud_; }
    const std::shared_ptr<QVProfileMapZoomer>& zoomer() const { return zoomer_; }
    const std::shared_ptr<QVProfileMapScroller>& scroller() const { return scroller_; }

private:
    void holdImage(const char* textureName);
    static std::shared_ptr<QVCamera> camera();

    std::shared_ptr<SPImage> heldImage_;
    std::shared_ptr<QVIsoWorld> isoWorld_;
    std::shared_ptr<QVIsoNonScalingOverlays> nonScalingOverlays_;
    std::shared_ptr<QVPlacardViewController> placards_;
    std::shared_ptr<QVHUDViewController> hud_;
    std::shared_ptr<QVProfileMapZoomer> zoomer_;
    std::shared_ptr<QVProfileMapScroller> scroller_;
};
