// The map art the build draws (tools/artgen into <build>/bundle), read through the loaders the
// game uses: the atlas index, the aliases, the building animations and the repeating terrain.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "GLFixture.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "support/TestPaths.h"
#include "scenegraph/QVAtlasAliasManager.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/QVUnloadableTextureAtlas.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPTexture.h"

namespace {

class GeneratedArtTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        platform::Bundle::resetMain();
        resetMedia();
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log.push_back(line); });
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        setScale(-1);
        SPStage::setSupportHighResolutions(false);
        resetMedia();
        GLFixture::TearDown();
    }
    static void setScale(float scale) {
        SPStage::setSupportHighResolutions(true);
        SPStage::setContentScaleFactor(scale);
    }
    static void resetMedia() {
        QVMedia::clearTextureCacheForTesting();
        QVUnloadableTextureAtlas::resetForTesting();
        QVAtlasAliasManager::sharedInstance().loadFile("atlas_aliases.json");
    }
    static std::string atlasOf(const std::shared_ptr<SPTexture>& texture) {
        auto sub = std::dynamic_pointer_cast<QVRefCountedSubTexture>(texture);
        return sub && sub->atlas() ? sub->atlas()->name() : "";
    }
    // The texture drawn over a plain colour (white unless given) at (0, 0) of the stage at `scale` times its size.
    void drawOver(const std::shared_ptr<SPTexture>& texture, float scale, std::uint32_t background = 0xffffff) {
        stage->removeAllChildren();
        stage->addChild(SPQuad::create(kSize, kSize, background));
        auto image = SPImage::create(texture);
        image->setScaleX(scale), image->setScaleY(scale);
        stage->addChild(image);
        render();
    }
    // How many pixels of the frame hold a colour that `test` accepts (r, g, b).
    template <typename Test>
    int countPixels(Test test) {
        int n = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                const std::uint32_t px = pixel(x, y);
                if (test(channel(px, 0), channel(px, 1), channel(px, 2))) ++n;
            }
        return n;
    }
    static nlohmann::json bundleJson(const std::string& name) {
        auto text = platform::Bundle::main().contentsOfResource(name);
        return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
    }

    std::vector<std::string> log;
};

}  // namespace

