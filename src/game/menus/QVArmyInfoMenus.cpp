/*
 * Shows the units of an army in a grid of labels, with further menus for armies on their way, the
 * player's deployed armies and neutral armies on a tile. Each menu gets its army or tile first;
 * when the view loads, the base class passes units() to the panel, and the incoming and deployed
 * menus then draw their own controls in updateView. Those two also join the army's delegate list
 * and listen for frames, so a change redraws them and a deletion closes them. The go-to buttons
 * move the map camera and close the menu, and the neutral army's button hands its tile on to a
 * town or outpost menu.
 */
#include "game/menus/QVArmyInfoMenus.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVMapMenus.h"
#include "game/mapview/QVMapOrders.h"
#include "game/menus/QVCommanderMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVSpeedUpMenu.h"
#include "game/menus/QVSpeedUpParams.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVUnit.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVGameWidgets.h"
#include "kit/DynamicStrings.h"
#include "kit/ui/XKImage.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "game/ui/QVViewHelpers.h"

namespace {

using platform::Value;

// Returns the first argument as a T, or null when there is none, it is not an object or it is of
// another class. The setters below ignore null, so a bad call leaves the menu unbound.
template <class T>
std::shared_ptr<T> argumentAs(const std::vector<Value>& a) {
    return !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<T>(a[0].object()) : nullptr;
}

void describeQVArmyInfoPanel(platform::ClassInfo& i) {
    using P = QVArmyInfoPanel;
    XK_PROPERTY(i, P, numColumns);
    XK_PROPERTY(i, P, numRows);
    // The point and size values go through xk::wrappedProperty, while the plain counts above use
    // XK_PROPERTY.
    i.addProperty(xk::wrappedProperty("cellSize", &P::cellSize));
    i.addProperty(xk::wrappedProperty("nameCellOffset", &P::nameCellOffset));
    i.addProperty(xk::wrappedProperty("nameCellSize", &P::nameCellSize));
    i.addProperty(xk::wrappedProperty("quantityCellOffset", &P::quantityCellOffset));
    i.addProperty(xk::wrappedProperty("quantityCellSize", &P::quantityCellSize));
    // The scouting report's units tab reaches the panel by name.
    i.addMethod("setUnits:", [](platform::Object& o, const std::vector<Value>& a) {
        // Entries that are not units are dropped and the later ones move up: a unit, a number and
        // a unit fill cells 0 and 1. An argument that is no array gives an empty list, which
        // blanks the panel.
        std::vector<std::shared_ptr<QVUnit>> units;
        if (!a.empty() && a[0].isArray())
            for (const auto& v : a[0].array())
                if (auto u = v.isObject() ? std::dynamic_pointer_cast<QVUnit>(v.object()) : nullptr) units.push_back(u);
        static_cast<P&>(o).setUnits(units);
        return Value();
    });
    i.addMethod("setUnknownUnits", [](platform::Object& o, const std::vector<Value>&) {
        static_cast<P&>(o).setUnknownUnits();
        return Value();
    });
}

void describeQVArmyInfoMenu(platform::ClassInfo& i) {
    XK_PROPERTY(i, QVArmyInfoMenu, armyInfoPanel);
    qvAddCloneMethod<QVArmyInfoMenu>(i);
}

void describeQVIncomingArmyInfoMenu(platform::ClassInfo& i) {
    using M = QVIncomingArmyInfoMenu;
    XK_PROPERTY(i, M, missionTypeLabel);
    XK_PROPERTY(i, M, behaviorBackground);
    XK_PROPERTY(i, M, commanderFrame);
    XK_PROPERTY(i, M, progressBar);
    XK_PROPERTY(i, M, upgradeSensorTowerLabel);
    XK_PROPERTY(i, M, recallButton);
    XK_PROPERTY(i, M, goToArmyButton);
    XK_PROPERTY(i, M, fromLabel);
    XK_PROPERTY(i, M, toLabel);
    XK_PROPERTY(i, M, timeRemainingLabel);
    i.addMethod("initWithIncomingArmy:", [](platform::Object& o, const std::vector<Value>& a) {
        static_cast<M&>(o).setIncomingArmy(argumentAs<QVIncomingArmy>(a));
        return Value();
    });
    // Handlers are found by these strings at run time, so renaming the C++ method must leave the
    // string as it is.
    i.addMethod("didTapRecallButton:", platform::bindMethod(&M::didTapRecallButton));
    i.addMethod("didTapGoToArmyButton:", platform::bindMethod(&M::didTapGoToArmyButton));
    qvAddCloneMethod<M>(i);
}

void describeDeployed(platform::ClassInfo& i) {
    using M = QVDeployedArmyInfoMenu;
    XK_PROPERTY(i, M, missionTypeLabel);
    XK_PROPERTY(i, M, commanderDeployedFrame);
    XK_PROPERTY(i, M, progressBar);
    XK_PROPERTY(i, M, recallButton);
    XK_PROPERTY(i, M, speedupButton);
    XK_PROPERTY(i, M, goToArmyButton);
    XK_PROPERTY(i, M, fromLabel);
    XK_PROPERTY(i, M, toLabel);
    XK_PROPERTY(i, M, timeRemainingLabel);
    i.addMethod("initWithDeployedArmy:", [](platform::Object& o, const std::vector<Value>& a) {
        static_cast<M&>(o).setDeployedArmy(argumentAs<QVArmyCommon>(a));
        return Value();
    });
    i.addMethod("didTapRecallButton:", platform::bindMethod(&M::didTapRecallButton));
    i.addMethod("didTapSpeedupButton:", platform::bindMethod(&M::didTapSpeedupButton));
    i.addMethod("didTapGoToArmyButton:", platform::bindMethod(&M::didTapGoToArmyButton));
    qvAddCloneMethod<M>(i);
}

void describeNPC(platform::ClassInfo& i) {
    using M = QVNPCArmyInfoMenu;
    XK_PROPERTY(i, M, gridView);
    XK_PROPERTY(i, M, conquerButton);
    i.addMethod("initWithTile:", [](platform::Object& o, const std::vector<Value>& a) {
        static_cast<M&>(o).setTile(argumentAs<QVTile>(a));
        return Value();
    });
    i.addMethod("didTapBuildOutpostButton:", platform::bindMethod(&M::didTapBuildOutpostButton));
    qvAddCloneMethod<M>(i);
}

// A null colour leaves the label with the colour it has.
void setColour(XKLabel& label, const std::shared_ptr<const platform::Color>& colour) {
    if (colour) label.setFontColor(*colour);
}

// Hides the reports menu when it is open: the army is found on the map behind it.
void hideReportsMenu() {
    for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
        if (d && d->className() == "QVReportsMenu") d->hide();
}

// The point is in map coordinates. Without a running game or a camera the call does nothing.
void moveCameraTo(QVPointF point) {
    const auto game = QVGameCommon::sharedInstance();
    if (game && game->camera()) game->camera()->moveCamera({point.x, point.y});
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVArmyInfoPanel, XKImageView, describeQVArmyInfoPanel)
PLATFORM_CLASS_IMPL_WITH(QVArmyInfoMenu, XKDialog, describeQVArmyInfoMenu)
PLATFORM_CLASS_IMPL_WITH(QVIncomingArmyInfoMenu, QVArmyInfoMenu, describeQVIncomingArmyInfoMenu)
PLATFORM_CLASS_IMPL_WITH(QVDeployedArmyInfoMenu, QVArmyInfoMenu, describeDeployed)
PLATFORM_CLASS_IMPL_WITH(QVNPCArmyInfoMenu, QVArmyInfoMenu, describeNPC)

float qvarmyinfo::travelFill(double secondsLeft, double totalSeconds) {
    // A total that is 0, negative or not a number, or a time left that is not a number, counts as
    // arrived and gives a full bar.
    if (!(totalSeconds > 0) || std::isnan(secondsLeft)) return 1;
    // With 30 of 120 seconds left the fill is 1 - 0.25 = 0.75. An overdue army, say -6 of 120,
    // gives 1.05 and is held to 1, and more time left than the total is held to 0.
    return static_cast<float>(std::clamp(1 - secondsLeft / totalSeconds, 0.0, 1.0));
}

// --- panel ----------------------------------------------------------------------------------------

void QVArmyInfoPanel::awakeFromConfiguration() {
    XKImageView::awakeFromConfiguration();
    // The grid takes the counts, offsets and sizes as they stand now. Once labels exist createView
    // does not build again, so changing those values later moves nothing.
    createView();
}

std::uint32_t QVArmyInfoPanel::numCells() const {
    // The product is taken in 64 bits because 65536 columns by 65536 rows would wrap to 0 in 32,
    // and the limit is applied before narrowing.
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(numColumns) * numRows, kMostCells));
}

