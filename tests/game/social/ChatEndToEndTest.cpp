// Chat after a real log-in against the development server: the uplink subscription asks for the
// histories, lines pushed over the uplink reach the HUD's ticker (read by pixels), an ignore list
// from a reply drops a player's lines, what the player sends goes to the chat service and comes
// back over the uplink, and the links in the ticker act: another guild's details (and a join
// request), and a map position.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/commands/QVSocialCommands.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVBaseHUD.h"
#include "game/hud/QVHUDChatPanel.h"
#include "game/hud/QVHUDClasses.h"
#include "game/model/QVRecordClasses.h"
#include "game/session/QVChatLinks.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVConnectionManager.h"
#include "game/shell/QVGame.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/social/QVChatInfoDialog.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVIgnoreListMenu.h"
#include "game/social/QVMessagesBadgeView.h"
#include "game/social/QVProfileMessagesTab.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVGuildMenu.h"
#include "game/menus/QVMainMenu.h"
#include "support/TestPaths.h"
#include "platform/Paths.h"
#include <filesystem>
#include <nlohmann/json.hpp>
#include "game/ui/QVFloatingOverlayEvents.h"
#include "game/ui/QVFloatingDialog.h"
#include "game/ui/QVColor.h"
#include "game/ui/QVTextField.h"
#include "scenegraph/QVBroadcaster.h"
#include "game/ui/QVDialog.h"
#include "kit/ui/XKDynamicLabel.h"
#include "game/social/QVJoinGuildDetailsMenu.h"
#include "game/ui/QVChatTextField.h"
#include "game/ui/QVErrorPopup.h"
#include "kit/QVLocalData.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKFont.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"

using namespace logintest;
using platform::Value;

