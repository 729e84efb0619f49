// The daily reward calendar (its days from a claim, its cells' texts and openings, the popup's one
// claim) and the level-up popup's items.
#include <algorithm>

#include "game/data/QVTechStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/goals/QVRewardPopups.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVItem.h"
#include "game/records/QVLoot.h"
#include "game/records/QVPlayerModel.h"
#include "game/session/QVExternalServices.h"
#include "game/ui/QVButton.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "services/QVCommand.h"
#include "services/RGServerResult.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Counts calls and ignores the items passed, so the tests check how often a cell reports its
// rewards opened, not which ones it names.
struct Opened : platform::Object, QVDailyRewardCrateOpenedProtocol {
    int told = 0;
    void cratesOpened(const std::vector<std::shared_ptr<QVItem>>&) override { ++told; }
};

// GoogleTest builds a new fixture for each test, so logLines and opened start out empty. The log
// sink, the shown flag and the command queue live outside the fixture and have to be reset by hand
// in SetUp and TearDown.
class RewardPopups : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Rewards.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterRewardPopups();
        XKLog::sharedLog();
        // The sink captures this, so TearDown has to remove it; a line logged after the fixture is
        // gone would otherwise be written into a dead vector.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // The flag outlives a single test. Left set, it would make a later test's popup look as if
        // it were already open.
        QVRewardMenuFlags::dailyRewardMenuShown() = false;
        // sent() reads a shared queue and the tests compare its whole content, so a command left
        // from setup or an earlier test would break them.
        dropUnsentCommands();
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVRewardMenuFlags::dailyRewardMenuShown() = false;
        MapMenuTest::TearDown();
    }
    // Flattens the queued batches, in order and without the cancelled ones, into one string per
    // command: service, method and JSON parameters, separated by spaces. A batch of two commands
    // gives two entries. Nothing is removed from the queue, so requests add up until
    // dropUnsentCommands() is called.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // The id follows from the type, so type 102 gives id 7102 and a request can be traced back to
    // its item. Two items of one type share an id.
    static std::shared_ptr<QVItem> item(std::int32_t type, std::int32_t day, std::int32_t quantity = 1) {
        auto i = QVItem::create();
        i->itemType = type;
        i->itemId = 7000 + type;
        i->consecutiveDays = day;
        i->quantity = quantity;
        return i;
    }
    // Days and whether each is the active one.
    static std::vector<std::pair<int, bool>> days(const std::vector<std::shared_ptr<QVDailyRewardInfo>>& calendar) {
        std::vector<std::pair<int, bool>> out;
        for (const auto& info : calendar) out.push_back({info->consecutiveDays(), info->isActive()});
        return out;
    }
    // Fills the cell completely before returning, so opened->told may already have risen by then.
    // All cells of a test report to the same counter, which is why the expected totals keep
    // growing from one cell to the next.
    std::shared_ptr<QVDailyRewardCell> cellFor(std::vector<std::shared_ptr<QVItem>> rewards, std::int32_t currentDay) {
        auto cell = QVDailyRewardCell::create();
        cell->setDailyRewardInfo(QVDailyRewardInfo::create(std::move(rewards), currentDay), opened);
        return cell;
    }
    // Searches for a substring in everything logged since SetUp. The lines are not cleared between
    // steps, so a match may come from an earlier step of the same test.
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::vector<std::string> logLines;
    std::shared_ptr<Opened> opened = std::make_shared<Opened>();
};

