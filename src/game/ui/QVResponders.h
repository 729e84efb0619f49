#pragma once
// Ends the keyboard's edit inside one dialog.
#include "platform/ui/View.h"

// Resigns the first responder when it lies within `root`: a text field through itself, so that its
// edit ends (and what was typed is taken); anything else through the keyboard.
void qvResignFirstResponderWithin(platform::ui::View& root);
