#pragma once
// Restarting the whole game (after joining or switching worlds) belongs to the app delegate on
// top; the folders below ask for it here. The delegate fills the handler when it becomes the
// shared one; until then a request does nothing.
#include <functional>

std::function<void()>& qvGameRestartHandler();
void qvRequestGameRestart();
