// The performance benchmark scene after a real log-in: its 24 steps run on the loop's clock for
// 101 s, each load step loads a real atlas of the bundle and its unload step drops it, the world
// goes offline, and the report has one entry per step after the launch's, the load time once.
// The camera drivers' wave and the map-data walk are checked on their own.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/devtools/QVProfileScene.h"
#include "game/map/QVCamera.h"
#include "game/map/QVDynamicMapDataSegment.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/shell/QVGameHooks.h"
#include "game/shell/QVScreenClasses.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/QVUnloadableTextureAtlas.h"

using namespace logintest;

namespace {

TEST(ProfileDrivers, TriangleWaveAndMapDataWalk) {
    struct Wave {
        float t, expected;
    };
    // Period 2 s between 0.25 and 1.0, starting at the top.
    for (const Wave& w : {Wave{0, 1.0f}, Wave{0.5f, 0.625f}, Wave{1, 0.25f}, Wave{1.5f, 0.625f}, Wave{2, 1.0f}, Wave{3, 0.25f}})
        EXPECT_FLOAT_EQ(QVProfileMapScroller::triangleWave(w.t, 2.0f, 0.25f, 1.0f, 0.5f), w.expected) << "t = " << w.t;

    // 100 hexes a second along a row; past 200 the next row starts at -200, and past row 200 the
    // walk starts again at row -200.
    auto walker = QVDataLoadTester::initWithMapDataSource(nullptr);
    struct Walk {
        double seconds;
        float x;
        std::int32_t y;
    };
    for (const Walk& w : {Walk{1, 100, 0}, Walk{1, 200, 0}, Walk{0.5, -200, 100}, Walk{4, 200, 100}, Walk{1, -200, 200},
                          Walk{4.5, -200, -200}})
    {
        walker->advance(w.seconds);
        EXPECT_EQ(walker->currentX(), w.x) << "after " << w.seconds << " s more";
        EXPECT_EQ(walker->currentY(), w.y) << "after " << w.seconds << " s more";
    }
}

class ProfileScene : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        platform::UserDefaults::resetStandard();
        qvRegisterScreenClasses();
        setUpWindow({"HUD.json", "WidgetsButtons.json", "MapPlacards.json"});
        ASSERT_FALSE(HasFatalFailure());
        hooks_ = QVGameHooks::install(gameObject);
        // The build's generated atlases lie behind the source bundle, as in the client.
        platform::Bundle::resetMain();
        QVUnloadableTextureAtlas::resetForTesting();
        QVMedia::clearTextureCacheForTesting();
        QVTestScene::resetLoadTimeReportedForTesting();
        QVDynamicMapDataSegment::offline() = false;
        camera_ = QVCamera::initWithScreenWidth(kWidth, kHeight);
        gameObject->useCamera(camera_);
    }
    void TearDown() override {
        QVDynamicMapDataSegment::offline() = false;
        QVTestScene::frameCostSource() = saved_;
        QVUnloadableTextureAtlas::resetForTesting();
        QVMedia::clearTextureCacheForTesting();
        platform::Bundle::resetMain();
        tearDownWindow();
        hooks_.reset();
        camera_.reset();
        tearDownModel();
        platform::UserDefaults::standard().removeObject(QVProfileScene::kPerformanceTestKey);
        platform::UserDefaults::resetStandard();
    }
    // The log's lines about atlases and pictures, for a failure's message.
    std::string atlasLines() const {
        std::string out;
        for (const auto& l : lines)
            if (l.find("atlas") != std::string::npos || l.find("image") != std::string::npos) out += "\n" + l;
        return out;
    }
    static bool atlasLoaded(const std::string& name) {
        return QVUnloadableTextureAtlas::loadedAtlasStats().find("Atlas \"" + name + "\"") != std::string::npos;
    }

    std::shared_ptr<QVGameHooks> hooks_;
    std::shared_ptr<QVLoginController> login_;
    std::shared_ptr<QVCamera> camera_;
    std::function<bool(const QVTestScene&, QVTestScene::FrameCost&)> saved_ = QVTestScene::frameCostSource();
};

