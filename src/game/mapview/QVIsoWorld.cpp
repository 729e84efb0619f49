/*
 * Runs the scrolling map view: it stacks the map layers inside one sprite, places that sprite from
 * the camera before each frame, and turns taps into hex selection, menus and events. The game,
 * camera and tiles are reached through the replaceable QVIsoWorldHost. initWithWidth builds a
 * world, which gets its start position, layers and touch listener when it is added to the stage. A
 * tap runs from onTouch through onTapX to selectTileAtHexX, and the selected hex stored there
 * drives the menu and the town preview.
 */
#include "game/mapview/QVIsoWorld.h"

#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVMapDataSource.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVCameraController.h"
#include "game/mapview/QVIsoTerrain.h"
#include "game/mapview/QVMapEffects.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVPlacards.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/session/QVGameCommon.h"
#include "kit/UIDeviceHardware.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPLayerCache.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTouch.h"

PLATFORM_CLASS_IMPL(QVIsoWorld, QVTouchableSprite)

namespace {
// The game hooks look the game up when they are called, not when the host is built, so the host
// can exist before the game does. A missing link in the chain yields null or nullopt.
QVIsoWorldHost defaultHost() {
    QVIsoWorldHost h;
    h.camera = []() -> std::shared_ptr<QVCamera> {
        auto game = QVGameCommon::sharedInstance();
        return game ? game->camera() : nullptr;
    };
    h.tileAtHex = [](std::int32_t x, std::int32_t y) -> std::shared_ptr<QVTile> {
        auto game = QVGameCommon::sharedInstance();
        auto source = game ? game->mapDataSource() : nullptr;
        return source ? source->getTileAtHex(x, y) : nullptr;
    };
    h.homeTownHex = []() -> std::optional<QVHexCoord> {
        auto game = QVGameCommon::sharedInstance();
        auto player = game ? game->localPlayer() : nullptr;
        auto home = player ? player->hometown() : nullptr;
        if (!home) return std::nullopt;
        return QVHexCoord{home->hexX(), home->hexY()};
    };
    h.allowedToTapHex = [](std::int32_t x, std::int32_t y) {
        auto game = QVGameCommon::sharedInstance();
        return !game || game->tutorialAllowsTapAtHex(x, y);
    };
    h.isTablet = [] { return XKDeviceUIAdjustment::isIPad(); };
    h.deviceScreenSize = [] { return QVCameraPoint{QVDeviceInformation::screenWidth(), QVDeviceInformation::screenHeight()}; };
    return h;
}

// The map a jump acts on: the one last put on the stage.
std::weak_ptr<QVIsoWorld> gWorldOnStage;

QVCameraPoint planeToWorld(QVPlanePoint p) { return {p.x * QVCamera::kPixelsPerUnitX, p.y * QVCamera::kPixelsPerUnitY}; }

// The seven hexes of a town preview: axial offset and image centre in hex widths and sides.
struct PreviewHex {
    std::int32_t hx, hy;
    float dx, dy;
};
constexpr PreviewHex kPreviewHexes[7] = {{0, 0, 0, 0},        {0, -1, -0.5f, -0.75f}, {1, -1, 0.5f, -0.75f}, {-1, 0, -1, 0},
                                         {1, 0, 1, 0},        {-1, 1, -0.5f, 0.75f},  {0, 1, 0.5f, 0.75f}};
}  // namespace

QVIsoWorldHost& QVIsoWorldHost::current() {
    static QVIsoWorldHost host = defaultHost();
    return host;
}
void QVIsoWorldHost::reset() { current() = defaultHost(); }

QVCameraPoint QVIsoWorld::hexBoxCorner(std::int32_t x, std::int32_t y) {
    const QVPointF p = qv_hex_corner_to_world_pixels(x, y);
    return {p.x, p.y};
}

