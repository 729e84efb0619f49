/*
 * Runs the building shop: a grid of buildings for sale and the purchase dialog opened from it. The
 * store loads its list once, asks its params object which entries are allowed, and acts as the
 * purchase dialog's delegate, passing the tile's resource and the build orders between that dialog
 * and params. The purchase dialog takes cost and time from the building's level-1 row and holds
 * its delegate weakly. Both kinds of order return through callbacks to finished, which closes the
 * dialog and then tells the store, which closes as well.
 */
#include "game/menus/QVBuildingStoreMenu.h"

#include <cmath>
#include <limits>
#include <mutex>

#include "game/session/QVGameCommon.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVGameButtons.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "game/ui/QVViewHelpers.h"

using platform::Value;

namespace {

void describeQVBuildingStoreCell(platform::ClassInfo& i) {
    using C = QVBuildingStoreCell;
    XK_PROPERTY(i, C, buildingImageView);
    XK_PROPERTY(i, C, buildingNameLabel);
    XK_PROPERTY(i, C, buildingDescriptionLabel);
}

void describeQVBuildingStoreMenu(platform::ClassInfo& i) {
    using M = QVBuildingStoreMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, ironLabel);
    XK_PROPERTY(i, M, oilLabel);
    XK_PROPERTY(i, M, moneyLabel);
    qvAddCloneMethod<M>(i);
}

void describeQVBuildingPurchaseMenu(platform::ClassInfo& i) {
    using M = QVBuildingPurchaseMenu;
    XK_PROPERTY(i, M, buildingImageView);
    XK_PROPERTY(i, M, titleLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, buildTimeLabel);
    XK_PROPERTY(i, M, benefitLabel);
    XK_PROPERTY(i, M, benefitAmountLabel);
    XK_PROPERTY(i, M, benefitIcon);
    XK_PROPERTY(i, M, buildButton);
    XK_PROPERTY(i, M, buildInstantlyButton);
    XK_PROPERTY(i, M, centerOfDialog);
    XK_PROPERTY(i, M, resourceView);
    // The trailing colon is part of the registered name, so a lookup has to include it.
    i.addMethod("didTapBuildButton:", platform::bindMethod(&M::didTapBuildButton));
    i.addMethod("didTapBuyNowButton:", platform::bindMethod(&M::didTapBuyNowButton));
    qvAddCloneMethod<M>(i);
}

// The grid cell and the purchase dialog both use this, so they show the same picture. A key of
// "Abc" gives "images/Buildings/Abc_Store.png".
std::string storeImagePath(const QVBuildingStaticObject& b) { return "images/Buildings/" + b.baseCacheKey + "_Store.png"; }

// Sends the entries to the HUD as an event tied to the given view. An empty list sends nothing, so
// callers need not check for it. The array is taken by value so that it can be moved into the
// event.
void floatOver(const std::shared_ptr<XKView>& view, platform::Array entries) {
    if (entries.empty()) return;
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(view, std::move(entries)));
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBuildingStoreCell, QVCollectionViewCell, describeQVBuildingStoreCell)
PLATFORM_CLASS_IMPL_WITH(QVBuildingStoreMenu, XKDialog, describeQVBuildingStoreMenu)
PLATFORM_CLASS_IMPL_WITH(QVBuildingPurchaseMenu, QVModalDialog, describeQVBuildingPurchaseMenu)

std::int32_t qvbuildingstore::instantMinutesForHours(double hours) {
    // Part minutes count as whole ones: 0.51 hours is 30.6 minutes and gives 31, while 1.5 hours
    // gives exactly 90.
    const double minutes = std::ceil(hours * 60.0);
    // Written as a negated comparison so that NaN also returns 0, along with zero and negative
    // times; a test for minutes <= 0 would let NaN through to the conversion.
    if (!(minutes > 0)) return 0;
    return platform::saturatingInt32(minutes);
}

