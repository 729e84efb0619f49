#pragma once
// A player action as one server call: the command record, the game's command base with its
// target callbacks and outcome rules, the blocking variant, and the service manager that sends
// commands through the game's two dispatchers (or answers them from a mock).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/Error.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "services/RGServerResult.h"
#include "services/XKServerCommand.h"

class XKCommand;
class QVCommand;
class XKLocalPlayerChanges;
class CommandQueue;

struct XKCommandDelegate {
    virtual ~XKCommandDelegate() = default;
    virtual void commandDidFinishLoading(const std::shared_ptr<XKCommand>& /*command*/, const std::shared_ptr<RGServerResult>& /*result*/) {}
    virtual void commandDidFinishLoading(const std::shared_ptr<XKCommand>& /*command*/, const platform::Error& /*error*/) {}
};

// --- what the road calls of the game until those classes exist --------------------------------

// The connection manager's side of a failed command.
struct QVConnectionManagerDelegate {
    virtual ~QVConnectionManagerDelegate() = default;
    // Transport failures, missing responses and "UNKNOWN_ERROR": the manager retries or cancels.
    // `reason` is 1 for a server-side failure, 0 otherwise.
    virtual void commandFailed(const std::shared_ptr<QVCommand>& /*command*/, int /*reason*/) {}
    // A batch refused for the player's account or the request itself (banned 104, session no
    // longer valid 106, logged out 108, signature refused 109): not to be retried silently. The
    // error's domain is XKServerCommandErrorDomain, its code one of those, and its user info has
    // "status" (the refusal's text) besides "result" and "statusCode".
    virtual void commandRefused(const std::shared_ptr<QVCommand>& /*command*/, const platform::Error& /*error*/) {}
    virtual void gameDidGoDown() {}
};

// The full-screen overlay that takes no input while blocking commands are in flight; it counts.
struct QVBlockingOverlay {
    virtual ~QVBlockingOverlay() = default;
    virtual void block() {}
    virtual void unblock() {}
};

// Popups and alerts of the command road.
struct QVCommandPresenter {
    virtual ~QVCommandPresenter() = default;
    // The error popup for a refusal reason (it looks the text up in the error table).
    virtual void showErrorPopup(const std::string& /*reason*/) {}
    // An alert with one button.
    virtual void showAlert(const std::string& /*title*/, const std::string& /*message*/, const std::string& /*button*/,
                           std::function<void()> /*onButton*/) {}
    virtual void openURL(const std::string& /*url*/) {}
};

// Where the road finds the game's pieces; the game object sets them at its creation.
struct QVCommandHost {
    static std::weak_ptr<QVConnectionManagerDelegate>& connectionManager();
    static std::weak_ptr<QVBlockingOverlay>& blockingOverlay();
    static std::weak_ptr<QVCommandPresenter>& presenter();
};

// --- selectors ---------------------------------------------------------------------------------

// A target's operation as data: false when the target is not of the operation's protocol.
using QVSelector = std::function<bool(platform::Object& target, const std::vector<platform::Value>& args)>;

namespace qvselector {
template <class T>
T argument(const platform::Value& v) {
    if constexpr (std::is_same_v<T, platform::Value>) return v;
    else return v.as<T>().value_or(T{});
}
template <class P, class... A, std::size_t... I>
void call(P& p, void (P::*m)(A...), const std::vector<platform::Value>& args, std::index_sequence<I...>) {
    (p.*m)(argument<std::decay_t<A>>(args[I])...);
}
}  // namespace qvselector

template <class P, class... A>
QVSelector qvSelector(void (P::*m)(A...)) {
    return [m](platform::Object& target, const std::vector<platform::Value>& args) {
        auto* p = dynamic_cast<P*>(&target);
        if (!p || args.size() < sizeof...(A)) return false;
        qvselector::call(*p, m, args, std::index_sequence_for<A...>{});
        return true;
    };
}

// --- the command record ---------------------------------------------------------------------

class XKCommand : public platform::Object {
    PLATFORM_CLASS(XKCommand)
public:
    void initWithDelegate(std::weak_ptr<XKCommandDelegate> delegate, std::string serviceName, std::string methodName,
                          std::int32_t sequence, platform::Value parameters, bool isSynchronous, std::int32_t timeout);

    platform::Value userInfoForKey(std::string_view key) const;
    void setUserInfo(platform::Value value, const std::string& key);
    std::string description() const;

    // The keyed archive of the older queue file: "params", "method", "service", "sequence_num",
    // "transaction_time" (decimal text), "player_delta" and "icp".
    platform::Value archive() const;
    static std::shared_ptr<XKCommand> createWithArchive(const platform::Value& archive);
    // The proxy form the older road sends: "_explicitType" "Command", the method, the service,
    // the parameters as JSON text and "sequence_num" "0".
    platform::Value jsonProxyObject() const;
    std::string JSONData() const;
    bool containsCommand(const XKCommand& other) const { return &other == this; }
    std::vector<std::shared_ptr<XKCommand>> commandsToExecute() { return {sharedAs<XKCommand>()}; }
    // The command's archive as JSON text, the input of the older road's digests.
    std::string getTokenForMd5();
    // Delivery from the older dispatcher.
    void responseHasArrived(const platform::Value& response, const std::string& status, platform::ObjectPtr player,
                            const platform::Value& metadata);
    void responseHasArrivedWithError(const platform::Error& error);

    bool errorGeneratingMD5 = false;
    // Set by the social token exchange and log-in reward claim; the command road does not read it.
    bool isSecureCommand = false;
    platform::Dictionary userInfo;
    platform::Value parameters;  // an array
    std::string methodName;
    std::string serviceName;
    std::int32_t sequenceNumber = 0;
    std::uint64_t transactionTime = 0;
    std::weak_ptr<XKCommandDelegate> delegate;
    bool isSynchronous = true;
    std::int32_t requestTimeout = 25;
    std::shared_ptr<XKLocalPlayerChanges> playerDelta;
};

