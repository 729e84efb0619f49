// The guild screens without a server: the tab set from the rank, who may change whose rank and
// which ranks, the member list's search and order, the details' date and buttons, what the rank
// menu, the wall, the join requests and the donations send, the wall's input limit and refused
// links, the bank's decode and grid, and values shown as typed.
#include <algorithm>

#include "game/data/QVRewardStaticObjects.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/model/QVGuild.h"
#include "game/records/QVItem.h"
#include "game/hud/QVBaseHUD.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVGuildBank.h"
#include "game/social/QVGuildMenu.h"
#include "game/social/QVGuildWall.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTextField.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKButtonBar.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKLabel.h"
#include "platform/StringUtils.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/Locale.h"
#include "services/QVCommand.h"
#include "services/XKLocalizer.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Ann (1001) leads; Bo (2002) is an officer; al and Bob are members; "%@%n" a recruit and
// defense leader. Two join requests; a bank of two resources and three item entries.
const char* kGuild = R"({"_explicitType": "QVGuildDetails",
  "guild_summary": {"_explicitType": "QVGuildSummary", "guild_id": "501", "guild_name": "Wolves", "leader_id": "1001",
                    "member_count": 5, "power": 1234567.8},
  "members": [
    {"_explicitType": "QVGuildMember", "player_id": "4004", "player_name": "al", "definition_rank_id": 4, "number_of_towns": 1, "strength": 10},
    {"_explicitType": "QVGuildMember", "player_id": "5005", "player_name": "%@%n", "definition_rank_id": 5, "is_defense_leader": true},
    {"_explicitType": "QVGuildMember", "player_id": "2002", "player_name": "Bo", "definition_rank_id": 2, "level": 9, "number_of_towns": 2,
     "strength": 98765.4, "days_offline": 3, "donations": [{"type": "resource", "quantity": 1500}, {"type": "item", "quantity": 2}]},
    {"_explicitType": "QVGuildMember", "player_id": "1001", "player_name": "Ann", "definition_rank_id": 1},
    {"_explicitType": "QVGuildMember", "player_id": "3003", "player_name": "Bob", "definition_rank_id": 4}],
  "join_requests": [
    {"_explicitType": "QVGuildJoinRequest", "player_id": "7007", "player_name": "Cy", "number_of_towns": 1, "strength": 900},
    {"_explicitType": "QVGuildJoinRequest", "player_id": "8008", "player_name": "Di", "number_of_towns": 2, "strength": 1800}],
  "resources": {"_explicitType": "QVGuildResources", "resources_amounts": [
    {"resource_type": "resource", "resource_id": 1, "quantity": 1500},
    {"resource_type": "resource", "resource_id": 2, "quantity": 2500}]}})";

// Runs the guild screens with no server behind them. The layouts come from the source tree, the
// guild is decoded from the JSON above and put straight on the local player, and each test plays
// the server by calling a serviceDidFinish method itself. What a screen would have sent is read
// back from the main dispatch's queue through sent(), so the usual rhythm is to empty the queue,
// act, compare the queue, then hand in the answer.
class GuildMenus : public mapmenutest::MapMenuTest {
protected:
    // The base set-up comes first because the layout index and the local player used below belong
    // to it. Joining the guild comes near the end, once the menus, the log sink and the shared
    // properties are in place.
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Guild.json", "ChatScreens.json", "GameDialogs.json", "HUD.json", "WidgetsButtons.json", "WidgetsControls.json",
                                 "WidgetsScroll.json", "WidgetsText.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterGuildMenus();
        XKLog::sharedLog();
        // The sink captures the fixture, so TearDown has to clear it before the fixture is
        // destroyed; otherwise a later log line would be written into a dead object.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // The test keeps its own pointer to the object it publishes, so a flag changed through
        // props later is what the screens read.
        props = QVSharedGameProperties::create();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        joinAs("1001");
        // Leaves the queue empty whatever the joining queued, so a test's first sent() holds its
        // own commands alone.
        dropUnsentCommands();
        // Grouped whole numbers as an English device shows them, whatever the machine's locale.
        previousLanguages = platform::setPreferredLanguagesForTesting(std::vector<std::string>{"en-US"});
    }
    void TearDown() override {
        // Undoes process-wide settings before the base class takes its own part down: the
        // languages, the log sink and the player id, which a test leaves at whichever member it
        // joined as last.
        platform::setPreferredLanguagesForTesting(previousLanguages);
        platform::setLogSink(nullptr);
        setLocalPlayerId("1001");
        MapMenuTest::TearDown();
    }
    // The local player is that member of the guild above.
    void joinAs(const std::string& id, const std::string& json = kGuild) {
        // The id is set before the guild, so anything reacting to the new guild already sees the
        // new player. Each call decodes the JSON afresh, so a second call also serves as a guild
        // reload, and a member looked up earlier belongs to the previous guild object.
        setLocalPlayerId(id);
        localPlayer->updateGuild(record<QVGuildDetails>(json), qvservicetype::kOrdinary);
    }
    // Lists the queued commands in order as the method name, a space and the parameters in JSON,
    // for example remove_member ["3003"]. Reading takes nothing off the queue, so entries pile up
    // until dropUnsentCommands; tests that don't empty it in between look at back() alone.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    // Looks in the guild the local player has now, so call it after joinAs. The player must be in
    // a guild, since the pointer is used unchecked.
    static std::shared_ptr<QVGuildMember> member(const std::string& id) { return QVPlayerCommon::localPlayerCommon()->guild()->getMemberById(id); }
    // Keeps the order of the list, so comparing the result checks the sorting as well as the
    // membership.
    static std::vector<std::string> names(const std::vector<std::shared_ptr<QVGuildMember>>& members) {
        std::vector<std::string> out;
        for (const auto& m : members) out.push_back(m->playerName);
        return out;
    }
    // Searches every line gathered since SetUp. The list is not emptied between steps, so a match
    // can stem from an earlier step of the same test.
    bool logged(const std::string& text) const {
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::shared_ptr<QVSharedGameProperties> props;
    std::vector<std::string> logLines;
    // What the language setter returned in SetUp, handed back to it in TearDown.
    std::optional<std::vector<std::string>> previousLanguages;
};

