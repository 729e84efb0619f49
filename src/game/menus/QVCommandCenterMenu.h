#pragma once
// The context menu of one of the player's command centres (or an ally's): the building's name and
// level, the town's morale with a button to raise it, the capture warning, and the roads to the
// town's commanders, reserves, reinforcement and the upgrade or speed-up of the building. It redraws
// on every change of the town or the building, not per frame.
#include <memory>

#include "game/menus/QVMapContextMenus.h"
#include "game/model/QVBuildingDelegate.h"
#include "game/model/QVTown.h"
#include "game/ui/QVDialog.h"

class QVButton;
class QVTile;
class XKButtonGridView;
class XKDynamicLabel;
class XKLabel;

class QVCommandCenterMenu : public QVContextDialog,
                            public QVTownDelegate,
                            public QVBuildingDelegate,
                            public QVCaptureExtensionPanelDelegate {
    PLATFORM_CLASS(QVCommandCenterMenu)
public:
    static std::shared_ptr<QVCommandCenterMenu> create() { return platform::makeObject<QVCommandCenterMenu>(); }
    static std::shared_ptr<QVCommandCenterMenu> initWithTile(const std::shared_ptr<QVTile>& tile);

    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    const std::shared_ptr<QVTown>& town() const { return town_; }
    const std::shared_ptr<QVBuilding>& building() const { return building_; }

    void updateCommandCenterMenuView();
    void townChanged(const std::shared_ptr<QVTown>& town) override;
    void townDeleted(const std::shared_ptr<QVTown>& town) override;
    void buildingChanged(const std::shared_ptr<QVBuilding>& building) override;
    void buildingDeleted(const std::shared_ptr<QVBuilding>& building) override;

    void didTapCloseButton();
    void didTapCommandersButton();
    void didTapReinforceButton();
    void didTapViewArmiesButton();
    void didTapUpgradeOrSpeedupButton();
    void didTapAddMoraleButton();
    void didTapCaptureDetailsButton(const std::shared_ptr<QVButton>& button) override;

    // A new menu over the same tile.
    std::shared_ptr<QVCommandCenterMenu> debugCloneDialog() const { return initWithTile(tile_); }

    std::shared_ptr<XKButtonGridView> buttonGrid;
    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, moraleLabel;
    std::shared_ptr<QVButton> addMoraleButton, upgradeOrSpeedupButton, reinforceButton;
    std::shared_ptr<QVCaptureExtensionPanel> captureExtensionPanel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVTile> tile_;
    std::shared_ptr<QVTown> town_;
    std::shared_ptr<QVBuilding> building_;
};

// Registers the town menus' classes and gives the map's opener their makers.
void qvRegisterTownMenus();
