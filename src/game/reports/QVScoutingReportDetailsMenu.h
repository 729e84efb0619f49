#pragma once
// A scouting report in tabs: the scouting battle (result, morale and a grid of both sides' values,
// commanders and scouts), the scouted army and the scouted location. A player who was scouted
// sees the battle tab only. Only the selected tab exists; each selection builds it anew.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/reports/QVReportGridItem.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVBattleReport;
class QVButton;
class QVCollectionView;
class QVCommanderModel;
class QVProgressBar;
class QVUnit;
class XKAsyncImageView;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKWrapperView;

// What the scouting tabs share: made by class name, then given the report.
class QVScoutingReportTab : public XKViewController {
    PLATFORM_CLASS(QVScoutingReportTab)
public:
    virtual void initWithBattleReport(const std::shared_ptr<QVBattleReport>& report) { battleReport = report; }
    std::shared_ptr<QVBattleReport> battleReport;
};

class QVScoutingReportDetailsMenu : public XKDialog {
    PLATFORM_CLASS(QVScoutingReportDetailsMenu)
public:
    static constexpr const char* kPlayerScoutedConfiguration = "Scouting Report Details Player Scouted Menu";

    // Made by class name the menu waits for initWithBattleReport:.
    static std::shared_ptr<QVScoutingReportDetailsMenu> create() { return platform::makeObject<QVScoutingReportDetailsMenu>(); }
    static std::shared_ptr<QVScoutingReportDetailsMenu> initWithBattleReport(const std::shared_ptr<QVBattleReport>& report);
    // Keeps the report and picks the tabs: three when the player's side scouted, else the battle tab.
    void setBattleReport(const std::shared_ptr<QVBattleReport>& report);
    std::shared_ptr<XKDialog> debugCloneDialog() const;

    // Builds the tab at that index anew; an index outside the tab list is ignored with a log line.
    void selectTab(std::int32_t index);
    void didTapBattleButton();
    void didTapUnitsButton();
    void didTapLocationButton();
    // Replays whatever the report level (the server gives scouting replays their own look).
    void didTapWatchBattleButton();
    void didTapGoToBaseButton();
    void didTapGoToEnemyBaseButton();

    const std::shared_ptr<QVBattleReport>& battleReport() const { return battleReport_; }
    const std::vector<std::string>& tabDialogs() const { return tabDialogs_; }
    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }

    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<QVButton> battleButton, unitsButton, locationButton;
    XKConfigurationPtr defaultConfiguration() const override;

protected:
    void viewDidLoad() override;

private:
    void goToTownOf(bool playerSide);

    std::shared_ptr<QVBattleReport> battleReport_;
    std::vector<std::string> tabDialogs_;
    std::shared_ptr<XKViewController> selectedTab_;
};

class QVScoutingReportBattleTab : public QVScoutingReportTab,
                                  public XKCollectionViewDataSource,
                                  public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVScoutingReportBattleTab)
public:
    static constexpr const char* kSuccessLabelConfiguration = "Scouting Report Result Success Label";
    static constexpr const char* kDefeatLabelConfiguration = "Scouting Report Result Defeat Label";
    static constexpr const char* kTieLabelConfiguration = "Scouting Report Result Tie Label";

    static std::shared_ptr<QVScoutingReportBattleTab> create() { return platform::makeObject<QVScoutingReportBattleTab>(); }
    void initWithBattleReport(const std::shared_ptr<QVBattleReport>& report) override;

    // The morale bar shows only over a capital, whatever the result.
    bool showMorale() const;
    // The grid: column 0 is always the player's side, column 1 the enemy's.
    int itemCount() const;
    QVReportGridItem itemAt(int index) const;
    float itemHeight(int index) const;

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return itemCount(); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;
    std::optional<platform::Size> collectionViewLayoutSizeForItem(platform::ui::CollectionView&, platform::ui::CollectionViewFlowLayout&,
                                                                  platform::ui::IndexPath path) override;

    std::int32_t maxCommandersCount = 0;
    std::vector<std::shared_ptr<QVCommanderModel>> playerCommanders, enemyCommanders;
    std::vector<std::shared_ptr<QVUnit>> playerScouts, enemyScouts, playerScoutsRemaining, enemyScoutsRemaining;
    float valueRowHeight = 0, commanderRowHeight = 0, unitRowHeight = 0, columnWidth = 0;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKImageView> topContainerImageView;
    std::shared_ptr<XKLabel> battleResultLabel, battleDetailsLabel, xpEarnedLabel, unitsRepairedLabel, baseMoraleStaticLabel;
    std::shared_ptr<QVProgressBar> moraleProgressBar;
    std::shared_ptr<XKAsyncImageView> itemImageView;

protected:
    void viewDidLoad() override;
};

class QVScoutingReportUnitsTab : public QVScoutingReportTab {
    PLATFORM_CLASS(QVScoutingReportUnitsTab)
public:
    static std::shared_ptr<QVScoutingReportUnitsTab> create() { return platform::makeObject<QVScoutingReportUnitsTab>(); }

    // Posts the scouted army to guild chat and opens the chat on its guild tab.
    void didTapBroadcastScoutReportButton();

    // The army panel (made by class name from the configuration).
    std::shared_ptr<platform::ui::View> armyInfoPanel;
    std::shared_ptr<XKLabel> messageLabel, titleLabel;
    std::shared_ptr<QVButton> broadcastBattleReportButton;

protected:
    void viewDidLoad() override;
};

class QVScoutingReportLocationTab : public QVScoutingReportTab {
    PLATFORM_CLASS(QVScoutingReportLocationTab)
public:
    static std::shared_ptr<QVScoutingReportLocationTab> create() { return platform::makeObject<QVScoutingReportLocationTab>(); }

    std::shared_ptr<XKImageView> buildingPanelImageView, resourcePanelImageView;
    std::shared_ptr<XKAsyncImageView> buildingImageView, resourceImageView;
    std::shared_ptr<XKDynamicLabel> buildingLevelLabel, resourceLevelLabel, resourceNameLabel, resourceLeftNameLabel;
    std::shared_ptr<XKLabel> buildingNameLabel, buildingHealthOrMoraleStaticLabel, buildingHealthOrMoraleLabel,
        buildingStealableAmountLabel, buildingStealableAmountStaticLabel, resourceStealableAmountLabel, resourceLeftAmountLabel;

protected:
    void viewDidLoad() override;

private:
    void fillBuildingPanel();
    void fillResourcePanel();
};

// Registers the scouting and starvation menus and their tabs for creation by class name.
void qvRegisterScoutingReportClasses();
