#include <filesystem>
#include <fstream>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "platform/Bundle.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEmitterManager.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "platform/Audio.h"
#include "scenegraph/QVSoundBundle.h"
#include "scenegraph/SPAudioEngine.h"
#include "support/TempDir.h"
#include "support/ToneFiles.h"

namespace {
using sgtest::writeFile;
using Strings = std::vector<std::string>;

struct FakeHost : QVEmitterHost {
    std::optional<float> zoom = 0.5f;
    std::optional<SPPoint> size = SPPoint(320, 480);
    SPPoint pan;
    std::shared_ptr<SPSprite> overlays = SPSprite::create();
    std::optional<float> cameraZoom() const override { return zoom; }
    std::optional<SPPoint> screenSize() const override { return size; }
    SPPoint screenPointOfHex(std::int32_t x, std::int32_t y) const override { return SPPoint(x * 10 + pan.x, y * 10 + pan.y); }
    std::shared_ptr<SPDisplayObjectContainer> nonScalingOverlays() const override { return overlays; }
};

// "Flash": a burst effect at time 0 (expires after 0.5 + 0.25 s) and a sound at 0.5 s;
// "Glow": a continuous effect; "Noise": sounds only.
class EmitterTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        writeFile(dir / "spark.pex", "<c><maxParticles value=\"8\"/><particleLifeSpan value=\"0.25\"/>"
                                 "<duration value=\"0.5\"/><speed value=\"0\"/><speedVariance value=\"0\"/></c>");
        writeFile(dir / "emitters.json", R"({
            "Flash": {"batches": [
                {"time": 0.5, "sounds": [{"files": ["boom.caf"], "mode": "all"}]},
                {"time": 0, "effects": [{"particleSystems": [
                    {"name": "spark.pex", "burst": true, "location": [5, 6], "offsetRanges": {"x": [-10, 10], "y": [0, 0]}}]}]},
                "junk"]},
            "Glow": {"batches": [{"effects": [{"mode": "random", "particleSystems": [{"name": "spark.pex"}, {"name": "spark.pex"}]}]}]},
            "Noise": {"batches": [{"sounds": [{"files": ["a.caf", "b.caf", "c.caf"]}]}]},
            "Battle": {"batches": [{"effects": [{"particleSystems": [{"name": "spark.pex"}]}]}]}
        })");
        for (const char* name : {"boom.caf", "a.caf", "b.caf", "c.caf"})
            ASSERT_TRUE(qvtest::writeTone(dir / name, SF_FORMAT_CAF | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 1.0));
        platform::Bundle::setMainRoot(dir.path());
        platform::MainLoop::setMain(loop);
        platform::AudioOutput::setLoopbackForTesting(true, 8000);
        QVEmitterDefinition::resetForTesting();
        QVMedia::resetForTesting();
        QVEmitterManager::setHost(host);
    }
    void TearDown() override {
        manager().removeAllEmittersForTesting();
        QVEmitterManager::setHost(nullptr);
        QVEmitterDefinition::resetForTesting();
        QVMedia::resetForTesting();
        SPAudioEngine::resetForTesting();
        platform::AudioOutput::setLoopbackForTesting(false);
        platform::MainLoop::setMain(nullptr);
        platform::Bundle::resetMain();
        GLFixture::TearDown();
    }
    static QVEmitterManager& manager() { return QVEmitterManager::sharedInstance(); }
    // The distance factor of every sound the emitter's last plays started.
    static Strings heard(const QVEmitter& emitter) {
        Strings factors;
        for (const auto& batch : emitter.batches())
            for (const auto& sound : batch->sounds())
                for (const auto& bundle : sound->activeSoundBundles()) {
                    char text[32];
                    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(bundle->volumeModifiers().at("sound")));
                    factors.push_back(text);
                }
        return factors;
    }

    qvtest::TempDir dir;
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(std::make_shared<platform::ManualClock>());
};
}  // namespace

TEST_F(EmitterTest, BatchesStartOnTheirStepAndTheEmitterEndsWhenAllHaveCompleted) {
    auto emitter = manager().startEmitterWithName("Flash", SPPoint(160, 240));
    ASSERT_EQ(emitter->batches().size(), 2u);
    EXPECT_EQ(emitter->batches()[0]->time(), 0);
    EXPECT_EQ(emitter->parent(), host->overlays.get());
    auto node = emitter->batches()[0]->effects()[0]->particleSystems()[0];
    EXPECT_GE(node->x(), -5);
    EXPECT_LE(node->x(), 15);
    EXPECT_EQ(node->y(), 6);
    // Nothing starts with the start call; the time-0 batch starts in the first step.
    EXPECT_EQ(node->particleSystem()->burstTime(), 0);
    manager().advanceTime(0.3);
    EXPECT_EQ(node->particleSystem()->burstTime(), 0.5);
    EXPECT_EQ(node->particleSystem()->numParticles(), 0);  // started, not advanced, in that step
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("boom.caf"), 0);
    manager().advanceTime(0.3);
    EXPECT_GT(node->particleSystem()->numParticles(), 0);
    // The 0.5 s batch starts in the second step; its sound is at the middle of the screen.
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("boom.caf"), 1);
    EXPECT_EQ(heard(*emitter), Strings{"1.000000"});
    // Points and sprites keep the particles' scale.
    EXPECT_FLOAT_EQ(node->particleSystem()->scaleFactor, 1);
    manager().advanceTime(0.1);
    manager().advanceTime(0.3);
    EXPECT_FALSE(emitter->isCompleted());
    manager().advanceTime(0.1);  // 0.8 s since the burst began: past its 0.5 s and the 0.25 s lives
    EXPECT_TRUE(emitter->isCompleted());
    EXPECT_TRUE(manager().emitters().empty());
    EXPECT_EQ(emitter->parent(), nullptr);
}

