/*
 * Lists the armies heading for the local player and shows for each one only what is known about
 * it. Arrival time, source player, source town and destination building can each be missing, and
 * the sorting, the labels and the buttons all handle that case separately. The tab filters and
 * sorts the player's list, reloads the table and, if some army isn't fully identified, shows a
 * hint and shifts the list's wrapper. Cells follow their army as delegates and redraw when it
 * changes, while a pre-render event updates just the countdown. A deleted army makes its cell ask
 * the tab for a full rebuild.
 */
#include "game/reports/QVReportsIncomingArmiesTab.h"

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/menus/QVMenuSupport.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

// Stands for an unknown part of the from field's sort key, so unidentified armies group.
constexpr const char* kUnknownSortPart = "?";

void describeQVReportsIncomingArmyCell(platform::ClassInfo& i) {
    using C = QVReportsIncomingArmyCell;
    XK_PROPERTY(i, C, missionTypeLabel);
    XK_PROPERTY(i, C, targetBuildingTypeLabel);
    XK_PROPERTY(i, C, destinationBuildingUnknownLabel);
    XK_PROPERTY(i, C, sourcePlayerNameLabel);
    XK_PROPERTY(i, C, sourcePlayerUnknownLabel);
    XK_PROPERTY(i, C, sourceTownNameLabel);
    XK_PROPERTY(i, C, sourceTownUnknownLabel);
    XK_PROPERTY(i, C, targetTownNameLabel);
    XK_PROPERTY(i, C, timeRemainingLabel);
    XK_PROPERTY(i, C, timeUnknownLabel);
    XK_PROPERTY(i, C, progressBar);
    XK_PROPERTY(i, C, goToSourceButton);
    XK_PROPERTY(i, C, goToDestinationButton);
    i.addMethod("didTapGoToSourceLocationButton:", platform::bindMethod(&C::didTapGoToSourceLocationButton));
    i.addMethod("didTapGoToDestinationLocationButton:", platform::bindMethod(&C::didTapGoToDestinationLocationButton));
}

void describeQVReportsIncomingArmiesTab(platform::ClassInfo& i) {
    using T = QVReportsIncomingArmiesTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, upgradeSensorTowerLabel);
    XK_PROPERTY(i, T, wrapperView);
    XK_PROPERTY(i, T, wrapperViewDefaultPosition);
    XK_PROPERTY(i, T, wrapperViewInsetPosition);
}

// Accepts a null view, so a layout that leaves out some of the optional labels needs no checks at
// the calls.
void setViewHidden(const std::shared_ptr<platform::ui::View>& view, bool hidden) {
    if (view) view->setHidden(hidden);
}

// The destination building isn't part of this test: an army that lacks only that shows its unknown
// label in the row but doesn't bring up the tab's hint.
bool isFullyIdentified(const QVIncomingArmy& army) {
    return army.arrivalTime() && army.sourcePlayerName() && army.sourceTown();
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVReportsIncomingArmyCell, QVTableViewCell, describeQVReportsIncomingArmyCell)
PLATFORM_CLASS_IMPL_WITH(QVReportsIncomingArmiesTab, QVReportsTab, describeQVReportsIncomingArmiesTab)

// --- tab ------------------------------------------------------------------------------------------

void QVReportsIncomingArmiesTab::viewDidLoad() {
    QVReportsTab::viewDidLoad();
    auto self = sharedAs<QVReportsIncomingArmiesTab>();
    if (!tableView) tableView = QVTableView::create();
    // The wrapper is adopted before the table is put inside it. Without a wrapper the table goes
    // straight into the tab's view and the hint can't shift it.
    qvAdoptControls(*view(), self, {wrapperView, upgradeSensorTowerLabel});
    // The list lives in the wrapper, which the hint moves down.
    if (wrapperView) qvAdoptControls(*wrapperView, self, {tableView});
    else qvAdoptControls(*view(), self, {tableView});
    // The empty text goes into the view that really holds the table, wrapper or tab, so that it
    // moves along with the list.
    if (tableView->superview()) qvreports::showEmptyTextOver(*tableView->superview(), tableView);
    tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
    tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
    // Runs after the table is wired up, because it reloads the rows and also sets the hint and the
    // wrapper's first position.
    refresh();
}

