/*
 * Carries one player action from its creation to its outcome. A command acts as its own delegate,
 * and send() hands it to the service manager, which either posts a mocked answer to the main loop
 * or passes the call to a dispatcher. Both roads end in commandDidFinishLoading, which turns a
 * reply or an error into calls to the target, the presenter or the connection manager; the last
 * may send the command again. Shared state sits in function-local statics: the host's weak
 * pointers, the dispatchers, the locale and the upgrade alert's delegate.
 */
#include "services/QVCommand.h"

#include <mutex>

#include "kit/coding/XKEncoder.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "services/CommandQueue.h"
#include "services/QVMetadataDelegate.h"
#include "services/XKMockedResponse.h"
#include "services/XKLocalPlayerChanges.h"
#include "services/XKServerCommandSettings.h"

using platform::Dictionary;
using platform::Value;

PLATFORM_CLASS_IMPL(XKCommand, platform::Object)
PLATFORM_CLASS_IMPL(QVCommand, XKCommand)
PLATFORM_CLASS_IMPL(QVBlockingCommand, QVCommand)
PLATFORM_CLASS_IMPL(ServiceManager, platform::Object)
PLATFORM_CLASS_IMPL(QVUpgradeGameDelegate, platform::Object)

std::weak_ptr<QVConnectionManagerDelegate>& QVCommandHost::connectionManager() {
    // Returned by reference so the game can assign it, and weak so that this host does not keep
    // the game's object alive. Callers must lock() it and cope with null, which is the state
    // before the game sets it.
    static std::weak_ptr<QVConnectionManagerDelegate> w;
    return w;
}
std::weak_ptr<QVBlockingOverlay>& QVCommandHost::blockingOverlay() {
    static std::weak_ptr<QVBlockingOverlay> w;
    return w;
}
std::weak_ptr<QVCommandPresenter>& QVCommandHost::presenter() {
    static std::weak_ptr<QVCommandPresenter> w;
    return w;
}

// --- XKCommand -------------------------------------------------------------------------------

void XKCommand::initWithDelegate(std::weak_ptr<XKCommandDelegate> d, std::string service, std::string method, std::int32_t sequence,
                                 Value params, bool synchronous, std::int32_t timeout) {
    delegate = std::move(d);
    serviceName = std::move(service);
    methodName = std::move(method);
    sequenceNumber = sequence;
    // No list at all stays null: it is written differently from an empty list.
    parameters = params.isArray() || params.isNull() ? std::move(params) : Value(platform::Array{});
    isSynchronous = synchronous;
    requestTimeout = timeout;
}

Value XKCommand::userInfoForKey(std::string_view key) const {
    const Value* v = userInfo.find(key);
    return v ? *v : Value();
}

void XKCommand::setUserInfo(Value value, const std::string& key) {
    // A null value is ignored rather than erasing the key, so an entry set earlier stays as it
    // was.
    if (value.isNull() || key.empty()) return;
    userInfo.set(key, std::move(value));
}

std::string XKCommand::description() const {
    return "XKCommand [ methodName:" + methodName + " , serviceName: " + serviceName + ", sequence_num: " + std::to_string(sequenceNumber) +
           ", transaction_time: " + std::to_string(transactionTime) + ", icp: 0]";
}

// Only these fields survive archiving. The delegate, userInfo, isSynchronous and requestTimeout
// are left out, so a command read back has their defaults and reports to nobody until a delegate
// is set. "player_delta" is written only when there is a delta.
Value XKCommand::archive() const {
    Dictionary d{{"params", parameters},
                 {"method", Value(methodName)},
                 {"service", Value(serviceName)},
                 {"sequence_num", Value(sequenceNumber)},
                 {"transaction_time", Value(std::to_string(transactionTime))}};
    if (playerDelta) d.set("player_delta", playerDelta->archive());
    d.set("icp", Value(errorGeneratingMD5));
    return Value(std::move(d));
}

