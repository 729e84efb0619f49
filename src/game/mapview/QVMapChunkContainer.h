#pragma once
// The window of map chunks (10 x 10 hexes each) around the screen, as the camera moves: chunks that
// stay in the window are kept, chunks that enter it are made by the delegate, the rest are dropped.
// Chunk (cx, cy) holds the hexes whose offset coordinates (x + floor(y/2), y) lie in
// [10cx, 10cx + 9] x [10cy, 10cy + 9]. Main thread only.
#include <cstdint>
#include <memory>
#include <vector>

#include "game/core/QVHexPair.h"
#include "platform/Object.h"

class QVMapChunkContainerDelegate {
public:
    virtual ~QVMapChunkContainerDelegate() = default;
    // A new chunk for the absolute chunk index.
    virtual std::shared_ptr<platform::Object> createMapChunkWithChunkIndexX(std::int32_t cx, std::int32_t cy) = 0;
};

class QVMapChunkContainer : public platform::Object {
    PLATFORM_CLASS(QVMapChunkContainer)
public:
    // The delegate owns the container and so outlives it. Insets are world pixels added around the
    // screen; at most maxNumChunksX x maxNumChunksY chunks are kept.
    static std::shared_ptr<QVMapChunkContainer> initWithDelegate(QVMapChunkContainerDelegate* delegate, float screenWidth,
                                                                 float screenHeight, float topInset, float bottomInset,
                                                                 float leftInset, float rightInset, std::int32_t maxNumChunksX,
                                                                 std::int32_t maxNumChunksY, std::int32_t chunkWidth,
                                                                 std::int32_t chunkHeight);

    // Recomputes the window from the camera; a window of the same place and size changes nothing.
    void update();
    // The chunks of the window, row by row.
    std::vector<std::shared_ptr<platform::Object>> getAllChunks() const;
    // How a hex's offset column is formed: the overlay layer halves the row truncating toward zero
    // (the player-facing x), the hex engine's chunks by floor.
    enum class Columns { Truncated, Floor };
    // The chunks of the window between the chunks of the two inclusive corners (axial hexes).
    std::vector<std::shared_ptr<platform::Object>> getAllChunksInRectangle(QVHexPair topLeft, QVHexPair bottomRight,
                                                                           Columns columns = Columns::Truncated) const;

    std::int32_t topLeftSegmentIndexX() const { return left_; }
    std::int32_t topLeftSegmentIndexY() const { return top_; }
    std::int32_t segmentsWidth() const { return width_; }
    std::int32_t segmentsHeight() const { return height_; }
    std::int32_t chunkWidth() const { return chunkWidth_; }
    std::int32_t chunkHeight() const { return chunkHeight_; }
    float screenWidth() const { return screenWidth_; }
    float screenHeight() const { return screenHeight_; }
    // The chunk of an offset-coordinate column (x + y/2, truncated) and a row.
    static std::int32_t chunkOfHex(std::int32_t hex, std::int32_t size);

private:
    QVMapChunkContainerDelegate* delegate_ = nullptr;
    float screenWidth_ = 0, screenHeight_ = 0, topInset_ = 0, bottomInset_ = 0, leftInset_ = 0, rightInset_ = 0;
    std::int32_t maxX_ = 100, maxY_ = 100, chunkWidth_ = 10, chunkHeight_ = 10;
    std::int32_t left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    // width_ x height_ slots, index x + y * width_ relative to the window.
    std::vector<std::shared_ptr<platform::Object>> chunks_;
};
