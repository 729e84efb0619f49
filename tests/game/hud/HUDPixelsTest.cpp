// The shipped HUD layout with its generated pictures, drawn headless over a blue backdrop: the
// bottom part (chat ticker, menu, bases and locations buttons) goes away exactly while a dialog
// that hides it is on top of the HUD stack.
#include <gtest/gtest.h>

#include <GLES/gl.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "../ui/GameUITestSupport.h"
#include "game/core/QVUtilsCommon.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/hud/QVHUD.h"
#include "game/hud/QVHUDPanels.h"
#include "game/hud/QVHUDChatPanel.h"
#include "game/hud/QVHUDStack.h"
#include "game/records/QVResourceTypes.h"
#include "game/session/QVChatManager.h"
#include "game/session/QVChatModel.h"
#include "game/social/QVChatMenu.h"
#include "game/social/QVMessagesBadgeView.h"
#include "game/social/QVHyperlinkActions.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/XKDeviceUIAdjustment.h"
#include "kit/ui/XKDialog.h"
#include "kit/ui/XKLabel.h"
#include "platform/Paths.h"
#include "platform/gl/GLContext.h"
#include "platform/ui/Window.h"
#include "support/TestPaths.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

class CoveringMenu : public XKDialog {
    PLATFORM_CLASS(CoveringMenu)
public:
    static std::shared_ptr<CoveringMenu> create() { return std::make_shared<CoveringMenu>(); }
};
PLATFORM_CLASS_IMPL(CoveringMenu, XKDialog)

class HUDPixels : public gameuitest::GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        platform::Error error;
        context_ = platform::gl::GLContext::createHeadless(480, 320, &error);
        ASSERT_TRUE(context_) << error.localizedDescription();
        window_ = platform::ui::Window::create({480, 320}, 1);
        // The build draws the HUD's pictures into its bundle folder.
        XKDeviceUIAdjustment::setFileProbe([](const std::string& file, int location) -> std::optional<std::string> {
            const auto path = std::filesystem::path(qvtest::binaryDir()) / "bundle" / file;
            if (location != XKDeviceUIAdjustment::Bundle || !std::filesystem::exists(path)) return std::nullopt;
            return path.string();
        });
        std::string json;
        ASSERT_TRUE(platform::readFile(std::filesystem::path(qvtest::sourceDir()) / "bundle/UIConfigurations/HUD.json", json));
        configurations(json);
        installPlayer();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(QVSharedGameProperties::create());
        QVHUDStack::resetSharedInstanceForTesting();
    }
    void TearDown() override {
        hud_.reset();
        window_.reset();
        context_.reset();
        QVHUDStack::resetSharedInstanceForTesting();
        XKDeviceUIAdjustment::setFileProbe(nullptr);
        XKDeviceUIAdjustment::clearImageCache();
        QVSharedGameProperties::sharedGamePropertiesDownloaded(nullptr);
        GameUITest::TearDown();
    }

    // The share of a box's pixels the HUD covers: those no longer the backdrop's pure blue.
    double covered(int x0, int y0, int x1, int y1) {
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window_->draw(*context_);
        const auto pixels = context_->readPixels();
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 480 + x) * 4];
                n += p[0] == 0 && p[1] == 0 && p[2] == 255 ? 0 : 1;
            }
        return static_cast<double>(n) / ((x1 - x0) * (y1 - y0));
    }

    // One frame drawn over the backdrop; pixels top row first, four bytes each.
    std::vector<std::uint8_t> frame() {
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
        glClearColor(0, 0, 1, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        window_->draw(*context_);
        return context_->readPixels();
    }
    template <class Test>
    static int count(const std::vector<std::uint8_t>& pixels, int x0, int y0, int x1, int y1, Test test) {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y1, 320); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 480); ++x) n += test(&pixels[(static_cast<std::size_t>(y) * 480 + x) * 4]) ? 1 : 0;
        return n;
    }
    // A view's box in window points.
    static platform::Rect boxOf(const platform::ui::View& v) {
        const auto b = v.bounds();
        const auto a = v.convertToWindow({0, 0}), z = v.convertToWindow({b.width, b.height});
        return {a.x, a.y, z.x - a.x, z.y - a.y};
    }

    std::unique_ptr<platform::gl::GLContext> context_;
    std::shared_ptr<platform::ui::Window> window_;
    std::shared_ptr<QVHUDViewController> hud_;
};

}  // namespace

