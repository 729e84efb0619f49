// The general menus: the main menu's HUD-stack entries and map-tap close, menus of other areas
// made by class name, the profile's tabs and fields, the base rows, the settings rows kept in the
// user defaults, and the world list's order, numbers and refused replies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../ui/GameUITestSupport.h"
#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVChooseWorldMenu.h"
#include "game/menus/QVMainMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVProfileMenu.h"
#include "game/menus/QVSettingsMenu.h"
#include "game/model/QVTown.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVTownModel.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVGame.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVGuildMenu.h"
#include "game/social/QVProfileMessagesTab.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/XKLog.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/RGServerResult.h"

using namespace gameuitest;
using platform::Array;
using platform::Value;

namespace {

// Minimal layouts for the menus, tabs and cells under test, handed to configurations() in SetUp. A
// key of the form "Name:Class", such as "Choose World Join Cell:QVChooseWorldCell", is a named
// variant of that class's layout. The four variants here differ only in which of the label and two
// buttons is hidden, which is what the world cell test reads back. A view that a test reads
// through a menu's field needs its entry here under that field's name.
const char* kMenuConfigurations = R"({
  "QVMainMenu": {"view": {"sizesToFit": false, "size": [720, 480], "subviews": [
      {"_explicitType": "QVButton", "name": "profile", "sizesToFit": false, "frame": [40, 90, 300, 70]},
      {"_explicitType": "QVButton", "name": "alliance", "sizesToFit": false, "frame": [380, 90, 300, 70]}]}},
  "QVProfileMenu": {"view": {"sizesToFit": false, "size": [920, 600]},
      "personalTabButton": {"_explicitType": "QVButton", "name": "personalTab", "frame": [20, 20, 150, 60]},
      "messagesTabButton": {"_explicitType": "QVButton", "name": "messagesTab", "frame": [180, 20, 150, 60]},
      "basesTabButton": {"_explicitType": "QVButton", "name": "basesTab", "frame": [340, 20, 150, 60]},
      "boostsTabButton": {"_explicitType": "QVButton", "name": "boostsTab", "frame": [500, 20, 150, 60]},
      "wrapperView": {"_explicitType": "XKWrapperView", "sizesToFit": false, "frame": [20, 100, 880, 480]}},
  "QVProfilePersonalTab": {"view": {"sizesToFit": false, "frame": [0, 0, 880, 480]},
      "playerNameLabel": {"_explicitType": "XKLabel", "name": "playerName", "frame": [20, 0, 400, 56]},
      "playerLevelLabel": {"_explicitType": "XKDynamicLabel", "name": "level", "dynamicTitle": "LEVEL %1$d", "frame": [20, 60, 200, 40]},
      "allianceNameLabel": {"_explicitType": "XKLabel", "name": "alliance", "frame": [570, 4, 300, 50]},
      "allianceRankValueTextRun": {"_explicitType": "XKTextRun", "text": ""},
      "statisticsFrame": [10, 8, 400, 32], "statisticsRowHeight": 35,
      "powerRate": {"_explicitType": "XKLabel", "name": "powerRate", "frame": [560, 150, 120, 44]},
      "powerProgressBar": {"_explicitType": "QVProgressBar", "name": "powerBar", "frame": [685, 150, 140, 36]}},
  "QVProfileBasesTab": {"view": {"sizesToFit": false, "frame": [0, 0, 880, 480]}},
  "QVProfileBaseCell": {
      "baseNameLabel": {"_explicitType": "XKLabel", "name": "baseName"},
      "baseStatusLabel": {"_explicitType": "XKDynamicLabel", "name": "status", "dynamicTitle": "%1$s"},
      "baseMoraleLabel": {"_explicitType": "XKDynamicLabel", "name": "morale", "dynamicTitle": "MORALE %1$d/%2$d"},
      "abandonButton": {"_explicitType": "QVButton", "name": "abandon"}},
  "QVSettingsMenu": {"view": {"sizesToFit": false, "size": [920, 600]},
      "tableView": {"_explicitType": "QVTableView", "frame": [20, 80, 560, 500], "rowHeight": 90},
      "facebookButton": {"_explicitType": "QVButton", "name": "facebook"}},
  "QVSettingsCell": {"nameLabel": {"_explicitType": "XKLabel", "name": "name", "frame": [20, 10, 360, 70]}},
  "QVChooseWorldCell": {
      "currentWorldLabel": {"_explicitType": "XKLabel", "name": "currentWorld"},
      "joinGameButton": {"_explicitType": "QVButton", "name": "join"},
      "resumeGameButton": {"_explicitType": "QVButton", "name": "resume"}},
  "Choose World Cell:QVChooseWorldCell": {"currentWorldLabel": {"hidden": true}, "joinGameButton": {"hidden": true},
      "resumeGameButton": {"hidden": true}},
  "Choose World Join Cell:QVChooseWorldCell": {"currentWorldLabel": {"hidden": true}, "joinGameButton": {"hidden": false},
      "resumeGameButton": {"hidden": true}},
  "Choose World Current Cell:QVChooseWorldCell": {"currentWorldLabel": {"hidden": false}, "joinGameButton": {"hidden": true},
      "resumeGameButton": {"hidden": true}},
  "Choose World Resume Cell:QVChooseWorldCell": {"currentWorldLabel": {"hidden": true}, "joinGameButton": {"hidden": true},
      "resumeGameButton": {"hidden": false}}
})";

