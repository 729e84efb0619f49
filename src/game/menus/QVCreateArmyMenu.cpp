/*
 * Lets the player compose an army in a town, choosing unit amounts and a commander, and sends it
 * at a target. The menu merges the town's reserves with an optional preset into cellsData_, which
 * the unit cells edit and the static calculators read for size, travel time and bonuses. A slider
 * or typed edit passes through the cell's changedNumberOfUnits, which asks the menu for the room
 * left, writes the data, then has the menu recompute. numberOfUnits must be up to date before the
 * next edit, because that room is measured from it. A commander picked in the separate list comes
 * back through commanderChanged.
 */
#include "game/menus/QVCreateArmyMenu.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVCommanderStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/data/QVUnitStaticObject.h"
#include "game/mapview/QVMapMenus.h"
#include "game/menus/QVMenuSupport.h"
#include "game/menus/QVTextLimits.h"
#include "game/model/QVArmyTemplates.h"
#include "game/model/QVCommander.h"
#include "game/model/QVPlayer.h"
#include "game/session/QVGameCommon.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVErrorPopup.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVResponders.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInput.h"

using platform::Value;

namespace {

// Kept as 64-bit values so that a sum or difference can be compared with the limits before it is
// narrowed.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();

// Clamping comes before the cast: 3000000000 gives 2147483647, where a bare cast would not keep
// the value or even its sign.
std::int32_t saturateToInt32(std::int64_t v) { return static_cast<std::int32_t>(std::clamp(v, kInt32Min, kInt32Max)); }

// A double held within 32 bits, truncated toward zero; NaN is 0.
std::int32_t saturateToInt32(double v) {
    // NaN has to be caught first. It fails both comparisons below and would reach the cast, whose
    // result is undefined for a value outside the target type.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(kInt32Max)) return static_cast<std::int32_t>(kInt32Max);
    if (v <= static_cast<double>(kInt32Min)) return static_cast<std::int32_t>(kInt32Min);
    return static_cast<std::int32_t>(v);
}

// Makes a dialog's debugCloneDialog callable by name. D must offer that method and return a shared
// pointer to a platform object; a receiver that is not a D yields an empty value instead of a bad
// call.
template <class D>
void addClone(platform::ClassInfo& i) {
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* d = dynamic_cast<D*>(&self);
        return d ? Value(std::static_pointer_cast<platform::Object>(d->debugCloneDialog())) : Value();
    });
}

// The describe functions publish members under text names. The name in quotes, with its trailing
// colon, is separate from the C++ name, so renaming a method must leave the string alone for those
// who look it up.
void describeQVCreateArmyUnitCell(platform::ClassInfo& i) {
    using C = QVCreateArmyUnitCell;
    XK_PROPERTY(i, C, unitImageView);
    XK_PROPERTY(i, C, unitTypeLabel);
    XK_PROPERTY(i, C, itemQuantityLabel);
    XK_PROPERTY(i, C, unitAmountTextField);
    XK_PROPERTY(i, C, unitAmountSlider);
    XK_PROPERTY(i, C, unitNotEnoughLabel);
    i.addProperty(xk::wrappedProperty("keyboardToolbarRect", &C::keyboardToolbarRect));
    XK_PROPERTY(i, C, keyboardToolbarEnabled);
    i.addMethod("sliderValueChanged:", platform::bindMethod(&C::sliderValueChanged));
}

void describeAddCommanderCell(platform::ClassInfo& i) {
    using C = QVCreateArmyAddCommanderCell;
    XK_PROPERTY(i, C, addCommanderLabel);
    XK_PROPERTY(i, C, addCommanderButton);
    i.addMethod("didTapAddCommanderButton:", platform::bindMethod(&C::didTapAddCommanderButton));
}

void describeQVCreateArmyCommanderCell(platform::ClassInfo& i) {
    using C = QVCreateArmyCommanderCell;
    XK_PROPERTY(i, C, commanderImageView);
    XK_PROPERTY(i, C, commanderNameLabel);
    XK_PROPERTY(i, C, commanderDescriptionLabel);
    XK_PROPERTY(i, C, commanderDamageBonusLabel);
    XK_PROPERTY(i, C, commanderHealthBonusLabel);
}

void describeSelectCommanderCell(platform::ClassInfo& i) {
    using C = QVCreateArmySelectCommanderCell;
    XK_PROPERTY(i, C, commanderImageView);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, levelLabel);
    XK_PROPERTY(i, C, damageLabel);
    XK_PROPERTY(i, C, healthLabel);
    XK_PROPERTY(i, C, leadershipLabel);
    XK_PROPERTY(i, C, trait1Label);
    XK_PROPERTY(i, C, trait2Label);
    XK_PROPERTY(i, C, trait3Label);
    XK_PROPERTY(i, C, travelTimeLabel);
    XK_PROPERTY(i, C, arrivalTimeLabel);
    XK_PROPERTY(i, C, boostLabel);
    XK_PROPERTY(i, C, progressBar);
}

void describeQVCreateArmyCommanderMenu(platform::ClassInfo& i) {
    using M = QVCreateArmyCommanderMenu;
    XK_PROPERTY(i, M, collectionView);
    i.addMethod("didTapBuyMoreButton:", platform::bindMethod(&M::didTapBuyMoreButton));
    addClone<M>(i);
}

void describeQVCreateArmyMenu(platform::ClassInfo& i) {
    using M = QVCreateArmyMenu;
    XK_PROPERTY(i, M, numUnitsLabel);
    XK_PROPERTY(i, M, travelTimeLabel);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, sendButton);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, keyboardToolbarEnabled);
    i.addProperty(xk::wrappedProperty("edgeInsetsWithKeyboard", &M::edgeInsetsWithKeyboard));
    i.addMethod("didTapSendButton:", platform::bindMethod(&M::didTapSendButton));
    i.addMethod("didTapCloseButton:", platform::bindMethod(&M::didTapCloseButton));
    addClone<M>(i);
}

// The plus sign is part of the pattern and %% prints one percent sign, so 25 becomes "+25%".
std::string bonusText(std::int32_t percent) { return kit::localizeDynamicString("+%1$d%%", {Value(percent)}); }

}  // namespace

