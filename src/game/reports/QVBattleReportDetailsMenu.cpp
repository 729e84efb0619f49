/*
 * Shows one battle report as a dialog: a header, slots for the resources and items taken, and a
 * two-column grid with the attacker on the left. setUpWithBattleReport stores the report with the
 * lists and row counts drawn from it, and must run before the view loads. The configuration then
 * creates the slots, and viewDidLoad fills the header and loads the grid. numberOfItems,
 * sizeForItem and cellForItem follow one row plan of value, commander, unit and loot rows, so they
 * have to change together. Sharing sets up a second menu with the same report and draws it off
 * screen.
 */
#include "game/reports/QVBattleReportDetailsMenu.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/map/QVCamera.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVBattleReport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVCommanderModel.h"
#include "game/records/QVLoot.h"
#include "game/records/QVUnit.h"
#include "game/records/QVWorldBounds.h"
#include "game/reports/QVBattleReportDetailsCells.h"
#include "game/reports/QVReportsBattleHistory.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVConnectionManager.h"
#include "game/session/QVSocialNetworkAccount.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVBlockingViewController.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVViewCapture.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "game/ui/QVViewHelpers.h"

namespace {

using platform::Value;
using Menu = QVBattleReportDetailsMenu;

constexpr const char* kSlotConfiguration = "Reports Battle History Details Loot Slot";
// Row whose picture stands in when an outpost battle's own building type has no static row.
constexpr std::int32_t kOutpostBuildingId = 11000;

// Publishes a location member under a name. The member pointer is captured by both lambdas, so one
// helper serves the setter and the getter of all four locations.
void location(platform::ClassInfo& i, const char* name, XKGraphicLocation Menu::*field) {
    i.addProperty(xk::makeWrappedProperty<Menu, XKGraphicLocation>(
        name, [field](Menu& m, const XKGraphicLocation& l) { m.*field = l; }, [field](const Menu& m) { return m.*field; }));
}

// Lists what configurations may set and which methods can be called by name. The location and
// method names are plain strings, so renaming a member or method here does not carry over to the
// configurations and buttons that use them.
void describeQVBattleReportDetailsMenu(platform::ClassInfo& i) {
    location(i, "resourceSlotsLocation", &Menu::resourceSlotsLocation);
    location(i, "lootSlotsLocation", &Menu::lootSlotsLocation);
    location(i, "allyReportResultLocation", &Menu::allyReportResultLocation);
    location(i, "allyReportMoraleProgressBarLocation", &Menu::allyReportMoraleProgressBarLocation);
    XK_PROPERTY(i, Menu, resourceSlotsSpacing);
    XK_PROPERTY(i, Menu, resourceSlotsCount);
    XK_PROPERTY(i, Menu, lootSlotsSpacing);
    XK_PROPERTY(i, Menu, lootSlotsCount);
    XK_PROPERTY(i, Menu, valueRowHeight);
    XK_PROPERTY(i, Menu, commanderRowHeight);
    XK_PROPERTY(i, Menu, unitRowHeight);
    XK_PROPERTY(i, Menu, columnWidth);
    XK_PROPERTY(i, Menu, collectionView);
    XK_PROPERTY(i, Menu, goToEnemyBaseButton);
    XK_PROPERTY(i, Menu, broadcastBattleReportButton);
    XK_PROPERTY(i, Menu, shareFacebookButton);
    XK_PROPERTY(i, Menu, buildingImageView);
    XK_PROPERTY(i, Menu, resourceSlotsContainer);
    XK_PROPERTY(i, Menu, lootSlotsContainer);
    XK_PROPERTY(i, Menu, lootContainerImageView);
    XK_PROPERTY(i, Menu, containerImageView);
    XK_PROPERTY(i, Menu, noLootLabel);
    XK_PROPERTY(i, Menu, battleResultLabel);
    XK_PROPERTY(i, Menu, battleDetailsLabel);
    XK_PROPERTY(i, Menu, lootLabel);
    XK_PROPERTY(i, Menu, attackerColumnLabel);
    XK_PROPERTY(i, Menu, defenderColumnLabel);
    XK_PROPERTY(i, Menu, moraleStaticLabel);
    XK_PROPERTY(i, Menu, alliedReportSummaryLabel);
    XK_PROPERTY(i, Menu, uniqueIdLabel);
    XK_PROPERTY(i, Menu, capacityLabel);
    XK_PROPERTY(i, Menu, moraleProgressBar);
    XK_PROPERTY(i, Menu, attackerTextRun);
    XK_PROPERTY(i, Menu, defenderTextRun);
    i.addMethod("initWithBattleReport:", [](platform::Object& self, const std::vector<Value>& args) -> Value {
        auto* menu = dynamic_cast<Menu*>(&self);
        // A missing argument, one that is not an object and an object of another class all become
        // null. Setup still goes ahead with null, and viewDidLoad then leaves the dialog unfilled.
        const auto report =
            !args.empty() && args[0].isObject() ? std::dynamic_pointer_cast<QVBattleReport>(args[0].object()) : nullptr;
        if (!menu) return Value();
        if (!report) platform::logError("QVBattleReportDetailsMenu: initWithBattleReport: without a full battle report");
        menu->setUpWithBattleReport(report, false);
        return Value();
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* menu = dynamic_cast<Menu*>(&self);
        return menu ? Value(std::static_pointer_cast<platform::Object>(menu->debugCloneDialog())) : Value();
    });
    i.addMethod("didTapWatchBattleButton:", platform::bindMethod(&Menu::didTapWatchBattleButton));
    i.addMethod("didTapGoToBaseButton:", platform::bindMethod(&Menu::didTapGoToBaseButton));
    i.addMethod("didTapGoToEnemyBaseButton:", platform::bindMethod(&Menu::didTapGoToEnemyBaseButton));
    i.addMethod("didTapBroadcastBattleReportButton:", platform::bindMethod(&Menu::didTapBroadcastBattleReportButton));
    i.addMethod("didTapFacebookShareButton:", platform::bindMethod(&Menu::didTapFacebookShareButton));
}

std::string localized(const char* key) { return XKLocalizedDynamicString(key, {}); }

// Rounded down and held inside the 32-bit range; NaN reads 0.
std::int32_t floorToInt(double value) { return platform::saturatingInt32(std::floor(value)); }

// The number a number formatter reads from a decimal key; anything else reads 0.
std::int32_t resourceTypeOfKey(const std::string& key) {
    // An empty key needs its own test: strtod would consume nothing and leave end at the start,
    // which is also the end, so the check below would let it through.
    if (key.empty()) return 0;
    char* end = nullptr;
    const double v = std::strtod(key.c_str(), &end);
    // The whole key must be used up. "4" reads 4, but "4x" stops at the x and gives 0.
    if (end != key.c_str() + key.size()) return 0;
    return platform::saturatingInt32(v);
}

// The amount of the last entry for the unit's id; 0 when none.
std::int32_t remainingOf(const QVUnit& unit, const std::vector<std::shared_ptr<QVUnit>>& remaining) {
    // Starting from 0 makes a unit without an entry count as wiped out: 50 sent and nothing listed
    // shows 50 lost in the unit cell.
    std::int32_t amount = 0;
    for (const auto& r : remaining)
        if (r && r->unitId == unit.unitId) amount = r->amount;
    return amount;
}

// Size of one of a participant's lists, chosen by member pointer. A missing participant counts as
// 0, so a report with one side can still be measured.
template <class T>
std::size_t countOf(const std::shared_ptr<QVBattleParticipant>& p, std::vector<T> QVBattleParticipant::*list) {
    return p ? ((*p).*list).size() : 0;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBattleReportDetailsMenu, XKDialog, describeQVBattleReportDetailsMenu)

std::shared_ptr<QVBattleReportDetailsMenu> QVBattleReportDetailsMenu::initWithBattleReport(const std::shared_ptr<QVBattleReport>& report,
                                                                                           bool forScreenshot) {
    // The menu must already be owned by a shared pointer when setup runs, because setup takes a
    // shared reference to it for the event listener.
    auto menu = std::make_shared<QVBattleReportDetailsMenu>();
    menu->setUpWithBattleReport(report, forScreenshot);
    return menu;
}

void QVBattleReportDetailsMenu::setUpWithBattleReport(const std::shared_ptr<QVBattleReport>& report, bool forScreenshot) {
    // Read before battleReport_ is overwritten: replacing one report with another must not add the
    // close listener a second time.
    const bool first = !battleReport_;
    battleReport_ = report;
    forScreenshot_ = forScreenshot;
    if (report) {
        const auto& a = report->attacker;
        const auto& d = report->defender;
        // Both columns get as many rows as the longer side needs. Three attacking commanders
        // against one defender give three rows, and the defender's two spare places are filled by
        // empty or placeholder cells.
        maxCommandersCount_ = static_cast<std::int32_t>(
            std::max(countOf(d, &QVBattleParticipant::commanders), countOf(a, &QVBattleParticipant::commanders)));
        maxUnitCount_ = static_cast<std::int32_t>(std::max(countOf(d, &QVBattleParticipant::units), countOf(a, &QVBattleParticipant::units)));
        // The player and enemy lists are sorted out once here, so the grid can pick by column
        // without asking again who attacked. With a null report the older lists stay, but
        // numberOfItems then gives 0 and they are not shown.
        playerCommanders_ = report->getPlayerCommanders();
        playerUnits_ = report->getPlayerUnits();
        playerUnitsRemaining_ = report->getPlayerUnitsRemaining();
        enemyCommanders_ = report->getEnemyCommanders();
        enemyUnits_ = report->getEnemyUnits();
        enemyUnitsRemaining_ = report->getEnemyUnitsRemaining();
        playerCommanderBoosts_ = report->getPlayerCommanderBoosts();
    }
    if (first) QVBroadcaster::sharedInstance().addEventListener(&Menu::onCloseReportsMenus, sharedAs<Menu>(), kCloseReportsMenus);
}

XKConfigurationPtr QVBattleReportDetailsMenu::defaultConfiguration() const {
    // The choice depends on forScreenshot_, so the flag has to be set before the configuration is
    // asked for.
    if (forScreenshot_) return XKConfiguration::configurationNamed(kScreenshotConfiguration);
    return XKDialog::defaultConfiguration();
}

void QVBattleReportDetailsMenu::awakeFromConfiguration() {
    XKDialog::awakeFromConfiguration();
    // Slots are made after the base step, when the configured counts, spacings and locations are
    // in place. Both functions discard earlier slots first, so running them again does not double
    // them.
    createResourceSlots();
    createLootSlots();
}

// Despite the name this is also true when an ally attacked. It is false without a report, so a
// true result means battleReport_ may be dereferenced.
bool QVBattleReportDetailsMenu::playerAttacked() const { return battleReport_ && battleReport_->activePlayerOrAllyIsAttacker(); }

std::int32_t QVBattleReportDetailsMenu::lootRowCount() const {
    // Loot belongs to the attacker and gets grid rows only when the player's side attacked; a
    // defender's report therefore has no loot rows at all.
    if (!playerAttacked() || !battleReport_->attacker) return 0;
    return static_cast<std::int32_t>(battleReport_->attacker->loot.size());
}

// --- slots -----------------------------------------------------------------------------------

std::shared_ptr<QVReportsBattleHistoryLootSlot> QVBattleReportDetailsMenu::makeSlot(float h, float v, std::size_t tag) {
    // Makes a slot at the given offset, hidden until fillSlots has something for it. The
    // configuration comes before adoptParts, which works on the parts it brought. The tag is the
    // slot's index in its list.
    auto slot = QVReportsBattleHistoryLootSlot::create();
    slot->setConfiguration(XKConfiguration::configurationNamed(kSlotConfiguration));
    slot->adoptParts();
    slot->setHidden(true);
    // Anchor and placement stay as the slot's own layout has them.
    XKGraphicLocation l = slot->location();
    l.offset = {h, v};
    slot->setLocation(l);
    slot->setTag(static_cast<int>(tag));
    return slot;
}

void QVBattleReportDetailsMenu::createResourceSlots() {
    for (const auto& s : resourceSlots_) s->removeFromSuperview();
    resourceSlots_.clear();
    // The configured count is rounded down and negative values become 0: 5.9 gives five slots and
    // -1 gives none.
    const std::int32_t count = std::max(0, platform::saturatingInt32(std::floor(resourceSlotsCount)));
    const float h = resourceSlotsLocation.offset.horizontal, v = resourceSlotsLocation.offset.vertical, s = resourceSlotsSpacing;
    for (std::int32_t i = 0; i < count; ++i) {
        auto slot = makeSlot(h, v, resourceSlots_.size());
        // The slot's size comes from its configuration, so the final place can be worked out only
        // after makeSlot has returned.
        const CGSize size = slot->size();
        // Two columns of three.
        if (i < 3) {
            slot->setLocation({slot->location().anchor, slot->location().placement, {h, v + i * (s + size.height)}});
        } else {
            // With an offset of (10, 20), spacing 5 and slots of 40 by 30, slots 0 to 2 stand at x
            // 10 and y 20, 55 and 90, and slot 3 starts the second column at (55, 20). A seventh
            // slot would continue down that second column.
            slot->setLocation(
                {slot->location().anchor, slot->location().placement, {h + size.width + s, v + (i - 3) * (s + size.height)}});
        }
        // Placeholder text on a slot that is still hidden.
        if (slot->amountLabel) slot->amountLabel->setTitle("x000" + std::to_string(i));
        if (resourceSlotsContainer) resourceSlotsContainer->addSubview(slot);
        resourceSlots_.push_back(slot);
    }
}

void QVBattleReportDetailsMenu::createLootSlots() {
    for (const auto& s : lootSlots_) s->removeFromSuperview();
    lootSlots_.clear();
    const std::int32_t count = std::max(0, platform::saturatingInt32(std::floor(lootSlotsCount)));
    const float h = lootSlotsLocation.offset.horizontal, v = lootSlotsLocation.offset.vertical, s = lootSlotsSpacing;
    for (std::int32_t i = 0; i < count; ++i) {
        auto slot = makeSlot(h, v, lootSlots_.size());
        // The slots run in one row. From offset 10 with spacing 4 and a width of 50 they start at
        // 10, 64 and 118.
        slot->setLocation({slot->location().anchor, slot->location().placement, {h + i * (s + slot->size().width), v}});
        if (lootSlotsContainer) lootSlotsContainer->addSubview(slot);
        lootSlots_.push_back(slot);
    }
}

void QVBattleReportDetailsMenu::fillSlots() {
    // Runs with whatever the report has: without an attacker the gains are empty, the resource
    // slots are hidden and the loot slots are left alone.
    const auto attacker = battleReport_ ? battleReport_->attacker : nullptr;
    const platform::Dictionary gains = attacker ? attacker->resourcesGained : platform::Dictionary{};
    // The attacker's gains whichever side the player was on, in the reply's order.
    std::size_t next = 0;
    for (const auto& [key, value] : gains) {
        if (next >= resourceSlots_.size()) break;
        const double amount = value.doubleValue();
        // Written as a negated comparison so that NaN is skipped along with zero and negative
        // amounts.
        if (!(amount > 0)) continue;
        resourceSlots_[next]->setResource(resourceTypeOfKey(key), amount);
        resourceSlots_[next]->setHidden(false);
        // Moves on only after a slot was filled, so skipped entries leave no gap. Gains of 0, 50
        // and 20 put 50 in the first slot and 20 in the second. Entries beyond the last slot are
        // not shown.
        ++next;
    }
    for (; next < resourceSlots_.size(); ++next) resourceSlots_[next]->setHidden(true);

    std::size_t items = 0;
    // When the player's side defended, the loot slots are not touched and keep the hidden state
    // makeSlot gave them.
    if (playerAttacked() && attacker) {
        items = attacker->loot.size();
        std::size_t n = 0;
        for (; n < lootSlots_.size() && n < attacker->loot.size(); ++n) {
            const auto& entry = attacker->loot[n];
            if (entry) lootSlots_[n]->setLootId(entry->lootType);
            // A null entry hides its own slot, and later items keep their index, so unlike the
            // resources this row can have a gap.
            lootSlots_[n]->setHidden(!entry);
        }
        for (; n < lootSlots_.size(); ++n) lootSlots_[n]->setHidden(true);
    }
    // Entries of no amount count here although they fill no slot.
    hideView(noLootLabel.get(), gains.size() + items > 0);
}

// --- header ----------------------------------------------------------------------------------

bool QVBattleReportDetailsMenu::showMorale() const {
    // Decides whether the header shows the morale bar and its label. Attacks and scouting show it
    // just for a capital, occupation and capture results show it whatever the building, and any
    // other result hides it.
    if (!battleReport_) return false;
    switch (battleReport_->getBattleResult()) {
        case QVBattleResult::AttackSensorOrRange:
        case QVBattleResult::AttackBuilding:
        case QVBattleResult::BuildingDestroyed:
        case QVBattleResult::Scouting: {
            // Two lookups in a row: the building's static row, then its type row. If either is
            // missing the building does not count as a capital.
            const auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(battleReport_->buildingType);
            const auto type = building ? building->buildingTypeStaticObject() : nullptr;
            return type && type->isCapital();
        }
        case QVBattleResult::OccupationFailed:
        case QVBattleResult::OccupationBegun:
        case QVBattleResult::CaptureBattle:
        case QVBattleResult::Captured: return true;
        default: return false;
    }
}

void QVBattleReportDetailsMenu::viewDidLoad() {
    // The base call comes first because everything below works on the loaded view and its
    // subviews.
    XKDialog::viewDidLoad();
    auto self = sharedAs<Menu>();
    // The watch and go-to-base buttons are plain configured buttons of the view; they act on the menu.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptControls(*view(), self,
                    {containerImageView, lootContainerImageView, resourceSlotsContainer, lootSlotsContainer, collectionView,
                     buildingImageView, noLootLabel, battleResultLabel, battleDetailsLabel, lootLabel, attackerColumnLabel,
                     defenderColumnLabel, moraleStaticLabel, alliedReportSummaryLabel, uniqueIdLabel, capacityLabel, moraleProgressBar,
                     goToEnemyBaseButton, broadcastBattleReportButton, shareFacebookButton});
    // The grid makes cells by class, so every class that dequeue may ask for has to be registered
    // here before the first reload. A new cell type needs an entry in this list as well as in the
    // class registry.
    if (collectionView) {
        for (const platform::ClassInfo* cls :
             {&QVEmptyCollectionViewCell::staticClassInfo(), &QVBattleReportDetailsValueCell::staticClassInfo(),
              &QVBattleReportDetailsCommanderCell::staticClassInfo(), &QVBattleReportDetailsUnitCell::staticClassInfo(),
              &QVBattleReportDetailsLootCell::staticClassInfo(), &QVBattleReportDetailsUnknownCommanderCell::staticClassInfo(),
              &QVBattleReportDetailsUnknownUnitCell::staticClassInfo()})
            collectionView->registerClass(*cls, cls->name());
        // Rows down the page, attacker left (the kit's grids flow sideways).
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDelegate(self);
        collectionView->setDataSource(self);
    }
    // A menu without a report still loads its view and grid, but the grid has no items and the
    // header keeps its configured look.
    if (!battleReport_) {
        platform::logError("QVBattleReportDetailsMenu: no battle report to show");
        return;
    }
    // The header goes first because in a screenshot copy it also enlarges the grid's frame, which
    // should be settled before the cells are loaded.
    fillHeader();
    if (collectionView) collectionView->reloadData();
}

