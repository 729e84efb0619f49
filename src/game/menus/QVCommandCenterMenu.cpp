/*
 * Runs the dialog for the building on a map tile, showing its name, level and the town's morale,
 * with a warning while the base is being captured. initWithTile takes the town and building from
 * the tile and subscribes the menu to both; viewDidLoad then wires the controls and draws them.
 * Later model changes lead back to the same update method, and deletion of either model closes the
 * menu. Most buttons fill a QVMapMenuRequest naming the next menu's class and initializer and pass
 * it to QVMapMenuOpener, while upgrade and speed-up are opened directly. qvRegisterTownMenus must
 * have run before this menu can be opened by name.
 */
#include "game/menus/QVCommandCenterMenu.h"

#include <cmath>
#include <mutex>

#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVAddMoraleMenu.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/menus/QVCaptureMenus.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVOutpostMenus.h"
#include "game/menus/QVReservesMenus.h"
#include "game/menus/QVTeleportMenus.h"
#include "game/model/QVBuilding.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"

namespace {

using platform::Value;

void describeCommandCenter(platform::ClassInfo& i) {
    using M = QVCommandCenterMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, moraleLabel);
    XK_PROPERTY(i, M, addMoraleButton);
    XK_PROPERTY(i, M, upgradeOrSpeedupButton);
    XK_PROPERTY(i, M, reinforceButton);
    XK_PROPERTY(i, M, captureExtensionPanel);
    // The table pairs action names with member functions of one signature. The close action is
    // listed with and without the trailing colon, so either spelling reaches the same handler.
    for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, void (M::*)()>>{
             {"didTapCloseButton:", &M::didTapCloseButton},
             {"didTapCloseButton", &M::didTapCloseButton},
             {"didTapCommandersButton:", &M::didTapCommandersButton},
             {"didTapReinforceButton:", &M::didTapReinforceButton},
             {"didTapViewArmiesButton:", &M::didTapViewArmiesButton},
             {"didTapUpgradeOrSpeedupButton:", &M::didTapUpgradeOrSpeedupButton},
             {"didTapAddMoraleButton:", &M::didTapAddMoraleButton}})
        i.addMethod(name, platform::bindMethod(fn));
    // Kept out of the table because this handler takes the tapped button, which has to be
    // extracted from the call's arguments. An object of another class is ignored.
    i.addMethod("didTapCaptureDetailsButton:", [](platform::Object& self, const std::vector<Value>& a) {
        if (auto* m = dynamic_cast<M*>(&self)) m->didTapCaptureDetailsButton(qvTappedButton(a));
        return Value();
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        auto clone = static_cast<M&>(self).debugCloneDialog();
        // A missing clone becomes an empty Value rather than a Value holding a null object.
        return clone ? Value(std::static_pointer_cast<platform::Object>(clone)) : Value();
    });
}

// A menu of the town asked of the opener by name, with this menu as the one to go back to.
void openTownMenu(const char* cls, const char* initializer, const std::shared_ptr<QVTown>& town, const std::shared_ptr<XKDialog>& back) {
    // The class and initializer travel as plain strings, so a misspelt one is not caught by the
    // compiler. back may be null, as it is for the capture details.
    QVMapMenuRequest r;
    r.menuClass = cls;
    r.initializer = initializer;
    r.town = town;
    r.backDialog = back;
    QVMapMenuOpener::open(r);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVCommandCenterMenu, QVContextDialog, describeCommandCenter)

std::shared_ptr<QVCommandCenterMenu> QVCommandCenterMenu::initWithTile(const std::shared_ptr<QVTile>& tile) {
    // A null tile still gives a menu, but one without town or building: its update returns early,
    // and the reinforce and upgrade taps do nothing.
    auto menu = create();
    menu->tile_ = tile;
    if (!tile) return menu;
    // Both delegate lists hold the menu weakly.
    if ((menu->town_ = tile->town())) menu->town_->addDelegate(menu);
    // The assignment is also the test: a tile without a building leaves building_ null and nothing
    // is subscribed.
    if ((menu->building_ = tile->building())) menu->building_->addDelegate(menu);
    return menu;
}

void QVCommandCenterMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    // Only buttons without a superview are put in the grid, so one that a layout has already
    // placed keeps its position.
    if (buttonGrid)
        for (const auto& b : {reinforceButton, upgradeOrSpeedupButton})
            if (b && !b->superview()) buttonGrid->addButton(b);
    // The explicit conversions give the differently typed controls one common element type, which
    // the braced list needs.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(buttonGrid), std::shared_ptr<platform::ui::View>(nameLabel),
          std::shared_ptr<platform::ui::View>(levelLabel), std::shared_ptr<platform::ui::View>(moraleLabel),
          std::shared_ptr<platform::ui::View>(addMoraleButton), std::shared_ptr<platform::ui::View>(reinforceButton),
          std::shared_ptr<platform::ui::View>(upgradeOrSpeedupButton), std::shared_ptr<platform::ui::View>(captureExtensionPanel)})
        qvAdoptOutlet(*this, v);
    if (buttonGrid) buttonGrid->setTarget(sharedAs<QVCommandCenterMenu>());
    if (captureExtensionPanel) {
        captureExtensionPanel->setDelegate(std::dynamic_pointer_cast<QVCaptureExtensionPanelDelegate>(sharedAs<QVCommandCenterMenu>()));
        captureExtensionPanel->assemble();
    }
    // Drawn here even if no change is ever reported, since the update method skips calls made
    // before the view was loaded.
    updateCommandCenterMenuView();
}

void QVCommandCenterMenu::updateCommandCenterMenuView() {
    // The menu subscribes in initWithTile, so change notices can arrive before the view exists;
    // they are dropped here and viewDidLoad draws the current state later.
    if (!isViewLoaded() || !building_) return;
    if (nameLabel) nameLabel->setTitle(building_->name());
    if (levelLabel) {
        levelLabel->setTitleParameter1(Value(building_->upgradeRank()));
        if (nameLabel) {
            XKGraphicLocation at = levelLabel->location();
            // Places the level 5 units after the end of the name: a name at 20 that is 120 wide
            // puts it at 20 + 120 + 5 = 145. The width is that of the title set above, so the name
            // must be set first. The vertical offset is kept.
            at.offset.horizontal = nameLabel->location().offset.horizontal + static_cast<float>(nameLabel->getTitleSize().width) + 5;
            levelLabel->setLocation(at);
        }
    }
    // Rounding down avoids showing morale that has not been reached: 74.9 appears as 74. The
    // saturating conversion holds values beyond the 32-bit range at its edge, where a plain cast
    // would be undefined.
    if (moraleLabel && town_)
        moraleLabel->setTitleParameter1(Value(platform::saturatingInt32(std::floor(town_->morale()))),
                                        Value(platform::saturatingInt32(std::floor(town_->maxMoraleAmount()))));
    // Once shown the warning stays until the menu is opened again.
    if (captureExtensionPanel && town_ && town_->isActivePlayerTownOccupied()) {
        captureExtensionPanel->setHidden(false);
        captureExtensionPanel->setText(kit::translateString("YOUR BASE IS BEING CAPTURED!"));
    }
    // Uses the same test as the tap handler, so the title matches what a tap does as of the last
    // redraw. The handler asks the building again instead of relying on the title.
    if (upgradeOrSpeedupButton) upgradeOrSpeedupButton->setTitle(kit::translateString(building_->actionInProgress() ? "SPEED UP" : "UPGRADE"));
}

// A change in either model redraws everything, because the view mixes values of both.
void QVCommandCenterMenu::townChanged(const std::shared_ptr<QVTown>&) { updateCommandCenterMenuView(); }
void QVCommandCenterMenu::buildingChanged(const std::shared_ptr<QVBuilding>&) { updateCommandCenterMenuView(); }
// With the town or the building gone there is nothing left to show, so both deletions end the menu
// exactly as the close button does.
void QVCommandCenterMenu::townDeleted(const std::shared_ptr<QVTown>&) { hideAndDeselectTile(true, false); }
void QVCommandCenterMenu::buildingDeleted(const std::shared_ptr<QVBuilding>&) { hideAndDeselectTile(true, false); }
void QVCommandCenterMenu::didTapCloseButton() { hideAndDeselectTile(true, false); }

