/*
 * Exercises event dispatch on bare dispatchers and small display trees: bubbling, stopping,
 * listener changes in mid-dispatch, listener lifetime and broadcasting. Tests mostly register a
 * Listener whose log keeps the order of calls and whose optional action runs inside the dispatch,
 * where it can read targets, stop the event or change the listeners. The assertions read those
 * records right after the dispatch call returns, so they depend on delivery being synchronous.
 */
#include <gtest/gtest.h>

#include "scenegraph/SPDisplayObject.h"
#include "scenegraph/SPEvent.h"
#include "scenegraph/SPException.h"
#include "scenegraph/SPQuad.h"

namespace {
struct Listener : platform::Object {
    std::vector<std::string> log;
    std::string tag;
    std::function<void(SPEvent&)> action;
    // Logs before running the action, so a listener that stops the event or removes others still
    // shows its own call.
    void onEvent(SPEvent& e) {
        log.push_back(tag + ":" + e.type());
        if (action) action(e);
    }
    // A second method with the same signature, which lets a test tell removal by method from
    // removal by object.
    void other(SPEvent&) { log.push_back(tag + ":other"); }
};
std::shared_ptr<Listener> listener(std::string tag) {
    auto l = std::make_shared<Listener>();
    l->tag = std::move(tag);
    return l;
}
}  // namespace

TEST(SPEventDispatcher, NonBubblingEventWithoutListenersKeepsItsTargetEmpty) {
    auto d = SPEventDispatcher::create();
    auto e = SPEvent::create("x");
    d->dispatchEvent(e);
    EXPECT_EQ(e->target(), nullptr);
    EXPECT_FALSE(d->hasEventListenerForType("x"));
}

TEST(SPEventDispatcher, BubblesToParentsWithOriginalTarget) {
    auto parent = SPSprite::create();
    auto child = SPQuad::create();
    parent->addChild(child);
    auto l = listener("p");
    // Filled inside the callback, because the current target belongs to the object whose listeners
    // are running at that moment.
    std::shared_ptr<SPEventDispatcher> seenTarget, seenCurrent;
    l->action = [&](SPEvent& e) {
        seenTarget = e.target();
        seenCurrent = e.currentTarget();
    };
    parent->addEventListener(&Listener::onEvent, l, "bubbly");
    // The flag makes the event bubble. The child has no listener of its own, yet it must still be
    // reported as the target.
    child->dispatchEvent(SPEvent::create("bubbly", true));
    ASSERT_EQ(l->log.size(), 1u);
    EXPECT_EQ(seenTarget.get(), child.get());
    EXPECT_EQ(seenCurrent.get(), parent.get());
}

TEST(SPEventDispatcher, StopPropagationAndStopImmediatePropagation) {
    for (bool immediate : {false, true}) {
        auto parent = SPSprite::create();
        auto child = SPQuad::create();
        parent->addChild(child);
        auto a = listener("a"), b = listener("b"), p = listener("p");
        a->action = [&](SPEvent& e) { immediate ? e.stopImmediatePropagation() : e.stopPropagation(); };
        child->addEventListener(&Listener::onEvent, a, "t");
        child->addEventListener(&Listener::onEvent, b, "t");
        parent->addEventListener(&Listener::onEvent, p, "t");
        child->dispatchEvent(SPEvent::create("t", true));
        EXPECT_EQ(a->log.size(), 1u);
        // Both listeners sit on the child: a plain stop lets b finish the same object, an
        // immediate stop skips it. The parent hears nothing either way.
        EXPECT_EQ(b->log.size(), immediate ? 0u : 1u);
        EXPECT_TRUE(p->log.empty());
    }
}

TEST(SPEventDispatcher, RemovalDuringDispatchTakesEffectNextTime) {
    auto d = SPEventDispatcher::create();
    auto a = listener("a"), b = listener("b");
    // Runs while b is still waiting in the same dispatch. That dispatch still reaches b, so its
    // count is 1 after the first event and stays 1 after the second.
    a->action = [&](SPEvent&) { d->removeEventListenersAtObject(b.get(), "t"); };
    d->addEventListener(&Listener::onEvent, a, "t");
    d->addEventListener(&Listener::onEvent, b, "t");
    d->dispatchEvent(SPEvent::create("t"));
    EXPECT_EQ(b->log.size(), 1u);
    d->dispatchEvent(SPEvent::create("t"));
    EXPECT_EQ(b->log.size(), 1u);
    EXPECT_EQ(a->log.size(), 2u);
}

