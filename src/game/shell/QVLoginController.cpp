/*
 * Takes the player from the loading scene to a running game. A log-in reply is stored, its asset
 * and server settings are applied, and the static data it names is loaded; proceedToLoadGame then
 * activates the data, applies the stored reply and tells the delegate. Results of the data loader
 * are moved to the main loop before they are acted on. A failed data load is tried once more with
 * a fallback language, after which the game goes on with what it has. The same object also links
 * the device to a Game Center account and sends the push token after log-in.
 */
#include "game/shell/QVLoginController.h"

#include <fmt/format.h>

#include <cstdlib>
#include <string_view>
#include <vector>

#include "game/core/QVLanguageChoice.h"
#include "game/core/QVStartupTimeLogger.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVAppDelegateCommon.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKSession.h"
#include "kit/assets/XKAssetManager.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/ClassInfo.h"
#include "platform/Device.h"
#include "platform/GameCenter.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "qv/build_settings.h"
#include "services/CommandQueue.h"
#include "services/RGServerResult.h"

using platform::Dictionary;
using platform::Value;

PLATFORM_CLASS_IMPL(QVLoginController, platform::Object)

namespace {

constexpr const char* kTutorialAssetPrefix = "images/tutorial/";
constexpr const char* kFailedToConnectTitle = "Failed to connect";
constexpr const char* kFailedToConnectMessage =
    "Cannot connect to server. You must have access to the internet to use this application.";

// Start-up milestones.
void logStartupTime(const std::string& event) { QVStartupTimeLogger::sharedInstance()->logStartupTimeForEvent(event); }

// The result points into the dictionary, so it must not be used after that value is changed or
// destroyed. A missing key and a value of another type both give null.
const std::string* stringAt(const Value& dict, std::string_view key) {
    const Value* v = dict.find(key);
    return v && v->isString() ? &v->string() : nullptr;
}

// "7.0" against 6: the major numbers, as numbers.
bool systemVersionBelow(const std::string& version, int major) {
    // atoi stops at the first character that is not a digit, so "10.1" counts as 10 and is not
    // below 6, although as text it would sort before "6". A text with no leading number counts as
    // 0.
    return std::atoi(version.c_str()) < major;
}

std::string describePlayer(const platform::GameCenterLocalPlayer& p) {
    return fmt::format("<player id: {} alias: {}>", p.playerID.empty() ? "(null)" : p.playerID, p.alias.empty() ? "(null)" : p.alias);
}

}  // namespace

// One set of hooks for the whole process. A hook may be empty, so the callers here test it before
// calling.
QVLoginControllerHooks& QVLoginControllerHooks::shared() {
    static QVLoginControllerHooks hooks;
    return hooks;
}

// The alert can outlive the controller, so it is told to forget its delegate first.
QVLoginController::~QVLoginController() {
    if (alertView_) alertView_->setDelegate({});
}

// --- log-in ------------------------------------------------------------------------------------

void QVLoginController::loginWithDelegate(const std::shared_ptr<QVLoginControllerDelegate>& delegate) {
    // The delegate is held weakly and is not called until the end of proceedToLoadGame, so the
    // caller has to keep it alive until then.
    platform::logInfo("RESTARTLOG: login");
    delegate_ = delegate;
    if (auto game = QVGameCommon::sharedInstance()) game->showLoadingScene();
    QVLoadGameCommand::loadGameWithDelegate(sharedAs<QVLoginController>());
    XKSession::sharedSession().logVelmoroIdDiscrepancies();
}

// Sends the request again while keeping the delegate, the scene and the record of failed data
// loads from the first attempt.
void QVLoginController::retryLogin() { QVLoadGameCommand::loadGameWithDelegate(sharedAs<QVLoginController>()); }

// Takes the command out of the reply. If there is none, the log-in goes on with a null command,
// and proceedToLoadGame then skips applying the reply to the model.
void QVLoginController::serviceDidFinishLoadGameWithResult(const Value& result) {
    auto command = result["command"].as<std::shared_ptr<QVLoadGameCommand>>().value_or(nullptr);
    serviceDidFinishLoadGameWithResult(result, command);
}

