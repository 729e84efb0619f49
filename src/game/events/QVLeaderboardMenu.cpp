/*
 * Drives the leaderboard dialog: it picks the tabs that fit the active event, builds the selected
 * tab by class name and puts its view into a wrapper. A tab creates a paged list for its board,
 * asks it for the first page and then answers the table's questions from it. The list decides what
 * kind of row stands where, and the tab supplies the matching cell. Answers come back through
 * callbacks that hold the tab weakly, so a tab replaced while a page is under way is left alone. A
 * few shared functions turn player and guild entries into the same texts, so either cell can show
 * either kind of entry.
 */
#include "game/events/QVLeaderboardMenu.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "game/core/QVUtilsCommon.h"
#include "game/data/QVLeaderboardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/events/QVEventDialogs.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/hud/QVHUDStack.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGuild.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "game/social/QVChatInfoDialog.h"
#include "game/social/QVGuildWall.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVTextField.h"
#include "game/ui/QVTextHelpers.h"
#include "game/ui/QVViewHelpers.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKPropertyDescriptor.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKAsyncImageView.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKDynamicLabel.h"
#include "kit/ui/XKFormattedText.h"
#include "kit/ui/XKImageView.h"
#include "kit/ui/XKLabel.h"
#include "platform/ClassInfo.h"
#include "platform/Log.h"
#include "platform/StringUtils.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "services/XKLocalizer.h"
#include "services/XKStaticObject.h"

using platform::Value;

namespace {

// Layouts may omit a label, so a null label is skipped here and the callers need no test of their
// own.
void setTitle(const std::shared_ptr<XKLabel>& label, const std::string& text) {
    if (label) label->setTitle(text);
}

std::string decimal(std::int64_t n) { return std::to_string(n); }

// A colour that cannot be found leaves the label as it is. On a reused cell that is the colour of
// the row it showed before.
void colour(const std::shared_ptr<XKLabel>& label, bool isPlayer) {
    if (!label) return;
    const auto c = isPlayer ? QVColor::yellowPrimaryColor() : QVColor::whitePrimaryColor();
    if (c) label->setFontColor(*c);
}

// Missing properties count as switched off. The player and guild tabs ask this before requesting a
// page; the event tab does not depend on it.
bool enabledBoards() {
    auto props = QVSharedGameProperties::current();
    return props && props->enableGnrLeaderboard;
}

// The id is an integer, so it can be joined to the clause without quoting. The first matching row
// is taken, and no match gives null, which callers test.
std::shared_ptr<QVEventLeaderboardStaticObject> boardRow(std::int32_t id) {
    auto rows = XKStaticObject::getAllObjectsByClassWithWhereClause<QVEventLeaderboardStaticObject>("where id = " + std::to_string(id));
    return rows.empty() ? nullptr : rows.front();
}

// The event the event tab shows: the active one once its announcement is over.
std::shared_ptr<QVEventLeaderboardStaticObject> eventForTab() {
    // The active event may be null. An event that has already ended still passes, since the tab
    // can show its final state.
    auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    return event && !event->isPreEvent() ? event : nullptr;
}

// Exposes the labels by name so that a configuration can fill them. The create() function depends
// on this: it applies the configuration first and reads the label members afterwards.
void describeQVLeaderboardsPlayerCell(platform::ClassInfo& i) {
    using C = QVLeaderboardsPlayerCell;
    XK_PROPERTY(i, C, rankLabel);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, basesLabel);
    XK_PROPERTY(i, C, strengthLabel);
    XK_PROPERTY(i, C, levelLabel);
}

void describeGuildCell(platform::ClassInfo& i) {
    using C = QVLeaderboardsGuildCell;
    XK_PROPERTY(i, C, rankLabel);
    XK_PROPERTY(i, C, nameLabel);
    XK_PROPERTY(i, C, membersLabel);
    XK_PROPERTY(i, C, strengthLabel);
    XK_PROPERTY(i, C, recruitingLabel);
}

void describeQVLeaderboardShowMoreCell(platform::ClassInfo& i) {
    using C = QVLeaderboardShowMoreCell;
    XK_PROPERTY(i, C, showMoreButton);
    // The colon is part of the method name. A configuration that refers to this action has to
    // spell it exactly so.
    i.addMethod("didTapShowMoreButton:", platform::bindMethod(&C::didTapShowMoreButton));
}

// These four controls are shared by all the tabs. The derived tabs add descriptions for what is
// theirs alone, and the player tab adds none.
void describeQVLeaderboardsTab(platform::ClassInfo& i) {
    using T = QVLeaderboardsTab;
    XK_PROPERTY(i, T, tableView);
    XK_PROPERTY(i, T, descriptionLabel);
    XK_PROPERTY(i, T, metricLabel);
    XK_PROPERTY(i, T, blockingView);
}

void describeGuildTab(platform::ClassInfo& i) {
    using T = QVLeaderboardsGuildTab;
    XK_PROPERTY(i, T, textField);
    XK_PROPERTY(i, T, wrapperView);
    XK_PROPERTY(i, T, searchButton);
    i.addMethod("didTapSearchButton:", platform::bindMethod(&T::didTapSearchButton));
}

