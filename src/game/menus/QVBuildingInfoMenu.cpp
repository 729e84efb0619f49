/*
 * Binds a context menu to one building, fills its labels and two action buttons from the
 * building's state, and turns taps into dialogs or cancel requests. createWithBuilding calls
 * initWithBuilding first, which stores the building and subscribes to its changes and to the
 * pre-render event; viewDidLoad then places the views. From there each frame and each building
 * change runs update() and then refreshView(), which read the building anew. The captions set in
 * refreshView and the branches in the tap methods use the same tests and must be changed together.
 * The progress strip's drawing and the registration of the menus with the map's opener are here
 * too.
 */
#include "game/menus/QVBuildingInfoMenu.h"

#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBuildingActionMenus.h"
#include "game/menus/QVBuildingStatusMenus.h"
#include "game/model/QVBuilding.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

void describeQVProgressExtensionPanel(platform::ClassInfo& i) {
    using P = QVProgressExtensionPanel;
    XK_PROPERTY(i, P, descriptionLabel);
    XK_PROPERTY(i, P, countdownProgressBar);
}

void describeQVBuildingInfoMenu(platform::ClassInfo& i) {
    using M = QVBuildingInfoMenu;
    XK_PROPERTY(i, M, buttonGrid);
    XK_PROPERTY(i, M, buildingInfoLabel);
    XK_PROPERTY(i, M, buildingLevelLabel);
    XK_PROPERTY(i, M, healthLabel);
    XK_PROPERTY(i, M, demolishOrCancelButton);
    XK_PROPERTY(i, M, upgradeOrRepairOrSpeedupButton);
    // Close is listed with and without the trailing colon, so either spelling reaches the same
    // method. The table takes only methods without arguments or result; one that returns something
    // needs its own lambda, as below.
    for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, void (M::*)()>>{
             {"didTapUpgradeOrRepairOrSpeedupButton:", &M::didTapUpgradeOrRepairOrSpeedupButton},
             {"didTapDemolishOrCancelButton:", &M::didTapDemolishOrCancelButton},
             {"didTapCloseButton:", &M::didTapCloseButton},
             {"didTapCloseButton", &M::didTapCloseButton}})
        i.addMethod(name, platform::bindMethod(fn));
    // The cast relies on self being a QVBuildingInfoMenu or a subclass of it. A null clone is
    // returned as an empty Value.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<platform::Value>&) {
        auto clone = static_cast<M&>(self).debugCloneDialog();
        return clone ? platform::Value(std::static_pointer_cast<platform::Object>(clone)) : platform::Value();
    });
}

void showError(const char* key) { QVErrorPopup::createWithErrorString(key)->show(); }

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVProgressExtensionPanel, XKImageView, describeQVProgressExtensionPanel)
PLATFORM_CLASS_IMPL_WITH(QVBuildingInfoMenu, QVContextDialog, describeQVBuildingInfoMenu)

// --- progress strip ------------------------------------------------------------------------------

float QVProgressExtensionPanel::fillFor(double totalSeconds, double secondsLeft) {
    // Written as !(total > 0) so that a total that is not a number lands here too; total <= 0
    // would be false for it. A NaN in secondsLeft is caught as well, because clamp would let it
    // through to the bar.
    if (!(totalSeconds > 0) || std::isnan(secondsLeft)) return 1.0f;
    const double share = (totalSeconds - secondsLeft) / totalSeconds;
    // With a total of 200 and 50 left the share is 0.75. With 250 left it is -0.25 and held to 0;
    // with -10 left it is 1.05 and held to 1.
    return static_cast<float>(std::clamp(share, 0.0, 1.0));
}

void QVProgressExtensionPanel::setText(const std::string& text) {
    text_ = text;
    if (descriptionLabel) descriptionLabel->setTitle(text_);
}

void QVProgressExtensionPanel::setPercent(float percent) {
    percent_ = percent;
    if (countdownProgressBar) countdownProgressBar->setPercent(percent_);
}

