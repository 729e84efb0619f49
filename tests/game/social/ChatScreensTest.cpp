// The chat screens' rules that hold without a window: the remembered tab, the input limit, the
// abuse report's lines and which pushed lines a chat view takes in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/session/QVChatModel.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVProfileMessagesTab.h"
#include "platform/Value.h"
#include "scenegraph/QVBroadcaster.h"

namespace {

using platform::Value;

// Stands in for a line pushed by the server, from sender 2002. Leaving the channel empty and
// naming a receiver makes it a whisper.
std::shared_ptr<QVChatModel> line(double time, std::optional<std::string> channel, std::string receiver = {}) {
    auto m = QVChatModel::create();
    m->unixTimestamp = time;
    m->channel = std::move(channel);
    m->receiverName = std::move(receiver);
    m->senderId = "2002";
    m->senderName = "Bo";
    m->message = "line at " + std::to_string(static_cast<int>(time));
    return m;
}

TEST(ChatScreens, TheRememberedTabFollowsSelectionsAndCreations) {
    // The remembered tab is shared by all menus and outlives them, so the test starts from a known
    // value and puts 0 back at the end.
    qvchat::setRememberedTab(0);
    auto first = QVChatMenu::initWithChatViewType(-1, std::nullopt);
    EXPECT_EQ(qvchat::rememberedTab(), 0) << "-1 leaves the world tab";
    first->selectTab(-1);
    EXPECT_EQ(first->selectedTabIndex, -1) << "-1 selects nothing";
    first->selectTab(1);
    EXPECT_EQ(qvchat::rememberedTab(), 1);
    // Creating a menu with -1 must not overwrite the memory: it still holds the 1 that the first
    // menu selected.
    auto second = QVChatMenu::initWithChatViewType(-1, std::string("hi"));
    EXPECT_EQ(qvchat::rememberedTab(), 1) << "the last selected tab of any menu";
    auto whisper = QVChatMenu::initWithChatViewType(2, std::string("/w Bo "));
    EXPECT_EQ(qvchat::rememberedTab(), 2) << "a creation with a tab remembers it";
    qvchat::setRememberedTab(0);
}

TEST(ChatScreens, AChangeIsRefusedWholeWhenItPassesTheLimit) {
    // The length checked is current - range + the replacement's UTF-16 units, and it may equal the
    // limit. Pasting two over one at 32 gives 32 - 1 + 2 = 33 and is refused. A deletion gets no
    // exception: 40 - 5 = 35 is still too long, while 40 - 8 = 32 passes.
    struct Case {
        const char* what;
        std::size_t current, range;
        std::string replacement;
        bool fits;
    } cases[] = {
        {"the 32nd character", 31, 0, "a", true},
        {"the 33rd character", 32, 0, "a", false},
        {"a paste of two at 31", 31, 0, "ab", false},
        {"a paste over a selection of two", 32, 2, "ab", true},
        {"a paste over a selection of one", 32, 1, "ab", false},
        {"two UTF-16 units of one emoji", 31, 0, "\xF0\x9F\x98\x80", false},
        {"a three-byte character counts one", 31, 0, "\xE2\x82\xAC", true},
        {"a deletion", 40, 5, "", false},
        {"a deletion to the limit", 40, 8, "", true},
    };
    for (const auto& c : cases) EXPECT_EQ(qvchat::changeFits(c.current, c.range, c.replacement, 32), c.fits) << c.what;
}

TEST(ChatScreens, TheReportKeepsEveryValueOnItsOwnLine) {
    auto m = line(1700000000, std::string("/world_3"));
    // Newline, carriage return, vertical tab, U+2028 and U+0085 can all start a new line in some
    // reader, so each becomes one space, which is why two stand before "end". The literal is split
    // after \x0b because the "e" of "end" would otherwise be read as another hex digit.
    m->message = "hello\nPlayer ID: 1\r\x0b" "end\xE2\x80\xA8more\xC2\x85last";
    m->senderName = "Bo\nStatus: 208";
    m->msgId = Value(77);
    const std::string report = qvchat::reportEmailString(*m, "/world_3");
    EXPECT_NE(report.find("Body: hello Player ID: 1  end more last\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Channel: /world_3\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Abuser ID: 2002\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Abuser Name: Bo Status: 208\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Msg ID: 77\n"), std::string::npos) << report;
    // The sender's name carries a line break followed by a status field. If the break survived,
    // the report would show a status line that the player wrote.
    EXPECT_EQ(report.find("\nStatus: 208"), std::string::npos) << "no forged line";
    // The six lines follow the first support line, in order.
    const auto body = report.find("Body: "), channel = report.find("Channel: "), id = report.find("Abuser ID: "),
               name = report.find("Abuser Name: "), time = report.find("Msg Created Time: "), msg = report.find("Msg ID: ");
    EXPECT_LT(report.find("Timestamp: "), body);
    EXPECT_TRUE(body < channel && channel < id && id < name && name < time && time < msg) << report;
    // The search starts at the message id because the body itself contains "Player ID: 1", which a
    // search from the beginning would find first.
    EXPECT_LT(msg, report.find("Player ID: ", msg)) << "the player's own id after the inserted lines";
    // A value is text, never a format.
    m->message = "%@ %d %1$s";
    EXPECT_NE(qvchat::reportEmailString(*m, "whisper").find("Body: %@ %d %1$s\n"), std::string::npos);
}

TEST(ChatScreens, AViewTakesWhispersAndItsChannelsLinesInTimeOrder) {
    auto view = QVChatView::initWithChannel(std::string("/guild_501"), qvchat::kGuild, std::nullopt, nullptr);
    // The lines reach the view through the shared broadcaster and not by a call on the view, so it
    // has to be listening by the time it is created.
    auto& b = QVBroadcaster::sharedInstance();
    b.dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(line(300, std::string("/guild_501"))));
    // This whisper arrives second but is the older line, so the view must insert by time and not
    // append.
    b.dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(line(200, std::nullopt, "Commander")));
    b.dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(line(250, std::string("/world_3"))));
    // The view's own channel is a prefix of this one, so channels have to be compared whole.
    b.dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(line(400, std::string("/guild_5010"))));
    const auto& h = *view->chatHistory();
    ASSERT_EQ(h.count(), 2u) << "a world line and another guild's do not join";
    EXPECT_EQ(h.chatModelAtIndex(0)->unixTimestamp, 200) << "the whisper before the later guild line";
    EXPECT_EQ(h.chatModelAtIndex(1)->unixTimestamp, 300);
}

