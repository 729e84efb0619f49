#pragma once
// Command answers read from a file in place of the server (the tutorial's scripted replies), and
// per-call response statistics.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Object.h"
#include "platform/Value.h"

class XKCommand;

class XKMockedResponse : public platform::Object {
    PLATFORM_CLASS(XKMockedResponse)
public:
    static std::shared_ptr<XKMockedResponse> create(std::string serviceAndMethod, platform::Value parameters, bool matchAnyParameters,
                                                    const std::string& responseFilename);
    void enable();
    void disable();
    static std::shared_ptr<XKMockedResponse> mockedResponseForCommand(const XKCommand& command);

    // How mock files are read: the asset manager's local look-up once it exists. The default
    // reads the asset cache folder (when set) and then the bundle; a path that would leave them
    // (absolute, "..") reads nothing.
    using AssetLookup = std::function<std::optional<std::string>(const std::string& path)>;
    static void setAssetLookup(AssetLookup lookup);
    // The look-up the game installs at start-up: the process-wide asset manager (a downloaded
    // copy before the shipped one), then the bundle for files its index does not list.
    static AssetLookup assetManagerLookup();
    static void setAssetCacheRoot(std::optional<std::filesystem::path> root);
    static std::optional<std::string> localAssetForPath(const std::string& path);

    bool matchAnyParameters = false;
    std::string serviceAndMethod;
    platform::Value parameters;  // an array
    platform::Value response;    // a dictionary, or null
    platform::Value metadata;    // a dictionary, or null
};

class XKResponseStats : public platform::Object {
    PLATFORM_CLASS(XKResponseStats)
public:
    bool lastTimedOut = false, lastWasBatched = false, lastWasError = false;
    std::int32_t successfulRequests = 0, errors = 0, timeouts = 0, batchedCalls = 0;
    double averageTime = 0, lastTime = 0;  // milliseconds
};

class XKResponseLogger : public platform::Object {
    PLATFORM_CLASS(XKResponseLogger)
public:
    void logResponseWithService(const std::string& service, const std::string& method, double milliseconds, bool timedOut, bool isError,
                                bool batched);
    std::map<std::string, std::shared_ptr<XKResponseStats>> responses;
};
