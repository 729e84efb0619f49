#pragma once
// The log front: levelled lines to rolling files, and typed records posted to the game server's
// log endpoint. Callable from any thread.
//
// Levels: 1 error (written before the call returns), 2 warning and 4 info (written by the writer
// thread), 7 server only; any other level writes nothing locally. Errors and warnings are also
// printed on the console. Messages use fmt syntax,
// checked at compile time: XKLog::sharedLog().log("tech {} not found", 1, false, "misc", id).
#include <fmt/format.h>

#include <atomic>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Object.h"
#include "platform/Reachability.h"
#include "platform/Value.h"

class XKFileLogger;

// Where the record's identity, device and game-data values come from until their owners exist.
// A missing value is written as "(null)".
struct XKLogIdentitySource {
    virtual ~XKLogIdentitySource() = default;
    virtual std::optional<std::string> primaryID() const { return std::nullopt; }
    virtual std::optional<std::string> macAddress() const { return std::nullopt; }
};
struct XKLogDeviceSource {
    virtual ~XKLogDeviceSource() = default;
    virtual std::optional<std::string> platformString() const;  // the machine's hardware name
    virtual std::optional<std::string> osVersion() const;       // the kernel release
    virtual std::optional<std::string> clientVersion() const;   // the bundle's short version
    virtual std::optional<std::string> clientBuild() const;     // the bundle version
};
struct XKLogGameDataSource {
    virtual ~XKLogGameDataSource() = default;
    virtual std::optional<std::string> activeDirectory() const { return std::nullopt; }
};

class XKLog : public platform::Object {
    PLATFORM_CLASS(XKLog)
public:
    static constexpr std::size_t kDefaultMaxFileSize = 64 * 1024;
    static constexpr int kDefaultArchivedFiles = 2;
    // Records waiting for the server address; the oldest goes first past this.
    static constexpr std::size_t kMaxHeldRecords = 100;
    // Uploads queued or running; records beyond it are dropped rather than piled up.
    static constexpr std::size_t kMaxPendingUploads = 200;

    struct Options {
        std::filesystem::path directory;  // default: Library/Caches/Logs of the data folder
        std::size_t maxFileSize = kDefaultMaxFileSize;
        int archivedFiles = kDefaultArchivedFiles;
        std::shared_ptr<platform::HttpClient> http;               // default: one worker of its own
        std::shared_ptr<platform::MainLoop> loop;                 // upload completions; default main
        std::shared_ptr<platform::Reachability> reachability;     // default: the shared stand-in
        // Errors and warnings also go here as console lines ("[ERROR] text", "[WARNING] text"),
        // so a terminal shows what went wrong; default: standard error.
        std::function<void(const std::string& line)> console;
    };

    // The process-wide log, created on first use; its queued lines are written at exit, and the
    // platform's own diagnostics (platform/Log.h) go to its files.
    static XKLog& sharedLog();
    // Replaces the process-wide log (tests); null makes the next sharedLog() create one.
    static void setShared(std::shared_ptr<XKLog> log);

    static std::shared_ptr<XKLog> create();
    static std::shared_ptr<XKLog> create(Options options);
    ~XKLog() override;

    template <class... Args>
    void log(fmt::format_string<Args...> format, int level, bool sendToServer,
             std::optional<std::string_view> messageType, Args&&... args) {
        logLine(level, sendToServer, nullptr, messageType, formatted(format, std::forward<Args>(args)...));
    }
    template <class... Args>
    void log(fmt::format_string<Args...> format, int level, bool sendToServer, const platform::Dictionary& extraData,
             std::optional<std::string_view> messageType, Args&&... args) {
        logLine(level, sendToServer, &extraData, messageType, formatted(format, std::forward<Args>(args)...));
    }
    // The argument-list form, for a format known only at run time: a null format does nothing, a
    // format that does not fit its arguments is logged as it stands.
    void logv(const char* format, int level, bool sendToServer, const platform::Dictionary* extraData,
              std::optional<std::string_view> messageType, fmt::format_args args);

    // Posts one record to the server; the message is never read as a format.
    void logMessage(std::string_view message, std::optional<std::string_view> messageType,
                    const platform::Dictionary* extraData = nullptr);

    // The text of the log files, oldest first, cut to its last maxSize characters.
    std::string logFilesContentWithMaxSize(std::size_t maxSize);

    // The record text of an upload, built as logMessage builds it.
    std::string recordText(std::string_view message, std::optional<std::string_view> messageType,
                           const platform::Dictionary* extraData) const;

    // The base server address ("server_url" of the server metadata, ending with a slash). Until
    // it is known records are held; setting it sends them.
    void setServerURL(std::optional<std::string> url);
    void setIdentitySource(std::shared_ptr<const XKLogIdentitySource> source);
    void setDeviceSource(std::shared_ptr<const XKLogDeviceSource> source);
    void setGameDataSource(std::shared_ptr<const XKLogGameDataSource> source);

    // Called with every line the files get, on the logging thread; null stops it. Lets the
    // process react to what it logged (the headless run's log-anchored frames).
    using LineObserver = std::function<void(int level, const std::string& line)>;
    void setLineObserver(LineObserver observer);

    // Returns once every line queued so far is in its file.
    void flush();
    std::size_t heldRecordCount() const;
    std::size_t pendingUploadCount() const;
    const std::filesystem::path& directory() const;

    // Construct through create().
    explicit XKLog(Options options);

private:
    template <class... Args>
    static std::string formatted(fmt::format_string<Args...> format, Args&&... args) {
        return fmt::format(format, std::forward<Args>(args)...);
    }
    void logLine(int level, bool sendToServer, const platform::Dictionary* extraData,
                 std::optional<std::string_view> messageType, const std::string& line);
    void post(const std::string& baseURL, const std::string& record);
    static void writeAtExit();

    Options options_;
    std::unique_ptr<XKFileLogger> file_;
    mutable std::mutex mutex_;
    std::optional<std::string> serverURL_;
    std::deque<std::string> held_;
    std::shared_ptr<const XKLogIdentitySource> identity_;
    std::shared_ptr<const XKLogDeviceSource> device_;
    std::shared_ptr<const XKLogGameDataSource> gameData_;
    std::shared_ptr<const LineObserver> lineObserver_;
    std::atomic<std::size_t> droppedUploads_{0};
};

// Typed records to the server only (level 7); the message goes out exactly as given.
class XKLogger {
public:
    static void logMessage(std::string_view message, std::optional<std::string_view> messageType);
    static void logMessage(std::string_view message, std::optional<std::string_view> messageType,
                           const platform::Dictionary& extraData);
};
