/*
 * Gathers stateless helpers for the game's screens: durations and amounts as text, coordinate and
 * date parsing or printing, alerts, sounds, memory figures and small geometry. The formatters
 * share printfString, two, roundSaturated and localized, and settle odd values such as NaN or
 * endless times before doing arithmetic. A little state sits behind mutexes: the installed hooks,
 * the army sound names with their random generator, and the last logged memory level. Alerts, gold
 * and dialog dismissal go through the hooks, so setHooks has to run before those calls can reach
 * the app.
 */
#include "game/core/QVUtilsCommon.h"

#include "scenegraph/SPException.h"

#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstdarg>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <random>

#include "kit/DynamicStrings.h"
#include "kit/XKNumberFormatter.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
// The largest 32-bit value stands for a time without end; the formatters below show it, and
// anything above it, as kInfinity.
constexpr std::int64_t kEndless = 2147483647;

// The attribute makes the compiler check the arguments against the format, as it does for printf.
std::string printfString(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string printfString(const char* format, ...) {
    va_list ap, copy;
    va_start(ap, format);
    // The measuring pass uses up its va_list, so the writing pass needs a separate one.
    va_copy(copy, ap);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is the terminator, which lands on the string's own closing null. If measuring
    // failed or gave 0, the result stays empty.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, ap);
    va_end(ap);
    return out;
}

// Pads to at least two digits but cuts nothing: 5 gives "05" and 100 gives "100".
std::string two(std::int64_t v) { return printfString("%02lld", static_cast<long long>(v)); }

// Rounds half away from zero into 64 bits, saturating instead of overflowing; NaN reads 0.
std::int64_t roundSaturated(double v) {
    if (!(v == v)) return 0;
    const double r = std::round(v);
    // The limit lies a little under 2^63 (about 9.223e18), so a value that passes both tests fits
    // the cast.
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

std::string localized(const char* key, std::vector<platform::Value> values) {
    return kit::localizeDynamicString(key, values);
}

// The mutex guards the generator as well as the names, since drawing a number changes the
// generator's state.
struct SoundState {
    std::mutex mutex;
    std::vector<std::string> armySounds;
    std::mt19937 random{std::random_device{}()};
};
SoundState& sounds() {
    static SoundState s;
    return s;
}
}  // namespace

// --- time -------------------------------------------------------------------------------------

std::string QVUtilsCommon::formattedStringFromSeconds(std::int64_t seconds) {
    if (seconds >= kEndless) return kInfinity;
    seconds = std::max<std::int64_t>(seconds, 0);
    if (seconds >= 3600) return two(seconds / 3600) + " : " + two(seconds % 3600 / 60) + " : " + two(seconds % 60);
    return "00 : " + two(seconds / 60) + " : " + two(seconds % 60);
}

std::string QVUtilsCommon::spacelessFormattedStringFromSeconds(std::int64_t seconds) {
    if (seconds >= kEndless) return kInfinity;
    seconds = std::max<std::int64_t>(seconds, 0);
    if (seconds >= 3600) return two(seconds / 3600) + ":" + two(seconds % 3600 / 60) + ":" + two(seconds % 60);
    return "00:" + two(seconds / 60) + ":" + two(seconds % 60);
}

// Shows the largest units that matter: minutes and seconds under an hour, hours to seconds under a
// day, then days to minutes with the seconds dropped. With the English pattern 90061 gives "1d :
// 01h : 01m". The patterns double as lookup keys, so editing one changes which translation is
// asked for.
std::string QVUtilsCommon::extendedFormattedStringFromSeconds(std::int64_t seconds) {
    if (seconds >= kEndless) return kInfinity;
    seconds = std::max<std::int64_t>(seconds, 0);
    if (seconds < 3600) return localized("%1$sm : %2$ss", {two(seconds / 60), two(seconds % 60)});
    if (seconds >= 86400) {
        return localized("%1$sd : %2$sh : %3$sm",
                         {std::to_string(seconds / 86400), two(seconds % 86400 / 3600), two(seconds % 3600 / 60)});
    }
    return localized("%1$sh : %2$sm : %3$ss", {two(seconds / 3600), two(seconds % 3600 / 60), two(seconds % 60)});
}

// Minutes run past 59 because there is no hour field: 3725 gives "62:05".
std::string QVUtilsCommon::minutesAndSecondsFormattedStringFromSeconds(std::int64_t seconds) {
    if (seconds >= kEndless) return kInfinity;
    seconds = std::max<std::int64_t>(seconds, 0);
    return two(seconds / 60) + ":" + two(seconds % 60);
}

std::string QVUtilsCommon::formattedStringFromHours(double hours) {
    if (hours >= static_cast<double>(FLT_MAX)) return kInfinity;
    if (hours < 1.0 / 60) return localized("%1$d sec", {roundSaturated(hours * 3600)});
    if (hours < 1) return localized("%1$d min", {roundSaturated(hours * 60)});
    if (hours < 24) {
        // The total is rounded before it is split, so the minutes stay below 60: 1.999 hours is
        // 119.94 minutes, rounds to 120 and shows 2 h 0 min rather than 1 h 60 min.
        const std::int64_t m = roundSaturated(hours * 60);
        return localized("%1$d h %2$d min", {m / 60, m % 60});
    }
    // The same order for days: 49.6 hours rounds to 50 and shows 2 d 2 h. NaN fails every
    // comparison above, arrives here and reads as 0.
    const std::int64_t h = roundSaturated(hours);
    return localized("%1$d d %2$d h", {h / 24, h % 24});
}

std::string QVUtilsCommon::verboseFormattedStringFromHours(double hours) {
    if (hours >= static_cast<double>(FLT_MAX)) return kInfinity;
    if (hours < 1.0 / 60) return localized("%1$d seconds", {roundSaturated(hours * 3600)});
    if (hours < 1) return localized("%1$d minutes", {roundSaturated(hours * 60)});
    if (hours < 24) {
        const std::int64_t m = roundSaturated(hours * 60);
        // True from 60 to 119 minutes, where the hour part is 1. Singular and plural are separate
        // whole patterns, so each can be translated by itself: 60 gives "1 hour", 90 "1 hour 30
        // minutes" and 120 "2 hours".
        const bool one = m >= 60 && m < 120;
        if (m % 60 == 0) return localized(one ? "%1$d hour" : "%1$d hours", {m / 60});
        return localized(one ? "%1$d hour %2$d minutes" : "%1$d hours %2$d minutes", {m / 60, m % 60});
    }
    const std::int64_t h = roundSaturated(hours);
    if (h % 24 == 0) return localized("%1$d days", {h / 24});
    return localized("%1$d days %2$d hours", {h / 24, h % 24});
}

// 120 gives "2 hr", leaving out the zero minutes, and 135 gives "2 hr, 15 min".
std::string QVUtilsCommon::minutesToText(std::uint32_t minutes) {
    if (minutes >= 60) {
        if (minutes % 60 == 0) return localized("%1$d hr", {minutes / 60});
        return localized("%1$d hr, %2$d min", {minutes / 60, minutes % 60});
    }
    return localized("%1$d min", {minutes});
}

// --- amounts ----------------------------------------------------------------------------------

std::string QVUtilsCommon::compactValueFormat(double value) {
    // Infinities would divide forever below, and NaN has no digits to show.
    if (std::isnan(value)) return "0";
    if (std::isinf(value)) return value < 0 ? std::string("-") + kInfinity : kInfinity;
    const std::string sign = value < 0 ? "-" : "";
    double a = std::fabs(value);
    // Amounts under 10000 are shown in full, without grouping or suffix.
    if (a < 10000) return sign + printfString("%.0f", a);
    int k = 0;
    // Divides by ten until under 1000, with k counting the powers removed. This keeps three
    // leading digits before the point: 12345 becomes 123.45 with k = 2.
    while (a >= 1000) {
        a /= 10;
        ++k;
    }
    // Drops one trailing zero so that it doesn't show as a decimal. 1500000 arrives as 150 with k
    // = 4 and becomes 15 with k = 5, ending as "1.5M" instead of "1.50M".
    if (std::fmod(a, 10) == 0 && k % 3 != 0) {
        a /= 10;
        ++k;
    }
    float v = static_cast<float>(a);
    int d = 0;
    // Divides on until the removed powers are a multiple of three, with d counting the decimals
    // this creates. 123.45 with k = 2 becomes 12.345 with d = 1, and prints as "12.3k".
    while ((k + d) % 3 != 0) {
        v /= 10.0f;
        ++d;
    }
    k += d;
    const char suffix = k == 3 ? 'k' : (k == 6 ? 'M' : 'B');
    std::string digits = printfString("%.*f", d, static_cast<double>(v));
    // printf's point is replaced by the display locale's decimal sign.
    if (const auto dot = digits.find('.'); dot != std::string::npos)
        digits.replace(dot, 1, XKNumberFormatter::symbolsForLocale(XKNumberFormatter::displayLocale()).decimal);
    return sign + digits + suffix;
}

std::string QVUtilsCommon::decimalStyle(double wholeNumber) {
    if (std::isnan(wholeNumber)) return "0";
    // Whole, rounded half to even as printf would; grouped as the player's locale groups.
    return XKNumberFormatter::displayFormatter(XKNumberFormatter::Style::Decimal).stringFromNumber(std::nearbyint(wholeNumber));
}

// Whole amounts are rounded down, so 1999.9 shows as 1999, grouped for the locale, and not as
// 2000.
std::string QVUtilsCommon::formattedStringFromResourceAmount(double amount, bool wholeNumber) {
    if (!wholeNumber) return compactValueFormat(amount);
    return decimalStyle(std::floor(amount));
}

std::string QVUtilsCommon::formattedStringFromGoldAmount(double amount) {
    // Truncated to 32 bits, saturating: a server value out of range must not be UB.
    constexpr double lo = std::numeric_limits<std::int32_t>::min(), hi = std::numeric_limits<std::int32_t>::max();
    // NaN is replaced first because clamping would let it through to the cast. An amount of 3e9
    // ends as 2147483647.
    const double clamped = std::isnan(amount) ? 0 : std::clamp(std::trunc(amount), lo, hi);
    return decimalStyle(static_cast<double>(static_cast<std::int32_t>(clamped)));
}

// --- events, sounds, links, dates -------------------------------------------------------------

void QVUtilsCommon::quickBroadcast(const std::string& type) {
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::eventWithType(type));
}

