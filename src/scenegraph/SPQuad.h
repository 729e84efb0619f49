#pragma once
// The drawable leaves: a rectangle with four vertex colours, and an image showing a texture or a
// region of an atlas.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "scenegraph/SPDisplayObject.h"

class SPTexture;

class SPQuad : public SPDisplayObject {
    PLATFORM_CLASS(SPQuad)
public:
    static std::shared_ptr<SPQuad> create(float width = 32, float height = 32, std::uint32_t color = 0xffffff);
    SPQuad(float width, float height, std::uint32_t color);

    // Vertex 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right. Raise "IndexOutOfBounds"
    // for a vertex above 3.
    void setColor(std::uint32_t color, int vertex);
    std::uint32_t colorOfVertex(int vertex) const;
    void setColor(std::uint32_t color) { colors_.fill(color & 0xffffff); }
    std::uint32_t color() const { return colors_[0]; }

    SPRectangle boundsInSpace(const SPDisplayObject* target) const override;
    void render(SPRenderSupport& support) override;
    bool rendersThroughBatch() const override { return true; }
    // Copies the 8 vertex coordinates and 4 colours (0xRRGGBB); images add 8 texture coordinates.
    virtual void copyVertexCoords(float* coords, std::uint32_t* colors, float* texCoords) const;

protected:
    void setSize(float width, float height);
    std::array<float, 8> vertexCoords_{};
    std::array<std::uint32_t, 4> colors_{};
};

class SPImage : public SPQuad {
    PLATFORM_CLASS(SPImage)
public:
    // Raises "InvalidOperation" without a texture.
    static std::shared_ptr<SPImage> create(std::shared_ptr<SPTexture> texture);
    static std::shared_ptr<SPImage> imageWithContentsOfFile(const std::string& name);
    // An image of an empty texture of that size.
    static std::shared_ptr<SPImage> imageWithWidth(float width, float height);
    explicit SPImage(std::shared_ptr<SPTexture> texture);

    const std::shared_ptr<SPTexture>& texture() const { return texture_; }
    // Size and texture coordinates stay; readjustSize follows the new texture.
    void setTexture(std::shared_ptr<SPTexture> texture);
    void readjustSize();
    void setTexCoords(const SPPoint& coords, int vertex);
    SPPoint texCoordsOfVertex(int vertex) const;

    void render(SPRenderSupport& support) override;
    void copyVertexCoords(float* coords, std::uint32_t* colors, float* texCoords) const override;
    // The 4 vertices as drawn: a texture with a frame is placed inside the untrimmed size.
    void drawnVertexCoords(float* coords) const;

private:
    std::shared_ptr<SPTexture> texture_;
    std::array<float, 8> texCoords_{0, 0, 1, 0, 0, 1, 1, 1};
};
