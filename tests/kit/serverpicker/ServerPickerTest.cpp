// The developer server picker against the development server: every download outcome, the list's
// order and filters, the QA addresses, and the screen drawn headless with taps through the
// window's input and time on the loop's manual clock.
#include <GLES/gl.h>
#include <SDL.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../ui/KitTestSupport.h"
#include "kit/JSONValue.h"
#include "kit/XKServerConfig.h"
#include "kit/serverpicker/GSPViewController.h"
#include "kit/serverpicker/XKServerSelector.h"
#include "platform/LaunchOptions.h"
#include "platform/Bundle.h"
#include "platform/NotificationCenter.h"
#include "platform/Paths.h"
#include "platform/Reachability.h"
#include "platform/UserDefaults.h"
#include "platform/Window.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"
#include "support/DevServerControl.h"
#include "support/DevServerProcess.h"
#include "support/TempDir.h"

namespace {

using RGBA = std::array<int, 4>;
// The path the list is requested under for the key "qv". Faults and the request log are matched by
// it, so it has to agree with what the model asks for.
const char* kListPath = "/servers/qv/.json";

// Gives each test its own development server process and temporary directory, and replaces the
// process-wide settings the pickers read. Tests may use the model alone, the drawn picker through
// open(), or the kit selector through openSelector().
class ServerPicker : public kittest::KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // A fatal failure here keeps the test body from running, so no test waits on a server that
        // never started.
        ASSERT_TRUE(server_.running()) << server_.error();
        platform::Paths::setDataDir(dir_ / "data");
        platform::UserDefaults::resetStandard();
        platform::LaunchOptions options;
        // The port is known only once the server runs, so the list address is built from it here.
        // It has to be in the launch options before a test creates a model or a picker.
        options.serverListURL = "http://127.0.0.1:" + std::to_string(server_.port());
        platform::LaunchOptions::setCurrent(options);
        XKServerConfig::resetShared();
        index_ = XKConfigurationIndex::createWithEncryptedIndexFile(std::filesystem::path(qvtest::binaryDir()) / "bundle" /
                                                                    XKConfigurationIndex::kFolder / "ConfigIndex.jsonc");
        XKConfigurationIndex::setSharedIndex(index_);
    }
    // The controllers go first, then the view window, then the platform window they were drawn in;
    // the shared settings are put back only after that, when no picker is left to use them. One
    // test also calls this midway and then SetUp again, so it has to leave the fixture ready for a
    // new start. It does not reset selections_.
    void TearDown() override {
        selectorRoot_.reset();
        root_.reset();
        picker_.reset();
        ui_.reset();
        window_.reset();
        platform::Reachability::shared()->setReachable(true);
        platform::LaunchOptions::setCurrent(platform::LaunchOptions{});
        platform::Bundle::resetMain();
        platform::UserDefaults::resetStandard();
        platform::Paths::setDataDir({});
        XKServerConfig::resetShared();
        KitTest::TearDown();
    }

    // Tells the running server how to answer a path. It has to be called before the request that
    // should meet the fault.
    void fault(const std::string& json) { qvtest::devServerControl(server_, "POST", "faults", json); }
    // Host and port without a scheme, the form the list uses for a server's address.
    std::string self() const { return "127.0.0.1:" + std::to_string(server_.port()); }
    // Stores the choice as an earlier run would have left it, so it belongs before open(). Without
    // a custom address that key is left untouched.
    void saveDefault(const std::string& name, const std::string& custom = {}) {
        auto& d = platform::UserDefaults::standard();
        d.setString(GSPModel::kDefaultServerKey, name);
        if (!custom.empty()) d.setString(GSPModel::kCustomAddressKey, custom);
    }

    // --- the model alone ---
    struct Outcome {
        // An empty name means that nothing has been posted yet, and download() uses it as its
        // finished flag. The message and code keep these defaults when a notification does not
        // carry them.
        std::string notification, message;
        long long code = 0;
    };
    // Runs one download to its end and returns what was posted. The three outcomes are observed
    // before the request starts, so one posted at once, as may happen offline, is not lost. The
    // wait keeps the loop turning because the reply comes over a real socket.
    Outcome download(const std::shared_ptr<GSPModel>& model) {
        Outcome out;
        auto token = std::make_shared<platform::Object>();
        for (const char* name : {GSPModel::kEmergencyOffNotification, GSPModel::kLoadSucceededNotification, GSPModel::kLoadFailedNotification})
            platform::NotificationCenter::defaultCenter().addObserver(
                token, name,
                [&out](const platform::Notification& n) {
                    out.notification = n.name;
                    // The lookup gives a pointer, null for an absent key, so outcomes without a
                    // message or code can share this handler.
                    if (auto* m = n.userInfo.find("message")) out.message = m->stringValue();
                    if (auto* c = n.userInfo.find("code")) out.code = c->intValue();
                },
                model);
        model->downloadServerList();
        EXPECT_TRUE(loop_->runUntil([&] { return !out.notification.empty(); }, 20));
        // The handlers write into a local through a reference, so they are removed before this
        // function returns.
        platform::NotificationCenter::defaultCenter().removeObserver(token.get());
        return out;
    }
    // Keeps the order of the list, so a single comparison checks both the sorting and the
    // filtering.
    static std::vector<std::string> names(const std::vector<GSPServerInfoPtr>& list) {
        std::vector<std::string> out;
        for (const auto& i : list) out.push_back(i->name());
        return out;
    }

    // --- the screen ---
    void open() {
        // Builds the picker as the application would, but in a window that is not shown. Defaults,
        // faults and reachability must be set before this, because creating the picker leads to
        // the first download.
        platform::WindowOptions options;
        options.device = platform::Device::current();
        options.headless = true;
        platform::Error error;
        window_ = platform::Window::create(options, *loop_, &error);
        ASSERT_TRUE(window_) << error.localizedDescription();
        ui_ = platform::ui::Window::create(window_->interfaceSize(), options.device.scale());
        // Events enter through the platform window and are passed on to the view window. The
        // handler reads ui_ when a touch arrives, so no touch may be sent after ui_ has been
        // reset.
        window_->setTouchHandler([this](const platform::TouchEvent& e) { ui_->handleTouchEvent(e); });
        root_ = GSPViewController::serverSelection([this] { ++selections_; }, "qv", ui_);
        // The root owns the picker. The second reference is for the tests, and both have to be
        // released before the picker can die.
        picker_ = std::dynamic_pointer_cast<GSPViewController>(root_->topViewController());
        ASSERT_TRUE(picker_);
    }
    // Both conditions are needed: the view stays hidden while there is no list to show, and during
    // a later reload it is visible while the model is still downloading.
    bool waitForList() {
        return loop_->runUntil([&] { return !picker_->view()->isHidden() && !picker_->model->isDownloading(); }, 20);
    }
    // Draws the views and keeps a copy of the pixels. at() and pixelsNear() read that copy, so a
    // change on screen is seen only after another call. The context is made current first because
    // the clear goes to whichever context is current.
    void frame() {
        window_->makeCurrent();
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ui_->draw(window_->context());
        pixels_ = window_->readPixels();
    }
    // Four bytes per pixel, row after row. With a drawable 480 wide, the point (10, 2) starts at
    // (2 * 480 + 10) * 4 = 3880. Fractions are cut off and no scale is applied, so the point must
    // be in drawable pixels and inside the drawable, after a frame() has filled the copy.
    RGBA at(double x, double y) const {
        const std::size_t i = (std::size_t(y) * window_->drawableWidth() + std::size_t(x)) * 4;
        return {pixels_[i], pixels_[i + 1], pixels_[i + 2], pixels_[i + 3]};
    }
    // Counts the pixels whose red, green and blue each lie within the tolerance; alpha is not
    // compared. For {52, 220, 0} and 8 that accepts red 44 to 60, green 212 to 228 and blue up to
    // 8. The right and bottom edges of the rectangle are left out.
    int pixelsNear(const platform::Rect& r, const RGBA& want, int tolerance = 8) const {
        int n = 0;
        for (double y = r.y; y < r.y + r.height; ++y)
            for (double x = r.x; x < r.x + r.width; ++x) {
                const RGBA p = at(x, y);
                if (std::abs(p[0] - want[0]) <= tolerance && std::abs(p[1] - want[1]) <= tolerance && std::abs(p[2] - want[2]) <= tolerance) ++n;
            }
        return n;
    }
    // The view's own origin is converted through its parents, while the size is taken from its
    // bounds as it stands.
    platform::Rect inWindow(const platform::ui::View& v) const {
        const auto o = v.convertToWindow({0, 0});
        return {o.x, o.y, v.bounds().width, v.bounds().height};
    }
    // Sends one event by the same way a real one takes, then lets the loop finish what it caused,
    // so the caller can check the result at once.
    void mouse(Uint32 type, double x, double y) {
        SDL_Event e{};
        e.type = type;
        // Motion and button events keep their coordinates in different members of the event union,
        // so each kind fills its own. The button mask marks the motion as a drag with the left
        // button held.
        if (type == SDL_MOUSEMOTION) {
            e.motion.state = SDL_BUTTON_LMASK;
            e.motion.x = int(x), e.motion.y = int(y);
        } else {
            e.button.button = SDL_BUTTON_LEFT;
            e.button.x = int(x), e.button.y = int(y);
        }
        window_->handleEvent(e);
        loop_->runUntilIdle();
    }
    // Presses and releases at the same central point with no time passing between, so the touch
    // cannot turn into a drag.
    void tap(const platform::ui::View& v) {
        const auto r = inWindow(v);
        mouse(SDL_MOUSEBUTTONDOWN, r.x + r.width / 2, r.y + r.height / 2);
        mouse(SDL_MOUSEBUTTONUP, r.x + r.width / 2, r.y + r.height / 2);
    }
    // Moves in ten equal steps of 0.02 s, 0.2 s in all. Going from 20 to 220, each step covers 20.
    // The clock is manual, so without the advance all the moves would carry the same time.
    void drag(double x, double y0, double y1) {
        mouse(SDL_MOUSEBUTTONDOWN, x, y0);
        for (int k = 1; k <= 10; ++k) {
            clock_->advance(0.02);
            mouse(SDL_MOUSEMOTION, x, y0 + (y1 - y0) * k / 10);
        }
        mouse(SDL_MOUSEBUTTONUP, x, y1);
    }
    // The countdown's clock moves one tick at a time, as the loop would see it.
    void ticks(int n) {
        // The loop is drained after each tick, so a timer that sets itself again can fire once for
        // every step.
        for (int k = 0; k < n; ++k) {
            clock_->advance(GSPConfirmationDialog::kTick);
            loop_->runUntilIdle();
        }
    }
    // The kit selector without a window, its list loaded (or its choice made).
    std::shared_ptr<XKServerSelectorViewController> openSelector() {
        // The root is kept in a member, because the returned selector is only the controller on
        // top of it.
        selectorRoot_ = XKServerSelectorViewController::serverSelectionForWindow(nullptr, [this] { ++selections_; }, "qv");
        auto selector = std::dynamic_pointer_cast<XKServerSelectorViewController>(selectorRoot_->topViewController());
        // A selection also ends the wait: when no list can be had, the selector goes on to
        // production and the array stays empty. A test that calls this again after a selection has
        // to set selections_ back to 0 first.
        EXPECT_TRUE(loop_->runUntil([&] { return !selector->serversArray.empty() || selections_ > 0; }, 20));
        return selector;
    }
    // Replaces the launch options as a whole, so nothing from SetUp's options remains. It affects
    // a selector opened afterwards.
    void useListService(const std::string& url) {
        platform::LaunchOptions options;
        options.serverListURL = url;
        platform::LaunchOptions::setCurrent(options);
    }
    std::shared_ptr<XKServerSelectorRootViewController> selectorRoot_;

    // An unset address reads as an empty string, which differs from each full address the tests
    // expect.
    std::string baseServerURL() const { return XKServerConfig::sharedInstance().baseServerURL().value_or(""); }

    // A member, so each test gets a fresh process without earlier faults or requests. It lives on
    // when a test calls TearDown and SetUp itself.
    qvtest::DevServerProcess server_;
    qvtest::TempDir dir_;
    std::unique_ptr<platform::Window> window_;
    std::shared_ptr<platform::ui::Window> ui_;
    std::shared_ptr<GSPRootViewController> root_;
    std::shared_ptr<GSPViewController> picker_;
    std::vector<std::uint8_t> pixels_;
    // Counts how often a picker reported a finished choice. The tests check it for 0 as well, to
    // show that nothing was started too early.
    int selections_ = 0;
};

}  // namespace