// --- the game's command base ----------------------------------------------------------------

class QVCommand : public XKCommand, public XKCommandDelegate {
    PLATFORM_CLASS(QVCommand)
public:
    void initWithTarget(const std::shared_ptr<platform::Object>& target, QVSelector success, QVSelector error, std::string serviceName,
                        std::string methodName, platform::Value parameters);

    // Creates a command of class C and sends it; a few declarative lines per catalogue command.
    template <class C = QVCommand>
    static std::shared_ptr<C> sendCommandWithTarget(const std::shared_ptr<platform::Object>& target, QVSelector success,
                                                    QVSelector error, std::string serviceName, std::string methodName,
                                                    platform::Value parameters) {
        auto c = std::make_shared<C>();
        c->initWithTarget(target, std::move(success), std::move(error), std::move(serviceName), std::move(methodName),
                          std::move(parameters));
        c->send();
        return c;
    }

    void send();
    void retry() { send(); }
    virtual std::shared_ptr<XKServerCommandDispatch> dispatch();

    virtual void commandDidBeginLoading() {}
    virtual void commandDidSucceed() {}
    virtual void commandDidFail() {}
    virtual bool shouldRetryOnError() const { return false; }
    virtual bool shouldSuppressErrors() const { return false; }
    virtual void cancel();

    // Subclasses hand the data to the model first, then call the target.
    virtual void sendSuccessResultWithDictionary(const platform::Value& returnValue);
    virtual void sendErrorResultWithReason(const std::string& reason);
    void sendErrorMessage(const std::string& reason);

    // Performs a selector on the target, when it is alive and answers it.
    bool communicateToTarget(const QVSelector& selector, const std::vector<platform::Value>& args = {});
    bool communicateSuccess(const std::vector<platform::Value>& args) { return communicateToTarget(successCallback, args); }

    void commandDidFinishLoading(const std::shared_ptr<XKCommand>& command, const std::shared_ptr<RGServerResult>& result) override;
    void commandDidFinishLoading(const std::shared_ptr<XKCommand>& command, const platform::Error& error) override;

    std::shared_ptr<platform::Object> target() const { return target_.lock(); }
    void retainTarget() { retainedTarget_ = target_.lock(); }

    QVSelector successCallback;
    QVSelector errorCallback;

    // The refusal reasons that show no popup.
    static bool isSilentReason(const std::string& reason);
    // What the target hears when the command's own parameters cannot be written.
    static constexpr const char* kUnencodableReason = "BAD_REQUEST";

private:
    std::weak_ptr<platform::Object> target_;
    std::shared_ptr<platform::Object> retainedTarget_;
};

class QVBlockingCommand : public QVCommand {
    PLATFORM_CLASS(QVBlockingCommand)
public:
    void commandDidBeginLoading() override;
    void commandDidSucceed() override { unblockOnce(); }
    void commandDidFail() override { unblockOnce(); }
    void cancel() override;
    bool isBlocking() const { return blocked_; }

private:
    // One raise per command however often it is re-sent, one lowering when it ends.
    void unblockOnce();
    bool blocked_ = false;
};

// --- the service manager --------------------------------------------------------------------

// The game's answers about itself, given to the server and used on game-down.
struct XKServicesDelegate {
    virtual ~XKServicesDelegate() = default;
    virtual std::string gameName() = 0;
    virtual std::string clientBuild() = 0;
    virtual std::string clientVersion() = 0;
    virtual std::string loadingDetails() = 0;
    virtual std::string appStoreURL() = 0;
    virtual void restartGameBecauseServerDown() = 0;
    virtual bool gameSupportsRestartOnGameDown() = 0;
    virtual void gameDidGoDown() = 0;
};

struct CommandQueueMetadataDelegate {
    virtual ~CommandQueueMetadataDelegate() = default;
    virtual void handleMetadata(const platform::Value& /*metadata*/, bool /*isAuthenticateCall*/) {}
};

class XKMockedResponse;

class ServiceManager : public platform::Object, public XKCommandDelegate, public CommandQueueMetadataDelegate {
    PLATFORM_CLASS(ServiceManager)
public:
    static std::shared_ptr<ServiceManager> sharedInstance();
    static std::shared_ptr<QVServerCommandDispatch> mainDispatch();
    static std::shared_ptr<QVServerCommandDispatch> worldDominationDispatch();
    static void setLocale(std::optional<std::string> locale);
    static std::optional<std::string> locale();

    void sendHCCommand(const std::shared_ptr<QVCommand>& command, const std::shared_ptr<XKServerCommandDispatch>& dispatch);
    void sendMockedResponseForCommand(const std::shared_ptr<XKCommand>& command, const std::shared_ptr<XKMockedResponse>& mock);
    void displayUpgradeAlertView(const std::string& message);
    void handleMetadata(const platform::Value& metadata, bool isAuthenticateCall) override;

    const std::shared_ptr<CommandQueue>& commandQueue() const { return commandQueue_; }
    std::weak_ptr<CommandQueueMetadataDelegate> metadataDelegate;
    std::weak_ptr<XKServicesDelegate> delegate;

private:
    std::shared_ptr<CommandQueue> commandQueue_;
};

// Opens the store page from the new-version alert.
class QVUpgradeGameDelegate : public platform::Object {
    PLATFORM_CLASS(QVUpgradeGameDelegate)
public:
    void alertViewClickedButtonAtIndex(int index);
};
