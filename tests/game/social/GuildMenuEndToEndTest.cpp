// The guild menu after a real log-in against the development server, drawn headless with the
// bundle's layouts and tapped through the window's touch path: the main menu's alliance button
// loads the guild and shows the leader's four tabs; a member's rank is changed and a member
// dismissed; a post goes on the wall and is removed; a join request is accepted; two donations
// redraw the bank; leaving opens the intro menu. A plain member sees three tabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <locale>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/MenuWindowTestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/hud/QVHUDClasses.h"
#include "game/menus/QVMainMenu.h"
#include "game/menus/QVMenuSupport.h"
#include "game/model/QVGuild.h"
#include "game/session/QVChatManager.h"
#include "game/shell/QVGame.h"
#include "game/social/QVGuildBank.h"
#include "game/social/QVGuildIntroMenu.h"
#include "game/social/QVGuildMenu.h"
#include "game/social/QVGuildWall.h"
#include "game/social/QVHyperlinkActions.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVGameButtons.h"
#include "game/ui/QVSlider.h"
#include "game/ui/QVTableView.h"
#include "game/ui/QVTextField.h"
#include "kit/QVLocalData.h"
#include "kit/coding/XKEncoder.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/ui/XKButtonBar.h"
#include "kit/ui/XKLabel.h"
#include "platform/Clock.h"
#include "platform/Locale.h"
#include "platform/UserDefaults.h"
#include "services/QVMetadataDelegate.h"
#include "support/TestPaths.h"

using namespace logintest;

namespace {

constexpr int kTabNormal = 0x404040, kTabSelected = 0xAA1414;

class GuildMenuEndToEnd : public MenuWindowTest {
protected:
    void SetUp() override {
        setUpModel();
        ASSERT_FALSE(HasFatalFailure());
        game.env.clock->setWallTime(platform::SystemClock().wallTime());
        QVLocalData::setUserDefaults(defaults.get());
        QVGame::registerModelReceivers();
        QVPopupManager::sharedInstance()->reset();
        qvRegisterHUDClasses();
        qvRegisterMenuClasses();
        qvRegisterChatLinks();
        qvRegisterGuildMenus();
        useGameErrorPopupsAndRecordSounds();
        setUpWindow({"GameDialogs.json", "Menus.json", "Guild.json", "HUD.json", "Chat.json", "ChatScreens.json", "WidgetsButtons.json",
                     "WidgetsControls.json", "WidgetsScroll.json", "WidgetsText.json"});
    }
    void TearDown() override {
        tearDownWindow();
        QVUtilsCommon::setHooks({});
        QVMetadataHost::restartGame() = {};
        QVMetadataHost::appStoreUrlSource() = {};
        QVChatManager::setSharedInstance({});
        QVGame::setSharedInstanceForTesting({});
        tearDownModel([] { QVPopupManager::sharedInstance()->reset(); });
        QVLocalData::setUserDefaults(nullptr);
    }

    // Logs in, opens the main menu and taps its alliance button; the loaded guild menu.
    std::shared_ptr<QVGuildMenu> openGuildMenu() {
        auto login = startLogin();
        if (!runUntil([&] { return gameObject->told > 0; })) return nullptr;
        auto main = QVMainMenu::create();
        main->show();
        settle();
        auto alliance = named(*main->view(), "alliance");
        if (!alliance) return nullptr;
        control("DELETE", "requests");
        tap(*alliance);
        std::shared_ptr<QVGuildMenu> menu;
        if (!runUntil([&] { return (menu = shown<QVGuildMenu>()) && !menu->isLoading(); })) return nullptr;
        settle();
        return menu;
    }
    // Waits for a batch holding that command and parameters, then for the loop to settle.
    bool sentCommand(const std::string& method, const std::string& params) {
        const std::string part = R"("method":")" + method + R"(","params":)" + params;
        const bool ok = runUntil([&] { return !bodiesWith("json_gateway", part).empty(); });
        EXPECT_TRUE(ok) << method << " " << params;
        return ok;
    }
    void tapTab(const std::shared_ptr<QVButton>& button) {
        ASSERT_TRUE(button);
        tap(*button);
        settle();
    }
    // A row's cell of a table, scrolled into view.
    template <class C>
    std::shared_ptr<C> rowCell(QVTableView& table, int row) {
        auto& t = table;
        const platform::ui::IndexPath path{0, row};
        t.scrollToRow(path, platform::ui::ScrollPosition::Top, false);
        t.layoutIfNeeded();
        return std::dynamic_pointer_cast<C>(t.cellForRow(path));
    }

