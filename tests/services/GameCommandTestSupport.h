/*
 * Surrounds a game command with recorders, so that a test can read what a command did from plain
 * vectors and counters. BuildCommand::buildWithDelegate sends a command whose answer reaches a
 * Menu through the two BuildDelegate selectors, while the command logs its own hooks on the way.
 * The connection manager, overlay and presenter fakes take the calls that go to the host instead
 * of the target. GameEnv puts the fakes, the main loop, the settings and the HTTP client into
 * process-wide slots, so it has to be constructed before a command is sent.
 */
#pragma once
// Test doubles for the game command base: a target with one callback protocol, a recording
// command, and the connection manager, overlay and presenter the road calls.
#include <memory>
#include <string>
#include <vector>

#include "CommandTestEnv.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"

namespace cmdtest {

struct BuildDelegate {
    virtual ~BuildDelegate() = default;
    virtual void serviceDidFinishBuild(const platform::Value& town) = 0;
    virtual void serviceDidFinishBuildWithError(const std::string& reason) = 0;
};

// Both callbacks write to one log, so a test can check the order and number of answers with a
// single comparison. A town whose name is "Alpha" is logged as "success Alpha".
class Menu : public platform::Object, public BuildDelegate {
    PLATFORM_CLASS(Menu)
public:
    void serviceDidFinishBuild(const platform::Value& town) override { log.push_back("success " + town["name"].stringValue()); }
    void serviceDidFinishBuildWithError(const std::string& reason) override { log.push_back("error " + reason); }
    std::vector<std::string> log;
};

// Logs its hooks; hands the reply to the model before calling the target.
class BuildCommand : public QVBlockingCommand {
    PLATFORM_CLASS(BuildCommand)
public:
    static std::shared_ptr<BuildCommand> buildWithDelegate(const std::shared_ptr<Menu>& menu, int x, int y) {
        // Both coordinates travel as one array argument: x = 3 and y = 4 are sent as [3, 4].
        return sendCommandWithTarget<BuildCommand>(menu, qvSelector(&BuildDelegate::serviceDidFinishBuild),
                                                   qvSelector(&BuildDelegate::serviceDidFinishBuildWithError), "towns.towns",
                                                   "construct_town", platform::Value(platform::Array{platform::Value(x), platform::Value(y)}));
    }
    void commandDidBeginLoading() override {
        // Logged ahead of the base call, so a hook that the base sets off in turn would appear
        // after this one.
        hooks.push_back("begin");
        QVBlockingCommand::commandDidBeginLoading();
    }
    void commandDidSucceed() override {
        hooks.push_back("succeed");
        QVBlockingCommand::commandDidSucceed();
    }
    void commandDidFail() override {
        hooks.push_back("fail");
        QVBlockingCommand::commandDidFail();
    }
    void sendSuccessResultWithDictionary(const platform::Value& rv) override {
        QVServicesCommon::handleResponseWithDictionary(rv);
        const platform::Value* town = rv.find("player_town");
        // A reply lacking a player_town dictionary becomes an error answer, and the early return
        // keeps the target from hearing success as well.
        if (!town || !town->isDictionary()) {
            sendErrorResultWithReason("BAD_RESPONSE");
            return;
        }
        communicateSuccess({*town});
    }
    std::vector<std::string> hooks;
};

struct FakeConnectionManager : QVConnectionManagerDelegate {
    void commandFailed(const std::shared_ptr<QVCommand>& c, int reason) override {
        failed.push_back(reason);
        last = c;
    }
    void commandRefused(const std::shared_ptr<QVCommand>& c, const platform::Error& e) override {
        refused.push_back(e);
        last = c;
    }
    void gameDidGoDown() override { ++downs; }
    std::vector<int> failed;
    std::vector<platform::Error> refused;
    int downs = 0;
    // Shared by commandFailed and commandRefused, so it holds whichever command came latest and
    // keeps it alive until the next one replaces it.
    std::shared_ptr<QVCommand> last;
};

struct FakeOverlay : QVBlockingOverlay {
    void block() override { ++count; }
    void unblock() override { --count; }
    // A balance rather than a total: back at 0 once every block has its unblock, and negative
    // after one unblock too many.
    int count = 0;
};

struct FakePresenter : QVCommandPresenter {
    void showErrorPopup(const std::string& reason) override { popups.push_back(reason); }
    void showAlert(const std::string& title, const std::string& message, const std::string&, std::function<void()> onButton) override {
        alerts.push_back(title + ": " + message);
        // Kept instead of run, so the test presses the button itself by calling it. A second alert
        // replaces the first one's action.
        button = std::move(onButton);
    }
    void openURL(const std::string& url) override { opened.push_back(url); }
    std::vector<std::string> popups, alerts, opened;
    std::function<void()> button;
};

// One environment for the whole process: the service manager's dispatchers live as long.
struct GameEnv {
    // Refers to the shared environment, so its state carries over from one GameEnv to the next,
    // while the three fakes below start afresh.
    CommandEnv& env;
    std::shared_ptr<FakeConnectionManager> manager = std::make_shared<FakeConnectionManager>();
    std::shared_ptr<FakeOverlay> overlay = std::make_shared<FakeOverlay>();
    std::shared_ptr<FakePresenter> presenter = std::make_shared<FakePresenter>();

    static CommandEnv& shared() {
        static CommandEnv e;  // made before, so destroyed after, the service manager's dispatchers
        return e;
    }
    GameEnv() : env(shared()) {
        platform::MainLoop::setMain(env.loop);
        XKServerCommandSettings::setShared(env.settings);
        XKServerCommandBatch::setHttpClient(env.http.get());
        platform::ClassRegistry::shared().registerClass(Menu::staticClassInfo());
        QVCommandHost::connectionManager() = manager;
        QVCommandHost::blockingOverlay() = overlay;
        QVCommandHost::presenter() = presenter;
        QVMetadataDelegate::sharedInstance();
    }
    // Work still queued runs here, in the destructor body, because the fakes are members and are
    // still alive at this point.
    ~GameEnv() { env.loop->runUntilIdle(); }
};

}  // namespace cmdtest
