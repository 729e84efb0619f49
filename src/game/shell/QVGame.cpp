/*
 * Runs one game from its creation to its release. create() publishes the object, builds the view,
 * the player and the tutorial, connects listeners and server messages, and starts the log-in, at
 * once or after a question. The log-in result leads to the performance test, the tutorial or
 * start(), which opens the map scene. From then on broadcaster events, server messages and the
 * frame step drive it: they rebuild the map data source, switch between map and battle replay, and
 * send one-time requests. Callbacks stored outside the object reach it through weak pointers or
 * sharedInstance(), so they do not prolong its life.
 */
#include "game/devtools/QVDebugInfoView.h"
#include "game/devtools/QVProfileScene.h"
#include "game/shell/QVGame.h"

#include "game/menus/QVProfileMenu.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>

#include "game/battle/QVBattleScene.h"
#include "game/commands/QVEventCommands.h"
#include "game/commerce/QVCommerceBundle.h"
#include "game/commerce/QVCommerceProductManager.h"
#include "game/commerce/QVLimitedTimeBundleMenu.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/core/QVGitEmbed.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVEventStaticObjects.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/session/QVChatManager.h"
#include "game/social/QVBookmarks.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVErrorPopup.h"
#include "game/hud/QVBaseHUD.h"
#include "game/goals/QVGoalShowMe.h"
#include "game/hud/QVHUD.h"
#include "game/map/QVCamera.h"
#include "game/map/QVMapDataSource.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapEmitterHost.h"
#include "game/model/QVArmy.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVBattleReportList.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVCommander.h"
#include "game/model/QVIncomingArmy.h"
#include "game/model/QVMapTile.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/events/QVGuildAssignDefenseLeaderPopup.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUserInfo.h"
#include "game/shell/QVGameScene.h"
#include "game/shell/QVGameView.h"
#include "game/shell/QVLoadingScene.h"
#include "game/tutorial/QVTutorial.h"
#include "game/tutorial/QVTutorialViewController.h"
#include "game/ui/QVViewLookup.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVSettingsMenuEntry.h"
#include "game/social/QVFacebookManager.h"
#include "game/social/QVFriendInvite.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKSession.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/StringUtils.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "services/QVMetadataDelegate.h"
#include "services/XKGameDataLoader.h"
#include "services/XKLocalizer.h"

using platform::Value;

namespace {
// Declared ahead because create() calls them; their definitions stand further down, after the
// scene methods they use.
void installTutorialHooks(const std::shared_ptr<QVGame>& game);
void installGoalShowMeHooks(const std::shared_ptr<QVGame>& game);
}

