#pragma once
// Training units in a factory: the list of every unit on offer (locked ones say what unlocks them
// and a tap leads there), the amount dialog (slider, digits-only field, total cost, time and the
// gold price of training at once) that sends the order, and the unit cell and details dialog the
// list is made of. The server judges what can be paid; the replies update the model.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVBuildingCommands.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVModalDialog.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVUnitAmountInput.h"
#include "kit/ui/XKCollectionView.h"

class QVBuilding;
class QVBuyButton;
class QVButton;
class QVEvent;
class QVInstantSpeedupCostStaticObject;
class QVResourceView;
class QVSlider;
class QVUnitStaticObject;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

struct QVTrainUnitsCellProtocol {
    virtual ~QVTrainUnitsCellProtocol() = default;
    virtual void trainUnit(const std::shared_ptr<QVUnitStaticObject>& unit) = 0;
};

struct QVTrainUnitsConfirmationMenuDelegate {
    virtual ~QVTrainUnitsConfirmationMenuDelegate() = default;
    virtual void confirmationMenuUserDidTrainUnits() = 0;
    virtual void confirmationMenuUserDidInstantTrainUnits() = 0;
};

// Arithmetic of the amount dialog, apart so that its edges can be checked alone.
namespace qvtraining {
// The slider's range and starting value for a maximum affordable `most` and the queue's cap. A
// cap of 0 or less (the property absent) counts as nothing affordable: the slider is disabled.
struct SliderRange {
    float minimum = 0, maximum = 1, value = 0;
    bool enabled = false;
};
SliderRange sliderRange(std::int32_t most, std::int32_t queueCap);
// A per-unit cost times the amount in single precision, nearest whole (halves away from zero),
// held at the 32-bit edge.
std::int32_t totalCost(float perUnit, std::int32_t amount);
// A training time truncated to whole seconds, 0 for none or not a number, held at the 64-bit edge.
std::int64_t wholeSeconds(double seconds);
// Whole minutes of those seconds, rounded up, in 64 bits.
std::int64_t minutesRoundedUp(std::int64_t seconds);
// The gold price of training those seconds at once: 0 without a price row.
std::int32_t instantPrice(std::int64_t seconds);
}  // namespace qvtraining

class QVGenericDetailUnitCell : public QVCollectionViewCell {
    PLATFORM_CLASS(QVGenericDetailUnitCell)
public:
    static std::shared_ptr<QVGenericDetailUnitCell> create() { return makeConfigured<QVGenericDetailUnitCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    const std::shared_ptr<QVUnitStaticObject>& unitStaticObject() const { return unit_; }
    void setUnitStaticObject(const std::shared_ptr<QVUnitStaticObject>& unit);
    virtual const std::shared_ptr<QVBuilding>& building() const { return building_; }
    virtual void setBuilding(const std::shared_ptr<QVBuilding>& building);

    virtual void updateView();
    void updateResourceLabels();
    void didTapUnitDetailButton();
    // The details dialog's train button: nothing here.
    virtual void detailMenuDidTapTrain() {}
    std::string name() const override;

    std::shared_ptr<XKImageView> backgroundImage, qtyImageView;
    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<XKLabel> unitTypeLabel, itemDescriptionLabel, qtyLabel;
    std::shared_ptr<QVResourceView> resourceView;
    std::shared_ptr<QVButton> unitDetailButton;

protected:
    std::shared_ptr<QVUnitStaticObject> unit_;
    std::shared_ptr<QVBuilding> building_;
};

class QVGenericDetailUnitMenu : public XKDialog {
    PLATFORM_CLASS(QVGenericDetailUnitMenu)
public:
    static std::shared_ptr<QVGenericDetailUnitMenu> create() { return platform::makeObject<QVGenericDetailUnitMenu>(); }
    static std::shared_ptr<QVGenericDetailUnitMenu> initWithCell(const std::shared_ptr<QVGenericDetailUnitCell>& cell);
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    const std::shared_ptr<QVGenericDetailUnitCell>& cell() const { return cell_; }
    void updateTrainTimeLabel();
    void didTapTrainButton();

    std::shared_ptr<XKLabel> titleTextLabel, descriptionLabel;
    std::shared_ptr<XKDynamicLabel> trainTimeLabel, damageLabel, healthLabel, rangeLabel, speedLabel, capacityLabel, powerConsumedLabel,
        boostedRangeLabel;
    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<QVResourceView> resourceView;
    std::shared_ptr<QVButton> trainButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGenericDetailUnitCell> cell_;
};

class QVTrainUnitsCell : public QVGenericDetailUnitCell {
    PLATFORM_CLASS(QVTrainUnitsCell)
public:
    static std::shared_ptr<QVTrainUnitsCell> create() { return makeConfigured<QVTrainUnitsCell>(); }
    using QVGenericDetailUnitCell::QVGenericDetailUnitCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    std::shared_ptr<QVTrainUnitsCellProtocol> delegate() const { return delegate_.lock(); }
    void setDelegate(const std::shared_ptr<QVTrainUnitsCellProtocol>& delegate) { delegate_ = delegate; }

    void updateView() override;
    void detailMenuDidTapTrain() override;
    std::string name() const override;