PLATFORM_CLASS_IMPL(QVCreateArmyUnitCellData, platform::Object)
PLATFORM_CLASS_IMPL_WITH(QVCreateArmyUnitCell, QVCollectionViewCell, describeQVCreateArmyUnitCell)
PLATFORM_CLASS_IMPL_WITH(QVCreateArmyAddCommanderCell, QVCollectionViewCell, describeAddCommanderCell)
PLATFORM_CLASS_IMPL_WITH(QVCreateArmyCommanderCell, QVCollectionViewCell, describeQVCreateArmyCommanderCell)
PLATFORM_CLASS_IMPL_WITH(QVCreateArmySelectCommanderCell, QVCollectionViewCell, describeSelectCommanderCell)
PLATFORM_CLASS_IMPL_WITH(QVCreateArmyCommanderMenu, XKDialog, describeQVCreateArmyCommanderMenu)
PLATFORM_CLASS_IMPL_WITH(QVCreateArmyMenu, XKDialog, describeQVCreateArmyMenu)

// --- cell data -------------------------------------------------------------------------------------

std::shared_ptr<QVCreateArmyUnitCellData> QVCreateArmyUnitCellData::initWithUnitId(std::int32_t unitId, std::int32_t currentAmount,
                                                                                   std::int32_t templateAmount, std::int32_t maximumAmount,
                                                                                   std::int32_t reservesAmount) {
    // The amounts are stored as given, without checks; unitListFor is where they are brought
    // within the reserves and the cap. The static object is looked up once here and may be
    // missing, which is why the getters below have fallbacks.
    auto d = std::make_shared<QVCreateArmyUnitCellData>();
    d->unitId_ = unitId;
    d->currentAmount_ = currentAmount;
    d->templateAmount_ = templateAmount;
    d->maximumAmount_ = maximumAmount;
    d->reservesAmount_ = reservesAmount;
    d->unitStaticObject = QVStaticObject::lookupObjectById<QVUnitStaticObject>(unitId);
    return d;
}

// Until the player changes the amount, the preset's wish is shown even if the town cannot meet it.
// With a preset of 500 and 200 in reserve the field reads 500 while the current amount is 200.
std::string QVCreateArmyUnitCellData::displayAmount() const { return std::to_string(valueChanged ? currentAmount_ : templateAmount_); }
// An unknown unit has speed 0, which travelTimeFor skips when it looks for the slowest unit.
float QVCreateArmyUnitCellData::travelMoveSpeed() const { return unitStaticObject ? unitStaticObject->travelMoveSpeed() : 0; }
std::int32_t QVCreateArmyUnitCellData::displayOrder() const { return unitStaticObject ? unitStaticObject->displayOrder : 0; }
std::int32_t QVCreateArmyUnitCellData::unitTypeId() const { return unitStaticObject ? unitStaticObject->unitTypeId : 0; }
std::string QVCreateArmyUnitCellData::imagePath() const { return unitStaticObject ? unitStaticObject->imagePath() : std::string(); }
std::string QVCreateArmyUnitCellData::displayName() const { return unitStaticObject ? unitStaticObject->displayName : std::string(); }
std::string QVCreateArmyUnitCellData::unitBaseCacheKey() const { return unitStaticObject ? unitStaticObject->baseCacheKey : std::string(); }

std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> QVCreateArmyUnitCellData::sortUnitCellData(
    std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> data) {
    // A strict order: equal display orders keep their places.
    std::stable_sort(data.begin(), data.end(), [](const auto& a, const auto& b) {
        // A null entry sorts as display order 0, so the comparison stays consistent and never
        // dereferences it.
        return (a ? a->displayOrder() : 0) < (b ? b->displayOrder() : 0);
    });
    return data;
}

// --- unit cell -------------------------------------------------------------------------------------

void QVCreateArmyUnitCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCreateArmyUnitCell>(),
                    {unitImageView, unitTypeLabel, itemQuantityLabel, unitAmountTextField, unitAmountSlider, unitNotEnoughLabel});
    // The typed text fills the field's box inside its padding.
    if (unitAmountTextField) qvFillEntry(*unitAmountTextField);
}

std::string QVCreateArmyUnitCell::name() const {
    // The unit's base cache key tells the cells apart; a cell without data is left with the bare
    // prefix.
    const auto data = cellData();
    return "QVCreateArmyUnitCell_" + (data ? data->unitBaseCacheKey() : std::string());
}

void QVCreateArmyUnitCell::setCellData(const std::shared_ptr<QVCreateArmyUnitCellData>& data) {
    // Cells are reused for different units, so the data, the enabled state and the delegates are
    // set again on each call. Later edits write into this same data object, which the menu also
    // holds.
    cellData_ = data;
    const auto self = sharedAs<QVCreateArmyUnitCell>();
    setEnabled(true);
    if (unitAmountTextField) unitAmountTextField->setDelegate(std::static_pointer_cast<platform::ui::TextFieldDelegate>(self));
    if (unitAmountSlider) unitAmountSlider->setDelegate(self);
    if (!data) return;
    if (unitAmountSlider) {
        // The range is set before the value, so that the new amount is placed within this unit's
        // limits and not within those of the unit the cell showed before.
        unitAmountSlider->setMinimumValue(0);
        unitAmountSlider->setMaximumValue(static_cast<float>(data->maximumAmount()));
        unitAmountSlider->setValue(static_cast<float>(data->currentAmount()));
    }
    // Shows the full reserves, which may exceed the slider's end. With 5000 in reserve and a cap
    // of 1000 the label says x5000 while the slider stops at 1000.
    if (itemQuantityLabel) itemQuantityLabel->setTitle("x" + std::to_string(data->reservesAmount()));
    if (unitImageView) unitImageView->setImagePath(data->imagePath());
    if (unitTypeLabel) unitTypeLabel->setTitle(data->displayName());
    refresh();
}

