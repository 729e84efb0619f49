// Army orders after a real log-in against the development server, drawn headless with the bundle's
// layouts and generated pictures, every step a tap through the window's touch path: an enemy
// building's ATTACK, the bases nearest first, the home base, an amount dragged and typed, Send and
// the request the server gets, the army the reply brings; a preset from the archive and what Send
// writes back into it; the immunity warning and its countdown; the go-to dialog by class name.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/commerce/QVBoostItemMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDClasses.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVArmyOrderDialogs.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVCreateArmyMenu.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/model/QVArmyTemplates.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Keyboard.h"
#include "services/QVCommand.h"
#include "services/QVMetadataDelegate.h"

using namespace logintest;

namespace {

constexpr std::int32_t kRivalBuilding = 50002;  // the rival base's building at (6, 3)

// Fixture the five tests share. A test normally calls logIn(), then attack() or openTileMenu(),
// and checks the menu it gets back. The helpers return null when the expected menu is not on
// screen, so callers assert the result before using it. Taps, drags and keys are followed by
// settling or running the loop, because what they cause arrives later on the loop.
class ArmyMenusEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A fatal assertion inside a called helper returns only from that helper. Without this
        // check SetUp would carry on and register menus over a model that was never set up; the
        // same holds for the check after setUpWindow and for each HasFatalFailure after logIn().
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        qvRegisterHUDClasses();
        QVMapMenuOpener::reset();
        qvRegisterMapContextMenus();
        qvRegisterArmyMenuClasses();
        qvRegisterSpeedUpMenuClasses();
        qvRegisterBoostItemMenu();
        // Collects the class name of each menu the opener reports as unavailable. The tests expect
        // the list to stay empty, which shows that the orders lead to registered menus. The lambda
        // captures this fixture, so it must not be called once the fixture is gone.
        QVMapMenuOpener::setUnavailableMenuObserver([this](const QVMapMenuRequest& r) { unavailable.push_back(r.menuClass); });
        useGameErrorPopupsAndRecordSounds();
        QVArmyTemplates::resetForTesting();
        setUpWindow({"GameDialogs.json", "MapMenus.json", "ArmyMenus.json", "BuildingMenus.json", "CommanderBoosts.json", "HUD.json",
                     "WidgetsButtons.json", "WidgetsControls.json", "WidgetsText.json", "WidgetsScroll.json"});
        ASSERT_FALSE(HasFatalFailure());
    }
    // Runs even when SetUp stopped at a fatal failure. The presets flag is removed because one
    // test turns it on, while the attack test relies on it being unset and would otherwise meet
    // the preset menu first. The popup manager is reset from within the model's own teardown.
    void TearDown() override {
        platform::ui::Keyboard::shared().reset();
        tearDownWindow();
        QVMapMenuOpener::reset();
        QVArmyTemplates::resetForTesting();
        platform::UserDefaults::standard().removeObject("army_templates_enabled");
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    void logIn() {
        // The returned object is held in a local until the wait below has ended. The wait is on
        // the game object's own count of being told, so the model is filled before the rival's
        // records are laid over it.
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        // The rival's base as the map shows it, held by the test as the map's segments would.
        rivalTown = QVTown::updateTownFromModel(xkDecodeJsonValue(R"({"_explicitType": "QVWorldTownModel", "town_id": 501,
            "player_id": "2002", "player_name": "Rival", "hex_x": 5, "hex_y": 3, "type": 1, "radius": 1, "display_name": "Rival Base"})")
                                                    .as<std::shared_ptr<QVTownModel>>()
                                                    .value_or(nullptr));
        // The building stands one hex from its town's centre at (5, 3), inside the radius of 1.
        // Its town_id and player_id repeat those of the town record above, and the same ids come
        // back in the request that Send makes. A record that does not decode becomes null through
        // value_or and is caught by the assertion below.
        rivalBuilding = QVBuilding::updateBuildingFromModel(xkDecodeJsonValue(R"({"_explicitType": "QVWorldBuildingModel",
            "building_id": 50002, "building_type": 12003, "hex_x": 6, "hex_y": 3, "town_id": 501, "player_id": "2002",
            "upgrade_rank": 1})")
                                                            .as<std::shared_ptr<QVBuildingModel>>()
                                                            .value_or(nullptr));
        ASSERT_TRUE(rivalTown && rivalBuilding);
        // The tile is built by hand on the hex the building record names, then marked as loaded
        // and given both objects. It reads as a finished enemy tile when qvMenuForSelectedTile
        // chooses a menu for it.
        tile = QVTile::initWithHexX(6, 3, 0, {}, world.get());
        tile->setIsLoading(false);
        tile->setTown(rivalTown);
        tile->setBuilding(rivalBuilding);
        ASSERT_TRUE(tile->town() && tile->building());
    }
    // The rival building's menu, as the map opens it for the tapped hex.
    std::shared_ptr<QVTileContextMenu> openTileMenu() {
        // The choice is made by the same function for a tapped tile, and the opener then builds
        // the menu from the request. A choice of another kind, or a request the opener turns down,
        // gives null rather than a menu.
        const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
        if (choice.kind != QVMapMenuChoice::Kind::Menu || !QVMapMenuOpener::open(choice.request)) return nullptr;
        settle();
        return shown<QVTileContextMenu>();
    }
    // Returns null when the tap leads somewhere other than the town selection. An immune player
    // gets a warning first, which is why the immunity test taps the action button itself instead
    // of calling this.
    std::shared_ptr<QVTownSelectMenu> attack() {
        auto menu = openTileMenu();
        if (!menu || !menu->actionButton) return nullptr;
        tap(*menu->actionButton);
        settle();
        return shown<QVTownSelectMenu>();
    }
    std::shared_ptr<QVCreateArmyUnitCell> unitCell(QVCreateArmyMenu& menu, int line) {
        auto& grid = *menu.collectionView->collectionView();
        grid.layoutIfNeeded();
        return std::dynamic_pointer_cast<QVCreateArmyUnitCell>(grid.cellForItem({0, line + 1}));
    }
    // Sends one finger from start to end in window coordinates: down, four moves at each quarter
    // of the way, and up at the last point. A drag from x 100 to x 300 moves through 150, 200, 250
    // and 300, so the control sees steps and not a single jump.
    void drag(const View& from, double x0, double y0, double x1, double y1) {
        (void)from;
        auto touch = [&](platform::TouchPhase phase, double x, double y) {
            platform::Touch t;
            t.id = 12, t.phase = phase, t.x = x, t.y = y;
            window->handleTouchEvent({{t}, {t}, 0});
        };
        touch(platform::TouchPhase::Began, x0, y0);
        for (int i = 1; i <= 4; ++i) touch(platform::TouchPhase::Moved, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4);
        touch(platform::TouchPhase::Ended, x1, y1);
    }
    // Keys as the keyboard stand-in takes them from the window.
    void type(const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        // The event was zeroed above and the copy stops one byte short of the buffer, so the text
        // stays terminated. A string longer than the buffer would be cut without notice; the tests
        // type a few characters at most.
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        platform::ui::Keyboard::shared().handleEvent(e);
        game.env.loop->runUntilIdle();
    }
    void key(SDL_Keycode code) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = code;
        platform::ui::Keyboard::shared().handleEvent(e);
        game.env.loop->runUntilIdle();
    }
    // The ids of the armies in the field at this moment. The attack test takes them before Send
    // and then looks for an army whose id is not among them, which finds the new one whatever the
    // account already had marching.
    std::set<std::int32_t> armyIds() const {
        std::set<std::int32_t> ids;
        for (const auto& a : player->deployedArmies()) ids.insert(a->armyId());
        return ids;
    }

    // Must stay declared before the tile. The tile is given a bare pointer to this world, and
    // members are destroyed in reverse order, so the fixture lets go of the tile before the world.
    std::shared_ptr<QVWorld> world = QVWorld::create();
    std::shared_ptr<QVTile> tile;
    std::shared_ptr<QVTown> rivalTown;
    std::shared_ptr<QVBuilding> rivalBuilding;
    std::vector<std::string> unavailable;
};

