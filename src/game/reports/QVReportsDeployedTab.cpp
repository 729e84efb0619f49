/*
 * Lists the local player's deployed armies as table rows and keeps a countdown running in each
 * shown row. The tab copies the army list from the player, sorts it and reloads the table, and the
 * table then asks back for cells by row index into that sorted copy. A cell registers as delegate
 * of the army it shows, so changes redraw that one row, while a deletion goes through the cell's
 * weak link to the tab and rebuilds the whole list. Separately, a pre-render event refreshes the
 * time part on every frame, so that path must stay cheap.
 */
#include "game/reports/QVReportsDeployedTab.h"

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVMenuSupport.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

// The action names are plain strings with a trailing colon, bound to methods that take no
// argument. The compiler can't check them against whatever looks them up, so a rename has to be
// made on both sides.
void describeQVReportsDeployedCell(platform::ClassInfo& i) {
    using C = QVReportsDeployedCell;
    XK_PROPERTY(i, C, missionTypeLabel);
    XK_PROPERTY(i, C, targetBuildingTypeLabel);
    XK_PROPERTY(i, C, fromLabel);
    XK_PROPERTY(i, C, targetPlayerNameLabel);
    XK_PROPERTY(i, C, targetTownNameLabel);
    XK_PROPERTY(i, C, timeRemainingLabel);
    XK_PROPERTY(i, C, progressBar);
    XK_PROPERTY(i, C, goToSourceButton);
    XK_PROPERTY(i, C, goToDestinationButton);
    i.addMethod("didTapGoToSourceLocationButton:", platform::bindMethod(&C::didTapGoToSourceLocationButton));
    i.addMethod("didTapGoToDestinationLocationButton:", platform::bindMethod(&C::didTapGoToDestinationLocationButton));
}

void describeQVReportsDeployedTab(platform::ClassInfo& i) { XK_PROPERTY(i, QVReportsDeployedTab, tableView); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVReportsDeployedCell, QVTableViewCell, describeQVReportsDeployedCell)
PLATFORM_CLASS_IMPL_WITH(QVReportsDeployedTab, QVReportsTab, describeQVReportsDeployedTab)

// --- tab ------------------------------------------------------------------------------------------

void QVReportsDeployedTab::viewDidLoad() {
    QVReportsTab::viewDidLoad();
    auto self = sharedAs<QVReportsDeployedTab>();
    // The table may already have been set through its registered property; a plain one is made
    // only when it wasn't, so the code below can use it without a null check.
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), self, {tableView});
    qvreports::showEmptyTextOver(*view(), tableView);
    // This pointer shares ownership with self but points at the data source base of the same
    // object. With several bases, the address of that part can differ from the address of the tab
    // itself.
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    // Comes last because it reloads the table, which needs its data source and delegate in place
    // to produce rows.
    refresh();
}

int QVReportsDeployedTab::compareArmies(const QVArmyCommon& a, const QVArmyCommon& b, std::int32_t field, bool descending) {
    // Worked out up front because fields 1 to 3 use it to break ties and field 4 uses it as the
    // result.
    const int byTime = compareNumbers(a.secondsUntilArrival(), b.secondsUntilArrival());
    int result = 0;
    switch (field) {
        case 1:
            result = a.getBehaviorString().compare(b.getBehaviorString());
            // A string compare may return any negative or positive number, so it is cut down to -1
            // or 1, and equal words fall through to the arrival time.
            result = result < 0 ? -1 : (result > 0 ? 1 : byTime);
            break;
        case 2:
            result = a.townId() < b.townId() ? -1 : (a.townId() > b.townId() ? 1 : byTime);
            break;
        case 3:
            // Player and town are joined into one key, so armies sent against one player group
            // together and are ordered by town inside that group.
            result = qvreports::compareTextsIgnoringCase(a.targetPlayerName() + a.targetTownName(),
                                                         b.targetPlayerName() + b.targetTownName());
            if (result == 0) result = byTime;
            break;
        case 4:
            result = byTime;
            break;
        default:
            result = 0;
    }
    // The tie-break is reversed too. With equal mission words and arrivals in 30 and 90 seconds,
    // ascending puts the 30 first (-1) and descending puts the 90 first (1). A result of 0 stays 0
    // either way.
    return descending ? -result : result;
}

