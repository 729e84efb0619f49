// The tile context menu's buttons for each relation to the tapped hex, the orders it starts and the
// dialogs on their way; the build and establish-outpost menus and the building placement rules.
#include "game/mapview/MapMenusTestSupport.h"

#include "game/data/QVBuildingStaticObject.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"

namespace {

using mapviewtest::buildingJson;
using mapviewtest::townJson;

// Opens the menus for a tapped hex and checks their buttons, their texts and the dialog a tap asks
// for next. The fixture lays out a fixed map along row 0, with allied, enemy, occupied and
// non-player towns ten hexes apart; a test opens a menu on one of them and calls the tap handlers.
// Menus that a tap asks for are read from lastRequest as a class name with its arguments, while
// error popups are found among the manager's active dialogs. Settings and the player's towns have
// to be in place before the step that depends on them.
class TileMenu : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        localPlayer->guild = "g1";
        // The player is 1001. Town 2 is an ally's through guild g1, towns 3 and 4 belong to other
        // players, town 5 is owned by 2002 but occupied by the player, and town 6 is a non-player
        // town.
        mapData({townJson(2, 10, 0, "4004", "QVWorldTownModel", R"(, "guild_id": "g1")"), townJson(3, 20, 0, "2002"),
                 townJson(4, 30, 0, "3003"), townJson(5, 40, 0, "2002", "QVWorldTownModel", R"(, "occupied_player_id": "1001")"),
                 townJson(6, 50, 0, "npc1", "QVWorldTownModel", R"(, "is_npc": true)")},
                {buildingJson(21, 12010, 10, 0, "4004", 2), buildingJson(22, 12003, 11, 0, "4004", 2),
                 buildingJson(31, 12005, 20, 0, "2002", 3), buildingJson(32, 12003, 21, 0, "2002", 3),
                 buildingJson(41, 12010, 30, 0, "3003", 4), buildingJson(51, 12010, 40, 0, "2002", 5),
                 buildingJson(61, 12006, 50, 0, "npc1", 6)});
        // Hexes of a territory other than the town's own hex carry their town.
        tile(11, 0)->setTown(QVTown::townForHexX(10, 0));
        tile(21, 0)->setTown(QVTown::townForHexX(20, 0));
        // An iron patch of level 2 in town 3's territory, with no building on it: the claimed
        // patch of the tests below.
        setTile(22, 0, 0, {QVResourceType::Iron, 2, false})->setTown(QVTown::townForHexX(20, 0));
    }
    std::shared_ptr<QVTileContextMenu> open(std::int32_t x, std::int32_t y) {
        auto menu = QVTileContextMenu::initWithTile(tile(x, y));
        menu->show();
        return menu;
    }
    static std::vector<std::string> buttons(const QVTileContextMenu& menu) {
        std::vector<std::string> names;
        for (const auto& b : menu.buttonGrid->buttons()) names.push_back(b->name());
        return names;
    }
};

