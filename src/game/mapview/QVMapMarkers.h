#pragma once
// Armies on the move, drawn in the screen-size overlay layer: a marker slides along the straight
// route between two hexes and trails an arrow band over the rest of the way. The band is one GL
// draw of two triangles with a repeating texture, scrolled over time. A standing emblem marks an
// occupied base.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "game/map/QVCamera.h"
#include "game/mapview/QVMapSprites.h"
#include "game/model/QVArmy.h"
#include "game/model/QVIncomingArmy.h"
#include "platform/Color.h"
#include "scenegraph/SPDisplayObject.h"

class QVEvent;
class QVTown;
class QVUnit;
class SPEnterFrameEvent;
class SPImage;
class SPTexture;
class SPTouchEvent;

// Screen points of the map camera (the map view's host camera, else the game's).
QVCameraPoint qvMapWorldToScreen(QVCameraPoint world);
QVCameraPoint qvMapScreenToWorld(QVCameraPoint screen);
// A hex centre in world pixels: ((x + y/2) × 100, y × √3/2 × 50).
QVCameraPoint qvHexCenterWorld(std::int32_t x, std::int32_t y);
inline QVCameraPoint qvHexCenterScreen(std::int32_t x, std::int32_t y) { return qvMapWorldToScreen(qvHexCenterWorld(x, y)); }
// A texture by name through the map layers' context (the media facade unless a test replaces it).
std::shared_ptr<SPTexture> qvMapTexture(const std::string& name);
// 0xRRGGBB of a colour.
std::uint32_t qvWebColor(const platform::Color& color);

class QVLine : public SPDisplayObject {
    PLATFORM_CLASS(QVLine)
public:
    static constexpr const char* kTextureName = "armyTravelArrow";
    // Screen points of route per arrow repeat, scroll speed in repeats per second, band alpha.
    static constexpr std::int32_t kRepeatLength = 17;
    static constexpr float kScrollSpeed = 0.7f, kAlpha = 0.7f, kHalfWidth = 3.0f;

    static std::shared_ptr<QVLine> create();

    void setColor(const platform::Color& color) { color_ = qvWebColor(color); }
    std::uint32_t color() const { return color_; }
    void setStartPoint(float x, float y);
    void setEndPoint(float x, float y, float percentage);
    void calculatePerpendicularVector(float ex, float ey, float percentage);
    // Forgets the perpendicular; the next end point computes it again.
    void recalculate() { perpendicular_ = {0, 0}; }
    void setUVStart(float u);
    void setUVEnd(float u);
    void updateTotalDistance(std::int32_t distance);
    void updatePercentage(float percentage);
    void updateWithEndPoint(float ex, float ey, std::int32_t distance, float percentage);
    void onEnterFrame(SPEnterFrameEvent& event);
    void advance(double seconds);

    void render(SPRenderSupport& support) override;
    // The band never counts for bounds or hit tests.
    SPRectangle boundsInSpace(const SPDisplayObject* target) const override;

    const std::array<float, 12>& vertexCoords() const { return vertexCoords_; }
    const std::array<float, 12>& textureCoords() const { return textureCoords_; }
    std::array<float, 2> perpendicularVector() const { return perpendicular_; }
    std::int32_t totalDistance() const { return totalDistance_; }
    std::int32_t numLoops() const { return numLoops_; }
    float startUV() const { return startUV_; }
    float animationOffset() const { return animationOffset_; }
    const std::shared_ptr<SPTexture>& texture() const { return texture_; }

private:
    std::array<float, 12> vertexCoords_{};
    std::array<float, 12> textureCoords_{0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
    std::array<float, 2> perpendicular_{0, 0};
    std::int32_t totalDistance_ = 0, numLoops_ = 0;
    float startUV_ = 0, animationOffset_ = 0;
    std::uint32_t color_ = 0xffffff;
    std::shared_ptr<SPTexture> texture_;
};

// A one-point line with a colour per end. Nothing in the game makes one.
class QVSimpleLine : public SPDisplayObject {
    PLATFORM_CLASS(QVSimpleLine)
public:
    static std::shared_ptr<QVSimpleLine> create() { return platform::makeObject<QVSimpleLine>(); }
    SPPoint start, end;
    std::uint32_t color() const { return vertexColors_[0]; }
    void setColor(std::uint32_t color) { vertexColors_ = {color, color}; }
    // Raises "IndexOutOfBounds" for a vertex other than 0 or 1.
    void setColor(std::uint32_t color, int vertex);
    std::uint32_t colorOfVertex(int vertex) const;
    void render(SPRenderSupport& support) override;

private:
    std::array<std::uint32_t, 2> vertexColors_{0, 0};
};

// The marker of one of the player's deployed armies.
class QVIsoArmy : public QVSprite, public QVArmyDelegate {
    PLATFORM_CLASS(QVIsoArmy)
public:
    static std::shared_ptr<QVIsoArmy> initWithArmy(const std::shared_ptr<QVArmyCommon>& army);

