/*
 * Builds the install report, posts it and acts on the reply. A send checks the server address
 * first, then signs the payload text with the secret and hands the reply to the success or failure
 * handler. The first-run and retry flags sit in the user defaults and outlive the process, while
 * the keys, device id and plugins sit on the shared instance and go with it. Options have to be
 * given before a report, or it is signed with an empty secret.
 */
#include "game/commerce/marketing/TazlinMarketing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>

#include "game/commerce/marketing/TazlinCommonData.h"
#include "game/commerce/marketing/TazlinCrypto.h"
#include "game/commerce/marketing/TazlinMarketingBase.h"
#include "kit/XKServerConfig.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"

using Json = nlohmann::json;

namespace {

// Guards the pointer to the instance, not the fields of the object behind it.
std::mutex& classLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<TazlinMarketing>& currentMarketing() {
    static std::shared_ptr<TazlinMarketing> instance;
    return instance;
}

// The plugin classes by name: the game defines none.
const std::map<std::string, std::function<std::shared_ptr<TazlinMarketingBase>()>>& pluginClasses() {
    static const std::map<std::string, std::function<std::shared_ptr<TazlinMarketingBase>()>> classes;
    return classes;
}

std::string lower(std::string text) {
    // The cast matters: std::tolower is undefined for a negative char, which a UTF-8 byte can be.
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A dotted IPv4 address of 127.0.0.0/8, written as four numbers only ("127.0.0.1.example.com" is a name).
bool isLoopbackIPv4(const std::string& host) {
    int parts = 0;
    std::size_t at = 0;
    // With <= a trailing dot still yields a last, empty part, so "127.0.0.1." is refused; without
    // that dot, `at` ends one past the size and the loop stops.
    while (at <= host.size()) {
        const std::size_t end = std::min(host.find('.', at), host.size());
        const std::string part = host.substr(at, end - at);
        // The emptiness, length and digit tests run before std::stoi, which would throw on an
        // empty part or a number too large for an int.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255)
            return false;
        if (parts == 0 && part != "127") return false;
        ++parts;
        at = end + 1;
    }
    // Short forms such as "127.1" have only two parts and are refused.
    return parts == 4;
}

Json orNull(const std::optional<std::string>& text) { return text ? Json(*text) : Json(); }

// Null, "", [] and {} count as empty; numbers and booleans count as values, zero and false
// included.
bool nonEmpty(const Json& value) {
    if (value.is_null()) return false;
    if (value.is_string()) return !value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object()) return !value.empty();
    return true;
}

void setFlag(const char* key, bool value) {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(key, value);
    defaults.synchronize();
}

}  // namespace

std::shared_ptr<TazlinMarketing> TazlinMarketing::instance() {
    // Test and creation happen under one lock, so two threads cannot each make an instance. The
    // returned shared pointer keeps the object alive for its caller even if `terminate` drops it
    // meanwhile.
    std::lock_guard lock(classLock());
    if (!currentMarketing()) currentMarketing() = std::make_shared<TazlinMarketing>();
    return currentMarketing();
}

void TazlinMarketing::initializeWithOptions(const platform::Dictionary& options) {
    auto self = instance();
    const auto text = [&](const char* key) {
        const auto* v = options.find(key);
        // A missing or non-string option becomes "" and replaces whatever key was there before.
        return v && v->isString() ? v->stringValue() : std::string();
    };
    self->gameKey = text("gameKey");
    self->gameSecretKey = text("gameSecretKey");
    // The first run is assumed here, so setIsAppFirstRun and setDeviceID have to be called after
    // the initialisation; earlier values are overwritten.
    self->isAppFirstRun = true;
    self->deviceID = "";
    TazlinCommonData::startWithOptions(options);
}

void TazlinMarketing::setIsAppFirstRun(bool firstRun) { instance()->isAppFirstRun = firstRun; }

void TazlinMarketing::setDeviceID(const std::string& deviceID) { instance()->deviceID = deviceID; }

void TazlinMarketing::terminate() {
    // Done before the lock is taken, which then covers the pointer's reset alone.
    TazlinCommonData::terminate();
    std::lock_guard lock(classLock());
    currentMarketing().reset();
}

bool TazlinMarketing::hasRun() { return platform::UserDefaults::standard().boolForKey(kFirstRunKey); }
void TazlinMarketing::setFirstRun() { setFlag(kFirstRunKey, true); }
bool TazlinMarketing::retryFirstInstall() { return platform::UserDefaults::standard().boolForKey(kRetryFirstInstallKey); }
void TazlinMarketing::setRetryFirstInstall(bool retry) { setFlag(kRetryFirstInstallKey, retry); }