namespace {
void describeGame(platform::ClassInfo& i) {
    // Lower folders reach it by name: the guild menu hands over the members as an array.
    i.addMethod("showAssignDefenseLeaderPopupWithMembers:", [](platform::Object& self, const std::vector<Value>& args) {
        // Elements that are not guild members are left out, and a missing or non-array argument
        // gives an empty list; the popup is shown in these cases too.
        std::vector<std::shared_ptr<QVGuildMember>> members;
        if (!args.empty() && args[0].isArray())
            for (const auto& v : args[0].array())
                if (auto m = v.isObject() ? std::dynamic_pointer_cast<QVGuildMember>(v.object()) : nullptr) members.push_back(m);
        if (auto* game = dynamic_cast<QVGame*>(&self)) game->showAssignDefenseLeaderPopupWithMembers(members);
        return Value();
    });
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGame, QVGameCommon, describeGame)

namespace {
// Weak, so that the shared access does not keep a released game alive during a restart. It is
// already empty while the destructor runs, so sharedInstance() gives null to code called from
// there.
std::weak_ptr<QVGame>& sharedQVGame() {
    static std::weak_ptr<QVGame> g;
    return g;
}

// Flipping Music twelve times and then Sound Effects arms the test-localization question.
int gToggleCounter = 0;

const char* const kArmySounds[] = {
    "VOcoordinates_received.aifc", "VOdouble_time_boys.aifc", "VOgo_go_go.aifc",  "VOhead_out.aifc",
    "VOim_on_it.aifc",             "VOlets_double_time_it.aifc", "VOlets_go.aifc", "VOlets_head_out.aifc",
    "VOlets_move.aifc",            "VOlets_roll.aifc",         "VOlock_and_load.aifc", "VOmove_it_move_it_move_it.aifc",
    "VOmove_out.aifc",             "VOorders_received.aifc",   "VOroll_out.aifc",  "VOyeehaw.aifc",
    "VOyes_sir.aifc"};
}  // namespace

std::shared_ptr<QVGame> QVGame::sharedInstance() { return sharedQVGame().lock(); }
void QVGame::setSharedInstanceForTesting(const std::weak_ptr<QVGame>& game) { sharedQVGame() = game; }

namespace {
// The report menus below ask for replays; the game runs them in its battle scene.
const bool gBattleReplaysRun = [] {
    // Set during static initialization; the constant exists only to give the assignment a place to
    // run. The game is looked up for each replay, so a restarted game is found without setting
    // this again.
    QVGameCommon::battleReplayer() = [](const std::shared_ptr<QVBattleReport>& report) {
        if (auto game = QVGame::sharedInstance()) game->runBattleSimulationWithBattleReport(report);
    };
    return true;
}();
}  // namespace

QVGame::QVGame() = default;

// The model's indexes are emptied first and the common part is released last, so the steps in
// between still have the base's parts.
QVGame::~QVGame() {
    platform::logInfo("RESTARTLOG: QVGame released");
    // The live-object indexes of the model go with the game; the base then takes down its layers.
    cleanupModel();
    // The social-network account is shared beyond this object, so it is closed only if this game
    // got as far as deciding about it in start().
    if (auto manager = QVFacebookManager::facebookManager(); manager && socialNetworkDecided_) {
        manager->close();
        QVSocialNetworkAccount::setShared(nullptr);
    }
    releaseCommon();
}

void QVGame::registerModelReceivers() {
    // Towns first, so that a new own town is there to claim its buildings and commanders; the
    // armies before the commanders that lead them; all before the player, which sees them updated.
    QVServicesCommon::setClassesForNotifyDataDownloaded(
        {&QVTown::notifyDataDownloaded, &QVArmyCommon::notifyDataDownloaded, &QVIncomingArmy::notifyDataDownloaded,
         &QVBuilding::notifyDataDownloaded, &QVCommander::notifyDataDownloaded, &QVBattleReportList::notifyDataDownloaded,
         &QVPlayerCommon::notifyDataDownloaded, &QVPlayer::notifyDataDownloaded, &QVCommerceBundle::notifyDataDownloaded,
         // The chat after the player (its ignore list); the bookmarks just before it.
         &QVBookmarks::notifyDataDownloaded, &QVChatManager::notifyDataDownloaded, &QVCommerceProductManager::notifyDataDownloaded,
         // The social-network account last: a record in the reply opens its session.
         &QVFacebookManager::notifyDataDownloaded});
}

void QVGame::installChatHooks() {
    qvRegisterChatLinks();
    // Links in chat texts outlive a single game, so the action asks for the current one when it is
    // tapped; without a game the tap does nothing.
    QVWorldPositionLinkAction::goToWorldHex() = [](QVHexPair hex) {
        if (auto game = QVGame::sharedInstance()) game->goToWorldHex(hex);
    };
    QVChatManager::errorPresenter() = [](const std::string& reason) { QVErrorPopup::createWithErrorString(reason)->show(); };
}

// Goes in the reverse of the order in which registerModelReceivers() feeds these classes:
// commanders and buildings go before the towns that claim them.
void QVGame::cleanupModel() {
    QVCommander::cleanup();
    QVBuilding::cleanup();
    QVIncomingArmy::cleanup();
    QVArmyCommon::cleanup();
    QVTown::cleanup();
}

// Made in two steps because create() needs shared_from_this(), which works only once a shared
// pointer owns the object; it would fail inside the constructor.
std::shared_ptr<QVGame> QVGame::initWithRootView(const std::shared_ptr<platform::ui::View>& rootView, float width, float height,
                                                 platform::InterfaceOrientation orientation) {
    auto game = std::make_shared<QVGame>();
    game->create(rootView, width, height, orientation);
    return game;
}

// Sets the game up in order: common part, view, shared access, model receivers, player, tutorial,
// server messages, listeners, and the log-in at the end. Must run once, on an object already owned
// by a shared pointer.
void QVGame::create(const std::shared_ptr<platform::ui::View>& rootView, float width, float height, platform::InterfaceOrientation o) {
    platform::logInfo("RESTARTLOG: QVGame init");
    initCommon(rootView, o);
    auto self = std::static_pointer_cast<QVGame>(shared_from_this());

    gameView_ = QVGameView::create(width, height, o);
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    platform::logInfo("Build info:\n%s", QVGitEmbed::latestGitCommit().value_or("(none)").c_str());
    // Has to come before registerUplinkHandlers(), which finds the game through sharedInstance()
    // and returns without registering when there is none.
    sharedQVGame() = self;
    QVBaseHUD::setMainMenuClass(mainMenuClass());
    QVMedia::initSound();
    QVMapEmitterHost::install();

    registerModelReceivers();
    installChatHooks();
    QVUtilsCommon::setRandomArmySounds(std::vector<std::string>(std::begin(kArmySounds), std::end(kArmySounds)));

    // Made before the log-in, so that the player is there when the replies are handed to the
    // model, and published for code that knows only the common player type.
    localPlayer_ = QVPlayer::create();
    QVPlayerCommon::setLocalPlayerCommon(localPlayer_);
    tutorial_ = QVTutorial::initWithScreenWidth(static_cast<float>(gameView_->gameWidth()), static_cast<float>(gameView_->gameHeight()));
    installTutorialHooks(self);
    goalShowMeManager_ = QVGoalShowMeManager::initWithScreenWidth(static_cast<float>(gameView_->gameWidth()),
                                                                  static_cast<float>(gameView_->gameHeight()));
    installGoalShowMeHooks(self);
    registerUplinkHandlers();
    XKGameDataLoader::sharedInstance()->initializeWithDefaultGameDataDirectory("qv_20140521_0", "qv_");

    auto& broadcaster = QVBroadcaster::sharedInstance();
    // The later steps hang on these events: the loaded game and a changed world rebuild the map
    // data source, the end of a replay returns to the map, and the first data download opens the
    // way for the requests in advanceTime().
    broadcaster.addEventListener(&QVGame::onGameLoaded, self, "qvMsgGameLoaded");
    broadcaster.addEventListener(&QVGame::onWorldChanged, self, QVPlayerCommon::kWorldChangedEvent);
    broadcaster.addEventListener(&QVGame::onCommerceProductPurchased, self, "qvMsgCommerceProductPurchased");
    broadcaster.addEventListener(&QVGame::onBattleSimulationBegins, self, "BATTLE_ANIMATION_BEGINS");
    broadcaster.addEventListener(&QVGame::onBattleSimulationDone, self, "BATTLE_ANIMATION_DONE");
    broadcaster.addEventListener(&QVGame::onAvailableBundlesUpdated, self, "qvMsgAvailableBundlesUpdated");
    broadcaster.addEventListener(&QVGame::onGameDataActive, self, "qvMsgDataInitiallyDownloaded");
    if (platform::LaunchOptions::current().debugOverlay) {
        // The overlay layer keeps it for as long as the game lasts.
        auto debugInfo = QVDebugInfoView::create();
        // It only shows; touches go to what lies under it.
        debugInfo->setUserInteractionEnabled(false);
        floatingOverlayView_->addSubview(debugInfo);
    }

    auto& defaults = platform::UserDefaults::standard();
    XKSession::sharedSession().setHackOverrideUdid(std::nullopt);
    // The override has to be in the session before the log-in starts below, because the log-in is
    // to run as that user. A stored value that is not a string is ignored, and the override
    // cleared above stays empty.
    if (auto udid = defaults.objectForKey(kOverrideUdidKey); udid && udid->isString()) {
        XKSession::sharedSession().setHackOverrideUdid(udid->string());
        overrideNotice_ = platform::ui::AlertView::create(
            "Notice",
            "You are using the following user override: \"" + udid->string() +
                "\".  You can switch back to the default user in the debug menu.",
            {}, "Ok");
        overrideNotice_->show();
    }
    // Only the presence of the key counts, not its value. The log-in then waits for the answer and
    // is started by alertViewClickedButtonAtIndex(); without the key it starts at once.
    if (defaults.objectForKey(kTestLocalizationKey)) {
        testLocalizationAlert_ = platform::ui::AlertView::create("Notice", "Allow leetspeak?", weak_from_this(), "No", {"Yes"});
        testLocalizationAlert_->show();
    } else {
        startLogin();
    }

    auto localizer = XKLocalizer::sharedInstance();
    using R = QVResourceType;
    // Pairs the name used in data with the key of the shown text. The two differ for Power, which
    // is registered as "power" but shown under the text for "Fuel".
    const struct {
        QVResourceType type;
        const char* name;
        const char* key;
    } resources[] = {{R::Iron, "iron", "Iron"},    {R::Oil, "oil", "Oil"},     {R::Titanium, "titanium", "Titanium"}, {R::Uranium, "uranium", "Uranium"},
                     {R::Money, "money", "Money"}, {R::Power, "power", "Fuel"}, {R::Gold, "gold", "Gold"}};
    for (const auto& r : resources) QVResourceTypes::registerResourceName(r.name, localizer->localizeString(r.key), r.type);
}

void QVGame::startLogin() {
    // The object is cast to its own type first and then to the delegate interface, since
    // shared_from_this() gives a pointer to a base class.
    loginController()->loginWithDelegate(std::static_pointer_cast<QVLoginControllerDelegate>(
        std::static_pointer_cast<QVGame>(shared_from_this())));
}

void QVGame::alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) {
    // Other alerts may report here as well; only the test-localization question may start the
    // log-in.
    if (&alert != testLocalizationAlert_.get()) return;
    testLocalizationAlert_.reset();
    // Index 0 removes the stored key, so the next launch goes straight to the log-in. Any other
    // index keeps it, and the question comes back at the next launch.
    if (index == 0) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.removeObject(kTestLocalizationKey);
        defaults.synchronize();
    }
    startLogin();
}

