/*
 * Converts between dates and fixed-width text with its own calendar arithmetic; the system
 * supplies only the device's zone offset. Writing adds the offset to the Unix time and splits the
 * sum into days and seconds, while reading checks each field, rebuilds the seconds and subtracts
 * the offset. A fixed offset, once set, replaces the device's zone in both directions.
 */
#include "kit/XKDateFormatter.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace {
// Days from 1970-01-01 of a proleptic Gregorian date.
long long daysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March so that the leap day comes last; January and February therefore
    // belong to the year before.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // The month term gives the days before a month counted from March: April has index 1 and
    // yields (153 + 2) / 5 = 31. Adding -3 works through unsigned wraparound.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days. For 1970-01-01 the first two terms make 584388 + 135080
    // = 719468, so the result is 0.
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// Reverses daysFromCivil(), using the same March-based year.
void civilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // The corrections take out leap days before dividing: day 1460, the leap day closing the
    // fourth year, gives 1459 / 365 = 3 and not 4.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool isLeap(long long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned daysInMonth(long long y, unsigned m) {
    static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// The device's offset from GMT at a Unix time.
long deviceOffsetAt(std::time_t t) {
    // If the conversion fails, the time is treated as GMT.
    std::tm local{};
    if (!localtime_r(&t, &local)) return 0;
    return local.tm_gmtoff;
}
}  // namespace

XKDateFormatter& XKDateFormatter::iso8601DateFormatter() {
    // The instance is never deleted, so it stays usable while other statics are destroyed at exit.
    static XKDateFormatter* shared = new XKDateFormatter();
    return *shared;
}

void XKDateFormatter::setTimeZoneSecondsFromGMT(std::optional<int> seconds) {
    // The offset is stored before the flag, so a reader that sees the flag turn on also finds the
    // new offset.
    offset_.store(seconds.value_or(0));
    fixed_.store(seconds.has_value());
}

std::optional<int> XKDateFormatter::timeZoneSecondsFromGMT() const {
    if (fixed_.load()) return offset_.load();
    return std::nullopt;
}

std::string XKDateFormatter::stringFromDate(platform::Date date) const {
    const double unix = date.unixTime();
    // Infinite, NaN and huge values give empty text; the limit also keeps the conversion to an
    // integer in range.
    if (!std::isfinite(unix) || std::fabs(unix) > 1e14) return {};
    // Rounding down matters before 1970: -0.5 becomes -1, which is 23:59:59 of the previous day in
    // GMT.
    const long long whole = static_cast<long long>(std::floor(unix));
    const long offset = fixed_.load() ? offset_.load() : deviceOffsetAt(static_cast<std::time_t>(whole));
    const long long local = whole + offset;
    // Division rounds down for negative values too: -1 gives day -1 and leaves 86399 seconds.
    long long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
    long long secs = local - days * 86400;
    long long y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", y, m, d, secs / 3600, (secs / 60) % 60, secs % 60);
    return buf;
}

std::optional<platform::Date> XKDateFormatter::dateFromString(std::string_view s) const {
    // yyyy-MM-dd HH:mm:ss
    if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' || s[16] != ':') return std::nullopt;
    // Accepts digits only, so signs and blanks fail; with at most four digits the value cannot
    // overflow.
    auto num = [&](std::size_t at, std::size_t n, int& out) {
        out = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, se;
    if (!num(0, 4, y) || !num(5, 2, mo) || !num(8, 2, d) || !num(11, 2, h) || !num(14, 2, mi) || !num(17, 2, se)) return std::nullopt;
    // The month is checked before daysInMonth() uses it as an array index. A seconds value of 60
    // is refused.
    if (mo < 1 || mo > 12 || d < 1 || static_cast<unsigned>(d) > daysInMonth(y, static_cast<unsigned>(mo)) || h > 23 || mi > 59 || se > 59)
        return std::nullopt;
    const long long localSeconds = daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 + mi * 60 + se;
    long long unix;
    if (fixed_.load()) {
        unix = localSeconds - offset_.load();
    } else {
        // The offset in force at that local time: start from the offset at the same instant read as
        // GMT, then correct once for a change of offset between the two.
        long first = deviceOffsetAt(static_cast<std::time_t>(localSeconds));
        unix = localSeconds - first;
        long second = deviceOffsetAt(static_cast<std::time_t>(unix));
        if (second != first) unix = localSeconds - second;
    }
    return platform::Date::fromUnix(static_cast<double>(unix));
}
