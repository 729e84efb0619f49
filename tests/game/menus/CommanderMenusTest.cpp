// The commander menus after a real log-in against the development server, drawn headless with the
// bundle's layouts: the roster of the home town in its order, one commander's full view and its
// dismissal, and the compact frame for own, half-known and unknown commanders. Taps go through the
// window's touch path; waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVCommanderGearMenus.h"
#include "game/menus/QVCommanderLootCell.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVFusionMenus.h"
#include "game/model/QVCommanderDisplay.h"
#include "game/model/QVCommanderGear.h"
#include "game/records/QVWorld.h"
#include "game/RecordingSocialAccount.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVSlider.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"

using namespace logintest;

namespace {

// Each test here starts from a finished log-in and an open window built from the layouts, so the
// menus read the commanders, gear and town the server sent. The helpers below look things up
// afresh on each call, which matters because replies and deletions change the model in the middle
// of a test.
class CommanderMenus : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A fatal assertion inside a helper returns from that helper only. Without asking here,
        // and again after setUpWindow, SetUp would carry on with a half-built model or window.
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        // The opener is reset before the town menus are registered and once more in TearDown, so
        // nothing it holds passes from one test to the next.
        QVMapMenuOpener::reset();
        qvRegisterTownMenus();
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "MapMenus.json", "BuildingMenus.json", "TownMenus.json", "Commanders.json", "ArmyMenus.json",
                     "HUD.json", "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        // The value startLogin returns is kept in scope until the game object has been told of the
        // outcome; it is let go only when SetUp returns.
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    }
    // Taken down in the reverse order of SetUp: the window first, then the opener, and the model
    // last. The popup manager is reset through the callback handed to tearDownModel.
    void TearDown() override {
        tearDownWindow();
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // The match is on the raw request text with the closing quote included, so "dismiss" finds
    // that method and not a longer name that begins with it. Tests that must count one call delete
    // the recorded requests first, and check the size before they index the result.
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    // A null entry becomes -1, so a hole in a list shows up as a readable mismatch against the
    // expected ids instead of a crash.
    static std::vector<std::int32_t> ids(const std::vector<std::shared_ptr<QVCommander>>& commanders) {
        std::vector<std::int32_t> out;
        for (const auto& c : commanders) out.push_back(c ? c->commanderId() : -1);
        return out;
    }
    // Gives only the cells on show, from top to bottom. They are sorted by their y position so
    // that no test depends on the order the collection view hands them out, and a long roster can
    // yield fewer cells than it has commanders. Cells of other classes are left out.
    std::vector<std::shared_ptr<QVCommandersInventoryCell>> visibleCells(const QVCommandersInventoryMenu& roster) {
        std::vector<std::shared_ptr<QVCommandersInventoryCell>> cells;
        for (const auto& c : roster.collectionView->collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<QVCommandersInventoryCell>(c)) cells.push_back(cell);
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a->frame().y < b->frame().y; });
        return cells;
    }
    // Looks the commander up in the model under the test player's id. The result is null once the
    // commander has been dismissed, fused or absorbed, which is how the tests check that it is
    // gone.
    static std::shared_ptr<QVCommander> live(std::int32_t id) { return QVCommander::commanderWithId(id, "1001"); }
    // Joins the runs that are not hidden, as in "LEVEL " followed by "----". A label with no runs,
    // or with all of them hidden or empty, gives its plain title instead.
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
    // The tile is put together by hand and given the town and the building the model holds at 0,
    // 0. The menu choice is worked out from these, so both must be set before
    // qvMenuForSelectedTile is asked.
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
    // The checks below index the first three cells, so the test has to stop here if fewer are on
    // show.
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(ids({cells[0]->commander(), cells[1]->commander(), cells[2]->commander()}), (std::vector<std::int32_t>{9, 7, 12}));
    EXPECT_EQ(cells[2]->nameLabel->title(), "GENERAL HART");
    EXPECT_EQ(cells[2]->baseLabel->title(), "HOMEBASE");
    EXPECT_EQ(cells[2]->levelLabel->title(), "LEVEL 1/10");
    EXPECT_EQ(cells[0]->trait2Label->title(), "") << "captain Vale has one trait";
    // The titles alone would match even if a label were drawn in the wrong place or not at all, so
    // the drawn pixels are searched for the text colour within the label's area.
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *cells[2]->levelLabel, 0xFFDC00)) << "the level in yellow where the layout puts it";
    EXPECT_TRUE(drawsColour(pixels, *cells[2]->nameLabel, 0xFFFFFF));

    // The third cell is tapped and not the first, so opening commander 12 also proves that the
    // cell's own commander is passed on.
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
    // The recording account takes the place of the shared one while the share button is tapped,
    // and setShared(nullptr) removes it again so that later steps do not reach it.
    auto account = RecordingSocialAccount::install();
    tap(*manage->shareFacebookButton);
    settle();
    EXPECT_EQ(account->logins, 1) << "not logged in: the log-in only";
    QVSocialNetworkAccount::setShared(nullptr);
    EXPECT_FALSE(shown<QVGenericConfirmationDialog>());
    // The OK button belongs to the view without actions. It appears once
    // disableDismissFusionUpgradeAndAbsorb has been called, as a later test shows.
    EXPECT_TRUE(manage->okayButton->isHidden());

    tap(*manage->dismissButton);
    settle();
    auto dismissal = shown<QVCommanderDismissMenu>();
    ASSERT_TRUE(dismissal);
    EXPECT_EQ(dismissal->nameLabel->title(), "General Hart") << "not in upper case";
    // Both steps must come before the tap: the recorded requests are cleared so that exactly one
    // dismissal can be counted, and the reply is put in place so that it answers this call. Its
    // empty list means that commander 12 is no longer among the player's commanders.
    control("DELETE", "requests");
    giveReply("commanders.commanders", "dismiss", R"({"player_commanders": []})");
    tap(*named(*dismissal->view(), "dismiss"));
    const auto bodies = sent("dismiss");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("service":"commanders.commanders")"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find(R"("params":[12])"), std::string::npos) << bodies[0];
    // The confirmation closes only when the reply has been handled, so this wait has to come
    // before the manage menu and the roster are checked.
    ASSERT_TRUE(runUntil([&] { return !dismissal->isOpen(); }));
    settle();
    EXPECT_FALSE(manage->isOpen());
    EXPECT_TRUE(roster->isOpen());
    EXPECT_EQ(ids(roster->commanders()), (std::vector<std::int32_t>{9, 7, 11, 13}));
    // The cells are read again because the list has changed: with 12 gone, 11 moves up to third
    // place.
    cells = visibleCells(*roster);
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[2]->commander()->commanderId(), 11);
}