namespace {
std::mutex& hooksMutex() {
    static std::mutex m;
    return m;
}
QVUtilsCommon::Hooks& hooksSlot() {
    static QVUtilsCommon::Hooks h;
    return h;
}
// Returns a copy, so the callers below run a hook with the mutex released. A hook may then call
// setHooks itself without locking the mutex twice.
QVUtilsCommon::Hooks currentHooks() {
    std::lock_guard lock(hooksMutex());
    return hooksSlot();
}
}  // namespace

// Replaces the whole set: a hook left empty in the new set is gone, even if it was installed
// before.
void QVUtilsCommon::setHooks(Hooks hooks) {
    std::lock_guard lock(hooksMutex());
    hooksSlot() = std::move(hooks);
}

// Reads 0 when no gold hook is installed, which a caller can't tell from a real balance of 0.
std::int32_t QVUtilsCommon::gold() {
    auto h = currentHooks();
    return h.gold ? h.gold() : 0;
}

std::string QVUtilsCommon::goldAsString() { return formattedStringFromGoldAmount(gold()); }

void QVUtilsCommon::showAlertError(const std::string& message) { showAlert("Error", message, "Ok"); }

// Without an alert hook the text goes to the log as a warning, so it isn't lost; the button label
// is dropped.
void QVUtilsCommon::showAlert(const std::string& title, const std::string& message, const std::string& button) {
    auto h = currentHooks();
    if (h.alert)
        h.alert(title, message, button);
    else
        platform::logWarning("alert: %s: %s", title.c_str(), message.c_str());
}