// Copies from the data to the controls and never the other way, so it can follow any change of the
// data without causing another.
void QVCreateArmyUnitCell::refresh() {
    const auto data = cellData();
    if (!data) return;
    if (unitAmountTextField) unitAmountTextField->setText(data->displayAmount());
    if (unitAmountSlider) unitAmountSlider->setEnabled(data->hasUnits());
    const bool shortfall = data->templateRequirementsNotMet();
    if (unitAmountTextField) {
        // A colour is chosen in both cases, because a reused or corrected cell must lose the red
        // it had.
        const auto colour = shortfall ? QVColor::redSecondaryColor() : QVColor::yellowPrimaryColor();
        if (colour) unitAmountTextField->setFontColor(*colour);
    }
    if (unitNotEnoughLabel) {
        if (shortfall) unitNotEnoughLabel->setTitleParameter1(Value(data->maximumAmount()));
        else unitNotEnoughLabel->setTitle(std::string());
    }
}

void QVCreateArmyUnitCell::sliderValueChanged() { changedNumberOfUnits(); }

// Every change of amount ends here. If the unit stands at 100, the slider at 180 and there is room
// for 50, wanted is 80 and the result is 150. Moving down to 40 gives wanted -60, which is below
// the room, so the reduction goes through whole. With room of -30, even a wish for 10 more brings
// the unit down to 70.
void QVCreateArmyUnitCell::changedNumberOfUnits() {
    const auto data = cellData();
    if (!data || !unitAmountSlider) return;
    const auto self = sharedAs<QVCreateArmyUnitCell>();
    // Dragging gives fractions, and units are whole: 12.7 is taken as 12 and the slider is put
    // back on that figure.
    const float value = std::floor(unitAmountSlider->value());
    unitAmountSlider->setValue(value);
    // The difference is formed in 64 bits, so neither extreme can overflow before the result is
    // clamped.
    const std::int64_t wanted = static_cast<std::int64_t>(saturateToInt32(static_cast<double>(value))) - data->currentAmount();
    const auto d = delegate();
    // Without a delegate no cap applies and the whole wish is granted.
    const std::int64_t allowed = d ? d->unitAmountWillChange(*this, saturateToInt32(wanted)) : wanted;
    // The room left may be negative (a preset past the cap): the unit gives way, never below 0.
    data->setCurrentAmount(saturateToInt32(std::max<std::int64_t>(0, data->currentAmount() + std::min(allowed, wanted))));
    unitAmountSlider->setValue(static_cast<float>(data->currentAmount()));
    refresh();
    // Called last: the menu adds up the amounts again from the shared data, so the new amount must
    // already be stored.
    if (d) d->unitAmountDidChange(*this, saturateToInt32(static_cast<double>(unitAmountSlider->value())));
}

// Reads the leading digits and stops at the first other character: "12a3" gives 12, an empty text
// 0. Limiting the value after each digit keeps the next multiplication well inside 64 bits,
// however long the text.
std::int64_t QVCreateArmyUnitCell::numberValue(const std::string& text) {
    std::int64_t v = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        v = std::min<std::int64_t>(kInt32Max, v * 10 + (c - '0'));
    }
    return v;
}

void QVCreateArmyUnitCell::updateFromInputField() {
    if (!unitAmountTextField || !unitAmountSlider) return;
    // The upper bound is forced to at least 0, because std::clamp requires its low end not to
    // exceed its high end.
    const double top = std::max(0.0, std::floor(static_cast<double>(unitAmountSlider->maximumValue())));
    const double value = std::clamp(static_cast<double>(numberValue(unitAmountTextField->text())), 0.0, top);
    // The typed figure is first held to this unit's own maximum, so 500 with 200 available becomes
    // 200. changedNumberOfUnits then applies the army's cap and may lower the text once more.
    unitAmountTextField->setText(std::to_string(saturateToInt32(value)));
    unitAmountSlider->setValue(static_cast<float>(value));
    changedNumberOfUnits();
}

void QVCreateArmyUnitCell::setKeyboardToolbarEnabled(bool on) {
    keyboardToolbarEnabled = on;
    if (!unitAmountTextField) return;
    const auto& r = keyboardToolbarRect;
    // A rectangle without width or height counts as not configured, and the toolbar then takes the
    // 320 by 50 default.
    const bool sized = r.size.width > 0 && r.size.height > 0;
    unitAmountTextField->setKeyboardDoneToolbar(on, sized ? platform::Rect{r.origin.x, r.origin.y, r.size.width, r.size.height}
                                                          : platform::Rect{0, 0, 320, 50});
}

void QVCreateArmyUnitCell::doneNumberPad() {
    if (unitAmountTextField) unitAmountTextField->doneNumberPad();
}

std::optional<bool> QVCreateArmyUnitCell::textFieldShouldChangeCharacters(platform::ui::TextField&, platform::ui::TextRange,
                                                                          const std::string& replacement) {
    // An empty replacement contains no forbidden character and is accepted, which is what lets the
    // player delete. Pasted text is refused whole if a single character is not a digit.
    return replacement.find_first_not_of("0123456789") == std::string::npos;
}

bool QVCreateArmyUnitCell::textFieldDidBeginEditing(platform::ui::TextField&) {
    const auto self = sharedAs<QVCreateArmyUnitCell>();
    // The text is applied as soon as editing starts, so a preset figure the town cannot meet turns
    // into the real amount before the player types. The menu is then told which cell is active, so
    // that it can scroll to it.
    updateFromInputField();
    if (const auto d = delegate()) d->unitAmountBeginEdit(*this);
    return true;
}

// A positive number takes effect at every keystroke, so the totals follow the typing. The text is
// also rewritten from the number, which removes leading zeros: "05" becomes 5.
bool QVCreateArmyUnitCell::textFieldDidChange(platform::ui::TextField& field) {
    // An emptied field or a 0 waits for the end of the edit.
    if (numberValue(field.text()) > 0) updateFromInputField();
    return true;
}

bool QVCreateArmyUnitCell::textFieldDidEndEditing(platform::ui::TextField&) {
    // Applies what textFieldDidChange left waiting: an emptied field becomes 0 here.
    updateFromInputField();
    return true;
}

std::optional<bool> QVCreateArmyUnitCell::textFieldShouldReturn(platform::ui::TextField& field) {
    // Giving up the focus is what ends the edit, and the amount is then applied by
    // textFieldDidEndEditing.
    field.resignFirstResponder();
    return true;
}

