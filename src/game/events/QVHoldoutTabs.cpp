// The holdout dialog's incoming, ranking, prize and locations tabs, and the pre-event prize dialog.
#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVHoldoutMenus.h"
#include "game/events/QVLeaderboardMenu.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGuild.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/records/QVWorld.h"
#include "game/reports/QVReportsArmyRows.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVPopupManager.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/DynamicStrings.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// A missing option, a value that is not an object and an object of another class all come back as
// null, so the caller has one case to test.
std::shared_ptr<QVTown> tabTownOf(const Value* v) {
    return v && v->isObject() ? std::dynamic_pointer_cast<QVTown>(v->object()) : nullptr;
}

bool localHasGuild() {
    auto player = QVPlayerCommon::localPlayerCommon();
    return player && player->hasGuild();
}

// Without a local player the tier is 0, the value that visibleStrongholds and locationsEmptyText
// both read as "in no league".
std::int32_t localLeagueTier() {
    auto player = QVPlayer::localPlayer();
    return player ? player->currentLeagueTier() : 0;
}

// Properties that are not there count as boards switched off; the ranking tab then sends no
// request.
bool enabledBoards() {
    auto props = QVSharedGameProperties::current();
    return props && props->enableGnrLeaderboard;
}

// Both cases set a colour because cells are reused: a row that last showed the player's guild in
// yellow has to return to white for another guild. If the palette gives no colour, the label keeps
// the one it has.
void colour(const std::shared_ptr<XKLabel>& label, bool isPlayer) {
    if (!label) return;
    const auto c = isPlayer ? QVColor::yellowPrimaryColor() : QVColor::whitePrimaryColor();
    if (c) label->setFontColor(*c);
}

void describeIncomingTab(platform::ClassInfo& i) { XK_PROPERTY(i, QVHoldoutIncomingTab, tableView); }

void describeQVHoldoutRankingCell(platform::ClassInfo& i) {
    using C = QVHoldoutRankingCell;
    XK_PROPERTY(i, C, rankLabel);
    XK_PROPERTY(i, C, guildNameLabel);
    XK_PROPERTY(i, C, scoreLabel);
}

void describeQVHoldoutRankingShowMoreCell(platform::ClassInfo& i) {
    using C = QVHoldoutRankingShowMoreCell;
    XK_PROPERTY(i, C, showMoreButton);
    // Ties the selector name to the C++ method, so that a button set up with that name reaches it.
    i.addMethod("didTapShowMoreButton:", platform::bindMethod(&C::didTapShowMoreButton));
}

void describeQVHoldoutRankingTab(platform::ClassInfo& i) {
    using T = QVHoldoutRankingTab;
    XK_PROPERTY(i, T, blockingView);
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, titleImageRun);
    XK_PROPERTY(i, T, titleTextRun);
    XK_PROPERTY(i, T, titleLabel);
    XK_PROPERTY(i, T, descriptionLabel);
    XK_PROPERTY(i, T, metricLabel);
    XK_PROPERTY(i, T, leagueNameLabel);
    XK_PROPERTY(i, T, timeWidget);
    XK_PROPERTY(i, T, subBar);
    XK_PROPERTY(i, T, leaguePanelImageView);
    XK_PROPERTY(i, T, noGuildPanelImageView);
    XK_PROPERTY(i, T, leagueIconImageView);
}

void describeQVHoldoutRewardsTab(platform::ClassInfo& i) {
    using T = QVHoldoutRewardsTab;
    XK_PROPERTY(i, T, collectionView);
    XK_PROPERTY(i, T, blockingView);
    XK_PROPERTY(i, T, leagueLabel);
    XK_PROPERTY(i, T, noGuildWarningLabel);
    XK_PROPERTY(i, T, prizesPanelImageView);
}

void describePreEventMenu(platform::ClassInfo& i) {
    using M = QVHoldoutPreEventMenu;
    XK_PROPERTY(i, M, blockingView);
    XK_PROPERTY(i, M, titleImageRun);
    XK_PROPERTY(i, M, titleTextRun);
    XK_PROPERTY(i, M, dateFormat);
    XK_PROPERTY(i, M, dateLabel);
    XK_PROPERTY(i, M, descriptionLabel);
    XK_PROPERTY(i, M, collectionView);
    XK_PROPERTY(i, M, okayButton);
    i.addMethod("didTapOkayButton:", platform::bindMethod(&M::didTapOkayButton));
    // Initializer reached by name instead of through the typed factory below. It takes the event
    // as its first argument; no argument, or an object of another class, leaves the event null,
    // which the menu's methods check for before reading it. A receiver that is not this menu is
    // left alone.
    i.addMethod("initWithEventLeaderboardStaticObject:", [](platform::Object& self, const std::vector<Value>& a) -> Value {
        if (auto* m = dynamic_cast<M*>(&self))
            m->eventLeaderboardStaticObject =
                !a.empty() && a[0].isObject() ? std::dynamic_pointer_cast<QVEventLeaderboardStaticObject>(a[0].object()) : nullptr;
        return {};
    });
    qvAddCloneMethod<M>(i);
}

void describeLocationsCell(platform::ClassInfo& i) {
    using C = QVHoldoutLocationsCell;
    XK_PROPERTY(i, C, leagueLabel);
    XK_PROPERTY(i, C, leagueImageView);
    XK_PROPERTY(i, C, guildNameLabel);
    XK_PROPERTY(i, C, locationLabel);
    XK_PROPERTY(i, C, goToBaseButton);
    i.addMethod("didTapGoToBaseButton:", platform::bindMethod(&C::didTapGoToBaseButton));
}

void describeLocationsTab(platform::ClassInfo& i) {
    using T = QVHoldoutLocationsTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, blockingView);
}


