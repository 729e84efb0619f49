/*
 * Keeps a list of scheduled notifications in memory and mirrors it in a property-list file. The
 * file is read once, on the first call that needs the list, and each change then writes the whole
 * list again. One mutex per instance guards the list, the requested remote types and the badge
 * number; a separate one guards the shared instance. Remote registration only records the types
 * and posts a failure to the main loop, where the application delegate hears of it.
 */
#include "platform/LocalNotifications.h"

#include "platform/Application.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "platform/PropertyList.h"
#include "platform/StateFiles.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr const char* kScheduledKey = "scheduled";
constexpr const char* kFireDateKey = "fireDate";
constexpr const char* kAlertBodyKey = "alertBody";
constexpr const char* kAlertActionKey = "alertAction";
constexpr const char* kUserInfoKey = "userInfo";

std::mutex& notificationsMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<LocalNotifications>& notificationsSlot() {
    static std::shared_ptr<LocalNotifications> s;
    return s;
}

// Writes all four keys even when a text or the user info is empty, because fromValue refuses an
// entry that lacks one of them.
Value toValue(const LocalNotification& n) {
    return Value(Dictionary{{kFireDateKey, n.fireDate},
                            {kAlertBodyKey, n.alertBody},
                            {kAlertActionKey, n.alertAction},
                            {kUserInfoKey, n.userInfo}});
}

std::optional<LocalNotification> fromValue(const Value& v) {
    auto date = v.get<Date>(kFireDateKey);
    auto body = v.get<std::string>(kAlertBodyKey);
    auto action = v.get<std::string>(kAlertActionKey);
    auto info = v.get<Dictionary>(kUserInfoKey);
    if (!date || !body || !action || !info) return std::nullopt;
    return LocalNotification{*date, *body, *action, *info};
}

// The whole file or nothing: a damaged entry makes the file unreadable, so that the next write
// cannot silently drop what could not be read.
std::optional<std::vector<LocalNotification>> parseSchedule(const Value& root) {
    // An empty array is a valid, empty schedule; only a missing or wrongly typed list counts as
    // unreadable.
    const Value* list = root.find(kScheduledKey);
    if (!list || !list->isArray()) return std::nullopt;
    std::vector<LocalNotification> out;
    for (const Value& entry : list->array()) {
        auto n = fromValue(entry);
        if (!n) return std::nullopt;
        out.push_back(std::move(*n));
    }
    return out;
}

}  // namespace

fs::path LocalNotifications::defaultFile() { return Paths::userStateDir() / "local-notifications.plist"; }

// The lock covers both the test and the creation, so two threads cannot make two instances over
// the same file. After setShared with null, the next call makes a new default instance.
std::shared_ptr<LocalNotifications> LocalNotifications::shared() {
    std::lock_guard lock(notificationsMutex());
    auto& s = notificationsSlot();
    if (!s) s = std::make_shared<LocalNotifications>(defaultFile());
    return s;
}

void LocalNotifications::setShared(std::shared_ptr<LocalNotifications> instance) {
    std::lock_guard lock(notificationsMutex());
    notificationsSlot() = std::move(instance);
}

LocalNotifications::LocalNotifications(fs::path file) : file_(std::move(file)) {}

// Needs mutex_ held. It is const, with the list and flag mutable, because merely asking for the
// schedule can trigger the first read.
void LocalNotifications::loadLocked() const {
    if (loaded_) return;
    // Set before the outcome is known, so a missing or unreadable file is not tried again; the
    // schedule then starts empty.
    loaded_ = true;
    std::error_code ec;
    if (!fs::exists(file_, ec)) return;
    std::string data;
    Error err;
    std::optional<Value> parsed;
    if (readFile(file_, data)) parsed = PropertyList::parse(data, &err);
    if (parsed) {
        if (auto list = parseSchedule(*parsed)) {
            scheduled_ = std::move(*list);
            return;
        }
    }
    // Reached when the file cannot be read, cannot be parsed or holds something other than a
    // schedule. Moving it away keeps the next writeLocked from replacing its contents.
    moveFileAside(file_, parsed ? "not a list of local notifications" : err.localizedDescription());
}

