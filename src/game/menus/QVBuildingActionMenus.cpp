/*
 * Fills the dialogs for one building and carries the player's taps to it. When a dialog loads, it
 * adopts its outlets, stops there if it has no building, and otherwise wraps one or two level
 * cards whose state number decides which rank and which texts they show. A tap passes the dialog
 * itself to the building as the command's delegate, and the reply comes back through the
 * serviceDidFinish methods, which close the dialog. The building must therefore be set before the
 * view loads, since the texts are written at that point. Outlets are checked for null before use,
 * so a layout may leave some out.
 */
#include "game/menus/QVBuildingActionMenus.h"

#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/QVBuilding.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

namespace {

using platform::Value;

// The compiler cannot deduce M from nested braces, so callers have to name the class, as in
// bindTaps<M>(i, ...).
template <class M>
void bindTaps(platform::ClassInfo& i, std::initializer_list<std::pair<const char*, void (M::*)()>> taps) {
    // The names end in a colon, as selectors with one argument do, although the C++ handlers take
    // none. Layouts or code that look a handler up by name must use the colon too.
    for (const auto& [name, fn] : taps) i.addMethod(name, platform::bindMethod(fn));
}

// Lists the card's views only. The building and the state are not properties: initWithBuilding
// sets them, so a card made by name alone has no building and state 0.
void describeLevelView(platform::ClassInfo& i) {
    using V = QVBuildingLevelView;
    XK_PROPERTY(i, V, levelLabel);
    XK_PROPERTY(i, V, subTextLabel);
    XK_PROPERTY(i, V, benefitAmountLabel);
    XK_PROPERTY(i, V, benefitItemLabel);
    XK_PROPERTY(i, V, benefitItemLabel1);
    XK_PROPERTY(i, V, benefitItemLabel2);
    XK_PROPERTY(i, V, benefitItemLabel3);
    XK_PROPERTY(i, V, benefitItemLabel4);
    XK_PROPERTY(i, V, benefitImageView);
    XK_PROPERTY(i, V, box);
}

void describeActionMenu(platform::ClassInfo& i) {
    using M = QVBuildingActionMenu;
    XK_PROPERTY(i, M, buildingImageView);
    XK_PROPERTY(i, M, buildingNameLabel);
    // The cast relies on the method being called on an object of this class or one derived from
    // it. A failed clone comes back as an empty Value instead of a null object.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        auto clone = static_cast<M&>(self).debugCloneDialog();
        return clone ? Value(std::static_pointer_cast<platform::Object>(clone)) : Value();
    });
}

// Only the fields this class adds are listed; the building's image and name belong to the base
// class and are described in describeActionMenu.
void describeUpgradeMenu(platform::ClassInfo& i) {
    using M = QVUpgradeBuildingMenu;
    XK_PROPERTY(i, M, currentBuildingLevelWrapper);
    XK_PROPERTY(i, M, nextBuildingLevelWrapper);
    XK_PROPERTY(i, M, upgradeTimeLabel);
    XK_PROPERTY(i, M, resourceView);
    XK_PROPERTY(i, M, costLabel);
    XK_PROPERTY(i, M, levelMaxedLabel);
    XK_PROPERTY(i, M, upgradeButton);
    XK_PROPERTY(i, M, infoButton);
    XK_PROPERTY(i, M, upgradeInstantlyButton);
    XK_PROPERTY(i, M, centerOfDialog);
    bindTaps<M>(i, {{"didTapUpgradeButton:", &M::didTapUpgradeButton},
                    {"didTapUpgradeInstantlyButton:", &M::didTapUpgradeInstantlyButton},
                    {"didTapInfoButton:", &M::didTapInfoButton}});
}

void describeRepairMenu(platform::ClassInfo& i) {
    using M = QVRepairBuildingMenu;
    XK_PROPERTY(i, M, damagedBuildingLevelWrapper);
    XK_PROPERTY(i, M, repairedBuildingLevelWrapper);
    XK_PROPERTY(i, M, repairTimeLabel);
    XK_PROPERTY(i, M, repairButton);
    XK_PROPERTY(i, M, instantRepairButton);
    bindTaps<M>(i, {{"didTapRepairButton:", &M::didTapRepairButton}, {"didTapInstantRepairButton:", &M::didTapInstantRepairButton}});
}