TEST_F(RewardPopups, TheCalendarStartsAtTheClaimedDayWithWhatWasGranted) {
    // The ladder: days 1 to 7, packs of iron and on day 7 a commander crate.
    auto claimed = qvdailyreward::calendar({item(107, 3)});
    // The claimed item's day sets the start: day 3 is the active one, days 4 to 7 follow it, and
    // days 1 and 2 are left out.
    EXPECT_EQ(days(claimed), (std::vector<std::pair<int, bool>>{{3, true}, {4, false}, {5, false}, {6, false}, {7, false}}));
    ASSERT_EQ(claimed.front()->rewards.size(), 1u);
    EXPECT_EQ(claimed.front()->rewards.front()->itemType, 107) << "the granted crate, not the ladder's pack";
    EXPECT_EQ(days(qvdailyreward::calendar({item(102, 0)})).size(), 7u);
    // Day 0 counts as no claimed day: the whole ladder is returned and no day in it is active.
    const auto firstDays = days(qvdailyreward::calendar({item(102, 0)}));
    EXPECT_TRUE(std::none_of(firstDays.begin(), firstDays.end(), [](const auto& d) { return d.second; }));
    EXPECT_TRUE(qvdailyreward::calendar({item(102, 9)}).empty()) << "beyond the last day";
    EXPECT_EQ(days(qvdailyreward::calendar({})).size(), 7u) << "no claim: the whole ladder";
}

TEST_F(RewardPopups, ACellShowsItsDayAndItsDaysToGo) {
    translate({{"DAY %1$d", "DAY %1$d"}, {"%1$d DAYS TO GO!", "%1$d DAYS TO GO!"}});
    auto tomorrow = cellFor({item(102, 4)}, 3);
    EXPECT_EQ(tomorrow->dayLabel->title(), "DAY 4");
    // Day 4 seen from day 3 leaves 4 - 3 = 1, which gets the singular wording although only the
    // plural key was registered above.
    EXPECT_EQ(tomorrow->remainingDaysLabel->title(), "1 DAY TO GO!");
    EXPECT_FALSE(tomorrow->remainingDaysLabel->isHidden());
    EXPECT_TRUE(tomorrow->quantityLabel1->isHidden()) << "one of a kind shows no quantity";
    EXPECT_TRUE(tomorrow->completedLabel->isHidden()) << "a future day is not marked done ahead of time";
    EXPECT_TRUE(tomorrow->rightReward->isHidden());
    EXPECT_TRUE(tomorrow->itemImageView2->isHidden()) << "no empty picture beyond a single day's cell";
    auto later = cellFor({item(102, 7, 2), item(101, 7)}, 3);
    // 7 - 3 = 4 days, so the plural key is used. The second item fills the right-hand slot, which
    // the single-item cell above keeps hidden.
    EXPECT_EQ(later->remainingDaysLabel->title(), "4 DAYS TO GO!");
    EXPECT_FALSE(later->quantityLabel1->isHidden());
    EXPECT_EQ(later->quantityLabel1->title(), "x2");
    EXPECT_FALSE(later->rightReward->isHidden());
    EXPECT_FALSE(later->itemImageView2->isHidden());
    // Both cells are for days after the current one, and filling such a cell reports nothing.
    EXPECT_EQ(opened->told, 0);
}

