/*
 * Shows the units a building can train and carries an order from picking a unit to the server's
 * reply. The training menu fills its cells from the stored unit list; a tap on a cell, or on Train
 * in the details dialog, ends in trainUnit, which opens the amount dialog or leads to the upgrade
 * or research that is lacking. In the amount dialog the slider is the source of the chosen amount,
 * and time, costs and instant price are all derived from it. The building takes the order and
 * answers through the service callbacks, which then close or refresh the menus.
 */
#include "game/menus/QVTrainUnitsMenu.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVResearchMenus.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/menus/QVUnitQueueMenu.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVUnitAmountInput.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"

using platform::Value;

namespace {

constexpr const char* kResearchCompletedEvent = "qvMsgResearchCompleted";
constexpr const char* kTrainSound = "train_unit.aifc";

void describeQVGenericDetailUnitCell(platform::ClassInfo& i) {
    using C = QVGenericDetailUnitCell;
    XK_PROPERTY(i, C, backgroundImage);
    XK_PROPERTY(i, C, qtyImageView);
    XK_PROPERTY(i, C, unitImageView);
    XK_PROPERTY(i, C, unitTypeLabel);
    XK_PROPERTY(i, C, itemDescriptionLabel);
    XK_PROPERTY(i, C, qtyLabel);
    XK_PROPERTY(i, C, resourceView);
    XK_PROPERTY(i, C, unitDetailButton);
    i.addMethod("didTapUnitDetailButton:", platform::bindMethod(&C::didTapUnitDetailButton));
}

// The stat labels and the train button are exposed by name. debugCloneDialog is wrapped by hand so
// that its result can be returned as a plain object; its cast is unchecked, so it must be invoked
// on an instance of this class.
void describeQVGenericDetailUnitMenu(platform::ClassInfo& i) {
    using M = QVGenericDetailUnitMenu;
    XK_PROPERTY(i, M, titleTextLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, trainTimeLabel);
    XK_PROPERTY(i, M, damageLabel);
    XK_PROPERTY(i, M, healthLabel);
    XK_PROPERTY(i, M, rangeLabel);
    XK_PROPERTY(i, M, speedLabel);
    XK_PROPERTY(i, M, capacityLabel);
    XK_PROPERTY(i, M, powerConsumedLabel);
    XK_PROPERTY(i, M, boostedRangeLabel);
    XK_PROPERTY(i, M, unitImageView);
    XK_PROPERTY(i, M, resourceView);
    XK_PROPERTY(i, M, trainButton);
    i.addMethod("didTapTrainButton:", platform::bindMethod(&M::didTapTrainButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

// Adds just what a training cell has beyond the general unit cell; the shared labels and images
// are described with the base class.
void describeTrainCell(platform::ClassInfo& i) {
    using C = QVTrainUnitsCell;
    XK_PROPERTY(i, C, requirementsLabel);
    XK_PROPERTY(i, C, tapToLabel);
    XK_PROPERTY(i, C, lockImageView);
}

void describeTrainMenu(platform::ClassInfo& i) {
    using M = QVTrainUnitsMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, oilLabel);
    XK_PROPERTY(i, M, ironLabel);
    XK_PROPERTY(i, M, uraniumLabel);
    XK_PROPERTY(i, M, titaniumLabel);
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

void describeQVTrainUnitsConfirmationMenu(platform::ClassInfo& i) {
    using M = QVTrainUnitsConfirmationMenu;
    XK_PROPERTY(i, M, keyboardToolbarEnabled);
    XK_PROPERTY(i, M, numUnitsLabel);
    XK_PROPERTY(i, M, unitTypeLabel);
    XK_PROPERTY(i, M, unitImageView);
    XK_PROPERTY(i, M, unitAmountTextField);
    XK_PROPERTY(i, M, unitAmountSlider);
    XK_PROPERTY(i, M, trainTimeLabel);
    XK_PROPERTY(i, M, resourceView);
    XK_PROPERTY(i, M, trainInstantlyButton);
    XK_PROPERTY(i, M, trainButton);
    // This name must stay the same as the one viewDidLoad passes to the slider's addTarget, or
    // moving the slider no longer updates the amount.
    i.addMethod("changedNumberOfUnits:", platform::bindMethod(&M::changedNumberOfUnits));
    i.addMethod("didTapTrainButton:", platform::bindMethod(&M::didTapTrainButton));
    i.addMethod("didTapTrainInstantlyButton:", platform::bindMethod(&M::didTapTrainInstantlyButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

// Halves round away from zero, so 2.5 becomes 3, and a value outside the 32-bit range is held at
// its nearest limit.
std::int32_t nearestWhole(double v) { return platform::saturatingInt32(std::round(v)); }

// The cost a cell and the details dialog show for one unit, never power.
platform::Dictionary perUnitCosts(const QVUnitStaticObject& u) {
    // The keys are resource type numbers written as strings: 1 iron, 2 oil, 3 titanium, 4 uranium,
    // 5 money. The training menu's resource labels use the same numbers, so a change here has to
    // be made there and in updateUnitsSelected too.
    return {{"2", nearestWhole(u.oilCost())},
            {"1", nearestWhole(u.ironCost())},
            {"5", nearestWhole(u.moneyCost())},
            {"3", nearestWhole(u.titaniumCost())},
            {"4", nearestWhole(u.uraniumCost())}};
}

// Counts the units in the building's town, unlike the general cell, which shows the player's count
// from unitCounts. Without a building it is 0.
std::int32_t townAmount(const std::shared_ptr<QVBuilding>& building, const QVUnitStaticObject& unit) {
    return building ? building->getUnitAmountInTownForUnitType(unit.objectID) : 0;
}

void showError(const std::string& key) { QVErrorPopup::createWithErrorString(key)->show(); }

// The building's own upgrade, or the speed-up of what it is running while it upgrades.
void sendToUpgrade(const std::shared_ptr<QVBuilding>& building) {
    // The building must not be null; trainUnit has checked it before calling. A building already
    // upgrading cannot be sent to the upgrade menu again, so its speed-up is offered, with the
    // action copied from the building.
    if (building->isUpgrading()) {
        auto params = QVBuildingSpeedUpParams::initWithBuilding(building);
        params->speedupAction = building->speedupAction();
        QVSpeedUpMenu::initWithParams(params)->show();
    } else {
        QVBuildingActionMenu::createWithBuilding<QVUpgradeBuildingMenu>(building)->show();
    }
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGenericDetailUnitCell, QVCollectionViewCell, describeQVGenericDetailUnitCell)
PLATFORM_CLASS_IMPL_WITH(QVGenericDetailUnitMenu, XKDialog, describeQVGenericDetailUnitMenu)
PLATFORM_CLASS_IMPL_WITH(QVTrainUnitsCell, QVGenericDetailUnitCell, describeTrainCell)
PLATFORM_CLASS_IMPL_WITH(QVTrainUnitsMenu, XKDialog, describeTrainMenu)
PLATFORM_CLASS_IMPL_WITH(QVTrainUnitsConfirmationMenu, QVModalDialog, describeQVTrainUnitsConfirmationMenu)

// --- arithmetic ----------------------------------------------------------------------------------

namespace qvtraining {

// The upper end is the smaller of what the player can train and what the queue takes, and the
// slider starts at half of it, rounded down. With 37 trainable and a cap of 100 the range is 1 to
// 37, starting at 18. With 1 trainable, half would round down to 0, so the start is raised to 1.
SliderRange sliderRange(std::int32_t most, std::int32_t queueCap) {
    SliderRange r;
    const std::int32_t maximum = std::min(most, queueCap);
    // Either nothing is affordable or the queue takes nothing: a 1..0 slider would be inverted.
    if (maximum < 1) return r;
    r.minimum = 1;
    r.maximum = static_cast<float>(maximum);
    r.value = std::max(1.0f, std::floor(r.maximum / 2.0f));
    r.enabled = true;
    return r;
}

// Rounds the product, not the price of one unit: 2.5 each for 3 units is 7.5, shown as 8, although
// a single unit is shown as 3 and three times that would be 9. A product too large for 32 bits is
// held at the limit.
std::int32_t totalCost(float perUnit, std::int32_t amount) {
    const float product = perUnit * static_cast<float>(amount);
    return platform::saturatingInt32(static_cast<double>(std::round(product)));
}

std::int64_t wholeSeconds(double seconds) {
    // Written as a negated test so that NaN is caught along with zero and negative times. The cap
    // below it comes before the cast because converting a double that does not fit the integer
    // type is undefined. Fractions are dropped: 59.9 gives 59.
    if (!(seconds > 0)) return 0;
    if (seconds >= 9.0e18) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(seconds);
}

std::int64_t minutesRoundedUp(std::int64_t seconds) {
    if (seconds <= 0) return 0;
    // 60 seconds give 1 minute and 61 give 2. Dividing first and then adding for the remainder
    // cannot overflow, as adding 59 beforehand could with the largest value wholeSeconds returns.
    return seconds / 60 + (seconds % 60 != 0 ? 1 : 0);
}

// The price comes from a table looked up by whole minutes, so 61 seconds cost the same as 120. The
// minutes are capped before being narrowed to 32 bits, and a time with no row costs 0.
// updateUnitsSelected goes through the same steps itself because it keeps the row.
std::int32_t instantPrice(std::int64_t seconds) {
    const std::int64_t minutes = minutesRoundedUp(seconds);
    const auto clamped = static_cast<std::int32_t>(std::min<std::int64_t>(minutes, std::numeric_limits<std::int32_t>::max()));
    const auto row = QVInstantSpeedupCostStaticObject::lookupObjectByTime(clamped);
    return row ? row->goldCost : 0;
}

}  // namespace qvtraining

// --- unit cell -----------------------------------------------------------------------------------

void QVGenericDetailUnitCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVGenericDetailUnitCell>(),
                    {backgroundImage, unitImageView, unitTypeLabel, itemDescriptionLabel, qtyImageView, qtyLabel, resourceView,
                     unitDetailButton});
}

// Setting the unit and setting the building each redraw the cell, so they can come in either
// order. Until there is a unit, a redraw changes nothing.
void QVGenericDetailUnitCell::setUnitStaticObject(const std::shared_ptr<QVUnitStaticObject>& unit) {
    unit_ = unit;
    updateView();
}

void QVGenericDetailUnitCell::setBuilding(const std::shared_ptr<QVBuilding>& building) {
    building_ = building;
    updateView();
}

void QVGenericDetailUnitCell::updateView() {
    if (!unit_) return;
    std::int32_t owned = 0;
    // Unit counts are keyed by the unit's id written as a decimal string. No player or no entry
    // counts as 0, which empties the label and hides the picture behind it, so a reused cell does
    // not keep an earlier number.
    if (auto player = QVPlayerCommon::localPlayerCommon()) {
        const auto counts = player->unitCounts();
        if (auto it = counts.find(std::to_string(unit_->objectID)); it != counts.end()) owned = it->second;
    }
    if (qtyLabel) qtyLabel->setTitle(owned > 0 ? "x" + std::to_string(owned) : std::string());
    hideView(qtyImageView, owned <= 0);
    if (unitTypeLabel) unitTypeLabel->setTitle(unit_->displayName);
    if (itemDescriptionLabel) itemDescriptionLabel->setTitle(unit_->shortDescription);
    updateResourceLabels();
    if (unitImageView) unitImageView->setImagePath(unit_->imagePath());
}

void QVGenericDetailUnitCell::updateResourceLabels() {
    if (resourceView && unit_) resourceView->setResourceAmounts(perUnitCosts(*unit_));
}

void QVGenericDetailUnitCell::didTapUnitDetailButton() {
    // The cell itself is handed over, not the unit: the dialog reads unit and building from it and
    // sends a tap on Train back through it.
    if (unit_) QVGenericDetailUnitMenu::initWithCell(sharedAs<QVGenericDetailUnitCell>())->show();
}

std::string QVGenericDetailUnitCell::name() const {
    return unit_ ? "QVGenericDetailUnitCell_" + unit_->baseCacheKey : std::string();
}

// --- unit details --------------------------------------------------------------------------------

std::shared_ptr<QVGenericDetailUnitMenu> QVGenericDetailUnitMenu::initWithCell(const std::shared_ptr<QVGenericDetailUnitCell>& cell) {
    auto menu = create();
    menu->cell_ = cell;
    return menu;
}

std::shared_ptr<XKDialog> QVGenericDetailUnitMenu::debugCloneDialog() const { return initWithCell(cell_); }

void QVGenericDetailUnitMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVGenericDetailUnitMenu>();
    qvAdoptControls(*view(), self,
                    {titleTextLabel, descriptionLabel, trainTimeLabel, damageLabel, healthLabel, rangeLabel, speedLabel, capacityLabel,
                     powerConsumedLabel, boostedRangeLabel, unitImageView, resourceView, trainButton});
    // Without a cell or a unit the dialog still opens, but its labels keep the texts they came
    // with.
    const auto unit = cell_ ? cell_->unitStaticObject() : nullptr;
    if (!unit) return;
    const auto& u = *unit;
    if (titleTextLabel) titleTextLabel->setTitle(upper(u.displayName));
    if (descriptionLabel) descriptionLabel->setTitle(u.descriptionString);
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Damage, health and capacity are shown with the player's bonus: a base of 50 with a
    // multiplier of 1.25 is 62.5 and is shown as 63. Without a local player the multiplier is 1
    // and the base value appears.
    const auto buffed = [&](float multiplier, std::int32_t value) { return nearestWhole(static_cast<double>(multiplier) * value); };
    if (damageLabel) damageLabel->setTitleParameter1(Value(buffed(player ? player->buffedDamageMultiplierForUnitId(u.objectID) : 1.0f, u.attackDamage)));
    if (healthLabel) healthLabel->setTitleParameter1(Value(buffed(player ? player->buffedHealthMultiplierForUnitId(u.objectID) : 1.0f, u.health)));
    if (capacityLabel)
        capacityLabel->setTitleParameter1(Value(buffed(player ? player->buffedCapacityMultiplierForUnitId(u.objectID) : 1.0f, u.capacity)));
    if (speedLabel) speedLabel->setTitleParameter1(Value(u.battleMoveSpeed));
    if (rangeLabel) rangeLabel->setTitleParameter1(Value(u.attackRange));
    if (powerConsumedLabel) powerConsumedLabel->setTitleParameter1(Value(nearestWhole(u.powerConsumed())));
    // The range label above shows the base range; this one shows base plus increase, 300 and 50
    // giving 350, and is hidden when there is no increase. The sum is made in double so that two
    // large integers cannot overflow before the result is limited to 32 bits.
    if (boostedRangeLabel) {
        boostedRangeLabel->setHidden(u.rangeIncreasedAmount == 0);
        if (u.rangeIncreasedAmount != 0)
            boostedRangeLabel->setTitleParameter1(
                Value(platform::saturatingInt32(static_cast<double>(u.attackRange) + static_cast<double>(u.rangeIncreasedAmount))));
    }
    if (resourceView) resourceView->setResourceAmounts(perUnitCosts(u));
    updateTrainTimeLabel();
    if (unitImageView) unitImageView->setImagePath(u.imagePath());
}

void QVGenericDetailUnitMenu::updateTrainTimeLabel() {
    const auto unit = cell_ ? cell_->unitStaticObject() : nullptr;
    const auto building = cell_ ? cell_->building() : nullptr;
    // The time is for one unit and depends on the building, so a cell without one leaves the label
    // untouched.
    if (!trainTimeLabel || !unit || !building) return;
    const auto seconds = qvtraining::wholeSeconds(building->secondsToTrainUnits(*unit, 1));
    trainTimeLabel->setTitleParameter1(Value(QVUtilsCommon::spacelessFormattedStringFromSeconds(seconds)));
}

void QVGenericDetailUnitMenu::didTapTrainButton() {
    // hide() may release the last outside reference to this dialog, and cell_ is read after it, so
    // the local pointer has to stay. Hiding comes first so that this dialog is on its way out
    // before the training menu opens the next one.
    auto self = sharedAs<QVGenericDetailUnitMenu>();
    hide();
    if (cell_) cell_->detailMenuDidTapTrain();
}

// --- training cell -------------------------------------------------------------------------------

void QVTrainUnitsCell::awakeFromConfiguration() {
    QVGenericDetailUnitCell::awakeFromConfiguration();
    // The lock and its texts stand over the unit's picture.
    qvAdoptControls(*contentView(), sharedAs<QVTrainUnitsCell>(), {lockImageView, requirementsLabel, tapToLabel});
}

void QVTrainUnitsCell::updateView() {
    // The general redraw comes first because the lines below replace part of its result: the count
    // becomes that of the building's town, and the name is put in capitals. Without a building the
    // player's count stays.
    QVGenericDetailUnitCell::updateView();
    if (!unit_) return;
    const auto& u = *unit_;
    if (building_) {
        const std::int32_t inTown = townAmount(building_, u);
        if (qtyLabel) qtyLabel->setTitle("x" + QVUtilsCommon::decimalStyle(inTown));
        hideView(qtyLabel, inTown == 0);
        hideView(qtyImageView, inTown == 0);
    }
    if (unitTypeLabel) unitTypeLabel->setTitle(upper(u.displayName));
    // A cell without a building counts as locked and short of rank. Otherwise a unit requiring
    // level 5 asks for the upgrade while the building is at level 3, and for research once it is
    // at 5. trainUnit tests rank and research in the same order, so the text matches what a tap
    // does.
    const bool unlocked = building_ && building_->isUnitUnlocked(u.objectID);
    if (!unlocked) {
        const bool rankShort = !building_ || building_->upgradeRank() < u.buildingRankRequired;
        if (requirementsLabel)
            requirementsLabel->setTitle(rankShort ? kit::localizeDynamicString("REQUIRES BUILDING LEVEL %1$d", {Value(u.buildingRankRequired)})
                                                  : kit::translateString("REQUIRES RESEARCH"));
        if (tapToLabel) tapToLabel->setTitle(kit::translateString(rankShort ? "TAP TO UPGRADE" : "TAP TO RESEARCH"));
    }
    // Each view is set for both outcomes, because a reused cell may last have shown a unit in the
    // other state. The cost takes the place of the lock and its texts.
    hideView(lockImageView, unlocked);
    hideView(requirementsLabel, unlocked);
    hideView(tapToLabel, unlocked);
    hideView(resourceView, !unlocked);
}

// Takes the Train tap from the details dialog to the menu, which treats it just like a tap on the
// cell. With no delegate or no unit it is dropped.
void QVTrainUnitsCell::detailMenuDidTapTrain() {
    if (auto d = delegate(); d && unit_) d->trainUnit(unit_);
}

std::string QVTrainUnitsCell::name() const { return unit_ ? "QVTrainUnitsCell_" + unit_->baseCacheKey : std::string(); }

// --- training menu -------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVUnitStaticObject>> QVTrainUnitsMenu::unitsInStore() {
    // The list holds units marked as in the store, in display order. Cells are matched to units by
    // position in it, so the order seen here is the order on screen.
    return QVStaticObject::getAllObjectsByClassWithWhereClause<QVUnitStaticObject>("where in_store = 1 order by display_order asc");
}

std::shared_ptr<QVTrainUnitsMenu> QVTrainUnitsMenu::createWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    auto menu = create();
    menu->initWithBuilding(building);
    return menu;
}

void QVTrainUnitsMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    // The unit list is read once here. Later reloads of the collection redraw the cells from this
    // same list and do not query again.
    building_ = building;
    units_ = unitsInStore();
}

QVTrainUnitsMenu::~QVTrainUnitsMenu() {
    // The collection view may be held elsewhere and outlast the menu, so its links back are
    // cleared before the menu is gone.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

std::shared_ptr<XKDialog> QVTrainUnitsMenu::debugCloneDialog() const { return createWithBuilding(building_); }

void QVTrainUnitsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVTrainUnitsMenu>();
    qvAdoptControls(*view(), self, {oilLabel, ironLabel, uraniumLabel, titaniumLabel, collectionView});
    QVBroadcaster::sharedInstance().addEventListener(&QVTrainUnitsMenu::onResearchCompleted, self, kResearchCompletedEvent);
    updateResourceLabels();
    if (collectionView) {
        // Data source and delegate have to be in place before the reload, which asks them for the
        // cells.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

void QVTrainUnitsMenu::updateResourceLabels() {
    auto player = QVPlayerCommon::localPlayerCommon();
    // Each label is paired with its resource type number, the same numbers perUnitCosts uses as
    // keys. Without a player the amounts read 0.
    const std::pair<std::shared_ptr<XKLabel>, std::int32_t> labels[] = {{oilLabel, 2}, {ironLabel, 1}, {uraniumLabel, 4}, {titaniumLabel, 3}};
    for (const auto& [label, type] : labels)
        if (label) label->setTitle(QVUtilsCommon::formattedStringFromResourceAmount(player ? player->getSimulatedResourceAmount(type) : 0));
}

std::shared_ptr<platform::ui::CollectionViewCell> QVTrainUnitsMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // Valid items run from 0 to one less than the number of units; anything else gets no cell.
    // collectionViewDidSelectItem makes the same check before it indexes the list.
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(units_.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVTrainUnitsCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVTrainUnitsCell>(cell)) {
        // A reused cell still holds its former unit, so unit, building and delegate are set again
        // each time. The redraw after setBuilding is the one that has both current values.
        c->setUnitStaticObject(units_[static_cast<std::size_t>(path.item)]);
        c->setBuilding(building_);
        c->setDelegate(std::dynamic_pointer_cast<QVTrainUnitsCellProtocol>(sharedAs<QVTrainUnitsMenu>()));
    }
    return cell;
}

void QVTrainUnitsMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item < 0 || path.item >= static_cast<int>(units_.size())) return;
    trainUnit(units_[static_cast<std::size_t>(path.item)]);
}

