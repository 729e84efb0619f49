#pragma once
// The result object of every command reply, and the process-wide game information.
#include <memory>
#include <mutex>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class RGServerResult : public platform::Object {
    PLATFORM_CLASS(RGServerResult)
public:
    static std::shared_ptr<RGServerResult> resultWithValue(platform::Value value, const std::string& status, platform::ObjectPtr playerData,
                                                           platform::Value metadata);

    // NO for a status other than "OK"; else the value's "success", YES when it has none.
    bool isSuccess() const;
    const platform::Value& objectForKey(std::string_view key) const;
    bool containsKey(std::string_view key) const;

    platform::Value resultValue;     // a dictionary, or null
    platform::ObjectPtr playerData;  // the player record, or null
    platform::Value metadata;        // a dictionary, or null

private:
    bool statusOK_ = false;
};

class RGGameInformation : public platform::Object {
    PLATFORM_CLASS(RGGameInformation)
public:
    static std::shared_ptr<RGGameInformation> sharedInstance();
    // Whether a metadata "player" is the player record (a registered "RGPlayer" or a subclass).
    static bool isPlayerRecord(const platform::Value& v);

    platform::ObjectPtr player() const;
    void updateUserWithPlayer(platform::ObjectPtr player);
    void setPlayer(platform::ObjectPtr player) { updateUserWithPlayer(std::move(player)); }
    bool isStartupComplete() const;
    void setIsStartupComplete(bool v);
    platform::Dictionary assetTypeMd5s() const;
    void setAssetTypeMd5s(platform::Dictionary d);
    std::int32_t countMemoryWarnings() const { return 0; }

private:
    mutable std::mutex mutex_;
    platform::ObjectPtr player_;
    bool isStartupComplete_ = false;
    platform::Dictionary assetTypeMd5s_;
};
