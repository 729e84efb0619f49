/*
 * Captures at most 64 stack frames, resolves their symbols and frees the array.
 */
#include "kit/NXDebug.h"

#include <execinfo.h>

#include <cstdlib>

void NXDebug::printCallStack() {
    void* frames[64];
    const int n = backtrace(frames, 64);
    std::free(backtrace_symbols(frames, n));
}
