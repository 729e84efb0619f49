#pragma once
// The game's thin layer over the kit's dialogs: the game dialog and its view (both move with the
// on-screen keyboard), the lower-bar panels and the tile context dialog (one open at a time, no
// dark backdrop), the generic menu laid out from a configuration named at creation, the yes/no
// confirmation driven by a parameter dictionary, and the shared object a dialog exposes as
// `global` for configured button commands.
#include <functional>
#include <memory>
#include <string>

#include "game/ui/QVKeyboardObserver.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class QVBuilding;
class XKLabel;
class QVUIGlobals;

class QVDialogView : public XKDialogView, public QVKeyboardOffsetMember {
    PLATFORM_CLASS(QVDialogView)
public:
    static std::shared_ptr<QVDialogView> create() { return make<QVDialogView>(); }
    using XKDialogView::XKDialogView;

protected:
    platform::ui::View* movingView() override { return this; }
};

class QVDialog : public XKDialog, public QVKeyboardOffsetMember {
    PLATFORM_CLASS(QVDialog)
public:
    static std::shared_ptr<QVDialog> create() { return platform::makeObject<QVDialog>(); }
    QVDialog() = default;

    // Deselects the tile and hides the town preview on the game object as asked, then hides.
    void hideAndDeselectTile(bool deselect, bool hideTownPreview);
    std::shared_ptr<QVUIGlobals> global() const;

protected:
    platform::ui::View* movingView() override { return isViewLoaded() ? view().get() : nullptr; }
};

// The lower-bar panels' view: touches outside its interactive subviews go through to what lies
// beneath, and its dialog is reported to the HUD stack while shown.
class QVEmptyLowerBarPanelView : public XKDialogView {
    PLATFORM_CLASS(QVEmptyLowerBarPanelView)
public:
    // Told when such a dialog shows (true) or hides (false): the HUD stack above fills it when it
    // is linked in; unfilled, nobody is told.
    static std::function<void(const std::shared_ptr<XKDialog>&, bool)>& shownObserver();
    static std::shared_ptr<QVEmptyLowerBarPanelView> create() { return make<QVEmptyLowerBarPanelView>(); }
    using XKDialogView::XKDialogView;
    bool pointInside(Point p) const override;
    std::shared_ptr<platform::ui::View> hitTest(platform::ui::Point p) override;
    void dialogDidShow(XKDialog& dialog) override;
    void dialogDidHide(XKDialog& dialog) override;
};

class QVEmptyLowerBarPanel : public XKDialog {
    PLATFORM_CLASS(QVEmptyLowerBarPanel)
public:
    static std::shared_ptr<QVEmptyLowerBarPanel> create() { return platform::makeObject<QVEmptyLowerBarPanel>(); }
    const platform::ClassInfo& viewClass() const override { return QVEmptyLowerBarPanelView::staticClassInfo(); }
};

class QVEmptyLowerBarTallPanel : public XKDialog {
    PLATFORM_CLASS(QVEmptyLowerBarTallPanel)
public:
    static std::shared_ptr<QVEmptyLowerBarTallPanel> create() { return platform::makeObject<QVEmptyLowerBarTallPanel>(); }
    const platform::ClassInfo& viewClass() const override { return QVEmptyLowerBarPanelView::staticClassInfo(); }
};

class QVContextDialog : public QVEmptyLowerBarPanel {
    PLATFORM_CLASS(QVContextDialog)
public:
    static constexpr const char* kDismissContextDialogsEvent = "qvMsgDismissContextDialogs";
    static std::shared_ptr<QVContextDialog> create() { return platform::makeObject<QVContextDialog>(); }

    // Hides every open context dialog, newest first, then tells the HUD.
    static void dismissContextDialogs();
    // Closes any other context dialog first.
    void show() override;
    bool wantsDarkBackground() const override { return false; }
    void hideAndDeselectTile(bool deselect, bool hideTownPreview);
};

class QVGenericMenu : public QVDialog {
    PLATFORM_CLASS(QVGenericMenu)
public:
    static std::shared_ptr<QVGenericMenu> create() { return platform::makeObject<QVGenericMenu>(); }
    static std::shared_ptr<QVGenericMenu> createWithConfigurationName(const std::string& name);

    const std::string& defaultConfigurationName() const { return defaultConfigurationName_; }
    void setDefaultConfigurationName(const std::string& name) { defaultConfigurationName_ = name; }
    XKConfigurationPtr defaultConfiguration() const override;
    // A new menu of the same class with the same configuration name.
    std::shared_ptr<QVGenericMenu> debugCloneDialog() const;

private:
    std::string defaultConfigurationName_;
};

class QVGenericConfirmationDialogDelegate {
public:
    virtual ~QVGenericConfirmationDialogDelegate() = default;
    virtual void confirmed(bool yes) = 0;
};

// Parameters (all optional): "configuration_name", "title_text", "body_text", "info_text",
// "yes_text", "no_text"; the delegate is given apart.
class QVGenericConfirmationDialog : public XKDialog {
    PLATFORM_CLASS(QVGenericConfirmationDialog)
public:
    static std::shared_ptr<QVGenericConfirmationDialog> create() { return platform::makeObject<QVGenericConfirmationDialog>(); }
    static std::shared_ptr<QVGenericConfirmationDialog> createWithParams(
        platform::Dictionary params, std::shared_ptr<QVGenericConfirmationDialogDelegate> delegate = nullptr);

    void didTapYesButton();
    void didTapNoButton();

    const platform::Dictionary& params() const { return params_; }
    const std::shared_ptr<QVGenericConfirmationDialogDelegate>& delegate() const { return delegate_; }
    void setDelegate(std::shared_ptr<QVGenericConfirmationDialogDelegate> d) { delegate_ = std::move(d); }

    std::shared_ptr<XKLabel> bodyLabel, infoLabel;
    std::shared_ptr<QVButton> yesButton, noButton;
    XKGraphicLocation centeredYesButtonLocation;

    // A named configuration is the dialog's own from the start, so the view shown is the one configured.
    XKConfigurationPtr defaultConfiguration() const override;

protected:
    void viewDidLoad() override;

private:
    void answer(bool yes);
    platform::Dictionary params_;
    std::shared_ptr<QVGenericConfirmationDialogDelegate> delegate_;
};

// Reached by key path from configured button commands ("<Dialog>.global.showDialog:").
class QVUIGlobals : public platform::Object {
    PLATFORM_CLASS(QVUIGlobals)
public:
    static std::shared_ptr<QVUIGlobals> sharedInstance();

    // Only registered dialog classes are made; other names are logged.
    std::shared_ptr<XKDialog> showDialog(const std::string& className);
    std::shared_ptr<XKDialog> showDialogWithBuilding(const std::string& className, const std::shared_ptr<QVBuilding>& building);
    std::shared_ptr<XKDialog> showDialogWithConfigurationName(const std::string& className, const std::string& configurationName);
    void sendMessage(const std::string& eventType);
    // The plural names of the units with a range increase: "a, b, and c".
    std::string longRangeUnitNames() const;
};

// A view a dialog's configuration set as one of its members: added to the dialog view when it is
// in no other view; a button without a target sends its action to the dialog.
void qvAdoptOutlet(XKDialog& dialog, const std::shared_ptr<platform::ui::View>& outlet);

// Dialogs made by name with a building answer this.
class QVBuildingDialog {
public:
    virtual ~QVBuildingDialog() = default;
    virtual void initWithBuilding(const std::shared_ptr<QVBuilding>& building) = 0;
};
