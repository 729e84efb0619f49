/*
 * Clears a headless OpenGL ES 1.1 context in two colours and reads the pixels back to check
 * colours and row order.
 */
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include "platform/gl/GLContext.h"

using namespace platform::gl;

TEST(GLContext, HeadlessClearReadsBack) {
    platform::Error err;
    auto ctx = GLContext::createHeadless(64, 32, &err);
    ASSERT_TRUE(ctx) << err.localizedDescription();
    EXPECT_NE(ctx->versionString().find("OpenGL ES-CM 1.1"), std::string::npos) << ctx->versionString();
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // A lower band in green: readPixels puts the top row first.
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom, so this covers the lowest 8.
    glScissor(0, 0, 64, 8);
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    ctx->present();
    auto px = ctx->readPixels();
    ASSERT_EQ(px.size(), 64u * 32 * 4);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
    // The last of 32 rows starts at byte 31 * 64 * 4 = 7936.
    const std::size_t bottom = (31 * 64) * 4;
    EXPECT_EQ(px[bottom + 0], 0);
    EXPECT_EQ(px[bottom + 1], 255);
}
