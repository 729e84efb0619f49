// The map's ground and hex layers panning over a tablet view (1024 x 768 on the headless GL):
// terrain, brushes, shrubs, the hex grid, loading marks, glow and props, with a prop, patch or
// building on every hex, panning at one screen width per second at zoom 1.0 and 0.25 so the view
// keeps crossing chunk borders, with the hex grid hidden (the game's default) and shown. After a
// warm-up that draws the atlases once, it reports the median, 99th-percentile and worst frame,
// draw calls per frame and chunk compiles per frame.
// The second benchmark pans the same map at zoom 1.0 with every overlay on: a town placard over
// every base in view, 20 marching armies with their arrow bands, shields over immune bases, attack
// glows and reticles under the own ones, and floating harvest icons. It reports the frame's median
// and 99th percentile and the placard layer's share (placing the placards and drawing their view).
// Both report the overdraw: fragments written per screen pixel, counted over further frames after
// the timed ones, in all and by layer (the sheet each draw samples; "other" holds the cached
// groups' tiles). The ground and the props are grouped and cached as the game does; both
// benchmarks also run with the caches off, drawing every layer directly, for comparison.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "BenchSources.h"
#include "FragmentCount.h"
#include "HeadlessStage.h"
#include "game/core/QVShellEvents.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/data/QVSharedGameProperties.h"
#include "game/map/QVCamera.h"
#include "game/map/QVTile.h"
#include "game/mapview/QVHexLayers.h"
#include "game/mapview/QVIsoBrushes.h"
#include "game/mapview/QVIsoTerrain.h"
#include "game/mapview/QVIsoWorld.h"
#include "game/mapview/QVMapEffects.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/mapview/QVMapMarkers.h"
#include "game/mapview/QVMapOverlays.h"
#include "game/mapview/QVPlacards.h"
#include "game/model/QVPlayer.h"
#include "game/model/QVRecordClasses.h"
#include "game/model/QVTown.h"
#include "game/records/QVArmyModel.h"
#include "game/records/QVPlayerModel.h"
#include "game/records/QVWorld.h"
#include "kit/QVTimerManager.h"
#include "kit/coding/XKValueCoding.h"
#include "kit/config/XKConfiguration.h"
#include "kit/ui/XKView.h"
#include "mapdata/QVHexMath.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "platform/ui/Window.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPLayerCache.h"
#include "scenegraph/SPTexture.h"
#include "services/QVMetadataDelegate.h"
#include "services/RGServerResult.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmupFrames = 30, kMeasuredFrames = 300;
// Frames drawn after the timed ones with the fragment count on (it costs time of its own).
constexpr int kCountedFrames = 30;

// With QV_BENCH_FRAMES set to a folder, writes the frame just drawn there as <run>-<tag>.png, so
// two builds' pictures can be compared byte for byte.
void dumpFrame(const std::string& run, const qvbench::HeadlessStage& headless, const char* tag) {
    const char* folder = std::getenv("QV_BENCH_FRAMES");
    if (folder && headless.context) headless.context->writePNG(std::string(folder) + "/" + run + "-" + tag + ".png");
}

// Fragments written per screen pixel over `frames` more frames: the counter "overdraw", and one
// "overdraw_<layer>" per texture the layers draw from (`label` names it; "other" for the rest).
template <typename Frame, typename Label>
void overdraw(benchmark::State& state, const Frame& frame, const Label& label) {
    qvbench::fragments::start();
    for (int i = 0; i < kCountedFrames; ++i) frame();
    constexpr double kPixels = double{kCountedFrames} * kWidth * kHeight;
    state.counters["overdraw"] = qvbench::fragments::stop() / kPixels;
    for (const auto& [texture, fragments] : qvbench::fragments::byTexture())
        state.counters["overdraw_" + label(texture)] += fragments / kPixels;
}

