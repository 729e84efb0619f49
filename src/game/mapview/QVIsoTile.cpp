/*
 * Decides which placards, icons and effects one hex of the map shows, and keeps them matched to
 * its building and town. updateIsoTile creates, refreshes or drops the object for a hex;
 * updateView works out which overlays are wanted and passes that to the setters, which meet in
 * setEnabled, where overlays are made through the replaceable factory or removed. A change to a
 * placard or the resource icon re-evaluates isUpdating_, and while that flag is set the pre-render
 * event runs updateView again.
 */
#include "game/mapview/QVIsoTile.h"

#include <cmath>
#include <utility>

#include "game/core/QVUtilsCommon.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "kit/DynamicStrings.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

PLATFORM_CLASS_IMPL(QVIsoOverlay, platform::Object)
PLATFORM_CLASS_IMPL(QVIsoTile, SPSprite)

namespace {
QVIsoOverlayFactory defaultFactory() {
    QVIsoOverlayFactory f;
    f.placardFadeState = [] { return 0; };
    return f;
}
std::string localized(const char* key) { return kit::translateString(key); }
}  // namespace

const char* qvIsoOverlayName(QVIsoOverlayKind kind) {
    switch (kind) {
        case QVIsoOverlayKind::TownPlacard: return "QVTownPlacard";
        case QVIsoOverlayKind::ProgressPlacard: return "QVProgressPlacard";
        case QVIsoOverlayKind::TrainPlacard: return "QVTrainPlacard";
        case QVIsoOverlayKind::ResearchPlacard: return "QVResearchPlacard";
        case QVIsoOverlayKind::DepletedResourcePlacard: return "QVDepletedResourcePlacard";
        case QVIsoOverlayKind::ResourceIcon: return "QVFloatingProxyResourceIcon";
        case QVIsoOverlayKind::StandingArmy: return "QVIsoStandingArmy";
        case QVIsoOverlayKind::TownShield: return "QVTownShield";
        case QVIsoOverlayKind::TargetReticle: return "QVTargetReticle";
        case QVIsoOverlayKind::TownAttackGlow: return "QVTownAttackGlow";
    }
    return "";
}

QVIsoOverlayFactory& QVIsoOverlayFactory::current() {
    static QVIsoOverlayFactory factory = defaultFactory();
    return factory;
}
void QVIsoOverlayFactory::reset() { current() = defaultFactory(); }

// A hex without a building never qualifies, even if it has a town. Command centres and strongholds
// qualify whoever owns them; other buildings must belong to the local player and meet one of the
// conditions below.
bool QVIsoTile::needsIsoTile(const QVTile& tile) {
    const auto b = tile.building();
    if (!b) return false;
    const auto w = tile.town();
    if (b->isCommandCenter() || (w && w->isStronghold())) return true;
    return b->isActivePlayer() && (b->actionInProgress() || b->isConstructing() || b->isUpgrading() || b->isRepairing() ||
                                   b->isDemolishing() || b->isHarvesting() || b->isFactory() || b->isResearch() ||
                                   b->hasIncomingArmy());
}

void QVIsoTile::updateIsoTile(std::shared_ptr<QVIsoTile>& slot, QVTile& tile, const std::shared_ptr<SPSprite>& parentView) {
    if (!needsIsoTile(tile)) {
        if (slot) {
            slot->removeFromParent();
            slot->clearView();
            // Has to follow clearView, whose setters can call handleUpdateState and so turn
            // updating back on for a command centre. The bus registration remains, and update()
            // checks only this flag.
            slot->setUpdating(false);
            slot.reset();
        }
        return;
    }
    if (slot) {
        slot->notifyTileChanged();
        return;
    }
    slot = initWithModel(tile.sharedAs<QVTile>());
    if (parentView) parentView->addChild(slot);
}

// setModel is called on the finished shared pointer, not from a constructor, because it can lead
// to setUpdating, which gives the bus a shared pointer to this object. A null tile leaves the
// position untouched.
std::shared_ptr<QVIsoTile> QVIsoTile::initWithModel(const std::shared_ptr<QVTile>& tile) {
    auto t = std::make_shared<QVIsoTile>();
    t->setModel(tile);
    if (tile) {
        const QVCameraPoint corner = QVIsoWorld::hexBoxCorner(tile->hexX(), tile->hexY());
        t->setX(corner.x);
        t->setY(corner.y);
    }
    return t;
}

// Overlays are removed directly instead of through clearView, whose setters could reach
// setUpdating and ask for a shared pointer to an object already being destroyed. Each slot is
// emptied before remove() runs on its overlay.
QVIsoTile::~QVIsoTile() {
    for (auto& o : overlays_)
        if (o) std::exchange(o, nullptr)->remove();
}

void QVIsoTile::setModel(const std::shared_ptr<QVTile>& tile) {
    tile_ = tile;
    updateView();
    handleUpdateState();
}

void QVIsoTile::update(QVEvent&) {
    if (isUpdating_) updateView();
}

