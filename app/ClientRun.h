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
    // Asked before frame n is drawn; false leaves it undrawn (it still advances and reaches the
    // frame hook). A run that looks at few of its frames saves drawing the rest.
    std::function<bool(long frame)> draws;
    // Frames per second of a run with a frame step (SPView::setStepPace); 0 keeps the display's
    // pace. A run that waits on states, not on the wall clock, spends less time idle.
    double stepPace = 0;
};

// Draws the frame being ended when it was left undrawn; a frame hook calls it before it reads
// the frame's pixels. Does nothing outside a run's frame hook or when the frame was drawn.
void qvDrawFrameIfUndrawn();

// Parses the arguments (argv[0] is the program) and runs the client until it ends; the exit code.
int qvRunClient(int argc, char** argv, const QVClientRunHooks& hooks = {});
