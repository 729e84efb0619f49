/*
 * Keeps a tree of views, their geometry, their touches and their cached drawing. Bounds, anchor
 * point, position and transform are what is stored; the frame is worked out from them, and setting
 * it writes back to them. A change of size runs through sizeChanged, which resizes the children
 * and then tells the hooks. A parent owns its children and a child points back weakly, so code
 * that takes a child out has to hold a reference of its own meanwhile. The presentation methods
 * give the animated values, while hit testing and point conversion use the stored ones.
 */
#include "platform/ui/View.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/ClassInfo.h"
#include "platform/ui/Animation.h"
#include "platform/ui/BitmapContext.h"
#include "platform/ui/Renderer.h"
#include "platform/ui/Window.h"

namespace platform::ui {

// A transform that squashes everything onto a line or point has no inverse and gives the default
// transform. For scale 2 and shift 10 the determinant is 4, the inverse scale 2 / 4 = 0.5 and the
// shift -20 / 4 = -5, so 3 goes to 16 and back to 3.
AffineTransform AffineTransform::inverted() const {
    const double det = a * d - b * c;
    if (det == 0 || !std::isfinite(det)) return {};
    return {d / det, -b / det, -c / det, a / det, (c * ty - d * tx) / det, (b * tx - a * ty) / det};
}

PLATFORM_CLASS_IMPL(View, Object)

namespace {
// One hook for all views, atomic so that setting it and reading it may happen on different
// threads.
std::atomic<View::GeometryChangeHook> geometryHook{nullptr};
}  // namespace

void View::setGeometryChangeHook(GeometryChangeHook hook) { geometryHook = hook; }

std::shared_ptr<View> View::create(const Rect& frame) { return make<View>(frame); }

View::View(const Rect& frame) { setFrame(frame); }

View::~View() {
    if (hasAnimations_) Animator::shared().viewDestroyed(this);
    // Children outlive us only if someone else holds them; they must not point back.
    for (auto& child : subviews_) child->superview_.reset();
}

// The smallest upright rectangle around the four transformed corners. A view of 100 by 50 centred
// at (50, 50) and turned a quarter has the frame (25, 0, 50, 100), so a turned view's frame size
// is not its bounds size.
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
    // Called before anything is written, while the old position can still be read.
    willChangeAnimatable("position");
    const double w = std::isfinite(frame.width) ? std::max(0.0, frame.width) : 0;
    const double h = std::isfinite(frame.height) ? std::max(0.0, frame.height) : 0;
    const Size old = bounds_.size();
    if (transform_.isIdentity()) {
        bounds_.width = w;
        bounds_.height = h;
        // The frame (10, 20, 100, 40) with the anchor in the middle puts the position at (60, 40).
        position_ = {frame.x + w * anchorPoint_.x, frame.y + h * anchorPoint_.y};
    } else if (transform_.b == 0 && transform_.c == 0 && transform_.a != 0 && transform_.d != 0) {
        // Scaled: the bounds that scale to the frame, the anchor point where the frame puts it.
        const Rect now = this->frame();
        // `now` was taken before this line because the frame follows the bounds. With scale 2,
        // bounds 20 wide, the anchor in the middle and position 30, the frame runs from 10 to 50;
        // asking for x 0 and width 60 makes the bounds 30 and moves the position by -10 + 20 * 0.5
        // = 0. Working with differences leaves a shift inside the transform alone.
        bounds_.width = w / std::abs(transform_.a);
        bounds_.height = h / std::abs(transform_.d);
        position_.x += frame.x - now.x + (w - now.width) * anchorPoint_.x;
        position_.y += frame.y - now.y + (h - now.height) * anchorPoint_.y;
    } else {
        // Turned: only moved.
        const Rect now = this->frame();
        // The width and height asked for are ignored; the bounding box's top left corner lands on
        // the frame's origin.
        position_.x += frame.x - now.x;
        position_.y += frame.y - now.y;
    }
    // A pure move changes no size and so costs no layout, no resizing of children and no hook
    // call.
    if (old != bounds_.size()) sizeChanged(old);
}

// The position is left alone, so a new size grows or shrinks the view about its anchor point.
void View::setBounds(const Rect& bounds) {
    const Size old = bounds_.size();
    bounds_ = bounds;
    bounds_.width = std::isfinite(bounds_.width) ? std::max(0.0, bounds_.width) : 0;
    bounds_.height = std::isfinite(bounds_.height) ? std::max(0.0, bounds_.height) : 0;
    if (old != bounds_.size()) sizeChanged(old);
}

