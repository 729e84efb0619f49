/*
 * Runs the war event's tabbed menu: a main tab that follows the war's state, a paged guild ranking
 * and a grid of rewards. The menu picks a tab by index, makes it by class name, calls
 * initWithParent and then puts its view into wrapperView. Each tab here takes the active event in
 * initWithParent and fills its controls in viewDidLoad, so that order must hold. The main tab then
 * changes with the war's notifications and a one-second timer, while the rankings tab hands paging
 * and replies to a list object. The classes must be registered before the menu can make its tabs.
 */
#include "game/events/QVWDMenu.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVLootStaticObject.h"
#include "game/data/QVRowSupport.h"
#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/events/QVWDBuildingsTab.h"
#include "game/events/QVWarScenes.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGuild.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVWorld.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVDialog.h"
#include "kit/FFGlobalTimer.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKKitViews.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/Numeric.h"
#include "platform/NotificationCenter.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"
#include "game/ui/QVViewHelpers.h"
#include "game/ui/QVTextHelpers.h"

using platform::Value;

namespace {

void setTitle(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (label) label->setTitle(text);
}

// Both colours are set explicitly, since a reused cell may still carry the other one. If the
// palette gives no colour the label keeps what it has.
void colour(const std::shared_ptr<XKLabel>& label, bool isPlayer) {
    if (!label) return;
    const auto c = isPlayer ? QVColor::yellowPrimaryColor() : QVColor::whitePrimaryColor();
    if (c) label->setFontColor(*c);
}

// Walks from the player to the guild member to the rank definition; a missing link anywhere counts
// as no permission, so a player without a guild may not declare war.
bool mayDeclareWar() {
    auto player = QVPlayerCommon::localPlayerCommon();
    auto member = player ? player->guildMember() : nullptr;
    auto rank = member ? member->definition() : nullptr;
    return rank && rank->isAllowedToDeclareWarInWD();
}

bool inGuild() {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->hasGuild();
}

void describeQVWDTab(platform::ClassInfo&) {}

void describeQVWDMenu(platform::ClassInfo& i) {
    using M = QVWDMenu;
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, mainTabButton);
    XK_PROPERTY(i, M, rankingsTabButton);
    XK_PROPERTY(i, M, buildingsTabButton);
    XK_PROPERTY(i, M, rewardsTabButton);
    i.addMethod("didTapMainTabButton:", platform::bindMethod(&M::didTapMainTabButton));
    i.addMethod("didTapRankingsTabButton:", platform::bindMethod(&M::didTapRankingsTabButton));
    i.addMethod("didTapBuildingsTabButton:", platform::bindMethod(&M::didTapBuildingsTabButton));
    i.addMethod("didTapRewardsTabButton:", platform::bindMethod(&M::didTapRewardsTabButton));
    // Made by class name from the promotion and the HUDs, or by a caller that names the tab.
    i.addMethod("initWithInitialTabIndex:", [](platform::Object& self, const std::vector<Value>& args) {
        // Only stores the index, which viewDidLoad reads, so it has to be called before the view
        // loads. A missing or non-numeric argument keeps the default tab, and a number too large
        // for 32 bits saturates; selectTab does the range check.
        if (auto* m = dynamic_cast<M*>(&self); m && !args.empty() && args[0].isNumber())
            m->selectedTabIndex = platform::saturatingInt32(args[0].doubleValue());
        return Value();
    });
    qvAddCloneMethod<M>(i);
}