TEST_F(TileMenu, EachRelationGetsItsButtonsInGridOrder) {
    struct Row {
        const char* what;
        std::int32_t x;
        bool whisper, hqAttack;
        std::vector<std::string> buttons;
        const char* action;  // the action button's title
        const char* panel;   // the capture panel's text when it shows
    };
    // Hex 20 appears twice to show the switches at work: with both on it gains the action and
    // message buttons. Whisper alone is not enough for a message, as the non-player town at 50 and
    // the claimed patch at 22 have none despite it.
    const std::vector<Row> rows = {
        {"an ally's command centre", 10, true, false, {"action", "message", "bookmark"}, "REINFORCE", nullptr},
        {"an ally's other building", 11, true, false, {"message", "bookmark"}, "ATTACK", nullptr},
        {"an enemy headquarters, HQ attack off", 20, false, false, {"bookmark"}, "ATTACK", nullptr},
        {"an enemy headquarters, HQ attack on", 20, true, true, {"action", "message", "bookmark"}, "ATTACK", nullptr},
        {"an enemy command centre", 30, false, false, {"capture", "action", "bookmark"}, "ATTACK", nullptr},
        {"a base the player occupies", 40, false, false, {"action", "bookmark"}, "REINFORCE", "YOU ARE OCCUPYING THIS BASE!"},
        {"a non-player town's building", 50, true, false, {"action", "bookmark"}, "ATTACK", nullptr},
        {"a claimed patch", 22, true, false, {"bookmark"}, "ATTACK", nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        properties(row.whisper, row.hqAttack);
        const auto menu = open(row.x, 0);
        EXPECT_EQ(buttons(*menu), row.buttons);
        // The title is checked on rows without an action button in the grid too; there it still
        // reads ATTACK, even for the ally's building at 11.
        EXPECT_EQ(menu->actionButton->title(), row.action);
        EXPECT_EQ(menu->buttonGrid->columns(), row.buttons.size());
        // Each button takes the bookmark button's width plus a gap of 10: with a width of 120,
        // three make 3 * 130 = 390.
        EXPECT_EQ(menu->buttonGrid->size().width, static_cast<double>(row.buttons.size()) * (menu->bookmarkButton->size().width + 10));
        EXPECT_EQ(!menu->captureExtensionPanel->isHidden(), row.panel != nullptr);
        // The close button stands clear of every button of the grid, and a tap on it reaches it.
        const auto close = menu->closeButton();
        ASSERT_TRUE(close);
        // Frames are read below, so the grid must have placed its buttons first.
        menu->buttonGrid->layoutIfNeeded();
        const auto c = close->frame();
        for (const auto& b : menu->buttonGrid->buttons()) {
            const auto f = b->frame();
            // A frame is relative to its own parent, so the origin is moved into the coordinates
            // of the close button's parent before the two rectangles are compared.
            const auto origin = b->superview()->convertPoint({f.x, f.y}, close->superview().get());
            // Two rectangles are apart as soon as one side clears the other; touching edges count
            // as apart.
            const bool apart = origin.x >= c.x + c.width || origin.x + f.width <= c.x || origin.y >= c.y + c.height || origin.y + f.height <= c.y;
            EXPECT_TRUE(apart) << b->name() << " lies under the close button";
        }
        // Clear edges do not rule out another view lying on top, so the centre is hit-tested as
        // well.
        EXPECT_EQ(menu->view()->hitTest({c.x + c.width / 2, c.y + c.height / 2}), close);
        if (row.panel) {
            EXPECT_EQ(menu->captureExtensionPanel->text(), row.panel);
        }
        EXPECT_TRUE(menu->isOpen());
    }
    EXPECT_EQ(manager->activeDialogs().size(), 1u) << "each menu closed the one before";

    // The patch's name and level; a building's own name on the left.
    const auto patch = open(22, 0);
    EXPECT_EQ(patch->rightInfoLabel->title(), "Iron Patch");
    EXPECT_EQ(patch->rightLevelLabel->title(), "Level 2");
    properties(false, false);
    const auto base = open(30, 0);
    EXPECT_EQ(base->leftInfoLabel->title(), "Outpost centre");
    EXPECT_EQ(base->buttonGrid->size().width, 390) << "three buttons: three bookmark widths plus 30";
    EXPECT_EQ(buttons(*base), (std::vector<std::string>{"capture", "action", "bookmark"}));
}

TEST_F(TileMenu, OrdersGoToTheTownSelectMenuWithTheirCodeAndHideWithoutDeselecting) {
    properties(false, false);
    ownTowns(1);
    struct Row {
        std::int32_t x;
        bool capture;
        QVAttackType code;
    };
    using K = QVAttackType;
    // Reinforcing an occupied base goes out with the Capture code, so hex 40 expects Capture from
    // the action button while 30 and 50 expect Attack.
    for (const Row& row : std::vector<Row>{{30, true, K::Capture}, {30, false, K::Attack}, {40, false, K::Capture}, {50, false, K::Attack}}) {
        SCOPED_TRACE(::testing::Message() << row.x << (row.capture ? " capture" : " action"));
        const auto menu = open(row.x, 0);
        row.capture ? menu->didTapCaptureButton() : menu->didTapActionButton();
        const auto& r = lastRequest();
        EXPECT_EQ(r.menuClass, "QVTownSelectMenu");
        EXPECT_EQ(r.initializer, "initWithAttackParameters:backDialog:");
        ASSERT_TRUE(r.attackParameters);
        EXPECT_EQ(r.attackParameters->attackType(), row.code);
        EXPECT_EQ(r.attackParameters->targetHexX(), row.x);
        EXPECT_EQ(r.backDialog.lock(), menu);
        // The menu closes but the hex stays selected: deselections is still 0 after all four
        // orders.
        EXPECT_FALSE(menu->isOpen());
    }
    EXPECT_EQ(recording->deselections, 0);
    EXPECT_GE(recording->previewHides, 4);
}

TEST_F(TileMenu, TheImmunityWarningInterruptsAndItsContinueResumesTheSameOrder) {
    properties(false, false);
    ownTowns(1, R"(, "delta_immune_until": 900)");
    ASSERT_TRUE(localPlayer->isImmune());
    const auto menu = open(40, 0);
    menu->didTapActionButton();
    ASSERT_EQ(lastRequest().menuClass, "QVBreakingImmunityDialog");
    EXPECT_EQ(lastRequest().delegate.lock(), menu);
    // The menu must stay open under the warning, because it is the delegate that Continue and
    // Cancel come back to.
    EXPECT_TRUE(menu->isOpen());
    // Continue restarts the order that was interrupted, so the menu has to remember which one it
    // was; here it is the action on an occupied base, hence Capture.
    menu->breakingImmunityDialogContinue();
    ASSERT_EQ(lastRequest().menuClass, "QVTownSelectMenu");
    EXPECT_EQ(lastRequest().attackParameters->attackType(), QVAttackType::Capture) << "the occupied base is still reinforced";

    const auto other = open(30, 0);
    other->didTapCaptureButton();
    EXPECT_TRUE(other->attemptingToCapture());
    other->breakingImmunityDialogCancel();
    EXPECT_FALSE(other->isOpen());
    EXPECT_EQ(recording->deselections, 0);
}

TEST_F(TileMenu, CapturingPastTheBaseRowsOrWithoutTheItemsTakesADialogFirst) {
    properties(false, false);
    // Three towns: no expansion row for a fourth. The dialog's Continue captures anyway.
    ownTowns(3);
    auto menu = open(30, 0);
    menu->didTapCaptureButton();
    ASSERT_EQ(lastRequest().menuClass, "QVBuildOutpostMaxBasesMenu");
    EXPECT_EQ(lastRequest().delegate.lock(), menu);
    EXPECT_TRUE(menu->isOpen()) << "the menu stays under the dialog";
    // The limit warns but does not block: Continue sends the capture with three towns already
    // owned.
    menu->maxBaseDialogContinue();
    EXPECT_EQ(lastRequest().menuClass, "QVTownSelectMenu");
    EXPECT_EQ(lastRequest().attackParameters->attackType(), QVAttackType::Capture);

    // Two towns: the third needs an item the player lacks.
    ownTowns(2);
    menu = open(30, 0);
    menu->didTapCaptureButton();
    EXPECT_EQ(lastRequest().menuClass, "QVCaptureBaseMenu");
    EXPECT_EQ(lastRequest().backDialog.lock(), menu);
    // An absent setting counts as on and is written as YES, so the switch-off case below has to
    // store NO explicitly.
    EXPECT_TRUE(platform::UserDefaults::standard().boolForKey("insufficient_capture_items_enabled")) << "stored on first use";
    // With the player's switch off, straight to the town select menu.
    platform::UserDefaults::standard().setBool("insufficient_capture_items_enabled", false);
    menu = open(30, 0);
    menu->didTapCaptureButton();
    EXPECT_EQ(lastRequest().menuClass, "QVTownSelectMenu");
}

TEST_F(TileMenu, OtherButtonsReachTheirMenusAndNothingIsEverAFormat) {
    properties(true, false);
    // A server name with placeholders in it is shown as it is.
    mapData({townJson(7, 60, 0, "5005", "QVWorldTownModel", R"(, "player_name": "%1$s %@ %d")")},
            {buildingJson(71, 12003, 60, 0, "5005", 7)});
    auto menu = open(60, 0);
    menu->didTapMessageButton();
    ASSERT_EQ(lastRequest().menuClass, "QVChatMenu");
    ASSERT_EQ(lastRequest().values.size(), 2u);
    EXPECT_EQ(lastRequest().values[0].intValue(), 2);
    // The name goes between /w and a trailing space unchanged. Used as a format, its %1$s, %@ and
    // %d would be replaced or would read arguments that were never passed.
    EXPECT_EQ(lastRequest().values[1].stringValue(), "/w %1$s %@ %d ");
    EXPECT_EQ(recording->deselections, 1);

    menu = open(30, 0);
    menu->didTapBookmarkButton();
    EXPECT_EQ(lastRequest().menuClass, "QVCreateBookmarkMenu");
    EXPECT_EQ(lastRequest().values[0].intValue(), 30);
    EXPECT_TRUE(menu->isOpen()) << "the bookmark leaves the menu open";

    menu->didTapViewIncomingButton();
    // The popup joins the manager's dialogs and is not a recorded request, so it is looked up at
    // the back of the list; the assertion keeps back() off an empty one.
    ASSERT_FALSE(manager->activeDialogs().empty());
    const auto popup = std::dynamic_pointer_cast<QVErrorPopup>(manager->activeDialogs().back());
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "NO_INCOMING_ARMIES");
}

