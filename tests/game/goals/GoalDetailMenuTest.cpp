// The goal detail menu with the bundle's layout: the reward strip's places (groups follow each other,
// the strip is centred when only resources pay), the item lines, the progress and the parts a
// regular goal does not show.
#include <cmath>

#include "game/commerce/QVLimitedTimeItemCell.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/goals/QVGoalDetailMenu.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/model/QVGoal.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "support/TestPaths.h"

namespace {

// The fixture puts the real bundle layouts under the menu, so positions and texts are checked as a
// player would see them. A test builds a goal with goal(), adds rewards or dates, passes it to
// open() and reads the menu's public views. Whoever opens a menu also hides it before the test
// ends. Log lines go into logLines for as long as the fixture is up.
class GoalDetail : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"GoalDetail.json", "BuildingMenus.json", "GameDialogs.json", "WidgetsButtons.json", "HUD.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterGoalDetailMenu();
        qvRegisterLimitedTimeItemCell();
        // The sink holds this fixture's pointer in a global place, so TearDown has to take it out
        // before the fixture dies.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
    }
    void TearDown() override {
        // Cleared before the base tear-down, so nothing logged while that runs is written to
        // logLines.
        platform::setLogSink(nullptr);
        MapMenuTest::TearDown();
    }
    // One requirement carries the whole progress: goal(10, 3) later reads as "3/10", and goal(0,
    // 0) leaves nothing to count.
    static std::shared_ptr<QVGoal> goal(std::int32_t required, std::int32_t done) {
        auto g = QVGoal::create();
        g->goalId = 4242;  // no static row: an empty description
        auto r = QVGoalRequirement::create();
        r->numRequired = required;
        r->numCompleted = done;
        g->requirements.push_back(r);
        return g;
    }
    std::shared_ptr<QVGoalDetailMenu> open(const std::shared_ptr<QVGoal>& g) {
        auto menu = QVGoalDetailMenu::initWithGoal(g);
        menu->show();
        return menu;
    }
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> logLines;
};

TEST_F(GoalDetail, ResourceGroupsFollowEachOtherAndTheStripIsCentred) {
    auto g = goal(10, 3);
    g->moneyReward = 100;
    g->oilReward = 40;
    auto menu = open(g);
    ASSERT_TRUE(menu->moneyRewardImageView && menu->oilRewardImageView && menu->rewardContainer && menu->xpRewardImageView);
    // The money picture opens the strip, so its left edge is the origin from which the later
    // places are worked out.
    const float x0 = menu->moneyRewardImageView->frame().x;
    const float xpPlace = menu->xpRewardImageView->frame().x;
    EXPECT_EQ(menu->moneyRewardLabel->title(), "x100");
    EXPECT_EQ(menu->oilRewardLabel->title(), "x40");
    const auto money = menu->moneyRewardLabel->frame();
    // The label's x counts from its picture's left edge, so both are added. With a picture at 30
    // and a label at 25 that is 40 wide, the next picture goes to floor(30 + 25 + 40 + 10) = 105.
    const float oilX = std::floor(x0 + money.x + money.width + 10);
    EXPECT_FLOAT_EQ(menu->oilRewardImageView->frame().x, oilX) << "oil 10 after the money label's right edge";
    EXPECT_FALSE(menu->oilRewardImageView->isHidden());
    EXPECT_TRUE(menu->xpRewardImageView->isHidden());
    EXPECT_FLOAT_EQ(menu->xpRewardImageView->frame().x, xpPlace) << "a type without reward is not touched";
    const auto oil = menu->oilRewardLabel->frame();
    // The same step once more, now from the oil picture, gives the end of the strip with its
    // closing gap of 10.
    const float end = std::floor(oilX + oil.x + oil.width + 10);
    // The width is cut to a whole number before it is halved, and the halving drops the remainder
    // too. With x0 = 10 and end = 191 the width is 201, half of it is 100, and the container goes
    // to 372 - 100 = 272.
    EXPECT_FLOAT_EQ(menu->rewardContainer->frame().x, static_cast<float>(372 - static_cast<std::int64_t>((end + 20) - x0) / 2));
    EXPECT_FALSE(menu->rewardLabel->isHidden());
    // A regular goal: no time, no info; the progress as a share.
    EXPECT_TRUE(menu->timeWidget->isHidden());
    EXPECT_TRUE(menu->infoButton->isHidden());
    EXPECT_TRUE(menu->showMeButton->isHidden()) << "goal pointers are off";
    EXPECT_EQ(menu->progressBar->text(), "3/10");
    EXPECT_FLOAT_EQ(menu->progressBar->percent(), 0.3f);
    menu->hide();
}

