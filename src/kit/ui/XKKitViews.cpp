/*
 * Places child views inside their parents and turns configuration names into the numbers text
 * fields use. The wrapper refits its view whenever its own size changes, while the grid and the
 * progress bar compute frames in their layout pass. For the progress bar that pass also measures
 * the full width that the percentage is multiplied by, so a percentage set earlier shows only
 * after layout. The table cell builds its stretchable background once per image name and shares it
 * through a cache.
 */
#include "kit/ui/XKKitViews.h"

#include <algorithm>
#include <cmath>

#include "kit/XKDeviceUIAdjustment.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/ImageTransforms.h"
#include "platform/Numeric.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/TextView.h"

namespace {
// NaN gives 0; others are held inside the int range.
int toInt(double v) { return platform::saturatingInt32(v); }

void describeWrapper(platform::ClassInfo& i) {
    i.addProperty(xk::makeProperty<XKWrapperView, std::shared_ptr<platform::ui::View>>(
        "wrappedView", [](const XKWrapperView& w) { return w.wrappedView(); },
        [](XKWrapperView& w, std::shared_ptr<platform::ui::View> v) { w.setWrappedView(v); }));
}
void describeXKLayoutView(platform::ClassInfo& i) {
    using L = XKLayoutView;
    XK_PROPERTY(i, L, rowCount);
    XK_PROPERTY(i, L, columnCount);
    // The spacings go through their setters, which also raise a mode bit and request layout; the
    // counts and modes are plain members.
    i.addProperty(xk::makeProperty<L, float>("rowSpacing", [](const L& l) { return l.rowSpacing(); },
                                             [](L& l, float s) { l.setRowSpacing(s); }));
    i.addProperty(xk::makeProperty<L, float>("columnSpacing", [](const L& l) { return l.columnSpacing(); },
                                             [](L& l, float s) { l.setColumnSpacing(s); }));
    XK_PROPERTY(i, L, rowLayout);
    XK_PROPERTY(i, L, columnLayout);
}
void describeBar(platform::ClassInfo& i) {
    using P = XKXKProgressBar;
    i.addProperty(xk::makeProperty<P, std::shared_ptr<XKImageView>>("bar", [](const P& p) { return p.bar(); },
                                                                    [](P& p, std::shared_ptr<XKImageView> b) { p.setBar(b); }));
    i.addProperty(xk::makeProperty<P, float>("percent", [](const P& p) { return p.percent(); },
                                             [](P& p, float v) { p.setPercent(v); }));
    // Bound straight to the member, so new insets take effect at the next layout pass.
    i.addProperty(xk::wrappedProperty("barInsets", &P::barInsets));
}
// Where a wrapper puts its view: over its whole bounds, but a text control keeps a margin from
// the wrapper's edges (and a multi-line one from its top and bottom too), so typed text never runs
// against the box drawn behind it, whoever configured the field.
constexpr double kTextMarginX = 12, kTextMarginY = 8;

// A single-line field in a 200 x 40 wrapper gets 176 x 40 at 12,0; a multi-line one in 200 x 100
// gets 176 x 84 at 12,8. In a wrapper narrower than 24 the width stops at 0 instead of going
// negative.
platform::Rect wrappedFrameIn(const platform::Rect& bounds, const platform::ui::View& view) {
    if (!dynamic_cast<const platform::ui::TextInputView*>(&view)) return bounds;
    const double y = dynamic_cast<const platform::ui::TextView*>(&view) ? kTextMarginY : 0;
    return {bounds.x + kTextMarginX, bounds.y + y, std::max(0.0, bounds.width - 2 * kTextMarginX),
            std::max(0.0, bounds.height - 2 * y)};
}

void describeXKTableViewCell(platform::ClassInfo& i) {
    i.addProperty(xk::makeProperty<XKTableViewCell, std::shared_ptr<XKImageView>>(
        "backgroundImageView", [](const XKTableViewCell& c) { return c.backgroundImageView(); },
        [](XKTableViewCell& c, std::shared_ptr<XKImageView> v) { c.setBackgroundImageView(v); }));
}
}  // namespace

