#pragma once
// The per-hex overlay object of a hex whose building has something to show: a command centre, a
// stronghold, or a busy, harvesting or threatened building of the local player. It decides which
// overlays the hex shows and keeps them in step with the model, every frame while it has any.
#include <array>
#include <cstdint>
#include <memory>

#include "game/mapview/QVIsoOverlays.h"
#include "scenegraph/SPDisplayObject.h"

class QVEvent;
class QVTile;
class QVTown;

class QVIsoTile : public SPSprite {
    PLATFORM_CLASS(QVIsoTile)
public:
    // Creates, refreshes or removes the iso tile in the slot, under the parent sprite.
    static void updateIsoTile(std::shared_ptr<QVIsoTile>& slot, QVTile& tile, const std::shared_ptr<SPSprite>& parentView);
    // Whether the hex needs an iso tile at all.
    static bool needsIsoTile(const QVTile& tile);

    static std::shared_ptr<QVIsoTile> initWithModel(const std::shared_ptr<QVTile>& tile);
    ~QVIsoTile() override;

    const std::shared_ptr<QVTile>& model() const { return tile_; }
    void setModel(const std::shared_ptr<QVTile>& tile);
    void notifyTileChanged() { updateView(); }
    void update(QVEvent& event);
    void updateView();
    void updateProgress();
    void handleUpdateState();
    void setUpdating(bool updating);
    bool isUpdating() const { return isUpdating_; }
    // Switches every overlay off and drops the children.
    void clearView();

    void setTownPlacardEnabled(bool on);
    void setProgressPlacardEnabled(bool on);
    void setTrainPlacardEnabled(bool on);
    void setResearchPlacardEnabled(bool on);
    void setDepletedResourcePlacardEnabled(bool on);
    void setResourceIconEnabled(bool on);
    void setStandingArmyEnabled(bool on, const std::shared_ptr<QVTown>& town);
    void setTownShieldEnabled(bool on, const std::shared_ptr<QVTown>& town);
    void setTargetReticleEnabled(bool on);
    void setTownAttackGlowEnabled(bool on, const std::shared_ptr<QVTown>& town);
    void setTilePositionEnabled(bool) {}

    // The overlay while it is on, else null.
    const std::shared_ptr<QVIsoOverlay>& overlay(QVIsoOverlayKind kind) const { return overlays_[static_cast<std::size_t>(kind)]; }
    // Registrations for the per-frame update made so far (one at most).
    std::int32_t preRenderRegistrations() const { return registrations_; }

private:
    // Answers whether the overlay changed.
    bool setEnabled(QVIsoOverlayKind kind, bool on, const std::shared_ptr<QVTown>& town);
    bool hasNativeOverlay() const;

    std::shared_ptr<QVTile> tile_;
    std::array<std::shared_ptr<QVIsoOverlay>, 10> overlays_;
    bool isUpdating_ = false;
    std::int32_t registrations_ = 0;
};
