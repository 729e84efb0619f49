// The commander menus after a real log-in against the development server, drawn headless with the
// bundle's layouts: the roster of the home town in its order, one commander's full view and its
// dismissal, and the compact frame for own, half-known and unknown commanders. Taps go through the
// window's touch path; waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUDClasses.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/model/QVCommanderDisplay.h"
#include "game/records/QVWorld.h"
#include "game/session/QVFacebookManager.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

class CommanderMenus : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        QVMapMenuOpener::reset();
        qvRegisterTownMenus();
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "MapMenus.json", "BuildingMenus.json", "TownMenus.json", "Commanders.json", "ArmyMenus.json",
                     "HUD.json", "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    void TearDown() override {
        tearDownWindow();
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<QVCommander>>& commanders) {
        std::vector<std::int32_t> out;
        for (const auto& c : commanders) out.push_back(c ? c->commanderId() : -1);
        return out;
    }
    std::vector<std::shared_ptr<QVCommandersInventoryCell>> visibleCells(const QVCommandersInventoryMenu& roster) {
        std::vector<std::shared_ptr<QVCommandersInventoryCell>> cells;
        for (const auto& c : roster.collectionView->collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<QVCommandersInventoryCell>(c)) cells.push_back(cell);
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a->frame().y < b->frame().y; });
        return cells;
    }
    static std::shared_ptr<QVCommander> live(std::int32_t id) { return QVCommander::commanderWithId(id, "1001"); }
    static std::string text(const XKLabel& label) {
        std::string s;
        for (const auto& r : label.formatRuns())
            if (!r->hidden()) s += r->text();
        return s.empty() ? label.title() : s;
    }
};

// The roster of the home town through the headquarters' menu: ordered by level, then experience
// since the level-up; dismissing one from its full view sends its id, closes both dialogs and
// takes it off the roster.
TEST_F(CommanderMenus, TheTownRosterListsInOrderAndADismissalTakesTheCommanderOff) {
    auto tile = QVTile::initWithHexX(0, 0, 0, {}, nullptr);
    tile->setIsLoading(false);
    tile->setTown(QVTown::townForHexX(0, 0));
    tile->setBuilding(QVBuilding::buildingForHexX(0, 0));
    const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
    ASSERT_TRUE(QVMapMenuOpener::open(choice.request));
    settle();
    auto center = shown<QVCommandCenterMenu>();
    ASSERT_TRUE(center);
    center->didTapCommandersButton();
    settle();
    auto roster = shown<QVCommandersInventoryMenu>();
    ASSERT_TRUE(roster && roster->collectionView);
    EXPECT_EQ(roster->parentDialog(), center);
    // 9 at level 3, 7 at 2; 12, 11 and 13 at 1, by experience since the level-up.
    EXPECT_EQ(ids(roster->commanders()), (std::vector<std::int32_t>{9, 7, 12, 11, 13}));
    auto cells = visibleCells(*roster);
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(ids({cells[0]->commander(), cells[1]->commander(), cells[2]->commander()}), (std::vector<std::int32_t>{9, 7, 12}));
    EXPECT_EQ(cells[2]->nameLabel->title(), "GENERAL HART");
    EXPECT_EQ(cells[2]->baseLabel->title(), "HOMEBASE");
    EXPECT_EQ(cells[2]->levelLabel->title(), "LEVEL 1/10");
    EXPECT_EQ(cells[0]->trait2Label->title(), "") << "captain Vale has one trait";
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *cells[2]->levelLabel, 0xFFDC00)) << "the level in yellow where the layout puts it";
    EXPECT_TRUE(drawsColour(pixels, *cells[2]->nameLabel, 0xFFFFFF));

    tap(*cells[2]);
    settle();
    auto manage = shown<QVManageCommanderMenu>();
    ASSERT_TRUE(manage && manage->commander());
    EXPECT_EQ(manage->commander()->commanderId(), 12);
    EXPECT_EQ(manage->nameLabel->title(), "GENERAL HART");
    EXPECT_EQ(manage->remainingFusionsLabel->title(), "FUSIONS LEFT: 2") << "tiers 1 to 3, at tier 1";
    EXPECT_EQ(manage->maxLevelLabel->title(), "LEVEL 1 OF 10");
    EXPECT_EQ(manage->energyProgressBar->text(), "80/100");
    EXPECT_EQ(manage->bonusProgressBar->text(), "30/40");
    ASSERT_FALSE(manage->shareFacebookButton->isHidden()) << "sharing is on in the fixture's properties";
    const auto logins = QVFacebookManager::facebookManager()->loginRequests();
    tap(*manage->shareFacebookButton);
    settle();
    EXPECT_EQ(QVFacebookManager::facebookManager()->loginRequests(), logins + 1) << "not logged in: the log-in only";
    EXPECT_FALSE(shown<QVGenericConfirmationDialog>());
    EXPECT_TRUE(manage->okayButton->isHidden());

    tap(*manage->dismissButton);
    settle();
    auto dismissal = shown<QVCommanderDismissMenu>();
    ASSERT_TRUE(dismissal);
    EXPECT_EQ(dismissal->nameLabel->title(), "General Hart") << "not in upper case";
    control("DELETE", "requests");
    giveReply("commanders.commanders", "dismiss", R"({"player_commanders": []})");
    tap(*named(*dismissal->view(), "dismiss"));
    const auto bodies = sent("dismiss");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("service":"commanders.commanders")"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find(R"("params":[12])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !dismissal->isOpen(); }));
    settle();
    EXPECT_FALSE(manage->isOpen());
    EXPECT_TRUE(roster->isOpen());
    EXPECT_EQ(ids(roster->commanders()), (std::vector<std::int32_t>{9, 7, 11, 13}));
    cells = visibleCells(*roster);
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[2]->commander()->commanderId(), 11);
}

