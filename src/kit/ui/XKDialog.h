#pragma once
// Dialogs: view controllers laid out from the configuration named after their class, shown and
// stacked by the one dialog manager inside one parent view. While any open dialog wants a dark
// background, a dimming, touch-swallowing backing view lies under the dialog shown last (after a
// hide: under the newest dialog that wants it).
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kit/config/XKCommandCenter.h"
#include "kit/config/XKImplicitActions.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKView.h"
#include "platform/ui/ViewController.h"

class XKButton;
class XKButtonGridView;
class XKLabel;
class XKDialog;

class XKDialogView : public XKImageView {
    PLATFORM_CLASS(XKDialogView)
public:
    static std::shared_ptr<XKDialogView> create() { return make<XKDialogView>(); }
    // Without a frame: 400 x 300 points on a tablet, 300 x 200 elsewhere; centred in its parent.
    explicit XKDialogView(const Rect& frame = {});

    std::shared_ptr<XKDialog> dialog() const { return dialog_.lock(); }
    void setDialog(const std::shared_ptr<XKDialog>& dialog) { dialog_ = dialog; }

    // Hooks a subclass overrides.
    virtual void dialogWillShow(XKDialog&) {}
    virtual void dialogDidShow(XKDialog&) {}
    virtual void dialogWillHide(XKDialog&) {}
    virtual void dialogDidHide(XKDialog&) {}

    void showDialog();
    void hideDialog();
    void setConfiguration(const XKConfigurationPtr& configuration) override;
    // A touch that ends on the dialog's own surface goes to its dialog first, then on up.
    void touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;
    // Rescaling scales the layer instead of changing the frame.
    void adjustLayoutForWidthRatio(float widthRatio, float heightRatio) override;

private:
    std::weak_ptr<XKDialog> dialog_;
};

class XKDialog : public XKViewController, public XKImplicitActionHost {
    PLATFORM_CLASS(XKDialog)
public:
    static std::shared_ptr<XKDialog> create() { return platform::makeObject<XKDialog>(); }
    XKDialog() = default;

    const platform::ClassInfo& viewClass() const override { return XKDialogView::staticClassInfo(); }
    std::shared_ptr<XKDialogView> dialogView() { return std::dynamic_pointer_cast<XKDialogView>(view()); }

    // Subclasses that keep other state in step with being open (the HUD stack) override both.
    virtual void show() { showBehind(nullptr); }
    // Behind another open dialog (null: in front, with the did-show animation).
    void showBehind(const std::shared_ptr<XKDialog>& other);
    // Shows with implicit actions on or off, then restores the setting.
    void showWithAnimation(bool animated);
    // Runs the will-hide animations first (when on).
    virtual void hide();
    // Leaves the setting as given.
    void hideWithAnimation(bool animated);
    void didTapCloseButton();

    bool isOpen() const { return open_; }
    virtual bool wantsDarkBackground() const { return true; }
    // A touch ended on the dialog's view or a subview that passed it on; true takes it (a number
    // field's edit ends with a tap anywhere on its dialog).
    virtual bool touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) { return false; }
    bool shouldRunImplicitActions() const override { return runImplicitActions_; }
    void setShouldRunImplicitActions(bool on) { runImplicitActions_ = on; }

    // The title label's title; setting one makes a plain label when there is none.
    std::string title() const;
    void setTitle(const std::string& title);
    // Passed to the title label (nothing without one).
    void setLocalizableTitle(const std::string& key);
    std::shared_ptr<XKLabel> titleLabel() const { return titleLabel_; }
    // Replaces the label in the dialog view.
    void setTitleLabel(const std::shared_ptr<XKLabel>& label);
    std::shared_ptr<XKImageView> titlePlate() const { return titlePlate_; }
    // Just below the title label, else on top of the dialog view.
    void setTitlePlate(const std::shared_ptr<XKImageView>& plate);

    std::shared_ptr<XKButton> closeButton() const { return closeButton_; }
    void setCloseButton(const std::shared_ptr<XKButton>& button);
    std::shared_ptr<XKImage> image();
    void setImage(const std::shared_ptr<XKImage>& image);
    std::shared_ptr<platform::ui::View> sharedBackingView() const;

    // Hooks a subclass overrides.
    virtual void viewWillScale() {}
    virtual void viewDidScale() {}
    virtual void dialogWillHide(XKDialog&) {}
    virtual void dialogDidHide(XKDialog&) {}
    virtual void centerDialogInView(platform::ui::View&) {}

    // The process's resident memory in bytes (0 when it cannot be read).
    static unsigned long reportMemoryUsage();