void describeEventTab(platform::ClassInfo& i) {
    using T = QVLeaderboardsEventTab;
    XK_PROPERTY(i, T, wrapperView);
    XK_PROPERTY(i, T, imageRun);
    XK_PROPERTY(i, T, titleRun);
    XK_PROPERTY(i, T, titleLabel);
    XK_PROPERTY(i, T, description);
    XK_PROPERTY(i, T, timeWidget);
    XK_PROPERTY(i, T, subBar);
    XK_PROPERTY(i, T, leaguePanelImageView);
    XK_PROPERTY(i, T, noGuildPanelImageView);
    XK_PROPERTY(i, T, leagueIcon);
    XK_PROPERTY(i, T, leagueNameLabel);
    XK_PROPERTY(i, T, eventInfoButton);
    i.addMethod("didTapEventInfoButton:", platform::bindMethod(&T::didTapEventInfoButton));
}

void describeQVLeaderboardMenu(platform::ClassInfo& i) {
    using M = QVLeaderboardMenu;
    XK_PROPERTY(i, M, buttonBar);
    XK_PROPERTY(i, M, wrapperView);
    XK_PROPERTY(i, M, playerTabButton);
    XK_PROPERTY(i, M, guildTabButton);
    XK_PROPERTY(i, M, eventTabButton);
    i.addMethod("didTapPlayerTabButton:", platform::bindMethod(&M::didTapPlayerTabButton));
    i.addMethod("didTapGuildTabButton:", platform::bindMethod(&M::didTapGuildTabButton));
    i.addMethod("didTapEventTabButton:", platform::bindMethod(&M::didTapEventTabButton));
    // Lets a dialog that was made by name receive its starting tab. Without arguments it is tab 0,
    // and an object of another class is left untouched. The object is set up in place and the
    // returned value is empty.
    i.addMethod("initWithInitialTabIndex:", [](platform::Object& self, const std::vector<Value>& args) -> Value {
        if (auto* m = dynamic_cast<M*>(&self)) m->setUp(args.empty() ? 0 : args.front().intValue());
        return Value();
    });
    qvAddCloneMethod<M>(i);
}


}  // namespace

// The second argument names the parent class and has to agree with the class declaration, because
// a derived class finds its inherited properties through it.
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardsPlayerCell, XKTableViewCell, describeQVLeaderboardsPlayerCell)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardsGuildCell, QVTableViewCell, describeGuildCell)
PLATFORM_CLASS_IMPL(QVLeaderboardSeparatorCell, XKTableViewCell)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardShowMoreCell, XKTableViewCell, describeQVLeaderboardShowMoreCell)
PLATFORM_CLASS_IMPL(QVLeaderboardsEventCell, QVTableViewCell)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardsTab, XKViewController, describeQVLeaderboardsTab)
PLATFORM_CLASS_IMPL(QVLeaderboardsPlayerTab, QVLeaderboardsTab)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardsGuildTab, QVLeaderboardsTab, describeGuildTab)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardsEventTab, QVLeaderboardsTab, describeEventTab)
PLATFORM_CLASS_IMPL_WITH(QVLeaderboardMenu, XKDialog, describeQVLeaderboardMenu)

// --- shared rules ----------------------------------------------------------------------------------

bool qvleaderboards::hasEventTab(const QVEventLeaderboardStaticObject* event) {
    // World domination events get no tab here, and neither does an event still being announced. A
    // null event gives false, so callers can pass the active event untested.
    return event && !event->isWorldDomination() && !event->isPreEvent();
}

// The position in this list is the tab index: player 0, guild 1, event 2. The optional tab comes
// last so that its absence does not shift the others, and the dialog reads a size above 2 as "has
// an event tab".
std::vector<std::string> qvleaderboards::tabClasses(const QVEventLeaderboardStaticObject* event) {
    std::vector<std::string> tabs{"QVLeaderboardsPlayerTab", "QVLeaderboardsGuildTab"};
    if (hasEventTab(event)) tabs.emplace_back("QVLeaderboardsEventTab");
    return tabs;
}

std::int32_t qvleaderboards::initialTab(std::int32_t requested, std::size_t tabCount) {
    // A request for 2 gives 2 with three tabs but 0 with two, and -1 gives 0. The sign is tested
    // before the cast because a negative number would turn into a huge unsigned one.
    return requested >= 0 && static_cast<std::size_t>(requested) < tabCount ? requested : 0;
}

std::string qvleaderboards::rankText(std::int64_t rank) {
    // Ranks count from 1, so 0 or less means unranked and shows as a dash.
    return rank < 1 ? std::string("-") : QVUtilsCommon::formattedStringFromResourceAmount(static_cast<double>(rank), true);
}

std::string qvleaderboards::scoreText(double score) { return QVUtilsCommon::formattedStringFromResourceAmount(score, true); }

// Reduces both kinds of entry to one shape, trying the player entry first. A player row is local
// when its id is not empty and equals the local player's, so a missing id on both sides does not
// count as a match. Values of another type give no row.
std::optional<qvleaderboards::Row> qvleaderboards::rowOf(const Value& value) {
    if (!value.isObject()) return std::nullopt;
    if (auto p = std::dynamic_pointer_cast<QVPlayerLeaderboardEntry>(value.object()))
        return Row{p->rank, p->playerName, p->score, !p->playerId.empty() && p->playerId == QVPlayerCommon::localPlayerId()};
    if (auto g = std::dynamic_pointer_cast<QVGuildLeaderboardEntry>(value.object()))
        return Row{g->rank, g->guildName, g->score, isLocalGuild(g->guildId)};
    return std::nullopt;
}