// A known arrival sorts before an unknown one, and two unknown ones are equal. Arrivals of 90
// seconds, unknown and 40 seconds come out as 40, 90, unknown; a caller that reverses the result
// gets unknown, 90, 40.
int QVReportsIncomingArmiesTab::compareIncomingArmyTimes(const QVIncomingArmy& a, const QVIncomingArmy& b) {
    const auto ta = a.arrivalTime(), tb = b.arrivalTime();
    if (ta && tb) return compareNumbers(ta->secondsUntilArrival(), tb->secondsUntilArrival());
    if (ta) return -1;
    if (tb) return 1;
    return 0;
}

// Orders by the number of the behavior, not by the words shown in the row. Armies without a known
// destination come after those with one, and within equal behaviors, or when both are unknown, the
// arrival time decides.
int QVReportsIncomingArmiesTab::compareIncomingArmyBehaviors(const QVIncomingArmy& a, const QVIncomingArmy& b) {
    const auto da = a.destinationBuilding(), db = b.destinationBuilding();
    if (da && db) {
        const auto ba = static_cast<std::uint32_t>(da->armyBehavior), bb = static_cast<std::uint32_t>(db->armyBehavior);
        if (ba != bb) return ba < bb ? -1 : 1;
        return compareIncomingArmyTimes(a, b);
    }
    if (da) return -1;
    if (db) return 1;
    return compareIncomingArmyTimes(a, b);
}

std::string QVReportsIncomingArmiesTab::sourceSortKey(const QVIncomingArmy& army) {
    const auto town = army.sourceTown();
    return army.sourcePlayerName().value_or(kUnknownSortPart) + (town ? town->name : std::string(kUnknownSortPart));
}

int QVReportsIncomingArmiesTab::compareIncomingArmies(const QVIncomingArmy& a, const QVIncomingArmy& b, std::int32_t field,
                                                      bool descending) {
    // Applied by each case to just the part that should follow the direction, which is why the
    // sign isn't flipped once at the end.
    const auto reversed = [descending](int r) { return descending ? -r : r; };
    switch (field) {
        case 1:
            // The time tie-break sits inside the compared result, so descending turns it round as
            // well: among equal behaviors the latest arrival then comes first.
            return reversed(compareIncomingArmyBehaviors(a, b));
        case 2:
        case 3: {
            // An unknown destination town counts as empty text, so those armies tie with each
            // other and are ordered by arrival. With two armies of the same name due in 40 and 90
            // seconds, the 40 stays first even when descending.
            const int byName = field == 2 ? qvreports::compareTextsIgnoringCase(sourceSortKey(a), sourceSortKey(b))
                                          : qvreports::compareTextsIgnoringCase(a.destinationTownName().value_or(""),
                                                                                b.destinationTownName().value_or(""));
            // Ties stay soonest first whichever the direction.
            return byName != 0 ? reversed(byName) : compareIncomingArmyTimes(a, b);
        }
        case 4:
            return reversed(compareIncomingArmyTimes(a, b));
        default:
            return 0;
    }
}

void QVReportsIncomingArmiesTab::refresh() {
    auto player = QVPlayerCommon::localPlayerCommon();
    std::vector<std::shared_ptr<QVIncomingArmy>> list;
    // An army is left out only when both hold: it attacks a stronghold and it has arrived. One
    // still on its way to a stronghold stays listed, as does an arrived army with another target.
    if (player)
        for (const auto& army : player->incomingArmyList())
            if (army && !(army->isAttackingStronghold() && army->hasReachedDestination())) list.push_back(army);
    const std::int32_t field = sortingField();
    const bool descending = sortingDescending();
    // Field and direction are read once before the sort, so every comparison uses the same order.
    // Stability keeps the player's order for armies that compare equal, including all of them
    // under an unknown field.
    sortStably(list, [&](const auto& a, const auto& b) { return compareIncomingArmies(*a, *b, field, descending); });
    incomingArmies_ = std::move(list);
    if (tableView) {
        qvreports::reloadRows(*tableView, incomingArmies_.empty());
        if (incomingArmies_.empty())
            qvreports::setTextIfChanged(tableView->emptyText, kit::translateString("There are currently no incoming armies."));
    }
    // One army that isn't fully identified is enough. An empty list leaves this false, so the hint
    // is hidden and the wrapper returns to its default position.
    bool unidentified = false;
    for (const auto& army : incomingArmies_) unidentified = unidentified || !isFullyIdentified(*army);
    if (upgradeSensorTowerLabel) upgradeSensorTowerLabel->setHidden(!unidentified);
    if (wrapperView) {
        // The location is read, changed and written back so that its other parts survive; only the
        // offset is replaced, with the horizontal part set to 0.
        auto location = wrapperView->location();
        location.offset = {0, unidentified ? wrapperViewInsetPosition : wrapperViewDefaultPosition};
        wrapperView->setLocation(location);
    }
}

std::optional<double> QVReportsIncomingArmiesTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    return qvreports::configuredRowHeight(tableView);
}

std::shared_ptr<platform::ui::TableViewCell> QVReportsIncomingArmiesTab::cellForRow(platform::ui::TableView& table,
                                                                                    platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVReportsIncomingArmyCell>(table.dequeueReusableCell(QVReportsIncomingArmyCell::kIdentifier));
    if (!cell) {
        cell = QVReportsIncomingArmyCell::create();
        // Needed only for a new cell, since a reused one keeps its weak link to the tab.
        cell->setParentMenu(sharedAs<QVReportsIncomingArmiesTab>());
    }
    // The index refers to the filtered and sorted copy, not to the player's list, where the same
    // number may be another army.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < incomingArmies_.size()) cell->setIncomingArmy(incomingArmies_[path.row()]);
    return cell;
}

void QVReportsIncomingArmiesTab::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    // A tap on a row that the current list no longer has is ignored instead of reading past its
    // end.
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= incomingArmies_.size()) return;
    qvreports::openArmyInfoMenu("QVIncomingArmyInfoMenu", "initWithIncomingArmy:", incomingArmies_[path.row()]);
}

// --- cell -----------------------------------------------------------------------------------------

std::shared_ptr<QVReportsIncomingArmyCell> QVReportsIncomingArmyCell::create() {
    auto cell = make<QVReportsIncomingArmyCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The controls are filled in by the configuration, and the list below copies their pointers,
    // so this order matters.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->missionTypeLabel, cell->targetBuildingTypeLabel, cell->destinationBuildingUnknownLabel,
                     cell->sourcePlayerNameLabel, cell->sourcePlayerUnknownLabel, cell->sourceTownNameLabel, cell->sourceTownUnknownLabel,
                     cell->targetTownNameLabel, cell->timeRemainingLabel, cell->timeUnknownLabel, cell->progressBar,
                     cell->goToSourceButton, cell->goToDestinationButton});
    // Events can arrive before the first army is set; the time update returns early in that case.
    QVBroadcaster::sharedInstance().addEventListener(&QVReportsIncomingArmyCell::update, cell, QVMsgPreRenderEvent::kType);
    return cell;
}

void QVReportsIncomingArmyCell::setIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    auto self = sharedAs<QVReportsIncomingArmyCell>();
    // Done while the old pointer is still held, so a reused cell stops reacting to the army of its
    // former row.
    if (incomingArmy_) incomingArmy_->removeDelegate(self);
    incomingArmy_ = army;
    if (incomingArmy_) incomingArmy_->addDelegate(self);
    updateView();
}

