/*
 * Answers the command code's settings questions by forwarding each one to the kit when it is
 * asked. The object keeps no values of its own, so a change in the kit settings or session shows
 * at the next call. Most of the work left here is fitting the kit's types to the interface, above
 * all where a value may be absent.
 */
#include "services/XKKitServerCommandSettings.h"

#include "kit/UIDeviceHardware.h"
#include "kit/XKGlobalStorageManager.h"
#include "kit/XKPreflightConfigs.h"
#include "kit/XKSession.h"
#include "kit/XKVelmoroKitSettings.h"

// Returns a copy; editing it changes nothing in the kit until it is passed to setMetadata.
platform::Dictionary XKKitServerCommandSettings::metadata() const { return *XKVelmoroKitSettings::sharedSettings().metadata(); }

void XKKitServerCommandSettings::setMetadata(const platform::Dictionary& metadata) {
    XKVelmoroKitSettings::sharedSettings().setMetadata(metadata);
}

std::string XKKitServerCommandSettings::userAgent() const { return XKVelmoroKitSettings::sharedSettings().userAgent(); }

int XKKitServerCommandSettings::commandRetryCount() const {
    return static_cast<int>(XKVelmoroKitSettings::sharedSettings().commandRetryCount());
}

double XKKitServerCommandSettings::commandQueueSendInterval() const {
    return XKVelmoroKitSettings::sharedSettings().commandQueueSendInterval();
}

bool XKKitServerCommandSettings::usePersistentCommandQueue() const {
    return XKVelmoroKitSettings::sharedSettings().usePersistentCommandQueue();
}

std::string XKKitServerCommandSettings::velmoroUuid() const { return XKSession::sharedSession().velmoroUuid(); }
std::string XKKitServerCommandSettings::reqId() const { return XKSession::sharedSession().reqId(); }
std::string XKKitServerCommandSettings::sessionId() const { return XKSession::sharedSession().sessionId(); }
// A session without a MAC address gives an empty string, since the interface has no way to say
// "absent" here.
std::string XKKitServerCommandSettings::macAddress() const { return XKSession::sharedSession().macAddress().value_or(""); }
std::string XKKitServerCommandSettings::deviceType() const { return UIDeviceHardware::platformString(); }

std::optional<std::string> XKKitServerCommandSettings::previousClientVersion() const {
    auto v = XKGlobalStorageManager::sharedInstance().objectForKey("prev_client_ver");
    // No stored version is reported as nullopt, which callers can tell apart from a stored empty
    // string.
    if (!v) return std::nullopt;
    return v->as<std::string>();
}

// Server time and the device's own clock below come from different sources, so the two should not
// be mixed in one time difference.
double XKKitServerCommandSettings::currentServerTime() const { return XKServerTime::currentServerTime().unixTime(); }

double XKKitServerCommandSettings::clientWallTime() const { return XKServerTime::deviceTime(); }
