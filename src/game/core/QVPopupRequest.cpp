/*
 * Passes popup requests to the one installed handler.
 */
#include "game/core/QVPopupRequest.h"

#include "platform/Log.h"

QVPopupRequest::Handler& QVPopupRequest::handler() {
    static Handler handler;
    return handler;
}

void QVPopupRequest::show(const std::string& popupClass, const platform::Value& data) {
    // Tested first because calling an empty std::function throws.
    if (const auto& h = handler()) h(popupClass, data);
    else platform::logWarning("No popup manager for the popup %s", popupClass.c_str());
}
