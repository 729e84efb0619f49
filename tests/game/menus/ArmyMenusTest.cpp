// The army order menus' rules over plain inputs: the create-army menu's unit list, cap, amounts,
// travel time and commander bonus, what Send hands on and which presets it writes back; the town
// and preset selection's lists, prompts and refusals; the go-to dialog's reader and the immunity
// countdown.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/menus/QVArmyOrderDialogs.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVCreateArmyMenu.h"
#include "game/model/QVArmyTemplates.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "kit/ui/XKDynamicLabel.h"
#include "platform/Paths.h"
#include "platform/ui/TextField.h"
#include "support/TempDir.h"

namespace {

using Cells = std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>;
// The value that stands for an army which never gets there. The tables below expect it for no
// army, no movement and numbers past the range alike.
constexpr std::int32_t kNever = QVCreateArmyMenu::kNoArrival;

// A unit row of the given speed (the scalar is 1), display order and unit type.
std::shared_ptr<QVUnitStaticObject> unitRow(float speed, std::int32_t order = 0, std::int32_t type = 1) {
    auto row = QVUnitStaticObject::create();
    row->moveSpeed = speed;
    row->displayOrder = order;
    row->unitTypeId = type;
    return row;
}

// Passes max twice, as the maximum and as the reserves, so cells made here cannot tell the two
// apart; the unit list test covers the case where the cap makes them differ. Without a row the
// unit gets speed 1.
std::shared_ptr<QVCreateArmyUnitCellData> cell(std::int32_t id, std::int32_t current, std::int32_t templ, std::int32_t max,
                                               std::shared_ptr<QVUnitStaticObject> row = nullptr) {
    auto d = QVCreateArmyUnitCellData::initWithUnitId(id, current, templ, max, max);
    d->unitStaticObject = row ? row : unitRow(1);
    return d;
}

// A unit type of 0 is the default, for traits that are not tied to one type, such as "speed". Only
// the "from" traits below name a type.
std::shared_ptr<QVCommanderTrait> trait(const std::string& type, float percent, std::int32_t unitType = 0) {
    auto t = std::make_shared<QVCommanderTrait>();
    t->boostType = type;
    t->percentBoost = percent;
    t->unitTypeId = unitType;
    return t;
}

// A town that answers from plain fields, so a test can take away its reserves or commanders
// between two checks. By default it has both and a cap of 100, but no units; a test that needs
// units fills the list itself.
class FakeTown : public QVTownCommon {
public:
    FakeTown(std::int32_t x, std::int32_t y, std::string name = {}) : x_(x), y_(y), name_(std::move(name)) {}
    std::int32_t hexX() const override { return x_; }
    std::int32_t hexY() const override { return y_; }
    std::string displayName() const override { return name_; }
    bool hasReserves() const override { return reserves; }
    bool hasCommanders() const override { return commandersHere; }
    std::int32_t maxDeployedArmySize() const override { return cap; }
    std::vector<std::shared_ptr<QVUnit>> availableUnits() const override { return units; }

    bool reserves = true, commandersHere = true;
    std::int32_t cap = 100;
    std::vector<std::shared_ptr<QVUnit>> units;

private:
    std::int32_t x_, y_;
    std::string name_;
};

// Stands in for the order behind the menu. It records each list of armies and never answers the
// delegate, so the menu is left as it was after the tap. The delegate is held weakly, and the fake
// does not keep the menu alive.
class FakeOrder : public QVAttackParameters {
public:
    void sendArmies(const platform::Array& armies, const std::shared_ptr<QVTown>&, const std::shared_ptr<QVCommander>&,
                    const std::shared_ptr<QVSendArmiesDelegate>& delegate) override {
        sent.push_back(armies);
        lastDelegate = delegate;
    }
    bool targetIsAlly() const override { return false; }
    std::int32_t targetHexX() const override { return 10; }
    std::int32_t targetHexY() const override { return 0; }
    float moveSpeedBuffs() const override { return 1; }
    bool commanerIsOptional() const override { return false; }
    QVAttackType attackType() const override { return QVAttackType::Attack; }