TEST_F(ArmyMenusEndToEnd, AnAttackGoesFromTheTileMenuThroughTheNearestBaseToTheServerAndTheArmyJoinsTheModel) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    auto select = attack();
    ASSERT_TRUE(select) << "ATTACK opens the town selection";
    EXPECT_TRUE(unavailable.empty());
    EXPECT_EQ(select->infoLabel->title(), "SELECT BASE TO ATTACK FROM");
    const auto buttons = select->townButtons();
    ASSERT_EQ(buttons.size(), 2u);
    // Homebase at (0, 0) is 7 hexes off (6, 3), Outpost Alpha at (12, -7) 8.
    EXPECT_EQ(buttons[0]->nameLabel->title(), "Homebase");
    // The straight-line distance is cut to whole hexes, not rounded. From (0, 0) to (6, 3) it is
    // the root of 36 + 18 + 9 = 63, about 7.9, shown as 7; from the outpost the root of 76, about
    // 8.7, is shown as 8.
    EXPECT_EQ(buttons[0]->distanceLabel->title(), "DISTANCE: 7");
    EXPECT_EQ(buttons[1]->nameLabel->title(), "Outpost Alpha");
    EXPECT_EQ(buttons[1]->distanceLabel->title(), "DISTANCE: 8");
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *select->infoLabel, 0xFFFFFF)) << "the prompt in white";
    EXPECT_TRUE(drawsColour(pixels, *buttons[0]->distanceLabel, 0xFFDC00)) << "the distance in yellow";

    // The outpost holds no reserves: refused, the selection stays.
    tap(*buttons[1]);
    settle();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup);
    // Closed without its animation before the next tap. Taps go through the window like a
    // finger's, so a popup still on top could take the one meant for the other base.
    popup->hideWithAnimation(false);
    settle();
    EXPECT_TRUE(select->isOpen());

    tap(*buttons[0]);
    settle();
    auto menu = shown<QVCreateArmyMenu>();
    ASSERT_TRUE(menu) << "presets are off by default: straight to the composition";
    EXPECT_FALSE(select->isOpen()) << "the composition takes the selection's place";
    EXPECT_FALSE(platform::UserDefaults::standard().boolForKey("army_templates_enabled"));
    ASSERT_EQ(menu->cellsData().size(), 1u) << "the home base's riflemen; none of its snipers";
    auto cell = unitCell(*menu, 0);
    ASSERT_TRUE(cell && cell->unitAmountSlider && cell->unitAmountTextField);
    EXPECT_EQ(cell->name(), "QVCreateArmyUnitCell_rifleman");
    EXPECT_EQ(cell->itemQuantityLabel->title(), "x5");
    // Finding the text at position 0 tests only the start of the title. The number after the slash
    // is the army's cap, which comes from the account's data and is left open here.
    EXPECT_EQ(menu->numUnitsLabel->title().rfind("ARMY SIZE: 0 / ", 0), 0u) << menu->numUnitsLabel->title();
    EXPECT_EQ(menu->travelTimeLabel->title(), "TRAVEL TIME: ∞");

    // The slider dragged from its thumb to the far end: all five.
    const auto& inner = *cell->unitAmountSlider->slider();
    const platform::Rect thumb = inner.thumbRect();
    const auto from = inner.convertToWindow({thumb.x + thumb.width / 2, thumb.y + thumb.height / 2});
    // Aims 40 points past the slider's right end, so the value has to hold at its maximum of five.
    // Both points are taken in the slider's own coordinates and turned into the window's, since
    // the drag is delivered there.
    const auto to = inner.convertToWindow({inner.bounds().width + 40, thumb.y + thumb.height / 2});
    drag(inner, from.x, from.y, to.x, to.y);
    EXPECT_EQ(menu->cellsData()[0]->currentAmount(), 5);
    EXPECT_EQ(cell->unitAmountTextField->text(), "5");
    EXPECT_EQ(menu->numberOfUnits, 5);
    // An edit raises this flag even though no preset was chosen. After Send the test checks that
    // the archive is still empty, so the flag alone must not be enough to write a slot.
    EXPECT_TRUE(menu->saveTemplate);
    EXPECT_EQ(menu->travelTimeLabel->title().rfind("TRAVEL TIME: ", 0), 0u);
    EXPECT_NE(menu->travelTimeLabel->title(), "TRAVEL TIME: ∞") << "riflemen march at the world's travel speed";

    // A cleared field waits for the end of the edit; 2 typed, then a tap elsewhere on the menu ends it.
    tap(*cell->unitAmountTextField);
    // Kept in a local because it is checked twice: it must sit in the keyboard's panel while the
    // field is edited, and have no parent view once the edit ends.
    const auto toolbar = cell->unitAmountTextField->keyboardToolbar();
    ASSERT_TRUE(toolbar && toolbar->superview() == platform::ui::Keyboard::shared().panel()) << "the number pad's Done bar";
    EXPECT_EQ(toolbar->bounds().width, 480) << "as the layout sizes it";
    // Removes the only digit and leaves the field empty. The amount stays at 5, because an empty
    // field counts as 0 only when the edit ends; a digit that makes a number above 0 takes effect
    // at once, as the 2 does.
    key(SDLK_BACKSPACE);
    EXPECT_EQ(menu->cellsData()[0]->currentAmount(), 5);
    type("2");
    EXPECT_EQ(menu->cellsData()[0]->currentAmount(), 2);
    settle();
    tap(*menu->numUnitsLabel);
    EXPECT_FALSE(cell->unitAmountTextField->textField()->isFirstResponder());
    EXPECT_FALSE(toolbar->superview());
    EXPECT_EQ(menu->numberOfUnits, 2);

    // Then 3 typed into the field.
    tap(*cell->unitAmountTextField);
    ASSERT_TRUE(cell->unitAmountTextField->textField()->isFirstResponder());
    key(SDLK_BACKSPACE);
    type("3");
    key(SDLK_RETURN);
    EXPECT_EQ(menu->cellsData()[0]->currentAmount(), 3);
    EXPECT_EQ(menu->numberOfUnits, 3);
    settle();
    pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *cell->unitAmountTextField, 0xDFA812)) << "the amount in yellow";

    // Empties the server's list of requests, so that the one body awaited below can only be from
    // this Send and not from the log-in or the screens before it.
    control("DELETE", "requests");
    const auto before = armyIds();
    tap(*menu->sendButton);
    const auto bodies = waitForBodies(1, "json_gateway", "send_army_to_attack");
    ASSERT_EQ(bodies.size(), 1u);
    // The whole parameter list is pinned, order included: the home base's id 1, the three riflemen
    // last typed, then the rival player, town and building exactly as logIn() laid them out. The
    // earlier amounts of 5 and 2 must leave no trace.
    EXPECT_NE(bodies[0].find(R"("params":[1,[{"unit_id":1,"amount":3}],"2002",501,50002,null,0])"), std::string::npos) << bodies[0];
    ASSERT_TRUE(runUntil([&] { return !menu->isOpen(); }));
    EXPECT_EQ(gameObject->tilesDeselected, 1);
    EXPECT_GE(gameObject->townPreviewsHidden, 1);
    std::shared_ptr<QVArmyCommon> army;
    // The menu closing does not by itself show that the army has reached the model, so this waits
    // on the model separately. The condition stores the new army as it finds it, and the checks
    // below use that one.
    ASSERT_TRUE(runUntil([&] {
        for (const auto& a : player->deployedArmies())
            if (!before.count(a->armyId())) army = a;
        return army != nullptr;
    })) << "the reply's army is the player's";
    EXPECT_EQ(army->townId(), 1);
    EXPECT_TRUE(QVArmyTemplates::getArmyTemplates().value_or(QVArmyTemplates::Templates{}).empty()) << "no preset, nothing saved";

    // Its speed-up, as the army's own menu will open it, offers the march item.
    auto speedup = QVSpeedUpMenu::initWithParams(QVArmySpeedUpParams::initWithArmy(army));
    speedup->show();
    settle();
    std::vector<std::string> names;
    for (const auto& slot : speedup->slots())
        if (slot->itemStaticObject) names.push_back(slot->itemStaticObject->nonlocalizedName());
    EXPECT_NE(std::find(names.begin(), names.end(), "speedup_march"), names.end());
}

