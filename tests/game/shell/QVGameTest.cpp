// The game object's own rules, on an object made without the log-in: map data sizing and sync,
// the player-sync switch, the frame events, the uplink fan-out, growl sounds, settings switches
// and the dialog stash.
#include <gtest/gtest.h>

#include "game/core/QVShellEvents.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVMapDataSource.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVUserInfo.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameScene.h"
#include "game/shell/QVGameView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVSettingsMenuEntry.h"
#include "kit/QVTimerManager.h"
#include "kit/ui/XKDialog.h"
#include "platform/Clock.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"
#include "support/TempDir.h"

using platform::Value;

namespace {

// A game object without layers or log-in; tests give it the pieces they need.
class ProbeGame : public QVGame {
public:
    // These setters write inherited members directly, so a test supplies the one collaborator its
    // rule needs and the others stay as the constructor left them. Passing nullptr to useGameView
    // lets the view go again, which the map menu test does at its end.
    void useGameView(std::shared_ptr<QVGameView> v) { gameView_ = std::move(v); }
    void useConnectionManager(std::shared_ptr<QVConnectionManager> m) { connectionManager_ = std::move(m); }
    void useLocalPlayer(std::shared_ptr<QVPlayer> p) { localPlayer_ = std::move(p); }
};

// A listener that logs events in arrival order. Both vectors only grow, so a test that looks at a
// later stretch has to clear them itself.
struct Recorder {
    std::vector<std::string> types;
    std::vector<double> seconds;
    void onEvent(const std::shared_ptr<QVEvent>& e) {
        types.push_back(e->eventType());
        // Seconds are logged for the two frame events alone; another event, such as
        // "qvMsgRefreshMap", adds just its type. The frame test expects four seconds for four
        // events, so an event must match exactly one of these two casts.
        if (auto p = std::dynamic_pointer_cast<QVMsgPrePreRenderEvent>(e)) seconds.push_back(p->seconds());
        if (auto p = std::dynamic_pointer_cast<QVMsgPreRenderEvent>(e)) seconds.push_back(p->seconds());
    }
};

// Members are built in declaration order and the loop's initializer reads the clock, so the clock
// has to stay declared above the loop. The game is a fresh object per test, while much of what it
// talks to is shared by the whole process and is reset in SetUp and TearDown.
struct QVGameRules : ::testing::Test {
    qvtest::TempDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(100.0, 1.8e9);
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    std::shared_ptr<ProbeGame> game = std::make_shared<ProbeGame>();

