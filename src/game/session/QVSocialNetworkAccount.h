#pragma once
// What the menus, the HUD and the model ask of the player's social-network account. The game
// installs its account manager here at its start when the feature is switched on, and removes it
// when it goes; without one there is no account: nothing is logged in and every call does nothing.
#include <memory>
#include <string>

#include "platform/ImageTransforms.h"

class QVSocialNetworkAccount {
public:
    virtual ~QVSocialNetworkAccount() = default;

    // The installed account, or null while the feature is off.
    static std::shared_ptr<QVSocialNetworkAccount> shared();
    static void setShared(std::shared_ptr<QVSocialNetworkAccount> account);
    // Whether the installed account is logged in (false without one).
    static bool sharedIsLoggedIn();

    virtual bool isLoggedIn() const = 0;
    virtual void login() = 0;
    virtual void logout() = 0;
    virtual void testPost() = 0;
    // Shares a picture on the player's wall once publishing is allowed.
    virtual void shareImage(const platform::ImagePtr& image) = 0;
    virtual void postGoalCompletedWithAction(const std::string& action, const std::string& objectId, const std::string& objectType) = 0;
};
