/*
 * Builds the small things drawn over the map: town shields, attack glows, the target reticle, the
 * teleport preview, harvest icons and a repeating background. Factories load and place the
 * pictures. The player's own shield, the glow, the reticle and the background then listen for the
 * pre-render event; the first three pass its seconds to step(), which moves alpha by rate times
 * time, while the background fits itself to the camera again. Harvest icons run on timers instead,
 * where a proxy view restarts its icon after each interval.
 */
#include "game/mapview/QVMapEffects.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/mapview/QVMapMarkers.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVTown.h"
#include "game/records/QVResourceTypes.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPTexture.h"

namespace {
void describeResourceIcon(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVFloatingResourceIcon, iconImageView);
    XK_PROPERTY(i, QVFloatingResourceIcon, signLabel);
}

// An event of another type, or a time that is negative, infinite or not a number, counts as 0
// seconds, so the fades stand still for that frame instead of jumping.
double frameSeconds(QVEvent& event) {
    auto* e = dynamic_cast<QVMsgPreRenderEvent*>(&event);
    const double s = e ? e->seconds() : 0;
    return std::isfinite(s) && s > 0 ? s : 0;
}

bool zoomedOut() {
    const auto& test = QVMapLayerContext::current().isZoomedOutPastInteractableLevel;
    return test && test();
}
}  // namespace

PLATFORM_CLASS_IMPL(QVTownShield, SPImage)
PLATFORM_CLASS_IMPL(QVTownAttackGlow, SPImage)
PLATFORM_CLASS_IMPL(QVTargetReticle, SPSprite)
PLATFORM_CLASS_IMPL(QVTeleportOutpostPreview, QVSprite)
PLATFORM_CLASS_IMPL_WITH(QVFloatingResourceIcon, QVFloatingDialog, describeResourceIcon)
PLATFORM_CLASS_IMPL(QVFloatingProxyResourceIcon, XKView)
PLATFORM_CLASS_IMPL(QVCameraBackground, SPSprite)

// --- shield ------------------------------------------------------------------------------------------

std::shared_ptr<QVTownShield> QVTownShield::initWithTown(const std::shared_ptr<QVTown>& town) {
    if (!town) return nullptr;
    const char* name = town->isActivePlayer() ? "shield_player_2" : town->isAllyPlayer() ? "shield_ally_2" : "shield_enemy_2";
    auto t = qvMapTexture(name);
    if (!t) return nullptr;
    auto s = std::make_shared<QVTownShield>(t);
    s->setPivotX(s->width() / 2);
    s->setPivotY(s->height() / 2);
    s->setX(50);
    const std::int32_t radius = town->radius();
    const float y = radius == 2 ? -20.0f : radius == 1 ? 0.0f : 10.0f;
    const float scale = radius == 2 ? 1.163f : radius == 1 ? 0.698f : 0.333f;
    s->setY(y);
    s->setScaleX(scale);
    s->setScaleY(scale);
    if (town->isActivePlayer()) {
        // Only the own shield dims while the map shows the hex grid.
        auto& bus = QVBroadcaster::sharedInstance();
        bus.addEventListener(&QVTownShield::onZoomedOutPastHexGridLevel, s, "qvMsgZoomedOutPastHexGridLevel");
        bus.addEventListener(&QVTownShield::onZoomedInPastHexGridLevel, s, "qvMsgZoomedInPastHexGridLevel");
        bus.addEventListener(&QVTownShield::onPreRender, s, QVMsgPreRenderEvent::kType);
        // Takes the present zoom level at creation, since the listeners above act only on later
        // events. The setAlpha below then starts at the target without a fade.
        s->alphaTarget_ = zoomedOut() ? kZoomedOutAlpha : kZoomedInAlpha;
    }
    s->setAlpha(s->alphaTarget_);
    return s;
}

void QVTownShield::onPreRender(QVEvent& event) { step(frameSeconds(event)); }

// Moves towards the target and stops on it: from 0.95 with a target of 1 and a move of 0.1, min
// gives 1, not 1.05. Once alpha equals the target nothing is set.
void QVTownShield::step(double seconds) {
    const float a = alpha(), move = kFadeRate * static_cast<float>(seconds);
    if (a < alphaTarget_) setAlpha(std::min(a + move, alphaTarget_));
    else if (a > alphaTarget_) setAlpha(std::max(a - move, alphaTarget_));
}

// --- attack glow -------------------------------------------------------------------------------------