// Makes the owner both data source and delegate of its table. Call it after the controls are
// adopted, because the empty text is laid over the table only once the table has a superview. The
// owner must already be held by a shared_ptr, since sharedAs is used here; that rules out calling
// this from a constructor.
template <class Owner>
void attachTable(Owner& owner, const std::shared_ptr<QVTableView>& table) {
    if (!table) return;
    auto self = owner.template sharedAs<Owner>();
    if (table->superview()) qvreports::showEmptyTextOver(*table->superview(), table);
    // The two-argument shared_ptr shares ownership with self while pointing at the interface part
    // of the owner, so no second reference count is started for the same object.
    table->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, &owner));
    table->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, &owner));
}

// Used by the tabs' destructors. The table is held by shared_ptr and may outlive its tab, so it
// must not go on naming the dying tab as its data source or delegate.
template <class Owner>
void detachTable(const std::shared_ptr<QVTableView>& table) {
    if (!table) return;
    table->setDataSource(nullptr);
    table->setDelegate(nullptr);
}

// The collection view's counterpart of detachTable, for the two owners that show prizes.
void detachCollection(const std::shared_ptr<QVCollectionView>& view) {
    if (!view) return;
    view->setDataSource(nullptr);
    view->setDelegate(nullptr);
}

// Shared by the rewards tab and the pre-event dialog, which differ only in the cell class. Loots
// and rankings are read at the same index, and the loots decide what is valid: with 5 loots and 3
// rankings, item 3 gets its loot with a default Band, while item 5 gets a cell that is returned
// without being filled.
template <class Cell>
std::shared_ptr<platform::ui::CollectionViewCell> prizeCell(const std::shared_ptr<QVCollectionView>& view, platform::ui::IndexPath path,
                                                            const std::vector<std::shared_ptr<QVLootStaticObject>>& loots,
                                                            const std::vector<qveventdialogs::Band>& rankings) {
    if (!view) return nullptr;
    auto cell = view->dequeueReusableCellWithClass(Cell::staticClassInfo(), path);
    auto c = std::dynamic_pointer_cast<QVLeaderboardEventCell>(cell);
    const auto at = static_cast<std::size_t>(path.item);
    // The sign is tested on the original item because the cast turns a negative index into a huge
    // unsigned one.
    if (c && path.item >= 0 && at < loots.size()) c->setLootStaticObject(loots[at], at < rankings.size() ? rankings[at] : qveventdialogs::Band{});
    return cell;
}

}  // namespace

PLATFORM_CLASS_IMPL(QVHoldoutIncomingCell, QVReportsIncomingArmyCell)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutIncomingTab, QVReportsTab, describeIncomingTab)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutRankingCell, QVTableViewCell, describeQVHoldoutRankingCell)
PLATFORM_CLASS_IMPL(QVHoldoutRankingSeparatorCell, QVTableViewCell)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutRankingShowMoreCell, QVTableViewCell, describeQVHoldoutRankingShowMoreCell)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutRankingTab, XKViewController, describeQVHoldoutRankingTab)
PLATFORM_CLASS_IMPL(QVHoldoutRewardsCell, QVLeaderboardEventCell)
PLATFORM_CLASS_IMPL(QVHoldoutPreEventCell, QVLeaderboardEventCell)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutRewardsTab, XKViewController, describeQVHoldoutRewardsTab)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutPreEventMenu, XKDialog, describePreEventMenu)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutLocationsCell, QVTableViewCell, describeLocationsCell)
PLATFORM_CLASS_IMPL_WITH(QVHoldoutLocationsTab, XKViewController, describeLocationsTab)

// --- incoming ----------------------------------------------------------------------------------------

int qvholdout::compareIncomingArmyTimes(const QVIncomingArmy& a, const QVIncomingArmy& b) {
    // An army with a known arrival sorts before one without. Two unknown arrivals leave r at 0 and
    // are settled by army id, as equal times are, so different ids give a fixed order.
    const auto ta = a.arrivalTime(), tb = b.arrivalTime();
    int r = 0;
    if (ta && tb) r = QVReportsTab::compareNumbers(ta->secondsUntilArrival(), tb->secondsUntilArrival());
    else if (ta) r = -1;
    else if (tb) r = 1;
    // Equal times would otherwise leave the rows in the model's unordered sequence.
    return r != 0 ? r : QVReportsTab::compareNumbers(a.armyId(), b.armyId());
}

// Armies with a known destination building come first, grouped by the building's behavior value,
// and the arrival time orders each group. When neither has a building, only the time counts.
int qvholdout::compareIncomingArmyBehaviors(const QVIncomingArmy& a, const QVIncomingArmy& b) {
    const auto da = a.destinationBuilding(), db = b.destinationBuilding();
    if (da && db) {
        const auto ba = static_cast<std::uint32_t>(da->armyBehavior), bb = static_cast<std::uint32_t>(db->armyBehavior);
        // Compares instead of subtracting, since the difference of two unsigned values would wrap
        // around when the first is smaller.
        if (ba != bb) return ba < bb ? -1 : 1;
        return compareIncomingArmyTimes(a, b);
    }
    if (da) return -1;
    if (db) return 1;
    return compareIncomingArmyTimes(a, b);
}

// The field picks the column: 1 is behavior, 2 is origin, 3 is destination town and 4 is arrival
// time. Another value makes all armies equal, and the stable sort then keeps the order of the
// player's list.
int qvholdout::compareIncomingArmies(const QVIncomingArmy& a, const QVIncomingArmy& b, std::int32_t field, bool descending) {
    const auto directed = [descending](int r) { return descending ? -r : r; };
    switch (field) {
        case 1:
            return directed(compareIncomingArmyBehaviors(a, b));
        case 2:
        case 3: {
            // The key is the player name followed directly by the town name, so "Ann" with town
            // "Keep" compares as "AnnKeep". This brings the towns of one player together. A
            // missing part counts as an empty string.
            auto origin = [](const QVIncomingArmy& army) {
                const auto town = army.sourceTown();
                return army.sourcePlayerName().value_or(std::string()) + (town ? town->name : std::string());
            };
            const int byName = field == 2 ? qvreports::compareTextsIgnoringCase(origin(a), origin(b))
                                          : qvreports::compareTextsIgnoringCase(a.destinationTownName().value_or(""), b.destinationTownName().value_or(""));
            // Ties keep the soonest first whichever the direction.
            return byName != 0 ? directed(byName) : compareIncomingArmyTimes(a, b);
        }
        case 4:
            // Here the whole result is turned round, unlike the ties of the name columns.
            // Descending therefore lists armies with no known arrival first and also reverses the
            // order by id.
            return directed(compareIncomingArmyTimes(a, b));
        default:
            return 0;
    }
}