// Goes through loading once as the leader and once as a plain member, who lacks the requests tab.
// The reply is handed in as null, so the tabs must come from the guild already on the local
// player.
TEST_F(GuildMenus, TheTabSetFollowsTheRankOnceTheGuildHasLoaded) {
    struct Case {
        const char* who;
        std::vector<std::string> tabs;
    } cases[] = {
        {"1001", {"QVGuildGeneralTab", "QVGuildMembersTab", "QVGuildRequestsTab", "QVGuildMessagesTab"}},
        {"4004", {"QVGuildGeneralTab", "QVGuildMembersTab", "QVGuildMessagesTab"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.who);
        joinAs(c.who);
        // Emptied before the menu is made because creating it, not showing it, is what sends the
        // load command.
        dropUnsentCommands();
        auto menu = QVGuildMenu::create();
        EXPECT_EQ(sent(), std::vector<std::string>{"load_player_guild []"});
        menu->show();
        EXPECT_TRUE(menu->isLoading());
        EXPECT_TRUE(menu->tabDialogs.empty()) << "no tab before the reply";
        menu->serviceDidFinishLoadPlayerGuild(nullptr);
        EXPECT_EQ(menu->tabDialogs, c.tabs);
        ASSERT_TRUE(menu->buttonBar);
        EXPECT_EQ(menu->buttonBar->buttons().size(), c.tabs.size());
        EXPECT_TRUE(menu->blockingView->isHidden());
        EXPECT_TRUE(std::dynamic_pointer_cast<QVGuildGeneralTab>(menu->selectedTab));
        // Every selection builds a fresh tab; the wall asks for its posts each time.
        dropUnsentCommands();
        // The wall is the last tab in both sets: index 3 of the leader's four tabs, index 2 of the
        // member's three.
        const auto wall = static_cast<std::int32_t>(c.tabs.size() - 1);
        menu->selectTab(wall);
        // Holding the first tab keeps it alive, so the second cannot be given the same address and
        // the comparison below really tells two objects apart.
        auto first = menu->selectedTab;
        menu->selectTab(wall);
        EXPECT_NE(first, menu->selectedTab);
        EXPECT_EQ(sent(), (std::vector<std::string>{"get_guild_wall_posts []", "get_guild_wall_posts []"}));
        // A rank change while open does not change the set.
        joinAs(c.who == std::string("1001") ? "4004" : "1001");
        // The second reply arrives with the other rank in force: the leader has become a plain
        // member, or the reverse. The menu must still hold the set it worked out at its first
        // reply.
        menu->serviceDidFinishLoadPlayerGuild(nullptr);
        EXPECT_EQ(menu->tabDialogs, c.tabs);
        menu->hideWithAnimation(false);
    }
    // A failed load shows its popup and closes the menu.
    auto failing = QVGuildMenu::create();
    failing->show();
    failing->serviceDidFinishLoadPlayerGuildWithError("SERVER_ERROR");
    EXPECT_FALSE(failing->isOpen());
}

// A link action that counts its runs.
struct CountedLink : QVHyperlinkAction {
    // Borrowed from the test, which has to set it before the link runs, since execute writes
    // through it unchecked.
    int* runs = nullptr;
    void execute() override { ++*runs; }
};

// Three ways out of a guild screen: the recruit button, the message button of a member's details,
// and a tapped link. In each the screen closes itself first or along the way, and the test checks
// what it handed on.
TEST_F(GuildMenus, RecruitingWhisperingAndWallLinksCloseTheMenuAndHandOn) {
    // The fixture registers the guild menus only, and two of these paths open the chat.
    qvRegisterChatScreens();
    auto hud = QVBaseHUD::create();
    // Finds the chat among the open dialogs. It gives null when there is none and the last one
    // found when there are several, so each chat is closed before the next step.
    const auto openChat = [] {
        std::shared_ptr<QVChatMenu> chat;
        for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
            if (auto c = std::dynamic_pointer_cast<QVChatMenu>(d)) chat = c;
        return chat;
    };
    auto menu = QVGuildMenu::create();
    menu->show();
    menu->serviceDidFinishLoadPlayerGuild(nullptr);
    menu->didTapRecruitMembersButton();
    EXPECT_FALSE(menu->isOpen());
    auto chat = openChat();
    ASSERT_TRUE(chat);
    EXPECT_EQ(qvchat::rememberedTab(), qvchat::kWorld);
    EXPECT_EQ(chat->initialMessage, std::optional<std::string>("Join @myguild"));
    chat->hideWithAnimation(false);

    // This member's name consists of format specifiers. If it were used as a format string
    // anywhere on its way into the chat, the text would not come out as typed.
    auto details = QVGuildMemberDetailsMenu::initWithMember(member("5005"));
    details->show();
    details->didTapMessageButton();
    EXPECT_FALSE(details->isOpen());
    chat = openChat();
    ASSERT_TRUE(chat);
    EXPECT_EQ(qvchat::rememberedTab(), qvchat::kPrivate);
    EXPECT_EQ(chat->initialMessage, std::optional<std::string>("/w %@%n ")) << "the name as typed, no format";
    chat->hideWithAnimation(false);
    // The remembered tab outlives the chat menu, as the checks above rely on, so it is put back
    // for whatever runs next.
    qvchat::setRememberedTab(0);

    int runs = 0;
    auto link = std::make_shared<CountedLink>();
    link->runs = &runs;
    auto run = XKTextRun::create("Wolves");
    run->linkInfo = Value(std::static_pointer_cast<platform::Object>(link));
    auto linked = QVGuildMenu::create();
    linked->show();
    // No reply has been handed to this menu, so a link must work while it is still loading.
    linked->formatRunWasTapped(*run);
    EXPECT_FALSE(linked->isOpen());
    EXPECT_EQ(runs, 1);
}

// Checks the two rank rules as plain functions first, then as the rank menu applies them to its
// checkboxes and to the command it sends.
TEST_F(GuildMenus, WhoMayChangeWhoseRankAndToWhich) {
    const auto rank = [](std::int32_t id) { return XKStaticObject::lookupObjectById<QVGuildRankStaticObject>(id); };
    const auto officer = rank(2), plain = rank(4);
    // Stops the test here if the rank data is missing, as the officer's rank is dereferenced
    // below.
    ASSERT_TRUE(officer && plain && officer->isAllowedToChangeRanks());
    // One viewer looking at one member: own marks the viewer's own row, leader says the viewer
    // leads the guild, mine is the viewer's rank and theirs the member's. A smaller number is a
    // higher rank.
    struct Case {
        const char* what;
        bool own, leader;
        std::shared_ptr<QVGuildRankStaticObject> mine;
        std::int32_t theirs;
        bool shown;
    } cases[] = {
        {"the leader on anyone else", false, true, rank(1), 1, true},
        {"never on one's own row", true, true, rank(1), 4, false},
        {"an officer on a veteran", false, false, officer, 3, true},
        {"an officer on another officer", false, false, officer, 2, false},
        {"a member without the right", false, false, plain, 5, false},
    };
    // The leader flag outweighs the comparison of ranks: the first row passes although both sides
    // have rank 1. An officer of rank 2 needs a member strictly below, so 3 shows the button and 2
    // does not. One's own row hides it even for the leader.
    for (const auto& c : cases) EXPECT_EQ(qvguild::showsChangeRank(c.own, c.leader, c.mine.get(), c.theirs), c.shown) << c.what;
    for (std::int32_t order = 1; order <= 5; ++order) {
        EXPECT_TRUE(qvguild::rankChoosable(true, rank(1).get(), order)) << "the leader: every rank, " << order;
        EXPECT_EQ(qvguild::rankChoosable(false, officer.get(), order), order >= 3) << "an officer: orders 3 and above, " << order;
    }

    // The officer's rank menu for a member: boxes 3 to 5 enabled, the member's rank selected.
    joinAs("2002");
    auto menu = QVGuildMemberRankMenu::initWithMember(member("3003"));
    menu->show();
    ASSERT_EQ(menu->ranks().size(), 5u);
    const std::shared_ptr<QVCheckbox> boxes[] = {menu->rankCheckbox1, menu->rankCheckbox2, menu->rankCheckbox3, menu->rankCheckbox4,
                                                 menu->rankCheckbox5};
    std::vector<bool> enabled;
    for (const auto& b : boxes) enabled.push_back(b->isEnabled());
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, true, true, true}));
    // The index counts from zero, so Bob's rank 4 is box index 3.
    EXPECT_EQ(menu->radioField()->checkboxIndexSelected(), 3);
    EXPECT_EQ(menu->rankName3->title(), "VET");

    // The same rank: closes without a word; another: the rank id as a number, then a reload.
    dropUnsentCommands();
    // Nothing was selected since the menu opened, so the choice still equals the member's present
    // rank.
    menu->didTapSetRankButton();
    EXPECT_TRUE(sent().empty());
    EXPECT_FALSE(menu->isOpen());
    joinAs("1001");
    auto leaders = QVGuildMemberRankMenu::initWithMember(member("2002"));
    leaders->show();
    // Testing the first and last box is enough to tell the leader's menu from the officer's, where
    // boxes 1 and 2 are disabled.
    for (const auto& b : {leaders->rankCheckbox1, leaders->rankCheckbox5}) EXPECT_TRUE(b->isEnabled());
    // Index 2 is the third box, and the command below carries its rank id, 3. The player id goes
    // as a string and the rank as a number.
    leaders->radioField()->selectCheckboxIndex(2);
    leaders->didTapSetRankButton();
    EXPECT_EQ(sent(), std::vector<std::string>{R"(update_member_rank ["2002",3])"});
    EXPECT_TRUE(leaders->isOpen()) << "open until the answer";
    leaders->serviceDidFinishUpdateGuildMemberRankWithError("NOT_ALLOWED");
    EXPECT_TRUE(leaders->isOpen()) << "a refusal keeps it";
    leaders->serviceDidFinishUpdateGuildMemberRank();
    // The rank command is still in the queue, so only the newest entry is compared.
    EXPECT_EQ(sent().back(), "load_player_guild []");
    EXPECT_FALSE(leaders->isOpen());
}

