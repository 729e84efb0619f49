// The log-in against the development server: the whole road from the load-game request to the
// game object's hand-off, the static-data failures and their fall-backs, the "Failed to connect"
// alert, the push token, the language choice and the game-centre link.
#include <gtest/gtest.h>

#include <fstream>

#include "game/LoginTestSupport.h"
#include "game/records/QVUserInfo.h"
#include "game/session/QVChatManager.h"
#include "support/TestPaths.h"
#include "qv/build_settings.h"

using namespace logintest;

TEST_F(LoginTest, LogsInThroughEveryStepInOrder) {
    int adsInitialised = 0;
    QVLoginControllerHooks::shared().initializeAdsManager = [&] { ++adsInitialised; };
    auto login = newLogin();
    login->setRemoteNotificationToken("a1b2c3");  // known before the reply
    login->loginWithDelegate(gameObject);
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));

    EXPECT_EQ(steps, loggedInSteps());
    EXPECT_TRUE(gameObject->result.contains("uplink_info"));
    EXPECT_TRUE(login->loggedIn());
    EXPECT_TRUE(RGGameInformation::sharedInstance()->isStartupComplete());
    EXPECT_TRUE(gameObject->logGameStartOnNextUpdate());
    EXPECT_EQ(gameObject->desiredServerGameDataVersion(), kVersion);
    EXPECT_EQ(ServiceManager::locale(), "en-US");
    EXPECT_EQ(adsInitialised, 1);
    EXPECT_FALSE(login->triedFallback());

    // The reply's settings are installed, the data version downloaded and active.
    ASSERT_TRUE(QVSharedGameProperties::sharedInstance());
    EXPECT_EQ(QVSharedGameProperties::sharedInstance()->chatHistoryLength, 50);
    EXPECT_TRUE(RGGameInformation::sharedInstance()->assetTypeMd5s().contains("asset_index"));
    EXPECT_EQ(XKServerConfig::sharedInstance().baseCDNURL(), server.baseUrl());
    EXPECT_EQ(loader->usingDirectory(), kVersion);
    EXPECT_EQ(loader->activeDirectory(), kVersion);
    EXPECT_EQ(loader->localization(), "en-US");
    EXPECT_TRUE(assets->assetWasDownloaded("images/tutorial/tutorial.json"));

    // On the wire: the load-game request, then the data and the index, then the tutorial assets.
    std::vector<std::string> targets;
    for (const Value& r : requests()) targets.push_back(r["target"].stringValue());
    auto first = [&](const std::string& part) {
        for (std::size_t i = 0; i < targets.size(); ++i)
            if (targets[i].find(part) != std::string::npos) return static_cast<int>(i);
        return -1;
    };
    const int authenticate = first("authenticate_iphone"), index = first("asset_index/"),
              data = first(std::string("sqlite/") + kVersion + "/GameDataProvider_en-US.db"), tutorial = first("tutorial/tutorial.json");
    ASSERT_EQ(authenticate, 0);
    ASSERT_GT(index, authenticate);
    ASSERT_GT(data, authenticate);
    EXPECT_GT(tutorial, index);
    EXPECT_GT(tutorial, data);

    // The token known before the reply goes after it; a later one at once; a missing one never.
    login->setRemoteNotificationToken(std::nullopt);
    login->setRemoteNotificationToken("d4e5f6");
    auto tokens = waitForBodies(2, "json_gateway", "register_device_token");
    ASSERT_EQ(tokens.size(), 2u);
    EXPECT_NE(tokens[0].find("\"a1b2c3\""), std::string::npos);
    EXPECT_NE(tokens[1].find("\"d4e5f6\""), std::string::npos);

    const std::string started = std::string("data_download_started: \"") + server.baseUrl() + "sqlite/\", \"" + kVersion + "\"";
    EXPECT_EQ(logRecords(1, started).size(), 1u);
    EXPECT_EQ(logRecords(1, "message=message=login_success,message_type=GAME_START").size(), 1u);
    EXPECT_EQ(logRecords(1, "message=message=data_download_succeeded,message_type=GAME_DATA_LOAD").size(), 1u);
}

