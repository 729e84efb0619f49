/*
 * Builds the reserves dialog from a town held weakly, from menu to tab to cell to dismissal
 * dialog. The menu makes a tab for the chosen index, and the tab turns the town's units into slots
 * that its cells then draw. Town notifications drive the refresh: a tab rebuilds its slots, while
 * a dismissal dialog hides itself. In the dismissal dialog, slider and text field both end in
 * updateUnitsSelected, whose result the dismiss button sends as a command. The classes are
 * registered by name first, since the menu creates its tabs from class names.
 */
#include "game/menus/QVReservesMenus.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

#include "game/commands/QVBuildingCommands.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVUnitAmountInput.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "kit/ui/XKView.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"

namespace {

using platform::Value;

// Slots publish no property or method by name, but the class macro still takes a describe
// function.
void describeQVReservesUnitSlot(platform::ClassInfo&) {}

void describeQVReservesCell(platform::ClassInfo& i) {
    using C = QVReservesCell;
    XK_PROPERTY(i, C, powerConsumedLabel);
    XK_PROPERTY(i, C, unitImageView);
    XK_PROPERTY(i, C, unitTypeLabel);
    XK_PROPERTY(i, C, unitDescriptionLabel);
    XK_PROPERTY(i, C, unitAmountLabel);
    XK_PROPERTY(i, C, dismissButton);
    i.addMethod("didTapDismissButton:", platform::bindMethod(&C::didTapDismissButton));
}

void describeQVReservesTab(platform::ClassInfo& i) {
    using T = QVReservesTab;
    XK_PROPERTY(i, T, collectionView);
}

void describeQVReservesMenu(platform::ClassInfo& i) {
    using M = QVReservesMenu;
    XK_PROPERTY(i, M, yourUnitsTabButton);
    XK_PROPERTY(i, M, alliedUnitsTabButton);
    XK_PROPERTY(i, M, totalUnitsTabButton);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, wrapperView);
    // The handlers share one signature, void with no arguments, so a single table can bind them; a
    // handler that takes a parameter needs its own addMethod call.
    for (const auto& [name, fn] : std::initializer_list<std::pair<const char*, void (M::*)()>>{
             {"didTapYourUnitsTabButton:", &M::didTapYourUnitsTabButton},
             {"didTapAlliedUnitsTabButton:", &M::didTapAlliedUnitsTabButton},
             {"didTapTotalUnitsTabButton:", &M::didTapTotalUnitsTabButton},
             {"didTapViewAlliedButton:", &M::didTapViewAlliedButton},
             {"didTapViewDeployedButton:", &M::didTapViewDeployedButton}})
        i.addMethod(name, platform::bindMethod(fn));
    i.addMethod("initWithTown:", [](platform::Object& self, const std::vector<Value>& args) {
        // A missing or non-object argument leaves the menu without its set-up. An object that is
        // no QVTownCommon becomes a null town, yet setTown still fills in the tab list, so the
        // tabs appear with their empty text.
        if (!args.empty() && args[0].isObject()) static_cast<M&>(self).setTown(std::dynamic_pointer_cast<QVTownCommon>(args[0].object()));
        return Value();
    });
    // The clone is a new menu on the same town; it opens on the first tab, whichever tab is
    // selected here.
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

void describeQVDismissUnitsConfirmationMenu(platform::ClassInfo& i) {
    using M = QVDismissUnitsConfirmationMenu;
    XK_PROPERTY(i, M, keyboardToolbarEnabled);
    XK_PROPERTY(i, M, unitImageView);
    XK_PROPERTY(i, M, unitTypeLabel);
    XK_PROPERTY(i, M, unitAmountTextField);
    XK_PROPERTY(i, M, unitAmountSlider);
    XK_PROPERTY(i, M, unitAmountLabel);
    XK_PROPERTY(i, M, dismissButton);
    // This name has to stay equal to the string that viewDidLoad passes to the slider's addTarget,
    // or the slider's changes no longer reach the dialog.
    i.addMethod("changedNumberOfUnits:", platform::bindMethod(&M::changedNumberOfUnits));
    i.addMethod("didTapDismissButton:", platform::bindMethod(&M::didTapDismissButton));
    i.addMethod("didTapCancelButton:", platform::bindMethod(&M::didTapCancelButton));
    i.addMethod("didTapDoneButton:", platform::bindMethod(&M::didTapDoneButton));
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) {
        return Value(std::static_pointer_cast<platform::Object>(static_cast<M&>(self).debugCloneDialog()));
    });
}