// Without a row the texts are emptied and not skipped, since a reused cell would otherwise go on
// showing its previous entry. The labels are optional.
void qvleaderboards::showRow(const std::optional<Row>& row, XKLabel* rank, XKLabel* name, XKLabel* score) {
    if (rank) rank->setTitle(row ? rankText(row->rank) : std::string());
    if (name) name->setTitle(row ? row->name : std::string());
    if (score) score->setTitle(row ? scoreText(row->score) : std::string());
}

// Without a local player or guild the own id is empty, and the result is false even if the given
// id is empty too.
bool qvleaderboards::isLocalGuild(const std::string& guildId) {
    auto player = QVPlayerCommon::localPlayerCommon();
    const std::string mine = player ? player->guildId() : std::string();
    return !mine.empty() && mine == guildId;
}

// Copies what the details menu needs, so a cell can keep the summary after the list has replaced
// its entries. Unlike localGuildSummary(), it sets no leader name.
std::shared_ptr<QVGuildSummary> qvleaderboards::summaryOf(const QVGuildLeaderboardEntry& entry) {
    auto summary = QVGuildSummary::create();
    summary->guildId = entry.guildId;
    summary->guildName = entry.guildName;
    summary->guildDescription = entry.guildDescription;
    summary->rank = entry.rank;
    summary->memberCount = entry.memberCount;
    summary->leaderId = entry.leaderId;
    return summary;
}

// Does not return null: without a player or guild the result is a fresh summary with nothing
// copied into it. A caller wanting to know whether there is a guild has to look at the id.
std::shared_ptr<QVGuildSummary> qvleaderboards::localGuildSummary() {
    auto summary = QVGuildSummary::create();
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    if (!guild) return summary;
    summary->guildId = guild->guildId();
    summary->guildName = guild->name();
    summary->guildDescription = guild->guildDescription();
    summary->rank = guild->rank();
    summary->memberCount = guild->memberCount();
    if (auto leader = guild->leader()) summary->leaderName = leader->playerName;
    summary->leaderId = guild->leaderId();
    return summary;
}


// --- cells -------------------------------------------------------------------------------------------

std::shared_ptr<QVLeaderboardsPlayerCell> QVLeaderboardsPlayerCell::create() {
    // The order matters: applying the configuration is what fills the label members, and the list
    // given to qvAdoptControls copies those pointers at that moment. Adopting first would pass
    // null pointers.
    auto cell = make<QVLeaderboardsPlayerCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->rankLabel, cell->nameLabel, cell->basesLabel, cell->strengthLabel, cell->levelLabel});
    return cell;
}

// A player entry fills all five labels. A guild entry or an unusable value takes the branch
// through rowOf(), which leaves level and bases empty because a guild row has neither.
void QVLeaderboardsPlayerCell::setLeaderboardCell(const Value& value) {
    auto entry = value.isObject() ? std::dynamic_pointer_cast<QVPlayerLeaderboardEntry>(value.object()) : nullptr;
    if (!entry) {
        const auto row = qvleaderboards::rowOf(value);
        changeFontColorsAsPlayer(row && row->local);
        qvleaderboards::showRow(row, rankLabel.get(), nameLabel.get(), strengthLabel.get());
        // Cleared explicitly, since showRow() touches just rank, name and score and the cell may
        // have shown a player before.
        setTitle(levelLabel, "");
        setTitle(basesLabel, "");
        return;
    }
    changeFontColorsAsPlayer(!entry->playerId.empty() && entry->playerId == QVPlayerCommon::localPlayerId());
    setTitle(rankLabel, qvleaderboards::rankText(entry->rank));
    setTitle(nameLabel, entry->playerName);
    setTitle(strengthLabel, qvleaderboards::scoreText(entry->score));
    setTitle(levelLabel, decimal(entry->level));
    setTitle(basesLabel, decimal(entry->bases));
}

// For the player's own row, which has no entry in the list. Rank and score come from the server's
// answer held by the list, while name, level and town count come from the local player. Without a
// player these are an empty name and zeros.
void QVLeaderboardsPlayerCell::setLeaderboardCellAsPlayerWithRank(std::int32_t rank, std::int32_t score) {
    changeFontColorsAsPlayer(true);
    setTitle(rankLabel, qvleaderboards::rankText(rank));
    setTitle(strengthLabel, qvleaderboards::scoreText(score));
    auto player = QVPlayerCommon::localPlayerCommon();
    setTitle(nameLabel, player ? player->playerName() : std::string());
    setTitle(levelLabel, decimal(player ? player->currentLevel() : 0));
    setTitle(basesLabel, decimal(player ? player->numberOfTowns() : 0));
}

// The rank label is not among the recoloured ones and keeps its configured colour. Both branches
// of setLeaderboardCell() call this, also with false, so that a reused cell loses an earlier
// highlight.
void QVLeaderboardsPlayerCell::changeFontColorsAsPlayer(bool isPlayer) {
    highlighted_ = isPlayer;
    for (const auto& l : {nameLabel, levelLabel, strengthLabel, basesLabel}) colour(l, isPlayer);
}

std::shared_ptr<QVLeaderboardsGuildCell> QVLeaderboardsGuildCell::create() {
    auto cell = make<QVLeaderboardsGuildCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->rankLabel, cell->nameLabel, cell->membersLabel, cell->strengthLabel, cell->recruitingLabel});
    return cell;
}

