#pragma once
// The units stationed in one of the player's towns, in three tabs (own, allied, both), one row per
// unit type with its total; own rows show the power they use and offer the dismissal dialog, which
// sends the dismissal and closes on the town's next change.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/model/QVTown.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVModalDialog.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVUnitAmountInput.h"
#include "kit/ui/XKView.h"

class QVButton;
class QVSlider;
class QVUnitStaticObject;
class XKAsyncImageView;
class XKButtonBar;
class XKDynamicLabel;
class XKLabel;
class XKWrapperView;

// One row of a reserves tab: a unit type and the amount summed over the list's entries of it.
class QVReservesUnitSlot : public platform::Object {
    PLATFORM_CLASS(QVReservesUnitSlot)
public:
    static std::shared_ptr<QVReservesUnitSlot> create() { return platform::makeObject<QVReservesUnitSlot>(); }
    std::int32_t displayOrder() const;

    std::shared_ptr<QVUnitStaticObject> unitStaticObject;
    std::int32_t amount = 0;  // kUnknownAmount while no unit of the slot has a known amount

    static constexpr std::int32_t kUnknownAmount = -1;

    // One slot per unit id (known amounts summed, saturating; an army's unknown amount is not a
    // number to add), by display order; ties keep the order in which their ids first came. Units
    // without a row are left out.
    static std::vector<std::shared_ptr<QVReservesUnitSlot>> createUnitSlots(const std::vector<std::shared_ptr<QVUnit>>& units);
};

struct QVReservesCellDelegate {
    virtual ~QVReservesCellDelegate() = default;
    virtual void reservesCellUserDidDismissUnits() = 0;
};

struct QVDismissUnitsConfirmationMenuDelegate {
    virtual ~QVDismissUnitsConfirmationMenuDelegate() = default;
    virtual void confirmationMenuUserDidDismissUnits() = 0;
};

class QVReservesCell : public QVCollectionViewCell, public QVDismissUnitsConfirmationMenuDelegate {
    PLATFORM_CLASS(QVReservesCell)
public:
    static std::shared_ptr<QVReservesCell> create() { return makeConfigured<QVReservesCell>(); }
    using QVCollectionViewCell::QVCollectionViewCell;
    using QVCollectionViewCell::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    void setUnitSlot(const std::shared_ptr<QVReservesUnitSlot>& slot, const std::shared_ptr<QVTownCommon>& town, bool canDismiss);
    std::shared_ptr<QVReservesUnitSlot> unitSlot() const { return unitSlot_.lock(); }
    std::shared_ptr<QVTownCommon> town() const { return town_.lock(); }
    bool canDismiss() const { return canDismiss_; }
    void setCellDelegate(const std::shared_ptr<QVReservesCellDelegate>& d) { cellDelegate_ = d; }
    void updateView();
    void didTapDismissButton();
    void confirmationMenuUserDidDismissUnits() override;
    // "QVReservesUnitSlot_<base cache key>", for the tutorial.
    std::string name() const override;

    std::shared_ptr<XKDynamicLabel> powerConsumedLabel;
    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<XKLabel> unitTypeLabel, unitDescriptionLabel, unitAmountLabel;
    std::shared_ptr<QVButton> dismissButton;

private:
    std::weak_ptr<QVTownCommon> town_;
    std::weak_ptr<QVReservesUnitSlot> unitSlot_;
    std::weak_ptr<QVReservesCellDelegate> cellDelegate_;
    bool canDismiss_ = false;
    std::optional<platform::Color> amountColour_;  // the configured colour, back after an unknown amount's red
};

class QVReservesTab : public XKViewController,
                      public QVTownDelegate,
                      public QVReservesCellDelegate,
                      public XKCollectionViewDataSource,
                      public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVReservesTab)
public:
    enum Category : std::int32_t { kYourUnits = 0, kAlliedUnits = 1, kTotalUnits = 2 };
    static std::shared_ptr<QVReservesTab> create() { return platform::makeObject<QVReservesTab>(); }
    void initWithTown(const std::shared_ptr<QVTownCommon>& town, std::int32_t category);

    std::shared_ptr<QVTownCommon> town() const { return town_.lock(); }
    std::int32_t category() const { return category_; }
    const std::vector<std::shared_ptr<QVReservesUnitSlot>>& unitSlots() const { return unitSlots_; }
    void updateView();

    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;
    void reservesCellUserDidDismissUnits() override;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override;
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVCollectionView> collectionView;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVTownCommon> town_;
    std::int32_t category_ = kYourUnits;
    std::vector<std::shared_ptr<QVReservesUnitSlot>> unitSlots_;
};

