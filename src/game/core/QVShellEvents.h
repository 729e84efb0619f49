/*
 * Declares small event classes over QVEvent, each with a static factory that returns a shared_ptr
 * and with getters for its payload. The constructor passes the class's kType to QVEvent and stores
 * the payload in private fields. A sender builds an event and dispatches it; a listener registered
 * for the same type string then reads the payload. Most payloads have no setters, but the tile
 * range and the alert can be changed after construction. Model objects are held by shared_ptr, so
 * an event keeps them alive for as long as it exists itself.
 */
#pragma once
// Payload events that the map, the model, commerce and the alert ticker post over the
// broadcaster. Each fixes its type string; listeners read the payload from the event.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/core/QVHexPair.h"
#include "platform/Value.h"
#include "scenegraph/QVEvent.h"

// Forward declarations are enough because the events only hold, move and hand out shared_ptrs to
// these types. Code that looks inside a payload object must include that type's own header.
class QVTile;
class QVTown;
class QVBuilding;
class QVIncomingArmy;
class QVAdsCampaignInfo;
class QVCommerceBundle;
class QVCommander;

// Per-frame events of the game step, each with the seconds since the previous frame.
class QVMsgPrePreRenderEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgPrePreRenderEvent)
public:
    // Register listeners with this constant rather than a typed-out string, so that sender and
    // listener can't drift apart.
    static constexpr const char* kType = "qvMsgPrePreRender";
    // Public because std::make_shared, which the factory uses, has to reach the constructor.
    explicit QVMsgPrePreRenderEvent(double seconds) : QVEvent(kType), seconds_(seconds) {}
    static std::shared_ptr<QVMsgPrePreRenderEvent> initWithSeconds(double seconds) { return std::make_shared<QVMsgPrePreRenderEvent>(seconds); }
    double seconds() const { return seconds_; }

private:
    double seconds_;
};

// Names a range of the map by two hex corners and carries no tiles, so a listener has to look up
// the tiles itself.
class QVMsgTilesChangedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgTilesChangedEvent)
public:
    // The string contains "Iso" while the class name does not, so it can't be derived from the
    // class name.
    static constexpr const char* kType = "qvMsgIsoTilesChanged";
    static std::shared_ptr<QVMsgTilesChangedEvent> initWithTopLeft(QVHexPair topLeft, QVHexPair bottomRight);
    QVMsgTilesChangedEvent(QVHexPair topLeft, QVHexPair bottomRight) : QVEvent(kType), topLeft_(topLeft), bottomRight_(bottomRight) {}
    QVHexPair topLeft() const { return topLeft_; }
    QVHexPair bottomRight() const { return bottomRight_; }
    // The event is shared by pointer: a change made through one holder is seen by every other
    // holder of the same event.
    void setTopLeft(QVHexPair p) { topLeft_ = p; }
    void setBottomRight(QVHexPair p) { bottomRight_ = p; }

private:
    // Stored as given; nothing here puts the two corners in order or checks them.
    QVHexPair topLeft_, bottomRight_;
};

// Selection and taps carry the tile concerned.
class QVMsgSelectedTileChangedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgSelectedTileChangedEvent)
public:
    static constexpr const char* kType = "qvMsgSelectedTileChanged";
    static std::shared_ptr<QVMsgSelectedTileChangedEvent> initWithTile(std::shared_ptr<QVTile> tile);
    explicit QVMsgSelectedTileChangedEvent(std::shared_ptr<QVTile> tile) : QVEvent(kType), tile_(std::move(tile)) {}
    // The reference points into the event. Copy the shared_ptr if the tile must outlive it.
    const std::shared_ptr<QVTile>& tile() const { return tile_; }

private:
    std::shared_ptr<QVTile> tile_;
};

// Same payload as the selection event but a separate type string, so a listener interested in both
// taps and selection changes must register for each.
class QVMsgTileTappedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgTileTappedEvent)
public:
    static constexpr const char* kType = "qvMsgTileTapped";
    static std::shared_ptr<QVMsgTileTappedEvent> initWithTile(std::shared_ptr<QVTile> tile);
    explicit QVMsgTileTappedEvent(std::shared_ptr<QVTile> tile) : QVEvent(kType), tile_(std::move(tile)) {}
    const std::shared_ptr<QVTile>& tile() const { return tile_; }

private:
    std::shared_ptr<QVTile> tile_;
};

// getMapDataTopLeft means something only when isGetMapData is true (a map-data reply).
class QVMsgTownsDownloadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgTownsDownloadedEvent)
public:
    static constexpr const char* kType = "qvMsgTownsDownloaded";
    static std::shared_ptr<QVMsgTownsDownloadedEvent> initWithTowns(std::vector<std::shared_ptr<QVTown>> towns,
                                                                    bool isGetMapData, QVHexPair getMapDataTopLeft);
    // Takes the vector by value and moves it in, so a caller that passes a temporary or a moved
    // vector pays for no copy of the list.
    QVMsgTownsDownloadedEvent(std::vector<std::shared_ptr<QVTown>> towns, bool isGetMapData, QVHexPair topLeft)
        : QVEvent(kType), towns_(std::move(towns)), isGetMapData_(isGetMapData), getMapDataTopLeft_(topLeft) {}
    // The vector belongs to the event, but the towns in it are shared: changing a town through
    // this list changes it for everyone who holds it. An empty list is possible and is not
    // filtered out here.
    const std::vector<std::shared_ptr<QVTown>>& towns() const { return towns_; }
    bool isGetMapData() const { return isGetMapData_; }
    QVHexPair getMapDataTopLeft() const { return getMapDataTopLeft_; }

