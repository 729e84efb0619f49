/*
 * Batches game commands for the server and matches the replies to them by sequence number. A sent
 * command is numbered, queued and, if not synchronous, also written to an encrypted file. A
 * snapshot of the queue then goes out through the dispatcher, which carries one call at a time,
 * either at once or on a later timer tick. The commands stay queued until a reply answers them or
 * the queue is failed. Queue state is guarded by lock_, which is released before a dispatch and
 * before the commands' own callbacks run.
 */
#include "services/CommandQueue.h"

#include "platform/ClassInfo.h"

#include <algorithm>
#include <system_error>

#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/Crypto.h"
#include "platform/Encodings.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "kit/FFGlobalTimer.h"
#include "services/QVCommand.h"
#include "services/RGServerResult.h"
#include "services/XKServerCommandSettings.h"

PLATFORM_CLASS_IMPL(CommandQueue, platform::Object)
PLATFORM_CLASS_IMPL(PersistentCommandQueue, platform::Object)

std::shared_ptr<CommandQueue> CommandQueue::create() {
    auto q = std::make_shared<CommandQueue>();
    q->sendInterval = XKServerCommandSettings::shared()->commandQueueSendInterval();
    // There is no persistent queue while its setting is off, and then persistentCommands keeps its
    // initial value.
    if (auto p = PersistentCommandQueue::sharedInstance())
        if (auto loaded = p->loadPersistentCommandQueue()) q->persistentCommands = std::move(*loaded);
    auto timer = FFGlobalTimer::sharedInstance();
    timer->start();
    timer->scheduleOncePerSecondTaskForObserver(q, &CommandQueue::onTimerTick);
    return q;
}

// A service or method missing from the table has send type 1, so it counts as synchronous; only an
// explicit 0 makes a command asynchronous.
bool CommandQueue::isCommandSynchronousForService(const std::string& service, const std::string& method) const {
    return commandSendTypeForService(service, method) != 0;
}

std::int32_t CommandQueue::commandSendTypeForService(const std::string& service, const std::string& method) const {
    std::lock_guard lock(lock_);
    auto s = serviceMethodToCommandSendType_.find(service);
    if (s == serviceMethodToCommandSendType_.end()) return 1;
    auto m = s->second.find(method);
    return m == s->second.end() ? 1 : m->second;
}

// (The lock is recursive: the older road re-enters it from its own callbacks.)
void CommandQueue::clearLastTransactionStartTime() {
    // With a start time of 0 the whole clock reading counts as elapsed, so the send interval no
    // longer holds back the next tick.
    std::lock_guard lock(lock_);
    lastTransactionStartTime_ = 0;
}

void CommandQueue::resetSequenceNumber() {
    std::lock_guard lock(lock_);
    // The counter holds the number that the next queued command will get, so numbering starts
    // again at 0.
    lastProcessedSequenceNumber_ = 0;
}

// --- PersistentCommandQueue ------------------------------------------------------------------

namespace {
// The key text is assembled from pieces so that it is not one string in the binary.
constexpr const char* kKeyTable = "0f3a9c1e7b2d5864ae0c";
// Indexes into kKeyTable, each below its length of 20. Changing the table, the picks or the way
// they are combined changes the key, and files saved earlier no longer decrypt.
constexpr int kKeyPicks[32] = {1, 3, 0, 2, 7, 9, 4, 12, 5, 8, 6, 11, 13, 10, 3, 1, 15, 14, 2, 0, 17, 16, 19, 18, 4, 7, 9, 12, 11, 6, 8, 5};

// Turns each pair of hexadecimal digits into one byte, so "1f" gives 31. A last digit without a
// partner is dropped, and a pair with no hexadecimal digit makes stoi throw.
platform::crypto::Bytes keyBytes(const std::string& text) {
    platform::crypto::Bytes out;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
    return out;
}
const platform::crypto::Bytes kIV(16, 0);
}  // namespace

std::shared_ptr<PersistentCommandQueue> PersistentCommandQueue::sharedInstance() {
    static std::mutex m;
    static std::shared_ptr<PersistentCommandQueue> shared;
    std::lock_guard lock(m);
    // The setting is read on each call until it is on; after that the instance stays, even if the
    // setting is turned off. Callers must be ready for null.
    if (!shared && XKServerCommandSettings::shared()->usePersistentCommandQueue()) shared = std::make_shared<PersistentCommandQueue>();
    return shared;
}

