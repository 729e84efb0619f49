/*
 * Reads the command line into a LaunchOptions value and keeps one such value for the whole
 * process. parse walks the arguments once from left to right, a flag taking its value from the
 * argument after it, and stops at the first one it cannot accept with a reason in `error`. The
 * order of flags matters for timed actions, since each is tied to the latest --after-log before
 * it. parse does not publish its result: setCurrent has to be called with it, and until then
 * current answers the defaults. Both go through one mutex and copy the whole value.
 */
#include "platform/LaunchOptions.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

namespace platform {

namespace {
std::mutex& optionsMutex() {
    static std::mutex m;
    return m;
}
// Hands out a reference to the shared value, so optionsMutex must be held for as long as the
// reference is used.
LaunchOptions& currentOptions() {
    static LaunchOptions options;
    return options;
}
}  // namespace

// Written by hand and not derived from parse, so a flag added or changed there has to be changed
// here as well.
const char* LaunchOptions::usage() {
    return "usage: qvclient [--server URL] [--server-list URL] [--data-dir DIR] [--device phone|tall|tablet] [--scale 1|2] "
           "[--headless] [--frames N] [--frame-step S] [--screenshot FILE.png] [--screenshot-at N:FILE.png]... [--draw-shots-only] "
           "[--tap-at N:X,Y]... [--type-at N:TEXT]... [--open-dialog-at N:CLASS]... [--after-log TEXT]... "
           "[--watch-battle ID] [--buy KEY] [--debug-overlay] [--performance-test] [--debug-console[=PORT]] [--config-server[=PORT]] [--help]";
}

namespace {
// "N:REST": a frame of at least 1 and a text that is not empty.
std::optional<std::pair<long, std::string>> parseFrameAndText(const std::string& v) {
    // Splits at the first colon, so the text may hold more of them: "12:a:b" gives frame 12 and
    // "a:b".
    const auto colon = v.find(':');
    const std::string n = colon == std::string::npos ? std::string() : v.substr(0, colon);
    // Nine digits at most keep the number within 999999999, which fits even a 32-bit long, so
    // strtol cannot overflow. Signs and blanks are refused here, though strtol would take them.
    const bool digits = !n.empty() && n.size() <= 9 && std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; });
    const long frame = digits ? std::strtol(n.c_str(), nullptr, 10) : 0;
    // Without a colon `frame` is 0 and the first test already refuses; that matters because npos +
    // 1 wraps to 0 and would pass the second. The second test refuses "12:", which has no text.
    if (frame < 1 || colon + 1 >= v.size()) return std::nullopt;
    return std::pair{frame, v.substr(colon + 1)};
}

// Up to nine digits and nothing else; 0 for anything else.
long wholeNumber(const std::string& v) {
    // "0" and malformed text both give 0, so a caller can use this only where 0 is not a valid
    // answer; --frames and --watch-battle both refuse anything below 1.
    const bool digits = !v.empty() && v.size() <= 9 && std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
    return digits ? std::strtol(v.c_str(), nullptr, 10) : 0;
}

