/*
 * Holds the one settings object the command road shares, and an in-memory implementation that
 * stands in until another is installed. Two locks split the work: commandSettingsMutex covers just
 * the shared pointer, while an object's own mutex_ covers its fields. Each accessor takes mutex_
 * for a single step, so values read by two calls may come from either side of a setter that ran in
 * between.
 */
#include "services/XKServerCommandSettings.h"

namespace {
std::mutex commandSettingsMutex;
// The reference is to the stored pointer itself, so callers must hold commandSettingsMutex for as
// long as they use it.
std::shared_ptr<XKServerCommandSettings>& sharedSettings() {
    static std::shared_ptr<XKServerCommandSettings> s;
    return s;
}
}  // namespace

std::shared_ptr<XKServerCommandSettings> XKServerCommandSettings::shared() {
    std::lock_guard lock(commandSettingsMutex);
    auto& s = sharedSettings();
    // The default is built on the first request, so a non-null setShared made earlier means it is
    // never constructed.
    if (!s) s = std::make_shared<XKBasicServerCommandSettings>();
    return s;
}

// Null drops the current object, and the next shared() call builds a fresh default. Callers that
// already hold the old pointer keep using the old object.
void XKServerCommandSettings::setShared(std::shared_ptr<XKServerCommandSettings> settings) {
    std::lock_guard lock(commandSettingsMutex);
    sharedSettings() = std::move(settings);
}

// The clock must not be null, because both time readers dereference it unchecked.
XKBasicServerCommandSettings::XKBasicServerCommandSettings(std::shared_ptr<platform::Clock> clock) : clock_(std::move(clock)) {}

platform::Dictionary XKBasicServerCommandSettings::metadata() const {
    std::lock_guard lock(mutex_);
    return metadata_;
}

void XKBasicServerCommandSettings::setMetadata(const platform::Dictionary& metadata) {
    std::lock_guard lock(mutex_);
    // With {a:1} stored, merging {a:2, b:3} leaves {a:1, b:3}. To change a present key, use
    // setMetadataValue, or remove the key first.
    for (const auto& [key, value] : metadata)
        if (!metadata_.contains(key)) metadata_.set(key, value);
}

std::string XKBasicServerCommandSettings::userAgent() const {
    std::lock_guard lock(mutex_);
    return userAgent_;
}
int XKBasicServerCommandSettings::commandRetryCount() const {
    std::lock_guard lock(mutex_);
    return retryCount_;
}
std::string XKBasicServerCommandSettings::velmoroUuid() const {
    std::lock_guard lock(mutex_);
    return uuid_;
}
std::string XKBasicServerCommandSettings::reqId() const {
    std::lock_guard lock(mutex_);
    return reqId_;
}
std::string XKBasicServerCommandSettings::sessionId() const {
    std::lock_guard lock(mutex_);
    return sessionId_;
}
std::string XKBasicServerCommandSettings::macAddress() const {
    std::lock_guard lock(mutex_);
    return macAddress_;
}
std::string XKBasicServerCommandSettings::deviceType() const {
    std::lock_guard lock(mutex_);
    return deviceType_;
}
std::optional<std::string> XKBasicServerCommandSettings::previousClientVersion() const {
    std::lock_guard lock(mutex_);
    return previousClientVersion_;
}
double XKBasicServerCommandSettings::currentServerTime() const {
    std::lock_guard lock(mutex_);
    // A wall time of 1000 with an offset of -3 gives 997.
    return clock_->wallTime() + serverOffset_;
}
// No lock is needed to reach clock_, since it is set in the constructor and not reassigned.
double XKBasicServerCommandSettings::clientWallTime() const { return clock_->wallTime(); }

void XKBasicServerCommandSettings::setMetadataValue(const std::string& key, platform::Value value) {
    std::lock_guard lock(mutex_);
    metadata_.set(key, std::move(value));
}
void XKBasicServerCommandSettings::removeMetadataValue(const std::string& key) {
    std::lock_guard lock(mutex_);
    metadata_.erase(key);
}
void XKBasicServerCommandSettings::setUserAgent(std::string v) {
    std::lock_guard lock(mutex_);
    userAgent_ = std::move(v);
}
void XKBasicServerCommandSettings::setCommandRetryCount(int n) {
    std::lock_guard lock(mutex_);
    retryCount_ = n;
}
void XKBasicServerCommandSettings::setIdentity(std::string uuid, std::string reqId, std::string sessionId, std::string macAddress) {
    // All four values change under one lock, so two concurrent calls cannot leave a mix of their
    // identities.
    std::lock_guard lock(mutex_);
    uuid_ = std::move(uuid);
    reqId_ = std::move(reqId);
    sessionId_ = std::move(sessionId);
    macAddress_ = std::move(macAddress);
}
void XKBasicServerCommandSettings::setDeviceType(std::string v) {
    std::lock_guard lock(mutex_);
    deviceType_ = std::move(v);
}
void XKBasicServerCommandSettings::setPreviousClientVersion(std::optional<std::string> v) {
    std::lock_guard lock(mutex_);
    previousClientVersion_ = std::move(v);
}
void XKBasicServerCommandSettings::setServerTimeOffset(double seconds) {
    std::lock_guard lock(mutex_);
    serverOffset_ = seconds;
}
