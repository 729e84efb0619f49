/*
 * Turns the player's active goals into table rows and carries a row's reward claim through to its
 * reply. loadGoals filters and sorts the goals into two parallel vectors, which the table
 * callbacks then read by section and row. Cells draw one goal each, count down a limited goal's
 * time on the frame event, and send the claim command. When a claim succeeds or a shown goal runs
 * out, the cell tells the menu through its weak delegate, and the menu rebuilds its lists and
 * reloads both tables. The badge works apart from this and reads the number of unclaimed rewards
 * straight from QVGoal.
 */
#include "game/goals/QVGoalsMenu.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <limits>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVItemStaticObject.h"
#include "game/hud/QVBaseHUD.h"
#include "game/menus/QVMenuSupport.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVAbstractAudio.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// The names given here are the members' own names, so renaming a member also changes the name it
// is known by outside C++. The tap handler is listed under its selector-style name with a colon
// although the C++ method takes no argument.
void describeQVGoalCell(platform::ClassInfo& i) {
    using C = QVGoalCell;
    XK_PROPERTY(i, C, goalImageView);
    XK_PROPERTY(i, C, arrowImageView);
    XK_PROPERTY(i, C, descriptionLabel);
    XK_PROPERTY(i, C, progressLabel);
    XK_PROPERTY(i, C, rewardsLabel);
    XK_PROPERTY(i, C, rewardTextRun);
    XK_PROPERTY(i, C, itemRewardTextRun);
    XK_PROPERTY(i, C, moneyRewardTextRun);
    XK_PROPERTY(i, C, xpRewardTextRun);
    XK_PROPERTY(i, C, foodRewardTextRun);
    XK_PROPERTY(i, C, oilRewardTextRun);
    XK_PROPERTY(i, C, ironRewardTextRun);
    XK_PROPERTY(i, C, titaniumRewardTextRun);
    XK_PROPERTY(i, C, uraniumRewardTextRun);
    XK_PROPERTY(i, C, moneyRewardImageRun);
    XK_PROPERTY(i, C, xpRewardImageRun);
    XK_PROPERTY(i, C, foodRewardImageRun);
    XK_PROPERTY(i, C, oilRewardImageRun);
    XK_PROPERTY(i, C, ironRewardImageRun);
    XK_PROPERTY(i, C, titaniumRewardImageRun);
    XK_PROPERTY(i, C, uraniumRewardImageRun);
    XK_PROPERTY(i, C, claimRewardButton);
    XK_PROPERTY(i, C, callOutNewImageView);
    XK_PROPERTY(i, C, callOutLimitedTimeImageView);
    XK_PROPERTY(i, C, limitedTimeLeftLabel);
    XK_PROPERTY(i, C, recommendedLabel);
    i.addMethod("didTapClaimRewardButton:", platform::bindMethod(&C::didTapClaimRewardButton));
    qvAddCloneMethod<C>(i);
}

void describeQVGoalSectionHeader(platform::ClassInfo& i) { XK_PROPERTY(i, QVGoalSectionHeader, headerLabel); }

void describeQVGoalsMenu(platform::ClassInfo& i) {
    using M = QVGoalsMenu;
    XK_PROPERTY(i, M, tableView);
    XK_PROPERTY(i, M, recommendedView);
    XK_PROPERTY(i, M, recommendedBackground);
    XK_PROPERTY(i, M, recommendedCell);
    qvAddCloneMethod<M>(i);
}

// Parses the whole key as a decimal int32 and leaves out untouched on failure. The empty key is
// refused first, because strtoll would stop at the terminator and it would pass as 0. "12" gives
// 12 and "-3" gives -3; "12a" fails because parsing stops at the 'a', and "3000000000" fits a long
// long but fails the int32 range.
bool wholeNumber(const std::string& key, std::int32_t& out) {
    if (key.empty()) return false;
    // strtoll sets errno on overflow but does not clear it on success, so a value left by an
    // earlier call would make a good key fail.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(key.c_str(), &end, 10);
    if (errno != 0 || !end || *end != '\0' || v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVGoalCell, QVTableViewCell, describeQVGoalCell)
PLATFORM_CLASS_IMPL_WITH(QVGoalSectionHeader, XKImageView, describeQVGoalSectionHeader)
PLATFORM_CLASS_IMPL(QVGoalBadgeView, QVBadgeView)
PLATFORM_CLASS_IMPL_WITH(QVGoalsMenu, XKDialog, describeQVGoalsMenu)

// --- the list's rules ------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVGoal>> qvgoals::listedGoals(const std::vector<std::shared_ptr<QVGoal>>& active,
                                                          const std::shared_ptr<QVGoal>& recommended) {
    std::vector<std::shared_ptr<QVGoal>> out;
    for (const auto& goal : active) {
        // The recommended goal is matched by id and not by pointer, so another object for the same
        // goal is left out too.
        if (!goal || (recommended && goal->goalId == recommended->goalId)) continue;
        // A complete goal past its end stays, so that its reward can still be claimed.
        if (goal->isActiveNow() || goal->requirementsMet()) out.push_back(goal);
    }
    // This order also decides the order of the menu's sections, since loadGoals opens a section
    // when it first meets its category.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->displayOrder < b->displayOrder; });
    return out;
}