// Decides what a tap leads to: the amount dialog or a shortage error for an unlocked unit, the
// upgrade when the building's rank is too low, otherwise research. This menu stays open under the
// amount dialog and after an error, and hides when it sends the player to another building menu.
void QVTrainUnitsMenu::trainUnit(const std::shared_ptr<QVUnitStaticObject>& unit) {
    if (!unit || !building_) return;
    auto self = sharedAs<QVTrainUnitsMenu>();
    auto player = QVPlayerCommon::localPlayerCommon();
    if (building_->isUnitUnlocked(unit->objectID)) {
        if (player && player->getMaxUnitTrainAmount(*unit) >= 1)
            QVTrainUnitsConfirmationMenu::initWithBuilding(building_, unit, std::dynamic_pointer_cast<QVTrainUnitsConfirmationMenuDelegate>(self))
                ->show();
        // Not an else branch of the test above: it runs for each unlocked unit when there is a
        // player, and an empty result means there is no shortage to report.
        if (player)
            if (const auto reason = player->insufficientResourcesToTrain(*unit)) showError(*reason);
        return;
    }
    if (building_->upgradeRank() < unit->buildingRankRequired) {
        sendToUpgrade(building_);
        hide();
        return;
    }
    // Having no player is treated like having no lab. With a lab, the research menu is opened at
    // the technology this unit requires.
    const auto lab = player ? player->getResearchLab() : nullptr;
    if (!lab) {
        showError("NEED_TO_BUILD_RESEARCH_LAB_FIRST");
        return;
    }
    QVChooseResearchMenu::createWithBuilding(lab, unit->requiredTechId)->show();
    hide();
}