// --- commander cells -------------------------------------------------------------------------------

void QVCreateArmyAddCommanderCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    // The caption over its button; taps go through it to the button.
    qvAdoptControls(*contentView(), sharedAs<QVCreateArmyAddCommanderCell>(), {addCommanderButton, addCommanderLabel});
    if (addCommanderLabel) addCommanderLabel->setUserInteractionEnabled(false);
}

void QVCreateArmyAddCommanderCell::setOptional(bool optional) {
    setEnabled(true);
    if (addCommanderLabel) addCommanderLabel->setTitle(kit::translateString(optional ? "ADD COMMANDER (OPTIONAL)" : "ADD COMMANDER"));
}

void QVCreateArmyAddCommanderCell::didTapAddCommanderButton() {
    // No town and a town without commanders get the same message, so the player never faces an
    // empty list from here.
    if (!commanderContainer || commanderContainer->commanders().empty()) {
        QVErrorPopup::createWithErrorString("NO_COMMANDERS_IN_TOWN")->show();
        return;
    }
    auto menu = QVCreateArmyCommanderMenu::initWithCommanderContainer(commanderContainer);
    // Set before the list is shown, because its cells ask this delegate for travel time and
    // bonuses while they are being filled.
    menu->commanderChangedDelegate = commanderChangedDelegate;
    menu->show();
}

void QVCreateArmyCommanderCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCreateArmyCommanderCell>(),
                    {commanderImageView, commanderNameLabel, commanderDescriptionLabel, commanderDamageBonusLabel, commanderHealthBonusLabel});
}

// Fills in what depends on the commander alone. The bonuses also depend on the chosen units, so
// they have a setter of their own that can be called again without touching the rest.
void QVCreateArmyCommanderCell::setCommander(const std::shared_ptr<QVCommander>& commander) {
    commander_ = commander;
    setEnabled(true);
    if (!commander) return;
    if (commanderImageView) commanderImageView->setImagePath(commander->imagePath());
    if (commanderNameLabel) commanderNameLabel->setTitle(platform::uppercaseStringGetter(commander->name()));
    if (commanderDescriptionLabel) commanderDescriptionLabel->setTitleParameter1(Value(commander->currentLevel()));
}

void QVCreateArmyCommanderCell::setCommanderBonusWithBoosts(const std::optional<std::array<std::int32_t, 2>>& boosts) {
    // Entry 0 is damage and entry 1 health, the order in which commanderBoostsFor returns them. No
    // value at all, as for an army without units, is shown as a dash and not as +0%.
    if (commanderDamageBonusLabel) commanderDamageBonusLabel->setTitleParameter1(Value(boosts ? bonusText((*boosts)[0]) : std::string("-")));
    if (commanderHealthBonusLabel) commanderHealthBonusLabel->setTitleParameter1(Value(boosts ? bonusText((*boosts)[1]) : std::string("-")));
}

std::string QVCreateArmyCommanderCell::name() const {
    const auto c = commander();
    return c ? c->name() : std::string();
}

void QVCreateArmySelectCommanderCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVCreateArmySelectCommanderCell>(),
                    {commanderImageView, nameLabel, levelLabel, damageLabel, healthLabel, leadershipLabel, trait1Label, trait2Label, trait3Label,
                     travelTimeLabel, arrivalTimeLabel, boostLabel, progressBar});
}

std::string QVCreateArmySelectCommanderCell::name() const { return commander ? commander->name() : std::string(); }

float QVCreateArmySelectCommanderCell::energyFraction(double energy, double maxEnergy) {
    // Written as a negated comparison so that a NaN maximum is rejected along with zero and
    // negative ones. Past this check, 30 of 120 gives 0.25 and 150 of 120 is held at 1.
    if (!(maxEnergy > 0) || !std::isfinite(maxEnergy) || !std::isfinite(energy)) return 0;
    return static_cast<float>(std::clamp(energy / maxEnergy, 0.0, 1.0));
}

void QVCreateArmySelectCommanderCell::populateTraitText(XKLabel* label, std::size_t traitIndex,
                                                        const std::vector<std::shared_ptr<QVCommanderTrait>>& traits) {
    if (!label) return;
    // A commander may have fewer traits than there are labels. Blanking the spare ones also
    // removes text left by the commander this cell showed before.
    label->setTitle(traitIndex < traits.size() && traits[traitIndex] ? traits[traitIndex]->descriptionString : std::string());
}

void QVCreateArmySelectCommanderCell::setCommander(const std::shared_ptr<QVCommander>& c, const std::shared_ptr<platform::Object>& dialog) {
    commander = c;
    delegateDialog = dialog;
    setEnabled(true);
    if (!c) return;
    if (commanderImageView) commanderImageView->setImagePath(c->imagePath());
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(c->name()));
    setParameters(levelLabel, {Value(c->currentLevel()), Value(c->maxLevel())});
    setParameters(damageLabel, {Value(c->damage())});
    setParameters(healthLabel, {Value(c->health())});
    setParameters(leadershipLabel, {Value(c->leadership())});
    const auto traits = c->traits();
    populateTraitText(trait1Label.get(), 0, traits);
    populateTraitText(trait2Label.get(), 1, traits);
    populateTraitText(trait3Label.get(), 2, traits);
    // The dialog comes as a plain object and may not offer the calculations. The cell then shows
    // the text for kNoArrival as travel time and leaves the boost label blank.
    const auto d = std::dynamic_pointer_cast<QVCreateArmySelectCommanderCellDelegate>(dialog);
    setParameters(travelTimeLabel, {Value(QVUtilsCommon::formattedStringFromSeconds(d ? d->travelTimeWithCommander(c) : QVCreateArmyMenu::kNoArrival))});
    const auto boosts = d ? d->commanderBoostsWithCommander(c) : std::nullopt;
    if (boostLabel) {
        if (boosts) boostLabel->setTitleParameters({Value((*boosts)[0]), Value((*boosts)[1])});
        else boostLabel->setTitle(std::string());
    }
    if (progressBar) progressBar->setPercent(energyFraction(c->energy(), c->maxEnergy()));
}

// --- commander menu --------------------------------------------------------------------------------

