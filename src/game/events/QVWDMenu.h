#pragma once
// The guild war event's own dialog: a tab bar over the main tab (where the guild stands and the one
// action that fits), the war's guild rankings, the guild's fortifications and the war's prizes.
// Each tab is built afresh, with new requests, every time it is selected.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVEventCommands.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/events/QVLeaderboardPagedList.h"
#include "game/events/QVWorldDominationWar.h"
#include "game/ui/QVCollectionView.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVGuildSummary;
class QVLootStaticObject;
class QVTimeWidget;
class XKButtonBar;
class XKDynamicLabel;
class XKImageView;
class XKLabel;
class XKTextRun;
class XKWrapperView;

namespace qvwarmenu {
// Which layout the main tab takes; none keeps the one it has (a guild member without an active event).
std::optional<std::string> mainTabConfiguration(const QVEventLeaderboardStaticObject* event, bool inGuild, const std::optional<std::string>& warState,
                                                bool inWarScene, bool mayDeclareWar);
// The world of a board row: the last four characters of the id read as a number, nothing for a
// shorter id or one that is no whole number there.
std::string entryWorldText(const std::string& worldId);
// The world of the own guild's row: as given up to 1000, else the world within its thousand.
std::string ownWorldText(std::int32_t worldId);
}  // namespace qvwarmenu

// What every war tab is: a view controller made by class name and given the menu.
class QVWDTab : public XKViewController {
    PLATFORM_CLASS(QVWDTab)
public:
    virtual void initWithParent(const std::shared_ptr<XKDialog>& parent) { parent_ = parent; }
    std::shared_ptr<XKDialog> parent() const { return parent_.lock(); }

private:
    std::weak_ptr<XKDialog> parent_;
};

class QVWDMenu : public XKDialog {
    PLATFORM_CLASS(QVWDMenu)
public:
    enum Tab : std::int32_t { Main = 0, Rankings = 1, Buildings = 2, Rewards = 3 };
    static std::shared_ptr<QVWDMenu> create() { return initWithInitialTabIndex(Main); }
    static std::shared_ptr<QVWDMenu> initWithInitialTabIndex(std::int32_t index);
    std::shared_ptr<QVWDMenu> debugCloneDialog() const { return initWithInitialTabIndex(selectedTabIndex); }
    static std::vector<std::string> defaultTabs() { return {"QVWDMainTab", "QVWDRankingsTab", "QVWDBuildingsTab", "QVWDRewardsTab"}; }

    // Builds the tab at that index anew; an index outside the tabs is ignored with a log line.
    void selectTab(std::int32_t index);
    void didTapMainTabButton() { selectTab(Main); }
    void didTapRankingsTabButton() { selectTab(Rankings); }
    void didTapBuildingsTabButton() { selectTab(Buildings); }
    void didTapRewardsTabButton() { selectTab(Rewards); }

    const std::vector<std::string>& tabDialogs() const { return tabDialogs_; }
    const std::shared_ptr<XKViewController>& selectedTab() const { return selectedTab_; }

    std::int32_t selectedTabIndex = Main;
    std::shared_ptr<XKWrapperView> wrapperView;
    std::shared_ptr<XKButtonBar> buttonBar;
    std::shared_ptr<QVButton> mainTabButton, rankingsTabButton, buildingsTabButton, rewardsTabButton;

protected:
    void viewDidLoad() override;

private:
    std::vector<std::string> tabDialogs_ = defaultTabs();
    std::shared_ptr<XKViewController> selectedTab_;
};

class QVWDMainTab : public QVWDTab, public QVWorldDominationWarDelegate {
    PLATFORM_CLASS(QVWDMainTab)
public:
    static constexpr const char* kPreEvent = "WD Main Tab Pre Event Config";
    static constexpr const char* kPostEvent = "WD Main Tab Post Event Config";
    static constexpr const char* kInWDScene = "WD Main Tab In WD Scene Config";
    static constexpr const char* kEnterWar = "WD Main Tab Enter War Config";
    static constexpr const char* kGeneratingResult = "WD Main Tab Generating Result Config";
    static constexpr const char* kLeader = "WD Main Tab Leader Config";
    static constexpr const char* kMember = "WD Main Tab Member Config";
    static constexpr const char* kNotInGuildPreEvent = "WD Main Tab Not In Guild Pre Event Config";
    static constexpr const char* kNotInGuild = "WD Main Tab Not In Guild Config";

    static std::shared_ptr<QVWDMainTab> create() { return platform::makeObject<QVWDMainTab>(); }
    ~QVWDMainTab() override;
    void initWithParent(const std::shared_ptr<XKDialog>& parent) override;

