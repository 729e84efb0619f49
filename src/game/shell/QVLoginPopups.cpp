/*
 * Puts up four dialogs around log-in: a web page, a news item, a promotional picture and the
 * question whether to link or switch a game account. A setup function at the end registers the
 * dialog classes by name, gives the popup manager a descriptor for three of them, and installs the
 * fourth as a hook of the log-in controller. Once shown, a dialog fills its outlets in viewDidLoad
 * from shared properties, static data or values stored in it beforehand, so those values must be
 * set before it is shown. Button taps then close it, open a menu or link, or answer a weakly held
 * delegate.
 */
#include "game/shell/QVLoginPopups.h"

#include <mutex>
#include <vector>

#include "game/commerce/QVAdsManager.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVNameDialogs.h"
#include "game/menus/QVSupportMenus.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUserInfo.h"
#include "game/records/QVWorld.h"
#include "game/session/QVChatLinks.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVPopupManager.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/URLOpener.h"
#include "platform/ui/Text.h"
#include "services/XKDatabase.h"

namespace pui = platform::ui;

namespace {
void describeQVLoginPopupMenu(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVLoginPopupMenu, okayButton);
    // The string is the name the method is looked up by, so it must keep matching whatever refers
    // to it. The trailing colon follows the Objective-C selector form for one argument, although
    // the C++ method takes none.
    i.addMethod("didTapOkayButton:", platform::bindMethod(&QVLoginPopupMenu::didTapOkayButton));
}
void describeNews(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGameNewsPopup, subtitleLabel);
    XK_PROPERTY(i, QVGameNewsPopup, bodyLabel);
    XK_PROPERTY(i, QVGameNewsPopup, bodyWrapperView);
    XK_PROPERTY(i, QVGameNewsPopup, actionButton);
    i.addMethod("didTapActionButton:", platform::bindMethod(&QVGameNewsPopup::didTapActionButton));
}
void describeXPromo(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVXPromoPopup, promoImage);
    XK_PROPERTY(i, QVXPromoPopup, invisibleButton);
    i.addMethod("didTapInvisibleButton:", platform::bindMethod(&QVXPromoPopup::didTapInvisibleButton));
}
void describeGameCenterAlert(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVGameCenterAlertDialog, messageLabel);
    XK_PROPERTY(i, QVGameCenterAlertDialog, warningLabel);
    XK_PROPERTY(i, QVGameCenterAlertDialog, okButton);
    XK_PROPERTY(i, QVGameCenterAlertDialog, cancelButton);
    i.addMethod("didTapOkButton:", platform::bindMethod(&QVGameCenterAlertDialog::didTapOkButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&QVGameCenterAlertDialog::didTapCancelButton));
}

