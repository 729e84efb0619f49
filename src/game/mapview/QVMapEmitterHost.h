#pragma once
// What the effects need of the map: the game object's camera and the world-map scene's layer that
// keeps its children at screen size.
#include <memory>
#include <optional>

#include "scenegraph/QVEmitter.h"

class QVMapEmitterHost : public QVEmitterHost {
public:
    // Installs a host on the effects' manager (once per game object).
    static void install();

    std::optional<float> cameraZoom() const override;
    std::optional<SPPoint> screenSize() const override;
    SPPoint screenPointOfHex(std::int32_t hexX, std::int32_t hexY) const override;
    std::shared_ptr<SPDisplayObjectContainer> nonScalingOverlays() const override;
};
