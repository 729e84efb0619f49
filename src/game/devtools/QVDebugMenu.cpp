/*
 * Provides the developer dialogs: a menu of test actions on the player, the selected tile and the
 * session, an admin web page, a user switcher and a build information popup. Properties and tap
 * handlers are registered under string names, and each viewDidLoad then adopts the outlets it was
 * given and fills them. The menu takes the selected tile once, when it loads, and its handlers act
 * on that selection. Admin requests go out as a chain, each one started by the answer to the one
 * before. Switching the user stores an override and then asks for a game restart.
 */
#include "game/devtools/QVDebugMenu.h"
#include "game/devtools/QVProfileScene.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include "game/battle/QVBattle.h"
#include "game/battle/QVBattleScene.h"
#include "game/commands/QVMapCommands.h"
#include "game/core/QVGameRestart.h"
#include "game/core/QVGitEmbed.h"
#include "game/events/QVWorldDominationScene.h"
#include "game/hud/QVHUDStack.h"
#include "game/map/QVMapDataSource.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/menus/QVCaptureMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSupportMenus.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVPopupManager.h"
#include "kit/XKServerConfig.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/UserDefaults.h"
#include "platform/ui/TextField.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/SPGeometry.h"
#include "services/QVMetadataDelegate.h"
#include "services/XKGameDataLoader.h"

using platform::Value;

// --- admin requests -------------------------------------------------------------------------------