// Does not return null: an archive that is not a dictionary gives a blank command with an empty
// parameter list. Null parameters do not survive the round trip, since a "params" that is not an
// array also becomes an empty list.
std::shared_ptr<XKCommand> XKCommand::createWithArchive(const Value& a) {
    auto c = std::make_shared<XKCommand>();
    c->parameters = Value(platform::Array{});
    if (!a.isDictionary()) return c;
    if (const Value* v = a.find("params"); v && v->isArray()) c->parameters = *v;
    else c->parameters = Value(platform::Array{});
    c->methodName = a["method"].stringValue();
    c->serviceName = a["service"].stringValue();
    c->sequenceNumber = a["sequence_num"].as<std::int32_t>().value_or(0);
    if (const Value* t = a.find("transaction_time"); t && t->isString()) {
        // std::stoull throws on text without leading digits and on values beyond its range; both
        // leave the time at 0 instead of losing the whole command. "12" gives 12, "abc" gives 0.
        try {
            c->transactionTime = std::stoull(t->string());
        } catch (const std::exception&) {
            c->transactionTime = 0;
        }
    }
    if (const Value* p = a.find("player_delta"); p && p->isDictionary()) c->playerDelta = XKLocalPlayerChanges::createWithArchive(*p);
    c->errorGeneratingMD5 = a["icp"].boolValue();
    return c;
}

Value XKCommand::jsonProxyObject() const {
    std::string params;
    try {
        // The parameters are encoded on their own first and travel as a string inside the object,
        // so JSONData() encodes them twice: the list [1,2] becomes the text "[1,2]". If the
        // encoder throws, the text is that of an empty list.
        params = XKJsonEncoder::jsonEncodedData(parameters);
    } catch (const std::exception&) {
        params = "[]";
    }
    return Value(Dictionary{{"_explicitType", Value("Command")},
                            {"method", Value(methodName)},
                            {"service", Value(serviceName)},
                            {"params", Value(params)},
                            {"sequence_num", Value("0")}});
}

std::string XKCommand::getTokenForMd5() {
    // Must come before archive(), which writes this flag as "icp": the digest input then has it
    // false whatever it was before. An exception from the encoder is not caught here, unlike in
    // jsonProxyObject.
    errorGeneratingMD5 = false;
    return XKJsonEncoder::jsonEncodedData(archive());
}

std::string XKCommand::JSONData() const { return XKJsonEncoder::jsonEncodedData(jsonProxyObject()); }

void XKCommand::responseHasArrived(const Value& response, const std::string& status, platform::ObjectPtr player, const Value& metadata) {
    auto result = RGServerResult::resultWithValue(response, status, std::move(player), metadata);
    // sharedAs needs the command to be owned by a shared_ptr. When the delegate is gone the answer
    // is dropped without a trace.
    if (auto d = delegate.lock()) d->commandDidFinishLoading(sharedAs<XKCommand>(), result);
}

void XKCommand::responseHasArrivedWithError(const platform::Error& error) {
    if (auto d = delegate.lock()) d->commandDidFinishLoading(sharedAs<XKCommand>(), error);
}

// --- QVCommand -------------------------------------------------------------------------------

void QVCommand::initWithTarget(const std::shared_ptr<platform::Object>& target, QVSelector success, QVSelector error, std::string service,
                               std::string method, Value params) {
    auto queue = ServiceManager::sharedInstance()->commandQueue();
    // The send type and timeout are looked up before the strings are moved from at
    // initWithDelegate; after that, service and method no longer hold usable names.
    const bool synchronous = queue->isCommandSynchronousForService(service, method);
    const std::int32_t timeout = queue->requestTimeoutForService(service, method);
    // The command is its own delegate. The pointer is weak, otherwise the command would own itself
    // and not be freed. shared_from_this also means this cannot run in a constructor or on a
    // command that lives on the stack.
    std::weak_ptr<XKCommandDelegate> self = std::dynamic_pointer_cast<XKCommandDelegate>(shared_from_this());
    initWithDelegate(self, std::move(service), std::move(method), 0, std::move(params), synchronous, timeout);
    target_ = target;
    successCallback = std::move(success);
    errorCallback = std::move(error);
}

