#pragma once
// A guild seen from outside: name, leader (or world), members, power (or war points) and
// description, with a request to join and a whisper to the leader. The war ranking's variant
// shows the world and war points and offers no buttons.
#include <memory>

#include "game/commands/QVGuildCommands.h"
#include "game/records/QVGuildRecords.h"
#include "game/ui/QVDialog.h"

class XKButton;
class XKLabel;

class QVJoinGuildDetailsMenu : public QVDialog, public QVSendJoinRequestCommandProtocol, public QVLoadGuildByGuildIdCommandProtocol {
    PLATFORM_CLASS(QVJoinGuildDetailsMenu)
public:
    static std::shared_ptr<QVJoinGuildDetailsMenu> create() { return platform::makeObject<QVJoinGuildDetailsMenu>(); }
    static std::shared_ptr<QVJoinGuildDetailsMenu> initWithGuildSummary(const std::shared_ptr<QVGuildSummary>& summary, bool isWD);
    std::shared_ptr<QVJoinGuildDetailsMenu> debugCloneDialog() const { return initWithGuildSummary(summary_, isWD_); }

    void refreshView();
    void didTapRequestToJoinButton();
    void didTapMessageLeaderButton();

    void serviceDidFinishLoadGuildByGuildIdWithGuildSummary(const std::shared_ptr<QVGuildSummary>& guild) override;
    void serviceDidFinishSendJoinRequest() override;
    void serviceDidFinishSendJoinRequestWithError(const std::string& reason) override;

    const std::shared_ptr<QVGuildSummary>& summary() const { return summary_; }
    bool isWD() const { return isWD_; }

    std::shared_ptr<XKLabel> nameLabel, leaderTitleLabel, leaderLabel, membersLabel, powerCaptionLabel, powerLabel, rankLabel,
        descriptionLabel;
    std::shared_ptr<XKButton> joinButton, messageButton;

protected:
    void viewDidLoad() override;

private:
    std::shared_ptr<QVGuildSummary> summary_;
    bool isWD_ = false;
};
