/*
 * Builds the load-game request, runs it as an operation of the main dispatcher and sorts the reply
 * into an upgrade notice, an error or a result. loadGameWithDelegate gathers the three records,
 * stores the server address in the shared command settings, queues a LoadGameOperation and resumes
 * the dispatcher last. When the exchange comes back, handleReply copies the session's fields and
 * the reply's metadata into those same settings before the delegate hears the result, so whatever
 * the delegate does next finds them in place. Announcing the loaded state is a later step,
 * sendSuccessResultWithDictionary, which handleReply does not take itself.
 */
#include "game/commands/QVLoadGameCommand.h"

#include <ctime>

#include "scenegraph/QVBroadcaster.h"
#include "kit/devtools/XKBenchMarker.h"
#include "kit/XKLog.h"
#include "kit/XKSession.h"
#include "kit/XKVelmoroKitSettings.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Device.h"
#include "services/QVMetadataDelegate.h"
#include "services/XKServerCommandSettings.h"

using platform::Dictionary;
using platform::Value;

PLATFORM_CLASS_IMPL(QVLoadGameCommand, QVCommand)

namespace {
// A missing key and a value of another type both come back as an empty string, so the bundle
// fields of the client record are strings in every case.
std::string infoString(const char* key) {
    const Value* v = platform::Bundle::main().infoDictionary().find(key);
    return v && v->isString() ? v->string() : std::string();
}

// Strings pass unchanged and null becomes empty; other types are sent as their description. Null
// is tested before description() so that it never goes out as descriptive text.
std::string stringOf(const Value& v) { return v.isString() ? v.string() : v.isNull() ? std::string() : v.description(); }

// The exchange as an operation of the main dispatcher's queue: it goes ahead of every waiting
// batch, is never numbered or merged into, and the queue moves on once its reply is handled. It
// holds the delegate and the command strongly until then.
class LoadGameOperation : public XKServerCommandBatch {
public:
    static constexpr int kVeryHighPriority = 8;

    LoadGameOperation(Value body, std::shared_ptr<platform::Object> delegate, std::shared_ptr<QVLoadGameCommand> command)
        : body_(std::move(body)), delegate_(std::move(delegate)), command_(std::move(command)) {}

    bool isCommandBatch() const override { return false; }
    int queuePriority() const override { return kVeryHighPriority; }

    // The work ends in the callback, not when this method returns: `finished` is called there,
    // after the reply has been handled.
    void start(std::function<void()> finished) override {
        setState(State::Executing);
        // The callback refers to the operation weakly but copies the delegate and the command
        // strongly. If the operation is gone when the reply comes, the reply is still handled and
        // `finished` still called; only the state change is skipped.
        std::weak_ptr<XKServerCommandBatch> weak = sharedAs<XKServerCommandBatch>();
        sendRequestToController("authenticate_iphone", body_, false,
                                [weak, delegate = delegate_, command = command_, finished](XKBatchExchange& exchange) {
                                    // The two pairs of marks nest around the same call, so both
                                    // span handleReply.
                                    auto& marker = XKBenchMarker::sharedInstance();
                                    marker.benchMark("processLoadGameResult started");
                                    marker.benchMark("processLoadGameOnMainThreadResult started");
                                    QVLoadGameCommand::handleReply(exchange, delegate, command);
                                    marker.benchMark("processLoadGameOnMainThreadResult ended");
                                    marker.benchMark("processLoadGameResult ended");
                                    // The state changes before finished() is called, so code run
                                    // by that call already sees the operation as Finished.
                                    if (auto self = weak.lock()) self->setState(State::Finished);
                                    finished();
                                });
    }

private:
    Value body_;
    std::shared_ptr<platform::Object> delegate_;
    std::shared_ptr<QVLoadGameCommand> command_;
};
}  // namespace

// Built once, on the first call, and returned by reference: a function replaced here changes what
// later identity and client records report.
QVLoadGameClientInfo& QVLoadGameClientInfo::shared() {
    static QVLoadGameClientInfo info = [] {
        QVLoadGameClientInfo i;
        i.adTrackingId = [] {
            // The source is looked up on each call, not when the defaults are built, so one
            // installed later is still used. Without a source the id is empty.
            auto& source = QVMetadataHost::adTrackingIdSource();
            return source ? source() : std::string();
        };
        i.secondsFromGMT = [] {
            // Worked out at call time, so daylight saving is included. tm_gmtoff counts seconds
            // east of UTC: one hour ahead gives 3600, five hours behind gives -18000.
            std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            return static_cast<double>(local.tm_gmtoff);
        };
        i.systemVersion = [] { return platform::Device::current().systemVersion(); };
        // This platform reports no Wi-Fi status: the connection counts as the cellular kind.
        i.isOnWiFi = [] { return false; };
        i.loadingDetails = [] {
            // Without a source the client record still carries a dictionary, only an empty one.
            auto& source = QVMetadataHost::loadingDetailsSource();
            return source ? Value(source()) : Value(Dictionary{});
        };
        return i;
    }();
    return info;
}

