/*
 * Wraps a platform collection view in a kit view and gives configurations named access to its
 * settings. The constructor makes the flow layout first, builds the inner view from it and adds
 * that as a subview. From then on a change of the wrapper's frame is carried over to the inner
 * view, so the grid fills the wrapper. The describe functions tie the configuration names to the
 * accessors and are handed to the class macros.
 */
#include "kit/ui/XKCollectionView.h"

#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

namespace {
void describeXKCollectionViewFlowLayout(platform::ClassInfo& i) {
    using L = XKCollectionViewFlowLayout;
    // Setting 1 gives horizontal and any other number vertical, so a result of
    // scrollDirectionForString can be stored here directly.
    i.addProperty(xk::makeProperty<L, int>(
        "scrollDirection", [](const L& l) { return static_cast<int>(l.scrollDirection); },
        [](L& l, int d) { l.scrollDirection = d == 1 ? platform::ui::ScrollDirection::Horizontal : platform::ui::ScrollDirection::Vertical; }));
    // A call without arguments counts as an empty string and so returns 0.
    i.addMethod("scrollDirectionForString:", [](platform::Object&, const std::vector<platform::Value>& args) {
        return platform::Value(L::scrollDirectionForString(args.empty() ? std::string() : args[0].stringValue()));
    });
}
void describeXKCollectionViewCell(platform::ClassInfo& i) {
    i.addProperty(xk::adderProperty("subviews", &XKCollectionViewCell::addSubviewObject));
}
void describeCollection(platform::ClassInfo& i) {
    using C = XKCollectionView;
    i.addProperty(xk::makeProperty<C, std::shared_ptr<platform::ui::View>>(
        "backgroundView", [](const C& c) { return c.backgroundView(); },
        [](C& c, std::shared_ptr<platform::ui::View> v) { c.setBackgroundView(std::move(v)); }));
    i.addProperty(xk::makeProperty<C, bool>("scrollEnabled", [](const C& c) { return c.scrollEnabled(); },
                                            [](C& c, bool on) { c.setScrollEnabled(on); }));
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(XKCollectionViewFlowLayout, platform::ui::CollectionViewFlowLayout, describeXKCollectionViewFlowLayout)
PLATFORM_CLASS_IMPL_WITH(XKCollectionViewCell, platform::ui::CollectionViewCell, describeXKCollectionViewCell)
PLATFORM_CLASS_IMPL_WITH(XKCollectionView, XKView, describeCollection)

int XKCollectionViewFlowLayout::scrollDirectionForString(std::string_view s) { return s == "horizontal" ? 1 : 0; }

XKCollectionViewCell::XKCollectionViewCell(const platform::Rect& frame) : CollectionViewCell(frame) {
    setBackgroundView(nullptr);
}

// A null object fails the cast too, so it ends in the log line and adds nothing.
void XKCollectionViewCell::addSubviewObject(const platform::ObjectPtr& object) {
    if (auto view = std::dynamic_pointer_cast<platform::ui::View>(object)) {
        contentView()->addSubview(view);
        return;
    }
    platform::logError("XKCollectionViewCell: a subview that is no view was left out");
}

XKCollectionView::XKCollectionView(const Rect& frame) : XKView(frame), layout_(XKCollectionViewFlowLayout::create()) {
    layout_->scrollDirection = platform::ui::ScrollDirection::Horizontal;
    collectionView_ = platform::ui::CollectionView::make<platform::ui::CollectionView>(frame, layout_);
    // The given frame is in the parent's coordinates, but the inner view lies in the wrapper's:
    // {20, 40, 300, 200} becomes {0, 0, 300, 200}.
    collectionView_->setFrame({0, 0, bounds().width, bounds().height});
    collectionView_->setBackgroundColor({0, 0, 0, 0});
    addSubview(collectionView_);
}

XKCollectionView::~XKCollectionView() = default;

// While the base constructor runs, virtual calls don't reach this override, so collectionView_
// isn't used before the constructor body has set it.
void XKCollectionView::frameOrTransformDidChange(platform::Size oldSize, bool transformChanged) {
    XKView::frameOrTransformDidChange(oldSize, transformChanged);
    collectionView_->setFrame({0, 0, bounds().width, bounds().height});
}
