/*
 * Keeps a grid of chunks that follows the camera. Each update() turns the screen's corners into
 * chunk indices, moves the chunks that the old and new windows share into a new grid and asks the
 * delegate for the others. The getters read the grid as the last update() left it, so they return
 * nothing before the first one.
 */
#include "game/mapview/QVMapChunkContainer.h"

#include <algorithm>
#include <cmath>

#include "game/mapview/QVMapLayerContext.h"
#include "mapdata/QVHexMath.h"
#include "platform/ClassInfo.h"

PLATFORM_CLASS_IMPL(QVMapChunkContainer, platform::Object)

std::shared_ptr<QVMapChunkContainer> QVMapChunkContainer::initWithDelegate(
    QVMapChunkContainerDelegate* delegate, float screenWidth, float screenHeight, float topInset, float bottomInset, float leftInset,
    float rightInset, std::int32_t maxNumChunksX, std::int32_t maxNumChunksY, std::int32_t chunkWidth, std::int32_t chunkHeight) {
    auto c = std::make_shared<QVMapChunkContainer>();
    c->delegate_ = delegate;
    c->screenWidth_ = screenWidth, c->screenHeight_ = screenHeight;
    c->topInset_ = topInset, c->bottomInset_ = bottomInset, c->leftInset_ = leftInset, c->rightInset_ = rightInset;
    // Lower bounds of 1 keep the chunk sizes usable as divisors and the upper limits of the clamps
    // in update() above their lower limit of 0.
    c->maxX_ = std::max(1, maxNumChunksX), c->maxY_ = std::max(1, maxNumChunksY);
    c->chunkWidth_ = std::max(1, chunkWidth), c->chunkHeight_ = std::max(1, chunkHeight);
    return c;
}

std::int32_t QVMapChunkContainer::chunkOfHex(std::int32_t hex, std::int32_t size) { return qv_floor_div(hex, size); }

void QVMapChunkContainer::update() {
    const auto& context = QVMapLayerContext::current();
    const QVPointF a0 = context.screenToWorld(0, 0);
    const QVPointF b0 = context.screenToWorld(screenWidth_, screenHeight_);
    const float ax = (a0.x - leftInset_) / 100.0f, ay = (a0.y - topInset_) / 50.0f;
    const float bx = (b0.x + rightInset_) / 100.0f, by = (b0.y + bottomInset_) / 50.0f;

    const std::int32_t cyT = qv_floor_div(qv_world_y_to_hex_row(ay), chunkHeight_);
    // The extra row lets the window reach the next chunk early: with chunks 10 high, a bottom row
    // of 19 counts as 20 and brings in chunk row 2.
    const std::int32_t cyB = qv_floor_div(qv_wrap_add(qv_world_y_to_hex_row(by), 1), chunkHeight_);
    const std::int32_t o = qv_wrap_mul(cyT, chunkHeight_);
    // The columns of the window's first row: chunks are rectangles of offset coordinates.
    const std::int32_t cxL = qv_floor_div(qv_wrap_add(qv_world_x_to_hex_column(ax, o), qv_floor_div(o, 2)), chunkWidth_);
    const std::int32_t cxR =
        qv_floor_div(qv_wrap_add(qv_wrap_add(qv_world_x_to_hex_column(bx, o), qv_floor_div(o, 2)), 1), chunkWidth_);

    // Both ends count, so chunk columns -1 to 2 give 2 + 1 + 1 = 4. Above the maximum the right
    // and bottom chunks are cut, because the window starts at the top left.
    const std::int32_t width = std::clamp(qv_wrap_sub(qv_wrap_add(cxR, 1), cxL), 0, maxX_);
    const std::int32_t height = std::clamp(qv_wrap_sub(qv_wrap_add(cyB, 1), cyT), 0, maxY_);
    if (cxL == left_ && cyT == top_ && width == width_ && height == height_ && !chunks_.empty()) return;

    std::vector<std::shared_ptr<platform::Object>> next(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::int32_t j = 0; j < height; ++j) {
        for (std::int32_t i = 0; i < width; ++i) {
            const std::int64_t cx = static_cast<std::int64_t>(cxL) + i, cy = static_cast<std::int64_t>(cyT) + j;
            // Position of this chunk in the old window: if left_ goes from 3 to 4, the new column
            // 0 is the old column 1. The 64-bit sums cannot overflow, and an old slot is moved
            // from at most once.
            const std::int64_t ox = cx - left_, oy = cy - top_;
            auto& slot = next[static_cast<std::size_t>(j) * width + i];
            if (ox >= 0 && oy >= 0 && ox < width_ && oy < height_) {
                slot = std::move(chunks_[static_cast<std::size_t>(oy) * width_ + static_cast<std::size_t>(ox)]);
            }
            if (!slot && delegate_) {
                slot = delegate_->createMapChunkWithChunkIndexX(static_cast<std::int32_t>(cx), static_cast<std::int32_t>(cy));
            }
        }
    }
    chunks_ = std::move(next);
    left_ = cxL, top_ = cyT, width_ = width, height_ = height;
}

std::vector<std::shared_ptr<platform::Object>> QVMapChunkContainer::getAllChunks() const {
    std::vector<std::shared_ptr<platform::Object>> out;
    out.reserve(chunks_.size());
    for (const auto& c : chunks_)
        if (c) out.push_back(c);
    return out;
}

std::vector<std::shared_ptr<platform::Object>> QVMapChunkContainer::getAllChunksInRectangle(QVHexPair topLeft, QVHexPair bottomRight,
                                                                                           Columns columns) const {
    const auto column = [&](QVHexPair h) {
        // For hex (11, -3) and chunks 10 wide, floor gives 11 - 2 = 9, chunk 0, while truncation
        // gives 11 - 1 = 10, chunk 1.
        const std::int32_t half = columns == Columns::Floor ? qv_floor_div(h.y, 2) : h.y / 2;
        return chunkOfHex(qv_wrap_add(h.x, half), chunkWidth_);
    };
    // Clamping to the window keeps the index below in range. A rectangle outside it, or an empty
    // window, leaves an end before its start and yields nothing.
    const std::int32_t x0 = std::max(column(topLeft), left_);
    const std::int32_t x1 = std::min(column(bottomRight), qv_wrap_sub(qv_wrap_add(left_, width_), 1));
    const std::int32_t y0 = std::max(chunkOfHex(topLeft.y, chunkHeight_), top_);
    const std::int32_t y1 = std::min(chunkOfHex(bottomRight.y, chunkHeight_), qv_wrap_sub(qv_wrap_add(top_, height_), 1));
    std::vector<std::shared_ptr<platform::Object>> out;
    for (std::int32_t y = y0; y <= y1; ++y) {
        for (std::int32_t x = x0; x <= x1; ++x) {
            const auto& c = chunks_[static_cast<std::size_t>(y - top_) * width_ + static_cast<std::size_t>(x - left_)];
            if (c) out.push_back(c);
        }
    }
    return out;
}
