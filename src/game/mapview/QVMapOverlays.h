#pragma once
// Fills the per-hex overlay factory and the marker maker with the real placards, markers and
// effects, placed in the layers of one world-map scene. A new scene installs its own layers.
#include <memory>

class QVIsoNonScalingOverlays;
class QVIsoWorld;
class QVPlacardViewController;
namespace platform::ui {
class View;
}

struct QVMapOverlayLayers {
    // The placards' controller; the world-space map (shields, reticles and the glow layer); the
    // screen-size layer (markers, standing emblems); the map's floating overlay (harvest icons).
    std::shared_ptr<QVPlacardViewController> placards;
    std::shared_ptr<QVIsoWorld> world;
    std::shared_ptr<QVIsoNonScalingOverlays> nonScaling;
    std::shared_ptr<platform::ui::View> floatingOverlay;
};

// Registers the placard classes (and the game's UI classes their layouts name); once.
void qvRegisterMapOverlayClasses();

// Held weakly: the overlays go with the scene. Also tells the screen-size layer of armies the
// local player gains from now on.
void qvInstallMapOverlays(const QVMapOverlayLayers& layers);