    void onTimerTick();
    void updateView();
    // The layout the last updateView applied; empty before the first.
    const std::string& appliedConfiguration() const { return applied_; }

    void didTapDeclareWarButton();
    void didTapJoinWarButton();
    void didTapJoinAllianceButton();

    void worldDominationWarChanged() override;
    void worldDominationStateChanged(const std::string&) override { updateView(); }
    void worldDominationWarEnded() override { updateView(); }

    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    bool waitingToEnterWar = false;

    std::shared_ptr<XKImageView> backgroundImageView, darkPanelImageView;
    std::shared_ptr<XKLabel> eventEndingTitleLabel, searchingLabel, descriptionLabel, inWarDescriptionLabel, actionLabel, dateLabel;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<QVButton> declareWarButton, joinWarButton, joinAllianceButton;
    std::shared_ptr<XKTextRun> rivalGuildNameTextRun;
    std::shared_ptr<XKDynamicLabel> worldDominationLabel;
    std::string dateFormat = "MMM d";

protected:
    void viewDidLoad() override;

private:
    std::string applied_;
};

class QVWDRankingsCell : public QVTableViewCell {
    PLATFORM_CLASS(QVWDRankingsCell)
public:
    static constexpr const char* kIdentifier = "WDRankingsCellIdentifier";
    static std::shared_ptr<QVWDRankingsCell> create();
    using QVTableViewCell::QVTableViewCell;

    // A player's row shows its rank, name and score with no world; a value that is no row empties
    // the cell. Only a guild's row opens its guild.
    void setLeaderboardCell(const platform::Value& entry);
    void setLeaderboardCellAsPlayerGuildWithRank(std::int32_t rank, std::int32_t score, std::int32_t worldId);
    void changeFontColorsAsPlayer(bool isPlayer);
    bool highlighted() const { return highlighted_; }

    std::shared_ptr<XKLabel> rankLabel, nameLabel, strengthLabel, worldLabel;
    std::shared_ptr<QVGuildSummary> guildSummary;

private:
    bool highlighted_ = false;
};

// The war's guild board, paged by the rule every leaderboard list follows.
class QVWDRankingsTab : public QVWDTab,
                        public platform::ui::TableViewDataSource,
                        public platform::ui::TableViewDelegate,
                        public QVGetLeaderboardInfoCommandProtocol,
                        public QVLeaderboardShowMoreDelegate {
    PLATFORM_CLASS(QVWDRankingsTab)
public:
    using Row = QVLeaderboardPagedList::Row;

    static std::shared_ptr<QVWDRankingsTab> create() { return platform::makeObject<QVWDRankingsTab>(); }
    ~QVWDRankingsTab() override;
    void initWithParent(const std::shared_ptr<XKDialog>& parent) override;

    void didTapShowMoreButton() override;
    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;
    void serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) override;

    // None in the event's announcement.
    const std::shared_ptr<QVLeaderboardPagedList>& pagedList() const { return list_; }
    std::size_t rowCount() const;
    Row rowAt(std::size_t row) const;

    int numberOfRowsInSection(platform::ui::TableView&, int) override;
    std::optional<double> heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    // None in the event's announcement.
    std::shared_ptr<QVEventLeaderboardStaticObject> event;

    std::shared_ptr<platform::ui::View> wrapperView, blockingView;
    std::shared_ptr<QVTableView> tableView;
    std::shared_ptr<XKLabel> metricLabel, descriptionLabel;

protected:
    void viewDidLoad() override;

private:
    void setBlocking(bool on);

    std::shared_ptr<QVLeaderboardPagedList> list_;
};

class QVWDRewardsTab : public QVWDTab, public XKCollectionViewDataSource, public XKCollectionViewDelegate {
    PLATFORM_CLASS(QVWDRewardsTab)
public:
    static std::shared_ptr<QVWDRewardsTab> create() { return platform::makeObject<QVWDRewardsTab>(); }
    ~QVWDRewardsTab() override;
    void initWithParent(const std::shared_ptr<XKDialog>& parent) override;

    int numberOfSections(platform::ui::CollectionView&) override { return 1; }
    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(lootItems.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    std::shared_ptr<QVEventLeaderboardStaticObject> event;
    std::vector<std::shared_ptr<QVLootStaticObject>> lootItems;
    std::vector<QVEventLeaderboardRewardStaticObject::Band> rankings;

    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKImageView> backgroundImageView, gridPanelImageView;

protected:
    void viewDidLoad() override;
};

// Registers the war menu, its tabs, cells and the fortification record.
void qvRegisterWarMenu();
