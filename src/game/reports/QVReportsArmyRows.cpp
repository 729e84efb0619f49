/*
 * Gives the army tabs their text order, countdown arithmetic and table upkeep, and carries a tap
 * on to an info menu or the map. The helpers keep no state of their own: each works on the label,
 * table or view passed in. The registration function at the end makes the tabs and cells known to
 * the class registry.
 */
#include "game/reports/QVReportsArmyRows.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVBaseHUD.h"
#include "game/map/QVCamera.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/records/QVWorldBounds.h"
#include "game/reports/QVReportsDeployedTab.h"
#include "game/reports/QVReportsIncomingArmiesTab.h"
#include "game/session/QVGameCommon.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"

namespace qvreports {

int compareTextsIgnoringCase(const std::string& a, const std::string& b) {
    // Both sides are uppercased first, so "bob" and "BOB" compare as 0; compare may answer any
    // integer, which the next line folds to -1, 0 or 1.
    const int c = platform::uppercaseStringGetter(a).compare(platform::uppercaseStringGetter(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

float elapsedFraction(double secondsLeft, double total) {
    // The negated test also catches a total that is not a number. With 30 of 120 seconds left the
    // result is 0.75; with 150 left it would be -0.25 and is held at 0.
    if (!(total > 0)) return 1.0f;
    const double p = 1.0 - secondsLeft / total;
    if (std::isnan(p)) return 1.0f;
    return static_cast<float>(std::clamp(p, 0.0, 1.0));
}

std::int64_t wholeSeconds(double seconds) {
    if (std::isnan(seconds)) return 0;
    // Casting a double outside the 64-bit range is undefined, so the limits sit just inside it and
    // values beyond them saturate.
    if (seconds >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (seconds <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(seconds);
}

void jumpToHex(std::int32_t hexX, std::int32_t hexY) {
    qvJumpCameraToHex(hexX, hexY);
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
}

void setTextIfChanged(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (label && label->title() != text) label->setTitle(text);
}

void reloadRows(QVTableView& table, bool empty) {
    table.reloadData();
    if (table.emptyText) table.emptyText->setHidden(!empty);
    table.setBounces(!empty);
}

std::optional<double> configuredRowHeight(const std::shared_ptr<QVTableView>& table) {
    if (table && table->rowHeight > 0) return table->rowHeight;
    return std::nullopt;
}

void showEmptyTextOver(platform::ui::View& into, const std::shared_ptr<QVTableView>& table) {
    if (!table || !table->emptyText || table->emptyText->superview()) return;
    // A text with no width has been given no frame yet, so it takes the table's.
    if (table->emptyText->frame().size().width <= 0) table->emptyText->setFrameDirect(table->frame());
    into.addSubview(table->emptyText);
}

void openArmyInfoMenu(const std::string& menuClass, const char* initializer, const std::shared_ptr<platform::Object>& army) {
    auto menu = qvMakeMenuNamed(menuClass);
    if (!menu) return;
    // The initializer is looked up first; a menu without it is shown without being handed the
    // army.
    if (menu->classInfo().findMethod(initializer)) platform::callMethod(*menu, initializer, {platform::Value(army)});
    menu->show();
}

}  // namespace qvreports

void qvRegisterReportsArmyTabs() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVReportsDeployedTab::staticClassInfo(), &QVReportsDeployedCell::staticClassInfo(),
                                                &QVReportsIncomingArmiesTab::staticClassInfo(),
                                                &QVReportsIncomingArmyCell::staticClassInfo()})
            r.registerClass(*info);
    });
    qvRegisterArmyInfoMenus();
}
