/*
 * Turns armies into marker children through one shared set of hooks. Creation runs the two list
 * hooks once; later armies arrive one at a time. Both paths end in addMarker, which looks up the
 * maker afresh for each army.
 */
#include "game/mapview/QVIsoNonScalingOverlays.h"

#include "game/core/QVUtilsCommon.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVIsoNonScalingOverlays, QVSprite)

QVIsoNonScalingOverlays::Markers& QVIsoNonScalingOverlays::markers() {
    static Markers m;
    return m;
}
void QVIsoNonScalingOverlays::resetMarkers() { markers() = Markers{}; }

std::shared_ptr<QVIsoNonScalingOverlays> QVIsoNonScalingOverlays::create() {
    auto o = std::make_shared<QVIsoNonScalingOverlays>();
    o->listenForStage();
    const auto& m = markers();
    // Calling an empty std::function throws, so an unset list hook is skipped.
    if (m.deployedArmies)
        for (const auto& army : m.deployedArmies()) o->addArmy(army);
    if (m.incomingArmies)
        for (const auto& army : m.incomingArmies()) o->addIncomingArmy(army);
    return o;
}

void QVIsoNonScalingOverlays::addMarker(const std::shared_ptr<platform::Object>& army, bool incoming) {
    auto& m = markers();
    auto marker = m.make ? m.make(army, incoming) : nullptr;
    // A null from an installed maker also ends up at unmade, not just a missing maker.
    if (marker)
        addChild(marker);
    else if (m.unmade)
        m.unmade(army, incoming);
}

void QVIsoNonScalingOverlays::addArmy(const std::shared_ptr<platform::Object>& army) { addMarker(army, false); }
void QVIsoNonScalingOverlays::addIncomingArmy(const std::shared_ptr<platform::Object>& army) { addMarker(army, true); }

void QVIsoNonScalingOverlays::deployedArmyAdded(const std::shared_ptr<platform::Object>& army) {
    addArmy(army);
    QVUtilsCommon::playRandomSendArmySound();
}