std::string qvdebug::formValue(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The unsigned type matters: a byte above 127 in a signed char would be negative and index
    // outside the hex digits. A space becomes "%20", and a two-byte UTF-8 letter becomes two
    // escapes.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
                                c == '_' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

// The id and name are encoded here, but data is appended as it stands, so callers must pass pairs
// that are already form-encoded. Empty data adds no trailing "&".
std::string qvdebug::playerForm(const std::string& playerId, const std::string& playerName, const std::string& data) {
    std::string form = "player_id=" + formValue(playerId) + "&player_name=" + formValue(playerName) + "&level=0&update_player_reason=";
    if (!data.empty()) form += "&" + data;
    return form;
}

// Follows playerForm's rule: the id is encoded and data is taken as already encoded.
std::string qvdebug::userForm(const std::string& userId, const std::string& data) {
    std::string form = "user_id=" + formValue(userId) + "&is_tutorial_complete=1&update_user_reason=";
    if (!data.empty()) form += "&" + data;
    return form;
}

// Lists the requests in the order they will be sent: 32 that act on the player, then one on the
// user, 33 in all. Nothing is sent from here; the list goes to sendAdminRequests.
std::vector<qvdebug::AdminRequest> qvdebug::superSizeRequests(const std::string& playerId, const std::string& playerName,
                                                              const std::string& userId) {
    std::vector<AdminRequest> out;
    // Wraps data in the player's form, so the lines below name just the method and its own
    // parameters.
    const auto player = [&](const char* method, const std::string& data) { out.push_back({method, playerForm(playerId, playerName, data)}); };
    player("update_player", "oil=1000000&iron=1000000&titanium=1000000&uranium=1000000&food=1000000000&money=1000000&level=0");
    player("give_all_items", "");
    // One request per unit id, both ends included, which makes 16.
    for (int unit = 1002; unit <= 1017; ++unit) player("add_reserves", "town_id=1&unit=" + std::to_string(unit) + "&count=10000");
    player("add_commander", "player_commander_town_id=1&commander_with_stats_id=900001&number_of_commanders=1");
    for (int id = 1; id <= 2; ++id)
        player("update_player_buildings", "payload%5B0%5D%5Bid%5D=" + std::to_string(id) + "&payload%5B0%5D%5Brank%5D=10");
    // One request for each of the 11 listed techs.
    for (int tech : {10010, 10020, 10030, 10040, 10050, 10060, 10068, 10069, 10071, 10082, 10092})
        player("unlock_research_up_to", "tech_id=" + std::to_string(tech));
    // Added directly because this request needs the user's form and id instead of the player's.
    out.push_back({"update_user", userForm(userId, "hard_currency=50000000&is_tutorial_complete=1")});
    return out;
}

// The method goes into the path unencoded, so it has to be a plain path segment.
std::string qvdebug::adminAddress(const std::string& baseAddress, const std::string& method) {
    return baseAddress + "index.php/admin/" + method;
}

// Puts each form pair on its own line for the progress label. The values stay percent-encoded, so
// a space in a name shows as "%20".
std::string qvdebug::requestLabelText(const AdminRequest& request) {
    std::string data = request.body;
    for (auto& c : data)
        if (c == '&') c = '\n';
    return "(" + request.method + ")\n" + data;
}

namespace {

// Sends the request at the given index and calls itself for the next one from the answer's
// callback. The list and both callbacks are held by shared pointers, which the pending callback
// copies, so they live until the chain ends, whatever happens to the caller.
void sendNext(std::shared_ptr<std::vector<qvdebug::AdminRequest>> requests, std::size_t at,
              std::shared_ptr<std::function<void(const qvdebug::AdminRequest&)>> sending, std::shared_ptr<std::function<void()>> done) {
    // Past the last request, or at once for an empty list, done is called and the chain stops.
    if (at >= requests->size()) {
        if (*done) (*done)();
        return;
    }
    const auto& request = (*requests)[at];
    // Reported before the request goes out, so the label shows what is in progress, not what has
    // finished.
    if (*sending) (*sending)(request);
    platform::logInfo("Sending : (%s) %s", request.method.c_str(), request.body.c_str());
    const auto base = XKServerConfig::sharedInstance().baseServerURL();
    platform::HttpRequest http;
    http.method = "POST";
    http.url = qvdebug::adminAddress(base.value_or(""), request.method);
    http.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    http.body = request.body;
    // Answered on the main loop; the next request goes out only then, and the loop never waits.
    platform::HttpClient::shared().send(std::move(http), [requests, at, sending, done](platform::HttpResult result) {
        // A failure is logged and does not break the chain: the next request is sent either way,
        // and done is reached after the last answer.
        platform::logInfo("Response : %s", result.response ? result.response->body.c_str()
                                                            : (result.error ? result.error->localizedDescription().c_str() : ""));
        sendNext(requests, at + 1, sending, done);
    });
}

// Null while there is no game object, so callers test the result before using it.
std::shared_ptr<QVConnectionManager> connection() {
    auto game = QVGameCommon::sharedInstance();
    return game ? game->connectionManager() : nullptr;
}

// No delegate is passed, so nothing in this menu hears how the sync went.
void syncPlayerNow() {
    if (auto c = connection()) c->syncNowWithDelegate(nullptr);
}

void syncMapNow() {
    auto game = QVGameCommon::sharedInstance();
    if (auto source = game ? game->mapDataSource() : nullptr) source->syncNow();
}

// Gives an empty string without a local player, which lets the labels and forms be built without a
// check at each use.
std::string playerId() {
    auto player = QVPlayer::localPlayer();
    return player ? player->playerId() : std::string();
}

std::string playerName() {
    auto player = QVPlayer::localPlayer();
    return player ? player->playerName() : std::string();
}

// The format must take a string and then three ints, in this order. The text is cut at 255
// characters, which a long building or town name could reach.
std::string formatted(const char* format, const std::string& name, std::int32_t id, std::int32_t x, std::int32_t y) {
    char text[256];
    std::snprintf(text, sizeof text, format, name.c_str(), id, x, y);
    return text;
}

// Outlets stay null when the configuration leaves them out, so the label and button helpers accept
// null and a partial layout still works.
void setLabel(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (label) label->setTitle(text);
}

void setEnabled(const std::shared_ptr<QVButton>& button, bool on) {
    if (button) button->setEnabled(on);
}

// The strings are the names by which properties and handlers are found at run time, apart from the
// C++ names. Renaming a method does not change its string, and "didTapEsablishButton:" has to stay
// spelled as its users spell it.
void describeDebugMenu(platform::ClassInfo& i) {
    using M = QVDebugMenu;
    XK_PROPERTY(i, M, playerIdLabel);
    XK_PROPERTY(i, M, serverUrlLabel);
    XK_PROPERTY(i, M, tileInfoLabel);
    XK_PROPERTY(i, M, buildingInfoLabel);
    XK_PROPERTY(i, M, outpostInfoLabel);
    XK_PROPERTY(i, M, superSizeMeLabel);
    XK_PROPERTY(i, M, startGameButton);
    XK_PROPERTY(i, M, resetGameButton);
    XK_PROPERTY(i, M, buildInfoButton);
    XK_PROPERTY(i, M, establishOutpostButton);
    XK_PROPERTY(i, M, abandonOutpostButton);
    XK_PROPERTY(i, M, captureInProgressButton);
    XK_PROPERTY(i, M, adminToolButton);
    XK_PROPERTY(i, M, superSizeMeButton);
    XK_PROPERTY(i, M, upgradeBuildingButton);
    XK_PROPERTY(i, M, demolishBuildingButton);
    XK_PROPERTY(i, M, clearPopupCooldownsButton);
    XK_PROPERTY(i, M, destroyBuildingButton);
    XK_PROPERTY(i, M, startBattleButton);
    XK_PROPERTY(i, M, startWDBattleButton);
    XK_PROPERTY(i, M, toggleOverlayButton);
    XK_PROPERTY(i, M, hudStackTraceButton);
    XK_PROPERTY(i, M, playerSyncButton);
    XK_PROPERTY(i, M, mapSyncButton);
    XK_PROPERTY(i, M, mapSyncImmediateButton);
    XK_PROPERTY(i, M, floatingTextButton);
    XK_PROPERTY(i, M, performanceTestButton);
    XK_PROPERTY(i, M, switchUserButton);
    XK_PROPERTY(i, M, playerImmediateSyncButton);
    XK_PROPERTY(i, M, memoryWarningButton);
    XK_PROPERTY(i, M, subscribeButton);
    XK_PROPERTY(i, M, testLocalizationButton);
    XK_PROPERTY(i, M, custom0Button);
    XK_PROPERTY(i, M, custom1Button);
    i.addMethod("didTapStartGameButton:", platform::bindMethod(&M::didTapStartGameButton));
    i.addMethod("didTapResetGameButton:", platform::bindMethod(&M::didTapResetGameButton));
    i.addMethod("didTapBuildInfoButton:", platform::bindMethod(&M::didTapBuildInfoButton));
    i.addMethod("didTapEsablishButton:", platform::bindMethod(&M::didTapEsablishButton));
    i.addMethod("didTapAbandonOutpostButton:", platform::bindMethod(&M::didTapAbandonOutpostButton));
    i.addMethod("didTapCaptureInProgressButton:", platform::bindMethod(&M::didTapCaptureInProgressButton));
    i.addMethod("didTapAdminToolButton:", platform::bindMethod(&M::didTapAdminToolButton));
    i.addMethod("didTapSuperSizeMeButton:", platform::bindMethod(&M::didTapSuperSizeMeButton));
    i.addMethod("didTapUpgradeBuildingButton:", platform::bindMethod(&M::didTapUpgradeBuildingButton));
    i.addMethod("didTapDemolishBuildingButton:", platform::bindMethod(&M::didTapDemolishBuildingButton));
    i.addMethod("didTapClearPopupCooldownsButton:", platform::bindMethod(&M::didTapClearPopupCooldownsButton));
    i.addMethod("didTapStartBattleButton:", platform::bindMethod(&M::didTapStartBattleButton));
    i.addMethod("didTapStartWDBattleButton:", platform::bindMethod(&M::didTapStartWDBattleButton));
    i.addMethod("didTapPlayerSyncButton:", platform::bindMethod(&M::didTapPlayerSyncButton));
    i.addMethod("didTapMapSyncButton:", platform::bindMethod(&M::didTapMapSyncButton));
    i.addMethod("didTapPlayerSyncImmediateButton:", platform::bindMethod(&M::didTapPlayerSyncImmediateButton));
    i.addMethod("didTapMapSyncImmediateButton:", platform::bindMethod(&M::didTapMapSyncImmediateButton));
    i.addMethod("didTapSubscribeButton:", platform::bindMethod(&M::didTapSubscribeButton));
    i.addMethod("didTapTestLocalizationButton:", platform::bindMethod(&M::didTapTestLocalizationButton));
    i.addMethod("didTapPerformanceTestButton:", platform::bindMethod(&M::didTapPerformanceTestButton));
    i.addMethod("didTapSwitchUserButton:", platform::bindMethod(&M::didTapSwitchUserButton));
    i.addMethod("didTapHudStackTraceButton:", platform::bindMethod(&M::didTapHudStackTraceButton));
    i.addMethod("didTapLoadGameButton:", platform::bindMethod(&M::didTapLoadGameButton));
    i.addMethod("didTapCustom0Button:", platform::bindMethod(&M::didTapCustom0Button));
    i.addMethod("didTapToggleOverlayButton:", platform::bindMethod(&M::didTapToggleOverlayButton));
    i.addMethod("didTapMemoryWarningButton:", platform::bindMethod(&M::didTapMemoryWarningButton));
    i.addMethod("didTapCustom1Button:", platform::bindMethod(&M::didTapCustom1Button));
    qvAddCloneMethod<M>(i);
}

void describeAdminTool(platform::ClassInfo& i) { qvAddCloneMethod<QVAdminToolMenu>(i); }

void describeSwitchUser(platform::ClassInfo& i) {
    using M = QVDebugSwitchUserMenu;
    XK_PROPERTY(i, M, defaultUserButton);
    XK_PROPERTY(i, M, customUserButton);
    XK_PROPERTY(i, M, infoLabel);
    XK_PROPERTY(i, M, buttonGridCols);
    XK_PROPERTY(i, M, buttonGridRows);
    i.addProperty(xk::wrappedProperty("buttonGridOrigin", &M::buttonGridOrigin));
    i.addProperty(xk::wrappedProperty("buttonGridSpacing", &M::buttonGridSpacing));
    // Written by hand because this handler needs its sender: the buttons of the grid share it, and
    // the sender's tag says which user was tapped. A call without arguments passes an empty value,
    // which didTapUserButton ignores.
    i.addMethod("didTapUserButton:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->didTapUserButton(a.empty() ? Value() : a[0]);
        return {};
    });
    i.addMethod("didTapDefaultUserButton:", platform::bindMethod(&M::didTapDefaultUserButton));
    i.addMethod("didTapCustomUserButton:", platform::bindMethod(&M::didTapCustomUserButton));
    qvAddCloneMethod<M>(i);
}

void describeBuildInfo(platform::ClassInfo& i) {
    using M = QVBuildInfoPopup;
    XK_PROPERTY(i, M, clientVersionLabel);
    XK_PROPERTY(i, M, gameDataVersionLabel);
    XK_PROPERTY(i, M, buildInfoLabel);
    qvAddCloneMethod<M>(i);
}

}  // namespace