// Atlases drawn in code: every image a flat rectangle of its own colour in one shared sheet.
class Sheets {
public:
    Sheets() {
        add("props", 1024, 512, 100, 120,
            {"rock1_1x1", "rock2_1x1", "rock1_1x2x1", "rock2_1x2x1", "trees1", "trees2", "trees_sparse1", "trees_sparse2", "oilpatch",
             "ironpatch", "titaniumpatch", "uraniumpatch", "b0", "b1", "b2", "b3", "b4", "b5", "b6", "b7", "construction_site",
             "destroyed_building", "not_found"});
        add("hexes", 1024, 64, 100, 58, {"hex_light", "hex_loading", "hex_outofbounds", "hex_player", "hex_ally", "hex_enemy", "hex_npc", "hex_selected"});
        add("ground", 1024, 512, 200, 100, {"grass1", "grass2", "darkpatch", "grass_sparse1", "grass_sparse2", "darkpatch_sparse"});
        add("shrubs", 512, 64, 60, 40, {"rocks1", "rocks2", "rocks3", "shrubs1", "shrubs2", "shrubs3", "mudpatch1", "mudpatch2"});
        add("effects", 1024, 256, 120, 100,
            {"shield_player_2", "shield_ally_2", "shield_enemy_2", "town_attack_0", "town_attack_1", "town_attack_2", "target_reticle",
             "target_center", "emblem_player_travel_Unknown"});
        // The band repeats its texture, so it has one of its own, power-of-two sized.
        regions_["armyTravelArrow"] = SPTexture::textureWithWidth(32, 16, [](SPDrawingContext& c) { c.fillRect({6, 2, 20, 12}, 0xffffff); });
        terrain = SPTexture::textureWithWidth(256, 256, [](SPDrawingContext& c) {
            c.fillRect({0, 0, 256, 256}, 0x5a7d3a);
            c.fillRect({0, 0, 128, 128}, 0x6b8c45);
        });
    }
    std::shared_ptr<SPTexture> named(const std::string& name) const {
        auto it = regions_.find(name);
        return it == regions_.end() ? nullptr : it->second;
    }
    std::shared_ptr<SPTexture> terrain;

    // The sheet a GL texture is, for the overdraw by layer.
    std::string label(unsigned texture) const {
        if (terrain && texture == terrain->textureID()) return "terrain";
        if (texture == regions_.at("armyTravelArrow")->textureID()) return "armyTravelArrow";
        for (std::size_t i = 0; i < sheets_.size(); ++i)
            if (texture == sheets_[i]->textureID()) return sheetNames_[i];
        return texture ? "other" : "untextured";
    }

private:
    void add(const char* sheetName, float w, float h, float cellW, float cellH, const std::vector<std::string>& names) {
        const int perRow = static_cast<int>(w / cellW);
        auto sheet = SPTexture::textureWithWidth(w, h, [&](SPDrawingContext& c) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                const float x = static_cast<float>(static_cast<int>(i) % perRow) * cellW, y = static_cast<float>(static_cast<int>(i) / perRow) * cellH;
                c.fillRect({x, y, cellW, cellH}, 0x203040u + static_cast<std::uint32_t>(i) * 0x0a1408u, 0.9f);
            }
        });
        for (std::size_t i = 0; i < names.size(); ++i) {
            const float x = static_cast<float>(static_cast<int>(i) % perRow) * cellW, y = static_cast<float>(static_cast<int>(i) / perRow) * cellH;
            regions_[names[i]] = SPTexture::textureWithRegion({x, y, cellW, cellH}, sheet);
        }
        sheets_.push_back(std::move(sheet));
        sheetNames_.emplace_back(sheetName);
    }
    std::vector<std::shared_ptr<SPTexture>> sheets_;
    std::vector<std::string> sheetNames_;
    std::map<std::string, std::shared_ptr<SPTexture>> regions_;
};

