// The per-hex overlay object: which hexes get one, which overlays each hex state asks for, the
// progress placard's text and bar, and the per-frame registration.
#include "game/mapview/MapViewTestSupport.h"

#include <algorithm>
#include <set>

#include "game/core/QVUtilsCommon.h"
#include "game/mapview/QVIsoTile.h"
#include "scenegraph/QVFrameEvents.h"

namespace {

using mapviewtest::buildingJson;
using mapviewtest::townJson;
using Kind = QVIsoOverlayKind;

class IsoTile : public mapviewtest::MapViewTest {
protected:
    void SetUp() override {
        MapViewTest::SetUp();
        // Ownership is decided against this id: towns and buildings of "1001" are the player's
        // own, while "2002" is another player.
        setLocalPlayerId("1001");
        translate({{"PAUSED", "[paused]"}, {"Next Battle", "[next battle]"}});
    }
    // The iso tile the hex gets in a fresh slot, or null.
    std::shared_ptr<QVIsoTile> isoTileAt(std::int32_t x, std::int32_t y) {
        std::shared_ptr<QVIsoTile> slot;
        // The update fills the slot through its reference. A slot that is still null after the
        // call means the hex needs no overlay object.
        QVIsoTile::updateIsoTile(slot, *tile(x, y), parent);
        return slot;
    }
    // Collects the kinds whose overlay exists. The loop runs from zero to TownAttackGlow, so a
    // kind placed after that one in the enum would go unseen here.
    static std::set<Kind> on(const QVIsoTile& t) {
        std::set<Kind> kinds;
        for (int k = 0; k <= static_cast<int>(Kind::TownAttackGlow); ++k)
            if (t.overlay(static_cast<Kind>(k))) kinds.insert(static_cast<Kind>(k));
        return kinds;
    }
    std::shared_ptr<SPSprite> parent = SPSprite::create();
};

TEST_F(IsoTile, EachHexStateGetsItsOverlays) {
    // Each building gets a hex of its own on row 0, so a row below is picked by x alone. The types
    // in use are 12005 command centre, 12001 factory, 12002 research lab, 12003 resource building
    // and 12006 defence. This must come before the first tile call, because tiles look up their
    // town and building once.
    mapData({townJson(1, 0, 0, "1001"), townJson(2, 10, 0, "2002", "QVWorldTownModel", R"(, "delta_immune_until": 3600)"),
             townJson(3, 20, 0, "2002"), townJson(4, 30, 0, "0", "QVStrongholdModel")},
            {buildingJson(11, 12005, 0, 0, "1001", 1), buildingJson(12, 12001, 1, 0, "1001", 1), buildingJson(13, 12002, 2, 0, "1001", 1),
             buildingJson(14, 12003, 3, 0, "1001", 1), buildingJson(15, 12003, 4, 0, "1001", 1, R"(, "state": "repairing")"),
             buildingJson(16, 12003, 5, 0, "1001", 1, R"(, "state": "constructing")"), buildingJson(17, 12006, 6, 0, "1001", 1),
             buildingJson(21, 12005, 10, 0, "2002", 2), buildingJson(31, 12005, 20, 0, "2002", 3),
             buildingJson(32, 12003, 21, 0, "2002", 3), buildingJson(41, 12005, 30, 0, "0", 4)});
    // The set is compared whole, so a row also fails when a hex shows an overlay it should not
    // have.
    struct Row {
        std::int32_t x;
        bool hasTile;
        std::set<Kind> overlays;
    };
    const std::vector<Row> rows = {
        {0, true, {Kind::TownPlacard}},
        {1, true, {Kind::TrainPlacard}},
        {2, true, {Kind::ResearchPlacard}},
        {3, true, {Kind::ResourceIcon}},
        {4, true, {Kind::ProgressPlacard}},                   // under repair: no icon, the action's bar
        {5, true, {Kind::ProgressPlacard}},                   // under construction
        {6, false, {}},                                       // an idle defence of our own
        {10, true, {Kind::TownPlacard, Kind::TownShield}},    // a foreign, immune command centre
        {20, true, {Kind::TownPlacard}},
        {21, false, {}},                                      // another player's building on a normal hex
        {30, true, {Kind::TownPlacard}},                      // a stronghold
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.x);
        auto iso = isoTileAt(row.x, 0);
        ASSERT_EQ(static_cast<bool>(iso), row.hasTile);
        // A hex without an iso tile has nothing further to check, and the null pointer must not
        // reach the lines below.
        if (!iso) continue;
        EXPECT_EQ(on(*iso), row.overlays);
        EXPECT_EQ(iso->parent(), parent.get());
        // The object sits at the corner of the hex's box, not at its centre.
        const QVCameraPoint corner = QVIsoWorld::hexBoxCorner(row.x, 0);
        EXPECT_FLOAT_EQ(iso->x(), corner.x);
        EXPECT_FLOAT_EQ(iso->y(), corner.y);
    }
}