// Every byte outside the unreserved characters is escaped, so a value cannot add parameters or
// change the address's path.
std::string percentEncoded(const std::string& value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The loop variable is unsigned because a signed char holding a byte of 0x80 or more would be
    // negative, and the shift below would then index before the start of kHex.
    for (unsigned char c : value) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high half of the byte comes first, then the low half. A slash is 0x2F, so 2 and
            // 15 give "%2F"; a two-byte UTF-8 letter such as C3 A9 becomes "%C3%A9".
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// The result has at least one part, since the text after the last slash is added even when it is
// empty. "a/b/c" gives three parts, "a//c" gives "a", "" and "c", and an empty text gives one
// empty part. didTapActionButton relies on this when it reads parts[0] without a size check.
std::vector<std::string> splitAtSlash(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('/', from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVLoginPopupMenu, XKDialog, describeQVLoginPopupMenu)
PLATFORM_CLASS_IMPL_WITH(QVGameNewsPopup, QVDialog, describeNews)
PLATFORM_CLASS_IMPL_WITH(QVXPromoPopup, XKDialog, describeXPromo)
PLATFORM_CLASS_IMPL_WITH(QVGameCenterAlertDialog, XKDialog, describeGameCenterAlert)

// --- the web page --------------------------------------------------------------------------------

std::string QVLoginPopupMenu::configuredAddress() { return QVSharedGameProperties::current()->loginPopupUrl; }

// The configured address, with its placeholders still in it, serves as the id. It is therefore the
// same for every player and changes when the server announces another address.
std::string QVLoginPopupMenu::eventId() {
    const std::string address = configuredAddress();
    return address.empty() ? std::string("none") : address;
}

std::string QVLoginPopupMenu::filledAddress(const std::string& address) {
    std::string out = address;
    auto p = QVPlayerCommon::localPlayerCommon();
    // World 0 stands for a missing local player or a player without a world, so the placeholder is
    // still filled with a number.
    const std::int32_t worldId = p && p->worldCommon() ? p->worldCommon()->worldId : 0;
    const std::string guild = p && p->hasGuild() ? p->guildId() : std::string("NULL");
    // The replacements run one after another over the same text. Encoding turns a "$" inside a
    // value into "%24", so a value put in early cannot be taken for one of the later placeholders.
    // For a player "7" without a guild, "?p=$PLAYER_ID&g=$GUILD_ID" becomes "?p=7&g=NULL".
    out = platform::replaceAll(out, "$PLAYER_ID", percentEncoded(QVPlayerCommon::localPlayerId()));
    out = platform::replaceAll(out, "$USER_ID", percentEncoded(QVUserInfo::userId()));
    out = platform::replaceAll(out, "$WORLD_ID", percentEncoded(std::to_string(worldId)));
    out = platform::replaceAll(out, "$GUILD_ID", percentEncoded(guild));
    return out;
}

void QVLoginPopupMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptOutlet(*this, okayButton);
    const std::string configured = configuredAddress();
    const std::string address = filledAddress(configured.empty() ? std::string(kDefaultAddress) : configured);
    // The page fills the panel between the title and the button.
    const platform::Rect b = view()->bounds();
    // The page starts 15% down and is 60% high, which leaves the lowest quarter to the button. In
    // a panel of 400 by 600 the frame is x 20, y 90, width 360, height 360.
    webView = pui::WebView::create({b.width * 0.05, b.height * 0.15, b.width * 0.9, b.height * 0.6});
    webView->setBackgroundColor(platform::Color{0, 0, 0, 1});
    webView->setOpaque(false);
    // The delegate is set before the request starts, so the callbacks of the first load reach this
    // popup and the loading view can appear.
    webView->setDelegate(std::static_pointer_cast<pui::WebViewDelegate>(sharedAs<QVLoginPopupMenu>()));
    view()->addSubview(webView);
    webView->loadRequest(address);
}

void QVLoginPopupMenu::webViewDidStartLoad(pui::WebView& view) {
    // Only the first load shows the loading view; loads inside the page do not.
    if (spinnerView) return;
    // The loading view becomes a sibling of the web view with the same frame, added later and so
    // lying above it. The pointer is kept after the view is hidden, and that is what makes the
    // check above skip later loads.
    spinnerView = XKLoadingView::create();
    spinnerView->setFrame(view.frame());
    if (auto parent = view.superview()) parent->addSubview(spinnerView);
}

void QVLoginPopupMenu::webViewDidFinishLoad(pui::WebView&) {
    if (spinnerView) spinnerView->setHidden(true);
}

void QVLoginPopupMenu::webViewDidFailLoadWithError(pui::WebView&, const platform::Error& error) {
    platform::logInfo("QVLoginPopupMenu: the page did not load: %s", error.localizedDescription().c_str());
    // A failed load ends the waiting display just as a finished one does. The popup stays open,
    // and the okay button closes it.
    if (spinnerView) spinnerView->setHidden(true);
}

// --- the game news -------------------------------------------------------------------------------

bool QVGameNewsPopup::shouldShowLoginPopup() { return QVGameNewsStaticObject::getCurrentGameNews() != nullptr; }

void QVGameNewsPopup::viewDidLoad() {
    QVDialog::viewDidLoad();
    for (const std::shared_ptr<pui::View>& v : {std::shared_ptr<pui::View>(subtitleLabel), std::shared_ptr<pui::View>(actionButton)})
        qvAdoptOutlet(*this, v);
    if (bodyWrapperView) {
        qvAdoptOutlet(*this, bodyWrapperView);
        // The label moves into a scroll view that fills the wrapper, so a long text can be
        // scrolled. This must happen before refreshView, which sizes the label and the scroll
        // content together. Without a wrapper the label stays where the layout put it.
        bodyScrollView = pui::ScrollView::create(bodyWrapperView->bounds());
        bodyWrapperView->addSubview(bodyScrollView);
        if (bodyLabel) bodyScrollView->addSubview(bodyLabel);
    } else {
        qvAdoptOutlet(*this, bodyLabel);
    }
    // The row is kept for the life of the popup, so the button acts on the same news that is
    // displayed even if the current news changes meanwhile.
    gameNewsStaticObject = QVGameNewsStaticObject::getCurrentGameNews();
    refreshView();
}

void QVGameNewsPopup::refreshView() {
    const auto& row = gameNewsStaticObject;
    // Without a current news row the dialog keeps the texts of its layout, and the action button
    // then only closes it.
    if (!row) return;
    setTitle(row->title);
    if (subtitleLabel) subtitleLabel->setTitle(row->subtitle);
    if (bodyLabel) {
        pui::TextStyle style;
        if (bodyLabel->font()) style.font = bodyLabel->font()->fontRef();
        style.numberOfLines = 0;
        const double width = bodyWrapperView ? bodyWrapperView->bounds().width : bodyLabel->frame().width;
        // The height is measured on the text without its link markup, because the markup is not
        // displayed and would make the label too tall. If a wrapper 300 wide and 200 high gets a
        // body measuring 520, label and content both become 300 by 520, and 320 of that is reached
        // by scrolling.
        const platform::Size measured = pui::measureText(XKLabel::getPlainTextFromHyperlinks(row->body), style, width, 1);
        if (bodyScrollView) bodyScrollView->setContentSize({bodyScrollView->frame().width, measured.height});
        const double labelWidth = bodyScrollView ? bodyScrollView->frame().width : width;
        bodyLabel->setFrame({0, 0, labelWidth, measured.height});
        // The popup passes itself as the target of the links, so a tap on one arrives in
        // formatRunWasTapped.
        bodyLabel->setTitleWithHyperlinks(row->body, std::dynamic_pointer_cast<XKFormatRunTarget>(shared_from_this()));
    }
    if (actionButton) actionButton->setTitle(row->button);
}

// The action text is a path: "item_store/<category>/<item name>" opens the store at that category
// and scrolls to the item, and "gold_store" opens the gold store. Anything else, including an
// empty action or "item_store" with fewer than three parts, opens nothing. The popup closes in
// every case.
void QVGameNewsPopup::didTapActionButton() {
    // This reference keeps the popup alive until the method returns, even if opening a menu or
    // hiding releases the other owners.
    auto self = sharedAs<QVGameNewsPopup>();
    const std::string action = gameNewsStaticObject ? gameNewsStaticObject->action : std::string();
    const std::vector<std::string> parts = splitAtSlash(action);
    if (parts[0] == "item_store" && parts.size() >= 3) {
        if (auto store = qvShowMenuNamed("QVItemStoreMenu")) {
            platform::callMethod(*store, "selectCategory:", {platform::Value(parts[1])});
            // The name is quoted as a value, never spliced into the query.
            auto items = XKStaticObject::getAllObjectsByClassWithWhereClause<QVItemStaticObject>("where name = " + xkSqlQuoted(parts[2]));
            // An unknown item name leaves the store open at the chosen category without scrolling.
            // If several rows share the name, the first one returned is used.
            if (!items.empty())
                platform::callMethod(*store, "scrollToItemId:animated:delayed:",
                                     {platform::Value(items.front()->itemId), platform::Value(true), platform::Value(false)});
        }
    } else if (parts[0] == "gold_store") {
        qvShowMenuNamed("QVGoldStoreMenu");
    }
    hide();
}

void QVGameNewsPopup::formatRunWasTapped(XKFormatRun& run) {
    QVHyperlinkAction::runLinkOfRun(run);
}

// --- the cross-promotion -------------------------------------------------------------------------

std::shared_ptr<QVXPromoPopup> QVXPromoPopup::initWithXPromoDetails(const platform::Value& details) {
    auto popup = create();
    // The details are stored before the caller shows the popup, since viewDidLoad takes the
    // picture's address from them.
    popup->details = details;
    return popup;
}

void QVXPromoPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    qvAdoptOutlet(*this, promoImage);
    qvAdoptOutlet(*this, invisibleButton);
    // The button lies over the image, so a tap anywhere on the picture reaches it; the close
    // button stays above both, or the popup could never be closed.
    if (invisibleButton && invisibleButton->superview()) invisibleButton->superview()->bringSubviewToFront(invisibleButton);
    if (auto close = closeButton(); close && close->superview()) close->superview()->bringSubviewToFront(close);
    const platform::Value* url = details.isDictionary() ? details.find("high_res_img_url") : nullptr;
    if (promoImage && url && url->isString()) {
        const std::string address = url->string();
        // The callback is set before the path, so that a picture which is ready at once is still
        // reported. It captures a copy of the address and not the popup, so it neither keeps the
        // popup alive nor depends on it.
        promoImage->loadFinished = [address](bool loaded) {
            if (loaded) platform::logInfo("QVXPromoPopup: showing the picture from %s", address.c_str());
            else platform::logWarning("QVXPromoPopup: the picture at %s could not be loaded", address.c_str());
        };
        promoImage->setImagePath(address);
    }
}

