#pragma once
// The map's ground: one quad a little larger than the screen, textured with the repeating terrain
// image so that it tiles the world plane from world pixel (0, 0), whatever the camera shows.
#include <memory>

#include "game/mapview/QVIsoContainer.h"
#include "scenegraph/SPLayerCache.h"

class QVEvent;
class SPImage;
class SPTexture;

class QVIsoTerrain : public QVIsoContainer, public SPCacheableLayer {
    PLATFORM_CLASS(QVIsoTerrain)
public:
    static constexpr const char* kTextureFile = "terrainAtlas.pvr.gz";
    // Points the quad reaches beyond every screen edge.
    static constexpr float kMargin = 200.0f;

    // Loads the terrain file (a missing or broken file is logged and the ground stays empty).
    static std::shared_ptr<QVIsoTerrain> initWithWidth(float width, float height);
    // The same over a given texture (tests, other scenes).
    static std::shared_ptr<QVIsoTerrain> initWithTexture(std::shared_ptr<SPTexture> texture, float width, float height);

    void preRender(QVEvent&) { update(); }
    // Re-covers the screen from the camera.
    void update();
    // The ground is the same wherever it is drawn: nothing to report; a tile is covered while drawn.
    void collectChanges(std::vector<SPRectangle>&, std::vector<SPRectangle>&) override {}
    void willDrawArea(const SPRectangle& area) override;
    void didDrawArea() override { update(); }

    const std::shared_ptr<SPImage>& image() const { return image_; }
    float imageWidth() const { return imageWidth_; }
    float imageHeight() const { return imageHeight_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }

private:
    std::shared_ptr<SPImage> image_;
    float imageWidth_ = 0, imageHeight_ = 0, screenWidth_ = 0, screenHeight_ = 0;
};
