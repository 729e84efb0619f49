/*
 * Shows one goal in a dialog, with its picture, texts, reward strip, progress and time left, and
 * lists the item rewards of the goal's whole chain in a second dialog. Both dialogs take their
 * goal once, before the view loads, because loading is what fills the controls from it. A goal
 * running for a limited time also follows the pre-render event to keep its countdown current. The
 * info button leads from the first dialog to the second, which can also come up as a registered
 * popup.
 */
#include "game/goals/QVGoalDetailMenu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/data/QVGoalStaticObjects.h"
#include "game/data/QVItemStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVWarScenes.h"
#include "game/goals/QVGoalsMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGoal.h"
#include "game/model/QVPlayer.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameWidgets.h"
#include "game/ui/QVPopupManager.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfiguration.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using platform::Value;

namespace {

// The names given here are the ones used when a member is reached by text, so a renamed method
// needs its string changed in step with the callers.
void describeQVGoalDetailMenu(platform::ClassInfo& i) {
    using M = QVGoalDetailMenu;
    XK_PROPERTY(i, M, infoButton);
    XK_PROPERTY(i, M, showMeButton);
    XK_PROPERTY(i, M, timeWidget);
    XK_PROPERTY(i, M, goalImageView);
    XK_PROPERTY(i, M, nameLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, rewardLabel);
    XK_PROPERTY(i, M, itemRewardLabel);
    XK_PROPERTY(i, M, moneyRewardLabel);
    XK_PROPERTY(i, M, xpRewardLabel);
    XK_PROPERTY(i, M, foodRewardLabel);
    XK_PROPERTY(i, M, oilRewardLabel);
    XK_PROPERTY(i, M, ironRewardLabel);
    XK_PROPERTY(i, M, titaniumRewardLabel);
    XK_PROPERTY(i, M, uraniumRewardLabel);
    XK_PROPERTY(i, M, moneyRewardImageView);
    XK_PROPERTY(i, M, xpRewardImageView);
    XK_PROPERTY(i, M, foodRewardImageView);
    XK_PROPERTY(i, M, oilRewardImageView);
    XK_PROPERTY(i, M, ironRewardImageView);
    XK_PROPERTY(i, M, titaniumRewardImageView);
    XK_PROPERTY(i, M, uraniumRewardImageView);
    XK_PROPERTY(i, M, rewardContainer);
    XK_PROPERTY(i, M, progressBar);
    i.addMethod("didTapInfoButton:", platform::bindMethod(&M::didTapInfoButton));
    i.addMethod("didTapShowMeButton:", platform::bindMethod(&M::didTapShowMeButton));
    // A missing argument, or one that is not a goal, leaves the menu without a goal. The call
    // returns an empty value, so the caller goes on using the object it already holds.
    i.addMethod("initWithGoal:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto goal = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVGoal>(a[0].object()) : nullptr;
        if (auto* menu = dynamic_cast<M*>(&self); menu && goal) menu->setGoal(goal);
        return {};
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        return menu ? Value(std::static_pointer_cast<platform::Object>(menu->debugCloneDialog())) : Value();
    });
}

// The point a label's right edge puts the next group at; an edge past the range holds there.
float nextGroupX(float x, float labelRight) {
    // The label's right edge is measured inside its picture, so adding the picture's x gives a
    // position in the strip; 10 is the gap. With x 40 and a right edge of 62.5, the next group
    // starts at floor(112.5) = 112.
    const double next = std::floor(static_cast<double>(x) + labelRight + 10);
    return std::isfinite(next) ? static_cast<float>(next) : x;
}

void describeLimitedMenu(platform::ClassInfo& i) {
    using M = QVLimitedTimeGoalMenu;
    XK_PROPERTY(i, M, gridBackgroundImageView);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, infoLabel);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    // The info button of the goal dialog looks this selector up by the same string, colon
    // included, to hand its goal over.
    i.addMethod("initWithGoal:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        auto goal = !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVGoal>(a[0].object()) : nullptr;
        if (auto* menu = dynamic_cast<M*>(&self); menu && goal) menu->setGoal(goal);
        return {};
    });
    i.addMethod("debugCloneDialog", [](platform::Object& self, const std::vector<Value>&) -> Value {
        auto* menu = dynamic_cast<M*>(&self);
        return menu ? Value(std::static_pointer_cast<platform::Object>(menu->debugCloneDialog())) : Value();
    });
}

// The cell lives with the stores, above this folder: it is made and filled by name.
constexpr const char* kItemCellClass = "QVLimitedTimeItemCell";

}  // namespace

// The describers above are passed in here, so they must be declared before these two lines.
PLATFORM_CLASS_IMPL_WITH(QVGoalDetailMenu, XKDialog, describeQVGoalDetailMenu)
PLATFORM_CLASS_IMPL_WITH(QVLimitedTimeGoalMenu, XKDialog, describeLimitedMenu)

