/*
 * Shows and hides dialogs through one shared manager that owns the list of active ones. A show
 * runs from the dialog to the manager, which lists it and puts its view into the parent view, over
 * a shared backing view if an active dialog wants a dark background. A hide runs as an implicit
 * operation that ends in hideNow, where the manager takes the dialog off the list and the screen.
 * Dialogs shown before there is a parent view wait in the list until setParentView, and suppressed
 * ones stay listed but unseen until unsuppressAllDialogs.
 */
#include "kit/ui/XKDialog.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "kit/XKDeviceUIAdjustment.h"
#include "kit/XKLog.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

using platform::ui::View;

namespace {
void describeXKDialog(platform::ClassInfo& i) {
    using D = XKDialog;
    i.addProperty(xk::makeProperty<D, std::shared_ptr<XKButton>>(
        "closeButton", [](const D& d) { return d.closeButton(); }, [](D& d, std::shared_ptr<XKButton> b) { d.setCloseButton(b); }));
    // The const_cast is needed because image() isn't a const method.
    i.addProperty(xk::makeProperty<D, std::shared_ptr<XKImage>>(
        "image", [](const D& d) { return const_cast<D&>(d).image(); }, [](D& d, std::shared_ptr<XKImage> im) { d.setImage(im); }));
    i.addProperty(xk::makeProperty<D, bool>("shouldRunImplicitActions", [](const D& d) { return d.shouldRunImplicitActions(); },
                                            [](D& d, bool on) { d.setShouldRunImplicitActions(on); }));
    i.addProperty(xk::makeProperty<D, std::shared_ptr<XKLabel>>(
        "titleLabel", [](const D& d) { return d.titleLabel(); }, [](D& d, std::shared_ptr<XKLabel> l) { d.setTitleLabel(l); }));
    i.addProperty(xk::makeProperty<D, std::shared_ptr<XKImageView>>(
        "titlePlate", [](const D& d) { return d.titlePlate(); }, [](D& d, std::shared_ptr<XKImageView> p) { d.setTitlePlate(p); }));
    i.addProperty(xk::makeProperty<D, std::string>(
        "title", [](const D& d) { return d.title(); }, [](D& d, std::string t) { d.setTitle(t); }));
    // The key can be set but not read back: the getter gives an empty string.
    i.addProperty(xk::makeProperty<D, std::string>(
        "localizableTitle", [](const D&) { return std::string(); }, [](D& d, std::string k) { d.setLocalizableTitle(k); }));
    i.addMethod("show", platform::bindMethod(&D::show));
    i.addMethod("hide", platform::bindMethod(&D::hide));
    // Registered with and without the colon, so a button can name the action either way.
    i.addMethod("didTapCloseButton:", platform::bindMethod(&D::didTapCloseButton));
    i.addMethod("didTapCloseButton", platform::bindMethod(&D::didTapCloseButton));
}
void describeMenuDialog(platform::ClassInfo& i) { XK_PROPERTY(i, XKMenuDialog, buttonGrid); }

void info(const std::string& line) { XKLog::sharedLog().log("{}", 4, false, std::nullopt, line); }
}  // namespace

PLATFORM_CLASS_IMPL(XKDialogView, XKImageView)
PLATFORM_CLASS_IMPL_WITH(XKDialog, XKViewController, describeXKDialog)
PLATFORM_CLASS_IMPL_WITH(XKMenuDialog, XKDialog, describeMenuDialog)
PLATFORM_CLASS_IMPL(XKDialogManager, platform::ui::ViewController)

// --- the dialog view -----------------------------------------------------------------------------

XKDialogView::XKDialogView(const Rect& frame) {
    setOpaque(false);
    setBackgroundColor({0, 0, 0, 0});
    setAutoresizingMask(platform::ui::kAutoresizingNone);
    Rect f = frame;
    // The default size applies only when neither dimension is positive. A frame of 0 by 50 is kept
    // as given.
    if (f.width <= 0 && f.height <= 0) f = XKDeviceUIAdjustment::isIPad() ? Rect{0, 0, 400, 300} : Rect{0, 0, 300, 200};
    setFrameDirect(f);
    setLocation(xkGraphicLocationNamed("center"));
}