// Listeners and the camera controller receive the shared pointer, so the setup happens here after
// make_shared. The layers are not built yet; that waits for onAddedToStage.
std::shared_ptr<QVIsoWorld> QVIsoWorld::initWithWidth(float width, float height) {
    auto w = std::make_shared<QVIsoWorld>();
    w->screenWidth_ = width;
    w->screenHeight_ = height;
    w->addEventListener(&QVIsoWorld::onAddedToStage, w, SPEventType::kAddedToStage);
    w->worldSpaceView_ = SPSprite::create();
    w->addChild(w->worldSpaceView_);
    std::shared_ptr<SPDisplayObject> selected = QVMedia::imageWithTextureNamed(kSelectedTexture);
    // Without the art the selection still has a place, so it can be followed.
    w->selectedTileImage_ = selected ? selected : std::static_pointer_cast<SPDisplayObject>(SPSprite::create());
    w->selectedTileImage_->setVisible(false);
    w->townPreviewSprite_ = SPSprite::create();
    w->townPreviewSprite_->setAlpha(0.5f);
    w->townPreviewSprite_->setVisible(false);
    for (const auto& hex : kPreviewHexes) {
        auto image = QVMedia::imageWithTextureNamed(kTownPreviewTexture);
        // Missing art still adds an empty sprite, because setTownPreviewHexVisibility pairs child
        // k with entry k of kPreviewHexes.
        std::shared_ptr<SPDisplayObject> shown = image ? std::static_pointer_cast<SPDisplayObject>(image) : SPSprite::create();
        const float iw = image ? image->width() : 0, ih = image ? image->height() : 0;
        // Shifts from the hex centre to the image's corner: entry (1, -1) has dx 0.5, so an image
        // 120 wide gets x = 50 - 60 = -10.
        shown->setX(hex.dx * 100.0f - iw * 0.5f);
        shown->setY(hex.dy * qv_hex_side_length_px() - ih * 0.5f);
        w->townPreviewSprite_->addChild(shown);
    }
    w->townAttackGlowLayer_ = SPSprite::create();
    QVBroadcaster::sharedInstance().addEventListener(&QVIsoWorld::onPreRender, w, QVMsgPreRenderEvent::kType);
    w->cameraController_ = QVCameraController::initWithSpace(w, QVIsoWorldHost::current().camera());
    return w;
}

void QVIsoWorld::onAddedToStage(SPEvent&) {
    gWorldOnStage = sharedAs<QVIsoWorld>();
    const auto& host = QVIsoWorldHost::current();
    if (auto camera = host.camera()) {
        if (auto home = host.homeTownHex()) {
            // The home town is the fallback view; resetToSavedPosition below can replace it. Only
            // when no position was saved is the town's placard queued for clearTownPlacard.
            camera->moveCamera(qvPlanePointOfHex(home->x, home->y));
            // A position saved before a battle wins over the home town.
            if (camera->savedPositionValid()) placardToClear_.reset();
            else placardToClear_ = *home;
            camera->resetToSavedPosition();
        }
    }
    buildLayers();
    if (!listeningForTouches_) {
        // Being added again (after a battle) must not make every touch count twice.
        listeningForTouches_ = true;
        addEventListener(&QVIsoWorld::onTouch, sharedAs<QVIsoWorld>(), SPEventType::kTouch);
    }
}

// Builds the whole stack anew on each call. The attack glow, selection and town preview sprites
// come from initWithWidth and are put back in, so their state survives; the other layers are made
// afresh.
void QVIsoWorld::buildLayers() {
    worldSpaceView_->removeAllChildren();
    const auto camera = QVIsoWorldHost::current().camera();
    // Brushes and shrubs are sized by the screen divided by this zoom: at the fallback of 0.25 a
    // screen 1024 wide gives a layer 4096 wide.
    const float farZoom = camera ? camera->maxZoom() : 0.25f;
    for (int i = 0; i < kLayerCount; ++i) {
        const auto which = static_cast<Layer>(i);
        std::shared_ptr<SPDisplayObject> made;
        switch (which) {
            case kTownAttackGlow: made = townAttackGlowLayer_; break;
            case kSelectedTile: made = selectedTileImage_; break;
            case kTownPreview: made = townPreviewSprite_; break;
            case kBrushes:
            case kShrubs: made = qvMakeMapLayer(which, screenWidth_ / farZoom, screenHeight_ / farZoom); break;
            default: made = qvMakeMapLayer(which, screenWidth_, screenHeight_); break;
        }
        // An empty sprite stands in when no layer was made, so positions in layers_ keep matching
        // the Layer values, which qvAddMapLayers relies on for kShrubs and kProps.
        if (!made) made = SPSprite::create();
        layers_[i] = made;
    }
    qvAddMapLayers(*worldSpaceView_, std::vector<std::shared_ptr<SPDisplayObject>>(layers_.begin(), layers_.end()), kShrubs, kProps);
}

