/*
 * Keeps a rectangle as four local corners with a colour each, and hands it to the render support's
 * batch to be drawn. The corners are transformed only when needed: by the batch while drawing, or
 * here when bounds are asked for. An image adds a texture and texture coordinates, and at each
 * render works out the drawn corners and adjusted coordinates in local arrays, so the stored
 * values stay as set. The image constructor and setTexture both refuse a null texture, which lets
 * the other methods dereference it unchecked.
 */
#include "scenegraph/SPQuad.h"

#include <algorithm>
#include <limits>

#include "scenegraph/SPException.h"
#include "scenegraph/SPRenderSupport.h"
#include "scenegraph/SPTexture.h"

PLATFORM_CLASS_IMPL(SPQuad, SPDisplayObject)
PLATFORM_CLASS_IMPL(SPImage, SPQuad)

namespace {
void checkVertex(int vertex) {
    if (vertex < 0 || vertex > 3) SPException::raise("IndexOutOfBounds", "invalid vertex id");
}
}  // namespace

std::shared_ptr<SPQuad> SPQuad::create(float width, float height, std::uint32_t color) {
    return std::make_shared<SPQuad>(width, height, color);
}

SPQuad::SPQuad(float width, float height, std::uint32_t color) {
    setSize(width, height);
    setColor(color);
}

void SPQuad::setSize(float w, float h) { vertexCoords_ = {0, 0, w, 0, 0, h, w, h}; }

void SPQuad::setColor(std::uint32_t color, int vertex) {
    checkVertex(vertex);
    // The top byte is dropped, so 0xFF336699 is stored as 0x336699; opacity comes from alpha() at
    // render time.
    colors_[static_cast<std::size_t>(vertex)] = color & 0xffffff;
}

std::uint32_t SPQuad::colorOfVertex(int vertex) const {
    checkVertex(vertex);
    return colors_[static_cast<std::size_t>(vertex)];
}

SPRectangle SPQuad::boundsInSpace(const SPDisplayObject* target) const {
    // The box starts inverted, so the first corner replaces all four limits, whatever its sign.
    float minX = std::numeric_limits<float>::max(), maxX = -minX, minY = minX, maxY = -minX;
    const bool self = target == this;
    const SPMatrix m = self ? SPMatrix() : transformationMatrixToSpace(target);
    for (int i = 0; i < 4; ++i) {
        float x = vertexCoords_[i * 2], y = vertexCoords_[i * 2 + 1];
        // All four corners have to go through the matrix, because after a rotation any of them can
        // be the extreme one.
        if (!self) m.transformXY(x, y, &x, &y);
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return {minX, minY, maxX - minX, maxY - minY};
}

void SPQuad::render(SPRenderSupport& support) {
    support.drawQuad(nullptr, vertexCoords_.data(), colors_.data(), alpha(), nullptr);
}

void SPQuad::copyVertexCoords(float* coords, std::uint32_t* colors, float*) const {
    if (coords) std::copy(vertexCoords_.begin(), vertexCoords_.end(), coords);
    if (colors) std::copy(colors_.begin(), colors_.end(), colors);
}

// ---- image

std::shared_ptr<SPImage> SPImage::create(std::shared_ptr<SPTexture> texture) {
    return std::make_shared<SPImage>(std::move(texture));
}

SPImage::SPImage(std::shared_ptr<SPTexture> texture) : SPQuad(0, 0, 0xffffff), texture_(std::move(texture)) {
    // This has to come before readjustSize, which dereferences the texture.
    if (!texture_) SPException::raise("InvalidOperation", "texture cannot be nil!");
    readjustSize();
}

std::shared_ptr<SPImage> SPImage::imageWithContentsOfFile(const std::string& name) {
    return create(SPTexture::textureWithContentsOfFile(name));
}

std::shared_ptr<SPImage> SPImage::imageWithWidth(float width, float height) {
    SPTextureProperties props;
    // Fractions are cut off and the result is held to at least one pixel: 99.9 gives 99, and 0.5
    // gives 1 rather than an empty texture.
    props.width = std::max(1, static_cast<int>(width));
    props.height = std::max(1, static_cast<int>(height));
    return create(SPGLTexture::create(nullptr, 0, props));
}

void SPImage::setTexture(std::shared_ptr<SPTexture> texture) {
    if (!texture) SPException::raise("InvalidOperation", "texture cannot be nil!");
    texture_ = std::move(texture);
}

void SPImage::readjustSize() {
    if (const auto& frame = texture_->frame())
        setSize(frame->width, frame->height);
    else
        setSize(texture_->width(), texture_->height());
}

void SPImage::setTexCoords(const SPPoint& coords, int vertex) {
    checkVertex(vertex);
    texCoords_[static_cast<std::size_t>(vertex) * 2] = coords.x;
    texCoords_[static_cast<std::size_t>(vertex) * 2 + 1] = coords.y;
}

SPPoint SPImage::texCoordsOfVertex(int vertex) const {
    checkVertex(vertex);
    return {texCoords_[static_cast<std::size_t>(vertex) * 2], texCoords_[static_cast<std::size_t>(vertex) * 2 + 1]};
}

void SPImage::drawnVertexCoords(float* coords) const {
    const auto& frame = texture_->frame();
    // A frame with a zero side would divide by zero below, so it is treated like no frame.
    if (!frame || frame->width == 0 || frame->height == 0) {
        std::copy(vertexCoords_.begin(), vertexCoords_.end(), coords);
        return;
    }
    // With a 40 x 20 texture and a frame of x -10, y -5, 60 x 30, the image is 60 wide and sx is
    // 40/60: the left corners land at 10 and the right ones at 10 + 60 * 40/60 = 50, which centres
    // the 40 units.
    const float sx = texture_->width() / frame->width, sy = texture_->height() / frame->height;
    for (int i = 0; i < 4; ++i) {
        coords[i * 2] = -frame->x + vertexCoords_[i * 2] * sx;
        coords[i * 2 + 1] = -frame->y + vertexCoords_[i * 2 + 1] * sy;
    }
}

void SPImage::render(SPRenderSupport& support) {
    float coords[8], tex[8];
    drawnVertexCoords(coords);
    texture_->adjustTextureCoordinates(texCoords_.data(), tex, 4);
    support.drawQuad(texture_.get(), coords, colors_.data(), alpha(), tex);
}

void SPImage::copyVertexCoords(float* coords, std::uint32_t* colors, float* texCoords) const {
    // These are the stored corners and coordinates, before the frame placement and texture
    // adjustment that render applies.
    SPQuad::copyVertexCoords(coords, colors, nullptr);
    if (texCoords) std::copy(texCoords_.begin(), texCoords_.end(), texCoords);
}
