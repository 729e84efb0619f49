/*
 * Runs the invasion event's screens: a tabbed main dialog, a picker for the defending town and an
 * announcement popup. The main dialog makes its tab controllers by class name and swaps their
 * views in a wrapper. The main tab requests the invasion, redraws from the answer and launches a
 * new one; the picker hands it a town through a weakly held delegate. The ranking tab lets a paged
 * list decide what stands in a row, while the prizes tab and the popup read two parallel lists by
 * index. Factories set the fields first, because loading a view reads them.
 */
#include "game/events/QVInvasionsMainMenu.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "game/core/QVShellEvents.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/events/QVLeaderboardPagedList.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVTown.h"
#include "game/records/QVInvasion.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVUnit.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "game/ui/QVViewLookup.h"
#include "kit/QVLocalData.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// Falls back to plain digits when there is no localizer, so 3 gives "3".
std::string ordinal(std::int32_t n) {
    auto localizer = XKLocalizer::sharedInstance();
    return localizer ? localizer->ordinalNumberFormat(n) : std::to_string(n);
}

// Touches the button just when its state changes, so frequent refreshes cost nothing here. A null
// button is ignored.
void enable(const std::shared_ptr<QVButton>& b, bool on) {
    if (b && b->isEnabled() != on) b->setEnabled(on);
}

// Sets a colour in both cases, not just for the player, because a reused cell may still carry the
// other colour from its last row.
void colourForPlayer(const std::shared_ptr<XKLabel>& label, bool isPlayer) {
    if (!label) return;
    const auto c = isPlayer ? QVColor::yellowPrimaryColor() : QVColor::whitePrimaryColor();
    if (c) label->setFontColor(*c);
}

// A town without reserves counts as 0, so callers can format the result without a test of their
// own.
std::int32_t reservesValue(const QVTown& town) {
    const auto reserves = town.reserves();
    return reserves ? reserves->unitTotalValue() : 0;
}

void describeQVInvasionsMainMenu(platform::ClassInfo& i) {
    using M = QVInvasionsMainMenu;
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, mainTabButton);
    XK_PROPERTY(i, M, rankingTabButton);
    XK_PROPERTY(i, M, rewardsTabButton);
    i.addMethod("didTapMainTabButton:", platform::bindMethod(&M::didTapMainTabButton));
    i.addMethod("didTapRankingTabButton:", platform::bindMethod(&M::didTapRankingTabButton));
    i.addMethod("didTapRewardsTabButton:", platform::bindMethod(&M::didTapRewardsTabButton));
    // Made by class name by a caller that names the tab.
    i.addMethod("initWithTab:", [](platform::Object& self, const std::vector<Value>& args) {
        // Has to be called before the view loads, since viewDidLoad reads initialTab. A missing or
        // non-numeric argument leaves the field as it was. The range is not checked here:
        // selectTab later ignores an index that has no tab.
        if (auto* m = dynamic_cast<M*>(&self); m && !args.empty() && args[0].isNumber()) m->initialTab = platform::saturatingInt32(args[0].doubleValue());
        return Value();
    });
    // Adds the debug clone method, as for the other two dialogs described below.
    qvAddCloneMethod<M>(i);
}

void describeQVInvasionsMainTab(platform::ClassInfo& i) {
    using T = QVInvasionsMainTab;
    XK_PROPERTY(i, T, timeWidget);
    XK_PROPERTY(i, T, currentDefendingBaseLabel);
    XK_PROPERTY(i, T, invasionLabel);
    XK_PROPERTY(i, T, survivalPointsLabel);
    XK_PROPERTY(i, T, launchButton);
    XK_PROPERTY(i, T, changeBaseButton);
    XK_PROPERTY(i, T, invasionInProgressLabel);
    XK_PROPERTY(i, T, blockingView);
    i.addMethod("didTapLaunchButton:", platform::bindMethod(&T::didTapLaunchButton));
    i.addMethod("didTapChangeBaseButton:", platform::bindMethod(&T::didTapChangeBaseButton));
}

void describeQVInvasionsSelectDefendingBaseCell(platform::ClassInfo& i) {
    using C = QVInvasionsSelectDefendingBaseCell;
    XK_PROPERTY(i, C, townNameLabel);
    XK_PROPERTY(i, C, unitValueLabel);
}

void describeBaseMenu(platform::ClassInfo& i) {
    using M = QVInvasionsSelectDefendingBaseMenu;
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, currentDefendingBaseLabel);
    qvAddCloneMethod<M>(i);
}

void describeQVInvasionsRankingCell(platform::ClassInfo& i) {
    using C = QVInvasionsRankingCell;
    XK_PROPERTY(i, C, rankLabel);
    XK_PROPERTY(i, C, playerNameLabel);
    XK_PROPERTY(i, C, survivalPointsLabel);
}

void describeQVInvasionsRankingShowMoreCell(platform::ClassInfo& i) {
    using C = QVInvasionsRankingShowMoreCell;
    XK_PROPERTY(i, C, showMoreButton);
    i.addMethod("didTapShowMoreButton:", platform::bindMethod(&C::didTapShowMoreButton));
}

