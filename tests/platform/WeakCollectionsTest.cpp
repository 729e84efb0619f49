/*
 * Checks containers that hold their entries weakly and the helpers that call a method on a target
 * that may have died or may lack that method. The listeners append each call they receive to a
 * shared log, so a test compares one list of strings to see who was called, in what order and with
 * which arguments. Tests release the owning shared_ptr between steps to make an entry die. The
 * last test also needs a main loop, installed before its worker thread starts and uninstalled at
 * the end.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/TalkingToDelegates.h"
#include "platform/XKWeakCollections.h"

using namespace platform;

namespace {
struct ListenerProtocol {
    virtual ~ListenerProtocol() = default;
    virtual void changed(const std::string& what, int n) = 0;
};

struct Log {
    std::vector<std::string> calls;
};

// ListenerProtocol is a separate base from Object, so code that holds just a shared_ptr<Object>
// must find out at run time whether the target answers the protocol.
class Listener : public Object, public ListenerProtocol {
public:
    Listener(std::string name, Log& log) : name_(std::move(name)), log_(log) {}
    void changed(const std::string& what, int n) override {
        log_.calls.push_back(name_ + ":" + what + std::to_string(n));
        // The hook runs after the entry is logged, so whatever it does to the list cannot hide
        // this call.
        if (onCall) onCall();
    }
    void ping() { log_.calls.push_back(name_ + ":ping"); }
    std::function<void()> onCall;

private:
    std::string name_;
    // Held by reference: the log has to outlive the listener, which is why the tests declare it
    // first.
    Log& log_;
};

class Bystander : public Object {};
}  // namespace

TEST(XKWeakArray, CallsLiveEntriesInOrderAndForgetsDeadOnes) {
    Log log;
    auto a = std::make_shared<Listener>("a", log);
    auto b = std::make_shared<Listener>("b", log);
    auto c = std::make_shared<Listener>("c", log);
    XKWeakArray<> list;
    list.addObject(a);
    list.addObject(b);
    list.addObject(std::make_shared<Bystander>());  // dies at once; and answers nothing
    list.addObject(c);
    list.addObject(a);  // twice: called twice
    b.reset();
    list.makeObjectsPerformSelector(&ListenerProtocol::changed, std::string("x"), 1);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"a:x1", "c:x1", "a:x1"}));
    // Five were added; the bystander and b are dead, which leaves a, c and a.
    EXPECT_EQ(list.count(), 3u);
    list.removeObject(a);  // only the first of its two entries
    log.calls.clear();
    list.makeObjectsPerformSelector(&Listener::ping);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"c:ping", "a:ping"}));
}

TEST(XKWeakArray, APassCallsItsSnapshotEvenWhenAnEarlierCallRemovesOrReleasesALaterEntry) {
    Log log;
    auto first = std::make_shared<Listener>("first", log);
    auto second = std::make_shared<Listener>("second", log);
    auto third = std::make_shared<Listener>("third", log);
    XKWeakArray<Listener> list;
    list.addObject(first);
    list.addObject(second);
    list.addObject(third);
    std::shared_ptr<Listener> late;
    // Runs in the middle of the pass, as soon as first has logged its own call.
    first->onCall = [&] {
        list.removeObject(second);
        third.reset();  // the pass keeps it alive for its own call
        late = std::make_shared<Listener>("late", log);
        list.addObject(late);
    };
    list.makeObjectsPerformSelector(&Listener::changed, std::string("y"), 2);
    // The late listener was added during the pass, so it is absent here although the list now
    // holds it.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"first:y2", "second:y2", "third:y2"}));
    EXPECT_EQ(list.count(), 2u);  // first and late; third died after the pass
}

TEST(XKWeakDictionary, DeadValuesReadAsNullAndLeave) {
    XKWeakDictionary<std::string, Bystander> map;
    auto keep = std::make_shared<Bystander>();
    auto gone = std::make_shared<Bystander>();
    map.setObject(keep, "keep");
    map.setObject(gone, "gone");
    // One value under two keys makes two entries, so allValues later returns it twice.
    map.setObject(keep, "keep2");
    gone.reset();
    // Listing the keys skips the dead entry but does not erase it: the description below still
    // shows it. Sorting keeps the check independent of key order.
    auto keys = map.allKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::string>{"keep", "keep2"}));
    EXPECT_EQ(map.allValues().size(), 2u);
    EXPECT_NE(map.description().find("gone : (null)"), std::string::npos);
    EXPECT_EQ(map.objectForKey("gone"), nullptr);
    EXPECT_EQ(map.description().find("gone"), std::string::npos);  // dropped by the look-up
    EXPECT_EQ(map.objectForKey("keep"), keep);
    map.removeObjectForKey("keep");
    EXPECT_EQ(map.objectForKey("keep"), nullptr);
    // Nothing else owns this value, so it is dead before the clean-up, which removes it without a
    // look-up.
    map.setObject(std::make_shared<Bystander>(), "dies");
    map.cleanupDeletedEntries();
    EXPECT_EQ(map.description(), "{\nkeep2 : " + keep->description() + "\n}");

    XKWeakDictionary<std::int64_t> byId;
    byId.setObject(keep, 42);
    EXPECT_EQ(byId.objectForKey(42), keep);
    EXPECT_EQ(byId.description(), "{\n42 : " + keep->description() + "\n}");

    // A value that is not an Object shows its address, as fmt writes a pointer.
    XKWeakDictionary<std::int32_t, int> plain;
    auto number = std::make_shared<int>(7);
    plain.setObject(number, -3);
    // Doubled braces are how fmt writes a literal brace.
    EXPECT_EQ(plain.description(), fmt::format("{{\n-3 : {}\n}}", static_cast<const void*>(number.get())));
}

TEST(TalkingToDelegates, CallsOnlyLiveDelegatesThatAnswer) {
    Log log;
    auto listener = std::make_shared<Listener>("d", log);
    std::weak_ptr<Object> weak = listener;
    EXPECT_TRUE(communicateToDelegate(weak, &ListenerProtocol::changed, std::string("z"), 3));
    EXPECT_FALSE(communicateToDelegate(std::shared_ptr<Object>(std::make_shared<Bystander>()), &ListenerProtocol::changed,
                                       std::string("z"), 4));
    EXPECT_FALSE(communicateToDelegate(std::shared_ptr<Object>(), &ListenerProtocol::changed, std::string("z"), 5));
    // Named operations go through the class's method table; an unknown name is not called.
    EXPECT_FALSE(communicateToDelegate(std::shared_ptr<Object>(listener), "noSuchOperation:", {Value(1)}));
    listener.reset();
    EXPECT_FALSE(communicateToDelegate(weak, &ListenerProtocol::changed, std::string("z"), 6));
    // Of the five attempts only the first got through.
    EXPECT_EQ(log.calls, (std::vector<std::string>{"d:z3"}));
}

TEST(TalkingToDelegates, DeferredCallsHoldTheirTargetOnlyWhenAsked) {
    Log log;
    auto strong = std::make_shared<Listener>("s", log);
    auto weak = std::make_shared<Listener>("w", log);
    auto keep = invocationWithTarget(strong, &Listener::changed, true, std::string("k"), 7);
    auto loose = invocationWithTarget(weak, &Listener::changed, false, std::string("l"), 8);
    // From here on, keep is the sole owner of the strong listener, while nothing owns the weak
    // one.
    strong.reset();
    weak.reset();
    keep();
    loose();
    EXPECT_EQ(log.calls, (std::vector<std::string>{"s:k7"}));
}

TEST(TalkingToDelegates, MainThreadFormRunsOnTheLoopThread) {
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    MainLoop::setMain(loop);
    Log log;
    auto listener = std::make_shared<Listener>("m", log);
    bool made = false;
    // The worker writes made, so it is read after the join; the log is filled and polled on the
    // loop's thread.
    std::thread worker([&] { made = communicateToDelegateOnMainThread(listener, &ListenerProtocol::changed, std::string("t"), 9); });
    EXPECT_TRUE(loop->runUntil([&] { return !log.calls.empty(); }, 10));
    worker.join();
    EXPECT_TRUE(made);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"m:t9"}));
    MainLoop::setMain(nullptr);
}