// The fixture gives every test a level 7 player "1001" called Ana, a fresh HUD stack and fresh
// game properties, and collects log lines and alert messages. Tests change props or model through
// the kept pointers, then create and show a menu and read its state or the stack's entries.
class Menus : public GameUITest {
protected:
    // The base setup comes first because the rest builds on it. The model gets its id, name and
    // level before it is set as the current player, and the properties are published before any
    // menu is made, so a test only has to change the fields it cares about.
    void SetUp() override {
        GameUITest::SetUp();
        qvRegisterMenuClasses();
        QVHUDStack::resetSharedInstanceForTesting();
        configurations(kMenuConfigurations);
        props = QVSharedGameProperties::create();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        model = QVPlayerModel::create();
        model->setPlayerID("1001");
        model->setUsername("Ana");
        model->level = 7;
        RGGameInformation::sharedInstance()->setPlayer(model);
        player = installPlayer();
        // The kit's log takes the platform's lines over when it is first made (a missing image
        // makes it): make it now, so it cannot replace this test's sink halfway.
        XKLog::sharedLog();
        // The sink and the alert hook below both capture this and append to the fixture's vectors,
        // so they must be taken out again before the fixture is destroyed.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
        QVUtilsCommon::Hooks hooks;
        hooks.alert = [this](const std::string&, const std::string& message, const std::string&) { alerts.push_back(message); };
        QVUtilsCommon::setHooks(std::move(hooks));
    }
    // The hooks and the log sink go first, since they point into this fixture. The shared player
    // and properties are then cleared so that nothing of this test reaches the next one, and the
    // HUD stack is reset last, after the base teardown.
    void TearDown() override {
        QVUtilsCommon::setHooks({});
        platform::setLogSink(nullptr);
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
        GameUITest::TearDown();
        QVHUDStack::resetSharedInstanceForTesting();
    }
    // Matches a part of a line, so a test need not repeat any prefix or ending that the logger or
    // the caller adds. It searches every line collected since SetUp.
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    // The menu-stack entries above the base: "<dialog class>:<shows the HUD>".
    std::vector<std::string> menuStack() const {
        // Index 0 is the base entry, so the loop starts at 1 and an untouched stack gives an empty
        // list. The test on stack covers a menu stack that does not exist. A hidden bottom HUD
        // reads as "QVMainMenu:0", a showing one as "QVProfileMenu:1".
        std::vector<std::string> out;
        const auto* stack = QVHUDStack::sharedInstance()->stackAtIndex(QVHUDStack::kMenuStack);
        for (std::size_t i = 1; stack && i < stack->size(); ++i)
            out.push_back((*stack)[i]->dialog->className() + ":" + ((*stack)[i]->showingHUD ? "1" : "0"));
        return out;
    }
    // Looks the dialog up by its class among the manager's open dialogs and casts it, so the
    // result is null when none is found and callers must assert it before use.
    template <class T>
    std::shared_ptr<T> open() const {
        return std::dynamic_pointer_cast<T>(manager_->openDialogWithType(T::staticClassInfo()));
    }

    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVPlayerModel> model;
    std::shared_ptr<gametables::TestPlayer> player;
    // Filled by the sink and the hook set in SetUp: whole log lines, and of each alert only its
    // message, the second argument.
    std::vector<std::string> lines, alerts;
};