// Moves its arguments into shared storage and returns once the first request is on its way.
// Callers must do their follow-up work in done, not after this call; with an empty list done runs
// before the call returns.
void qvdebug::sendAdminRequests(std::vector<AdminRequest> requests, std::function<void(const AdminRequest&)> sending, std::function<void()> done) {
    sendNext(std::make_shared<std::vector<AdminRequest>>(std::move(requests)), 0,
             std::make_shared<std::function<void(const AdminRequest&)>>(std::move(sending)), std::make_shared<std::function<void()>>(std::move(done)));
}

// Numbers the grid column by column from 1. With 5 rows the first column holds 1 to 5, and column
// 2, row 3 is 1 + 10 + 3 = 14. Numbers stay unique as long as row is below rows.
std::int32_t qvdebug::userButtonNumber(std::int32_t column, std::int32_t row, std::int32_t rows) { return 1 + column * rows + row; }

PLATFORM_CLASS_IMPL_WITH(QVDebugMenu, XKDialog, describeDebugMenu)
PLATFORM_CLASS_IMPL_WITH(QVAdminToolMenu, XKDialog, describeAdminTool)
PLATFORM_CLASS_IMPL_WITH(QVDebugSwitchUserMenu, XKDialog, describeSwitchUser)
PLATFORM_CLASS_IMPL_WITH(QVBuildInfoPopup, XKDialog, describeBuildInfo)

