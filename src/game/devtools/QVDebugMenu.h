#pragma once
// The developer's menu over the world map (opened only by the HUD's hidden debug button): the
// selected hex's details, account changes through the game server's admin methods, syncs, test
// battles and scenes, and three smaller dialogs: the admin web page, the user switcher and the
// build information.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVLoadGameCommand.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKDialog.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/MailComposer.h"
#include "platform/ui/WebView.h"

class QVBuilding;
class QVButton;
class QVTile;
class QVTown;
class XKLabel;
class XKLoadingView;

namespace qvdebug {
// One admin method and its form body.
struct AdminRequest {
    std::string method;
    std::string body;
    bool operator==(const AdminRequest&) const = default;
};
// Every byte outside the unreserved set as %XX, so a value cannot start another field.
std::string formValue(const std::string& text);
// "player_id=..&player_name=..&level=0&update_player_reason=", then "&" and the data when any.
std::string playerForm(const std::string& playerId, const std::string& playerName, const std::string& data);
// "user_id=..&is_tutorial_complete=1&update_user_reason=", then "&" and the data when any.
std::string userForm(const std::string& userId, const std::string& data);
// The super-size requests in the order they are sent.
std::vector<AdminRequest> superSizeRequests(const std::string& playerId, const std::string& playerName, const std::string& userId);
// "<base>index.php/admin/<method>".
std::string adminAddress(const std::string& baseAddress, const std::string& method);
// The label's text while a request is out: "(method)" and the data one field a line.
std::string requestLabelText(const AdminRequest& request);
// Sends the requests one after the other, each after the previous reply, without holding the main
// loop; `sending` runs on the main loop before each, `done` once all are answered.
void sendAdminRequests(std::vector<AdminRequest> requests, std::function<void(const AdminRequest&)> sending, std::function<void()> done);
// The user-switch grid's numbers: column c, row r is 1 + c x rows + r.
std::int32_t userButtonNumber(std::int32_t column, std::int32_t row, std::int32_t rows);
}  // namespace qvdebug

class QVDebugMenu : public XKDialog,
                    public QVLoadGameCommandProtocol,
                    public platform::ui::MailComposeViewControllerDelegate {
    PLATFORM_CLASS(QVDebugMenu)
public:
    static constexpr const char* kStackTraceRecipient = "dev@qv.invalid";
    static constexpr const char* kPerformanceTestKey = "performance_test_on_next_startup";
    static constexpr double kDelayedSyncSeconds = 5.0;
    static std::shared_ptr<QVDebugMenu> create() { return platform::makeObject<QVDebugMenu>(); }
    std::shared_ptr<QVDebugMenu> debugCloneDialog() const { return create(); }

    void didTapStartGameButton();
    void didTapResetGameButton();
    void didTapBuildInfoButton();
    void didTapEsablishButton();
    void didTapAbandonOutpostButton();
    void didTapCaptureInProgressButton();
    void didTapAdminToolButton();
    void didTapSuperSizeMeButton();
    void didTapUpgradeBuildingButton();
    void didTapDemolishBuildingButton();
    void didTapClearPopupCooldownsButton();
    void didTapStartBattleButton();
    void didTapStartWDBattleButton();
    void didTapPlayerSyncButton();
    void didTapMapSyncButton();
    void didTapPlayerSyncImmediateButton();
    void didTapMapSyncImmediateButton();
    void didTapSubscribeButton();
    void didTapTestLocalizationButton();
    void didTapPerformanceTestButton();
    void didTapSwitchUserButton();
    void didTapHudStackTraceButton();
    void didTapLoadGameButton();
    void didTapCustom0Button();
    void didTapToggleOverlayButton() {}
    void didTapMemoryWarningButton() {}
    void didTapCustom1Button() {}
    // The sample battle's turns, attacks and snapshots, written to the console.
    static void printTestBattle();

    // True while the super-size requests are out.
    bool superSizing() const { return superSizing_; }

    void serviceDidFinishLoadGameWithResult(const platform::Value& result) override;
    void serviceDidFinishLoadGameWithError(const std::string& message) override;
    void mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller, platform::ui::MailComposeResult result,
                                        const std::optional<platform::Error>& error) override;

    std::shared_ptr<QVTile> tile;
    std::shared_ptr<QVBuilding> building;
    std::shared_ptr<QVTown> town;
    std::shared_ptr<XKLabel> playerIdLabel, serverUrlLabel, tileInfoLabel, buildingInfoLabel, outpostInfoLabel, superSizeMeLabel;
    std::shared_ptr<QVButton> startGameButton, resetGameButton, buildInfoButton, establishOutpostButton, abandonOutpostButton,
        captureInProgressButton, adminToolButton, superSizeMeButton, upgradeBuildingButton, demolishBuildingButton,
        clearPopupCooldownsButton, destroyBuildingButton, startBattleButton, startWDBattleButton, toggleOverlayButton,
        hudStackTraceButton, playerSyncButton, mapSyncButton, mapSyncImmediateButton, floatingTextButton, performanceTestButton,
        switchUserButton, playerImmediateSyncButton, memoryWarningButton, subscribeButton, testLocalizationButton, custom0Button,
        custom1Button;