void QVTrainUnitsMenu::confirmationMenuUserDidTrainUnits() { hide(); }

// Units trained at once change the counts on the cells, so they are redrawn and the menu stays
// open for another order; a queued order closes it instead.
void QVTrainUnitsMenu::confirmationMenuUserDidInstantTrainUnits() {
    if (collectionView) collectionView->reloadData();
}

// A finished research can unlock units, so the cells are redrawn to swap lock and texts for the
// cost.
void QVTrainUnitsMenu::onResearchCompleted(QVEvent&) {
    if (collectionView) collectionView->reloadData();
}

// --- amount dialog -------------------------------------------------------------------------------

std::shared_ptr<QVTrainUnitsConfirmationMenu> QVTrainUnitsConfirmationMenu::initWithBuilding(
    const std::shared_ptr<QVBuilding>& building, const std::shared_ptr<QVUnitStaticObject>& unit,
    const std::shared_ptr<QVTrainUnitsConfirmationMenuDelegate>& delegate) {
    auto menu = create();
    menu->building_ = building;
    menu->unit_ = unit;
    menu->delegate_ = delegate;
    return menu;
}

std::shared_ptr<XKDialog> QVTrainUnitsConfirmationMenu::debugCloneDialog() const { return initWithBuilding(building_, unit_, delegate()); }

