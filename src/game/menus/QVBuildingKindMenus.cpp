// What each kind of building adds to its info menu: the factory's training and the lab's research
// in the progress strip with their dialogs, the resource building's hourly rate and status, the
// sensor tower's status and incoming armies.
#include <cmath>

#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVBuildingInfoMenu.h"
#include "game/menus/QVBuildingStatusMenus.h"
#include "game/menus/QVResearchMenus.h"
#include "game/menus/QVTrainUnitsMenu.h"
#include "game/menus/QVUnitQueueMenu.h"
#include "game/model/QVBuilding.h"
#include "game/records/QVResourceTypes.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVTextHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImage.h"
#include "kit/ui/XKImageView.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"

namespace {

using platform::Value;
using ViewList = std::vector<std::shared_ptr<platform::ui::View>>;

void describeFactory(platform::ClassInfo& i) {
    using M = QVFactoryMenu;
    XK_PROPERTY(i, M, progressExtensionPanel);
    XK_PROPERTY(i, M, trainButton);
    XK_PROPERTY(i, M, viewQueueButton);
    i.addMethod("didTapTrainButton:", platform::bindMethod(&M::didTapTrainButton));
    i.addMethod("didTapViewQueueButton:", platform::bindMethod(&M::didTapViewQueueButton));
}

void describeLab(platform::ClassInfo& i) {
    using M = QVResearchLabMenu;
    XK_PROPERTY(i, M, progressExtensionPanel);
    XK_PROPERTY(i, M, researchButton);
    XK_PROPERTY(i, M, viewQueueButton);
    i.addMethod("didTapResearchButton:", platform::bindMethod(&M::didTapResearchButton));
    i.addMethod("didTapViewQueueButton:", platform::bindMethod(&M::didTapViewQueueButton));
}

void describeQVResourceBuildingMenu(platform::ClassInfo& i) {
    using M = QVResourceBuildingMenu;
    XK_PROPERTY(i, M, resourceProductionLabel);
    XK_PROPERTY(i, M, productionResourceImageView);
    XK_PROPERTY(i, M, viewStatusButton);
    i.addMethod("didTapViewStatusButton:", platform::bindMethod(&M::didTapViewStatusButton));
}

void describeSensor(platform::ClassInfo& i) {
    using M = QVSensorTowerMenu;
    XK_PROPERTY(i, M, viewStatusButton);
    XK_PROPERTY(i, M, viewIncomingButton);
    i.addMethod("didTapViewStatusButton:", platform::bindMethod(&M::didTapViewStatusButton));
    i.addMethod("didTapViewIncomingButton:", platform::bindMethod(&M::didTapViewIncomingButton));
}

// A missing button is passed over, so callers need not check their outlets.
void enable(const std::shared_ptr<QVButton>& b, bool on) {
    if (b) b->setEnabled(on);
}

// The strip of a running production: its text, the countdown and the destroyed warning.
void showProduction(const std::shared_ptr<QVProgressExtensionPanel>& panel, const std::string& text, bool destroyed) {
    if (!panel) return;
    panel->setText(text);
    // Undoes the hiding done while nothing was produced; without it the next production would run
    // unseen.
    panel->setHidden(false);
    // Passed in both directions, so the warning also goes away once the building is no longer
    // destroyed.
    if (panel->countdownProgressBar) panel->countdownProgressBar->setWarning(destroyed);
}

void setCountdown(const std::shared_ptr<QVProgressExtensionPanel>& panel, double total, double left) {
    if (!panel) return;
    // With a total of 120 and 30.5 left the bar stands at about 0.75 and the time at 30 seconds. A
    // total of 0 gives a full bar by fillFor's rule.
    panel->setPercent(QVProgressExtensionPanel::fillFor(total, left));
    // The fraction is cut toward zero, so 59.9 shows 59 and -0.4 shows 0; values beyond 32 bits
    // are held at the limit.
    panel->setTimeleft(platform::saturatingInt32(std::trunc(left)));
}

}  // namespace