TEST_F(CommanderMenus, ARefusedDismissalClosesOnlyTheConfirmation) {
    // Opened without a roster behind it, so the second argument is null; the menu has to work
    // without one.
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
    // The reply still lists commander 7, so it stays in the model and its full view stays open. In
    // the test before, a list without the commander closed both dialogs.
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
    // The null between the two is dropped from the result, so callers may pass lists with holes.
    // The lower maximum is given first, which means the order can only come from the sort.
    EXPECT_EQ(ids(qvcommanders::sortedRoster({a, nullptr, b})), (std::vector<std::int32_t>{41, 40}));
    // The manage menu's change reaches the roster it was opened from.
    auto manage = QVManageCommanderMenu::initWithCommander(live(8), roster);
    auto record = QVCommanderModel::create();
    // Level 30 puts commander 8 ahead of 9, which is at level 3. It was last of the six before, so
    // finding it in front proves that the list was sorted again.
    record->commanderId = 8, record->commanderType = 3, record->level = 30, record->tier = 1, record->playerId = "1001", record->armyId = 10;
    live(8)->updateModel(record);
    EXPECT_EQ(roster->commanders().front()->commanderId(), 8) << "re-sorted on the change";
    // Both commanders were entered into the model by updateCommanderFromModel, so they are taken
    // out again once the checks are done.
    a->onDeleted();
    b->onDeleted();
}

TEST_F(CommanderMenus, MetersWithoutADenominatorShowTheirNumbersOnly) {
    // A denominator of 0 gives no fraction at all, which lets a caller tell "nothing to show" from
    // an empty meter; 30 of 40 gives 0.75.
    EXPECT_EQ(qvcommanders::meterFraction(5, 0), std::nullopt);
    EXPECT_FLOAT_EQ(*qvcommanders::meterFraction(30, 40), 0.75f);
    EXPECT_EQ(qvcommanders::ratioText(0, 0), "0/0");
    // The two numbers are clamped separately to the 32-bit range, one at its top and the other at
    // its bottom.
    EXPECT_EQ(qvcommanders::ratioText(5000000000LL, -5000000000LL), "2147483647/-2147483648") << "saturated";
    // The arguments are the commander type and its tier. Type 1 has tiers 1 to 3, so tier 3 leaves
    // 0 fusions and tier 1 leaves 2. Type 77 has no tier rows, and that reads as unknown and not
    // as 0.
    EXPECT_EQ(qvcommanders::remainingFusions(1, 3), 0);
    EXPECT_EQ(qvcommanders::remainingFusions(1, 1), 2);
    EXPECT_EQ(qvcommanders::remainingFusions(77, 1), std::nullopt);

    // Commander 9 is at level 3 with no experience in its record: its meter starts from nothing.
    live(9)->model()->xp = 0;
    auto unproven = QVManageCommanderMenu::initWithCommander(live(9), nullptr);
    unproven->show();
    settle();
    // Makes sure the experience since the level-up really is negative. Otherwise the 0 in the
    // meter could simply be the true figure and the clamp would go untested.
    ASSERT_LT(live(9)->xpSinceLastLevelUp(), 0) << "the record holds less than its level's experience";
    EXPECT_EQ(unproven->expProgressBar->text(), "0/" + std::to_string(live(9)->xpForThisLevel()));
    EXPECT_EQ(unproven->expProgressBar->percent(), 0.0f);
    unproven->hide();
    settle();

    // Commander 7 has no stars maximum: the star meter keeps its fill, the label reads 0/0.
    auto manage = QVManageCommanderMenu::initWithCommander(live(7), nullptr);
    manage->show();
    settle();
    EXPECT_EQ(manage->bonusProgressBar->text(), "0/0");
    // Swaps the four actions for a plain OK button, and tapping that button closes the view.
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
    // No tier row exists for type 77, so the lookup fails when the view is shown; the failure ends
    // in a log line and the test goes on.
    record->commanderId = 50, record->commanderType = 77, record->level = 1, record->tier = 1, record->playerId = "1001";
    auto stray = QVCommander::updateCommanderFromModel(record);
    auto manage = QVManageCommanderMenu::initWithCommander(stray, nullptr);
    manage->show();
    settle();
    EXPECT_TRUE(logged("Can't find commander tier"));

    auto gone = QVManageCommanderMenu::initWithCommander(live(11), nullptr);
    gone->show();
    settle();
    // Holding the commander here keeps the object alive through onDeleted. The tap then meets a
    // commander that is deleted although its object still exists, so the menu has to notice the
    // deletion itself.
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
    // Half-known means a name, a portrait and two traits, with no level and no stats set. The
    // missing figures are what the frame has to replace with dashes.
    auto enemy = std::make_shared<QVIncomingCommander>();
    enemy->nameValue = "Raider", enemy->imagePathValue = "images/Commanders/general_hart.png";
    enemy->traitDescriptionsValue = {"one", "two"};
    auto menu = QVCommanderInfoMenu::initWithCommander(enemy);
    menu->show();
    settle();
    // The menu holds its frame weakly, so the lock can fail and is checked before use.
    auto frame = menu->commanderInfoFrame.lock();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->nameLabel->title(), "RAIDER");
    EXPECT_EQ(frame->levelAmountTextRun->text(), "----");
    EXPECT_EQ(frame->damageAmountTextRun->text(), "---");
    EXPECT_EQ(*frame->levelAmountTextRun->fontColor(), *QVColor::redTertiaryColor());
    EXPECT_EQ(*frame->healthAmountTextRun->fontColor(), *QVColor::redTertiaryColor());
    EXPECT_EQ(frame->trait3Label->title(), "");
    EXPECT_EQ(text(*frame->levelLabel), "LEVEL ----");

    // The same frame is reused for the remaining commanders, so each step also checks that nothing
    // is left over from the one before. Here the dashes and the red must give way to real figures
    // in their own colours.
    frame->setCommander(live(12));
    EXPECT_EQ(frame->levelAmountTextRun->text(), "1/10");
    EXPECT_EQ(*frame->levelAmountTextRun->fontColor(), *QVColor::yellowPrimaryColor());
    EXPECT_EQ(frame->damageAmountTextRun->text(), std::to_string(live(12)->damage()));
    EXPECT_EQ(*frame->damageAmountTextRun->fontColor(), *QVColor::whiteSecondaryColor());
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *frame->nameLabel, 0xFFFFFF));

    // The usual name label is hidden and the caption for unknown commanders takes its place; the
    // two are not shown together.
    frame->setCommander(QVIncomingCommander::unknownCommander());
    EXPECT_TRUE(frame->nameLabel->isHidden());
    EXPECT_FALSE(frame->unknownNameLabel->isHidden());

    // Null is a valid input and stands for an empty post. The name label, hidden by the unknown
    // commander just before, has to come back to carry the "NO COMMANDER" text.
    frame->setCommander(nullptr);
    EXPECT_EQ(frame->nameLabel->title(), "NO COMMANDER");
    EXPECT_FALSE(frame->nameLabel->isHidden());
    for (const auto& v : {frame->levelLabel, frame->damageLabel, frame->healthLabel, frame->leadershipLabel, frame->unknownNameLabel})
        EXPECT_TRUE(v->isHidden());
    EXPECT_TRUE(frame->levelAmountTextRun->hidden());
}

