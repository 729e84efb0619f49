#pragma once
// src/game/hud: the heads-up display. Above the views (ui, mapview, battle).
//
// Registers the HUD's view and panel classes (after the game's view, dialog and button classes),
// so configurations can make them by name. Once.
void qvRegisterHUDClasses();