bool qvgoals::shouldDisplayShowMeButtonForGoal(const QVGoal& goal) {
    // The war scene overrules everything else. Elsewhere the goal needs a non-zero show-me type
    // and the shared properties must be loaded with the feature on; without properties the answer
    // is no.
    if (qvInWorldDominationScene()) return false;
    const auto props = QVSharedGameProperties::current();
    return goal.showMeType() != 0 && props && props->enableGoalShowMe;
}

// The menu must already be held by a shared pointer when the goal is set, since setGoal takes a
// weak pointer to it. A null goal still gives a menu, just an empty one.
std::shared_ptr<QVGoalDetailMenu> QVGoalDetailMenu::initWithGoal(const std::shared_ptr<QVGoal>& goal) {
    auto menu = create();
    menu->setGoal(goal);
    return menu;
}

// The first goal stays: later calls and null are ignored, so the frame listener is added at most
// once. Nothing is drawn from here; a goal set after the view has loaded waits for a call to
// updateView, which does not fill the name, picture or description.
void QVGoalDetailMenu::setGoal(const std::shared_ptr<QVGoal>& goal) {
    if (goal_ || !goal) return;
    goal_ = goal;
    // Whether the goal is active is asked only now. A limited goal that becomes active later gets
    // no listener, and its time stays as viewDidLoad set it.
    if (!goal_->isRegular() && goal_->isActiveNow()) {
        frameListener_ = std::make_shared<int>(0);
        // The listener holds the menu weakly, so the callback does not keep a closed dialog alive
        // and does nothing once it is gone.
        std::weak_ptr<QVGoalDetailMenu> weak = sharedAs<QVGoalDetailMenu>();
        QVBroadcaster::sharedInstance().addEventListener(
            [weak](const std::shared_ptr<QVEvent>& e) {
                if (auto s = weak.lock(); s && e) s->onPreRender(*e);
            },
            frameListener_, QVMsgPreRenderEvent::kType);
    }
}

void QVGoalDetailMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVGoalDetailMenu>();
    qvAdoptControls(*view(), self,
                    {goalImageView, nameLabel, descriptionLabel, timeWidget, rewardLabel, rewardContainer, progressBar, infoButton,
                     showMeButton});
    // The strip's groups live in the container; each label sits inside its picture's view.
    if (rewardContainer) {
        qvAdoptControls(*rewardContainer, self,
                        {moneyRewardImageView, xpRewardImageView, foodRewardImageView, oilRewardImageView, ironRewardImageView,
                         titaniumRewardImageView, uraniumRewardImageView, itemRewardLabel});
        // Pairs each picture with its label. A label that already has a parent stays there; the
        // others are put inside their picture, which the layout in updateView relies on when it
        // adds a label's edge to its picture's x.
        const std::pair<std::shared_ptr<XKImageView>, std::shared_ptr<XKLabel>> groups[] = {
            {moneyRewardImageView, moneyRewardLabel}, {xpRewardImageView, xpRewardLabel},   {foodRewardImageView, foodRewardLabel},
            {oilRewardImageView, oilRewardLabel},     {ironRewardImageView, ironRewardLabel}, {titaniumRewardImageView, titaniumRewardLabel},
            {uraniumRewardImageView, uraniumRewardLabel}};
        for (const auto& [image, label] : groups)
            if (image && label && !label->superview()) image->addSubview(label);
    }
    // Without a goal the controls are adopted but keep the content they were loaded with.
    if (!goal_) return;
    if (timeWidget) {
        timeWidget->setHidden(goal_->isRegular());
        timeWidget->setSeconds(goal_->deltaLimitedTimeLeft());
    }
    if (goalImageView) goalImageView->setImagePath(goal_->imagePathLarge());
    if (nameLabel) nameLabel->setTitle(platform::uppercaseStringGetter(goal_->displayName()));
    const auto definition = goal_->definition();
    if (descriptionLabel) descriptionLabel->setTitle(definition ? definition->bodyText : std::string());
    goal_->hasBeenViewed();
    updateView();
}