Value QVLoadGameCommand::identityRecord() {
    auto settings = XKServerCommandSettings::shared();
    // The settings may be absent; the ids taken from them are then empty and the record keeps all
    // its keys. The one uuid fills both "udid" and "app_uuid".
    const std::string uuid = settings ? settings->velmoroUuid() : std::string();
    Dictionary d;
    // Identifiers this platform does not have are sent as empty strings: every field is a string.
    d.set("identifier_for_vendor", Value(stringOf(XKSession::sharedSession().identifierForVendor())));
    d.set("udid", Value(uuid));
    d.set("app_uuid", Value(uuid));
    d.set("ad_tracking_id", Value(QVLoadGameClientInfo::shared().adTrackingId()));
    d.set("advertising_identifier", Value(stringOf(XKSession::sharedSession().advertisingIdentifier())));
    d.set("mac_address", Value(settings ? settings->macAddress() : std::string()));
    return Value(std::move(d));
}

// Session and settings are each optional, and their fields fall back to empty strings. Two fields
// do not follow the string pattern: "seconds_from_gmt" is a number, and "client_static_table_data"
// is whatever loadingDetails returns.
Value QVLoadGameCommand::clientRecord() {
    auto& info = QVLoadGameClientInfo::shared();
    auto session = XKServerCommandSession::session();
    auto settings = XKServerCommandSettings::shared();
    Dictionary d;
    d.set("client_build", Value(infoString("CFBundleVersion")));
    d.set("seconds_from_gmt", Value(static_cast<double>(info.secondsFromGMT())));
    d.set("device_type", Value(settings ? settings->deviceType() : std::string()));
    d.set("transaction_time", Value(session ? stringOf(session->transactionTime) : std::string()));
    d.set("platform", Value("ios"));
    d.set("client_static_table_data", info.loadingDetails());
    // The prefix is part of the value: a system version of "9.3" is sent as "iOS 9.3".
    d.set("ios_version", Value("iOS " + info.systemVersion()));
    d.set("client_version", Value(infoString("CFBundleShortVersionString")));
    d.set("data_connection_type", Value(info.isOnWiFi() ? "WiFi" : "WWAN"));
    d.set("bundle_id", Value(infoString("CFBundleIdentifier")));
    d.set("game_name", Value(infoString("CFBundleName")));
    d.set("session_id", Value(session ? stringOf(session->sessionId) : std::string()));
    return Value(std::move(d));
}

Value QVLoadGameCommand::commandRecord() {
    Dictionary d;
    d.set("_explicitType", Value("Command"));
    d.set("service", Value("start.game"));
    // Fixed at 0, because this request stands outside the numbering of the batches.
    d.set("sequence_num", Value(0));
    d.set("method", Value("load"));
    return Value(std::move(d));
}

void QVLoadGameCommand::loadGameWithDelegate(const std::shared_ptr<platform::Object>& delegate) {
    RGGameInformation::sharedInstance()->setIsStartupComplete(false);
    Value identity = identityRecord();
    Value client = clientRecord();
    Value command = commandRecord();
    if (auto settings = XKServerCommandSettings::shared()) {
        // The first address of the process stays in force: a key keeps its first value.
        Dictionary url;
        url.set("server_url", Value(XKVelmoroKitSettings::sharedSettings().serverURL()));
        settings->setMetadata(url);
    }

    // send() is not called on this command. It carries the target and the selectors, and travels
    // with the operation so that handleReply can give it to the delegate next to the result.
    auto cmd = std::make_shared<QVLoadGameCommand>();
    cmd->initWithTarget(delegate, qvSelector<QVLoadGameCommandProtocol, const Value&>(&QVLoadGameCommandProtocol::serviceDidFinishLoadGameWithResult),
                        qvSelector(&QVLoadGameCommandProtocol::serviceDidFinishLoadGameWithError), "start.game", "load", Value());

    auto dispatch = ServiceManager::mainDispatch();
    // Queued before the dispatcher is resumed below: when waiting batches become free to run, this
    // request is already there with its higher priority.
    dispatch->addOperation(std::make_shared<LoadGameOperation>(
        Value(platform::Array{std::move(identity), std::move(client), Value(platform::Array{std::move(command)})}), delegate, cmd));
    // The main dispatcher starts suspended; the load-game request is what lets it run.
    dispatch->setSuspended(false);
}