// Groups layers for caching while keeping their order: indexes 0 to lastGround share one cache,
// props gets its own, and the rest go straight into the container. The ground group is added only
// when the loop reaches lastGround, so that index must exist, and props must be greater than it to
// be treated separately.
void qvAddMapLayers(SPSprite& container, const std::vector<std::shared_ptr<SPDisplayObject>>& layers, std::size_t lastGround,
                    std::size_t props) {
    // The ground under everything else is opaque once the terrain image is there.
    const auto* terrain = layers.empty() ? nullptr : dynamic_cast<const QVIsoTerrain*>(layers.front().get());
    auto ground = SPLayerCache::create(terrain && terrain->image());
    auto propLayer = SPLayerCache::create(false);
    for (std::size_t i = 0; i < layers.size(); ++i) {
        if (i <= lastGround) {
            ground->addChild(layers[i]);
            if (i == lastGround) container.addChild(ground);
        } else if (i == props) {
            propLayer->addChild(layers[i]);
            container.addChild(propLayer);
        } else {
            container.addChild(layers[i]);
        }
    }
}

std::shared_ptr<QVIsoWorld> QVIsoWorld::onStage() { return gWorldOnStage.lock(); }

QVIsoWorld::~QVIsoWorld() {
    // The placard lives in the placard layer, which may outlive this map.
    if (buildOutpostPlacard_) buildOutpostPlacard_->removeFromSuperview();
}

void QVIsoWorld::setTownPlacardClearance(std::function<std::optional<float>(QVHexCoord)> placardTop, std::function<float()> coveredTop) {
    townPlacardTop_ = std::move(placardTop);
    coveredTop_ = std::move(coveredTop);
}

// Tried before each frame until the placard's top is known, then done once. The request is dropped
// even if no move turns out to be needed, so later camera moves are not corrected.
void QVIsoWorld::clearTownPlacard() {
    if (!placardToClear_ || !townPlacardTop_ || !coveredTop_) return;
    const auto top = townPlacardTop_(*placardToClear_);
    if (!top) return;
    const QVHexCoord town = *placardToClear_;
    placardToClear_.reset();
    const auto camera = QVIsoWorldHost::current().camera();
    // Shortfall in screen points, positive when the camera must move. With a covered top of 80, a
    // gap of 10 and the placard's top at 50 it is 40; at zoom 0.5 that is 80 world pixels, which
    // kPixelsPerUnitY then turns into plane units.
    const float short_ = coveredTop_() + kTownPlacardGap - *top;
    const bool move = camera && short_ > 0 && camera->zoom() > 0;
    platform::logInfo("map: the placard of the town at %d,%d stands clear of the HUD (camera up %.0f points)", town.x, town.y,
                      move ? short_ : 0.0f);
    if (!move) return;
    // Lowering the town by the shortfall: the camera looks that much higher.
    const QVPlanePoint at = camera->cameraPos();
    camera->teleportCamera({at.x, at.y - short_ / camera->zoom() / QVCamera::kPixelsPerUnitY});
}

// The order matters: clearTownPlacard can teleport the camera, so the map sprite is placed after
// it and follows in the same frame, and the outpost placard is updated last.
void QVIsoWorld::onPreRender(QVEvent&) {
    clearTownPlacard();
    updateWorldSpaceView();
    if (buildOutpostPlacard_) buildOutpostPlacard_->updateLocation();
}

void QVIsoWorld::updateWorldSpaceView() {
    const auto camera = QVIsoWorldHost::current().camera();
    if (!camera) {
        worldSpaceView_->setX(0);
        worldSpaceView_->setY(0);
        return;
    }
    // Through the forward conversion, so a shake moves the whole map.
    const QVCameraPoint origin = camera->worldToScreenPos({0, 0});
    worldSpaceView_->setX(origin.x);
    worldSpaceView_->setY(origin.y);
    worldSpaceView_->setScaleX(camera->zoom());
    worldSpaceView_->setScaleY(camera->zoom());
}