void XKDialogView::showDialog() {
    // The view does nothing without its dialog, which loadView connects through setDialog.
    if (auto d = dialog()) d->show();
}
void XKDialogView::hideDialog() {
    if (auto d = dialog()) d->hide();
}

void XKDialogView::touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) {
    // The dialog gets the touch first. If it returns true the touch is used up and the image view
    // doesn't see it.
    if (auto d = dialog(); d && d->touchesEnded(touches, event)) return;
    XKImageView::touchesEnded(touches, event);
}

void XKDialogView::setConfiguration(const XKConfigurationPtr& configuration) {
    XKImageView::setConfiguration(configuration);
    setNeedsLayout();
}

void XKDialogView::adjustLayoutForWidthRatio(float widthRatio, float heightRatio) {
    // Scales on top of the present transform instead of replacing it, so repeated calls multiply:
    // 2 and then 1.5 give 3.
    setTransform(transform().scaled(widthRatio, heightRatio));
}

// --- the dialog ----------------------------------------------------------------------------------

void XKDialog::loadView() {
    XKViewController::loadView();
    if (auto v = dialogView()) v->setDialog(sharedAs<XKDialog>());
}

void XKDialog::viewDidLoad() {
    XKViewController::viewDidLoad();
    viewWillScale();
    // The scaling hooks must enclose this call, so that viewWillScale sees the layout before the
    // adjustment and viewDidScale sees it after.
    if (auto v = view()) XKDeviceUIAdjustment::adjustConfiguredLayoutForDevice(*v);
    viewDidScale();
    // Done last, so that views added while loading don't cover the button. It is raised within its
    // own parent, which needn't be the dialog's view.
    if (closeButton_)
        if (auto parent = closeButton_->superview()) parent->bringSubviewToFront(closeButton_);
}

// Resident memory in bytes, or 0 when it can't be read. The file counts in pages and the second
// number is the resident set, so 2500 pages of 4096 bytes give 10240000.
unsigned long XKDialog::reportMemoryUsage() {
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) {
        info(std::string("XKDialog: Error with task_info(): ") + std::strerror(errno));
        return 0;
    }
    unsigned long size = 0, resident = 0;
    const int read = std::fscanf(f, "%lu %lu", &size, &resident);
    std::fclose(f);
    if (read != 2) {
        info("XKDialog: Error with task_info(): unreadable /proc/self/statm");
        return 0;
    }
    return resident * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
}

// Tells the view before and after the manager puts the dialog up. With a null other the dialog is
// shown normally, and only then can its didShowAnimation action run.
void XKDialog::showBehind(const std::shared_ptr<XKDialog>& other) {
    auto self = sharedAs<XKDialog>();
    auto v = dialogView();
    if (v) v->dialogWillShow(*this);
    // Set before the manager runs, so the dialog counts as open even when it is only waiting for a
    // parent view or held back by suppression.
    open_ = true;
    info("Showing dialog: " + className() + ", memory usage: " + std::to_string(reportMemoryUsage()));
    XKDialogManager::sharedDialogManager()->showDialog(self, other);
    // The action found must be an XKImplicitAction, since the cast to a reference throws
    // std::bad_cast for another type.
    if (!other && runImplicitActions_)
        if (auto action = implicitActionForName("didShowAnimation"))
            dynamic_cast<XKImplicitAction&>(*action).performActionWithTarget(self);
    if (v) v->dialogDidShow(*this);
}

// The flag applies during show() and then returns to its earlier value.
void XKDialog::showWithAnimation(bool animated) {
    const bool saved = runImplicitActions_;
    runImplicitActions_ = animated;
    show();
    runImplicitActions_ = saved;
}

