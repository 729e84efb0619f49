#pragma once
// Text helpers that many menus share.
#include <string>

#include "platform/StringUtils.h"
#include "services/XKLocalizer.h"

// The text in capitals, as titles show it.
inline std::string upper(const std::string& text) { return platform::uppercaseStringGetter(text); }

// The text in the player's language; the text itself when no localizer is set up.
inline std::string localized(const std::string& text) {
    auto localizer = XKLocalizer::sharedInstance();
    return localizer ? localizer->localizeString(text) : text;
}
