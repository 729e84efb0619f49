/*
 * Sends one call as a JSON POST and reports its outcome to the call's delegate. A call creates its
 * transport on first use and owns it, while the transport refers back weakly. startRequestWithCall
 * encodes the arguments, starts a once-per-second watchdog and sends. The HTTP reply and the
 * watchdog's timeout both end in requestFinished, which reports an error or passes the body to
 * handleResponse. The isLoading_ flag ties these steps together: it blocks a second start and
 * makes an ending that arrives after the request is over do nothing. A session record filled from
 * a dictionary of strings also lives here.
 */
#include "services/XKJsonRemotingCall.h"

#include <mutex>

#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/MainLoop.h"
#include "services/XKServerCommandSettings.h"

using platform::Value;

namespace {
// Pairs a key of the incoming dictionary with a pointer to the member it fills, so one loop can
// copy the whole record.
struct SessionField {
    const char* wire;
    Value ASObjectSessionForJson::*field;
};
// Key and member names do not always match word for word: "wd_player_id" fills
// worldDominationPlayerId. A key absent from this table is ignored by initWithASObject.
const SessionField kSessionFields[] = {
    {"client_build", &ASObjectSessionForJson::clientBuild},
    {"game_data_md5", &ASObjectSessionForJson::gameDataMd5},
    {"api_version", &ASObjectSessionForJson::apiVersion},
    {"iphone_udid", &ASObjectSessionForJson::iphoneUdid},
    {"transaction_time", &ASObjectSessionForJson::transactionTime},
    {"invite_code", &ASObjectSessionForJson::inviteCode},
    {"req_id", &ASObjectSessionForJson::reqId},
    {"client_version", &ASObjectSessionForJson::clientVersion},
    {"player_id", &ASObjectSessionForJson::playerId},
    {"wd_player_id", &ASObjectSessionForJson::worldDominationPlayerId},
    {"previous_client_version", &ASObjectSessionForJson::previousClientVersion},
    {"game_data_version", &ASObjectSessionForJson::gameDataVersion},
    {"end_sequence_num", &ASObjectSessionForJson::endSequenceNum},
    {"serv_hash", &ASObjectSessionForJson::servHash},
    {"game_name", &ASObjectSessionForJson::gameName},
    {"session_id", &ASObjectSessionForJson::sessionId},
    {"next_game_data_version", &ASObjectSessionForJson::nextGameDataVersion},
    {"start_sequence_num", &ASObjectSessionForJson::startSequenceNum},
    {"game_center_id", &ASObjectSessionForJson::gameCenterId},
    {"app_uuid", &ASObjectSessionForJson::appUuid},
    {"mac_address", &ASObjectSessionForJson::macAddress},
    {"device_token", &ASObjectSessionForJson::deviceToken},
    {"device_type", &ASObjectSessionForJson::deviceType},
    {"platform", &ASObjectSessionForJson::platform},
    {"seconds_from_gmt", &ASObjectSessionForJson::secondsFromGmt},
    {"ios_version", &ASObjectSessionForJson::iOSVersion},
    {"data_connection_type", &ASObjectSessionForJson::dataConnectionType},
};

// Lists the same members as kSessionFields, in the same order. The two lists are kept in step by
// hand, so a new field needs an entry in both.
void describeASSession(platform::ClassInfo& i) {
    XK_PROPERTY(i, ASObjectSessionForJson, clientBuild);
    XK_PROPERTY(i, ASObjectSessionForJson, gameDataMd5);
    XK_PROPERTY(i, ASObjectSessionForJson, apiVersion);
    XK_PROPERTY(i, ASObjectSessionForJson, iphoneUdid);
    XK_PROPERTY(i, ASObjectSessionForJson, transactionTime);
    XK_PROPERTY(i, ASObjectSessionForJson, inviteCode);
    XK_PROPERTY(i, ASObjectSessionForJson, reqId);
    XK_PROPERTY(i, ASObjectSessionForJson, clientVersion);
    XK_PROPERTY(i, ASObjectSessionForJson, playerId);
    XK_PROPERTY(i, ASObjectSessionForJson, worldDominationPlayerId);
    XK_PROPERTY(i, ASObjectSessionForJson, previousClientVersion);
    XK_PROPERTY(i, ASObjectSessionForJson, gameDataVersion);
    XK_PROPERTY(i, ASObjectSessionForJson, endSequenceNum);
    XK_PROPERTY(i, ASObjectSessionForJson, servHash);
    XK_PROPERTY(i, ASObjectSessionForJson, gameName);
    XK_PROPERTY(i, ASObjectSessionForJson, sessionId);
    XK_PROPERTY(i, ASObjectSessionForJson, nextGameDataVersion);
    XK_PROPERTY(i, ASObjectSessionForJson, startSequenceNum);
    XK_PROPERTY(i, ASObjectSessionForJson, gameCenterId);
    XK_PROPERTY(i, ASObjectSessionForJson, appUuid);
    XK_PROPERTY(i, ASObjectSessionForJson, macAddress);
    XK_PROPERTY(i, ASObjectSessionForJson, deviceToken);
    XK_PROPERTY(i, ASObjectSessionForJson, deviceType);
    XK_PROPERTY(i, ASObjectSessionForJson, platform);
    XK_PROPERTY(i, ASObjectSessionForJson, secondsFromGmt);
    XK_PROPERTY(i, ASObjectSessionForJson, iOSVersion);
    XK_PROPERTY(i, ASObjectSessionForJson, dataConnectionType);
}
}  // namespace

