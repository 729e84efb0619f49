#pragma once
// Reaches up to the kit layer by a path from its own folder.
#include "../kit/KitHigh.h"
