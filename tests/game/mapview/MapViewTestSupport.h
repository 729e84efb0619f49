/*
 * Gives map view tests a fixture that answers the view's host questions from its own fields, so a
 * test steers the view by changing a field between taps. Map data is built as JSON text and
 * applied through the model, after which tiles look up their town and building as they are first
 * asked for. Taps then leave their traces in recorders: event order, sound names, dismissal count
 * and menu requests that found no maker. Apply map data before touching a hex, because a tile
 * keeps what it found when it was made.
 */
#pragma once
// A map view over a small world of test tiles: the camera, the tiles, the tap's events and sound,
// and the menus the taps ask for. Towns and buildings come from map-data replies through the
// model, as the server would send them.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVIsoNonScalingOverlays.h"
#include "game/mapview/QVIsoOverlays.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapMenus.h"
#include "game/model/ModelTestSupport.h"
#include "game/records/QVWorld.h"
#include "scenegraph/QVAbstractAudio.h"
#include "services/QVMetadataDelegate.h"

namespace mapviewtest {

// Stands in for the audio player and keeps the names asked for, in order, so a test can check both
// which sound was asked for and that none was.
struct Sounds : QVAbstractAudioClassProtocol {
    std::vector<std::string> played;
    void playFrameworkFriendlySound(const std::string& name) override { played.push_back(name); }
};

// The tap's two events, in order, with the tile each carried.
struct TapEvents : platform::Object {
    // Both handlers append to one list, which is what lets a test check the order between the two
    // event types.
    struct Seen {
        std::string type;
        std::shared_ptr<QVTile> tile;
    };
    std::vector<Seen> seen;
    void onTapped(QVMsgTileTappedEvent& e) { seen.push_back({e.eventType(), e.tile()}); }
    void onChanged(QVMsgSelectedTileChangedEvent& e) { seen.push_back({e.eventType(), e.tile()}); }
    static std::shared_ptr<TapEvents> listen() {
        auto t = std::make_shared<TapEvents>();
        QVBroadcaster::sharedInstance().addEventListener(&TapEvents::onTapped, t, QVMsgTileTappedEvent::kType);
        QVBroadcaster::sharedInstance().addEventListener(&TapEvents::onChanged, t, QVMsgSelectedTileChangedEvent::kType);
        return t;
    }
};

// The doubled braces are fmt's escape for literal ones. `extra` is pasted straight after the last
// field, so it must be empty or start with a comma, as in `, "delta_immune_until": 3600`.
inline std::string townJson(std::int32_t id, std::int32_t x, std::int32_t y, const char* player, const char* cls = "QVWorldTownModel",
                            const std::string& extra = "") {
    return fmt::format(R"({{"_explicitType": "{}", "town_id": {}, "player_id": "{}", "hex_x": {}, "hex_y": {}, "type": 1, "radius": 2{}}})",
                       cls, id, player, x, y, extra);
}
// Follows the same rule for `extra` as townJson. The town id is written as given, so a test has to
// pair it with a town of its own.
inline std::string buildingJson(std::int32_t id, std::int32_t type, std::int32_t x, std::int32_t y, const char* player, std::int32_t townId,
                                const std::string& extra = "") {
    return fmt::format(R"({{"_explicitType": "QVWorldBuildingModel", "building_id": {}, "building_type": {}, "hex_x": {}, "hex_y": {},
                           "town_id": {}, "player_id": "{}", "upgrade_rank": 1{}}})",
                       id, type, x, y, townId, player, extra);
}