PLATFORM_CLASS_IMPL(XKJsonRemotingCallHTTP, platform::Object)
PLATFORM_CLASS_IMPL(XKJsonRemotingCall, platform::Object)
PLATFORM_CLASS_IMPL_WITH(ASObjectSessionForJson, platform::Object, describeASSession)

void xkRegisterRemotingClasses() {
    // The once_flag makes repeated or concurrent calls register the class a single time.
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(ASObjectSessionForJson::staticClassInfo()); });
}

std::shared_ptr<ASObjectSessionForJson> ASObjectSessionForJson::initWithASObject(const platform::Dictionary& properties) {
    auto s = std::make_shared<ASObjectSessionForJson>();
    // Copies string values and nothing else. A missing key, or a player_id sent as the number 42,
    // leaves that member as it was constructed.
    for (const auto& f : kSessionFields) {
        const Value* v = properties.find(f.wire);
        if (v && v->isString()) (*s).*(f.field) = *v;
    }
    return s;
}

// --- XKJsonRemotingCall ----------------------------------------------------------------------

XKJsonRemotingCall::~XKJsonRemotingCall() {
    // A pending send can keep the transport alive after this call is gone, so the back reference
    // is dropped here and a late reply finds no call to report to.
    if (transportProtocol) transportProtocol->clearRemotingCall();
}

void XKJsonRemotingCall::startRequest() {
    // An existing transport is kept, so one assigned or configured beforehand, for example with a
    // longer timeout, is the one used.
    if (!transportProtocol) transportProtocol = XKJsonRemotingCallHTTP::create();
    transportProtocol->startRequestWithCall(sharedAs<XKJsonRemotingCall>());
}

bool XKJsonRemotingCall::isTimeout() const {
    // Code 2 is what onTimerTick sets when the watchdog gives up.
    return transportProtocol && transportProtocol->error() && transportProtocol->error()->code == 2;
}

bool XKJsonRemotingCall::isError() const {
    // A transport error decides the result alone, without a look at responseStatus. Code 4 is the
    // one code not counted as an error; the codes set in this file, 0 for encoding and 2 for
    // timeout, both count.
    if (transportProtocol && transportProtocol->error()) return transportProtocol->error()->code != 4;
    // With no transport error, anything but exactly "OK" is an error, and that includes the empty
    // status of a call that has had no reply yet.
    return responseStatus != "OK";
}

// --- XKJsonRemotingCallHTTP ------------------------------------------------------------------

XKJsonRemotingCallHTTP::~XKJsonRemotingCallHTTP() {
    task_.cancel();
    watchdog_.cancel();
}

double XKJsonRemotingCallHTTP::now() const { return platform::MainLoop::mainShared()->clock()->now(); }

void XKJsonRemotingCallHTTP::clearRemotingCall() { remotingCall_.reset(); }

