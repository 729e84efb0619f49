// Guild records, chat records, the chat manager's rules and the chat links, without a server: the
// commands the manager sends are read from the command queue as the server would read them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/model/ModelTestSupport.h"
#include "game/model/QVGuild.h"
#include "game/records/QVGuildRecords.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "kit/QVLocalData.h"
#include "kit/coding/XKEncoder.h"
#include "kit/config/XKConfiguration.h"
#include "platform/Crypto.h"
#include "platform/Encodings.h"
#include "scenegraph/QVBroadcaster.h"
#include "services/QVCommand.h"

using platform::Value;

namespace {

// Gives each test a fresh local player, property set and chat manager, installed as the shared
// ones. Tests feed records or server replies to the manager, then look at its histories, at the
// commands it queued through sent(), and at the popup reasons collected in errors.
class Chat : public modeltest::ModelTest {
protected:
    Chat() : ModelTest("event_rows.sql") {}

    void SetUp() override {
        ModelTest::SetUp();
        auto record = QVPlayerModel::create();
        record->setPlayerId("1001");
        record->setPlayerName("Me");
        RGGameInformation::sharedInstance()->setPlayer(record);
        props = QVSharedGameProperties::create();
        // The tests keep a pointer to the installed properties, so changing a flag on props later
        // takes effect for the code under test at once.
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        // The guild link form is chosen once per process, so without this reset a test would
        // inherit the form chosen under an earlier test's properties.
        qvlinks::resetGuildLinkFormForTesting();
        qvRegisterChatLinks();
        manager = QVChatManager::create();
        QVChatManager::setSharedInstance(manager);
        // The presenter captures the fixture, so TearDown has to clear it before the fixture is
        // destroyed.
        QVChatManager::errorPresenter() = [this](const std::string& reason) { errors.push_back(reason); };
        dropUnsentCommands();
        // Reading a conversation stores its mark in QVLocalData, outside the manager; one test
        // leaves 11 for Bo. Zeroing the marks keeps unread counts independent of the order in
        // which tests run.
        for (const char* who : {"Bo", "Cy", "Di"}) QVLocalData::setTimestamp(0, QVMessagesInbox::keyFromPlayerName(who));
    }
    void TearDown() override {
        QVChatManager::errorPresenter() = nullptr;
        QVChatManager::setSharedInstance({});
        qvlinks::resetGuildLinkFormForTesting();
        ModelTest::TearDown();
    }

    // The chat commands waiting to be sent, as the server reads them: "method [params]".
    static std::vector<std::string> sent() {
        // Results keep the queue's order, batch by batch and command by command, so tests can
        // compare whole lists. Cancelled batches are passed over because they will not be sent.
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) {
                    const std::string json = XKJsonEncoder::jsonEncodedData(Value(c));
                    // Searching the text for the quoted key is enough: inside a JSON string value
                    // the quotes would be escaped, so a chat message that mentions "method" cannot
                    // match.
                    const auto m = json.find("\"method\":\"");
                    const auto p = json.find("\"params\":");
                    if (m == std::string::npos) {
                        // A command without a method is reported as its whole JSON, so it shows up
                        // in a failed comparison instead of vanishing.
                        out.push_back(json);
                        continue;
                    }
                    // 10 is the length of the text searched for, from its opening quote to the
                    // quote that starts the value.
                    const auto mEnd = json.find('"', m + 10);
                    std::string params = "[]";
                    if (p != std::string::npos) {
                        // The parameters run to the bracket that closes their list.
                        int depth = 0;
                        // Brackets inside strings must not count, or a message such as "a]b" would
                        // end the list early.
                        bool quoted = false;
                        std::size_t i = p + 9;
                        for (; i < json.size(); ++i) {
                            const char ch = json[i];
                            if (quoted) {
                                // The character after a backslash is skipped, so an escaped quote
                                // does not end the string.
                                if (ch == '\\') ++i;
                                else if (ch == '"') quoted = false;
                            } else if (ch == '"') quoted = true;
                            else if (ch == '[') ++depth;
                            else if (ch == ']' && --depth == 0) break;
                        }
                        // The list starts at p + 9, just past the key and its colon, and i stands
                        // on the closing bracket, so the length is i - (p + 9) + 1 = i - p - 8.
                        // With p = 0 and an empty list, i is 10 and the length 2.
                        params = json.substr(p + 9, i - p - 8);
                    }
                    // The encoder writes "/" as "\/"; both read as "/".
                    for (std::size_t at; (at = params.find("\\/")) != std::string::npos;) params.erase(at, 1);
                    out.push_back(json.substr(m + 10, mEnd - m - 10) + " " + params);
                }
        return out;
    }

    static std::shared_ptr<QVChatModel> line(const std::string& json) { return QVChatModel::initWithDictionary(xkDecodeJsonValue(json)); }
    // Writes the split as one comparable string: a "|" closes each run and brackets mark a link,
    // so "at 1, -2 now" reads "at |[1, -2]| now|".
    static std::string runs(const std::string& text) {
        std::string out;
        for (const auto& r : QVTextRun::createTextRunsFromString(text, nullptr))
            out += (r->linkInfo.isObject() ? "[" + r->text() + "]" : r->text()) + "|";
        return out;
    }