void QVBattleReportDetailsMenu::fillHeader() {
    // Dereferenced without a check, so the caller must have made sure there is a report, as
    // viewDidLoad does. The numbered steps are ordered: several later ones override what earlier
    // ones showed.
    const auto& report = *battleReport_;
    const bool attacked = playerAttacked();
    const QVBattleResult result = report.getBattleResult();

    // 1-2. The enemy's base and the title.
    if (report.isInvasion()) hideView(goToEnemyBaseButton.get(), true);
    if (battleResultLabel) battleResultLabel->setTitle(report.getBattleTitle());

    // 3. The target building; outpost battles without a row show the outpost.
    const auto building = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(report.buildingType);
    if (buildingImageView) {
        if (building) {
            buildingImageView->setImagePath(building->imagePath());
        } else if (result == QVBattleResult::OutpostWon || result == QVBattleResult::OutpostLost) {
            if (auto outpost = XKStaticObject::lookupObjectById<QVBuildingStaticObject>(kOutpostBuildingId))
                buildingImageView->setImagePath(outpost->imagePath());
        }
    }
    // A building without a static row is treated as no capital, so an attack on it still gets the
    // tall loot container below.
    const auto buildingType = building ? building->buildingTypeStaticObject() : nullptr;
    const bool capital = buildingType && buildingType->isCapital();

    // 4. The loot container and what the army could carry.
    if (attacked && !capital && report.battleKind() != QVAttackType::BuildOutpost) {
        if (lootContainerImageView) xkApplyString(lootContainerImageView, "Battle Report Loot Container Tall");
        // Becomes visible only with the tall container; in the other case it keeps the state its
        // configuration gave it. The two parameters are the amount carried off, rounded down, and
        // the capacity.
        if (capacityLabel) {
            capacityLabel->setHidden(false);
            capacityLabel->setTitleParameter1(Value(floorToInt(report.getPlayerResourcesGainedAmount())), Value(report.capacity));
        }
    } else if (lootContainerImageView) {
        xkApplyString(lootContainerImageView, "Battle Report Loot Container");
    }

    // 5. Morale.
    if (!showMorale()) {
        hideView(moraleProgressBar.get(), true);
        hideView(moraleStaticLabel.get(), true);
    } else if (moraleProgressBar) {
        if (report.reportLevel == 2) {
            const auto levelRow = building ? building->buildingLevelAtRank(report.buildingLevel) : nullptr;
            // Negative morale is raised to 0 before it is used for both the bar and the text.
            const std::int32_t morale = std::max(0, report.townMorale);
            const double total = levelRow ? levelRow->maxMoraleAmount : 0;
            // A level without a positive maximum shows an empty bar, never a NaN or overfull one.
            const double fill = total > 0 ? static_cast<double>(morale) / total : 0;
            // Morale 150 of 600 fills the bar to 0.25. Morale 900 of 600 gives 1.5, which is held
            // at 1, while the text still says 900. The NaN test is needed because clamp would pass
            // a NaN on.
            moraleProgressBar->setPercent(static_cast<float>(std::clamp(std::isnan(fill) ? 0.0 : fill, 0.0, 1.0)));
            moraleProgressBar->setText(std::to_string(morale));
        } else {
            moraleProgressBar->setPercent(0);
            moraleProgressBar->setText("???");
            if (const auto& label = moraleProgressBar->label()) label->setFontColor(*QVColor::redSecondaryColor());
        }
    }

    // 6. The loot title.
    if (lootLabel) {
        // Names the building in capitals when its row is known and falls back to a plain title
        // otherwise.
        lootLabel->setTitle(building ? XKLocalizedDynamicString("STOLEN FROM %1$s", {Value(platform::uppercaseStringGetter(building->displayName))})
                                     : localized("LOOT"));
    }

    // 7. The result's look.
    if (battleResultLabel) {
        if (report.hasFailed()) {
            // Applied before the details label is coloured, since that label copies the font
            // colour this configuration gives the result label.
            xkApplyString(battleResultLabel, "Battle Report Result Failure Label");
            if (battleDetailsLabel) {
                battleDetailsLabel->setTitle(platform::uppercaseStringGetter(report.getFailureDescription()));
                battleDetailsLabel->setFontColor(battleResultLabel->fontColor());
            }
        } else if (result == QVBattleResult::Captured) {
            // A capture is judged by which side the player was on, not by activePlayerWon: success
            // for the attacking side, defeat for the other.
            xkApplyString(battleResultLabel, attacked ? "Battle Report Result Success Label" : "Battle Report Result Defeat Label");
        } else {
            xkApplyString(battleResultLabel, report.activePlayerWon() ? "Battle Report Result Success Label" : "Battle Report Result Defeat Label");
        }
    }

    // 8. Resources and items taken.
    fillSlots();

    // 9-10. Whose report it is.
    if (report.isAlliedReport()) {
        // For an allied report the loot panel is hidden as a whole. This has to follow steps 4 and
        // 8, which may just have shown the capacity label, the slots or the no-loot label.
        hideView(lootContainerImageView.get(), true);
        // What stands on the loot panel goes with it, or its title and slots would float over the menu.
        using View = platform::ui::View;
        for (View* v : {static_cast<View*>(lootLabel.get()), static_cast<View*>(resourceSlotsContainer.get()),
                        static_cast<View*>(lootSlotsContainer.get()), static_cast<View*>(noLootLabel.get()),
                        static_cast<View*>(capacityLabel.get())})
            hideView(v, true);
        hideView(alliedReportSummaryLabel.get(), false);
        // The space belongs to the name, as does the one before the defender's name, so the verb
        // between them needs none of its own.
        if (attackerTextRun) attackerTextRun->setText(report.attackerPlayerName() + " ");
        const std::string defenderName = report.defenderPlayerName();
        // An empty defender name leaves the run with the text it was configured with.
        if (defenderTextRun && !defenderName.empty()) defenderTextRun->setText(" " + defenderName);
        const bool allyAttacked = report.activePlayerOrAllyIsAttacker();
        if (attackerColumnLabel) attackerColumnLabel->setTitle(localized(allyAttacked ? "ALLY ARMY" : "ENEMY ARMY"));
        if (defenderColumnLabel) defenderColumnLabel->setTitle(localized(allyAttacked ? "ENEMY ARMY" : "ALLY ARMY"));
        if (attackerTextRun) attackerTextRun->setFontColor(*(allyAttacked ? QVColor::allyColor() : QVColor::enemyColor()));
        if (defenderTextRun) defenderTextRun->setFontColor(*(allyAttacked ? QVColor::enemyColor() : QVColor::allyColor()));
        if (alliedReportSummaryLabel) {
            // The label's own title is the verb between the two names.
            const std::string verb = alliedReportSummaryLabel->title();
            // The title was read into verb just above, because it is cleared here and rebuilt as
            // runs. "Ann " + "attacked" + " Bob" gives one line in which each name keeps its own
            // colour.
            alliedReportSummaryLabel->setTitle(std::string());
            alliedReportSummaryLabel->removeFormatRuns();
            if (attackerTextRun) alliedReportSummaryLabel->addFormatRun(attackerTextRun);
            if (!verb.empty()) alliedReportSummaryLabel->addFormatRun(XKTextRun::create(verb));
            if (defenderTextRun) alliedReportSummaryLabel->addFormatRun(defenderTextRun);
        }
        // An allied report has a different header layout, so the result and the morale bar move to
        // the places configured for it.
        if (battleResultLabel) battleResultLabel->setLocation(allyReportResultLocation);
        if (moraleProgressBar) moraleProgressBar->setLocation(allyReportMoraleProgressBarLocation);
        hideView(broadcastBattleReportButton.get(), true);
    } else {
        hideView(lootContainerImageView.get(), false);
        hideView(alliedReportSummaryLabel.get(), true);
        if (attackerColumnLabel) attackerColumnLabel->setTitle(localized(attacked ? "YOUR ARMY" : "ENEMY ARMY"));
        if (defenderColumnLabel) defenderColumnLabel->setTitle(localized(attacked ? "ENEMY ARMY" : "YOUR ARMY"));
        // Both lookups may give null, in which case the broadcast button stays hidden.
        const auto player = QVPlayerCommon::localPlayerCommon();
        const auto props = QVSharedGameProperties::current();
        // Broadcasting is offered for the player's own attacks, to guild members, when the shared
        // properties allow it. Reports of level 1 and outpost or capture results are left out.
        const bool broadcast = attacked && report.reportLevel != 1 && player && player->hasGuild() && props &&
                               props->enableBroadcastBattleReports && result != QVBattleResult::OutpostWon &&
                               result != QVBattleResult::OutpostLost && result != QVBattleResult::Captured;
        hideView(broadcastBattleReportButton.get(), !broadcast);
    }

    // 11. Guild-war reports are not broadcast.
    if (dynamic_cast<const QVWDBattleReport*>(&report)) hideView(broadcastBattleReportButton.get(), true);

    // 12. The off-screen copy shows the whole grid.
    if (forScreenshot_) growToFullHeight();

    // 13. Sharing.
    const auto props = QVSharedGameProperties::current();
    // Until the shared properties are there the share button is hidden.
    hideView(shareFacebookButton.get(), !(props && props->enableShareBattleReports));
}