// No data in the chosen language: one more load in "en-US", which succeeds.
TEST_F(LoginTest, DataMissingInTheChosenLanguageFallsBackToEnUS) {
    envVars.language("fr_FR.UTF-8");
    auto login = startLogin();
    // The loader tries the missing file twice, 0.5 s apart.
    ASSERT_TRUE(runUntil([&] { return loader->consecutiveFailures() == 1; }));
    game.env.clock->advance(0.501);
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    EXPECT_EQ(steps, loggedInSteps());
    EXPECT_EQ(ServiceManager::locale(), "fr-FR");
    EXPECT_TRUE(login->triedFallback());
    EXPECT_EQ(login->numRetryLogins(), 1);
    EXPECT_EQ(loader->localization(), "en-US");
    EXPECT_EQ(loader->activeDirectory(), kVersion);
    EXPECT_EQ(logRecords(1, "data_download_failed: ").size(), 1u);
}

// Both loads fail: the game goes on with the data in use 0.2 s after the second failure, and
// every later reply of the same controller skips the static data.
TEST_F(LoginTest, SecondDataFailureProceedsAfterAFifthOfASecond) {
    auto failing = std::make_shared<gamedatatest::FakeAssetSource>();
    loader->setAssetSource(failing);
    auto login = startLogin();
    ASSERT_TRUE(game.env.runUntil([&] { return login->loginCommand() != nullptr; }));
    auto& loop = *game.env.loop;
    auto& clock = *game.env.clock;
    // Each load tries twice, 0.5 s apart, before it reports the failure.
    for (int load = 0; load < 2; ++load) {
        loop.runUntilIdle();
        clock.advance(0.501);
        loop.runUntilIdle();
    }
    EXPECT_EQ(failing->requests.size(), 4u);
    EXPECT_EQ(login->numRetryLogins(), 2);
    EXPECT_EQ(loader->localization(), "en-US");
    EXPECT_EQ(gameObject->told, 0);
    clock.advance(0.19);
    loop.runUntilIdle();
    EXPECT_EQ(gameObject->told, 0);
    clock.advance(0.02);
    loop.runUntilIdle();
    ASSERT_EQ(gameObject->told, 1);
    EXPECT_EQ(steps, loggedInSteps());
    EXPECT_EQ(loader->activeDirectory(), "qv_20140521_0");

    login->serviceDidFinishLoadGameWithResult(login->result(), login->loginCommand());
    EXPECT_EQ(gameObject->told, 2);
    loop.runUntilIdle();
    EXPECT_EQ(failing->requests.size(), 4u);
    EXPECT_EQ(logRecords(2, "data_download_failed: ").size(), 2u);
}

// The alert a failed start shows: the player may only retry.
void expectRetryAlert(platform::ui::AlertView& alert) {
    EXPECT_EQ(alert.title(), "Failed to connect");
    EXPECT_EQ(alert.message(), "Cannot connect to server. You must have access to the internet to use this application.");
    ASSERT_EQ(alert.numberOfButtons(), 1);
    EXPECT_EQ(alert.buttonTitleAtIndex(0), "Retry");
}

// Taps an alert's first button through the window, as the player does.
void tapAlertButton(platform::ui::Window& window, platform::ui::AlertView& alert) {
    auto button = alert.buttonView(0);
    const auto b = button->bounds();
    const auto p = button->convertToWindow({b.x + b.width / 2, b.y + b.height / 2});
    for (auto phase : {platform::TouchPhase::Began, platform::TouchPhase::Ended}) {
        platform::Touch t;
        t.id = 7, t.phase = phase, t.x = p.x, t.y = p.y;
        platform::TouchEvent e;
        e.changed = {t};
        e.all = {t};
        window.handleTouchEvent(e);
    }
}