// --- scenes ---------------------------------------------------------------------------------------

std::shared_ptr<QVScene> QVGame::currentScene() const { return gameView_ ? gameView_->currentScene() : nullptr; }

// Scene requests pass through here to the game view; before create() has made the view they are
// dropped.
void QVGame::switchScene(const QVSceneClass& sceneClass, const Value& parameters) {
    if (gameView_) gameView_->switchScene(sceneClass, parameters);
}

void QVGame::rotateToInterfaceOrientation(platform::InterfaceOrientation o, double animationTime) {
    if (gameView_) gameView_->rotateToInterfaceOrientation(o, animationTime);
}

void QVGame::showLoadingScene() { switchScene(QVSceneClass::of<QVLoadingScene>()); }

void QVGame::resetGame() { switchScene(QVSceneClass::of<QVLoadingScene>()); }

void QVGame::goToWorldHex(QVHexPair hex) {
    // Outside the map scene there is no map camera to move, so a link tapped there changes
    // nothing.
    if (qvSceneIs<QVGameScene>(currentScene())) qvJumpCameraToHex(hex.x, hex.y);
}

// Null whenever the current scene is not the map scene. Callers use this as the test for whether
// the map is showing.
std::shared_ptr<QVIsoWorld> QVGame::world() const {
    const auto scene = std::dynamic_pointer_cast<QVGameScene>(currentScene());
    return scene ? scene->isoWorld() : nullptr;
}

void QVGame::deselectTile() {
    if (const auto map = world()) map->deselectTile();
}

void QVGame::hideTownPreview() {
    if (const auto map = world()) map->hideTownPreview();
}

bool QVGame::isTutorialActive() const { return tutorial_ && tutorial_->isActive(); }

namespace {
// What the tutorial and its overlay ask of the game: the HUD to point into, the map, the scenes.
void installTutorialHooks(const std::shared_ptr<QVGame>& game) {
    // The hooks are stored outside the game and may be called after its release; each one locks
    // the weak pointer first and then answers false or null, or does nothing.
    std::weak_ptr<QVGame> weak = game;
    // Gives null until the HUD exists and its view is loaded, so the tutorial does not point into
    // a HUD that is not on the screen.
    qvHUDViewSource() = [] {
        const auto hud = QVBaseHUD::sharedInstance();
        return hud && hud->isViewLoaded() ? hud->view() : nullptr;
    };
    auto& host = QVTutorialHost::current();
    host.worldShown = [weak] {
        const auto g = weak.lock();
        return g && g->world() != nullptr;
    };
    // The start scene waits for its sync to bring up the map: a switch is as good as queued.
    host.sceneSwitchPending = [weak] {
        const auto g = weak.lock();
        return g && ((g->gameView() && g->gameView()->hasQueuedSceneChange()) || qvSceneIs<QVStartTutorialScene>(g->currentScene()));
    };
    host.overrideMapSegmentSize = [weak](std::int32_t size) {
        if (auto g = weak.lock()) g->overrideMapSegmentSize(size);
    };
    // Clearing the size only rebuilds the data source; the tutorial also needs the map itself
    // reset, which is why the second call follows here and not inside the method.
    host.clearOverrideMapSegmentSize = [weak] {
        if (auto g = weak.lock()) {
            g->clearOverrideMapSegmentSize();
            g->resetMap();
        }
    };
    QVStartTutorialScene::switchToGameScene() = [weak] {
        if (auto g = weak.lock()) g->switchScene(QVSceneClass::of<QVGameScene>());
    };
    QVStartTutorialScene::tutorialSource() = [weak]() -> std::shared_ptr<QVTutorial> {
        const auto g = weak.lock();
        return g ? g->tutorial() : nullptr;
    };
}

// The show-me pointer's arrow shows over the map only; the HUD's ticker points through the game.
void installGoalShowMeHooks(const std::shared_ptr<QVGame>& game) {
    // Weak for the same reason as in the tutorial's hooks: the host and the HUD providers are
    // shared and may outlast this game.
    std::weak_ptr<QVGame> weak = game;
    QVGoalShowMeHost::current().worldShown = [weak] {
        const auto g = weak.lock();
        return g && g->world() != nullptr;
    };
    QVHUDProviders::shared().showMeGoal = [weak](const std::shared_ptr<QVGoal>& goal) {
        if (auto g = weak.lock()) g->playerDidTapShowMeButtonForGoal(goal);
    };
}
}  // namespace