// --- the debug menu -------------------------------------------------------------------------------

void QVDebugMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const auto& label : {playerIdLabel, serverUrlLabel, tileInfoLabel, buildingInfoLabel, outpostInfoLabel, superSizeMeLabel})
        qvAdoptOutlet(*this, label);
    for (const auto& button :
         {startGameButton, resetGameButton, buildInfoButton, establishOutpostButton, abandonOutpostButton, captureInProgressButton,
          adminToolButton, superSizeMeButton, upgradeBuildingButton, demolishBuildingButton, clearPopupCooldownsButton, destroyBuildingButton,
          startBattleButton, startWDBattleButton, toggleOverlayButton, hudStackTraceButton, playerSyncButton, mapSyncButton,
          mapSyncImmediateButton, floatingTextButton, performanceTestButton, switchUserButton, playerImmediateSyncButton, memoryWarningButton,
          subscribeButton, testLocalizationButton, custom0Button, custom1Button})
        qvAdoptOutlet(*this, button);

    // The selection is taken here and kept in members, so selecting another tile while the menu is
    // open does not change what the buttons act on. Without a world or a selected tile, building
    // and town are null too.
    if (auto world = QVIsoWorld::onStage()) tile = world->selectedTile();
    building = tile ? tile->building() : nullptr;
    town = tile ? tile->town() : nullptr;

    const std::string id = playerId();
    platform::logInfo("playerids: %s", id.c_str());
    // No analytics client runs here: its anonymous id is empty.
    setLabel(playerIdLabel, "PLAYER ID: " + id + "  K-INVITE ID: ");
    setLabel(serverUrlLabel, XKServerConfig::sharedInstance().baseServerURL().value_or(""));
    setLabel(tileInfoLabel, "");
    setLabel(buildingInfoLabel, "");
    setLabel(outpostInfoLabel, "");
    setLabel(superSizeMeLabel, "");
    // This label is the progress text for the super-size requests. It is taken out of the menu
    // here and put on the blocking overlay while they run.
    if (superSizeMeLabel) superSizeMeLabel->removeFromSuperview();
    // The buttons that need a target start disabled and are switched on below by what the tile
    // holds: a building enables two of them, a town the other three. An empty tile leaves all five
    // off.
    for (const auto& b : {upgradeBuildingButton, demolishBuildingButton, establishOutpostButton, abandonOutpostButton, captureInProgressButton})
        setEnabled(b, false);
    if (tile) {
        char text[64];
        std::snprintf(text, sizeof text, "SELECTED TILE [%d,%d]", tile->hexX(), tile->hexY());
        setLabel(tileInfoLabel, text);
    }
    if (building) {
        setLabel(buildingInfoLabel, formatted("%s : %d [%d %d]", building->name(), building->buildingId(), building->hexX(), building->hexY()));
        setEnabled(upgradeBuildingButton, true);
        setEnabled(demolishBuildingButton, true);
    }
    if (town) {
        setLabel(outpostInfoLabel, formatted("%s : %d [%d %d]", town->displayName(), town->townId(), town->hexX(), town->hexY()));
        setEnabled(establishOutpostButton, true);
        setEnabled(abandonOutpostButton, true);
        setEnabled(captureInProgressButton, true);
    }
}