std::string PersistentCommandQueue::getAESKey() const {
    std::string key;
    for (int pick : kKeyPicks) {
        key += kKeyTable[pick];
        // The second index wraps at the table's length: pick 15 reads positions 15 and 2.
        key += kKeyTable[(pick + 7) % 20];
    }
    return key;  // 64 hexadecimal characters: 32 key bytes
}

std::filesystem::path PersistentCommandQueue::pathForPersistentCommandQueue() const {
    auto dir = platform::Paths::documents();
    std::error_code ec;
    // A directory that already exists is no error here, and a real failure shows up only when the
    // file is read or written.
    std::filesystem::create_directory(dir, ec);
    return dir / "pcq.dat";
}

// Writes the whole of list_ as encrypted JSON, replacing the stored queue. False means that
// encoding, encryption or writing failed; list_ itself is unchanged either way.
bool PersistentCommandQueue::savePersistentCommandQueue() {
    std::lock_guard lock(mutex_);
    std::string archive;
    try {
        archive = XKJsonEncoder::jsonEncodedData(platform::Value(list_));
    } catch (const std::exception&) {
        return false;
    }
    auto sealed = platform::crypto::aesCbcEncrypt(keyBytes(getAESKey()), kIV, archive);
    if (!sealed) return false;
    return platform::writeFileAtomically(pathForPersistentCommandQueue(), sealed->data(), sealed->size());
}

// Returns the stored records, or nullopt both when there is no file and when it cannot be used. An
// unusable file is deleted, so that the next load does not meet it again.
std::optional<platform::Array> PersistentCommandQueue::loadPersistentCommandQueue() {
    std::lock_guard lock(mutex_);
    // The loaded records go to the caller and not into list_, which is filled only by
    // sendPersistentCommands.
    list_.clear();
    const auto path = pathForPersistentCommandQueue();
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return std::nullopt;
    std::string bytes;
    if (!platform::readFile(path, bytes)) {
        handleLoadError();
        return std::nullopt;
    }
    // A file that does not decrypt is read as it stands (an older, unencrypted queue).
    auto opened = platform::crypto::aesCbcDecrypt(keyBytes(getAESKey()), kIV, bytes);
    std::string archive = opened ? std::string(opened->begin(), opened->end()) : bytes;
    platform::Error error;
    auto value = xkDecodeJsonValue(archive, &error);
    if (!value || !value->isArray()) {
        handleLoadError();
        return std::nullopt;
    }
    return value->array();
}

void PersistentCommandQueue::handleLoadError() {
    // Removing a file that is already gone sets no error, so only a real failure is logged.
    std::error_code ec;
    std::filesystem::remove(pathForPersistentCommandQueue(), ec);
    if (ec) platform::logError("Unable to delete file: %s", ec.message().c_str());
}

void PersistentCommandQueue::clearPersistentCommandQueue() {
    std::lock_guard lock(mutex_);
    list_.clear();
    // The save locks mutex_ again on the same thread, so the mutex has to be a recursive one. An
    // empty list is saved as an empty array; the file is not deleted.
    savePersistentCommandQueue();
}

void PersistentCommandQueue::sendPersistentCommands(const platform::Array& records) {
    std::lock_guard lock(mutex_);
    for (const auto& r : records) list_.push_back(r);
    savePersistentCommandQueue();
}

void PersistentCommandQueue::removePersistentCommandsUpToSequenceNumber(std::int32_t n) {
    std::lock_guard lock(mutex_);
    platform::Array kept;
    for (const auto& r : list_) {
        const platform::Value* s = r.isDictionary() ? r.find("sequence_num") : nullptr;
        // Drops numbers up to and including n: with 3, 4 and 5 stored, n = 4 leaves 5. A record
        // without a sequence number cannot be matched, so it is kept.
        if (!(s && s->intValue() <= n)) kept.push_back(r);
    }
    list_ = std::move(kept);
    savePersistentCommandQueue();
}

// --- the older road --------------------------------------------------------------------------

CommandQueue::~CommandQueue() = default;

std::size_t CommandQueue::queuedCount() const {
    std::lock_guard lock(lock_);
    return queue_.size();
}

