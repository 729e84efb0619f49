#pragma once
// The help and terms-of-service pages in a dialog, loaded in the player's language.
#include <memory>
#include <string>

#include "kit/ui/XKDialog.h"
#include "platform/ui/WebView.h"

class XKLoadingView;

class QVHelpMenu : public XKDialog, public platform::ui::WebViewDelegate {
    PLATFORM_CLASS(QVHelpMenu)
public:
    // The Info.plist key of the page shown when the opener gives none.
    static constexpr const char* kDefaultPageKey = "QVDefaultHelpPage";
    static std::shared_ptr<QVHelpMenu> create() { return platform::makeObject<QVHelpMenu>(); }
    static std::shared_ptr<QVHelpMenu> init() { return create(); }
    std::shared_ptr<QVHelpMenu> debugCloneDialog() const;

    const std::string& url() const { return url_; }
    void setUrl(const std::string& url) { url_ = url; }
    // The page the opener named, else the default page.
    std::string pageAddress() const;
    // The page in the localizer's locale: every ".html" becomes "-<locale>.html", the locale's "-"
    // read as "_" ("help.html" at pt-BR: "help-pt_BR.html").
    std::string localizedUrl() const;
    static std::string localizedUrl(const std::string& url, const std::string& locale);

    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void webViewDidFailLoadWithError(platform::ui::WebView& view, const platform::Error& error) override;

    std::shared_ptr<platform::ui::WebView> webView;
    std::shared_ptr<XKLoadingView> loadingView;

protected:
    void viewDidLoad() override;

private:
    std::string url_;
};

void qvRegisterHelpMenu();
