#pragma once
// src/game/mapview: the isometric map's drawing, layers, markers and placards. Above ui.
//
// The map view of the world-map scene: one container of every world-space layer, placed and
// scaled by the camera each frame, and the tap that selects a hex and opens the menu that fits it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "game/map/QVCamera.h"
#include "game/mapview/QVMapSprites.h"
#include "mapdata/QVHexMath.h"

class QVBuildOutpostPlacard;
class QVCameraController;
class QVTeleportOutpostPreview;
class QVTown;
class QVEvent;
class QVTile;
class SPEvent;
class SPTouchEvent;

// What the map view takes from the game: its camera, tiles, the home town, the tutorial's say on
// a tap and the device class. The defaults reach the game object; tests install their own and
// call reset() afterwards.
struct QVIsoWorldHost {
    std::function<std::shared_ptr<QVCamera>()> camera;
    std::function<std::shared_ptr<QVTile>(std::int32_t x, std::int32_t y)> tileAtHex;
    std::function<std::optional<QVHexCoord>()> homeTownHex;
    // False when an active tutorial refuses the hex.
    std::function<bool(std::int32_t x, std::int32_t y)> allowedToTapHex;
    std::function<bool()> isTablet;
    // The device screen's size in points (the tap zoom aims at its centre).
    std::function<QVCameraPoint()> deviceScreenSize;

    static QVIsoWorldHost& current();
    static void reset();
};

class QVIsoWorld : public QVTouchableSprite {
    PLATFORM_CLASS(QVIsoWorld)
public:
    // Layers of the world-space container, bottom to top.
    enum Layer {
        kTerrain,
        kBrushes,
        kShrubs,
        kTownAttackGlow,
        kHexBackground,
        kLoadingTiles,
        kGlowTiles,
        kSelectedTile,
        kProps,
        kHexTiles,
        kTownPreview,
        kLayerCount
    };
    static constexpr const char* kTapSound = "unit_amount_decrement.caf";
    static constexpr const char* kSelectedTexture = "hex_selected";
    static constexpr const char* kTownPreviewTexture = "hex_player";
    // Screen margins within which an empty hex's menu first moves the camera.
    static constexpr float kEdgeMargin = 120, kTopMargin = 60, kTabletBottomMargin = 200;
    static constexpr double kTapZoomDuration = 1.0;
    // Points kept between a town's placard and what covers the top of the screen.
    static constexpr float kTownPlacardGap = 4;

    static std::shared_ptr<QVIsoWorld> initWithWidth(float width, float height);
    ~QVIsoWorld() override;
    // The map last put on the stage, while it lives.
    static std::shared_ptr<QVIsoWorld> onStage();

    void onAddedToStage(SPEvent& event);
    void onPreRender(QVEvent& event);
    void updateWorldSpaceView();
    void onTouch(SPTouchEvent& event);
    void handleTouchesForTapping(const SPTouchEvent& event);
    void onTapX(float x, float y);
    void selectTileAtHexX(std::int32_t x, std::int32_t y);
    void deselectTile();
    std::shared_ptr<QVTile> selectedTile() const;
    std::shared_ptr<QVTile> getTileAtHexX(std::int32_t x, std::int32_t y) const;
    void setSelectedImageVisibility(bool visible);
    // Also shows the outpost placard (the hex's enemy units) over the hex, in the placard layer.
    void showTownPreview(const std::shared_ptr<QVTile>& tile);
    void hideTownPreview();
    void setTownPreviewHexVisibility();
    // The outpost's buildings drawn on the hex it would teleport to, over the whole map; one at a time.
    void showOutpostTeleportPreview(const std::shared_ptr<QVTile>& tile, const std::shared_ptr<QVTown>& outpost);
    void hideOutpostTeleportPreview();
    const std::shared_ptr<QVTeleportOutpostPreview>& outpostPreview() const { return outpostPreview_; }
    // The town preview's placard alone, when it exists.
    void showBuildOutpostPlacard();
    void hideBuildOutpostPlacard();
    void enableHexBackgroundRenderer(bool enable);
    void addTownAttackGlow(const std::shared_ptr<SPDisplayObject>& glow);
    void removeTownAttackGlow(const SPDisplayObject* glow);

