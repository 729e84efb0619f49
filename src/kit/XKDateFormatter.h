#pragma once
// Date text of the object coding: "yyyy-MM-dd HH:mm:ss" in the POSIX locale and the device's time
// zone. One shared formatter; tests fix its time zone to a constant offset.
#include <atomic>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Value.h"

class XKDateFormatter {
public:
    // The shared formatter the coding reads and writes every date with.
    static XKDateFormatter& iso8601DateFormatter();

    const std::string& dateFormat() const { return format_; }
    const std::string& localeIdentifier() const { return locale_; }

    // "2014-03-05 17:04:09" in the formatter's time zone; fractions of a second are dropped.
    std::string stringFromDate(platform::Date date) const;
    // Nothing for text that is not exactly of that form or names no valid time.
    std::optional<platform::Date> dateFromString(std::string_view text) const;

    // A fixed offset from GMT in seconds in place of the device's time zone (nothing restores the
    // device's zone).
    void setTimeZoneSecondsFromGMT(std::optional<int> seconds);
    std::optional<int> timeZoneSecondsFromGMT() const;

private:
    XKDateFormatter() = default;
    std::string format_ = "yyyy-MM-dd HH:mm:ss";
    std::string locale_ = "en_US_POSIX";
    std::atomic<bool> fixed_{false};
    std::atomic<int> offset_{0};
};