// --- gear ----------------------------------------------------------------------------------------

platform::Touch fingerAt(platform::TouchPhase phase, double x, double y) {
    platform::Touch t;
    // The id is the same for every phase, so Began, Moved and Ended are taken as one finger's drag
    // and not as separate touches.
    t.id = 12, t.phase = phase, t.x = x, t.y = y;
    return t;
}

// Listens on the broadcaster and keeps the floating overlay requests in the order they arrive, so
// a test can check both the texts and the view they were aimed at.
struct Floats : platform::Object {
    void onFloat(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& e) { events.push_back(e); }
    // The texts of the newest request, in order.
    std::vector<std::string> lastTexts() const {
        // With no request recorded the list stays empty, so a comparison fails cleanly instead of
        // reading the last element of an empty vector. An entry without a "value" counts as an
        // empty text and keeps its place.
        std::vector<std::string> out;
        if (!events.empty())
            for (const auto& entry : events.back()->entries()) out.push_back(entry.find("value") ? entry.find("value")->stringValue() : "");
        return out;
    }
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> events;
};

std::shared_ptr<QVCommanderGearLevelStaticObject> levelRow(const char* itemsJson) {
    // Only the requirement text is filled in, as that is all firstItemRequirement is tested on.
    auto row = QVCommanderGearLevelStaticObject::create();
    row->itemReqJson = itemsJson;
    return row;
}

std::shared_ptr<QVCommanderGearRankStaticObject> rankRow(std::int32_t minItems, std::int32_t maxItems, std::int32_t minChance,
                                                         std::int32_t maxChance) {
    auto row = QVCommanderGearRankStaticObject::create();
    // The row takes whatever it is given, even a maximum below the minimum; experimentRange is
    // what puts such a pair right.
    row->minExperimentItems = minItems, row->maxExperimentItems = maxItems;
    row->minSuccessChance = minChance, row->maxSuccessChance = maxChance;
    return row;
}

TEST(CommanderGearArithmetic, ShortfallChanceAndRequirements) {
    // The missing amount times the price: (10 - 4) × 100 = 600. Owning exactly enough or more
    // gives no value instead of 0, so callers can tell that no gold is needed.
    EXPECT_EQ(qvgear::shortfallGold(100, 10, 4), 600) << "need 10, own 4: six at the item's price";
    EXPECT_EQ(qvgear::shortfallGold(100, 10, 10), std::nullopt);
    EXPECT_EQ(qvgear::shortfallGold(100, 10, 12), std::nullopt);
    // 2,000,000 × 2,000,000 is 4,000,000,000,000, far beyond 32 bits, so the result stops at the
    // largest 32-bit value instead of wrapping round.
    EXPECT_EQ(qvgear::shortfallGold(2000000, 2000000, 0), 2147483647) << "the price is worked in 64 bits and saturates";

    struct Case {
        std::int32_t items, chance;
    };
    // The chance rises in a straight line from the least to the most items: 5 to 15 items for 20
    // to 70 percent is 5 points an item. Ten items give 20 + 5 × 5 = 45, and six give 25.
    const auto row = rankRow(5, 15, 20, 70);
    for (const Case c : {Case{15, 70}, Case{5, 20}, Case{10, 45}, Case{6, 25}})
        EXPECT_EQ(qvgear::experimentChance(*row, c.items), c.chance) << c.items << " items";
    // With the minimum equal to the maximum, the line's width is 0 and there is nothing to divide
    // by.
    EXPECT_EQ(qvgear::experimentChance(*rankRow(5, 5, 20, 70), 5), 20) << "an empty range gives the least chance";
    const auto inverted = rankRow(8, 3, 20, 70);
    EXPECT_EQ(qvgear::experimentChance(*inverted, 8), 20) << "a maximum below the minimum counts as the minimum";
    EXPECT_EQ(qvgear::experimentRange(*inverted), (std::pair<std::int32_t, std::int32_t>{8, 8}));

    using Requirement = std::optional<std::pair<std::int32_t, std::int32_t>>;
    EXPECT_EQ(qvgear::firstItemRequirement(*levelRow(R"({"108": 2})")), (Requirement{{108, 2}}));
    EXPECT_EQ(qvgear::firstItemRequirement(*levelRow(R"({"x": 2, "108": 2.5, "109": 3})")), (Requirement{{109, 3}}))
        << "entries that are not whole numbers are skipped";
    // Valid JSON that is a list and not an object names no requirement, so there is no value and
    // no error.
    EXPECT_EQ(qvgear::firstItemRequirement(*levelRow("[108]")), std::nullopt);
    EXPECT_EQ(qvgear::firstItemRequirement(*levelRow("")), std::nullopt);
}