// Every hex carries something: a rock or trees, a resource patch, or (terrain 0 under the
// performance-test switch) a building.
class Tiles {
public:
    Tiles() {
        world_ = QVWorld::create();
        world_->radius = 1000000;
    }
    QVTile* tile(std::int32_t x, std::int32_t y) {
        const std::int64_t key = (static_cast<std::int64_t>(x) << 32) ^ static_cast<std::uint32_t>(y);
        auto& t = tiles_[key];
        if (!t) {
            const std::int32_t pick = qv_positive_mod(qv_hash_coords(x, y, 11), 10);
            static constexpr std::int32_t kProps[] = {1, 3, 6, 7, 1, 6};
            const std::int32_t terrain = pick < 6 ? kProps[pick] : (pick == 6 ? 2 : 0);
            const QVTileResource resource{static_cast<QVResourceType>(pick == 6 ? 1 + qv_positive_mod(x + y, 4) : 0), 1, false};
            t = QVTile::initWithHexX(x, y, terrain, resource, world_.get());
            t->setIsLoading(false);
        }
        return t.get();
    }

private:
    std::shared_ptr<QVWorld> world_;
    std::unordered_map<std::int64_t, std::shared_ptr<QVTile>> tiles_;
};

// Frame times in seconds, sorted on demand.
struct FrameTimes {
    std::vector<double> all;
    double at(double q) const {
        std::vector<double> sorted = all;
        std::sort(sorted.begin(), sorted.end());
        return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))];
    }
};

// The panned map: its tiles, textures, layers and camera, at one zoom.
class PanningMap {
public:
    PanningMap(qvbench::HeadlessStage& headless, float zoom) : zoom_(zoom), camera_(QVCamera::initWithScreenWidth(kWidth, kHeight)) {
        // The hex grid reads and writes its user default: keep it away from a real data folder.
        platform::Paths::setDataDir(platform::Paths::temporary() / "bench_map_layers");
        platform::UserDefaults::resetStandard();
        // The brushes' choice of texture is seeded, so every run draws the same frames.
        QVIsoBrushNode::setCoinForTesting([engine = std::minstd_rand(1)]() mutable { return (engine() & 1u) != 0; });
        camera_->setZoom(zoom);
        auto& context = QVMapLayerContext::current();
        context.screenToWorld = [this](float sx, float sy) {
            const QVCameraPoint w = camera_->screenToWorldPos({sx, sy});
            return QVPointF{w.x, w.y};
        };
        context.hasMapDataSource = [] { return true; };
        context.tilesInRange = [this](QVHexCoord from, QVHexCoord to) {
            auto a = QVFastUnsafeTileArray::initWithWidth(to.x - from.x + 1, to.y - from.y + 1, from.x, from.y);
            for (std::int32_t y = from.y; y <= to.y; ++y)
                for (std::int32_t x = from.x; x <= to.x; ++x) a->tiles()[(y - from.y) * a->tilesWidth() + (x - from.x)] = tiles.tile(x, y);
            return a;
        };
        context.textureNamed = [this](const std::string& name) { return sheets.named(name); };
        context.performanceTest = [] { return true; };
        context.elapsedGameTime = [this] { return gameTime; };
        context.isZoomedOutPastInteractableLevel = [] { return false; };
        QVIsoWorldHost::current().camera = [this] { return camera_; };

        std::vector<std::shared_ptr<XKStaticObject>> rows;
        for (int i = 0; i < 8; ++i) {
            auto row = QVBuildingStaticObject::create();
            row->baseCacheKey = "b" + std::to_string(i);
            rows.push_back(row);
        }
        XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), rows);

        world = SPSprite::create();
        headless.scene->addChild(world);
        grid = QVHexBackgroundRenderer::initWithWidth(kWidth, kHeight);
        layers = {
            QVIsoTerrain::initWithTexture(sheets.terrain, kWidth, kHeight),
            QVIsoBrushes::initWithWidth(kWidth / 0.25f, kHeight / 0.25f),
            QVShrubs::initWithWidth(kWidth / 0.25f, kHeight / 0.25f),
            grid,
            QVLoadingTilesRenderer::initWithWidth(kWidth, kHeight),
            QVGlowTileRenderer::initWithWidth(kWidth, kHeight),
            QVPropRenderer::initWithWidth(kWidth, kHeight),
        };
        // Grouped as the game groups them: the ground and the props each in a cached group.
        qvAddMapLayers(*world, layers, 2, 6);
    }
    ~PanningMap() {
        for (const auto& layer : layers) layer->removeFromParent();
        world->removeFromParent();
        XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {});
        QVIsoWorldHost::reset();
        QVMapLayerContext::reset();
        QVIsoBrushNode::setCoinForTesting({});
    }

    // One screen width per second: moves the camera and the world container, then sends the
    // frame's pre-render event.
    void step() {
        cameraX_ += static_cast<float>(kWidth / zoom_ / 100.0 * kFrameSeconds);
        gameTime += kFrameSeconds;
        camera_->moveCameraIgnoringBounds({cameraX_, 0});
        const QVCameraPoint origin = camera_->worldToScreenPos({0, 0});
        world->setScaleX(zoom_), world->setScaleY(zoom_);
        world->setX(origin.x), world->setY(origin.y);
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(kFrameSeconds));
    }
    const std::shared_ptr<QVCamera>& camera() const { return camera_; }

    static constexpr double kFrameSeconds = 1.0 / 30;
    Sheets sheets;
    Tiles tiles;
    double gameTime = 0;
    std::shared_ptr<SPSprite> world;
    std::shared_ptr<QVHexBackgroundRenderer> grid;
    std::vector<std::shared_ptr<SPDisplayObject>> layers;