void QVArmyInfoPanel::createView() {
    // Existing labels mark the grid as built. With no cells the lists stay empty, and a later call
    // tries again with the counts of that time.
    if (!unitNameLabels.empty()) return;
    const std::uint32_t cells = numCells();
    // Keeps the divisor below from being zero.
    const std::uint32_t rows = std::max<std::uint32_t>(1, numRows);
    for (std::uint32_t i = 0; i < cells; ++i) {
        // Cells fill a column top to bottom, then the next column.
        const float column = static_cast<float>(i / rows), row = static_cast<float>(i % rows);
        const auto make = [&](const char* configuration, CGPoint offset, CGSize size) {
            // With 3 rows, cell 7 falls in column 2, row 1. Cells of 100 by 20 and an offset of 5,
            // 2 then put its label at 205, 22.
            const platform::Rect frame{offset.x + cellSize.width * column, offset.y + cellSize.height * row, size.width, size.height};
            auto label = XKLabel::create(frame);
            xkApplyString(label, configuration);
            // The frame is set again after the configuration string, so the computed place holds
            // whatever the string sets.
            label->setFrame(frame);
            label->setTitle("");
            label->setHidden(true);
            addSubview(label);
            return label;
        };
        // Both lists grow together, so one index means the same cell in each.
        unitNameLabels.push_back(make(kNameLabelConfiguration, nameCellOffset, nameCellSize));
        unitQuantityLabels.push_back(make(kQuantityLabelConfiguration, quantityCellOffset, quantityCellSize));
    }
    if (!unitNameLabels.empty()) {
        // All labels of a kind share one configuration, so the first of each gives the colour that
        // updateView puts back after red has been used.
        nameColour_ = unitNameLabels.front()->fontColor();
        quantityColour_ = unitQuantityLabels.front()->fontColor();
    }
}

