/*
 * Builds and walks a tree of drawable nodes. Setters mark a node's matrix stale, and it is rebuilt
 * on the next read; bounds, hit tests and coordinate conversion all combine these matrices along
 * the parent chain. Containers hold shared ownership of their children, while a child points back
 * to its parent with a raw pointer, so both sides must change together. Adding and removing
 * dispatch events in the middle of the operation, and listeners may alter the tree, which is why
 * that code copies pointers and looks positions up again. Rendering descends the tree and folds
 * each container's alpha into its children for the length of one draw.
 */
#include "scenegraph/SPDisplayObject.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "scenegraph/SPException.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTouch.h"

PLATFORM_CLASS_IMPL(SPDisplayObject, SPEventDispatcher)
PLATFORM_CLASS_IMPL(SPDisplayObjectContainer, SPDisplayObject)
PLATFORM_CLASS_IMPL(SPSprite, SPDisplayObjectContainer)

namespace {
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
// Larger than any real index, so a failed lookup passed on to an index-taking method fails its
// bounds check.
constexpr std::size_t kNotFound = ~std::size_t(0);
}  // namespace

SPDisplayObject::~SPDisplayObject() = default;

// Assigning the same value keeps the cached matrix. A change just sets the stale flag, so several
// setters in a row cost one rebuild.
void SPDisplayObject::setX(float v) {
    if (v != x_) x_ = v, markStale();
}
void SPDisplayObject::setY(float v) {
    if (v != y_) y_ = v, markStale();
}
void SPDisplayObject::setPivotX(float v) {
    if (v != pivotX_) pivotX_ = v, markStale();
}
void SPDisplayObject::setPivotY(float v) {
    if (v != pivotY_) pivotY_ = v, markStale();
}
void SPDisplayObject::setScaleX(float v) {
    if (v != scaleX_) scaleX_ = v, markStale();
}
void SPDisplayObject::setScaleY(float v) {
    if (v != scaleY_) scaleY_ = v, markStale();
}

// Wraps by whole turns: 4.0 becomes 4.0 - 6.2831855 = -2.2831855, the same direction.
void SPDisplayObject::setRotation(float v) {
    if (!std::isfinite(v)) v = 0;  // the wrap loops below would never end
    while (v < -kPi) v += kTwoPi;
    while (v > kPi) v -= kTwoPi;
    rotation_ = v;
    markStale();
}

// With this argument order a NaN fails the comparison inside max and ends as 0. The matrix does
// not depend on alpha, so nothing is marked stale.
void SPDisplayObject::setAlpha(float v) { alpha_ = std::min(1.0f, std::max(0.0f, v)); }

float SPDisplayObject::width() const { return boundsInSpace(parent_).width; }
float SPDisplayObject::height() const { return boundsInSpace(parent_).height; }

// Measures at scale 1 first, so the previous scale does not distort the ratio: an object 50 wide
// at scale 1, set to 100, gets scale 2. With no extent to divide by, the scale stays 1.
void SPDisplayObject::setWidth(float w) {
    setScaleX(1.0f);
    const float actual = width();
    if (actual != 0) setScaleX(w / actual);
}

void SPDisplayObject::setHeight(float h) {
    setScaleY(1.0f);
    const float actual = height();
    if (actual != 0) setScaleY(h / actual);
}

SPPoint SPDisplayObject::relativePivot() const { return {pivotX_ / width(), pivotY_ / height()}; }

void SPDisplayObject::setRelativePivot(const SPPoint& p) {
    setPivotX(p.x * width());
    setPivotY(p.y * height());
}

