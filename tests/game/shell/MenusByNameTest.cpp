// Every menu, dialog, popup and tab that the game opens by class name has a maker: a class the
// registry can make as a dialog, or a maker of the map's menu opener. The names are read from the
// sources (every "QV...Menu", "...Dialog", "...Popup" and "...Tab" literal under src/game, and every
// --open-dialog-at of the run and screens tests), so a new opening is checked without being listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "game/data/QVErrorStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/QVRecordClasses.h"
#include "game/shell/QVScreenClasses.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "support/TestPaths.h"

namespace {

// The menus the game names but nobody has built yet. Each issue that builds one takes it off; an
// entry that has a maker fails the test, so the list only shrinks.
const std::set<std::string> kMenusStillToBuild = {
};

const std::filesystem::path kRoot = std::filesystem::path(qvtest::testDataDir()) / ".." / "..";

std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// name -> the first file that names it
std::map<std::string, std::string> namesOpenedByName() {
    std::map<std::string, std::string> names;
    const std::regex literal("\"(QV[A-Za-z0-9]+(Menu|Dialog|Popup|Tab))\"");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / "src" / "game")) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        const std::string text = readFile(entry.path());
        for (std::sregex_iterator it(text.begin(), text.end(), literal), end; it != end; ++it)
            names.emplace((*it)[1].str(), entry.path().lexically_relative(kRoot).string());
    }
    const std::regex flag("--open-dialog-at[ =]'?[0-9]+:(QV[A-Za-z0-9]+)");
    for (const char* folder : {"app", "screens"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(kRoot / "tests" / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string text = readFile(entry.path());
            for (std::sregex_iterator it(text.begin(), text.end(), flag), end; it != end; ++it)
                names.emplace((*it)[1].str(), entry.path().lexically_relative(kRoot).string());
        }
    }
    return names;
}

bool hasMaker(const std::string& name) {
    if (QVMapMenuOpener::hasMaker(name)) return true;
    const platform::ClassInfo* cls = platform::ClassRegistry::shared().find(name);
    if (!cls || !cls->canCreate()) return false;
    // Tabs are views their menu makes by name; everything else opens as a dialog.
    return name.ends_with("Tab") || cls->isSubclassOf(XKDialog::staticClassInfo());
}

}  // namespace

TEST(MenusByName, EveryMenuTheGameOpensByNameHasAMakerOrIsStillToBeBuilt) {
    qvRegisterRecordClasses();
    qvRegisterStaticTables();
    qvRegisterScreenClasses();

    const auto names = namesOpenedByName();
    ASSERT_GT(names.size(), 40u) << "the scan found the game's menus";
    for (const auto& [name, file] : names) {
        if (kMenusStillToBuild.count(name))
            EXPECT_FALSE(hasMaker(name)) << name << " has a maker now: take it off the list of menus still to build";
        else
            EXPECT_TRUE(hasMaker(name)) << name << " (named in " << file << ") has no maker and is not on the list of menus still to build";
    }
    for (const auto& name : kMenusStillToBuild)
        EXPECT_TRUE(names.count(name)) << name << " is no longer opened by name: take it off the list";
}