void QVGame::playerDidTapShowMeButtonForGoal(const std::shared_ptr<QVGoal>& goal) {
    if (goalShowMeManager_) goalShowMeManager_->showMeGoal(goal);
}

// --- log-in hand-off and start --------------------------------------------------------------------

void QVGame::loginControllerDoneWithLoadGameResult(const Value& result) {
    // An armed performance test takes the place of the game for this launch.
    if (QVProfileScene::shouldStartPerformanceTestOnStartup()) {
        platform::logInfo("Starting the performance test");
        // The early return skips the connection and start(), so the armed test runs without the
        // map scene being opened over it.
        switchScene(QVSceneClass::of<QVProfileScene>(), Value(platform::Dictionary{{QVGameView::kLoadImmediately, Value(true)}}));
        return;
    }
    auto info = QVUserInfo::sharedInstance();
    // Missing user information counts as a finished tutorial. Only a player known to be inside the
    // tutorial goes to its scene; the connection and start() are then not reached from here.
    if (!info || info->isTutorialComplete) {
        const Value* uplink = result.find("uplink_info");
        std::optional<Value> uplinkInfo;
        // Anything but a dictionary is treated as absent, and the connection is started without
        // uplink information.
        if (uplink && uplink->isDictionary()) uplinkInfo = *uplink;
        connectionManager()->startWithDelegate(std::static_pointer_cast<QVGame>(shared_from_this()), uplinkInfo);
        start();
    } else {
        switchScene(QVSceneClass::of<QVStartTutorialScene>());
    }
}

// Opens the game after the log-in. Parts of it guard against a second run on the same object: the
// watched battle, the launch purchase and the social-network decision each happen once.
void QVGame::start() {
    QVGameCommon::start();
    const auto& world = localPlayer_ ? localPlayer_->world() : nullptr;
    // Applied before the scene switch below, so that the map scene comes up with the data of the
    // player's world.
    if (world) XKGameDataLoader::sharedInstance()->applyDeltasForWorldId(world->worldId);
    auto props = QVSharedGameProperties::current();
    if (props->useWorldTag && world) QVLoginController::updateServerUrlForWorldId(world->worldId);

    // If the map is already showing, switching would build it again, so the camera only moves to
    // the home town. From any other scene the map scene is asked for with immediate loading.
    if (qvSceneIs<QVGameScene>(currentScene())) {
        if (auto home = localPlayer_ ? localPlayer_->hometown() : nullptr) qvJumpCameraToHex(home->hexX(), home->hexY());
    } else {
        Value parameters = Value(platform::Dictionary{{QVGameView::kLoadImmediately, Value(true)}});
        switchScene(QVSceneClass::of<QVGameScene>(), parameters);
    }

    std::weak_ptr<QVGame> weak = std::static_pointer_cast<QVGame>(shared_from_this());
    // Put off to a later turn of the main loop, so that this call and its caller finish first. The
    // game may be released by then, hence the weak pointer.
    platform::MainLoop::main().after(0.0001, [weak] {
        if (auto g = weak.lock()) g->showPopupsOnStartup();
    });
    // An id of 0 or less means no battle was asked for. A request that already exists shows that
    // this game has started the replay, so another start() does not repeat it.
    if (const long id = platform::LaunchOptions::current().watchBattle; id > 0 && !watchBattleRequest_) watchBattle(id);
    if (const std::string& key = platform::LaunchOptions::current().buy; !key.empty() && !boughtFromLaunch_) {
        // Set before the purchase begins, so that a start() reached again while the purchase is
        // under way cannot buy a second time.
        boughtFromLaunch_ = true;
        buyProduct(key);
    }
    if (props->enableGameCenter) loginController()->authenticateToGameCenter();
    if (!socialNetworkDecided_) {
        // Remembers that the choice was made even when the feature is off and the shared account
        // becomes null; the destructor reads this flag.
        socialNetworkDecided_ = true;
        QVSocialNetworkAccount::setShared(props->enableFacebookConnect ? QVFacebookManager::init() : nullptr);
    }

    // Friend invitations go through the invitation client (a local stand-in here).
    if (const auto& key = XKServerConfig::sharedInstance().kinviteAPIKey(); key && props->enableKInvite)
        platform::MainLoop::main().post([key = *key, user = QVUserInfo::userId()] { QVFriendInviteClient::shared().startWithKey(key, user); });
}

std::vector<std::string> QVGame::startupPopupClasses() {
    return {"QVLoginPopupMenu",          "QVLimitedItemMenu",      "QVLimitedTimeGoalMenu",        "QVItemSalePopup",    "QVGoldSalePopup",
            "QVLeaderboardPreEventMenu", "QVLeaderboardEventMenu", "QVLeaderboardEventResultsMenu", "QVLootEventMenu",
            "QVGameNewsPopup",           "QVLimitedTimeBundleMenu", "QVInviteFriendMenu",          "QVFacebookLoginPopup",
            "QVWDPromoEventPopup",       "QVInvasionsPromoMenu"};
}

void QVGame::showPopupsOnStartup() {
    // Asked when the delayed call runs, not when start() schedules it, so a tutorial that began in
    // the meantime also keeps the popups away.
    if (isTutorialActive()) return;
    // Runs that look at the map itself (the end-to-end tests) set SKIP_LOGIN_POPUPS=YES, so the
    // news and offers of the log-in do not cover it.
    const char* skip = std::getenv("SKIP_LOGIN_POPUPS");
    if (platform::uppercaseStringGetter(skip ? skip : "") == "YES") {
        platform::logInfo("Start-up popups skipped (SKIP_LOGIN_POPUPS)");
        return;
    }
    QVPopupManager::sharedInstance()->showPopupsOnStartup(startupPopupClasses());
}

