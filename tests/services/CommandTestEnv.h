/*
 * Sets up what a command needs to run in a test by pointing the process-wide data directory, main
 * loop, settings and HTTP client at private instances. Loop and settings share one manual clock. A
 * test constructs the environment, names a server with setServer, sends commands and then turns
 * the loop with runUntil. Since the hooks are process-wide, a second environment alive at the same
 * time would replace those of the first.
 */
#pragma once
// A manual clock and main loop, fixed settings and identity, and a private HTTP client for the
// command road's tests.
#include <memory>
#include <string>

#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/HttpClient.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/TempDir.h"
#include "services/XKServerCommand.h"
#include "services/XKServerCommandSettings.h"

namespace cmdtest {

struct CommandEnv {
    qvtest::TempDir dataDir;
    // Must stay declared before the loop and the settings, whose initializers use it.
    std::shared_ptr<platform::ManualClock> clock = std::make_shared<platform::ManualClock>(1000.0, 1.8e9 + 0.25);
    std::shared_ptr<platform::MainLoop> loop = std::make_shared<platform::MainLoop>(clock);
    std::shared_ptr<XKBasicServerCommandSettings> settings = std::make_shared<XKBasicServerCommandSettings>(clock);
    std::unique_ptr<platform::HttpClient> http = std::make_unique<platform::HttpClient>();

    CommandEnv() {
        platform::Paths::setDataDir(dataDir.path());
        platform::MainLoop::setMain(loop);
        platform::Bundle::resetMain();
        xkRegisterServerCommandClasses();
        settings->setIdentity("uuid-1", "req-9", "sess-5", "02:00:00:00:00:01");
        settings->setDeviceType("x86_64");
        settings->setUserAgent("qvtest/1.0");
        settings->setMetadataValue("client_build", platform::Value("101"));
        settings->setMetadataValue("api_version", platform::Value("7"));
        settings->setMetadataValue("client_version", platform::Value("1.2.0"));
        settings->setMetadataValue("game_name", platform::Value("qv"));
        settings->setMetadataValue("platform", platform::Value("linux"));
        XKServerCommandSettings::setShared(settings);
        XKServerCommandBatch::setHttpClient(http.get());
    }
    ~CommandEnv() {
        // The batch class was given a raw pointer, so it is cleared before the client is
        // destroyed.
        XKServerCommandBatch::setHttpClient(nullptr);
        http.reset();
        XKServerCommandSettings::setShared(nullptr);
    }
    void setServer(const std::string& baseURL) { settings->setMetadataValue("server_url", platform::Value(baseURL)); }
    bool runUntil(const std::function<bool()>& pred) { return loop->runUntil(pred, 20.0); }
};

}  // namespace cmdtest