private:
    float zoom_;
    float cameraX_ = 0;
    std::shared_ptr<QVCamera> camera_;
};

void BM_MapLayersPanning(benchmark::State& state) {
    auto headless = qvbench::makeHeadlessStage(state, kWidth, kHeight);
    if (!headless) return;
    SPView& view = *headless->view;
    const bool gridShown = state.range(1) != 0;
    // The third argument 0 draws every layer directly, as before the groups were cached.
    SPLayerCache::setEnabled(state.range(2) != 0);
    PanningMap map(*headless, static_cast<float>(state.range(0)) / 100.0f);

    FrameTimes frames;
    std::vector<std::uint64_t> compiles;
    int drawCalls = 0;
    const auto frame = [&] {
        const double t0 = qvbench::seconds();
        const auto compiled = QVHexRenderer::compileCount();
        map.step();
        map.grid->enable(gridShown);
        view.renderStage();
        glFinish();
        drawCalls = view.lastFrameStats().drawCalls;
        compiles.push_back(QVHexRenderer::compileCount() - compiled);
        frames.all.push_back(qvbench::seconds() - t0);
    };
    for (int i = 0; i < kWarmupFrames; ++i) frame();
    frames.all.clear(), compiles.clear();
    double draws = 0;
    for (auto _ : state) {
        frame();
        draws += drawCalls;
    }
    const std::string run = "panning_" + std::to_string(state.range(0)) + "_" + std::to_string(state.range(1)) + "_" + std::to_string(state.range(2));
    const std::size_t timed = frames.all.size();
    dumpFrame(run, *headless, "timed");
    overdraw(state, frame, [&](unsigned texture) { return map.sheets.label(texture); });
    dumpFrame(run, *headless, "counted");
    frames.all.resize(timed), compiles.resize(timed);

    const double n = static_cast<double>(frames.all.size());
    state.counters["median_ms"] = frames.at(0.5) * 1e3;
    state.counters["p99_ms"] = frames.at(0.99) * 1e3;
    state.counters["worst_ms"] = frames.at(1.0) * 1e3;
    state.counters["draw_calls"] = draws / n;
    std::uint64_t totalCompiles = 0;
    for (auto c : compiles) totalCompiles += c;
    state.counters["compiles_per_frame"] = static_cast<double>(totalCompiles) / n;
    state.counters["max_compiles"] = static_cast<double>(*std::max_element(compiles.begin(), compiles.end()));
    SPLayerCache::setEnabled(true);
}