// The search and the order are checked on the tab's list rather than on drawn rows. The tab is not
// put into a menu; asking for its view is enough to use its search field.
TEST_F(GuildMenus, TheMemberListSortsByRankThenNameAndSearchesWholeNames) {
    auto tab = QVGuildMembersTab::create();
    ASSERT_TRUE(tab->view());
    // Rank goes first: 1, 2, 4, 4, 5. Within rank 4 the names compare by character code, where
    // capital B (66) comes before small a (97). A comparison that ignores case would put "al"
    // first.
    EXPECT_EQ(names(tab->members()), (std::vector<std::string>{"Ann", "Bo", "Bob", "al", "%@%n"})) << "\"Bob\" before \"al\"";
    struct Case {
        std::string filter;
        std::vector<std::string> found;
    } cases[] = {{"Bob", {"Bob"}}, {"bob", {}}, {"Bo", {"Bo"}}, {"", {"Ann", "Bo", "Bob", "al", "%@%n"}}};
    // A search has to match the whole name with its case: "Bo" does not find Bob and "bob" finds
    // nobody. An empty search brings everyone back.
    for (const auto& c : cases) {
        tab->searchTextField->setText(c.filter);
        tab->didTapSearchButton();
        EXPECT_EQ(names(tab->members()), c.found) << "'" << c.filter << "'";
    }
    // A guild reload drops the search; the text stays.
    tab->searchTextField->setText("Bob");
    tab->didTapSearchButton();
    // Joining again as the same player stands for a reload. The tab is not told directly; it has
    // to follow the local player's guild by itself.
    joinAs("1001");
    EXPECT_EQ(tab->members().size(), 5u);
    EXPECT_EQ(tab->searchTextField->text(), "Bob");

    // A cell: the capitalized rank, the grouped power, the name as typed; outside a war no
    // defense-leader line even for a defense leader.
    auto cell = QVGuildMemberCell::create();
    cell->setMember(member("2002"));
    EXPECT_EQ(cell->positionLabel->title(), "Ofc");
    EXPECT_EQ(cell->powerLabel->title(), "98,765");
    // The same cell takes a second member, as a table reuses its cells, so setMember must
    // overwrite what the first one left behind.
    cell->setMember(member("5005"));
    EXPECT_EQ(cell->nameLabel->title(), "%@%n");
    EXPECT_TRUE(cell->defenseLeaderLabel->isHidden());
}

