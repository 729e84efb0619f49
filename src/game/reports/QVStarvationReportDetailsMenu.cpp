/*
 * Lists the units a starvation report covers, one row each, with how many of each survived.
 * Creation by class name and the static factory both end in setBattleReport, which copies the two
 * unit lists out of the report. viewDidLoad then makes the menu the grid's data source and
 * delegate, and cellForItem turns each row into a cell through itemAt. The report has to be set
 * before the view loads, because the grid is reloaded only there.
 */
#include "game/reports/QVStarvationReportDetailsMenu.h"

#include <algorithm>

#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVUnit.h"
#include "game/ui/QVCollectionView.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"

namespace {

void describeQVStarvationReportDetailsMenu(platform::ClassInfo& i) {
    using M = QVStarvationReportDetailsMenu;
    XK_PROPERTY(i, M, collectionView);
    i.addMethod("initWithBattleReport:", [](platform::Object& self, const std::vector<platform::Value>& args) -> platform::Value {
        auto* menu = dynamic_cast<M*>(&self);
        // A missing argument or one of another type becomes a null report, which setBattleReport
        // logs and answers with empty lists.
        auto report = args.empty() ? nullptr : args[0].as<std::shared_ptr<QVBattleReport>>().value_or(nullptr);
        if (menu) menu->setBattleReport(report);
        return {};
    });
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVStarvationReportDetailsMenu, XKDialog, describeQVStarvationReportDetailsMenu)

std::shared_ptr<QVStarvationReportDetailsMenu> QVStarvationReportDetailsMenu::initWithBattleReport(
    const std::shared_ptr<QVBattleReport>& report) {
    auto menu = create();
    menu->setBattleReport(report);
    return menu;
}

void QVStarvationReportDetailsMenu::setBattleReport(const std::shared_ptr<QVBattleReport>& report) {
    battleReport_ = report;
    // Cleared before the check, so a report without its starvation part can't leave the previous
    // report's units behind.
    playerUnits.clear();
    playerUnitsLost.clear();
    if (!report || !report->starvation) {
        platform::logError("Starvation report %d without its starvation part", report ? report->battleReportId() : 0);
        return;
    }
    playerUnits = report->starvation->units;
    playerUnitsLost = report->starvation->unitsLost;
}

void QVStarvationReportDetailsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVStarvationReportDetailsMenu>();
    qvAdoptControls(*view(), self, {collectionView});
    if (!collectionView) return;
    // One unit a row, down the page (the kit's grids flow sideways).
    collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    collectionView->reloadData();
}

QVReportGridItem QVStarvationReportDetailsMenu::itemAt(int index) const {
    // A null entry gives an empty item instead of being skipped, so index stays the position in
    // playerUnits.
    if (index < 0 || index >= itemCount() || !playerUnits[index]) return {};
    const auto& unit = playerUnits[index];
    // What survived is the amount before less the lost entry's; with no lost entry all of it died.
    // A lost entry above the amount leaves none, not a negative count.
    std::int32_t remaining = 0;
    // Units are matched by unitId, not by position. With 100 before and 30 lost, 70 remain. The
    // subtraction runs in 64 bits and is clamped afterwards, so it can't overflow.
    for (const auto& lost : playerUnitsLost)
        if (lost && lost->unitId == unit->unitId)
            remaining = platform::clampToInt32(std::max<std::int64_t>(0, static_cast<std::int64_t>(unit->amount) - lost->amount));
    return QVReportGridItem::unit("Battle Report Details Your Unit Cell", unit, remaining);
}

std::shared_ptr<platform::ui::CollectionViewCell> QVStarvationReportDetailsMenu::cellForItem(platform::ui::CollectionView&,
                                                                                             platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    return qvDequeueReportCell(*collectionView, path, itemAt(path.item));
}
