/*
 * Builds the world map out of two kinds of parts. Display objects (ground, map, marker layer)
 * become children of the scene, and native views go into layers owned by the game object. Those
 * layers do not belong to the scene, so the destructor takes the views out again. Callbacks handed
 * to the menu opener and the map hold weak pointers, so they neither keep these objects alive nor
 * use them once they are gone.
 */
#include "game/shell/QVGameScene.h"

#include "game/hud/QVHUD.h"
#include "game/mapview/QVIsoNonScalingOverlays.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOverlays.h"
#include "game/mapview/QVPlacards.h"
#include "game/model/QVTown.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVAlertViewController.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVOverlayView.h"
#include "platform/ClassInfo.h"
#include "platform/Image.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVMedia.h"

PLATFORM_CLASS_IMPL(QVGameScene, QVScene)

std::shared_ptr<SPDisplayObjectContainer> QVGameScene::nonScalingOverlayLayer() const { return nonScalingOverlays_; }

namespace {
// Once per process: a restart's new scene does not start the ambience again.
bool& ambienceFlag() {
    static bool started = false;
    return started;
}
}  // namespace

bool QVGameScene::ambienceStarted() { return ambienceFlag(); }
void QVGameScene::resetAmbienceStartedForTesting() { ambienceFlag() = false; }

// Needs an object already owned by a shared pointer, because the listener below is registered
// through sharedAs. The order of the steps matters: children are added from back to front, and the
// overlay layers are installed in two rounds around the making of the marker layer.
void QVGameScene::initWithWidth(float width, float height, const platform::Value& parameters) {
    QVScene::initWithWidth(width, height, parameters);
    backdrop_ = SPQuad::create(width, height, kBackdropColor);
    addChild(backdrop_);
    isoWorld_ = QVIsoWorld::initWithWidth(width, height);
    addChild(isoWorld_);
    // The map's context menus show and hide the preview of a base on this scene's map.
    std::weak_ptr<QVIsoWorld> map = isoWorld_;
    // The hooks are set through a static call and are not cleared by the destructor. Once the map
    // is gone the weak pointer locks to null and a late menu call does nothing.
    QVMapMenuOpener::setTownPreviewHooks(
        [map](const std::shared_ptr<QVTile>& tile) {
            if (const auto m = map.lock()) m->showTownPreview(tile);
        },
        [map] {
            if (const auto m = map.lock()) m->hideTownPreview();
        });
    placards_ = QVPlacardViewController::create();
    mapFloatingOverlay_ = QVMapFloatingOverlayViewController::create();
    // The markers' maker must be in place before the marker layer adds the player's armies.
    QVMapOverlayLayers overlays{placards_, isoWorld_, nullptr, mapFloatingOverlay_->view()};
    // The first round goes in with no marker layer, since that layer does not exist yet. The
    // second round below passes the same layers again with the new marker layer filled in.
    qvInstallMapOverlays(overlays);
    nonScalingOverlays_ = QVIsoNonScalingOverlays::create();
    addChild(nonScalingOverlays_);
    overlays.nonScaling = nonScalingOverlays_;
    qvInstallMapOverlays(overlays);
    QVBroadcaster::sharedInstance().addEventListener(&QVGameScene::onResize, sharedAs<QVGameScene>(),
                                                     SPEventType::kResize);
    alertViewController_ = QVAlertViewController::create();
    hud_ = QVHUDViewController::create();
    hudFloatingOverlay_ = QVHUDFloatingOverlayViewController::create();
    std::weak_ptr<QVPlacardViewController> placards = placards_;
    std::weak_ptr<QVHUDViewController> hud = hud_;
    // Gives the map two heights in window coordinates: the top edge of the placard over the
    // player's own town at a hex, and the bottom edge of the resource strip. No matching visible
    // placard gives nullopt, while a missing or hidden strip gives 0.
    isoWorld_->setTownPlacardClearance(
        [placards](QVHexCoord hex) -> std::optional<float> {
            const auto layer = placards.lock();
            if (!layer || !layer->isViewLoaded()) return std::nullopt;
            for (const auto& view : layer->view()->subviews()) {
                const auto placard = std::dynamic_pointer_cast<QVTownPlacard>(view);
                const auto town = placard ? placard->town() : nullptr;
                if (!town || !town->isActivePlayer() || town->hexX() != hex.x || town->hexY() != hex.y || placard->isHidden()) continue;
                // Placed for the camera as it is now: a jump this frame has not moved it yet.
                placard->updateLocation();
                const platform::Rect f = placard->frame();
                // The frame is relative to the placard layer's view, so that view does the
                // conversion.
                return static_cast<float>(layer->view()->convertToWindow({f.x, f.y}).y);
            }
            return std::nullopt;
        },
        [hud]() -> float {
            // The resource strip is what the top of the HUD spreads over the middle of the map.
            const auto controller = hud.lock();
            const auto strip = controller && controller->isViewLoaded() ? controller->resourceView : nullptr;
            if (!strip || strip->isHidden() || !strip->superview()) return 0;
            const platform::Rect f = strip->frame();
            // The lower edge is the strip's top plus its height: a strip at y 10 with height 44
            // ends at 54 in its superview, which then converts that point to the window.
            return static_cast<float>(strip->superview()->convertToWindow({f.x, f.y + f.height}).y);
        });
    // The game object and each of its layers may be absent. The views concerned are then left
    // unattached, and the rest of the scene is still built.
    if (auto game = QVGameCommon::sharedInstance()) {
        if (game->alertOverlayView()) game->alertOverlayView()->addSubview(alertViewController_->view());
        // Placards lie under the map's floating texts, and the HUD above both.
        if (game->overlayView()) {
            game->overlayView()->addSubview(placards_->view());
            game->overlayView()->addSubview(mapFloatingOverlay_->view());
            game->overlayView()->addSubview(hud_->view());
        }
        if (game->floatingOverlayView()) game->floatingOverlayView()->addSubview(hudFloatingOverlay_->view());
    }
    if (!ambienceFlag()) {
        ambienceFlag() = true;
        QVMedia::playLoopSound(kAmbienceSound);
        QVMedia::playMusic(kThemeMusic);
    }
}

// The isViewLoaded checks keep teardown from asking a controller for a view that was not loaded.
// On a scene switch QVGameView empties the overlay and alert layers but not the floating one, so
// the last line here is what takes the HUD's floating texts off the screen.
QVGameScene::~QVGameScene() {
    if (alertViewController_ && alertViewController_->isViewLoaded()) alertViewController_->view()->removeFromSuperview();
    if (placards_ && placards_->isViewLoaded()) placards_->view()->removeFromSuperview();
    if (mapFloatingOverlay_ && mapFloatingOverlay_->isViewLoaded()) mapFloatingOverlay_->view()->removeFromSuperview();
    if (hud_ && hud_->isViewLoaded()) hud_->view()->removeFromSuperview();
    if (hudFloatingOverlay_ && hudFloatingOverlay_->isViewLoaded()) hudFloatingOverlay_->view()->removeFromSuperview();
}

// QVGameView sends this event when a turn changes the game width, so a turn that keeps the width
// logs nothing. The handler itself moves and sizes nothing.
void QVGameScene::onResize(SPResizeEvent& event) {
    platform::logInfo("QVGameScene - onResize : %.0fx%.0f (%s)", static_cast<double>(event.width()),
                      static_cast<double>(event.height()), event.isPortrait() ? "portrait" : "landscape");
}