void QVReportsIncomingArmyCell::updateView() {
    if (!incomingArmy_) return;
    const auto& army = *incomingArmy_;

    const auto destination = army.destinationBuilding();
    // Known and unknown labels work as opposites, and both are set on each update, because a
    // reused cell or newly gained knowledge can switch the row from one to the other.
    setViewHidden(destinationBuildingUnknownLabel, destination != nullptr);
    setViewHidden(missionTypeLabel, !destination);
    if (destination) {
        qvreports::setTextIfChanged(missionTypeLabel, army.getBehaviorString());
        // An ally's army names no building, and the label appears only for a stronghold. For the
        // rest the building's display name is shown in upper case.
        if (army.isAlly) {
            setViewHidden(targetBuildingTypeLabel, !army.isAttackingStronghold());
            if (army.isAttackingStronghold()) qvreports::setTextIfChanged(targetBuildingTypeLabel, kit::translateString("STRONGHOLD"));
        } else {
            setViewHidden(targetBuildingTypeLabel, false);
            const auto row = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(destination->destinationBuildingType);
            // A building type without a data row gives an empty text, so the name from an earlier
            // army doesn't stay in a reused cell.
            qvreports::setTextIfChanged(targetBuildingTypeLabel, row ? platform::uppercaseStringGetter(row->displayName) : std::string());
        }
    } else {
        setViewHidden(targetBuildingTypeLabel, true);
    }

    const auto sourcePlayer = army.sourcePlayerName();
    setViewHidden(sourcePlayerNameLabel, !sourcePlayer);
    setViewHidden(sourcePlayerUnknownLabel, sourcePlayer.has_value());
    if (sourcePlayer && sourcePlayerNameLabel) {
        // The label is still governed by whether a source name is known; an invasion only swaps
        // that name for the NPC text.
        qvreports::setTextIfChanged(sourcePlayerNameLabel, army.isInvasion() ? kit::translateString("NPC") : *sourcePlayer);
        const auto colour = army.isAlly ? QVColor::allyColor() : QVColor::redSecondaryColor();
        // Without a colour the label keeps the one it has.
        if (colour) sourcePlayerNameLabel->setFontColor(*colour);
    }

    const auto sourceTown = army.sourceTown();
    // For an invasion both town labels are hidden, so the missing town isn't presented as
    // something unknown.
    if (army.isInvasion()) {
        setViewHidden(sourceTownNameLabel, true);
        setViewHidden(sourceTownUnknownLabel, true);
    } else {
        setViewHidden(sourceTownNameLabel, !sourceTown);
        setViewHidden(sourceTownUnknownLabel, sourceTown != nullptr);
        if (sourceTown) qvreports::setTextIfChanged(sourceTownNameLabel, sourceTown->name);
    }

    if (goToSourceButton) {
        // An invasion has no source button at all. For other armies the button stays visible but
        // works only once the source town is known.
        goToSourceButton->setHidden(army.isInvasion());
        goToSourceButton->setEnabled(sourceTown != nullptr);
    }
    if (goToDestinationButton) goToDestinationButton->setEnabled(destination != nullptr);
    // An unknown town clears the label, which may still hold the text of the previous army in a
    // reused cell.
    qvreports::setTextIfChanged(targetTownNameLabel, army.destinationTownName().value_or(""));
    updateTimeRemaining();
}

void QVReportsIncomingArmyCell::updateTimeRemaining() {
    if (!incomingArmy_) return;
    const auto arrival = incomingArmy_->arrivalTime();
    // The zero only stands in for a missing arrival time; the test below checks the arrival
    // itself, so it isn't taken for an army that has just landed.
    const double remaining = arrival ? arrival->secondsUntilArrival() : 0;
    // The remaining time is narrowed to float first, so a positive rest too small for a float
    // counts as zero and ends the countdown.
    const bool counting = arrival && static_cast<float>(remaining) > 0;
    if (counting && progressBar) {
        // The arrival can be dereferenced here because counting is true only when it exists.
        progressBar->setPercent(qvreports::elapsedFraction(remaining, arrival->deltaTotalTimeToDestination));
        const std::string text = QVUtilsCommon::formattedStringFromSeconds(qvreports::wholeSeconds(remaining));
        if (progressBar->text() != text) progressBar->setText(text);
    }
    if (counting) qvreports::setTextIfChanged(timeRemainingLabel, kit::translateString("ARRIVING:"));
    setViewHidden(timeRemainingLabel, !counting);
    setViewHidden(progressBar, !counting);
    // Depends on the arrival being known, not on the countdown. At 12 seconds left the label and
    // bar show; at -3 those two and the unknown label are all hidden; with no arrival only the
    // unknown label shows.
    setViewHidden(timeUnknownLabel, arrival != nullptr);
}

void QVReportsIncomingArmyCell::update(QVEvent&) { updateTimeRemaining(); }

// Redraws everything, since a change may have revealed a source, a destination or a time. It
// doesn't re-sort the list or update the tab's hint.
void QVReportsIncomingArmyCell::incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>&) { updateView(); }

// The refresh rebuilds the list from the player, so the row goes away only if the army has left
// that list by then.
void QVReportsIncomingArmyCell::incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>&) {
    if (auto tab = parentMenu_.lock()) tab->refresh();
}

void QVReportsIncomingArmyCell::didTapGoToSourceLocationButton() {
    if (!incomingArmy_) return;
    // The town is looked up again at the tap and nothing happens without one, so the jump doesn't
    // depend on the button's enabled state.
    if (const auto town = incomingArmy_->sourceTown()) qvreports::jumpToHex(town->hex.x, town->hex.y);
}

void QVReportsIncomingArmyCell::didTapGoToDestinationLocationButton() {
    if (!incomingArmy_) return;
    // The destination's hex is stored with the building, so an unknown building also means there
    // is nowhere to jump to.
    if (const auto building = incomingArmy_->destinationBuilding())
        qvreports::jumpToHex(building->destinationHex.x, building->destinationHex.y);
}
