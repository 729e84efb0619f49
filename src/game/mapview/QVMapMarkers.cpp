/*
 * Draws marching, incoming and standing armies on the map, placing the markers in screen
 * coordinates again at each pre-render event so that they follow the camera. A marching marker
 * turns the time left into a progress that reaches 1 on arrival, moves itself between two hex
 * centres, and then stretches a scrolling arrow band from its own position to the destination.
 * That order matters, since the band's end is given relative to the marker. Delegate callbacks
 * from the army refresh the marker when its data changes, and a tap opens the army's menu. A plain
 * two-point line with a colour per end stands apart from these.
 */
#include "game/mapview/QVMapMarkers.h"

#include <GLES/gl.h>

#include <cmath>

#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVColor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SPTouch.h"

PLATFORM_CLASS_IMPL(QVLine, SPDisplayObject)
PLATFORM_CLASS_IMPL(QVSimpleLine, SPDisplayObject)
PLATFORM_CLASS_IMPL(QVIsoArmy, QVSprite)
PLATFORM_CLASS_IMPL(QVIsoIncomingArmy, QVSprite)
PLATFORM_CLASS_IMPL(QVIsoStandingArmy, QVSprite)

namespace {
// The host's camera function may be unset; the null result then sends callers to the fixed
// conversions that need no camera.
std::shared_ptr<QVCamera> mapCamera() {
    const auto& host = QVIsoWorldHost::current();
    return host.camera ? host.camera() : nullptr;
}

// A progress that is not a number would put NaN into the vertices: it counts as arrived.
float clampedProgress(double secondsLeft, double total) {
    // Written as a negation so that a NaN total is caught together with zero and negative ones.
    // With 30 seconds left of 120 the result is 1 - 0.25 = 0.75; an arrival time already passed is
    // held at 1.
    if (!(total > 0)) return 1.0f;
    const double p = 1.0 - secondsLeft / total;
    if (!std::isfinite(p)) return 1.0f;
    return static_cast<float>(p > 1.0 ? 1.0 : p);
}

QVCameraPoint lerp(QVCameraPoint a, QVCameraPoint b, float p) { return {a.x + p * (b.x - a.x), a.y + p * (b.y - a.y)}; }

// Whole pixels, rounded down: 300.9 gives 300. The cap of 1e9 keeps the cast inside the 32-bit
// range, and a distance that is not finite counts as 0.
std::int32_t screenDistance(QVCameraPoint a, QVCameraPoint b) {
    const double d = std::trunc(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
    if (!std::isfinite(d)) return 0;
    return static_cast<std::int32_t>(std::min(std::fabs(d), 1e9));
}

// The hex under a screen point, stored as the army's current hex.
QVHexCoord hexAtScreen(QVCameraPoint screen) {
    const QVCameraPoint w = qvMapScreenToWorld(screen);
    // Undoes the scale of qvHexCenterWorld(), 100 pixels across and 50 down: the centre of hex (2,
    // 1) at (250, 43.3) becomes (2.5, 0.866).
    return qv_world_point_to_hex(w.x / 100.0f, w.y * 0.02f);
}

// The texture of a travel emblem, falling back to the unknown unit's.
std::shared_ptr<SPImage> emblemImage(const std::string& faction, const std::shared_ptr<QVUnit>& unit) {
    // An enemy army without a unit ends up at "emblem_enemy_travel_Unknown". If that texture is
    // missing too the result is null, so callers check before adding the child.
    const std::string prefix = "emblem_" + faction + "_travel_";
    const std::string key = unit ? unit->baseCacheKey() : std::string();
    std::shared_ptr<SPTexture> texture = key.empty() ? nullptr : qvMapTexture(prefix + key);
    if (!texture) texture = qvMapTexture(prefix + "Unknown");
    if (!texture) return nullptr;
    auto image = SPImage::create(texture);
    // With the pivot in the middle, the emblem is centred on the marker's position, which is where
    // the band starts.
    image->setPivotX(image->width() / 2);
    image->setPivotY(image->height() / 2);
    return image;
}

// One finger lifted on the marker opens its menu.
bool isSingleTapEnded(SPTouchEvent& event, const SPDisplayObject* target) {
    const auto all = event.touchesWithTarget(target);
    // Two fingers on the marker, as in a pinch, are not a tap.
    if (all.size() != 1) return false;
    return all.front()->phase() == SPTouchPhaseEnded;
}
}  // namespace

QVCameraPoint qvMapWorldToScreen(QVCameraPoint world) {
    if (auto camera = mapCamera()) return camera->worldToScreenPos(world);
    return qv_world_to_screen(world);
}

QVCameraPoint qvMapScreenToWorld(QVCameraPoint screen) {
    if (auto camera = mapCamera()) return camera->screenToWorldPos(screen);
    return qv_screen_to_world(screen);
}

QVCameraPoint qvHexCenterWorld(std::int32_t x, std::int32_t y) {
    return {static_cast<float>((x + y / 2.0) * 100.0), static_cast<float>(y * 0.8660254037844386 * 50.0)};
}

std::shared_ptr<SPTexture> qvMapTexture(const std::string& name) {
    // The context's function comes first so that an installed replacement also serves the markers;
    // calling it while unset would throw, hence the test.
    const auto& named = QVMapLayerContext::current().textureNamed;
    return named ? named(name) : QVMedia::textureNamed(name);
}

// Packs the colour as 0xRRGGBB and drops alpha. Components are clamped to 0..1 first, so none can
// spill into its neighbour's byte: (1, 0.5, 0) gives 0xFF8000, as 127.5 rounds to 128.
std::uint32_t qvWebColor(const platform::Color& c) {
    auto byte = [](double v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue);
}

// --- band --------------------------------------------------------------------------------------------

std::shared_ptr<QVLine> QVLine::create() {
    auto l = std::make_shared<QVLine>();
    // An atlas region cannot repeat: the arrow is a texture file of its own.
    l->texture_ = qvMapTexture(kTextureName);
    l->addEventListener(&QVLine::onEnterFrame, l, SPEventType::kEnterFrame);
    return l;
}

// The band is two triangles, vertices 0-1-2 and 3-4-5. Vertices 0, 2 and 5 lie at the start and 1,
// 3 and 4 at the end; 0, 1 and 3 are on the minus side of the perpendicular, the others on the
// plus side. The texture coordinates below follow the same layout.
void QVLine::setStartPoint(float x, float y) {
    for (const int v : {0, 2, 5}) {
        const float side = v == 0 ? -1.0f : 1.0f;
        vertexCoords_[v * 2] = x + side * perpendicular_[0];
        vertexCoords_[v * 2 + 1] = y + side * perpendicular_[1];
    }
}

void QVLine::setEndPoint(float x, float y, float percentage) {
    // The perpendicular is worked out once and then kept while it is not zero, because the
    // direction to the destination stays the same along a straight route. The start corners depend
    // on it, so they are set here too, at the marker's own origin.
    if (perpendicular_[0] == 0 && perpendicular_[1] == 0) {
        calculatePerpendicularVector(x, y, percentage);
        setStartPoint(0, 0);
    }
    for (const int v : {1, 3, 4}) {
        const float side = v == 4 ? 1.0f : -1.0f;
        vertexCoords_[v * 2] = x + side * perpendicular_[0];
        vertexCoords_[v * 2 + 1] = y + side * perpendicular_[1];
    }
}

// Gets the length of (ex, ey) from the progress instead of a square root: the part of the route
// still ahead is (1 - percentage) * total. For an end at (30, 40), half of a 100 pixel route, r is
// 50 and the result is (-0.8, 0.6) * kHalfWidth. totalDistance_ must be set before.
void QVLine::calculatePerpendicularVector(float ex, float ey, float percentage) {
    float r = (1.0f - percentage) * static_cast<float>(totalDistance_);
    // On arrival nothing is left of the route; 1 avoids a division by zero.
    if (r == 0 || !std::isfinite(r)) r = 1;
    perpendicular_ = {-ey / r * kHalfWidth, ex / r * kHalfWidth};
}

void QVLine::setUVStart(float u) {
    // Both ends subtract the same offset, so the arrows slide along the band without being
    // stretched.
    const float at = u - animationOffset_;
    textureCoords_[0] = at, textureCoords_[1] = 1;
    textureCoords_[4] = at, textureCoords_[5] = 0;
    textureCoords_[10] = at, textureCoords_[11] = 0;
}

void QVLine::setUVEnd(float u) {
    const float at = u - animationOffset_;
    textureCoords_[2] = at, textureCoords_[3] = 1;
    textureCoords_[6] = at, textureCoords_[7] = 1;
    textureCoords_[8] = at, textureCoords_[9] = 0;
}

// Counts how often the arrow repeats along the route. A started repeat counts as a whole one: two
// and a quarter repeat lengths give 3 loops and a startUV_ of 0.25.
void QVLine::updateTotalDistance(std::int32_t distance) {
    totalDistance_ = distance;
    numLoops_ = distance / kRepeatLength;
    const std::int32_t rest = distance % kRepeatLength;
    // A route of whole repeats has no leftover, whatever the previous route had.
    startUV_ = 0;
    if (rest > 0) {
        ++numLoops_;
        startUV_ = static_cast<float>(rest) / kRepeatLength;
    }
    setUVEnd(static_cast<float>(numLoops_));
}

void QVLine::updatePercentage(float percentage) { setUVStart(percentage * (static_cast<float>(numLoops_) - startUV_)); }

// The distance goes first: setEndPoint() may need it for the perpendicular, and updatePercentage()
// reads the loop count derived from it.
void QVLine::updateWithEndPoint(float ex, float ey, std::int32_t distance, float percentage) {
    updateTotalDistance(distance);
    setEndPoint(ex, ey, percentage);
    updatePercentage(percentage);
}

void QVLine::onEnterFrame(SPEnterFrameEvent& event) { advance(event.passedTime()); }

// Moves only the offset; the texture coordinates take it up at the next updateWithEndPoint(). A
// negative or non-finite time is ignored, as a NaN would stay in the offset for good.
void QVLine::advance(double seconds) {
    if (!std::isfinite(seconds) || seconds < 0) return;
    animationOffset_ += static_cast<float>(seconds) * kScrollSpeed;
    // Keeps the fraction, so 0.9 + 0.3 becomes 0.2. The texture repeats, so dropping a whole step
    // cannot be seen, and the value never grows until float precision suffers.
    animationOffset_ -= std::floor(animationOffset_);
}

void QVLine::render(SPRenderSupport& support) {
    if (!texture_) return;
    support.bindTexture(texture_.get());
    // The U coordinates run past 1 on routes longer than one repeat and fall below 0 through the
    // offset; without repeat wrapping the arrow's edge would be smeared over the rest.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    const std::uint32_t c = support.convertColor(color_, kAlpha * alpha());
    const std::array<std::uint32_t, 6> colors{c, c, c, c, c, c};
    // With a buffer bound, the pointers below would be read as offsets into it instead of
    // addresses in memory.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertexCoords_.data());
    glTexCoordPointer(2, GL_FLOAT, 0, textureCoords_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
    glDrawArrays(GL_TRIANGLES, 0, 6);
    support.countDrawCalls();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

// An empty rectangle whatever the band's length, so a size or touch test based on these bounds
// finds no area along the route.
SPRectangle QVLine::boundsInSpace(const SPDisplayObject*) const { return SPRectangle{0, 0, 0, 0}; }

// --- simple line -------------------------------------------------------------------------------------

void QVSimpleLine::setColor(std::uint32_t color, int vertex) {
    if (vertex < 0 || vertex > 1) SPException::raise("IndexOutOfBounds", "invalid vertex id");
    vertexColors_[static_cast<std::size_t>(vertex)] = color;
}

std::uint32_t QVSimpleLine::colorOfVertex(int vertex) const {
    if (vertex < 0 || vertex > 1) SPException::raise("IndexOutOfBounds", "invalid vertex id");
    return vertexColors_[static_cast<std::size_t>(vertex)];
}

void QVSimpleLine::render(SPRenderSupport& support) {
    // Unbinds the texture, since the line supplies colours but no texture coordinates.
    support.bindTexture(nullptr);
    const std::array<float, 4> vertices{start.x, start.y, end.x, end.y};
    const std::array<std::uint32_t, 2> colors{support.convertColor(vertexColors_[0], alpha()),
                                              support.convertColor(vertexColors_[1], alpha())};
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    glVertexPointer(2, GL_FLOAT, 0, vertices.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, 0, colors.data());
    glDrawArrays(GL_LINES, 0, 2);
    support.countDrawCalls();
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
}

// --- own army ----------------------------------------------------------------------------------------

std::shared_ptr<QVIsoArmy> QVIsoArmy::initWithArmy(const std::shared_ptr<QVArmyCommon>& army) {
    auto m = std::make_shared<QVIsoArmy>();
    m->listenForStage();
    m->army_ = army;
    if (army) army->addDelegate(m);
    QVBroadcaster::sharedInstance().addEventListener(&QVIsoArmy::update, m, QVMsgPreRenderEvent::kType);
    m->addEventListener(&QVIsoArmy::onTouch, m, SPEventType::kTouch);
    m->setVisible(m->hasMarch());
    // Added before the emblem, so the emblem is drawn on top of the band.
    m->line_ = QVLine::create();
    m->line_->setColor(getLineColor());
    m->addChild(m->line_);
    m->emblem_ = m->getEmblemImage();
    if (m->emblem_) m->addChild(m->emblem_);
    return m;
}

platform::Color QVIsoArmy::getLineColor() {
    const auto c = QVColor::playerColor();
    return c ? *c : platform::Color{1, 1, 1, 1};
}

std::shared_ptr<SPImage> QVIsoArmy::getEmblemImage() const { return emblemImage("player", army_ ? army_->primaryUnit() : nullptr); }

QVHexCoord QVIsoArmy::originHex() const { return {army_->originHexX(), army_->originHexY()}; }

// An army redirected to the home base heads for the local player's hometown instead of its stored
// target; if no hometown is known, the stored target is used. Needs an army, as do originHex() and
// comingHome().
QVHexCoord QVIsoArmy::targetHex() const {
    if (army_->isRedirectedToHomebase()) {
        const auto player = QVPlayer::localPlayer();
        if (const auto home = player ? player->hometown() : nullptr) return {home->hexX(), home->hexY()};
    }
    return {army_->targetHexX(), army_->targetHexY()};
}

// An ordinary return runs the route backwards, from target to origin. A redirected army is
// excluded because targetHex() already yields the hometown, so it travels forwards.
bool QVIsoArmy::comingHome() const { return army_->isReturningHome() && !army_->isRedirectedToHomebase(); }

float QVIsoArmy::percentDone() const {
    if (!army_) return 1.0f;
    return clampedProgress(army_->secondsUntilArrival(), army_->deltaTotalTimeToDestination());
}

// Decides visibility at creation and in armyChanged(). update() does not consult it, so reaching
// full progress does not by itself hide this marker, unlike an incoming army's.
bool QVIsoArmy::hasMarch() const { return army_ && !army_->hasReachedDestination() && army_->hasTargetHex(); }

void QVIsoArmy::update(QVEvent&) {
    if (!army_ || !army_->hasTargetHex()) return;
    const float p = percentDone();
    updateWithPercent(p);
    updateLineWithPercent(p);
}

// Interpolates between the two hex centres on screen and writes the hex under the result back to
// the army, so the army's current hex is refreshed from here. With a progress of 0.25 a returning
// army stands a quarter of the way from target to origin.
void QVIsoArmy::updateWithPercent(float p) {
    if (!army_) return;
    const QVHexCoord o = originHex(), t = targetHex();
    const QVCameraPoint os = qvHexCenterScreen(o.x, o.y), ts = qvHexCenterScreen(t.x, t.y);
    const QVCameraPoint at = comingHome() ? lerp(ts, os, p) : lerp(os, ts, p);
    setX(at.x);
    setY(at.y);
    const QVHexCoord hex = hexAtScreen(at);
    army_->currentHexX = hex.x;
    army_->currentHexY = hex.y;
}

void QVIsoArmy::updateLineWithPercent(float p) {
    if (!army_ || !line_) return;
    const QVHexCoord o = originHex(), t = targetHex();
    const QVCameraPoint end = comingHome() ? qvHexCenterScreen(o.x, o.y) : qvHexCenterScreen(t.x, t.y);
    // x() and y() must already hold this frame's position. The length passed is that of the whole
    // route, not the part ahead, because the band derives the remainder from p.
    line_->updateWithEndPoint(end.x - x(), end.y - y(), totalTravelDistanceFrom(o.x, o.y, t.x, t.y), p);
}

std::int32_t QVIsoArmy::totalTravelDistanceFrom(std::int32_t ox, std::int32_t oy, std::int32_t tx, std::int32_t ty) {
    return screenDistance(qvHexCenterScreen(ox, oy), qvHexCenterScreen(tx, ty));
}

void QVIsoArmy::onTouch(SPTouchEvent& event) {
    if (!isSingleTapEnded(event, this)) return;
    const auto game = QVGameCommon::sharedInstance();
    // The menu stays closed while the tutorial runs.
    if (game && game->isTutorialActive()) return;
    QVMapMenuRequest request;
    request.menuClass = "QVDeployedArmyInfoMenu";
    request.initializer = "initWithDeployedArmy:";
    request.deployedArmy = army_;
    QVMapMenuOpener::open(request);
}

void QVIsoArmy::armyChanged(const std::shared_ptr<QVArmyCommon>&) {
    setVisible(hasMarch());
    if (line_) line_->recalculate();
}

void QVIsoArmy::armyDeleted(const std::shared_ptr<QVArmyCommon>&) { removeFromParent(); }

// --- incoming army -----------------------------------------------------------------------------------

std::shared_ptr<QVIsoIncomingArmy> QVIsoIncomingArmy::initWithArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    auto m = std::make_shared<QVIsoIncomingArmy>();
    m->listenForStage();
    m->incomingArmy_ = army;
    if (army) army->addDelegate(m);
    m->initVisuals();
    return m;
}

// The three parts may not be known when the marker is created. The methods that follow them
// through pointers depend on this check.
bool QVIsoIncomingArmy::hasRoute() const {
    return incomingArmy_ && incomingArmy_->sourceTown() && incomingArmy_->arrivalTime() && incomingArmy_->destinationBuilding();
}

bool QVIsoIncomingArmy::visibleFromTotalTime() const { return incomingArmy_->arrivalTime()->deltaTotalTimeToDestination > 0; }

// Does nothing until the route is known; incomingArmyChanged() tries again as long as there is
// neither a band nor an emblem.
void QVIsoIncomingArmy::initVisuals() {
    if (!hasRoute()) return;
    // Keeps the listeners from being registered twice if this runs again, which would repeat the
    // update and open the menu twice per tap.
    if (!listening_) {
        listening_ = true;
        auto self = sharedAs<QVIsoIncomingArmy>();
        QVBroadcaster::sharedInstance().addEventListener(&QVIsoIncomingArmy::update, self, QVMsgPreRenderEvent::kType);
        addEventListener(&QVIsoIncomingArmy::onTouch, self, SPEventType::kTouch);
    }
    setVisible(visibleFromTotalTime());
    line_ = QVLine::create();
    line_->setColor(getLineColor());
    // Index 0 puts the band beneath the emblem.
    addChild(line_, 0);
    emblemImageWithUnit(incomingArmy_->primaryUnit());
}

platform::Color QVIsoIncomingArmy::getLineColor() const {
    const auto c = incomingArmy_ && incomingArmy_->isAlly ? QVColor::allyColor() : QVColor::enemyColor();
    return c ? *c : platform::Color{1, 1, 1, 1};
}

// Takes the old emblem off before making the new one, or both would be drawn. The texture depends
// on the unit and on whether the army is an ally, and either may differ after a change. Without a
// texture the marker is left with its band alone.
void QVIsoIncomingArmy::emblemImageWithUnit(const std::shared_ptr<QVUnit>& unit) {
    primaryUnit_ = unit;
    if (emblem_) emblem_->removeFromParent();
    emblem_ = emblemImage(incomingArmy_ && incomingArmy_->isAlly ? "ally" : "enemy", unit);
    if (emblem_) addChild(emblem_);
}

// Sets arrived to true unless there is a route with a positive total time and progress below 1.
// With 60 seconds left of 240 it returns 0.75 and clears the flag.
float QVIsoIncomingArmy::percentDone(bool& arrived) const {
    arrived = true;
    if (!hasRoute()) return 1.0f;
    const auto& time = incomingArmy_->arrivalTime();
    if (!(time->deltaTotalTimeToDestination > 0)) return 1.0f;
    const float p = clampedProgress(time->secondsUntilArrival(), time->deltaTotalTimeToDestination);
    arrived = p >= 1.0f;
    return arrived ? 1.0f : p;
}

void QVIsoIncomingArmy::update(QVEvent&) {
    if (!hasRoute()) return;
    bool arrived = false;
    const float p = percentDone(arrived);
    // Nothing here shows the marker again; incomingArmyChanged() can, until the next update finds
    // the army still arrived.
    if (arrived) setVisible(false);
    updateWithPercent(p);
    updateLineWithPercent(p);
}

// The route always runs from the source town to the destination building's hex; there is no return
// leg as with the player's own armies.
void QVIsoIncomingArmy::updateWithPercent(float p) {
    if (!hasRoute()) return;
    const QVHexPair o = incomingArmy_->sourceTown()->hex, t = incomingArmy_->destinationBuilding()->destinationHex;
    const QVCameraPoint at = lerp(qvHexCenterScreen(o.x, o.y), qvHexCenterScreen(t.x, t.y), p);
    setX(at.x);
    setY(at.y);
    const QVHexCoord hex = hexAtScreen(at);
    incomingArmy_->currentHexX = hex.x;
    incomingArmy_->currentHexY = hex.y;
}

void QVIsoIncomingArmy::updateLineWithPercent(float p) {
    if (!hasRoute() || !line_) return;
    const QVHexPair o = incomingArmy_->sourceTown()->hex, t = incomingArmy_->destinationBuilding()->destinationHex;
    const QVCameraPoint os = qvHexCenterScreen(o.x, o.y), ts = qvHexCenterScreen(t.x, t.y);
    line_->updateWithEndPoint(ts.x - x(), ts.y - y(), screenDistance(os, ts), p);
}

void QVIsoIncomingArmy::onTouch(SPTouchEvent& event) {
    if (!hasRoute() || !isSingleTapEnded(event, this)) return;
    QVMapMenuRequest request;
    request.menuClass = "QVIncomingArmyInfoMenu";
    request.initializer = "initWithIncomingArmy:";
    request.incomingArmy = incomingArmy_;
    QVMapMenuOpener::open(request);
}

void QVIsoIncomingArmy::incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>&) {
    // Existing visuals are refreshed, missing ones are created if the route has become known.
    if (line_ || emblem_) {
        if (line_) line_->recalculate();
        if (hasRoute()) setVisible(visibleFromTotalTime());
    } else {
        initVisuals();
    }
    // The army may have turned from enemy to ally or back, which changes the colour.
    if (line_) line_->setColor(getLineColor());
    if (incomingArmy_) emblemImageWithUnit(incomingArmy_->primaryUnit());
}

void QVIsoIncomingArmy::incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>&) { removeFromParent(); }

