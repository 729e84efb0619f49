#pragma once
// The reports menu's tab of the armies marching on the player's bases, enemies and allies alike,
// with what the player's detection reveals of each; a hint to upgrade the sensor tower shows while
// any listed army is not fully identified. Stronghold attackers leave the list once they arrive.
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "game/model/QVIncomingArmy.h"
#include "game/model/QVPlayer.h"
#include "game/reports/QVReportsTab.h"
#include "game/ui/QVTableView.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVEvent;
class QVProgressBar;
class QVReportsIncomingArmiesTab;
class XKLabel;
class XKWrapperView;

class QVReportsIncomingArmyCell : public QVTableViewCell, public QVIncomingArmyDelegate {
    PLATFORM_CLASS(QVReportsIncomingArmyCell)
public:
    static constexpr const char* kIdentifier = "ReportsIncomingArmyCell";
    // Configured, and counting down on every frame.
    static std::shared_ptr<QVReportsIncomingArmyCell> create();
    using QVTableViewCell::QVTableViewCell;

    // Leaves the previous army's delegates and joins the new one's.
    void setIncomingArmy(const std::shared_ptr<QVIncomingArmy>& army);
    const std::shared_ptr<QVIncomingArmy>& incomingArmy() const { return incomingArmy_; }
    void setParentMenu(const std::shared_ptr<QVReportsIncomingArmiesTab>& tab) { parentMenu_ = tab; }

    void updateView();
    void updateTimeRemaining();
    void update(QVEvent& event);
    void incomingArmyChanged(const std::shared_ptr<QVIncomingArmy>& army) override;
    void incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>& army) override;
    void didTapGoToSourceLocationButton();
    void didTapGoToDestinationLocationButton();

    std::shared_ptr<XKLabel> missionTypeLabel, targetBuildingTypeLabel, destinationBuildingUnknownLabel, sourcePlayerNameLabel,
        sourcePlayerUnknownLabel, sourceTownNameLabel, sourceTownUnknownLabel, targetTownNameLabel, timeRemainingLabel,
        timeUnknownLabel;
    std::shared_ptr<QVProgressBar> progressBar;
    std::shared_ptr<QVButton> goToSourceButton, goToDestinationButton;

private:
    std::shared_ptr<QVIncomingArmy> incomingArmy_;
    std::weak_ptr<QVReportsIncomingArmiesTab> parentMenu_;
};

class QVReportsIncomingArmiesTab : public QVReportsTab,
                                   public QVPlayerCommonDelegate,
                                   public platform::ui::TableViewDataSource,
                                   public platform::ui::TableViewDelegate {
    PLATFORM_CLASS(QVReportsIncomingArmiesTab)
public:
    static std::shared_ptr<QVReportsIncomingArmiesTab> create() { return platform::makeObject<QVReportsIncomingArmiesTab>(); }

    // The player's incoming armies without the stronghold attackers that have arrived, sorted; the
    // table reloaded, the empty text and the sensor tower hint set.
    void refresh();
    void incomingArmyAdded(const std::shared_ptr<QVIncomingArmy>&) override { refresh(); }
    void sortingOrderChanged() override { refresh(); }

    // -1, 0 or 1. Known arrival times first, soonest first; equal times (or none on both) equal.
    static int compareIncomingArmyTimes(const QVIncomingArmy& a, const QVIncomingArmy& b);
    // Known destination buildings first, by behaviour as unsigned numbers, then the time order.
    static int compareIncomingArmyBehaviors(const QVIncomingArmy& a, const QVIncomingArmy& b);
    // The list order of a sorting field. Descending reverses the primary order of every field; the
    // time tie-break of the from and to fields stays soonest first.
    static int compareIncomingArmies(const QVIncomingArmy& a, const QVIncomingArmy& b, std::int32_t field, bool descending);
    // What the from field sorts by: source player and town names, an unknown part as "?".
    static std::string sourceSortKey(const QVIncomingArmy& army);

    int numberOfRowsInSection(platform::ui::TableView&, int) override { return static_cast<int>(incomingArmies_.size()); }
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath) override;
    void didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) override;

    const std::vector<std::shared_ptr<QVIncomingArmy>>& incomingArmies() const { return incomingArmies_; }
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<XKLabel> upgradeSensorTowerLabel;
    std::shared_ptr<XKWrapperView> wrapperView;
    float wrapperViewDefaultPosition = 0, wrapperViewInsetPosition = 0;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::shared_ptr<QVIncomingArmy>> incomingArmies_;
};