void QVArmyInfoPanel::setUnits(const std::vector<std::shared_ptr<QVUnit>>& units) {
    units_ = units;
    updateView();
}

// Only the labels change. units_ keeps the last list, and the next updateView draws from it again.
void QVArmyInfoPanel::setUnknownUnits() { updateUnknownView(); }

void QVArmyInfoPanel::updateView() {
    // Makes sure the labels exist when units arrive before the panel has been configured.
    createView();
    for (std::size_t i = 0; i < unitNameLabels.size() && i < unitQuantityLabels.size(); ++i) {
        auto& name = *unitNameLabels[i];
        auto& quantity = *unitQuantityLabels[i];
        // Unit i goes to cell i. A null unit blanks its own cell without shifting the others,
        // cells past the end of the list are blanked too, and units past the last cell are not
        // drawn.
        const auto unit = i < units_.size() ? units_[i] : nullptr;
        if (!unit) {
            name.setTitle("");
            quantity.setTitle("");
            name.setHidden(true);
            quantity.setHidden(true);
            continue;
        }
        // The configured colours come back after the unknown line's red.
        if (nameColour_) name.setFontColor(*nameColour_);
        name.setTitle(unit->plural());
        // An amount of -1 marks a number that is not known, so a placeholder in red stands in for
        // it.
        if (unit->amount == -1) {
            quantity.setTitle(kHiddenAmount);
            setColour(quantity, QVColor::redTertiaryColor());
        } else {
            // The same cell may have shown a hidden amount before: going from -1 to 40 has to take
            // the red away as well as change the text.
            if (quantityColour_) quantity.setFontColor(*quantityColour_);
            quantity.setTitle(std::to_string(unit->amount));
        }
        name.setHidden(false);
        quantity.setHidden(false);
    }
}