TEST_F(EmitterTest, SoundsFadeWithTheDistanceFromTheMiddleOfTheScreen) {
    struct Case { SPPoint at; const char* heard; };
    // Half the diagonal of 320 x 480 is 288.44 points.
    for (const Case& c : {Case{SPPoint(160, 240), "1.000000"}, Case{SPPoint(0, 0), "0.333333"},
                          Case{SPPoint(160, 800), "0.000000"}}) {
        QVMedia::resetForTesting();
        auto emitter = manager().startEmitterWithName("Flash", c.at);
        manager().advanceTime(0.6);
        EXPECT_EQ(heard(*emitter), Strings{c.heard});
        manager().removeAllEmittersForTesting();
    }
    // On a display object the factor comes from the offset within it, wherever it is.
    auto holder = SPSprite::create();
    holder->setX(160);
    holder->setY(240);
    QVMedia::resetForTesting();
    auto onSprite = manager().startEmitterWithName("Flash", *holder);
    EXPECT_EQ(onSprite->parent(), holder.get());
    manager().advanceTime(0.6);
    EXPECT_EQ(heard(*onSprite), Strings{"0.333333"});

    // Without "mode" one of the files plays; without a camera at volume 0.
    QVMedia::resetForTesting();
    host->size.reset();
    auto noise = manager().startEmitterWithName("Noise", SPPoint(160, 240));
    manager().advanceTime(0.1);
    EXPECT_EQ(heard(*noise), Strings{"0.000000"});
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("a.caf") + QVMedia::nCurrentlyPlayingSoundsForName("b.caf") +
                  QVMedia::nCurrentlyPlayingSoundsForName("c.caf"),
              1);
}

TEST_F(EmitterTest, AtMostThreeInstancesOfASoundPlayAndAutoVolumeFollowsTheEmitter) {
    std::vector<std::shared_ptr<QVEmitter>> flashes;
    for (int i = 0; i < 4; ++i) flashes.push_back(manager().startEmitterWithName("Flash", SPPoint(160, 240)));
    manager().advanceTime(0.6);
    EXPECT_EQ(QVMedia::nCurrentlyPlayingSoundsForName("boom.caf"), 3);
    EXPECT_EQ(heard(*flashes[3]), Strings{});

    // A hex emitter moves with the map, and its sounds' "distance_modifier" follows it.
    manager().removeAllEmittersForTesting();
    QVMedia::resetForTesting();
    host->pan = SPPoint(160, 240);
    auto atHex = manager().startEmitterWithName("Flash", 0, 0);
    manager().advanceTime(0.6);
    ASSERT_EQ(heard(*atHex), Strings{"1.000000"});
    manager().advanceTime(0.01);  // the steps after the start refresh the distance
    const auto bundle = atHex->batches()[1]->sounds()[0]->activeSoundBundles()[0];
    EXPECT_FLOAT_EQ(bundle->volumeModifiers().at("distance_modifier"), 1);
    host->pan = SPPoint(0, 0);
    manager().advanceTime(0.1);
    EXPECT_NEAR(bundle->volumeModifiers().at("distance_modifier"), 1.0 / 3, 1e-5);
    EXPECT_NEAR(bundle->volume(), 1.0 / 3, 1e-5);
}

TEST_F(EmitterTest, BattlesFlashAtTheirHexWhichTheEmitterFollowsWithTheZoom) {
    manager();  // the game makes the manager before any battle
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPrepareForBattleEvent::initWithHexX(3, -2));
    ASSERT_EQ(manager().emitters().size(), 1u);
    auto battle = manager().emitters()[0];
    EXPECT_EQ(battle->anchor(), QVEmitter::AnchorHex);
    EXPECT_EQ(battle->parent(), host->overlays.get());
    manager().advanceTime(0.1);
    EXPECT_FLOAT_EQ(battle->x(), 30);
    EXPECT_FLOAT_EQ(battle->y(), -20);
    host->pan = SPPoint(100, 50);
    host->zoom = 0.25f;
    manager().advanceTime(0.1);
    EXPECT_FLOAT_EQ(battle->x(), 130);
    EXPECT_FLOAT_EQ(battle->y(), 30);
    auto system = battle->batches()[0]->effects()[0]->particleSystems()[0]->particleSystem();
    EXPECT_FLOAT_EQ(system->scaleFactor, 0.25f);
    // A continuous effect runs until stopped.
    for (int i = 0; i < 20; ++i) manager().advanceTime(0.1);
    EXPECT_EQ(manager().emitters().size(), 1u);
    battle->stop();
    manager().advanceTime(0.1);
    EXPECT_TRUE(manager().emitters().empty());

    // Random mode starts one of its systems; unknown names finish at once without a host as well.
    auto glow = manager().startEmitterWithName("Glow", SPPoint(0, 0));
    manager().advanceTime(0.1);
    int started = 0;
    for (const auto& node : glow->batches()[0]->effects()[0]->particleSystems())
        started += node->particleSystem()->burstTime() > 0;
    EXPECT_EQ(started, 1);
    QVEmitterManager::setHost(nullptr);
    auto nothing = manager().startEmitterWithName("Nothing", 1, 1);
    EXPECT_EQ(nothing->parent(), nullptr);
    manager().advanceTime(0.1);
    EXPECT_EQ(manager().emitters().size(), 1u);  // only "Glow" is left
}