// Sends what has been waiting, and is also the path by which failed and redirected batches go out
// again. The decision and the snapshot are made under the lock, the dispatch after it.
void CommandQueue::onTimerTick() {
    std::vector<std::shared_ptr<XKCommand>> snapshot;
    {
        std::lock_guard lock(lock_);
        if (queue_.empty() || isRequestActive_) return;
        const double now = platform::MainLoop::mainShared()->clock()->wallTime();
        // A retry, a redirect or a synchronous command goes out on the next tick without waiting.
        // Otherwise the interval counts from the last attempt: with 10 seconds and an attempt at
        // 100, the tick at 110 sends.
        const bool due = retrying_ || isServerRedirectNeeded_ || now - lastTransactionStartTime_ >= sendInterval ||
                         std::any_of(queue_.begin(), queue_.end(), [](const auto& c) { return c->isSynchronous; });
        if (!due) return;
        snapshot = queue_;
    }
    dispatchCommands(snapshot);
}

void CommandQueue::sendCommand(const std::shared_ptr<XKCommand>& command) {
    if (!command) return;
    platform::logInfo("Sending command: %s.%s", command->serviceName.c_str(), command->methodName.c_str());
    sendCommandWithCommandArray({command});
}

void CommandQueue::sendCommandWithCommandArray(const std::vector<std::shared_ptr<XKCommand>>& commands) {
    std::vector<std::shared_ptr<XKCommand>> snapshot;
    {
        std::lock_guard lock(lock_);
        const bool started = RGGameInformation::sharedInstance()->isStartupComplete();
        bool synchronous = false;
        platform::Array persisted;
        for (const auto& c : commands) {
            if (!c) continue;
            // Before start-up completes only the start-up command goes out.
            if (!started && !queue_.empty()) continue;
            // Drawn under the lock together with the push, so queue order follows number order.
            // Commands skipped above use up no number.
            c->sequenceNumber = lastProcessedSequenceNumber_++;
            if (!c->isSynchronous) persisted.push_back(c->archive());
            synchronous = synchronous || c->isSynchronous;
            queue_.push_back(c);
        }
        // Stored before the dispatch, so the records are handed over before the request starts.
        // lock_ is held while the persistent queue takes its mutex; taking the two in the opposite
        // order elsewhere could deadlock.
        if (!persisted.empty())
            if (auto p = PersistentCommandQueue::sharedInstance()) p->sendPersistentCommands(persisted);
        // One synchronous command flushes everything, older commands included, which keeps them in
        // order. Otherwise the smaller limit decides and must be exceeded: with limits of 5 and
        // 20, the sixth command triggers the send.
        if (synchronous || queue_.size() > maxAllowedCommandsInQueue || queue_.size() > numCommandsToTriggerSendThreshold) snapshot = queue_;
    }
    if (!snapshot.empty()) dispatchCommands(snapshot);
}

void CommandQueue::dispatchCommands(const std::vector<std::shared_ptr<XKCommand>>& commands) {
    {
        std::lock_guard lock(lock_);
        if (isRequestActive_ || commands.empty()) return;
        // Claimed under the lock before the dispatcher is called, so a second thread returns above
        // and does not send the same commands again. The batch stays in queue_; inFlight_ records
        // which commands this call carries.
        isRequestActive_ = true;
        inFlight_ = commands;
        lastTransactionStartTime_ = platform::MainLoop::mainShared()->clock()->wallTime();
    }
    // The dispatcher is shared and refuses while another call runs. Giving up the claim lets a
    // later tick or send try again with the commands still queued.
    if (!RGCommandDispatcher::sharedInstance().dispatch(commands, sharedAs<CommandQueue>())) {
        std::lock_guard lock(lock_);
        isRequestActive_ = false;
    }
}

// Fails the whole queue, including commands added after the call went out. The queue is emptied
// before the callbacks run, so a command queued from a callback joins the new queue and is not
// failed here.
void CommandQueue::failQueued(const platform::Error& error) {
    std::vector<std::shared_ptr<XKCommand>> failed;
    {
        std::lock_guard lock(lock_);
        failed.swap(queue_);
        inFlight_.clear();
    }
    for (const auto& c : failed) c->responseHasArrivedWithError(error);
}

