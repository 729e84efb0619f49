#pragma once
// The model and the other folders below the views ask for a popup by its class name (level up,
// daily reward, an invasion's result). The popup manager fills the handler when it is linked in;
// unfilled, a request is logged and dropped.
#include <functional>
#include <string>

#include "platform/Value.h"

struct QVPopupRequest {
    using Handler = std::function<void(const std::string& popupClass, const platform::Value& data)>;
    static Handler& handler();
    static void show(const std::string& popupClass, const platform::Value& data = {});
};
