/*
 * Checks how XKProject turns a text description into groups and typed items, and how
 * xkParseTextPropertyList treats good and bad text. Before each test the fixture writes the
 * description and a small sounds folder on disk; a test then registers makers by file type,
 * creates the project and looks items up by extension, key or type. Registrations outlive a
 * project, so they are cleared before and after each test.
 */
#include <gtest/gtest.h>

#include "AssetTestSupport.h"
#include "kit/assets/XKProject.h"
#include "kit/assets/XKTextPropertyList.h"

using namespace assettest;

namespace {

// G1 lists four children, but MISSING has no entry. F3 is in no group and is placed by SOURCE_ROOT
// instead. Nested groups add up their paths: F2 lies at art, then ui, then menu.json.
const char* kDescription = R"(// !$*UTF8*$!
{
	archiveVersion = 1;
	objects = {
/* Begin groups */
		G1 = {isa = PBXGroup; children = (F1, D1, G2, MISSING, ); name = Art; path = art; sourceTree = "<group>"; };
		G2 = {isa = PBXGroup; children = (F2); path = ui; sourceTree = "<group>"; };
		F1 = {isa = PBXFileReference; lastKnownFileType = image.png; path = "hero.png"; sourceTree = "<group>"; };
		F2 = {isa = PBXFileReference; lastKnownFileType = text.json; name = "Menu \"Main\""; path = menu.json; sourceTree = "<group>"; };
		F3 = {isa = PBXFileReference; lastKnownFileType = image.png; path = shared/logo.png; sourceTree = SOURCE_ROOT; };
		D1 = {isa = PBXFileReference; lastKnownFileType = folder; path = sounds; sourceTree = "<group>"; };
	};
	rootObject = G1;
}
)";

XKProjectItemPtr makeFile(const std::shared_ptr<XKProject>& p, const platform::Dictionary& d) { return std::make_shared<XKProjectFile>(p, d); }

struct ProjectTest : ::testing::Test {
    qvtest::TempDir dir;
    // Paths resolve from the folder that holds Game.proj, so F3 becomes game/shared/logo.png.
    fs::path projectDir() const { return dir.path() / "game/Game.proj"; }
    void SetUp() override {
        XKProject::clearRegistrations();
        writeText(projectDir() / "project.pbxproj", kDescription);
        writeText(dir.path() / "game/art/sounds/boom.mp3", "x");
        writeText(dir.path() / "game/art/sounds/more/hit.png", "x");
    }
    void TearDown() override { XKProject::clearRegistrations(); }
};

}  // namespace

// Groups need no registered class, while file references without one are left out.
TEST_F(ProjectTest, WithoutRegisteredClassesOnlyGroupsAreLoaded) {
    auto project = XKProject::create(projectDir());
    EXPECT_FALSE(project->filesForExtension("png"));
    EXPECT_EQ(project->groups().size(), 2u);
    EXPECT_EQ(project->groups().at("G2")->fullPath(), (dir.path() / "game/art/ui").string());
}

TEST_F(ProjectTest, FilesAreTypedPlacedInTheirGroupsAndResolvedToFullPaths) {
    // Registered before create, since types without a maker are not loaded. No entry of the
    // description has the type sound.mp3; it serves boom.mp3, which is found in the sounds folder
    // on disk.
    for (const char* type : {"image.png", "text.json", "folder", "sound.mp3"}) XKProject::registerClass(makeFile, std::string(type));
    auto project = XKProject::create(projectDir());
    ASSERT_TRUE(project->loadAssets());
    auto pngs = project->filesForExtension("png");
    ASSERT_TRUE(pngs);
    std::set<std::string> paths;
    // Collected in a set so the order in which items are found does not matter.
    for (const auto& item : *pngs) paths.insert(item->fullPath());
    EXPECT_EQ(paths, (std::set<std::string>{(dir.path() / "game/art/hero.png").string(), (dir.path() / "game/shared/logo.png").string(),
                                            (dir.path() / "game/art/sounds/more/hit.png").string()}));
    auto menu = project->projectItems().at("F2");
    // The name is for display only here; the full path below is built from the path entry.
    EXPECT_EQ(menu->name, "Menu \"Main\"");
    EXPECT_EQ(menu->fullPath(), (dir.path() / "game/art/ui/menu.json").string());
    EXPECT_EQ(project->groups().at("G1")->children.size(), 3u);  // the unknown key is skipped
    auto sounds = project->filesForExtension("mp3");
    ASSERT_TRUE(sounds);
    EXPECT_EQ(sounds->at(0)->fullPath(), (dir.path() / "game/art/sounds/boom.mp3").string());
    // Entries without an extension below a folder are folders themselves.
    bool subFolder = false;
    for (const auto& item : project->itemsByFileType().at("folder")) subFolder |= item->path == "sounds/more";
    EXPECT_TRUE(subFolder);
}

// In order: a missing semicolon, an unclosed list, an unclosed string, an odd number of hex
// digits, text after the value, and no text at all.
TEST(XKTextPropertyList, BadTextGivesAnErrorNotAValue) {
    for (const char* text : {"{ a = b }", "{ a = (1, 2; }", "\"open", "{ a = <0a0>; }", "( a ) trailing", ""}) {
        platform::Error error;
        EXPECT_FALSE(xkParseTextPropertyList(text, &error)) << text;
        EXPECT_FALSE(error.localizedDescription().empty());
    }
    // The comma after y adds no third element, and \U00e9 becomes the two UTF-8 bytes c3 a9.
    auto v = xkParseTextPropertyList("{ d = <0a0b>; s = \"a\\nb\\U00e9\"; l = (x, y,); }");
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)["d"].bytes(), (platform::Bytes{10, 11}));
    EXPECT_EQ((*v)["s"].stringValue(), "a\nb\xc3\xa9");
    EXPECT_EQ((*v)["l"].size(), 2u);
}
