/*
 * Hands the class registry the building store, purchase and resource info classes, and gives the
 * map's menu opener two makers, each of which turns a map menu request into a dialog and shows it
 * at once.
 */
#include "game/menus/QVPeripheryMenus.h"

#include <mutex>

#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBoostMenus.h"
#include "game/menus/QVBuildingStoreMenu.h"
#include "game/menus/QVResourceInfoMenu.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"

void qvRegisterPeripheryMenus() {
    static std::once_flag once;
    // Calling again is expected, so the class registration is held to one run while the makers
    // below are given anew.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVBuildingStoreCell::staticClassInfo(), &QVBuildingStoreMenu::staticClassInfo(),
                                                &QVBuildingPurchaseMenu::staticClassInfo(), &QVResourceInfoMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    qvRegisterBoostMenus();
    // The opener's makers are forgotten by a reset, so they are given again each time.
    QVMapMenuOpener::registerMenu("QVBuildingStoreMenu", [](const QVMapMenuRequest& req) {
        // The store cannot be built without its placement parameters, so such a request is logged
        // and dropped.
        if (!req.storeParams) {
            platform::logWarning("QVBuildingStoreMenu: opened without placement parameters; not shown");
            return;
        }
        QVBuildingStoreMenu::initWithBuildingStoreMenuParams(req.storeParams)->show();
    });
    QVMapMenuOpener::registerMenu("QVResourceInfoMenu", [](const QVMapMenuRequest& req) {
        QVResourceInfoMenu::initWithResource(req.resource, req.hexX, req.hexY)->show();
    });
}
