/*
 * Feeds command text to XKCommandCenter and XKTriggerManager and checks the outcome in three
 * places: the events() list, the captured log lines and the links handed to the URL opener. A
 * command is a method name, a question mark and arguments, where target names the receiver: self
 * for the sender, a key path from it, or dialog classes. Commands separated by commas run in
 * order. The dialog source, log sink and URL handler are global, so the fixture installs its own
 * for each test and takes them out afterwards.
 */
#include <gtest/gtest.h>

#include "ConfigFixtures.h"
#include "platform/Log.h"
#include "platform/URLOpener.h"

using namespace configtest;
using platform::Value;

namespace {

// Answers the open dialogs the test sets.
class Dialogs : public XKCommandDialogSource {
public:
    // Null means that no dialog is open, which is how each test starts.
    platform::ObjectPtr open;
    // An open dialog also answers when one of its base classes is asked for.
    platform::ObjectPtr dialogWithType(const platform::ClassInfo& cls) override {
        return open && open->classInfo().isSubclassOf(cls) ? open : nullptr;
    }
    // Claims no class, so which classes show may create rests on registerDialogClass in
    // setUpConfigTests.
    bool isDialogClass(const platform::ClassInfo&) override { return false; }
};

class CommandCenterTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpConfigTests();
        dialogs_ = std::make_shared<Dialogs>();
        XKCommandCenter::setDialogSource(dialogs_);
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { log_.push_back(line); });
        // The earlier handler is kept for TearDown. With this one in place a link is only
        // recorded, not opened.
        previousHandler_ = platform::URLOpener::setHandler([this](const std::string& url) { opened_.push_back(url); });
        button_ = ConfigTestPanel::create();
        button_->title = "button";
    }
    // The log sink and the URL handler capture this fixture, so they must be gone before it is
    // destroyed.
    void TearDown() override {
        platform::setLogSink(nullptr);
        platform::URLOpener::setHandler(previousHandler_);
        XKCommandCenter::setDialogSource(nullptr);
    }
    bool logged(const std::string& text) const {
        for (const auto& l : log_)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }
    std::shared_ptr<Dialogs> dialogs_;
    std::shared_ptr<ConfigTestPanel> button_;
    std::vector<std::string> log_;
    std::vector<std::string> opened_;
    platform::URLOpener::Handler previousHandler_;
};

TEST_F(CommandCenterTest, NamedMethodsOnTheSenderAndOnOpenDialogs) {
    EXPECT_TRUE(XKCommandCenter::executeCommand("hide?target=self", button_));
    auto dialog = ConfigTestDialog::create();
    dialog->name = "open one";
    dialogs_->open = dialog;
    // The prefix in Command.close does not keep it from reaching the method close. The colon in
    // configure: belongs to the registered name of a method that takes the parameters.
    EXPECT_TRUE(XKCommandCenter::executeCommand("Command.close?target=ConfigTestDialog,configure:?target=self&x=1&x=2&y=3", button_));
    EXPECT_EQ(events(), (std::vector<std::string>{"hide button", "dialog close open one", "configure button"}));
    EXPECT_EQ(button_->lastParams["x"], Value("2"));  // a later duplicate replaces the earlier
    EXPECT_EQ(button_->lastParams["target"], Value("self"));
    // executeCommand has run what it queued by the time it returns.
    EXPECT_TRUE(XKCommandCenter::commandQueue().empty());

    // A key path from the target reaches a member object.
    button_->child = ConfigTestPanel::create();
    button_->child->title = "inner";
    EXPECT_TRUE(XKCommandCenter::executeCommand("hide?target=self.child", button_));
    EXPECT_EQ(events().back(), "hide inner");
}