    // The settings, the properties, the user and the main loop are process-wide, so each test sets
    // them to a known start instead of relying on what ran before it.
    void SetUp() override {
        platform::Paths::setDataDir(dir.path());
        platform::UserDefaults::resetStandard();
        platform::MainLoop::setMain(loop);
        QVSharedGameProperties::resetSharedInstance();
        QVMedia::resetForTesting();
        // Made without the log-in: start-up is not complete and there is no player yet.
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        QVUserInfo::setSharedInstance(nullptr);
    }
    void TearDown() override {
        QVSharedGameProperties::resetSharedInstance();
        // The uplink test installs a receiver that captures a local vector by reference. Emptying
        // the list here keeps a later reply from calling into a vector that is gone.
        QVServicesCommon::setClassesForNotifyDataDownloaded({});
        platform::UserDefaults::resetStandard();
    }
    // Publishes a new properties object through the same entry point a download uses. It starts
    // from defaults on each call, so a field set in an earlier call has to be set again if it is
    // still wanted.
    static void properties(const std::function<void(QVSharedGameProperties&)>& fill) {
        auto p = QVSharedGameProperties::create();
        fill(*p);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(p);
    }
};

// The segment size is the server's value but at least 20, and an override replaces it. The cache
// is the larger of the server's count and (140/segment + 2) squared, with integer division: 35
// gives 4 + 2 = 6, so 36; 40 gives 3 + 2 = 5, so 25; 141 gives 0 + 2, so 4. In the last row, 50
// gives 2 + 2 = 4, so 16, which beats the server's 10.
TEST_F(QVGameRules, MapDataSegmentAndCacheSizes) {
    // An override_ of 0 means that the row has none. An empty Value stands for a property the
    // server did not send.
    struct Row {
        Value serverSegment, serverCache;
        std::int32_t override_, segment, cache;
    };
    const Row rows[] = {
        {Value(), Value(), 0, 20, 81},                        // absent: 20, (140/20 + 2)^2
        {Value(10), Value(), 0, 20, 81},                      // raised to 20
        {Value(35), Value(), 0, 35, 36},
        {Value(40), Value(), 0, 40, 25},
        {Value(141), Value(), 0, 141, 4},
        {Value(20), Value(100), 0, 20, 100},                  // the server's larger cache wins
        {Value(20), Value(10), 50, 50, 16},                   // the override wins over the server
    };
    for (const auto& r : rows) {
        properties([&](QVSharedGameProperties& p) {
            p.clientMapCacheSegmentSize = r.serverSegment;
            p.clientMapCachedSegments = r.serverCache;
        });
        // One game object serves all rows and keeps its override between them, so a row without
        // one clears it explicitly.
        if (r.override_ > 0) game->overrideMapSegmentSize(r.override_); else game->clearOverrideMapSegmentSize();
        EXPECT_EQ(game->mapDataSegmentSize(), r.segment) << r.serverSegment.stringValue();
        EXPECT_EQ(game->mapDataCacheSize(), r.cache) << r.serverSegment.stringValue();
    }
}

// Follows one source through its life: none without a world, created on the world change, kept
// when the same world is named again, and replaced on request. The sync switch belongs to the game
// and not to the source, so it has to survive the replacement.
TEST_F(QVGameRules, TheMapDataSourceFollowsTheWorldAndTheSyncSwitch) {
    auto recorder = std::make_shared<Recorder>();
    QVBroadcaster::sharedInstance().addEventListener(&Recorder::onEvent, recorder, "qvMsgRefreshMap");
    // Recreating without a world still sends "qvMsgRefreshMap", so listeners hear of it even when
    // the result is no source. The later count of 2 is this event plus the one from the world
    // change.
    game->recreateMapDataSource();
    EXPECT_EQ(game->mapDataSource(), nullptr);  // no world yet
    EXPECT_EQ(recorder->types.size(), 1u);

    // A reply naming the world gives the local player a world; the world change recreates the source.
    auto player = QVPlayer::create();
    // The player is set in two places: the game reads its own member, while the static reply
    // handler looks for the shared local player. Both must be the same object, or the reply would
    // update a player the game does not use.
    game->useLocalPlayer(player);
    QVPlayerCommon::setLocalPlayerCommon(player);
    // This game was made without the log-in, so the test connects the world change to it by hand.
    QVBroadcaster::sharedInstance().addEventListener(&QVGame::onWorldChanged, std::static_pointer_cast<QVGame>(game),
                                                    QVPlayerCommon::kWorldChangedEvent);
    const Value reply(platform::Dictionary{{"world_info", Value(platform::Dictionary{{"world_id", Value(7)}, {"radius", Value(300)}})}});
    QVPlayerCommon::notifyDataDownloaded(reply, 0);
    ASSERT_TRUE(player->world());
    EXPECT_EQ(player->world()->worldId, 7);
    auto source = game->mapDataSource();
    ASSERT_TRUE(source);
    EXPECT_EQ(source->world(), player->world());
    // No properties were published in this test, so the segment size is the lower bound of 20.
    EXPECT_EQ(source->segmentSize(), 20);
    EXPECT_TRUE(source->mapSyncEnabled());
    EXPECT_EQ(recorder->types.size(), 2u);
    // The same world again announces nothing.
    QVPlayerCommon::notifyDataDownloaded(reply, 0);
    // Comparing the pointer shows that the source was kept, not rebuilt with equal contents.
    EXPECT_EQ(game->mapDataSource(), source);

    // The switch counts its holders: two pushes and one pop leave 1, so sync is off. The pop after
    // the source is recreated brings the count to 0 and turns sync on in the new source.
    game->mapSyncDisablePush();
    game->mapSyncDisablePush();
    game->mapSyncDisablePop();
    EXPECT_FALSE(source->mapSyncEnabled());
    // A new source takes the switch's state.
    game->recreateMapDataSource();
    EXPECT_FALSE(game->mapDataSource()->mapSyncEnabled());
    game->mapSyncDisablePop();
    EXPECT_TRUE(game->mapDataSource()->mapSyncEnabled());
    // TearDown does not clear the shared local player, so the test does it before its player goes
    // out of scope.
    QVPlayerCommon::setLocalPlayerCommon({});
}

// Two conditions must hold together: enablePlayerSync has been called, and the disabler count is
// zero or less. Either one failing keeps the manager's automatic sync off.
TEST_F(QVGameRules, PlayerSyncIsAutomaticOnlyAfterEnablingAndWhileNoDisablerHoldsIt) {
    auto timers = QVTimerManager::create(clock);
    auto manager = QVConnectionManager::create(timers, platform::Reachability::create(true));
    game->useConnectionManager(manager);
    // Pushes made before enabling count as well: 2 - 1 leaves 1, which is why the enabling below
    // does not turn sync on yet.
    game->playerSyncDisablePush();
    game->playerSyncDisablePush();
    game->playerSyncDisablePop();
    EXPECT_FALSE(manager->syncAutomatically());
    game->enablePlayerSync();
    EXPECT_FALSE(manager->syncAutomatically());  // one disabler still holds it
    game->playerSyncDisablePop();
    EXPECT_TRUE(manager->syncAutomatically());
    game->playerSyncDisablePop();  // not clamped: below zero stays on
    EXPECT_TRUE(manager->syncAutomatically());
    // The extra pop left the count at -1, so the first push brings it to 0 and the second to 1,
    // where sync goes off. After an unmatched pop a single push is therefore not enough to hold
    // sync.
    game->playerSyncDisablePush();
    game->playerSyncDisablePush();
    EXPECT_FALSE(manager->syncAutomatically());
}

TEST_F(QVGameRules, EachFrameSendsThePrePreRenderThenThePreRenderEvent) {
    auto recorder = std::make_shared<Recorder>();
    auto& b = QVBroadcaster::sharedInstance();
    b.addEventListener(&Recorder::onEvent, recorder, "qvMsgPrePreRender");
    b.addEventListener(&Recorder::onEvent, recorder, "qvMsgPreRender");
    // The two frames have different lengths, so the recorded seconds show which frame an event
    // belongs to and that both events of a frame carry the same time.
    game->advanceTime(0.033);
    game->advanceTime(0.034);
    EXPECT_EQ(recorder->types, (std::vector<std::string>{"qvMsgPrePreRender", "qvMsgPreRender", "qvMsgPrePreRender", "qvMsgPreRender"}));
    EXPECT_EQ(recorder->seconds, (std::vector<double>{0.033, 0.033, 0.034, 0.034}));
    // Running emitters advance with the game and drop out once finished (one the bundle does not
    // define has nothing to run).
    auto& emitters = QVEmitterManager::sharedInstance();
    // The emitter is listed as soon as it is started, even with nothing to run, and leaves the
    // list during the next frame. The local pointer keeps it alive so that its elapsed time can
    // still be read afterwards.
    auto effect = emitters.startEmitterWithName("NoSuchEmitter", SPPoint(10, 10));
    EXPECT_EQ(emitters.emitters().size(), 1u);
    game->advanceTime(0.5);
    EXPECT_DOUBLE_EQ(effect->elapsedTime(), 0.5);
    EXPECT_TRUE(emitters.emitters().empty());
    recorder->types.clear();
    // Before start-up is complete none of the once-only requests goes out.
    properties([](QVSharedGameProperties& p) { p.enableGnrGoldSales = p.enableIapBundles = p.enableLeaderboardEvent = true; });
    // The three features are switched on, so the incomplete start-up is what holds the requests
    // back here.
    game->advanceTime(0.033);
    EXPECT_FALSE(game->requestedSaleInfo());
    EXPECT_FALSE(game->requestedAvailableBundles());
    EXPECT_FALSE(game->requestedEventRewards());
    // Nor after it before the game data is open: the offers name its rows.
    RGGameInformation::sharedInstance()->setIsStartupComplete(true);
    auto user = QVUserInfo::create();
    user->isTutorialComplete = true;
    QVUserInfo::setSharedInstance(user);
    // Start-up and tutorial are now complete, but the game data is not active. Bundles and event
    // rewards must still wait; the sale request is not checked at this stage.
    game->advanceTime(0.033);
    EXPECT_FALSE(game->requestedAvailableBundles());
    EXPECT_FALSE(game->requestedEventRewards());
    game->onGameDataActive(nullptr);  // as "qvMsgDataInitiallyDownloaded" tells it
    // The requests go out from the frame step and not from the data handler, so one more frame has
    // to run before the flags are set.
    game->advanceTime(0.033);
    EXPECT_TRUE(game->requestedSaleInfo());
    EXPECT_TRUE(game->requestedAvailableBundles());
    EXPECT_TRUE(game->requestedEventRewards());
    // Start-up state and user are shared by the process and were changed above, so they are put
    // back before the next test.
    RGGameInformation::sharedInstance()->setIsStartupComplete(false);
    QVUserInfo::setSharedInstance(nullptr);
}

// An uplink result is split into its parts and each dictionary in it is passed on separately. The
// "sync" entry arrives as a player sync and the "other" entry as an ordinary reply.
TEST_F(QVGameRules, UplinkServiceResultsReachTheModelWithTheirServiceType) {
    std::vector<std::pair<std::string, int>> seen;
    QVServicesCommon::setClassesForNotifyDataDownloaded(
        {[&](const Value& d, int type) { seen.emplace_back(d["tag"].stringValue(), type); }});
    // Of the four things in this reply two are delivered. The number under "number" and the string
    // in the responses array are not dictionaries and are skipped without stopping the rest.
    const Value result(platform::Dictionary{
        {"responses", Value(platform::Array{Value(platform::Dictionary{{"sync", Value(platform::Dictionary{{"tag", Value("a")}})},
                                                                       {"other", Value(platform::Dictionary{{"tag", Value("b")}})},
                                                                       {"number", Value(5)}}),
                                            Value("not a dictionary")})}});
    game->connectionManagerDidReceiveUplinkServiceResult(result);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (std::pair<std::string, int>{"a", qvservicetype::kPlayerSync}));
    EXPECT_EQ(seen[1], (std::pair<std::string, int>{"b", qvservicetype::kOrdinary}));
    // A server object is handed on whole, without the "responses" wrapper, and counts as an
    // ordinary reply.
    game->connectionManagerDidReceiveUplinkServerObject(Value(platform::Dictionary{{"tag", Value("c")}}));
    EXPECT_EQ(seen.back(), (std::pair<std::string, int>{"c", qvservicetype::kOrdinary}));
}