// "N:X,Y": a frame of at least 1 and two finite numbers, nothing else.
std::optional<LaunchOptions::Tap> parseTap(const std::string& v) {
    // For "30:120,45.5" the colon is at 2 and the comma at 6, so x is the 3 characters from 3,
    // "120", and y is "45.5". A second comma ends up in the text of y and is refused there.
    const auto colon = v.find(':'), comma = v.find(',');
    if (colon == std::string::npos || comma == std::string::npos || comma < colon) return std::nullopt;
    const std::string n = v.substr(0, colon);
    if (n.empty() || n.size() > 9 || !std::all_of(n.begin(), n.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // strtod skips leading blanks and stops quietly at the first character it cannot use, hence
    // the checks on the front and on `end`. isfinite turns away "inf", "nan" and numbers too large
    // for a double, such as "1e999".
    auto number = [](const std::string& text) -> std::optional<double> {
        if (text.empty() || std::isspace(static_cast<unsigned char>(text.front()))) return std::nullopt;
        char* end = nullptr;
        const double d = std::strtod(text.c_str(), &end);
        if (end != text.c_str() + text.size() || !std::isfinite(d)) return std::nullopt;
        return d;
    };
    const auto x = number(v.substr(colon + 1, comma - colon - 1)), y = number(v.substr(comma + 1));
    const long frame = std::strtol(n.c_str(), nullptr, 10);
    if (frame < 1 || !x || !y) return std::nullopt;
    // `after` keeps its default of -1 here; parse sets it, as only parse knows which --after-log
    // texts came before.
    return LaunchOptions::Tap{frame, *x, *y};
}
}  // namespace

std::optional<LaunchOptions> LaunchOptions::parse(const std::vector<std::string>& args, std::string& error) {
    LaunchOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        // Takes the next argument whatever it looks like, even one that starts with "--". Moving
        // `i` on makes the loop continue after the value, so it is not read again as a flag.
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = flag + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (flag == "--help" || flag == "-h") {
            // Only noted: parsing goes on, and a bad argument elsewhere still makes the whole
            // parse fail.
            o.help = true;
        } else if (flag == "--headless") {
            o.headless = true;
        } else if (flag == "--server") {
            if (!value(v)) return std::nullopt;
            // Passing this test also proves that `v` is not empty, which v.back() below needs.
            if (!(v.starts_with("http://") || v.starts_with("https://")) || v.find_first_of(" \t\r\n") != std::string::npos) {
                error = "--server needs an http:// or https:// address, not '" + v + "'";
                return std::nullopt;
            }
            // Request paths are joined onto the address, which may be typed with or without its final "/".
            if (v.back() != '/') v += '/';
            o.serverURL = v;
        } else if (flag == "--server-list") {
            if (!value(v)) return std::nullopt;
            if (!(v.starts_with("http://") || v.starts_with("https://")) || v.find_first_of(" \t\r\n") != std::string::npos) {
                error = "--server-list needs an http:// or https:// address, not '" + v + "'";
                return std::nullopt;
            }
            // Kept exactly as typed, with no final "/" added, unlike the --server address.
            o.serverListURL = v;
        } else if (flag == "--data-dir") {
            if (!value(v)) return std::nullopt;
            // An empty dataDir stands for the default folder in the options, so an empty value is
            // refused here instead of quietly choosing the default. --buy and --screenshot refuse
            // one in the same way.
            if (v.empty()) {
                error = "--data-dir needs a folder";
                return std::nullopt;
            }
            o.dataDir = v;
        } else if (flag == "--device") {
            if (!value(v)) return std::nullopt;
            auto kind = Device::kindNamed(v);
            if (!kind) {
                error = "--device must be phone, tall or tablet, not '" + v + "'";
                return std::nullopt;
            }
            o.device = *kind;
        } else if (flag == "--scale") {
            if (!value(v)) return std::nullopt;
            if (v != "1" && v != "2") {
                error = "--scale must be 1 or 2, not '" + v + "'";
                return std::nullopt;
            }
            o.scale = v == "2" ? 2 : 1;
        } else if (flag == "--frames") {
            if (!value(v)) return std::nullopt;
            const long n = wholeNumber(v);
            // 0 means "run until closed" in the options, which can be had only by leaving the flag
            // out.
            if (n < 1) {
                error = "--frames needs a whole number of at least 1, not '" + v + "'";
                return std::nullopt;
            }
            o.frames = n;
        } else if (flag == "--frame-step") {
            if (!value(v)) return std::nullopt;
            double step = 0;
            // from_chars takes no leading blank or "+" and ignores the locale, so "0.05" reads the
            // same everywhere. For "0.05s" `end` stops before the "s" and the value is refused.
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), step);
            if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(step) || !(step > 0)) {
                error = "--frame-step needs a number of seconds above 0, not '" + v + "'";
                return std::nullopt;
            }
            o.frameStep = step;
        } else if (flag == "--watch-battle") {
            if (!value(v)) return std::nullopt;
            const long id = wholeNumber(v);
            if (id < 1) {
                error = "--watch-battle needs a battle report id of at least 1, not '" + v + "'";
                return std::nullopt;
            }
            o.watchBattle = id;
        } else if (flag == "--buy") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                error = "--buy needs a store product key";
                return std::nullopt;
            }
            o.buy = v;
        } else if (flag == "--screenshot") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                error = "--screenshot needs a file name";
                return std::nullopt;
            }
            o.screenshot = v;
        } else if (flag == "--screenshot-at") {
            if (!value(v)) return std::nullopt;
            const auto parsed = parseFrameAndText(v);
            if (!parsed) {
                error = "--screenshot-at needs FRAME:FILE with a frame of at least 1, not '" + v + "'";
                return std::nullopt;
            }
            // Ties the screenshot to the latest --after-log so far: -1 with none before it, 0
            // after the first, 1 after the second. The size is made an int before 1 is taken away,
            // because an unsigned 0 would wrap.
            o.screenshotsAt.push_back({parsed->first, parsed->second, static_cast<int>(o.logAnchors.size()) - 1});
        } else if (flag == "--type-at" || flag == "--open-dialog-at") {
            if (!value(v)) return std::nullopt;
            const auto parsed = parseFrameAndText(v);
            const bool typing = flag == "--type-at";
            if (!parsed) {
                error = flag + (typing ? " needs FRAME:TEXT" : " needs FRAME:CLASS") + " with a frame of at least 1, not '" + v + "'";
                return std::nullopt;
            }
            // The same rule as for --screenshot-at: in "--type-at 5:a --after-log ready --type-at
            // 5:b" the first text gets -1 and the second 0.
            const int after = static_cast<int>(o.logAnchors.size()) - 1;
            if (typing) o.typesAt.push_back({parsed->first, parsed->second, after});
            else o.dialogsAt.push_back({parsed->first, parsed->second, after});
        } else if (flag == "--tap-at") {
            if (!value(v)) return std::nullopt;
            if (auto tap = parseTap(v)) {
                tap->after = static_cast<int>(o.logAnchors.size()) - 1;
                o.tapsAt.push_back(*tap);
            } else {
                error = "--tap-at needs FRAME:X,Y with a frame of at least 1 and finite points, not '" + v + "'";
                return std::nullopt;
            }
        } else if (flag == "--after-log") {
            if (!value(v)) return std::nullopt;
            if (v.empty()) {
                error = "--after-log needs a text to wait for";
                return std::nullopt;
            }
            // Other entries refer to this text by its index, so the list may only grow at its end.
            o.logAnchors.push_back(v);
        } else if (flag == "--debug-overlay") {
            o.debugOverlay = true;
        } else if (flag == "--draw-shots-only") {
            o.drawShotsOnly = true;
        } else if (flag == "--performance-test") {
            o.performanceTest = true;
        } else if (flag.starts_with("--debug-console") || flag.starts_with("--config-server")) {
            // The port is joined to the flag by "=", so these two are matched by prefix and what
            // follows the name is checked below.
            const bool console = flag.starts_with("--debug-console");
            const std::string name = console ? "--debug-console" : "--config-server";
            // The bare flag takes the default port. In the options an empty port means that the
            // flag was not given, which differs from port 0.
            std::optional<int> port = console ? kDefaultDebugConsolePort : kDefaultConfigServerPort;
            if (flag.size() > name.size()) {
                // Skips one character, whatever it is; the test for '=' below turns away names
                // such as "--debug-consoles".
                const std::string digits = flag.substr(name.size() + 1);
                const bool allDigits = !digits.empty() && digits.find_first_not_of("0123456789") == std::string::npos;
                // -1 marks a missing or non-numeric port, so "--debug-console=" is refused. No
                // limit on digits is needed: strtol answers its largest value on overflow, which
                // is above 65535.
                const long n = allDigits ? std::strtol(digits.c_str(), nullptr, 10) : -1;
                if (flag[name.size()] != '=' || n < 0 || n > 65535) {
                    error = name + " takes =PORT with a port from 0 to 65535, not '" + flag + "'";
                    return std::nullopt;
                }
                port = static_cast<int>(n);
            }
            (console ? o.debugConsolePort : o.configServerPort) = port;
        } else {
            error = "unknown argument '" + flag + "'";
            return std::nullopt;
        }
    }
    // A window left undrawn would show a picture frozen at its first frame.
    if (o.drawShotsOnly && !o.headless) {
        // Tested after the loop so that the two flags may come in either order.
        error = "--draw-shots-only needs --headless";
        return std::nullopt;
    }
    return o;
}

// Answers a copy, so a caller's options do not change under it when setCurrent runs later.
LaunchOptions LaunchOptions::current() {
    std::lock_guard lock(optionsMutex());
    return currentOptions();
}

void LaunchOptions::setCurrent(const LaunchOptions& options) {
    std::lock_guard lock(optionsMutex());
    currentOptions() = options;
}

}  // namespace platform
