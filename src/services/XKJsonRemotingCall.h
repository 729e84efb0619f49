#pragma once
// The older framework's transport: a call of a service method with JSON-encoded arguments, posted
// over HTTP, its reply decoded and delivered on the main loop. Only the older command queue uses
// it; the game's own road is XKServerCommandDispatch.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/Error.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Value.h"

inline constexpr const char* kAMFRemotingCallErrorDomain = "AMFRemotingCallErrorDomain";

class XKJsonRemotingCall;

struct XKRemotingCallDelegate {
    virtual ~XKRemotingCallDelegate() = default;
    virtual void remotingCallDidFinishLoading(XKJsonRemotingCall& call, const platform::Value& receivedObject) = 0;
    virtual void remotingCallDidFailWithError(XKJsonRemotingCall& call, const std::optional<platform::Error>& error) = 0;
    // May replace the request before it is sent.
    virtual void remotingCallWillSendRequest(XKJsonRemotingCall&, platform::HttpRequest&) {}
};

class XKJsonRemotingCallHTTP : public platform::Object {
    PLATFORM_CLASS(XKJsonRemotingCallHTTP)
public:
    static std::shared_ptr<XKJsonRemotingCallHTTP> create() { return platform::makeObject<XKJsonRemotingCallHTTP>(); }
    ~XKJsonRemotingCallHTTP() override;

    void startRequestWithCall(const std::shared_ptr<XKJsonRemotingCall>& call);
    void clearRemotingCall();
    void onTimerTick();

    bool isLoading() const { return isLoading_; }
    std::uint32_t requestTimeoutSeconds() const { return requestTimeoutSeconds_; }
    // Raised to 10 when lower.
    void setRequestTimeoutSeconds(std::uint32_t seconds) { requestTimeoutSeconds_ = seconds < 10 ? 10 : seconds; }
    const std::optional<platform::Error>& error() const { return error_; }
    long httpResponseStatus() const { return httpResponseStatus_; }
    double transactionStartTime() const { return transactionStartTime_; }
    double transactionTime() const { return transactionTime_; }
    double encodingTime() const { return encodingTime_; }
    double decodingTime() const { return decodingTime_; }

private:
    void requestFinished(platform::HttpResult result);
    void handleResponse();
    double now() const;

    std::weak_ptr<XKJsonRemotingCall> remotingCall_;
    platform::HttpTask task_;
    platform::TimerHandle watchdog_;  // the once-per-second check
    bool isLoading_ = false;
    bool scheduled_ = false;
    std::uint32_t requestTimeoutSeconds_ = 15;
    std::optional<platform::Error> error_;
    std::string receivedData_;
    long httpResponseStatus_ = 0;
    double transactionStartTime_ = 0, transactionTime_ = 0, encodingTime_ = 0, decodingTime_ = 0;
};

class XKJsonRemotingCall : public platform::Object {
    PLATFORM_CLASS(XKJsonRemotingCall)
public:
    static std::shared_ptr<XKJsonRemotingCall> create() { return platform::makeObject<XKJsonRemotingCall>(); }
    ~XKJsonRemotingCall() override;

    void startRequest();
    // The transport has an error of code 2 (the older framework's timeout).
    bool isTimeout() const;
    bool isError() const;

    std::string service, method;
    platform::Value arguments;
    std::weak_ptr<XKRemotingCallDelegate> delegate;
    std::string URL;
    std::int32_t numCommands = 0;
    std::string responseStatus;
    platform::Array rawCommands;
    std::shared_ptr<XKJsonRemotingCallHTTP> transportProtocol;
};

// The older road's session record, filled from a property bag.
class ASObjectSessionForJson : public platform::Object {
    PLATFORM_CLASS(ASObjectSessionForJson)
public:
    static std::shared_ptr<ASObjectSessionForJson> initWithASObject(const platform::Dictionary& properties);
    platform::Value clientBuild, gameDataMd5, apiVersion, iphoneUdid, transactionTime, inviteCode, reqId, clientVersion, playerId,
        worldDominationPlayerId, previousClientVersion, gameDataVersion, endSequenceNum, servHash, gameName, sessionId,
        nextGameDataVersion, startSequenceNum, gameCenterId, appUuid, macAddress, deviceToken, deviceType, platform, secondsFromGmt,
        iOSVersion, dataConnectionType;
};

void xkRegisterRemotingClasses();
