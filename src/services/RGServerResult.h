#pragma once
// The result object of every command reply, and the process-wide game information.
#include <memory>
#include <mutex>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/Error.h"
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

// The older road's batch result: one result per command.
class RGBatchServerResult : public RGServerResult {
    PLATFORM_CLASS(RGBatchServerResult)
public:
    std::vector<std::shared_ptr<RGServerResult>> results;
    std::size_t numberOfResults() const { return results.size(); }
    std::shared_ptr<RGServerResult> resultAtPos(std::size_t i) const { return i < results.size() ? results[i] : nullptr; }
    bool isSuccessForAll() const;
    std::map<std::size_t, std::shared_ptr<RGServerResult>> failedResults() const;
};

// The older road's error texts.
class RGErrorManager {
public:
    static constexpr const char* kErrorDomain = "com.qv.rg";
    static void handleError(const platform::Error&) {}
    // "text" of the reply's "reason" in ErrorCodesAndTexts for an application error (6002).
    static std::string messageForError(const platform::Error& error);
};

// A digest that does not match the server's.
struct RGDigestException : std::runtime_error {
    RGDigestException(std::string name, const std::string& reason) : std::runtime_error(reason), name(std::move(name)) {}
    std::string name;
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
    // Older road: the MD5 of the JSON text with the salt must equal the server's digest; throws
    // RGDigestException when it does not.
    void initializeSharedGamePropertiesWithJson(const std::string& json, const std::string& md5);
    void initializeDataChangesWithJson(const std::string& json, const std::string& md5);
    bool isValidSharedGamePropertiesMD5() const;
    bool isValidGameDataChangeMD5() const;

private:
    mutable std::mutex mutex_;
    platform::ObjectPtr player_;
    bool isStartupComplete_ = false;
    platform::Dictionary assetTypeMd5s_;
    bool validProperties_ = false, validChanges_ = false;
    std::string clientPropertiesMd5_, serverPropertiesMd5_, clientChangesMd5_, serverChangesMd5_;
};
