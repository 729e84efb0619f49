#pragma once
// A menu test after a real log-in against the development server at today's time: every screen
// class registered, the game's error popups and recorded sounds, a headless window with the
// bundle's layouts of the files asked for, and the requests' bodies to wait on.
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "platform/Clock.h"

namespace logintest {

class ScreensEndToEndTest : public MenuWindowTest {
protected:
    // `dialogsCloseThroughManager`: a go-to or a launch closes every dialog through the dialog
    // manager, as the game object installs it. `beforeLogin` runs once the window stands.
    void setUpLoggedIn(std::initializer_list<const char*> files, bool dialogsCloseThroughManager = false,
                       const std::function<void()>& beforeLogin = {}) {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVGame::registerModelReceivers();
        qvRegisterScreenClasses();
        useGameErrorPopupsAndRecordSounds();
        if (dialogsCloseThroughManager) {
            QVUtilsCommon::Hooks hooks;
            hooks.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false); };
            QVUtilsCommon::setHooks(std::move(hooks));
            installedHooks_ = true;
        }
        setUpWindow(files);
        ASSERT_FALSE(HasFatalFailure());
        if (beforeLogin) beforeLogin();
        login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    // Also takes back the server's time a test set.
    void tearDownLoggedIn() {
        if (installedHooks_) QVUtilsCommon::setHooks({});
        installedHooks_ = false;
        tearDownWindow();
        control("DELETE", "metadata");
        tearDownModel();
    }
    // The first n game requests that call `method`.
    std::vector<std::string> asked(std::size_t n, const std::string& method) {
        return waitForBodies(n, "json_gateway", "\"method\":\"" + method + "\"");
    }

    std::shared_ptr<QVLoginController> login;

private:
    bool installedHooks_ = false;
};

}  // namespace logintest
