/*
 * Draws the view into an image context of its bounds' size, at scale 1.0 without a key window.
 */
#include "game/ui/QVViewCapture.h"

#include "platform/ui/ImageContext.h"
#include "platform/ui/Window.h"

platform::ImagePtr qvRenderViewImage(platform::ui::View& view) {
    const auto window = platform::ui::Window::keyWindow();
    platform::ui::ImageContext context(view.bounds().size(), window ? window->scale() : 1.0);
    context.renderView(view);
    return context.image();
}