std::vector<std::pair<std::int32_t, std::int32_t>> qvgoals::itemRewards(const QVGoal& goal) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    const auto items = goal.itemReward();
    if (!items) {
        platform::logWarning("QVGoalCell: goal %d's item rewards are no JSON object; none shown", goal.goalId);
        return out;
    }
    return itemRewards(*items, goal.goalId);
}

std::vector<std::pair<std::int32_t, std::int32_t>> qvgoals::itemRewards(const platform::Dictionary& items, std::int32_t goalId) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const auto& [key, quantity] : items) {
        std::int32_t id = 0;
        if (!wholeNumber(key, id)) {
            platform::logWarning("QVGoalCell: goal %d's item reward key \"%s\" is no item id; skipped", goalId, key.c_str());
            continue;
        }
        // A quantity that is not a number becomes 0, but its entry is kept; only a bad key drops
        // an entry.
        out.push_back({id, quantity.isNumber() ? platform::saturatingInt32(quantity.doubleValue()) : 0});
    }
    return out;
}

platform::Array qvgoals::claimEntries(const QVGoal& goal) {
    platform::Array entries = QVFloatingDialog::standardEntryArrayWithFormat(2, goal.resourceReward());
    // Items without a static row are left out, as there is no row to build the floating text from.
    // showRewards applies the same test.
    for (const auto& [id, quantity] : itemRewards(goal))
        if (auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(id))
            entries.push_back(Value(QVFloatingDialog::standardEntryForItem(*row, quantity)));
    return entries;
}

// --- cell ------------------------------------------------------------------------------------------

std::shared_ptr<QVGoalCell> QVGoalCell::create() {
    auto cell = make<QVGoalCell>(platform::ui::TableViewCellStyle::Default, std::string(kReuseIdentifier));
    // The configuration can only be applied once the cell is owned by a shared pointer, hence here
    // and not in a constructor. The controls are adopted after it because it may supply them.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    cell->adoptControls();
    return cell;
}

std::shared_ptr<QVGoalCell> QVGoalCell::init() {
    auto cell = create();
    QVGoal::addDelegate(cell);
    return cell;
}

void QVGoalCell::adoptControls() {
    qvAdoptControls(*contentView(), sharedAs<QVGoalCell>(),
                    {goalImageView, arrowImageView, descriptionLabel, progressLabel, rewardsLabel, claimRewardButton, callOutNewImageView,
                     callOutLimitedTimeImageView, limitedTimeLeftLabel, recommendedLabel});
}

// Without a configuration of that name the cell keeps its present look, and refreshView still goes
// on to fill in the goal.
void QVGoalCell::applyConfigurationNamed(const char* name) {
    auto c = XKConfiguration::configurationNamed(name);
    if (!c) {
        platform::logError("QVGoalCell: no configuration \"%s\"", name);
        return;
    }
    xkSetConfiguration(sharedAs<QVGoalCell>(), c);
    // A configuration may bring views of its own.
    adoptControls();
}

void QVGoalCell::setGoal(const std::shared_ptr<QVGoal>& goal) {
    // A reused cell may still show the last goal's rewards. Only showRewards, reached for a
    // complete goal, brings the label back.
    hideView(rewardsLabel, true);
    // A new goal must not inherit the old one's active state: a cell that showed a running goal
    // and is refilled with one past its end would otherwise report an expiry on the next frame.
    // The same goal object keeps the flag, so its real end is still told after a reload.
    if (goal != goal_) shownActive_ = false;
    goal_ = goal;
    refreshView();
}

void QVGoalCell::refreshCell() {
    hideView(rewardsLabel, true);
    refreshView();
}