TEST_F(CommanderMenus, ARefusedDismissalClosesOnlyTheConfirmation) {
    auto manage = QVManageCommanderMenu::initWithCommander(live(7), nullptr);
    manage->show();
    settle();
    tap(*manage->dismissButton);
    settle();
    auto dismissal = shown<QVCommanderDismissMenu>();
    ASSERT_TRUE(dismissal);
    // Still listed with a town and an army: the command refuses it.
    giveReply("commanders.commanders", "dismiss",
              R"({"player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 7, "commander_id": 3, "level": 2,
                  "tier": 1, "player_id": "1001", "town_id": 1, "army_id": 10}]})");
    tap(*named(*dismissal->view(), "dismiss"));
    ASSERT_EQ(sent("dismiss").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return !dismissal->isOpen(); }));
    settle();
    EXPECT_TRUE(manage->isOpen());
    EXPECT_TRUE(live(7));
}

TEST_F(CommanderMenus, TheRosterOfAllCommandersFollowsTheModelAndSortsTiesByMaximumLevel) {
    auto roster = QVCommandersInventoryMenu::create();
    roster->initWithAllCommanders();
    roster->show();
    settle();
    // The town's commanders, then the one leading army 10.
    EXPECT_EQ(ids(roster->commanders()), (std::vector<std::int32_t>{9, 7, 12, 11, 13, 8}));
    // Same level and no experience: the higher maximum level (tier 3: 30) first.
    auto low = QVCommanderModel::create();
    low->commanderId = 40, low->commanderType = 3, low->level = 1, low->tier = 1, low->playerId = "1001", low->townId = 1;
    auto high = QVCommanderModel::create();
    high->commanderId = 41, high->commanderType = 3, high->level = 1, high->tier = 3, high->playerId = "1001", high->townId = 1;
    auto a = QVCommander::updateCommanderFromModel(low);
    auto b = QVCommander::updateCommanderFromModel(high);
    EXPECT_EQ(ids(qvcommanders::sortedRoster({a, nullptr, b})), (std::vector<std::int32_t>{41, 40}));
    // The manage menu's change reaches the roster it was opened from.
    auto manage = QVManageCommanderMenu::initWithCommander(live(8), roster);
    auto record = QVCommanderModel::create();
    record->commanderId = 8, record->commanderType = 3, record->level = 30, record->tier = 1, record->playerId = "1001", record->armyId = 10;
    live(8)->updateModel(record);
    EXPECT_EQ(roster->commanders().front()->commanderId(), 8) << "re-sorted on the change";
    a->onDeleted();
    b->onDeleted();
}

