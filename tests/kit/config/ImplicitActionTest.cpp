/*
 * Checks actions that are attached to an operation by name and run around it. A "will" action
 * starts when show() is called and holds back the panel's own implementation until it finishes; a
 * "did" action starts after that implementation has run. Actions and panel write to one shared
 * event log, whose order the tests compare, and a test calls finish() by hand to move the sequence
 * on.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ConfigFixtures.h"

using namespace configtest;

namespace {

class ImplicitActionTest : public ::testing::Test {
protected:
    void SetUp() override {
        setUpConfigTests();
        panel_ = ConfigTestPanel::create();
        // The title shows up in the log as "show panel", which tells the panel's own work apart
        // from the action entries.
        panel_->title = "panel";
    }
    std::shared_ptr<XKTestAction> action(const std::string& label) {
        auto a = XKTestAction::create();
        a->label = label;
        return a;
    }
    std::shared_ptr<ConfigTestPanel> panel_;
};

// A name is split into phase, operation and action type, with the operation's first letter
// lowered: "willShowTestAction" gives will, "show" and "TestAction". It is refused when a part is
// missing, as in "showTestAction" without a phase or "willTestAction" without an operation.
TEST_F(ImplicitActionTest, NamesSplitIntoPhaseOperationAndType) {
    auto parsed = xkimplicit::parseName("willShowTestAction");
    ASSERT_TRUE(parsed);
    EXPECT_TRUE(parsed->will);
    EXPECT_EQ(parsed->operation, "show");
    EXPECT_EQ(parsed->type, "TestAction");
    EXPECT_EQ(xkimplicit::willKey("show"), "__$show");
    EXPECT_EQ(xkimplicit::didKey("show"), "_$show");
    for (const char* name : {"showTestAction", "willShowAnimationX", "willTestAction", "title"}) EXPECT_FALSE(xkimplicit::parseName(name)) << name;

    auto a = action("in");
    panel_->addImplicitAction(a, "willShowTestAction");
    EXPECT_EQ(panel_->implicitActionForName("willShowTestAction"), a);
    // Reading needs the bare name; the setter spelling finds nothing even though an action is
    // attached.
    EXPECT_EQ(panel_->implicitActionForName("setWillShowTestAction"), nullptr);
    EXPECT_EQ(panel_->implicitActionForName("didShowTestAction"), nullptr);
    panel_->addImplicitAction(action("ignored"), "setDidShowTestAction");  // carries no action
    EXPECT_EQ(panel_->implicitActionForName("didShowTestAction"), nullptr);
}

TEST_F(ImplicitActionTest, WillActionsRunBeforeTheOperationAndDidActionsAfter) {
    auto in1 = action("in1"), out = action("out");
    panel_->addImplicitAction(in1, "willShowTestAction");
    panel_->addImplicitAction(out, "didShowTestAction");
    panel_->show();
    // show() has returned by now with only the action started. The rest of the sequence runs
    // inside finish().
    EXPECT_EQ(events(), (std::vector<std::string>{"start in1"}));
    EXPECT_TRUE(in1->pending());
    in1->finish();
    EXPECT_EQ(events(), (std::vector<std::string>{"start in1", "finish in1", "show panel", "start out"}));
    EXPECT_TRUE(out->pending());
}

TEST_F(ImplicitActionTest, TheOwnImplementationWaitsForTheLastWillAction) {
    // The type has to be registered before "willShowOtherAction" can be parsed. A second type is
    // needed because an action is stored under its full name, so two can wait on one operation
    // only under different names.
    xkimplicit::registerActionType("OtherAction");
    auto a = action("a"), b = action("b");
    panel_->addImplicitAction(a, "willShowTestAction");
    panel_->addImplicitAction(b, "willShowOtherAction");
    panel_->show();
    a->finish();
    EXPECT_EQ(std::count(events().begin(), events().end(), "show panel"), 0);
    b->finish();
    EXPECT_EQ(std::count(events().begin(), events().end(), "show panel"), 1);
}

TEST_F(ImplicitActionTest, SkippedWillActionsAndRemovedActions) {
    auto in = action("in"), out = action("out");
    panel_->addImplicitAction(in, "willShowTestAction");
    panel_->addImplicitAction(out, "didShowTestAction");
    // Turning this off skips the "will" phase alone: the panel shows at once and the "did" action
    // still starts.
    panel_->runImplicit = false;
    panel_->show();
    EXPECT_EQ(events(), (std::vector<std::string>{"show panel", "start out"}));
    EXPECT_EQ(in->starts, 0);

    // Dropping the earlier entries lets the next comparison cover the second show() alone.
    events().clear();
    panel_->runImplicit = true;
    // Attaching null under a name removes the action held there.
    panel_->addImplicitAction(nullptr, "willShowTestAction");
    panel_->addImplicitAction(nullptr, "didShowTestAction");
    panel_->show();
    EXPECT_EQ(events(), (std::vector<std::string>{"show panel"}));
}

TEST_F(ImplicitActionTest, ConfigurationsAttachActions) {
    XKConfigurationIndex::setSharedIndex(bundleIndex());
    panel_->setConfigurationName("TestActions");
    // The lookup returns a general action type, so the cast gives access to the label and also
    // checks which class the configuration created.
    auto will = std::dynamic_pointer_cast<XKTestAction>(panel_->implicitActionForName("willShowTestAction"));
    auto did = std::dynamic_pointer_cast<XKTestAction>(panel_->implicitActionForName("didShowTestAction"));
    ASSERT_TRUE(will && did);
    EXPECT_EQ(will->label, "fade in");
    EXPECT_EQ(did->label, "fade out");  // made from the named configuration
    panel_->show();
    will->finish();
    EXPECT_EQ(events(), (std::vector<std::string>{"start fade in", "finish fade in", "show panel", "start fade out"}));
    // This fixture has no TearDown to reset the shared index, so the test does it before later
    // tests run.
    XKConfigurationIndex::setSharedIndex(nullptr);
}

}  // namespace
