// The debug overlay: laid out from its configuration, the frame-rate line every 30th frame, and the
// memory line only for a sample that moved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "game/devtools/QVDebugInfoView.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/Color.h"
#include "platform/Paths.h"
#include "support/TestPaths.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

// Builds the overlay from the bundle's own layout and drives it by two routes: pre-render events
// through the shared broadcaster for the frame-rate line, and direct calls with made-up samples
// for the memory line. The fixture parses the layout into a fresh index and makes it the shared
// one, so this has to happen before a test creates the view. The shared index and the frame
// counter both outlive a view, which is why the fixture resets them around each test.
class QVDebugInfoViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        xkRegisterUIKitClasses();
        index = XKConfigurationIndex::createEmpty();
        XKConfigurationIndex::setSharedIndex(index);
        std::string json;
        ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/DebugOverlay.json", json));
        index->loadConfigurationsFromData(json);
        // A count left by an earlier test would bring the refresh forward, into the frames that
        // must leave the title alone.
        QVDebugInfoView::resetFrameCounter();
    }
    void TearDown() override { XKConfigurationIndex::setSharedIndex(nullptr); }
    std::shared_ptr<XKConfigurationIndex> index;
};

}  // namespace

TEST_F(QVDebugInfoViewTest, ShowsTheFrameRateEveryThirtiethFrame) {
    auto view = QVDebugInfoView::create();
    ASSERT_TRUE(view->fpsLabel && view->memoryLabel && view->connectionLabel);
    EXPECT_EQ(view->fpsLabel->superview().get(), view.get());
    view->fpsLabel->setTitle(std::string("before"));
    // Starting at 1 sends one event fewer than a refresh needs, so the single event after the loop
    // is the one that changes the title.
    for (int i = 1; i < QVDebugInfoView::kRefreshEveryFrames; ++i)
        QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgPreRenderEvent>(1 / 30.0));
    EXPECT_EQ(view->fpsLabel->title(), "before");
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgPreRenderEvent>(1 / 30.0));
    EXPECT_EQ(view->fpsLabel->title(), "0.00 FPS");  // no game object: no rate
}

TEST_F(QVDebugInfoViewTest, MemoryLineShowsOnlyAFlaggedSampleGreenWhenItWentDown) {
    auto view = QVDebugInfoView::create();
    ASSERT_TRUE(view->memoryLabel);
    const platform::Color green{0, 1, 0, 1}, red{1, 0, 0, 1};
    // Sizes are in bytes and shown in decimal megabytes: 52'400'000 reads 52.4, and a change of
    // -2'400'000 reads -2. The rows share one view, so their order matters: the unflagged last row
    // must leave the third row's text and colour standing.
    const struct {
        QVUtilsCommon::MemoryUsage sample;
        const char* text;
        platform::Color colour;
    } cases[] = {
        {{52'400'000, 2'000'000, 1'000'000'000, true}, "MEMORY USED    52.4 (   +2), FREE  1000.0 MB", red},
        {{50'000'000, -2'400'000, 1'002'000'000, true}, "MEMORY USED    50.0 (   -2), FREE  1002.0 MB", green},
        {{50'000'000, 0, 1'002'000'000, true}, "MEMORY USED    50.0 (   +0), FREE  1002.0 MB", green},
        {{90'000'000, 500'000, 10, false}, "MEMORY USED    50.0 (   +0), FREE  1002.0 MB", green},  // kept
    };
    for (const auto& c : cases) {
        view->showMemorySample(c.sample);
        EXPECT_EQ(view->memoryLabel->title(), c.text);
        EXPECT_EQ(view->memoryLabel->fontColor(), c.colour) << c.text;
    }
}