void describeDemolishMenu(platform::ClassInfo& i) {
    using M = QVDemolishBuildingMenu;
    XK_PROPERTY(i, M, currentBuildingLevelWrapper);
    XK_PROPERTY(i, M, timeLabel);
    XK_PROPERTY(i, M, resourceView);
    XK_PROPERTY(i, M, demolishButton);
    XK_PROPERTY(i, M, instantDemolishButton);
    XK_PROPERTY(i, M, centerOfDialog);
    bindTaps<M>(i, {{"didTapDemolishButton:", &M::didTapDemolishButton},
                    {"didTapInstantDemolishButton:", &M::didTapInstantDemolishButton}});
}

// Amounts are shown and floated as whole numbers, nearest first.
std::int32_t whole(double amount) { return platform::saturatingInt32(std::round(amount)); }

// Writing a text also reveals the label, so a label that the layout starts hidden appears once it
// has something to say. An empty text reveals it as well, just with nothing in it.
void show(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (!label) return;
    label->setTitle(text);
    label->setHidden(false);
}

// Names and figures fill the placeholders as values, never as formats.
std::string fill(const char* key, std::vector<Value> values) { return kit::localizeDynamicString(key, values); }

// An unknown configuration name leaves the label as it was.
void applyLabelConfiguration(const std::shared_ptr<XKLabel>& label, const char* name) {
    if (!label) return;
    if (const auto c = XKConfiguration::configurationNamed(name)) xkSetConfiguration(label, c);
}

}  // namespace

// The second name in each line has to match the C++ base class in the header, and the third is the
// function above that describes the class's properties and methods.
PLATFORM_CLASS_IMPL_WITH(QVBuildingLevelView, XKViewController, describeLevelView)
PLATFORM_CLASS_IMPL_WITH(QVBuildingActionMenu, XKDialog, describeActionMenu)
PLATFORM_CLASS_IMPL_WITH(QVUpgradeBuildingMenu, QVBuildingActionMenu, describeUpgradeMenu)
PLATFORM_CLASS_IMPL_WITH(QVRepairBuildingMenu, QVBuildingActionMenu, describeRepairMenu)
PLATFORM_CLASS_IMPL_WITH(QVDemolishBuildingMenu, QVBuildingActionMenu, describeDemolishMenu)

// --- level card ----------------------------------------------------------------------------------

std::shared_ptr<QVBuildingLevelView> QVBuildingLevelView::initWithBuilding(const std::shared_ptr<QVBuilding>& building, std::int32_t state) {
    // Building and state are stored before anyone can ask for the view. viewDidLoad calls
    // updateView, which reads both, so setting them later would leave the card with the wrong
    // texts.
    auto v = create();
    v->building_ = building;
    v->state_ = state;
    return v;
}

// A time scale says how many times longer the work takes, so the speed is its inverse: a scale of
// 4 gives 25 percent and a scale of 0.5 gives 200.
std::int32_t QVBuildingLevelView::keptSpeedPercent(float timeScale) {
    // The comparison is written as a negated "greater than", so zero and negative scales are
    // caught before the division; NaN and infinity are caught by isfinite.
    if (!std::isfinite(timeScale) || !(timeScale > 0)) {
        platform::logWarning("QVBuildingLevelView: damaged building time scale %g is not a positive number; showing 100%%",
                             static_cast<double>(timeScale));
        return 100;
    }
    // A very small positive scale can overflow to infinity here, which is why the result goes
    // through a saturating conversion and not a plain cast.
    const float percent = (1.0f / timeScale) * 100.0f;
    return platform::saturatingInt32(static_cast<double>(percent));
}

void QVBuildingLevelView::viewDidLoad() {
    XKViewController::viewDidLoad();
    // Views that already have a parent stay where the layout nested them; the rest are added to
    // the card. The box comes first in the list, so it is added before the labels and the image.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(box), std::shared_ptr<platform::ui::View>(levelLabel),
          std::shared_ptr<platform::ui::View>(subTextLabel), std::shared_ptr<platform::ui::View>(benefitAmountLabel),
          std::shared_ptr<platform::ui::View>(benefitImageView), std::shared_ptr<platform::ui::View>(benefitItemLabel),
          std::shared_ptr<platform::ui::View>(benefitItemLabel1), std::shared_ptr<platform::ui::View>(benefitItemLabel2),
          std::shared_ptr<platform::ui::View>(benefitItemLabel3), std::shared_ptr<platform::ui::View>(benefitItemLabel4)})
        if (v && !v->superview()) view()->addSubview(v);
    updateView();
}