std::shared_ptr<QVCreateArmyCommanderMenu> QVCreateArmyCommanderMenu::initWithCommanderContainer(const std::shared_ptr<QVTownCommon>& container) {
    auto m = create();
    m->commanderContainer = container;
    if (container) container->addCommanderContainerDelegate(m);
    return m;
}

QVCreateArmyCommanderMenu::~QVCreateArmyCommanderMenu() {
    if (collectionView) {
        // The collection view can outlive this menu if someone else still holds it, so both links
        // back are cut before the menu is gone.
        collectionView->setDelegate(nullptr);
        collectionView->setDataSource(nullptr);
    }
}

std::shared_ptr<QVCreateArmyCommanderMenu> QVCreateArmyCommanderMenu::debugCloneDialog() const {
    auto m = initWithCommanderContainer(commanderContainer.lock());
    m->commanderChangedDelegate = commanderChangedDelegate;
    return m;
}

void QVCreateArmyCommanderMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVCreateArmyCommanderMenu>();
    // Buttons that already have a target keep it; the others are pointed at this menu so that
    // their actions reach it.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptControls(*view(), self, {collectionView});
    if (collectionView) {
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    loadCommanders();
}

void QVCreateArmyCommanderMenu::loadCommanders() {
    // The town is not owned by this list. If it has gone away the list simply becomes empty.
    const auto container = commanderContainer.lock();
    sortedCommanders_ = container ? container->commanders() : std::vector<std::shared_ptr<QVCommander>>{};
    // Nulls go before the sort, and selectCommanderAtIndex relies on this: it uses the entry it
    // finds without testing it.
    std::erase(sortedCommanders_, nullptr);
    // commanderCompare returns a negative number when the first belongs earlier. The stable sort
    // keeps equal commanders in the town's order, so rows do not swap on a reload.
    std::stable_sort(sortedCommanders_.begin(), sortedCommanders_.end(),
                     [](const auto& a, const auto& b) { return QVCommander::commanderCompare(a, b) < 0; });
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVCreateArmyCommanderMenu::cellForItem(platform::ui::CollectionView&,
                                                                                         platform::ui::IndexPath path) {
    if (!collectionView || path.item < 0 || path.item >= static_cast<int>(sortedCommanders_.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVCreateArmySelectCommanderCell::staticClassInfo(), path);
    // The army menu is passed along as the dialog, so each row can show the travel time and
    // bonuses of the present composition under that commander.
    if (auto c = std::dynamic_pointer_cast<QVCreateArmySelectCommanderCell>(cell))
        c->setCommander(sortedCommanders_[static_cast<std::size_t>(path.item)], commanderChangedDelegate.lock());
    return cell;
}

void QVCreateArmyCommanderMenu::selectCommanderAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(sortedCommanders_.size())) return;
    const auto commander = sortedCommanders_[static_cast<std::size_t>(index)];
    // A commander at 0 energy or below cannot be chosen. The energy items are offered instead, and
    // the delegate is not called.
    if (commander->energy() <= 0) {
        // The list stays open under the energy items.
        QVMapMenuRequest r;
        // The menu is requested by class and initializer name, so the values must match that
        // initializer's arguments in number and order.
        r.menuClass = "QVBoostItemMenu";
        r.initializer = "initWithMenuType:commander:";
        r.values = {Value(1), Value(commander), Value(kit::translateString("OUT OF ENERGY"))};
        QVMapMenuOpener::open(r);
        return;
    }
    // Keeps this list alive through the delegate call and the hide that follows, whatever the
    // delegate releases meanwhile.
    const auto self = sharedAs<QVCreateArmyCommanderMenu>();
    if (const auto d = std::dynamic_pointer_cast<QVCreateArmyCommanderChangedDelegate>(commanderChangedDelegate.lock()))
        d->commanderChanged(commander);
    hide();
}

void QVCreateArmyCommanderMenu::didTapBuyMoreButton() {
    QVMapMenuRequest r;
    r.menuClass = "QVItemStoreMenu";
    r.initializer = "initWithInitialCategory:";
    r.values = {Value(QVItemStaticObject::stringFromCategory(1))};
    QVMapMenuOpener::open(r);
}

// --- the menu --------------------------------------------------------------------------------------

QVCreateArmyMenu::QVCreateArmyMenu() { QVKeyboardObserver::sharedInstance()->addDelegate(this); }
QVCreateArmyMenu::~QVCreateArmyMenu() {
    // The keyboard observer was given a bare pointer in the constructor, so it must be removed
    // here or a later notification would reach a destroyed menu.
    QVKeyboardObserver::sharedInstance()->removeDelegate(this);
    if (collectionView) {
        collectionView->setDelegate(nullptr);
        collectionView->setDataSource(nullptr);
    }
}

std::shared_ptr<QVCreateArmyMenu> QVCreateArmyMenu::create() { return std::make_shared<QVCreateArmyMenu>(); }

std::shared_ptr<QVCreateArmyMenu> QVCreateArmyMenu::initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                             const std::shared_ptr<QVTownCommon>& sourceTown,
                                                                             const std::shared_ptr<QVArmyTemplate>& armyTemplate) {
    auto m = create();
    m->attackParameters_ = attackParameters;
    m->sourceTown_ = sourceTown;
    m->armyTemplate_ = armyTemplate;
    if (armyTemplate) m->templateIndex = armyTemplate->index;
    // Needs sourceTown_ to be set already, since maxDeployedArmySize reads it; with the
    // assignments after this line the cap would be 0 and no unit would be listed.
    const std::int32_t cap = m->maxDeployedArmySize();
    m->cellsData_ = QVCreateArmyUnitCellData::sortUnitCellData(
        unitListFor(sourceTown ? sourceTown->availableUnits() : std::vector<std::shared_ptr<QVUnit>>{}, armyTemplate, cap));
    return m;
}

std::shared_ptr<QVCreateArmyMenu> QVCreateArmyMenu::debugCloneDialog() const {
    // Rebuilds from the original inputs, so amounts edited since and the chosen commander are not
    // carried over.
    return initWithAttackParameters(attackParameters_, sourceTown_, armyTemplate_);
}