TEST_F(IsoTile, TownPlacardsFollowThePlacardFade) {
    mapData({townJson(2, 10, 0, "2002")}, {buildingJson(21, 12005, 10, 0, "2002", 2)});
    // The factory reads this value through the lambda at each update. State 1 hides placards, 2
    // fades them out and 3 allows them. State 2 appears twice because its result depends on
    // history: it makes no new placard but leaves an existing one in place.
    std::int32_t fade = 1;
    QVIsoOverlayFactory::current().placardFadeState = [&] { return fade; };
    auto hidden = isoTileAt(10, 0);
    ASSERT_TRUE(hidden);
    EXPECT_FALSE(hidden->overlay(Kind::TownPlacard)) << "hidden placards: none made";
    fade = 2;
    // A changed fade has no effect by itself; the tile acts on it in its next updateView.
    hidden->updateView();
    EXPECT_FALSE(hidden->overlay(Kind::TownPlacard)) << "fading out: no new ones";
    fade = 3;
    hidden->updateView();
    EXPECT_TRUE(hidden->overlay(Kind::TownPlacard));
    fade = 2;
    hidden->updateView();
    EXPECT_TRUE(hidden->overlay(Kind::TownPlacard)) << "fading out: existing ones stay";
    fade = 1;
    hidden->updateView();
    EXPECT_FALSE(hidden->overlay(Kind::TownPlacard));
}

TEST_F(IsoTile, APausedActionShowsItsNameWithPausedAndTheTimeLeft) {
    // A paused action is a building whose state is "completed" while "suspended_state" names the
    // action on hold. The remaining time is then the stored 75 seconds, not one that runs with the
    // clock.
    mapData({townJson(1, 0, 0, "1001")},
            {buildingJson(12, 12001, 1, 0, "1001", 1,
                          R"(, "state": "completed", "suspended_state": "upgrading", "time_action_total_time": 100, "suspended_delta_time_action_complete": 75)")});
    auto iso = isoTileAt(1, 0);
    ASSERT_TRUE(iso);
    const auto& bar = iso->overlay(Kind::ProgressPlacard);
    ASSERT_TRUE(bar);
    EXPECT_FALSE(iso->overlay(Kind::TrainPlacard)) << "a busy factory offers no training";
    // The expected name is taken from the building itself, so the test fixes the format around it
    // and not the wording. The bracketed part is the translation set in SetUp.
    EXPECT_EQ(bar->text(), tile(1, 0)->building()->currentActionDisplayName() + " ([paused])");
    EXPECT_TRUE(bar->suspended());
    EXPECT_EQ(bar->barText(), QVUtilsCommon::formattedStringFromSeconds(75));
    // The bar shows time spent, not time left: (100 - 75) / 100 = 0.25.
    EXPECT_FLOAT_EQ(bar->fraction(), 0.25f);
}

TEST_F(IsoTile, TheProgressBarIsClampedAndAZeroTotalIsFull) {
    // A zero total has no ratio and counts as full, with or without time left. With a total of
    // 100, 150 seconds left would give -0.5 and is raised to 0, while -20 would give 1.2 and is
    // cut to 1.
    struct Case {
        const char* extra;
        float fraction;
    };
    const std::vector<Case> cases = {
        {R"(, "time_action_total_time": 0, "suspended_delta_time_action_complete": 0)", 1.0f},
        {R"(, "time_action_total_time": 0, "suspended_delta_time_action_complete": 30)", 1.0f},
        {R"(, "time_action_total_time": 100, "suspended_delta_time_action_complete": 150)", 0.0f},
        {R"(, "time_action_total_time": 100, "suspended_delta_time_action_complete": -20)", 1.0f},
    };
    std::int32_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extra);
        // A new id also means a new hex, since it serves as the x coordinate too. On a shared hex
        // the cached tile would still hold the previous case's building.
        ++id;
        mapData({townJson(1, 0, 0, "1001")},
                {buildingJson(id, 12001, id, 0, "1001", 1, std::string(R"(, "state": "completed", "suspended_state": "upgrading")") + c.extra)});
        auto iso = isoTileAt(id, 0);
        ASSERT_TRUE(iso);
        ASSERT_TRUE(iso->overlay(Kind::ProgressPlacard));
        EXPECT_EQ(iso->overlay(Kind::ProgressPlacard)->fraction(), c.fraction);
    }
}