void QVXPromoPopup::didTapInvisibleButton() {
    const platform::Value* link = details.isDictionary() ? details.find("link_url") : nullptr;
    // Without a usable link the tap simply closes the popup. With one, the popup stays open
    // whether or not the link could be opened.
    if (!link || !link->isString() || link->string().empty()) {
        hide();
        return;
    }
    if (!platform::URLOpener::openURL(link->string())) platform::logInfo("QVXPromoPopup: the link %s cannot be opened", link->string().c_str());
}

// --- the game-centre link alert ------------------------------------------------------------------

std::shared_ptr<QVGameCenterAlertDialog> QVGameCenterAlertDialog::initWithDelegate(
    const std::shared_ptr<QVGameCenterAlertDialogProtocol>& delegate, std::int32_t alertType, const std::string& accountName) {
    auto d = create();
    // The dialog holds its delegate weakly, so an open dialog does not keep the log-in controller
    // of a restarted game alive.
    d->delegate = delegate;
    d->alertType = alertType;
    d->accountName = accountName;
    return d;
}

void QVGameCenterAlertDialog::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const std::shared_ptr<pui::View>& v : {std::shared_ptr<pui::View>(messageLabel), std::shared_ptr<pui::View>(warningLabel),
                                                std::shared_ptr<pui::View>(okButton), std::shared_ptr<pui::View>(cancelButton)})
        qvAdoptOutlet(*this, v);
    // Type 0 asks about linking the current game; every other type asks about switching to an
    // existing one. Types 1 and 2 share that question and differ in the line below it: a light
    // blue note that progress is kept, or a red warning that it is lost. Other types hide that
    // line.
    const char* message = alertType == 0 ? "Do you want to link the current game to %1$s's account for this device?"
                                         : "An existing game was found for %1$s.\nDo you want to switch to that game on this device?";
    if (messageLabel) messageLabel->setTitle(kit::localizeDynamicString(message, {platform::Value(accountName)}));
    if (!warningLabel) return;
    if (alertType == 1) {
        warningLabel->setTitle(kit::translateString("Note: progress in current session won't be lost."));
        warningLabel->setFontColor(*QVColor::lightBluePrimaryColor());
    } else if (alertType == 2) {
        warningLabel->setTitle(kit::translateString("Warning: all progress in the current session will be lost."));
        warningLabel->setFontColor(*QVColor::redSecondaryColor());
    } else {
        warningLabel->setHidden(true);
    }
}