// Picks from the local player's incoming armies those still on their way to attack this
// stronghold. The army's stronghold id is matched against the town's playerId, not against an id
// of the town itself. No stronghold or no player gives an empty list.
std::vector<std::shared_ptr<QVIncomingArmy>> qvholdout::incomingArmies(const QVTown* stronghold, std::int32_t field, bool descending) {
    std::vector<std::shared_ptr<QVIncomingArmy>> list;
    auto player = QVPlayerCommon::localPlayerCommon();
    if (!stronghold || !player) return list;
    const std::string target = stronghold->playerId();
    for (const auto& army : player->incomingArmyList())
        if (army && army->isAttackingStronghold() && !army->hasReachedDestination() && army->strongholdId() == target) list.push_back(army);
    // The comparator dereferences both pointers without a test; that holds because the loop above
    // has dropped null armies.
    QVReportsTab::sortStably(list, [&](const auto& a, const auto& b) { return compareIncomingArmies(*a, *b, field, descending); });
    return list;
}

QVHoldoutIncomingTab::~QVHoldoutIncomingTab() { detachTable<QVHoldoutIncomingTab>(tableView); }

// Expects the town under "stronghold". The tab does not keep the town alive: refresh locks the
// pointer each time, and a town that is missing or gone simply gives an empty list. The tab signs
// up as a delegate of both the town and the local player, the two sources its rows are drawn from.
void QVHoldoutIncomingTab::initWithDictionary(const platform::Dictionary& options) {
    auto town = tabTownOf(options.find("stronghold"));
    stronghold_ = town;
    auto self = sharedAs<QVHoldoutIncomingTab>();
    if (town) town->addDelegate(self);
    if (auto player = QVPlayerCommon::localPlayerCommon()) player->addDelegate(self);
}

// The order matters: the table is created if the layout gave none, then adopted into the view so
// that it has a superview, then attached, and filled last.
void QVHoldoutIncomingTab::viewDidLoad() {
    QVReportsTab::viewDidLoad();
    if (!tableView) tableView = QVTableView::create();
    qvAdoptControls(*view(), sharedAs<QVHoldoutIncomingTab>(), {tableView});
    attachTable(*this, tableView);
    refresh();
}

// Rebuilds the list from the player's armies with the current sorting. The new vector has to be in
// place before the reload, because the row methods index into it, and its emptiness is passed on
// for the empty text.
void QVHoldoutIncomingTab::refresh() {
    auto town = stronghold_.lock();
    incomingArmies = qvholdout::incomingArmies(town.get(), sortingField(), sortingDescending());
    if (tableView) qvreports::reloadRows(*tableView, incomingArmies.empty());
}

std::optional<double> QVHoldoutIncomingTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    return qvreports::configuredRowHeight(tableView);
}

std::shared_ptr<platform::ui::TableViewCell> QVHoldoutIncomingTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // A recycled cell keeps its frame listener and parent, so only a newly created one goes
    // through create.
    auto cell = std::dynamic_pointer_cast<QVHoldoutIncomingCell>(table.dequeueReusableCell(QVHoldoutIncomingCell::kIdentifier));
    if (!cell) cell = QVHoldoutIncomingCell::create(sharedAs<QVHoldoutIncomingTab>());
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < incomingArmies.size())
        cell->setIncomingArmy(incomingArmies[static_cast<std::size_t>(path.row())]);
    return cell;
}

// A tap is checked against the current list, which a refresh may have shortened since the row was
// drawn.
void QVHoldoutIncomingTab::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    if (path.row() < 0 || static_cast<std::size_t>(path.row()) >= incomingArmies.size()) return;
    qvreports::openArmyInfoMenu("QVIncomingArmyInfoMenu", "initWithIncomingArmy:", incomingArmies[static_cast<std::size_t>(path.row())]);
}

// Builds a cell under the identifier that cellForRow dequeues by, which is what lets it be reused.
// The configuration is applied before the controls are adopted, because the outlet pointers are
// copied into the list at that moment.
std::shared_ptr<QVHoldoutIncomingCell> QVHoldoutIncomingCell::create(const std::shared_ptr<QVHoldoutIncomingTab>& parent) {
    auto cell = make<QVHoldoutIncomingCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell,
                    {cell->missionTypeLabel, cell->targetBuildingTypeLabel, cell->destinationBuildingUnknownLabel, cell->sourcePlayerNameLabel,
                     cell->sourcePlayerUnknownLabel, cell->sourceTownNameLabel, cell->sourceTownUnknownLabel, cell->targetTownNameLabel,
                     cell->timeRemainingLabel, cell->timeUnknownLabel, cell->progressBar, cell->goToSourceButton, cell->goToDestinationButton});
    // The link to the tab is weak: the tab reaches its cells through the table, and a strong link
    // back could keep all of them alive.
    cell->parent_ = parent;
    // Runs the cell's update on each pre-render event. Registering here and not in cellForRow
    // means a reused cell is not added a second time. The cast to the base type matches the
    // listener, which is a method of the base class.
    QVBroadcaster::sharedInstance().addEventListener(&QVReportsIncomingArmyCell::update, std::static_pointer_cast<QVReportsIncomingArmyCell>(cell),
                                                     QVMsgPreRenderEvent::kType);
    return cell;
}

// The row cannot be removed by the cell itself, so the tab rebuilds its whole list. If the tab is
// already gone there is nothing to do.
void QVHoldoutIncomingCell::incomingArmyDeleted(const std::shared_ptr<QVIncomingArmy>&) {
    if (auto tab = parent_.lock()) tab->refresh();
}

