/*
 * Shows a web page inside a dialog. When the view loads, the address is resolved from the opener's
 * page or the bundle's default, rewritten for the current locale and requested once, so setUrl()
 * has to come before that. The web view then reports back to the dialog as its delegate, and those
 * callbacks show and hide one shared loading view.
 */
#include "game/menus/QVHelpMenu.h"

#include <mutex>

#include "game/menus/QVMenuSupport.h"
#include "kit/ui/XKAsyncImageView.h"
#include "platform/Bundle.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {

void describeQVHelpMenu(platform::ClassInfo& i) {
    using M = QVHelpMenu;
    i.addMethod("setUrl:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        // A missing or non-string argument clears the address, which makes pageAddress() fall back
        // to the bundle's page.
        if (auto* m = dynamic_cast<M*>(&self)) m->setUrl(!a.empty() && a[0].isString() ? a[0].stringValue() : std::string());
        return {};
    });
    qvAddCloneMethod<M>(i);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVHelpMenu, XKDialog, describeQVHelpMenu)

std::shared_ptr<QVHelpMenu> QVHelpMenu::debugCloneDialog() const {
    auto copy = create();
    // The address is all that is carried over; the copy builds its own web view when it loads.
    copy->setUrl(url_);
    return copy;
}

std::string QVHelpMenu::pageAddress() const {
    if (!url_.empty()) return url_;
    const Value* page = platform::Bundle::main().infoDictionary().find(kDefaultPageKey);
    // A missing key, a value of another type and an empty string all count as no page. The empty
    // result passes through localizedUrl() to the load request.
    if (!page || !page->isString() || page->stringValue().empty()) {
        platform::logWarning("QVHelpMenu: no page given and no %s in the bundle", kDefaultPageKey);
        return {};
    }
    return page->stringValue();
}

std::string QVHelpMenu::localizedUrl(const std::string& url, const std::string& locale) {
    // The locale is rewritten first, so the joining dash keeps its form. An address without
    // ".html" comes back unchanged.
    return platform::replaceAll(url, ".html", "-" + platform::replaceAll(locale, "-", "_") + ".html");
}

std::string QVHelpMenu::localizedUrl() const {
    auto localizer = XKLocalizer::sharedInstance();
    return localizedUrl(pageAddress(), localizer ? localizer->currentLocale() : std::string("en-US"));
}

void QVHelpMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const platform::Rect b = view()->bounds();
    // The page fills the panel below the title.
    webView = platform::ui::WebView::create({b.width * 0.05, b.height * 0.18, b.width * 0.9, b.height * 0.76});
    webView->setBackgroundColor(platform::Color{0, 0, 0, 1});
    webView->setOpaque(false);
    // The delegate is set before loadRequest(), or the start of the load could go unseen and no
    // loading view would appear.
    webView->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(sharedAs<QVHelpMenu>()));
    view()->addSubview(webView);
    webView->loadRequest(localizedUrl());
}

void QVHelpMenu::webViewDidStartLoad(platform::ui::WebView& view) {
    // Made once: later loads in the same dialog show no loading view.
    if (loadingView) return;
    loadingView = XKLoadingView::create();
    loadingView->setFrame(view.frame());
    // The loading view becomes a sibling of the web view, because the copied frame is in the
    // superview's coordinates.
    if (auto parent = view.superview()) parent->addSubview(loadingView);
    loadingView->setHidden(false);
}

void QVHelpMenu::webViewDidFinishLoad(platform::ui::WebView&) {
    if (loadingView) loadingView->setHidden(true);
}

void QVHelpMenu::webViewDidFailLoadWithError(platform::ui::WebView&, const platform::Error& error) {
    // The dialog reports nothing itself; the line is for whoever reads the log.
    platform::logInfo("QVHelpMenu: the page did not load: %s", error.localizedDescription().c_str());
    if (loadingView) loadingView->setHidden(true);
}

void qvRegisterHelpMenu() {
    // Repeated calls, even from several threads, register the class once.
    static std::once_flag once;
    std::call_once(once, [] { platform::ClassRegistry::shared().registerClass(QVHelpMenu::staticClassInfo()); });
}