// --- building placement ----------------------------------------------------------------------------

class Placement : public mapmenutest::MapMenuTest {};

// Patch and limit are separate grounds for refusal: 12003 goes on plain ground and iron but not on
// titanium, 12009 on titanium but on neither of the others, and 12002 is refused on plain ground
// because the player already owns the one allowed.
TEST_F(Placement, AHexAdmitsBuildingsByItsPatchAndTheOwnershipLimit) {
    // The laboratory may be owned once, and the player has one.
    apply(R"({"player_towns": [{"_explicitType": "QVPlayerTownModel", "town_id": 1, "player_id": "1001", "type": 2, "radius": 2}],
              "player_buildings": [{"_explicitType": "QVPlayerBuildingModel", "building_id": 5, "building_type": 12002, "hex_x": 1,
                                    "hex_y": 0, "town_id": 1, "player_id": "1001", "upgrade_rank": 1}]})",
          qvservicetype::kLoadGame);
    // Expects exactly one row per id and returns null for none, which the assertion in the loop
    // turns into a stop before the pointer is used.
    const auto def = [](std::int32_t id) {
        auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVBuildingStaticObject>("where id = " + std::to_string(id));
        EXPECT_EQ(rows.size(), 1u) << id;
        return rows.empty() ? nullptr : rows.front();
    };
    struct Row {
        std::int32_t building;
        QVTileResource hex;
        bool allowed;
    };
    const QVTileResource plain{}, iron{QVResourceType::Iron, 2, false}, titanium{QVResourceType::Titanium, 1, false};
    const std::vector<Row> rows = {
        {12001, plain, true},     {12003, plain, true},     {12009, plain, false},   {12002, plain, false},
        {12003, iron, true},      {12001, iron, false},     {12009, iron, false},    {12009, titanium, true},
        {12003, titanium, false}, {12002, iron, false},
    };
    for (const auto& row : rows) {
        const auto params = QV1BuildingStoreMenuParams::initWithTile(setTile(3, 3, 0, row.hex));
        const auto building = def(row.building);
        ASSERT_TRUE(building);
        EXPECT_EQ(params->buildingStoreShouldAllowBuilding(*building), row.allowed) << row.building << " on resource " << qvWire(row.hex.type);
        EXPECT_EQ(params->resource(), row.hex);
    }
    // A null tile is accepted and yields the default resource, the same value as the plain hex
    // above.
    EXPECT_EQ(QV1BuildingStoreMenuParams::initWithTile(nullptr)->resource(), QVTileResource{});
}