// --- ranking -----------------------------------------------------------------------------------------

std::shared_ptr<QVHoldoutRankingCell> QVHoldoutRankingCell::create() {
    auto cell = make<QVHoldoutRankingCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->rankLabel, cell->guildNameLabel, cell->scoreLabel});
    return cell;
}

// Fills the row from a loaded board entry. A value that is not a guild entry leaves the cell
// exactly as it was. The summary is stored because didSelectRow opens the guild's details from the
// cell, not from the list.
void QVHoldoutRankingCell::setLeaderboardEntry(const Value& value) {
    auto entry = value.isObject() ? std::dynamic_pointer_cast<QVGuildLeaderboardEntry>(value.object()) : nullptr;
    if (!entry) return;
    changeFontColorsAsPlayer(qvleaderboards::isLocalGuild(entry->guildId));
    qvreports::setTextIfChanged(rankLabel, qvleaderboards::rankText(entry->rank));
    qvreports::setTextIfChanged(guildNameLabel, entry->guildName);
    qvreports::setTextIfChanged(scoreLabel, qvleaderboards::scoreText(entry->score));
    guildSummary = qvleaderboards::summaryOf(*entry);
}

// Fills the row that shows the player's own guild outside the loaded entries. There is no entry to
// read, so rank and score come from the paged list while the name and summary come from the local
// player's guild. With no guild the name is cleared, so that a reused cell does not keep an old
// one.
void QVHoldoutRankingCell::setAsPlayerGuildWithRank(std::int32_t rank, std::int32_t score) {
    changeFontColorsAsPlayer(true);
    qvreports::setTextIfChanged(rankLabel, qvleaderboards::rankText(rank));
    qvreports::setTextIfChanged(scoreLabel, qvleaderboards::scoreText(score));
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    qvreports::setTextIfChanged(guildNameLabel, guild ? guild->name() : std::string());
    guildSummary = qvleaderboards::localGuildSummary();
}

// Only the guild name changes colour; rank and score keep theirs. Both fill methods call this, so
// a reused cell never carries over the previous row's highlight.
void QVHoldoutRankingCell::changeFontColorsAsPlayer(bool isPlayer) {
    highlighted_ = isPlayer;
    colour(guildNameLabel, isPlayer);
}

std::shared_ptr<QVHoldoutRankingShowMoreCell> QVHoldoutRankingShowMoreCell::create() {
    auto cell = make<QVHoldoutRankingShowMoreCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->showMoreButton});
    return cell;
}

// Passes the tap to the ranking tab, which decides whether another page may be requested. The
// delegate is held weakly, so a tap after the tab has gone does nothing.
void QVHoldoutRankingShowMoreCell::didTapShowMoreButton() {
    if (auto d = delegate_.lock()) d->didTapShowMoreButton();
}

QVHoldoutRankingTab::~QVHoldoutRankingTab() { detachTable<QVHoldoutRankingTab>(tableView); }

// Prepares the event and the paged list but touches no view. An event that has not started yet is
// treated like no event, which gives empty texts and no time left in viewDidLoad.
void QVHoldoutRankingTab::initWithDictionary(const platform::Dictionary&) {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    event_ = event && !event->isPreEvent() ? event : nullptr;
    isEventOver = false;
    // Before the event there is no board: the request names board 0 and the end time goes as null.
    list_ = QVLeaderboardPagedList::create(event_ ? event_->leaderboardId : 0, QVLeaderboardPagedList::Board::Guilds, 0);
    // The tab owns the list and the list owns these callbacks. Capturing the tab strongly would
    // close a cycle and neither would ever be freed, so each callback locks a weak pointer and
    // does nothing once the tab is gone.
    std::weak_ptr<QVHoldoutRankingTab> weak = sharedAs<QVHoldoutRankingTab>();
    list_->setBlocking = [weak](bool on) {
        if (auto t = weak.lock()) t->setBlocking(on);
    };
    list_->reload = [weak] {
        // The list exists before the view does, so the table may not be there yet.
        if (auto t = weak.lock(); t && t->tableView) t->tableView->reloadData();
    };
    list_->onInfo = [weak](const QVLeaderboardInfo& info) {
        if (auto t = weak.lock()) t->showLeague(info.leagueTier);
    };
}

// The list calls this around its requests. The flag is kept apart from the view because
// didTapShowMoreButton depends on it even when the layout has no blocking view.
void QVHoldoutRankingTab::setBlocking(bool on) {
    pageRequested_ = on;
    setShown(blockingView, on);
}

void QVHoldoutRankingTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    // The list is used without a null test further down, so it is made here if the tab was not
    // initialised with options.
    if (!list_) initWithDictionary({});
    auto self = sharedAs<QVHoldoutRankingTab>();
    qvAdoptControls(*view(), self,
                    {titleLabel, descriptionLabel, metricLabel, timeWidget, subBar, leaguePanelImageView, noGuildPanelImageView,
                     leagueIconImageView, leagueNameLabel, tableView, blockingView});
    attachTable(*this, tableView);
    if (titleLabel && (titleImageRun || titleTextRun)) {
        // Old runs are removed first, so that the label holds just the image followed by the text,
        // whatever the layout had put there.
        titleLabel->removeFormatRuns();
        if (titleImageRun) titleLabel->addFormatRun(titleImageRun);
        if (titleTextRun) titleLabel->addFormatRun(titleTextRun);
    }
    // Without a running event this is 0, and both the time widget and the timer below start from
    // it.
    const double left = event_ ? event_->eventTimeLeft() : 0;
    if (titleTextRun) titleTextRun->setText(upper(event_ ? event_->title : std::string()));
    qvreports::setTextIfChanged(descriptionLabel, event_ ? event_->leaderboardDescription : std::string());
    // Converting a double that does not fit into an int32 is undefined, hence the clamp: -5.0
    // becomes 0, 90.7 is cut to 90 and 3e9 becomes 2147483647.
    if (timeWidget) timeWidget->setSeconds(static_cast<std::int32_t>(std::clamp(left, 0.0, 2147483647.0)));
    QVBroadcaster::sharedInstance().addEventListener(&QVHoldoutRankingTab::onPreRender, self, QVMsgPreRenderEvent::kType);
    timer = QVTimer::initWithTimeInterval(left);
    qvreports::setTextIfChanged(metricLabel, upper(event_ ? event_->metricName : std::string()));
    // With the boards switched off no reply will come to lift the blocking view, so it is lifted
    // here.
    if (enabledBoards()) list_->requestFirstPage();
    else setBlocking(false);
    if (tableView) tableView->reloadData();
}