    std::unique_ptr<platform::UserDefaults> defaults = std::make_unique<platform::UserDefaults>(temp / "marks.plist");
};

}  // namespace

TEST_F(GuildMenuEndToEnd, TheLeaderRunsTheGuildThroughEveryTab) {
    auto menu = openGuildMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(bodiesWith("json_gateway", R"("method":"load_player_guild")").size(), 1u);
    EXPECT_EQ(menu->tabDialogs.size(), 4u);

    // Four tab buttons at the bar's places, the first selected.
    {
        const auto pixels = draw();
        EXPECT_TRUE(near(pixelIn(pixels, *menu->generalTabButton, 0.5, 0.1), kTabSelected));
        for (const auto& b : {menu->membersTabButton, menu->requestsTabButton, menu->messagesTabButton}) {
            EXPECT_FALSE(b->isHidden());
            EXPECT_TRUE(near(pixelIn(pixels, *b, 0.5, 0.1), kTabNormal)) << b->name();
        }
        EXPECT_LT(inWindow(*menu->requestsTabButton).x, inWindow(*menu->messagesTabButton).x) << "requests before the wall";
    }

    // Members: the officer's row, her details, a new rank; then the reload and the menu closed.
    tapTab(menu->membersTabButton);
    auto members = std::dynamic_pointer_cast<QVGuildMembersTab>(menu->selectedTab);
    ASSERT_TRUE(members && members->tableView);
    ASSERT_GE(members->members().size(), 2u);
    ASSERT_EQ(members->members()[1]->playerName, "Bo");
    auto row = rowCell<QVGuildMemberCell>(*members->tableView, 1);
    ASSERT_TRUE(row);
    tap(*row, 0.2, 0.5);
    settle();
    auto details = shown<QVGuildMemberDetailsMenu>();
    ASSERT_TRUE(details);
    EXPECT_EQ(details->member()->playerId, "2002");
    ASSERT_FALSE(details->changeRankButton->isHidden());
    tapTab(details->changeRankButton);
    auto ranks = shown<QVGuildMemberRankMenu>();
    ASSERT_TRUE(ranks);
    tapTab(ranks->rankCheckbox3);
    control("DELETE", "requests");
    tapTab(ranks->setRankButton);
    ASSERT_TRUE(sentCommand("update_member_rank", R"(["2002",3])"));
    ASSERT_TRUE(runUntil([&] { return !ranks->isOpen(); }));
    EXPECT_TRUE(sentCommand("load_player_guild", "[]"));

    // Dismissal goes without a question; its answer reloads and closes the details.
    settle();
    ASSERT_TRUE(details->isOpen());
    control("DELETE", "requests");
    tapTab(details->dismissButton);
    ASSERT_TRUE(sentCommand("remove_member", R"(["2002"])"));
    ASSERT_TRUE(runUntil([&] { return !details->isOpen(); }));
    settle();

    // The wall: fetched on selection; a post replaces the list; one's own post removed.
    control("DELETE", "requests");
    tapTab(menu->messagesTabButton);
    auto wall = std::dynamic_pointer_cast<QVGuildMessagesTab>(menu->selectedTab);
    ASSERT_TRUE(wall);
    ASSERT_TRUE(sentCommand("get_guild_wall_posts", "[]"));
    ASSERT_TRUE(runUntil([&] { return !wall->isBlocking(); }));
    ASSERT_EQ(wall->posts().size(), 2u);
    wall->textField->setText("hold");
    tapTab(wall->postButton);
    ASSERT_TRUE(sentCommand("add_guild_wall_post", R"(["hold"])"));
    ASSERT_TRUE(runUntil([&] { return wall->posts().size() == 3u; }));
    EXPECT_EQ(wall->textField->text(), "");
    settle();
    auto post = rowCell<QVGuildMessagesCell>(*wall->tableView, 0);
    ASSERT_TRUE(post && post->deleteButton);
    ASSERT_FALSE(post->deleteButton->isHidden());
    tapTab(post->deleteButton);
    auto confirm = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(confirm && confirm->yesButton);
    control("DELETE", "requests");
    tapTab(confirm->yesButton);
    ASSERT_TRUE(sentCommand("delete_guild_wall_post", "[78]"));
    ASSERT_TRUE(runUntil([&] { return wall->posts().size() == 2u; }));
    settle();

    // Join requests: accepting one sends its player and reloads the guild.
    tapTab(menu->requestsTabButton);
    auto requests = std::dynamic_pointer_cast<QVGuildRequestsTab>(menu->selectedTab);
    ASSERT_TRUE(requests);
    ASSERT_EQ(requests->requests().size(), 2u);
    auto request = rowCell<QVGuildRequestCell>(*requests->tableView, 0);
    ASSERT_TRUE(request && request->acceptButton);
    control("DELETE", "requests");
    tapTab(request->acceptButton);
    ASSERT_TRUE(sentCommand("accept_join_request", R"(["7007"])"));
    EXPECT_TRUE(sentCommand("load_player_guild", "[]"));
    settle();

    // General: the bank of the guild; two donations, the popup closing with the second answer
    // and the bank redrawn.
    tapTab(menu->generalTabButton);
    auto general = std::dynamic_pointer_cast<QVGuildGeneralTab>(menu->selectedTab);
    ASSERT_TRUE(general && general->bankPanel);
    EXPECT_FALSE(general->bankPanel->isHidden());
    ASSERT_EQ(general->bankPanel->labels.size(), 8u) << "six resources and two items";
    EXPECT_EQ(general->bankPanel->labels[1]->bankLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(15000, true)) << "iron";
    auto donate = named(*general->bankPanel, "donate");
    ASSERT_TRUE(donate);
    tap(*donate);
    settle();
    auto popup = shown<QVGuildDonatePopup>();
    ASSERT_TRUE(popup && popup->tableView);
    for (int r : {0, 1}) {
        auto cell = rowCell<QVGuildDonateCell>(*popup->tableView, r);
        ASSERT_TRUE(cell && cell->donateAmountSlider);
        cell->donateAmountSlider->setValue(std::min(100.0f, cell->donateAmountSlider->maximumValue()));
        cell->changedValue();
        EXPECT_GT(popup->cellsData[r]["amount"].intValue(), 0) << "row " << r << " of " << cell->donateAmountSlider->maximumValue();
    }
    control("DELETE", "requests");
    control("POST", "faults", R"({"command": "guilds.guilds.donate_to_guild", "kind": "hold_reply", "count": 1})");
    tap(*named(*popup->view(), "donate"));
    ASSERT_TRUE(runUntil([&] { return control("GET", "held")["held"].intValue() == 1; }));
    EXPECT_TRUE(popup->isOpen()) << "open until the last answer";
    control("POST", "release");
    ASSERT_TRUE(runUntil([&] { return !popup->isOpen(); }));
    const auto donations = bodiesWith("json_gateway", R"("method":"donate_to_guild")");
    std::size_t commands = 0;
    for (const auto& b : donations)
        for (std::size_t at = 0; (at = b.find(R"("method":"donate_to_guild")", at)) != std::string::npos; ++at) ++commands;
    EXPECT_EQ(commands, 2u);
    EXPECT_EQ(general->bankPanel->labels[1]->bankLabel->title(), QVUtilsCommon::formattedStringFromResourceAmount(15500, true))
        << "the bank follows the reply";
    settle();

    // Leaving: confirmed, sent, and the intro menu in the guild menu's place.
    tapTab(general->leaveButton);
    auto leave = shown<QVGenericConfirmationDialog>();
    ASSERT_TRUE(leave);
    control("DELETE", "requests");
    tapTab(leave->yesButton);
    ASSERT_TRUE(sentCommand("leave_guild", "[]"));
    ASSERT_TRUE(runUntil([&] { return shown<QVGuildIntroMenu>() != nullptr; }));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_FALSE(player->guild()) << "the reply dropped the guild";
}

