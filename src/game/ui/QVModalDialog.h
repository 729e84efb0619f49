#pragma once
// The base of the game's confirmation and purchase menus for buildings and units: at most one
// dialog of such a class is open at a time.
#include <memory>

#include "game/ui/QVDialog.h"

class QVModalDialog : public QVDialog {
    PLATFORM_CLASS(QVModalDialog)
public:
    static std::shared_ptr<QVModalDialog> create() { return platform::makeObject<QVModalDialog>(); }
    // Hides every open dialog of this class or a subclass, then shows.
    void show() override;
};