    void update(QVEvent& event);
    // The share of the march done, from the army's times; 1 for a march without a duration.
    float percentDone() const;
    // Shown while under way to a target hex its record names.
    bool hasMarch() const;
    void updateWithPercent(float p);
    void updateLineWithPercent(float p);
    static std::int32_t totalTravelDistanceFrom(std::int32_t ox, std::int32_t oy, std::int32_t tx, std::int32_t ty);
    void onTouch(SPTouchEvent& event);

    void armyChanged(const std::shared_ptr<QVArmyCommon>& army) override;
    void armyDeleted(const std::shared_ptr<QVArmyCommon>& army) override;

    const std::shared_ptr<QVArmyCommon>& army() const { return army_; }
    const std::shared_ptr<QVLine>& line() const { return line_; }
    const std::shared_ptr<SPImage>& emblem() const { return emblem_; }
    static platform::Color getLineColor();
    std::shared_ptr<SPImage> getEmblemImage() const;

private:
    // Origin and target hexes, the target being home for a redirected army.
    QVHexCoord originHex() const;
    QVHexCoord targetHex() const;
    bool comingHome() const;

    std::shared_ptr<QVArmyCommon> army_;
    std::shared_ptr<QVLine> line_;
    std::shared_ptr<SPImage> emblem_;
};

// The marker of an army marching on one of the player's towns.
class QVIsoIncomingArmy : public QVSprite, public QVIncomingArmyDelegate {
    PLATFORM_CLASS(QVIsoIncomingArmy)
public:
    static std::shared_ptr<QVIsoIncomingArmy> initWithArmy(const std::shared_ptr<QVIncomingArmy>& army);
    void initVisuals();

    void update(QVEvent& event);
    // Hidden (and p = 1) once arrived or when the march has no duration.
    float percentDone(bool& arrived) const;
    void updateWithPercent(float p);
    void updateLineWithPercent(float p);
    void onTouch(SPTouchEvent& event);

    void incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>& army) override;
    void incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& army) override;

    const std::shared_ptr<QVIncomingArmy>& incomingArmy() const { return incomingArmy_; }
    const std::shared_ptr<QVLine>& line() const { return line_; }
    const std::shared_ptr<SPImage>& emblem() const { return emblem_; }
    platform::Color getLineColor() const;
    void emblemImageWithUnit(const std::shared_ptr<QVUnit>& unit);

private:
    bool hasRoute() const;
    bool visibleFromTotalTime() const;

    std::shared_ptr<QVIncomingArmy> incomingArmy_;
    std::shared_ptr<QVLine> line_;
    std::shared_ptr<SPImage> emblem_;
    std::shared_ptr<QVUnit> primaryUnit_;
    bool listening_ = false;
};

// The tank standing on an occupied base.
class QVIsoStandingArmy : public QVSprite {
    PLATFORM_CLASS(QVIsoStandingArmy)
public:
    static std::shared_ptr<QVIsoStandingArmy> initWithTown(const std::shared_ptr<QVTown>& town);
    void update(QVEvent& event);
    std::shared_ptr<QVTown> town() const { return town_.lock(); }
    const std::shared_ptr<SPImage>& emblem() const { return emblem_; }

private:
    std::weak_ptr<QVTown> town_;
    std::shared_ptr<SPImage> emblem_;
};