TEST_F(GuildMenus, TheDetailsShowTheMemberAndTheButtonsTheRankAllows) {
    // Fixes the zone, so the day shown does not depend on where the test runs.
    XKLocalizer::sharedInstance()->setTimeZoneSecondsFromGMT(0);
    // Set before the menu is made, because the flag picks the layout the details are built from.
    props->enableGuildShowLastOnline = true;
    auto details = QVGuildMemberDetailsMenu::initWithMember(member("2002"));
    details->show();
    // The guild data holds only days_offline, so the date is counted back from the clock: 3 days
    // are 3 * 86400 = 259200 seconds before now.
    const double now = platform::Clock::shared()->wallTime();
    EXPECT_EQ(details->onlineLabel->detailValueText(),
              XKLocalizer::sharedInstance()->stringfromDate(platform::Date::fromUnix(now - 3 * 86400), "MM/dd/yyyy"));
    EXPECT_EQ(details->rankLabel->detailValueText(), "Ofc");
    EXPECT_EQ(details->resourcesDonatedLabel->detailValueText(), "1,500");
    EXPECT_EQ(details->itemsDonatedLabel->detailValueText(), "2");
    EXPECT_FALSE(details->onlineLabel->isHidden());

    // The viewer, the member looked at, and which of the two buttons shows. Dismiss follows the
    // viewer's rank alone, so an officer sees it even on the leader and on himself. Changing a
    // rank also needs a member of lower rank who is not the viewer.
    struct Case {
        const char* me;
        const char* them;
        bool dismiss, changeRank;
    } cases[] = {
        {"1001", "2002", true, true},  {"1001", "1001", true, false}, {"2002", "3003", true, true},
        {"2002", "1001", true, false}, {"2002", "2002", true, false}, {"3003", "4004", false, false},
    };
    for (const auto& c : cases) {
        // Joining replaces the guild, so it has to come before the member is looked up in it.
        joinAs(c.me);
        auto menu = QVGuildMemberDetailsMenu::initWithMember(member(c.them));
        menu->show();
        EXPECT_EQ(!menu->dismissButton->isHidden(), c.dismiss) << c.me << " on " << c.them;
        EXPECT_EQ(!menu->changeRankButton->isHidden(), c.changeRank) << c.me << " on " << c.them;
        menu->hideWithAnimation(false);
    }

    // Dismissal goes at once; its answer reloads the guild and closes.
    joinAs("1001");
    props->enableGuildShowLastOnline = false;
    auto menu = QVGuildMemberDetailsMenu::initWithMember(member("3003"));
    menu->show();
    EXPECT_TRUE(menu->onlineLabel->isHidden()) << "the layout without the last-online line";
    dropUnsentCommands();
    menu->didTapDismissButton();
    EXPECT_EQ(sent(), std::vector<std::string>{R"(remove_member ["3003"])"});
    menu->serviceDidFinishRemovePlayerFromGuild();
    EXPECT_EQ(sent().back(), "load_player_guild []");
    EXPECT_FALSE(menu->isOpen());
    // A whisper to a member keeps the name as typed.
    EXPECT_EQ(QVChatManager::formatWhisperMessageForPlayerName(member("5005")->playerName, std::nullopt), "/w %@%n ");
}