namespace {

struct Properties : QVUplinkGameProperties {};

// The logged-in player's world and guild, as the game answers them for the chat channels.
struct ChatGame : QVConnectionManagerGame {
    void restartGame() override {}
    std::int32_t localPlayerWorldId() const override { return 3; }
    bool localPlayerHasGuild() const override { return true; }
    std::string localPlayerGuildId() const override { return "501"; }
};

class ChatEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        qvRegisterRecordClasses();
        qvRegisterHUDClasses();
        qvlinks::resetGuildLinkFormForTesting();
        qvRegisterChatLinks();
        qvRegisterGuildMenus();
        QVWorldPositionLinkAction::goToWorldHex() = [this](QVHexPair hex) { moves.push_back(hex); };
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "HUD.json", "Chat.json", "ChatScreens.json", "Guild.json", "Menus.json", "PopupMenus.json", "WidgetsButtons.json",
                     "WidgetsControls.json", "WidgetsText.json", "WidgetsScroll.json"});
        qvchat::setRememberedTab(0);
        ASSERT_FALSE(HasFatalFailure());
        control("DELETE", "metadata");
    }
    void TearDown() override {
        hud.reset();
        QVChatManager::errorPresenter() = nullptr;
        if (connection) connection->removeUplinkDelegate(chat);
        connection.reset();
        game.env.loop->runUntilIdle();
        QVConnectionManagerHost::gameProperties().reset();
        QVConnectionManagerHost::game().reset();
        tearDownWindow();
        QVWorldPositionLinkAction::goToWorldHex() = nullptr;
        QVChatManager::setSharedInstance({});
        chat.reset();
        qvlinks::resetGuildLinkFormForTesting();
        control("DELETE", "metadata");
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }

    // Logs in, makes the chat over a connection manager and a ticker on screen; with `subscribe`,
    // the uplink subscribes.
    void logInWithChat(bool subscribe) {
        auto login = startLogin();
        ASSERT_TRUE(runUntil([&] { return gameObject->told > 0; }));
        // The chat's switches, as a server that offers history and whispers sends them.
        if (auto props = QVSharedGameProperties::sharedInstance()) {
            props->enableChatHistory = true;
            props->enableChatWhisper = true;
            props->enableChatWhisperHistory = true;
        }
        QVConnectionManagerHost::gameProperties() = properties;
        QVConnectionManagerHost::game() = chatGame;
        RGGameInformation::sharedInstance()->setIsStartupComplete(true);
        connection = QVConnectionManager::create(timers, platform::Reachability::create(true));
        gameObject->useConnectionManager(connection);
        chat = QVChatManager::create(connection);
        QVChatManager::setSharedInstance(chat);
        panel = QVHUDChatPanel::create();
        panel->setFrameDirect({10, 250, 460, 60});
        parent->addSubview(panel);
        panel->topLabel = XKLabel::create();
        panel->bottomLabel = XKLabel::create();
        float y = 0;
        for (const auto& l : {panel->topLabel, panel->bottomLabel}) {
            l->setFrameDirect({4, y, 452, 28});
            l->setFont(std::make_shared<XKFont>("Helvetica-Bold", 18));
            panel->addSubview(l);
            y += 30;
        }
        if (!subscribe) return;
        connection->startWithDelegate(nullptr);
        ASSERT_TRUE(runUntil([&] {
            const Value u = control("GET", "uplink");
            return u.find("subscribed") && u.find("subscribed")->intValue() == 1;
        }));
        // Both histories in: a history reply replaces the channels, so lines pushed before it would be lost.
        ASSERT_TRUE(runUntil([&] { return chat->chatHistoryForChannel("/world_3") && chat->chatInbox()->players().size() == 1; }));
    }

    static std::string text(const XKLabel& label) {
        std::string out;
        for (const auto& r : label.formatRuns()) out += r->text();
        return out;
    }
    bool tickerShows(const std::string& part) const {
        return (panel->topLabel && text(*panel->topLabel).find(part) != std::string::npos) ||
               (panel->bottomLabel && text(*panel->bottomLabel).find(part) != std::string::npos);
    }
    void push(const std::string& senderId, const std::string& sender, const std::string& body, const char* channel = "/world_3") {
        const Value payload = Value(platform::Dictionary{
            {"channel", Value(channel)},
            // Before the server's own clock, so that its echoes are the newest lines.
            {"created_at", Value(static_cast<std::int64_t>(platform::SystemClock().wallTime()) - 100 + ++pushed)},
            {"id", Value(1000 + pushed)},
            {"body", Value(body)},
            {"sender", Value(platform::Dictionary{{"id", Value(senderId)}, {"name", Value(sender)}})}});
        control("POST", "uplink/push", "{\"type\": \"talvo.message\", \"payload\": " + XKJsonEncoder::jsonEncodedData(payload) + "}");
    }
    // The link run of a ticker line that shows `shown`.
    std::shared_ptr<XKFormatRun> linkRun(const std::string& shown) const {
        for (const auto& label : {panel->topLabel, panel->bottomLabel})
            for (const auto& r : label->formatRuns())
                if (r->linkInfo.isObject() && r->text() == shown) return r;
        return nullptr;
    }
    // Taps the ticker where the link that shows `shown` was drawn, through the window's touches.
    bool tapLink(const std::string& shown) {
        settle();
        draw();
        for (const auto& label : {panel->topLabel, panel->bottomLabel})
            for (const XKRunRect& r : label->runRects()) {
                auto run = r.formatRun.lock();
                if (!run || run->text() != shown) continue;
                const platform::Rect b = label->bounds();
                tap(*label, (r.rect.x + r.rect.width / 2 - b.x) / b.width, (r.rect.y + r.rect.height / 2 - b.y) / b.height);
                return true;
            }
        return false;
    }
    std::vector<std::string> sent(const std::string& method) { return waitForBodies(1, "json_gateway", "\"method\":\"" + method + "\""); }
    // A whisper to the player, pushed over the uplink.
    void pushWhisper(const std::string& senderId, const std::string& sender, const std::string& body) {
        const Value payload = Value(platform::Dictionary{
            // After every line so far, so that it is the newest of its conversation.
            {"created_at", Value(static_cast<std::int64_t>(platform::SystemClock().wallTime()) + 50 + ++pushed)},
            {"id", Value(1000 + pushed)},
            {"body", Value(body)},
            {"receiver", Value(platform::Dictionary{{"id", Value("1001")}, {"name", Value("Commander")}})},
            {"sender", Value(platform::Dictionary{{"id", Value(senderId)}, {"name", Value(sender)}})}});
        control("POST", "uplink/push", "{\"type\": \"talvo.message\", \"payload\": " + XKJsonEncoder::jsonEncodedData(payload) + "}");
    }
    // The HUD, its ticker tapped through the touch path opening the chat.
    void makeHUD() {
        hud = QVBaseHUD::create();
        QVChatManager::errorPresenter() = [](const std::string& reason) { QVErrorPopup::createWithErrorString(reason)->show(); };
        panel->setTarget(hud);
        panel->setAction("didTapChatPanelButton:");
    }
    // Types into a chat field as the keyboard does, then taps its send button.
    void typeAndSend(QVChatView& view, const std::string& text) {
        auto field = view.textField->textField();
        field->becomeFirstResponder();
        field->insertText(text);
        tap(*view.sendButton);
    }
    static std::string lastLine(const QVChatView& view) {
        const auto& h = view.chatHistory();
        return h && h->count() ? h->chatModelAtIndex(h->count() - 1)->message : std::string();
    }

    std::shared_ptr<QVBaseHUD> hud;
    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
    std::shared_ptr<Properties> properties = std::make_shared<Properties>();
    std::shared_ptr<ChatGame> chatGame = std::make_shared<ChatGame>();
    std::shared_ptr<QVConnectionManager> connection;
    std::shared_ptr<QVChatManager> chat;
    std::shared_ptr<QVHUDChatPanel> panel;
    std::vector<QVHexPair> moves;
    int pushed = 0;
};