// Rebuilds the cell from goal_. The configuration comes first because it can replace views and
// their look; the texts and hidden states set after it would otherwise be lost.
void QVGoalCell::refreshView() {
    const auto goal = goal_;
    if (!goal) return;
    const bool regular = goal->isRegular(), recommended = goal->isRecommended();
    applyConfigurationNamed(recommended ? (regular ? "Recommended Goal Cell" : "Recommended Goal Cell Limited")
                                        : (regular ? "Default Goal Cell" : "Default Goal Cell Limited"));
    if (!regular) {
        if (limitedTimeLeftLabel) limitedTimeLeftLabel->setTitle(QVUtilsCommon::formattedStringFromSeconds(goal->deltaLimitedTimeLeft()));
        if (goal->isActiveNow()) {
            shownActive_ = true;
            // One frame listener for the cell's life, whatever goals it shows.
            if (!listening_) {
                listening_ = true;
                QVBroadcaster::sharedInstance().addEventListener(&QVGoalCell::onPreRender, sharedAs<QVGoalCell>(), QVMsgPreRenderEvent::kType);
            }
        } else {
            hideView(callOutLimitedTimeImageView, true);
        }
    }
    // Hidden by default and shown again further down only for an incomplete goal that needs two or
    // more.
    hideView(progressLabel, true);
    if (goalImageView) goalImageView->setImagePath(goal->imagePath());
    if (descriptionLabel) descriptionLabel->setTitle(platform::uppercaseStringGetter(goal->displayName()));
    // Sets the new-goal marks to match the configuration just applied. The same method also runs
    // alone, as the goal delegate's callback, when the read state changes.
    hasReadChanged();
    // Complete goals swap the arrow for the claim button, incomplete ones do the reverse. An
    // incomplete goal with an empty requirement list takes neither branch and keeps the arrow and
    // button as the configuration left them.
    if (goal->requirementsMet()) {
        hideView(progressLabel, true);
        hideView(arrowImageView, true);
        hideView(claimRewardButton, false);
        if (!regular) {
            if (limitedTimeLeftLabel) limitedTimeLeftLabel->setTitle(localized("COMPLETED!"));
            if (callOutLimitedTimeImageView)
                if (auto c = XKConfiguration::configurationNamed("Call Out Limited Time Image View Completed")) callOutLimitedTimeImageView->setConfiguration(c);
        }
        showRewards();
    } else if (!goal->requirements.empty()) {
        hideView(arrowImageView, false);
        hideView(claimRewardButton, true);
        if (!regular && callOutLimitedTimeImageView)
            if (auto c = XKConfiguration::configurationNamed("Call Out Limited Time Image View")) callOutLimitedTimeImageView->setConfiguration(c);
        const std::int32_t required = goal->amountRequired(), completed = goal->amountCompleted();
        // A goal that needs only one of something shows no counter. With 5 required and 3
        // completed the label reads "PROGRESS: 3/5".
        if (required >= 2 && progressLabel) {
            hideView(progressLabel, false);
            progressLabel->setTitleParameters({Value(completed), Value(required)});
            // Not a text key: the numbers only.
            progressLabel->setTitle("PROGRESS: " + std::to_string(completed) + "/" + std::to_string(required));
        }
    }
    if (rewardTextRun) rewardTextRun->setText(localized("REWARD:"));
}

void QVGoalCell::hasReadChanged() {
    // A cell without a goal counts as read. This matters for cells made by init, which are goal
    // delegates before setGoal has been called.
    const bool unread = goal_ && goal_->isUnread();
    hideView(callOutNewImageView, !unread);
    if (recommendedLabel)
        if (auto c = XKConfiguration::configurationNamed(unread ? "Recommended New Label" : "Recommended Default Label")) recommendedLabel->setConfiguration(c);
}

void QVGoalCell::onPreRender(QVEvent&) {
    const auto goal = goal_;
    // The listener is not removed when the cell is refilled, so a cell that once showed a limited
    // goal still gets here with a regular one.
    if (!goal || goal->isRegular()) return;
    if (goal->isActiveNow()) {
        shownActive_ = true;
        const std::string left = QVUtilsCommon::formattedStringFromSeconds(goal->deltaLimitedTimeLeft());
        // This runs each frame, so the title is set only when the formatted time has changed.
        if (limitedTimeLeftLabel && limitedTimeLeftLabel->title() != left) limitedTimeLeftLabel->setTitle(left);
        return;
    }
    // Told once, when the shown goal stops being active; a goal listed past its end is not news.
    if (!shownActive_) return;
    // Cleared before the delegate is called: the menu answers by reloading its tables, which may
    // refill this very cell, and the expiry must not be told twice.
    shownActive_ = false;
    hideView(callOutLimitedTimeImageView, true);
    if (auto d = std::dynamic_pointer_cast<QVGoalCellDelegate>(delegate_.lock())) d->goalCellDidExpire();
}