void describeQVWDMainTab(platform::ClassInfo& i) {
    using T = QVWDMainTab;
    XK_PROPERTY(i, T, backgroundImageView);
    XK_PROPERTY(i, T, darkPanelImageView);
    XK_PROPERTY(i, T, eventEndingTitleLabel);
    XK_PROPERTY(i, T, timeWidget);
    XK_PROPERTY(i, T, searchingLabel);
    XK_PROPERTY(i, T, declareWarButton);
    XK_PROPERTY(i, T, joinWarButton);
    XK_PROPERTY(i, T, joinAllianceButton);
    XK_PROPERTY(i, T, rivalGuildNameTextRun);
    XK_PROPERTY(i, T, worldDominationLabel);
    XK_PROPERTY(i, T, descriptionLabel);
    XK_PROPERTY(i, T, inWarDescriptionLabel);
    XK_PROPERTY(i, T, actionLabel);
    XK_PROPERTY(i, T, dateLabel);
    XK_PROPERTY(i, T, dateFormat);
    i.addMethod("didTapDeclareWarButton:", platform::bindMethod(&T::didTapDeclareWarButton));
    i.addMethod("didTapJoinWarButton:", platform::bindMethod(&T::didTapJoinWarButton));
    i.addMethod("didTapJoinAllianceButton:", platform::bindMethod(&T::didTapJoinAllianceButton));
}

void describeRankingsCell(platform::ClassInfo& i) {
    using C = QVWDRankingsCell;
    XK_PROPERTY(i, C, rankLabel);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, strengthLabel);
    XK_PROPERTY(i, C, worldLabel);
}

void describeRankingsTab(platform::ClassInfo& i) {
    using T = QVWDRankingsTab;
    XK_PROPERTY(i, T, wrapperView);
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, blockingView);
    XK_PROPERTY(i, T, metricLabel);
    XK_PROPERTY(i, T, descriptionLabel);
}

void describeQVWDRewardsTab(platform::ClassInfo& i) {
    using T = QVWDRewardsTab;
    XK_PROPERTY(i, T, collectionView);
    XK_PROPERTY(i, T, backgroundImageView);
    XK_PROPERTY(i, T, gridPanelImageView);
}

}  // namespace

PLATFORM_CLASS_IMPL_WITH(QVWDTab, XKViewController, describeQVWDTab)
PLATFORM_CLASS_IMPL_WITH(QVWDMenu, XKDialog, describeQVWDMenu)
PLATFORM_CLASS_IMPL_WITH(QVWDMainTab, QVWDTab, describeQVWDMainTab)
PLATFORM_CLASS_IMPL_WITH(QVWDRankingsCell, QVTableViewCell, describeRankingsCell)
PLATFORM_CLASS_IMPL_WITH(QVWDRankingsTab, QVWDTab, describeRankingsTab)
PLATFORM_CLASS_IMPL_WITH(QVWDRewardsTab, QVWDTab, describeQVWDRewardsTab)

// --- shared rules ----------------------------------------------------------------------------------

std::optional<std::string> qvwarmenu::mainTabConfiguration(const QVEventLeaderboardStaticObject* event, bool inGuild,
                                                           const std::optional<std::string>& warState, bool inWarScene, bool mayDeclareWar) {
    // The three phases are made exclusive here, before the event winning over after, and after
    // over running, so the tests below need not care about their order. Without an event all three
    // are false.
    const bool pre = event && event->isPreEvent();
    const bool post = !pre && event && event->isPostEvent();
    const bool running = !pre && !post && event && event->isDuringEvent();
    // Outside a guild the war state and rank play no part. No event at all falls through to the
    // post-event layout, whereas a guild member in that case gets no layout name.
    if (!inGuild) {
        if (pre) return QVWDMainTab::kNotInGuildPreEvent;
        if (running) return QVWDMainTab::kNotInGuild;
        return QVWDMainTab::kPostEvent;
    }
    if (pre) return QVWDMainTab::kPreEvent;
    if (post) return QVWDMainTab::kPostEvent;
    // Tells updateView to leave the present layout alone.
    if (!running) return std::nullopt;
    const std::string state = warState.value_or(std::string());
    // In a running event the war's state decides first: a ready war gives the in-scene layout when
    // the player is already there and the enter-war layout otherwise, for leaders and members
    // alike. A missing state compares as an empty string and, matching neither state, goes on to
    // the rank test.
    if (state == QVWorldDominationWar::kStateReady) return inWarScene ? QVWDMainTab::kInWDScene : QVWDMainTab::kEnterWar;
    if (state == QVWorldDominationWar::kStatePostWar) return QVWDMainTab::kGeneratingResult;
    return mayDeclareWar ? QVWDMainTab::kLeader : QVWDMainTab::kMember;
}

