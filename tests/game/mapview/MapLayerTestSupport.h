#pragma once
// The map layers' surroundings in a test: a camera of a chosen world position and zoom, textures
// by name (plain atlases and regions of them, no GL needed), and a world of tiles that are inside
// the world and loaded unless a test says otherwise. The scope puts the game's defaults back.
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "game/map/QVTile.h"
#include "game/mapview/QVMapLayerContext.h"
#include "game/records/QVWorld.h"
#include "scenegraph/SPTexture.h"

namespace maplayertest {

// A texture of a size and a GL name that exists only in memory.
class FakeTexture : public SPTexture {
public:
    FakeTexture(float w, float h, unsigned id) : w_(w), h_(h), id_(id) {}
    float width() const override { return w_; }
    float height() const override { return h_; }
    unsigned textureID() const override { return id_; }
    bool hasPremultipliedAlpha() const override { return true; }
    float scale() const override { return 1.0f; }
    bool repeat() const override { return repeat_; }
    void setRepeat(bool r) override { repeat_ = r; }
    int filter() const override { return 1; }
    void setFilter(int) override {}

private:
    float w_, h_;
    unsigned id_;
    bool repeat_ = false;
};

inline std::shared_ptr<SPTexture> atlas(unsigned id, float w = 512, float h = 512) { return std::make_shared<FakeTexture>(w, h, id); }
inline std::shared_ptr<SPTexture> region(const std::shared_ptr<SPTexture>& base, float x, float y, float w, float h) {
    return SPSubTexture::create({x, y, w, h}, base);
}

class LayerScope {
public:
    LayerScope() {
        world_ = QVWorld::create();
        world_->radius = 100000;
        auto& c = QVMapLayerContext::current();
        c.screenToWorld = [this](float sx, float sy) {
            return QVPointF{cameraX * 100.0f + (sx - screenWidth / 2) / zoom, cameraY * 50.0f + (sy - screenHeight / 2) / zoom};
        };
        c.isZoomedOutPastInteractableLevel = [this] { return zoomedOut; };
        c.hasMapDataSource = [this] { return hasSource; };
        c.tilesInRange = [this](QVHexCoord from, QVHexCoord to) -> std::shared_ptr<QVFastUnsafeTileArray> {
            ++tileRequests;
            if (!hasSource) return nullptr;
            auto a = QVFastUnsafeTileArray::initWithWidth(to.x - from.x + 1, to.y - from.y + 1, from.x, from.y);
            for (int y = from.y; y <= to.y; ++y)
                for (int x = from.x; x <= to.x; ++x) a->tiles()[(y - from.y) * a->tilesWidth() + (x - from.x)] = tile(x, y).get();
            return a;
        };
        c.elapsedGameTime = [this] { return time; };
        c.textureNamed = [this](const std::string& name) -> std::shared_ptr<SPTexture> {
            auto it = textures.find(name);
            return it == textures.end() ? nullptr : it->second;
        };
        c.performanceTest = [this] { return performanceRun; };
        c.reportError = [this](const std::string& message, const std::string& type, const std::string& alert) {
            reports.push_back(message + "|" + type + "|" + alert);
        };
    }
    ~LayerScope() { QVMapLayerContext::reset(); }
    LayerScope(const LayerScope&) = delete;
    LayerScope& operator=(const LayerScope&) = delete;

    // The tile of a hex: plain ground (terrain 2), inside the world and loaded unless changed.
    const std::shared_ptr<QVTile>& tile(int x, int y) {
        auto& t = tiles[{x, y}];
        if (!t) {
            t = QVTile::initWithHexX(x, y, 2, {}, world_.get());
            t->setIsLoading(false);
        }
        return t;
    }
    void setTile(int x, int y, int terrain, QVTileResource resource = {}, bool loading = false, bool inside = true) {
        auto t = QVTile::initWithHexX(x, y, terrain, resource, inside ? world_.get() : nullptr);
        t->setIsLoading(loading);
        tiles[{x, y}] = t;
    }

    float cameraX = 0, cameraY = 0, zoom = 1, screenWidth = 1024, screenHeight = 768;
    bool zoomedOut = false, hasSource = true, performanceRun = false;
    double time = 0;
    int tileRequests = 0;
    std::map<std::string, std::shared_ptr<SPTexture>> textures;
    std::map<std::pair<int, int>, std::shared_ptr<QVTile>> tiles;
    std::vector<std::string> reports;

private:
    std::shared_ptr<QVWorld> world_;
};

}  // namespace maplayertest
