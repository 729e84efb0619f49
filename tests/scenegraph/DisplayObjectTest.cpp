/*
 * Pins down the behaviour of the display tree: property limits, coordinate conversion, hit
 * testing, child order, and the events sent when objects join or leave a stage. Most cases build a
 * small tree of sprites and quads in memory and compare plain numbers or pointers. Failures are
 * checked through a helper that turns an exception into text, and event delivery through a
 * listener that logs what it hears. Children are held by shared pointers, while parent and stage
 * links are compared as raw ones.
 */
#include <gtest/gtest.h>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"
#include "scenegraph/SPStage.h"
#include "scenegraph/SPTouch.h"

namespace {
// Joins the name and message of an SPException into one string, so a single comparison checks
// both. An empty result means that nothing was raised; exceptions of other types pass through and
// fail the test.
std::string raisedName(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const SPException& e) {
        return e.name() + ": " + e.what();
    }
    return "";
}

// Logs each event as tag and type, such as "leaf:addedToStage", so a whole sequence can be
// compared at once.
struct Recorder : platform::Object {
    std::vector<std::string> log;
    std::string tag;
    void on(SPEvent& e) { log.push_back(tag + ":" + e.type()); }
};
}  // namespace

TEST(SPDisplayObject, PropertyClampingAndWrapping) {
    auto q = SPQuad::create();
    // Angles outside half a turn either way are brought back by a full turn: 7 becomes about 0.717
    // and -4 about 2.283.
    q->setRotation(7.0f);
    EXPECT_FLOAT_EQ(q->rotation(), 7.0f - 6.2831855f);
    q->setRotation(-4.0f);
    EXPECT_FLOAT_EQ(q->rotation(), -4.0f + 6.2831855f);
    q->setRotation(std::numeric_limits<float>::infinity());  // would never finish wrapping
    EXPECT_FLOAT_EQ(q->rotation(), 0.0f);
    q->setAlpha(1.5f);
    EXPECT_FLOAT_EQ(q->alpha(), 1.0f);
    q->setAlpha(-0.2f);
    EXPECT_FLOAT_EQ(q->alpha(), 0.0f);
}

TEST(SPDisplayObject, TransformationAndConversion) {
    auto parent = SPSprite::create();
    auto q = SPQuad::create(10, 10);
    parent->addChild(q);
    q->setX(10), q->setY(20), q->setPivotX(5), q->setPivotY(5), q->setScaleX(2), q->setScaleY(2);
    // The pivot is the local point that lands on the object's position, so (5, 5) maps to (10,
    // 20). One unit to its right is doubled by the scale and gives x = 12.
    auto p = q->transformationMatrix().transformPoint({5, 5});
    EXPECT_FLOAT_EQ(p.x, 10);
    EXPECT_FLOAT_EQ(p.y, 20);
    p = q->transformationMatrix().transformPoint({6, 5});
    EXPECT_FLOAT_EQ(p.x, 12);
    parent->setX(100);
    p = q->localToGlobal({5, 5});
    EXPECT_FLOAT_EQ(p.x, 110);
    // The inverse path: 112 less the parent's 100 is 12, which is 2 right of the position, or 1
    // local unit right of the pivot, hence 6.
    p = q->globalToLocal({112, 20});
    EXPECT_FLOAT_EQ(p.x, 6);
    EXPECT_FLOAT_EQ(p.y, 5);
    // Bounds in the parent: 20 x 20 around the pivot.
    const auto b = q->bounds();
    EXPECT_FLOAT_EQ(b.x, 0);
    EXPECT_FLOAT_EQ(b.width, 20);
    // Setting a width changes the scale, not the quad's own size: 40 over the unscaled 10 gives 4.
    q->setWidth(40);
    EXPECT_FLOAT_EQ(q->scaleX(), 4);
}

TEST(SPDisplayObject, EmptyContainerBoundsAndHitTests) {
    auto root = SPSprite::create();
    auto empty = SPSprite::create();
    root->addChild(empty);
    empty->setX(10);
    const auto b = empty->bounds();
    EXPECT_FLOAT_EQ(b.x, 20);  // its own position, transformed once more
    EXPECT_FLOAT_EQ(b.width, 0);
    EXPECT_EQ(empty->hitTestPoint({0, 0}, true), nullptr);

    auto q = SPQuad::create(10, 10);
    root->addChild(q);
    EXPECT_EQ(root->hitTestPoint({10, 10}, true), q.get());  // edges inclusive
    // The second argument says whether the test is for a touch. An untouchable object is skipped
    // when it is true and still found when it is false.
    q->setTouchable(false);
    EXPECT_EQ(root->hitTestPoint({5, 5}, true), nullptr);
    EXPECT_EQ(root->hitTestPoint({5, 5}, false), q.get());
    q->setTouchable(true);
    q->setScaleX(0);  // singular: stays unhittable
    EXPECT_EQ(root->hitTestPoint({0, 0}, true), nullptr);
}