// Three checks come first (outdated version, global error, missing session), and each one ends the
// handling. Only a reply that passes them all reaches the settings and the metadata delegate
// below. `target` is null when the delegate is null or does not implement the protocol; the checks
// and updates still run then, but no callback is made.
void QVLoadGameCommand::handleReply(const XKBatchExchange& exchange, const std::shared_ptr<platform::Object>& delegate,
                                    const std::shared_ptr<QVLoadGameCommand>& command) {
    auto* target = dynamic_cast<QVLoadGameCommandProtocol*>(delegate.get());
    const Value reply = exchange.reply.value_or(Value());
    const Value* status = reply.isDictionary() ? reply.find("api_version_status") : nullptr;
    // Matched as a substring, so a longer status containing API_OUTDATED counts too. This path
    // shows the alert with the server's message, or an empty one, and calls neither delegate
    // callback.
    if (status && status->isString() && status->string().find("API_OUTDATED") != std::string::npos) {
        const Value* message = reply.find("message");
        ServiceManager::sharedInstance()->displayUpgradeAlertView(message && message->isString() ? message->string() : std::string());
        return;
    }
    // The checks every batch reply goes through (status, ban, session, game down) apply here too.
    std::optional<platform::Error> error = exchange.error;
    // Runs even when the exchange already carries an error, and before that error is tested, so
    // the global checks see failed exchanges as well.
    ServiceManager::mainDispatch()->testForGlobalError(exchange, error);
    if (error) {
        if (target) target->serviceDidFinishLoadGameWithError(error->localizedDescription());
        return;
    }
    const Value* session = reply.find("session");
    // The session has to arrive as a typed record. The optional and the pointer inside it are
    // tested separately, because the record is dereferenced below.
    auto record = session ? session->as<std::shared_ptr<XKServerCommandSession>>() : std::nullopt;
    if (!record || !*record) {
        if (target) target->serviceDidFinishLoadGameWithError("missing session info");
        return;
    }
    const XKServerCommandSession& s = **record;
    const Value* metadata = reply.find("metadata");
    if (auto settings = XKServerCommandSettings::shared()) {
        Dictionary values;
        values.set("client_build", s.clientBuild);
        values.set("client_version", s.clientVersion);
        values.set("api_version", s.apiVersion);
        // A null player id is stored as an empty string; the other session fields are stored as
        // they came.
        values.set("player_id", s.playerId.isNull() ? Value("") : s.playerId);
        values.set("game_name", s.gameName);
        values.set("game_data_version", s.gameDataVersion);
        settings->setMetadata(values);
        if (metadata && metadata->isDictionary()) settings->setMetadata(metadata->dictionary());
    }
    // Held weakly, so a metadata delegate that has gone is skipped. It is told before the
    // load-game delegate, and gets a null value when the reply has no metadata.
    if (auto handler = ServiceManager::sharedInstance()->metadataDelegate.lock())
        handler->handleMetadata(metadata ? *metadata : Value(), true);
    // The request carried a single command, so only the first response is read. If that is not a
    // dictionary, the delegate gets a null result through the success callback.
    const Value& first = reply["responses"][0];
    Value result = first.isDictionary() ? first["return_value"] : Value();
    if (target) target->serviceDidFinishLoadGameWithResult(result, command);
}

// The state is spread over the model before the event goes out, so listeners that read the model
// on hearing it find the new data.
void QVLoadGameCommand::sendSuccessResultWithDictionary(const Value& returnValue) {
    QVServicesCommon::handleResponseWithDictionary(returnValue, qvservicetype::kLoadGame);
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgGameLoadedEvent>(kGameLoadedEvent, returnValue));
}

// Success needs a "success" entry whose integer value is not 0; otherwise the error path is taken
// with a null error.
void QVLoadGameCommand::didFinishLoadGameWithResult(const std::shared_ptr<RGServerResult>& result) {
    XKLog::sharedLog().log("RESTARTLOG: QVLoadGameCommand didFinishLoadGameWithResult", 2, false, std::nullopt);
    const Value value = result ? result->resultValue : Value();
    const Value* success = value.find("success");
    if (success && success->intValue() != 0) {
        Dictionary d;
        // The target receives one dictionary holding both the raw result and this command, which
        // the dictionary owns strongly.
        d.set("command", Value(sharedAs<QVLoadGameCommand>()));
        d.set("result", value);
        communicateSuccess({Value(std::move(d))});
        return;
    }
    didFinishLoadGameWithError(nullptr);
}

// A null error is allowed and is reported as UNKNOWN_REASON. Otherwise domain and code form the
// reason: domain "Net" with code 7 gives "Net (7)".
void QVLoadGameCommand::didFinishLoadGameWithError(const platform::Error* error) {
    XKLog::sharedLog().log("RESTARTLOG: QVLoadGameCommand didFinishLoadGameWithError", 2, false, std::nullopt);
    sendErrorResultWithReason(error ? error->domain + " (" + std::to_string(error->code) + ")" : std::string("UNKNOWN_REASON"));
}