void XKJsonRemotingCallHTTP::startRequestWithCall(const std::shared_ptr<XKJsonRemotingCall>& call) {
    // A start during a running request is ignored and the delegate is not told.
    if (isLoading_ || !call) return;
    // Held weakly because the call owns the transport; a strong reference would form a cycle and
    // neither would be freed.
    remotingCall_ = call;
    const double encodingStart = now();
    platform::HttpRequest request;
    request.method = "POST";
    request.url = call->URL;
    try {
        request.body = XKJsonEncoder::jsonEncodedData(call->arguments);
    } catch (const std::exception& e) {
        // Encoding failed before isLoading_ was set or the watchdog started, so there is nothing
        // to undo. The delegate hears of it before startRequestWithCall returns.
        error_ = platform::Error::withDescription(kAMFRemotingCallErrorDomain, 0, e.what());
        if (auto d = call->delegate.lock()) d->remotingCallDidFailWithError(*call, error_);
        return;
    }
    encodingTime_ = now() - encodingStart;
    // Clears what the previous request left. A stale error_ would make requestFinished report a
    // good reply as a failure.
    error_.reset();
    receivedData_.clear();
    isLoading_ = true;
    transactionStartTime_ = now();
    request.headers = {{"User-Agent", XKServerCommandSettings::shared()->userAgent()}, {"Content-Type", "application/json"}};
    // The delegate sees the request with its headers and body filled in and can change them. The
    // timeout is set afterwards, so it is 120 whatever the delegate does.
    if (auto d = call->delegate.lock()) d->remotingCallWillSendRequest(*call, request);
    request.timeout = 120;
    auto self = sharedAs<XKJsonRemotingCallHTTP>();
    if (!scheduled_) {
        scheduled_ = true;
        // The timer gets a weak reference so that the repeating callback does not keep the
        // transport alive by itself.
        std::weak_ptr<XKJsonRemotingCallHTTP> weak = self;
        watchdog_ = platform::MainLoop::mainShared()->every(1.0, [weak] {
            if (auto t = weak.lock()) t->onTimerTick();
        });
    }
    // The transport keeps itself alive until the request ends.
    task_ = platform::HttpClient::shared().send(request, [self](platform::HttpResult r) { self->requestFinished(std::move(r)); },
                                                platform::MainLoop::mainShared());
}

void XKJsonRemotingCallHTTP::onTimerTick() {
    // Elapsed time must exceed the limit, and it is checked once a second. With the default of 15,
    // a tick at 15.0 seconds does nothing and the next one, near 16, ends the request.
    if (!isLoading_ || now() - transactionStartTime_ <= requestTimeoutSeconds_) return;
    // The watchdog: the request fails as timed out.
    task_.cancel();
    requestFinished(platform::HttpResult{std::nullopt, platform::Error::withDescription(kAMFRemotingCallErrorDomain, 2, "timed out")});
}

void XKJsonRemotingCallHTTP::requestFinished(platform::HttpResult result) {
    // The watchdog stops on every ending, before any delegate runs, so a request started from a
    // callback can schedule its own.
    if (scheduled_) {
        scheduled_ = false;
        watchdog_.cancel();
    }
    // Covers an ending that comes when no request is running, such as a completion arriving after
    // the watchdog has already reported the timeout.
    if (!isLoading_) return;
    if (result.response) {
        // The HTTP status is recorded but not judged here: without a transport error, the body
        // goes on to be decoded whatever the status.
        httpResponseStatus_ = result.response->status;
        receivedData_ = std::move(result.response->body);
    }
    if (result.error) error_ = std::move(result.error);
    // Measured for failures as well as replies, and before decoding, which is timed separately.
    transactionTime_ = now() - transactionStartTime_;
    if (error_) {
        isLoading_ = false;
        auto call = remotingCall_.lock();
        if (call)
            if (auto d = call->delegate.lock()) d->remotingCallDidFailWithError(*call, error_);
        return;
    }
    handleResponse();
}

void XKJsonRemotingCallHTTP::handleResponse() {
    const double decodingStart = now();
    platform::Error decodeError;
    auto decoded = xkDecodeJsonValue(receivedData_, &decodeError);
    decodingTime_ = now() - decodingStart;
    // Cleared before the delegate is called, so that remotingCallDidFinishLoading can start
    // another request on this transport.
    isLoading_ = false;
    auto call = remotingCall_.lock();
    if (!call) return;
    auto d = call->delegate.lock();
    if (!d) return;
    if (!decoded) {
        d->remotingCallDidFailWithError(*call, error_);
        return;
    }
    // The status is stored before the delegate runs, so isError() already reflects this reply
    // inside the callback. A reply that is not a dictionary, or has no string status, is still
    // delivered and leaves responseStatus unchanged.
    const Value* status = decoded->isDictionary() ? decoded->find("status") : nullptr;
    if (status && status->isString()) call->responseStatus = status->string();
    d->remotingCallDidFinishLoading(*call, *decoded);
}
