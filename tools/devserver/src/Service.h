#pragma once
// Everything the development server answers, apart from the sockets: routing, the batch
// gateway and its signature, the load-game and command replies, the content server, the
// log and transfer endpoints, the uplink protocol, recorded requests and faults.
// Runs on the server's one I/O thread; nothing here is shared between threads.
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Fixtures.h"
#include "GameState.h"
#include "ServerClock.h"

namespace devserver {

struct Request {
    std::string method;
    std::string target;  // as received, with the query
    std::string path;    // percent-decoded, without the query
    std::string query;
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    std::string body;

    std::string header(const std::string& lowerName) const;
};

struct Response {
    int status = 200;
    std::string contentType = "application/json";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// A fault injected into the next `remaining` requests whose path (and command) match.
struct Fault {
    // Stall: the request is held unhandled; HoldReply: it is handled and its reply held. Both wait
    // for a release and are dropped when the client's connection closes first.
    enum class Kind { Delay, Drop, CloseMidBody, Status, Garbage, Gzip, GzipBomb, Stall, HoldReply };
    Kind kind = Kind::Status;
    std::string path;      // exact path, or a prefix when it ends with '*'; empty: any path
    std::string command;   // "<service>.<method>": only a batch carrying that command; empty: any
    int remaining = 1;
    int delayMs = 0;       // Delay
    int status = 500;      // Status
    std::optional<std::string> body;  // Status and Garbage: the body to send instead
    std::size_t inflatedBytes = 256u << 20;  // GzipBomb
    bool encodingHeader = true;  // Gzip, GzipBomb: send "Content-Encoding: gzip"
};

// A return value given through the control interface to the next `remaining` calls of a command.
struct ReplyOverride {
    std::string service;
    std::string method;
    Json reply;
    int remaining = 1;
};

// How one uplink message goes out: binary or text frame, optionally gzip-compressed.
struct UplinkFrame {
    std::string data;
    bool binary = true;
};

// Per-socket uplink state, kept by the transport and updated here.
struct UplinkPeer {
    bool subscribed = false;
    int heartbeats = 0;
};

struct ServiceHooks {
    // Lets every held request go on (a stalled one is handled then); answers how many there were.
    std::function<int()> releaseHeld;
    // How many requests are held now.
    std::function<int()> heldCount;
    // Sends a frame to every subscribed uplink socket; answers how many got it.
    std::function<int(const UplinkFrame&)> pushToUplink;
    // Closes every uplink socket; answers how many were open.
    std::function<int()> closeUplinks;
    // Counts of open and subscribed uplink sockets.
    std::function<std::pair<int, int>()> uplinkCounts;
};

class Service {
public:
    static constexpr const char* kControlPrefix = "/__control/";
    static constexpr const char* kUplinkPath = "/websocket";

    Service(Fixtures fixtures, std::string batchSecret, std::string transferSalt);

    void setPort(int port) { port_ = port; }
    int port() const { return port_; }
    void setHooks(ServiceHooks hooks) { hooks_ = std::move(hooks); }
    void setMarketingSecret(std::string secret) { marketingSecret_ = std::move(secret); }

    static bool isControl(const std::string& path);
    // Keeps the game state in `file` across restarts, reading what it holds; false when unreadable.
    bool useStateFile(const std::string& file, std::string* error);

    // Records a request (control requests are not recorded).
    void record(const Request& request);
    // Takes one use of the first fault that matches the request.
    std::optional<Fault> takeFault(const Request& request);
    // Applies the body-level faults (status, garbage, gzip, gzip bomb) to a reply.
    Response applyFault(Response response, const Fault& fault);

    Response handle(const Request& request);
    Response errorReply(int status, const std::string& code, const std::string& reason) const;

    // One text message from an uplink client; answers the frames to send back.
    std::vector<UplinkFrame> onUplinkMessage(UplinkPeer& peer, const std::string& text);

private:
    Response route(const Request& request);
    Response handleControl(const Request& request);
    Response handleGateway(const Request& request, const std::string& method);
    Response handlePreflight(const Request& request);
    Response handleTransfer(const Request& request);
    Response handleContent(const Request& request);
    Response handleMarketing(const Request& request) const;
    Json commandEntry(const Json& command);
    // The reply entry of a command refused as unreadable.
    static Json badCommand(const Json& command, const char* reason, const std::string& message);
    // The return value the control interface set for the command's next call, taking one use.
    std::optional<Json> takeReply(const std::string& service, const std::string& method);
    Json mapReply(const std::string& method, Json params) const;
    // "redeem_ios": credits a receipt once per transaction id.
    Json redeemReply(Json params);
    std::map<std::string, Json> vars() const;
    Json envelope(Json responses);
    std::optional<std::string> timestampRefusal(const Request& request) const;

    Fixtures fixtures_;
    ServerClock clock_;
    GameState state_;
    std::string identity_;  // the player identity of the batch being answered
    std::string batchSecret_;
    std::string marketingSecret_;
    std::string transferSalt_;
    int port_ = 0;
    ServiceHooks hooks_;
    std::deque<Json> recorded_;
    long long recordedSeq_ = 0;
    std::size_t recordedBytes_ = 0;
    std::vector<Fault> faults_;
    std::vector<ReplyOverride> replies_;
    Json metadataOverride_ = Json::object();  // keys that replace the metadata fixture's in every envelope
    long long maxTimestampSkew_ = 0;  // seconds; 0 leaves "X-Timestamp" unchecked
    long long nextServerSequence_ = 0;
    long long nextArmyId_ = 5001;  // past the fixtures' armies
    // Per transaction id: {"product", "amount", "credits", "calls"}; and the gold credited so far.
    Json redeemed_ = Json::object();
    long long creditedGold_ = 0;
    long long nextChatId_ = 1;
    void echoChat(const std::string& method, Json params);
    std::optional<long long> loginTime_;  // server clock of the last load-game, for "LOGIN_COUNTDOWN:N"
    // The name the last accepted "update_name" gave the player; the metadata "player" carries it.
    std::optional<std::string> playerName_;
    // The guild the last accepted "create_guild" or "leave_guild" left the player in ("" for none); the
    // metadata "player" carries it until the metadata is reset.
    std::optional<std::string> playerGuildId_;
    // The per-run tutorial flag every envelope's "user_info" follows once a run set it.
    std::optional<bool> tutorialComplete_;
    std::map<std::size_t, std::string> bombs_;  // inflated size -> compressed bytes
};

}  // namespace devserver
