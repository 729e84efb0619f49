// Dialogs under the dialog manager: the order of dialog views and the backing view after every
// show and hide, dismissal order, queueing before the parent view exists, and dialogs that hide
// or show themselves from their hooks.
#include <memory>
#include <string>
#include <vector>

#include "KitTestSupport.h"
#include "kit/config/XKCommandCenter.h"
#include "kit/ui/XKDialog.h"
#include "platform/ClassInfo.h"

using namespace kittest;

namespace {

// Points at the running test's hidden_ from the end of SetUp until TearDown starts, and is null
// otherwise. The dialogs have no link to the fixture, so their hook reaches the record through
// this.
std::vector<std::string>* gHidden = nullptr;

class LightDialog : public XKDialog {
    PLATFORM_CLASS(LightDialog)
public:
    static std::shared_ptr<LightDialog> create() { return std::make_shared<LightDialog>(); }
    bool wantsDarkBackground() const override { return false; }
};
class RecordingDialog : public XKDialog {
    PLATFORM_CLASS(RecordingDialog)
public:
    static std::shared_ptr<RecordingDialog> create() { return std::make_shared<RecordingDialog>(); }
    std::string tag;
    std::function<void()> onDidHide;
    void dialogDidHide(XKDialog&) override {
        // The tag is recorded before onDidHide runs, so a dialog that this hook hides in turn
        // would be listed after this one.
        if (gHidden) gHidden->push_back(tag);
        if (onDidHide) onDidHide();
    }
};
// Gives the by-type tests a class whose parent is RecordingDialog rather than XKDialog itself, and
// the registry test a dialog class that it leaves unregistered.
class SubRecordingDialog : public RecordingDialog {
    PLATFORM_CLASS(SubRecordingDialog)
public:
    static std::shared_ptr<SubRecordingDialog> create() { return std::make_shared<SubRecordingDialog>(); }
};
PLATFORM_CLASS_IMPL(LightDialog, XKDialog)
PLATFORM_CLASS_IMPL(RecordingDialog, XKDialog)
PLATFORM_CLASS_IMPL(SubRecordingDialog, RecordingDialog)

class XKDialogTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        device(platform::DeviceKind::Phone);
        manager_ = XKDialogManager::sharedDialogManager();
        parent_ = XKView::create();
        parent_->setFrameDirect({0, 0, 480, 320});
        manager_->setParentView(parent_);
        gHidden = &hidden_;
    }
    // The order matters. Clearing gHidden first keeps the dismissal below out of the record, and
    // the dialogs go while the parent view is still set. The manager is shared, so a dialog left
    // open here would still be listed in the next test.
    void TearDown() override {
        gHidden = nullptr;
        manager_->dismissAllDialogsWithAnimations(false);
        manager_->setParentView(nullptr);
        KitTest::TearDown();
    }
    std::shared_ptr<RecordingDialog> dialog(const std::string& tag) {
        auto d = std::make_shared<RecordingDialog>();
        d->tag = tag;
        // Asking for the view here ties its address to the tag before the dialog is shown, which
        // is what lets order() name it.
        tags_[d->view().get()] = tag;
        return d;
    }
    // A LightDialog has no did-hide hook of its own, so hiding it leaves no entry in hidden_.
    std::shared_ptr<LightDialog> light(const std::string& tag) {
        auto d = std::make_shared<LightDialog>();
        tags_[d->view().get()] = tag;
        return d;
    }
    // The parent's subviews bottom to top: dialog tags and "#" for the backing view.
    std::string order() const {
        std::string out;
        for (const auto& v : parent_->subviews()) {
            // The backing view is tested first because it is a subview like the dialogs but has no
            // tag. A view that is neither gives "?", so an unexpected subview fails the comparison
            // instead of going unnoticed.
            if (v == manager_->backingView()) out += "#";
            else if (auto it = tags_.find(v.get()); it != tags_.end()) out += it->second;
            else out += "?";
        }
        return out;
    }

    std::shared_ptr<XKDialogManager> manager_;
    std::shared_ptr<XKView> parent_;
    // The keys are addresses used for lookup and are not dereferenced, so an entry may outlive its
    // view.
    std::map<const platform::ui::View*, std::string> tags_;
    std::vector<std::string> hidden_;
};

