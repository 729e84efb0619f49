/*
 * Checks the order, filtering and lifetime rules of QVBroadcaster by comparing a log of strings
 * with the expected sequence. The listeners of a test write to one shared vector, so it records
 * their calls in the order they happen. Each handler form uses its own separator (":", "*" or
 * "="), which shows the signature that was called. A hook run inside onEvent lets a test add,
 * destroy or dispatch while a dispatch is still under way.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenegraph/QVBroadcaster.h"
#include "platform/Log.h"

namespace {
struct PayloadEvent : QVEvent {
    explicit PayloadEvent(int v) : QVEvent("payload"), value(v) {}
    int value;
};

class Listener : public platform::Object {
public:
    Listener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}
    void onEvent(const QVEvent& e) {
        log_.push_back(name_ + ":" + e.eventType());
        // Runs after the log line is written, so whatever a nested dispatch logs comes after this
        // listener's own entry.
        if (hook) hook();
    }
    void onShared(const std::shared_ptr<QVEvent>& e) { log_.push_back(name_ + "*" + e->eventType()); }
    void onPayload(PayloadEvent& e) { log_.push_back(name_ + "=" + std::to_string(e.value)); }
    std::function<void()> hook;

private:
    std::string name_;
    // A reference, so the vector must outlive the listener; the tests declare the log first for
    // that reason.
    std::vector<std::string>& log_;
};

using Log = std::vector<std::string>;
}  // namespace

TEST(QVBroadcaster, DeliversInRegistrationOrderIncludingDuplicates) {
    QVBroadcaster bus;
    Log log;
    auto a = std::make_shared<Listener>("a", log);
    auto b = std::make_shared<Listener>("b", log);
    bus.addEventListener(&Listener::onEvent, a, "t");
    bus.addEventListener(&Listener::onShared, b, "t");
    bus.addEventListener(&Listener::onEvent, a, "t");
    bus.addEventListener(&Listener::onEvent, b, "other");
    bus.dispatchEvent(QVEvent::create("t"));
    EXPECT_EQ(log, (Log{"a:t", "b*t", "a:t"}));
    log.clear();
    bus.dispatchEvent(QVEvent::create("nobody"));
    EXPECT_TRUE(log.empty());
}

TEST(QVBroadcaster, TypedListenersReceiveOnlyTheirEventClass) {
    QVBroadcaster bus;
    Log log;
    auto a = std::make_shared<Listener>("a", log);
    bus.addEventListener(&Listener::onPayload, a, "payload");
    bus.dispatchEvent(std::make_shared<PayloadEvent>(7));
    bus.dispatchEvent(QVEvent::create("payload"));  // a plain event under that type is not a PayloadEvent
    EXPECT_EQ(log, (Log{"a=7"}));
}

TEST(QVBroadcaster, ListenersAddedDuringADispatchWaitForTheNextOne) {
    QVBroadcaster bus;
    Log log;
    auto a = std::make_shared<Listener>("a", log);
    std::shared_ptr<Listener> late;
    a->hook = [&] {
        // The hook runs again in the second dispatch. Without this check it would replace late and
        // destroy the first one before its turn came.
        if (!late) {
            late = std::make_shared<Listener>("late", log);
            bus.addEventListener(&Listener::onEvent, late, "t");
        }
    };
    bus.addEventListener(&Listener::onEvent, a, "t");
    bus.dispatchEvent(QVEvent::create("t"));
    EXPECT_EQ(log, (Log{"a:t"}));
    bus.dispatchEvent(QVEvent::create("t"));
    EXPECT_EQ(log, (Log{"a:t", "a:t", "late:t"}));
}

TEST(QVBroadcaster, AListenerKilledDuringADispatchIsNotCalledAndItsEntryGoes) {
    QVBroadcaster bus;
    Log log;
    auto killer = std::make_shared<Listener>("killer", log);
    auto victim = std::make_shared<Listener>("victim", log);
    auto third = std::make_shared<Listener>("third", log);
    // Captured by reference, so this drops the only strong reference the test holds; the victim
    // dies only if the bus holds none itself.
    killer->hook = [&] { victim.reset(); };
    bus.addEventListener(&Listener::onEvent, killer, "t");
    bus.addEventListener(&Listener::onEvent, victim, "t");
    bus.addEventListener(&Listener::onEvent, third, "t");
    bus.dispatchEvent(QVEvent::create("t"));
    EXPECT_EQ(log, (Log{"killer:t", "third:t"}));
    // The dispatch skips the dead entry but leaves it counted. The query on the next line prunes
    // it, so the order of these checks matters.
    EXPECT_EQ(bus.entryCount(), 3u);
    EXPECT_TRUE(bus.hasEventListenerForType("t"));
    EXPECT_EQ(bus.entryCount(), 2u);
    killer.reset();
    third.reset();
    EXPECT_FALSE(bus.hasEventListenerForType("t"));  // the type went with its last listener
    EXPECT_FALSE(bus.hasEventListenerForType("never"));
    EXPECT_EQ(bus.entryCount(), 0u);
}

TEST(QVBroadcaster, NestedDispatchesCompleteBeforeTheOuterOneMovesOn) {
    QVBroadcaster bus;
    Log log;
    auto outer = std::make_shared<Listener>("outer", log);
    auto inner = std::make_shared<Listener>("inner", log);
    auto after = std::make_shared<Listener>("after", log);
    outer->hook = [&] { bus.dispatchEvent(QVEvent::create("inner")); };
    bus.addEventListener(&Listener::onEvent, outer, "outer");
    bus.addEventListener(&Listener::onEvent, after, "outer");
    bus.addEventListener(&Listener::onEvent, inner, "inner");
    bus.dispatchEvent(QVEvent::create("outer"));
    EXPECT_EQ(log, (Log{"outer:outer", "inner:inner", "after:outer"}));
}

TEST(QVBroadcaster, RemovalOnlyLogsAndDeadEntriesOfUntouchedTypesAreSwept) {
    QVBroadcaster bus;
    Log log;
    std::vector<std::string> lines;
    platform::setLogSink([&](platform::LogLevel, const std::string& line) { lines.push_back(line); });
    auto a = std::make_shared<Listener>("a", log);
    bus.addEventListener(&Listener::onEvent, a, "t");
    bus.removeEventListener(&Listener::onEvent, a, "t");
    bus.removeEventListener(&Listener::onEvent, a, "t");
    // Put back before the assertion below, which can return early and would leave the sink
    // pointing at a destroyed vector.
    platform::setLogSink(nullptr);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("CALLING DEPRECATED METHOD THAT HAS NO EFFECT"), std::string::npos);
    bus.dispatchEvent(QVEvent::create("t"));
    // Two removals later the listener still hears the event.
    EXPECT_EQ(log, (Log{"a:t"}));

    // Thousands of short-lived listeners of types never dispatched again do not pile up.
    for (int i = 0; i < 5000; ++i) {
        // Dies at the end of each pass and leaves a dead entry behind: 100 for each of 50 types.
        auto temp = std::make_shared<Listener>("tmp", log);
        bus.addEventListener(&Listener::onEvent, temp, "type" + std::to_string(i % 50));
    }
    // Nothing but addEventListener touches the bus in the loop, so the sweeping must happen while
    // adding; otherwise 5001 entries would remain.
    EXPECT_LT(bus.entryCount(), 200u);
    bus.cleanupDeletedEntries();
    // The survivor is the entry of a, which is still alive.
    EXPECT_EQ(bus.entryCount(), 1u);
}

TEST(QVBroadcaster, SharedInstanceIsOneObjectAndEventWithTypeIsPlain) {
    EXPECT_EQ(&QVBroadcaster::sharedInstance(), &QVBroadcaster::sharedInstance());
    // Inherited from QVEvent, so calling it through the derived name still builds a base event.
    auto e = PayloadEvent::eventWithType("x");
    EXPECT_EQ(e->eventType(), "x");
    EXPECT_EQ(dynamic_cast<PayloadEvent*>(e.get()), nullptr);
}