// --- every overlay on --------------------------------------------------------------------------------

// A deployed army on a route the benchmark chooses (the live class reads its origin from a town).
class RoutedArmy : public QVArmyCommon {
public:
    QVHexCoord origin;
    std::int32_t originHexX() const override { return origin.x; }
    std::int32_t originHexY() const override { return origin.y; }
};

// The live towns are indexed weakly: the benchmark keeps those each reply brings.
struct TownHolder : platform::Object {
    std::vector<std::shared_ptr<QVTown>> towns;
    void onTowns(QVMsgTownsDownloadedEvent& e) { towns.insert(towns.end(), e.towns().begin(), e.towns().end()); }
};

// The model the overlays read: the local player, towns along the panned band (own, allied by
// guild, enemy, non-player; every third one immune), a timer manager for the harvest icons.
class OverlayModel {
public:
    static constexpr std::int32_t kTownSpacing = 4, kFirstColumn = -12, kLastColumn = 140;
    static constexpr std::int32_t kRows[] = {-7, -3, 1, 5};

    OverlayModel() {
        qvRegisterRecordClasses();
        auto record = QVPlayerModel::create();
        record->setPlayerId("1001");
        RGGameInformation::sharedInstance()->setPlayer(record);
        QVPlayerCommon::setLocalPlayerCommon(player_);
        QVTimerManager::setTimerManager(timers);
        auto props = QVSharedGameProperties::create();
        props->resourceHarvestInterval = platform::Value(2.0);
        props->resourceHarvestFloatingTextRiseRate = platform::Value(30.0);
        props->resourceHarvestFloatingTextFadeTime = platform::Value(0.5);
        QVSharedGameProperties::sharedGamePropertiesDownloaded(props);

        std::string towns;
        std::int32_t id = 1;
        for (std::int32_t x = kFirstColumn; x <= kLastColumn; x += kTownSpacing)
            for (std::int32_t y : kRows) {
                static const char* owners[] = {"1001", "2002", "3003", "0"};
                const char* owner = owners[id % 4];
                towns += std::string(towns.empty() ? "" : ", ") + R"({"_explicitType": "QVWorldTownModel", "town_id": )" + std::to_string(id) +
                         R"(, "player_id": ")" + owner + R"(", "player_name": "Player )" + std::to_string(id) + R"(", "player_level": 12,
                         "hex_x": )" + std::to_string(x) + R"(, "hex_y": )" + std::to_string(y) + R"(, "radius": )" + std::to_string(1 + id % 2) +
                         R"(, "type": 1, "display_name": "Base )" + std::to_string(id) + "\"" +
                         (id % 3 == 0 ? R"(, "delta_immune_until": 86400)" : "") + (id % 4 == 1 ? R"(, "guild_name": "Wolves")" : "") + "}";
                ++id;
            }
        QVBroadcaster::sharedInstance().addEventListener(&TownHolder::onTowns, held_, QVMsgTownsDownloadedEvent::kType);
        const platform::Value reply = xkDecodeJsonValue("{\"world_towns\": [" + towns + "]}");
        QVTown::notifyDataDownloaded(reply, qvservicetype::kGetMapData);
    }
    ~OverlayModel() {
        held_->towns.clear();
        QVTown::cleanup();
        QVSharedGameProperties::resetSharedInstance();
        QVTimerManager::setTimerManager({});
        QVPlayerCommon::setLocalPlayerCommon({});
        RGGameInformation::sharedInstance()->setPlayer(nullptr);
    }

    std::shared_ptr<QVTimerManager> timers = QVTimerManager::create();

private:
    std::shared_ptr<QVPlayer> player_ = QVPlayer::create();
    std::shared_ptr<TownHolder> held_ = std::make_shared<TownHolder>();
};

