/*
 * Runs a hub menu whose buttons each lead to another menu. A tap handler calls open(), which hides
 * the hub, makes the target by class name, runs its set-up method if it has one, and shows it.
 * show() and hide() keep the HUD's dialog stack in step with what is on screen, and a tile tap
 * broadcast from the map hides the hub as well.
 */
#include "game/menus/QVMainMenu.h"

#include "game/core/QVShellEvents.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDStack.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKButton.h"
#include "platform/ClassInfo.h"
#include "scenegraph/QVBroadcaster.h"

namespace {
void describeQVMainMenu(platform::ClassInfo& i) {
    using M = QVMainMenu;
    i.addMethod("didTapItemStoreButton:", platform::bindMethod(&M::didTapItemStoreButton));
    i.addMethod("didTapBattleReportsButton:", platform::bindMethod(&M::didTapBattleReportsButton));
    i.addMethod("didTapInventoryButton:", platform::bindMethod(&M::didTapInventoryButton));
    i.addMethod("didTapProfileButton:", platform::bindMethod(&M::didTapProfileButton));
    i.addMethod("didTapYourRankButton:", platform::bindMethod(&M::didTapYourRankButton));
    i.addMethod("didTapCommandersButton:", platform::bindMethod(&M::didTapCommandersButton));
    i.addMethod("didTapAllianceButton:", platform::bindMethod(&M::didTapAllianceButton));
}
}  // namespace

PLATFORM_CLASS_IMPL(QVMainMenuCommon, XKDialog)
PLATFORM_CLASS_IMPL_WITH(QVMainMenu, QVMainMenuCommon, describeQVMainMenu)

void QVMainMenuCommon::show() {
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), false, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVMainMenuCommon::hide() {
    auto self = sharedAs<XKDialog>();  // the stack may hold the last reference
    QVHUDStack::sharedInstance()->removeDialog(self);
    XKDialog::hide();
}

std::shared_ptr<XKDialog> QVMainMenuCommon::debugCloneDialog() const {
    // Goes through the runtime class info, so a derived menu is copied as its own class rather
    // than as QVMainMenuCommon.
    return std::dynamic_pointer_cast<XKDialog>(classInfo().create());
}

void QVMainMenu::viewDidLoad() {
    QVMainMenuCommon::viewDidLoad();
    // Looks at direct subviews alone, and a button that already has a target keeps it.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(sharedAs<QVMainMenu>());
    QVBroadcaster::sharedInstance().addEventListener(&QVMainMenu::onTileTapped, sharedAs<QVMainMenu>(), QVMsgTileTappedEvent::kType);
}

void QVMainMenu::onTileTapped(QVEvent&) { hide(); }

void QVMainMenu::open(const std::string& className, const char* initMethod) {
    // Holds the menu until open() returns, because hide() takes it off the stack.
    auto self = sharedAs<QVMainMenu>();
    hide();
    auto menu = qvMakeMenuNamed(className);
    // The hub is already hidden here, so a name that makes no menu leaves neither of them open.
    if (!menu) return;
    // A menu that lacks the set-up method is still shown, just without it.
    if (initMethod && menu->classInfo().findMethod(initMethod)) platform::callMethod(*menu, initMethod, {});
    menu->show();
}

void QVMainMenu::didTapItemStoreButton() { open("QVItemStoreMenu"); }
void QVMainMenu::didTapBattleReportsButton() { open("QVReportsMenu"); }
void QVMainMenu::didTapInventoryButton() { open("QVInventoryMenu"); }
void QVMainMenu::didTapProfileButton() { open("QVProfileMenu"); }
void QVMainMenu::didTapYourRankButton() { open("QVLeaderboardMenu"); }
void QVMainMenu::didTapCommandersButton() { open("QVCommandersInventoryMenu", "initWithAllCommanders"); }

void QVMainMenu::didTapAllianceButton() {
    // Decided at the moment of the tap: joining or leaving meanwhile changes the menu.
    auto player = QVPlayerCommon::localPlayerCommon();
    // With no local player the choice falls to the intro menu, as for a player without a guild.
    open(player && player->hasGuild() ? "QVGuildMenu" : "QVGuildIntroMenu");
}
