#pragma once
// The overlays a hex's iso tile switches on and off (placards, markers, shield, glow, reticle,
// resource icon), reached through one factory that the overlays' own area fills. Until it does,
// every switch is recorded, so what a hex would show can be seen and tested.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/QVHexMath.h"
#include "platform/Object.h"

class QVIsoTile;
class QVTown;

enum class QVIsoOverlayKind {
    TownPlacard,
    ProgressPlacard,
    TrainPlacard,
    ResearchPlacard,
    DepletedResourcePlacard,
    ResourceIcon,
    StandingArmy,
    TownShield,
    TargetReticle,
    TownAttackGlow,
};
const char* qvIsoOverlayName(QVIsoOverlayKind kind);

// One overlay while it is on. The base is the stand-in used while no maker exists.
class QVIsoOverlay : public platform::Object {
    PLATFORM_CLASS(QVIsoOverlay)
public:
    explicit QVIsoOverlay(QVIsoOverlayKind kind = QVIsoOverlayKind::TownPlacard) : kind_(kind) {}
    QVIsoOverlayKind kind() const { return kind_; }
    // Follows the hex on screen.
    virtual void updateLocation() {}
    // The progress placard's look: caption, bar text, filled fraction in [0, 1], suspended look.
    virtual void setProgress(const std::string& text, const std::string& barText, float fraction, bool suspended) {
        text_ = text, barText_ = barText, fraction_ = fraction, suspended_ = suspended;
    }
    // Takes the overlay off the map (returns a pooled placard).
    virtual void remove() {}

    const std::string& text() const { return text_; }
    const std::string& barText() const { return barText_; }
    float fraction() const { return fraction_; }
    bool suspended() const { return suspended_; }

private:
    QVIsoOverlayKind kind_;
    std::string text_, barText_;
    float fraction_ = 0;
    bool suspended_ = false;
};

struct QVIsoOverlayFactory {
    // Makes and places an overlay for the iso tile (the town for the town-level ones); null
    // falls back to the recording stand-in.
    std::function<std::shared_ptr<QVIsoOverlay>(QVIsoOverlayKind, QVIsoTile& tile, const std::shared_ptr<QVTown>& town)> make;
    // The placard controller's fade state: 0 shown, 1 hidden, 2 fading out, 3 fading in.
    std::function<std::int32_t()> placardFadeState;

    struct Switch {
        QVHexCoord hex;
        QVIsoOverlayKind kind;
        bool on;
    };
    // Every switch made through the stand-in, oldest first.
    std::vector<Switch> recorded;

    static QVIsoOverlayFactory& current();
    static void reset();
};
