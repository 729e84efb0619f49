/*
 * Shows a scouting report in a dialog of one or three tabs. setBattleReport stores the report and
 * picks the tab classes, and because that choice also decides the layout, it has to run before the
 * view loads. A tap on a tab button ends in selectTab, which makes a new controller by class name,
 * hands it the report and then wraps its view; the tab fills itself from the report in
 * viewDidLoad. The report level governs how much of the enemy is shown: 2 gives the details, 1
 * gives placeholders. The last function registers the classes that are made by name.
 */
#include "game/reports/QVScoutingReportDetailsMenu.h"

#include <algorithm>
#include <mutex>

#include <fmt/format.h>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVErrorStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/menus/QVArmyInfoMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVResourceTypes.h"
#include "game/records/QVUnit.h"
#include "game/records/QVWorldBounds.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/reports/QVStarvationReportDetailsMenu.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"

namespace {

using platform::Value;

// Menus made by class name are given their report through this initializer.
template <class T>
void describeReportInitializer(platform::ClassInfo& i) {
    i.addMethod("initWithBattleReport:", [](platform::Object& self, const std::vector<Value>& args) -> Value {
        auto* menu = dynamic_cast<T*>(&self);
        // A missing argument and a value of another type both end up as null here. Null is logged
        // but still passed on, which leaves the menu with the battle tab alone.
        auto report = args.empty() ? nullptr : args[0].as<std::shared_ptr<QVBattleReport>>().value_or(nullptr);
        if (!menu) return Value();
        if (!report) platform::logError("%s: initWithBattleReport: without a full report", self.className().c_str());
        menu->setBattleReport(report);
        return Value();
    });
}

void describeQVScoutingReportDetailsMenu(platform::ClassInfo& i) {
    using M = QVScoutingReportDetailsMenu;
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, battleButton);
    XK_PROPERTY(i, M, unitsButton);
    XK_PROPERTY(i, M, locationButton);
    describeReportInitializer<M>(i);
    // The selectors are matched as strings, so renaming a C++ method does not rename what a
    // configured button calls.
    i.addMethod("didTapBattleButton:", platform::bindMethod(&M::didTapBattleButton));
    i.addMethod("didTapUnitsButton:", platform::bindMethod(&M::didTapUnitsButton));
    i.addMethod("didTapLocationButton:", platform::bindMethod(&M::didTapLocationButton));
    i.addMethod("didTapWatchBattleButton:", platform::bindMethod(&M::didTapWatchBattleButton));
    i.addMethod("didTapGoToBaseButton:", platform::bindMethod(&M::didTapGoToBaseButton));
    i.addMethod("didTapGoToEnemyBaseButton:", platform::bindMethod(&M::didTapGoToEnemyBaseButton));
}

void describeBattleTab(platform::ClassInfo& i) {
    using T = QVScoutingReportBattleTab;
    // The row heights and the column width are properties, so the grid's measures can be set from
    // the configuration; itemHeight and the size callback read them.
    XK_PROPERTY(i, T, valueRowHeight);
    XK_PROPERTY(i, T, commanderRowHeight);
    XK_PROPERTY(i, T, unitRowHeight);
    XK_PROPERTY(i, T, columnWidth);
    XK_PROPERTY(i, T, collectionView);
    XK_PROPERTY(i, T, topContainerImageView);
    XK_PROPERTY(i, T, battleResultLabel);
    XK_PROPERTY(i, T, battleDetailsLabel);
    XK_PROPERTY(i, T, xpEarnedLabel);
    XK_PROPERTY(i, T, unitsRepairedLabel);
    XK_PROPERTY(i, T, baseMoraleStaticLabel);
    XK_PROPERTY(i, T, moraleProgressBar);
    XK_PROPERTY(i, T, itemImageView);
}

void describeUnitsTab(platform::ClassInfo& i) {
    using T = QVScoutingReportUnitsTab;
    XK_PROPERTY(i, T, armyInfoPanel);
    XK_PROPERTY(i, T, messageLabel);
    XK_PROPERTY(i, T, titleLabel);
    XK_PROPERTY(i, T, broadcastBattleReportButton);
    i.addMethod("didTapBroadcastScoutReportButton:", platform::bindMethod(&T::didTapBroadcastScoutReportButton));
}

