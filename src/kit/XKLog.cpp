/*
 * Takes log lines from any thread and passes them to the rolling files, the line observer, the
 * console and the game server, as the level and the sendToServer flag decide. logLine is the hub;
 * server records are built by recordText, then posted at once or held until setServerURL supplies
 * an address. mutex_ guards the address, the held records, the observer and the value sources, and
 * is not held while sources are queried or records posted. The process-wide log sits in a slot
 * with a lock of its own and also receives the platform's diagnostics.
 */
#include "kit/XKLog.h"

#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>

#include "kit/XKFileLogger.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Paths.h"

using platform::Dictionary;

PLATFORM_CLASS_IMPL(XKLog, platform::Object)

namespace {

// Turns an empty string into a missing value, so that the record shows "(null)" instead of a blank
// field.
std::optional<std::string> nonEmpty(std::string s) {
    if (s.empty()) return std::nullopt;
    return s;
}

std::mutex& slotMutex() {
    static std::mutex m;
    return m;
}
// Never destroyed: lines logged by late static destructors still find the log.
std::shared_ptr<XKLog>& slot() {
    static auto* s = new std::shared_ptr<XKLog>();
    return *s;
}
// Hands out a copy of the pointer, which keeps the log alive for the caller even if setShared
// replaces it meanwhile.
std::shared_ptr<XKLog> currentShared() {
    std::lock_guard lock(slotMutex());
    return slot();
}

// The returned pointer is valid only as long as the optional it was taken from.
const char* orNull(const std::optional<std::string>& s) { return s ? s->c_str() : "(null)"; }

}  // namespace

std::optional<std::string> XKLogDeviceSource::platformString() const {
    utsname u{};
    if (::uname(&u) != 0) return std::nullopt;
    return nonEmpty(u.machine);
}

std::optional<std::string> XKLogDeviceSource::osVersion() const {
    utsname u{};
    if (::uname(&u) != 0) return std::nullopt;
    return nonEmpty(u.release);
}

std::optional<std::string> XKLogDeviceSource::clientVersion() const { return nonEmpty(platform::Bundle::main().shortVersion()); }
std::optional<std::string> XKLogDeviceSource::clientBuild() const { return nonEmpty(platform::Bundle::main().buildVersion()); }

// --- the shared log ------------------------------------------------------------------------