void XKDialog::hide() {
    auto self = sharedAs<XKDialog>();
    // Captures a weak pointer, so a pending operation doesn't keep the dialog alive. If the dialog
    // is gone by the time it runs, nothing happens.
    performImplicitOperation("hide", [weak = std::weak_ptr<XKDialog>(self)] {
        if (auto d = weak.lock()) d->hideNow();
    });
}

void XKDialog::hideNow() {
    auto self = sharedAs<XKDialog>();  // alive through its own hide
    auto manager = XKDialogManager::sharedDialogManager();
    manager->hideDialog(self);
    // A hook that showed it again keeps it open.
    const auto& active = manager->activeDialogs();
    // Asks the list instead of simply clearing the flag, because dialogWillHide or dialogDidHide
    // code may have shown the dialog again during hideDialog.
    open_ = std::find(active.begin(), active.end(), self) != active.end();
    if (auto v = dialogView()) v->dialogDidHide(*this);
    info("Hid overlay: " + className());
}

// The flag keeps the new value after the call, unlike in showWithAnimation.
void XKDialog::hideWithAnimation(bool animated) {
    runImplicitActions_ = animated;
    hide();
}

void XKDialog::didTapCloseButton() { hide(); }

// The old button leaves its parent first, even when the same one is set again, and null just
// removes it. The new button's target becomes this dialog, so its action names are looked up here.
void XKDialog::setCloseButton(const std::shared_ptr<XKButton>& button) {
    if (closeButton_) closeButton_->removeFromSuperview();
    closeButton_ = button;
    if (!button) return;
    if (auto v = view()) v->addSubview(button);
    button->setTarget(sharedAs<XKDialog>());
}

std::string XKDialog::title() const { return titleLabel_ ? titleLabel_->title() : std::string(); }

void XKDialog::setTitle(const std::string& title) {
    // A missing label is created on demand, so a title can be set without configuring a label
    // first.
    if (!titleLabel_) setTitleLabel(XKLabel::create());
    titleLabel_->setTitle(title);
}

void XKDialog::setLocalizableTitle(const std::string& key) {
    // Has no effect without a title label, so the label must be set before the key.
    if (titleLabel_) titleLabel_->setLocalizableTitle(key);
}

void XKDialog::setTitleLabel(const std::shared_ptr<XKLabel>& label) {
    // Setting the same label again skips the removal, so it isn't taken out of its parent in
    // between.
    if (titleLabel_ && titleLabel_ != label) titleLabel_->removeFromSuperview();
    titleLabel_ = label;
    if (label)
        if (auto v = view()) v->addSubview(label);
}

void XKDialog::setTitlePlate(const std::shared_ptr<XKImageView>& plate) {
    if (titlePlate_ && titlePlate_ != plate) titlePlate_->removeFromSuperview();
    titlePlate_ = plate;
    auto v = view();
    if (!plate || !v) return;
    // The plate belongs behind the title. If the label is already in the view the plate goes
    // beneath it; if the label comes later, setTitleLabel adds it on top.
    if (titleLabel_ && titleLabel_->superview() == v) v->insertSubviewBelow(plate, titleLabel_.get());
    else v->addSubview(plate);
}

std::shared_ptr<XKImage> XKDialog::image() {
    auto v = dialogView();
    return v ? v->image() : nullptr;
}
void XKDialog::setImage(const std::shared_ptr<XKImage>& image) {
    if (auto v = dialogView()) v->setImage(image);
}

std::shared_ptr<View> XKDialog::sharedBackingView() const { return XKDialogManager::sharedDialogManager()->backingView(); }

// --- the manager ---------------------------------------------------------------------------------

std::shared_ptr<XKDialogManager> XKDialogManager::sharedDialogManager() {
    // Made once, on the first call, and registered with the command center as its dialog source at
    // the same moment. Later calls return the same manager.
    static const auto manager = [] {
        auto m = std::make_shared<XKDialogManager>();
        XKCommandCenter::setDialogSource(m);
        return m;
    }();
    return manager;
}

