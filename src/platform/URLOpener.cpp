/*
 * canOpenURL() decides by text alone whether a link qualifies, and openURL() applies it before
 * logging and calling the one process-wide handler, which a mutex guards.
 */
#include "platform/URLOpener.h"

#include <mutex>

#include "platform/Log.h"
#include "platform/StringUtils.h"

namespace platform {

namespace {
std::mutex& handlerMutex() {
    static std::mutex m;
    return m;
}
URLOpener::Handler& handlerSlot() {
    static URLOpener::Handler h;
    return h;
}
}  // namespace

bool URLOpener::canOpenURL(std::string_view url) {
    std::string_view rest;
    if (startsWithIgnoringCase(url, "https://")) rest = url.substr(8);
    else if (startsWithIgnoringCase(url, "http://")) rest = url.substr(7);
    else return false;
    // The unsigned type matters: as negative chars, UTF-8 bytes from 0x80 up would compare below
    // 0x20 and be refused.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    // A host must follow the scheme.
    std::size_t hostEnd = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, hostEnd);
    // User information before the last "@" is skipped: "user@host:80" leaves "host:80", while
    // "user@:80" leaves ":80" and is refused.
    std::size_t at = authority.rfind('@');
    std::string_view host = at == std::string_view::npos ? authority : authority.substr(at + 1);
    return !host.empty() && host.front() != ':';
}

bool URLOpener::openURL(std::string_view url) {
    if (!canOpenURL(url)) {
        logWarning("Refused to open a link that is not http or https: %.*s", static_cast<int>(url.size()), url.data());
        return false;
    }
    logInfo("Opening link %.*s", static_cast<int>(url.size()), url.data());
    Handler h;
    {
        // The handler is copied under the lock and called after it is released, so it may itself
        // call openURL() or setHandler() without deadlock.
        std::lock_guard lock(handlerMutex());
        h = handlerSlot();
    }
    if (h) h(std::string(url));
    return true;
}

URLOpener::Handler URLOpener::setHandler(Handler handler) {
    std::lock_guard lock(handlerMutex());
    Handler old = std::move(handlerSlot());
    handlerSlot() = std::move(handler);
    return old;
}

}  // namespace platform