TEST_F(RewardPopups, TodaysCellIsDoneAtOnceWithoutCratesAndAfterItsOpeningsWithThem) {
    // Two rewards that need no opening.
    auto plain = cellFor({item(104, 3), item(113, 3)}, 3);
    EXPECT_FALSE(plain->completedLabel->isHidden());
    EXPECT_TRUE(plain->useButton1->isHidden());
    // The report comes from filling the cell itself, before any tap, because nothing in it is left
    // to open.
    EXPECT_EQ(opened->told, 1);

    // One item crate: done once its dialog reports the opening.
    auto crate = cellFor({item(107, 3)}, 3);
    EXPECT_FALSE(crate->useButton1->isHidden());
    EXPECT_TRUE(crate->completedLabel->isHidden());
    // The crate dialog is not available in this test, so the tap leaves only log lines. The test
    // then calls itemCrateOpened() itself in place of the dialog's report.
    crate->didTapUseLeftButton();
    EXPECT_TRUE(logged("QVOpenItemCrateMenu not available"));
    EXPECT_TRUE(logged("Use Item!"));
    crate->itemCrateOpened();
    EXPECT_TRUE(crate->useButton1->isHidden());
    EXPECT_FALSE(crate->completedLabel->isHidden());
    EXPECT_EQ(opened->told, 2);

    // A pack: one request however often it is tapped, done on success, nothing more from its slot.
    auto pack = cellFor({item(102, 3, 3)}, 3);
    pack->didTapUseLeftButton();
    // The first request is still unanswered here, so the second tap must not queue another. The id
    // sent is 7000 + 102, and the quantity of 3 is not part of the request.
    pack->didTapUseLeftButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"resourcepacks.resourcepacks open_resource_pack [7102]"});
    // No server answers in the test, so the reply is delivered by calling the handler directly.
    // The request therefore stays in the queue, and the size of 1 checked below is that same
    // request.
    pack->serviceDidFinishOpenResourcePack();
    EXPECT_FALSE(pack->completedLabel->isHidden());
    EXPECT_EQ(opened->told, 3);
    pack->didTapUseLeftButton();
    EXPECT_EQ(sent().size(), 1u);

    // A refused pack stays to be opened.
    dropUnsentCommands();
    auto refused = cellFor({item(102, 3)}, 3);
    refused->didTapUseLeftButton();
    // The refusal ends the pending state without marking the day done. The next tap sends again,
    // so the queue holds one request from before the refusal and one from after it.
    refused->serviceDidFinishOpenResourcePackWithError("ITEM_NOT_FOUND");
    EXPECT_TRUE(refused->completedLabel->isHidden());
    refused->didTapUseLeftButton();
    EXPECT_EQ(sent().size(), 2u);
}

TEST_F(RewardPopups, TheCalendarClaimsOnceWhileItLives) {
    {
        // Creating the menu both raises the shown flag and queues the claim. The inner scope lets
        // the menu go before the flag is checked again at the end.
        auto menu = QVDailyRewardMenu::init();
        EXPECT_TRUE(QVDailyRewardMenu::dailyRewardMenuShown());
        QVDailyRewardMenu::showPopupWithData({});
        EXPECT_EQ(sent(), std::vector<std::string>{"rewards.rewards claim_daily_reward []"}) << "a second request opens nothing";
        // A failed claim still fills the calendar: all 7 days, with the day count left at 0.
        menu->serviceDidFinishClaimDailyRewardWithError("ALREADY_CLAIMED");
        EXPECT_TRUE(logged("FAIL:  Failed to claim daily rewards!\nALREADY_CLAIMED"));
        EXPECT_EQ(menu->dailyRewards.size(), 7u);
        EXPECT_EQ(menu->consecutiveDays, 0);
        // The string among the items must be skipped without spoiling the rest of the reply.
        Value items{platform::Array{Value(std::static_pointer_cast<platform::Object>(item(107, 2))), Value("junk")}};
        menu->serviceDidFinishClaimDailyReward(items);
        EXPECT_EQ(menu->consecutiveDays, 2);
        // The new calendar replaces the one the failure left instead of adding to it: days 2 to 7
        // make 6 entries.
        EXPECT_EQ(menu->dailyRewards.size(), 6u);
    }
    EXPECT_FALSE(QVDailyRewardMenu::dailyRewardMenuShown()) << "cleared when the dialog goes";
}