std::string qvwarmenu::entryWorldText(const std::string& worldId) {
    // Also keeps the size() - 4 below from wrapping around for short ids.
    if (worldId.size() < 4) return {};
    const std::string last = worldId.substr(worldId.size() - 4);
    // A world id that is no number there names no world we can show.
    if (!std::all_of(last.begin(), last.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) return {};
    // Going through a number drops leading zeros: an id ending in "0012" shows as "12". Four
    // digits fit an int, and the digit test above means stoi cannot throw.
    return std::to_string(std::stoi(last));
}

// Ids up to 1000 are shown whole, larger ones by their remainder: 7 gives "7", 1000 gives "1000"
// and 1007 gives "7".
std::string qvwarmenu::ownWorldText(std::int32_t worldId) { return std::to_string(worldId <= 1000 ? worldId : worldId % 1000); }

// --- the menu --------------------------------------------------------------------------------------

std::shared_ptr<QVWDMenu> QVWDMenu::initWithInitialTabIndex(std::int32_t index) {
    auto menu = std::make_shared<QVWDMenu>();
    menu->selectedTabIndex = index;
    return menu;
}

void QVWDMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVWDMenu>();
    for (const std::shared_ptr<platform::ui::View>& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{
             wrapperView, buttonBar, mainTabButton, rankingsTabButton, buildingsTabButton, rewardsTabButton})
        qvAdoptOutlet(*this, v);
    // The bar is filled by hand only if the layout left it empty, so buttons are not added twice.
    // Left to right the order is main, rankings, buildings, rewards.
    if (buttonBar && buttonBar->buttons().empty())
        for (const auto& b : {mainTabButton, rankingsTabButton, buildingsTabButton, rewardsTabButton})
            if (b) buttonBar->addButton(b);
    // A guild member's war state is refreshed as the menu opens, which the main tab hears of as
    // the war's delegate. Without a guild no request is made and the buildings button goes
    // instead.
    if (inGuild()) {
        if (auto war = QVWorldDominationWar::localWar()) war->refreshState();
    } else if (buttonBar && buildingsTabButton) {
        buttonBar->removeButton(buildingsTabButton);
    }
    const auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    // Before the event there is no board to show: QVWDRankingsTab also drops an event that has not
    // begun.
    if (event && event->isPreEvent() && buttonBar && rankingsTabButton) buttonBar->removeButton(rankingsTabButton);
    if (buttonBar) buttonBar->setSelectedIndex(selectedTabIndex);
    // Builds the content of the first tab; up to here wrapperView has been given none.
    selectTab(selectedTabIndex);
}

void QVWDMenu::selectTab(std::int32_t index) {
    // The negative test comes first, so the cast to an unsigned size never sees a negative index.
    // A refused index leaves the tab on show and selectedTabIndex as they were.
    if (index < 0 || static_cast<std::size_t>(index) >= tabDialogs_.size()) {
        platform::logInfo("QVWDMenu: tab %d ignored: %zu tabs", index, tabDialogs_.size());
        return;
    }
    selectedTabIndex = index;
    // A new tab is made on each selection, so nothing a tab holds survives a switch away and back.
    // An unknown name, or an object that is no QVWDTab, gives null; the old content is still
    // removed and the wrapper stays empty.
    auto tab = std::dynamic_pointer_cast<QVWDTab>(qvMakeObjectNamed(tabDialogs_[static_cast<std::size_t>(index)]));
    // Has to precede the view() call below, because the tabs' viewDidLoad works with the event and
    // list that initWithParent stores.
    if (tab) tab->initWithParent(sharedAs<XKDialog>());
    if (wrapperView) {
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (tab) wrapperView->setWrappedView(tab->view());
    }
    // Keeps the new tab alive, since setWrappedView is given only its view; overwriting the
    // pointer also drops the menu's hold on the previous tab.
    selectedTab_ = tab;
}