// The target menu and its initializer are given as strings, so this code needs no header of that
// menu; the single value is the argument for initWithTab:.
void openReports(std::int32_t tab) {
    QVMapMenuRequest r;
    r.menuClass = "QVReportsMenu";
    r.initializer = "initWithTab:";
    r.values = {Value(tab)};
    QVMapMenuOpener::open(r);
}

}  // namespace

// The second argument repeats the base class declared in the header, so the two have to change
// together. The tab names XKViewController alone, not its delegate and data source interfaces.
PLATFORM_CLASS_IMPL_WITH(QVReservesUnitSlot, platform::Object, describeQVReservesUnitSlot)
PLATFORM_CLASS_IMPL_WITH(QVReservesCell, QVCollectionViewCell, describeQVReservesCell)
PLATFORM_CLASS_IMPL_WITH(QVReservesTab, XKViewController, describeQVReservesTab)
PLATFORM_CLASS_IMPL_WITH(QVReservesMenu, QVDialog, describeQVReservesMenu)
PLATFORM_CLASS_IMPL_WITH(QVDismissUnitsConfirmationMenu, QVModalDialog, describeQVDismissUnitsConfirmationMenu)

// --- slots ---------------------------------------------------------------------------------------

std::int32_t QVReservesUnitSlot::displayOrder() const { return unitStaticObject ? unitStaticObject->displayOrder : 0; }

// The map finds the slot of an id, and the vector keeps the slots in order of first appearance.
// Both point to the same slot objects, so an amount added through the map shows in the returned
// list.
std::vector<std::shared_ptr<QVReservesUnitSlot>> QVReservesUnitSlot::createUnitSlots(const std::vector<std::shared_ptr<QVUnit>>& units) {
    std::vector<std::shared_ptr<QVReservesUnitSlot>> slots;
    std::map<std::int32_t, std::shared_ptr<QVReservesUnitSlot>> byId;
    for (const auto& unit : units) {
        if (!unit) continue;
        const bool known = unit->amount != kUnknownAmount;
        // Indexing the map inserts a null entry for a new id; a non-null entry means that an
        // earlier unit already made the slot.
        if (auto& slot = byId[unit->unitId]) {
            // Amounts of -1, 30 and 20 for one id give 50: the first known amount replaces the -1
            // and the next is added. If all are -1 the slot stays at -1. The sum is formed in 64
            // bits, so it can be clamped before it overflows.
            if (known)
                slot->amount = slot->amount == kUnknownAmount ? unit->amount
                                                              : platform::saturatingInt32(static_cast<std::int64_t>(slot->amount) + unit->amount);
            continue;
        }
        auto row = unit->definition();
        if (!row) {
            // Removes the null entry that the lookup above has just inserted, so that the map
            // keeps only ids that have a slot.
            byId.erase(unit->unitId);
            continue;
        }
        auto slot = create();
        slot->unitStaticObject = row;
        // May be kUnknownAmount; a later unit of the same id with a known amount then replaces it.
        slot->amount = unit->amount;
        byId[unit->unitId] = slot;
        slots.push_back(slot);
    }
    // A strict weak order, stable: slots of one display order keep the order their ids came in.
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a->displayOrder() < b->displayOrder(); });
    return slots;
}

// --- cell ----------------------------------------------------------------------------------------

void QVReservesCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVReservesCell>(),
                    {unitImageView, unitTypeLabel, unitDescriptionLabel, unitAmountLabel, powerConsumedLabel, dismissButton});
    // Read before updateView can paint the label red, so this is the configured colour. It stays
    // empty when there is no label.
    if (unitAmountLabel) amountColour_ = unitAmountLabel->fontColor();
}