TEST(SPDisplayObjectContainer, ChildManagementAndErrors) {
    auto c = SPSprite::create();
    auto a = SPQuad::create(), b = SPQuad::create(), d = SPQuad::create();
    a->setName("a"), b->setName("b"), d->setName("d");
    c->addChild(a), c->addChild(b), c->addChild(d);
    // The order goes from a, b, d to b, d, a. Index 3 passes the range check because a still
    // counts as a child, but after it is taken out the last free place is 2.
    c->addChild(a, 3);  // already a child: moved, index clamped
    EXPECT_EQ(c->childIndex(a.get()), 2u);
    EXPECT_EQ(c->childByName("d"), d);
    // The swap gives a, d, b, and the move below gives d, b, a, so the sort really has something
    // to reorder.
    c->swapChild(a.get(), b.get());
    EXPECT_EQ(c->childAtIndex(0), a);
    c->setIndex(2, a.get());
    EXPECT_EQ(c->childAtIndex(2), a);
    c->sortChildren([](const SPDisplayObject& x, const SPDisplayObject& y) { return x.name().compare(y.name()); });
    EXPECT_EQ(c->childAtIndex(0), a);
    // An object that is not a child yields the largest std::size_t value as "not found" rather
    // than an exception.
    EXPECT_EQ(c->childIndex(SPQuad::create().get()), ~std::size_t(0));
    c->removeChild(SPQuad::create().get());  // not a child: nothing

    EXPECT_EQ(raisedName([&] { c->addChild(SPQuad::create(), 9); }), "IndexOutOfBounds: Invalid child index");
    // This also shows that the refused insertion above added nothing, since index 3 would
    // otherwise be valid.
    EXPECT_EQ(raisedName([&] { c->removeChildAtIndex(3); }), "IndexOutOfBounds: Invalid child index");
    EXPECT_EQ(raisedName([&] { c->setIndex(0, SPQuad::create().get()); }), "InvalidOperation: Not a child of this container");
    EXPECT_EQ(raisedName([&] { c->swapChildAtIndex(0, 5); }), "InvalidOperation: invalid child indices");
    auto inner = SPSprite::create();
    c->addChild(inner);
    EXPECT_EQ(raisedName([&] { inner->addChild(c); }),
              "InvalidOperation: An object cannot be added as a child to itself or one of its children");
    EXPECT_EQ(raisedName([&] { c->addChild(c); }),
              "InvalidOperation: An object cannot be added as a child to itself or one of its children");
    // A refused insertion must leave the tree as it was, so inner still belongs to c.
    EXPECT_EQ(inner->parent(), c.get());
    c->removeAllChildren();
    EXPECT_EQ(c->numChildren(), 0u);
    EXPECT_EQ(a->parent(), nullptr);
}

TEST(SPDisplayObjectContainer, StageEventsReachTheWholeSubtree) {
    auto stage = SPStage::create(480, 320);
    auto layer = SPSprite::create();
    auto leaf = SPQuad::create();
    // The leaf joins before its listeners are attached, so its own "added" event is not in the
    // log.
    layer->addChild(leaf);
    auto rl = std::make_shared<Recorder>(), rq = std::make_shared<Recorder>();
    rl->tag = "layer", rq->tag = "leaf";
    for (const char* type : {"added", "addedToStage", "removed", "removedFromStage"}) {
        layer->addEventListener(&Recorder::on, rl, type);
        leaf->addEventListener(&Recorder::on, rq, type);
    }
    auto holder = SPSprite::create();
    // The holder is not on a stage yet, so the layer hears "added" alone and the leaf hears
    // nothing.
    holder->addChild(layer);
    EXPECT_EQ(rl->log, (std::vector<std::string>{"layer:added"}));
    stage->addChild(holder);
    EXPECT_EQ(rl->log.back(), "layer:addedToStage");
    // Joining the stage is announced down the subtree, but "added" concerns just the object that
    // was added, so the leaf logs a single event.
    EXPECT_EQ(rq->log, (std::vector<std::string>{"leaf:addedToStage"}));
    EXPECT_EQ(leaf->stage(), stage.get());
    holder->removeChild(layer.get());
    EXPECT_EQ(rq->log.back(), "leaf:removedFromStage");
    // The leaf is still a child of the layer; it loses its stage because the chain of parents no
    // longer ends at one.
    EXPECT_EQ(leaf->stage(), nullptr);
}

TEST(SPDisplayObjectContainer, BroadcastRefusesBubblingEvents) {
    auto c = SPSprite::create();
    // The container has no children, so the refusal depends on the event's bubbling flag alone.
    EXPECT_EQ(raisedName([&] { c->broadcastEvent(SPEvent::create("x", true)); }),
              "InvalidOperation: Broadcast of bubbling events is prohibited");
}

TEST(SPDisplayObject, SpacesAcrossDeepTreesAndUnrelatedObjects) {
    // Forty levels on one side: the common ancestor is found however deep the chain is.
    auto root = SPSprite::create();
    std::shared_ptr<SPDisplayObjectContainer> node = root;
    for (int i = 0; i < 40; ++i) {
        auto next = SPSprite::create();
        next->setX(1);
        node->addChild(next);
        node = next;
    }
    auto leaf = SPQuad::create();
    node->addChild(leaf);
    auto other = SPQuad::create();
    other->setX(5);
    root->addChild(other);
    // The leaf's origin lies at 40 * 1 = 40 in the root, and the other quad starts at 5, so the
    // result is 40 - 5 = 35.
    const SPPoint p = leaf->transformationMatrixToSpace(other.get()).transformPoint({0, 0});
    EXPECT_FLOAT_EQ(p.x, 35);
    // An object with no parent shares no ancestor with the leaf, so no matrix can be found and the
    // call raises.
    auto stranger = SPQuad::create();
    EXPECT_EQ(raisedName([&] { leaf->transformationMatrixToSpace(stranger.get()); }),
              "NotRelated: Object not connected to target");
}

TEST(SPDisplayObject, ATouchEventWithTheSameTimestampRunsListenersOnce) {
    auto q = SPQuad::create();
    auto r = std::make_shared<Recorder>();
    q->addEventListener(&Recorder::on, r, "touch");
    auto t = SPTouch::create();
    t->setTimestamp(4.0);
    q->dispatchEvent(SPTouchEvent::create("touch", {t}));
    // This is a new event object around the same touch, so the repeat is recognised by its
    // timestamp and not by the event's identity.
    q->dispatchEvent(SPTouchEvent::create("touch", {t}));
    EXPECT_EQ(r->log.size(), 1u);
}