TEST_F(ChatEndToEnd, TheUplinkBringsHistoryAndLinesAndWhatThePlayerSendsComesBack) {
    logInWithChat(true);
    ASSERT_FALSE(HasFatalFailure());

    // The subscription asks for both histories; the channel history fills the ticker.
    const auto history = sent("channels_history");
    ASSERT_FALSE(history.empty());
    EXPECT_NE(history[0].find(R"("params":[50])"), std::string::npos) << history[0];
    const auto whispers = sent("whispers_history");
    ASSERT_FALSE(whispers.empty());
    EXPECT_EQ(whispers[0].find(R"("method":"whispers_history","params":[)"), std::string::npos) << whispers[0];
    ASSERT_TRUE(runUntil([&] { return chat->chatHistoryForChannel("/world_3") && chat->chatInbox()->players().size() == 1; }));
    EXPECT_EQ(chat->chatInbox()->players(), std::vector<std::string>{"Bo"});

    // Another player's world line, in the world colour.
    push("3003", "Raider", "Rally at 4, 6");
    ASSERT_TRUE(runUntil([&] { return tickerShows("Raider: Rally at 4, 6"); }));
    settle();
    auto pixels = draw();
    EXPECT_TRUE(drawsColour(pixels, *panel->bottomLabel, 0xDFA812)) << "the sender's name in the world colour";

    // A position link in the ticker moves the map.
    ASSERT_TRUE(linkRun("4, 6"));
    ASSERT_TRUE(tapLink("4, 6"));
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], (QVHexPair{1, 6}));

    // The ignore list a reply carries (here the ignore command's) drops Bo's next line; another's
    // still shows.
    QVIgnoreCommand::addWithDelegate(nullptr, "2002");
    ASSERT_TRUE(runUntil([&] { return chat->ignoreList().size() == 1; }));
    push("2002", "Bo", "you cannot see me");
    push("3003", "Raider", "still here");
    ASSERT_TRUE(runUntil([&] { return tickerShows("Raider: still here"); }));
    EXPECT_FALSE(tickerShows("you cannot see me"));

    // The guild placeholder becomes the guild's link, sent to the world and echoed back.
    chat->sendMessage("hi @myguild", std::string("/world_3"));
    const auto hi = sent("channels");
    ASSERT_EQ(hi.size(), 1u);
    EXPECT_NE(hi[0].find(R"("params":["\/world_3","hi @guild:501:\"Wolves\""])"), std::string::npos) << hi[0];
    ASSERT_TRUE(runUntil([&] { return tickerShows("Commander: hi Wolves"); }));

    // Another guild's link: its details from the server, the leader shown.
    giveReply("guilds.guilds", "load_guild_by_guild_id", R"({"guild": {"_explicitType": "QVGuildSummary", "guild_id": "502",
        "guild_name": "Ravens", "leader_id": "2005", "leader_name": "Rook", "member_count": 12, "power": 0, "war_points": 350}})");
    push("3003", "Raider", "join @guild:502:\"Ravens\" now");
    ASSERT_TRUE(runUntil([&] { return linkRun("Ravens") != nullptr; }));
    ASSERT_TRUE(tapLink("Ravens"));
    settle();
    auto menu = shown<QVJoinGuildDetailsMenu>();
    ASSERT_TRUE(menu);
    const auto load = sent("load_guild_by_guild_id");
    ASSERT_EQ(load.size(), 1u);
    EXPECT_NE(load[0].find(R"("params":["502"])"), std::string::npos) << load[0];
    ASSERT_TRUE(runUntil([&] { return menu->leaderLabel->title() == "Rook"; }));
    EXPECT_EQ(menu->powerLabel->title(), "350");
    EXPECT_EQ(menu->membersLabel->title(), "12");
    EXPECT_TRUE(menu->joinButton->isHidden()) << "the player is in a guild";
    EXPECT_FALSE(menu->messageButton->isHidden());
    constexpr int kMessageButton = 0x465A78;
    EXPECT_TRUE(menu->messageButton->isEnabled());
    EXPECT_TRUE(near(pixelIn(draw(), *menu->messageButton, 0.05, 0.5), kMessageButton)) << "another guild's leader can be written to";

    // One's own guild: its leader is the player, and MESSAGE LEADER looks as it acts, disabled.
    menu->hide();
    settle();
    giveReply("guilds.guilds", "load_guild_by_guild_id", R"({"guild": {"_explicitType": "QVGuildSummary", "guild_id": "501",
        "guild_name": "Wolves", "leader_id": "1001", "leader_name": "Commander", "member_count": 5, "power": 245310}})");
    ASSERT_TRUE(tapLink("Wolves"));
    settle();
    auto own = shown<QVJoinGuildDetailsMenu>();
    ASSERT_TRUE(own && own != menu);
    ASSERT_TRUE(runUntil([&] { return own->leaderLabel->title() == "Commander"; }));
    settle();
    EXPECT_FALSE(own->messageButton->isEnabled());
    const auto faded = pixelIn(draw(), *own->messageButton, 0.05, 0.5);
    const int away = std::abs(faded.r - (kMessageButton >> 16)) + std::abs(faded.g - (kMessageButton >> 8 & 0xff)) + std::abs(faded.b - (kMessageButton & 0xff));
    EXPECT_GT(away, 40) << "faded: " << faded.r << "," << faded.g << "," << faded.b;
}

TEST_F(ChatEndToEnd, WithoutAGuildAJoinRequestGoesOutAndTheDetailsClose) {
    // The player's record without a guild.
    control("POST", "metadata", R"({"player": {"_explicitType": "QVPlayerModel", "player_id": "1001", "player_name": "Commander",
        "level": 3, "experience": 450, "number_of_towns": 2, "guild_id": "", "next_name_change_time": null,
        "resources": {"1": 1000}, "immunity_type": 0}})");
    logInWithChat(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(player->hasGuild());

    auto label = XKLabel::create();
    label->setTitleWithHyperlinks("see @guild:502:\"Ravens\"", panel);
    std::shared_ptr<XKFormatRun> run;
    for (const auto& r : label->formatRuns())
        if (r->linkInfo.isObject()) run = r;
    ASSERT_TRUE(run);
    EXPECT_EQ(run->text(), "Ravens");
    panel->formatRunWasTapped(*run);
    settle();
    auto menu = shown<QVJoinGuildDetailsMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->nameLabel->title(), "Ravens");
    ASSERT_FALSE(menu->joinButton->isHidden());
    tap(*menu->joinButton);
    const auto join = sent("send_join_request");
    ASSERT_EQ(join.size(), 1u);
    EXPECT_NE(join[0].find(R"("params":["502"])"), std::string::npos) << join[0];
    ASSERT_TRUE(runUntil([&] { return !menu->isOpen(); }));
}