void QVCommand::send() {
    auto self = sharedAs<QVCommand>();
    // The hand-over comes first and commandDidBeginLoading after it. retry() takes the same path,
    // so the begin hook runs once per send, not once per command, and overrides must bear being
    // called again.
    ServiceManager::sharedInstance()->sendHCCommand(self, dispatch());
    commandDidBeginLoading();
}

std::shared_ptr<XKServerCommandDispatch> QVCommand::dispatch() { return ServiceManager::mainDispatch(); }

// Tells the target only: no popup, and no commandDidFail. A subclass that holds something until
// the command ends must release it in its own override, as QVBlockingCommand does.
void QVCommand::cancel() { sendErrorResultWithReason("BAD_CONNECTION"); }

bool QVCommand::communicateToTarget(const QVSelector& selector, const std::vector<Value>& args) {
    // The target is held weakly, and locking it keeps it alive for the length of the call. False
    // means the target is gone, the selector is empty, or the selector itself refused the target
    // or its arguments.
    auto t = target_.lock();
    if (!t || !selector) return false;
    return selector(*t, args);
}

void QVCommand::sendSuccessResultWithDictionary(const Value& returnValue) { communicateToTarget(successCallback, {returnValue}); }

void QVCommand::sendErrorResultWithReason(const std::string& reason) { communicateToTarget(errorCallback, {Value(reason)}); }

// Exact matches only. With "INVALID_RECEIPT" the target still gets its error callback; just the
// popup is left out.
bool QVCommand::isSilentReason(const std::string& r) {
    return r == "ALREADY_REDEEMED" || r == "INVALID_RECEIPT" || r == "ERROR_RETRIEVING_CHAT_HISTORY" || r == "WORLD_OUT_OF_BOUNDS" ||
           r == "NOT_ENOUGH_STAMINA_TO_ATTACK";
}

void QVCommand::sendErrorMessage(const std::string& reason) {
    // These two reasons are left to the connection manager, so the command is not over yet:
    // neither commandDidFail nor the error callback runs, and a blocking command keeps its overlay
    // up until a later retry or cancel ends it.
    if (reason == "UNKNOWN_ERROR" || reason == "EVENT_QUEUE_EXECUTE_NOW_FAILED") {
        if (auto m = QVCommandHost::connectionManager().lock()) m->commandFailed(sharedAs<QVCommand>(), 1);
        return;
    }
    // The fail hook goes first, so a blocking command has lowered its overlay before the target
    // reacts and before a popup appears.
    commandDidFail();
    sendErrorResultWithReason(reason);
    if (isSilentReason(reason)) return;
    // A background request (a map segment) must not raise a popup per refusal: its owner copes.
    if (shouldSuppressErrors()) {
        platform::logInfo("%s.%s refused: %s", serviceName.c_str(), methodName.c_str(), reason.c_str());
        return;
    }
    if (auto p = QVCommandHost::presenter().lock()) p->showErrorPopup(reason);
}

void QVCommand::commandDidFinishLoading(const std::shared_ptr<XKCommand>&, const std::shared_ptr<RGServerResult>& result) {
    platform::logInfo("commandDidFinishLoading: %s.%s", serviceName.c_str(), methodName.c_str());
    const Value rv = result ? result->resultValue : Value();
    const Value* success = rv.isDictionary() ? rv.find("success") : nullptr;
    // A reply without "success", a reply that is not a dictionary and a null result all end here.
    // The target hears "BAD_RESPONSE", with no popup and no call to the connection manager.
    if (!success) {
        commandDidFail();
        sendErrorResultWithReason("BAD_RESPONSE");
        return;
    }
    // A non-zero number or a true boolean counts as success: 1 and true pass, while 0 and false go
    // on to the reason below.
    if (success->intValue(0) != 0 || (success->isBool() && success->boolValue())) {
        commandDidSucceed();
        sendSuccessResultWithDictionary(rv);
        return;
    }
    const Value* reason = rv.find("reason");
    // sendErrorMessage calls commandDidFail itself when the reason ends the command, so it is not
    // called here as well.
    if (reason && reason->isString()) {
        sendErrorMessage(reason->string());
        return;
    }
    commandDidFail();
    sendErrorResultWithReason("BAD_RESPONSE");
}