// --- main tab --------------------------------------------------------------------------------------

void QVWDMainTab::initWithParent(const std::shared_ptr<XKDialog>& parent) {
    QVWDTab::initWithParent(parent);
    // Taken once and kept for the tab's life, so phase tests and texts all speak of the same event
    // even if another becomes active meanwhile.
    event = QVEventLeaderboardStaticObject::getActiveEvent();
}

QVWDMainTab::~QVWDMainTab() {
    // Undoes the timer task that viewDidLoad may have scheduled. The observer is named by its raw
    // address, which must not stay registered once the tab is gone; the call is made whether or
    // not the task was scheduled.
    platform::NotificationCenter::defaultCenter().removeObserver(this, FFGlobalTimer::kOncePerSecondNotification,
                                                                 FFGlobalTimer::sharedInstance().get());
}

void QVWDMainTab::viewDidLoad() {
    QVWDTab::viewDidLoad();
    auto self = sharedAs<QVWDMainTab>();
    qvAdoptControls(*view(), self,
                    {backgroundImageView, darkPanelImageView, eventEndingTitleLabel, timeWidget, searchingLabel, descriptionLabel,
                     inWarDescriptionLabel, actionLabel, dateLabel, worldDominationLabel, declareWarButton, joinWarButton, joinAllianceButton});
    // The rival's name follows the label's own caption.
    if (inWarDescriptionLabel && rivalGuildNameTextRun) qveventdialogs::appendRunToTitle(*inWarDescriptionLabel, rivalGuildNameTextRun);
    // Decided once, at load: a tab opened before the start shows its countdown but does not tick,
    // and one opened after the end has nothing to count.
    if (event && event->isDuringEvent()) FFGlobalTimer::sharedInstance()->scheduleOncePerSecondTaskForObserver(self, &QVWDMainTab::onTimerTick);
    // From here on the war's changes arrive in worldDominationWarChanged; updateView then covers
    // whatever happened before.
    if (auto war = QVWorldDominationWar::localWar()) war->addDelegate(self);
    updateView();
    // What the tab shows as it comes up; only a running event's tab ticks on.
    onTimerTick();
}

void QVWDMainTab::onTimerTick() {
    if (!timeWidget) return;
    // The title tells what the box counts: the start while the war is announced, the end while it
    // runs; once it is over the two read as one sentence.
    if (event && event->isDuringEvent()) {
        // With 90.7 seconds left the box gets 90. The running test stands before the start-time
        // test, so an event that counts as running is shown by its end whatever its start time
        // says.
        setTitle(eventEndingTitleLabel, localized("THE WAR EVENT ENDS IN"));
        timeWidget->setSeconds(platform::saturatingInt32(std::trunc(event->eventTimeLeft())));
    } else if (event && event->startTime > qvrow::serverNow()) {
        setTitle(eventEndingTitleLabel, localized("THE WAR EVENT STARTS IN"));
        timeWidget->setSeconds(platform::saturatingInt32(std::trunc(event->startTime - qvrow::serverNow())));
    } else {
        setTitle(eventEndingTitleLabel, localized("THE WAR EVENT IS"));
        // Written straight into the box's own label, because setSeconds could show only a time and
        // not a word.
        if (timeWidget->timeLabel) timeWidget->timeLabel->setTitle(localized("OVER"));
    }
}

