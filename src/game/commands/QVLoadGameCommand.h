#pragma once
// The first request after every launch: identifies the device and the build and receives the
// whole initial game state. It is posted to "authenticate_iphone" by itself, not through the
// command batches, and its delegate is held strongly until the reply has been handled.
#include <functional>
#include <memory>
#include <string>

#include "platform/Value.h"
#include "services/QVCommand.h"

struct QVLoadGameCommandProtocol {
    virtual ~QVLoadGameCommandProtocol() = default;
    virtual void serviceDidFinishLoadGameWithResult(const platform::Value& /*result*/) {}
    virtual void serviceDidFinishLoadGameWithResult(const platform::Value& /*result*/, const std::shared_ptr<class QVLoadGameCommand>& /*command*/) {}
    virtual void serviceDidFinishLoadGameWithError(const std::string& /*message*/) {}
};

// What the client record reports about the device and the data in use; the defaults read the
// platform and the road's settings, tests replace them.
struct QVLoadGameClientInfo {
    std::function<std::string()> adTrackingId;
    std::function<double()> secondsFromGMT;
    std::function<std::string()> systemVersion;
    std::function<bool()> isOnWiFi;
    std::function<platform::Value()> loadingDetails;
    static QVLoadGameClientInfo& shared();
};

class QVLoadGameCommand : public QVCommand {
    PLATFORM_CLASS(QVLoadGameCommand)
public:
    static constexpr const char* kGameLoadedEvent = "qvMsgGameLoaded";

    static void loadGameWithDelegate(const std::shared_ptr<platform::Object>& delegate);

    // The request body: [identity, client, [command]].
    static platform::Value identityRecord();
    static platform::Value clientRecord();
    static platform::Value commandRecord();

    // Called once the static data is ready: spreads the state over the model and announces it.
    void sendSuccessResultWithDictionary(const platform::Value& returnValue) override;

    // The older load path of the service manager.
    void didFinishLoadGameWithResult(const std::shared_ptr<RGServerResult>& result);
    void didFinishLoadGameWithError(const platform::Error* error);

    // The reply handling, run on the main loop with the exchange of the request.
    static void handleReply(const XKBatchExchange& exchange, const std::shared_ptr<platform::Object>& delegate,
                            const std::shared_ptr<QVLoadGameCommand>& command);
};