// Gives the level row at the building's rank, or one rank above it: at rank 3, row(true) reads
// rank 4. The result is null without a building or when the row is absent, and callers have to
// check it.
std::shared_ptr<QVBuildingLevelStaticObject> QVBuildingLevelView::row(bool next) const {
    if (!building_) return nullptr;
    const std::int32_t rank = building_->upgradeRank() + (next ? 1 : 0);
    auto r = building_->buildingLevelAtRank(rank);
    if (!r) platform::logWarning("QVBuildingLevelView: no level row of building type %d at rank %d", building_->buildingType(), rank);
    return r;
}

// Writes the benefits, then the heading that belongs to the state. Without a building the rank
// counts as 0. A state outside 0 to 3 leaves the heading as the layout made it.
void QVBuildingLevelView::updateView() {
    populateShortBenefitUI();
    const std::int32_t rank = building_ ? building_->upgradeRank() : 0;
    switch (state_) {
        case 0:
        case 1:
            // At rank 4 the current card reads level 4 and the next card level 5.
            show(levelLabel, fill("LEVEL %1$d", {Value(state_ == 1 ? rank + 1 : rank)}));
            show(subTextLabel, kit::translateString(state_ == 1 ? "(NEXT)" : "(CURRENT)"));
            break;
        case 2:
            show(levelLabel, kit::translateString("DAMAGED"));
            if (levelLabel) levelLabel->setFontColor(*QVColor::redSecondaryColor());
            show(subTextLabel, kit::translateString("(CURRENT)"));
            if (subTextLabel) {
                // The location is copied, changed and set back as a whole, so the shift is
                // relative to where the label stands and the rest of its placement is kept.
                XKGraphicLocation at = subTextLabel->location();
                at.offset.horizontal += 20;
                subTextLabel->setLocation(at);
            }
            break;
        case 3:
            show(levelLabel, kit::translateString("REPAIRED"));
            // The repaired card has no second line, so the label is hidden in case the layout
            // shows it.
            if (subTextLabel) subTextLabel->setHidden(true);
            break;
        default: break;
    }
}

