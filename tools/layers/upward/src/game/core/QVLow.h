#pragma once
// A low folder that reaches up: the structure check must refuse this tree.
#include "game/shell/QVHigh.h"
