#include "game/hud/QVHUDClasses.h"

#include <mutex>

#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDChatPanel.h"
#include "game/hud/QVHUDPanels.h"
#include "game/ui/QVGameUI.h"
#include "platform/ClassInfo.h"

void qvRegisterHUDClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        qvRegisterGameUIClasses();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVHUDView::staticClassInfo(), &QVHUDChatPanel::staticClassInfo(), &QVBoostsPanel::staticClassInfo(),
              &QVBoostLabel::staticClassInfo(), &QVResourceView::staticClassInfo(), &QVTimeWidget::staticClassInfo(),
              &QVResourceMenu::staticClassInfo(), &QVRadarView::staticClassInfo(), &QVBaseHUD::staticClassInfo(),
              &QVHUD::staticClassInfo(), &QVHUDViewController::staticClassInfo(), &QVReportsBadgeView::staticClassInfo(),
              &QVMenuBadgeView::staticClassInfo()})
            r.registerClass(*info);
    });
}