// The cell keeps weak references to slot and town. The tab's list owns the slots, so a cell's slot
// can expire once the tab rebuilds that list, and the methods here check for null before using it.
void QVReservesCell::setUnitSlot(const std::shared_ptr<QVReservesUnitSlot>& slot, const std::shared_ptr<QVTownCommon>& town, bool canDismiss) {
    unitSlot_ = slot;
    town_ = town;
    canDismiss_ = canDismiss;
    updateView();
}

// Without a slot or its row the name is the bare prefix "QVReservesUnitSlot_".
std::string QVReservesCell::name() const {
    const auto slot = unitSlot();
    return "QVReservesUnitSlot_" + (slot && slot->unitStaticObject ? slot->unitStaticObject->baseCacheKey : std::string());
}

void QVReservesCell::updateView() {
    const auto slot = unitSlot();
    // Returning here leaves whatever the labels showed before; nothing is cleared.
    if (!town() || !slot || !slot->unitStaticObject) return;
    const auto& row = *slot->unitStaticObject;
    if (unitAmountLabel) {
        // An allied army whose size the player may not know shows it as the army info does.
        const bool unknown = slot->amount == QVReservesUnitSlot::kUnknownAmount;
        if (unknown) {
            if (const auto red = QVColor::redTertiaryColor()) unitAmountLabel->setFontColor(*red);
        } else if (amountColour_) {
            // Needed because cells are reused: one that last showed an unknown amount would
            // otherwise keep its red for a known one.
            unitAmountLabel->setFontColor(*amountColour_);
        }
        unitAmountLabel->setTitle(unknown ? "---" : "x" + QVUtilsCommon::decimalStyle(slot->amount));
        // Hides a zero only. The unknown amount is -1, so its "---" stays visible.
        unitAmountLabel->setHidden(slot->amount == 0);
    }
    if (unitTypeLabel) unitTypeLabel->setTitle(row.displayName);
    if (unitImageView) unitImageView->setImagePath(row.imagePath());
    setShown(dismissButton, canDismiss_);
    setShown(powerConsumedLabel, canDismiss_);
    // Power is for the whole row, not per unit: 40 units at 2.5 each are shown as 100. The product
    // is formed in double and narrowed to float for the formatter.
    if (canDismiss_ && powerConsumedLabel)
        powerConsumedLabel->setTitleParameter1(
            Value(QVUtilsCommon::formattedStringFromResourceAmount(static_cast<float>(row.powerConsumed() * static_cast<double>(slot->amount)))));
}

// The dialog gets the unit type and not the slot's amount; it reads its own count from the town's
// reserves. The cell passes itself as delegate, which the dialog holds weakly.
void QVReservesCell::didTapDismissButton() {
    const auto slot = unitSlot();
    if (!slot || !slot->unitStaticObject || !town()) return;
    QVDismissUnitsConfirmationMenu::initWithTown(town(), slot->unitStaticObject,
                                                 std::dynamic_pointer_cast<QVDismissUnitsConfirmationMenuDelegate>(sharedAs<QVReservesCell>()))
        ->show();
}

// Passes the news on to the tab, which rebuilds its slots. If the tab has gone, the weak delegate
// is null and nothing happens.
void QVReservesCell::confirmationMenuUserDidDismissUnits() {
    if (const auto d = cellDelegate_.lock()) d->reservesCellUserDidDismissUnits();
}

// --- tab -----------------------------------------------------------------------------------------

void QVReservesTab::initWithTown(const std::shared_ptr<QVTownCommon>& town, std::int32_t category) {
    // Has to run before the tab's view loads, because viewDidLoad fills the list from this town
    // and category.
    town_ = town;
    category_ = category;
    // Registers for townChanged and townDeleted, which keep the list current while the tab is
    // shown.
    if (town) town->addDelegate(sharedAs<QVReservesTab>());
}

void QVReservesTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVReservesTab>();
    // Falls back to a list filling the whole view when the configuration supplied none.
    if (!collectionView) {
        collectionView = QVCollectionView::create();
        collectionView->setFrame(view()->bounds());
    }
    collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
    qvAdoptControls(*view(), self, {collectionView, collectionView->emptyText});
    // Data source and delegate are in place before updateView, whose reloadData asks for the
    // items.
    collectionView->setDataSource(self);
    collectionView->setDelegate(self);
    updateView();
}