void QVGoalCell::showRewards() {
    const auto goal = goal_;
    if (!rewardsLabel || !goal) return;
    // The same run objects are added again on each refresh, so the old ones are taken out first to
    // keep them from piling up in the label.
    rewardsLabel->removeFormatRuns();
    floatingTextEntries = QVFloatingDialog::standardEntryArrayWithFormat(2, goal->resourceReward());
    if (rewardTextRun) rewardsLabel->addFormatRun(rewardTextRun);
    bool added = false;
    // Pairs each resource amount with its text and image run. The members are held by reference,
    // and a run missing from the configuration is null and skipped below.
    const struct {
        std::int32_t amount;
        const std::shared_ptr<XKTextRun>& text;
        const std::shared_ptr<XKImageRun>& image;
    } runs[] = {{goal->moneyReward, moneyRewardTextRun, moneyRewardImageRun},       {goal->xpReward, xpRewardTextRun, xpRewardImageRun},
                {goal->foodReward, foodRewardTextRun, foodRewardImageRun},          {goal->oilReward, oilRewardTextRun, oilRewardImageRun},
                {goal->ironReward, ironRewardTextRun, ironRewardImageRun},          {goal->titaniumReward, titaniumRewardTextRun, titaniumRewardImageRun},
                {goal->uraniumReward, uraniumRewardTextRun, uraniumRewardImageRun}};
    for (const auto& r : runs) {
        // Zero and negative amounts get no runs. A moneyReward of 500 shows its image followed by
        // "x500".
        if (r.amount <= 0) continue;
        if (r.text) r.text->setText("x" + std::to_string(r.amount));
        if (r.image) rewardsLabel->addFormatRun(r.image);
        if (r.text) rewardsLabel->addFormatRun(r.text);
        added = added || r.image || r.text;
    }
    bool first = true;
    for (const auto& [id, quantity] : qvgoals::itemRewards(*goal)) {
        auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(id);
        if (!row) continue;
        floatingTextEntries.push_back(Value(QVFloatingDialog::standardEntryForItem(*row, quantity)));
        // The further items only rise as floating text when claimed.
        if (!first) continue;
        first = false;
        if (itemRewardTextRun) {
            // The name is a value, never a format.
            itemRewardTextRun->setText(" x" + std::to_string(quantity) + " " + row->displayName);
            rewardsLabel->addFormatRun(itemRewardTextRun);
            added = true;
        }
    }
    // The "REWARD:" run does not count as added, so a goal whose rewards give nothing to show
    // leaves the label hidden and not with a bare heading.
    hideView(rewardsLabel, !added);
}

void QVGoalCell::didTapClaimRewardButton() {
    const auto goal = goal_;
    // One claim at a time: a second tap before the reply sends nothing.
    if (!goal || claimInFlight_) return;
    // The flag and the entries are set before the command goes out, so that even a reply arriving
    // during the call finds them in place.
    claimInFlight_ = true;
    claimedEntries_ = qvgoals::claimEntries(*goal);
    QVGoalClaimRewardCommand::claimRewardWithDelegate(sharedAs<QVGoalCell>(), goal->goalId);
}

void QVGoalCell::serviceDidFinishClaimReward() {
    claimInFlight_ = false;
    // Moved to a local because the delegate call at the end may refill or reuse this cell. The
    // explicit clear is needed since a moved-from container is not guaranteed to be empty.
    const auto entries = std::move(claimedEntries_);
    claimedEntries_.clear();
    // Raised before the delegate is told, while the claim button still belongs to the row that was
    // claimed; the delegate's refresh may give this cell to another goal.
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgAddHUDFloatingOverlayEvent>(claimRewardButton, entries));
    QVAbstractAudio::playFrameworkFriendlySound("claim_reward.aifc");
    if (auto d = std::dynamic_pointer_cast<QVGoalCellDelegate>(delegate_.lock())) d->goalCellDidClaimReward();
}

void QVGoalCell::serviceDidFinishClaimRewardWithError(const std::string&) {
    // The command road shows the refusal; the cell stays as it was.
    claimInFlight_ = false;
    claimedEntries_.clear();
}

// --- header and badge -----------------------------------------------------------------------------

