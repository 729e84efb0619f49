#pragma once
// The device questions layouts ask: the portrait screen size, whether this is a tablet or a
// 568-point-tall phone, and the tablet rescaling of laid-out widths and font sizes. The device
// does not change while the game runs, so each answer is read from the current device profile.
#include "platform/Geometry.h"

class XKDeviceUIAdjustment {
public:
    XKDeviceUIAdjustment() = delete;  // class operations only

    // The portrait screen size in points (the width is the short side).
    static platform::Size screenSize();
    static bool isIPad();
    // A phone whose screen is 568 points high.
    static bool isIPhone5();
    // x 1024/480 on a tablet, unchanged elsewhere.
    static float deviceAdjustedWidth(float width);
    // Doubled on a tablet, unchanged elsewhere.
    static float deviceAdjustedFontSize(float size);
};