// Safe to call repeatedly: the slots are built anew from the town on each call, and a missing town
// gives an empty list with its empty text.
void QVReservesTab::updateView() {
    const auto t = town();
    static const char* const kEmpty[] = {"You have no units at this base.", "No allied units at this base.", "No units stationed at this base."};
    // Keeps the index into kEmpty in range; a category of 5, for instance, is treated as 2, all
    // units.
    const std::int32_t c = std::clamp(category_, 0, 2);
    std::vector<std::shared_ptr<QVUnit>> units;
    if (t) units = c == kYourUnits ? t->getPlayerUnits() : c == kAlliedUnits ? t->getAlliedUnits() : t->getTotalUnits();
    // Done before the view check, so unitSlots() is up to date even when there is no collection
    // view.
    unitSlots_ = QVReservesUnitSlot::createUnitSlots(units);
    if (!collectionView) return;
    if (collectionView->emptyText) {
        collectionView->emptyText->setTitle(kit::translateString(kEmpty[c]));
        collectionView->emptyText->setHidden(!unitSlots_.empty());
    }
    // Comes after unitSlots_ is replaced, because the item count and the cells are read from that
    // list.
    collectionView->reloadData();
}

// The town passed in is not used; updateView reads the tab's own weak reference.
void QVReservesTab::townChanged(const std::shared_ptr<QVTown>&) { updateView(); }
void QVReservesTab::townDeleted(const std::shared_ptr<QVTown>&) { updateView(); }
void QVReservesTab::reservesCellUserDidDismissUnits() { updateView(); }

int QVReservesTab::numberOfItemsInSection(platform::ui::CollectionView&, int) { return static_cast<int>(unitSlots_.size()); }

std::shared_ptr<platform::ui::CollectionViewCell> QVReservesTab::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // An index outside the current slots gets no cell instead of reading past the vector.
    if (!collectionView || path.item < 0 || static_cast<std::size_t>(path.item) >= unitSlots_.size()) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVReservesCell::staticClassInfo(), path);
    if (auto c = std::dynamic_pointer_cast<QVReservesCell>(cell)) {
        c->setCellDelegate(std::dynamic_pointer_cast<QVReservesCellDelegate>(sharedAs<QVReservesTab>()));
        // Dismissal is offered for the player's own units only; the total tab lists them too, but
        // without the button or the power figure.
        c->setUnitSlot(unitSlots_[static_cast<std::size_t>(path.item)], town(), category_ == kYourUnits);
    }
    return cell;
}

// --- menu ----------------------------------------------------------------------------------------

std::shared_ptr<QVReservesMenu> QVReservesMenu::initWithTown(const std::shared_ptr<QVTownCommon>& town) {
    auto menu = create();
    menu->setTown(town);
    return menu;
}

void QVReservesMenu::setTown(const std::shared_ptr<QVTownCommon>& town) {
    town_ = town;
    // The position in this list is also the category handed to the tab, so the order must match
    // QVReservesTab::Category. Until this runs the list is empty and selectTab ignores every
    // index.
    tabDialogs_ = {"QVReservesTab", "QVReservesTab", "QVReservesTab"};
}

void QVReservesMenu::viewDidLoad() {
    QVDialog::viewDidLoad();
    auto self = sharedAs<QVReservesMenu>();
    // Gives the menu as target to buttons that have none yet; a target already set is kept.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptControls(*view(), self, {wrapperView, buttonBar, yourUnitsTabButton, alliedUnitsTabButton, totalUnitsTabButton});
    if (buttonBar) {
        // A bar that was configured with buttons keeps them; otherwise the order added here has to
        // match the tab indices 0, 1 and 2.
        if (buttonBar->buttons().empty())
            for (const auto& b : {yourUnitsTabButton, alliedUnitsTabButton, totalUnitsTabButton})
                if (b) buttonBar->addButton(b);
        buttonBar->setSelectedIndex(0);
    }
    selectTab(0);
}