    std::vector<platform::Array> sent;
    std::weak_ptr<QVSendArmiesDelegate> lastDelegate;
};

// Installs game properties with a travel scalar of 1, so a march takes simply distance divided by
// speed and the tables can be checked by hand. The shared instance outlives a test, hence the
// reset in TearDown.
class Speeds : public ::testing::Test {
protected:
    void SetUp() override {
        auto props = QVSharedGameProperties::create();
        props->unitTravelSpeedScalar = 1;
        props->commanderDamageHealthScalar = 0.01f;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    void TearDown() override { QVSharedGameProperties::resetSharedInstance(); }
};

// --- cell data ----------------------------------------------------------------------------------------

TEST(CreateArmyCellData, AnswersFollowThePresetUntilTheAmountIsTouched) {
    struct Row {
        const char* what;
        std::int32_t current, templ, max;
        bool touched;
        bool notMet;
        std::int32_t send;
        std::int32_t save;
        std::string shown;
    };
    const Row rows[] = {
        {"no preset, nothing chosen", 0, 0, 50, false, false, 0, 0, "0"},
        {"preset within the reserves", 20, 20, 50, false, false, 20, 20, "20"},
        {"preset short of the reserves: red, sends the maximum", 30, 80, 30, false, true, 30, 80, "80"},
        {"preset short, then touched: sends what was chosen", 12, 80, 30, true, false, 12, 12, "12"},
        {"touched down to nothing", 0, 20, 50, true, false, 0, 0, "0"},
    };
    for (const auto& r : rows) {
        auto d = cell(1, r.current, r.templ, r.max);
        // Setting the amount marks the cell as touched even when the number stays the same. That
        // is the whole difference between the last rows and the others: once touched, the preset's
        // 80 no longer counts and the 12 chosen is what is sent, saved and shown.
        if (r.touched) d->setCurrentAmount(r.current);
        EXPECT_EQ(d->templateRequirementsNotMet(), r.notMet) << r.what;
        EXPECT_EQ(d->amountToSend(), r.send) << r.what;
        EXPECT_EQ(d->canSend(), r.send > 0) << r.what;
        // Sending and saving part ways in a shortfall. With 80 asked and 30 there, 30 go out but
        // 80 are kept for the preset, so a temporary lack of troops does not shrink it.
        EXPECT_EQ(d->amountToSaveToTemplate(), r.save) << r.what;
        EXPECT_EQ(d->shouldSaveToTemplate(), r.current > 0) << r.what;
        EXPECT_EQ(d->displayAmount(), r.shown) << r.what;
        EXPECT_TRUE(d->hasUnits()) << r.what;
    }
}

// The sort has to be stable. Orders 3, 1, 2, 1, 3, 1 belong to ids 1 to 6: order 1 gives 2, 4, 6
// as they came, then 3, then 1 and 5. An unstable sort could swap units of equal order between two
// openings of the menu.
TEST(CreateArmyCellData, SortsByDisplayOrderKeepingEqualOrdersAsTheyCame) {
    Cells in;
    const std::int32_t orders[] = {3, 1, 2, 1, 3, 1};
    for (std::int32_t i = 0; i < 6; ++i) in.push_back(cell(i + 1, 0, 0, 5, unitRow(1, orders[i])));
    std::vector<std::int32_t> ids;
    for (const auto& d : QVCreateArmyUnitCellData::sortUnitCellData(in)) ids.push_back(d->unitId());
    EXPECT_EQ(ids, (std::vector<std::int32_t>{2, 4, 6, 3, 1, 5}));
}

TEST(CreateArmyUnitList, APresetUnitTheTownLacksIsLeftOutAndAmountsAreHeldToReservesAndCap) {
    auto preset = QVArmyTemplate::create();
    // The preset lists its units in another order than the town and asks for a unit the town does
    // not have. The list that comes out follows the town's reserves, so unit 9 leaves no gap.
    for (const auto& [id, amount] : std::vector<std::pair<int, int>>{{9, 40}, {1, 500}, {2, 5}}) {
        auto u = QVUnitTemplate::create();
        u->unitId = id;
        u->amount = amount;
        preset->units.push_back(u);
    }
    const std::vector<std::shared_ptr<QVUnit>> reserves{QVUnit::initWithUnitId(1, 300), QVUnit::initWithUnitId(2, 60),
                                                        QVUnit::initWithUnitId(3, 7)};
    const auto list = QVCreateArmyMenu::unitListFor(reserves, preset, 200);
    ASSERT_EQ(list.size(), 3u) << "unit 9 is not in the town";
    // id, current, template, maximum, reserves
    const std::int32_t want[3][5] = {{1, 300, 500, 200, 300}, {2, 5, 5, 60, 60}, {3, 0, 0, 7, 7}};
    // In the first row the current amount is above the maximum. The preset's 500 is held to the
    // 300 in reserve, while the cap of 200 limits only the maximum; what is sent is then the
    // maximum, since the row counts as a shortfall.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i]->unitId(), want[i][0]);
        EXPECT_EQ(list[i]->currentAmount(), want[i][1]) << i;
        EXPECT_EQ(list[i]->templateAmount(), want[i][2]) << i;
        EXPECT_EQ(list[i]->maximumAmount(), want[i][3]) << i;
        EXPECT_EQ(list[i]->reservesAmount(), want[i][4]) << i;
        EXPECT_FALSE(list[i]->valueChanged);
    }
    EXPECT_TRUE(list[0]->templateRequirementsNotMet()) << "the preset asks 500, the army may take 200";
    // With a cap of 0 there are no rows at all, rather than rows whose maximum is 0.
    EXPECT_TRUE(QVCreateArmyMenu::unitListFor(reserves, nullptr, 0).empty()) << "a cap of 0 offers nothing";
}

TEST(CreateArmyCap, IsTruncatedAndHeldWithin32Bits) {
    // 150 x 1.25 is 187.5 and the half is dropped. The last two cases need a check before the
    // conversion: 8,000,000,000 does not fit in 32 bits and NaN is no number, and converting
    // either to an integer is undefined in C++.
    EXPECT_EQ(QVCreateArmyMenu::armyCap(150, 1.25f), 187);
    EXPECT_EQ(QVCreateArmyMenu::armyCap(150, 0), 0);
    EXPECT_EQ(QVCreateArmyMenu::armyCap(2000000000, 4.0f), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(QVCreateArmyMenu::armyCap(100, std::nanf("")), 0);
}

// --- travel time and bonus ------------------------------------------------------------------------

TEST_F(Speeds, TravelTimeFollowsTheSlowestChosenUnitItsCommanderAndBuffs) {
    // The expected seconds are the whole hexes divided by the slowest chosen speed, times the
    // commander's speed traits, times the buffs. At 0.5 the ten hexes take 20; a speed trait of
    // 100 percent or buffs of 2 halve that to 10, and a "from" trait changes nothing.
    struct Row {
        const char* what;
        Cells cells;
        std::vector<std::shared_ptr<QVCommanderTrait>> traits;
        float buffs, distance;
        std::int32_t seconds;
    };
    const Row rows[] = {
        {"no unit chosen", {cell(1, 0, 0, 5, unitRow(2))}, {}, 1, 10, kNever},
        {"the slowest chosen unit sets the pace", {cell(1, 3, 0, 5, unitRow(0.5f)), cell(2, 1, 0, 5, unitRow(0.01f))}, {}, 1, 10, 1000},
        {"an unchosen slow unit does not count", {cell(1, 3, 0, 5, unitRow(0.5f)), cell(2, 0, 0, 5, unitRow(0.01f))}, {}, 1, 10, 20},
        {"a speed trait", {cell(1, 3, 0, 5, unitRow(0.5f))}, {trait("speed", 100), trait("from", 50, 1)}, 1, 10, 10},
        {"buffs", {cell(1, 3, 0, 5, unitRow(0.5f))}, {}, 2, 10, 10},
        {"the distance is taken in whole hexes", {cell(1, 3, 0, 5, unitRow(0.5f))}, {}, 1, 10.9f, 20},
        {"buffs of 0", {cell(1, 3, 0, 5, unitRow(0.5f))}, {}, 0, 10, kNever},
        {"negative buffs", {cell(1, 3, 0, 5, unitRow(0.5f))}, {}, -1, 10, kNever},
        {"no chosen unit moves", {cell(1, 3, 0, 5, unitRow(0))}, {}, 1, 10, kNever},
        {"a trip past the range", {cell(1, 3, 0, 5, unitRow(0.0001f))}, {}, 1, 1e6f, kNever},
        {"a speed past the range", {cell(1, 3, 0, 5, unitRow(FLT_MAX))}, {trait("speed", 100)}, 1, 10, kNever},
    };
    // The last two rows fail at opposite ends. A million hexes at 0.0001 would take 10,000,000,000
    // seconds, too many for 32 bits, while twice FLT_MAX is infinite in a float and would give a
    // time of 0. Both must say never.
    for (const auto& r : rows) EXPECT_EQ(QVCreateArmyMenu::travelTimeFor(r.cells, r.traits, r.buffs, r.distance), r.seconds) << r.what;
}

TEST_F(Speeds, CommanderBonusScalesByLeadershipAndTheArmysUnitTypes) {
    using Stats = QVCreateArmyMenu::CommanderStats;
    const auto infantry = unitRow(1, 0, 1), vehicle = unitRow(1, 0, 2);
    // Three quarters infantry is what the "from" row rests on: the trait's 40 percent counts at
    // 0.75, a factor of 1.3. Size 40 is what leadership is measured against, so a leadership of 20
    // gives half the bonus.
    const Cells army{cell(1, 30, 0, 50, infantry), cell(2, 10, 0, 50, vehicle)};  // 40 units, 3/4 infantry
    // The commander's numbers are damage, health, leadership and traits; the result is damage and
    // health in percent. No units gives no result at all, which differs from a bonus of zero. The
    // 37.5 in the health row comes out as 38, so results are rounded here, not cut.
    struct Row {
        const char* what;
        Cells cells;
        Stats commander;
        std::int32_t types;
        std::optional<std::array<std::int32_t, 2>> want;
    };
    const Row rows[] = {
        {"no units", {cell(1, 0, 0, 50, infantry)}, {20, 10, 100, {}}, 2, std::nullopt},
        {"leadership at the army size: in full", army, {20, 10, 40, {}}, 2, std::array<std::int32_t, 2>{20, 10}},
        {"leadership above the army size: in full", army, {20, 10, 400, {}}, 2, std::array<std::int32_t, 2>{20, 10}},
        {"leadership half the army size: halved", army, {20, 10, 20, {}}, 2, std::array<std::int32_t, 2>{10, 5}},
        {"from a type the army lacks: factor 1", {cell(1, 30, 0, 50, infantry)}, {20, 10, 100, {trait("from", 50, 2)}}, 2,
         std::array<std::int32_t, 2>{20, 10}},
        // damage (1.2 x (1 + 0.75 x 0.4) - 1) = 0.56
        {"from infantry, 3/4 of the army", army, {20, 10, 100, {trait("from", 40, 1)}}, 2, std::array<std::int32_t, 2>{56, 10}},
        // health (1.1 x (1 + 0.5 / 2) - 1) = 0.375
        {"health to every type, shared by two types", army, {20, 10, 100, {trait("healthto", 50)}}, 2, std::array<std::int32_t, 2>{20, 38}},
        {"to with no unit types: factor 1", army, {20, 10, 100, {trait("to", 50)}}, 0, std::array<std::int32_t, 2>{20, 10}},
        {"speed traits give no bonus", army, {20, 10, 100, {trait("speed", 50)}}, 2, std::array<std::int32_t, 2>{20, 10}},
        {"a bonus past the range holds at the edge", army, {1e12, 10, 100, {}}, 2,
         std::array<std::int32_t, 2>{std::numeric_limits<std::int32_t>::max(), 10}},
    };
    // The scalar as the game keeps it, a float.
    for (const auto& r : rows) EXPECT_EQ(QVCreateArmyMenu::commanderBoostsFor(r.cells, r.commander, 0.01f, r.types), r.want) << r.what;
}

// --- amount edits in a unit cell ----------------------------------------------------------------------

class RoomLeft : public QVCreateArmyUnitCellProtocol {
public:
    // Answers with whatever the table set and does not reduce it afterwards, so each row fixes the
    // room by itself. A negative room means that the army is already over its cap by that much.
    std::int32_t unitAmountWillChange(QVCreateArmyUnitCell&, std::int32_t delta) override {
        asked.push_back(delta);
        return room;
    }
    void unitAmountDidChange(QVCreateArmyUnitCell&, std::int32_t amount) override { reported.push_back(amount); }
    std::int32_t room = 0;
    std::vector<std::int32_t> asked, reported;
};

// Builds a cell without a layout file. The slider, field and label are put in before the cell data
// is set, because setting it fills them: the shortfall test reads their texts straight after this
// call.
std::shared_ptr<QVCreateArmyUnitCell> unitCell(const std::shared_ptr<QVCreateArmyUnitCellData>& data, const std::shared_ptr<RoomLeft>& room) {
    auto c = QVCreateArmyUnitCell::create();
    c->unitAmountSlider = QVSlider::create();
    c->unitAmountSlider->setSlider(QVUISlider::create());
    c->unitAmountTextField = QVTextField::create();
    c->unitAmountTextField->setTextField(platform::ui::TextField::create());
    c->unitNotEnoughLabel = XKDynamicLabel::create();
    c->unitNotEnoughLabel->dynamicTitle = "ONLY %1$d";
    c->setDelegate(room);
    c->setCellData(data);
    return c;
}

TEST(CreateArmyUnitCell, TheSliderTakesOnlyTheRoomLeftAndAnArmyPastTheCapGivesWay) {
    struct Row {
        // A rise is cut to the room: 10 towards 60 wants 50 more, gets 20 and ends at 30. With a
        // room of -30 a unit at 50 ends at 20, and one at 10 stops at 0 instead of -20. A move
        // down is taken as it is.
        const char* what;
        std::int32_t current, max, room, slider, after;
    };
    const Row rows[] = {
        {"room for all of it", 10, 200, 100, 60, 60},
        {"room for part of it", 10, 200, 20, 60, 30},
        {"down, whatever the room", 50, 200, 0, 20, 20},
        {"over the cap: the unit first gives the excess", 50, 200, -30, 60, 20},
        {"over the cap by more than the unit holds: 0", 10, 200, -30, 60, 0},
    };
    for (const auto& r : rows) {
        auto data = cell(1, r.current, 0, r.max);
        auto room = std::make_shared<RoomLeft>();
        room->room = r.room;
        auto c = unitCell(data, room);
        // The extra 0.6 puts the slider between two whole numbers. 60.6 has to count as 60, and
        // afterwards the slider must stand on the amount granted and not where the finger left it.
        c->unitAmountSlider->setValue(static_cast<float>(r.slider) + 0.6f);
        c->sliderValueChanged();
        EXPECT_EQ(data->currentAmount(), r.after) << r.what;
        EXPECT_TRUE(data->valueChanged) << r.what;
        EXPECT_EQ(c->unitAmountSlider->value(), static_cast<float>(r.after)) << r.what;
        // The delegate is asked for the change, not the new total, and only once; for 10 towards
        // 60 that is 50. It is then told the amount that was really set, which may be less.
        EXPECT_EQ(room->asked, (std::vector<std::int32_t>{r.slider - r.current})) << r.what;
        EXPECT_EQ(room->reported, (std::vector<std::int32_t>{r.after})) << r.what;
        EXPECT_EQ(c->unitAmountTextField->text(), std::to_string(r.after)) << r.what;
    }
}

TEST(CreateArmyUnitCell, TypingZeroOrClearingWaitsForTheEndOfTheEditAndTooMuchBecomesTheMaximum) {
    auto data = cell(1, 30, 30, 80);
    auto room = std::make_shared<RoomLeft>();
    // Plenty of room, so that in this test only the unit's own maximum of 80 can hold an amount
    // down.
    room->room = 1000;
    auto c = unitCell(data, room);
    auto& field = *c->unitAmountTextField->textField();
    // Neither text touches the data yet. A player who clears the field to type a new number would
    // otherwise drop to 0 on the way and lose the preset's amount.
    for (const char* text : {"0", ""}) {
        field.setText(text);
        c->textFieldDidChange(field);
        EXPECT_EQ(data->currentAmount(), 30) << '"' << text << '"';
        EXPECT_FALSE(data->valueChanged) << '"' << text << '"';
    }
    // Ending the edit is what makes an empty field count: the amount becomes 0 and the field shows
    // it as "0" instead of staying blank.
    c->textFieldDidEndEditing(field);
    EXPECT_EQ(data->currentAmount(), 0);
    EXPECT_EQ(field.text(), "0");
    field.setText("250");
    c->textFieldDidChange(field);
    EXPECT_EQ(data->currentAmount(), 80);
    EXPECT_EQ(field.text(), "80");
    field.setText("99999999999999999999");
    c->textFieldDidChange(field);
    EXPECT_EQ(data->currentAmount(), 80) << "a run of digits past 32 bits holds at the maximum";
    // The replacement text may hold digits only. The fallbacks are chosen so that a handler giving
    // no answer fails both checks, true where a refusal is expected and false where leave is.
    EXPECT_FALSE(c->textFieldShouldChangeCharacters(field, {0, 0}, "1-2").value_or(true));
    EXPECT_TRUE(c->textFieldShouldChangeCharacters(field, {0, 0}, "12").value_or(false));
}

TEST(CreateArmyUnitCell, APresetShortfallShowsTheAvailableAmountUntilTheFieldIsTouched) {
    // Thirty there, eighty asked, and a maximum equal to what is there. The field shows the 80 and
    // the label the 30, and neither changes just because the cell is displayed.
    auto data = cell(1, 30, 80, 30);
    auto room = std::make_shared<RoomLeft>();
    room->room = 1000;
    auto c = unitCell(data, room);
    EXPECT_EQ(c->unitAmountTextField->text(), "80");
    EXPECT_EQ(c->unitNotEnoughLabel->title(), "ONLY 30");
    // Only beginning the edit settles the shortfall to what there is.
    c->textFieldDidBeginEditing(*c->unitAmountTextField->textField());
    EXPECT_TRUE(data->valueChanged);
    EXPECT_EQ(data->amountToSend(), 30);
    EXPECT_EQ(c->unitNotEnoughLabel->title(), "");
    // The name is this prefix followed by the unit's own name, which a row made by unitRow()
    // leaves blank.
    EXPECT_EQ(c->name(), "QVCreateArmyUnitCell_");
}

// --- send and presets ----------------------------------------------------------------------------

class CreateArmySend : public Speeds {
protected:
    void SetUp() override {
        // The base goes first, as the menu reads the shared properties for travel times. The data
        // directory is then moved to a temporary one before the templates are reset, so presets
        // are written and read there and not among the user's own files.
        Speeds::SetUp();
        saved_ = platform::Paths::dataDir();
        platform::Paths::setDataDir(temp_.path());
        QVArmyTemplates::resetForTesting();
        town->units = {QVUnit::initWithUnitId(1, 40), QVUnit::initWithUnitId(2, 6)};
    }
    void TearDown() override {
        // Undone in reverse order. The templates are dropped while the temporary directory is
        // still set, and the old path is put back before the base clears the properties.
        QVArmyTemplates::resetForTesting();
        platform::Paths::setDataDir(saved_);
        Speeds::TearDown();
    }
    std::shared_ptr<QVArmyTemplate> preset(std::int32_t index, std::vector<std::pair<int, int>> units, std::string name = {}) {
        auto t = QVArmyTemplate::create();
        t->index = index;
        t->name = std::move(name);
        for (const auto& [id, amount] : units) {
            auto u = QVUnitTemplate::create();
            u->unitId = id;
            u->amount = amount;
            t->units.push_back(u);
        }
        return t;
    }
    // What the archive holds, read afresh.
    QVArmyTemplates::Templates archive() {
        // Loads again on each call, so the result is what Send wrote to disk. With nothing stored
        // it gives an empty map, which lets a test ask for empty() directly.
        QVArmyTemplates::loadArmyTemplates();
        return QVArmyTemplates::getArmyTemplates().value_or(QVArmyTemplates::Templates{});
    }
    std::shared_ptr<FakeTown> town = std::make_shared<FakeTown>(0, 0);
    std::shared_ptr<FakeOrder> order = std::make_shared<FakeOrder>();

private:
    qvtest::TempDir temp_;
    std::filesystem::path saved_;
};

TEST_F(CreateArmySend, SendHandsOnTheUnitsThatCanGoInListOrderEvenNone) {
    // The preset asks ten of unit 2, of which the town has six; unit 1 is not in it and stays at
    // 0. One entry of six is therefore the whole order, and a unit with nothing to send is left
    // out rather than sent with 0.
    auto menu = QVCreateArmyMenu::initWithAttackParameters(order, town, preset(4, {{2, 10}}));
    ASSERT_EQ(menu->cellsData().size(), 2u);
    menu->didTapSendButton();
    ASSERT_EQ(order->sent.size(), 1u);
    ASSERT_EQ(order->sent[0].size(), 1u) << "only the preset's shortfall, sent at what there is";
    EXPECT_EQ(order->sent[0][0]["unit_id"].intValue(), 2);
    EXPECT_EQ(order->sent[0][0]["amount"].intValue(), 6);
    // The menu passes itself as the delegate, which is how it would hear of the answer. The weak
    // pointer still locks because the test holds the menu.
    EXPECT_EQ(order->lastDelegate.lock(), std::static_pointer_cast<QVSendArmiesDelegate>(menu));
    EXPECT_TRUE(archive().empty()) << "nothing changed, nothing saved";

    auto empty = QVCreateArmyMenu::initWithAttackParameters(order, town, nullptr);
    // Both units stand at 0, yet the tap still goes through with an empty list. The menu does not
    // hold the order back itself.
    empty->didTapSendButton();
    ASSERT_EQ(order->sent.size(), 2u);
    EXPECT_TRUE(order->sent[1].empty()) << "the server judges an empty army";
}

TEST_F(CreateArmySend, AChangedPresetIsSavedUnderItsSlotWithTheSlotsNameAndNoPresetSavesNothing) {
    auto menu = QVCreateArmyMenu::initWithAttackParameters(order, town, preset(2, {{1, 10}, {2, 3}}, "Raiders"));
    ASSERT_EQ(menu->templateIndex, 2);
    menu->cellsData()[0]->setCurrentAmount(25);
    // Set by hand because the amount was changed on the data directly. In the game the edit goes
    // through a cell, and the flag is raised on that way; an amount changed without it would not
    // show whether Send saves.
    menu->saveTemplate = true;
    menu->didTapSendButton();
    auto saved = archive();
    ASSERT_TRUE(saved.count(2));
    // The preset's own name is not kept: slot 2 is saved as number 3, counting from one.
    EXPECT_EQ(saved[2]->name, "Army Template #3");
    ASSERT_EQ(saved[2]->units.size(), 2u);
    EXPECT_EQ(saved[2]->units[0]->unitId, 1);
    EXPECT_EQ(saved[2]->units[0]->amount, 25);
    EXPECT_EQ(saved[2]->units[1]->amount, 3) << "an untouched unit keeps the preset's amount";

    // A composition without a preset changes no slot, the first one least of all.
    auto fresh = QVCreateArmyMenu::initWithAttackParameters(order, town, nullptr);
    fresh->cellsData()[0]->setCurrentAmount(7);
    fresh->saveTemplate = true;
    fresh->didTapSendButton();
    saved = archive();
    // One entry is the slot saved above, so the second Send added none. Slot 0 is checked by name
    // because an index left at 0 for "no preset" would overwrite the player's first slot.
    EXPECT_EQ(saved.size(), 1u);
    EXPECT_FALSE(saved.count(0));
}

// --- town and preset selection -------------------------------------------------------------------

TEST(TownSelect, PromptsListsAndRefusalsFollowTheOrder) {
    EXPECT_EQ(QVTownSelectMenu::promptForAttackType(QVAttackType::Move), "SELECT BASE TO SEND ARMY FROM");
    EXPECT_EQ(QVTownSelectMenu::promptForAttackType(QVAttackType::Reinforce), "SELECT BASE TO MOVE ARMY FROM");
    for (const auto type : {QVAttackType::BuildOutpost, QVAttackType::Capture, QVAttackType::Attack})
        EXPECT_EQ(QVTownSelectMenu::promptForAttackType(type), "SELECT BASE TO ATTACK FROM");

    // Distances from (0, 0): 4 at (4, 0), 0 for the target itself, sqrt 7 = 2.6 at (2, 1).
    auto far = std::make_shared<FakeTown>(4, 0, "Far"), here = std::make_shared<FakeTown>(0, 0, "Here"),
         near = std::make_shared<FakeTown>(2, 1, "Near");
    const std::vector<std::shared_ptr<QVTownCommon>> towns{far, here, near};
    // Lists the towns for an order aimed at (0, 0), the hex where "Here" stands. A move or
    // reinforcement drops that town, as an army cannot be sent to where it already is; attack and
    // capture keep it, at distance 0 and so first.
    const auto names = [&](QVAttackType type) {
        std::vector<std::string> out;
        for (const auto& t : QVTownSelectMenu::townsToSendFrom(towns, type, {0, 0})) out.push_back(t->displayName());
        return out;
    };
    EXPECT_EQ(names(QVAttackType::Attack), (std::vector<std::string>{"Here", "Near", "Far"}));
    EXPECT_EQ(names(QVAttackType::Capture), (std::vector<std::string>{"Here", "Near", "Far"}));
    EXPECT_EQ(names(QVAttackType::Move), (std::vector<std::string>{"Near", "Far"}));
    EXPECT_EQ(names(QVAttackType::Reinforce), (std::vector<std::string>{"Near", "Far"}));

    // Truncated: sqrt 13 = 3.6 at (3, 1) shows 3, as 3 at (3, 0) does.
    EXPECT_EQ(QVTownSelectButton::distance(FakeTown(3, 1), {0, 0}), 3);
    EXPECT_EQ(QVTownSelectButton::distance(FakeTown(3, 0), {0, 0}), 3);

    // An empty text means the town may send; otherwise it is the key of the message to show. An
    // attack needs reserves and a commander, while a move or reinforcement needs only reserves, so
    // taking the commanders away refuses the attack alone.
    FakeTown town(0, 0);
    EXPECT_EQ(QVTownSelectMenu::refusalForTown(town, QVAttackType::Attack), "");
    town.commandersHere = false;
    EXPECT_EQ(QVTownSelectMenu::refusalForTown(town, QVAttackType::Attack), "TOWN_HAS_NO_RESERVES_OR_COMMANDERS");
    EXPECT_EQ(QVTownSelectMenu::refusalForTown(town, QVAttackType::Move), "");
    EXPECT_EQ(QVTownSelectMenu::refusalForTown(town, QVAttackType::Reinforce), "");
    town.reserves = false;
    EXPECT_EQ(QVTownSelectMenu::refusalForTown(town, QVAttackType::Move), "TOWN_HAS_NO_RESERVES_OR_COMMANDERS");
}

TEST_F(Speeds, APresetSlotIsNamedByItsPlaceUnlessNamedAndAnEmptySlotNeverArrives) {
    // A slot with nothing in it and a preset without a name get the same title, made from the
    // place counted from one: index 2 gives #3. Only a name of its own replaces it.
    EXPECT_EQ(QVArmySelectButton::slotName(nullptr, 2), "Army Template #3");
    auto t = QVArmyTemplate::create();
    EXPECT_EQ(QVArmySelectButton::slotName(t, 0), "Army Template #1");
    t->name = "Raiders";
    EXPECT_EQ(QVArmySelectButton::slotName(t, 0), "Raiders");
    // Three kinds of empty slot must answer alike: no preset, a preset without units, and one
    // whose units all have amount 0. The distance of 10 is an ordinary one, so the answer comes
    // from there being no army.
    EXPECT_EQ(QVArmySelectButton::presetTravelTime(nullptr, 10), kNever);
    EXPECT_EQ(QVArmySelectButton::presetTravelTime(t, 10), kNever);
    auto u = QVUnitTemplate::create();
    u->unitId = 1;
    u->amount = 0;
    t->units.push_back(u);
    EXPECT_EQ(QVArmySelectButton::presetTravelTime(t, 10), kNever) << "amounts of 0 are no army";
}

TEST(AttackButton, EnergyBecomesTheLabelsFormatArgument) {
    // The button does not build the text itself. It hands the number to the label as the single
    // argument of its format, so the layout's wording can change without touching the button.
    auto b = QVAttackButton::create();
    b->energyLabel = XKFormattedLabel::create();
    b->energyLabel->setTitleFormat("%@");
    b->setEnergy(12);
    EXPECT_EQ(b->energy(), 12.0f);
    ASSERT_TRUE(b->energyLabel->titleFormatArgs());
    ASSERT_EQ(b->energyLabel->titleFormatArgs()->size(), 1u);
    EXPECT_EQ((*b->energyLabel->titleFormatArgs())[0].doubleValue(), 12.0);
}

// --- go to, immunity -----------------------------------------------------------------------------

TEST(GotoLocation, TypedCoordinatesBecomeTheAxialHex) {
    struct Row {
        const char* x;
        const char* y;
        QVHexCoord friendly, hex;
    };
    // The reader keeps the digits and takes a minus anywhere as the sign, so "1-2" is -12 and "x2"
    // is 2. Numbers past 32 bits hold at the edge. The hex's x is then the typed x less half of y,
    // cut towards zero: 5 - (-1) = 6 for y = -3, and -12 - 3 = -15 for y = 7.
    const Row rows[] = {
        {"-12", "7", {-12, 7}, {-15, 7}},
        {"5", "-3", {5, -3}, {6, -3}},
        {"1-2", "0", {-12, 0}, {-12, 0}},
        {"0", "0", {0, 0}, {0, 0}},
        {" 4 ", "x2", {4, 2}, {3, 2}},
        {"99999999999", "-99999999999", {2147483647, -2147483648}, {2147483647, -2147483648}},
    };
    for (const auto& r : rows) {
        const QVHexCoord f = QVGotoLocationMenu::friendlyCoordinatesFromText(std::string(r.x) + "," + r.y);
        EXPECT_EQ(f, r.friendly) << r.x << "," << r.y;
        EXPECT_EQ(QVGotoLocationMenu::hexFromFriendly(f), r.hex) << r.x << "," << r.y;
    }
    // Taking 3 from the smallest 32-bit number would run past the range, so x stays where it is.
    // The number is written as a sum because the plain literal does not fit an int before its
    // minus is applied.
    EXPECT_EQ(QVGotoLocationMenu::hexFromFriendly({-2147483647 - 1, 7}), (QVHexCoord{-2147483647 - 1, 7})) << "held at the edge";

    // The dialog is never shown here; its field handlers need nothing but the field they are
    // given. A lone "0" is cleared as editing begins, and a field left empty gets its "0" back, so
    // there is always a number to read.
    QVGotoLocationMenu menu;
    auto field = platform::ui::TextField::create();
    field->setText("0");
    menu.textFieldDidBeginEditing(*field);
    EXPECT_EQ(field->text(), "");
    menu.textFieldDidEndEditing(*field);
    EXPECT_EQ(field->text(), "0");
    EXPECT_TRUE(menu.textFieldShouldChangeCharacters(*field, {0, 0}, "-12").value_or(false));
    // A comma is refused because the reader takes both coordinates as one text with a comma
    // between them, and a second one would blur where x ends.
    EXPECT_FALSE(menu.textFieldShouldChangeCharacters(*field, {0, 0}, "1,2").value_or(true));
}

// 9000 seconds make 2 h 30 min. A time already past and one that is not a number both read as 0
// sec, so a late frame cannot show a negative countdown.
TEST(BreakingImmunity, TheCountdownShowsHoursAndNeverLessThanNone) {
    EXPECT_EQ(QVBreakingImmunityDialog::countdownText(2 * 3600 + 30 * 60), "Time Left: 2 h 30 min");
    EXPECT_EQ(QVBreakingImmunityDialog::countdownText(-50), "Time Left: 0 sec");
    EXPECT_EQ(QVBreakingImmunityDialog::countdownText(std::nan("")), "Time Left: 0 sec");
}

}  // namespace
