// The battle report details dialog over the bundle's layouts: the grid the player reads for each
// kind of report (whose column, which cell kind, what text), the header (morale, loot, result,
// who may broadcast or share), the slots of things taken, the replay refused for a partial report,
// the share road without a social-network log-in, and the off-screen copy grown to the whole grid
// and drawn into a picture a second after it was asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../ui/GameUITestSupport.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVLoot.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVUnit.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/reports/QVBattleReportDetailsMenu.h"
#include "game/reports/QVReportsBattleHistory.h"
#include "game/RecordingSocialAccount.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/XKLog.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKColorExtensions.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/gl/GLContext.h"
#include "support/TestPaths.h"

using platform::Value;

namespace {

// SetUp gives this id to the player model, so a side built with it is the local player's. The text
// is also what detailsSide compares to pick the name Ana; any other id becomes Bo.
constexpr const char* kMe = "1001";
constexpr const char* kThem = "2002";
constexpr std::int32_t kHeadquarters = 12005;  // a capital, maximum morale 100 at every rank
constexpr std::int32_t kBarracks = 12001;

// Stands in for the local player with a guild id a test can change at any time. The fixture keeps
// the same object it installs as the local player, so a menu opened after an assignment to guild
// sees the new value. It starts empty, which means no guild.
class GuildPlayer : public gametables::TestPlayer {
public:
    std::string guildId() const override { return guild; }
    std::string guild;
};

std::shared_ptr<QVUnit> unit(std::int32_t id, std::int32_t amount) { return QVUnit::initWithUnitId(id, amount); }

// The level is fixed at 4, and the commander cell test expects LEVEL 4 because of it. The id
// matters too: the experience gained in a report is keyed by it, written as text.
std::shared_ptr<QVCommanderModel> commander(std::int32_t id, std::int32_t type, const std::string& owner) {
    auto c = QVCommanderModel::create();
    c->commanderId = id;
    c->commanderType = type;
    c->level = 4;
    c->playerId = owner;
    return c;
}

std::shared_ptr<QVLoot> loot(std::int32_t item, std::int32_t quantity) {
    auto l = QVLoot::create();
    l->lootType = item;
    l->quantity = quantity;
    return l;
}

// The name follows from the id alone, so a test that puts a third player on a side must set
// playerName as well as playerId; the allied reports below do both.
std::shared_ptr<QVBattleParticipant> detailsSide(const std::string& player) {
    auto p = QVBattleParticipant::create();
    p->playerId = player;
    p->playerName = player == kMe ? "Ana" : "Bo";
    return p;
}

// A raid of the local player on a barracks (or, with `defended`, Bo's raid on the player), won by
// the attacker, complete.
std::shared_ptr<QVBattleReport> report(bool defended = false) {
    auto r = QVBattleReport::create();
    // Only the two sides swap with the flag. The winner stays 0, the attacker, so a defended
    // report is one the local player lost.
    r->attacker = detailsSide(defended ? kThem : kMe);
    r->defender = detailsSide(defended ? kMe : kThem);
    r->attackType = 5;
    r->buildingType = kBarracks;
    // Level 2 is a complete report. Tests lower it to 1 to get a partial one, where the enemy's
    // figures are masked and the replay is refused.
    r->reportLevel = 2;
    r->winner = 0;
    return r;
}

// Installs the process-wide state the dialog reads (shared properties, player model, local player,
// log sink) and keeps its own pointers to it, so a test can alter a flag or the guild and open a
// menu again. TearDown must take all of it away, or one test's settings would reach the next.
class ReportDetails : public gameuitest::GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        qvRegisterBattleReportDetailsClasses();
        for (const char* file : {"BattleReportDetails.json", "GameDialogs.json", "WidgetsButtons.json"}) {
            std::string json;
            // The layouts come from the real bundle, so the texts, colours and geometry expected
            // below depend on those files. A missing file fails SetUp here, and GoogleTest then
            // skips the test body but still runs TearDown.
            ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file, json));
            configurations(json);
        }
        props = QVSharedGameProperties::create();
        // The same object stays in props, so setting a flag there later changes what the next
        // opened dialog is allowed to offer.
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        model = QVPlayerModel::create();
        model->setPlayerID(kMe);
        RGGameInformation::sharedInstance()->setPlayer(model);
        me = std::make_shared<GuildPlayer>();
        QVPlayerCommon::setLocalPlayerCommon(me);
        XKLog::sharedLog();
        // The sink captures this fixture and appends to its lines, so it is valid only while the
        // fixture lives.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        // The sink goes first, before the rest is dismantled: it holds a pointer to this fixture,
        // and a line logged after the fixture's destruction would write into freed memory.
        platform::setLogSink(nullptr);
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
        GameUITest::TearDown();
    }
    // Looks for the text as a substring of any line logged since SetUp, so a prefix added by the
    // logger does not matter, but neither the order nor the number of matches is checked.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // Asking for the view is what builds and fills the dialog; the returned view is not needed.
    // Tests that change a report afterwards call this again instead of expecting the open menu to
    // follow.
    std::shared_ptr<QVBattleReportDetailsMenu> open(const std::shared_ptr<QVBattleReport>& r, bool forScreenshot = false) {
        auto menu = QVBattleReportDetailsMenu::initWithBattleReport(r, forScreenshot);
        menu->view();  // loads and fills it
        return menu;
    }
    // What a grid item shows: its kind and its texts.
    static std::string describe(const std::shared_ptr<platform::ui::CollectionViewCell>& cell) {
        // Tries the cell kinds one after another and returns at the first match. A value cell with
        // an empty title and an empty cell both give an empty string, so the tables cannot tell
        // those two apart. A null cell, or a kind not listed, falls through to the question mark.
        if (auto v = std::dynamic_pointer_cast<QVBattleReportDetailsValueCell>(cell)) return v->amountLabel->title();
        if (auto c = std::dynamic_pointer_cast<QVBattleReportDetailsCommanderCell>(cell))
            return c->commanderModel() ? "commander " + c->nameLabel->title() : "no commander";
        if (auto u = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(cell))
            return "unit " + u->nameLabel->title() + " " + u->amountLabel->title() + " " + u->killedLabel->title();
        if (auto l = std::dynamic_pointer_cast<QVBattleReportDetailsLootCell>(cell))
            return "loot " + l->nameLabel->title() + " " + l->amountLabel->title();
        if (std::dynamic_pointer_cast<QVBattleReportDetailsUnknownCommanderCell>(cell)) return "unknown commander";
        if (std::dynamic_pointer_cast<QVBattleReportDetailsUnknownUnitCell>(cell)) return "unknown units";
        if (std::dynamic_pointer_cast<QVEmptyCollectionViewCell>(cell)) return "";
        return "?";
    }
    // Items run row by row over two columns, so an even index is the attacker's column and an odd
    // one the defender's. Index 8, for example, is the attacker's cell in the fifth row.
    static std::vector<std::string> grid(QVBattleReportDetailsMenu& menu) {
        std::vector<std::string> out;
        for (std::int32_t i = 0; i < menu.numberOfItems(); ++i) out.push_back(describe(menu.cellForItem(i)));
        return out;
    }
    // One flag per slot, true when visible, so a single comparison checks both how many slots show
    // and that they fill from the front.
    static std::vector<bool> shown(const std::vector<std::shared_ptr<QVReportsBattleHistoryLootSlot>>& slots) {
        std::vector<bool> out;
        for (const auto& s : slots) out.push_back(!s->isHidden());
        return out;
    }

    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVPlayerModel> model;
    std::shared_ptr<GuildPlayer> me;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(ReportDetails, GridTablesByLevelAndSide) {
    using Grid = std::vector<std::string>;
    // One report and the whole grid expected for it. The exact number of cells is part of the
    // check, so padding cells in the shorter column have to be listed as empty strings.
    struct Case {
        const char* name;
        std::shared_ptr<QVBattleReport> report;
        Grid cells;  // column 0 (attacker) then column 1 (defender), row by row
    };
    std::vector<Case> cases;

    // Nobody brought anything: the four value rows only, the event-points row empty.
    {
        auto r = report();
        // The fractions are there to pin the rounding: 1234.9 must read 1234 and 77.5 must read
        // 77, so the value is cut and not rounded to the nearest.
        r->attacker->unitValueLost = 1234.9f;
        r->defender->unitValueLost = 77.5f;
        r->attacker->attackPointsGained = 12;
        r->defender->attackPointsGained = 3;
        r->attacker->unitsReviveRate = 0.5f;
        r->defender->stolenResourcesValue = 0;
        // Four value rows of two columns make eight cells. The fourth row differs by side: the
        // player's column gives the share of units rebuilt, here 0.5 as 50%, and the enemy's gives
        // the resources lost.
        cases.push_back({"empty attack", r,
                         {"UNIT VALUE LOST: 1234", "UNIT VALUE LOST: 77", "BATTLE POINTS: 12", "BATTLE POINTS: 3", "", "",
                          "UNITS REBUILT AT BASE: 50%", "RESOURCES LOST: 0"}});
    }
    // Level 1: the enemy's value is hidden and its army shows as placeholders.
    {
        auto r = report();
        r->reportLevel = 1;
        r->attacker->units = {unit(1, 10)};
        // Losses are sent minus remaining: 10 sent and 4 left read as LOST 6.
        r->attacker->unitsRemaining = {unit(1, 4)};
        // Three enemy unit kinds collapse into a single placeholder, yet the grid keeps three unit
        // rows, so the other two cells on that side are empty. The number of rows still follows
        // the real army. The total is 8 value cells, 4 commander cells and 6 unit cells.
        r->defender->units = {unit(1, 5), unit(2, 5), unit(3, 5)};
        r->defender->commanders = {commander(7, 2, kThem), commander(8, 3, kThem)};
        // A nonzero value, so that a grid that failed to mask it would show 500 instead of the
        // question marks.
        r->defender->unitValueLost = 500;
        cases.push_back({"partial report", r,
                         {"UNIT VALUE LOST: 0", "???", "BATTLE POINTS: 0", "BATTLE POINTS: 0", "", "", "UNITS REBUILT AT BASE: 0%",
                          "RESOURCES LOST: 0", "no commander", "unknown commander", "no commander", "unknown commander",
                          "unit Rifleman SENT 10 LOST 6", "unknown units", "", "", "", ""}});
    }
    // Bo raided the player: the player's column is the defender's, no loot rows, "---" for resources.
    {
        auto r = report(true);
        // The attacker here is the enemy, so this item must add no row: the expected grid stops at
        // ten cells, four value rows and one unit row.
        r->attacker->loot = {loot(101, 2)};
        // No remaining entry is given for this unit, which counts as nobody left: 3 sent, LOST 3.
        r->attacker->units = {unit(2, 3)};
        r->defender->units = {unit(1, 8)};
        // Two entries for the same unit: the last one counts.
        r->defender->unitsRemaining = {unit(1, 1), unit(1, 6)};
        // A nonzero delta fills the event-points row, and each side shows its own signed number, 7
        // and -7. In the cases without a delta the same two cells are empty.
        r->attacker->attackPointsDelta = 7;
        r->defender->attackPointsDelta = -7;
        cases.push_back({"defended", r,
                         {"UNIT VALUE LOST: 0", "UNIT VALUE LOST: 0", "BATTLE POINTS: 0", "BATTLE POINTS: 0", "EVENT POINTS STOLEN: 7",
                          "EVENT POINTS STOLEN: -7", "---", "UNITS REBUILT AT BASE: 0%", "unit Sniper SENT 3 LOST 3",
                          "unit Rifleman SENT 8 LOST 2"}});
    }
    // Three scouts and a commander a detailsSide, then the items taken in the player's column.
    {
        auto r = report();
        r->attacker->units = {unit(3, 3)};
        r->attacker->unitsRemaining = {unit(3, 3)};
        r->defender->units = {unit(3, 3)};
        r->attacker->commanders = {commander(5, 1, kMe)};
        r->defender->commanders = {commander(6, 2, kThem)};
        // Item 999 has no name to show, so its cell reads with two spaces, the name between them
        // being empty. It still takes a row of its own. Loot sits in the player's column with an
        // empty cell beside each, which brings the grid to 16 cells.
        r->attacker->loot = {loot(101, 2), loot(999, 1)};
        cases.push_back({"scouts and loot", r,
                         {"UNIT VALUE LOST: 0", "UNIT VALUE LOST: 0", "BATTLE POINTS: 0", "BATTLE POINTS: 0", "", "",
                          "UNITS REBUILT AT BASE: 0%", "RESOURCES LOST: 0", "commander GENERAL HART", "commander CAPTAIN VALE",
                          "unit Mortar SENT 3 LOST 0", "unit Mortar SENT 3 LOST 3", "loot Attack boost x2", "", "loot  x1", ""}});
    }

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto menu = open(c.report);
        EXPECT_EQ(menu->numberOfItems(), static_cast<std::int32_t>(c.cells.size()));
        EXPECT_EQ(grid(*menu), c.cells);
        // Row 2 is there only with a points delta; every item is a column wide.
        const double rowTwo = c.report->hasAttackPointsDelta() ? menu->valueRowHeight : 0;
        // Items 4 and 5 are the two cells of the event-points row. Without a delta they stay in
        // the item count and only their height drops to zero, so the indices of the rows after
        // them do not shift.
        EXPECT_EQ(menu->sizeForItem(4).height, rowTwo);
        EXPECT_EQ(menu->sizeForItem(5).height, rowTwo);
        EXPECT_EQ(menu->sizeForItem(0).width, menu->columnWidth);
    }
}