std::shared_ptr<QVTownAttackGlow> QVTownAttackGlow::initWithTown(const std::shared_ptr<QVTown>& town) {
    if (!town) return nullptr;
    const std::int32_t radius = town->radius();
    auto t = qvMapTexture("town_attack_" + std::to_string(radius));
    if (!t) return nullptr;
    auto g = std::make_shared<QVTownAttackGlow>(t);
    // Dividing by 2.0 keeps the half column of odd rows. A town at (4, 2) gives cx = (4 + 1 - 0.5)
    // * 100 = 450 and cy = (1.732 - 0.577) * 50, about 57.7.
    const double cx = (town->hexX() + town->hexY() / 2.0 - 0.5) * 100.0;
    const double cy = (town->hexY() * 0.8660254037844386 - 0.5773502691896258) * 50.0;
    const bool positive = radius > 0;
    const double s = positive ? 2.32 : 2.5;
    g->setScaleX(static_cast<float>(s));
    g->setScaleY(static_cast<float>(s));
    // Subtracting half the scaled texture size centres the picture, and the constants then shift
    // it: for radius 1, a texture 200 wide and cx 450, x is 450 - 232 + 48 = 266.
    g->setX(static_cast<float>(cx - s * t->width() / 2 + (positive ? 48 : 50)));
    g->setY(static_cast<float>(cy - s * t->height() / 2 + (positive ? 26 : 30)));
    g->setAlpha(kLow);
    QVBroadcaster::sharedInstance().addEventListener(&QVTownAttackGlow::onPreRender, g, QVMsgPreRenderEvent::kType);
    return g;
}

void QVTownAttackGlow::onPreRender(QVEvent& event) { step(frameSeconds(event)); }

// Swings alpha between kLow and kHigh. A step past a limit is cut to it and turns the direction,
// so a long frame loses the excess rather than leaving the range.
void QVTownAttackGlow::step(double seconds) {
    const float move = kRate * static_cast<float>(seconds);
    if (isFadingIn_) {
        const float a = alpha() + move;
        if (a >= kHigh) setAlpha(kHigh), isFadingIn_ = false;
        else setAlpha(a);
    } else {
        const float a = alpha() - move;
        if (a <= kLow) setAlpha(kLow), isFadingIn_ = true;
        else setAlpha(a);
    }
}

// --- target reticle ----------------------------------------------------------------------------------

std::shared_ptr<QVTargetReticle> QVTargetReticle::init() {
    auto r = std::make_shared<QVTargetReticle>();
    auto ring = qvMapTexture("target_reticle");
    auto centre = qvMapTexture("target_center");
    if (ring) {
        r->reticle_ = SPImage::create(ring);
        r->addChild(r->reticle_);
    }
    if (centre) {
        r->center_ = SPImage::create(centre);
        if (ring) {
            r->center_->setX((ring->width() - centre->width()) / 2);
            r->center_->setY((ring->height() - centre->height()) / 2);
        }
        r->addChild(r->center_);
    }
    if (ring) {
        // The pivot uses the ring's full size, so the reticle's middle stays put while
        // setReticleScale() resizes the ring alone.
        r->setPivotX(ring->width() / 2);
        r->setPivotY(ring->height() / 2);
    }
    r->setX(50);
    r->setY(28.8675f);
    r->setAlpha(kDim);
    r->setReticleScale(kLarge);
    QVBroadcaster::sharedInstance().addEventListener(&QVTargetReticle::onPreRender, r, QVMsgPreRenderEvent::kType);
    return r;
}

// Scales the ring around its own middle by moving its corner: at width 100 and scale 1.5, x is
// (100 - 150) / 2 = -25, so the middle stays at 50. Without a ring only the number is kept.
void QVTargetReticle::setReticleScale(float s) {
    reticleScale_ = s;
    if (!reticle_) return;
    const float w = reticle_->texture()->width(), h = reticle_->texture()->height();
    reticle_->setScaleX(s);
    reticle_->setScaleY(s);
    reticle_->setX((w - s * w) / 2);
    reticle_->setY((h - s * h) / 2);
}

void QVTargetReticle::onPreRender(QVEvent& event) { step(frameSeconds(event)); }

// The ring shrinks as the reticle brightens and grows as it dims. Alpha alone decides when to
// turn; at that moment the scale is set to its end value, so rounding and uneven frame times
// cannot add up over many cycles.
void QVTargetReticle::step(double seconds) {
    const float t = static_cast<float>(seconds);
    if (isFadingIn_) {
        const float a = alpha() + kAlphaRate * t;
        if (a >= kBright) {
            setAlpha(kBright), setReticleScale(kSmall), isFadingIn_ = false;
        } else {
            setAlpha(a), setReticleScale(reticleScale_ - kScaleRate * t);
        }
    } else {
        const float a = alpha() - kAlphaRate * t;
        if (a <= kDim) {
            setAlpha(kDim), setReticleScale(kLarge), isFadingIn_ = true;
        } else {
            setAlpha(a), setReticleScale(reticleScale_ + kScaleRate * t);
        }
    }
}

