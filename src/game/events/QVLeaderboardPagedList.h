#pragma once
// The rule every leaderboard list follows: pages asked one after another from the number of rows
// held, the player's (or guild's) own row below a separator when the pages do not hold it yet, and
// a show-more row while fewer rows than the limit are held. The screen draws the rows this names
// and puts up its blocking view while a page is asked for.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "game/commands/QVEventCommands.h"
#include "platform/Object.h"
#include "platform/Value.h"

class QVLeaderboardPagedList : public platform::Object, public QVGetLeaderboardInfoCommandProtocol {
    PLATFORM_CLASS(QVLeaderboardPagedList)
public:
    // Player rows (QVPlayerLeaderboardEntry) or guild rows (QVGuildLeaderboardEntry).
    enum class Board { Players, Guilds };
    enum class Row { Entry, Separator, Own, ShowMore };
    static constexpr double kSeparatorHeight = 20;
    static constexpr std::int32_t kDefaultLimit = 1000;

    // An end time of 0 (the general boards) goes out as null.
    static std::shared_ptr<QVLeaderboardPagedList> create(std::int32_t leaderboardId, Board board, double endTime);

    // The first page (start rank 0), with the blocking view up.
    void requestFirstPage();
    // The next page from the rows held; nothing unless the general boards are switched on.
    void showMoreTapped();

    // A search's results in place of the rows; the own-row and show-more flags stay as they were.
    void replaceEntries(platform::Array entries) { entries_ = std::move(entries); }
    const platform::Array& entries() const { return entries_; }
    std::int32_t playerRank() const { return playerRank_; }
    std::int32_t playerScore() const { return playerScore_; }
    bool showOwnRow() const { return showOwnRow_; }
    bool showMore() const { return showMore_; }
    // "max_leaderboard_entries", or 1000 when that is 0 or below.
    static std::int32_t limit();

    std::size_t rowCount() const;
    Row rowAt(std::size_t row) const;
    // The separator is 20 points high; every other row has the list's own height.
    double rowHeight(std::size_t row, double normalHeight) const;

    // What the screen does: its blocking view, its reload.
    std::function<void(bool blocking)> setBlocking;
    std::function<void()> reload;
    // Told each page's reply before its rows are taken (an event board's league).
    std::function<void(const QVLeaderboardInfo&)> onInfo;

    void serviceDidFinishGetLeaderboardInfoWithInfo(const std::shared_ptr<QVLeaderboardInfo>& info) override;
    void serviceDidFinishGetLeaderboardInfoWithError(const std::string& reason) override;

private:
    void request(std::int32_t startRank);
    void updateFlags();
    bool holdsOwnEntry() const;

    std::int32_t leaderboardId_ = 0;
    Board board_ = Board::Players;
    double endTime_ = 0;
    platform::Array entries_;
    std::int32_t playerRank_ = 0, playerScore_ = 0;
    bool showOwnRow_ = false, showMore_ = true;
};
