#pragma once
// The context menu of one of the player's own buildings: its name, level and health, the one
// action that fits its state (upgrade, repair, or the speed-up of what runs) and demolition or
// the cancel of what runs. It redraws on every frame and on every change of the building. The map
// opens it under the class of the building's kind; the progress strip is the factory's and the
// lab's view of what they produce.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/commands/QVBuildingCommands.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/model/QVBuildingDelegate.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKImageView.h"

class QVBuilding;
class QVButton;
class QVEvent;
class QVProgressBar;
class XKButtonGridView;
class XKDynamicLabel;
class XKLabel;

class QVProgressExtensionPanel : public XKImageView {
    PLATFORM_CLASS(QVProgressExtensionPanel)
public:
    static std::shared_ptr<QVProgressExtensionPanel> create() { return make<QVProgressExtensionPanel>(); }
    using XKImageView::XKImageView;

    // The share of an action done: a total of 0 or less (or not a number) reads as done, and the
    // share is held to [0, 1].
    static float fillFor(double totalSeconds, double secondsLeft);

    const std::string& text() const { return text_; }
    void setText(const std::string& text);
    float percent() const { return percent_; }
    void setPercent(float percent);
    std::int32_t timeleft() const { return timeleft_; }
    void setTimeleft(std::int32_t seconds);
    // Values set before the views existed show once they are laid out.
    void layoutSubviews() override;

    std::shared_ptr<XKLabel> descriptionLabel;
    std::shared_ptr<QVProgressBar> countdownProgressBar;

private:
    std::string text_;
    float percent_ = 0;
    std::int32_t timeleft_ = 0;
};

class QVBuildingInfoMenu : public QVContextDialog,
                           public QVBuildingDialog,
                           public QVBuildingDelegate,
                           public QVCancelConstructBuildingCommandProtocol,
                           public QVCancelUpgradeBuildingCommandProtocol,
                           public QVCancelRepairBuildingCommandProtocol,
                           public QVCancelDemolishBuildingCommandProtocol {
    PLATFORM_CLASS(QVBuildingInfoMenu)
public:
    static std::shared_ptr<QVBuildingInfoMenu> create() { return platform::makeObject<QVBuildingInfoMenu>(); }
    static constexpr const char* kInfoLabelConfiguration = "Building Info Label";
    static constexpr const char* kDestroyedInfoLabelConfiguration = "Building Destroyed Info Label";

    template <class M = QVBuildingInfoMenu>
    static std::shared_ptr<M> createWithBuilding(const std::shared_ptr<QVBuilding>& building) {
        auto menu = std::make_shared<M>();
        menu->initWithBuilding(building);
        return menu;
    }
    // Keeps the building, watches it and the frames; once only.
    void initWithBuilding(const std::shared_ptr<QVBuilding>& building) override;
    const std::shared_ptr<QVBuilding>& building() const { return building_; }

    // Subclasses advance their countdowns here; the base has none.
    virtual void update() {}
    // The whole redraw; subclasses draw their parts after it.
    virtual void refreshView();
    void onPreRender(QVEvent& event);

    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;

    void didTapUpgradeOrRepairOrSpeedupButton();
    void didTapDemolishOrCancelButton();
    void didTapCloseButton();

    void serviceDidFinishCancelConstructBuilding() override;
    void serviceDidFinishCancelUpgradeBuilding() override;
    void serviceDidFinishCancelRepairBuilding() override;
    void serviceDidFinishCancelDemolishBuilding() override;

    // A new menu of the same class over the same building.
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<XKLabel> buildingInfoLabel;
    std::shared_ptr<XKDynamicLabel> buildingLevelLabel, healthLabel;
    std::shared_ptr<QVButton> demolishOrCancelButton, upgradeOrRepairOrSpeedupButton;

protected:
    void viewDidLoad() override;
    // The kind's own views: its buttons join the grid after the base's two, the rest the menu.
    virtual std::vector<std::shared_ptr<platform::ui::View>> kindViews() const { return {}; }

private:
    // The repair road of a destroyed building stands whatever else it records.
    bool offersRepair() const;
    std::shared_ptr<QVBuilding> building_;
    std::shared_ptr<int> frameListener_;
    std::string appliedLabelConfiguration_;
};

// The kinds' menus; each lays itself out from the configuration named after its class and adds
// its own buttons to the grid after the base's two.
class QVFactoryMenu : public QVBuildingInfoMenu {
    PLATFORM_CLASS(QVFactoryMenu)
public:
    static std::shared_ptr<QVFactoryMenu> create() { return platform::makeObject<QVFactoryMenu>(); }
    void update() override;
    void refreshView() override;
    void updateTimeRemaining();
    void didTapTrainButton();
    void didTapViewQueueButton();

    std::shared_ptr<QVProgressExtensionPanel> progressExtensionPanel;
    std::shared_ptr<QVButton> trainButton, viewQueueButton;

protected:
    std::vector<std::shared_ptr<platform::ui::View>> kindViews() const override;
};

class QVResearchLabMenu : public QVBuildingInfoMenu {
    PLATFORM_CLASS(QVResearchLabMenu)
public:
    static std::shared_ptr<QVResearchLabMenu> create() { return platform::makeObject<QVResearchLabMenu>(); }
    void update() override;
    void refreshView() override;
    void updateTimeRemaining();
    void didTapResearchButton();
    void didTapViewQueueButton();

    std::shared_ptr<QVProgressExtensionPanel> progressExtensionPanel;
    std::shared_ptr<QVButton> researchButton, viewQueueButton;

protected:
    std::vector<std::shared_ptr<platform::ui::View>> kindViews() const override;
};

class QVResourceBuildingMenu : public QVBuildingInfoMenu {
    PLATFORM_CLASS(QVResourceBuildingMenu)
public:
    static std::shared_ptr<QVResourceBuildingMenu> create() { return platform::makeObject<QVResourceBuildingMenu>(); }
    // "Resource %@ Image" with the player-facing name of the type ("Fuel" for power).
    static std::string resourceImageConfigurationName(QVResourceType resourceType);
    void refreshView() override;
    void didTapViewStatusButton();

    std::shared_ptr<XKDynamicLabel> resourceProductionLabel;
    std::shared_ptr<XKImageView> productionResourceImageView;
    std::shared_ptr<QVButton> viewStatusButton;

protected:
    std::vector<std::shared_ptr<platform::ui::View>> kindViews() const override;
};

class QVSensorTowerMenu : public QVBuildingInfoMenu {
    PLATFORM_CLASS(QVSensorTowerMenu)
public:
    static std::shared_ptr<QVSensorTowerMenu> create() { return platform::makeObject<QVSensorTowerMenu>(); }
    void refreshView() override;
    void didTapViewStatusButton();
    void didTapViewIncomingButton();

    std::shared_ptr<QVButton> viewStatusButton, viewIncomingButton;

protected:
    std::vector<std::shared_ptr<platform::ui::View>> kindViews() const override;
};

// The running action's speed-up menu, made by class name ("QVSpeedUpMenu") through the map's menu
// opener with the building and the action number (initializer "initWithBuilding:speedupAction:").
void qvOpenBuildingSpeedUpMenu(const std::shared_ptr<QVBuilding>& building, std::int32_t speedupAction);

// Registers the building menus' classes, and the makers of the kinds' menus with the map's opener.
void qvRegisterBuildingMenus();
