#pragma once
// The dialogs that act on one building for time and resources: upgrade (normal or at once for
// gold), repair and demolish, with the level cards that compare a building's states. They send
// the player's choice and let the server judge whether it can be paid; the reply updates the
// model and closes the dialog.
#include <cstdint>
#include <memory>
#include <string>

#include "game/commands/QVBuildingCommands.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKView.h"
#include "platform/Value.h"

class QVBuilding;
class QVBuildingLevelStaticObject;
class QVBuyButton;
class QVButton;
class QVInstantSpeedupCostStaticObject;
class QVResourceView;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKWrapperView;

// One card of a building's level: 0 the current level, 1 the next, 2 damaged, 3 repaired.
class QVBuildingLevelView : public XKViewController {
    PLATFORM_CLASS(QVBuildingLevelView)
public:
    static std::shared_ptr<QVBuildingLevelView> create() { return platform::makeObject<QVBuildingLevelView>(); }
    static std::shared_ptr<QVBuildingLevelView> initWithBuilding(const std::shared_ptr<QVBuilding>& building, std::int32_t state);

    // The training or research speed a damaged building keeps, in whole percent, from its time
    // scale: a scale that is not a positive finite number shows 100 (and is logged).
    static std::int32_t keptSpeedPercent(float timeScale);

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    std::int32_t state() const { return state_; }
    void updateView();
    void populateShortBenefitUI();
    double getOutputRate() const;
    double getStorageAmount(std::int32_t resourceType) const;

    std::shared_ptr<XKLabel> levelLabel, subTextLabel, benefitAmountLabel, benefitItemLabel, benefitItemLabel1, benefitItemLabel2,
        benefitItemLabel3, benefitItemLabel4;
    std::shared_ptr<XKImageView> benefitImageView, box;

protected:
    void viewDidLoad() override;

private:
    // The row the card's benefits read (none when the table lacks it: logged).
    std::shared_ptr<QVBuildingLevelStaticObject> row(bool next) const;
    std::shared_ptr<QVBuilding> building_;
    std::int32_t state_ = 0;
};

class QVBuildingActionMenu : public XKDialog, public QVBuildingDialog {
    PLATFORM_CLASS(QVBuildingActionMenu)
public:
    static std::shared_ptr<QVBuildingActionMenu> create() { return platform::makeObject<QVBuildingActionMenu>(); }
    template <class M>
    static std::shared_ptr<M> createWithBuilding(const std::shared_ptr<QVBuilding>& building) {
        auto menu = std::make_shared<M>();
        menu->initWithBuilding(building);
        return menu;
    }
    void initWithBuilding(const std::shared_ptr<QVBuilding>& building) override { building_ = building; }
    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    // A new dialog of the same class over the same building.
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    std::shared_ptr<XKAsyncImageView> buildingImageView;
    std::shared_ptr<XKLabel> buildingNameLabel;

protected:
    void viewDidLoad() override;
    // Makes a card of the building and puts it in the wrapper; the card is kept by the menu.
    std::shared_ptr<QVBuildingLevelView> wrapCard(const std::shared_ptr<XKWrapperView>& wrapper, std::int32_t state);
    void adopt(std::initializer_list<std::shared_ptr<platform::ui::View>> outlets);

    std::shared_ptr<QVBuilding> building_;
    std::vector<std::shared_ptr<QVBuildingLevelView>> cards_;
};

class QVUpgradeBuildingMenu : public QVBuildingActionMenu,
                              public QVUpgradeBuildingCommandProtocol,
                              public QVUpgradeBuildingInstantCommandProtocol {
    PLATFORM_CLASS(QVUpgradeBuildingMenu)
public:
    static constexpr const char* kNoBuyConfiguration = "Upgrade Building No Buy Menu";
    static std::shared_ptr<QVUpgradeBuildingMenu> create() { return platform::makeObject<QVUpgradeBuildingMenu>(); }

    // Whole minutes an upgrade of these hours is priced at (single precision, rounded up).
    static std::int32_t instantMinutesForHours(double hours);
    // The instant upgrade is offered only to building types of absolute speed-ups alone.
    bool offersInstantUpgrade() const;
    XKConfigurationPtr defaultConfiguration() const override;

    void didTapUpgradeButton();
    void didTapUpgradeInstantlyButton();
    void didTapInfoButton();
    void displayFloatingDialog();
    void displayGoldFloatingDialog();
    void serviceDidFinishUpgradeBuilding() override;
    void serviceDidFinishUpgradeBuildingWithError(const std::string& reason) override;
    void serviceDidFinishUpgradeBuildingInstant() override;
    void serviceDidFinishUpgradeBuildingInstantWithError(const std::string& reason) override;

    const std::shared_ptr<QVInstantSpeedupCostStaticObject>& instantSpeedupCostStaticObject() const { return instantCost_; }

    std::shared_ptr<XKWrapperView> currentBuildingLevelWrapper, nextBuildingLevelWrapper;
    std::shared_ptr<XKDynamicLabel> upgradeTimeLabel;
    std::shared_ptr<QVResourceView> resourceView;
    std::shared_ptr<XKLabel> costLabel, levelMaxedLabel;
    std::shared_ptr<QVButton> upgradeButton, infoButton;
    std::shared_ptr<QVBuyButton> upgradeInstantlyButton;
    std::shared_ptr<XKView> centerOfDialog;

protected:
    void viewDidLoad() override;

private:
    void finished(bool success, bool instant);
    std::shared_ptr<QVInstantSpeedupCostStaticObject> instantCost_;
};

class QVRepairBuildingMenu : public QVBuildingActionMenu, public QVRepairBuildingCommandProtocol {
    PLATFORM_CLASS(QVRepairBuildingMenu)
public:
    static std::shared_ptr<QVRepairBuildingMenu> create() { return platform::makeObject<QVRepairBuildingMenu>(); }
    void didTapRepairButton();
    void didTapInstantRepairButton();
    void serviceDidFinishRepairBuilding() override;
    void serviceDidFinishRepairBuildingWithError(const std::string& reason) override;

    std::shared_ptr<XKWrapperView> damagedBuildingLevelWrapper, repairedBuildingLevelWrapper;
    std::shared_ptr<XKDynamicLabel> repairTimeLabel;
    std::shared_ptr<QVButton> repairButton, instantRepairButton;

protected:
    void viewDidLoad() override;
};

class QVDemolishBuildingMenu : public QVBuildingActionMenu,
                               public QVDemolishBuildingCommandProtocol,
                               public QVGenericConfirmationDialogDelegate {
    PLATFORM_CLASS(QVDemolishBuildingMenu)
public:
    static std::shared_ptr<QVDemolishBuildingMenu> create() { return platform::makeObject<QVDemolishBuildingMenu>(); }
    std::string actionName() const { return "Demolish"; }
    void didTapDemolishButton();
    void didTapInstantDemolishButton();
    void confirmed(bool yes) override;
    void serviceDidFinishDemolishBuilding() override;
    void serviceDidFinishDemolishBuildingWithError(const std::string& reason) override;

    std::shared_ptr<XKWrapperView> currentBuildingLevelWrapper;
    std::shared_ptr<XKLabel> timeLabel;
    std::shared_ptr<QVResourceView> resourceView;
    std::shared_ptr<QVButton> demolishButton, instantDemolishButton;
    std::shared_ptr<XKView> centerOfDialog;

protected:
    void viewDidLoad() override;
};

// Registers the action menus' and the level card's classes.
void qvRegisterBuildingActionMenus();