TEST_F(HUDPixels, ADialogThatHidesTheHUDTakesTheTickerAndTheBottomButtonsAwayWhileOnTop) {
    hud_ = QVHUDViewController::create();
    window_->addSubview(hud_->view());
    hud_->view()->setFrame({0, 0, 480, 320});
    hud_->view()->layoutIfNeeded();
    // The layout is authored at twice the phone's size: the ticker's plate at the bottom left, the
    // menu, bases and locations plates at the bottom right, the mission plate at the top left.
    struct Box {
        const char* what;
        int x0, y0, x1, y1;
        bool bottom;
    };
    const Box boxes[] = {{"ticker", 10, 282, 280, 312, true},
                         {"menu", 430, 270, 472, 312, true},
                         {"bases", 377, 270, 419, 312, true},
                         {"locations", 324, 270, 366, 312, true},
                         {"mission", 8, 48, 50, 90, false}};
    auto expectShown = [&](bool bottomShown, const char* when) {
        for (const Box& b : boxes) {
            const double c = covered(b.x0, b.y0, b.x1, b.y1);
            if (b.bottom && !bottomShown) {
                EXPECT_EQ(c, 0) << b.what << " " << when;
            } else {
                EXPECT_GT(c, 0.9) << b.what << " " << when;
            }
        }
    };
    expectShown(true, "at first");
    auto stack = QVHUDStack::sharedInstance();
    auto mainMenu = CoveringMenu::create(), profile = CoveringMenu::create();
    stack->push(mainMenu, false, 0);
    expectShown(false, "under the main menu");
    stack->push(profile, true, 0);
    expectShown(true, "under the profile menu on top of it");
    stack->removeDialog(profile);
    stack->removeDialog(mainMenu);
    expectShown(true, "once both are gone");
}

TEST_F(HUDPixels, TheGoalArrowKeepsItsSizeAndPlaceHoweverLongItBounces) {
    hud_ = QVHUDViewController::create();
    window_->addSubview(hud_->view());
    hud_->view()->setFrame({0, 0, 480, 320});
    hud_->view()->layoutIfNeeded();
    ASSERT_TRUE(hud_->goalArrow);
    hud_->goalArrow->setHidden(false);  // as with a new goal
    // The yellow arrow points at the mission plate from its right; the box spans its whole bounce
    // and far more.
    const int x0 = 52, y0 = 45, x1 = 200, y1 = 95;
    struct Box {
        int left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
        int width() const { return right - left + 1; }
        int height() const { return bottom - top + 1; }
    };
    auto arrowBox = [&] {
        covered(0, 0, 1, 1);  // one more frame, drawn
        const auto pixels = context_->readPixels();
        Box b;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 480 + x) * 4];
                if (!(p[0] > 200 && p[1] > 150 && p[2] < 80)) continue;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
            }
        return b;
    };
    const Box first = arrowBox();
    ASSERT_GT(first.width(), 5);
    int frames = 1, widest = first.width(), tallest = first.height();
    for (int checkpoint : {20, 40, 80, 160, 320, 900}) {
        for (; frames < checkpoint - 1; ++frames)
            QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
        const Box b = arrowBox();
        ++frames;
        widest = std::max(widest, b.width()), tallest = std::max(tallest, b.height());
        EXPECT_LE(b.width(), first.width() + 1) << "frame " << frames;
        EXPECT_LE(b.height(), first.height() + 1) << "frame " << frames;
        EXPECT_EQ(b.top, first.top) << "frame " << frames;
    }
    EXPECT_LE(widest - first.width(), 1);
    EXPECT_LE(tallest - first.height(), 1);
}

// The join-alliance arrow bounces only beside an enabled join button: a player outside the button's
// level window (or in an alliance) never sees it, from the first frame on.
TEST_F(HUDPixels, TheJoinAllianceArrowShowsOnlyBesideAnEnabledJoinButton) {
    auto props = QVSharedGameProperties::create();
    props->joinGuildHudButtonMinLevel = 50;
    props->joinGuildHudButtonMaxLevel = 100;
    QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
    hud_ = QVHUDViewController::create();
    window_->addSubview(hud_->view());
    hud_->view()->setFrame({0, 0, 480, 320});
    hud_->view()->layoutIfNeeded();
    ASSERT_TRUE(hud_->joinAllianceArrow);
    // The arrow's picture is yellow; it rests right of the column, 115 points down, and bounces sideways.
    const auto yellow = [](const std::uint8_t* p) { return p[0] > 230 && p[1] > 170 && p[1] < 230 && p[2] < 60; };
    for (int i = 0; i < 20; ++i) EXPECT_EQ(count(frame(), 56, 100, 140, 145, yellow), 0) << "frame " << i;
    EXPECT_TRUE(hud_->joinAllianceArrow->isHidden());

    props->joinGuildHudButtonMinLevel = 0;
    hud_->updateHudButtons();
    EXPECT_GT(count(frame(), 56, 100, 140, 145, yellow), 60) << "the arrow beside the enabled button";
}