// Picks one block of texts by the kind of building. The first matching test wins, so the order
// matters for a building that answers yes to more than one. Labels that a branch does not write
// keep their layout state, which is why some branches hide the icon or amount themselves.
void QVBuildingLevelView::populateShortBenefitUI() {
    if (!building_) return;
    const auto& b = *building_;
    if (b.isCommandCenter()) {
        applyLabelConfiguration(benefitItemLabel1, "Benefit Item Label Short");
        applyLabelConfiguration(benefitItemLabel2, "Benefit Item Label Short");
        // This kind uses four lines of text and no icon.
        if (benefitImageView) benefitImageView->setHidden(true);
        const auto r = row(state_ != 0);
        // If the row is missing, the four labels are emptied, so no sample text from the layout
        // shows through.
        show(benefitItemLabel1, r ? fill("Max Armies: %1$d", {Value(r->maxArmies)}) : std::string());
        show(benefitItemLabel2, r ? fill("Max Allied Armies: %1$d", {Value(r->maxAlliedArmies)}) : std::string());
        show(benefitItemLabel3, r ? fill("Max Commanders: %1$d", {Value(r->maxCommanders)}) : std::string());
        show(benefitItemLabel4, r ? fill("Max Army Size: %1$d", {Value(r->maxDeployedArmySize)}) : std::string());
    } else if (b.isHarvesting()) {
        // The figure depends on the card's state; getOutputRate makes that choice.
        show(benefitAmountLabel, fill("%1$s/Hour", {Value(QVUtilsCommon::formattedStringFromResourceAmount(getOutputRate()))}));
        if (benefitImageView) {
            benefitImageView->setImage(QVResourceTypes::resourceIconImage(b.resourceHarvested()));
            benefitImageView->setHidden(false);
        }
    } else if (b.isStorage()) {
        // Only the amount for resource type 1 is shown, as the single storage figure on the card.
        show(benefitItemLabel, fill("Storage: %1$s", {Value(QVUtilsCommon::formattedStringFromResourceAmount(getStorageAmount(1)))}));
    } else if (b.isFactory()) {
        // Damaged and repaired cards compare training speed, while the current and next cards
        // compare unit slots.
        if (state_ == 2 || state_ == 3) {
            const auto props = QVSharedGameProperties::sharedInstance();
            // A repaired factory is at 100 by definition and needs no lookup. Without the shared
            // properties the scale is passed as 0, which keptSpeedPercent logs and turns into 100.
            const std::int32_t percent = state_ == 3 ? 100 : keptSpeedPercent(props ? props->destroyedBuildingTrainingTimeScale : 0.0f);
            show(benefitItemLabel, fill("%1$d% Unit Training Speed", {Value(percent)}));
        } else if (state_ == 0) {
            // The current card asks the building itself for its slots and needs no level row; the
            // next card has to read them from the row one rank up.
            show(benefitItemLabel1, fill("Unit Slots: %1$d", {Value(b.unitSlots())}));
        } else if (state_ == 1) {
            const auto r = row(true);
            show(benefitItemLabel1, r ? fill("Unit Slots: %1$d", {Value(r->unitSlots)}) : std::string());
            show(benefitItemLabel2, r ? fill("Unlocks: %1$s", {Value(r->unitsUnlockedLabel())}) : std::string());
        }
    } else if (b.isResearch()) {
        if (state_ == 2 || state_ == 3) {
            const auto props = QVSharedGameProperties::sharedInstance();
            // Works as for the factory, but with the research time scale.
            const std::int32_t percent = state_ == 3 ? 100 : keptSpeedPercent(props ? props->destroyedBuildingResearchTimeScale : 0.0f);
            show(benefitItemLabel, fill("%1$d% Research Speed", {Value(percent)}));
        } else if (state_ == 0 || state_ == 1) {
            // Both cards read the same field, from the current or the next rank; only the wording
            // changes between "Unlocked" and "Unlocks".
            const auto r = row(state_ == 1);
            show(benefitItemLabel1, r ? fill(state_ == 1 ? "Unlocks: %1$s" : "Unlocked: %1$s", {Value(r->techUnlockedLabel())}) : std::string());
        }
    } else if (b.isBattleDistance()) {
        // Damage changes the range at which battles start, so these two states show fixed
        // sentences and read no level row.
        if (state_ == 2) {
            show(benefitItemLabel, kit::translateString("Battles start at short range."));
        } else if (state_ == 3) {
            show(benefitItemLabel, kit::translateString("Battles start at long range."));
        } else if (state_ == 0 || state_ == 1) {
            const auto r = row(state_ == 1);
            show(benefitItemLabel1, r ? fill("Health: %1$d", {Value(r->health)}) : std::string());
            show(benefitItemLabel2,
                 r ? fill("Repair Time: %1$s", {Value(QVUtilsCommon::formattedStringFromHours(r->hoursToRepair()))}) : std::string());
        }
    } else if (b.isSensorTower()) {
        applyLabelConfiguration(benefitItemLabel1, "Benefit Item Label Full Line");
        applyLabelConfiguration(benefitItemLabel2, "Benefit Item Label Full Line");
        const auto r = row(state_ != 0);
        show(benefitItemLabel1, r ? r->buildingLevelDescription : std::string());
        // The formatter takes hours, so the value is divided by 60: 90 becomes 1.5 hours. The
        // divisor is a floating-point number, which keeps the fraction.
        show(benefitItemLabel2,
             r ? fill("Advance Warning: %1$s", {Value(QVUtilsCommon::formattedStringFromHours(r->sensorTimeRadius / 60.0))}) : std::string());
    } else {
        // No benefit is known for other kinds of building, so the amount and the icon are hidden
        // and the remaining labels are left alone.
        if (benefitAmountLabel) benefitAmountLabel->setHidden(true);
        if (benefitImageView) benefitImageView->setHidden(true);
    }
}