void QVDebugMenu::showAlert(const std::string& message) { platform::ui::AlertView::create("", message, {}, "OK")->show(); }

void QVDebugMenu::didTapStartGameButton() {
    hide();
    qvRequestGameRestart();
}

// Shows the loading scene directly, whereas the start button goes through a restart request.
void QVDebugMenu::didTapResetGameButton() {
    hide();
    if (auto game = QVGameCommon::sharedInstance()) game->showLoadingScene();
}

void QVDebugMenu::didTapBuildInfoButton() { QVBuildInfoPopup::create()->show(); }

// The button is enabled only with a town, which implies a tile, so the fallback to 0, 0 matters
// just for calls made some other way.
void QVDebugMenu::didTapEsablishButton() {
    QVConstructTownCommand::constructTownWithDelegate(nullptr, tile ? tile->hexX() : 0, tile ? tile->hexY() : 0);
    hide();
}

// A town is abandoned only when the selected building is its command center. The dialog closes
// even if nothing was done.
void QVDebugMenu::didTapAbandonOutpostButton() {
    if (building && building->isCommandCenter() && town) town->abandon();
    hide();
}

void QVDebugMenu::didTapCaptureInProgressButton() {
    if (town) QVCaptureInProgressMenu::initWithTown(town)->show();
}

void QVDebugMenu::didTapAdminToolButton() { QVAdminToolMenu::create()->show(); }

void QVDebugMenu::didTapSuperSizeMeButton() {
    // One chain at a time: further taps are ignored until the done callback clears the flag.
    if (superSizing_) return;
    superSizing_ = true;
    auto overlay = QVBlockingViewController::blockingViewController();
    if (overlay) {
        overlay->block();
        // The label moves to the overlay's view, so the progress shows there while the menu is
        // blocked.
        if (superSizeMeLabel) overlay->view()->addSubview(superSizeMeLabel);
    }
    // The callbacks hold the menu weakly, so a closed menu is not kept alive by the chain. The
    // label and overlay are held strongly, because they have to be cleaned up whether or not the
    // menu still exists.
    std::weak_ptr<QVDebugMenu> weak = sharedAs<QVDebugMenu>();
    auto label = superSizeMeLabel;
    qvdebug::sendAdminRequests(
        qvdebug::superSizeRequests(playerId(), playerName(), QVUserInfo::userId()),
        [label](const qvdebug::AdminRequest& request) { setLabel(label, qvdebug::requestLabelText(request)); },
        [weak, label, overlay] {
            // Runs after the last answer, so this sync can bring in what the whole chain changed
            // on the server.
            syncPlayerNow();
            setLabel(label, "");
            if (label) label->removeFromSuperview();
            // Kept outside the check on the menu: if the menu is gone, the overlay must still be
            // released.
            if (overlay) overlay->unblock();
            if (auto self = weak.lock()) self->superSizing_ = false;
        });
}

void QVDebugMenu::didTapUpgradeBuildingButton() {
    if (building) building->upgradeWithDelegate(nullptr);
    hide();
}

// Like the upgrade, started without a delegate, so no result comes back to this menu, and it
// closes at once.
void QVDebugMenu::didTapDemolishBuildingButton() {
    if (building) building->demolishWithDelegate(nullptr);
    hide();
}

void QVDebugMenu::didTapClearPopupCooldownsButton() { QVPopupManager::clearAllCooldowns(); }

// Plays the built-in test report: the scene receives it in a dictionary under "report". Without a
// game or a report the menu still closes, but the scene stays.
void QVDebugMenu::didTapStartBattleButton() {
    hide();
    auto game = QVGameCommon::sharedInstance();
    auto report = QVBattleReport::jsonTestResult();
    if (game && report) game->switchScene(QVSceneClass::of<QVBattleScene>(), Value(platform::Dictionary{{"report", Value(report)}}));
}

void QVDebugMenu::didTapStartWDBattleButton() {
    // Closes all open dialogs, not just this one, before the scene changes.
    XKDialogManager::sharedDialogManager()->dismissAllDialogs();
    auto game = QVGameCommon::sharedInstance();
    auto report = QVWDBattleReport::jsonTestResultWorldDominationPlayer();
    if (game && report)
        game->switchScene(QVSceneClass::of<QVWorldDominationScene>(),
                          Value(platform::Dictionary{{"report", Value(std::static_pointer_cast<platform::Object>(report))},
                                                     {"runFakeSimulation", Value(true)}}));
}