void QVLeaderboardsGuildCell::setLeaderboardCell(const Value& value) {
    auto entry = value.isObject() ? std::dynamic_pointer_cast<QVGuildLeaderboardEntry>(value.object()) : nullptr;
    if (!entry) {
        // A player's row (an event board of players): no guild to open, no member count.
        const auto row = qvleaderboards::rowOf(value);
        changeFontColorsAsPlayer(row && row->local);
        qvleaderboards::showRow(row, rankLabel.get(), nameLabel.get(), strengthLabel.get());
        setTitle(membersLabel, "");
        if (recruitingLabel) recruitingLabel->setHidden(true);
        // openGuildRow() ignores a cell without a summary, so clearing it here keeps a tap from
        // opening the guild this cell showed before.
        guildSummary = nullptr;
        return;
    }
    changeFontColorsAsPlayer(qvleaderboards::isLocalGuild(entry->guildId));
    setTitle(rankLabel, qvleaderboards::rankText(entry->rank));
    setTitle(nameLabel, entry->guildName);
    setTitle(strengthLabel, qvleaderboards::scoreText(entry->score));
    setTitle(membersLabel, decimal(entry->memberCount));
    // Taken along when the row is filled, so a later tap opens this guild without looking into the
    // list again.
    guildSummary = qvleaderboards::summaryOf(*entry);
}

// The guild version of the own row: rank and score are passed in, name and member count come from
// the local guild. The summary is set as well, so the own row can be opened like any other guild
// row.
void QVLeaderboardsGuildCell::setLeaderboardCellAsPlayerGuildWithRank(std::int32_t rank, std::int32_t score) {
    changeFontColorsAsPlayer(true);
    setTitle(rankLabel, qvleaderboards::rankText(rank));
    setTitle(strengthLabel, qvleaderboards::scoreText(score));
    auto player = QVPlayerCommon::localPlayerCommon();
    auto guild = player ? player->guild() : nullptr;
    setTitle(nameLabel, guild ? guild->name() : std::string());
    setTitle(membersLabel, decimal(guild ? guild->memberCount() : 0));
    guildSummary = qvleaderboards::localGuildSummary();
}

void QVLeaderboardsGuildCell::changeFontColorsAsPlayer(bool isPlayer) {
    highlighted_ = isPlayer;
    for (const auto& l : {nameLabel, membersLabel, strengthLabel}) colour(l, isPlayer);
}

std::shared_ptr<QVLeaderboardSeparatorCell> QVLeaderboardSeparatorCell::create() {
    return make<QVLeaderboardSeparatorCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
}

void QVLeaderboardSeparatorCell::configureNamed(const char* name) {
    // Separators are reused while scrolling. One already set up under this name returns here, and
    // the configuration is not applied again.
    if (configured_ == name) return;
    // Remembered before the lookup, so a name without a configuration is looked up once for this
    // cell and not at every reuse.
    configured_ = name;
    if (auto c = XKConfiguration::configurationNamed(name)) xkSetConfiguration(sharedAs<QVLeaderboardSeparatorCell>(), c);
}

std::shared_ptr<QVLeaderboardShowMoreCell> QVLeaderboardShowMoreCell::create() {
    auto cell = make<QVLeaderboardShowMoreCell>(platform::ui::TableViewCellStyle::Default, std::string(kIdentifier));
    if (auto c = cell->defaultConfiguration()) xkSetConfiguration(cell, c);
    qvAdoptControls(*cell->contentView(), cell, {cell->showMoreButton});
    return cell;
}

void QVLeaderboardShowMoreCell::didTapShowMoreButton() {
    // The tab may be gone by the time of the tap; lock() then gives null and nothing happens.
    if (auto d = delegate_.lock()) d->didTapShowMoreButton();
}

// --- the tabs' shared list -------------------------------------------------------------------------

QVLeaderboardsTab::~QVLeaderboardsTab() {
    // The table can be held elsewhere for longer than the tab. Taking both roles away keeps it
    // from calling an object that no longer exists.
    if (tableView) {
        tableView->setDataSource(nullptr);
        tableView->setDelegate(nullptr);
    }
}

// Needs a tab already owned by a shared pointer, so it cannot run in a constructor. A second call
// replaces the list along with its callbacks. The end time is 0 for the two standing boards and
// the event's own for an event board.
void QVLeaderboardsTab::makeList(std::int32_t leaderboardId, QVLeaderboardPagedList::Board board, double endTime) {
    board_ = board;
    list_ = QVLeaderboardPagedList::create(leaderboardId, board, endTime);
    // The tab owns the list and the list owns these callbacks. A strong pointer in them would
    // close a circle and keep both alive for good.
    std::weak_ptr<QVLeaderboardsTab> weak = sharedAs<QVLeaderboardsTab>();
    list_->setBlocking = [weak](bool on) {
        if (auto t = weak.lock()) t->setBlocking(on);
    };
    list_->reload = [weak] {
        if (auto t = weak.lock(); t && t->tableView) t->tableView->reloadData();
    };
}

// To be called once the view and its controls exist. Blocking view and labels may be missing from
// a layout.
void QVLeaderboardsTab::adoptTableAndBlocking() {
    auto self = sharedAs<QVLeaderboardsTab>();
    qvAdoptControls(*view(), self, {tableView, descriptionLabel, metricLabel, blockingView});
    if (tableView) {
        // This form of shared pointer shares ownership with the tab but points at the interface
        // inside it, so no second owner with its own count is created.
        tableView->setDataSource(std::shared_ptr<platform::ui::TableViewDataSource>(self, this));
        tableView->setDelegate(std::shared_ptr<platform::ui::ScrollViewDelegate>(self, this));
    }
}