TEST_F(Menus, EachMainMenuHidesTheBottomHUDUnderItsOwnEntryUntilItsOwnHide) {
    auto first = QVMainMenu::create(), second = QVMainMenu::create();
    first->show();
    second->show();
    EXPECT_EQ(menuStack(), (std::vector<std::string>{"QVMainMenu:0", "QVMainMenu:0"}));
    EXPECT_FALSE(QVHUDStack::sharedInstance()->topOfStack(0)->showingHUD);
    // Hiding without animation takes the entry off at once, so no time is advanced before the
    // check. Both entries have the same class name, so the next check compares the dialog pointer
    // to prove that the first menu's entry went and not the second's.
    first->hideWithAnimation(false);
    ASSERT_EQ(menuStack().size(), 1u);
    EXPECT_EQ(QVHUDStack::sharedInstance()->topOfStack(0)->dialog, second);
    EXPECT_FALSE(second->wantsDarkBackground()) << "the map stays visible around it";

    // A tap on the map closes it and the bottom HUD shows again.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgTileTappedEvent::initWithTile(nullptr));
    // The close by map tap is checked only after time has moved on, unlike the hide without
    // animation above.
    advance(1);
    EXPECT_TRUE(menuStack().empty());
    EXPECT_FALSE(second->isOpen());
}

TEST_F(Menus, MainMenuButtonsCloseItAndOpenTheirMenusByClassName) {
    auto menu = QVMainMenu::create();
    menu->show();
    // Buttons are tested by calling their action selector by name, without a touch. The profile
    // menu opened by this tap is never closed here and stays on the stack for the rest of the
    // test.
    platform::callMethod(*menu, "didTapProfileButton:");
    advance(1);
    EXPECT_FALSE(menu->isOpen());
    ASSERT_TRUE(open<QVProfileMenu>());
    EXPECT_EQ(menuStack(), (std::vector<std::string>{"QVProfileMenu:1"}));

    // The alliance menu is chosen at the tap: the intro without a guild, else the guild menu.
    qvRegisterChatScreens();
    qvRegisterGuildMenus();
    // An empty guild id means no guild. The id is changed on the shared model right before each
    // tap, because the choice is made when the button is tapped.
    model->guildId = "";
    auto m = QVMainMenu::create();
    m->show();
    platform::callMethod(*m, "didTapAllianceButton:");
    advance(1);
    const auto stack = menuStack();
    // The stack is searched and not compared as a whole, since the menus opened by the earlier
    // taps may still lie on it.
    EXPECT_NE(std::find(stack.begin(), stack.end(), "QVGuildIntroMenu:1"), stack.end()) << "the intro opens, the bottom HUD showing";
    model->guildId = "g1";
    m = QVMainMenu::create();
    m->show();
    platform::callMethod(*m, "didTapAllianceButton:");
    advance(1);
    const auto withGuild = menuStack();
    EXPECT_NE(std::find(withGuild.begin(), withGuild.end(), "QVGuildMenu:1"), withGuild.end()) << "the guild menu, the bottom HUD showing";
}

