// The temporary boosts' popup (opened from the boosts panel, counting down every frame) and the
// use-now dialog (buff items granted while some remain, other items consumed once).
#include <cmath>
#include <limits>

#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/menus/QVBoostMenus.h"
#include "game/menus/QVPeripheryMenus.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVItem.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Drives the boost popup and the use-now dialog without a server or a window. SetUp puts the clock
// at 1'000'000, and a test then moves time itself with at() and lets the widgets react with
// frame(). What the menus do is read back from three places: shown() finds the open dialog, sent()
// lists the commands waiting in the dispatch, and floated collects the floating texts. Replies are
// given by calling a menu's serviceDidFinish... method directly.
class BoostMenus : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Periphery.json", "BuildingMenus.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterPeripheryMenus();
        translate({{"You own: %1$d", "You own: %1$d"}});
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
        // Boost start times in the tests are written relative to this moment, so 1'000'000 - 900
        // means started a quarter of an hour ago.
        at(1'000'000);
        // Leaves the dispatch empty, so sent() starts with the test's own commands.
        dropUnsentCommands();
    }
    // The start is in seconds but the length is in hours; a length of 0 stands for a permanent
    // boost in these tests.
    static std::shared_ptr<QVActiveBuff> buff(std::int32_t id, double start, double hours) {
        auto b = QVActiveBuff::create();
        b->buffId = id;
        b->startTime = start;
        b->durationHours = hours;
        return b;
    }
    // Flattens the batches into one "service method parameters" string per command, leaving out
    // cancelled batches. Reading removes nothing, so a test with two parts has to drop the first
    // part's commands in between.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Gives the last active dialog of type D, since a later match replaces an earlier one, or null
    // when there is none.
    template <class D>
    std::shared_ptr<D> shown() const {
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    // Announces a frame but does not set the clock; a countdown moves on after at() followed by
    // frame().
    void frame() { QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30)); }

    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

