#pragma once
// The in-game web page. There is no browser engine here: loading a page logs its address and
// then reports, in later turns of the main loop, the start of the load and its failure with
// "not available", which the view then shows in place of the page. Main thread only.
#include <memory>
#include <string>

#include "platform/Error.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"

namespace platform::ui {

class WebView;

struct WebViewDelegate {
    virtual ~WebViewDelegate() = default;
    virtual void webViewDidStartLoad(WebView&) {}
    virtual void webViewDidFinishLoad(WebView&) {}
    virtual void webViewDidFailLoadWithError(WebView&, const Error&) {}
};

class WebView : public View {
    PLATFORM_CLASS(WebView)
public:
    static constexpr const char* kErrorDomain = "WebViewErrorDomain";
    static constexpr int kErrorNotAvailable = 1;

    static std::shared_ptr<WebView> create(const Rect& frame = {}) { return make<WebView>(frame); }
    using View::View;

    std::shared_ptr<WebViewDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<WebViewDelegate> d) { delegate_ = std::move(d); }
    // The address of the last load asked for.
    const std::string& requestedURL() const { return url_; }
    // Every load fails (there is no web engine); the place of the page then says so, in white,
    // instead of staying an empty box.
    void loadRequest(const std::string& url);
    static constexpr const char* kNotAvailableText = "This page is not available.";
    // The text shown in place of the page, once a load has failed.
    const std::shared_ptr<Label>& notAvailableLabel() const { return notAvailable_; }
    void layoutSubviews() override;

private:
    void showNotAvailable();
    std::weak_ptr<WebViewDelegate> delegate_;
    std::string url_;
    std::shared_ptr<Label> notAvailable_;
};

}  // namespace platform::ui
