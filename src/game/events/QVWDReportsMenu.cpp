/*
 * Runs the war report list and the details page behind it. The list asks the service for reports
 * when its view loads, then filters, sorts and stores the answer and reloads its grid; tapping a
 * row opens the details for the report at that index. The details page takes both armies from its
 * report before the base class loads the grid, then maps a flat item number to a line and one of
 * two columns. Lines come in three bands, in this order: value rows, commanders, units. Counting,
 * sizing and cell building all rely on that order, so they must change together.
 */
#include "game/events/QVWDReportsMenu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <fmt/format.h>

#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDEnemiesMenu.h"
#include "game/events/QVWDEnergyStoreMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVUnit.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"

using platform::Value;

namespace {

void describeReportsCell(platform::ClassInfo& i) {
    using C = QVWDReportsPlayerBattleCell;
    XK_PROPERTY(i, C, battlePointsLabel);
    XK_PROPERTY(i, C, battlePointsGainedTextRun);
    XK_PROPERTY(i, C, watchButton);
    // The string, colon included, is the name this method is looked up by at run time. Renaming
    // the C++ method does not change it, and whatever refers to the string must keep matching it.
    i.addMethod("didTapWatchButton:", platform::bindMethod(&C::didTapWatchButton));
}

void describeReportsMenu(platform::ClassInfo& i) {
    using M = QVWDReportsMenu;
    XK_PROPERTY(i, M, collectionView);
    qvAddCloneMethod<M>(i);
}

void describeDetailsMenu(platform::ClassInfo& i) {
    using M = QVWDBattleReportDetailsMenu;
    // The openers make it by name and hand the report over before the view loads.
    i.addMethod("initWithBattleReport:", [](platform::Object& self, const std::vector<Value>& args) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        // No argument, a non-object or an object of another class all turn into a null report,
        // which is still handed to the menu. A menu without a report counts zero items, so its
        // grid stays empty.
        const auto report = !args.empty() && args[0].isObject() ? std::dynamic_pointer_cast<QVBattleReport>(args[0].object()) : nullptr;
        if (menu) menu->setUpWithBattleReport(report, false);
        return Value();
    });
    qvAddCloneMethod<M>(i);
}

// Rounded down and held inside the 32-bit range; NaN reads 0.
std::int32_t floorToInt(double value) { return platform::saturatingInt32(std::floor(value)); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWDReportsPlayerBattleCell, QVReportsPlayerBattleHistoryCell, describeReportsCell)
PLATFORM_CLASS_IMPL_WITH(QVWDReportsMenu, XKDialog, describeReportsMenu)
PLATFORM_CLASS_IMPL_WITH(QVWDBattleReportDetailsMenu, QVBattleReportDetailsMenu, describeDetailsMenu)

// --- pure parts ------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVWDBattleReport>> qvwdreports::shownReports(const Value& reports) {
    std::vector<std::shared_ptr<QVWDBattleReport>> list;
    // Anything but an array, a null answer included, gives an empty list.
    if (!reports.isArray()) return list;
    for (const auto& v : reports.array()) {
        // The cast drops elements that are not war reports, so later code can use the stored
        // pointers without a type or null check.
        auto report = v.isObject() ? std::dynamic_pointer_cast<QVWDBattleReport>(v.object()) : nullptr;
        if (report && !report->hasFailed()) list.push_back(std::move(report));
    }
    // Each report's age is read once: it follows the clock, and a sort must see fixed keys.
    std::vector<std::pair<double, std::shared_ptr<QVWDBattleReport>>> aged;
    aged.reserve(list.size());
    // std::move is only a cast here; the pointer is emptied when the pair is built, after
    // timeSinceBattle() has been read through it. It leaves null pointers behind in list, which is
    // why list is cleared before being refilled.
    for (auto& r : list) aged.emplace_back(r->timeSinceBattle(), std::move(r));
    // The smallest age comes first, so the newest battle is on top. Equal ages keep the order they
    // arrived in: ages 300, 20, 300 become 20, then the first 300, then the second.
    std::stable_sort(aged.begin(), aged.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    list.clear();
    for (auto& [age, r] : aged) list.push_back(std::move(r));
    return list;
}

