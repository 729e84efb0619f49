#pragma once
// Views found by their configured names, for the tutorial's pointer and the goals' show-me: the
// name of a kit view or of a game grid cell, searched depth-first, the view itself first; and the
// top-level trees in the order a pointer looks through them (the HUD, the open dialogs newest
// first, the tutorial overlay).
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/View.h"

// The name a pointer finds a view by; empty for views without one.
std::string qvViewName(const platform::ui::View& view);

// The first view of the tree, depth-first and the root first, named `name` whose superview is
// named `parentName` when one is given.
std::shared_ptr<platform::ui::View> qvFindSubviewNamed(const std::shared_ptr<platform::ui::View>& root, const std::string& name,
                                                       const std::optional<std::string>& parentName = std::nullopt);

// The HUD's view, which the HUD's layer hands in at start (none until then).
std::function<std::shared_ptr<platform::ui::View>()>& qvHUDViewSource();
// The HUD's view, then the game object's dialogs newest first and the tutorial overlay.
std::vector<std::shared_ptr<platform::ui::View>> qvTopLevelViewsOrderedByLevel();
// The first match over those trees in that order.
std::shared_ptr<platform::ui::View> qvFindTopmostViewNamed(const std::string& name,
                                                           const std::optional<std::string>& parentName = std::nullopt);

// The debug dump: four spaces per level, a named view's name in double quotes, else "(unnamed)".
std::string qvPrintViewsAtLevel(const platform::ui::View& view, int level);
// Logs "Views:" and every top-level tree; answers the text logged.
std::string qvPrintViews();

// The first view of the tree, depth-first, that holds the keyboard's focus.
std::shared_ptr<platform::ui::View> qvFindFirstResponder(const std::shared_ptr<platform::ui::View>& root);