// A slot that already matches returns at once, so the per-frame calls from updateView do not
// rebuild a standing overlay. The town is therefore used only when the overlay is created; passing
// a different one later has no effect until the overlay has been switched off and on again.
bool QVIsoTile::setEnabled(QVIsoOverlayKind kind, bool on, const std::shared_ptr<QVTown>& town) {
    auto& slot = overlays_[static_cast<std::size_t>(kind)];
    if (static_cast<bool>(slot) == on) return false;
    auto& factory = QVIsoOverlayFactory::current();
    const QVHexCoord hex = tile_ ? QVHexCoord{tile_->hexX(), tile_->hexY()} : QVHexCoord{};
    if (on) {
        slot = factory.make ? factory.make(kind, *this, town) : nullptr;
        // With no make hook, or one that yields null, a plain QVIsoOverlay fills the slot and the
        // switch is recorded, so the slot is non-null after every switch to on.
        if (!slot) {
            slot = std::make_shared<QVIsoOverlay>(kind);
            factory.recorded.push_back({hex, kind, true});
        }
    } else {
        if (!factory.make) factory.recorded.push_back({hex, kind, false});
        std::exchange(slot, nullptr)->remove();
    }
    return true;
}

// Like the five setters below it, rechecks the update flag after a change, because
// hasNativeOverlay counts this overlay. The recheck does not call updateView, so there is no
// recursion.
void QVIsoTile::setTownPlacardEnabled(bool on) {
    if (setEnabled(QVIsoOverlayKind::TownPlacard, on, tile_ ? tile_->town() : nullptr)) handleUpdateState();
}
void QVIsoTile::setProgressPlacardEnabled(bool on) {
    if (setEnabled(QVIsoOverlayKind::ProgressPlacard, on, nullptr)) handleUpdateState();
}
void QVIsoTile::setTrainPlacardEnabled(bool on) {
    if (setEnabled(QVIsoOverlayKind::TrainPlacard, on, nullptr)) handleUpdateState();
}
void QVIsoTile::setResearchPlacardEnabled(bool on) {
    if (setEnabled(QVIsoOverlayKind::ResearchPlacard, on, nullptr)) handleUpdateState();
}
void QVIsoTile::setDepletedResourcePlacardEnabled(bool on) {
    if (setEnabled(QVIsoOverlayKind::DepletedResourcePlacard, on, nullptr)) handleUpdateState();
}
void QVIsoTile::setResourceIconEnabled(bool on) {
    if (setEnabled(QVIsoOverlayKind::ResourceIcon, on, nullptr)) handleUpdateState();
}
// The last four kinds are not counted by hasNativeOverlay, so changing them leaves the update flag
// alone.
void QVIsoTile::setStandingArmyEnabled(bool on, const std::shared_ptr<QVTown>& town) { setEnabled(QVIsoOverlayKind::StandingArmy, on, town); }
void QVIsoTile::setTownShieldEnabled(bool on, const std::shared_ptr<QVTown>& town) { setEnabled(QVIsoOverlayKind::TownShield, on, town); }
void QVIsoTile::setTargetReticleEnabled(bool on) { setEnabled(QVIsoOverlayKind::TargetReticle, on, nullptr); }
void QVIsoTile::setTownAttackGlowEnabled(bool on, const std::shared_ptr<QVTown>& town) { setEnabled(QVIsoOverlayKind::TownAttackGlow, on, town); }

void QVIsoTile::updateView() {
    if (!tile_) return;
    const auto b = tile_->building();
    const auto w = tile_->town();
    bool town = false, army = false, shield = false, glow = false, reticle = false;
    if ((b && b->isCommandCenter()) || (w && w->isStronghold())) {
        const std::int32_t fade = QVIsoOverlayFactory::current().placardFadeState ? QVIsoOverlayFactory::current().placardFadeState() : 0;
        // States 0 and 3 show the placard, 2 keeps one that is already up without creating a new
        // one, and any other state hides it. A hex first shown during state 2 thus starts without
        // a placard.
        town = fade == 0 || fade == 3 || (fade == 2 && overlay(QVIsoOverlayKind::TownPlacard));
        army = w && (w->isOccupiedByActivePlayer() || w->isActivePlayerTownOccupied());
        shield = w && w->isImmune();
        glow = w && (w->isActivePlayer() || w->isAlliedStronghold()) && w->hasIncomingArmy();
        reticle = glow && w->isAlliedStronghold();
    }
    bool depleted = false, research = false, train = false, icon = false;
    if (b && b->isActivePlayer()) {
        depleted = b->harvestsDepletableResource() && b->resourceIsDepleted();
        const bool busy = b->actionInProgress() || b->actionSuspended();
        // An idle research building takes precedence over training: one that is also an idle
        // factory gets the research placard alone. An action in progress or suspended hides both.
        const bool researchIdle = b->isResearch() && !b->researchInProgress();
        research = !busy && researchIdle;
        train = !busy && !researchIdle && b->isFactory() && !b->unitProductionInProgress();
        icon = b->isHarvesting() && !b->isDemolished() && !b->isConstructing() && !b->isRepairing();
        if (b->hasIncomingArmy()) reticle = true;
    }
    setTownPlacardEnabled(town);
    setResearchPlacardEnabled(research);
    setDepletedResourcePlacardEnabled(depleted);
    setTrainPlacardEnabled(train);
    setResourceIconEnabled(icon);
    setTilePositionEnabled(false);
    setStandingArmyEnabled(army, w);
    setTownShieldEnabled(shield, w);
    setTargetReticleEnabled(reticle);
    setTownAttackGlowEnabled(glow, w);
    updateProgress();
    // Runs after updateProgress so that a progress placard created in this very pass is positioned
    // too.
    for (const auto kind : {QVIsoOverlayKind::TownPlacard, QVIsoOverlayKind::ProgressPlacard, QVIsoOverlayKind::TrainPlacard,
                            QVIsoOverlayKind::ResearchPlacard, QVIsoOverlayKind::DepletedResourcePlacard, QVIsoOverlayKind::ResourceIcon})
        if (const auto& o = overlay(kind)) o->updateLocation();
}