// The match is exact, including case: "Line" gives 0, just like "none" or an empty string.
int xkTextFieldBorderStyleForString(std::string_view s) {
    if (s == "line") return 1;
    if (s == "bezel") return 2;
    if (s == "roundedRect") return 3;
    return 0;
}

int xkTextAlignmentForString(std::string_view s) {
    if (s == "center") return 1;
    if (s == "right") return 2;
    return 0;
}

// --- wrapper ---

PLATFORM_CLASS_IMPL_WITH(XKWrapperView, XKView, describeWrapper)

void XKWrapperView::setWrappedView(const std::shared_ptr<View>& view) {
    auto current = wrapped_.lock();
    // Also covers passing null when nothing is wrapped or the wrapped view is already gone.
    if (view == current) return;
    if (current) current->removeFromSuperview();
    wrapped_ = view;
    if (!view) return;
    const Rect b = bounds();
    // Only a weak reference is kept, so it is addSubview below that makes the wrapper hold the
    // view.
    view->setFrame(wrappedFrameIn({0, 0, b.width, b.height}, *view));
    addSubview(view);
}

void XKWrapperView::frameOrTransformDidChange(platform::Size, bool transformChanged) {
    // A transform leaves the wrapper's own size alone, so the wrapped view still fits.
    if (transformChanged) return;
    if (auto w = wrapped_.lock()) w->setFrame(wrappedFrameIn(bounds(), *w));
}

// --- layout view ---

PLATFORM_CLASS_IMPL_WITH(XKLayoutView, XKView, describeXKLayoutView)

void XKLayoutView::setRowSpacing(float s) {
    rowSpacing_ = s;
    rowLayout |= 1;
    setNeedsLayout();
}

void XKLayoutView::setColumnSpacing(float s) {
    columnSpacing_ = s;
    columnLayout |= 1;
    setNeedsLayout();
}

void XKLayoutView::layoutSubviews() {
    const Rect f = frame();
    const auto children = subviews();
    // Only the exact mode 2 moves anything on an axis. In a 300 x 200 view with 3 columns and 2
    // rows the cells are 100 x 100; subview 4, sized 40 x 20, is in column 1 and row 1 and lands
    // at 130,140. Subview 6 would be in row 2, below the view's bottom edge, as the row is not
    // limited. The count checks prevent division by zero.
    for (std::size_t k = 0; k < children.size(); ++k) {
        auto& child = children[k];
        Rect c = child->frame();
        bool moved = false;
        if (rowLayout == 2 && columnCount > 0) {
            const double cell = f.width / columnCount;
            c.x = std::round(cell * static_cast<double>(k % columnCount) + (cell - c.width) * 0.5);
            moved = true;
        }
        if (columnLayout == 2 && rowCount > 0 && columnCount > 0) {
            const double cell = f.height / rowCount;
            c.y = std::round(cell * static_cast<double>(k / columnCount) + (cell - c.height) * 0.5);
            moved = true;
        }
        if (!moved) continue;
        if (auto kit = std::dynamic_pointer_cast<XKView>(child)) kit->setFrame(c);
        else child->setFrame(c);
    }
}

// --- progress bar ---

PLATFORM_CLASS_IMPL_WITH(XKXKProgressBar, XKImageView, describeBar)

std::shared_ptr<XKXKProgressBar> XKXKProgressBar::create() {
    auto bar = make<XKXKProgressBar>();
    // Applied here because it needs the shared pointer, which does not exist inside the
    // constructor; a bar constructed directly goes without its default configuration.
    if (auto c = bar->defaultConfiguration()) xkSetConfiguration(bar, c);
    return bar;
}

// The base constructor turns fitting on; a progress bar keeps the frame it is given, whatever the
// size of its background picture.
XKXKProgressBar::XKXKProgressBar(const Rect& frame) : XKImageView(frame) { setSizesToFit(false); }