TEST_F(ArmyMenusEndToEnd, TheHomeCommandersAreListedAndOneWithoutEnergyAsksForEnergyItemsInstead) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    auto select = attack();
    ASSERT_TRUE(select);
    tap(*select->townButtons()[0]);
    settle();
    auto menu = shown<QVCreateArmyMenu>();
    ASSERT_TRUE(menu);
    auto& grid = *menu->collectionView->collectionView();
    grid.layoutIfNeeded();
    // The add-commander cell comes first in the grid, ahead of the unit lines. It is there before
    // a commander has been chosen, and its button is the way into the list.
    auto add = std::dynamic_pointer_cast<QVCreateArmyAddCommanderCell>(grid.cellForItem({0, 0}));
    ASSERT_TRUE(add && add->addCommanderLabel && add->addCommanderButton);
    EXPECT_EQ(add->addCommanderLabel->title(), "ADD COMMANDER") << "an attack needs its commander";
    EXPECT_TRUE(drawsColour(draw(), *add->addCommanderLabel, 0xFFFFFF));

    tap(*add->addCommanderButton);
    settle();
    auto list = shown<QVCreateArmyCommanderMenu>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->sortedCommanders().size(), 5u) << "the home base's five commanders; not the one marching";
    auto& rows = *list->collectionView->collectionView();
    // The home base has two of each of these names: the one with or without energy left.
    auto row = [&](const std::string& name, bool withEnergy) -> std::shared_ptr<QVCreateArmySelectCommanderCell> {
        rows.layoutIfNeeded();
        // Goes through the rows until name and energy both match, since a name alone fits two
        // commanders. Each cell is tested for null before it is read, and no match gives null,
        // which the assertion after the lookups catches.
        for (std::size_t i = 0; i < list->sortedCommanders().size(); ++i)
            if (auto c = std::dynamic_pointer_cast<QVCreateArmySelectCommanderCell>(rows.cellForItem({0, static_cast<int>(i)}));
                c && c->name() == name && c->commander && (c->commander->energy() > 0) == withEnergy)
                return c;
        return nullptr;
    };
    auto spent = row("Captain Vale", false), fresh = row("Sergeant Cole", true);
    ASSERT_TRUE(spent && fresh);

    tap(*spent);
    settle();
    EXPECT_TRUE(unavailable.empty());
    auto boosts = shown<QVBoostItemMenu>();
    ASSERT_TRUE(boosts && boosts->collectionView && boosts->progressBar) << "no energy left: the energy items";
    EXPECT_TRUE(list->isOpen()) << "the list stays for another choice";
    // Tapping a commander with no energy must not select him. The offer opens over the list, which
    // stays open, and the composition behind it is unchanged.
    EXPECT_FALSE(menu->selectedCommander());
    EXPECT_EQ(boosts->title(), "OUT OF ENERGY");
    EXPECT_EQ(boosts->progressBar->text(), "0/" + std::to_string(spent->commander->maxEnergy()));
    EXPECT_FALSE(boosts->energyIcon->isHidden());
    EXPECT_TRUE(boosts->chevron->isHidden() && boosts->starIcon->isHidden());
    auto& lines = *boosts->collectionView->collectionView();
    lines.layoutIfNeeded();
    auto ration = std::dynamic_pointer_cast<QVBoostItemCell>(lines.cellForItem({0, 0}));
    ASSERT_TRUE(ration && ration->itemStaticObject());
    EXPECT_EQ(ration->name(), "energy_drink");
    EXPECT_EQ(ration->boostDescriptionLabel->title(), "+50% Energy");
    EXPECT_EQ(ration->goldCostLabel->title(), "10") << "none held: the price";
    EXPECT_TRUE(ration->qtyLabel->isHidden());
    EXPECT_TRUE(drawsColour(draw(), *ration->goldCostLabel, 0xFFDC00));

    // Two taps before the answer use one ration; the answer brings the energy, the sound and the gold spent.
    std::vector<std::int64_t> floated;
    auto token = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener(
        [&floated](const std::shared_ptr<QVEvent>& e) {
            if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e))
                for (const auto& entry : f->entries()) floated.push_back(entry.find("value") ? entry.find("value")->intValue() : -1);
        },
        token, QVMsgAddHUDFloatingOverlayEvent::kType);
    control("DELETE", "requests");
    // The server holds back one consume_item reply, so the second tap lands while the first use is
    // still unanswered. Were the answer free to come at once, two taps could rightly make two
    // requests and the check for one would prove nothing.
    control("POST", "faults", R"({"command": "commanders.commanders.consume_item", "kind": "hold_reply", "count": 1})");
    tap(*ration);
    tap(*ration);
    // Once the server reports one held reply, the request has reached it and the menu must still
    // be waiting. Only then is the reply released, and the energy, sound and gold are checked
    // after the wait is over.
    ASSERT_TRUE(runUntil([&] { return control("GET", "held")["held"].intValue() == 1; }));
    EXPECT_TRUE(boosts->isWaitingForAnswer());
    control("POST", "release");
    ASSERT_TRUE(runUntil([&] { return !boosts->isWaitingForAnswer(); }));
    const auto uses = bodiesWith("json_gateway", R"("method":"consume_item")");
    ASSERT_EQ(uses.size(), 1u) << "one request for two taps";
    EXPECT_NE(uses[0].find(R"("params":[9,110])"), std::string::npos) << uses[0];
    EXPECT_EQ(spent->commander->energy(), 60);
    EXPECT_EQ(boosts->progressBar->text(), "60/" + std::to_string(spent->commander->maxEnergy()));
    EXPECT_EQ(sounds->count("commander_upgrade_success.aifc"), 1);
    // The 10 is the price the cell showed before the taps. One entry, not two, also confirms that
    // the second tap charged nothing.
    EXPECT_EQ(floated, (std::vector<std::int64_t>{10})) << "the ration was bought: its gold floats";
    boosts->hide();
    settle();

    tap(*fresh);
    settle();
    EXPECT_FALSE(list->isOpen());
    ASSERT_TRUE(menu->selectedCommander());
    EXPECT_EQ(menu->selectedCommander()->name(), "Sergeant Cole");
    EXPECT_TRUE(unavailable.empty());
}

