/*
 * Keeps the one restart handler and calls it if set.
 */
#include "game/core/QVGameRestart.h"

std::function<void()>& qvGameRestartHandler() {
    static std::function<void()> handler;
    return handler;
}

void qvRequestGameRestart() {
    if (const auto& handler = qvGameRestartHandler()) handler();
}
