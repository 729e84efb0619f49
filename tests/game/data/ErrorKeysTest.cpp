// Every error key the client shows in its error popup has a row in both game-data files the build
// makes, so that no popup shows a bare key. The keys are read from the sources: each string of
// key form on a line that raises an error (a popup, a command's refusal or failure).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "kit/XKGameObject.h"
#include "support/TestPaths.h"
#include "services/XKDatabase.h"
#include "services/XKGameDataLoader.h"

namespace {

namespace fs = std::filesystem;

// Key -> the first place that raises it.
std::map<std::string, std::string> keysRaisedInSources() {
    static const char* const kRaising[] = {"showErrorPopup(", "createWithErrorString(", "sendErrorResultWithReason(",
                                           "WithError(", "showError(", "refusal = "};
    static const std::regex kKey("\"([A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+)\"");
    std::map<std::string, std::string> keys;
    const fs::path src = fs::path(qvtest::sourceDir()) / "src";
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const auto ext = entry.path().extension();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            bool raises = false;
            for (const char* marker : kRaising) raises = raises || line.find(marker) != std::string::npos;
            if (!raises) continue;
            for (std::sregex_iterator m(line.begin(), line.end(), kKey), end; m != end; ++m)
                keys.emplace((*m)[1].str(), fs::relative(entry.path(), src).string() + ":" + std::to_string(n));
        }
    }
    return keys;
}

std::set<std::string> errorKeysIn(const fs::path& file) {
    std::set<std::string> keys;
    std::string error;
    auto db = XKDatabase::open(file.string(), true, &error);
    EXPECT_TRUE(db) << file << ": " << error;
    if (!db) return keys;
    EXPECT_TRUE(db->setKey(XKGameDataLoader::fastInverseSquareRoot())) << file;
    db->query("SELECT error_key FROM error", [&](const platform::Dictionary& row) {
        keys.insert(xkrow::text(row, "error_key"));
        return true;
    });
    return keys;
}

}  // namespace

TEST(ErrorKeys, EveryKeyTheClientRaisesHasARowInBothGameDataFiles) {
    auto raised = keysRaisedInSources();
    // The scan must see the raising lines at all: two keys known to be raised.
    ASSERT_TRUE(raised.count("BAD_RESPONSE") && raised.count("CLAIM_RANDOM_REWARD_NOT_READY")) << raised.size() << " keys found";
    // Keys that travel through a table before a popup shows them (the training check), and the
    // refusals the development server answers with.
    for (const char* key : {"NOT_ENOUGH_GOLD", "INSUFFICIENT_IRON", "INSUFFICIENT_OIL", "INSUFFICIENT_TITANIUM", "INSUFFICIENT_URANIUM",
                            "INSUFFICIENT_MONEY", "NAME_TAKEN", "BAD_REQUEST", "BAD_COMMAND", "UNKNOWN_COMMAND"})
        raised.emplace(key, "listed here");

    const fs::path root(qvtest::sourceDir());
    const std::pair<const char*, fs::path> files[] = {
        {"bundle", root / "bundle/game_data/GameDataProvider.db"},
        {"server", fs::path(qvtest::devserverGeneratedDir()) / "sqlite/qv_20140601_1/GameDataProvider_en-US.db"},
    };
    for (const auto& [label, file] : files) {
        const auto rows = errorKeysIn(file);
        for (const auto& [key, where] : raised) EXPECT_TRUE(rows.count(key)) << label << " has no error row for " << key << " (" << where << ")";
    }
}
