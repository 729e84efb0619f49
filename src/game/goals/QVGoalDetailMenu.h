#pragma once
// One goal in full: its large picture, name and text, the rewards in one strip, its progress, the
// time a limited goal has left, the show-me pointer's button and, for limited and personal goals, the
// chain's offer behind the info button.
#include <cstdint>
#include <memory>
#include <string>

#include <vector>

#include "game/ui/QVCollectionView.h"
#include "kit/ui/XKCollectionView.h"
#include "kit/ui/XKDialog.h"

class QVEvent;
class QVItemStaticObject;
class QVButton;
class QVGoal;
class QVProgressBar;
class QVTimeWidget;
class XKAsyncImageView;
class XKImageView;
class XKLabel;

namespace qvgoals {
// Whether the goal's show-me button shows: outside the war scene, for a goal with a show-me type,
// while the game's goal pointers are on.
bool shouldDisplayShowMeButtonForGoal(const QVGoal& goal);
}  // namespace qvgoals

class QVGoalDetailMenu : public XKDialog {
    PLATFORM_CLASS(QVGoalDetailMenu)
public:
    static std::shared_ptr<QVGoalDetailMenu> create() { return platform::makeObject<QVGoalDetailMenu>(); }
    static std::shared_ptr<QVGoalDetailMenu> initWithGoal(const std::shared_ptr<QVGoal>& goal);
    // Takes the goal once; a running limited goal's time is redrawn every frame.
    void setGoal(const std::shared_ptr<QVGoal>& goal);
    const std::shared_ptr<QVGoal>& goal() const { return goal_; }
    std::shared_ptr<QVGoalDetailMenu> debugCloneDialog() const { return initWithGoal(goal_); }

    // The reward strip, the item lines, the buttons and the progress.
    void updateView();
    void onPreRender(QVEvent& event);
    void didTapInfoButton();
    void didTapShowMeButton();

    std::shared_ptr<QVButton> infoButton, showMeButton;
    std::shared_ptr<QVTimeWidget> timeWidget;
    std::shared_ptr<XKAsyncImageView> goalImageView;
    std::shared_ptr<XKLabel> nameLabel, descriptionLabel, rewardLabel, itemRewardLabel;
    std::shared_ptr<XKLabel> moneyRewardLabel, xpRewardLabel, foodRewardLabel, oilRewardLabel, ironRewardLabel, titaniumRewardLabel,
        uraniumRewardLabel;
    std::shared_ptr<XKImageView> moneyRewardImageView, xpRewardImageView, foodRewardImageView, oilRewardImageView, ironRewardImageView,
        titaniumRewardImageView, uraniumRewardImageView;
    std::shared_ptr<XKImageView> rewardContainer;
    std::shared_ptr<QVProgressBar> progressBar;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGoal> goal_;
    std::shared_ptr<int> frameListener_;
};

// A goal chain's offer: its title and text over every item the chain's steps give. Also the
// start-up popup "limited_goals" for the most urgent limited or personal goal.
class QVLimitedTimeGoalMenu : public XKDialog, public XKCollectionViewDataSource {
    PLATFORM_CLASS(QVLimitedTimeGoalMenu)
public:
    static constexpr const char* kPopupName = "limited_goals";
    static constexpr const char* kSmallGrid = "Limited Time Goal Grid Small Background Image View";
    static constexpr const char* kLargeGrid = "Limited Time Goal Grid Large Background Image View";
    static std::shared_ptr<QVLimitedTimeGoalMenu> create() { return platform::makeObject<QVLimitedTimeGoalMenu>(); }
    static std::shared_ptr<QVLimitedTimeGoalMenu> initWithGoal(const std::shared_ptr<QVGoal>& goal);
    // Takes the goal once and gathers its chain's item rewards.
    void setGoal(const std::shared_ptr<QVGoal>& goal);
    const std::shared_ptr<QVGoal>& goal() const { return goal_; }
    std::shared_ptr<QVLimitedTimeGoalMenu> debugCloneDialog() const { return initWithGoal(goal_); }
    void didTapOkayButton() { hide(); }

    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);

    int numberOfItemsInSection(platform::ui::CollectionView&, int) override { return static_cast<int>(items.size()); }
    std::shared_ptr<platform::ui::CollectionViewCell> cellForItem(platform::ui::CollectionView& view, platform::ui::IndexPath path) override;

    // Parallel: the item row, its amount and the chain step that gives it.
    std::vector<std::shared_ptr<QVItemStaticObject>> items;
    std::vector<std::int32_t> amounts, chainSteps;
    std::shared_ptr<XKImageView> gridBackgroundImageView;
    std::shared_ptr<QVCollectionView> collectionView;
    std::shared_ptr<XKLabel> infoLabel;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGoal> goal_;
};

void qvRegisterGoalDetailMenu();