TEST_F(RewardPopups, TheLevelUpListsTheItemsTheGameKnowsAndCentresByTheKeys) {
    auto row = QVPlayerLevelStaticObject::create();
    row->level = 8;
    row->itemRewardList = R"({"101": 1, "999": 2})";
    int keys = 0;
    // keys receives the number of keys in the reward list, not of the items found. Type 999 is
    // unknown to the game data, so two keys yield one item.
    auto items = QVLevelUpMenu::itemsForLevel(row.get(), &keys);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->itemType, 101);
    EXPECT_EQ(keys, 2);
    for (const char* none : {"", "[1, 2]", "not json"}) {
        row->itemRewardList = none;
        EXPECT_TRUE(QVLevelUpMenu::itemsForLevel(row.get(), &keys).empty()) << none;
        // A list that is not a JSON object gives -1, which also overwrites the 2 left by the call
        // above.
        EXPECT_EQ(keys, -1);
    }

    // Level 10 grants two kinds: the two-key inset.
    auto record = std::dynamic_pointer_cast<QVPlayerModel>(RGGameInformation::sharedInstance()->player());
    ASSERT_TRUE(record);
    // The level is set on the shared player record before the menu is made, since the menu takes
    // its level and items from there.
    record->level = 10;
    auto menu = QVLevelUpMenu::create();
    menu->show();
    ASSERT_TRUE(menu->collectionView && menu->levelLabel);
    EXPECT_EQ(menu->levelLabel->title(), "10");
    EXPECT_EQ(menu->items.size(), 2u);
    EXPECT_EQ(menu->collectionView->contentInset().left, 116);
    // The crate's cell offers its information; the pack's does not.
    auto cell = QVLevelUpCell::create();
    // items is the test's own vector from the first call, so it still holds the type 101 item
    // although the row's list has been rewritten since.
    cell->setItem(items[0]);
    EXPECT_TRUE(cell->infoButton->isHidden());
    auto crate = QVItem::create();
    crate->itemType = 103;
    cell->setItem(crate);
    // The same cell is filled again, so the button hidden for the previous item has to come back.
    EXPECT_FALSE(cell->infoButton->isHidden());
    cell->didTapInfoButton();
    EXPECT_TRUE(logged("QVCommanderCrateInfoMenu not available"));
}

// The rare reward's cell: what its button says and sends for each kind of won item, the quantity
// won rather than held, one request per tap.
TEST_F(RewardPopups, TheRareRewardCellOpensOrUsesTheHeldItemOnce) {
    translate({{"USE", "USE"}, {"OPEN", "OPEN"}});
    // Puts an item into the player's holdings by way of a decoded download. Calling it again with
    // the same type and id changes the count: hold(102, 41, 1) and then hold(102, 41, 0) leaves
    // none to use.
    const auto hold = [](std::int32_t type, std::int32_t id, std::int32_t quantity) {
        QVPlayerCommon::notifyDataDownloaded(
            decode(R"({"player_items": [{"_explicitType": "QVItem", "item_type": )" + std::to_string(type) + R"(, "item_id": )" +
                   std::to_string(id) + R"(, "player_id": "1001", "quantity": )" + std::to_string(quantity) + "}]}"),
            qvservicetype::kOrdinary);
    };
    // Each kind of item has its own request and its own success handler, so a row carries a
    // pointer to the handler that matches its request. The 41 in the requests is the held item's
    // id, not its type.
    const struct {
        std::int32_t type;
        const char* title;
        std::string request;
        void (QVRareRandomTimedRewardCell::*done)();
    } cases[] = {
        {102, "OPEN", "resourcepacks.resourcepacks open_resource_pack [41]", &QVRareRandomTimedRewardCell::serviceDidFinishOpenResourcePack},
        {113, "USE", "items.items grant_buff [41]", &QVRareRandomTimedRewardCell::serviceDidFinishGrantBuff},  // with a buff
        {115, "USE", "players.players consume_item [41]", &QVRareRandomTimedRewardCell::serviceDidFinishConsumePlayerItem},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        dropUnsentCommands();
        hold(c.type, 41, 1);
        auto cell = QVRareRandomTimedRewardCell::create();
        // Two won against one held, so the label shows which of the two numbers the cell uses.
        cell->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(c.type), 2);
        ASSERT_TRUE(cell->openButton && cell->itemQuantityLabel && cell->nameLabel);
        EXPECT_EQ(cell->itemQuantityLabel->title(), "x2") << "the quantity won, not the one held";
        EXPECT_FALSE(cell->nameLabel->title().empty());
        EXPECT_EQ(cell->openButton->title(), c.title);
        EXPECT_FALSE(cell->openButton->isHidden());
        EXPECT_TRUE(cell->openButton->isEnabled());
        cell->didTapOpenButton();
        cell->didTapOpenButton();
        EXPECT_EQ(sent(), std::vector<std::string>{c.request}) << "one request however often tapped";
        EXPECT_TRUE(logged("Open"));
        // The last one used: the success reads the new count and the button goes grey.
        hold(c.type, 41, 0);
        ((*cell).*c.done)();
        // The count was lowered before the success handler ran, because the handler reads it anew.
        // In the other order the button would still see one item and stay enabled.
        EXPECT_FALSE(cell->openButton->isEnabled());
        EXPECT_FALSE(cell->openButton->isHidden());
    }

    // A refusal leaves the cell to be tapped again.
    dropUnsentCommands();
    hold(102, 42, 3);
    auto refused = QVRareRandomTimedRewardCell::create();
    refused->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(102), 1);
    refused->didTapOpenButton();
    refused->serviceDidFinishOpenResourcePackWithError("ITEM_NOT_FOUND");
    // Three are held and the refusal uses none of them, so the button stays enabled and the next
    // tap queues a second request.
    EXPECT_TRUE(refused->openButton->isEnabled());
    refused->didTapOpenButton();
    EXPECT_EQ(sent().size(), 2u);

    // Won but no longer held: shown, not usable; a tap sends nothing.
    dropUnsentCommands();
    auto gone = QVRareRandomTimedRewardCell::create();
    gone->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(104), 1);
    EXPECT_TRUE(gone->openButton->isHidden()) << "a speed-up is neither opened nor used here";
    gone->setItemStaticObject(XKStaticObject::lookupObjectById<QVItemStaticObject>(107), 1);
    EXPECT_FALSE(gone->openButton->isHidden());
    // None of type 107 is held in this test. The kind of item decides whether the button is shown,
    // the held count whether it is enabled.
    EXPECT_FALSE(gone->openButton->isEnabled());
    // The handler is called directly, past the disabled button, so it must itself refuse to send
    // when nothing is held.
    gone->didTapOpenButton();
    EXPECT_TRUE(sent().empty());
    // An item the game data does not hold: no name, picture or button.
    gone->setItemStaticObject(nullptr, 1);
    EXPECT_TRUE(gone->nameLabel->title().empty());
    EXPECT_TRUE(gone->itemImageView->isHidden());
    EXPECT_TRUE(gone->openButton->isHidden());
}

