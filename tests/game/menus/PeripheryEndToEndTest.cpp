// The town periphery after a real log-in against the development server, drawn headless with the
// bundle's layouts: an empty hex of the home town leads through the build menu to the store and a
// building's purchase, whose construction is sent, floated and put in the model. Taps go through
// the window's touch path; waits are on recorded requests and states.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDPanels.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStoreMenu.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVBoostMenus.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVProfileMenu.h"
#include "game/menus/QVPeripheryMenus.h"
#include "game/menus/QVResourceInfoMenu.h"
#include "game/social/QVBookmarkMenus.h"
#include "game/social/QVBookmarks.h"
#include "game/social/QVFriendInvite.h"
#include "game/social/QVGuildGifts.h"
#include "game/commands/QVPlayerSyncCommand.h"
#include "game/ui/QVTextField.h"
#include "game/map/QVCamera.h"
#include "game/hud/QVBaseHUD.h"
#include "platform/Paths.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVActiveBuff.h"
#include "game/records/QVItem.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

// Drives the town periphery's menus through a logged-in session, checking what is drawn, what is
// sent to the gateway and what ends up in the model. SetUp builds the model, registers the menus,
// opens the window and logs in; only then does it listen for floating overlays, so the counts
// start at zero for the test body. Tests queue a reply before the tap that needs it, tap, let the
// window settle, then wait on a recorded request or a state. Much of the state is static
// (bookmarks, menu opener, popup manager), so TearDown has to clear it before the next test.
class PeripheryEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        // A fatal assertion inside a helper returns only from that helper, so SetUp has to ask for
        // the failure itself before it goes on with a half-built model.
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        // The opener's state is static and may come from an earlier test, so it is cleared before
        // the registrations and the observer are put in.
        QVMapMenuOpener::reset();
        qvRegisterMapContextMenus();
        qvRegisterBuildingMenus();
        qvRegisterTownMenus();
        qvRegisterPeripheryMenus();
        qvRegisterBookmarkMenus();
        qvRegisterMenuClasses();
        qvRegisterGuildGiftMenus();
        qvRegisterFriendInviteMenus();
        QVBookmarks::resetForTesting();
        // The observer writes into this fixture, so it must not be called once the fixture is
        // gone. TearDown resets the opener for that reason among others.
        QVMapMenuOpener::setUnavailableMenuObserver([this](const QVMapMenuRequest& r) { unavailable.push_back(r.menuClass); });
        useGameErrorPopupsAndRecordSounds();
        // As the game object names the resources at its start.
        for (const auto& [name, shown, type] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
                 {"iron", "Iron", 1}, {"oil", "Oil", 2}, {"titanium", "Titanium", 3}, {"uranium", "Uranium", 4}, {"money", "Money", 5}, {"gold", "Gold", 7}})
            QVResourceTypes::registerResourceName(name, shown, qvResourceTypeFromWire(type));
        setUpWindow({"GameDialogs.json", "MapMenus.json", "BuildingMenus.json", "TownMenus.json", "UnitMenus.json", "Periphery.json", "HUD.json",
                     "Menus.json", "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        // The log-in is kept in a local while the loop runs. The game object's count rising above
        // zero is the sign that the log-in has been reported and the tests may start.
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        // Added after the log-in on purpose: overlays floated earlier are not collected, so a test
        // can compare the size of the list with its own actions.
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
    }
    // Runs even when SetUp stopped at a fatal failure, so each step here has to cope with a partly
    // built fixture. The popup manager's reset is passed to the model's tear-down as a callback
    // rather than called here.
    void TearDown() override {
        QVBookmarks::resetForTesting();
        tearDownWindow();
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // As the map does for a tapped hex inside a town.
    void openMenuAt(std::int32_t x, std::int32_t y, const std::shared_ptr<QVTown>& town, QVTileResource resource = {}) {
        tile = QVTile::initWithHexX(x, y, 0, resource, world.get());
        // No map load finishes this tile, so its loading mark is taken off by hand before the menu
        // is chosen.
        tile->setIsLoading(false);
        tile->setTown(town);
        // The building is looked up in the model by the same coordinates, so a hex counts as empty
        // only if the model has nothing there.
        tile->setBuilding(QVBuilding::buildingForHexX(x, y));
        const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
        ASSERT_EQ(choice.kind, QVMapMenuChoice::Kind::Menu);
        ASSERT_TRUE(QVMapMenuOpener::open(choice.request));
        settle();
    }
    // The edit list's row of (6, -3), scrolled into sight.
    std::shared_ptr<QVEditBookmarkCell> hillCell(QVEditBookmarksMenu& edit) {
        const auto& list = edit.bookmarks();
        for (int row = 0; row < static_cast<int>(list.size()); ++row) {
            // Keys are the hex's x and y joined by an underscore, signs kept: (6, -3) gives
            // "6_-3".
            if (list[static_cast<std::size_t>(row)]->key() != "6_-3") continue;
            // Cells are to be had for rows in sight, so the scroll and the settling come before
            // the cell is asked for.
            edit.tableView->scrollToRow({0, row}, platform::ui::ScrollPosition::None, false);
            settle();
            return std::dynamic_pointer_cast<QVEditBookmarkCell>(edit.tableView->cellForRow({0, row}));
        }
        return nullptr;
    }
    // Serves any gateway method, not just bookmarks: the boosts test passes grant_buff and
    // consume_item. The count n is the total since the test began, so the second add_bookmark is
    // awaited with 2 and read at index 1.
    std::vector<std::string> bookmarkCalls(std::size_t n, const std::string& method) {
        return waitForBodies(n, "json_gateway", "\"method\":\"" + method + "\"");
    }
    // Null when no button of the grid bears the name.
    static std::shared_ptr<XKButton> gridButton(const XKButtonGridView& grid, const std::string& name) {
        for (const auto& b : grid.buttons())
            if (b->name() == name) return b;
        return nullptr;
    }
    // Looks through the visible cells only, so a cell scrolled out of sight is not found and gives
    // null, as does a cell of the right name but another class.
    template <class C>
    static std::shared_ptr<C> cellNamed(const QVCollectionView& grid, const std::string& name) {
        for (const auto& c : grid.collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<C>(c); cell && cell->name() == name) return cell;
        return nullptr;
    }
    // Tiles receive this as a raw pointer. Declared before the tile, it is destroyed after it.
    std::shared_ptr<QVWorld> world = QVWorld::create();
    // Held by the fixture so that the tile outlives openMenuAt while its menu is open.
    std::shared_ptr<QVTile> tile;
    // Class names of menus the opener was asked for but could not provide; empty means the whole
    // path was registered.
    std::vector<std::string> unavailable;
    // Identifies the overlay listener in its registration.
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    // Overlays floated since the log-in, in order of arrival.
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

// Follows one purchase from the tapped hex to the finished model entry. The reply is queued first
// because the request leaves as soon as the purchase menu's button is tapped.
TEST_F(PeripheryEndToEnd, AnEmptyHexOfTheHomeTownBuildsAWarehouseFromTheStore) {
    // The warehouse the server puts on the tapped hex.
    giveReply("buildings.buildings", "construct_building",
              R"({"player_building": {"_explicitType": "QVPlayerBuildingModel", "building_id": 12050, "building_type": 12004, "town_id": 1,
                  "hex_x": 2, "hex_y": 0, "player_id": "1001", "state": "constructing", "upgrade_rank": 1}})");
    // The hex (2, 0) belongs to the town found at (0, 0) and has no building of its own, which is
    // what makes the build menu the choice.
    openMenuAt(2, 0, QVTown::townForHexX(0, 0));
    auto build = shown<QVBuildContextMenu>();
    ASSERT_TRUE(build && build->buttonGrid);
    auto buildButton = gridButton(*build->buttonGrid, "build");
    ASSERT_TRUE(buildButton);
    tap(*buildButton);
    settle();
    auto store = shown<QVBuildingStoreMenu>();
    ASSERT_TRUE(store && store->collectionView);
    // The store takes the build menu's place, whereas the bookmark dialog in the next test opens
    // over its info menu and leaves it open.
    EXPECT_FALSE(build->isOpen());
    EXPECT_TRUE(unavailable.empty());

    // The only laboratory the player may own stands already: greyed, and a tap does nothing.
    auto lab = cellNamed<QVBuildingStoreCell>(*store->collectionView, "QVBuildingStoreCell_laboratory");
    ASSERT_TRUE(lab);
    EXPECT_FALSE(lab->enabled());
    ASSERT_TRUE(lab->disabledMaskImageView());
    EXPECT_FALSE(lab->disabledMaskImageView()->isHidden());
    // The tap goes through the window like any other, so this checks that the disabled cell itself
    // swallows it.
    tap(*lab);
    settle();
    EXPECT_FALSE(shown<QVBuildingPurchaseMenu>());

    auto warehouse = cellNamed<QVBuildingStoreCell>(*store->collectionView, "QVBuildingStoreCell_warehouse");
    ASSERT_TRUE(warehouse);
    EXPECT_TRUE(warehouse->enabled());
    tap(*warehouse);
    settle();
    auto purchase = shown<QVBuildingPurchaseMenu>();
    ASSERT_TRUE(purchase && purchase->buildButton);
    EXPECT_EQ(purchase->buildingStaticObject->buildingType, 12004);
    tap(*purchase->buildButton);
    const auto sent = waitForBodies(1, "json_gateway", "\"method\":\"construct_building\"");
    ASSERT_EQ(sent.size(), 1u);
    // The parameters are the building type, then the hex's x and y.
    EXPECT_NE(sent[0].find(R"("params":[12004,2,0])"), std::string::npos) << sent[0];
    // Both menus close as the purchase goes through; the float, the sound and the model are looked
    // at only after that.
    ASSERT_TRUE(runUntil([&] { return !store->isOpen() && !purchase->isOpen(); }));
    settle();
    ASSERT_EQ(floated.size(), 1u) << "the costs rise over the purchase menu";
    EXPECT_FALSE(floated[0]->entries().empty());
    EXPECT_EQ(sounds->count("construct_building.aifc"), 1);
    // Looked up afresh by hex: type 12004 at (2, 0) can be found here only if the construction
    // reached the model.
    const auto built = QVBuilding::buildingForHexX(2, 0);
    ASSERT_TRUE(built) << "the building is in the model";
    EXPECT_EQ(built->buildingType(), 12004);
}