void QVArmyInfoPanel::updateUnknownView() {
    createView();
    for (std::size_t i = 0; i < unitNameLabels.size() && i < unitQuantityLabels.size(); ++i) {
        auto& name = *unitNameLabels[i];
        auto& quantity = *unitQuantityLabels[i];
        // One line in the first cell stands for the whole army; the other cells are emptied, so no
        // unit of an earlier list stays beside it.
        if (i == 0) {
            name.setTitle(kit::translateString(kUnknownUnitKey));
            quantity.setTitle(kHiddenAmount);
            setColour(name, QVColor::redTertiaryColor());
            setColour(quantity, QVColor::redTertiaryColor());
        } else {
            name.setTitle("");
            quantity.setTitle("");
        }
        name.setHidden(i != 0);
        quantity.setHidden(i != 0);
    }
}

// --- base -----------------------------------------------------------------------------------------

void QVArmyInfoMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    // A layout need not supply a panel. One is made here, so the code below can use the pointer
    // without a check.
    if (!armyInfoPanel) armyInfoPanel = QVArmyInfoPanel::create();
    qvAdoptControls(*view(), sharedAs<QVArmyInfoMenu>(), {armyInfoPanel});
    // units() is answered by the subclass, so the army or tile must be set before the view loads.
    armyInfoPanel->setUnits(units());
}

void QVArmyInfoMenu::listenForFrames() {
    // One listener per menu: a second would run onFrame twice for each frame.
    if (frameListener_) return;
    frameListener_ = std::make_shared<int>(0);
    // A shared pointer in the callback would let the broadcaster keep a closed menu alive.
    std::weak_ptr<QVArmyInfoMenu> weak = sharedAs<QVArmyInfoMenu>();
    QVBroadcaster::sharedInstance().addEventListener(
        [weak](const std::shared_ptr<QVEvent>&) {
            if (auto s = weak.lock()) s->onFrame();
        },
        frameListener_, QVMsgPreRenderEvent::kType);
}

// --- incoming -------------------------------------------------------------------------------------

std::shared_ptr<QVIncomingArmyInfoMenu> QVIncomingArmyInfoMenu::initWithIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    auto menu = create();
    menu->setIncomingArmy(army);
    return menu;
}

void QVIncomingArmyInfoMenu::setIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army) {
    // Only the first army is accepted, so the menu is not added to the delegate lists of two
    // armies. Later replacements come through incomingArmyChanged, which sets army_ directly.
    if (army_ || !army) return;
    army_ = army;
    // The army's delegate list holds the menu weakly.
    army->addDelegate(sharedAs<QVIncomingArmyInfoMenu>());
    listenForFrames();
}

std::vector<std::shared_ptr<QVUnit>> QVIncomingArmyInfoMenu::units() const {
    return army_ ? army_->units() : std::vector<std::shared_ptr<QVUnit>>{};
}

std::shared_ptr<const QVCommanderDisplayInterface> QVIncomingArmyInfoMenu::commander() const {
    return army_ ? army_->commander() : nullptr;
}

void QVIncomingArmyInfoMenu::viewDidLoad() {
    // The base class runs first and gives the panel its units. updateView comes last, as it may
    // replace an empty panel with the unknown line and needs the controls in place.
    QVArmyInfoMenu::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVIncomingArmyInfoMenu>(),
                    {behaviorBackground, missionTypeLabel, commanderFrame, progressBar, upgradeSensorTowerLabel, recallButton,
                     goToArmyButton, fromLabel, toLabel, timeRemainingLabel});
    updateView();
}

