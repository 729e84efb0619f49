/*
 * Shows what a building does now, in dialogs filled from the game model. A factory call gives the
 * building to a dialog, viewDidLoad adopts the outlets and makes the first fill, and later fills
 * of the status menu come from the building's delegate calls and, for a depletable patch, from the
 * pre-render event. The sensor tower dialog reads its level rows once at creation and works out
 * each row's state when the table asks for a cell. Outlets are treated as optional, so a layout
 * may leave some out. The registration function at the end makes the classes and the tower dialog
 * known by name.
 */
#include "game/menus/QVBuildingStatusMenus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/QVBuilding.h"
#include "game/model/QVResourceRecord.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVViewHelpers.h"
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
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

using platform::Value;

// Adds a by-name method that calls D's own debugCloneDialog. The static_cast is unchecked, so this
// may be used only on the ClassInfo of D itself or of a class derived from it. A null clone comes
// back as an empty Value.
template <class D>
void describeClone(platform::ClassInfo& i) {
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        auto clone = static_cast<D&>(self).debugCloneDialog();
        return clone ? Value(std::static_pointer_cast<platform::Object>(clone)) : Value();
    });
}

void describeStatusMenu(platform::ClassInfo& i) {
    using M = QVBuildingViewStatusMenu;
    XK_PROPERTY(i, M, buildingImageView);
    XK_PROPERTY(i, M, resourceImageView);
    XK_PROPERTY(i, M, levelLabel);
    XK_PROPERTY(i, M, efficiencyLabel);
    XK_PROPERTY(i, M, resourceRateLabel);
    XK_PROPERTY(i, M, stealableAmountLabel);
    XK_PROPERTY(i, M, leftAmountLabel);
    XK_PROPERTY(i, M, storageAmountLabel);
    XK_PROPERTY(i, M, resourcePatchLabel);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    describeClone<M>(i);
}

void describeGenericBuildingMenu(platform::ClassInfo& i) { describeClone<QVGenericBuildingMenu>(i); }

void describeQVSensorTowerDetailCell(platform::ClassInfo& i) {
    using C = QVSensorTowerDetailCell;
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, detailLabel);
}

void describeQVSensorTowerDetailMenu(platform::ClassInfo& i) {
    using M = QVSensorTowerDetailMenu;
    XK_PROPERTY(i, M, upgradeTableView);
    XK_PROPERTY(i, M, subtitleLabel);
    describeClone<M>(i);
}

std::string compactAmount(double amount) { return QVUtilsCommon::formattedStringFromResourceAmount(amount); }

// A type without a player-facing name gives an empty string, so the label that takes it still gets
// a valid parameter.
std::string resourceName(QVResourceType type) { return QVResourceTypes::playerFacingResourceNameForType(type).value_or(std::string()); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVBuildingViewStatusMenu, QVDialog, describeStatusMenu)
PLATFORM_CLASS_IMPL_WITH(QVGenericBuildingMenu, QVGenericMenu, describeGenericBuildingMenu)
PLATFORM_CLASS_IMPL_WITH(QVSensorTowerDetailCell, QVTableViewCell, describeQVSensorTowerDetailCell)
PLATFORM_CLASS_IMPL_WITH(QVSensorTowerDetailMenu, XKDialog, describeQVSensorTowerDetailMenu)

// --- building status -----------------------------------------------------------------------------

std::shared_ptr<QVBuildingViewStatusMenu> QVBuildingViewStatusMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    // setBuilding hands out shared and weak pointers to the menu itself, so it has to wait until
    // create() has returned an object that is already owned.
    auto menu = create();
    menu->setBuilding(building);
    return menu;
}

void QVBuildingViewStatusMenu::setBuilding(const std::shared_ptr<QVBuilding>& building) {
    // The building can be set once. A second call is ignored, which keeps the menu from
    // registering twice or staying the delegate of a building it no longer shows. A null building
    // leaves the menu unbound, and refreshView then does nothing.
    if (building_ || !building) return;
    building_ = building;
    building_->addDelegate(sharedAs<QVBuildingViewStatusMenu>());
    // Only the amount left in a depletable patch moves between the building's changes.
    auto patch = building_->resource();
    // Whether to listen to frames is decided here, once. Without the listener the amounts still
    // follow buildingChanged, so frame work is spent only on a harvesting building with a
    // depletable patch.
    if (!building_->isHarvesting() || !patch || !patch->isDepletable()) return;
    // The int is a token that stands for the listener at the broadcaster; its value is not read
    // here. The callback holds the menu weakly, so it does not keep a closed menu alive, and an
    // event that comes after the menu is gone does nothing.
    frameListener_ = std::make_shared<int>(0);
    std::weak_ptr<QVBuildingViewStatusMenu> weak = sharedAs<QVBuildingViewStatusMenu>();
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>& e) {
            if (auto self = weak.lock(); self && e) self->onPreRender(*e);
        },
        frameListener_, QVMsgPreRenderEvent::kType);
}

void QVBuildingViewStatusMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    // The outlets have different static types, so each is converted to a View pointer to let them
    // share one initializer list.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(buildingImageView), std::shared_ptr<platform::ui::View>(resourceImageView),
          std::shared_ptr<platform::ui::View>(levelLabel), std::shared_ptr<platform::ui::View>(efficiencyLabel),
          std::shared_ptr<platform::ui::View>(resourceRateLabel), std::shared_ptr<platform::ui::View>(stealableAmountLabel),
          std::shared_ptr<platform::ui::View>(leftAmountLabel), std::shared_ptr<platform::ui::View>(storageAmountLabel),
          std::shared_ptr<platform::ui::View>(resourcePatchLabel), std::shared_ptr<platform::ui::View>(okayButton)})
        qvAdoptOutlet(*this, v);
    // The building arrives before the view exists, and refreshView returns early until the view is
    // loaded, so the first fill has to happen here, after the outlets are adopted.
    refreshView();
}

// Refills the whole dialog from the building's present state. The harvesting branch fills the
// production labels and hides the storage one; the other branch does the reverse. Title, level and
// picture are common to both and come last.
void QVBuildingViewStatusMenu::refreshView() {
    if (!building_ || !isViewLoaded()) return;
    if (building_->isHarvesting()) {
        // Rounded down, so 0.876 shows as 87 and 0.999 as 99: the label reaches 100 only when the
        // building does. The saturating conversion keeps an extreme value within the int range.
        if (efficiencyLabel) efficiencyLabel->setTitleParameter1(Value(platform::saturatingInt32(std::floor(building_->efficiency() * 100.0))));
        // The rate drops its fraction before it is formatted, so 1234.9 is passed on as 1234.
        if (resourceRateLabel)
            resourceRateLabel->setTitleParameter1(
                Value(compactAmount(platform::saturatingInt32(std::trunc(building_->currentResourceHarvestRate())))));
        if (stealableAmountLabel) stealableAmountLabel->setTitleParameter1(Value(compactAmount(building_->resourceStealableAmount())));
        // With a patch, the amount left is shown only if the patch can run out. Without one, it is
        // still shown when the building's resource is a depletable kind, and updateAmountLeft
        // reads 0 if there is no reservoir either.
        if (auto patch = building_->resource()) {
            if (patch->isDepletable()) updateAmountLeft();
            // A patch at level 0 or of type 0 has nothing to describe and leaves the label as it
            // was. Otherwise the label is unhidden explicitly, because a layout may start it
            // hidden.
            if (patch->patchLevel > 0 && patch->resourceType != 0 && resourcePatchLabel) {
                resourcePatchLabel->setTitle(patch->shortDescription());
                resourcePatchLabel->setHidden(false);
            }
        } else if (building_->harvestsDepletableResource()) {
            updateAmountLeft();
        }
        if (resourceImageView) resourceImageView->setImage(QVResourceTypes::resourceIconImage(building_->resourceHarvested()));
        setShown(storageAmountLabel, false);
    } else {
        // A storage building shows its capacity alone; any other kind only its name, level and picture.
        if (building_->isStorage() && storageAmountLabel)
            storageAmountLabel->setTitleParameter1(Value(compactAmount(building_->resourceStorageAmount())));
        else
            setShown(storageAmountLabel, false);
        // These outlets describe production only and would show leftover layout text for a
        // building that harvests nothing.
        for (const std::shared_ptr<platform::ui::View>& v :
             {std::shared_ptr<platform::ui::View>(efficiencyLabel), std::shared_ptr<platform::ui::View>(resourceRateLabel),
              std::shared_ptr<platform::ui::View>(stealableAmountLabel), std::shared_ptr<platform::ui::View>(leftAmountLabel),
              std::shared_ptr<platform::ui::View>(resourceImageView)})
            setShown(v, false);
    }
    if (auto title = titleLabel()) title->setTitle(platform::uppercaseStringGetter(building_->name()));
    if (levelLabel) levelLabel->setTitleParameter1(Value(building_->upgradeRank()));
    if (buildingImageView) {
        // The picture keeps the size the layout gave its view, whatever the picture's own.
        const platform::Rect frame = buildingImageView->frame();
        buildingImageView->setImagePath(building_->imagePath());
        buildingImageView->setFrame(frame);
    }
}

