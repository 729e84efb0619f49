#pragma once
// The publisher's marketing client: at each activation it reports the install with a snapshot of
// the device data and the first-run flags, signed with a token made from the game's secret key.
// The report goes to the development server only, and only when its host is a loopback address.
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Value.h"

class TazlinMarketingBase;

class TazlinMarketing {
public:
    static constexpr const char* kFirstRunKey = "TazlinMarketingFirstRun";
    static constexpr const char* kRetryFirstInstallKey = "TazlinMarketingRetryFirstInstall";
    static constexpr const char* kPath = "index.php/ostrivel/marketing";
    static constexpr const char* kSdkVersion = "1.4";
    static constexpr double kTimeoutSeconds = 10;

    // The one instance, made on first use.
    static std::shared_ptr<TazlinMarketing> instance();
    // Keys from the options ("gameKey", "gameSecretKey"), the first run set, no device id yet,
    // and the device data made.
    static void initializeWithOptions(const platform::Dictionary& options);
    static void setIsAppFirstRun(bool firstRun);
    static void setDeviceID(const std::string& deviceID);
    // Sends the report to the server settings' base address.
    static void conversionTrackAllNetworks();
    // Lets the instance and the device data go; a reply still on its way is handled by a fresh one.
    static void terminate();

    // The report's payload; building it with a retry pending sets the app's first run again.
    static nlohmann::json payloadData();
    // "data=" and the percent-encoded envelope {"payload": compact payload text, "token": token}.
    static std::string buildBody();
    static std::string buildBody(const std::string& payloadText);
    // Lower-case hex SHA-256 of the text followed by the secret.
    static std::string generateTokenWithString(const std::string& text);
    static std::string generateTokenWithDictionary(const std::vector<std::pair<std::string, std::string>>& entries);
    static std::vector<std::shared_ptr<TazlinMarketingBase>> configurePlugins(const nlohmann::json& keys);
    static void clearConversionAllTracking();
    // Every character outside the unreserved set as %XX of its UTF-8 bytes.
    static std::string percentEncode(const std::string& text);
    // Where the report goes: the base address and the path, when the host is a loopback one.
    static std::optional<std::string> reportAddress(const std::string& baseAddress);

    static bool hasRun();
    static void setFirstRun();
    static bool retryFirstInstall();
    static void setRetryFirstInstall(bool retry);

    // What a successful reply did.
    struct ReplyOutcome {
        bool error = false;       // the reply named an error
        bool keysFound = false;   // it held "clientsdkkeys" (any case)
    };
    static ReplyOutcome handleSuccess(long status, const std::string& body);
    static void handleFailure(const std::string& description);

    std::string gameKey;
    std::string gameSecretKey;
    std::string deviceID;
    // None on an instance made after `terminate` (a late reply's).
    std::optional<bool> isAppFirstRun;
    std::vector<std::shared_ptr<TazlinMarketingBase>> plugins;
};