void QVTrainUnitsConfirmationMenu::viewDidLoad() {
    QVModalDialog::viewDidLoad();
    auto self = sharedAs<QVTrainUnitsConfirmationMenu>();
    qvAdoptControls(*view(), self,
                    {numUnitsLabel, unitTypeLabel, unitImageView, unitAmountTextField, unitAmountSlider, trainTimeLabel, resourceView,
                     trainInstantlyButton, trainButton});
    // The dialog is the field's delegate and passes the typing on to amountInput_. The done bar
    // above the keyboard follows the configured property.
    if (unitAmountTextField) {
        unitAmountTextField->setDelegate(std::dynamic_pointer_cast<platform::ui::TextFieldDelegate>(self));
        unitAmountTextField->setKeyboardDoneToolbar(keyboardToolbarEnabled);
    }
    if (!unit_) return;
    if (unitTypeLabel) unitTypeLabel->setTitle(upper(unit_->displayName));
    if (unitImageView) unitImageView->setImagePath(unit_->imagePath());
    auto player = QVPlayerCommon::localPlayerCommon();
    const std::int32_t most = player ? player->getMaxUnitTrainAmount(*unit_) : 0;
    const auto props = QVSharedGameProperties::current();
    // Without a player the trainable amount is 0, and without game properties the queue cap is 0;
    // either one gives a disabled slider, not an error.
    const auto range = qvtraining::sliderRange(most, props ? props->maxTrainingQueueUnitCount : 0);
    if (unitAmountSlider) {
        // The limits go in before the value, so the starting amount is set against this unit's
        // range and not against the one the slider came with.
        unitAmountSlider->setMinimumValue(range.minimum);
        unitAmountSlider->setMaximumValue(range.maximum);
        unitAmountSlider->setValue(range.value);
        unitAmountSlider->setEnabled(range.enabled);
        unitAmountSlider->addTarget(self, "changedNumberOfUnits:", platform::ui::kControlEventValueChanged);
    }
    updateNumUnitsLabel();
    // Called directly because no slider event has come yet; without it the time, costs and price
    // would stay unfilled until the first move. The input is marked valid after this has written
    // the amount into the field.
    updateUnitsSelected();
    amountInput_.setValid(true);
}