// Current and damaged cards show the rate the building reports now. The repaired card asks for the
// rate at the same rank and the next card for one rank higher, so the two cards of a dialog can be
// compared. No building or an unknown state gives 0.
double QVBuildingLevelView::getOutputRate() const {
    if (!building_) return 0;
    switch (state_) {
        case 0:
        case 2: return building_->currentResourceHarvestRate();
        case 1: return building_->getOutputRateAtRank(building_->upgradeRank() + 1);
        case 3: return building_->getOutputRateAtRank(building_->upgradeRank());
        default: return 0;
    }
}

// Current and next cards ask the building for the amount at a rank. Damaged and repaired cards
// read the same level row and differ only in the field they take, the destroyed amount or the full
// one.
double QVBuildingLevelView::getStorageAmount(std::int32_t resourceType) const {
    if (!building_) return 0;
    const std::int32_t rank = building_->upgradeRank();
    switch (state_) {
        case 0: return building_->resourceStorageAmountForType(resourceType, rank);
        case 1: return building_->resourceStorageAmountForType(resourceType, rank + 1);
        case 2:
        case 3: {
            const auto r = row(false);
            // The missing row has already been logged by row(), so the card just shows 0.
            if (!r) return 0;
            return state_ == 2 ? r->destroyedStorageAmountForResource(resourceType) : r->storageAmountForResource(resourceType);
        }
        default: return 0;
    }
}

// --- the base ------------------------------------------------------------------------------------

void QVBuildingActionMenu::adopt(std::initializer_list<std::shared_ptr<platform::ui::View>> outlets) {
    // Each menu passes only the outlets it declares, because the base class has adopted its own
    // two by then.
    for (const auto& v : outlets) qvAdoptOutlet(*this, v);
}

// Derived menus call this first and then add their own outlets and cards. Without a building the
// name and image stay as the layout set them.
void QVBuildingActionMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    adopt({buildingImageView, buildingNameLabel});
    if (!building_) return;
    if (buildingNameLabel) buildingNameLabel->setTitle(platform::uppercaseStringGetter(building_->name()));
    if (buildingImageView) buildingImageView->setImagePath(building_->imagePath());
}

std::shared_ptr<QVBuildingLevelView> QVBuildingActionMenu::wrapCard(const std::shared_ptr<XKWrapperView>& wrapper, std::int32_t state) {
    auto card = QVBuildingLevelView::initWithBuilding(building_, state);
    // The wrapper is given only the card's view, so the menu's list is what keeps the card object
    // itself alive. Each call adds another card, even when the wrapper is missing.
    cards_.push_back(card);
    if (wrapper) wrapper->setWrappedView(card->view());
    return card;
}

std::shared_ptr<XKDialog> QVBuildingActionMenu::debugCloneDialog() const {
    // Creating through the class info gives the class of the actual object, so an upgrade menu
    // clones to an upgrade menu. Only the building is carried over; the clone fills its cards and
    // prices when it loads.
    auto clone = std::dynamic_pointer_cast<QVBuildingActionMenu>(classInfo().create());
    if (clone) clone->initWithBuilding(building_);
    return clone;
}

// --- upgrade -------------------------------------------------------------------------------------

std::int32_t QVUpgradeBuildingMenu::instantMinutesForHours(double hours) {
    // Any started minute counts as a whole one: 1.5 hours give 90 minutes, and 0.01 hours, which
    // is 0.6 minutes, give 1.
    return platform::saturatingInt32(static_cast<double>(std::ceil(static_cast<float>(hours) * 60.0f)));
}

// Both the choice of layout and the price lookup ask this, so a menu without the buy button also
// skips the lookup.
bool QVUpgradeBuildingMenu::offersInstantUpgrade() const { return building_ && building_->speedupType() == 1; }

// Chooses the layout without a buy button for a building that can still be upgraded but not at
// once. A building at its top level keeps the usual layout, because viewDidLoad hides the buttons
// there. If the special layout is not found, the usual one is used.
XKConfigurationPtr QVUpgradeBuildingMenu::defaultConfiguration() const {
    const bool maxed = building_ && building_->upgradeRank() >= building_->maxUpgradeLevel();
    if (building_ && !maxed && !offersInstantUpgrade())
        if (auto c = XKConfiguration::configurationNamed(kNoBuyConfiguration)) return c;
    return QVBuildingActionMenu::defaultConfiguration();
}

