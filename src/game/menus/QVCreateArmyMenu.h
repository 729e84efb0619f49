/*
 * Turns per-unit amounts into an army, with edits leading to a new size, travel time and commander
 * bonus. The menu owns one data object per unit type, while the cells refer to that data and to
 * their delegate through weak pointers. An edit goes from the slider or number field to its cell,
 * which asks the delegate how much of the change it allows and then reports the resulting amount.
 * The commander picker gets previews of time and bonus from the menu and hands the choice over
 * through commanderChanged. The static functions at the end carry the arithmetic and read no menu
 * state.
 */
#pragma once
// The last step of every army order: the player composes the army from the source town's
// reserves (a slider and a number field per unit type), may pick a commander, sees the army's size
// against the town's cap, its travel time and the commander's bonus, and sends it through the
// order's attack parameters. Opened for a preset, a changed composition is saved back into it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/mapview/QVMapOrders.h"
#include "game/model/QVTown.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVKeyboardObserver.h"
#include "game/ui/QVTextField.h"
#include "kit/config/XKPropertyWrappers.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"
#include "platform/ui/TextField.h"

// This header only names these types through pointers, so declarations are enough. Code that looks
// inside one of them has to include its own header.
class QVArmyTemplate;
class QVButton;
class QVCommander;
class QVCommanderTrait;
class QVProgressBar;
class QVSlider;
class QVUnitStaticObject;
class XKAsyncImageView;
class XKDynamicLabel;
class XKLabel;
class XKMarkedupLabel;
class XKWrapperView;

// One unit type's amounts in the composition.
class QVCreateArmyUnitCellData : public platform::Object {
    PLATFORM_CLASS(QVCreateArmyUnitCellData)
public:
    // The unit's row is looked up by id.
    static std::shared_ptr<QVCreateArmyUnitCellData> initWithUnitId(std::int32_t unitId, std::int32_t currentAmount,
                                                                    std::int32_t templateAmount, std::int32_t maximumAmount,
                                                                    std::int32_t reservesAmount);

    std::int32_t unitId() const { return unitId_; }
    std::int32_t currentAmount() const { return currentAmount_; }
    // Any call counts as an edit, even with the amount already stored: valueChanged becomes true
    // and this class never sets it back. From then on amountToSend and amountToSaveToTemplate both
    // take currentAmount_. There is no range check, so the caller has to keep the amount between 0
    // and maximumAmount().
    void setCurrentAmount(std::int32_t amount) {
        currentAmount_ = amount;
        valueChanged = true;
    }
    // There is no setter, so an edit leaves the preset's figure intact for the shortage test and
    // for saving.
    std::int32_t templateAmount() const { return templateAmount_; }
    std::int32_t maximumAmount() const { return maximumAmount_; }
    std::int32_t reservesAmount() const { return reservesAmount_; }
    std::shared_ptr<QVUnitStaticObject> unitStaticObject;
    bool valueChanged = false;

    std::string displayAmount() const;
    // Looks at what may be taken, not at what is chosen. With a maximum of 300, a current amount
    // of 0 and no preset amount, this is true while canSend() is false.
    bool hasUnits() const { return maximumAmount_ > 0; }
    // A template of 500 against a maximum of 300 is a shortage; 300 against 300 is not. The first
    // setCurrentAmount call ends the state whatever amount it passes, because the player's own
    // figure then replaces the preset's.
    bool templateRequirementsNotMet() const { return templateAmount_ > 0 && templateAmount_ > maximumAmount_ && !valueChanged; }
    // An unmet preset sends what there is: template 500 and maximum 300 give 300, whatever
    // currentAmount_ holds. Once the player sets 200, the result is 200. Code that needs the
    // army's real composition has to read this rather than currentAmount().
    std::int32_t amountToSend() const { return templateRequirementsNotMet() ? maximumAmount_ : currentAmount_; }
    bool canSend() const { return amountToSend() > 0; }
    // Tests the current amount rather than the one to be saved, so a line edited down to 0 answers
    // false.
    bool shouldSaveToTemplate() const { return currentAmount_ > 0; }
    // Keeps a passing shortage from shrinking the preset. With template 500 and maximum 300 left
    // untouched, 500 is saved although 300 are sent; after an edit to 200, 200 is saved.
    std::int32_t amountToSaveToTemplate() const { return valueChanged ? currentAmount_ : templateAmount_; }
    float travelMoveSpeed() const;
    std::int32_t displayOrder() const;
    std::int32_t unitTypeId() const;
    std::string imagePath() const;
    std::string displayName() const;
    std::string unitBaseCacheKey() const;

