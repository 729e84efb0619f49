#pragma once
// Ground detail scattered over the map without per-hex data: grass and dark-patch brushes on an
// 800 x 600 world-pixel grid and rocks, shrubs and mud patches on a 400 x 300 grid. Each cell's
// content is drawn from a generator seeded by the cell, so a cell always looks the same; only the
// choice between the two textures of a pair inside a brush is left to chance. The grids cover the
// screen at the farthest zoom and move a row or column at a time as the camera crosses cells.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/mapview/QVIsoContainer.h"
#include "scenegraph/SPCompiledSprite.h"
#include "scenegraph/SPLayerCache.h"

class QVEvent;
class QVRNG;
class SPTexture;

// columns x rows slots of display objects, stored column by column; empty slots hold none.
class QVMatrix : public platform::Object {
    PLATFORM_CLASS(QVMatrix)
public:
    static std::shared_ptr<QVMatrix> initWithColumns(std::int32_t columns, std::int32_t rows);
    // None outside the grid.
    std::shared_ptr<SPDisplayObject> getItemAtColumn(std::int32_t column, std::int32_t row) const;
    // Ignored outside the grid.
    void setItem(std::shared_ptr<SPDisplayObject> item, std::int32_t column, std::int32_t row);
    // Every slot, column after column.
    const std::vector<std::shared_ptr<SPDisplayObject>>& getAllItems() const { return items_; }
    std::int32_t columns() const { return columns_; }
    std::int32_t rows() const { return rows_; }

private:
    std::int32_t columns_ = 0, rows_ = 0;
    std::vector<std::shared_ptr<SPDisplayObject>> items_;
};

// One brush: rows of overlapping dense images with sparse images at its notches and edges,
// flattened into one drawing unit.
class QVIsoBrushNode : public SPCompiledSprite {
    PLATFORM_CLASS(QVIsoBrushNode)
public:
    using Coin = std::function<bool()>;

    static std::shared_ptr<QVIsoBrushNode> initWithSeed(std::int32_t seed, std::shared_ptr<SPTexture> texture1,
                                                        std::shared_ptr<SPTexture> texture2,
                                                        std::shared_ptr<SPTexture> sparseTexture1,
                                                        std::shared_ptr<SPTexture> sparseTexture2, std::int32_t maxOffset,
                                                        std::int32_t minLayers, std::int32_t maxLayers, std::int32_t minNumInLayer,
                                                        std::int32_t maxNumInLayer, float fuzzyChance);
    // An offset on the ellipse (R/2, S/2) at an angle drawn between a and b less 10 % at each end.
    SPPoint offsetForEdgeTextureFrom(float a, float b, float texWidth, float texHeight);
    const std::shared_ptr<QVRNG>& rng() const { return rng_; }

    // The unseeded choice between the two textures of a pair; tests may fix it (none: random).
    static void setCoinForTesting(Coin coin);

private:
    void initTexturesWithSeed(std::int32_t seed, const std::shared_ptr<SPTexture>& dense1, const std::shared_ptr<SPTexture>& dense2,
                              const std::shared_ptr<SPTexture>& sparse1, const std::shared_ptr<SPTexture>& sparse2,
                              std::int32_t maxOffset, std::int32_t minLayers, std::int32_t maxLayers, std::int32_t minNumInLayer,
                              std::int32_t maxNumInLayer, float fuzzyChance);
    std::shared_ptr<QVRNG> rng_;
};

// A layer of seeded cells that re-grids as the camera moves; it reports the cells that come and go
// to a cached group.
class QVIsoCellLayer : public QVIsoContainer, public SPCacheableLayer {
    PLATFORM_CLASS(QVIsoCellLayer)
public:
    void collectChanges(std::vector<SPRectangle>& changed, std::vector<SPRectangle>& live) override;

