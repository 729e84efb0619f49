#pragma once
// The platform's own console diagnostics (standard error). The game's levelled log with files
// and uploads lives in the kit and can take these lines over with setLogSink.
#include <functional>
#include <string>

namespace platform {

enum class LogLevel { Error = 1, Warning = 2, Info = 4 };

using LogSink = std::function<void(LogLevel, const std::string&)>;
void setLogSink(LogSink sink);
void logLine(LogLevel level, const std::string& text);

void logError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void logInfo(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace platform
