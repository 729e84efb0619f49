#pragma once
// Push registration and the game's one local notification: the crate-ready reminder, scheduled
// when the application goes to the background and fired when the random timed reward can be
// claimed, at most a set number of times per period. Main thread only.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/LocalNotifications.h"
#include "platform/Object.h"

// What the manager reads of the game beyond the shared game properties and the timer manager.
struct QVNotificationManagerGame {
    virtual ~QVNotificationManagerGame() = default;
    // The local player's seconds until the random timed reward can be claimed; 0 or less once it
    // can (and without a player).
    virtual double secondsLeftForRandomTimedReward() const { return 0; }
};

// The game's key in a local notification's user info, so that it can find its notifications again.
struct QVLocalNotificationKey {
    static constexpr const char* kUserInfoKey = "qv_local_notification_key";
    static std::optional<std::string> key(const platform::LocalNotification& notification);
    // Adds or replaces the key; the other user-info entries stay.
    static void setKey(platform::LocalNotification& notification, const std::string& key);
};

class QVNotificationManager : public platform::Object {
    PLATFORM_CLASS(QVNotificationManager)
public:
    static constexpr const char* kLastDateKey = "qv_local_notification_random_timed_reward_last_date";
    static constexpr const char* kCountKey = "qv_local_notification_random_timed_reward_count";
    static constexpr const char* kClaimRandomTimedRewardKey = "claim_random_timed_reward";
    static constexpr const char* kClaimRandomTimedRewardBody = "Your crate is ready to be collected!";
    static constexpr const char* kClaimRandomTimedRewardAction = "Collect reward!";

    static std::shared_ptr<QVNotificationManager> create() { return platform::makeObject<QVNotificationManager>(); }

    // Held weakly: the game object owns the manager.
    void setGame(const std::weak_ptr<QVNotificationManagerGame>& game) { game_ = game; }

    // Badge, sound and alert.
    void registerForRemoteNotifications();
    // Cancels every scheduled local notification, one by one.
    void resetLocalNotifications();
    // On entering the background: schedules the crate notification when it is due.
    void registerLocalNotifications();
    bool canScheduleClaimRandomTimedRewardNotification() const;
    void scheduleLocalNotification(const platform::LocalNotification& notification);
    std::optional<platform::LocalNotification> localNotificationForKey(const std::string& key) const;
    std::vector<platform::LocalNotification> scheduledLocalNotifications() const;

private:
    std::weak_ptr<QVNotificationManagerGame> game_;
};
