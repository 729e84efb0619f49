/*
 * Runs the registration functions of the kit and of the game's screens one after another, in one
 * straight list. Each feature keeps its own function next to its menus, and this list only fixes
 * which of them run and in what order. The kit's classes and the colour names go first, the menus,
 * scenes and popups follow. It has to run before a configuration or a scene switch asks the
 * registry for one of these classes by name.
 */
#include "game/shell/QVScreenClasses.h"

#include "game/commerce/QVBoostItemMenu.h"
#include "game/commerce/QVCrateMenus.h"
#include "game/commerce/QVLimitedTimeItemCell.h"
#include "game/commerce/QVGoldStore.h"
#include "game/commerce/QVItemSalePopup.h"
#include "game/commerce/QVItemStore.h"
#include "game/commerce/QVLimitedItemMenu.h"
#include "game/commerce/QVLockboxMenus.h"
#include "game/devtools/QVDebugMenu.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVHoldoutMenus.h"
#include "game/events/QVInvasionsAttackResultMenu.h"
#include "game/events/QVInvasionsMainMenu.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/events/QVLootEventMenu.h"
#include "game/events/QVWDMenu.h"
#include "game/events/QVWorldDominationScene.h"
#include "game/goals/QVGoalDetailMenu.h"
#include "game/goals/QVGoalShowMe.h"
#include "game/goals/QVGoalsMenu.h"
#include "game/goals/QVRewardPopups.h"
#include "game/hud/QVHUDClasses.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVArmySelectMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVCommandCenterMenu.h"
#include "game/menus/QVHelpMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVPeripheryMenus.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/reports/QVBattleReportDetailsMenu.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/reports/QVReportsMenu.h"
#include "game/reports/QVScoutingReportDetailsMenu.h"
#include "game/shell/QVGameScene.h"
#include "game/shell/QVLoginPopups.h"
#include "game/social/QVBookmarkMenus.h"
#include "game/social/QVFacebookManager.h"
#include "game/social/QVFriendInvite.h"
#include "game/social/QVGuildGifts.h"
#include "game/social/QVGuildMenu.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/tutorial/QVTutorialViewController.h"
#include "game/ui/QVColor.h"
#include "kit/ui/XKView.h"

// There is no guard against a second call here, and no call hands back a result, so a repeat is
// left to each function. A new screen that is made by name needs its registration added to this
// list.
void qvRegisterScreenClasses() {
    xkRegisterUIKitClasses();
    QVColor::registerNames();
    qvRegisterHUDClasses();
    qvRegisterMapContextMenus();
    qvRegisterMenuClasses();
    qvRegisterBuildingMenus();
    qvRegisterSpeedUpMenuClasses();
    qvRegisterArmyMenuClasses();
    qvRegisterUnitMenus();
    qvRegisterTownMenus();
    qvRegisterReportsMenuClasses();
    qvRegisterReportsArmyTabs();
    qvRegisterMenuPopupClasses();
    qvRegisterBattleReportDetailsClasses();
    qvRegisterScoutingReportClasses();
    qvRegisterChatLinks();
    qvRegisterEventMenus();
    qvRegisterPeripheryMenus();
    // Does more than register classes: it also installs the map's opener for QVCreateBookmarkMenu
    // and gives the radar its bookmarks.
    qvRegisterBookmarkMenus();
    qvRegisterTutorialClasses();
    qvRegisterGoalShowMeClasses();
    qvRegisterGuildGiftMenus();
    qvRegisterFacebookClasses();
    qvRegisterFriendInviteMenus();
    qvRegisterCrateMenus();
    qvRegisterGoldStore();
    qvRegisterBoostItemMenu();
    qvRegisterLimitedTimeItemCell();
    qvRegisterGoalsMenus();
    qvRegisterGoalDetailMenu();
    qvRegisterRewardPopups();
    qvRegisterGuildMenus();
    // The war scene and the switch back to the map make their scenes by name.
    qvRegisterWarSceneClasses();
    // The map scene is entered directly with its class info, where the other entries go through a
    // function of their feature.
    platform::ClassRegistry::shared().registerClass(QVGameScene::staticClassInfo());
    qvRegisterEventDialogs();
    qvRegisterItemStore();
    qvRegisterDebugMenus();
    qvRegisterItemSalePopup();
    qvRegisterLimitedItemMenus();
    qvRegisterLeaderboardMenu();
    qvRegisterHoldoutMenus();
    qvRegisterWarMenu();
    qvRegisterInvasionsMenus();
    qvRegisterLootEventMenu();
    qvRegisterLockboxMenus();
    qvRegisterHelpMenu();
}