    std::shared_ptr<QVSharedGameProperties> props;
    std::shared_ptr<QVChatManager> manager;
    // Reasons passed to the error presenter, in order; the presenter is replaced, so no popup is
    // opened.
    std::vector<std::string> errors;
};

// --- guild records -------------------------------------------------------------------------------

TEST_F(Chat, GuildMembersTakeTheirRankElseTheLowestAndSortByRankThenName) {
    auto details = record<QVGuildDetails>(R"({"_explicitType": "QVGuildDetails",
        "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "501", "power": 0, "war_points": 120, "rank": 4,
                          "guild_name": "Wolves", "guild_description": "d", "leader_id": "1001", "world_id": "3", "member_count": 5},
        "members": [{"_explicitType": "QVGuildMember", "player_id": "1", "player_name": "bob", "definition_rank_id": 99},
                    {"_explicitType": "QVGuildMember", "player_id": "2", "player_name": "Cy", "definition_rank_id": 2},
                    {"_explicitType": "QVGuildMember", "player_id": "3", "player_name": "Zed", "definition_rank_id": 1},
                    {"_explicitType": "QVGuildMember", "player_id": "4", "player_name": "al", "definition_rank_id": 2},
                    {"_explicitType": "QVGuildMember", "player_id": "5", "player_name": "Ann", "definition_rank_id": 2}]})");
    ASSERT_TRUE(details);
    auto members = details->members;
    // The sort works on a copy of the list, so the indexes used on details->members below still
    // follow the server's order.
    QVGuildMember::sortByRank(members);
    std::vector<std::string> names;
    for (const auto& m : members) names.push_back(m->playerName);
    // Zed has rank 1. Ann, Cy and al share rank 2, and "al" comes last of them because names
    // compare by character code, capitals before small letters. Rank 99 is not in the table, which
    // puts bob at the end.
    EXPECT_EQ(names, (std::vector<std::string>{"Zed", "Ann", "Cy", "al", "bob"}));
    // A rank the table lacks is the lowest (the greatest rank order), kept once found.
    EXPECT_EQ(details->members[0]->rankTag(), "WAR");
    EXPECT_EQ(details->members[0]->definition(), details->members[0]->definition());
    // The summary's leader_id, 1001, matches no member here, so the leader cannot come from it.
    // Zed is found among the members by his rank.
    ASSERT_TRUE(details->leader());
    EXPECT_EQ(details->leader()->playerName, "Zed");
    // Permissions are substrings of the text: "declare_warlike" grants "declare_war".
    EXPECT_TRUE(details->members[1]->definition()->isAllowedToDismissMembers());
    EXPECT_TRUE(details->members[1]->definition()->isAllowedToChangeRanks());
    EXPECT_TRUE(details->members[0]->definition()->isAllowedToDeclareWarInWD());
    // Zed leads the guild and still lacks this permission: it comes from the rank's own text and
    // does not follow from standing at the top.
    EXPECT_FALSE(details->members[2]->definition()->isAllowedToAcceptJoinRequests());

    // Index 2 is Zed. The leader is worked out from the current members, so removing him leaves
    // none, with no older answer kept.
    details->members.erase(details->members.begin() + 2);
    EXPECT_FALSE(details->leader());

    auto entry = details->guildSummary->guildLeaderboardEntry();
    // The score matches the summary's power of 0 and not its 120 war points. The world id is not
    // carried over either: the summary has "3" and the entry has an empty one.
    EXPECT_EQ(entry->score, 0);
    EXPECT_EQ(entry->guildId, "501");
    EXPECT_EQ(entry->rank, 4);
    EXPECT_EQ(entry->worldId, "");
}

TEST_F(Chat, DonationsSumOnlyWellFormedEntriesAndTheBankReplacesTheDetailsOwn) {
    auto member = record<QVGuildMember>(R"({"_explicitType": "QVGuildMember", "donations": [
        {"type": "resource", "quantity": 1500.5}, {"type": "item", "quantity": 3}, {"type": "item", "quantity": 2},
        {"type": "resource", "quantity": "9"}, {"type": 7, "quantity": 4}, {"type": "item"}, "junk"]})");
    ASSERT_TRUE(member);
    // An entry counts when its type is a string and its quantity a number. The quantity "9", the
    // type 7, the item without a quantity and the plain string are passed over without spoiling
    // the rest, which leaves 1500.5 resources and 3 + 2 = 5 items.
    EXPECT_DOUBLE_EQ(member->numberOfDonatedResources(), 1500.5);
    EXPECT_EQ(member->numberOfDonatedItems(), 5);

    auto details = QVGuildDetails::create();
    details->resources = QVGuildResources::create();
    auto guild = QVGuild::initWithDetails(details);
    auto bank = QVGuildResources::create();
    // The guild and its details must end up with the same object. If just one of them were
    // updated, the two ways of reading the bank would disagree.
    guild->updateResources(bank);
    EXPECT_EQ(guild->resources(), bank);
    EXPECT_EQ(guild->details()->resources, bank);
}