// The first matching case ends the method, so the order of the checks is part of the rules. Only
// errors of the server command domain have their result examined; the others go straight to
// commandFailed at the bottom.
void QVCommand::commandDidFinishLoading(const std::shared_ptr<XKCommand>&, const platform::Error& error) {
    auto self = sharedAs<QVCommand>();
    auto manager = QVCommandHost::connectionManager().lock();
    if (error.domain == kXKServerCommandErrorDomain) {
        const Value* r = error.userInfo.find("result");
        const Value result = r && r->isDictionary() ? *r : Value();
        const Value* api = result.isDictionary() ? result.find("api_version_status") : nullptr;
        // A substring search, so a longer status that contains this marker also counts. A message
        // that is missing or not text gives the alert an empty one.
        if (api && api->isString() && api->string().find("API_OUTDATED") != std::string::npos) {
            const Value* message = result.find("message");
            ServiceManager::sharedInstance()->displayUpgradeAlertView(message && message->isString() ? message->string() : std::string());
            return;
        }
        // A game that is down restarts through the connection manager, with or without a reason;
        // the command ends here (its target hears, a blocking one lowers its overlay).
        if (error.code == xkservererror::kGameDown) {
            if (manager) manager->gameDidGoDown();
            cancel();
            return;
        }
        // Parameters that cannot be written fail this command alone: sending it again, or
        // reconnecting, cannot help.
        if (error.code == xkservererror::kUnencodable) {
            commandDidFail();
            sendErrorResultWithReason(kUnencodableReason);
            return;
        }
        const Value* reason = result.isDictionary() ? result.find("reason") : nullptr;
        // Tested before the account codes below: a banned error whose result also has a text
        // reason goes through sendErrorMessage and does not reach commandRefused.
        if (reason && reason->isString()) {
            sendErrorMessage(reason->string());
            return;
        }
        // Refusals of the account or the request: shown with their own message, not retried.
        if (error.code == xkservererror::kBanned || error.code == xkservererror::kSessionInvalid ||
            error.code == xkservererror::kLoggedOut || error.code == xkservererror::kSignatureRefused) {
            // Works on a copy because the error is const. The status text is "BANNED" for a ban,
            // otherwise the server's own "status" when it is a string, otherwise null.
            platform::Error refused = error;
            const Value* status = result.isDictionary() ? result.find("status") : nullptr;
            refused.userInfo.set("status", error.code == xkservererror::kBanned ? Value("BANNED")
                                           : status && status->isString() ? *status
                                                                          : Value());
            if (manager) manager->commandRefused(self, refused);
            return;
        }
    }
    // The flag is 1 only for code 4 of this one domain. Code 3 of the same domain gives 0, as does
    // a server command error that matched no case above.
    const int flag = error.domain == "AMFRemotingCallErrorDomain" && error.code == 4 ? 1 : 0;
    if (manager) manager->commandFailed(self, flag);
}

// --- QVBlockingCommand -----------------------------------------------------------------------

void QVBlockingCommand::commandDidBeginLoading() {
    QVCommand::commandDidBeginLoading();
    // The overlay counts its blocks, so a second one from the same command would need a second
    // unblock. Send, "UNKNOWN_ERROR", retry, success: block() is called on the first send only,
    // and the single unblock() at the end balances it.
    if (blocked_) return;
    blocked_ = true;
    if (auto o = QVCommandHost::blockingOverlay().lock()) o->block();
}

void QVBlockingCommand::unblockOnce() {
    // Makes the ending repeatable: a cancel() after commandDidFail() finds the flag down and does
    // not take away a block that belongs to another command.
    if (!blocked_) return;
    blocked_ = false;
    if (auto o = QVCommandHost::blockingOverlay().lock()) o->unblock();
}