TEST_F(ReportDetails, CommanderCellsCarryBoostsAndExperienceOnlyWhereTheReportHasThem) {
    auto r = report();
    r->attacker->units = {unit(1, 10)};
    r->attacker->commanders = {commander(5, 1, kMe)};
    // Keyed by the commander's id as text, which must match the 5 given to the commander above, or
    // the cell would have no experience to show.
    r->attacker->xpGained.set("5", Value(40));
    auto menu = open(r);
    // The four value rows take items 0 to 7, so item 8 is the attacker's cell in the first
    // commander row.
    auto cell = std::dynamic_pointer_cast<QVBattleReportDetailsCommanderCell>(menu->cellForItem(8));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->xpLabel->title(), "+40 XP");
    EXPECT_TRUE(cell->damageLabel->isHidden()) << "no gear, no boosts";
    EXPECT_EQ(cell->levelLabel->title(), "LEVEL 4");

    // Same report, changed in place after the first menu was filled, which is why a second menu is
    // opened and the cell fetched again.
    r->attacker->gearDamage = 10;
    r->attacker->gearHealth = 20;
    menu = open(r);
    cell = std::dynamic_pointer_cast<QVBattleReportDetailsCommanderCell>(menu->cellForItem(8));
    ASSERT_TRUE(cell);
    EXPECT_FALSE(cell->damageLabel->isHidden());
    EXPECT_FALSE(cell->healthLabel->isHidden());
    // The expected percentage is read back from the report under the commander's key instead of
    // being written out. This checks that the label agrees with the report's own calculation, not
    // that the calculation gives a particular number.
    const auto boosts = r->getPlayerCommanderBoosts()[r->attacker->commanders[0]->key()];
    EXPECT_EQ(cell->damageLabel->title(), "DAMAGE +" + std::to_string(boosts["damage"].intValue()) + "%");

    // A reused cell given no commander hides the commander's views and keeps the name.
    const std::string name = cell->nameLabel->title();
    cell->setCommanderModel(nullptr);
    // The list's type is spelled out because the labels and images have different pointer types,
    // from which a common element type could not be deduced.
    for (platform::ui::View* v : std::initializer_list<platform::ui::View*>{cell->frameImageView.get(), cell->iconImageView.get(),
                                                                              cell->levelLabel.get(), cell->xpLabel.get(),
                                                                              cell->damageLabel.get(), cell->healthLabel.get()})
        EXPECT_TRUE(v->isHidden());
    EXPECT_EQ(cell->nameLabel->title(), name);
}

