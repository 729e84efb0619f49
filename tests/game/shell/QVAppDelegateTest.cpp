// The application delegate's life cycle: the server picker switch, the restart after a long
// absence, the game object's release and re-creation on a restart, and the crash-report upload.
#include <gtest/gtest.h>

#include <bzlib.h>

#include "game/data/QVSharedGameProperties.h"
#include "game/records/QVUserInfo.h"
#include "game/shell/QVAppDelegate.h"
#include "game/shell/QVGame.h"
#include "game/shell/QVGameView.h"
#include "game/shell/QVLoadingScene.h"
#include "game/ui/QVMainView.h"
#include "platform/Application.h"
#include "platform/Clock.h"
#include "platform/Encodings.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/ui/Window.h"
#include "scenegraph/SPView.h"
#include "services/GameCommandTestSupport.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

namespace {

TEST(QVAppDelegateServerPicker, ShowsOnlyOutsideProductionUnlessTheEnvironmentSaysYes) {
    struct Row {
        bool production;
        const char* skip;
        bool shows;
    } rows[] = {{true, nullptr, false}, {true, "no", false},  {false, nullptr, true}, {false, "YES", false},
                {false, "yes", false},  {false, "Yes", false}, {false, "no", true},   {false, "", true}, {false, "YES ", true}};
    for (const auto& r : rows)
        EXPECT_EQ(QVAppDelegateCommon::willShowServerSelector(r.production, r.skip), r.shows)
            << r.production << " " << (r.skip ? r.skip : "(unset)");
}

class CountingDelegate : public QVAppDelegateCommon {
public:
    void restartGameInstance() override { ++restarts; }
    int restarts = 0;
};

TEST(QVAppDelegateLifeCycle, RestartsOnlyAfterMoreThanThreeMinutesAway) {
    auto clock = std::make_shared<platform::ManualClock>(500.0);
    auto previous = platform::Clock::shared();
    platform::Clock::setShared(clock);
    auto app = platform::Application::create();
    auto d = std::make_shared<CountingDelegate>();

    d->applicationDidBecomeActive(*app);  // the first activation: never a restart
    EXPECT_EQ(d->restarts, 0);
    d->applicationWillResignActive(*app);
    clock->advance(180.0);
    d->applicationDidBecomeActive(*app);
    EXPECT_EQ(d->restarts, 0);  // exactly 180 s is not more
    d->applicationWillResignActive(*app);
    clock->advance(180.001);
    d->applicationDidBecomeActive(*app);
    EXPECT_EQ(d->restarts, 1);
    // Returning to the foreground reports the app open again.
    const int opens = d->appOpenReports();
    d->applicationWillEnterForeground(*app);
    EXPECT_EQ(d->appOpenReports(), opens + 1);
    platform::Clock::setShared(previous);
}

// A real delegate over a headless window, logging in to the development server.
struct QVAppDelegateRestart : ::testing::Test {
    cmdtest::GameEnv game;
    qvtest::DevServerProcess server;
    qvtest::TempDir temp;
    std::unique_ptr<platform::Window> window;
    std::shared_ptr<QVAppDelegate> delegate;

