#pragma once
// The small card of a chat participant: level, power, alliance and towns from the chat service,
// and whisper, ignore (confirmed first) and abuse-report actions. Another player's numbers are
// foreign input: they saturate, and a reply of the wrong shape leaves dashes.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVSocialCommands.h"
#include "game/ui/QVDialog.h"

class QVButton;
class XKDynamicLabel;
class XKLabel;

class QVChatInfoDialog : public QVDialog,
                         public QVGenericConfirmationDialogDelegate,
                         public QVIgnoreCommandProtocol,
                         public QVGetChatInfoCommandProtocol {
    PLATFORM_CLASS(QVChatInfoDialog)
public:
    static constexpr const char* kReportSubject = "Korvane Chat Report";

    static std::shared_ptr<QVChatInfoDialog> create() { return platform::makeObject<QVChatInfoDialog>(); }
    static std::shared_ptr<QVChatInfoDialog> initWithPlayerId(const std::string& playerId, const std::string& playerName,
                                                              const std::optional<std::string>& reportEmailString);
    // What "initWithPlayerId:playerName:reportEmailString:" does on a card made by class name.
    void setUp(const std::string& playerId, const std::string& playerName, const std::optional<std::string>& reportEmailString);
    std::shared_ptr<QVChatInfoDialog> debugCloneDialog() const { return initWithPlayerId(playerId, playerName, reportEmailString); }

    void refreshLabels();
    void showLabels(bool shown);
    void hideBlockingViewAndShowLabels();
    bool isSenderEqualToPlayer() const;
    bool whisperDisabled() const;

    void didTapWhisperButton();
    void didTapBlockButton();
    void didTapReportButton();
    void didTapViewAllianceButton() {}
    void confirmed(bool yes) override;
    void serviceDidFinishIgnore(const platform::Value& reply) override;
    void serviceDidFinishGetChatInfo(const platform::Value& reply) override;
    void serviceDidFinishGetChatInfoWithError(const std::string& reason) override;

    // Stores what a "player_info_response" dictionary holds, each number saturated to its field;
    // anything else leaves the card as it was.
    void takePlayerInfo(const platform::Value& info);

    std::string playerName, playerId;
    std::optional<std::string> reportEmailString;
    std::int32_t level = -1;
    double power = -1.0;
    std::int32_t numberOfTowns = -1;
    std::optional<std::string> guildName;
    bool chatInfoDisabled = false;

    std::shared_ptr<XKLabel> nameLabel;
    std::shared_ptr<XKDynamicLabel> levelLabel, powerLabel, allianceLabel, townsLabel;
    std::shared_ptr<QVButton> blockButton, whisperButton, reportButton;
    std::shared_ptr<platform::ui::View> blockingView;

protected:
    void viewDidLoad() override;
};

void qvRegisterChatInfoDialog();
