/*
 * Implements the dialogs, their reflection entries and the shared object that configured commands
 * call. The describe functions publish members and methods by name, so a configuration can fill a
 * dialog's outlets and a button command can reach QVUIGlobals through a dialog's "global"
 * property. QVUIGlobals has the dialog manager make a dialog by class name, gives it a building or
 * a configuration name where it accepts one, and then shows it. That order matters, because the
 * generic menu and the confirmation dialog choose their layout in defaultConfiguration() from
 * values stored beforehand. Lower-bar panels report showing and hiding to one shared observer.
 */
#include "game/ui/QVDialog.h"


#include "game/core/QVUtilsCommon.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/model/QVBuilding.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVEvent.h"

namespace {
// Goes from the reflected object down to T and then up to its keyboard-offset base, since
// platform::Object itself has no such base. The reference form of dynamic_cast throws
// std::bad_cast if the object is not a T.
template <class T>
QVKeyboardOffsetMember& member(platform::Object& o) {
    return dynamic_cast<T&>(o);
}

void describeQVDialog(platform::ClassInfo& i) {
    qvDescribeKeyboardOffset(i, &member<QVDialog>);
    // The null setter makes "global" read-only.
    i.addProperty(xk::makeProperty<QVDialog, std::shared_ptr<QVUIGlobals>>(
        "global", [](const QVDialog& d) { return d.global(); }, nullptr));
}
void describeDialogView(platform::ClassInfo& i) { qvDescribeKeyboardOffset(i, &member<QVDialogView>); }

void describeQVGenericConfirmationDialog(platform::ClassInfo& i) {
    using D = QVGenericConfirmationDialog;
    XK_PROPERTY(i, D, bodyLabel);
    XK_PROPERTY(i, D, infoLabel);
    XK_PROPERTY(i, D, yesButton);
    XK_PROPERTY(i, D, noButton);
    // The location is a plain value, so these two lambdas copy it in and out instead of sharing a
    // pointer.
    i.addProperty(xk::makeWrappedProperty<D, XKGraphicLocation>(
        "centeredYesButtonLocation", [](D& d, const XKGraphicLocation& l) { d.centeredYesButtonLocation = l; },
        [](const D& d) { return d.centeredYesButtonLocation; }));
    // The registered names end in a colon although the bound methods take no arguments; a command
    // has to use the exact string.
    i.addMethod("didTapYesButton:", platform::bindMethod(&D::didTapYesButton));
    i.addMethod("didTapNoButton:", platform::bindMethod(&D::didTapNoButton));
}

void describeGlobals(platform::ClassInfo& i) {
    using G = QVUIGlobals;
    // A missing argument becomes an empty string, so a command with too few arguments still runs
    // instead of reading past the end of the vector.
    auto text = [](const std::vector<platform::Value>& args, std::size_t n) {
        return n < args.size() ? args[n].stringValue() : std::string();
    };
    i.addMethod("showDialog:", [text](platform::Object& o, const std::vector<platform::Value>& a) {
        static_cast<G&>(o).showDialog(text(a, 0));
        return platform::Value();
    });
    i.addMethod("showDialog:withConfigurationName:", [text](platform::Object& o, const std::vector<platform::Value>& a) {
        static_cast<G&>(o).showDialogWithConfigurationName(text(a, 0), text(a, 1));
        return platform::Value();
    });
    // The building stays null when the second argument is absent, is not an object or is some
    // other class. The call still goes ahead with that null.
    i.addMethod("showDialog:withBuilding:", [text](platform::Object& o, const std::vector<platform::Value>& a) {
        std::shared_ptr<QVBuilding> building;
        if (a.size() > 1 && a[1].isObject()) building = std::dynamic_pointer_cast<QVBuilding>(a[1].object());
        static_cast<G&>(o).showDialogWithBuilding(text(a, 0), building);
        return platform::Value();
    });
    i.addMethod("sendMessage:", [text](platform::Object& o, const std::vector<platform::Value>& a) {
        static_cast<G&>(o).sendMessage(text(a, 0));
        return platform::Value();
    });
    i.addMethod("longRangeUnitNames", [](platform::Object& o, const std::vector<platform::Value>&) {
        return platform::Value(static_cast<G&>(o).longRangeUnitNames());
    });
}

// Shared by QVDialog and QVContextDialog, which have no common base that offers it. Without a game
// instance the two game steps are skipped, but the dialog is still hidden.
void hideAndDeselect(XKDialog& dialog, bool deselect, bool hideTownPreview) {
    if (auto game = QVGameCommon::sharedInstance()) {
        if (deselect) game->deselectTile();
        if (hideTownPreview) game->hideTownPreview();
    }
    dialog.hide();
}
}  // namespace