// The resource menu shows each configured amount beside its resource's icon.
TEST_F(HUDPixels, TheResourceMenuShowsItsFourAmountsBesideTheirIcons) {
    for (const auto& [name, type] : {std::pair{"iron", 1}, {"oil", 2}, {"titanium", 3}, {"uranium", 4}})
        QVResourceTypes::registerResourceName(name, name, qvResourceTypeFromWire(type));
    window_->addSubview(parent_);
    auto menu = QVResourceMenu::create();
    menu->showWithAnimation(false);
    ASSERT_TRUE(menu->ironLabel && menu->uraniumLabel && menu->ironImage && menu->uraniumImage);
    const auto pixels = frame();
    const auto white = [](const std::uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] > 200; };
    // The icons' generated colours: iron (170, 90, 55), oil (35, 35, 40), titanium (175, 180, 215), uranium (140, 215, 40).
    const auto near = [](int r, int g, int b) {
        return [=](const std::uint8_t* p) { return std::abs(p[0] - r) < 12 && std::abs(p[1] - g) < 12 && std::abs(p[2] - b) < 12; };
    };
    struct Row {
        const char* what;
        std::shared_ptr<XKLabel> label;
        std::shared_ptr<XKImageView> icon;
        std::function<bool(const std::uint8_t*)> colour;
    };
    const Row rows[] = {{"iron", menu->ironLabel, menu->ironImage, near(170, 90, 55)},
                        {"oil", menu->oilLabel, menu->oilImage, near(35, 35, 40)},
                        {"titanium", menu->titaniumLabel, menu->titaniumImage, near(175, 180, 215)},
                        {"uranium", menu->uraniumLabel, menu->uraniumImage, near(140, 215, 40)}};
    for (const Row& r : rows) {
        EXPECT_EQ(r.label->title(), "0") << r.what;
        const auto l = boxOf(*r.label), i = boxOf(*r.icon);
        EXPECT_GT(count(pixels, int(l.x), int(l.y), int(l.x + l.width), int(l.y + l.height), white), 10) << r.what << " amount";
        EXPECT_GT(count(pixels, int(i.x), int(i.y), int(i.x + i.width), int(i.y + i.height), r.colour), 80) << r.what << " icon";
        EXPECT_LE(i.x + i.width, l.x) << r.what << ": the icon lies left of its amount";
    }
    menu->hideWithAnimation(false);
    parent_->removeFromSuperview();
}

// The ticker of the shipped layout draws its lines on its plate: the last line of the history at
// start, then the player's own line and another's pushed one as they arrive, each name in its
// channel's colour and the text in white.
TEST_F(HUDPixels, TheTickerDrawsTheHistoryTheOwnAndAPushedLine) {
    qvRegisterChatLinks();
    auto manager = QVChatManager::create();
    QVChatManager::setSharedInstance(manager);
    struct Reset {
        ~Reset() { QVChatManager::setSharedInstance({}); }
    } reset;
    const auto chat = [](const char* name, const char* channel, const char* text, double time) {
        auto m = QVChatModel::create();
        m->senderName = name;
        m->channel = channel;
        m->message = text;
        m->unixTimestamp = time;
        return m;
    };
    manager->addChatModel(chat("Ann", "/world_3", "hello all", 10), false);
    hud_ = QVHUDViewController::create();
    window_->addSubview(hud_->view());
    hud_->view()->setFrame({0, 0, 480, 320});
    hud_->view()->layoutIfNeeded();
    auto panel = hud_->chatPanel;
    ASSERT_TRUE(panel && panel->topLabel && panel->bottomLabel);
    const auto text = [](const XKLabel& l) {
        std::string out;
        for (const auto& r : l.formatRuns()) out += r->text();
        return out;
    };
    const auto near = [](int rgb) {
        return [=](const std::uint8_t* p) {
            return std::abs(p[0] - (rgb >> 16 & 0xff)) < 30 && std::abs(p[1] - (rgb >> 8 & 0xff)) < 30 && std::abs(p[2] - (rgb & 0xff)) < 30;
        };
    };
    const int world = 0xDFA812, guild = 0x9CFF00, white = 0xFFFFFF;
    // How many pixels of the line's box, inside the ticker's plate, have the colour.
    const auto drawn = [&](const std::vector<std::uint8_t>& pixels, const XKLabel& line, int rgb) {
        const auto l = boxOf(line), p = boxOf(*panel);
        EXPECT_TRUE(l.x >= p.x && l.y >= p.y && l.x + l.width <= p.x + p.width + 1 && l.y + l.height <= p.y + p.height + 1)
            << "the line lies on the plate";
        return count(pixels, int(l.x), int(l.y), int(l.x + l.width), int(l.y + l.height), near(rgb));
    };

    auto pixels = frame();
    EXPECT_EQ(text(*panel->topLabel), "Ann: hello all");
    EXPECT_GT(drawn(pixels, *panel->topLabel, world), 10) << "the history's name";
    EXPECT_GT(drawn(pixels, *panel->topLabel, white), 10) << "the history's text";
    EXPECT_EQ(drawn(pixels, *panel->bottomLabel, white), 0) << "one line so far";

    // The player's own line on the guild's channel, as the chat's echo brings it.
    manager->addChatModel(chat("Me", "/guild_501", "on my way", 20), true);
    pixels = frame();
    EXPECT_EQ(text(*panel->bottomLabel), "Me: on my way");
    EXPECT_GT(drawn(pixels, *panel->bottomLabel, guild), 10) << "the own line's name";
    EXPECT_GT(drawn(pixels, *panel->bottomLabel, white), 10) << "the own line's text";

    // Another's line pushed over the uplink moves the own line up.
    manager->connectionManagerDidReceiveUplinkChatMessage(
        xkDecodeJsonValue(R"({"created_at": 30, "body": "incoming", "sender": {"id": "2002", "name": "Bob"}, "channel": "/world_3"})"));
    pixels = frame();
    EXPECT_EQ(text(*panel->topLabel), "Me: on my way");
    EXPECT_EQ(text(*panel->bottomLabel), "Bob: incoming");
    EXPECT_GT(drawn(pixels, *panel->topLabel, guild), 10);
    EXPECT_GT(drawn(pixels, *panel->bottomLabel, world), 10) << "the pushed line's name";
    EXPECT_GT(drawn(pixels, *panel->bottomLabel, white), 10) << "the pushed line's text";
}