protected:
    void loadView() override;
    void viewDidLoad() override;

private:
    void hideNow();
    bool open_ = false;
    bool runImplicitActions_ = true;
    std::shared_ptr<XKButton> closeButton_;
    std::shared_ptr<XKLabel> titleLabel_;
    std::shared_ptr<XKImageView> titlePlate_;
};

// A dialog holding a button grid.
class XKMenuDialog : public XKDialog {
    PLATFORM_CLASS(XKMenuDialog)
public:
    static std::shared_ptr<XKMenuDialog> create() { return platform::makeObject<XKMenuDialog>(); }
    std::shared_ptr<XKButtonGridView> buttonGrid;
};

class XKDialogManager : public platform::ui::ViewController, public XKCommandDialogSource {
    PLATFORM_CLASS(XKDialogManager)
public:
    // Made on first use; installs itself as the command center's dialog source.
    static std::shared_ptr<XKDialogManager> sharedDialogManager();
    XKDialogManager() = default;

    std::shared_ptr<platform::ui::View> parentView() const { return parentView_.lock(); }
    // Adds every active dialog to the new parent again, in list order.
    void setParentView(const std::shared_ptr<platform::ui::View>& view);

    void showDialog(const std::shared_ptr<XKDialog>& dialog) { showDialog(dialog, nullptr); }
    void showDialog(const std::shared_ptr<XKDialog>& dialog, const std::shared_ptr<XKDialog>& behind);
    void hideDialog(const std::shared_ptr<XKDialog>& dialog);
    bool areDialogsOpen() const { return !active_.empty(); }
    // The oldest open active dialog of that class or a subclass.
    std::shared_ptr<XKDialog> openDialogWithType(const platform::ClassInfo& cls) const;
    bool isDialogOpenOfType(const platform::ClassInfo& cls) const { return openDialogWithType(cls) != nullptr; }
    // Newest first, over a copy of the list.
    void dismissDialogsOfType(const platform::ClassInfo& cls);
    void dismissAllDialogs() { dismissAllDialogsWithAnimations(true); }
    void dismissAllDialogsWithAnimations(bool animated);
    const std::vector<std::shared_ptr<XKDialog>>& activeDialogs() const { return active_; }

    void suppressAllDialogs() { suppressAll_ = true; }
    void suppressAllDialogsOfType(const platform::ClassInfo& cls) { suppressed_.insert(cls.name()); }
    void unsuppressAllDialogs();
    // Hides the suppressed dialogs.
    void didReceiveMemoryWarning();

    // The backing view.
    std::shared_ptr<XKModalView> backingView();

    // XKCommandDialogSource: only registered dialog classes are made by name.
    platform::ObjectPtr dialogWithType(const platform::ClassInfo& cls) override;
    bool isDialogClass(const platform::ClassInfo& cls) override;
    // Makes the registered dialog class of that name; other names are logged and answer null.
    std::shared_ptr<XKDialog> makeDialogNamed(const std::string& className);
    // The same, shown.
    std::shared_ptr<XKDialog> showDialogNamed(const std::string& className);

protected:
    void loadView() override;

private:
    bool isActive(const std::shared_ptr<XKDialog>& d) const;
    bool isSuppressed(const XKDialog& d) const;
    bool anyWantsDarkBackground() const;
    void addToParent(const std::shared_ptr<XKDialog>& dialog, const std::shared_ptr<XKDialog>& behind);

    std::weak_ptr<platform::ui::View> parentView_;
    std::vector<std::shared_ptr<XKDialog>> active_;
    bool suppressAll_ = false;
    std::set<std::string> suppressed_;
};