// Called from refreshView and again on each pre-render event, so it checks the building and label
// for itself. A missing reservoir counts as 0, and a negative amount such as -0.4 is raised to 0
// before formatting.
void QVBuildingViewStatusMenu::updateAmountLeft() {
    if (!building_ || !leftAmountLabel) return;
    auto pool = building_->reservoir();
    const float left = pool ? static_cast<float>(std::max(0.0, pool->amountLeft())) : 0.0f;
    leftAmountLabel->setTitleParameters({Value(resourceName(building_->resourceHarvested())), Value(compactAmount(left))});
    leftAmountLabel->setHidden(false);
}

// The listener is registered when the building is set, so events can arrive before the view has
// loaded; those are skipped.
void QVBuildingViewStatusMenu::onPreRender(QVEvent&) {
    if (isViewLoaded()) updateAmountLeft();
}

void QVBuildingViewStatusMenu::buildingChanged(const std::shared_ptr<QVBuilding>&) { refreshView(); }

// The menu has nothing left to describe once its building is deleted, so it closes instead of
// refreshing.
void QVBuildingViewStatusMenu::buildingDeleted(const std::shared_ptr<QVBuilding>&) { hideAndDeselectTile(true, false); }

void QVBuildingViewStatusMenu::didTapOkayButton() { hide(); }

// Going through initWithBuilding gives the clone its own delegate registration and frame listener,
// independent of this menu's.
std::shared_ptr<QVBuildingViewStatusMenu> QVBuildingViewStatusMenu::debugCloneDialog() const { return initWithBuilding(building_); }

// --- defence status ------------------------------------------------------------------------------

std::shared_ptr<QVGenericBuildingMenu> QVGenericBuildingMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& building,
                                                                               const std::string& configurationName) {
    auto menu = create();
    menu->setDefaultConfigurationName(configurationName);
    menu->setBuilding(building);
    return menu;
}

// The layout name travels with the building, because the building alone does not tell which layout
// this menu was opened with.
std::shared_ptr<QVGenericBuildingMenu> QVGenericBuildingMenu::debugCloneDialog() const {
    return initWithBuilding(building_, defaultConfigurationName());
}

// --- sensor tower levels -------------------------------------------------------------------------

std::shared_ptr<QVSensorTowerDetailCell> QVSensorTowerDetailCell::create() {
    // The reuse identifier must be the one cellForRow dequeues with; with another, recycled cells
    // would not be found and each row would build a new one.
    auto cell = make<QVSensorTowerDetailCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    // Only labels that the layout has not already placed under some view are added, so an existing
    // hierarchy is left as it is.
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(cell->levelLabel), std::shared_ptr<platform::ui::View>(cell->detailLabel)})
        if (v && !v->superview()) cell->contentView()->addSubview(v);
    return cell;
}

// Sets text and colour for every state, so a recycled cell carries nothing over from its former
// row. A null level shows as rank 0 with an empty description.
void QVSensorTowerDetailCell::setBuildingStaticObject(const std::shared_ptr<QVBuildingLevelStaticObject>& level, std::int32_t state) {
    state_ = state;
    if (levelLabel) levelLabel->setTitleParameter1(Value(level ? level->upgradeRank : 0));
    if (detailLabel) detailLabel->setTitle(level ? level->buildingLevelDescription : std::string());
    std::shared_ptr<const platform::Color> levelColour, detailColour;
    // kProvided and any unlisted value take the default colours. Each branch must set both
    // colours, as they are dereferenced below without a check.
    switch (state) {
        case kLostWhileDestroyed: levelColour = detailColour = QVColor::redSecondaryColor(); break;
        case kNotReached: levelColour = detailColour = QVColor::gray4Color(); break;
        default:
            levelColour = QVColor::yellowPrimaryColor();
            detailColour = QVColor::lightBluePrimaryColor();
    }
    if (levelLabel) levelLabel->setFontColor(*levelColour);
    if (detailLabel) detailLabel->setFontColor(*detailColour);
}

