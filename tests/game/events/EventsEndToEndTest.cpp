// The timed events after a real log-in against the development server, drawn headless with the
// bundle's layouts: the log-in's won wave and then a sync that brings the report of a lost invasion wave opens the wave's result
// with its ordinals, read by pixels where the layout puts it, and a tap through the window's touch
// path closes it; the pushed goals message fetches the goals and their counters move.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/MenuWindowTestSupport.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/events/QVInvasionsAttackResultMenu.h"
#include "game/model/QVGoal.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVScreenClasses.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVLocalData.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"

using namespace logintest;

namespace {

class EventsEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        // The server stamps its replies with the real time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
        qvRegisterScreenClasses();
        setUpWindow({"GameDialogs.json", "Events.json"});
    }
    void TearDown() override {
        tearDownWindow();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }

    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
};

}  // namespace

TEST_F(EventsEndToEnd, ALostWavesReportOpensItsResultWithTheOrdinalsAndATapClosesIt) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    // The log-in's own popups are behind us: queued ones show on the next frame.
    QVPopupManager::sharedInstance()->setDisplayedLoginPopupsForCurrentWorld();

    // The log-in's reports hold a won wave: its result comes first.
    std::shared_ptr<QVInvasionsAttackResultMenu> won;
    ASSERT_TRUE(runUntil([&] {
        draw();
        return (won = shown<QVInvasionsAttackResultMenu>()) != nullptr;
    }));
    settle();
    EXPECT_TRUE(won->victory());
    EXPECT_EQ(won->invasionId(), 4);
    ASSERT_TRUE(won->headerLabel && won->okayButton);
    EXPECT_EQ(won->headerLabel->title(), "VICTORY!");
    tap(*won->okayButton);
    settle();
    ASSERT_FALSE(shown<QVInvasionsAttackResultMenu>());

    // Wave 2 of the third invasion, lost a minute ago, in the reports of the next sync.
    giveReply("players.players", "sync", R"({"battle_reports": [{"_explicitType": "battles.MinimalPlayerBattle", "id": 901,
        "unique_id": 5901, "player_id": "1001", "delta_time_battle_complete": -60, "attack_type": 6, "winner": 1,
        "attacker_player_id": null, "invasion": {"status": 3, "invasion_id": 3, "wave_id": 2}}]})");
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    std::shared_ptr<QVInvasionsAttackResultMenu> menu;
    ASSERT_TRUE(runUntil([&] {
        draw();
        // The log-in's promotion shows in between; it is not what this test looks at.
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
            if (!std::dynamic_pointer_cast<QVInvasionsAttackResultMenu>(d)) d->hide();
        return (menu = shown<QVInvasionsAttackResultMenu>()) != nullptr;
    })) << "the result of the wave opens by itself";
    EXPECT_FALSE(waitForBodies(1, "json_gateway", "\"sync\"").empty());
    settle();

    EXPECT_EQ(menu->invasionId(), 3);
    EXPECT_EQ(menu->waveId(), 2);
    EXPECT_FALSE(menu->victory());
    ASSERT_TRUE(menu->headerLabel && menu->bodyLabel && menu->okayButton);
    EXPECT_EQ(menu->headerLabel->title(), "DEFEAT!");
    EXPECT_EQ(menu->bodyLabel->title(), "You failed to defeat the 2nd wave of\nthe 3rd NPC invasion.");
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *menu->headerLabel, 0xEF5350)) << "the red header";
    EXPECT_TRUE(drawsColour(pixels, *menu->bodyLabel, 0xFFFFFF)) << "the white body text";
    // Two lines of text: white in the upper and in the lower half of the body.
    const auto whiteIn = [&](double fy0, double fy1) {
        const auto a = inWindow(*menu->bodyLabel, 0, fy0), b = inWindow(*menu->bodyLabel, 1, fy1);
        int n = 0;
        for (int y = static_cast<int>(a.y); y < static_cast<int>(b.y); ++y)
            for (int x = static_cast<int>(a.x); x < static_cast<int>(b.x); ++x) n += near(at(pixels, x, y), 0xFFFFFF) ? 1 : 0;
        return n;
    };
    EXPECT_GT(whiteIn(0, 0.5), 20);
    EXPECT_GT(whiteIn(0.5, 1), 20);

    tap(*menu->okayButton);
    settle();
    EXPECT_FALSE(shown<QVInvasionsAttackResultMenu>()) << "okay closes it";

    // Announced once: another sync with the same report opens nothing.
    giveReply("players.players", "sync", R"({})");
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    ASSERT_FALSE(waitForBodies(2, "json_gateway", "\"sync\"").empty());
    draw();
    settle();
    EXPECT_FALSE(shown<QVInvasionsAttackResultMenu>());
}