void View::setTransform(const AffineTransform& t) {
    // Setting the same transform again records no animation and calls no hook.
    if (t == transform_) return;
    willChangeAnimatable("transform");
    transform_ = t;
    frameOrTransformDidChange(bounds_.size(), true);
    // Loaded once, so the pointer tested is the pointer called even if the hook is replaced
    // meanwhile.
    if (auto hook = geometryHook.load()) hook(*this);
}

// bounds_ already holds the new size here, and the old one is passed along because the children's
// shares depend on both. They are resized before the hooks run, so a hook sees them in place.
void View::sizeChanged(Size oldSize) {
    needsLayout_ = true;
    resizeSubviews(oldSize);
    frameOrTransformDidChange(oldSize, false);
    if (auto hook = geometryHook.load()) hook(*this);
}

void View::resizeSubviews(Size oldSize) {
    if (!autoresizesSubviews_) return;
    // A copy, because a child's own size hooks may add or remove views during the loop.
    const auto children = subviews_;
    for (const auto& child : children) child->autoresize(oldSize, bounds_.size());
}

namespace {
// One axis of autoresizing: the superview's change is shared among the flexible parts (leading
// margin, size, trailing margin) in proportion to their lengths, equally when all are 0.
void autoresizeAxis(double& origin, double& length, double oldParent, double newParent, bool flexLead, bool flexSize,
                    bool flexTrail) {
    // Take a parent growing from 100 to 200 with margin 10, size 30 and margin 60, where the
    // leading margin and the size are flexible. They total 40, so they get 100 * 10 / 40 = 25 and
    // 100 * 30 / 40 = 75: origin 35, length 105, and the trailing 60 is unchanged. The trailing
    // margin needs no result, being whatever is left over.
    const double delta = newParent - oldParent;
    if (delta == 0 || (!flexLead && !flexSize && !flexTrail)) return;
    const double lead = origin, trail = oldParent - origin - length;
    double total = (flexLead ? lead : 0) + (flexSize ? length : 0) + (flexTrail ? trail : 0);
    const int count = int(flexLead) + int(flexSize) + int(flexTrail);
    auto share = [&](bool flex, double part) {
        if (!flex) return 0.0;
        // With nothing to be in proportion to, each flexible part gets the same share, which also
        // avoids dividing by zero.
        return total > 0 ? delta * part / total : delta / count;
    };
    const double dLead = share(flexLead, lead), dSize = share(flexSize, length);
    origin += dLead;
    length = std::max(0.0, length + dSize);
}
}  // namespace

void View::autoresize(Size oldParent, Size newParent) {
    // With no flexible part the view keeps its distance from the parent's origin and its size.
    if (autoresizingMask_ == 0) return;
    Rect f = frame();
    autoresizeAxis(f.x, f.width, oldParent.width, newParent.width, autoresizingMask_ & kFlexibleLeftMargin,
                   autoresizingMask_ & kFlexibleWidth, autoresizingMask_ & kFlexibleRightMargin);
    autoresizeAxis(f.y, f.height, oldParent.height, newParent.height, autoresizingMask_ & kFlexibleTopMargin,
                   autoresizingMask_ & kFlexibleHeight, autoresizingMask_ & kFlexibleBottomMargin);
    if (transform_.isIdentity()) {
        setFrame(f);
    } else {
        // A turned view keeps its bounds; only its position follows.
        const Rect old = frame();
        // Moves the position by as much as the centre of the frame moved: a box from 10 to 30 that
        // should span 20 to 60 has its centre go from 20 to 40, so the view shifts by 20.
        position_.x += (f.x + f.width / 2) - (old.x + old.width / 2);
        position_.y += (f.y + f.height / 2) - (old.y + old.height / 2);
    }
}

void View::setAlpha(double alpha) {
    willChangeAnimatable("opacity");
    // clamp would let NaN through, so it is caught first and counts as invisible.
    alpha_ = std::isnan(alpha) ? 0 : std::clamp(alpha, 0.0, 1.0);
}

void View::willChangeAnimatable(const char* keyPath) {
    auto& animator = Animator::shared();
    // Only changes made inside an animation block are recorded; elsewhere a new value simply
    // applies.
    if (animator.recordingBlock()) animator.willChange(*this, keyPath);
}

double View::presentationAlpha() const {
    // Views without animations skip the animator, so drawing a still tree needs no lookups here.
    if (!hasAnimations_) return alpha_;
    auto v = Animator::shared().presentationValue(*this, "opacity");
    return v ? std::clamp(std::get<double>(*v), 0.0, 1.0) : alpha_;
}

