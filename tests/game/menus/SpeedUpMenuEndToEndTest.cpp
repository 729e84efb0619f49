// The speed-up menu over a building's timer after a real log-in against the development server,
// drawn headless with the bundle's layouts and generated pictures: its lines, a tap on an item
// through the window's touch path, the request the server gets, the shorter time the reply brings
// and the gold spent floating up; then finishing at once and asking the guild.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVHUDClasses.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVPopupManager.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/assets/XKImageLookup.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using namespace logintest;

namespace {

constexpr std::int32_t kWarehouse = 12007;  // upgrading at log-in, 300 s left

// Records the floating texts the menu posts.
class Floats : public platform::Object {
public:
    void onFloat(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& e) { entries.push_back(e->entries()); }
    std::vector<platform::Array> entries;
};

class SpeedUpMenuEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        qvRegisterHUDClasses();
        qvRegisterSpeedUpMenuClasses();
        setUpWindow({"GameDialogs.json", "WidgetsScroll.json", "WidgetsButtons.json", "BuildingMenus.json"});
        ASSERT_FALSE(HasFatalFailure());
        QVBroadcaster::sharedInstance().addEventListener(&Floats::onFloat, floats_, QVMsgAddHUDFloatingOverlayEvent::kType);
        // As the game object installs it: guild help closes every dialog through the manager.
        QVUtilsCommon::Hooks hooks;
        hooks.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false); };
        QVUtilsCommon::setHooks(std::move(hooks));
    }
    void TearDown() override {
        tearDownWindow();
        QVUtilsCommon::setHooks({});
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    // The cell of a line, scrolled into view.
    std::shared_ptr<QVSpeedUpCell> cellAt(QVSpeedUpMenu& menu, int line) {
        auto& grid = *menu.collectionView->collectionView();
        const platform::ui::IndexPath path{0, line};
        grid.scrollToItem(path, platform::ui::ScrollPosition::Top, false);
        grid.layoutIfNeeded();
        return std::dynamic_pointer_cast<QVSpeedUpCell>(grid.cellForItem(path));
    }
    // Opens the menu over the building's running action, as its building menu does.
    std::shared_ptr<QVSpeedUpMenu> openOver(std::int32_t buildingId) {
        auto building = QVBuilding::buildingForBuildingId(buildingId);
        if (!building) return nullptr;
        auto params = QVBuildingSpeedUpParams::initWithBuilding(building);
        params->speedupAction = building->speedupAction();
        auto menu = QVSpeedUpMenu::initWithParams(params);
        menu->show();
        settle();
        return menu;
    }

    std::shared_ptr<Floats> floats_ = std::make_shared<Floats>();
};

}  // namespace

TEST_F(SpeedUpMenuEndToEnd, AnItemTappedOnABuildingTimerIsSentAndTheReplyShortensTheTime) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    auto warehouse = QVBuilding::buildingForBuildingId(kWarehouse);
    ASSERT_TRUE(warehouse && warehouse->isUpgrading());
    ASSERT_GT(warehouse->secondsUntilActionComplete(), 200);

    auto menu = openOver(kWarehouse);
    ASSERT_TRUE(menu);
    // The load-game's switches: guild help and the instant line, then the one item that serves
    // warehouse upgrades (the march speed-up does not).
    std::vector<std::string> names;
    for (int line = 0; line < static_cast<int>(menu->slots().size()); ++line) {
        auto cell = cellAt(*menu, line);
        ASSERT_TRUE(cell) << line;
        names.push_back(cell->name());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"", "INSTANT FINISH", "speedup_5m"}));
    EXPECT_EQ(menu->speepupItemLabel->title(), "Warehouse");
    const std::string before = menu->progressBar->text();

    // The instant line's price in gold, at its configured place: 300 s is 5 minutes.
    auto instant = cellAt(*menu, 1);
    EXPECT_EQ(instant->goldCostLabel->title(), "5");
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *instant->goldCostLabel, 0xFFDC00)) << "the price in gold";
    // The lines that are no item show pictures of their own, also in a cell that showed an item.
    const int helpColour = 0x3CAAE6, instantColour = 0xFA781E;
    EXPECT_TRUE(drawsColour(pixels, *cellAt(*menu, 0)->itemImageView, helpColour)) << "the alliance help's picture";
    EXPECT_TRUE(drawsColour(pixels, *instant->itemImageView, instantColour)) << "the instant finish's picture";
    {
        auto reused = cellAt(*menu, 2);
        const auto itemLine = menu->slots()[2];
        ASSERT_TRUE(itemLine->itemStaticObject);
        EXPECT_EQ(reused->itemImageView->imagePath(), itemLine->itemStaticObject->imagePath());
        reused->setSpeedUpSlot(menu->slots()[0]);
        EXPECT_FALSE(reused->itemImageView->imagePath()) << "no item's picture on the help line";
        EXPECT_EQ(reused->itemNameLabel->title(), "ASK ALLIANCE FOR HELP");
        pixels = draw();
        EXPECT_TRUE(drawsColour(pixels, *reused->itemImageView, helpColour));
        reused->setSpeedUpSlot(itemLine);
        EXPECT_EQ(reused->itemImageView->imagePath(), itemLine->itemStaticObject->imagePath());
        EXPECT_FALSE(drawsColour(draw(), *reused->itemImageView, helpColour));
    }

    // The item, bought (none owned): the server gets it, the reply shortens the upgrade.
    control("DELETE", "requests");
    tap(*cellAt(*menu, 2));
    const auto sent = waitForBodies(1, "json_gateway", R"("method":"speedup")");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("params":["absolute","upgrade",12007,104])"), std::string::npos) << sent[0];
    ASSERT_TRUE(runUntil([&] { return warehouse->secondsUntilActionComplete() <= 60; }));
    EXPECT_TRUE(menu->purchaseMade);
    EXPECT_EQ(menu->speedupGoldCost, 5);
    ASSERT_EQ(floats_->entries.size(), 1u) << "the gold spent floats up once";
    ASSERT_EQ(floats_->entries[0].size(), 1u);
    EXPECT_EQ(floats_->entries[0][0]["value"].intValue(), 5);
    draw();
    EXPECT_NE(menu->progressBar->text(), before) << "the bar follows the shorter time";
    EXPECT_TRUE(menu->isOpen());

    // Finishing at once sends the building's instant form; asking the guild closes every dialog.
    control("DELETE", "requests");
    tap(*cellAt(*menu, 1));
    const auto now = waitForBodies(1, "json_gateway", R"("method":"speedup")");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0].find(R"("params":["absolute","upgrade",12007,-1])"), std::string::npos) << now[0];
    tap(*cellAt(*menu, 0));
    const auto help = waitForBodies(1, "json_gateway", "request_allied_speedup");
    ASSERT_EQ(help.size(), 1u);
    EXPECT_NE(help[0].find(R"("params":[4,12007])"), std::string::npos) << help[0];
    ASSERT_TRUE(runUntil([&] { return !XKDialogManager::sharedDialogManager()->areDialogsOpen(); }));

    // The upgrade's cancel goes at once, without a question, and its success closes the menu.
    menu = openOver(kWarehouse);
    ASSERT_TRUE(menu);
    auto cancel = named(*menu->view(), "cancel");
    ASSERT_TRUE(cancel);
    control("DELETE", "requests");
    tap(*cancel);
    const auto cancelled = waitForBodies(1, "json_gateway", "cancel_upgrade_building");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_NE(cancelled[0].find(R"("params":[12007])"), std::string::npos) << cancelled[0];
    ASSERT_TRUE(runUntil([&] { return !menu->isOpen(); }));
}
