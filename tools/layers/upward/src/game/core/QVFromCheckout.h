#pragma once
// Reaches up through the checkout's root, which batched compiles have on the include path.
#include "src/game/shell/QVHigh.h"