// A bad argument is dropped and its command still runs, so the result is true; a bad format, an
// unknown method or an unknown target leaves nothing to queue, so it is false. The name system
// fails just as explode does, because names are looked up among the methods the target's class has
// added.
TEST_F(CommandCenterTest, MalformedPartsAreLoggedAndSkipped) {
    struct Case {
        const char* command;
        bool queued;
        const char* log;
    } cases[] = {
        {"hide", false, "Invalid command format: hide"},
        {"hide?target=self?x", false, "Invalid command format"},
        {"hide?target=self&junk", true, "Invalid argument format: junk"},
        {"hide?target=self&a=b=c", true, "Invalid argument format: a=b=c"},
        {"explode?target=self", false, "Attempt to call a non-existent function: explode"},
        {"hide?target=NoSuchClass", false, "Attempt to reference non-existent dialog: NoSuchClass, [NoSuchClass]"},
        {"system?target=self", false, "Attempt to call a non-existent function: system"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Keeps a line logged by an earlier case from satisfying this one.
        log_.clear();
        EXPECT_EQ(XKCommandCenter::executeCommand(c.command, button_), c.queued);
        EXPECT_TRUE(logged(std::string("Button tapCommand ERROR - ") + c.log));
    }
    // A closed dialog is no target, silently.
    log_.clear();
    // ConfigTestDialog is a known class, unlike NoSuchClass above, so finding none open is no
    // error.
    EXPECT_FALSE(XKCommandCenter::executeCommand("close?target=ConfigTestDialog", button_));
    EXPECT_TRUE(log_.empty());
}

TEST_F(CommandCenterTest, ShowCreatesOnlyRegisteredDialogClasses) {
    // A slash separates several targets, and each gets the command. No sender is needed, as none
    // of them is self.
    EXPECT_TRUE(XKCommandCenter::executeCommand("show?target=ConfigTestDialog/ConfigTestDialog", nullptr));
    EXPECT_EQ(events(), (std::vector<std::string>{"dialog show", "dialog show"}));
    events().clear();
    // One target out of three is enough for a true result. The log line names the whole target
    // list, not just the parts that failed.
    EXPECT_TRUE(XKCommandCenter::executeCommand("show?target=ConfigTestGadget/ConfigTestDialog/Missing", nullptr));
    EXPECT_EQ(events(), (std::vector<std::string>{"dialog show"}));  // the gadget is no dialog
    EXPECT_TRUE(logged("Attempt to show an unimplemented class: ConfigTestGadget/ConfigTestDialog/Missing"));

    log_.clear();
    events().clear();
    // Without a sender self gives no target, and it is no class to create either, hence two log
    // lines.
    EXPECT_FALSE(XKCommandCenter::executeCommand("show?target=self", nullptr));
    EXPECT_TRUE(logged("Specified self as target but did not provide a self: self, [self]"));
    EXPECT_TRUE(logged("Attempt to show an unimplemented class: self"));
    EXPECT_TRUE(events().empty());
}

// Queues a second command while the queue runs: the running flush takes it, after what was queued.
class Requeuer : public platform::Object {
    PLATFORM_CLASS(Requeuer)
public:
    static std::shared_ptr<Requeuer> create() { return std::make_shared<Requeuer>(); }
    std::shared_ptr<ConfigTestPanel> other;
    // Runs inside flushQueue, so the executeCommand here is a nested call.
    void again() {
        events().push_back("again");
        XKCommandCenter::executeCommand("hide?target=self", other);
    }
};
// Commands find a method by the name added here, not by its C++ name.
void describeRequeuer(platform::ClassInfo& i) { i.addMethod("again", platform::bindMethod(&Requeuer::again)); }
PLATFORM_CLASS_IMPL_WITH(Requeuer, platform::Object, describeRequeuer)

TEST_F(CommandCenterTest, CommandsQueuedDuringAFlushRunInOrder) {
    auto r = Requeuer::create();
    r->other = ConfigTestPanel::create();
    r->other->title = "other";
    // The result counts what this call added, not the length of the queue: the next call also
    // gives 1.
    ASSERT_EQ(XKCommandCenter::queueCommand("again", r, {}), 1u);
    ASSERT_EQ(XKCommandCenter::queueCommand("hide", button_, {}), 1u);
    // When again runs, hide for button_ is already waiting, so the hide it queues for other comes
    // last.
    XKCommandCenter::flushQueue();
    EXPECT_EQ(events(), (std::vector<std::string>{"again", "hide button", "hide other"}));
}

TEST_F(CommandCenterTest, LinksOpenOnlyForHttpAndNeverRunAsCommands) {
    // The link holds ?target=self like a command, yet it goes to the opener whole and calls
    // nothing on button_.
    EXPECT_TRUE(XKCommandCenter::executeURLCommand("https://example.com/help?target=self", button_));
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/help?target=self"}));
    EXPECT_TRUE(events().empty());
    // Two other schemes, a link without a host, a space in the host, and a text with no scheme.
    for (const char* text : {"file:///etc/passwd", "javascript:alert(1)", "https://", "http://exa mple.com", "hide?target=self"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(platform::URLOpener::canOpenURL(text));
        EXPECT_FALSE(platform::URLOpener::openURL(text));
    }
    // Still the one link from above: none of the refused texts reached the handler.
    EXPECT_EQ(opened_.size(), 1u);
    // Not a link: run as a command.
    EXPECT_TRUE(XKCommandCenter::executeURLCommand("hide?target=self", button_));
    EXPECT_EQ(events(), (std::vector<std::string>{"hide button"}));
}

// The second argument decides when a command URL runs: with an empty one it runs at once, with
// other.app it waits in the queue for the next flush. A URL with the qv scheme is refused.
TEST_F(CommandCenterTest, OpenedCommandURLs) {
    EXPECT_FALSE(XKCommandCenter::openURL("qv://nothing", "", {}));
    EXPECT_TRUE(XKCommandCenter::openURL("qvCommand://show?target=ConfigTestDialog", "", {}));
    EXPECT_EQ(events(), (std::vector<std::string>{"dialog show"}));
    EXPECT_TRUE(XKCommandCenter::openURL("qvCommand://show?target=ConfigTestDialog", "other.app", {}));
    EXPECT_EQ(XKCommandCenter::commandQueue().size(), 1u);  // queued, not run
    XKCommandCenter::flushQueue();
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(CommandCenterTest, TriggersRunCommandsWhenTheirPredicateHolds) {
    auto manager = XKTriggerManager::create();
    manager->loadDefinitions(R"([
        {"name": "levelUp", "predicate": "level >= 5 && panel.level < 10", "command": "hide?target=self"},
        {"name": "levelUp", "predicate": "count += 1", "command": "show?target=ConfigTestDialog"},
        {"name": "levelUp", "predicate": 5, "command": "hide?target=self"},
        {"name": "other", "predicate": "true", "command": "https://example.com/"}
    ])");
    ASSERT_TRUE(manager->triggersForEvent("levelUp"));
    EXPECT_EQ(manager->triggersForEvent("levelUp")->size(), 2u);  // the one without a text predicate is dropped

    auto panel = ConfigTestPanel::create();
    panel->title = "data";
    panel->level = 3;
    // Event data that is an object acts as the sender.
    Value asObject(panel);
    // For the first trigger, level 7 >= 5 and panel.level 3 < 10 hold, so its command is tried at
    // each launch. The second trigger's predicate writes to count: from -1 it gives 0, which is
    // false, and at the next launch 1, which is true. The same data must therefore be passed both
    // times.
    Value data(platform::Dictionary{{"level", Value(7)}, {"panel", Value(panel)}, {"count", Value(-1)}});
    manager->launchEvent("levelUp", data);
    EXPECT_EQ(events(), (std::vector<std::string>{}));  // a dictionary is no sender; count += 1 gives 0
    EXPECT_TRUE(logged("Specified self as target but did not provide a self"));
    manager->launchEvent("levelUp", data);
    EXPECT_EQ(events(), (std::vector<std::string>{"dialog show"}));

    // The title is looked up on the panel itself, which is also the sender, so self in the command
    // finds it.
    auto selfTrigger = XKTrigger::triggerWithName("tap", "title == 'data'", "hide?target=self", *manager);
    EXPECT_TRUE(selfTrigger->evaluateWithData(asObject));
    EXPECT_EQ(events().back(), "hide data");
    // A trigger's command may be a link, which goes to the URL opener.
    manager->launchEvent("other", data);
    EXPECT_EQ(opened_, (std::vector<std::string>{"https://example.com/"}));
    manager->loadDefinitions("{not json");  // refused with a log line
    EXPECT_TRUE(logged("Trigger definitions refused"));
}

}  // namespace