SPDisplayObject* SPDisplayObject::root() {
    SPDisplayObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

// Null while the topmost ancestor is not a stage; containers use this to decide whether stage
// events are due.
SPStage* SPDisplayObject::stage() { return dynamic_cast<SPStage*>(root()); }

void SPDisplayObject::removeFromParent() {
    if (parent_) parent_->removeChild(this);
}

SPMatrix SPDisplayObject::transformationMatrix() const {
    if (orientationChanged_) {
        // The order matters: the pivot moves to the origin, scale and rotation act around it, and
        // the position comes last, so the pivot point lands on (x, y). With pivotX 10, scaleX 2
        // and x 100, local x 15 goes to 5, then 10, then 110.
        SPMatrix& m = transformation_;
        m.identity();
        if (pivotX_ != 0 || pivotY_ != 0) m.translateXBy(-pivotX_, -pivotY_);
        if (scaleX_ != 1 || scaleY_ != 1) m.scaleXBy(scaleX_, scaleY_);
        if (rotation_ != 0) m.rotateBy(rotation_);
        if (x_ != 0 || y_ != 0) m.translateXBy(x_, y_);
        orientationChanged_ = false;
    }
    return transformation_;
}

// Handles the cheap relations first (itself, the root space, a direct child, the direct parent)
// and searches for a common ancestor only for the rest.
SPMatrix SPDisplayObject::transformationMatrixToSpace(const SPDisplayObject* target) const {
    if (target == this) return SPMatrix();
    if (!target) {
        SPMatrix m;
        // Goes up to and including the root, whose own matrix is applied too.
        for (const SPDisplayObject* o = this; o; o = o->parent_) m.concatMatrix(o->transformationMatrix());
        return m;
    }
    // The child's matrix leads from child to this object, so the way down is its inverse.
    // Container hit tests take this path for each child.
    if (target->parent_ == this) {
        SPMatrix m = target->transformationMatrix();
        m.invert();
        return m;
    }
    if (parent_ == target) return transformationMatrix();

    // The common ancestor: the whole chain is searched, however deep.
    std::vector<const SPDisplayObject*> ancestors;
    // The list starts with this object itself, so a target further below it is handled as well.
    for (const SPDisplayObject* o = this; o; o = o->parent_) ancestors.push_back(o);
    const SPDisplayObject* common = nullptr;
    // Climbing from the target makes the first match the nearest shared ancestor, which keeps both
    // matrix chains short.
    for (const SPDisplayObject* o = target; o && !common; o = o->parent_)
        if (std::find(ancestors.begin(), ancestors.end(), o) != ancestors.end()) common = o;
    if (!common) SPException::raise("NotRelated", "Object not connected to target");

    // m1 leads from this object up to the ancestor and m2 from the target up to it; inverting m2
    // gives the way down. With this object at x 10 and the target at x 30 below the same parent,
    // local 0 becomes 10, then -20.
    SPMatrix m1, m2;
    for (const SPDisplayObject* o = this; o != common; o = o->parent_) m1.concatMatrix(o->transformationMatrix());
    for (const SPDisplayObject* o = target; o != common; o = o->parent_) m2.concatMatrix(o->transformationMatrix());
    m2.invert();
    m1.concatMatrix(m2);
    return m1;
}

// Size, bounds and the default hit test all end here, so a drawable that does not override this
// raises on each of them.
SPRectangle SPDisplayObject::boundsInSpace(const SPDisplayObject*) const {
    SPException::raise("AbstractMethod", "Method needs to be implemented in subclass");
}

SPRectangle SPDisplayObject::bounds() const { return boundsInSpace(parent_); }

// The point is in this object's own coordinates and is tested against its bounding rectangle
// there, not against its drawn shape.
SPDisplayObject* SPDisplayObject::hitTestPoint(const SPPoint& p, bool forTouch) {
    if (forTouch && (!visible_ || !touchable_)) return nullptr;
    return boundsInSpace(this).containsPoint(p) ? this : nullptr;
}

SPPoint SPDisplayObject::localToGlobal(const SPPoint& p) const {
    return transformationMatrixToSpace(nullptr).transformPoint(p);
}

SPPoint SPDisplayObject::globalToLocal(const SPPoint& p) const {
    SPMatrix m = transformationMatrixToSpace(nullptr);
    m.invert();
    return m.transformPoint(p);
}

void SPDisplayObject::dispatchEvent(const std::shared_ptr<SPEvent>& event) {
    if (event && event->type() == SPEventType::kTouch) {
        if (auto* touch = dynamic_cast<SPTouchEvent*>(event.get())) {
            // Compared with the last timestamp alone, which starts at 0. A repeat returns before
            // the base class sees the event.
            const double ts = touch->timestamp();
            if (ts == lastTouchTimestamp_) return;
            lastTouchTimestamp_ = ts;
        }
    }
    SPEventDispatcher::dispatchEvent(event);
}

void SPDisplayObject::broadcastEvent(const std::shared_ptr<SPEvent>& event) { dispatchEvent(event); }

void SPDisplayObject::render(SPRenderSupport&) {}

// Sets just the back pointer; the caller maintains the child list. A null parent skips the check
// and detaches.
void SPDisplayObject::setParent(SPDisplayObjectContainer* parent) {
    for (SPDisplayObject* o = parent; o; o = o->parent_)
        if (o == this)
            SPException::raise("InvalidOperation", "An object cannot be added as a child to itself or one of its children");
    parent_ = parent;
}

SPEventDispatcher* SPDisplayObject::bubbleTarget() const { return parent_; }

// ---- container

SPDisplayObjectContainer::~SPDisplayObjectContainer() {
    // Children held elsewhere outlive the container and would keep a dangling parent pointer. No
    // removal events are sent here.
    for (auto& c : children_) c->parent_ = nullptr;
}

void SPDisplayObjectContainer::addChild(const std::shared_ptr<SPDisplayObject>& child) {
    addChild(child, children_.size());
}

void SPDisplayObjectContainer::addChild(const std::shared_ptr<SPDisplayObject>& child, std::size_t index) {
    if (!child) return;
    if (index > children_.size()) SPException::raise("IndexOutOfBounds", "Invalid child index");
    // The argument may refer to an element of a child list that the removal below erases; this
    // copy keeps both the pointer and the object alive.
    std::shared_ptr<SPDisplayObject> keep = child;
    // Refuse cycles before the child leaves its current parent.
    for (SPDisplayObject* o = this; o; o = o->parent_)
        if (o == child.get())
            SPException::raise("InvalidOperation", "An object cannot be added as a child to itself or one of its children");
    keep->removeFromParent();
    // Removal may have shortened this very list. Re-adding one of three children at index 3 leaves
    // two, so the index drops to 2.
    if (index > children_.size()) index = children_.size();
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
    keep->setParent(this);
    // Sent once list and parent pointer agree, so listeners see the child in its new place.
    keep->dispatchEvent(SPEvent::create(SPEventType::kAdded, false));
    if (stage()) keep->broadcastEvent(SPEvent::create(SPEventType::kAddedToStage, false));
}

// An object that is not a child is ignored here, whereas a bad index raises.
void SPDisplayObjectContainer::removeChild(const SPDisplayObject* child) {
    const std::size_t i = childIndex(child);
    if (i != kNotFound) removeChildAtIndex(i);
}

void SPDisplayObjectContainer::removeChildAtIndex(std::size_t index) {
    if (index >= children_.size()) SPException::raise("IndexOutOfBounds", "Invalid child index");
    std::shared_ptr<SPDisplayObject> child = children_[index];
    // Both events go out while the child is still linked, so listeners can still reach its parent
    // and stage.
    child->dispatchEvent(SPEvent::create(SPEventType::kRemoved, false));
    if (stage()) child->broadcastEvent(SPEvent::create(SPEventType::kRemovedFromStage, false));
    // A listener may have moved the child to another container, whose parent link must survive.
    if (child->parent_ == this) child->parent_ = nullptr;
    // Searched again because listeners may have shifted the list or already taken the child out;
    // the original index could erase a sibling.
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it != children_.end()) children_.erase(it);
}