TEST_F(GoalDetail, ItemLinesFollowTheStripAndTextsThatAreNoObjectsShowNone) {
    auto g = goal(0, 0);
    // The expected lines keep the order of this text, 104 before 102, so sorting the ids would
    // break the test. 999 drops out without leaving an empty line.
    g->itemRewardJson = R"({"104": 3, "999": 1, "102": 2})";
    auto menu = open(g);
    ASSERT_TRUE(menu->itemRewardLabel && menu->rewardContainer);
    const float x0 = menu->moneyRewardImageView->frame().x;
    // Read while the menu is still shown, and compared below with the fixed place 22.
    const float containerX = menu->rewardContainer->frame().x;
    EXPECT_EQ(menu->itemRewardLabel->title(), "x3 5 minute speed-up\nx2 Iron pack\n") << "an item without a row has no line";
    EXPECT_FLOAT_EQ(menu->itemRewardLabel->frame().x, x0 + 20);
    EXPECT_FLOAT_EQ(menu->itemRewardLabel->frame().y, 3);
    EXPECT_FALSE(menu->itemRewardLabel->isHidden());
    EXPECT_FLOAT_EQ(containerX, 22) << "items keep the container where the layout put it";
    EXPECT_TRUE(menu->progressBar->isHidden()) << "nothing to count";
    menu->hide();

    // A list, an empty object and text that does not parse must end alike: no item label, no
    // reward heading and no centring. Each text gets its own goal and menu, so nothing carries
    // over from the one before.
    for (const char* text : {"[104, 3]", "{}", "not json"}) {
        auto other = goal(1, 0);
        other->itemRewardJson = text;
        auto m = open(other);
        EXPECT_TRUE(m->itemRewardLabel->isHidden()) << text;
        EXPECT_TRUE(m->rewardLabel->isHidden()) << text << ": no reward shown";
        EXPECT_FLOAT_EQ(m->rewardContainer->frame().x, 22) << text;
        m->hide();
    }
}

TEST_F(GoalDetail, ALimitedGoalShowsItsTimeAndItsChainOffer) {
    auto g = goal(2, 1);
    g->type = 1;
    g->startDate = 0;
    // A very wide span between start and end lets the goal count as running.
    g->endDate = 4e9;
    auto props = QVSharedGameProperties::create();
    // Switched on so that the hidden Show Me button below is due to the goal itself and not to the
    // switch, which is off in the regular goal's test.
    props->enableGoalShowMe = true;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    auto menu = open(g);
    EXPECT_FALSE(menu->timeWidget->isHidden());
    EXPECT_FALSE(menu->infoButton->isHidden());
    EXPECT_TRUE(menu->showMeButton->isHidden()) << "no show-me type";
    EXPECT_TRUE(g->isUnread() == false) << "opening the detail reads the goal";
    menu->didTapInfoButton();
    std::shared_ptr<QVLimitedTimeGoalMenu> offer;
    // The handler returns nothing, so the offer is searched for among the open dialogs by its
    // type.
    for (const auto& d : manager->activeDialogs())
        if (auto m = std::dynamic_pointer_cast<QVLimitedTimeGoalMenu>(d)) offer = m;
    ASSERT_TRUE(offer) << "the info button opens the chain's offer";
    EXPECT_EQ(offer->goal(), g);
    offer->hide();
    std::vector<std::shared_ptr<QVGoal>> shownMe;
    // The provider is shared by the whole process and this lambda refers to the local shownMe, so
    // it is reset right after the call.
    QVHUDProviders::shared().showMeGoal = [&](const std::shared_ptr<QVGoal>& shown) { shownMe.push_back(shown); };
    // The handler is called directly because the button is hidden for this goal.
    menu->didTapShowMeButton();
    QVHUDProviders::shared().showMeGoal = nullptr;
    EXPECT_EQ(shownMe, std::vector<std::shared_ptr<QVGoal>>{g}) << "Show Me hands the goal to the pointer";
    menu->hide();
}