// The second argument names the parent class and has to match the C++ base. The _WITH form also
// takes the function that describes the class's properties and methods.
PLATFORM_CLASS_IMPL_WITH(QVDialogView, XKDialogView, describeDialogView)
PLATFORM_CLASS_IMPL_WITH(QVDialog, XKDialog, describeQVDialog)
PLATFORM_CLASS_IMPL(QVEmptyLowerBarPanelView, XKDialogView)
PLATFORM_CLASS_IMPL(QVEmptyLowerBarPanel, XKDialog)
PLATFORM_CLASS_IMPL(QVEmptyLowerBarTallPanel, XKDialog)
PLATFORM_CLASS_IMPL(QVContextDialog, QVEmptyLowerBarPanel)
PLATFORM_CLASS_IMPL(QVGenericMenu, QVDialog)
PLATFORM_CLASS_IMPL_WITH(QVGenericConfirmationDialog, XKDialog, describeQVGenericConfirmationDialog)
PLATFORM_CLASS_IMPL_WITH(QVUIGlobals, platform::Object, describeGlobals)

// --- the game dialog -----------------------------------------------------------------------------

void QVDialog::hideAndDeselectTile(bool deselect, bool hideTownPreview) { hideAndDeselect(*this, deselect, hideTownPreview); }

std::shared_ptr<QVUIGlobals> QVDialog::global() const { return QVUIGlobals::sharedInstance(); }

// The view's own bounds play no part: a point counts when it lies in the frame of a visible,
// interactive subview. Left and top edges are inside, right and bottom are not, so a frame with x
// 10 and width 20 takes 10 but not 30. With no such subview the answer is false.
bool QVEmptyLowerBarPanelView::pointInside(Point p) const {
    for (const auto& sub : subviews())
        if (sub->isUserInteractionEnabled() && !sub->isHidden()) {
            const auto f = sub->frame();
            if (p.x >= f.x && p.y >= f.y && p.x < f.x + f.width && p.y < f.y + f.height) return true;
        }
    return false;
}

// One function object serves all panels, and it is returned by reference so that assigning to the
// result installs the observer. Until then it is empty and tests false in the two callers below.
std::function<void(const std::shared_ptr<XKDialog>&, bool)>& QVEmptyLowerBarPanelView::shownObserver() {
    static std::function<void(const std::shared_ptr<XKDialog>&, bool)> observer;
    return observer;
}

void QVEmptyLowerBarPanelView::dialogDidShow(XKDialog& dialog) {
    if (const auto& observer = shownObserver()) observer(dialog.sharedAs<XKDialog>(), true);
}

void QVEmptyLowerBarPanelView::dialogDidHide(XKDialog& dialog) {
    if (const auto& observer = shownObserver()) observer(dialog.sharedAs<XKDialog>(), false);
}

// A hit on the panel itself is turned into no hit, so its empty background does not swallow the
// touch. Hits on subviews pass unchanged.
std::shared_ptr<platform::ui::View> QVEmptyLowerBarPanelView::hitTest(platform::ui::Point p) {
    auto hit = XKDialogView::hitTest(p);
    return hit.get() == this ? nullptr : hit;
}

// --- context dialogs -----------------------------------------------------------------------------

