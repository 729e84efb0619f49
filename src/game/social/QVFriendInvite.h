#pragma once
// Friend invitations: the outside invitation client (a local stand-in that sends nothing), the
// invite dialog (a start-up popup, also opened from the gold store's refer-a-friend row) and the
// reward dialog, which claims the gold earned for installed friends and shows it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVSocialCommands.h"
#include "game/ui/QVTableView.h"
#include "kit/ui/XKDialog.h"
#include "platform/Value.h"

class QVButton;
class XKLabel;

// Stands in for the outside invitation client: no invitation leaves the device. It keeps what it
// was started with and counts the invite dialogs asked of it.
class QVFriendInviteClient {
public:
    static constexpr const char* kStandInLine = "Invite dialog (local stand-in): nothing is sent";
    static QVFriendInviteClient& shared();

    void startWithKey(const std::string& apiKey, const std::string& userId);
    bool isStarted() const { return started_; }
    const std::string& apiKey() const { return apiKey_; }
    const std::string& userId() const { return userId_; }
    void showInviteDialog();
    std::int64_t inviteDialogRequests() const { return requests_; }
    void resetForTesting();

private:
    bool started_ = false;
    std::string apiKey_, userId_;
    std::int64_t requests_ = 0;
};

namespace qvfriendinvite {
// What the reward dialog's first and third titles read for a claim reply (a figure that is not a
// number counts as absent).
struct RewardTitles {
    std::string installs, gold;
};
RewardTitles rewardTitles(const platform::Value& reply);
}  // namespace qvfriendinvite

class QVInviteFriendMenu : public XKDialog {
    PLATFORM_CLASS(QVInviteFriendMenu)
public:
    static constexpr const char* kPopupName = "friend_referral";
    static bool shouldShowLoginPopup();
    static void showPopupWithData(const platform::Value& data);
    static std::shared_ptr<QVInviteFriendMenu> create() { return platform::makeObject<QVInviteFriendMenu>(); }
    std::shared_ptr<QVInviteFriendMenu> debugCloneDialog() const { return create(); }

    void didTapInviteButton();

    std::shared_ptr<XKLabel> titleOneLabel, titleTwoLabel, titleThreeLabel;

protected:
    void viewDidLoad() override;
};

class QVInviteFriendCompeteMenu : public XKDialog, public QVClaimInviteInstallerCommandProtocol {
    PLATFORM_CLASS(QVInviteFriendCompeteMenu)
public:
    static constexpr const char* kPopupName = "friend_referral_reward";
    // Shows only while invitations are switched on.
    static void showPopupWithData(const platform::Value& data);
    static std::shared_ptr<QVInviteFriendCompeteMenu> create() { return platform::makeObject<QVInviteFriendCompeteMenu>(); }
    std::shared_ptr<QVInviteFriendCompeteMenu> debugCloneDialog() const { return create(); }

    void serviceDidFinishClaimInviteInstaller(const platform::Value& reply) override;
    void serviceDidFinishClaimInviteInstallerWithError(const std::string&) override {}
    void didTapOkButton() { hide(); }

    std::shared_ptr<XKLabel> titleOneLabel, titleTwoLabel, titleThreeLabel;
    std::shared_ptr<QVButton> inviteButton;

protected:
    void viewDidLoad() override;
};

class QVReferFriendCell : public QVTableViewCell {
    PLATFORM_CLASS(QVReferFriendCell)
public:
    static constexpr const char* kIdentifier = "ReferFriendCell";
    static std::shared_ptr<QVReferFriendCell> create();
    using QVTableViewCell::QVTableViewCell;

    void didTapReferButton();

    std::shared_ptr<XKLabel> packageNameLabel;
    std::shared_ptr<QVButton> referButton;
};

// Registers the invitation classes and their popups.
void qvRegisterFriendInviteMenus();