void describeQVInvasionsRankingTab(platform::ClassInfo& i) {
    using T = QVInvasionsRankingTab;
    XK_PROPERTY(i, T, collectionView);
    XK_PROPERTY(i, T, blockingView);
}

void describeQVInvasionsRewardsTab(platform::ClassInfo& i) {
    using T = QVInvasionsRewardsTab;
    XK_PROPERTY(i, T, collectionView);
}

void describeQVInvasionsPromoMenu(platform::ClassInfo& i) {
    using M = QVInvasionsPromoMenu;
    XK_PROPERTY(i, M, dateFormat);
    XK_PROPERTY(i, M, dateLabel);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    // The HUD names the event it announces.
    i.addMethod("initWithEventLeaderboardStaticObject:", [](platform::Object& self, const std::vector<Value>& args) {
        // An argument that is not an event object clears the event, while a call without arguments
        // leaves it alone. Like the tab above, it must be set before the view loads.
        if (auto* m = dynamic_cast<M*>(&self); m && !args.empty())
            m->event = args[0].isObject() ? std::dynamic_pointer_cast<QVEventLeaderboardStaticObject>(args[0].object()) : nullptr;
        return Value();
    });
    qvAddCloneMethod<M>(i);
}

// The separator has no outlets or handlers; the empty function is there for the class macro below,
// which takes one.
void describeQVInvasionsRankingSeparatorCell(platform::ClassInfo&) {}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVInvasionsMainMenu, XKDialog, describeQVInvasionsMainMenu)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsMainTab, XKViewController, describeQVInvasionsMainTab)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsSelectDefendingBaseCell, QVCollectionViewCell, describeQVInvasionsSelectDefendingBaseCell)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsSelectDefendingBaseMenu, XKDialog, describeBaseMenu)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsRankingCell, QVCollectionViewCell, describeQVInvasionsRankingCell)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsRankingSeparatorCell, QVCollectionViewCell, describeQVInvasionsRankingSeparatorCell)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsRankingShowMoreCell, QVCollectionViewCell, describeQVInvasionsRankingShowMoreCell)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsRankingTab, XKViewController, describeQVInvasionsRankingTab)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsRewardsTab, XKViewController, describeQVInvasionsRewardsTab)
PLATFORM_CLASS_IMPL_WITH(QVInvasionsPromoMenu, XKDialog, describeQVInvasionsPromoMenu)

// --- the saved base --------------------------------------------------------------------------------

std::int32_t qvinvasions::storedDefendingTownId() {
    const auto v = QVLocalData::valueForKey(kDefendingTownKey);
    // Something that is no number (an older build's text, a damaged file) names no town.
    if (!v || !v->isNumber()) return 0;
    const double d = v->doubleValue();
    // NaN and infinity cannot become an id, so they count as nothing saved.
    if (!std::isfinite(d)) return 0;
    // The fraction is cut first and the result is then clamped to the integer range: 12.9 gives
    // 12. A negative number passes through here and is refused by ownTown.
    return platform::saturatingInt32(std::trunc(d));
}

std::shared_ptr<QVTown> qvinvasions::ownTown(std::int32_t townId) {
    // Ids of 0 and below stand for "no town" throughout, so they are not looked up.
    if (townId <= 0) return nullptr;
    // The local player's id goes into the lookup, so a town id by itself is not enough to get a
    // town back.
    return QVTown::townForTownId(townId, QVPlayerCommon::localPlayerId());
}

std::int32_t qvinvasions::savedDefendingTownId() {
    const std::int32_t id = storedDefendingTownId();
    // A saved id that finds no town for the local player is reported as 0, just like an empty
    // setting. The stored value itself is not changed.
    return ownTown(id) ? id : 0;
}

// Returns a key, not finished text: the caller localizes it. Id 0 gives "SELECT BASE", id 7 gives
// "CHANGE BASE".
const char* qvinvasions::changeBaseTitleKey(std::int32_t currentTownId) { return currentTownId <= 0 ? "SELECT BASE" : "CHANGE BASE"; }

// --- the dialog ------------------------------------------------------------------------------------

std::shared_ptr<QVInvasionsMainMenu> QVInvasionsMainMenu::initWithTab(std::int32_t tab) {
    auto menu = std::make_shared<QVInvasionsMainMenu>();
    // Stored unchecked; the range test comes in selectTab once the view loads.
    menu->initialTab = tab;
    return menu;
}

std::shared_ptr<QVInvasionsMainMenu> QVInvasionsMainMenu::debugCloneDialog() const {
    std::int32_t tab = selectedTabIndex_;
    // The bar's own selection outranks the stored index. A negative index means the bar has none,
    // and then the tab last accepted by selectTab is used, so the clone opens where this dialog
    // stands.
    if (buttonBar && buttonBar->selectedIndex() >= 0) tab = buttonBar->selectedIndex();
    return initWithTab(tab);
}

void QVInvasionsMainMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    for (const std::shared_ptr<platform::ui::View>& v :
         std::initializer_list<std::shared_ptr<platform::ui::View>>{wrapperView, buttonBar, mainTabButton, rankingTabButton, rewardsTabButton})
        qvAdoptOutlet(*this, v);
    // Fills the bar just when it came without buttons, otherwise they would appear twice. Bar
    // index and tab index are taken as the same number below, so the order here has to match that
    // of tabClasses().
    if (buttonBar && buttonBar->buttons().empty())
        for (const auto& b : {mainTabButton, rankingTabButton, rewardsTabButton})
            if (b) buttonBar->addButton(b);
    if (buttonBar) buttonBar->setSelectedIndex(initialTab);
    // An initial index out of range is ignored by selectTab, and the wrapper then gets no tab.
    selectTab(initialTab);
}

void QVInvasionsMainMenu::selectTabOf(const std::shared_ptr<QVButton>& button, std::int32_t fallback) {
    // The layout gives each button its tab.
    auto tabButton = std::dynamic_pointer_cast<QVTabButton>(button);
    // The cast fails for a plain button as well as for a missing one, and the caller's fallback
    // index is used in both cases.
    selectTab(tabButton ? tabButton->tabIndex() : fallback);
}

void QVInvasionsMainMenu::selectTab(std::int32_t index) {
    const auto classes = tabClasses();
    // With three classes, 0 to 2 pass; -1 or 3 is logged and leaves the present tab, its view and
    // the stored index untouched.
    if (index < 0 || static_cast<std::size_t>(index) >= classes.size()) {
        platform::logInfo("QVInvasionsMainMenu: tab %d ignored: %zu tabs", index, classes.size());
        return;
    }
    selectedTabIndex_ = index;
    // A new controller is made on each selection, even for the tab already in view, so a tab's
    // state does not survive a switch. If the name makes no controller, the old view is still
    // taken out and the wrapper stays empty.
    auto tab = std::dynamic_pointer_cast<XKViewController>(qvMakeObjectNamed(classes[static_cast<std::size_t>(index)]));
    if (wrapperView) {
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (tab) wrapperView->setWrappedView(tab->view());
    }
    // Replaced last: if this was the previous controller's last owner, it goes after its view has
    // left the wrapper.
    selectedTab_ = tab;
}

// --- main tab --------------------------------------------------------------------------------------

std::shared_ptr<QVInvasionsMainTab> QVInvasionsMainTab::create() {
    auto tab = std::make_shared<QVInvasionsMainTab>();
    // The saved town is read up front, so the first refresh can name it before the invasion has
    // been fetched.
    tab->currentDefendingTownId = qvinvasions::savedDefendingTownId();
    // The render event drives the countdown through update(). Registering takes a shared pointer
    // to the tab, which does not exist yet inside a constructor; that is why it happens in this
    // factory.
    QVBroadcaster::sharedInstance().addEventListener(&QVInvasionsMainTab::update, tab, QVMsgPrePreRenderEvent::kType);
    return tab;
}

QVInvasionsMainTab::~QVInvasionsMainTab() = default;

void QVInvasionsMainTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVInvasionsMainTab>();
    qvAdoptControls(*view(), self,
                    {timeWidget, currentDefendingBaseLabel, invasionLabel, survivalPointsLabel, launchButton, changeBaseButton, invasionInProgressLabel,
                     blockingView});
    // The blocking view goes up before the request. In the other order, an answer that came at
    // once would take it down first and it would then stay up.
    setBlocking(true);
    QVGetInvasionCommand::getInvasionWithDelegate(self);
    // Draws the state without an invasion while the answer is awaited.
    refreshView();
    updateTimer();
}

void QVInvasionsMainTab::setBlocking(bool on) { setShown(blockingView, on); }

void QVInvasionsMainTab::update(QVEvent&) { updateTimer(); }

void QVInvasionsMainTab::updateTimer() {
    if (!timeWidget) return;
    // No invasion counts as no time left. A negative time becomes 0 as well, and a fraction is
    // cut, so 59.9 shows 59 seconds.
    const double left = invasion ? invasion->timeLeft() : 0;
    const std::int32_t seconds = platform::saturatingInt32(std::trunc(std::max(left, 0.0)));
    timeWidget->setSeconds(seconds);
    // "ENDS IN" stands only before a time that ends: not alone, and not before an endless one.
    const bool endless = seconds == INT32_MAX;
    // Without an invasion the widget's visibility is left alone here, because refreshView hides it
    // in that case.
    if (invasion) setShown(timeWidget, !endless);
    // This view is no outlet of the tab, so it is looked up by name. It is hidden when there is no
    // invasion.
    setShown(qvFindSubviewNamed(view(), "endsIn"), invasion && !endless);
}

