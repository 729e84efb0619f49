#pragma once
// One item of a report grid worked out before any cell exists: which cell class, which named
// configuration and what the cell is given. The grids decide from the report alone; the cell is
// dequeued and filled from this description.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/CollectionView.h"

class QVCommanderModel;
class QVUnit;
class XKCollectionView;

struct QVReportGridItem {
    enum class Kind { Empty, Value, Commander, UnknownCommander, Unit, UnknownUnit };

    static QVReportGridItem value(std::string configuration, std::string text);
    static QVReportGridItem commander(std::string configuration, std::shared_ptr<QVCommanderModel> model);
    static QVReportGridItem unit(std::string configuration, std::shared_ptr<QVUnit> unit, std::int32_t remaining);
    static QVReportGridItem placeholder(Kind kind, std::string configuration);

    // The cell class this item is dequeued as.
    const char* cellClassName() const;

    Kind kind = Kind::Empty;
    std::string configuration;
    std::string text;
    std::shared_ptr<QVCommanderModel> commanderModel;
    std::shared_ptr<QVUnit> unitEntry;
    std::int32_t remaining = 0;
};

// The amount of the last entry with that unit id, 0 when none has it.
std::int32_t qvRemainingAmountOfUnit(const std::vector<std::shared_ptr<QVUnit>>& entries, std::int32_t unitId);
// A report figure rounded down for display: saturating, not-a-number gives 0.
std::int32_t qvReportFloor(double value);

// Dequeues the item's cell from the grid, applies its configuration and fills it; an item whose
// cell class the grid cannot make is left empty.
std::shared_ptr<platform::ui::CollectionViewCell> qvDequeueReportCell(XKCollectionView& grid, platform::ui::IndexPath path,
                                                                     const QVReportGridItem& item);