void QVReservesMenu::selectTab(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs_.size()) {
        platform::logInfo("Reserves tab %d ignored", index);
        return;
    }
    auto tab = std::dynamic_pointer_cast<QVReservesTab>(qvMakeObjectNamed(tabDialogs_[static_cast<std::size_t>(index)]));
    // Town and category go in before tab->view() is requested below.
    if (tab) tab->initWithTown(town(), index);
    if (wrapperView) {
        // The old tab's view comes out even if no new tab could be made, so the wrapper does not
        // go on showing the previous category.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (tab) wrapperView->setWrappedView(tab->view());
    }
    // Holds the new tab strongly and drops the menu's hold on the previous one.
    selectedTab_ = tab;
}

void QVReservesMenu::didTapViewAlliedButton() { openReports(2); }
void QVReservesMenu::didTapViewDeployedButton() { openReports(1); }

// --- dismissal -----------------------------------------------------------------------------------

qvreserves::DismissRange qvreserves::dismissRange(std::int32_t count) {
    // The default range is 1..1 at 1 but disabled, so the slider has valid limits even with no
    // units.
    if (count < 1) return {};
    // Seven units give 1..7 starting at 3; a single unit would start at 0 by halving, so it is
    // raised to 1.
    return {1.0f, static_cast<float>(count), static_cast<float>(std::max(1, count / 2)), true};
}

std::shared_ptr<QVDismissUnitsConfirmationMenu> QVDismissUnitsConfirmationMenu::initWithTown(
    const std::shared_ptr<QVTownCommon>& town, const std::shared_ptr<QVUnitStaticObject>& unit,
    const std::shared_ptr<QVDismissUnitsConfirmationMenuDelegate>& delegate) {
    auto menu = create();
    menu->town_ = town;
    menu->unit_ = unit;
    menu->delegate_ = delegate;
    // The town's notifications are what close this dialog after a dismissal.
    if (town) town->addDelegate(menu);
    return menu;
}

// Looks the unit up under its object ID written in decimal, the key format of unitCounts. A
// missing town, reserves, unit or key all count as 0.
std::int32_t QVDismissUnitsConfirmationMenu::reservesCount() const {
    const auto t = town();
    const auto reserves = t ? t->reserves() : nullptr;
    if (!reserves || !unit_) return 0;
    const auto counts = reserves->unitCounts();
    const auto it = counts.find(std::to_string(unit_->objectID));
    return it == counts.end() ? 0 : it->second;
}

void QVDismissUnitsConfirmationMenu::viewDidLoad() {
    QVModalDialog::viewDidLoad();
    auto self = sharedAs<QVDismissUnitsConfirmationMenu>();
    qvAdoptControls(*view(), self, {unitImageView, unitTypeLabel, unitAmountTextField, unitAmountSlider, unitAmountLabel, dismissButton});
    if (unitAmountTextField) {
        unitAmountTextField->setDelegate(std::dynamic_pointer_cast<platform::ui::TextFieldDelegate>(self));
        unitAmountTextField->setKeyboardDoneToolbar(keyboardToolbarEnabled);
    }
    if (unit_) {
        if (unitTypeLabel) unitTypeLabel->setTitle(platform::uppercaseStringGetter(unit_->displayName));
        if (unitImageView) unitImageView->setImagePath(unit_->imagePath());
    }
    const std::int32_t count = reservesCount();
    const auto range = qvreserves::dismissRange(count);
    // Set before updateUnitsSelected runs below, which selects 0 as long as this is false.
    enabled_ = range.enabled;
    if (unitAmountSlider) {
        unitAmountSlider->setMinimumValue(range.minimum);
        unitAmountSlider->setMaximumValue(range.maximum);
        unitAmountSlider->setValue(range.value);
        unitAmountSlider->setEnabled(range.enabled);
        // Attached after the starting value is set; the explicit call at the end brings text field
        // and button into line with it.
        unitAmountSlider->addTarget(self, "changedNumberOfUnits:", platform::ui::kControlEventValueChanged);
    }
    if (unitAmountLabel) unitAmountLabel->setTitleParameter1(Value(count));
    if (unitAmountTextField) unitAmountTextField->setEnabled(range.enabled);
    updateUnitsSelected();
}