void QVUpgradeBuildingMenu::viewDidLoad() {
    QVBuildingActionMenu::viewDidLoad();
    adopt({currentBuildingLevelWrapper, nextBuildingLevelWrapper, upgradeTimeLabel, resourceView, costLabel, levelMaxedLabel, upgradeButton,
           infoButton, upgradeInstantlyButton, centerOfDialog});
    if (!building_) return;
    const std::int32_t rank = building_->upgradeRank();
    const std::int32_t maximum = building_->maxUpgradeLevel();
    wrapCard(currentBuildingLevelWrapper, 0);
    // At rank 4 of 5 the next card shows rank 5; at rank 5 of 5 the other branch hides everything
    // that belongs to an upgrade.
    if (rank < maximum) {
        // The row can be missing even below the top rank. That is logged, and the dialog still
        // opens with the time and the costs left empty.
        const auto next = building_->buildingLevelAtRank(rank + 1);
        if (!next) platform::logWarning("QVUpgradeBuildingMenu: no level row of building type %d at rank %d", building_->buildingType(), rank + 1);
        wrapCard(nextBuildingLevelWrapper, 1);
        if (upgradeTimeLabel) {
            // With a row, only the label's parameter is filled in. Without one the whole title is
            // cleared, so the text around the parameter does not stand there alone.
            if (next)
                upgradeTimeLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromHours(next->hoursToUpgrade())));
            else
                upgradeTimeLabel->setTitle(std::string());
        }
        // The keys are resource types written as text, here "2" for oil, "1" for iron and "5" for
        // money. Amounts are rounded by whole(), so 1250.5 shows as 1251.
        if (resourceView)
            resourceView->setResourceAmounts(next ? platform::Dictionary{{"2", whole(next->oilCost())},
                                                                         {"1", whole(next->ironCost())},
                                                                         {"5", whole(next->moneyCost())}}
                                                  : platform::Dictionary{});
        if (levelMaxedLabel) levelMaxedLabel->setHidden(true);
        if (offersInstantUpgrade()) {
            // The cost row is found by the upgrade's length in minutes, so 1.5 hours look up 90.
            // It is kept in the menu because displayGoldFloatingDialog needs the same price after
            // the reply.
            instantCost_ = next ? QVInstantSpeedupCostStaticObject::lookupObjectByTime(instantMinutesForHours(next->hoursToUpgrade())) : nullptr;
            // This price is for display. The tap sends only the building's request, not the number
            // shown here.
            if (upgradeInstantlyButton) upgradeInstantlyButton->setPrice(instantCost_ ? static_cast<float>(instantCost_->goldCost) : 0.0f);
        }
    } else {
        // The info button is not in this list because the line after the branches sets it in both
        // cases.
        for (const std::shared_ptr<platform::ui::View>& v :
             {std::shared_ptr<platform::ui::View>(upgradeButton), std::shared_ptr<platform::ui::View>(upgradeInstantlyButton),
              std::shared_ptr<platform::ui::View>(costLabel), std::shared_ptr<platform::ui::View>(upgradeTimeLabel),
              std::shared_ptr<platform::ui::View>(resourceView), std::shared_ptr<platform::ui::View>(nextBuildingLevelWrapper)})
            if (v) v->setHidden(true);
        if (levelMaxedLabel) levelMaxedLabel->setHidden(false);
    }
    // The details are offered only for a sensor tower that can still be upgraded.
    if (infoButton) infoButton->setHidden(!(building_->isSensorTower() && rank < maximum));
}

void QVUpgradeBuildingMenu::didTapUpgradeButton() {
    // The menu hands itself over as the delegate and stays open; finished() closes it when the
    // reply comes.
    if (building_) building_->upgradeWithDelegate(sharedAs<QVUpgradeBuildingMenu>());
}

void QVUpgradeBuildingMenu::didTapUpgradeInstantlyButton() {
    if (building_) building_->upgradeInstantWithDelegate(sharedAs<QVUpgradeBuildingMenu>());
}