// --- standing army -----------------------------------------------------------------------------------

std::shared_ptr<QVIsoStandingArmy> QVIsoStandingArmy::initWithTown(const std::shared_ptr<QVTown>& town) {
    auto s = std::make_shared<QVIsoStandingArmy>();
    s->listenForStage();
    s->town_ = town;
    // Taps pass through to what lies beneath the marker.
    s->setTouchable(false);
    // On the player's own base the tank is the occupier's.
    if (auto t = qvMapTexture(town && town->isActivePlayer() ? "emblem_enemy_occupy_Tank" : "emblem_player_occupy_Tank")) {
        s->emblem_ = SPImage::create(t);
        s->emblem_->setPivotX(s->emblem_->width() / 2);
        s->emblem_->setPivotY(s->emblem_->height() / 2);
        s->addChild(s->emblem_);
    }
    QVBroadcaster::sharedInstance().addEventListener(&QVIsoStandingArmy::update, s, QVMsgPreRenderEvent::kType);
    return s;
}

// The town does not move, but its screen position does when the camera pans or zooms. Without a
// town the marker keeps its last position.
void QVIsoStandingArmy::update(QVEvent&) {
    const auto t = town();
    if (!t) return;
    const QVCameraPoint at = qvHexCenterScreen(t->hexX(), t->hexY());
    setX(at.x);
    setY(at.y);
}