// --- teleport preview --------------------------------------------------------------------------------

std::shared_ptr<QVTeleportOutpostPreview> QVTeleportOutpostPreview::initWithTile(const std::shared_ptr<QVTile>& tile,
                                                                                   const std::shared_ptr<QVTown>& outpost) {
    auto p = std::make_shared<QVTeleportOutpostPreview>();
    p->listenForStage();
    p->tile_ = tile;
    p->outpost_ = outpost;
    if (!tile || !outpost) return p;
    auto buildings = outpost->buildings();
    // Rows further down come later, so they are drawn on top.
    std::stable_sort(buildings.begin(), buildings.end(), [](const auto& a, const auto& b) {
        // Four columns weigh as much as one row: (4, 0) and (0, 1) both give 2, and the stable
        // sort then keeps their order from the outpost's list.
        return 0.5 * a->hexX() + 2.0 * a->hexY() < 0.5 * b->hexX() + 2.0 * b->hexY();
    });
    for (const auto& b : buildings)
        if (b) p->addPreviewBuilding(b);
    return p;
}

// Decides whether the preview tints a building. A resource on the hex must be the one the building
// harvests, so a building that harvests nothing is blocked there. A hex held by the outpost itself
// does not count as taken, which matters for short moves that overlap its present place.
bool QVTeleportOutpostPreview::isBlocked(const QVBuilding& building, const QVTile* destination) const {
    const QVResourceType harvested = building.resourceHarvested();
    const QVResourceType resource = destination ? destination->resource().type : QVResourceType::None;
    if (resource != QVResourceType::None && resource != harvested) return true;
    if (!destination || !destination->isInsideBounds()) return true;
    const auto town = destination->town();
    if (town && town != outpost_) return true;
    if (!qv_is_buildable_terrain(destination->terrain())) return true;
    return qvIsLimitedResource(harvested) && resource != harvested;
}

void QVTeleportOutpostPreview::addPreviewBuilding(const std::shared_ptr<QVBuilding>& building) {
    if (!building || !tile_ || !outpost_) return;
    // Shifts the building by the outpost's move: from (10, 4) to (13, 2) is (3, -2), so a building
    // at (11, 5) is shown at (14, 3).
    const std::int32_t dx = tile_->hexX() - outpost_->hexX(), dy = tile_->hexY() - outpost_->hexY();
    const std::int32_t x = building->hexX() + dx, y = building->hexY() + dy;
    const auto& tileAt = QVIsoWorldHost::current().tileAtHex;
    const auto destination = tileAt ? tileAt(x, y) : nullptr;
    const auto definition = building->definition();
    const bool onOwnPatch = destination && destination->resource().type != QVResourceType::None && destination->resource().type == building->resourceHarvested();
    std::string key;
    if (definition) {
        using D = QVBuildingStaticObject;
        auto pick = [&](const std::string D::*withPatch, const std::string D::*plain) {
            return onOwnPatch && !((*definition).*withPatch).empty() ? (*definition).*withPatch : (*definition).*plain;
        };
        if (building->isConstructing()) key = pick(&D::constructionBaseCacheKeyWithPatch, &D::constructionBaseCacheKey);
        else if (building->destroyed()) key = pick(&D::destroyedBaseCacheKeyWithPatch, &D::destroyedBaseCacheKey);
        else key = pick(&D::baseCacheKeyWithPatch, &D::baseCacheKey);
    }
    auto t = key.empty() ? nullptr : qvMapTexture(key);
    if (!t) {
        platform::logWarning("Teleport preview: no image for building type %d", building->buildingType());
        return;
    }
    auto image = SPImage::create(t);
    const QVCameraPoint at = qvHexCenterWorld(x, y), centre = qvHexCenterWorld(tile_->hexX(), tile_->hexY());
    // The preview's origin is the centre of the target hex. An image 100 by 120 on that hex gets x
    // = -50 and y = -120 + 28.87 = -91.13, which puts its lower edge 28.87 below the centre.
    image->setX(at.x - centre.x - image->width() / 2);
    image->setY(at.y - centre.y - image->height() + 28.86751345948129f);
    if (isBlocked(*building, destination.get())) image->setColor(kBlockedTint);
    image->setAlpha(kAlpha);
    addChild(image);
}

