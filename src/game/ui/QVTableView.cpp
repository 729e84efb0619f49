/*
 * Makes the game's table and cell configurable and adds the cell's pressed background. A table
 * from create() is built first and then given its class's default configuration, when there is
 * one. The cell keeps two backgrounds in the same place, the pressed one above the normal one, and
 * highlighting shows one and hides the other.
 */
#include "game/ui/QVTableView.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/ClassInfo.h"

namespace {
void describeTable(platform::ClassInfo& i) {
    using T = QVTableView;
    XK_PROPERTY(i, T, rowHeight);
    XK_PROPERTY(i, T, emptyText);
    // Placed by its frame like any configured view.
    i.addProperty(xk::makeWrappedProperty<T, CGRect>(
        "frame", [](T& t, const CGRect& r) { t.setFrame({r.origin.x, r.origin.y, r.size.width, r.size.height}); },
        [](const T& t) {
            const platform::Rect f = t.frame();
            return CGRect{{float(f.x), float(f.y)}, {float(f.width), float(f.height)}};
        }));
    // A number outside 0 to 2 is stored as 0, so the cast cannot yield a style the enumeration
    // lacks: 2 stays 2, while 3 and -1 become 0.
    i.addProperty(xk::makeProperty<T, int>(
        "separatorStyle", [](const T& t) { return static_cast<int>(t.separatorStyle()); },
        [](T& t, int s) { t.setSeparatorStyle(static_cast<platform::ui::TableViewSeparatorStyle>(s >= 0 && s <= 2 ? s : 0)); }));
    i.addMethod("separatorStyleForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(T::separatorStyleForString(args.empty() ? std::string() : args[0].stringValue()));
    });
}
void describeQVTableViewCell(platform::ClassInfo& i) {
    using C = QVTableViewCell;
    i.addProperty(xk::makeProperty<C, std::shared_ptr<XKImageView>>(
        "backgroundImageViewDown", [](const C& c) { return c.backgroundImageViewDown(); },
        [](C& c, std::shared_ptr<XKImageView> v) { c.setBackgroundImageViewDown(std::move(v)); }));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVTableView, platform::ui::TableView, describeTable)
PLATFORM_CLASS_IMPL_WITH(QVTableViewCell, XKTableViewCell, describeQVTableViewCell)

std::shared_ptr<QVTableView> QVTableView::create() {
    auto table = make<QVTableView>();
    if (auto configuration = table->defaultConfiguration()) xkSetConfiguration(table, configuration);
    return table;
}

int QVTableView::separatorStyleForString(std::string_view s) {
    if (s == "singleLine") return 1;
    if (s == "singleLineEtched") return 2;
    return 0;
}

void QVTableViewCell::setBackgroundImageViewDown(std::shared_ptr<XKImageView> view) {
    // The replaced view has to leave the cell first, or it would stay on screen with nothing here
    // to hide it.
    if (backgroundImageViewDown_) backgroundImageViewDown_->removeFromSuperview();
    backgroundImageViewDown_ = std::move(view);
    if (!backgroundImageViewDown_) return;
    insertSubviewAbove(backgroundImageViewDown_, backgroundImageView().get());
    // Brings a view set during a press into line with the highlight at once. Without a normal
    // background it keeps the visibility it came with.
    if (backgroundImageView()) backgroundImageViewDown_->setHidden(!isHighlighted());
}

void QVTableViewCell::setHighlighted(bool on) {
    XKTableViewCell::setHighlighted(on);
    // With only one background there is nothing to swap, and hiding it would leave the cell bare.
    if (!backgroundImageView() || !backgroundImageViewDown_) return;
    backgroundImageView()->setHidden(on);
    backgroundImageViewDown_->setHidden(!on);
}