    std::shared_ptr<XKLabel> requirementsLabel, tapToLabel;
    std::shared_ptr<XKImageView> lockImageView;

private:
    std::weak_ptr<QVTrainUnitsCellProtocol> delegate_;
};

class QVTrainUnitsMenu : public XKDialog,
                         public QVBuildingDialog,
                         public XKCollectionViewDataSource,
                         public XKCollectionViewDelegate,
                         public QVTrainUnitsConfirmationMenuDelegate,
                         public QVTrainUnitsCellProtocol {
    PLATFORM_CLASS(QVTrainUnitsMenu)
public:
    static std::shared_ptr<QVTrainUnitsMenu> create() { return platform::makeObject<QVTrainUnitsMenu>(); }
    static std::shared_ptr<QVTrainUnitsMenu> createWithBuilding(const std::shared_ptr<QVBuilding>& building);
    ~QVTrainUnitsMenu() override;
    // The road by class name; the unit list is loaded here, once.
    void initWithBuilding(const std::shared_ptr<QVBuilding>& building) override;
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    const std::vector<std::shared_ptr<QVUnitStaticObject>>& unitStaticObjects() const { return units_; }
    // The rows on offer, the same in every factory.
    static std::vector<std::shared_ptr<QVUnitStaticObject>> unitsInStore();

    void trainUnit(const std::shared_ptr<QVUnitStaticObject>& unit) override;
    void confirmationMenuUserDidTrainUnits() override;
    void confirmationMenuUserDidInstantTrainUnits() override;
    void onResearchCompleted(QVEvent& event);
    void updateResourceLabels();

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(units_.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    void collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) override;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> oilLabel, ironLabel, uraniumLabel, titaniumLabel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVBuilding> building_;
    std::vector<std::shared_ptr<QVUnitStaticObject>> units_;
};

class QVTrainUnitsConfirmationMenu : public QVModalDialog,
                                     public QVTrainUnitsCommandProtocol,
                                     public QVTrainUnitsInstantCommandProtocol,
                                     public QVTextFieldDelegate {
    PLATFORM_CLASS(QVTrainUnitsConfirmationMenu)
public:
    static std::shared_ptr<QVTrainUnitsConfirmationMenu> create() { return platform::makeObject<QVTrainUnitsConfirmationMenu>(); }
    static std::shared_ptr<QVTrainUnitsConfirmationMenu> initWithBuilding(const std::shared_ptr<QVBuilding>& building,
                                                                          const std::shared_ptr<QVUnitStaticObject>& unit,
                                                                          const std::shared_ptr<QVTrainUnitsConfirmationMenuDelegate>& delegate);
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    const std::shared_ptr<QVUnitStaticObject>& unitStaticObject() const { return unit_; }
    const std::shared_ptr<QVInstantSpeedupCostStaticObject>& instantSpeedupCostStaticObject() const { return instantCost_; }
    std::int32_t unitsSelected() const { return unitsSelected_; }
    bool unitAmountIsValid() const { return amountInput_.valid(); }

    void changedNumberOfUnits();
    void updateUnitsSelected();
    void updateFromInputField();
    void updateNumUnitsLabel();
    void didTapTrainButton();
    void didTapTrainInstantlyButton();

    void serviceDidFinishTrainUnits() override;
    void serviceDidFinishTrainUnitsWithError(const std::string& reason) override;
    void serviceDidFinishTrainUnitsInstant() override;
    void serviceDidFinishTrainUnitsInstantWithError(const std::string& reason) override;

    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    bool textFieldDidChange(platform::ui::TextField& field) override;
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textFieldDidEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;
    // A tap anywhere on the dialog ends the amount's edit.
    bool touchesEnded(const std::vector<platform::Touch>& touches, const platform::TouchEvent& event) override;

    bool keyboardToolbarEnabled = false;
    std::shared_ptr<XKLabel> numUnitsLabel, unitTypeLabel;
    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<QVTextField> unitAmountTextField;
    std::shared_ptr<QVSlider> unitAmountSlider;
    std::shared_ptr<XKDynamicLabel> trainTimeLabel;
    std::shared_ptr<QVResourceView> resourceView;
    std::shared_ptr<QVBuyButton> trainInstantlyButton;
    std::shared_ptr<QVButton> trainButton;

protected:
    void viewDidLoad() override;

private:
    void endEditing();
    // The floating text's first entry: amount, name or plural, and the word after them.
    platform::Value summaryEntry(const char* word) const;
    std::shared_ptr<QVTrainUnitsConfirmationMenuDelegate> delegate() const { return delegate_.lock(); }

    std::shared_ptr<QVBuilding> building_;
    std::shared_ptr<QVUnitStaticObject> unit_;
    std::weak_ptr<QVTrainUnitsConfirmationMenuDelegate> delegate_;
    std::shared_ptr<QVInstantSpeedupCostStaticObject> instantCost_;
    std::int32_t unitsSelected_ = 0;
    QVUnitAmountInput amountInput_{unitAmountTextField, unitAmountSlider, [this] { updateUnitsSelected(); }, false};
};

// Registers the training, unit queue, unit details and research dialogs and their cells.
void qvRegisterUnitMenus();