TEST_F(ChatEndToEnd, AWhisperGoesByNameAndItsEchoLandsInTheInbox) {
    logInWithChat(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return chat->chatInbox()->players().size() == 1; }));
    const auto before = chat->chatInbox()->messagesForPlayer("Bo")->count();

    chat->sendMessage("/W Bo meet at 4, 6", std::string("/world_3"));
    const auto whisper = sent("whispers_by_name");
    ASSERT_EQ(whisper.size(), 1u);
    EXPECT_NE(whisper[0].find(R"("params":["Bo"," meet at 4, 6"])"), std::string::npos) << whisper[0];
    EXPECT_TRUE(waitForBodies(0, "json_gateway", R"("method":"channels")").empty()) << "a whisper goes to no channel";

    // The server's echo is the player's own whisper: it joins Bo's conversation, unread stays as it was.
    const auto unread = chat->chatInbox()->unreadMessages();
    ASSERT_TRUE(runUntil([&] { return chat->chatInbox()->messagesForPlayer("Bo")->count() == before + 1; }));
    EXPECT_EQ(chat->chatInbox()->unreadMessages(), unread);
    ASSERT_TRUE(runUntil([&] { return tickerShows("(to Bo): ") && tickerShows("meet at 4, 6"); }));
}

TEST_F(ChatEndToEnd, AnEncryptedGuildLinkCarriesATokenOfTheGuildsIdAndName) {
    logInWithChat(true);
    ASSERT_FALSE(HasFatalFailure());
    QVSharedGameProperties::sharedInstance()->encryptChatHyperlinks = true;
    qvlinks::resetGuildLinkFormForTesting();

    chat->sendMessage("hi @myguild", std::string("/world_3"));
    const auto hi = sent("channels");
    ASSERT_EQ(hi.size(), 1u);
    const std::string opening = R"("params":["\/world_3","hi @guild:\")";
    const auto at = hi[0].find(opening);
    ASSERT_NE(at, std::string::npos) << hi[0];
    const auto begin = at + opening.size(), end = hi[0].find(R"(\")", begin);
    ASSERT_NE(end, std::string::npos) << hi[0];
    std::string token = hi[0].substr(begin, end - begin);
    // The request's JSON escapes "/" of the base64 text.
    for (auto slash = token.find("\\/"); slash != std::string::npos; slash = token.find("\\/", slash)) token.erase(slash, 1);
    const auto info = qvlinks::readGuildToken(token);
    ASSERT_TRUE(info) << token;
    EXPECT_EQ(info->guildId, "501");
    EXPECT_EQ(info->guildName, "Wolves");
    // Echoed, the link shows the guild's name.
    ASSERT_TRUE(runUntil([&] { return tickerShows("Commander: hi Wolves"); }));
}

TEST_F(ChatEndToEnd, TheTickerOpensTheChatWhereThePlayerSendsWhispersAndReadsWhispers) {
    logInWithChat(true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(runUntil([&] { return chat->chatHistoryForChannel("/world_3") && chat->chatInbox()->players().size() == 1; }));
    makeHUD();

    // The ticker opens the world tab with the history's lines, the world colour drawn.
    settle();
    tap(*panel, 0.98, 0.5);
    settle();
    auto menu = shown<QVChatMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(hud->chatMenu(), menu);
    EXPECT_EQ(menu->selectedTabIndex, 0);
    auto view = menu->selectedTab;
    ASSERT_TRUE(view && view->chatChannel);
    EXPECT_EQ(*view->chatChannel, "/world_3");
    ASSERT_GT(view->chatHistory()->count(), 0u);
    auto pixels = draw();
    std::shared_ptr<QVChatViewCell> cell;
    for (const auto& c : view->chatTableView->visibleCells())
        if (auto x = std::dynamic_pointer_cast<QVChatViewCell>(c); x && x->chatModel() && !x->chatModel()->isPrivateMessage()) cell = x;
    ASSERT_TRUE(cell);
    EXPECT_TRUE(drawsColour(pixels, *cell->headerLabel, 0xDFA812)) << "a sender in the world colour";
    EXPECT_FALSE(view->noGuildLabel && !view->noGuildLabel->isHidden());

    // "hello" goes to the world channel and its echo lands at the bottom.
    typeAndSend(*view, "hello");
    const auto hello = sent("channels");
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_NE(hello[0].find(R"("params":["\/world_3","hello"])"), std::string::npos) << hello[0];
    EXPECT_EQ(view->textField->text(), "");
    ASSERT_TRUE(runUntil([&] { return lastLine(*view) == "hello"; }));

    // The unread badge counts Bo's whisper until the private tab reads everything.
    pushWhisper("2002", "Bo", "are you there");
    ASSERT_TRUE(runUntil([&] { return lastLine(*view) == "are you there"; })) << "a whisper joins the world tab too";
    ASSERT_GT(chat->chatInbox()->unreadMessages(), 0u);
    auto badge = QVMessagesBadgeView::create();
    badge->setBadgeLabel(XKLabel::create());
    parent->addSubview(badge);
    draw();
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->badgeLabel()->title(), std::to_string(chat->chatInbox()->unreadMessages()));

    // The private tab: plain text has no channel; a whisper command goes by name.
    tap(*menu->privateChatButton);
    settle();
    view = menu->selectedTab;
    ASSERT_EQ(menu->selectedTabIndex, 2);
    EXPECT_EQ(chat->chatInbox()->unreadMessages(), 0u) << "the private tab reads every whisper";
    draw();
    EXPECT_TRUE(badge->isHidden());
    badge->removeFromSuperview();
    control("DELETE", "requests");
    typeAndSend(*view, "hi");
    settle();
    auto popup = shown<QVErrorPopup>();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->errorString(), "NO_CHAT_CHANNEL_SPECIFIED");
    popup->hide();
    settle();
    typeAndSend(*view, "/w Bo hi");
    const auto whisper = sent("whispers_by_name");
    ASSERT_EQ(whisper.size(), 1u);
    EXPECT_NE(whisper[0].find(R"("params":["Bo"," hi"])"), std::string::npos) << whisper[0];
    EXPECT_TRUE(waitForBodies(0, "json_gateway", R"("method":"channels")").empty());

    // A whisper pushed while the guild tab shows joins it.
    tap(*menu->guildChatButton);
    settle();
    view = menu->selectedTab;
    ASSERT_EQ(menu->selectedTabIndex, 1);
    ASSERT_TRUE(view->chatChannel);
    EXPECT_EQ(*view->chatChannel, "/guild_501");
    pushWhisper("2002", "Bo", "psst");
    ASSERT_TRUE(runUntil([&] { return lastLine(*view) == "psst"; }));

    // Closing tells the HUD; the next opening shows the tab last selected.
    menu->hide();
    settle();
    EXPECT_FALSE(hud->chatMenu());
    hud->openChatMenu(-1, std::nullopt);
    settle();
    menu = shown<QVChatMenu>();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->selectedTabIndex, 1);
}