    bool isTileSelected() const { return isTileSelected_; }
    QVHexCoord selectedHexCoord() const { return selectedHexCoord_; }
    bool touching() const { return touching_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    const std::shared_ptr<SPSprite>& worldSpaceView() const { return worldSpaceView_; }
    const std::shared_ptr<SPDisplayObject>& layer(Layer which) const { return layers_[which]; }
    const std::shared_ptr<SPDisplayObject>& selectedTileImage() const { return selectedTileImage_; }
    const std::shared_ptr<SPSprite>& townPreviewSprite() const { return townPreviewSprite_; }
    const std::shared_ptr<SPSprite>& townAttackGlowLayer() const { return townAttackGlowLayer_; }
    const std::shared_ptr<QVCameraController>& cameraController() const { return cameraController_; }
    // Made by the first town preview; null before.
    const std::shared_ptr<QVBuildOutpostPlacard>& buildOutpostPlacard() const { return buildOutpostPlacard_; }

    // A view of one of the player's towns keeps the town's placard clear of what covers the top of
    // the screen: on a short screen the placard of a large base, rows above its centre, would start
    // under the HUD. It holds for the start at the home town and for every jump to a town of the
    // player. Both answers are window points: the top of the placard of the town at a hex once it
    // shows, and the lowest point the HUD covers at the top. The camera moves once, when the
    // placard shows, and not at all once the player has touched the map.
    void setTownPlacardClearance(std::function<std::optional<float>(QVHexCoord town)> placardTop, std::function<float()> coveredTop);
    // The camera has just been put on the town at this hex (its centre), or on no town of the player.
    void keepTownPlacardClear(std::optional<QVHexCoord> town) { placardToClear_ = town; }
    std::optional<QVHexCoord> townPlacardToClear() const { return placardToClear_; }

    // The top-left corner of a hex's box in world pixels.
    static QVCameraPoint hexBoxCorner(std::int32_t x, std::int32_t y);

private:
    void buildLayers();
    void select(std::int32_t x, std::int32_t y);
    void openMenu();
    void clearTownPlacard();

    std::shared_ptr<SPSprite> worldSpaceView_;
    std::array<std::shared_ptr<SPDisplayObject>, kLayerCount> layers_;
    std::shared_ptr<SPDisplayObject> selectedTileImage_;
    std::shared_ptr<SPSprite> townPreviewSprite_;
    std::shared_ptr<SPSprite> townAttackGlowLayer_;
    std::shared_ptr<QVCameraController> cameraController_;
    std::shared_ptr<QVBuildOutpostPlacard> buildOutpostPlacard_;
    std::shared_ptr<QVTeleportOutpostPreview> outpostPreview_;
    bool isTileSelected_ = false;
    QVHexCoord selectedHexCoord_;
    bool touching_ = false;
    bool listeningForTouches_ = false;
    std::optional<QVHexCoord> placardToClear_;
    std::function<std::optional<float>(QVHexCoord)> townPlacardTop_;
    std::function<float()> coveredTop_;
    float screenWidth_ = 0, screenHeight_ = 0;
};

// The world-space layers made by the hex layer engine, terrain and ground detail (null for the map
// view's own). The view size is already divided by the camera's far zoom for the ground detail.
std::shared_ptr<SPDisplayObject> qvMakeMapLayer(QVIsoWorld::Layer layer, float width, float height);
// Adds the map's layers, bottom to top, to their container: those up to `lastGround` in one cached
// group (opaque when the first is a terrain with its image), the one at `props` in another, so
// that panning draws each group once per pixel; the rest as they are.
void qvAddMapLayers(SPSprite& container, const std::vector<std::shared_ptr<SPDisplayObject>>& layers, std::size_t lastGround,
                    std::size_t props);

// Puts the map's camera on a hex (a button's or a report's jump). When the hex belongs to a town of
// the player, that town's placard is kept clear of the HUD as at the start.
void qvJumpCameraToHex(std::int32_t x, std::int32_t y);