TEST_F(XKDialogTest, BackingViewOrders) {
    auto A = dialog("A"), B = dialog("B"), C = dialog("C");
    auto L = light("L");
    struct Step {
        const char* what;
        std::function<void()> act;
        const char* order;
    };
    // The steps run on one manager, each starting from the order the one before it left. "#" lands
    // directly under the dialog shown last, even a light one, as long as a dark dialog is open:
    // showing L over A#B gives AB#L, and C shown behind A gives #CA.
    const Step steps[] = {
        {"one dark dialog", [&] { A->show(); }, "#A"},
        {"a second dark one takes the backing view", [&] { B->show(); }, "A#B"},
        {"a light one over them", [&] { L->show(); }, "AB#L"},
        {"hiding the light one", [&] { L->hide(); }, "A#B"},
        {"hiding the newest moves it under the older", [&] { B->hide(); }, "#A"},
        {"shown behind A", [&] { C->showBehind(A); }, "#CA"},
        {"hiding A leaves it under C", [&] { A->hide(); }, "#C"},
        {"shown again comes to the front", [&] { A->show(); B->show(); A->show(); }, "CB#A"},
        {"hiding all removes it", [&] { A->hide(); B->hide(); C->hide(); }, ""},
        {"a light dialog alone has none", [&] { L->show(); }, "L"},
    };
    for (const Step& s : steps) {
        s.act();
        EXPECT_EQ(order(), s.order) << s.what;
    }
    // The last step left L open; hiding it empties the list, so the size of 2 below counts just A
    // and B.
    L->hide();
    // A dialog shown again keeps its list position.
    A->show();
    B->show();
    A->show();
    ASSERT_EQ(manager_->activeDialogs().size(), 2u);
    // A's view is on top after its second show, yet A still comes before B in the list: list order
    // is first-shown order, not stacking order.
    EXPECT_EQ(manager_->activeDialogs()[0], A);
}

TEST_F(XKDialogTest, DismissalIsNewestFirstAndCoversSubclasses) {
    auto A = dialog("A"), B = dialog("B");
    // Made by hand because dialog() builds plain RecordingDialogs. Its view gets no tag, so
    // order() would print it as "?".
    auto C = std::make_shared<SubRecordingDialog>();
    C->tag = "C";
    auto L = light("L");
    for (const auto& d : std::vector<std::shared_ptr<XKDialog>>{A, B, C, L}) d->show();
    EXPECT_EQ(manager_->openDialogWithType(RecordingDialog::staticClassInfo()), A);  // the oldest
    // The type matches C through its parent class but not L, which is why one dialog is still open
    // afterwards.
    manager_->dismissDialogsOfType(RecordingDialog::staticClassInfo());
    EXPECT_EQ(hidden_, (std::vector<std::string>{"C", "B", "A"}));
    EXPECT_EQ(manager_->activeDialogs().size(), 1u);
    A->show();
    B->show();
    hidden_.clear();
    // L is still open from above and is dismissed here too; it records nothing, so just B and A
    // appear.
    manager_->dismissAllDialogs();
    EXPECT_EQ(hidden_, (std::vector<std::string>{"B", "A"}));
    EXPECT_FALSE(manager_->areDialogsOpen());
    EXPECT_FALSE(A->isOpen());
}

