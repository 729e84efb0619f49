#include "game/events/QVWarScenes.h"

#include "platform/Log.h"

// Until the war scene exists the switch is only logged, and the game is never in it.
void qvShowWorldDominationScene() { platform::logInfo("QVWorldDominationScene not available"); }
void qvShowGameScene() { platform::logInfo("QVWorldDominationScene not available"); }
bool qvInWorldDominationScene() { return false; }
