#pragma once
// The base of the map's per-hex layers: one textured rectangle per hex for the chunks around the
// screen. A chunk asks the layer (its own delegate) once for a block of per-hex records, turns them
// into client-side vertex arrays with one run per GL texture (atlas), is rebuilt only when marked
// dirty, and swaps the texture coordinates of animated hexes every frame from the elapsed game time.
// Vertices are world pixels; the parent container carries the camera. Main thread only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/core/QVHexPair.h"
#include "game/mapview/QVMapChunkContainer.h"
#include "platform/Value.h"
#include "scenegraph/SPLayerCache.h"
#include "scenegraph/SPQuad.h"

class SPTexture;
class SPRenderSupport;

// One hex's record, filled by the layer; 20 bytes, rows of hexes one after another.
struct QVHexTileInfo {
    std::int16_t texture;     // index into the layer's textures; -1 nothing
    std::int16_t animation;   // index into the layer's animations; -1 none
    float animationPhase;     // cycles added to the animation's cycle count
    std::uint32_t color;      // tint 0x00RRGGBB
    float alpha;              // opacity, also premultiplies the tint
    std::int32_t anchor;      // how the image sits on the hex (see QVHexRenderer::imageOffset)

    // Nothing drawn: texture -1, animation -1, white, opaque, anchor 0.
    static constexpr QVHexTileInfo empty() { return {-1, -1, 0.0f, 0xFFFFFF, 1.0f, 0}; }
};
static_assert(sizeof(QVHexTileInfo) == 20);

struct QVHexAnimationDefinition {
    static constexpr int kMaxFrames = 100;
    float duration = 1.0f;  // seconds per cycle
    std::array<std::int16_t, kMaxFrames> frames{};
    std::int32_t numFrames = 0;
};

class QVHexRendererDelegate {
public:
    virtual ~QVHexRendererDelegate() = default;
    // Fills width x height records, row by row, for the hexes (from.x + column, from.y + row). The
    // block holds empty records beforehand.
    virtual void fillOutTileInfoArray(QVHexTileInfo* array, std::int32_t width, std::int32_t height, QVHexPair from) = 0;
};

// The texture and animation tables of one layer, fixed at its creation.
struct QVHexRendererTables {
    std::vector<std::shared_ptr<SPTexture>> textures;
    std::vector<float> textureWidths, textureHeights;
    std::vector<std::array<float, 12>> texCoordsPerTexture;
    std::vector<QVHexAnimationDefinition> animationDefinitions;

    std::int32_t numTextures() const { return static_cast<std::int32_t>(textures.size()); }
    std::int32_t numAnimationDefinitions() const { return static_cast<std::int32_t>(animationDefinitions.size()); }
    // The GL texture name (atlas) of a texture index; 0 for a missing texture.
    unsigned atlasOf(std::int32_t texture) const;
};

// The compiled vertex data of one chunk.
class QVHexRendererSegment : public platform::Object {
    PLATFORM_CLASS(QVHexRendererSegment)
public:
    static constexpr std::int32_t kBlockWidth = 14, kBlockHeight = 10;

    struct TextureSwitch {
        std::int32_t texture;
        std::int32_t firstVertex;
        std::int32_t numVertices;
    };
    struct AnimatedQuad {
        std::int16_t animation;
        std::int32_t quad;
        float phase;
    };

    static std::shared_ptr<QVHexRendererSegment> initWithSegmentIndexX(std::int32_t cx, std::int32_t cy);

    void redraw() { needsRedraw_ = true; }
    bool needsRedraw() const { return needsRedraw_; }
    // Rebuilds the vertex data when dirty (true then), then steps the animations to `time`.
    bool compile(QVHexRendererDelegate& delegate, const QVHexRendererTables& tables, double time);
    void render(SPRenderSupport& support, const QVHexRendererTables& tables) const;
    void updateAnimations(const QVHexRendererTables& tables, double time);

    std::int32_t chunkX() const { return cx_; }
    std::int32_t chunkY() const { return cy_; }
    // Axial hex of the chunk's first row's first hex.
    QVHexPair topLeft() const { return topLeft_; }
    std::int32_t numVerts() const { return numVerts_; }
    std::int32_t maxVerts() const { return static_cast<std::int32_t>(colors_.size()); }
    const float* vertexCoords() const { return vertexCoords_.data(); }
    const float* texCoords() const { return texCoords_.data(); }
    const std::uint32_t* colors() const { return colors_.data(); }
    std::int32_t numTextureSwitches() const { return numSwitches_; }
    std::int32_t maxTextureSwitches() const { return static_cast<std::int32_t>(switches_.size()); }
    const TextureSwitch* textureSwitches() const { return switches_.data(); }
    std::int32_t numAnimations() const { return numAnimations_; }
    std::int32_t maxAnimations() const { return static_cast<std::int32_t>(animations_.size()); }
    const AnimatedQuad* animations() const { return animations_.data(); }

