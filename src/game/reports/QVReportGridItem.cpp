/*
 * Turns a description of one report cell into a filled cell. Each factory sets the kind and just
 * the fields that kind uses. The kind picks the class name, and qvDequeueReportCell asks the grid
 * for that class, applies the named configuration and then hands over the content. Two small
 * helpers supply figures: one looks up what remains of a unit, the other rounds down for display.
 */
#include "game/reports/QVReportGridItem.h"

#include <cmath>

#include "game/records/QVCommanderModel.h"
#include "game/records/QVUnit.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKLabel.h"
#include "platform/Numeric.h"

QVReportGridItem QVReportGridItem::value(std::string configuration, std::string text) {
    QVReportGridItem item;
    item.kind = Kind::Value;
    item.configuration = std::move(configuration);
    item.text = std::move(text);
    return item;
}

QVReportGridItem QVReportGridItem::commander(std::string configuration, std::shared_ptr<QVCommanderModel> model) {
    QVReportGridItem item;
    item.kind = Kind::Commander;
    item.configuration = std::move(configuration);
    item.commanderModel = std::move(model);
    return item;
}

QVReportGridItem QVReportGridItem::unit(std::string configuration, std::shared_ptr<QVUnit> unit, std::int32_t remaining) {
    QVReportGridItem item;
    item.kind = Kind::Unit;
    item.configuration = std::move(configuration);
    item.unitEntry = std::move(unit);
    item.remaining = remaining;
    return item;
}

QVReportGridItem QVReportGridItem::placeholder(Kind kind, std::string configuration) {
    QVReportGridItem item;
    item.kind = kind;
    item.configuration = std::move(configuration);
    return item;
}

const char* QVReportGridItem::cellClassName() const {
    switch (kind) {
        case Kind::Value: return "QVBattleReportDetailsValueCell";
        case Kind::Commander: return "QVBattleReportDetailsCommanderCell";
        case Kind::UnknownCommander: return "QVBattleReportDetailsUnknownCommanderCell";
        case Kind::Unit: return "QVBattleReportDetailsUnitCell";
        case Kind::UnknownUnit: return "QVBattleReportDetailsUnknownUnitCell";
        case Kind::Empty: break;
    }
    return "QVEmptyCollectionViewCell";
}

std::int32_t qvRemainingAmountOfUnit(const std::vector<std::shared_ptr<QVUnit>>& entries, std::int32_t unitId) {
    std::int32_t remaining = 0;
    // The loop has no early exit, so a later duplicate replaces an earlier one rather than adding
    // to it: amounts 5 and then 3 under one id give 3.
    for (const auto& e : entries)
        if (e && e->unitId == unitId) remaining = e->amount;
    return remaining;
}

// Floor goes down, not toward zero: 2.9 gives 2 and -0.5 gives -1.
std::int32_t qvReportFloor(double value) { return platform::saturatingInt32(std::floor(value)); }

std::shared_ptr<platform::ui::CollectionViewCell> qvDequeueReportCell(XKCollectionView& grid, platform::ui::IndexPath path,
                                                                     const QVReportGridItem& item) {
    auto cell = grid.dequeueReusableCell(item.cellClassName(), path);
    if (!cell || item.kind == QVReportGridItem::Kind::Empty) return cell;
    // The configuration goes on before the content, so it cannot overwrite the text, commander or
    // unit set below.
    xkApplyString(cell, item.configuration);
    // The branch follows the type of the cell that came back, not the item's kind; a cell that
    // matches none of the three keeps just its configuration.
    if (auto value = std::dynamic_pointer_cast<QVBattleReportDetailsValueCell>(cell)) {
        if (value->amountLabel) value->amountLabel->setTitle(item.text);
    } else if (auto commander = std::dynamic_pointer_cast<QVBattleReportDetailsCommanderCell>(cell)) {
        commander->setCommanderModel(item.commanderModel);
    } else if (auto unit = std::dynamic_pointer_cast<QVBattleReportDetailsUnitCell>(cell)) {
        if (item.unitEntry) unit->setPlayerUnit(item.unitEntry, item.remaining);
    }
    return cell;
}
