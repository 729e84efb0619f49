/*
 * Turns raw touch samples into touch objects that persist across calls, and sends touch events to
 * the objects under them. The processor matches each sample to a stored touch by position, updates
 * or creates it, finds a target by hit test and then dispatches one event per targeted touch, each
 * carrying the full set. The stored list links one call to the next, so a touch absent from a call
 * is forgotten. Resigning active cancels whatever is stored.
 */
#include "scenegraph/SPTouch.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/NotificationCenter.h"
#include "scenegraph/SPDisplayObject.h"

PLATFORM_CLASS_IMPL(SPTouch, platform::Object)
PLATFORM_CLASS_IMPL(SPTouchEvent, SPEvent)
PLATFORM_CLASS_IMPL(SPTouchProcessor, platform::Object)

namespace {
// With no object the stage coordinates are returned unchanged. With a target, the point is mapped
// from the root of the target's tree into the object's space; without one, the object converts it
// itself.
SPPoint toSpace(const SPTouch& t, const SPDisplayObject* object, float gx, float gy) {
    if (!object) return {gx, gy};
    if (t.target()) return t.target()->root()->transformationMatrixToSpace(object).transformPoint({gx, gy});
    return object->globalToLocal({gx, gy});
}
}  // namespace

// At most one of the two references is set. An object without a parent at this moment is held
// weakly, any other strongly, so the target stays alive while the touch does.
void SPTouch::setTarget(std::shared_ptr<SPDisplayObject> t) {
    target_.reset();
    rootTarget_.reset();
    if (t && !t->parent())
        rootTarget_ = t;
    else
        target_ = std::move(t);
}

SPPoint SPTouch::locationInSpace(const SPDisplayObject* object) const { return toSpace(*this, object, globalX_, globalY_); }

SPPoint SPTouch::previousLocationInSpace(const SPDisplayObject* object) const {
    return toSpace(*this, object, previousGlobalX_, previousGlobalY_);
}

// The cast yields null for a plain object, leaving only the identity test. A null object matches
// the touches that have no target.
SPTouchSet SPTouchEvent::touchesWithTarget(const SPDisplayObject* object) const {
    SPTouchSet out;
    const auto* container = dynamic_cast<const SPDisplayObjectContainer*>(object);
    for (const auto& t : touches_) {
        const SPDisplayObject* target = t->target().get();
        if (target == object || (container && target && container->containsChild(target))) out.push_back(t);
    }
    return out;
}

SPTouchSet SPTouchEvent::touchesWithTarget(const SPDisplayObject* object, int phase) const {
    SPTouchSet out;
    for (auto& t : touchesWithTarget(object))
        if (t->phase() == phase) out.push_back(t);
    return out;
}

std::shared_ptr<SPTouchProcessor> SPTouchProcessor::create(SPDisplayObjectContainer* root) {
    auto p = std::make_shared<SPTouchProcessor>();
    p->root_ = root;
    // The callback captures a weak pointer, so it does not itself keep the processor alive and
    // does nothing once the processor is gone.
    std::weak_ptr<SPTouchProcessor> weak = p;
    platform::NotificationCenter::defaultCenter().addObserver(p, kWillResignActiveNotification,
                                                              [weak](const platform::Notification&) {
                                                                  if (auto self = weak.lock()) self->cancelCurrentTouches();
                                                              });
    return p;
}

SPTouchProcessor::~SPTouchProcessor() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

namespace {
std::shared_ptr<SPDisplayObject> hitTest(SPDisplayObjectContainer* root, float x, float y) {
    if (!root) return nullptr;
    SPDisplayObject* hit = root->hitTestPoint({x, y}, true);
    // The hit test yields a raw pointer; shared_from_this() turns it into shared ownership, which
    // requires the object to be managed by a shared_ptr already.
    return hit ? std::static_pointer_cast<SPDisplayObject>(hit->shared_from_this()) : nullptr;
}
}  // namespace

void SPTouchProcessor::processTouches(const SPTouchSet& touches) {
    SPTouchSet processed;
    for (const auto& n : touches) {
        std::shared_ptr<SPTouch> current;
        for (const auto& c : currentTouches_) {
            // A finished touch stays in the list until the next call but must not be revived by a
            // new finger at the same spot.
            if (c->phase() == SPTouchPhaseEnded || c->phase() == SPTouchPhaseCancelled) continue;
            // Stored touches are updated in place, so one already moved in this call could match a
            // second sample too.
            if (std::find(processed.begin(), processed.end(), c) != processed.end()) continue;
            // Coordinates are compared exactly. A touch stored at (10, 20) matches a sample that
            // came from (10, 20) and is now at (15, 22), or one still resting at (10, 20).
            if ((c->globalX() == n->previousGlobalX() && c->globalY() == n->previousGlobalY()) ||
                (c->globalX() == n->globalX() && c->globalY() == n->globalY())) {
                current = c;
                break;
            }
        }
        if (current) {
            current->setTimestamp(n->timestamp());
            current->setPreviousGlobalX(n->previousGlobalX());
            current->setPreviousGlobalY(n->previousGlobalY());
            current->setGlobalX(n->globalX());
            current->setGlobalY(n->globalY());
            current->setPhase(n->phase());
            current->setTapCount(n->tapCount());
            // The target is kept while it is on a stage, even if the finger has moved off it; a
            // new hit test is made only when there is none or it has left the stage.
            if (!current->target() || !current->target()->stage())
                current->setTarget(hitTest(root_, current->globalX(), current->globalY()));
        } else {
            current = SPTouch::create();
            current->setTimestamp(n->timestamp());
            current->setGlobalX(n->globalX());
            current->setGlobalY(n->globalY());
            current->setPreviousGlobalX(n->previousGlobalX());
            current->setPreviousGlobalY(n->previousGlobalY());
            current->setPhase(n->phase());
            current->setTapCount(n->tapCount());
            current->setTarget(hitTest(root_, n->globalX(), n->globalY()));
        }
        processed.push_back(current);
    }
    // Runs after all samples are applied, so every event shows the complete new state. Two touches
    // on one object give it two events with the same set.
    for (const auto& t : processed) {
        if (auto target = t->target()) target->dispatchEvent(SPTouchEvent::create(SPEventType::kTouch, processed, true));
    }
    currentTouches_ = std::move(processed);
}

void SPTouchProcessor::cancelCurrentTouches() {
    // Later than the touches' last delivery, or their targets would take it for that one again.
    double now = platform::Clock::shared()->now();
    // The margin is taken over all touches: with the clock at 5.0 and a touch stamped 5.0, the
    // result is 5.000001.
    for (const auto& t : currentTouches_) now = std::max(now, t->timestamp() + 1e-6);
    // The list is emptied before any event goes out, so a listener that calls back into the
    // processor does not find these touches again.
    SPTouchSet touches = std::move(currentTouches_);
    currentTouches_.clear();
    // All touches are changed before the first event, since each event carries the whole set.
    for (const auto& t : touches) {
        t->setPhase(SPTouchPhaseCancelled);
        t->setTimestamp(now);
    }
    for (const auto& t : touches)
        if (auto target = t->target()) target->dispatchEvent(SPTouchEvent::create(SPEventType::kTouch, touches, true));
}