void CommandQueue::remotingCallDidFailWithError(XKJsonRemotingCall&, const std::optional<platform::Error>& error) {
    RGCommandDispatcher::sharedInstance().finished();
    bool giveUp = false;
    {
        std::lock_guard lock(lock_);
        isRequestActive_ = false;
        ++numRetries_;
        const std::int64_t code = error ? error->code : 0;
        // A limit of 3 allows three failures to be retried and gives up on the fourth; codes 2 and
        // 4 give up at once. A missing error counts as code 0 and is retried.
        giveUp = numRetries_ > maxNumRetriesForService("", "") || code == 2 || code == 4;
        retrying_ = !giveUp;
    }
    if (giveUp) {
        {
            std::lock_guard lock(lock_);
            numRetries_ = 0;
            retrying_ = false;
        }
        failQueued(error.value_or(platform::Error(kErrorDomain, 600)));
    }
}

// Releases the dispatcher and the active flag first, so that each return below leaves the queue
// able to send again. Metadata is passed on whatever the status is.
void CommandQueue::remotingCallDidFinishLoading(XKJsonRemotingCall&, const platform::Value& reply) {
    RGCommandDispatcher::sharedInstance().finished();
    {
        std::lock_guard lock(lock_);
        isRequestActive_ = false;
        numRetries_ = 0;
        retrying_ = false;
    }
    const std::string status = reply["status"].stringValue();
    const platform::Value& metadata = reply["metadata"];
    if (metadata.isDictionary())
        if (auto d = metadataDelegate.lock()) d->handleMetadata(metadata, false);
    if (status == "REDIRECT_USER") {
        const platform::Value& url = reply["response"]["server_url"];
        if (url.isString())
            if (auto settings = std::dynamic_pointer_cast<XKBasicServerCommandSettings>(XKServerCommandSettings::shared()))
                settings->setMetadataValue("server_url", url);
        std::lock_guard lock(lock_);
        // The commands stay queued, and this flag makes the next tick send them again; dispatch
        // then reads the server_url stored above.
        isServerRedirectNeeded_ = true;
        return;
    }
    if (reply["api_version_status"].stringValue().find("API_OUTDATED") != std::string::npos || status == "API_OUTDATED" ||
        status == "API_OUTDATED_FORCE_UPGRADE")
        ServiceManager::sharedInstance()->displayUpgradeAlertView(reply["message"].stringValue());
    // These two statuses only inform the player here; the queued commands are failed further down,
    // as for other refused statuses.
    if (status == "GAME_DOWN") {
        if (auto p = QVCommandHost::presenter().lock())
            p->showAlert("", "The game is down for maintenance. Please try again later.", "Reload", {});
        if (auto m = QVCommandHost::connectionManager().lock()) m->gameDidGoDown();
    } else if (status == "LOGGED_OUT") {
        if (auto p = QVCommandHost::presenter().lock())
            p->showAlert("YOU HAVE BEEN LOGGED OUT", "You can only run this game on one device at a time.", "OK", {});
    }
    // A reply with SEQUENCE_NUM_TOO_LOW is handled like OK: its entries are still matched to the
    // commands. Any other status fails the queue, with code 2047 if it is empty and 6002 if not,
    // and carries the reply under "result".
    if (status != "OK" && status != "SEQUENCE_NUM_TOO_LOW") {
        platform::Dictionary info{{"result", reply}};
        failQueued(platform::Error(kErrorDomain, status.empty() ? 2047 : 6002, info));
        return;
    }
    // Keyed by sequence number, so the entries may come in any order; if a number occurs twice,
    // the last entry counts.
    std::map<std::int64_t, platform::Value> entries;
    if (reply["responses"].isArray())
        for (const auto& e : reply["responses"].array())
            if (e.isDictionary() && e["sequence_num"].isNumber()) entries[e["sequence_num"].intValue()] = e;
    const platform::Value& player = metadata["player"];
    std::vector<std::shared_ptr<XKCommand>> answered;
    {
        std::lock_guard lock(lock_);
        isServerRedirectNeeded_ = false;
        std::vector<std::shared_ptr<XKCommand>> left;
        for (const auto& c : queue_) {
            // A command is answered only if it was in this call and has an entry. If 4, 5 and 6
            // were sent and only 4 and 6 come back, 5 stays queued for a later batch.
            const bool inCall = std::find(inFlight_.begin(), inFlight_.end(), c) != inFlight_.end();
            (inCall && entries.count(c->sequenceNumber) ? answered : left).push_back(c);
        }
        queue_ = std::move(left);
        inFlight_.clear();
        // The counter is only ever raised here: with 7 locally, a server value of 5 leaves 7 and a
        // value of 9 gives 9.
        if (reply["server_sequence_num"].isNumber())
            lastProcessedSequenceNumber_ = std::max<std::int32_t>(lastProcessedSequenceNumber_, reply["server_sequence_num"].as<std::int32_t>().value_or(0));
    }
    if (auto p = PersistentCommandQueue::sharedInstance(); p && !answered.empty())
        p->removePersistentCommandsUpToSequenceNumber(answered.back()->sequenceNumber);
    // Runs after the queue is updated and the lock released, so a callback may send new commands.
    // Each command gets its own return value and status, but the player and metadata are common to
    // the batch.
    for (const auto& c : answered) {
        const platform::Value& e = entries[c->sequenceNumber];
        c->responseHasArrived(e["return_value"], e["status"].stringValue(), player.isObject() ? player.object() : nullptr, metadata);
    }
}