TEST_F(QVGameRules, RepliesReachTownsBeforeBuildingsAndTheIndexesGoWithTheGame) {
    auto record = QVPlayerModel::create();
    // The same id, "1001", is on the player record, the town and the building. That is what makes
    // the town the local player's own, so that it can appear as the home town.
    record->setPlayerId("1001");
    RGGameInformation::sharedInstance()->setPlayer(record);
    auto player = QVPlayer::create();
    QVPlayerCommon::setLocalPlayerCommon(player);
    // The order of registration is the order in which receivers see a reply. If buildings came
    // before towns, a building arriving together with its new town would find no town to join.
    QVGame::registerModelReceivers();

    // One reply makes an own town and its building: the town is there when the building arrives.
    auto town = QVPlayerTownModel::create();
    town->townId = 1;
    town->playerId = "1001";
    town->type = 2;
    auto building = QVPlayerBuildingModel::create();
    building->buildingId = 7;
    building->townId = 1;
    building->playerId = "1001";
    building->hexX = 3;
    QVServicesCommon::handleResponseWithDictionary(
        Value(platform::Dictionary{{"player_town", Value(std::static_pointer_cast<platform::Object>(town))},
                                   {"player_building", Value(std::static_pointer_cast<platform::Object>(building))}}),
        qvservicetype::kOrdinary);
    auto home = player->hometown();
    ASSERT_TRUE(home);
    ASSERT_EQ(home->buildings().size(), 1u);
    // This reference keeps the building alive past the game's release. The failed lookups below
    // therefore come from emptied indexes and not from destroyed objects.
    auto held = home->buildings().front();

    // Releasing the game releases the indexes, though the player still holds the objects.
    game.reset();
    EXPECT_FALSE(QVTown::townForTownId(1, "1001"));
    EXPECT_FALSE(QVBuilding::buildingForHexX(3, 0));
    EXPECT_EQ(home->buildings().front(), held);

    QVPlayerCommon::setLocalPlayerCommon({});
    RGGameInformation::sharedInstance()->setPlayer(nullptr);
}