void QVIsoWorld::onTouch(SPTouchEvent& event) {
    // Keeps this view alive through a tap that may open menus and post events.
    auto self = sharedAs<QVIsoWorld>();
    handleTouchesForTapping(event);
    if (cameraController_) cameraController_->onTouch(event);
}

// Tells a tap from a drag with a single flag: a touch beginning sets it, any movement clears it,
// and an ending touch counts as a tap only while it is still set. The flag is shared by all
// touches, so two fingers put down and then lifted give one tap.
void QVIsoWorld::handleTouchesForTapping(const SPTouchEvent& event) {
    for (const auto& touch : event.touchesWithTarget(this)) {
        switch (touch->phase()) {
            case SPTouchPhaseBegan:
                touching_ = true;
                placardToClear_.reset();  // the player has the map now
                if (auto camera = QVIsoWorldHost::current().camera()) camera->cancelSmoothZoom();
                break;
            case SPTouchPhaseMoved: touching_ = false; break;
            case SPTouchPhaseEnded: {
                const bool tap = touching_;
                touching_ = false;
                if (tap) {
                    const SPPoint p = touch->locationInSpace(parent());
                    onTapX(p.x, p.y);
                }
                break;
            }
            default: break;
        }
    }
}

// Goes from screen to world pixels, then to plane units, then to the hex at that point. With no
// camera a default point is used instead of the tapped one.
void QVIsoWorld::onTapX(float x, float y) {
    const auto camera = QVIsoWorldHost::current().camera();
    const QVCameraPoint world = camera ? camera->screenToWorldPos({x, y}) : QVCameraPoint{};
    const QVHexCoord hex = qv_world_point_to_hex(world.x / QVCamera::kPixelsPerUnitX, world.y / QVCamera::kPixelsPerUnitY);
    selectTileAtHexX(hex.x, hex.y);
}

std::shared_ptr<QVTile> QVIsoWorld::getTileAtHexX(std::int32_t x, std::int32_t y) const {
    const auto& lookup = QVIsoWorldHost::current().tileAtHex;
    return lookup ? lookup(x, y) : nullptr;
}

std::shared_ptr<QVTile> QVIsoWorld::selectedTile() const {
    // Looked up on each call rather than stored, so the result is null when nothing is selected
    // and also when the host has no tile for that hex.
    return isTileSelected_ ? getTileAtHexX(selectedHexCoord_.x, selectedHexCoord_.y) : nullptr;
}

void QVIsoWorld::select(std::int32_t x, std::int32_t y) {
    selectedHexCoord_ = {x, y};
    isTileSelected_ = true;
    const QVCameraPoint corner = hexBoxCorner(x, y);
    selectedTileImage_->setX(corner.x);
    selectedTileImage_->setY(corner.y);
    selectedTileImage_->setVisible(true);
}