TEST_F(ChatEndToEnd, ALineOpensItsSendersCardWhereThePlayerIgnoresAndTheIgnoreListUnignores) {
    logInWithChat(true);
    ASSERT_FALSE(HasFatalFailure());
    QVSharedGameProperties::sharedInstance()->enableChatInfo = true;
    push("2002", "Bo", "look here");
    ASSERT_TRUE(runUntil([&] { return tickerShows("look here"); }));
    makeHUD();
    hud->openChatMenu(0, std::nullopt);
    settle();
    auto menu = shown<QVChatMenu>();
    ASSERT_TRUE(menu && menu->selectedTab);
    auto view = menu->selectedTab;
    // The line may sit above the newest ones: the table scrolls to it.
    const auto& lines = view->chatHistory()->array();
    const auto at = std::find_if(lines.begin(), lines.end(), [](const auto& m) { return m->message == "look here"; });
    ASSERT_NE(at, lines.end());
    view->chatTableView->scrollToRow(platform::ui::IndexPath(0, static_cast<int>(at - lines.begin())), platform::ui::ScrollPosition::Top, false);
    settle();
    draw();
    std::shared_ptr<QVChatViewCell> cell;
    for (const auto& c : view->chatTableView->visibleCells())
        if (auto x = std::dynamic_pointer_cast<QVChatViewCell>(c); x && x->chatModel() && x->chatModel()->message == "look here") cell = x;
    ASSERT_TRUE(cell);
    control("DELETE", "requests");
    tap(*cell->timeLabel);
    settle();
    auto card = shown<QVChatInfoDialog>();
    ASSERT_TRUE(card);
    const auto info = sent("get_player_info");
    ASSERT_EQ(info.size(), 1u);
    EXPECT_NE(info[0].find(R"("params":["2002"])"), std::string::npos) << info[0];
    ASSERT_TRUE(runUntil([&] { return card->level == 9; }));
    settle();
    EXPECT_EQ(card->nameLabel->title(), "Bo");
    EXPECT_EQ(card->levelLabel->title(), "9");
    EXPECT_EQ(card->powerLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(1234567, true)) << "floored";
    EXPECT_EQ(card->allianceLabel->title(), "Ravens");
    EXPECT_EQ(card->townsLabel->title(), "3");
    ASSERT_TRUE(card->reportEmailString);
    EXPECT_NE(card->reportEmailString->find("Body: look here\n"), std::string::npos);
    EXPECT_NE(card->reportEmailString->find("Channel: /world_3\n"), std::string::npos);
    EXPECT_FALSE(card->blockButton->isHidden());
    EXPECT_FALSE(card->reportButton->isHidden());
    EXPECT_FALSE(card->whisperButton->isHidden());

    // Ignore, confirmed: the request, then the card closes on the reply.
    tap(*card->blockButton);
    settle();
    auto confirm = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(confirm);
    EXPECT_EQ(confirm->bodyLabel->title(), "Bo");
    tap(*confirm->yesButton);
    const auto ignore = sent("add_to_chat_ignore_list");
    ASSERT_EQ(ignore.size(), 1u);
    EXPECT_NE(ignore[0].find(R"("params":["2002"])"), std::string::npos) << ignore[0];
    ASSERT_TRUE(runUntil([&] { return !card->isOpen(); }));
    ASSERT_EQ(chat->ignoreList().size(), 1u);

    // The ignore list, as the settings open it: Bo's row; unignore waits for the reply.
    menu->hide();
    settle();
    auto list = std::dynamic_pointer_cast<QVIgnoreListMenu>(qvShowMenuNamed("QVIgnoreListMenu"));
    ASSERT_TRUE(list);
    settle();
    draw();
    auto rows = list->tableView->visibleCells();
    ASSERT_EQ(rows.size(), 1u);
    auto row = std::dynamic_pointer_cast<QVIgnoreListCell>(rows[0]);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->playerNameLabel->title(), "Bo");
    tap(*row->unignoreButton);
    const auto unignore = sent("remove_from_chat_ignore_list");
    ASSERT_EQ(unignore.size(), 1u);
    EXPECT_NE(unignore[0].find(R"("params":["2002"])"), std::string::npos) << unignore[0];
    ASSERT_TRUE(runUntil([&] { return chat->ignoreList().empty(); }));
    settle();
    draw();
    EXPECT_TRUE(list->tableView->visibleCells().empty()) << "the row goes with the reply's list";
}