// --- chat records --------------------------------------------------------------------------------

TEST_F(Chat, WhisperCommandsAreWrittenRecognisedAndSplit) {
    // Without a message the command still ends in a space, ready for the player to type on.
    EXPECT_EQ(QVChatManager::formatWhisperMessageForPlayerName("Bob", std::nullopt), "/w Bob ");
    EXPECT_EQ(QVChatManager::formatWhisperMessageForPlayerName("Bob", "yo"), "/w Bob yo");
    struct Case {
        std::string text;
        bool whisper;
        std::string name, message;
    };
    // A whisper is "/w" in either case at the very start, one space or tab, then a name that runs
    // to the next white space. The message keeps the separator, so "/w Bob hi there" splits into
    // "Bob" and " hi there". With two spaces no name follows the first, so the text is not a
    // whisper.
    const std::vector<Case> cases = {
        {"/w Bob hi there", true, "Bob", " hi there"}, {"/W Bob", true, "Bob", ""},   {"hi /w Bob x", false, "", ""},
        {"/w\tBob\tx", true, "Bob", "\tx"},             {"/w  Bob", false, "", ""},    {"/wBob hi", false, "", ""},
        {"/w Bö x", true, "Bö", " x"},                   {"/w", false, "", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(manager->isWhisperMessage(c.text), c.whisper) << c.text;
        // Parsing is tried on texts that are not whispers too, and must then give an empty name
        // and message.
        const auto w = manager->parseWhisperMessage(c.text);
        EXPECT_EQ(w.playerName, c.name) << c.text;
        EXPECT_EQ(w.message, c.message) << c.text;
    }
}

TEST_F(Chat, ForeignChatDictionariesNeverBreakARecord) {
    struct Case {
        const char* json;
        double time;
        bool hasSender;
        const char* body;
    };
    // A time may be a number or text that reads as a finite one. Anything else becomes 0, "nan"
    // and "inf" included: comparisons with a NaN are false, so one such record would upset the
    // order of a history. A sender counts only as an object, and a body only as a string.
    const std::vector<Case> cases = {
        {R"({"channel": "/world_3", "created_at": 12.5, "body": "hi", "sender": {"id": "7", "name": "Bo"}})", 12.5, true, "hi"},
        {R"({"channel": "/world_3", "created_at": "13.25", "body": 5, "sender": "Bo"})", 13.25, false, ""},
        {R"({"channel": "/world_3", "created_at": "soon", "body": ["x"], "sender": ["Bo"]})", 0, false, ""},
        {R"({"channel": "/world_3", "created_at": "nan", "sender": null})", 0, false, ""},
        {R"({"channel": "/world_3", "created_at": "inf"})", 0, false, ""},
        {R"({"channel": "/world_3", "created_at": true})", 0, false, ""},
    };
    auto history = QVChatHistory::create();
    for (const auto& c : cases) {
        auto m = line(c.json);
        EXPECT_EQ(m->unixTimestamp, c.time) << c.json;
        EXPECT_EQ(m->senderName.has_value(), c.hasSender) << c.json;
        EXPECT_EQ(m->message, c.body) << c.json;
        history->insertChatModel(m);
    }
    // The records went in with times 12.5, 13.25 and then zeros, so the order holds only if the
    // late zeros were placed in front.
    for (std::size_t i = 1; i < history->count(); ++i)
        EXPECT_LE(history->chatModelAtIndex(i - 1)->unixTimestamp, history->chatModelAtIndex(i)->unixTimestamp);
    // A receiver that is not an object leaves a channel-less, non-private record.
    auto odd = line(R"({"created_at": 1, "body": "x", "receiver": "Bo"})");
    EXPECT_FALSE(odd->isPrivateMessage());
    // With no channel and no usable receiver, the record is treated as a world line.
    EXPECT_TRUE(odd->isWorldChannel());

    // Names fill the templates as values.
    auto whisper = line(R"({"created_at": 1, "body": "x", "sender": {"id": "7", "name": "%s%n"}, "receiver": {"name": "Me"}})");
    // A received whisper shows its sender and one's own shows its receiver. Both names hold format
    // marks, which must come out unchanged.
    EXPECT_EQ(whisper->displayName(), "(from %s%n)");
    auto mine = line(R"({"created_at": 1, "body": "x", "sender": {"id": "1001", "name": "Me"}, "receiver": {"name": "%1$s"}})");
    EXPECT_EQ(mine->displayName(), "(to %1$s)");
}

TEST_F(Chat, HistoriesKeepTimeOrderAndChannelsHold101AfterAnInsert) {
    auto history = QVChatHistory::create();
    history->insertChatModel(line(R"({"channel": "/world_3", "created_at": 20})"));
    history->insertChatModel(line(R"({"channel": "/world_3", "created_at": 30})"));
    history->insertChatModel(line(R"({"channel": "/world_3", "created_at": 10, "body": "old"})"));
    // The record of time 10 went in last and must still come first.
    EXPECT_EQ(history->chatModelAtIndex(0)->message, "old");

    // On equal times the receiving history's record comes first.
    auto a = QVChatHistory::create(), b = QVChatHistory::create();
    a->insertChatModel(line(R"({"channel": "/world_3", "created_at": 5, "body": "a"})"));
    b->insertChatModel(line(R"({"channel": "/guild_501", "created_at": 5, "body": "b"})"));
    b->insertChatModel(line(R"({"channel": "/guild_501", "created_at": 1, "body": "b0"})"));
    // After the merge a holds b0 at 1, then a and b at 5, its own record ahead of the other's. The
    // source history must keep its two records.
    a->mergeWithChatHistory(b);
    ASSERT_EQ(a->count(), 3u);
    EXPECT_EQ(a->chatModelAtIndex(0)->message, "b0");
    EXPECT_EQ(a->chatModelAtIndex(1)->message, "a");
    EXPECT_EQ(b->count(), 2u);

    // The times run from 0 to 101, one record more than the channel keeps, so the record of time 0
    // has to go.
    for (int i = 0; i < 102; ++i) manager->addChatModel(line(R"({"channel": "/world_3", "created_at": )" + std::to_string(i) + "}"), false);
    auto world = manager->chatHistoryForChannel("/world_3");
    ASSERT_EQ(world->count(), 101u);
    manager->addChatModel(line(R"({"channel": "/world_3", "created_at": 500})"), false);
    EXPECT_EQ(world->count(), 101u);
    // Adding time 500 pushes out time 1, which leaves 2 as the oldest. The pointer was fetched
    // before that insert, so the manager changes the history in place.
    EXPECT_EQ(world->chatModelAtIndex(0)->unixTimestamp, 2);
}

TEST_F(Chat, TheInboxFilesByPartnerAndCountsOthersWhispersAboveTheMark) {
    auto inbox = manager->chatInbox();
    // Each whisper is filed under the other person: the sender of a received one, the receiver of
    // one's own. Bo's conversation therefore holds both "hey" and "yo".
    inbox->loadHistory(xkDecodeJsonValue(R"([
        {"created_at": 10, "body": "hey", "sender": {"id": "2002", "name": "Bo"}, "receiver": {"name": "Me"}},
        {"created_at": 11, "body": "yo", "sender": {"id": "1001", "name": "Me"}, "receiver": {"name": "Bo"}},
        {"created_at": 12, "body": "sup", "sender": {"id": "2003", "name": "Cy"}, "receiver": {"name": "Me"}}])")
                           .array());
    EXPECT_EQ(inbox->players(), (std::vector<std::string>{"Bo", "Cy"}));
    EXPECT_EQ(inbox->messagesForPlayer("Bo")->count(), 2u);
    EXPECT_EQ(inbox->unreadMessages(), 2u);  // no marks; one's own whisper is not unread
    EXPECT_EQ(inbox->lastMessageReceived()->message, "sup");
    // Conversations sort by their latest message, newest first: Cy's is at 12, Bo's at 11.
    EXPECT_EQ(inbox->getSortedPlayers().front(), "Cy");

    inbox->readAllMessagesForPlayer("Bo");
    // The mark is the time of the conversation's last message, one's own reply included, so it is
    // 11 and not the 10 of Bo's whisper.
    EXPECT_EQ(QVLocalData::timestampForKey("last_read_message_timestamp_Bo"), 11);
    EXPECT_EQ(inbox->unreadMessages(), 1u);
    // A pushed whisper counts even below the mark; the next recount goes by the marks.
    manager->addChatModel(line(R"({"created_at": 9, "body": "late", "sender": {"id": "2002", "name": "Bo"}, "receiver": {"name": "Me"}})"),
                          true);
    // Cy's whisper was the one left unread, and the arrival adds one without looking at Bo's mark.
    EXPECT_EQ(inbox->unreadMessages(), 2u);
    inbox->updateUnreadMessages();
    // The recount compares 9 with Bo's mark of 11 and drops the late whisper, so Cy's is again the
    // one left.
    EXPECT_EQ(inbox->unreadMessages(), 1u);
    // Whispers live in the inbox and do not create a history for the world channel.
    EXPECT_FALSE(manager->chatHistoryForChannel("/world_3"));
}

