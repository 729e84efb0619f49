#pragma once
// The game's side of the publisher's marketing client: the two keys, given at process entry, and
// the start of the client with its install report at each activation.
#include <string>

class QVGameMarketing {
public:
    static void setMarketingSDKGameKey(const std::string& key);
    static std::string marketingSDKGameKey();
    static void setMarketingSDKGameSecretKey(const std::string& key);
    static std::string marketingSDKGameSecretKey();
    // Starts the client with the keys, the game's first run and device id, and sends the report.
    static void initializeMarketingSDK();
};