// A full disk: the bundle's data cannot be copied (its folder is a file here) and the downloads
// fail, so the game would run without static data. The player sees "Failed to connect" with
// "Retry", the game is not handed over, and a retry once the copy can be made logs in.
TEST_F(LoginTest, BundleDataThatCannotBeCopiedOffersRetry) {
    auto window = platform::ui::Window::create({480, 320});
    window->makeKeyWindow();
    const fs::path folder = platform::Paths::caches() / "game_data_dbs";
    fs::create_directories(folder.parent_path());
    std::ofstream(folder) << "a file where the data folder goes";
    loader->setAssetSource(std::make_shared<gamedatatest::FakeAssetSource>());
    auto& loop = *game.env.loop;
    auto& clock = *game.env.clock;
    // Both loads fail their two tries; the hand-over waits a fifth of a second.
    auto failLoads = [&] {
        for (int load = 0; load < 2; ++load) {
            loop.runUntilIdle();
            clock.advance(0.501);
            loop.runUntilIdle();
        }
        clock.advance(0.21);
        loop.runUntilIdle();
    };
    auto login = startLogin();
    ASSERT_TRUE(game.env.runUntil([&] { return login->loginCommand() != nullptr; }));
    failLoads();
    auto alert = window->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert, login->alertView());
    expectRetryAlert(*alert);
    EXPECT_EQ(gameObject->told, 0);
    EXPECT_TRUE(loader->bundleCopyFailed());
    EXPECT_EQ(logRecords(1, "message_type=STARTUP_FAILURE").size(), 1u);

    fs::remove(folder);
    tapAlertButton(*window, *alert);
    ASSERT_TRUE(runUntil([&] { return login->loginCommand() != nullptr && bodiesWith("authenticate_iphone").size() == 2; }));
    failLoads();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    EXPECT_FALSE(window->visibleAlert());
    EXPECT_FALSE(loader->bundleCopyFailed());
    EXPECT_TRUE(loader->gameDataDatabaseQueue());
    EXPECT_EQ(loader->activeDirectory(), "qv_20140521_0");
}

// Replies that skip the static data hand over at once, with the log-in already complete: the
// game object starts the connection manager when told, and the manager needs both flags.
TEST_F(LoginTest, RepliesWithoutStaticDataHandOverAtOnceWithStartupComplete) {
    for (bool nullVersion : {true, false}) {
        auto login = newLogin();
        login->setDelegate(gameObject);
        Dictionary reply{{"success", true}, {"cdn_url", server.baseUrl()}};
        if (nullVersion) reply.set("static_data_to_load", Value());
        gameObject->told = 0;
        steps.clear();
        login->serviceDidFinishLoadGameWithResult(Value(reply), std::make_shared<QVLoadGameCommand>());
        ASSERT_EQ(gameObject->told, 1);
        EXPECT_TRUE(gameObject->startupCompleteWhenTold);
        EXPECT_TRUE(gameObject->loggedInWhenTold);
        auto expected = loggedInSteps();
        expected.erase(expected.begin());  // no loading scene: the log-in was not started here
        EXPECT_EQ(steps, expected);
        EXPECT_FALSE(gameObject->desiredServerGameDataVersion());
        EXPECT_FALSE(ServiceManager::locale());
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
    }
}

