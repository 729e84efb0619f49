#pragma once
// The world-map scene: the map view, the screen-size marker layer above it, the placards, the
// map's floating texts and the HUD in the game's overlay layer, and the HUD's floating texts in
// the floating overlay layer. Under the map lies a plain ground colour. It follows "resize" and starts the
// ambience and theme music once per process.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/session/QVScene.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPQuad.h"

class QVIsoWorld;
class QVIsoNonScalingOverlays;
class QVOverlayView;
namespace platform {
class Image;
}

class QVAlertViewController;
class QVHUDViewController;
class QVMapFloatingOverlayViewController;
class QVPlacardViewController;
class QVHUDFloatingOverlayViewController;

class QVGameScene : public QVScene {
    PLATFORM_CLASS(QVGameScene)
public:
    static constexpr std::uint32_t kBackdropColor = 0x2e5e2a;
    static constexpr const char* kAmbienceSound = "ambiance.aifc";
    static constexpr const char* kThemeMusic = QVMedia::kThemeMusic;

    static std::shared_ptr<QVGameScene> create() { return platform::makeObject<QVGameScene>(); }
    ~QVGameScene() override;
    void initWithWidth(float width, float height, const platform::Value& parameters) override;

    void onResize(SPResizeEvent& event);

    const std::shared_ptr<QVIsoWorld>& isoWorld() const { return isoWorld_; }
    const std::shared_ptr<QVIsoNonScalingOverlays>& nonScalingOverlays() const { return nonScalingOverlays_; }
    std::shared_ptr<SPDisplayObjectContainer> nonScalingOverlayLayer() const override;
    const std::shared_ptr<QVMapFloatingOverlayViewController>& mapFloatingOverlay() const { return mapFloatingOverlay_; }
    const std::shared_ptr<QVHUDFloatingOverlayViewController>& hudFloatingOverlay() const { return hudFloatingOverlay_; }
    const std::shared_ptr<QVHUDViewController>& hud() const { return hud_; }
    const std::shared_ptr<QVPlacardViewController>& placards() const { return placards_; }
    const std::shared_ptr<SPQuad>& backdrop() const { return backdrop_; }
    // The alert ticker, in the game's alert overlay layer while the scene lives.
    const std::shared_ptr<QVAlertViewController>& alertViewController() const { return alertViewController_; }

    // Whether this process has started the ambience; tests clear it to see a first start again.
    static bool ambienceStarted();
    static void resetAmbienceStartedForTesting();

private:
    std::shared_ptr<QVIsoWorld> isoWorld_;
    std::shared_ptr<QVIsoNonScalingOverlays> nonScalingOverlays_;
    std::shared_ptr<QVMapFloatingOverlayViewController> mapFloatingOverlay_;
    std::shared_ptr<QVHUDFloatingOverlayViewController> hudFloatingOverlay_;
    std::shared_ptr<QVHUDViewController> hud_;
    std::shared_ptr<QVPlacardViewController> placards_;
    std::vector<std::shared_ptr<const platform::Image>> shieldAtlasKeepAliveTextures_;
    std::shared_ptr<SPQuad> backdrop_;
    std::shared_ptr<QVAlertViewController> alertViewController_;
};
