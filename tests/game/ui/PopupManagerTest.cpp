// The popup manager: the start-up list's ranking, filters, cap and display order, runtime queueing,
// one popup per frame while no dialog is open, and cooldowns on the wall clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameUITestSupport.h"
#include "game/ui/QVDialog.h"
#include "game/ui/QVPopupManager.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"

using namespace gameuitest;

namespace {

class PopupManager : public GameUITest {
protected:
    void SetUp() override {
        GameUITest::SetUp();
        manager = QVPopupManager::sharedInstance();
        manager->reset();
        manager->currentLevel = [this] { return level; };
        manager->currentWorldId = [this] { return world; };
        manager->loginPopupLimit = [this] { return limit; };
        for (const char* name : {"p1", "p2", "p3", "p4", "p5", "daily", "high"}) add(name, name);
    }
    void TearDown() override {
        for (const auto& name : registered) QVPopupManager::unregisterPopupClass(name);
        manager->reset();
        GameUITest::TearDown();
    }
    // A popup class that records its showing; it joins the start-up list.
    void add(const std::string& cls, const std::string& popupName, std::function<std::string()> eventId = nullptr) {
        registered.push_back(cls);
        QVPopupManager::registerPopupClass(
            {cls, popupName, [this, cls](const platform::Value& data) { shown.push_back(cls + (data.isNull() ? "" : ":" + data.stringValue())); },
             std::move(eventId), [] { return true; }});
    }
    std::vector<std::string> pending() const {
        std::vector<std::string> out;
        for (const auto& p : manager->pendingPopupsToShow()) out.push_back(p.popupClass);
        return out;
    }
    void frame() { QVBroadcaster::sharedInstance().dispatchEvent(std::make_shared<QVMsgPreRenderEvent>(1.0 / 30)); }

    std::shared_ptr<QVPopupManager> manager;
    std::vector<std::string> registered, shown;
    std::int32_t level = 5, world = 7, limit = 2;
};

}  // namespace

TEST_F(PopupManager, StartUpListIsRankedCappedAndOrderedForDisplay) {
    struct Case {
        std::int32_t limit;
        std::vector<std::string> want;  // in display order
    };
    // Counting popups at ranks 1, 3 and 4; not counting at 2 and 5.
    const Case cases[] = {
        {2, {"p3", "p2", "p1"}},              // the third counting popup cuts the list, p5 with it
        {3, {"p5", "p4", "p3", "p2", "p1"}},
        {1, {"p2", "p1"}},
        {0, {"p2", "p1"}},                    // raised to 1
        {-4, {"p2", "p1"}},
    };
    for (const Case& c : cases) {
        manager->reset();
        manager->currentLevel = [this] { return level; };
        manager->currentWorldId = [this] { return world; };
        limit = c.limit;
        manager->loginPopupLimit = [this] { return limit; };
        manager->showPopupsOnStartup({"p4", "p1", "p5", "NotRegistered", "p3", "p2"});
        EXPECT_EQ(pending(), c.want) << "limit " << c.limit;
    }
}

TEST_F(PopupManager, BuiltOncePerWorldWithRuntimeRequestsJoiningAndFilters) {
    level = 3;
    manager->showPopup("p1", "a");
    manager->showPopup("p1", "a");
    manager->showPopup("p1", "b");
    manager->showPopup("high");
    EXPECT_EQ(manager->runtimePopupsQueued().size(), 3u) << "equal requests queue once";
    frame();
    EXPECT_TRUE(shown.empty()) << "nothing shows before the start-up list is built";
    limit = 5;
    manager->showPopupsOnStartup({"p5"});
    EXPECT_TRUE(manager->runtimePopupsQueued().empty());
    // "high" needs level 10; both p1 requests count against the limit of 5.
    EXPECT_EQ(pending(), (std::vector<std::string>{"p5", "p1", "p1"}));
    manager->showPopupsOnStartup({"p3"});
    EXPECT_EQ(pending().size(), 3u) << "the same world builds once";
    frame();
    EXPECT_EQ(shown, (std::vector<std::string>{"p5"}));
    EXPECT_TRUE(manager->popupShown());
    // An open dialog holds everything back and keeps the flag.
    auto dialog = QVDialog::create();
    dialog->show();
    frame();
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(manager->popupShown());
    dialog->hide();
    frame();
    frame();
    frame();
    EXPECT_EQ(shown, (std::vector<std::string>{"p5", "p1:a", "p1:b"}));
    EXPECT_FALSE(manager->popupShown());
    world = 8;
    EXPECT_FALSE(manager->displayedLoginPopupsForCurrentWorld()) << "a new world builds again";
}

TEST_F(PopupManager, CooldownHoldsBackThroughItsLastSecond) {
    manager->showPopupsOnStartup({});
    // "daily" has a 24-hour cooldown and is a runtime popup here.
    manager->showPopup("daily");
    frame();
    ASSERT_EQ(shown, (std::vector<std::string>{"daily"}));
    EXPECT_TRUE(manager->cooldownInEffectForPopupClass("daily"));
    env.clock->advance(86400);
    EXPECT_TRUE(manager->cooldownInEffectForPopupClass("daily")) << "the 86,400th second still counts";
    manager->showPopup("daily");
    frame();
    EXPECT_EQ(shown.size(), 1u) << "a runtime popup in cooldown is dropped";
    EXPECT_TRUE(manager->runtimePopupsQueued().empty());
    env.clock->advance(1);
    EXPECT_FALSE(manager->cooldownInEffectForPopupClass("daily"));
    // Without an event id the key says "none"; a new event id starts afresh.
    EXPECT_EQ(QVPopupManager::lastSeenKeyForClass("daily"), "daily_popup_last_seen_time_with_event_id_none");
    std::string eventId = "e1";
    add("sale", "daily", [&] { return eventId; });
    manager->showPopup("sale");
    frame();
    EXPECT_TRUE(manager->cooldownInEffectForPopupClass("sale"));
    eventId = "e2";
    EXPECT_FALSE(manager->cooldownInEffectForPopupClass("sale"));
    eventId = "e1";
    QVPopupManager::clearAllCooldowns();
    EXPECT_FALSE(manager->cooldownInEffectForPopupClass("sale"));
}