TEST_F(Placement, TheBuildMenuNamesThePatchAndHandsTheHexToTheStore) {
    auto menu = QVBuildContextMenu::initWithTile(setTile(4, 1, 0, {QVResourceType::Iron, 2, false}));
    menu->show();
    EXPECT_EQ(menu->leftInfoLabel->title(), "Iron Patch");
    EXPECT_EQ(menu->leftLevelLabel->title(), "Level 2");
    // The level follows the name: its offset is the name's offset plus the width of the name's
    // title plus 5, so a longer patch name pushes it right.
    EXPECT_FLOAT_EQ(menu->leftLevelLabel->location().offset.horizontal,
                    menu->leftInfoLabel->location().offset.horizontal + menu->leftInfoLabel->getTitleSize().width + 5);
    ASSERT_EQ(menu->buttonGrid->buttons().size(), 1u);
    // Fires the action through the button, so the wiring from button to menu is tested along with
    // the handler.
    menu->buttonGrid->buttons()[0]->sendActionToTarget();
    EXPECT_EQ(lastRequest().menuClass, "QVBuildingStoreMenu");
    const auto params = std::dynamic_pointer_cast<QV1BuildingStoreMenuParams>(lastRequest().storeParams);
    ASSERT_TRUE(params);
    EXPECT_EQ(params->tile(), tile(4, 1));
    // Going to the store ends the selection, unlike the attack orders: the menu closes and the hex
    // is deselected.
    EXPECT_FALSE(menu->isOpen());
    EXPECT_EQ(recording->deselections, 1);

    // A plain hex keeps the configured text.
    menu = QVBuildContextMenu::initWithTile(setTile(5, 1, 0));
    menu->show();
    EXPECT_EQ(menu->leftInfoLabel->title(), "OPEN GROUND");
}

