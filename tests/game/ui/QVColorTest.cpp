// The game's palette: shared objects, their values and their configuration names.
#include <gtest/gtest.h>

#include "game/ui/QVColor.h"
#include "kit/ui/XKColorExtensions.h"

// Compares palette colours with their web values. The first check compares pointers, so repeated
// calls must return one shared object; the table compares the colours themselves.
TEST(QVColor, PaletteValuesAndNames) {
    EXPECT_EQ(QVColor::blackPrimaryColor(), QVColor::blackPrimaryColor());
    struct Case {
        std::shared_ptr<const platform::Color> color;
        std::uint32_t web;
    };
    const Case cases[] = {{QVColor::blackPrimaryColor(), 0x090909}, {QVColor::gray4Color(), 0x606060},
                          {QVColor::hyperlinkColor(), 0x4DA1FF},    {QVColor::grayBlueColor(), 0x719B9D},
                          {QVColor::yellowPrimaryColor(), 0xDFA812}, {QVColor::epicRarityColor(), 0xFF8F3C}};
    for (const Case& c : cases) EXPECT_EQ(*c.color, XKColorExtensions::colorWithWebColor(c.web));
    // Comes before the lookup, which finds "player" among the registered names.
    QVColor::registerNames();
    EXPECT_EQ(XKColorExtensions::colorWithString("player"), *QVColor::playerColor());
}