TEST_F(ChatEndToEnd, TheCardOffersOnlyWhatFitsItsParticipant) {
    logInWithChat(false);
    ASSERT_FALSE(HasFatalFailure());
    auto props = QVSharedGameProperties::sharedInstance();
    struct Case {
        const char* what;
        std::string id;
        std::optional<std::string> report;
        bool chatInfo, whispers;
        bool block, report_, whisper, asks;
    } cases[] = {
        {"another player's line", "2002", "r", true, true, true, true, true, true},
        {"the player's own card", "1001", "r", true, true, false, false, false, true},
        {"no report text: only whisper", "2002", std::nullopt, true, true, false, false, true, true},
        {"chat info off: no request", "2002", "r", false, true, true, true, true, false},
        {"whispers off", "2002", "r", true, false, true, true, false, true},
    };
    for (const auto& c : cases) {
        props->enableChatInfo = c.chatInfo;
        props->enableChatWhisper = c.whispers;
        control("DELETE", "requests");
        auto card = QVChatInfoDialog::initWithPlayerId(c.id, "Bo", c.report);
        card->show();
        settle();
        EXPECT_EQ(!card->blockButton->isHidden(), c.block) << c.what;
        EXPECT_EQ(!card->reportButton->isHidden(), c.report_) << c.what;
        EXPECT_EQ(!card->whisperButton->isHidden(), c.whisper) << c.what;
        EXPECT_EQ(card->chatInfoDisabled, !c.asks) << c.what;
        if (!c.asks) {
            EXPECT_FALSE(card->levelLabel->isHidden()) << c.what << ": shown at once";
            EXPECT_EQ(card->levelLabel->title(), "-") << c.what;
            EXPECT_EQ(card->powerLabel->title(), "-") << c.what;
            EXPECT_EQ(card->allianceLabel->title(), "-") << c.what;
        }
        card->hide();
        settle();
    }
}

TEST_F(ChatEndToEnd, TheCardsForeignNumbersSaturateAndAStrangeReplyLeavesDashes) {
    logInWithChat(false);
    ASSERT_FALSE(HasFatalFailure());
    auto card = QVChatInfoDialog::initWithPlayerId("2002", "Bo", std::string("r"));
    card->show();
    settle();
    card->serviceDidFinishGetChatInfo(Value(platform::Dictionary{{"player_info_response", Value("nonsense")}}));
    EXPECT_EQ(card->levelLabel->title(), "-");
    EXPECT_FALSE(card->levelLabel->isHidden());
    card->serviceDidFinishGetChatInfo(Value(platform::Dictionary{{"player_info_response", Value(platform::Dictionary{
        {"level", Value(std::int64_t{1} << 40)}, {"stats_total_unit_value_killed", Value(1e300)},
        {"stats_number_of_towns", Value(-(std::int64_t{1} << 40))}, {"guild_name", Value("")}})}}));
    EXPECT_EQ(card->level, 2147483647);
    EXPECT_EQ(card->numberOfTowns, 0);
    EXPECT_EQ(card->power, 9e15);
    const std::string saturated = card->powerLabel->title();
    EXPECT_NE(saturated.find("9"), std::string::npos) << saturated;
    EXPECT_EQ(card->allianceLabel->title(), "-") << "an empty guild name is none";
    card->serviceDidFinishGetChatInfo(Value(platform::Dictionary{{"player_info_response", Value(platform::Dictionary{
        {"stats_total_unit_value_killed", Value(std::nan(""))}})}}));
    EXPECT_EQ(card->powerLabel->title(), saturated) << "NaN changes nothing";
    card->hide();
    settle();
}

// The profile's messages tab: Bo's unread whisper, read by selecting him; what the player types
// whispers to him, and a whisper command to someone new opens that conversation on its echo.
TEST_F(ChatEndToEnd, TheProfilesMessagesTabReadsAConversationWhenSelectedAndWhispersToIt) {
    logInWithChat(true);
    ASSERT_FALSE(HasFatalFailure());
    auto badge = QVMessagesBadgeView::create();
    badge->setBadgeLabel(XKLabel::create());
    parent->addSubview(badge);
    draw();
    ASSERT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->badgeLabel()->title(), "1");

    auto profile = QVProfileMenu::initWithInitialCategory(1);
    profile->show();
    settle();
    auto tab = std::dynamic_pointer_cast<QVProfileMessagesTab>(profile->selectedTab());
    ASSERT_TRUE(tab);
    EXPECT_EQ(tab->players(), std::vector<std::string>{"Bo"});
    EXPECT_TRUE(tab->isMessagesEmptyTextShown()) << "no conversation before a selection";
    EXPECT_EQ(chat->chatInbox()->unreadMessages(), 1u) << "opening the tab reads nothing";
    draw();
    const auto partnerCell = [&](const std::string& name) -> std::shared_ptr<QVProfileMessagesPlayerCell> {
        for (const auto& c : tab->playersCollectionView->visibleCells())
            if (auto x = std::dynamic_pointer_cast<QVProfileMessagesPlayerCell>(c); x && x->playerName == name) return x;
        return nullptr;
    };
    auto bo = partnerCell("Bo");
    ASSERT_TRUE(bo);
    EXPECT_EQ(bo->nameLabel->title(), "Bo");
    EXPECT_EQ(bo->textLabel->title(), "1 new message!");
    EXPECT_EQ(bo->style, QVProfileMessagesPlayerCell::kNewMessagesConfiguration);

    // Selecting Bo shows the conversation and reads it: the badge goes, the mark is stored.
    tap(*bo);
    settle();
    ASSERT_EQ(tab->selectedPlayer, std::optional<std::string>("Bo"));
    EXPECT_EQ(tab->chatHistory(), chat->chatInbox()->messagesForPlayer("Bo")) << "the live conversation";
    EXPECT_FALSE(tab->isMessagesEmptyTextShown());
    EXPECT_EQ(chat->chatInbox()->unreadMessages(), 0u);
    EXPECT_EQ(QVLocalData::timestampForKey("last_read_message_timestamp_Bo"), 1700000160);
    auto pixels = draw();
    EXPECT_TRUE(badge->isHidden());
    bo = partnerCell("Bo");
    ASSERT_TRUE(bo);
    EXPECT_TRUE(drawsColour(pixels, *bo, 0xAA1414)) << "the active style's plate";
    EXPECT_EQ(bo->style, QVProfileMessagesPlayerCell::kActiveConfiguration);
    EXPECT_EQ(bo->textLabel->title().rfind("Last message ", 0), 0u) << bo->textLabel->title();

    // Plain text whispers to Bo; the echo joins the conversation shown.
    const auto before = tab->chatHistory()->count();
    const auto typeAndSendHere = [&](const std::string& text) {
        auto field = tab->textField->textField();
        field->becomeFirstResponder();
        field->insertText(text);
        tap(*tab->sendButton);
    };
    control("DELETE", "requests");
    typeAndSendHere("ok");
    const auto ok = sent("whispers_by_name");
    ASSERT_EQ(ok.size(), 1u);
    EXPECT_NE(ok[0].find(R"("params":["Bo"," ok"])"), std::string::npos) << ok[0];
    EXPECT_EQ(tab->textField->text(), "");
    ASSERT_TRUE(runUntil([&] { return tab->chatHistory()->count() == before + 1; }));
    EXPECT_EQ(tab->chatHistory()->mostRecentChatModel()->message, " ok") << "the server keeps the blank after the name";

    // A whisper command to a new player opens that conversation when the echo comes back.
    control("DELETE", "requests");
    typeAndSendHere("/w Cy hello");
    const auto hello = sent("whispers_by_name");
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_NE(hello[0].find(R"("params":["Cy"," hello"])"), std::string::npos) << hello[0];
    ASSERT_TRUE(runUntil([&] { return tab->selectedPlayer == std::optional<std::string>("Cy"); }));
    EXPECT_EQ(tab->players().size(), 2u) << "Cy's conversation listed";
    EXPECT_FALSE(tab->switchToPlayer);

    // A whisper from Bo while Cy is shown: the badge comes back, Bo's cell tells of it.
    pushWhisper("2002", "Bo", "still there?");
    ASSERT_TRUE(runUntil([&] { return chat->chatInbox()->unreadMessages() == 1; }));
    settle();
    draw();
    EXPECT_FALSE(badge->isHidden());
    bo = partnerCell("Bo");
    ASSERT_TRUE(bo);
    EXPECT_EQ(bo->textLabel->title(), "1 new message!");
    badge->removeFromSuperview();
    profile->hide();
    settle();
}

