/*
 * Gives the configured image widgets their behaviour. Their parts sit in slots filled through
 * replacePart, which attaches a new part and marks the widget for layout. For the progress bar,
 * layout measures the full width, and later percent changes scale from it without a new layout.
 * The header's layout is a chain in which each part's place depends on the one before. The badge
 * has no layout of its own beyond calling refreshView, which the pre-render event also triggers.
 */
#include "game/ui/QVGameWidgets.h"

#include <cmath>

#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {
void describeProgressBar(platform::ClassInfo& i) {
    using P = QVProgressBar;
    i.addProperty(xk::property("bar", &P::bar, &P::setBar));
    i.addProperty(xk::property("secondaryBar", &P::secondaryBar, &P::setSecondaryBar));
    i.addProperty(xk::property("label", &P::label, &P::setLabel));
    i.addProperty(xk::property("text", &P::text, &P::setText));
    i.addProperty(xk::property("percent", &P::percent, &P::setPercent));
    i.addProperty(xk::property("secondaryPercent", &P::secondaryPercent, &P::setSecondaryPercent));
    // barInsets is a plain field that layoutSubviews reads, so changing it shows only at the next
    // layout.
    i.addProperty(xk::wrappedProperty("barInsets", &P::barInsets));
}
void describeGold(platform::ClassInfo& i) {
    i.addProperty(xk::property("goldLabel", &QVGoldWidget::goldLabel, &QVGoldWidget::setGoldLabel));
    i.addProperty(xk::property("title", &QVGoldWidget::title, &QVGoldWidget::setTitle));
}
void describeFaction(platform::ClassInfo& i) {
    i.addProperty(xk::property("nameLabel", &QVFactionContainer::nameLabel, &QVFactionContainer::setNameLabel));
    i.addProperty(xk::property("placeLabel", &QVFactionContainer::placeLabel, &QVFactionContainer::setPlaceLabel));
}
void describeQVHeader(platform::ClassInfo& i) {
    i.addProperty(xk::property("label", &QVHeader::label, &QVHeader::setLabel));
    i.addProperty(xk::property("header", &QVHeader::header, &QVHeader::setHeader));
    i.addProperty(xk::property("extension", &QVHeader::extension, &QVHeader::setExtension));
    i.addProperty(xk::property("tail", &QVHeader::tail, &QVHeader::setTail));
}
void describeBadge(platform::ClassInfo& i) {
    i.addProperty(xk::property("badgeLabel", &QVBadgeView::badgeLabel, &QVBadgeView::setBadgeLabel));
}

// Swaps an outlet: the old part leaves the widget, the new one (made by the configuration)
// becomes its subview.
template <class V>
void replacePart(platform::ui::View& owner, std::shared_ptr<V>& slot, std::shared_ptr<V> part) {
    // Setting the same part again stops here; otherwise it would be removed and added again for
    // nothing.
    if (slot == part) return;
    // The old part is removed only if it is still under this owner; one that has since moved to
    // another parent stays there.
    if (slot && slot->superview().get() == &owner) slot->removeFromSuperview();
    slot = std::move(part);
    if (slot && !slot->superview()) owner.addSubview(slot);
    owner.setNeedsLayout();
}

float clampedFraction(float value) {
    // Comparisons with NaN are false, so the negated test catches it. Written as value <= 0 it
    // would let NaN through, and the equality checks in the percent setters could then never
    // match.
    if (!(value > 0)) return 0;  // not a number too
    return value > 1 ? 1 : value;
}
}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVProgressBar, XKImageView, describeProgressBar)
PLATFORM_CLASS_IMPL_WITH(QVGoldWidget, XKImageView, describeGold)
PLATFORM_CLASS_IMPL_WITH(QVFactionContainer, XKImageView, describeFaction)
PLATFORM_CLASS_IMPL_WITH(QVHeader, XKImageView, describeQVHeader)
PLATFORM_CLASS_IMPL_WITH(QVBadgeView, XKImageView, describeBadge)

// --- progress bar ---

