/*
 * Runs the tabbed reports dialog: a tab number is resolved to a controller class name, the
 * controller is made by that name, and its view goes into the wrapper view. The tab asked for at
 * creation is only stored, and viewDidLoad opens it once the controls are in place. One weak
 * reference shared by the functions here names the open menu: making a menu sets it, and hiding
 * that same menu clears it. Showing and hiding go through the shared HUD stack as well as the base
 * dialog, and a broadcast event can also close the menu. The registration at the end makes the
 * classes available by name.
 */
#include "game/reports/QVReportsMenu.h"

#include <mutex>

#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReportList.h"
#include "game/reports/QVReportsBattleHistory.h"
#include "game/reports/QVReportsTab.h"
#include "game/ui/QVButton.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKKitViews.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "scenegraph/QVBroadcaster.h"

namespace {

using platform::Value;

constexpr const char* kCloseReportsMenus = "CLOSE_REPORTS_MENUS";

// Holds the reference weakly, so being known as the open menu does not keep a dialog alive;
// callers have to lock it and allow for null.
std::weak_ptr<QVReportsMenu>& openMenu() {
    static std::weak_ptr<QVReportsMenu> menu;
    return menu;
}

void describeQVReportsMenu(platform::ClassInfo& i) {
    using M = QVReportsMenu;
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, deployedButton);
    XK_PROPERTY(i, M, incomingButton);
    XK_PROPERTY(i, M, yourBattlesButton);
    XK_PROPERTY(i, M, alliedBattlesButton);
    i.addMethod("didTapYourBattlesButton:", platform::bindMethod(&M::didTapYourBattlesButton));
    i.addMethod("didTapDeployedButton:", platform::bindMethod(&M::didTapDeployedButton));
    i.addMethod("didTapIncomingButton:", platform::bindMethod(&M::didTapIncomingButton));
    i.addMethod("didTapAlliedBattlesButton:", platform::bindMethod(&M::didTapAlliedBattlesButton));
    i.addMethod("selectTab:", [](platform::Object& self, const std::vector<Value>& args) {
        // An absent argument becomes -1, which has no class name, so selectTab logs it and leaves
        // the current tab alone.
        if (auto* m = dynamic_cast<M*>(&self)) m->selectTab(static_cast<std::int32_t>(args.empty() ? -1 : args[0].intValue(-1)));
        return Value();
    });
    // Openers that make the menu by class name pick the tab with this.
    i.addMethod("initWithTab:", [](platform::Object& self, const std::vector<Value>& args) {
        auto* m = dynamic_cast<M*>(&self);
        if (!m) return Value();
        // Here an absent argument means tab 0, the player's own battles, since an opener needs
        // some tab to start on.
        m->selectTabOnLoad(static_cast<std::int32_t>(args.empty() ? 0 : args[0].intValue(0)));
        return Value(m->shared_from_this());
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVReportsMenu, XKDialog, describeQVReportsMenu)

std::shared_ptr<QVReportsMenu> QVReportsMenu::initWithTab(std::int32_t tab) {
    auto menu = std::make_shared<QVReportsMenu>();
    menu->initialTab_ = tab;
    // The newest menu takes over the reference as soon as it is made, before it is shown.
    openMenu() = menu;
    QVBroadcaster::sharedInstance().addEventListener(&QVReportsMenu::onCloseReportsMenus, menu, kCloseReportsMenus);
    return menu;
}

std::shared_ptr<QVReportsMenu> QVReportsMenu::sharedInstance() { return openMenu().lock(); }

void QVReportsMenu::selectTabOnLoad(std::int32_t tab) {
    initialTab_ = tab;
    // Nothing is selected yet: viewDidLoad reads initialTab_ later, so this has to be called
    // before the view loads.
    openMenu() = std::static_pointer_cast<QVReportsMenu>(shared_from_this());
}

void QVReportsMenu::show() {
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVReportsMenu::hide() {
    auto self = sharedAs<QVReportsMenu>();  // the stack may hold the last reference
    QVHUDStack::sharedInstance()->removeDialog(self);
    XKDialog::hide();
    // Compared first because a newer menu may have taken the reference: if B was made while A was
    // up, hiding A leaves B known as the open one.
    if (openMenu().lock() == self) openMenu().reset();
}

std::shared_ptr<XKDialog> QVReportsMenu::debugCloneDialog() const { return initWithTab(initialTab_); }

void QVReportsMenu::onCloseReportsMenus(QVEvent&) { hide(); }

void QVReportsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVReportsMenu>();
    if (auto store = QVBattleReportList::sharedInstance()) store->readAllReports();
    // The allied battles button is left out because it depends on a game property; it is added at
    // the end only when that is on.
    qvAdoptControls(*view(), self, {wrapperView, buttonBar, yourBattlesButton, deployedButton, incomingButton});
    if (buttonBar) {
        // The bar's own buttons come first; the configured tab buttons fill an empty bar in tab order.
        if (buttonBar->buttons().empty())
            for (const auto& b : {yourBattlesButton, deployedButton, incomingButton})
                if (b) buttonBar->addButton(b);
        // The tab number doubles as the button index, so the fill order above has to match the Tab
        // values: 0 battles, 1 deployed, 2 incoming.
        buttonBar->setSelectedIndex(initialTab_);
    }
    selectTab(initialTab_);
    if (QVSharedGameProperties::current()->enableGuildBattleReports && alliedBattlesButton) {
        // A target that the configuration has already set is kept.
        if (!alliedBattlesButton->target()) alliedBattlesButton->setTarget(self);
        if (buttonBar) buttonBar->addButton(alliedBattlesButton);
        else view()->addSubview(alliedBattlesButton);
    }
}

const char* QVReportsMenu::tabClassName(std::int32_t tab) {
    switch (tab) {
    case kYourBattlesTab: return "QVReportsPlayerBattleHistoryTab";
    case kDeployedTab: return "QVReportsDeployedTab";
    case kIncomingTab: return "QVReportsIncomingArmiesTab";
    case kAlliedBattlesTab: return "QVReportsAlliedBattleHistoryTab";
    default: return nullptr;
    }
}

void QVReportsMenu::selectTab(std::int32_t tab) {
    const char* className = tabClassName(tab);
    // Leaving before any view is touched keeps the current tab; 4, for example, has no class name.
    if (!className) {
        platform::logInfo("Reports tab %d ignored", tab);
        return;
    }
    auto controller = std::dynamic_pointer_cast<XKViewController>(qvMakeObjectNamed(className));
    if (wrapperView) {
        // The old view goes even when the new controller could not be made, so a failed tab does
        // not leave the previous one on screen.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (controller) wrapperView->setWrappedView(controller->view());
    }
    selectedTab_ = controller;
    platform::logInfo("Reports tab %d %s", tab, className);
}

void qvRegisterReportsMenuClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVReportsMenu::staticClassInfo(), &QVReportsTab::staticClassInfo(), &QVReportsPlayerBattleHistoryTab::staticClassInfo(),
              &QVReportsAlliedBattleHistoryTab::staticClassInfo(), &QVReportsBattleHistoryCellBase::staticClassInfo(),
              &QVReportsPlayerBattleHistoryCell::staticClassInfo(), &QVReportsAlliedBattleHistoryCell::staticClassInfo(),
              &QVReportsBattleHistoryLootSlot::staticClassInfo()})
            r.registerClass(*info);
    });
    // The map menus' makers are forgotten by their reset, so this one is given again each time.
    QVMapMenuOpener::registerMenu("QVReportsMenu", [](const QVMapMenuRequest& request) {
        // The request's first value is the tab number; a request without values opens tab 0.
        const std::int32_t tab = request.values.empty() ? 0 : static_cast<std::int32_t>(request.values[0].intValue(0));
        QVReportsMenu::initWithTab(tab)->show();
    });
}
