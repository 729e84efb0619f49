/*
 * Connects the lower layers to the running game. install() makes one hooks object, places it in
 * the hosts that commands and the connection manager ask, and registers callbacks for metadata,
 * watched ads and the shared utilities. The answers are looked up at the time of the call, with
 * neutral values when the player or the properties are missing. The connection alert has its own
 * path: it is remembered here, and its button press goes back to the game's connection manager.
 */
#include "game/shell/QVGameHooks.h"

#include "game/hud/QVHUDStack.h"

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVAppDelegateCommon.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/URLOpener.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVMetadataDelegate.h"

PLATFORM_CLASS_IMPL(QVGameHooks, platform::Object)

std::shared_ptr<QVGameHooks> QVGameHooks::install(const std::shared_ptr<QVGameCommon>& game) {
    auto hooks = std::make_shared<QVGameHooks>();
    // The game owns the hooks, so the link back is weak; a strong one would form a cycle and
    // neither would be freed.
    hooks->game_ = game;
    // These host slots are static, so installing hooks for a new game replaces the answers of the
    // previous one.
    QVCommandHost::presenter() = std::static_pointer_cast<QVCommandPresenter>(hooks);
    QVCommandHost::blockingOverlay() = std::static_pointer_cast<QVBlockingOverlay>(game->blockingViewController());
    QVConnectionManagerHost::game() = std::static_pointer_cast<QVConnectionManagerGame>(hooks);
    QVConnectionManagerHost::alertPresenter() = std::static_pointer_cast<QVConnectionAlertPresenter>(hooks);
    QVConnectionManagerHost::gameProperties() = std::static_pointer_cast<QVUplinkGameProperties>(hooks);

    QVMetadataHost::restartGame() = [] { QVAppDelegateCommon::restartGame(); };
    QVMetadataHost::appStoreUrlSource() = []() -> std::optional<std::string> {
        auto p = QVSharedGameProperties::sharedInstance();
        // An empty address is reported as no address, so the caller has one case to handle instead
        // of two.
        if (!p || p->appStoreUrl.empty()) return std::nullopt;
        return p->appStoreUrl;
    };

    // A watched video is credited at the server: the player's state, gold included, comes back
    // with a sync.
    QVBroadcaster::sharedInstance().addEventListener(
        [weak = std::weak_ptr<QVGameCommon>(game)](const std::shared_ptr<QVEvent>&) {
            // The broadcaster can outlive the game, so the listener holds it weakly and does
            // nothing once it is gone.
            auto g = weak.lock();
            if (g && g->connectionManager()) g->connectionManager()->syncNowWithDelegate(nullptr);
        },
        hooks, "qvMsgAdsDidFinishWatchAd");

    QVUtilsCommon::Hooks utils;
    utils.gold = [] {
        auto info = QVUserInfo::sharedInstance();
        return info ? info->hardCurrency : 0;
    };
    std::weak_ptr<QVGameHooks> weak = hooks;
    utils.alert = [weak](const std::string& title, const std::string& message, const std::string& button) {
        // The command road's one-button alert, called virtually: a qualified call would reach the
        // base's empty default and show nothing.
        if (auto h = weak.lock()) h->showAlert(title, message, button, std::function<void()>{});
    };
    utils.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogs(); };
    utils.onDismissedEverything = [] { QVHUDStack::sharedInstance()->onDismissedEverything(); };
    QVUtilsCommon::setHooks(std::move(utils));
    return hooks;
}

QVGameHooks::~QVGameHooks() {
    if (connectionAlert_) connectionAlert_->dismissWithClickedButtonIndex(-1);
}

void QVGameHooks::showErrorPopup(const std::string& reason) { QVErrorPopup::createWithErrorString(reason)->show(); }

// The alert is not remembered here, so dismissAlert() does not touch it and its button runs only
// the given callback.
void QVGameHooks::showAlert(const std::string& title, const std::string& message, const std::string& button,
                            std::function<void()> onButton) {
    auto alert = platform::ui::AlertView::create(title, message);
    alert->addButton(button, std::move(onButton));
    alert->show();
}

void QVGameHooks::openURL(const std::string& url) { platform::URLOpener::openURL(url); }

void QVGameHooks::restartGame() { QVAppDelegateCommon::restartGame(); }

// Returns 0 both without a local player and for a player without a world.
std::int32_t QVGameHooks::localPlayerWorldId() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->worldCommon() ? player->worldCommon()->worldId : 0;
}

// The guild chat channel is named after these; without them a guild post would have no channel.
bool QVGameHooks::localPlayerHasGuild() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->hasGuild();
}

std::string QVGameHooks::localPlayerGuildId() const { return QVLocalPlayerFacts::localGuildId(); }

// Only one connection alert is tracked at a time, so the earlier one is dismissed before its
// pointer is replaced. The index -1 matches no button.
void QVGameHooks::showAlert(const std::string& title, const std::string& message, const std::string& button) {
    if (connectionAlert_) connectionAlert_->dismissWithClickedButtonIndex(-1);
    connectionAlert_ = platform::ui::AlertView::create(title, message, weak_from_this(), button);
    connectionAlert_->show();
}

void QVGameHooks::dismissAlert() {
    if (!connectionAlert_) return;
    // The pointer is moved out before the dismissal. Should the dismissal call back into
    // alertViewClickedButtonAtIndex, the alert no longer matches and is not passed on as a button
    // press.
    auto alert = std::move(connectionAlert_);
    alert->dismissWithClickedButtonIndex(-1);
}

void QVGameHooks::alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) {
    // Ignores callbacks from an alert that has since been replaced or dismissed.
    if (&alert != connectionAlert_.get()) return;
    // Cleared before the press is forwarded: the connection manager may respond by showing a new
    // alert, and clearing afterwards would lose track of that one.
    connectionAlert_.reset();
    auto game = game_.lock();
    if (game && game->connectionManager()) game->connectionManager()->alertViewClickedButtonAtIndex(index);
}

namespace {
// Fetched anew on each call, so the getters below follow a change of properties. Until there are
// any, they answer 0 or false.
std::shared_ptr<const QVSharedGameProperties> props() { return QVSharedGameProperties::current(); }
}  // namespace

double QVGameHooks::clientUplinkHeartbeatTime() const { return props() ? props()->clientUplinkHeartbeatTime : 0; }
std::int32_t QVGameHooks::clientUplinkReconnectionAttempts() const { return props() ? props()->clientUplinkReconnectionAttempts : 0; }
double QVGameHooks::clientUplinkReconnectionTime() const { return props() ? props()->clientUplinkReconnectionTime : 0; }
bool QVGameHooks::clientUplinkUseExponentialBackoff() const { return props() && props()->clientUplinkUseExponentialBackoff; }
std::optional<double> QVGameHooks::playerSyncInterval() const {
    auto p = props();
    // No value, rather than 0, lets the caller tell missing properties from an interval that is
    // really zero.
    if (!p) return std::nullopt;
    return p->playerSyncInterval.as<double>();
}

// Without a player the answer is 0, the same as when no time is left, so callers cannot tell the
// two apart.
double QVGameHooks::secondsLeftForRandomTimedReward() const {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player ? player->secondsLeftForRandomTimedReward() : 0;
}
