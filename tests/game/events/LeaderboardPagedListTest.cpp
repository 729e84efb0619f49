// Every leaderboard list: pages asked from the rows held, the own row below a separator until a
// page holds it, the show-more row up to the limit, a failure keeping all; and the requests as the
// server reads them.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "game/events/QVLeaderboardPagedList.h"
#include "game/records/QVLeaderboardInfo.h"
#include "kit/coding/XKEncoder.h"
#include "game/model/ModelTestSupport.h"

namespace {

using platform::Value;
using Row = QVLeaderboardPagedList::Row;
using modeltest::ModelTest;

class LeaderboardPagedList : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        props->maxLeaderboardEntries = 3;
        props->enableGnrLeaderboard = true;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        dropUnsentCommands();
    }
    std::shared_ptr<QVLeaderboardPagedList> list(QVLeaderboardPagedList::Board board, double endTime = 0) {
        auto l = QVLeaderboardPagedList::create(board == QVLeaderboardPagedList::Board::Players ? 1 : 2, board, endTime);
        l->setBlocking = [this](bool on) { blocking.push_back(on); };
        l->reload = [this] { ++reloads; };
        return l;
    }
    // The get_leaderboard_info requests waiting to be sent, as the server reads them.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands)
                    if (c->methodName == "get_leaderboard_info") out.push_back(XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    static std::shared_ptr<QVLeaderboardInfo> page(int rank, double score, const std::vector<std::string>& ids, bool guilds = false) {
        std::string rows;
        for (const auto& id : ids)
            rows += (rows.empty() ? "" : ", ") +
                    (guilds ? fmt::format(R"({{"_explicitType": "QVGuildLeaderboardEntry", "guild_id": "{}"}})", id)
                            : fmt::format(R"({{"_explicitType": "QVPlayerLeaderboardEntry", "player_id": "{}"}})", id));
        return record<QVLeaderboardInfo>(
            fmt::format(R"({{"_explicitType": "QVLeaderboardInfo", "player_rank": {}, "player_score": {}, "leaderboard": [{}]}})", rank, score, rows));
    }
    static std::vector<Row> rows(const QVLeaderboardPagedList& l) {
        std::vector<Row> out;
        for (std::size_t i = 0; i < l.rowCount(); ++i) out.push_back(l.rowAt(i));
        return out;
    }

    std::shared_ptr<QVSharedGameProperties> props = QVSharedGameProperties::create();
    std::vector<bool> blocking;
    int reloads = 0;
};

TEST_F(LeaderboardPagedList, PagesFollowTheRowsHeldUpToTheLimitAndTheOwnRowWaitsBelowASeparator) {
    auto l = list(QVLeaderboardPagedList::Board::Players);
    EXPECT_TRUE(l->showMore());
    l->requestFirstPage();
    EXPECT_EQ(sent(), std::vector<std::string>{"[1,0,null]"}) << "an end time of 0 goes as null";
    l->serviceDidFinishGetLeaderboardInfoWithInfo(page(7, 812.9, {"2001", "2002"}));
    EXPECT_EQ(l->playerRank(), 7);
    EXPECT_EQ(l->playerScore(), 812) << "truncated";
    EXPECT_EQ(rows(*l), (std::vector<Row>{Row::Entry, Row::Entry, Row::Separator, Row::Own, Row::ShowMore}));
    EXPECT_EQ(l->rowHeight(2, 44), 20);
    EXPECT_EQ(l->rowHeight(3, 44), 44);
    EXPECT_EQ(blocking, (std::vector<bool>{true, false}));
    EXPECT_EQ(reloads, 1);

    // An empty page keeps the show-more row; the next asks from the rows held.
    dropUnsentCommands();
    l->showMoreTapped();
    l->serviceDidFinishGetLeaderboardInfoWithInfo(page(7, 812, {}));
    EXPECT_TRUE(l->showMore());
    l->showMoreTapped();
    EXPECT_EQ(sent(), (std::vector<std::string>{"[1,2,null]", "[1,2,null]"}));
    // A failure keeps everything.
    l->serviceDidFinishGetLeaderboardInfoWithError("BAD_RESPONSE");
    EXPECT_EQ(l->entries().size(), 2u);
    EXPECT_EQ(blocking.back(), false);
    // The page holding the player: no own row; the limit of 3 reached: no show-more.
    l->serviceDidFinishGetLeaderboardInfoWithInfo(page(3, 900, {"1001"}));
    EXPECT_EQ(rows(*l), (std::vector<Row>{Row::Entry, Row::Entry, Row::Entry}));

    // Switched off, show-more sends nothing; unranked, no own row; the limit is 1000 for 0.
    dropUnsentCommands();
    props->enableGnrLeaderboard = false;
    props->maxLeaderboardEntries = 0;
    auto off = list(QVLeaderboardPagedList::Board::Players, 1797246000);
    off->showMoreTapped();
    EXPECT_TRUE(sent().empty());
    off->requestFirstPage();
    EXPECT_EQ(sent(), std::vector<std::string>{"[1,0,1797246000.000]"});
    off->serviceDidFinishGetLeaderboardInfoWithInfo(page(0, 0, {"2001"}));
    EXPECT_FALSE(off->showOwnRow());
    EXPECT_EQ(QVLeaderboardPagedList::limit(), 1000);
    EXPECT_TRUE(off->showMore());
}

TEST_F(LeaderboardPagedList, GuildBoardsFindTheOwnRowByTheGuildAndShowNoneWithoutOne) {
    auto l = list(QVLeaderboardPagedList::Board::Guilds);
    l->serviceDidFinishGetLeaderboardInfoWithInfo(page(4, 50, {"501"}, true));
    EXPECT_FALSE(l->showOwnRow()) << "no guild, no own row";
    localPlayer->guild = "502";
    l->serviceDidFinishGetLeaderboardInfoWithInfo(page(4, 50, {}, true));
    EXPECT_TRUE(l->showOwnRow());
    localPlayer->guild = "501";
    l->serviceDidFinishGetLeaderboardInfoWithInfo(page(4, 50, {}, true));
    EXPECT_FALSE(l->showOwnRow()) << "the guild's row is among the pages";
    // A player row on a guild board is not the guild's.
    auto mixed = list(QVLeaderboardPagedList::Board::Guilds);
    mixed->serviceDidFinishGetLeaderboardInfoWithInfo(page(4, 50, {"501"}));
    EXPECT_TRUE(mixed->showOwnRow());
}

}  // namespace