// One long story over shared state: the bookmarks, the archive file and the recorded requests
// carry on from step to step, so the request counts add up and the order of the steps matters.
TEST_F(PeripheryEndToEnd, APatchIsBookmarkedListedVisitedRenamedAndDeletedAndTheOldArchiveGoesUpOnce) {
    // Given to the game object so that visiting a bookmark has a camera to move, which is checked
    // further down.
    auto camera = QVCamera::initWithScreenWidth(480, 320);
    gameObject->useCamera(camera);
    // What the old client left: one hex the server knows (6, -3) and one it does not.
    {
        // The archive is a dictionary under "bookmarks", keyed like the live bookmarks by "x_y".
        platform::Dictionary all{{"6_-3", Value(std::static_pointer_cast<platform::Object>(QVBookmark::savedWithHexX(6, -3, "Iron hill")))},
                                 {"1_5", Value(std::static_pointer_cast<platform::Object>(QVBookmark::savedWithHexX(1, 5, "Old camp")))}};
        const auto data = platform::KeyedArchiver::archivedDataWithRootObject(Value(platform::Dictionary{{"bookmarks", Value(std::move(all))}}));
        // The folder may not exist yet in a fresh run, so it is made before the file is written.
        ASSERT_TRUE(data && platform::Paths::ensureDir(QVBookmarks::pathForBookmarksFile().parent_path()));
        ASSERT_TRUE(platform::writeFileAtomically(QVBookmarks::pathForBookmarksFile(), *data));
    }
    // Two, not three: the archive's (1, 5) is not among the live bookmarks yet.
    ASSERT_EQ(QVBookmarks::bookmarks().size(), 2u) << "the log-in's named and unnamed bookmarks";
    // A bookmark without a name is shown by coordinates whose x is shifted by half of y: (-4, 2)
    // reads "(-3,2)", as -4 + 1 = -3. The patch at (5, 3) below fits the same rule, with the half
    // rounded down: 5 + 1 = 6 gives "(6,3)".
    EXPECT_EQ(QVBookmarks::bookmarks().at("-4_2")->name, "(-3,2)");

    // An iron patch: its info menu, then the bookmark dialog over it, saved as offered.
    openMenuAt(5, 3, nullptr, {QVResourceType::Iron, 2, false});
    auto info = shown<QVResourceInfoMenu>();
    ASSERT_TRUE(info && info->buttonGrid);
    EXPECT_EQ(info->resourceInfoLabel->title(), "Iron Patch");
    tap(*gridButton(*info->buttonGrid, "bookmark"));
    settle();
    auto create = shown<QVCreateBookmarkMenu>();
    ASSERT_TRUE(create && create->setButton);
    EXPECT_TRUE(info->isOpen());
    giveReply("profile.profile", "add_bookmark",
              R"x({"player_bookmarks": [{"_explicitType": "QVBookmark", "hex_x": 6, "hex_y": -3, "name": "Iron hill"},
                  {"_explicitType": "QVBookmark", "hex_x": -4, "hex_y": 2}, {"_explicitType": "QVBookmark", "hex_x": 5, "hex_y": 3, "name": "(6,3)"}]})x");
    tap(*create->setButton);
    auto adds = bookmarkCalls(1, "add_bookmark");
    ASSERT_EQ(adds.size(), 1u);
    // The offered name holds the shifted coordinates, while the parameters after it are the hex's
    // own: "(6,3)" is sent with 5 and 3.
    EXPECT_NE(adds[0].find(R"x("params":["(6,3)",5,3])x"), std::string::npos) << adds[0];
    // Waits for the overlay's count to fall to zero as well as for the new bookmark, so the next
    // step does not start with the overlay still up.
    ASSERT_TRUE(runUntil([&] { return QVBookmarks::bookmarks().size() == 3 && game.overlay->count == 0; }));
    // The info menu stayed open beneath the dialog and has to be put away by hand.
    info->hide();
    settle();

    // The locations: the towns first; the old archive's unknown hex goes up once, and leaves the
    // file when the reply lists it.
    giveReply("profile.profile", "add_bookmark",
              R"({"player_bookmarks": [{"_explicitType": "QVBookmark", "hex_x": 6, "hex_y": -3, "name": "Iron hill"},
                  {"_explicitType": "QVBookmark", "hex_x": 1, "hex_y": 5, "name": "Old camp"}]})");
    // Showing the panel is what sends the leftover of the archive, so its reply had to be queued
    // beforehand. (6, -3) is not sent, as the server already has it.
    auto panel = std::dynamic_pointer_cast<QVBookmarksMenu>(qvShowMenuNamed("QVBookmarksMenu"));
    ASSERT_TRUE(panel);
    settle();
    adds = bookmarkCalls(2, "add_bookmark");
    ASSERT_EQ(adds.size(), 2u);
    EXPECT_NE(adds[1].find(R"("params":["Old camp",1,5])"), std::string::npos) << adds[1];
    // The file is read only once nothing is pending, because it is rewritten after the reply and
    // not when the request leaves.
    ASSERT_TRUE(runUntil([&] { return QVBookmarks::pendingArchiveCount() == 0 && game.overlay->count == 0; }));
    std::string archive;
    ASSERT_TRUE(platform::readFile(QVBookmarks::pathForBookmarksFile(), archive));
    auto root = platform::KeyedUnarchiver::unarchiveObjectWithData(archive);
    // The file and its "bookmarks" key stay; only the dictionary under it is emptied.
    ASSERT_TRUE(root && root->find("bookmarks"));
    EXPECT_TRUE(root->find("bookmarks")->dictionary().empty()) << "emptied after the reply";
    const auto buttons = panel->bookmarkButtons();
    // The towns hold the first two places. The patch must be among the five even though the latest
    // reply does not list it.
    ASSERT_EQ(buttons.size(), 5u);
    EXPECT_TRUE(buttons[0]->bookmark()->isTown() && buttons[1]->bookmark()->isTown());
    std::shared_ptr<QVBookmarkSelectButton> patch;
    for (const auto& b : buttons)
        if (b->bookmark()->key() == "5_3") patch = b;
    ASSERT_TRUE(patch);
    // The row scrolled so that the button stands in sight.
    panel->scrollView->setContentOffset({patch->frame().x, 0});
    settle();
    tap(*patch);
    settle();
    EXPECT_FALSE(panel->isOpen());
    // Each row of hexes is shifted by half a hex and lies 0.866 (half the root of three) below the
    // last, so hex (5, 3) is at x = 5 + 1.5 = 6.5 and y = about 2.598.
    EXPECT_FLOAT_EQ(camera->position().x, 5 + 0.5f * 3);
    EXPECT_FLOAT_EQ(camera->position().y, static_cast<float>(0.8660254037844386 * 3));

    // A second panel in this run sends nothing more; its edit button opens the list.
    panel = std::dynamic_pointer_cast<QVBookmarksMenu>(qvShowMenuNamed("QVBookmarksMenu"));
    ASSERT_TRUE(panel && panel->editButton);
    settle();
    tap(*panel->editButton);
    settle();
    // The two are the patch and the old camp; a third would mean the archive had been sent again.
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"add_bookmark\"").size(), 2u);
    auto edit = shown<QVEditBookmarksMenu>();
    ASSERT_TRUE(edit && edit->tableView);
    EXPECT_FALSE(panel->isOpen());
    std::shared_ptr<QVEditBookmarkCell> hill;
    hill = hillCell(*edit);
    ASSERT_TRUE(hill && hill->renameButton);
    tap(*hill->renameButton);
    settle();
    ASSERT_TRUE(hill->isEditing());
    // A reference into the cell's own field, so it is good only as long as the cell is.
    auto& field = *hill->textField->textField();
    field.setText("Ore hill");
    giveReply("profile.profile", "rename_bookmark",
              R"({"player_bookmarks": [{"_explicitType": "QVBookmark", "hex_x": 6, "hex_y": -3, "name": "Ore hill"}]})");
    // Calls the cell's handler for the return key directly, with the new text already in the
    // field; this is what commits the name.
    hill->textFieldShouldReturn(field);
    auto renames = bookmarkCalls(1, "rename_bookmark");
    ASSERT_EQ(renames.size(), 1u);
    EXPECT_NE(renames[0].find(R"("params":["Ore hill",6,-3])"), std::string::npos) << renames[0];
    ASSERT_TRUE(runUntil([&] { return game.overlay->count == 0; }));
    settle();
    // The reply cut the list to a single bookmark, so the row is searched again instead of
    // trusting the old cell.
    hill = hillCell(*edit);
    ASSERT_TRUE(hill && hill->deleteButton);
    EXPECT_EQ(hill->nameLabel->title(), "Ore hill") << "the list follows the reply";
    tap(*hill->deleteButton);
    auto deletes = bookmarkCalls(1, "delete_bookmark");
    ASSERT_EQ(deletes.size(), 1u);
    // Deleting needs only the hex, without a name. No reply is queued for it, and the test ends at
    // the request.
    EXPECT_NE(deletes[0].find(R"("params":[6,-3])"), std::string::npos) << deletes[0];
}

