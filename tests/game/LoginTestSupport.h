/*
 * Runs the game's log-in against a development server, with its files in a temporary folder.
 * SetUp() points the shared settings, log, loader and asset manager at that server and folder and
 * installs the recording game object and app delegate; TearDown() clears or resets these shared
 * hooks. The game object, the broadcaster listeners and the data-downloaded callback all append to
 * one `steps` list, so their relative order can be compared with loggedInSteps(). A test calls
 * startLogin(), turns the loop with runUntil(), then checks the steps, the game object's fields or
 * the requests the server recorded.
 */
#pragma once
// The log-in against the development server, for tests: a game object that records what the
// log-in asks of it, a loader and an asset manager in a temporary folder, the server's control
// interface and the recorded requests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>

#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVTechStaticObjects.h"
#include "game/model/QVCommander.h"
#include "game/model/QVRecordClasses.h"
#include "game/session/QVGameCommon.h"
#include "game/shell/QVAppDelegateCommon.h"
#include "game/shell/QVLoginController.h"
#include "kit/QVTimerManager.h"
#include "kit/XKLog.h"
#include "kit/XKServerConfig.h"
#include "kit/XKVelmoroKitSettings.h"
#include "kit/assets/XKAssetManager.h"
#include "kit/coding/XKValueCoding.h"
#include "platform/GameCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/GameCommandTestSupport.h"
#include "services/GameDataTestSupport.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"
#include "support/TestPaths.h"