TEST_F(ServerPicker, EachDownloadOutcomeIsPostedAsTheListServiceAnswered) {
    struct Case {
        const char* what;
        std::string fault;  // empty: the fixture list
        const char* notification;
        const char* message;  // a prefix
        long long code;
    };
    // Ends just before the body's value, so each case adds its own body and closes the object. The
    // status is 200 throughout, which leaves the body alone to decide the outcome.
    const std::string status = std::string(R"({"path": ")") + kListPath + R"(", "kind": "status", "status": 200, "body": )";
    const std::vector<Case> cases = {
        {"list", "", GSPModel::kLoadSucceededNotification, "", 0},
        {"secret", status + R"("secret"})", GSPModel::kEmergencyOffNotification, "", 0},
        {"empty", status + R"(""})", GSPModel::kLoadFailedNotification, "Received empty data", 0},
        {"garbage", std::string(R"({"path": ")") + kListPath + R"(", "kind": "garbage"})", GSPModel::kLoadFailedNotification,
         "Failed to parse downloaded data to json", 0},
        {"not a list", status + R"("{\"name\": \"qa-a-b\"}"})", GSPModel::kLoadFailedNotification, "Failed to parse downloaded data to json", 0},
        {"dropped", std::string(R"({"path": ")") + kListPath + R"(", "kind": "close_mid_body"})", GSPModel::kLoadFailedNotification,
         "Download server list failed: ", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.fault.empty()) fault(c.fault);
        auto model = GSPModel::initWithGameKey("QV");  // the key is asked for in lower case
        const Outcome out = download(model);
        EXPECT_EQ(out.notification, c.notification);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. An empty prefix matches whatever was posted.
        EXPECT_EQ(out.message.rfind(c.message, 0), 0u) << out.message;
        // A code of -1 marks a case whose exact code is not fixed. It must still differ from the
        // not-connected code, which is the one that makes the picker offer a retry.
        if (c.code >= 0) EXPECT_EQ(out.code, c.code);
        else EXPECT_NE(out.code, GSPModel::kNotConnectedCode);
    }

    // The server is still running and could answer, so the failure below comes from the
    // reachability state alone.
    platform::Reachability::shared()->setReachable(false);
    const Outcome offline = download(GSPModel::initWithGameKey("qv"));
    EXPECT_EQ(offline.notification, GSPModel::kLoadFailedNotification);
    EXPECT_EQ(offline.code, GSPModel::kNotConnectedCode);
}

TEST_F(ServerPicker, TheListIsNewestDeploymentFirstUndatedLastWithoutIgnoredOrMalformedEntries) {
    auto model = GSPModel::initWithGameKey("qv");
    // The names have to be set before the download, because entries are left out while the list is
    // loaded.
    model->ignoreServersSet = {"qa-retired-server"};
    ASSERT_EQ(download(model).notification, GSPModel::kLoadSucceededNotification);
    // June, May, March, then the entry without a deployment time.
    EXPECT_EQ(names(model->qaServersArray),
              (std::vector<std::string>{"qa-local-devserver", "qa-older-server", "qa-oldest-server", "qa-undated-server"}));
    const auto& june = *model->qaServersArray[0];
    EXPECT_EQ(june.field(GSPServerInfo::kIPAddress), self());
    EXPECT_EQ(june.field(GSPServerInfo::kGitCommit), "abcdef");
    EXPECT_EQ(june.field(GSPServerInfo::kDeployDatetime), "2026-06-20 14:30");
    // No validity date reads as an empty field and counts as not expired, so a missing date never
    // marks a server as out of date.
    EXPECT_EQ(june.field(GSPServerInfo::kDataValidDatetime), "");
    EXPECT_FALSE(june.hasDataExpired());
    EXPECT_TRUE(model->qaServersArray[2]->hasDataExpired());  // valid until 2020
    EXPECT_TRUE(june.isReachable());

    // Equality, not a substring, leaves a server out.
    model->ignoreServersSet = {"qa-older"};
    // A number, a bare string and an entry whose name is not a string are skipped one by one
    // without failing the list. The last entry has wrong types only inside last_deploy, so it
    // stays and just those fields become empty.
    auto list = JSONValue(R"([1, "qa-x-y", {"name": 5, "ip_address": "h"}, {"name": "qa-older", "ip_address": "h"},
                              {"name": "qa-older-server", "ip_address": "h", "last_deploy": {"git_commit": 7, "deploy_datetime": "June"}}])");
    ASSERT_TRUE(list);
    ASSERT_TRUE(model->loadServerListWithJsonObject(*list));
    ASSERT_EQ(names(model->qaServersArray), (std::vector<std::string>{"qa-older-server"}));
    EXPECT_EQ(model->qaServersArray[0]->field(GSPServerInfo::kGitCommit), "");
    EXPECT_EQ(model->qaServersArray[0]->field(GSPServerInfo::kDeployDatetime), "");
    // A single object at the top is refused as a whole; only an array counts as a list.
    EXPECT_FALSE(model->loadServerListWithJsonObject(platform::Value(platform::Dictionary{})));
}

TEST_F(ServerPicker, AConfirmedQAServerGetsTheTagOfItsNameOrTheConfiguredOne) {
    auto model = GSPModel::initWithGameKey("qv");
    auto list = JSONValue(R"([{"name": "qa-alpha-1", "ip_address": "10.0.0.9:81"}, {"name": "nodashes", "ip_address": "10.0.0.8"},
                              {"name": "one-dash", "ip_address": "10.0.0.7"}])");
    // The order matters: the list is used only once it is known to have parsed.
    ASSERT_TRUE(list && model->loadServerListWithJsonObject(*list));
    // Fills the array of test servers, which the last check reads. Loading the list alone supplies
    // the QA servers.
    model->addFixedTestServers();
    struct Case {
        std::optional<std::string> tag;
        int row;
        std::string address;
    };
    // The tag is what stands between the first two dashes, so "qa-alpha-1" gives "alpha". A
    // configured tag goes before it, and also applies to a name that has no tag of its own.
    const std::vector<Case> cases = {
        {std::nullopt, 0, "http://10.0.0.9:81/alpha/"},
        {"qv", 0, "http://10.0.0.9:81/qv/"},
        // Without two "-" the name has no tag: the server's own address, never past the name.
        {std::nullopt, 1, "http://10.0.0.8/"},
        {std::nullopt, 2, "http://10.0.0.7/"},
        {"qv", 1, "http://10.0.0.8/qv/"},
    };
    for (const auto& c : cases) {
        model->customServerTag = c.tag;
        EXPECT_EQ(model->serverAddressForServer(*model->qaServersArray[static_cast<std::size_t>(c.row)]), c.address);
    }
    // A test server's address is taken as it stands.
    model->customServerTag = "qv";
    // The "?" makes a missing production address fail the comparison instead of letting two empty
    // values agree.
    EXPECT_EQ(model->serverAddressForServer(*model->testServersArray[0]), XKServerConfig::sharedInstance().productionServerURL().value_or("?"));
}

TEST_F(ServerPicker, TheListShowsReachableNamesInGreenAndTheSavedDefaultStartsAfterItsCountdown) {
    // This is the first name in the list. A saved default that is found there opens the countdown
    // instead of waiting for a tap.
    saveDefault("qa-local-devserver");
    open();
    ASSERT_TRUE(waitForList());
    auto dialog = picker_->confirmDialog;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->layout(), GSPConfirmationDialog::kLayoutCountdown);
    EXPECT_EQ(picker_->headerLabel->title(), " Server detail");

    // The first QA row's name, in #34DD00.
    dialog->setHidden(true);
    // The dialog is hidden for this frame so that it does not cover the row being measured. The
    // clock stands still meanwhile, so the countdown loses no time.
    frame();
    auto table = picker_->tableView();
    auto cell = std::dynamic_pointer_cast<GSPTableCell>(table->cellForRow({0, 0}));
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->serverNameLabel->title(), "qa-local-devserver");
    const RGBA green{52, 220, 0, 255};
    // The edges of the letters are blended with the background, so the test asks for more than 30
    // pixels near the color, not for an exact number. The message label beside it shows that the
    // green belongs to the name only.
    EXPECT_GT(pixelsNear(inWindow(*cell->serverNameLabel), green), 30);
    EXPECT_EQ(pixelsNear(inWindow(*cell->messageLabel), green), 0);
    dialog->setHidden(false);

    // 1.5 s in: the bar is half the dialog's width and the label rounds up to 2.
    ticks(150);
    EXPECT_EQ(selections_, 0);
    // The countdown lasts 3 s, so 150 ticks of 0.01 s are half of it. The remaining 1.5 s is shown
    // as 2.
    EXPECT_NEAR(dialog->countdownBar->frame().width, dialog->bounds().width / 2, dialog->bounds().width * 0.01);
    EXPECT_EQ(dialog->countdownLabel->title(), "Game will start in 2 sec...");
    frame();
    const platform::Rect bar = inWindow(*dialog->countdownBar);
    const platform::Rect box = inWindow(*dialog);
    // Samples the bar at a quarter and at three quarters of the dialog's width. With the fill at
    // one half, the first point is bright green and the second is not, which proves the drawn bar
    // and not just its frame.
    const RGBA fill = at(box.x + box.width * 0.25, bar.y + 3);
    EXPECT_NEAR(fill[1], 220, 8);
    EXPECT_LT(at(box.x + box.width * 0.75, bar.y + 3)[1], 120);

    // 150 and 160 ticks make 3.1 s, just past the end. The count of exactly 1 also shows that the
    // extra ticks do not report the choice again.
    ticks(160);
    EXPECT_EQ(selections_, 1);
    // The name "qa-local-devserver" gives the tag "local", which is appended to the server's
    // address.
    EXPECT_EQ(baseServerURL(), "http://" + self() + "/local/");
    EXPECT_FALSE(dialog->isCountingDown());
    EXPECT_FALSE(picker_->confirmDialog);
}

