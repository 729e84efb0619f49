#pragma once
// Registers the game's view, dialog and button classes, so configurations and button commands
// can make them by name (once; the kit's classes first).
void qvRegisterGameUIClasses();