void QVUtilsCommon::dismissAllDialogsAndResetStacks() {
    // One snapshot serves both calls, so replacing the hooks while the dialogs close doesn't
    // change which follow-up runs. The follow-up comes second because it reports that everything
    // is already dismissed.
    auto h = currentHooks();
    if (h.dismissAllDialogs) h.dismissAllDialogs();
    if (h.onDismissedEverything) h.onDismissedEverything();
}

void QVUtilsCommon::setRandomArmySounds(std::vector<std::string> names) {
    std::lock_guard lock(sounds().mutex);
    sounds().armySounds = std::move(names);
}

void QVUtilsCommon::playRandomSendArmySound() {
    auto player = QVAbstractAudio::audioClass();
    std::string pick;
    {
        std::lock_guard lock(sounds().mutex);
        auto& list = sounds().armySounds;
        // With no names set there is nothing to choose; the deploy sound still plays.
        if (!list.empty()) {
            // Both ends of the range are included, hence size - 1; on an empty list that would
            // wrap round to a huge index.
            std::uniform_int_distribution<std::size_t> dist(0, list.size() - 1);
            pick = list[dist(sounds().random)];
        }
    }
    if (!player) return;
    // Played from a copy after the lock is released, so the audio call doesn't hold up
    // setRandomArmySounds.
    if (!pick.empty()) player->playFrameworkFriendlySound(pick);
    player->playFrameworkFriendlySound("deploy_army.aifc");
}