TEST_F(QVGameRules, AGrowlSoundStaysInsideTheBundle) {
    EXPECT_EQ(QVGame::growlSoundFile("coins"), "coins.aifc");
    EXPECT_EQ(QVGame::growlSoundFile("level_up-2"), "level_up-2.aifc");
    // A name can come from outside the game, so anything that could leave the sound folder or name
    // another kind of file is refused: separators, dots, spaces and the empty name. The extension
    // is added by the function, which is why "name.aifc" fails too.
    for (const char* bad : {"", "../../etc/passwd", "sub/dir", ".hidden", "a b", "x\\y", "name.aifc"})
        EXPECT_FALSE(QVGame::growlSoundFile(bad)) << bad;
    // The letters are allowed ones, so it is the length of 65 that is refused.
    EXPECT_FALSE(QVGame::growlSoundFile(std::string(65, 'a')));
}

// The count must be exactly twelve music toggles when the sound effects entry is toggled. Toggling
// sound effects or the world hexes sets the count back to zero, so each attempt starts afresh.
TEST_F(QVGameRules, TwelveMusicTogglesThenSoundEffectsArmTheLocalizationQuestion) {
    auto& defaults = platform::UserDefaults::standard();
    auto entries = game->settingsMenuEntries();
    ASSERT_EQ(entries.size(), 5u);  // no social network: no "Post to Facebook"
    EXPECT_EQ(entries[0]->storageKey(), "settings_music_enabled");
    // Values alternate, starting with true, so each call in a run is a real change of the setting.
    auto toggle = [&](int entry, int times) {
        for (int i = 0; i < times; ++i) entries[entry]->setValue(i % 2 == 0);
    };
    for (int musicToggles : {11, 13}) {
        toggle(0, musicToggles);
        toggle(1, 1);
        EXPECT_FALSE(defaults.objectForKey(QVGame::kTestLocalizationKey)) << musicToggles;
    }
    // Six and six would make twelve, but the world hexes toggle between them resets the count, so
    // sound effects finds 6 and arms nothing.
    toggle(0, 6);
    toggle(2, 1);  // World Hexes Visible resets the count
    toggle(0, 6);
    toggle(1, 1);
    EXPECT_FALSE(defaults.objectForKey(QVGame::kTestLocalizationKey));
    toggle(0, 12);
    toggle(1, 1);
    EXPECT_EQ(defaults.objectForKey(QVGame::kTestLocalizationKey)->stringValue(), "yes");
    EXPECT_EQ(QVGame::settingsToggleCounter(), 0);

    // The entries are built from the current properties on each call, so the list has to be
    // fetched again to show the Facebook entry.
    properties([](QVSharedGameProperties& p) { p.enableFacebookConnect = true; });
    EXPECT_EQ(game->settingsMenuEntries().back()->storageKey(), "post_to_facebook_enabled");
}