TEST_F(ServerPicker, ASavedCustomDefaultStartsTheStoredAddress) {
    saveDefault("custom", "http://10.1.2.3:8000/");
    open();
    ASSERT_TRUE(waitForList());
    ASSERT_TRUE(picker_->confirmDialog);
    EXPECT_EQ(picker_->confirmDialog->serverNameLabel->title(), "custom");
    // 305 ticks are 3.05 s, enough to run out the countdown. The stored address is then used as it
    // is, with no tag added.
    ticks(305);
    EXPECT_EQ(selections_, 1);
    EXPECT_EQ(baseServerURL(), "http://10.1.2.3:8000/");
}

TEST_F(ServerPicker, TapsOpenDetailsSaveTheDefaultAndTypeACustomAddress) {
    open();
    ASSERT_TRUE(waitForList());
    EXPECT_FALSE(picker_->confirmDialog);
    EXPECT_EQ(picker_->headerLabel->title(), " Select a server");
    auto table = picker_->tableView();
    frame();

    // A QA row: the details layout; Cancel closes it and keeps the list.
    tap(*table->cellForRow({0, 1}));
    auto dialog = picker_->confirmDialog;
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->layout(), GSPConfirmationDialog::kLayoutDetails);
    EXPECT_EQ(dialog->serverNameLabel->title(), "qa-older-server");
    EXPECT_EQ(dialog->confirmButton->title(), "OK");
    EXPECT_EQ(dialog->serverDetailLabel->title(),
              "Created by: builder\nGit Branch: release\nGit Commit: 012345\nDataset: small\nDeployed on: 2026-05-10 09:00");
    // The button is 2 short of half the group, which leaves room for a gap beside the confirm
    // button.
    EXPECT_NEAR(dialog->cancelButton->frame().width, dialog->buttonsGroup->bounds().width / 2 - 2, 0.01);
    EXPECT_FALSE(dialog->setAsDefaultView->isHidden());
    EXPECT_TRUE(dialog->countdownBar->isHidden());

    // The switch saves the default at once and takes it away again.
    auto sw = dialog->defaultSwitch();
    ASSERT_TRUE(sw);
    // A frame is drawn before the tap, since the tap aims at the switch's place in the window.
    frame();
    tap(*sw);
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(GSPModel::kDefaultServerKey), "qa-older-server");
    tap(*sw);
    // Asks for the object, not the string, to show that the key itself is gone and not merely set
    // to empty text.
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(GSPModel::kDefaultServerKey));
    tap(*dialog->cancelButton);
    EXPECT_FALSE(picker_->confirmDialog);
    // The local reference keeps the dialog alive after the picker has let go of it, so it can
    // still be asked whether it left the view tree.
    EXPECT_FALSE(dialog->superview());
    EXPECT_EQ(selections_, 0);

    // The custom row asks for an address; "Ok" stores it and opens its details.
    table->scrollToRow({1, 3}, platform::ui::ScrollPosition::Bottom, false);
    // The scroll is not animated, so one turn of the loop and one frame settle the table before
    // the cell of the custom row is asked for.
    loop_->runUntilIdle();
    frame();
    auto customCell = table->cellForRow({1, 3});
    ASSERT_TRUE(customCell);
    tap(*customCell);
    auto alert = ui_->visibleAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title(), "Input IP address");
    ASSERT_TRUE(alert->textFieldAtIndex(0));
    alert->textFieldAtIndex(0)->setText("10.9.8.7:99");
    // The button is found by its title, so its place in the alert may change. If the title is
    // missing, -1 remains and the check below stops the test before a wrong button is tapped.
    int ok = -1;
    for (int i = 0; i < alert->numberOfButtons(); ++i)
        if (alert->buttonTitleAtIndex(i) == "Ok") ok = i;
    ASSERT_GE(ok, 0);
    frame();
    tap(*alert->buttonView(ok));
    EXPECT_FALSE(ui_->visibleAlert());
    // Only host and port were typed; the scheme and the closing slash are added before the address
    // is stored. The same text then becomes the base address without another change.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(GSPModel::kCustomAddressKey), "http://10.9.8.7:99/");
    ASSERT_TRUE(picker_->confirmDialog);
    EXPECT_EQ(picker_->confirmDialog->serverNameLabel->title(), "custom");
    frame();
    tap(*picker_->confirmDialog->confirmButton);
    // Typing and storing the address made no selection. It takes the confirm button to finish the
    // choice.
    EXPECT_EQ(selections_, 1);
    EXPECT_EQ(baseServerURL(), "http://10.9.8.7:99/");
}