// Each kind names QVBuildingInfoMenu as its parent, so the describe functions above list only the
// views and taps the kind adds.
PLATFORM_CLASS_IMPL_WITH(QVFactoryMenu, QVBuildingInfoMenu, describeFactory)
PLATFORM_CLASS_IMPL_WITH(QVResearchLabMenu, QVBuildingInfoMenu, describeLab)
PLATFORM_CLASS_IMPL_WITH(QVResourceBuildingMenu, QVBuildingInfoMenu, describeQVResourceBuildingMenu)
PLATFORM_CLASS_IMPL_WITH(QVSensorTowerMenu, QVBuildingInfoMenu, describeSensor)

// --- factory -------------------------------------------------------------------------------------

ViewList QVFactoryMenu::kindViews() const { return {trainButton, viewQueueButton, progressExtensionPanel}; }

void QVFactoryMenu::update() {
    const auto& b = building();
    if (!b) return;
    // Moves just the bar and the time, or hides the strip as soon as production ends. The text is
    // left to refreshView, which the base menu runs right after this.
    if (b->inProduction())
        updateTimeRemaining();
    else if (progressExtensionPanel)
        progressExtensionPanel->setHidden(true);
}

void QVFactoryMenu::refreshView() {
    // The base draws the shared labels and buttons first. Its own early return ends only the base
    // part, so the same two conditions are tested again here.
    QVBuildingInfoMenu::refreshView();
    const auto& b = building();
    if (!b || !isViewLoaded()) return;
    // While production runs without a current entry, the text stays but update() still advances
    // the countdown.
    if (b->inProduction()) {
        // Without a current entry the strip keeps what it showed.
        if (const auto entry = b->currentUnitProduction()) {
            // Five units named Tank read "TRAINING x5 TANK:" before translation. The placeholders
            // are numbered, so a translated text may put the name before the amount.
            showProduction(progressExtensionPanel,
                           kit::localizeDynamicString("TRAINING x%1$d %2$s:", {Value(entry->amount), Value(upper(entry->displayName()))}),
                           b->destroyed());
            // Repeats update()'s step so that a refresh called on its own shows the text and the
            // time together.
            updateTimeRemaining();
        }
    } else if (progressExtensionPanel) {
        progressExtensionPanel->setHidden(true);
    }
    // Only construction blocks these buttons; during an upgrade, or when the building is
    // destroyed, they stay enabled.
    enable(trainButton, !b->isConstructing());
    enable(viewQueueButton, !b->isConstructing());
}

void QVFactoryMenu::updateTimeRemaining() {
    if (const auto& b = building()) setCountdown(progressExtensionPanel, b->unitProductionTotalTime(), b->secondsUntilUnitProductionComplete());
}

// The dialog opens while this menu stays up, as with the queue below; the status buttons of the
// other kinds close their menu.
void QVFactoryMenu::didTapTrainButton() {
    if (building()) QVTrainUnitsMenu::createWithBuilding(building())->show();
}

void QVFactoryMenu::didTapViewQueueButton() {
    if (building()) QVUnitQueueMenu::createWithBuilding(building())->show();
}

// --- research lab --------------------------------------------------------------------------------

ViewList QVResearchLabMenu::kindViews() const { return {researchButton, viewQueueButton, progressExtensionPanel}; }

// Has no hiding branch, unlike the factory's: when research ends, the refreshView that follows in
// the same pass hides the strip.
void QVResearchLabMenu::update() {
    if (building() && building()->techResearch()) updateTimeRemaining();
}

void QVResearchLabMenu::refreshView() {
    QVBuildingInfoMenu::refreshView();
    const auto& b = building();
    if (!b || !isViewLoaded()) return;
    // The running research decides between showing and hiding. A technology named Armor reads
    // "RESEARCHING ARMOR:" before translation, and the strip carries the warning while the lab is
    // destroyed.
    if (b->techResearch()) {
        showProduction(progressExtensionPanel, kit::localizeDynamicString("RESEARCHING %1$s:", {Value(upper(b->techResearchDisplayName()))}),
                       b->destroyed());
        updateTimeRemaining();
    } else if (progressExtensionPanel) {
        progressExtensionPanel->setHidden(true);
    }
    // As in the factory, both buttons wait only for the end of construction; running research does
    // not disable them, so the queue stays within reach.
    enable(researchButton, !b->isConstructing());
    enable(viewQueueButton, !b->isConstructing());
}

void QVResearchLabMenu::updateTimeRemaining() {
    if (const auto& b = building()) setCountdown(progressExtensionPanel, b->researchTotalTime(), b->secondsUntilResearchComplete());
}