// Takes the two ways an item is used: one with a buff goes out as grant_buff and can be repeated,
// one without goes out as consume_item. The profile's list is checked last because it has to
// include the buff granted here.
TEST_F(PeripheryEndToEnd, UseNowGrantsThreeBoostsThenClosesAndTheBoostsPanelsInfoButtonListsThem) {
    // A production boost (buff 9) bought three times: each use grants the buff, counting down.
    auto boost = player->itemForItemType(113);
    ASSERT_TRUE(boost && boost->isBuff());
    ASSERT_EQ(boost->quantity, 3);
    auto menu = std::dynamic_pointer_cast<QVUseNowMenu>(qvMakeMenuNamed("QVUseNowMenu"));
    ASSERT_TRUE(menu);
    // The menu is made by class name and then initialised by method name, as a caller without the
    // type would do it; the tome's menu below goes through the typed factory instead.
    platform::callMethod(*menu, "initWithItem:", {Value(std::static_pointer_cast<platform::Object>(boost))});
    menu->show();
    settle();
    auto use = std::dynamic_pointer_cast<XKButton>(named(*menu->view(), "use"));
    ASSERT_TRUE(use && menu->numOwnedLabel);
    std::vector<std::string> owned;
    for (std::size_t n = 1; n <= 3; ++n) {
        // The label is read before each tap, so the list holds the count ahead of each use: 3, 2,
        // 1, and never 0.
        owned.push_back(menu->numOwnedLabel->title());
        tap(*use);
        ASSERT_EQ(bookmarkCalls(n, "grant_buff").size(), n);
        // The next tap has to wait until the overlay is gone, and the label is read again only
        // after the window has settled.
        ASSERT_TRUE(runUntil([&] { return game.overlay->count == 0; }));
        settle();
    }
    EXPECT_EQ(owned, (std::vector<std::string>{"You own: 3", "You own: 2", "You own: 1"}));
    for (const auto& body : bodiesWith("json_gateway", "\"method\":\"grant_buff\""))
        EXPECT_NE(body.find(R"("params":[5])"), std::string::npos) << body;
    ASSERT_TRUE(runUntil([&] { return !menu->isOpen(); })) << "closed after the third";
    EXPECT_EQ(sounds->count("use_boost.aifc"), 3);
    EXPECT_EQ(floated.size(), 3u);
    // Three uses from 3 would leave 0 by subtraction; the 2 shows that the model takes the reply's
    // figure, while the menu's label counts down on its own.
    EXPECT_EQ(player->itemForItemType(113)->quantity, 2) << "the server's count reached the model";

    // The tome carries no buff: consumed once, and the menu closes.
    auto tome = player->itemForItemType(115);
    ASSERT_TRUE(tome && !tome->isBuff());
    auto consume = QVUseNowMenu::initWithItem(tome);
    consume->show();
    settle();
    tap(*std::dynamic_pointer_cast<XKButton>(named(*consume->view(), "use")));
    const auto consumed = bookmarkCalls(1, "consume_item");
    ASSERT_EQ(consumed.size(), 1u);
    EXPECT_NE(consumed[0].find(R"("params":[6])"), std::string::npos) << consumed[0];
    ASSERT_TRUE(runUntil([&] { return !consume->isOpen(); }));

    // The profile's boosts tab: its info button lists the running boosts, the granted one too.
    auto profile = std::dynamic_pointer_cast<QVProfileMenu>(qvShowMenuNamed("QVProfileMenu"));
    ASSERT_TRUE(profile && profile->boostsTabButton);
    settle();
    tap(*profile->boostsTabButton);
    settle();
    auto tab = std::dynamic_pointer_cast<QVProfileBoostsTab>(profile->selectedTab());
    ASSERT_TRUE(tab && tab->boostsPanel);
    auto info = std::dynamic_pointer_cast<XKButton>(named(*tab->boostsPanel, "info"));
    ASSERT_TRUE(info);
    tap(*info);
    settle();
    auto popup = shown<QVTempBoostsInfoPopup>();
    ASSERT_TRUE(popup);
    std::vector<std::int32_t> ids;
    for (const auto& b : popup->boosts) ids.push_back(b->buffId);
    EXPECT_EQ(ids, (std::vector<std::int32_t>{9, 10})) << "the running ones, in the panel's order";
    EXPECT_FALSE(popup->isGuild);
}

