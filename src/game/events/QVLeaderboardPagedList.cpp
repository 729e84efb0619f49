/*
 * Collects one leaderboard page by page and works out which rows the screen draws. A request names
 * this list as the delegate, so the reply comes back to one of the two serviceDidFinish methods. A
 * good reply appends its rows, takes the player's rank and score, and recomputes the own-row and
 * show-more flags before the screen reloads. rowCount and rowAt read the same entries and flags,
 * so the two agree as long as nothing changes between them.
 */
#include "game/events/QVLeaderboardPagedList.h"

#include <cmath>

#include "game/data/QVSharedGameProperties.h"
#include "game/model/QVPlayer.h"
#include "game/records/QVGuildRecords.h"
#include "game/records/QVLeaderboardInfo.h"
#include "platform/ClassInfo.h"
#include "platform/Numeric.h"

PLATFORM_CLASS_IMPL(QVLeaderboardPagedList, platform::Object)

std::shared_ptr<QVLeaderboardPagedList> QVLeaderboardPagedList::create(std::int32_t leaderboardId, Board board, double endTime) {
    auto list = std::make_shared<QVLeaderboardPagedList>();
    list->leaderboardId_ = leaderboardId;
    list->board_ = board;
    list->endTime_ = endTime;
    return list;
}

std::int32_t QVLeaderboardPagedList::limit() {
    const std::int32_t max = QVSharedGameProperties::current()->maxLeaderboardEntries;
    return max <= 0 ? kDefaultLimit : max;
}

// The blocking view goes up before the command is sent, so even a reply that came at once could
// take it down again.
void QVLeaderboardPagedList::request(std::int32_t startRank) {
    if (setBlocking) setBlocking(true);
    QVGetLeaderboardInfoCommand::getLeaderboardInfoWithDelegate(sharedAs<QVLeaderboardPagedList>(), leaderboardId_, startRank, endTime_);
}

void QVLeaderboardPagedList::requestFirstPage() { request(0); }

void QVLeaderboardPagedList::showMoreTapped() {
    if (!QVSharedGameProperties::current()->enableGnrLeaderboard) return;
    // Start ranks count from 0, so with 50 rows held the next page starts at 50. The cap keeps the
    // cast within 32 bits.
    request(static_cast<std::int32_t>(std::min<std::size_t>(entries_.size(), INT32_MAX)));
}

void QVLeaderboardPagedList::serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) {
    if (info && onInfo) onInfo(*info);
    if (info) {
        // Pages are appended as they come: the server's ranks, not ours, decide the order.
        for (const auto& entry : info->leaderboard) entries_.push_back(entry);
        playerRank_ = info->playerRank;
        playerScore_ = platform::saturatingInt32(std::trunc(info->playerScore));
    }
    // This runs for a null info too: rows and rank stay, but the screen still reloads and is
    // unblocked.
    updateFlags();
    if (reload) reload();
    if (setBlocking) setBlocking(false);
}

void QVLeaderboardPagedList::serviceDidFinishGetLeaderboardInfoWithError(const std::string&) {
    if (setBlocking) setBlocking(false);
}

bool QVLeaderboardPagedList::holdsOwnEntry() const {
    if (board_ == Board::Players) {
        const std::string me = QVPlayerCommon::localPlayerId();
        for (const auto& e : entries_)
            if (auto p = e.as<std::shared_ptr<QVPlayerLeaderboardEntry>>().value_or(nullptr); p && p->playerId == me) return true;
        return false;
    }
    const auto player = QVPlayerCommon::localPlayerCommon();
    const std::string guild = player ? player->guildId() : std::string();
    for (const auto& e : entries_)
        if (auto g = e.as<std::shared_ptr<QVGuildLeaderboardEntry>>().value_or(nullptr); g && g->guildId == guild) return true;
    return false;
}

void QVLeaderboardPagedList::updateFlags() {
    showMore_ = entries_.size() < static_cast<std::size_t>(limit());
    // A rank below 1 counts as unranked, so no own row is offered.
    if (playerRank_ < 1) {
        showOwnRow_ = false;
        return;
    }
    if (board_ == Board::Guilds) {
        const auto player = QVPlayerCommon::localPlayerCommon();
        if (!player || !player->hasGuild()) {
            showOwnRow_ = false;
            return;
        }
    }
    showOwnRow_ = !holdsOwnEntry();
}

// With 50 entries and both flags set there are 53 rows: 0 to 49 entries, 50 the separator, 51 the
// own row, 52 show-more.
std::size_t QVLeaderboardPagedList::rowCount() const { return entries_.size() + (showOwnRow_ ? 2 : 0) + (showMore_ ? 1 : 0); }

QVLeaderboardPagedList::Row QVLeaderboardPagedList::rowAt(std::size_t row) const {
    const std::size_t n = entries_.size();
    if (row < n) return Row::Entry;
    if (showOwnRow_ && row == n) return Row::Separator;
    if (showOwnRow_ && row == n + 1) return Row::Own;
    // Every later index ends here too, so callers must stay below rowCount.
    return Row::ShowMore;
}

double QVLeaderboardPagedList::rowHeight(std::size_t row, double normalHeight) const {
    return rowAt(row) == Row::Separator ? kSeparatorHeight : normalHeight;
}