// The start-up histories are asked for only once the load-game reply, with the ignore list that
// filters them, has reached the model; start-up is marked complete while the data still loads.
TEST_F(LoginTest, TheStartUpHistoriesWaitForTheLoadReplyThatCarriesTheIgnoreList) {
    auto chat = QVChatManager::create();
    QVChatManager::setSharedInstance(chat);
    auto info = QVUserInfo::create();
    info->isTutorialComplete = true;
    const auto heldInfo = QVUserInfo::sharedInstance();
    QVUserInfo::setSharedInstance(info);
    // Commands waiting in the dispatcher; a batch stays listed until the main loop takes its reply.
    const auto asked = [] {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            for (const auto& c : batch->commands)
                if (c->serviceName == "chatservice.chatservice") out.push_back(c->methodName);
        return out;
    };
    const auto frame = [&] {
        if (auto props = QVSharedGameProperties::sharedInstance()) {
            props->enableChatHistory = true;
            props->enableChatWhisper = true;
            props->enableChatWhisperHistory = true;
        }
        QVUserInfo::setSharedInstance(info);
        gameObject->advanceTime(1.0 / 30);
    };
    // A reply naming a data version: start-up is marked complete while the data loads, before the
    // hand-over applies the reply to the model.
    QVSharedGameProperties::sharedGamePropertiesDownloaded(QVSharedGameProperties::create());
    auto login = newLogin();
    login->setDelegate(gameObject);
    Dictionary reply{{"success", true}, {"cdn_url", server.baseUrl()}, {"static_data_to_load", loader->usingDirectory().value_or("")}};
    login->serviceDidFinishLoadGameWithResult(Value(reply), std::make_shared<QVLoadGameCommand>());
    ASSERT_TRUE(RGGameInformation::sharedInstance()->isStartupComplete());
    ASSERT_EQ(gameObject->told, 0);
    frame();
    EXPECT_TRUE(asked().empty()) << "asked for before the reply reached the model";
    // The hand-over applies the reply to the model; the histories follow on the next frame.
    login->proceedToLoadGame();
    ASSERT_EQ(gameObject->told, 1);
    frame();
    EXPECT_EQ(asked(), (std::vector<std::string>{"channels_history", "whispers_history"}));
    game.env.loop->runUntilIdle();
    QVChatManager::setSharedInstance({});
    QVUserInfo::setSharedInstance(heldInfo);
}

TEST_F(LoginTest, ReplySettingsOfOddShapes) {
    auto login = newLogin();
    auto reply = [&](Dictionary extra) {
        Dictionary d{{"success", true}, {"cdn_url", Value()}};
        for (const auto& [k, v] : extra) d.set(k, v);
        login->serviceDidFinishLoadGameWithResult(Value(d), std::make_shared<QVLoadGameCommand>());
    };
    // A null content address means the game server's.
    XKServerConfig::sharedInstance().updateBaseCDNURL("http://elsewhere.invalid/");
    reply({});
    EXPECT_EQ(XKServerConfig::sharedInstance().baseCDNURL(), server.baseUrl());

    struct Case {
        const char* name;
        Value md5s;
        Dictionary expected;
    } cases[] = {
        {"not a list", Value(R"({"asset_type":"a","md5":"1"})"), Dictionary{{"kept", "0"}}},
        {"not JSON", Value("[{"), Dictionary{{"kept", "0"}}},
        {"not a text", Value(Array{Value(Dictionary{{"asset_type", "a"}, {"md5", "1"}})}), Dictionary{{"kept", "0"}}},
        {"entries missing a part", Value(R"([{"asset_type":"a","md5":"1"},{"asset_type":"b"},{"md5":"2"},{"asset_type":3,"md5":"4"},7])"),
         Dictionary{{"a", "1"}}},
    };
    for (const auto& c : cases) {
        RGGameInformation::sharedInstance()->setAssetTypeMd5s(Dictionary{{"kept", "0"}});
        reply({{"asset_type_md5s", c.md5s}});
        EXPECT_EQ(RGGameInformation::sharedInstance()->assetTypeMd5s(), c.expected) << c.name;
    }

    // The app-rating prompt hears of the launch once per process, with the store id.
    std::vector<std::string> ratings;
    QVLoginControllerHooks::shared().appRatingAppLaunched = [&](bool launched, const std::string& id) {
        ratings.push_back((launched ? "launched " : "") + id);
    };
    auto properties = QVSharedGameProperties::create();
    properties->enableAppirater = true;
    reply({{"shared_game_properties", Value(properties)}});
    reply({{"shared_game_properties", Value(properties)}});
    EXPECT_EQ(QVSharedGameProperties::sharedInstance(), properties);
    static bool heardInThisProcess = false;  // a repeated run hears nothing more
    ASSERT_EQ(ratings.size(), heardInThisProcess ? 0u : 1u);
    if (!heardInThisProcess) {
        EXPECT_EQ(ratings[0], "launched " + XKServerConfig::sharedInstance().appStoreId().value_or(""));
    }
    heardInThisProcess = true;
}