std::shared_ptr<QVProgressBar> QVProgressBar::create() {
    auto bar = make<QVProgressBar>();
    if (auto c = bar->defaultConfiguration()) xkSetConfiguration(bar, c);
    return bar;
}

QVProgressBar::QVProgressBar(const Rect& frame) : XKImageView(frame) { setSizesToFit(false); }

QVProgressBar::~QVProgressBar() {
    // Releases the parts in the order they are declared; left to the implicit destruction of
    // members, it would be the reverse.
    bar_.reset();
    secondaryBar_.reset();
    label_.reset();
}

void QVProgressBar::setBar(std::shared_ptr<XKImageView> bar) { replacePart(*this, bar_, std::move(bar)); }
void QVProgressBar::setSecondaryBar(std::shared_ptr<XKImageView> bar) { replacePart(*this, secondaryBar_, std::move(bar)); }
void QVProgressBar::setLabel(std::shared_ptr<XKLabel> label) { replacePart(*this, label_, std::move(label)); }

// The label is the only store for the text. Without one the text is not kept, and text() returns
// an empty string.
void QVProgressBar::setText(const std::string& text) {
    if (label_) label_->setTitle(text);
}

void QVProgressBar::fill(XKImageView* bar, float fraction) {
    // A missing bar is no error: the fraction stays stored and is applied at a layout once the bar
    // is set. Before the first layout maxBarWidth_ is 0, so the fill is empty until then. With a
    // maximum of 150, a fraction of 0.33 gives 49.5 and is cut to 49.
    if (!bar) return;
    const Rect f = bar->frame();
    // Truncated, never rounded up: a fill must not pass its fraction.
    const double width = std::trunc(static_cast<double>(fraction) * maxBarWidth_);
    // The origin read from frame() has the bar's state offset taken off before it is handed back;
    // apart from that only the width changes.
    bar->setFrame({f.x - bar->stateOffset().horizontal, f.y - bar->stateOffset().vertical, width, f.height});
    bar->setNeedsDisplay();
}

void QVProgressBar::setPercent(float value) {
    value = clampedFraction(value);
    // The comparison uses the clamped value, so passing 1.5 to a full bar changes nothing.
    if (value == percent_) return;
    percent_ = value;
    fill(bar_.get(), percent_);
}

void QVProgressBar::setSecondaryPercent(float value) {
    value = clampedFraction(value);
    if (value == secondaryPercent_) return;
    secondaryPercent_ = value;
    fill(secondaryBar_.get(), secondaryPercent_);
}

void QVProgressBar::setWarning(bool warning) {
    if (warning == hasWarning_) return;
    hasWarning_ = warning;
    if (!bar_) return;
    const char* name = warning ? kQVProgressBarWarningConfiguration : kQVProgressBarMeterConfiguration;
    if (auto c = XKConfiguration::configurationNamed(name)) xkSetConfiguration(bar_, c);
    else platform::logError("QVProgressBar: no configuration named \"%s\"", name);
    // The configuration just applied may have brought its own size, so the width is worked out
    // again from the stored fraction.
    fill(bar_.get(), percent_);
}

void QVProgressBar::layoutSubviews() {
    XKImageView::layoutSubviews();
    const Rect b = bounds();
    const Rect inside{b.x + barInsets.left, b.y + barInsets.top, b.width - barInsets.left - barInsets.right,
                      b.height - barInsets.top - barInsets.bottom};
    if (bar_) {
        // The bar first gets the whole inner area, so that its frame gives the widest fill, and
        // fill then shrinks it. Bounds 200 wide with insets of 10 on both sides give 180, and a
        // percent of 0.5 leaves 90.
        bar_->setFrame(inside);
        maxBarWidth_ = static_cast<float>(bar_->frame().width);
    }
    fill(bar_.get(), percent_);
    if (secondaryBar_) {
        // The second fill is scaled by the width measured on the main bar, which is why that one
        // is laid out first.
        secondaryBar_->setFrame(inside);
        fill(secondaryBar_.get(), secondaryPercent_);
    }
}