void QVTrainUnitsConfirmationMenu::updateNumUnitsLabel() {
    if (numUnitsLabel && unit_) numUnitsLabel->setTitle("x" + QVUtilsCommon::decimalStyle(townAmount(building_, *unit_)));
}

void QVTrainUnitsConfirmationMenu::changedNumberOfUnits() { updateUnitsSelected(); }

void QVTrainUnitsConfirmationMenu::updateUnitsSelected() {
    // The slider moves continuously, so its value is cut down to a whole number and written back:
    // 18.7 selects 18 units and the knob settles on 18. The text field gets the same number, which
    // keeps slider, field and order in step. With no slider the amount is 0.
    const float value = unitAmountSlider ? unitAmountSlider->value() : 0.0f;
    unitsSelected_ = platform::saturatingInt32(std::floor(static_cast<double>(value)));
    if (unitAmountSlider) unitAmountSlider->setValue(static_cast<float>(unitsSelected_));
    amountInput_.setText(std::to_string(unitsSelected_));
    if (!unit_) return;
    const std::int64_t seconds = building_ ? qvtraining::wholeSeconds(building_->secondsToTrainUnits(*unit_, unitsSelected_)) : 0;
    if (trainTimeLabel) trainTimeLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromSeconds(seconds)));
    const auto& u = *unit_;
    const std::int32_t n = unitsSelected_;
    // Totals for the whole amount, with power under key 6, which the cost of a single unit in
    // cells and details leaves out. Each total is rounded on its own.
    if (resourceView)
        resourceView->setResourceAmounts(platform::Dictionary{{"2", qvtraining::totalCost(u.oilCost(), n)},
                                                              {"1", qvtraining::totalCost(u.ironCost(), n)},
                                                              {"5", qvtraining::totalCost(u.moneyCost(), n)},
                                                              {"6", qvtraining::totalCost(u.powerCost(), n)},
                                                              {"3", qvtraining::totalCost(u.titaniumCost(), n)},
                                                              {"4", qvtraining::totalCost(u.uraniumCost(), n)}});
    // 125 seconds count as 3 minutes for the price table. The row found is kept in instantCost_;
    // if there is none, the button shows a price of 0.
    const std::int64_t minutes = qvtraining::minutesRoundedUp(seconds);
    instantCost_ = QVInstantSpeedupCostStaticObject::lookupObjectByTime(
        static_cast<std::int32_t>(std::min<std::int64_t>(minutes, std::numeric_limits<std::int32_t>::max())));
    if (trainInstantlyButton) trainInstantlyButton->setPrice(instantCost_ ? static_cast<float>(instantCost_->goldCost) : 0.0f);
}