// Lays the reward groups out from left to right, closing the gaps left by rewards the goal does
// not give, then places the item text and sets the buttons and progress. It returns early if the
// view is not loaded or no goal is set.
void QVGoalDetailMenu::updateView() {
    if (!isViewLoaded() || !goal_) return;
    // The money picture's place is the start of the strip even when there is no money. With only
    // xp and oil given, xp moves to x0 and oil follows it, which is why money alone is marked as
    // not moving.
    const float x0 = moneyRewardImageView ? std::trunc(moneyRewardImageView->frame().x) : 0.0f;
    float x = x0;
    bool anyReward = false;
    const struct {
        std::int32_t amount;
        std::shared_ptr<XKImageView> image;
        std::shared_ptr<XKLabel> label;
        bool moves;
    } groups[] = {{goal_->moneyReward, moneyRewardImageView, moneyRewardLabel, false},
                  {goal_->xpReward, xpRewardImageView, xpRewardLabel, true},
                  {goal_->foodReward, foodRewardImageView, foodRewardLabel, true},
                  {goal_->oilReward, oilRewardImageView, oilRewardLabel, true},
                  {goal_->ironReward, ironRewardImageView, ironRewardLabel, true},
                  {goal_->titaniumReward, titaniumRewardImageView, titaniumRewardLabel, true},
                  {goal_->uraniumReward, uraniumRewardImageView, uraniumRewardLabel, true}};
    for (const auto& g : groups) {
        // A skipped group leaves x alone and is not hidden here, so its picture keeps the
        // visibility it had.
        if (g.amount < 1 || !g.image || !g.label) continue;
        anyReward = true;
        g.label->setTitle("x" + std::to_string(g.amount));
        if (g.moves) {
            auto f = g.image->frame();
            f.x = x;
            g.image->setFrame(f);
        }
        // Laid out to its text, so the next group follows it.
        auto lf = g.label->frame();
        // The title has to be set first, as the width is measured from it. Rounding up keeps a
        // fraction of a point from cutting the text.
        lf.width = std::ceil(static_cast<float>(g.label->titleWidth()));
        g.label->setFrame(lf);
        g.image->setHidden(false);
        x = nextGroupX(x, lf.x + lf.width);
    }

    if (goal_->itemRewardJson.empty()) {
        // Only resources: the strip is centred in the dialog.
        if (rewardContainer) {
            auto f = rewardContainer->frame();
            // The strip's length, with a margin of 20, is cut to a whole number and halved around
            // 372. With x0 10 and x 101 the length is 111, half is 55, and the container goes to
            // 317.
            f.x = static_cast<float>(372 - static_cast<std::int64_t>((x + 20) - x0) / 2);
            // The container ends with the strip: a wider one, moved right, would leave the dialog.
            f.width = std::min<double>(f.width, x + 20);
            rewardContainer->setFrame(f);
        }
    } else if (const auto items = goal_->itemReward(); items && !items->empty() && itemRewardLabel) {
        std::string lines;
        // One line per item, such as "x2 Name"; an id without a row adds no line. The block starts
        // 20 past the last resource group.
        for (const auto& [id, quantity] : qvgoals::itemRewards(*goal_))
            if (auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(id))
                lines += "x" + std::to_string(quantity) + " " + row->displayName + "\n";
        itemRewardLabel->setTitle(lines);
        auto f = itemRewardLabel->frame();
        f.x = x + 20;
        f.y = 3;
        itemRewardLabel->setFrame(f);
        itemRewardLabel->setHidden(false);
        anyReward = true;
    }

    if (showMeButton) showMeButton->setHidden(!qvgoals::shouldDisplayShowMeButtonForGoal(*goal_));
    if (infoButton) infoButton->setHidden(goal_->isRegular());
    if (rewardLabel) rewardLabel->setHidden(!anyReward);
    if (progressBar) {
        const std::int32_t required = goal_->amountRequired(), completed = goal_->amountCompleted();
        // A goal with no required amount has no bar, and the test also keeps the division below
        // from a zero divisor. With 3 of 12 done the bar gets 0.25 and the text "3/12".
        progressBar->setHidden(required < 1);
        if (required >= 1) {
            progressBar->setPercent(static_cast<float>(static_cast<double>(completed) / required));
            progressBar->setText(std::to_string(completed) + "/" + std::to_string(required));
        }
    }
}

void QVGoalDetailMenu::onPreRender(QVEvent&) {
    // The time is read from the goal again at each event instead of being counted down here, so
    // skipped frames do not make it drift.
    if (timeWidget && goal_) timeWidget->setSeconds(goal_->deltaLimitedTimeLeft());
}

void QVGoalDetailMenu::didTapShowMeButton() {
    if (!goal_) return;
    // The pointer's manager dismisses every dialog, this one included, before it points.
    if (const auto& showMe = QVHUDProviders::shared().showMeGoal) showMe(goal_);
}

void QVGoalDetailMenu::didTapInfoButton() {
    if (!goal_) return;
    auto menu = qvMakeMenuNamed("QVLimitedTimeGoalMenu");
    if (!menu) return;
    // The goal goes in before show, because the menu builds its item lists from it and viewDidLoad
    // reads them. The menu is made by name, so the method is looked up first; without it the menu
    // is shown with no goal.
    if (menu->classInfo().findMethod("initWithGoal:")) platform::callMethod(*menu, "initWithGoal:", {Value(std::static_pointer_cast<platform::Object>(goal_))});
    menu->show();
}