void QVInvasionsMainTab::refreshView() {
    // The name needs the town itself, while the buttons below go by the id alone. An id whose town
    // is not found therefore gives an empty name but still counts as a choice.
    const auto town = qvinvasions::ownTown(currentDefendingTownId);
    const std::string townName = town ? upper(town->displayName()) : std::string();
    if (invasion) {
        // These two flags settle the controls. In progress with time left: launch is hidden, the
        // progress label shows and the base is locked. Not in progress with time left: the base
        // can be changed, and launch needs a chosen town. With no time left, both buttons are
        // disabled and the progress label is hidden.
        const bool inProgress = invasion->inProgress();
        const bool timeLeft = invasion->timeLeft() > 0;
        updateTimer();
        if (invasionLabel) {
            // The invasion's number goes in as ordinal text and the wave count as a plain number.
            invasionLabel->setTitleParameter1(Value(ordinal(invasion->incrementingInvasionId)), Value(invasion->totalWavesCount));
            setShown(invasionLabel, true);
        }
        if (survivalPointsLabel) {
            survivalPointsLabel->setTitleParameter1(Value(invasion->totalPointsEarned));
            setShown(survivalPointsLabel, true);
        }
        if (currentDefendingBaseLabel) {
            currentDefendingBaseLabel->setTitle(townName);
            setShown(currentDefendingBaseLabel, true);
        }
        enable(changeBaseButton, !inProgress && timeLeft);
        setShown(launchButton, !inProgress);
        // The launching_ test keeps the button off when a refresh, for instance after a change of
        // base, falls between the tap and the answer.
        enable(launchButton, timeLeft && currentDefendingTownId > 0 && !launching_);
        setShown(invasionInProgressLabel, inProgress && timeLeft);
    } else {
        // Reached before the first answer, after an error, or when the answer held no invasion.
        // What describes an invasion is hidden.
        for (const std::shared_ptr<platform::ui::View>& v :
             std::initializer_list<std::shared_ptr<platform::ui::View>>{timeWidget, invasionLabel, survivalPointsLabel, invasionInProgressLabel})
            setShown(v, false);
        if (currentDefendingBaseLabel) {
            currentDefendingBaseLabel->setTitle(townName);
            // The label shows just when a town is chosen, so that no empty name line stands there.
            setShown(currentDefendingBaseLabel, currentDefendingTownId > 0);
        }
        setShown(launchButton, true);
        // No time test here, unlike above: without an invasion there is no end time to compare
        // with.
        enable(launchButton, currentDefendingTownId > 0 && !launching_);
        enable(changeBaseButton, true);
        updateTimer();
    }
    // Done after both branches, since the title depends on the chosen town and not on the
    // invasion.
    if (changeBaseButton) changeBaseButton->setTitle(localized(qvinvasions::changeBaseTitleKey(currentDefendingTownId)));
}

void QVInvasionsMainTab::takeInvasion(const Value& v) {
    // A value that is no invasion object leaves null, which the rest of the tab reads as "no
    // invasion", not as an error.
    invasion = v.isObject() ? std::dynamic_pointer_cast<QVInvasion>(v.object()) : nullptr;
}

void QVInvasionsMainTab::serviceDidFinishGetInvasion(const Value& v) {
    setBlocking(false);
    takeInvasion(v);
    // The invasion's own town wins over the player's saved choice. An invasion with townId 0, or
    // no invasion, falls back to the saved id. takeInvasion must have run before this, because the
    // line reads its result.
    currentDefendingTownId = invasion && invasion->townId > 0 ? invasion->townId : getSavedDefendingTownId();
    refreshView();
}

void QVInvasionsMainTab::serviceDidFinishGetInvasionWithError(const std::string&) {
    setBlocking(false);
    // The chosen town is kept, so after a failed request the player can still launch from it.
    invasion = nullptr;
    refreshView();
}

void QVInvasionsMainTab::didTapLaunchButton() {
    // One launch per tap: a second tap before the answer (or in the same frame) sends nothing.
    if (launching_) return;
    // The flag, the disabled button and the blocking view are set before the request, so that an
    // answer arriving within the call finds them set and can undo them.
    launching_ = true;
    enable(launchButton, false);
    setBlocking(true);
    QVStartInvasionCommand::startInvasionWithDelegate(sharedAs<QVInvasionsMainTab>(), currentDefendingTownId);
}

void QVInvasionsMainTab::serviceDidFinishStartInvasion(const Value& v) {
    // Cleared before refreshView, which would otherwise leave the launch button disabled.
    launching_ = false;
    setBlocking(false);
    takeInvasion(v);
    // Unlike the handler for a fetched invasion, this one does not fall back to the saved town: an
    // answer without a town gives 0.
    currentDefendingTownId = invasion && invasion->townId > 0 ? invasion->townId : 0;
    refreshView();
    // Comes last, after the members have been used, because closing the dialogs may release the
    // one that holds this tab.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
}

void QVInvasionsMainTab::serviceDidFinishStartInvasionWithError(const std::string&) {
    // Clearing the flag before the refresh lets the button come back for another try; the chosen
    // town is kept for it.
    launching_ = false;
    setBlocking(false);
    invasion = nullptr;
    refreshView();
}

