/*
 * Formats printf-style messages into a string and hands each to the sink installed at that moment,
 * or writes it to standard error with a level tag when there is none.
 */
#include "platform/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace platform {

namespace {
std::mutex& sinkMutex() {
    static std::mutex m;
    return m;
}
LogSink& sinkSlot() {
    static LogSink s;
    return s;
}

std::string vformat(const char* fmt, va_list ap) {
    va_list copy;
    va_copy(copy, ap);
    // The measuring pass uses up its va_list, hence the copy; ap stays fresh for the second pass.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n <= 0) return {};
    std::string s(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(s.data(), s.size() + 1, fmt, ap);
    return s;
}
}  // namespace

void setLogSink(LogSink sink) {
    std::lock_guard lock(sinkMutex());
    sinkSlot() = std::move(sink);
}

void logLine(LogLevel level, const std::string& text) {
    LogSink sink;
    {
        std::lock_guard lock(sinkMutex());
        // The sink is called from this copy with the lock released, so it may itself log or
        // install another sink without deadlock.
        sink = sinkSlot();
    }
    if (sink) {
        sink(level, text);
        return;
    }
    const char* tag = level == LogLevel::Error ? "ERROR" : level == LogLevel::Warning ? "WARNING" : "INFO";
    std::fprintf(stderr, "[%s] %s\n", tag, text.c_str());
}

#define QV_LOG_IMPL(level)         \
    va_list ap;                    \
    va_start(ap, fmt);             \
    std::string s = vformat(fmt, ap); \
    va_end(ap);                    \
    logLine(level, s);

void logError(const char* fmt, ...) { QV_LOG_IMPL(LogLevel::Error) }
void logWarning(const char* fmt, ...) { QV_LOG_IMPL(LogLevel::Warning) }
void logInfo(const char* fmt, ...) { QV_LOG_IMPL(LogLevel::Info) }

}  // namespace platform