TEST_F(QVGameRules, ActiveDialogsAreHiddenForTheBattleAndShownAgainInOrder) {
    auto parent = platform::ui::View::create({0, 0, 480, 320});
    auto manager = XKDialogManager::sharedDialogManager();
    manager->setParentView(parent);
    auto a = XKDialog::create(), b = XKDialog::create();
    a->show();
    b->show();
    // Stashing takes the backing view away together with the dialogs, so the parent is left with
    // no subviews at all.
    game->stashActiveDialogs();
    EXPECT_TRUE(parent->subviews().empty());
    game->unstashActiveDialogs();
    // Backing view under the newer dialog: a, backing, b.
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[0], a->view());
    EXPECT_EQ(parent->subviews()[1], manager->backingView());
    EXPECT_EQ(parent->subviews()[2], b->view());
    // The dialog manager is shared and the parent view is local to this test, so the dialogs are
    // dismissed and the parent is detached before it goes.
    manager->dismissAllDialogs();
    EXPECT_TRUE(manager->activeDialogs().empty());
    manager->setParentView(nullptr);
}

TEST_F(QVGameRules, AMenuClosingOverTheMapClearsItsSelectionAndTownPreview) {
    QVGameCommon::setSharedInstance(game);
    game->useGameView(QVGameView::create(480, 320, platform::InterfaceOrientation::LandscapeRight));
    // The first scene switch on a new stage is applied inside the call, so the world is available
    // on the next line without running a frame.
    game->switchScene(QVSceneClass::of<QVGameScene>());
    const auto map = game->world();
    ASSERT_TRUE(map);
    auto world = QVWorld::create();
    world->radius = 40;
    auto tile = QVTile::initWithHexX(2, 1, 0, {}, world.get());
    tile->setIsLoading(false);
    // The hook captures the local tile by reference and answers for hex (2, 1) alone. It has to be
    // reset before the test returns, because the host outlives the tile.
    QVIsoWorldHost::current().tileAtHex = [&](std::int32_t x, std::int32_t y) { return x == 2 && y == 1 ? tile : nullptr; };
    map->selectTileAtHexX(2, 1);
    ASSERT_TRUE(map->isTileSelected());
    map->showTownPreview(tile);
    ASSERT_TRUE(map->townPreviewSprite()->visible());

    // The menus reach the map only through the shared game object.
    auto menu = QVContextDialog::create();
    menu->hideAndDeselectTile(true, true);
    EXPECT_FALSE(map->isTileSelected());
    EXPECT_FALSE(map->selectedTileImage()->visible());
    EXPECT_FALSE(map->townPreviewSprite()->visible());
    // A second tap on the same hex selects it again instead of clearing a stale selection.
    map->selectTileAtHexX(2, 1);
    EXPECT_TRUE(map->isTileSelected());

    QVIsoWorldHost::reset();
    QVMapMenuOpener::reset();
    game->useGameView(nullptr);
    QVGameCommon::setSharedInstance(nullptr);
}

// The range starts below zero and runs to 11, so an unknown or negative terrain is checked to be
// unbuildable, not just the neighbours of 0 and 8.
TEST(QVGameTerrain, OnlyOpenGroundIsBuildable) {
    for (int t = -1; t < 12; ++t) EXPECT_EQ(qv_is_buildable_terrain(t), t == 0 || t == 8) << t;
}

}  // namespace