void QVBlockingCommand::cancel() {
    // Lowered before the target is told, so a new blocking command sent from the target's error
    // callback raises the overlay afresh.
    unblockOnce();
    QVCommand::cancel();
}

// --- ServiceManager --------------------------------------------------------------------------

namespace {
std::mutex localeMutex;
// To be touched only while localeMutex is held. An empty optional means no locale has been set.
std::optional<std::string>& localeStorage() {
    static std::optional<std::string> l;
    return l;
}

std::shared_ptr<QVServerCommandDispatch> makeGameDispatch(const char* endPoint) {
    auto d = QVServerCommandDispatch::create();
    d->useHttps = false;
    // A null end point leaves the dispatcher's own default in place.
    if (endPoint) d->endPoint = endPoint;
    // Handles the metadata of a whole batch reply, once for the batch rather than per command. A
    // failed batch, or one without a metadata dictionary, changes nothing. The settings are
    // updated before the metadata delegate runs.
    d->preResolutionBlock = [](const XKBatchExchange& ex, const std::optional<platform::Error>& batchError) {
        if (batchError || !ex.reply) return;
        const Value* meta = ex.reply->isDictionary() ? ex.reply->find("metadata") : nullptr;
        if (!meta || !meta->isDictionary()) return;
        XKServerCommandSettings::shared()->setMetadata(meta->dictionary());
        QVMetadataDelegate::sharedInstance()->handleMetadata(*meta, false);
    };
    return d;
}

std::shared_ptr<QVUpgradeGameDelegate>& upgradeDelegate() {
    static std::shared_ptr<QVUpgradeGameDelegate> d;
    return d;
}
}  // namespace

std::shared_ptr<ServiceManager> ServiceManager::sharedInstance() {
    static std::shared_ptr<ServiceManager> shared = [] {
        auto m = std::make_shared<ServiceManager>();
        // This runs inside the static's initializer, so CommandQueue::create() must not call
        // sharedInstance() back. The manager owns the queue while the queue points back weakly,
        // which avoids an ownership cycle.
        m->commandQueue_ = CommandQueue::create();
        m->commandQueue_->metadataDelegate = std::static_pointer_cast<CommandQueueMetadataDelegate>(m);
        return m;
    }();
    return shared;
}

std::shared_ptr<QVServerCommandDispatch> ServiceManager::mainDispatch() {
    static std::shared_ptr<QVServerCommandDispatch> d = makeGameDispatch(nullptr);
    return d;
}

std::shared_ptr<QVServerCommandDispatch> ServiceManager::worldDominationDispatch() {
    // A separate dispatcher with the same set-up as the main one except for its end point. Both
    // are created on first use and live until the program ends.
    static std::shared_ptr<QVServerCommandDispatch> d = makeGameDispatch("wd_call");
    return d;
}

void ServiceManager::setLocale(std::optional<std::string> locale) {
    {
        // The inner scope releases the lock before the source is installed. std::mutex is not
        // recursive and locale() takes it too, so locale() must not be called while it is held.
        // The source reads the stored value at each call, so it does not go stale.
        std::lock_guard lock(localeMutex);
        localeStorage() = std::move(locale);
    }
    QVServerCommandDispatch::localeSource() = [] { return ServiceManager::locale(); };
}

std::optional<std::string> ServiceManager::locale() {
    std::lock_guard lock(localeMutex);
    return localeStorage();
}