void QVReportsDeployedTab::refresh() {
    auto player = QVPlayerCommon::localPlayerCommon();
    std::vector<std::shared_ptr<QVArmyCommon>> list;
    // Without a local player the list stays empty and the table is still reloaded, which clears
    // rows left from before. Null entries are dropped here because the comparison and the cells
    // dereference armies unchecked.
    if (player)
        for (const auto& army : player->deployedArmies())
            if (army) list.push_back(army);
    const std::int32_t field = sortingField();
    const bool descending = sortingDescending();
    // The sort has to be stable: a field outside 1 to 4 makes all armies equal, and only stability
    // then keeps the player's own order.
    sortStably(list, [&](const auto& a, const auto& b) { return compareArmies(*a, *b, field, descending); });
    deployedArmies_ = std::move(list);
    // The new list is stored before the reload, since the row count and the cells are read from
    // it. The table is null if a refresh comes before the view has loaded.
    if (tableView) qvreports::reloadRows(*tableView, deployedArmies_.empty());
}

std::optional<double> QVReportsDeployedTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    return qvreports::configuredRowHeight(tableView);
}

std::shared_ptr<platform::ui::TableViewCell> QVReportsDeployedTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVReportsDeployedCell>(table.dequeueReusableCell(QVReportsDeployedCell::kIdentifier));
    if (!cell) {
        cell = QVReportsDeployedCell::create();
        // Set once, at creation; a cell that comes back from the reuse queue still has its link to
        // the tab.
        cell->setParentMenu(sharedAs<QVReportsDeployedTab>());
    }
    // The row is checked for being negative before the cast, which would otherwise turn -1 into a
    // huge index. Outside the list, the cell is returned with whatever army it had.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < deployedArmies_.size()) cell->setDeployedArmy(deployedArmies_[path.row()]);
    return cell;
}

void QVReportsDeployedTab::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= deployedArmies_.size()) return;
    // The menu class and its initializer are given by name, so a rename there isn't caught when
    // this is compiled.
    qvreports::openArmyInfoMenu("QVDeployedArmyInfoMenu", "initWithDeployedArmy:", deployedArmies_[path.row()]);
}

// --- cell -----------------------------------------------------------------------------------------

std::shared_ptr<QVReportsDeployedCell> QVReportsDeployedCell::create() {
    auto cell = make<QVReportsDeployedCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // Configuration has to precede the adoption below, because the braced list copies the control
    // pointers as they are at that moment.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->missionTypeLabel, cell->targetBuildingTypeLabel, cell->fromLabel, cell->targetPlayerNameLabel,
                     cell->targetTownNameLabel, cell->timeRemainingLabel, cell->progressBar, cell->goToSourceButton,
                     cell->goToDestinationButton});
    // Listening starts before the cell has an army, which is why the time update has to accept a
    // null one.
    QVBroadcaster::sharedInstance().addEventListener(&QVReportsDeployedCell::update, cell, QVMsgPreRenderEvent::kType);
    return cell;
}

void QVReportsDeployedCell::setDeployedArmy(const std::shared_ptr<QVArmyCommon>& army) {
    auto self = sharedAs<QVReportsDeployedCell>();
    // The old army must be left before the pointer is overwritten, or it would go on notifying
    // this cell about a row it no longer shows. Passing the same army again removes and re-adds
    // the cell, then redraws it.
    if (deployedArmy_) deployedArmy_->removeDelegate(self);
    deployedArmy_ = army;
    if (deployedArmy_) deployedArmy_->addDelegate(self);
    updateView();
}