void QVInvasionsMainTab::didTapChangeBaseButton() {
    // The picker gets the current town, or null when none is found, and both its layout and its
    // list depend on that.
    QVInvasionsSelectDefendingBaseMenu::initWithDelegate(sharedAs<QVInvasionsMainTab>(), qvinvasions::ownTown(currentDefendingTownId))->show();
}

void QVInvasionsMainTab::didSelectDefendingBase(const std::shared_ptr<QVTown>& town) {
    if (!town) return;
    currentDefendingTownId = town->townId();
    // Saved as a number under the key that storedDefendingTownId reads, so the choice is there
    // when the tab is next created. The launch itself takes the id from the field.
    QVLocalData::setValue(Value(currentDefendingTownId), qvinvasions::kDefendingTownKey);
    refreshView();
}

// --- base choice -----------------------------------------------------------------------------------

void QVInvasionsSelectDefendingBaseCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVInvasionsSelectDefendingBaseCell>(), {townNameLabel, unitValueLabel});
    setEnabled(true);
}

void QVInvasionsSelectDefendingBaseCell::setTown(const std::shared_ptr<QVTown>& town) {
    town_ = town;
    refreshView();
}

void QVInvasionsSelectDefendingBaseCell::refreshView() {
    // Read once into a local, so that the name and the value come from the same town. Without a
    // town the name is empty and the value is that of 0.
    const auto t = town();
    if (townNameLabel) townNameLabel->setTitle(t ? upper(t->displayName()) : std::string());
    if (unitValueLabel) unitValueLabel->setTitleParameter1(Value(QVUtilsCommon::compactValueFormat(t ? reservesValue(*t) : 0)));
}

std::shared_ptr<QVInvasionsSelectDefendingBaseMenu> QVInvasionsSelectDefendingBaseMenu::initWithDelegate(
    const std::shared_ptr<QVInvasionsSelectDefendingBaseProtocol>& delegate, const std::shared_ptr<QVTown>& currentDefendingTown) {
    auto menu = std::make_shared<QVInvasionsSelectDefendingBaseMenu>();
    // Held weakly, as the lock() in selectTownAt shows, so an open picker does not keep the tab
    // alive.
    menu->delegate_ = delegate;
    menu->currentDefendingTown = currentDefendingTown;
    return menu;
}

QVInvasionsSelectDefendingBaseMenu::~QVInvasionsSelectDefendingBaseMenu() {
    // The collection view may outlive the menu, so it is told to forget its data source and
    // delegate first.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

XKConfigurationPtr QVInvasionsSelectDefendingBaseMenu::defaultConfiguration() const {
    // A current town selects the "change" layout and none the "select" layout. If the named
    // configuration is not found, the base dialog's default applies.
    if (auto c = XKConfiguration::configurationNamed(currentDefendingTown ? kChangeConfiguration : kSelectConfiguration)) return c;
    return XKDialog::defaultConfiguration();
}

void QVInvasionsSelectDefendingBaseMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVInvasionsSelectDefendingBaseMenu>();
    qvAdoptOutlet(*this, collectionView);
    qvAdoptOutlet(*this, currentDefendingBaseLabel);
    std::vector<std::shared_ptr<QVTownCommon>> own;
    // Without a local player the list simply stays empty. Null entries are dropped before sorting.
    if (auto player = QVPlayerCommon::localPlayerCommon())
        for (const auto& t : player->towns())
            if (t) own.push_back(t);
    towns.clear();
    for (const auto& t : QVTownCommon::sortTowns(own)) {
        auto town = std::dynamic_pointer_cast<QVTown>(t);
        // The current town is left out, compared by object and also by id, since the same town may
        // come as a different object. With towns 4, 7 and 9 and 7 as the current one, 4 and 9
        // remain in sorted order.
        if (town && town != currentDefendingTown && !(currentDefendingTown && town->townId() == currentDefendingTown->townId())) towns.push_back(town);
    }
    if (currentDefendingTown && currentDefendingBaseLabel)
        currentDefendingBaseLabel->setTitleParameter1(Value(upper(currentDefendingTown->displayName())),
                                                     Value(QVUtilsCommon::compactValueFormat(reservesValue(*currentDefendingTown))));
    if (collectionView) {
        // The towns are collected before the view gets its source, so the reload below already
        // works on the finished list.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVInvasionsSelectDefendingBaseMenu::cellForItem(platform::ui::CollectionView&,
                                                                                                 platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVInvasionsSelectDefendingBaseCell::staticClassInfo(), path);
    // The sign is tested before the cast, which would turn a negative item into a huge index. An
    // item outside the list gets its cell back without a town being set.
    if (auto c = std::dynamic_pointer_cast<QVInvasionsSelectDefendingBaseCell>(cell); c && path.item >= 0 && static_cast<std::size_t>(path.item) < towns.size())
        c->setTown(towns[static_cast<std::size_t>(path.item)]);
    return cell;
}

void QVInvasionsSelectDefendingBaseMenu::collectionViewDidSelectItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (path.item >= 0) selectTownAt(static_cast<std::size_t>(path.item));
}