// With hex (3, 4) selected, tapping (3, 4) again deselects it, tapping (5, 4) moves the selection
// there if that tile is inside the bounds, and tapping a hex outside them deselects and closes the
// dialogs. The self pointer keeps this map alive while menus and listeners run.
void QVIsoWorld::selectTileAtHexX(std::int32_t x, std::int32_t y) {
    auto self = sharedAs<QVIsoWorld>();
    const auto& host = QVIsoWorldHost::current();
    const auto camera = host.camera();
    selectedTileImage_->setVisible(false);
    if (camera && camera->isZoomedOutPastInteractableLevel()) {
        // Too far out to pick a hex: the tap only zooms in on it.
        const QVCameraPoint size = host.deviceScreenSize ? host.deviceScreenSize() : QVCameraPoint{screenWidth_, screenHeight_};
        const QVCameraPoint centre = camera->screenToWorldPos({size.x * 0.5f, size.y * 0.5f});
        camera->smoothZoomFromPoint(qvPlanePointOfHex(x, y),
                                    {centre.x / QVCamera::kPixelsPerUnitX, centre.y / QVCamera::kPixelsPerUnitY},
                                    QVSharedGameProperties::current()->tapZoomLevel, kTapZoomDuration);
        return;
    }
    // This check comes after the zoom case, so a tap can still zoom in on a hex that may not be
    // selected.
    if (host.allowedToTapHex && !host.allowedToTapHex(x, y)) return;

    const auto tile = getTileAtHexX(x, y);
    const bool inside = tile && tile->isInsideBounds();
    if (isTileSelected_) {
        selectedTileImage_->setVisible(false);
        // Cleared first, so that only select() can set it again; the openMenu call below relies on
        // the flag to tell a new selection from a deselection.
        isTileSelected_ = false;
        hideTownPreview();
        if (selectedHexCoord_ == QVHexCoord{x, y})
            QVMapMenuOpener::dismissContextDialogs();
        else if (inside)
            select(x, y);
        else
            QVMapMenuOpener::dismissContextDialogs();
    } else if (inside) {
        select(x, y);
    }
    if (isTileSelected_) openMenu();

    auto& broadcaster = QVBroadcaster::sharedInstance();
    // Past the early returns above, both events go out even when the tap deselected a hex or hit
    // nothing, so listeners must expect a null tile in either.
    broadcaster.dispatchEvent(QVMsgTileTappedEvent::initWithTile(tile));
    broadcaster.dispatchEvent(QVMsgSelectedTileChangedEvent::initWithTile(selectedTile()));
    QVAbstractAudio::playFrameworkFriendlySound(kTapSound);
}

void QVIsoWorld::openMenu() {
    const QVMapMenuChoice choice = qvMenuForSelectedTile(selectedTile());
    // The previous hex's menu closes first, whatever this hex opens: a hex with no menu, or with
    // one that cannot be made, must not leave another hex's menu standing.
    QVMapMenuOpener::dismissContextDialogs();
    if (choice.kind != QVMapMenuChoice::Kind::Menu) return;
    if (choice.isOutpostMenu) {
        const auto& host = QVIsoWorldHost::current();
        // The camera moves only when the hex centre is closer to a screen edge than the margin, so
        // opening an outpost menu does not shift a map that already shows the hex well inside.
        if (const auto camera = host.camera()) {
            const QVPlanePoint plane = qvPlanePointOfHex(selectedHexCoord_.x, selectedHexCoord_.y);
            const QVCameraPoint s = camera->worldToScreenPos(planeToWorld(plane));
            const float bottom = host.isTablet && host.isTablet() ? kTabletBottomMargin : kEdgeMargin;
            if (s.x < kEdgeMargin || s.y < kTopMargin || s.x > screenWidth_ - kEdgeMargin || s.y > screenHeight_ - bottom)
                camera->animateCameraTowards(plane);
        }
    }
    QVMapMenuOpener::open(choice.request);
}

// The flag is cleared before the event is built, so selectedTile() returns null and listeners are
// told that nothing is selected.
void QVIsoWorld::deselectTile() {
    selectedTileImage_->setVisible(false);
    isTileSelected_ = false;
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgSelectedTileChangedEvent::initWithTile(selectedTile()));
}

void QVIsoWorld::setSelectedImageVisibility(bool visible) { selectedTileImage_->setVisible(visible); }

// Places the preview hexes on the tile and shows the placard, which is made on first use and
// reused afterwards. Without a placard controller the hexes still appear, and the placard is tried
// again on the next call.
void QVIsoWorld::showTownPreview(const std::shared_ptr<QVTile>& tile) {
    if (!tile) return;
    const QVPointF centre = qv_hex_to_world_pixels(tile->hexX(), tile->hexY());
    townPreviewSprite_->setX(centre.x);
    townPreviewSprite_->setY(centre.y);
    townPreviewSprite_->setVisible(true);
    // Looks at the hexes around selectedHexCoord_, not around the tile, so the tile passed in is
    // expected to be the selected one.
    setTownPreviewHexVisibility();
    if (!buildOutpostPlacard_) {
        const auto placards = QVPlacardViewController::sharedInstance();
        if (!placards) return;
        buildOutpostPlacard_ = QVBuildOutpostPlacard::initWithTile(tile);
        placards->addPlacard(buildOutpostPlacard_);
    }
    buildOutpostPlacard_->updateTile(tile);
    // The same hex may hold other units by now.
    buildOutpostPlacard_->refreshView();
    buildOutpostPlacard_->updateLocation();
    buildOutpostPlacard_->setHidden(false);
}

