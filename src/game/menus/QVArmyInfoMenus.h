#pragma once
// The army information dialogs: one army at a time over a panel that lists its units as name and
// amount in a fixed grid. The incoming army's dialog says what the sensor tower lets the player
// know and can recall an ally; the deployed army's dialog shows the mission and the march and
// offers recall, speed-up and the camera; the neutral army's dialog leads to an outpost on its hex.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVArmyCommands.h"
#include "game/model/QVArmy.h"
#include "game/model/QVIncomingArmy.h"
#include "kit/coding/XKGeometryTypes.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"

class QVButton;
class QVCommanderInfoFrame;
class QVEvent;
class QVProgressBar;
class QVTile;
class QVUnit;
class XKLabel;
struct QVCommanderDisplayInterface;

class QVArmyInfoPanel : public XKImageView {
    PLATFORM_CLASS(QVArmyInfoPanel)
public:
    static constexpr const char* kNameLabelConfiguration = "Army Info Panel Unit Name Label";
    static constexpr const char* kQuantityLabelConfiguration = "Army Info Panel Unit Quantity Label";
    static constexpr const char* kUnknownUnitKey = "Unknown Unit";
    static constexpr const char* kHiddenAmount = "---";
    // More cells than any layout asks for would only cost memory.
    static constexpr std::uint32_t kMostCells = 256;
    static std::shared_ptr<QVArmyInfoPanel> create() { return make<QVArmyInfoPanel>(); }
    using XKImageView::XKImageView;
    using XKImageView::awakeFromConfiguration;
    void awakeFromConfiguration() override;

    // The grid's labels, once.
    void createView();
    // The units in the grid's cells, column by column; those past the last cell are left out.
    void setUnits(const std::vector<std::shared_ptr<QVUnit>>& units);
    // One "Unknown Unit" line in place of the units.
    void setUnknownUnits();
    const std::vector<std::shared_ptr<QVUnit>>& units() const { return units_; }
    std::uint32_t numCells() const;

    std::uint32_t numColumns = 2, numRows = 4;
    CGSize cellSize{300, 48};
    CGPoint nameCellOffset{10, 4}, quantityCellOffset{200, 4};
    CGSize nameCellSize{190, 40}, quantityCellSize{90, 40};
    std::vector<std::shared_ptr<XKLabel>> unitNameLabels, unitQuantityLabels;

private:
    void updateView();
    void updateUnknownView();
    std::vector<std::shared_ptr<QVUnit>> units_;
    std::optional<platform::Color> nameColour_, quantityColour_;
};

class QVArmyInfoMenu : public XKDialog {
    PLATFORM_CLASS(QVArmyInfoMenu)
public:
    static std::shared_ptr<QVArmyInfoMenu> create() { return platform::makeObject<QVArmyInfoMenu>(); }
    virtual std::vector<std::shared_ptr<QVUnit>> units() const { return {}; }
    virtual std::shared_ptr<const QVCommanderDisplayInterface> commander() const { return nullptr; }
    std::shared_ptr<XKDialog> debugCloneDialog() const { return create(); }

    std::shared_ptr<QVArmyInfoPanel> armyInfoPanel;

protected:
    void viewDidLoad() override;
    // Registers `onFrame` for "qvMsgPreRender" while the menu lives.
    void listenForFrames();
    virtual void onFrame() {}

private:
    std::shared_ptr<int> frameListener_;
};

class QVIncomingArmyInfoMenu : public QVArmyInfoMenu, public QVIncomingArmyDelegate {
    PLATFORM_CLASS(QVIncomingArmyInfoMenu)
public:
    static std::shared_ptr<QVIncomingArmyInfoMenu> create() { return platform::makeObject<QVIncomingArmyInfoMenu>(); }
    static std::shared_ptr<QVIncomingArmyInfoMenu> initWithIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army);
    // Once only: keeps the army and follows it and the frames.
    void setIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army);
    const std::shared_ptr<QVIncomingArmy>& incomingArmy() const { return army_; }
    std::vector<std::shared_ptr<QVUnit>> units() const override;
    std::shared_ptr<const QVCommanderDisplayInterface> commander() const override;
    std::shared_ptr<XKDialog> debugCloneDialog() const { return initWithIncomingArmy(army_); }

    void updateView();
    void updateTimeRemaining();
    void incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>& army) override;
    void incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& army) override;
    void didTapRecallButton();
    void didTapGoToArmyButton();

    std::shared_ptr<XKLabel> missionTypeLabel, upgradeSensorTowerLabel, fromLabel, toLabel, timeRemainingLabel;
    std::shared_ptr<XKImageView> behaviorBackground;
    std::shared_ptr<QVCommanderInfoFrame> commanderFrame;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVButton> recallButton, goToArmyButton;