// --- floating resource icon --------------------------------------------------------------------------

namespace {
float harvestProperty(const platform::Value QVSharedGameProperties::*member, float fallback = 0) {
    auto props = QVSharedGameProperties::current();
    return props ? static_cast<float>(((*props).*member).doubleValue(fallback)) : fallback;
}
std::function<double()>& randomFraction() {
    static std::function<double()> f;
    return f;
}
}  // namespace

std::shared_ptr<QVFloatingResourceIcon> QVFloatingResourceIcon::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    auto icon = make<QVFloatingResourceIcon>();
    icon->setUserInteractionEnabled(false);
    icon->applyString("Floating Resource Icon");
    // The views come as configuration keys, not as subviews.
    for (const std::shared_ptr<XKView>& v : {std::static_pointer_cast<XKView>(icon->iconImageView), std::static_pointer_cast<XKView>(icon->signLabel)})
        if (v && !v->superview()) icon->addSubview(v);
    icon->setTimings(harvestProperty(&QVSharedGameProperties::resourceHarvestFloatingTextRiseRate),
                     harvestProperty(&QVSharedGameProperties::resourceHarvestFloatingTextFadeStartTime),
                     harvestProperty(&QVSharedGameProperties::resourceHarvestFloatingTextFadeTime),
                     harvestProperty(&QVSharedGameProperties::resourceHarvestFloatingTextScaleTime),
                     harvestProperty(&QVSharedGameProperties::resourceHarvestFloatingTextStartScale, 1));
    if (icon->iconImageView) {
        if (building) icon->iconImageView->setImage(QVResourceTypes::floatyResourceIconImage(building->resourceHarvested()));
        // Halves the image view around its centre: a frame of 40 by 40 at (0, 0) becomes 20 by 20
        // at (10, 10).
        const platform::Rect f = icon->iconImageView->frame();
        icon->iconImageView->setFrame({f.x + f.width / 4, f.y + f.height / 4, f.width / 2, f.height / 2});
    }
    icon->originalFrame_ = icon->frame();
    return icon;
}

void QVFloatingResourceIcon::resetAnim() { setFrame(originalFrame_); }

std::optional<double> QVFloatingProxyResourceIcon::harvestInterval() {
    auto props = QVSharedGameProperties::current();
    const double interval = props ? props->resourceHarvestInterval.doubleValue(0) : 0;
    // Written as a negated test so that a value that is not a number fails too. Callers take
    // nullopt to mean that no timer is started.
    if (!(interval > 0) || !std::isfinite(interval)) return std::nullopt;
    return interval;
}

void QVFloatingProxyResourceIcon::setRandomFraction(std::function<double()> fraction) { randomFraction() = std::move(fraction); }

std::shared_ptr<QVFloatingProxyResourceIcon> QVFloatingProxyResourceIcon::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto p = make<QVFloatingProxyResourceIcon>();
    p->setUserInteractionEnabled(false);
    p->setHidden(true);
    p->tile_ = tile;
    p->resourceIcon_ = QVFloatingResourceIcon::initWithBuilding(tile ? tile->building() : nullptr);
    p->addSubview(p->resourceIcon_);
    const platform::Rect f = p->resourceIcon_->frame();
    p->setFrame({0, 0, f.width, f.height});
    if (const auto interval = harvestInterval()) {
        // A random share of the interval as the first delay keeps icons made together from
        // floating in step: 0.25 of 8 seconds starts after 2, and later floats follow 8 seconds
        // apart. random() goes up to 2147483647, so the fraction runs from 0 to 1.
        const double fraction = randomFraction() ? randomFraction()() : static_cast<double>(random()) / 2147483647.0;
        p->startTimer(fraction * *interval);
    } else {
        // A zero interval would start a new timer every frame.
        platform::logWarning("Resource icon: harvest interval is not above 0; no harvest icons float");
    }
    return p;
}

QVFloatingProxyResourceIcon::~QVFloatingProxyResourceIcon() {
    if (auto timers = QVTimerManager::timerManager(); timers && timer_) timers->cancelTimerEvent(timer_);
}

void QVFloatingProxyResourceIcon::startTimer(double seconds) {
    auto timers = QVTimerManager::timerManager();
    if (!timers) return;
    std::shared_ptr<QVTimerManagerProtocol> self = sharedAs<QVFloatingProxyResourceIcon>();
    timer_ = timers->addEventByTimeInterval(seconds, self);
}