TEST_F(Chat, ReadingAConversationClearsAWhisperCountedOnArrivalAtItsMark) {
    auto inbox = manager->chatInbox();
    inbox->loadHistory(xkDecodeJsonValue(R"([{"created_at": 10, "body": "hey", "sender": {"id": "2002", "name": "Bo"}, "receiver": {"name": "Me"}}])")
                           .array());
    // Sets Bo's mark to 10, the same time as the whisper that arrives next.
    inbox->readAllMessagesForPlayer("Bo");
    EXPECT_EQ(inbox->unreadMessages(), 0u);
    // A second whisper in the same second as the mark: counted on arrival, by no conversation.
    manager->addChatModel(line(R"({"created_at": 10, "body": "again", "sender": {"id": "2002", "name": "Bo"}, "receiver": {"name": "Me"}})"),
                          true);
    EXPECT_EQ(inbox->unreadMessages(), 1u);
    // A conversation counts whispers later than its mark, and 10 is not later than 10. The total
    // of 1 thus includes a whisper that no conversation shows as unread.
    EXPECT_EQ(inbox->unreadMessagesForPlayer("Bo"), 0u);
    // Reading must recount the total. Subtracting the conversation's own unread count, which is 0
    // here, would leave the total stuck at 1.
    inbox->readAllMessagesForPlayer("Bo");
    EXPECT_EQ(inbox->unreadMessages(), 0u) << "selecting the conversation leaves nothing to read";
}

