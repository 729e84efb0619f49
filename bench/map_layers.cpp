// The map's ground and hex layers panning over a tablet view (1024 x 768 on the headless GL):
// terrain, brushes, shrubs, the hex grid, loading marks, glow and props, with a prop, patch or
// building on every hex, panning at one screen width per second at zoom 1.0 and 0.25 so the view
// keeps crossing chunk borders, with the hex grid hidden (the game's default) and shown. After a warm-up that draws the atlases once, it reports the median,
// 99th-percentile and worst frame, draw calls per frame and chunk compiles per frame.
#include <benchmark/benchmark.h>

#include <GLES/gl.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "HeadlessStage.h"
#include "game/data/QVBuildingStaticObject.h"
#include "game/map/QVTile.h"
#include "game/map/QVWorld.h"
#include "game/mapview/QVHexLayers.h"
#include "game/mapview/QVIsoBrushes.h"
#include "game/mapview/QVIsoTerrain.h"
#include "game/mapview/QVMapLayerContext.h"
#include "mapdata/QVHexMath.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"
#include "scenegraph/QVBroadcaster.h"
#include "scenegraph/QVFrameEvents.h"
#include "scenegraph/SPTexture.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmupFrames = 30, kMeasuredFrames = 300;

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

private:
    void add(const char*, float w, float h, float cellW, float cellH, const std::vector<std::string>& names) {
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
    }
    std::vector<std::shared_ptr<SPTexture>> sheets_;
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
            const QVTileResource resource{pick == 6 ? 1 + qv_positive_mod(x + y, 4) : 0, 1, false};
            t = QVTile::initWithHexX(x, y, terrain, resource, world_.get());
            t->setIsLoading(false);
        }
        return t.get();
    }

private:
    std::shared_ptr<QVWorld> world_;
    std::unordered_map<std::int64_t, std::shared_ptr<QVTile>> tiles_;
};

void BM_MapLayersPanning(benchmark::State& state) {
    auto headless = qvbench::makeHeadlessStage(state, kWidth, kHeight);
    if (!headless) return;
    SPView& view = *headless->view;
    const float zoom = static_cast<float>(state.range(0)) / 100.0f;
    const bool gridShown = state.range(1) != 0;

    // The hex grid reads and writes its user default: keep it away from a real data folder.
    const auto dataDir = platform::Paths::temporary() / "bench_map_layers";
    platform::Paths::setDataDir(dataDir);
    platform::UserDefaults::resetStandard();

    Sheets sheets;
    Tiles tiles;
    float cameraX = 0, cameraY = 0;
    auto& context = QVMapLayerContext::current();
    context.screenToWorld = [&](float sx, float sy) {
        return QVPointF{cameraX * 100.0f + (sx - kWidth / 2.0f) / zoom, cameraY * 50.0f + (sy - kHeight / 2.0f) / zoom};
    };
    context.hasMapDataSource = [] { return true; };
    context.tilesInRange = [&](QVHexCoord from, QVHexCoord to) {
        auto a = QVFastUnsafeTileArray::initWithWidth(to.x - from.x + 1, to.y - from.y + 1, from.x, from.y);
        for (std::int32_t y = from.y; y <= to.y; ++y)
            for (std::int32_t x = from.x; x <= to.x; ++x) a->tiles()[(y - from.y) * a->tilesWidth() + (x - from.x)] = tiles.tile(x, y);
        return a;
    };
    context.textureNamed = [&](const std::string& name) { return sheets.named(name); };
    context.performanceTest = [] { return true; };
    double gameTime = 0;
    context.elapsedGameTime = [&] { return gameTime; };

    std::vector<std::shared_ptr<XKStaticObject>> rows;
    for (int i = 0; i < 8; ++i) {
        auto row = QVBuildingStaticObject::create();
        row->baseCacheKey = "b" + std::to_string(i);
        rows.push_back(row);
    }
    XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), rows);

    auto worldContainer = SPSprite::create();
    headless->stage->addChild(worldContainer);
    auto grid = QVHexBackgroundRenderer::initWithWidth(kWidth, kHeight);
    const auto layers = std::vector<std::shared_ptr<SPDisplayObject>>{
        QVIsoTerrain::initWithTexture(sheets.terrain, kWidth, kHeight),
        QVIsoBrushes::initWithWidth(kWidth / 0.25f, kHeight / 0.25f),
        QVShrubs::initWithWidth(kWidth / 0.25f, kHeight / 0.25f),
        grid,
        QVLoadingTilesRenderer::initWithWidth(kWidth, kHeight),
        QVGlowTileRenderer::initWithWidth(kWidth, kHeight),
        QVPropRenderer::initWithWidth(kWidth, kHeight),
    };
    for (const auto& layer : layers) worldContainer->addChild(layer);

    const double frameSeconds = 1.0 / 30;
    // One screen width per second.
    const float stepPlaneX = static_cast<float>(kWidth / zoom / 100.0 * frameSeconds);
    std::vector<double> frames;
    std::vector<std::uint64_t> compiles;
    int drawCalls = 0;
    const auto frame = [&] {
        const double t0 = qvbench::seconds();
        const auto compiled = QVHexRenderer::compileCount();
        cameraX += stepPlaneX;
        gameTime += frameSeconds;
        worldContainer->setScaleX(zoom), worldContainer->setScaleY(zoom);
        worldContainer->setX(-cameraX * 100.0f * zoom + kWidth / 2.0f);
        worldContainer->setY(-cameraY * 50.0f * zoom + kHeight / 2.0f);
        QVBroadcaster::sharedInstance().dispatchEvent(QVMsgPreRenderEvent::initWithSeconds(frameSeconds));
        grid->enable(gridShown);
        view.renderStage();
        glFinish();
        drawCalls = view.lastFrameStats().drawCalls;
        compiles.push_back(QVHexRenderer::compileCount() - compiled);
        frames.push_back(qvbench::seconds() - t0);
    };
    for (int i = 0; i < kWarmupFrames; ++i) frame();
    frames.clear(), compiles.clear();
    double draws = 0;
    for (auto _ : state) {
        frame();
        draws += drawCalls;
    }

    std::vector<double> sorted = frames;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double q) { return sorted[std::min(sorted.size() - 1, static_cast<std::size_t>(q * static_cast<double>(sorted.size())))]; };
    const double n = static_cast<double>(frames.size());
    state.counters["median_ms"] = at(0.5) * 1e3;
    state.counters["p99_ms"] = at(0.99) * 1e3;
    state.counters["worst_ms"] = sorted.back() * 1e3;
    state.counters["draw_calls"] = draws / n;
    std::uint64_t totalCompiles = 0;
    for (auto c : compiles) totalCompiles += c;
    state.counters["compiles_per_frame"] = static_cast<double>(totalCompiles) / n;
    state.counters["max_compiles"] = static_cast<double>(*std::max_element(compiles.begin(), compiles.end()));

    for (const auto& layer : layers) layer->removeFromParent();
    XKStaticObject::setAllObjects(QVBuildingStaticObject::staticClassInfo(), {});
    QVMapLayerContext::reset();
}

}  // namespace

// Zoom in hundredths (1.0 and 0.25), and the hex grid hidden or shown.
BENCHMARK(BM_MapLayersPanning)->Args({100, 0})->Args({25, 0})->Args({100, 1})->Args({25, 1})->Iterations(kMeasuredFrames)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