void QVWDMainTab::updateView() {
    const auto war = QVWorldDominationWar::localWar();
    // The inputs are gathered afresh on each call, so a change of guild, rank, war state or scene
    // shows up at the next update. No war and a war without a state look the same to the rule.
    const std::optional<std::string> state = war ? war->state() : std::nullopt;
    const bool member = inGuild();
    const bool declares = mayDeclareWar();
    const auto name = qvwarmenu::mainTabConfiguration(event.get(), member, state, qvInWorldDominationScene(), declares);
    // Without a name the layout, applied_ and the war controls stay as they are; the duration and
    // date further down are still updated.
    if (name) {
        if (auto c = XKConfiguration::configurationNamed(*name)) xkSetConfiguration(sharedAs<QVWDMainTab>(), c);
        else platform::logWarning("QVWDMainTab: no layout \"%s\"", name->c_str());
        // Records the name the rule chose, even when no layout of that name was found and only the
        // warning was logged.
        applied_ = *name;
        // Done after the layout has been applied, so the values set here are not overwritten by
        // the layout's own. An enemy guild not yet known gives an empty name.
        if (*name == kEnterWar || *name == kInWDScene) {
            auto info = war ? war->worldDominationInfo() : nullptr;
            if (rivalGuildNameTextRun) rivalGuildNameTextRun->setText(info && info->enemyGuild ? info->enemyGuild->displayName() : std::string());
        } else if (*name == kLeader || *name == kMember) {
            // While a match is being sought the declare button gives way to the searching label,
            // for leaders too. Otherwise the label is hidden and the button shows only for a rank
            // that may declare.
            const bool pending = state && *state == QVWorldDominationWar::kStatePending;
            setShown(declareWarButton, !pending && declares);
            setShown(searchingLabel, pending);
        }
    }
    // Minutes become fractional hours, so a war of 90 minutes is passed on as 1.5; without an
    // event it is 0. Set after any layout change, so the parameter lands on the label's current
    // title.
    if (worldDominationLabel)
        worldDominationLabel->setTitleParameter1(
            Value(upper(QVUtilsCommon::verboseFormattedStringFromHours(event ? event->warDurationMinutes / 60.0 : 0.0))));
    setTitle(dateLabel, event ? event->getDateInfoText(dateFormat) : std::string());
}

void QVWDMainTab::didTapDeclareWarButton() {
    // The tab changes nothing itself here; the new state comes back through
    // worldDominationWarChanged.
    if (auto war = QVWorldDominationWar::localWar()) war->startWar();
}

void QVWDMainTab::didTapJoinWarButton() {
    auto war = QVWorldDominationWar::localWar();
    if (!war) return;
    war->refreshInfo();
    // Makes a following worldDominationWarChanged enter the war scene instead of redrawing the
    // tab, so the scene opens after the war has reported back.
    waitingToEnterWar = true;
}

void QVWDMainTab::didTapJoinAllianceButton() {
    // Hiding the menu may drop the last reference to this tab while the method still runs.
    auto self = sharedAs<QVWDMainTab>();
    if (auto menu = parent()) menu->hide();
    QVGuildIntroMenu::create()->show();
}

void QVWDMainTab::worldDominationWarChanged() {
    // The usual case: the change is only shown. Past this test the player has asked to join, and
    // the change is the cue to leave the menu.
    if (!waitingToEnterWar) {
        updateView();
        return;
    }
    // Held for the same reason as in didTapJoinAllianceButton; the menu is closed before the scene
    // is opened.
    auto self = sharedAs<QVWDMainTab>();
    if (auto menu = parent()) menu->hide();
    qvShowWorldDominationScene();
}

// --- rankings --------------------------------------------------------------------------------------

std::shared_ptr<QVWDRankingsCell> QVWDRankingsCell::create() {
    auto cell = make<QVWDRankingsCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    // The layout is applied before the controls are adopted, because adoption takes the label
    // pointers as they are at that moment.
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->rankLabel, cell->nameLabel, cell->strengthLabel, cell->worldLabel});
    return cell;
}