// The delayed syncs run free functions that look up the session when the timer fires. They hold no
// pointer to the menu, so it can be closed in the meantime.
void QVDebugMenu::didTapPlayerSyncButton() { platform::MainLoop::main().after(kDelayedSyncSeconds, syncPlayerNow); }
void QVDebugMenu::didTapMapSyncButton() { platform::MainLoop::main().after(kDelayedSyncSeconds, syncMapNow); }
void QVDebugMenu::didTapPlayerSyncImmediateButton() { syncPlayerNow(); }
void QVDebugMenu::didTapMapSyncImmediateButton() { syncMapNow(); }

void QVDebugMenu::didTapSubscribeButton() {
    if (auto c = connection()) c->updateChatChannels();
}

void QVDebugMenu::didTapTestLocalizationButton() {
    auto& defaults = platform::UserDefaults::standard();
    defaults.setString("test_localization", "yes");
    // Written out now, because the setting is meant for the next start of the app.
    defaults.synchronize();
    showAlert("Restart the app to test localization.");
}

void QVDebugMenu::didTapPerformanceTestButton() {
    // The performance scene reads and clears the flag at the next start.
    QVProfileScene::startPerformanceTestOnNextStartup();
    showAlert("Restart the app to start the performance test.");
}

void QVDebugMenu::didTapSwitchUserButton() { QVDebugSwitchUserMenu::create()->show(); }

// Opens a mail with the HUD stack's trace as its text, empty if there is no stack. The menu is the
// mail's delegate, so mailComposeControllerDidFinish ends what starts here.
void QVDebugMenu::didTapHudStackTraceButton() {
    auto stack = QVHUDStack::sharedInstance();
    auto mail = RGEmailViewController::create();
    mail_ = mail;
    mail->showEmailView("HUD Stack Trace", stack ? stack->stackTrace() : std::string(), kStackTraceRecipient,
                        std::static_pointer_cast<platform::ui::MailComposeViewControllerDelegate>(sharedAs<QVDebugMenu>()));
}

// The composer is dismissed and released for every result, but the thank-you message appears only
// when the mail was sent.
void QVDebugMenu::mailComposeControllerDidFinish(platform::ui::MailComposeViewController& controller, platform::ui::MailComposeResult result,
                                                 const std::optional<platform::Error>&) {
    controller.dismissModally(true);
    mail_.reset();
    if (result == platform::ui::MailComposeResult::Sent) showAlert("Our support team has been notified of the issue. Thank you!");
}

// The menu is its own delegate here, and both outcomes are just logged.
void QVDebugMenu::didTapLoadGameButton() { QVLoadGameCommand::loadGameWithDelegate(sharedAs<QVDebugMenu>()); }
void QVDebugMenu::serviceDidFinishLoadGameWithResult(const Value&) { platform::logInfo("Login success!"); }
void QVDebugMenu::serviceDidFinishLoadGameWithError(const std::string&) { platform::logInfo("Login error!"); }

void QVDebugMenu::didTapCustom0Button() { QVEmitterManager::sharedInstance().startEmitterWithName("Test", SPPoint{0, 0}); }

// Runs the test battle without a scene and logs it: the starting units, then for each turn its
// attacks, their damage and the units afterwards.
void QVDebugMenu::printTestBattle() {
    auto battle = QVBattle::create(QVBattleReport::jsonTestResult());
    // A battle that cannot be created or does not run logs nothing.
    if (!battle || !battle->run()) return;
    const auto printSnapshot = [](const QVBattleSnapshot* snapshot) {
        platform::logInfo("Battle snapshot");
        if (!snapshot) return;
        // Side 0 is the attacker and 1 the defender. Each pass filters the same list, so the units
        // are grouped by side whatever their order in the snapshot.
        for (int side = 0; side < 2; ++side) {
            platform::logInfo(side == 0 ? "Attacker units:" : "Defender units:");
            for (const auto& unit : snapshot->unitSnapshots())
                if (unit.side == side)
                    platform::logInfo("Units %d x%d position %f isAlive %d", unit.unitId, unit.unitsLeft(), unit.position, unit.isAlive() ? 1 : 0);
        }
    };
    printSnapshot(battle->initialSnapshot().get());
    for (const auto& turn : battle->turns()) {
        for (const auto& action : turn.battleActions) {
            platform::logInfo("Attack action with unit id %d", action.unitId);
            for (const auto& target : action.attackTargets) platform::logInfo("    Did %f damage to unit id %d", target.damage, target.unitId);
        }
        platform::logInfo("End of attack phase");
        printSnapshot(turn.battleSnapshotAfter.get());
    }
}

// --- the admin web page ---------------------------------------------------------------------------