// A failed load-game request shows "Failed to connect"; "Retry" sends it again, without limit,
// and the loading scene is not shown again.
TEST_F(LoginTest, FailedLoadGameOffersRetryUntilItWorks) {
    auto window = platform::ui::Window::create({480, 320});
    window->makeKeyWindow();
    auto tapButton = [&](const std::shared_ptr<platform::ui::AlertView>& alert) { tapAlertButton(*window, *alert); };

    auto login = newLogin();
    // No reply at all counts as a failure.
    login->serviceDidFinishLoadGameWithResult(Value(), nullptr);
    auto noData = window->visibleAlert();
    ASSERT_TRUE(noData);
    EXPECT_FALSE(login->loginCommand());
    noData->dismissWithClickedButtonIndex(0);

    std::shared_ptr<platform::ui::AlertView> previous;
    control("POST", "faults", R"({"path":"/index.php/json_gateway","kind":"status","status":500})");
    login->loginWithDelegate(gameObject);
    for (int failure = 0; failure < 2; ++failure) {
        ASSERT_TRUE(runUntil([&] { return window->visibleAlert() && window->visibleAlert() != previous; })) << failure;
        auto alert = window->visibleAlert();
        EXPECT_EQ(alert, login->alertView());
        expectRetryAlert(*alert);
        EXPECT_EQ(gameObject->told, 0);
        if (failure == 0) control("POST", "faults", R"({"path":"/index.php/json_gateway","kind":"status","status":500})");
        previous = alert;
        tapButton(alert);
        EXPECT_FALSE(window->visibleAlert());
        EXPECT_FALSE(login->alertView());
    }
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    EXPECT_EQ(steps, loggedInSteps());
    EXPECT_EQ(bodiesWith("authenticate_iphone").size(), 3u);
    EXPECT_EQ(logRecords(3, "message_type=STARTUP_FAILURE").size(), 3u);
}

TEST_F(LoginTest, LanguageIsTheLastOfferedMatchOfTheFirstPreferred) {
    struct Case {
        const char* locale;
        const char* offered;
        const char* expected;
    } cases[] = {
        {"pt_PT.UTF-8", "en-US pt-BR", "pt-BR"},
        {"ja_JP.UTF-8", "en-US pt-BR", "en-US"},
        {"", "de-DE en-US fr-FR", "en-US"},  // no preferred language reads as en-US
        {"es_ES", "es-ES en-US es-MX", "es-MX"},
        {"zh", "en-US zh", "zh"},
        {"de_DE", "de-DE  x d", "de-DE"},  // empty and one-letter pieces never match
        {"en_GB", "", "en-US"},
    };
    for (const auto& c : cases) {
        envVars.language(c.locale);
        EXPECT_EQ(QVLoginController::bestFitLanguageAndCountryCodeFromAvailableLanguages(c.offered), c.expected) << c.locale << " / " << c.offered;
    }
    platform::UserDefaults::standard().setBool("test_localization", false);
    EXPECT_EQ(QVLoginController::bestFitLanguageAndCountryCodeFromAvailableLanguages("en-US"), "leet");
}