// Covers the wall from typing to deleting: the two limits on a post, the refused links, what is
// sent and when the field is cleared, then the list from the reply and who gets a delete button.
TEST_F(GuildMenus, TheWallLimitsItsInputAndRefusesServerLinks) {
    // Zero-width characters count toward the length without making the text taller.
    std::string full;
    // One zero-width space is three bytes in UTF-8 but a single UTF-16 unit, so 200 of them are
    // 600 bytes and 200 characters. Taking off three bytes leaves 199.
    for (int i = 0; i < 200; ++i) full += "\xE2\x80\x8B";
    const std::string almost = full.substr(3);
    // An edit as a text field reports it: the text so far, how many of its characters are being
    // replaced, and what goes in their place. The new length is the old one minus range plus the
    // replacement: 200 - 5 + 5 = 200 still fits, 199 - 0 + 2 = 201 does not.
    struct Case {
        const char* what;
        std::string current;
        std::size_t range;
        std::string replacement;
        bool fits;
    } cases[] = {
        {"a short line", "hold", 0, "!", true},
        {"the 200th character", almost, 0, "i", true},
        {"the 201st character", full, 0, "i", false},
        {"a paste over a selection keeps the length", full, 5, "iiiii", true},
        {"a paste one past the length", almost, 0, "ii", false},
        {"a taller text under 200", "", 0, std::string(150, 'W'), false},
        {"line breaks make it taller", "a\nb\nc", 0, "\nd", false},
        {"two short lines", "a", 0, "\nb", true},
    };
    for (const auto& c : cases) EXPECT_EQ(qvguild::wallInputFits(c.current, c.range, c.replacement), c.fits) << c.what;
    // Plain words as the wall lays them out: a post wrapping onto its second line fits, a third line does not.
    const XKFont wall("EurostileBold", 22);
    // Counts lines by dividing the height of the laid-out text by that of a single "X" in the same
    // font and box, rounded so small differences in measuring don't matter.
    const auto linesOf = [&](const std::string& text) {
        return std::lround(XKLabel::constrainedSizeForMessage(text, {920, 100}, wall).height /
                           XKLabel::constrainedSizeForMessage("X", {920, 100}, wall).height);
    };
    std::string words;
    while (linesOf(words + "river ") < 2) words += "river ";
    // The loop above stops at the last text that still counts as one line, where one more "river "
    // would start the second.
    EXPECT_TRUE(qvguild::wallInputFits(words, 0, "bank")) << "two lines: " << words.size() << " characters";
    while (linesOf(words + "river ") < 3) words += "river ";
    ASSERT_LT(platform::utf16Length(words + "river "), qvguild::kMaxWallPostLength) << "the height refuses it, not the length";
    EXPECT_FALSE(qvguild::wallInputFits(words, 0, "river ")) << "a third line";
    // These are the link forms the chat would turn into something tappable; a lone @ between
    // words, as in the next check, is ordinary text.
    for (const char* text : {"see @Open_Url:\"x\":\"http://e.com\"", "@ALLIED_SPEEDUP:4:\"go\"", "@guild:501:\"W\"", "@opencrate:103"})
        EXPECT_FALSE(qvguild::wallPostAllowed(text)) << text;
    EXPECT_TRUE(qvguild::wallPostAllowed("meet at 12, 34 @ noon"));

    auto tab = QVGuildMessagesTab::create();
    ASSERT_TRUE(tab->view());
    // The tab asks for its posts without being told to, and stays blocked until the first reply is
    // handed in below.
    EXPECT_EQ(sent(), std::vector<std::string>{"get_guild_wall_posts []"});
    EXPECT_TRUE(tab->isBlocking());
    dropUnsentCommands();
    tab->didTapPostButton();
    EXPECT_TRUE(sent().empty()) << "an empty field sends nothing";
    tab->textField->setText("see @Open_Url:\"x\":\"http://e.com\"");
    tab->didTapPostButton();
    EXPECT_TRUE(sent().empty()) << "a server link is not sent";
    EXPECT_EQ(tab->textField->text(), "see @Open_Url:\"x\":\"http://e.com\"") << "and stays to be mended";
    std::shared_ptr<QVErrorPopup> why;
    for (const auto& d : XKDialogManager::sharedDialogManager()->activeDialogs())
        if (auto p = std::dynamic_pointer_cast<QVErrorPopup>(d)) why = p;
    ASSERT_TRUE(why) << "the player is told why";
    EXPECT_EQ(why->errorString(), "GUILD_WALL_POST_HAS_LINK");
    why->hide();
    tab->textField->setText("%@ hold %n");
    tab->didTapPostButton();
    EXPECT_EQ(sent(), std::vector<std::string>{R"(add_guild_wall_post ["%@ hold %n"])"});
    // The field is emptied on sending, before any answer has come. A refused post, as above, keeps
    // its text.
    EXPECT_EQ(tab->textField->text(), "");

    // Each reply replaces the list; the delete button on one's own posts (or with update_wall).
    const auto posts = decode(R"([
      {"_explicitType": "QVGuildWallMessage", "message_id": 7, "poster_id": "4004", "poster_username": "al", "message": "%@ hi", "time_created": 0},
      {"_explicitType": "QVGuildWallMessage", "message_id": 8, "poster_id": "3003", "poster_username": "Bob", "message": "yo", "time_created": 0},
      "not a post"])");
    // The third entry is a plain string instead of a post. It is dropped and logged, and the two
    // real posts still make it into the list.
    tab->serviceDidFinishGetGuildWallPostsWithPosts(posts);
    EXPECT_FALSE(tab->isBlocking());
    ASSERT_EQ(tab->posts().size(), 2u);
    EXPECT_TRUE(logged("no wall post was left out"));
    joinAs("4004");
    auto cell = QVGuildMessagesCell::create();
    // The tab is the cell's delegate.
    cell->setDelegate(tab, nullptr);
    cell->setMessage(tab->posts()[0]);
    EXPECT_EQ(cell->nameLabel->title(), "al:");
    EXPECT_FALSE(cell->deleteButton->isHidden()) << "one's own post";
    cell->setMessage(tab->posts()[1]);
    EXPECT_TRUE(cell->deleteButton->isHidden()) << "another's, without update_wall";
    joinAs("2002");
    // The message is set again after the change of player, so the button is worked out for the
    // officer.
    cell->setMessage(tab->posts()[1]);
    EXPECT_FALSE(cell->deleteButton->isHidden()) << "an officer may remove any";
    dropUnsentCommands();
    // Stands for the answer to the confirmation dialog: a no must send nothing, a yes sends the id
    // of the post the cell shows, as a number.
    cell->confirmed(false);
    EXPECT_TRUE(sent().empty());
    cell->confirmed(true);
    EXPECT_EQ(sent(), std::vector<std::string>{"delete_guild_wall_post [8]"});
    tab->serviceDidFinishDeleteGuildWallPostWithPosts(decode("[]"));
    EXPECT_TRUE(tab->posts().empty());
}