void SPDisplayObjectContainer::removeAllChildren() {
    const std::size_t n = children_.size();
    // Going from the end keeps lower indices valid, and the size is checked each time because
    // removal listeners may shrink the list further.
    for (std::size_t i = n; i-- > 0;)
        if (i < children_.size()) removeChildAtIndex(i);
}

// Covers descendants at any depth and the container itself; null gives false.
bool SPDisplayObjectContainer::containsChild(const SPDisplayObject* object) const {
    for (const SPDisplayObject* o = object; o; o = o->parent())
        if (o == this) return true;
    return false;
}

// The reference points into the child list, so copy it before changing the list.
const std::shared_ptr<SPDisplayObject>& SPDisplayObjectContainer::childAtIndex(std::size_t index) const {
    if (index >= children_.size()) SPException::raise("IndexOutOfBounds", "Invalid child index");
    return children_[index];
}

// Looks at direct children only; with duplicate names the one drawn first wins.
std::shared_ptr<SPDisplayObject> SPDisplayObjectContainer::childByName(const std::string& name) const {
    for (const auto& c : children_)
        if (c->name() == name) return c;
    return nullptr;
}

std::size_t SPDisplayObjectContainer::childIndex(const SPDisplayObject* child) const {
    for (std::size_t i = 0; i < children_.size(); ++i)
        if (children_[i].get() == child) return i;
    return kNotFound;
}

// The index counts positions after the child has been taken out: moving a to 2 in a, b, c gives b,
// c, a. The parent stays the same and no events are sent.
void SPDisplayObjectContainer::setIndex(std::size_t index, const SPDisplayObject* child) {
    const std::size_t old = childIndex(child);
    if (old == kNotFound) SPException::raise("InvalidOperation", "Not a child of this container");
    auto keep = children_[old];
    children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(old));
    if (index > children_.size()) SPException::raise("IndexOutOfBounds", "Invalid child index");
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), keep);
}

// An object that is not a child yields the not-found index, which makes the swap raise.
void SPDisplayObjectContainer::swapChild(const SPDisplayObject* a, const SPDisplayObject* b) {
    swapChildAtIndex(childIndex(a), childIndex(b));
}

