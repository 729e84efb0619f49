/*
 * Holds the frame number in a plain long, with no locking.
 */
#include "game/core/QVRunningFrame.h"

namespace {
long gRunningFrame = 0;
}

long qvRunningFrame() { return gRunningFrame; }
void qvSetRunningFrame(long frame) { gRunningFrame = frame; }