void QVIncomingArmyInfoMenu::updateView() {
    if (!isViewLoaded()) return;
    const auto& army = army_;
    // Without an army this is false, so the menu falls back to the enemy panel and title.
    const bool allied = army && army->isAllied();
    if (commanderFrame) {
        if (commanderFrame->panel) commanderFrame->panel->setImage(XKImage::initWithName(allied ? "panelTraveling" : "panelEnemyTravel"));
        commanderFrame->setCommander(commander());
    }
    // Recall sends an allied army home, so the button is shown for allied armies alone.
    setShown(recallButton, allied);

    bool missionShown = false;
    if (allied) {
        const auto arrival = army->arrivalTime();
        // An allied army is labelled as traveling only while it has time left; after that the
        // label and its background disappear together.
        if (arrival && arrival->secondsUntilArrival() > 0) {
            if (missionTypeLabel) missionTypeLabel->setTitle(kit::translateString("TRAVELING"));
            missionShown = true;
        }
    } else if (army && army->destinationBuilding()) {
        if (missionTypeLabel) missionTypeLabel->setTitle(QVArmyCommon::getBehaviorStringFromBehavior(qvAttackTypeFromWire(army->behavior())));
        missionShown = true;
    }
    setShown(missionTypeLabel, missionShown);
    setShown(behaviorBackground, missionShown);

    const auto shownUnits = units();
    // The upgrade hint goes away only when the arrival time and the units are both there and the
    // army is also allied, an invasion or led by a known commander. An enemy with time and units
    // but no commander still shows the hint.
    const bool known = army && army->arrivalTime() && (commander() || allied || army->isInvasion()) && !shownUnits.empty();
    setShown(upgradeSensorTowerLabel, !known);
    // The panel was filled from units() while loading, so only the empty case needs drawing here.
    if (shownUnits.empty() && armyInfoPanel) armyInfoPanel->setUnknownUnits();
    if (goToArmyButton) goToArmyButton->setEnabled(army && army->sourceTown());
    updateTimeRemaining();
    // Allied is tested first and wins over invasion.
    setTitle(kit::translateString(allied ? "ALLIED ARMY" : army && army->isInvasion() ? "INVASION ARMY" : "ENEMY ARMY"));
}

void QVIncomingArmyInfoMenu::updateTimeRemaining() {
    if (!progressBar) return;
    const auto arrival = army_ ? army_->arrivalTime() : nullptr;
    const double left = arrival ? arrival->secondsUntilArrival() : 0;
    // Hides the bar when there is no arrival time, when the time has run out and, through the
    // negated test, when it is not a number.
    if (!(left > 0)) {
        progressBar->setHidden(true);
        return;
    }
    progressBar->setText(QVUtilsCommon::formattedStringFromSeconds(platform::saturatingInt32(left)));
    // A time left above 0 can only have come from arrival, so the pointer is not null here. With
    // 90 of 300 seconds left the bar stands at 0.7.
    progressBar->setPercent(qvarmyinfo::travelFill(left, arrival->deltaTotalTimeToDestination));
    progressBar->setHidden(false);
}

void QVIncomingArmyInfoMenu::incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>& army) {
    // A null army in the callback keeps the current one, and the menu is redrawn either way.
    if (army) army_ = army;
    updateView();
}

void QVIncomingArmyInfoMenu::incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>&) { hide(); }

void QVIncomingArmyInfoMenu::didTapRecallButton() {
    if (army_) army_->sendAlliedArmyHome();
}

void QVIncomingArmyInfoMenu::didTapGoToArmyButton() {
    // Holds the menu until the method ends, as hide may drop the last other reference to it.
    const auto self = sharedAs<QVIncomingArmyInfoMenu>();
    // Turns hex coordinates into map points: each step in y moves half a hex sideways and the
    // square root of 3 over 2 down the other axis. Hex 4, 2 becomes 5, 1.732.
    if (army_) moveCameraTo({static_cast<float>(army_->currentHexX + army_->currentHexY * 0.5),
                             static_cast<float>(army_->currentHexY * 0.8660254037844386)});
    hideReportsMenu();
    hide();
}