Json TazlinMarketing::payloadData() {
    auto self = instance();
    const bool retry = retryFirstInstall();
    // A pending retry means an install report was not settled with a 200, so this one claims the
    // first run again. It also gives the flag a value on an instance that had none.
    if (retry) self->isAppFirstRun = true;
    const bool sdkFirstRun = !hasRun() || retry;
    // Without device data the fields below are sent as null rather than left out, so the payload
    // has the same keys either way.
    const auto data = TazlinCommonData::instance();
    Json payload = Json::object();
    payload["game_public_key"] = self->gameKey;
    payload["is_app_first_run"] = self->isAppFirstRun ? Json(*self->isAppFirstRun) : Json();
    payload["is_sdk_first_run"] = sdkFirstRun;
    payload["openudid"] = data ? Json(data->openUDID) : Json();
    payload["sdk_version"] = kSdkVersion;
    payload["sdk_os"] = "ios";
    payload["ip"] = data ? Json(data->ipAddress()) : Json();
    payload["device_type"] = data ? Json(data->deviceModel()) : Json();
    payload["os_version"] = data ? Json(data->osVersion()) : Json();
    payload["timezone"] = data ? Json(data->timeZone()) : Json();
    payload["mac"] = data ? Json(data->macAddress) : Json();
    payload["carrier"] = data ? Json(data->carrierName()) : Json();
    payload["orig_country"] = data ? orNull(data->isoCountryCode()) : Json();
    // Seconds become whole milliseconds, rounded: 12.3456 gives 12346.
    payload["datetime_stamp"] = static_cast<long long>(std::llround(platform::Clock::shared()->wallTime() * 1000.0));
    payload["is_first_run"] = sdkFirstRun;
    payload["idfa"] = data ? orNull(data->idfa) : Json();
    payload["fb_attribution_id"] = orNull(TazlinFacebookHelper::getAttributionID());
    payload["tazlin_device_id"] = self->deviceID;
    return payload;
}

std::string TazlinMarketing::generateTokenWithString(const std::string& text) {
    // The text must hold no zero byte, since the digest stops there and would miss the secret.
    // Dumped JSON meets this, because control characters are escaped in it.
    return TazlinStringCrypto::tazlinStringSHA256(text + instance()->gameSecretKey);
}

std::string TazlinMarketing::generateTokenWithDictionary(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string text;
    // Joined in the order given and without separators: ("a", "1"), ("b", "2") signs "a1b2", so
    // another order gives another token.
    for (const auto& [key, value] : entries) text += key + value;
    return generateTokenWithString(text);
}

std::string TazlinMarketing::percentEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The worst case, in which each byte becomes three characters.
    out.reserve(text.size() * 3);
    // Taking the bytes as unsigned keeps std::isalnum defined and both hex indexes within 0 ...
    // 15; "é" (C3 A9) becomes "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string TazlinMarketing::buildBody(const std::string& payloadText) {
    // The payload travels as a string, so the server checks the token against the very text it gets.
    const Json envelope = {{"payload", payloadText}, {"token", generateTokenWithString(payloadText)}};
    // The payload's quotes are escaped inside the envelope and then percent-encoded, so {"a":1}
    // travels as %7B%5C%22a%5C%22%3A1%7D. The replace handler turns invalid UTF-8 into U+FFFD,
    // where the default one would throw.
    return "data=" + percentEncode(envelope.dump(-1, ' ', false, Json::error_handler_t::replace));
}

std::string TazlinMarketing::buildBody() { return buildBody(payloadData().dump(-1, ' ', false, Json::error_handler_t::replace)); }

