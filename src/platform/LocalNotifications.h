#pragma once
// The notification service stand-in. There is no notification service on Linux: scheduled local
// notifications are recorded (a log line, and a property-list file in the per-user state folder
// so that the schedule survives a relaunch) but never shown. Remote registration always fails,
// as there is no push service; the answer reaches the application delegate on the main loop.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/Value.h"

namespace platform {

class Application;

struct LocalNotification {
    Date fireDate;
    std::string alertBody;
    std::string alertAction;
    // Only property-list values (no nulls, no typed objects) can be scheduled.
    Dictionary userInfo;

    bool operator==(const LocalNotification&) const = default;
};

// Remote notification types, combined as a mask.
enum RemoteNotificationType : unsigned {
    kRemoteNotificationTypeNone = 0,
    kRemoteNotificationTypeBadge = 1,
    kRemoteNotificationTypeSound = 2,
    kRemoteNotificationTypeAlert = 4,
};

// Adopted by the application delegate to hear how remote registration went.
struct RemoteNotificationsDelegate {
    virtual ~RemoteNotificationsDelegate() = default;
    virtual void applicationDidRegisterForRemoteNotifications(Application& /*app*/, const Bytes& /*deviceToken*/) {}
    virtual void applicationDidFailToRegisterForRemoteNotifications(Application& /*app*/, const Error& /*error*/) {}
};

class LocalNotifications {
public:
    static constexpr const char* kErrorDomain = "RemoteNotificationsErrorDomain";
    static constexpr std::int64_t kErrorNoPushService = 1;

    // <userStateDir>/local-notifications.plist
    static std::filesystem::path defaultFile();
    // The process's instance, created on first use over the default file; tests install their own.
    static std::shared_ptr<LocalNotifications> shared();
    static void setShared(std::shared_ptr<LocalNotifications> instance);

    explicit LocalNotifications(std::filesystem::path file);
    const std::filesystem::path& file() const { return file_; }

    // False (and nothing scheduled) when the user info holds something a property list cannot.
    bool scheduleLocalNotification(const LocalNotification& notification);
    // Removes the first scheduled notification equal to this one.
    void cancelLocalNotification(const LocalNotification& notification);
    void cancelAllLocalNotifications();
    std::vector<LocalNotification> scheduledLocalNotifications() const;

    // Answers later, on the main loop, to the application delegate when it adopts
    // RemoteNotificationsDelegate: always a failure here.
    void registerForRemoteNotificationTypes(unsigned types);
    // The types most recently asked for.
    unsigned requestedRemoteNotificationTypes() const;

    std::int64_t applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(std::int64_t number);

private:
    void loadLocked() const;
    void writeLocked() const;

    std::filesystem::path file_;
    mutable std::mutex mutex_;
    mutable bool loaded_ = false;
    mutable std::vector<LocalNotification> scheduled_;
    unsigned requestedTypes_ = kRemoteNotificationTypeNone;
    std::int64_t badge_ = 0;
};

}  // namespace platform