void QVLeaderboardsTab::setBlocking(bool on) { setShown(blockingView, on); }

void QVLeaderboardsTab::didTapShowMoreButton() {
    if (list_) list_->showMoreTapped();
}

int QVLeaderboardsTab::numberOfRowsInSection(platform::ui::TableView&, int) {
    // The list counts in size_t and the table in int, so the count is capped before the cast.
    // Without a list there are no rows, which is how an event tab without an event stays empty.
    return list_ ? static_cast<int>(std::min<std::size_t>(list_->rowCount(), INT32_MAX)) : 0;
}

std::optional<double> QVLeaderboardsTab::heightForRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    // The table's configured height is used when it is positive, otherwise 44. The list receives
    // it as the normal height and may answer differently for particular rows.
    const double normal = tableView && tableView->rowHeight > 0 ? tableView->rowHeight : 44.0;
    if (!list_ || path.row() < 0) return normal;
    return list_->rowHeight(static_cast<std::size_t>(path.row()), normal);
}

// Asks the list for the kind of row, then reuses a cell of the matching class or creates one.
// Reused cells carry old content, so each branch sets everything that depends on the row.
std::shared_ptr<platform::ui::TableViewCell> QVLeaderboardsTab::cellForRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    using Row = QVLeaderboardPagedList::Row;
    const bool guilds = guildRows();
    const auto row = static_cast<std::size_t>(std::max(0, path.row()));
    const Row kind = list_ ? list_->rowAt(row) : Row::ShowMore;
    switch (kind) {
    case Row::Entry:
    case Row::Own:
        if (guilds) {
            auto cell = std::dynamic_pointer_cast<QVLeaderboardsGuildCell>(table.dequeueReusableCell(QVLeaderboardsGuildCell::kIdentifier));
            if (!cell) cell = QVLeaderboardsGuildCell::create();
            // The row number is used directly as index into the entries. That relies on the list
            // answering Entry just for rows that have one, so rowAt() has to be asked first. The
            // own row takes rank and score from the list instead.
            if (kind == Row::Entry) cell->setLeaderboardCell(list_->entries()[row]);
            else cell->setLeaderboardCellAsPlayerGuildWithRank(list_->playerRank(), list_->playerScore());
            return cell;
        } else {
            auto cell = std::dynamic_pointer_cast<QVLeaderboardsPlayerCell>(table.dequeueReusableCell(QVLeaderboardsPlayerCell::kIdentifier));
            if (!cell) cell = QVLeaderboardsPlayerCell::create();
            if (kind == Row::Entry) cell->setLeaderboardCell(list_->entries()[row]);
            else cell->setLeaderboardCellAsPlayerWithRank(list_->playerRank(), list_->playerScore());
            return cell;
        }
    case Row::Separator: {
        auto cell = std::dynamic_pointer_cast<QVLeaderboardSeparatorCell>(table.dequeueReusableCell(QVLeaderboardSeparatorCell::kIdentifier));
        if (!cell) cell = QVLeaderboardSeparatorCell::create();
        // Both kinds of board use the same separator class and differ in configuration, so the
        // name is passed on every time.
        cell->configureNamed(guilds ? QVLeaderboardSeparatorCell::kGuild : QVLeaderboardSeparatorCell::kPlayer);
        return cell;
    }
    case Row::ShowMore:
        // Leaves the switch for the code below, which also gives the function a result on every
        // path.
        break;
    }
    auto cell = std::dynamic_pointer_cast<QVLeaderboardShowMoreCell>(table.dequeueReusableCell(QVLeaderboardShowMoreCell::kIdentifier));
    if (!cell) cell = QVLeaderboardShowMoreCell::create();
    // Set at each use, not just on creation, because a reused cell holds whatever delegate it was
    // given last.
    cell->setDelegate(std::shared_ptr<QVLeaderboardShowMoreDelegate>(sharedAs<QVLeaderboardsTab>(), this));
    return cell;
}

// A tap does nothing by default. Tabs whose rows open something override this.
void QVLeaderboardsTab::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath) {}

void QVLeaderboardsTab::openGuildRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    auto cell = std::dynamic_pointer_cast<QVLeaderboardsGuildCell>(table.cellForRow(path));
    // A row scrolled out of view since the touch began has no cell: the row's own then.
    if (!cell) cell = std::dynamic_pointer_cast<QVLeaderboardsGuildCell>(cellForRow(table, path));
    // Relies on the cell's summary and not on the list, so ranked guilds and the own guild's row
    // open the same way. Separators, the show-more row and player rows end here.
    if (!cell || !cell->guildSummary) return;
    auto menu = QVJoinGuildDetailsMenu::initWithGuildSummary(cell->guildSummary, false);
    menu->setTitle(localized("ALLIANCE"));
    menu->show();
}

// --- player tab ------------------------------------------------------------------------------------

std::shared_ptr<QVLeaderboardsPlayerTab> QVLeaderboardsPlayerTab::create() { return std::make_shared<QVLeaderboardsPlayerTab>(); }