TEST_F(Menus, TheHUDsExperienceAndResourceButtonsOpenTheProfile) {
    auto hud = QVHUDViewController::create();
    for (const char* action : {"didTapXPViewButton:", "didTapResourceViewButton:"}) {
        platform::callMethod(*hud, action);
        auto menu = open<QVProfileMenu>();
        ASSERT_TRUE(menu) << action;
        EXPECT_TRUE(std::dynamic_pointer_cast<QVProfilePersonalTab>(menu->selectedTab())) << action;
        // Each pass must close its profile, or the second pass could find the menu opened by the
        // first action and succeed without testing its own.
        menu->hideWithAnimation(false);
        advance(1);
    }
}

TEST_F(Menus, TheProfileOpensOnThePersonalTabAndRebuildsATabOnEverySelection) {
    // The two switches are set before the menu is shown: with whispers off the messages tab button
    // is hidden, with player buffs on the boosts tab button shows.
    props->enableChatWhisper = false;
    props->enablePlayerBuffs = true;
    auto menu = QVProfileMenu::create();
    menu->show();
    auto personal = std::dynamic_pointer_cast<QVProfilePersonalTab>(menu->selectedTab());
    ASSERT_TRUE(personal);
    EXPECT_TRUE(menu->messagesTabButton->isHidden());
    EXPECT_FALSE(menu->boostsTabButton->isHidden());
    EXPECT_EQ(personal->playerNameLabel->title(), "Ana");
    EXPECT_EQ(personal->playerLevelLabel->title(), "LEVEL 7");
    // This player has no guild, so both the alliance name and the rank fall back to "-" and not to
    // an empty text.
    EXPECT_EQ(personal->allianceNameLabel->title(), "-");
    EXPECT_EQ(personal->allianceRankValueTextRun->text(), "-");
    EXPECT_EQ(menu->wrapperView->wrappedView(), personal->view());

    platform::callMethod(*menu, "didTapBasesTabButton:");
    EXPECT_TRUE(std::dynamic_pointer_cast<QVProfileBasesTab>(menu->selectedTab()));
    // Index 0 is the personal tab. The pointer from the first selection is still held by this
    // test, so a rebuilt tab cannot happen to get the same address and the comparison is sound.
    menu->selectTab(0);
    EXPECT_NE(menu->selectedTab(), personal) << "built anew";
    // The messages tab belongs to the chat menus; an index outside the table changes nothing.
    const auto shown = menu->selectedTab();
    menu->selectTab(7);
    menu->selectTab(-1);
    EXPECT_EQ(menu->selectedTab(), shown);
    EXPECT_TRUE(logged("---- Change Tab 7 ignored"));
    qvRegisterChatScreens();
    // Index 1 is the messages tab, whose class is registered just above; from then on the menu can
    // make it by name.
    menu->selectTab(1);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVProfileMessagesTab>(menu->selectedTab()));
}