// Made by name as the game makes it: field boots (level 1) on the first tab step up to level 2 for
// the one name change owned plus gold for the second; the helmet (rank 1) on the second tab opens
// at five experiment items, is dragged to three, and the server keeping rank 1 reads as a failure.
TEST_F(CommanderMenus, GearStepsUpALevelAndAFailedExperimentKeepsTheRank) {
    // The listener has to be in place before the first upgrade, since a request sent earlier would
    // not be recorded.
    auto floats = std::make_shared<Floats>();
    QVBroadcaster::sharedInstance().addEventListener(&Floats::onFloat, floats, QVMsgAddHUDFloatingOverlayEvent::kType);
    auto menu = std::dynamic_pointer_cast<QVCommanderUpgradesMenu>(qvShowMenuNamed("QVCommanderUpgradesMenu"));
    ASSERT_TRUE(menu && menu->collectionView);
    settle();
    // Gear 4 has no rows and is left out; the helmet has a rank-1 row and so is experimental.
    ASSERT_EQ(menu->normalUpgrades.size(), 1u);
    EXPECT_EQ(menu->normalUpgrades[0]->commanderGearId, 2);
    ASSERT_EQ(menu->experimentalUpgrades.size(), 1u);
    EXPECT_EQ(menu->experimentalUpgrades[0]->rank, 1);
    // Looked up again after each change of the list, because a cell held from before may no longer
    // be the one on show. The first gear cell is enough, as each tab holds a single piece here.
    const auto gearCell = [&]() -> std::shared_ptr<QVCommanderUpgradesCell> {
        for (const auto& c : menu->collectionView->collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<QVCommanderUpgradesCell>(c)) return cell;
        return nullptr;
    };
    auto cell = gearCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->title(), "FIELD BOOTS");
    EXPECT_EQ(cell->levelLabel->title(), "LEVEL: 1");
    EXPECT_EQ(cell->stat2Label->title(), "HEALTH +5%");

    tap(*cell);
    settle();
    auto level = shown<QVCommanderUpgradeLevelMenu>();
    ASSERT_TRUE(level);
    EXPECT_EQ(level->currentLevelLabel->title(), "Level 1");
    EXPECT_EQ(level->nextLevelLabel->title(), "Level 2");
    EXPECT_EQ(level->useItemName->title(), "Name change");
    EXPECT_EQ(level->useItemOwnLabel->title(), "OWNED: 1");
    EXPECT_EQ(level->useItemNeedLabel->title(), "NEEDED: 2");
    // Owning 1 of the 2 needed hides the plain upgrade button and offers the one with a price: (2
    // - 1) × 100 = 100 gold.
    EXPECT_TRUE(level->upgradeButton->isHidden());
    ASSERT_FALSE(level->upgradeWithMoneyButton->isHidden());
    EXPECT_EQ(level->upgradeCostLabel->title(), "100") << "one name change short at 100 gold";
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *level->upgradeCostLabel, 0xFFDC00)) << "the price where the layout puts it";
    // No reply is prepared for this call, so the new level comes from the server's own answer. The
    // single parameter is the gear's id.
    tap(*level->upgradeWithMoneyButton);
    auto bodies = sent("upgrade_level");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("service":"commanders.gear")"), std::string::npos) << bodies[0];
    EXPECT_NE(bodies[0].find(R"("params":[2])"), std::string::npos) << bodies[0];
    // The dialog stays open after a success, so the changed level label is the sign that the reply
    // has been handled.
    ASSERT_TRUE(runUntil([&] { return level->currentLevelLabel->title() == "Level 2"; }));
    EXPECT_EQ(level->nextLevelLabel->title(), "Level 3");
    EXPECT_EQ(sounds->count("commander_upgrade_success.aifc"), 1);
    EXPECT_EQ(floats->lastTexts(), (std::vector<std::string>{"SUCCESS!"}));
    EXPECT_EQ(floats->events.back()->targetView(), level->centerOfDialog);
    EXPECT_TRUE(level->isOpen()) << "the dialog stays open";
    settle();
    cell = gearCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->levelLabel->title(), "LEVEL: 2") << "the list follows the gear change";
    level->hide();
    settle();

    tap(*menu->experimentalTabButton);
    settle();
    EXPECT_EQ(menu->selectedTab, 1);
    cell = gearCell();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->nameLabel->title(), "HELMET");
    tap(*cell);
    settle();
    auto rank = shown<QVCommanderUpgradeRankMenu>();
    ASSERT_TRUE(rank && rank->itemAmountSlider && rank->itemAmountSlider->slider() && rank->upgradeWithMoneyButton);
    // Rank 2 wants 1 to 5 items for 40 to 70 percent; it opens at the most.
    EXPECT_EQ(rank->itemAmountSlider->maximumValue(), 5.0f);
    EXPECT_EQ(rank->amountSelectedLabel->title(), "5");
    // From 1 to 5 items the chance climbs 30 points over four steps, 7.5 an item, so five items
    // reach 70. One item is owned, so the other four cost 4 × 100 = 400.
    EXPECT_EQ(rank->selectedChanceLabel->title(), "SUCCESS CHANCE: 70%");
    EXPECT_FALSE(rank->purchasingAdditionalLabel->isHidden()) << "one owned, five committed";
    EXPECT_EQ(rank->upgradeWithMoneyButton->price(), 400.0f);

    // Dragged from the thumb towards the left until three are committed.
    auto& inner = *rank->itemAmountSlider->slider();
    const auto thumb = inner.thumbRect();
    // The window takes touches in its own coordinates, so the centre of the thumb is converted
    // from the slider's before the drag starts.
    auto at = inner.convertToWindow({thumb.x + thumb.width / 2, thumb.y + thumb.height / 2});
    window->handleTouchEvent({{fingerAt(platform::TouchPhase::Began, at.x, at.y)}, {fingerAt(platform::TouchPhase::Began, at.x, at.y)}, 0});
    // Moving one unit at a time lets the loop stop as soon as three items are selected instead of
    // jumping past them. The limit of 400 steps ends the loop if the slider does not follow, and
    // the assertion after the drag then fails.
    for (int step = 0; step < 400 && rank->selectedAmount() > 3; ++step) {
        at.x -= 1;
        window->handleTouchEvent({{fingerAt(platform::TouchPhase::Moved, at.x, at.y)}, {fingerAt(platform::TouchPhase::Moved, at.x, at.y)}, 0});
    }
    window->handleTouchEvent({{fingerAt(platform::TouchPhase::Ended, at.x, at.y)}, {fingerAt(platform::TouchPhase::Ended, at.x, at.y)}, 0});
    ASSERT_EQ(rank->selectedAmount(), 3);
    EXPECT_EQ(rank->amountSelectedLabel->title(), "3");
    // Two steps above the minimum: 40 + 2 × 7.5 = 55 percent. Two items are now missing, so the
    // price falls to 200.
    EXPECT_EQ(rank->selectedChanceLabel->title(), "SUCCESS CHANCE: 55%");
    EXPECT_EQ(rank->upgradeWithMoneyButton->price(), 200.0f);

    // Cleared and prepared before the tap. The reply repeats rank 1, the rank the helmet already
    // has, and the menu can tell a failed experiment only by comparing the two.
    control("DELETE", "requests");
    giveReply("commanders.gear", "upgrade_rank",
              R"({"player_commander_gear": {"_explicitType": "commanders.PlayerCommanderGear", "commander_gear_id": 1,
                  "upgrade_type": 1, "rank": 1}})");
    tap(*rank->upgradeWithMoneyButton);
    bodies = sent("upgrade_rank");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[1,3])"), std::string::npos) << "the amount committed, not the amount owned: " << bodies[0];
    // The rank label reads the same before and after a failure, so it cannot serve as the sign of
    // a handled reply; the sound can.
    ASSERT_TRUE(runUntil([&] { return sounds->count("commander_upgrade_fail.aifc") == 1; }));
    EXPECT_EQ(floats->lastTexts(), (std::vector<std::string>{"FAIL!", "Level 1"}));
    EXPECT_EQ(rank->currentLevelLabel->title(), "Level 1");
    EXPECT_EQ(rank->amountSelectedLabel->title(), "3") << "a redraw leaves the slider where it was";
    EXPECT_TRUE(rank->isOpen());
}