void QVLeaderboardsPlayerTab::viewDidLoad() {
    QVLeaderboardsTab::viewDidLoad();
    // Board 1 is the player board; the same id finds its texts below. The list is made before the
    // table gets its data source, so rows asked for early already have a list behind them.
    makeList(1, QVLeaderboardPagedList::Board::Players, 0);
    adoptTableAndBlocking();
    if (auto row = boardRow(1)) {
        setTitle(descriptionLabel, row->duringDescription);
        setTitle(metricLabel, upper(row->metricName));
    }
    // With the boards switched off no page is requested, so no answer would ever lift the blocking
    // view. It is lifted here instead.
    if (enabledBoards()) list_->requestFirstPage();
    else setBlocking(false);
    if (tableView) tableView->reloadData();
}

void QVLeaderboardsPlayerTab::didSelectRow(platform::ui::TableView&, platform::ui::IndexPath path) {
    // The kind is checked before indexing, because the own row, the separator and the show-more
    // row have no entry at their position. Taps on those are ignored.
    if (!list_ || path.row() < 0 || list_->rowAt(static_cast<std::size_t>(path.row())) != QVLeaderboardPagedList::Row::Entry) return;
    const Value& v = list_->entries()[static_cast<std::size_t>(path.row())];
    auto entry = v.isObject() ? std::dynamic_pointer_cast<QVPlayerLeaderboardEntry>(v.object()) : nullptr;
    if (entry) QVChatInfoDialog::initWithPlayerId(entry->playerId, entry->playerName, std::nullopt)->show();
}

// --- guild tab -------------------------------------------------------------------------------------

std::shared_ptr<QVLeaderboardsGuildTab> QVLeaderboardsGuildTab::create() { return std::make_shared<QVLeaderboardsGuildTab>(); }

QVLeaderboardsGuildTab::~QVLeaderboardsGuildTab() {
    // The text field got this tab as its delegate in viewDidLoad(), so the link is cut in case the
    // field is held for longer.
    if (textField) textField->setDelegate({});
}

void QVLeaderboardsGuildTab::viewDidLoad() {
    QVLeaderboardsTab::viewDidLoad();
    makeList(2, QVLeaderboardPagedList::Board::Guilds, 0);
    auto self = sharedAs<QVLeaderboardsGuildTab>();
    // The guild tab's additional controls are adopted here, and the shared ones by the call after
    // it. The search button and text field need an owner before they can report to this tab.
    qvAdoptControls(*view(), self, {wrapperView, textField, searchButton});
    adoptTableAndBlocking();
    if (textField) textField->setDelegate(std::shared_ptr<platform::ui::TextFieldDelegate>(self, this));
    if (tableView) keyboardFit_ = std::make_unique<QVGuildTableKeyboardFit>(tableView);
    if (auto row = boardRow(2)) {
        setTitle(descriptionLabel, row->duringDescription);
        setTitle(metricLabel, upper(row->metricName));
    }
    if (enabledBoards()) list_->requestFirstPage();
    else setBlocking(false);
    if (tableView) tableView->reloadData();
}

void QVLeaderboardsGuildTab::didTapSearchButton() {
    if (!textField) return;
    // Comes before the test for an empty text, so the keyboard closes even when there is nothing
    // to search for.
    if (auto f = textField->textField()) f->resignFirstResponder();
    const std::string text = textField->text();
    if (text.empty()) return;
    // Stays up until one of the two answers below arrives. Both lift it, so an error does not
    // leave the tab blocked.
    setBlocking(true);
    QVFindGuildByNameCommand::findGuildByNameWithDelegate(sharedAs<QVLeaderboardsGuildTab>(), text);
}

std::optional<bool> QVLeaderboardsGuildTab::textFieldShouldReturn(platform::ui::TextField&) {
    // The keyboard's return key takes the same path as the search button, including the test for
    // an empty text.
    didTapSearchButton();
    return true;
}

// Search results arrive as guild summaries and are turned into leaderboard entries, so the
// ordinary guild cells can show them. Items of another type or without an entry are dropped: of
// three items with one unusable, two remain. An answer that is no array leaves an empty list.
void QVLeaderboardsGuildTab::serviceDidFinishFindGuildByName(const Value& v) {
    setBlocking(false);
    platform::Array found;
    if (v.isArray())
        for (const auto& item : v.array())
            if (auto summary = item.isObject() ? std::dynamic_pointer_cast<QVGuildSummary>(item.object()) : nullptr)
                if (auto entry = summary->guildLeaderboardEntry()) found.push_back(Value(std::static_pointer_cast<platform::Object>(entry)));
    // The found guilds take the place of the ranking in the same list, so the table needs no
    // separate mode for search results.
    if (list_) list_->replaceEntries(std::move(found));
    if (tableView) tableView->reloadData();
}

void QVLeaderboardsGuildTab::serviceDidFinishFindGuildByNameWithError(const std::string&) {
    setBlocking(false);
    // A failed search is shown like one without results; the earlier entries are not kept.
    if (list_) list_->replaceEntries({});
    if (tableView) tableView->reloadData();
}

// --- event tab -------------------------------------------------------------------------------------

std::shared_ptr<QVLeaderboardsEventTab> QVLeaderboardsEventTab::create() { return std::make_shared<QVLeaderboardsEventTab>(); }

XKConfigurationPtr QVLeaderboardsEventTab::defaultConfiguration() const {
    // Asks for the event itself, because strongEvent_ is not set before viewDidLoad(). An event
    // with a league uses the league layout. If the named configuration is missing, the base class
    // supplies one.
    auto e = eventForTab();
    if (auto c = XKConfiguration::configurationNamed(e && e->leagueId != 0 ? kLeagueConfiguration : kConfiguration)) return c;
    return QVLeaderboardsTab::defaultConfiguration();
}

