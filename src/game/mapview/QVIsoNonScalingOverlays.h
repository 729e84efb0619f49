#pragma once
// The layer above the map that keeps its children at screen size: one marker per deployed army
// and per army marching on the player. The markers come from a maker the armies' area installs;
// until then each army asked for goes to an observer (tests), never into a list that would keep
// the army alive.
#include <functional>
#include <memory>
#include <vector>

#include "game/mapview/QVMapSprites.h"

class QVIsoNonScalingOverlays : public QVSprite {
    PLATFORM_CLASS(QVIsoNonScalingOverlays)
public:
    struct Markers {
        // A marker for a deployed (incoming false) or incoming army; null when none can be made.
        std::function<std::shared_ptr<SPDisplayObject>(const std::shared_ptr<platform::Object>& army, bool incoming)> make;
        // The local player's armies when the layer is made.
        std::function<std::vector<std::shared_ptr<platform::Object>>()> deployedArmies;
        std::function<std::vector<std::shared_ptr<platform::Object>>()> incomingArmies;
        // Told of each army asked for with no maker; none in the client.
        std::function<void(const std::shared_ptr<platform::Object>& army, bool incoming)> unmade;
    };
    static Markers& markers();
    static void resetMarkers();

    // Adds a marker for every army the player has now.
    static std::shared_ptr<QVIsoNonScalingOverlays> create();

    void addArmy(const std::shared_ptr<platform::Object>& army);
    void addIncomingArmy(const std::shared_ptr<platform::Object>& army);
    // A newly deployed army also plays a send-army voice line.
    void deployedArmyAdded(const std::shared_ptr<platform::Object>& army);
    void incomingArmyAdded(const std::shared_ptr<platform::Object>& army) { addIncomingArmy(army); }

private:
    void addMarker(const std::shared_ptr<platform::Object>& army, bool incoming);
};