void QVCreateArmyMenu::show() {
    // The town selection and the preset list give way to the composition.
    QVMapMenuOpener::dismissContextDialogs();
    XKDialog::show();
}

std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> QVCreateArmyMenu::unitListFor(const std::vector<std::shared_ptr<QVUnit>>& reserves,
                                                                                     const std::shared_ptr<QVArmyTemplate>& armyTemplate,
                                                                                     std::int32_t cap) {
    // Preset units come first, then the remaining reserves. Take a preset of 300 of unit 7 and
    // reserves of 200 of unit 7 and 50 of unit 9, under a cap of 1000. Unit 7 starts at 200 with
    // template 300 and maximum 200; unit 9 starts at 0 with maximum 50.
    std::vector<std::int32_t> order;
    std::map<std::int32_t, std::int32_t> table, preset;
    // The first mention of a unit fixes its place and the last one its amount. That is how a
    // preset unit noted with 0 receives the town's real stock without being listed twice.
    const auto note = [&](std::int32_t id, std::int32_t amount) {
        if (!table.count(id)) order.push_back(id);
        table[id] = amount;
    };
    if (armyTemplate)
        for (const auto& u : armyTemplate->units) {
            if (!u) continue;
            preset[u->unitId] = u->amount;
            note(u->unitId, 0);
        }
    for (const auto& u : reserves)
        if (u) note(u->unitId, u->amount);
    std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> out;
    for (const std::int32_t id : order) {
        // Tested with count before reading, so a unit outside the preset gets 0 without adding an
        // entry to the map.
        const std::int32_t templateAmount = preset.count(id) ? preset[id] : 0;
        const std::int32_t reservesAmount = table[id];
        const std::int32_t maximum = std::min(reservesAmount, cap);
        // A unit the preset names and the town lacks is left out.
        if (maximum <= 0) continue;
        // The starting amount is limited by the reserves and not by the cap, so a large preset can
        // begin past it; the next edit of an amount then has to give units back.
        out.push_back(QVCreateArmyUnitCellData::initWithUnitId(id, std::min(reservesAmount, templateAmount), templateAmount, maximum,
                                                               reservesAmount));
    }
    return out;
}

std::int32_t QVCreateArmyMenu::armyCap(std::int32_t maxDeployedArmySize, float multiplier) {
    // The fraction is dropped, never rounded up: 1001 with a factor of 1.5 gives 1501. A product
    // beyond 32 bits stops at the largest value.
    return saturateToInt32(static_cast<double>(static_cast<float>(maxDeployedArmySize) * multiplier));
}

std::int32_t QVCreateArmyMenu::maxDeployedArmySize() const {
    const auto player = QVPlayerCommon::localPlayerCommon();
    // Without a town the cap is 0; without a local player the town's own limit applies unchanged.
    return armyCap(sourceTown_ ? sourceTown_->maxDeployedArmySize() : 0, player ? player->buffedMaxArmySizeMultiplier() : 1.0f);
}

std::int32_t QVCreateArmyMenu::totalUnits(const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cells) {
    // Added up in 64 bits, because several large amounts together can pass the 32-bit limit that
    // each of them respects.
    std::int64_t total = 0;
    for (const auto& c : cells)
        if (c) total += c->currentAmount();
    return saturateToInt32(total);
}

std::int32_t QVCreateArmyMenu::travelTimeFor(const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cells,
                                             const std::vector<std::shared_ptr<QVCommanderTrait>>& traits, float buffs, float distance) {
    // The army moves at the pace of its slowest unit that has an amount and a speed above 0. With
    // speeds 10 and 4, no traits, a buff factor of 2 and distance 100, the rate is 8 and the 12.5
    // seconds become 12.
    std::int64_t total = 0;
    float speed = FLT_MAX;
    // Needed because speed starts at the largest float: if no unit sets it, the quotient would be
    // close to 0 and a motionless army would seem to arrive at once.
    bool moves = false;
    for (const auto& c : cells) {
        if (!c) continue;
        total += c->currentAmount();
        const float s = c->travelMoveSpeed();
        if (c->currentAmount() > 0 && s > 0 && s < speed) {
            speed = s;
            moves = true;
        }
    }
    // No unit, or none that moves at all: the army never arrives.
    if (total < 1 || !moves) return kNoArrival;
    for (const auto& t : traits)
        if (t && t->boostType == "speed") speed *= 1 + t->percentBoost / 100;
    const float rate = speed * buffs;
    // Rejects zero, negative, NaN and infinite rates together, so the division below has a usable
    // divisor.
    if (!(rate > 0) || !std::isfinite(rate)) return kNoArrival;
    const double seconds = std::trunc(static_cast<double>(distance)) / static_cast<double>(rate);
    // Anything as long as kNoArrival or longer is reported as that value, so callers need to know
    // just one figure for never arriving.
    return seconds >= static_cast<double>(kNoArrival) ? kNoArrival : saturateToInt32(seconds);
}

std::optional<std::array<std::int32_t, 2>> QVCreateArmyMenu::commanderBoostsFor(
    const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cells, const CommanderStats& commander, double scalar,
    std::int32_t unitTypesAmount) {
    std::int64_t total = 0;
    for (const auto& c : cells)
        if (c) total += c->currentAmount();
    // Leaves early with no result, which also keeps the divisions by total below from dividing by
    // zero.
    if (total < 1) return std::nullopt;
    double baseDamage = commander.damage * scalar, baseHealth = commander.health * scalar;
    if (commander.leadership < static_cast<double>(total)) {
        // A commander who leads fewer units than are sent gives proportionally less: with
        // leadership 500 and 1000 units, both base bonuses are halved. With enough leadership they
        // stay whole, never more.
        const double share = commander.leadership / static_cast<double>(total);
        baseDamage *= share;
        baseHealth *= share;
    }
    double damageFactor = 1, healthFactor = 1;
    for (const auto& t : commander.traits) {
        if (!t) continue;
        const double percent = t->percentBoost / 100.0;
        // The "from" kinds count by how much of the army is of the trait's unit type: 300 of 1000
        // units and 20 percent give a factor of 1.06. The "to" kinds spread the percentage over
        // the unit types instead, so 20 percent over 4 types gives 1.05. Factors of several traits
        // multiply, and other kinds change nothing here.
        if (t->boostType == "from" || t->boostType == "healthfrom") {
            std::int64_t count = 0;
            for (const auto& c : cells)
                if (c && c->currentAmount() > 0 && c->unitTypeId() == t->unitTypeId) count += c->currentAmount();
            const double factor = 1 + (static_cast<double>(count) / static_cast<double>(total)) * percent;
            (t->boostType == "from" ? damageFactor : healthFactor) *= factor;
        } else if (t->boostType == "to" || t->boostType == "healthto") {
            // Without unit types there is nothing to share the boost among.
            const double factor = unitTypesAmount > 0 ? 1 + percent / unitTypesAmount : 1;
            (t->boostType == "to" ? damageFactor : healthFactor) *= factor;
        }
    }
    // The base is turned into a factor, multiplied, and turned back into a percentage. A base of
    // 0.10 with a trait factor of 1.06 gives 1.166, so 16.6 percent, shown as 17 because of the
    // rounding up.
    return std::array<std::int32_t, 2>{saturateToInt32(std::ceil(((baseDamage + 1) * damageFactor - 1) * 100)),
                                        saturateToInt32(std::ceil(((baseHealth + 1) * healthFactor - 1) * 100))};
}