// Every name of the manifest resolves, at both scales, through the atlases, the aliases or a
// file of its own, and no lookup logs a missing texture.
TEST_F(GeneratedArtTest, EveryManifestNameLoadsAtBothScales) {
    std::ifstream manifest(std::filesystem::path(qvtest::bundleDir()).parent_path() / "tools/artgen/manifest.txt");
    ASSERT_TRUE(manifest);
    std::vector<std::string> names;
    for (std::string line; std::getline(manifest, line);) {
        if (line == "[elsewhere]") break;
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    ASSERT_GT(names.size(), 40u);
    for (float scale : {1.0f, 2.0f}) {
        setScale(scale);
        resetMedia();
        // Held, so that each atlas loads once.
        std::vector<std::shared_ptr<SPTexture>> held;
        for (const auto& name : names) {
            auto texture = QVMedia::textureNamed(name);
            ASSERT_TRUE(texture) << name << " at scale " << scale;
            EXPECT_EQ(texture->scale(), scale) << name;
            held.push_back(texture);
        }
    }
    for (const auto& line : log) EXPECT_EQ(line.find("Can't find texture"), std::string::npos) << line;
}

TEST_F(GeneratedArtTest, AtlasesByLayerHoldTheHexMarksPropsAndBuildings) {
    auto player = QVMedia::textureNamed("hex_player");
    ASSERT_TRUE(player);
    EXPECT_EQ(atlasOf(player), "map_hexes");
    EXPECT_FLOAT_EQ(player->width(), 100);
    EXPECT_EQ(atlasOf(QVMedia::textureNamed("trees1")), "map_props");
    EXPECT_EQ(atlasOf(QVMedia::textureNamed("grass1")), "map_ground");
    EXPECT_EQ(atlasOf(QVMedia::textureNamed("shield_enemy_2")), "map_effects");

    // The player's glow is blue inside the hex, clear outside its slanted corners; the grid is an
    // outline, clear inside.
    drawOver(player, 0.5f);
    EXPECT_GT(channel(pixel(25, 14), 2), channel(pixel(25, 14), 0) + 40) << std::hex << pixel(25, 14);
    EXPECT_EQ(pixel(1, 1) >> 8, 0xffffffu) << std::hex << pixel(1, 1);
    drawOver(QVMedia::textureNamed("hex_light"), 0.5f, 0x000080);
    EXPECT_EQ(pixel(25, 14) >> 8, 0x000080u) << std::hex << pixel(25, 14);
    EXPECT_GT(channel(pixel(25, 0), 0), 40) << std::hex << pixel(25, 0);
    // Trees are green; rocks grey.
    auto green = [](int r, int g, int b) { return g > r + 30 && g > b + 30; };
    auto coloured = [](int r, int g, int b) { return r < 240 || g < 240 || b < 240; };
    auto grey = [](int r, int g, int b) { return std::abs(r - g) < 16 && std::abs(g - b) < 16 && r < 240; };
    drawOver(QVMedia::textureNamed("trees1"), 0.5f);
    EXPECT_GT(countPixels(green), countPixels(coloured) / 2);
    drawOver(QVMedia::textureNamed("rock1_1x1"), 0.5f);
    EXPECT_GT(countPixels(grey), 20);
    EXPECT_EQ(countPixels(green), 0);

    // A building key of the game data, and one of its animations, every frame in the first
    // frame's atlas.
    auto cc = QVMedia::textureNamed("headquarters");
    ASSERT_TRUE(cc);
    EXPECT_TRUE(atlasOf(cc).rfind("map_props", 0) == 0) << atlasOf(cc);
    const nlohmann::json animations = bundleJson("building_animations.json");
    ASSERT_TRUE(animations.contains("headquarters_Idle"));
    ASSERT_TRUE(animations.contains("iron_mine_patch_Active"));
    for (const auto& [name, animation] : animations.items()) {
        ASSERT_GT(animation["duration"].get<double>(), 0) << name;
        const auto& frames = animation["frames"];
        ASSERT_FALSE(frames.empty()) << name;
        const std::string atlas = atlasOf(QVMedia::textureNamed(frames[0].get<std::string>()));
        EXPECT_FALSE(atlas.empty()) << name;
        for (const auto& frame : frames) EXPECT_EQ(atlasOf(QVMedia::textureNamed(frame.get<std::string>())), atlas) << frame;
    }

    // Identical pictures share a region: the occupation emblem of a tank is its travel emblem.
    const nlohmann::json aliases = bundleJson("atlas_aliases.json");
    ASSERT_TRUE(aliases.contains("emblem_player_occupy_Tank"));
    EXPECT_EQ(QVMedia::textureNamed("emblem_player_travel_tank"), QVMedia::textureNamed("emblem_player_occupy_Tank"));
}

// The terrain is a gzipped legacy PVR of 8-bit RGBA, one power-of-two square per scale.
TEST_F(GeneratedArtTest, TerrainLoadsAsARepeatingTextureAtEachScale) {
    for (float scale : {1.0f, 2.0f}) {
        setScale(scale);
        auto terrain = SPTexture::textureWithContentsOfFile("terrainAtlas.pvr.gz");
        ASSERT_TRUE(terrain);
        EXPECT_FLOAT_EQ(terrain->width(), 256);
        EXPECT_FLOAT_EQ(terrain->scale(), scale);
        terrain->setRepeat(true);
        setScale(1);
        drawOver(terrain, 1);
        const std::uint32_t ground = pixel(10, 10);
        EXPECT_EQ(channel(ground, 3), 255);
        EXPECT_GT(channel(ground, 0), channel(ground, 2)) << std::hex << ground;  // earth, not water
    }
    // The header as the format has it: 52 bytes, pixel type 0x12, a "PVR!" tag.
    const auto bytes = SPTexture::decompressPvrFile(*platform::Bundle::main().pathForResource("terrainAtlas.pvr", "gz"));
    ASSERT_GE(bytes.size(), 52u + 256 * 256 * 4);
    EXPECT_EQ(bytes[0], 52);
    EXPECT_EQ(bytes[16], 0x12);
    EXPECT_EQ(std::string(bytes.begin() + 44, bytes.begin() + 48), "PVR!");
}
