/*
 * Gives each test one set of shared objects, so that requests made by the test itself and by an
 * XKAssetManager are answered on the same loop. SetUp prepares the folders and the log but starts
 * no server: a test calls startServer before it uses a helper that needs baseUrl, then usually
 * makeManager, loadIndex and settle. Waiting means turning the loop until a condition holds, with
 * a limit of 10. The helpers that ask the server something go through fetch, and the __control
 * paths read or clear its recorded requests and set faults.
 */
#pragma once
// Shared set-up of the asset tests: a manual-clock loop, a temporary caches and bundle folder,
// a development server over a private copy of its fixtures, and the kit log kept in the folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "kit/XKLog.h"
#include "kit/assets/XKAssetManager.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Reachability.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"
#include "support/TestPaths.h"

namespace assettest {

using Json = nlohmann::json;
namespace fs = std::filesystem;

// Makes the parent folders first, because an ofstream creates only the file. Binary mode keeps the
// bytes as given, which matters where a checksum is taken over them.
inline void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Members are destroyed in reverse order, so dir, declared first, outlives the server and the log
// that use paths below it.
struct AssetFixture : ::testing::Test {
    qvtest::TempDir dir;
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>();
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    std::shared_ptr<platform::HttpClient> http = std::make_shared<platform::HttpClient>();
    std::shared_ptr<platform::Reachability> network = platform::Reachability::create(true);
    std::shared_ptr<XKLog> log;
    std::unique_ptr<qvtest::DevServerProcess> server;
    // Read by makeManager, so a test that wants other settings changes this before that call.
    platform::Dictionary settingsValues{{"is_using_asset_index", true}};

    // Only a path: SetUp creates the bundle folder but not this one.
    fs::path caches() const { return dir.path() / "caches"; }
    fs::path bundle() const { return dir.path() / "bundle"; }
    fs::path fixtures() const { return dir.path() / "fixtures"; }

    void SetUp() override {
        XKLog::Options o;
        o.directory = dir.path() / "Logs";
        o.loop = loop;
        o.reachability = network;
        log = XKLog::create(o);
        XKLog::setShared(log);
        fs::create_directories(bundle());
        fs::copy(fs::path(qvtest::testDataDir()) / "../../tools/devserver/fixtures", fixtures(), fs::copy_options::recursive);
    }
    // The shared log is global; clearing it keeps the next test from writing to a log whose folder
    // belongs to this one.
    void TearDown() override { XKLog::setShared(nullptr); }

    void startServer() {
        // Ends the old process before the new one starts; the assignment alone would start the new
        // one first.
        server.reset();
        server = std::make_unique<qvtest::DevServerProcess>(std::vector<std::string>{"--fixtures", fixtures().string()});
        ASSERT_TRUE(server->running()) << server->error();
    }

    // A second call gives another manager over the same caches folder, so a test can look at what
    // an earlier manager left there.
    std::shared_ptr<XKAssetManager> makeManager(platform::Device device = platform::Device(platform::DeviceKind::Phone, 1)) {
        XKAssetManager::Options o;
        o.settings = std::make_shared<XKAssetDictionarySettings>(settingsValues);
        o.http = http;
        o.loop = loop;
        o.reachability = network;
        o.cachesPath = caches();
        o.mainBundlePath = bundle();
        o.device = device;
        return XKAssetManager::create(o);
    }

    // One request through the test's own client, the loop turned until it answers.
    platform::HttpResult fetch(const std::string& method, const std::string& url, const std::string& body = {}) {
        platform::HttpRequest r;
        r.method = method;
        r.url = url;
        r.body = body;
        if (!body.empty()) r.headers = {{"Content-Type", "application/json"}};
        std::optional<platform::HttpResult> result;
        http->send(std::move(r), [&](platform::HttpResult got) { result = std::move(got); }, loop);
        EXPECT_TRUE(loop->runUntil([&] { return result.has_value(); }, 10));
        // If the wait runs out, the expectation above has already failed the test and the caller
        // gets an empty result.
        return result ? *result : platform::HttpResult{};
    }
    std::string indexText() { return fetch("GET", server->baseUrl() + "images/asset_index/iphone_index_1.json").response->body; }
    Json index() { return Json::parse(indexText()); }
    // Requests the server received for one path.
    std::vector<Json> recorded(const std::string& path) {
        // The path goes into the query unescaped, so it must hold no characters that need escaping
        // there.
        auto r = fetch("GET", server->baseUrl() + "__control/requests?path=" + path);
        std::vector<Json> out;
        const Json all = Json::parse(r.response->body);
        for (const auto& item : all["requests"]) out.push_back(item);
        return out;
    }
    void forget() { fetch("DELETE", server->baseUrl() + "__control/requests"); }
    // The assertion leaves only this helper; the calling test runs on after a failure.
    void fault(const Json& body) { ASSERT_EQ(fetch("POST", server->baseUrl() + "__control/faults", body.dump()).response->status, 200); }

    // Loads the index through the manager (checksum from the server) and waits for it.
    std::shared_ptr<XKAssetMap> loadIndex(XKAssetManager& manager) {
        // The checksum is taken from what the server holds now, so a test that edits the index
        // fixture does so before this call.
        manager.setAssetIndexMd5(XKAssetManager::md5ForData(indexText()));
        manager.setBaseCDNUrl(server->baseUrl());
        EXPECT_TRUE(loop->runUntil([&] { return manager.currentAssetMap() != nullptr; }, 10));
        return manager.currentAssetMap();
    }
    bool settle(XKAssetManager& manager) {
        return loop->runUntil([&] { return manager.pendingDownloadCount() == 0; }, 10);
    }
};

}  // namespace assettest
