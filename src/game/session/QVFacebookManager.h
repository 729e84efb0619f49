#pragma once
// The social-network account, as far as this client reaches: no network is linked on Linux, so the
// player is never logged in. A log-in request is logged and counted and goes no further (nothing
// posts "qvMsgFbLogin"); a picture handed over for sharing is logged and dropped.
#include <cstdint>
#include <memory>

#include "platform/ImageTransforms.h"
#include "platform/Object.h"

class QVFacebookManager : public platform::Object {
    PLATFORM_CLASS(QVFacebookManager)
public:
    static std::shared_ptr<QVFacebookManager> facebookManager();

    bool isLoggedIn() const { return false; }
    void login();
    void logout();
    void shareImage(const platform::ImagePtr& image);
    void testPost();

    std::int32_t loginRequests() const { return loginRequests_; }
    std::int32_t imagesOffered() const { return imagesOffered_; }

private:
    std::int32_t loginRequests_ = 0, imagesOffered_ = 0;
};
