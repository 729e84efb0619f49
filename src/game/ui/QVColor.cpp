/*
 * Defines the palette's colours and publishes them by name. Each QV_COLOR line becomes one
 * accessor with its own static pointer, filled through make() on the first call, so a colour does
 * not exist until something asks for it. registerNames() ties a text key to each accessor through
 * a small lambda, so a name looked up as text ends in the same value that C++ callers get. A new
 * colour needs three matching entries: a declaration in the header, a QV_COLOR line and a
 * registration line.
 */
#include "game/ui/QVColor.h"

#include "kit/ui/XKColorExtensions.h"

namespace {
// The number is read as a web colour: in the usual web order 0xDFA812 is red 0xDF (223), green
// 0xA8 (168) and blue 0x12 (18). The palette's literals have six digits and so carry no alpha. The
// result points to a const colour because one object is handed to many callers, and a change made
// by one would show up for the others.
std::shared_ptr<const platform::Color> make(std::uint32_t web) {
    return std::make_shared<const platform::Color>(XKColorExtensions::colorWithWebColor(web));
}
}  // namespace

// Each colour is made on its first call and the same object answered afterwards.
#define QV_COLOR(fn, web)                                              \
    std::shared_ptr<const platform::Color> QVColor::fn() {             \
        static const std::shared_ptr<const platform::Color> c = make(web); \
        return c;                                                      \
    }

// The static inside the function is initialised once even if two threads make the first call
// together, as C++ guarantees for local statics. The caller gets a copy of the pointer, not of the
// colour, so two results of the same accessor have the same address. The static keeps its own
// reference, so the object survives callers that drop theirs.
QV_COLOR(yellowPrimaryColor, 0xDFA812)
QV_COLOR(yellowSecondaryColor, 0xFFE064)
QV_COLOR(yellowTertiaryColor, 0xE2BB1D)
QV_COLOR(whitePrimaryColor, 0xFFFFFF)
QV_COLOR(whiteSecondaryColor, 0xE1E9EA)
QV_COLOR(lightBluePrimaryColor, 0xA8B8CB)
QV_COLOR(lightBlueSecondaryColor, 0xACD2FF)
QV_COLOR(greenPrimaryColor, 0x16A816)
QV_COLOR(greenSecondaryColor, 0x9CFF00)
QV_COLOR(greenTertiaryColor, 0x4DB734)
QV_COLOR(redPrimaryColor, 0xA81616)
QV_COLOR(redSecondaryColor, 0xE82A2A)
QV_COLOR(redTertiaryColor, 0xFF3636)
QV_COLOR(grayPrimaryColor, 0xA4A4A4)
QV_COLOR(graySecondaryColor, 0xBEC6CA)
QV_COLOR(grayTertiaryColor, 0xE7E8E8)
QV_COLOR(gray4Color, 0x606060)
QV_COLOR(blackPrimaryColor, 0x090909)
QV_COLOR(tealPrimaryColor, 0x5AF3D1)
QV_COLOR(tealSecondaryColor, 0x92B2B0)
QV_COLOR(commonRarityColor, 0x77D33F)
QV_COLOR(uncommonRarityColor, 0x68A9E5)
QV_COLOR(rareRarityColor, 0xF1C428)
QV_COLOR(epicRarityColor, 0xFF8F3C)
QV_COLOR(resourceColor, 0xE6FBFF)
QV_COLOR(playerColor, 0x02DAED)
QV_COLOR(enemyColor, 0xED0202)
QV_COLOR(allyColor, 0xA2ED02)
QV_COLOR(militaryGrayColor, 0x788282)
QV_COLOR(fluoGreenColor, 0x32FFB9)
QV_COLOR(goldColor, 0xD8C48D)
QV_COLOR(brightGoldColor, 0xFDF3A1)
QV_COLOR(darkGoldColor, 0x967F00)
QV_COLOR(hyperlinkColor, 0x4DA1FF)
QV_COLOR(waterBlueColor, 0x0D4D5F)
QV_COLOR(darkBlueColor, 0x252E3D)
QV_COLOR(whisperColor, 0x51B9C9)
QV_COLOR(arrowTextColor, 0x513E0A)
QV_COLOR(waterGreenColor, 0xAAF5F9)
QV_COLOR(darkWaterGreenColor, 0x8FE5D5)
QV_COLOR(darkGreenColor, 0x166033)
QV_COLOR(lightBrownColor, 0xFEF8D5)
QV_COLOR(darkBrownColor, 0x9E7047)
QV_COLOR(beigeColor, 0xCDBFB6)
QV_COLOR(creamColor, 0xFDF7EA)
QV_COLOR(grayBlueColor, 0x719B9D)