void QVUpgradeBuildingMenu::didTapInfoButton() {
    QVMapMenuRequest r;
    // The detail menu is named by strings, so its class and initializer names have to stay in step
    // with these. This dialog is not closed here.
    r.menuClass = "QVSensorTowerDetailMenu";
    r.initializer = "initWithBuilding:";
    r.building = building_;
    QVMapMenuOpener::open(r);
}

void QVUpgradeBuildingMenu::displayFloatingDialog() {
    if (!building_) return;
    // The level being paid for is one above the present rank. This holds only as long as the
    // building's rank has not yet been raised when the reply arrives.
    const std::int32_t rank = building_->upgradeRank() + 1;
    const auto r = building_->buildingLevelAtRank(rank);
    if (!r) {
        platform::logWarning("QVUpgradeBuildingMenu: no level row of building type %d at rank %d; nothing floats",
                             building_->buildingType(), rank);
        return;
    }
    // The floating dialog takes resource names as keys, unlike the resource view, which takes type
    // numbers. Titanium and uranium are included here although the menu's cost view does not list
    // them.
    const platform::Dictionary spent{{"money", whole(r->moneyCost())},
                                     {"oil", whole(r->oilCost())},
                                     {"iron", whole(r->ironCost())},
                                     {"titanium", whole(r->titaniumCost())},
                                     {"uranium", whole(r->uraniumCost())}};
    auto entries = QVFloatingDialog::standardEntryArrayWithFormat(1, spent);
    // With nothing to float, no event is sent. The check has to come before the entries are moved
    // into the event.
    if (entries.empty()) return;
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(centerOfDialog, std::move(entries)));
}

void QVUpgradeBuildingMenu::displayGoldFloatingDialog() {
    // Uses the price stored when the menu loaded, so what floats is what the button showed.
    // Without a cost row it is 0.
    const std::int32_t cost = instantCost_ ? instantCost_->goldCost : 0;
    auto entries = QVFloatingDialog::standardEntryArrayWithFormat(1, platform::Dictionary{{"gold", cost}});
    if (entries.empty()) return;
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(centerOfDialog, std::move(entries)));
}

// All four upgrade replies end here. Success plays the sound and floats what was spent, in gold or
// in resources; failure does neither. Both close the menu.
void QVUpgradeBuildingMenu::finished(bool success, bool instant) {
    // This reference keeps the menu alive to the end of the method, even if hide() releases the
    // last other owner.
    auto self = sharedAs<QVUpgradeBuildingMenu>();
    if (success) {
        QVAbstractAudio::playFrameworkFriendlySound("upgrade_building.aifc");
        if (instant)
            displayGoldFloatingDialog();
        else
            displayFloatingDialog();
    }
    // Closing comes last, so the floating event is sent while centerOfDialog still belongs to an
    // open dialog.
    hide();
}

void QVUpgradeBuildingMenu::serviceDidFinishUpgradeBuilding() { finished(true, false); }
// The reason is not used: a failed upgrade just closes the menu, and the second argument makes no
// difference then.
void QVUpgradeBuildingMenu::serviceDidFinishUpgradeBuildingWithError(const std::string&) { finished(false, false); }
void QVUpgradeBuildingMenu::serviceDidFinishUpgradeBuildingInstant() { finished(true, true); }
void QVUpgradeBuildingMenu::serviceDidFinishUpgradeBuildingInstantWithError(const std::string&) { finished(false, true); }

// --- repair --------------------------------------------------------------------------------------

void QVRepairBuildingMenu::viewDidLoad() {
    QVBuildingActionMenu::viewDidLoad();
    adopt({damagedBuildingLevelWrapper, repairedBuildingLevelWrapper, repairTimeLabel, repairButton, instantRepairButton});
    if (!building_) return;
    // States 2 and 3 put the damaged building beside the repaired one, both at the present rank,
    // since a repair does not raise it.
    wrapCard(damagedBuildingLevelWrapper, 2);
    wrapCard(repairedBuildingLevelWrapper, 3);
    if (repairTimeLabel) repairTimeLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromHours(building_->hoursToRepair())));
}

void QVRepairBuildingMenu::didTapRepairButton() {
    if (building_) building_->repairWithDelegate(sharedAs<QVRepairBuildingMenu>());
}