void QVProgressExtensionPanel::setTimeleft(std::int32_t seconds) {
    timeleft_ = seconds;
    // The time is written on the bar's own label, which can be missing even when the bar exists,
    // so both are checked.
    if (countdownProgressBar && countdownProgressBar->label())
        countdownProgressBar->label()->setTitle(QVUtilsCommon::formattedStringFromSeconds(timeleft_));
}

void QVProgressExtensionPanel::layoutSubviews() {
    XKImageView::layoutSubviews();
    // Layout can run many times; a part that already has a superview is left where it is and not
    // added again.
    for (const std::shared_ptr<platform::ui::View>& part : {std::shared_ptr<platform::ui::View>(descriptionLabel),
                                                            std::shared_ptr<platform::ui::View>(countdownProgressBar)})
        if (part && !part->superview()) addSubview(part);
    // The stored fields are the source and the views only show them, so the setters are simply run
    // again. setText then assigns text_ to itself, which std::string allows.
    setText(text_);
    setPercent(percent_);
    setTimeleft(timeleft_);
}

// --- info menu -----------------------------------------------------------------------------------

void QVBuildingInfoMenu::initWithBuilding(const std::shared_ptr<QVBuilding>& building) {
    // A second call is ignored even with another building, so the delegate and the frame listener
    // are registered once and the menu keeps its first building for life.
    if (building_ || !building) return;
    building_ = building;
    // The menu hands out a shared pointer to itself, so this belongs here, after
    // createWithBuilding's make_shared, and not in a constructor.
    building_->addDelegate(sharedAs<QVBuildingInfoMenu>());
    // Both registrations are weak: they end with the menu.
    frameListener_ = std::make_shared<int>(0);
    // A strong pointer in the callback would let the broadcaster keep the menu alive. The lock
    // inside holds the menu for the length of one onPreRender, even if that call drops its last
    // other owner.
    std::weak_ptr<QVBuildingInfoMenu> weak = sharedAs<QVBuildingInfoMenu>();
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>& e) {
            if (auto self = weak.lock(); self && e) self->onPreRender(*e);
        },
        frameListener_, QVMsgPreRenderEvent::kType);
}

void QVBuildingInfoMenu::viewDidLoad() {
    QVContextDialog::viewDidLoad();
    // The two action buttons stand in the grid, action first.
    const auto own = kindViews();
    // For a factory the grid order becomes upgrade, demolish, train, view queue. The progress
    // strip in the kind's list is no button, so the cast skips it.
    if (buttonGrid) {
        for (const auto& b : {upgradeOrRepairOrSpeedupButton, demolishOrCancelButton})
            if (b && !b->superview()) buttonGrid->addButton(b);
        for (const auto& v : own)
            if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->superview()) buttonGrid->addButton(b);
    }
    // Must follow the grid step: a button already placed in the menu would have a superview, and
    // the tests above would then keep it out of the grid.
    for (const auto& v : own) qvAdoptOutlet(*this, v);
    for (const std::shared_ptr<platform::ui::View>& v :
         {std::shared_ptr<platform::ui::View>(buttonGrid), std::shared_ptr<platform::ui::View>(buildingInfoLabel),
          std::shared_ptr<platform::ui::View>(buildingLevelLabel), std::shared_ptr<platform::ui::View>(healthLabel),
          std::shared_ptr<platform::ui::View>(demolishOrCancelButton), std::shared_ptr<platform::ui::View>(upgradeOrRepairOrSpeedupButton)})
        qvAdoptOutlet(*this, v);
    if (buttonGrid) buttonGrid->setTarget(sharedAs<QVBuildingInfoMenu>());
    // Fills the views at once, without waiting for the next frame or change of the building.
    update();
    refreshView();
}

// Both calls are virtual, so the overrides of every kind run on each frame; they must stay cheap
// and give the same result when repeated.
void QVBuildingInfoMenu::onPreRender(QVEvent&) {
    update();
    refreshView();
}

void QVBuildingInfoMenu::buildingChanged(const std::shared_ptr<QVBuilding>&) {
    update();
    refreshView();
}