void QVIsoTile::updateProgress() {
    const auto b = tile_ ? tile_->building() : nullptr;
    const auto w = tile_ ? tile_->town() : nullptr;
    double total = 0, left = 0;
    std::string text;
    bool suspended = false;
    // An occupied command centre shows the countdown to its next battle, even when the building
    // has an action of its own running.
    if (b && b->isCommandCenter() && w && (w->isOccupiedByActivePlayer() || w->isActivePlayerTownOccupied())) {
        total = w->deltaOccupiedTotalNextBattleTime();
        left = w->occupyTimeLeft();
        text = localized("Next Battle");
        suspended = b->isActivePlayer();
    } else if (b && b->isActivePlayer() && (b->actionInProgress() || b->actionSuspended())) {
        total = b->actionTotalTime();
        left = b->secondsUntilActionComplete();
        if (b->actionInProgress()) {
            text = b->currentActionDisplayName();
        } else {
            text = b->currentActionDisplayName() + " (" + localized("PAUSED") + ")";
            suspended = true;
        }
    } else {
        setProgressPlacardEnabled(false);
        return;
    }
    setProgressPlacardEnabled(true);
    // A total of 0 (or none) is a finished bar, never a division by zero.
    double fraction = total > 0 ? (total - left) / total : 1.0;
    // The negated test also catches NaN, which fails every comparison. With total 120, left 30
    // gives 0.75 and passes unchanged; left 150 gives -0.25 and becomes 0; left -10 gives about
    // 1.08 and is cut to 1 below.
    if (!(fraction >= 0)) fraction = 0;
    if (fraction > 1) fraction = 1;
    // Whole seconds, rounded toward zero: 59.9 becomes 59. An infinite or NaN value is replaced by
    // 0, since casting it to an integer is undefined.
    const double wholeLeft = std::isfinite(left) ? std::trunc(left) : 0;
    if (const auto& p = overlay(QVIsoOverlayKind::ProgressPlacard))
        p->setProgress(text, QVUtilsCommon::formattedStringFromSeconds(static_cast<std::int64_t>(wholeLeft)),
                       static_cast<float>(fraction), suspended);
}

bool QVIsoTile::hasNativeOverlay() const {
    for (const auto kind : {QVIsoOverlayKind::TownPlacard, QVIsoOverlayKind::ProgressPlacard, QVIsoOverlayKind::TrainPlacard,
                            QVIsoOverlayKind::ResearchPlacard, QVIsoOverlayKind::DepletedResourcePlacard, QVIsoOverlayKind::ResourceIcon})
        if (overlay(kind)) return true;
    return false;
}

void QVIsoTile::handleUpdateState() {
    const auto b = tile_ ? tile_->building() : nullptr;
    // A command centre keeps updating even with no overlay up, because updateView polls the
    // placard fade state and must notice when the placard may return.
    setUpdating(hasNativeOverlay() || (b && b->isCommandCenter()));
}

void QVIsoTile::setUpdating(bool updating) {
    if (updating && !isUpdating_ && registrations_ == 0) {
        // The bus has no removal, so one registration serves the tile's whole life.
        QVBroadcaster::sharedInstance().addEventListener(&QVIsoTile::update, sharedAs<QVIsoTile>(), QVMsgPreRenderEvent::kType);
        ++registrations_;
    }
    isUpdating_ = updating;
}

void QVIsoTile::clearView() {
    setTownPlacardEnabled(false);
    setProgressPlacardEnabled(false);
    setTrainPlacardEnabled(false);
    setResearchPlacardEnabled(false);
    setDepletedResourcePlacardEnabled(false);
    setResourceIconEnabled(false);
    setStandingArmyEnabled(false, nullptr);
    setTownShieldEnabled(false, nullptr);
    setTownAttackGlowEnabled(false, nullptr);
    removeAllChildren();
    // The reticle is a child: it went with the children.
    if (auto& reticle = overlays_[static_cast<std::size_t>(QVIsoOverlayKind::TargetReticle)]) std::exchange(reticle, nullptr)->remove();
}