// Instant repair is not sold: the button only closes the menu.
void QVRepairBuildingMenu::didTapInstantRepairButton() { hide(); }
// Success and failure look the same here: the menu closes without sound or floating amounts.
void QVRepairBuildingMenu::serviceDidFinishRepairBuilding() { hide(); }
void QVRepairBuildingMenu::serviceDidFinishRepairBuildingWithError(const std::string&) { hide(); }

// --- demolish ------------------------------------------------------------------------------------

void QVDemolishBuildingMenu::viewDidLoad() {
    QVBuildingActionMenu::viewDidLoad();
    adopt({currentBuildingLevelWrapper, timeLabel, resourceView, demolishButton, instantDemolishButton, centerOfDialog});
    if (!building_) return;
    // This label is a plain one without a parameter to set, so the whole sentence is built and
    // replaces the title.
    if (timeLabel) timeLabel->setTitle(fill("Demolish Time : %1$s", {Value(QVUtilsCommon::formattedStringFromHours(building_->hoursToDemolish()))}));
    wrapCard(currentBuildingLevelWrapper, 0);
    if (resourceView) {
        // The amounts come from the sell costs of the present rank, not the next one. If the row
        // is missing, the view gets an empty set.
        const auto r = building_->buildingLevelAtRank(building_->upgradeRank());
        if (!r) platform::logWarning("QVDemolishBuildingMenu: no level row of building type %d at rank %d", building_->buildingType(),
                                     building_->upgradeRank());
        resourceView->setResourceAmounts(r ? platform::Dictionary{{"2", whole(r->oilSellCost())},
                                                                  {"1", whole(r->ironSellCost())},
                                                                  {"5", whole(r->moneySellCost())},
                                                                  {"6", whole(r->powerSellCost())},
                                                                  {"3", whole(r->titaniumSellCost())},
                                                                  {"4", whole(r->uraniumSellCost())}}
                                           : platform::Dictionary{});
        // The colour is set after the amounts, and also when no row was found.
        for (const auto& label : {resourceView->label1, resourceView->label2, resourceView->label3})
            if (label) label->setFontColor(*QVColor::lightBluePrimaryColor());
    }
}

// Sends nothing yet. It only asks the player, and the answer arrives in confirmed(). Without a
// building the question appears with an empty name.
void QVDemolishBuildingMenu::didTapDemolishButton() {
    const std::string name = building_ ? platform::uppercaseStringGetter(building_->name()) : std::string();
    QVGenericConfirmationDialog::createWithParams(platform::Dictionary{{"title_text", Value(kit::translateString("Are you sure you want to demolish?"))},
                                                                       {"body_text", Value(name)},
                                                                       {"yes_text", Value(kit::translateString("DEMOLISH"))},
                                                                       {"no_text", Value(kit::translateString("CANCEL"))}},
                                                  std::dynamic_pointer_cast<QVGenericConfirmationDialogDelegate>(sharedAs<QVDemolishBuildingMenu>()))
        ->show();
}

void QVDemolishBuildingMenu::confirmed(bool yes) {
    // A "no" leaves the demolish menu open, so the player can still choose something else.
    if (!yes || !building_) return;
    // Serves as the delegate and also keeps the menu alive while hide() runs.
    auto self = sharedAs<QVDemolishBuildingMenu>();
    building_->demolishWithDelegate(self);
    // Closed at once: the reply finds it gone.
    hide();
}

// Instant demolition is not sold: the button only closes the menu.
void QVDemolishBuildingMenu::didTapInstantDemolishButton() { hide(); }
// confirmed() hides the menu as well, so hide() runs twice for one demolition and has to stay
// harmless the second time.
void QVDemolishBuildingMenu::serviceDidFinishDemolishBuilding() { hide(); }
void QVDemolishBuildingMenu::serviceDidFinishDemolishBuildingWithError(const std::string&) { hide(); }

// May be called any number of times, from several threads too: the flag lets the classes be
// registered once, and other callers wait until that is done.
void qvRegisterBuildingActionMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVBuildingLevelView::staticClassInfo(), &QVBuildingActionMenu::staticClassInfo(), &QVUpgradeBuildingMenu::staticClassInfo(),
              &QVRepairBuildingMenu::staticClassInfo(), &QVDemolishBuildingMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