TEST_F(XKDialogTest, QueuedUntilTheParentViewExists) {
    // Undoes the parent view that SetUp installed, so the next two shows have nowhere to put their
    // views.
    manager_->setParentView(nullptr);
    auto A = dialog("A"), B = dialog("B");
    A->show();
    B->show();
    // A queued dialog already counts as open although its view has no superview. Setting the
    // parent then places the queue in show order, giving A#B.
    EXPECT_TRUE(A->isOpen());
    EXPECT_FALSE(A->view()->superview());
    manager_->setParentView(parent_);
    EXPECT_EQ(order(), "A#B");
    // Suppressed dialogs stay in the list off screen until released.
    manager_->suppressAllDialogsOfType(RecordingDialog::staticClassInfo());
    // Created and shown after the suppression. A and B were on screen before it and stay there.
    auto C = dialog("C");
    C->show();
    EXPECT_EQ(order(), "A#B");
    manager_->unsuppressAllDialogs();
    EXPECT_EQ(order(), "AB#C");
}

TEST_F(XKDialogTest, HooksThatHideOrShowDialogs) {
    auto A = dialog("A"), B = dialog("B");
    A->show();
    // The last reference goes in its own hide: it stays alive through it.
    std::weak_ptr<RecordingDialog> weakA = A;
    // Leaves the manager's list holding the last strong reference, so the hide below both runs the
    // hook and ends the dialog's life.
    A.reset();
    manager_->activeDialogs()[0]->hide();
    EXPECT_TRUE(weakA.expired());
    EXPECT_EQ(hidden_, (std::vector<std::string>{"A"}));
    // A dialog that shows itself again from its did-hide hook is listed once and stays open.
    B->onDidHide = [&] { B->show(); };
    B->show();
    B->hide();
    // The hook captures the local B by reference. Left in place, it would run during TearDown's
    // dismissal, after B has gone out of scope, and would also reopen the dialog.
    B->onDidHide = nullptr;
    EXPECT_EQ(manager_->activeDialogs().size(), 1u);
    EXPECT_TRUE(B->isOpen());
    EXPECT_EQ(order(), "#B");
}

TEST_F(XKDialogTest, OnlyRegisteredDialogClassesAreMadeByName) {
    auto& registry = platform::ClassRegistry::shared();
    // Being made by name takes two things: a registered class and descent from XKDialog. The two
    // refusals below each lack one of them, and showDialogNamed then returns null.
    registry.registerClass(RecordingDialog::staticClassInfo());
    EXPECT_TRUE(manager_->isDialogClass(RecordingDialog::staticClassInfo()));
    EXPECT_FALSE(manager_->isDialogClass(SubRecordingDialog::staticClassInfo()));  // not registered
    EXPECT_FALSE(manager_->isDialogClass(XKView::staticClassInfo()));             // not a dialog
    EXPECT_FALSE(manager_->showDialogNamed("SubRecordingDialog"));
    EXPECT_FALSE(manager_->showDialogNamed("XKView"));
    auto made = manager_->showDialogNamed("RecordingDialog");
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isOpen());
    // Looking the type up while the dialog is open gives back that same dialog rather than a
    // second one.
    EXPECT_EQ(std::dynamic_pointer_cast<XKDialog>(manager_->dialogWithType(RecordingDialog::staticClassInfo())), made);
}

TEST_F(XKDialogTest, DialogViewDefaultsAndMemoryReading) {
    auto phone = XKDialogView::create();
    EXPECT_EQ(phone->frame().size(), (platform::Size{300, 200}));
    // The default size is picked when the view is created, so the device has to be switched before
    // create().
    device(platform::DeviceKind::Tablet);
    auto tablet = XKDialogView::create();
    EXPECT_EQ(tablet->frame().size(), (platform::Size{400, 300}));
    EXPECT_GT(XKDialog::reportMemoryUsage(), 1024ul * 1024ul);
    // Centred in the parent once shown.
    device(platform::DeviceKind::Phone);
    auto A = dialog("A");
    A->show();
    EXPECT_EQ(A->view()->center(), (platform::ui::Point{240, 160}));
}

}  // namespace
