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
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStoreMenu.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVMapContextMenus.h"
#include "game/menus/QVPeripheryMenus.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVWorld.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVPopupManager.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "platform/Clock.h"

using namespace logintest;

namespace {

class PeripheryEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        qvRegisterHUDClasses();
        QVMapMenuOpener::reset();
        qvRegisterMapContextMenus();
        qvRegisterBuildingMenus();
        qvRegisterTownMenus();
        qvRegisterPeripheryMenus();
        QVMapMenuOpener::setUnavailableMenuObserver([this](const QVMapMenuRequest& r) { unavailable.push_back(r.menuClass); });
        useGameErrorPopupsAndRecordSounds();
        // As the game object names the resources at its start.
        for (const auto& [name, shown, type] : std::vector<std::tuple<const char*, const char*, std::int32_t>>{
                 {"iron", "Iron", 1}, {"oil", "Oil", 2}, {"titanium", "Titanium", 3}, {"uranium", "Uranium", 4}, {"money", "Money", 5}, {"gold", "Gold", 7}})
            QVResourceTypes::registerResourceName(name, shown, type);
        setUpWindow({"GameDialogs.json", "MapMenus.json", "BuildingMenus.json", "TownMenus.json", "UnitMenus.json", "Periphery.json", "HUD.json",
                     "WidgetsButtons.json", "WidgetsControls.json"});
        ASSERT_FALSE(HasFatalFailure());
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        QVBroadcaster::sharedInstance().addEventListener(
            [this](const std::shared_ptr<QVEvent>& e) {
                if (auto f = std::dynamic_pointer_cast<QVMsgAddHUDFloatingOverlayEvent>(e)) floated.push_back(f);
            },
            floatToken, QVMsgAddHUDFloatingOverlayEvent::kType);
    }
    void TearDown() override {
        tearDownWindow();
        QVMapMenuOpener::reset();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // As the map does for a tapped hex inside a town.
    void openMenuAt(std::int32_t x, std::int32_t y, const std::shared_ptr<QVTown>& town, QVTileResource resource = {}) {
        tile = QVTile::initWithHexX(x, y, 0, resource, world.get());
        tile->setIsLoading(false);
        tile->setTown(town);
        tile->setBuilding(QVBuilding::buildingForHexX(x, y));
        const QVMapMenuChoice choice = qvMenuForSelectedTile(tile);
        ASSERT_EQ(choice.kind, QVMapMenuChoice::Kind::Menu);
        ASSERT_TRUE(QVMapMenuOpener::open(choice.request));
        settle();
    }
    static std::shared_ptr<XKButton> gridButton(const XKButtonGridView& grid, const std::string& name) {
        for (const auto& b : grid.buttons())
            if (b->name() == name) return b;
        return nullptr;
    }
    template <class C>
    static std::shared_ptr<C> cellNamed(const QVCollectionView& grid, const std::string& name) {
        for (const auto& c : grid.collectionView()->visibleCells())
            if (auto cell = std::dynamic_pointer_cast<C>(c); cell && cell->name() == name) return cell;
        return nullptr;
    }
    std::shared_ptr<QVWorld> world = QVWorld::create();
    std::shared_ptr<QVTile> tile;
    std::vector<std::string> unavailable;
    std::shared_ptr<int> floatToken = std::make_shared<int>(0);
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floated;
};

TEST_F(PeripheryEndToEnd, AnEmptyHexOfTheHomeTownBuildsAWarehouseFromTheStore) {
    // The warehouse the server puts on the tapped hex.
    giveReply("buildings.buildings", "construct_building",
              R"({"player_building": {"_explicitType": "QVPlayerBuildingModel", "building_id": 12050, "building_type": 12004, "town_id": 1,
                  "hex_x": 2, "hex_y": 0, "player_id": "1001", "state": "constructing", "upgrade_rank": 1}})");
    openMenuAt(2, 0, QVTown::townForHexX(0, 0));
    auto build = shown<QVBuildContextMenu>();
    ASSERT_TRUE(build && build->buttonGrid);
    auto buildButton = gridButton(*build->buttonGrid, "build");
    ASSERT_TRUE(buildButton);
    tap(*buildButton);
    settle();
    auto store = shown<QVBuildingStoreMenu>();
    ASSERT_TRUE(store && store->collectionView);
    EXPECT_FALSE(build->isOpen());
    EXPECT_TRUE(unavailable.empty());

    // The only laboratory the player may own stands already: greyed, and a tap does nothing.
    auto lab = cellNamed<QVBuildingStoreCell>(*store->collectionView, "QVBuildingStoreCell_laboratory");
    ASSERT_TRUE(lab);
    EXPECT_FALSE(lab->enabled());
    ASSERT_TRUE(lab->disabledMaskImageView());
    EXPECT_FALSE(lab->disabledMaskImageView()->isHidden());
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
    EXPECT_NE(sent[0].find(R"("params":[12004,2,0])"), std::string::npos) << sent[0];
    ASSERT_TRUE(runUntil([&] { return !store->isOpen() && !purchase->isOpen(); }));
    settle();
    ASSERT_EQ(floated.size(), 1u) << "the costs rise over the purchase menu";
    EXPECT_FALSE(floated[0]->entries().empty());
    EXPECT_EQ(sounds->count("construct_building.aifc"), 1);
    const auto built = QVBuilding::buildingForHexX(2, 0);
    ASSERT_TRUE(built) << "the building is in the model";
    EXPECT_EQ(built->buildingType(), 12004);
}

}  // namespace