// The sync reply carries only a flag; the flag makes the client claim the gifts and bring up the
// menu, without a tap.
TEST_F(PeripheryEndToEnd, AGiftsSyncClaimsTheGuildGiftsAndTheIronPackOpens) {
    // The log-in's own popups are behind us: queued ones show on the next frame.
    QVPopupManager::sharedInstance()->setDisplayedLoginPopupsForCurrentWorld();
    giveReply("players.players", "sync", R"({"has_guild_gifts": true})");
    // No delegate is needed, since the outcome is seen through the popup and the recorded
    // requests.
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    std::shared_ptr<QVGuildGiftsMenu> gifts;
    // Each turn draws a frame, because a queued popup comes up only with one. The menu can be
    // there before its gifts are, hence the wait for all four and for the overlay to clear.
    ASSERT_TRUE(runUntil([&] {
        draw();
        gifts = shown<QVGuildGiftsMenu>();
        return gifts && gifts->gifts.size() == 4 && game.overlay->count == 0;
    }));
    // One claim only, however many frames the loop has drawn.
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"claim_guild_gifts\"").size(), 1u);
    EXPECT_TRUE(QVGuildGiftsMenu::guildGiftMenuShown());
    settle();
    ASSERT_TRUE(gifts->collectionView);
    // Found by the item's static id, 102, and only among visible cells; it stays null if none
    // matches.
    std::shared_ptr<QVGuildGiftsCell> iron;
    for (const auto& c : gifts->collectionView->collectionView()->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVGuildGiftsCell>(c); cell && cell->guildGiftSlot()->itemStaticObject->itemId == 102) iron = cell;
    ASSERT_TRUE(iron && iron->openButton && iron->itemQuantityLabel);
    EXPECT_EQ(iron->itemQuantityLabel->title(), "x3") << "the claimed packs are held";
    EXPECT_TRUE(iron->openButton->isEnabled());
    tap(*iron->openButton);
    const auto opened = waitForBodies(1, "json_gateway", "\"method\":\"open_resource_pack\"");
    ASSERT_EQ(opened.size(), 1u);
    // The request names 7, not the static id 102 by which the cell was found, so the two must not
    // be mixed up.
    EXPECT_NE(opened[0].find(R"("params":[7])"), std::string::npos) << opened[0];
    ASSERT_TRUE(runUntil([&] { return game.overlay->count == 0; }));
}