void QVTrainUnitsConfirmationMenu::updateFromInputField() {
    amountInput_.takeTypedAmount();
}

std::optional<bool> QVTrainUnitsConfirmationMenu::textFieldShouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange,
                                                                                  const std::string& replacement) {
    // Judges the inserted text alone; where it goes and what the whole field would then hold play
    // no part in the answer.
    return QVUnitAmountInput::acceptsReplacement(replacement);
}

bool QVTrainUnitsConfirmationMenu::textFieldDidChange(platform::ui::TextField&) {
    amountInput_.didChange();
    return true;
}

bool QVTrainUnitsConfirmationMenu::textFieldDidBeginEditing(platform::ui::TextField&) {
    amountInput_.didBeginEditing();
    return true;
}

bool QVTrainUnitsConfirmationMenu::textFieldDidEndEditing(platform::ui::TextField&) {
    amountInput_.didEndEditing();
    return true;
}

std::optional<bool> QVTrainUnitsConfirmationMenu::textFieldShouldReturn(platform::ui::TextField& field) {
    // Giving up first responder is what ends the typing. The false tells the field not to handle
    // the return key any further.
    field.resignFirstResponder();
    return false;
}

void QVTrainUnitsConfirmationMenu::endEditing() {
    amountInput_.endEditing();
}