std::shared_ptr<QVSensorTowerDetailMenu> QVSensorTowerDetailMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    auto menu = create();
    // The rows are read once here and not reloaded. With a null building the list stays empty and
    // the table has no rows.
    menu->building_ = building;
    if (building) menu->buildingLevels_ = QVBuildingLevelStaticObject::buildingLevelsForBuildingType(building->buildingType());
    return menu;
}

std::int32_t QVSensorTowerDetailMenu::stateForLevel(std::int32_t towerRank, bool towerDestroyed, std::int32_t levelRank,
                                                    std::int32_t deduction) {
    // Tested first, so a level above the tower's rank counts as not reached even when the tower is
    // destroyed; only levels it once had can be lost.
    if (towerRank < levelRank) return QVSensorTowerDetailCell::kNotReached;
    if (!towerDestroyed) return QVSensorTowerDetailCell::kProvided;
    // For a destroyed tower of rank 5 and a deduction of 3, the effective rank is 2: levels 1 and
    // 2 are provided, 3 to 5 are lost. At rank 2 the result of -1 is raised to 1, so level 1
    // stays. Subtracting in 64 bits avoids overflow before the clamp.
    const std::int32_t effective = std::max<std::int32_t>(1, platform::clampToInt32(std::int64_t{towerRank} - deduction));
    return effective < levelRank ? QVSensorTowerDetailCell::kLostWhileDestroyed : QVSensorTowerDetailCell::kProvided;
}

void QVSensorTowerDetailMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVSensorTowerDetailMenu>();
    qvAdoptOutlet(*this, upgradeTableView);
    qvAdoptOutlet(*this, subtitleLabel);
    if (upgradeTableView) {
        // These pointers share ownership with the menu while pointing at its interface bases. The
        // table is wired before the building check below, so a menu without a building still has a
        // working, empty table.
        upgradeTableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        upgradeTableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    if (!subtitleLabel || !building_) return;
    // A destroyed tower (no health left) needs the repair as much as a damaged one: the levels it
    // lost come back with it.
    const bool repairFirst = building_->isDamaged() || building_->isDemolished() || building_->destroyed();
    subtitleLabel->setTitle(kit::translateString(repairFirst ? kRepairSubtitle : kUpgradeSubtitle));
    subtitleLabel->setFontColor(*(repairFirst ? QVColor::redSecondaryColor() : QVColor::whitePrimaryColor()));
}

// A positive row height from the table view wins; otherwise no value is returned and the choice is
// left to the caller.
std::optional<double> QVSensorTowerDetailMenu::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    if (upgradeTableView && upgradeTableView->rowHeight > 0) return upgradeTableView->rowHeight;
    return std::nullopt;
}

std::shared_ptr<platform::ui::TableViewCell> QVSensorTowerDetailMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // A null or differently typed result from the reuse queue fails the cast, and a new cell is
    // made instead.
    auto cell = std::dynamic_pointer_cast<QVSensorTowerDetailCell>(table.dequeueReusableCell(QVSensorTowerDetailCell::kIdentifier));
    if (!cell) cell = QVSensorTowerDetailCell::create();
    // The table gets a cell in every case, so a row outside the list or a missing building returns
    // early with the cell instead of null.
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= buildingLevels_.size() || !building_) return cell;
    const auto& level = buildingLevels_[path.row()];
    // If the shared properties are missing, the deduction is 0, so a destroyed tower keeps all the
    // levels of its rank.
    const auto props = QVSharedGameProperties::sharedInstance();
    const std::int32_t state = stateForLevel(building_->upgradeRank(), building_->destroyed(), level ? level->upgradeRank : 0,
                                             props ? props->sensorTowerLevelDestroyedDeduction : 0);
    cell->setBuildingStaticObject(level, state);
    return cell;
}

std::shared_ptr<QVSensorTowerDetailMenu> QVSensorTowerDetailMenu::debugCloneDialog() const { return initWithBuilding(building_); }

// May be called repeatedly: the classes are registered once, even with concurrent callers, while
// the map opener's maker is supplied on every call.
void qvRegisterBuildingStatusMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVBuildingViewStatusMenu::staticClassInfo(), &QVGenericBuildingMenu::staticClassInfo(),
                                                &QVSensorTowerDetailCell::staticClassInfo(), &QVSensorTowerDetailMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // The opener's makers are forgotten by a reset, so they are given again each time.
    QVMapMenuOpener::registerMenu("QVSensorTowerDetailMenu",
                                  [](const QVMapMenuRequest& req) { QVSensorTowerDetailMenu::initWithBuilding(req.building)->show(); });
}