// Town placards come and go with the bases in view, as the per-hex overlays make and remove them.
void BM_MapLayersWithEveryOverlay(benchmark::State& state) {
    // The third argument 1 turns the stage as the client shows a device.
    auto headless = qvbench::makeHeadlessStage(state, kWidth, kHeight, state.range(2) != 0);
    if (!headless || !headless->context) return;
    SPView& view = *headless->view;
    const bool placardsOn = state.range(0) != 0;
    // The second argument 0 draws every layer directly, as before the groups were cached.
    SPLayerCache::setEnabled(state.range(1) != 0);
    OverlayModel model;
    PanningMap map(*headless, 1.0f);

    const auto placardConfigurations = qvBenchSourceText("bundle/UIConfigurations/MapPlacards.json");
    if (!placardConfigurations) {
        state.SkipWithError("bundle/UIConfigurations/MapPlacards.json missing");
        return;
    }
    auto index = XKConfigurationIndex::createEmpty();
    index->loadConfigurationsFromData(*placardConfigurations);
    XKConfigurationIndex::setSharedIndex(index);
    qvRegisterMapOverlayClasses();
    auto placardWindow = platform::ui::Window::create({kWidth, kHeight}, 1);
    auto iconWindow = platform::ui::Window::create({kWidth, kHeight}, 1);
    auto placards = QVPlacardViewController::create();
    placards->view()->setFrame({0, 0, kWidth, kHeight});
    placardWindow->addSubview(placards->view());
    auto floating = XKView::create();
    floating->setFrame({0, 0, kWidth, kHeight});
    iconWindow->addSubview(floating);

    // Effects in world space: a sprite per base at its hex box, the glows in a layer of their own
    // right above the ground.
    auto glows = SPSprite::create();
    map.world->addChild(glows, 1);
    struct Base {
        std::shared_ptr<QVTile> tile;
        std::shared_ptr<QVTownPlacard> placard;
    };
    std::vector<Base> bases;
    std::vector<std::shared_ptr<QVFloatingProxyResourceIcon>> icons;
    auto tileWorld = QVWorld::create();
    tileWorld->radius = 1000000;
    for (std::int32_t x = OverlayModel::kFirstColumn; x <= OverlayModel::kLastColumn; x += OverlayModel::kTownSpacing)
        for (std::int32_t y : OverlayModel::kRows) {
            const auto town = QVTown::townForHexX(x, y);
            if (!town) continue;
            auto tile = QVTile::initWithHexX(x, y, 0, {}, tileWorld.get());
            tile->setTown(town);
            bases.push_back({tile, nullptr});
            auto hex = SPSprite::create();
            const QVCameraPoint corner = QVIsoWorld::hexBoxCorner(x, y);
            hex->setX(corner.x), hex->setY(corner.y);
            map.world->addChild(hex);
            if (town->isImmune()) hex->addChild(QVTownShield::initWithTown(town));
            if (town->isActivePlayer()) {
                glows->addChild(QVTownAttackGlow::initWithTown(town));
                hex->addChild(QVTargetReticle::init());
                auto icon = QVFloatingProxyResourceIcon::initWithTile(QVTile::initWithHexX(x + 1, y, 0, {}, tileWorld.get()));
                floating->addSubview(icon);
                icons.push_back(icon);
            }
        }

    // Twenty armies marching across the whole pan, their bands crossing the view every frame.
    auto markers = SPSprite::create();
    headless->scene->addChild(markers);
    std::vector<std::shared_ptr<RoutedArmy>> armies;
    for (int i = 0; i < 20; ++i) {
        auto army = std::make_shared<RoutedArmy>();
        army->origin = {-6 + i, -9 + i};
        const std::string json = R"({"_explicitType": "army.DeployedArmy", "army_id": )" + std::to_string(100 + i) +
                                 R"(, "player_id": "1001", "target_hex_x": )" + std::to_string(130 - i) + R"(, "target_hex_y": )" +
                                 std::to_string(8 - i) + R"(, "delta_time_to_destination": )" + std::to_string(14 - i * 0.2) +
                                 R"(, "delta_total_time_to_destination": 14})";
        army->updateModel(xkDecodeJsonValue(json).as<std::shared_ptr<QVArmyModel>>().value_or(nullptr));
        markers->addChild(QVIsoArmy::initWithArmy(army));
        armies.push_back(army);
    }

    FrameTimes frames, placardTimes, sceneTimes;
    const auto inView = [&](const QVTile& t) {
        const QVCameraPoint s = map.camera()->worldToScreenPos(qvHexCenterWorld(t.hexX(), t.hexY()));
        return s.x > -200 && s.x < kWidth + 200;
    };
    const auto frame = [&] {
        const double t0 = qvbench::seconds();
        map.step();
        model.timers->advanceTime(PanningMap::kFrameSeconds);
        headless->stage->advanceTime(PanningMap::kFrameSeconds);
        const double t1 = qvbench::seconds();
        if (placardsOn)
            for (auto& b : bases) {
                const bool shown = inView(*b.tile);
                if (shown && !b.placard) b.placard = placards->addTownPlacard(b.tile);
                if (!shown && b.placard) placards->removeTownPlacard(std::exchange(b.placard, nullptr));
                if (b.placard) b.placard->updateLocation();
            }
        const double t2 = qvbench::seconds();
        for (const auto& icon : icons) icon->updateLocation();
        view.renderStage();
        iconWindow->draw(*headless->context);
        glFinish();
        const double t3 = qvbench::seconds();
        placardWindow->draw(*headless->context);
        glFinish();
        const double t4 = qvbench::seconds();
        frames.all.push_back(t4 - t0);
        placardTimes.all.push_back((t2 - t1) + (t4 - t3));
        sceneTimes.all.push_back((t1 - t0) + (t3 - t2));
    };
    for (int i = 0; i < kWarmupFrames; ++i) frame();
    frames.all.clear(), placardTimes.all.clear(), sceneTimes.all.clear();
    for (auto _ : state) frame();
    const std::string run = "every_overlay_" + std::to_string(state.range(0)) + "_" + std::to_string(state.range(1)) + "_" + std::to_string(state.range(2));
    const std::size_t timed = frames.all.size();
    dumpFrame(run, *headless, "timed");
    overdraw(state, frame, [&](unsigned texture) { return map.sheets.label(texture); });
    dumpFrame(run, *headless, "counted");
    frames.all.resize(timed), placardTimes.all.resize(timed), sceneTimes.all.resize(timed);

    double total = 0, placardTotal = 0;
    for (double t : frames.all) total += t;
    for (double t : placardTimes.all) placardTotal += t;
    state.counters["median_ms"] = frames.at(0.5) * 1e3;
    state.counters["p99_ms"] = frames.at(0.99) * 1e3;
    state.counters["worst_ms"] = frames.at(1.0) * 1e3;
    state.counters["placards_median_ms"] = placardTimes.at(0.5) * 1e3;
    state.counters["placards_share"] = total > 0 ? placardTotal / total : 0;
    state.counters["placards_in_view"] = static_cast<double>(placards->view()->subviews().size());

    SPLayerCache::setEnabled(true);
    markers->removeFromParent();
    glows->removeFromParent();
    for (auto& b : bases)
        if (b.placard) placards->removeTownPlacard(b.placard);
    QVTownPlacard::clearPool();
    XKConfigurationIndex::setSharedIndex(nullptr);
}

}  // namespace

// Zoom in hundredths (1.0 and 0.25), and the hex grid hidden or shown.
BENCHMARK(BM_MapLayersPanning)
    ->Args({100, 0, 1})
    ->Args({25, 0, 1})
    ->Args({100, 1, 1})
    ->Args({25, 1, 1})
    ->Args({100, 0, 0})
    ->Args({25, 0, 0})
    ->Iterations(kMeasuredFrames)->Unit(benchmark::kMillisecond)->UseRealTime();
// The town placards off and on.
BENCHMARK(BM_MapLayersWithEveryOverlay)
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({0, 0, 0})
    ->Args({1, 1, 1})
    ->Args({1, 0, 1})->Iterations(kMeasuredFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