void QVLoginController::serviceDidFinishLoadGameWithResult(const Value& result, const std::shared_ptr<QVLoadGameCommand>& command) {
    platform::logInfo("RESTARTLOG: QVLoginController: serviceDidFinishLoadGameWithResult");
    // Anything but a dictionary carries no game to load.
    if (!result.isDictionary()) {
        serviceDidFinishLoadGameWithError("NO_DATA");
        return;
    }
    // Both are kept because the static data may arrive long after this method returns, and
    // proceedToLoadGame needs them then.
    loginCommand_ = command;
    result_ = result;

    // This comes first because cerodPW and the rating check further down read the current shared
    // properties.
    if (auto properties = result["shared_game_properties"].as<std::shared_ptr<QVSharedGameProperties>>(); properties && *properties)
        QVSharedGameProperties::sharedGamePropertiesDownloaded(*properties);

    // The value is itself JSON text holding a list. A list such as [{"asset_type": "a", "md5":
    // "x"}] becomes the dictionary {"a": "x"}. An entry lacking either text is skipped, and
    // anything but a list leaves the stored sums alone.
    if (const std::string* text = stringAt(result, "asset_type_md5s")) {
        const Value list = xkDecodeJsonValue(*text, nullptr).value_or(Value());
        if (list.isArray()) {
            Dictionary md5s;
            for (const Value& entry : list.array()) {
                const std::string* type = stringAt(entry, "asset_type");
                const std::string* md5 = stringAt(entry, "md5");
                if (type && md5) md5s.set(*type, Value(*md5));
            }
            RGGameInformation::sharedInstance()->setAssetTypeMd5s(std::move(md5s));
        }
    }

    XKServerConfig& config = XKServerConfig::sharedInstance();
    const std::string* cdnText = stringAt(result, "cdn_url");
    // Without a CDN address in the reply, assets come from the base server address, or from an
    // empty one if that is unset too.
    const std::string cdn = cdnText ? *cdnText : config.baseServerURL().value_or("");
    auto assets = XKAssetManager::defaultAssetManager();
    assets->setOverrideAssetMapPath("asset_index/default_full.json");
    config.updateBaseCDNURL(cdn);
    const std::string* indexMd5 = stringAt(result, "asset_index_md5");
    // A missing sum is passed on as nullopt rather than skipped, so that one from an earlier
    // log-in is not carried over.
    assets->setAssetIndexMd5(indexMd5 ? std::optional<std::string>(*indexMd5) : std::nullopt);
    assets->setBaseCDNUrl(cdn);

    const std::string* version = stringAt(result, "static_data_to_load");
    const std::string baseURL = config.baseStaticDataURL().value_or("");
    // There are three ways on from here. With no version text the game proceeds on the data it
    // has, with a warning if the value is present but of another type. After an earlier failed
    // data load it proceeds without trying again. Otherwise it loads the named version, and
    // proceeding waits for the loader's callbacks.
    if (!version) {
        if (const Value* v = result.find("static_data_to_load"); v && !v->isNull())
            platform::logWarning("static_data_to_load is not a text; going on with the data in use");
        proceedToLoadGame();
    } else if (numRetryLogins_ > 0) {
        proceedToLoadGame();
    } else {
        auto loader = XKGameDataLoader::sharedInstance();
        const auto& using_ = loader->usingDirectory();
        // The comparison picks the milestone's name and nothing else. The loader is asked for the
        // version even when that directory is already in use.
        const char* milestone = using_ && *using_ == *version ? "data_download_up_to_date" : "data_download_started";
        logStartupTime(milestone);
        XKLogger::logMessage(fmt::format("{}: \"{}\", \"{}\"", milestone, baseURL, *version), "GAME_DATA_LOAD");
        const std::string* offered = stringAt(result, "available_languages");
        const std::string locale = bestFitLanguageAndCountryCodeFromAvailableLanguages(offered ? *offered : std::string());
        ServiceManager::setLocale(locale);
        if (auto game = QVGameCommon::sharedInstance()) game->setDesiredServerGameDataVersion(*version);
        loadStaticData(*version, baseURL, locale);
    }

    // Covers a token that came before log-in, when the setter could only store it. The weak
    // pointer lets the posted call lapse if the controller is gone by then.
    if (remoteNotificationToken_) {
        std::weak_ptr<QVLoginController> weak = sharedAs<QVLoginController>();
        platform::MainLoop::main().post([weak] {
            if (auto self = weak.lock()) self->sendRemoteNotificationTokenToServer();
        });
    }

    // Static, so a second log-in in the same process does not report the launch again. While the
    // property is off the flag stays down, and a later log-in can still report it.
    static bool appRatingTold = false;
    if (!appRatingTold && QVSharedGameProperties::current()->enableAppirater) {
        appRatingTold = true;
        if (auto& hook = QVLoginControllerHooks::shared().appRatingAppLaunched) hook(true, config.appStoreId().value_or(""));
    }

    if (auto& hook = QVLoginControllerHooks::shared().initializeAdsManager) hook();

    // This is set even while static data is still loading, so a push token arriving from now on is
    // sent directly. proceedToLoadGame sets the same flags itself, because two of the branches
    // above call it before this line is reached.
    loggedIn_ = true;
    logStartupTime("login_success");
    XKLogger::logMessage("login_success", "GAME_START");
    RGGameInformation::sharedInstance()->setIsStartupComplete(true);
}

