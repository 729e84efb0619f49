// The reports menu after a real log-in against the development server, drawn headless with the
// bundle's layouts and generated pictures: opened as the main menu opens it, it reads every report,
// shows the history newest first with each row's result, and a tap on a row (through the window's
// touch path) fetches the full report with the window of summaries around it.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/ModelLoginTestSupport.h"
#include "game/battle/QVBattleReport.h"
#include "game/battle/QVBattleReportList.h"
#include "game/battle/reports/QVReportsBattleHistory.h"
#include "game/battle/reports/QVReportsMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/shell/QVGame.h"
#include "game/ui/QVGameUI.h"
#include "game/ui/QVOverlayView.h"
#include "game/ui/QVPopupManager.h"
#include "kit/QVLocalData.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Clock.h"
#include "platform/Device.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Window.h"
#include "qv/build_settings.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using namespace logintest;

namespace {

constexpr int kWidth = 480, kHeight = 320;

platform::Touch touchAt(platform::TouchPhase phase, double x, double y) {
    platform::Touch t;
    t.id = 11, t.phase = phase, t.x = x, t.y = y;
    return t;
}

class ReportsMenuEndToEnd : public ModelLoginTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        // The server stamps its replies with the real time.
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
        qvRegisterGameUIClasses();
        qvRegisterMenuClasses();
        qvRegisterReportsMenuClasses();
        QVHUDStack::resetSharedInstanceForTesting();
        savedDevice_ = platform::Device::current();
        platform::Device::setCurrent(platform::Device(platform::DeviceKind::Phone, 1));
        index_ = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index_);
        for (const char* file : {"GameDialogs.json", "WidgetsScroll.json", "Reports.json"}) {
            std::string json;
            ASSERT_TRUE(platform::readFile(std::filesystem::path(qv::build::kSourceDir) / "bundle/UIConfigurations" / file, json));
            index_->loadConfigurationsFromData(json);
        }
        // The build draws the menus' pictures into its bundle folder.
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
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        XKDialogManager::sharedDialogManager()->setParentView(nullptr);
        platform::ui::Animator::shared().reset();
        window_.reset();
        context_.reset();
        XKDeviceUIAdjustment::setFileProbe(nullptr);
        XKDeviceUIAdjustment::clearImageCache();
        XKConfigurationIndex::setSharedIndex(nullptr);
        platform::Device::setCurrent(savedDevice_);
        QVHUDStack::resetSharedInstanceForTesting();
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }
    // Lets the dialogs' show animations end.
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
    struct RGB {
        int r, g, b;
    };
    static RGB at(const std::vector<std::uint8_t>& pixels, int x, int y) {
        const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * kWidth + x) * 4];
        return {p[0], p[1], p[2]};
    }
    void tap(double x, double y) {
        window_->handleTouchEvent({{touchAt(platform::TouchPhase::Began, x, y)}, {touchAt(platform::TouchPhase::Began, x, y)}, 0});
        window_->handleTouchEvent({{touchAt(platform::TouchPhase::Ended, x, y)}, {touchAt(platform::TouchPhase::Ended, x, y)}, 0});
    }
    bool logged(const std::string& text) const {
        for (const auto& l : lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
    platform::Device savedDevice_;
    std::shared_ptr<XKConfigurationIndex> index_;
    std::unique_ptr<platform::gl::GLContext> context_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<XKView> parent_;
    std::vector<std::string> lines;
};

}  // namespace

TEST_F(ReportsMenuEndToEnd, TheMenuReadsTheReportsShowsTheirResultsAndFetchesATappedOneWithItsNeighbours) {
    auto login = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
    auto store = gameObject->battleReportList();
    ASSERT_GT(store->unreadReports(), 0);

    // As the main menu opens it: by class name, then shown.
    auto menu = std::dynamic_pointer_cast<QVReportsMenu>(qvMakeMenuNamed("QVReportsMenu"));
    ASSERT_TRUE(menu);
    menu->show();
    settle();
    auto tab = std::dynamic_pointer_cast<QVReportsPlayerBattleHistoryTab>(menu->selectedTab());
    ASSERT_TRUE(tab) << "tab 0";
    EXPECT_EQ(store->unreadReports(), 0) << "the menu badge's count";
    const auto viewed = QVLocalData::localViewedData();
    std::vector<std::int32_t> shown;
    for (const auto& r : tab->minimalReports()) {
        shown.push_back(r->battleReportId());
        EXPECT_TRUE(viewed.contains("1001_REPORTS_" + r->key())) << r->key();
    }
    EXPECT_EQ(shown, (std::vector<std::int32_t>{17, 11, 12, 13, 14, 15, 16, 18, 42, 43, 44, 45, 46}));

    // The layout is authored at twice the phone's size: the menu (460 x 300) is centred, its
    // wrapper 10, 50 inside it, rows 50 high 5 apart after a 5 point inset; a row's thumbs sit
    // 6, 14 into it, 22 across.
    const auto pixels = draw();
    const auto thumbCentre = [](int row) { return std::pair{10 + 10 + 5 + 6 + 11, 10 + 50 + 5 + row * 55 + 14 + 11}; };
    struct Row {
        int row;
        bool won;
    } rows[] = {{0, true}, {1, true}, {3, false}};  // 17 the invasion beaten, 11 an outpost won, 13 starvation
    for (const auto& r : rows) {
        const auto [x, y] = thumbCentre(r.row);
        const RGB c = at(pixels, x, y);
        if (r.won) {
            EXPECT_TRUE(c.g > 150 && c.r < 100) << "row " << r.row << ": " << c.r << "," << c.g << "," << c.b;
        } else {
            EXPECT_TRUE(c.r > 150 && c.g < 100) << "row " << r.row << ": " << c.r << "," << c.g << "," << c.b;
        }
    }

    // A tap on the starvation row asks for its full report with the summaries around it.
    control("DELETE", "requests");
    const auto [x, y] = thumbCentre(3);
    tap(x + 150, y);
    EXPECT_TRUE(tab->isBlocking()) << "taps wait for the report";
    ASSERT_TRUE(runUntil([&] { return !tab->isBlocking(); }));
    const auto sent = bodiesWith("json_gateway", "get_battle_reports");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_NE(sent[0].find(R"("method":"get_battle_reports","params":[[17,11,12,13,14,15,16,18,42]])"), std::string::npos) << sent[0];
    EXPECT_TRUE(store->fullPlayerBattleReportsMap().count("1001_13"));
    EXPECT_TRUE(logged("QVStarvationReportDetailsMenu")) << "the starvation details are asked for by name";
    menu->hide();
}