// --- item texts -----------------------------------------------------------------------------------

std::string QVGame::resolveItemDescription(const std::string& text, std::int32_t objectId) const {
    return resolveItemDescription(text, objectId, localPlayer_ ? localPlayer_->highestPossibleTownExpansion() : nullptr);
}

// Goes from the item to its loot table, from there to the first loot row of the group, and
// multiplies the quantity by the town expansion's resource multiplier. Without a table, a row or
// an expansion the text comes back with its "{amount}" unreplaced.
std::string QVGame::resolveItemDescription(const std::string& text, std::int32_t objectId,
                                           const std::shared_ptr<QVTownExpansionStaticObject>& expansion) {
    const auto tables = XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootTableStaticObject>("where source_id=" + std::to_string(objectId));
    if (tables.empty()) return text;
    const auto loot =
        XKStaticObject::getAllObjectsByClassWithWhereClause<QVLootStaticObject>("where loot_group_id=" + std::to_string(tables.front()->lootGroupId));
    // Without the player's expansion the multiplier is unknown: the text stays as it is.
    if (loot.empty() || !expansion) return text;
    // A quantity of 500 with a multiplier of 1.5 gives 750, so "Gives {amount} oil" becomes "Gives
    // 750 oil".
    const float amount = static_cast<float>(loot.front()->quantity) * expansion->resourcePackMultiplier;
    // Truncated toward zero; a product beyond the integer range (bad data) is held at its edge.
    std::int32_t whole = 0;
    // Converting a float outside the integer's range is undefined, so both edges are tested first.
    // The upper constant rounds to 2147483648 as a float, so the comparison also catches that
    // value. A product that is not a number fails every test and stays 0.
    if (amount >= 2147483647.0f) whole = std::numeric_limits<std::int32_t>::max();
    else if (amount <= -2147483648.0f) whole = std::numeric_limits<std::int32_t>::min();
    else if (amount == amount) whole = static_cast<std::int32_t>(amount);
    const std::string written = std::to_string(whole);
    std::string out = text;
    // The 8 in the replacement is the length of "{amount}". The search goes on behind the number
    // just written, so each placeholder is replaced once.
    for (std::size_t at = out.find("{amount}"); at != std::string::npos; at = out.find("{amount}", at + written.size()))
        out.replace(at, 8, written);
    return out;
}

void QVGame::dispatchTutorialEvent(const std::string& name) {
    if (tutorial_) tutorial_->dispatchEvent(QVEvent::create(name));
}

std::shared_ptr<platform::Object> QVGame::townCommanderOwnerForTownId(std::int32_t townId) const {
    return QVCommander::ownerForTownId(townId);
}

std::shared_ptr<platform::Object> QVGame::armyCommanderOwnerForArmyId(std::int32_t armyId) const {
    return QVCommander::ownerForArmyId(armyId);
}

void QVGame::syncMapNow() {
    if (mapDataSource_) mapDataSource_->syncNow();
}

// The map data source answers tiles once it holds them.
std::shared_ptr<QVMapTileSource> QVGame::mapTileSource() const { return std::dynamic_pointer_cast<QVMapTileSource>(mapDataSource_); }

// --- frame step -----------------------------------------------------------------------------------

void QVGame::advanceTime(double seconds) {
    // The base and the emitters advance on every frame, also during loading and the tutorial; the
    // requests below wait until the start-up and the tutorial are complete and the game data is
    // active.
    QVGameCommon::advanceTime(seconds);
    QVEmitterManager::sharedInstance().advanceTime(seconds);
    // The log-in completes before the game data is open; the offers and events name its rows.
    if (!isStartupComplete() || !isTutorialComplete() || !gameDataActive_) return;
    auto props = QVSharedGameProperties::current();
    if (props->enableLeaderboardEvent && !requestedEventRewards_) {
        // This runs every frame, so each flag is set before its request is sent; otherwise a new
        // request would go out on every frame until the first reply. A request whose feature is
        // switched on later is still sent then.
        requestedEventRewards_ = true;
        QVGetLeaderboardInfosCommand::getLeaderboardInfosWithDelegate(nullptr);
    }
    if (props->enableGnrGoldSales && !requestedSaleInfo_) {
        requestedSaleInfo_ = true;
        // The one request here that names the game as its delegate: the reply comes to
        // serviceDidFinishGetSalesInfo(), which may open the sale popup.
        QVGetSalesInfoCommand::getSalesInfoWithDelegate(shared_from_this());
    }
    if (props->enableIapBundles && !requestedAvailableBundles_) {
        requestedAvailableBundles_ = true;
        QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
    }
    // The flag stays unset while there is no active event, so the question is asked again each
    // frame and an event that begins during play is still picked up.
    if (!requestedLockboxEvent_ && QVLockboxEventStaticObject::activeEvent()) {
        requestedLockboxEvent_ = true;
        QVGetPlayerLockboxEventCommand::getPlayerLockboxEventWithDelegate(nullptr);
    }
}

void QVGame::serviceDidFinishGetSalesInfo(const Value& reply) {
    const Value* discount = reply.find("discount");
    // A reply without a discount, or with one of 0 or less, opens nothing.
    if (discount && discount->doubleValue() > 0) QVPopupManager::sharedInstance()->showPopup("QVGoldSalePopup");
}

// --- map sync and the map data source -------------------------------------------------------------

void QVGame::handleMapSyncStateChange() {
    // Derives the setting from the count each time instead of switching it, so it can be applied
    // again to a newly made data source. Without a source the count alone remembers the state.
    if (mapDataSource_) mapDataSource_->setMapSyncEnabled(mapSyncDisabledRefCount_ < 1);
}

// Requests to pause the map sync nest: after two pushes and one pop the count is 1 and the sync is
// still off, and the second pop turns it on. Each push needs exactly one pop.
void QVGame::mapSyncDisablePush() {
    ++mapSyncDisabledRefCount_;
    handleMapSyncStateChange();
}

void QVGame::mapSyncDisablePop() {
    --mapSyncDisabledRefCount_;
    handleMapSyncStateChange();
}