void describeLocationTab(platform::ClassInfo& i) {
    using T = QVScoutingReportLocationTab;
    XK_PROPERTY(i, T, buildingPanelImageView);
    XK_PROPERTY(i, T, buildingImageView);
    XK_PROPERTY(i, T, buildingLevelLabel);
    XK_PROPERTY(i, T, buildingNameLabel);
    XK_PROPERTY(i, T, buildingHealthOrMoraleStaticLabel);
    XK_PROPERTY(i, T, buildingHealthOrMoraleLabel);
    XK_PROPERTY(i, T, buildingStealableAmountLabel);
    XK_PROPERTY(i, T, buildingStealableAmountStaticLabel);
    XK_PROPERTY(i, T, resourcePanelImageView);
    XK_PROPERTY(i, T, resourceImageView);
    XK_PROPERTY(i, T, resourceLevelLabel);
    XK_PROPERTY(i, T, resourceNameLabel);
    XK_PROPERTY(i, T, resourceLeftNameLabel);
    XK_PROPERTY(i, T, resourceStealableAmountLabel);
    XK_PROPERTY(i, T, resourceLeftAmountLabel);
}

// Null is accepted because a configuration need not supply each view; the callers below rely on
// that.
void setHidden(const std::shared_ptr<platform::ui::View>& view, bool hidden) {
    if (view) view->setHidden(hidden);
}

void paintRed(const std::shared_ptr<XKLabel>& label) {
    if (label) label->setFontColor(*QVColor::redTertiaryColor());
}

// Null when no row has the report's building type, so callers have to test the result.
std::shared_ptr<QVBuildingStaticObject> targetBuildingRow(const QVBattleReport& report) {
    return XKStaticObject::lookupObjectById<QVBuildingStaticObject>(report.buildingType);
}

// A missing building or a building without a type row counts as not a capital, so a true result
// also proves that the building is there.
bool isCapitalRow(const std::shared_ptr<QVBuildingStaticObject>& building) {
    auto type = building ? building->buildingTypeStaticObject() : nullptr;
    return type && type->isCapital();
}

std::string amountText(double amount) { return QVUtilsCommon::formattedStringFromResourceAmount(amount); }

// The morale bar's fill: over a maximum that is not above 0 the bar stays empty.
float moraleFill(std::int32_t morale, double maxMorale) {
    // Written as a negated test so that a NaN maximum also gives an empty bar. Otherwise the share
    // is clamped: 30 of 120 fills 0.25, and 150 of 120 fills 1.
    if (!(maxMorale > 0)) return 0;
    return static_cast<float>(std::clamp(static_cast<double>(morale) / maxMorale, 0.0, 1.0));
}

// The army panel is made by class name from the configuration; a configuration naming another
// class leaves it blank with a log line.
std::shared_ptr<QVArmyInfoPanel> armyPanel(const std::shared_ptr<platform::ui::View>& panel) {
    // The cast gives null for a missing panel as well as for one of another class, so callers test
    // the result before filling it.
    auto p = std::dynamic_pointer_cast<QVArmyInfoPanel>(panel);
    if (!p) platform::logError("Scouting report: the army panel is not a QVArmyInfoPanel");
    return p;
}

void sendGuildChatMessage(const std::string& text) {
    auto chat = QVChatManager::sharedInstance();
    auto game = QVGameCommon::sharedInstance();
    const auto& connection = game ? game->connectionManager() : nullptr;
    // A missing game, connection or guild channel all end as an empty channel, so the single test
    // below covers the whole chain.
    const auto channel = connection ? connection->chatGuildChannel() : std::nullopt;
    if (!chat || !channel) {
        platform::logError("Scouting report: no guild chat to take the report");
        return;
    }
    chat->sendMessage(text, channel);
}

}  // namespace

// The three concrete tabs name QVScoutingReportTab as their base, and selectTab casts to that
// type; a class with another base would be refused there.
PLATFORM_CLASS_IMPL(QVScoutingReportTab, XKViewController)
PLATFORM_CLASS_IMPL_WITH(QVScoutingReportDetailsMenu, XKDialog, describeQVScoutingReportDetailsMenu)
PLATFORM_CLASS_IMPL_WITH(QVScoutingReportBattleTab, QVScoutingReportTab, describeBattleTab)
PLATFORM_CLASS_IMPL_WITH(QVScoutingReportUnitsTab, QVScoutingReportTab, describeUnitsTab)
PLATFORM_CLASS_IMPL_WITH(QVScoutingReportLocationTab, QVScoutingReportTab, describeLocationTab)