void QVLeaderboardsEventTab::viewDidLoad() {
    QVLeaderboardsTab::viewDidLoad();
    // The strong member keeps the event alive for as long as the tab. The weak one beside it is
    // what the later handlers lock.
    strongEvent_ = eventForTab();
    event = strongEvent_;
    auto self = sharedAs<QVLeaderboardsEventTab>();
    qvAdoptControls(*view(), self,
                    {wrapperView, titleLabel, description, timeWidget, subBar, leaguePanelImageView, noGuildPanelImageView, leagueIcon,
                     leagueNameLabel, eventInfoButton});
    adoptTableAndBlocking();
    const auto e = strongEvent_;
    if (!e) {
        platform::logWarning("QVLeaderboardsEventTab: no event past its announcement; the tab stays empty");
        // No list has been made at this point, so the table reports no rows, and no request is
        // under way that would lift the blocking view later.
        setBlocking(false);
        return;
    }
    const bool playerEvent = e->isPlayerEvent();
    makeList(e->leaderboardId, playerEvent ? QVLeaderboardPagedList::Board::Players : QVLeaderboardPagedList::Board::Guilds, e->endTime);
    std::weak_ptr<QVLeaderboardsEventTab> weak = self;
    // Set before the first page is requested, so the league is already listened for when the first
    // answer comes.
    list_->onInfo = [weak](const QVLeaderboardInfo& info) {
        if (auto t = weak.lock()) t->showLeague(info.leagueTier);
    };
    if (titleLabel && (imageRun || titleRun)) {
        // Runs already on the label are removed first, so the image and the title appear once and
        // in this order.
        titleLabel->removeFormatRuns();
        if (imageRun) titleLabel->addFormatRun(imageRun);
        if (titleRun) titleLabel->addFormatRun(titleRun);
    }
    if (titleRun) titleRun->setText(upper(e->title));
    setTitle(description, e->leaderboardDescription);
    if (e->isDuringEvent()) {
        timer = QVTimer::initWithTimeInterval(e->eventTimeLeft());
        // Limited to 0 through 2147483647 before the cast, since converting a double outside the
        // range of int32 is undefined in C++.
        if (timeWidget) timeWidget->setSeconds(static_cast<std::int32_t>(std::clamp(e->eventTimeLeft(), 0.0, 2147483647.0)));
        // Listens for the event sent before a frame is drawn, which is what makes the countdown
        // run. An event already over takes the other branch and needs no listener.
        QVBroadcaster::sharedInstance().addEventListener(&QVLeaderboardsEventTab::onPreRender, self, QVMsgPreRenderEvent::kType);
    } else {
        isEventOver = true;
        if (timeWidget && timeWidget->timeLabel) timeWidget->timeLabel->setTitle(localized("EVENT OVER"));
    }
    if (subBar)
        if (auto c = XKConfiguration::configurationNamed(playerEvent ? "Leaderboard Event Player Sub Bar" : "Leaderboard Event Guild Sub Bar"))
            xkSetConfiguration(subBar, c);
    if (metricLabel)
        if (auto c = XKConfiguration::configurationNamed(playerEvent ? "Leaderboard Event Player Metric Label" : "Leaderboard Event Guild Metric Label"))
            xkSetConfiguration(metricLabel, c);
    // The text follows the configuration above, because applying that can set a title of its own.
    setTitle(metricLabel, upper(e->metricName));
    list_->requestFirstPage();
    if (tableView) tableView->reloadData();
}

void QVLeaderboardsEventTab::onPreRender(QVEvent&) {
    // The flag makes this a cheap return on later frames, once the end has been shown.
    if (isEventOver || !timer) return;
    const double left = timer->secondsUntilCompletion();
    if (left > 0) {
        // The cast drops the fraction: 1.9 seconds left shows as 1, and 0.4 shows as 0 until the
        // timer reaches zero and the text below replaces it.
        if (timeWidget) timeWidget->setSeconds(static_cast<std::int32_t>(std::min(left, 2147483647.0)));
        return;
    }
    if (timeWidget && timeWidget->timeLabel) timeWidget->timeLabel->setTitle(localized("EVENT OVER"));
    isEventOver = true;
}

void QVLeaderboardsEventTab::didTapEventInfoButton() {
    const auto e = event.lock();
    if (!e) return;
    // A running event opens its event menu and a finished one its results. In other states the tap
    // does nothing.
    if (e->isDuringEvent()) qvShowMenuNamed("QVLeaderboardEventMenu");
    else if (e->isPostEvent()) qvShowMenuNamed("QVLeaderboardEventResultsMenu");
}

// Called with the league tier whenever the list delivers its info. Tier 0, or one the event does
// not know, leaves icon and name unchanged.
void QVLeaderboardsEventTab::showLeague(std::int32_t leagueTier) {
    const auto e = event.lock();
    if (e && leagueTier != 0)
        if (auto league = e->eventleagueForTier(leagueTier)) {
            if (leagueIcon) leagueIcon->setImagePath(qveventdialogs::shieldPath(league->baseCacheKey));
            setTitle(leagueNameLabel, XKLocalizedDynamicString("%1$s LEAGUE", {Value(upper(league->name))}));
        }
    auto player = QVPlayerCommon::localPlayerCommon();
    // Which panel is shown depends on guild membership alone, not on whether a league was found.
    // One of the two is shown and the other hidden.
    const bool hasGuild = player && player->hasGuild();
    setShown(leaguePanelImageView, hasGuild);
    setShown(noGuildPanelImageView, !hasGuild);
}