std::shared_ptr<QVGoalSectionHeader> QVGoalSectionHeader::create() {
    auto header = make<QVGoalSectionHeader>();
    if (auto c = header->defaultConfiguration()) xkSetConfiguration(header, c);
    // The label is added only if the configuration has not already placed it directly in the
    // header.
    if (header->headerLabel && header->headerLabel->superview().get() != header.get()) header->addSubview(header->headerLabel);
    return header;
}

// show and hide are called only on a change of state, and the label is written only when its
// number differs, so repeated refreshes with the same count do nothing further.
void QVGoalBadgeView::refreshView() {
    const std::int32_t unclaimed = QVGoal::unclaimedRewards();
    if (unclaimed <= 0) {
        if (!isHidden()) hide();
        return;
    }
    if (isHidden()) show();
    if (auto label = badgeLabel()) {
        const std::string text = std::to_string(unclaimed);
        if (label->title() != text) label->setTitle(text);
    }
}

// --- menu -----------------------------------------------------------------------------------------

std::shared_ptr<QVGoalsMenu> QVGoalsMenu::init() {
    // The player may report a goals change as soon as the menu is its delegate, possibly before
    // the view has loaded; refreshView copes by checking each view for null.
    auto m = std::make_shared<QVGoalsMenu>();
    if (auto player = QVPlayerCommon::localPlayerCommon()) {
        player->userOpenedGoalsMenu();
        player->addDelegate(m);
    }
    return m;
}

QVGoalsMenu::~QVGoalsMenu() {
    // A table may outlive the menu if something else still holds it, so it must not keep calling
    // back into a destroyed data source or delegate.
    for (const auto& t : {tableView, recommendedView})
        if (t) {
            t->setDataSource(nullptr);
            t->setDelegate(nullptr);
        }
}

void QVGoalsMenu::hide() {
    XKDialog::hide();
    // Repeats the call made in init, so that goals which arrived while the menu was open are
    // counted as looked at too.
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->userOpenedGoalsMenu();
}

void QVGoalsMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    const auto self = sharedAs<QVGoalsMenu>();
    qvAdoptControls(*view(), self, {recommendedBackground, recommendedView, tableView});
    // The layout's sample cell only shows the look; the top row is made like any other.
    if (recommendedCell) recommendedCell->removeFromSuperview();
    // The tables are told apart by their tags.
    if (tableView) tableView->setTag(kGoalTableTag);
    if (recommendedView) recommendedView->setTag(kRecommendedTableTag);
    for (const auto& t : {tableView, recommendedView})
        if (t) {
            // These pointers share ownership with the menu's own shared pointer but point at its
            // interface base, so no second reference count is created for the same object.
            t->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
            t->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
        }
    // Must come last, as reloading makes the tables ask the data source set just above.
    refreshView();
}

void QVGoalsMenu::refreshView() {
    // Has to run first: the background depends on recommendedGoal, and the reloads read sections
    // and goalsData.
    loadGoals();
    if (recommendedBackground) {
        // With no recommended goal this picks the limited background, the same as for a limited
        // goal.
        const char* name = recommendedGoal && recommendedGoal->isRegular() ? "Recommended Background Default" : "Recommended Background Limited";
        if (auto c = XKConfiguration::configurationNamed(name)) recommendedBackground->setConfiguration(c);
        else platform::logError("QVGoalsMenu: no configuration \"%s\"", name);
    }
    if (tableView) tableView->reloadData();
    if (recommendedView) recommendedView->reloadData();
}

// Keeps sections and goalsData in step: goalsData[i] holds the goals of sections[i], and both are
// cleared and grown together. Without a local player both stay empty and recommendedGoal is null.
void QVGoalsMenu::loadGoals() {
    auto player = QVPlayerCommon::localPlayerCommon();
    recommendedGoal = player ? player->recommendedGoal() : nullptr;
    sections.clear();
    goalsData.clear();
    for (const auto& goal : qvgoals::listedGoals(player ? player->activeGoals() : std::vector<std::shared_ptr<QVGoal>>{}, recommendedGoal)) {
        std::string category = goal->displayCategory();
        // Goals without a category share one section whose header shows as blank.
        if (category.empty()) category = " ";
        // Goals of one category need not be neighbours in the sorted list. Categories A, B, A give
        // the sections A and B, with the first and third goals under A and the second under B.
        const auto at = std::find(sections.begin(), sections.end(), category);
        if (at == sections.end()) {
            sections.push_back(category);
            goalsData.push_back({goal});
        } else {
            goalsData[static_cast<std::size_t>(at - sections.begin())].push_back(goal);
        }
    }
}