TEST_F(ArmyMenusEndToEnd, APresetFromTheArchiveIsSentAndItsChangeWrittenBack) {
    // The archive as an earlier run left it: slot 1 asks nine riflemen of a town that has five.
    QVArmyTemplates::saveArmyAsTemplate({QVUnit::initWithUnitId(1, 9)}, "Raid", 1);
    // Drops the templates held in memory, so the menu can only get slot 1 by reading the archive.
    // Without it the test would pass even if the file were never read.
    QVArmyTemplates::resetForTesting();
    platform::UserDefaults::standard().setBool("army_templates_enabled", true);
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    auto select = attack();
    ASSERT_TRUE(select);
    tap(*select->townButtons()[0]);
    settle();
    auto presets = shown<QVArmySelectMenu>();
    ASSERT_TRUE(presets);
    const auto& grid = presets->buttonGrid->buttons();
    ASSERT_EQ(grid.size(), 11u);
    EXPECT_TRUE(std::dynamic_pointer_cast<QVArmyCreateNewButton>(grid[0]));
    // Button 0 makes a new army, so slot n is button n + 1: slot 1 is button 2, and the unused
    // slot 2 is button 3. Titles count from one, which is why slot 2 reads #3.
    auto raid = std::dynamic_pointer_cast<QVArmySelectButton>(grid[2]);
    auto empty = std::dynamic_pointer_cast<QVArmySelectButton>(grid[3]);
    ASSERT_TRUE(raid && empty);
    presets->view()->layoutIfNeeded();
    draw();
    EXPECT_EQ(raid->nameLabel->title(), "Raid");
    EXPECT_EQ(empty->nameLabel->title(), "Army Template #3");
    EXPECT_EQ(empty->travelTimeLabel->title(), "∞");

    // Brings the list to its top, where the raid button can be hit at its place in the window.
    presets->scrollView->setContentOffset({0, 0});
    tap(*raid);
    settle();
    auto menu = shown<QVCreateArmyMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->templateIndex, 1);
    auto cell = unitCell(*menu, 0);
    ASSERT_TRUE(cell);
    // The field keeps showing what the preset asks, nine, while the label beside it tells how many
    // there are. The wish and the stock are held apart until the player edits the amount.
    EXPECT_EQ(cell->unitAmountTextField->text(), "9");
    EXPECT_EQ(cell->unitNotEnoughLabel->title(), "ONLY 5");
    settle();
    EXPECT_TRUE(drawsColour(draw(), *cell->unitAmountTextField, 0xE82A2A)) << "a shortfall in red";

    // Beginning the edit settles the shortfall to the five there are. Nine or five, the text is
    // one digit, so a single backspace empties the field before the 4 is typed.
    tap(*cell->unitAmountTextField);
    key(SDLK_BACKSPACE);
    type("4");
    key(SDLK_RETURN);
    control("DELETE", "requests");
    tap(*menu->sendButton);
    const auto bodies = waitForBodies(1, "json_gateway", "send_army_to_attack");
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_NE(bodies[0].find(R"("params":[1,[{"unit_id":1,"amount":4}],"2002",501,50002,null,0])"), std::string::npos) << bodies[0];
    QVArmyTemplates::resetForTesting();
    QVArmyTemplates::loadArmyTemplates();
    const auto saved = QVArmyTemplates::getArmyTemplates().value_or(QVArmyTemplates::Templates{});
    ASSERT_TRUE(saved.count(1));
    // The slot is rewritten under its standard name, so "Raid" is gone: slot 1 becomes #2. The
    // templates were reset and loaded again just above, so this reads the archive and not what the
    // menu left in memory.
    EXPECT_EQ(saved.at(1)->name, "Army Template #2");
    ASSERT_EQ(saved.at(1)->units.size(), 1u);
    EXPECT_EQ(saved.at(1)->units[0]->amount, 4);
}

