/*
 * Keeps the marketing client's two keys behind one mutex and starts the client with them. The
 * setters have to run before initializeMarketingSDK, or empty strings go out as keys. The
 * first-run flag and the device id are handed over before conversionTrackAllNetworks is called.
 */
#include "game/commerce/QVGameMarketing.h"

#include <mutex>

#include "game/commerce/marketing/TazlinMarketing.h"
#include "game/session/QVGameCommon.h"
#include "kit/XKSession.h"

namespace {

// The mutex and both strings are function-local statics, so a setter called during another file's
// static initialisation still finds them built.
std::mutex& keyMutex() {
    static std::mutex m;
    return m;
}
std::string& gameKey() {
    static std::string key;
    return key;
}
std::string& secretKey() {
    static std::string key;
    return key;
}

}  // namespace

void QVGameMarketing::setMarketingSDKGameKey(const std::string& key) {
    std::lock_guard lock(keyMutex());
    gameKey() = key;
}

std::string QVGameMarketing::marketingSDKGameKey() {
    std::lock_guard lock(keyMutex());
    return gameKey();
}

void QVGameMarketing::setMarketingSDKGameSecretKey(const std::string& key) {
    std::lock_guard lock(keyMutex());
    secretKey() = key;
}

std::string QVGameMarketing::marketingSDKGameSecretKey() {
    std::lock_guard lock(keyMutex());
    return secretKey();
}

void QVGameMarketing::initializeMarketingSDK() {
    TazlinMarketing::initializeWithOptions(
        {{"gameKey", platform::Value(marketingSDKGameKey())}, {"gameSecretKey", platform::Value(marketingSDKGameSecretKey())}});
    TazlinMarketing::setIsAppFirstRun(QVGameCommon::isFirstRun());
    TazlinMarketing::setDeviceID(XKSession::sharedSession().velmoroUuid());
    TazlinMarketing::conversionTrackAllNetworks();
}