// Collects the floating texts the HUD is asked to show.
class FloatListener : public platform::Object {
public:
    void onFloat(const std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>& e) { floats.push_back(e); }
    std::vector<std::shared_ptr<QVMsgAddHUDFloatingOverlayEvent>> floats;
};

// A player without a guild: the intro lists the server's guilds, searches one by name, asks all
// listed guilds at once and founds a guild.
TEST_F(ChatEndToEnd, WithoutAGuildTheIntroListsSearchesJoinsAllAndFounds) {
    control("POST", "metadata", R"({"player": {"_explicitType": "QVPlayerModel", "player_id": "1001", "player_name": "Commander",
        "level": 3, "experience": 450, "number_of_towns": 2, "guild_id": "", "next_name_change_time": null,
        "resources": {"1": 1000}, "immunity_type": 0}})");
    // The game's load answers no guild either.
    std::string text;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "tools/devserver/fixtures/commands/start.game.load.json", text));
    auto load = nlohmann::json::parse(text);
    load["player_guild"] = nullptr;
    control("POST", "replies", R"({"service": "start.game", "method": "load", "reply": )" + load.dump() + "}");
    logInWithChat(false);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_FALSE(player->hasGuild());
    ASSERT_TRUE(QVSharedGameProperties::sharedInstance()->enableRequestJoinAllGuilds) << "from the load reply";
    auto listener = std::make_shared<FloatListener>();
    QVBroadcaster::sharedInstance().addEventListener(&FloatListener::onFloat, listener, QVMsgAddHUDFloatingOverlayEvent::kType);

    // The main menu's alliance button opens the intro for a player without a guild.
    auto mainMenu = QVMainMenu::create();
    mainMenu->show();
    settle();
    auto alliance = named(*mainMenu->view(), "alliance");
    ASSERT_TRUE(alliance);
    tap(*alliance);
    settle();
    EXPECT_FALSE(mainMenu->isOpen());
    auto intro = shown<QVGuildIntroMenu>();
    ASSERT_TRUE(intro);
    auto join = std::dynamic_pointer_cast<QVJoinGuildTab>(intro->selectedTab);
    ASSERT_TRUE(join);
    ASSERT_EQ(sent("load_guild_list").size(), 1u);
    ASSERT_TRUE(runUntil([&] { return join->guilds().size() == 3; }));
    settle();
    draw();
    std::vector<std::string> names;
    for (const auto& c : join->tableView->visibleCells())
        if (auto cell = std::dynamic_pointer_cast<QVJoinGuildCell>(c)) names.push_back(cell->nameLabel->title());
    EXPECT_EQ(names, (std::vector<std::string>{"Wolves", "Ravens", "Iron Pact"}));
    EXPECT_FALSE(join->joinAllGuildsButton->isHidden());
    EXPECT_TRUE(join->blockingView->isHidden());

    // The Join button again keeps the tab and its list.
    tap(*intro->joinGuildButton);
    settle();
    EXPECT_EQ(intro->selectedTab, join);
    EXPECT_EQ(join->guilds().size(), 3u);

    // A search by the exact name: the dialog empties its field as editing begins and closes first.
    control("DELETE", "requests");
    tap(*intro->searchButton);
    settle();
    auto search = shown<QVGuildSearchDialog>();
    ASSERT_TRUE(search);
    auto field = search->textField->textField();
    field->setText("old text");
    field->becomeFirstResponder();
    EXPECT_EQ(search->textField->text(), "");
    field->insertText("Wolves");
    tap(*search->searchButton);
    settle();
    EXPECT_FALSE(search->isOpen());
    const auto find = sent("find_guild_by_guildname");
    ASSERT_EQ(find.size(), 1u);
    EXPECT_NE(find[0].find(R"("params":["Wolves"])"), std::string::npos) << find[0];
    EXPECT_EQ(intro->selectedTab, join) << "the Join tab shown is kept";
    ASSERT_TRUE(runUntil([&] { return join->guilds().size() == 1; }));
    EXPECT_TRUE(waitForBodies(0, "json_gateway", R"("method":"load_guild_list")").empty());

    // Join all: the listed guilds' ids as one list; the floating text over the tab.
    tap(*join->joinAllGuildsButton);
    const auto all = sent("send_join_requests");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_NE(all[0].find(R"("params":[["501"]])"), std::string::npos) << all[0];
    ASSERT_TRUE(runUntil([&] { return !listener->floats.empty(); }));
    const auto& entries = listener->floats[0]->entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].find("value")->string(), "ALLIANCE REQUESTS SENT");
    EXPECT_EQ(entries[0].find("format")->intValue(), 0);
    EXPECT_EQ(qvFloatingColorFromValue(*entries[0].find("color")), std::optional<platform::Color>(*QVColor::greenPrimaryColor()));
    EXPECT_EQ(listener->floats[0]->targetView(), join->centerOfDialog);

    // Founding: the name as typed with its tag and no description; the intro closes on success.
    control("DELETE", "requests");
    tap(*intro->createGuildButton);
    settle();
    auto create = std::dynamic_pointer_cast<QVCreateGuildTab>(intro->selectedTab);
    ASSERT_TRUE(create);
    auto name = create->nameTextField->textField();
    name->becomeFirstResponder();
    name->insertText("ab");
    EXPECT_EQ(create->createGuildTag(), "ABX");
    tap(*create->createGuildButton);
    const auto created = sent("create_guild");
    ASSERT_EQ(created.size(), 1u);
    EXPECT_NE(created[0].find(R"("params":["ab","ABX",""])"), std::string::npos) << created[0];
    ASSERT_TRUE(runUntil([&] { return !intro->isOpen(); }));
    // The new guild is the player's; its menu opens and loads it.
    EXPECT_EQ(player->guildId(), "502") << "every envelope now names the new guild";
    ASSERT_TRUE(runUntil([&] { return shown<QVGuildMenu>() != nullptr; }));
    EXPECT_EQ(sent("load_player_guild").size(), 1u) << "the new guild's menu loads it";
    shown<QVGuildMenu>()->hide();
    settle();
}