void QVInvasionsSelectDefendingBaseMenu::selectTownAt(std::size_t index) {
    if (index >= towns.size()) return;
    // Both locals hold references: the menu and the town must last through the delegate's call and
    // hide(), either of which may drop other owners.
    auto self = sharedAs<QVInvasionsSelectDefendingBaseMenu>();
    const auto town = towns[index];
    // If the tab has gone in the meantime, the choice is dropped and the menu still closes.
    if (auto delegate = delegate_.lock()) delegate->didSelectDefendingBase(town);
    hide();
}

// --- ranking ---------------------------------------------------------------------------------------

void QVInvasionsRankingCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVInvasionsRankingCell>(), {rankLabel, playerNameLabel, survivalPointsLabel});
}

void QVInvasionsRankingCell::setPlayerLeaderboardEntry(const Value& value) {
    // A row of another kind shows what every row has; a value that is no row empties the cell.
    const auto row = qvleaderboards::rowOf(value);
    // The colours are set for an empty row too, so a reused cell loses the player's highlight.
    changeFontColorsAsPlayer(row && row->local);
    if (playerNameLabel) playerNameLabel->setTitle(row ? row->name : std::string());
    if (survivalPointsLabel) survivalPointsLabel->setTitle(row ? qvleaderboards::scoreText(row->score) : std::string());
    if (rankLabel) rankLabel->setTitle(row ? std::to_string(row->rank) : std::string());
}

void QVInvasionsRankingCell::setPlayerName(const std::string& name, std::int32_t rank, std::int32_t survivalPoints) {
    // Used for the player's own extra row, which does not come from the loaded entries, so the
    // highlight needs no test.
    changeFontColorsAsPlayer(true);
    if (playerNameLabel) playerNameLabel->setTitle(name);
    if (survivalPointsLabel) survivalPointsLabel->setTitle(qvleaderboards::scoreText(survivalPoints));
    if (rankLabel) rankLabel->setTitle(std::to_string(rank));
}

void QVInvasionsRankingCell::changeFontColorsAsPlayer(bool isPlayer) {
    // Keeps the highlight state beside the label colours, so both change together.
    highlighted_ = isPlayer;
    for (const auto& l : {playerNameLabel, rankLabel, survivalPointsLabel}) colourForPlayer(l, isPlayer);
}

void QVInvasionsRankingShowMoreCell::awakeFromConfiguration() {
    QVCollectionViewCell::awakeFromConfiguration();
    qvAdoptControls(*contentView(), sharedAs<QVInvasionsRankingShowMoreCell>(), {showMoreButton});
}

void QVInvasionsRankingShowMoreCell::didTapShowMoreButton() {
    // A tap after the tab has gone does nothing, because the delegate is held weakly.
    if (auto d = delegate_.lock()) d->didTapShowMoreButton();
}

std::shared_ptr<QVInvasionsRankingTab> QVInvasionsRankingTab::create() {
    auto tab = std::make_shared<QVInvasionsRankingTab>();
    auto active = QVEventLeaderboardStaticObject::getActiveEvent();
    // An announced event that has not begun counts as none here. list_ then stays null, and the
    // methods below treat that as an empty ranking.
    tab->event = active && !active->isPreEvent() ? active : nullptr;
    if (tab->event) {
        tab->list_ = QVLeaderboardPagedList::create(tab->event->leaderboardId, QVLeaderboardPagedList::Board::Players, tab->event->endTime);
        // The tab holds the list and the list holds these callbacks. A strong capture would close
        // that circle and neither would be released.
        std::weak_ptr<QVInvasionsRankingTab> weak = tab;
        tab->list_->setBlocking = [weak](bool on) {
            if (auto t = weak.lock()) t->setBlocking(on);
        };
        tab->list_->reload = [weak] {
            // The reload may come before the view is loaded, so the collection view is tested as
            // well as the tab.
            if (auto t = weak.lock(); t && t->collectionView) t->collectionView->reloadData();
        };
    }
    return tab;
}

QVInvasionsRankingTab::~QVInvasionsRankingTab() {
    // Detaches the tab from a view that may outlive it.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVInvasionsRankingTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVInvasionsRankingTab>();
    qvAdoptControls(*view(), self, {collectionView, blockingView});
    if (collectionView) {
        // Set before the first page is requested, so a reload caused by its arrival finds the data
        // source in place.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    if (list_) {
        list_->requestFirstPage();
    } else {
        platform::logInfo("QVInvasionsRankingTab: no running or ended event; the ranking stays empty");
        // With no list there is no page whose arrival would lift the blocking view, so it is taken
        // down here.
        setBlocking(false);
    }
    if (collectionView) collectionView->reloadData();
}

void QVInvasionsRankingTab::setBlocking(bool on) {
    // The blocking state doubles as the mark that a page is on its way, which didTapShowMoreButton
    // tests. The list switches it through the callback set in create().
    pageOut_ = on;
    setShown(blockingView, on);
}