TEST_F(Menus, FillsAndRatesNeverReadABrokenQuotient) {
    // A maximum of 0 gives 0 and no division: both 0/0, which would be NaN, and 5/0, which would
    // be infinite, read as an empty bar. An ordinary pair is a plain quotient, 50/200 = 0.25.
    EXPECT_EQ(QVProfilePersonalTab::fillFraction(0, 0), 0.0f);
    EXPECT_EQ(QVProfilePersonalTab::fillFraction(5, 0), 0.0f);
    EXPECT_FLOAT_EQ(QVProfilePersonalTab::fillFraction(50, 200), 0.25f);
    // With no maximum the morale counts as low. Otherwise the limit is half and includes it: 50 of
    // 100 is low, 51 is not.
    EXPECT_TRUE(QVProfileBaseCell::isMoraleLow(0, 0));
    EXPECT_TRUE(QVProfileBaseCell::isMoraleLow(50, 100)) << "exactly half is low";
    EXPECT_FALSE(QVProfileBaseCell::isMoraleLow(51, 100));
    // Words are split at white space only, so the letter after an apostrophe is lowered, and
    // double spaces and tabs are kept as they are. Each letter is converted as a whole character:
    // the two bytes of an accented letter change together, or the text would no longer be valid
    // UTF-8.
    for (const auto& [tag, shown] : std::vector<std::pair<std::string, std::string>>{
             {"first LIEUTENANT", "First Lieutenant"},
             {"\xc3\xa9lite GARDE", "\xc3\x89lite Garde"},                       // élite GARDE: É, not a byte left alone
             {"CHEF D'\xc3\x89TAT", "Chef D'\xc3\xa9tat"},                       // É inside a word in lower case
             {"  two\tWORDS ", "  Two\tWords "}})
        EXPECT_EQ(QVProfilePersonalTab::capitalized(tag), shown) << tag;

    // A player with no caps yet: the power bar reads 0.
    auto menu = QVProfileMenu::create();
    menu->show();
    auto personal = std::dynamic_pointer_cast<QVProfilePersonalTab>(menu->selectedTab());
    ASSERT_TRUE(personal);
    EXPECT_EQ(personal->powerProgressBar->percent(), 0.0f);
    EXPECT_FALSE(std::isnan(personal->powerProgressBar->percent()));
}

// A town whose morale and name the test sets directly, with a fixed maximum of 100, so the cell's
// text and colour can be checked without building a server record for each value.
class Town : public QVTown {
public:
    double morale() const override { return morale_; }
    double maxMoraleAmount() const override { return 100; }
    std::string displayName() const override { return name_; }
    double morale_ = 0;
    std::string name_ = "Outpost";
};

TEST_F(Menus, BaseRowsHideANormalStatusInAnyCaseTheHomeTownsAbandonButtonAndReddenLowMorale) {
    auto cell = QVProfileBaseCell::create();
    struct Case {
        std::string occupiedBy;
        int type;
        bool statusHidden, abandonHidden;
    };
    int id = 40;
    // The first case is unoccupied with type 2: no status and no abandon button. The second is
    // held by player 2002, so its status shows. The third goes back to no occupier with type 1,
    // which proves that the reused cell hides the status again.
    for (const auto& c : {Case{"", 2, true, true}, Case{"2002", 1, false, false}, Case{"", 1, true, false}}) {
        auto record = QVPlayerTownModel::create();
        record->playerId = "1001";
        // Each case gets its own town id, 41 to 43, so the three records describe different towns.
        record->townId = ++id;
        record->occupiedPlayerId = c.occupiedBy;
        record->type = c.type;
        auto town = QVTown::updateTownFromModel(record);
        ASSERT_TRUE(town);
        cell->setTown(town);  // the same cell, reused
        EXPECT_EQ(cell->baseStatusLabel->isHidden(), c.statusHidden) << c.occupiedBy;
        if (!c.statusHidden) {
            EXPECT_EQ(cell->baseStatusLabel->title(), "IN OCCUPATION");
        }
        EXPECT_EQ(cell->abandonButton->isHidden(), c.abandonHidden) << c.type;
    }
    QVGame::cleanupModel();

    auto town = std::make_shared<Town>();
    // The colour follows the exact morale while the label shows whole numbers: 50.9 reads "MORALE
    // 50/100" but stays white, because it lies above half of 100. Only 50.0 is red, and the white
    // rows after it show that the colour is set back on the reused cell.
    for (const auto& [morale, red] : {std::pair{50.0, true}, {50.9, false}, {51.0, false}}) {
        town->morale_ = morale;
        cell->setTown(town);
        EXPECT_EQ(cell->baseMoraleLabel->title(), "MORALE " + std::to_string(static_cast<int>(morale)) + "/100");
        const platform::Color expected = red ? platform::Color{1, 0, 0, 1} : platform::Color{1, 1, 1, 1};
        EXPECT_EQ(cell->baseMoraleLabel->fontColor(), expected) << morale;
    }

    // The name is upper-cased letter by letter, accented ones included (not byte by byte).
    town->name_ = "For\xc3\xaat d'\xc3\xa9t\xc3\xa9";
    // The cell already holds this very town object, so setting it again has to read the name anew.
    cell->setTown(town);
    EXPECT_EQ(cell->baseNameLabel->title(), "FOR\xc3\x8aT D'\xc3\x89T\xc3\x89");
}