void QVBattleReportDetailsMenu::growToFullHeight() {
    // Sums the row heights on top of a fixed 58, then sizes the container, the grid and the view
    // to match, so the copy shows rows that would otherwise need scrolling.
    double height = 58.0;
    const std::int32_t count = numberOfItems();
    // Two items share a row, so the step is 2 and the left cell gives the row's height. Each sum
    // is cut to a whole number: with value rows of 20.5, 58 becomes 78, then 98, stays 98 if the
    // third row is empty, then becomes 118.
    for (std::int32_t item = 0; item < count; item += 2) height = std::trunc(height + sizeForItem(item).height);
    double top = 0;
    if (containerImageView) {
        const platform::Rect f = containerImageView->frame();
        containerImageView->setFrame({f.x, f.y, f.width, height});
        top = f.y;
        // The grid reaches down to the container's bottom, so every row is drawn.
        if (collectionView) {
            const platform::Rect g = collectionView->frame();
            // The grid keeps its top edge. With the container at y 40 and 300 high and the grid at
            // y 90, the grid becomes 250 high; a grid starting below the container's bottom gets 0
            // instead of a negative height.
            collectionView->setFrame({g.x, g.y, g.width, std::max(0.0, f.y + height - g.y)});
        }
    }
    const platform::Rect b = view()->bounds();
    // The container's top offset is added so its bottom edge still lies inside the view. Without a
    // container the offset is 0.
    view()->setBounds({b.x, b.y, b.width, height + top});
}