    // By display order, ascending; units of one display order keep the order they came in.
    static std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> sortUnitCellData(std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> data);

private:
    std::int32_t unitId_ = 0, currentAmount_ = 0, templateAmount_ = 0, maximumAmount_ = 0, reservesAmount_ = 0;
};

// Declared early because the delegate below takes the cell by reference, while the cell in turn
// holds that delegate.
class QVCreateArmyUnitCell;

// Receives the commander the player picked. The interface does not derive from platform::Object,
// yet the cells and the picker hold their delegate as one, so a receiver has to be both and is
// reached by a cast.
class QVCreateArmyCommanderChangedDelegate {
public:
    virtual ~QVCreateArmyCommanderChangedDelegate() = default;
    virtual void commanderChanged(const std::shared_ptr<QVCommander>& commander) = 0;
};

// Answers what the army would gain from a commander who is not chosen yet. The candidate is passed
// in and the methods are const, so asking does not select anyone.
class QVCreateArmySelectCommanderCellDelegate {
public:
    virtual ~QVCreateArmySelectCommanderCellDelegate() = default;
    virtual std::int32_t travelTimeWithCommander(const std::shared_ptr<QVCommander>& commander) const = 0;
    // Damage comes first, health second. An empty result means there is no bonus to show, which is
    // different from an array of two zeros.
    virtual std::optional<std::array<std::int32_t, 2>> commanderBoostsWithCommander(const std::shared_ptr<QVCommander>& commander) const = 0;
};

// The default bodies let a delegate override just the calls it needs. The delta is signed: raising
// an amount asks for a positive change and lowering it for a negative one.
class QVCreateArmyUnitCellProtocol {
public:
    virtual ~QVCreateArmyUnitCellProtocol() = default;
    virtual void unitAmountBeginEdit(QVCreateArmyUnitCell&) {}
    virtual void unitAmountDidChange(QVCreateArmyUnitCell&, std::int32_t /*amount*/) {}
    // The change allowed of the one asked for; without an answer, all of it.
    virtual std::int32_t unitAmountWillChange(QVCreateArmyUnitCell&, std::int32_t deltaAmount) { return deltaAmount; }
};

class QVCreateArmyUnitCell : public QVCollectionViewCell, public QVTextFieldDelegate {
    PLATFORM_CLASS(QVCreateArmyUnitCell)
public:
    static std::shared_ptr<QVCreateArmyUnitCell> create() { return makeConfigured<QVCreateArmyUnitCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // Null before setCellData and again once the menu drops or rebuilds its list, since the cell
    // does not keep the data alive. Keep the returned pointer while working with the data instead
    // of locking again for each access.
    std::shared_ptr<QVCreateArmyUnitCellData> cellData() const { return cellData_.lock(); }
    void setCellData(const std::shared_ptr<QVCreateArmyUnitCellData>& data);
    std::shared_ptr<QVCreateArmyUnitCellProtocol> delegate() const { return delegate_.lock(); }
    // Held weakly because the menu owns the collection view and, through it, the cells. A strong
    // pointer back would form a cycle and neither side would be freed.
    void setDelegate(const std::shared_ptr<QVCreateArmyUnitCellProtocol>& d) { delegate_ = d; }
    void refresh();
    // The number pad's "Done" bar (keyboardToolbarRect) on or off.
    void setKeyboardToolbarEnabled(bool on);
    // Ends the field's edit, as the bar's "Done" does.
    void doneNumberPad();

    void sliderValueChanged();
    // Applies the slider's value through the room-left rule.
    void changedNumberOfUnits();
    // Reads the field into the slider (0 .. its maximum), then applies it.
    void updateFromInputField();
    // "QVCreateArmyUnitCell_<base cache key>".
    std::string name() const override;

    // Asked before the text changes, so the replacement can still be refused here;
    // textFieldDidChange comes once the new text is in place.
    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textFieldDidEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;
    bool textFieldDidChange(platform::ui::TextField& field) override;

    // The number a field's digits make, held at the 32-bit edge.
    static std::int64_t numberValue(const std::string& text);

    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<XKLabel> unitTypeLabel, itemQuantityLabel;
    std::shared_ptr<QVTextField> unitAmountTextField;
    std::shared_ptr<QVSlider> unitAmountSlider;
    std::shared_ptr<XKDynamicLabel> unitNotEnoughLabel;
    CGRect keyboardToolbarRect{};
    bool keyboardToolbarEnabled = false;

private:
    std::weak_ptr<QVCreateArmyUnitCellData> cellData_;
    std::weak_ptr<QVCreateArmyUnitCellProtocol> delegate_;
};

class QVCreateArmyAddCommanderCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCreateArmyAddCommanderCell)
public:
    static std::shared_ptr<QVCreateArmyAddCommanderCell> create() { return makeConfigured<QVCreateArmyAddCommanderCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setOptional(bool optional);
    // The cell shares ownership of the town and keeps it alive until another is set or the cell
    // goes. The picker, by contrast, holds its container weakly.
    void setCommanderContainer(const std::shared_ptr<QVTownCommon>& container) { commanderContainer = container; }
    void didTapAddCommanderButton();

    std::shared_ptr<QVTownCommon> commanderContainer;
    std::weak_ptr<platform::Object> commanderChangedDelegate;
    std::shared_ptr<XKLabel> addCommanderLabel;
    std::shared_ptr<QVButton> addCommanderButton;
};

class QVCreateArmyCommanderCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCreateArmyCommanderCell)
public:
    static std::shared_ptr<QVCreateArmyCommanderCell> create() { return makeConfigured<QVCreateArmyCommanderCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // Null when no commander is set and also when the commander has since been destroyed, so
    // callers need the check even after setCommander.
    std::shared_ptr<QVCommander> commander() const { return commander_.lock(); }
    void setCommander(const std::shared_ptr<QVCommander>& commander);
    // "+%d%%" of each, "-" in both for none.
    void setCommanderBonusWithBoosts(const std::optional<std::array<std::int32_t, 2>>& boosts);
    std::string name() const override;

    std::weak_ptr<platform::Object> commanderChangedDelegate;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> commanderNameLabel;
    std::shared_ptr<XKDynamicLabel> commanderDescriptionLabel;
    std::shared_ptr<XKMarkedupLabel> commanderDamageBonusLabel, commanderHealthBonusLabel;

private:
    std::weak_ptr<QVCommander> commander_;
};

class QVCreateArmySelectCommanderCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVCreateArmySelectCommanderCell)
public:
    static std::shared_ptr<QVCreateArmySelectCommanderCell> create() { return makeConfigured<QVCreateArmySelectCommanderCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setCommander(const std::shared_ptr<QVCommander>& commander, const std::shared_ptr<platform::Object>& delegateDialog);
    // The list's length is not tied to the three trait labels, so traitIndex can lie past its end
    // and must be compared with the size before use.
    static void populateTraitText(XKLabel* label, std::size_t traitIndex, const std::vector<std::shared_ptr<QVCommanderTrait>>& traits);
    // The bar's fill: energy over its maximum, none when the maximum is not above 0.
    static float energyFraction(double energy, double maxEnergy);
    std::string name() const override;

    // A strong pointer, unlike the weak one in QVCreateArmyCommanderCell: a reused line keeps its
    // last commander alive until the next one is set.
    std::shared_ptr<QVCommander> commander;
    std::weak_ptr<platform::Object> delegateDialog;
    std::shared_ptr<XKAsyncImageView> commanderImageView;
    std::shared_ptr<XKLabel> nameLabel, trait1Label, trait2Label, trait3Label, arrivalTimeLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, damageLabel, healthLabel, leadershipLabel, travelTimeLabel, boostLabel;
    std::shared_ptr<QVProgressBar> progressBar;
};