TEST_F(ServerPicker, PullToRefreshReloadsWithoutTheCountdown) {
    saveDefault("qa-local-devserver");
    open();
    ASSERT_TRUE(waitForList());
    ASSERT_TRUE(picker_->confirmDialog);
    frame();
    // The first countdown is cancelled by hand, so a dialog seen after the reload could only have
    // come from the reload.
    tap(*picker_->confirmDialog->cancelButton);
    ASSERT_FALSE(picker_->confirmDialog);
    frame();

    // The reload's reply is held, so the drag's own loop turns cannot finish the refresh before
    // it is looked at.
    fault(std::string(R"({"path": ")") + kListPath + R"(", "kind": "delay", "delay_ms": 3000})");
    const platform::Rect t = inWindow(*picker_->tableView());
    // Starts inside the table and pulls down by 200, far enough to set off the refresh, which
    // begins on its own during or right after the drag.
    drag(t.x + 100, t.y + 20, t.y + 220);
    EXPECT_TRUE(picker_->refreshControl->isRefreshing());
    ASSERT_TRUE(loop_->runUntil([&] { return !picker_->refreshControl->isRefreshing(); }, 20));
    EXPECT_FALSE(picker_->confirmDialog);
    auto requests = qvtest::devServerControl(server_, "GET", std::string("requests?path=") + kListPath);
    // One request from opening the picker and one from the pull. A third would mean that a single
    // drag had started two reloads.
    EXPECT_EQ(requests["requests"].size(), 2u);
    // Still four rows: the reload replaces the entries and does not append them to the old ones.
    EXPECT_EQ(picker_->model->getRowsCountForSection(0), 4);
    EXPECT_EQ(selections_, 0);
}

TEST_F(ServerPicker, OfflineAsksToRetryAndOtherFailuresGoToProductionUnseen) {
    platform::Reachability::shared()->setReachable(false);
    open();
    ASSERT_TRUE(loop_->runUntil([&] { return ui_->visibleAlert() != nullptr; }, 20));
    auto alert = ui_->visibleAlert();
    EXPECT_EQ(alert->title(), "No Internet Connection");
    EXPECT_EQ(alert->message(), "Please make sure you are connected to the Internet and try again");
    ASSERT_EQ(alert->numberOfButtons(), 1);
    EXPECT_EQ(alert->buttonTitleAtIndex(0), "Retry");
    // The picker itself stays out of sight while the alert asks; it appears once a list has
    // arrived.
    EXPECT_TRUE(picker_->view()->isHidden());
    // Has to come before the tap, because Retry starts the next download at once and would fail
    // again.
    platform::Reachability::shared()->setReachable(true);
    frame();
    tap(*alert->buttonView(0));
    ASSERT_TRUE(waitForList());
    EXPECT_EQ(selections_, 0);
    // Starts over by hand for the second failure, with new windows and settings but the same
    // server process. The selection count carries over, and it was just checked to be 0.
    TearDown();
    SetUp();

    fault(std::string(R"({"path": ")") + kListPath + R"(", "kind": "status", "status": 200, "body": "secret"})");
    open();
    // Neither a list nor an alert appears on this path, so the selection is the only sign that the
    // picker has finished.
    ASSERT_TRUE(loop_->runUntil([&] { return selections_ > 0; }, 20));
    EXPECT_TRUE(picker_->view()->isHidden());
    EXPECT_EQ(baseServerURL(), XKServerConfig::sharedInstance().productionServerURL().value_or("?"));
}

TEST_F(ServerPicker, TheCountdownDiesWithThePicker) {
    saveDefault("qa-local-devserver");
    open();
    ASSERT_TRUE(waitForList());
    // Weak references, so that the test itself does not keep alive the objects whose end it
    // checks.
    std::weak_ptr<GSPConfirmationDialog> dialog = picker_->confirmDialog;
    std::weak_ptr<GSPViewController> picker = picker_;
    ASSERT_TRUE(dialog.lock()->isCountingDown());
    // These are the fixture's strong references. If the running countdown or its callbacks held
    // the dialog or the picker, the two would not expire here.
    root_.reset();
    picker_.reset();
    ui_.reset();
    EXPECT_TRUE(picker.expired());
    EXPECT_TRUE(dialog.expired());
    // 400 ticks are 4 s, beyond the 3 s of the countdown. A timer left behind would fire in this
    // time and count a selection.
    ticks(400);
    EXPECT_EQ(selections_, 0);
}

// --- the kit's selector ---

TEST_F(ServerPicker, KitSelectorListsOneSortedListAndFallsBackToItsCopies) {
    auto selector = openSelector();
    std::vector<std::string> listed;
    for (const auto& s : selector->serversArray) listed.push_back(s->serverName);
    // The four downloaded servers come first, newest deployment first, followed by the three fixed
    // ones, all in one array. The custom row is not in the array, so the table has one row more.
    EXPECT_EQ(listed, (std::vector<std::string>{"qa-local-devserver", "qa-older-server", "qa-oldest-server", "qa-undated-server",
                                                "production", "localhost", "beta"}));
    EXPECT_EQ(selector->numberOfRowsInSection(*selector->tableView(), 0), 8);  // the custom row last
    EXPECT_FALSE(selector->serversArray[0]->isReachable);  // no "state" in the list
    EXPECT_EQ(selector->warningMessage, "");
    // A good download leaves its list in this file. The offline step below relies on that copy.
    const std::string saved = qvtest::fileText(XKServerSelectorViewController::getServerListJsonFileFullPath());
    EXPECT_NE(saved.find("qa-local-devserver"), std::string::npos);

    // The service out of reach: the copy of the last good list, marked "offline".
    selectorRoot_.reset();
    // Nothing is expected to listen on this local port, so the download fails and the selector has
    // to look elsewhere.
    useListService("http://127.0.0.1:9");
    selector = openSelector();
    EXPECT_EQ(selector->warningMessage, "offline");
    // The same seven entries as with the service in reach.
    EXPECT_EQ(selector->serversArray.size(), 7u);

    // Without a copy: the bundle's backup.
    std::filesystem::remove(XKServerSelectorViewController::getServerListJsonFileFullPath());
    // The saved copy is preferred to the backup, so it had to be removed before the backup could
    // show up.
    selectorRoot_.reset();
    selector = openSelector();
    EXPECT_EQ(selector->warningMessage, "backup");
    ASSERT_FALSE(selector->serversArray.empty());
    EXPECT_TRUE(selector->serversArray[0]->isReachable);  // "state" "running"
}

TEST_F(ServerPicker, KitSelectorIgnoresBySubstringAndConfirmsItsOwnAddresses) {
    auto selector = openSelector();
    // The first name merely contains an ignored one and is still left out, unlike in GSPModel,
    // where the whole name has to match. The kept entry is therefore at index 0.
    auto list = JSONValue(R"([{"name": "old-qa-retired-server-2", "ip_address": "h1"}, {"name": "qa-kept-1", "ip_address": "h2:8",
                              "state": "running", "last_deploy": {"data_valid_datetime": "2020-01-01 00:00"}}])");
    ASSERT_TRUE(list && selector->loadServerListWithData(*list));
    ASSERT_EQ(selector->serversArray[0]->serverName, "qa-kept-1");
    EXPECT_TRUE(selector->serversArray[0]->hasDataExpired());

    struct Case {
        XKServerInfoPtr server;
        std::string address;
    };
    // Built by hand, as the custom row would provide it, because the selector has no window in
    // which to ask for an address.
    auto custom = XKServerInfo::create();
    custom->serverName = "custom";
    custom->ipAddress = "10.2.3.4";
    // The three kinds of server differ in their address: a listed one gets the tag from its name,
    // here "kept", a fixed one keeps its full address, and a typed one gets only the scheme and a
    // slash.
    const std::vector<Case> cases = {{selector->serversArray[0], "http://h2:8/kept/"},
                                     {selector->serversArray[1], XKServerConfig::sharedInstance().productionServerURL().value_or("?")},
                                     // No tag configured and no "-" in the name: the typed address alone.
                                     {custom, "http://10.2.3.4/"}};
    for (const auto& c : cases) EXPECT_EQ(XKServerSelectorViewController::addressForServer(*c.server), c.address);

    // Confirming with the switch off passes no name and keeps the saved default as it was.
    selector->createConfirmationDialogWithItem(selector->serversArray[0], GSPConfirmationDialog::kLayoutDetails);
    // Holds the dialog while its own button handler makes the selector release it.
    auto dialog = selector->confirmationDialog();
    ASSERT_TRUE(dialog);
    // Called directly, since without a window there is nothing to send a tap through.
    dialog->didTapOKButton();
    EXPECT_EQ(selections_, 1);
    EXPECT_EQ(baseServerURL(), "http://h2:8/kept/");
    EXPECT_FALSE(platform::UserDefaults::standard().objectForKey(GSPModel::kDefaultServerKey));
    EXPECT_FALSE(selector->confirmationDialog());
}

TEST_F(ServerPicker, KitSelectorWithoutItsFilesGoesOnToProduction) {
    // A bundle with the server settings only: no list service address, no backup list.
    qvtest::TempDir bundle;
    // The settings file is copied because the production address comes from it, and that address
    // is the fallback under test.
    std::filesystem::copy_file(std::filesystem::path(qvtest::bundleDir()) / "server_settings.plist", bundle / "server_settings.plist");
    platform::Bundle::setMainRoot(bundle.path());
    // The shared settings may already be loaded from the earlier bundle, so they are dropped after
    // the root has changed and read again from the new one.
    XKServerConfig::resetShared();
    useListService("");
    openSelector();
    EXPECT_EQ(selections_, 1);
    EXPECT_EQ(baseServerURL(), XKServerConfig::sharedInstance().productionServerURL().value_or("?"));

    selectorRoot_.reset();
    // Without this the wait in openSelector() would end at once on the earlier selection, and the
    // check below would pass without a new one.
    selections_ = 0;
    useListService("http://127.0.0.1:9");
    // This time there is a service address, but it cannot be reached, and this test has neither a
    // saved copy nor a backup to fall back on. The end is the same: one selection, made without
    // asking.
    openSelector();
    EXPECT_EQ(selections_, 1);
}