TEST_F(ArmyMenusEndToEnd, AnImmunePlayerIsWarnedWithTheTimeLeftAndContinuesToTheTownSelection) {
    logIn();
    ASSERT_FALSE(HasFatalFailure());
    // The countdowns run on the test's clock, stepped below.
    platform::ScopedClock stepped(game.env.clock);
    // The home base immune for two more hours, as a sync would say.
    QVTown::notifyDataDownloaded(xkDecodeJsonValue(R"({"player_towns": [{"_explicitType": "QVPlayerTownModel", "town_id": 1,
        "player_id": "1001", "player_name": "Commander", "type": 2, "radius": 2, "hex_x": 0, "hex_y": 0, "display_name": "Homebase",
        "delta_immune_until": 7200}]})"),
                                 qvservicetype::kOrdinary);
    ASSERT_TRUE(player->isImmune());
    // Opens the tile menu and taps by itself, because here the tap should bring the warning and
    // not the town selection.
    auto menu = openTileMenu();
    ASSERT_TRUE(menu);
    tap(*menu->actionButton);
    settle();
    auto warning = shown<QVBreakingImmunityDialog>();
    ASSERT_TRUE(warning);
    EXPECT_FALSE(shown<QVTownSelectMenu>());
    EXPECT_EQ(warning->messageLabel->title(), "Doing this will break your immunity!");
    draw();
    EXPECT_EQ(warning->countdownLabel->title(), "Time Left: 2 h 0 min");
    // The clock steps on; the next frame shows the shorter time.
    game.env.clock->advance(1800);
    auto pixels = draw();
    EXPECT_EQ(warning->countdownLabel->title(), "Time Left: 1 h 30 min");
    EXPECT_TRUE(drawsColour(pixels, *warning->countdownLabel, 0xFFDC00));

    std::shared_ptr<XKButton> carryOn;
    for (const auto& v : warning->view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && b->name() == "continue") carryOn = b;
    ASSERT_TRUE(carryOn);
    tap(*carryOn);
    settle();
    EXPECT_FALSE(warning->isOpen());
    EXPECT_TRUE(shown<QVTownSelectMenu>()) << "Continue sends the order on";
}