void QVResearchLabMenu::didTapResearchButton() {
    // Like the queue dialog below, this leaves the lab's menu open, so the strip goes on counting
    // underneath.
    if (building()) QVChooseResearchMenu::createWithBuilding(building())->show();
}

void QVResearchLabMenu::didTapViewQueueButton() {
    if (building()) QVViewResearchQueueMenu::createWithBuilding(building())->show();
}

// --- resource building ---------------------------------------------------------------------------

ViewList QVResourceBuildingMenu::kindViews() const { return {viewStatusButton, resourceProductionLabel, productionResourceImageView}; }

// Power, whose player-facing name is Fuel, gives "Resource Fuel Image". A type without such a name
// leaves the middle part empty and does not fail.
std::string QVResourceBuildingMenu::resourceImageConfigurationName(QVResourceType resourceType) {
    return "Resource " + QVResourceTypes::playerFacingResourceNameForType(resourceType).value_or(std::string()) + " Image";
}

void QVResourceBuildingMenu::refreshView() {
    QVBuildingInfoMenu::refreshView();
    const auto& b = building();
    if (!b || !isViewLoaded()) return;
    const QVResourceType type = b->resourceHarvested();
    // A storage or a building that harvests nothing has no rate to show, so its label is blanked.
    if (b->isStorage() || type == QVResourceType::None) {
        if (resourceProductionLabel) resourceProductionLabel->setTitle("");
    } else {
        if (productionResourceImageView) productionResourceImageView->setImage(XKImage::initWithName(resourceImageConfigurationName(type)));
        // Rounded down, so a rate of 1499.8 reads 1499 and the label does not promise more than is
        // produced.
        if (resourceProductionLabel)
            resourceProductionLabel->setTitleParameter1(Value(platform::saturatingInt32(std::floor(b->currentResourceHarvestRate()))));
    }
    enable(viewStatusButton, !b->isConstructing());
}

void QVResourceBuildingMenu::didTapViewStatusButton() {
    // A copy and not a reference: it keeps the building alive through the calls below, even if
    // hiding releases this menu.
    const auto b = building();
    if (!b) return;
    // The building's own traits pick the dialog, in this order: a sensor tower first, then a
    // building with battle distance, and the general status menu for the rest.
    if (b->isSensorTower())
        QVGenericBuildingMenu::initWithBuilding(b, QVGenericBuildingMenu::kSensorTowerConfiguration)->show();
    else if (b->isBattleDistance())
        QVGenericBuildingMenu::initWithBuilding(b, QVGenericBuildingMenu::kDefenseGridConfiguration)->show();
    else
        QVBuildingViewStatusMenu::initWithBuilding(b)->show();
    // Comes after the dialog is shown, so the status takes the place of this menu.
    hideAndDeselectTile(true, true);
}

// --- sensor tower --------------------------------------------------------------------------------

ViewList QVSensorTowerMenu::kindViews() const { return {viewStatusButton, viewIncomingButton}; }

void QVSensorTowerMenu::refreshView() {
    QVBuildingInfoMenu::refreshView();
    const auto& b = building();
    if (!b || !isViewLoaded()) return;
    // The tower adds no strip or label of its own, so the state of its two buttons is all there is
    // to refresh.
    enable(viewStatusButton, !b->isConstructing());
    enable(viewIncomingButton, !b->isConstructing());
}

void QVSensorTowerMenu::didTapViewStatusButton() {
    const auto b = building();
    if (!b) return;
    // The same dialog and configuration that the resource menu picks for a sensor tower, so a
    // change to one call probably concerns both.
    QVGenericBuildingMenu::initWithBuilding(b, QVGenericBuildingMenu::kSensorTowerConfiguration)->show();
    hideAndDeselectTile(true, true);
}

void QVSensorTowerMenu::didTapViewIncomingButton() {
    // The tile stays selected under the reports.
    hide();
    // The reports menu is asked for by class name through the map's opener, so its type is not
    // needed here.
    QVMapMenuRequest r;
    r.menuClass = "QVReportsMenu";
    r.initializer = "initWithTab:";
    // The tab number is the single argument of initWithTab:. The request names no building, as the
    // reports are not tied to this tower.
    r.values = {Value(2)};
    QVMapMenuOpener::open(r);
}