private:
    std::vector<std::shared_ptr<QVTown>> towns_;
    bool isGetMapData_;
    // Filled even when isGetMapData_ is false, so its value alone can't tell a map-data reply from
    // another one.
    QVHexPair getMapDataTopLeft_;
};

// Carries towns without the map-data flag and corner of the downloaded event, so a listener can't
// learn from it which request, if any, lay behind the change.
class QVMsgTownsChangedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgTownsChangedEvent)
public:
    static constexpr const char* kType = "qvMsgTownsChanged";
    static std::shared_ptr<QVMsgTownsChangedEvent> initWithTowns(std::vector<std::shared_ptr<QVTown>> towns);
    explicit QVMsgTownsChangedEvent(std::vector<std::shared_ptr<QVTown>> towns) : QVEvent(kType), towns_(std::move(towns)) {}
    const std::vector<std::shared_ptr<QVTown>>& towns() const { return towns_; }

private:
    std::vector<std::shared_ptr<QVTown>> towns_;
};

// Has the same shape as QVMsgTownsDownloadedEvent, with the same rule: check isGetMapData() before
// using getMapDataTopLeft().
class QVMsgBuildingsDownloadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgBuildingsDownloadedEvent)
public:
    static constexpr const char* kType = "qvMsgBuildingsDownloaded";
    static std::shared_ptr<QVMsgBuildingsDownloadedEvent> initWithBuildings(std::vector<std::shared_ptr<QVBuilding>> buildings,
                                                                            bool isGetMapData, QVHexPair getMapDataTopLeft);
    QVMsgBuildingsDownloadedEvent(std::vector<std::shared_ptr<QVBuilding>> buildings, bool isGetMapData, QVHexPair topLeft)
        : QVEvent(kType), buildings_(std::move(buildings)), isGetMapData_(isGetMapData), getMapDataTopLeft_(topLeft) {}
    const std::vector<std::shared_ptr<QVBuilding>>& buildings() const { return buildings_; }
    bool isGetMapData() const { return isGetMapData_; }
    QVHexPair getMapDataTopLeft() const { return getMapDataTopLeft_; }

private:
    std::vector<std::shared_ptr<QVBuilding>> buildings_;
    bool isGetMapData_;
    QVHexPair getMapDataTopLeft_;
};

// Carries just the list it is given. Whether the armies are really new is for the sender to
// decide, as nothing here compares them with earlier ones.
class QVMsgNewIncomingArmiesDownloadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgNewIncomingArmiesDownloadedEvent)
public:
    static constexpr const char* kType = "qvMsgNewIncomingArmiesDownloaded";
    static std::shared_ptr<QVMsgNewIncomingArmiesDownloadedEvent> initWithArmies(std::vector<std::shared_ptr<QVIncomingArmy>> armies);
    explicit QVMsgNewIncomingArmiesDownloadedEvent(std::vector<std::shared_ptr<QVIncomingArmy>> armies)
        : QVEvent(kType), armies_(std::move(armies)) {}
    const std::vector<std::shared_ptr<QVIncomingArmy>>& armies() const { return armies_; }

private:
    std::vector<std::shared_ptr<QVIncomingArmy>> armies_;
};

// Hands over the whole campaign info object rather than the fields that changed.
class QVMsgAdsCampaignInfoChangedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgAdsCampaignInfoChangedEvent)
public:
    static constexpr const char* kType = "qvMsgAdsCampaignInfoChanged";
    static std::shared_ptr<QVMsgAdsCampaignInfoChangedEvent> initWithCampaignInfo(std::shared_ptr<QVAdsCampaignInfo> info);
    explicit QVMsgAdsCampaignInfoChangedEvent(std::shared_ptr<QVAdsCampaignInfo> info)
        : QVEvent(kType), campaignInfo_(std::move(info)) {}
    // Null if the event was built with null, so test it before use.
    const std::shared_ptr<QVAdsCampaignInfo>& campaignInfo() const { return campaignInfo_; }

private:
    std::shared_ptr<QVAdsCampaignInfo> campaignInfo_;
};

