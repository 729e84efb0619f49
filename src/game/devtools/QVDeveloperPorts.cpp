/*
 * Turns launch options into open sockets, or into null pointers for ports that were not wanted or
 * not allowed. openFromLaunchOptions only finds out the build kind; the refusal itself sits in
 * open, so direct callers meet it too.
 */
#include "game/devtools/QVDeveloperPorts.h"

#include "game/devtools/QVTcpServer.h"
#include "kit/XKServerConfig.h"
#include "kit/devtools/XKConfigServer.h"
#include "platform/LaunchOptions.h"
#include "platform/Log.h"

QVDeveloperPorts QVDeveloperPorts::open(std::optional<int> consolePort, std::optional<int> configServerPort, bool developmentBuild,
                                        std::shared_ptr<platform::MainLoop> loop) {
    QVDeveloperPorts ports;
    // Asked before the build kind, so a launch without port options logs nothing.
    if (!consolePort && !configServerPort) return ports;
    if (!developmentBuild) {
        // The console drives the game: a build players get never listens for it.
        platform::logInfo("--debug-console and --config-server are ignored: this is not a development build");
        return ports;
    }
    if (consolePort) ports.console = QVTcpServer::create(*consolePort, loop);
    if (configServerPort) ports.configServer = XKConfigServer::create(*configServerPort, loop);
    return ports;
}

QVDeveloperPorts QVDeveloperPorts::openFromLaunchOptions() {
    const auto options = platform::LaunchOptions::current();
    if (!options.debugConsolePort && !options.configServerPort) return {};
    bool development = false;
    // If the server settings cannot be read, development stays false and open refuses the ports.
    try {
        development = XKServerConfig::sharedInstance().isLocal();
    } catch (const XKServerConfigError&) {
    }
    return open(options.debugConsolePort, options.configServerPort, development);
}