std::string QVAdminToolMenu::adminToolAddress(const std::string& baseAddress, const std::string& playerId) {
    // The id is encoded because it is a path segment: a slash inside it becomes "%2F" and cannot
    // split the path.
    return baseAddress + "/index.php/admin/player/" + qvdebug::formValue(playerId);
}

void QVAdminToolMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const platform::Rect b = view()->bounds();
    // Sized in fractions of the dialog: in a view of 400 by 300 the page sits at 20, 45 and
    // measures 360 by 240, which leaves the top 15 percent free for the dialog's own controls.
    webView = platform::ui::WebView::create({b.width * 0.05, b.height * 0.15, b.width * 0.9, b.height * 0.8});
    webView->setBackgroundColor(platform::Color{0, 0, 0, 1});
    webView->setOpaque(false);
    // Set before loadRequest below, so the start of the first load is reported and the loading
    // view appears.
    webView->setDelegate(std::static_pointer_cast<platform::ui::WebViewDelegate>(sharedAs<QVAdminToolMenu>()));
    view()->addSubview(webView);
    const std::string address = adminToolAddress(XKServerConfig::sharedInstance().baseServerURL().value_or(""), playerId());
    platform::logInfo("\n\nAdmin Tool URL : %s\n%s %s\n\n", address.c_str(), playerId().c_str(), QVUserInfo::userId().c_str());
    webView->loadRequest(address);
}

// The page may have changed the player on the server, so closing it triggers a sync.
void QVAdminToolMenu::hide() {
    XKDialog::hide();
    syncPlayerNow();
}

void QVAdminToolMenu::webViewDidStartLoad(platform::ui::WebView& page) {
    if (loadingView) return;
    loadingView = XKLoadingView::create();
    // The page's frame is in its parent's coordinates, so the loading view is added to that
    // parent, where the same frame covers the page exactly.
    loadingView->setFrame(page.frame());
    if (auto parent = page.superview()) parent->addSubview(loadingView);
    loadingView->setHidden(false);
}

void QVAdminToolMenu::webViewDidFinishLoad(platform::ui::WebView&) {
    if (loadingView) loadingView->setHidden(true);
}

// A failed load has to hide the loading view too, or it would stay over the page.
void QVAdminToolMenu::webViewDidFailLoadWithError(platform::ui::WebView&, const platform::Error& error) {
    platform::logInfo("QVAdminToolMenu: the page did not load: %s", error.localizedDescription().c_str());
    if (loadingView) loadingView->setHidden(true);
}

// --- the user switcher ----------------------------------------------------------------------------

namespace {
// An absent entry and one that is not a string both mean no override, which the switcher shows as
// the default user.
std::optional<std::string> currentOverride() {
    const auto stored = platform::UserDefaults::standard().objectForKey("override_udid");
    if (!stored || !stored->isString()) return std::nullopt;
    return stored->string();
}
}  // namespace

void QVDebugSwitchUserMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // The casts give the three outlets one common type, which the braced list needs in order to be
    // looped over.
    for (const auto& v : {std::static_pointer_cast<platform::ui::View>(defaultUserButton), std::static_pointer_cast<platform::ui::View>(customUserButton),
                          std::static_pointer_cast<platform::ui::View>(infoLabel)})
        qvAdoptOutlet(*this, v);
}

// Before the device's rescaling, so the grid is scaled with the configured controls.
void QVDebugSwitchUserMenu::viewWillScale() { layOutUserButtons(); }

// Builds one button per user number, column by column, and marks the user in force. It can run
// again, because it first drops the grid of the previous call.
void QVDebugSwitchUserMenu::layOutUserButtons() {
    for (const auto& b : userButtons_) b->removeFromSuperview();
    userButtons_.clear();
    const auto current = currentOverride();
    // The grid's size is configured in floats: fractions are cut and negatives count as 0, so 3.7
    // columns give 3 and -1 gives an empty grid.
    const auto cols = static_cast<std::int32_t>(std::floor(std::max(0.0f, buttonGridCols)));
    const auto rows = static_cast<std::int32_t>(std::floor(std::max(0.0f, buttonGridRows)));
    const auto self = sharedAs<QVDebugSwitchUserMenu>();
    for (std::int32_t c = 0; c < cols; ++c) {
        for (std::int32_t r = 0; r < rows; ++r) {
            const std::int32_t number = qvdebug::userButtonNumber(c, r, rows);
            auto button = QVButton::create();
            const bool isCurrent = current && *current == std::to_string(number);
            button->setConfigurationName(isCurrent ? kCurrentButtonConfiguration : kButtonConfiguration);
            // The tag carries the user number to didTapUserButton, which reads it back when the
            // button is tapped.
            button->setTag(number);
            button->setTitle("User " + std::to_string(number));
            button->setName("User");
            button->setTarget(self);
            XKGraphicLocation location = buttonGridOrigin;
            // Read after the configuration has been set above, so the steps use the configured
            // size. With a width of 100 and a spacing of 10, column 2 starts 220 to the right of
            // the origin.
            const auto size = button->frame().size();
            location.offset.horizontal += static_cast<float>(c * (buttonGridSpacing.width + size.width));
            location.offset.vertical += static_cast<float>(r * (size.height + buttonGridSpacing.height));
            view()->addSubview(button);
            button->setLocation(location);
            userButtons_.push_back(button);
        }
    }
    // Marked only without an override. An override that the grid does not contain, such as 42 in a
    // grid of 10, marks no button, and the label below is then the one place that shows it.
    if (!current && defaultUserButton) defaultUserButton->setConfigurationName(kCurrentButtonConfiguration);
    if (infoLabel) infoLabel->setTitle("Your current user is : " + (current ? "User " + *current : std::string("DEFAULT USER")));
}