TEST_F(CommanderMenus, MetersWithoutADenominatorShowTheirNumbersOnly) {
    EXPECT_EQ(qvcommanders::meterFraction(5, 0), std::nullopt);
    EXPECT_FLOAT_EQ(*qvcommanders::meterFraction(30, 40), 0.75f);
    EXPECT_EQ(qvcommanders::ratioText(0, 0), "0/0");
    EXPECT_EQ(qvcommanders::ratioText(5000000000LL, -5000000000LL), "2147483647/-2147483648") << "saturated";
    EXPECT_EQ(qvcommanders::remainingFusions(1, 3), 0);
    EXPECT_EQ(qvcommanders::remainingFusions(1, 1), 2);
    EXPECT_EQ(qvcommanders::remainingFusions(77, 1), std::nullopt);

    // Commander 7 has no stars maximum: the star meter keeps its fill, the label reads 0/0.
    auto manage = QVManageCommanderMenu::initWithCommander(live(7), nullptr);
    manage->show();
    settle();
    EXPECT_EQ(manage->bonusProgressBar->text(), "0/0");
    manage->disableDismissFusionUpgradeAndAbsorb();
    for (const auto& b : {manage->dismissButton, manage->upgradeButton, manage->fusionButton, manage->addBonusButton})
        EXPECT_TRUE(b->isHidden());
    EXPECT_FALSE(manage->okayButton->isHidden());
    tap(*manage->okayButton);
    settle();
    EXPECT_FALSE(manage->isOpen());
}

TEST_F(CommanderMenus, ACommanderWithoutTierRowsRaisesTheAlertAndADeletedOneSendsNothing) {
    auto record = QVCommanderModel::create();
    record->commanderId = 50, record->commanderType = 77, record->level = 1, record->tier = 1, record->playerId = "1001";
    auto stray = QVCommander::updateCommanderFromModel(record);
    auto manage = QVManageCommanderMenu::initWithCommander(stray, nullptr);
    manage->show();
    settle();
    EXPECT_TRUE(logged("Can't find commander tier"));

    auto gone = QVManageCommanderMenu::initWithCommander(live(11), nullptr);
    gone->show();
    settle();
    auto keep = live(11);
    keep->onDeleted();
    tap(*gone->dismissButton);
    settle();
    EXPECT_FALSE(shown<QVCommanderDismissMenu>()) << "nothing for a commander that is gone";
    stray->onDeleted();
}

// The frame shows what is known of a commander: own ones whole, enemies' level and stats hidden
// behind red dashes, an unknown one with its own portrait and caption.
TEST_F(CommanderMenus, TheFrameShowsKnownHalfKnownAndUnknownCommanders) {
    auto enemy = std::make_shared<QVIncomingCommander>();
    enemy->nameValue = "Raider", enemy->imagePathValue = "images/Commanders/general_hart.png";
    enemy->traitDescriptionsValue = {"one", "two"};
    auto menu = QVCommanderInfoMenu::initWithCommander(enemy);
    menu->show();
    settle();
    auto frame = menu->commanderInfoFrame.lock();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->nameLabel->title(), "RAIDER");
    EXPECT_EQ(frame->levelAmountTextRun->text(), "----");
    EXPECT_EQ(frame->damageAmountTextRun->text(), "---");
    EXPECT_EQ(*frame->levelAmountTextRun->fontColor(), *QVColor::redTertiaryColor());
    EXPECT_EQ(*frame->healthAmountTextRun->fontColor(), *QVColor::redTertiaryColor());
    EXPECT_EQ(frame->trait3Label->title(), "");
    EXPECT_EQ(text(*frame->levelLabel), "LEVEL ----");

    frame->setCommander(live(12));
    EXPECT_EQ(frame->levelAmountTextRun->text(), "1/10");
    EXPECT_EQ(*frame->levelAmountTextRun->fontColor(), *QVColor::yellowPrimaryColor());
    EXPECT_EQ(frame->damageAmountTextRun->text(), std::to_string(live(12)->damage()));
    EXPECT_EQ(*frame->damageAmountTextRun->fontColor(), *QVColor::whiteSecondaryColor());
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *frame->nameLabel, 0xFFFFFF));

    frame->setCommander(QVIncomingCommander::unknownCommander());
    EXPECT_TRUE(frame->nameLabel->isHidden());
    EXPECT_FALSE(frame->unknownNameLabel->isHidden());

    frame->setCommander(nullptr);
    EXPECT_EQ(frame->nameLabel->title(), "NO COMMANDER");
    EXPECT_FALSE(frame->nameLabel->isHidden());
    for (const auto& v : {frame->levelLabel, frame->damageLabel, frame->healthLabel, frame->leadershipLabel, frame->unknownNameLabel})
        EXPECT_TRUE(v->isHidden());
    EXPECT_TRUE(frame->levelAmountTextRun->hidden());
}

}  // namespace