// At the top rank there is nothing to commit; an empty tab shows one cell that opens nothing.
TEST_F(CommanderMenus, TheTopRankHidesTheExperimentAndAnEmptyTabOpensNothing) {
    auto player = QVPlayerCommon::localPlayerCommon();
    ASSERT_TRUE(player);
    // The rank is written straight into the player's gear without a request. That must happen
    // before the menu is made, since the menu picks its current and next rows from it.
    auto top = QVCommanderGear::create();
    top->commanderGearId = 1, top->upgradeType = 1, top->rank = 3;
    player->updateCommanderGear({top});
    auto gear = XKStaticObject::lookupObjectById<QVCommanderGearStaticObject>(1);
    ASSERT_TRUE(gear);
    auto rank = QVCommanderUpgradeRankMenu::initWithCommanderGear(gear);
    rank->show();
    settle();
    EXPECT_EQ(rank->currentLevelLabel->title(), "Level 3");
    // Without a row for a next rank there is no chance, amount or price to work out, so the
    // controls that depend on it are hidden and the upgrade button is only disabled.
    EXPECT_FALSE(rank->nextCommanderGearRank);
    EXPECT_FALSE(rank->upgradeButton->isEnabled());
    // The controls are of different classes, so each is converted to a plain view to fit into one
    // list.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(rank->itemAmountSlider), std::shared_ptr<platform::ui::View>(rank->amountSelectedLabel),
          std::shared_ptr<platform::ui::View>(rank->selectedChanceLabel), std::shared_ptr<platform::ui::View>(rank->upgradeWithMoneyButton)})
        EXPECT_TRUE(v->isHidden());
    rank->hide();

    // The second tab without a piece: the helmet has no row for rank 0.
    auto none = QVCommanderGear::create();
    none->commanderGearId = 1, none->upgradeType = 1, none->rank = 0;
    player->updateCommanderGear({none});
    auto menu = QVCommanderUpgradesMenu::initWithInitialCategory(1);
    menu->show();
    settle();
    EXPECT_TRUE(menu->experimentalUpgrades.empty());
    // An empty tab still reports one item. That cell is a placeholder of another class, so a tap
    // on it has no gear to open and must be ignored.
    EXPECT_EQ(menu->collectionView->collectionView()->numberOfItemsInSection(0), 1);
    const auto cells = menu->collectionView->collectionView()->visibleCells();
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_FALSE(std::dynamic_pointer_cast<QVCommanderUpgradesCell>(cells[0]));
    tap(*cells[0]);
    settle();
    EXPECT_FALSE(shown<QVCommanderUpgradeRankMenu>());
}