// --- the manager ---------------------------------------------------------------------------------

TEST_F(Chat, SendingValidatesThenWhispersOrGoesToTheChannel) {
    props->enableChatWhisper = true;
    // The guild's id and name are what "@myguild" is replaced with when a message is sent.
    localPlayer->guild = "501";
    localPlayer->guildNameValue = "Wolves";
    struct Case {
        std::string text;
        std::optional<std::string> channel;
        std::string sent;  // "" when nothing goes out
    };
    // Blank messages and whispers without text send nothing. Link markup typed by a player is
    // refused in any case, and inside a whisper too. "@myguild" still goes out as a full guild
    // link, so the check has to come before the replacement; the other way round, the manager
    // would refuse its own link.
    const std::vector<Case> cases = {
        {"/w Bob hi there", std::nullopt, R"(whispers_by_name ["Bob"," hi there"])"},
        {"/w Bob ", "/world_3", ""},
        {"   \t", "/world_3", ""},
        {"see @guild:1:\"x\"", "/world_3", ""},
        {"see @Guild:1:\"x\"", "/world_3", ""},
        {"@OPEN_URL:\"a\":\"b\"", "/world_3", ""},
        {"/w Bob @opencrate:5", "/world_3", ""},
        {"%s%n 100%", "/guild_501", R"(channels ["/guild_501","%s%n 100%"])"},
        {"hi @myguild", "/world_3", R"(channels ["/world_3","hi @guild:501:\"Wolves\""])"},
    };
    for (const auto& c : cases) {
        // Emptying the queue for each case means that what sent() returns belongs to this text
        // alone.
        dropUnsentCommands();
        manager->sendMessage(c.text, c.channel);
        const auto out = sent();
        if (c.sent.empty())
            EXPECT_TRUE(out.empty()) << c.text;
        else
            EXPECT_EQ(out, std::vector<std::string>{c.sent}) << c.text;
    }
    // The messages refused above are dropped silently, without a popup.
    EXPECT_TRUE(errors.empty());

    // Whispers off: the command is ordinary text; without a channel, the popup.
    props->enableChatWhisper = false;
    dropUnsentCommands();
    manager->sendMessage("/w Bob hi", "/world_3");
    manager->sendMessage("/w Bob hi", std::nullopt);
    // One command for two calls: the text with a channel is sent word for word, and the one
    // without goes to the error presenter instead.
    EXPECT_EQ(sent(), std::vector<std::string>{R"(channels ["/world_3","/w Bob hi"])"});
    EXPECT_EQ(errors, std::vector<std::string>{"NO_CHAT_CHANNEL_SPECIFIED"});

    // Without a guild the placeholder goes.
    localPlayer->guild.clear();
    dropUnsentCommands();
    manager->sendMessage("hi @myguild!", "/world_3");
    // Just the placeholder is removed; the space before it and the "!" after it stay.
    EXPECT_EQ(sent(), std::vector<std::string>{R"(channels ["/world_3","hi !"])"});
    EXPECT_EQ(manager->getFullChatHistory()->count(), 0u);  // nothing is added locally
}