void QVDismissUnitsConfirmationMenu::changedNumberOfUnits() { updateUnitsSelected(); }

void QVDismissUnitsConfirmationMenu::updateUnitsSelected() {
    // With nothing to dismiss the slider's stand-in 1 is no amount.
    const float value = unitAmountSlider ? unitAmountSlider->value() : 0.0f;
    unitsSelected_ = enabled_ ? platform::saturatingInt32(std::floor(static_cast<double>(value))) : 0;
    if (unitAmountSlider && enabled_) unitAmountSlider->setValue(static_cast<float>(unitsSelected_));
    amountInput_.setText(std::to_string(unitsSelected_));
    if (dismissButton) dismissButton->setEnabled(unitsSelected_ > 0);
}

void QVDismissUnitsConfirmationMenu::updateFromInputField() {
    // The input helper was given the field, the slider and a callback to updateUnitsSelected when
    // it was constructed, so typed amounts are left to it.
    amountInput_.takeTypedAmount();
}

std::optional<bool> QVDismissUnitsConfirmationMenu::textFieldShouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange,
                                                                                    const std::string& replacement) {
    // Judges only the inserted text, not the number that would result; whether the amount as a
    // whole is valid is asked when the dismiss button is tapped.
    return QVUnitAmountInput::acceptsReplacement(replacement);
}

bool QVDismissUnitsConfirmationMenu::textFieldDidChange(platform::ui::TextField&) {
    amountInput_.didChange();
    return true;
}

bool QVDismissUnitsConfirmationMenu::textFieldDidBeginEditing(platform::ui::TextField&) {
    amountInput_.didBeginEditing();
    return true;
}

bool QVDismissUnitsConfirmationMenu::textFieldDidEndEditing(platform::ui::TextField&) {
    amountInput_.didEndEditing();
    return true;
}

// Return gives up the keyboard focus and does not dismiss any units.
std::optional<bool> QVDismissUnitsConfirmationMenu::textFieldShouldReturn(platform::ui::TextField& field) {
    field.resignFirstResponder();
    return false;
}

void QVDismissUnitsConfirmationMenu::endEditing() {
    amountInput_.endEditing();
}

void QVDismissUnitsConfirmationMenu::didTapDoneButton() { endEditing(); }

void QVDismissUnitsConfirmationMenu::didTapDismissButton() {
    // Checked first, because unitsSelected_ is no guide to what the user meant while the typed
    // amount is invalid. Editing ends before the error popup is shown.
    if (!amountInput_.valid()) {
        endEditing();
        QVErrorPopup::createWithErrorString("INVALID_DISMISS_UNIT_AMOUNT")->show();
        return;
    }
    // Nothing to dismiss sends nothing.
    const auto t = town();
    if (!t || !unit_ || !enabled_ || unitsSelected_ < 1) return;
    // The dialog stays open here, and no delegate is given to the command; the town's next change
    // hides it.
    QVDismissUnitsCommand::dismissUnitsWithDelegate(nullptr, t->townId(), unit_->objectID, unitsSelected_);
}

void QVDismissUnitsConfirmationMenu::didTapCancelButton() { hide(); }

// Any change of the town closes the dialog: that is how it closes after its dismissal.
void QVDismissUnitsConfirmationMenu::townChanged(const std::shared_ptr<QVTown>&) { hide(); }
void QVDismissUnitsConfirmationMenu::townDeleted(const std::shared_ptr<QVTown>&) { hide(); }

// May be called more than once: the classes are registered on the first call only, while the
// menu's opener is registered on each call.
void qvRegisterReservesMenus() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVReservesUnitSlot::staticClassInfo(), &QVReservesCell::staticClassInfo(), &QVReservesTab::staticClassInfo(),
              &QVReservesMenu::staticClassInfo(), &QVDismissUnitsConfirmationMenu::staticClassInfo()})
            r.registerClass(*info);
    });
    // Takes only the town from the request; its initializer name and values are not used here.
    QVMapMenuOpener::registerMenu("QVReservesMenu", [](const QVMapMenuRequest& req) { QVReservesMenu::initWithTown(req.town)->show(); });
}
