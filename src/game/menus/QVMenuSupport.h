#pragma once
// src/game/menus: the general menus and the map's context menus. Above the HUD.
//
// What the general menus share: configured members join the view they belong in, and buttons
// without a target send their actions to the menu, tab or cell that owns them.
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/ClassInfo.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/ui/View.h"

void qvAdoptControls(platform::ui::View& into, const std::shared_ptr<platform::Object>& target,
                     std::initializer_list<std::shared_ptr<platform::ui::View>> controls);

// Registers the general menus' classes (main menu, profile and its tabs, settings, world choice).
void qvRegisterMenuClasses();

// Registers "debugCloneDialog" (the layout tools' fresh copy of an open dialog) for a dialog class
// that has one.
template <class D>
void qvAddCloneMethod(platform::ClassInfo& i) {
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<platform::Value>&) -> platform::Value {
        auto* d = dynamic_cast<D*>(&self);
        auto clone = d ? d->debugCloneDialog() : nullptr;
        return clone ? platform::Value(std::static_pointer_cast<platform::Object>(clone)) : platform::Value();
    });
}
