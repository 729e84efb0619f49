/*
 * Puts configured controls into a menu's view, points their buttons at a handler, and enters the
 * general menus' classes in the shared registry.
 */
#include "game/menus/QVMenuSupport.h"

#include <mutex>

#include "game/menus/QVChooseWorldMenu.h"
#include "game/menus/QVMainMenu.h"
#include "game/menus/QVProfileMenu.h"
#include "game/menus/QVSettingsMenu.h"
#include "kit/ui/XKButton.h"
#include "platform/ClassInfo.h"

void qvAdoptControls(platform::ui::View& into, const std::shared_ptr<platform::Object>& target,
                     std::initializer_list<std::shared_ptr<platform::ui::View>> controls) {
    for (const auto& c : controls) {
        if (!c) continue;
        // A control that already has a superview stays where it is; only loose ones join this
        // view.
        if (!c->superview()) into.addSubview(c);
        // A target set earlier wins, so a button wired elsewhere keeps sending its actions there.
        if (auto b = std::dynamic_pointer_cast<XKButton>(c); b && !b->target()) b->setTarget(target);
    }
}

void qvRegisterMenuClasses() {
    static std::once_flag once;
    // Later calls, from any thread, find the flag set and register nothing twice.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVMainMenuCommon::staticClassInfo(), &QVMainMenu::staticClassInfo(), &QVProfileMenu::staticClassInfo(),
              &QVProfileTab::staticClassInfo(), &QVProfilePersonalTab::staticClassInfo(), &QVProfileBasesTab::staticClassInfo(),
              &QVProfileBaseCell::staticClassInfo(), &QVProfileBoostsTab::staticClassInfo(), &QVSettingsMenu::staticClassInfo(),
              &QVSettingsCell::staticClassInfo(), &QVWorldSummary::staticClassInfo(), &QVChooseWorldMenu::staticClassInfo(),
              &QVChooseWorldCell::staticClassInfo()})
            r.registerClass(*info);
    });
}
