#include "platform/ui/WebView.h"

#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

namespace platform::ui {

PLATFORM_CLASS_IMPL(WebView, View)

void WebView::loadRequest(const std::string& url) {
    url_ = url;
    logInfo("WebView: load %s (not available)", url.c_str());
    std::weak_ptr<WebView> weak = sharedAs<WebView>();
    MainLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
        MainLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self) return;
            const Error error = Error::withDescription(kErrorDomain, kErrorNotAvailable, "Web pages are not available on this platform.");
            if (auto d = self->delegate()) d->webViewDidFailLoadWithError(*self, error);
        });
    });
}

}  // namespace platform::ui