TEST_F(GoalDetail, AChainOfferListsEveryStepsItemsLastStepFirst) {
    auto g = goal(1, 0);
    g->type = 1;
    g->chainId = 1;
    auto menu = QVLimitedTimeGoalMenu::initWithGoal(g);
    std::vector<std::string> names;
    for (const auto& item : menu->items) names.push_back(item->nonlocalizedName());
    // The three lists run in parallel: index 0 is two iron packs from step 3, index 3 is one
    // speed-up from step 1. Step 3 gives two items and so appears twice. Untranslated names keep
    // this check apart from the displayed text.
    EXPECT_EQ(names, (std::vector<std::string>{"iron_pack", "speedup_5m", "speedup_5m", "speedup_5m"}));
    EXPECT_EQ(menu->amounts, (std::vector<std::int32_t>{2, 2, 2, 1}));
    EXPECT_EQ(menu->chainSteps, (std::vector<std::int32_t>{3, 3, 2, 1}));
    menu->show();
    ASSERT_TRUE(menu->gridBackgroundImageView && menu->collectionView);
    EXPECT_FLOAT_EQ(menu->gridBackgroundImageView->frame().width, 860) << "more than one item: the large plate";
    auto& grid = *menu->collectionView->collectionView();
    // Lays the grid out now, so that cellForItem has a cell to hand back.
    grid.layoutIfNeeded();
    auto first = std::dynamic_pointer_cast<QVLimitedTimeItemCell>(grid.cellForItem({0, 0}));
    ASSERT_TRUE(first && first->amountLabel && first->missionLabel && first->infoButton);
    EXPECT_EQ(first->nameLabel->title(), "IRON PACK");
    EXPECT_EQ(first->amountLabel->title(), "x2");
    EXPECT_EQ(first->missionLabel->title(), "MISSION 3");
    EXPECT_TRUE(first->infoButton->isHidden()) << "a pack has no contents to show";
    menu->hide();

    // One item: the small plate; an amount of 0 shows no amount; a crate offers its contents.
    auto crate = XKStaticObject::lookupObjectById<QVItemStaticObject>(107);
    ASSERT_TRUE(crate);
    // Made without a goal, so the three lists are filled by hand. They need equal lengths and must
    // be set before show(), which builds the view from them.
    auto single = QVLimitedTimeGoalMenu::create();
    single->items = {crate};
    single->amounts = {0};
    single->chainSteps = {1};
    single->show();
    EXPECT_FLOAT_EQ(single->gridBackgroundImageView->frame().width, 220);
    auto& one = *single->collectionView->collectionView();
    one.layoutIfNeeded();
    auto cell = std::dynamic_pointer_cast<QVLimitedTimeItemCell>(one.cellForItem({0, 0}));
    ASSERT_TRUE(cell);
    // The plate behind the amount has to go together with the label, or an empty plate would stay
    // on the cell.
    EXPECT_TRUE(cell->amountLabel->isHidden() && cell->amountBackground->isHidden());
    EXPECT_FALSE(cell->infoButton->isHidden());
    single->hide();
    EXPECT_FALSE(QVLimitedTimeGoalMenu::shouldShowLoginPopup()) << "no running limited goal";
}

}  // namespace