// Works for any commander, chosen or not, which lets the list compare candidates. Null means an
// army without traits.
std::int32_t QVCreateArmyMenu::travelTimeWithCommander(const std::shared_ptr<QVCommander>& commander) const {
    const float buffs = attackParameters_ ? attackParameters_->moveSpeedBuffs() : 1.0f;
    float distance = 0;
    if (sourceTown_ && attackParameters_)
        distance = std::trunc(qv_hex_distance(sourceTown_->hexX(), sourceTown_->hexY(), attackParameters_->targetHexX(),
                                              attackParameters_->targetHexY()));
    return travelTimeFor(cellsData_, commander ? commander->traits() : std::vector<std::shared_ptr<QVCommanderTrait>>{}, buffs, distance);
}

std::optional<std::array<std::int32_t, 2>> QVCreateArmyMenu::commanderBoostsWithCommander(const std::shared_ptr<QVCommander>& commander) const {
    if (!commander) return std::nullopt;
    CommanderStats stats{static_cast<double>(commander->damage()), static_cast<double>(commander->health()),
                         static_cast<double>(commander->leadership()), commander->traits()};
    // Without loaded game properties the scalar is 0: the commander's own damage and health then
    // add nothing, but the traits still count.
    const auto props = QVSharedGameProperties::current();
    return commanderBoostsFor(cellsData_, stats, props ? props->commanderDamageHealthScalar : 0, QVUnitStaticObject::unitTypesAmount());
}

void QVCreateArmyMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVCreateArmyMenu>();
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    qvAdoptControls(*view(), self, {wrapperView, numUnitsLabel, travelTimeLabel, collectionView, sendButton});
    if (collectionView) {
        collectionView->layout()->scrollDirection = platform::ui::ScrollDirection::Vertical;
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
    // Also gives numberOfUnits its first value. Without it, the room under the cap would be worked
    // out as if the preset's units were not there.
    refresh();
}

void QVCreateArmyMenu::refresh() {
    const auto commander = selectedCommander();
    // Size and travel time are computed together from the same data, so the two labels cannot
    // describe different compositions.
    updateNumberOfUnits(totalUnits(cellsData_), travelTimeWithCommander(commander));
    updateCommanderBonus();
}

void QVCreateArmyMenu::updateNumberOfUnits(std::int32_t units, std::int32_t time) {
    numberOfUnits = units;
    travelTime = time;
    setParameters(numUnitsLabel, {Value(numberOfUnits), Value(maxDeployedArmySize())});
    setParameters(travelTimeLabel, {Value(QVUtilsCommon::formattedStringFromSeconds(travelTime))});
}

void QVCreateArmyMenu::updateCommanderBonus() {
    const auto commander = selectedCommander();
    if (!commander) return;
    // Writes into the existing cell instead of reloading the collection, since a reload in the
    // middle of an edit would disturb the field being typed in. If the cell is gone there is
    // nothing to update.
    if (const auto cell = commanderCell_.lock()) cell->setCommanderBonusWithBoosts(commanderBoostsWithCommander(commander));
}

void QVCreateArmyMenu::didTapSendButton() {
    const auto self = sharedAs<QVCreateArmyMenu>();  // a reply may close the menu
    platform::Array units;
    for (const auto& c : cellsData_)
        if (c && c->canSend()) units.push_back(Value(platform::Dictionary{{"unit_id", Value(c->unitId())}, {"amount", Value(c->amountToSend())}}));
    // The menu passes itself along to receive the reply and stays open here.
    if (attackParameters_)
        attackParameters_->sendArmies(units, std::dynamic_pointer_cast<QVTown>(sourceTown_), selectedCommander(),
                                      std::static_pointer_cast<QVSendArmiesDelegate>(self));
    // Only a preset the menu was opened with is written back: a composition made without one has
    // no slot of its own and would replace the player's first preset.
    if (saveTemplate && armyTemplate_) {
        // saveTemplate is turned on by unitAmountDidChange, so sending a preset whose amounts were
        // never touched does not rewrite it.
        std::vector<std::shared_ptr<QVUnit>> entries;
        for (const auto& c : cellsData_)
            if (c && c->shouldSaveToTemplate()) entries.push_back(QVUnit::initWithUnitId(c->unitId(), c->amountToSaveToTemplate()));
        // Slots count from 0 and names from 1, so index 0 is saved as number 1. The index is
        // widened before the addition, so that it cannot overflow.
        const std::string name = XKLocalizedDynamicString("Army Template #%1$d", {Value(static_cast<std::int64_t>(templateIndex) + 1)});
        QVArmyTemplates::saveArmyAsTemplate(entries, name, templateIndex);
    }
}

void QVCreateArmyMenu::didTapCloseButton() {
    platform::logInfo("Close!");
    hide();
}

