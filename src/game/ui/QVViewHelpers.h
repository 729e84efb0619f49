#pragma once
// Small view helpers that many menus share.
#include <memory>
#include <string>
#include <vector>

#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/Value.h"
#include "platform/ui/View.h"

// Shows or hides a view that may not be loaded.
inline void setShown(const std::shared_ptr<platform::ui::View>& view, bool shown) {
    if (view) view->setHidden(!shown);
}
inline void hideView(platform::ui::View* view, bool hidden) {
    if (view) view->setHidden(hidden);
}
inline void hideView(const std::shared_ptr<platform::ui::View>& view, bool hidden) { hideView(view.get(), hidden); }

// The title of a label that may not be loaded.
inline void setText(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (label) label->setTitle(text);
}
inline void setParameters(const std::shared_ptr<XKDynamicLabel>& label, const std::vector<platform::Value>& parameters) {
    if (label) label->setTitleParameters(parameters);
}

// Gives the buttons directly under `view` that have no target of their own this one.
inline void targetButtons(platform::ui::View& view, const std::shared_ptr<platform::Object>& target) {
    for (const auto& v : view.subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(target);
}