protected:
    void viewDidLoad() override;

private:
    static void showAlert(const std::string& message);
    std::shared_ptr<platform::ui::MailComposeViewController> mail_;
    bool superSizing_ = false;
};

class QVAdminToolMenu : public XKDialog, public platform::ui::WebViewDelegate {
    PLATFORM_CLASS(QVAdminToolMenu)
public:
    static std::shared_ptr<QVAdminToolMenu> create() { return platform::makeObject<QVAdminToolMenu>(); }
    std::shared_ptr<QVAdminToolMenu> debugCloneDialog() const { return create(); }
    // "<base>/index.php/admin/player/<player id>".
    static std::string adminToolAddress(const std::string& baseAddress, const std::string& playerId);
    // Closing asks for a player sync, so the page's changes reach the model.
    void hide() override;

    void webViewDidStartLoad(platform::ui::WebView& view) override;
    void webViewDidFinishLoad(platform::ui::WebView& view) override;
    void webViewDidFailLoadWithError(platform::ui::WebView& view, const platform::Error& error) override;

    std::shared_ptr<platform::ui::WebView> webView;
    std::shared_ptr<XKLoadingView> loadingView;

protected:
    void viewDidLoad() override;
};

class QVDebugSwitchUserMenu : public XKDialog, public platform::ui::AlertViewDelegate {
    PLATFORM_CLASS(QVDebugSwitchUserMenu)
public:
    static constexpr const char* kButtonConfiguration = "Debug Switch User Menu Button";
    static constexpr const char* kCurrentButtonConfiguration = "Debug Switch User Menu Current User Button";
    static std::shared_ptr<QVDebugSwitchUserMenu> create() { return platform::makeObject<QVDebugSwitchUserMenu>(); }
    std::shared_ptr<QVDebugSwitchUserMenu> debugCloneDialog() const { return create(); }

    void didTapUserButton(const platform::Value& sender);
    void didTapDefaultUserButton();
    void didTapCustomUserButton();
    // Stores the id as the override (none removes it), then restarts the game.
    void useUser(const std::optional<std::string>& userId);
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) override;
    const std::vector<std::shared_ptr<QVButton>>& userButtons() const { return userButtons_; }
    const std::shared_ptr<platform::ui::AlertView>& customAlert() const { return customAlert_; }

    std::shared_ptr<QVButton> defaultUserButton, customUserButton;
    std::shared_ptr<XKLabel> infoLabel;
    float buttonGridCols = 0, buttonGridRows = 0;
    XKGraphicLocation buttonGridOrigin{};
    CGSize buttonGridSpacing{};

protected:
    void viewDidLoad() override;
    void viewWillScale() override;

private:
    void layOutUserButtons();
    std::vector<std::shared_ptr<QVButton>> userButtons_;
    std::shared_ptr<platform::ui::AlertView> customAlert_;
};

class QVBuildInfoPopup : public XKDialog {
    PLATFORM_CLASS(QVBuildInfoPopup)
public:
    static std::shared_ptr<QVBuildInfoPopup> create() { return platform::makeObject<QVBuildInfoPopup>(); }
    std::shared_ptr<QVBuildInfoPopup> debugCloneDialog() const { return create(); }
    // "GDV: <active directory>" and "*" when the server asked for another version.
    static std::string gameDataVersionText(const std::string& active, const std::optional<std::string>& desired);

    std::shared_ptr<XKLabel> clientVersionLabel, gameDataVersionLabel, buildInfoLabel;

protected:
    void viewDidLoad() override;
};

void qvRegisterDebugMenus();
