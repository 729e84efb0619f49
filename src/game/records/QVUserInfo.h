#pragma once
// The player's account summary and identity, as every reply's metadata carries them ("user_info"
// and "user"). The latest of each is kept class-wide for the game, the tutorial and the menus.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Object.h"

class QVUserInfo : public platform::Object {
    PLATFORM_CLASS(QVUserInfo)
public:
    static std::shared_ptr<QVUserInfo> create() { return platform::makeObject<QVUserInfo>(); }

    bool isTutorialComplete = false;
    bool isSpender = false;
    std::int32_t hardCurrency = 0;
    float usdSpent = 0;
    std::string facebookRewardDate;

    // Null until the first reply that carries one. Main thread only.
    static std::shared_ptr<QVUserInfo> sharedInstance();
    static void setSharedInstance(std::shared_ptr<QVUserInfo> info);
    static const std::string& userId();
    static void setUserId(std::string userId);

    // Registers QVUserInfo and QVUser for the object coding (once).
    static void registerClasses();
    // Makes the metadata handler keep the shared instance and the user id.
    static void installMetadataHandlers();
};

class QVUser : public platform::Object {
    PLATFORM_CLASS(QVUser)
public:
    static std::shared_ptr<QVUser> create() { return platform::makeObject<QVUser>(); }

    std::string id;
};
