#pragma once
// The client's whole run, callable from a program that drives it frame by frame (the screen
// checks run it in their own process with a hook at the end of every frame).
#include <functional>

namespace platform {
class Window;
}

struct QVClientRunHooks {
    // Called on the main thread after each frame's own flags; answering true ends the run after
    // that frame.
    std::function<bool(platform::Window& window, long frame)> frame;
};

// Parses the arguments (argv[0] is the program) and runs the client until it ends; the exit code.
int qvRunClient(int argc, char** argv, const QVClientRunHooks& hooks = {});