// The unread-whisper badge sits on the configured HUD's profile button: shown with the count while
// a whisper is unread, gone once the conversation is read.
TEST_F(HUDPixels, TheProfileButtonCarriesTheUnreadWhisperBadge) {
    qvRegisterChatScreens();  // as the game does before any HUD is built
    auto chat = QVChatManager::create();
    QVChatManager::setSharedInstance(chat);
    hud_ = QVHUDViewController::create();
    window_->addSubview(hud_->view());
    hud_->view()->setFrame({0, 0, 480, 320});
    hud_->view()->layoutIfNeeded();
    ASSERT_TRUE(hud_->profileButton);
    std::shared_ptr<QVMessagesBadgeView> badge;
    for (const auto& v : hud_->profileButton->subviews())
        if (auto b = std::dynamic_pointer_cast<QVMessagesBadgeView>(v)) badge = b;
    ASSERT_TRUE(badge) << "no badge on the profile button";
    ASSERT_TRUE(badge->badgeLabel());
    const auto box = boxOf(*badge);
    const int x0 = static_cast<int>(box.x), y0 = static_cast<int>(box.y), x1 = static_cast<int>(box.x + box.width),
              y1 = static_cast<int>(box.y + box.height);
    // The badge's box as drawn, and how many of its pixels differ from another drawing of it.
    const auto boxPixels = [&] {
        const auto all = frame();
        std::vector<std::uint32_t> out;
        for (int y = std::max(y0, 0); y < std::min(y1, 320); ++y)
            for (int x = std::max(x0, 0); x < std::min(x1, 480); ++x) {
                const std::uint8_t* p = &all[(static_cast<std::size_t>(y) * 480 + x) * 4];
                out.push_back(static_cast<std::uint32_t>(p[0]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[2]);
            }
        return out;
    };
    const auto differing = [](const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
        int n = 0;
        for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i] ? 1 : 0;
        return n;
    };
    EXPECT_TRUE(x1 <= 480 && y0 >= 0 && box.width > 10) << "the badge lies on the screen";
    const auto without = boxPixels();
    EXPECT_TRUE(badge->isHidden());

    chat->chatInbox()->addChatModel(QVChatModel::initWithDictionary(platform::Value(platform::Dictionary{
                                        {"created_at", platform::Value(1000)},
                                        {"id", platform::Value(1)},
                                        {"body", platform::Value("are you there")},
                                        {"receiver", platform::Value(platform::Dictionary{{"id", platform::Value("1001")}, {"name", platform::Value("Me")}})},
                                        {"sender", platform::Value(platform::Dictionary{{"id", platform::Value("2002")}, {"name", platform::Value("Bo")}})}})),
                                    false);
    chat->chatInbox()->updateUnreadMessages();
    ASSERT_EQ(chat->chatInbox()->unreadMessages(), 1u);
    const auto with = boxPixels();
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->badgeLabel()->title(), "1");
    EXPECT_GT(differing(with, without), static_cast<int>(without.size() / 3)) << "the badge is drawn on the HUD";

    chat->chatInbox()->readAllMessages();
    EXPECT_EQ(differing(boxPixels(), without), 0);
    EXPECT_TRUE(badge->isHidden());
    QVChatManager::setSharedInstance({});
}