void QVWDRankingsCell::setLeaderboardCell(const Value& value) {
    auto entry = value.isObject() ? std::dynamic_pointer_cast<QVGuildLeaderboardEntry>(value.object()) : nullptr;
    if (!entry) {
        // Not a guild's row: what every row has, no world and no guild to open.
        const auto row = qvleaderboards::rowOf(value);
        // A null row is allowed and counts as not local.
        changeFontColorsAsPlayer(row && row->local);
        qvleaderboards::showRow(row, rankLabel.get(), nameLabel.get(), strengthLabel.get());
        setTitle(worldLabel, "");
        // Must be cleared, since a reused cell could otherwise open the guild it showed earlier;
        // didSelectRow ignores a cell without a summary.
        guildSummary = nullptr;
        return;
    }
    changeFontColorsAsPlayer(qvleaderboards::isLocalGuild(entry->guildId));
    setTitle(rankLabel, qvleaderboards::rankText(entry->rank));
    setTitle(nameLabel, entry->guildName);
    setTitle(strengthLabel, qvleaderboards::scoreText(entry->score));
    auto summary = qvleaderboards::summaryOf(*entry);
    // The score arrives as a floating-point number: 1250.9 becomes 1250 war points, and one beyond
    // 32 bits is held at the limit.
    summary->warPoints = platform::saturatingInt32(std::trunc(entry->score));
    const std::string world = qvwarmenu::entryWorldText(entry->worldId);
    setTitle(worldLabel, world);
    // Without a readable world the label is blank, but the summary keeps the id that summaryOf
    // gave it.
    if (!world.empty()) summary->worldId = world;
    guildSummary = summary;
}

// Fills the row for the local guild from the player's own data instead of a board entry, which is
// why rank, score and world come in as numbers. A player without a guild gets an empty name; the
// summary is built all the same, so the row can be opened.
void QVWDRankingsCell::setLeaderboardCellAsPlayerGuildWithRank(std::int32_t rank, std::int32_t score, std::int32_t worldId) {
    changeFontColorsAsPlayer(true);
    setTitle(rankLabel, QVUtilsCommon::formattedStringFromResourceAmount(rank, true));
    setTitle(strengthLabel, qvleaderboards::scoreText(score));
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    setTitle(nameLabel, guild ? guild->name() : std::string());
    auto summary = qvleaderboards::localGuildSummary();
    summary->warPoints = score;
    const std::string world = qvwarmenu::ownWorldText(worldId);
    setTitle(worldLabel, world);
    summary->worldId = world;
    guildSummary = summary;
}

void QVWDRankingsCell::changeFontColorsAsPlayer(bool isPlayer) {
    highlighted_ = isPlayer;
    // rankLabel is not in the list, so the rank keeps the layout's colour in both cases.
    for (const auto& l : {nameLabel, worldLabel, strengthLabel}) colour(l, isPlayer);
}

void QVWDRankingsTab::initWithParent(const std::shared_ptr<XKDialog>& parent) {
    QVWDTab::initWithParent(parent);
    auto active = QVEventLeaderboardStaticObject::getActiveEvent();
    // An event that has not started is treated like none: no list is made and the board stays
    // empty. A finished event is kept, so its final ranking can still be read.
    event = active && !active->isPreEvent() ? active : nullptr;
    list_ = event ? QVLeaderboardPagedList::create(event->leaderboardId, QVLeaderboardPagedList::Board::Guilds, event->endTime) : nullptr;
    if (!list_) return;
    // The tab owns list_, and the list owns these callbacks. Capturing the tab strongly would
    // close a cycle that keeps both alive; with a weak pointer a late page simply finds no tab.
    std::weak_ptr<QVWDRankingsTab> weak = sharedAs<QVWDRankingsTab>();
    list_->setBlocking = [weak](bool on) {
        if (auto self = weak.lock()) self->setBlocking(on);
    };
    list_->reload = [weak] {
        if (auto self = weak.lock(); self && self->tableView) self->tableView->reloadData();
    };
}

