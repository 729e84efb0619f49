// Live layouts: the conversation's prompts, what a paste loads into the shared index, the open
// dialogs rebuilt from it, and a paste that is not JSON.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kit/devtools/XKConfigServer.h"
#include "kit/ui/KitTestSupport.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Window.h"

using namespace kittest;
using platform::Value;

namespace {

// A dialog that can be copied through a method looked up by name. The generation tells a copy from
// its source: the one a test creates is 0, and the copy made from it is 1.
class CloningDialog : public XKDialog {
    PLATFORM_CLASS(CloningDialog)
public:
    static std::shared_ptr<CloningDialog> create() { return std::make_shared<CloningDialog>(); }
    int generation = 0;
};
// The counterpart without a copy method, which a rebuild has to leave alone.
class PlainDialog : public XKDialog {
    PLATFORM_CLASS(PlainDialog)
public:
    static std::shared_ptr<PlainDialog> create() { return std::make_shared<PlainDialog>(); }
};

// Adds debugCloneDialog to the class description, so a caller that knows only the base type can
// ask for a copy. The receiver arrives as a plain Object, and the cast by reference throws if it
// is some other class. The copy goes back as an Object inside a Value for the same reason.
void describeCloning(platform::ClassInfo& i) {
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto clone = CloningDialog::create();
        clone->generation = dynamic_cast<CloningDialog&>(self).generation + 1;
        return Value(std::static_pointer_cast<platform::Object>(clone));
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(CloningDialog, XKDialog, describeCloning)
PLATFORM_CLASS_IMPL(PlainDialog, XKDialog)

namespace {

class XKConfigServerTest : public KitTest {
protected:
    // The key window and the dialog parent are in place before any test opens a dialog or causes
    // an alert, and the observer is added before the server exists, so no post can be missed. Port
    // 0 lets the system choose a free port.
    void SetUp() override {
        KitTest::SetUp();
        device(platform::DeviceKind::Phone);
        window_ = platform::ui::Window::create({480, 320});
        window_->makeKeyWindow();
        parent_ = XKView::create();
        parent_->setFrameDirect({0, 0, 480, 320});
        XKDialogManager::sharedDialogManager()->setParentView(parent_);
        platform::NotificationCenter::defaultCenter().addObserver(observer_, XKConfigServer::kConfigurationsUpdatedNotification,
                                                                  [this](const platform::Notification&) { ++posted_; });
        server_ = XKConfigServer::create(0, loop_);
    }
    // The notification center and the dialog manager are shared and outlive the fixture. The
    // observer goes first because its handler captures this, and the dialogs are dismissed without
    // animation while their parent is still set, so nothing open is carried into the next test.
    void TearDown() override {
        platform::NotificationCenter::defaultCenter().removeObserver(observer_.get());
        XKDialogManager::sharedDialogManager()->dismissAllDialogsWithAnimations(false);
        XKDialogManager::sharedDialogManager()->setParentView(nullptr);
        server_.reset();
        window_.reset();
        KitTest::TearDown();
    }
    // Hands the line straight to the server without a socket, so the whole effect of a line is
    // visible when the call returns. A missing reply becomes "(none)", which matches no expected
    // prompt.
    std::string say(const std::string& line) { return server_->executeCommand(line).value_or("(none)"); }

    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<XKView> parent_;
    // Serves only as the identity under which the handler is added and removed.
    std::shared_ptr<platform::Object> observer_ = std::make_shared<platform::Object>();
    std::shared_ptr<XKConfigServer> server_;
    int posted_ = 0;
};

}  // namespace

TEST_F(XKConfigServerTest, ThreeLinesLoadOneConfigurationAndPostOnce) {
    EXPECT_EQ(server_->getWelcomeMessage(), "ENTER CONFIG NAME\n");
    EXPECT_EQ(say("Live"), "ENTER LINE OR \"DONE\"\n");
    EXPECT_TRUE(server_->loadingConfig());
    EXPECT_EQ(say(R"({"Live": {"size": 7}})"), "ENTER LINE OR \"DONE\"\n");
    // The text is complete JSON already, but nothing is loaded or announced before DONE.
    EXPECT_EQ(posted_, 0);
    EXPECT_EQ(say("DONE"), "ENTER CONFIG NAME\n");
    EXPECT_EQ(posted_, 1);
    EXPECT_FALSE(server_->loadingConfig());
    ASSERT_TRUE(XKConfiguration::configurationNamed("Live"));
    // The collected text is emptied after loading, or the next paste would be appended to this
    // one.
    EXPECT_TRUE(server_->aggregatedConfig().empty());
}

TEST_F(XKConfigServerTest, ALineCommentEndsWithItsLine) {
    say("Commented");
    // The comment runs to the end of the line, so the server has to keep a line break between
    // pasted lines. Joined without one, the comment would swallow "Second" and the closing brace.
    say(R"({"First": {"a": 1}, // the first)");
    say(R"("Second": {"b": 2}})");
    say("DONE");
    EXPECT_EQ(posted_, 1);
    EXPECT_TRUE(XKConfiguration::configurationNamed("First"));
    EXPECT_TRUE(XKConfiguration::configurationNamed("Second"));
}

TEST_F(XKConfigServerTest, RebuildsOpenDialogsThatCanCopyThemselves) {
    auto cloning = CloningDialog::create();
    auto plain = PlainDialog::create();
    cloning->show();
    plain->show();
    say("Any");
    say(R"({"Any": {}})");
    say("DONE");
    auto manager = XKDialogManager::sharedDialogManager();
    // The server makes the copy itself, so the test has no handle on it and looks for it among the
    // active dialogs by its generation.
    std::shared_ptr<CloningDialog> rebuilt;
    for (const auto& d : manager->activeDialogs())
        if (auto c = std::dynamic_pointer_cast<CloningDialog>(d); c && c->isOpen() && c->generation == 1) rebuilt = c;
    ASSERT_TRUE(rebuilt);
    EXPECT_FALSE(cloning->isOpen());
    EXPECT_TRUE(plain->isOpen());
    EXPECT_EQ(posted_, 1);
}

TEST_F(XKConfigServerTest, TextThatIsNotJsonShowsAnAlertAndRebuildsNothing) {
    auto cloning = CloningDialog::create();
    cloning->show();
    say("Broken");
    // The object is cut off after a key, so no further reading can make it valid.
    say(R"({"Broken": {"a": )");
    say("DONE");
    EXPECT_EQ(posted_, 0);
    // A failed parse has to stop before the rebuild: the original dialog stays open and no update
    // is posted.
    EXPECT_TRUE(cloning->isOpen());
    auto alert = window_->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Json Parse Error");
    EXPECT_FALSE(alert->message().empty());
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Ok");
    EXPECT_FALSE(XKConfiguration::configurationNamed("Broken"));
}

TEST_F(XKConfigServerTest, AnOverlongPasteIsDropped) {
    say("Huge");
    const std::string line(1 << 20, ' ');
    std::string reply;
    // Five lines of 1 MiB are the most that is sent. The loop ends as soon as the server leaves
    // the loading state, so the reply kept is the one that refused the text.
    for (int i = 0; i < 5 && server_->loadingConfig(); ++i) reply = say(line);
    EXPECT_EQ(reply, "Configuration too long\nENTER CONFIG NAME\n");
    EXPECT_TRUE(server_->aggregatedConfig().empty());
    EXPECT_EQ(say("DONE"), "ENTER LINE OR \"DONE\"\n");  // a name again, not the end of a paste
    EXPECT_EQ(posted_, 0);
}