bool QVTrainUnitsConfirmationMenu::touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) {
    // A touch that ends on the dialog finishes typing, so the keyboard can be left without its
    // return key.
    endEditing();
    return true;
}

// Sends the order and leaves the dialog open until one of the service callbacks arrives. Both
// tests are needed: valid() speaks for the input, while unitsSelected_ is the number sent, and a
// dialog opened with nothing affordable is marked valid with an amount of 0.
void QVTrainUnitsConfirmationMenu::didTapTrainButton() {
    // An amount of 0 (nothing affordable) is refused as an invalid one, never sent.
    if (!amountInput_.valid() || unitsSelected_ < 1) {
        showError("INVALID_TRAIN_UNIT_AMOUNT");
        return;
    }
    if (building_ && unit_) building_->trainUnitsWithDelegate(sharedAs<QVTrainUnitsConfirmationMenu>(), unit_->objectID, unitsSelected_);
}

void QVTrainUnitsConfirmationMenu::didTapTrainInstantlyButton() {
    if (!amountInput_.valid() || unitsSelected_ < 1) {
        showError("INVALID_TRAIN_UNIT_AMOUNT");
        return;
    }
    // Only the unit and the amount go out; the price on the button is not part of the call.
    if (building_ && unit_)
        building_->trainUnitsInstantWithDelegate(sharedAs<QVTrainUnitsConfirmationMenu>(), unit_->objectID, unitsSelected_);
}

platform::Value QVTrainUnitsConfirmationMenu::summaryEntry(const char* word) const {
    // One unit takes the singular name and any other amount the plural, so 5 of a unit with the
    // plural "Tanks" reads "5 TANKS" followed by the translated word.
    const std::string name = unit_ ? (unitsSelected_ == 1 ? unit_->displayName : unit_->plural) : std::string();
    // The name goes in as a value: a "%" in it is shown, never read as a format.
    const std::string text = QVUtilsCommon::decimalStyle(unitsSelected_) + " " + upper(name) + " " + kit::translateString(word);
    return Value(platform::Dictionary{{"format", Value(0)}, {"value", Value(text)}});
}