class MapViewTest : public modeltest::ModelTest {
protected:
    explicit MapViewTest(const std::string& fixture = "model_rows.sql") : modeltest::ModelTest(fixture) {}
    void SetUp() override {
        modeltest::ModelTest::SetUp();
        held = modeltest::EventLog::listen();  // the live indexes are weak: the events keep the towns
        auto props = QVSharedGameProperties::create();
        // With these levels a tap at zoom 0.5 or below zooms in to 0.8 instead of selecting; the
        // default zoom of 1.0 is above both.
        props->interactableZoomLevel = 0.5f;
        props->tapZoomLevel = 0.8f;
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);
        world->radius = 40;
        QVAbstractAudio::setAudioClass(sounds);
        auto& host = QVIsoWorldHost::current();
        // The host hooks capture `this` and read the fields when called, so a test may change the
        // home town, the refused hex or the tablet flag after SetUp and the view sees it at the
        // next call.
        host.camera = [this] { return camera; };
        host.tileAtHex = [this](std::int32_t x, std::int32_t y) { return tile(x, y); };
        host.homeTownHex = [this]() -> std::optional<QVHexCoord> { return homeTown; };
        // With `refused` unset each hex may be tapped; once set, just that one hex is turned away.
        host.allowedToTapHex = [this](std::int32_t x, std::int32_t y) { return !refused || !(*refused == QVHexCoord{x, y}); };
        host.isTablet = [this] { return tablet; };
        host.deviceScreenSize = [] { return QVCameraPoint{1024, 768}; };
        QVMapMenuOpener::reset();
        QVMapMenuOpener::setDismissContextDialogsHook([this] { ++dismissals; });
        watchUnavailableMenus();
        QVIsoOverlayFactory::reset();
    }
    void TearDown() override {
        // The hooks set in SetUp point into this fixture, so they are cleared here before the
        // object is destroyed and the next test builds its own.
        QVIsoWorldHost::reset();
        QVMapMenuOpener::reset();
        QVIsoOverlayFactory::reset();
        QVIsoNonScalingOverlays::resetMarkers();
        QVAbstractAudio::setAudioClass(nullptr);
        unavailable.clear();
        tiles.clear();
        modeltest::ModelTest::TearDown();
    }

    // The hex's tile: open ground inside the world, loaded, unless a test set it up otherwise.
    std::shared_ptr<QVTile> tile(std::int32_t x, std::int32_t y, std::int32_t terrain = 0, QVTileResource resource = {}) {
        // Indexing the map inserts a null entry for a new hex, and the reference lets the code
        // below fill that entry in place.
        auto& t = tiles[{x, y}];
        if (!t) {
            t = QVTile::initWithHexX(x, y, terrain, resource, world.get());
            t->setIsLoading(false);
            t->setTown(QVTown::townForHexX(x, y));
            t->setBuilding(QVBuilding::buildingForHexX(x, y));
        }
        return t;
    }
    // Replaces the hex's tile with a fresh one of this terrain and resource.
    std::shared_ptr<QVTile> setTile(std::int32_t x, std::int32_t y, std::int32_t terrain, QVTileResource resource = {}) {
        // Without the erase, tile() would return the cached one and ignore the new terrain. A
        // pointer taken earlier still refers to the old tile, which the host no longer hands out.
        tiles.erase({x, y});
        return tile(x, y, terrain, resource);
    }
    // Every menu asked for with no maker lands in `unavailable`, oldest first.
    void watchUnavailableMenus() {
        QVMapMenuOpener::setUnavailableMenuObserver([this](const QVMapMenuRequest& r) { unavailable.push_back(r); });
    }
    std::vector<std::string> unavailableNames() const {
        std::vector<std::string> names;
        for (const auto& r : unavailable) names.push_back(r.menuClass);
        return names;
    }
    void mapData(const std::vector<std::string>& towns, const std::vector<std::string>& buildings) {
        std::string json = "{\"world_towns\": [";
        // The separator goes before each entry but the first, so an empty list gives a valid `[]`.
        for (std::size_t i = 0; i < towns.size(); ++i) json += (i ? ", " : "") + towns[i];
        json += "], \"world_buildings\": [";
        for (std::size_t i = 0; i < buildings.size(); ++i) json += (i ? ", " : "") + buildings[i];
        json += "]}";
        apply(json, qvservicetype::kGetMapData);
    }

    std::shared_ptr<modeltest::EventLog> held;
    std::shared_ptr<QVWorld> world = QVWorld::create();
    // Has the same size as the screen the host reports, which puts the screen centre at (512, 384)
    // in the tests' arithmetic.
    std::shared_ptr<QVCamera> camera = QVCamera::initWithScreenWidth(1024, 768);
    std::shared_ptr<Sounds> sounds = std::make_shared<Sounds>();
    std::map<std::pair<std::int32_t, std::int32_t>, std::shared_ptr<QVTile>> tiles;
    std::optional<QVHexCoord> homeTown;
    std::optional<QVHexCoord> refused;
    bool tablet = true;
    int dismissals = 0;
    std::vector<QVMapMenuRequest> unavailable;
};

}  // namespace mapviewtest