// Runs on each pre-render event and counts down until the timer reaches zero. With 0.4 seconds
// left the widget gets 0 but the event still counts as running; at 0 or below the text is
// replaced. The flag set at the end makes that happen once and turns later frames into an early
// return.
void QVHoldoutRankingTab::onPreRender(QVEvent&) {
    if (isEventOver || !timer) return;
    const double left = timer->secondsUntilCompletion();
    if (left > 0) {
        // Only the upper limit is needed here, because this branch has already established that
        // the value is positive.
        if (timeWidget) timeWidget->setSeconds(static_cast<std::int32_t>(std::min(left, 2147483647.0)));
        return;
    }
    if (timeWidget && timeWidget->timeLabel) timeWidget->timeLabel->setTitle(kit::translateString("EVENT OVER"));
    isEventOver = true;
}

// Called when board information arrives. If the event has no league for the tier, icon and name
// stay as they were, but the panels are still switched: one of the two is shown, depending on
// whether the player has a guild.
void QVHoldoutRankingTab::showLeague(std::int32_t leagueTier) {
    if (event_)
        if (auto league = event_->eventleagueForTier(leagueTier)) {
            if (leagueIconImageView) leagueIconImageView->setImagePath(qveventdialogs::shieldPath(league->baseCacheKey));
            qvreports::setTextIfChanged(leagueNameLabel, XKLocalizedDynamicString("%1$s LEAGUE", {Value(upper(league->name))}));
            setShown(leagueIconImageView, true);
            setShown(leagueNameLabel, true);
        }
    const bool hasGuild = localHasGuild();
    setShown(leaguePanelImageView, hasGuild);
    setShown(noGuildPanelImageView, !hasGuild);
}

void QVHoldoutRankingTab::didTapShowMoreButton() {
    // A page on its way is the next page: asking again would list its rows twice.
    if (!list_ || pageRequested_) return;
    list_->showMoreTapped();
}

int QVHoldoutRankingTab::numberOfRowsInSection(platform::ui::TableView&, int) {
    // The count is capped before the cast, since a larger value would not fit into the int that
    // the table expects.
    return list_ ? static_cast<int>(std::min<std::size_t>(list_->rowCount(), INT32_MAX)) : 0;
}

// The table's own row height is the base, or 44 if none is set. The list then decides the height
// for the kind of row at that index, starting from this base; a negative row just gets the base.
std::optional<double> QVHoldoutRankingTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    const double normal = tableView && tableView->rowHeight > 0 ? tableView->rowHeight : 44.0;
    if (!list_ || path.row() < 0) return normal;
    return list_->rowHeight(static_cast<std::size_t>(path.row()), normal);
}

// The list says what kind each row is, and each kind has its own cell class and reuse identifier.
// Without a list the row falls through to the Show More cell, whose tap does nothing in that
// state.
std::shared_ptr<platform::ui::TableViewCell> QVHoldoutRankingTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    using Row = QVLeaderboardPagedList::Row;
    // A negative row becomes 0 before the cast; -1 would otherwise turn into a huge index.
    const auto row = static_cast<std::size_t>(std::max(0, path.row()));
    const Row kind = list_ ? list_->rowAt(row) : Row::ShowMore;
    if (kind == Row::Entry || kind == Row::Own) {
        auto cell = std::dynamic_pointer_cast<QVHoldoutRankingCell>(table.dequeueReusableCell(QVHoldoutRankingCell::kIdentifier));
        if (!cell) cell = QVHoldoutRankingCell::create();
        // The row number serves directly as the index into the entries. This relies on the entries
        // filling the first rows of the list, with the separator, own and Show More rows after
        // them.
        if (kind == Row::Entry) cell->setLeaderboardEntry(list_->entries()[row]);
        else cell->setAsPlayerGuildWithRank(list_->playerRank(), list_->playerScore());
        return cell;
    }
    if (kind == Row::Separator) {
        auto cell = std::dynamic_pointer_cast<QVHoldoutRankingSeparatorCell>(table.dequeueReusableCell(QVHoldoutRankingSeparatorCell::kIdentifier));
        return cell ? cell : QVHoldoutRankingSeparatorCell::create();
    }
    auto cell = std::dynamic_pointer_cast<QVHoldoutRankingShowMoreCell>(table.dequeueReusableCell(QVHoldoutRankingShowMoreCell::kIdentifier));
    if (!cell) cell = QVHoldoutRankingShowMoreCell::create();
    // Set on reused cells too, so the button always reports to the tab that is showing the cell.
    cell->setDelegate(std::shared_ptr<QVHoldoutRankingShowMoreCellDelegate>(sharedAs<QVHoldoutRankingTab>(), this));
    return cell;
}

// Opens the guild details for a ranking row. The table may have no cell at hand for the path, so
// one is then built just to obtain its summary. Separator and Show More rows fail the cast both
// times and end here, as does a row without a summary.
void QVHoldoutRankingTab::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVHoldoutRankingCell>(table.cellForRow(path));
    if (!cell) cell = std::dynamic_pointer_cast<QVHoldoutRankingCell>(cellForRow(table, path));
    if (!cell || !cell->guildSummary) return;
    auto menu = QVJoinGuildDetailsMenu::initWithGuildSummary(cell->guildSummary, false);
    menu->setTitle(kit::translateString("ALLIANCE"));
    menu->show();
}

// --- prizes ------------------------------------------------------------------------------------------

