#pragma once
// The popups the popup manager schedules after log-in and at run time (the web page, the game
// news and the cross-promotion), and the alert of the game-centre account link. Each popup class
// answers the manager through its descriptor (qvRegisterMenuPopupClasses).
#include <cstdint>
#include <memory>
#include <string>

#include "game/shell/QVLoginController.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKFormattedText.h"
#include "platform/Value.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/WebView.h"

class QVButton;
class QVGameNewsStaticObject;
class XKAsyncImageView;
class XKLabel;
class XKLoadingView;
class XKWrapperView;

class QVLoginPopupMenu : public XKDialog, public platform::ui::WebViewDelegate {
    PLATFORM_CLASS(QVLoginPopupMenu)
public:
    static constexpr const char* kPopupName = "html";
    // Loaded only when the popup is shown without a configured address.
    static constexpr const char* kDefaultAddress = "https://www.example.com/";
    static std::shared_ptr<QVLoginPopupMenu> create() { return platform::makeObject<QVLoginPopupMenu>(); }

    // The shared game property, or empty.
    static std::string configuredAddress();
    static bool shouldShowLoginPopup() { return !configuredAddress().empty(); }
    static std::string eventId();
    // The address with "$PLAYER_ID", "$USER_ID", "$WORLD_ID" and "$GUILD_ID" replaced by the local
    // player's values ("NULL" without guild), each percent-encoded.
    static std::string filledAddress(const std::string& address);

    void didTapOkayButton() { hide(); }
    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void webViewDidFailLoadWithError(platform::ui::WebView& view, const platform::Error& error) override;

    std::shared_ptr<platform::ui::WebView> webView;
    std::shared_ptr<XKLoadingView> spinnerView;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;
};

class QVGameNewsPopup : public QVDialog, public XKFormatRunTarget {
    PLATFORM_CLASS(QVGameNewsPopup)
public:
    static constexpr const char* kPopupName = "game_news";
    static std::shared_ptr<QVGameNewsPopup> create() { return platform::makeObject<QVGameNewsPopup>(); }
    static bool shouldShowLoginPopup();

    void refreshView();
    void didTapActionButton();
    void formatRunWasTapped(XKFormatRun& run) override;
    std::shared_ptr<QVGameNewsPopup> debugCloneDialog() const { return create(); }

    std::shared_ptr<QVGameNewsStaticObject> gameNewsStaticObject;
    std::shared_ptr<XKLabel> subtitleLabel, bodyLabel;
    std::shared_ptr<XKWrapperView> bodyWrapperView;
    std::shared_ptr<platform::ui::ScrollView> bodyScrollView;
    std::shared_ptr<QVButton> actionButton;

protected:
    void viewDidLoad() override;
};

class QVXPromoPopup : public XKDialog {
    PLATFORM_CLASS(QVXPromoPopup)
public:
    static constexpr const char* kPopupName = "xpromo";
    static std::shared_ptr<QVXPromoPopup> create() { return platform::makeObject<QVXPromoPopup>(); }
    static std::shared_ptr<QVXPromoPopup> initWithXPromoDetails(const platform::Value& details);

    void didTapInvisibleButton();

    platform::Value details;
    std::shared_ptr<XKAsyncImageView> promoImage;
    std::shared_ptr<QVButton> invisibleButton;

protected:
    void viewDidLoad() override;
};

class QVGameCenterAlertDialog : public XKDialog {
    PLATFORM_CLASS(QVGameCenterAlertDialog)
public:
    static std::shared_ptr<QVGameCenterAlertDialog> create() { return platform::makeObject<QVGameCenterAlertDialog>(); }
    static std::shared_ptr<QVGameCenterAlertDialog> initWithDelegate(const std::shared_ptr<QVGameCenterAlertDialogProtocol>& delegate,
                                                                     std::int32_t alertType, const std::string& accountName);

    void didTapOkButton();
    void didTapCancelButton();

    std::weak_ptr<QVGameCenterAlertDialogProtocol> delegate;
    std::int32_t alertType = 0;
    std::string accountName;
    std::shared_ptr<XKLabel> messageLabel, warningLabel;
    std::shared_ptr<QVButton> okButton, cancelButton;

protected:
    void viewDidLoad() override;
};

// Registers the menu classes of this folder by name, their popup descriptors with the popup
// manager and the log-in controller's link dialog (once).
void qvRegisterMenuPopupClasses();
