#pragma once
// src/game/ui: the game's views, buttons, dialogs and popups; the lowest of the view folders.
//
// Registers the game's view, dialog and button classes, so configurations and button commands
// can make them by name (once; the kit's view and configuration classes first).
void qvRegisterGameUIClasses();