// --- establishing outposts ---------------------------------------------------------------------------

class OutpostMenu : public mapmenutest::MapMenuTest {
protected:
    std::shared_ptr<QVEstablishOutpostMenu> open(std::int32_t x, std::int32_t y) {
        auto menu = QVEstablishOutpostMenu::initWithTile(setTile(x, y, 0));
        menu->show();
        return menu;
    }
    // Null when no dialog is open or the one at the back is of another class, so callers assert
    // before they read it.
    std::shared_ptr<QVErrorPopup> popup() const {
        return manager->activeDialogs().empty() ? nullptr : std::dynamic_pointer_cast<QVErrorPopup>(manager->activeDialogs().back());
    }
};

TEST_F(OutpostMenu, TheGridHasTheTeleportButtonOnlyWithTheSwitchAndTwoTowns) {
    struct Row {
        bool teleport;
        int towns;
        const char* grid;
        std::vector<std::string> buttons;
    };
    // Each condition alone leaves the teleport button out: two towns without the switch, and the
    // switch with one town.
    const std::vector<Row> rows = {
        {false, 2, "Establish Outpost Button Grid", {"buildOutpost", "viewEnemy", "bookmark"}},
        {true, 1, "Establish Outpost Button Grid", {"buildOutpost", "viewEnemy", "bookmark"}},
        {true, 2, "Establish Outpost Button Grid With Teleport", {"buildOutpost", "teleportOutpost", "viewEnemy", "bookmark"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.grid);
        properties(false, false, row.teleport);
        localPlayer->model()->numberOfTowns = row.towns;
        EXPECT_EQ(QVEstablishOutpostMenu::gridConfigurationName(), row.grid);
        const auto menu = open(30, 0);
        std::vector<std::string> names;
        for (const auto& b : menu->buttonGrid->buttons()) names.push_back(b->name());
        EXPECT_EQ(names, row.buttons);
    }
}

TEST_F(OutpostMenu, TeleportingChecksTheLevelAgainstTheHexAndTheLevelTable) {
    // Hex (30, 0) asks level 40; within 10 hexes of the centre 60, past the table's 50.
    struct Row {
        std::int32_t x, level;
        const char* error;  // null: the teleport select menu opens
    };
    // Level 40 is just enough and 39 is one short. At hex 2 the required 60 lies past the table's
    // 50, which wins over the player's level: level 1 is too low as well, yet gets the maximum
    // error.
    for (const Row& row : std::vector<Row>{{30, 40, nullptr}, {30, 39, "OUTPOST_TELEPORT_TOO_LOW_LEVEL"},
                                           {2, 50, "OUTPOST_TELEPORT_ABOVE_MAX_LEVEL"}, {2, 1, "OUTPOST_TELEPORT_ABOVE_MAX_LEVEL"}}) {
        SCOPED_TRACE(::testing::Message() << row.x << " at level " << row.level);
        localPlayer->model()->level = row.level;
        // Compared afterwards to see whether the tap made a request; lastRequest alone would still
        // show that of an earlier row.
        const std::size_t before = requestCount();
        const auto menu = open(row.x, 0);
        menu->didTapTeleportOutpostButton();
        if (!row.error) {
            ASSERT_EQ(requestCount(), before + 1);
            EXPECT_EQ(lastRequest().menuClass, "QVTeleportOutpostSelectMenu");
            EXPECT_EQ(lastRequest().backDialog.lock(), menu);
            continue;
        }
        EXPECT_EQ(requestCount(), before);
        ASSERT_TRUE(popup());
        EXPECT_EQ(popup()->errorString(), row.error);
        if (std::string(row.error) == "OUTPOST_TELEPORT_TOO_LOW_LEVEL") {
            ASSERT_TRUE(popup()->errorArgs());
            // The argument is the level the hex asks for, 40, not the player's 39.
            EXPECT_EQ(popup()->errorArgs()->at(0).intValue(), 40);
        } else {
            EXPECT_FALSE(popup()->errorArgs());
        }
    }
}

TEST_F(OutpostMenu, EstablishingOpensTheMenuTheNextBaseAllowsAndStaysOpen) {
    struct Row {
        int towns;
        const char* menu;  // null: no row for another base
    };
    // With one town the next base goes straight to the town select menu. With two, the menu for
    // the third base comes first. With three there is no row for a fourth, so a popup appears and
    // no request is made.
    for (const Row& row : std::vector<Row>{{1, "QVTownSelectMenu"}, {2, "QVBuildOutpostMenu"}, {3, nullptr}}) {
        SCOPED_TRACE(row.towns);
        ownTowns(row.towns);
        const std::size_t before = requestCount();
        const auto menu = open(-8, 30);
        menu->didTapBuildOutpostButton();
        if (!row.menu) {
            EXPECT_EQ(requestCount(), before);
            ASSERT_TRUE(popup());
            EXPECT_EQ(popup()->errorString(), "CAN_T_ESTABLISH_MORE_OUTPOSTS");
            continue;
        }
        ASSERT_EQ(requestCount(), before + 1);
        EXPECT_EQ(lastRequest().menuClass, row.menu);
        EXPECT_EQ(lastRequest().attackParameters->attackType(), QVAttackType::BuildOutpost);
        EXPECT_EQ(lastRequest().backDialog.lock(), menu);
        // Unlike an attack order, establishing leaves this menu open when the next one is
        // requested.
        EXPECT_TRUE(menu->isOpen());
    }
}

}  // namespace