TEST_F(ReportDetails, MoraleByResultBuildingAndLevel) {
    // The text and fill are compared only in rows where shown is true; in the hidden rows they are
    // fillers.
    struct Case {
        const char* name;
        std::int32_t attackType;
        std::int32_t building;
        bool destroyed;
        std::int32_t level;
        std::int32_t morale;
        bool shown;
        const char* text;
        float fill;
    };
    // Text and bar are limited differently. With a maximum of 100, morale 40 fills 0.4; -5 is
    // raised to 0 in both; 250 keeps its text while the fill stops at 1. A partial report shows
    // question marks over an empty bar. In the last row the building is 0, so the number appears
    // but the bar stays empty.
    const Case cases[] = {
        {"attack on a capital (5)", 5, kHeadquarters, false, 2, 40, false, "", 0},
        {"capital destroyed (7)", 5, kHeadquarters, true, 2, 40, true, "40", 0.4f},
        {"negative morale", 5, kHeadquarters, true, 2, -5, true, "0", 0},
        {"morale over the maximum", 5, kHeadquarters, true, 2, 250, true, "250", 1},
        {"partial report", 5, kHeadquarters, true, 1, 40, true, "???", 0},
        {"barracks destroyed (7, no capital)", 5, kBarracks, true, 2, 40, false, "", 0},
        {"occupation begun without a building row (11)", 4, 0, false, 2, 40, true, "40", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = report();
        r->attackType = c.attackType;
        r->buildingType = c.building;
        r->buildingDestroyed = c.destroyed;
        // Any rank would do for the capital, whose maximum is the same at every one, so the
        // fractions in the table hold.
        r->buildingLevel = 1;
        r->reportLevel = c.level;
        r->townMorale = c.morale;
        auto menu = open(r);
        EXPECT_EQ(menu->showMorale(), c.shown);
        EXPECT_EQ(menu->moraleProgressBar->isHidden(), !c.shown);
        EXPECT_EQ(menu->moraleStaticLabel->isHidden(), !c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(menu->moraleProgressBar->text(), c.text);
        EXPECT_FLOAT_EQ(menu->moraleProgressBar->percent(), c.fill);
        // The warning colour is asserted only for the partial row; the colour of the complete ones
        // is left unchecked.
        if (c.level != 2) {
            EXPECT_EQ(menu->moraleProgressBar->label()->fontColor(), *QVColor::redSecondaryColor());
        }
    }
}

TEST_F(ReportDetails, HeaderLootTitleResultAndContainer) {
    auto r = report();
    r->attackType = 5;
    r->buildingType = kHeadquarters;
    r->capacity = 900;
    r->attacker->resourcesGained.set("1", Value(100.7));
    auto menu = open(r);
    EXPECT_EQ(menu->lootLabel->title(), "STOLEN FROM HEADQUARTERS");
    EXPECT_EQ(menu->battleResultLabel->fontColor(), XKColorExtensions::colorWithDouble(0x32CD32)) << "won: the success look";
    EXPECT_TRUE(menu->capacityLabel->isHidden()) << "an attack on a capital carries nothing off";

    r->buildingType = kBarracks;
    // The winner is now the defender while the player is still the attacker, so the result turns
    // from success to defeat.
    r->winner = 1;
    menu = open(r);
    EXPECT_EQ(menu->lootLabel->title(), "STOLEN FROM BARRACKS");
    EXPECT_EQ(menu->battleResultLabel->fontColor(), XKColorExtensions::colorWithDouble(0xFF3030)) << "lost: the defeat look";
    EXPECT_FALSE(menu->capacityLabel->isHidden());
    // The amount is floored before it is printed, which the 100.7 above makes visible, and the
    // capacity follows after the slash.
    EXPECT_EQ(menu->capacityLabel->title(), "CARRIED " + std::to_string(static_cast<int>(std::floor(r->getPlayerResourcesGainedAmount()))) +
                                                "/900");

    r->buildingType = 4242;  // no such building
    // The winner is still 1 from the step before, so the third colour shows that a failure code
    // takes precedence over the ordinary defeat look.
    r->failureCode = 3;
    menu = open(r);
    EXPECT_EQ(menu->lootLabel->title(), "LOOT");
    EXPECT_EQ(menu->battleResultLabel->fontColor(), XKColorExtensions::colorWithDouble(0xFF8C00));
    EXPECT_EQ(menu->battleDetailsLabel->fontColor(), menu->battleResultLabel->fontColor());
    EXPECT_FALSE(menu->buildingImageView->imagePath()) << "no row, no picture";
}

TEST_F(ReportDetails, SlotsShowTheAttackersGainsAndItems) {
    auto menu = open(report());
    ASSERT_EQ(menu->resourceSlots().size(), 6u);
    ASSERT_EQ(menu->lootSlots().size(), 5u);
    // Two columns of three, then one row.
    const auto& s = menu->resourceSlots();
    const float w = s[0]->size().width, t = s[0]->size().height;
    const auto offset = [](const QVReportsBattleHistoryLootSlot& slot) { return slot.location().offset; };
    // Slots fill downwards first. Slot 2 is the bottom of the first column: no horizontal shift
    // and two steps down, a step being one slot height plus the spacing.
    EXPECT_EQ(offset(*s[2]), (XKOffset{menu->resourceSlotsLocation.offset.horizontal,
                                       menu->resourceSlotsLocation.offset.vertical + 2 * (menu->resourceSlotsSpacing + t)}));
    // Slot 4 is the middle of the second column: indices 3 to 5 belong to it, so it lies one step
    // right and one step down.
    EXPECT_EQ(offset(*s[4]), (XKOffset{menu->resourceSlotsLocation.offset.horizontal + w + menu->resourceSlotsSpacing,
                                       menu->resourceSlotsLocation.offset.vertical + menu->resourceSlotsSpacing + t}));
    // The item slots form one row, so slot 3 is three steps to the right of the first and at the
    // same height.
    EXPECT_EQ(offset(*menu->lootSlots()[3]),
              (XKOffset{menu->lootSlotsLocation.offset.horizontal + 3 * (menu->lootSlotsSpacing + menu->lootSlots()[3]->size().width),
                        menu->lootSlotsLocation.offset.vertical}));
    EXPECT_FALSE(menu->noLootLabel->isHidden()) << "nothing taken";

    // Iron 100 and oil 0 with one item: one resource slot, one item slot; the zero counts as taken.
    auto r = report();
    r->attacker->resourcesGained.set("1", Value(100));
    r->attacker->resourcesGained.set("2", Value(0));
    r->attacker->loot = {loot(101, 1)};
    menu = open(r);
    EXPECT_EQ(shown(menu->resourceSlots()), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(menu->resourceSlots()[0]->amountLabel->title(), "x100");
    EXPECT_EQ(shown(menu->lootSlots()), (std::vector<bool>{true, false, false, false, false}));
    EXPECT_TRUE(menu->noLootLabel->isHidden());

    // Seven kinds gained fill the six slots in the reply's order and drop the seventh.
    r = report();
    // Type n gains n times 10, so the amounts tell the slots apart: the sixth slot must read x60,
    // and the 70 of the seventh has nowhere to go.
    for (int type = 1; type <= 7; ++type) r->attacker->resourcesGained.set(std::to_string(type), Value(type * 10));
    menu = open(r);
    EXPECT_EQ(shown(menu->resourceSlots()), std::vector<bool>(6, true));
    EXPECT_EQ(menu->resourceSlots()[5]->amountLabel->title(), "x60");

    // Defended: the attacker's gains still show, its items do not.
    r = report(true);
    r->attacker->resourcesGained.set("3", Value(5));
    r->attacker->loot = {loot(101, 1)};
    menu = open(r);
    EXPECT_EQ(shown(menu->resourceSlots())[0], true);
    EXPECT_EQ(shown(menu->lootSlots()), std::vector<bool>(5, false));
    // Eight items are the four value rows alone, so the attacker's item adds no grid row either,
    // matching the hidden item slots.
    EXPECT_EQ(menu->numberOfItems(), 8);
}

TEST_F(ReportDetails, WhoMayBroadcastAndShare) {
    // The broadcast button needs this flag and a guild. Both are set here, so in the table below
    // only the report itself can hide the button.
    props->enableBroadcastBattleReports = true;
    me->guild = "g1";
    struct Case {
        const char* name;
        std::shared_ptr<QVBattleReport> report;
        bool broadcast;
    };
    auto won = report();
    auto partial = report();
    partial->reportLevel = 1;
    auto defended = report(true);
    auto outpost = report();
    outpost->attackType = 2;
    auto allied = report();
    // A third player attacks, in the same guild as the local player, which is what makes the
    // report an ally's. The local player is on neither side.
    allied->attacker->playerId = "3003";
    allied->attacker->guildId = "g1";
    allied->attacker->playerName = "Cy";
    for (const Case& c : {Case{"own attack", won, true}, Case{"partial", partial, false}, Case{"defended", defended, false},
                          Case{"outpost", outpost, false}, Case{"ally's attack", allied, false}}) {
        SCOPED_TRACE(c.name);
        auto menu = open(c.report);
        EXPECT_EQ(menu->broadcastBattleReportButton->isHidden(), !c.broadcast);
        EXPECT_TRUE(menu->shareFacebookButton->isHidden()) << "sharing is off";
    }
    auto menu = open(allied);
    EXPECT_TRUE(menu->lootContainerImageView->isHidden());
    EXPECT_FALSE(menu->alliedReportSummaryLabel->isHidden());
    EXPECT_EQ(menu->attackerColumnLabel->title(), "ALLY ARMY");
    EXPECT_EQ(menu->defenderColumnLabel->title(), "ENEMY ARMY");
    // The spaces belong to the runs, one after the attacker's name and one before the defender's,
    // so they keep the names apart from whatever stands between them.
    EXPECT_EQ(menu->attackerTextRun->text(), "Cy ");
    EXPECT_EQ(menu->defenderTextRun->text(), " Bo");
    EXPECT_EQ(menu->attackerTextRun->fontColor(), *QVColor::allyColor());

    menu = open(won);
    EXPECT_EQ(menu->attackerColumnLabel->title(), "YOUR ARMY");
    // Clears the guild on the installed player and reopens the very report that could be broadcast
    // above, so the guild is the only difference.
    me->guild.clear();
    menu = open(won);
    EXPECT_TRUE(menu->broadcastBattleReportButton->isHidden()) << "no guild to tell";
}

TEST_F(ReportDetails, ReplayOnlyForACompleteReportAndShareStartsTheLogIn) {
    auto r = report();
    r->reportLevel = 1;
    auto menu = open(r);
    // The dialog is put on screen first, so the refusal popup has to be the last active dialog
    // when it is looked up below.
    menu->show();
    menu->didTapWatchBattleButton();
    EXPECT_TRUE(logged("Watch Battle!"));
    auto popup = std::dynamic_pointer_cast<QVErrorPopup>(manager_->activeDialogs().back());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "INCOMPLETE_BATTLE_REPORT");

    props->enableShareBattleReports = true;
    menu = open(report());
    menu->show();
    EXPECT_FALSE(menu->shareFacebookButton->isHidden());
    // Replaces the shared account with one that only counts log-ins for this test. It has to be in
    // place before the button is pressed.
    auto account = RecordingSocialAccount::install();
    const auto dialogs = manager_->activeDialogs().size();
    // Goes through the button's own target and action instead of calling a handler, so the wiring
    // is tested along with the result.
    menu->shareFacebookButton->sendActionToTarget();
    EXPECT_EQ(account->logins, 1);
    // Takes the recording account out of the shared place again; left there, it would be found by
    // later tests.
    QVSocialNetworkAccount::setShared(nullptr);
    EXPECT_EQ(manager_->activeDialogs().size(), dialogs) << "no confirmation while logged out";
}

TEST_F(ReportDetails, TheScreenshotCopyGrowsToTheWholeGridAndIsDrawnASecondLater) {
    // Drawing the picture needs a GL context, which is held for the whole test. Its 64 by 64 size
    // does not limit the result: the picture's size is checked against the dialog's view below.
    platform::Error error;
    auto context = platform::gl::GLContext::createHeadless(64, 64, &error);
    ASSERT_TRUE(context) << error.localizedDescription();
    auto r = report();
    r->attacker->units = {unit(1, 10), unit(2, 4)};
    r->defender->commanders = {commander(6, 2, kThem)};
    r->attacker->loot = {loot(101, 1)};
    // Without a delta the event-points row would have no height, and the sum below, which counts
    // four full value rows, would be one row too large.
    r->attacker->attackPointsDelta = 3;
    auto copy = open(r, true);
    // 58 + four value rows + one commander row + two unit rows + one loot row, cut to an integer.
    const double h = std::trunc(58 + 4 * copy->valueRowHeight + copy->commanderRowHeight + 3 * copy->unitRowHeight);
    EXPECT_EQ(copy->containerImageView->frame().height, h);
    const double top = copy->containerImageView->frame().y;
    // The view grows with the plate: whatever lies above the plate keeps its height and the full
    // grid height is added to it.
    EXPECT_EQ(copy->view()->bounds().height, h + top);
    EXPECT_TRUE(copy->closeButton()->isHidden());

    platform::ImagePtr picture;
    int calls = 0;
    // The block runs later, from inside advance, and writes to these locals by reference, so they
    // must outlive that call. Counting the calls also catches a block that runs twice.
    copy->captureBattleReportImageWithBlock([&](platform::ImagePtr image) {
        picture = std::move(image);
        ++calls;
    });
    // The two steps bracket the one-second delay: at 0.9 nothing may have been delivered, and at
    // 1.1 exactly one call must have been.
    advance(0.9);
    EXPECT_EQ(calls, 0);
    advance(0.2);
    ASSERT_EQ(calls, 1);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelHeight(), static_cast<int>(h + top));
    EXPECT_EQ(picture->pixelWidth(), static_cast<int>(copy->view()->bounds().width));
    // The grid's plate reaches the bottom; the dialog's own colour is above it.
    const auto rgb = [&](int x, int y) { return picture->pixelAt(x, y) >> 8; };
    // The shift drops the lowest byte of the pixel so that only the 24-bit colour is compared. The
    // sample is taken three pixels above the bottom edge, where a plate that had not grown would
    // leave another colour.
    EXPECT_EQ(rgb(25, static_cast<int>(h + top) - 3), 0x243447u);
    EXPECT_EQ(rgb(10, static_cast<int>(top) - 20), 0x1A2A3Au);
}

TEST_F(ReportDetails, TheCloseButtonTitleLinesAndLootPanelStandClearOfOneAnother) {
    using platform::Rect;
    // The comparisons are strict, so rectangles that merely share an edge do not overlap. Inside,
    // below, accepts shared edges for the same reason.
    const auto overlap = [](const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    };
    const auto inside = [](const Rect& in, const Rect& out) {
        return in.x >= out.x && in.y >= out.y && in.x + in.width <= out.x + out.width && in.y + in.height <= out.y + out.height;
    };
    // The player's raid with gains and an item (the tall panel), and a guild mate's raid.
    auto own = report();
    own->capacity = 900;
    own->attacker->resourcesGained.set("1", Value(100));
    own->attacker->loot = {loot(101, 1)};
    auto allied = report();
    allied->attacker->playerId = "3003";
    allied->attacker->guildId = "g1";
    allied->attacker->playerName = "Cy";
    allied->attacker->resourcesGained.set("1", Value(100));
    allied->attacker->loot = {loot(101, 1)};
    for (const auto& r : {own, allied}) {
        // The loop variable is a copy of one of the two pointers, so comparing pointers is enough
        // to tell which report is being shown.
        const bool isAllied = r == allied;
        SCOPED_TRACE(isAllied ? "allied" : "own");
        auto menu = open(r);
        const auto close = menu->closeButton();
        ASSERT_TRUE(close && !close->isHidden());
        // Each of these must exist in the layout, even when hidden. Frames are compared directly
        // with the close button's, which is meaningful only while the views share one parent's
        // coordinates.
        const std::vector<std::pair<const char*, std::shared_ptr<platform::ui::View>>> header = {
            {"title", menu->titleLabel()},        {"summary", menu->alliedReportSummaryLabel}, {"result", menu->battleResultLabel},
            {"loot panel", menu->lootContainerImageView}, {"loot title", menu->lootLabel}, {"resources", menu->resourceSlotsContainer},
            {"items", menu->lootSlotsContainer},  {"capacity", menu->capacityLabel},       {"unique id", menu->uniqueIdLabel},
            {"building", menu->buildingImageView}};
        for (const auto& [name, v] : header) {
            ASSERT_TRUE(v) << name;
            // A hidden view cannot cover the button, and the allied report hides the loot panel
            // and its contents, so only visible views are held to the rule.
            if (!v->isHidden()) {
                EXPECT_FALSE(overlap(v->frame(), close->frame())) << name << " lies under the close button";
            }
        }
        // A tap anywhere on the close button reaches it.
        const Rect f = close->frame();
        // Two opposite corners, drawn in by 2 points to avoid the edge, and the centre. Unlike the
        // frame check, the hit test would also notice a view outside the list above that takes the
        // tap.
        for (const platform::ui::Point p : {platform::ui::Point{f.x + 2, f.y + 2}, platform::ui::Point{f.x + f.width / 2, f.y + f.height / 2},
                                        platform::ui::Point{f.x + f.width - 2, f.y + f.height - 2}})
            EXPECT_EQ(menu->view()->hitTest(p), close) << p.x << "," << p.y;
        EXPECT_EQ(menu->alliedReportSummaryLabel->isHidden(), !isAllied);
        if (isAllied) {
            EXPECT_FALSE(overlap(menu->titleLabel()->frame(), menu->alliedReportSummaryLabel->frame()));
            EXPECT_FALSE(overlap(menu->alliedReportSummaryLabel->frame(), menu->battleResultLabel->frame()));
        }
        // The loot panel's contents show on it, or not at all.
        using ViewPtr = std::shared_ptr<platform::ui::View>;
        // The elements are converted to one pointer type because labels and containers differ, and
        // a braced list needs a single type.
        for (const ViewPtr& v : {ViewPtr(menu->lootLabel), ViewPtr(menu->resourceSlotsContainer), ViewPtr(menu->lootSlotsContainer),
                                 ViewPtr(menu->capacityLabel)}) {
            if (isAllied) {
                EXPECT_TRUE(v->isHidden());
            } else {
                EXPECT_FALSE(v->isHidden());
                EXPECT_TRUE(inside(v->frame(), menu->lootContainerImageView->frame()));
            }
        }
        EXPECT_EQ(menu->lootContainerImageView->isHidden(), isAllied);
        // The grid's plate starts below the header.
        EXPECT_GE(menu->containerImageView->frame().y, menu->lootContainerImageView->frame().y + menu->lootContainerImageView->frame().height);
    }
}
