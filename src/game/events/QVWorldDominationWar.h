#pragma once
// The local player's side of the guild war: the server's war state, the current war's info, the
// attack awaiting its battle report, the war's end, the periodic info refresh and the stamina
// refill road. It reads every reply the local player takes (last), sends the war's requests and
// tells the war screens through a weak delegate list. It draws nothing. Main thread only.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "game/commands/QVEventCommands.h"
#include "game/model/QVBattleReport.h"
#include "game/records/QVWorldDominationRecords.h"
#include "kit/QVTimerManager.h"
#include "platform/Object.h"
#include "platform/Value.h"
#include "platform/XKWeakCollections.h"

class QVWDBattleReport;

// What the war tells its screens; every operation is optional.
struct QVWorldDominationWarDelegate {
    virtual ~QVWorldDominationWarDelegate() = default;
    // A reply carried war info, or the info was cleared.
    virtual void worldDominationWarChanged() {}
    virtual void worldDominationWarTimerEnded() {}
    // The uplink announced the end, or the close, of the war.
    virtual void worldDominationWarEnded() {}
    virtual void worldDominationWarClosed() {}
    // Guild points changed while not frozen, or a battle's replay finished.
    virtual void worldDominationPointsChanged() {}
    // An attack was accepted; its battle report is awaited.
    virtual void worldDominationBattlePending() {}
    virtual void worldDominationBattleOccurred(const std::shared_ptr<QVWDBattleReport>& /*report*/) {}
    virtual void worldDominationPendingBattleTimedout() {}
    virtual void worldDominationPendingBattleError(const std::string& /*failureCode*/) {}
    virtual void worldDominationStateChanged(const std::string& /*state*/) {}
    virtual void worldDominationEnemyStandingDefenseLeaderChanged() {}
};

// The energy store tells its delegate of a successful refill.
struct QVWDEnergyStoreProtocol {
    virtual ~QVWDEnergyStoreProtocol() = default;
    virtual void didRefillStamina() = 0;
};

// The last attack asked for, kept to send it again after a refill.
class QVWorldDominationAttackInfo : public platform::Object {
    PLATFORM_CLASS(QVWorldDominationAttackInfo)
public:
    static std::shared_ptr<QVWorldDominationAttackInfo> create() { return platform::makeObject<QVWorldDominationAttackInfo>(); }
    QVBattleType battleType = QVBattleType::Normal;  // Player, Fortification (the barrier) or Bunker once asked for
    std::string playerId;          // the target's war player id; empty for the barrier and the bunker
    bool powerAttack = false;
};

