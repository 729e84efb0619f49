/*
 * Answers log-in and sharing requests with log lines and two counters, all on one shared object
 * that is made at first use and lives until the process ends.
 */
#include "game/session/QVFacebookManager.h"

#include <string>

#include "platform/ClassInfo.h"
#include "platform/Log.h"

PLATFORM_CLASS_IMPL(QVFacebookManager, platform::Object)

std::shared_ptr<QVFacebookManager> QVFacebookManager::facebookManager() {
    static const auto shared = std::make_shared<QVFacebookManager>();
    return shared;
}

void QVFacebookManager::login() {
    ++loginRequests_;
    platform::logInfo("QVFacebookManager: login (no social network on this platform)");
}

void QVFacebookManager::logout() { platform::logInfo("QVFacebookManager: logout (never logged in)"); }

void QVFacebookManager::shareImage(const platform::ImagePtr& image) {
    // Counted before the image is looked at, so a share without an image raises imagesOffered too.
    ++imagesOffered_;
    if (image)
        platform::logInfo("QVFacebookManager: shareImage %dx%d dropped (never logged in)", image->pixelWidth(), image->pixelHeight());
    else
        platform::logInfo("QVFacebookManager: shareImage without an image");
}

void QVFacebookManager::testPost() { platform::logInfo("QVFacebookManager: testPost (never logged in)"); }