// The game's tables from the server's data version, in the client's key form after the log-in
// and in the compressed-encrypted form through a loader of their own.
TEST_F(LoginTest, ServedGameDataAnswersTheGame) {
    qvRegisterStaticTables();
    XKStaticObject::clearObjectAndQueryCache();
    EXPECT_TRUE(QVItemStaticObject::speedUpActionTypes().empty()) << "no database yet";

    auto answers = [](const std::string& form) {
        EXPECT_TRUE(qvIsCapitalBuilding(12005)) << form;
        EXPECT_FALSE(qvIsCapitalBuilding(12001)) << form;
        auto event = QVEventLeaderboardStaticObject::getActiveEvent();
        ASSERT_TRUE(event) << form;
        EXPECT_TRUE(event->isDuringEvent()) << form;
        EXPECT_EQ(QVPlayerLevelStaticObject::maxLevel(), 50) << form;
        EXPECT_EQ(QVGoalStaticObject::getAllGoalsForChainId(1).size(), 3u) << form;
        EXPECT_EQ(QVItemStaticObject::speedUpActionTypes().size(), 4u) << form;
        EXPECT_EQ(QVItemStaticObject::speedUpTypeForSpeedupAction(7, 0), 1) << form << ": the march speed-up is absolute";
        EXPECT_EQ(QVItemStaticObject::speedUpTypeForSpeedupAction(6, 2), 2) << form << ": research speed-ups are percentages";
    };
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    ASSERT_EQ(loader->activeDirectory(), kVersion);
    auto timers = QVTimerManager::create(game.env.clock);
    QVTimerManager::setTimerManager(timers);
    struct Restore {
        std::shared_ptr<XKGameDataLoader> loader;
        ~Restore() {
            QVTimerManager::setTimerManager({});
            XKGameDataLoader::setSharedInstance(loader);
        }
    } restore{loader};
    timers->updateServerTime(1700000000);
    answers("key");

    auto cerod = XKGameDataLoader::create();
    cerod->setStore(std::make_shared<XKUserDefaultsGameDataStore>(temp / "cerod.plist"));
    cerod->setAssetSource(std::make_shared<XKHttpGameDataAssetSource>(server.baseUrl()));
    cerod->setBundleDataDirectory(fs::path(qvtest::bundleDir()) / "game_data");
    cerod->setMainLoop(game.env.loop);
    platform::Paths::setDataDir(temp / "cerod");
    cerod->initializeWithDefaultGameDataDirectory("qv_20140521_0", "qv_");
    auto delegate = std::make_shared<gamedatatest::RecordingDelegate>();
    cerod->load(kVersion, server.baseUrl(), delegate, true, "en-US", std::string(qv::build::kGameDataPassphrase));
    const bool loaded = runUntil([&] {
        // Only a retry's back-off is hurried.
        const double next = game.env.loop->nextTimerDelay();
        if (next >= 0 && next <= 0.5) game.env.clock->advance(next);
        return delegate->finished > 0 || !delegate->errors.empty();
    });
    ASSERT_TRUE(loaded) << platform::Value(cerod->loadingDetails()).description();
    ASSERT_EQ(delegate->finished, 1) << (delegate->errors.empty() ? "" : delegate->errors[0].localizedDescription());
    loader->closeCurrentDatabase();
    XKGameDataLoader::setSharedInstance(cerod);
    cerod->activateCurrentGameData();
    ASSERT_TRUE(cerod->start());
    EXPECT_TRUE(cerod->usingDirectory() == kVersion);
    EXPECT_EQ(bodiesWith(std::string("sqlite/") + kVersion + "/GameDataProvider_en-US_cerod.db").size(), 1u)
        << "the compressed-encrypted file was fetched";
    answers("cerod");
    cerod->closeCurrentDatabase();
}

TEST_F(LoginTest, PassPhraseAndWorldAddress) {
    EXPECT_EQ(QVLoginController::cerodPW(), std::nullopt);
    auto properties = QVSharedGameProperties::create();
    properties->enableCerod = true;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(properties);
    EXPECT_EQ(QVLoginController::cerodPW(), std::string(qv::build::kGameDataPassphrase));

    XKServerConfig::sharedInstance().updateBaseServerURL("http://host/qv/a/qv/");
    QVLoginController::updateServerUrlForWorldId(7);
    EXPECT_EQ(XKServerConfig::sharedInstance().baseServerURL(), "http://host/world7/a/world7/");
}