// Accepting and rejecting exist per row and for the whole list. The row's commands carry the
// player id, those for all carry no parameters.
TEST_F(GuildMenus, JoinRequestsAreDecidedOneByOneOrAllAndReloadTheGuild) {
    auto tab = QVGuildRequestsTab::create();
    ASSERT_TRUE(tab->view());
    ASSERT_EQ(tab->requests().size(), 2u);
    EXPECT_TRUE(tab->acceptAllButton->isEnabled() && tab->rejectAllButton->isEnabled());
    auto cell = QVGuildRequestCell::create();
    cell->setGuildJoinRequest(tab->requests()[1]);
    EXPECT_EQ(cell->powerLabel->title(), "1,800");
    // All four are tapped without an answer in between, and each must queue its own command in the
    // order of the taps.
    cell->didTapAcceptButton();
    cell->didTapRejectButton();
    tab->didTapAcceptButton();
    tab->didTapRejectButton();
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(accept_join_request ["8008"])", R"(reject_join_request ["8008"])",
                                                "accept_all_join_requests []", "reject_all_join_requests []"}));
    EXPECT_TRUE(logged("ACCEPT"));
    dropUnsentCommands();
    // The answer to a decision only asks for the guild again. The list changes when that guild
    // arrives, not before.
    cell->serviceDidFinishAcceptJoinRequest();
    EXPECT_EQ(sent(), std::vector<std::string>{"load_player_guild []"});
    EXPECT_EQ(tab->requests().size(), 2u) << "the row stays until the reload";
    // The reload without requests empties the list and greys both buttons.
    std::string none = kGuild;
    // Renaming the key keeps the JSON valid while the decoder finds no join requests at all.
    none.replace(none.find("\"join_requests\""), std::string("\"join_requests\"").size(), "\"unused_requests\"");
    joinAs("1001", none);
    EXPECT_TRUE(tab->requests().empty());
    // The negated "or" requires both buttons to be disabled, not just one.
    EXPECT_FALSE(tab->acceptAllButton->isEnabled() || tab->rejectAllButton->isEnabled());
}