void ServiceManager::sendHCCommand(const std::shared_ptr<QVCommand>& command, const std::shared_ptr<XKServerCommandDispatch>& dispatch) {
    if (!command) return;
    // A mock replaces the network call entirely. It is posted, not answered on the spot, so when
    // send() runs on the main loop commandDidBeginLoading comes before the outcome. The posted
    // task keeps the command and the mock alive, but not the manager.
    if (auto mock = XKMockedResponse::mockedResponseForCommand(*command)) {
        std::weak_ptr<ServiceManager> weak = sharedAs<ServiceManager>();
        platform::MainLoop::mainShared()->post([weak, command, mock] {
            if (auto self = weak.lock()) self->sendMockedResponseForCommand(command, mock);
        });
        return;
    }
    // The callbacks hold the command strongly. Its delegate is a weak pointer to itself, so
    // without this capture a command nobody else keeps would be gone before its answer came.
    std::shared_ptr<XKCommand> record = command;
    XKServerCommand::sendCommandForDispatcher(
        dispatch, command->serviceName, command->methodName, command->parameters, command->isSynchronous,
        [record](const Dictionary& entry, const Value& reply) {
            const Value* rv = entry.find("return_value");
            const Value* status = entry.find("status");
            const Value* meta = reply.isDictionary() ? reply.find("metadata") : nullptr;
            // The player comes from the metadata of the whole reply, not from this command's
            // entry, and is passed on only when it is a real player record; otherwise the result
            // gets null.
            const Value* player = meta && meta->isDictionary() ? meta->find("player") : nullptr;
            auto result = RGServerResult::resultWithValue(rv ? *rv : Value(), status && status->isString() ? status->string() : "",
                                                          player && RGGameInformation::isPlayerRecord(*player) ? player->object() : nullptr,
                                                          meta ? *meta : Value());
            if (auto d = record->delegate.lock()) d->commandDidFinishLoading(record, result);
        },
        [record](const platform::Error& error) {
            if (auto d = record->delegate.lock()) d->commandDidFinishLoading(record, error);
        },
        {});
    // Lifted after the command has been handed over, so each unmocked send also resumes a
    // suspended dispatcher.
    if (dispatch) dispatch->setSuspended(false);
}

void ServiceManager::sendMockedResponseForCommand(const std::shared_ptr<XKCommand>& command, const std::shared_ptr<XKMockedResponse>& mock) {
    if (!command || !mock) return;
    const Value& meta = mock->metadata;
    const Value* player = meta.isDictionary() ? meta.find("player") : nullptr;
    platform::ObjectPtr record;
    if (player && RGGameInformation::isPlayerRecord(*player)) {
        record = player->object();
        // The mocked road has no batch, so the dispatcher's metadata block does not run for it.
        // The player and then the metadata are applied here, before delivery, so the command's
        // callbacks already see the updated state.
        RGGameInformation::sharedInstance()->updateUserWithPlayer(record);
    }
    if (meta.isDictionary())
        if (auto d = metadataDelegate.lock()) d->handleMetadata(meta, false);
    auto result = RGServerResult::resultWithValue(mock->response, "OK", record, meta);
    if (auto d = command->delegate.lock()) d->commandDidFinishLoading(command, result);
}

void ServiceManager::displayUpgradeAlertView(const std::string& message) {
    // The stored delegate doubles as the "already shown" mark. Nothing clears it, so several
    // commands failing with the same outdated status do not stack up alerts.
    if (upgradeDelegate()) return;
    upgradeDelegate() = std::make_shared<QVUpgradeGameDelegate>();
    // The static keeps the delegate alive; the button's closure holds it weakly and does nothing
    // if it is gone.
    std::weak_ptr<QVUpgradeGameDelegate> weak = upgradeDelegate();
    if (auto p = QVCommandHost::presenter().lock())
        p->showAlert("New Version Available", message, "OK", [weak] {
            if (auto d = weak.lock()) d->alertViewClickedButtonAtIndex(0);
        });
}

void ServiceManager::handleMetadata(const Value& metadata, bool isAuthenticateCall) {
    // The command queue's metadata arrives here, because the manager made itself the queue's
    // delegate at creation, and is passed on to whoever is set on the manager.
    if (auto d = metadataDelegate.lock()) d->handleMetadata(metadata, isAuthenticateCall);
}

// The index is ignored because the alert has a single button. Without a services delegate there is
// no store address, and without a presenter nothing can open it; either way the press has no
// effect.
void QVUpgradeGameDelegate::alertViewClickedButtonAtIndex(int) {
    auto d = ServiceManager::sharedInstance()->delegate.lock();
    if (!d) return;
    if (auto p = QVCommandHost::presenter().lock()) p->openURL(d->appStoreURL());
}
