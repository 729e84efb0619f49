/*
 * Builds the overlays of map hexes and the markers of armies, and puts each overlay in its layer
 * of the current scene. qvInstallMapOverlays keeps the layers as weak pointers in one process-wide
 * record and plugs plain functions into the overlay factory and the marker hooks. Functions that
 * need a layer look it up when called, so they follow the latest install and give null once that
 * layer is gone. Each overlay object shares ownership of its placard, node or icon and can take it
 * off the map again.
 */
#include "game/mapview/QVMapOverlays.h"

#include "game/map/QVTile.h"
#include "game/mapview/QVIsoNonScalingOverlays.h"
#include "game/mapview/QVIsoOverlays.h"
#include "game/mapview/QVIsoTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapEffects.h"
#include "game/mapview/QVMapMarkers.h"
#include "game/mapview/QVPlacards.h"
#include "game/model/QVPlayer.h"
#include <mutex>

#include "game/ui/QVGameUI.h"
#include "game/ui/QVGameWidgets.h"
#include "platform/ClassInfo.h"

namespace {

struct Layers {
    std::weak_ptr<QVPlacardViewController> placards;
    std::weak_ptr<QVIsoWorld> world;
    std::weak_ptr<QVIsoNonScalingOverlays> nonScaling;
    std::weak_ptr<platform::ui::View> floatingOverlay;
};
Layers& layers() {
    static Layers l;
    return l;
}

class TownPlacardOverlay : public QVIsoOverlay {
public:
    TownPlacardOverlay(std::shared_ptr<QVTownPlacard> p, std::weak_ptr<QVPlacardViewController> c)
        : QVIsoOverlay(QVIsoOverlayKind::TownPlacard), placard_(std::move(p)), controller_(std::move(c)) {}
    void updateLocation() override { placard_->updateLocation(); }
    // The controller and the fallback take the same two steps, so the placard reaches the reuse
    // pool even when the controller is gone. It has to leave its superview before it is pooled,
    // because the pool may hand it to another tile at once.
    void remove() override {
        if (auto c = controller_.lock()) {
            c->removeTownPlacard(placard_);
        } else {
            placard_->removeFromSuperview();
            placard_->prepareForReuse();
        }
    }

private:
    std::shared_ptr<QVTownPlacard> placard_;
    std::weak_ptr<QVPlacardViewController> controller_;
};

class PlacardOverlay : public QVIsoOverlay {
public:
    PlacardOverlay(QVIsoOverlayKind kind, std::shared_ptr<QVPlacard> p) : QVIsoOverlay(kind), placard_(std::move(p)) {}
    void updateLocation() override { placard_->updateLocation(); }
    void setProgress(const std::string& text, const std::string& barText, float fraction, bool suspended) override {
        QVIsoOverlay::setProgress(text, barText, fraction, suspended);
        // Train, research and depleted placards share this wrapper but are not progress placards:
        // for them the cast gives null and the base call above is all that happens.
        auto* progress = dynamic_cast<QVProgressPlacard*>(placard_.get());
        if (!progress) return;
        progress->setText(text);
        // Comes before the fraction and the bar's text because it may swap the bar's
        // configuration; both values are then set on the bar as newly configured.
        progress->setSuspended(suspended);
        progress->setProgress(fraction);
        if (progress->progressBar) progress->progressBar->setText(barText);
    }
    void remove() override { placard_->removeFromSuperview(); }

private:
    std::shared_ptr<QVPlacard> placard_;
};

class NodeOverlay : public QVIsoOverlay {
public:
    NodeOverlay(QVIsoOverlayKind kind, std::shared_ptr<SPDisplayObject> node) : QVIsoOverlay(kind), node_(std::move(node)) {}
    // A glow was handed to the world through addTownAttackGlow, so the world takes it out as well.
    // Other kinds, and a glow whose world is gone, just leave their parent.
    void remove() override {
        if (kind() == QVIsoOverlayKind::TownAttackGlow) {
            if (auto w = layers().world.lock()) return w->removeTownAttackGlow(node_.get());
        }
        node_->removeFromParent();
    }

private:
    std::shared_ptr<SPDisplayObject> node_;
};

class ResourceIconOverlay : public QVIsoOverlay {
public:
    explicit ResourceIconOverlay(std::shared_ptr<QVFloatingProxyResourceIcon> icon)
        : QVIsoOverlay(QVIsoOverlayKind::ResourceIcon), icon_(std::move(icon)) {}
    void updateLocation() override { icon_->updateLocation(); }
    void remove() override { icon_->removeFromSuperview(); }

private:
    std::shared_ptr<QVFloatingProxyResourceIcon> icon_;
};

// addPlacard places the placard and puts it in the view before the wrapper is made. Without a
// controller or a placard nothing is shown and the result is null.
std::shared_ptr<QVIsoOverlay> placardOverlay(QVIsoOverlayKind kind, const std::shared_ptr<QVPlacard>& placard) {
    auto c = layers().placards.lock();
    if (!c || !placard) return nullptr;
    c->addPlacard(placard);
    return std::make_shared<PlacardOverlay>(kind, placard);
}

// The wrapper keeps its own reference to the node, because remove() needs it later to detach the
// node. A null node or parent gives null and attaches nothing.
std::shared_ptr<QVIsoOverlay> nodeOverlay(QVIsoOverlayKind kind, const std::shared_ptr<SPDisplayObject>& node, SPDisplayObjectContainer* parent) {
    if (!node || !parent) return nullptr;
    static_cast<SPDisplayObjectContainer*>(parent)->addChild(node);
    return std::make_shared<NodeOverlay>(kind, node);
}

// The kind decides the parent: placards go to the controller's view, shields and reticles become
// children of the hex itself, standing armies go to the screen-size layer and glows to the world.
// Null means no overlay was made.
std::shared_ptr<QVIsoOverlay> makeOverlay(QVIsoOverlayKind kind, QVIsoTile& isoTile, const std::shared_ptr<QVTown>& town) {
    const auto& tile = isoTile.model();
    const auto& l = layers();
    switch (kind) {
        case QVIsoOverlayKind::TownPlacard: {
            auto c = l.placards.lock();
            auto p = c ? c->addTownPlacard(tile) : nullptr;
            return p ? std::make_shared<TownPlacardOverlay>(p, c) : nullptr;
        }
        case QVIsoOverlayKind::ProgressPlacard: return placardOverlay(kind, QVProgressPlacard::initWithTile(tile));
        case QVIsoOverlayKind::TrainPlacard: return placardOverlay(kind, QVTrainPlacard::initWithTile(tile));
        case QVIsoOverlayKind::ResearchPlacard: return placardOverlay(kind, QVResearchPlacard::initWithTile(tile));
        case QVIsoOverlayKind::DepletedResourcePlacard: return placardOverlay(kind, QVDepletedResourcePlacard::initWithTile(tile));
        case QVIsoOverlayKind::ResourceIcon: {
            // Checked before the icon is made, so without a floating layer no icon is created.
            auto view = l.floatingOverlay.lock();
            if (!view) return nullptr;
            auto icon = QVFloatingProxyResourceIcon::initWithTile(tile);
            view->addSubview(icon);
            icon->updateLocation();
            return std::make_shared<ResourceIconOverlay>(icon);
        }
        // The locked pointer is a temporary that lives until the whole expression ends, so the raw
        // parent stays valid throughout the call. An expired layer gives a null parent, which
        // nodeOverlay turns into a null result.
        case QVIsoOverlayKind::StandingArmy: return nodeOverlay(kind, QVIsoStandingArmy::initWithTown(town), l.nonScaling.lock().get());
        case QVIsoOverlayKind::TownShield: return nodeOverlay(kind, QVTownShield::initWithTown(town), &isoTile);
        case QVIsoOverlayKind::TargetReticle: return nodeOverlay(kind, QVTargetReticle::init(), &isoTile);
        case QVIsoOverlayKind::TownAttackGlow: {
            auto w = l.world.lock();
            auto glow = QVTownAttackGlow::initWithTown(town);
            if (!w || !glow) return nullptr;
            w->addTownAttackGlow(glow);
            return std::make_shared<NodeOverlay>(kind, glow);
        }
    }
    return nullptr;
}

// The flag must match the army's real type: an army that fails the cast for its flag gives null
// and so no marker.
std::shared_ptr<SPDisplayObject> makeMarker(const std::shared_ptr<platform::Object>& army, bool incoming) {
    if (incoming) {
        auto a = std::dynamic_pointer_cast<QVIncomingArmy>(army);
        return a ? QVIsoIncomingArmy::initWithArmy(a) : nullptr;
    }
    auto a = std::dynamic_pointer_cast<QVArmyCommon>(army);
    return a ? QVIsoArmy::initWithArmy(a) : nullptr;
}

// Passes the armies the player gains on to the screen-size layer.
class ArmyForwarder : public platform::Object, public QVPlayerCommonDelegate {
public:
    void deployedArmyAdded(const std::shared_ptr<QVArmyCommon>& army) override {
        // The layer is looked up for each event, so the one forwarder reaches whichever scene was
        // installed last and drops the event when that scene is gone.
        if (auto n = layers().nonScaling.lock()) n->deployedArmyAdded(army);
    }
    void incomingArmyAdded(const std::shared_ptr<QVIncomingArmy>& army) override {
        if (auto n = layers().nonScaling.lock()) n->incomingArmyAdded(army);
    }
};

}  // namespace

