#pragma once
// Keeps what a group of layers draws in textures, square tile by square tile of the surface, so
// that a frame that only moves the group draws one texel per pixel instead of every image of every
// layer. Under a software rasteriser the map's ground and props cost several blended fragments per
// pixel; their tiles cost one.
//
// The tiles sit on the surface's pixel grid: the group is drawn at its translation rounded to whole
// pixels (a shift of half a pixel at most) and the tiles are sampled texel for pixel. They are kept
// for one scale only; a group that scales, turns, fades or holds a layer that cannot report its
// changes draws directly, as a plain sprite would. Areas a layer reports as changed are drawn again
// into their tiles; areas that change every frame (animations) are drawn directly, clipped to their
// tiles. Missing visible tiles are drawn at once (a tile costs what drawing its area directly
// would), and a few of the ring around the view each frame, so panning seldom meets one missing.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "scenegraph/SPDisplayObject.h"

class SPGLTexture;

// A layer of a cached group: it tells the group what it draws differently from one frame to the next.
class SPCacheableLayer {
public:
    virtual ~SPCacheableLayer() = default;
    // Once a frame before the group draws: brings the layer's drawing up to date and adds, in the
    // layer's own coordinates, the areas whose drawing changed since the last call (`changed`) and
    // those that change every frame (`live`).
    virtual void collectChanges(std::vector<SPRectangle>& changed, std::vector<SPRectangle>& live) = 0;
    // Around drawing a tile: the area of the layer (its coordinates) the tile shows, for a layer
    // that only draws what is near the screen.
    virtual void willDrawArea(const SPRectangle&) {}
    virtual void didDrawArea() {}
};

class SPLayerCache : public SPSprite {
    PLATFORM_CLASS(SPLayerCache)
public:
    // Surface pixels along a tile's side, by default.
    static constexpr int kTileSize = 128;
    // Tiles of the ring around the view drawn into per frame at most.
    static constexpr int kTilesPerFrame = 1;

    // `opaque`: the group covers every pixel it draws fully (a ground layer), so its tiles are
    // drawn without blending. `tileSize`: a power of two.
    static std::shared_ptr<SPLayerCache> create(bool opaque, int tileSize = kTileSize);
    ~SPLayerCache() override;

    void render(SPRenderSupport& support) override;
    bool rendersThroughBatch() const override { return false; }
    // Drops every tile.
    void invalidate();

    // Turns every cache off (direct drawing) or on; for comparisons.
    static void setEnabled(bool enabled);
    static bool enabled();

    struct Stats {
        int tilesShown = 0;    // visible tiles drawn from their texture
        int tilesDrawn = 0;    // tiles drawn into this frame
        int tilesDirect = 0;   // visible tiles drawn directly (not ready, or live)
        bool direct = false;   // the whole group was drawn directly
        std::size_t tilesKept = 0;
    };
    const Stats& lastFrame() const { return stats_; }

private:
    struct Tile {
        std::shared_ptr<SPGLTexture> texture;
    };
    using Key = std::pair<std::int32_t, std::int32_t>;
    struct ChildState {
        const SPDisplayObject* child;
        bool visible;
        float alpha;
        SPMatrix matrix;
        bool operator==(const ChildState& o) const;
    };

    bool collectChanges(std::vector<ChildState>& states);
    // Puts the areas a layer added from `from` on into this sprite's space, leaving out those that
    // are none; false when one has no end.
    static bool placeReported(std::vector<SPRectangle>& areas, std::size_t from, const SPMatrix& matrix);
    void drawTile(const Key& key);
    void drawDirectly(SPRenderSupport& support, const SPMatrix& snapped, const std::vector<SPRectangle>& pixelAreas);
    void release(Tile&& tile);

    bool opaque_ = false;
    int tileSize_ = kTileSize;
    float scale_ = 0;
    std::vector<ChildState> childStates_;
    std::map<Key, Tile> tiles_;
    std::vector<std::shared_ptr<SPGLTexture>> spare_;
    std::vector<SPRectangle> changed_, live_;
    bool changedEverywhere_ = false;
    std::shared_ptr<SPRenderSupport> tileSupport_;
    unsigned framebuffer_ = 0;
    Stats stats_;
};
