#pragma once
// Live layouts: a developer pastes configuration JSON over a loopback connection while the game
// runs. The first line names the configuration (kept for the prompt only), the next lines are the
// text, and "DONE" loads it into the shared configuration index, rebuilds every open dialog that
// can make a fresh copy of itself, and posts kConfigurationsUpdatedNotification.
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "kit/devtools/SimpleTcpServer.h"

class XKConfigServer : public SimpleTcpServerDelegate, public std::enable_shared_from_this<XKConfigServer> {
public:
    static constexpr int kDefaultPort = 2000;
    // A paste larger than this is dropped rather than held.
    static constexpr std::size_t kMaxConfigBytes = 4u << 20;
    static constexpr const char* kConfigurationsUpdatedNotification = "XKConfigurationsUpdatedNotification";
    static constexpr const char* kNamePrompt = "ENTER CONFIG NAME\n";
    static constexpr const char* kLinePrompt = "ENTER LINE OR \"DONE\"\n";

    // Listens on 127.0.0.1 at `port` (0 picks a free one).
    static std::shared_ptr<XKConfigServer> create(int port = kDefaultPort,
                                                  std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared());

    std::string getWelcomeMessage() override { return kNamePrompt; }
    std::optional<std::string> executeCommand(const std::string& line) override;
    std::string replyForRefusedLine(const std::string& reason) override;
    // Loads configuration JSON; text that does not load shows an alert and changes nothing on screen.
    void loadConfigs(const std::string& text);

    bool loadingConfig() const { return loadingConfig_; }
    const std::string& aggregatedConfig() const { return aggregatedConfig_; }
    const SimpleTcpServer* server() const { return server_.get(); }

private:
    std::unique_ptr<SimpleTcpServer> server_;
    bool loadingConfig_ = false;
    std::string aggregatedConfig_;
};
