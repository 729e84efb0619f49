#pragma once
// The game object's answers to the lower layers: the command road's popups, alerts and blocking
// overlay, the connection manager's game, alert and server-tuning questions, the metadata
// handler's restart and store address, and the shared utilities' hooks. One per game object;
// the lower layers hold it weakly, so they fall back to their neutral answers between games.
#include <memory>
#include <string>

#include "game/session/QVConnectionManager.h"
#include "game/session/QVNotificationManager.h"
#include "platform/Object.h"
#include "platform/ui/AlertView.h"
#include "services/QVCommand.h"

class QVGameCommon;

class QVGameHooks : public platform::Object,
                    public QVCommandPresenter,
                    public QVConnectionManagerGame,
                    public QVConnectionAlertPresenter,
                    public QVUplinkGameProperties,
                    public QVNotificationManagerGame,
                    public platform::ui::AlertViewDelegate {
    PLATFORM_CLASS(QVGameHooks)
public:
    static std::shared_ptr<QVGameHooks> install(const std::shared_ptr<QVGameCommon>& game);
    ~QVGameHooks() override;

    // The command road.
    void showErrorPopup(const std::string& reason) override;
    void showAlert(const std::string& title, const std::string& message, const std::string& button,
                   std::function<void()> onButton) override;
    void openURL(const std::string& url) override;

    // The connection manager.
    void restartGame() override;
    std::int32_t localPlayerWorldId() const override;
    bool localPlayerHasGuild() const override;
    std::string localPlayerGuildId() const override;
    void showAlert(const std::string& title, const std::string& message, const std::string& button) override;
    void dismissAlert() override;
    void alertViewClickedButtonAtIndex(platform::ui::AlertView& alert, int index) override;

    double clientUplinkHeartbeatTime() const override;
    std::int32_t clientUplinkReconnectionAttempts() const override;
    double clientUplinkReconnectionTime() const override;
    bool clientUplinkUseExponentialBackoff() const override;
    std::optional<double> playerSyncInterval() const override;

    double secondsLeftForRandomTimedReward() const override;

    const std::shared_ptr<platform::ui::AlertView>& connectionAlert() const { return connectionAlert_; }

private:
    std::weak_ptr<QVGameCommon> game_;
    std::shared_ptr<platform::ui::AlertView> connectionAlert_;
};