// --- the menu -------------------------------------------------------------------------------------

std::shared_ptr<QVScoutingReportDetailsMenu> QVScoutingReportDetailsMenu::initWithBattleReport(
    const std::shared_ptr<QVBattleReport>& report) {
    auto menu = create();
    menu->setBattleReport(report);
    return menu;
}

void QVScoutingReportDetailsMenu::setBattleReport(const std::shared_ptr<QVBattleReport>& report) {
    battleReport_ = report;
    // The position in this list is the tab index: 0 battle, 1 units, 2 location. The enemy's units
    // and location are offered only when the active player or an ally attacked; a null report also
    // gets the battle tab alone.
    if (report && report->activePlayerOrAllyIsAttacker())
        tabDialogs_ = {"QVScoutingReportBattleTab", "QVScoutingReportUnitsTab", "QVScoutingReportLocationTab"};
    else
        tabDialogs_ = {"QVScoutingReportBattleTab"};
}

std::shared_ptr<XKDialog> QVScoutingReportDetailsMenu::debugCloneDialog() const { return initWithBattleReport(battleReport_); }

// The scouted player's layout is the view's only one: applied over the full layout, it would add
// the view's configured buttons a second time.
XKConfigurationPtr QVScoutingReportDetailsMenu::defaultConfiguration() const {
    // A single tab stands for the scouted side here. When the named layout cannot be found, the
    // dialog's normal configuration is used instead.
    if (tabDialogs_.size() == 1)
        if (auto c = XKConfiguration::configurationNamed(kPlayerScoutedConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

void QVScoutingReportDetailsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    if (!battleReport_) platform::logError("QVScoutingReportDetailsMenu: shown without a report");
    auto self = sharedAs<QVScoutingReportDetailsMenu>();
    // The watch and go-to buttons are plain configured buttons of the view.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptControls(*view(), self, {buttonBar, wrapperView});
    // A button that already has a superview stays where the configuration put it. The others join
    // the bar in tab order, so that bar positions match the indexes selectTab takes.
    for (const auto& b : {battleButton, unitsButton, locationButton}) {
        if (!b) continue;
        if (!b->target()) b->setTarget(self);
        if (buttonBar && !b->superview()) buttonBar->addButton(b);
    }
    // Comes after the loop so that the bar is offered the buttons first.
    qvAdoptControls(*view(), self, {battleButton, unitsButton, locationButton});
    if (buttonBar) buttonBar->setSelectedIndex(0);
    // Index 0 exists in both tab lists, so the first selection works for either layout.
    selectTab(0);
}

void QVScoutingReportDetailsMenu::selectTab(std::int32_t index) {
    // The sign is tested before the cast to an unsigned size. With the battle tab alone, indexes 1
    // and 2 are logged and ignored, and the current tab stays.
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs_.size()) {
        platform::logInfo("---- Scouting tab %i ignored: %zu tabs", index, tabDialogs_.size());
        return;
    }
    auto tab = std::dynamic_pointer_cast<QVScoutingReportTab>(qvMakeObjectNamed(tabDialogs_[index]));
    // Covers both a name that yields no object and an object of some other class; either way the
    // previous tab stays selected.
    if (!tab) {
        platform::logError("QVScoutingReportDetailsMenu: cannot make %s", tabDialogs_[index].c_str());
        return;
    }
    // The report has to be handed over before view() is called below, because the tabs read it in
    // viewDidLoad and would otherwise report that there is none.
    tab->initWithBattleReport(battleReport_);
    if (wrapperView) {
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        wrapperView->setWrappedView(tab->view());
    }
    // The menu holds the controller while its view is on show; the previous controller is let go
    // only after its view has left the wrapper.
    selectedTab_ = tab;
}

void QVScoutingReportDetailsMenu::didTapBattleButton() {
    platform::logInfo("Select Tab 0!");
    selectTab(0);
}

void QVScoutingReportDetailsMenu::didTapUnitsButton() {
    platform::logInfo("Select Tab 1!");
    selectTab(1);
}

void QVScoutingReportDetailsMenu::didTapLocationButton() {
    platform::logInfo("Select Tab 2!");
    selectTab(2);
}

void QVScoutingReportDetailsMenu::didTapWatchBattleButton() {
    platform::logInfo("Watch Battle!");
    if (!battleReport_) return;
    // The replayer is an optional callable, so without one the tap only logs.
    if (const auto& replay = QVGameCommon::battleReplayer()) replay(battleReport_);
}

void QVScoutingReportDetailsMenu::didTapGoToBaseButton() {
    platform::logInfo("Go To Base!");
    goToTownOf(true);
}

void QVScoutingReportDetailsMenu::didTapGoToEnemyBaseButton() {
    platform::logInfo("Go To Enemy Base!");
    goToTownOf(false);
}

void QVScoutingReportDetailsMenu::goToTownOf(bool playerSide) {
    // Read before the dialogs close: closing may release this menu.
    const auto report = battleReport_;
    // The dialogs close before the side is looked up, so they are gone even when the camera then
    // has nowhere to go. From here on the code uses only the local report and the argument, not
    // members.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    // A missing report and a report lacking the wanted participant both give null and share the
    // log line below.
    auto side = !report ? nullptr : playerSide ? report->getPlayerBattleParticipant() : report->getEnemyBattleParticipant();
    if (!side) {
        platform::logError("Scouting report without the %s side: the camera stays", playerSide ? "player's" : "enemy's");
        return;
    }
    qvJumpCameraToHex(side->townHexX, side->townHexY);
}

// --- battle tab -----------------------------------------------------------------------------------

void QVScoutingReportBattleTab::initWithBattleReport(const std::shared_ptr<QVBattleReport>& report) {
    QVScoutingReportTab::initWithBattleReport(report);
    // A null report leaves the lists untouched; itemCount and viewDidLoad make their own test for
    // it.
    if (!report) return;
    const auto count = [](const std::shared_ptr<QVBattleParticipant>& p) {
        return p ? static_cast<std::int32_t>(p->commanders.size()) : 0;
    };
    // The larger side sets the number of commander rows for both columns, so that the unit rows
    // start level. With two defending commanders and one attacking there are two rows, and the
    // shorter column has a blank in the second.
    maxCommandersCount = std::max(count(report->defender), count(report->attacker));
    playerCommanders = report->getPlayerCommanders();
    enemyCommanders = report->getEnemyCommanders();
    playerScouts = report->getPlayerScouts();
    enemyScouts = report->getEnemyScouts();
    // What remains is kept in separate lists; itemAt pairs them with the scouts by unit id.
    playerScoutsRemaining = report->getPlayerUnitsRemaining();
    enemyScoutsRemaining = report->getEnemyUnitsRemaining();
}

bool QVScoutingReportBattleTab::showMorale() const { return battleReport && isCapitalRow(targetBuildingRow(*battleReport)); }

void QVScoutingReportBattleTab::viewDidLoad() {
    QVScoutingReportTab::viewDidLoad();
    auto self = sharedAs<QVScoutingReportBattleTab>();
    qvAdoptControls(*view(), self,
                    {topContainerImageView, collectionView, battleResultLabel, battleDetailsLabel, xpEarnedLabel, unitsRepairedLabel,
                     baseMoraleStaticLabel, moraleProgressBar, itemImageView});
    if (collectionView) {
        // Rows down the page, the player's side left (the kit's grids flow sideways).
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    // Tested after the grid is wired up; itemCount gives 0 without a report, so the grid simply
    // has no cells.
    if (!battleReport) {
        platform::logError("QVScoutingReportBattleTab: no report");
        return;
    }
    const auto& report = *battleReport;
    if (battleResultLabel) battleResultLabel->setTitle(report.getBattleTitle());

    const auto building = targetBuildingRow(report);
    if (itemImageView) {
        if (building) itemImageView->setImagePath(building->imagePath());
        // The image view is hidden when there is no building row, so it does not keep a picture
        // that belongs to nothing.
        itemImageView->setHidden(!building);
    }

    // True only for a capital, which means the building row exists; the success branch below
    // dereferences building on the strength of that.
    const bool morale = showMorale();
    // Hidden unless one of the two branches fills the bar. A target that is not a capital, or a
    // lost defence, therefore leaves both the bar and its caption hidden.
    bool hideMorale = true;
    if (!report.activePlayerWon()) {
        if (battleResultLabel) xkApplyString(battleResultLabel, kDefeatLabelConfiguration);
        // A failed scouting attack on a capital still shows the bar, but empty and with red
        // question marks in place of a figure.
        if (report.activePlayerOrAllyIsAttacker() && morale && moraleProgressBar) {
            hideMorale = false;
            moraleProgressBar->setPercent(0);
            moraleProgressBar->setText("???");
            paintRed(moraleProgressBar->label());
        }
    } else {
        if (battleResultLabel) xkApplyString(battleResultLabel, kSuccessLabelConfiguration);
        if (morale && moraleProgressBar) {
            hideMorale = false;
            const auto level = building->buildingLevelAtRank(report.buildingLevel);
            // Morale below 0 is shown as 0, and the same value feeds both the text and the fill.
            // If the building level has no row, the maximum is 0, so the bar stays empty while the
            // number still appears.
            const std::int32_t m = std::max(report.townMorale, 0);
            moraleProgressBar->setPercent(moraleFill(m, level ? level->maxMoraleAmount : 0));
            moraleProgressBar->setText(fmt::format("{}", m));
        }
    }
    setHidden(moraleProgressBar, hideMorale);
    setHidden(baseMoraleStaticLabel, hideMorale);

    // The details label is touched only for a failed report; otherwise it keeps the text and
    // visibility its configuration gave it.
    if (report.hasFailed() && battleDetailsLabel) {
        battleDetailsLabel->setHidden(false);
        battleDetailsLabel->setTitle(report.getFailureDescription());
        paintRed(battleDetailsLabel);
    }
    if (collectionView) collectionView->reloadData();
}

int QVScoutingReportBattleTab::itemCount() const {
    if (!battleReport) return 0;
    const auto size = [](const std::shared_ptr<QVBattleParticipant>& p) {
        return p ? static_cast<std::int64_t>(p->units.size() + p->commanders.size()) : 0;
    };
    // The 4 stands for two value rows of two cells. Below them each column gets as many rows as
    // the larger side has units and commanders together: with 3 units and 1 commander against 2
    // and 1, that is 4 + 2 * 4 = 12 cells in 6 rows.
    return static_cast<int>(4 + 2 * std::max(size(battleReport->defender), size(battleReport->attacker)));
}

float QVScoutingReportBattleTab::itemHeight(int index) const {
    if (index < 4) return valueRowHeight;
    // Two cells share a row, so index / 2 is the row, and commander rows begin at row 2. With
    // maxCommandersCount 1, indexes 4 and 5 get the commander height and index 6 onwards the unit
    // height. itemAt splits the rows at the same places, so change both together.
    return index / 2 < maxCommandersCount + 2 ? commanderRowHeight : unitRowHeight;
}

QVReportGridItem QVScoutingReportBattleTab::itemAt(int index) const {
    using Kind = QVReportGridItem::Kind;
    // Returned wherever a column has nothing for a row. The cell still takes its place in the
    // grid, which keeps the player on even indexes and the enemy on odd ones.
    QVReportGridItem empty;
    if (!battleReport || index < 0 || index >= itemCount()) return empty;
    const auto& report = *battleReport;
    const int row = index / 2;
    const bool player = index % 2 == 0;
    const std::int32_t level = report.reportLevel;
    const char* valueCell = player ? "Battle Report Details Value Panel Your Unit Cell" : "Battle Report Details Value Panel Enemy Unit Cell";

    if (row == 0) {
        // The enemy's losses are given only at report level 2, while the player's own are shown at
        // any level.
        if (!player && level != 2) return QVReportGridItem::value(valueCell, "???");
        const double lost = player ? report.getPlayerUnitValueLost() : report.getEnemyUnitValueLost();
        return QVReportGridItem::value(valueCell, kit::localizeDynamicString("UNIT VALUE LOST: %1$s", {Value(qvReportFloor(lost))}));
    }
    if (row == 1) {
        // Battle points do not depend on the report level; both columns show their number.
        const std::int32_t points = player ? report.getPlayerAttackPointsGained() : report.getEnemyAttackPointsGained();
        return QVReportGridItem::value(valueCell, kit::localizeDynamicString("BATTLE POINTS: %1$s", {Value(points)}));
    }
    if (row < 2 + maxCommandersCount) {
        // Takes off the two value rows, so row 2 is the first commander of each side.
        const auto k = static_cast<std::size_t>(row - 2);
        if (player)
            return k < playerCommanders.size()
                       ? QVReportGridItem::commander("Battle Report Details Your Commander Cell", playerCommanders[k])
                       : empty;
        if (level == 2)
            return k < enemyCommanders.size()
                       ? QVReportGridItem::commander("Battle Report Details Enemy Commander Cell", enemyCommanders[k])
                       : empty;
        // At level 1 a single placeholder in the first slot stands for the enemy's commanders, and
        // the slots after it stay blank. At any other level below the full report the enemy's
        // column is blank here.
        if (level == 1 && k == 0)
            return QVReportGridItem::placeholder(Kind::UnknownCommander, "Battle Report Details Unknown Commander Cell");
        return empty;
    }
    // Takes off the value rows and the commander rows: with one commander row, row 5 gives 5 - 2 -
    // 1 = 2, the third unit.
    const auto u = static_cast<std::size_t>(row - 2 - maxCommandersCount);
    if (player) {
        // A null entry leaves a blank cell instead of moving later units up, so the rows keep
        // their list positions.
        if (u >= playerScouts.size() || !playerScouts[u]) return empty;
        // The remaining amount is looked up by unit id, not by position, so the two lists need not
        // be in the same order.
        return QVReportGridItem::unit("Battle Report Details Your Unit Cell", playerScouts[u],
                                      qvRemainingAmountOfUnit(playerScoutsRemaining, playerScouts[u]->unitId));
    }
    if (level == 2) {
        if (u >= enemyScouts.size() || !enemyScouts[u]) return empty;
        return QVReportGridItem::unit("Battle Report Details Enemy Unit Cell", enemyScouts[u],
                                      qvRemainingAmountOfUnit(enemyScoutsRemaining, enemyScouts[u]->unitId));
    }
    // As with commanders, level 1 shows one unknown unit in the first unit row and nothing below
    // it.
    if (level == 1 && u == 0) return QVReportGridItem::placeholder(Kind::UnknownUnit, "QVBattleReportDetailsUnknownUnitCell");
    return empty;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVScoutingReportBattleTab::cellForItem(platform::ui::CollectionView&,
                                                                                         platform::ui::IndexPath path) {
    // Cells are dequeued from the tab's own collection view, not from the argument, so it has to
    // be tested here.
    if (!collectionView) return nullptr;
    return qvDequeueReportCell(*collectionView, path, itemAt(path.item));
}

std::optional<platform::Size> QVScoutingReportBattleTab::collectionViewLayoutSizeForItem(platform::ui::CollectionView&,
                                                                                        platform::ui::CollectionViewFlowLayout&,
                                                                                        platform::ui::IndexPath path) {
    // All cells have the same width. The even and odd columns of itemAt line up on screen only
    // while exactly two cells of columnWidth fit side by side.
    return platform::Size{columnWidth, itemHeight(path.item)};
}

// --- units tab ------------------------------------------------------------------------------------

void QVScoutingReportUnitsTab::viewDidLoad() {
    QVScoutingReportTab::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVScoutingReportUnitsTab>(), {armyInfoPanel, titleLabel, messageLabel, broadcastBattleReportButton});
    // Without a report the level is 0 and falls through to the last branch, so battleReport is
    // dereferenced only at level 2, where it must exist.
    const std::int32_t level = battleReport ? battleReport->reportLevel : 0;
    if (level == 2) {
        setHidden(messageLabel, true);
        // Null entries are dropped before the panel gets the list.
        std::vector<std::shared_ptr<QVUnit>> units;
        for (const auto& u : battleReport->getEnemyScoutedUnits())
            if (u) units.push_back(u);
        if (auto panel = armyPanel(armyInfoPanel)) panel->setUnits(units);
    } else if (level == 1) {
        // At level 1 the message keeps its configured text; only an unknown level replaces it.
        setHidden(messageLabel, false);
        if (auto panel = armyPanel(armyInfoPanel)) panel->setUnknownUnits();
    } else {
        platform::logError("Scouting report level %d is not known", level);
        setHidden(messageLabel, false);
        setText(messageLabel, kit::translateString("UNKNOWN REPORT LEVEL!"));
    }
    auto player = QVPlayerCommon::localPlayerCommon();
    // Both a guild and the game property are needed. The button is set either way, so its
    // configured visibility does not matter.
    const bool canBroadcast = player && player->hasGuild() && QVSharedGameProperties::current()->enableBroadcastBattleReports;
    setHidden(broadcastBattleReportButton, !canBroadcast);
}

void QVScoutingReportUnitsTab::didTapBroadcastScoutReportButton() {
    auto player = QVPlayerCommon::localPlayerCommon();
    // The guild is tested again at the tap, since the player may have left it while the tab was
    // open.
    if (!player || !player->hasGuild() || !battleReport) return;
    // Sent before the dialogs close, because closing them may release this tab together with its
    // report.
    sendGuildChatMessage(battleReport->shortDefenderEnemyDescription());
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(1, std::nullopt);
}

// --- location tab ---------------------------------------------------------------------------------

void QVScoutingReportLocationTab::viewDidLoad() {
    QVScoutingReportTab::viewDidLoad();
    auto self = sharedAs<QVScoutingReportLocationTab>();
    qvAdoptControls(*view(), self, {buildingPanelImageView, resourcePanelImageView});
    // Each panel carries its own labels, so hiding a panel hides them too.
    if (buildingPanelImageView)
        qvAdoptControls(*buildingPanelImageView, self,
                        {buildingImageView, buildingLevelLabel, buildingNameLabel, buildingHealthOrMoraleStaticLabel,
                         buildingHealthOrMoraleLabel, buildingStealableAmountLabel, buildingStealableAmountStaticLabel});
    if (resourcePanelImageView)
        qvAdoptControls(*resourcePanelImageView, self,
                        {resourceImageView, resourceLevelLabel, resourceNameLabel, resourceLeftNameLabel, resourceStealableAmountLabel,
                         resourceLeftAmountLabel});
    // The two fill methods dereference battleReport without a test, so they may only be called
    // after this one.
    if (!battleReport) {
        platform::logError("QVScoutingReportLocationTab: no report");
        return;
    }
    fillBuildingPanel();
    fillResourcePanel();
}

void QVScoutingReportLocationTab::fillBuildingPanel() {
    const auto& report = *battleReport;
    // Building types count from 1; anything lower means the report has no building, and hiding the
    // panel takes its labels along.
    if (report.buildingType < 1) {
        setHidden(buildingPanelImageView, true);
        return;
    }
    setHidden(buildingPanelImageView, false);
    const auto building = targetBuildingRow(report);
    // A missing row is only logged. The panel then stays visible with an empty name and question
    // marks for the health.
    if (!building) platform::logError("Scouting report: no building row %d", report.buildingType);
    const auto level = building ? building->buildingLevelAtRank(report.buildingLevel) : nullptr;
    const bool capital = isCapitalRow(building);
    if (buildingImageView && building) buildingImageView->setImagePath(building->imagePath());

    if (buildingLevelLabel) {
        if (report.buildingLevel >= 1) {
            // The number goes into the parameter of the label's configured title, so the wording
            // around it stays with the configuration.
            buildingLevelLabel->setTitleParameter1(Value(report.buildingLevel));
        } else {
            buildingLevelLabel->setTitleParameter1(Value("?"));
            paintRed(buildingHealthOrMoraleLabel);
        }
    }
    const std::string name = building ? building->displayName : std::string();
    // Occupation is mentioned only for a capital. The suffix is translated first and the whole
    // text then put in capitals, so a row named Castle reads CASTLE (UNDER OCCUPATION) in English.
    if (capital && report.isOccupied)
        setText(buildingNameLabel, platform::uppercaseStringGetter(fmt::format("{} ({})", name, kit::translateString("UNDER OCCUPATION"))));
    else
        setText(buildingNameLabel, platform::uppercaseStringGetter(name));

    // A capital shows morale in place of health and has no stealable amount, so it leaves early
    // with those two labels hidden.
    if (capital) {
        setText(buildingHealthOrMoraleStaticLabel, kit::translateString("MORALE:"));
        if (level) {
            // The maximum is printed without decimals: morale 75 with a maximum of 100.0 reads
            // 75/100.
            setText(buildingHealthOrMoraleLabel, fmt::format("{}/{:.0f}", report.townMorale, level->maxMoraleAmount));
        } else {
            setText(buildingHealthOrMoraleLabel, "?/?");
            paintRed(buildingHealthOrMoraleLabel);
        }
        setHidden(buildingStealableAmountLabel, true);
        setHidden(buildingStealableAmountStaticLabel, true);
        return;
    }
    setText(buildingHealthOrMoraleStaticLabel, kit::translateString("HEALTH:"));
    // Level is null both for an unknown building and for a building level without a row; either
    // way the text is ?/? in red.
    if (level) {
        setText(buildingHealthOrMoraleLabel, fmt::format("{}/{}", report.buildingCurrentHealth, level->health));
    } else {
        setText(buildingHealthOrMoraleLabel, "?/?");
        paintRed(buildingHealthOrMoraleLabel);
    }
    setText(buildingStealableAmountLabel, amountText(report.stealableAmount));
    // Shown explicitly, so the labels appear even if the configuration has them hidden.
    setHidden(buildingStealableAmountLabel, false);
    setHidden(buildingStealableAmountStaticLabel, false);
}

void QVScoutingReportLocationTab::fillResourcePanel() {
    const auto& report = *battleReport;
    // Patch levels also count from 1; a lower level means there is no resource patch to show.
    if (report.resourcePatchLevel < 1) {
        setHidden(resourcePanelImageView, true);
        return;
    }
    if (resourcePanelImageView) {
        resourcePanelImageView->setHidden(false);
        // Without a building the patch shows where the building would be.
        if (report.buildingType < 1 && buildingPanelImageView) resourcePanelImageView->setLocation(buildingPanelImageView->location());
    }
    // A type without a player-facing name is shown as a question mark, which the later change to
    // capitals leaves as it is.
    const std::string name = QVResourceTypes::playerFacingResourceNameForType(qvResourceTypeFromWire(report.resourcePatchType)).value_or("?");
    // The level row is looked up by the raw type from the report, whereas the name and image use
    // the converted type.
    const auto level = QVResourceLevelStaticObject::resourceLevelWithType(report.resourcePatchType, report.resourcePatchLevel);
    if (!level) platform::logError("Scouting report: no level %d of resource %d", report.resourcePatchLevel, report.resourcePatchType);
    if (resourceImageView) resourceImageView->setImagePath(QVResourceTypes::resourceImagePath(qvResourceTypeFromWire(report.resourcePatchType)));
    if (resourceLevelLabel) resourceLevelLabel->setTitleParameter1(Value(report.resourcePatchLevel));
    if (resourceNameLabel) resourceNameLabel->setTitleParameter1(Value(platform::uppercaseStringGetter(name)));
    setText(resourceStealableAmountLabel, amountText(report.stealableAmount));
    // A missing level row counts as not depletable. The amount left is then hidden, while the
    // name, level and stealable amount are still shown.
    const bool depletable = level && level->isDepletable;
    if (depletable) {
        if (resourceLeftNameLabel) resourceLeftNameLabel->setTitleParameter1(Value(platform::uppercaseStringGetter(name)));
        setText(resourceLeftAmountLabel, amountText(report.depletableResourceLeft));
    }
    // Set in both cases, so the caption and the amount always appear or disappear together.
    setHidden(resourceLeftNameLabel, !depletable);
    setHidden(resourceLeftAmountLabel, !depletable);
}

// --- registration ---------------------------------------------------------------------------------

void qvRegisterScoutingReportClasses() {
    static std::once_flag once;
    // Repeated calls do nothing, so any code that needs these classes may call this first.
    std::call_once(once, [] {
        // The battle tab's grid takes its cells from these shared cell classes, so they are
        // registered along with the tabs.
        qvRegisterBattleReportDetailsCellClasses();
        auto& r = platform::ClassRegistry::shared();
        // selectTab makes the tabs from the names in tabDialogs_, so a new tab class has to be
        // added to this list as well.
        for (const platform::ClassInfo* info :
             {&QVScoutingReportTab::staticClassInfo(), &QVScoutingReportDetailsMenu::staticClassInfo(),
              &QVScoutingReportBattleTab::staticClassInfo(), &QVScoutingReportUnitsTab::staticClassInfo(),
              &QVScoutingReportLocationTab::staticClassInfo(), &QVStarvationReportDetailsMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