// Needs one comma at least: "12,-7" gives (12, -7), "x,5" gives (0, 5), and text without a comma
// gives nullopt. Anything from a second comma on is ignored, so "3,4,5" gives (3, 4).
std::optional<QVHexPair> QVUtilsCommon::parseHexCoord(const std::string& text) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return std::nullopt;  // other players' chat links reach here
    auto intValue = [](const std::string& part) -> std::int32_t {
        // Leading blanks, a sign and digits; other text reads 0; out-of-range values saturate.
        const long long v = std::strtoll(part.c_str(), nullptr, 10);
        return static_cast<std::int32_t>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
    };
    const std::size_t second = text.find(',', comma + 1);
    // With no second comma the count is huge, and substr stops at the end of the text.
    return QVHexPair{intValue(text.substr(0, comma)), intValue(text.substr(comma + 1, second - comma - 1))};
}

std::string QVUtilsCommon::stringFromDate(platform::Date date) {
    const double unix = std::floor(date.unixTime());
    // Written as a negated comparison so that NaN is refused too; both cases return an empty
    // string before the cast to time_t.
    if (!(std::fabs(unix) < 1e15)) return {};
    const auto t = static_cast<std::time_t>(unix);
    std::tm tm{};
    // The _r form fills the local tm instead of a shared one, so threads don't disturb each other.
    // The text is in the device's time zone.
    if (!localtime_r(&t, &tm)) return {};
    char buf[64];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M", &tm);
    return buf;
}

// The name must match exactly, including case and spaces; an unlisted name gives nullopt.
std::optional<std::string> QVUtilsCommon::pixelIdForString(const std::string& eventName) {
    static const std::map<std::string, std::string> table = {
        {"KrV User Logins", "6010000000001"},
        {"KrV Tutorial Completion", "6010000000002"},
        {"KrV Unique Sales/Transactions", "6010000000003"},
        {"KrV Unique Payers", "6010000000004"},
        {"KrV Sale Revenue", "6010000000005"},
        {"KrV Friend Invites Sent", "6010000000006"},
        {"KrV Level Completion - Level 10", "6010000000007"},
    };
    auto it = table.find(eventName);
    if (it == table.end()) return std::nullopt;
    return it->second;
}

void QVUtilsCommon::logFBEvent(const std::string& eventName, double value) {
    static std::once_flag tokenSet;
    std::call_once(tokenSet, [] { platform::logInfo("social client token set to %s", "5f2c9a0e7b1d4c3a8e6f0b2d9c7a1e4f"); });
    const auto pixel = pixelIdForString(eventName);
    platform::logInfo("conversion pixel %s (%s) value %g", pixel ? pixel->c_str() : "(none)", eventName.c_str(), value);
}

// --- memory -----------------------------------------------------------------------------------

