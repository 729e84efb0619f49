#pragma once
// Pictures of a dialog's view for sharing, drawn off screen at the window's scale.
#include "platform/ImageTransforms.h"
#include "platform/ui/View.h"

// One picture of the view as it stands.
platform::ImagePtr qvRenderViewImage(platform::ui::View& view);