XKLog& XKLog::sharedLog() {
    if (auto existing = currentShared()) return *existing;
    // One creator at a time (creating rolls the files), without holding the slot lock, so
    // lines logged meanwhile never wait on it.
    static std::mutex createMutex;
    std::lock_guard create(createMutex);
    // Looked up again because another thread may have created the log while this one waited for
    // createMutex.
    if (auto existing = currentShared()) return *existing;
    auto fresh = XKLog::create();
    {
        std::lock_guard lock(slotMutex());
        slot() = fresh;
    }
    // The sink never creates a log itself, so a line logged while one is being created cannot
    // wait on that creation.
    platform::setLogSink([](platform::LogLevel level, const std::string& text) {
        const int l = level == platform::LogLevel::Error ? 1 : level == platform::LogLevel::Warning ? 2 : 4;
        if (auto log = currentShared()) {
            log->logLine(l, false, nullptr, std::nullopt, text);
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    });
    static std::once_flag atExit;
    // sharedLog() can create a log more than once, after setShared(null), but the exit handler is
    // registered a single time. It looks up the slot when it runs, so it stops whichever log is
    // current then.
    std::call_once(atExit, [] { std::atexit(writeAtExit); });
    return *fresh;
}

void XKLog::setShared(std::shared_ptr<XKLog> log) {
    std::lock_guard lock(slotMutex());
    slot() = std::move(log);
}

void XKLog::writeAtExit() {
    if (auto log = currentShared()) log->file_->stop();
}

std::shared_ptr<XKLog> XKLog::create() { return create(Options{}); }

std::shared_ptr<XKLog> XKLog::create(Options options) { return std::make_shared<XKLog>(std::move(options)); }

XKLog::XKLog(Options options) : options_(std::move(options)) {
    if (options_.directory.empty()) options_.directory = platform::Paths::caches() / "Logs";
    // Each option left unset gets its default here, except loop, which post() resolves at every
    // upload.
    if (!options_.http) {
        platform::HttpClient::Options httpOptions;
        httpOptions.workers = 1;
        httpOptions.maxTransfersPerWorker = 4;
        options_.http = std::make_shared<platform::HttpClient>(httpOptions);
    }
    if (!options_.reachability) options_.reachability = platform::Reachability::shared();
    if (!options_.console)
        options_.console = [](const std::string& line) {
            const std::string out = line + "\n";
            std::fwrite(out.data(), 1, out.size(), stderr);  // one write, so threads do not interleave
        };
    identity_ = std::make_shared<XKLogIdentitySource>();
    device_ = std::make_shared<XKLogDeviceSource>();
    gameData_ = std::make_shared<XKLogGameDataSource>();
    file_ = std::make_unique<XKFileLogger>(options_.directory, options_.maxFileSize, options_.archivedFiles);
}

// Defined here, where XKFileLogger is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
XKLog::~XKLog() = default;

const std::filesystem::path& XKLog::directory() const { return options_.directory; }

// --- lines ---------------------------------------------------------------------------------

void XKLog::logv(const char* format, int level, bool sendToServer, const Dictionary* extraData,
                 std::optional<std::string_view> messageType, fmt::format_args args) {
    if (!format) return;
    std::string line;
    try {
        line = fmt::vformat(format, args);
    } catch (const fmt::format_error&) {
        // The raw format is kept so the line is not lost: "{} of {}" with one argument is logged
        // as "{} of {}".
        line = format;
    }
    logLine(level, sendToServer, extraData, messageType, line);
}

void XKLog::logLine(int level, bool sendToServer, const Dictionary* extraData, std::optional<std::string_view> messageType,
                    const std::string& line) {
    // Level 7 matches neither this test nor the console's, so such a line can only go to the
    // server. The last argument of write is true for errors alone, which are written before the
    // call returns.
    if (level == 1 || level == 2 || level == 4) {
        file_->write(level, line, level == 1);
        // The observer is copied under the lock and called after it is released. It may therefore
        // log or call setLineObserver itself; with the non-recursive mutex_ still held, that would
        // deadlock.
        std::shared_ptr<const LineObserver> observer;
        {
            std::lock_guard lock(mutex_);
            observer = lineObserver_;
        }
        if (observer) (*observer)(level, line);
    }
    // Runs without a lock, so a console function passed in the options must cope with calls from
    // several threads.
    if (level == 1 || level == 2) options_.console((level == 1 ? "[ERROR] " : "[WARNING] ") + line);
    if (sendToServer) logMessage(line, messageType, extraData);
}

void XKLog::flush() { file_->flush(); }

void XKLog::setLineObserver(LineObserver observer) {
    std::lock_guard lock(mutex_);
    // An empty function is stored as a null pointer, so logLine needs to test only the pointer.
    lineObserver_ = observer ? std::make_shared<const LineObserver>(std::move(observer)) : nullptr;
}

std::string XKLog::logFilesContentWithMaxSize(std::size_t maxSize) { return file_->contents(maxSize); }

// --- uploads -------------------------------------------------------------------------------

std::string XKLog::recordText(std::string_view message, std::optional<std::string_view> messageType,
                              const Dictionary* extraData) const {
    // Copies of the source pointers let the values be read outside the lock, and keep a source
    // alive if a setter replaces it during the read.
    std::shared_ptr<const XKLogIdentitySource> identity;
    std::shared_ptr<const XKLogDeviceSource> device;
    std::shared_ptr<const XKLogGameDataSource> gameData;
    {
        std::lock_guard lock(mutex_);
        identity = identity_;
        device = device_;
        gameData = gameData_;
    }
    // Only two values are ever sent: whatever kind of connection is reachable goes out as "WIFI".
    const char* connection = options_.reachability->isReachable() ? "WIFI" : "NoConnection";
    // The optionals returned by the sources are temporaries that live until this whole statement
    // ends, so the pointers from orNull remain valid while fmt::format reads them.
    std::string text = fmt::format(
        "message={},message_type={},app_uuid={},mac_address={},connection={},device={},os_version=iOS {},"
        "client_version={},client_build={},client_data_version={}",
        message, messageType ? std::string(*messageType) : std::string("(null)"), orNull(identity->primaryID()),
        orNull(identity->macAddress()), connection, orNull(device->platformString()), orNull(device->osVersion()),
        orNull(device->clientVersion()), orNull(device->clientBuild()), orNull(gameData->activeDirectory()));
    // Extra pairs follow the fixed fields as ",key=value", with no escaping of commas or equals
    // signs.
    if (extraData)
        for (const auto& [key, value] : *extraData) text += "," + key + "=" + value.description();
    return text;
}

void XKLog::logMessage(std::string_view message, std::optional<std::string_view> messageType, const Dictionary* extraData) {
    // Built before mutex_ is taken, since recordText locks the same mutex. A held record thus
    // carries the values from the time it was logged, not from when it is sent.
    std::string record = recordText(message, messageType, extraData);
    std::string base;
    {
        std::lock_guard lock(mutex_);
        if (!serverURL_) {
            // No address yet: posting now would go to "(null)index.php/...". Keep it for later.
            held_.push_back(std::move(record));
            // With 100 records held, the next one is added first and the oldest then dropped, so
            // the count returns to 100.
            if (held_.size() > kMaxHeldRecords) held_.pop_front();
            return;
        }
        base = *serverURL_;
    }
    post(base, record);
}

void XKLog::post(const std::string& baseURL, const std::string& record) {
    // Checked before each upload: at 200 pending the record is dropped and counted. The counter is
    // atomic because post() runs without mutex_.
    if (options_.http->pendingCount() >= kMaxPendingUploads) {
        droppedUploads_++;
        return;
    }
    platform::HttpRequest request;
    request.method = "POST";
    // The path is appended directly, so baseURL must end with a slash.
    request.url = baseURL + "index.php/logger/log_simple_message";
    // Sent as it stands, unescaped: the server reads the body that way.
    request.body = "message=" + record;
    request.timeout = 60;
    auto loop = options_.loop ? options_.loop : platform::MainLoop::mainShared();
    // The result is ignored; a failed upload is neither retried here nor put back among the held
    // records.
    options_.http->send(std::move(request), [](platform::HttpResult) {}, loop);
}

void XKLog::setServerURL(std::optional<std::string> url) {
    std::deque<std::string> held;
    {
        std::lock_guard lock(mutex_);
        // An empty address counts as none: records already held stay, and new ones are held again.
        if (url && url->empty()) url.reset();
        serverURL_ = url;
        if (!serverURL_) return;
        // Swapping empties the queue under the lock, so no record is sent twice; posting then
        // happens without it, oldest first.
        held.swap(held_);
    }
    for (const auto& record : held) post(*url, record);
}

void XKLog::setIdentitySource(std::shared_ptr<const XKLogIdentitySource> source) {
    std::lock_guard lock(mutex_);
    // Null restores the default source. The pointer is therefore never null, and recordText uses
    // it unchecked; the two setters below keep the same rule.
    identity_ = source ? std::move(source) : std::make_shared<XKLogIdentitySource>();
}

void XKLog::setDeviceSource(std::shared_ptr<const XKLogDeviceSource> source) {
    std::lock_guard lock(mutex_);
    device_ = source ? std::move(source) : std::make_shared<XKLogDeviceSource>();
}

void XKLog::setGameDataSource(std::shared_ptr<const XKLogGameDataSource> source) {
    std::lock_guard lock(mutex_);
    gameData_ = source ? std::move(source) : std::make_shared<XKLogGameDataSource>();
}

std::size_t XKLog::heldRecordCount() const {
    std::lock_guard lock(mutex_);
    return held_.size();
}

std::size_t XKLog::pendingUploadCount() const { return options_.http->pendingCount(); }

// --- XKLogger ------------------------------------------------------------------------------

void XKLogger::logMessage(std::string_view message, std::optional<std::string_view> messageType) {
    // The message is passed as an argument to "{}", so braces inside it are not read as format
    // fields.
    XKLog::sharedLog().log("{}", 7, true, messageType, message);
}

void XKLogger::logMessage(std::string_view message, std::optional<std::string_view> messageType, const Dictionary& extraData) {
    XKLog::sharedLog().log("{}", 7, true, extraData, messageType, message);
}