int QVGoalsMenu::numberOfSections(platform::ui::TableView& table) {
    if (isRecommendedTable(table)) return 1;
    return static_cast<int>(sections.size());
}

int QVGoalsMenu::numberOfRowsInSection(platform::ui::TableView& table, int section) {
    // The top table has its single row even when nothing is recommended; goalAt then returns null
    // and cellForRow hides the cell.
    if (isRecommendedTable(table)) return 1;
    if (section < 0 || section >= static_cast<int>(goalsData.size())) return 0;
    return static_cast<int>(goalsData[static_cast<std::size_t>(section)].size());
}

// Maps a table position to its goal, or to null when the position is out of range, which
// cellForRow and didSelectRow both handle.
std::shared_ptr<QVGoal> QVGoalsMenu::goalAt(const platform::ui::TableView& table, platform::ui::IndexPath path) const {
    if (isRecommendedTable(table)) return recommendedGoal;
    if (path.section < 0 || path.section >= static_cast<int>(goalsData.size())) return nullptr;
    const auto& goals = goalsData[static_cast<std::size_t>(path.section)];
    return path.row() >= 0 && path.row() < static_cast<int>(goals.size()) ? goals[static_cast<std::size_t>(path.row())] : nullptr;
}

std::shared_ptr<platform::ui::TableViewCell> QVGoalsMenu::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVGoalCell>(table.dequeueReusableCell(QVGoalCell::kReuseIdentifier));
    if (!cell) cell = QVGoalCell::create();
    cell->setDelegate(sharedAs<QVGoalsMenu>());
    const auto goal = goalAt(table, path);
    // Set both ways, since a reused cell may have been hidden for an empty row before.
    cell->setHidden(!goal);
    if (goal) cell->setGoal(goal);
    return cell;
}

std::optional<double> QVGoalsMenu::heightForRow(platform::ui::TableView& table, platform::ui::IndexPath) {
    // A positive row height on the table wins; otherwise no value is returned and this method
    // leaves the height open.
    if (auto* t = dynamic_cast<QVTableView*>(&table); t && t->rowHeight > 0) return t->rowHeight;
    return std::nullopt;
}

std::optional<double> QVGoalsMenu::heightForHeaderInSection(platform::ui::TableView& table, int) {
    // The top table gets zero header height to match the null header view it is given below.
    return isRecommendedTable(table) ? 0 : kHeaderHeight;
}

std::shared_ptr<platform::ui::View> QVGoalsMenu::viewForHeaderInSection(platform::ui::TableView& table, int section) {
    if (isRecommendedTable(table)) return nullptr;
    auto header = QVGoalSectionHeader::create();
    if (header->headerLabel) header->headerLabel->setTitle(platform::uppercaseStringGetter(titleForHeaderInSection(table, section)));
    return header;
}

std::string QVGoalsMenu::titleForHeaderInSection(platform::ui::TableView& table, int section) const {
    // An empty string covers the top table and section numbers out of range, so the header code
    // needs no check of its own.
    if (isRecommendedTable(table) || section < 0 || section >= static_cast<int>(sections.size())) return {};
    return sections[static_cast<std::size_t>(section)];
}

void QVGoalsMenu::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    const auto goal = goalAt(table, path);
    // A complete goal is claimed with its row's button.
    if (!goal || goal->requirementsMet()) return;
    // The detail menu is made and initialised by name only, so this code does not depend on its
    // C++ type. The method is looked up before the call, and a menu without it is logged and not
    // shown.
    auto menu = qvMakeMenuNamed("QVGoalDetailMenu");
    if (!menu) return;
    if (!menu->classInfo().findMethod("initWithGoal:")) {
        platform::logWarning("QVGoalDetailMenu cannot show a goal");
        return;
    }
    const auto made = platform::callMethod(*menu, "initWithGoal:", {Value(std::static_pointer_cast<platform::Object>(goal))});
    // The initialiser may hand back a different dialog, which then replaces the one just made. If
    // the result is no dialog, the first one is shown.
    if (made && made->isObject())
        if (auto other = std::dynamic_pointer_cast<XKDialog>(made->object())) menu = other;
    menu->show();
}

void qvRegisterGoalsMenus() {
    // Repeated calls, also from several threads, register the classes just once.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info : {&QVGoalCell::staticClassInfo(), &QVGoalSectionHeader::staticClassInfo(),
                                                &QVGoalBadgeView::staticClassInfo(), &QVGoalsMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
