/*
 * Covers scheduling, cancelling and storing local notifications, and the failure reply to remote
 * registration. The schedule lives in a property list, so the tests open a second
 * LocalNotifications on the same path to see what was really saved. Data that cannot be stored is
 * refused up front, and a file that cannot be understood is set aside and treated as empty. The
 * remote test needs a main loop and an application installed process-wide, and clears both when
 * done.
 */
#include <gtest/gtest.h>

#include <functional>

#include "platform/Application.h"
#include "platform/LocalNotifications.h"
#include "platform/MainLoop.h"
#include "platform/Paths.h"
#include "support/TempDir.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

// Equal arguments give equal notifications, which the comparisons and cancellations below depend
// on. The action text is the same throughout.
LocalNotification note(double fire, const std::string& body, Dictionary info = {}) {
    return LocalNotification{Date{fire}, body, "Open", std::move(info)};
}

}  // namespace

TEST(LocalNotifications, TheScheduleIsKeptInAFileAndSurvivesARelaunch) {
    qvtest::TempDir dir;
    // The test does not create the state directory, so the first save has to.
    const fs::path file = dir / "state" / "local-notifications.plist";
    {
        LocalNotifications center(file);
        EXPECT_TRUE(center.scheduledLocalNotifications().empty());
        ASSERT_TRUE(center.scheduleLocalNotification(note(100, "a", Dictionary{{"k", "v"}, {"n", 3}})));
        ASSERT_TRUE(center.scheduleLocalNotification(note(200, "b")));
        // Equal to the first on purpose: duplicates are kept as separate entries.
        ASSERT_TRUE(center.scheduleLocalNotification(note(100, "a", Dictionary{{"k", "v"}, {"n", 3}})));
    }
    // The first center was destroyed with its scope, so whatever is listed now came from the file.
    LocalNotifications relaunched(file);
    auto list = relaunched.scheduledLocalNotifications();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0], note(100, "a", Dictionary{{"k", "v"}, {"n", 3}}));
    EXPECT_EQ(list[1], note(200, "b"));

    // Cancelling removes one equal notification; an unknown one changes nothing.
    relaunched.cancelLocalNotification(note(100, "a", Dictionary{{"k", "v"}, {"n", 3}}));
    relaunched.cancelLocalNotification(note(300, "never scheduled"));
    // From a, b, a the first match is removed, leaving b, a. The list stays in scheduling order,
    // not fire-date order, as 200 comes before 100.
    EXPECT_EQ(LocalNotifications(file).scheduledLocalNotifications(), (std::vector{note(200, "b"), note(100, "a", Dictionary{{"k", "v"}, {"n", 3}})}));

    relaunched.cancelAllLocalNotifications();
    EXPECT_TRUE(LocalNotifications(file).scheduledLocalNotifications().empty());
}

TEST(LocalNotifications, UserInfoThatCannotBeStoredIsRefused) {
    qvtest::TempDir dir;
    LocalNotifications center(dir / "n.plist");
    // A property list has no form for a null or for an arbitrary object, so the notification is
    // turned down whole rather than stored without that entry.
    EXPECT_FALSE(center.scheduleLocalNotification(note(1, "null inside", Dictionary{{"k", Value()}})));
    EXPECT_FALSE(center.scheduleLocalNotification(note(1, "object inside", Dictionary{{"k", std::make_shared<Object>()}})));
    EXPECT_TRUE(center.scheduledLocalNotifications().empty());
    // The refusal comes before any write, and listing an empty schedule does not create the file
    // either.
    EXPECT_FALSE(fs::exists(dir / "n.plist"));
}

TEST(LocalNotifications, ADamagedFileIsReportedKeptAsideAndIgnored) {
    // The cases fail at successive depths: the bytes do not parse, the root has the wrong type,
    // then a single entry lacks a required key. Even that last one sets the whole file aside.
    const struct {
        const char* what;
        std::string data;
    } cases[] = {
        {"not a property list", "\x01\x02 garbage"},
        {"not a dictionary", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)"},
        {"an entry without a fire date",
         R"(<?xml version="1.0"?><plist version="1.0"><dict><key>scheduled</key><array><dict>)"
         R"(<key>alertBody</key><string>x</string><key>alertAction</key><string>y</string>)"
         R"(<key>userInfo</key><dict/></dict></array></dict></plist>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::TempDir dir;
        const fs::path file = dir / "n.plist";
        ASSERT_TRUE(writeFileAtomically(file, c.data));
        LocalNotifications center(file);
        // The damage must have been noticed by the time this returns, since the copy set aside is
        // looked up next.
        EXPECT_TRUE(center.scheduledLocalNotifications().empty());
        const fs::path aside = qvtest::corruptCopyIn(dir.path());
        ASSERT_FALSE(aside.empty());
        EXPECT_EQ(qvtest::fileText(aside), c.data);
        // A damaged file does not block the store: the new entry is saved under the original name
        // and is the only one there.
        ASSERT_TRUE(center.scheduleLocalNotification(note(5, "fresh")));
        EXPECT_EQ(LocalNotifications(file).scheduledLocalNotifications(), std::vector{note(5, "fresh")});
    }
}

namespace {
// One object serves both interfaces: the application takes it as its delegate, and the
// registration result reaches it through RemoteNotificationsDelegate.
struct PushDelegate : ApplicationDelegate, RemoteNotificationsDelegate {
    std::vector<Error> failures;
    int registered = 0;
    void applicationDidRegisterForRemoteNotifications(Application&, const Bytes&) override { ++registered; }
    void applicationDidFailToRegisterForRemoteNotifications(Application&, const Error& e) override { failures.push_back(e); }
};
}  // namespace

TEST(LocalNotifications, RemoteRegistrationFailsOnTheMainLoop) {
    auto loop = std::make_shared<MainLoop>(std::make_shared<ManualClock>());
    // The center below is given neither loop nor application, so it has to find them through these
    // process-wide settings.
    MainLoop::setMain(loop);
    auto app = Application::create();
    Application::setShared(app);
    auto delegate = std::make_shared<PushDelegate>();
    app->setDelegate(delegate);

    qvtest::TempDir dir;
    LocalNotifications center(dir / "n.plist");
    center.registerForRemoteNotificationTypes(kRemoteNotificationTypeBadge | kRemoteNotificationTypeSound | kRemoteNotificationTypeAlert);
    // The three flags combine to 7, and the request is remembered although registration is going
    // to fail.
    EXPECT_EQ(center.requestedRemoteNotificationTypes(), 7u);
    EXPECT_TRUE(delegate->failures.empty());  // never from inside the call
    // Runs the queued callback; until then the failure is only pending.
    loop->runUntilIdle();
    ASSERT_EQ(delegate->failures.size(), 1u);
    EXPECT_EQ(delegate->failures[0].domain, LocalNotifications::kErrorDomain);
    EXPECT_EQ(delegate->registered, 0);

    // A delegate that does not listen is simply not told.
    auto plain = std::make_shared<ApplicationDelegate>();
    app->setDelegate(plain);
    center.registerForRemoteNotificationTypes(kRemoteNotificationTypeAlert);
    loop->runUntilIdle();
    EXPECT_EQ(delegate->failures.size(), 1u);

    // Both are shared by the whole process, so they are cleared to keep later tests from finding
    // this application or loop.
    Application::setShared(nullptr);
    MainLoop::setMain(nullptr);
}
