#pragma once
// Game-data files for tests: the fixture SQL in each form, a loader over a temporary data folder,
// and an asset source answering from a table.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/Clock.h"
#include "support/TestPaths.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "services/XKGameDataFiles.h"
#include "services/XKGameDataLoader.h"
#include "services/XKStaticObject.h"
#include "support/TempDir.h"

namespace gamedatatest {

inline std::string fixtureSql() {
    std::string sql;
    EXPECT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "tests/services/fixtures/gamedata.sql", sql));
    return sql;
}

inline const char* kCerodPass = "fixture pass phrase";

// Builds the fixture in a form; the key form uses the client's key. Building (the SQL, then
// encryption or compression) was most of a short game test's time, and most tests make the same
// fixture again: a process builds each form of each SQL once and copies that file afterwards.
inline void buildFixture(const std::filesystem::path& path, XKGameDataForm form, const std::string& sql = fixtureSql()) {
    static std::mutex mutex;
    static std::map<std::pair<int, std::string>, std::string> built;
    std::lock_guard lock(mutex);
    const auto key = std::make_pair(static_cast<int>(form), sql);
    if (const auto it = built.find(key); it != built.end()) {
        ASSERT_TRUE(platform::writeFileAtomically(path, it->second)) << path;
        return;
    }
    std::string secret = form == XKGameDataForm::Key ? XKGameDataLoader::fastInverseSquareRoot()
                         : form == XKGameDataForm::Cerod ? kCerodPass : "";
    std::string error;
    ASSERT_TRUE(xkBuildGameDatabase(sql, path, form, secret, 0, &error)) << error;
    std::string bytes;
    ASSERT_TRUE(platform::readFile(path, bytes)) << path;
    built.emplace(key, std::move(bytes));
}

// Answers asset requests from a queue of results per path; records what was asked.
class FakeAssetSource : public XKGameDataAssetSource {
public:
    struct Result {
        bool ok;
        std::string bytes;
    };
    void assetForPath(const std::string& path, Success success, Failure failure) override {
        requests.push_back(path);
        auto& q = results[path];
        if (q.empty()) return failure(platform::Error::withDescription("test", 404, "no such asset"));
        Result r = q.front();
        q.pop_front();
        if (r.ok) success(r.bytes);
        else failure(platform::Error::withDescription("test", 500, "download failed"));
    }
    void dropAsset(const std::string& path) override { dropped.push_back(path); }
    std::map<std::string, std::deque<Result>> results;
    std::vector<std::string> requests;
    std::vector<std::string> dropped;
};

struct RecordingDelegate : XKGameDataLoaderDelegate {
    void loadFailedWithError(const platform::Error& e) override { errors.push_back(e); }
    void loadFinished() override { ++finished; }
    int finished = 0;
    std::vector<platform::Error> errors;
};

// A data folder, a bundle folder with the fixture in every form, a manual clock, and a loader
// installed as the shared one.
class LoaderEnvironment {
public:
    explicit LoaderEnvironment(const std::string& sql = fixtureSql()) {
        platform::Paths::setDataDir(temp.path() / "data");
        bundleDir = temp.path() / "bundle" / "game_data";
        std::filesystem::create_directories(bundleDir);
        buildFixture(bundleDir / "GameDataProvider.db", XKGameDataForm::Key, sql);
        std::filesystem::copy_file(bundleDir / "GameDataProvider.db", bundleDir / "GameDataProvider_en-US.db");
        buildFixture(bundleDir / "GameDataProvider_en-US_cerod.db", XKGameDataForm::Cerod, sql);
        clock = std::make_shared<platform::ManualClock>();
        loop = std::make_shared<platform::MainLoop>(clock);
        assets = std::make_shared<FakeAssetSource>();
        loader = makeLoader();
        XKGameDataLoader::setSharedInstance(loader);
    }
    ~LoaderEnvironment() {
        loader->closeCurrentDatabase();
        XKGameDataLoader::setSharedInstance(nullptr);
    }

    // A loader as a new launch makes it (same folders and store file).
    std::shared_ptr<XKGameDataLoader> makeLoader() {
        auto l = XKGameDataLoader::create();
        l->setStore(std::make_shared<XKUserDefaultsGameDataStore>(temp.path() / "store.plist"));
        l->setAssetSource(assets);
        l->setBundleDataDirectory(bundleDir);
        l->setMainLoop(loop);
        l->initializeWithDefaultGameDataDirectory("qv_20140521_0", "qv_");
        return l;
    }

    std::filesystem::path versionDir(const std::string& v) const { return platform::Paths::caches() / "game_data_dbs" / v; }

    qvtest::TempDir temp;
    std::filesystem::path bundleDir;
    std::shared_ptr<platform::ManualClock> clock;
    std::shared_ptr<platform::MainLoop> loop;
    std::shared_ptr<FakeAssetSource> assets;
    std::shared_ptr<XKGameDataLoader> loader;
};

}  // namespace gamedatatest