// Offers the container's commanders as a list. Item n on screen is entry n of sortedCommanders_,
// and the count, the cells and the selection all rely on that. After the vector changes, the view
// has to be reloaded before the next tap, or the tap would pick a different commander from the one
// shown.
class QVCreateArmyCommanderMenu : public XKDialog,
                                  public XKCollectionViewDataSource,
                                  public XKCollectionViewDelegate,
                                  public QVCommanderContainerDelegate {
    PLATFORM_CLASS(QVCreateArmyCommanderMenu)
public:
    static std::shared_ptr<QVCreateArmyCommanderMenu> create() { return platform::makeObject<QVCreateArmyCommanderMenu>(); }
    static std::shared_ptr<QVCreateArmyCommanderMenu> initWithCommanderContainer(const std::shared_ptr<QVTownCommon>& container);
    ~QVCreateArmyCommanderMenu() override;
    std::shared_ptr<QVCreateArmyCommanderMenu> debugCloneDialog() const;

    void loadCommanders();
    // The list is loaded anew rather than patched, so an index or item path taken before this call
    // may mean another commander afterwards.
    void commandersChanged() override { loadCommanders(); }
    void didTapBuyMoreButton();
    // Expects an index into the current sorted order, from 0 to the size less one; the tapped
    // item's number arrives here unchanged.
    void selectCommanderAtIndex(int index);
    // The reference shows whatever the latest load produced. Copy the vector to hold on to one
    // state of it.
    const std::vector<std::shared_ptr<QVCommander>>& sortedCommanders() const { return sortedCommanders_; }

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(sortedCommanders_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override { selectCommanderAtIndex(path.item); }

    // The picker does not keep the town alive, so lock this and test for null before use.
    std::weak_ptr<QVTownCommon> commanderContainer;
    std::weak_ptr<platform::Object> commanderChangedDelegate;
    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVCommander>> sortedCommanders_;
};

class QVCreateArmyMenu : public XKDialog,
                         public XKCollectionViewDataSource,
                         public XKCollectionViewDelegate,
                         public QVCreateArmyCommanderChangedDelegate,
                         public QVCreateArmySelectCommanderCellDelegate,
                         public QVCreateArmyUnitCellProtocol,
                         public QVKeyboardObserverProtocol,
                         public QVSendArmiesDelegate {
    PLATFORM_CLASS(QVCreateArmyMenu)
public:
    // The largest 32-bit value, so no real time compares as later. Test for it before doing
    // arithmetic: adding even 1 second overflows a signed 32-bit integer.
    static constexpr std::int32_t kNoArrival = 2147483647;

    static std::shared_ptr<QVCreateArmyMenu> create();
    static std::shared_ptr<QVCreateArmyMenu> initWithAttackParameters(const std::shared_ptr<QVAttackParameters>& attackParameters,
                                                                      const std::shared_ptr<QVTownCommon>& sourceTown,
                                                                      const std::shared_ptr<QVArmyTemplate>& armyTemplate);
    QVCreateArmyMenu();
    ~QVCreateArmyMenu() override;
    std::shared_ptr<QVCreateArmyMenu> debugCloneDialog() const;
    // Takes the place of the order's other menus on screen.
    void show() override;

    // This and the next three accessors return references into the menu, valid only while it
    // lives. Copy the pointer if it has to outlast the menu.
    const std::shared_ptr<QVAttackParameters>& attackParameters() const { return attackParameters_; }
    const std::shared_ptr<QVTownCommon>& sourceTown() const { return sourceTown_; }
    const std::shared_ptr<QVArmyTemplate>& armyTemplate() const { return armyTemplate_; }
    const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cellsData() const { return cellsData_; }
    // Null both when no commander was chosen and when the chosen one no longer exists; callers
    // cannot tell the two apart.
    std::shared_ptr<QVCommander> selectedCommander() const { return selectedCommander_.lock(); }
    bool saveTemplate = false;
    std::int32_t templateIndex = 0;
    std::int32_t numberOfUnits = 0;
    // In seconds. It starts at 0 rather than at kNoArrival, so before the first calculation a 0
    // does not mean an instant arrival.
    std::int32_t travelTime = 0;

    void refresh();
    // Size and time are passed together because one changed amount can alter both: adding a single
    // slower unit lengthens the trip of the whole army.
    void updateNumberOfUnits(std::int32_t units, std::int32_t time);
    std::int32_t maxDeployedArmySize() const;
    void updateCommanderBonus();
    void didTapSendButton();
    void didTapCloseButton();
    void hideAndDeselect();
    // The player's choice of item 0 or a unit line.
    void selectItemAtIndex(int item);

    // Works out the time for the given candidate and leaves selectedCommander_ as it is, so the
    // picker can ask for several commanders in turn.
    std::int32_t travelTimeWithCommander(const std::shared_ptr<QVCommander>& commander) const override;
    std::optional<std::array<std::int32_t, 2>> commanderBoostsWithCommander(const std::shared_ptr<QVCommander>& commander) const override;
    // Commander traits feed into the travel time and commander stats into the bonus, so figures
    // computed for the previous choice no longer hold after this call.
    void commanderChanged(const std::shared_ptr<QVCommander>& commander) override;
    // The menu closes on the success answer, not on the tap, so a refused order leaves the
    // composition on screen for another try.
    void armiesSentSuccess() override { hideAndDeselect(); }
    // The command layer has shown the refusal; the menu stays as it is.
    void armiesSentError(const std::string&) override {}
    void unitAmountBeginEdit(QVCreateArmyUnitCell& cell) override;
    // Comes before the amount is stored, while unitAmountDidChange comes after. The result is a
    // change and not a new total: a cell at 50 that gets 20 back goes to 70.
    std::int32_t unitAmountWillChange(QVCreateArmyUnitCell& cell, std::int32_t deltaAmount) override;
    void unitAmountDidChange(QVCreateArmyUnitCell& cell, std::int32_t amount) override;
    void keyboardWillGoUp(const platform::Notification&) override;
    void keyboardDidGoUp(const platform::Notification&) override;
    void keyboardWillGoDown(const platform::Notification&) override;
    void keyboardDidGoDown(const platform::Notification&) override;
    // Dragging and touches call this without checking whether a field is being edited, so having
    // no active field is a normal case.
    void findAndResignFirstResponder();

    // One item more than there are unit types, because item 0 is the commander's. Unit lines are
    // shifted by one: with 6 unit types there are 7 items, and item 3 is cellsData_[2]. An empty
    // unit list still gives 1 item.
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(cellsData_.size()) + 1; }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    // Passes on the item number with the shift still in it, so selectItemAtIndex has to subtract 1
    // before it reads cellsData_.
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override { selectItemAtIndex(path.item); }
    void scrollViewWillBeginDragging(platform::ui::ScrollView&) override { findAndResignFirstResponder(); }
    bool touchesEnded(const std::vector<platform::Touch>&, const platform::TouchEvent&) override {
        findAndResignFirstResponder();
        return true;
    }

    // The rules, over plain inputs.
    // The cap: size x multiplier in float, truncated, held within 32 bits.
    static std::int32_t armyCap(std::int32_t maxDeployedArmySize, float multiplier);
    // The sum of the chosen amounts, held within 32 bits.
    static std::int32_t totalUnits(const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cells);
    // Seconds to cover `distance` (whole hexes) at the slowest chosen unit's speed, raised by the
    // commander's speed traits and the buffs; kNoArrival for no units or no speed.
    static std::int32_t travelTimeFor(const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cells,
                                      const std::vector<std::shared_ptr<QVCommanderTrait>>& traits, float buffs, float distance);
    // Plain figures copied out of a commander, so commanderBoostsFor can be run without a
    // QVCommander. Left at its defaults it describes zero stats and no traits.
    struct CommanderStats {
        double damage = 0, health = 0, leadership = 0;
        std::vector<std::shared_ptr<QVCommanderTrait>> traits;
    };
    // [damage %, health %], none without units.
    static std::optional<std::array<std::int32_t, 2>> commanderBoostsFor(const std::vector<std::shared_ptr<QVCreateArmyUnitCellData>>& cells,
                                                                          const CommanderStats& commander, double scalar, std::int32_t unitTypesAmount);
    // The unit list for a town's reserves and a preset (none: no preset), unsorted.
    static std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> unitListFor(const std::vector<std::shared_ptr<QVUnit>>& reserves,
                                                                              const std::shared_ptr<QVArmyTemplate>& armyTemplate,
                                                                              std::int32_t cap);

    // Keeps the parent alive as long as this menu. If the parent also held this menu by a shared
    // pointer, neither would be freed until one of the two was cleared.
    std::shared_ptr<QVCreateArmyMenu> parentDialog;
    std::shared_ptr<XKMarkedupLabel> numUnitsLabel, travelTimeLabel;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<QVButton> sendButton;
    std::shared_ptr<XKWrapperView> wrapperView;
    bool keyboardToolbarEnabled = false;
    UIEdgeInsets edgeInsetsWithKeyboard{};

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVAttackParameters> attackParameters_;
    std::shared_ptr<QVTownCommon> sourceTown_;
    std::shared_ptr<QVArmyTemplate> armyTemplate_;
    // The owning list behind the unit cells' weak pointers. Replacing it can turn cellData() null
    // in cells still on screen, so they need their new data before they are used again. Its order
    // is the order of the unit lines.
    std::vector<std::shared_ptr<QVCreateArmyUnitCellData>> cellsData_;
    // Weak, so a commander who disappears while the menu is open simply reads as none chosen.
    std::weak_ptr<QVCommander> selectedCommander_;
    // The collection view decides how long the cell lives, so this can be empty at any time and an
    // update through it has to allow for that.
    std::weak_ptr<QVCreateArmyCommanderCell> commanderCell_;
    bool didMove_ = false;
    // The insets that apply without the keyboard. They have to be recorded before
    // edgeInsetsWithKeyboard is applied, or the list would keep the extra space after the keyboard
    // is gone.
    UIEdgeInsets originalEdgeInsets_{};
    // Optional because section 0, item 0 is a real position in the list and could not serve as a
    // mark for having nowhere to scroll.
    std::optional<platform::ui::IndexPath> scrollAtIndexPath_;
};

// Registers the create-army family's classes.
void qvRegisterCreateArmyMenuClasses();