TEST_F(Chat, HistoryRepliesRebuildAndSubscriptionsKeepOnlyTheirChannels) {
    manager->getChatHistory();
    manager->getInboxMessages();
    props->chatHistoryLength = 20;
    manager->getChatHistory();
    // With fresh properties 50 lines are asked for. The length is read at each call, so the later
    // change to 20 takes effect at once. The inbox request has no length.
    EXPECT_EQ(sent(), (std::vector<std::string>{"channels_history [50]", "whispers_history []", "channels_history [20]"}));

    int ignoreEvents = 0, historyEvents = 0;
    // Both listeners are registered with this token. They hold the two counters by reference, so
    // they must not be called once the test has returned.
    auto token = std::make_shared<int>(0);
    QVBroadcaster::sharedInstance().addEventListener([&](const std::shared_ptr<QVEvent>&) { ++ignoreEvents; }, token, kQVMsgChatIgnoreChanged);
    QVBroadcaster::sharedInstance().addEventListener([&](const std::shared_ptr<QVEvent>&) { ++historyEvents; }, token,
                                                     QVMsgChatHistoryReceivedEvent::kType);
    // The ignore list has to arrive before the history reply, because ignored senders are filtered
    // out while the reply is taken in.
    QVChatManager::notifyDataDownloaded(xkDecodeJsonValue(R"({"chat_ignore_list": [
        {"_explicitType": "QVChatIgnoreModel", "source_player_id": "1001", "target_player_id": "2002", "target_player_name": "Bo"}]})"),
                                        0);
    EXPECT_EQ(ignoreEvents, 1);
    ASSERT_EQ(manager->ignoreList().size(), 1u);

    // This line is there to be lost: a history reply replaces the histories held so far and does
    // not add to them.
    manager->addChatModel(line(R"({"channel": "/world_1", "created_at": 1})"), false);
    manager->serviceDidFinishGetChatHistory(xkDecodeJsonValue(R"({"chat_history": {
        "/world_3": [{"channel": "/world_3", "created_at": 30, "body": "w", "sender": {"id": "2003", "name": "Cy"}},
                     {"channel": "/world_3", "created_at": 31, "body": "ignored", "sender": {"id": "2002", "name": "Bo"}}],
        "/guild_501": [{"channel": "/guild_501", "created_at": 20, "body": "g", "sender": {"id": "2003", "name": "Cy"}}],
        "/world_9": [{"channel": "/world_9", "created_at": 25, "body": "x"}]}})"));
    EXPECT_EQ(historyEvents, 1);
    EXPECT_FALSE(manager->chatHistoryForChannel("/world_1"));
    // Bo, player 2002, is on the ignore list, so Cy's line is the one that remains of the two.
    EXPECT_EQ(manager->chatHistoryForChannel("/world_3")->count(), 1u);
    const auto full = manager->getFullChatHistory();
    // One line from each of the three channels, merged by time: 20 from the guild, 25 from world 9
    // and 30 from world 3.
    ASSERT_EQ(full->count(), 3u);
    EXPECT_EQ(full->chatModelAtIndex(0)->message, "g");

    // A reply without a dictionary is ignored.
    manager->serviceDidFinishGetChatHistory(xkDecodeJsonValue(R"({"chat_history": []})"));
    // The reply above holds a list where a dictionary belongs, so no second event may go out.
    EXPECT_EQ(historyEvents, 1);

    auto info = XKUplinkInfo::initWithDictionary(xkDecodeJsonValue(R"({"channels": {"world": "/world_3", "guild": "/guild_501"}})"));
    QVMsgUplinkInfoChangedEvent event(info);
    dropUnsentCommands();
    props->enableChatHistory = true;
    manager->onUplinkInfoChanged(event);
    // The new channel list names world 3 and the guild. World 9 is no longer subscribed and loses
    // its history, while the other two keep theirs.
    EXPECT_FALSE(manager->chatHistoryForChannel("/world_9"));
    EXPECT_TRUE(manager->chatHistoryForChannel("/world_3"));
    EXPECT_TRUE(manager->chatHistoryForChannel("/guild_501"));
    // The change asks for the history once, not once per channel, with the length of 20 set
    // earlier.
    EXPECT_EQ(sent(), std::vector<std::string>{"channels_history [20]"});
}

// --- links ---------------------------------------------------------------------------------------

TEST_F(Chat, LinksSplitByPriorityAndIgnoreCase) {
    struct Case {
        std::string text, runs;
    };
    // Positions are split off before guild links. In "@guild:501:\"At 3,4\"" the pair becomes the
    // link, and the pieces left on both sides no longer form a guild link. A position may have a
    // space after its comma but not before it. A crate id that is not known still gives a link,
    // with empty text.
    const std::vector<Case> cases = {
        {"at 1, -2 now", "at |[1, -2]| now|"},
        {"1,2", "[1,2]|"},
        {"1 ,2", "1 ,2|"},
        {"no links", "no links|"},
        {"@guild:501:\"Wolves\" rule", "[Wolves]| rule|"},
        {"@guild:501:\"At 3,4\"", "@guild:501:\"At |[3,4]|\"|"},
        {"@OPENCRATE:103", "[Commander crate]|"},
        {"@opencrate:999999999999", "[]|"},
        {"go @open_url:\"Site\":\"http://x.y/a b\"!", "go |[Site]|!|"},
        {"@allied_speedup:a:b:\"Help me\"", "[Help me]|"},
    };
    for (const auto& c : cases) EXPECT_EQ(runs(c.text), c.runs) << c.text;
    EXPECT_EQ(QVHyperlinkAction::staticClassInfo().name(), "QVHyperlinkAction");
    // With an empty second argument not even a plain run comes back, unlike the "no links" case
    // above, where the text returns as one run.
    EXPECT_TRUE(QVTextRun::createTextRunsFromString("x", {}, nullptr).empty());
    // Plain text shows a link by its label, without the markup around it.
    EXPECT_EQ(line(R"({"channel": "/world_3", "body": "hi @guild:501:\"Wolves\""})")->plainText(), "hi Wolves");
}