// --- the chain's offer -----------------------------------------------------------------------------

std::shared_ptr<QVLimitedTimeGoalMenu> QVLimitedTimeGoalMenu::initWithGoal(const std::shared_ptr<QVGoal>& goal) {
    auto menu = create();
    menu->setGoal(goal);
    return menu;
}

// Gathers the items of every step in the goal's chain, not just this goal's own. The three lists
// run in parallel: one index gives an item, its amount and its step, so they must always grow
// together. A step giving two known items adds two entries with the same step number.
void QVLimitedTimeGoalMenu::setGoal(const std::shared_ptr<QVGoal>& goal) {
    if (goal_ || !goal) return;
    goal_ = goal;
    for (const auto& step : QVGoalStaticObject::getAllGoalsForChainId(goal->chainId)) {
        if (!step) continue;
        const Value parsed = xkDecodeJsonValue(step->itemRewardJson);
        if (!parsed.isDictionary()) {
            // An empty text simply means the step gives no items, so it passes silently; text that
            // does not parse to a dictionary is logged and the step skipped.
            if (!step->itemRewardJson.empty()) platform::logWarning("QVLimitedTimeGoalMenu: goal %d gives items that are no object", step->objectID);
            continue;
        }
        for (const auto& [id, amount] : qvgoals::itemRewards(parsed.dictionary(), step->objectID)) {
            // An item without a row cannot be drawn: it is left out.
            auto row = XKStaticObject::lookupObjectById<QVItemStaticObject>(id);
            if (!row) {
                platform::logWarning("QVLimitedTimeGoalMenu: goal %d gives item %d, which has no row", step->objectID, id);
                continue;
            }
            items.push_back(row);
            amounts.push_back(amount);
            chainSteps.push_back(step->chainStep);
        }
    }
}

void QVLimitedTimeGoalMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVLimitedTimeGoalMenu>();
    qvAdoptControls(*view(), self, {gridBackgroundImageView, infoLabel, collectionView});
    // Only buttons directly under the view are looked at, and one that already has a target keeps
    // it.
    for (const auto& v : view()->subviews())
        if (auto b = std::dynamic_pointer_cast<XKButton>(v); b && !b->target()) b->setTarget(self);
    if (goal_) {
        setTitle(goal_->limitedTitleText());
        if (infoLabel) infoLabel->setTitle(goal_->limitedText());
    }
    // Exactly one item takes the small grid; none, or two and more, take the large one.
    if (gridBackgroundImageView) xkApplyString(gridBackgroundImageView, items.size() == 1 ? kSmallGrid : kLargeGrid);
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVLimitedTimeGoalMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    const auto* cls = platform::ClassRegistry::shared().find(kItemCellClass);
    // The path must lie inside the lists, from 0 to one less than their size. Otherwise, or when
    // the cell class is not registered, there is no cell.
    if (!collectionView || !cls || path.item < 0 || path.item >= static_cast<int>(items.size())) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(*cls, path);
    const auto i = static_cast<std::size_t>(path.item);
    if (cell)
        platform::callMethod(*cell, "setItemStaticObject:amount:chainStep:",
                             {Value(std::static_pointer_cast<platform::Object>(items[i])), Value(amounts[i]), Value(chainSteps[i])});
    return cell;
}

bool QVLimitedTimeGoalMenu::shouldShowLoginPopup() {
    const auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->getPrimaryLimitedGoalForPopup();
}

void QVLimitedTimeGoalMenu::showPopupWithData(const Value&) {
    const auto player = QVPlayerCommon::localPlayerCommon();
    // The goal is looked up again and not carried over from shouldShowLoginPopup, so if it has
    // gone in between, nothing is shown.
    if (auto goal = player ? player->getPrimaryLimitedGoalForPopup() : nullptr) initWithGoal(goal)->show();
}

void qvRegisterGoalDetailMenu() {
    static std::once_flag once;
    // The classes are registered once however often this is called, which lets the menu be found
    // by name.
    std::call_once(once, [] {
        platform::ClassRegistry::shared().registerClass(QVGoalDetailMenu::staticClassInfo());
        platform::ClassRegistry::shared().registerClass(QVLimitedTimeGoalMenu::staticClassInfo());
    });
    QVPopupManager::registerPopupClass({"QVLimitedTimeGoalMenu", QVLimitedTimeGoalMenu::kPopupName, &QVLimitedTimeGoalMenu::showPopupWithData,
                                        nullptr, &QVLimitedTimeGoalMenu::shouldShowLoginPopup});
}