// Used for both the first attempt and the fallback, which differ in the localization. The loader
// gets a weak reference to this object and answers through loadFinished or loadFailedWithError.
void QVLoginController::loadStaticData(const std::string& version, const std::string& baseURL, const std::string& localization) {
    std::weak_ptr<XKGameDataLoaderDelegate> self = sharedAs<QVLoginController>();
    XKGameDataLoader::sharedInstance()->load(version, baseURL, self, true, localization, cerodPW());
}

// Serves both a reply that is not a dictionary and game data that could not be set up. The message
// goes to the log, while the player sees the fixed connection text.
void QVLoginController::serviceDidFinishLoadGameWithError(const std::string& message) {
    platform::logInfo("RESTARTLOG: QVLoginController: serviceDidFinishLoadGameWithError");
    XKLogger::logMessage("ERROR: Startup failure - " + message, "STARTUP_FAILURE");
    // When the command queue already shows its own game-down or outdated-version alert, a second
    // one is not put on top of it.
    if (auto queue = ServiceManager::sharedInstance()->commandQueue())
        if (queue->displayingGameDownAlertView() || queue->displayingApiOutdatedAlertView()) return;
    // An earlier alert may still be on screen. Cut off from its delegate, it can no longer start a
    // retry of its own.
    if (alertView_) alertView_->setDelegate({});
    alertView_ = platform::ui::AlertView::create(kFailedToConnectTitle, kFailedToConnectMessage, weak_from_this(), "Retry");
    alertView_->show();
}

void QVLoginController::alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int buttonIndex) {
    // Button 0 is "Retry". Taps from any alert but the current one are ignored, and clearing the
    // pointer below means the same alert cannot start two log-ins.
    if (&alert != alertView_.get() || buttonIndex != 0) return;
    alertView_.reset();
    retryLogin();
}

// --- static data -------------------------------------------------------------------------------

void QVLoginController::loadFinished() {
    // Does nothing but hand over to the main loop. If the controller is destroyed before the
    // posted call runs, the call is dropped.
    std::weak_ptr<QVLoginController> weak = sharedAs<QVLoginController>();
    platform::MainLoop::main().post([weak] {
        if (auto self = weak.lock()) self->loadFinishedMainThread();
    });
}

void QVLoginController::loadFailedWithError(const platform::Error& error) {
    std::weak_ptr<QVLoginController> weak = sharedAs<QVLoginController>();
    // The error is captured by value, because the reference may no longer be valid when the posted
    // call runs.
    platform::MainLoop::main().post([weak, error] {
        if (auto self = weak.lock()) self->loadFailedMainThreadWithError(error);
    });
}