// What players may not write: the start of any server link, whole or not, in any case.
TEST_F(Chat, ServerLinkMarkupIsFoundInAnyCaseAnywhere) {
    // An "@" followed by one of the link names is enough. The rest of the link need not be there,
    // and letters may stand directly before or after it.
    for (const char* text : {"@guild", "x@GUILDy", "@OpenCrate:1", "hi @allied_speedup", "@open_URL:\"a\""})
        EXPECT_TRUE(qvlinks::containsServerLinkMarkup(text)) << text;
    // Near misses must stay allowed: a space after the "@", a name cut short, or a space for the
    // underscore. "@myguild" has to pass because players type it themselves.
    for (const char* text : {"", "@ guild", "@guil", "@open url", "guild opencrate", "@myguild is @guil d"})
        EXPECT_FALSE(qvlinks::containsServerLinkMarkup(text)) << text;
}

TEST_F(Chat, ASubtitleStylesItsPlaceholdersWithTheirReplacements) {
    const auto style = XKConfiguration::create("Subtitle Regex Text", R"({"fontColor": 16711680})");
    // The keys include their braces, since the match that is looked up covers them as well.
    const std::map<std::string, std::string> table = {{"{price}", "$4.99"}, {"{!}", "!"}};
    auto styled = [&](const std::optional<std::string>& text) {
        std::string out;
        for (const auto& r : QVTextRun::createTextRunsFromStringWithFormat(text, qvlinks::bracedMatches, table, style))
            out += (r->fontColor() ? "[" + r->text() + "]" : r->text()) + "|";
        return out;
    };
    struct Case {
        std::optional<std::string> text;
        std::string runs;
    };
    // A placeholder missing from the table keeps its own text but is styled all the same. A match
    // starts at the first open brace, so "{{x}" is a single one, and it may not cross a line
    // break. Empty text gives one empty run, absent text none.
    const std::vector<Case> cases = {
        {"only {price} today{!}", "only |[$4.99]| today|[!]|"},
        {"{missing} stays", "[{missing}]| stays|"},
        {"{{x}", "[{{x}]|"},
        {"{open\n} and {!}", "{open\n} and |[!]|"},
        {"no placeholders", "no placeholders|"},
        {"", "|"},
        {std::nullopt, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(styled(c.text), c.runs) << c.text.value_or("(none)");
    // A long run of unclosed braces is one pass, not one per brace.
    EXPECT_TRUE(qvlinks::bracedMatches(std::string(1u << 20, '{')).empty());
}

TEST_F(Chat, GuildTokensRoundTripAndDamagedOnesReadAsUnknown) {
    // The name contains colons, the same mark that parts the id from the name, so reading must
    // split at the first one. Its length shows up any line breaks that the encoding would put into
    // long output.
    const std::string longName = "Wolves: of the North: " + std::string(300, 'n');
    for (const std::string& name : {std::string("Wolves"), longName, std::string("Ünïcode:x")}) {
        auto token = qvlinks::guildToken("501", name);
        ASSERT_TRUE(token);
        EXPECT_EQ(token->find('\n'), std::string::npos);
        // A "+" is often turned into a space when percent-escaped text is decoded, which would
        // damage the token.
        EXPECT_EQ(token->find('+'), std::string::npos);
        auto back = qvlinks::readGuildToken(*token);
        ASSERT_TRUE(back) << name;
        EXPECT_EQ(back->guildId, "501");
        EXPECT_EQ(back->guildName, name);
    }
    // The key is 32 bytes long: the 26 characters of the text, then zeros. It has to equal the key
    // the link code uses, or nothing sealed below could be read.
    const platform::crypto::Bytes key = [] {
        platform::crypto::Bytes k(32, 0);
        const std::string text = "tidy_velvet_harbour_plinth";
        std::copy(text.begin(), text.end(), k.begin());
        return k;
    }();
    // Encrypts a text of the test's choosing, so the reader can be given tokens that decrypt
    // properly but hold the wrong contents.
    auto sealed = [&](const std::string& plain) {
        return platform::base64Encoding(*platform::crypto::aesCbcEncrypt(key, platform::crypto::Bytes(16, 0), plain));
    };
    // This shows that the key and form used by the test are right. Without it, the sealed entries
    // below could be refused merely because they fail to decrypt.
    EXPECT_TRUE(qvlinks::readGuildToken(sealed("501:W")));
    // The entries fail at different stages: broken percent escapes, text that is not Base64, three
    // bytes where the cipher needs blocks of 16, a full block that holds no valid text, a text
    // without a colon, a name that is not UTF-8, and an empty token.
    for (const std::string& bad : {std::string("%zz"), std::string("%4"), std::string("!!!!"), std::string("AAAA"),
                                   platform::base64Encoding(platform::crypto::Bytes(16, 7)), sealed("501Wolves"),
                                   sealed(std::string("501:\xff\xfe")), std::string()})
        EXPECT_FALSE(qvlinks::readGuildToken(bad)) << bad;

    // The form is chosen once per process: encrypted from here on.
    props->encryptChatHyperlinks = true;
    // Changing the property is not enough once a form has been chosen; the reset lets the next use
    // choose again.
    qvlinks::resetGuildLinkFormForTesting();
    const std::string link = qvlinks::guildLink("501", "Wolves");
    // rfind with position 0 matches at the start or nowhere. In the encrypted form the quote
    // follows "@guild:" directly, with no id in sight.
    EXPECT_EQ(link.rfind("@guild:\"", 0), 0u);
    EXPECT_EQ(runs(link), "[Wolves]|");
    // A token that cannot be read still becomes a link, shown as "?", so its raw text does not
    // appear in the chat.
    EXPECT_EQ(runs("@guild:\"AAAA\""), "[?]|");
    // The property changes without a reset, so the encrypted form stays in use: the link is still
    // read, and the plain form remains ordinary text.
    props->encryptChatHyperlinks = false;
    EXPECT_EQ(runs(link), "[Wolves]|");
    EXPECT_EQ(runs("@guild:501:\"Wolves\""), "@guild:501:\"Wolves\"|");
}

TEST_F(Chat, AHostileMegabyteSplitsInOnePass) {
    // Each piece begins links that it does not finish, so a search that scanned to the end from
    // each start would take quadratic time.
    std::string body;
    while (body.size() < (1u << 20)) body += "12,\"3@guild:9:\"@allied_speedup:";
    const auto pieces = QVTextRun::createTextRunsFromString(body, nullptr);
    ASSERT_FALSE(pieces.empty());
    // "12,\"3" is no position because a quote stands between the comma and the 3. The first link
    // is the guild one after it, whose open quote is closed by the quote in the next piece.
    EXPECT_EQ(pieces.front()->text(), "12,\"3");
    // A megabyte of digits could begin a position at any digit, but without a comma there is none.
    EXPECT_EQ(qvlinks::positionMatches(std::string(1u << 20, '7')).size(), 0u);
    std::string speedups;
    while (speedups.size() < (1u << 20)) speedups += "@allied_speedup:x:";
    // A label must not be empty, so the long chain of beginnings comes to nothing. With "ok" in
    // the quotes it gives one match and not one for each beginning.
    EXPECT_TRUE(qvlinks::alliedSpeedupMatches(speedups + "\"\"").empty());
    EXPECT_EQ(qvlinks::alliedSpeedupMatches(speedups + "\"ok\"").size(), 1u);
    std::string pairs;
    while (pairs.size() < (1u << 20)) pairs += "1,";
    // A match uses up "1,1", and the comma after it cannot start another, so there is one match
    // for every four characters.
    EXPECT_EQ(qvlinks::positionMatches(pairs).size(), pairs.size() / 4);
}

TEST_F(Chat, PositionLinksMoveTheMapAndSaturate) {
    std::vector<QVHexPair> moved;
    // The recorder takes the place of the map and holds the local list by reference, so it is
    // removed again before the list goes away.
    QVWorldPositionLinkAction::goToWorldHex() = [&](QVHexPair hex) { moved.push_back(hex); };
    QVWorldPositionLinkAction("10, 4").execute();
    QVWorldPositionLinkAction("-3,-5").execute();
    QVWorldPositionLinkAction("99999999999,99999999999").execute();
    QVWorldPositionLinkAction::goToWorldHex() = nullptr;
    ASSERT_EQ(moved.size(), 3u);
    // The first coordinate is reduced by half the second: 10 - 4 / 2 = 8.
    EXPECT_EQ(moved[0], (QVHexPair{8, 4}));
    // Halving rounds toward zero: -5 / 2 is -2, and -3 + 2 = -1. Rounding down would give 0
    // instead.
    EXPECT_EQ(moved[1], (QVHexPair{-1, -5}));
    // Both numbers are held at INT32_MAX before the subtraction, so the result stays within range.
    EXPECT_EQ(moved[2], (QVHexPair{INT32_MAX - INT32_MAX / 2, INT32_MAX}));
    EXPECT_EQ(qvlinks::saturatedInt("99999999999999999999"), INT32_MAX);
    EXPECT_EQ(qvlinks::saturatedInt("103"), 103);
}

TEST_F(Chat, TheGuildDetailsTakeOnlyTheServersSummaryOfTheirOwnGuild) {
    // This summary has little more than an id and a name, which is enough to open the menu until
    // the server's own summary arrives.
    auto link = QVGuildSummary::create();
    link->guildId = "502";
    link->guildName = "Ravens";
    auto menu = QVJoinGuildDetailsMenu::initWithGuildSummary(link, false);
    auto other = QVGuildSummary::create();
    other->guildId = "503";
    // A reply for guild 503 must not replace guild 502 in the open menu, so the ids are compared
    // first.
    menu->serviceDidFinishLoadGuildByGuildIdWithGuildSummary(other);
    EXPECT_EQ(menu->summary(), link);
    auto fresh = QVGuildSummary::create();
    fresh->guildId = "502";
    fresh->leaderName = "Rook";
    menu->serviceDidFinishLoadGuildByGuildIdWithGuildSummary(fresh);
    // The server's object replaces the first one whole; the two are not merged field by field.
    EXPECT_EQ(menu->summary(), fresh);
    auto clone = menu->debugCloneDialog();
    // The clone is made from the summary the menu holds now and not from the one it was opened
    // with.
    EXPECT_EQ(clone->summary(), fresh);
    EXPECT_FALSE(clone->isWD());
}

}  // namespace