// The first half checks how a list of amounts is merged into the bank, the second how the panel
// lays the result out.
TEST_F(GuildMenus, TheBankKeepsUnnamedAmountsAndLaysOutTwoColumns) {
    auto bank = QVGuildResources::create();
    platform::Array all;
    // Resource n gets n * 100, so each label can be traced back to its type by its number: 200
    // belongs to type 2.
    for (std::int64_t type = 1; type <= 6; ++type)
        all.push_back(Value(platform::Dictionary{{"resource_type", Value("resource")}, {"resource_id", Value(type)}, {"quantity", Value(type * 100.0)}}));
    // Two known items, one id the game does not know and one item with nothing in it. The unknown
    // one still counts as an entry; the empty one does not.
    for (const auto& [id, quantity] : {std::pair{101, 2}, {102, 1234}, {9999, 1}, {103, 0}})
        all.push_back(Value(platform::Dictionary{{"resource_type", Value("item")}, {"resource_id", Value(id)}, {"quantity", Value(quantity)}}));
    // A resource type outside the six shown. It must not add a label to the panel below.
    all.push_back(Value(platform::Dictionary{{"resource_type", Value("resource")}, {"resource_id", Value(9)}, {"quantity", Value(5)}}));
    bank->setResourcesAmounts(all);
    EXPECT_EQ(qvguild::shownItemEntries(*bank).size(), 3u) << "quantity 0 gets no label";
    bank->setResourcesAmounts(platform::Array{
        Value(platform::Dictionary{{"resource_type", Value("resource")}, {"resource_id", Value(1)}, {"quantity", Value(7)}})});
    // The second list named type 1 alone, so 100 becomes 7 while type 3 keeps the 300 of the first
    // list.
    EXPECT_DOUBLE_EQ(bank->resourceAmount(1), 7);
    EXPECT_DOUBLE_EQ(bank->resourceAmount(3), 300) << "a type the list leaves out keeps its amount";
    EXPECT_TRUE(bank->items.empty()) << "items start afresh";
    bank->setResourcesAmounts(all);

    auto panel = QVGuildBankPanel::create();
    panel->setGuildResources(bank);
    ASSERT_EQ(panel->labels.size(), 9u) << "six resources and three items";
    // The panel has its own order: type 2 leads with its 200, although type 1 came first in the
    // list.
    EXPECT_EQ(panel->labels[0]->bankLabel->title(), "200") << "oil first";
    // Labels 0 to 5 are the resources, 6 is item 101 and 7 is item 102 with its quantity grouped.
    EXPECT_EQ(panel->labels[7]->bankLabel->title(), "Iron pack x1,234");
    EXPECT_FALSE(panel->labels[8]->bankLabel->hasTitle()) << "an unknown item: an empty label in its cell";
    const auto& last = panel->labels[8]->frame();
    EXPECT_FLOAT_EQ(last.x, panel->labelStartLoc.x) << "the fifth row's left column";
    // Two labels go in a row, so label 8 is in row 8 / 2 = 4 counted from zero, in column 8 % 2 =
    // 0.
    EXPECT_FLOAT_EQ(last.y, panel->labelStartLoc.y + 4 * panel->labelYOffset);
    // Nine labels fill four rows and half of a fifth, and the half row takes its full height.
    EXPECT_FLOAT_EQ(panel->frame().height, panel->yBuffer + 5 * panel->labelYOffset);
}

TEST_F(GuildMenus, TheGeneralTabKeepsItsGuildAndScrollThroughABankUpdate) {
    // Set before the menu is built; the last part of the test builds a second menu with it off.
    props->enableGuildBoosts = true;
    auto menu = QVGuildMenu::create();
    menu->show();
    menu->serviceDidFinishLoadPlayerGuild(nullptr);
    auto tab = std::dynamic_pointer_cast<QVGuildGeneralTab>(menu->selectedTab);
    ASSERT_TRUE(tab && tab->scrollView && tab->bankPanel && tab->boostsPanel);
    EXPECT_EQ(tab->nameLabel->value(), "Wolves");
    EXPECT_EQ(tab->leaderLabel->value(), "Ann");
    // The guild's power is 1234567.8: the fraction is dropped, since rounding would show
    // 1,234,568.
    EXPECT_EQ(tab->powerLabel->value(), "1,234,567");
    EXPECT_FALSE(tab->bankPanel->isHidden());
    // The guild's data names only two resources, yet all six get a label.
    EXPECT_EQ(tab->bankPanel->labels.size(), 6u) << "the six resources; the guild holds no items";

    // A bigger bank arrives while the player has scrolled: the labels stay, the boosts panel
    // moves under the taller bank and the scroll offset is kept.
    tab->scrollView->setContentOffset({0, 12}, false);
    // Read back from the view rather than assumed to be 12, so the later check compares with what
    // the view really took.
    const float before = tab->scrollView->contentOffset().y;
    auto bank = QVGuildResources::create();
    platform::Array all;
    // Six items with ids 101 to 106. With the six resources that makes 12 labels, six rows instead
    // of three, so the panel has to grow.
    for (std::int64_t id = 1; id <= 6; ++id)
        all.push_back(Value(platform::Dictionary{{"resource_type", Value("item")}, {"resource_id", Value(100 + id)}, {"quantity", Value(id)}}));
    bank->setResourcesAmounts(all);
    tab->bankPanel->guildResourcesChanged(bank);
    EXPECT_EQ(tab->bankPanel->labels.size(), 12u);
    EXPECT_EQ(tab->nameLabel->value(), "Wolves") << "the tab shows the guild as it was built";
    EXPECT_EQ(tab->membersLabel->value(), "5");
    const auto bankFrame = tab->bankPanel->frame();
    // The boosts panel hangs below the bank by a fixed gap, so its place must be worked out again
    // from the new height.
    EXPECT_FLOAT_EQ(tab->boostsPanel->frame().y, bankFrame.y + tab->boostPanelYOffset + bankFrame.height);
    EXPECT_FLOAT_EQ(tab->scrollView->contentOffset().y, before);
    menu->hide();

    // Without guild boosts neither panel shows.
    props->enableGuildBoosts = false;
    auto plain = QVGuildMenu::create();
    plain->show();
    plain->serviceDidFinishLoadPlayerGuild(nullptr);
    auto plainTab = std::dynamic_pointer_cast<QVGuildGeneralTab>(plain->selectedTab);
    ASSERT_TRUE(plainTab);
    // The boosts flag governs the bank panel as well, so switching it off hides both.
    EXPECT_TRUE(plainTab->bankPanel->isHidden() && plainTab->boostsPanel->isHidden());
    plain->hide();
}

