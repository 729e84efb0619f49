#pragma once
// What the two server lists share: the configured header, warning and table wrapper of the
// screen, and the table with its pull-to-refresh control.
#include <memory>
#include <string>

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/ClassInfo.h"
#include "platform/ui/RefreshControl.h"
#include "platform/ui/TableView.h"

namespace gsp {

inline constexpr double kRowHeight = 80;

// Puts a configured part on the controller's screen.
void adoptPart(XKViewController& owner, const std::shared_ptr<platform::ui::View>& part);

// The table in the wrapper (or on the screen without one), rows of 80 points, its data source
// and delegate held weakly through the owner, and a pull-to-refresh control that sends
// `refreshAction` to the owner.
std::shared_ptr<platform::ui::TableView> makeServerTable(const std::shared_ptr<XKViewController>& owner,
                                                         const std::shared_ptr<XKWrapperView>& wrapper,
                                                         platform::ui::TableViewDataSource* source, platform::ui::TableViewDelegate* delegate,
                                                         std::shared_ptr<platform::ui::RefreshControl>& refresh, const std::string& refreshAction);

// A section's header strip.
std::shared_ptr<platform::ui::View> sectionHeader(double width, const std::string& title);

// The configuration keys of a screen with `headerLabel`, `warningLabel` and `tableWrapper`.
template <class P>
void describeScreen(platform::ClassInfo& i) {
    for (auto [name, field] : {std::pair{"headerLabel", &P::headerLabel}, std::pair{"warningLabel", &P::warningLabel}})
        i.addProperty(xk::makeProperty<P, std::shared_ptr<XKLabel>>(
            name, [field](const P& p) { return p.*field; },
            [field](P& p, std::shared_ptr<XKLabel> l) {
                p.*field = l;
                adoptPart(p, l);
            }));
    i.addProperty(xk::makeProperty<P, std::shared_ptr<XKWrapperView>>(
        "tableWrapper", [](const P& p) { return p.tableWrapper; },
        [](P& p, std::shared_ptr<XKWrapperView> w) {
            p.tableWrapper = w;
            adoptPart(p, w);
        }));
}

}  // namespace gsp