TEST_F(ProfileScene, RunsItsStepsOnTheLoopClockAndReportsEachOnce) {
    login_ = startLogin();
    ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));

    // The view's figures of each frame: draw calls counting up within a step.
    int drawCalls = 0;
    QVTestScene::frameCostSource() = [&](const QVTestScene&, QVTestScene::FrameCost& cost) {
        cost = {0.001, 0.002, 0.003, ++drawCalls};
        return true;
    };
    QVProfileScene::startPerformanceTestOnNextStartup();
    ASSERT_TRUE(QVProfileScene::shouldStartPerformanceTestOnStartup());
    auto scene = std::make_shared<QVProfileScene>();
    scene->initWithWidth(kWidth, kHeight, {});
    EXPECT_FALSE(QVProfileScene::shouldStartPerformanceTestOnStartup()) << "an arming runs once";
    ASSERT_EQ(scene->stepNames().size(), 24u);
    float total = 0;
    for (float t : scene->stepTimes()) total += t;
    EXPECT_FLOAT_EQ(total, 101.0f);

    // Frames of 1/30 s on the loop's clock until the scene says it is done; what each step found
    // when it began.
    const double frame = 1.0 / 30;
    const double started = game.env.clock->now();
    std::map<std::string, bool> held;
    std::map<std::string, std::vector<std::string>> loaded;
    std::size_t seen = 0;
    std::map<std::string, float> zoomAt;
    bool offlineWhenWorldMade = false;
    while (!scene->finished() && game.env.clock->now() - started < 200) {
        if (scene->currentStep() != seen) {
            seen = scene->currentStep();
            const std::string& name = scene->stepNames()[seen - 1];
            held[name] = scene->heldImage() != nullptr;
            for (const char* atlas : {"map_props", "map_ground", "battle", "units"})
                if (atlasLoaded(atlas)) loaded[name].push_back(atlas);
            zoomAt[name] = camera_->zoom();
            if (name == "Create world") offlineWhenWorldMade = QVDynamicMapDataSegment::offline() && scene->isoWorld();
        }
        game.env.clock->advance(frame);
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(frame));
        game.env.loop->runUntilIdle();
    }
    ASSERT_TRUE(scene->finished());
    // Each step starts on the frame its timer fires in, so each may end up to a frame late.
    EXPECT_GE(game.env.clock->now() - started, 101.0);
    EXPECT_LE(game.env.clock->now() - started, 101.0 + 25 * frame);

    // Each load step holds a picture of its own atlas; its unload step lets the atlas go.
    const std::map<std::string, std::string> atlasOfStep = {{"map", "map_props"},
                                                            {"desert", "map_ground"},
                                                            {"grass", "map_ground"},
                                                            {"battle", "battle"},
                                                            {"unit", "units"}};
    for (const auto& [what, atlas] : atlasOfStep) {
        const std::string load = "Load " + what + " atlas", unload = "Unload " + what + " atlas";
        EXPECT_TRUE(held[load]) << load << atlasLines();
        EXPECT_EQ(loaded[load], std::vector<std::string>{atlas}) << load;
        EXPECT_FALSE(held[unload]) << unload;
        EXPECT_TRUE(loaded[unload].empty()) << unload;
    }
    EXPECT_TRUE(offlineWhenWorldMade);
    EXPECT_TRUE(QVDynamicMapDataSegment::offline()) << "the map stays offline";
    EXPECT_FLOAT_EQ(zoomAt["Scrolling zoomed out"], 0.25f);
    EXPECT_FLOAT_EQ(zoomAt["Sitting still zoomed in"], 1.0f);
    EXPECT_FALSE(scene->zoomer());
    EXPECT_FALSE(scene->scroller());

    // The launch's entry, then one per step in order.
    const auto& figures = scene->figures();
    ASSERT_EQ(figures.size(), 25u);
    EXPECT_EQ(figures[0].name, "Launch scene");
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(figures[i + 1].name, scene->stepNames()[i]);
    const std::string& log = scene->log();
    EXPECT_EQ(log.rfind("\n\nProfiling build ", 0), 0u);
    const auto loadTime = log.find("Load time: ");
    ASSERT_NE(loadTime, std::string::npos);
    EXPECT_EQ(log.find("Load time: ", loadTime + 1), std::string::npos) << "the load time is written once";
    EXPECT_LT(loadTime, log.find("Launch scene:\n"));
    EXPECT_NE(log.find("Launch scene:\n\t\t\tMEMORY USED "), std::string::npos);
    // Nothing was measured before the launch's entry: no rate, and no minimum or maximum yet.
    EXPECT_NE(log.find("\t\t\tFPS: 0 (average)   0 (min)   0 (max)\n"), std::string::npos);
    EXPECT_EQ(log.find("nan"), std::string::npos);

    // A 20 s step at 30 frames a second: every whole second measured the same rate.
    const auto& zooming = figures[14];
    ASSERT_EQ(zooming.name, "Start Zooming");
    EXPECT_NEAR(static_cast<double>(zooming.frames), 600, 1);
    EXPECT_NEAR(zooming.averageFPS, 30, 0.1);
    EXPECT_NEAR(zooming.minFPS, zooming.maxFPS, 1.0);
    EXPECT_NE(log.find("Start Zooming:\n\t\t\tMEMORY USED "), std::string::npos);
    EXPECT_NE(log.find("\t\t\tFPS: 30 (average)   30 (min)   30 (max)\n"), std::string::npos);
    // Frame costs restart with each entry: the median and maximum of the step's own frames.
    EXPECT_EQ(zooming.drawCallsMax - zooming.drawCallsMedian, static_cast<int>(zooming.frames / 2));
    EXPECT_NEAR(zooming.renderP99, 2.0, 1e-9);
    EXPECT_GT(zooming.residentMB, 0);

    // The whole report went to the console at the end.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(log) != std::string::npos; }));
}

}  // namespace