std::optional<std::string> TazlinMarketing::reportAddress(const std::string& baseAddress) {
    const auto scheme = baseAddress.find("://");
    if (scheme == std::string::npos) return std::nullopt;
    std::string authority = baseAddress.substr(scheme + 3);
    // Cut before looking for '@', so that one in the path or query is not taken for the end of the
    // user part.
    authority = authority.substr(0, authority.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
    std::string host;
    if (!authority.empty() && authority[0] == '[') {
        // An IPv6 host has colons of its own, so it is cut at the bracket instead of the port's
        // colon. With no closing bracket, npos + 1 wraps to 0 and the host is empty, hence
        // refused.
        host = authority.substr(0, authority.find(']') + 1);
    } else {
        host = authority.substr(0, authority.find(':'));
    }
    host = lower(host);
    const bool loopback = host == "localhost" || host == "[::1]" || isLoopbackIPv4(host);
    if (!loopback) return std::nullopt;
    std::string address = baseAddress;
    if (address.empty() || address.back() != '/') address.push_back('/');
    return address + kPath;
}

void TazlinMarketing::conversionTrackAllNetworks() {
    platform::logInfo("marketingsdk-called");
    const auto base = XKServerConfig::sharedInstance().baseServerURL();
    const auto address = base ? reportAddress(*base) : std::nullopt;
    if (!address) {
        platform::logInfo("marketingsdk: the install report goes to a local development server only, not to %s",
                          base ? base->c_str() : "(no server)");
        return;
    }
    platform::HttpRequest request;
    request.method = "POST";
    request.url = *address;
    request.body = buildBody();
    request.timeout = kTimeoutSeconds;
    // The callback captures nothing and reaches the state through static methods, so it does not
    // depend on the instance that sent the report.
    platform::HttpClient::shared().send(std::move(request), [](platform::HttpResult result) {
        if (!result.ok() || !result.response) {
            handleFailure(result.error ? result.error->localizedDescription() : std::string("no response"));
            return;
        }
        const long status = result.response->status;
        // A failure is only logged: neither stored flag changes, so an install not yet recorded is
        // reported as a first run again next time.
        if (status < 200 || status > 299) {
            handleFailure("HTTP status " + std::to_string(status));
            return;
        }
        handleSuccess(status, result.response->body);
    });
}

TazlinMarketing::ReplyOutcome TazlinMarketing::handleSuccess(long status, const std::string& body) {
    platform::logInfo("marketingsdk-success with code: %d", static_cast<int>(status));
    auto self = instance();
    const bool retry = retryFirstInstall();
    const bool ran = hasRun();
    // Tests that the flag has a value, not that it is true. A 200 clears the retry and records the
    // run; another 2xx, such as 204, sets the retry, which payloadData reads next time. On an
    // instance without the flag and with no retry pending, a 200 still records the run but a 204
    // changes nothing.
    if (retry || (!ran && self->isAppFirstRun.has_value())) {
        if (status == 200) {
            setRetryFirstInstall(false);
            if (!ran) setFirstRun();
        } else {
            setRetryFirstInstall(true);
        }
    } else if (status == 200 && !ran) {
        setFirstRun();
    }

    ReplyOutcome outcome;
    // Lower-casing the text first lets the lookups below match keys in any case. Unparsable text
    // gives a discarded value instead of an exception and leaves at the next test; the flags,
    // settled by the status alone, stand.
    const Json reply = Json::parse(lower(body), nullptr, false);
    if (!reply.is_object()) return outcome;
    if (reply.contains("error") && nonEmpty(reply["error"])) {
        platform::logInfo("Error: %s", reply["error"].dump(-1, ' ', false, Json::error_handler_t::replace).c_str());
        outcome.error = true;
        return outcome;
    }
    if (!reply.contains("clientsdkkeys")) return outcome;
    outcome.keysFound = true;
    // Replaces the plugins of an earlier reply; a value that is not an object leaves the list
    // empty.
    self->plugins = configurePlugins(reply["clientsdkkeys"]);
    for (const auto& plugin : self->plugins) plugin->conversionTrack();
    return outcome;
}

void TazlinMarketing::handleFailure(const std::string& description) {
    platform::logInfo("Error receiving information from server: %s", description.c_str());
}

std::vector<std::shared_ptr<TazlinMarketingBase>> TazlinMarketing::configurePlugins(const Json& keys) {
    std::vector<std::shared_ptr<TazlinMarketingBase>> plugins;
    if (!keys.is_object()) return plugins;
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        // The key "ADNET" gives the id "adnet" and the class name "TazlinPluginAdnet"; a name
        // without a class is skipped.
        std::string id = lower(it.key());
        std::string name = id;
        if (!name.empty()) name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
        const auto found = pluginClasses().find("TazlinPlugin" + name);
        if (found == pluginClasses().end()) continue;
        auto plugin = found->second();
        // The plugin gets the whole object and finds its own section by the lower-case id, so the
        // keys must already be lower-case, as handleSuccess makes them.
        plugin->initWithOptions(keys, id);
        plugins.push_back(std::move(plugin));
    }
    return plugins;
}

void TazlinMarketing::clearConversionAllTracking() {
    // Reaches only the plugins set up by the latest reply on this instance; stored records of
    // other ids stay.
    for (const auto& plugin : instance()->plugins) plugin->clearConversionTrackRecord();
}