void QVFloatingProxyResourceIcon::timerEventDidComplete(const std::shared_ptr<QVTimer>&) {
    // A timer serves one float, so the next is started here with the interval read afresh. If that
    // is no longer usable, this float still plays and none follows.
    if (const auto interval = harvestInterval()) startTimer(*interval);
    else timer_.reset();
    startAnim();
}

void QVFloatingProxyResourceIcon::startAnim() {
    setHidden(false);
    resourceIcon_->resetAnim();
    resourceIcon_->startAnim();
}

void QVFloatingProxyResourceIcon::updateLocation() {
    const auto tile = tile_.lock();
    if (!tile) return;
    // One row up also moves half a column, 50 pixels, to the left; adding 50 brings the point back
    // above the tile. For (4, 2) the column is 4 + 1 = 5, for (4, 1) it is 4.5.
    QVCameraPoint world = qvHexCenterWorld(tile->hexX(), tile->hexY() - 1);
    world.x += 50;
    const QVCameraPoint screen = qvMapWorldToScreen(world);
    const platform::Rect f = frame();
    // The 30 is taken off after the change to screen units, so it does not scale with the zoom. A
    // 40 by 40 view at screen point (200, 100) gets its corner at (150, 120).
    setFrameDirect({screen.x - 30 - f.width / 2, screen.y + f.height / 2, f.width, f.height});
}

// --- camera background -------------------------------------------------------------------------------

void qvCoverWorldRect(SPImage& image, QVPointF a, QVPointF b, float imageWidth, float imageHeight) {
    // Stretches one image over the world rectangle from a to b and repeats the texture inside it.
    // Because the texture coordinates come from world positions, the pattern stays fixed to the
    // map while the rectangle follows the camera. Both image sizes must be above 0.
    image.setX(a.x);
    image.setY(a.y);
    image.setScaleX((b.x - a.x) / imageWidth);
    image.setScaleY((b.y - a.y) / imageHeight);
    // Relative to the period the corner falls in, so the numbers stay small.
    const float fx = std::floor(a.x / imageWidth), fy = std::floor(a.y / imageHeight);
    // With a.x = 250, b.x = 650 and a width of 100, fx is 2, u0 is 0.5 and u1 is 4.5: four repeats
    // across. Left of the origin floor still works, as -30 gives fx = -1 and u0 = 0.7.
    const float u0 = a.x / imageWidth - fx, v0 = a.y / imageHeight - fy;
    const float u1 = b.x / imageWidth - fx, v1 = b.y / imageHeight - fy;
    image.setTexCoords({u0, v0}, 0);
    image.setTexCoords({u1, v0}, 1);
    image.setTexCoords({u0, v1}, 2);
    image.setTexCoords({u1, v1}, 3);
}

std::shared_ptr<QVCameraBackground> QVCameraBackground::initWithWidth(float screenWidth, float screenHeight,
                                                                      const std::shared_ptr<QVCamera>& camera,
                                                                      const std::string& textureFileName) {
    std::shared_ptr<SPTexture> t;
    try {
        t = SPTexture::textureWithContentsOfFile(textureFileName);
    } catch (const SPException& e) {
        platform::logError("Could not load the background %s: %s", textureFileName.c_str(), e.what());
    }
    // A failed load and an empty texture both end in null; the sizes are divisors in
    // qvCoverWorldRect().
    if (!t || !(t->width() > 0) || !(t->height() > 0)) return nullptr;
    t->setRepeat(true);
    auto b = std::make_shared<QVCameraBackground>();
    b->screenWidth_ = screenWidth, b->screenHeight_ = screenHeight;
    // Read before the texture is moved into the image below, which may leave t empty.
    b->imageWidth_ = t->width(), b->imageHeight_ = t->height();
    b->camera_ = camera;
    b->image_ = SPImage::create(std::move(t));
    b->addChild(b->image_);
    QVBroadcaster::sharedInstance().addEventListener(&QVCameraBackground::preRender, b, QVMsgPreRenderEvent::kType);
    return b;
}

void QVCameraBackground::preRender(QVEvent&) {
    if (!camera_ || !image_) return;
    const QVCameraPoint a = camera_->screenToWorldPos({-kMargin, -kMargin});
    const QVCameraPoint b = camera_->screenToWorldPos({screenWidth_ + kMargin, screenHeight_ + kMargin});
    qvCoverWorldRect(*image_, {a.x, a.y}, {b.x, b.y}, imageWidth_, imageHeight_);
}