void QVColor::registerNames() {
    // A lambda is passed instead of a colour, so the accessor runs when the lambda is called, not
    // while the arguments are built here. Its return type is deduced as a plain platform::Color,
    // so the dereference hands out a copy and the shared object stays untouched. The key is a
    // separate literal: renaming an accessor does not change the text name.
    XKColorExtensions::registerColorName("yellowPrimary", [] { return *yellowPrimaryColor(); });
    XKColorExtensions::registerColorName("yellowSecondary", [] { return *yellowSecondaryColor(); });
    XKColorExtensions::registerColorName("yellowTertiary", [] { return *yellowTertiaryColor(); });
    XKColorExtensions::registerColorName("whitePrimary", [] { return *whitePrimaryColor(); });
    XKColorExtensions::registerColorName("whiteSecondary", [] { return *whiteSecondaryColor(); });
    XKColorExtensions::registerColorName("lightBluePrimary", [] { return *lightBluePrimaryColor(); });
    XKColorExtensions::registerColorName("lightBlueSecondary", [] { return *lightBlueSecondaryColor(); });
    XKColorExtensions::registerColorName("greenPrimary", [] { return *greenPrimaryColor(); });
    XKColorExtensions::registerColorName("greenSecondary", [] { return *greenSecondaryColor(); });
    XKColorExtensions::registerColorName("greenTertiary", [] { return *greenTertiaryColor(); });
    XKColorExtensions::registerColorName("redPrimary", [] { return *redPrimaryColor(); });
    XKColorExtensions::registerColorName("redSecondary", [] { return *redSecondaryColor(); });
    XKColorExtensions::registerColorName("redTertiary", [] { return *redTertiaryColor(); });
    // The first three grays get lighter, with red channels of 164, 190 and 231, but gray4 sits at
    // 96 and is darker than all three. The numbering is therefore not a brightness scale.
    XKColorExtensions::registerColorName("grayPrimary", [] { return *grayPrimaryColor(); });
    XKColorExtensions::registerColorName("graySecondary", [] { return *graySecondaryColor(); });
    XKColorExtensions::registerColorName("grayTertiary", [] { return *grayTertiaryColor(); });
    XKColorExtensions::registerColorName("gray4", [] { return *gray4Color(); });
    // This is 0x090909, 9 in each channel, so it is not equal to full black.
    XKColorExtensions::registerColorName("blackPrimary", [] { return *blackPrimaryColor(); });
    XKColorExtensions::registerColorName("tealPrimary", [] { return *tealPrimaryColor(); });
    XKColorExtensions::registerColorName("tealSecondary", [] { return *tealSecondaryColor(); });
    XKColorExtensions::registerColorName("commonRarity", [] { return *commonRarityColor(); });
    XKColorExtensions::registerColorName("uncommonRarity", [] { return *uncommonRarityColor(); });
    XKColorExtensions::registerColorName("rareRarity", [] { return *rareRarityColor(); });
    XKColorExtensions::registerColorName("epicRarity", [] { return *epicRarityColor(); });
    XKColorExtensions::registerColorName("resource", [] { return *resourceColor(); });
    // Player, enemy and ally share one range, with a highest channel of 237 and a lowest of 2;
    // changing one alone breaks that match.
    XKColorExtensions::registerColorName("player", [] { return *playerColor(); });
    XKColorExtensions::registerColorName("enemy", [] { return *enemyColor(); });
    XKColorExtensions::registerColorName("ally", [] { return *allyColor(); });
    XKColorExtensions::registerColorName("militaryGray", [] { return *militaryGrayColor(); });
    XKColorExtensions::registerColorName("fluoGreen", [] { return *fluoGreenColor(); });
    XKColorExtensions::registerColorName("gold", [] { return *goldColor(); });
    XKColorExtensions::registerColorName("brightGold", [] { return *brightGoldColor(); });
    XKColorExtensions::registerColorName("darkGold", [] { return *darkGoldColor(); });
    XKColorExtensions::registerColorName("hyperlink", [] { return *hyperlinkColor(); });
    XKColorExtensions::registerColorName("waterBlue", [] { return *waterBlueColor(); });
    XKColorExtensions::registerColorName("darkBlue", [] { return *darkBlueColor(); });
    XKColorExtensions::registerColorName("whisper", [] { return *whisperColor(); });
    XKColorExtensions::registerColorName("arrowText", [] { return *arrowTextColor(); });
    XKColorExtensions::registerColorName("waterGreen", [] { return *waterGreenColor(); });
    XKColorExtensions::registerColorName("darkWaterGreen", [] { return *darkWaterGreenColor(); });
    XKColorExtensions::registerColorName("darkGreen", [] { return *darkGreenColor(); });
    XKColorExtensions::registerColorName("lightBrown", [] { return *lightBrownColor(); });
    XKColorExtensions::registerColorName("darkBrown", [] { return *darkBrownColor(); });
    XKColorExtensions::registerColorName("beige", [] { return *beigeColor(); });
    XKColorExtensions::registerColorName("cream", [] { return *creamColor(); });
    XKColorExtensions::registerColorName("grayBlue", [] { return *grayBlueColor(); });
}