// The new data is not activated here. The tutorial assets are brought up to date first, and both
// ways out of the index callback end in proceedLater.
void QVLoginController::loadFinishedMainThread() {
    platform::logInfo("RESTARTLOG: QVLoginController: loadFinished");
    logStartupTime("data_download_succeeded");
    XKLogger::logMessage("data_download_succeeded", "GAME_DATA_LOAD");
    std::weak_ptr<QVLoginController> weak = sharedAs<QVLoginController>();
    auto proceedLater = [weak] {
        platform::MainLoop::main().post([weak] {
            if (auto self = weak.lock()) self->proceedToLoadGame();
        });
    };
    auto assets = XKAssetManager::defaultAssetManager();
    // The callback is handed to the manager itself, so it holds the manager weakly to avoid
    // keeping it alive.
    std::weak_ptr<XKAssetManager> weakAssets = assets;
    assets->getAssetMap([weakAssets, proceedLater](const std::shared_ptr<XKAssetMap>& map) {
        auto manager = weakAssets.lock();
        // Without an index there is nothing to bring up to date; waiting would leave the
        // loading scene up for good.
        if (!map || !manager) {
            platform::logWarning("no asset index: the tutorial assets are not brought up to date");
            proceedLater();
            return;
        }
        logStartupTime("asset_index_downloaded");
        // Keeps the paths that begin with the tutorial prefix: "images/tutorial/a.png" is taken
        // and "images/map/a.png" is not. If none match, the update is still called with an empty
        // list.
        std::vector<std::string> paths;
        for (const std::string& path : map->allPathsInAssetIndex())
            if (path.rfind(kTutorialAssetPrefix, 0) == 0) paths.push_back(path);
        // The two lists given to the completion callback are not looked at, so the game goes on
        // whatever they contain. The last callback ignores progress.
        manager->updateAssetsForPaths(
            paths,
            [proceedLater](const std::vector<std::string>&, const std::vector<std::string>&) {
                logStartupTime("all_assets_downloaded");
                proceedLater();
            },
            [](const std::string&, std::size_t, std::size_t) {});
    });
}

void QVLoginController::loadFailedMainThreadWithError(const platform::Error& error) {
    // Counts failed data loads, not log-ins. The first failure makes it 1 and starts the fallback
    // load; if that fails too it becomes 2 and the game proceeds after a delay. From the first
    // failure on, a new log-in reply goes straight to proceedToLoadGame.
    ++numRetryLogins_;
    XKLogger::logMessage("data_download_failed: " + error.debugDescription(), "GAME_DATA_LOAD");
    if (!triedFallback_) {
        // Set before the load starts, so that a failure of the fallback takes the delayed path
        // below rather than loading again.
        triedFallback_ = true;
        const std::string* version = stringAt(result_, "static_data_to_load");
        loadStaticData(version ? *version : std::string(), XKServerConfig::sharedInstance().baseStaticDataURL().value_or(""),
                       kFallbackLocalization);
        return;
    }
    std::weak_ptr<QVLoginController> weak = sharedAs<QVLoginController>();
    platform::MainLoop::main().after(kProceedDelayAfterFailedData, [weak] {
        if (auto self = weak.lock()) self->proceedToLoadGame();
    });
}

// The last step of every successful path through log-in. The order is fixed: data is activated and
// started, then the reply is applied to the model, then the delegate takes over.
void QVLoginController::proceedToLoadGame() {
    platform::logInfo("RESTARTLOG: QVLoginController: proceedToLoadGame");
    auto loader = XKGameDataLoader::sharedInstance();
    loader->activateCurrentGameData();
    // Without the bundle's data (its copy failed: a full disk) the game would run with no
    // buildings, units or texts: the player is told and may retry, as when the log-in fails.
    if (!loader->start() && loader->bundleCopyFailed() && !loader->gameDataDatabaseQueue()) {
        // Reached when the start failed, the bundle's copy failed and there is no database queue,
        // all three together. If a queue exists, the game goes on in spite of the failed start.
        platform::logError("the game data could not be set up: the bundle's copy failed");
        // Returning here leaves the reply unapplied and the delegate uncalled. A retry begins
        // again with a fresh load-game request.
        serviceDidFinishLoadGameWithError("the game data could not be copied");
        return;
    }
    // The two broadcasts bracket the model update: listeners to the first find the data ready but
    // the reply not yet applied, and listeners to the second run after it.
    QVUtilsCommon::quickBroadcast("qvMsgDataInitiallyDownloaded");
    if (loginCommand_) loginCommand_->sendSuccessResultWithDictionary(result_);
    else platform::logWarning("no load-game command: the reply is not applied to the model");
    QVUtilsCommon::quickBroadcast("qvMsgPostLogin");
    // The reply is marked as applied only if there was a command to apply it. Player sync and the
    // start log entry are switched on either way.
    if (auto game = QVGameCommon::sharedInstance()) {
        if (loginCommand_) game->setLoadGameReplyApplied();
        game->enablePlayerSync();
        game->setLogGameStartOnNextUpdate(true);
    }
    // The game object starts the connection manager when told; the manager refuses to start
    // before start-up is complete, so both flags are up before the hand-off.
    loggedIn_ = true;
    RGGameInformation::sharedInstance()->setIsStartupComplete(true);
    // If the delegate has been destroyed in the meantime, the hand-over is silently skipped.
    if (auto delegate = delegate_.lock()) delegate->loginControllerDoneWithLoadGameResult(result_);
}

