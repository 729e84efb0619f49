// Friend invitations: who is offered the invite popup, what its invite button asks of the local
// stand-in client, the reward dialog's claim and its texts for each reply, and the gold store's row.
#include "game/data/QVSharedGameProperties.h"
#include "game/mapview/MapMenusTestSupport.h"
#include "game/records/QVUserInfo.h"
#include "game/social/QVFriendInvite.h"
#include "game/ui/QVButton.h"
#include "game/ui/QVPopupManager.h"
#include "kit/XKLog.h"
#include "kit/coding/XKEncoder.h"
#include "kit/ui/XKButton.h"
#include "kit/ui/XKLabel.h"
#include "platform/Log.h"
#include "services/QVCommand.h"
#include "support/TestPaths.h"

namespace {

using platform::Value;

// Searches depth first: each subview is tested, then its whole subtree, before the next sibling.
// The root itself is never tested, and null comes back when no XKButton below it has the name, so
// callers assert on the result before pressing it.
std::shared_ptr<XKButton> buttonNamed(const platform::ui::View& root, const std::string& name) {
    for (const auto& sub : root.subviews()) {
        if (auto b = std::dynamic_pointer_cast<XKButton>(sub); b && b->name() == name) return b;
        if (auto found = buttonNamed(*sub, name)) return found;
    }
    return nullptr;
}

class FriendInvite : public mapmenutest::MapMenuTest {
protected:
    void SetUp() override {
        MapMenuTest::SetUp();
        for (const char* file : {"Periphery.json", "GameDialogs.json", "WidgetsButtons.json", "WidgetsScroll.json"})
            index->loadConfigurationsFromFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations" / file);
        qvRegisterFriendInviteMenus();
        QVFriendInviteClient::shared().resetForTesting();
        // The earlier shared user info has to be read before the next line replaces it, because
        // TearDown puts it back for whatever test runs next.
        savedInfo = QVUserInfo::sharedInstance();
        QVUserInfo::setSharedInstance(info);
        invitations(true, false, 25);
        XKLog::sharedLog();
        // The sink captures this fixture by pointer, so TearDown must clear it before the fixture
        // is destroyed, or a later log line would write into a dead logLines.
        platform::setLogSink([this](platform::LogLevel, const std::string& line) { logLines.push_back(line); });
        // Comes last so that commands queued during set-up do not show up in sent().
        dropUnsentCommands();
    }
    void TearDown() override {
        platform::setLogSink(nullptr);
        QVUserInfo::setSharedInstance(savedInfo);
        QVFriendInviteClient::shared().resetForTesting();
        MapMenuTest::TearDown();
    }
    // Publishes a fresh properties object instead of editing the current one, so fields not set
    // here go back to what create() gives, and nothing carries over from an earlier call.
    static void invitations(bool enabled, bool onlyNonspenders, std::int32_t gold) {
        auto props = QVSharedGameProperties::create();
        props->enableKInvite = enabled;
        props->onlyShowReferFriendToNonspenders = onlyNonspenders;
        props->kInviteGoldReward = gold;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    }
    // Reads the queued batches without removing them, so results add up over a test. Each command
    // becomes service, method and JSON parameters joined by spaces, for example
    // "kinvite.kinviteservice claim_installer_rewards []". Cancelled batches are left out.
    static std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& batch : ServiceManager::mainDispatch()->operations())
            if (!batch->isCancelled())
                for (const auto& c : batch->commands) out.push_back(c->serviceName + " " + c->methodName + " " + XKJsonEncoder::jsonEncodedData(c->parameters));
        return out;
    }
    template <class D>
    std::shared_ptr<D> shown() const {
        // There is no break, so with several active dialogs of type D the last in the list wins.
        // Null means none is active.
        std::shared_ptr<D> found;
        for (const auto& d : manager->activeDialogs())
            if (auto x = std::dynamic_pointer_cast<D>(d)) found = x;
        return found;
    }
    bool logged(const std::string& text) const {
        // Matches a substring in any line since set-up, so a hit may come from an earlier step of
        // the same test.
        return std::any_of(logLines.begin(), logLines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    }
    std::shared_ptr<QVUserInfo> info = QVUserInfo::create(), savedInfo;
    std::vector<std::string> logLines;
};

TEST_F(FriendInvite, TheInvitePopupIsOfferedAsTheSwitchesAndTheSpendingSay) {
    struct Row {
        bool enabled, onlyNonspenders, spender, offered;
    };
    // The expected value is enabled && !(onlyNonspenders && spender). Spending counts only when
    // both switches are on: {true, true, true} is refused while {true, false, true} is offered.
    // With enabled false the other two make no difference.
    const Row rows[] = {
        {true, false, false, true}, {true, false, true, true}, {true, true, false, true},
        {true, true, true, false},  {false, false, false, false}, {false, true, true, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.enabled << r.onlyNonspenders << r.spender);
        invitations(r.enabled, r.onlyNonspenders, 25);
        // info is the object SetUp installed as the shared instance, so changing it here is enough
        // for the popup's check to see it.
        info->isSpender = r.spender;
        EXPECT_EQ(QVPopupManager::popupClassNamed("QVInviteFriendMenu")->shouldShowLoginPopup(), r.offered);
    }
}

