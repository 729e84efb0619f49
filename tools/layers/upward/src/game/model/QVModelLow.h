#pragma once
// Reaches up by a path from its own folder, and down by legitimate spellings the check must pass.
#include "../menus/QVMenuHigh.h"
#include "../core/QVLow.h"
#include "QVModelSibling.h"
#include "game/core/QVCoreShared.h"
#include <string>