std::uint64_t QVUtilsCommon::usedMemory() {
    std::ifstream statm("/proc/self/statm");
    unsigned long long size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

std::uint64_t QVUtilsCommon::freeMemory() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf reports failure as -1, which would become a huge number once cast to unsigned.
    if (pages < 0 || pageSize < 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

// Measures the change from the last logged level, not from the last call, so slow growth adds up:
// two steps of 600000 bytes log on the second call. The base starts at 0, so the first call
// compares against nothing used.
QVUtilsCommon::MemoryUsage QVUtilsCommon::checkMemoryUsage() {
    static std::mutex mutex;
    static std::uint64_t base = 0;
    std::lock_guard lock(mutex);
    MemoryUsage usage{usedMemory(), 0, freeMemory(), false};
    // Both sides are made signed before subtracting, so a drop in memory comes out negative
    // instead of wrapping.
    usage.change = static_cast<std::int64_t>(usage.used) - static_cast<std::int64_t>(base);
    if (usage.change > 1000000 || usage.change < -1000000) {
        platform::logInfo("Memory used %7.1f (%+5.0f), free %7.1f MB", usage.used / 1e6, usage.change / 1e6, usage.free / 1e6);
        base = usage.used;
        usage.logged = true;
    }
    return usage;
}

// --- QVUtils ----------------------------------------------------------------------------------

std::string QVUtils::filePathForName(const std::string& name) { return (platform::Paths::documents() / name).string(); }

// Replaces the file's former content. The folder is created first because opening a stream creates
// a file but no directory.
void QVUtils::writeString(const std::string& text, const std::string& name) {
    platform::Paths::ensureDir(platform::Paths::documents());
    std::ofstream out(filePathForName(name), std::ios::binary | std::ios::trunc);
    out << text;  // errors are ignored: these are debugging dumps
}

// Adds to the end of the file, creating it if needed. No line break is added, so the caller
// supplies its own.
void QVUtils::appendString(const std::string& text, const std::string& name) {
    platform::Paths::ensureDir(platform::Paths::documents());
    std::ofstream out(filePathForName(name), std::ios::binary | std::ios::app);
    out << text;
}

// Gives the smallest box that covers both inputs, including any gap between them.
QVUtils::Bounds QVUtils::getBoundsUnion(const Bounds& a, const Bounds& b) {
    return {std::min(a.minX, b.minX), std::max(a.maxX, b.maxX), std::min(a.minY, b.minY), std::max(a.maxY, b.maxY)};
}

int QVUtils::roundBuffedValue(float value) {
    const float r = std::round(value);
    if (!(r == r)) return 0;
    // The limit is 2^31 because a float can't hold 2147483647 exactly. The lower test is strict
    // since -2^31 itself fits an int.
    if (r >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (r < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(r);
}

// Keys found only in first are copied unchanged; keys of second get the sum. Adding is done in
// float, so large whole numbers lose precision: 16777216 + 1 stays 16777216.
platform::Dictionary QVUtils::addDictionary(const platform::Dictionary& first, const platform::Dictionary& second) {
    platform::Dictionary out = first;
    for (const auto& [key, value] : second) {
        const float sum = static_cast<float>(first[key].doubleValue()) + static_cast<float>(value.doubleValue());
        out.set(key, static_cast<double>(sum));
    }
    return out;
}

int QVUtils::frameIndexAtTime(double time, int numFrames, double fps) {
    if (fps <= 0 || numFrames <= 0) return 0;
    const double cycle = numFrames / fps;
    const double index = std::fmod(time, cycle) * fps;
    if (!(index == index)) return 0;
    return static_cast<int>(std::clamp(index, -2147483648.0, 2147483647.0));
}

void QVUtils::logMessageWithStack(const std::string& message) {
    void* frames[64];
    const int n = backtrace(frames, 64);
    // Returns one allocated block for all the strings, so a single free releases them. If it is
    // null, just the message is logged.
    char** symbols = backtrace_symbols(frames, n);
    std::string text = message;
    for (int i = 0; symbols && i < n; ++i) text += std::string("\n") + symbols[i];
    std::free(symbols);
    platform::logLine(platform::LogLevel::Info, text);
}

SPPoint QVUtils::transformPoint(const SPPoint& point, const SPDisplayObject* fromSpace, const SPDisplayObject* toSpace) {
    // With no starting space there is nothing to convert from, and the point comes back unchanged.
    if (!fromSpace) return point;
    try {
        return fromSpace->transformationMatrixToSpace(toSpace).transformPoint(point);
    } catch (const SPException& e) {
        // Objects of different trees share no space: keep the point rather than abort the frame.
        platform::logWarning("transformPoint: %s", e.reason().c_str());
        return point;
    }
}

// Takes x and y from the first two elements and ignores the rest. An element that can't be read as
// a float counts as 0.
SPPoint QVUtils::arrayToPoint(const platform::Array& numbers) {
    if (numbers.size() < 2) return {};
    return SPPoint(numbers[0].as<float>().value_or(0), numbers[1].as<float>().value_or(0));
}

// A point exactly on the widened edge is outside. With x 10, width 20 and buffer 5, x must lie
// strictly between 5 and 35; a negative buffer shrinks the area instead.
bool QVUtils::boundsWithBufferContainPoint(const SPRectangle& bounds, int buffer, const SPPoint& point) {
    const float left = bounds.x - buffer, top = bounds.y - buffer;
    const float right = bounds.x + bounds.width + buffer, bottom = bounds.y + bounds.height + buffer;
    return point.x > left && point.x < right && point.y > top && point.y < bottom;
}