// Reports the credits as a plain count. The rest of the dictionary passed to the factory is not
// kept, so a listener that needs another entry from it needs a new field here.
class QVMsgAdsDidFinishWatchAdEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgAdsDidFinishWatchAdEvent)
public:
    static constexpr const char* kType = "qvMsgAdsDidFinishWatchAd";
    // credits: the integer value of the dictionary's "credits" (a number or numeric text), else 0.
    static std::shared_ptr<QVMsgAdsDidFinishWatchAdEvent> initWithDictionary(const platform::Dictionary& dictionary);
    // Takes a ready count and bypasses the conversion and clamping that initWithDictionary does.
    explicit QVMsgAdsDidFinishWatchAdEvent(std::int32_t credits) : QVEvent(kType), credits_(credits) {}
    // Zero can mean a real 0, a missing entry or text that is no number; the event does not tell
    // them apart. A negative number in range is kept as it is.
    std::int32_t credits() const { return credits_; }

private:
    std::int32_t credits_;
};

// Carries the list of bundles itself, so listeners need not ask for it again.
class QVMsgAvailableBundlesUpdatedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgAvailableBundlesUpdatedEvent)
public:
    static constexpr const char* kType = "qvMsgAvailableBundlesUpdated";
    static std::shared_ptr<QVMsgAvailableBundlesUpdatedEvent> initWithAvailableBundles(
        std::vector<std::shared_ptr<QVCommerceBundle>> bundles);
    explicit QVMsgAvailableBundlesUpdatedEvent(std::vector<std::shared_ptr<QVCommerceBundle>> bundles)
        : QVEvent(kType), availableBundles_(std::move(bundles)) {}
    const std::vector<std::shared_ptr<QVCommerceBundle>>& availableBundles() const { return availableBundles_; }

private:
    std::vector<std::shared_ptr<QVCommerceBundle>> availableBundles_;
};

// Carries typed commander objects, in contrast to the deletion event below, whose records stay
// untyped. One handler can't read both lists the same way.
class QVMsgCommandersDownloadedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgCommandersDownloadedEvent)
public:
    static constexpr const char* kType = "qvMsgCommandersDownloaded";
    static std::shared_ptr<QVMsgCommandersDownloadedEvent> initWithCommanders(std::vector<std::shared_ptr<QVCommander>> commanders);
    explicit QVMsgCommandersDownloadedEvent(std::vector<std::shared_ptr<QVCommander>> commanders)
        : QVEvent(kType), commanders_(std::move(commanders)) {}
    const std::vector<std::shared_ptr<QVCommander>>& commanders() const { return commanders_; }

private:
    std::vector<std::shared_ptr<QVCommander>> commanders_;
};

// Posted under the singular type name, which is what listeners register for. Carries the reply's
// deletion list as received (commander records).
class QVMsgCommandersDeletedEvent : public QVEvent {
    PLATFORM_CLASS(QVMsgCommandersDeletedEvent)
public:
    static constexpr const char* kType = "qvMsgCommanderDeleted";
    static std::shared_ptr<QVMsgCommandersDeletedEvent> initWithCommanders(platform::Array commanders);
    explicit QVMsgCommandersDeletedEvent(platform::Array commanders) : QVEvent(kType), commanders_(std::move(commanders)) {}
    // The elements are platform values, not QVCommander pointers, so a listener has to check and
    // read each record itself.
    const platform::Array& commanders() const { return commanders_; }

private:
    platform::Array commanders_;
};

// One line for the alert ticker. Type 0 is an ordinary alert, 1 a goal show-me text.
class QVAlertEvent : public QVEvent {
    PLATFORM_CLASS(QVAlertEvent)
public:
    static constexpr const char* kType = "qvMsgAlert";
    // Used by eventWithMessage and broadcastAlert, the two forms that take no duration.
    static constexpr double kDefaultDuration = 2.5;

    // `bubbles` is accepted for the callers' sake and changes nothing.
    static std::shared_ptr<QVAlertEvent> initWithAlertType(std::uint32_t alertType, std::string message, double duration,
                                                           bool bubbles);
    // The event... functions return an event that is not yet sent, while the broadcast...
    // functions below send it at once.
    static std::shared_ptr<QVAlertEvent> eventWithAlertType(std::uint32_t alertType, std::string message, double duration);
    static std::shared_ptr<QVAlertEvent> eventWithMessage(std::string message);
    static void broadcastAlertWithAlertType(std::uint32_t alertType, std::string message, double duration);
    static void broadcastAlert(std::string message);

    // Stores its arguments unchecked: an empty message, an unknown type or a negative duration
    // reaches the listener as given.
    QVAlertEvent(std::uint32_t alertType, std::string message, double duration)
        : QVEvent(kType), alertType_(alertType), message_(std::move(message)), duration_(duration) {}

    std::uint32_t alertType() const { return alertType_; }
    // The setters let a sender adjust an alert between building and dispatching it. The type
    // string is not affected, so the same listeners receive it whatever the alert type.
    void setAlertType(std::uint32_t t) { alertType_ = t; }
    const std::string& message() const { return message_; }
    void setMessage(std::string m) { message_ = std::move(m); }
    double duration() const { return duration_; }
    void setDuration(double d) { duration_ = d; }

private:
    std::uint32_t alertType_;
    std::string message_;
    double duration_;
};