void QVCreateArmyMenu::hideAndDeselect() {
    hide();
    // Goes further than the close button, which leaves the map's selection as it is. The game
    // object may be absent, and then hiding is all that happens.
    if (const auto game = QVGameCommon::sharedInstance()) {
        game->deselectTile();
        game->hideTownPreview();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVCreateArmyMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    const auto self = sharedAs<QVCreateArmyMenu>();
    // Item 0 is the commander's place, filled by one of two cell classes depending on whether a
    // commander is chosen.
    if (path.item == 0) {
        if (const auto commander = selectedCommander()) {
            auto cell = std::dynamic_pointer_cast<QVCreateArmyCommanderCell>(
                collectionView->dequeueReusableCellWithClass(QVCreateArmyCommanderCell::staticClassInfo(), path));
            if (!cell) return nullptr;
            cell->commanderChangedDelegate = self;
            cell->setCommander(commander);
            cell->setCommanderBonusWithBoosts(commanderBoostsWithCommander(commander));
            // Remembered so that updateCommanderBonus can refresh the bonuses later without a
            // reload.
            commanderCell_ = cell;
            return cell;
        }
        auto cell = std::dynamic_pointer_cast<QVCreateArmyAddCommanderCell>(
            collectionView->dequeueReusableCellWithClass(QVCreateArmyAddCommanderCell::staticClassInfo(), path));
        if (!cell) return nullptr;
        cell->commanderChangedDelegate = self;
        cell->setCommanderContainer(sourceTown_);
        cell->setOptional(attackParameters_ && attackParameters_->commanerIsOptional());
        return cell;
    }
    // Units start at item 1, so item 1 is cellsData_[0]. A negative item would wrap to a huge
    // index here, which is why the next line also tests the sign.
    const auto index = static_cast<std::size_t>(path.item - 1);
    if (path.item < 0 || index >= cellsData_.size())
        return collectionView->dequeueReusableCellWithClass(QVCollectionViewCell::staticClassInfo(), path);
    auto cell = std::dynamic_pointer_cast<QVCreateArmyUnitCell>(
        collectionView->dequeueReusableCellWithClass(QVCreateArmyUnitCell::staticClassInfo(), path));
    if (!cell) return nullptr;
    cell->setDelegate(std::static_pointer_cast<QVCreateArmyUnitCellProtocol>(self));
    cell->setKeyboardToolbarEnabled(keyboardToolbarEnabled);
    // The cell receives the menu's own data object, not a copy, so its edits are in cellsData_ as
    // soon as they are made.
    cell->setCellData(cellsData_[index]);
    return cell;
}

void QVCreateArmyMenu::selectItemAtIndex(int item) {
    // Ends a running edit first, so a typed amount is applied before the tap has its effect.
    findAndResignFirstResponder();
    // With a commander chosen, the tap opens the list to exchange him. Without one, the cell's own
    // button does that, so this falls through.
    if (item == 0 && selectedCommander()) {
        auto menu = QVCreateArmyCommanderMenu::initWithCommanderContainer(sourceTown_);
        menu->commanderChangedDelegate = sharedAs<QVCreateArmyMenu>();
        menu->show();
        return;
    }
    scrollAtIndexPath_.reset();
}

void QVCreateArmyMenu::commanderChanged(const std::shared_ptr<QVCommander>& commander) {
    selectedCommander_ = commander;
    // The reload swaps the add-commander cell for the commander's own. refresh has to follow
    // because speed traits alter the travel time.
    if (collectionView) collectionView->reloadData();
    refresh();
}

void QVCreateArmyMenu::unitAmountBeginEdit(QVCreateArmyUnitCell& cell) {
    if (collectionView) scrollAtIndexPath_ = collectionView->indexPathForCell(cell);
}

// With a cap of 1000, 940 units leave 60 and 1200 units give -200. The cell takes the smaller of
// this and its wish, so the cap covers the army as a whole.
std::int32_t QVCreateArmyMenu::unitAmountWillChange(QVCreateArmyUnitCell&, std::int32_t) {
    // The room left under the cap, whatever was asked: negative when the army is already past it.
    return saturateToInt32(static_cast<std::int64_t>(maxDeployedArmySize()) - numberOfUnits);
}

void QVCreateArmyMenu::unitAmountDidChange(QVCreateArmyUnitCell&, std::int32_t) {
    saveTemplate = true;
    refresh();
}

void QVCreateArmyMenu::keyboardWillGoUp(const platform::Notification&) {
    if (!collectionView) return;
    // Marks that originalEdgeInsets_ holds a real value; keyboardWillGoDown restores nothing
    // without it.
    didMove_ = true;
    originalEdgeInsets_ = collectionView->contentInset();
    collectionView->setContentInset(edgeInsetsWithKeyboard);
}

void QVCreateArmyMenu::keyboardDidGoUp(const platform::Notification&) {
    // Waits until the keyboard is up, when the enlarged inset is already in place and the edited
    // cell can be scrolled clear of it.
    if (collectionView && scrollAtIndexPath_)
        collectionView->scrollToItemAtIndexPath(*scrollAtIndexPath_, platform::ui::ScrollPosition::None, false);
}

void QVCreateArmyMenu::keyboardWillGoDown(const platform::Notification&) {
    if (didMove_ && collectionView) collectionView->setContentInset(originalEdgeInsets_);
}

// Forgets the cell, so that the next keyboard does not scroll to a row from an earlier edit.
void QVCreateArmyMenu::keyboardDidGoDown(const platform::Notification&) { scrollAtIndexPath_.reset(); }

void QVCreateArmyMenu::findAndResignFirstResponder() {
    // Without a loaded view there can be no active field, and view() is left untouched.
    if (!isViewLoaded()) return;
    qvResignFirstResponderWithin(*view());
}

void qvRegisterCreateArmyMenuClasses() {
    static std::once_flag once;
    // Repeated calls, even from several threads, register the classes a single time, so any
    // start-up path may call this without checking first.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVCreateArmyUnitCellData::staticClassInfo(), &QVCreateArmyUnitCell::staticClassInfo(),
              &QVCreateArmyAddCommanderCell::staticClassInfo(), &QVCreateArmyCommanderCell::staticClassInfo(),
              &QVCreateArmySelectCommanderCell::staticClassInfo(), &QVCreateArmyCommanderMenu::staticClassInfo(),
              &QVCreateArmyMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