void XKXKProgressBar::setBar(std::shared_ptr<XKImageView> bar) {
    if (bar_ == bar) return;
    if (bar_) bar_->removeFromSuperview();
    bar_ = std::move(bar);
    if (bar_) addSubview(bar_);
    // The new bar gets its frame and fill width only in the layout pass.
    setNeedsLayout();
}

void XKXKProgressBar::layoutSubviews() {
    XKImageView::layoutSubviews();
    if (!bar_) return;
    const Rect b = bounds();
    const UIEdgeInsets& i = barInsets;
    const Rect inside{b.x + i.left, b.y + i.top, b.width - i.left - i.right, b.height - i.top - i.bottom};
    bar_->setFrame(inside);
    maxBarWidth_ = static_cast<float>(inside.width);
    // Forced because the percentage itself has not changed: without it the bar would stay at the
    // full inner width set just above. With bounds 200 wide and insets of 10 on each side, the
    // maximum is 180 and 0.5 gives 90.
    applyPercent(percent_, true);
}

void XKXKProgressBar::applyPercent(float p, bool force) {
    if (!force && p == percent_) return;
    // Stored even without a bar, so one added later starts at this value. The value is a fraction:
    // 1 fills the inner width, 1.5 runs past it, and a negative one gives width 0.
    percent_ = p;
    if (!bar_) return;
    const Rect f = bar_->frame();
    // Truncated toward zero; NaN gives an empty bar; not clamped to the maximum.
    const double width = std::max(0, toInt(static_cast<double>(p) * maxBarWidth_));
    bar_->setFrame({f.x - bar_->stateOffset().horizontal, f.y - bar_->stateOffset().vertical, width, f.height});
    bar_->setNeedsDisplay();
}

// --- table cell ---

PLATFORM_CLASS_IMPL_WITH(XKTableViewCell, platform::ui::TableViewCell, describeXKTableViewCell)

XKTableViewCell::XKTableViewCell(platform::ui::TableViewCellStyle style, std::string reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    // Fully transparent, so whatever lies behind the cell shows where the background picture does
    // not cover it.
    setBackgroundColor({0, 0, 0, 0});
}

platform::ui::PicturePtr XKTableViewCell::backgroundImage() const {
    const std::string name = imageName();
    if (name.empty()) return nullptr;
    // The name alone is the key, so cell classes that share an imageName need the same
    // cornerRadius: the first picture made serves them all.
    if (auto cached = XKDeviceUIAdjustment::cachedImageNamed(name)) return cached;
    auto picture = XKDeviceUIAdjustment::deviceAdjustedImageNamed(name);
    if (!picture) return nullptr;
    platform::ImagePtr bitmap = picture->bitmap();
    if (cornerRadius() != 0) bitmap = platform::imageByRoundingCornersWithRadius(bitmap, cornerRadius());
    // The left cap is half the width rounded down, 20 for a bitmap 41 wide, so stretching happens
    // in the middle and the rounded corners keep their shape.
    auto made = platform::ui::Picture::create(bitmap, toInt(std::floor(bitmap->width() / 2)), 0);
    XKDeviceUIAdjustment::cacheImage(made, name);
    return made;
}

// Done after construction because backgroundImage relies on the virtual imageName and
// cornerRadius, and inside the constructor a subclass's overrides would not be reached.
void XKTableViewCell::awakeFromNib() {
    auto view = XKImageView::create();
    view->setFrameDirect(bounds());
    // Must precede setImage, which would otherwise shrink or grow the view to the picture's size.
    view->setSizesToFit(false);
    // Index 0 puts it behind the cell's other subviews.
    insertSubview(view, 0);
    backgroundImageView_ = view;
    auto image = XKImage::create();
    image->setImageStretch(XKImage::Horizontal);
    image->setImage(backgroundImage());
    view->setImage(image);
    view->setAutoresizingMask(platform::ui::kFlexibleWidth);
}