void qvRegisterMapOverlayClasses() {
    static std::once_flag once;
    // Later calls do nothing, and a call from another thread waits until the first has finished,
    // so on return the classes are registered in either case.
    std::call_once(once, [] {
        qvRegisterGameUIClasses();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVPlacardView::staticClassInfo(), &QVPlacard::staticClassInfo(), &QVTownPlacard::staticClassInfo(),
              &QVProgressPlacard::staticClassInfo(), &QVNoticePlacard::staticClassInfo(), &QVTrainPlacard::staticClassInfo(),
              &QVResearchPlacard::staticClassInfo(), &QVDepletedResourcePlacard::staticClassInfo(),
              &QVBuildOutpostPlacard::staticClassInfo(), &QVPlacardViewController::staticClassInfo(),
              &QVFloatingResourceIcon::staticClassInfo(), &QVFloatingProxyResourceIcon::staticClassInfo()})
            r.registerClass(*info);
    });
}

void qvInstallMapOverlays(const QVMapOverlayLayers& given) {
    qvRegisterMapOverlayClasses();
    auto& l = layers();
    l.placards = given.placards;
    l.world = given.world;
    l.nonScaling = given.nonScaling;
    l.floatingOverlay = given.floatingOverlay;
    auto& factory = QVIsoOverlayFactory::current();
    // This function and the lambdas below capture nothing and read layers() when they run. A
    // second install therefore only has to replace the stored layers for them to use the new
    // scene.
    factory.make = makeOverlay;
    factory.placardFadeState = [] {
        auto c = layers().placards.lock();
        // Zero is kShown, so without a controller the placards count as not faded.
        return c ? c->fadeState() : std::int32_t{0};
    };
    auto& markers = QVIsoNonScalingOverlays::markers();
    markers.make = makeMarker;
    markers.deployedArmies = [] {
        std::vector<std::shared_ptr<platform::Object>> out;
        // Before there is a local player the list is empty rather than an error.
        if (auto player = QVPlayerCommon::localPlayerCommon())
            for (const auto& a : player->deployedArmies()) out.push_back(a);
        return out;
    };
    markers.incomingArmies = [] {
        std::vector<std::shared_ptr<platform::Object>> out;
        for (const auto& a : QVIncomingArmy::manager().incomingArmies()) out.push_back(a);
        return out;
    };
    // One forwarder per process: the player holds its delegates weakly.
    static const auto forwarder = std::make_shared<ArmyForwarder>();
    // Remembers the player told last, so installing a new scene for that same player adds no
    // second delegate. With no player yet it stays unchanged, and the next install tries again.
    static std::weak_ptr<QVPlayerCommon> told;
    if (auto player = QVPlayerCommon::localPlayerCommon(); player && told.lock() != player) {
        player->addDelegate(forwarder);
        told = player;
    }
}