// --- grid ------------------------------------------------------------------------------------

std::int32_t QVBattleReportDetailsMenu::numberOfItems() const {
    if (!battleReport_) return 0;
    // Four value rows come first, then commanders, units and loot. Two commanders, five units and
    // three items make 14 rows and 28 cells. The sum is done in 64 bits because large counts could
    // overflow before the clamp.
    const std::int64_t rows = 4LL + lootRowCount() + maxUnitCount_ + maxCommandersCount_;
    return platform::clampToInt32(2 * rows);
}

platform::Size QVBattleReportDetailsMenu::sizeForItem(std::int32_t item) const {
    // Items 2n and 2n + 1 are the left and right cells of row n, so both get the same height.
    const std::int32_t row = item / 2;
    double height = unitRowHeight;  // unit and loot rows
    // Row 2 holds the event points. Without them it shrinks to height 0 rather than disappearing,
    // so the rows after it keep their numbers.
    if (row == 2) height = battleReport_ && battleReport_->hasAttackPointsDelta() ? valueRowHeight : 0;
    else if (row < 4) height = valueRowHeight;
    else if (row < 4 + maxCommandersCount_) height = commanderRowHeight;
    return {columnWidth, height};
}

// The grid has a single section, so the section number is ignored here, and dequeue uses section
// 0.
int QVBattleReportDetailsMenu::numberOfItemsInSection(platform::ui::CollectionView&, int) { return numberOfItems(); }