QVEventLeaderboardRewardStaticObject::LootsAndRanks qvholdout::prizes(const QVEventLeaderboardStaticObject& event,
                                                                      const std::shared_ptr<QVEventLeagueStaticObject>& league) {
    // Collects the event's reward rows and turns them into parallel lists of loots and rank bands.
    // With a league whose objectID is 7, only rows with eventLeagueId 7 are kept; with no league
    // the rows of all leagues are.
    const auto rows = qveventdialogs::rewardRows(event);
    // The 0 is a filler: without a league the test below accepts the row before this value is
    // compared.
    const std::int32_t leagueRow = league ? league->objectID : 0;
    return QVEventLeaderboardRewardStaticObject::generateLootsAndRanksFromRewards(
        rows, [&](const QVEventLeaderboardRewardStaticObject& row) { return !league || row.eventLeagueId == leagueRow; });
}

QVHoldoutRewardsTab::~QVHoldoutRewardsTab() { detachCollection(collectionView); }

void QVHoldoutRewardsTab::initWithDictionary(const platform::Dictionary&) {
    eventLeaderboardStaticObject = QVEventLeaderboardStaticObject::getActiveEvent();
}

void QVHoldoutRewardsTab::viewDidLoad() {
    // The request needs an event, so one is looked up here if the tab was not initialised first.
    // There may still be none, which the code below handles like an event without a league.
    XKViewController::viewDidLoad();
    if (!eventLeaderboardStaticObject) initWithDictionary({});
    auto self = sharedAs<QVHoldoutRewardsTab>();
    qvAdoptControls(*view(), self, {prizesPanelImageView, leagueLabel, noGuildWarningLabel, collectionView, blockingView});
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    const auto& event = eventLeaderboardStaticObject;
    if (event && event->leagueId != 0) {
        // The blocking view goes up before the request is sent, so that even an immediate reply
        // finds it shown and can hide it. An event whose leagueId is 0 sends no request, and its
        // prize lists stay empty.
        setShown(blockingView, true);
        QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(self, event->leaderboardId, 0, event->endTime);
    } else {
        setShown(blockingView, false);
    }
    refreshView();
}

// Also runs before the reply, when no league is known; the label then reads "Unknown", as it does
// for a league whose tier is not above 0.
void QVHoldoutRewardsTab::refreshView() {
    const auto& league = eventLeagueStaticObject;
    if (leagueLabel) leagueLabel->setTitleParameter1(Value(upper(league && league->tier > 0 ? league->name : kit::translateString("Unknown"))));
    if (collectionView) collectionView->reloadData();
}

// Handles the reply to the request made in viewDidLoad. The league must be resolved before
// fillRewardsList, which filters by it, and refreshView comes last because it reloads the
// collection from the new lists. A null info or an unmatched tier leaves the league null and the
// lists empty.
void QVHoldoutRewardsTab::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    leaderboardInfo = info;
    eventLeagueStaticObject = eventLeaderboardStaticObject && info ? eventLeaderboardStaticObject->eventleagueForTier(info->leagueTier) : nullptr;
    const bool hasGuild = localHasGuild();
    // A player without a guild sees the warning in place of the league label and prize panel. The
    // lists are filled either way.
    setShown(noGuildWarningLabel, !hasGuild);
    setShown(leagueLabel, hasGuild);
    setShown(prizesPanelImageView, hasGuild);
    fillRewardsList();
    setShown(blockingView, false);
    refreshView();
}

// Clears both lists before testing anything, so that an early return shows no prizes from an
// earlier reply. The two are always replaced together, because prizeCell pairs them by index.
void QVHoldoutRewardsTab::fillRewardsList() {
    lootItems.clear();
    rankings.clear();
    const auto& event = eventLeaderboardStaticObject;
    if (!event || event->leagueId == 0 || !leaderboardInfo || !eventLeagueStaticObject) return;
    auto result = qvholdout::prizes(*event, eventLeagueStaticObject);
    lootItems = std::move(result.loots);
    rankings = std::move(result.rankings);
}

std::shared_ptr<platform::ui::CollectionViewCell> QVHoldoutRewardsTab::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    // Passes the member and not the argument, since prizeCell takes a shared pointer to the view.
    return prizeCell<QVHoldoutRewardsCell>(collectionView, path, lootItems, rankings);
}

std::shared_ptr<QVHoldoutPreEventMenu> QVHoldoutPreEventMenu::initWithEventLeaderboardStaticObject(
    const std::shared_ptr<QVEventLeaderboardStaticObject>& event) {
    // Created through make_shared because viewDidLoad later asks for a shared pointer to the menu
    // itself.
    auto menu = std::make_shared<QVHoldoutPreEventMenu>();
    menu->eventLeaderboardStaticObject = event;
    return menu;
}

QVHoldoutPreEventMenu::~QVHoldoutPreEventMenu() { detachCollection(collectionView); }

// True for a holdout event that is running or still to come, false once it has ended or if the
// active event is of another kind. The popup registration uses it as its condition, and
// showPopupWithData asks it again.
bool QVHoldoutPreEventMenu::shouldShowLoginPopup() {
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    return event && event->isHoldout() && (event->isDuringEvent() || event->isPreEvent());
}

// The data is not used; the event is looked up afresh. Testing the condition here as well means a
// call that did not pass through the popup registration opens nothing when no holdout event is on.
void QVHoldoutPreEventMenu::showPopupWithData(const Value&) {
    if (shouldShowLoginPopup()) initWithEventLeaderboardStaticObject(QVEventLeaderboardStaticObject::getActiveEvent())->show();
}

void QVHoldoutPreEventMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    auto self = sharedAs<QVHoldoutPreEventMenu>();
    // The outlets have different types, so the list names their common base, View; the compiler
    // could not deduce one type from them.
    for (const auto& v : std::initializer_list<std::shared_ptr<platform::ui::View>>{dateLabel, descriptionLabel, collectionView, okayButton, blockingView})
        qvAdoptOutlet(*this, v);
    if (collectionView) {
        collectionView->setDataSource(self);
        collectionView->setDelegate(self);
    }
    qveventdialogs::attachTitleRuns(*this, titleImageRun, titleTextRun);
    const auto& event = eventLeaderboardStaticObject;
    if (event && event->leagueId != 0) {
        // Follows the same order as the rewards tab: block first, then ask. With no event or a
        // leagueId of 0 no reply is due, so the view is unblocked at once.
        setShown(blockingView, true);
        QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(self, event->leaderboardId, 0, event->endTime);
    } else {
        setShown(blockingView, false);
    }
    // The title, description and date depend only on the event, so they can be shown while the
    // prizes are still loading.
    refreshView();
}

// Updates the texts only. Unlike its namesake in the rewards tab it does not reload the
// collection; here fillRewardsList does that.
void QVHoldoutPreEventMenu::refreshView() {
    const auto& event = eventLeaderboardStaticObject;
    if (titleTextRun) titleTextRun->setText(upper(event ? event->title : std::string()));
    qvreports::setTextIfChanged(descriptionLabel, event ? event->leaderboardDescription : std::string());
    qvreports::setTextIfChanged(dateLabel, event ? event->getDateInfoText(dateFormat) : std::string());
}

void QVHoldoutPreEventMenu::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    // The info serves only as a sign that a reply arrived: fillRewardsList wants it non-null, but
    // its tier is not read. A null info therefore leaves the dialog without prizes.
    leaderboardInfo = info;
    const auto player = QVPlayer::localPlayer();
    const auto& event = eventLeaderboardStaticObject;
    // The player's own league (or the default one), not the board's: the prizes the player plays for.
    eventLeagueStaticObject = event && player ? event->eventleagueForTier(player->currentOrDefaultLeagueTier()) : nullptr;
    fillRewardsList();
    setShown(blockingView, false);
    refreshView();
}

void QVHoldoutPreEventMenu::fillRewardsList() {
    lootItems.clear();
    rankings.clear();
    const auto& event = eventLeaderboardStaticObject;
    if (event && event->leagueId != 0 && leaderboardInfo && eventLeagueStaticObject) {
        auto result = qvholdout::prizes(*event, eventLeagueStaticObject);
        lootItems = std::move(result.loots);
        rankings = std::move(result.rankings);
    }
    // Reloads even when the lists end up empty, so that cells from an earlier fill disappear.
    if (collectionView) collectionView->reloadData();
}

std::shared_ptr<platform::ui::CollectionViewCell> QVHoldoutPreEventMenu::cellForItem(platform::ui::CollectionView&, platform::ui::IndexPath path) {
    return prizeCell<QVHoldoutPreEventCell>(collectionView, path, lootItems, rankings);
}

// --- locations ---------------------------------------------------------------------------------------

std::vector<std::shared_ptr<QVStrongholdSlot>> qvholdout::visibleStrongholds(const Value& list, bool hasGuild, std::int32_t playerTier) {
    // Turns the server's list into the slots this player may see, in the order sent. A player of
    // tier 3 gets strongholds of tier 3 and below, while one of tier 4 is left out. No guild, tier
    // 0 or a value that is not an array gives no slots, and items that are not dictionaries are
    // skipped.
    std::vector<std::shared_ptr<QVStrongholdSlot>> slots;
    if (!hasGuild || playerTier == 0 || !list.isArray()) return slots;
    for (const auto& item : list.array()) {
        if (!item.isDictionary()) continue;
        auto slot = QVStrongholdSlot::initWithDictionary(item.dictionary());
        if (slot->leagueTier() <= playerTier) slots.push_back(slot);
    }
    return slots;
}

// The first condition that applies decides the text, so a missing guild outranks a missing league.
// No value means there are rows to show. If the server sent 4 strongholds, all above the player's
// tier, there are no slots but serverHadStrongholds is true, and the text speaks of the league and
// not of the map. The caller passes the result through translateString.
std::optional<std::string> qvholdout::locationsEmptyText(bool hasGuild, std::int32_t playerTier, bool hasSlots, bool serverHadStrongholds) {
    if (!hasGuild) return "You must be part of an alliance in order to see and attack Strongholds!";
    if (playerTier == 0) return "Your alliance is not part of a league, yet!";
    if (hasSlots) return std::nullopt;
    return serverHadStrongholds ? "No strongholds found for your league!" : "No strongholds found on map!";
}

std::string qvholdout::locationText(std::int32_t hexX, std::int32_t hexY) {
    // The stored hex is converted to the friendly coordinates for display only; the jump button
    // uses the raw hex. The result has no space, as in "12,34".
    const auto f = qv_hex_to_friendly(hexX, hexY);
    return std::to_string(f.x) + "," + std::to_string(f.y);
}

QVHoldoutLocationsTab::~QVHoldoutLocationsTab() { detachTable<QVHoldoutLocationsTab>(tableView); }

void QVHoldoutLocationsTab::initWithDictionary(const platform::Dictionary&) {
    eventLeaderboardStaticObject = QVEventLeaderboardStaticObject::getActiveEvent();
}

void QVHoldoutLocationsTab::viewDidLoad() {
    XKViewController::viewDidLoad();
    if (!eventLeaderboardStaticObject) initWithDictionary({});
    auto self = sharedAs<QVHoldoutLocationsTab>();
    qvAdoptControls(*view(), self, {tableView, blockingView});
    attachTable(*this, tableView);
    // Has to come before refreshView, which looks at this view to decide whether the empty text
    // may appear yet.
    setShown(blockingView, true);
    auto player = QVPlayerCommon::localPlayerCommon();
    // The conditional yields a temporary; binding it to a const reference keeps it alive until the
    // method ends.
    const auto& world = player ? player->worldCommon() : nullptr;
    // An absent event or world is sent as id 0, so a request still goes out and its reply can lift
    // the blocking view.
    QVGetStrongholdsCommand::getStrongholdsWithDelegate(self, eventLeaderboardStaticObject ? eventLeaderboardStaticObject->objectID : 0,
                                                        world ? world->worldId : 0);
    refreshView();
}

