/*
 * Builds the shell's payload events and, for alerts, can also send them. The factories wrap their
 * arguments in a shared event, moving vectors, strings and pointers through, and leave the posting
 * to the caller; the two alert broadcast functions go on to dispatch through the shared
 * QVBroadcaster. The ad event is the one that interprets its input, turning a loosely typed
 * dictionary entry into a 32-bit credit count. The alert helpers form a chain in which the shorter
 * forms fill in defaults and call the fuller ones.
 */
#include "game/core/QVShellEvents.h"

#include <cstdlib>
#include <limits>

#include "scenegraph/QVBroadcaster.h"

// One line for each event class, naming QVEvent as its parent and pairing with the PLATFORM_CLASS
// line in the class body. An event class added to the header needs its line here too.
PLATFORM_CLASS_IMPL(QVMsgPrePreRenderEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgTilesChangedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgSelectedTileChangedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgTileTappedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgTownsDownloadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgTownsChangedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgBuildingsDownloadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgNewIncomingArmiesDownloadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgAdsCampaignInfoChangedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgAdsDidFinishWatchAdEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgAvailableBundlesUpdatedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgCommandersDownloadedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVMsgCommandersDeletedEvent, QVEvent)
PLATFORM_CLASS_IMPL(QVAlertEvent, QVEvent)

std::shared_ptr<QVMsgTilesChangedEvent> QVMsgTilesChangedEvent::initWithTopLeft(QVHexPair topLeft, QVHexPair bottomRight) {
    return std::make_shared<QVMsgTilesChangedEvent>(topLeft, bottomRight);
}

// The pointer is passed on unchecked, so an event built from a null tile hands null to its
// listeners.
std::shared_ptr<QVMsgSelectedTileChangedEvent> QVMsgSelectedTileChangedEvent::initWithTile(std::shared_ptr<QVTile> tile) {
    return std::make_shared<QVMsgSelectedTileChangedEvent>(std::move(tile));
}

std::shared_ptr<QVMsgTileTappedEvent> QVMsgTileTappedEvent::initWithTile(std::shared_ptr<QVTile> tile) {
    return std::make_shared<QVMsgTileTappedEvent>(std::move(tile));
}

// topLeft is stored whatever isGetMapData says; it is the reader who must test the flag first.
std::shared_ptr<QVMsgTownsDownloadedEvent> QVMsgTownsDownloadedEvent::initWithTowns(std::vector<std::shared_ptr<QVTown>> towns,
                                                                                    bool isGetMapData, QVHexPair topLeft) {
    return std::make_shared<QVMsgTownsDownloadedEvent>(std::move(towns), isGetMapData, topLeft);
}

std::shared_ptr<QVMsgTownsChangedEvent> QVMsgTownsChangedEvent::initWithTowns(std::vector<std::shared_ptr<QVTown>> towns) {
    return std::make_shared<QVMsgTownsChangedEvent>(std::move(towns));
}

std::shared_ptr<QVMsgBuildingsDownloadedEvent> QVMsgBuildingsDownloadedEvent::initWithBuildings(
    std::vector<std::shared_ptr<QVBuilding>> buildings, bool isGetMapData, QVHexPair topLeft) {
    return std::make_shared<QVMsgBuildingsDownloadedEvent>(std::move(buildings), isGetMapData, topLeft);
}

std::shared_ptr<QVMsgNewIncomingArmiesDownloadedEvent> QVMsgNewIncomingArmiesDownloadedEvent::initWithArmies(
    std::vector<std::shared_ptr<QVIncomingArmy>> armies) {
    return std::make_shared<QVMsgNewIncomingArmiesDownloadedEvent>(std::move(armies));
}

std::shared_ptr<QVMsgAdsCampaignInfoChangedEvent> QVMsgAdsCampaignInfoChangedEvent::initWithCampaignInfo(
    std::shared_ptr<QVAdsCampaignInfo> info) {
    return std::make_shared<QVMsgAdsCampaignInfoChangedEvent>(std::move(info));
}

// The entry may be a number, text or a bool. The result is cut toward zero: 25.9 gives 25, "12abc"
// gives 12 because strtod stops at the first character it can't use, "abc" gives 0, true gives 1
// and 3e9 gives 2147483647. A missing entry leaves 0.
std::shared_ptr<QVMsgAdsDidFinishWatchAdEvent> QVMsgAdsDidFinishWatchAdEvent::initWithDictionary(
    const platform::Dictionary& dictionary) {
    std::int32_t credits = 0;
    if (const platform::Value* v = dictionary.find("credits")) {
        // Both 32-bit limits are exact as doubles, so clamping to them before the cast keeps the
        // cast in range.
        constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
        double n = 0;
        if (v->isNumber()) {
            n = v->doubleValue();
        } else if (v->isString()) {
            n = std::strtod(v->string().c_str(), nullptr);
        } else if (v->isBool()) {
            n = v->boolValue() ? 1 : 0;
        }
        // Out-of-range and non-numbers saturate or read 0 instead of overflowing.
        if (n == n) credits = static_cast<std::int32_t>(n < lo ? lo : (n > hi ? hi : n));
    }
    return std::make_shared<QVMsgAdsDidFinishWatchAdEvent>(credits);
}

std::shared_ptr<QVMsgAvailableBundlesUpdatedEvent> QVMsgAvailableBundlesUpdatedEvent::initWithAvailableBundles(
    std::vector<std::shared_ptr<QVCommerceBundle>> bundles) {
    return std::make_shared<QVMsgAvailableBundlesUpdatedEvent>(std::move(bundles));
}

std::shared_ptr<QVMsgCommandersDownloadedEvent> QVMsgCommandersDownloadedEvent::initWithCommanders(
    std::vector<std::shared_ptr<QVCommander>> commanders) {
    return std::make_shared<QVMsgCommandersDownloadedEvent>(std::move(commanders));
}

// The list is not unpacked into commander objects here, unlike the downloaded event's typed
// vector.
std::shared_ptr<QVMsgCommandersDeletedEvent> QVMsgCommandersDeletedEvent::initWithCommanders(platform::Array commanders) {
    return std::make_shared<QVMsgCommandersDeletedEvent>(std::move(commanders));
}

std::shared_ptr<QVAlertEvent> QVAlertEvent::initWithAlertType(std::uint32_t alertType, std::string message, double duration,
                                                              bool /*bubbles*/) {
    return std::make_shared<QVAlertEvent>(alertType, std::move(message), duration);
}

// The step that eventWithMessage and both broadcast functions pass through; it supplies the unused
// bubbles argument.
std::shared_ptr<QVAlertEvent> QVAlertEvent::eventWithAlertType(std::uint32_t alertType, std::string message, double duration) {
    return initWithAlertType(alertType, std::move(message), duration, false);
}

std::shared_ptr<QVAlertEvent> QVAlertEvent::eventWithMessage(std::string message) {
    return eventWithAlertType(0, std::move(message), kDefaultDuration);
}

// The event is built and dispatched in one go and not returned. A caller that wants to adjust it
// first should use eventWithAlertType and dispatch it itself.
void QVAlertEvent::broadcastAlertWithAlertType(std::uint32_t alertType, std::string message, double duration) {
    QVBroadcaster::sharedInstance().dispatchEvent(eventWithAlertType(alertType, std::move(message), duration));
}

void QVAlertEvent::broadcastAlert(std::string message) { broadcastAlertWithAlertType(0, std::move(message), kDefaultDuration); }
