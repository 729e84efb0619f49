#pragma once
// The world-map scene: the map view, the screen-size marker layer above it, and the places of the
// HUD's layers. Under the map lies a plain ground colour. It follows "resize" and starts the
// ambience and theme music once per process.
#include <cstdint>
#include <memory>
#include <vector>

#include "scenegraph/QVMedia.h"
#include "game/shell/QVScene.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPQuad.h"

class QVIsoWorld;
class QVIsoNonScalingOverlays;
class QVOverlayView;
namespace platform {
class Image;
}

class QVAlertViewController;

class QVGameScene : public QVScene {
    PLATFORM_CLASS(QVGameScene)
public:
    static constexpr std::uint32_t kBackdropColor = 0x2e5e2a;
    static constexpr const char* kAmbienceSound = "ambiance.aifc";
    static constexpr const char* kThemeMusic = QVMedia::kThemeMusic;

    static std::shared_ptr<QVGameScene> create() { return std::make_shared<QVGameScene>(); }
    ~QVGameScene() override;
    void initWithWidth(float width, float height, const platform::Value& parameters) override;

    void onResize(SPResizeEvent& event);

    const std::shared_ptr<QVIsoWorld>& isoWorld() const { return isoWorld_; }
    const std::shared_ptr<QVIsoNonScalingOverlays>& nonScalingOverlays() const { return nonScalingOverlays_; }
    const std::shared_ptr<QVOverlayView>& mapFloatingOverlayView() const { return mapFloatingOverlayView_; }
    const std::shared_ptr<SPQuad>& backdrop() const { return backdrop_; }
    // The alert ticker, in the game's alert overlay layer while the scene lives.
    const std::shared_ptr<QVAlertViewController>& alertViewController() const { return alertViewController_; }

    // Whether this process has started the ambience; tests clear it to see a first start again.
    static bool ambienceStarted();
    static void resetAmbienceStartedForTesting();

private:
    std::shared_ptr<QVIsoWorld> isoWorld_;
    std::shared_ptr<QVIsoNonScalingOverlays> nonScalingOverlays_;
    std::shared_ptr<QVOverlayView> mapFloatingOverlayView_;
    std::vector<std::shared_ptr<const platform::Image>> shieldAtlasKeepAliveTextures_;
    std::shared_ptr<SPQuad> backdrop_;
    std::shared_ptr<QVAlertViewController> alertViewController_;
};