void QVCommandCenterMenu::didTapCommandersButton() {
    // The town itself is passed as the commander container.
    openTownMenu("QVCommandersInventoryMenu", "initWithCommanderContainer:", town_, sharedAs<XKDialog>());
}

void QVCommandCenterMenu::didTapReinforceButton() {
    // The tile is needed for the attack parameters and the building for choosing their type, so
    // without either one nothing opens. A missing town does not stop the request.
    if (!tile_ || !building_) return;
    // Troops sent to the active player's own building are a move; for a building of someone else
    // the same button sends reinforcements.
    const auto type = building_->isActivePlayer() ? QVAttackType::Move : QVAttackType::Reinforce;
    QVMapMenuRequest r;
    r.menuClass = "QVTownSelectMenu";
    r.initializer = "initWithAttackParameters:backDialog:";
    r.tile = tile_;
    r.town = town_;
    r.building = building_;
    // The parameters carry the move or reinforce choice to the town selection, along with the tile
    // as target.
    r.attackParameters = QVKRVAttackParameters::initWithTile(tile_, type);
    r.backDialog = sharedAs<XKDialog>();
    QVMapMenuOpener::open(r);
}

void QVCommandCenterMenu::didTapViewArmiesButton() { openTownMenu("QVReservesMenu", "initWithTown:", town_, sharedAs<XKDialog>()); }

void QVCommandCenterMenu::didTapAddMoraleButton() { openTownMenu("QVAddMoraleMenu", "initWithTown:", town_, sharedAs<XKDialog>()); }

void QVCommandCenterMenu::didTapUpgradeOrSpeedupButton() {
    // Three outcomes follow: an idle building opens the upgrade menu, a busy one with a speed-up
    // action opens the speed-up menu, and a busy one whose action is 0 shows an error.
    if (!building_) return;
    if (!building_->actionInProgress()) {
        QVUpgradeBuildingMenu::createWithBuilding<QVUpgradeBuildingMenu>(building_)->show();
        return;
    }
    // Read only once work is known to be in progress; 0 means the building has no speed-up to
    // offer.
    const std::int32_t action = building_->speedupAction();
    if (action == 0)
        QVErrorPopup::createWithErrorString("BUILDING_NO_SPEEDUP_TYPE")->show();
    else
        qvOpenBuildingSpeedUpMenu(building_, action);
}

void QVCommandCenterMenu::didTapCaptureDetailsButton(const std::shared_ptr<QVButton>&) {
    const auto self = sharedAs<QVCommandCenterMenu>();  // the hide may release the menu
    // No back dialog is given, because this menu closes itself right after and could not be
    // returned to.
    openTownMenu("QVCaptureInProgressMenu", "initWithTown:", town_, nullptr);
    hideAndDeselectTile(true, false);
}

// May be called more than once: the class is registered a single time under the once flag, whereas
// the calls after it and the opener registration are repeated on each call.
void qvRegisterTownMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVCommandCenterMenu::staticClassInfo()}) r.registerClass(*info);
    });
    // These stay outside the once block, so whatever they register is given again on a repeated
    // call.
    qvRegisterCommanderMenus();
    qvRegisterReservesMenus();
    qvRegisterAddMoraleMenu();
    qvRegisterOutpostMenus();
    qvRegisterArmyInfoMenus();
    qvRegisterCaptureMenus();
    qvRegisterTeleportMenus();
    // The opener's makers are forgotten by a reset, so they are given again each time.
    QVMapMenuOpener::registerMenu("QVCommandCenterMenu", [](const QVMapMenuRequest& req) { QVCommandCenterMenu::initWithTile(req.tile)->show(); });
}