TEST_F(ArmyMenusEndToEnd, TheGoToDialogMadeByNameMovesTheCameraToTheTypedHex) {
    auto camera = QVCamera::initWithScreenWidth(480, 320);
    gameObject->useCamera(camera);
    // Made through the class registry, as the map does with a name from a request, so this also
    // checks that the name is registered and yields the right type. No log-in is needed; the
    // camera is handed to the game object beforehand.
    auto dialog = std::dynamic_pointer_cast<QVGotoLocationMenu>(qvMakeMenuNamed("QVGotoLocationMenu"));
    ASSERT_TRUE(dialog);
    dialog->show();
    settle();
    ASSERT_TRUE(dialog->textFieldX && dialog->textFieldY);
    EXPECT_EQ(dialog->textFieldX->text(), "0");
    tap(*dialog->textFieldX);
    ASSERT_TRUE(dialog->textFieldX->textField()->isFirstResponder());
    EXPECT_EQ(dialog->textFieldX->text(), "") << "a 0 goes as editing begins";
    type("-12");
    // Tapping the second field ends the edit of the first, so -12 is settled before 7 is typed.
    // Return then ends the second edit, and only after that is the button tapped.
    tap(*dialog->textFieldY);
    type("7");
    key(SDLK_RETURN);
    std::shared_ptr<XKButton> go;
    for (const auto& v : dialog->view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && b->name() == "go") go = b;
    ASSERT_TRUE(go);
    tap(*go);
    settle();
    EXPECT_TRUE(logged("GOTO LOCATION : -12  7 "));
    // Player-facing (-12, 7) is the axial hex (-15, 7).
    EXPECT_FLOAT_EQ(camera->position().x, -15 + 0.5f * 7);
    EXPECT_FLOAT_EQ(camera->position().y, static_cast<float>(0.8660254037844386 * 7));
    EXPECT_FALSE(dialog->isOpen());
}

}  // namespace