void QVLeaderboardsEventTab::didSelectRow(platform::ui::TableView& table, platform::ui::IndexPath path) {
    // On a board of players a tap does nothing, since their rows carry no guild summary.
    if (guildRows()) openGuildRow(table, path);
}

// --- the dialog ------------------------------------------------------------------------------------

std::shared_ptr<QVLeaderboardMenu> QVLeaderboardMenu::initWithInitialTabIndex(std::int32_t index) {
    auto menu = std::make_shared<QVLeaderboardMenu>();
    menu->setUp(index);
    return menu;
}

void QVLeaderboardMenu::setUp(std::int32_t index) {
    // The event is looked up once and the resulting tabs are kept. An event that ends while the
    // dialog is open therefore does not change the meaning of the indices.
    const auto event = QVEventLeaderboardStaticObject::getActiveEvent();
    tabClasses_ = qvleaderboards::tabClasses(event.get());
    // Callers ask for the event tab even when there is none: the first tab then.
    selectedTabIndex = qvleaderboards::initialTab(index, tabClasses_.size());
    if (index != selectedTabIndex) platform::logInfo("QVLeaderboardMenu: tab %d of %zu tabs opens tab 0", index, tabClasses_.size());
    // Marks the dialog as ready. show() and viewDidLoad() test this and would otherwise set up tab
    // 0 themselves, overriding the caller's choice.
    setUp_ = true;
}

void QVLeaderboardMenu::show() {
    // Covers a dialog that was made by name and never received a starting tab.
    if (!setUp_) setUp(0);
    QVHUDStack::sharedInstance()->push(sharedAs<XKDialog>(), true, QVHUDStack::kMenuStack);
    XKDialog::show();
}

void QVLeaderboardMenu::hide() {
    // Held for the whole function: the stack may own the last other reference, and removing the
    // dialog from it could destroy the object before the base class's hide() has run.
    auto self = sharedAs<XKDialog>();
    QVHUDStack::sharedInstance()->removeDialog(self);
    XKDialog::hide();
}

void QVLeaderboardMenu::viewDidLoad() {
    XKDialog::viewDidLoad();
    if (!setUp_) setUp(0);
    qvAdoptControls(*view(), sharedAs<QVLeaderboardMenu>(), {wrapperView, buttonBar, playerTabButton, guildTabButton, eventTabButton});
    // More than two tabs means that the event tab is among them, because tabClasses() adds nothing
    // else.
    const bool withEvent = tabClasses_.size() > 2;
    // A bar that already has buttons is left alone, so none is added twice. The order of adding
    // matters: a button's position in the bar is used as the tab index.
    if (buttonBar && buttonBar->buttons().empty()) {
        for (const auto& b : {playerTabButton, guildTabButton})
            if (b) buttonBar->addButton(b);
        if (withEvent && eventTabButton) buttonBar->addButton(eventTabButton);
    }
    setShown(eventTabButton, withEvent);
    if (buttonBar) buttonBar->setSelectedIndex(selectedTabIndex);
    // Builds the first tab. The index is already valid, as setUp() checked it against the same
    // list.
    selectTab(selectedTabIndex);
}

void QVLeaderboardMenu::selectTab(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= tabClasses_.size()) {
        platform::logInfo("QVLeaderboardMenu: tab %d ignored: %zu tabs", index, tabClasses_.size());
        return;
    }
    // Made by class name, so qvRegisterLeaderboardMenu() must have run. If nothing can be made the
    // pointer is null, and the wrapper gets no new view.
    auto tab = std::dynamic_pointer_cast<XKViewController>(qvMakeObjectNamed(tabClasses_[static_cast<std::size_t>(index)]));
    selectedTabIndex = index;
    if (buttonBar) buttonBar->setSelectedIndex(index);
    if (wrapperView) {
        // The old view leaves the hierarchy first, so two tabs are not on top of each other, even
        // when the new one cannot be made.
        if (auto old = wrapperView->wrappedView()) old->removeFromSuperview();
        if (tab) wrapperView->setWrappedView(tab->view());
    }
    // The wrapper receives just the view, so this member is what keeps the controller alive.
    // Assigning it last lets the previous controller live until its view has been taken out.
    selectedTab_ = tab;
}

void qvRegisterLeaderboardMenu() {
    static std::once_flag once;
    // Repeated calls do nothing, also when they come from several threads. QVLeaderboardsTab is
    // not in the list, since it serves as a shared base and no tab list names it.
    std::call_once(once, [] {
        auto& r = platform::ClassRegistry::shared();
        for (const platform::ClassInfo* info :
             {&QVLeaderboardsPlayerCell::staticClassInfo(), &QVLeaderboardsGuildCell::staticClassInfo(),
              &QVLeaderboardSeparatorCell::staticClassInfo(), &QVLeaderboardShowMoreCell::staticClassInfo(),
              &QVLeaderboardsEventCell::staticClassInfo(), &QVLeaderboardsPlayerTab::staticClassInfo(),
              &QVLeaderboardsGuildTab::staticClassInfo(), &QVLeaderboardsEventTab::staticClassInfo(), &QVLeaderboardMenu::staticClassInfo()})
            r.registerClass(*info);
    });
}
