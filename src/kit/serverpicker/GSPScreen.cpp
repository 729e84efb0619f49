/*
 * Builds the view pieces a server list screen is put together from. Configured parts are hung on
 * the controller's root view, the table is tied to its owner as data source, delegate and refresh
 * target, and a plain label serves as a section's strip.
 */
#include "kit/serverpicker/GSPScreen.h"

#include "platform/ui/Label.h"

namespace pui = platform::ui;

namespace gsp {

void adoptPart(XKViewController& owner, const std::shared_ptr<pui::View>& part) {
    if (!part) return;
    auto root = owner.view();
    // A part already directly under the root is left alone, so setting it again does not move it
    // among its siblings.
    if (part->superview() != root) root->addSubview(part);
}

std::shared_ptr<pui::TableView> makeServerTable(const std::shared_ptr<XKViewController>& owner, const std::shared_ptr<XKWrapperView>& wrapper,
                                                pui::TableViewDataSource* source, pui::TableViewDelegate* delegate,
                                                std::shared_ptr<pui::RefreshControl>& refresh, const std::string& refreshAction) {
    auto root = owner->view();
    auto table = pui::TableView::create(root->bounds());
    table->setRowHeight(kRowHeight);
    table->setBackgroundColor({0, 0, 0, 0});
    table->setAlwaysBounceVertical(true);
    // These pointers share the owner's reference count but point at its interface part, so no
    // second owner is created for the raw pointer.
    table->setDataSource(std::shared_ptr<pui::TableViewDataSource>(owner, source));
    table->setDelegate(std::shared_ptr<pui::ScrollViewDelegate>(owner, delegate));
    if (wrapper)
        wrapper->setWrappedView(table);
    else
        root->addSubview(table);
    // The control goes back through the caller's variable, because the caller has to end the
    // refreshing when its download finishes.
    refresh = pui::RefreshControl::create();
    refresh->addTarget(owner, refreshAction, pui::kControlEventValueChanged);
    table->setRefreshControl(refresh);
    return table;
}

std::shared_ptr<pui::View> sectionHeader(double width, const std::string& title) {
    auto header = pui::Label::create(platform::Rect{0, 0, width, 24});
    header->setText(" " + title);
    header->setTextColor({1, 1, 1, 1});
    header->setBackgroundColor({0.2, 0.2, 0.2, 1});
    return header;
}

}  // namespace gsp