// --- fusion and absorption -----------------------------------------------------------------------

TEST(CommanderFusionArithmetic, PreviewAndAbsorptionFigures) {
    using qvfusion::FusionSide;
    // Both at 100 of 100 stars, level 40 of 40, tier maximum 200, next tier 300, scalar 0.5.
    const FusionSide full{100, 100, 40, 40, 200};
    // The maximum is worked out first because bonusPointsResult takes it as an argument.
    const std::int32_t m = qvfusion::maxBonusPointsResult(full, full, 300);
    EXPECT_EQ(m, 170);
    EXPECT_EQ(qvfusion::bonusPointsResult(full, full, m, 0.5f), 140);
    // Zero maxima leave their terms out instead of dividing by zero.
    const FusionSide bare{0, 0, 5, 0, 0};
    EXPECT_EQ(qvfusion::maxBonusPointsResult(bare, bare, 300), 0);
    EXPECT_EQ(qvfusion::bonusPointsResult(bare, bare, 0, 0.5f), 0);
    // Products beyond 32 bits and a sum beyond them saturate.
    const FusionSide huge{2000000000, 2000000000, 2000000000, 2000000000, 2000000000};
    EXPECT_EQ(qvfusion::maxBonusPointsResult(huge, huge, 2000000000), 2000000000);
    // A next tier of 2,000,000,000 fits into 32 bits and comes back whole, while 4,000,000,000
    // does not and stops at the limit.
    EXPECT_EQ(qvfusion::maxBonusPointsResult(huge, huge, 4000000000LL), 2147483647);

    EXPECT_FLOAT_EQ(qvfusion::starsAfterAbsorbing(500, 300, 1000) / 1000.0f, 0.8f);
    EXPECT_EQ(qvfusion::starsAfterAbsorbing(500, qvfusion::totalAbsorptionBonusPoints({300, 400}), 1000), 1000.0f);
    EXPECT_EQ(qvfusion::totalAbsorptionBonusPoints({}), 0);
    EXPECT_EQ(qvfusion::totalAbsorptionBonusPoints({2147483647, 2147483647}), 2147483647);
    // The difference is taken first and cut afterwards: 13.4 - 12.6 = 0.8 becomes 0. Cutting each
    // figure first would give 13 - 12 and show a gain of 1.
    EXPECT_EQ(qvfusion::traitGainText(12.6f, 13.4f), "") << "a gain that cuts to 0 is none";
    EXPECT_EQ(qvfusion::traitGainText(12.0f, 15.0f), " +3%");
    // A loss gives no text either, so the labels show gains only.
    EXPECT_EQ(qvfusion::traitGainText(15.0f, 12.0f), "");
    EXPECT_EQ(qvfusion::statGainText(40, 40), "");
    EXPECT_EQ(qvfusion::statGainText(40, 47), " +7");
}

// The town holds two of type 3 (7 and 11), one of type 1, one of type 2 and another of type 2 at
// its top tier, and a type 3 out with an army: the picker offers the town pair only, then the
// remaining one; fusing sends both ids, and OK on the result empties the slots.
TEST_F(CommanderMenus, MergingOffersOnlyTheTownPairAndOkEmptiesTheSlots) {
    auto menu = std::dynamic_pointer_cast<QVFusionMenu>(qvShowMenuNamed("QVFusionMenu"));
    ASSERT_TRUE(menu);
    settle();
    auto merge = std::dynamic_pointer_cast<QVMergeTab>(menu->selectedTab);
    ASSERT_TRUE(merge && merge->firstCommanderButton);
    // Fusing needs both slots filled, so the button starts disabled. The reset button starts
    // hidden and appears once a slot has been tapped, even before a commander is chosen.
    EXPECT_FALSE(merge->fuseCommandersButton->isEnabled());
    EXPECT_TRUE(merge->resetButton->isHidden());

    tap(*merge->firstCommanderButton);
    settle();
    auto picker = shown<QVFusionSelectCommanderMenu>();
    ASSERT_TRUE(picker);
    EXPECT_EQ(ids(picker->commanders), (std::vector<std::int32_t>{7, 11})) << "level 2 before level 1";
    EXPECT_FALSE(merge->resetButton->isHidden());
    // Sorted by position like the roster's cells, so that index 0 is the topmost one and matches
    // the first entry of the picker's list.
    const auto pickerCells = [&](const QVFusionSelectCommanderMenu& p) {
        std::vector<std::shared_ptr<QVCommandersInventoryCell>> cells;
        for (const auto& c : p.collectionView->collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<QVCommandersInventoryCell>(c)) cells.push_back(cell);
        std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) { return a->frame().y < b->frame().y; });
        return cells;
    };
    auto cells = pickerCells(*picker);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_TRUE(cells[0]->infoLabel->isHidden());
    tap(*cells[0]);
    settle();
    EXPECT_FALSE(picker->isOpen());
    // The slots hold their commanders weakly, so each check locks them first; an empty slot locks
    // to null.
    ASSERT_EQ(merge->firstCommander.lock(), live(7));
    EXPECT_EQ(merge->firstCommanderNameLabel->title(), platform::uppercaseStringGetter(live(7)->name()));
    EXPECT_EQ(merge->firstCommanderInstructionLabel->title(), "TAP TO EDIT");
    EXPECT_TRUE(merge->firstCommanderBonusLabel->isHidden()) << "commander 7 has no stars maximum";

    tap(*merge->secondCommanderButton);
    settle();
    picker = shown<QVFusionSelectCommanderMenu>();
    ASSERT_TRUE(picker);
    // Commander 7 already sits in the first slot, so it is not offered for the second.
    EXPECT_EQ(ids(picker->commanders), (std::vector<std::int32_t>{11}));
    cells = pickerCells(*picker);
    ASSERT_EQ(cells.size(), 1u);
    tap(*cells[0]);
    settle();
    ASSERT_EQ(merge->secondCommander.lock(), live(11));
    EXPECT_TRUE(merge->fuseCommandersButton->isEnabled());
    EXPECT_EQ(merge->thirdCommanderLevelLabel->title(), "LEVEL 2/20") << "the higher level against tier 2's maximum";
    EXPECT_TRUE(merge->thirdCommanderBonusLabel->isHidden()) << "one side without stars hides the result's";
    EXPECT_FALSE(merge->thirdCommanderNameLabel->isHidden());
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *merge->thirdCommanderLevelLabel, 0xFFDC00));

    // Earlier requests are cleared so that a single fusion can be counted. No reply is prepared,
    // so the server does the merge itself; the ids go out in slot order, first 7 and then 11.
    control("DELETE", "requests");
    tap(*merge->fuseCommandersButton);
    const auto bodies = sent("fuse");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[7,11])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return shown<QVFusionResultPopup>() != nullptr; }));
    auto result = shown<QVFusionResultPopup>();
    EXPECT_EQ(result->titleLabel()->title(), "MERGE SUCCESSFUL!");
    EXPECT_EQ(result->levelLabel->title(), "LEVEL 2/20") << "the fused commander at tier 2";
    EXPECT_EQ(result->bonusProgressBar->text(), "20/40");
    EXPECT_EQ(sounds->count(QVFusionResultPopup::kSound), 1);
    EXPECT_FALSE(live(11)) << "the other one is gone";
    tap(*named(*result->view(), "ok"));
    settle();
    EXPECT_FALSE(result->isOpen());
    EXPECT_FALSE(merge->firstCommander.lock());
    EXPECT_FALSE(merge->secondCommander.lock());
    EXPECT_FALSE(merge->fuseCommandersButton->isEnabled());
    EXPECT_TRUE(merge->resetButton->isHidden());
    EXPECT_EQ(merge->firstCommanderInstructionLabel->title(), "TAP TO ADD");
    EXPECT_EQ(merge->thirdCommanderLevelLabel->title(), "");
    EXPECT_TRUE(merge->thirdCommanderNameLabel->isHidden());

    // Only one type 3 is left in town: nothing can fill a slot.
    tap(*merge->firstCommanderButton);
    settle();
    EXPECT_FALSE(shown<QVFusionSelectCommanderMenu>());
    auto error = shown<QVErrorPopup>();
    ASSERT_TRUE(error);
    error->hide();
    settle();

    // A tab change starts the tab afresh.
    tap(*menu->absorbTabButton);
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<QVAbsorbTab>(menu->selectedTab));
    EXPECT_TRUE(logged("---- Change Tab 1"));
}