// The presenter is held weakly and may be missing, in which case the text goes to the log instead.
void QVLoginController::showError(const std::string& error) {
    if (auto presenter = QVCommandHost::presenter().lock()) presenter->showErrorPopup(error);
    else platform::logWarning("error popup not shown: %s", error.c_str());
}

// --- class operations --------------------------------------------------------------------------

std::string QVLoginController::bestFitLanguageAndCountryCodeFromAvailableLanguages(const std::string& availableLanguages) {
    return qvBestFitLanguage(availableLanguages);
}

// The loader is given a passphrase when the shared property is on, and nullopt when it is off. The
// property is read at each load, so the fallback load uses the value current at that time.
std::optional<std::string> QVLoginController::cerodPW() {
    if (QVSharedGameProperties::current()->enableCerod) return std::string(qv::build::kGameDataPassphrase);
    return std::nullopt;
}

// Replaces every "qv/" in the server address with the world's tag: for world 12, "a/qv/b" becomes
// "a/world12/b". An address without "qv/" is written back unchanged, and with no address set
// nothing happens.
void QVLoginController::updateServerUrlForWorldId(std::int32_t worldId) {
    XKServerConfig& config = XKServerConfig::sharedInstance();
    auto url = config.baseServerURL();
    if (!url) return;
    const std::string tag = fmt::format("world{}/", worldId);
    std::string out;
    for (std::size_t pos = 0;;) {
        const std::size_t hit = url->find("qv/", pos);
        if (hit == std::string::npos) {
            out.append(*url, pos, std::string::npos);
            break;
        }
        // Copies the text before the match, then the tag. The search resumes 3 characters further
        // on, the length of "qv/", and runs over the old address, so the inserted tag is not
        // searched.
        out.append(*url, pos, hit - pos).append(tag);
        pos = hit + 3;
    }
    config.updateBaseServerURL(out);
}

// --- game centre -------------------------------------------------------------------------------

void QVLoginController::authenticateToGameCenter() {
    auto& center = platform::GameCenter::shared();
    platform::logInfo("----------------------------------------");
    platform::logInfo("authenticateToGameCenter");
    platform::logInfo("Local Player : %s", describePlayer(center.localPlayer()).c_str());
    platform::logInfo("----------------------------------------");
    std::weak_ptr<QVLoginController> weak = sharedAs<QVLoginController>();
    // The system version decides which of two log-in calls is used. Both end in checkLocalPlayer,
    // but the newer one may first hand over a dialog to show.
    if (systemVersionBelow(platform::Device::current().systemVersion(), 6)) {
        platform::logInfo("ios 5.x and below");
        center.authenticateWithCompletionHandler([weak](std::optional<platform::Error> error) {
            platform::logInfo("authenticateWithCompletionHandler (%s)", error ? error->debugDescription().c_str() : "no error");
            // Runs with or without an error, since checkLocalPlayer looks at the player's own
            // authenticated flag.
            if (auto self = weak.lock()) self->checkLocalPlayer();
        });
        return;
    }
    platform::logInfo("ios 6.0 and above");
    center.setAuthenticateHandler([weak](std::shared_ptr<platform::Object> viewController, std::optional<platform::Error> error) {
        platform::logInfo("setAuthenticateHandler (%s)", error ? error->debugDescription().c_str() : "no error");
        auto self = weak.lock();
        if (!self) return;
        // A controller without an error means that the player still has to sign in. In the other
        // cases there is nothing to show and the player's state is checked at once.
        if (error || !viewController) self->checkLocalPlayer();
        else self->showAuthenticationDialogWhenReasonable(viewController);
    });
}

// The object has to be a view itself to be shown. If it is not, or if there is no key window,
// nothing happens.
void QVLoginController::showAuthenticationDialogWhenReasonable(const std::shared_ptr<platform::Object>& viewController) {
    auto view = std::dynamic_pointer_cast<platform::ui::View>(viewController);
    auto window = platform::ui::Window::keyWindow();
    if (view && window) window->addSubview(view);
}