// A positive override is taken as it is, even below 20. Otherwise the server's value counts with
// 20 as the least: 50 stays 50, while 10 or a missing value gives 20.
std::int32_t QVGame::mapDataSegmentSize() const {
    if (mapDataSegmentSizeOverride_ > 0) return mapDataSegmentSizeOverride_;
    const auto server = QVSharedGameProperties::current()->clientMapCacheSegmentSize.as<std::int32_t>().value_or(0);
    return std::max<std::int32_t>(server, 20);
}

// Smaller segments need more of them in the cache. A segment size of 20 gives n = 7 and at least
// 81 segments; a size of 50 gives n = 2 and at least 16. A larger number from the server wins.
std::int32_t QVGame::mapDataCacheSize() const {
    const std::int32_t s = mapDataSegmentSize();
    // Integer division, so a part of a segment is dropped. The divisor is at least 1, because an
    // override counts only when positive and the other case gives 20 or more.
    const std::int32_t n = 140 / s;
    const std::int32_t server = QVSharedGameProperties::current()->clientMapCachedSegments.as<std::int32_t>().value_or(0);
    return std::max(server, (n + 2) * (n + 2));
}

// Replaces the whole source, since world, segment size and cache size are fixed when it is made;
// tiles held by the old one are not carried over. Without a player or a world there is no source.
void QVGame::recreateMapDataSource() {
    if (localPlayer_ && localPlayer_->world())
        mapDataSource_ = QVMapDataSource::initWithWorld(localPlayer_->world(), mapDataSegmentSize(), mapDataCacheSize());
    else
        mapDataSource_.reset();
    // The new source knows nothing of pauses already asked for, so the current count is applied to
    // it before listeners hear of the change.
    handleMapSyncStateChange();
    // Sent last, so that a listener asking for the map data source already gets the new one.
    QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create("qvMsgRefreshMap"));
}

// The override stays in force through later rebuilds, such as a change of world, until
// clearOverrideMapSegmentSize() sets it back to 0, the value for none.
void QVGame::overrideMapSegmentSize(std::int32_t size) {
    mapDataSegmentSizeOverride_ = size;
    recreateMapDataSource();
}

void QVGame::clearOverrideMapSegmentSize() {
    mapDataSegmentSizeOverride_ = 0;
    recreateMapDataSource();
}

// --- the battle replay ----------------------------------------------------------------------------

namespace {
// Replays the report once it has come in full.
class WatchBattleRequest final : public QVPlayerBattleReportRequestDelegate {
public:
    // Holds the game weakly, because the game holds this request; two strong pointers would keep
    // both alive for good.
    WatchBattleRequest(std::weak_ptr<QVGame> game, long id) : game_(std::move(game)), id_(id) {}
    // Comes after watchBattle() has returned. If the game was released in the meantime, the report
    // is logged and dropped.
    void playerBattleReportReceived(const std::shared_ptr<QVBattleReport>& report) override {
        platform::logInfo("Battle report %ld received", id_);
        if (auto g = game_.lock()) g->runBattleSimulationWithBattleReport(report);
    }
    void playerBattleReportRequestFailed() override { platform::logError("Battle report %ld could not be fetched", id_); }

private:
    std::weak_ptr<QVGame> game_;
    long id_;
};
}  // namespace

// Looks the product up, lets the manager validate the purchase and buys only from the success
// callback. An unknown key ends with an error in the log and no purchase.
void QVGame::buyProduct(const std::string& appStoreKey) {
    auto manager = QVCommerceProductManager::sharedInstance();
    const auto product = manager->commerceProductForProductIdentifier(appStoreKey);
    if (!product) {
        platform::logError("no store product has the key %s", appStoreKey.c_str());
        return;
    }
    // The callback is handed to the manager itself, so a strong pointer in it could keep the
    // manager alive through its own pending call.
    std::weak_ptr<QVCommerceProductManager> weak = manager;
    // Read now and copied into the callback, which then does not depend on the product object
    // still being there.
    const std::int32_t amount = product->actualAmount();
    manager->validatePurchases(
        appStoreKey,
        [weak, appStoreKey, amount] {
            if (auto m = weak.lock()) m->purchaseCommerceProduct(appStoreKey, amount);
        },
        [appStoreKey] { platform::logInfo("purchase of %s refused", appStoreKey.c_str()); });
}

// Needs the battle in the player's list of short reports, since the full report is requested by
// its short form. An unknown id, or no list at all, is logged and starts nothing.
void QVGame::watchBattle(long battleReportId) {
    auto list = QVBattleReportList::sharedInstance();
    std::shared_ptr<QVMinimalBattleReport> summary;
    if (list)
        for (const auto& r : list->minimalPlayerBattles())
            if (r && r->battleReportId() == battleReportId) summary = r;
    if (!summary) {
        platform::logError("Battle report %ld is unknown", battleReportId);
        return;
    }
    // Kept in a member so that the delegate lives on after this method returns, until the reply
    // comes; start() also reads it as the sign that a replay was asked for.
    watchBattleRequest_ = std::make_shared<WatchBattleRequest>(std::static_pointer_cast<QVGame>(shared_from_this()), battleReportId);
    list->requestFullPlayerBattleReportForMinimalReport(summary, watchBattleRequest_);
}

// Used by the report menus, by watchBattle() and by its reply. A null report is ignored before
// dialogs are hidden, because no replay would follow to bring them back.
void QVGame::runBattleSimulationWithBattleReport(const std::shared_ptr<QVBattleReport>& report) {
    if (!report) return;
    platform::Dictionary extra;
    extra.set("battle_report_id", Value(static_cast<std::int64_t>(report->battleReportId())));
    XKLogger::logMessage("PLAYER_WATCHED_BATTLE", "BATTLE", extra);
    // Hidden before the switch, so that they do not cover the battle; onBattleSimulationDone()
    // shows them again.
    stashActiveDialogs();
    switchScene(QVSceneClass::of<QVBattleScene>(), Value(platform::Dictionary{{"report", Value(report)}}));
}


void QVGame::stashActiveDialogs() {
    // The list is taken over before the first dialog is hidden, because it has to name the dialogs
    // that were open at this moment and are to return.
    stashedDialogs_ = XKDialogManager::sharedDialogManager()->activeDialogs();
    hasStashedDialogs_ = true;
    for (const auto& d : stashedDialogs_) d->hide();
}