std::int32_t qvwdreports::topRowsForType(QVBattleType type) {
    switch (type) {
        case QVBattleType::Player: return 3;
        case QVBattleType::Fortification:
        case QVBattleType::Bunker: return 1;
        default: return 0;
    }
}

// Matches by unitId. A unit missing from the remaining list counts as 0 left, and if an id appears
// twice the later entry wins: amounts 10 and then 4 for the same id give 4.
std::int32_t qvwdreports::remainingAmount(const QVUnit& unit, const std::vector<std::shared_ptr<QVUnit>>& remaining) {
    std::int32_t amount = 0;
    for (const auto& r : remaining)
        if (r && r->unitId == unit.unitId) amount = r->amount;
    return amount;
}

// --- list row --------------------------------------------------------------------------------------

void QVWDReportsPlayerBattleCell::awakeFromConfiguration() {
    QVReportsPlayerBattleHistoryCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), shared_from_this(), {battlePointsLabel, watchButton});
    // The points follow the label's caption; the run is added once and refilled per report.
    if (battlePointsLabel && battlePointsGainedTextRun) {
        const auto& runs = battlePointsLabel->formatRuns();
        if (std::find(runs.begin(), runs.end(), battlePointsGainedTextRun) == runs.end())
            qveventdialogs::appendRunToTitle(*battlePointsLabel, battlePointsGainedTextRun);
    }
}

void QVWDReportsPlayerBattleCell::setMinimalBattleReport(const std::shared_ptr<QVMinimalBattleReport>& report) {
    QVReportsPlayerBattleHistoryCell::setMinimalBattleReport(report);
    // The attack points are read from the full report class, so a null report or one of another
    // class shows " +0". With 120 points the text is " +120"; the leading space parts it from the
    // caption.
    const auto full = std::dynamic_pointer_cast<QVBattleReport>(report);
    if (battlePointsGainedTextRun) battlePointsGainedTextRun->setText(fmt::format(" +{}", full ? full->getPlayerAttackPointsGained() : 0));
}

// --- list ------------------------------------------------------------------------------------------

QVWDReportsMenu::~QVWDReportsMenu() {
    // The grid is held by shared pointer and may outlive this menu if something else holds it too,
    // so its links back to the menu are cut here.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVWDReportsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVWDReportsMenu>();
    qvAdoptOutlet(*this, collectionView);
    if (collectionView) {
        collectionView->registerClass(QVWDReportsPlayerBattleCell::staticClassInfo(), QVWDReportsPlayerBattleCell::staticClassInfo().name());
        // One report per line, down the page.
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        // This shared_ptr form shares ownership with self while pointing at the interface part of
        // this object. A new shared_ptr made from this alone would start a second owner count and
        // delete the menu twice.
        collectionView->setDataSource(std::shared_ptr<XKCollectionViewDataSource>(self, this));
        collectionView->setDelegate(std::shared_ptr<XKCollectionViewDelegate>(self, this));
    }
    // Asked for last, so the grid is already wired up whenever the answer arrives. Until then
    // wdBattleReports_ is empty.
    QVWorldDominationGetBattleReportsCommand::worldDominationGetBattleReportsWithDelegate(self);
}

void QVWDReportsMenu::serviceDidFinishWorldDominationGetBattleReports(const Value& reports) {
    // The whole list is replaced, so the grid is reloaded right after it; rows find their report
    // by index and would otherwise point into the old order.
    wdBattleReports_ = qvwdreports::shownReports(reports);
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVWDReportsMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = std::dynamic_pointer_cast<QVWDReportsPlayerBattleCell>(
        collectionView->dequeueReusableCellWithClass(QVWDReportsPlayerBattleCell::staticClassInfo(), path));
    if (!cell) return nullptr;
    const std::size_t i = static_cast<std::size_t>(std::max(0, path.item));
    // An index past the end gives the cell a null report instead of reading outside the vector.
    cell->setMinimalBattleReport(i < wdBattleReports_.size() ? wdBattleReports_[i] : nullptr);
    cell->setHidden(false);
    return cell;
}

void QVWDReportsMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // Rejects an index that no longer fits the list, for instance item 5 when only 5 reports are
    // held, whose last index is 4.
    if (path.item < 0 || static_cast<std::size_t>(path.item) >= wdBattleReports_.size()) return;
    QVWDBattleReportDetailsMenu::initWithBattleReport(wdBattleReports_[static_cast<std::size_t>(path.item)])->show();
}

// Redraws the rows from the reports already held; no new request is sent.
void QVWDReportsMenu::confirmationMenuUserDidInstantTrainUnits() {
    if (collectionView) collectionView->reloadData();
}

// --- details ---------------------------------------------------------------------------------------

std::shared_ptr<QVWDBattleReportDetailsMenu> QVWDBattleReportDetailsMenu::initWithBattleReport(const std::shared_ptr<QVBattleReport>& report) {
    auto menu = create();
    // The report has to be in place before the view loads, because viewDidLoad takes its lists and
    // row count from it. The method registered under the same name makes the same call.
    menu->setUpWithBattleReport(report, false);
    return menu;
}

void QVWDBattleReportDetailsMenu::viewDidLoad() {
    const auto report = battleReport();
    if (report) {
        playerCommanders_ = report->getPlayerCommanders();
        enemyCommanders_ = report->getEnemyCommanders();
        playerUnits_ = report->getPlayerUnits();
        playerUnitsRemaining_ = report->getPlayerUnitsRemaining();
        enemyUnits_ = report->getEnemyUnits();
        enemyUnitsRemaining_ = report->getEnemyUnitsRemaining();
        playerCommanderBoosts_ = report->getPlayerCommanderBoosts();
    }
    // Casting a null pointer gives null, so both a missing report and one that is not a war report
    // fall back to Normal. That type has no value rows and leads to the warning below.
    const auto* wd = dynamic_cast<const QVWDBattleReport*>(report.get());
    const QVBattleType type = wd ? wd->wdBattleReportType() : QVBattleType::Normal;
    collectionViewTopRowsCount_ = qvwdreports::topRowsForType(type);
    if (collectionViewTopRowsCount_ == 0) platform::logWarning("Invalid wdBattleType %s", report ? report->description().c_str() : "(none)");
    // The base loads the grid last, so the counts above are in place for it.
    QVBattleReportDetailsMenu::viewDidLoad();
}

std::int32_t QVWDBattleReportDetailsMenu::wdNumberOfItems() const {
    if (!battleReport()) return 0;
    // Two cells make a line, so 3 value rows, 5 unit lines and 4 commander lines give 12 lines and
    // 24 items. The first operand is widened so that the sum and the doubling run in 64 bits
    // before the result is clamped.
    const std::int64_t lines = static_cast<std::int64_t>(collectionViewTopRowsCount_) + maxUnitCount() + maxCommandersCount();
    return platform::clampToInt32(2 * lines);
}

platform::Size QVWDBattleReportDetailsMenu::wdSizeForItem(std::int32_t item) const {
    // Both cells of a line get the same line number and so the same height. With 3 value rows and
    // 4 commander lines, items 0 to 5 are value rows, 6 to 13 commanders, and 14 onwards units.
    const std::int32_t line = item / 2;
    double height = unitRowHeight;
    if (line < collectionViewTopRowsCount_) height = valueRowHeight;
    else if (line < collectionViewTopRowsCount_ + maxCommandersCount()) height = commanderRowHeight;
    return {columnWidth, height};
}