    // Cells noted for one ask at most; past that the next ask reports the whole layer instead.
    static constexpr std::size_t kMaxNotedCells = 4096;

protected:
    void noteChange(const std::shared_ptr<SPDisplayObject>& node, bool entering);

private:
    std::vector<SPRectangle> changes_;
    std::vector<std::shared_ptr<SPDisplayObject>> entering_;
    bool changedEverywhere_ = false;
};

class QVIsoBrushes : public QVIsoCellLayer {
    PLATFORM_CLASS(QVIsoBrushes)
public:
    static constexpr float kSpacingX = 800.0f, kSpacingY = 600.0f;

    // Grids for cells (0, 0) on that cover a view of the size (world pixels at the farthest zoom).
    static std::shared_ptr<QVIsoBrushes> initWithWidth(float width, float height);

    void preRender(QVEvent&) { update(); }
    // Re-grids when the screen's top-left corner is in another cell.
    void update();
    void updateNodesWithWorldX(std::int32_t worldX, std::int32_t worldY);
    // Nodes of a world cell.
    std::shared_ptr<QVIsoBrushNode> createGrassNodeForX(std::int32_t x, std::int32_t y) const;
    std::shared_ptr<QVIsoBrushNode> createDirtNodeForX(std::int32_t x, std::int32_t y) const;

    std::int32_t nodesWidth() const { return nodesWidth_; }
    std::int32_t nodesHeight() const { return nodesHeight_; }
    std::int32_t worldX() const { return worldX_; }
    std::int32_t worldY() const { return worldY_; }
    const std::shared_ptr<SPSprite>& dirtContainer() const { return dirtContainer_; }
    const std::shared_ptr<SPSprite>& grassContainer() const { return grassContainer_; }
    const std::shared_ptr<QVMatrix>& dirtNodes() const { return dirtNodes_; }
    const std::shared_ptr<QVMatrix>& grassNodes() const { return grassNodes_; }

private:
    std::int32_t nodesWidth_ = 0, nodesHeight_ = 0, worldX_ = 0, worldY_ = 0;
    std::shared_ptr<SPSprite> dirtContainer_, grassContainer_;
    std::shared_ptr<QVMatrix> dirtNodes_, grassNodes_;
    std::shared_ptr<SPTexture> darkpatchTexture_, grassTexture1_, grassTexture2_, darkpatchSparseTexture_, grassSparseTexture1_,
        grassSparseTexture2_;
};

class QVShrubs : public QVIsoCellLayer {
    PLATFORM_CLASS(QVShrubs)
public:
    static constexpr float kSpacingX = 400.0f, kSpacingY = 300.0f;
    // The eight shrub textures, in choice order.
    static const std::vector<std::string>& textureNames();

    static std::shared_ptr<QVShrubs> initWithWidth(float width, float height);

    void preRender(QVEvent&) { update(); }
    void update();
    void updateNodesWithWorldX(std::int32_t worldX, std::int32_t worldY);
    // The image of a world cell (none when its texture is missing).
    std::shared_ptr<SPDisplayObject> createShrubNodeForX(std::int32_t x, std::int32_t y) const;
    // Where a world cell's image stands, in world pixels.
    static SPPoint positionForCell(std::int32_t x, std::int32_t y);

    std::int32_t nodesWidth() const { return nodesWidth_; }
    std::int32_t nodesHeight() const { return nodesHeight_; }
    std::int32_t worldX() const { return worldX_; }
    std::int32_t worldY() const { return worldY_; }
    const std::shared_ptr<SPSprite>& shrubContainer() const { return shrubContainer_; }
    const std::shared_ptr<QVMatrix>& shrubNodes() const { return shrubNodes_; }

private:
    std::int32_t nodesWidth_ = 0, nodesHeight_ = 0, worldX_ = 0, worldY_ = 0;
    std::shared_ptr<SPSprite> shrubContainer_;
    std::shared_ptr<QVMatrix> shrubNodes_;
    std::vector<std::shared_ptr<SPTexture>> textures_;
};
