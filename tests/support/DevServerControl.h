#pragma once
// The development server's control interface ("faults", "requests", ...) from client-side tests.
#include <string>

#include "platform/Value.h"
#include "support/DevServerProcess.h"

namespace qvtest {

// Sends one control request and waits for it; the JSON reply, or null when there was none. It
// uses a loop and client of its own, so the test's loop does not turn while it waits.
platform::Value devServerControl(const DevServerProcess& server, const std::string& method, const std::string& path,
                                 const std::string& body = {});

}  // namespace qvtest