void QVGameCenterAlertDialog::didTapOkButton() {
    platform::logInfo("didTapOkButton");
    // Hiding may release the last other owner of the dialog, yet the delegate and the alert type
    // are read afterwards, so this reference has to be taken first.
    auto self = sharedAs<QVGameCenterAlertDialog>();
    hide();
    // If the delegate is gone by now, the tap only closes the dialog. The type is handed back so
    // that the receiver knows which question was accepted.
    if (auto d = delegate.lock()) d->gameCenterAlertDialogOk(alertType);
}

void QVGameCenterAlertDialog::didTapCancelButton() {
    platform::logInfo("didTapCancelButton");
    auto self = sharedAs<QVGameCenterAlertDialog>();
    hide();
    // Unlike the OK answer, this one carries no type, so the receiver cannot tell from the call
    // which question was declined.
    if (auto d = delegate.lock()) d->gameCenterAlertDialogCancel();
}

// --- registration --------------------------------------------------------------------------------

void qvRegisterMenuPopupClasses() {
    static std::once_flag once;
    // The flag guards only the class registration; the descriptors and hooks below are set again
    // on each call.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVChangeNameDialog::staticClassInfo(), &QVShouldChangeNameDialog::staticClassInfo(),
              &QVContactSupportDialog::staticClassInfo(), &RGEmailViewController::staticClassInfo(), &QVAboutMenu::staticClassInfo(),
              &QVLoginPopupMenu::staticClassInfo(), &QVGameNewsPopup::staticClassInfo(), &QVXPromoPopup::staticClassInfo(),
              &QVGameCenterAlertDialog::staticClassInfo()})
            r.registerClass(*info);
    });
    // The page and the news ignore the data handed to their show functions and read their content
    // themselves. They also supply a test of whether there is anything to show: a configured
    // address, or a current news row.
    QVPopupManager::registerPopupClass({"QVLoginPopupMenu", QVLoginPopupMenu::kPopupName,
                                        [](const platform::Value&) { QVLoginPopupMenu::create()->show(); }, &QVLoginPopupMenu::eventId,
                                        &QVLoginPopupMenu::shouldShowLoginPopup});
    QVPopupManager::registerPopupClass({"QVGameNewsPopup", QVGameNewsPopup::kPopupName,
                                        [](const platform::Value&) { QVGameNewsPopup::create()->show(); }, nullptr,
                                        &QVGameNewsPopup::shouldShowLoginPopup});
    // The cross-promotion lives entirely from the data handed in, which becomes its details, so it
    // supplies neither an event id nor a test.
    QVPopupManager::registerPopupClass({"QVXPromoPopup", QVXPromoPopup::kPopupName,
                                        [](const platform::Value& data) { QVXPromoPopup::initWithXPromoDetails(data)->show(); }, nullptr, nullptr});
    // The controller's hooks do nothing until they are installed, so this function has to run
    // before the game-centre sign-in can bring up its link question.
    QVLoginControllerHooks::shared().showGameCenterAlertDialog = [](const std::shared_ptr<QVGameCenterAlertDialogProtocol>& delegate,
                                                                    std::int32_t alertType, const std::string& accountName) {
        QVGameCenterAlertDialog::initWithDelegate(delegate, alertType, accountName)->show();
    };
    // After every successful load-game; the manager starts its client once per process.
    QVLoginControllerHooks::shared().initializeAdsManager = [] { QVAdsManager::sharedInstance()->initialize(); };
}