TEST_F(GuildMenus, DonationsSendOneCommandPerChosenRowAndCloseWithTheLastAnswer) {
    struct Case {
        double value;
        std::int32_t whole;
    } cases[] = {{1234.7, 1234}, {0.99, 0}, {3e10, INT32_MAX}, {-5e10, INT32_MIN}, {std::nan(""), 0}};
    // Drops the fraction and holds the result within a 32-bit integer: 3e10 becomes 2147483647 and
    // a NaN becomes 0. Both need explicit handling, as converting such a double directly is
    // undefined in C++.
    for (const auto& c : cases) EXPECT_EQ(qvguild::wholeAmount(c.value), c.whole) << c.value;

    // Three kinds of item to donate: 101 is held and donatable, 102 has run out, and 103 is held
    // but gets no row.
    platform::Dictionary items;
    for (const auto& [type, quantity] : {std::pair{101, 3}, {102, 0}, {103, 4}}) {
        auto item = QVItem::create();
        item->playerId = "1001";
        item->itemType = type;
        item->itemId = 9000 + type;
        item->quantity = quantity;
        items.set(item->key(), Value(std::static_pointer_cast<platform::Object>(item)));
    }
    localPlayer->updateItems(items);
    auto popup = QVGuildDonatePopup::create();
    popup->show();
    std::vector<std::string> rows;
    for (const auto& r : popup->cellsData) rows.push_back(r["type"].stringValue() + " " + std::to_string(r["typeId"].intValue()));
    // The place in this list is the row number used in the updateValue calls below: row 0 is
    // resource 2, row 1 is resource 1, row 5 is resource 3 and row 6 is item 101.
    EXPECT_EQ(rows, (std::vector<std::string>{"resource 2", "resource 1", "resource 5", "resource 6", "resource 4", "resource 3", "item 101"}))
        << "an item of none held or not donatable gets no row";

    // A slider stop at 1234.7 keeps 1234, shown grouped.
    auto cell = QVGuildDonateCell::create();
    // The pointer is built to share the popup's own reference count, so the cell sees it as a
    // delegate without a second, separate owner coming into being.
    cell->delegate = std::shared_ptr<QVGuildDonateCellDelegate>(popup, popup.get());
    cell->setWithResourceType(1, 5000.5f, 1);
    cell->donateAmountSlider->setValue(1234.7f);
    // Called by hand in place of a moving slider. It updates the cell's label and passes the whole
    // amount to the popup's row.
    cell->changedValue();
    EXPECT_EQ(cell->donateAmountLabel->title(), "1,234");
    EXPECT_EQ(popup->cellsData[1]["amount"].intValue(), 1234);

    dropUnsentCommands();
    // The first argument is the amount, the second the row. This takes back the 1234 the slider
    // left in row 1, so nothing is chosen.
    popup->updateValue(0, 1);
    popup->didTapDonateButton();
    EXPECT_TRUE(sent().empty()) << "nothing chosen, nothing sent";
    EXPECT_TRUE(popup->isOpen());
    popup->updateValue(10, 0);
    popup->updateValue(20, 5);
    popup->updateValue(2, 6);
    popup->didTapDonateButton();
    // One command per row with an amount, in row order and not merged, each with the kind, the id
    // and the amount.
    EXPECT_EQ(sent(), (std::vector<std::string>{R"(donate_to_guild ["resource",2,10])", R"(donate_to_guild ["resource",3,20])",
                                                R"(donate_to_guild ["item",101,2])"}));
    // Three commands are out, so three answers are due. A refusal counts as one just like a
    // success, and only the third closes the popup.
    popup->serviceDidFinishDonateToGuildWithError("NOT_ENOUGH");
    popup->serviceDidFinishDonateToGuildWithError("NOT_ENOUGH");
    EXPECT_TRUE(popup->isOpen()) << "two refusals of three";
    popup->serviceDidFinishDonateToGuildWithResources(nullptr);
    EXPECT_FALSE(popup->isOpen());
}

}  // namespace
