#pragma once
// Reaches up with an angled include from the include path.
#include <game/hud/QVHudHigh.h>
