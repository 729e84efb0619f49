#pragma once
// The four per-hex layers of the map drawn by the hex engine, each its own record source over the
// tiles of the map data source: the hex grid (hidden until the player turns it on, fading at the
// interactable zoom level), the loading and out-of-world marks, the ownership glow under towns,
// and the props: resource patches, rocks, trees and buildings with their animations.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/mapview/QVHexRenderer.h"

class QVEvent;
class QVMsgPreRenderEvent;
class QVMsgTilesChangedEvent;
class QVTile;

class QVHexBackgroundRenderer : public QVHexRenderer {
    PLATFORM_CLASS(QVHexBackgroundRenderer)
public:
    static constexpr const char* kVisibleKey = "settings_world_hexes_visible";
    static constexpr double kFadeTime = 0.5;

    static std::shared_ptr<QVHexBackgroundRenderer> initWithWidth(float width, float height);

    void onPreRender(QVMsgPreRenderEvent& event);
    void onZoomedOutPastHexGridLevel(QVEvent&) { fadeOutHexGrid(); }
    void onZoomedInPastHexGridLevel(QVEvent&) { fadeInHexGrid(); }
    void fadeOutHexGrid();
    void fadeInHexGrid();
    // The layer's visibility.
    void enable(bool enabled) { setVisible(enabled); }

    float hexGridAlpha() const { return hexGridAlpha_; }
    void setHexGridAlpha(float a) { hexGridAlpha_ = a; }
    // -1 no fade, 0 fading out, 1 fading in.
    std::int32_t targetHexGridAlpha() const { return targetHexGridAlpha_; }
    void setTargetHexGridAlpha(std::int32_t t) { targetHexGridAlpha_ = t; }
    double hexGridFadeTime() const { return hexGridFadeTime_; }
    void setHexGridFadeTime(double t) { hexGridFadeTime_ = t; }

    void fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) override;

private:
    float hexGridAlpha_ = 1.0f;
    std::int32_t targetHexGridAlpha_ = -1;
    double hexGridFadeTime_ = 0;
    bool initiallyCheckedUserDefaults_ = false;
};

class QVLoadingTilesRenderer : public QVHexRenderer {
    PLATFORM_CLASS(QVLoadingTilesRenderer)
public:
    static std::shared_ptr<QVLoadingTilesRenderer> initWithWidth(float width, float height);
    void onMapSegmentLoaded(QVEvent&) { redraw(); }
    void fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) override;
};

class QVGlowTileRenderer : public QVHexRenderer {
    PLATFORM_CLASS(QVGlowTileRenderer)
public:
    static std::shared_ptr<QVGlowTileRenderer> initWithWidth(float width, float height);
    void onMapSegmentLoaded(QVEvent&) { redraw(); }
    void onTownsChanged(QVEvent&) { redraw(); }
    void fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) override;
};

class QVPropRenderer : public QVHexRenderer {
    PLATFORM_CLASS(QVPropRenderer)
public:
    static constexpr const char* kWorldInfoMissing = "world_info_missing";
    static constexpr const char* kWorldInfoMissingAlert = "Error: world info not available.";
    // The twelve ground props, in texture order.
    static const std::vector<std::string>& propTextureNames();

    // The building images come from the static building table as it is now.
    static std::shared_ptr<QVPropRenderer> initWithWidth(float width, float height);

    void onMapSegmentLoaded(QVEvent&) { redraw(); }
    void onRefreshMap(QVEvent&) { redraw(); }
    void onTilesChanged(QVMsgTilesChangedEvent& event);
    static bool coinFlipForHexX(std::int32_t x, std::int32_t y);

    // Adds the image's "%@_Idle" and "%@_Active" animations, when the animation data has them and
    // the list does not yet, to the animation names and the two maps.
    static void registerImage(const std::string& name, std::vector<std::string>& buildingTextureNames,
                              std::vector<std::string>& animationNames, std::map<std::string, std::int32_t>& idleAnimations,
                              std::map<std::string, std::int32_t>& activeAnimations);

    const std::map<std::string, std::int32_t>& cacheKeyToTextureIndexMap() const { return cacheKeyToTextureIndex_; }
    const std::map<std::string, std::int32_t>& idleAnimations() const { return idleAnimations_; }
    const std::map<std::string, std::int32_t>& activeAnimations() const { return activeAnimations_; }

    void fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) override;
    // The record of one tile (already the default record).
    void fillRecord(QVHexTileInfo& info, const QVTile& tile) const;

    // Tests: the once-per-process missing-source report may come again.
    static void resetWorldInfoMissingReportForTesting();

private:
    std::map<std::string, std::int32_t> cacheKeyToTextureIndex_, idleAnimations_, activeAnimations_;
};
