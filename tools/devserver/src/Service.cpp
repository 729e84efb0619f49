/*
 * Answers the requests that the socket layer hands over: signed command batches, configuration,
 * device transfer, install report, content files and the control interface that tests steer it
 * with. A request is recorded, may draw a fault, and then goes through handle and route to its
 * handler. For each command in a batch, a reply set by a test wins over the game state, which wins
 * over the map and the fixtures; the envelope around the answers is built last, so its metadata
 * shows what the commands changed. Identity, sequence number, clock and overrides are shared by
 * all clients, and no lock guards them, so calls must come from one thread.
 */
#include "Service.h"

#include <cmath>

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>
#include <new>
#include <stdexcept>

#include "Util.h"

namespace devserver {

namespace {

// Recorded requests are kept up to a count and a total of body bytes, oldest dropped first.
constexpr std::size_t kMaxRecorded = 10000;
// 64 MiB, or 67,108,864 bytes. The sum counts request bodies alone, not headers or the JSON around
// them.
constexpr std::size_t kMaxRecordedBytes = 64u << 20;
constexpr const char* kBatchPrefix = "BatchController.";

std::string base64(std::string_view bytes) {
    // Four characters for each started group of three bytes, plus one for the zero byte
    // EVP_EncodeBlock appends. Five bytes need (5 + 2) / 3 = 2 groups, so 9 characters are
    // reserved and the resize leaves 8.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Finds the first parameter of that name, comparing decoded names. In "a=1&b", "a" gives "1" and
// "b" gives an empty string, while "c" gives none, so a bare name differs from a missing one.
std::optional<std::string> queryValue(const std::string& query, const std::string& name) {
    std::size_t at = 0;
    while (at <= query.size()) {
        auto end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        auto pair = query.substr(at, end - at);
        auto eq = pair.find('=');
        if (percentDecode(pair.substr(0, eq)) == name)
            return eq == std::string::npos ? std::string() : percentDecode(pair.substr(eq + 1));
        at = end + 1;
    }
    return std::nullopt;
}

Response json(int status, const Json& body) {
    Response r;
    r.status = status;
    // Bytes that are not valid UTF-8 are replaced in the output; the default handler would throw,
    // and echoed client text may hold such bytes.
    r.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
    return r;
}

// Reads a whole number from an integer, a float without fraction or a decimal string: 7, 7.0 and
// "-7" are read, while 7.5, "7.0", "-" and "" give none.
std::optional<long long> integerOf(const Json& v) {
    // Tested before the signed case, because is_number_integer is true for unsigned values as
    // well. One above 2^63 - 1 would not fit the result.
    if (v.is_number_unsigned()) {
        const auto u = v.get<unsigned long long>();
        if (u > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) return std::nullopt;
        return static_cast<long long>(u);
    }
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number_float()) {
        // A whole number within range only: converting anything else is undefined.
        const double d = v.get<double>();
        // The lower bound -2^63 is itself a double and allowed. The upper bound is excluded,
        // because 2^63 - 1 has no double of its own and would round up to 2^63, which does not
        // fit.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return static_cast<long long>(d);
    }
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        // Eighteen digits reach at most 999,999,999,999,999,999, below 2^63 - 1, so stoll cannot
        // overflow. A minus sign counts towards the 18.
        if (s.empty() || s.size() > 18) return std::nullopt;
        std::size_t i = s[0] == '-' ? 1 : 0;
        if (i == s.size() || !std::all_of(s.begin() + static_cast<long>(i), s.end(),
                                          [](unsigned char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        return std::stoll(s);
    }
    return std::nullopt;
}

std::optional<Fault::Kind> faultKind(const std::string& name) {
    static const std::map<std::string, Fault::Kind> kinds = {
        {"delay", Fault::Kind::Delay},       {"drop", Fault::Kind::Drop},
        {"close_mid_body", Fault::Kind::CloseMidBody}, {"status", Fault::Kind::Status},
        {"garbage", Fault::Kind::Garbage},   {"gzip", Fault::Kind::Gzip},
        {"gzip_bomb", Fault::Kind::GzipBomb}, {"stall", Fault::Kind::Stall},
        {"hold_reply", Fault::Kind::HoldReply}};
    auto it = kinds.find(name);
    if (it == kinds.end()) return std::nullopt;
    return it->second;
}

bool pathMatches(const std::string& pattern, const std::string& path) {
    // An empty pattern matches every path, which lets a fault be aimed by command alone.
    if (pattern.empty()) return true;
    if (pattern.back() == '*') return path.rfind(pattern.substr(0, pattern.size() - 1), 0) == 0;
    return pattern == path;
}

std::string contentTypeFor(const std::string& path) {
    auto ends = [&](const char* ext) {
        std::string e(ext);
        return path.size() >= e.size() && path.compare(path.size() - e.size(), e.size(), e) == 0;
    };
    // Just the end of the path counts, so "index.json.gz" is gzip and not JSON.
    if (ends(".json")) return "application/json";
    if (ends(".png")) return "image/png";
    if (ends(".gz")) return "application/gzip";
    if (ends(".plist") || ends(".xml")) return "application/xml";
    return "application/octet-stream";
}

// Deeply nested input would overflow the stack of whatever walks it recursively afterwards.
bool tooDeep(std::string_view text) {
    // 256 open levels pass and the 257th is refused.
    constexpr int kMaxDepth = 256;
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Brackets inside a string do not nest. A backslash skips the character after it, so an
        // escaped quote does not end the string. Whether the text is well formed is left to the
        // parser.
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// A string field of an object from the network: none when missing, or of another type.
std::optional<std::string> stringField(const Json& object, const char* key) {
    if (!object.is_object()) return std::nullopt;
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// An integer field of a control body, clamped to [lo, hi]; the fallback when missing; an error
// (answered 400) when it is not a whole number.
int intField(const Json& body, const char* key, int fallback, int lo, int hi) {
    // A body that is no object counts as one without the key.
    if (!body.is_object() || !body.contains(key)) return fallback;
    auto n = integerOf(body[key]);
    if (!n) throw std::invalid_argument(std::string("\"") + key + "\" is not a whole number");
    // Clamped while still 64 bits wide, so the cast to int cannot cut it. With limits 1 and 1024 a
    // value of 5000 becomes 1024 and 0 becomes 1.
    return static_cast<int>(std::clamp<long long>(*n, lo, hi));
}

// Parses JSON from the network: discarded when malformed or nested too deeply.
Json parseUntrusted(std::string_view text) {
    // Checked before parsing, so a deeply nested text is never built into a tree. Both failures
    // give the same discarded value, and no exception is thrown.
    if (tooDeep(text)) return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

}  // namespace

// Returns the first header of that name, which the caller must give in lower case. A missing
// header and an empty one both give an empty string.
std::string Request::header(const std::string& lowerName) const {
    for (const auto& [name, value] : headers)
        if (name == lowerName) return value;
    return {};
}

// The game state keeps a reference to the fixtures_ member and not to the moved argument, so
// fixtures_ must be initialised before state_, and it has to stay at the same address while the
// state is in use.
Service::Service(Fixtures fixtures, std::string batchSecret, std::string transferSalt)
    : fixtures_(std::move(fixtures)),
      state_(fixtures_, GameData::open(fixtures_.generatedDir / "server" / (fixtures_.staticDataVersion + ".db"))),
      batchSecret_(std::move(batchSecret)),
      transferSalt_(std::move(transferSalt)) {}

bool Service::useStateFile(const std::string& file, std::string* error) {
    // Without a readable file the state simply starts empty, and the file is named for later
    // writes.
    if (auto text = readFile(file)) {
        const Json saved = parseUntrusted(*text);
        // Returning here, before setFile, leaves a file that is not a saved state untouched.
        if (!saved.is_object()) {
            if (error) *error = "the state file " + file + " is not a saved state";
            return false;
        }
        state_.load(saved);
    }
    state_.setFile(file);
    return true;
}

bool Service::isControl(const std::string& path) { return path.rfind(kControlPrefix, 0) == 0; }

std::map<std::string, Json> Service::vars() const {
    std::map<std::string, Json> v;
    v["PORT"] = port_;
    v["HOST"] = "127.0.0.1";
    v["BASE_URL"] = "http://127.0.0.1:" + std::to_string(port_) + "/";
    const auto now = clock_.now();
    v["SERVER_TIME"] = now;
    // Held at zero or above, because a test may set the clock back to before the log-in.
    v["SECONDS_SINCE_LOGIN"] = loginTime_ ? std::max(0LL, now - *loginTime_) : 0LL;
    v["ASSET_INDEX_MD5"] = fixtures_.assetIndexMd5;
    v["ASSET_TYPE_MD5S"] = fixtures_.assetTypeMd5s;
    v["STATIC_DATA_VERSION"] = fixtures_.staticDataVersion.empty() ? Json() : Json(fixtures_.staticDataVersion);
    // The uplink info is a template itself, expanded with a copy of the other variables made
    // before it joins them, so it cannot refer to itself.
    auto withoutInfo = v;
    v["UPLINK_INFO"] = expand(fixtures_.uplinkInfo, withoutInfo);
    return v;
}

void Service::record(const Request& request) {
    // Control calls stay out of the list, so a test reading it sees the client's requests alone.
    if (isControl(request.path)) return;
    Json headers = Json::object();
    // Of a header sent twice, the last value is kept here.
    for (const auto& [name, value] : request.headers) headers[name] = value;
    Json entry = {{"seq", ++recordedSeq_}, {"method", request.method}, {"target", request.target},
                  {"path", request.path},  {"query", request.query},   {"headers", headers}};
    // JSON text has to be valid UTF-8, so any other body is stored as base64 under a key of its
    // own. body_size is the raw length in both cases.
    if (isValidUtf8(request.body))
        entry["body"] = request.body;
    else
        entry["body_base64"] = base64(request.body);
    entry["body_size"] = request.body.size();
    recordedBytes_ += request.body.size();
    recorded_.push_back(std::move(entry));
    // The newest entry stays even when its body alone exceeds the byte limit. The size taken off
    // is the one stored with the entry, so the total matches what was added.
    while (recorded_.size() > 1 && (recorded_.size() > kMaxRecorded || recordedBytes_ > kMaxRecordedBytes)) {
        recordedBytes_ -= recorded_.front()["body_size"].get<std::size_t>();
        recorded_.pop_front();
    }
}

// Whether a gateway batch carries the command "<service>.<method>".
static bool carriesCommand(const Request& request, const std::string& command) {
    if (request.path.find("/index.php/json_gateway") == std::string::npos) return false;
    const Json body = parseUntrusted(request.body);
    // The command list is the last element of both batch forms, the log-in's three parts and the
    // later batches' two. Anything unreadable counts as not carrying the command.
    if (!body.is_array() || body.empty() || !body.back().is_array()) return false;
    for (const auto& c : body.back()) {
        if (!c.is_object() || !c.contains("service") || !c.contains("method") || !c["service"].is_string() || !c["method"].is_string())
            continue;
        if (c["service"].get<std::string>() + "." + c["method"].get<std::string>() == command) return true;
    }
    return false;
}

// Takes the first fault, in the order they were set, that fits both path and command, and uses it
// once. A fault with count 2 hits two matching requests and is erased with the second.
std::optional<Fault> Service::takeFault(const Request& request) {
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        if (!pathMatches(it->path, request.path)) continue;
        // Tested after the path, because it parses the whole body.
        if (!it->command.empty() && !carriesCommand(request, it->command)) continue;
        Fault f = *it;
        if (--it->remaining <= 0) faults_.erase(it);
        return f;
    }
    return std::nullopt;
}

// Changes the reply for the kinds that alter its status or body. The others leave by the default
// branch unchanged, since they concern the connection and are carried out there.
Response Service::applyFault(Response response, const Fault& fault) {
    switch (fault.kind) {
    case Fault::Kind::Status:
        response.status = fault.status;
        response.contentType = "application/json";
        // json() is used for its body text alone; the status set above stands.
        response.body = fault.body ? *fault.body : json(0, {{"status", "ERROR"}, {"reason", "INJECTED_FAULT"}}).body;
        break;
    case Fault::Kind::Garbage:
        // Forced to 200, so that only the body shows that something is wrong.
        response.status = 200;
        response.body = fault.body ? *fault.body : std::string("\x01\xff{\"status\":\"OK\",,,]]] not json \x80", 33);
        break;
    case Fault::Kind::Gzip:
        response.body = gzipCompress(response.body);
        // With encodingHeader off the body is still compressed, but the reply does not say so.
        if (fault.encodingHeader) response.headers.emplace_back("Content-Encoding", "gzip");
        break;
    case Fault::Kind::GzipBomb: {
        // Kept by size once made, so repeated faults of one size do not compress the data again.
        auto& bomb = bombs_[fault.inflatedBytes];
        if (bomb.empty()) bomb = gzipBomb(fault.inflatedBytes);
        response.status = 200;
        response.body = bomb;
        if (fault.encodingHeader) response.headers.emplace_back("Content-Encoding", "gzip");
        break;
    }
    default:
        break;
    }
    return response;
}

Response Service::errorReply(int status, const std::string& code, const std::string& reason) const {
    return json(status, {{"status", code}, {"reason", reason}});
}

Response Service::handle(const Request& request) {
    // Whatever a handler did not foresee in a request is answered as bad input, and the server
    // goes on serving the next one.
    try {
        return route(request);
    } catch (const std::bad_alloc&) {
        // bad_alloc derives from std::exception, so it must be caught first or it would be
        // answered as bad input.
        return errorReply(500, "SERVER_ERROR", "out of memory answering the request");
    } catch (const std::exception& e) {
        return errorReply(400, "BAD_REQUEST", std::string("request not understood: ") + e.what());
    }
}

Response Service::route(const Request& request) {
    const std::string& path = request.path;
    // Control paths come first, ahead of the search for "/index.php/" below, which matches
    // anywhere in the path.
    if (isControl(path)) return handleControl(request);
    auto at = path.find("/index.php/");
    if (at != std::string::npos) {
        // 11 is the length of "/index.php/". Whatever stands before it in the path is ignored.
        const std::string rest = path.substr(at + 11);
        if (rest == "json_gateway") {
            if (request.method != "POST") return errorReply(405, "BAD_REQUEST", "the gateway takes POST");
            auto svc = queryValue(request.query, "svc").value_or("");
            if (svc.rfind(kBatchPrefix, 0) != 0) return errorReply(404, "UNKNOWN_SERVICE", "unknown svc: " + svc);
            // "BatchController.call" leaves "call", which also becomes part of the text that the
            // signature covers.
            auto method = svc.substr(std::string(kBatchPrefix).size());
            if (method != "call" && method != "wd_call" && method != "authenticate_iphone")
                return errorReply(404, "UNKNOWN_SERVICE", "unknown controller method: " + method);
            return handleGateway(request, method);
        }
        if (rest == "config") return handlePreflight(request);
        const std::string transfer = "services/BatchController/transfer_device";
        // A prefix test, because the transfer's values follow as further path components.
        if (rest.rfind(transfer, 0) == 0) return handleTransfer(request);
        if (rest == "logger/log_simple_message") {
            Response r;
            r.contentType = "text/plain";
            r.body = "OK";
            return r;
        }
        // The developer's account edits ("admin/<method>", form bodies): recorded like every request,
        // answered "OK".
        if (rest.rfind("admin/", 0) == 0 && rest.size() > 6 && rest.find('/', 6) == std::string::npos) {
            if (request.method != "POST") return errorReply(405, "BAD_REQUEST", "admin methods take POST");
            Response r;
            r.contentType = "text/plain";
            r.body = "OK";
            return r;
        }
        if (rest == "ostrivel/marketing") return handleMarketing(request);
        return errorReply(404, "NOT_FOUND", "no such endpoint: " + rest);
    }
    // Reached by plain requests, and by upgrades that carry a fault; other upgrades are taken by
    // the connection before they get here.
    if (path == kUplinkPath) return errorReply(426, "UPGRADE_REQUIRED", "the uplink speaks web socket only");
    // The server-list service of the developer server picker: "/servers/<game key>/.json".
    const std::string servers = "/servers/", listEnd = "/.json";
    // The strict size test ensures a key of at least one character. "/servers/abc/.json" has 18,
    // and without the 9 in front and the 6 behind, "abc" remains.
    if (path.rfind(servers, 0) == 0 && path.size() > servers.size() + listEnd.size() &&
        path.compare(path.size() - listEnd.size(), listEnd.size(), listEnd) == 0) {
        const std::string key = path.substr(servers.size(), path.size() - servers.size() - listEnd.size());
        auto it = fixtures_.serverLists.find(key);
        if (key.find('/') != std::string::npos || it == fixtures_.serverLists.end())
            return errorReply(404, "NOT_FOUND", "no server list for game: " + key);
        return json(200, expand(it->second, vars()));
    }
    return handleContent(request);
}

// The install report: "data=" and the percent-encoded {"payload": text, "token": hex}, whose token
// is the SHA-256 of the payload text followed by the shared secret.
Response Service::handleMarketing(const Request& request) const {
    if (request.method != "POST") return errorReply(405, "BAD_REQUEST", "the install report takes POST");
    const std::string prefix = "data=";
    const Json badToken = {{"error", "bad token"}};
    if (request.body.rfind(prefix, 0) != 0) return json(400, badToken);
    const Json envelope = parseUntrusted(percentDecode(std::string_view(request.body).substr(prefix.size())));
    if (!envelope.is_object() || !envelope.contains("payload") || !envelope["payload"].is_string() || !envelope.contains("token") ||
        !envelope["token"].is_string())
        return json(400, badToken);
    // The digest covers the payload text just as it was sent. Parsing it and writing it out again
    // could change its bytes, so the parse below merely checks that it is an object.
    const std::string payload = envelope["payload"].get<std::string>();
    if (!parseUntrusted(payload).is_object() ||
        !constantTimeEquals(envelope["token"].get<std::string>(), sha256Hex(payload + marketingSecret_)))
        return json(400, badToken);
    return json(200, {{"clientsdkkeys", Json::object()}});
}

std::optional<std::string> Service::timestampRefusal(const Request& request) const {
    // Zero, which a test can set, turns the check off.
    if (maxTimestampSkew_ <= 0) return std::nullopt;
    // A missing header reads as an empty string, which is no number, so it is refused as
    // unreadable.
    auto stamp = integerOf(Json(request.header("x-timestamp")));
    if (!stamp) return "missing or unreadable X-Timestamp";
    // Uses the machine's time and not clock_, so a test that moves the server's clock does not
    // make every stamp stale. With a limit of 300, a stamp 300 seconds off passes and one 301 off
    // is refused, early or late.
    long long skew = static_cast<long long>(std::time(nullptr)) - *stamp;
    if (skew > maxTimestampSkew_ || -skew > maxTimestampSkew_)
        return "X-Timestamp is " + std::to_string(skew) + " s away from the server clock";
    return std::nullopt;
}

// Checks the timestamp, then the signature, then the shape of the body, and touches the state
// after that, so a refused batch changes neither the identity nor the sequence number.
Response Service::handleGateway(const Request& request, const std::string& method) {
    // Batch-wide refusals carry the next expected sequence number, which a client re-sending
    // the batch numbers from.
    auto refuse = [&](const char* status, const std::string& reason) {
        return json(200, {{"status", status}, {"reason", reason}, {"server_sequence_num", nextServerSequence_}});
    };
    if (auto refusal = timestampRefusal(request)) return refuse("TIMESTAMP_STALE", *refusal);

    // The signature covers the timestamp header, "BatchController.", the method and the raw body,
    // joined without separators. The body must be the bytes received, so this comes before any
    // parsing.
    const std::string signed_ = request.header("x-timestamp") + kBatchPrefix + method + request.body;
    // A refused signature is answered as the game server does: the status alone, no reason.
    if (!constantTimeEquals(lower(request.header("x-signature")), hmacMd5Hex(batchSecret_, signed_)))
        return json(200, {{"status", "MD5_FAILED"}, {"server_sequence_num", nextServerSequence_}});

    Json body = parseUntrusted(request.body);
    if (body.is_discarded()) return errorReply(400, "BAD_REQUEST", "body is not JSON, or nested too deeply");
    const bool isLoad = method == "authenticate_iphone";
    const std::size_t expected = isLoad ? 3 : 2;
    if (!body.is_array() || body.size() != expected || !body.back().is_array())
        return errorReply(400, "BAD_REQUEST",
                          isLoad ? "expected [identity, client, [command]]" : "expected [session, [commands]]");

    // Set before the commands run, so their replies count the seconds from this log-in.
    if (isLoad) loginTime_ = clock_.now();
    // Kept for commandEntry and envelope, which act for this player. A batch that names no
    // identity sets it to empty instead of keeping the last one.
    identity_ = body.front().is_object() ? GameState::identityOf(body.front()) : std::string();
    if (isLoad) state_.logIn(identity_, clock_.now());
    Json responses = Json::array();
    for (const auto& command : body.back()) {
        // A command the handler could not read fails alone; the rest of the batch is answered.
        try {
            responses.push_back(commandEntry(command));
        } catch (const std::exception& e) {
            responses.push_back(badCommand(command, "BAD_COMMAND", e.what()));
        }
    }
    // Built after the loop, so the metadata includes the effects of every command in the batch.
    Json reply = envelope(std::move(responses));
    // Only a log-in reply carries the session.
    if (isLoad) reply["session"] = expand(fixtures_.session, vars());
    return json(200, reply);
}

Json Service::badCommand(const Json& command, const char* reason, const std::string& message) {
    // Echoes the command's number when it can be read and 0 otherwise, so the client can still
    // match the refusal to its command.
    Json seq = 0;
    if (command.is_object() && command.contains("sequence_num"))
        if (auto n = integerOf(command["sequence_num"])) seq = *n;
    return {{"sequence_num", seq},
            {"status", "BAD_COMMAND"},
            {"return_value", {{"success", false}, {"reason", reason}, {"message", message}}}};
}

// Answers one command. The reply comes from the first source that has one: a test's reply, the
// game state, the map, the fixtures. It is then expanded, completed with "success", and used to
// update what later envelopes show.
Json Service::commandEntry(const Json& command) {
    Json seq = 0;
    if (command.is_object() && command.contains("sequence_num") && !command["sequence_num"].is_null()) {
        // The number after it must fit as well: it is the next one the server expects.
        auto n = integerOf(command["sequence_num"]);
        // The largest 64-bit number is refused as well, since adding 1 to it below would overflow.
        if (!n || *n == std::numeric_limits<long long>::max())
            return badCommand(command, "BAD_SEQUENCE_NUM", "sequence_num is not a whole number below 2^63 - 1");
        seq = *n;
        // The expected number does not go back: after 5 and then 3 it stays at 6.
        nextServerSequence_ = std::max(nextServerSequence_, *n + 1);
    }
    auto text = [&](const char* key) {
        return command.is_object() && command.contains(key) && command[key].is_string() ? command[key].get<std::string>()
                                                                                         : std::string();
    };
    const std::string service = text("service"), method = text("method");
    Json entry = {{"sequence_num", seq}, {"status", "OK"}};
    // The sequence number has been taken in by now, so a command without a service or method still
    // moves the count on.
    if (service.empty() || method.empty()) {
        entry["status"] = "BAD_COMMAND";
        entry["return_value"] = {{"success", false}, {"reason", "BAD_COMMAND"}};
        return entry;
    }
    // Asked first, because a reply set by a test also keeps the order from reaching the game
    // state: resources and buildings stay as they were.
    std::optional<Json> given = takeReply(service, method);
    const Json orderParams = command.is_object() && command.contains("params") ? command["params"] : Json();
    std::optional<Json> ordered = given ? std::nullopt : state_.order(identity_, service, method, orderParams, clock_.now());
    // From here on an answer of the game state counts as given, so the fixture-only steps below
    // (decorating, new army ids, the invasion's town, receipts) leave it alone.
    if (ordered) given = ordered;
    if (!given && service == "world.world" && fixtures_.worldRadius > 0 &&
        (method == "get_map_data" || method == "get_all_world_data"))
        given = mapReply(method, command.is_object() && command.contains("params") ? command["params"] : Json());
    // Points into given or into the fixtures and is only read; the changes below are made to the
    // expanded copy.
    const Json* fixture =
        given ? &*given : fixtures_.commandReply(service, method, command.is_object() && command.contains("params") ? command["params"] : Json());
    if (!fixture) {
        // The entry's status stays "OK": the batch was understood, and the failure stands in the
        // return value.
        entry["return_value"] = {{"success", false},
                                 {"reason", "UNKNOWN_COMMAND"},
                                 {"message", "no fixture reply for " + service + "." + method}};
        return entry;
    }
    Json value = expand(*fixture, vars());
    // Fixture replies show the fixture account, so the player's own records are put in. A test's
    // reply goes out as it was set.
    if (!given) state_.decorate(identity_, method, orderParams, value, clock_.now());
    // A reply that does not say otherwise counts as a success. One with its own "success" is left
    // as it is, and the checks below depend on it.
    if (value.is_object() && !value.contains("success")) {
        Json withSuccess = {{"success", true}};
        for (auto it = value.begin(); it != value.end(); ++it) withSuccess[it.key()] = it.value();
        value = std::move(withSuccess);
    }
    // A run that cleared the tutorial flag sees it set again by the finish.
    if (service == "profile.profile" && method == "finish_tutorial" && value.is_object() && value.value("success", false) &&
        tutorialComplete_)
        tutorialComplete_ = true;
    if (service == "players.players" && method == "update_name" && value.is_object() && value.value("success", false)) {
        Json params = command.contains("params") ? command["params"] : Json();
        while (params.is_array() && !params.empty() && params[0].is_array()) params = Json(params[0]);
        // Lists around the name are unwrapped first, so [["Ann"]] gives "Ann". The name is kept
        // for later envelopes and chat lines.
        if (params.is_array() && !params.empty() && params[0].is_string()) playerName_ = params[0].get<std::string>();
    }
    // Founding or leaving a guild changes the guild the player's record names in every later envelope.
    if (service == "guilds.guilds" && (method == "create_guild" || method == "leave_guild") && value.is_object() &&
        value.value("success", false) && value.contains("player_guild")) {
        const Json& guild = value["player_guild"];
        // A null guild clears the id, a guild with a readable id sets it, and any other shape
        // leaves the last one in place.
        const Json* summary = guild.is_object() && guild.contains("guild_summary") ? &guild["guild_summary"] : nullptr;
        if (guild.is_null())
            playerGuildId_ = std::string();
        else if (summary && summary->is_object() && summary->contains("guild_id") && (*summary)["guild_id"].is_string())
            playerGuildId_ = (*summary)["guild_id"].get<std::string>();
    }
    // A sent army is a new army of the town it left: each send gets an army id of its own.
    if (!given && service == "army.army" && method.rfind("send_army_to", 0) == 0 && value.is_object() && value.contains("player_army") &&
        value["player_army"].is_object()) {
        // Unwraps lists that hold nothing but one list: [[12, 5]] becomes [12, 5], whose first
        // value is the town.
        Json params = command.contains("params") ? command["params"] : Json();
        while (params.is_array() && params.size() == 1 && params[0].is_array()) params = Json(params[0]);
        Json& army = value["player_army"];
        // Overwrites the id from the fixture, which would be the same for every send.
        army["army_id"] = nextArmyId_++;
        if (params.is_array() && !params.empty())
            if (auto town = integerOf(params[0])) army["town_id"] = *town;
    }
    // A launched invasion runs on the town it was sent for.
    if (!given && service == "invasions.invasions" && method == "start_invasion" && value.is_object() && value.contains("invasion_info") &&
        value["invasion_info"].is_object()) {
        Json params = command.contains("params") ? command["params"] : Json();
        while (params.is_array() && params.size() == 1 && params[0].is_array()) params = Json(params[0]);
        Json& invasion = value["invasion_info"];
        invasion["status"] = 1;
        if (params.is_array() && !params.empty())
            if (auto town = integerOf(params[0])) invasion["town_id"] = *town;
    }
    // A store receipt is credited once, by its transaction; replies set by a test credit nothing.
    if (!given && service == "iap.purchase" && method == "redeem_ios")
        value = redeemReply(command.contains("params") ? command["params"] : Json());
    // A chat line sent is pushed back over every subscribed uplink, as the chat service does.
    if (service == "chatservice.chatservice" && (method == "channels" || method == "whispers_by_name") && value.is_object() &&
        value.value("success", false))
        echoChat(method, command.is_object() && command.contains("params") ? command["params"] : Json());
    // Moved in last, after the steps above have read and changed it.
    entry["return_value"] = std::move(value);
    return entry;
}

// Checks a receipt and credits it once. Parameters are receipt, amount, product and transaction
// id, in that order. Each call is noted in redeemed_, refused ones too, and the control interface
// shows those records.
Json Service::redeemReply(Json params) {
    while (params.is_array() && params.size() == 1 && params[0].is_array()) params = Json(params[0]);
    auto textAt = [&](std::size_t i) -> std::optional<std::string> {
        if (!params.is_array() || i >= params.size() || !params[i].is_string()) return std::nullopt;
        return params[i].get<std::string>();
    };
    const auto receiptText = textAt(0), product = textAt(2), id = textAt(3);
    // A missing amount becomes 0, but one that is present and unreadable gives none and is refused
    // below.
    const std::optional<long long> amount = params.is_array() && params.size() > 1 ? integerOf(params[1]) : 0LL;
    // Calls without a usable transaction id share the record "?".
    Json& record = redeemed_[id && !id->empty() ? *id : std::string("?")];
    // Only the first call fills in the product; a later one with the same id finds the record and
    // adds to its counts.
    if (!record.is_object())
        record = {{"product", product.value_or("")}, {"amount", amount.value_or(0)}, {"credits", 0}, {"calls", 0}};
    // Counted before any check, so refused attempts show up too.
    record["calls"] = record["calls"].get<long long>() + 1;
    auto refuse = [](const char* reason, const std::string& message) {
        return Json{{"success", false}, {"reason", reason}, {"message", message}};
    };
    if (!receiptText || !product || !id || !amount)
        return refuse("INVALID_RECEIPT", "expected [receipt, amount, product, transaction id, date] as text, a whole number, text, text");
    // The receipt must name this very transaction and product.
    std::string decoded(receiptText->size(), '\0');
    // The output is at most three quarters of the input, so a buffer of the input's size is
    // enough. The result is -1 for text that is not base64, which leaves an empty string and so a
    // refusal below.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(decoded.data()), reinterpret_cast<const unsigned char*>(receiptText->data()),
                                  static_cast<int>(receiptText->size()));
    // EVP_DecodeBlock counts padding as zero bytes: 8 characters ending in "==" give 6 bytes, the
    // last two of them zero. They are stripped, as the JSON parser would stumble over them.
    decoded.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    while (!decoded.empty() && decoded.back() == '\0') decoded.pop_back();
    const Json receipt = parseUntrusted(decoded);
    if (!receipt.is_object()) return refuse("INVALID_RECEIPT", "the receipt is not base64 of a JSON object");
    const auto receiptId = stringField(receipt, "transaction_id"), receiptProduct = stringField(receipt, "product_id");
    if (!receiptId || !receiptProduct) return refuse("INVALID_RECEIPT", "the receipt's transaction_id and product_id are not text");
    // An empty id is refused even if the receipt agrees with it, since such calls share one
    // record.
    if (*receiptId != *id || *receiptProduct != *product || id->empty())
        return refuse("INVALID_RECEIPT", "the receipt names another transaction or product");
    // Tested after the receipt itself, so a repeat with a receipt that does not match is told
    // INVALID_RECEIPT instead.
    if (record["credits"].get<long long>() > 0) return {{"success", false}, {"reason", "ALREADY_REDEEMED"}};
    // Other products, and amounts of zero or less, are still marked as redeemed but add no gold.
    const bool gold = product->rfind("qv.gold.", 0) == 0 && *amount > 0;
    long long credited = creditedGold_, total = 0;
    if (gold) {
        // With 100 gold in the fixture, 50 credited before and an amount of 25, credited becomes
        // 75 and total 175. Either sum overflowing refuses the receipt.
        long long base = 0;
        const Json fixture = expand(fixtures_.metadata, vars());
        if (fixture.contains("user_info") && fixture["user_info"].is_object() && fixture["user_info"].contains("hard_currency"))
            base = integerOf(fixture["user_info"]["hard_currency"]).value_or(0);
        // Refused before anything is credited, so that a retry of a sound amount still can be.
        if (__builtin_add_overflow(creditedGold_, *amount, &credited) || __builtin_add_overflow(base, credited, &total))
            return refuse("INVALID_AMOUNT", "the player's gold would not fit in 64 bits");
    }
    // Set once nothing can refuse the receipt any more; from now on a repeat gets
    // ALREADY_REDEEMED.
    record["credits"] = 1;
    record["amount"] = *amount;
    // A logged-in player's gold lives in the game state; the fixture account's in the metadata.
    if (gold && !state_.creditGold(identity_, *amount)) {
        // Reached when the identity has no player in the game state.
        creditedGold_ = credited;
        const Json base = expand(fixtures_.metadata, vars());
        // An override replaces the whole "user_info", so the new one starts from the current
        // override, or from the fixture's, to keep its other fields.
        Json info = metadataOverride_.contains("user_info") && metadataOverride_["user_info"].is_object()
                        ? metadataOverride_["user_info"]
                        : (base.contains("user_info") ? base["user_info"] : Json::object());
        info["hard_currency"] = total;
        metadataOverride_["user_info"] = info;
    }
    return {{"success", true}};
}

void Service::echoChat(const std::string& method, Json params) {
    while (params.is_array() && params.size() == 1 && params[0].is_array()) params = Json(params[0]);
    // Expects the channel or receiver, then the text. With anything else no line is pushed, while
    // the command keeps its successful reply.
    if (!params.is_array() || params.size() < 2 || !params[0].is_string() || !params[1].is_string()) return;
    // The name is the one set by update_name, else the fixture player's, else this default.
    std::string name = "Commander";
    if (playerName_) {
        name = *playerName_;
    } else if (fixtures_.metadata.contains("player") && fixtures_.metadata["player"].is_object() &&
               fixtures_.metadata["player"].contains("player_name") && fixtures_.metadata["player"]["player_name"].is_string()) {
        name = fixtures_.metadata["player"]["player_name"].get<std::string>();
    }
    Json payload = {{"created_at", clock_.now()},
                    {"id", nextChatId_++},
                    {"body", params[1]},
                    {"sender", {{"id", "1001"}, {"name", name}, {"guild", "Wolves"}}}};
    if (method == "channels")
        payload["channel"] = params[0];
    else
        payload["receiver"] = {{"name", params[0]}};
    UplinkFrame out;
    out.data = Json({{"type", "talvo.message"}, {"payload", payload}}).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Without a hook, as when no socket layer is attached, the line goes nowhere.
    if (hooks_.pushToUplink) hooks_.pushToUplink(out);
}

// The map commands answer one rectangle [x, y, width, height] (however deeply wrapped in lists)
// from the fixture's live hexes: get_map_data with the hexes themselves and the corner, or
// "WORLD_OUT_OF_BOUNDS" when no hex of it lies in the world; get_all_world_data with one
// {x, y, t, rid, rl} per live hex.
Json Service::mapReply(const std::string& method, Json params) const {
    while (params.is_array() && !params.empty() && params[0].is_array()) params = Json(params[0]);
    // Gives none for a missing value as well as an unreadable one, so the check below handles
    // both.
    auto at = [&](std::size_t i) -> std::optional<long long> { return params.is_array() && i < params.size() ? integerOf(params[i]) : std::nullopt; };
    const auto x = at(0), y = at(1), w = at(2), h = at(3);
    // Corners far past any world are refused too: the sums and squares below must fit.
    constexpr long long kMaxSide = 1000, kMaxCorner = 1000000000;
    // With corners held to a billion and sides to 1000, each square or product below is about
    // 10^18, and three of them stay under the 9.2 * 10^18 that 64 bits hold.
    if (!x || !y || !w || !h || *w < 1 || *h < 1 || *w > kMaxSide || *h > kMaxSide || *x < -kMaxCorner || *x > kMaxCorner ||
        *y < -kMaxCorner || *y > kMaxCorner)
        return {{"success", false}, {"reason", "BAD_REQUEST"}};
    // The distance from the centre of a hexagon with this radius to the middle of a side. A radius
    // of 10 gives about 8.66.
    const double natural = fixtures_.worldRadius * std::sqrt(3.0) / 2.0;
    // The root is the straight distance from the origin on a grid whose axes stand 60 degrees
    // apart. With radius 10, hex (4, 5) gives the root of 61, about 7.8, and is inside; (6, 6)
    // gives about 10.4 and is not.
    auto inside = [&](long long hx, long long hy) { return std::sqrt(double(hx * hx + hx * hy + hy * hy)) < natural; };
    if (method == "get_map_data") {
        bool any = false;
        // Stops at the first hex inside, so the full million tests of a 1000 by 1000 rectangle are
        // needed only when it lies mostly or wholly outside.
        for (long long j = 0; j < *h && !any; ++j)
            for (long long i = 0; i < *w && !any; ++i) any = inside(*x + i, *y + j);
        if (!any) return {{"success", false}, {"reason", "WORLD_OUT_OF_BOUNDS"}};
    }
    Json hexes = Json::array();
    for (const auto& hex : fixtures_.mapHexes) {
        // Plain values rather than optionals: GCC's -O2 flow analysis reports optionals read in
        // this loop as maybe uninitialised, which -Werror turns into a failed release build.
        if (!hex.is_object() || !hex.contains("hex_x") || !hex.contains("hex_y")) continue;
        const auto hxValue = integerOf(hex["hex_x"]), hyValue = integerOf(hex["hex_y"]);
        if (!hxValue.has_value() || !hyValue.has_value()) continue;
        const long long hx = hxValue.value(), hy = hyValue.value();
        // The far edges are excluded: x 3 with width 2 takes columns 3 and 4.
        if (hx < *x || hy < *y || hx >= *x + *w || hy >= *y + *h) continue;
        if (method == "get_map_data") {
            hexes.push_back(hex);
            continue;
        }
        // A missing or unreadable value becomes 0, so each entry has the same five keys.
        auto number = [&](const char* key) { return hex.contains(key) ? integerOf(hex[key]).value_or(0) : 0; };
        hexes.push_back({{"x", hx}, {"y", hy}, {"t", number("hex_type")}, {"rid", number("resource_type")}, {"rl", number("patch_level")}});
    }
    Json reply = {{"success", true}, {"hexes", std::move(hexes)}};
    if (method == "get_map_data") {
        reply["x"] = *x;
        reply["y"] = *y;
    }
    return reply;
}

// Replies queue up in the order they were set: the first for this command is used until its count
// runs out, then the next one. It is copied before the erase ends its life.
std::optional<Json> Service::takeReply(const std::string& service, const std::string& method) {
    for (auto it = replies_.begin(); it != replies_.end(); ++it) {
        if (it->service != service || it->method != method) continue;
        Json reply = it->reply;
        if (--it->remaining <= 0) replies_.erase(it);
        return reply;
    }
    return std::nullopt;
}

// Lays the sources over each other, later ones winning: fixture metadata, a test's overrides, the
// game state, then the player's name, guild and tutorial flag. Changing the order changes which
// one the client sees.
Json Service::envelope(Json responses) {
    Json metadata = expand(fixtures_.metadata, vars());
    // An override replaces a whole top-level key and is not merged into it. It may contain
    // variables as fixtures do.
    for (auto it = metadataOverride_.begin(); it != metadataOverride_.end(); ++it) metadata[it.key()] = expand(it.value(), vars());
    if (!metadata.contains("server_time")) metadata["server_time"] = clock_.now();
    // The two flags tell the game state which keys a test has set, so that it leaves them alone.
    state_.decorateMetadata(identity_, metadata, metadataOverride_.contains("player"), metadataOverride_.contains("user_info"), clock_.now());
    // The guild id and tutorial flag below follow the same pattern: written once something has set
    // them, and only into an object that is there.
    if (playerName_ && metadata.contains("player") && metadata["player"].is_object()) metadata["player"]["player_name"] = *playerName_;
    if (playerGuildId_ && metadata.contains("player") && metadata["player"].is_object()) metadata["player"]["guild_id"] = *playerGuildId_;
    if (tutorialComplete_ && metadata.contains("user_info") && metadata["user_info"].is_object())
        metadata["user_info"]["is_tutorial_complete"] = *tutorialComplete_;
    return {{"status", "OK"},
            {"responses", std::move(responses)},
            {"metadata", std::move(metadata)},
            {"server_sequence_num", nextServerSequence_}};
}

Response Service::handlePreflight(const Request& request) {
    if (request.method != "GET") return errorReply(405, "BAD_REQUEST", "the configuration takes GET");
    // The time includes the fraction of a second here, where the other replies carry whole
    // seconds.
    return json(200, {{"server_time", clock_.nowPrecise()}, {"respond_to_time_change", 0}});
}

Response Service::handleTransfer(const Request& request) {
    // Split the raw target, so an identifier holding an escaped slash stays one component.
    std::string raw = request.target.substr(0, request.target.find('?'));
    const std::string marker = "transfer_device";
    raw = raw.substr(raw.find(marker) + marker.size());
    std::vector<std::string> parts;
    std::size_t at = 0;
    // Runs of slashes are skipped, so an empty component is dropped instead of counted.
    while (at < raw.size()) {
        if (raw[at] == '/') {
            ++at;
            continue;
        }
        auto end = raw.find('/', at);
        if (end == std::string::npos) end = raw.size();
        parts.push_back(percentDecode(raw.substr(at, end - at)));
        at = end;
    }
    if (parts.size() != 5)
        return errorReply(400, "BAD_REQUEST",
                          "expected new device id, new kit id, old device id, old kit id and digest");
    // The digest is the MD5 of the salt and the first four components, joined with commas, and
    // comes as the fifth component. It is lowered before comparing, so upper-case hex is accepted.
    const std::string expected =
        md5Hex(transferSalt_ + "," + parts[0] + "," + parts[1] + "," + parts[2] + "," + parts[3]);
    if (!constantTimeEquals(lower(parts[4]), expected)) return errorReply(403, "DIGEST_FAILED", "digest does not match");
    return json(200, {{"status", "OK"}, {"transferred", true}});
}

Response Service::handleContent(const Request& request) {
    if (request.method != "GET") return errorReply(405, "BAD_REQUEST", "the content server takes GET");
    // Leading slashes are removed, which makes the path relative; an absolute part would replace
    // the asset path it is appended to.
    std::string path = request.path;
    while (!path.empty() && path.front() == '/') path.erase(path.begin());
    if (path.empty() || path.find('\\') != std::string::npos || path.find('\0') != std::string::npos)
        return errorReply(400, "BAD_REQUEST", "bad asset path");
    std::vector<std::string> segments;
    // Runs up to and including the end, so a trailing slash yields an empty last segment: "ui/"
    // becomes "ui" and "", and is refused below.
    for (std::size_t at = 0; at <= path.size();) {
        auto end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        segments.push_back(path.substr(at, end - at));
        at = end + 1;
    }
    // With "." and ".." refused, no segment can climb out of the folder the path is joined to.
    for (const auto& s : segments)
        if (s.empty() || s == "." || s == "..") return errorReply(400, "BAD_REQUEST", "bad asset path");

    Response r;
    r.contentType = contentTypeFor(path);
    // Any name inside an asset_index folder gets the one index of the fixtures, whatever the name
    // says before its ending.
    if (segments.size() >= 2 && segments[segments.size() - 2] == "asset_index") {
        const std::string& name = segments.back();
        auto endsWith = [&](const std::string& ext) {
            return name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0;
        };
        if (endsWith(".json.gz")) {
            r.body = fixtures_.assetIndexGzip;
            return r;
        }
        if (endsWith(".json")) {
            r.body = fixtures_.assetIndexText;
            return r;
        }
    }
    // Joins the segments from the given one onwards, so the second attempt below can leave out the
    // leading "images".
    auto fileFor = [&](std::size_t first) -> std::optional<std::string> {
        std::filesystem::path asset;
        for (std::size_t i = first; i < segments.size(); ++i) asset /= segments[i];
        auto file = fixtures_.fileForAsset(asset);
        return file ? readFile(*file) : std::nullopt;
    };
    auto bytes = fileFor(0);
    // The client puts the server asset prefix ("images") in front of every asset path, so
    // "images/images/ui/a.png" and "images/sqlite/..." name the tree's own files.
    if (!bytes && segments.size() > 1 && segments.front() == "images") bytes = fileFor(1);
    if (!bytes) return errorReply(404, "NOT_FOUND", "no such asset: " + path);
    r.body = std::move(*bytes);
    return r;
}

// Picks the action by the name after the control prefix together with the HTTP method. Wrong types
// that the JSON library or intField reject by throwing are answered with 400 by the catch at the
// end.
Response Service::handleControl(const Request& request) {
    const std::string what = request.path.substr(std::string(kControlPrefix).size());
    // No body counts as an empty object, so calls that need no parameters may leave it out.
    Json body = request.body.empty() ? Json::object() : parseUntrusted(request.body);
    if (body.is_discarded()) return errorReply(400, "BAD_REQUEST", "control bodies are JSON");
    const std::string& m = request.method;
    try {
        if (what == "requests" && m == "GET") {
            // Without a "path" parameter the whole list is returned; with one, just the entries
            // whose decoded path equals it.
            auto only = queryValue(request.query, "path");
            Json list = Json::array();
            for (const auto& r : recorded_)
                if (!only || r["path"] == *only) list.push_back(r);
            return json(200, {{"requests", list}});
        }
        if (what == "requests" && m == "DELETE") {
            recorded_.clear();
            // Cleared together with the list, since record() trims by this sum. The sequence
            // numbers run on, so entries before and after a clearing stay distinct.
            recordedBytes_ = 0;
            return json(200, {{"status", "OK"}});
        }
        if (what == "faults" && m == "POST") {
            auto kind = faultKind(body.value("kind", ""));
            const bool hasPath = body.contains("path") && body["path"].is_string();
            const bool hasCommand = body.contains("command") && body["command"].is_string() && !body["command"].get<std::string>().empty();
            // A "command" that is present but empty or not text is refused, because ignoring it
            // would let the fault hit more requests than asked for.
            if (!kind || !(hasPath || hasCommand) || (body.contains("command") && !hasCommand))
                return errorReply(400, "BAD_REQUEST",
                                  "a fault needs \"path\" or \"command\" and a \"kind\": delay, drop, close_mid_body, status, "
                                  "garbage, gzip, gzip_bomb, stall or hold_reply");
            Fault f;
            f.kind = *kind;
            if (hasPath) f.path = body["path"].get<std::string>();
            if (hasCommand) f.command = body["command"].get<std::string>();
            // Once by default; zero or less is raised to 1.
            f.remaining = intField(body, "count", 1, 1, std::numeric_limits<int>::max());
            f.delayMs = intField(body, "delay_ms", 1000, 0, 600000);
            f.status = intField(body, "status", 500, 100, 599);
            if (body.contains("body") && body["body"].is_string()) f.body = body["body"].get<std::string>();
            // Megabytes become bytes by the shift: the default 256 gives 268,435,456.
            f.inflatedBytes = static_cast<std::size_t>(intField(body, "inflated_mb", 256, 1, 1024)) << 20;
            f.encodingHeader = body.value("encoding_header", true);
            // Appended, so when several faults fit a request the one set first is used first.
            faults_.push_back(std::move(f));
            return json(200, {{"status", "OK"}});
        }
        // "command-replies" is the same control under the name the client's runs use.
        const bool replies = what == "replies" || what == "command-replies";
        if (replies && m == "POST") {
            if (!body.contains("service") || !body["service"].is_string() || !body.contains("method") ||
                !body["method"].is_string() || !body.contains("reply"))
                return errorReply(400, "BAD_REQUEST", "a reply needs \"service\", \"method\" and \"reply\" (and may give \"count\")");
            ReplyOverride r;
            r.service = body["service"].get<std::string>();
            r.method = body["method"].get<std::string>();
            // Any JSON is accepted as the reply; commandEntry expands its variables and adds
            // "success" when it is an object without one.
            r.reply = body["reply"];
            r.remaining = intField(body, "count", 1, 1, std::numeric_limits<int>::max());
            replies_.push_back(std::move(r));
            return json(200, {{"status", "OK"}});
        }
        if (replies && m == "DELETE") {
            replies_.clear();
            return json(200, {{"status", "OK"}});
        }
        if (what == "faults" && m == "DELETE") {
            faults_.clear();
            return json(200, {{"status", "OK"}});
        }
        if (what == "metadata" && m == "POST") {
            if (!body.is_object()) return errorReply(400, "BAD_REQUEST", "metadata is an object of the keys to replace");
            for (auto it = body.begin(); it != body.end(); ++it) {
                // A time moves the server's clock, which every reply's times then follow.
                if (it.key() == "server_time" && it.value().is_number() && std::abs(it.value().get<double>()) < 1e11) {
                    clock_.set(integerOf(it.value()).value_or(clock_.now()));
                    // An older fixed time is removed, as it would hide the moving clock in every
                    // envelope.
                    metadataOverride_.erase("server_time");
                    continue;
                }
                // A "server_time" that is no number, or is out of range, also lands here and is
                // then sent as it stands.
                metadataOverride_[it.key()] = it.value();
            }
            return json(200, {{"status", "OK"}});
        }
        if (what == "tutorial" && m == "POST") {
            if (!body.is_object() || !body.contains("complete") || !body["complete"].is_boolean())
                return errorReply(400, "BAD_REQUEST", "the tutorial flag is {\"complete\": true or false}");
            // Once set, the flag overrides the fixture's in each envelope, and a successful
            // finish_tutorial turns it to true.
            tutorialComplete_ = body["complete"].get<bool>();
            return json(200, {{"status", "OK"}, {"complete", *tutorialComplete_}});
        }
        if (what == "tutorial" && m == "GET")
            return json(200, {{"complete", tutorialComplete_ ? Json(*tutorialComplete_) : Json(nullptr)}});
        if (what == "metadata" && m == "DELETE") {
            metadataOverride_ = Json::object();
            // The guild id goes too, because envelope() writes it over the metadata and it would
            // survive the reset.
            playerGuildId_.reset();
            clock_.reset();
            return json(200, {{"status", "OK"}});
        }
        if (what == "clock" && m == "GET") return json(200, {{"server_time", clock_.now()}, {"offset", clock_.offset()}});
        if (what == "clock" && m == "POST") {
            // Seconds held to some thousands of years, so no sum of offsets overflows.
            constexpr double kMaxSeconds = 1e11;
            auto seconds = [&](const char* key) -> std::optional<long long> {
                if (!body.is_object() || !body.contains(key) || !body[key].is_number()) return std::nullopt;
                const double v = body[key].get<double>();
                // Written as a negated range, so a value that compares false with everything is
                // refused too.
                if (!(v >= -kMaxSeconds && v <= kMaxSeconds)) return std::nullopt;
                return static_cast<long long>(v);
            };
            const auto at = seconds("server_time"), by = seconds("advance");
            // A key that is present but unreadable refuses the whole call, even if the other one
            // is fine.
            const bool unreadable = body.is_object() && ((body.contains("server_time") && !at) || (body.contains("advance") && !by));
            if ((!at && !by) || unreadable || (by && std::abs(static_cast<double>(clock_.offset() + *by)) > kMaxSeconds))
                return errorReply(400, "BAD_REQUEST", "the clock takes {\"server_time\": seconds} or {\"advance\": seconds}");
            // Set first and then advanced, so {"server_time": 1000, "advance": 60} makes the clock
            // read 1060.
            if (at) clock_.set(*at);
            if (by) clock_.advance(*by);
            return json(200, {{"server_time", clock_.now()}, {"offset", clock_.offset()}});
        }
        if (what == "timestamp-check" && m == "POST") {
            // Left out, the value is 0, which turns the timestamp check off.
            maxTimestampSkew_ = intField(body, "max_skew_seconds", 0, 0, std::numeric_limits<int>::max());
            return json(200, {{"status", "OK"}, {"max_skew_seconds", maxTimestampSkew_}});
        }
        if (what == "iap" && m == "GET") return json(200, redeemed_);
        if (what == "release" && m == "POST") {
            // The number of requests let go. They are continued after this handler has returned,
            // so their effects may not be visible yet when the reply is written.
            const int n = hooks_.releaseHeld ? hooks_.releaseHeld() : 0;
            return json(200, {{"status", "OK"}, {"released", n}});
        }
        if (what == "held" && m == "GET") return json(200, {{"held", hooks_.heldCount ? hooks_.heldCount() : 0}});
        if (what == "uplink" && m == "GET") {
            auto [open, subscribed] = hooks_.uplinkCounts ? hooks_.uplinkCounts() : std::pair<int, int>{0, 0};
            return json(200, {{"open", open}, {"subscribed", subscribed}});
        }
        if ((what == "uplink/push" || what == "uplink/disconnect") && m == "POST") {
            Json message;
            std::string frame = "binary";
            // Three forms: a disconnect builds its own message, a body with "type" is itself the
            // message, and one with "message" wraps it so that "frame" can be chosen. A body with
            // "type" therefore goes out as a binary frame.
            if (what == "uplink/disconnect") {
                message = {{"type", "disconnected"}, {"payload", body.value("payload", Json::object())}};
                frame = body.value("frame", frame);
            } else if (body.contains("type")) {
                message = body;
            } else if (body.contains("message")) {
                message = body["message"];
                frame = body.value("frame", frame);
            } else {
                return errorReply(400, "BAD_REQUEST", "push an uplink message, or {\"message\", \"frame\"}");
            }
            UplinkFrame out;
            out.data = message.dump(-1, ' ', false, Json::error_handler_t::replace);
            // "gzip" compresses the message, "gzip_bomb" sends inflating data in its place, and
            // "text" sends the same JSON as a text frame.
            if (frame == "gzip")
                out.data = gzipCompress(out.data);
            else if (frame == "gzip_bomb")
                out.data = gzipBomb(static_cast<std::size_t>(intField(body, "inflated_mb", 64, 1, 1024)) << 20);
            else if (frame == "text")
                out.binary = false;
            else if (frame != "binary")
                return errorReply(400, "BAD_REQUEST", "frame is binary, text, gzip or gzip_bomb");
            // Counts the subscribed uplinks the frame was queued for, so 0 tells a test that
            // nobody was listening.
            int n = hooks_.pushToUplink ? hooks_.pushToUplink(out) : 0;
            return json(200, {{"status", "OK"}, {"delivered", n}});
        }
        if (what == "uplink/close" && m == "POST") {
            int n = hooks_.closeUplinks ? hooks_.closeUplinks() : 0;
            return json(200, {{"status", "OK"}, {"closed", n}});
        }
    } catch (const std::exception& e) {
        return errorReply(400, "BAD_REQUEST", e.what());
    }
    // Also reached by a known name with a method it does not take.
    return errorReply(404, "NOT_FOUND", "no such control: " + m + " " + what);
}

// Handles one message of an uplink and returns the frames to send back, none for most messages.
// The subscription lives in the peer that the connection passes in, so each connection has its
// own.
std::vector<UplinkFrame> Service::onUplinkMessage(UplinkPeer& peer, const std::string& text) {
    Request r;
    // Recorded like a request, under the made-up method "WS" and the uplink path, so tests can
    // read uplink traffic from the same list.
    r.method = "WS";
    r.target = r.path = kUplinkPath;
    r.body = text;
    record(r);

    Json message = parseUntrusted(text);
    if (message.is_discarded() || !message.is_object() || !message.contains("type") || !message["type"].is_string())
        return {};
    const std::string type = message["type"].get<std::string>();
    const Json payload = message.value("payload", Json());
    auto frame = [](const Json& j) { return UplinkFrame{j.dump(), true}; };
    if (type == "subscribe") {
        auto field = [&](const char* key) {
            return payload.is_object() && payload.contains(key) && payload[key].is_string()
                       ? payload[key].get<std::string>()
                       : std::string();
        };
        // A missing field reads as empty, so without the last test a fixture with no token would
        // accept a subscription that sends none.
        if (field("token") == fixtures_.uplinkToken() && field("id") == fixtures_.uplinkId() &&
            !fixtures_.uplinkToken().empty()) {
            peer.subscribed = true;
            return {frame({{"type", "subscribed"}, {"payload", Json::object()}})};
        }
        // A failed attempt also ends an earlier subscription on this connection, so pushes stop
        // reaching it.
        peer.subscribed = false;
        return {frame({{"type", "unauthorized"}, {"payload", {{"reason", "unknown subscription id or token"}}}})};
    }
    // Counted but not answered; other types are recorded and otherwise ignored.
    if (type == "heartbeat") ++peer.heartbeats;
    return {};
}

}  // namespace devserver