// The menu closes with its subject. building_ still owns the object meanwhile, so a late frame can
// read it.
void QVBuildingInfoMenu::buildingDeleted(const std::shared_ptr<QVBuilding>&) { hideAndDeselectTile(true, false); }

// A destroyed building that also records an upgrade still gets repair here, while its second
// button reads CANCEL because an action runs. Once the repair itself is running this turns false
// and the first button offers the speed-up.
bool QVBuildingInfoMenu::offersRepair() const {
    return building_ && building_->destroyed() && !building_->isRepairing() && !building_->isDemolishing();
}

void QVBuildingInfoMenu::refreshView() {
    // The building can report a change between initWithBuilding and the loading of the view, when
    // there is nothing to draw on yet.
    if (!building_ || !isViewLoaded()) return;
    if (buildingInfoLabel) {
        const char* wanted = building_->destroyed() ? kDestroyedInfoLabelConfiguration : kInfoLabelConfiguration;
        // A configuration is laid again only when the building's look changes.
        if (appliedLabelConfiguration_ != wanted) {
            if (const auto c = XKConfiguration::configurationNamed(wanted)) xkSetConfiguration(buildingInfoLabel, c);
            // Recorded even when no configuration of that name was found, so a missing one is
            // looked up once and not on every frame.
            appliedLabelConfiguration_ = wanted;
        }
        // Set before the level label is placed, since that position depends on the width of this
        // title.
        buildingInfoLabel->setTitle(building_->shortDescription());
    }
    if (buildingLevelLabel) {
        buildingLevelLabel->setTitleParameter1(platform::Value(building_->upgradeRank()));
        if (buildingInfoLabel) {
            XKGraphicLocation at = buildingLevelLabel->location();
            // An info label at 20 with a title 100 wide puts the level at 125. The offset is
            // computed from the info label and not added to the old value, so repeated redraws do
            // not move it.
            at.offset.horizontal = buildingInfoLabel->location().offset.horizontal +
                                   static_cast<float>(buildingInfoLabel->getTitleSize().width) + 5;
            buildingLevelLabel->setLocation(at);
        }
    }
    // Rounded down, so 999.6 of 1000 reads 999 and not full health. The saturating conversion
    // keeps a huge value within 32 bits.
    if (healthLabel)
        healthLabel->setTitleParameter1(platform::Value(platform::saturatingInt32(std::floor(building_->getSimulatedHealthAmount()))),
                                        platform::Value(building_->maxHealth()));
    const bool running = building_->actionInProgress();
    if (upgradeOrRepairOrSpeedupButton)
        upgradeOrRepairOrSpeedupButton->setTitle(kit::translateString(offersRepair() ? "REPAIR" : running ? "SPEED UP" : "UPGRADE"));
    if (demolishOrCancelButton) demolishOrCancelButton->setTitle(kit::translateString(running ? "CANCEL" : "DEMOLISH"));
}

void QVBuildingInfoMenu::didTapUpgradeOrRepairOrSpeedupButton() {
    // The state is read again at the tap, so the action fits the building as it is now, even if
    // the caption is a frame old.
    if (!building_) return;
    // Each dialog opens over this menu, which stays open.
    if (offersRepair()) {
        QVRepairBuildingMenu::createWithBuilding<QVRepairBuildingMenu>(building_)->show();
    } else if (building_->actionInProgress()) {
        const std::int32_t action = building_->speedupAction();
        // An action number of 0 means there is nothing to speed up, so an error is shown in place
        // of the menu.
        if (action == 0)
            showError("BUILDING_NO_SPEEDUP_TYPE");
        else
            qvOpenBuildingSpeedUpMenu(building_, action);
    } else {
        QVUpgradeBuildingMenu::createWithBuilding<QVUpgradeBuildingMenu>(building_)->show();
    }
}