TEST_F(IsoTile, ATileRegistersForFramesOnceHoweverOftenItIsSwitchedOn) {
    mapData({townJson(1, 0, 0, "1001")}, {buildingJson(11, 12005, 0, 0, "1001", 1)});
    auto iso = isoTileAt(0, 0);
    ASSERT_TRUE(iso);
    EXPECT_TRUE(iso->isUpdating()) << "a command centre always updates";
    // Switching off and on must not add listeners, because a second registration would run the
    // tile's update twice in one frame.
    for (int i = 0; i < 3; ++i) {
        iso->setUpdating(false);
        iso->setUpdating(true);
    }
    EXPECT_EQ(iso->preRenderRegistrations(), 1);

    // Each frame updates the view once: a placard switched off by hand comes back in one frame.
    auto& recorded = QVIsoOverlayFactory::current().recorded;
    iso->setTownPlacardEnabled(false);
    // Counted after the switch-off, so that whatever that call recorded is left out and the
    // difference belongs to the frame alone. One new entry means the frame touched just the
    // missing placard.
    const auto before = recorded.size();
    QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(1.0 / 30));
    ASSERT_EQ(recorded.size(), before + 1);
    EXPECT_EQ(recorded.back().kind, Kind::TownPlacard);
    EXPECT_TRUE(recorded.back().on);
    EXPECT_EQ(recorded.back().hex, (QVHexCoord{0, 0}));
}

TEST_F(IsoTile, ASlotIsClearedWhenItsHexNoLongerNeedsOne) {
    mapData({townJson(1, 0, 0, "1001")}, {buildingJson(14, 12003, 3, 0, "1001", 1)});
    std::shared_ptr<QVIsoTile> slot;
    QVIsoTile::updateIsoTile(slot, *tile(3, 0), parent);
    ASSERT_TRUE(slot);
    // A second owner keeps the object alive after the slot lets go, so its state can still be
    // examined at the end.
    auto kept = slot;
    QVIsoTile::updateIsoTile(slot, *tile(3, 0), parent);
    EXPECT_EQ(slot, kept) << "refreshed, not replaced";
    // Without its building the hex has no reason for an overlay object. Clearing the slot must
    // also detach the sprite from the parent, drop its overlays and stop its frame updates, or an
    // object held elsewhere would go on working.
    tile(3, 0)->setBuilding(nullptr);
    QVIsoTile::updateIsoTile(slot, *tile(3, 0), parent);
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(parent->numChildren(), 0u);
    EXPECT_FALSE(kept->overlay(Kind::ResourceIcon)) << "its overlays went with it";
    EXPECT_FALSE(kept->isUpdating());
}

TEST_F(IsoTile, MarkersOfArmiesComeFromTheirMakerAndANewDeploymentSpeaks) {
    auto army = std::make_shared<platform::Object>();
    auto& markers = QVIsoNonScalingOverlays::markers();
    // The list is read while the overlays are being created, so it has to be set before create()
    // below. The lambdas refer to locals of this test; the fixture's TearDown resets the markers.
    markers.deployedArmies = [&] { return std::vector<std::shared_ptr<platform::Object>>{army}; };
    // Weak references, so that recording an army does not prolong its life.
    std::vector<std::weak_ptr<platform::Object>> unmade;
    markers.unmade = [&](const std::shared_ptr<platform::Object>& a, bool) { unmade.push_back(a); };
    auto overlays = QVIsoNonScalingOverlays::create();
    ASSERT_EQ(unmade.size(), 1u) << "no maker yet: the observer hears";
    EXPECT_EQ(unmade[0].lock(), army);
    EXPECT_TRUE(sounds->played.empty()) << "armies already out make no sound";
    // The maker arrives after the overlays exist and is still used for the next army, which shows
    // that it is looked up per army. Its sprite becomes a child of the overlays.
    markers.make = [](const std::shared_ptr<platform::Object>&, bool) { return SPSprite::create(); };
    overlays->incomingArmyAdded(army);
    EXPECT_EQ(overlays->numChildren(), 1u);
}

}  // namespace