TEST_F(GuildMenuEndToEnd, APlainMemberSeesThreeTabs) {
    std::string reply;
    ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "tools/devserver/fixtures/commands/guilds.guilds.load_player_guild.json", reply));
    const std::string leader = R"("player_id": "1001", "player_name": "Ann", "definition_rank_id": 1)";
    const auto at = reply.find(leader);
    ASSERT_NE(at, std::string::npos);
    reply.replace(at, leader.size(), R"("player_id": "1001", "player_name": "Ann", "definition_rank_id": 4)");
    giveReply("guilds.guilds", "load_player_guild", reply);
    auto menu = openGuildMenu();
    ASSERT_TRUE(menu);
    EXPECT_EQ(menu->tabDialogs, (std::vector<std::string>{"QVGuildGeneralTab", "QVGuildMembersTab", "QVGuildMessagesTab"}));
    const auto pixels = draw();
    EXPECT_TRUE(menu->requestsTabButton->isHidden());
    EXPECT_TRUE(near(pixelIn(pixels, *menu->generalTabButton, 0.5, 0.1), kTabSelected));
    for (const auto& b : {menu->membersTabButton, menu->messagesTabButton})
        EXPECT_TRUE(near(pixelIn(pixels, *b, 0.5, 0.1), kTabNormal)) << b->name();
}