void SPDisplayObjectContainer::swapChildAtIndex(std::size_t a, std::size_t b) {
    if (a >= children_.size() || b >= children_.size())
        SPException::raise("InvalidOperation", "invalid child indices");
    std::swap(children_[a], children_[b]);
}

void SPDisplayObjectContainer::sortChildren(const Comparator& comparator) {
    std::stable_sort(children_.begin(), children_.end(),
                     [&](const auto& a, const auto& b) { return comparator(*a, *b) < 0; });
}

SPRectangle SPDisplayObjectContainer::boundsInSpace(const SPDisplayObject* target) const {
    // An empty container needs its own zero-size result, since the extremes below would keep their
    // starting values.
    if (children_.empty()) {
        const SPPoint p = transformationMatrixToSpace(target).transformPoint({x(), y()});
        return {p.x, p.y, 0, 0};
    }
    if (children_.size() == 1) return children_[0]->boundsInSpace(target);
    // The extremes start inverted so the first child replaces them. Children spanning 0 to 10 and
    // 30 to 50 give x 0 and width 50.
    float minX = std::numeric_limits<float>::max(), maxX = -std::numeric_limits<float>::max();
    float minY = minX, maxY = maxX;
    for (const auto& c : children_) {
        const SPRectangle r = c->boundsInSpace(target);
        minX = std::min(minX, r.x);
        maxX = std::max(maxX, r.x + r.width);
        minY = std::min(minY, r.y);
        maxY = std::max(maxY, r.y + r.height);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

SPDisplayObject* SPDisplayObjectContainer::hitTestPoint(const SPPoint& p, bool forTouch) {
    if (forTouch && (!visible() || !touchable())) return nullptr;
    // Later children are drawn over earlier ones, so the topmost is asked first. If no child is
    // hit, the container itself does not count as hit.
    for (std::size_t i = children_.size(); i-- > 0;) {
        SPDisplayObject* child = children_[i].get();
        const SPPoint local = transformationMatrixToSpace(child).transformPoint(p);
        if (SPDisplayObject* hit = child->hitTestPoint(local, forTouch)) return hit;
    }
    return nullptr;
}

// Gathers listeners depth first, each container ahead of its children. The shared pointers keep
// receivers alive until the broadcast ends.
void SPDisplayObjectContainer::collectReceivers(const std::string& type,
                                                std::vector<std::shared_ptr<SPDisplayObject>>& out) {
    if (hasEventListenerForType(type)) out.push_back(std::static_pointer_cast<SPDisplayObject>(shared_from_this()));
    for (const auto& c : children_) {
        if (auto* container = dynamic_cast<SPDisplayObjectContainer*>(c.get()))
            container->collectReceivers(type, out);
        else if (c->hasEventListenerForType(type))
            out.push_back(c);
    }
}

void SPDisplayObjectContainer::broadcastEvent(const std::shared_ptr<SPEvent>& event) {
    if (!event) return;
    if (event->bubbles()) SPException::raise("InvalidOperation", "Broadcast of bubbling events is prohibited");
    std::vector<std::shared_ptr<SPDisplayObject>> receivers;
    // The receivers are fixed before the first dispatch, so listeners can change the tree without
    // upsetting the walk; an object removed meanwhile still gets the event.
    collectReceivers(event->type(), receivers);
    event->setTarget(std::static_pointer_cast<SPEventDispatcher>(shared_from_this()));
    for (const auto& r : receivers) r->dispatchEvent(event);
}

void SPDisplayObjectContainer::render(SPRenderSupport& support) {
    const float alpha = this->alpha();
    // Uses an index and rereads the size because a child's render may change the list, which would
    // invalidate iterators.
    for (std::size_t i = 0; i < children_.size(); ++i) {
        // Keep the child alive even when its render removes it.
        std::shared_ptr<SPDisplayObject> child = children_[i];
        const float childAlpha = child->alpha();
        if (childAlpha == 0.0f || !child->visible()) continue;
        support.pushMatrix();
        support.transformMatrixForObject(*child);
        // The child reads its own alpha as the effective opacity, so the product is stored for the
        // draw: 0.5 inside 0.5 draws at 0.25, and a nested container passes that on.
        child->setAlpha(childAlpha * alpha);
        // Must follow the transformation above, because it loads the current matrix into GL, and
        // precede the draw, so that batched quads from earlier siblings stay beneath.
        if (!child->rendersThroughBatch()) support.prepareCustomRender();
        child->render(support);
        // Without restoring the stored value, alpha would be multiplied again on each frame and
        // the child would fade away.
        child->setAlpha(childAlpha);
        support.popMatrix();
    }
}