void QVContextDialog::dismissContextDialogs() {
    // Dialogs go first and the broadcast second, so listeners react once the dismissal has been
    // requested. The event is sent even if no context dialog was open.
    XKDialogManager::sharedDialogManager()->dismissDialogsOfType(QVContextDialog::staticClassInfo());
    QVUtilsCommon::quickBroadcast(kDismissContextDialogsEvent);
}

void QVContextDialog::show() {
    auto self = sharedAs<QVContextDialog>();  // a listener may let go of it
    // Must come before the base show(); in the other order the dismissal could take down the
    // dialog just opened.
    dismissContextDialogs();
    XKDialog::show();
}

void QVContextDialog::hideAndDeselectTile(bool deselect, bool hideTownPreview) { hideAndDeselect(*this, deselect, hideTownPreview); }

// --- generic menu --------------------------------------------------------------------------------

std::shared_ptr<QVGenericMenu> QVGenericMenu::createWithConfigurationName(const std::string& name) {
    // The name has to be stored before the configuration is first asked for, since
    // defaultConfiguration() reads it.
    auto menu = create();
    menu->setDefaultConfigurationName(name);
    return menu;
}

XKConfigurationPtr QVGenericMenu::defaultConfiguration() const {
    // A non-empty name settles the choice: the lookup result is returned as it is, and the base is
    // asked when no name was set.
    if (!defaultConfigurationName_.empty()) return XKConfiguration::configurationNamed(defaultConfigurationName_);
    return QVDialog::defaultConfiguration();
}

std::shared_ptr<QVGenericMenu> QVGenericMenu::debugCloneDialog() const {
    // Creating through classInfo() keeps the runtime class of a derived menu. If that yields no
    // QVGenericMenu, a plain one is used. Only the configuration name is carried over, and the
    // clone is not shown here.
    auto clone = std::dynamic_pointer_cast<QVGenericMenu>(classInfo().create());
    if (!clone) clone = create();
    clone->setDefaultConfigurationName(defaultConfigurationName_);
    return clone;
}

// --- confirmation --------------------------------------------------------------------------------

std::shared_ptr<QVGenericConfirmationDialog> QVGenericConfirmationDialog::createWithParams(
    platform::Dictionary params, std::shared_ptr<QVGenericConfirmationDialogDelegate> delegate) {
    auto d = create();
    d->params_ = std::move(params);
    d->delegate_ = std::move(delegate);
    return d;
}

void qvAdoptOutlet(XKDialog& dialog, const std::shared_ptr<platform::ui::View>& outlet) {
    // A null outlet is allowed, so callers need not check optional members. Nothing happens either
    // until the dialog's view is loaded.
    if (!outlet || !dialog.isViewLoaded()) return;
    if (!outlet->superview()) dialog.view()->addSubview(outlet);
    if (auto button = std::dynamic_pointer_cast<XKButton>(outlet); button && !button->target())
        button->setTarget(dialog.sharedAs<XKDialog>());
}

// A non-empty string in "configuration_name" wins. Otherwise the mere presence of "info_text"
// picks the layout with an info label. If the chosen name is not found, the base default is used,
// so a bad "configuration_name" does not lead on to the info layout.
XKConfigurationPtr QVGenericConfirmationDialog::defaultConfiguration() const {
    const platform::Value* name = params_.find("configuration_name");
    std::string wanted = name && name->isString() ? name->string() : std::string();
    if (wanted.empty() && params_.find("info_text")) wanted = "Generic Confirmation Dialog With Info";
    if (!wanted.empty())
        if (auto c = XKConfiguration::configurationNamed(wanted)) return c;
    return XKDialog::defaultConfiguration();
}