std::shared_ptr<platform::ui::CollectionViewCell> QVBattleReportDetailsMenu::cellForItem(platform::ui::CollectionView&,
                                                                                         platform::ui::IndexPath path) {
    return cellForItem(path.item);
}

std::optional<platform::Size> QVBattleReportDetailsMenu::collectionViewLayoutSizeForItem(platform::ui::CollectionView&,
                                                                                         platform::ui::CollectionViewFlowLayout&,
                                                                                         platform::ui::IndexPath path) {
    return sizeForItem(path.item);
}

// Fetches a cell of the wanted class and applies the named configuration, if any. Gives null
// without a grid or when the grid returns no such cell, so callers must test the result before
// filling it.
template <class Cell>
std::shared_ptr<Cell> QVBattleReportDetailsMenu::dequeue(std::int32_t item, const char* configuration) {
    if (!collectionView) return nullptr;
    auto cell = std::dynamic_pointer_cast<Cell>(collectionView->dequeueReusableCellWithClass(Cell::staticClassInfo(), {0, item}));
    if (!cell) {
        platform::logError("QVBattleReportDetailsMenu: no %s for item %d", Cell::staticClassInfo().name().c_str(), item);
        return nullptr;
    }
    // One class serves several looks, such as the player's and the enemy's, and a reused cell may
    // still have the other one, so the configuration is applied on each request.
    if (configuration) xkApplyString(cell, configuration);
    return cell;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVBattleReportDetailsMenu::cellForItem(std::int32_t item) {
    // Beyond this check the item lies inside the row plan, which the subtractions further down
    // rely on to stay at 0 or above.
    if (!battleReport_ || item < 0 || item >= numberOfItems()) return dequeue<QVEmptyCollectionViewCell>(item, nullptr);
    const auto& report = *battleReport_;
    const std::int32_t row = item / 2, column = item % 2;
    const bool attacked = playerAttacked();
    // The attacker is on the left, so the player's side is column 0 after an attack and column 1
    // after a defence. Item 9 is row 4, column 1: the enemy in the first case, the player in the
    // second.
    const bool playerColumn = column == (attacked ? 0 : 1);
    const std::int32_t level = report.reportLevel;

    // Value rows.
    if (row < 4) {
        const char* configuration = playerColumn ? "Battle Report Details Value Panel Your Unit Cell"
                                                 : "Battle Report Details Value Panel Enemy Unit Cell";
        std::string text;
        switch (row) {
            case 0:
                text = playerColumn || level == 2
                           ? XKLocalizedDynamicString("UNIT VALUE LOST: %1$s",
                                                      {Value(floorToInt(playerColumn ? report.getPlayerUnitValueLost()
                                                                                     : report.getEnemyUnitValueLost()))})
                           : std::string("???");
                break;
            case 1:
                text = XKLocalizedDynamicString(
                    "BATTLE POINTS: %1$s",
                    {Value(playerColumn ? report.getPlayerAttackPointsGained() : report.getEnemyAttackPointsGained())});
                break;
            case 2:
                // Goes with the zero height sizeForItem gives this row under the same condition.
                if (!report.hasAttackPointsDelta()) return dequeue<QVEmptyCollectionViewCell>(item, nullptr);
                text = XKLocalizedDynamicString(
                    "EVENT POINTS STOLEN: %1$d",
                    {Value(playerColumn ? report.getPlayerAttackPointsDelta() : report.getEnemyAttackPointsDelta())});
                break;
            default:
                // The last value row means different things per column: the share of units rebuilt
                // for the player, where a rate of 0.25 shows as 25, and resources lost for the
                // enemy.
                if (playerColumn) {
                    configuration = "Battle Report Details Value Lost Your Cell";
                    // The trailing "%" of the key prints as itself.
                    text = XKLocalizedDynamicString("UNITS REBUILT AT BASE: %1$d%",
                                                    {Value(floorToInt(static_cast<double>(report.getPlayerUnitReviveRate()) * 100))});
                } else {
                    configuration = "Battle Report Details Value Lost Enemy Cell";
                    // The enemy's resource loss is known to this row only when the player's side
                    // attacked; after a defence it shows dashes.
                    text = attacked ? XKLocalizedDynamicString("RESOURCES LOST: %1$d", {Value(floorToInt(report.getEnemyResourcesLostValue()))})
                                    : std::string("---");
                }
        }
        auto cell = dequeue<QVBattleReportDetailsValueCell>(item, configuration);
        // Set after dequeue has applied the configuration, which could otherwise put its own title
        // back.
        if (cell && cell->amountLabel) cell->amountLabel->setTitle(text);
        return cell;
    }

    // Commander rows.
    const std::int32_t commander = row - 4;
    if (commander < maxCommandersCount_) {
        const std::size_t k = static_cast<std::size_t>(commander);
        if (playerColumn) {
            // The row count follows the longer side, so the player may have no commander here.
            // Passing null clears what a reused cell showed before.
            if (k >= playerCommanders_.size() || !playerCommanders_[k]) {
                auto cell = dequeue<QVBattleReportDetailsCommanderCell>(item, "Battle Report Details Your Commander Empty Cell");
                if (cell) cell->setCommanderModel(nullptr);
                return cell;
            }
            const auto& model = playerCommanders_[k];
            auto cell = dequeue<QVBattleReportDetailsCommanderCell>(item, "Battle Report Details Your Commander Cell");
            if (!cell) return cell;
            // Must come before the boosts and the experience, because it hides or empties the
            // labels they fill.
            cell->setCommanderModel(model);
            const auto participant = report.getPlayerBattleParticipant();
            // Boosts show only if gear damage and gear health both reach 1; with one of them below
            // that, both labels stay hidden.
            if (participant && participant->gearDamage >= 1 && participant->gearHealth >= 1) {
                // Boosts are looked up by the model's key, while the experience further down uses
                // the commander id written as decimal text. A commander without an entry in either
                // simply lacks that label's value.
                if (const Value* boost = playerCommanderBoosts_.find(model->key()); boost && boost->isDictionary()) {
                    const auto& b = boost->dictionary();
                    cell->setDamageHealthLabelWithDamageBonus(platform::saturatingInt32(b["damage"].doubleValue()),
                                                              platform::saturatingInt32(b["health"].doubleValue()));
                }
            }
            if (participant)
                if (const Value* xp = participant->xpGained.find(std::to_string(model->commanderId)))
                    cell->setCommanderXpGained(platform::saturatingInt32(xp->doubleValue()));
            return cell;
        }
        // Enemy commanders are shown at level 2, without boosts or experience. Level 1 puts a
        // placeholder in every commander row, and other levels leave the place empty.
        if (level == 2) {
            const bool has = k < enemyCommanders_.size() && enemyCommanders_[k];
            auto cell = dequeue<QVBattleReportDetailsCommanderCell>(
                item, has ? "Battle Report Details Enemy Commander Cell" : "Battle Report Details Enemy Commander Empty Cell");
            if (cell) cell->setCommanderModel(has ? enemyCommanders_[k] : nullptr);
            return cell;
        }
        if (level == 1)
            return dequeue<QVBattleReportDetailsUnknownCommanderCell>(item, "Battle Report Details Unknown Commander Cell");
        return dequeue<QVEmptyCollectionViewCell>(item, nullptr);
    }

    // Unit rows.
    const std::int32_t unit = commander - maxCommandersCount_;
    // The row offset shrinks step by step. With two commander rows, row 9 is commander offset 5
    // and therefore unit 3.
    if (unit < maxUnitCount_) {
        const std::size_t u = static_cast<std::size_t>(unit);
        if (playerColumn && u < playerUnits_.size() && playerUnits_[u]) {
            auto cell = dequeue<QVBattleReportDetailsUnitCell>(item, "Battle Report Details Your Unit Cell");
            if (cell) cell->setPlayerUnit(playerUnits_[u], remainingOf(*playerUnits_[u], playerUnitsRemaining_));
            return cell;
        }
        // Enemy units need level 2 as well as an entry at this index, and their losses come from
        // the enemy's own remaining list.
        if (!playerColumn && level == 2 && u < enemyUnits_.size() && enemyUnits_[u]) {
            auto cell = dequeue<QVBattleReportDetailsUnitCell>(item, "Battle Report Details Enemy Unit Cell");
            if (cell) cell->setPlayerUnit(enemyUnits_[u], remainingOf(*enemyUnits_[u], enemyUnitsRemaining_));
            return cell;
        }
        // One placeholder stands for the whole hidden army; the enemy unit rows below it get empty
        // cells.
        if (!playerColumn && level == 1 && u == 0)
            return dequeue<QVBattleReportDetailsUnknownUnitCell>(item, "QVBattleReportDetailsUnknownUnitCell");
        return dequeue<QVEmptyCollectionViewCell>(item, nullptr);
    }

    // Loot rows, only when the player's side attacked.
    const std::size_t loot = static_cast<std::size_t>(unit - maxUnitCount_);
    // No test for who attacked is needed: lootRowCount is 0 when the player's side defended, so
    // the range check at the top has already caught such rows.
    if (playerColumn && report.attacker && loot < report.attacker->loot.size()) {
        auto cell = dequeue<QVBattleReportDetailsLootCell>(item, "QVBattleReportDetailsLootCell");
        if (cell) cell->setPlayerLoot(report.attacker->loot[loot]);
        return cell;
    }
    return dequeue<QVEmptyCollectionViewCell>(item, nullptr);
}

// --- actions ---------------------------------------------------------------------------------

void QVBattleReportDetailsMenu::didTapWatchBattleButton() {
    platform::logInfo("Watch Battle!");
    if (!battleReport_) return;
    // A replay needs the full report, so other levels get an error popup instead.
    if (battleReport_->reportLevel != 2) {
        QVErrorPopup::createWithErrorString("INCOMPLETE_BATTLE_REPORT")->show();
        return;
    }
    // The replay function may not be set, and then the tap does nothing more.
    if (const auto& replay = QVGameCommon::battleReplayer()) replay(battleReport_);
}

void QVBattleReportDetailsMenu::goToHex(std::int32_t x, std::int32_t y, const char* line) {
    platform::logInfo("%s", line);
    // Dialogs are closed before the camera moves. The coordinates were passed by value, so they do
    // not depend on the report once this menu is dismissed.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    qvJumpCameraToHex(x, y);
}

void QVBattleReportDetailsMenu::goToSide(bool enemy) {
    if (!battleReport_) return;
    const char* line = enemy ? "Go To Enemy Base!" : "Go To Base!";
    // An outpost battle has no town on the other side: both buttons go to the battle's hex.
    if (battleReport_->battleKind() == QVAttackType::BuildOutpost) return goToHex(battleReport_->hexX, battleReport_->hexY, line);
    const auto side = enemy ? battleReport_->getEnemyBattleParticipant() : battleReport_->getPlayerBattleParticipant();
    // A report can lack one of its participants; the menu then stays open and only a log line is
    // written.
    if (!side) {
        platform::logError("%s: the report has no such side", line);
        return;
    }
    goToHex(side->townHexX, side->townHexY, line);
}

void QVBattleReportDetailsMenu::didTapGoToBaseButton() { goToSide(false); }

void QVBattleReportDetailsMenu::didTapGoToEnemyBaseButton() { goToSide(true); }

void QVBattleReportDetailsMenu::didTapBroadcastBattleReportButton() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Checked again at the tap, since the player's guild membership may have changed after the
    // header decided to show the button.
    if (!battleReport_ || !player || !player->hasGuild()) return;
    const auto game = QVGameCommon::sharedInstance();
    // Without a game or connection the message is still sent, but with no channel given.
    const auto connection = game ? game->connectionManager() : nullptr;
    if (auto chat = QVChatManager::sharedInstance())
        chat->sendMessage(battleReport_->shortDefenderEnemyDescription(), connection ? connection->chatGuildChannel() : std::nullopt);
    // Runs before the chat menu opens, so the chat is not among the dialogs being dismissed.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    if (auto hud = QVBaseHUD::sharedInstance()) hud->openChatMenu(1, std::nullopt);
}