// Commander 12 (30 of 40 stars) absorbs 7 and 9, ticked in that order: the meter previews the cap,
// the request carries the ticking order, the result popup follows and its OK empties the tab.
TEST_F(CommanderMenus, AbsorbingPreviewsTheCappedStarsAndSendsTheTicksInOrder) {
    auto menu = QVFusionMenu::initWithInitialCategory(1);
    menu->show();
    settle();
    auto tab = std::dynamic_pointer_cast<QVAbsorbTab>(menu->selectedTab);
    ASSERT_TRUE(tab && tab->absorbButton);
    EXPECT_FALSE(tab->tapToAddLabel->isHidden());
    EXPECT_TRUE(tab->tapToEditLabel->isHidden());
    EXPECT_FALSE(tab->absorbButton->isEnabled());

    // The picker is reached through the view named "selectCommander" in the tab's layout.
    tap(*named(*tab->view(), "selectCommander"));
    settle();
    auto picker = shown<QVAbsorbSelectCommanderMenu>();
    ASSERT_TRUE(picker);
    // By level, then maximum level (13 is at tier 3: 30), then name.
    EXPECT_EQ(ids(picker->commanders).front(), 9);
    // Further down than the picker shows at once: chosen as its grid would on a tap.
    ASSERT_NE(std::find(picker->commanders.begin(), picker->commanders.end(), live(12)), picker->commanders.end());
    EXPECT_EQ(std::find(picker->commanders.begin(), picker->commanders.end(), live(8)), picker->commanders.end()) << "out with an army";
    picker->collectionViewDidSelectItem(*picker->collectionView->collectionView(),
                                        {0, static_cast<int>(std::find(picker->commanders.begin(), picker->commanders.end(), live(12)) -
                                                             picker->commanders.begin())});
    settle();
    EXPECT_FALSE(picker->isOpen());
    ASSERT_EQ(tab->commander.lock(), live(12));
    EXPECT_FALSE(tab->tapToEditLabel->isHidden());
    // Every town commander of another type; 8 leads an army.
    std::vector<std::int32_t> consumable = ids(tab->commanders);
    // Sorted here because only the members matter at this point, not the order the tab lists them
    // in.
    std::sort(consumable.begin(), consumable.end());
    EXPECT_EQ(consumable, (std::vector<std::int32_t>{7, 9, 11, 13}));
    EXPECT_EQ(tab->starMeterProgressBar->text(), "30/40");
    EXPECT_EQ(tab->damageBonusTextRun->text(), "");

    // Taps the cell of one commander, which ticks it or takes its tick away. Only cells on show
    // can be tapped, so false means that the commander was not found, and the caller's assertion
    // ends the test there.
    const auto tick = [&](std::int32_t id) {
        for (const auto& c : tab->collectionView->collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<QVAbsorbCell>(c); cell && cell->commander.lock() == live(id)) {
                tap(*cell);
                settle();
                return true;
            }
        return false;
    };
    ASSERT_TRUE(tick(7));
    EXPECT_TRUE(tab->absorbButton->isEnabled());
    // 7 is worth roundUp10(2 × 10 + 5 × 2) = 30: capped at 40.
    EXPECT_EQ(tab->getTotalAbsorptionBonusPoints(), 30);
    EXPECT_EQ(tab->starMeterProgressBar->text(), "40/40");
    EXPECT_FLOAT_EQ(tab->starMeterProgressBar->secondaryPercent(), 1.0f);
    EXPECT_FLOAT_EQ(tab->starMeterProgressBar->percent(), 0.75f);
    const auto c12 = live(12);
    // The expected gain is worked out for 40 stars and not 60, so the stats' preview has to
    // respect the same cap as the meter.
    EXPECT_EQ(tab->damageBonusTextRun->text(), qvfusion::statGainText(c12->damage(), c12->damageForBonusPoints(40)));
    EXPECT_EQ(tab->damageBaseTextRun->text(), "Damage: " + std::to_string(c12->damage()));
    EXPECT_EQ(tab->healthBaseTextRun->text(), "Health : " + std::to_string(c12->health()));
    ASSERT_TRUE(tick(9));
    // This second tap on 7 unticks it, and ticking it again puts it behind 9. The result 9, 7
    // differs from the order of the ids, so a sorted list would be caught here and in the request.
    ASSERT_TRUE(tick(7));
    EXPECT_EQ(ids(tab->selectedCommanders), (std::vector<std::int32_t>{9}));
    ASSERT_TRUE(tick(7));
    EXPECT_EQ(ids(tab->selectedCommanders), (std::vector<std::int32_t>{9, 7}));

    // The reply lists commander 12 alone, so 7 and 9 are no longer among the player's commanders.
    // It carries 12 with its stars at 40 of 40, the same figures the preview promised.
    control("DELETE", "requests");
    giveReply("commanders.commanders", "enhance_commander",
              R"({"enhanced_player_commander": {"_explicitType": "commanders.PlayerCommander", "id": 12, "commander_id": 1, "level": 1,
                  "tier": 1, "player_id": "1001", "town_id": 1, "army_id": 0, "bonus_points": 40, "max_bonus_points": 40},
                  "player_commanders": [{"_explicitType": "commanders.PlayerCommander", "id": 12, "commander_id": 1, "level": 1,
                  "tier": 1, "player_id": "1001", "town_id": 1, "army_id": 0, "bonus_points": 40, "max_bonus_points": 40}],
                  "player_towns": []})");
    tap(*tab->absorbButton);
    const auto bodies = sent("enhance_commander");
    ASSERT_EQ(bodies.size(), 1u);
    // The commander that gains the stars comes first, then the list of those it consumes.
    EXPECT_NE(bodies[0].find(R"("params":[12,[9,7]])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return shown<QVFusionResultPopup>() != nullptr; }));
    auto result = shown<QVFusionResultPopup>();
    EXPECT_EQ(result->titleLabel()->title(), "ABSORB SUCCESSFUL!");
    EXPECT_EQ(result->bonusProgressBar->text(), "40/40");
    EXPECT_FALSE(live(9));
    tap(*named(*result->view(), "ok"));
    settle();
    EXPECT_FALSE(tab->commander.lock());
    EXPECT_TRUE(tab->commanders.empty());
    EXPECT_TRUE(tab->selectedCommanders.empty());
    EXPECT_FALSE(tab->tapToAddLabel->isHidden());
    EXPECT_FALSE(tab->absorbButton->isEnabled());
    EXPECT_EQ(tab->starMeterProgressBar->text(), "");
}

// --- loot cell -----------------------------------------------------------------------------------

// The cell shows the tier row's own figures; a reused cell drops traits it no longer has, and a
// rarity outside the four reads "???" in white.
TEST_F(CommanderMenus, TheLootCellShowsTheTierFiguresAndAnUnknownRarityInWhite) {
    // The cell is made on its own, without a menu or a collection view around it, so the labels
    // from its layout are checked before they are used.
    auto cell = QVCommanderLootCell::create();
    ASSERT_TRUE(cell->nameLabel && cell->trait3Label && cell->rarityLabel);
    // The arguments are the commander type and the tier. Tier 3 has a maximum level of 30, which
    // is the second figure in "LEVEL 10/30".
    const auto general = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(1, 3);
    ASSERT_TRUE(general);
    cell->setCommanderTier(general, 60, 10, "Epic");
    EXPECT_EQ(cell->levelLabel->title(), "LEVEL 10/30");
    EXPECT_EQ(cell->damageLabel->title(), "DAMAGE " + std::to_string(general->damageForBonusPoints(60, 10)));
    EXPECT_EQ(cell->leadershipLabel->title(), "LEADERSHIP " + std::to_string(general->leadershipForBonusPoints(60, 10)));
    EXPECT_FALSE(cell->trait3Label->title().empty()) << "type 1 has three traits";
    EXPECT_EQ(*cell->rarityLabel->fontColor(), QVLootStaticObject::colorFromRarity("Epic"));

    const auto vehicles = QVCommanderTierStatStaticObject::lookupObjectByCommanderType(2, 1);
    ASSERT_TRUE(vehicles);
    // The same cell is filled a second time, now from a type with a single trait, so any trait
    // text not cleared would still hold the general's.
    cell->setCommanderTier(vehicles, 0, 1, "Mythic");
    EXPECT_FALSE(cell->trait1Label->title().empty());
    EXPECT_EQ(cell->trait2Label->title(), "");
    EXPECT_EQ(cell->trait3Label->title(), "") << "no trait text kept from the last commander";
    EXPECT_EQ(cell->rarityLabel->title(), "???");
    EXPECT_EQ(*cell->rarityLabel->fontColor(), (platform::Color{1, 1, 1, 1}));

    // The name is kept for comparison because a null tier row must leave the cell as it was, not
    // blank it.
    const std::string before = cell->nameLabel->title();
    cell->setCommanderTier(nullptr, 0, 1, "Epic");
    EXPECT_EQ(cell->nameLabel->title(), before) << "nothing changes without a tier row";
}

}  // namespace