protected:
    void viewDidLoad() override;
    void onFrame() override { updateTimeRemaining(); }

private:
    std::shared_ptr<QVIncomingArmy> army_;
};

class QVDeployedArmyInfoMenu : public QVArmyInfoMenu,
                               public QVArmyDelegate,
                               public QVSendArmyHomeCommandProtocol,
                               public QVSendAlliedStrongholdArmyHomeCommandProtocol {
    PLATFORM_CLASS(QVDeployedArmyInfoMenu)
public:
    static std::shared_ptr<QVDeployedArmyInfoMenu> create() { return platform::makeObject<QVDeployedArmyInfoMenu>(); }
    static std::shared_ptr<QVDeployedArmyInfoMenu> initWithDeployedArmy(const std::shared_ptr<QVArmyCommon>& army);
    // Once only: keeps the army and follows it and the frames.
    void setDeployedArmy(const std::shared_ptr<QVArmyCommon>& army);
    const std::shared_ptr<QVArmyCommon>& deployedArmy() const { return army_; }
    std::vector<std::shared_ptr<QVUnit>> units() const override;
    std::shared_ptr<const QVCommanderDisplayInterface> commander() const override;
    std::shared_ptr<XKDialog> debugCloneDialog() const { return initWithDeployedArmy(army_); }

    void updateView();
    void updateTimeRemaining();
    void armyChanged(const std::shared_ptr<QVArmyCommon>& army) override;
    void armyDeleted(const std::shared_ptr<QVArmyCommon>& army) override;
    void didTapRecallButton();
    void didTapSpeedupButton();
    void didTapGoToArmyButton();
    void serviceDidFinishSendArmyHome() override;
    void serviceDidFinishSendAlliedStrongholdArmyHome() override;

    std::shared_ptr<XKLabel> missionTypeLabel, fromLabel, toLabel, timeRemainingLabel;
    std::shared_ptr<QVCommanderInfoFrame> commanderDeployedFrame;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVButton> recallButton, speedupButton, goToArmyButton;

protected:
    void viewDidLoad() override;
    void onFrame() override { updateTimeRemaining(); }

private:
    std::shared_ptr<QVArmyCommon> army_;
};

class QVNPCArmyInfoMenu : public QVArmyInfoMenu {
    PLATFORM_CLASS(QVNPCArmyInfoMenu)
public:
    static std::shared_ptr<QVNPCArmyInfoMenu> create() { return platform::makeObject<QVNPCArmyInfoMenu>(); }
    static std::shared_ptr<QVNPCArmyInfoMenu> initWithTile(const std::shared_ptr<QVTile>& tile);
    // Once only: the tile's neutral units are taken now.
    void setTile(const std::shared_ptr<QVTile>& tile);
    const std::shared_ptr<QVTile>& tile() const { return tile_; }
    std::vector<std::shared_ptr<QVUnit>> units() const override { return npcUnits; }
    std::shared_ptr<XKDialog> debugCloneDialog() const { return initWithTile(tile_); }
    void didTapBuildOutpostButton();

    std::vector<std::shared_ptr<QVUnit>> npcUnits;
    // Laid out by the configuration; the conquer button leads to the outpost.
    std::shared_ptr<platform::ui::View> gridView;
    std::shared_ptr<QVButton> conquerButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVTile> tile_;
};

namespace qvarmyinfo {
// The march's fill: the part of the total already behind; full over a total of 0 or less, never
// NaN, held to [0, 1].
float travelFill(double secondsLeft, double totalSeconds);
}  // namespace qvarmyinfo

// Registers the dialogs' classes and their makers with the map's menu opener.
void qvRegisterArmyInfoMenus();
