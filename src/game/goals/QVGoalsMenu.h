#pragma once
// src/game/goals: the goals list with its claims, the badge of unclaimed rewards, and the reward
// popups (daily, level-up, rare random reward).
//
// The goals menu lists the recommended goal on top and the other current goals below, grouped by
// category; a complete goal's row claims its reward, an incomplete one opens the goal's details.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/commands/QVItemCommands.h"
#include "game/model/QVGoal.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKImageView.h"
#include "platform/Value.h"
#include "platform/ui/TableView.h"

class QVButton;
class QVEvent;
class XKAsyncImageView;
class XKDynamicLabel;
class XKImageRun;
class XKLabel;
class XKTextRun;

struct QVGoalCellDelegate {
    virtual ~QVGoalCellDelegate() = default;
    virtual void goalCellDidClaimReward() {}
    virtual void goalCellDidExpire() {}
};

namespace qvgoals {
// The goals the list shows: active now or complete, less the recommended goal, by display order
// (ties keep the player's order).
std::vector<std::shared_ptr<QVGoal>> listedGoals(const std::vector<std::shared_ptr<QVGoal>>& active, const std::shared_ptr<QVGoal>& recommended);
// Item rewards of a goal as (item id, quantity), in the JSON text's order: keys that are no whole
// numbers are skipped, quantities saturate; a text that is no object gives none.
std::vector<std::pair<std::int32_t, std::int32_t>> itemRewards(const QVGoal& goal);
// The same of an item-reward object (a chain step's), logged under that goal id.
std::vector<std::pair<std::int32_t, std::int32_t>> itemRewards(const platform::Dictionary& items, std::int32_t goalId);
// The floating texts a claim raises: the resources (format 2), then one entry per item with a row.
platform::Array claimEntries(const QVGoal& goal);
}  // namespace qvgoals

class QVGoalCell : public QVTableViewCell, public QVGoalClaimRewardCommandProtocol, public QVGoalDelegate {
    PLATFORM_CLASS(QVGoalCell)
public:
    static constexpr const char* kReuseIdentifier = "GoalCell";
    // The table-cell initialiser with the default configuration: not a goal delegate (the menu
    // refreshes its cells itself).
    static std::shared_ptr<QVGoalCell> create();
    // A cell that also hears when goals are read.
    static std::shared_ptr<QVGoalCell> init();
    std::shared_ptr<QVGoalCell> debugCloneDialog() const { return init(); }
    using QVTableViewCell::QVTableViewCell;

    const std::shared_ptr<QVGoal>& goal() const { return goal_; }
    void setGoal(const std::shared_ptr<QVGoal>& goal);
    void setDelegate(const std::shared_ptr<platform::Object>& delegate) { delegate_ = delegate; }
    void refreshView();
    void refreshCell();
    void showRewards();
    void hasReadChanged() override;
    void onPreRender(QVEvent& event);
    void didTapClaimRewardButton();
    void serviceDidFinishClaimReward() override;
    void serviceDidFinishClaimRewardWithError(const std::string& reason) override;
    bool claimInFlight() const { return claimInFlight_; }

    platform::Array floatingTextEntries;
    std::shared_ptr<XKAsyncImageView> goalImageView;
    std::shared_ptr<XKImageView> arrowImageView;
    std::shared_ptr<XKLabel> descriptionLabel;
    std::shared_ptr<XKDynamicLabel> progressLabel;
    std::shared_ptr<XKLabel> rewardsLabel;
    std::shared_ptr<XKTextRun> rewardTextRun, itemRewardTextRun;
    std::shared_ptr<XKTextRun> moneyRewardTextRun, xpRewardTextRun, foodRewardTextRun, oilRewardTextRun, ironRewardTextRun,
        titaniumRewardTextRun, uraniumRewardTextRun;
    std::shared_ptr<XKImageRun> moneyRewardImageRun, xpRewardImageRun, foodRewardImageRun, oilRewardImageRun, ironRewardImageRun,
        titaniumRewardImageRun, uraniumRewardImageRun;
    std::shared_ptr<QVButton> claimRewardButton;
    std::shared_ptr<XKImageView> callOutNewImageView, callOutLimitedTimeImageView;
    std::shared_ptr<XKLabel> limitedTimeLeftLabel, recommendedLabel;

private:
    void adoptControls();
    void applyConfigurationNamed(const char* name);
    std::shared_ptr<QVGoal> goal_;
    std::weak_ptr<platform::Object> delegate_;
    bool listening_ = false;
    // The shown goal was active at the last look: its end is told to the delegate once.
    bool shownActive_ = false;
    bool claimInFlight_ = false;
    // Taken at the tap: the reply's goals may refill this cell before the success arrives.
    platform::Array claimedEntries_;
};

class QVGoalSectionHeader : public XKImageView {
    PLATFORM_CLASS(QVGoalSectionHeader)
public:
    static std::shared_ptr<QVGoalSectionHeader> create();
    using XKImageView::XKImageView;
    std::shared_ptr<XKLabel> headerLabel;
};

// The count of goals whose reward waits to be claimed, on the HUD's goals button.
class QVGoalBadgeView : public QVBadgeView {
    PLATFORM_CLASS(QVGoalBadgeView)
public:
    static std::shared_ptr<QVGoalBadgeView> create() { return make<QVGoalBadgeView>(); }
    using QVBadgeView::QVBadgeView;
    void refreshView() override;
};

class QVGoalsMenu : public XKDialog,
                    public platform::ui::TableViewDataSource,
                    public platform::ui::TableViewDelegate,
                    public QVGoalCellDelegate,
                    public QVPlayerCommonDelegate {
    PLATFORM_CLASS(QVGoalsMenu)
public:
    static constexpr double kHeaderHeight = 37;
    static constexpr int kGoalTableTag = 100;
    static constexpr int kRecommendedTableTag = 200;
    // Counts the goals as looked at and listens to the player.
    static std::shared_ptr<QVGoalsMenu> init();
    // Made by name (the HUD's goals button): the same as init.
    static std::shared_ptr<QVGoalsMenu> create() { return init(); }
    std::shared_ptr<QVGoalsMenu> debugCloneDialog() const { return init(); }
    ~QVGoalsMenu() override;

    void hide() override;
    void refreshView();
    void loadGoals();
    void goalCellDidClaimReward() override { refreshView(); }
    void goalCellDidExpire() override { refreshView(); }
    void goalsChanged() override { refreshView(); }

    int numberOfSections(platform::ui::TableView& table) override;
    int numberOfRowsInSection(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::TableViewCell> cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;
    std::optional<double> heightForHeaderInSection(platform::ui::TableView& table, int section) override;
    std::shared_ptr<platform::ui::View> viewForHeaderInSection(platform::ui::TableView& table, int section) override;
    std::string titleForHeaderInSection(platform::ui::TableView& table, int section) const;
    void didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) override;

    std::shared_ptr<QVTableView> tableView, recommendedView;
    std::shared_ptr<XKImageView> recommendedBackground;
    std::shared_ptr<QVGoalCell> recommendedCell;
    std::shared_ptr<QVGoal> recommendedGoal;
    std::vector<std::string> sections;
    std::vector<std::vector<std::shared_ptr<QVGoal>>> goalsData;

protected:
    void viewDidLoad() override;

private:
    bool isRecommendedTable(const platform::ui::TableView& table) const { return recommendedView && &table == recommendedView.get(); }
    std::shared_ptr<QVGoal> goalAt(const platform::ui::TableView& table, platform::ui::IndexPath path) const;
};

// Registers the goals' classes.
void qvRegisterGoalsMenus();