    void growDisplayLists();
    void growTextureSwitchList();
    void growAnimationList();
    // World-pixel box of every quad, as last built (empty: none).
    const SPRectangle& bounds() const { return bounds_; }
    // The box of each animated quad: a cached group draws those areas every frame and keeps the rest.
    const std::vector<SPRectangle>& animatedAreas() const { return animatedAreas_; }
    // The box of each row of hexes that draws something.
    const std::vector<SPRectangle>& rowBounds() const { return rowBounds_; }

private:
    SPRectangle quadBounds(std::int32_t fromQuad, std::int32_t toQuad) const;
    void rebuild(QVHexRendererDelegate& delegate, const QVHexRendererTables& tables);
    void appendQuad(const QVHexTileInfo& info, std::int32_t hexX, std::int32_t hexY, std::int32_t texture,
                    const QVHexRendererTables& tables);

    std::int32_t cx_ = 0, cy_ = 0;
    QVHexPair topLeft_;
    std::vector<float> vertexCoords_, texCoords_;
    std::vector<std::uint32_t> colors_;
    std::int32_t numVerts_ = 0;
    std::vector<TextureSwitch> switches_;
    std::int32_t numSwitches_ = 0;
    std::vector<AnimatedQuad> animations_;
    std::int32_t numAnimations_ = 0;
    SPRectangle bounds_;
    std::vector<SPRectangle> animatedAreas_;
    std::vector<SPRectangle> rowBounds_;
    bool needsRedraw_ = true;
};

class QVHexRenderer : public SPQuad, public QVHexRendererDelegate, public QVMapChunkContainerDelegate, public SPCacheableLayer {
    PLATFORM_CLASS(QVHexRenderer)
public:
    static constexpr int kMaxAnimationDefinitions = 100;
    static constexpr float kHexWidth = 100.0f, kHexHeight = 57.735f;

    QVHexRenderer() : SPQuad(32, 32, 0xFFFFFF) {}
    // Builds the tables (animation frames appended to the textures) and the chunk window: the view
    // size in points, insets in world pixels, 100 x 100 chunks of 10 x 10 hexes at most.
    void initWithDelegate(QVHexRendererDelegate* delegate, float width, float height, const std::vector<std::string>& textureNames,
                          const std::vector<std::string>& animationNames, float topInset, float bottomInset, float leftInset,
                          float rightInset);

    void render(SPRenderSupport& support) override;
    bool rendersThroughBatch() const override { return false; }
    // Moves the chunk window and compiles every chunk of it.
    void compile();
    // The same, reporting the boxes of the chunks built again and of the animated quads.
    void collectChanges(std::vector<SPRectangle>& changed, std::vector<SPRectangle>& live) override;
    // Marks every chunk of the window dirty.
    void redraw();
    // Marks dirty the chunks of the window that hold a hex of the inclusive rectangle.
    void markRectangleAsDirty(QVHexPair topLeft, QVHexPair bottomRight);
    std::shared_ptr<platform::Object> createMapChunkWithChunkIndexX(std::int32_t cx, std::int32_t cy) override;
    void fillOutTileInfoArray(QVHexTileInfo*, std::int32_t, std::int32_t, QVHexPair) override {}

    const QVHexRendererTables& tables() const { return tables_; }
    const std::shared_ptr<QVMapChunkContainer>& chunks() const { return chunks_; }
    std::vector<std::shared_ptr<QVHexRendererSegment>> segments() const;

    // Where an image of size (w, h) sits, relative to the top-left corner of its hex's box.
    static SPPoint imageOffset(std::int32_t anchor, float w, float h);
    // Top-left corner of a hex's box in world pixels.
    static SPPoint hexBoxCorner(std::int32_t x, std::int32_t y);

    // The parsed "building_animations.json" of the bundle, read once; a null value when it is
    // missing or invalid.
    static const platform::Value& animationData();
    static bool animationExists(const std::string& name);
    // Tests: the data to use instead of the bundle file (null: read the file again).
    static void setAnimationDataForTesting(const platform::Value* data);

    // Chunk compilations since start, over every layer (benchmarks, tests).
    static std::uint64_t compileCount();

private:
    void buildTables(const std::vector<std::string>& textureNames, const std::vector<std::string>& animationNames);

    QVHexRendererDelegate* delegate_ = nullptr;
    QVHexRendererTables tables_;
    std::shared_ptr<QVMapChunkContainer> chunks_;
};