bool View::presentationHidden() const {
    if (!hasAnimations_) return hidden_;
    auto v = Animator::shared().presentationValue(*this, "hidden");
    return v ? std::get<bool>(*v) : hidden_;
}

AffineTransform View::presentationBoundsToSuperview() const {
    if (!hasAnimations_) return boundsToSuperview();
    auto& animator = Animator::shared();
    // The three values are read without a fallback, unlike opacity, so the animator must answer
    // for each of them even when only one is moving.
    const Point position = std::get<Point>(*animator.presentationValue(*this, "position"));
    const Point anchor = std::get<Point>(*animator.presentationValue(*this, "anchorPoint"));
    const AffineTransform transform = std::get<AffineTransform>(*animator.presentationValue(*this, "transform"));
    // The same steps as boundsToSuperview and to be kept in line with it; only the bounds are the
    // stored ones.
    const AffineTransform toAnchor = AffineTransform::translation(-(bounds_.x + bounds_.width * anchor.x),
                                                                  -(bounds_.y + bounds_.height * anchor.y));
    return AffineTransform::concat(AffineTransform::concat(toAnchor, transform), AffineTransform::translation(position.x, position.y));
}

void View::layoutIfNeeded() {
    if (needsLayout_) {
        // Cleared before the call, so a subview added during layout sets it again and is dealt
        // with in the next pass.
        needsLayout_ = false;
        layoutSubviews();
    }
    const auto children = subviews_;  // layout may change the tree
    // Children come after their parent, which may just have given them their sizes.
    for (const auto& child : children) child->layoutIfNeeded();
}

void View::drawRect(BitmapContext&, const Rect&) {}

AffineTransform View::boundsToSuperview() const {
    // Bounds space -> the anchor point at the origin -> the transform -> moved to the position.
    const AffineTransform toAnchor = AffineTransform::translation(-(bounds_.x + bounds_.width * anchorPoint_.x),
                                                                  -(bounds_.y + bounds_.height * anchorPoint_.y));
    return AffineTransform::concat(AffineTransform::concat(toAnchor, transform_),
                                   AffineTransform::translation(position_.x, position_.y));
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
    // The way down needs the parents first but the links only lead up, so the path is collected
    // and then walked backwards. The root itself converts nothing.
    std::vector<const View*> chain;
    for (const View* v = this; v; v = v->superview_.lock().get()) chain.push_back(v);
    // Down from the root: the root's space is the window's.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        if (it != chain.rbegin()) p = (*it)->convertFromSuperview(p);
    return p;
}

Point View::convertPoint(Point p, const View* toView) const {
    const Point inWindow = convertToWindow(p);
    // A null target means window coordinates.
    return toView ? toView->convertFromWindow(inWindow) : inWindow;
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    while (auto parent = v->superview_.lock()) v = parent.get();
    // Null when the topmost view is not a Window, that is, while the tree is not in one.
    if (auto* w = dynamic_cast<const Window*>(v)) return std::const_pointer_cast<Window>(w->sharedAs<const Window>());
    return nullptr;
}

// A view counts as its own descendant; insertSubview relies on this to refuse adding a view to
// itself.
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
    // This may drop the last reference to the view, so the caller has to hold one. No hook is
    // called here; that is left to the callers.
    siblings.erase(std::remove_if(siblings.begin(), siblings.end(), [this](const auto& v) { return v.get() == this; }),
                   siblings.end());
}

void View::addSubview(const std::shared_ptr<View>& view) { insertSubview(view, subviews_.size()); }

// Refuses whatever would close a loop, since views owning each other would never be freed. A move
// within the same parent only changes the order and calls no move hook.
void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || isDescendantOf(*view)) return;  // null, itself or an ancestor
    auto keep = view;                            // detaching may drop the last other reference
    const bool sameParent = keep->superview_.lock().get() == this;
    // Told while the old superview is still linked.
    if (!sameParent) keep->willMoveToSuperview(this);
    keep->detach();
    // The index counts the children after the view was taken out, and may now be one too far.
    // Moving A to index 2 in A, B, C leaves B, C and then gives B, C, A.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    needsLayout_ = true;
    auto self = std::static_pointer_cast<View>(weak_from_this().lock());
    if (!self) {
        // Still in the constructor: make() links the child once this view is owned.
        unlinkedSubviews_ = true;
        return;
    }
    keep->superview_ = self;
    // Comes last, so the hook finds both the list and the back link in place.
    if (!sameParent) keep->didMoveToSuperview();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() != sibling) continue;
        // Moving a view that sits before the sibling shifts the sibling down by one.
        std::size_t at = i;
        // Only a view already in this list makes the sibling shift. Putting A below C in A, B, C
        // finds C at 2, takes off one for A and gives B, A, C.
        if (view && view->superview_.lock().get() == this) {
            for (std::size_t j = 0; j < i; ++j)
                if (subviews_[j] == view) --at;
        }
        insertSubview(view, at);
        return;
    }
    // Without the sibling the view goes to the back.
    insertSubview(view, 0);
}