std::int64_t qvbuildingstore::wholeCost(double amount) {
    // Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
    const double r = std::round(amount);
    // NaN has to be caught before the range tests, since it compares false with both bounds and
    // would reach the cast, where the result is undefined.
    if (std::isnan(r)) return 0;
    // The bounds sit just inside the 64-bit limits of about 9.223e18, so whatever passes them can
    // be cast. Infinities stop here too and become the largest or smallest value.
    if (r >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (r <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(r);
}

// --- cell ------------------------------------------------------------------------------------------

void QVBuildingStoreCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    // The controls belong in the cell's contentView, whereas the two dialogs adopt theirs into
    // their own view.
    qvAdoptControls(*contentView(), sharedAs<QVBuildingStoreCell>(), {buildingImageView, buildingNameLabel, buildingDescriptionLabel});
}

void QVBuildingStoreCell::setBuildingStaticObject(const std::shared_ptr<QVBuildingStaticObject>& building) {
    building_ = building;
    if (!building_) return;
    if (buildingNameLabel) buildingNameLabel->setTitle(platform::uppercaseStringGetter(building_->displayName));
    if (buildingImageView) buildingImageView->setImagePath(storeImagePath(*building_));
    if (buildingDescriptionLabel) buildingDescriptionLabel->setTitle(building_->shortDescription);
}

// Built from the building's key, so cells of different kinds can be told apart by name. Without a
// building the name is empty, not a bare prefix.
std::string QVBuildingStoreCell::name() const { return building_ ? "QVBuildingStoreCell_" + building_->baseCacheKey : std::string(); }

// --- store -----------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVBuildingStaticObject>> QVBuildingStoreMenu::storeBuildings() {
    // The order of this result is the order of the grid, because cellForItem and the selection
    // handler index the list directly by item number.
    return XKStaticObject::getAllObjectsByClassWithWhereClause<QVBuildingStaticObject>("where in_store = 1 order by display_order asc");
}

std::shared_ptr<QVBuildingStoreMenu> QVBuildingStoreMenu::initWithBuildingStoreMenuParams(const std::shared_ptr<QVBuildingStoreMenuParams>& params) {
    auto m = create();
    m->params = params;
    m->buildings_ = storeBuildings();
    // Resource amounts can move while the store is open, so the labels are refilled on every
    // pre-render event.
    QVBroadcaster::sharedInstance().addEventListener(&QVBuildingStoreMenu::update, m, QVMsgPreRenderEvent::kType);
    return m;
}

QVBuildingStoreMenu::~QVBuildingStoreMenu() {
    // The collection view may be held elsewhere and outlive the store. Clearing both links keeps
    // it from calling back into a destroyed object.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

// Without params nothing is allowed, so every cell is disabled and taps do nothing.
bool QVBuildingStoreMenu::allows(const QVBuildingStaticObject& building) const {
    return params && params->buildingStoreShouldAllowBuilding(building);
}

void QVBuildingStoreMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVBuildingStoreMenu>();
    qvAdoptControls(*view(), self, {collectionView, ironLabel, oilLabel, moneyLabel});
    // The data source must be in place before reloadData, which asks it for the cells. The
    // resource labels are filled right after, so they do not wait for the next pre-render event.
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    updateResourceLabels();
}

// Can run before the view has loaded, as the listener is added at creation; the label checks in
// updateResourceLabels cover that time.
void QVBuildingStoreMenu::update(QVEvent&) { updateResourceLabels(); }

void QVBuildingStoreMenu::updateResourceLabels() {
    // Without a local player the labels keep their last text.
    const auto player = QVPlayerCommon::localPlayerCommon();
    if (!player) return;
    // Resource type 1 goes with iron, 2 with oil and 5 with money; the purchase dialog uses the
    // same numbers as keys for its costs.
    const std::pair<XKLabel*, std::int32_t> labels[] = {{ironLabel.get(), 1}, {oilLabel.get(), 2}, {moneyLabel.get(), 5}};
    for (const auto& [label, type] : labels)
        if (label) label->setTitle(QVUtilsCommon::formattedStringFromResourceAmount(player->getSimulatedResourceAmount(type)));
}

std::shared_ptr<platform::ui::CollectionViewCell> QVBuildingStoreMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVBuildingStoreCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVBuildingStoreCell>(cell);
    // A cell of another class cannot be filled here and is returned as it was dequeued.
    if (!c) return cell;
    if (path.item < 0 || path.item >= static_cast<int>(buildings_.size())) {
        // A row past the end: an empty, untappable cell.
        c->setBuildingStaticObject(nullptr);
        c->setEnabled(false);
        return cell;
    }
    const auto& b = buildings_[static_cast<std::size_t>(path.item)];
    c->parentDialog = sharedAs<QVBuildingStoreMenu>();
    c->setBuildingStaticObject(b);
    // A building that is not allowed stays in the grid as a disabled cell; it is not filtered out,
    // so item numbers keep matching the list.
    c->setEnabled(b && allows(*b));
    return cell;
}

void QVBuildingStoreMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item < 0 || path.item >= static_cast<int>(buildings_.size())) return;
    const auto& b = buildings_[static_cast<std::size_t>(path.item)];
    // The permission is asked again at the tap, because the cell's enabled state was set when the
    // cell was filled and the answer may have changed since.
    if (!b || !allows(*b)) return;
    // The store passes itself as the delegate, so it supplies the tile's resource now and receives
    // the order later.
    QVBuildingPurchaseMenu::initWithDelegate(sharedAs<QVBuildingStoreMenu>(), b)->show();
}

void QVBuildingStoreMenu::purchaseMenuDidComplete() {
    QVAbstractAudio::playFrameworkFriendlySound("construct_building.aifc");
    hide();
}

void QVBuildingStoreMenu::hide() {
    const auto self = sharedAs<QVBuildingStoreMenu>();  // the hide may release the store
    // The tile selection and town preview belong to the game, not to this dialog, so they are
    // cleared here for every close that goes through this override. Without a game instance only
    // the dialog itself is hidden.
    if (auto game = QVGameCommon::sharedInstance()) {
        game->deselectTile();
        game->hideTownPreview();
    }
    XKDialog::hide();
}

// Without params a default-constructed resource is returned, so the purchase dialog can still be
// built.
QVTileResource QVBuildingStoreMenu::resource() const { return params ? params->resource() : QVTileResource{}; }

void QVBuildingStoreMenu::buildingPurchaseMenuConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                                std::function<void()> failure) {
    // The order goes on unchanged, and its outcome goes straight back to the purchase dialog
    // through the callbacks. The store hears of it only when finished calls
    // purchaseMenuDidComplete.
    if (params) params->buildingPurchaseMenuConstructBuilding(building, std::move(success), std::move(failure));
}

void QVBuildingStoreMenu::buildingPurchaseMenuInstantConstructBuilding(const QVBuildingStaticObject& building, std::function<void()> success,
                                                                       std::function<void()> failure) {
    if (params) params->buildingPurchaseMenuInstantConstructBuilding(building, std::move(success), std::move(failure));
}

// --- purchase --------------------------------------------------------------------------------------

std::shared_ptr<QVBuildingPurchaseMenu> QVBuildingPurchaseMenu::initWithDelegate(const std::shared_ptr<QVBuildingPurchaseMenuDelegate>& delegate,
                                                                                 const std::shared_ptr<QVBuildingStaticObject>& building) {
    // Each lookup depends on the one before: building, level-1 row, type row, then instant cost. A
    // null at one step makes the later ones null, and the rest of the dialog checks for that.
    auto m = create();
    m->delegate = delegate;
    // The tile's resource is copied now, so the harvest rate can be worked out later without going
    // back to the delegate.
    m->resource = delegate ? delegate->resource() : QVTileResource{};
    m->buildingStaticObject = building;
    m->buildingLevelStaticObject = building ? building->buildingLevelAtRank(1) : nullptr;
    m->buildingTypeStaticObject = m->buildingLevelStaticObject ? m->buildingLevelStaticObject->buildingTypeStaticObject() : nullptr;
    // A missing level row is only logged. The dialog still opens, with an empty cost list and a
    // build time of 0 hours.
    if (building && !m->buildingLevelStaticObject)
        platform::logWarning("QVBuildingPurchaseMenu: no level-1 row of building %d", building->buildingType);
    // Must come after the type row is set, since offersInstantConstruction reads it. A building
    // that takes 1.5 hours is looked up at 90 minutes.
    if (m->offersInstantConstruction())
        m->instantSpeedupCostStaticObject = QVInstantSpeedupCostStaticObject::lookupObjectByTime(
            qvbuildingstore::instantMinutesForHours(m->buildingLevelStaticObject ? m->buildingLevelStaticObject->hoursToUpgrade() : 0));
    return m;
}

// A missing type row counts as no instant construction, so the price is neither looked up nor
// shown.
bool QVBuildingPurchaseMenu::offersInstantConstruction() const { return buildingTypeStaticObject && buildingTypeStaticObject->speedupType() == 1; }