class QVReservesMenu : public QVDialog {
    PLATFORM_CLASS(QVReservesMenu)
public:
    static std::shared_ptr<QVReservesMenu> create() { return platform::makeObject<QVReservesMenu>(); }
    static std::shared_ptr<QVReservesMenu> initWithTown(const std::shared_ptr<QVTownCommon>& town);
    std::shared_ptr<QVReservesMenu> debugCloneDialog() const { return initWithTown(town()); }
    // The town shown (held weakly) and the three tabs' classes; made by name, this is its set-up.
    void setTown(const std::shared_ptr<QVTownCommon>& town);

    std::shared_ptr<QVTownCommon> town() const { return town_.lock(); }
    const std::vector<std::string>& tabDialogs() const { return tabDialogs_; }
    const std::shared_ptr<QVReservesTab>& selectedTab() const { return selectedTab_; }
    // A fresh tab of the index's class; an index past the list is ignored.
    void selectTab(std::int32_t index);
    void didTapYourUnitsTabButton() { selectTab(0); }
    void didTapAlliedUnitsTabButton() { selectTab(1); }
    void didTapTotalUnitsTabButton() { selectTab(2); }
    void didTapViewAlliedButton();
    void didTapViewDeployedButton();

    std::shared_ptr<QVButton> yourUnitsTabButton, alliedUnitsTabButton, totalUnitsTabButton;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<XKWrapperView> wrapperView;

protected:
    void viewDidLoad() override;

private:
    std::weak_ptr<QVTownCommon> town_;
    std::vector<std::string> tabDialogs_;
    std::shared_ptr<QVReservesTab> selectedTab_;
};

namespace qvreserves {
// The dismissal slider for c units in the reserves: 1..c starting at c / 2 (at least 1); with none
// (c < 1) nothing can be dismissed and the slider and button are off.
struct DismissRange {
    float minimum = 1, maximum = 1, value = 1;
    bool enabled = false;
};
DismissRange dismissRange(std::int32_t count);
}  // namespace qvreserves

class QVDismissUnitsConfirmationMenu : public QVModalDialog, public QVTownDelegate, public QVTextFieldDelegate {
    PLATFORM_CLASS(QVDismissUnitsConfirmationMenu)
public:
    static std::shared_ptr<QVDismissUnitsConfirmationMenu> create() { return platform::makeObject<QVDismissUnitsConfirmationMenu>(); }
    static std::shared_ptr<QVDismissUnitsConfirmationMenu> initWithTown(const std::shared_ptr<QVTownCommon>& town,
                                                                        const std::shared_ptr<QVUnitStaticObject>& unit,
                                                                        const std::shared_ptr<QVDismissUnitsConfirmationMenuDelegate>& delegate);
    std::shared_ptr<QVDismissUnitsConfirmationMenu> debugCloneDialog() const { return initWithTown(town(), unit_, delegate_.lock()); }

    std::shared_ptr<QVTownCommon> town() const { return town_.lock(); }
    const std::shared_ptr<QVUnitStaticObject>& unitStaticObject() const { return unit_; }
    std::int32_t unitsSelected() const { return unitsSelected_; }
    bool unitAmountIsValid() const { return amountInput_.valid(); }
    // The units of this type in the town's reserves.
    std::int32_t reservesCount() const;

    void changedNumberOfUnits();
    void updateUnitsSelected();
    void updateFromInputField();
    void didTapDismissButton();
    void didTapCancelButton();
    void didTapDoneButton();
    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;

    std::optional<bool> textFieldShouldChangeCharacters(platform::ui::TextField& field, platform::ui::TextRange range,
                                                        const std::string& replacement) override;
    bool textFieldDidChange(platform::ui::TextField& field) override;
    bool textFieldDidBeginEditing(platform::ui::TextField& field) override;
    bool textFieldDidEndEditing(platform::ui::TextField& field) override;
    std::optional<bool> textFieldShouldReturn(platform::ui::TextField& field) override;

    bool keyboardToolbarEnabled = false;
    std::shared_ptr<XKAsyncImageView> unitImageView;
    std::shared_ptr<XKLabel> unitTypeLabel;
    std::shared_ptr<QVTextField> unitAmountTextField;
    std::shared_ptr<QVSlider> unitAmountSlider;
    std::shared_ptr<XKDynamicLabel> unitAmountLabel;
    std::shared_ptr<QVButton> dismissButton;

protected:
    void viewDidLoad() override;

private:
    void endEditing();
    std::weak_ptr<QVTownCommon> town_;
    std::shared_ptr<QVUnitStaticObject> unit_;
    std::weak_ptr<QVDismissUnitsConfirmationMenuDelegate> delegate_;
    std::int32_t unitsSelected_ = 0;
    QVUnitAmountInput amountInput_{unitAmountTextField, unitAmountSlider, [this] { updateUnitsSelected(); }, true};
    bool enabled_ = false;
};

void qvRegisterReservesMenus();