QVWDRankingsTab::~QVWDRankingsTab() {
    // The table may be held by others longer than the tab, so its pointers back to the tab are
    // cleared here.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

void QVWDRankingsTab::viewDidLoad() {
    QVWDTab::viewDidLoad();
    auto self = sharedAs<QVWDRankingsTab>();
    qvAdoptControls(*view(), self, {wrapperView, tableView, metricLabel, descriptionLabel, blockingView});
    if (tableView) {
        // The pointer shares ownership with self but points at the tab's data source base; the
        // delegate below is built the same way.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
    if (list_) {
        list_->requestFirstPage();
    } else {
        // No request will be sent, so no reply would ever lift the blocking view; it is taken down
        // here.
        platform::logWarning("QVWDRankingsTab: no running or ended war event; the board stays empty");
        setBlocking(false);
    }
    if (tableView) tableView->reloadData();
}

void QVWDRankingsTab::setBlocking(bool on) { setShown(blockingView, on); }

void QVWDRankingsTab::didTapShowMoreButton() {
    if (list_) list_->showMoreTapped();
}

// The tab only passes replies on; the list keeps the rows and calls back through setBlocking and
// reload.
void QVWDRankingsTab::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    if (list_) list_->serviceDidFinishGetLeaderboardInfoWithInfo(info);
}

void QVWDRankingsTab::serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) {
    // With a list the error is the list's to handle; without one the blocking view must still come
    // down.
    if (list_) list_->serviceDidFinishGetLeaderboardInfoWithError(reason);
    else setBlocking(false);
}

std::size_t QVWDRankingsTab::rowCount() const { return list_ ? list_->rowCount() : 0; }

QVWDRankingsTab::Row QVWDRankingsTab::rowAt(std::size_t row) const { return list_ ? list_->rowAt(row) : Row::ShowMore; }

int QVWDRankingsTab::numberOfRowsInSection(platform::ui::TableView&, int) {
    // Clamped while still unsigned, so the cast to int cannot turn a huge count negative.
    return static_cast<int>(std::min<std::size_t>(rowCount(), INT32_MAX));
}

std::optional<double> QVWDRankingsTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    // A table without a positive row height falls back to 44. The list gets this value and may
    // return another height for its special rows.
    const double normal = tableView && tableView->rowHeight > 0 ? tableView->rowHeight : 44.0;
    if (!list_ || path.row() < 0) return normal;
    return list_->rowHeight(static_cast<std::size_t>(path.row()), normal);
}

std::shared_ptr<platform::ui::TableViewCell> QVWDRankingsTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // A negative row is read as row 0, so the cast below cannot produce a huge index.
    const std::size_t row = path.row() < 0 ? 0 : static_cast<std::size_t>(path.row());
    switch (rowAt(row)) {
        case Row::Separator: {
            auto cell = std::dynamic_pointer_cast<QVLeaderboardSeparatorCell>(table.dequeueReusableCell(QVLeaderboardSeparatorCell::kIdentifier));
            if (!cell) {
                cell = QVLeaderboardSeparatorCell::create();
                        }
            // Set on each use and not just on creation, so a reused separator always has the guild
            // look.
            cell->configureNamed(QVLeaderboardSeparatorCell::kGuild);
            return cell;
        }
        case Row::ShowMore: {
            auto cell = std::dynamic_pointer_cast<QVLeaderboardShowMoreCell>(table.dequeueReusableCell(QVLeaderboardShowMoreCell::kIdentifier));
            if (!cell) {
                cell = QVLeaderboardShowMoreCell::create();
                        }
            // Also set on each use; the tap then comes back to didTapShowMoreButton, which asks
            // the list for more.
            cell->setDelegate(std::shared_ptr<QVLeaderboardShowMoreDelegate>(sharedAs<QVWDRankingsTab>(), this));
            return cell;
        }
        case Row::Entry:
        case Row::Own: break;
    }
    auto cell = std::dynamic_pointer_cast<QVWDRankingsCell>(table.dequeueReusableCell(QVWDRankingsCell::kIdentifier));
    if (!cell) cell = QVWDRankingsCell::create();
    // rowAt gives Entry only when there is a list, so list_ needs no test here. Entries stand at
    // the front of the rows, which is why the table's row serves directly as their index.
    if (rowAt(row) == Row::Entry) {
        cell->setLeaderboardCell(list_->entries()[row]);
    } else {
        auto player = QVPlayerCommon::localPlayerCommon();
        auto world = player ? player->worldCommon() : nullptr;
        // Reached for the player's own row. A player without a world passes 0, which ownWorldText
        // shows as "0".
        cell->setLeaderboardCellAsPlayerGuildWithRank(list_ ? list_->playerRank() : 0, list_ ? list_->playerScore() : 0, world ? world->worldId : 0);
    }
    return cell;
}