TEST(ChatScreens, APartnersLineAndWhatTheMessagesTabSendsTakeTextsAsValues) {
    // A count above zero decides the text and the date goes unused; the date shows only when
    // nothing is new. One message takes the singular.
    EXPECT_EQ(qvmessages::playerCellText(3, "Mar 1"), "3 new messages!");
    EXPECT_EQ(qvmessages::playerCellText(1, "Mar 1"), "1 new message!");
    EXPECT_EQ(qvmessages::playerCellText(0, "Mar 1, 09:05 AM"), "Last message Mar 1, 09:05 AM");
    EXPECT_EQ(qvmessages::playerCellText(0, "%@ %1$s %d"), "Last message %@ %1$s %d") << "a date text is no format";
    struct Case {
        const char* what;
        std::string typed;
        std::optional<std::string> partner;
        bool command;
        std::string sent;
    } cases[] = {
        {"plain text to the partner", "ok", "Bo", false, "/w Bo ok"},
        {"a value, not a format", "%@ %d", "B%@", false, "/w B%@ %@ %d"},
        {"a command goes as typed", "/w Cy hi", "Bo", true, "/w Cy hi"},
        {"no partner: as typed", "hi", std::nullopt, false, "hi"},
    };
    // Plain text is sent as "/w ", the partner, a space and the text, so "ok" to Bo becomes "/w Bo
    // ok". A command is left alone even with a partner selected, so "/w Cy hi" still goes to Cy.
    for (const auto& c : cases) EXPECT_EQ(qvmessages::outgoingText(c.typed, c.partner, c.command), c.sent) << c.what;
}

TEST(ChatScreens, ANewGuildsTagComesFromItsNameAndTheNameKeepsToItsLimit) {
    struct Case {
        std::string name, tag;
    } cases[] = {
        {"ab", "ABX"}, {"z", "ZXX"}, {"warlords", "WAR"}, {"", "XXX"}, {"  abc", "  A"}, {" ", " XX"},
        {"\xC3\xA9t\xC3\xA9s", "\xC3\x89T\xC3\x89"},
        {"a\xF0\x9F\x98\x80", "A\xF0\x9F\x98\x80"},  // two UTF-16 units, never cut
        {"ab\xF0\x9F\x98\x80", "ABX"},
    };
    // The tag is the name's first three UTF-16 units in upper case, filled up with X; leading
    // spaces count as units. A character that would pass the third unit is left out whole: in the
    // last case A and B take two, the emoji needs two more, and an X fills the gap.
    for (const auto& c : cases) EXPECT_EQ(qvguild::guildTagForName(c.name), c.tag) << "'" << c.name << "'";
    EXPECT_TRUE(qvchat::changeFits(31, 0, "a", qvguild::kMaxGuildNameLength));
    EXPECT_FALSE(qvchat::changeFits(32, 0, "a", qvguild::kMaxGuildNameLength)) << "the 33rd character";
    // 30 - 1 + 4 = 33, one past the limit of 32 that the two checks above establish.
    EXPECT_FALSE(qvchat::changeFits(30, 1, "abcd", qvguild::kMaxGuildNameLength)) << "a paste over a selection, counted whole";
}

}  // namespace