// --- gold, faction ---

void QVGoldWidget::setGoldLabel(std::shared_ptr<XKLabel> label) { replacePart(*this, goldLabel_, std::move(label)); }
void QVGoldWidget::setTitle(const std::string& title) {
    if (goldLabel_) goldLabel_->setTitle(title);
}

void QVFactionContainer::setNameLabel(std::shared_ptr<XKLabel> label) { replacePart(*this, nameLabel_, std::move(label)); }
void QVFactionContainer::setPlaceLabel(std::shared_ptr<XKLabel> label) { replacePart(*this, placeLabel_, std::move(label)); }

// --- header ---

void QVHeader::setLabel(std::shared_ptr<XKLabel> label) { replacePart(*this, label_, std::move(label)); }
void QVHeader::setHeader(std::shared_ptr<XKImageView> view) { replacePart(*this, header_, std::move(view)); }
void QVHeader::setExtension(std::shared_ptr<XKImageView> view) { replacePart(*this, extension_, std::move(view)); }
void QVHeader::setTail(std::shared_ptr<XKImageView> view) { replacePart(*this, tail_, std::move(view)); }

void QVHeader::layoutSubviews() {
    XKImageView::layoutSubviews();
    // The chain needs all four parts; while one is missing, none of them is moved or sized here.
    if (!label_ || !header_ || !extension_ || !tail_) return;
    const double height = bounds().height;
    // The steps from here on must keep their order, since each reads the frame the one before has
    // set. A title 81.3 wide is rounded up to 82 and given 10 points more, so the label is 92
    // wide; with the label at x 20, the header becomes 20 + 92 - 10 = 102 wide.
    label_->setSize({static_cast<float>(std::ceil(label_->titleWidth()) + 10), static_cast<float>(height)});
    const Rect l = label_->frame();
    header_->setSize({static_cast<float>(l.x + l.width - 10), static_cast<float>(l.height)});
    const Rect h = header_->frame();
    const auto& image = extension_->image();
    // An extension without an image gets width 0, so the tail then follows the header directly.
    extension_->setSize({image ? image->size().width : 0.0f, static_cast<float>(h.height)});
    // Starting from a copy of the header's location keeps its vertical offset and whatever else it
    // holds; only the horizontal offset moves, to the header's right edge.
    XKGraphicLocation at = header_->location();
    at.offset = {static_cast<float>(h.x + h.width), header_->location().offset.vertical};
    extension_->setLocation(at);
    const Rect e = extension_->frame();
    XKGraphicLocation tailAt = tail_->location();
    tailAt.offset = {static_cast<float>(e.x + e.width), extension_->location().offset.vertical};
    tail_->setLocation(tailAt);
    // The tail is sized after it is placed, because its width is what remains to the right of its
    // new x: at x 118 in a widget 300 wide it gets 182.
    tail_->setSize({static_cast<float>(bounds().width - tail_->frame().x), static_cast<float>(h.height)});
}

// --- badge ---

QVBadgeView::QVBadgeView(const Rect& frame) : XKImageView(frame), listenerToken_(std::make_shared<int>(0)) {
    // The callback holds a bare this pointer, so it may run only while the badge lives. The token
    // stands in as the listener's owner because a shared pointer to the badge is not available
    // inside its constructor; a copy kept elsewhere would let the listener outlive the badge.
    QVBroadcaster::sharedInstance().addEventListener([this](const std::shared_ptr<QVEvent>& e) { onPreRender(e); },
                                                     listenerToken_, QVMsgPreRenderEvent::kType);
}

void QVBadgeView::setBadgeLabel(std::shared_ptr<XKLabel> label) { replacePart(*this, badgeLabel_, std::move(label)); }

void QVBadgeView::layoutSubviews() {
    XKImageView::layoutSubviews();
    refreshView();
}

// This runs for each pre-render event without checking whether the badge is visible, so an
// override of refreshView should be cheap.
void QVBadgeView::onPreRender(const std::shared_ptr<QVEvent>&) { refreshView(); }