TEST(SPEventDispatcher, RemoveBySelectorOrAllAndDuplicates) {
    auto d = SPEventDispatcher::create();
    auto a = listener("a");
    d->addEventListener(&Listener::onEvent, a, "t");
    // Registering the same pair again is not merged: one event calls onEvent twice, in
    // registration order with other.
    d->addEventListener(&Listener::onEvent, a, "t");
    d->addEventListener(&Listener::other, a, "t");
    d->dispatchEvent(SPEvent::create("t"));
    EXPECT_EQ(a->log, (std::vector<std::string>{"a:t", "a:t", "a:other"}));
    // One removal takes out both duplicates and leaves the other method registered on the same
    // object.
    d->removeEventListener(&Listener::onEvent, a.get(), "t");
    a->log.clear();
    d->dispatchEvent(SPEvent::create("t"));
    EXPECT_EQ(a->log, (std::vector<std::string>{"a:other"}));
    d->removeEventListenersAtObject(a.get(), "t");
    EXPECT_FALSE(d->hasEventListenerForType("t"));
}

TEST(SPEventDispatcher, DeadListenersAreSkippedAndRetainedOnesKept) {
    auto d = SPEventDispatcher::create();
    int calls = 0;
    {
        // Registered without the retain flag, so this listener dies with the block and the
        // dispatcher must skip its entry.
        auto weakOnly = listener("w");
        d->addEventListener(&Listener::onEvent, weakOnly, "t");
        auto kept = listener("k");
        kept->action = [&](SPEvent&) { ++calls; };
        // The final true makes the dispatcher hold the listener, its sole owner once the block
        // ends.
        d->addEventListener(&Listener::onEvent, kept, "t", true);
    }
    d->dispatchEvent(SPEvent::create("t"));  // the weak listener is gone; no crash
    EXPECT_EQ(calls, 1);
}

TEST(SPResizeEvent, OrientationAndDefaults) {
    EXPECT_FALSE(SPResizeEvent::create("resize", 480, 320, 0.5)->isPortrait());
    EXPECT_TRUE(SPResizeEvent::create("resize", 320, 480, 0.5)->isPortrait());
    // A square does not count as portrait; the height must exceed the width.
    EXPECT_FALSE(SPResizeEvent::create("resize", 300, 300, 0.5)->isPortrait());
    auto d = SPResizeEvent::create();
    EXPECT_EQ(d->eventType(), "resize");
    EXPECT_FLOAT_EQ(d->width(), 320);
    EXPECT_DOUBLE_EQ(d->animationTime(), 0.5);
    std::shared_ptr<QVEvent> base = d;  // travels over the broadcaster
    EXPECT_NE(base, nullptr);
}

TEST(SPEventDispatcher, BroadcastTargetsTheContainerFirstThenEachReceiver) {
    auto root = SPSprite::create();
    auto a = SPQuad::create(), b = SPQuad::create();
    auto late = SPQuad::create();
    root->addChild(a), root->addChild(b);
    auto owner = std::make_shared<Listener>();
    std::vector<std::pair<SPEventDispatcher*, SPEventDispatcher*>> seen;  // receiver, target
    for (auto& q : {a, b, late})
        q->addEventListener("tick", owner, [&, q = q.get()](SPEvent& e) {
            seen.emplace_back(q, e.target().get());
            if (q == a.get()) root->addChild(late);  // joins during the broadcast: not a receiver
        });
    auto e = SPEvent::create("tick");
    root->broadcastEvent(e);
    ASSERT_EQ(seen.size(), 2u);
    // The first receiver sees the container as target, the second sees itself, and afterwards the
    // event names the container again.
    EXPECT_EQ(seen[0], std::make_pair(static_cast<SPEventDispatcher*>(a.get()), static_cast<SPEventDispatcher*>(root.get())));
    EXPECT_EQ(seen[1], std::make_pair(static_cast<SPEventDispatcher*>(b.get()), static_cast<SPEventDispatcher*>(b.get())));
    EXPECT_EQ(e->target().get(), root.get());
}