// A player with the default name is sent to change it before asking every guild.
TEST_F(ChatEndToEnd, JoinAllWithTheDefaultNameAsksForANewNameFirst) {
    logInWithChat(false);
    ASSERT_FALSE(HasFatalFailure());
    auto props = QVSharedGameProperties::sharedInstance();
    props->enableForceNameChange = true;
    ASSERT_TRUE(player->isDefaultName()) << "the fixture player keeps the default name";
    auto intro = QVGuildIntroMenu::create();
    intro->show();
    settle();
    auto join = std::dynamic_pointer_cast<QVJoinGuildTab>(intro->selectedTab);
    ASSERT_TRUE(join);
    ASSERT_TRUE(runUntil([&] { return join->guilds().size() == 3; }));
    control("DELETE", "requests");
    tap(*join->joinAllGuildsButton);
    settle();
    EXPECT_TRUE(shown<QVShouldChangeNameDialog>());
    EXPECT_TRUE(waitForBodies(0, "json_gateway", R"("method":"send_join_requests")").empty());
    props->enableForceNameChange = false;

    // A failed list leaves the rows; a failed search empties them.
    join->serviceDidFinishLoadGuildListWithError("GUILD_LIST_FAILED");
    EXPECT_EQ(join->guilds().size(), 3u);
    EXPECT_TRUE(join->blockingView->isHidden());
    join->searchForGuild("Nobody");
    EXPECT_FALSE(join->blockingView->isHidden()) << "blocked while the search is out";
    join->serviceDidFinishFindGuildByNameWithError("GUILD_NOT_FOUND");
    EXPECT_TRUE(join->guilds().empty());
    EXPECT_TRUE(join->blockingView->isHidden());
    intro->hide();
    settle();
}

// A long line's row is measured as its cell draws it, whatever the view's fallback font says.
TEST_F(ChatEndToEnd, ALongLinesRowHoldsAllTheLinesItsCellDraws) {
    auto view = QVChatView::initWithChannel(std::string("/world_3"), qvchat::kWorld, std::nullopt, nullptr);
    ASSERT_TRUE(view->view());
    ASSERT_TRUE(view->chatTableView);
    view->messageDefaultFont = std::make_shared<XKFont>("Helvetica", 8);
    auto m = QVChatModel::create();
    m->unixTimestamp = 1700000000;
    m->channel = "/world_3";
    m->senderId = "2002";
    m->senderName = "Bo";
    std::string text;
    for (int i = 0; i < 12; ++i) text += "Hold the river crossing at 4, 6 until the reinforcements arrive. ";
    m->message = text;
    QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgChatReceivedEvent>(m));
    ASSERT_EQ(view->chatHistory()->count(), 1u);
    const auto height = view->heightForRow(*view->chatTableView, platform::ui::IndexPath{0, 0});
    ASSERT_TRUE(height);
    auto cell = QVChatViewCell::create();
    cell->setChatModel(m);
    const auto label = cell->messageLabel->frame();
    EXPECT_GT(label.height, 60) << "several lines";
    EXPECT_GE(*height, label.y + label.height) << "the row holds the cell's last line";
}

}  // namespace
