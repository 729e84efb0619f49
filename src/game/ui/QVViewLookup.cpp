/*
 * Finds views by name and by keyboard focus through recursive walks of the view tree. Searches
 * across the whole screen start from one ordered list of top-level views, which the debug dump
 * also uses. The order of that list decides which of several views with the same name is found.
 */
#include "game/ui/QVViewLookup.h"

#include "game/session/QVGameCommon.h"
#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKView.h"
#include "platform/Log.h"
#include "platform/ui/Keyboard.h"

using platform::ui::View;

std::string qvViewName(const View& view) {
    if (const auto* kit = dynamic_cast<const XKView*>(&view)) return kit->name();
    if (const auto* cell = dynamic_cast<const QVCollectionViewCell*>(&view)) return cell->name();
    return {};
}

namespace {
// Only the direct superview counts for parentName, and it may lie above the root of the search. An
// empty parentName is still a condition: it asks for a superview without a name, whereas nullopt
// asks nothing.
bool matches(const View& view, const std::string& name, const std::optional<std::string>& parentName) {
    if (qvViewName(view) != name) return false;
    if (!parentName) return true;
    const auto parent = view.superview();
    return parent && qvViewName(*parent) == *parentName;
}
}  // namespace

std::shared_ptr<View> qvFindSubviewNamed(const std::shared_ptr<View>& root, const std::string& name,
                                         const std::optional<std::string>& parentName) {
    if (!root) return nullptr;
    if (matches(*root, name, parentName)) return root;
    // A copy: a lookup never runs inside a change of the tree, but the list may be replaced.
    const auto children = root->subviews();
    for (const auto& child : children)
        if (auto found = qvFindSubviewNamed(child, name, parentName)) return found;
    return nullptr;
}

// Returned by reference so that the caller can assign the source. Being a local static, it exists
// from the first call on, whatever the order of static initialisation.
std::function<std::shared_ptr<View>()>& qvHUDViewSource() {
    static std::function<std::shared_ptr<View>()> source;
    return source;
}

std::vector<std::shared_ptr<View>> qvTopLevelViewsOrderedByLevel() {
    std::vector<std::shared_ptr<View>> views;
    // Calling an empty std::function throws, so the source is tested before its result is.
    if (const auto& source = qvHUDViewSource())
        if (auto hud = source()) views.push_back(std::move(hud));
    if (auto game = QVGameCommon::sharedInstance())
        for (auto& view : game->topLevelViewsOrderedByLevel()) views.push_back(std::move(view));
    return views;
}

std::shared_ptr<View> qvFindTopmostViewNamed(const std::string& name, const std::optional<std::string>& parentName) {
    for (const auto& top : qvTopLevelViewsOrderedByLevel())
        if (auto found = qvFindSubviewNamed(top, name, parentName)) return found;
    return nullptr;
}

std::string qvPrintViewsAtLevel(const View& view, int level) {
    const std::string name = qvViewName(view);
    // A negative level is taken as 0, since the cast would turn it into a huge length; level 2
    // gives eight spaces.
    std::string out(static_cast<std::size_t>(level < 0 ? 0 : level) * 4, ' ');
    out += name.empty() ? "(unnamed)" : "\"" + name + "\"";
    out += "\n";
    for (const auto& child : view.subviews()) out += qvPrintViewsAtLevel(*child, level + 1);
    return out;
}

std::string qvPrintViews() {
    std::string out = "Views:\n\n\n\n";
    for (const auto& top : qvTopLevelViewsOrderedByLevel()) out += "\n\n" + qvPrintViewsAtLevel(*top, 0) + "\n\n";
    platform::logInfo("%s", out.c_str());
    return out;
}

// Compares each view with the one responder the keyboard reports, so the result is null when the
// focus lies outside this tree.
std::shared_ptr<View> qvFindFirstResponder(const std::shared_ptr<View>& root) {
    const auto responder = platform::ui::Keyboard::shared().firstResponder();
    if (!root || !responder) return nullptr;
    if (root == responder) return root;
    for (const auto& child : root->subviews())
        if (auto found = qvFindFirstResponder(child)) return found;
    return nullptr;
}
