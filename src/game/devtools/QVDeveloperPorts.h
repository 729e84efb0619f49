#pragma once
// The client's only listening sockets: the debug console and the live layout server, each on the
// loopback address and each opened only when asked for. A build for any server but the development
// one opens neither, whatever it is asked.
#include <memory>
#include <optional>

#include "platform/MainLoop.h"

class QVTcpServer;
class XKConfigServer;

struct QVDeveloperPorts {
    std::shared_ptr<QVTcpServer> console;
    std::shared_ptr<XKConfigServer> configServer;

    // Ports as the launch options give them (none: not asked for; 0: a free one).
    static QVDeveloperPorts open(std::optional<int> consolePort, std::optional<int> configServerPort, bool developmentBuild,
                                 std::shared_ptr<platform::MainLoop> loop = platform::MainLoop::mainShared());
    // From the current launch options, for a build whose server settings are "dev".
    static QVDeveloperPorts openFromLaunchOptions();
};