void XKDialogManager::loadView() {
    auto backing = XKModalView::create();
    const CGRect r = XKDeviceUIAdjustment::deviceAdjustedRect(CGRect{{0, 0}, {480, 320}});
    // Only a starting frame: addToParent sets the backing to the parent's bounds each time it puts
    // a dialog up.
    backing->setFrameDirect({r.origin.x, r.origin.y, r.size.width, r.size.height});
    backing->setAutoresizingMask(platform::ui::kFlexibleWidth | platform::ui::kFlexibleHeight);
    setView(backing);
}

std::shared_ptr<XKModalView> XKDialogManager::backingView() { return std::dynamic_pointer_cast<XKModalView>(view()); }

bool XKDialogManager::isActive(const std::shared_ptr<XKDialog>& d) const {
    return d && std::find(active_.begin(), active_.end(), d) != active_.end();
}

// Suppression goes by exact class name, so suppressing a class doesn't cover its subclasses.
bool XKDialogManager::isSuppressed(const XKDialog& d) const { return suppressAll_ || suppressed_.count(d.className()); }

bool XKDialogManager::anyWantsDarkBackground() const {
    return std::any_of(active_.begin(), active_.end(), [](const auto& d) { return d->wantsDarkBackground(); });
}

void XKDialogManager::setParentView(const std::shared_ptr<View>& view) {
    parentView_ = view;
    if (!view) return;
    // The loop runs over a copy, since adding a dialog calls its own code, which could change
    // active_. A null parent returns earlier and leaves the list alone.
    const auto dialogs = active_;
    for (const auto& d : dialogs) addToParent(d, nullptr);
}

// Records the dialog before looking at the parent view or suppression, so one that can't appear
// yet is still found later by setParentView or unsuppressAllDialogs.
void XKDialogManager::showDialog(const std::shared_ptr<XKDialog>& dialog, const std::shared_ptr<XKDialog>& behind) {
    if (!dialog) return;
    const bool behindActive = behind && behind != dialog && isActive(behind);
    if (behindActive) {
        // Taken out first so that a dialog already listed isn't entered twice. The search for
        // behind must follow, as erasing invalidates iterators: with [A, C, B], showing C behind A
        // gives [C, A, B].
        std::erase(active_, dialog);
        active_.insert(std::find(active_.begin(), active_.end(), behind), dialog);
    } else if (!isActive(dialog)) {
        active_.push_back(dialog);
    }
    if (!parentView()) return;  // waits in the list for the parent view
    if (isSuppressed(*dialog)) {
        platform::logInfo("Suppressed Dialog: %s", dialog->name().c_str());
        return;
    }
    addToParent(dialog, behindActive ? behind : nullptr);
}

void XKDialogManager::addToParent(const std::shared_ptr<XKDialog>& dialog, const std::shared_ptr<XKDialog>& behind) {
    auto parent = parentView();
    if (!parent) return;
    auto backing = backingView();
    auto dv = dialog->view();
    backing->setFrameDirect(parent->bounds());
    backing->setAlpha(1);
    if (dv) dv->setHidden(false);
    dialog->centerDialogInView(*parent);
    // The backing is taken out and comes back only if some active dialog, not necessarily this
    // one, wants a dark background.
    backing->removeFromSuperview();
    const bool dark = anyWantsDarkBackground();
    if (behind && isActive(behind) && behind->isViewLoaded()) {
        auto bv = behind->view();
        // The backing goes in before the dialog, both directly below the front one, which leaves
        // backing, new dialog, front dialog from back to front. The other order would put the
        // backing over the new dialog.
        if (dark) parent->insertSubviewBelow(backing, bv.get());
        if (dv) parent->insertSubviewBelow(dv, bv.get());
    } else {
        if (dark) parent->addSubview(backing);
        if (dv) parent->addSubview(dv);
    }
}

