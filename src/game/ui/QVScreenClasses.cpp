/*
 * Gathers the start-up registrations in one call: the kit's view classes first, then the colour
 * names, then the game's own UI, map, menu and report classes. It holds no state and simply runs
 * them in that order.
 */
#include "game/ui/QVScreenClasses.h"

#include "game/battle/reports/QVBattleReportDetailsMenu.h"
#include "game/battle/reports/QVReportsArmyRows.h"
#include "game/battle/reports/QVReportsMenu.h"
#include "game/battle/reports/QVScoutingReportDetailsMenu.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVLoginPopups.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameUI.h"
#include "kit/ui/XKView.h"

void qvRegisterScreenClasses() {
    xkRegisterUIKitClasses();
    QVColor::registerNames();
    qvRegisterGameUIClasses();
    qvRegisterMapContextMenus();
    qvRegisterMenuClasses();
    qvRegisterReportsMenuClasses();
    qvRegisterReportsArmyTabs();
    qvRegisterMenuPopupClasses();
    qvRegisterBattleReportDetailsClasses();
    qvRegisterScoutingReportClasses();
}