RGCommandDispatcher& RGCommandDispatcher::sharedInstance() {
    static RGCommandDispatcher d;
    return d;
}

// The smallest positive command timeout applies, capped at 60 seconds and doubled off Wi-Fi: 20
// and 90 give 20 on Wi-Fi and 40 otherwise. Zero or less sets no limit of its own.
double RGCommandDispatcher::timeoutForCommands(const std::vector<std::shared_ptr<XKCommand>>& commands, bool onWifi) {
    double t = 60;
    for (const auto& c : commands)
        if (c->requestTimeout > 0) t = std::min<double>(t, c->requestTimeout);
    return onWifi ? t : t * 2;
}

// Builds one remote call from the batch and starts it. False means that nothing was started,
// because a call is running or the batch is empty.
bool RGCommandDispatcher::dispatch(const std::vector<std::shared_ptr<XKCommand>>& commands, const std::shared_ptr<CommandQueue>& queue) {
    if (running_ || commands.empty()) return false;
    auto settings = XKServerCommandSettings::shared();
    const bool started = RGGameInformation::sharedInstance()->isStartupComplete();
    auto call = XKJsonRemotingCall::create();
    call->service = "BatchController";
    call->method = started ? "call" : "authenticate_iphone";
    // The server address is read for each call, so a redirect takes effect on the next one. It is
    // joined without a separator and must bring its own.
    call->URL = settings->metadata()["server_url"].stringValue() + "index.php/json_gateway?svc=" + call->service + "." + call->method;
    platform::Dictionary bag;
    for (const auto& [k, v] : settings->metadata())
        if (v.isString()) bag.set(k, v);
    // The range comes from the first and last command, so the batch must be in number order.
    bag.set("start_sequence_num", platform::Value(std::to_string(commands.front()->sequenceNumber)));
    bag.set("end_sequence_num", platform::Value(std::to_string(commands.back()->sequenceNumber)));
    platform::Array list;
    for (const auto& c : commands) {
        platform::Value proxy = c->jsonProxyObject();
        proxy.mutableDictionary().set("params", c->parameters);
        proxy.mutableDictionary().set("sequence_num", platform::Value(c->sequenceNumber));
        list.push_back(std::move(proxy));
    }
    // The arguments go by position: the session values first, then the commands.
    call->arguments = platform::Value(platform::Array{platform::Value(ASObjectSessionForJson::initWithASObject(bag)), platform::Value(list)});
    call->numCommands = static_cast<std::int32_t>(commands.size());
    call->delegate = std::static_pointer_cast<XKRemotingCallDelegate>(queue);
    call->transportProtocol = XKJsonRemotingCallHTTP::create();
    auto reach = platform::Reachability::shared();
    // Without a reachability object the connection counts as not Wi-Fi and gets the doubled
    // timeout.
    call->transportProtocol->setRequestTimeoutSeconds(
        static_cast<std::uint32_t>(timeoutForCommands(commands, reach && reach->connectionKind() == platform::Reachability::kWifi)));
    // Set before the start: if the call ended within startRequest, setting it afterwards would
    // leave running_ occupied and block later dispatches.
    running_ = call;
    call->startRequest();
    return true;
}
