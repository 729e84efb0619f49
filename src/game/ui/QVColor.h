/*
 * Declares the palette as static accessors, so callers reach a colour through the class without
 * creating anything. An accessor hands back a shared pointer to a const colour, while
 * registerNames() offers the same colours to code that knows them by text. The two routes are
 * independent: an accessor works before registration, but a text name depends on registerNames()
 * having run.
 */
#pragma once
// The game's palette: forty-six named opaque colours, each made once and shared.
#include <memory>

#include "platform/Color.h"

// The class has no data members; the colours live in statics inside the accessor bodies, so it
// serves as a named scope for the palette.
class QVColor {
public:
    QVColor() = delete;  // class operations only

    // Adds every name (without its "Color" ending) to the kit's configuration colour names.
    static void registerNames();

    // The pointer is not null, since make_shared either builds the object or throws, so a caller
    // can dereference it directly. It may also be kept for as long as needed, because it shares
    // ownership with the accessor's static.
    static std::shared_ptr<const platform::Color> yellowPrimaryColor();
    static std::shared_ptr<const platform::Color> yellowSecondaryColor();
    static std::shared_ptr<const platform::Color> yellowTertiaryColor();
    static std::shared_ptr<const platform::Color> whitePrimaryColor();
    static std::shared_ptr<const platform::Color> whiteSecondaryColor();
    static std::shared_ptr<const platform::Color> lightBluePrimaryColor();
    static std::shared_ptr<const platform::Color> lightBlueSecondaryColor();
    static std::shared_ptr<const platform::Color> greenPrimaryColor();
    static std::shared_ptr<const platform::Color> greenSecondaryColor();
    static std::shared_ptr<const platform::Color> greenTertiaryColor();
    static std::shared_ptr<const platform::Color> redPrimaryColor();
    static std::shared_ptr<const platform::Color> redSecondaryColor();
    static std::shared_ptr<const platform::Color> redTertiaryColor();
    static std::shared_ptr<const platform::Color> grayPrimaryColor();
    static std::shared_ptr<const platform::Color> graySecondaryColor();
    static std::shared_ptr<const platform::Color> grayTertiaryColor();
    // Breaks the primary, secondary, tertiary pattern of its neighbours; its registered key is
    // "gray4".
    static std::shared_ptr<const platform::Color> gray4Color();
    static std::shared_ptr<const platform::Color> blackPrimaryColor();
    static std::shared_ptr<const platform::Color> tealPrimaryColor();
    static std::shared_ptr<const platform::Color> tealSecondaryColor();
    static std::shared_ptr<const platform::Color> commonRarityColor();
    static std::shared_ptr<const platform::Color> uncommonRarityColor();
    static std::shared_ptr<const platform::Color> rareRarityColor();
    static std::shared_ptr<const platform::Color> epicRarityColor();
    static std::shared_ptr<const platform::Color> resourceColor();
    // The keys for this group are the bare words "player", "enemy" and "ally".
    static std::shared_ptr<const platform::Color> playerColor();
    static std::shared_ptr<const platform::Color> enemyColor();
    static std::shared_ptr<const platform::Color> allyColor();
    static std::shared_ptr<const platform::Color> militaryGrayColor();
    static std::shared_ptr<const platform::Color> fluoGreenColor();
    static std::shared_ptr<const platform::Color> goldColor();
    static std::shared_ptr<const platform::Color> brightGoldColor();
    static std::shared_ptr<const platform::Color> darkGoldColor();
    static std::shared_ptr<const platform::Color> hyperlinkColor();
    static std::shared_ptr<const platform::Color> waterBlueColor();
    static std::shared_ptr<const platform::Color> darkBlueColor();
    static std::shared_ptr<const platform::Color> whisperColor();
    static std::shared_ptr<const platform::Color> arrowTextColor();
    static std::shared_ptr<const platform::Color> waterGreenColor();
    static std::shared_ptr<const platform::Color> darkWaterGreenColor();
    static std::shared_ptr<const platform::Color> darkGreenColor();
    static std::shared_ptr<const platform::Color> lightBrownColor();
    static std::shared_ptr<const platform::Color> darkBrownColor();
    static std::shared_ptr<const platform::Color> beigeColor();
    static std::shared_ptr<const platform::Color> creamColor();
    static std::shared_ptr<const platform::Color> grayBlueColor();
};