TEST_F(FriendInvite, TheInviteDialogShowsTheGoldAndItsButtonAsksTheStandInThenCloses) {
    QVPopupManager::popupClassNamed("QVInviteFriendMenu")->showPopupWithData({});
    auto menu = shown<QVInviteFriendMenu>();
    ASSERT_TRUE(menu && menu->titleThreeLabel && menu->titleOneLabel);
    // The 25 is the gold reward that SetUp passed to invitations().
    EXPECT_EQ(menu->titleThreeLabel->title(), "25 FREE GOLD!");
    EXPECT_EQ(menu->titleOneLabel->title(), "INVITE YOUR FRIENDS") << "the configured text stays";
    auto invite = buttonNamed(*menu->view(), "invite");
    ASSERT_TRUE(invite);
    // Fires the button's action directly, without a touch. The checks below run at once, so the
    // request, the log line and the closing must all happen within this call.
    invite->sendActionToTarget();
    EXPECT_EQ(QVFriendInviteClient::shared().inviteDialogRequests(), 1);
    EXPECT_TRUE(logged("Invite dialog (local stand-in): nothing is sent"));
    EXPECT_FALSE(menu->isOpen());
    EXPECT_TRUE(sent().empty()) << "nothing goes to the game server";

    // The gold store's row opens the same dialog.
    auto cell = QVReferFriendCell::create();
    EXPECT_EQ(cell->reuseIdentifier(), "ReferFriendCell");
    ASSERT_TRUE(cell->referButton);
    cell->referButton->sendActionToTarget();
    EXPECT_TRUE(shown<QVInviteFriendMenu>());
}

TEST_F(FriendInvite, TheRewardDialogClaimsOnLoadAndNamesWhatTheReplyHolds) {
    struct Row {
        const char* reply;
        const char* installs;
        const char* gold;
    };
    // The two texts are worked out independently. A count of 1 gives the singular, and 0 is still
    // a count, so it reads "0 FRIENDS" and not "No Installs", which is kept for a missing or null
    // count. A missing or non-numeric amount gives "Nothing", and 1e12 is held to the largest
    // 32-bit value, 2147483647.
    const Row rows[] = {
        {R"({"reward_amount": 100, "count_rewards": 2})", "2 FRIENDS HAVE INSTALLED KORVANE", "100 FREE GOLD!"},
        {R"({"reward_amount": 25, "count_rewards": 1})", "A FRIEND HAS INSTALLED KORVANE", "25 FREE GOLD!"},
        {R"({"count_rewards": 0})", "0 FRIENDS HAVE INSTALLED KORVANE", "Nothing"},
        {R"({})", "No Installs", "Nothing"},
        {R"({"reward_amount": "lots", "count_rewards": null})", "No Installs", "Nothing"},
        {R"({"reward_amount": 1e12})", "No Installs", "2147483647 FREE GOLD!"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reply);
        const auto titles = qvfriendinvite::rewardTitles(decode(r.reply));
        EXPECT_EQ(titles.installs, r.installs);
        EXPECT_EQ(titles.gold, r.gold);
    }

    const auto* popup = QVPopupManager::popupClassNamed("QVInviteFriendCompeteMenu");
    // shouldShowLoginPopup is an empty callable here, unlike the one QVInviteFriendMenu registers,
    // so it must be tested before anyone calls it.
    ASSERT_TRUE(popup && !popup->shouldShowLoginPopup) << "queued at run time only";
    // The refused case runs first. Since it must leave nothing queued, the single command expected
    // further down can only come from the second showPopupWithData.
    invitations(false, false, 25);
    popup->showPopupWithData({});
    EXPECT_FALSE(shown<QVInviteFriendCompeteMenu>()) << "invitations are off";
    EXPECT_TRUE(sent().empty());

    invitations(true, false, 25);
    popup->showPopupWithData({});
    auto menu = shown<QVInviteFriendCompeteMenu>();
    ASSERT_TRUE(menu && menu->titleOneLabel && menu->titleTwoLabel && menu->titleThreeLabel);
    // Compares the whole list, so a second claim or an extra parameter would fail. The claim is
    // already queued here, before any reply has been handed to the dialog.
    EXPECT_EQ(sent(), std::vector<std::string>{"kinvite.kinviteservice claim_installer_rewards []"});
    // Kept before any reply arrives, to show at the end that neither handler touches the second
    // label.
    const std::string second = menu->titleTwoLabel->title();
    // The reply handlers are called by hand in place of a server. The error has to come first,
    // because a successful reply overwrites the configured "Nothing" that this step looks for.
    menu->serviceDidFinishClaimInviteInstallerWithError("KINVITE_DISABLED");
    EXPECT_EQ(menu->titleThreeLabel->title(), "Nothing") << "a refusal leaves the configured texts";
    menu->serviceDidFinishClaimInviteInstaller(decode(R"({"reward_amount": 100, "count_rewards": 2})"));
    EXPECT_EQ(menu->titleThreeLabel->title(), "100 FREE GOLD!");
    EXPECT_EQ(menu->titleOneLabel->title(), "2 FRIENDS HAVE INSTALLED KORVANE");
    EXPECT_EQ(menu->titleTwoLabel->title(), second);
    auto ok = buttonNamed(*menu->view(), "ok");
    ASSERT_TRUE(ok);
    ok->sendActionToTarget();
    EXPECT_FALSE(menu->isOpen());
}

}  // namespace
