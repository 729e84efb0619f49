/*
 * Shows a fixed message in place of a page. loadRequest stores the URL, then reports a start and a
 * failure to the delegate in two successive main-loop tasks. The label is put up before the
 * failure call, and layoutSubviews centres it.
 */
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
    // Both tasks hold the view weakly, so a pending load doesn't keep it alive and ends silently
    // once it is gone.
    MainLoop::main().post([weak] {
        auto self = weak.lock();
        if (!self) return;
        if (auto d = self->delegate()) d->webViewDidStartLoad(*self);
        MainLoop::main().post([weak] {
            auto self = weak.lock();
            if (!self) return;
            const Error error = Error::withDescription(kErrorDomain, kErrorNotAvailable, "Web pages are not available on this platform.");
            self->showNotAvailable();
            if (auto d = self->delegate()) d->webViewDidFailLoadWithError(*self, error);
        });
    });
}

void WebView::showNotAvailable() {
    // Repeated loads reuse one label.
    if (!notAvailable_) {
        notAvailable_ = Label::create();
        notAvailable_->setText(kNotAvailableText);
        notAvailable_->setTextColor({1, 1, 1, 1});
        // Sized as the dialogs around it are laid out: at twice the phone's points.
        notAvailable_->setFont(Font::boldSystemFont(28));
        notAvailable_->setTextAlignment(TextAlignment::Center);
        notAvailable_->setNumberOfLines(0);
        notAvailable_->setUserInteractionEnabled(false);
        addSubview(notAvailable_);
    }
    notAvailable_->setHidden(false);
    setNeedsLayout();
}

void WebView::layoutSubviews() {
    View::layoutSubviews();
    if (!notAvailable_) return;
    // A band across the middle of the place, as high as its lines need.
    const Rect b = bounds();
    // At 20 or less the side margins are dropped, as they would leave no width.
    const double width = b.width > 20 ? b.width - 20 : b.width;
    // The final width is set before textSize() is read. Bounds of 300 by 200 with text 60 high
    // give a 280-wide label at x 10, y 70.
    notAvailable_->setFrame({b.x + (b.width - width) / 2, b.y, width, b.height});
    const double height = notAvailable_->textSize().height;
    notAvailable_->setFrame({b.x + (b.width - width) / 2, b.y + (b.height - height) / 2, width, height});
}

}  // namespace platform::ui
