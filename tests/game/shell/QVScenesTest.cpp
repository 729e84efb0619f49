// The world-map and loading scenes as the stage makes them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell/QVGameScene.h"
#include "game/mapview/QVIsoNonScalingOverlays.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/shell/QVGameView.h"
#include "game/shell/QVLoadingScene.h"
#include "game/shell/StageTestSupport.h"
#include "platform/Locale.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Bundle.h"
#include "scenegraph/QVMedia.h"
#include "services/XKLocalizer.h"
#include "support/TempDir.h"

using platform::DeviceKind;

namespace {

// Shared ground for the scene tests. The StageFixtureBase constructor runs first, so a phone is
// the current device and game is the shared game object before this class's own set-up. That base
// undoes its part only after this destructor's body has finished.
class SceneTest : public ::testing::Test, protected qvtest::StageFixtureBase {
protected:
    SceneTest() {
        platform::Paths::setDataDir(dir.path());
        platform::UserDefaults::resetStandard();
    }
    // Language override, sounds and defaults belong to the process, not to the fixture. The last
    // case of the language test leaves both an override and test_localization behind, which would
    // otherwise decide the locale in later tests.
    ~SceneTest() override {
        platform::setPreferredLanguagesForTesting(std::nullopt);
        QVMedia::resetForTesting();
        platform::UserDefaults::resetStandard();
    }
    qvtest::TempDir dir;
};

}  // namespace

// Follows one process through map, loading scene, map again, and then a second stage. The sounds
// must come from the first map scene alone.
TEST_F(SceneTest, TheAmbienceAndThemeStartWithTheFirstWorldMapSceneOfTheProcessOnly) {
    // An earlier test in the same process may already have made a world-map scene and used up the
    // single start, so the mark is cleared to keep the result independent of test order.
    QVGameScene::resetAmbienceStartedForTesting();
    QVMedia::resetForTesting();
    platform::Bundle::resetMain();  // with the build's generated sounds

    auto stage = makeStage();
    stage->switchScene(QVSceneClass::of<QVGameScene>());
    // The bundle's generated sounds play: the ambience loops and the theme plays once.
    const auto ambience = QVMedia::loopedChannel("ambiance.aifc");
    // The channel is kept for comparison at the end. A count of 1 alone could not tell the same
    // running loop from one that was stopped and started again.
    ASSERT_TRUE(ambience);
    EXPECT_TRUE(ambience->loop());
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("ambiance.aifc"), 1);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("theme_fadein.aifc"), 1);
    stage->switchScene(QVSceneClass::of<QVLoadingScene>(), platform::Value(platform::Dictionary{{"loadImmediately", true}}));
    // The first switch on a new stage shows at once, as the other tests here rely on; a later
    // switch is given a step before the next one or before a check.
    stage->advanceTime(0.03);
    stage->switchScene(QVSceneClass::of<QVGameScene>(), platform::Value(platform::Dictionary{{"loadImmediately", true}}));
    stage->advanceTime(0.03);
    // Without this check the sound counts below could pass simply because the second map scene was
    // never reached.
    ASSERT_TRUE(qvSceneIs<QVGameScene>(stage->currentScene()));
    // A restart makes a new game object and stage; the process has already started the sounds.
    auto restarted = makeStage();
    // makeStage points game->stage at the new stage, while the first stage stays alive in its
    // local variable.
    restarted->switchScene(QVSceneClass::of<QVGameScene>());
    EXPECT_EQ(QVMedia::loopedChannel("ambiance.aifc"), ambience);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("ambiance.aifc"), 1);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("theme_fadein.aifc"), 1);
}

// The scene gets the game's landscape size, 480 by 320, although the stage is created from the
// phone's portrait screen.
TEST_F(SceneTest, TheWorldMapSceneFillsTheGameSizeWithItsBackdrop) {
    auto stage = makeStage();
    stage->switchScene(QVSceneClass::of<QVGameScene>());
    auto scene = std::dynamic_pointer_cast<QVGameScene>(stage->currentScene());
    ASSERT_TRUE(scene);
    ASSERT_TRUE(scene->backdrop());
    EXPECT_EQ(scene->backdrop()->width(), 480);
    EXPECT_EQ(scene->backdrop()->height(), 320);
    EXPECT_EQ(scene->backdrop()->color(), QVGameScene::kBackdropColor);
    ASSERT_TRUE(scene->isoWorld());
    EXPECT_EQ(scene->isoWorld()->screenWidth(), 480);
    EXPECT_EQ(scene->isoWorld()->screenHeight(), 320);
    ASSERT_TRUE(scene->nonScalingOverlays());
    // Later children are drawn over earlier ones, so the higher index puts the overlays on top of
    // the world.
    EXPECT_GT(scene->childIndex(scene->nonScalingOverlays().get()), scene->childIndex(scene->isoWorld().get()));
    ASSERT_TRUE(scene->hud());
    ASSERT_TRUE(scene->mapFloatingOverlay());
    ASSERT_TRUE(scene->hudFloatingOverlay());
}