TEST_F(LoginTest, GameCenterCheckDecidesTheLinkDialog) {
    std::vector<std::pair<int, std::string>> dialogs;
    QVLoginControllerHooks::shared().showGameCenterAlertDialog = [&](const std::shared_ptr<QVGameCenterAlertDialogProtocol>&,
                                                                     std::int32_t type, const std::string& name) {
        dialogs.emplace_back(type, name);
    };
    platform::GameCenter::shared().setLocalPlayer({"G:42", "Ada", true});
    auto login = newLogin();
    struct Case {
        Value result;
        int dialog;  // -1: none
    } cases[] = {
        {Value("NO_RECORD_FOUND_IN_DEVICE_INFO_TABLE"), 0},
        {Value("USER_NOT_LINKED_TO_THE_GIVEN_SECONDARY_ID"), 0},
        {Value("LOGGED_INTO_A_DIFFERENT_SERVICE_ACCOUNT"), 1},
        {Value("NO_SECONDARY_ID_SET_FOR_CURRENT_USER"), 2},
        {Value("ACCOUNT_OWNED_BY_PLAYER"), -1},
        {Value("LINK_WILL_OVERWRITE_SECONDARY_ID"), -1},
        {Value("SOMETHING_NEW"), -1},
        {Value(3), -1},
    };
    for (const auto& c : cases) {
        dialogs.clear();
        login->serviceDidFinishCheckLinkDeviceToAccount(Value(Dictionary{{"result", c.result}}));
        if (c.dialog < 0) {
            EXPECT_TRUE(dialogs.empty()) << c.result.debugDescription();
        } else {
            ASSERT_EQ(dialogs.size(), 1u) << c.result.debugDescription();
            EXPECT_EQ(dialogs[0], std::make_pair(c.dialog, std::string("Ada")));
        }
    }

    // Confirming links the device; types 1 and 2 restart the game once the link succeeded.
    for (int type : {0, 1, 2}) {
        const int restartsBefore = appDelegate->restarts;
        login->gameCenterAlertDialogOk(type);
        auto sent = waitForBodies(static_cast<std::size_t>(type) + 1, "json_gateway", "link_device_to_account");
        ASSERT_EQ(sent.size(), static_cast<std::size_t>(type) + 1);
        EXPECT_NE(sent.back().find(R"("game_center","G:42")"), std::string::npos) << sent.back();
        ASSERT_TRUE(runUntil([&] { return game.overlay->count == 0; }));
        game.env.loop->runUntilIdle();
        EXPECT_EQ(appDelegate->restarts - restartsBefore, type == 0 ? 0 : 1) << type;
    }
    login->gameCenterAlertDialogCancel();
    EXPECT_EQ(bodiesWith("json_gateway", "link_device_to_account").size(), 3u);
}

TEST_F(LoginTest, GameCenterSignInChecksTheLinkOrSaysNotAuthenticated) {
    std::vector<std::pair<int, std::string>> dialogs;
    QVLoginControllerHooks::shared().showGameCenterAlertDialog = [&](const std::shared_ptr<QVGameCenterAlertDialogProtocol>&,
                                                                     std::int32_t type, const std::string& name) {
        dialogs.emplace_back(type, name);
    };
    auto login = newLogin();
    // Nobody signed in: a banner, and no request.
    login->authenticateToGameCenter();
    game.env.loop->runUntilIdle();
    ASSERT_EQ(platform::GameCenter::shared().shownBanners().size(), 1u);
    EXPECT_EQ(platform::GameCenter::shared().shownBanners()[0], std::make_pair(std::string("Korvane"), std::string("You are NOT authenticated!")));

    // Signed in: the check goes out; the development player is not linked, so the link dialog opens.
    platform::GameCenter::shared().setLocalPlayer({"G:42", "Ada", true});
    login->authenticateToGameCenter();
    auto sent = waitForBodies(1, "json_gateway", "check_link_device_to_account");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("game_center","G:42")"), std::string::npos) << sent[0];
    ASSERT_TRUE(runUntil([&] { return !dialogs.empty(); }));
    EXPECT_EQ(dialogs[0], std::make_pair(0, std::string("Ada")));
    EXPECT_TRUE(game.presenter->popups.empty());
    EXPECT_EQ(platform::GameCenter::shared().shownBanners().size(), 1u);
}