void QVGame::unstashActiveDialogs() {
    // Moved into a local list and the state reset before showing, so that a dialog which stashes
    // again while it opens does not change the list being walked.
    const auto dialogs = std::move(stashedDialogs_);
    stashedDialogs_.clear();
    hasStashedDialogs_ = false;
    for (const auto& d : dialogs) d->show();
}

// --- settings -------------------------------------------------------------------------------------

int QVGame::settingsToggleCounter() { return gToggleCounter; }

// Without a tutorial, or with an inactive one, every hex may be tapped; an active tutorial decides
// for itself.
bool QVGame::tutorialAllowsTapAtHex(std::int32_t hexX, std::int32_t hexY) const {
    return !tutorial_ || !tutorial_->isActive() || tutorial_->allowedToTapHex(hexX, hexY);
}

std::vector<std::string> QVGame::profileMenuTabs() { return QVProfileMenu::defaultTabs(); }

std::vector<std::shared_ptr<QVSettingsMenuEntry>> QVGame::settingsMenuEntries() {
    auto localizer = XKLocalizer::sharedInstance();
    // The entries are handed to a menu and their callbacks may run after the game is gone, so they
    // hold it weakly.
    std::weak_ptr<QVGame> weak = std::static_pointer_cast<QVGame>(shared_from_this());
    std::vector<std::shared_ptr<QVSettingsMenuEntry>> entries{
        QVSettingsMenuEntry::initWithName(localizer->localizeString("Music"), "settings_music_enabled", true,
                                          [](bool v) {
                                              QVMedia::enableMusic(v);
                                              // Counts every change of the switch, on as well as
                                              // off.
                                              ++gToggleCounter;
                                          }),
        QVSettingsMenuEntry::initWithName(localizer->localizeString("Sound Effects"), "settings_sound_enabled", true,
                                          [](bool v) {
                                              QVMedia::enableSound(v);
                                              // Exactly twelve: with eleven or thirteen changes of
                                              // Music nothing is stored. The stored key does not
                                              // act now; the next create() finds it and asks its
                                              // question before the log-in.
                                              if (gToggleCounter == 12) {
                                                  auto& defaults = platform::UserDefaults::standard();
                                                  defaults.setString(kTestLocalizationKey, "yes");
                                                  defaults.synchronize();
                                              }
                                              // Reset whether or not the count was reached, so a
                                              // new attempt starts from zero; the hex switch below
                                              // resets it as well.
                                              gToggleCounter = 0;
                                          }),
        QVSettingsMenuEntry::initWithName(localizer->localizeString("World Hexes Visible"), "settings_world_hexes_visible", false,
                                          [weak](bool v) {
                                              // Takes effect at once only on a showing map; in
                                              // another scene there is no world to change and the
                                              // callback only resets the counter.
                                              if (auto game = weak.lock())
                                                  if (auto scene = std::dynamic_pointer_cast<QVGameScene>(game->currentScene()))
                                                      if (const auto& world = scene->isoWorld()) world->enableHexBackgroundRenderer(v);
                                              gToggleCounter = 0;
                                          }),
        QVSettingsMenuEntry::initWithName(localizer->localizeString("Warn for Insufficient Capture Items"),
                                          "insufficient_capture_items_enabled", true, nullptr),
        QVSettingsMenuEntry::initWithName(localizer->localizeString("Army Templates"), "army_templates_enabled", false, nullptr),
    };
    if (QVSharedGameProperties::current()->enableFacebookConnect)
        entries.push_back(QVSettingsMenuEntry::initWithName(localizer->localizeString("Post to Facebook"), "post_to_facebook_enabled",
                                                            true, nullptr));
    return entries;
}

// --- broadcaster listeners ------------------------------------------------------------------------

void QVGame::onGameLoaded(const std::shared_ptr<QVEvent>&) {
    // The player's world is known by now, so this is where the source that create() left unmade
    // comes into being.
    recreateMapDataSource();
    // Purchases left unfinished by an earlier launch are redeemed now that the player is in, and
    // never before the log-in.
    QVCommerceProductManager::sharedInstance();
    // The providers ask again on each call instead of keeping a value, so the HUD sees a sale or
    // bundle that starts or ends later. An empty result means there is nothing to count down.
    QVHUDProviders::shared().saleSecondsLeft = []() -> std::optional<double> {
        const auto manager = QVCommerceProductManager::sharedInstance();
        return manager->saleIsActive() ? std::optional(manager->saleSecondsLeft()) : std::nullopt;
    };
    QVHUDProviders::shared().firstExpiringBundleSecondsLeft = []() -> std::optional<double> {
        const auto bundle = QVCommerceBundle::getFirstExpiringCommerceBundle();
        return bundle ? std::optional(bundle->limitedSecondsLeft()) : std::nullopt;
    };
}

void QVGame::onWorldChanged(const std::shared_ptr<QVEvent>&) {
    // All three are needed for the camera's bounds. If one is missing, the bounds stay as they are
    // and only the map data source is rebuilt.
    if (localPlayer_ && localPlayer_->world() && camera()) {
        const auto& world = localPlayer_->world();
        // The world's origin is stored in hexes while the camera's bounds are in world points, so
        // it is converted before the circle is made.
        const auto origin = qv_hex_to_world_point(world->originX, world->originY);
        camera()->setWorldBounds(QVCircularWorldBounds::initWithRadius(world->radiusNaturalWorldCoords(), origin.x, origin.y, true));
    }
    recreateMapDataSource();
}

void QVGame::onCommerceProductPurchased(const std::shared_ptr<QVEvent>&) {
    // A purchase can change which bundles are on offer, so the list is fetched again, if bundles
    // are enabled.
    if (QVSharedGameProperties::current()->enableIapBundles) QVGetAvailableBundlesCommand::getAvailableBundlesWithDelegate(nullptr);
}

void QVGame::onBattleSimulationBegins(const std::shared_ptr<QVEvent>&) {}