namespace {
// What one device should show. The image size is that of the picture itself, so the phones have
// portrait numbers there and landscape ones in imageFrame, while the tablet's image has the same
// shape in both.
struct DeviceCase {
    const char* name;
    DeviceKind kind;
    int scale;
    // labelTop is measured from the top of the landscape screen: 320 - 30 = 290 on both phones.
    double labelX, labelTop, fontSize;
    platform::Rect imageFrame;  // in the overlay layer, after the view's turn
    double imageWidth, imageHeight;  // the launch image in points
};
}  // namespace

TEST_F(SceneTest, TheLoadingSceneShowsTheLaunchImageAndTheLoadingLineForEachDevice) {
    // Tablet widths scale by 1024/480 and round to whole points (10 -> 21, 30 -> 64, 18 -> 38).
    const std::vector<DeviceCase> cases = {
        {"phone", DeviceKind::Phone, 1, 10, 290, 18, {0, 0, 480, 320}, 320, 480},
        {"tall phone", DeviceKind::TallPhone, 2, 10, 290, 18, {0, 0, 568, 320}, 320, 568},
        {"tablet", DeviceKind::Tablet, 1, 21, 768 - 64, 38,
         {0, 0, 1024, 768}, 1024, 768},
    };
    // Fixed so the host's own language plays no part. No en-GB is expected back: its key is en,
    // which leads to en-US.
    platform::setPreferredLanguagesForTesting(std::vector<std::string>{"en-GB"});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before makeStage, which takes the stage's size from the current device.
        platform::Device::setCurrent(platform::Device(c.kind, c.scale));
        auto stage = makeStage();
        stage->switchScene(QVSceneClass::of<QVLoadingScene>());
        auto scene = std::dynamic_pointer_cast<QVLoadingScene>(stage->currentScene());
        ASSERT_TRUE(scene);
        EXPECT_EQ(scene->numChildren(), 0u) << "only native views";

        const auto& overlay = game->overlayView()->subviews();
        // The same overlay layer serves every case, so a view left by the previous device would
        // break this count. The label comes second and therefore lies over the image.
        ASSERT_EQ(overlay.size(), 2u);
        EXPECT_EQ(overlay[0], scene->launchImageView());
        EXPECT_EQ(overlay[1], scene->loadingLabel());

        const auto image = scene->launchImageView()->image();
        ASSERT_TRUE(image) << "the launch image is in the bundle";
        // Sizes are in points, so the tall phone expects 320 by 568 even at scale 2.
        EXPECT_EQ(image->width(), c.imageWidth);
        EXPECT_EQ(image->height(), c.imageHeight);
        const platform::Rect frame = scene->launchImageView()->frame();
        EXPECT_NEAR(frame.x, c.imageFrame.x, 1e-3);
        EXPECT_NEAR(frame.y, c.imageFrame.y, 1e-3);
        EXPECT_NEAR(frame.width, c.imageFrame.width, 1e-3);
        EXPECT_NEAR(frame.height, c.imageFrame.height, 1e-3);

        const auto& label = *scene->loadingLabel();
        EXPECT_NEAR(label.frame().x, c.labelX, 1e-3);
        EXPECT_NEAR(label.frame().y, c.labelTop, 1e-3);
        // Unlike position and font size, the label's box is the same on each device.
        EXPECT_EQ(label.frame().width, 800);
        EXPECT_EQ(label.frame().height, 40);
        EXPECT_NEAR(label.font().pointSize, c.fontSize, 1e-3);
        EXPECT_EQ(label.font().name, "EurostileBold");
        EXPECT_TRUE(label.font().bold) << "the bundled bold face stands in for the named one";
        EXPECT_EQ(label.textColor(), (platform::Color{1, 1, 1, 1}));
        EXPECT_EQ(label.textAlignment(), platform::ui::TextAlignment::Left);
        EXPECT_EQ(label.text(), "Loading Data...");
        EXPECT_EQ(XKLocalizer::sharedInstance()->locale(), "en-US");

        // Switching away takes the native views with the scene.
        stage->switchScene(QVSceneClass::of<QVGameScene>());
        stage->advanceTime(0.03);
        EXPECT_TRUE(game->overlayView()->subviews().empty());
    }
}

TEST_F(SceneTest, TheLoadingLineFollowsTheLanguageChoice) {
    struct Case {
        std::vector<std::string> preferred;
        bool testLocalization;
        const char* locale;
    };
    for (const auto& c : std::vector<Case>{{{"fr-CA", "de-DE"}, false, "fr-FR"},
                                           {{"pt"}, false, "pt-BR"},
                                           {{"ja-JP"}, false, "en-US"},
                                           {{"de-DE"}, true, "leet"}}) {
        SCOPED_TRACE(c.locale);
        platform::setPreferredLanguagesForTesting(c.preferred);
        if (c.testLocalization) platform::UserDefaults::standard().setString("test_localization", "");
        else platform::UserDefaults::standard().removeObject("test_localization");
        auto stage = makeStage();
        stage->switchScene(QVSceneClass::of<QVLoadingScene>());
        EXPECT_EQ(XKLocalizer::sharedInstance()->locale(), c.locale);
        // No other scene follows here to take the native views away, and the overlay layer
        // outlives each stage, so the loop empties it by hand.
        game->overlayView()->removeAllSubviews();
    }
}
