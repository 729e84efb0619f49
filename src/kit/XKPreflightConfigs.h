#pragma once
// The kit's server clock: the server time from a preflight request to the game server and the
// device time at which that answer arrived. Until a good answer arrives the server clock is the
// device clock. Stored values are atomic: replies and readers may be on different threads.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Value.h"

class XKPreflightConfigs {
public:
    static constexpr const char* kGenericErrorDomain = "Generic Error";

    static XKPreflightConfigs& sharedInstance();

    double serverStartEpochTimeInterval() const { return serverStart_.load(); }
    void setServerStartEpochTimeInterval(double v) { serverStart_.store(v); }
    bool shouldRespondToTimeChange() const { return respondToTimeChange_.load(); }
    void setShouldRespondToTimeChange(bool v) { respondToTimeChange_.store(v); }
    double clientStartTime() const { return clientStart_.load(); }
    void setClientStartTime(double v) { clientStart_.store(v); }

    // Stores the device time now as the client start time.
    void markClientStartTime();
    // Device time now + server start - client start, in seconds since 1970.
    double currentServerEpochTimeInterval() const;

    using SuccessBlock = std::function<void()>;
    using FailureBlock = std::function<void(const platform::Error&)>;
    // GET <metadata server_url>index.php/config?kt=<device time>; the closures run on the loop.
    // The object must outlive its fetches (the shared one lives for the process).
    void fetchConfigsFromServer(SuccessBlock success, FailureBlock failure, bool onlyUpdateTime = false);
    // Applies one preflight result as the fetch does (exposed for the fetch's completion).
    void handleResult(const platform::HttpResult& result, const SuccessBlock& success, const FailureBlock& failure,
                      bool onlyUpdateTime);

    // Decodes a reply body into a value.
    using BodyDecoder = std::function<std::optional<platform::Value>(const std::string& body)>;
    // The reply's reader; the kit's JSON decoder unless one is set (tests give their own).
    static void setBodyDecoder(BodyDecoder decoder);

    // Where requests go and where their results are delivered (tests); default shared ones.
    void setHttpClient(std::shared_ptr<platform::HttpClient> client) { http_ = std::move(client); }
    void setLoop(std::shared_ptr<platform::MainLoop> loop) { loop_ = std::move(loop); }

private:
    std::atomic<double> serverStart_{0};
    std::atomic<bool> respondToTimeChange_{false};
    std::atomic<double> clientStart_{0};
    std::shared_ptr<platform::HttpClient> http_;
    std::shared_ptr<platform::MainLoop> loop_;
};

// Dates on the server's clock.
struct XKServerTime {
    // The device's wall clock, seconds since 1970.
    static double deviceTime();
    static platform::Date currentServerTime();
    // currentServerTime + (date - device now).
    static platform::Date toServerTime(platform::Date date);
    // device now + (date - currentServerTime).
    static platform::Date toLocalTime(platform::Date date);
};