TEST_F(Menus, SettingsRowsStoreTheirDefaultWhenShownAndEachToggleBeforeItsBlock) {
    auto& defaults = platform::UserDefaults::standard();
    // Stored before the rows are made, against the entries' default of false, so the second row
    // can show which of the two values wins.
    defaults.setBool("stored_on", true);
    // The blocks hold ran and defaults by reference, so both are declared before the entries and
    // outlive them. The key is copied into each block as a string, because the loop variable
    // changes with every pass.
    std::vector<std::string> ran;
    std::vector<std::shared_ptr<QVSettingsMenuEntry>> entries;
    for (const char* key : {"first_off", "stored_on", "third", "fourth", "fifth"})
        entries.push_back(QVSettingsMenuEntry::initWithName(key, key, false, [&, key = std::string(key)](bool v) {
            // The new value is stored before the block runs.
            ran.push_back(key + (v ? " on" : " off") + (defaults.boolForKey(key) == v ? " stored" : " unsaved"));
        }));
    auto menu = QVSettingsMenu::create();
    menu->setMenuEntries(entries);
    menu->show();
    ASSERT_EQ(menu->tableView->numberOfRowsInSection(0), 5);
    EXPECT_TRUE(menu->facebookButton->isHidden()) << "no social network without its switch";
    // Asking the menu for the cell is what fills it and writes a missing default, so the stored
    // values are read only after these two calls.
    auto first = std::dynamic_pointer_cast<QVSettingsCell>(menu->cellForRow(*menu->tableView, {0, 0}));
    auto second = std::dynamic_pointer_cast<QVSettingsCell>(menu->cellForRow(*menu->tableView, {0, 1}));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->nameLabel->title(), "first_off");
    EXPECT_FALSE(first->toggle->isOn());
    EXPECT_TRUE(second->toggle->isOn()) << "the stored value wins over the default";
    // boolForKey alone could not tell a stored false from a missing key; the object lookup proves
    // that the default was written.
    ASSERT_TRUE(defaults.objectForKey("first_off"));
    EXPECT_FALSE(defaults.boolForKey("first_off"));

    second->toggle->setOn(false);
    // The switch is turned off in code and its value-changed event is then sent by hand, as a tap
    // would do. The list must hold exactly one entry, so the two steps together run the block
    // once.
    second->toggle->sendActionsForControlEvents(platform::ui::kControlEventValueChanged);
    EXPECT_EQ(ran, (std::vector<std::string>{"stored_on off stored"}));
    EXPECT_FALSE(defaults.boolForKey("stored_on"));

    platform::callMethod(*menu, "didTapTransferGameButton:");
    platform::callMethod(*menu, "didTapGameCenterButton:");
    EXPECT_EQ(alerts, (std::vector<std::string>{"Not Implemented", "Not Implemented"}));
}

// Builds a world record for the sorting and cell tests. Without a player id the user has no player
// there; the world id serves only to tell records apart, so it may stay 0 where order is not
// checked.
std::shared_ptr<QVWorldSummary> world(const std::string& name, std::optional<std::string> playerId, std::int32_t id = 0) {
    auto w = QVWorldSummary::create();
    w->setName(name);
    w->setPlayerId(std::move(playerId));
    w->worldId = id;
    return w;
}

