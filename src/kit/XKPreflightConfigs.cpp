/*
 * Keeps an estimate of the server's clock from two stored numbers: the server time in a preflight
 * reply and the device time when that reply was handled. fetchConfigsFromServer sends the request
 * and passes the outcome to handleResult, which checks the transport, the status and the body in
 * that order before storing anything from the body. XKServerTime reads the device clock and
 * converts dates between the two clocks through the shared instance. The body decoder is shared by
 * the whole process and has its own mutex.
 */
#include "kit/XKPreflightConfigs.h"

#include <fmt/format.h>

#include <mutex>

#include "kit/JSONValue.h"
#include "kit/XKVelmoroKitSettings.h"
#include "platform/Clock.h"

using namespace platform;

namespace {

std::mutex& decoderMutex() {
    static std::mutex m;
    return m;
}
XKPreflightConfigs::BodyDecoder& decoderSlot() {
    static XKPreflightConfigs::BodyDecoder d;
    return d;
}

// Stands both for a missing server address and for a reply body that cannot be used, so callers
// cannot tell these apart by the error.
Error genericError() { return Error(XKPreflightConfigs::kGenericErrorDomain, 0); }

}  // namespace

XKPreflightConfigs& XKPreflightConfigs::sharedInstance() {
    static XKPreflightConfigs instance;
    return instance;
}

void XKPreflightConfigs::setBodyDecoder(BodyDecoder decoder) {
    std::lock_guard lock(decoderMutex());
    decoderSlot() = std::move(decoder);
}

void XKPreflightConfigs::markClientStartTime() { clientStart_.store(XKServerTime::deviceTime()); }

// If the server said 1000 when the device read 400, then at device time 430 the result is 430 +
// 1000 - 400 = 1030. Before any reply both stored values are 0 and the result is the device time.
double XKPreflightConfigs::currentServerEpochTimeInterval() const {
    return XKServerTime::deviceTime() + serverStart_.load() - clientStart_.load();
}

void XKPreflightConfigs::fetchConfigsFromServer(SuccessBlock success, FailureBlock failure, bool onlyUpdateTime) {
    auto metadata = XKVelmoroKitSettings::sharedSettings().metadata();
    const std::optional<std::string> base = metadata->get<std::string>("server_url");
    // In this case failure runs at once on the calling thread, before the method returns, and not
    // through the loop.
    if (!base) {
        // No log-in has named the server yet: there is nothing to ask.
        if (failure) failure(genericError());
        return;
    }
    HttpRequest request;
    // The path is appended directly, so server_url has to end with a slash.
    request.url = *base + fmt::format("index.php/config?kt={:.6f}", XKServerTime::deviceTime());
    request.timeout = 60;
    HttpClient& client = http_ ? *http_ : HttpClient::shared();
    auto loop = loop_ ? loop_ : MainLoop::mainShared();
    client.send(
        std::move(request),
        [this, success = std::move(success), failure = std::move(failure), onlyUpdateTime](HttpResult result) {
            handleResult(result, success, failure, onlyUpdateTime);
        },
        loop);
}

void XKPreflightConfigs::handleResult(const HttpResult& result, const SuccessBlock& success, const FailureBlock& failure,
                                      bool onlyUpdateTime) {
    if (!result.ok()) {
        if (failure) failure(*result.error);
        return;
    }
    const HttpResponse& response = *result.response;
    if (response.status < 200 || response.status > 299) {
        if (failure)
            failure(Error::withDescription(kHttpErrorDomain, static_cast<std::int64_t>(HttpErrorCode::Transport),
                                           fmt::format("preflight answered HTTP {}", response.status)));
        return;
    }
    markClientStartTime();
    // The decoder is copied under the lock and called after its release, so a slow decoder does
    // not block setBodyDecoder, and one that calls it does not deadlock.
    BodyDecoder decoder;
    {
        std::lock_guard lock(decoderMutex());
        decoder = decoderSlot();
    }
    std::optional<Value> body;
    // A decoder that throws is treated like one that returns nothing; the exception does not reach
    // the loop.
    try {
        body = decoder ? decoder(response.body) : JSONValue(response.body);
    } catch (...) {
        body.reset();
    }
    // Points into body, which must stay alive and unchanged while the pointer is used.
    const Value* serverTime = body ? body->find("server_time") : nullptr;
    // A server_time sent as a string is refused. The flag is optional: when it is missing or of
    // another type, the earlier setting stays and the reply still counts as good.
    if (body && body->isDictionary() && serverTime && serverTime->isNumber()) {
        serverStart_.store(serverTime->doubleValue());
        if (!onlyUpdateTime) {
            // A number read as a boolean; servers also send it as a JSON boolean.
            if (const Value* flag = body->find("respond_to_time_change"); flag && (flag->isNumber() || flag->isBool()))
                respondToTimeChange_.store(flag->isBool() ? flag->boolValue() : flag->doubleValue() != 0);
        }
        if (success) {
            success();
            return;
        }
    }
    if (failure) failure(genericError());
}

double XKServerTime::deviceTime() {
    // Microsecond resolution, as the time-of-day clock gives it.
    const double t = Clock::shared()->wallTime();
    // The cast cuts off rather than rounds: 12.3456789 becomes 12345678 microseconds, then
    // 12.345678.
    return static_cast<double>(static_cast<long long>(t * 1e6)) / 1e6;
}

Date XKServerTime::currentServerTime() {
    return Date::fromUnix(XKPreflightConfigs::sharedInstance().currentServerEpochTimeInterval());
}

// Only the distance from now is carried over, so mixing the Unix and reference epochs is harmless.
// With the device at 1000 and the server at 1600, a device date of 1100 becomes 1700.
Date XKServerTime::toServerTime(Date date) {
    return Date{currentServerTime().sinceReferenceDate + (date.unixTime() - deviceTime())};
}

// The inverse of toServerTime: with the same clocks, server date 1700 lies 100 ahead of 1600 and
// becomes device date 1100. The clock is read twice, so a round trip can differ by a tiny amount.
Date XKServerTime::toLocalTime(Date date) {
    return Date::fromUnix(deviceTime() + (date.sinceReferenceDate - currentServerTime().sinceReferenceDate));
}
