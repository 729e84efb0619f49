#pragma once
// src/game/menus: the general menus and the map's context menus. Above the HUD.
//
// What the general menus share: configured members join the view they belong in, and buttons
// without a target send their actions to the menu, tab or cell that owns them.
#include <initializer_list>
#include <memory>

#include "platform/Object.h"
#include "platform/ui/View.h"

void qvAdoptControls(platform::ui::View& into, const std::shared_ptr<platform::Object>& target,
                     std::initializer_list<std::shared_ptr<platform::ui::View>> controls);

// Registers the general menus' classes (main menu, profile and its tabs, settings, world choice).
void qvRegisterMenuClasses();