// The blocking view is hidden before refreshView, which would otherwise hold back the empty text.
// hasStrongholds describes the server's list before filtering, so that the text can tell "none for
// your league" from "none on the map".
void QVHoldoutLocationsTab::serviceDidFinishGetStrongholds(const Value& strongholds) {
    setShown(blockingView, false);
    hasStrongholds = strongholds.isArray() && !strongholds.array().empty();
    slots = qvholdout::visibleStrongholds(strongholds, localHasGuild(), localLeagueTier());
    refreshView();
}

// A failure is shown like an empty reply: the rows are cleared and the error message is not
// displayed. A guild member in a league then reads the text for no strongholds on the map.
void QVHoldoutLocationsTab::serviceDidFinishGetStrongholdsWithError(const std::string&) {
    setShown(blockingView, false);
    hasStrongholds = false;
    slots.clear();
    refreshView();
}

// Called once while the request is pending and again after its reply or error. The empty text
// follows from guild, tier and slots, and an empty table also stops bouncing, so that it does not
// scroll beneath the text.
void QVHoldoutLocationsTab::refreshView() {
    if (!tableView) return;
    tableView->reloadData();
    auto player = QVPlayerCommon::localPlayerCommon();
    const auto empty = qvholdout::locationsEmptyText(player && player->hasGuild(), localLeagueTier(), !slots.empty(), hasStrongholds);
    if (empty) qvreports::setTextIfChanged(tableView->emptyText, kit::translateString(*empty));
    // Nothing is said of the list while it is being asked for.
    const bool blocking = blockingView && !blockingView->isHidden();
    setShown(tableView->emptyText, empty.has_value() && !blocking);
    tableView->setBounces(!empty.has_value());
}

std::optional<double> QVHoldoutLocationsTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath) {
    return qvreports::configuredRowHeight(tableView);
}

std::shared_ptr<platform::ui::TableViewCell> QVHoldoutLocationsTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVHoldoutLocationsCell>(table.dequeueReusableCell(QVHoldoutLocationsCell::kIdentifier));
    if (!cell) cell = QVHoldoutLocationsCell::create();
    // The event goes along with the slot because the cell needs it to turn the slot's tier into a
    // league.
    if (path.row() >= 0 && static_cast<std::size_t>(path.row()) < slots.size())
        cell->setEventLeaderboardStaticObject(eventLeaderboardStaticObject, slots[static_cast<std::size_t>(path.row())]);
    return cell;
}

std::shared_ptr<QVHoldoutLocationsCell> QVHoldoutLocationsCell::create() {
    auto cell = make<QVHoldoutLocationsCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->leagueImageView, cell->leagueLabel, cell->guildNameLabel, cell->locationLabel, cell->goToBaseButton});
    return cell;
}

// Replaces all of the cell's fields on each call, so nothing of the previous slot survives reuse.
// A slot without a guild name is shown as "Renegade Army", and a null slot gives hex 0,0.
void QVHoldoutLocationsCell::setEventLeaderboardStaticObject(const std::shared_ptr<QVEventLeaderboardStaticObject>& event,
                                                            const std::shared_ptr<QVStrongholdSlot>& slot) {
    eventLeagueStaticObject = event && slot ? event->eventleagueForTier(slot->leagueTier()) : nullptr;
    guildName = slot && slot->guildName ? *slot->guildName : kit::translateString("Renegade Army");
    locationX = slot ? slot->hexX : 0;
    locationY = slot ? slot->hexY : 0;
    refreshView();
}

void QVHoldoutLocationsCell::refreshView() {
    const auto& league = eventLeagueStaticObject;
    // With no league an empty key and an empty name are passed on, so that a reused cell does not
    // keep the previous league's shield and name.
    qveventdialogs::showShield(leagueImageView.get(), league ? league->baseCacheKey : std::string());
    if (leagueLabel) leagueLabel->setTitleParameter1(Value(upper(league ? league->name : std::string())));
    qvreports::setTextIfChanged(guildNameLabel, guildName);
    qvreports::setTextIfChanged(locationLabel, qvholdout::locationText(locationX, locationY));
}

void QVHoldoutLocationsCell::didTapGoToBaseButton() {
    const std::int32_t x = locationX, y = locationY;
    // Closing the dialogs releases this cell: the hex is read first.
    QVUtilsCommon::dismissAllDialogsAndResetStacks();
    qvJumpCameraToHex(x, y);
}

// --- registration ----------------------------------------------------------------------------------

void qvRegisterHoldoutTabs() {
    // Makes the classes known to the registry, which code that refers to a class by its name
    // depends on.
    auto& r = platform::ClassRegistry::shared();
    for (const platform::ClassInfo* info :
         {&QVHoldoutIncomingCell::staticClassInfo(), &QVHoldoutIncomingTab::staticClassInfo(), &QVHoldoutRankingCell::staticClassInfo(),
          &QVHoldoutRankingSeparatorCell::staticClassInfo(), &QVHoldoutRankingShowMoreCell::staticClassInfo(),
          &QVHoldoutRankingTab::staticClassInfo(), &QVHoldoutRewardsCell::staticClassInfo(), &QVHoldoutPreEventCell::staticClassInfo(),
          &QVHoldoutRewardsTab::staticClassInfo(), &QVHoldoutPreEventMenu::staticClassInfo(), &QVHoldoutLocationsCell::staticClassInfo(),
          &QVHoldoutLocationsTab::staticClassInfo()})
        r.registerClass(*info);
    // Links the popup name to the function that shows the dialog and to the condition for showing
    // it, so the popup manager needs no knowledge of the class beyond this entry.
    QVPopupManager::registerPopupClass({"QVHoldoutPreEventMenu", QVHoldoutPreEventMenu::kPopupName, &QVHoldoutPreEventMenu::showPopupWithData,
                                        nullptr, &QVHoldoutPreEventMenu::shouldShowLoginPopup});
}
