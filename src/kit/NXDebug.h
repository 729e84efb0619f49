#pragma once
// Debugging aid.
class NXDebug {
public:
    // Reads the current call stack's symbols; writes nothing.
    static void printCallStack();
};