void QVWDRankingsTab::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVWDRankingsCell>(table.cellForRow(path));
    // A row scrolled out of view since the touch began has no cell: the row's own then.
    if (!cell) cell = std::dynamic_pointer_cast<QVWDRankingsCell>(cellForRow(table, path));
    // Separator and show-more rows fail the cast and rows that are not guilds have no summary, so
    // a tap on any of these does nothing.
    if (!cell || !cell->guildSummary) return;
    auto menu = QVJoinGuildDetailsMenu::initWithGuildSummary(cell->guildSummary, true);
    menu->setTitle(localized("ALLIANCE"));
    menu->show();
}

// --- rewards ---------------------------------------------------------------------------------------

void QVWDRewardsTab::initWithParent(const std::shared_ptr<XKDialog>& parent) {
    QVWDTab::initWithParent(parent);
    event = QVEventLeaderboardStaticObject::getActiveEvent();
    // Only a war event that is flagged active or is running has its rewards loaded; otherwise both
    // vectors stay empty and the grid shows no items.
    if (!event || !event->isWorldDomination() || !(event->isActive || event->isDuringEvent())) return;
    auto result = QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(
        XKStaticObject::getAllObjectsByClassWithWhereClause<QVEventLeaderboardRewardStaticObject>("where event_leaderboard_id = " +
                                                                                                 std::to_string(event->leaderboardId)),
        nullptr);
    // The two vectors are read in step: cellForItem pairs the loot and the band of the same index,
    // so neither may be sorted or filtered alone.
    lootItems = std::move(result.loots);
    rankings = std::move(result.rankings);
}

QVWDRewardsTab::~QVWDRewardsTab() {
    // As with the ranking table, the grid must not be left pointing at a tab that is gone.
    if (collectionView) {
        collectionView->setDataSource(nullptr);
        collectionView->setDelegate(nullptr);
    }
}

void QVWDRewardsTab::viewDidLoad() {
    QVWDTab::viewDidLoad();
    auto self = sharedAs<QVWDRewardsTab>();
    qvAdoptControls(*view(), self, {backgroundImageView, gridPanelImageView, collectionView});
    if (collectionView) {
        // Both are set before the reload, which asks the data source for the cells.
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
        collectionView->reloadData();
    }
}

std::shared_ptr<platform::ui::CollectionViewCell> QVWDRewardsTab::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    if (!collectionView) return nullptr;
    auto cell = collectionView->dequeueReusableCellWithClass(QVLeaderboardEventCell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLeaderboardEventCell>(cell);
    const auto at = static_cast<std::size_t>(path.item);
    // The sign test guards the cast above, whose result is not used for a negative item. If there
    // are fewer bands than loots, say 3 for 5, items 3 and 4 show their loot with an empty band.
    if (c && path.item >= 0 && at < lootItems.size())
        c->setLootStaticObject(lootItems[at], at < rankings.size() ? rankings[at] : QVEventLeaderboardRewardStaticObject::Band{});
    // The cell is returned even when nothing was filled in, as for an index past the end.
    return cell;
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterWarMenu() {
    // Repeated or concurrent calls register the classes once; a later caller returns only after
    // the first has finished.
    static std::once_flag once;
    std::call_once(once, [] {
        qvRegisterLeaderboardMenu();
        auto& r = platform::ClassRegistry::shared();
        // selectTab makes its tabs by class name, so a tab left out of this list would come back
        // null and leave the menu's wrapper empty.
        for (const platform::ClassInfo* info :
             {&QVWDMenu::staticClassInfo(), &QVWDMainTab::staticClassInfo(), &QVWDRankingsCell::staticClassInfo(),
              &QVWDRankingsTab::staticClassInfo(), &QVWDRewardsTab::staticClassInfo()})
            r.registerClass(*info);
        // The buildings tab registers through its own function, as it is defined elsewhere; it
        // stays inside the once block so that it too runs a single time.
        qvRegisterBuildingsTab();
    });
}