// --- deployed -------------------------------------------------------------------------------------

std::shared_ptr<QVDeployedArmyInfoMenu> QVDeployedArmyInfoMenu::initWithDeployedArmy(const std::shared_ptr<QVArmyCommon>& army) {
    auto menu = create();
    menu->setDeployedArmy(army);
    return menu;
}

void QVDeployedArmyInfoMenu::setDeployedArmy(const std::shared_ptr<QVArmyCommon>& army) {
    // Like the incoming menu, this one binds to its first army and swaps the object only in
    // armyChanged.
    if (army_ || !army) return;
    army_ = army;
    army->addDelegate(sharedAs<QVDeployedArmyInfoMenu>());
    listenForFrames();
}

std::vector<std::shared_ptr<QVUnit>> QVDeployedArmyInfoMenu::units() const {
    return army_ ? army_->units() : std::vector<std::shared_ptr<QVUnit>>{};
}

std::shared_ptr<const QVCommanderDisplayInterface> QVDeployedArmyInfoMenu::commander() const {
    return army_ ? army_->commander() : nullptr;
}

void QVDeployedArmyInfoMenu::viewDidLoad() {
    QVArmyInfoMenu::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVDeployedArmyInfoMenu>(),
                    {missionTypeLabel, commanderDeployedFrame, progressBar, recallButton, speedupButton, goToArmyButton, fromLabel,
                     toLabel, timeRemainingLabel});
    updateView();
}

void QVDeployedArmyInfoMenu::updateView() {
    if (!isViewLoaded()) return;
    if (commanderDeployedFrame) commanderDeployedFrame->setCommander(commander());
    if (missionTypeLabel) missionTypeLabel->setTitle(army_ ? army_->getBehaviorString() : std::string());
    // An army that is already on its way home, or redirected to the home base, cannot be recalled
    // again.
    if (recallButton) recallButton->setEnabled(army_ && !army_->isReturningHome() && !army_->isRedirectedToHomebase());
    // Speeding up makes sense only while the army still travels.
    if (speedupButton) speedupButton->setEnabled(army_ && !army_->hasReachedDestination());
    if (goToArmyButton) goToArmyButton->setEnabled(army_ != nullptr);
    updateTimeRemaining();
}

void QVDeployedArmyInfoMenu::updateTimeRemaining() {
    if (!progressBar) return;
    // Here the army's own arrival state hides the bar, not the clock. If the time has run out but
    // the army does not yet count as arrived, say at -2 of 60 seconds, a full bar stays on screen.
    if (!army_ || army_->hasReachedDestination()) {
        progressBar->setHidden(true);
        return;
    }
    const double left = army_->secondsUntilArrival();
    progressBar->setText(QVUtilsCommon::formattedStringFromSeconds(platform::saturatingInt32(left)));
    progressBar->setPercent(qvarmyinfo::travelFill(left, army_->deltaTotalTimeToDestination()));
    progressBar->setHidden(false);
}

void QVDeployedArmyInfoMenu::armyChanged(const std::shared_ptr<QVArmyCommon>& army) {
    if (army) army_ = army;
    updateView();
}

void QVDeployedArmyInfoMenu::armyDeleted(const std::shared_ptr<QVArmyCommon>&) { hide(); }

// The menu stays open: the army's change redraws it.
void QVDeployedArmyInfoMenu::didTapRecallButton() {
    // The menu passes itself as the delegate, and the two serviceDidFinish methods below are the
    // answers that play the sound.
    if (army_) army_->sendHomeWithDelegate(sharedAs<QVDeployedArmyInfoMenu>());
}

void QVDeployedArmyInfoMenu::didTapSpeedupButton() {
    if (!army_) return;
    auto params = QVArmySpeedUpParams::initWithArmy(army_);
    // The action has to be set before the speed-up menu is made from these parameters. This menu
    // is not hidden and follows the army through armyChanged.
    params->speedupAction = qvspeedup::kArmyTravel;
    QVSpeedUpMenu::initWithParams(params)->show();
}

