// The sounds and effects the build synthesises into the bundle: what the client loads of them,
// and that the generator gives the same bytes for the same seed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "platform/Audio.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/gl/GLContext.h"
#include "support/TestPaths.h"
#include "scenegraph/QVMedia.h"
#include "scenegraph/SPAudioEngine.h"
#include "scenegraph/SPSound.h"
#include "scenegraph/SPTexture.h"
#include "scenegraph/SXParticleSystem.h"
#include "support/TempDir.h"

namespace {
namespace fs = std::filesystem;

const fs::path kSourceList = fs::path(qvtest::sourceDir()) / "tools/mediagen/sounds.txt";
// The generator comes from the build tree, unlike the list of sounds, so the tool must be built
// before these tests run.
const fs::path kGenerator = fs::path(qvtest::binaryDir()) / "tools/mediagen/mediagen";

// Gives one name per line, skipping empty lines and those that begin with #. A list that can't be
// opened gives no names, which the caller's check on the count catches.
std::vector<std::string> listedSounds() {
    std::vector<std::string> names;
    std::ifstream list(kSourceList);
    for (std::string line; std::getline(list, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line);
    return names;
}

// Opened as binary so that the comparisons see the exact bytes. A path that can't be opened gives
// an empty string.
std::string contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The loopback output and a log sink for one test, put back however it ends.
struct QuietAudio {
    std::vector<std::string> lines;
    QuietAudio() {
        platform::AudioOutput::setLoopbackForTesting(true, 8000);
        // The engine is reset after the output is switched, here and in the destructor, so that no
        // engine state from the other output carries over.
        SPAudioEngine::resetForTesting();
        // The sink captures this object's address, so a QuietAudio must stay where it was made
        // until its destructor clears the sink.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    }
    ~QuietAudio() {
        platform::setLogSink(nullptr);
        SPAudioEngine::resetForTesting();
        platform::AudioOutput::setLoopbackForTesting(false);
    }
};

TEST(GeneratedMedia, EverySoundLoadsOnItsPathAndTheEffectFilesDecode) {
    platform::Bundle::resetMain();
    QuietAudio audio;
    auto& lines = audio.lines;
    const auto names = listedSounds();
    // Keeps the loop below from passing on an empty or shortened list.
    ASSERT_GT(names.size(), 30u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto sound = SPSound::initWithContentsOfFile(name);
        ASSERT_TRUE(sound);
        EXPECT_GT(sound->duration(), 0.2);
        // The file type decides the class: a .caf must become an SPALSound, while the rest must be
        // big-endian 16-bit files that become an SPAVSound.
        if (name.ends_with(".caf")) {
            EXPECT_TRUE(std::dynamic_pointer_cast<SPALSound>(sound));
        } else {
            EXPECT_TRUE(std::dynamic_pointer_cast<SPAVSound>(sound));
            auto file = platform::AudioFile::open(platform::Bundle::main().pathForResource(name)->string());
            ASSERT_TRUE(file);
            EXPECT_TRUE(file->format().bigEndian);
            EXPECT_EQ(file->format().bitsPerChannel, 16);
            EXPECT_TRUE(sound->createChannel());
        }
    }

    // "Battle" and "Test" name particle files whose soft-disc textures decode.
    const auto emitters = platform::Bundle::main().contentsOfResource("emitters.json");
    ASSERT_TRUE(emitters);
    EXPECT_NE(emitters->find("\"Battle\""), std::string::npos);
    EXPECT_NE(emitters->find("\"Test\""), std::string::npos);
    // The textures need a current GL context to load. Nothing is drawn, so 8 by 8 pixels are
    // enough.
    auto gl = platform::gl::GLContext::createHeadless(8, 8);
    ASSERT_TRUE(gl);
    gl->makeCurrent();
    for (const char* file : {"battle_flash.pex", "battle_smoke.pex", "battle_sparks.pex", "test_sparkle.pex"}) {
        SCOPED_TRACE(file);
        EXPECT_NE(emitters->find(file), std::string::npos);
        auto system = SXParticleSystem::particleSystemWithContentsOfFile(file);
        ASSERT_TRUE(system && system->texture());
        EXPECT_EQ(system->texture()->width(), 32);
    }
    // The only lines: each AIFC is sent to the player, as big-endian PCM is.
    for (const auto& line : lines)
        if (line.find("will be played with AVAudioPlayer [Reason: sounds must be little-endian]") == std::string::npos)
            ADD_FAILURE() << "logged: " << line;
}

// Every sound file name written as a string in the files under `dir` with one of `extensions`.
std::set<std::string> soundNamesIn(const fs::path& dir, const std::set<std::string>& extensions) {
    // The opening quote must stand right before the name and the closing one right after the
    // extension. "button_click.aifc" is found, while a name with a folder before it or one put
    // together at run time is not.
    static const std::regex quoted(R"re("([A-Za-z0-9_]+\.(aifc|caf|mp3))")re");
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file() || !extensions.count(entry.path().extension().string())) continue;
        const std::string text = contents(entry.path());
        // Group 1 is the name without its quotes. The text is kept in a variable because the
        // iterator reads from it throughout the loop.
        for (std::sregex_iterator it(text.begin(), text.end(), quoted), end; it != end; ++it) names.insert((*it)[1].str());
    }
    return names;
}

TEST(GeneratedMedia, EverySoundTheConfigurationsOrTheCodeNameIsInTheBundle) {
    platform::Bundle::resetMain();
    const fs::path source(qvtest::sourceDir());
    const auto configured = soundNamesIn(source / "bundle/UIConfigurations", {".json"});
    EXPECT_TRUE(configured.count("button_click.aifc"));  // the game buttons' click
    auto named = soundNamesIn(source / "src", {".cpp", ".h"});
    named.erase("sound.mp3");  // the project reader's default file name for a key frame's sound, not a bundle file
    // Like the button click above, a name known to be there: it shows that the scan really read
    // the sources before the loop relies on it.
    EXPECT_TRUE(named.count(QVMedia::kThemeMusic));
    named.insert(configured.begin(), configured.end());
    for (const auto& name : named)
        EXPECT_TRUE(platform::Bundle::main().pathForResource(name)) << name << " is named but not in the bundle";
}

TEST(GeneratedMedia, TheSameSeedGivesTheSameBytesAndAnotherSeedOtherSounds) {
    platform::Bundle::resetMain();
    qvtest::TempDir dir;
    auto run = [&](const std::string& out, const std::string& seed) {
        // The paths stand in single quotes so that the shell keeps one with spaces together.
        const std::string cmd = "'" + kGenerator.string() + "' '" + (dir / out).string() + "' '" + kSourceList.string() +
                                "' --seed " + seed;
        return std::system(cmd.c_str());
    };
    ASSERT_EQ(run("a", "27"), 0);
    ASSERT_EQ(run("b", "27"), 0);
    ASSERT_EQ(run("c", "28"), 0);
    for (const char* file : {"ambiance.aifc", "theme_fadein.aifc", "unit_amount_decrement.caf", "battle_flash.pex", "emitters.json"}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(contents(dir / "a" / file), contents(dir / "b" / file));
        // The bundle's own files must equal those of seed 27, so the build and this test have to
        // use the same seed. A resource missing from the bundle falls back to a path that was
        // never written, which reads as empty and fails the comparison.
        EXPECT_EQ(contents(dir / "a" / file), contents(platform::Bundle::main().pathForResource(file).value_or(dir / "none")));
    }
    EXPECT_NE(contents(dir / "a" / "ambiance.aifc"), contents(dir / "c" / "ambiance.aifc"));
}

}  // namespace
