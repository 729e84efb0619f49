/*
 * Exercises texture lookup by name, aliases and sprite animations against a small bundle written
 * to a temporary directory. SetUp points the main bundle there, empties the process-wide caches
 * and records log lines, from which the tests count atlas loads and unloads. TearDown removes the
 * log sink, empties the caches again and only then restores the bundle and its aliases. Most
 * animation tests step sprites by hand with times chosen to land on known frames; one also drives
 * a sprite through the broadcaster.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>

#include "GLFixture.h"
#include "SceneTestSupport.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVAnimatedSprite.h"
#include "scenegraph/QVAtlasAliasManager.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/QVUnloadableTextureAtlas.h"
#include "support/TempDir.h"

namespace {
using sgtest::writeFile;
using Strings = std::vector<std::string>;

// A bundle of two atlases ("units" from units.png, "icons" listed as icons but indexed by its
// image path "icons.png"), one single image file, aliases and animations.
class MediaTexturesTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        // Found while the main bundle is still the real one; setMainRoot below redirects it to the
        // temporary directory.
        const auto source = platform::Bundle::main().root() / "textures" / "test_atlas.png";
        for (const char* png : {"units.png", "icons.png", "lonely.png"})
            std::filesystem::copy_file(source, dir / png);
        // Neither the nameless entry nor "gone", which gets no XML file here, may keep later
        // entries from being indexed: "ring" is still found through "icons".
        writeFile(dir / "texture_atlas_names.xml",
              "<list><TextureAtlasName name=\"units\"/><TextureAtlasName/><TextureAtlasName name=\"gone\"/>"
              "<TextureAtlasName name=\"icons\"/><TextureAtlasName name=\"bad\"/></list>");
        // Indexed, but its image is missing: its names read as missing instead of raising.
        writeFile(dir / "bad.xml", "<TextureAtlas imagePath=\"bad.png\"><SubTexture name=\"broken\"/></TextureAtlas>");
        writeFile(dir / "units.xml",
              "<TextureAtlas imagePath=\"units.png\">"
              "<SubTexture name=\"red\" x=\"0\" y=\"0\" width=\"16\" height=\"16\"/>"
              "<SubTexture name=\"green\" x=\"16\" y=\"0\" width=\"16\" height=\"16\"/>"
              "<SubTexture name=\"blue\" x=\"32\" y=\"0\" width=\"16\" height=\"16\"/>"
              "<SubTexture name=\"trimmed\" x=\"48\" y=\"0\" width=\"12\" height=\"10\" frameX=\"-2\" frameY=\"-3\" "
              "frameWidth=\"16\" frameHeight=\"16\"/></TextureAtlas>");
        writeFile(dir / "icons.xml",
              "<TextureAtlas imagePath=\"icons.png\"><SubTexture name=\"ring\" x=\"0\" y=\"16\" width=\"32\" height=\"32\"/>"
              "</TextureAtlas>");
        writeFile(dir / "atlas_aliases.json", R"({"red": ["crimson", "scarlet"], "lonely": ["alone"], "blue": "navy"})");
        // "walk" shows each of its four frames for 0.25 s. The non-number in the offset of "blue"
        // must not stop it from loading.
        writeFile(dir / "sprite_animations.json", R"({
            "frame_offsets": {"green": [3, 4], "blue": [1, "x"]},
            "animations": {
                "walk": {"duration": 1, "frames": ["red", "green", "blue", "trimmed"], "events": [null, "step", null, "fire"]},
                "die": {"duration": 1, "looped": false, "frames": ["red", "green", "blue", "trimmed"]},
                "still": {"frames": ["red", "green"]},
                "gap": {"duration": 1, "frames": ["red", "nowhere", "green", "blue"], "events": ["a", "b", "c", "d"]},
                "empty": {"duration": 1, "frames": ["nowhere"]}
            }})");
        platform::Bundle::setMainRoot(dir.path());
        QVUnloadableTextureAtlas::resetForTesting();
        QVAnimation::resetForTesting();
        QVMedia::clearTextureCacheForTesting();
        QVAtlasAliasManager::sharedInstance().loadFile("atlas_aliases.json");
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must not stay installed once the test object is
        // gone.
        platform::setLogSink(nullptr);
        QVAnimation::resetForTesting();
        QVMedia::clearTextureCacheForTesting();
        QVUnloadableTextureAtlas::resetForTesting();
        platform::Bundle::resetMain();
        // The aliases are shared by the whole process: loading the file again under the restored
        // root replaces those of the test bundle.
        QVAtlasAliasManager::sharedInstance().loadFile("atlas_aliases.json");
        GLFixture::TearDown();
    }
    // Matches whole lines, not parts of them, so callers give the complete message.
    int count(const std::string& line) const { return static_cast<int>(std::count(log.begin(), log.end(), line)); }

    qvtest::TempDir dir;
    Strings log;
};
}  // namespace

TEST_F(MediaTexturesTest, AtlasesLoadOnceWhileUsedAndUnloadAfterTheLastImageDies) {
    auto first = QVMedia::imageWithTextureNamed("red");
    auto second = QVMedia::imageWithTextureNamed("red");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->texture(), second->texture());
    auto green = QVMedia::textureNamed("green");
    EXPECT_EQ(green->textureID(), first->texture()->textureID());
    EXPECT_EQ(count("Loading texture atlas: units"), 1);
    const std::string stats = QVUnloadableTextureAtlas::loadedAtlasStats();
    EXPECT_EQ(stats.rfind("Currently loaded atlas stats:\nAtlas \"units\":\n", 0), 0u) << stats;
    EXPECT_NE(stats.find("\n    Texture: \"green\"\n"), std::string::npos) << stats;
    EXPECT_NE(stats.find("\n    Texture: \"red\"\n"), std::string::npos) << stats;

    // Three users hold the atlas: two images and the bare texture "green". Dropping two leaves the
    // second image, and the unload line appears as soon as that goes.
    first.reset();
    green.reset();
    EXPECT_EQ(count("Unloading texture atlas: units"), 0);
    second.reset();
    EXPECT_EQ(count("Unloading texture atlas: units"), 1);
    EXPECT_TRUE(QVMedia::textureNamed("blue"));
    EXPECT_EQ(count("Loading texture atlas: units"), 2);

    // Indexed by the image path's stem, loaded from that name's XML file.
    auto ring = QVMedia::textureNamed("ring");
    ASSERT_TRUE(ring);
    EXPECT_FLOAT_EQ(ring->width(), 32);
    EXPECT_EQ(count("Loading texture atlas: icons"), 1);
}

TEST_F(MediaTexturesTest, AliasesResolveBeforeAtlasesAndFilesWhichAreCached) {
    auto red = QVMedia::textureNamed("red");
    EXPECT_EQ(QVMedia::textureNamed("crimson"), red);
    EXPECT_EQ(QVMedia::textureNamed("scarlet"), red);
    // A list-less alias entry is skipped.
    EXPECT_EQ(QVMedia::textureNamed("navy"), nullptr);
    EXPECT_EQ(count("Can't find texture: navy"), 1);

    // Held by no atlas: the single file, loaded once.
    auto lonely = QVMedia::textureNamed("alone");
    ASSERT_TRUE(lonely);
    EXPECT_FLOAT_EQ(lonely->width(), 64);
    // Loaded under its alias, the file comes back as the same object under its own name.
    EXPECT_EQ(QVMedia::textureNamed("lonely"), lonely);

    EXPECT_EQ(QVMedia::textureNamed("broken"), nullptr);
    EXPECT_EQ(count("Can't find texture: broken"), 1);
    EXPECT_EQ(QVMedia::imageWithTextureNamed("nowhere"), nullptr);
    EXPECT_EQ(count("Can't find texture: nowhere"), 1);
    EXPECT_EQ(count("Error: Can't find image named nowhere"), 1);
}

TEST_F(MediaTexturesTest, AnimationFramesFollowTimeLoopAndEnd) {
    auto walk = QVAnimatedSprite::animatedSpriteWithAnimation("walk", false);
    ASSERT_TRUE(walk);
    EXPECT_EQ(walk->currentFrame(), 0);
    struct Step { double t; int frame; Strings events; };
    // Steps exact in binary: 0.25 s shows frame 1, 0.875 s frame 3, 1.0 s frame 0 again.
    for (const Step& s : {Step{0.25, 1, {"step"}}, Step{0.125, 1, {}}, Step{0.5, 3, {"fire"}}, Step{0.125, 0, {}},
                          Step{0.5, 2, {}}}) {
        // A step reports the event of the frame it newly lands on. The second step stays on frame
        // 1 and returns nothing; the last goes from frame 0 to frame 2 and leaves out the "step"
        // of frame 1.
        EXPECT_EQ(walk->advanceTime(s.t), s.events) << s.t;
        EXPECT_EQ(walk->currentFrame(), s.frame) << s.t;
    }
    // Frame 1's offset and size place its quad.
    walk->setAnimation("walk");
    // Setting the same animation again restarts it: counted on from 0.5 s, this step would reach
    // frame 3 instead of frame 1.
    walk->advanceTime(0.25);
    const auto b = walk->bounds();
    EXPECT_FLOAT_EQ(b.x, 3);
    EXPECT_FLOAT_EQ(b.y, 4);
    EXPECT_FLOAT_EQ(b.width, 16);

    auto die = QVAnimatedSprite::animatedSpriteWithAnimation("die", false);
    EXPECT_EQ(die->advanceTime(0.875), Strings{});
    EXPECT_EQ(die->currentFrame(), 3);
    // 0.875 + 0.125 reaches the duration of 1 s. Without looping the last frame stays, and a
    // further step reports the end again.
    EXPECT_EQ(die->advanceTime(0.125), Strings{"animation_ended"});
    EXPECT_EQ(die->advanceTime(0.5), Strings{"animation_ended"});
    EXPECT_EQ(die->currentFrame(), 3);

    auto still = QVAnimatedSprite::animatedSpriteWithAnimation("still", false);
    EXPECT_EQ(still->advanceTime(100), Strings{});
    EXPECT_EQ(still->currentFrame(), 0);
}

TEST_F(MediaTexturesTest, MissingFramesMoveUpWhileEventsKeepTheirPlaces) {
    auto gap = QVAnimatedSprite::animatedSpriteWithAnimation("gap", false);
    ASSERT_TRUE(gap);
    EXPECT_EQ(gap->animation()->numFrames(), 3);
    EXPECT_EQ(count("Couldn't load texture \"nowhere\" for animation \"gap\""), 1);
    // Three frames are left, so each lasts 1/3 s. 0.34 s reaches index 1, now "green", with event
    // "b", which was written beside the missing frame; 0.68 s reaches index 2, "blue", with "c".
    EXPECT_EQ(gap->advanceTime(0.34), Strings{"b"});
    EXPECT_EQ(gap->texture(), QVMedia::textureNamed("green"));
    EXPECT_EQ(gap->advanceTime(0.34), Strings{"c"});
    EXPECT_EQ(gap->texture(), QVMedia::textureNamed("blue"));
}

TEST_F(MediaTexturesTest, SwitchingFallingBackAndAdvancingThroughTheBroadcaster) {
    auto sprite = QVAnimatedSprite::animatedSpriteWithAnimation("walk");
    sprite->advanceTime(0.6);
    sprite->setAnimation("run");
    EXPECT_EQ(count("Couldn't load animation: run"), 1);
    EXPECT_EQ(sprite->currentAnimationName(), "walk");
    EXPECT_EQ(sprite->currentFrame(), 2);
    sprite->setAnimation("die");
    EXPECT_EQ(sprite->currentAnimationName(), "die");

    // Auto-animating sprites step on every pre-render event while they live.
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.5));
    // The switch to "die" began at time zero: 0.5 s shows frame 2, whereas 0.6 + 0.5 = 1.1 s would
    // have ended on frame 3.
    EXPECT_EQ(sprite->currentFrame(), 2);
    std::weak_ptr<QVAnimatedSprite> weak = sprite;
    sprite.reset();
    // The broadcaster must not own its listeners, or the sprite would live on here. The next
    // dispatch then runs with this listener gone.
    EXPECT_TRUE(weak.expired());
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(0.5));

    // Not an animation (or one without textures), but a texture: a still sprite of it.
    auto plain = QVAnimatedSprite::animatedSpriteWithAnimation("blue");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->texture(), QVMedia::textureNamed("blue"));
    EXPECT_EQ(plain->advanceTime(1), Strings{});
    // "empty" is listed, but its one frame cannot be loaded and no texture bears its name to fall
    // back on. isAnimated still says yes, so a true answer does not promise a sprite.
    EXPECT_FALSE(QVAnimatedSprite::animatedSpriteWithAnimation("empty"));
    EXPECT_FALSE(QVAnimatedSprite::animatedSpriteWithAnimation("nothing"));
    EXPECT_TRUE(QVAnimatedSprite::isAnimated("empty"));
    EXPECT_FALSE(QVAnimatedSprite::isAnimated("nothing"));
}