void QVGame::onBattleSimulationDone(const std::shared_ptr<QVEvent>&) {
    // The way back from runBattleSimulationWithBattleReport(): the map is asked for first, then
    // the hidden dialogs return. If none were stashed, the second step has nothing to show.
    switchScene(QVSceneClass::of<QVGameScene>());
    unstashActiveDialogs();
}

// One of the three conditions advanceTime() waits for; it is not cleared again in this class, so
// the requests stay open for the rest of this game.
void QVGame::onGameDataActive(const std::shared_ptr<QVEvent>&) { gameDataActive_ = true; }

// The limited-time offer opens by itself once a run, when the list first names a bundle that runs out.
void QVGame::onAvailableBundlesUpdated(const std::shared_ptr<QVEvent>&) {
    bool& offered = QVLimitedTimeBundleMenu::offeredByTheGame();  // for the process: a restarted game does not offer it again
    const auto bundle = QVCommerceBundle::getFirstExpiringCommerceBundle();
    if (!bundle || offered || QVLimitedTimeBundleMenu::limitedTimeBundleMenuShown()) return;
    // Marked only when the menu is really about to open. An update without an expiring bundle, or
    // one that comes while the menu is showing, leaves the offer for a later update.
    offered = true;
    QVPopupManager::sharedInstance()->showPopup("QVLimitedTimeBundleMenu", Value(std::static_pointer_cast<platform::Object>(bundle)));
}

// --- uplink server messages -----------------------------------------------------------------------

std::optional<std::string> QVGame::growlSoundFile(const std::string& name) {
    // Only a plain bundle name: no folders, no parent steps, no hidden files.
    if (name.empty() || name.size() > 64) return std::nullopt;
    // The character tests are defined only for values of an unsigned char, hence the parameter's
    // type; a plain negative char would be out of range.
    const bool plain = std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
    if (!plain) return std::nullopt;
    // "horn_1" gives "horn_1.aifc". A name that already carries an extension is refused, because
    // the dot is not among the permitted characters.
    return name + ".aifc";
}

// Needs the game published and its connection manager made; otherwise it registers nothing. The
// handlers capture no game and look up the current one, or the shared war or player, when a
// message arrives.
void QVGame::registerUplinkHandlers() {
    auto game = sharedInstance();
    if (!game || !game->connectionManager()) return;
    auto& manager = *game->connectionManager();
    using Payload = std::optional<Value>;
    // Gives the handlers one value to read whether or not a payload came: a missing payload is
    // replaced by the shared null value. The result is a reference into the payload, valid only
    // during the handler's call.
    auto dict = [](const Payload& p) -> const Value& { return p ? *p : Value::null(); };

    manager.registerUplinkServerMessage("SHOW_BATTLE_ANIMATION", [dict](const Payload& p) {
        const Value& d = dict(p);
        const auto x = static_cast<std::int32_t>(d["hex_x"].intValue());
        const auto y = static_cast<std::int32_t>(d["hex_y"].intValue());
        // Only announces the battle at this hex; the listeners of the event show it. The replay
        // scene is not started from here.
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrepareForBattleEvent::initWithHexX(x, y));
    });
    manager.registerUplinkServerMessage("SEND_GROWL", [dict](const Payload& p) {
        const Value& d = dict(p);
        // Text and sound are independent: a message may carry one, both or neither, and a refused
        // sound name does not hold back the text.
        if (const Value* body = d.find("body"); body && body->isString())
            QVAlertEvent::broadcastAlert(XKLocalizer::sharedInstance()->localizeString(body->string()));
        if (const Value* sound = d.find("sound"); sound && sound->isString()) {
            if (auto file = growlSoundFile(sound->string()))
                QVMedia::playFrameworkFriendlySound(*file);
            else
                platform::logWarning("SEND_GROWL: sound name refused: %s", sound->string().c_str());
        }
    });
    // The guild war's messages act on the local player's war; their payloads are not read.
    manager.registerUplinkServerMessage("WD_GUILD_MATCH_FOUND", [](const Payload&) {
        platform::logInfo("Found WD match");
        // The state is refreshed first and the match is marked afterwards. Without a local war the
        // message is only logged.
        if (auto war = QVWorldDominationWar::localWar()) {
            war->refreshState();
            war->setUplinkMatched(true);
        }
    });
    manager.registerUplinkServerMessage("WD_GUILD_MATCH_PENDING", [](const Payload&) {
        platform::logInfo("WD match pending");
        if (auto war = QVWorldDominationWar::localWar()) war->refreshState();
    });
    manager.registerUplinkServerMessage("WD_STATE_WAR_END", [](const Payload&) {
        platform::logInfo("War ended!");
        if (auto war = QVWorldDominationWar::localWar()) war->endWar();
    });
    manager.registerUplinkServerMessage("WD_STATE_WAR_CLOSE", [](const Payload&) {
        platform::logInfo("War closed!");
        if (auto war = QVWorldDominationWar::localWar()) war->closeWar();
    });
    manager.registerUplinkServerMessage("MAP_SYNC", [](const Payload&) {
        // Syncs the source at once, outside its own rhythm; before a world is known there is no
        // source and the message has no effect.
        if (auto g = sharedInstance(); g && g->mapDataSource()) g->mapDataSource()->syncNow();
    });
    manager.registerUplinkServerMessage("UPDATE_GOALS", [](const Payload&) {
        if (auto player = QVPlayerCommon::localPlayerCommon()) player->getGoals();
    });
}

// Made by name: until a menu is linked in, its absence is logged.
void QVGame::showCommanderUpgradesMenu() {
    if (auto menu = qvMakeMenuNamed("QVCommanderUpgradesMenu")) menu->show();
}

void QVGame::showFusionMenu() {
    if (auto menu = qvMakeMenuNamed("QVFusionMenu")) menu->show();
}

// --- defense leaders --------------------------------------------------------------------------------

void QVGame::showAssignDefenseLeaderPopupWithMembers(const std::vector<std::shared_ptr<QVGuildMember>>& members) {
    // The popup belongs to nobody here; the game makes it, shows it and keeps no pointer to it.
    QVGuildAssignDefenseLeaderPopup::initWithMembers(members)->show();
}