void QVDeployedArmyInfoMenu::didTapGoToArmyButton() {
    const auto self = sharedAs<QVDeployedArmyInfoMenu>();
    // A deployed army gives its map position itself, so no hex conversion is needed here.
    if (army_) moveCameraTo(army_->closestNaturalHexPosition());
    hideReportsMenu();
    hide();
}

void QVDeployedArmyInfoMenu::serviceDidFinishSendArmyHome() { QVUtilsCommon::playRandomSendArmySound(); }
void QVDeployedArmyInfoMenu::serviceDidFinishSendAlliedStrongholdArmyHome() { QVUtilsCommon::playRandomSendArmySound(); }

// --- neutral army ---------------------------------------------------------------------------------

std::shared_ptr<QVNPCArmyInfoMenu> QVNPCArmyInfoMenu::initWithTile(const std::shared_ptr<QVTile>& tile) {
    auto menu = create();
    menu->setTile(tile);
    return menu;
}

void QVNPCArmyInfoMenu::setTile(const std::shared_ptr<QVTile>& tile) {
    // Only the first tile is taken. No delegate or frame listener is added, so the units are those
    // the tile had at this moment.
    if (tile_ || !tile) return;
    tile_ = tile;
    npcUnits = tile->npcUnits();
}

void QVNPCArmyInfoMenu::viewDidLoad() {
    QVArmyInfoMenu::viewDidLoad();
    qvAdoptControls(*view(), sharedAs<QVNPCArmyInfoMenu>(), {gridView, conquerButton});
}

void QVNPCArmyInfoMenu::didTapBuildOutpostButton() {
    // The reference keeps the menu alive past hide and is then passed on as the dialog to go back
    // to.
    const auto self = sharedAs<QVNPCArmyInfoMenu>();
    hide();
    // The menu closes even without a tile; there is just nothing to open after it.
    if (!tile_) return;
    const auto player = QVPlayerCommon::localPlayerCommon();
    QVMapMenuRequest r;
    // A player who meets the town requirements gets the town choice. Everyone else, and the case
    // without a local player, goes straight to the outpost menu. Both are opened with the same
    // initializer and arguments.
    r.menuClass = player && player->playerMeetsTownRequirements() ? "QVTownSelectMenu" : "QVBuildOutpostMenu";
    r.initializer = "initWithAttackParameters:backDialog:";
    r.tile = tile_;
    r.attackParameters = QVKRVAttackParameters::initWithTile(tile_, QVAttackType::BuildOutpost);
    r.backDialog = self;
    QVMapMenuOpener::open(r);
}

void qvRegisterArmyInfoMenus() {
    qvRegisterCommanderMenus();  // the commander frames of the layouts
    static std::once_flag once;
    // The classes are registered once per process, while the opener entries below are set on each
    // call. A class that is to be made by name has to be in this list.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVArmyInfoPanel::staticClassInfo(), &QVArmyInfoMenu::staticClassInfo(),
                                                &QVDeployedArmyInfoMenu::staticClassInfo(), &QVIncomingArmyInfoMenu::staticClassInfo(),
                                                &QVNPCArmyInfoMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // The opener builds the menu from the matching field of the request and shows it, so the
    // caller must fill deployedArmy, incomingArmy or tile to suit the menu it names.
    QVMapMenuOpener::registerMenu("QVDeployedArmyInfoMenu",
                                  [](const QVMapMenuRequest& r) { QVDeployedArmyInfoMenu::initWithDeployedArmy(r.deployedArmy)->show(); });
    QVMapMenuOpener::registerMenu("QVIncomingArmyInfoMenu",
                                  [](const QVMapMenuRequest& r) { QVIncomingArmyInfoMenu::initWithIncomingArmy(r.incomingArmy)->show(); });
    QVMapMenuOpener::registerMenu("QVNPCArmyInfoMenu", [](const QVMapMenuRequest& r) { QVNPCArmyInfoMenu::initWithTile(r.tile)->show(); });
}