class QVWorldDominationWar : public platform::Object,
                             public QVTimerManagerProtocol,
                             public QVWDEnergyStoreProtocol,
                             public QVWorldDominationGetWarInfoCommandProtocol,
                             public QVWorldDominationGetWarInfoCommandNonBlockingProtocol,
                             public QVWorldDominationGetWarStateCommandProtocol,
                             public QVWorldDominationBattlePlayerCommandProtocol,
                             public QVWorldDominationBattleFortificationCommandProtocol,
                             public QVWorldDominationBattleBunkerCommandProtocol,
                             public QVWorldDominationGetWarResultCommandProtocol {
    PLATFORM_CLASS(QVWorldDominationWar)
public:
    static constexpr const char* kStateNotInWar = "wd_state_not_in_war";
    static constexpr const char* kStatePending = "wd_state_pending";
    static constexpr const char* kStateReady = "wd_state_ready";
    static constexpr const char* kStatePostWar = "wd_state_post_war";
    static constexpr const char* kOutOfStamina = "NOT_ENOUGH_STAMINA_TO_ATTACK";
    static constexpr double kPendingBattleSeconds = 25;

    static std::shared_ptr<QVWorldDominationWar> create() { return platform::makeObject<QVWorldDominationWar>(); }
    // The local player's war, or none.
    static std::shared_ptr<QVWorldDominationWar> localWar();

    // Takes one reply (service type 0 to 4), key by key in a fixed order.
    void notifyDataDownloaded(const platform::Value& reply, int serviceType);

    // A second registration of the same object makes a second entry.
    void addDelegate(const std::shared_ptr<platform::Object>& delegate) { delegates_.addObject(delegate); }

    // The server's state; none until a reply carries one.
    const std::optional<std::string>& state() const { return state_; }
    const std::shared_ptr<QVWorldDominationInfo>& worldDominationInfo() const { return info_; }
    void setWorldDominationInfo(std::shared_ptr<QVWorldDominationInfo> info) { info_ = std::move(info); }
    bool uplinkMatched() const { return uplinkMatched_; }
    void setUplinkMatched(bool matched) { uplinkMatched_ = matched; }
    bool syncEnabled() const { return syncEnabled_; }
    // On: the first refresh comes after one interval. Off: the scheduled refresh is dropped.
    void setSyncEnabled(bool enabled);

    // The blocking war-info request; nothing without the player's war player id.
    void refreshInfo();
    void refreshState();
    void startWar();
    // The war is over here at once (no request).
    void endWar();
    void closeWar();
    // Asks for the last war's report when the active event is the war's.
    void showPopupForLastWar();

    void attackPlayerWithWDPlayerId(const std::string& wdPlayerId, bool powerAttack);
    void attackGuildFortificationWithPowerAttack(bool powerAttack);
    void attackGuildBunkerWithPowerAttack(bool powerAttack);
    // The war scene's replay of the awaited battle has ended.
    void battleSimulationOver();

    // Seconds until the war's end, never negative; 0 without an end.
    double warTimeleft() const;
    bool isWarOver() const;
    // Opens the energy store, out of energy, for the refusal that means it.
    void checkErrorStringForOutOfStamina(const std::string& reason);
    void didRefillStamina() override;
    // Tells the delegates of a report that an early notification carried.
    void hackWhileServerReturnsBattleTooEarly(const std::shared_ptr<QVWDBattleReport>& report);

    // What the screens and tests read.
    // The kind of the battle asked for and not yet reported; none when nothing is pending.
    std::optional<QVBattleType> battleType() const { return battleType_; }
    const std::string& pendingBattlePlayerId() const { return pendingBattlePlayerId_; }
    bool freezePoints() const { return freezePoints_; }
    const std::shared_ptr<QVWorldDominationAttackInfo>& attackInfo() const { return attackInfo_; }
    const std::shared_ptr<QVTimer>& pendingBattleTimer() const { return pendingBattleTimer_; }
    const std::shared_ptr<QVTimer>& warEndTimer() const { return warEndTimer_; }
    const std::shared_ptr<QVTimer>& syncTimer() const { return syncTimer_; }

    // Command callbacks.
    void serviceDidFinishWorldDominationGetWarInfo(const std::shared_ptr<QVWorldDominationInfo>& info) override;
    void serviceDidFinishWorldDominationGetWarInfoWithError(const std::string& reason) override;
    void serviceDidFinishWorldDominationBattlePlayer() override;
    void serviceDidFinishWorldDominationBattlePlayerWithError(const std::string& reason) override;
    void serviceDidFinishWorldDominationBattleFortification() override;
    void serviceDidFinishWorldDominationBattleFortificationWithError(const std::string& reason) override;
    void serviceDidFinishWorldDominationBattleBunker() override;
    void serviceDidFinishWorldDominationBattleBunkerWithError(const std::string& reason) override;
    void serviceDidFinishWorldDominationGetWarResult(const std::shared_ptr<QVWorldDominationWarResult>& result) override;
    void timerEventDidComplete(const std::shared_ptr<QVTimer>& timer) override;

private:
    template <class... Params, class... Args>
    void tellDelegates(void (QVWorldDominationWarDelegate::*selector)(Params...), const Args&... args) {
        delegates_.makeObjectsPerformSelector(selector, args...);
    }
    std::weak_ptr<QVTimerManagerProtocol> timerDelegate();
    std::shared_ptr<QVTimer> startTimer(double seconds);
    static void cancel(std::shared_ptr<QVTimer>& timer);
    static std::string localWDPlayerId();
    static void updateChatChannels();

    void takeWarInfo(const platform::Value& reply, int serviceType);
    void takeState(const platform::Value& reply);
    void takeLastWarId(const platform::Value& reply);
    void takeBattleReport(const platform::Value& reply);
    void takeWarDetails(const platform::Value& reply);

    void beginAttack(QVBattleType battleType, const std::string& playerId, bool powerAttack);
    void attackAccepted();
    // A refused attack request: nothing is pending any more and the points thaw.
    void attackRefused(const std::string& reason);
    void endPendingBattle();
    void startInfoSyncTimer();

    std::optional<std::string> state_;
    std::shared_ptr<QVWorldDominationInfo> info_;
    XKWeakArray<platform::Object> delegates_;
    std::optional<QVBattleType> battleType_;
    std::string pendingBattlePlayerId_;
    std::shared_ptr<QVTimer> pendingBattleTimer_, warEndTimer_, syncTimer_;
    bool freezePoints_ = false;
    std::shared_ptr<QVWorldDominationAttackInfo> attackInfo_;
    bool uplinkMatched_ = false;
    bool syncEnabled_ = false;
};
