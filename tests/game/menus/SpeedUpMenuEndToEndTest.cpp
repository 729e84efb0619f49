// The speed-up menu over a building's timer after a real log-in against the development server,
// drawn headless with the bundle's layouts and generated pictures: its lines, a tap on an item
// through the window's touch path, the request the server gets, the shorter time the reply brings
// and the gold spent floating up; then finishing at once and asking the guild.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/ModelLoginTestSupport.h"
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
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Device.h"
#include "platform/Paths.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "qv/build_settings.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using namespace logintest;

namespace {

constexpr int kWidth = 480, kHeight = 320;
constexpr std::int32_t kWarehouse = 12007;  // upgrading at log-in, 300 s left

platform::Touch touchAt(platform::TouchPhase phase, double x, double y) {
    platform::Touch t;
    t.id = 12, t.phase = phase, t.x = x, t.y = y;
    return t;
}

// Records the floating texts the menu posts.
class Floats : public platform::Object {
public:
    void onFloat(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& e) { entries.push_back(e->entries()); }
    std::vector<platform::Array> entries;
};

class SpeedUpMenuEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
        qvRegisterHUDClasses();
        qvRegisterSpeedUpMenuClasses();
        QVHUDStack::resetSharedInstanceForTesting();
        savedDevice_ = platform::Device::current();
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
        index_ = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index_);
        for (const char* file : {"GameDialogs.json", "WidgetsScroll.json", "WidgetsButtons.json", "BuildingMenus.json"}) {
            std::string json;
            ASSERT_TRUE(platform::readFile(std::filesystem::path(qv::build::kSourceDir) / "bundle/UIConfigurations" / file, json));
            index_->loadConfigurationsFromData(json);
        }
        XKDeviceUIAdjustment::setFileProbe([](const std::string& file, int location) -> std::optional<std::string> {
            const auto path = std::filesystem::path(qv::build::kBinaryDir) / "bundle" / file;
            if (location != XKDeviceUIAdjustment::Bundle || !std::filesystem::exists(path)) return std::nullopt;
            return path.string();
        });
        platform::Error error;
        context_ = platform::gl::GLContext::createHeadless(kWidth, kHeight, &error);
        ASSERT_TRUE(context_) << error.localizedDescription();
        window_ = platform::ui::Window::create({kWidth, kHeight}, 1);
        parent_ = XKView::create();
        parent_->setFrameDirect({0, 0, kWidth, kHeight});
        window_->addSubview(parent_);
        XKDialogManager::sharedDialogManager()->setParentView(parent_);
        XKImageLookup::Sources lookupSources;
        lookupSources.variantSearch = std::make_shared<XKDeviceImageSearch>();
        XKImageLookup::setSharedImageLookup(XKImageLookup::create(lookupSources));
        QVBroadcaster::sharedInstance().addEventListener(&Floats::onFloat, floats_, QVMsgAddHUDFloatingOverlayEvent::kType);
        // As the game object installs it: guild help closes every dialog through the manager.
        QVUtilsCommon::Hooks hooks;
        hooks.dismissAllDialogs = [] { XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false); };
        QVUtilsCommon::setHooks(std::move(hooks));
    }
    void TearDown() override {
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        QVUtilsCommon::setHooks({});
        XKDialogManager::sharedDialogManager()->setParentView(nullptr);
        platform::ui::Animator::shared().reset();
        window_.reset();
        context_.reset();
        XKImageLookup::setSharedImageLookup(nullptr);
        XKDeviceUIAdjustment::setFileProbe(nullptr);
        XKDeviceUIAdjustment::clearImageCache();
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::Device::setCurrent(savedDevice_);
        QVHUDStack::resetSharedInstanceForTesting();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
    }
    void settle() {
        for (int i = 0; i < 6; ++i) {
            game.env.clock->advance(0.1);
            game.env.loop->runUntilIdle();
        }
        window_->layoutIfNeeded();
    }
    std::vector<std::uint8_t> draw() {
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window_->draw(*context_);
        return context_->readPixels();
    }
    using View = platform::ui::View;
    static platform::ui::Point inWindow(const View& v, double fx = 0.5, double fy = 0.5) {
        const platform::Rect b = v.bounds();
        return v.convertToWindow({b.x + b.width * fx, b.y + b.height * fy});
    }
    void tapView(const View& v, double fx = 0.5, double fy = 0.5) {
        const auto p = inWindow(v, fx, fy);
        window_->handleTouchEvent({{touchAt(platform::TouchPhase::Began, p.x, p.y)}, {touchAt(platform::TouchPhase::Began, p.x, p.y)}, 0});
        window_->handleTouchEvent({{touchAt(platform::TouchPhase::Ended, p.x, p.y)}, {touchAt(platform::TouchPhase::Ended, p.x, p.y)}, 0});
    }
    // Whether some pixel inside the view has that colour (0xRRGGBB, give or take blending).
    static bool drawsColour(const std::vector<std::uint8_t>& pixels, const View& v, int rgb) {
        const auto a = inWindow(v, 0, 0), b = inWindow(v, 1, 1);
        for (int y = std::max(0, static_cast<int>(a.y)); y < std::min(kHeight, static_cast<int>(b.y)); ++y)
            for (int x = std::max(0, static_cast<int>(a.x)); x < std::min(kWidth, static_cast<int>(b.x)); ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
                if (std::abs(p[0] - (rgb >> 16 & 0xff)) < 24 && std::abs(p[1] - (rgb >> 8 & 0xff)) < 24 && std::abs(p[2] - (rgb & 0xff)) < 24)
                    return true;
            }
        return false;
    }
    static std::shared_ptr<XKView> named(const View& root, const std::string& name) {
        for (const auto& sub : root.subviews()) {
            if (auto x = std::dynamic_pointer_cast<XKView>(sub); x && x->name() == name) return x;
            if (auto found = named(*sub, name)) return found;
        }
        return nullptr;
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

    platform::Device savedDevice_;
    std::shared_ptr<XKConfigurationIndex> index_;
    std::unique_ptr<platform::gl::GLContext> context_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<XKView> parent_;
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
    const auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *instant->goldCostLabel, 0xFFDC00)) << "the price in gold";

    // The item, bought (none owned): the server gets it, the reply shortens the upgrade.
    control("DELETE", "requests");
    tapView(*cellAt(*menu, 2));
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
    tapView(*cellAt(*menu, 1));
    const auto now = waitForBodies(1, "json_gateway", R"("method":"speedup")");
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0].find(R"("params":["absolute","upgrade",12007,-1])"), std::string::npos) << now[0];
    tapView(*cellAt(*menu, 0));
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
    tapView(*cancel);
    const auto cancelled = waitForBodies(1, "json_gateway", "cancel_upgrade_building");
    ASSERT_EQ(cancelled.size(), 1u);
    EXPECT_NE(cancelled[0].find(R"("params":[12007])"), std::string::npos) << cancelled[0];
    ASSERT_TRUE(runUntil([&] { return !menu->isOpen(); }));
}