TEST_F(RewardPopups, TheRareRewardDialogShowsTheLootItWasMadeWith) {
    auto loot = QVLoot::create();
    loot->lootType = 107;
    loot->quantity = 3;
    auto menu = QVRareRandomTimedRewardMenu::create();
    // callMethod finds the initializer by its name, so the test first makes sure that the class
    // has registered it.
    ASSERT_TRUE(menu->classInfo().findMethod("initWithLoot:"));
    platform::callMethod(*menu, "initWithLoot:", {Value(std::static_pointer_cast<platform::Object>(loot))});
    menu->show();
    ASSERT_TRUE(menu->collectionView && menu->okayButton);
    ASSERT_EQ(menu->numberOfItemsInSection(*menu->collectionView->collectionView(), 0), 1);
    auto cell = std::dynamic_pointer_cast<QVRareRandomTimedRewardCell>(menu->cellForItem(*menu->collectionView->collectionView(), {0, 0}));
    ASSERT_TRUE(cell && cell->itemStaticObject);
    // The loot's type serves as the id of the item's static record, and its quantity of 3 becomes
    // the label "x3".
    EXPECT_EQ(cell->itemStaticObject->objectID, 107);
    EXPECT_EQ(cell->itemQuantityLabel->title(), "x3");
    // Anything but a loot record shows an empty dialog and says so.
    auto junk = QVRareRandomTimedRewardMenu::create();
    platform::callMethod(*junk, "initWithLoot:", {Value("loot")});
    // A value of the wrong type is logged and leaves the list empty.
    EXPECT_TRUE(junk->lootItems.empty());
    EXPECT_TRUE(logged("initWithLoot: was given no loot record"));
}

}  // namespace