void QVInvasionsRankingTab::didTapShowMoreButton() {
    // A page already asked for is the one this would ask again: its rows would be listed twice.
    if (!list_ || pageOut_) return;
    list_->showMoreTapped();
}

bool QVInvasionsRankingTab::checkMaxEntryReached() const { return list_ && list_->showMore(); }

bool QVInvasionsRankingTab::checkLeaderboardForPlayer() const { return list_ && list_->showOwnRow(); }

int QVInvasionsRankingTab::numberOfItemsInSection(platform::ui::CollectionView&, int) {
    // The count is limited before the cast, because a larger one would not fit the int that is
    // returned.
    return list_ ? static_cast<int>(std::min<std::size_t>(list_->rowCount(), INT32_MAX)) : 0;
}

std::shared_ptr<platform::ui::CollectionViewCell> QVInvasionsRankingTab::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView || !list_) return nullptr;
    // A negative item is treated as row 0, so that the cast cannot make a huge row number of it.
    const std::size_t row = path.item < 0 ? 0 : static_cast<std::size_t>(path.item);
    // The list decides what stands in a row. Separator and show-more rows have cell classes of
    // their own and return at once; ranked entries and the player's own row share the cell made
    // below the switch.
    switch (list_->rowAt(row)) {
        case QVLeaderboardPagedList::Row::Separator:
            return collectionView->dequeueReusableCellWithClass(QVInvasionsRankingSeparatorCell::staticClassInfo(), path);
        case QVLeaderboardPagedList::Row::ShowMore: {
            auto cell = collectionView->dequeueReusableCellWithClass(QVInvasionsRankingShowMoreCell::staticClassInfo(), path);
            if (auto c = std::dynamic_pointer_cast<QVInvasionsRankingShowMoreCell>(cell))
                c->setDelegate(std::shared_ptr<QVInvasionsRankingShowMoreCellDelegate>(sharedAs<QVInvasionsRankingTab>(), this));
            return cell;
        }
        case QVLeaderboardPagedList::Row::Entry:
        case QVLeaderboardPagedList::Row::Own: break;
    }
    auto cell = collectionView->dequeueReusableCellWithClass(QVInvasionsRankingCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVInvasionsRankingCell>(cell);
    if (!c) return cell;
    // The row number indexes entries() directly, which relies on entry rows coming first: with 25
    // entries, rows 0 to 24 are theirs. The remaining kind is the player's own row, filled from
    // the list's rank and score.
    if (list_->rowAt(row) == QVLeaderboardPagedList::Row::Entry) {
        c->setPlayerLeaderboardEntry(list_->entries()[row]);
    } else {
        auto player = QVPlayerCommon::localPlayerCommon();
        c->setPlayerName(player ? player->playerName() : std::string(), list_->playerRank(), list_->playerScore());
    }
    return cell;
}

// --- prizes ----------------------------------------------------------------------------------------

std::shared_ptr<QVInvasionsRewardsTab> QVInvasionsRewardsTab::create() {
    auto tab = std::make_shared<QVInvasionsRewardsTab>();
    // Unlike the ranking, the prizes are also shown for an event that has not begun.
    tab->event = QVEventLeaderboardStaticObject::getActiveEvent();
    // Filled once without the player's league, so there is a list to show before the answer comes,
    // or if it never does.
    tab->fillRewardsList();
    // A league's prizes are known once the server has told the player's league.
    if (tab->event && tab->event->leagueId != 0)
        QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(tab, tab->event->leaderboardId, 0, tab->event->endTime);
    return tab;
}

QVInvasionsRewardsTab::~QVInvasionsRewardsTab() {
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVInvasionsRewardsTab::fillRewardsList() {
    // Both lists are emptied first, so a missing event leaves no old prizes behind.
    lootItems.clear();
    rankings.clear();
    if (!event) return;
    // leaderboardInfo is null until the answer arrives. The two lists belong together: rankings[i]
    // holds the places for lootItems[i], so they are replaced as a pair.
    auto result = qveventdialogs::eventPrizes(*event, leaderboardInfo);
    lootItems = std::move(result.loots);
    rankings = std::move(result.rankings);
}

void QVInvasionsRewardsTab::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    // An answer without info keeps the prizes already listed.
    if (!info) return;
    leaderboardInfo = info;
    fillRewardsList();
    // The answer may come before the view is loaded; viewDidLoad then does the first reload
    // itself.
    if (collectionView) collectionView->reloadData();
}

// Nothing to undo on failure: the list made in create() stays in view.
void QVInvasionsRewardsTab::serviceDidFinishGetLeaderboardInfoWithError(const std::string&) {}

void QVInvasionsRewardsTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    auto self = sharedAs<QVInvasionsRewardsTab>();
    qvAdoptControls(*view(), self, {collectionView});
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        // Shows whatever has been filled so far; a later answer reloads again.
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVInvasionsRewardsTab::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVInvasionsRewardsCell::staticClassInfo(), path);
    const auto at = static_cast<std::size_t>(path.item);
    // A negative item has already been cast to a huge index, but the sign test keeps it from being
    // used. Should there be fewer place bands than prizes, the prize goes with a default band:
    // with 5 prizes and 4 bands, item 4 gets one.
    if (auto c = std::dynamic_pointer_cast<QVLeaderboardEventCell>(cell); c && path.item >= 0 && at < lootItems.size())
        c->setLootStaticObject(lootItems[at], at < rankings.size() ? rankings[at] : QVEventLeaderboardRewardStaticObject::Band{});
    return cell;
}

// --- announcement ----------------------------------------------------------------------------------

std::shared_ptr<QVInvasionsPromoMenu> QVInvasionsPromoMenu::initWithEventLeaderboardStaticObject(
    const std::shared_ptr<QVEventLeaderboardStaticObject>& event) {
    auto menu = std::make_shared<QVInvasionsPromoMenu>();
    menu->event = event;
    return menu;
}

QVInvasionsPromoMenu::~QVInvasionsPromoMenu() {
    // As in the tabs, a view that outlives the menu must not keep it as source or delegate.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

bool QVInvasionsPromoMenu::shouldShowLoginPopup() {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    // Asks for an invasion event that is either announced or running; one that has ended brings up
    // no popup.
    return event && event->isInvasion() && (event->isPreEvent() || event->isDuringEvent());
}

void QVInvasionsPromoMenu::showPopupWithData(const Value&) {
    // Makes the same test as the function registered with the popup, so a request that skipped
    // that test, or came after the event ended, shows nothing.
    if (shouldShowLoginPopup()) create()->show();
}

void QVInvasionsPromoMenu::loadLootItems() {
    // Emptied before the test for an event, so that a menu without one lists nothing.
    lootItems.clear();
    rankings.clear();
    if (!event) return;
    // Every league's prizes, the places counted over all of them in table order.
    auto result = QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(qveventdialogs::rewardRows(*event), nullptr);
    lootItems = std::move(result.loots);
    rankings = std::move(result.rankings);
    // The cells read both lists by index, so the view must be reloaded after they are replaced.
    if (collectionView) collectionView->reloadData();
}

void QVInvasionsPromoMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVInvasionsPromoMenu>();
    for (const std::shared_ptr<platform::ui::View>& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{dateLabel, collectionView, okayButton})
        qvAdoptOutlet(*this, v);
    if (collectionView) {
        // Set before the prizes are loaded, because loadLootItems reloads the view and needs the
        // source by then.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    // Without an event, or with one of another kind, the dialog still opens, with an empty list
    // and the date label left as configured.
    if (event && event->isInvasion()) {
        loadLootItems();
        // dateFormat is a described property, so the layout can supply the pattern for the date
        // text.
        if (dateLabel) dateLabel->setTitle(event->getDateInfoText(dateFormat));
    } else {
        platform::logInfo("QVInvasionsPromoMenu: the event is not an invasion event");
    }
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVInvasionsPromoMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVInvasionsPromoCell::staticClassInfo(), path);
    const auto at = static_cast<std::size_t>(path.item);
    // The same pairing as in the prizes tab: the index must be inside lootItems, and a prize
    // without a band of its own gets a default one.
    if (auto c = std::dynamic_pointer_cast<QVLeaderboardEventCell>(cell); c && path.item >= 0 && at < lootItems.size())
        c->setLootStaticObject(lootItems[at], at < rankings.size() ? rankings[at] : QVEventLeaderboardRewardStaticObject::Band{});
    return cell;
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterInvasionsMenus() {
    static std::once_flag once;
    // Later calls do nothing, and a call from another thread waits until the first has finished.
    // The popup registration is inside the guard too.
    std::call_once(once, [] {
        qvRegisterEventDialogs();
        auto& r = platform::ClassRegistry::shared();
        // These are the classes defined above. A new cell, tab or dialog that is to be made by
        // name has to be added to this list.
        for (const platform::ClassInfo* info :
             {&QVInvasionsMainMenu::staticClassInfo(), &QVInvasionsMainTab::staticClassInfo(), &QVInvasionsSelectDefendingBaseCell::staticClassInfo(),
              &QVInvasionsSelectDefendingBaseMenu::staticClassInfo(), &QVInvasionsRankingCell::staticClassInfo(),
              &QVInvasionsRankingSeparatorCell::staticClassInfo(), &QVInvasionsRankingShowMoreCell::staticClassInfo(),
              &QVInvasionsRankingTab::staticClassInfo(), &QVInvasionsRewardsTab::staticClassInfo(), &QVInvasionsPromoMenu::staticClassInfo()})
            r.registerClass(*info);
        // The popup is registered with two functions: the first shows it, the last tells whether
        // it is due at the moment.
        QVPopupManager::registerPopupClass({"QVInvasionsPromoMenu", QVInvasionsPromoMenu::kPopupName,
                                            [](const Value& data) { QVInvasionsPromoMenu::showPopupWithData(data); }, nullptr,
                                            [] { return QVInvasionsPromoMenu::shouldShowLoginPopup(); }});
    });
}