void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    for (std::size_t i = 0; i < subviews_.size(); ++i) {
        if (subviews_[i].get() != sibling) continue;
        std::size_t at = i + 1;
        if (view && view->superview_.lock().get() == this) {
            // The sibling's own place is included, so a view put above itself stays where it is:
            // in A, B the index for A goes from 1 back to 0.
            for (std::size_t j = 0; j <= i; ++j)
                if (subviews_[j] == view) --at;
        }
        insertSubview(view, at);
        return;
    }
    addSubview(view);
}

// A linked child leaves with its hooks called. One that belongs to another view is left alone, and
// one added during construction, which has no link yet, is just erased.
void View::removeOwnSubview(const std::shared_ptr<View>& child) {
    if (!child) return;
    if (child->superview_.lock().get() == this) {
        child->removeFromSuperview();
        return;
    }
    if (!child->superview_.expired()) return;  // another view's
    subviews_.erase(std::remove(subviews_.begin(), subviews_.end(), child), subviews_.end());
}

void View::linkSubviewsAddedWhileMade() {
    if (!unlinkedSubviews_) return;
    unlinkedSubviews_ = false;
    auto self = sharedAs<View>();
    // Runs over a copy, as a hook may change the list. A child that has found a superview in the
    // meantime is skipped.
    for (auto& child : std::vector<std::shared_ptr<View>>(subviews_)) {
        if (!child->superview_.expired()) continue;
        child->superview_ = self;
        child->didMoveToSuperview();
    }
}

void View::removeFromSuperview() {
    if (superview_.expired()) return;
    // The parent may hold the only other reference, and didMoveToSuperview still has to run after
    // the detach.
    auto keep = sharedAs<View>();
    willMoveToSuperview(nullptr);
    if (superview_.expired()) return;  // the hook moved it
    detach();
    didMoveToSuperview();
}

void View::bringSubviewToFront(const std::shared_ptr<View>& view) {
    if (!view || view->superview_.lock().get() != this) return;
    // `view` may refer to the very element being erased, so a copy has to keep the view alive. The
    // last child is the front one, and reordering calls no hooks.
    auto keep = view;
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    subviews_.push_back(keep);
}

void View::sendSubviewToBack(const std::shared_ptr<View>& view) {
    if (!view || view->superview_.lock().get() != this) return;
    auto keep = view;
    subviews_.erase(std::find(subviews_.begin(), subviews_.end(), view));
    // The first child is the one hitTest tries last.
    subviews_.insert(subviews_.begin(), keep);
}

// Searches from the front child to the back and gives the deepest view that takes the point, or
// this one if no child does. A hidden, nearly transparent or non-interactive view shuts out its
// whole subtree, and a child cannot be hit where it sticks out of its parent.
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
    // An unhandled touch climbs until some view overrides the method, and is dropped at the root.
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

void View::drawContent(Renderer& renderer, double alpha) {
    // Most of the work below is skipped while the cached texture still matches; a view with no
    // area has nothing to draw and no bitmap to make.
    if (!drawsOwnContent_ || bounds_.width <= 0 || bounds_.height <= 0) return;
    const double scale = renderer.scale();
    // The null test has to come before owns(), which needs a texture. Alpha is not among the
    // conditions, so fading a view reuses its drawing.
    const bool stale = needsDisplay_ || !contentTexture_ || contentSize_ != bounds_.size() || contentScale_ != scale ||
                       !renderer.owns(*contentTexture_);
    if (stale) {
        // The size is in points and the scale turns it into pixels, which is why a new scale needs
        // a new drawing.
        BitmapContext context(bounds_.size(), scale, opaque_);
        // Bounds space: the bounds' origin is the bitmap's top left.
        context.translate(-bounds_.x, -bounds_.y);
        drawRect(context, bounds_);
        const Image drawn = context.takeImage();
        contentTexture_ = renderer.makeTexture(drawn);
        contentSize_ = bounds_.size();
        contentScale_ = scale;
        needsDisplay_ = false;
    }
    // If no texture could be made nothing is drawn, and the null pointer makes the next call try
    // again.
    if (contentTexture_) renderer.drawTexture(*contentTexture_, bounds_, alpha);
}

}  // namespace platform::ui