void QVBattleReportDetailsMenu::didTapFacebookShareButton() {
    auto account = QVSocialNetworkAccount::shared();
    if (!account) return;
    // Without a login the confirmation has to wait: login() is started here, and
    // onFacebookDidLogin shows the same dialog once its event arrives.
    if (account->isLoggedIn()) showFacebookShareConfirmation();
    else account->login();
}

void QVBattleReportDetailsMenu::showFacebookShareConfirmation() {
    platform::Dictionary params{{"title_text", Value(localized("POST REPORT TO FACEBOOK"))},
                                {"body_text", Value(localized("Would you like to post this to your wall?"))},
                                {"yes_text", Value(localized("OK"))},
                                {"no_text", Value(localized("CANCEL"))}};
    // The menu passes itself along to receive the answer, which confirmed() handles.
    QVGenericConfirmationDialog::createWithParams(std::move(params), sharedAs<Menu>())->show();
}

void QVBattleReportDetailsMenu::confirmed(bool yes) {
    if (!yes || !battleReport_) return;
    auto blocking = QVBlockingViewController::blockingViewController();
    // Input stays blocked from here until the capture callback runs, which is a delay later and
    // not within this call.
    blocking->block();
    // A separate menu is made for the picture, so the one on screen keeps its size and
    // configuration.
    auto copy = initWithBattleReport(battleReport_, true);
    copy->captureBattleReportImageWithBlock([blocking](platform::ImagePtr image) {
        // Without an account or a picture nothing is shared, but the unblocking below still runs;
        // leaving it out on any path would keep the screen blocked.
        if (auto account = QVSocialNetworkAccount::shared(); account && image) account->shareImage(image);
        blocking->unblock();
    });
}