void QVIsoWorld::hideTownPreview() {
    townPreviewSprite_->setVisible(false);
    if (buildOutpostPlacard_) buildOutpostPlacard_->setHidden(true);
}

void QVIsoWorld::showBuildOutpostPlacard() {
    if (buildOutpostPlacard_) buildOutpostPlacard_->setHidden(false);
}

void QVIsoWorld::hideBuildOutpostPlacard() {
    if (buildOutpostPlacard_) buildOutpostPlacard_->setHidden(true);
}

// Unlike the town preview, this one is rebuilt on every call. The old preview goes first, so a
// call with a null tile or outpost just hides it.
void QVIsoWorld::showOutpostTeleportPreview(const std::shared_ptr<QVTile>& tile, const std::shared_ptr<QVTown>& outpost) {
    hideOutpostTeleportPreview();
    if (!tile || !outpost) return;
    outpostPreview_ = QVTeleportOutpostPreview::initWithTile(tile, outpost);
    const QVPointF centre = qv_hex_to_world_pixels(tile->hexX(), tile->hexY());
    outpostPreview_->setX(centre.x);
    outpostPreview_->setY(centre.y);
    worldSpaceView_->addChild(outpostPreview_);
}

void QVIsoWorld::hideOutpostTeleportPreview() {
    if (!outpostPreview_) return;
    outpostPreview_->removeFromParent();
    outpostPreview_.reset();
}

// A hex is hidden when its tile is missing or its terrain cannot be built on. With (3, 4)
// selected, entry (1, -1) checks tile (4, 3).
void QVIsoWorld::setTownPreviewHexVisibility() {
    for (std::size_t k = 0; k < 7 && k < townPreviewSprite_->numChildren(); ++k) {
        const auto tile = getTileAtHexX(selectedHexCoord_.x + kPreviewHexes[k].hx, selectedHexCoord_.y + kPreviewHexes[k].hy);
        townPreviewSprite_->childAtIndex(k)->setVisible(tile && qv_is_buildable_terrain(tile->terrain()));
    }
}

void QVIsoWorld::enableHexBackgroundRenderer(bool enable) {
    if (const auto& grid = layers_[kHexBackground]) grid->setVisible(enable);
}

void QVIsoWorld::addTownAttackGlow(const std::shared_ptr<SPDisplayObject>& glow) {
    if (glow) townAttackGlowLayer_->addChild(glow);
}

void QVIsoWorld::removeTownAttackGlow(const SPDisplayObject* glow) {
    if (glow) townAttackGlowLayer_->removeChild(glow);
}

// Moves the camera even when no map is on the stage; the rest, which deals with the town's
// placard, needs one.
void qvJumpCameraToHex(std::int32_t x, std::int32_t y) {
    const auto& host = QVIsoWorldHost::current();
    const auto camera = host.camera ? host.camera() : nullptr;
    if (!camera) return;
    platform::logInfo("map: jump to %d,%d", x, y);
    // A jump ends any glide, or the map would drift off the hex.
    camera->teleportCamera(qvPlanePointOfHex(x, y));
    const auto map = gWorldOnStage.lock();
    if (!map) return;
    const auto game = QVGameCommon::sharedInstance();
    // The hex may be any of the town's: its tile knows the town once loaded, else its centre counts.
    std::shared_ptr<QVTown> town;
    if (const auto tile = host.tileAtHex ? host.tileAtHex(x, y) : nullptr) town = tile->town();
    if (!town)
        if (const auto player = game ? game->localPlayer() : nullptr)
            for (const auto& own : player->towns())
                if (own && own->hexX() == x && own->hexY() == y) town = own;
    // Only a town of the local player is passed on; a hex with no known town, or with another
    // player's, passes nullopt.
    if (town && town->isActivePlayer()) map->keepTownPlacardClear(town->hexCoord());
    else map->keepTownPlacardClear(std::nullopt);
}