TEST_F(Menus, WorldsSortCurrentFirstThenWithAPlayerThenByNameKeepingTheServersOrderForTies) {
    // The order is given as world ids, since names and player ids repeat in the tie cases. In the
    // second case C (4) and D (3) have players and come first by name, then A (2) and B (1).
    struct Case {
        std::vector<std::shared_ptr<QVWorldSummary>> worlds;
        std::vector<int> order;  // world ids
    };
    const Case cases[] = {
        // The current world sorts first even when its name sorts last.
        {{world("Alpha", std::nullopt, 1), world("Zulu", "1001", 2), world("Bravo", "7", 3)}, {2, 3, 1}},
        // Players before none, names within each group.
        {{world("B", std::nullopt, 1), world("A", std::nullopt, 2), world("D", "8", 3), world("C", "9", 4)}, {4, 3, 2, 1}},
        // Two records of the current world, or equal names: the server's order stays.
        {{world("X", "1001", 1), world("A", "1001", 2), world("N", std::nullopt, 3), world("N", std::nullopt, 4)}, {2, 1, 3, 4}},
        // An empty player id is no player.
        {{world("A", "", 1), world("B", "5", 2)}, {2, 1}},
    };
    for (const auto& c : cases) {
        std::vector<int> got;
        for (const auto& w : QVWorldSummary::sortWorlds(c.worlds, "1001")) got.push_back(w->worldId);
        EXPECT_EQ(got, c.order);
    }
    // The number is read only from names of the form "Small 3". Another start, no number part or a
    // doubled space gives -1, while a last part that is not a number, as in "Small x", gives 0;
    // callers therefore have to tell 0 from -1.
    for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
             {"Small 3", 3}, {"World", -1}, {"Big Small 3", -1}, {"", -1}, {"Small x", 0}, {"Small  3", -1}}) {
        auto w = QVWorldSummary::create();
        w->setWorldName(name);
        EXPECT_EQ(w->worldNumber(), number) << name;
    }
}

TEST_F(Menus, WorldCellsTakeTheLayoutOfTheirCase) {
    auto cell = QVChooseWorldCell::create();
    struct Case {
        std::shared_ptr<QVWorldSummary> world;
        bool current, join, resume;
    };
    // One cell goes through all four cases, so each layout must also undo the one before. No world
    // hides everything, a world without a player offers to join, "1001" is the current player set
    // in SetUp, and any other player id offers to resume.
    for (const auto& c : {Case{nullptr, false, false, false}, Case{world("A", std::nullopt), false, true, false},
                          Case{world("B", "1001"), true, false, false}, Case{world("C", "2002"), false, false, true}}) {
        cell->setWorldSummary(c.world);
        EXPECT_EQ(!cell->currentWorldLabel->isHidden(), c.current);
        EXPECT_EQ(!cell->joinGameButton->isHidden(), c.join);
        EXPECT_EQ(!cell->resumeGameButton->isHidden(), c.resume);
    }
}

TEST_F(Menus, AWorldListThatIsNotAListOrHoldsOtherThingsIsRefusedOrFiltered) {
    auto menu = QVChooseWorldMenu::create();
    // A dictionary in place of the list leaves the worlds empty and opens the error popup with
    // "BAD_RESPONSE".
    menu->serviceDidFinishGetWorldsWithResult(Value(platform::Dictionary{}));
    EXPECT_TRUE(menu->worlds().empty());
    auto popup = open<QVErrorPopup>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "BAD_RESPONSE");

    // One real world among a number, a dictionary and a null value: the list as a whole is
    // accepted, only the world with id 4 is kept, and the skipping is logged.
    Array list{Value(world("Kept", std::nullopt, 4)), Value(3), Value(platform::Dictionary{}), Value()};
    menu->serviceDidFinishGetWorldsWithResult(Value(list));
    ASSERT_EQ(menu->worlds().size(), 1u);
    EXPECT_EQ(menu->worlds()[0]->worldId, 4);
    EXPECT_TRUE(logged("skipped an element that is not a world"));
}

}  // namespace