// Same path as the guild gifts, with another flag in the sync reply leading to another claim and
// popup.
TEST_F(PeripheryEndToEnd, ARewardSyncClaimsTheInstallerRewardsAndShowsTheGold) {
    QVPopupManager::sharedInstance()->setDisplayedLoginPopupsForCurrentWorld();
    giveReply("players.players", "sync", R"({"has_kinvite_reward": true})");
    QVPlayerSyncCommand::playerSyncWithDelegate(nullptr);
    std::shared_ptr<QVInviteFriendCompeteMenu> reward;
    // The popup can appear with "Nothing" in its third title before the reward is filled in, so
    // being shown is not enough: the loop goes on until that text has changed and the overlay is
    // gone.
    ASSERT_TRUE(runUntil([&] {
        draw();
        reward = shown<QVInviteFriendCompeteMenu>();
        return reward && reward->titleThreeLabel && reward->titleThreeLabel->title() != "Nothing" && game.overlay->count == 0;
    }));
    EXPECT_EQ(bodiesWith("json_gateway", "\"method\":\"claim_installer_rewards\"").size(), 1u);
    EXPECT_EQ(reward->titleThreeLabel->title(), "100 FREE GOLD!");
    EXPECT_EQ(reward->titleOneLabel->title(), "2 FRIENDS HAVE INSTALLED KORVANE");
}

}  // namespace