    void SetUp() override {
        ASSERT_TRUE(server.running()) << server.error();
        platform::Paths::setDataDir(temp / "data");
        platform::UserDefaults::resetStandard();
        game.env.setServer(server.baseUrl());
        platform::WindowOptions options;
        options.headless = true;
        platform::Error error;
        window = platform::Window::create(options, *game.env.loop, &error);
        ASSERT_TRUE(window) << error.localizedDescription();
        delegate = std::make_shared<QVAppDelegate>(*window, *game.env.loop);
        QVAppDelegateCommon::setSharedDelegate(delegate);
        delegate->createWindow();
        delegate->createGame();
    }
    void TearDown() override {
        QVAppDelegateCommon::setSharedDelegate(nullptr);
        delegate.reset();
        window.reset();
        game.env.loop->runUntilIdle();
        platform::UserDefaults::resetStandard();
        // What the game's log-in left in the process.
        QVUserInfo::setSharedInstance(nullptr);
        QVSharedGameProperties::resetSharedInstance();
        RGGameInformation::sharedInstance()->setIsStartupComplete(false);
    }
};

TEST_F(QVAppDelegateRestart, TheGameIsReleasedAtOnceAndMadeAgainAfterAFifthOfASecondOnlyOnce) {
    ASSERT_TRUE(delegate->gameObject());
    std::weak_ptr<QVGame> first = delegate->gameObject();
    EXPECT_EQ(QVGame::sharedInstance(), delegate->gameObject());
    EXPECT_TRUE(qvSceneIs<QVLoadingScene>(delegate->gameObject()->currentScene()));
    EXPECT_EQ(delegate->gameView()->stage(), delegate->gameObject()->gameView());
    auto rootView = delegate->viewController()->view();

    QVAppDelegateCommon::restartGame();
    EXPECT_TRUE(first.expired());
    EXPECT_EQ(QVGame::sharedInstance(), nullptr);
    EXPECT_EQ(QVGameCommon::sharedInstance(), nullptr);
    EXPECT_EQ(delegate->gameView()->stage(), nullptr);
    // The old game's layers left the root view with it.
    EXPECT_TRUE(rootView->subviews().empty());

    // A second request before the new game exists makes no second game.
    game.env.clock->advance(0.1);
    game.env.loop->runUntilIdle();
    QVAppDelegateCommon::restartGame();
    EXPECT_EQ(delegate->gameObject(), nullptr);
    game.env.clock->advance(0.099);
    game.env.loop->runUntilIdle();
    EXPECT_EQ(delegate->gameObject(), nullptr);
    game.env.clock->advance(0.002);
    game.env.loop->runUntilIdle();
    ASSERT_TRUE(delegate->gameObject());
    auto second = delegate->gameObject();
    EXPECT_EQ(QVGame::sharedInstance(), second);
    EXPECT_EQ(delegate->gameView()->stage(), second->gameView());
    game.env.clock->advance(1.0);
    game.env.loop->runUntilIdle();
    EXPECT_EQ(delegate->gameObject(), second);
    // The window, the scene view and the root view controller stayed.
    EXPECT_EQ(delegate->viewController()->view(), rootView);
    EXPECT_FALSE(rootView->subviews().empty());
}

}  // namespace

// The upload of a crash report: its text form, bzip2-packed and base64-encoded, with the locale,
// the crashed build and the exception.
TEST(QVAppDelegateCrashReport, UploadCarriesThePackedTextLocaleBuildAndException) {
    auto unpack = [](const std::string& base64) {
        const auto packed = platform::dataWithBase64EncodedString(base64);
        std::string out(64 * 1024, '\0');
        unsigned int size = static_cast<unsigned int>(out.size());
        const int rc = BZ2_bzBuffToBuffDecompress(out.data(), &size, const_cast<char*>(reinterpret_cast<const char*>(packed.data())),
                                                  static_cast<unsigned int>(packed.size()), 0, 0);
        out.resize(rc == BZ_OK ? size : 0);
        return out;
    };
    const std::string head = "qvclient crash report 1\nversion: 812\nprocess: qvclient\npid: 7\ntime: 1700000000\nsignal: 11 SIGSEGV\n";
    struct Case {
        std::string report;
        std::string locale;
        std::string tail;
    } cases[] = {
        // A tiny report: the packed form is larger than the text and must still be whole.
        {head + "backtrace:\n", "fr-FR", ",locale=fr-FR,crashed_build_num=812,exception=<null>"},
        {head + "exception-name: std::runtime_error\nexception-reason: boom\nbacktrace:\nqvclient(main+0x1c) [0x4005d6]\n", "",
         R"(,locale=unknown,crashed_build_num=812,exception={"name":"std::runtime_error","reason":"boom"})"},
    };
    for (const auto& c : cases) {
        auto upload = QVAppDelegateCommon::crashUploadForReport(c.report, c.locale);
        ASSERT_TRUE(upload);
        const std::size_t comma = upload->message.find(',');
        ASSERT_NE(comma, std::string::npos);
        EXPECT_EQ(upload->message.substr(comma), c.tail);
        EXPECT_EQ(unpack(upload->message.substr(0, comma)), upload->text);
        EXPECT_NE(upload->text.find("Exception Type:  SIGSEGV (11)"), std::string::npos) << upload->text;
        EXPECT_NE(upload->text.find("Version:         812"), std::string::npos) << upload->text;
    }
    EXPECT_FALSE(QVAppDelegateCommon::crashUploadForReport("not a report", "en-US"));
}
