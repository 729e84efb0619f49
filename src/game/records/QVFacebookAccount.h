#pragma once
// The server's record of the player's social-network link ("facebook_account"). Only the token and
// its expiry ("yyyy-MM-dd HH:mm:ss") are used; the rest is kept as the server sends it.
#include <memory>
#include <string>

#include "platform/Object.h"

class QVFacebookAccount : public platform::Object {
    PLATFORM_CLASS(QVFacebookAccount)
public:
    static std::shared_ptr<QVFacebookAccount> create() { return platform::makeObject<QVFacebookAccount>(); }

    std::string facebookId;
    std::string accessToken;
    std::string accessTokenValidUntil;
    std::string userName;
    std::string firstName;
    std::string lastName;
    std::string fullName;
    std::string gender;
};