void QVBattleReportDetailsMenu::captureBattleReportImageWithBlock(CaptureBlock block) {
    // The first pass only loads the views; its picture is thrown away.
    qvRenderViewImage(*view());
    // The timer holds the copy until its picture is handed on.
    auto self = sharedAs<Menu>();
    // The pause between the two passes leaves time for pictures that load asynchronously. Nothing
    // else need hold the off-screen copy, so without the captured reference it could be gone
    // before the second pass.
    platform::MainLoop::main().after(kCaptureDelay, [self, block = std::move(block)] { self->delayedCaptureBattleReportWithBlock(block); });
}

void QVBattleReportDetailsMenu::delayedCaptureBattleReportWithBlock(const CaptureBlock& block) {
    // With an empty callback the second pass is skipped, as nobody would receive its picture.
    if (block) block(qvRenderViewImage(*view()));
}

void QVBattleReportDetailsMenu::onCloseReportsMenus(QVEvent&) { hide(); }

void QVBattleReportDetailsMenu::onFacebookDidLogin(QVEvent&) { showFacebookShareConfirmation(); }

// The copy shares the report and keeps the screenshot flag, so it picks the same default
// configuration.
std::shared_ptr<XKDialog> QVBattleReportDetailsMenu::debugCloneDialog() const { return initWithBattleReport(battleReport_, forScreenshot_); }

void qvRegisterBattleReportDetailsClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The cell classes are registered along with the menu, so one call makes the whole dialog
        // available by name.
        qvRegisterBattleReportDetailsCellClasses();
        auto& r = platform::ClassRegistry::shared();
        r.registerClass(QVBattleReportDetailsMenu::staticClassInfo());
    });
}