namespace {
// A process-wide C++ locale with a decimal comma and "." groups, as a German device's would be:
// nothing written for the server or to a file may follow it.
struct CommaDecimals : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};
}  // namespace

TEST_F(GuildMenuEndToEnd, ThePowerReadsInThePlayersLocaleWhileRequestsAndFilesStayInC) {
    // Both put back however the test ends. The log-in picks its language before the number locale
    // is named: the language list is the same switch.
    struct Restore {
        std::locale global = std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
        std::optional<std::vector<std::string>> languages = platform::setPreferredLanguagesForTesting(std::vector<std::string>{});
        ~Restore() {
            platform::setPreferredLanguagesForTesting(languages);
            std::locale::global(global);
        }
    } restore;
    auto menu = openGuildMenu();
    ASSERT_TRUE(menu);
    auto general = std::dynamic_pointer_cast<QVGuildGeneralTab>(menu->selectedTab);
    ASSERT_TRUE(general && general->powerLabel);
    EXPECT_EQ(general->powerLabel->value(), "245,310") << "no language named: the game's own English";
    platform::setPreferredLanguagesForTesting(std::vector<std::string>{"de-DE"});
    tapTab(menu->membersTabButton);
    tapTab(menu->generalTabButton);
    general = std::dynamic_pointer_cast<QVGuildGeneralTab>(menu->selectedTab);
    ASSERT_TRUE(general && general->powerLabel);
    EXPECT_EQ(general->powerLabel->value(), "245.310") << "the player's grouping";

    // The requests went out as JSON with "." decimals, the stored defaults likewise.
    const auto bodies = bodiesWith("json_gateway");
    ASSERT_FALSE(bodies.empty());
    for (const auto& body : bodies) {
        platform::Error error;
        EXPECT_TRUE(xkDecodeJsonValue(body, &error).has_value()) << body;
    }
    const platform::Value numbers(platform::Array{platform::Value(1234.5), platform::Value(245310)});
    const std::string underCommas = XKJsonEncoder::jsonEncodedData(numbers);
    std::locale::global(std::locale::classic());
    EXPECT_EQ(underCommas, XKJsonEncoder::jsonEncodedData(numbers));
    std::locale::global(std::locale(std::locale::classic(), new CommaDecimals));
    EXPECT_EQ(underCommas.find("1234,"), std::string::npos) << underCommas;
    QVLocalData::setValue(platform::Value(1234.5), "numberProbe");
    ASSERT_TRUE(defaults->synchronize());
    std::ifstream in(temp / "marks.plist");
    std::stringstream saved;
    saved << in.rdbuf();
    EXPECT_NE(saved.str().find("1234.5"), std::string::npos) << saved.str();
    EXPECT_EQ(saved.str().find("1234,5"), std::string::npos) << saved.str();
}