void QVGenericConfirmationDialog::viewDidLoad() {
    XKDialog::viewDidLoad();
    // An absent or non-string parameter gives nullopt and leaves the configured text alone, while
    // an empty string counts as a value and clears it.
    auto text = [&](const char* key) -> std::optional<std::string> {
        const platform::Value* v = params_.find(key);
        if (!v || !v->isString()) return std::nullopt;
        return v->string();
    };
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(bodyLabel), std::shared_ptr<platform::ui::View>(infoLabel),
          std::shared_ptr<platform::ui::View>(yesButton), std::shared_ptr<platform::ui::View>(noButton)})
        qvAdoptOutlet(*this, v);
    if (auto t = text("title_text")) setTitle(*t);
    if (auto t = text("body_text"); t && bodyLabel) bodyLabel->setTitle(*t);
    if (auto t = text("info_text"); t && infoLabel) infoLabel->setTitle(*t);
    if (auto t = text("yes_text"); t && yesButton) yesButton->setTitle(*t);
    // The presence of "no_text" decides the form: even an empty string keeps both buttons.
    if (auto t = text("no_text")) {
        if (noButton) noButton->setTitle(*t);
    } else {
        // One-button form.
        if (noButton) noButton->setHidden(true);
        if (yesButton) yesButton->setLocation(centeredYesButtonLocation);
    }
}

void QVGenericConfirmationDialog::didTapYesButton() { answer(true); }
void QVGenericConfirmationDialog::didTapNoButton() { answer(false); }

void QVGenericConfirmationDialog::answer(bool yes) {
    // Keeps the dialog alive to the end of the call, as hiding may release the last outside
    // reference.
    auto self = sharedAs<QVGenericConfirmationDialog>();
    // Hidden first, so the delegate may open another dialog at once.
    hide();
    // The local copy keeps the delegate alive during the call, even if confirmed() replaces it
    // through setDelegate().
    if (auto d = delegate_) d->confirmed(yes);
}

// --- UI globals ----------------------------------------------------------------------------------

std::shared_ptr<QVUIGlobals> QVUIGlobals::sharedInstance() {
    static const auto globals = std::make_shared<QVUIGlobals>();
    return globals;
}

std::shared_ptr<XKDialog> QVUIGlobals::showDialog(const std::string& className) {
    return XKDialogManager::sharedDialogManager()->showDialogNamed(className);
}

std::shared_ptr<XKDialog> QVUIGlobals::showDialogWithBuilding(const std::string& className, const std::shared_ptr<QVBuilding>& building) {
    auto dialog = XKDialogManager::sharedDialogManager()->makeDialogNamed(className);
    if (!dialog) return nullptr;
    // The building goes in before show(), so it is there when the dialog appears. A dialog that is
    // not a QVBuildingDialog is shown without it.
    if (auto* b = dynamic_cast<QVBuildingDialog*>(dialog.get())) b->initWithBuilding(building);
    dialog->show();
    return dialog;
}

std::shared_ptr<XKDialog> QVUIGlobals::showDialogWithConfigurationName(const std::string& className,
                                                                      const std::string& configurationName) {
    auto dialog = XKDialogManager::sharedDialogManager()->makeDialogNamed(className);
    if (!dialog) return nullptr;
    // Only a QVGenericMenu or a class derived from it takes the name; another dialog is shown with
    // its own configuration.
    if (auto menu = std::dynamic_pointer_cast<QVGenericMenu>(dialog)) menu->setDefaultConfigurationName(configurationName);
    dialog->show();
    return dialog;
}

void QVUIGlobals::sendMessage(const std::string& eventType) { QVBroadcaster::sharedInstance().dispatchEvent(QVEvent::create(eventType)); }

std::string QVUIGlobals::longRangeUnitNames() const {
    const auto units = XKStaticObject::getAllObjectsByClassWithWhereClause<QVUnitStaticObject>("where range_increase > 0");
    std::string out;
    // Each name but the last gets a comma, and "and " goes in after the second to last. Three
    // units give "a, b, and c", two give "a, and b", one gives "a" and none gives an empty string.
    for (std::size_t i = 0; i < units.size(); ++i) {
        out += units[i]->plural;
        if (i + 1 < units.size()) out += ", ";
        if (i + 2 == units.size()) out += "and ";
    }
    return out;
}