template <class Cell>
std::shared_ptr<Cell> QVWDBattleReportDetailsMenu::dequeueCell(std::int32_t item, const char* configuration) {
    if (!collectionView) return nullptr;
    auto cell = std::dynamic_pointer_cast<Cell>(collectionView->dequeueReusableCellWithClass(Cell::staticClassInfo(), {0, item}));
    if (!cell) {
        platform::logError("QVWDBattleReportDetailsMenu: no %s for item %d", Cell::staticClassInfo().name().c_str(), item);
        return nullptr;
    }
    // Applied on every dequeue, because a reused cell may still carry the look of the other side.
    // A null configuration leaves the cell as it is.
    if (configuration) xkApplyString(cell, configuration);
    return cell;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVWDBattleReportDetailsMenu::valueCell(std::int32_t item, std::int32_t line,
                                                                                        bool playerColumn) {
    // Dereferenced without a check: the caller, wdCellForItem, has already returned an empty cell
    // if there is no report.
    const auto& report = *battleReport();
    const auto* wd = dynamic_cast<const QVWDBattleReport*>(&report);
    const QVBattleType type = wd ? wd->wdBattleReportType() : QVBattleType::Normal;
    const char* yourPanel = "Battle Report Details Value Panel Your Unit Cell";
    const char* enemyPanel = "Battle Report Details Value Panel Enemy Unit Cell";
    const char* yourLost = "Battle Report Details Value Lost Your Cell";
    const char* enemyLost = "Battle Report Details Value Lost Enemy Cell";
    const char* configuration = nullptr;
    std::string text;
    if (type == QVBattleType::Player && line == 0) {
        configuration = playerColumn ? yourPanel : enemyPanel;
        text = XKLocalizedDynamicString(
            "POINTS GAINED: %1$s", {Value(playerColumn ? report.getPlayerAttackPointsGained() : report.getEnemyAttackPointsGained())});
    } else if (type == QVBattleType::Player && line == 1) {
        configuration = playerColumn ? yourPanel : enemyPanel;
        // The enemy's losses are known only from a full report.
        text = playerColumn || report.reportLevel == 2
                   ? XKLocalizedDynamicString("UNIT VALUE LOST: %1$s", {Value(floorToInt(playerColumn ? report.getPlayerUnitValueLost()
                                                                                                     : report.getEnemyUnitValueLost()))})
                   : std::string("???");
    } else if (type == QVBattleType::Player && line == 2) {
        configuration = playerColumn ? yourLost : enemyLost;
        // The rate is a fraction of one, shown as a whole percentage cut down; it comes as a 32-bit float (0.35 arrives as 0.3499…), so a hair is added first. The key's trailing "%" prints as itself.
        const double rate = playerColumn ? report.getPlayerUnitReviveRate() : report.getEnemyUnitReviveRate();
        // A rate of 0.35 stored as a float is about 0.349999994, which gives 34.9999994 and would
        // round down to 34; with the small addition it reads 35. A rate of 0.456 gives 45.6 and
        // still reads 45.
        text = XKLocalizedDynamicString("UNITS REBUILT: %1$d%", {Value(floorToInt(rate * 100.0 + 1e-4))});
    } else if (type == QVBattleType::Fortification) {
        // In a barrier battle the revive field carries the damage dealt and the hit points left.
        configuration = playerColumn ? yourLost : enemyLost;
        // Unlike the rebuilt rate, these figures are not multiplied by 100: a stored 1250.7 is
        // shown as 1250.
        text = playerColumn ? XKLocalizedDynamicString("DAMAGE DEALT: %1$d", {Value(floorToInt(report.getPlayerUnitReviveRate()))})
                            : XKLocalizedDynamicString("REMAINING HITPOINTS: %1$d", {Value(floorToInt(report.getEnemyUnitReviveRate()))});
    } else if (type == QVBattleType::Bunker && playerColumn) {
        configuration = yourLost;
        text = XKLocalizedDynamicString("POINTS GAINED: %1$s", {Value(report.getPlayerAttackPointsGained())});
    } else {
        // Covers the enemy half of a bunker's single line as well as unhandled types. A cell is
        // still returned because the item count includes two per line.
        return dequeueCell<QVEmptyCollectionViewCell>(item, nullptr);
    }
    auto cell = dequeueCell<QVBattleReportDetailsValueCell>(item, configuration);
    if (cell && cell->amountLabel) cell->amountLabel->setTitle(text);
    return cell;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVWDBattleReportDetailsMenu::wdCellForItem(std::int32_t item) {
    // This check also protects the code below: valueCell needs a report, and the division and
    // remainder need an item that is not negative.
    if (!battleReport() || item < 0 || item >= wdNumberOfItems()) return dequeueCell<QVEmptyCollectionViewCell>(item, nullptr);
    const auto& report = *battleReport();
    const std::int32_t line = item / 2, column = item % 2;
    // The attacker is always on the left.
    const bool playerColumn = column == (report.activePlayerOrAllyIsAttacker() ? 0 : 1);

    if (line < collectionViewTopRowsCount_) return valueCell(item, line, playerColumn);

    const std::int32_t k = line - collectionViewTopRowsCount_;
    if (k < maxCommandersCount()) {
        const std::size_t c = static_cast<std::size_t>(k);
        const auto& list = playerColumn ? playerCommanders_ : enemyCommanders_;
        // The two sides can have different numbers of commanders. A side that has run out, or has
        // a null entry, gets the "Empty" variant of its configuration so that the line keeps both
        // halves.
        const bool has = c < list.size() && list[c];
        const char* configuration = playerColumn ? (has ? "Battle Report Details Your Commander Cell" : "Battle Report Details Your Commander Empty Cell")
                                                 : (has ? "Battle Report Details Enemy Commander Cell" : "Battle Report Details Enemy Commander Empty Cell");
        auto cell = dequeueCell<QVBattleReportDetailsCommanderCell>(item, configuration);
        if (!cell) return cell;
        cell->setCommanderModel(has ? list[c] : nullptr);
        // Gear bonuses and experience are shown on the player's side only. Leaving here for an
        // empty slot also keeps model from being null in the lines below.
        if (!has || !playerColumn) return cell;
        const auto& model = list[c];
        const auto participant = report.getPlayerBattleParticipant();
        // Both gear figures must be above zero before the bonus is looked up; with only one of
        // them set, no bonus is passed to the cell.
        if (participant && participant->gearDamage > 0 && participant->gearHealth > 0) {
            if (const Value* boost = playerCommanderBoosts_.find(model->key()); boost && boost->isDictionary()) {
                const auto& b = boost->dictionary();
                cell->setDamageHealthLabelWithDamageBonus(platform::saturatingInt32(b["damage"].doubleValue()),
                                                          platform::saturatingInt32(b["health"].doubleValue()));
            }
        }
        // Experience is keyed by the commander's id written as decimal text, so id 12 is looked up
        // as "12". The boosts above use model->key() instead, so the two lookups are not
        // interchangeable.
        if (participant && !participant->xpGained.empty())
            if (const Value* xp = participant->xpGained.find(fmt::format("{}", model->commanderId)))
                cell->setCommanderXpGained(platform::saturatingInt32(xp->doubleValue()));
        return cell;
    }

    const std::int32_t u = k - maxCommandersCount();
    if (u < maxUnitCount()) {
        const std::size_t n = static_cast<std::size_t>(u);
        const auto& units = playerColumn ? playerUnits_ : enemyUnits_;
        const auto& remaining = playerColumn ? playerUnitsRemaining_ : enemyUnitsRemaining_;
        // When one army has fewer unit kinds than the other, its side of the line fails this test
        // and falls through to the empty cell at the end.
        if (n < units.size() && units[n]) {
            auto cell = dequeueCell<QVBattleReportDetailsUnitCell>(
                item, playerColumn ? "Battle Report Details Your Unit Cell" : "Battle Report Details Enemy Unit Cell");
            if (cell) cell->setPlayerUnit(units[n], qvwdreports::remainingAmount(*units[n], remaining));
            return cell;
        }
    }
    return dequeueCell<QVEmptyCollectionViewCell>(item, nullptr);
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterWarReportMenus() {
    static std::once_flag once;
    // Repeated calls do nothing, and a call from another thread waits until the first has
    // finished. The classes of the base details page are registered before the war classes that
    // build on them.
    std::call_once(once, [] {
        qvRegisterBattleReportDetailsClasses();
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVWDReportsPlayerBattleCell::staticClassInfo(), &QVWDReportsMenu::staticClassInfo(),
              &QVWDBattleReportDetailsMenu::staticClassInfo(), &QVWDEnemyListWallCell::staticClassInfo(),
              &QVWDEnemyListBunkerCell::staticClassInfo(), &QVWDEnemyListPlayerCell::staticClassInfo(),
              &QVWDEnemiesMenu::staticClassInfo(), &QVWDEnergyStoreMenu::staticClassInfo(),
              &QVWDBattleEnergyPackCell::staticClassInfo()})
            r.registerClass(*info);
    });
}