TEST_F(BoostMenus, StrengthsRoundUpAndCountdownsNeverGoBelowZeroOrNaN) {
    using qvtempboosts::amountText;
    // 10.5 per cent goes up to 11, while the whole 25 below stays as it is. The first argument
    // picks the sign: 0 gives plus, 1 gives minus.
    EXPECT_EQ(amountText(0, 0.105), "+11 %");
    EXPECT_EQ(amountText(0, 0.25), "+25 %");
    EXPECT_EQ(amountText(1, 0.1), "-10 %");
    // 1e12 times 100 does not fit a 32-bit integer, and converting such a value or a NaN straight
    // to an integer is undefined in C++, so both need an answer chosen beforehand.
    EXPECT_EQ(amountText(0, 1e12), "+2147483647 %") << "saturates";
    EXPECT_EQ(amountText(0, std::nan("")), "+0 %");
    struct Row {
        const char* what;
        double start, hours;
        float fill;
        std::int64_t left;
    };
    // One hour is 3600 seconds: 900 elapsed gives 0.25 and leaves 2700. After 7200 the fill goes
    // on to 2.0 while the seconds stop at 0. A length that is zero, negative or NaN cannot be
    // divided by, so it counts as full with nothing left.
    const Row rows[] = {
        {"a quarter run", 1'000'000 - 900, 1, 0.25f, 2700},
        {"over", 1'000'000 - 7200, 1, 2.0f, 0},
        {"no length", 1'000'000 - 10, 0, 1.0f, 0},
        {"negative length", 1'000'000, -3, 1.0f, 0},
        {"no number", 1'000'000, std::nan(""), 1.0f, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const auto p = qvtempboosts::progress(1'000'000, r.start, r.hours);
        EXPECT_FLOAT_EQ(p.fill, r.fill);
        EXPECT_EQ(p.secondsLeft, r.left);
    }
    EXPECT_EQ(QVUtilsCommon::formattedStringFromSeconds(qvtempboosts::progress(1'000'000, 0, 1).secondsLeft), "00 : 00 : 00");
}

TEST_F(BoostMenus, ThePanelsInfoButtonListsItsTemporaryBoostsInOrderAndEachRowCountsDown) {
    auto panel = QVBoostsPanel::create();
    // Buff 5 is permanent (no duration in its row).
    panel->sortedBoosts = {buff(3, 1'000'000 - 900, 1), buff(5, 0, 0), buff(1, 1'000'000 - 7200, 1)};
    // The popup keeps the panel's order, 3 before 1, rather than sorting by id. It drops the
    // permanent buff 5 but keeps buff 1, although its hour is already over.
    panel->didTapInfoButton();
    auto popup = shown<QVTempBoostsInfoPopup>();
    ASSERT_TRUE(popup && popup->tableView);
    ASSERT_EQ(popup->boosts.size(), 2u);
    EXPECT_EQ(popup->boosts[0]->buffId, 3);
    EXPECT_EQ(popup->boosts[1]->buffId, 1);
    EXPECT_FALSE(popup->isGuild);
    ASSERT_TRUE(popup->emptyText);
    EXPECT_TRUE(popup->emptyText->isHidden());

    auto cell = std::dynamic_pointer_cast<QVTempBoostsInfoCell>(popup->cellForRow(*popup->tableView, {0, 0}));
    ASSERT_TRUE(cell && cell->progressBar);
    EXPECT_EQ(cell->boostNameLabel->title(), "FORCED MARCH");
    EXPECT_EQ(cell->boostEffectLabel->title(), "Travel speed: ");
    EXPECT_EQ(cell->boostAmountLabel->title(), "+25 %");
    // This is the elapsed share, 900 of 3600 seconds; the +25 % above is the boost's strength and
    // merely has the same figure.
    EXPECT_FLOAT_EQ(cell->progressBar->percent(), 0.25f);
    EXPECT_EQ(cell->progressBar->text(), QVUtilsCommon::formattedStringFromSeconds(2700));
    // 960 seconds have now passed since the start, which leaves 3600 - 960 = 2640.
    at(1'000'000 + 60);
    frame();
    EXPECT_EQ(cell->progressBar->text(), QVUtilsCommon::formattedStringFromSeconds(2640)) << "counted down every frame";

    // A cell reused five times redraws once a frame, for the boost it shows now.
    for (int i = 0; i < 5; ++i) cell->setBoost(popup->boosts[static_cast<std::size_t>((i + 1) % 2)]);
    // The index runs 1, 0, 1, 0, 1, so the cell ends on the boost that is over. The count is taken
    // after the reuse; if each setBoost added another frame listener, the next frame would raise
    // it by more than one.
    const auto before = cell->redraws();
    frame();
    EXPECT_EQ(cell->redraws(), before + 1);
    EXPECT_EQ(cell->progressBar->text(), QVUtilsCommon::formattedStringFromSeconds(0)) << "the over boost";
    EXPECT_GE(cell->progressBar->percent(), 1.0f);

    // The guild's panel with nothing temporary: the empty text, no rows, the guild table.
    popup->hide();
    auto guild = QVBoostsPanel::create();
    guild->setIsGuild(true);
    guild->sortedBoosts = {buff(7, 0, 0)};
    guild->didTapInfoButton();
    auto empty = shown<QVTempBoostsInfoPopup>();
    ASSERT_TRUE(empty && empty->emptyText);
    EXPECT_TRUE(empty->isGuild);
    EXPECT_FALSE(empty->emptyText->isHidden());
    EXPECT_EQ(empty->numberOfRowsInSection(*empty->tableView, 0), 0);
}

TEST_F(BoostMenus, UseNowGrantsABuffWhileSomeRemainAndConsumesAnyOtherItemOnce) {
    auto boost = QVItem::create();
    boost->itemType = 101;  // attack boost, buff 1
    boost->itemId = 9001;
    boost->quantity = 3;
    auto menu = QVUseNowMenu::initWithItem(boost);
    menu->show();
    ASSERT_TRUE(menu->numOwnedLabel);
    std::vector<std::string> owned;
    // The label is read before each use, so the second and third titles show that the previous use
    // lowered the count and refreshed the open menu.
    for (int use = 0; use < 3; ++use) {
        owned.push_back(menu->numOwnedLabel->title());
        menu->didTapUseButton();
        menu->serviceDidFinishGrantBuff();
    }
    EXPECT_EQ(owned, (std::vector<std::string>{"You own: 3", "You own: 2", "You own: 1"}));
    EXPECT_FALSE(menu->isOpen()) << "closed after the last";
    EXPECT_EQ(sent(), std::vector<std::string>(3, "items.items grant_buff [9001]"));
    EXPECT_EQ(std::count(sounds->played.begin(), sounds->played.end(), "use_boost.aifc"), 3);
    // Stops the test here if a text is missing, because the next line indexes the first one.
    ASSERT_EQ(floated.size(), 3u);
    EXPECT_NE(floated[0]->entries()[0].dictionary().find("value")->stringValue().find("Attack boost"), std::string::npos);

    // Another consumable: one use closes it, whatever is left; a refusal closes too.
    dropUnsentCommands();
    auto shield = QVItem::create();
    shield->itemType = 112;
    shield->itemId = 9002;
    shield->quantity = 4;
    auto other = QVUseNowMenu::initWithItem(shield);
    other->show();
    other->didTapUseButton();
    EXPECT_EQ(sent(), std::vector<std::string>{"players.players consume_item [9002]"});
    EXPECT_TRUE(other->isOpen()) << "open until the reply";
    // Three or more shields may remain of the four, yet the reply closes the menu, unlike the buff
    // item above.
    other->serviceDidFinishConsumePlayerItem();
    EXPECT_FALSE(other->isOpen());
    auto refused = QVUseNowMenu::initWithItem(boost);
    refused->show();
    // The refusal is delivered without a tap, so it alone accounts for the closing.
    refused->serviceDidFinishGrantBuffWithError("ITEM_NOT_OWNED");
    EXPECT_FALSE(refused->isOpen());
}

}  // namespace