namespace logintest {

using platform::Array;
using platform::Dictionary;
using platform::Value;
using namespace cmdtest;
namespace fs = std::filesystem;

inline constexpr const char* kVersion = "qv_20140601_1";

// Records what the log-in asks of the game object, and what held when it was told.
class TestGame : public QVGameCommon, public QVLoginControllerDelegate {
public:
    // Keeps a reference, not a copy: the vector must outlive this object.
    explicit TestGame(std::vector<std::string>& steps) : steps_(steps) {}
    void showLoadingScene() override { steps_.push_back("loading scene"); }
    // Commander owners as the game answers them.
    std::shared_ptr<platform::Object> townCommanderOwnerForTownId(std::int32_t townId) const override {
        return QVCommander::ownerForTownId(townId);
    }
    std::shared_ptr<platform::Object> armyCommanderOwnerForArmyId(std::int32_t armyId) const override {
        return QVCommander::ownerForArmyId(armyId);
    }
    // Samples the startup and logged-in flags inside the callback, because a check after the loop
    // has turned further could see later values. `told` is a count, so a second call shows up as
    // 2.
    void loginControllerDoneWithLoadGameResult(const Value& r) override {
        steps_.push_back("done");
        ++told;
        result = r;
        startupCompleteWhenTold = RGGameInformation::sharedInstance()->isStartupComplete();
        // A controller that is gone or was never set leaves loggedInWhenTold false.
        auto controller = login.lock();
        loggedInWhenTold = controller && controller->loggedIn();
    }
    // The game's connection manager (it names the chat channels) for tests that need one.
    void useConnectionManager(std::shared_ptr<QVConnectionManager> manager) { connectionManager_ = std::move(manager); }
    // A camera for the menus that move it; the map's selection and town preview, counted.
    void useCamera(std::shared_ptr<QVCamera> camera) { camera_ = std::move(camera); }
    void deselectTile() override { ++tilesDeselected; }
    void hideTownPreview() override { ++townPreviewsHidden; }
    int tilesDeselected = 0, townPreviewsHidden = 0;
    // Weak, so the game object does not keep the controller alive; newLogin() fills it in.
    std::weak_ptr<QVLoginController> login;
    int told = 0;
    Value result;
    bool startupCompleteWhenTold = false, loggedInWhenTold = false;

private:
    std::vector<std::string>& steps_;
};

class TestAppDelegate : public QVAppDelegateCommon {
public:
    void restartGameInstance() override { ++restarts; }
    int restarts = 0;
};

// Changes environment variables for one scope and puts the earlier values back on destruction. The
// environment belongs to the whole process, so a value left behind would reach later tests.
class ScopedEnv {
public:
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) {
            if (value) setenv(name.c_str(), value->c_str(), 1);
            else unsetenv(name.c_str());
        }
    }
    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first change of a name is saved: with LANG at "A", setting "B" and then "C"
        // still restores "A". The old text is copied before setenv, which may invalidate getenv's
        // pointer.
        if (!saved_.count(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
    // The user's language as the locale environment gives it; empty for none.
    void language(const std::string& locale) {
        set("LANGUAGE", std::nullopt);
        set("LC_ALL", std::nullopt);
        set("LC_MESSAGES", std::nullopt);
        set("LANG", locale.empty() ? std::string("C") : locale);
    }

private:
    // An empty optional means the variable was not set, so it is unset again rather than left as
    // an empty string.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Member order matters: destruction runs in reverse, so the loader and assets references go before
// the temporary folder, and `steps` outlives the fixture's hold on the game object that refers to
// it.
struct LoginTest : ::testing::Test {
    GameEnv game;
    qvtest::DevServerProcess server;
    qvtest::TempDir temp;
    ScopedEnv envVars;
    std::vector<std::string> steps;
    std::shared_ptr<TestGame> gameObject = std::make_shared<TestGame>(steps);
    std::shared_ptr<TestAppDelegate> appDelegate = std::make_shared<TestAppDelegate>();
    std::shared_ptr<XKGameDataLoader> loader;
    std::shared_ptr<XKAssetManager> assets;
    // The number is never read; the pointer serves as the listener's identity for the broadcaster.
    std::shared_ptr<int> listener = std::make_shared<int>(0);

    void SetUp() override {
        // A failure here ends SetUp() and keeps the test body from running.
        ASSERT_TRUE(server.running()) << server.error();
        platform::Paths::setDataDir(temp / "data");
        platform::Paths::setUserStateDir(temp / "state");
        game.env.setServer(server.baseUrl());
        qvRegisterRecordClasses();
        QVSharedGameProperties::registerClass();
        XKServerConfig::sharedInstance().updateBaseServerURL(server.baseUrl());
        XKLog::sharedLog().setServerURL(server.baseUrl());
        // Fixes the language so that results do not follow the machine's locale; a test can call
        // language() again for another one.
        envVars.language("en_US.UTF-8");

        loader = XKGameDataLoader::create();
        // Store, bundle folder and loop are set before the loader is initialized, and it becomes
        // the shared instance only after that.
        loader->setStore(std::make_shared<XKUserDefaultsGameDataStore>(temp / "store.plist"));
        loader->setBundleDataDirectory(fs::path(qvtest::bundleDir()) / "game_data");
        loader->setMainLoop(game.env.loop);
        loader->initializeWithDefaultGameDataDirectory("qv_20140521_0", "qv_");
        XKGameDataLoader::setSharedInstance(loader);

        XKAssetManager::Options options;
        options.settings = std::make_shared<XKAssetDictionarySettings>(XKVelmoroKitSettings::sharedSettings().settingsDictionary().value_or(Dictionary{}));
        options.loop = game.env.loop;
        options.cachesPath = temp / "caches";
        assets = XKAssetManager::create(options);
        XKAssetManager::setDefaultAssetManager(assets);

        QVGameCommon::setSharedInstance(gameObject);
        QVAppDelegateCommon::setSharedDelegate(appDelegate);
        for (const char* type : {"qvMsgDataInitiallyDownloaded", QVLoadGameCommand::kGameLoadedEvent, "qvMsgPostLogin"}) {
            // Copied into a string that the listener owns, since the listener outlives this pass
            // of the loop.
            std::string name = type;
            QVBroadcaster::sharedInstance().addEventListener([this, name](const std::shared_ptr<QVEvent>&) { steps.push_back(name); },
                                                              listener, type);
        }
        // Other service types pass without a step, so "model" marks the load-game data alone.
        QVServicesCommon::setClassesForNotifyDataDownloaded({[this](const Value&, int type) {
            if (type == qvservicetype::kLoadGame) steps.push_back("model");
        }});
        // Done last, so the requests a test reads do not include those the server recorded earlier
        // in set-up.
        control("DELETE", "requests");
        control("DELETE", "faults");
    }

    void TearDown() override {
        // Drains pending work while the shared objects it may use are still installed.
        game.env.loop->runUntilIdle();
        listener.reset();
        // The callback captured this fixture, so it must not stay registered after the test.
        QVServicesCommon::setClassesForNotifyDataDownloaded({});
        QVLoginControllerHooks::shared() = {};
        platform::GameCenter::shared().reset();
        platform::UserDefaults::standard().removeObject("test_localization");
        QVGameCommon::setSharedInstance(nullptr);
        QVAppDelegateCommon::setSharedDelegate(nullptr);
        QVSharedGameProperties::resetSharedInstance();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        RGGameInformation::sharedInstance()->setAssetTypeMd5s({});
        ServiceManager::setLocale(std::nullopt);
        // Closed before the fixture's temporary folder is destroyed along with the members.
        loader->closeCurrentDatabase();
        XKGameDataLoader::setSharedInstance(nullptr);
        XKAssetManager::setDefaultAssetManager(nullptr);
        XKServerConfig::resetShared();
        // Back to the folder of `game`, which is the first member and so is destroyed after
        // `temp`.
        platform::Paths::setDataDir(game.env.dataDir.path());
    }

    // Turns the loop until pred holds (the network answers in real time; timers wait for the
    // manual clock).
    bool runUntil(const std::function<bool()>& pred) { return game.env.loop->runUntil(pred, 20.0); }

    Value control(const std::string& method, const std::string& path, const std::string& body = {}) {
        return qvtest::devServerControl(server, method, path, body);
    }

    // Every recorded request, oldest first.
    std::vector<Value> requests() {
        Value all = control("GET", "requests");
        // Accepts a dictionary with a "requests" entry or a bare array; any other shape gives an
        // empty list. `all` stays a named local because `list` can refer to it.
        const Value& list = all.isDictionary() ? all["requests"] : all;
        return list.isArray() ? list.array() : std::vector<Value>{};
    }
    std::vector<std::string> bodiesWith(const std::string& pathPart, const std::string& bodyPart = {}) {
        std::vector<std::string> out;
        // With bodyPart left out, the search for an empty text matches every body, so the path
        // alone decides.
        for (const Value& r : requests())
            if (r["target"].stringValue().find(pathPart) != std::string::npos && r["body"].stringValue().find(bodyPart) != std::string::npos)
                out.push_back(r["body"].stringValue());
        return out;
    }
    // Waits for n requests of a kind (log uploads and batches travel on their own).
    std::vector<std::string> waitForBodies(std::size_t n, const std::string& pathPart, const std::string& bodyPart = {}) {
        // Makes up to 100 rounds; the predicate is always false, so each wait uses its whole 0.05,
        // 5 in total on runUntil's scale. Running out is no failure here: the result may hold
        // fewer than n bodies, or more if several arrived together, so check its size before
        // indexing.
        std::vector<std::string> got;
        for (int i = 0; i < 100; ++i) {
            got = bodiesWith(pathPart, bodyPart);
            if (got.size() >= n) break;
            game.env.loop->runUntil([] { return false; }, 0.05);
        }
        return got;
    }
    std::vector<std::string> logRecords(std::size_t n, const std::string& part) {
        return waitForBodies(n, "logger/log_simple_message", part);
    }

    // Creates the controller without starting it, so a test can prepare it first. The caller keeps
    // the returned pointer, as the game object holds it only weakly.
    std::shared_ptr<QVLoginController> newLogin() {
        auto login = QVLoginController::create();
        gameObject->login = login;
        return login;
    }
    std::shared_ptr<QVLoginController> startLogin() {
        auto login = newLogin();
        login->loginWithDelegate(gameObject);
        return login;
    }
};

// The complete expected order; comparing the whole list also catches a missing or repeated step.
inline std::vector<std::string> loggedInSteps() {
    return {"loading scene", "qvMsgDataInitiallyDownloaded", "model", QVLoadGameCommand::kGameLoadedEvent, "qvMsgPostLogin", "done"};
}

}  // namespace logintest