void QVDebugSwitchUserMenu::didTapUserButton(const Value& sender) {
    int tag = 0;
    // A sender that is not a view leaves the tag at 0. The grid's numbers start at 1, so 0 can
    // stand for no user.
    if (sender.isObject())
        if (auto v = std::dynamic_pointer_cast<platform::ui::View>(sender.object())) tag = v->tag();
    if (tag > 0) useUser(std::to_string(tag));
}

void QVDebugSwitchUserMenu::didTapDefaultUserButton() { useUser(std::nullopt); }

// Only opens the prompt. The typed id arrives in alertViewClickedButtonAtIndex, since this menu is
// the alert's delegate.
void QVDebugSwitchUserMenu::didTapCustomUserButton() {
    customAlert_ = platform::ui::AlertView::create("Type user ID", "", sharedAs<QVDebugSwitchUserMenu>(), "", {"Done"});
    // Set before the alert is shown, so it appears with the text field that the handler reads.
    customAlert_->setAlertViewStyle(platform::ui::AlertViewStyle::PlainTextInput);
    customAlert_->show();
}

// The index is not needed: whatever button was tapped, the text decides, and an empty field keeps
// the current user.
void QVDebugSwitchUserMenu::alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int) {
    const auto field = alert.textFieldAtIndex(0);
    const std::string text = field ? field->text() : std::string();
    if (!text.empty()) useUser(text);
}

// Stores the override, or removes it for the default user, and then asks for a restart. The entry
// is removed and not blanked, because currentOverride() would take an empty string for an
// override.
void QVDebugSwitchUserMenu::useUser(const std::optional<std::string>& userId) {
    auto& defaults = platform::UserDefaults::standard();
    if (userId) defaults.setString("override_udid", *userId);
    else defaults.removeObject("override_udid");
    // Written out before the restart is requested, so the new choice is stored by the time the
    // game starts again.
    defaults.synchronize();
    qvRequestGameRestart();
}

// --- build information ----------------------------------------------------------------------------

std::string QVBuildInfoPopup::gameDataVersionText(const std::string& active, const std::optional<std::string>& desired) {
    // An asterisk marks that the server wants other data than is active: active "12" with desired
    // "13" reads "GDV: 12*". If no desired version is known there is no mark.
    return "GDV: " + active + (desired && *desired != active ? "*" : "");
}

void QVBuildInfoPopup::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const auto& label : {clientVersionLabel, gameDataVersionLabel, buildInfoLabel}) qvAdoptOutlet(*this, label);
    auto metadata = QVMetadataDelegate::sharedInstance();
    setLabel(clientVersionLabel, "Ver: " + (metadata ? metadata->clientVersion() : std::string()) + "," +
                                     (metadata ? metadata->clientBuild() : std::string()) + ",0");
    auto loader = XKGameDataLoader::sharedInstance();
    // The active data directory stands for the version here and is compared as text with the
    // version the server wants. It is empty while no loader or directory is available.
    const std::string active = loader && loader->activeDirectory() ? *loader->activeDirectory() : std::string();
    auto game = QVGameCommon::sharedInstance();
    setLabel(gameDataVersionLabel, gameDataVersionText(active, game ? game->desiredServerGameDataVersion() : std::nullopt));
    std::string commit = QVGitEmbed::latestGitCommitSHA().value_or("");
    // Keeps the first line only. Without a newline find returns npos, and substr then keeps the
    // whole text.
    setLabel(buildInfoLabel, commit.substr(0, commit.find('\n')));
}

// Adds the four dialog classes to the shared class registry. The once flag makes repeated calls
// harmless, also from several threads.
void qvRegisterDebugMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVDebugMenu::staticClassInfo(), &QVAdminToolMenu::staticClassInfo(),
                                                &QVDebugSwitchUserMenu::staticClassInfo(), &QVBuildInfoPopup::staticClassInfo()})
            r.registerClass(*info);
    });
}
