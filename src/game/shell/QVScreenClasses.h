#pragma once
// Registers every class the UI configurations can make or configure: the kit's views and the
// game's dialogs, menus, report screens and their cells, with the game's colour names.
void qvRegisterScreenClasses();