// The choice depends on the type row, so the configuration must not be asked for before
// initWithDelegate has filled it in. If the named configuration cannot be found, the usual one is
// used.
XKConfigurationPtr QVBuildingPurchaseMenu::defaultConfiguration() const {
    if (!offersInstantConstruction())
        if (auto c = XKConfiguration::configurationNamed(kNoBuyConfiguration)) return c;
    return QVModalDialog::defaultConfiguration();
}

void QVBuildingPurchaseMenu::viewDidLoad() {
    QVModalDialog::viewDidLoad();
    const auto self = sharedAs<QVBuildingPurchaseMenu>();
    qvAdoptControls(*view(), self,
                    {buildingImageView, titleLabel, descriptionLabel, buildTimeLabel, benefitLabel, benefitAmountLabel, benefitIcon, buildButton,
                     buildInstantlyButton, centerOfDialog, resourceView});
    // The controls are adopted even without a building; only the filling is skipped.
    if (!buildingStaticObject) return;
    const auto& b = *buildingStaticObject;
    if (titleLabel) titleLabel->setTitle(platform::uppercaseStringGetter(b.displayName));
    if (buildingImageView) buildingImageView->setImagePath(storeImagePath(b));
    if (descriptionLabel) descriptionLabel->setTitle(b.longDescription);
    populateBenefitUI();
    const auto& level = buildingLevelStaticObject;
    // The keys are resource type numbers as text: 2 for oil, 1 for iron and 5 for money. Costs are
    // rounded by wholeCost, so an iron cost of 99.5 is listed as 100.
    if (resourceView)
        resourceView->setResourceAmounts(level ? platform::Dictionary{{"2", qvbuildingstore::wholeCost(level->oilCost())},
                                                                      {"1", qvbuildingstore::wholeCost(level->ironCost())},
                                                                      {"5", qvbuildingstore::wholeCost(level->moneyCost())}}
                                               : platform::Dictionary{});
    if (buildTimeLabel)
        buildTimeLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromHours(level ? level->hoursToUpgrade() : 0)));
    // Other buildings leave the button's price untouched. If the cost lookup found no row, the
    // price is set to 0.
    if (buildInstantlyButton && offersInstantConstruction())
        buildInstantlyButton->setPrice(instantSpeedupCostStaticObject ? static_cast<float>(instantSpeedupCostStaticObject->goldCost) : 0.0f);
}

// Chooses one benefit line by the building's type; the first matching test wins. The flags start
// false and a branch raises only what it fills, so an unknown type or a missing row ends with all
// three controls hidden.
void QVBuildingPurchaseMenu::populateBenefitUI() {
    const auto& level = buildingLevelStaticObject;
    const auto& type = buildingTypeStaticObject;
    bool label = false, amount = false, icon = false;
    if (type && level && buildingStaticObject) {
        const auto& b = *buildingStaticObject;
        if (type->isHarvesting()) {
            label = amount = icon = true;
            if (benefitLabel) benefitLabel->setTitle(kit::translateString("Produces:"));
            // The rate is asked for with the tile's resource type and level as copied at creation,
            // while the icon below comes from the building's own resource type.
            const float rate = QVBuildingStaticObject::getOutputRateForBuilding(&b, 1, qvWire(resource.type), resource.level);
            if (benefitAmountLabel) benefitAmountLabel->setTitleParameter1(Value(QVUtilsCommon::formattedStringFromResourceAmount(rate)));
            if (benefitIcon) benefitIcon->setImage(QVResourceTypes::resourceIconImage(qvResourceTypeFromWire(b.resourceTypeId)));
        } else if (type->isStorage()) {
            // The iron capacity is the figure quoted for each resource.
            label = true;
            if (benefitLabel)
                benefitLabel->setTitle(kit::localizeDynamicString("Stores %1$d of each resource", {Value(level->ironStorageAmount)}));
        } else if (type->isFactory()) {
            label = true;
            if (benefitLabel) benefitLabel->setTitle(kit::translateString("Train Units"));
        } else if (type->isResearch()) {
            label = true;
            if (benefitLabel) benefitLabel->setTitle(kit::translateString("Unlocks new units and tech"));
        } else if (type->isBattleDistance()) {
            label = true;
            // Two kinds of building share this type. A positive start distance means it extends
            // the battlefield; otherwise it is described by its damage and target.
            if (level->battleStartDist > 0) {
                if (benefitLabel) benefitLabel->setTitle(kit::translateString("Increases battlefield and range"));
            } else {
                const auto target = XKStaticObject::lookupObjectById<QVUnitTypeStaticObject>(level->defenseTargetType);
                // A target type without a row is shown as the translated word for unknown, so the
                // sentence stays complete.
                const std::string name = target ? target->name : kit::translateString("unknown");
                if (benefitLabel)
                    benefitLabel->setTitle(kit::localizeDynamicString("%1$d defense against %2$s", {Value(level->defenseDamage), Value(name)}));
            }
        }
    }
    setShown(benefitLabel, label);
    setShown(benefitAmountLabel, amount);
    setShown(benefitIcon, icon);
}