// Needs mutex_ held and loadLocked done, or entries still only in the file would be overwritten. A
// failure is just logged: the list in memory stays ahead of the file until a later write succeeds,
// which then stores everything.
void LocalNotifications::writeLocked() const {
    Array list;
    list.reserve(scheduled_.size());
    for (const LocalNotification& n : scheduled_) list.push_back(toValue(n));
    Error err;
    auto text = PropertyList::serialize(Value(Dictionary{{kScheduledKey, Value(std::move(list))}}), PropertyListFormat::XML, &err);
    if (!text || !Paths::ensureDir(file_.parent_path()) || !writeFileAtomically(file_, *text))
        logError("local notifications could not be written to %s", file_.c_str());
}

bool LocalNotifications::scheduleLocalNotification(const LocalNotification& notification) {
    Error err;
    // A trial run whose output is thrown away. The list is serialized as a whole, so one entry
    // that cannot be stored would keep all the others from being written too.
    if (!PropertyList::serialize(Value(notification.userInfo), PropertyListFormat::XML, &err)) {
        logError("local notification \"%s\" not scheduled: its user info cannot be stored (%s)", notification.alertBody.c_str(),
                 err.localizedDescription().c_str());
        return false;
    }
    std::lock_guard lock(mutex_);
    loadLocked();
    // Equal notifications are not merged: scheduling the same one twice makes two entries, and
    // each cancel removes one.
    scheduled_.push_back(notification);
    writeLocked();
    logInfo("local notification scheduled for %s: \"%s\" (%s)", Value(notification.fireDate).description().c_str(),
            notification.alertBody.c_str(), notification.alertAction.c_str());
    return true;
}

void LocalNotifications::cancelLocalNotification(const LocalNotification& notification) {
    std::lock_guard lock(mutex_);
    loadLocked();
    for (auto it = scheduled_.begin(); it != scheduled_.end(); ++it) {
        // Compares the fire date, both texts and the user info. Erasing invalidates the iterator,
        // so the loop must end here; without a match nothing is written or logged.
        if (*it == notification) {
            scheduled_.erase(it);
            writeLocked();
            logInfo("local notification cancelled: \"%s\"", notification.alertBody.c_str());
            return;
        }
    }
}

void LocalNotifications::cancelAllLocalNotifications() {
    std::lock_guard lock(mutex_);
    // Loading first moves an unreadable file out of the way before the empty list is written, and
    // keeps a later call from reading old entries back in.
    loadLocked();
    scheduled_.clear();
    writeLocked();
    logInfo("all local notifications cancelled");
}

std::vector<LocalNotification> LocalNotifications::scheduledLocalNotifications() const {
    std::lock_guard lock(mutex_);
    loadLocked();
    return scheduled_;
}

void LocalNotifications::registerForRemoteNotificationTypes(unsigned types) {
    {
        // Held just for the assignment, so neither logging nor posting happens under the lock.
        std::lock_guard lock(mutex_);
        requestedTypes_ = types;
    }
    logInfo("registering for remote notifications (types %u)", types);
    MainLoop::main().post([] {
        // Looked up when the task runs, so the answer goes to whichever delegate is set by then;
        // one that does not adopt RemoteNotificationsDelegate hears nothing.
        auto app = Application::shared();
        auto delegate = std::dynamic_pointer_cast<RemoteNotificationsDelegate>(app->delegate());
        if (!delegate) return;
        delegate->applicationDidFailToRegisterForRemoteNotifications(
            *app, Error::withDescription(kErrorDomain, kErrorNoPushService, "remote notifications are not available: there is no push service"));
    });
}

unsigned LocalNotifications::requestedRemoteNotificationTypes() const {
    std::lock_guard lock(mutex_);
    return requestedTypes_;
}

// The badge lives in memory only: it is not part of the file and starts at 0 in each new instance.
std::int64_t LocalNotifications::applicationIconBadgeNumber() const {
    std::lock_guard lock(mutex_);
    return badge_;
}

void LocalNotifications::setApplicationIconBadgeNumber(std::int64_t number) {
    std::lock_guard lock(mutex_);
    badge_ = number;
}

}  // namespace platform
