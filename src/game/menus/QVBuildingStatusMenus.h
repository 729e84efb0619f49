#pragma once
// What one of the player's production or defence buildings does now: the status of a harvesting or
// storage building (level, efficiency, rate, what an attack could take, what is left in its patch),
// the defence buildings' status laid out wholly by a named layout, and the sensor tower's levels,
// each coloured by whether the tower gives it now, has lost it while destroyed, or has yet to reach it.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/model/QVBuildingDelegate.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVTableView.h"
#include "platform/ui/TableView.h"

class QVBuilding;
class QVBuildingLevelStaticObject;
class QVButton;
class QVEvent;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageView;
class XKLabel;

class QVBuildingViewStatusMenu : public QVDialog, public QVBuildingDelegate {
    PLATFORM_CLASS(QVBuildingViewStatusMenu)
public:
    static std::shared_ptr<QVBuildingViewStatusMenu> create() { return platform::makeObject<QVBuildingViewStatusMenu>(); }
    static std::shared_ptr<QVBuildingViewStatusMenu> initWithBuilding(const std::shared_ptr<QVBuilding>& building);

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    void refreshView();
    void updateAmountLeft();
    void onPreRender(QVEvent& event);
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;
    void didTapOkayButton();
    // A new status menu over the same building.
    std::shared_ptr<QVBuildingViewStatusMenu> debugCloneDialog() const;

    std::shared_ptr<XKAsyncImageView> buildingImageView;
    std::shared_ptr<XKImageView> resourceImageView;
    std::shared_ptr<XKDynamicLabel> levelLabel, efficiencyLabel, resourceRateLabel, stealableAmountLabel, leftAmountLabel,
        storageAmountLabel;
    std::shared_ptr<XKLabel> resourcePatchLabel;
    std::shared_ptr<QVButton> okayButton;

protected:
    void viewDidLoad() override;

private:
    void setBuilding(const std::shared_ptr<QVBuilding>& building);
    std::shared_ptr<QVBuilding> building_;
    std::shared_ptr<int> frameListener_;
};

class QVGenericBuildingMenu : public QVGenericMenu {
    PLATFORM_CLASS(QVGenericBuildingMenu)
public:
    static constexpr const char* kSensorTowerConfiguration = "Defense View Status Menu Sensor Tower";
    static constexpr const char* kDefenseGridConfiguration = "Defense View Status Menu Defense Grid";
    static std::shared_ptr<QVGenericBuildingMenu> create() { return platform::makeObject<QVGenericBuildingMenu>(); }
    static std::shared_ptr<QVGenericBuildingMenu> initWithBuilding(const std::shared_ptr<QVBuilding>& building,
                                                                   const std::string& configurationName);

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    void setBuilding(const std::shared_ptr<QVBuilding>& building) { building_ = building; }
    // A new menu over the same building and layout.
    std::shared_ptr<QVGenericBuildingMenu> debugCloneDialog() const;

private:
    std::shared_ptr<QVBuilding> building_;
};

class QVSensorTowerDetailCell : public QVTableViewCell {
    PLATFORM_CLASS(QVSensorTowerDetailCell)
public:
    static constexpr const char* kIdentifier = "SensorTowerDetailCell";
    // What a level means to the tower now.
    enum State : std::int32_t { kProvided = 0, kLostWhileDestroyed = 1, kNotReached = 2 };
    static std::shared_ptr<QVSensorTowerDetailCell> create();
    using QVTableViewCell::QVTableViewCell;

    void setBuildingStaticObject(const std::shared_ptr<QVBuildingLevelStaticObject>& level, std::int32_t state);
    std::int32_t state() const { return state_; }

    std::shared_ptr<XKDynamicLabel> levelLabel;
    std::shared_ptr<XKLabel> detailLabel;

private:
    std::int32_t state_ = kProvided;
};

class QVSensorTowerDetailMenu : public XKDialog, public platform::ui::TableViewDataSource, public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVSensorTowerDetailMenu)
public:
    static constexpr const char* kRepairSubtitle = "REPAIR YOUR SENSOR TOWER TO VIEW ADDITIONAL INFORMATION";
    static constexpr const char* kUpgradeSubtitle = "UPGRADE YOUR SENSOR TOWER TO VIEW ADDITIONAL INFORMATION";
    static std::shared_ptr<QVSensorTowerDetailMenu> create() { return platform::makeObject<QVSensorTowerDetailMenu>(); }
    static std::shared_ptr<QVSensorTowerDetailMenu> initWithBuilding(const std::shared_ptr<QVBuilding>& building);

    // The state of a level row for a tower of that rank: a destroyed tower keeps the levels of its
    // rank less the deduction, never fewer than the first.
    static std::int32_t stateForLevel(std::int32_t towerRank, bool towerDestroyed, std::int32_t levelRank, std::int32_t deduction);

    const std::shared_ptr<QVBuilding>& building() const { return building_; }
    const std::vector<std::shared_ptr<QVBuildingLevelStaticObject>>& buildingLevels() const { return buildingLevels_; }
    std::shared_ptr<QVSensorTowerDetailMenu> debugCloneDialog() const;

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(buildingLevels_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;

    std::shared_ptr<QVTableView> upgradeTableView;
    std::shared_ptr<XKLabel> subtitleLabel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVBuilding> building_;
    std::vector<std::shared_ptr<QVBuildingLevelStaticObject>> buildingLevels_;
};

// Registers the status menus' classes, and the sensor detail menu's maker with the map's opener
// (the upgrade menu's info button asks for it by name).
void qvRegisterBuildingStatusMenus();
