/*
 * Turns one HTTP request to the development server into a blocking call by turning a private loop
 * until the callback has stored a result.
 */
#include "support/DevServerControl.h"

#include <memory>
#include <optional>

#include "kit/coding/XKValueCoding.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"

namespace qvtest {

platform::Value devServerControl(const DevServerProcess& server, const std::string& method, const std::string& path,
                                 const std::string& body) {
    auto loop = std::make_shared<platform::MainLoop>(std::make_shared<platform::SystemClock>());
    platform::HttpClient http;
    platform::HttpRequest r;
    r.method = method;
    r.url = server.baseUrl() + "__control/" + path;
    r.body = body;
    r.headers = {{"Content-Type", "application/json"}};
    std::optional<platform::HttpResult> result;
    http.send(r, [&](platform::HttpResult res) { result = std::move(res); }, loop);
    // Turning this loop lets the callback fill the result; the wait ends after 20 seconds at the
    // latest.
    loop->runUntil([&] { return result.has_value(); }, 20.0);
    // A timeout, a missing response and, below, a body that does not decode as JSON look the same
    // to the caller: a null value.
    if (!result || !result->response) return platform::Value();
    return xkDecodeJsonValue(result->response->body, nullptr).value_or(platform::Value());
}

}  // namespace qvtest