void QVBuildingPurchaseMenu::didTapBuildButton() {
    // The delegate is held weakly, so the store may be gone by the time of the tap. With no store
    // or building there is nobody to take the order, and the dialog just closes.
    const auto d = delegate.lock();
    if (!d || !buildingStaticObject) {
        platform::logWarning("QVBuildingPurchaseMenu: no store or building; nothing is built");
        hide();
        return;
    }
    // The answer may come after the dialog has been released. The callbacks hold it weakly, so
    // they do not keep it alive and do nothing in that case. Otherwise the dialog stays open until
    // one of them calls finished.
    const std::weak_ptr<QVBuildingPurchaseMenu> weak = sharedAs<QVBuildingPurchaseMenu>();
    d->buildingPurchaseMenuConstructBuilding(
        *buildingStaticObject, [weak] { if (auto m = weak.lock()) m->finished(true, false); },
        [weak] { if (auto m = weak.lock()) m->finished(false, false); });
}

void QVBuildingPurchaseMenu::didTapBuyNowButton() {
    const auto d = delegate.lock();
    if (!d || !buildingStaticObject) {
        platform::logWarning("QVBuildingPurchaseMenu: no store or building; nothing is bought");
        hide();
        return;
    }
    const std::weak_ptr<QVBuildingPurchaseMenu> weak = sharedAs<QVBuildingPurchaseMenu>();
    // Follows the same path as didTapBuildButton but passes true for instant, which makes finished
    // show the gold price instead of the resource costs.
    d->buildingPurchaseMenuInstantConstructBuilding(
        *buildingStaticObject, [weak] { if (auto m = weak.lock()) m->finished(true, true); },
        [weak] { if (auto m = weak.lock()) m->finished(false, true); });
}

void QVBuildingPurchaseMenu::finished(bool success, bool instant) {
    const auto self = sharedAs<QVBuildingPurchaseMenu>();  // the hide may release the menu
    // The floating amounts are tied to centerOfDialog, so they are sent before the dialog hides. A
    // failed order shows none, as nothing was spent.
    if (success) {
        if (instant)
            displayGoldFloatingDialog();
        else
            displayFloatingDialog();
    }
    hide();
    // The delegate is locked again because the store may have gone away since the tap. It is told
    // after this dialog has hidden, so the purchase dialog closes before the store does.
    if (const auto d = delegate.lock()) d->purchaseMenuDidComplete();
}

void QVBuildingPurchaseMenu::displayFloatingDialog() {
    const auto& r = buildingLevelStaticObject;
    // Without a level row there are no costs to show, so nothing floats.
    if (!r) return;
    using qvbuildingstore::wholeCost;
    // Lists five resources by name, including titanium and uranium, which the dialog's own cost
    // view does not show. Rounding through wholeCost keeps the shared amounts equal to those
    // listed there.
    floatOver(centerOfDialog, QVFloatingDialog::standardEntryArrayWithFormat(1, platform::Dictionary{{"money", wholeCost(r->moneyCost())},
                                                                                                     {"oil", wholeCost(r->oilCost())},
                                                                                                     {"iron", wholeCost(r->ironCost())},
                                                                                                     {"titanium", wholeCost(r->titaniumCost())},
                                                                                                     {"uranium", wholeCost(r->uraniumCost())}}));
}

void QVBuildingPurchaseMenu::displayGoldFloatingDialog() {
    // Uses the same cost row as the button's price, so the amount that floats up matches the one
    // offered; a missing row counts as 0.
    const std::int64_t cost = instantSpeedupCostStaticObject ? instantSpeedupCostStaticObject->goldCost : 0;
    floatOver(centerOfDialog, QVFloatingDialog::standardEntryArrayWithFormat(1, platform::Dictionary{{"gold", cost}}));
}