void QVReportsDeployedCell::updateView() {
    if (!deployedArmy_) return;
    const auto& army = *deployedArmy_;
    qvreports::setTextIfChanged(missionTypeLabel, army.getBehaviorString());
    if (targetBuildingTypeLabel) {
        // A reinforcement shows no target building, so the label is hidden. The flag is set in
        // both directions because a reused cell may come from a row of the other kind.
        const bool reinforcing = army.attackType() == QVAttackType::Reinforce;
        targetBuildingTypeLabel->setHidden(reinforcing);
        if (!reinforcing)
            if (auto row = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(army.targetBuildingType()))
                qvreports::setTextIfChanged(targetBuildingTypeLabel, platform::uppercaseStringGetter(row->displayName));
    }
    qvreports::setTextIfChanged(fromLabel, army.originTownName());
    // An attack on a stronghold is labelled with the target's hex text in place of a player name.
    qvreports::setTextIfChanged(targetPlayerNameLabel,
                                army.isAttackingStronghold() ? army.getTargetFriendlyHexString() : army.targetPlayerName());
    qvreports::setTextIfChanged(targetTownNameLabel, army.targetTownName());
    updateTimeRemaining();
}

void QVReportsDeployedCell::updateTimeRemaining() {
    if (!deployedArmy_) return;
    const auto& army = *deployedArmy_;
    const auto seconds = [](double s) { return QVUtilsCommon::formattedStringFromSeconds(qvreports::wholeSeconds(s)); };
    // The defaults describe a visible label and a full bar; the branches below change only what
    // differs.
    bool labelShown = true, barShown = true;
    float fill = 1;
    std::string label, barText;
    // Travel is tested first, so the attack type matters only after arrival. A capture en route
    // therefore counts down to its arrival, and only then switches to the occupation time.
    if (!army.hasReachedDestination()) {
        label = army.getDeployedArrivalStatusString();
        fill = qvreports::elapsedFraction(army.secondsUntilArrival(), army.deltaTotalTimeToDestination());
        barText = seconds(army.secondsUntilArrival());
    } else if (army.attackType() == QVAttackType::Capture || army.attackType() == QVAttackType::Occupation) {
        label = kit::translateString("OCCUPYING:");
        fill = qvreports::elapsedFraction(army.occupiedTownOccupyTimeLeft(), army.occupiedTownDeltaOccupiedTotalNextBattleTime());
        barText = seconds(army.occupiedTownOccupyTimeLeft());
    } else if (army.attackType() == QVAttackType::Reinforce) {
        label = kit::translateString("STATIONED");
        barShown = false;
    } else {
        // Any other mission that has arrived shows neither label nor bar. The bar still gets a
        // full fill and a zero time, so no old countdown remains in it while hidden.
        labelShown = false;
        barShown = false;
        barText = seconds(0);
    }
    if (timeRemainingLabel) {
        timeRemainingLabel->setHidden(!labelShown);
        qvreports::setTextIfChanged(timeRemainingLabel, label);
    }
    if (progressBar) {
        progressBar->setHidden(!barShown);
        progressBar->setPercent(fill);
        // This runs on every frame while the formatted text changes far less often, so the text is
        // set only when it differs.
        if (progressBar->text() != barText) progressBar->setText(barText);
    }
}

void QVReportsDeployedCell::update(QVEvent&) { updateTimeRemaining(); }

void QVReportsDeployedCell::armyChanged(const std::shared_ptr<QVArmyCommon>&) { updateView(); }

// The row disappears only if the player's list no longer holds the army by the time of this call,
// because the refresh reads that list afresh. If the tab is already gone, nothing happens.
void QVReportsDeployedCell::armyDeleted(const std::shared_ptr<QVArmyCommon>&) {
    if (auto tab = parentMenu_.lock()) tab->refresh();
}

void QVReportsDeployedCell::didTapGoToSourceLocationButton() {
    if (deployedArmy_) qvreports::jumpToHex(deployedArmy_->originHexX(), deployedArmy_->originHexY());
}

void QVReportsDeployedCell::didTapGoToDestinationLocationButton() {
    if (deployedArmy_) qvreports::jumpToHex(deployedArmy_->targetHexX(), deployedArmy_->targetHexY());
}