void XKDialogManager::hideDialog(const std::shared_ptr<XKDialog>& dialog) {
    if (!dialog) return;
    // Erasing drops the list's reference, so this one keeps the dialog alive for the dialogDidHide
    // call at the end.
    auto keep = dialog;
    dialog->dialogWillHide(*dialog);
    if (dialog->isViewLoaded()) dialog->view()->removeFromSuperview();
    std::erase(active_, dialog);
    auto backing = backingView();
    backing->removeFromSuperview();
    auto parent = parentView();
    if (parent) {
        // Finds the backing a new place under the dialogs that remain. Each one on screen that
        // wants it moves it again, so the last in the list decides; if none does, the backing
        // stays out.
        for (const auto& d : std::vector<std::shared_ptr<XKDialog>>(active_)) {
            if (!d->wantsDarkBackground() || !d->isViewLoaded()) continue;
            auto dv = d->view();
            if (dv->superview() == parent) parent->insertSubviewBelow(backing, dv.get());
        }
    }
    dialog->dialogDidHide(*dialog);
}

// Subclasses match too. The search starts at the front of the list, so of several open matches the
// earliest listed is returned; null means none is open.
std::shared_ptr<XKDialog> XKDialogManager::openDialogWithType(const platform::ClassInfo& cls) const {
    for (const auto& d : active_)
        if (d->classInfo().isSubclassOf(cls) && d->isOpen()) return d;
    return nullptr;
}

platform::ObjectPtr XKDialogManager::dialogWithType(const platform::ClassInfo& cls) { return openDialogWithType(cls); }

void XKDialogManager::dismissDialogsOfType(const platform::ClassInfo& cls) {
    // Hiding changes active_, so the loop needs a copy. It runs from the end: with [A, B, C], C is
    // asked to hide first.
    const auto dialogs = active_;
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        if ((*it)->classInfo().isSubclassOf(cls)) (*it)->hide();
}

void XKDialogManager::dismissAllDialogsWithAnimations(bool animated) {
    const auto dialogs = active_;
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) (*it)->hideWithAnimation(animated);
}

void XKDialogManager::unsuppressAllDialogs() {
    if (parentView()) {
        const auto dialogs = active_;
        // The dialogs have to be added before the suppression is cleared below, because
        // isSuppressed is what picks out those held back. Without a parent view they just stay in
        // the list.
        for (const auto& d : dialogs)
            if (isSuppressed(*d)) addToParent(d, nullptr);
    }
    suppressAll_ = false;
    suppressed_.clear();
}

void XKDialogManager::didReceiveMemoryWarning() {
    const auto dialogs = active_;
    // Hides only dialogs that are held back, so they leave the list and won't appear when
    // suppression ends.
    for (const auto& d : dialogs)
        if (isSuppressed(*d)) d->hide();
}

bool XKDialogManager::isDialogClass(const platform::ClassInfo& cls) {
    // Comparing addresses makes sure the class is the very one registered under its name, not
    // another that happens to share it.
    return platform::ClassRegistry::shared().find(cls.name()) == &cls && cls.isSubclassOf(XKDialog::staticClassInfo());
}

std::shared_ptr<XKDialog> XKDialogManager::makeDialogNamed(const std::string& className) {
    const platform::ClassInfo* cls = platform::ClassRegistry::shared().find(className);
    std::shared_ptr<XKDialog> dialog;
    // The class is checked before anything is created. An unknown name, a class that isn't a
    // dialog or one that can't be created gives null and a log line.
    if (cls && isDialogClass(*cls) && cls->canCreate()) dialog = std::dynamic_pointer_cast<XKDialog>(cls->create());
    if (!dialog) platform::logError("Not a registered dialog class: %s", className.c_str());
    return dialog;
}

// Returns the dialog even if it is only waiting to appear, and null when none could be made.
std::shared_ptr<XKDialog> XKDialogManager::showDialogNamed(const std::string& className) {
    auto dialog = makeDialogNamed(className);
    if (dialog) dialog->show();
    return dialog;
}
