#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

#include "platform/ClassInfo.h"
#include "platform/ui/Window.h"

namespace platform::ui {

AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

PLATFORM_CLASS_IMPL(View, Object)

std::shared_ptr<View> View::create(const Rect& frame) { return make<View>(frame); }

View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
    // Children outlive us only if someone else holds them; they must not point back.
    for (auto& child : subviews_) child->superview_.reset();
}

Rect View::frame() const {
    const AffineTransform m = boundsToSuperview();
    const Point corners[4] = {m.apply({bounds_.x, bounds_.y}), m.apply({bounds_.x + bounds_.width, bounds_.y}),
                              m.apply({bounds_.x, bounds_.y + bounds_.height}),
                              m.apply({bounds_.x + bounds_.width, bounds_.y + bounds_.height})};
    double minX = corners[0].x, maxX = minX, minY = corners[0].y, maxY = minY;
    for (const Point& p : corners) {
        minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void View::setFrame(const Rect& frame) {
    const double w = std::max(0.0, frame.width), h = std::max(0.0, frame.height);
    bounds_.width = w;
    bounds_.height = h;
    center_ = {frame.x + w / 2, frame.y + h / 2};
}

void View::setBounds(const Rect& bounds) {
    bounds_ = bounds;
    bounds_.width = std::max(0.0, bounds_.width);
    bounds_.height = std::max(0.0, bounds_.height);
}

void View::setAlpha(double alpha) { alpha_ = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0); }

AffineTransform View::boundsToSuperview() const {
    // Bounds space -> centred on the bounds' middle -> the transform -> moved to the centre.
    const AffineTransform toMiddle =
        AffineTransform::translation(-(bounds_.x + bounds_.width / 2), -(bounds_.y + bounds_.height / 2));
    return AffineTransform::concat(AffineTransform::concat(toMiddle, transform_),
                                   AffineTransform::translation(center_.x, center_.y));
}

Point View::convertToSuperview(Point p) const { return boundsToSuperview().apply(p); }
Point View::convertFromSuperview(Point p) const { return boundsToSuperview().inverted().apply(p); }

Point View::convertToWindow(Point p) const {
    // The root's own space is the window's.
    for (const View* v = this;;) {
        auto parent = v->superview_.lock();
        if (!parent) return p;
        p = v->convertToSuperview(p);
        v = parent.get();
    }
}

Point View::convertFromWindow(Point p) const {
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_.lock().get()) chain.push_back(v);
    // Down from the root: the root's space is the window's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (it != chain.rbegin()) p = (*it)->convertFromSuperview(p);
    return p;
}

Point View::convertPoint(Point p, const View* toView) const {
    const Point inWindow = convertToWindow(p);
    return toView ? toView->convertFromWindow(inWindow) : inWindow;
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    while (auto parent = v->superview_.lock()) v = parent.get();
    if (auto* w = dynamic_cast<const Window*>(v)) return std::const_pointer_cast<Window>(w->sharedAs<const Window>());
    return nullptr;
}

bool View::isDescendantOf(const View& view) const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == &view) return true;
    return false;
}

void View::detach() {
    auto parent = superview_.lock();
    superview_.reset();
    if (!parent) return;
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || isDescendantOf(*view)) return;  // null, itself or an ancestor
    auto keep = view;                            // detaching may drop the last other reference
    keep->detach();
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    if (!self) {
        // Still in the constructor: make() links the child once this view is owned.
        unlinkedSubviews_ = true;
        return;
    }
    keep->superview_ = self;
    keep->didMoveToSuperview();
}

void View::linkSubviewsAddedWhileMade() {
    if (!unlinkedSubviews_) return;
    unlinkedSubviews_ = false;
    auto self = sharedAs<View>();
    for (auto& child : std::vector<std::shared_ptr<View>>(subviews_)) {
        if (!child->superview_.expired()) continue;
        child->superview_ = self;
        child->didMoveToSuperview();
    }
}

void View::removeFromSuperview() {
    if (superview_.expired()) return;
    auto keep = sharedAs<View>();
    detach();
    didMoveToSuperview();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    if (!view || view->superview_.lock().get() != this) return;
    auto keep = view;
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    if (!view || view->superview_.lock().get() != this) return;
    auto keep = view;
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    subviews_.insert(subviews_.begin(), keep);
}

std::shared_ptr<View> View::hitTest(Point p) {
    if (hidden_ || !userInteraction_ || alpha_ < 0.01 || !pointInside(p)) return nullptr;
    // Copy: a hit test may change the tree.
    const auto children = subviews_;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        if (auto hit = (*it)->hitTest((*it)->convertFromSuperview(p))) return hit;
    }
    return sharedAs<View>();
}

void View::touchesBegan(const std::vector<Touch>& touches, const TouchEvent& event) {
    if (auto parent = superview_.lock()) parent->touchesBegan(touches, event);
}
void View::touchesMoved(const std::vector<Touch>& touches, const TouchEvent& event) {
    if (auto parent = superview_.lock()) parent->touchesMoved(touches, event);
}
void View::touchesEnded(const std::vector<Touch>& touches, const TouchEvent& event) {
    if (auto parent = superview_.lock()) parent->touchesEnded(touches, event);
}
void View::touchesCancelled(const std::vector<Touch>& touches, const TouchEvent& event) {
    if (auto parent = superview_.lock()) parent->touchesCancelled(touches, event);
}

void View::drawContent(Renderer&, double) {}

}  // namespace platform::ui
