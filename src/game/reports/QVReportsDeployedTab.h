#pragma once
// The reports menu's tab of the local player's armies out on the map: one row per army with its
// mission, target, origin and a live countdown. Rows follow their armies; the list is rebuilt when
// the player gains an army, a shown army goes away or the sorting changes.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/model/QVArmy.h"
#include "game/model/QVPlayer.h"
#include "game/reports/QVReportsTab.h"
#include "game/ui/QVTableView.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVEvent;
class QVProgressBar;
class QVReportsDeployedTab;
class XKLabel;

class QVReportsDeployedCell : public QVTableViewCell, public QVArmyDelegate {
    PLATFORM_CLASS(QVReportsDeployedCell)
public:
    static constexpr const char* kIdentifier = "ReportsDeployedCell";
    // Configured, and counting down on every frame.
    static std::shared_ptr<QVReportsDeployedCell> create();
    using QVTableViewCell::QVTableViewCell;

    // Leaves the previous army's delegates and joins the new one's.
    void setDeployedArmy(const std::shared_ptr<QVArmyCommon>& army);
    const std::shared_ptr<QVArmyCommon>& deployedArmy() const { return deployedArmy_; }
    void setParentMenu(const std::shared_ptr<QVReportsDeployedTab>& tab) { parentMenu_ = tab; }

    void updateView();
    void updateTimeRemaining();
    void update(QVEvent& event);
    void armyChanged(const std::shared_ptr<QVArmyCommon>& army) override;
    void armyDeleted(const std::shared_ptr<QVArmyCommon>& army) override;
    void didTapGoToSourceLocationButton();
    void didTapGoToDestinationLocationButton();

    std::shared_ptr<XKLabel> missionTypeLabel, targetBuildingTypeLabel, fromLabel, targetPlayerNameLabel, targetTownNameLabel,
        timeRemainingLabel;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVButton> goToSourceButton, goToDestinationButton;

private:
    std::shared_ptr<QVArmyCommon> deployedArmy_;
    std::weak_ptr<QVReportsDeployedTab> parentMenu_;
};

class QVReportsDeployedTab : public QVReportsTab,
                             public QVPlayerCommonDelegate,
                             public platform::ui::TableViewDataSource,
                             public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVReportsDeployedTab)
public:
    static std::shared_ptr<QVReportsDeployedTab> create() { return platform::makeObject<QVReportsDeployedTab>(); }

    // The player's deployed armies, sorted, and the table reloaded.
    void refresh();
    void deployedArmyAdded(const std::shared_ptr<QVArmyCommon>&) override { refresh(); }
    void sortingOrderChanged() override { refresh(); }

    // -1, 0 or 1 by the sorting field: mission words, origin town id, target player and town names
    // (case-insensitive), each falling back to the time to arrival; any other field keeps the list
    // order. Descending reverses the whole result.
    static int compareArmies(const QVArmyCommon& a, const QVArmyCommon& b, std::int32_t field, bool descending);

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(deployedArmies_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

    const std::vector<std::shared_ptr<QVArmyCommon>>& deployedArmies() const { return deployedArmies_; }
    std::shared_ptr<QVTableView> tableView;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVArmyCommon>> deployedArmies_;
};