void QVBuildingInfoMenu::didTapDemolishOrCancelButton() {
    if (!building_) return;
    if (!building_->actionInProgress()) {
        QVDemolishBuildingMenu::createWithBuilding<QVDemolishBuildingMenu>(building_)->show();
        hideAndDeselectTile(true, false);
        return;
    }
    // Cancels ask for no confirmation.
    const auto self = sharedAs<QVBuildingInfoMenu>();
    // The first matching state wins. The menu passes itself as delegate and stays open until one
    // of the serviceDidFinishCancel methods below reports the end and closes it.
    if (building_->isConstructing())
        building_->cancelConstructWithDelegate(self);
    else if (building_->isUpgrading())
        building_->cancelUpgradeWithDelegate(self);
    else if (building_->isRepairing())
        building_->cancelRepairWithDelegate(self);
    else if (building_->isDemolishing())
        building_->cancelDemolishWithDelegate(self);
    else
        showError("BUILDING_NO_ACTION_IN_PROGRESS");
}

void QVBuildingInfoMenu::didTapCloseButton() { hideAndDeselectTile(true, true); }

void QVBuildingInfoMenu::serviceDidFinishCancelConstructBuilding() { hideAndDeselectTile(true, false); }
void QVBuildingInfoMenu::serviceDidFinishCancelUpgradeBuilding() { hideAndDeselectTile(true, false); }
void QVBuildingInfoMenu::serviceDidFinishCancelRepairBuilding() { hideAndDeselectTile(true, false); }
void QVBuildingInfoMenu::serviceDidFinishCancelDemolishBuilding() { hideAndDeselectTile(true, false); }

std::shared_ptr<XKDialog> QVBuildingInfoMenu::debugCloneDialog() const {
    // Created from the run-time class, so a lab's menu clones as a lab's menu. Without a building
    // the clone is returned unbound.
    auto clone = std::dynamic_pointer_cast<QVBuildingInfoMenu>(classInfo().create());
    if (clone && building_) clone->initWithBuilding(building_);
    return clone;
}

void qvOpenBuildingSpeedUpMenu(const std::shared_ptr<QVBuilding>& building, std::int32_t speedupAction) {
    QVMapMenuRequest r;
    r.menuClass = "QVSpeedUpMenu";
    r.initializer = "initWithBuilding:speedupAction:";
    r.building = building;
    r.values = {platform::Value(speedupAction)};
    QVMapMenuOpener::open(r);
}

void qvRegisterBuildingMenus() {
    static std::once_flag once;
    // Repeated calls register the classes a single time, and a concurrent caller waits until the
    // first has finished.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVProgressExtensionPanel::staticClassInfo(), &QVBuildingInfoMenu::staticClassInfo(), &QVFactoryMenu::staticClassInfo(),
              &QVResearchLabMenu::staticClassInfo(), &QVResourceBuildingMenu::staticClassInfo(), &QVSensorTowerMenu::staticClassInfo()})
            r.registerClass(*info);
        qvRegisterBuildingActionMenus();
    });
    // The opener's makers are forgotten by a reset, so they are given again each time.
    const auto maker = [](auto tag) {
        using M = typename decltype(tag)::type;
        // The tag carries only the type, so no menu is built to pass it. The lambda captures
        // nothing and can outlive this function; it reads just the building from the request.
        return [](const QVMapMenuRequest& req) { QVBuildingInfoMenu::createWithBuilding<M>(req.building)->show(); };
    };
    // The key has to equal the menuClass of the request that is to open this menu.
    QVMapMenuOpener::registerMenu("QVFactoryMenu", maker(std::type_identity<QVFactoryMenu>{}));
    QVMapMenuOpener::registerMenu("QVResearchLabMenu", maker(std::type_identity<QVResearchLabMenu>{}));
    QVMapMenuOpener::registerMenu("QVResourceBuildingMenu", maker(std::type_identity<QVResourceBuildingMenu>{}));
    QVMapMenuOpener::registerMenu("QVSensorTowerMenu", maker(std::type_identity<QVSensorTowerMenu>{}));
    qvRegisterBuildingStatusMenus();
}
