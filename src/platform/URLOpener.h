#pragma once
// Opening links from data (buttons, triggers, chat). The stand-in opens only http and https links,
// never through a shell or a desktop opener: it logs the link and hands it to an installed handler
// (tests, a future in-app browser). Anything else is refused.
#include <functional>
#include <string>
#include <string_view>

namespace platform {

class URLOpener {
public:
    using Handler = std::function<void(const std::string& url)>;

    // True for an absolute http or https link with a host and no blanks or control characters.
    static bool canOpenURL(std::string_view url);
    // Opens a link canOpenURL accepts: logs it and calls the handler. False for any other text.
    static bool openURL(std::string_view url);
    // Replaces the handler (null: log only). Returns the previous one.
    static Handler setHandler(Handler handler);
};

}  // namespace platform
