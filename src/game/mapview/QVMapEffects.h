#pragma once
// Small effects on towns and buildings: the shield over an immune base, the pulsing glow under a
// base armies march on, the target reticle on the hex under attack, the preview of an outpost
// teleported to another hex, the resource icon floating up from a harvesting building, and a
// camera-locked repeating background (not used by any scene).
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "game/mapview/QVMapSprites.h"
#include "game/ui/QVFloatingDialog.h"
#include "mapdata/QVHexMath.h"
#include "kit/QVTimerManager.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPQuad.h"

class QVBuilding;
class QVCamera;
class QVEvent;
class QVTile;
class QVTown;
class XKImageView;

class QVTownShield : public SPImage {
    PLATFORM_CLASS(QVTownShield)
public:
    static constexpr float kOtherAlpha = 0.6f, kZoomedOutAlpha = 0.6f, kZoomedInAlpha = 0.25f, kFadeRate = 0.5f;
    // Null when the shield texture is missing.
    static std::shared_ptr<QVTownShield> initWithTown(const std::shared_ptr<QVTown>& town);
    using SPImage::SPImage;

    void onZoomedOutPastHexGridLevel(QVEvent&) { alphaTarget_ = kZoomedOutAlpha; }
    void onZoomedInPastHexGridLevel(QVEvent&) { alphaTarget_ = kZoomedInAlpha; }
    void onPreRender(QVEvent& event);
    void step(double seconds);
    float alphaTarget() const { return alphaTarget_; }

private:
    float alphaTarget_ = kOtherAlpha;
};

class QVTownAttackGlow : public SPImage {
    PLATFORM_CLASS(QVTownAttackGlow)
public:
    static constexpr float kLow = 0.5f, kHigh = 0.7f, kRate = 2.0f / 17.0f;
    static std::shared_ptr<QVTownAttackGlow> initWithTown(const std::shared_ptr<QVTown>& town);
    using SPImage::SPImage;
    void onPreRender(QVEvent& event);
    void step(double seconds);
    bool isFadingIn() const { return isFadingIn_; }

private:
    bool isFadingIn_ = false;
};

class QVTargetReticle : public SPSprite {
    PLATFORM_CLASS(QVTargetReticle)
public:
    static constexpr float kDim = 0.5f, kBright = 0.8f, kLarge = 0.9f, kSmall = 0.7f;
    static constexpr float kAlphaRate = 3.0f / 17.0f, kScaleRate = 2.0f / 17.0f;
    static std::shared_ptr<QVTargetReticle> init();
    void onPreRender(QVEvent& event);
    void step(double seconds);
    void setReticleScale(float scale);
    float reticleScale() const { return reticleScale_; }
    bool isFadingIn() const { return isFadingIn_; }
    const std::shared_ptr<SPImage>& reticle() const { return reticle_; }
    const std::shared_ptr<SPImage>& center() const { return center_; }

private:
    std::shared_ptr<SPImage> reticle_, center_;
    float reticleScale_ = 1;
    bool isFadingIn_ = false;
};

class QVTeleportOutpostPreview : public QVSprite {
    PLATFORM_CLASS(QVTeleportOutpostPreview)
public:
    static constexpr std::uint32_t kBlockedTint = 0xFF0000;
    static constexpr float kAlpha = 0.75f;
    static std::shared_ptr<QVTeleportOutpostPreview> initWithTile(const std::shared_ptr<QVTile>& tile, const std::shared_ptr<QVTown>& outpost);
    void addPreviewBuilding(const std::shared_ptr<QVBuilding>& building);
    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    const std::shared_ptr<QVTown>& outpost() const { return outpost_; }
    // Whether the building cannot stand on the hex it would land on (shown red).
    bool isBlocked(const QVBuilding& building, const QVTile* destination) const;

private:
    std::shared_ptr<QVTile> tile_;
    std::shared_ptr<QVTown> outpost_;
};

// The floating icon of a harvest: the floating text's rise and fade with harvest timings.
class QVFloatingResourceIcon : public QVFloatingDialog {
    PLATFORM_CLASS(QVFloatingResourceIcon)
public:
    static std::shared_ptr<QVFloatingResourceIcon> create() { return make<QVFloatingResourceIcon>(); }
    static std::shared_ptr<QVFloatingResourceIcon> initWithBuilding(const std::shared_ptr<QVBuilding>& building);
    using QVFloatingDialog::QVFloatingDialog;
    void resetAnim();
    std::shared_ptr<XKImageView> iconImageView;
    std::shared_ptr<XKLabel> signLabel;
    const platform::Rect& originalFrame() const { return originalFrame_; }

private:
    platform::Rect originalFrame_{};
};

// Stands in the map's floating layer over a harvesting building and floats its icon once per
// harvest interval, the first time after a random share of one.
class QVFloatingProxyResourceIcon : public XKView, public QVTimerManagerProtocol {
    PLATFORM_CLASS(QVFloatingProxyResourceIcon)
public:
    static std::shared_ptr<QVFloatingProxyResourceIcon> create() { return make<QVFloatingProxyResourceIcon>(); }
    static std::shared_ptr<QVFloatingProxyResourceIcon> initWithTile(const std::shared_ptr<QVTile>& tile);
    using XKView::XKView;
    ~QVFloatingProxyResourceIcon() override;
    void updateLocation();
    void startAnim();
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;
    const std::shared_ptr<QVFloatingResourceIcon>& resourceIcon() const { return resourceIcon_; }
    const std::shared_ptr<QVTimer>& timer() const { return timer_; }
    // The harvest interval in seconds; none when it is missing or not above 0.
    static std::optional<double> harvestInterval();
    // random() / 2147483647 by default; tests replace it (null restores it).
    static void setRandomFraction(std::function<double()> fraction);

private:
    void startTimer(double seconds);
    std::weak_ptr<QVTile> tile_;
    std::shared_ptr<QVFloatingResourceIcon> resourceIcon_;
    std::shared_ptr<QVTimer> timer_;
};

class QVCameraBackground : public SPSprite {
    PLATFORM_CLASS(QVCameraBackground)
public:
    static constexpr float kMargin = 20.0f;
    // Null when the texture file cannot be loaded (logged).
    static std::shared_ptr<QVCameraBackground> initWithWidth(float screenWidth, float screenHeight, const std::shared_ptr<QVCamera>& camera,
                                                             const std::string& textureFileName);
    void preRender(QVEvent&);
    const std::shared_ptr<SPImage>& image() const { return image_; }

private:
    std::shared_ptr<SPImage> image_;
    float imageWidth_ = 0, imageHeight_ = 0, screenWidth_ = 0, screenHeight_ = 0;
    std::shared_ptr<QVCamera> camera_;
};

// Stretches the image over the world rectangle from a to b (world pixels) with texture coordinates
// that tile the plane from world pixel (0, 0) in steps of the image size.
void qvCoverWorldRect(SPImage& image, QVPointF a, QVPointF b, float imageWidth, float imageHeight);