void QVTrainUnitsConfirmationMenu::serviceDidFinishTrainUnits() {
    // The delegate hides the training menu and this dialog hides itself at the end, so the local
    // pointer keeps it alive through the whole method.
    auto self = sharedAs<QVTrainUnitsConfirmationMenu>();
    QVAbstractAudio::playFrameworkFriendlySound(kTrainSound);
    if (auto d = delegate()) d->confirmationMenuUserDidTrainUnits();
    platform::Array entries{summaryEntry("QUEUED")};
    if (unit_) {
        const auto& u = *unit_;
        // The amount spent is worked out again from the unit's prices, in double, and rounded
        // after multiplying. These entries are keyed by resource name, not by type number, and
        // come after the summary line.
        const double n = unitsSelected_;
        const platform::Dictionary spent{{"money", nearestWhole(u.moneyCost() * n)},
                                         {"oil", nearestWhole(u.oilCost() * n)},
                                         {"iron", nearestWhole(u.ironCost() * n)},
                                         {"titanium", nearestWhole(u.titaniumCost() * n)},
                                         {"uranium", nearestWhole(u.uraniumCost() * n)}};
        for (auto& e : QVFloatingDialog::standardEntryArrayWithFormat(1, spent)) entries.push_back(std::move(e));
    }
    if (building_) {
        // The queue menu is shown before it is asked for the floating texts, which appear over it.
        // Without a building there is no queue to open, and the entries are dropped.
        auto queue = QVUnitQueueMenu::createWithBuilding(building_);
        queue->show();
        queue->displayFloatingDialog(entries);
    }
    hide();
}

void QVTrainUnitsConfirmationMenu::serviceDidFinishTrainUnitsWithError(const std::string&) {
    auto self = sharedAs<QVTrainUnitsConfirmationMenu>();
    // A refused order closes both menus as a queued one does: the delegate gets the same call and
    // hides the training menu. The reason passed in is not used here, and neither sound nor
    // summary follows.
    if (auto d = delegate()) d->confirmationMenuUserDidTrainUnits();
    hide();
}

// Unlike a queued order, this one leaves the dialog open, so more units can be trained straight
// away. The count in town is refreshed here, and the delegate redraws the cells of the menu
// beneath.
void QVTrainUnitsConfirmationMenu::serviceDidFinishTrainUnitsInstant() {
    auto self = sharedAs<QVTrainUnitsConfirmationMenu>();
    updateNumUnitsLabel();
    QVAbstractAudio::playFrameworkFriendlySound(kTrainSound);
    if (auto d = delegate()) d->confirmationMenuUserDidInstantTrainUnits();
    platform::Array entries{summaryEntry("TRAINED")};
    // The gold shown is worked out anew from the training time of the chosen amount, by the same
    // rounding to minutes as the price on the button. Without a building or a unit the time is 0.
    const std::int64_t seconds = building_ && unit_ ? qvtraining::wholeSeconds(building_->secondsToTrainUnits(*unit_, unitsSelected_)) : 0;
    for (auto& e : QVFloatingDialog::standardEntryArrayWithFormat(1, platform::Dictionary{{"gold", qvtraining::instantPrice(seconds)}}))
        entries.push_back(std::move(e));
    // No queue menu is opened for finished units, so the texts go to the HUD as an event. The
    // entries are moved into it and must not be used afterwards.
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(nullptr, std::move(entries)));
}

void QVTrainUnitsConfirmationMenu::serviceDidFinishTrainUnitsInstantWithError(const std::string&) {
    auto self = sharedAs<QVTrainUnitsConfirmationMenu>();
    // Calls the delegate method for queued units, not the one for instant training, because that
    // is the one that hides the training menu; this dialog then closes as well.
    if (auto d = delegate()) d->confirmationMenuUserDidTrainUnits();
    hide();
}

// --- registration --------------------------------------------------------------------------------

void qvRegisterUnitMenus() {
    // Also registers the menus this code opens: speed-up, building actions, unit queue and
    // research. Those calls are made each time this function runs, while the five classes of its
    // own are behind a once flag and are registered a single time.
    qvRegisterSpeedUpMenuClasses();
    qvRegisterBuildingActionMenus();
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVGenericDetailUnitCell::staticClassInfo(), &QVGenericDetailUnitMenu::staticClassInfo(), &QVTrainUnitsCell::staticClassInfo(),
              &QVTrainUnitsMenu::staticClassInfo(), &QVTrainUnitsConfirmationMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    qvRegisterUnitQueueClasses();
    qvRegisterResearchMenuClasses();
}