// For an authenticated player, asks the server how this session's user and the Game Center id are
// linked. The answer comes back to serviceDidFinishCheckLinkDeviceToAccount.
void QVLoginController::checkLocalPlayer() {
    auto& center = platform::GameCenter::shared();
    const auto& player = center.localPlayer();
    platform::logInfo("checkLocalPlayer (%s): %s", describePlayer(player).c_str(), player.authenticated ? "authenticated" : "NOT authenticated");
    if (player.authenticated) {
        QVCheckLinkDeviceToAccountCommand::checkLinkDeviceToAccountWithDelegate(sharedAs<QVLoginController>(), XKSession::sharedSession().velmoroUuid(),
                                                                                "game_center", player.playerID);
    } else {
        center.showNotificationBanner("Korvane", "You are NOT authenticated!");
    }
}

// Turns the server's answer into a dialog type: 0 when no link was found, 1 when another account
// is logged in, 2 when the user has no secondary id. Two known answers need no dialog and return
// quietly, and an unknown one is logged.
void QVLoginController::serviceDidFinishCheckLinkDeviceToAccount(const Value& reply) {
    const std::string* found = stringAt(reply, "result");
    const std::string result = found ? *found : std::string();
    std::optional<std::int32_t> alertType;
    if (result == "NO_RECORD_FOUND_IN_DEVICE_INFO_TABLE" || result == "USER_NOT_LINKED_TO_THE_GIVEN_SECONDARY_ID") alertType = 0;
    else if (result == "LOGGED_INTO_A_DIFFERENT_SERVICE_ACCOUNT") alertType = 1;
    else if (result == "NO_SECONDARY_ID_SET_FOR_CURRENT_USER") alertType = 2;
    else if (result == "ACCOUNT_OWNED_BY_PLAYER" || result == "LINK_WILL_OVERWRITE_SECONDARY_ID") return;
    if (!alertType) {
        // An answer that is not text has no string to print, so its debug description is logged.
        platform::logInfo("Unknown result : %s", found ? found->c_str() : reply["result"].debugDescription().c_str());
        return;
    }
    const std::string alias = platform::GameCenter::shared().localPlayer().alias;
    if (auto& show = QVLoginControllerHooks::shared().showGameCenterAlertDialog)
        show(sharedAs<QVLoginController>(), *alertType, alias);
    else
        platform::logWarning("link dialog %d not shown: there is no dialog", *alertType);
}

void QVLoginController::gameCenterAlertDialogOk(std::int32_t alertType) {
    // Types 1 and 2 restart the game once the link is made, and type 0 does not. The flag is set
    // before the command goes out because the success handler reads it.
    restartGameAfterAccountLinked_ = alertType == 1 || alertType == 2;
    QVLinkDeviceToAccountCommand::linkDeviceAccountWithDelegate(sharedAs<QVLoginController>(), XKSession::sharedSession().velmoroUuid(), "game_center",
                                                               platform::GameCenter::shared().localPlayer().playerID);
}

// Declining sends nothing, so the link stays as it was.
void QVLoginController::gameCenterAlertDialogCancel() {}

void QVLoginController::serviceDidFinishCheckLinkDeviceToAccountWithError(const std::string& reason) { showError(reason); }

void QVLoginController::serviceDidFinishLinkDeviceToAccount() {
    if (restartGameAfterAccountLinked_) QVAppDelegateCommon::restartGame();
}

void QVLoginController::serviceDidFinishLinkDeviceToAccountWithError(const std::string& reason) { showError(reason); }

// --- push token --------------------------------------------------------------------------------

void QVLoginController::setRemoteNotificationToken(const std::optional<std::string>& token) {
    // Before log-in the token is just stored, and the log-in handler sends it later. Passing
    // nullopt clears the stored token and sends nothing.
    remoteNotificationToken_ = token;
    if (loggedIn_ && remoteNotificationToken_) sendRemoteNotificationTokenToServer();
}

void QVLoginController::sendRemoteNotificationTokenToServer() {
    // Checked again here because the call posted at log-in may run after the token has been
    // cleared.
    if (!remoteNotificationToken_) return;
    // No delegate is passed, so the controller is not told how the request ended.
    QVSetRemoteNotificationTokenCommand::setRemoteNotificationTokenWithDelegate(nullptr, Value(*remoteNotificationToken_));
}
